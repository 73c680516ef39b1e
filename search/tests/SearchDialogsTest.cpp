// The search dialogs offscreen over a data root opened through the data-file catalogue: the
// master-record search, the customer search and the results they hand back.

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

#include <deque>

#include "ADRSuch.h"
#include "BTRListLogic.h"
#include "BTRVIParams.h"
#include "BTRVGridModel.h"
#include "BTRVTables.h"
#include "DatenModulBtrieve.h"
#include "BTR_ListBox.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "LockHolderProcess.h"
#include "Messages.h"
#include "Search.h"
#include "SearchLogic.h"
#include "SearchWindows.h"
#include "Startup.h"
#include "TSystemInfo.h"
#include "TVAccess.h"
#include "ZRBoundControls.h"
#include "ZRDebSearch.h"

using namespace servalo::dictionary;

namespace {

// Stand-ins for the address and material layouts while their own definitions are missing;
// only the fields the dialogs read.
constexpr TFieldDef kStandInAdrFields[] = {
    {"KZ", dtString, 0, 1},           {"Konto", dtString, 1, 10},        {"Extension", dtString, 11, 2},
    {"Key", dtString, 13, 30},        {"Anrede", dtString, 43, 40},      {"Bezeichn", dtString, 83, 40},
    {"Branche", dtString, 123, 40},   {"Postfach", dtString, 163, 40},   {"Strasse", dtString, 203, 40},
    {"Ort", dtString, 243, 40},       {"Telefon", dtString, 283, 20},    {"Ansprech", dtString, 303, 30},
    {"Telefon1", dtString, 333, 20},  {"Rabatt1", dtReal6, 353, 6},      {"Rabatt2", dtReal6, 359, 6},
    {"Rabatt3", dtReal6, 365, 6},     {"KundenStdLohn", dtReal6, 371, 6}, {"Zahlung", dtString, 377, 30},
    {"KZahlung", dtString, 407, 30},  {"Faellig", dtString, 437, 3},     {"KreKennung", dtString, 440, 10},
    {"MArt", dtString, 450, 1},       {"I_Hinweis", dtLogical, 451, 1},  {"Interner_Hinweis", dtString, 452, 60},
    {"Bemerkung", dtString, 512, 60}, {"Bemerkung1", dtString, 572, 60},
};
// Each segment carries its flags separately, so a segment without this one would compare letter
// case within an otherwise case-blind key.
constexpr uint16_t kCi = kfCaseInsensitive;
// No segment here has kfDuplicates: a KZ, Konto and Extension combination can occur only once,
// while the three keys below accept repeats.
constexpr TSegmentDef kStandInAdrKey0[] = {{"KZ", kCi}, {"Konto", kCi}, {"Extension", kCi}};
// KZ leads this key as it leads the others, so records of one kind lie together and are sorted by
// the second segment within their kind.
constexpr TSegmentDef kStandInAdrKey1[] = {{"KZ", kCi | kfDuplicates | kfModifiable}, {"Key", kCi | kfDuplicates | kfModifiable}};
constexpr TSegmentDef kStandInAdrKey2[] = {{"KZ", kCi | kfDuplicates | kfModifiable}, {"Strasse", kCi | kfDuplicates | kfModifiable}};
constexpr TSegmentDef kStandInAdrKey3[] = {{"KZ", kCi | kfDuplicates | kfModifiable}, {"Ort", kCi | kfDuplicates | kfModifiable}};
constexpr TIndexDef kStandInAdrIndexes[] = {{0, "", kStandInAdrKey0}, {1, "", kStandInAdrKey1}, {2, "", kStandInAdrKey2}, {3, "", kStandInAdrKey3}};
// All three names share one data file, so a supplier added through Kre also lies in the file that
// Adr reads. The length 632 is the end of the last field: offset 572 plus 60.
constexpr TTableDef kStandIns[] = {
    {"DEB_Table", "KZ_ADR_1.DAT", 632, kStandInAdrFields, kStandInAdrIndexes},
    {"KRE_Table", "KZ_ADR_1.DAT", 632, kStandInAdrFields, kStandInAdrIndexes},
    {"PER_Table", "KZ_ADR_1.DAT", 632, kStandInAdrFields, kStandInAdrIndexes},
};

class SearchDialogsTest : public ::testing::Test {
 protected:
  // The order matters: the paths must point into the temporary directory before the dictionary
  // files are written there, and those must exist before OpenFile. If an assertion here fails, the
  // test body is skipped but TearDown still runs, where resetting an empty pointer does nothing.
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    BTRVI::ResetToInitialValues();
    BTRVI::RootPath = Root();
    BTRVI::UserDataDir = Root() + "user/";
    BTRVI::DataDir = Root() + "DATA/BASE/";
    QDir().mkpath(BTRVI::UserDataDir);
    ASSERT_TRUE(QDir().mkpath(BTRVI::DataDir));
    std::vector<const TTableDef*> tables(AllTableDefinitions().begin(), AllTableDefinitions().end());
    for (const TTableDef& t : kStandIns)
      if (!FindTableDefinition(t.Name)) tables.push_back(&t);
    std::string error;
    ASSERT_TRUE(WriteDictionaryFiles(BTRVI::DataDir.toStdString(), tables, &error)) << error;
    // Messages are answered with mrOk in code, as nobody is there to press a button in an
    // offscreen run.
    Messages::SetHook([](const TMessageRecord&) { return int(mrOk); });
    Adr = OpenFile(3);
    Kre = OpenFile(4);
    Per = OpenFile(5);
  }
  // The accesses are closed before the paths they were opened under are reset. Hooks and settings
  // are global, so whatever stayed set here would reach the next test; the beep handler in
  // particular may refer to a counter local to a test body that has ended.
  void TearDown() override {
    Adr.reset();
    Kre.reset();
    Per.reset();
    Messages::SetHook({});
    TSystemInfo::SetBeepHandler({});
    BTRVI::ResetToInitialValues();
  }
  QString Root() const { return FDir.path() + QLatin1Char('/'); }
  std::unique_ptr<TVAccess> OpenFile(int number) {
    auto a = std::make_unique<TVAccess>();
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void. After
    // a failed open the caller therefore still gets an access object, with the failure already
    // recorded.
    EXPECT_TRUE(FC.OpenTable(number, a.get()));
    return a;
  }
  int32_t Add(TVAccess& t, std::initializer_list<std::pair<const char*, QString>> values) {
    // Clearing first keeps values of the previous record out of the new one; fields not named in
    // the list stay as ClearBuffer leaves them.
    t.ClearBuffer();
    for (const auto& [f, v] : values) EXPECT_TRUE(t.SetFieldValue(QString::fromLatin1(f), v)) << f;
    EXPECT_EQ(t.Insert(), 0) << t.FieldValue("Konto").toStdString();
    // Insert leaves the access on the new record, so this is the physical position by which tests
    // address it later.
    return t.Position();
  }
  // Writes two customers, one supplier and three staff members. 10001/MEYER comes before
  // 100234/MÜLLER by number as well as by key: the numbers compare as text, and "1000" is below
  // "1002". Tests rely on this when they treat row 0 as 10001 and row 1 as 100234.
  void FillAddresses() {
    P10001 = Add(*Adr, {{"KZ", "D"}, {"Konto", "10001"}, {"Key", "MEYER"}, {"Bezeichn", "Meyer GmbH"},
                        {"Strasse", "Hauptstr. 1"}, {"Ort", "Berlin"}, {"Zahlung", "14T2"}, {"Faellig", ""}});
    Add(*Adr, {{"KZ", "D"}, {"Konto", "100234"}, {"Key", "MÜLLER"}, {"Bezeichn", "Müller"}, {"Faellig", "30"},
               {"I_Hinweis", "True"}, {"Interner_Hinweis", "nur gegen Vorkasse"}});
    Add(*Kre, {{"KZ", "K"}, {"Konto", "70001"}, {"Key", "GROSSHANDEL"}, {"Bezeichn", "Großhandel"},
               {"KreKennung", "X"}, {"KZahlung", "sof"}, {"Faellig", "10"}});
    // MArt decides who counts as a technician: "B" does not, while both "m" and "M" below do, so
    // the filter has to ignore letter case.
    Add(*Per, {{"KZ", "P"}, {"Konto", "1"}, {"Key", "ANNA"}, {"Bezeichn", "Anna Büro"}, {"MArt", "B"}});
    Add(*Per, {{"KZ", "P"}, {"Konto", "2"}, {"Key", "BERT"}, {"Bezeichn", "Bert Monteur"}, {"MArt", "m"}});
    Add(*Per, {{"KZ", "P"}, {"Konto", "3"}, {"Key", "CARL"}, {"Bezeichn", "Carl Monteur"}, {"MArt", "M"}});
  }
  // Shows the dialog (not modally) and lets it fill.
  std::unique_ptr<TSearchDialog> Dialog(QChar kind, bool monteure = false, TVAccess* ext = nullptr) {
    auto d = std::make_unique<TSearchDialog>();
    // The three settings must be in place before show(), because the dialog fills itself from
    // them.
    d->SuchKZ = kind;
    d->NurMonteure = monteure;
    d->ExternAccess = ext;
    d->show();
    // No event loop runs in a test, so events posted by show() are delivered here.
    QCoreApplication::processEvents();
    return d;
  }
  QStringList Lines(TBTR_ListBox* list) { return list->LinesShown(); }

  // Declared first and so destroyed last: the directory is removed only after the accesses and the
  // form controller are gone.
  QTemporaryDir FDir;
  TForm_Controll FC;
  // The address file through the view of each kind: supplier and staff fields live in their own views.
  std::unique_ptr<TVAccess> Adr, Kre, Per;
  // Stays 0 until FillAddresses has run; tests that use it must call that first.
  int32_t P10001 = 0;
};

}  // namespace

TEST(SearchLogic, LayoutsOfTheKinds) {
  // One row per kind with the expected layout. ListKind mostly equals Kind, but 'L' lists as 'R'
  // and has no search fields; 'P' appears twice because the technician flag changes the caption
  // and not the file.
  struct Case {
    char Kind;
    bool Monteure;
    const char* Caption;
    int File;
    char ListKind;
    int Fields;
  };
  const Case cases[] = {
      {'D', false, "Kundenadressen suchen", 3, 'D', 4},      {'K', false, "Lieferantenadressen suchen", 4, 'K', 4},
      {'P', true, "Monteur suchen", 5, 'P', 4},              {'P', false, "Personaladressen suchen", 5, 'P', 4},
      {'M', false, "Material suchen", 6, 'M', 4},            {'S', false, "Leistung suchen", 9, 'S', 2},
      {'G', false, "Geräte suchen", 13, 'G', 2},             {'F', false, "Fremdleistungen suchen", 15, 'F', 2},
      {'L', false, "Lager suchen", 8, 'R', 0},
  };
  for (const auto& c : cases) {
    const auto l = SearchLogic::Layout(QLatin1Char(c.Kind), c.Monteure);
    EXPECT_TRUE(l.Valid);
    EXPECT_EQ(l.Caption, QString::fromUtf8(c.Caption)) << c.Kind;
    EXPECT_EQ(l.FileNumber, c.File);
    EXPECT_EQ(l.ListKind, QLatin1Char(c.ListKind));
    EXPECT_EQ(l.Fields.size(), c.Fields);
  }
  // An unknown letter is reported through Valid, which callers have to check before using the
  // other members.
  EXPECT_FALSE(SearchLogic::Layout(QLatin1Char('X'), false).Valid);
  EXPECT_EQ(SearchLogic::Layout(QLatin1Char('F'), false).Fields[0].MaxLength, 10);
  EXPECT_EQ(SearchLogic::Layout(QLatin1Char('G'), false).Fields[0].MaxLength, 15);
}

TEST(SearchLogic, VatFromTheRecordsCode) {
  // The code is the index into this table: code "2" picks 7, so 100 becomes 107, and code "1"
  // picks 19, giving 119.
  BTRVI::MwStSaetze = {0, 19, 7, 0, 16, 5};
  EXPECT_DOUBLE_EQ(SearchLogic::WithVat(100, "2"), 107);
  EXPECT_DOUBLE_EQ(SearchLogic::WithVat(100, "1"), 119);
  EXPECT_DOUBLE_EQ(SearchLogic::WithVat(100, "9"), 119);  // not a code 1-5: code 1
  EXPECT_DOUBLE_EQ(SearchLogic::WithVat(100, ""), 119);
  EXPECT_DOUBLE_EQ(SearchLogic::WithVat(0, "2"), 0);
  // Reset by hand, since this test runs without the fixture whose TearDown would restore the
  // global rates.
  BTRVI::MwStSaetze = {};
}

// The arguments are the key number, the typed text, whether a record was found, and that record's
// key value. The beep stays silent when the value begins with the typed text, or when nothing was
// typed.
TEST(SearchLogic, BeepRule) {
  EXPECT_FALSE(SearchLogic::BeepAfterSeek(1, "Mü", true, "MÜLLER"));  // keys 1-3 ignore case
  EXPECT_TRUE(SearchLogic::BeepAfterSeek(1, "Mü", true, "NEUMANN"));
  EXPECT_TRUE(SearchLogic::BeepAfterSeek(1, "Mü", false, ""));        // nothing found
  EXPECT_FALSE(SearchLogic::BeepAfterSeek(0, "100", true, "10001"));
  EXPECT_FALSE(SearchLogic::BeepAfterSeek(1, "", true, "X"));
}

TEST_F(SearchDialogsTest, BeendenLeavesNoResult) {
  FillAddresses();
  auto d = Dialog(QLatin1Char('D'));
  EXPECT_EQ(d->windowTitle(), QStringLiteral("Kundenadressen suchen"));
  // The file holds six addresses, but only the two with KZ "D" are listed.
  EXPECT_EQ(Lines(d->DEBListe()).size(), 2);
  d->CloseButton()->click();
  EXPECT_EQ(d->result(), QDialog::Rejected);
  EXPECT_TRUE(d->ResultKey.isEmpty());
  EXPECT_FALSE(d->Control() && d->Control()->IsOpen());  // closing closed the kind's control
}

TEST_F(SearchDialogsTest, CustomerResultsAndEmptyDueDays) {
  FillAddresses();
  auto d = Dialog(QLatin1Char('D'));
  // Nothing was selected beforehand, so this takes the line highlighted on opening, the first one.
  d->TakeButton()->click();
  EXPECT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(d->ResultNumber.trimmed(), QStringLiteral("10001"));
  EXPECT_EQ(d->ResultKey.trimmed(), QStringLiteral("MEYER"));
  EXPECT_EQ(d->ResultText[2].trimmed(), QStringLiteral("Meyer GmbH"));
  EXPECT_EQ(d->ResultText[4].trimmed(), QStringLiteral("Hauptstr. 1"));
  EXPECT_EQ(d->ResultPayment.trimmed(), QStringLiteral("14T2"));
  // The record's Faellig is empty, and an empty text gives 0 days.
  EXPECT_EQ(d->ResultDueDays, 0);
  // For a customer the marker is a string of one null character, which is not the same as an empty
  // string: isEmpty() would be false here.
  EXPECT_EQ(d->ResultKennung, QString(QChar(0)));
}

TEST_F(SearchDialogsTest, ReturnAfterAPartNumberTakesTheHighlightedRecord) {
  FillAddresses();
  auto d = Dialog(QLatin1Char('D'));
  QLineEdit* number = d->SearchField(0);
  number->setFocus();
  // The list moves to the first number at or after the typed text. "10001" sorts below "1002" at
  // its fourth character, so 100234 comes to the top.
  QTest::keyClicks(number, "1002");
  // value(0) yields an empty string for an empty list, so the check fails instead of reading out
  // of range.
  EXPECT_EQ(Lines(d->DEBListe()).value(0).left(6), QStringLiteral("100234"));
  // Return takes the highlighted record although the field holds only part of its number.
  QTest::keyClick(number, Qt::Key_Return);
  EXPECT_EQ(d->result(), QDialog::Accepted);
  EXPECT_EQ(d->ResultNumber.trimmed(), QStringLiteral("100234"));
  EXPECT_EQ(d->ResultDueDays, 30);
}

TEST_F(SearchDialogsTest, SupplierMarkerAndTechnicians) {
  FillAddresses();
  auto k = Dialog(QLatin1Char('K'));
  k->TakeButton()->click();
  EXPECT_EQ(k->ResultKennung, QStringLiteral("X"));
  // A supplier's payment terms come from KZahlung, where a customer's come from Zahlung.
  EXPECT_EQ(k->ResultPayment.trimmed(), QStringLiteral("sof"));
  auto all = Dialog(QLatin1Char('P'));
  EXPECT_EQ(all->windowTitle(), QStringLiteral("Personaladressen suchen"));
  EXPECT_EQ(Lines(all->DEBListe()).size(), 3);
  auto tech = Dialog(QLatin1Char('P'), true);
  EXPECT_EQ(tech->windowTitle(), QStringLiteral("Monteur suchen"));
  const QStringList lines = Lines(tech->DEBListe());
  // Fatal, because the next lines index into the list. Anna with MArt "B" is filtered out; the
  // others follow in key order, BERT before CARL.
  ASSERT_EQ(lines.size(), 2);
  EXPECT_TRUE(lines[0].contains("Bert"));
  EXPECT_TRUE(lines[1].contains("Carl"));
}

TEST_F(SearchDialogsTest, ExternAccessIsLeftOnTheRecord) {
  FillAddresses();
  // A handle separate from Adr, so its position can only come from the dialog. It is declared
  // before the dialog and therefore outlives it, which the raw pointer passed below needs.
  auto ext = OpenFile(3);
  auto d = Dialog(QLatin1Char('D'), false, ext.get());
  d->TakeButton()->click();
  EXPECT_EQ(d->ResultKey.trimmed(), QStringLiteral("MEYER"));
  EXPECT_EQ(ext->Position(), P10001);
  // With an external access the caller reads the record itself: the key is still returned, but the
  // texts and the marker stay empty.
  EXPECT_TRUE(d->ResultText[2].isEmpty());
  EXPECT_TRUE(d->ResultKennung.isEmpty());
}

TEST_F(SearchDialogsTest, RecordLockedElsewhereIsTaken) {
  FillAddresses();
  auto other = OpenFile(3);
  other->SetPosition(P10001);
  // Fatal, since without the lock the rest would pass without testing anything. SetPosition has to
  // come first, as GetDirect reads the record at the position set.
  ASSERT_EQ(other->GetDirect(200), 0);  // held by another user
  auto d = Dialog(QLatin1Char('D'));
  d->TakeButton()->click();
  EXPECT_EQ(d->ResultKey.trimmed(), QStringLiteral("MEYER"));
  TDebSearch deb;
  auto mine = OpenFile(3);
  deb.SetAccess(mine.get());
  deb.show();
  QCoreApplication::processEvents();
  deb.Take();
  EXPECT_FALSE(deb.Cancelled);
  // Taking leaves the record in the caller's access, so its fields can be read directly
  // afterwards.
  EXPECT_EQ(mine->FieldValue("Konto").trimmed(), QStringLiteral("10001"));
}

TEST_F(SearchDialogsTest, DevicesAndOutsideServices) {
  auto ger = OpenFile(13);
  Add(*ger, {{"G_Konto", "G100"}, {"Key", "BAGGER"}, {"Bezeichn", "Minibagger"}, {"Bez2", "1,5 t"}});
  auto g = Dialog(QLatin1Char('G'));
  g->TakeButton()->click();
  EXPECT_EQ(g->ResultNumber.trimmed(), QStringLiteral("G100"));
  // Devices put the name at index 1, whereas addresses have it at index 2.
  EXPECT_EQ(g->ResultText[1].trimmed(), QStringLiteral("Minibagger"));
  EXPECT_EQ(g->ResultKennung, QString(QChar(0)));
  auto frm = OpenFile(15);
  Add(*frm, {{"F_Konto", "F1"}, {"Key", "GERUEST"}, {"Bezeichn", "Gerüstbau"}, {"LTEXT01", "Zeile eins"},
             {"LTEXT10", "Zeile zehn"}});
  auto f = Dialog(QLatin1Char('F'));
  EXPECT_TRUE(f->Detail()->toPlainText().startsWith("Zeile eins"));
  f->TakeButton()->click();
  // The long text lines start at index 3, so LTEXTnn lands at nn + 2: LTEXT01 at 3 and LTEXT10 at
  // 12.
  EXPECT_EQ(f->ResultText[3].trimmed(), QStringLiteral("Zeile eins"));
  EXPECT_EQ(f->ResultText[12].trimmed(), QStringLiteral("Zeile zehn"));
}

TEST_F(SearchDialogsTest, UnknownKindClosesWithoutResults) {
  auto d = Dialog(QLatin1Char('X'));
  EXPECT_TRUE(Lines(d->DEBListe()).isEmpty());
  // Pressing the take button with an empty list must leave the result empty.
  d->TakeButton()->click();
  EXPECT_TRUE(d->ResultKey.isEmpty());
}

// At its smallest size the customer list shows every name in full: the name column ends inside
// the list, the detail panel beside it takes what is left.
TEST_F(SearchDialogsTest, CustomerSearchShowsWholeNames) {
  FillAddresses();
  // Adds a long name, so that the width check below has a demanding line to measure.
  Add(*Adr, {{"KZ", "D"}, {"Konto", "10003"}, {"Key", "WOHNBAU"}, {"Bezeichn", "Wohnbau Rheinland GmbH"},
             {"Strasse", "Am Rheinufer 7"}, {"Ort", "50668 Köln"}});
  TDebSearch deb;
  deb.SetAccess(Adr.get());
  deb.resize(deb.minimumSize());
  deb.show();
  // The viewport width is only meaningful once the window is really shown and laid out.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&deb));
  QCoreApplication::processEvents();
  QListView* list = deb.DEBListe->InnerList();
  const QStringList lines = Lines(deb.DEBListe);
  ASSERT_GE(lines.size(), 3);
  const QFontMetrics fm(list->font());
  // The tab stops depend on the active key as well as the kind, so the key number is read from the
  // list itself.
  const QVector<int> stops = BTRList::TabStops(QLatin1Char('D'), deb.DEBListe->KeyNumber, BTRVI::FenuroMode);
  for (const QString& line : lines) {
    SCOPED_TRACE(line.toStdString());
    const QStringList pieces = line.split(QLatin1Char('\t'));
    ASSERT_GE(pieces.size(), 2);
    QVector<int> widths;
    for (const QString& p : pieces) widths.append(fm.horizontalAdvance(p));
    // Works out where each tab-separated piece starts, in pixels. The last argument is the stop
    // unit, a quarter of the average character width: 8 pixels would give 2.0.
    const QVector<int> pos = BTRList::TabPositions(widths, stops, fm.averageCharWidth() / 4.0);
    ASSERT_GE(pos.size(), 2);
    // The right edge of the second piece plus 4 pixels must fit. Starting at 120 with a width of
    // 150, it would need a viewport of at least 274.
    EXPECT_LE(pos[1] + widths[1] + 4, list->viewport()->width());
  }
  EXPECT_TRUE(deb.Memo1->isVisible());
  EXPECT_GT(deb.Memo1->width(), 80);
}

TEST_F(SearchDialogsTest, CustomerSearchDetailAndCancel) {
  FillAddresses();
  TDebSearch deb;
  deb.SetAccess(Adr.get());
  deb.show();
  QCoreApplication::processEvents();
  EXPECT_EQ(deb.windowTitle(), QStringLiteral("Kunden suchen..."));
  EXPECT_EQ(deb.minimumSize(), QSize(580, 200));
  EXPECT_EQ(deb.SDebKonto->maxLength(), 10);
  // Cancelled is true from the start and only turns false when a record is taken, so every other
  // way out counts as cancelling.
  EXPECT_TRUE(deb.Cancelled);
  deb.DEBListe->InnerList()->setCurrentIndex(deb.DEBListe->InnerList()->model()->index(1, 0));
  // Setting the current index in code is not a click, so the signal that updates the detail panel
  // is emitted by hand.
  emit deb.DEBListe->OnClick();
  EXPECT_TRUE(deb.Memo1->toPlainText().contains("nur gegen Vorkasse"));
  deb.reject();
  EXPECT_TRUE(deb.Cancelled);
}

TEST_F(SearchDialogsTest, CustomerSearchNotesAndFragmentPick) {
  FillAddresses();
  QString opened;
  TDebSearch::NotesWindow = [&](QWidget*, const QString& file) { opened = file; };
  TDebSearch deb;
  deb.SetAccess(Adr.get());
  deb.show();
  QCoreApplication::processEvents();
  deb.OpenNotes();
  EXPECT_EQ(QFileInfo(opened).fileName(), QStringLiteral("10001.TXD"));
  // Opening the notes is not a choice; the dialog still counts as cancelled.
  EXPECT_TRUE(deb.Cancelled);
  // The picker hands back the position of the customer to take.
  const int32_t muller = deb.DEBListe->Positions().value(1);
  SetCatalogPicker([&](QWidget*, QChar area, QChar kz) {
    EXPECT_EQ(area, QLatin1Char('A'));
    EXPECT_EQ(kz, QLatin1Char('D'));
    return int(muller);
  });
  deb.SBFragmentClick();
  EXPECT_FALSE(deb.Cancelled);
  EXPECT_EQ(Adr->FieldValue("Konto").trimmed(), QStringLiteral("100234"));
  // The picker is global and captures a local variable by reference, so it must be removed before
  // this test ends.
  SetCatalogPicker({});
}

TEST_F(SearchDialogsTest, ShowFunctionsUseTheirHooks) {
  // The hook stands in for the dialog. It gets the call by reference, so the key it writes reaches
  // the caller, and its return value becomes that of ShowSearchDialog.
  SetSearchDialogHook([](QWidget*, TSearchDialogCall& c) {
    EXPECT_EQ(c.SuchKZ, QLatin1Char('M'));
    c.ResultKey = "ROHR";
    return true;
  });
  TSearchDialogCall call;
  call.SuchKZ = QLatin1Char('M');
  EXPECT_TRUE(ShowSearchDialog(nullptr, call));
  EXPECT_EQ(call.ResultKey, QStringLiteral("ROHR"));
  SetSearchDialogHook({});
}

TEST_F(SearchDialogsTest, AddressGridShowsCustomersOnlyAndTakes) {
  FillAddresses();
  // The data module must exist before a form is shown and outlive it. The inner braces destroy
  // each form before the module is freed.
  auto module = Startup::CreateBtrieveDataModule();
  {
    TADRSuchForm form;
    form.show();
    QCoreApplication::processEvents();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Adresse suchen"));
    EXPECT_EQ(form.minimumSize(), QSize(580, 200));
    ASSERT_TRUE(form.DEB() && form.DEB()->Active());
    ASSERT_EQ(form.Model()->rowCount(), 2);  // no supplier, no staff
    EXPECT_EQ(form.Model()->data(form.Model()->index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("10001"));
    EXPECT_EQ(form.Model()->headerData(2, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Name 1"));
    // In the grid, changing the current row is enough to refresh the memo; no click has to be
    // emitted as with the list box.
    form.Grid->setCurrentIndex(form.Model()->index(1, 0));
    EXPECT_TRUE(form.Memo->toPlainText().contains("nur gegen Vorkasse"));
    form.TakeButton->click();
    // Compared without trimmed(): the form hands back values already free of padding.
    EXPECT_EQ(form.ChosenKonto, QStringLiteral("100234"));
    EXPECT_EQ(form.ChosenKey, QStringLiteral("MÜLLER"));
    EXPECT_NE(form.ChosenPosition, 0);
  }
  {
    TADRSuchForm form;
    form.show();
    QCoreApplication::processEvents();
    form.CloseButton->click();
    // Position 0 means that nothing was chosen.
    EXPECT_EQ(form.ChosenPosition, 0);
  }
  Startup::FreeBtrieveDataModule(module);
}

TEST_F(SearchDialogsTest, AddressGridBeepsOnlyWithoutAMatch) {
  FillAddresses();
  auto module = Startup::CreateBtrieveDataModule();
  int beeps = 0;
  TSystemInfo::SetBeepHandler([&] { ++beeps; });
  {
    TADRSuchForm form;
    form.show();
    QCoreApplication::processEvents();
    form.Seek(1, QStringLiteral("Mü"));
    EXPECT_EQ(beeps, 0);
    EXPECT_EQ(form.DEB()->FieldByName("Key").AsString().trimmed(), QStringLiteral("MÜLLER"));
    form.Seek(1, QStringLiteral("mü"));  // the key ignores letter case
    EXPECT_EQ(beeps, 0);
    // Neither MEYER nor MÜLLER begins with "Mx", so this is a miss and the count rises to 1.
    form.Seek(1, QStringLiteral("Mx"));
    EXPECT_EQ(beeps, 1);
    form.Seek(1, QStringLiteral("Zz"));  // nothing at or after it
    EXPECT_EQ(beeps, 2);
    // An empty search text only moves the grid; the count stays at 2.
    form.Seek(0, QString());
    EXPECT_EQ(beeps, 2);
  }
  Startup::FreeBtrieveDataModule(module);
}

TEST_F(SearchDialogsTest, AddressGridReadsPagesOnDemand) {
  // Gives numbers 20000 to 20129 with keys K000 to K129, enough rows that one page does not reach
  // the end.
  for (int i = 0; i < 130; ++i)
    Add(*Adr, {{"KZ", "D"}, {"Konto", QString::number(20000 + i)}, {"Key", QStringLiteral("K%1").arg(i, 3, 10, QChar('0'))}});
  auto module = Startup::CreateBtrieveDataModule();
  {
    TADRSuchForm form;
    form.show();
    QCoreApplication::processEvents();
    TBTRVGridModel* m = form.Model();
    // The first fill is the record positioned on plus one page after it; each fetchMore adds one
    // more page.
    EXPECT_EQ(m->rowCount(), 1 + TBTRVGridModel::PageRows);
    ASSERT_TRUE(m->canFetchMore({}));
    m->fetchMore({});
    EXPECT_EQ(m->rowCount(), 1 + 2 * TBTRVGridModel::PageRows);
    // Positioning starts the rows at the record found; the ones before it are read on demand.
    form.Seek(0, QStringLiteral("20100"));
    EXPECT_EQ(m->data(m->index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("20100"));
    // From 20100 to the last number 20129 there are 30 rows. The end is reached within the first
    // page, so nothing more can be fetched downwards.
    EXPECT_EQ(m->rowCount(), 30);
    EXPECT_FALSE(m->canFetchMore({}));
    EXPECT_TRUE(m->FetchEarlier());
    // Earlier rows are inserted in front, so row 0 now shows 20050, fifty records before 20100.
    EXPECT_EQ(m->data(m->index(0, 0), Qt::DisplayRole).toString(), QStringLiteral("20050"));
  }
  Startup::FreeBtrieveDataModule(module);
}

TEST_F(SearchDialogsTest, EuroDmToggleConvertsTheAmounts) {
  // With EuroMode off the stored amounts are DM, and the button converts them by dividing by
  // EuroKurs.
  BTRVI::EuroMode = false;
  BTRVI::EuroKurs = 1.95583;
  BTRVI::MwStSaetze[1] = 19;
  BTRVI::MwStSaetze[2] = 7;
  auto mat = OpenFile(6);
  Add(*mat, {{"M_Konto", "R1"}, {"Key", "ROHR"}, {"Verkauf", "195,583"}, {"Einkauf", "0"}, {"Mwst", "2"}});
  auto d = Dialog(QLatin1Char('M'));
  ASSERT_NE(d->EuroButton(), nullptr);
  EXPECT_EQ(d->EuroButton()->text(), QStringLiteral("Anzeige EURO / DM"));
  TZRNumericEdit* vk = d->PanelAmount("Verkauf");
  ASSERT_NE(vk, nullptr);
  EXPECT_NEAR(vk->AsFloat(), 195.583, 1e-9);
  // Tax code 2 adds 7 percent: 195.583 * 1.07 = 209.27381, shown as 209,27. After the switch,
  // 195.583 / 1.95583 = 100 and the text becomes 107,00.
  EXPECT_EQ(d->VkInklText(), QStringLiteral("209,27"));
  d->EuroButton()->click();
  EXPECT_TRUE(d->EuroShown());
  EXPECT_NEAR(vk->AsFloat(), 100.0, 1e-9);
  EXPECT_EQ(d->VkInklText(), QStringLiteral("107,00"));
  EXPECT_EQ(d->EkInklText(), QStringLiteral("0,00"));
  d->EuroButton()->click();
  EXPECT_FALSE(d->EuroShown());
  EXPECT_NEAR(vk->AsFloat(), 195.583, 1e-9);
  EXPECT_EQ(d->VkInklText(), QStringLiteral("209,27"));
  // The services panel has its own button; devices have none.
  auto lei = OpenFile(9);
  Add(*lei, {{"L_Konto", "S1"}, {"Key", "MONTAGE"}, {"Netto1", "19,5583"}});
  auto s = Dialog(QLatin1Char('S'));
  ASSERT_NE(s->EuroButton(), nullptr);
  s->EuroButton()->click();
  // 19.5583 / 1.95583 = 10.
  EXPECT_NEAR(s->PanelAmount("Netto1")->AsFloat(), 10.0, 1e-9);
  EXPECT_EQ(Dialog(QLatin1Char('G'))->EuroButton(), nullptr);
}

TEST_F(SearchDialogsTest, CustomerLockedByAnotherWorkstationIsTaken) {
  FillAddresses();
  // A local copy, so that the function handed to the holder captures a plain value and not the
  // fixture.
  const int32_t pos = P10001;
  TLockHolderProcess holder;
  ASSERT_TRUE(holder.Start([pos]() -> std::shared_ptr<void> {
    TForm_Controll fc;
    auto a = std::make_shared<TVAccess>();
    if (!fc.OpenTable(3, a.get())) return nullptr;
    a->SetPosition(pos);
    // Returning the access keeps it alive, and with it the lock, until the holder is released; a
    // null pointer reports that the lock was not obtained.
    return a->GetDirect(200) == 0 ? a : nullptr;
  }));
  auto d = Dialog(QLatin1Char('D'));
  d->TakeButton()->click();
  EXPECT_EQ(d->ResultKey.trimmed(), QStringLiteral("MEYER"));
  TDebSearch deb;
  auto mine = OpenFile(3);
  deb.SetAccess(mine.get());
  deb.show();
  QCoreApplication::processEvents();
  deb.Take();
  EXPECT_FALSE(deb.Cancelled);
  EXPECT_EQ(mine->FieldValue("Konto").trimmed(), QStringLiteral("10001"));
  // Through the fragment button and the catalogue picker, too.
  TDebSearch deb2;
  auto again = OpenFile(3);
  deb2.SetAccess(again.get());
  deb2.show();
  QCoreApplication::processEvents();
  // The hook answers for the catalogue window: it checks that the search was opened to pick a
  // customer, then returns the kind and position of the locked record.
  SetPageSearcherHook([pos](QWidget*, TPageSearcherCall& call) {
    EXPECT_TRUE(call.PickMode);
    EXPECT_EQ(call.AreaKZ, QLatin1Char('A'));
    EXPECT_EQ(call.AdrKZ, QLatin1Char('D'));
    call.PickedKZ = QLatin1Char('D');
    call.PickedPosition = pos;
    return true;
  });
  // click() does nothing on a disabled button, so this check separates that case from a failing
  // pick.
  EXPECT_TRUE(deb2.SBFragment->isEnabled());
  deb2.SBFragment->click();
  SetPageSearcherHook({});
  EXPECT_FALSE(deb2.Cancelled);
  EXPECT_EQ(again->FieldValue("Konto").trimmed(), QStringLiteral("10001"));
  // Released last, so the record stays locked during all three takes above.
  holder.Release();
}
