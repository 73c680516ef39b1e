// The open items: the layout of KZ_OP_1.DAT, the rows read from the file (side, order, limit,
// dates, balance), the rows from the accounting product through the fake driver (paid amount,
// messages, client change), and the window as a user sees it.
#include "BTRVIParams.h"
#include "DateTimeUtil.h"
#include "DictionarySetup.h"
#include "FakeOfckControl.h"
#include "FormControll.h"
#include "InstallationSettings.h"
#include "Messages.h"
#include "OPAnzeigen.h"
#include "OpenItemsCall.h"
#include "OpenItemsWindow.h"
#include "TRegistry.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "VAccessFieldBuffer.h"
#include "ZR_OFCK.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace servalo::dictionary;

// Pins the record layout field by field, since a field with another offset or size would read
// other bytes. The numbers fit together: Belegdatum at 57 with 8 bytes ends where BelegNr begins
// (65), and the 10 bytes of BelegNr end where Buchtext begins (75).
TEST(OpenItemTables, LayoutOfTheOpenItemsFile) {
  const TTableDef* t = FindTableDefinition("OP_Table");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Location, "KZ_OP_1.DAT");
  EXPECT_EQ(t->RecordLength, 487);
  EXPECT_TRUE(ValidateTableDef(*t).empty());
  struct Row {
    const char* name;
    uint8_t type;
    int offset, size;
  };
  const Row rows[] = {{"EinAus", dtString, 6, 1},      {"Konto", dtString, 7, 10},
                      {"Belegdatum", dtFloat, 57, 8},  {"BelegNr", dtLString, 65, 10},
                      {"Buchtext", dtLString, 75, 50}, {"ZlGerWartet", dtFloat, 188, 8},
                      {"Brutto1", dtReal6, 220, 6},    {"Nochoffen", dtReal6, 292, 6},
                      {"Bezahlt", dtReal6, 298, 6},    {"Mahnstufe", dtUnsigned, 326, 1},
                      {"Mahndate1", dtFloat, 327, 8},  {"Mahndate2", dtFloat, 335, 8},
                      {"Mahndate3", dtFloat, 343, 8},  {"RADate", dtFloat, 351, 8}};
  for (const Row& r : rows) {
    const TFieldDef* f = FindField(*t, r.name);
    // A missing field has to end the test here, because the next lines dereference f; the name is
    // added to the message to tell the rows apart.
    ASSERT_NE(f, nullptr) << r.name;
    EXPECT_EQ(f->DataType, r.type) << r.name;
    EXPECT_EQ(f->Offset, r.offset) << r.name;
    EXPECT_EQ(f->Size, r.size) << r.name;
  }
  ASSERT_EQ(t->Indexes.size(), 1u);
  // The segment order is what the row order rests on: side and account first keep the items of one
  // account together, then date and number sort them. Each segment carries the duplicates flag, so
  // two items with the same four values can both be stored.
  const auto& k = t->Indexes[0].Segments;
  ASSERT_EQ(k.size(), 4u);
  const char* names[] = {"EinAus", "Konto", "Belegdatum", "BelegNr"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(k[i].Field, names[i]);
    EXPECT_TRUE(k[i].Flags & kfDuplicates);
  }
}

// One item to be written by Seed. The tests fill it by position, so a new field belongs at the end
// or the lists below shift. The texts are plain pointers and must live until Seed has run. An item
// without a level has level 0, and one without a due date gets no expected payment date.
struct TItem {
  const char* side;
  const char* konto;
  QDate date;
  const char* number;
  double gross, open;
  int level = 0;
  QDate due = {};
  const char* text = "Rechnung";
};

class OpenItems : public ::testing::Test {
 protected:
  // Builds a complete installation in a temporary folder: paths first, then the dictionary files,
  // then the form controller that opens the tables. A failed ASSERT ends SetUp; gtest then skips
  // the test body but still calls TearDown.
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    BTRVI::ResetToInitialValues();
    BTRVI::RootPath = FDir.path() + QLatin1Char('/');
    // Written with backslashes, while the folder itself is made with slashes below; both have to
    // lead to the same place.
    BTRVI::DataDir = BTRVI::RootPath + QStringLiteral("DATA\\BASE\\");
    BTRVI::UserDataDir = BTRVI::RootPath + QStringLiteral("user/");
    QDir().mkpath(BTRVI::UserDataDir);
    ASSERT_TRUE(QDir().mkpath(FDir.path() + QStringLiteral("/DATA/BASE")));
    std::string error;
    ASSERT_TRUE(WriteDictionaryFiles((FDir.path() + QStringLiteral("/DATA/BASE/")).toStdString(),
                                     AllTableDefinitions(), &error))
        << error;
    TRegistry::SetStoreFolders(BTRVI::UserDataDir, BTRVI::RootPath);
    // Collects the message texts and answers OK, so no message box waits for a user. The hook
    // captures this fixture, which is why TearDown has to take it out again.
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages << m.Text;
      return int(mrOk);
    });
    FFc = std::make_unique<TForm_Controll>();
    FormControll = FFc.get();
    RegisterOpenItemsWindow();
  }
  // Undoes the global state in turn: the global pointer goes before the controller it points to,
  // then the hooks, then the paths and switches such as EuroKonv, which would otherwise carry over
  // into the next test.
  void TearDown() override {
    FormControll = nullptr;
    FFc.reset();
    Messages::SetHook({});
    SetOpenItemsHook({});
    BTRVI::ResetToInitialValues();
  }

  void Seed(std::initializer_list<TItem> items) { Seed(std::vector<TItem>(items)); }
  // Writes the items in the order given, so a test can hand them over unsorted and check that the
  // key sorts them. An ASSERT in here returns from Seed only; the calling test goes on.
  void Seed(const std::vector<TItem>& items) {
    TVAccess op;
    ASSERT_TRUE(FFc->OpenTable(41, &op));
    TVAccessFieldBuffer f(op);
    for (const TItem& i : items) {
      // Clears what the previous item left in the buffer; without it an item lacking a due date
      // would keep the one before.
      op.ClearBuffer();
      op.SetFieldValue(QStringLiteral("EinAus"), QString::fromLatin1(i.side));
      op.SetFieldValue(QStringLiteral("Konto"), QString::fromLatin1(i.konto));
      f.SetFieldDouble(QStringLiteral("Belegdatum"), DateTimeUtil::FromQDate(i.date));
      op.SetFieldValue(QStringLiteral("BelegNr"), QString::fromLatin1(i.number));
      // The booking text alone is taken as UTF-8, because the tests use umlauts in it
      // (Wärmepumpe).
      op.SetFieldValue(QStringLiteral("Buchtext"), QString::fromUtf8(i.text));
      if (i.due.isValid()) f.SetFieldDouble(QStringLiteral("ZlGerWartet"), DateTimeUtil::FromQDate(i.due));
      f.SetFieldDouble(QStringLiteral("Brutto1"), i.gross);
      f.SetFieldDouble(QStringLiteral("Nochoffen"), i.open);
      // Paid is derived, so the three amounts agree: gross 100 with 30 open gives 70.
      f.SetFieldDouble(QStringLiteral("Bezahlt"), i.gross - i.open);
      op.SetFieldValue(QStringLiteral("Mahnstufe"), QString::number(i.level));
      // Four different dates are written whatever the level is: 2, 3 and 4 June for Mahndate1 to 3
      // and 5 June for RADate. The date that shows up in a row therefore tells which field it was
      // read from.
      const QDate base(2026, 6, 1);
      for (int l = 1; l <= 3; ++l)
        f.SetFieldDouble(QStringLiteral("Mahndate%1").arg(l), DateTimeUtil::FromQDate(base.addDays(l)));
      f.SetFieldDouble(QStringLiteral("RADate"), DateTimeUtil::FromQDate(base.addDays(4)));
      ASSERT_EQ(op.Insert(), 0);
    }
  }
  // Starts each load with a newly opened table and a new logic object, so neither rows nor a file
  // position of an earlier load can influence the result. Client stays 0, as the items in the file
  // carry no client.
  bool Load(QChar kind, const QString& account) {
    FAccess = std::make_unique<TVAccess>();
    EXPECT_TRUE(FFc->OpenTable(41, FAccess.get()));
    FLogic = TOPShowLogic();
    FLogic.Kind = TOPShowLogic::KindOf(kind);
    FLogic.Account = account;
    return FLogic.LoadFromFile(*FAccess);
  }
  // Enters the fake driver's path in the installation settings, then clears the fake and gives it
  // its data as ini text. FFake controls the driver under the same path, so a test can change the
  // answers between two loads.
  void UseFakeDriver(const QString& ini) {
    ASSERT_TRUE(InstallationSettings::WriteAccountingDriverPath(QStringLiteral(FAKE_OFCK_PATH)));
    ASSERT_TRUE(FFake.Ready());
    FFake.Reset();
    FFake.Configure(ini);
  }

  // Declared first and so destroyed last: the folder is removed after FAccess, which may still
  // hold a table in it, is gone.
  QTemporaryDir FDir;
  std::unique_ptr<TForm_Controll> FFc;
  std::unique_ptr<TVAccess> FAccess;
  TOPShowLogic FLogic;
  QStringList FMessages;
  TFakeOfckControl FFake{QStringLiteral(FAKE_OFCK_PATH)};
};

TEST_F(OpenItems, TheFileGivesTheItemsOfTheAccountsSideInKeyOrder) {
  // R-2 is inserted before R-1 of the same day, and R-0, the oldest, comes last, so insertion
  // order cannot pass for key order. The numbers 10001 and 70001 exist on both sides, which would
  // expose a read that ignores EinAus.
  Seed({{"A", "10001", QDate(2026, 3, 5), "R-2", 200, 200},
        {"A", "10001", QDate(2026, 3, 5), "R-1", 100, 30, 2, QDate(2026, 4, 4), "Wärmepumpe"},
        {"A", "10001", QDate(2026, 1, 9), "R-0", 50, 50, 4},
        {"A", "10002", QDate(2026, 1, 1), "R-9", 999, 999},
        {"E", "10001", QDate(2026, 2, 1), "L-1", 70, 70},
        {"A", "70001", QDate(2026, 2, 1), "X-1", 1, 1},
        {"E", "70001", QDate(2026, 2, 2), "L-7", 80, 80, 1}});
  ASSERT_TRUE(Load('D', QStringLiteral("10001")));
  ASSERT_EQ(FLogic.Rows.size(), 3);
  EXPECT_EQ(FLogic.Rows[0].BelegNr, QStringLiteral("R-0"));
  EXPECT_EQ(FLogic.Rows[1].BelegNr, QStringLiteral("R-1"));
  EXPECT_EQ(FLogic.Rows[2].BelegNr, QStringLiteral("R-2"));
  const TOpenItemRow& r = FLogic.Rows[1];
  // The middle row has each of the checked values filled, with gross, open and paid all different
  // (100, 30, 70), so exchanged fields would be noticed.
  EXPECT_EQ(r.BelegDatum, QStringLiteral("05.03.2026"));
  EXPECT_EQ(r.Faellig, QStringLiteral("04.04.2026"));
  EXPECT_EQ(r.BuText, QStringLiteral("Wärmepumpe"));
  EXPECT_DOUBLE_EQ(r.Brutto, 100);
  EXPECT_DOUBLE_EQ(r.Ausstand, 30);
  EXPECT_DOUBLE_EQ(r.Zahlbetrag, 70);
  EXPECT_EQ(r.MahnDatum, QStringLiteral("03.06.2026"));  // level 2: Mahndate2
  EXPECT_EQ(FLogic.Rows[0].MahnDatum, QStringLiteral("05.06.2026"));  // level 4: RADate
  EXPECT_EQ(FLogic.Rows[2].MahnDatum, QString());  // level 0
  EXPECT_EQ(FLogic.Rows[0].Faellig, QString());    // no expected payment date
  // The balance is what is still open, not the gross.
  EXPECT_DOUBLE_EQ(FLogic.DMSaldo, 280);
  // The open amounts 50 + 30 + 200 make 280; divided by the rate this is about 143.16, hence the
  // tolerance instead of an exact comparison.
  EXPECT_NEAR(FLogic.EuroSaldo, 280 / 1.95583, 1e-9);
  // After the conversion the amounts count as euro already, so the same rows must give 280
  // undivided.
  BTRVI::EuroKonv = true;
  ASSERT_TRUE(Load('D', QStringLiteral("10001")));
  EXPECT_DOUBLE_EQ(FLogic.EuroSaldo, 280);

  // A supplier sees the "E" items only, also where a customer has the same number.
  ASSERT_TRUE(Load('K', QStringLiteral("70001")));
  ASSERT_EQ(FLogic.Rows.size(), 1);
  EXPECT_EQ(FLogic.Rows[0].BelegNr, QStringLiteral("L-7"));
  ASSERT_TRUE(Load('K', QStringLiteral("10001")));
  ASSERT_EQ(FLogic.Rows.size(), 1);
  EXPECT_EQ(FLogic.Rows[0].BelegNr, QStringLiteral("L-1"));
  ASSERT_TRUE(Load('D', QStringLiteral("70001")));
  ASSERT_EQ(FLogic.Rows.size(), 1);
  EXPECT_EQ(FLogic.Rows[0].BelegNr, QStringLiteral("X-1"));
  EXPECT_TRUE(FMessages.isEmpty());
}

TEST_F(OpenItems, NoItemsIsSaidAndNothingShown) {
  Seed({{"A", "10001", QDate(2026, 3, 5), "R-1", 100, 30}});
  // Account 1000 is the beginning of the stored 10001 and must not match it, and an empty account
  // must not match everything.
  for (const char* account : {"10003", "1000", ""}) {
    FMessages.clear();
    EXPECT_FALSE(Load('D', QString::fromLatin1(account))) << account;
    EXPECT_TRUE(FLogic.Rows.isEmpty());
    EXPECT_EQ(FMessages, QStringList{QStringLiteral("Keine offene Posten gefunden!")});
  }
  FMessages.clear();
  // The number exists, but on the customer side only, so a supplier gets the message as well.
  EXPECT_FALSE(Load('K', QStringLiteral("10001")));
  EXPECT_EQ(FMessages.size(), 1);
}

// Stores 1200 items, 200 more than the limit, to show that the limit cuts off the end of the key
// order and not the items inserted last.
TEST_F(OpenItems, AtMostAThousandRowsTheFirstInKeyOrder) {
  std::vector<TItem> items;
  std::vector<QByteArray> numbers;
  numbers.reserve(1200);
  // 7919 and 1200 have no common divisor, so the remainders run through 0 to 1199 once each in
  // scattered order: B10000, B10719, B10238 and so on. The list is filled completely before the
  // items take pointers into its texts.
  for (int i = 0; i < 1200; ++i) numbers.push_back(QByteArray("B") + QByteArray::number(10000 + (i * 7919) % 1200));
  for (int i = 0; i < 1200; ++i)
    items.push_back({"A", "10001", QDate(2026, 1, 1).addDays(i % 3 == 0 ? 0 : 1), numbers[size_t(i)].constData(), 1, 1});
  Seed(items);
  ASSERT_TRUE(Load('D', QStringLiteral("10001")));
  ASSERT_EQ(FLogic.Rows.size(), 1000);
  // 400 items of the first day come first, in number order, then those of the second day.
  EXPECT_EQ(FLogic.Rows[0].BelegDatum, QStringLiteral("01.01.2026"));
  EXPECT_EQ(FLogic.Rows[399].BelegDatum, QStringLiteral("01.01.2026"));
  EXPECT_EQ(FLogic.Rows[400].BelegDatum, QStringLiteral("02.01.2026"));
  // Within a day the numbers must rise strictly. Comparing them as text is enough, since each is a
  // B followed by five digits.
  for (int i = 1; i < 1000; ++i) {
    if (FLogic.Rows[i].BelegDatum == FLogic.Rows[i - 1].BelegDatum) {
      ASSERT_LT(FLogic.Rows[i - 1].BelegNr, FLogic.Rows[i].BelegNr) << i;
    }
  }
  // Each item has 1 open, so 1000 proves that the 200 items left out are not in the balance
  // either.
  EXPECT_DOUBLE_EQ(FLogic.DMSaldo, 1000);
}

TEST_F(OpenItems, TheProductGivesItemsBalanceAndMessages) {
  // The accounts and item lists are keyed client/kind/account, so 2/4/10001 is customer 10001 of
  // client 2. An item line holds number, document date, due date, text, gross, open, currency and
  // dunning date. The amounts are German texts: 1.100,00 has to arrive as 1100.
  UseFakeDriver(QStringLiteral(
      "[Mandanten]\n1=Musterfirma GmbH\n2=Zweigstelle Nord\n[Treiber]\nMandant=2\n"
      "[Konten]\n1/4/10001=130,00\n2/4/10001=5,00\n1/2/70001=0,00\n"
      "[OP 1/4/10001]\n1=R-100|05.03.2026|04.04.2026|Heizung|100,00|30,00|EUR|\n"
      "2=R-101|06.03.2026|05.04.2026|Kessel|1.100,00|100,00|EUR|20.04.2026\n"
      "[OP 2/4/10001]\n1=N-1|01.02.2026||Nord|5,00|5,00|EUR|\n"));
  TZR_OFCK ofck;
  bool usable = true;
  FLogic.Client = 1;
  FLogic.Kind = 4;
  FLogic.Account = QStringLiteral("10001");
  ASSERT_TRUE(FLogic.LoadFromAccounting(ofck, usable));
  ASSERT_EQ(FLogic.Rows.size(), 2);
  EXPECT_DOUBLE_EQ(FLogic.Rows[0].Brutto, 100);
  EXPECT_DOUBLE_EQ(FLogic.Rows[0].Ausstand, 30);
  // The item line has no paid amount; it follows from gross less open, 100 - 30.
  EXPECT_DOUBLE_EQ(FLogic.Rows[0].Zahlbetrag, 70);
  EXPECT_DOUBLE_EQ(FLogic.Rows[1].Brutto, 1100);
  EXPECT_EQ(FLogic.Rows[1].MahnDatum, QStringLiteral("20.04.2026"));
  EXPECT_EQ(FLogic.Rows[0].Waehrung, QStringLiteral("EUR"));
  EXPECT_EQ(FLogic.EuroSaldoText, QStringLiteral("130,00"));
  EXPECT_TRUE(FMessages.isEmpty());

  // "&Mandant": the client chosen in the product's list, the items loaded again.
  QString name;
  // The fake's list answers with client 2, set as Mandant under Treiber. The call takes over
  // number and name and loads again in one step, so the rows of client 1 must be gone afterwards.
  ASSERT_TRUE(FLogic.ChangeClient(ofck, nullptr, usable, name));
  EXPECT_EQ(FLogic.Client, 2);
  EXPECT_EQ(name, QStringLiteral("Zweigstelle Nord"));
  ASSERT_EQ(FLogic.Rows.size(), 1);
  EXPECT_EQ(FLogic.Rows[0].BelegNr, QStringLiteral("N-1"));

  // An account the product does not know, and the product's refusals.
  struct Case {
    const char* ini;
    int client, kind;
    const char* account;
    QString message;
  };
  const Case cases[] = {
      {"", 1, 4, "10009", TOPShowLogic::NoItemsText()},
      {"[Konten]\n1/2/70001=0,00\n", 1, 2, "70001", TOPShowLogic::NoItemsText()},
      {"[Konten]\n1/4/10001=1\n[Ergebnisse]\nOFCK_InitHoleOP=-36\n", 1, 4, "10001", TOPShowLogic::NoProductText()},
      {"[Konten]\n1/4/10001=1\n[Ergebnisse]\nOFCK_InitHoleOP=-3\n", 1, 4, "10001", QStringLiteral("Datenbank-Fehler")},
      {"[Ergebnisse]\nOFCK_ExistiertKonto=-36\n", 1, 4, "10001", TOPShowLogic::NoProductText()},
      {"[Ergebnisse]\nOFCK_ExistiertKonto=-4\n", 1, 4, "10001", QStringLiteral("Unbekannter FehlerCode: -4")},
  };
  // The same logic object runs through the cases and still holds the row of client 2 at the start,
  // so the empty list also shows that a refused load clears the old rows.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ini);
    FFake.Reset();
    FFake.Configure(QString::fromUtf8(c.ini));
    FMessages.clear();
    FLogic.Client = c.client;
    FLogic.Kind = c.kind;
    FLogic.Account = QString::fromLatin1(c.account);
    EXPECT_FALSE(FLogic.LoadFromAccounting(ofck, usable));
    EXPECT_TRUE(FLogic.Rows.isEmpty());
    EXPECT_EQ(FMessages, QStringList{c.message});
  }
  // A status other than ready is named; the items are still asked for.
  FFake.Reset();
  // The status is -3, yet the account and one item are there: the load has to give the message and
  // still succeed.
  FFake.Configure(QStringLiteral("[Treiber]\nStatus=-3\n[Konten]\n1/4/10001=1\n[OP 1/4/10001]\n1=R|||x|1|1||\n"));
  FMessages.clear();
  FLogic.Client = 1;
  FLogic.Kind = 4;
  FLogic.Account = QStringLiteral("10001");
  EXPECT_TRUE(FLogic.LoadFromAccounting(ofck, usable));
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("Datenbank-Fehler")});
  // The flag was not set again since the refusals above, so this checks its value after the whole
  // series of loads.
  EXPECT_TRUE(usable);
}

// Checks the window as displayed, cell texts included, so the formats of dates and amounts are
// covered too. The width is fixed at 660, while the height can change between 135 and 520.
TEST_F(OpenItems, TheWindowShowsTheFilesItems) {
  Seed({{"A", "10001", QDate(2026, 3, 5), "R-1", 1234.5, 30, 2, QDate(2026, 4, 4), "Wärmepumpe"},
        {"A", "10001", QDate(2026, 3, 6), "R-2", 200, 200}});
  auto w = std::make_unique<TOPShow>();
  ASSERT_TRUE(w->LoadOpenItems('D', 1, QStringLiteral("10001")));
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Offene Posten"));
  EXPECT_EQ(w->minimumWidth(), 660);
  EXPECT_EQ(w->maximumWidth(), 660);
  EXPECT_EQ(w->minimumHeight(), 135);
  EXPECT_EQ(w->maximumHeight(), 520);
  QAbstractItemModel* m = w->OPTable->model();
  const QStringList captions = {"Belegnr.", "Bel.dat", "Fällig", "Brutto", "Ausstand", "", "Bu.Text", "Zahlbetrag", "Mahndat."};
  for (int c = 0; c < captions.size(); ++c)
    EXPECT_EQ(m->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(), captions[c]);
  ASSERT_EQ(m->rowCount(), 2);
  auto cell = [m](int r, int c) { return m->index(r, c).data().toString(); };
  EXPECT_EQ(cell(0, 0), QStringLiteral("R-1"));
  EXPECT_EQ(cell(0, 1), QStringLiteral("05.03.2026"));
  EXPECT_EQ(cell(0, 2), QStringLiteral("04.04.2026"));
  EXPECT_EQ(cell(0, 3), QStringLiteral("1.234,50"));
  EXPECT_EQ(cell(0, 4), QStringLiteral("30,00"));
  EXPECT_EQ(cell(0, 6), QStringLiteral("Wärmepumpe"));
  // 1234.50 less 30 gives 1204.50. This column is expected without a thousands separator, whereas
  // the gross column shows one.
  EXPECT_EQ(cell(0, 7), QStringLiteral("1204,50"));
  EXPECT_EQ(cell(0, 8), QStringLiteral("03.06.2026"));
  EXPECT_EQ(w->Label2->text(), QStringLiteral("1"));
  // The open amounts 30 + 200, not the gross amounts.
  EXPECT_EQ(w->DMSaldo->text(), QStringLiteral("230,00"));
  EXPECT_TRUE(w->DMSaldo->isVisible());
  EXPECT_TRUE(w->DMLabel->isVisible());
  EXPECT_FALSE(w->SBMandant->isVisible());  // the file has no clients
  EXPECT_TRUE(w->Button_Beenden->isVisible());
  // The button has to close the dialog with Accepted; a window merely hidden would fail the check
  // of the result.
  QTest::mouseClick(w->Button_Beenden, Qt::LeftButton);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(w->result(), QDialog::Accepted);
}

// With EuroKonv set before loading, the open 30 is shown as euro without division, the two DM
// controls disappear and the balance label takes its place at 480.
TEST_F(OpenItems, AfterTheEuroConversionOnlyTheEuroBalanceShows) {
  BTRVI::EuroKonv = true;
  Seed({{"A", "10001", QDate(2026, 3, 5), "R-1", 100, 30}});
  TOPShow w;
  ASSERT_TRUE(w.LoadOpenItems('D', 1, QStringLiteral("10001")));
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  EXPECT_FALSE(w.DMSaldo->isVisible());
  EXPECT_FALSE(w.DMLabel->isVisible());
  EXPECT_TRUE(w.EuroSaldo->isVisible());
  EXPECT_EQ(w.EuroSaldo->text(), QStringLiteral("30,00"));
  EXPECT_EQ(w.SaldoLabel->x(), 480);
}

TEST_F(OpenItems, TheWindowFromTheProductChangesItsClient) {
  // Has to be set before LoadOpenItems, which then takes the items from the driver instead of the
  // file; no file items are seeded here.
  BTRVI::OPSyska = true;
  UseFakeDriver(QStringLiteral(
      "[Mandanten]\n1=Musterfirma GmbH\n2=Zweigstelle Nord\n[Treiber]\nMandant=2\n"
      "[Konten]\n1/4/10001=30,00\n2/4/10001=5,00\n"
      "[OP 1/4/10001]\n1=R-100|05.03.2026|04.04.2026|Heizung|100,00|30,00|EUR|\n"
      "[OP 2/4/10001]\n1=N-1|01.02.2026||Nord|5,00|5,00|EUR|\n2=N-2|02.02.2026||Nord|7,00|7,00|EUR|\n"));
  TOPShow w;
  ASSERT_TRUE(w.LoadOpenItems('D', 1, QStringLiteral("10001")));
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  EXPECT_EQ(w.OPTable->model()->rowCount(), 1);
  EXPECT_EQ(w.OPTable->model()->index(0, 7).data().toString(), QStringLiteral("70,00"));
  EXPECT_EQ(w.EuroSaldo->text(), QStringLiteral("30,00"));
  ASSERT_TRUE(w.SBMandant->isVisible());
  // One click goes the whole way: client list, new client number and name, new rows and new
  // balance.
  QTest::mouseClick(w.SBMandant, Qt::LeftButton);
  EXPECT_EQ(w.Label2->text(), QStringLiteral("2"));
  EXPECT_EQ(w.Label3->text(), QStringLiteral("Zweigstelle Nord"));
  EXPECT_EQ(w.OPTable->model()->rowCount(), 2);
  // The two rows have 5 and 7 open, together 12. Expecting 5,00 shows that the balance is the
  // driver's own text and not a sum of the rows.
  EXPECT_EQ(w.EuroSaldo->text(), QStringLiteral("5,00"));
  EXPECT_TRUE(FMessages.isEmpty());
}

TEST_F(OpenItems, TheCallShowsTheWindowOnlyWithItems) {
  Seed({{"A", "10001", QDate(2026, 3, 5), "R-1", 100, 30}});
  // Nothing may be shown here: a modal window would stop the test, as no timer is waiting to close
  // it yet.
  EXPECT_FALSE(ShowOpenItems(nullptr, 'D', 1, QStringLiteral("10002")));
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("Keine offene Posten gefunden!")});
  // The window is modal: close it once it shows.
  QString seen;
  // Has to be queued before the call, because ShowOpenItems returns only after the window closes.
  // The timer fires inside the event loop of exec, when the window is already visible, reads the
  // first cell and presses the button.
  QTimer::singleShot(0, [&] {
    for (QWidget* top : QApplication::topLevelWidgets())
      if (auto* d = qobject_cast<TOPShow*>(top); d && d->isVisible()) {
        seen = d->OPTable->model()->index(0, 0).data().toString();
        QTest::mouseClick(d->Button_Beenden, Qt::LeftButton);
      }
  });
  EXPECT_TRUE(ShowOpenItems(nullptr, 'D', 1, QStringLiteral("10001")));
  EXPECT_EQ(seen, QStringLiteral("R-1"));
  int calls = 0;
  // A hook set by the caller goes before the real window. It returns true only for exactly the
  // three values passed, so the result proves that they arrive unchanged and that the hook's
  // answer is handed back.
  SetOpenItemsHook([&](QWidget*, QChar kind, int client, const QString& account) {
    ++calls;
    return kind == QLatin1Char('K') && client == 3 && account == QLatin1String("70001");
  });
  EXPECT_TRUE(ShowOpenItems(nullptr, 'K', 3, QStringLiteral("70001")));
  EXPECT_EQ(calls, 1);
}

}  // namespace
