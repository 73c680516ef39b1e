// The band base, the page panels with their frame bands, and the address band, offscreen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <csignal>
#include <memory>
#include <random>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "BTRVIParams.h"
#include "BandCalls.h"
#include "BandFormsFixture.h"
#include "DictionarySetup.h"
#include "Messages.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "DocumentRecords.h"
#include "ZRChainOps.h"
#include "ZRAdressBand.h"
#include "ZRBandEdits.h"
#include "ZRCustomBand.h"
#include "ZRFrameBands.h"
#include "ZRPages.h"
#include "ZRSumFormsFixture.h"

using namespace servalo::dictionary;

namespace {

// Records every message box and answers with `Answer`.
struct TMessageLog {
  // The hook appends one entry for each message box, so an empty list proves that nothing was
  // asked or shown.
  QStringList Texts;
  // Read at the moment a box is raised, not when the hook is set, so a test can change it between
  // two calls and play through Yes, No and Cancel with one log.
  int Answer = mrYes;
  // The hook keeps a pointer to this object, so the log must stay at its address while the hook is
  // set. HeadFiles therefore holds its log through a pointer instead of moving one around.
  TMessageLog() {
    Messages::SetHook([this](const TMessageRecord& r) {
      Texts.append(r.Text);
      return Answer;
    });
  }
  // Clearing the hook is required: a box raised after the log is gone would otherwise write into a
  // destroyed list.
  ~TMessageLog() { Messages::SetHook({}); }
};

// ---- fixture print forms ----

struct TElem {
  // One object of a print form in the terms of the form text. An empty VarName or Field leaves the
  // matching property out of the text altogether, which differs from writing it with an empty
  // value.
  QString Class;  // TZRLabel, TZRDBLabel, TZRShape
  QString VarName;
  int Left, Top, Width, Height;
  QString Caption;
  QString Field;
};

// Writes one object block of the form text. The number n becomes part of the object's name, so the
// caller must pass a different one for every element of the form. Captions go between the quotes
// as they stand, so a fixture caption must not contain an apostrophe.
QString ElementText(const TElem& e, int n) {
  QString s = QStringLiteral("      object E%1: %2\n").arg(n).arg(e.Class);
  s += QStringLiteral("        Left = %1\n        Top = %2\n        Width = %3\n        Height = %4\n")
           .arg(e.Left)
           .arg(e.Top)
           .arg(e.Width)
           .arg(e.Height);
  // Pictures and shapes have neither caption, font nor field; those properties are written for the
  // label classes in the branch below.
  if (e.Class == QLatin1String("TZRImage")) {
    // A picture without picture data: place and size are what the bands copy.
  } else if (e.Class != QLatin1String("TZRShape")) {
    s += QStringLiteral("        Caption = '%1'\n").arg(e.Caption);
    // The footer test relies on this size: the height of -13 written here comes back as a font of
    // 15 pixels in the footer band.
    s += QStringLiteral("        Font.Height = -13\n        Font.Name = 'Arial'\n        ParentFont = False\n");
    if (!e.VarName.isEmpty()) s += QStringLiteral("        VarName = '%1'\n").arg(e.VarName);
    if (!e.Field.isEmpty()) s += QStringLiteral("        VAFieldName = '%1'\n").arg(e.Field);
  } else {
    s += QStringLiteral("        Shape = qrsHorLine\n");
  }
  return s + QStringLiteral("      end\n");
}

// One band of a fixture form. Hint carries the name that tells the bands apart, since "PageHeader"
// and "2.PageHeader" share the type rbPageHeader.
struct TBandText {
  QString Hint, Type;
  int Height;
  std::vector<TElem> Elements;
};

// Puts the whole form together as text for CompileFormText. The counters for bands and elements
// both run through the entire form, so two bands with three elements each give B1, B2 and E1 to
// E6, and no name comes twice.
QString FormText(const std::vector<TBandText>& bands) {
  QString s = QStringLiteral("object ReportForm: TZRHostForm\n  object QuickRep1: TZRQuickRep\n");
  int n = 0, b = 0;
  for (const TBandText& band : bands) {
    s += QStringLiteral("    object B%1: TQRBand\n      Height = %2\n      Hint = '%3'\n      BandType = %4\n"
                        "      Color = clWhite\n")
             .arg(++b)
             .arg(band.Height)
             .arg(band.Hint)
             .arg(band.Type);
    for (const TElem& e : band.Elements) s += ElementText(e, ++n);
    s += QStringLiteral("    end\n");
  }
  return s + QStringLiteral("  end\nend\n");
}

// A label bound to a record field. The caption repeats the variable name, so an edit that was not
// loaded shows its own name instead of an empty text. The position is passed top first, while
// TElem stores left first.
TElem Db(const char* var, const char* field, int top, int left = 40) {
  return {QStringLiteral("TZRDBLabel"), QString::fromLatin1(var), left, top, 200, 17, QString::fromLatin1(var),
          QString::fromLatin1(field)};
}
// A label with fixed text. Here the caption comes first and the variable name second, the other
// way round from Db, where the variable name leads. An empty variable name makes it an ordinary
// caption.
TElem Fixed(const char* caption, const char* var, int top, int left = 400) {
  return {QStringLiteral("TZRLabel"), QString::fromLatin1(var), left, top, 120, 17, QString::fromLatin1(caption),
          QString()};
}

// The variants of the fixture form. fkNoName2 and fkNoFooter are the invoice form with one thing
// taken away: the second name line or the page footer. The value also goes into the form's file
// name, so fkOffer gives Fixture1.FDC.
enum TFormKind { fkInvoice, fkOffer, fkNoName2, fkNoFooter };

// The elements of the first page's head. The address lines stand 20 apart, from AdrName1 at 60 to
// AdrOrt at 160, and the tests on closing up count with exactly these places; moving a line here
// changes their expected numbers.
std::vector<TElem> HeaderElements(TFormKind kind) {
  std::vector<TElem> e = {Fixed("Firma", "", 0), {QStringLiteral("TZRShape"), {}, 0, 20, 700, 4, {}, {}},
                          Db("AdrName1", "Anrede", 60)};
  // Without this line its place at 80 stays open, because the lines below keep their own tops.
  // This is the gap that AMissingAddressLineWarns needs.
  if (kind != fkNoName2) e.push_back(Db("AdrName2", "Bezeichn", 80));
  // AdrBelegDatum has no field name on purpose of its data: the band has to find the field from
  // the form, and the loading test expects RechDate on the invoice form and AngDate on the offer
  // form.
  for (const TElem& x : {Db("AdrName3", "Branche", 100), Db("AdrName4", "Postfach", 120),
                         Db("AdrStrasse", "Strasse", 140), Db("AdrOrt", "Ort", 160),
                         Db("AdrProjektNr", "Key", 60, 450), Db("AdrDatum", "Datum", 80, 450),
                         Db("AdrBelegDatum", "", 100, 450), Db("AdrMontageDatum", "MontageDate", 120, 450),
                         Db("AdrKostenstelle", "Kostenstelle", 140, 450), Db("AdrIhrZeichen", "I_Zchn", 160, 450),
                         Db("AdrBetreff1", "Betr1", 220), Db("AdrBetreff2", "Betr2", 240),
                         Db("AdrBetreff3", "Betr3", 260), Db("AdrBetreff4", "Betr4", 280),
                         Db("AdrBetreff5", "Betr5", 300)})
    e.push_back(x);
  // The offer form has two edits on the one field AngebotsNr. Both show the same number after
  // loading, and when they differ at storing the value of AdrBelegNr is the one kept.
  if (kind == fkOffer) {
    e.push_back(Db("AdrAngebotsNr", "AngebotsNr", 180, 450));
    e.push_back(Db("AdrBelegNr", "AngebotsNr", 200, 450));
  } else {
    e.push_back(Db("AdrRechnungsNr", "RechnNr", 180, 450));
  }
  return e;
}

// The name UebText occurs in three bands with different results: the head of the following pages
// and the footer leave that label out, while the column header copies it. The text of
// AdrTeilrechnung gives way to the part number.
std::vector<TBandText> FixtureBands(TFormKind kind) {
  std::vector<TBandText> bands = {
      {QStringLiteral("PageHeader"), QStringLiteral("rbPageHeader"), 340, HeaderElements(kind)},
      {QStringLiteral("2.PageHeader"), QStringLiteral("rbPageHeader"), 60,
       {Fixed("Teil", "AdrTeilrechnung", 10), Fixed("Uebertrag", "UebText", 30), Fixed("Seite", "", 10, 10),
        Db("AdrProjektNr", "Key", 30, 10), Db("AdrName2", "Bezeichn", 30, 200)}},
      {QStringLiteral("PosHeader"), QStringLiteral("rbColumnHeader"), 25,
       {Fixed("Pos.", "", 2, 0), Fixed("Bezeichnung", "UebText", 2, 80)}},
  };
  if (kind != fkNoFooter)
    bands.push_back({QStringLiteral("PageFooter"), QStringLiteral("rbPageFooter"), 60,
                     {Fixed("Bank", "", 6, 0), Fixed("Uebertrag", "UebText", 26, 0)}});
  return bands;
}

// Runs the text through the form compiler first, so the pages read the fixture the same way as the
// bytes of a shipped form.
TFormSetup FixtureForm(TFormKind kind) {
  return MakeSetup(CompileFormText(FormText(FixtureBands(kind))), QStringLiteral("Fixture%1.FDC").arg(int(kind)));
}

TFormSetup ShippedInvoiceForm() {
  return MakeSetup(ShippedFormBytes(QStringLiteral("Rechnung.FDC")), QStringLiteral("Rechnung.FDC"));
}

// ---- a band with one edit, on a page in a scroll box ----

class TTestBand : public TZRCustomBand {
 public:
  // The edit is a child of the band and is deleted with it. RouteEditKeys is what carries the
  // edit's keys on to the band; without it OnBandKeyDown would have nothing to report for keys
  // typed into the edit.
  TTestBand(QWidget* parent, TZRPageSizeController* size) : TZRCustomBand(parent, nullptr, size) {
    Edit = new TZREdit(this);
    Edit->setGeometry(10, 2, 100, 16);
    RouteEditKeys(Edit);
    resize(500, 20);
  }
  // Stands for the outcome of storing. With 0 the band counts as saved; any other value is the
  // error status that the base shows to the user and keeps as LastStatus.
  int Save() override { return SaveStatus; }
  TZREdit* Edit;
  int SaveStatus = 0;
};

// An empty page in a scroll box, to which each test adds its own bands. The form setup is built
// from no bytes, so no frame bands take room and the positions follow from the added heights
// alone.
class BandBase : public ::testing::Test {
 protected:
  void SetUp() override {
    Setup = MakeSetup(QByteArray(), QString());
    Size = Setup.Size;
    // Fixes the footer height that the body height is reckoned with; the expected 770 in the test
    // on the body bottom holds for this value of 60.
    SetFooterHeight(Size, 60);
    Box.resize(600, 900);
    Page = new TZRCustomPage(&Box, 0, Size);
    // From here on the scroll box owns the page, and the page owns its bands as child widgets, so
    // the fixture deletes none of them.
    Box.setWidget(Page);
    // Height comes first, then width, and the page ends up 3 smaller in each: 1003 and 553 give a
    // page 1000 high and 550 wide.
    Page->SetPageSize(1003, 553);
    Page->show();
  }
  // Adds a band below those already there. The height is set before the page lays out its bands,
  // and Realign comes last, so position and any cut at the body's bottom are settled when the
  // caller gets the band.
  TTestBand* AddBand(int height) {
    auto* band = new TTestBand(Page, Size);
    band->SetBandHeight(height);
    band->show();
    Page->AddBand(band);
    Page->Realign();
    return band;
  }
  // The window has to be active, not merely shown: Qt gives the keyboard focus to widgets of the
  // active window, and entering and leaving a band are told by the focus.
  void ShowAll() {
    Box.show();
    QApplication::setActiveWindow(&Box);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&Box));
  }
  TFormSetup Setup;
  TZRPageSizeController* Size = nullptr;
  // Declared after Setup and so destroyed before it, together with the page it owns; the bands are
  // gone while the setup they were built with still stands.
  QScrollArea Box;
  TZRCustomPage* Page = nullptr;
};

TEST_F(BandBase, LeavingAnUnchangedBandSavesWithoutChangeNotice) {
  TTestBand* a = AddBand(40);
  TTestBand* b = AddBand(40);
  ShowAll();
  QStringList events;
  a->OnDeActive = [&](QObject*) { events << "deactive"; };
  a->OnSaved = [&](QObject*) { events << "saved"; };
  a->OnBandChanged = [&](QObject*, int) { events << "changed"; };
  a->OnActive = [&](QObject*) { events << "active"; };
  // Showing the window may already have put the focus into the first band. Going to b first and
  // then dropping the events gives a known start, with a not entered.
  QTest::mouseClick(b->Edit, Qt::LeftButton);
  events.clear();
  QTest::mouseClick(a->Edit, Qt::LeftButton);
  EXPECT_TRUE(a->Focused());
  EXPECT_FALSE(a->Left());
  QTest::mouseClick(b->Edit, Qt::LeftButton);
  // The order matters to an editor listening here: the leave is reported before the save. The
  // missing "changed" is the point of the test, since nothing was typed into the band.
  EXPECT_EQ(events, QStringList({"active", "deactive", "saved"}));
  EXPECT_TRUE(a->Left());
  EXPECT_FALSE(b->Left());
  // The page's index is compared with the band just left, not with b, which now holds the focus.
  EXPECT_EQ(Page->CurrentBandIndex, a->BandNumber());
}

TEST_F(BandBase, TheGripDragsTheHeightAndMarksTheBandModified) {
  TTestBand* a = AddBand(60);
  ShowAll();
  // The grip is the lower right corner of the band; a press 2 pixels inside both edges hits it,
  // while the later press at (10, 10) does not.
  const QPoint grip(a->width() - 2, a->height() - 2);
  QTest::mousePress(a, Qt::LeftButton, {}, grip);
  EXPECT_TRUE(a->Resizing());
  QTest::mouseMove(a, grip + QPoint(0, 20));
  QTest::mouseRelease(a, Qt::LeftButton, {}, grip + QPoint(0, 20));
  EXPECT_EQ(a->height(), 80);
  EXPECT_TRUE(a->Modified());
  // Outside the corner a press starts nothing; upwards the band stops at 5.
  QTest::mousePress(a, Qt::LeftButton, {}, QPoint(10, 10));
  EXPECT_FALSE(a->Resizing());
  QTest::mouseRelease(a, Qt::LeftButton, {}, QPoint(10, 10));
  // Worked out anew because the band is now 80 high instead of 60; the old point would lie 20
  // pixels above the corner.
  const QPoint grip2(a->width() - 2, a->height() - 2);
  QTest::mousePress(a, Qt::LeftButton, {}, grip2);
  QTest::mouseMove(a, grip2 - QPoint(0, 200));
  QTest::mouseRelease(a, Qt::LeftButton, {}, grip2 - QPoint(0, 200));
  // Dragging 200 up from a height of 80 would give -120, so the result shows the lower limit and
  // not the mouse.
  EXPECT_EQ(a->height(), TZRCustomPanel::kMinHeight);
}

TEST_F(BandBase, ABandEndsAtTheBodyBottomButABottomBandIsNeverCut) {
  EXPECT_EQ(BodyHeight(Size), 770);
  // 700 of the body's 770 are used up, which leaves 70 for the next band. Its wish for 100 is cut
  // to that, and the start at 700 is kept.
  TTestBand* filler = AddBand(700);
  TTestBand* last = AddBand(100);
  ShowAll();
  EXPECT_EQ(filler->y(), 0);
  EXPECT_EQ(last->y(), 700);
  EXPECT_EQ(last->height(), 70);
  // Not entered through AddBand: being a child of the page with bottom alignment is enough for
  // Realign to place it. With a page height of 1000 it stands from 900 to 1000, below the body
  // where the 770 limit does not apply.
  auto* footer = new TTestBand(Page, Size);
  footer->SetAlign(TBandAlign::Bottom);
  footer->SetBandHeight(100);
  footer->show();
  Page->Realign();
  EXPECT_EQ(footer->height(), 100);
  EXPECT_EQ(footer->y() + footer->height(), Page->height());
}

TEST_F(BandBase, PageAndFunctionKeysReachTheEditorOthersDoNot) {
  TTestBand* a = AddBand(40);
  ShowAll();
  QList<int> keys;
  // The key is passed by reference, so a handler could replace it; this one records it and leaves
  // it as it is.
  a->OnBandKeyDown = [&](QObject* sender, int& key, Qt::KeyboardModifiers) {
    EXPECT_EQ(sender, a);
    keys << key;
  };
  a->Edit->setFocus();
  QTest::keyClick(a->Edit, Qt::Key_F5);
  QTest::keyClick(a->Edit, Qt::Key_A);
  QTest::keyClick(a->Edit, Qt::Key_PageDown);
  EXPECT_EQ(keys, QList<int>({Qt::Key_F5, Qt::Key_PageDown}));
  // The letter went into the edit as text and not to the handler, while the two other keys left no
  // text behind.
  EXPECT_EQ(a->Edit->text(), QStringLiteral("a"));
}

TEST_F(BandBase, AFailedSaveIsShownAndNotReportedAsSaved) {
  TTestBand* a = AddBand(40);
  TTestBand* b = AddBand(40);
  ShowAll();
  TMessageLog log;
  bool saved = false, left = false, changed = false;
  a->OnSaved = [&](QObject*) { saved = true; };
  a->OnDeActive = [&](QObject*) { left = true; };
  a->OnBandChanged = [&](QObject*, int) { changed = true; };
  // Set before the clicks, because the save runs inside the change of focus that the second click
  // causes.
  a->SaveStatus = 84;
  QTest::mouseClick(a->Edit, Qt::LeftButton);
  QTest::mouseClick(b->Edit, Qt::LeftButton);
  EXPECT_EQ(log.Texts, QStringList({QStringLiteral("Das Element konnte nicht gespeichert werden.\r\nStatus: 84")}));
  // A failed save does not hold the user in the band. The leave is still reported, but not as
  // saved, and the band counts as modified although nothing was typed, so its data is not taken
  // for stored.
  EXPECT_FALSE(saved);
  EXPECT_TRUE(left);
  EXPECT_TRUE(a->Modified());
  EXPECT_TRUE(changed);
  EXPECT_EQ(a->LastStatus(), 84);
}

TEST_F(BandBase, ProjectSearchWithoutItsWindowTellsTheUser) {
  TTestBand* a = AddBand(40);
  {
    TMessageLog log;
    a->ShowProjectSearch(&Box);
    EXPECT_EQ(log.Texts,
              QStringList({QStringLiteral("Die Projekt- und Positionsauswahl ist noch nicht verfügbar.")}));
  }
  TZRCustomBand* seen = nullptr;
  // The hook writes into a local variable of this test, so it has to be taken away again before
  // the test ends.
  BandCalls::SetProjectSearchHook([&](QWidget*, TZRCustomBand* band) { seen = band; });
  a->ShowProjectSearch(&Box);
  BandCalls::SetProjectSearchHook({});
  EXPECT_EQ(seen, a);
}

// Works without a window: the zoom is plain arithmetic on geometry and font. The scale of 500 to
// 250 doubles everything, so 21 becomes 42 and a font of 11 pixels becomes 22.
TEST(BandZoom, ApplyZoomScalesTheBandAndItsControls) {
  TFormSetup setup = MakeSetup(QByteArray(), QString());
  SetScale(setup.Size, 500, 250);
  // Host, page and band live on the stack in the order parent before child. They are destroyed in
  // reverse, and each child takes itself off its parent, so no parent deletes an object of the
  // stack.
  QWidget host;
  TZRCustomPage page(&host, 0, setup.Size);
  TTestBand band(&page, setup.Size);
  band.resize(500, 21);
  QFont f = band.Edit->font();
  f.setPixelSize(11);
  band.Edit->setFont(f);
  const QRect before = band.Edit->geometry();
  band.ApplyZoom();
  EXPECT_EQ(band.height(), 42);
  EXPECT_EQ(band.Edit->geometry(), QRect(before.x() * 2, before.y() * 2, before.width() * 2, before.height() * 2));
  EXPECT_EQ(band.Edit->font().pixelSize(), 22);
  // Halves are rounded away from zero on both sides: 5 * 1 / 2 is 2.5 and gives 3, and -2.5 gives
  // -3. Plain integer division would give 2 and -2.
  EXPECT_EQ(TZRCustomBand::MulDiv(5, 1, 2), 3);
  EXPECT_EQ(TZRCustomBand::MulDiv(-5, 1, 2), -3);
}

// ---- pages ----

class Pages : public ::testing::Test {
 protected:
  // Size repeats the pointer in Setup, so the two have to be replaced together; a test that
  // assigns Setup by itself must take Size again before it builds a page.
  void Build(TFormKind kind) {
    Setup = FixtureForm(kind);
    Size = Setup.Size;
  }
  TFormSetup Setup;
  TZRPageSizeController* Size = nullptr;
  QWidget Work;
};

QStringList Captions(const std::vector<QLabel*>& labels) {
  QStringList c;
  for (QLabel* l : labels) c << l->text();
  return c;
}

TEST_F(Pages, ANewPageIsHiddenAndSizedFromTheWorkPage) {
  Build(fkInvoice);
  TZRNextPage page(&Work, 0, Size);
  EXPECT_TRUE(page.isHidden());
  // This is the size from the form setup, before the editor sets one. SetPageSize then replaces
  // it, height first: 700 and 1000 give 697 and 997.
  EXPECT_EQ(page.geometry(), QRect(1, 1, 536, 696));
  EXPECT_EQ(page.EditorState, 1);
  page.SetPageSize(700, 1000);
  EXPECT_EQ(page.height(), 697);
  EXPECT_EQ(page.width(), 997);
}

TEST_F(Pages, TheFooterLeavesOutTheCarryOverTextAndRaisesFonts) {
  Build(fkInvoice);
  TZRFirstPage page(&Work, 0, Size);
  ASSERT_TRUE(page.FooterBand);
  // The fixture's footer holds two labels; "Uebertrag" is missing here because its variable name
  // is UebText.
  EXPECT_EQ(Captions(page.FooterBand->Texts), QStringList({"Bank"}));
  EXPECT_EQ(page.FooterBand->Texts[0]->font().pixelSize(), 15);
  EXPECT_EQ(page.FooterBand->Texts[0]->geometry(), QRect(0, 6, 120, 17));
  EXPECT_EQ(page.FooterBand->height(), 60);
  EXPECT_EQ(page.FooterBand->Align(), TBandAlign::Bottom);
  // The footer's texts are there to look at, so tabbing through the page must not stop on them.
  EXPECT_EQ(page.FooterBand->Texts[0]->focusPolicy(), Qt::NoFocus);
}

TEST_F(Pages, TheHeadOfFollowingPagesShowsThePartNumberAndItsFields) {
  Build(fkInvoice);
  // Part 0 is written out as "0" and not left empty, so both values go through the same check. The
  // field texts keep the order of the form, Key before Bezeichn.
  for (int part : {0, 3}) {
    TZRNextPage page(&Work, part, Size);
    EXPECT_EQ(Captions(page.HeadBand->Texts), QStringList({QString::number(part), "Seite"}));
    ASSERT_EQ(page.HeadBand->FieldTexts.size(), 2u);
    EXPECT_EQ(FieldTextName(page.HeadBand, 0), QStringLiteral("Key"));
    EXPECT_EQ(FieldTextName(page.HeadBand, 1), QStringLiteral("Bezeichn"));
    // The column header copies every text, whatever its name.
    EXPECT_EQ(Captions(page.PosHeadBand->Texts), QStringList({"Pos.", "Bezeichnung"}));
  }
}

TEST_F(Pages, AFormWithoutFooterGivesAnEmptyFooter) {
  Build(fkNoFooter);
  TZRFirstPage page(&Work, 0, Size);
  // The band object exists even when the form has no such band, with height 0 and no texts, so
  // code that lays out the page need not ask for a null pointer.
  EXPECT_EQ(page.FooterBand->height(), 0);
  EXPECT_TRUE(page.FooterBand->Texts.empty());
}

TEST_F(Pages, OnFollowingPagesTheHeadComesAboveTheColumnHeader) {
  Build(fkInvoice);
  TZRNextPage page(&Work, 0, Size);
  page.SetPageSize(1000, 700);
  page.show();
  Work.resize(800, 1100);
  Work.show();
  // Lets the events of showing and resizing run before the places are read. The head then covers 0
  // to 60 and the column header 60 to 85.
  QCoreApplication::processEvents();
  EXPECT_EQ(page.HeadBand->y(), 0);
  EXPECT_EQ(page.HeadBand->height(), 60);
  EXPECT_EQ(page.PosHeadBand->y(), 60);
  EXPECT_EQ(page.PosHeadBand->height(), 25);
  EXPECT_EQ(page.FooterBand->y(), page.height() - 60);
  EXPECT_EQ(page.HeadBand->width(), page.width());
}

TEST_F(Pages, RemovingABandRenumbersTheRest) {
  Build(fkInvoice);
  TZRNextPage page(&Work, 0, Size);
  std::vector<TZRCustomBand*> bands;
  for (int i = 0; i < 4; ++i) {
    bands.push_back(new TZRCustomBand(&page, nullptr, Size));
    page.AddBand(bands.back());
  }
  page.NumberBands();
  // A band that is not in the list of this page. Removing it has to leave the list as it is, which
  // the count of 4 shows.
  TZRCustomBand foreign(&Work, nullptr, Size);
  page.RemoveBand(&foreign);
  EXPECT_EQ(page.Bands.size(), 4);
  bands[1]->RemoveFromPage();
  ASSERT_EQ(page.Bands.size(), 3);
  for (int i = 0; i < 3; ++i) {
    // The numbers run from 1 while the list is indexed from 0. After the second of four is
    // removed, the former third stands at index 1 with number 2, and its TabOrder follows.
    EXPECT_EQ(page.Bands[i]->BandNumber(), i + 1);
    EXPECT_EQ(page.Bands[i]->property("TabOrder").toInt(), i + 1);
  }
  EXPECT_EQ(page.Bands[1], bands[2]);
}

TEST_F(Pages, TheShippedInvoiceFormBuildsBothPages) {
  Setup = ShippedInvoiceForm();
  Size = Setup.Size;
  TZRFirstPage first(&Work, 0, Size);
  ASSERT_TRUE(first.AddressBand);
  EXPECT_EQ(first.AddressBand->height(), 340);
  EXPECT_TRUE(first.AddressBand->Edit("AdrName1"));
  EXPECT_TRUE(first.AddressBand->RechnungsNr);
  // The project number is shown but cannot be typed over in the head.
  EXPECT_FALSE(first.AddressBand->Edit("AdrProjektNr")->isEnabled());
  EXPECT_EQ(first.FooterBand->height(), 44);
  TZRNextPage next(&Work, 0, Size);
  EXPECT_GT(next.PosHeadBand->Texts.size(), 3u);
  EXPECT_EQ(next.HeadBand->FieldTexts.size(), 1u);
}

// ---- with the head and chain files ----

class HeadFiles : public ::testing::Test {
 protected:
  // The dictionary must be written first, since the tables are opened by name through it. The head
  // is not inserted here: most tests work on its record buffer alone, and those that need a stored
  // head insert it themselves.
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    std::string error;
    std::vector<const TTableDef*> tables = {FindTableDefinition("FKT_Table"), FindTableDefinition("POS_Table")};
    ASSERT_TRUE(WriteDictionaryFiles(FDir.path().toStdString(), tables, &error)) << error;
    Head = Open("FKT_Table", "KZ_FKT_1.DAT");
    Chain = Open("POS_Table", "KZ_LTP_1.DAT");
    Head->ClearBuffer();
    Log = std::make_unique<TMessageLog>();
    // The copied address and the data folder are global to the process, so values left by an
    // earlier test have to be replaced before each one.
    BTRVI::CopiedAddress = {};
    BTRVI::DataDir = FDir.path() + QLatin1Char('/');
    BTRVI::Pfad[1].clear();
  }
  // Opens a table file and creates it first if it cannot be opened. The first call for a file
  // makes it; a second call gives another handle on the same file, as a second workstation would
  // have. The checks use EXPECT because ASSERT cannot be used in a function that returns a value.
  std::unique_ptr<TVAccess> Open(const char* table, const char* file) {
    auto a = std::make_unique<TVAccess>();
    a->SetRefreshLocations(false);
    a->SetDdfPath(FDir.path() + QLatin1Char('/'));
    a->SetTableName(QString::fromLatin1(table));
    a->SetLocation(FDir.path() + QLatin1Char('/') + QString::fromLatin1(file));
    if (a->Open() != 0) {
      a->SetPageSize(4096);
      EXPECT_EQ(a->Create(0), 0);
      EXPECT_EQ(a->Open(), 0);
    }
    return a;
  }
  // The ASSERT ends this helper but not the test that called it; a wrong field name is reported
  // and the test runs on.
  void Set(const char* field, const QString& value) { ASSERT_TRUE(Head->SetFieldValue(field, value)) << field; }
  // Trimmed, so comparisons do not depend on blanks padding a stored field.
  QString Get(const char* field) { return Head->FieldValue(field).trimmed(); }
  // A head whose address starts on its second line.
  void SetAddressWithoutFirstLine() {
  // Anrede, the field of AdrName1, is left alone. It is still empty from the ClearBuffer in SetUp,
  // and that is what makes the first line missing.
  Set("Bezeichn", "Muster GmbH");
  Set("Branche", "Heizung");
  Set("Postfach", "Postfach 12");
  Set("Strasse", "Hauptstr. 1");
  Set("Ort", "12345 Stadt");
  }
  // Builds the first page and hands out its address band. The band belongs to the page in FPage,
  // so the pointer is good until the next call or until FPage is reset. Nothing is loaded yet; the
  // caller connects the head when its fields are set.
  TZRAdressBand* AddressPage(TFormKind kind) {
    Setup = FixtureForm(kind);
    Size = Setup.Size;
    FPage = std::make_unique<TZRFirstPage>(&Work, 0, Size);
    return FPage->AddressBand;
  }
  void TearDown() override { Log.reset(); }
  QTemporaryDir FDir;
  std::unique_ptr<TMessageLog> Log;
  std::unique_ptr<TVAccess> Head, Chain;
  TFormSetup Setup;
  TZRPageSizeController* Size = nullptr;
  QWidget Work;
  // Declared after Work and so destroyed before it. The other way round Work would delete the page
  // as its child, and this pointer would delete it a second time.
  std::unique_ptr<TZRFirstPage> FPage;
};

TEST_F(HeadFiles, ErsteposNamingADeletedRecordGivesZero) {

  Setup = FixtureForm(fkInvoice);
  Size = Setup.Size;
  TZRNextPage page(&Work, 0, Size);
  page.Connect(Head.get(), nullptr, Chain.get());
  Chain->ClearBuffer();
  ASSERT_EQ(Chain->Insert(), 0);
  const int32_t pos = Chain->Position();
  ASSERT_GT(pos, 0);
  // Takes the position into the head's field and makes it the page's current one as well, which
  // the following three checks show.
  EXPECT_EQ(page.SetErstePos(pos), 0);
  EXPECT_EQ(page.CurrentPos, pos);
  EXPECT_EQ(Get("Erstepos"), QString::number(pos));
  EXPECT_EQ(page.GetErstePos(), pos);
  // Another workstation deletes the record.
  auto other = Open("POS_Table", "KZ_LTP_1.DAT");
  // A second handle reads the record by its position and deletes it, so neither the page nor its
  // own chain handle learns of it. GetErstePos has to look the record up and not just return the
  // number in the head.
  other->SetPosition(pos);
  ASSERT_EQ(other->GetDirect(), 0);
  ASSERT_EQ(other->Delete(), 0);
  EXPECT_EQ(page.GetErstePos(), 0);
}

// On every shipped document form the head's edits leave the fixed texts beside them readable:
// an edit lies over the label of the next column only where the form's elements overlap.
TEST_F(HeadFiles, HeadEditsCoverNoCaptionOfTheShippedForms) {
  for (const QString& name : ShippedDocumentForms()) {
    SCOPED_TRACE(name.toStdString());
    Setup = MakeSetup(ShippedFormBytes(name), name);
    Size = Setup.Size;
    FPage = std::make_unique<TZRFirstPage>(&Work, 0, Size);
    TZRAdressBand* band = FPage->AddressBand;
    ASSERT_NE(band, nullptr);
    std::vector<QLabel*> captions;
    // The page is never shown, so isVisible would be false for every label. isVisibleTo asks
    // instead whether the label would appear if the band did.
    for (QLabel* label : band->findChildren<QLabel*>())
      if (!label->text().trimmed().isEmpty() && label->isVisibleTo(band)) captions.push_back(label);
    int edits = 0;
    for (QLineEdit* edit : band->findChildren<QLineEdit*>()) {
      if (!edit->isVisibleTo(band) || edit->width() <= 1) continue;
      ++edits;
      for (QLabel* caption : captions)
        EXPECT_FALSE(edit->geometry().intersects(caption->geometry()))
            << edit->objectName().toStdString() << " / " << caption->text().toStdString();
    }
    // Without this count a band that built no edits would pass, as there would be nothing to
    // overlap.
    EXPECT_GT(edits, 10);
    // The page goes before the next round replaces the setup it was built with.
    FPage.reset();
  }
}

// One row of the table below: the head fields to set, and then the text expected in each named
// edit of that form.
struct THeadCase {
  const char* Name;
  TFormKind Kind;
  std::vector<std::pair<const char*, const char*>> Fields;
  std::vector<std::pair<const char*, const char*>> Shown;  // edit -> text
};

// Dates in the head are day numbers: 45000 is 15.03.2023, and 351 days later 45351 is 29.02.2024.
// A 0 stands for no date and gives an empty edit. Datum is stored as text and is shown unchanged,
// with its two-digit year.
TEST_F(HeadFiles, LoadingShowsTheHeadFieldsByTheFormsEdits) {
  const std::vector<THeadCase> cases = {
      {"invoice date", fkInvoice, {{"RechDate", "45351"}, {"Datum", "29.02.24"}, {"MontageDate", "0"}},
       {{"AdrBelegDatum", "29.02.2024"}, {"AdrDatum", "29.02.24"}, {"AdrMontageDatum", ""}}},
      {"invoice date zero", fkInvoice, {{"RechDate", "0"}}, {{"AdrBelegDatum", ""}}},
      {"offer numbers", fkOffer, {{"AngebotsNr", "A-77"}, {"AngDate", "45000"}},
       {{"AdrAngebotsNr", "A-77"}, {"AdrBelegNr", "A-77"}, {"AdrBelegDatum", "15.03.2023"}}},
  };
  for (const THeadCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Drops the fields of the case before, so that a value shown here comes from this case alone.
    Head->ClearBuffer();
    // The fields are filled before Connect, because connecting is what loads the edits from the
    // head.
    for (const auto& [f, v] : c.Fields) Set(f, QString::fromUtf8(v));
    TZRAdressBand* band = AddressPage(c.Kind);
    FPage->Connect(Head.get(), nullptr, Chain.get());
    for (const auto& [e, t] : c.Shown) {
      ASSERT_TRUE(band->Edit(e)) << e;
      EXPECT_EQ(band->Edit(e)->text(), QString::fromUtf8(t)) << e;
    }
  }
}

TEST_F(HeadFiles, AnEmptyFirstNameLineClosesUp) {
  SetAddressWithoutFirstLine();
  TZRAdressBand* band = AddressPage(fkInvoice);
  FPage->Connect(Head.get(), nullptr, Chain.get());
  EXPECT_TRUE(band->Edit("AdrName1")->isHidden());
  // With the first line hidden, each line moves to the place of the one above it: AdrName2 from 80
  // to 60, and so on down to AdrOrt from 160 to 140.
  EXPECT_EQ(band->Edit("AdrName2")->y(), 60);
  EXPECT_EQ(band->Edit("AdrName3")->y(), 80);
  EXPECT_EQ(band->Edit("AdrName4")->y(), 100);
  EXPECT_EQ(band->Edit("AdrStrasse")->y(), 120);
  EXPECT_EQ(band->Edit("AdrOrt")->y(), 140);
  // Loading again starts from the designed places.
  Set("Anrede", "Firma");
  // The second load must not start from the closed-up places, or the lines would creep upwards
  // with every load. With a first line present AdrOrt is back at its designed 160.
  band->LoadHead(Head.get());
  EXPECT_FALSE(band->Edit("AdrName1")->isHidden());
  EXPECT_EQ(band->Edit("AdrName1")->y(), 60);
  EXPECT_EQ(band->Edit("AdrOrt")->y(), 160);
}

TEST_F(HeadFiles, AtTheBigZoomTheAddressLinesLoadAtTheirZoomedPlaces) {
  SetAddressWithoutFirstLine();
  TZRAdressBand* band = AddressPage(fkInvoice);
  SetScale(Size, 500, 250);
  // The zoom comes before the load, as in the editor, so the places the lines return to have to be
  // the zoomed ones. AdrName2 stands at 80 * 2 = 160 and closes up to 120; unzoomed places would
  // put it at 60.
  band->ApplyZoom();
  ASSERT_EQ(band->Edit("AdrName2")->y(), 160);
  FPage->Connect(Head.get(), nullptr, Chain.get());
  EXPECT_TRUE(band->Edit("AdrName1")->isHidden());
  EXPECT_EQ(band->Edit("AdrName2")->y(), 120);
  EXPECT_EQ(band->Edit("AdrOrt")->y(), 280);
  Set("Anrede", "Firma");
  band->LoadHead(Head.get());
  EXPECT_EQ(band->Edit("AdrName1")->y(), 120);
  EXPECT_EQ(band->Edit("AdrOrt")->y(), 320);
}

TEST_F(HeadFiles, AMissingAddressLineWarns) {
  TMessageLog& log = *Log;
  Set("Anrede", "");
  TZRAdressBand* band = AddressPage(fkNoName2);
  FPage->Connect(Head.get(), nullptr, Chain.get());
  // Both conditions are needed for the warning: the first line is empty, so the lines should close
  // up, and AdrName2 is missing from the form. The lines then stay where they are, with AdrOrt at
  // 160.
  ASSERT_EQ(log.Texts.size(), 1);
  EXPECT_TRUE(log.Texts[0].startsWith("Achtung: Das Kopfband des Formulars wurde wahrscheinlich verändert.\r\n"));
  EXPECT_EQ(band->Edit("AdrOrt")->y(), 160);
}

// Three rules for empty or zero input meet here: an emptied date is stored as 0, a date that was 0
// and stays empty remains 0, and a 0 typed for Kostenstelle does not replace the stored 17.
TEST_F(HeadFiles, StoringFollowsTheFieldRules) {
  Set("RechDate", "0");
  Set("Kostenstelle", "17");
  Set("MontageDate", "45000");
  TZRAdressBand* band = AddressPage(fkInvoice);
  FPage->Connect(Head.get(), nullptr, Chain.get());
  EXPECT_EQ(band->Edit("AdrBelegDatum")->text(), "");
  band->Edit("AdrMontageDatum")->setText("");
  band->Edit("AdrKostenstelle")->setText("0");
  band->Edit("AdrBetreff3")->setText("Wartung");
  EXPECT_TRUE(FPage->StoreHead(Head.get()));
  EXPECT_EQ(Get("RechDate"), "0");
  EXPECT_EQ(Get("MontageDate"), "0");
  EXPECT_EQ(Get("Kostenstelle"), "17");
  EXPECT_EQ(Get("Betr3"), "Wartung");
  band->Edit("AdrBelegDatum")->setText("01.03.2024");
  EXPECT_TRUE(FPage->StoreHead(Head.get()));
  // The day after 29.02.2024, which is 45351, so the text was read as day, month and year.
  EXPECT_EQ(Get("RechDate"), "45352");
}

TEST_F(HeadFiles, ABadDateIsShownOnceAndTheOtherFieldsAreStored) {
  TMessageLog& log = *Log;
  Set("MontageDate", "45000");
  TZRAdressBand* band = AddressPage(fkInvoice);
  FPage->Connect(Head.get(), nullptr, Chain.get());
  band->Edit("AdrMontageDatum")->setText("31.02.2024");
  band->Edit("AdrIhrZeichen")->setText("HM");
  band->Edit("AdrBetreff5")->setText("Zeile 5");
  // The false result tells the caller that something was refused, not that nothing was stored: the
  // head keeps its old date of 45000, while the fields beside it have their new values.
  EXPECT_FALSE(FPage->StoreHead(Head.get()));
  EXPECT_EQ(log.Texts, QStringList({QStringLiteral("'31.02.2024' ist kein gültiges Datum")}));
  EXPECT_EQ(Get("MontageDate"), "45000");
  EXPECT_EQ(Get("I_Zchn"), "HM");
  EXPECT_EQ(Get("Betr5"), "Zeile 5");
}

TEST_F(HeadFiles, OnAnOfferFormTheDocumentNumberEditWins) {
  Set("AngebotsNr", "A-1");
  TZRAdressBand* band = AddressPage(fkOffer);
  FPage->Connect(Head.get(), nullptr, Chain.get());
  band->Edit("AdrAngebotsNr")->setText("A-2");
  band->Edit("AdrBelegNr")->setText("A-3");
  EXPECT_TRUE(FPage->StoreHead(Head.get()));
  EXPECT_EQ(Get("AngebotsNr"), "A-3");
}

TEST_F(HeadFiles, TheCopiedAddressGoesIntoTheSubjectLines) {
  TMessageLog& log = *Log;
  BTRVI::CopiedAddress.Filled = true;
  // Six lines: name 1 to name 4, street and place. Names 2 and 3 are empty here, so a gap would
  // show if the insertion copied the lines one to one.
  BTRVI::CopiedAddress.Lines = {"Herrn", "", "", "Max Muster", "Weg 2", "12345 Ort"};
  TZRAdressBand* band = AddressPage(fkInvoice);
  FPage->Connect(Head.get(), nullptr, Chain.get());
  // "=" on empty lines fills 1 and 2 without asking.
  band->InsertAddressTwoLines();
  EXPECT_TRUE(log.Texts.isEmpty());
  EXPECT_EQ(band->Edit("AdrBetreff1")->text(), "Herrn");
  // The short form joins street and place with a blank into one line. Name 4 has no place in it
  // and is dropped.
  EXPECT_EQ(band->Edit("AdrBetreff2")->text(), "Weg 2 12345 Ort");
  // "[]": name 1, name 4, street, place; line 5 stays.
  band->Edit("AdrBetreff5")->setText("bleibt");
  log.Answer = mrYes;
  band->InsertAddressAllLines();
  EXPECT_EQ(log.Texts, QStringList({"Bestehende Betreff-Zeilen überschreiben?"}));
  const QStringList expected = {"Herrn", "Max Muster", "Weg 2", "12345 Ort", "bleibt"};
  for (int i = 0; i < 5; ++i)
    EXPECT_EQ(band->Edit(QStringLiteral("AdrBetreff%1").arg(i + 1))->text(), expected[i]);
  // "=" asked: No keeps lines 3 to 5, Cancel changes nothing.
  log.Answer = mrCancel;
  // A marker that differs from the address, so that a Cancel which still wrote the line would be
  // noticed.
  band->Edit("AdrBetreff1")->setText("x");
  band->InsertAddressTwoLines();
  EXPECT_EQ(band->Edit("AdrBetreff1")->text(), "x");
  log.Answer = mrNo;
  band->InsertAddressTwoLines();
  EXPECT_EQ(band->Edit("AdrBetreff1")->text(), "Herrn");
  EXPECT_EQ(band->Edit("AdrBetreff3")->text(), "Weg 2");
}

TEST_F(HeadFiles, TheLinksAppearOnceAnAddressWasCopied) {
  TZRAdressBand* band = AddressPage(fkInvoice);
  FPage->Connect(Head.get(), nullptr, Chain.get());
  FPage->SetPageSize(1000, 800);
  FPage->show();
  QLineEdit other(&Work);
  Work.resize(900, 1100);
  Work.show();
  QApplication::setActiveWindow(&Work);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Work));
  EXPECT_FALSE(band->TwoLinesLink()->isVisible());
  EXPECT_FALSE(band->AllLinesLink()->isVisible());
  // The focus has to leave the band first: the links are brought up to date when the band is
  // entered, and a click inside a band that already has the focus is no entering.
  QTest::mouseClick(&other, Qt::LeftButton);
  EXPECT_TRUE(band->Left());
  BTRVI::CopiedAddress.Filled = true;
  EXPECT_FALSE(band->TwoLinesLink()->isVisible());
  // Entering the band again shows them.
  QTest::mouseClick(band->Edit("AdrBetreff3"), Qt::LeftButton);
  EXPECT_FALSE(band->Left());
  EXPECT_TRUE(band->TwoLinesLink()->isVisible());
  EXPECT_TRUE(band->AllLinesLink()->isVisible());
  // The link stands 15 pixels left of the first subject line, at the same height.
  EXPECT_EQ(band->TwoLinesLink()->pos(), band->Edit("AdrBetreff1")->pos() - QPoint(15, 0));
  EXPECT_EQ(band->AllLinesLink()->toolTip(), "Adresse in alle Betreffzeilen einfügen");
  EXPECT_EQ(FPage->CurrentPos, 0);
}

TEST_F(HeadFiles, F4OpensTheMeetingNotesOfTheProject) {
  Set("Key", "00/0001");
  TZRAdressBand* band = AddressPage(fkInvoice);
  FPage->Connect(Head.get(), nullptr, Chain.get());
  QString file, dir, filter;
  // The window function is shared by all bands of the process. It is kept here and put back below,
  // as the replacement refers to local variables of this test.
  auto saved = TZRAdressBand::NotesWindow;
  TZRAdressBand::NotesWindow = [&](QWidget*, const QString& f, const QString& d, const QString& x) {
    file = f;
    dir = d;
    filter = x;
  };
  FPage->SetPageSize(1000, 800);
  FPage->show();
  Work.show();
  // F3 must open nothing, which shows that the key is looked at. F4 then works with Shift held
  // down too.
  QTest::keyClick(band->Edit("AdrIhrZeichen"), Qt::Key_F3);
  EXPECT_TRUE(file.isEmpty());
  QTest::keyClick(band->Edit("AdrIhrZeichen"), Qt::Key_F4, Qt::ShiftModifier);
  TZRAdressBand::NotesWindow = saved;
  // The slash of the project number becomes an underscore, because it would otherwise split the
  // file name into a folder and a file.
  EXPECT_EQ(QFileInfo(file).fileName(), "00_0001.TXI");
  EXPECT_EQ(QFileInfo(file).absolutePath(), QFileInfo(FDir.path()).absoluteFilePath());
  EXPECT_EQ(filter, "|Baubesprechung(*.TXI)|*.TXI");
  EXPECT_EQ(band->Edit("AdrIhrZeichen")->toolTip(), "Baubesprechung = F4!");
}


// ---- the chain operations through a band, the caret in the scroll box, the focus of page 1,
// and the room of the frame bands ----

// A content band whose record the chain operations insert: a position with a number.
class TChainBand : public TZRCustomBand {
 public:
  TChainBand(QWidget* page, const char* number) : TZRCustomBand(page, nullptr, nullptr), Number(number) {}
  // Called during the insert to fill the new record. The counter lets a test see that one insert
  // asks for it once.
  int InitRecord(TVAccess* table) override {
    ++Inits;
    table->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
    table->SetFieldValue(QStringLiteral("KENNUNG"), QStringLiteral(" "));
    table->SetFieldValue(QStringLiteral("POSNR"), QString::fromLatin1(Number));
    table->SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
    table->SetFieldValue(QStringLiteral("NACHTRAG"), QStringLiteral("False"));
    return 0;
  }
  // Runs as part of the insert, after which a status other than 0 makes the whole insert fail. The
  // tests use this to see that the links made so far are taken back.
  int LoadData() override {
    ++Loads;
    return LoadStatus;
  }
  void RefreshNumbers(TVAccess*) override { ++Refreshes; }
  // The text is not copied, so it must outlive the band. String literals do; computed numbers have
  // to be kept somewhere by the caller.
  const char* Number;
  int Inits = 0, Loads = 0, Refreshes = 0, LoadStatus = 0;
};

class BandChain : public HeadFiles {
 protected:
  void SetUp() override {
    HeadFiles::SetUp();
    // The open document is state shared by the process. It is cleared before the page is connected
    // and again after the page is gone, so no test sees another's document.
    TOpenDocument::Clear();
    Setup = FixtureForm(fkInvoice);
    Size = Setup.Size;
    Page = std::make_unique<TZRNextPage>(&Work, 0, Size);
    Page->Connect(Head.get(), nullptr, Chain.get());
    // A handle of its own for looking at the chain. Reading through Chain would move the position
    // that the band operations work from.
    Other = Open("POS_Table", "KZ_LTP_1.DAT");
  }
  void TearDown() override {
    Page.reset();
    TOpenDocument::Clear();
    HeadFiles::TearDown();
  }
  // The page owns the band. The position 0 marks it as having no record yet, which is what IsNew
  // reports, and 1001 is the project number that all chain tests share.
  TChainBand* Band(const char* number) {
    auto* band = new TChainBand(Page.get(), number);
    band->SetRecord(Chain.get(), 0, QStringLiteral("1001"));
    return band;
  }
  QString At(int32_t position, const char* field) {
    Other->SetPosition(position);
    // Converted to a number this text gives 0, the same as an element without a neighbour. A test
    // for a deleted record therefore has to compare the text itself.
    if (Other->GetDirect() != 0) return QStringLiteral("gone");
    return Other->FieldValue(QString::fromLatin1(field)).trimmed();
  }
  std::unique_ptr<TZRNextPage> Page;
  std::unique_ptr<TVAccess> Other;
};

TEST_F(BandChain, TheBandIsTheChainElementOfItsOperations) {
  // The first element: the page's head names it.
  TChainBand* first = Band("1");
  EXPECT_TRUE(first->IsNew());
  ASSERT_EQ(first->InsertRecord(Chain.get()), 0);
  const int32_t p1 = first->RecordPosition();
  ASSERT_GT(p1, 0);
  EXPECT_EQ(first->Inits, 1);
  EXPECT_EQ(first->Loads, 1);
  EXPECT_EQ(Get("Erstepos"), QString::number(p1));
  EXPECT_EQ(Page->GetErstePos(), p1);
  // The next one goes behind the element left last.
  Page->CurrentPos = p1;
  TChainBand* second = Band("2");
  ASSERT_EQ(second->InsertRecord(Chain.get()), 0);
  const int32_t p2 = second->RecordPosition();
  // An insert has to write both directions: the element in front points on to the new one, and the
  // new one points back.
  EXPECT_EQ(At(p1, "NAECHST").toInt(), p2);
  EXPECT_EQ(At(p2, "VOR").toInt(), p1);
  EXPECT_EQ(second->LastStatus(), 0);
  const QString lot = At(p2, "LOSNR"), title = At(p2, "TITELNR");
  EXPECT_TRUE(second->NumberExists(QLatin1Char('P'), QStringLiteral("1001"), lot, title, QStringLiteral("2")));
  EXPECT_FALSE(second->NumberExists(QLatin1Char('P'), QStringLiteral("1001"), lot, title, QStringLiteral("9")));
  // A band whose own data cannot be stored leaves the chain as it was.
  Page->CurrentPos = p2;
  TChainBand* failing = Band("3");
  failing->LoadStatus = 7;
  // The status of the band's own data comes out of the insert unchanged, and the element in front
  // still has no follower, so its link was not left pointing at the failed record.
  EXPECT_EQ(failing->InsertRecord(Chain.get()), 7);
  EXPECT_EQ(failing->LastStatus(), 7);
  EXPECT_EQ(At(p2, "NAECHST").toInt(), 0);
  // Renumbering from the first element runs on the band's chain.
  Chain->SetPosition(p1);
  ASSERT_EQ(Chain->GetDirect(), 0);
  EXPECT_EQ(first->RenumberPositions(1, p1), 0);
  EXPECT_EQ(first->LastStatus(), 0);
  // Deleting unlinks the record, and the band reads its numbers again.
  Chain->SetPosition(p2);
  ASSERT_EQ(Chain->GetDirect(), 0);
  // Deletes the record the handle stands on, so p2 has to be read through Chain first, as in the
  // two lines above.
  EXPECT_EQ(second->DeleteRecord(Chain.get()), 0);
  EXPECT_EQ(At(p2, "NAECHST"), "gone");
  EXPECT_EQ(At(p1, "NAECHST").toInt(), 0);
  EXPECT_EQ(second->Refreshes, 1);
  // Without a record control nothing is done.
  TChainBand loose(&Work, "4");
  EXPECT_NE(loose.InsertRecord(nullptr), 0);
  EXPECT_NE(loose.DeleteRecord(nullptr), 0);
  EXPECT_FALSE(loose.NumberExists(QLatin1Char('P'), QStringLiteral("1001"), lot, title, QStringLiteral("1")));
  EXPECT_EQ(TZRCustomBand::NextNumber(1, QStringLiteral("3"), 1, QStringLiteral("3")),
            TZRChainOps::NextNumber(1, QStringLiteral("3"), 1, QStringLiteral("3")));
  EXPECT_TRUE(TZRCustomBand::HasLetters(QStringLiteral("12a")));
  EXPECT_FALSE(TZRCustomBand::HasLetters(QStringLiteral("12")));
}

// In front of the first element of a stored document: the head's first element is written in
// the insert's own transaction, while the fields being edited in the head stay unsaved in the
// buffer; an insert that fails leaves the stored head as it was.
TEST_F(BandChain, AFrontInsertWritesTheHeadsFirstElementInItsOwnTransaction) {
  // Field names are found in either case: KEY here is the field set as Key in other tests.
  Set("KEY", ProjectKey(QStringLiteral("1001")));
  Set("KENNZ", QStringLiteral("A"));
  ASSERT_EQ(Head->Insert(), 0);
  // Reads the head through a fresh handle, so it gives what is in the file and not what stands in
  // the edited buffer of Head. Without this difference the checks on unsaved fields would prove
  // nothing.
  auto stored = [this](const char* field) {
    auto head = Open("FKT_Table", "KZ_FKT_1.DAT");
    head->SetIndexNumber(6);
    head->ClearBuffer();
    head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1001")));
    EXPECT_EQ(head->GetEqual(), 0);
    return head->FieldValue(QString::fromLatin1(field)).trimmed();
  };
  TChainBand* first = Band("1");
  ASSERT_EQ(first->InsertRecord(Chain.get()), 0);
  const int32_t p1 = first->RecordPosition();
  EXPECT_EQ(stored("ERSTEPOS"), QString::number(p1));
  Set("Bezeichn", QStringLiteral("Noch nicht gespeichert"));
  Page->CurrentPos = 0;
  // With CurrentPos at 0 there is no element to go behind, so the new one becomes the first and
  // the head has to name it in place of p1.
  TChainBand* front = Band("2");
  front->Renumbering = false;
  ASSERT_EQ(front->InsertRecord(Chain.get()), 0);
  const int32_t p2 = front->RecordPosition();
  EXPECT_EQ(stored("ERSTEPOS"), QString::number(p2));
  // The insert writes the first element into the stored head but does not carry along the subject
  // being edited: the file still has an empty Bezeichn, while the buffer keeps the typed text and
  // learns the new first element.
  EXPECT_EQ(stored("Bezeichn"), QString());
  EXPECT_EQ(Get("Bezeichn"), QStringLiteral("Noch nicht gespeichert"));
  EXPECT_EQ(Get("Erstepos"), QString::number(p2));
  auto other = Open("FKT_Table", "KZ_FKT_1.DAT");
  // CheckChain lists the faults it finds between head and chain, so an empty list means that both
  // agree.
  EXPECT_EQ(CheckChain(*other, *Other, QStringLiteral("1001")), QStringList());
  // A front insert whose band data fails: chain and stored head stay.
  Page->CurrentPos = 0;
  TChainBand* failing = Band("3");
  failing->Renumbering = false;
  failing->LoadStatus = 7;
  EXPECT_EQ(failing->InsertRecord(Chain.get()), 7);
  EXPECT_EQ(stored("ERSTEPOS"), QString::number(p2));
  EXPECT_EQ(CheckChain(*other, *Other, QStringLiteral("1001")), QStringList());
}

// A workstation killed at any moment of its front inserts: the stored head names the chain's
// first element every round (40 rounds).
TEST_F(BandChain, AKilledFrontInsertNeverLeavesTheHeadStale) {
  Set("KEY", ProjectKey(QStringLiteral("1001")));
  Set("KENNZ", QStringLiteral("A"));
  ASSERT_EQ(Head->Insert(), 0);
  ASSERT_EQ(Band("1")->InsertRecord(Chain.get()), 0);
  // No file of this process stays open across the kills (the engine recovers an unfinished
  // commit at the next open).
  Page->Connect(nullptr, nullptr, nullptr);
  Head.reset();
  Chain.reset();
  Other.reset();
  // A fixed seed repeats the same waiting times on each run. Where in an insert the kill falls
  // still depends on the machine.
  std::mt19937 random(83);
  int stale = 0;
  for (int round = 0; round < 40 && stale < 3; ++round) {
    // The pipe carries one byte from the child to tell that its first insert is done.
    int ready[2] = {-1, -1};
    ASSERT_EQ(pipe(ready), 0);
    // The child gets a copy of the page and the fixture, but both processes have closed their
    // tables by now, so no file handle is shared between them.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Head = Open("FKT_Table", "KZ_FKT_1.DAT");
      Chain = Open("POS_Table", "KZ_LTP_1.DAT");
      Head->SetIndexNumber(6);
      Head->ClearBuffer();
      Head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1001")));
      // The child must not return into the test runner, or the remaining tests would run twice. It
      // leaves by _exit, which skips destructors and exit handlers, or by the kill.
      if (Head->GetEqual() != 0) _exit(3);
      Page->Connect(Head.get(), nullptr, Chain.get());
      // Keeps the texts alive for the bands, which store the bare pointer. Growing the vector
      // moves the byte arrays but not their characters, so pointers handed out earlier stay good.
      static std::vector<QByteArray> numbers;
      for (int n = 0;; ++n) {
        // Gives each round its own range of numbers: round 0 counts 2, 3, 4 and round 1 starts at
        // 100002. The 1 belongs to the element inserted before the loop.
        numbers.push_back(QByteArray::number(round * 100000 + n + 2));
        Page->CurrentPos = 0;
        TChainBand* band = Band(numbers.back().constData());
        band->Renumbering = false;
        if (band->InsertRecord(Chain.get()) != 0) _exit(4);
        // The kill waits for one finished insert, so that a loaded machine still grows the chain
        // every round; it then falls somewhere into the following ones.
        if (n == 0) (void)!write(ready[1], "r", 1);
      }
    }
    // Our own write end closed, a child that dies before its first insert ends the read.
    close(ready[1]);
    char c = 0;
    // The read waits for the child's byte. If the child ended without writing, it returns 0 and
    // the test stops here instead of waiting for ever.
    ASSERT_EQ(read(ready[0], &c, 1), 1) << "round " << round << ": the first insert failed";
    close(ready[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution<int>(1, 30)(random)));
    // SIGKILL cannot be caught, so the child has no chance to finish or undo the insert it is in.
    kill(child, SIGKILL);
    int wstatus = 0;
    // Waits until the child is really gone, so that its files are released before they are opened
    // again below.
    waitpid(child, &wstatus, 0);
    // A child that ended by its own _exit was not killed by a signal, so a failed later insert
    // shows up here.
    EXPECT_TRUE(WIFSIGNALED(wstatus)) << "round " << round << ": the inserts failed";
    auto head = Open("FKT_Table", "KZ_FKT_1.DAT");
    auto pos = Open("POS_Table", "KZ_LTP_1.DAT");
    const QStringList problems = CheckChain(*head, *pos, QStringLiteral("1001"));
    EXPECT_EQ(problems, QStringList()) << "round " << round;
    if (!problems.isEmpty()) ++stale;
  }
  Head = Open("FKT_Table", "KZ_FKT_1.DAT");
  Chain = Open("POS_Table", "KZ_LTP_1.DAT");
  Other = Open("POS_Table", "KZ_LTP_1.DAT");
  // Every round finished at least one insert: the chain grew by one element a round at least.
  int count = 0;
  Head->SetIndexNumber(6);
  Head->ClearBuffer();
  Head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1001")));
  ASSERT_EQ(Head->GetEqual(), 0);
  for (TChainWalker w(*Other, Head->FieldValue(QStringLiteral("ERSTEPOS")).toInt()); w.Next();) ++count;
  // One element from before the loop and at least one from each of the 40 rounds make 41 or more.
  EXPECT_GT(count, 40);
}

// A key in an edit near the bottom of the scroll box brings its caret 35 pixels above the
// bottom; above the top the box goes back to its start.
TEST_F(BandBase, TheCaretStaysInsideTheScrollBox) {
  Box.resize(600, 400);
  TTestBand* top = AddBand(40);
  AddBand(340);
  // The bands above take 40 and 340, so this one starts at 380 in a box 400 high, and the caret of
  // its edit lies in the strip at the bottom where scrolling sets in.
  TTestBand* low = AddBand(40);
  ShowAll();
  QScrollBar* bar = Box.verticalScrollBar();
  ASSERT_EQ(bar->value(), 0);
  // Takes the caret from the edit's own coordinates to those of the visible part of the box, so
  // the result changes with the scroll position.
  const auto caretBottom = [this](TZREdit* e) {
    const QRect caret = e->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    return e->mapTo(Box.viewport(), caret.bottomLeft()).y();
  };
  const int edge = Box.viewport()->height();
  ASSERT_GT(caretBottom(low->Edit), edge - 30);
  low->Edit->setFocus();
  QTest::keyClick(low->Edit, Qt::Key_X);
  QApplication::processEvents();
  EXPECT_GT(bar->value(), 0);
  EXPECT_EQ(caretBottom(low->Edit), edge - 35);
  // A caret well inside the box moves nothing.
  const int kept = bar->value();
  QTest::keyClick(low->Edit, Qt::Key_Y);
  EXPECT_EQ(bar->value(), kept);
  // Above the top edge: back to the start.
  top->Edit->setFocus();
  QTest::keyClick(top->Edit, Qt::Key_Z);
  QApplication::processEvents();
  EXPECT_EQ(bar->value(), bar->minimum());
}

TEST_F(HeadFiles, FocusingPageOneGoesToTheDocumentDate) {
  TZRAdressBand* band = AddressPage(fkInvoice);
  FPage->Connect(Head.get(), nullptr, Chain.get());
  FPage->SetPageSize(1000, 800);
  FPage->show();
  QLineEdit other(&Work);
  Work.resize(900, 1100);
  Work.show();
  QApplication::setActiveWindow(&Work);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Work));
  other.setFocus();
  // Any value but 0 would do; it lets the reset to 0 be seen when the focus enters the head.
  FPage->CurrentPos = 55;
  EXPECT_TRUE(band->Left());
  FPage->setFocus();
  QApplication::processEvents();
  // The page does not keep the focus for itself but passes it on to AdrDatum, and that entering
  // marks the band as no longer left.
  EXPECT_EQ(QApplication::focusWidget(), band->Edit("AdrDatum"));
  EXPECT_FALSE(band->Left());
  EXPECT_EQ(FPage->CurrentPos, 0);
}

// Print-form bands with more elements than the screen bands have room for.
std::vector<TElem> ManyElements(int labels, int shapes, int images) {
  // The labels stand 10 apart from the left edge, so the x of a label tells its place in the form:
  // the one at index 7 is at 70.
  std::vector<TElem> e;
  for (int i = 0; i < labels; ++i) e.push_back(Fixed("T", "", 2 + i % 10, 10 * i));
  for (int i = 0; i < shapes; ++i) e.push_back({QStringLiteral("TZRShape"), {}, 5 * i, 1, 4, 4, {}, {}});
  for (int i = 0; i < images; ++i) e.push_back({QStringLiteral("TZRImage"), {}, 5 * i, 8, 4, 4, {}, {}});
  return e;
}

TEST_F(HeadFiles, ElementsBeyondABandsRoomAreNotShown) {
  // Labels, shapes and pictures are numbered across the form: each band's numbers stay inside
  // the range its band scans.
  const std::vector<TBandText> frames = {
      {QStringLiteral("2.PageHeader"), QStringLiteral("rbPageHeader"), 60, ManyElements(35, 25, 25)},
      {QStringLiteral("PosHeader"), QStringLiteral("rbColumnHeader"), 25, ManyElements(25, 25, 25)},
      {QStringLiteral("PageFooter"), QStringLiteral("rbPageFooter"), 60, ManyElements(25, 25, 10)}};
  Setup = MakeSetup(CompileFormText(FormText(frames)), QStringLiteral("Crowded.FDC"));
  Size = Setup.Size;
  TZRNextPage next(&Work, 0, Size);
  // The numbers of elements in the form have to stay above these limits. If a limit is raised past
  // them, this test compares against elements that do not exist and needs a more crowded form.
  EXPECT_EQ(next.HeadBand->Texts.size(), size_t(TZRHeadBand::kTexts));
  EXPECT_EQ(next.HeadBand->Shapes.size(), size_t(TZRHeadBand::kShapes));
  EXPECT_EQ(next.HeadBand->Images.size(), size_t(TZRHeadBand::kImages));
  EXPECT_EQ(next.PosHeadBand->Texts.size(), size_t(TZRPosHeadBand::kTexts));
  EXPECT_EQ(next.PosHeadBand->Shapes.size(), size_t(TZRPosHeadBand::kShapes));
  EXPECT_EQ(next.PosHeadBand->Images.size(), size_t(TZRPosHeadBand::kImages));
  EXPECT_EQ(next.FooterBand->Texts.size(), size_t(TZRFoodBand::kTexts));
  EXPECT_EQ(next.FooterBand->Shapes.size(), size_t(TZRFoodBand::kShapes));
  EXPECT_EQ(next.FooterBand->Images.size(), size_t(TZRFoodBand::kImages));
  // The first ones are the ones kept, at their places.
  EXPECT_EQ(next.FooterBand->Texts.front()->x(), 0);
  // The last label kept is the one at index kTexts - 1, which proves that the surplus was cut from
  // the end and that none was skipped before it.
  EXPECT_EQ(next.FooterBand->Texts.back()->x(), 10 * (TZRFoodBand::kTexts - 1));

  const std::vector<TBandText> head = {
      {QStringLiteral("PageHeader"), QStringLiteral("rbPageHeader"), 340, ManyElements(70, 25, 10)}};
  Setup = MakeSetup(CompileFormText(FormText(head)), QStringLiteral("CrowdedHead.FDC"));
  Size = Setup.Size;
  TZRFirstPage first(&Work, 0, Size);
  EXPECT_EQ(first.AddressBand->Texts.size(), size_t(TZRAdressBand::kTexts));
  EXPECT_EQ(first.AddressBand->Shapes.size(), size_t(TZRAdressBand::kShapes));
  EXPECT_EQ(first.AddressBand->Images.size(), size_t(TZRAdressBand::kImages));
}
}  // namespace

namespace {

// A stand-in for the page editor: pages 1 and 2 of a document on the shipped invoice form, in
// the editor's calling order; the user types into the head and the editor stores it.
TEST_F(HeadFiles, AStandInEditorShowsPagesOneAndTwoAndEditsTheHead) {
  Set("Key", "00/0007");
  Set("Anrede", "Firma");
  Set("Bezeichn", "Muster GmbH");
  Set("Strasse", "Hauptstr. 1");
  Set("Ort", "12345 Stadt");
  Set("RechnNr", "R-100");
  Setup = ShippedInvoiceForm();
  Size = Setup.Size;
  QScrollArea box;
  auto* workPage = new QWidget;
  // Sized before the pages are made, since both take their size from it; the scroll box owns it
  // after setWidget.
  workPage->resize(820, 1200);
  box.setWidget(workPage);
  box.resize(860, 700);

  auto* first = new TZRFirstPage(workPage, 0, Size);
  first->SetPageSize(workPage->height(), workPage->width());
  // The zoom comes before Connect, because loading the head places the address lines from their
  // zoomed positions.
  first->AddressBand->ApplyZoom();
  first->FooterBand->ApplyZoom();
  first->Connect(Head.get(), nullptr, Chain.get());
  first->show();
  first->PageNumber = 1;
  box.show();
  QApplication::setActiveWindow(&box);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
  TZRAdressBand* band = first->AddressBand;
  EXPECT_EQ(band->Edit("AdrName2")->text(), "Muster GmbH");
  EXPECT_EQ(band->RechnungsNr->text(), "R-100");
  EXPECT_TRUE(band->Edit("AdrName2")->isVisible());
  QTest::mouseClick(band->Edit("AdrBetreff1"), Qt::LeftButton);
  QTest::keyClicks(band->Edit("AdrBetreff1"), "Heizungswartung");
  // The typed text reaches the head's buffer here, called by hand as the editor would. The invoice
  // number is stored along with it and has to come through unchanged.
  EXPECT_TRUE(first->StoreHead(Head.get()));
  EXPECT_EQ(Get("BETR1"), "Heizungswartung");
  EXPECT_EQ(Get("RechnNr"), "R-100");
  // Deleting the page also takes it off workPage, so the second page does not lie over it. The
  // band pointer taken from it is dead from here on.
  delete first;

  auto* next = new TZRNextPage(workPage, 0, Size);
  next->SetPageSize(workPage->height(), workPage->width());
  next->HeadBand->ApplyZoom();
  next->PosHeadBand->ApplyZoom();
  next->FooterBand->ApplyZoom();
  // Page 2 is filled by LoadPage with its page number, where the first page used Connect. The
  // bands are zoomed before it here too.
  next->LoadPage(Head.get(), nullptr, Chain.get(), 2);
  next->show();
  QCoreApplication::processEvents();
  ASSERT_EQ(next->HeadBand->FieldTexts.size(), 1u);
  EXPECT_EQ(FieldTextCaption(next->HeadBand, 0), "00/0007");
  EXPECT_TRUE(FieldTextVisible(next->HeadBand, 0));
  EXPECT_LE(next->HeadBand->y() + next->HeadBand->height(), next->PosHeadBand->y());
  // The footer ends flush with the page at the zoomed size as well, which would fail if only its
  // contents were scaled and not its place.
  EXPECT_EQ(next->FooterBand->y() + next->FooterBand->height(), next->height());
}

}  // namespace
