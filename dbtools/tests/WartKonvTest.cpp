// The conversion of old maintenance data: its rules, a run over an old file written through the
// program's own views 70-73 into a data root in a temporary folder, its refusals, a run killed
// in the middle, and the window as a user sees it.
#include "WartKonvForm.h"

#include "BTRVIParams.h"
#include "DMGeraet.h"
#include "DiskSpace64.h"
#include "FormControll.h"
#include "Messages.h"
#include "TRegistry.h"
#include "TVAccess.h"
#include "TestDataRoot.h"
#include "ZRInfo.h"
#include "btrapi.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <map>
#include <memory>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// ---- the rules ------------------------------------------------------------------------------

TEST(WartKonvRules, OldDatesBecomeDates) {
  // Eight digits are read as yyyyMMdd and six as yyMMdd. A day past the month's end falls back to
  // its last day, so 20010229 gives 28.02.2001, but a month outside 1 to 12 is refused. The dotted
  // form gets no such help: 31.02.2024 is no date. Two-digit years turn at 40, so 391231 lies in
  // 2039 and 400101 in 1940.
  const struct {
    const char* text;
    const char* date;  // dd.MM.yyyy; "" a null date; "!" no date
  } cases[] = {
      {"", ""},           {"   ", ""},          {"20000229", "29.02.2000"}, {"20010229", "28.02.2001"},
      {"19000229", "28.02.1900"}, {"20040431", "30.04.2004"}, {"20011301", "!"}, {"20010001", "!"},
      {"15.03.2024", "15.03.2024"}, {"31.02.2024", "!"}, {"990115", "15.01.1999"}, {"391231", "31.12.2039"},
      {"400101", "01.01.1940"}, {"ab0101", "!"},
  };
  for (const auto& c : cases) {
    bool ok = true;
    const QDate d = TWartKonvLogic::ConvertOldDate(QString::fromLatin1(c.text), &ok);
    // The QByteArray makes this a comparison of characters; two bare char pointers would compare
    // addresses.
    if (QByteArray(c.date) == "!") {
      EXPECT_FALSE(ok) << c.text;
    } else {
      EXPECT_TRUE(ok) << c.text;
      // A null date becomes an empty text first, so blank input, which must come back with ok true
      // and no date, fits into the same table.
      EXPECT_EQ(d.isNull() ? QString() : d.toString(QStringLiteral("dd.MM.yyyy")), QString::fromLatin1(c.date)) << c.text;
    }
  }
  EXPECT_TRUE(TWartKonvLogic::IsLeapYearKonv(2000));
  EXPECT_FALSE(TWartKonvLogic::IsLeapYearKonv(1900));
  // In the Gregorian calendar 4000 is a leap year, since it divides by 400. The conversion's rule
  // differs, and this line holds it to that.
  EXPECT_FALSE(TWartKonvLogic::IsLeapYearKonv(4000));
}

TEST(WartKonvRules, SalutationsAndSizes) {
  EXPECT_EQ(TWartKonvLogic::RemoveSalutation(QStringLiteral("Herr Meier")), "Meier");
  EXPECT_EQ(TWartKonvLogic::RemoveSalutation(QStringLiteral("Frau Schulz")), "Schulz");
  // Herr goes although it stands inside the text, while Frau at the start stays: not every
  // salutation in a text is removed.
  EXPECT_EQ(TWartKonvLogic::RemoveSalutation(QStringLiteral("Frau und Herr Meier")), "Frau und Meier");
  EXPECT_EQ(TWartKonvLogic::RemoveSalutation(QStringLiteral("Hausmeister")), "Hausmeister");
  EXPECT_EQ(TWartKonvLogic::SizeText(0), "0.00 MB");
  // 3 << 19 is 1572864 bytes, one and a half times 1048576. In the next line int64_t keeps 2048 <<
  // 20, which is 2147483648, from overflowing a 32-bit int.
  EXPECT_EQ(TWartKonvLogic::SizeText(int64_t(3) << 19), "1.50 MB");
  EXPECT_EQ(TWartKonvLogic::SizeText(int64_t(2048) << 20), "2.00 GB");
}

// ---- a data root with an old file -----------------------------------------------------------

class WartKonvTest : public ::testing::Test {
 protected:
  // Points the global paths, the registry store and the form controller at a temporary root before
  // any file is opened. A failed ASSERT here keeps the test body from running; TearDown still
  // runs.
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    ASSERT_EQ(MakeTestDataRoot(FDir.path()), "");
    FData = FDir.path() + QStringLiteral("/DATA/BASE/");
    BTRVI::ResetToInitialValues();
    BTRVI::RootPath = FDir.path() + QStringLiteral("/");
    BTRVI::DataDir = FData;
    BTRVI::UserDataDir = FDir.path() + QStringLiteral("/user/");
    QDir().mkpath(BTRVI::UserDataDir);
    // Entries from 1 up get the data folder, then entry 9 is moved to the form folder, so the loop
    // has to come before that line. Entry 0 keeps its initial value.
    for (size_t i = 1; i < BTRVI::Pfad.size(); ++i) BTRVI::Pfad[i] = FData;
    BTRVI::Pfad[9] = FDir.path() + QStringLiteral("/FORM/");
    QDir().mkpath(BTRVI::Pfad[9]);
    TRegistry::SetStoreFolders(BTRVI::UserDataDir, FDir.path() + QStringLiteral("/SYSTEM/"));
    FC = std::make_unique<TForm_Controll>();
    FormControll = FC.get();
    FOld = FDir.path() + QStringLiteral("/QOLT/DATEN/HW/");
    QDir().mkpath(FOld);
    // No message waits for a user. Texts are kept in order of appearance; a box with a Yes button
    // is answered with FAnswer, which a test may change on the way, any other box with OK.
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages << m.Text;
      if (m.Buttons & mbYes) return FAnswer;
      return int(mrOk);
    });
  }
  // The order matters: the controls are released before B_STOP shuts the engine down, and the
  // global pointer is cleared before FC frees its object. The hook has to go because it holds this
  // fixture's address.
  void TearDown() override {
    FAccess.clear();
    Messages::SetHook({});
    FormControll = nullptr;
    FC.reset();
    BTRCALL(B_STOP, nullptr, nullptr, nullptr, nullptr, 0, 0);
    BTRVI::ResetToInitialValues();
  }

  // Gives one open control per pair of view and location, made on first use and owned by FAccess.
  // The reference is good until FAccess.clear(), after which the next call opens the file anew.
  TVAccess& File(const QString& table, const QString& location) {
    auto& slot = FAccess[(table + QLatin1Char('|') + location).toStdString()];
    if (!slot) {
      slot = std::make_unique<TVAccess>();
      slot->SetRefreshLocations(false);
      slot->SetDdfPath(FData);
      slot->SetTableName(table);
      slot->SetLocation(location);
      slot->SetDataCodePage(437);
      // A file that is not there yet is created empty, so counting a table the conversion did not
      // reach gives 0 and not an open error.
      if (!QFile::exists(location)) {
        EXPECT_EQ(slot->Create(0), 0) << location.toStdString();
      }
      EXPECT_EQ(slot->Open(), 0) << location.toStdString();
    }
    return *slot;
  }
  // The old views share one physical file. Since the cache key holds the view name too, each view
  // has a control of its own on it.
  TVAccess& Old(const char* view) { return File(QString::fromLatin1(view), FOld + QStringLiteral("JVQSAV1.DAT")); }
  TVAccess& New(const char* table, const char* file) { return File(QString::fromLatin1(table), FData + QString::fromLatin1(file)); }
  TVAccess& Projects() { return New("WN_PROJ", "KZ_WPJ_1.DAT"); }

  // The Key is the name in capitals, which the project later carries as RechKEY. A failed ASSERT
  // leaves only this helper: the calling test goes on, marked as failed.
  void Customer(const QString& konto, const QString& name, const QString& salutation = QStringLiteral("Firma")) {
    TVAccess& c = New("DEB_Table", "KZ_ADR_1.DAT");
    c.ClearBuffer();
    const std::pair<const char*, QString> fields[] = {
        {"KZ", QStringLiteral("D")},  {"Konto", konto},        {"Extension", QStringLiteral("0")},
        {"Key", name.toUpper()},      {"Bezeichn", name},     {"Anrede", salutation},
        {"Strasse", QStringLiteral("Weg 1")}, {"Ort", QStringLiteral("12345 Ort")}, {"Branche", QStringLiteral("Heizung")}};
    for (const auto& [f, v] : fields) c.SetFieldValue(QLatin1String(f), v);
    ASSERT_EQ(c.Insert(), 0);
  }
  // One old record of a kind with its head and the kind's fields.
  void Record(const char* kz, const QString& deb, const QString& st, const QString& anl, const QString& konto,
              std::initializer_list<std::pair<const char*, QString>> fields = {}, const QByteArray& block = {}) {
    // The first letter picks the view: S, A and V have their own, and other letters, here G and M,
    // both use W_GERAET.
    const char* view = *kz == 'S' ? "W_STANDORT" : *kz == 'A' ? "W_ANLAGEN" : *kz == 'V' ? "W_VERTRAG" : "W_GERAET";
    TVAccess& o = Old(view);
    // Without this, values of the record inserted before through the same view could remain in
    // fields that this one does not set.
    o.ClearBuffer();
    o.SetFieldValue(QStringLiteral("KZ"), QString::fromLatin1(kz));
    o.SetFieldValue(QStringLiteral("DebKonto"), deb);
    o.SetFieldValue(QStringLiteral("StOrtNr"), st);
    o.SetFieldValue(QStringLiteral("AnlNr"), anl);
    o.SetFieldValue(QStringLiteral("Konto"), konto);
    o.SetFieldValue(QStringLiteral("Key"), QStringLiteral("%1-%2-%3").arg(deb, st, anl));
    o.SetFieldValue(QStringLiteral("Bezeichn"), QStringLiteral("%1 %2").arg(QString::fromLatin1(kz), konto));
    for (const auto& [f, v] : fields) EXPECT_TRUE(o.SetFieldValue(QLatin1String(f), v)) << f;
    // The block goes into the buffer from offset 157 on, after the fields and before the insert.
    // In the new file it is read back at offset 24.
    if (!block.isEmpty()) o.CopyToBuffer(block.constData(), int(block.size()), 157);
    ASSERT_EQ(o.Insert(), 0);
  }
  // The first byte tells the blocks apart, 0x7F is a value that must pass unchanged, and the zeros
  // after it must come out as 0xFF.
  static QByteArray Block(char first) {
    QByteArray b(1470, '\0');
    b[0] = first;
    b[1] = 0x7F;
    return b;
  }
  // The records of a new file whose field equals the value, as "field=value" lines of the
  // fields asked for.
  QStringList Rows(const char* table, const char* file, const char* keyField, const QString& key,
                   std::initializer_list<const char*> shown) {
    TVAccess& a = New(table, file);
    QStringList rows;
    // Index 0 sets the order in which the rows come back, and the expected lists rely on it. A
    // status other than 0 ends the loop, be it the end of the file or an error.
    a.SetIndexNumber(0);
    a.ClearBuffer();
    for (int s = a.GetFirst(); s == 0; s = a.GetNext()) {
      if (a.FieldValue(QLatin1String(keyField)).trimmed() != key) continue;
      QStringList row;
      for (const char* f : shown) row << a.FieldValue(QLatin1String(f)).trimmed();
      // The line holds the values alone, in the order asked for: StOrtNr 001 and DebKonto 10001
      // give 001|10001, and an empty field leaves nothing between two bars.
      rows << row.join(QLatin1Char('|'));
    }
    return rows;
  }
  int Count(const char* table, const char* file) {
    TVAccess& a = New(table, file);
    int n = 0;
    a.SetIndexNumber(0);
    a.ClearBuffer();
    for (int s = a.GetFirst(); s == 0; s = a.GetNext()) ++n;
    return n;
  }
  // A logic with this root's paths and plenty of space.
  void Prepare(TWartKonvLogic& l) {
    l.OldDataPath = FOld;
    l.TargetPath = FData;
    l.MaskPath = FDir.path() + QStringLiteral("/QOLT/FORM50/");
    // The machine's own disk plays no part: 50 GB free of 100 GB are reported for whatever path is
    // asked.
    l.DriveSpace = [](const QString&, int64_t& f, int64_t& t) {
      f = int64_t(50) << 30;
      t = int64_t(100) << 30;
    };
  }
  void RunConversion(TWartKonvLogic& l) {
    FAccess.clear();  // the run opens the files on controls of its own
    Prepare(l);
    // Run is entered directly, with no CheckStart before it and with Running already set.
    l.Running = true;
    l.Run();
  }
  // contains on a string list compares whole entries, so the text has to be the complete log line.
  bool Logged(const QString& line, const TWartKonvLogic& l) const { return l.Log.contains(line); }

  // Customer 10001: three sites; site 001 with installation 001 (two contracts, device and
  // measurement data) and installation 002 (no contract, device data); sites 002 and 003
  // plain. Customer 10002: one site with an installation and a contract.
  void TwoCustomers() {
    Customer(QStringLiteral("10001"), QStringLiteral("Meier Heizung"), QStringLiteral("Herrn"));
    Customer(QStringLiteral("10002"), QStringLiteral("Schulz Bau"));
    Record("S", "10001", "001", "", "001", {{"Ansprech", "Herr Meier"}, {"Telefon", "0421 123"}, {"Wohnfl", "120"}});
    Record("S", "10001", "002", "", "002");
    Record("S", "10001", "003", "", "003");
    // 20010229 has to become 28.02.2001 in the new record. 195.583 is chosen because it gives a
    // round 100 when divided by the euro rate 1.95583.
    Record("A", "10001", "001", "001", "001",
           {{"AnlType", "Gaskessel"}, {"Baujahr", "20000229"}, {"MessJahr", "20010229"}, {"VertragDM", "0"},
            {"Berechnet", "195.583"}, {"GFormular", "KESSEL"}, {"MFormular", "ABGAS"}});
    // Month 13 makes no date. The installation is still converted, with an empty Baujahr and a
    // line in the log.
    Record("A", "10001", "001", "002", "002", {{"Baujahr", "20001301"}});
    Record("V", "10001", "001", "001", "001", {{"Preis", "100"}, {"WartBegin", "20240101"}, {"Intervall", "12"}});
    Record("V", "10001", "001", "001", "002", {{"Preis", "50"}, {"Vorgabezeit", "1.5"}});
    Record("G", "10001", "001", "001", "", {}, Block('G'));
    Record("M", "10001", "001", "001", "", {}, Block('M'));
    Record("G", "10001", "001", "002", "", {}, Block('g'));
    // A customer with no site gets no project: a full run reports two projects although three
    // customers are there.
    Customer(QStringLiteral("10003"), QStringLiteral("Ohne Standort"));
    Record("S", "10002", "001", "", "001");
    Record("A", "10002", "001", "001", "001");
    Record("V", "10002", "001", "001", "001");
    Record("S", "10009", "001", "", "001");  // no such customer
  }

  // Members are destroyed in reverse order, so the folder is removed after everything declared
  // below it.
  QTemporaryDir FDir;
  QString FData, FOld;
  std::unique_ptr<TForm_Controll> FC;
  std::map<std::string, std::unique_ptr<TVAccess>> FAccess;
  QStringList FMessages;
  // With Yes as the default, questions go through unless a test sets mrNo.
  int FAnswer = mrYes;
};

TEST_F(WartKonvTest, CustomersBecomeProjectsWithEverythingBelowThem) {
  TwoCustomers();
  // Projects 1-3 exist: the new ones are numbered above them.
  for (int n = 1; n <= 3; ++n) {
    Projects().ClearBuffer();
    Projects().SetFieldValue(QStringLiteral("Konto"), QString::number(n));
    ASSERT_EQ(Projects().Insert(), 0);
  }
  TWartKonvLogic l;
  l.RemoveSalutations = true;
  RunConversion(l);
  EXPECT_FALSE(l.Error);
  EXPECT_TRUE(l.Log.first().startsWith("Konvertierung gestartet um: "));
  // Five site records were written but four are counted: the one of account 10009 has no customer
  // and is already missing from this line.
  EXPECT_TRUE(Logged("Anzahl alte Daten: Projekte:0, Standorte:4, Anlagen:3, Verträge:3, Gerätedaten:2, Messwerte:1", l))
      << l.Log.join('\n').toStdString();
  EXPECT_TRUE(Logged("Kunde nicht gefunden:10009", l));
  EXPECT_TRUE(Logged("Kunde 10009 nicht gefunden!", l));
  EXPECT_TRUE(Logged("Projekte angelegt:2, Standorte:4, Anlagen:3, Verträge:3, Gerätedaten:2, Messwerte:1", l))
      << l.Log.join('\n').toStdString();

  // The number is 4 because 3 was the highest there. Meier comes from site 001's contact Herr
  // Meier with the salutation cut off, while Herrn is the customer's own salutation, which
  // RemoveSalutations does not touch.
  EXPECT_EQ(Rows("WN_PROJ", "KZ_WPJ_1.DAT", "Key", "10001",
                 {"Konto", "Bez1", "Bez2", "Ansprech", "RechKonto", "RechKEY", "RechName1", "RechName2", "BetreiberNr",
                  "BetreiberName2"}),
            QStringList{"4|Herrn|Weg 1|Meier|10001|MEIER HEIZUNG|Herrn|Meier Heizung|10001|Meier Heizung"});
  EXPECT_EQ(Rows("WN_PROJ", "KZ_WPJ_1.DAT", "Key", "10002", {"Konto"}), QStringList{"5"});
  // Konto now carries the project's number, where the old record had the site's; the customer's
  // account stays in DebKonto.
  EXPECT_EQ(Rows("WN_STO", "KZ_WSO_1.DAT", "Konto", "4", {"StOrtNr", "DebKonto", "Ansprech", "Telefon", "Wohnflaeche"}),
            (QStringList{"001|10001|Meier|0421 123|120", "002|10001|||", "003|10001|||"}));
  // Amounts come back with a decimal comma, and without ConvertEuro 195,583 keeps its value.
  // Amounts the second installation lacks read as 0, while its unusable Baujahr is empty.
  EXPECT_EQ(Rows("WN_ANL", "KZ_WAN_1.DAT", "Konto", "4",
                 {"StOrtNr", "AnlNr", "AnlagenType", "Baujahr", "MessJahr", "VertragWert", "berechnet", "GFormular"}),
            (QStringList{"001|001|Gaskessel|29.02.2000|28.02.2001|0|195,583|KESSEL", "001|002||||0|0|"}));
  EXPECT_TRUE(Logged("FEHLER in der Datumskonvertierung! BITTE ÜBERPRÜFEN! 20001301 10001 001", l));
  // VertragNr comes from the old record's Konto and sets the two contracts of installation 001
  // apart. Numbers the old record lacks read as 0; a missing WartBegin stays empty.
  EXPECT_EQ(Rows("WN_VER", "KZ_WVE_1.DAT", "Konto", "4",
                 {"AnlNr", "VertragNr", "Preis", "WartBegin", "Intervall", "IntervallArt", "Vorgabezeit"}),
            (QStringList{"001|001|100|01.01.2024|12|0|0", "001|002|50||0|0|1,5"}));

  // Device data once per installation, also for the one without contract.
  TVAccess& d = New("WN_GER", "KZ_WGE_1.DAT");
  QStringList data;
  QByteArray first;
  d.SetIndexNumber(0);
  d.ClearBuffer();
  for (int s = d.GetFirst(); s == 0; s = d.GetNext()) {
    QByteArray b(1470, '\0');
    d.CopyFromBuffer(b.data(), 1470, 24);
    data << QStringList{d.FieldValue("KZ"), d.FieldValue("Konto"), d.FieldValue("DebKonto").trimmed(),
                        d.FieldValue("StOrtNr").trimmed(), d.FieldValue("AnlNr").trimmed(), d.FieldValue("TLen"),
                        QString(QChar::fromLatin1(b[0]))}
                .join('|');
    // Index 0 brings the G record of installation 001 first, so its bytes are the ones checked
    // below.
    if (first.isEmpty()) first = b;
  }
  EXPECT_EQ(data, (QStringList{"G|4|10001|001|001|1470|G", "G|4|10001|001|002|1470|g", "M|4|10001|001|001|1470|M"}));
  ASSERT_EQ(first.size(), 1470);
  EXPECT_EQ(uint8_t(first[1]), 0x7F);
  EXPECT_EQ(uint8_t(first[2]), 0xFF);  // a 0 byte of the old block
  EXPECT_EQ(uint8_t(first[1469]), 0xFF);
}

// 195.583 DM divided by 1.95583 gives 100. The customer stays out of Key and Bez1 and no operator
// is entered, yet RechKonto is filled all the same. The contact keeps its Herr, since
// RemoveSalutations is left at its default.
TEST_F(WartKonvTest, OptionsDecideAmountsContactsAndRecipient) {
  Customer(QStringLiteral("10001"), QStringLiteral("Meier Heizung"), QStringLiteral("Herrn"));
  Record("S", "10001", "001", "", "001", {{"Ansprech", "Herr Meier"}});
  Record("A", "10001", "001", "001", "001", {{"VertragDM", "0"}, {"Berechnet", "195.583"}});
  TWartKonvLogic l;
  l.ConvertEuro = true;
  l.SetOperator = false;
  l.CustomerIntoProject = false;
  RunConversion(l);
  EXPECT_EQ(Rows("WN_ANL", "KZ_WAN_1.DAT", "Konto", "1", {"VertragWert", "berechnet"}), QStringList{"0|100"});
  EXPECT_EQ(Rows("WN_STO", "KZ_WSO_1.DAT", "Konto", "1", {"Ansprech"}), QStringList{"Herr Meier"});
  EXPECT_EQ(Rows("WN_PROJ", "KZ_WPJ_1.DAT", "Konto", "1", {"Key", "Bez1", "RechKonto", "BetreiberNr"}),
            QStringList{"||10001|"});
}

TEST_F(WartKonvTest, StopEndsTheRunAfterTheProjectAndStillCounts) {
  TwoCustomers();
  TWartKonvLogic l;
  // ProcessEvents is called from within the run, so the stop arrives while the first project is in
  // work. That project is still finished with its three sites, and customer 10002 is not begun.
  l.Display.ProcessEvents = [&l] {
    if (l.Projects == 1) l.Stop();
  };
  RunConversion(l);
  EXPECT_EQ(Count("WN_PROJ", "KZ_WPJ_1.DAT"), 1);
  EXPECT_EQ(Count("WN_STO", "KZ_WSO_1.DAT"), 3);
  EXPECT_TRUE(Logged("Projekte angelegt:1, Standorte:3, Anlagen:2, Verträge:2, Gerätedaten:2, Messwerte:1", l))
      << l.Log.join('\n').toStdString();
}

TEST_F(WartKonvTest, ARefusedProjectLeavesItsCustomerOut) {
  TwoCustomers();
  // Another workstation takes the number the first customer would get, after the run read the
  // highest number there.
  TWartKonvLogic l;
  // The insert goes through a fresh control while the run is under way, as a second user of the
  // file would do it. Its ASSERT also proves that number 1 is still free at this moment.
  l.Display.Blink = [this](bool on) {
    if (!on) return;
    TVAccess p;
    p.SetRefreshLocations(false);
    p.SetDdfPath(FData);
    p.SetTableName("WN_PROJ");
    p.SetLocation(FData + "KZ_WPJ_1.DAT");
    ASSERT_EQ(p.Open(), 0);
    p.ClearBuffer();
    p.SetFieldValue("Konto", "1");
    ASSERT_EQ(p.Insert(), 0);
    p.Close();
  };
  RunConversion(l);
  // One refused save gives one log line that ends with the customer's account; the part in between
  // is not compared.
  EXPECT_TRUE(l.Log.filter("Speicherfehler: ").size() == 1 && l.Log.filter("Speicherfehler: ").first().endsWith(" 10001"))
      << l.Log.join('\n').toStdString();
  // No site may remain without its project. The run itself goes on: customer 10002 gets number 2,
  // after the 1 that is now taken.
  EXPECT_EQ(Rows("WN_STO", "KZ_WSO_1.DAT", "DebKonto", "10001", {"Konto"}), QStringList{});
  EXPECT_EQ(Rows("WN_PROJ", "KZ_WPJ_1.DAT", "Key", "10002", {"Konto"}), QStringList{"2"});
  EXPECT_TRUE(Logged("Projekte angelegt:1, Standorte:1, Anlagen:1, Verträge:1, Gerätedaten:0, Messwerte:0", l))
      << l.Log.join('\n').toStdString();
}

TEST_F(WartKonvTest, StartChecksRefuseWhatCannotWork) {
  TwoCustomers();
  FAccess.clear();
  TWartKonvLogic l;
  Prepare(l);

  // A path with a blank.
  QString field = QStringLiteral("/alt");
  // A refused path empties the field it was meant for, so the earlier /alt is gone; an accepted
  // one gets a closing slash.
  EXPECT_FALSE(l.AcceptPath(QStringLiteral("/mein pfad"), field));
  EXPECT_TRUE(field.isEmpty());
  EXPECT_EQ(FMessages.last(), "Aufgrund von Datenbankkonventionen darf das\r\nVerzeichnis keine Leerzeichen enthalten.\r\n\r\n/mein pfad");
  EXPECT_TRUE(l.AcceptPath(QStringLiteral("/alt"), field));
  EXPECT_EQ(field, "/alt/");

  // Too little space: warned, no start.
  l.SumDirectory();
  EXPECT_GT(l.RequiredSpace, 0);
  EXPECT_EQ(l.RequiredSpace, l.DirectorySize);
  const int64_t required = l.RequiredSpace;
  // Free space equal to the requirement is refused too, so a start needs more than RequiredSpace.
  l.DriveSpace = [required](const QString&, int64_t& f, int64_t& t) { f = required, t = required * 2; };
  EXPECT_FALSE(l.CheckStart());
  EXPECT_EQ(FMessages.last(), "ACHTUNG!\r\rDer verfügbare Speicherplatz reicht nicht aus!!!");
  // A drive that cannot be read: the system's text.
  l.DriveSpace = [](const QString&, int64_t&, int64_t&) { throw EDriveSpaceError(QStringLiteral("Eingabe-/Ausgabefehler")); };
  EXPECT_FALSE(l.CheckStart());
  EXPECT_EQ(FMessages.last(), "Eingabe-/Ausgabefehler");
  // Puts back the paths and the disk figures, so that the next check fails for its own reason and
  // not for this one.
  Prepare(l);

  l.OldDataPath.clear();
  EXPECT_FALSE(l.CheckStart());
  EXPECT_EQ(FMessages.last(), "ACHTUNG!\r\rWählen Sie den Pfad mit den Originaldaten!");
  Prepare(l);
  l.TargetPath.clear();
  EXPECT_FALSE(l.CheckStart());
  EXPECT_EQ(FMessages.last(), "ACHTUNG!\r\rWählen Sie den Pfad, in dem die\rSicherungsdaten abgelegt werden sollen!");

  // A missing target: No refuses, Yes creates it.
  Prepare(l);
  l.TargetPath = FDir.path() + QStringLiteral("/NEU/BASE/");
  FAnswer = mrNo;
  EXPECT_FALSE(l.CheckStart());
  EXPECT_TRUE(FMessages.last().startsWith("Verzeichnis \"" + l.TargetPath + "\" nicht vorhanden!\r\r"));
  EXPECT_FALSE(QDir(l.TargetPath).exists());
  FAnswer = mrYes;
  EXPECT_TRUE(l.CheckStart());
  EXPECT_TRUE(QDir(l.TargetPath).exists());
  // Without engine settings the format is unknown: said, and the start goes on.
  EXPECT_EQ(FMessages.last(), "HINWEIS!\r\rDie Datenbank ist auf das Format: 0 eingestellt!");
}

TEST_F(WartKonvTest, AFileOfAnotherEngineIsNotConverted) {
  QFile foreign(FOld + QStringLiteral("JVQSAV1.DAT"));
  ASSERT_TRUE(foreign.open(QIODevice::WriteOnly));
  // These bytes hold no header the engine knows, which it reports as status 30.
  foreign.write(QByteArray(4096, 'F'));
  foreign.close();
  TWartKonvLogic l;
  RunConversion(l);
  EXPECT_TRUE(l.Error);
  // mid(1) drops the first line, which carries the time of the start and cannot be compared.
  EXPECT_EQ(l.Log.mid(1), (QStringList{"Konvertierung abgebrochen!", "JVQSAV1.DAT ist keine Datendatei dieses Programms (Status 30)!"}));
  EXPECT_EQ(Count("WN_PROJ", "KZ_WPJ_1.DAT"), 0);
  EXPECT_EQ(QFileInfo(FOld + "JVQSAV1.DAT").size(), 4096);  // untouched

  // No old file: nothing is made in the user's old folder.
  QFile::remove(FOld + "JVQSAV1.DAT");
  TWartKonvLogic none;
  RunConversion(none);
  EXPECT_EQ(none.Log.mid(1), (QStringList{"Konvertierung abgebrochen!", FOld + "JVQSAV1.DAT nicht gefunden!"}));
  EXPECT_FALSE(QFile::exists(FOld + "JVQSAV1.DAT"));
}

// A run killed anywhere leaves each project whole (with all its sites, installations,
// contracts and device data) or not there at all.
TEST_F(WartKonvTest, ARunKilledInTheMiddleLeavesWholeProjects) {
  // Commits come in batches. With few customers one batch could hold the whole run, and no kill
  // would find it half done.
  constexpr int kCustomers = 240;
  for (int c = 0; c < kCustomers; ++c) {
    const QString deb = QString::number(20000 + c);
    Customer(deb, QStringLiteral("Kunde %1").arg(c));
    for (const char* st : {"001", "002"}) {
      Record("S", deb, st, "", st);
      Record("A", deb, st, "001", "001");
      Record("V", deb, st, "001", "001");
      Record("G", deb, st, "001", "", {}, Block('G'));
    }
  }
  // fork copies the whole process, so open controls are closed first and the child does not share
  // them with the test.
  FAccess.clear();
  auto start = [this] {
    const pid_t child = fork();
    if (child == 0) {
      TWartKonvLogic l;
      Prepare(l);
      // The writing pass is drawn out a little, so that the kills can land inside it.
      l.Display.ProcessEvents = [&l] {
        // The pause begins once a project exists, so the reading before that is not slowed.
        if (l.Projects > 0) usleep(3000);
      };
      l.Running = true;
      l.Run();
      // Ends the child at once. If it returned, it would carry on with the test itself and in the
      // end delete the temporary folder that the parent still uses.
      _exit(l.Error ? 1 : 0);
    }
    return child;
  };
  QElapsedTimer clock;
  clock.start();
  pid_t full = start();
  int status = 0;
  waitpid(full, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // The undisturbed run gives the time scale for the kills; the floor of 20 ms keeps the waits
  // from shrinking to nothing.
  const qint64 runMs = std::max<qint64>(clock.elapsed(), 20);
  EXPECT_EQ(Count("WN_PROJ", "KZ_WPJ_1.DAT"), kCustomers);

  int partial = 0;
  // Projects are committed in batches: the kills are spread over the run so that some land
  // after a batch and before the end.
  for (int round = 1; round <= 5; ++round) {
    FAccess.clear();
    // Projects of earlier rounds stay in the file, so a round is measured by the difference.
    // Counting opens the file again, hence the second clear before the fork.
    const int before = Count("WN_PROJ", "KZ_WPJ_1.DAT");
    FAccess.clear();
    const pid_t child = start();
    // With a run of 1200 ms the kills come after 200, 400, 600, 800 and 1000 ms.
    usleep(useconds_t(runMs * 1000 * round / 6));
    kill(child, SIGKILL);
    // Waits until the child is really gone before its files are opened here.
    waitpid(child, &status, 0);
    const int made = Count("WN_PROJ", "KZ_WPJ_1.DAT") - before;
    std::printf("kill at %d/6 of the run: %d of %d projects\n", round, made, kCustomers);
    // A kill before the first commit or after the last one says nothing about half-done work and
    // is not counted.
    if (made > 0 && made < kCustomers) ++partial;
  }
  EXPECT_GT(partial, 0);  // at least one kill landed inside a run
  // Every project there has all that belongs to it.
  std::map<QString, int> below;
  for (const auto& [table, file] : {std::pair{"WN_STO", "KZ_WSO_1.DAT"}, {"WN_ANL", "KZ_WAN_1.DAT"},
                                    {"WN_VER", "KZ_WVE_1.DAT"}, {"WN_GER", "KZ_WGE_1.DAT"}}) {
    TVAccess& a = New(table, file);
    a.SetIndexNumber(0);
    a.ClearBuffer();
    for (int s = a.GetFirst(); s == 0; s = a.GetNext()) ++below[a.FieldValue("Konto").trimmed()];
  }
  TVAccess& p = Projects();
  p.SetIndexNumber(0);
  p.ClearBuffer();
  int projects = 0;
  for (int s = p.GetFirst(); s == 0; s = p.GetNext(), ++projects) {
    const QString konto = p.FieldValue("Konto").trimmed();
    // Two sites with a site, installation, contract and device record apiece make 8. A project
    // with nothing below it reads 0 and fails too. Erasing the number leaves in the map just those
    // that have no project.
    EXPECT_EQ(below[konto], 8) << "project " << konto.toStdString();
    below.erase(konto);
  }
  EXPECT_TRUE(below.empty()) << "records of a project that is not there";
  // The full run alone made 240, and the killed rounds may have added more.
  EXPECT_GE(projects, kCustomers);
}

// ---- the window -----------------------------------------------------------------------------

QAction* ActionByText(QToolBar* bar, const QString& text) {
  // Texts are compared exactly, ampersands and closing blanks included; without a match the result
  // is nullptr.
  for (QAction* a : bar->actions())
    if (a->text() == text) return a;
  return nullptr;
}

TEST_F(WartKonvTest, WindowAsAUserSeesIt) {
  TwoCustomers();
  FAccess.clear();
  // The old data where the window looks for them by default.
  auto* logic = new TWartKonvLogic;
  TWartKonv w(nullptr, logic);
  logic->DriveSpace = [](const QString&, int64_t& f, int64_t& t) {
    f = int64_t(50) << 30;
    t = int64_t(100) << 30;
  };
  QStringList shownLog;
  // Takes the log's text for the checks below instead of leaving a window open for a user to
  // close.
  w.ShowLog = [&shownLog](TInfo* info) { shownLog = info->InfoBox->toPlainText().split('\n'); };
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  EXPECT_EQ(w.windowTitle(), "Orvilan Wartungskonvertierung");
  EXPECT_EQ(w.minimumSize(), QSize(500, 330));
  EXPECT_TRUE(FMessages.first().startsWith("ACHTUNG!\r\rKein anderer Arbeitsplatz darf das Programm nutzen!"));
  EXPECT_EQ(w.OldPathEdit->text(), FOld);
  EXPECT_EQ(w.TargetPathEdit->text(), FDir.path() + "/DATA/BASE/");
  EXPECT_EQ(w.Pages->tabText(0), "Auswahl");
  EXPECT_EQ(w.Pages->tabText(1), "Hinweis");
  EXPECT_EQ(w.Pages->currentIndex(), 0);
  EXPECT_TRUE(w.CBBetreiber->isChecked());
  EXPECT_FALSE(w.CBEuro->isChecked());
  EXPECT_TRUE(w.CBKundendaten->isChecked());
  EXPECT_FALSE(w.CBAnrede->isChecked());
  EXPECT_EQ(w.Note->toPlainText().split('\n').size(), 5);
  EXPECT_FALSE(w.ProgressPanel->isVisible());
  EXPECT_EQ(w.DiskFreeLabel->text(), "50.00 GB");

  const char* texts[] = {"Be&enden", "&Konvertierung starten", "&Stop", "&Mess.-Gerätemasken "};
  auto visible = [&] {
    QString v;
    // One digit per button in the order of texts: 1101 means that ending, starting and the masks
    // are shown and the stop is hidden.
    for (const char* t : texts) v += ActionByText(w.ToolBar, QString::fromUtf8(t))->isVisible() ? '1' : '0';
    return v;
  };
  EXPECT_EQ(visible(), "1101");

  // "&Suchen" refuses a folder with a blank.
  w.ChooseDirectory = [](const QString&, const QString&, bool) { return QStringLiteral("/mit blank"); };
  QTest::mouseClick(w.SearchButtons[0], Qt::LeftButton);
  // The refusal also wipes the default path that stood here, so a usable folder has to be chosen
  // again before the run.
  EXPECT_TRUE(w.OldPathEdit->text().isEmpty());
  EXPECT_TRUE(FMessages.last().startsWith("Aufgrund von Datenbankkonventionen"));
  w.ChooseDirectory = [this](const QString&, const QString&, bool) { return FOld; };
  QTest::mouseClick(w.SearchButtons[0], Qt::LeftButton);
  EXPECT_EQ(w.OldPathEdit->text(), FOld);

  // During the run: "&Stop" and "Be&enden" shown, and "Be&enden" refused.
  QString during;
  bool refused = false;
  logic->Display.ProcessEvents = [&] {
    // The run calls this repeatedly. A filled during marks the checks as made, and it is set
    // before the trigger so that a nested call returns at once.
    if (!during.isEmpty()) return;
    during = visible();
    EXPECT_TRUE(w.ProgressPanel->isVisible());
    ActionByText(w.ToolBar, "Be&enden")->trigger();
    refused = FMessages.last().startsWith("ACHTUNG!\r\rDie Konvertierung ist noch nicht abgeschlossen!");
    // Closing the window directly is the other way out; that it is still visible after the run
    // shows that this was refused too.
    w.close();
  };
  // trigger() returns after the whole run, so the buttons checked after it are those of the idle
  // window again.
  ActionByText(w.ToolBar, "&Konvertierung starten")->trigger();
  EXPECT_EQ(during, "1010");
  EXPECT_TRUE(refused);
  EXPECT_TRUE(w.isVisible());
  EXPECT_EQ(visible(), "1101");
  EXPECT_FALSE(w.ProgressPanel->isVisible());
  EXPECT_TRUE(shownLog.contains("Projekte angelegt:2, Standorte:4, Anlagen:3, Verträge:3, Gerätedaten:2, Messwerte:1"))
      << shownLog.join('\n').toStdString();

  ActionByText(w.ToolBar, "Be&enden")->trigger();
  EXPECT_FALSE(w.isVisible());
}

}  // namespace
