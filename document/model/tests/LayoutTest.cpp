// The layout thread over the shipped offer form: where bands land, how long texts split, the
// prices of the entries and their write-back, navigation lines, and the thread's handshake with
// the GUI thread while a pass runs.
#include "ZRPositionController.h"

#include "BTRVIParams.h"
#include "DefaultForms.h"
#include "DocumentFixture.h"
#include "LockHolderProcess.h"
#include "TVAFieldCodec.h"
#include "ZRLabel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace {

// The shipped offer form, loaded once.
TZRFormController& OfferForm() {
  static QTemporaryDir dir;
  static TZRFormController* form = [] {
    const QString path = dir.path() + QStringLiteral("/Angebot.FDC");
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(DefaultFormBytes(QStringLiteral("Angebot.FDC")));
    file.close();
    auto* f = new TZRFormController;
    EXPECT_TRUE(f->LoadFormFile(path, QStringLiteral("Angebot.FDC")));
    return f;
  }();
  return *form;
}

// Answers the height set for an element (or the default), and notes where it was called.
class TConstantMeasurer : public TElementTextMeasurer {
 public:
  int MeasureText(QChar, const QString&, const QString&, const QString&, const QString&, int32_t recordPos, int,
                  TVAccess*, TVAccess*) override {
    ++Calls;
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) OffGuiThread = true;
    const auto it = Heights.find(recordPos);
    return it != Heights.end() ? it->second : Default;
  }
  // The editor's band height for a position, by its first short line (none: not known).
  int MeasurePosition(const QString& line1, const QString& line2, int longTextHeight, bool account,
                      int statDr) override {
    if (QThread::currentThread() != QCoreApplication::instance()->thread()) OffGuiThread = true;
    const auto it = PositionHeights.find(line1.trimmed());
    if (it == PositionHeights.end()) return 0;
    Asked.push_back(line1.trimmed() + QLatin1Char('|') + line2.trimmed() + QLatin1Char('|') +
                    QString::number(longTextHeight) + QLatin1Char('|') + QString::number(int(account)) +
                    QLatin1Char('|') + QString::number(statDr));
    return it->second;
  }
  std::map<int32_t, int> Heights;
  std::map<QString, int> PositionHeights;
  QStringList Asked;
  int Default = 0;
  int Calls = 0;
  bool OffGuiThread = false;
};

struct TPlaced {
  int Kind, Page, Top, Height, Shown;
  bool operator==(const TPlaced&) const = default;
};

std::ostream& operator<<(std::ostream& os, const TPlaced& p) {
  return os << "{kind " << p.Kind << ", page " << p.Page << ", top " << p.Top << ", height " << p.Height
            << ", shown " << p.Shown << "}";
}

}  // namespace

class LayoutTest : public TDocumentFixture {
 public:
  void SetUp() override {
    TDocumentFixture::SetUp();
    BTRVI::ProgramTitle = QStringLiteral("Titel");
    TOpenDocument::SetCurrentAufEbene(1);
    InsertHead();
    Lot = Open("LOS_Table", "KZ_LTP_1.DAT");
    Title = Open("Titel_Table", "KZ_LTP_1.DAT");
    Picture = Open("POS_TXT_Table", "KZ_LTP_1.DAT");
    Controller = std::make_unique<TZRPositionController>();
    Controller->SetMeasurer(&Measurer);
    Controller->Prepare(&Stream, &OfferForm(), Picture.get(), nullptr, nullptr, Pos.get(), Title.get(), Lot.get(),
                        Head.get());
    Controller->PartIndex = 0;  // an offer: the document's own quantity column
  }

  void TearDown() override {
    Controller.reset();
    TOpenDocument::Clear();
  }

  // A text element (pre-, closing, invoice or plain text) with KENNUNG "T" and a measured height.
  int32_t AddText(char kind, int height, const TFieldValues& fields = {}) {
    TFieldValues all = {{"KENNUNG", QStringLiteral("T")}};
    all.insert(all.end(), fields.begin(), fields.end());
    const int32_t p = Append(kind, QString(), QString(), QString(), all);
    Measurer.Heights[p] = height;
    return p;
  }

  int32_t AddPosition(const QString& number, const TFieldValues& fields = {}) {
    TFieldValues all = {{"STATDR", QStringLiteral("0")}, {"POSBEZ1", QStringLiteral("Pos ") + number}};
    all.insert(all.end(), fields.begin(), fields.end());
    return Append('P', QStringLiteral("1"), QStringLiteral("1"), number, all);
  }

  // Runs a pass to its end (serving the thread's measurements meanwhile).
  void Run(bool shortMode = true, bool grandTotal = true) {
    Controller->Restart(shortMode, grandTotal);
    WaitForEnd();
  }

  void WaitForEnd() {
    QElapsedTimer timer;
    timer.start();
    while (!(Controller->Finished() && Controller->Sleeping()) && timer.elapsed() < 60000)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_TRUE(Controller->Finished() && Controller->Sleeping()) << "the pass did not end";
    QCoreApplication::processEvents();  // the end-of-pass notices
  }

  std::vector<TLayoutEntry> Entries() {
    std::vector<TLayoutEntry> all;
    for (int i = 1; i <= Stream.Count(); ++i) {
      TLayoutEntry e;
      Stream.ReadEntry(i, e);
      all.push_back(e);
    }
    return all;
  }

  std::vector<TPlaced> Placed() {
    std::vector<TPlaced> all;
    for (const TLayoutEntry& e : Entries()) all.push_back({e.BandKind, e.Page, e.Top, e.Height, e.ShownBefore});
    return all;
  }

  // The entry of an element (its first part).
  TLayoutEntry EntryOf(int32_t position) {
    for (const TLayoutEntry& e : Entries())
      if (e.RecordPos == position) return e;
    return TLayoutEntry{};
  }

  double StoredNumber(int32_t position, const char* field) {
    Pos->SetPosition(position);
    EXPECT_EQ(Pos->GetDirect(), 0);
    const TVAField* f = Pos->FindField(QString::fromLatin1(field));
    return f ? TVAFieldCodec::ToDouble(*f, Pos->Buffer(), Pos->BufferCapacity()) : -1.0;
  }

  void NewDocument() {
    Controller.reset();
    Lot.reset();
    Title.reset();
    Picture.reset();
    Measurer.Heights.clear();
    Reset();  // and SetUp again
  }

  TZRStreamController Stream;
  TConstantMeasurer Measurer;
  std::unique_ptr<TVAccess> Lot, Title, Picture;
  std::unique_ptr<TZRPositionController> Controller;
};

TEST(LayoutGeometryTest, ComesFromTheOfferFormsBands) {
  TZRFormController& form = OfferForm();
  const TLayoutGeometry g = TLayoutGeometry::FromForm(form);
  EXPECT_EQ(g.FirstTop, 340);
  EXPECT_EQ(g.FirstBottom, 786);
  EXPECT_EQ(g.NextTop, 66);
  EXPECT_EQ(g.NextBottom, 786);
  EXPECT_EQ(g.PosHeaderHeight, 26);
  EXPECT_EQ(g.TextHeight, 20);
  EXPECT_EQ(g.TextWidth, 718);
  EXPECT_EQ(g.LotHeight, 24);
  EXPECT_EQ(g.TitleHeight, 24);
  EXPECT_EQ(g.PositionHeight, 41);
  EXPECT_EQ(g.GrandTotalHeight, 246);
  EXPECT_EQ(g.SubtotalHeight, 24);

  // Missing bands: no footer is a full page, no "2.PageHeader" a header of 0, other bands keep
  // what the geometry had.
  TZRFormController partial;
  partial.PosHeadBand = form.PosHeadBand;
  TLayoutGeometry before;
  before.LotHeight = 7;
  const TLayoutGeometry p = TLayoutGeometry::FromForm(partial, before);
  EXPECT_EQ(p.FirstBottom, 830);
  EXPECT_EQ(p.NextTop, 26);
  EXPECT_EQ(p.LotHeight, 7);
  EXPECT_EQ(p.PositionHeight, 0);
}

TEST_F(LayoutTest, BandsLandWhereTheFormLeavesRoom) {
  // A pre-text stands above the column header; a document starting with a position has the
  // header first.
  const int32_t v = AddText('V', 100);
  const int32_t p = AddPosition("1");
  Run();
  EXPECT_EQ(Placed(), (std::vector<TPlaced>{{1, 1, 341, 100, 0}, {0, 1, 441, 26, 0}, {9, 1, 467, 41, 0},
                                            {14, 1, 508, 246, 0}}));
  EXPECT_EQ(EntryOf(v).PageKind, PageKind::First);
  EXPECT_EQ(EntryOf(p).RecordPos, p);

  NewDocument();
  AddPosition("1");
  Run();
  EXPECT_EQ(Placed()[0], (TPlaced{0, 1, 341, 26, 0}));
  EXPECT_EQ(Placed()[1], (TPlaced{9, 1, 367, 41, 0}));

  // Heights by kind: title with and without a second line, short positions by status.
  struct TCase {
    const char* what;
    char kind;
    TFieldValues fields;
    int height;
  };
  const std::vector<TCase> cases = {
      {"title with T_BEZ2", 'T', {{"T_BEZ1", "Heizung"}, {"T_BEZ2", "zweite Zeile"}}, 35},
      {"title without T_BEZ2", 'T', {{"T_BEZ1", "Heizung"}}, 26},
      {"lot with L_BEZ2", 'L', {{"L_BEZ1", "Los"}, {"L_BEZ2", "zweite Zeile"}}, 35},
      {"position STATDR 7 without POSBEZ2", 'P', {{"STATDR", "7"}}, 51},
      {"position STATDR 0", 'P', {{"STATDR", "0"}}, 41},
      {"position with POSBEZ2", 'P', {{"STATDR", "7"}, {"POSBEZ2", "kurz 2"}}, 55},
  };
  for (const TCase& c : cases) {
    NewDocument();
    TFieldValues fields = c.fields;
    if (c.kind == 'T') {
      // title texts are no position fields: write them through the title view
      const int32_t t = Append('T', QStringLiteral("1"), QStringLiteral("1"), QString());
      Title->SetPosition(t);
      ASSERT_EQ(Title->GetDirect(), 0);
      for (const auto& [name, value] : fields) Title->SetFieldValue(QString::fromLatin1(name), value);
      ASSERT_EQ(Title->Update(), 0);
    } else if (c.kind == 'L') {
      const int32_t l = Append('L', QStringLiteral("1"), QString(), QString());
      Lot->SetPosition(l);
      ASSERT_EQ(Lot->GetDirect(), 0);
      for (const auto& [name, value] : fields) Lot->SetFieldValue(QString::fromLatin1(name), value);
      ASSERT_EQ(Lot->Update(), 0);
    } else {
      AddPosition("1", fields);
    }
    Run();
    ASSERT_GE(Placed().size(), 2u) << c.what;
    EXPECT_EQ(Placed()[1].Height, c.height) << c.what;
  }
}

// Where the editor's measurer knows how high a position's band will be, the page breaks follow
// that height instead of the form's position height, so a page ends where its last band ends;
// where it does not, the form's rule holds.
TEST_F(LayoutTest, APositionTakesTheHeightItsBandWillShow) {
  Measurer.PositionHeights = {{QStringLiteral("Pos 1"), 36}, {QStringLiteral("Pos 2"), 47}};
  AddPosition("1", {{"POS_KONTO", QStringLiteral("100")}});
  AddPosition("2", {{"POSBEZ2", QStringLiteral("zweite Zeile")}, {"STATDR", QStringLiteral("7")}});
  AddPosition("3", {{"POSBEZ2", QStringLiteral("zweite Zeile")}});
  Run();
  EXPECT_EQ(Placed(), (std::vector<TPlaced>{{0, 1, 341, 26, 0}, {9, 1, 367, 36, 0}, {9, 1, 403, 47, 0},
                                            {9, 1, 450, 55, 0}, {14, 1, 505, 246, 0}}));
  EXPECT_EQ(Measurer.Asked, (QStringList{"Pos 1||-1|1|0", "Pos 2|zweite Zeile|-1|0|7"}));
  EXPECT_FALSE(Measurer.OffGuiThread);

  // In long mode the band follows its measured long text.
  Measurer.Asked.clear();
  Measurer.Default = 30;
  Run(false);
  EXPECT_EQ(Placed()[1], (TPlaced{9, 1, 367, 36, 0}));
  EXPECT_EQ(Placed()[3].Height, 30 + 41);  // not known: the measured text and the form's height
  EXPECT_EQ(Measurer.Asked.first(), QStringLiteral("Pos 1||30|1|0"));

  // Twenty positions of 36 fill page 1 where nineteen of 41 did: the page ends at its last band.
  NewDocument();
  Measurer.PositionHeights = {};
  for (int i = 1; i <= 30; ++i) {
    AddPosition(QString::number(i));
    Measurer.PositionHeights[QStringLiteral("Pos %1").arg(i)] = 36;
  }
  Run();
  int onFirst = 0, bottom = 0;
  for (const TLayoutEntry& e : Entries())
    if (e.Page == 1 && e.BandKind == BandKind::Position) {
      ++onFirst;
      bottom = e.Top + e.Height;
    }
  const int limit = Controller->Geometry().FirstBottom - 1;
  EXPECT_LT(bottom, limit);
  EXPECT_GE(bottom + 36, limit);  // the next one did not fit
  EXPECT_GT(onFirst, 10);
}

// In long mode the positions are measured ahead of their placing, several in one visit to the
// GUI thread: each element still gets its own height, measured once, whatever stands between
// the positions (a text, a subtotal) and however many follow one another.
TEST_F(LayoutTest, LongModeGivesEveryPositionItsOwnMeasuredHeight) {
  std::vector<std::pair<int32_t, int>> expected;  // element, whole height
  std::vector<int32_t> stale;                      // positions whose stored total is stale
  auto position = [&](int n) {
    const bool priced = n == 5 || n == 40;
    const int32_t p = AddPosition(QString::number(n), priced ? TFieldValues{{"MENGE01", QStringLiteral("3")},
                                                                            {"EM", QStringLiteral("Stk")},
                                                                            {"PREIS1", QStringLiteral("12.50")},
                                                                            {"GESAMT", QStringLiteral("0")}}
                                                             : TFieldValues{});
    if (priced) stale.push_back(p);
    Measurer.Heights[p] = 10 + n;
    expected.push_back({p, 10 + n + 41});
  };
  for (int n = 1; n <= 45; ++n) position(n);
  const int32_t text = AddText('X', 55);
  expected.push_back({text, 55});
  Append('P', QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("46"), {{"KENNUNG", QStringLiteral("Z")}});
  for (int n = 47; n <= 52; ++n) position(n);
  Run(false);
  EXPECT_EQ(Measurer.Calls, 52);  // 51 positions and the text, each once
  EXPECT_FALSE(Measurer.OffGuiThread);
  const std::vector<TLayoutEntry> entries = Entries();
  for (const auto& [element, height] : expected) {
    int shown = 0;  // the parts of an element split over pages add up to its height
    for (const TLayoutEntry& e : entries)
      if (e.RecordPos == element) shown += e.Height;
    EXPECT_EQ(shown, height) << element;
  }
  // A position taken from the reading ahead still gets its stale total corrected in the file.
  for (const int32_t p : stale) {
    EXPECT_DOUBLE_EQ(StoredNumber(p, "GESAMT"), 37.50) << p;
    EXPECT_DOUBLE_EQ(EntryOf(p).Sum[0], 37.50) << p;
  }
}

TEST_F(LayoutTest, BandsNearThePageBottomAndLongTextsGoOn) {
  // A band that would start within 20 units of the bottom goes to the next page.
  AddText('X', 403);  // 367 .. 770
  const int32_t small = AddText('X', 10);
  Run();
  EXPECT_EQ(Placed()[1], (TPlaced{2, 1, 367, 403, 0}));
  EXPECT_EQ((TPlaced{EntryOf(small).BandKind, EntryOf(small).Page, EntryOf(small).Top, 10, 0}),
            (TPlaced{2, 2, 67, 10, 0}));
  EXPECT_EQ(EntryOf(small).PageKind, PageKind::Following);

  // A pre-text of three pages: one part a page, the heights add up, "shown before" counts.
  NewDocument();
  AddText('V', 1200);
  AddPosition("1");
  Run();
  const std::vector<TPlaced> p = Placed();
  ASSERT_EQ(p.size(), 5u);
  EXPECT_EQ(p[0], (TPlaced{1, 1, 341, 444, 0}));
  EXPECT_EQ(p[1], (TPlaced{11, 2, 66, 719, 444}));
  EXPECT_EQ(p[2], (TPlaced{11, 3, 66, 37, 1163}));
  EXPECT_EQ(p[3], (TPlaced{9, 3, 104, 41, 0}));  // no column header off the first page
  EXPECT_EQ(p[4].Kind, 14);

  // An invoice text is cut at the page end; the grand total follows it, on the next page.
  NewDocument();
  const int32_t r17 = Append('R', QStringLiteral("1"), QString(), QStringLiteral("1"),
                             {{"KENNUNG", "T"}, {"TITELNR", "R-17"}});
  Measurer.Heights[r17] = 600;
  Controller->ChainLetter = QLatin1Char('R');
  Controller->PartIndex = 1;
  Run();
  const std::vector<TPlaced> r = Placed();
  ASSERT_EQ(r.size(), 2u);
  EXPECT_EQ(r[0], (TPlaced{4, 1, 341, 444, 0}));
  EXPECT_EQ(Entries()[0].TitelNr.Get().trimmed(), QStringLiteral("R-17"));
  EXPECT_EQ(r[1], (TPlaced{14, 2, 67, 246, 0}));

  // A picture taller than the room left moves whole to the next page.
  NewDocument();
  AddText('X', 333);  // 367 .. 700
  const int32_t b = Append('B', QString(), QString(), QString());
  Picture->SetPosition(b);
  ASSERT_EQ(Picture->GetDirect(), 0);
  Picture->SetFieldValue(QStringLiteral("Pic_Hight"), QStringLiteral("200"));
  ASSERT_EQ(Picture->Update(), 0);
  Run();
  const TLayoutEntry pic = EntryOf(b);
  EXPECT_EQ((TPlaced{pic.BandKind, pic.Page, pic.Top, pic.Height, 0}), (TPlaced{15, 2, 67, 200, 0}));

  // With the form's text height (nothing measured) every text is one "Text" band high.
  NewDocument();
  Controller->SetMeasurer(nullptr);
  AddText('V', 500);
  Run();
  EXPECT_EQ(Placed()[0], (TPlaced{1, 1, 341, 20, 0}));
}

TEST_F(LayoutTest, TheGrandTotalStandsBeforeAClosingTextOrAfterTheLastPosition) {
  AddPosition("1");
  const int32_t a = AddText('A', 50);
  Run();
  std::vector<int> kinds;
  for (const TPlaced& p : Placed()) kinds.push_back(p.Kind);
  EXPECT_EQ(kinds, (std::vector<int>{0, 9, 14, 3}));
  EXPECT_EQ(EntryOf(a).Top, 367 + 41 + 246);

  NewDocument();
  AddText('V', 50);
  AddPosition("1");
  Run(true, false);  // no grand total wanted
  kinds.clear();
  for (const TPlaced& p : Placed()) kinds.push_back(p.Kind);
  EXPECT_EQ(kinds, (std::vector<int>{1, 0, 9}));
}

TEST_F(LayoutTest, TwoThousandShortPositionsFillTheirPages) {
  for (int i = 1; i <= 2000; ++i) AddPosition(QString::number(i));
  Run();
  const std::vector<TLayoutEntry> all = Entries();
  ASSERT_EQ(all.size(), 2002u);
  EXPECT_EQ(Controller->PageCounter(), 119);
  std::map<int, int> positionsOnPage;
  for (const TLayoutEntry& e : all)
    if (e.BandKind == BandKind::Position) ++positionsOnPage[e.Page];
  EXPECT_EQ(all[0].BandKind, BandKind::PosHeader);
  EXPECT_EQ(positionsOnPage[1], 10);
  for (int page = 2; page <= 118; ++page) EXPECT_EQ(positionsOnPage[page], 17) << page;
  EXPECT_EQ(positionsOnPage[119], 1);
  EXPECT_EQ(all.back().BandKind, BandKind::GrandTotal);
  EXPECT_EQ(all.back().Page, 119);
  EXPECT_EQ(all.back().Top, 108);
  for (int page = 1; page <= 119; ++page) {
    TLayoutEntry first;
    Stream.ReadFirstEntryOfPage(page, first);
    EXPECT_EQ(first.Page, page);
  }
  EXPECT_EQ(Controller->NavigationLines().size(), 2000);
  EXPECT_EQ(Measurer.Calls, 0);  // short mode measures nothing

  // A shorter pass leaves no page slots of the longer one behind.
  SetField(all[3].RecordPos, "NAECHST", QStringLiteral("0"));  // the chain now ends after 3 positions
  Run();
  EXPECT_EQ(Controller->PageCounter(), 1);
  EXPECT_EQ(Stream.FirstEntryOfPage(2), 0);
  EXPECT_EQ(Stream.FirstEntryOfPage(119), 0);
}

// The editor waits for a page by the notice of each page begun: one per page, in order, each
// after the counter has reached that page.
TEST_F(LayoutTest, EveryPageBegunIsAnnouncedOnTheGuiThread) {
  for (int i = 1; i <= 60; ++i) AddPosition(QString::number(i));
  std::vector<int> seen;
  bool onGui = true;
  Controller->OnPageBegun = [&](TZRPositionController* sender) {
    seen.push_back(sender->PageCounter());
    onGui = onGui && QThread::currentThread() == QCoreApplication::instance()->thread();
  };
  Run();
  const int pages = Controller->PageCounter();
  ASSERT_GE(pages, 3);
  ASSERT_EQ(int(seen.size()), pages);
  EXPECT_TRUE(onGui);
  for (int p = 1; p <= pages; ++p) EXPECT_GE(seen[size_t(p - 1)], p) << p;
  Controller->OnPageBegun = nullptr;
}

TEST_F(LayoutTest, PositionsArePricedAndStaleTotalsCorrectedInTheFile) {
  const int32_t a = AddPosition("1", {{"MENGE01", "3"}, {"EM", "Stk"}, {"PREIS1", "12.50"}, {"PREIS2", "14"},
                                      {"GESAMT", "0"}});
  const int32_t b = AddPosition("2", {{"MENGE01", "2"}, {"EM", "Stk"}, {"PREIS1", "10"}, {"MWST", "3"}});
  Run();
  EXPECT_DOUBLE_EQ(StoredNumber(a, "GESAMT"), 37.50);
  EXPECT_DOUBLE_EQ(EntryOf(a).Sum[0], 37.50);
  EXPECT_DOUBLE_EQ(EntryOf(a).Sum[1], 42.00);
  EXPECT_EQ(EntryOf(a).PosNr.Get(), TForm_Controll::JustifyKey(QStringLiteral("1"), 10));
  EXPECT_DOUBLE_EQ(EntryOf(b).Sum7[0], 20.0);
  EXPECT_DOUBLE_EQ(EntryOf(b).Sum[0], 0.0);
  EXPECT_DOUBLE_EQ(Stream.SumNetto(1), 37.50);
  EXPECT_DOUBLE_EQ(Stream.SumNetto7(1), 20.0);

  // At price level 2 the file keeps the level's total, pass after pass.
  TOpenDocument::SetCurrentAufEbene(2);
  Run();
  EXPECT_DOUBLE_EQ(StoredNumber(a, "GESAMT"), 42.00);
  Run();
  EXPECT_DOUBLE_EQ(StoredNumber(a, "GESAMT"), 42.00);
  EXPECT_EQ(BTRVI::ProgramTitle, QStringLiteral("Titel"));
}

TEST_F(LayoutTest, PercentagePositionsArePricedFromTheirRangeAtTheEndOfThePass) {
  const QString lot = QStringLiteral("1");
  const QString title = TForm_Controll::JustifyKey(QStringLiteral("1"), 10);
  auto key = [](const char* n) { return TForm_Controll::JustifyKey(QString::fromLatin1(n), 10); };
  AddPosition("1", {{"MENGE01", "1"}, {"EM", "Stk"}, {"PREIS1", "100"}});
  AddPosition("2", {{"MENGE01", "1"}, {"EM", "Stk"}, {"PREIS1", "50"}});
  const int32_t p = AddPosition("3", {{"MENGE01", "10"}, {"EM", "%"}, {"PREIS1", "0"}, {"VP_LOSNR", lot},
                                      {"VP_TITELNR", title}, {"VP_POSNR", key("1")}, {"BP_LOSNR", lot},
                                      {"BP_TITELNR", title}, {"BP_POSNR", key("2")}});
  const int32_t q = AddPosition("4", {{"MENGE01", "10"}, {"EM", "%"}, {"PREIS1", "0"}, {"VP_LOSNR", lot},
                                      {"VP_TITELNR", title}, {"VP_POSNR", key("1")}, {"BP_LOSNR", lot},
                                      {"BP_TITELNR", title}, {"BP_POSNR", key("1")}});
  Run();
  EXPECT_DOUBLE_EQ(StoredNumber(p, "PREIS1"), 150.0);
  EXPECT_EQ(EntryOf(p).Percentage, 1);
  EXPECT_DOUBLE_EQ(EntryOf(p).Sum[0], 15.0);
  EXPECT_DOUBLE_EQ(StoredNumber(q, "PREIS1"), 100.0);  // a range of one position
  EXPECT_DOUBLE_EQ(EntryOf(q).Sum[0], 10.0);
  EXPECT_DOUBLE_EQ(Stream.SumNetto(1), 175.0);
}

TEST_F(LayoutTest, NavigationLinesNameEveryElementButInvoiceTexts) {
  const int32_t l = Append('L', QStringLiteral("1"), QString(), QString());
  Lot->SetPosition(l);
  ASSERT_EQ(Lot->GetDirect(), 0);
  Lot->SetFieldValue(QStringLiteral("L_BEZ1"), QStringLiteral("Haus A"));
  ASSERT_EQ(Lot->Update(), 0);
  const int32_t t = Append('T', QStringLiteral("1"), QStringLiteral("2"), QString());
  Title->SetPosition(t);
  ASSERT_EQ(Title->GetDirect(), 0);
  Title->SetFieldValue(QStringLiteral("T_BEZ1"), QStringLiteral("Heizung"));
  ASSERT_EQ(Title->Update(), 0);
  const int32_t p = AddPosition("3", {{"POSBEZ1", "Kessel"}, {"MENGE01", "1234"}, {"PREIS1", "2"},
                                      {"GESAMT", "2468"}, {"EM", "Stk"}});
  const int32_t v = AddText('V', 30);
  AddText('R', 30);

  auto head = [](char letter, int32_t pos, int page) {
    return QString(QLatin1Char(letter)) + QString::number(pos).leftJustified(12) +
           QString::number(page).leftJustified(4);
  };
  Run();
  const QStringList lines = Controller->NavigationLines();
  ASSERT_EQ(lines.size(), 4);
  EXPECT_EQ(lines[0], head('L', l, 1) + QStringLiteral("1 Haus A"));
  EXPECT_EQ(lines[1], head('T', t, 1) + QStringLiteral("2 Heizung"));
  EXPECT_EQ(lines[2], head('P', p, 1) + QStringLiteral("3 Kessel"));
  EXPECT_EQ(lines[3], head('V', v, 1));

  Controller->PricesInNavigation = true;
  Run();
  const QString mask = QStringLiteral("##,###,###.##");
  EXPECT_EQ(Controller->NavigationLines()[2], head('P', p, 1) + QStringLiteral("3 Kessel  |") +
                                                  ZRLabel::FormatNumber(mask, 2468.0) + QStringLiteral("|") +
                                                  ZRLabel::FormatNumber(mask, 1234.0) + QStringLiteral("|"));
  EXPECT_TRUE(Controller->NavigationLines()[2].contains(QStringLiteral("2.468,00")));
}

// Numbers and first lines reach the entry and the navigation line as the fields' texts give
// them, whether they are plain ASCII or hold characters of the file's code page.
TEST_F(LayoutTest, EntryNumbersAndNavigationLinesKeepTheFieldsCharacters) {
  struct TCase {
    const char* Number;
    const char* Title;
    const char* Line1;
  };
  const TCase cases[] = {
      {"7", "1", "Kessel"},
      {"1.10", "2", "  Kessel mit Blanks  "},
      {"Ü3", "Ä4", "Heizkörper für Öl"},
      {"12345678", "1", ""},
  };
  std::vector<int32_t> positions;
  for (const TCase& c : cases)
    positions.push_back(Append('P', QStringLiteral("1"), QString::fromUtf8(c.Title), QString::fromUtf8(c.Number),
                               {{"STATDR", QStringLiteral("0")}, {"POSBEZ1", QString::fromUtf8(c.Line1)}}));
  Run();
  const QStringList lines = Controller->NavigationLines();
  ASSERT_EQ(lines.size(), int(std::size(cases)));
  for (size_t i = 0; i < std::size(cases); ++i) {
    Pos->SetPosition(positions[i]);
    ASSERT_EQ(Pos->GetDirect(), 0);
    const TLayoutEntry e = EntryOf(positions[i]);
    EXPECT_EQ(e.PosNr.Get(), Pos->FieldValue(QStringLiteral("POSNR")).left(10)) << i;
    EXPECT_EQ(e.TitelNr.Get(), Pos->FieldValue(QStringLiteral("TITELNR")).left(10)) << i;
    EXPECT_EQ(e.LosNr.Get(), Pos->FieldValue(QStringLiteral("LOSNR")).left(2)) << i;
    const QString head = QStringLiteral("P") + QString::number(positions[i]).leftJustified(12) +
                         QString::number(1).leftJustified(4);
    QString line1 = QString::fromUtf8(cases[i].Line1);
    while (line1.endsWith(QLatin1Char(' '))) line1.chop(1);
    EXPECT_EQ(lines[int(i)], head + QString::fromUtf8(cases[i].Number) + QLatin1Char(' ') + line1) << i;
  }
}

TEST_F(LayoutTest, TheInvoiceTextChainOfAPartStartsAtItsFirstText) {
  // Invoice texts carry their part's number as LOSNR and a running TITELNR.
  auto invoiceText = [&](const char* part, const char* number) {
    return Append('R', QString::fromLatin1(part), QString(), QStringLiteral("1"),
                  {{"KENNUNG", "T"}, {"TITELNR", QString::fromLatin1(number)}});
  };
  invoiceText("2", "00001");
  Last = 0;
  const int32_t first = invoiceText("3", "00001");
  invoiceText("3", "00002");
  Controller->ChainLetter = QLatin1Char('R');
  Controller->PartIndex = 3;
  EXPECT_EQ(Controller->FindFirstKindRecord(), first);
  Controller->PartIndex = 4;
  EXPECT_EQ(Controller->FindFirstKindRecord(), 0);

  Controller->PartIndex = 3;
  Run();
  std::vector<int> kinds;
  for (const TPlaced& p : Placed()) kinds.push_back(p.Kind);
  EXPECT_EQ(kinds, (std::vector<int>{4, 14, 4}));
  EXPECT_TRUE(Controller->NavigationLines().isEmpty());
}

TEST_F(LayoutTest, TheInvoiceTextOfAPartIsFoundInTheKeyFormItIsStoredIn) {
  // The head text of part 1 with its key fields justified as the chain stores them.
  const int32_t text = Append('R', QStringLiteral("1"), QStringLiteral("00000"), QString(), {{"KENNUNG", "T"}});
  Controller->ChainLetter = QLatin1Char('R');
  Controller->PartIndex = 1;
  EXPECT_EQ(Controller->FindFirstKindRecord(), text);
  Run();
  std::vector<int> kinds;
  for (const TPlaced& p : Placed()) kinds.push_back(p.Kind);
  EXPECT_EQ(kinds, (std::vector<int>{4, 14}));
  Controller->PartIndex = 2;
  EXPECT_EQ(Controller->FindFirstKindRecord(), 0);
}

TEST_F(LayoutTest, ABrokenChainOrAFailedReadEndsThePassWithAProblem) {
  const int32_t a = AddPosition("1");
  const int32_t b = AddPosition("2");
  AddPosition("3");
  SetField(b, "NAECHST", QString::number(a));  // a cycle of two
  Run();
  EXPECT_EQ(BTRVI::ProgramTitle, QStringLiteral("Problem: Kette fehlerhaft bei Satz ") + QString::number(a));
  EXPECT_EQ(Placed().size(), 4u);  // header, two positions, grand total
  EXPECT_TRUE(Controller->Finished());

  SetField(b, "NAECHST", QString::number(b));  // a self-link ends the walk quietly
  BTRVI::ProgramTitle = QStringLiteral("Titel");
  Run();
  EXPECT_EQ(BTRVI::ProgramTitle, QStringLiteral("Titel"));
  EXPECT_EQ(Placed().size(), 4u);

  SetField(b, "NAECHST", QStringLiteral("99999999"));
  Run();
  EXPECT_TRUE(BTRVI::ProgramTitle.startsWith(QStringLiteral("Problem: Status "))) << BTRVI::ProgramTitle.toStdString();
  EXPECT_NE(Controller->LastStatus(), 0);
  EXPECT_EQ(Placed().back().Kind, BandKind::GrandTotal);  // the end steps ran
}

// A link into another project's elements (a record position reused after damage) ends the pass
// with the chain problem: none of the other project's elements is laid out.
TEST_F(LayoutTest, ALinkIntoAnotherProjectEndsThePassWithAProblem) {
  AddPosition("1");
  AddPosition("2");
  InsertHead(QStringLiteral("2002"));
  const int32_t foreign = Append('P', QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("7"),
                                 {{"STATDR", QStringLiteral("0")}}, QStringLiteral("2002"));
  Append('P', QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("8"), {{"STATDR", QStringLiteral("0")}},
         QStringLiteral("2002"));
  Run();
  EXPECT_EQ(BTRVI::ProgramTitle, QStringLiteral("Problem: Kette fehlerhaft bei Satz ") + QString::number(foreign));
  EXPECT_EQ(Placed().size(), 4u);  // header, the two own positions, grand total
}

// An element of an unknown kind letter has no band: the pass goes on past it and says so.
TEST_F(LayoutTest, AnElementOfAnUnknownKindIsNamed) {
  AddPosition("1");
  const int32_t odd = Append('Q', QStringLiteral("1"), QStringLiteral("1"), QString());
  AddPosition("2");
  Run();
  EXPECT_EQ(BTRVI::ProgramTitle, QStringLiteral("Problem: unbekannte Elementart \u201EQ\u201C bei Satz %1").arg(odd));
  EXPECT_EQ(Placed().size(), 4u);  // header, both positions, grand total
}

TEST_F(LayoutTest, AnErrorWhilePlacingEndsThePass) {
  // A text so long that its parts overflow the memory stream, with no folder for the spill file.
  const QByteArray tmp = qgetenv("TMPDIR");
  QTemporaryDir dir;
  const QString notADirectory = dir.path() + QStringLiteral("/file");
  QFile file(notADirectory);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  qputenv("TMPDIR", QFile::encodeName(notADirectory));
  AddText('V', 719 * 2400);
  AddPosition("1");
  Run();
  if (tmp.isNull()) qunsetenv("TMPDIR");
  else qputenv("TMPDIR", tmp);
  EXPECT_TRUE(BTRVI::ProgramTitle.contains(QStringLiteral("temporäre Datei"))) << BTRVI::ProgramTitle.toStdString();
  EXPECT_TRUE(Controller->Finished());
  EXPECT_LT(Controller->PageCounter(), 2400);
}

TEST_F(LayoutTest, TheEditorReadsPagesWhileThePassRunsAndStopsOrRestartsIt) {
  for (int i = 1; i <= 300; ++i) AddPosition(QString::number(i));
  Measurer.Default = 30;  // long mode: every position is measured on this thread

  // Pages are read as the counter passes them.
  Controller->Restart(false, true);
  int checked = 0;
  QElapsedTimer timer;
  timer.start();
  while (!Controller->Finished() && timer.elapsed() < 60000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    const int counter = Controller->PageCounter();
    for (int page = checked + 1; page < counter; ++page) {
      TLayoutEntry e;
      Stream.ReadFirstEntryOfPage(page, e);
      EXPECT_EQ(e.Page, page);
      checked = page;
    }
  }
  WaitForEnd();
  EXPECT_FALSE(Measurer.OffGuiThread);
  EXPECT_EQ(Measurer.Calls, 300);
  const int fullPages = Controller->PageCounter();
  const int fullCount = Stream.Count();
  EXPECT_GT(fullPages, 10);

  // SetFinished stops a pass after its element; the end steps still run.
  Measurer.Calls = 0;
  Controller->Restart(false, true);
  while (Measurer.Calls < 20) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  Controller->SetFinished();
  WaitForEnd();
  EXPECT_LT(Stream.Count(), fullCount);
  TLayoutEntry last;
  Stream.ReadLastEntry(last);
  EXPECT_EQ(last.BandKind, BandKind::GrandTotal);

  // Restart while a pass runs: the running pass stops, the new one lays out the whole document.
  int finishedCalls = 0;
  Controller->OnLayoutFinished = [&](TZRPositionController*) { ++finishedCalls; };
  Measurer.Calls = 0;
  Controller->Restart(false, true);
  while (Measurer.Calls < 20) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  Controller->Restart(false, true);
  WaitForEnd();
  EXPECT_EQ(Stream.Count(), fullCount);
  EXPECT_EQ(Controller->PageCounter(), fullPages);
  EXPECT_GE(finishedCalls, 1);

  // Shutdown while running, then while asleep (a second controller).
  Measurer.Calls = 0;
  Controller->Restart(false, true);
  while (Measurer.Calls < 20) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  Controller->Shutdown();
  EXPECT_TRUE(Controller->Finished());
  Controller->Restart(false, true);  // does nothing after Shutdown
  EXPECT_TRUE(Controller->Finished());

  TZRPositionController asleep;
  asleep.Prepare(&Stream, &OfferForm(), Picture.get(), nullptr, nullptr, Pos.get(), Title.get(), Lot.get(),
                 Head.get());
  while (!asleep.Sleeping()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  asleep.Shutdown();
}

TEST_F(LayoutTest, AnOpenTransactionOfTheEditorNeverStallsThePass) {
  const int32_t a = AddPosition("1", {{"MENGE01", "3"}, {"EM", "Stk"}, {"PREIS1", "12.50"}, {"GESAMT", "0"}});
  const int32_t b = AddPosition("2");
  // The editor's client writes the positions' file inside a transaction and keeps it open.
  uint8_t pb[BTR_POS_BLOCK_SIZE] = {};
  uint8_t key[256] = {};
  uint16_t len = 0;
  ASSERT_EQ(BTRCALL(B_BEGIN_TRAN, pb, nullptr, &len, key, 255, 0), 0);
  auto editor = Open("POS_Table", "KZ_LTP_1.DAT");
  editor->SetPosition(b);
  ASSERT_EQ(editor->GetDirect(), 0);
  editor->SetFieldValue(QStringLiteral("POSBEZ1"), QStringLiteral("in Arbeit"));
  ASSERT_EQ(editor->Update(), 0);

  QElapsedTimer timer;
  timer.start();
  Run();
  EXPECT_LT(timer.elapsed(), 20000);
  EXPECT_DOUBLE_EQ(EntryOf(a).Sum[0], 37.50);  // the entry is right all the same
  EXPECT_EQ(BTRVI::ProgramTitle, QStringLiteral("Titel"));  // a skipped write is no problem
  ASSERT_EQ(BTRCALL(B_END_TRAN, pb, nullptr, &len, key, 255, 0), 0);
  EXPECT_DOUBLE_EQ(StoredNumber(a, "GESAMT"), 0.0);  // skipped, not joined to the editor's work

  Run();  // the next pass corrects it
  EXPECT_DOUBLE_EQ(StoredNumber(a, "GESAMT"), 37.50);
}

TEST_F(LayoutTest, AWriteTransactionOfAnotherProcessNeverStallsThePass) {
  const int32_t a = AddPosition("1", {{"MENGE01", "3"}, {"EM", "Stk"}, {"PREIS1", "12.50"}, {"GESAMT", "0"}});
  const int32_t b = AddPosition("2");
  const QString dir = Dir->path() + QLatin1Char('/');
  TLockHolderProcess other;
  ASSERT_TRUE(other.Start([dir, b]() -> std::shared_ptr<void> {
    auto v = std::make_shared<TVAccess>();
    v->SetRefreshLocations(false);
    v->SetDdfPath(dir);
    v->SetTableName(QStringLiteral("POS_Table"));
    v->SetLocation(dir + QStringLiteral("KZ_LTP_1.DAT"));
    if (v->Open() != 0) return nullptr;
    uint8_t pb[BTR_POS_BLOCK_SIZE] = {};
    uint8_t key[256] = {};
    uint16_t len = 0;
    if (BTRCALL(B_BEGIN_TRAN, pb, nullptr, &len, key, 255, 0) != 0) return nullptr;
    v->SetPosition(b);
    if (v->GetDirect() != 0) return nullptr;
    v->SetFieldValue(QStringLiteral("POSBEZ1"), QStringLiteral("woanders in Arbeit"));
    if (v->Update() != 0) return nullptr;
    return v;  // the transaction stays open until the process ends
  }));
  QElapsedTimer timer;
  timer.start();
  Run();
  EXPECT_LT(timer.elapsed(), 20000);
  EXPECT_DOUBLE_EQ(EntryOf(a).Sum[0], 37.50);
  EXPECT_DOUBLE_EQ(StoredNumber(a, "GESAMT"), 0.0);
  other.Release();  // the other process ends; its transaction is dropped
  Run();
  EXPECT_DOUBLE_EQ(StoredNumber(a, "GESAMT"), 37.50);
}

TEST_F(LayoutTest, AnInsertedPositionGetsItsEntryAtTheEnd) {
  AddPosition("1");
  Run();
  const int count = Stream.Count();
  const int32_t n = AddPosition("2", {{"MENGE01", "2"}, {"EM", "Stk"}, {"PREIS1", "5"}});
  Controller->AddPositionEntry(n);
  ASSERT_EQ(Stream.Count(), count + 1);
  TLayoutEntry last;
  Stream.ReadLastEntry(last);
  EXPECT_EQ(last.RecordPos, n);
  EXPECT_EQ(last.BandKind, BandKind::Position);
  EXPECT_EQ(last.Page, 1);
  EXPECT_DOUBLE_EQ(last.Sum[0], 10.0);
  EXPECT_DOUBLE_EQ(StoredNumber(n, "GESAMT"), 10.0);
  EXPECT_EQ(Controller->NavigationLines().size(), 2);

  Controller->AddPositionEntry(0);  // nothing for position 0
  const int32_t text = AddText('V', 10);
  Controller->AddPositionEntry(text);  // nor for an element that is no position
  EXPECT_EQ(Stream.Count(), count + 1);
}
