// The scheduling entries rebuilt from fault orders and plan entries, their field rules, the
// rescheduling and the note written into a plan entry, headless.
#include "LockHolderProcess.h"
#include "PlanningEntries.h"
#include "SchedulingFixture.h"
#include "TableBlocks.h"

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <set>
#include <thread>

using kalendor::TPlanningEntries;
using kalendor::TPlanningEntry;

namespace {

class PlanningEntriesTest : public SchedulingFixture {
 protected:
  QVector<TPlanningEntry> Entries() { return TPlanningEntries(*FDM).ReadEntries(false); }
  const TPlanningEntry* Find(const QVector<TPlanningEntry>& entries, QChar kind, int counter) {
    for (const TPlanningEntry& e : entries)
      if (e.Kind == kind && e.Counter == counter) return &e;
    return nullptr;
  }
  const QDate FMarch3{2026, 3, 3};
};

TEST_F(PlanningEntriesTest, RebuildCopiesTheAppointmentsInStatusOne) {
  AddSource('S', {.Counter = 1, .Termin = FMarch3, .Zeit = QTime(8, 30), .Vorgabe = 90, .ProjNr = 12345});
  AddSource('S', {.Counter = 2, .Termin = FMarch3, .Zeit = QTime(9, 0), .Vorgabe = 0});
  AddSource('S', {.Counter = 3, .Termin = FMarch3});                                 // no time
  AddSource('S', {.Counter = 4, .Status = 2, .Termin = FMarch3, .Zeit = QTime(9, 0)});  // not in repair
  AddSource('P', {.Counter = 7, .Termin = FMarch3, .Zeit = QTime(10, 0), .Vorgabe = 60, .Monteur = "1002",
                  .Name = "Braun", .Anmerkung = "Schlüssel beim Nachbarn"});
  AddSource('P', {.Counter = 5, .Termin = FMarch3, .Zeit = QTime(7, 0)});  // no duration: end = start
  TPlanningEntries pe(*FDM);
  EXPECT_EQ(pe.ReloadPlanningList(), 4);
  const QVector<TPlanningEntry> entries = Entries();
  ASSERT_EQ(entries.size(), 4);
  const TPlanningEntry* s1 = Find(entries, 'S', 1);
  ASSERT_TRUE(s1);
  EXPECT_NEAR(s1->Von, At(FMarch3, 8, 30), 1e-9);
  EXPECT_NEAR(s1->Bis, At(FMarch3, 10, 0), 1e-9);
  EXPECT_DOUBLE_EQ(s1->Vorgabe, 90);
  EXPECT_EQ(s1->ProjNr, QStringLiteral("1234"));
  EXPECT_EQ(s1->KundenNr.trimmed(), QStringLiteral("10001"));
  const TPlanningEntry* s2 = Find(entries, 'S', 2);
  ASSERT_TRUE(s2);
  EXPECT_DOUBLE_EQ(s2->Bis, s2->Von);
  EXPECT_FALSE(Find(entries, 'S', 3));
  EXPECT_FALSE(Find(entries, 'S', 4));
  const TPlanningEntry* p7 = Find(entries, 'P', 7);
  ASSERT_TRUE(p7);
  EXPECT_EQ(p7->MonteurName.trimmed(), QStringLiteral("Braun"));
  EXPECT_EQ(p7->Anmerkung.trimmed(), QStringLiteral("Schlüssel beim Nachbarn"));
  const TPlanningEntry* p5 = Find(entries, 'P', 5);
  ASSERT_TRUE(p5);
  EXPECT_DOUBLE_EQ(p5->Vorgabe, 0);
  EXPECT_DOUBLE_EQ(p5->Bis, p5->Von);
  // SatzNr 1..n in key "0" order: the plan entries by counter, then the fault orders.
  std::map<int, std::pair<QChar, int>> byNumber;
  for (const TPlanningEntry& e : entries) byNumber[e.SatzNr] = {e.Kind, e.Counter};
  const std::map<int, std::pair<QChar, int>> expected = {
      {1, {'P', 5}}, {2, {'P', 7}}, {3, {'S', 1}}, {4, {'S', 2}}};
  EXPECT_EQ(byNumber, expected);
  // Key "1": technician, start.
  EXPECT_EQ(entries.front().MonteurNr.trimmed(), QStringLiteral("1001"));
  EXPECT_EQ(entries.back().MonteurNr.trimmed(), QStringLiteral("1002"));
}

// Sources and entries are read a page of records at a time (the reload's sources through the
// engine's filter on status 1): more than one page holds arrive whole, the entries in key "1"
// order, with the repairs written.
TEST_F(PlanningEntriesTest, ManyEntriesArriveWholeInKeyOrderOverSeveralPages) {
  const int n = 1500;  // some 300 entries fit one page
  for (int i = 1; i <= n; ++i)
    AddSource(i % 3 ? 'S' : 'P', {.Counter = i, .Status = i % 7 == 0 ? 2 : 1, .Termin = FMarch3.addDays(i % 5),
                                  .Zeit = QTime(7, 0).addSecs(60 * (i % 500)), .Vorgabe = 30,
                                  .Monteur = i % 2 ? "1001" : "1002", .Name = i % 11 == 0 ? "" : "Keller"});
  TPlanningEntries pe(*FDM);
  const int expected = n - n / 7;
  EXPECT_EQ(pe.ReloadPlanningList(), expected);
  // The sources and entries are read a block at a time, not record by record.
  for (btrv::TBTRVTable* table : {&FDM->WPL, &FDM->WST, &FDM->WPN}) EXPECT_TRUE(TTableBlocks::Suitable(*table)) << table->TableName().toStdString();
  const QVector<TPlanningEntry> entries = pe.ReadEntries(true);
  ASSERT_EQ(entries.size(), expected);
  std::set<std::pair<QChar, int>> seen;
  for (int i = 0; i < entries.size(); ++i) {
    const TPlanningEntry& e = entries[i];
    EXPECT_TRUE(seen.insert({e.Kind, e.Counter}).second) << e.Counter;
    EXPECT_NE(e.Counter % 7, 0) << e.Counter;
    EXPECT_FALSE(e.MonteurName.trimmed().isEmpty()) << e.Counter;
    if (i > 0) {
      const TPlanningEntry& p = entries[i - 1];
      EXPECT_TRUE(p.MonteurNr < e.MonteurNr || (p.MonteurNr == e.MonteurNr && p.Von <= e.Von)) << e.Counter;
    }
  }
  // The repaired names are in the file.
  int repaired = 0;
  for (const TPlanningEntry& e : Entries()) repaired += e.MonteurName.trimmed() == QStringLiteral("???");
  int unnamed = 0;
  for (int i = 1; i <= n; ++i) unnamed += i % 11 == 0 && i % 7 != 0;
  EXPECT_EQ(repaired, unnamed);
}

TEST_F(PlanningEntriesTest, StatusChangesAndEmptySourceFiles) {
  AddSource('S', {.Counter = 1, .Termin = FMarch3, .Zeit = QTime(8, 30), .Vorgabe = 90});
  AddSource('P', {.Counter = 2, .Termin = FMarch3, .Zeit = QTime(8, 0), .Vorgabe = 30});
  TPlanningEntries pe(*FDM);
  ASSERT_EQ(pe.ReloadPlanningList(), 2);
  // Status 1 → 2: the rebuild (also without the reload) drops the entry.
  SetSource('S', 1, QStringLiteral("Status"), 2);
  EXPECT_EQ(pe.RebuildPlanningList(), 1);
  EXPECT_FALSE(Find(Entries(), 'S', 1));
  // A source moved: the rebuild edits its entry in place.
  SetSource('P', 2, QStringLiteral("vereinbarteZeit"), QTime(11, 0));
  EXPECT_EQ(pe.RebuildPlanningList(), 1);
  EXPECT_NEAR(Entries()[0].Von, At(FMarch3, 11, 0), 1e-9);
  // The plan-entry file emptied: no "P" stays after the reload, whatever the file holds.
  DeleteSources('P');
  EXPECT_EQ(pe.ReloadPlanningList(), 0);
  EXPECT_TRUE(Entries().isEmpty());
  // A rebuild without the reload keeps an entry whose source was deleted.
  AddSource('S', {.Counter = 9, .Termin = FMarch3, .Zeit = QTime(8, 0)});
  ASSERT_EQ(pe.ReloadPlanningList(), 1);
  DeleteSources('S');
  EXPECT_EQ(pe.RebuildPlanningList(), 1);
  EXPECT_EQ(pe.ReloadPlanningList(), 0);
}

TEST_F(PlanningEntriesTest, FieldRulesAndRepairs) {
  AddSource('S', {.Counter = 1, .Termin = FMarch3, .Zeit = QTime(8, 0), .Vorgabe = 60});
  TPlanningEntries pe(*FDM);
  ASSERT_EQ(pe.ReloadPlanningList(), 1);
  const double von = At(FMarch3, 8, 0);
  ASSERT_TRUE(pe.SetVorgabeZeit('S', 1, 30));
  EXPECT_NEAR(Entries()[0].Bis, von + 30 / 1440.0, 1e-9);
  ASSERT_TRUE(pe.SetBisDateTime('S', 1, von + 44.6 / 1440.0));
  EXPECT_DOUBLE_EQ(Entries()[0].Vorgabe, 45);
  ASSERT_TRUE(pe.SetVonDateTime('S', 1, von + 1.0));
  EXPECT_NEAR(Entries()[0].Bis, von + 1.0 + 45 / 1440.0, 1e-9);
  EXPECT_FALSE(pe.SetVorgabeZeit('P', 1, 30));

  // Repairs while the chart reads: a missing name and a missing end are written.
  FDM->WPN.SetIndexName(QStringLiteral("0"));
  ASSERT_TRUE(FDM->WPN.GetEqual({QStringLiteral("S"), 1}));
  FDM->WPN.Edit();
  FDM->WPN.FieldByName(QStringLiteral("MonteurName")).SetAsString(QStringLiteral("  "));
  FDM->WPN.FieldByName(QStringLiteral("bisDateTime")).Clear();
  FDM->WPN.Post();
  const QVector<TPlanningEntry> repaired = pe.ReadEntries(true);
  ASSERT_EQ(repaired.size(), 1);
  EXPECT_EQ(repaired[0].MonteurName, QStringLiteral("???"));
  EXPECT_DOUBLE_EQ(repaired[0].Bis, repaired[0].Von);
  const QVector<TPlanningEntry> stored = Entries();
  EXPECT_EQ(stored[0].MonteurName.trimmed(), QStringLiteral("???"));
  EXPECT_DOUBLE_EQ(stored[0].Bis, stored[0].Von);
  EXPECT_DOUBLE_EQ(stored[0].Vorgabe, 0);
}

TEST_F(PlanningEntriesTest, RescheduleMovesOlderEntriesAndTheirSources) {
  const QDate today(2026, 3, 10);
  AddSource('S', {.Counter = 1, .Termin = QDate(2026, 3, 3), .Zeit = QTime(8, 30), .Vorgabe = 90});
  AddSource('P', {.Counter = 2, .Termin = QDate(2026, 3, 9), .Zeit = QTime(23, 0), .Vorgabe = 120});
  AddSource('P', {.Counter = 3, .Termin = today, .Zeit = QTime(7, 0), .Vorgabe = 60});
  TPlanningEntries pe(*FDM);
  ASSERT_EQ(pe.ReloadPlanningList(), 3);
  const QDate newDate(2026, 3, 12);
  EXPECT_EQ(pe.RescheduleOlderEntries(newDate, DateTimeUtil::FromQDate(today)), 2);
  const QVector<TPlanningEntry> entries = Entries();
  EXPECT_NEAR(Find(entries, 'S', 1)->Von, At(newDate, 8, 30), 1e-9);
  EXPECT_NEAR(Find(entries, 'S', 1)->Bis, At(newDate, 10, 0), 1e-9);
  // The end keeps its time of day (here past midnight of the old date).
  EXPECT_NEAR(Find(entries, 'P', 2)->Von, At(newDate, 23, 0), 1e-9);
  EXPECT_NEAR(Find(entries, 'P', 2)->Bis, At(newDate, 1, 0), 1e-9);
  EXPECT_NEAR(Find(entries, 'P', 3)->Von, At(today, 7, 0), 1e-9);
  // The sources' Termin follows.
  for (const auto& [kind, counter, date] :
       {std::tuple{QChar('S'), 1, newDate}, std::tuple{QChar('P'), 2, newDate}, std::tuple{QChar('P'), 3, today}}) {
    btrv::TBTRVTable& t = kind == QLatin1Char('S') ? FDM->WST : FDM->WPL;
    t.SetIndexName(QStringLiteral("8"));
    ASSERT_TRUE(t.GetEqual({counter}));
    EXPECT_EQ(t.FieldByName(QStringLiteral("Termin")).Value().toDate(), date) << counter;
  }
  // A rebuild keeps them there.
  EXPECT_EQ(pe.ReloadPlanningList(), 3);
  EXPECT_NEAR(Find(Entries(), 'S', 1)->Von, At(newDate, 8, 30), 1e-9);
}

TEST_F(PlanningEntriesTest, TwoWorkstationsRebuildingAtOnceKeepOneEntryPerSource) {
  for (int i = 1; i <= 60; ++i)
    AddSource(i % 2 ? 'S' : 'P', {.Counter = i, .Termin = FMarch3, .Zeit = QTime(7, 0).addSecs(60 * i), .Vorgabe = 30});
  // The other workstation: a process of its own (no file may cross the fork, so ours are closed).
  FDM.reset();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    int rc = 0;
    try {
      libcommon::TDM_Global dm(libcommon::TLibraryVariant::Scheduling);
      TPlanningEntries other(dm);
      for (int round = 0; round < 10; ++round)
        if (const int n = other.ReloadPlanningList(); n != 60) { std::fprintf(stderr, "child got %d\n", n); rc = 1; }
    } catch (const std::exception& e) {
      std::fprintf(stderr, "child: %s\n", e.what());
      rc = 2;
    }
    _exit(rc);
  }
  FDM = std::make_unique<libcommon::TDM_Global>(libcommon::TLibraryVariant::Scheduling);
  TPlanningEntries ours(*FDM);
  for (int round = 0; round < 10; ++round) EXPECT_EQ(ours.ReloadPlanningList(), 60);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  const QVector<TPlanningEntry> entries = Entries();
  EXPECT_EQ(entries.size(), 60);
  std::set<std::pair<QChar, int>> seen;
  std::set<int> numbers;
  for (const TPlanningEntry& e : entries) {
    seen.insert({e.Kind, e.Counter});
    numbers.insert(e.SatzNr);
  }
  EXPECT_EQ(seen.size(), 60u);
  EXPECT_EQ(numbers.size(), 60u);
  EXPECT_EQ(*numbers.begin(), 1);
  EXPECT_EQ(*numbers.rbegin(), 60);
}

// Another workstation that deleted an entry and is in the middle of its transaction on the
// entries (it deleted a second one): the rebuild waits for it, tried again after each pause,
// and writes once that transaction ended (here without its commit), never beside it.
TEST_F(PlanningEntriesTest, ARebuildWaitsForAnotherWorkstationsTransactionOnTheEntries) {
  for (int i = 1; i <= 4; ++i) AddSource('S', {.Counter = i, .Termin = FMarch3, .Zeit = QTime(8, i), .Vorgabe = 30});
  ASSERT_EQ(TPlanningEntries(*FDM).ReloadPlanningList(), 4);
  FDM.reset();  // no open file across the fork
  TLockHolderProcess holder;
  ASSERT_TRUE(holder.Start([]() -> std::shared_ptr<void> {
    auto dm = std::make_shared<libcommon::TDM_Global>(libcommon::TLibraryVariant::Scheduling);
    if (!dm->WPN.Active()) dm->OpenTableByNumber(84, dm->WPN);
    dm->WPN.First();
    if (dm->WPN.Eof()) return nullptr;
    dm->WPN.Delete();  // committed at once: the file moved on since this process began
    if (dm->DBFMaster().StartTransaction() != 0) return nullptr;
    dm->WPN.First();
    if (dm->WPN.Eof()) return nullptr;
    dm->WPN.Delete();  // the transaction holds the file from this write on
    return dm;
  }));
  FDM = std::make_unique<libcommon::TDM_Global>(libcommon::TLibraryVariant::Scheduling);
  TPlanningEntries ours(*FDM);
  ours.RetryForMs = 20000;
  std::atomic<bool> released{false};
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    released = true;
    holder.Release();
  });
  EXPECT_EQ(ours.ReloadPlanningList(), 4);
  EXPECT_TRUE(released) << "the rebuild wrote beside the other workstation's transaction";
  release.join();
  const QVector<TPlanningEntry> entries = Entries();
  std::set<int> counters, numbers;
  for (const TPlanningEntry& e : entries) {
    counters.insert(e.Counter);
    numbers.insert(e.SatzNr);
  }
  EXPECT_EQ(counters, (std::set<int>{1, 2, 3, 4}));
  EXPECT_EQ(numbers, (std::set<int>{1, 2, 3, 4}));
}

TEST_F(PlanningEntriesTest, TheNoteOfAPlanEntryHeldElsewhereIsNotWritten) {
  AddSource('P', {.Counter = 4, .Termin = FMarch3, .Zeit = QTime(8, 0), .Anmerkung = "alt"});
  TPlanningEntries pe(*FDM);
  EXPECT_EQ(pe.PostPlanNote(4, QStringLiteral("Hund im Hof")), TPlanningEntries::TNoteResult::Written);
  EXPECT_EQ(pe.PostPlanNote(99, QStringLiteral("x")), TPlanningEntries::TNoteResult::NotFound);
  FDM->WPL.SetIndexName(QStringLiteral("8"));
  ASSERT_TRUE(FDM->WPL.GetEqual({4}));
  EXPECT_EQ(FDM->WPL.FieldByName(QStringLiteral("Anmerkung")).AsString().trimmed(), QStringLiteral("Hund im Hof"));
  const int32_t position = int32_t(FDM->WPL.GetPosition());
  const QString file = FDM->WPL.TableName();
  TLockHolderProcess holder;
  FDM.reset();  // no open file across the fork
  ASSERT_TRUE(holder.Start(TLockHolderProcess::RecordLock(FRoot + QStringLiteral("DATA/BASE/"), QStringLiteral("WN_WPL"),
                                                          file, position)));
  FDM = std::make_unique<libcommon::TDM_Global>(libcommon::TLibraryVariant::Scheduling);
  FDM->OpenTableByNumber(80, FDM->WPL);
  TPlanningEntries again(*FDM);
  EXPECT_EQ(again.PostPlanNote(4, QStringLiteral("neu")), TPlanningEntries::TNoteResult::Held);
  holder.Release();
  EXPECT_EQ(again.PostPlanNote(4, QStringLiteral("neu")), TPlanningEntries::TNoteResult::Written);
}

}  // namespace
