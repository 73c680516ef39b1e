// The catalogue picker offscreen over a data root opened through the data-file catalogue, with
// a recording callback: key search, scanned codes, pick, direct and container modes, the
// container's limits and transfer, the detail lines, the remembered values, the fragment mode
// and a second workstation that deletes or locks records.

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <stdexcept>

#include "BTRVIParams.h"
#include "BTR_ListBox.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "FragSearchDM.h"
#include "LockHolderProcess.h"
#include "Messages.h"
#include "PageSearcherLogic.h"
#include "SearchFixture.h"
#include "SearchWindows.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "ZRSearchEdit.h"

using namespace servalo::dictionary;

namespace {

// One completed call of OnTakeItem. The number is kept trimmed, and the position tells which
// record was handed over. A call that throws adds no entry, so the size of Taken counts only
// hand-overs that went through.
struct TTaken {
  QChar Kind;
  QString Number;
  double Quantity;
  int Position;
};

// Every test works on its own temporary data root, but the paths and tax rates in BTRVI, the
// message hook and the picker's memory are global. SetUp and TearDown therefore put them into a
// known state, or one test would change the next.
class PageSearcherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    // The reset has to come before the assignments below it; run later, it would wipe the paths
    // and rates again.
    BTRVI::ResetToInitialValues();
    BTRVI::RootPath = Root();
    BTRVI::UserDataDir = Root() + "user/";
    BTRVI::DataDir = Root() + "DATA/BASE/";
    BTRVI::MwStSaetze[1] = 19;
    BTRVI::MwStSaetze[2] = 7;
    QDir().mkpath(BTRVI::UserDataDir);
    ASSERT_TRUE(QDir().mkpath(BTRVI::DataDir));
    std::string error;
    ASSERT_TRUE(WriteDictionaryFiles(BTRVI::DataDir.toStdString(), AllTableDefinitions(), &error)) << error;
    // The hook answers each message box at once, with Yes where the box offers it and otherwise
    // with OK, so no test waits for a user. The texts are collected in Boxes for checking.
    Messages::SetHook([this](const TMessageRecord& m) {
      Boxes << m.Text;
      return int(m.Buttons & mbYes ? mrYes : mrOk);
    });
    // The remembered tab and modes outlive a picker, so they are cleared here; otherwise a test
    // would open on whatever the previous one left behind.
    ResetPageSearcherMemory();
    // File 6 holds the records of kind M, 9 those of kind S, 14 those of kind L, and 10 the long
    // texts. The tests write through these handles.
    Mat = OpenFile(6);
    Lei = OpenFile(9);
    Lha = OpenFile(14);
    Ltx = OpenFile(10);
  }
  void TearDown() override {
    Mat.reset();
    Lei.reset();
    Lha.reset();
    Ltx.reset();
    // The hook's lambda captures the fixture, so it must be gone before the fixture is destroyed.
    Messages::SetHook({});
    BTRVI::ResetToInitialValues();
  }
  // Ends in a slash because the callers append folder names such as "user/" directly.
  QString Root() const { return FDir.path() + QLatin1Char('/'); }
  std::unique_ptr<TVAccess> OpenFile(int number) {
    auto a = std::make_unique<TVAccess>();
    // EXPECT rather than ASSERT, because ASSERT can't be used in a function that returns a value.
    // A failed open is reported and the handle is returned all the same.
    EXPECT_TRUE(FC.OpenTable(number, a.get())) << number;
    return a;
  }
  int32_t Add(TVAccess& t, std::initializer_list<std::pair<const char*, QString>> values) {
    // Clearing first keeps values of the previously added record out of the fields that this call
    // doesn't name. Numbers are passed as German text, "2,5" for two and a half.
    t.ClearBuffer();
    for (const auto& [f, v] : values) EXPECT_TRUE(t.SetFieldValue(QString::fromLatin1(f), v)) << f;
    EXPECT_EQ(t.Insert(), 0);
    return t.Position();
  }
  void FillCatalogue() {
    // The numbers are chosen for the scan test: "23.45.67" is what the eight-digit code 12345678
    // turns into, while "1234567" is matched as typed. The units matter too, since they decide how
    // container quantities are rounded.
    PM1 = Add(*Mat, {{"M_Konto", "23.45.67"}, {"Key", "ROHR"}, {"Bezeichn", "Kupferrohr"}, {"Bez2", "15mm"},
                     {"Einheit", "m"}, {"Einkauf", "2,5"}, {"Verkauf", "4,2"}, {"Mwst", "2"}});
    PM2 = Add(*Mat, {{"M_Konto", "1234567"}, {"Key", "BOGEN"}, {"Bezeichn", "Bogen"}, {"Einheit", "kg"},
                     {"Einkauf", "-1"}, {"Verkauf", "3"}});
    PM3 = Add(*Mat, {{"M_Konto", "M3"}, {"Key", "MUFFE"}, {"Bezeichn", "Muffe"}, {"Einheit", "Stk"}});
    PS1 = Add(*Lei, {{"L_Konto", "S1"}, {"Key", "MONTAGE"}, {"Bezeichn", "Montage"}, {"Einheit", "Std"},
                     {"Netto1", "10"}, {"Netto2", "2,5"}, {"Netto3", "1"}, {"Netto4", "0,25"}, {"Netto5", "0,25"}});
    PL1 = Add(*Lha, {{"Konto", "1"}, {"Key", "GESELLE"}, {"Bezeichn", "Geselle"}, {"Gesamt", "42,5"}});
  }
  // A picker shown (not modally) with the recording callback.
  std::unique_ptr<TPageSearcher> Picker(QChar area = QChar(), bool pick = false) {
    auto p = std::make_unique<TPageSearcher>();
    // Mode and area are set before show(), so the window already has them when it first appears.
    p->SetPickMode(pick);
    p->AreaKZ = area;
    p->OnTakeItem = [this](QObject*, QChar kind, const QString& number, const QString& t1, const QString& t2,
                           const QString& t3, double quantity, double v2, double v3, int position, bool, bool flag) {
      // The three texts, the two further values and the last flag are expected to be empty for
      // whatever kind is taken. The two unnamed flags are left unchecked.
      EXPECT_TRUE(t1.isEmpty() && t2.isEmpty() && t3.isEmpty());
      EXPECT_EQ(v2, 0);
      EXPECT_EQ(v3, 0);
      EXPECT_FALSE(flag);
      // ThrowAt is the one-based number of the call that fails. With ThrowAt 2 and one entry in
      // Taken, 1 + 1 matches and the call throws before it is recorded. At the default 0 nothing
      // ever matches.
      if (ThrowAt == int(Taken.size()) + 1) throw std::runtime_error("Einfügen abgelehnt");
      Taken.push_back({kind, number.trimmed(), quantity, position});
    };
    p->show();
    QCoreApplication::processEvents();
    return p;
  }
  // Highlights the line of the record at Position in the kind's list and takes it.
  void TakeLine(TPageSearcher& p, QChar kind, int32_t position) {
    TBTR_ListBox* list = p.List(kind);
    list->SetSearch(QChar(0), QString(), 0);
    // Positions() runs parallel to the rows of the inner list, so the index found in one serves as
    // the row in the other. A failing ASSERT_GE leaves only this helper; the calling test goes on.
    const int row = list->Positions().indexOf(position);
    ASSERT_GE(row, 0);
    list->InnerList()->setCurrentIndex(list->InnerList()->model()->index(row, 0));
    list->LineChosen();  // as a double-click
  }

  // Declared before FC and the file handles, so the folder is removed only after they have been
  // destroyed.
  QTemporaryDir FDir;
  TForm_Controll FC;
  std::unique_ptr<TVAccess> Mat, Lei, Lha, Ltx;
  int32_t PM1 = 0, PM2 = 0, PM3 = 0, PS1 = 0, PL1 = 0;
  QStringList Boxes;
  std::vector<TTaken> Taken;
  int ThrowAt = 0;
};

}  // namespace

TEST(PageSearcherLogic, ScansAndRounding) {
  using namespace PageSearcherLogic;
  // From an eight-digit code the first and the last digit are dropped and the six between them are
  // grouped in pairs: 12345678 becomes 23.45.67. Blanks around the code don't count towards its
  // length. Codes of seven or thirteen digits come back unchanged.
  EXPECT_EQ(ScannedNumber("12345678"), "23.45.67");
  EXPECT_EQ(ScannedNumber(" 12345678 "), "23.45.67");
  EXPECT_EQ(ScannedNumber("1234567"), "1234567");
  EXPECT_EQ(ScannedNumber("4006381333931"), "4006381333931");
  // The unit picks the precision: three decimals for "kg", "%", "cm", "g", "to" or no unit, two
  // for "Stk", "m" and "Std". The unit is compared untrimmed, so " m" with a leading blank gets
  // three decimals where "m" gets two.
  const struct {
    const char* Unit;
    double In, Out;
  } cases[] = {{"kg", 1.23456, 1.235}, {"Stk", 1.23456, 1.23}, {"", 1.23456, 1.235}, {" m", 1.23456, 1.235},
               {"%", 1.23456, 1.235}, {"cm", 1.23456, 1.235}, {"g", 1.23456, 1.235}, {"to", 1.23456, 1.235},
               {"m", 1.23456, 1.23},  {"Std", 1.2345, 1.23}};
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(RoundContainerQuantity(c.Unit, c.In), c.Out) << c.Unit;
}

TEST(PageSearcherLogic, DetailLines) {
  using namespace PageSearcherLogic;
  BTRVI::MwStSaetze = {0, 19, 7, 0, 0, 0};
  // A field that a case doesn't name reads as empty text, so each case lists only the values its
  // line depends on.
  auto lines = [](QChar kind, QHash<QString, QString> values) {
    QStringList out;
    for (const auto& l : DetailLines(kind, [&](const QString& f) { return values.value(f); })) out << l.Text;
    return out;
  };
  // The tax code is the index into the rates: code 2 means 7 percent, and 100 becomes 107,00.
  EXPECT_TRUE(lines('M', {{"Verkauf", "100"}, {"MwSt", "2"}}).contains("Verkauf inkl. MwSt:  107,00"));
  // A code outside 1-5 takes the rate of code 1.
  EXPECT_TRUE(lines('M', {{"Verkauf", "100"}, {"MwSt", "9"}}).contains("Verkauf inkl. MwSt:  119,00"));
  // ".  ." is a date field without a date, and it must not produce a price change line.
  EXPECT_FALSE(lines('M', {{"Neudatum", ".  ."}}).join('|').contains("Preisänderung"));
  // The last line is the sum of the five shares: 10 + 2,5 + 1 + 0,25 + 0,25 = 14,00.
  const QStringList s = lines('S', {{"Netto1", "10"}, {"Netto2", "2,5"}, {"Netto3", "1"}, {"Netto4", "0,25"}, {"Netto5", "0,25"}});
  EXPECT_EQ(s.last(), "Einstand  : 14,00");
  const QStringList g = lines('G', {{"StdSatz", "90"}});
  EXPECT_TRUE(g.contains("Einstand/Std: 90,00"));
  // The hourly rate divided by sixty: 90 / 60 = 1,50. The lines for kinds F and L below print
  // their amounts with a decimal point instead of a comma.
  EXPECT_TRUE(g.contains("Einstand/Min: 1,50"));
  EXPECT_TRUE(lines('F', {{"Preis", "12,5"}}).contains("Einstand:       12.50"));
  EXPECT_TRUE(lines('L', {{"Gesamt", "1234,5"}}).contains("Gesamt     :  1234.50"));
  // These tests have no fixture to clean up after them, so the global rates are cleared by hand.
  BTRVI::MwStSaetze = {};
}

TEST(PageSearcherLogic, TabsWrapAndMemoryResets) {
  using namespace PageSearcherLogic;
  const std::array<bool, 6> all{true, true, true, true, true, true};
  // Stepping past either end comes round to the other. Hidden tabs are skipped: from tab 1
  // forward, with 2 and 3 hidden, the next is 4.
  EXPECT_EQ(NextTab(5, 1, all), 0);
  EXPECT_EQ(NextTab(0, -1, all), 5);
  EXPECT_EQ(NextTab(1, 1, {true, true, false, false, true, false}), 4);
  Memory().TabIndex = 3;
  Memory().FragmentMode = true;
  ResetPageSearcherMemory();
  EXPECT_EQ(Memory().TabIndex, 0);
  EXPECT_FALSE(Memory().FragmentMode);
}

TEST_F(PageSearcherTest, ScannedCodesTakeWhatTheyStandFor) {
  FillCatalogue();
  auto p = Picker(QChar(), true);
  p->EANMode = true;
  QLineEdit* nr = p->NumberField('M');
  // Return in the number field is what sets off the lookup, as a scanner that ends its code with
  // Return does.
  auto scan = [&](const QString& code) {
    nr->setText(code);
    QTest::keyClick(nr, Qt::Key_Return);
  };
  scan("99999999");  // unknown: nothing, the field is empty again
  EXPECT_TRUE(nr->text().isEmpty());
  EXPECT_EQ(p->PickedPosition, 0);
  EXPECT_TRUE(p->isVisible());
  scan("1234567");   // 7 characters: as typed
  EXPECT_EQ(p->PickedPosition, PM2);
  // Cleared so that the next check can't pass on the position left by the scan before.
  p->PickedPosition = 0;
  scan("12345678");  // 8 characters: 23.45.67
  EXPECT_EQ(p->PickedPosition, PM1);
  EXPECT_EQ(p->PickedNumber.trimmed(), "23.45.67");
  EXPECT_EQ(p->PickedKZ, 'M');
}

TEST_F(PageSearcherTest, PickModeOffersNoContainerAndBeendenPicksNothing) {
  FillCatalogue();
  auto p = Picker(QChar(), true);
  EXPECT_FALSE(p->KeyTabVisible('C'));
  EXPECT_FALSE(p->TakeButton()->isVisible());
  EXPECT_FALSE(p->DirectButton()->isVisible());
  EXPECT_FALSE(p->AltKey(Qt::Key_R));  // a hidden toggle's shortcut does nothing
  EXPECT_FALSE(p->DirectMode);
  // The button belongs to the S tab, so that tab has to be in front before its visibility says
  // anything.
  p->KeyTabs()->setCurrentIndex(p->KeyTabOf('S'));
  EXPECT_TRUE(p->PosNrButton()->isVisible());
  p->CloseButton()->click();
  EXPECT_EQ(p->PickedPosition, 0);
  EXPECT_TRUE(p->PickedNumber.isEmpty());
  EXPECT_EQ(p->result(), int(QDialog::Rejected));
}

TEST_F(PageSearcherTest, SingleAreaShowsOnlyItsTab) {
  FillCatalogue();
  auto p = Picker('L', true);
  for (QChar k : {'M', 'S', 'G', 'F', 'C'}) EXPECT_FALSE(p->KeyTabVisible(k)) << k.toLatin1();
  EXPECT_TRUE(p->KeyTabVisible('L'));
  EXPECT_FALSE(p->PosNrButton()->isVisible());
  TakeLine(*p, 'L', PL1);
  EXPECT_EQ(p->PickedNumber.trimmed(), "1");
  EXPECT_EQ(p->PickedKZ, 'L');
}

TEST_F(PageSearcherTest, DirectModeHandsEachRecordOverAndStaysOpen) {
  FillCatalogue();
  auto p = Picker();
  p->DirectButton()->click();
  ASSERT_TRUE(p->DirectMode);
  EXPECT_EQ(p->DirectButton()->text(), "Di&rekt");
  TakeLine(*p, 'M', PM1);
  TakeLine(*p, 'S', PS1);
  ASSERT_EQ(Taken.size(), 2u);
  EXPECT_EQ(Taken[0].Kind, 'M');
  EXPECT_EQ(Taken[0].Number, "23.45.67");
  EXPECT_EQ(Taken[0].Position, PM1);
  // A direct hand-over carries the quantity 0, while a line that goes through the container starts
  // at 1. The container stays empty here.
  EXPECT_EQ(Taken[0].Quantity, 0);
  EXPECT_EQ(Taken[1].Kind, 'S');
  EXPECT_EQ(p->TakenCount, 2);
  EXPECT_TRUE(p->isVisible());
  EXPECT_EQ(p->ContainerCount(), 0);
}

TEST_F(PageSearcherTest, ContainerEntriesEditingAndDeleting) {
  FillCatalogue();
  auto p = Picker();
  // Neither picking nor direct mode is on, so each taken line goes into the container and the
  // callback isn't called yet.
  TakeLine(*p, 'M', PM1);
  TakeLine(*p, 'S', PS1);
  TakeLine(*p, 'L', PL1);
  ASSERT_EQ(p->ContainerCount(), 3);
  EXPECT_EQ(p->KeyTabs()->tabText(p->KeyTabOf('C')), "Container (3)");
  EXPECT_EQ(p->FragTabs()->tabText(6), "Container (3)");
  EXPECT_TRUE(p->TakeButton()->isEnabled());
  const TContainerEntry& m = p->Container()->Entry(0);
  EXPECT_EQ(m.Name, "Kupferrohr15mm");  // directly joined
  EXPECT_EQ(m.Quantity, 1);
  EXPECT_EQ(m.Price1, 2.5);
  EXPECT_EQ(m.Price2, 4.2);
  const TContainerEntry& s = p->Container()->Entry(1);
  EXPECT_EQ(s.Time, 1);
  EXPECT_EQ(s.Values[4], 1);
  // FillCatalogue gives the L record no unit, so "Std" comes from the container. It also decides
  // the rounding of this entry's quantity further down.
  EXPECT_EQ(p->Container()->Entry(2).Unit, "Std");
  // A line already in the container is marked.
  EXPECT_TRUE(p->List('M')->LinesShown().join('\n').contains("*** "));

  TPositionContainer* c = p->Container();
  // setData answers true although the 0 is turned down. What shows the refusal is the unchanged
  // quantity of 1 and the message box.
  EXPECT_TRUE(c->setData(c->index(0, TPositionContainer::colMenge), "0", Qt::EditRole));
  EXPECT_EQ(c->Entry(0).Quantity, 1);
  ASSERT_EQ(Boxes.size(), 1);
  EXPECT_TRUE(Boxes[0].startsWith("Die Menge darf bei der Containerübernahme nicht \"0\" sein.\r\nSíe"));
  c->setData(c->index(2, TPositionContainer::colMenge), "1,23456", Qt::EditRole);
  EXPECT_DOUBLE_EQ(c->Entry(2).Quantity, 1.23);  // "Std"
  EXPECT_FALSE(c->flags(c->index(0, TPositionContainer::colName)) & Qt::ItemIsEditable);
  EXPECT_TRUE(c->flags(c->index(0, TPositionContainer::colMenge)) & Qt::ItemIsEditable);

  // Dragging swaps, Delete marks then deletes, leaving the row unmarks.
  c->Swap(0, 2);
  // The order was M, S, L; swapping the outer rows makes it L, S, M. The deletions below therefore
  // remove the L entry first and leave S on top.
  EXPECT_EQ(c->Entry(0).Kind, 'L');
  p->KeyTabs()->setCurrentIndex(p->KeyTabOf('C'));
  QTableView* t = p->ContainerTable();
  t->setCurrentIndex(c->index(0, 0));
  QTest::keyClick(t, Qt::Key_Delete);
  EXPECT_EQ(c->MarkedRow(), 0);
  t->setCurrentIndex(c->index(1, 0));
  EXPECT_EQ(c->MarkedRow(), -1);
  t->setCurrentIndex(c->index(0, 0));
  // Moving to another row dropped the mark, so two fresh presses are needed: the first marks the
  // row, the second deletes it.
  QTest::keyClick(t, Qt::Key_Delete);
  QTest::keyClick(t, Qt::Key_Delete);
  EXPECT_EQ(p->ContainerCount(), 2);
  EXPECT_EQ(c->Entry(0).Kind, 'S');
  t->setCurrentIndex(c->index(0, 0));
  // Called directly, this deletes without the marking step: two calls empty the two remaining
  // rows. The current row is set again in between because the deletion took it away.
  p->DeleteContainerRow();
  t->setCurrentIndex(c->index(0, 0));
  p->DeleteContainerRow();
  EXPECT_EQ(p->KeyTabs()->tabText(p->KeyTabOf('C')), "Container");
  EXPECT_FALSE(p->TakeButton()->isEnabled());
}

TEST_F(PageSearcherTest, ContainerHoldsAtMost199) {
  FillCatalogue();
  auto p = Picker();
  // AddToContainer reads the record its handle stands on, so the handle is positioned first. The
  // same record may go in repeatedly, which lets one record fill the container.
  Mat->SetPosition(PM3);
  ASSERT_EQ(Mat->GetDirect(), 0);
  for (int i = 0; i < 199; ++i) p->AddToContainer('M', Mat.get());
  EXPECT_EQ(p->ContainerCount(), 199);
  EXPECT_TRUE(Boxes.isEmpty());
  // The 200th entry is refused with a message, and the 199 already there stay.
  p->AddToContainer('M', Mat.get());
  EXPECT_EQ(p->ContainerCount(), 199);
  ASSERT_EQ(Boxes.size(), 1);
  EXPECT_EQ(Boxes[0], "Die maximale Anzahl an Positionen im Container ist erreicht.");
}

TEST_F(PageSearcherTest, TransferHandsOverInTableOrder) {
  FillCatalogue();
  auto p = Picker();
  TakeLine(*p, 'M', PM1);
  TakeLine(*p, 'M', PM2);
  TakeLine(*p, 'S', PS1);
  TPositionContainer* c = p->Container();
  // Row 1 is the middle one, so the swap of rows 0 and 2 leaves it in place with its quantity. Its
  // unit is "kg", and 2,5 survives the rounding to three decimals.
  c->setData(c->index(1, TPositionContainer::colMenge), "2,5", Qt::EditRole);
  c->Swap(0, 2);
  p->TakeButton()->click();
  ASSERT_EQ(Taken.size(), 3u);
  EXPECT_EQ(Taken[0].Number, "S1");
  EXPECT_EQ(Taken[1].Number, "1234567");
  EXPECT_EQ(Taken[1].Quantity, 2.5);
  EXPECT_EQ(Taken[2].Number, "23.45.67");
  EXPECT_EQ(Taken[2].Quantity, 1);
  EXPECT_EQ(p->TakenCount, 3);
  EXPECT_EQ(p->ContainerCount(), 0);
  EXPECT_FALSE(p->TakeButton()->isEnabled());
  EXPECT_TRUE(p->CloseButton()->isEnabled());
  EXPECT_TRUE(p->isVisible());
}

TEST_F(PageSearcherTest, AThrowingCallbackKeepsTheRest) {
  FillCatalogue();
  auto p = Picker();
  TakeLine(*p, 'M', PM1);
  TakeLine(*p, 'M', PM2);
  TakeLine(*p, 'M', PM3);
  // The first entry is handed over and leaves the container. The second throws, so it and the
  // third must stay, in their old order, for another try.
  ThrowAt = 2;
  p->TButtonGetDataClick();
  ASSERT_EQ(Taken.size(), 1u);
  ASSERT_EQ(p->ContainerCount(), 2);
  EXPECT_EQ(p->Container()->Entry(0).Number, "1234567");
  EXPECT_EQ(p->Container()->Entry(1).Number, "M3");
  ASSERT_EQ(Boxes.size(), 1);
  EXPECT_EQ(Boxes[0], "Einfügen abgelehnt");
  // The failing path has to end with the window and its buttons usable again, and with the tab
  // showing the reduced count.
  EXPECT_TRUE(p->isEnabled());
  EXPECT_TRUE(p->CloseButton()->isEnabled());
  EXPECT_TRUE(p->TakeButton()->isEnabled());
  EXPECT_EQ(p->KeyTabs()->tabText(p->KeyTabOf('C')), "Container (2)");
}

TEST_F(PageSearcherTest, DetailShowsTheLongTextUpToElevenLines) {
  FillCatalogue();
  Ltx->ClearBuffer();
  // The text belongs to the article through kind and number together, here M and "M3".
  Ltx->SetFieldValue("kennung", "M");
  Ltx->SetFieldValue("Pos_konto", "M3");
  Ltx->SetFieldValue("Naechst", "1");
  for (int i = 1; i <= 11; ++i) Ltx->SetFieldValue(QStringLiteral("Line%1").arg(i), QStringLiteral("Zeile %1").arg(i));
  Ltx->SetFieldValue("GueltigeAnz", "14");  // a running total of an old writer
  ASSERT_EQ(Ltx->Insert(), 0);
  auto p = Picker();
  TBTR_ListBox* list = p->List('M');
  list->SetSearch(QChar(0), QString(), 0);
  list->InnerList()->setCurrentIndex(list->InnerList()->model()->index(list->Positions().indexOf(PM3), 0));
  emit list->OnClick();
  const QStringList lines = p->Detail()->toPlainText().split('\n');
  // A row of 25 dashes parts the record's details from its long text. Only the lines after it are
  // counted, and they must be the eleven stored ones, not the 14 named in the record.
  const int dash = int(lines.indexOf(QString(25, '-')));
  ASSERT_GE(dash, 0) << p->Detail()->toPlainText().toStdString();
  EXPECT_EQ(lines.size() - dash - 1, 11);
  EXPECT_EQ(lines.last(), "Zeile 11");
}

TEST_F(PageSearcherTest, RememberedTabAndModeComeBackAndAltRightWraps) {
  FillCatalogue();
  {
    auto p = Picker();
    p->KeyTabs()->setCurrentIndex(p->KeyTabOf('C'));
    QTest::keyClick(p->ContainerTable(), Qt::Key_Right, Qt::AltModifier);
    EXPECT_EQ(p->KeyTabs()->currentIndex(), p->KeyTabOf('M'));
    QTest::keyClick(p->NumberField('M'), Qt::Key_Left, Qt::AltModifier);
    EXPECT_EQ(p->KeyTabs()->currentIndex(), p->KeyTabOf('C'));
    // The tab and the scan mode are changed just before reject(), so even a cancelled picker must
    // pass them on to the next one.
    p->KeyTabs()->setCurrentIndex(p->KeyTabOf('F'));
    p->SwitchEAN();
    p->reject();
  }
  {
    auto p = Picker();
    EXPECT_EQ(p->KeyTabs()->currentIndex(), p->KeyTabOf('F'));
    EXPECT_TRUE(p->EANMode);
    EXPECT_EQ(p->EANButton()->text(), "E&AN AN");
    EXPECT_TRUE(p->AltKey(Qt::Key_F));
    EXPECT_TRUE(p->FragmentMode());
    p->reject();
  }
  {
    auto p = Picker();
    EXPECT_TRUE(p->FragmentMode());
    p->reject();
  }
  ResetPageSearcherMemory();
  auto p = Picker();
  EXPECT_FALSE(p->FragmentMode());
  EXPECT_EQ(p->KeyTabs()->currentIndex(), 0);
  EXPECT_FALSE(p->EANMode);
}

TEST_F(PageSearcherTest, FragmentModeTakesHitsAndSkipsDeletedRecords) {
  FillCatalogue();
  auto p = Picker();
  p->SwitchSearchMode(true);
  EXPECT_FALSE(p->FragTabVisible('M'));  // no fragment file yet
  EXPECT_FALSE(p->FragTabVisible('A'));
  p->MakeFragFile('M');
  // The fragment file is built in the background, so its tab appears only some time after the
  // call. Searching must wait as well, until the file has been loaded.
  ASSERT_TRUE(WaitFor([&] { return p->FragTabVisible('M'); }));
  p->FragTabs()->setCurrentIndex(0);
  ASSERT_TRUE(WaitFor([&] { return p->FragSearch()->Loaded; }));
  p->FragSuch()->setText("kupfer");
  QTest::keyClick(p->FragSuch(), Qt::Key_Return);
  ASSERT_TRUE(WaitFor([&] { return p->FoundText() == "gefunden: 1"; }));
  EXPECT_TRUE(p->FragTabs()->isEnabled());
  p->HitList()->SetItemIndex(0);
  QTest::keyClick(p->HitList(), Qt::Key_Return);
  ASSERT_EQ(p->ContainerCount(), 1);
  EXPECT_EQ(p->Container()->Entry(0).Position, PM1);

  // Deleted by another workstation after the build: neither shown nor taken.
  const pid_t child = fork();
  // The child opens its own files instead of using the inherited handles. Its exit code is 0 for a
  // deleted record, 1 if the file didn't open and 2 if the record wasn't found or deleted. _exit
  // leaves without running the exit handlers and static destructors copied from the test process.
  if (child == 0) {
    TForm_Controll fc;
    TVAccess mat;
    int rc = 1;
    if (fc.OpenTable(6, &mat)) {
      mat.SetPosition(PM1);
      rc = mat.GetDirect() == 0 && mat.Delete() == 0 ? 0 : 2;
    }
    _exit(rc);
  }
  int status = -1;
  // Waiting for the child guarantees that the record is gone before the hit, still listed from the
  // earlier search, is shown and taken.
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_EQ(WEXITSTATUS(status), 0);
  p->ShowHit(0);
  EXPECT_TRUE(p->Detail()->toPlainText().isEmpty());
  EXPECT_EQ(p->StatusText(), "Status: Datensatz nicht gefunden! Bitte Fragmentdatei neu erstellen.");
  p->TakeHit(0);
  EXPECT_EQ(p->ContainerCount(), 1);
}

TEST_F(PageSearcherTest, AddressHitsAlwaysPickAndALockedRecordIsTaken) {
  auto adr = OpenFile(3);
  const int32_t pos = Add(*adr, {{"KZ", "D"}, {"Konto", "10001"}, {"Key", "MEYER"}, {"Bezeichn", "Meyer GmbH"}});
  {
    // OnMakeEnd writes to a local flag by reference, so the wait has to finish inside this block.
    TFragSearch frag;
    frag.KZ = 'A';
    frag.Access = adr.get();
    bool ended = false;
    frag.OnMakeEnd = [&](QObject*) { ended = true; };
    frag.StartBuild();
    ASSERT_TRUE(WaitFor([&] { return ended; }));
  }
  // Another workstation holds the record with a single-record lock.
  TLockHolderProcess holder;
  // The lambda opens the file for itself and returns the access object, which keeps the record
  // locked for as long as the holder has it. A null pointer reports that the file or the lock
  // wasn't obtained.
  ASSERT_TRUE(holder.Start([pos]() -> std::shared_ptr<void> {
    TForm_Controll fc;
    auto a = std::make_shared<TVAccess>();
    if (!fc.OpenTable(3, a.get())) return nullptr;
    a->SetPosition(pos);
    return a->GetDirect(200) == 0 ? a : nullptr;
  }));
  auto p = Picker('A', true);
  p->AdrKZ = 'D';
  EXPECT_FALSE(p->ModeButton()->isVisible());
  EXPECT_FALSE(p->AltKey(Qt::Key_K));
  ASSERT_TRUE(p->FragmentMode());
  EXPECT_TRUE(p->FragTabVisible('A'));
  EXPECT_FALSE(p->FragTabVisible('M'));
  p->DirectMode = true;  // makes no difference for an address
  ASSERT_TRUE(WaitFor([&] { return p->FragSearch()->Loaded; }));
  p->FragSuch()->setText("meyer");
  p->StartFragSearch();
  ASSERT_TRUE(WaitFor([&] { return p->FoundText() == "gefunden: 1"; }));
  p->TakeHit(0);
  // The pick reports the address kind from AdrKZ, not the area 'A'. The callback isn't involved,
  // so TakenCount stays at 0.
  EXPECT_EQ(p->PickedKZ, 'D');
  EXPECT_EQ(p->PickedPosition, pos);
  EXPECT_EQ(p->PickedNumber.trimmed(), "10001");
  EXPECT_EQ(p->TakenCount, 0);
  EXPECT_EQ(p->result(), int(QDialog::Accepted));
  holder.Release();
}

TEST_F(PageSearcherTest, ShowPageSearcherGoesThroughItsHook) {
  TPageSearcherCall seen;
  SetPageSearcherHook([&](QWidget*, TPageSearcherCall& call) {
    // The call is copied so the test can see what was asked; the answer goes back through the
    // reference.
    seen = call;
    call.PickedKZ = 'M';
    call.PickedPosition = 7;
    return true;
  });
  TPageSearcherCall call;
  call.PickMode = true;
  call.AreaKZ = 'M';
  EXPECT_TRUE(ShowPageSearcher(nullptr, call));
  EXPECT_EQ(seen.AreaKZ, 'M');
  EXPECT_EQ(call.PickedPosition, 7);
  // The customer search's fragment button goes through the same picker.
  EXPECT_EQ(CatalogPicker()(nullptr, 'A', 'D'), 7);
  EXPECT_EQ(seen.AreaKZ, 'A');
  EXPECT_EQ(seen.AdrKZ, 'D');
  EXPECT_TRUE(seen.PickMode);
  // The hook refers to a local variable of this test and must not outlive it.
  SetPageSearcherHook({});
}
