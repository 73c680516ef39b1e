// The band's price dialogs on a fixture document and fixture master data: the headless rules
// first (table cases), then each window as a user works it, offscreen. They write only the
// caller's record buffer, so what the buffer holds afterwards is what is checked.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

#include "BTRVIParams.h"
#include "CalcCalls.h"
#include "DictionarySetup.h"
#include "DocProzPos.h"
#include "DocumentRecords.h"
#include "Festpreis.h"
#include "KalkGRPForm.h"
#include "ManuelPreise.h"
#include "Messages.h"
#include "PriceDialogCalls.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "VAccessFieldBuffer.h"
#include "ZRBoundControls.h"

namespace {

using TFields = std::vector<std::pair<const char*, const char*>>;
// Goes into the head record and into the chain key of each inserted position, so that the
// positions belong to the head from SetUp.
const QString kProject = QStringLiteral("4711");

// Gives each test its own tables in a temporary directory, with one head record already inserted
// and still in Head's buffer. Pos is the caller's buffer that the windows and logic classes work
// on; the file behind it serves to build chains and to load a start state.
class PriceDialogs : public ::testing::Test {
 public:
  void SetUp() override {
    BTRVI::ResetToInitialValues();
    ASSERT_TRUE(Dir.isValid());
    // The slash belongs to the value, since file names are appended to this path without a
    // separator.
    BTRVI::UserDataDir = Dir.path() + QLatin1Char('/');
    std::string error;
    using namespace servalo::dictionary;
    std::vector<const TTableDef*> tables;
    for (auto part : {DocumentTables(), CalculationTables(), MaterialTables(), ServiceTables()})
      tables.insert(tables.end(), part.begin(), part.end());
    // Has to come before the first Open: OpenOn points each access at this same directory for its
    // table descriptions.
    ASSERT_TRUE(WriteDictionaryFiles(Dir.path().toStdString(), tables, &error)) << error;
    Head = Open("FKT_Table", "KZ_FKT_1.DAT");
    Pos = Open("POS_Table", "KZ_LTP_1.DAT");
    Mat = Open("MAT_Table", "KZ_MAT_1.DAT");
    Lei = Open("LEI_Table", "KZ_LEI_1.DAT");
    Grp = Open("GRP_Table", "KZ_GRP_1.DAT");
    // The returned access is dropped at the end of the statement; the call just makes sure that
    // the table's file exists before a window opens it.
    Open("PMA_Table", "KZ_PMA_1.DAT");
    // Keeps a message from stopping a test: its text is collected in Shown and the answer is No.
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      return int(mrNo);
    });
    Head->ClearBuffer();
    Head->SetFieldValue(QStringLiteral("KENNZ"), QStringLiteral("A"));
    Head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(kProject));
    // The record stays current after the insert; Link depends on that when it changes ERSTEPOS and
    // calls Update without reading the head first.
    ASSERT_EQ(Head->Insert(), 0);
  }
  void TearDown() override {
    Messages::SetHook({});
    // Single tests change TimeSwitch, MitCU, Kupferinkl and MitPreisEinh, which are program-wide,
    // so they are put back here before another test can meet them.
    BTRVI::ResetToInitialValues();
  }
  // A failed open is reported by EXPECT and the access is returned all the same, because ASSERT
  // works only in functions that return void.
  std::unique_ptr<TVAccess> Open(const char* table, const char* file) {
    auto a = std::make_unique<TVAccess>();
    EXPECT_TRUE(OpenOn(a.get(), table, file));
    return a;
  }
  // Opens the file in the temporary directory. Status 12 leads to a create and a second open;
  // another status than 0 makes it fail at once.
  bool OpenOn(TVAccess* a, const char* table, const char* file) {
    a->SetRefreshLocations(false);
    a->SetRequireOpen(true);
    a->SetDdfPath(Dir.path() + QLatin1Char('/'));
    a->SetTableName(QString::fromLatin1(table));
    a->SetLocation(Dir.path() + QLatin1Char('/') + QString::fromLatin1(file));
    int s = a->Open();
    if (s == 12) {
      // The first record id comes from the table definition and has to be set before Create.
      a->SetFirstRecordId(servalo::dictionary::FindTableDefinition(table)->FirstRecordId);
      if (a->Create(0) != 0) return false;
      s = a->Open();
    }
    return s == 0;
  }
  // How the windows open their own controls here.
  std::function<bool(int, TVAccess*)> Opener() {
    // Captures the fixture, so a window that holds this function must not outlive the test. A
    // number without a case of its own gets the position table.
    return [this](int n, TVAccess* c) {
      switch (n) {
        case 6: return OpenOn(c, "MAT_Table", "KZ_MAT_1.DAT");
        case 9: return OpenOn(c, "LEI_Table", "KZ_LEI_1.DAT");
        case 22: return OpenOn(c, "PMA_Table", "KZ_PMA_1.DAT");
        case 56: return OpenOn(c, "GRP_Table", "KZ_GRP_1.DAT");
        default: return OpenOn(c, "POS_Table", "KZ_LTP_1.DAT");
      }
    };
  }
  // Values are read as UTF-8, names as Latin-1. A field that can't be set fails the test under its
  // name, but the remaining fields are still written.
  static void Set(TVAccess& a, const TFields& fields) {
    for (const auto& [name, value] : fields)
      EXPECT_TRUE(a.SetFieldValue(QString::fromLatin1(name), QString::fromUtf8(value))) << name;
  }
  static double D(TVAccess& a, const char* name) { return TVAccessFieldBuffer(a).FieldDouble(QString::fromLatin1(name)); }
  // Trimmed, so that blanks around a stored text play no part in a comparison.
  static QString T(TVAccess& a, const char* name) { return a.FieldValue(QString::fromLatin1(name)).trimmed(); }
  // Inserts one position under the project and returns its record position, the handle that Link
  // and Read take. The link fields are left to Link.
  int32_t InsertPosition(const QString& number, const TFields& fields) {
    Pos->ClearBuffer();
    SetChainKey(*Pos, kProject, QString(), QString(), number);
    Set(*Pos, {{"KZ", "P"}, {"NACHTRAG", "False"}});
    // Factors 1 and the wage from the time on every level, as positions from master data come.
    for (int l = 1; l <= 3; ++l) {
      Pos->SetFieldValue(QStringLiteral("KALKON%1").arg(l), QStringLiteral("True"));
      for (int t = 1; t <= 5; ++t) Pos->SetFieldValue(QStringLiteral("FAKTOR%1%2").arg(t).arg(l), QStringLiteral("1"));
    }
    // Written after the defaults, so a test's own value wins over a factor of 1 or a KALKON of
    // True.
    Set(*Pos, fields);
    EXPECT_EQ(Pos->Insert(), 0);
    return Pos->Position();
  }
  // Chains the records in the given order through NAECHST and makes the first one the head's
  // ERSTEPOS. Link({a, b, c}) writes b, c and 0; a lastNext of a closes the chain to a loop. The
  // list must not be empty because front() is read, and VOR is not touched.
  void Link(const std::vector<int32_t>& chain, int32_t lastNext = 0) {
    for (size_t i = 0; i < chain.size(); ++i) {
      Pos->SetPosition(chain[i]);
      ASSERT_EQ(Pos->GetDirect(), 0);
      Pos->SetFieldValue(QStringLiteral("NAECHST"), QString::number(i + 1 < chain.size() ? chain[i + 1] : lastNext));
      ASSERT_EQ(Pos->Update(), 0);
    }
    Head->SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(chain.front()));
    ASSERT_EQ(Head->Update(), 0);
  }
  // Loads a record into Pos, since the dialogs start from what the buffer holds and not from a
  // position number.
  void Read(int32_t at) {
    Pos->SetPosition(at);
    ASSERT_EQ(Pos->GetDirect(), 0);
  }
  template <class W>
  void ShowWindow(W& w) {
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // TypeInto insists on keyboard focus, which a control gets only in the active window.
    w.activateWindow();
    QApplication::processEvents();
  }
  // Works a field as a user would: click, delete the old content, type, and leave with Tab.
  // Leaving matters, because a line edit reports its editing as finished on Return or on loss of
  // focus, not while keys are typed.
  void TypeInto(QLineEdit* e, const QString& text) {
    QTest::mouseClick(e, Qt::LeftButton, {}, e->rect().center());
    QApplication::processEvents();
    ASSERT_TRUE(e->hasFocus());
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, text);
    QTest::keyClick(e, Qt::Key_Tab);
    QApplication::processEvents();
  }

  // Declared before the accesses and therefore destroyed after them, so the directory is removed
  // only once they are gone.
  QTemporaryDir Dir;
  std::unique_ptr<TVAccess> Head, Pos, Mat, Lei, Grp;
  QStringList Shown;
};

// ---- manual prices ----------------------------------------------------------------------------

TEST_F(PriceDialogs, ManualMaterialOnLevelTwoReachesAllLevelsAndClearsTheFixedPrices) {
  // Time, wage and material price are set on level 2 alone, so a value found later on level 1 or 3
  // must have been spread by the dialog. The fixed price 99 must give way to a calculated one.
  const int32_t at = InsertPosition(QStringLiteral("10"), {{"MENGE01", "2"}, {"EM", "Stk"}, {"STDLOHN2", "60"},
                                                           {"ZEIT12", "30"}, {"NETTO22", "10"}, {"FESTON1", "True"},
                                                           {"FESTON2", "True"}, {"FESTON3", "True"}, {"PREIS2", "99"}});
  Read(at);
  TManuelPreise w(nullptr, Opener());
  w.OpenPosition(Head.get(), Pos.get(), 2);
  ShowWindow(w);
  EXPECT_EQ(w.Label1->text(), QStringLiteral("Festpreis:"));
  EXPECT_FALSE(w.Panel2->isVisible());
  EXPECT_EQ(w.Label3->text(), QStringLiteral("Zeit (Min.)"));
  EXPECT_DOUBLE_EQ(w.MKLKZeit->AsFloat(), 30);
  TypeInto(w.MKLKMaterial, QStringLiteral("50"));
  // The last digit of these field names is the level. The time was not typed, yet it has to reach
  // all three levels along with the material.
  for (int l = 1; l <= 3; ++l) {
    SCOPED_TRACE(l);
    EXPECT_NEAR(D(*Pos, qPrintable(QStringLiteral("NETTO2%1").arg(l))), 50, 1e-9);
    EXPECT_NEAR(D(*Pos, qPrintable(QStringLiteral("ZEIT1%1").arg(l))), 30, 1e-9);
    EXPECT_EQ(T(*Pos, qPrintable(QStringLiteral("FESTON%1").arg(l))), QStringLiteral("False"));
    // Level 2 is the only one with an hourly wage in the record, so the exact price is checked
    // there and the others need only be above 0.
    EXPECT_GT(D(*Pos, qPrintable(QStringLiteral("PREIS%1").arg(l))), 0);
  }
  // Level 2: 30 min at 60/h is 30.00 wage, plus 50.00 material.
  EXPECT_NEAR(D(*Pos, "PREIS2"), 80, 1e-9);
  EXPECT_NEAR(w.MKLK_EP->AsFloat(), 80, 1e-9);
  // 80.00 for one unit times the quantity 2.
  EXPECT_NEAR(w.MKLK_GP->AsFloat(), 160, 1e-9);
  EXPECT_EQ(w.Label1->text(), QStringLiteral("Festpreis:"));
  TypeInto(w.MKLKSonst, QStringLiteral("-5"));
  EXPECT_EQ(w.MKLKSonst->palette().color(QPalette::Text), QColor(Qt::red));
  // Read on level 3 although the window works on level 2, which shows that this field spreads too.
  EXPECT_NEAR(D(*Pos, "NETTO53"), -5, 1e-9);
  QTest::mouseClick(w.SpeedButton1, Qt::LeftButton);
  EXPECT_EQ(w.result(), int(QDialog::Accepted));
  EXPECT_EQ(w.PositionTable(), Pos.get());
}

TEST_F(PriceDialogs, ManualTimeInIndustrialHoursIsStoredInMinutes) {
  const int32_t at = InsertPosition(QStringLiteral("10"), {{"MENGE01", "1"}, {"STDLOHN1", "60"}});
  Read(at);
  // Unit 4 is industrial hours. It is set before the window is built, so caption and input both
  // have to follow it.
  BTRVI::TimeSwitch = 4;
  TManuelPreise w(nullptr, Opener());
  w.OpenPosition(Head.get(), Pos.get(), 1);
  ShowWindow(w);
  EXPECT_EQ(w.Label3->text(), QStringLiteral("Zeit (Indu.Std.)"));
  TypeInto(w.MKLKZeit, QStringLiteral("1,5"));
  // 1,5 hours are 1.5 * 60 = 90 minutes, stored on level 1 and carried to level 3.
  EXPECT_NEAR(D(*Pos, "ZEIT11"), 90, 1e-9);
  EXPECT_NEAR(D(*Pos, "ZEIT13"), 90, 1e-9);
  // At 60 per hour a minute costs 1.00, hence the same 90 as the minutes.
  EXPECT_NEAR(w.MKLKLohn->AsFloat(), 90, 1e-9);
}

TEST_F(PriceDialogs, CopperPanelShowsThePricesWithCopper) {
  const int32_t at = InsertPosition(QStringLiteral("10"), {{"MENGE01", "2"}, {"PREIS1", "10"}, {"GESAMT", "20"}});
  Read(at);
  TManuelPreiseLogic k;
  k.PositionTable = Pos.get();
  const TManuelPreiseLogic::TCopper c = k.CopperDisplay(1.5);
  // Copper of 1.5 per unit on a price of 10 gives 11.5, times the quantity 2 gives 23, and the
  // copper share of the total is 1.5 * 2 = 3.
  EXPECT_NEAR(c.EPinklCU, 11.5, 1e-9);
  EXPECT_NEAR(c.GPinklCU, 23, 1e-9);
  EXPECT_NEAR(c.Gesamt, 3, 1e-9);
  // With MitCU on, the panel shows only while Kupferinkl is off.
  for (bool included : {false, true}) {
    SCOPED_TRACE(included);
    BTRVI::MitCU = true;
    BTRVI::Kupferinkl = included;
    TManuelPreise w(nullptr, Opener());
    w.OpenPosition(Head.get(), Pos.get(), 1);
    ShowWindow(w);
    EXPECT_EQ(w.Panel2->isVisible(), !included);
  }
}

// ---- percentage position ---------------------------------------------------------------------

TEST_F(PriceDialogs, PercentListShowsTextOrQuantityPositionsAndEndsOnALoop) {
  // Four kinds of element: 10 has text and quantity, 15 has text but KENNUNG Z, 20 has neither
  // text nor quantity, and 30 has a quantity alone. Only 10 and 30 may be listed.
  const int32_t a = InsertPosition(QStringLiteral("10"), {{"POSBEZ1", "Kessel"}, {"POSBEZ2", "warten"}, {"MENGE01", "1"}});
  const int32_t sub = InsertPosition(QStringLiteral("15"), {{"KENNUNG", "Z"}, {"POSBEZ1", "Zwischensumme"}});
  const int32_t empty = InsertPosition(QStringLiteral("20"), {});
  const int32_t qty = InsertPosition(QStringLiteral("30"), {{"MENGE01", "5"}});
  Link({a, sub, empty, qty}, a);  // the last element points back to the first
  TDocProzPosLogic k;
  k.OpenPercentPosition(Head.get(), Pos.get(), false);
  // The walk gets its own access, so that the record in Pos's buffer is not replaced on the way.
  auto walker = Open("POS_Table", "KZ_LTP_1.DAT");
  // That this call returns is part of the check: the chain never reaches a NAECHST of 0, so the
  // walk has to notice that it is back at 10.
  const QStringList lines = k.FillPositionList(*walker);
  ASSERT_EQ(lines.size(), 2) << lines.join(QLatin1Char('/')).toStdString();
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral(" |  | 10 | Kessel"))) << lines[0].toStdString();
  EXPECT_TRUE(lines[0].contains(QStringLiteral("warten")));
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral(" |  | 30 | "))) << lines[1].toStdString();

  // Three picks: beginning, end, a new beginning.
  k.PickLine(lines[0]);
  EXPECT_EQ(k.vonP, QStringLiteral("10"));
  k.PickLine(lines[1]);
  EXPECT_EQ(k.bisP, QStringLiteral("30"));
  k.PickLine(lines[1]);
  EXPECT_EQ(k.vonP, QStringLiteral("30"));
  EXPECT_TRUE(k.bisP.isEmpty());
}

// A head whose first element a front insert left stale: the list starts at the chain's true
// first element.
TEST_F(PriceDialogs, PercentListStartsAtTheTrueFirstElement) {
  const int32_t a = InsertPosition(QStringLiteral("10"), {{"POSBEZ1", "Kessel"}});
  const int32_t b = InsertPosition(QStringLiteral("20"), {{"POSBEZ1", "Brenner"}});
  const int32_t c = InsertPosition(QStringLiteral("30"), {{"POSBEZ1", "Pumpe"}});
  Link({a, b, c});
  // Link writes forward links only, so the backward ones are added here: 20 points back to 10, and
  // 30 to 20.
  for (const auto& [at, vor] : {std::pair{b, a}, std::pair{c, b}}) {
    Read(at);
    Pos->SetFieldValue(QStringLiteral("VOR"), QString::number(vor));
    ASSERT_EQ(Pos->Update(), 0);
  }
  // The head now names 20 as its first element. A walk forward from there would list two lines;
  // position 10 is reached only through the VOR of 20.
  Head->SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(b));
  ASSERT_EQ(Head->Update(), 0);
  TDocProzPosLogic k;
  k.OpenPercentPosition(Head.get(), Pos.get(), false);
  auto walker = Open("POS_Table", "KZ_LTP_1.DAT");
  const QStringList lines = k.FillPositionList(*walker);
  ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('/')).toStdString();
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral(" |  | 10 | Kessel"))) << lines[0].toStdString();
}

TEST_F(PriceDialogs, PercentTakeWritesBaseRangeUnitAndText) {
  // The stored base decides which button index Down starts with: 2 for M, 0 for @. With setText
  // the quantity picks the text, 5 giving Zuschlag and 0 giving Abschlag; without it the position
  // keeps its own text.
  struct TCase {
    const char* stored;
    int down;  // -1: all up
    const char* quantity;
    bool setText;
    const char* base;
    const char* text;
  } cases[] = {
      {"M", 2, "5", true, "M", "Zuschlag"},
      {"M", -1, "0", true, "M", "Abschlag"},
      {"@", 0, "-3", false, "@", "Eigener Text"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.stored);
    // c is a reference into the array, so the pointer difference is the case's index and the
    // numbers run 100, 101, 102.
    const int32_t at = InsertPosition(QString::number(100 + (&c - cases)),
                                      {{"VON_BIS_ART", c.stored}, {"MENGE01", c.quantity}, {"POSBEZ1", "Eigener Text"}});
    Read(at);
    // Emptied in the buffer only, so a text found after Take must have been written by it.
    if (c.setText) Pos->SetFieldValue(QStringLiteral("POSBEZ1"), QString());
    TDocProzPosLogic k;
    k.OpenPercentPosition(Head.get(), Pos.get(), c.setText);
    EXPECT_EQ(k.Down, c.stored[0] == 'M' ? 2 : 0);
    // Stands for the user's choice. With -1 no button is down, and the stored M has to survive
    // Take.
    k.Down = c.down;
    k.Take();
    EXPECT_EQ(T(*Pos, "VON_BIS_ART"), QString::fromLatin1(c.base));
    EXPECT_EQ(T(*Pos, "POSBEZ1"), QString::fromUtf8(c.text));
    EXPECT_EQ(T(*Pos, "EM"), QStringLiteral("%"));
  }
}

TEST_F(PriceDialogs, PercentWindowPicksTheRangeByDoubleClicksAndTakesIt) {
  const int32_t a = InsertPosition(QStringLiteral("10"), {{"POSBEZ1", "Kessel"}});
  const int32_t b = InsertPosition(QStringLiteral("20"), {{"POSBEZ1", "Brenner"}});
  const int32_t pct = InsertPosition(QStringLiteral("30"), {{"VON_BIS_ART", "M"}, {"MENGE01", "3"}});
  Link({a, b, pct});
  Read(pct);
  TDocProzPos w(nullptr, Opener());
  w.OpenPercentPosition(Head.get(), Pos.get(), true);
  ShowWindow(w);
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Prozentposition"));
  EXPECT_TRUE(w.Base[0]->isVisible());
  for (int i = 1; i < TDocProzPosLogic::kBases; ++i) EXPECT_FALSE(w.Base[i]->isVisible()) << i;
  // The record's M checks this button although it is hidden, and M is still the base after the
  // window is taken.
  EXPECT_TRUE(w.Base[2]->isChecked());
  // The percentage position itself has a quantity and is listed too.
  ASSERT_EQ(w.PosBox->count(), 3);
  // The order of rows matters: the first double click sets the beginning of the range, the second
  // its end.
  for (int row : {0, 1}) {
    QListWidgetItem* item = w.PosBox->item(row);
    const QPoint at = w.PosBox->visualItemRect(item).center();
    // visualItemRect gives viewport coordinates, so the clicks go to the viewport and not to the
    // list itself.
    QTest::mouseClick(w.PosBox->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(w.PosBox->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
  }
  EXPECT_EQ(w.vonP->text(), QStringLiteral("10"));
  EXPECT_EQ(w.bisP->text(), QStringLiteral("20"));
  QTest::mouseClick(w.TButtonWeiter, Qt::LeftButton);
  EXPECT_EQ(w.result(), int(QDialog::Accepted));
  EXPECT_EQ(T(*Pos, "VON_BIS_ART"), QStringLiteral("M"));
  EXPECT_EQ(T(*Pos, "VP_POSNR"), QStringLiteral("10"));
  EXPECT_EQ(T(*Pos, "BP_POSNR"), QStringLiteral("20"));
  // The record had no text, so the quantity 3 brings in Zuschlag.
  EXPECT_EQ(T(*Pos, "POSBEZ1"), QStringLiteral("Zuschlag"));
  EXPECT_EQ(T(*Pos, "EM"), QStringLiteral("%"));
}

// ---- fixed prices ----------------------------------------------------------------------------

TEST_F(PriceDialogs, FixedPriceChoices) {
  Mat->ClearBuffer();
  // These prices are for 100 pieces. With MitPreisEinh on, 250 is taken as 2.5, 300 as 3 and 120
  // as 1.2; with it off, 250 stays 250.
  Set(*Mat, {{"M_Konto", "4711"}, {"Festpr1", "250"}, {"Festpr2", "0"}, {"Verkauf", "300"}, {"Werkpreis", "120"},
             {"Preiseinheit", "100"}});
  ASSERT_EQ(Mat->Insert(), 0);
  Mat->ClearBuffer();
  // A price unit of 0 can't be divided by, which is what this article is for.
  Set(*Mat, {{"M_Konto", "4712"}, {"Festpr1", "8"}, {"Preiseinheit", "0"}});
  ASSERT_EQ(Mat->Insert(), 0);
  Lei->ClearBuffer();
  Set(*Lei, {{"L_Konto", "L1"}, {"Festpr3", "45"}, {"VK", "55"}});
  ASSERT_EQ(Lei->Insert(), 0);
  auto mat = Open("MAT_Table", "KZ_MAT_1.DAT");
  auto lei = Open("LEI_Table", "KZ_LEI_1.DAT");
  // ChosenKind tells the source of a price: 0 fixed, 1 sale, 2 special. It is set even where the
  // price is 0, as for the unknown account 9999 or the special price of a service.
  struct TCase {
    const char* kind;
    const char* account;
    bool perUnit;
    char take;  // '1'..'9' fixed price, 'V', 'S'
    double price;
    int priceKind;
  } cases[] = {
      {"M", "4711", true, '1', 2.5, 0}, {"M", "4711", false, '1', 250, 0}, {"M", "4711", true, '2', 0, 0},
      {"M", "4711", true, 'V', 3, 1},   {"M", "4711", true, 'S', 1.2, 2},  {"M", "9999", true, 'V', 0, 1},
      {"M", "9999", true, 'S', 0, 2},   {"S", "L1", true, '3', 45, 0},     {"S", "L1", true, 'V', 55, 1},
      {"S", "L1", true, 'S', 0, 2},     {"M", "4712", true, '1', 8, 0},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.kind << " " << c.account << " " << c.take << " per unit " << c.perUnit);
    BTRVI::MitPreisEinh = c.perUnit;
    TFestpreisLogic k;
    k.SetTables(mat.get(), lei.get());
    k.SetArticle(QString::fromLatin1(c.kind), QString::fromLatin1(c.account));
    k.Load();
    if (QString::fromLatin1(c.account) == QLatin1String("9999")) {
      EXPECT_FALSE(k.Found);
      // The list comes from a free function and not from k, so prices of the case before would
      // show here if loading an unknown article left them standing.
      for (double p : FixedPriceList()) EXPECT_EQ(p, 0);
    }
    // The digits count from 1 but TakeFixed from 0, so '1' asks for index 0, which is Festpr1.
    const double got = c.take == 'V' ? k.TakeSale() : c.take == 'S' ? k.TakeSpecial() : k.TakeFixed(c.take - '1');
    EXPECT_NEAR(got, c.price, 1e-9);
    EXPECT_EQ(k.ChosenKind, c.priceKind);
    if (QString::fromLatin1(c.account) == QLatin1String("4712")) {
      // The 0 was replaced by 1 in the buffer, and so the price of 8 comes out unchanged.
      EXPECT_EQ(T(*mat, "Preiseinheit"), QStringLiteral("1"));
    }
  }
}

TEST_F(PriceDialogs, FixedPriceWindowTakesByReturnAndByKey) {
  Lei->ClearBuffer();
  Set(*Lei, {{"L_Konto", "L1"}, {"Festpr2", "45"}, {"VK", "55"}});
  ASSERT_EQ(Lei->Insert(), 0);
  {
    TForm_Festpreis w(nullptr, Opener());
    w.SetArticle(QStringLiteral("S"), QStringLiteral("L1"));
    ShowWindow(w);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Festpreise"));
    EXPECT_EQ(w.Label1->text(), QStringLiteral("Leistung"));
    // A service has no special price, so its button is hidden; the material window further down
    // shows it.
    EXPECT_FALSE(w.SEK->isVisible());
    EXPECT_TRUE(w.VK->isVisible());
    EXPECT_TRUE(w.FP->item(1)->text().contains(QStringLiteral("45,00")));
    // The list needs the focus right after showing, since the keys below are sent without a click
    // first.
    ASSERT_TRUE(w.FP->hasFocus());
    // One step down leads from Festpr1 to Festpr2, the 45 that Return then takes.
    QTest::keyClick(w.FP, Qt::Key_Down);
    QTest::keyClick(w.FP, Qt::Key_Return);
    EXPECT_FALSE(w.isVisible());
    EXPECT_NEAR(w.ChosenPrice(), 45, 1e-9);
    EXPECT_EQ(w.ChosenKind(), 0);
  }
  {
    TForm_Festpreis w(nullptr, Opener());
    w.SetArticle(QStringLiteral("S"), QStringLiteral("L1"));
    ShowWindow(w);
    QTest::keyClick(w.FP, Qt::Key_V);
    EXPECT_NEAR(w.ChosenPrice(), 55, 1e-9);
    EXPECT_EQ(w.ChosenKind(), 1);
  }
  {
    TForm_Festpreis w(nullptr, Opener());
    // An unknown article still opens the window; leaving it by the button yields a price of 0.
    w.SetArticle(QStringLiteral("M"), QStringLiteral("fehlt"));
    ShowWindow(w);
    EXPECT_TRUE(w.SEK->isVisible());
    EXPECT_EQ(w.Label1->text(), QStringLiteral("Material"));
    QTest::mouseClick(w.SpeedButton1, Qt::LeftButton);
    EXPECT_EQ(w.ChosenPrice(), 0);
  }
}

// ---- calculation group -----------------------------------------------------------------------

TEST_F(PriceDialogs, CalcGroupTakeKeepAndEscape) {
  for (const char* g : {"HEIZ", "SAN", "ZZZ"}) {
    Grp->ClearBuffer();
    Set(*Grp, {{"Konto", g}, {"Bez1", g}});
    ASSERT_EQ(Grp->Insert(), 0);
  }
  const int32_t at = InsertPosition(QStringLiteral("10"), {{"GRUPPE", "HEIZ"}});
  enum TWay { wTake, wKeep, wEscape };
  for (TWay way : {wTake, wKeep, wEscape}) {
    SCOPED_TRACE(int(way));
    // Each round changes only the buffer, never the file, so reading the record again brings HEIZ
    // back as the start state.
    Read(at);
    TKalkGRPForm w(nullptr, Opener());
    w.PositionTable = Pos.get();
    ShowWindow(w);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Kalkulation"));
    EXPECT_EQ(w.OldGroup, QStringLiteral("HEIZ"));
    EXPECT_EQ(w.Gruppe->currentText(), QStringLiteral("HEIZ"));
    // The user picks another group; the bound list writes it into the buffer at once.
    const int san = w.Gruppe->findText(QStringLiteral("SAN"));
    ASSERT_GE(san, 0);
    w.Gruppe->setCurrentIndex(san);
    QApplication::processEvents();
    if (way == wTake) QTest::mouseClick(w.SB2, Qt::LeftButton);
    if (way == wKeep) QTest::mouseClick(w.SB1, Qt::LeftButton);
    if (way == wEscape) QTest::keyClick(w.Gruppe, Qt::Key_Escape);
    QApplication::processEvents();
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.Accepted, way == wTake);
    // The pick has already put SAN into the buffer, so keeping and Escape both have to write the
    // old group back.
    EXPECT_EQ(T(*Pos, "GRUPPE"), way == wTake ? QStringLiteral("SAN") : QStringLiteral("HEIZ"));
  }
}

// ---- the calls --------------------------------------------------------------------------------

TEST_F(PriceDialogs, RegisteredCallsOpenTheWindows) {
  RegisterPriceDialogCalls();
  TFixedPriceCall call;
  call.Kind = QStringLiteral("M");
  call.Account = QStringLiteral("fehlt");
  // The window opens modally; the user leaves it with Escape.
  QTimer::singleShot(200, [] {
    if (QWidget* w = QApplication::activeModalWidget()) QTest::keyClick(w, Qt::Key_Escape);
  });
  // Escape leaves the price at 0, which the hook reports as false.
  EXPECT_FALSE(ShowFixedPrice(nullptr, call));
  EXPECT_EQ(call.Price, 0);
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();
  // The hooks outlive the test, so each is emptied again.
  SetManualPricesHook({});
  SetPercentPositionHook({});
  SetFixedPriceHook({});
  SetCalcGroupHook({});
}

}  // namespace
