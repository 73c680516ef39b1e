// The planning's commands on plan entries: work states, deleting and booking (contracts moved
// on, contracts billed by contract and contracts held elsewhere left alone), editing under the
// record lock, and the technician list.

#include <gtest/gtest.h>

#include "BTRVTables.h"
#include "LockHolderProcess.h"
#include "MaintenanceRoot.h"
#include "WartPlanLogic.h"

namespace {

// Runs the planning commands on a few plan entries and checks both sides of each one, the plan
// table and the contracts behind it. Entries stores contracts and plan entries from these short
// descriptions and returns the rows the commands expect. The tests hand rows or their counters to
// TWartPlanLogic and then read the tables again through the fixture's helpers, so a result is
// never judged by the return value alone. For the locking cases a second process holds a single
// record while the command runs.
struct TEntry {
  // Empty for an entry without a contract number.
  const char* VertragNr;
  // Written to the contract and to the plan entry alike, so both start out with the same due date.
  const char* Termin;
  const char* Status;  // the contract's billing kind; nullptr: no contract
};

}  // namespace

// Contracts are read in the order of index 0 and plan entries in the order of index 8, so the
// expected lists follow the contract numbers and the counters. The helpers move the position of
// the tables they share; none of them may rely on where another one stopped.
class WartPlanLogicTest : public TMaintenanceRoot {
 protected:
  // Plan entries of project 1, site 001, device 001 with their contracts (Termin 15.01.2025,
  // interval 12 months); the rows as the grid hands them over, in record order.
  QVector<TPlanRow> Entries(std::initializer_list<TEntry> entries) {
    // The contract is stored before its plan entry, and without a billing kind it is left out.
    // Uebernommen starts as True, so a booking that resets it can be seen.
    for (const TEntry& e : entries) {
      if (e.Status) {
        EXPECT_EQ(Insert(TMaintenanceRoot::Contracts(), {{"Konto", "1"},
                                       {"StOrtNr", "001"},
                                       {"AnlNr", "001"},
                                       {"VertragNr", e.VertragNr},
                                       {"Termin", e.Termin},
                                       {"Status", e.Status},
                                       {"Intervall", "12"},
                                       {"IntervallArt", "0"},
                                       {"Uebernommen", "True"}}),
                  0);
      }
      EXPECT_EQ(Insert(Plan(), {{"ProjNr", "1"},
                                {"StOrtNr", "001"},
                                {"AnlNr", "001"},
                                {"VertragNR", e.VertragNr},
                                {"Termin", e.Termin},
                                {"WartStatus", "0"},
                                {"MonteurNr", "1001"},
                                {"MonteurName", "Huber"}}),
                0);
    }
    // Reads the table back, because the counter in each row is not among the values inserted here.
    // The result covers the whole plan table, not only the entries just added.
    return Rows();
  }
  QVector<TPlanRow> Rows() {
    QVector<TPlanRow> out;
    TVAccess& plan = Plan();
    // Index 8 is the one over the counter, as the lookups further down use it with Satzzaehler.
    plan.SetIndexNumber(8);
    plan.ClearBuffer();
    // Status 0 means a record was read. The end of the table gives another status and ends the
    // loop.
    for (int s = plan.GetFirst(); s == 0; s = plan.GetNext()) {
      auto f = [&](const char* n) { return plan.FieldValue(QString::fromLatin1(n)).trimmed(); };
      out.push_back({f("Satzzaehler"), f("ProjNr"), f("StOrtNr"), f("AnlNr"), f("VertragNR"), f("Termin")});
    }
    return out;
  }
  // Gives "number=value" for each contract, so a wrong value in a list comparison names its
  // contract.
  QStringList ContractField(const char* field) {
    QStringList out;
    TVAccess& v = TMaintenanceRoot::Contracts();
    v.SetIndexNumber(0);
    v.ClearBuffer();
    for (int s = v.GetFirst(); s == 0; s = v.GetNext())
      out << v.FieldValue(QStringLiteral("VertragNr")).trimmed() + QLatin1Char('=') +
                 v.FieldValue(QString::fromLatin1(field)).trimmed();
    return out;
  }
  QStringList PlanField(const char* field) {
    QStringList out;
    // Rows() has finished its walk before the loop starts, so the lookups by counter do not
    // disturb it.
    for (const TPlanRow& r : Rows()) {
      TVAccess& plan = Plan();
      plan.SetIndexNumber(8);
      plan.SetFieldValue(QStringLiteral("Satzzaehler"), r.Satzzaehler);
      EXPECT_EQ(plan.GetEqual(), 0);
      out << plan.FieldValue(QString::fromLatin1(field)).trimmed();
    }
    return out;
  }
  static QStringList Counters(const QVector<TPlanRow>& rows) {
    QStringList out;
    for (const TPlanRow& r : rows) out << r.Satzzaehler;
    return out;
  }
  static QStringList PlanContracts(const QVector<TPlanRow>& rows) {
    QStringList out;
    for (const TPlanRow& r : rows) out << r.VertragNR;
    return out;
  }
  // Returns the position of the record in the file, which a record lock needs, after finding it by
  // its counter.
  int32_t PlanPosition(const QString& counter) {
    TVAccess& plan = Plan();
    plan.SetIndexNumber(8);
    plan.SetFieldValue(QStringLiteral("Satzzaehler"), counter);
    EXPECT_EQ(plan.GetEqual(), 0);
    return plan.Position();
  }
  // All four parts of the key have to be set, since GetEqual finds nothing on a partial key.
  // Account, site and device are the ones Entries uses.
  int32_t ContractPosition(const char* vertragNr) {
    TVAccess& v = TMaintenanceRoot::Contracts();
    v.SetIndexNumber(0);
    v.SetFieldValue(QStringLiteral("Konto"), QStringLiteral("1"));
    v.SetFieldValue(QStringLiteral("StOrtNr"), QStringLiteral("001"));
    v.SetFieldValue(QStringLiteral("AnlNr"), QStringLiteral("001"));
    v.SetFieldValue(QStringLiteral("VertragNr"), QString::fromLatin1(vertragNr));
    EXPECT_EQ(v.GetEqual(), 0);
    return v.Position();
  }
};

TEST_F(WartPlanLogicTest, StatusChangesOnlyEntriesWithAnotherState) {
  const QVector<TPlanRow> rows = Entries({{"001", "15.01.2025", "1"}, {"002", "15.01.2025", "1"}, {"003", "15.01.2025", "1"}});
  TWartPlanLogic logic(FModule);
  QString error;
  // Rows 0 and 2 go to state 2 and the return value counts the changes. Row 1 lies between them
  // and has to keep state 0.
  EXPECT_EQ(logic.SetStatus({rows[0].Satzzaehler, rows[2].Satzzaehler}, 2, &error), 2);
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_EQ(PlanField("WartStatus"), (QStringList{"2", "0", "2"}));
  // The same state again, a counter that is no number and one that no longer exists.
  EXPECT_EQ(logic.SetStatus({rows[0].Satzzaehler, rows[2].Satzzaehler, QStringLiteral("x"), QStringLiteral("99")}, 2), 0);
  // Valid states are 0 to 3, one for each of the four texts. Anything outside gives -1, which
  // differs from the 0 for nothing to change.
  EXPECT_EQ(logic.SetStatus({rows[1].Satzzaehler}, 4), -1);
  EXPECT_EQ(logic.SetStatus({rows[1].Satzzaehler}, -1), -1);
  EXPECT_EQ(PlanField("WartStatus"), (QStringList{"2", "0", "2"}));
  EXPECT_EQ(TWartPlanLogic::StatusReport(0), QStringLiteral("Der Status wurde geändert.\r\nGeänderte Einträge: 0"));
  EXPECT_EQ(TWartPlanLogic::StatusTexts(), (QStringList{"Termin", "Warten", "Erfassen", "Berechnen"}));
}

TEST_F(WartPlanLogicTest, BookingAdvancesEachContractByItsOwnEntryAndKeepsContractBilling) {
  // 001 billed by contract; 002 and 003 of different due dates; 004 without contract number.
  const QVector<TPlanRow> rows =
      Entries({{"001", "15.01.2025", "3"}, {"002", "15.01.2025", "1"}, {"003", "20.02.2025", "0"}, {"", "15.01.2025", nullptr}});
  TWartPlanLogic logic(FModule);
  // The second argument decides whether the contracts are moved on before their entries go.
  const TPlanDeleteResult result = logic.DeleteEntries(rows, true);
  EXPECT_TRUE(result.Error.isEmpty()) << result.Error.toStdString();
  // Entries 002 and 003 and the one without a contract are deleted. Contract 001 has billing kind
  // 3, so its entry stays.
  EXPECT_EQ(result.Deleted, 3);
  EXPECT_TRUE(result.ContractBillingMet);
  EXPECT_EQ(PlanContracts(Rows()), QStringList{"001"});
  // Each contract takes the due date of its own entry as the date of the work: 002 gets 15.01.2025
  // and 003 gets 20.02.2025.
  EXPECT_EQ(ContractField("Durchgef"), (QStringList{"001=", "002=15.01.2025", "003=20.02.2025"}));
  // The interval of 12 months moves 15.01.2025 to 15.01.2026 and 20.02.2025 to 20.02.2026.
  // Contract 001 does not move.
  EXPECT_EQ(ContractField("Termin"), (QStringList{"001=15.01.2025", "002=15.01.2026", "003=20.02.2026"}));
  EXPECT_EQ(ContractField("Uebernommen"), (QStringList{"001=True", "002=False", "003=False"}));
  EXPECT_EQ(TWartPlanLogic::DeleteReport(result),
            QStringLiteral("Beachten Sie bitte, dass in der Selektion auch Verträge mit\r\n"
                           "Berechnungsart=3 enthalten sind. Diese wurden nicht verändert und\r\n"
                           "stehen weiterhin in der Wartungsplanungsliste zur Verfügung."));
  // Booking is not offered for a contract of billing kind 3, but it is for an entry without any
  // contract. The entries of rows 1 and 3 are already deleted by now, so the answer does not
  // depend on them.
  EXPECT_FALSE(logic.BookingOffered(rows[0]));
  EXPECT_TRUE(logic.BookingOffered(rows[1]));
  EXPECT_TRUE(logic.BookingOffered(rows[3]));
}

TEST_F(WartPlanLogicTest, PlainDeleteAdvancesNothingAndCountsMissingEntries) {
  QVector<TPlanRow> rows = Entries({{"001", "15.01.2025", "1"}, {"002", "15.01.2025", "1"}});
  // Counter 77 does not exist, as for a row that was deleted elsewhere after the grid was filled.
  rows.push_back({QStringLiteral("77"), QStringLiteral("1"), QStringLiteral("001"), QStringLiteral("001"),
                  QStringLiteral("009"), QStringLiteral("15.01.2025")});
  TWartPlanLogic logic(FModule);
  const TPlanDeleteResult result = logic.DeleteEntries(rows, false);
  // The missing entry is counted as a failure and does not stop the loop, so both real entries are
  // still deleted.
  EXPECT_EQ(result.Deleted, 2);
  EXPECT_EQ(result.Failures, 1);
  EXPECT_TRUE(Rows().isEmpty());
  // Without booking the due dates of the contracts stay as they were.
  EXPECT_EQ(ContractField("Termin"), (QStringList{"001=15.01.2025", "002=15.01.2025"}));
  EXPECT_EQ(TWartPlanLogic::DeleteReport(result),
            QStringLiteral("Löschvorgang beendet, 1 Einträge konnten nicht gelöscht werden."));
  // A result without failures or special cases gives no text, so there is nothing to show.
  EXPECT_TRUE(TWartPlanLogic::DeleteReport({}).isEmpty());
}

TEST_F(WartPlanLogicTest, AContractHeldElsewhereKeepsItsEntryAndIsNamed) {
  const QVector<TPlanRow> rows = Entries({{"001", "15.01.2025", "1"}, {"002", "15.01.2025", "1"}});
  // Looked up before the accesses are dropped, because it needs an open table itself.
  const int32_t position = ContractPosition("002");
  FAccess.clear();  // no open file may cross fork()
  TLockHolderProcess other;
  ASSERT_TRUE(other.Start(
      TLockHolderProcess::RecordLock(FData, QStringLiteral("WN_VER"), FData + QStringLiteral("KZ_WVE_1.DAT"), position)));
  TPlanDeleteResult result;
  {
    // The logic object lives only inside this block and is gone before the lock is released.
    TWartPlanLogic logic(FModule);
    result = logic.DeleteEntries(rows, true);
  }
  other.Release();
  // A held contract is not an error. It is named in the report, while the other entries are still
  // processed.
  EXPECT_TRUE(result.Error.isEmpty()) << result.Error.toStdString();
  EXPECT_EQ(result.Deleted, 1);
  EXPECT_EQ(PlanContracts(Rows()), QStringList{"002"});
  // Contract 001 has moved on by 12 months, and the held 002 keeps its date together with its
  // entry, so it can be booked later.
  EXPECT_EQ(ContractField("Termin"), (QStringList{"001=15.01.2026", "002=15.01.2025"}));
  EXPECT_EQ(TWartPlanLogic::DeleteReport(result),
            QStringLiteral("Der Vertrag 1.001.001.002 wird an einem anderen Arbeitsplatz bearbeitet und wurde nicht verändert."));
  // Booking again moves the first contract no further: its entry is gone.
  TWartPlanLogic again(FModule);
  // Rows() now returns only the entry of contract 002, and with the lock gone it is booked as
  // usual.
  EXPECT_EQ(again.DeleteEntries(Rows(), true).Deleted, 1);
  EXPECT_EQ(ContractField("Termin"), (QStringList{"001=15.01.2026", "002=15.01.2026"}));
}

TEST_F(WartPlanLogicTest, AnEntryHeldElsewhereIsNotEditedNorDeleted) {
  const QVector<TPlanRow> rows = Entries({{"001", "15.01.2025", "1"}, {"002", "15.01.2025", "1"}});
  // The second of the two entries is the one held, which matters for the order in which they are
  // deleted.
  const int32_t position = PlanPosition(rows[1].Satzzaehler);
  FAccess.clear();
  TLockHolderProcess other;
  ASSERT_TRUE(other.Start(
      TLockHolderProcess::RecordLock(FData, QStringLiteral("WN_WPL"), FData + QStringLiteral("KZ_WPL_1.DAT"), position)));
  TPlanDeleteResult result;
  QString error;
  TWartPlanLogic::TEditResult edit;
  {
    TWartPlanLogic logic(FModule);
    edit = logic.ClearTechnician(rows[1].Satzzaehler);
    // A refused edit also fills the error text, which is compared further down with the text for
    // locked entries.
    EXPECT_EQ(logic.EditEntry(rows[1].Satzzaehler, {{QStringLiteral("Anmerkung"), QStringLiteral("x")}}, &error),
              TWartPlanLogic::TEditResult::Locked);
    result = logic.DeleteEntries(rows, true);
  }
  other.Release();
  EXPECT_EQ(edit, TWartPlanLogic::TEditResult::Locked);
  EXPECT_EQ(error, TWartPlanLogic::LockedEditText());
  // The technician is still there in both rows, so the refused clearing changed nothing.
  EXPECT_EQ(PlanField("MonteurNr"), (QStringList{"1001", "1001"}));
  // The loop stops at the held entry (the last one comes first): its contract is not advanced
  // and the first entry is not reached.
  EXPECT_EQ(result.Deleted, 0);
  // Unlike a held contract, a held plan entry ends the run with an error.
  EXPECT_FALSE(result.Error.isEmpty());
  EXPECT_EQ(ContractField("Termin"), (QStringList{"001=15.01.2025", "002=15.01.2025"}));
}

TEST_F(WartPlanLogicTest, TechnicianEditsAndTheList) {
  const QVector<TPlanRow> rows = Entries({{"001", "15.01.2025", "1"}});
  // Only staff with MArt "M" belong in the technician list; the second record with "B" has to be
  // left out.
  ASSERT_EQ(Insert(Staff(), {{"KZ", "P"}, {"Konto", "1002"}, {"Bezeichn", "Maier, Eva"}, {"MArt", "M"}}), 0);
  ASSERT_EQ(Insert(Staff(), {{"KZ", "P"}, {"Konto", "1003"}, {"Bezeichn", "Büro"}, {"MArt", "B"}}), 0);
  TWartPlanLogic logic(FModule);
  const QVector<TPlanTechnician> list = logic.Technicians();
  ASSERT_EQ(list.size(), 1);
  EXPECT_EQ(list[0].Konto, QStringLiteral("1002"));
  EXPECT_EQ(list[0].Name, QStringLiteral("Maier, Eva"));
  // One call stores the number and the name together, replacing the "Huber" that Entries wrote.
  EXPECT_EQ(logic.SetTechnician(rows[0].Satzzaehler, list[0]), TWartPlanLogic::TEditResult::Done);
  EXPECT_EQ(PlanField("MonteurName"), QStringList{"Maier, Eva"});
  // An empty technician number empties the name on every post.
  EXPECT_EQ(logic.EditEntry(rows[0].Satzzaehler, {{QStringLiteral("MonteurNr"), QString()}}),
            TWartPlanLogic::TEditResult::Done);
  EXPECT_EQ(PlanField("MonteurName"), QStringList{""});
  // Clearing an entry whose technician is already empty still counts as done. Only an unknown
  // counter gives NotFound.
  EXPECT_EQ(logic.ClearTechnician(rows[0].Satzzaehler), TWartPlanLogic::TEditResult::Done);
  EXPECT_EQ(PlanField("MonteurNr"), QStringList{""});
  EXPECT_EQ(logic.ClearTechnician(QStringLiteral("99")), TWartPlanLogic::TEditResult::NotFound);
}
