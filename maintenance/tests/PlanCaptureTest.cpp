// The invoice capture of a plan entry without the window: which entries may be captured, what a
// new invoice receives from the entry's records, and what the editor's end does to the entry
// and its contract (key kept, contract advanced, entry deleted, a failed step changing nothing).

#include <gtest/gtest.h>

#include "EditorCalls.h"
#include "MaintenanceRoot.h"
#include "PlanCapture.h"

// Runs TPlanCapture against a small set of records written for each test. SetUp stores two
// projects with one site and one device each; Entry adds a contract and its plan entry and returns
// the entry's counter, which the later calls use to find it. The tests pass that counter to Read
// or EditorClosed and check the filled structures or, through EntryField and ContractField, the
// stored records. The order is fixed: insert the records, clear FAccess, then build the capture.
class PlanCaptureTest : public TMaintenanceRoot {
 protected:
  void SetUp() override {
    TMaintenanceRoot::SetUp();
    // Operator and recipient get different accounts and names, so a mix-up of the two shows in the
    // address lines. Insert answers 0 on success.
    ASSERT_EQ(Insert(Projects(), {{"Konto", "1"},
                                  {"Key", "MUSTER"},
                                  {"BetreiberNr", "10003"},
                                  {"BetreiberName1", "Frau"},
                                  {"BetreiberName2", "Ayse Öztürk"},
                                  {"RechKonto", "10002"},
                                  {"RechName1", "Firma"},
                                  {"RechName2", "Wohnbau Schäfer GmbH"},
                                  {"RechName3", "Hausverwaltung"},
                                  {"RechName4", "z. Hd. Herrn Klein"},
                                  {"RechStrasse", "Am Bahnhof 3"},
                                  {"RechORT", "71032 Böblingen"}}),
              0);
    // Project 2 has a recipient but no operator; the case that expects no new address runs on it.
    ASSERT_EQ(Insert(Projects(), {{"Konto", "2"}, {"Key", "OHNE"}, {"RechKonto", "10005"}, {"RechName1", "Herrn"}}), 0);
    for (const char* konto : {"1", "2"}) {
      ASSERT_EQ(Insert(Sites(), {{"Konto", konto},
                                 {"StOrtNr", "001"},
                                 {"Bez1", "Haus A"},
                                 {"Bez2", QString(40, QLatin1Char('x'))},
                                 {"Strasse", "Am Bahnhof 3"},
                                 {"Ort", "71032 Böblingen"}}),
                0);
      ASSERT_EQ(Insert(Devices(), {{"Konto", konto}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"Kostenstelle", "KST7"}}), 0);
    }
  }
  // A contract of project 1 (site and device 001) and its plan entry; the entry's counter.
  int32_t Entry(const char* vertrag, int contractStatus, int wartStatus, const char* termin = "15.01.2025",
                int intervall = 12, const char* fkt = "", const char* konto = "1") {
    // EXPECT is used because ASSERT needs a function returning void. Uebernommen starts as True
    // and Durchgef is left out, so a later advance is visible in both fields.
    EXPECT_EQ(Insert(Contracts(), {{"Konto", konto},
                                   {"StOrtNr", "001"},
                                   {"AnlNr", "001"},
                                   {"VertragNr", vertrag},
                                   {"Termin", termin},
                                   {"Status", QString::number(contractStatus)},
                                   {"Preis", "180,00"},
                                   {"Intervall", QString::number(intervall)},
                                   {"IntervallArt", "0"},
                                   {"Wartbericht", "WBERICHT"},
                                   {"Schlusstext", "SCHLUSS"},
                                   {"Uebernommen", "True"}}),
              0);
    // The entry points to its contract by the same four values, partly under other field names:
    // ProjNr for Konto, VertragNR for VertragNr.
    EXPECT_EQ(Insert(Plan(), {{"ProjNr", konto},
                              {"StOrtNr", "001"},
                              {"AnlNr", "001"},
                              {"VertragNR", vertrag},
                              {"Termin", termin},
                              {"WartStatus", QString::number(wartStatus)},
                              {"FKTProjektNr", fkt}}),
              0);
    // The new entry is taken to be the last in counter order, so no other entry may be inserted
    // before this call.
    return LastCounter();
  }
  int32_t LastCounter() {
    TVAccess& plan = Plan();
    plan.SetIndexNumber(8);
    plan.ClearBuffer();
    int32_t last = -1;
    // A status other than 0 ends the walk and the last value read is kept. With no entry the
    // result stays -1.
    for (int s = plan.GetFirst(); s == 0; s = plan.GetNext()) last = plan.FieldValue(QStringLiteral("Satzzaehler")).toInt();
    return last;
  }
  // The entry's field; "(gelöscht)" when the entry is gone.
  QString EntryField(int32_t counter, const char* field) {
    TVAccess& plan = Plan();
    plan.SetIndexNumber(8);
    plan.ClearBuffer();
    plan.SetFieldValue(QStringLiteral("Satzzaehler"), QString::number(counter));
    if (plan.GetEqual() != 0) return QStringLiteral("(gelöscht)");
    return plan.FieldValue(QString::fromLatin1(field)).trimmed();
  }
  QString ContractField(const char* vertrag, const char* field, const char* konto = "1") {
    TVAccess& v = Contracts();
    // Index 0 is searched with four key fields; site and device are fixed at 001 to match what
    // Entry writes. A contract that is not found is reported with its number and the test goes on.
    v.SetIndexNumber(0);
    v.ClearBuffer();
    v.SetFieldValue(QStringLiteral("Konto"), QString::fromLatin1(konto));
    v.SetFieldValue(QStringLiteral("StOrtNr"), QStringLiteral("001"));
    v.SetFieldValue(QStringLiteral("AnlNr"), QStringLiteral("001"));
    v.SetFieldValue(QStringLiteral("VertragNr"), QString::fromLatin1(vertrag));
    EXPECT_EQ(v.GetEqual(), 0) << vertrag;
    return v.FieldValue(QString::fromLatin1(field)).trimmed();
  }
};

TEST_F(PlanCaptureTest, OnlyDoneEntriesOfContractsBilledByEffortAreCaptured) {
  struct TCase {
    int WartStatus, ContractStatus;
    bool Allowed, Offered;
  };
  // The capture also takes flat-rate contracts (0); the button offers only 1 and 2.
  const TCase cases[] = {{0, 1, false, false}, {1, 2, false, false}, {2, 0, true, false}, {2, 1, true, true},
                         {3, 2, true, true},   {2, 3, false, false}, {3, 3, false, false}};
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.WartStatus << "/" << c.ContractStatus);
    // Each case gets its own contract number, 001 to 007, so the contract keys differ. The
    // temporary byte array lives until the whole call has ended, so the pointer from constData
    // stays valid inside Entry.
    const int32_t counter = Entry(QString::number(++n).rightJustified(3, QLatin1Char('0')).toLatin1().constData(),
                                  c.ContractStatus, c.WartStatus);
    FAccess.clear();
    TPlanCapture capture(FModule);
    TCaptureSource source;
    ASSERT_TRUE(capture.Read(counter, source));
    // The two answers differ on a flat-rate contract: entry status 2 with contract status 0 is
    // allowed but not offered, while 2 with 1 is both. Contract status 3 is refused by both.
    EXPECT_EQ(TPlanCapture::Allowed(source), c.Allowed);
    EXPECT_EQ(TPlanCapture::Offered(source.WartStatus, source.ContractStatus), c.Offered);
  }
  TPlanCapture capture(FModule);
  TCaptureSource source;
  EXPECT_FALSE(capture.Read(999, source));
}

TEST_F(PlanCaptureTest, ANewInvoiceTakesPriceKeysTemplatesAndAddress) {
  struct TCase {
    const char* Name;
    int ContractStatus;
    bool BetrInRec;
    const char* Konto;
    double Price;
    QStringList Names;  // Name1..Name4; empty: no "CREATE"
  };
  // The contract record holds 180,00 in all three cases, so the 0.0 for status 0 follows from the
  // status. With the operator on the invoice, his two name lines come first and the recipient's
  // first two follow; Hausverwaltung and the fourth line no longer fit.
  const TCase cases[] = {
      {"flat rate, recipient lines", 0, false, "1", 0.0,
       {"Firma", "Wohnbau Schäfer GmbH", "Hausverwaltung", "z. Hd. Herrn Klein"}},
      {"effort with base price, operator on the invoice", 1, true, "1", 180.0,
       {"Frau", "Ayse Öztürk", "Firma", "Wohnbau Schäfer GmbH"}},
      {"no operator", 2, true, "2", 180.0, {}},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    const int32_t counter = Entry(QStringLiteral("%1").arg(++n, 3, 10, QLatin1Char('0')).toLatin1().constData(),
                                  c.ContractStatus, 2, "15.01.2025", 12, "", c.Konto);
    FAccess.clear();
    TPlanCapture capture(FModule);
    TCaptureSource source;
    ASSERT_TRUE(capture.Read(counter, source));
    TMaintenanceInvoiceData data;
    TPlanCapture::FillAccounts(source, data);
    TPlanCapture::FillPresets(source, c.BetrInRec, data);
    EXPECT_DOUBLE_EQ(data.FlatPrice, c.Price);
    EXPECT_EQ(data.MaintProject, QString::fromLatin1(c.Konto).toInt());
    EXPECT_EQ(data.MaintSite, QStringLiteral("001"));
    EXPECT_EQ(data.MaintDevice, QStringLiteral("001"));
    EXPECT_EQ(data.MaintCostCentre, QStringLiteral("KST7"));
    EXPECT_EQ(data.MaintContract, source.VertragNR);
    EXPECT_EQ(data.ReportTemplate, QStringLiteral("WBERICHT"));
    EXPECT_EQ(data.ClosingTextTemplate, QStringLiteral("SCHLUSS"));
    EXPECT_EQ(data.PlanEntryCounter, counter);
    // -1 stands for no fault order; the counter checked above is what leads back to the plan
    // entry.
    EXPECT_EQ(data.FaultOrderCounter, -1);
    EXPECT_EQ(data.InvoiceAccount, QString::fromLatin1(c.Konto) == QLatin1String("1") ? QStringLiteral("10002")
                                                                                         : QStringLiteral("10005"));
    // Project 2: accounts, price and templates are filled as before, but without an operator no
    // address is created and the subject lines stay empty, although the site has them.
    if (c.Names.isEmpty()) {
      EXPECT_TRUE(data.NewAddressKind.isEmpty());
      EXPECT_TRUE(data.NewAddress.Name1.isEmpty());
      EXPECT_TRUE(data.PlanBetr[0].isEmpty());
      EXPECT_TRUE(data.OperatorAccount.isEmpty());
      continue;
    }
    EXPECT_EQ(data.OperatorAccount, QStringLiteral("10003"));
    EXPECT_EQ(data.NewAddressKind, QStringLiteral("CREATE"));
    EXPECT_EQ(QStringList({data.NewAddress.Name1, data.NewAddress.Name2, data.NewAddress.Name3, data.NewAddress.Name4})
                  .join(QLatin1Char('|')),
              c.Names.join(QLatin1Char('|')));
    EXPECT_EQ(data.NewAddress.Strasse, QStringLiteral("Am Bahnhof 3"));
    EXPECT_EQ(data.NewAddress.Ort, QStringLiteral("71032 Böblingen"));
    // The site's lines are the subject lines, a full line kept whole.
    EXPECT_EQ(data.PlanBetr.mid(0, 4).join(QLatin1Char('|')),
              QStringList({"Haus A", QString(40, QLatin1Char('x')), "Am Bahnhof 3", "71032 Böblingen"}).join(QLatin1Char('|')));
    EXPECT_TRUE(data.PlanBetr[4].isEmpty());
  }
}

TEST_F(PlanCaptureTest, TheEditorsEndKeepsTheKeyOrAdvancesTheContract) {
  // One contract per entry, so the outcome of one call cannot hide that of another. The second
  // entry already has a key; the fourth has status 3 instead of 2.
  const int32_t first = Entry("001", 1, 2);
  const int32_t second = Entry("002", 2, 2, "15.01.2025", 12, "K-77");
  const int32_t third = Entry("003", 1, 2);
  const int32_t fourth = Entry("004", 1, 3);
  FAccess.clear();
  TPlanCapture capture(FModule);
  QString error;
  // No document saved: nothing at all.
  EXPECT_EQ(capture.EditorClosed(first, QStringLiteral("  "), true, true, &error), TPlanCapture::TClosedResult::Nothing);
  // Not booked: the key goes into an empty field only.
  EXPECT_EQ(capture.EditorClosed(first, QStringLiteral("7001 "), false, true, &error),
            TPlanCapture::TClosedResult::KeyStored);
  // The answer is KeyStored here too, although K-77 stays in the field, so the result does not
  // tell whether the field was written.
  EXPECT_EQ(capture.EditorClosed(second, QStringLiteral("7002"), false, true, &error),
            TPlanCapture::TClosedResult::KeyStored);
  // Booked without "Eintrag löschen": advanced, the entry and its key stay.
  EXPECT_EQ(capture.EditorClosed(third, QStringLiteral("7003"), true, false, &error),
            TPlanCapture::TClosedResult::Advanced);
  // Booked with it: advanced and deleted.
  EXPECT_EQ(capture.EditorClosed(fourth, QStringLiteral("7004"), true, true, &error),
            TPlanCapture::TClosedResult::AdvancedDeleted);
  EXPECT_EQ(EntryField(first, "FKTProjektNr"), QStringLiteral("7001"));
  EXPECT_EQ(EntryField(second, "FKTProjektNr"), QStringLiteral("K-77"));
  // The booked way stores no key: 7003 was passed, yet the field is still empty.
  EXPECT_EQ(EntryField(third, "FKTProjektNr"), QString());
  EXPECT_EQ(EntryField(fourth, "FKTProjektNr"), QStringLiteral("(gelöscht)"));
  for (const char* v : {"001", "002"}) EXPECT_EQ(ContractField(v, "Termin"), QStringLiteral("15.01.2025")) << v;
  for (const char* v : {"003", "004"}) {
    SCOPED_TRACE(v);
    // Twelve months on from 15.01.2025 is 15.01.2026. The old due date moves to Durchgef, and
    // Uebernommen changes from True to False.
    EXPECT_EQ(ContractField(v, "Termin"), QStringLiteral("15.01.2026"));
    EXPECT_EQ(ContractField(v, "Durchgef"), QStringLiteral("15.01.2025"));
    EXPECT_EQ(ContractField(v, "Uebernommen"), QStringLiteral("False"));
  }
}

TEST_F(PlanCaptureTest, AFailedStrictStepChangesNeitherContractNorEntry) {
  // Monthly from 31 January: 31 February does not exist.
  const int32_t counter = Entry("001", 1, 2, "31.01.2025", 1);
  FAccess.clear();
  QString error;
  {
    // The block destroys the capture before the records are read again.
    TPlanCapture capture(FModule);
    EXPECT_EQ(capture.EditorClosed(counter, QStringLiteral("7001"), true, true, &error),
              TPlanCapture::TClosedResult::Failed);
  }
  EXPECT_EQ(error, QStringLiteral("Ungültiges Argument zum Codieren des Datums"));
  // Booking and deletion were both asked for, but the contract still has the due date, the empty
  // Durchgef and the True that Entry wrote.
  EXPECT_EQ(ContractField("001", "Termin"), QStringLiteral("31.01.2025"));
  EXPECT_EQ(ContractField("001", "Durchgef"), QString());
  EXPECT_EQ(ContractField("001", "Uebernommen"), QStringLiteral("True"));
  // EntryField would answer "(gelöscht)" for a missing entry, so the 2 shows both that it exists
  // and that its status is unchanged.
  EXPECT_EQ(EntryField(counter, "WartStatus"), QStringLiteral("2"));
}
