// The Word notification letters: the column names made of form captions, the one merge record
// of a plan entry or fault order (which columns are filled from where, device values by their
// slots), the data file it becomes, and the window as the planning window opens it.

#include "BTRVIParams.h"
#include "BTRVTables.h"
#include "DMGeraet.h"
#include "FormControll.h"
#include "MaintenanceCalls.h"
#include "MaintenancePrintWindows.h"
#include "MaintenanceRoot.h"
#include "OfficeArchive.h"
#include "OfficeMerge.h"
#include "RtfReader.h"
#include "TShell.h"
#include "WartTables.h"
#include "WartWordDrk.h"
#include "WordMergeData.h"
#include "msWordMerge.h"

#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

namespace {

// The table runs each caption with its own entry number and a fresh name list. Umlauts and ß are
// spelled out, other signs and blanks drop out, and a bracketed part goes unless it opens the
// caption: "Leistung [kW]" gives "Leistung", but "[kW] Leistung" gives "kWLeistung". A caption
// with nothing usable left falls back to its entry number, so "  -- " as entry 8 gives "8".
TEST(WordMergeFieldNames, CaptionsBecomeValidUniqueNames) {
  struct TCase {
    const char* Caption;
    int Entry;
    const char* Expected;
  };
  const TCase cases[] = {
      {"Leistung [kW]", 1, "Leistung"},      {"[kW] Leistung", 2, "kWLeistung"},
      {"Außentemperatur", 3, "Aussentemperatur"}, {"Druck (bar)", 4, "Druckbar"},
      {"Übergabe-Nr.", 5, "UebergabeNr"},    {"Kunden_Nr", 6, "KundenNr"},
      {"", 7, "7"},                          {"  -- ", 8, "8"},
      {"Temperatur °C", 9, "TemperaturC"},   {"Typ's", 10, "Typs"},
      {"µ-Wert", 11, "Wert"},                {"Fläche m²", 12, "Flaechem"},
      {"Öl/Gas: Ä ö ü ß", 13, "OelGasAeoeuess"}, {"x[1] y]", 14, "xy"},
  };
  for (const TCase& c : cases) {
    QStringList names;
    const QString name = TWordMergeData::MakeFieldName(QString::fromUtf8(c.Caption), c.Entry, names);
    const QString expected = QString::fromUtf8(c.Expected);
    EXPECT_EQ(name, expected) << c.Caption;
    // Validity is checked with the prefix in front, because the bare name may consist of digits
    // only, as "7" does for the empty caption.
    EXPECT_TRUE(TMemDataSet::IsValidName(QStringLiteral("G_") + name)) << c.Caption;
    // The call also has to append the name it returns to the list, since later calls detect
    // clashes from that list.
    EXPECT_EQ(names, QStringList{name}) << c.Caption;
  }
  // Clashes append to the candidate; number names take part.
  QStringList names;
  EXPECT_EQ(TWordMergeData::MakeFieldName(QStringLiteral("Druck"), 1, names), QStringLiteral("Druck"));
  // Names are compared without regard to case, so "druck" clashes with "Druck" and gets a 1. The
  // third call finds "Druck" taken, then "Druck1" taken by "druck1", and appends 2 to that
  // candidate, which gives "Druck12".
  EXPECT_EQ(TWordMergeData::MakeFieldName(QStringLiteral("druck"), 2, names), QStringLiteral("druck1"));
  EXPECT_EQ(TWordMergeData::MakeFieldName(QStringLiteral("Druck"), 3, names), QStringLiteral("Druck12"));
  EXPECT_EQ(TWordMergeData::MakeFieldName(QStringLiteral("7"), 4, names), QStringLiteral("7"));
  // The blank caption falls back to its entry number 7, which the caption "7" already took in the
  // line before, so it becomes "71".
  EXPECT_EQ(TWordMergeData::MakeFieldName(QStringLiteral(" "), 7, names), QStringLiteral("71"));
}

// Fixture with one complete chain of records: project, site, device, contract, plan entry, fault
// order and customer address, plus a device form with stored values and a measurement form without
// any. Tests change single parts of the call that PlanEntryCall() builds from this chain, so
// altering a value here changes what most of them expect.
class WordLettersTest : public TMaintenanceRoot {
 protected:
  void SetUp() override {
    TMaintenanceRoot::SetUp();
    // Every path from index 1 on points to the test's data directory. Entry 9 is redirected to the
    // forms directory further down, so that assignment has to stay after this loop.
    for (size_t i = 1; i < BTRVI::Pfad.size(); ++i) BTRVI::Pfad[i] = BTRVI::DataDir;
    FFc = std::make_unique<TForm_Controll>();
    FormControll = FFc.get();
    FForms = FDir.path() + QStringLiteral("/forms/");
    ASSERT_TRUE(QDir().mkpath(FForms));
    BTRVI::Pfad[9] = FForms;
    // Insert returns 0 on success. The asserts stop the setup at the first record that fails, so a
    // later mismatch is not mistaken for a fault of the merge.
    ASSERT_EQ(Insert(Projects(), {{"Konto", "1"}, {"Key", "MUSTER"}, {"BetreiberName1", "Herrn Max Muster"}}), 0);
    ASSERT_EQ(Insert(Sites(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"Bez1", "Einfamilienhaus"}}), 0);
    ASSERT_EQ(Insert(Devices(), {{"Konto", "1"},
                                 {"StOrtNr", "001"},
                                 {"AnlNr", "001"},
                                 {"Bez1", "Gaskessel"},
                                 {"DebKonto", "10001"},
                                 {"GFormular", "KESSEL"},
                                 {"MFormular", "ABGAS"}}),
              0);
    // The second device has no DebKonto and no forms. It serves the test of a device without a
    // customer account.
    ASSERT_EQ(Insert(Devices(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "002"}, {"Bez1", "Speicher"}}), 0);
    ASSERT_EQ(Insert(Contracts(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"VertragNr", "001"},
                                   {"Bezeichn", "Jahreswartung"}, {"Preis", "1234,5"}}),
              0);
    ASSERT_EQ(Insert(Plan(), {{"Termin", "15.03.2027"}, {"Kunde", "10001"}, {"ProjNr", "1"}, {"StOrtNr", "001"},
                              {"AnlNr", "001"}, {"MonteurName", "Keller"}, {"Satzzaehler", "0"}}),
              0);
    ASSERT_EQ(Insert(File("WN_WST", "KZ_WST_1.DAT"),
                     {{"Termin", "02.04.2027"}, {"Kunde", "10001"}, {"Arbeiten", "Brenner prüfen"}, {"SatzZaehler", "0"}}),
              0);
    // The address is written through the form controller's table 3 and not through the Insert
    // helper of the other records. That is why FormControll has to be set before this point. Its
    // account 10001 is the DebKonto of device 001, and this match is what fills the Deb columns.
    TVAccess adr;
    ASSERT_TRUE(FormControll->OpenTable(3, &adr) && adr.IsOpen());
    adr.ClearBuffer();
    for (const auto& [name, value] : std::initializer_list<std::pair<const char*, const char*>>{
             {"KZ", "D"}, {"Konto", "10001"}, {"Extension", "0"}, {"Anrede", "Frau"}, {"Bezeichn", "Erika Kunde"},
             {"Strasse", "Kundenweg 5"}, {"Ort", "10115 Berlin"}})
      ASSERT_TRUE(adr.SetFieldValue(QString::fromLatin1(name), QString::fromUtf8(value))) << name;
    ASSERT_EQ(adr.Insert(), 0);
    adr.Close();
    // A label, then S, R, S, I; the measurement form shares a caption with the device form.
    WriteForm("KESSEL.MSK", "01 01 A Kesseldaten\r\n01 02 S Hersteller|20 01\r\n01 03 R Leistung [kW]|10 01\r\n"
                            "01 04 S Zoll|20 01\r\n01 05 I Typ|05 01\r\n");
    // The caption "Typ" occurs here and in the device form on purpose: the measurement column has
    // to become M_Typ1, although the prefixes alone would already tell the two apart.
    WriteForm("ABGAS.MES", "01 01 R CO2 %|10 01\r\n01 02 S Typ|20 01\r\n");
    TDMGeraet g;
    // Entry 0 of the form is the label, so the values go to entries 1 to 4. They are stored for
    // device 001 under kind G only; as no measurement record is written, the M_ columns stay empty
    // in every test.
    ASSERT_TRUE(g.LoadDeviceForm(false, QStringLiteral("KESSEL.MSK")));
    ASSERT_TRUE(g.SetValueText(1, QStringLiteral("Wärmetechnik Süd")));
    ASSERT_TRUE(g.SetValueText(2, QStringLiteral("24,5")));
    // The inch mark is a double quote, the character that also encloses fields in the data file.
    // The tests expect it back as two acute accents, 12´´.
    ASSERT_TRUE(g.SetValueText(3, QStringLiteral("12\"")));
    ASSERT_TRUE(g.SetValueText(4, QStringLiteral("2020")));
    bool isNew = true;
    ASSERT_EQ(g.WriteDeviceData(isNew, QStringLiteral("G"), QStringLiteral("1"), QStringLiteral("001"), QStringLiteral("001")),
              0);
  }
  void TearDown() override {
    // The global pointer is cleared before the controller it refers to is destroyed, and the base
    // fixture is taken down last, in reverse order of SetUp.
    FormControll = nullptr;
    FFc.reset();
    TMaintenanceRoot::TearDown();
  }
  // The file is opened without text mode, so the CRLF line ends in the strings reach the disk
  // unchanged. A failing assert leaves only this helper; the calling SetUp carries on.
  void WriteForm(const char* name, const char* lines) {
    QFile f(FForms + QLatin1String(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(lines);
  }
  // The physical position of the record with these key values in a maintenance file.
  int32_t PositionOf(unsigned number, const QVariantList& key, int index = 0) {
    btrv::TBTRVTable t;
    OpenWartTable(FModule, number, t);
    t.SetLockFlags({});
    // GetEqual searches by the index chosen here, so the parts of the key list must follow the
    // fields of that index. A key that isn't found is reported as a test failure, but the function
    // still returns a position.
    t.SetIndexName(t.IndexDefs().IndexNameByNumber(index));
    EXPECT_TRUE(t.GetEqual(key)) << number;
    const int32_t position = int32_t(t.GetPosition());
    t.Close();
    return position;
  }
  // Describes the plan entry the way the planning window hands it over: by record positions and
  // form names, not by key values. Monteur and Stoerung keep their defaults, so the fault order
  // columns stay empty unless a test sets Stoerung.
  TWartWordDruckCall PlanEntryCall() {
    TWartWordDruckCall call;
    // The key grows by one part at each level: project 1, then site 001, device 001 and contract
    // 001.
    call.Projekt = PositionOf(75, {1});
    call.Standort = PositionOf(76, {1, QStringLiteral("001")});
    call.Anlage = PositionOf(77, {1, QStringLiteral("001"), QStringLiteral("001")});
    call.Vertrag = PositionOf(78, {1, QStringLiteral("001"), QStringLiteral("001"), QStringLiteral("001")});
    btrv::TBTRVTable plan;
    OpenWartTable(FModule, 80, plan);
    plan.SetLockFlags({});
    // SetUp inserts a single plan entry, so the first record is the wanted one and no key is
    // needed.
    plan.First();
    call.Plan = int32_t(plan.GetPosition());
    plan.Close();
    call.GFormular = QStringLiteral("KESSEL");
    call.MFormular = QStringLiteral("ABGAS");
    return call;
  }
  // Copies the call field by field into the merge data, so that Build() can be tested without
  // opening the window. A field added to the call has to be added here too, or these tests run
  // without it.
  static void Take(TWordMergeData& d, const TWartWordDruckCall& c) {
    d.Monteur = c.Monteur;
    d.Vertrag = c.Vertrag;
    d.Anlage = c.Anlage;
    d.Standort = c.Standort;
    d.Projekt = c.Projekt;
    d.Plan = c.Plan;
    d.Stoerung = c.Stoerung;
    d.GFormular = c.GFormular;
    d.MFormular = c.MFormular;
  }
  static QString Text(TWordMergeData& d, const char* column) {
    const int c = d.Data().FieldIndex(QString::fromLatin1(column));
    EXPECT_GE(c, 0) << column;
    // The marker text keeps a missing column from passing as an empty one where a test expects an
    // empty string.
    return c < 0 ? QStringLiteral("<fehlt>") : d.Data().EditText(0, c);
  }

  // Owns the controller; the global FormControll only borrows it between SetUp and TearDown.
  std::unique_ptr<TForm_Controll> FFc;
  QString FForms;
};

// Checks the layout of the record first and then the cells, because the cells are looked up by
// name and would not reveal a shifted column.
TEST_F(WordLettersTest, PlanEntryRecordHasEveryColumnFromItsSource) {
  TWordMergeData d(&FModule);
  Take(d, PlanEntryCall());
  ASSERT_TRUE(d.Build()) << d.ErrorText().toStdString();
  TMemDataSet& data = d.Data();
  // 1 + 8 fixed, 158 record columns, 4 device and 2 measurement entries.
  EXPECT_EQ(data.FieldCount(), 167 + 4 + 2);
  ASSERT_EQ(data.RecordCount(), 1);
  EXPECT_EQ(data.Field(0).Name, QStringLiteral("RecId"));
  EXPECT_EQ(data.Field(9).Name, QStringLiteral("PROKonto"));
  EXPECT_EQ(data.Field(166).Name, QStringLiteral("WSTSuchbegriff"));
  // Both functions return the index of the last column before their group. With 167 columns at
  // indexes 0 to 166, the four device columns occupy 167 to 170 and the two measurement columns
  // 171 and 172.
  EXPECT_EQ(d.DeviceColumnsAfter(), 166);
  EXPECT_EQ(d.MeasureColumnsAfter(), 170);
  struct TCell {
    const char* Column;
    const char* Value;
  };
  const TCell cells[] = {
      {"RecId", "1"}, {"Nr", "1"}, {"DebKonto", "10001"}, {"DebName1", "Frau"}, {"DebName2", "Erika Kunde"},
      {"DebStrassse", "Kundenweg 5"}, {"DebOrt", "10115 Berlin"}, {"PROKonto", "1"},
      {"PROBetreiberName1", "Herrn Max Muster"}, {"STOBez1", "Einfamilienhaus"}, {"ANLBez1", "Gaskessel"},
      {"VERBezeichn", "Jahreswartung"}, {"VERPreis", "1234,5"}, {"WPLTermin", "15.03.2027"},
      {"WPLMonteurName", "Keller"}, {"WSTArbeiten", ""}, {"WSTTermin", ""},
      // Each data field reads its own slot: S, R, S, I in slots 1-4.
      {"G_Hersteller", "Wärmetechnik Süd"}, {"G_Leistung", "24,5"}, {"G_Zoll", "12´´"}, {"G_Typ", "2020"},
      // No measurement record: empty; the shared caption is numbered across both forms.
      {"M_CO2", ""}, {"M_Typ1", ""},
  };
  for (const TCell& c : cells) EXPECT_EQ(Text(d, c.Column), QString::fromUtf8(c.Value)) << c.Column;
  // Text columns are one character wider than their fields.
  EXPECT_EQ(data.Field(data.FieldIndex(QStringLiteral("PROKey"))).Size, 31);
  EXPECT_EQ(data.Field(data.FieldIndex(QStringLiteral("G_Hersteller"))).Size, 20);
}

// Build() has to succeed even when positions are not given. The columns of the records still
// exist, only their cells are empty, so a letter finds the same field names whatever the call
// contains. Form columns are the exception: they follow the form names, which gives 171 columns
// with KESSEL alone and 167 with no form.
TEST_F(WordLettersTest, MissingPositionsLeaveTheirColumnsEmpty) {
  struct TCase {
    const char* Label;
    std::function<void(TWartWordDruckCall&)> Change;
    QStringList Empty, Filled;
    int Columns;
  };
  const TCase cases[] = {
      {"fault order without project records",
       [](TWartWordDruckCall& c) {
         // Replacing the whole call drops all record positions. The form name is set again
         // afterwards, so the device columns exist, but without a device there are no values for
         // them and G_Hersteller stays empty.
         c = TWartWordDruckCall();
         c.GFormular = QStringLiteral("KESSEL");
       },
       {"PROKonto", "STOBez1", "ANLBez1", "VERBezeichn", "WPLTermin", "DebKonto", "DebName2", "G_Hersteller"},
       {"WSTArbeiten", "WSTTermin"},
       171},
      {"no forms",
       [](TWartWordDruckCall& c) {
         c.GFormular.clear();
         c.MFormular.clear();
       },
       {"WSTArbeiten"},
       {"ANLBez1", "DebName2"},
       167},
  };
  for (const TCase& c : cases) {
    TWartWordDruckCall call = PlanEntryCall();
    c.Change(call);
    // The lambdas in the table capture nothing and so can't reach the fixture's module. The fault
    // position is therefore looked up here, after Change, which would otherwise have reset it.
    if (QString::fromLatin1(c.Label).startsWith(QLatin1String("fault"))) {
      btrv::TBTRVTable faults;
      OpenWartTable(FModule, 81, faults);
      faults.SetLockFlags({});
      faults.First();
      call.Stoerung = int32_t(faults.GetPosition());
      faults.Close();
    }
    TWordMergeData d(&FModule);
    Take(d, call);
    ASSERT_TRUE(d.Build()) << c.Label << d.ErrorText().toStdString();
    EXPECT_EQ(d.Data().FieldCount(), c.Columns) << c.Label;
    // A null QString equals an empty one in Qt, so this accepts both, and the check for filled
    // columns below rejects both.
    for (const QString& column : c.Empty) EXPECT_EQ(Text(d, column.toLatin1().constData()), QString()) << c.Label << column.toStdString();
    for (const QString& column : c.Filled) EXPECT_NE(Text(d, column.toLatin1().constData()), QString()) << c.Label << column.toStdString();
  }
  // A fault order's own columns are filled.
  btrv::TBTRVTable faults;
  OpenWartTable(FModule, 81, faults);
  faults.SetLockFlags({});
  faults.First();
  TWordMergeData d(&FModule);
  // Here the fault position is the only input, with neither forms nor project records. The
  // position has to be read before the table is closed.
  d.Stoerung = int32_t(faults.GetPosition());
  faults.Close();
  ASSERT_TRUE(d.Build());
  EXPECT_EQ(Text(d, "WSTArbeiten"), QStringLiteral("Brenner prüfen"));
  EXPECT_EQ(Text(d, "WPLTermin"), QString());
}

// The plan entry still names customer 10001, yet the address has to stay empty: the customer
// account is taken from the device, and device 002 has none.
TEST_F(WordLettersTest, DeviceWithoutCustomerAccountLeavesTheAddressEmpty) {
  TWartWordDruckCall call = PlanEntryCall();
  call.Anlage = PositionOf(77, {1, QStringLiteral("001"), QStringLiteral("002")});
  TWordMergeData d(&FModule);
  Take(d, call);
  ASSERT_TRUE(d.Build());
  for (const char* column : {"DebKonto", "DebName1", "DebName2", "DebOrt"}) EXPECT_EQ(Text(d, column), QString()) << column;
  EXPECT_EQ(Text(d, "ANLBez1"), QStringLiteral("Speicher"));
}

TEST_F(WordLettersTest, MissingFormIsReportedAndTheRecordIsBuiltWithoutIt) {
  TWartWordDruckCall call = PlanEntryCall();
  call.GFormular = QStringLiteral("FEHLT");
  // The measurement form is cleared so that only the unknown device form can cause a message,
  // which lets the test expect exactly one.
  call.MFormular.clear();
  TWordMergeData d(&FModule);
  Take(d, call);
  ASSERT_TRUE(d.Build());
  EXPECT_EQ(d.Data().FieldCount(), 167);
  ASSERT_EQ(FMessages.size(), 1);
  EXPECT_TRUE(FMessages[0].startsWith(QStringLiteral("Formular: "))) << FMessages[0].toStdString();
}

// The window through the planning windows' seam, as the program registers it.
class WordLettersWindowTest : public WordLettersTest {
 protected:
  void SetUp() override {
    WordLettersTest::SetUp();
    FOldModule = btrv::DM_Btrieve;
    // The window gets no module from its caller, so the global one is pointed at the test's module
    // and put back in TearDown.
    btrv::DM_Btrieve = &FModule;
    FOldHome = qgetenv("HOME");
    // With HOME in the temporary directory, the Documents folder that the file names are built
    // from lies there as well, and no test writes into the real one.
    qputenv("HOME", FDir.path().toLocal8Bit());
    QDir(FDir.path()).mkpath(QStringLiteral("Documents"));
    RegisterMaintenancePrint(nullptr);
    // Records the path instead of starting a program, and reports success. The lambda holds this
    // fixture, so TearDown has to replace it before the fixture goes away.
    TShell::SetLauncher([this](const QUrl& url) {
      FOpened << url.toLocalFile();
      return true;
    });
    TmsWordMerge::SetOfficeProgram(QString());
  }
  void TearDown() override {
    // File dialog handlers set by the tests refer to local variables of the test body, which no
    // longer exist at this point. The handler is dropped before anything else can call it.
    TmsWordMerge::SetFileDialog({});
    TmsWordMerge::SetOfficeProgram(std::nullopt);
    TShell::SetLauncher({});
    SetWartWordDruckWindow({});
    SetWordMergeRunner({});
    qputenv("HOME", FOldHome);
    btrv::DM_Btrieve = FOldModule;
    WordLettersTest::TearDown();
  }
  QString Documents() const { return FDir.path() + QStringLiteral("/Documents"); }

  // Shows the window through the seam and runs Act on it while it is open, then closes it.
  void WithWindow(const std::function<void(TWartWordDruck&)>& act) {
    bool ran = false;
    int tries = 0;
    // The window builds its record while it is being shown; it is acted on once it stands.
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      TWartWordDruck* w = nullptr;
      for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* candidate = qobject_cast<TWartWordDruck*>(top); candidate && candidate->isVisible()) w = candidate;
      // Without a visible window the poll just waits for the next tick. With one, it waits for the
      // first button to be enabled, for at most 300 ticks of 10 ms, about three seconds. After
      // that it acts anyway, so a window that never gets ready shows up as failed checks and not
      // as a hanging test.
      if (!w || (!w->SpeedButton(0)->isEnabled() && ++tries < 300)) return;
      // The timer is stopped before the action, because clicks in it may process events and
      // another tick would run the action a second time.
      poll.stop();
      ran = true;
      act(*w);
      w->BeendenButton()->click();
    });
    poll.start();
    TWartWordDruckCall call = PlanEntryCall();
    EXPECT_TRUE(ShowWartWordDruck(nullptr, call));
    // Catches a call that returns without the window having appeared, in which case none of the
    // checks in the action would have run.
    EXPECT_TRUE(ran);
  }

  btrv::TDM_Btrieve* FOldModule = nullptr;
  QByteArray FOldHome;
  QStringList FOpened;
};

TEST_F(WordLettersWindowTest, ButtonsStandInOrderAndTheMasksAreShown) {
  WithWindow([](TWartWordDruck& w) {
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Kundendienst / Benachrichtigung über WORD"));
    EXPECT_EQ(w.property("HelpContext").toInt(), 10320);
    const QStringList expected{"Verbinde nur zu bestehendem Dokument", "Verbinde Daten + öffne Worddokument zur Bearbeitung",
                               "Verbinde zum bestehenden Dokument + drucke", "Erstelle neues Dokument und verbinde Daten",
                               "Erstelle neue Datendatei aus den gewählten Daten"};
    // Starts below zero so that a first button at y = 0 still passes the strict comparison.
    int lastY = -1;
    for (int tag = 0; tag < 5; ++tag) {
      QPushButton* b = w.SpeedButton(tag);
      EXPECT_EQ(b->text(), expected[tag]);
      EXPECT_TRUE(b->isVisible() && b->isEnabled()) << tag;
      EXPECT_GT(b->y(), lastY) << "one below the other";
      lastY = b->y();
    }
    EXPECT_GT(w.BeendenButton()->y(), lastY);
    EXPECT_EQ(w.BeendenButton()->text(), QStringLiteral("Be&enden"));
    EXPECT_EQ(w.BeendenButton()->toolTip(), QStringLiteral("Druckauswahl beenden!"));
    auto* ger = w.findChild<QLineEdit*>(QStringLiteral("dxGerMask"));
    ASSERT_NE(ger, nullptr);
    EXPECT_EQ(ger->text(), QStringLiteral("KESSEL"));
    EXPECT_TRUE(ger->isReadOnly());
    EXPECT_EQ(ger->maxLength(), 12);
  });
}

// Runs two buttons in one window session: tag 4 writes the data file and tag 1 merges the record
// into a letter. Reading the results from disk covers the path from the records through the window
// to the finished document.
TEST_F(WordLettersWindowTest, DataFileButtonWritesWartPlanAndMergeButtonOpensTheFilledLetter) {
  QVector<TmsWordMerge::TFileDialogRequest> dialogs;
  QString answer;
  TmsWordMerge::SetFileDialog([&](const TmsWordMerge::TFileDialogRequest& r) {
    dialogs << r;
    // While answer is empty, the handler accepts the proposed file name, as a user pressing Enter
    // would. Once it is set, the handler picks that file.
    return answer.isEmpty() ? r.FileName : answer;
  });
  const QString letter = FDir.path() + QStringLiteral("/Benachrichtigung.docx");
  office::TOfficeArchive archive;
  // A single document part with the field names between guillemets is enough here. The five fields
  // come from the project, address, plan, device and form columns, so each kind of source appears
  // once.
  archive.Entries().push_back(
      {QStringLiteral("word/document.xml"),
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document "
       "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
       "<w:p><w:r><w:t>«PROBetreiberName1» / «DebName2» / «WPLTermin» / «ANLBez1» / «G_Hersteller»</w:t></w:r></w:p>"
       "</w:body></w:document>",
       false});
  ASSERT_TRUE(archive.Write(letter));
  WithWindow([&](TWartWordDruck& w) {
    QTest::mouseClick(w.SpeedButton(4), Qt::LeftButton);
    // The answer changes between the clicks: the first dialog keeps the proposed WartPlan.txt, the
    // second one chooses the letter.
    answer = letter;
    QTest::mouseClick(w.SpeedButton(1), Qt::LeftButton);
  });
  ASSERT_EQ(dialogs.size(), 2);
  EXPECT_EQ(dialogs[0].Title, QStringLiteral("Datendatei"));
  const QString dataFile = QDir(Documents()).filePath(QStringLiteral("WartPlan.txt"));
  EXPECT_EQ(dialogs[0].FileName, dataFile);
  QFile f(dataFile);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const office::TMergeData data = office::ParseMergeData(f.readAll());
  // The 173 names are the 167 fixed and record columns plus four device and two measurement
  // columns, so the file carries the complete record.
  EXPECT_EQ(data.Names.size(), 173);
  EXPECT_EQ(data.Names.value(0), QStringLiteral("RecId"));
  ASSERT_EQ(data.Records.size(), 1);
  EXPECT_EQ(data.Records[0].value(data.IndexOf(QStringLiteral("G_Zoll"))), QStringLiteral("12´´"));
  EXPECT_EQ(dialogs[1].Title, QStringLiteral("Auswahl Word-Dokument"));
  // The result takes the letter's base name with " Serienbrief" added and goes to Documents, so
  // the letter itself is not overwritten.
  const QString merged = QDir(Documents()).filePath(QStringLiteral("Benachrichtigung Serienbrief.docx"));
  EXPECT_EQ(FOpened, QStringList{merged});
  office::TOfficeArchive result;
  ASSERT_TRUE(result.Read(merged));
  // The part holds UTF-8, hence the byte escapes. The literal is split before the final d because
  // a hex escape would otherwise take in that letter as another digit.
  EXPECT_TRUE(result.Find(QStringLiteral("word/document.xml"))
                  ->Data.contains("Herrn Max Muster / Erika Kunde / 15.03.2027 / Gaskessel / W\xC3\xA4rmetechnik S\xC3\xBC" "d"));
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join(QLatin1Char('|')).toStdString();
}

}  // namespace

namespace {

// WithWindow waits for the first button to be enabled, which must not happen here, so this test
// has its own poll that waits for the error message instead.
TEST_F(WordLettersWindowTest, ARecordThatCannotBeBuiltLeavesTheActionsDisabled) {
  bool ran = false;
  QTimer poll;
  poll.setInterval(10);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* w = qobject_cast<TWartWordDruck*>(top);
      if (!w || !w->isVisible() || FMessages.isEmpty()) continue;
      poll.stop();
      ran = true;
      for (int tag = 0; tag < 5; ++tag) EXPECT_FALSE(w->SpeedButton(tag)->isEnabled()) << tag;
      // Closing has to remain possible when the record fails; otherwise the user could not leave
      // the window.
      EXPECT_TRUE(w->BeendenButton()->isEnabled());
      w->BeendenButton()->click();
    }
  });
  poll.start();
  TWartWordDruckCall call = PlanEntryCall();
  call.Projekt = 0x7FFFFFF0;  // a position that holds no record
  EXPECT_TRUE(ShowWartWordDruck(nullptr, call));
  EXPECT_TRUE(ran);
  ASSERT_EQ(FMessages.size(), 1);
  EXPECT_TRUE(FMessages[0].startsWith(QStringLiteral("Die Seriendruckdaten konnten nicht erstellt werden: ")))
      << FMessages[0].toStdString();
}

}  // namespace

namespace {

// The device list for serial letters hands its columns and rows to the registered merge.
TEST_F(WordLettersWindowTest, TheDeviceListsMergeWritesGerDataAndMergesEveryRow) {
  QString answer;
  QStringList titles;
  TmsWordMerge::SetFileDialog([&](const TmsWordMerge::TFileDialogRequest& r) {
    titles << r.Title;
    return answer.isEmpty() ? r.FileName : answer;
  });
  // TearDown clears the runner after each test, so it has to be set again by the registration in
  // SetUp.
  ASSERT_TRUE(WordMergeRunnerSet());
  TWordMergeCall call;
  // The action numbers match the button tags of the window: 4 writes the data file, 1 merges into
  // a letter and opens it.
  call.Action = 4;
  call.OutputFile = QDir(Documents()).filePath(QStringLiteral("GerData.txt"));
  call.Delimiter = QLatin1Char('\t');
  call.FieldNames = QStringList{"RecId", "Nr", "DebName2", "Kesseltyp"};
  call.Rows = {{"1", "1", "Müller", "Gas \"Brennwert\""}, {"2", "2", "Öztürk", "Öl"}};
  EXPECT_TRUE(RunWordMerge(nullptr, call));
  QFile f(call.OutputFile);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Each field is enclosed in quotes, quotes inside a field are doubled, fields are separated by
  // the given tab, and lines end in CRLF. Umlauts are single bytes, such as FC for ü, not UTF-8
  // sequences.
  EXPECT_EQ(f.readAll(), QByteArray("\"RecId\"\t\"Nr\"\t\"DebName2\"\t\"Kesseltyp\"\r\n"
                                    "\"1\"\t\"1\"\t\"M\xFCller\"\t\"Gas \"\"Brennwert\"\"\"\r\n"
                                    "\"2\"\t\"2\"\t\"\xD6zt\xFCrk\"\t\"\xD6l\"\r\n"));
  f.close();
  const QString letter = FDir.path() + QStringLiteral("/Serienbrief.rtf");
  {
    // The inner block closes the file before the merge opens it, so the letter is completely
    // written by then.
    QFile rtf(letter);
    ASSERT_TRUE(rtf.open(QIODevice::WriteOnly));
    // The escapes ab and bb are the guillemets in the ANSI code page. RTF reads exactly two hex
    // digits after the apostrophe, so the D of DebName2 is not taken as part of the code.
    rtf.write("{\\rtf1\\ansi Sehr geehrte(r) \\'abDebName2\\'bb, Ihr \\'abKesseltyp\\'bb\\par}");
  }
  answer = letter;
  call.Action = 1;
  EXPECT_TRUE(RunWordMerge(nullptr, call));
  EXPECT_EQ(titles, (QStringList{"Datendatei", "Auswahl Word-Dokument"}));
  const QString merged = QDir(Documents()).filePath(QStringLiteral("Serienbrief Serienbrief.rtf"));
  EXPECT_EQ(FOpened, QStringList{merged});
  QFile out(merged);
  ASSERT_TRUE(out.open(QIODevice::ReadOnly));
  QTextDocument doc;
  richtext::TRtfReader::Read(out.readAll(), &doc);
  // The two rows give two copies of the letter in one file, in row order. Comparing plain text
  // keeps the test independent of how the RTF is written.
  EXPECT_EQ(doc.toPlainText(),
            QStringLiteral("Sehr geehrte(r) Müller, Ihr Gas \"Brennwert\"\nSehr geehrte(r) Öztürk, Ihr Öl"));
}

}  // namespace
