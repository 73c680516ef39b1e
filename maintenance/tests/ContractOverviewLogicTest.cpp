// The contract overview's rows without the window: which contracts are listed, what each row
// takes from its device, site, technician and project, the device-data columns, the display
// texts, and a project held by another workstation stopping the load.

#include <gtest/gtest.h>

#include "ContractOverviewLogic.h"
#include "DMGeraet.h"
#include "DeviceRoot.h"
#include "LockHolderProcess.h"

// Runs the overview logic against a small set of records that SetUp writes into a fresh data root.
// Contract() and Sheet() add contracts and device sheets, and Cell() picks a value out of a
// finished row by field name. The tests load through a logic object of their own and compare its
// rows, messages and result code. The fixture's own tables in FAccess are closed before a load, so
// the logic opens the files itself. Two of the four contracts are meant to be listed, and expected
// counts depend on that.
class ContractOverviewLogicTest : public TDeviceRoot {
 protected:
  void SetUp() override {
    TDeviceRoot::SetUp();
    // Operator and invoice recipient get different names and towns, so a row that mixed up the two
    // addresses would fail the test.
    ASSERT_EQ(Insert(Projects(), {{"Konto", "1234"},
                                  {"BetreiberNr", "10003"},
                                  {"BetreiberName2", "Ayse Öztürk"},
                                  {"BetreiberORT", "70565 Stuttgart"},
                                  {"RechKonto", "10002"},
                                  {"RechName2", "Wohnbau Schäfer GmbH"},
                                  {"RechORT", "71032 Böblingen"}}),
              0);
    // Project 2 exists on purpose: its contract is left out for its empty device number, not for a
    // missing project.
    ASSERT_EQ(Insert(Projects(), {{"Konto", "2"}, {"RechKonto", "10005"}}), 0);
    // Both listed contracts point to this site. Its Monteur value 1001 is the link to the staff
    // record inserted next.
    ASSERT_EQ(Insert(Sites(), {{"Konto", "1234"}, {"StOrtNr", "1"}, {"Bez1", "Haus A"}, {"Ort", "71032 Böblingen"},
                               {"Monteur", "1001"}}),
              0);
    ASSERT_EQ(Insert(Staff(), {{"KZ", "P"}, {"Konto", "1001"}, {"Extension", "0"}, {"Anrede", "Herr"},
                               {"Bezeichn", "Keller"}}),
              0);
    // The form names stand here without extension, while the sheets are written from GAS.MSK and
    // MESS.MES. The names must match, or the mask columns of the row have no form to follow.
    ASSERT_EQ(Insert(Devices(), {{"Konto", "1234"}, {"StOrtNr", "1"}, {"AnlNr", "2"}, {"Bez1", "Gaskessel"},
                                 {"Leistung", "24 kW"}, {"GFormular", "GAS"}, {"MFormular", "MESS"}}),
              0);
    Contract("1234", "1", "2", "3", "1");
    Contract("1234", "1", "9", "1", "4");  // its device is missing
    Contract("1234", "", "2", "1", "0");   // no site number: not listed
    Contract("2", "1", "", "1", "0");      // no device number: not listed
  }
  // Takes just the values in which the contracts differ; the rest is the same for all four. A
  // fatal failure in here ends this helper alone, but gtest then skips the test body because SetUp
  // has failed.
  void Contract(const char* konto, const char* site, const char* device, const char* nr, const char* status) {
    ASSERT_EQ(Insert(Contracts(), {{"Konto", konto},
                                   {"StOrtNr", site},
                                   {"AnlNr", device},
                                   {"VertragNr", nr},
                                   {"Bezeichn", "Wartung"},
                                   {"Status", status},
                                   {"Intervall", "6"},
                                   {"IntervallArt", "1"},
                                   {"Termin", "15.01.2025"},
                                   {"Preis", "180,00"}}),
              0);
  }
  // Writes the device's sheet of the kind with the form's values set by text.
  void Sheet(const char* kind, const QString& form, const QStringList& lines, const QStringList& values) {
    // A fatal assertion inside WriteForm would return from WriteForm only; the wrapper makes this
    // helper stop as well.
    ASSERT_NO_FATAL_FAILURE(WriteForm(form, lines));
    TDMGeraet m;
    ASSERT_TRUE(m.LoadDeviceForm(false, form));
    // v counts data fields while i counts form entries. In the GAS form the entries 0 and 1 are a
    // label and a frame, so "7" goes to entry 2 and "abc" to entry 3.
    int v = 0;
    for (int i = 0; i < m.EntryCount() && v < values.size(); ++i)
      if (m.Fields()[size_t(i)].IsDataField()) {
        ASSERT_TRUE(m.SetValueText(i, values[v++])) << i;
      }
    // WriteDeviceData changes this flag, so it needs a variable. True asks for a new record; the
    // key is that of device 1234/1/2 from SetUp, the one device that gets sheets.
    bool isNew = true;
    ASSERT_EQ(m.WriteDeviceData(isNew, QString::fromLatin1(kind), QStringLiteral("1234"), QStringLiteral("1"),
                                QStringLiteral("2")),
              0);
  }
  // QStringList::value gives an empty string for an index outside the row, so an expected "" does
  // not prove that the column exists; the non-empty expectations do.
  static QString Cell(const QStringList& row, const char* field) {
    return row.value(TContractOverviewLogic::FieldIndex(QString::fromLatin1(field)));
  }
};

TEST_F(ContractOverviewLogicTest, EveryContractWithSiteAndDeviceIsListedWithItsRecords) {
  // Wrapped because a failed assertion in Sheet would otherwise let the test go on with a missing
  // sheet.
  ASSERT_NO_FATAL_FAILURE(Sheet("G", QStringLiteral("GAS.MSK"),
                                {QStringLiteral("01|01|A|Kessel|00|00"), QStringLiteral("01|02|b|Rahmen|10|05"),
                                 QStringLiteral("01|03|I|Baujahr|06|00"), QStringLiteral("01|04|S|Typ|20|00")},
                                {QStringLiteral("7"), QStringLiteral("abc")}));
  ASSERT_NO_FATAL_FAILURE(Sheet("M", QStringLiteral("MESS.MES"),
                                {QStringLiteral("01|01|R|Abgas|08|00"), QStringLiteral("01|02|B|OK|01|00")},
                                {QStringLiteral("2,5"), QStringLiteral("J")}));
  FAccess.clear();
  TContractOverviewLogic logic(FModule);
  // The callback reports the running number and the total; all three values are kept to check the
  // count of calls and the final state.
  int calls = 0, last = 0, max = 0;
  ASSERT_EQ(logic.Load([&](int n, int count) {
    ++calls;
    last = n;
    max = count;
  }),
            TContractOverviewLogic::TLoadResult::Loaded);
  EXPECT_TRUE(logic.Messages().isEmpty());
  // Progress counts the contracts read, not the rows: two listed and two left out make four.
  EXPECT_EQ(calls, 4);
  EXPECT_EQ(last, 4);
  EXPECT_EQ(max, 4);
  ASSERT_EQ(logic.Rows().size(), 2);
  const QStringList& a = logic.Rows()[0];
  EXPECT_EQ(Cell(a, "idx"), "1");
  // The key joins project, site, device and contract number with dots.
  EXPECT_EQ(Cell(a, "Wartungsschluessel"), "1234.1.2.3");
  EXPECT_EQ(Cell(a, "Ver_Status"), "1");
  EXPECT_EQ(Cell(a, "Ver_Termin"), "15.01.2025");
  EXPECT_EQ(Cell(a, "Anl_Bez1"), "Gaskessel");
  // The device's Leistung is what ends up in the column Anl_Lizenz.
  EXPECT_EQ(Cell(a, "Anl_Lizenz"), "24 kW");
  EXPECT_EQ(Cell(a, "Sto_Bez1"), "Haus A");
  // Reached in two steps: the site names technician 1001, and that staff record supplies the form
  // of address and the name.
  EXPECT_EQ(Cell(a, "Sto_MonteurName"), "Herr Keller");
  EXPECT_EQ(Cell(a, "BetreiberName2"), "Ayse Öztürk");
  EXPECT_EQ(Cell(a, "BetreiberOrt"), "70565 Stuttgart");
  EXPECT_EQ(Cell(a, "RechName2"), "Wohnbau Schäfer GmbH");
  EXPECT_EQ(Cell(a, "RechOrt"), "71032 Böblingen");
  // Label and frame pass; the integer and the text are the first two columns.
  EXPECT_EQ(Cell(a, "GerMsk01"), "7");
  EXPECT_EQ(Cell(a, "GerMsk02"), "abc");
  // The form has two data fields, so the third column stays empty.
  EXPECT_EQ(Cell(a, "GerMsk03"), "");
  // A real is shown here with five decimals, so the entered 2,5 becomes 2,50000.
  EXPECT_EQ(Cell(a, "MessMsk01"), "2,50000");
  EXPECT_EQ(Cell(a, "MessMsk02"), "J");
  // The contract whose device is missing: listed, device and mask columns empty.
  const QStringList& b = logic.Rows()[1];
  EXPECT_EQ(Cell(b, "Wartungsschluessel"), "1234.1.9.1");
  EXPECT_EQ(Cell(b, "Anl_Bez1"), "");
  EXPECT_EQ(Cell(b, "GeraeteMaskeFormular"), "");
  EXPECT_EQ(Cell(b, "GerMsk01"), "");
  // The site is looked up by its own key, so a missing device does not empty its columns.
  EXPECT_EQ(Cell(b, "Sto_Bez1"), "Haus A");
}

TEST_F(ContractOverviewLogicTest, DisplayTextsOfStatusAndInterval) {
  // Value 4 has no text of its own; the number is kept and marked as unknown. SetUp gives this
  // status to the contract without a device.
  const std::pair<const char*, const char*> status[] = {{"0", "Status: 0 - Pauschal"},
                                                       {"1", "Status: 1 - Festbetr. + Aufwand"},
                                                       {"2", "Status: 2 - Aufwand"},
                                                       {"3", "Status: 3 - Vertrag"},
                                                       {"4", "Status: 4 - (unbekannt)"}};
  for (const auto& [v, text] : status) EXPECT_EQ(TContractOverviewLogic::StatusText(QString::fromLatin1(v)), QString::fromUtf8(text));
  EXPECT_EQ(TContractOverviewLogic::IntervalKindText("0"), "Intervallart: Monate");
  EXPECT_EQ(TContractOverviewLogic::IntervalKindText("1"), "Intervallart: Wochen");
  EXPECT_EQ(TContractOverviewLogic::IntervalKindText("2"), "Intervallart: (unbekannt)");
  EXPECT_EQ(TContractOverviewLogic::IntervalText("6"), "Intervall Zeit: 6");
  // The 140 are 70 device and 70 measurement columns, matching the 70 value slots of a sheet. A
  // new column before them changes the 45.
  EXPECT_EQ(TContractOverviewLogic::FieldNames().size(), 45 + 140);
  EXPECT_EQ(TContractOverviewLogic::FieldNames().last(), "MessMsk70");
}

TEST_F(ContractOverviewLogicTest, AProjectHeldElsewhereStopsTheLoadUntilItIsReleased) {
  TVAccess& p = Projects();
  // The project is read by its key first, because the lock below needs the position of exactly
  // this record.
  p.ClearBuffer();
  p.SetIndexNumber(0);
  p.SetFieldValue(QStringLiteral("Konto"), QStringLiteral("1234"));
  ASSERT_EQ(p.GetEqual(), 0);
  const int32_t position = p.Position();
  FAccess.clear();  // no open file may cross fork()
  {
    // The lock lives as long as this object. The enclosing block ends it before the second load,
    // which must then succeed.
    TLockHolderProcess other;
    ASSERT_TRUE(other.Start(TLockHolderProcess::RecordLock(FData, QStringLiteral("WN_PROJ"),
                                                           FData + QStringLiteral("KZ_WPJ_1.DAT"), position)));
    TContractOverviewLogic logic(FModule);
    EXPECT_EQ(logic.Load(), TContractOverviewLogic::TLoadResult::ProjectLocked);
    // No partial list is left behind: the result is empty although contracts exist.
    EXPECT_TRUE(logic.Rows().isEmpty());
    // The first message names the project held, the second says that the load was stopped.
    ASSERT_EQ(logic.Messages().size(), 2);
    EXPECT_TRUE(logic.Messages()[0].startsWith(
        QStringLiteral("Wartungsprojekt im Zugriff.\r\n\r\nProjekt: 1234\r\nCode: 8")))
        << logic.Messages()[0].toStdString();
    EXPECT_EQ(logic.Messages()[1], TContractOverviewLogic::AbortedText());
  }
  TContractOverviewLogic logic(FModule);
  EXPECT_EQ(logic.Load(), TContractOverviewLogic::TLoadResult::Loaded);
  EXPECT_EQ(logic.Rows().size(), 2);
}

TEST_F(ContractOverviewLogicTest, AFileThatCannotBeOpenedStopsTheLoadAfterItsMessage) {
  // The fixture's tables are closed before the file under them is removed.
  FAccess.clear();
  ASSERT_TRUE(QFile::remove(FData + QStringLiteral("KZ_WSO_1.DAT")));
  // The path still exists but cannot be opened as a data file, which forces the open error.
  ASSERT_TRUE(QDir().mkpath(FData + QStringLiteral("KZ_WSO_1.DAT")));  // a folder in its place
  TContractOverviewLogic logic(FModule);
  EXPECT_EQ(logic.Load(), TContractOverviewLogic::TLoadResult::OpenFailed);
  EXPECT_TRUE(logic.Rows().isEmpty());
  // Exactly one message: the abort text that follows a locked project does not appear here.
  EXPECT_EQ(logic.Messages(), QStringList{TContractOverviewLogic::OpenErrorText()});
}
