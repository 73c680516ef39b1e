// The maintenance lists on a data root of their own: which contracts, plan entries and fault
// orders each list walks, in which order the tour plan interleaves them, and the list window
// as a user opens it from the side bar and previews it.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>
#include <QToolBar>

#include <gtest/gtest.h>

#include "BTRVIParams.h"
#include "DateTimeUtil.h"
#include "DeviceRoot.h"
#include "FormText.h"
#include "MaintenancePrintWindows.h"
#include "TFakePrinterBackend.h"
#include "TPrinters.h"
#include "LetterWalk.h"
#include "WartDocDrk.h"
#include "WartListWalk.h"
#include "SearchWindows.h"
#include "WartPrintFrame.h"
#include "WindowOpener.h"
#include "Wartungsdruck.h"
#include "ZRDateEdit.h"
#include "ZRControlsLogic.h"
#include "ZRGetReport.h"
#include "QuickRep.h"
#include "ZRLabel.h"
#include <QTimer>

namespace {

// Drives the list and letter walks and their print windows against real tables on a temporary data
// root. The fixtures build on one another: the base one inserts linked records and binds walks to
// the tables, the window one swaps in a printer backend and a preview that keeps the pages, and
// the letter one adds operators, letters and page headers. Tests insert records first, then run a
// walk directly or write a form, open a window, pick the form and read the stored pages. Walks,
// reads and tests share the same table buffers and positions, so expected values are collected
// before a walk starts.
class MaintenanceListsTest : public TDeviceRoot {
 protected:
  void SetUp() override {
    TDeviceRoot::SetUp();
    // The code under test finds its tables through this global pointer, so it has to point at the
    // fixture's module before a table or window is used. TearDown takes it back.
    btrv::DM_Btrieve = &FModule;
    // Global state that outlives a test, so it is emptied here rather than inherited from
    // whichever test ran before.
    BTRVI::Pfad[5].clear();
    // Notes and letters are written straight into this folder later on. QFile does not create
    // missing folders, so without it those writes would fail at open.
    ASSERT_TRUE(QDir().mkpath(FDir.path() + QStringLiteral("/DATA/DOC")));
  }
  void TearDown() override {
    // Cleared before the base class tears down, the reverse of SetUp, so that the global does not
    // point at a module that is already going away.
    btrv::DM_Btrieve = nullptr;
    TDeviceRoot::TearDown();
  }
  TVAccess& Faults() { return File("WN_WST", "KZ_WST_1.DAT"); }

  // Project n with site 001, device 001, contract 001 with that due date, end, status and the
  // site's technician.
  void Contract(int n, const QString& termin, const QString& ende = QString(), const QString& monteur = QString(),
                int status = 0) {
    // One number ties the four records together: n = 1 gives Konto "1", "Projekt 1" and "Anlage 1"
    // with site, device and contract "001". The insert order also leaves each table standing on
    // its new record, which some tests use. A failing ASSERT leaves only this helper, not the
    // calling test.
    const QString k = QString::number(n);
    ASSERT_EQ(Insert(Projects(), {{"Konto", k}, {"Bez1", QStringLiteral("Projekt %1").arg(n)}}), 0);
    ASSERT_EQ(Insert(Sites(), {{"Konto", k}, {"StOrtNr", "001"}, {"Monteur", monteur}}), 0);
    ASSERT_EQ(Insert(Devices(), {{"Konto", k}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"Bez1", QStringLiteral("Anlage %1").arg(n)}}), 0);
    ASSERT_EQ(Insert(Contracts(), {{"Konto", k}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"VertragNr", "001"},
                                   {"Termin", termin}, {"WartEnde", ende}, {"Status", QString::number(status)}}),
              0);
  }
  // Status 0 is the window's "Termin", 1 its "Warten". The project is not checked here, so an
  // entry may name one that does not exist, as the test with project 9 does. The contract meant is
  // the one Contract() makes, site, device and number "001".
  void PlanEntry(int project, const QString& termin, int status, const QString& monteur = QString(),
                 const QString& zeit = QString()) {
    ASSERT_EQ(Insert(Plan(), {{"Termin", termin}, {"ProjNr", QString::number(project)}, {"StOrtNr", "001"},
                              {"AnlNr", "001"}, {"VertragNR", "001"}, {"MonteurNr", monteur},
                              {"WartStatus", QString::number(status)}, {"vereinbarteZeit", zeit}}),
              0);
  }
  // Status 1 puts the order on the tour and 0 keeps it off. Project 0 stands for an order without
  // project, whose customer then comes from kunde. auftrag is the order's own date, separate from
  // termin, and lets a test give the file a sequence that differs from the time sequence.
  void FaultOrder(int project, const QString& termin, const QString& zeit, int status = 1, const QString& auftrag = QStringLiteral("01.01.2025"),
                  const QString& kunde = QString()) {
    ASSERT_EQ(Insert(Faults(), {{"Termin", termin}, {"ProjNr", QString::number(project)}, {"StOrtNr", "001"},
                                {"AnlNr", "001"}, {"VertragNR", "001"}, {"vereinbarteZeit", zeit},
                                {"Status", QString::number(status)}, {"TerminAuftrag", auftrag},
                                {"Kunde", kunde}}),
              0);
  }
  // The walk gets pointers to the fixture's tables, not tables of its own, so two walks move the
  // same buffers and must not be stepped in turn. Dates, technicians and WalkKey keep their
  // defaults, and a test sets just the limits it is about.
  TWartListWalk Walk(QChar kind) {
    TWartListWalk w;
    w.Plan = &Plan();
    w.Faults = &Faults();
    w.Project = &Projects();
    w.Site = &Sites();
    w.Device = &Devices();
    w.Contract = &Contracts();
    w.PrintKind = kind;
    return w;
  }
  // What the walk delivers: per entry the project number, for the tour plan with "S"/"W"
  // before it (fault order / plan entry) and its agreed time.
  static QStringList Run(TWartListWalk& w) {
    QStringList out;
    // Start rewinds the walk, which is why a test may pass the same walk here twice and expect the
    // same list.
    w.Start();
    // The limit of 100 turns a walk that does not end into a wrong list instead of a hanging test.
    // Expected lists must stay shorter than that; the longest one compared through this helper has
    // 43 entries.
    for (int guard = 0; guard < 100 && w.Next(); ++guard) {
      // Read from the project table's buffer, not from the entry, so it shows what the walk
      // actually loaded. Where the project is missing the cleared buffer gives "0".
      QString e = w.Project->FieldValue(QStringLiteral("Konto")).trimmed();
      if (w.PrintKind == QLatin1Char('t')) {
        // Current tells which of the two tables holds the entry just delivered. The other buffer
        // may already hold a different entry, so reading the time from the wrong table would give
        // a plausible but false result.
        TVAccess* t = w.Current == TWartListWalk::TEntry::FaultOrder ? w.Faults : w.Plan;
        e = (w.Current == TWartListWalk::TEntry::FaultOrder ? QStringLiteral("S") : QStringLiteral("W")) + e +
            QLatin1Char(' ') + t->FieldValue(QStringLiteral("vereinbarteZeit")).trimmed().left(5);
      }
      out << e;
    }
    return out;
  }
};

// An empty text gives an invalid QDate, which is how the cases below stand for an emptied date
// field.
QDate D(const char* text) { return QDate::fromString(QString::fromLatin1(text), QStringLiteral("dd.MM.yyyy")); }

// ---- due contracts ----

TEST_F(MaintenanceListsTest, DueContractsByDateRangeEndAndTechnician) {
  // The due dates and technicians are chosen so that each limit drops a different contract.
  // Contracts 4 and 5 share 01.03.2025 and so come in project order, and the undated contract 2
  // comes first because an empty date sorts lowest.
  Contract(1, "15.02.2025", {}, "100");
  Contract(2, "");                             // no due date
  Contract(3, "01.01.9999");                   // never due
  Contract(4, "01.03.2025", "31.12.2024", "200");  // due after its end
  Contract(5, "01.03.2025", "", "300");        // without end
  Contract(6, "01.04.2025");                   // after "bis"
  // With "von" empty, contract 2 without a date is listed as well; as soon as "von" is set it
  // drops out. Both bounds count: 15.02. to 01.03. still holds contract 1 on its first day and 4
  // and 5 on its last.
  struct {
    const char* Name;
    const char *From, *To;
    // With End set, contract 4 goes because its end, 31.12.2024, lies before its due date
    // 01.03.2025. Contract 5 has no end and stays.
    bool End;
    // Technicians compare as text. From "1000" on, "100" is dropped because it is the shorter
    // prefix, while "200" and "300" stay; compared as numbers all three would be dropped. An empty
    // bound leaves its side open.
    const char *MVon, *MBis;
    QStringList Expected;
  } cases[] = {
      {"von emptied: due up to bis and without date", "", "31.03.2025", false, "", "", {"2", "1", "4", "5"}},
      {"both dates: none without date", "01.01.2025", "31.03.2025", false, "", "", {"1", "4", "5"}},
      {"contract end honoured", "01.01.2025", "31.03.2025", true, "", "", {"1", "5"}},
      {"inclusive bounds", "15.02.2025", "01.03.2025", false, "", "", {"1", "4", "5"}},
      {"technician by the site", "01.01.2025", "31.03.2025", false, "200", "300", {"4", "5"}},
      {"technician case-sensitive ordinal", "01.01.2025", "31.03.2025", false, "1000", "", {"4", "5"}},
  };
  for (const auto& c : cases) {
    TWartListWalk w = Walk(QLatin1Char('f'));
    w.From = D(c.From);
    w.To = D(c.To);
    w.AchteVertragsende = c.End;
    w.MonteurVon = QString::fromLatin1(c.MVon);
    w.MonteurBis = QString::fromLatin1(c.MBis);
    EXPECT_EQ(Run(w), c.Expected) << c.Name;
  }
  // A contract of 9999 is not listed even with both fields emptied.
  TWartListWalk open = Walk(QLatin1Char('f'));
  // Both dates are invalid here, so the list has no range at all. Contract 3 must be missing
  // because of its year 9999, and contract 6 in the next line proves that the list is not simply
  // cut at some date.
  EXPECT_FALSE(Run(open).contains(QStringLiteral("3")));
  EXPECT_TRUE(Run(open).contains(QStringLiteral("6")));
}

// ---- plan entries ----

TEST_F(MaintenanceListsTest, PlanListsByStatusAndFlatRateContract) {
  // The status here belongs to the contract and decides about the flat-rate list. It has nothing
  // to do with the status of the plan entries below.
  Contract(1, "01.05.2025", {}, {}, 0);  // flat rate
  Contract(2, "01.05.2025", {}, {}, 1);  // by effort
  // For 'l' the entries with status 0 count: 10.03., 11.03. and 14.03., while 12.03. and 13.03.
  // are left out by status and 01.04. by date. For 'p' the entry's status does not matter but its
  // contract does, so project 1 appears twice, for 10.03. and 12.03.
  PlanEntry(1, "10.03.2025", 0, "100");
  PlanEntry(2, "11.03.2025", 0, "100");
  PlanEntry(1, "12.03.2025", 1, "200");
  PlanEntry(2, "13.03.2025", 1, "200");
  PlanEntry(1, "01.04.2025", 0, "100");  // after "bis"
  PlanEntry(9, "14.03.2025", 0, "100");  // project gone: still listed for 'l'
  // The "0" at the end of the first list is project 9, whose cleared project record reads as
  // number 0. In the 'p' list it is missing, since there is no contract that could be flat rate.
  struct {
    char Kind;
    const char* MVon;
    QStringList Expected;
  } cases[] = {
      {'l', "", {"1", "2", "0"}},
      {'p', "", {"1", "1"}},
      {'l', "150", {}},
      {'p', "150", {"1"}},
  };
  for (const auto& c : cases) {
    TWartListWalk w = Walk(QLatin1Char(c.Kind));
    w.From = D("01.03.2025");
    w.To = D("31.03.2025");
    // From "150" on, the 'l' list is empty, as its entries all carry technician 100. The 'p' list
    // keeps just the entry of 12.03. with technician 200.
    w.MonteurVon = QString::fromLatin1(c.MVon);
    EXPECT_EQ(Run(w), c.Expected) << c.Kind << " " << c.MVon;
  }
}

// ---- tour plan ----

TEST_F(MaintenanceListsTest, TourPlanInterleavesByTimeFaultOrderFirstOnTies) {
  Contract(1, "01.05.2025");
  Contract(2, "01.05.2025");
  // The times are laid so that both tables have to be merged: a plan entry and a fault order meet
  // at 08:00, and the others alternate around them. The entry of 11.03. at 07:00 must still come
  // after everything of 10.03.
  PlanEntry(1, "10.03.2025", 1, "", "08:00");
  PlanEntry(1, "10.03.2025", 0, "", "08:10");  // "Termin": not on the tour
  PlanEntry(2, "10.03.2025", 1, "", "08:30");
  PlanEntry(2, "11.03.2025", 1, "", "07:00");
  FaultOrder(2, "10.03.2025", "08:00");
  FaultOrder(1, "10.03.2025", "09:00");
  FaultOrder(1, "10.03.2025", "08:15", 0);  // not in "Reparatur"
  // Sorted by time: the time key of the plan entries; the fault orders by their date and time
  // although their key sorts by the order kind first.
  FaultOrder(2, "10.03.2025", "10:00", 1, QStringLiteral("01.01.2025"));
  // The earliest time has the latest TerminAuftrag. Read in the sequence of that date the order
  // would come last, so its place at the head of the list shows that the walk sorts the fault
  // orders by time itself.
  FaultOrder(1, "10.03.2025", "07:30", 1, QStringLiteral("05.01.2025"));
  TWartListWalk w = Walk(QLatin1Char('t'));
  // Fault orders are listed only when this is switched off; the second walk of this test keeps the
  // default and gets none.
  w.NoDetailStoerung = false;
  w.HasProjektBand = true;
  // Key 4 of the plan table runs by date and agreed time. The merge with the fault orders relies
  // on the plan entries arriving in that order.
  w.WalkKey = 4;
  w.From = D("10.03.2025");
  w.To = D("11.03.2025");
  // At 08:00 the fault order S2 comes before the plan entry W1, which fixes the rule for ties. The
  // two records with status 0, at 08:10 and 08:15, are absent.
  EXPECT_EQ(Run(w), (QStringList{"S1 07:30", "S2 08:00", "W1 08:00", "W2 08:30", "S1 09:00", "S2 10:00", "W2 07:00"}));

  // A form without a fault-order band lists the plan entries in "Warten" only.
  TWartListWalk plain = Walk(QLatin1Char('t'));
  plain.WalkKey = 4;
  plain.From = D("10.03.2025");
  plain.To = D("11.03.2025");
  EXPECT_EQ(Run(plain), (QStringList{"W1 08:00", "W2 08:30", "W2 07:00"}));
}

// Walks longer than the reads' pages list what record-by-record reads list, in their order;
// the due list still ends after "bis", and the tour keeps time order across pages.
TEST_F(MaintenanceListsTest, LongWalksListWhatRecordByRecordReadsList) {
  // Pads the day to two digits, so that day(5) is "05.03.2025", the form the date fields take.
  auto day = [](int d) { return QStringLiteral("%1.03.2025").arg(d, 2, 10, QLatin1Char('0')); };
  // Seventy contracts spread over the 28 days from 01.03. on, so several share each date. Number
  // 28 falls on the 1st again, because 28 % 28 is 0.
  for (int n = 1; n <= 70; ++n) Contract(n, day(1 + n % 28));
  for (int n = 1; n <= 45; ++n) {
    // Hours run from 07 to 15 and minutes in quarters: n = 1 gives 08:15 on 11.03. The fault order
    // with the same n gets the same day and time, so each pair is a tie for the tour. Its order
    // date, from (7 * n) % 28, runs in a different sequence.
    const QString zeit = QStringLiteral("%1:%2").arg(7 + n % 9, 2, 10, QLatin1Char('0')).arg(n % 4 * 15, 2, 10, QLatin1Char('0'));
    PlanEntry(1 + n % 70, day(10 + n % 2), 1, QString(), zeit);
    FaultOrder(1 + (3 * n) % 70, day(10 + n % 2), zeit, 1, day(1 + (7 * n) % 28));
  }
  TVAccess& c = Contracts();
  QStringList expected;
  // The expected list is read here without a walk: key 3 sorts by due date, and the search starts
  // at the first contract on or after 05.03. It has to be finished before the walk runs, since
  // both move the same table.
  c.SetIndexNumber(3);
  c.ClearBuffer();
  c.SetFieldValue(QStringLiteral("Termin"), day(5));
  for (int st = c.GetGreaterOrEqual(); st == 0; st = c.GetNext()) {
    // The key is sorted by date, so the first contract after 20.03. ends the list; no later one
    // can belong to it.
    if (TWartListWalk::DateOf(c.FieldValue(QStringLiteral("Termin"))) > D("20.03.2025")) break;
    expected << c.FieldValue(QStringLiteral("Konto")).trimmed();
  }
  // Makes sure the list is long enough to mean something. Days 5 to 20 are the remainders 4 to 19:
  // eleven of them occur three times and five occur twice among 70 numbers, which gives 33 + 10 =
  // 43.
  ASSERT_GT(expected.size(), 40);
  TWartListWalk due = Walk(QLatin1Char('f'));
  due.From = D("05.03.2025");
  due.To = D("20.03.2025");
  EXPECT_EQ(Run(due), expected);
  // Run again: a walk starts afresh.
  EXPECT_EQ(Run(due), expected);

  // The plan entries in the order of their time key, read record by record.
  QStringList plans;
  // All 45 plan entries have status 1 and lie on 10.03. or 11.03., so the whole table in key order
  // is the expected result and no filter is needed.
  Plan().SetIndexNumber(4);
  Plan().ClearBuffer();
  for (int st = Plan().GetFirst(); st == 0; st = Plan().GetNext())
    plans << Plan().FieldValue(QStringLiteral("ProjNr")).trimmed() + QLatin1Char(' ') +
                 Plan().FieldValue(QStringLiteral("Termin")).trimmed() + QLatin1Char(' ') +
                 Plan().FieldValue(QStringLiteral("vereinbarteZeit")).trimmed().left(5);
  // Key 0 is walked as well, but there the sequence is not by time. For it only the number of
  // entries is checked, for key 4 also the order.
  for (int key : {0, 4}) {
    TWartListWalk tour = Walk(QLatin1Char('t'));
    tour.NoDetailStoerung = false;
    tour.WalkKey = key;
    tour.From = D("10.03.2025");
    tour.To = D("11.03.2025");
    QStringList planSeen;
    int faults = 0;
    // Starts below any time key of these dates, so the first entry passes the comparison whatever
    // its time is.
    qint64 last = -1;
    bool ordered = true;
    tour.Start();
    while (tour.Next()) {
      TVAccess* t = tour.Current == TWartListWalk::TEntry::FaultOrder ? tour.Faults : tour.Plan;
      const QString termin = t->FieldValue(QStringLiteral("Termin")).trimmed(),
                    zeit = t->FieldValue(QStringLiteral("vereinbarteZeit")).trimmed();
      // Date and time become one number, so that 07:00 of the following day counts as later than
      // 15:00 of this day and one comparison covers the change of day.
      const qint64 at = TWartListWalk::TimeKey(TWartListWalk::DateOf(termin), zeit);
      if (tour.Current == TWartListWalk::TEntry::FaultOrder) {
        ++faults;
        // Compares with the entry before, whichever table it came from, so the order is proved
        // across both kinds and not just within each. Equal times are allowed, because each plan
        // entry has a fault order at the same time.
        if (key == 4) ordered = ordered && at >= last;
      } else {
        planSeen << t->FieldValue(QStringLiteral("ProjNr")).trimmed() + QLatin1Char(' ') + termin + QLatin1Char(' ') +
                        zeit.left(5);
        if (key == 4) ordered = ordered && at >= last;
      }
      // Keeps the highest time so far. Once an entry has come too early, ordered stays false, so a
      // single slip anywhere fails the check at the end.
      last = std::max(last, at);
    }
    SCOPED_TRACE(key);
    // Both kinds must come through complete, 45 each or 90 entries in all. An entry lost or
    // doubled where one block of reads ends and the next begins would show here, for either key.
    EXPECT_EQ(faults, 45);
    if (key == 4) {
      EXPECT_EQ(planSeen, plans);
    }
    EXPECT_EQ(planSeen.size(), 45);
    EXPECT_TRUE(ordered);
  }
}

// An entry's four reads in a list run: each level only while the one above was found, the
// levels below a missing record empty, whether the records come from the files or from the
// run's own copies (the second pass), and whatever the entry before left in the buffers.
TEST_F(MaintenanceListsTest, ListReadsLeaveTheLevelsBelowAMissingRecordEmpty) {
  Contract(1, "01.03.2025");
  // Project 2 gets a site but no device, so reading it has to stop halfway down the levels.
  ASSERT_EQ(Insert(Projects(), {{"Konto", "2"}, {"Bez1", "Projekt 2"}}), 0);
  ASSERT_EQ(Insert(Sites(), {{"Konto", "2"}, {"StOrtNr", "001"}}), 0);  // no device
  TWartPrintReads reads;
  reads.Variant = TWartPrintReads::TVariant::List;
  reads.PrintKind = QLatin1Char('l');
  // Lets the run keep its own copies of the records. The first pass below fills them and the
  // second is answered from them, so this object has to live across both passes.
  reads.CacheRecords = true;
  reads.Project = &Projects();
  reads.Site = &Sites();
  reads.Device = &Devices();
  reads.Contract = &Contracts();
  // Entry 1/001 comes back between the incomplete ones on purpose: it fills all four buffers, so a
  // level that is not cleared afterwards would still show its numbers. For project 2 the missing
  // device also keeps the contract from being read, hence "2 001 - -".
  struct {
    const char *Konto, *Site;
    bool Found;
    // A cleared project reads as "0", because Konto is a number, while the text fields read as
    // empty and are shown as "-".
    const char* Shown;  // project, site, device, contract as read (cleared: 0 and empty texts)
  } cases[] = {
      {"1", "001", true, "1 001 001 001"},
      {"2", "001", false, "2 001 - -"},
      {"1", "001", true, "1 001 001 001"},
      {"3", "001", false, "0 - - -"},
      {"1", "001", true, "1 001 001 001"},
      {"1", "009", false, "1 - - -"},
      {"0", "001", false, "0 - - -"},
  };
  // Replaces an empty field by "-", so that the joined text always has four places and a missing
  // level cannot slip into its neighbour's.
  auto text = [](TVAccess& t, const char* field) {
    const QString v = t.FieldValue(QString::fromLatin1(field)).trimmed();
    return v.isEmpty() ? QStringLiteral("-") : v;
  };
  for (int pass = 0; pass < 2; ++pass)
    for (const auto& c : cases) {
      SCOPED_TRACE(QStringLiteral("pass %1, %2/%3").arg(pass).arg(QString::fromLatin1(c.Konto), QString::fromLatin1(c.Site)).toStdString());
      // The result is true only if all four levels were found. Project 2 gives false although its
      // project and site were read.
      EXPECT_EQ(reads.ReadLevels(QString::fromLatin1(c.Konto), QString::fromLatin1(c.Site), QStringLiteral("001"),
                                 QStringLiteral("001")),
                c.Found);
      // Read from the tables themselves rather than from the reads object, because the forms print
      // from these buffers.
      EXPECT_EQ(QStringList({text(Projects(), "Konto"), text(Sites(), "StOrtNr"), text(Devices(), "AnlNr"),
                             text(Contracts(), "VertragNr")})
                    .join(QLatin1Char(' ')),
                QString::fromLatin1(c.Shown));
    }
}

// A list's reads take their keys from the entry's bytes where the texts would lay out the same
// key: every table is left as the reads by the entry's texts leave it (bytes and position),
// for keys of plain digits, a site number beyond ASCII, an empty site number (the project's
// first site), a number stored with zero bytes behind it, missing records and project 0; in
// the lists that clear the levels below and in the due list, which does not, from the files
// and again from the run's own copies.
TEST_F(MaintenanceListsTest, ReadsByAnEntrysBytesLeaveWhatTheReadsByItsTextsLeave) {
  Contract(1, "01.03.2025");
  Contract(2, "01.03.2025");
  // Site "Ä01" has a device 002 and a contract 007 of its own, so an entry that reached site 001
  // by mistake would find different numbers.
  ASSERT_EQ(Insert(Sites(), {{"Konto", "2"}, {"StOrtNr", "Ä01"}, {"Strasse", "Umlautweg"}}), 0);
  ASSERT_EQ(Insert(Devices(), {{"Konto", "2"}, {"StOrtNr", "Ä01"}, {"AnlNr", "002"}, {"Bez1", "Umlautkessel"}}), 0);
  ASSERT_EQ(Insert(Contracts(), {{"Konto", "2"}, {"StOrtNr", "Ä01"}, {"AnlNr", "002"}, {"VertragNr", "007"}}), 0);
  // A site whose project is missing. In the 'l' list the site must not be read, as the level above
  // failed; in the 'f' list it is looked up on its own.
  ASSERT_EQ(Insert(Sites(), {{"Konto", "3"}, {"StOrtNr", "01"}}), 0);  // no project 3
  // Each entry is read right after the one before it, so the sequence matters: complete records
  // alternate with missing ones, and what is left in the buffers becomes part of the comparison.
  // The last entry repeats the first, after the others have changed every table.
  struct {
    const char *Konto, *Site, *Device, *Number;
    bool ZeroBehindSite;
  } entries[] = {
      {"1", "001", "001", "001", false}, {"2", "Ä01", "002", "007", false}, {"2", "", "001", "001", false},
      {"1", "001", "009", "001", false}, {"1", "01", "001", "001", true},   {"3", "01", "001", "001", false},
      {"0", "001", "001", "001", false}, {"2", "001", "001", "", false},    {"1", "001", "001", "001", false},
  };
  // The plan table serves only as a holder of bytes here. Nothing is inserted; the key fields are
  // set in its buffer and read from there.
  TVAccess& entry = Plan();
  // Clears the buffer first, so that no bytes of the entry before remain behind a shorter value.
  auto put = [&](const auto& e) {
    entry.ClearBuffer();
    ASSERT_TRUE(entry.SetFieldValue(QStringLiteral("ProjNr"), QString::fromLatin1(e.Konto)));
    // The site is the one value with a letter beyond ASCII. In UTF-8 "Ä" takes two bytes, which
    // fromLatin1 would turn into two characters and so into another site number.
    ASSERT_TRUE(entry.SetFieldValue(QStringLiteral("StOrtNr"), QString::fromUtf8(e.Site)));
    ASSERT_TRUE(entry.SetFieldValue(QStringLiteral("AnlNr"), QString::fromLatin1(e.Device)));
    ASSERT_TRUE(entry.SetFieldValue(QStringLiteral("VertragNR"), QString::fromLatin1(e.Number)));
    if (e.ZeroBehindSite) {
      const TVAField* f = entry.FindField(QStringLiteral("StOrtNr"));
      ASSERT_NE(f, nullptr);
      // Keeps the two characters "01" and sets the rest of the field to zero bytes. The text stays
      // the same for a reader that stops there, but the bytes differ from those SetFieldValue
      // writes, and this is the case where copying bytes could give another key.
      std::memset(entry.Buffer() + f->Offset + 2, 0, size_t(f->Size - 2));
    }
  };
  TVAccess* levels[] = {&Projects(), &Sites(), &Devices(), &Contracts()};
  // Takes the position and the whole buffer as hex, so bytes behind a text or in fields no list
  // prints count as well. Comparing field values would miss them.
  auto state = [&] {
    QStringList out;
    for (TVAccess* t : levels)
      out << QString::number(t->Position()) + QLatin1Char(':') +
                 QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(t->Buffer()), t->BufferCapacity()).toHex());
    return out;
  };
  // The order is that of the key: project, site, device, contract number. TKeySource below takes
  // the four numbers in the same order.
  const int fields[] = {entry.FieldNumber(QStringLiteral("ProjNr")), entry.FieldNumber(QStringLiteral("StOrtNr")),
                        entry.FieldNumber(QStringLiteral("AnlNr")), entry.FieldNumber(QStringLiteral("VertragNR"))};
  for (const char kind : {'l', 'f'}) {
    // Index 0 collects the reads by texts and index 1 the reads by bytes. Nothing is compared
    // until both are complete.
    std::vector<QStringList> seen[2];
    std::vector<bool> found[2];
    for (int bytes = 0; bytes < 2; ++bytes) {
      // A new object for each way of reading, so that the second way starts without copies made by
      // the first.
      TWartPrintReads reads;
      reads.Variant = TWartPrintReads::TVariant::List;
      reads.PrintKind = QLatin1Char(kind);
      reads.CacheRecords = true;
      reads.Project = &Projects();
      reads.Site = &Sites();
      reads.Device = &Devices();
      reads.Contract = &Contracts();
      // Both ways have to start from equal buffers. In the 'f' list a level that is not found
      // keeps what was there before, so remains of the other run would show up as a difference.
      for (TVAccess* t : levels) t->ClearBuffer();
      // The first pass reads from the files, the second is answered from the run's copies, with
      // the same entries in the same sequence.
      for (int pass = 0; pass < 2; ++pass)
        for (const auto& e : entries) {
          put(e);
          const TWartPrintReads::TKeySource source{&entry, {fields[0], fields[1], fields[2], fields[3]}};
          bool f;
          if (kind == 'f') {
            // The due list's order: site, project, device, each on its own.
            if (bytes) {
              f = reads.ReadSite(source);
              // The read stands left of && so that it runs even when the site was not found.
              // Written the other way round, a missing site would skip the project and device
              // reads, and the buffers would no longer be what the due list leaves.
              f = reads.ReadProject(source) && f;
              f = reads.ReadDevice(source) && f;
            } else {
              // The texts are taken as a list takes them: the project number trimmed, site and
              // device as stored. The same values in the same sequence are the measure for the
              // reads by bytes.
              const QString konto = entry.FieldText(fields[0]).trimmed(), st = entry.FieldValue(fields[1]),
                            anl = entry.FieldValue(fields[2]);
              f = reads.ReadSite(konto, st);
              f = reads.ReadProject(konto) && f;
              f = reads.ReadDevice(konto, st, anl) && f;
            }
          } else {
            f = bytes ? reads.ReadLevels(source)
                      : reads.ReadLevels(entry.FieldText(fields[0]).trimmed(), entry.FieldValue(fields[1]),
                                         entry.FieldValue(fields[2]), entry.FieldValue(fields[3]));
          }
          found[bytes].push_back(f);
          seen[bytes].push_back(state());
        }
    }
    ASSERT_EQ(seen[0].size(), seen[1].size());
    for (size_t i = 0; i < seen[0].size(); ++i) {
      // The index counts through both passes: with nine entries, i = 10 is entry 1 of pass 1.
      SCOPED_TRACE(std::string(1, kind) + " entry " + std::to_string(i % std::size(entries)) + " pass " +
                   std::to_string(i / std::size(entries)));
      EXPECT_EQ(found[1][i], found[0][i]);
      EXPECT_EQ(seen[1][i], seen[0][i]);
    }
    // The cases read what they are meant to: the umlaut site and the project's first site.
    EXPECT_TRUE(found[0][1]);
  }
}

TEST_F(MaintenanceListsTest, TourPlanBandsAndFaultOrderCustomer) {
  Contract(1, "01.05.2025");
  // Contract() has just inserted project 1 and left the table on it, so the field can be set and
  // the record updated without reading it first.
  ASSERT_TRUE(Projects().SetFieldValue(QStringLiteral("BetreiberNr"), QStringLiteral("20001")));
  ASSERT_EQ(Projects().Update(), 0);
  PlanEntry(1, "10.03.2025", 1, "", "09:00");
  FaultOrder(1, "10.03.2025", "08:00", 1, QStringLiteral("01.01.2025"), "D100");
  // Project 0 with a customer: this order comes last by time, after two entries that do have a
  // project, so any remains of theirs would show.
  FaultOrder(0, "10.03.2025", "10:00", 1, QStringLiteral("01.01.2025"), "D200");
  // HasProjektBand is left at its default here, and this decides that a plan entry delivers no
  // operator.
  TWartListWalk w = Walk(QLatin1Char('t'));
  w.NoDetailStoerung = false;
  // The same day as "from" and "to" still yields all three entries, as both bounds are included.
  w.From = D("10.03.2025");
  w.To = D("10.03.2025");
  w.Start();
  ASSERT_TRUE(w.Next());
  EXPECT_EQ(w.DetailBand, QStringLiteral("DetailStoerung"));
  // The fault order at 08:00 belongs to project 1, so the project's operator is delivered along
  // with the order's own customer number.
  EXPECT_EQ(w.OperatorNr, QStringLiteral("20001"));
  EXPECT_EQ(w.CustomerNr, QStringLiteral("D100"));
  ASSERT_TRUE(w.Next());
  EXPECT_EQ(w.DetailBand, QStringLiteral("DetailWartung")) << "no Projekt band on the form";
  // The entry before had operator 20001, so the walk has to empty the number at each entry and not
  // merely leave it unset.
  EXPECT_TRUE(w.OperatorNr.isEmpty());
  ASSERT_TRUE(w.Next());
  EXPECT_TRUE(w.OperatorNr.isEmpty()) << "a fault order without project has no operator";
  EXPECT_EQ(w.CustomerNr, QStringLiteral("D200"));
  EXPECT_TRUE(Projects().FieldValue(QStringLiteral("Konto")).trimmed().isEmpty() ||
              Projects().FieldValue(QStringLiteral("Konto")).trimmed() == QStringLiteral("0"));
  EXPECT_FALSE(w.Next());
}

// A time counts only as two digits, a colon and two digits within 00:00 to 23:59, with blanks
// around it allowed: " 09:15 " gives 9 * 60 + 15 = 555 minutes. Anything else adds nothing at all,
// so "08:60" yields midnight and not 08:00, and "7:30" is not read as half past seven.
TEST(MaintenanceListTimes, AgreedTimeAddsHoursAndMinutesOnly) {
  const QDate day(2025, 3, 10);
  struct {
    const char* Time;
    int Minutes;
  } cases[] = {{"08:00", 480}, {"23:59", 1439}, {"7:30", 0}, {"", 0}, {"24:00", 0}, {"08:60", 0}, {"xx:yy", 0}, {" 09:15 ", 555}};
  for (const auto& c : cases)
    EXPECT_EQ(TWartListWalk::AddAgreedTime(day, QString::fromLatin1(c.Time)), QDateTime(day, QTime(0, 0)).addSecs(60 * c.Minutes))
        << c.Time;
}

// ---- letters: the walks ----

TEST_F(MaintenanceListsTest, LetterWalksByStatusOperatorAndTechnician) {
  Contract(1, "05.03.2025", {}, "100");
  Contract(2, "20.03.2025", {}, "200");
  Contract(3, "01.04.2025", {}, "100");  // after "bis"
  // As text, "20001" and "29999" lie between "20000" and "29999" and "30001" does not. Project 3
  // sits exactly on the upper bound and so proves that it is included.
  const std::pair<int, const char*> operators[] = {{1, "20001"}, {2, "30001"}, {3, "29999"}};
  for (const auto& [n, op] : operators) {
    Projects().ClearBuffer();
    Projects().SetIndexNumber(0);
    Projects().SetFieldValue(QStringLiteral("Konto"), QString::number(n));
    // Update rewrites the record the table stands on, so the project is first found by its number
    // with key 0. The buffer is cleared before that so that nothing of the project before takes
    // part in the search.
    ASSERT_EQ(Projects().GetEqual(), 0);
    ASSERT_TRUE(Projects().SetFieldValue(QStringLiteral("BetreiberNr"), QString::fromLatin1(op)));
    ASSERT_EQ(Projects().Update(), 0);
  }
  // Project 3's entry is dated 12.03. while its contract falls due on 01.04. So it gets a letter
  // by plan entry but none by contract, which keeps the two kinds of walk apart.
  PlanEntry(1, "10.03.2025", 0, "100");
  PlanEntry(2, "11.03.2025", 1, "200");
  PlanEntry(3, "12.03.2025", 1, "100");
  PlanEntry(1, "13.03.2025", 1, "300");
  PlanEntry(2, "28.02.2025", 1, "200");  // before "von"
  // Kind 'N' makes one letter per plan entry, by date and status; kind 'V' one per contract, by
  // due date. The technician comes from the plan entry for 'N' and from the site for 'V': with
  // "200" to "299", entry 11.03. stays and 13.03. with 300 goes.
  struct {
    const char* Name;
    char Kind;
    int Status;
    const char *MVon, *MBis, *KVon, *KBis;
    QStringList Expected;  // project per letter
  } cases[] = {
      {"status Termin", 'N', 0, "", "", "", "", {"1"}},
      {"status Warten", 'N', 1, "", "", "", "", {"2", "3", "1"}},
      {"operator range as text", 'N', 1, "", "", "20000", "29999", {"3", "1"}},
      {"technician range", 'N', 1, "200", "299", "", "", {"2"}},
      {"contracts by due date", 'V', 0, "", "", "", "", {"1", "2"}},
      {"contracts: the site's technician", 'V', 0, "150", "", "", "", {"2"}},
      {"contracts: the operator", 'V', 0, "", "", "30000", "", {"2"}},
  };
  for (const auto& c : cases) {
    TLetterWalk w;
    w.Plan = &Plan();
    w.Project = &Projects();
    w.Site = &Sites();
    w.Device = &Devices();
    w.Contract = &Contracts();
    w.PrintKind = QLatin1Char(c.Kind);
    w.From = D("01.03.2025");
    w.To = D("31.03.2025");
    // The status separates the plan entries alone. The 'V' cases pass 0, and their expected lists
    // follow from the due date, the technician and the operator.
    w.WartStatus = c.Status;
    w.MonteurVon = QString::fromLatin1(c.MVon);
    w.MonteurBis = QString::fromLatin1(c.MBis);
    w.KundeVon = QString::fromLatin1(c.KVon);
    w.KundeBis = QString::fromLatin1(c.KBis);
    QStringList got;
    w.Start();
    // Ends a walk that would not stop by itself; the longest expected list has three letters.
    for (int guard = 0; guard < 20 && w.Next(); ++guard) {
      // Compared with device and site below: all three must name the same project, or a letter
      // would mix the records of two entries.
      got << Projects().FieldValue(QStringLiteral("Konto")).trimmed();
      // The letter's levels stand on the entry's records.
      EXPECT_EQ(Devices().FieldValue(QStringLiteral("Konto")).trimmed(), got.last()) << c.Name;
      EXPECT_EQ(Sites().FieldValue(QStringLiteral("Konto")).trimmed(), got.last()) << c.Name;
    }
    EXPECT_EQ(got, c.Expected) << c.Name;
  }
}

// ---- the window ----

QString ListLabel(const QString& name, int left, const QString& base, const QString& field) {
  // One column of a list form. The two single arg calls fill name and left edge, and the last call
  // fills base and field in one step. The field name serves as caption, variable and table field
  // alike; DbLabel further down is for labels where these differ.
  return QStringLiteral("   object %1: TZRDBLabel\n    Left = %2\n    Top = 2\n    Width = 150\n    Height = 17\n"
                        "    Caption = '%4'\n    VarName = '%4'\n    VAFieldName = '%4'\n    BaseName = '%3'\n   end\n")
      .arg(name)
      .arg(left)
      .arg(base, field);
}

class MaintenanceListWindowTest : public MaintenanceListsTest {
 protected:
  void SetUp() override {
    MaintenanceListsTest::SetUp();
    // The form readers have to know the classes named in a form file, such as TZRDBLabel, so this
    // comes before any form is loaded.
    RegisterPrintFormClasses();
    // The tests must not depend on the printers of the machine they run on. The list of printers
    // is refreshed after the backend is in place and has its default, otherwise it would still
    // show what was known before.
    Printers = TFakePrinterBackend::Install();
    Printers->AddStandardPrinters();
    Printers->SetDefault(QStringLiteral("Laser"));
    TPrinters::RefreshPrinters();
    // Instead of opening a preview window this lays the pages out at once and keeps them. A click
    // on the preview button has therefore finished its run when it returns, and the tests can read
    // Pages straight away. Each preview replaces the pages of the one before.
    report::TQuickRep::SetPreviewFactory([this](report::TQuickRep* r, report::TQRPrinter* p, const report::TPreviewOptions&) {
      ++Previews;
      p->GeneratePages();
      Pages = r->PageStore();
    });
  }
  void TearDown() override {
    // The factory captured this fixture, so it is taken out before the fixture is gone; a later
    // report would otherwise call into a dead object.
    report::TQuickRep::SetPreviewFactory({});
    TPrinters::SetBackend(nullptr);
    MaintenanceListsTest::TearDown();
  }
  void WriteList(const QString& file, const QString& bands) {
    // Forms are written as text for readability and converted to the binary form that the program
    // loads. The wrapper supplies the form and the report, so bands holds only what stands inside
    // the report. The file name is simply appended to FForms, which therefore has to end with a
    // separator.
    const QString text = QStringLiteral("object F: TZRHostForm\n object R: TZRQuickRep\n%1 end\nend\n").arg(bands);
    QByteArray bytes;
    QString error;
    ASSERT_TRUE(report::TFormText::FromText(text, &bytes, &error)) << error.toStdString();
    QFile f(FForms + file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  static QString Band(const QString& hint, const QString& elements) {
    // The hash of the hint gives each band an object name of its own. The report and the tests go
    // by the hint: it is what appears as the item's Band on the finished page.
    return QStringLiteral("  object B%1: TQRBand\n   Height = 24\n   BandType = rbDetail\n   Hint = '%2'\n%3  end\n")
        .arg(qHash(hint))
        .arg(hint, elements);
  }
  // All printed texts in page and item order, so a test can compare the whole sequence. Rich text
  // keeps its content in Document rather than in Text, hence the two branches; empty items are
  // left out, so a band without text leaves no trace.
  QStringList Texts() const {
    QStringList out;
    for (int i = 0; i < Pages.PageCount(); ++i)
      for (const report::TPageItem& item : Pages.Page(i).Items) {
        if (item.Document) out << item.Document->toPlainText().trimmed();
        else if (!item.Text.trimmed().isEmpty()) out << item.Text.trimmed();
      }
    return out;
  }
  static void Pick(TWartPrintFrame* f, const QString& form) {
    // Exactly one match is required. The finder offers only the forms of the window's current
    // kind, so a form of another kind fails here and not later with a puzzling preview.
    const auto items = f->Finder()->FileList()->findItems(form, Qt::MatchFixedString);
    ASSERT_EQ(items.size(), 1) << form.toStdString();
    f->Finder()->FileList()->setCurrentItem(items.front());
  }
  TFakePrinterBackend* Printers = nullptr;
  // Counts the runs that got as far as showing pages. A run refused beforehand leaves it
  // unchanged, which is how the tests tell the two apart.
  int Previews = 0;
  report::TPageStore Pages;
};

TEST_F(MaintenanceListWindowTest, SideBarKindsShareOneWindowAndTheDueListPreviews) {
  const QDate today = DateTimeUtil::Date() > 0 ? DateTimeUtil::ToQDate(DateTimeUtil::Date()) : QDate::currentDate();
  // The last day of the current month is the latest date that the window's own range is expected
  // to reach. The test leaves the dates as the window sets them, so it also checks this default,
  // whatever day it runs on.
  const QString due = QDate(today.year(), today.month(), today.daysInMonth()).toString(QStringLiteral("dd.MM.yyyy"));
  Contract(1, due);
  Contract(2, today.addMonths(2).toString(QStringLiteral("dd.MM.yyyy")));  // not due this month
  ASSERT_EQ(Insert(Plan(), {{"Termin", today.toString(QStringLiteral("dd.MM.yyyy"))}, {"ProjNr", "1"}, {"StOrtNr", "001"},
                            {"AnlNr", "001"}, {"VertragNR", "001"}, {"WartStatus", "0"}}),
            0);
  // The note of device 1.001.001 with its merge fields.
  {
    // The name is made of the key parts: project and site filled with blanks to four places each,
    // then the device. The block around it closes the file at its end, so the text is on disk
    // before the window looks for it.
    QFile note(FDir.path() + QStringLiteral("/DATA/DOC/1   001 001.TXW"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    // The codes ab and bb are the marks « and » around a merge field. On the page «AnlBez1» has to
    // become the device's name, so the text printed is "Notiz zu Anlage 1".
    note.write("{\\rtf1\\ansi Notiz zu \\'abAnlBez1\\'bb}");
  }
  // The columns come from three tables, project, device and contract, so a line is right only if
  // the walk has loaded all these levels for the same entry.
  const QString columns = ListLabel(QStringLiteral("L1"), 0, QStringLiteral("Projekte"), QStringLiteral("Bez1")) +
                          ListLabel(QStringLiteral("L2"), 200, QStringLiteral("Anlagen"), QStringLiteral("Bez1")) +
                          ListLabel(QStringLiteral("L3"), 400, QStringLiteral("Verträge"), QStringLiteral("Termin"));
  const QString note = Band(QStringLiteral("Langtext"),
                            QStringLiteral("   object N1: TZRRichText\n    Left = 0\n    Top = 2\n    Width = 600\n"
                                           "    Height = 17\n    VarName = 'Anlagennotiz'\n   end\n"));
  // The start of the name decides which list offers a form: WL_F_ the due list, WL_TER_ the list
  // of kind 'l', WL_P_ the flat-rate list. One file of each lets the test see the offer change
  // with the kind.
  WriteList(QStringLiteral("WL_F_Test.WRL"), Band(QStringLiteral("Projekt"), columns) + note);
  WriteList(QStringLiteral("WL_TER_Test.WRL"), Band(QStringLiteral("Projekt"), columns));
  WriteList(QStringLiteral("WL_P_Test.WRL"), Band(QStringLiteral("Projekt"), columns));

  QMdiArea area;
  area.resize(900, 700);
  area.show();
  TWindowOpener opener(&area);
  // Makes the print windows known to the opener; before this it has nothing to open under number 8
  // or 10.
  RegisterMaintenancePrint(&opener);
  ASSERT_TRUE(opener.IsAvailable(8));
  auto* w = qobject_cast<TWartDruck*>(opener.OpenChildWindow(8, QStringLiteral("Wartungsdruck"), QLatin1Char('f')));
  ASSERT_NE(w, nullptr);
  // Visibility checks and mouse clicks need a window that is really on the screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  TWartPrintFrame* f = w->Frame();
  EXPECT_EQ(w->PrintKind(), QLatin1Char('f'));
  EXPECT_EQ(w->property("HelpContext").toInt(), 10310);
  EXPECT_TRUE(w->cbxAchteVEnde()->isVisible());
  EXPECT_TRUE(w->cbxAchteVEnde()->isChecked());
  EXPECT_FALSE(w->SBWS()->isVisible());
  EXPECT_FALSE(w->CBNotiz()->isChecked());
  EXPECT_EQ(w->MonteurVon()->toolTip(), QStringLiteral("Suchen = Doppelklick!"));
  EXPECT_EQ(w->MonteurVon()->maxLength(), 10);
  EXPECT_EQ(ZRDate::ShortDateText(w->DE_bisWart()->GetEditText()).isEmpty(), false);
  EXPECT_EQ(f->Finder()->FileList()->findItems(QStringLiteral("WL_TER_Test.WRL"), Qt::MatchFixedString).size(), 0)
      << "the due list offers its own forms only";
  Pick(f, QStringLiteral("WL_F_Test.WRL"));

  // Clicks the tool button instead of triggering the action, so that a disabled or hidden button
  // would be noticed as well.
  QTest::mouseClick(f->ToolBar()->widgetForAction(f->PreviewAction()), Qt::LeftButton);
  ASSERT_EQ(Previews, 1);
  QStringList texts = Texts();
  EXPECT_TRUE(texts.contains(QStringLiteral("Projekt 1"))) << texts.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("Anlage 1")));
  EXPECT_TRUE(texts.contains(due));
  EXPECT_FALSE(texts.contains(QStringLiteral("Projekt 2"))) << "due after the month";
  EXPECT_FALSE(texts.contains(QStringLiteral("Notiz zu Anlage 1"))) << "the note only when asked for";

  // With the note.
  // The buttons come back with the timer's tick after the preview.
  EXPECT_FALSE(f->PreviewAction()->isEnabled());
  // A click on a disabled button does nothing, so the second preview has to wait for it. The macro
  // keeps the event loop running meanwhile, without which the timer would not tick.
  QTRY_VERIFY_WITH_TIMEOUT(f->PreviewAction()->isEnabled(), 5000);
  w->CBNotiz()->setChecked(true);
  QTest::mouseClick(f->ToolBar()->widgetForAction(f->PreviewAction()), Qt::LeftButton);
  ASSERT_EQ(Previews, 2);
  texts = Texts();
  EXPECT_TRUE(texts.contains(QStringLiteral("Notiz zu Anlage 1"))) << texts.join(QLatin1Char('|')).toStdString();

  // "Terminliste" from the side bar while the due list is open: the same window switches.
  EXPECT_EQ(opener.OpenChildWindow(8, QStringLiteral("Wartungsdruck"), QLatin1Char('l')), nullptr);
  // The opener returned no window because it passed the new kind to the open one. The pointer w
  // therefore stays valid, and everything below is checked on the same object.
  EXPECT_EQ(area.subWindowList().size(), 1);
  EXPECT_EQ(w->PrintKind(), QLatin1Char('l'));
  EXPECT_EQ(w->property("HelpContext").toInt(), 10330);
  EXPECT_FALSE(w->cbxAchteVEnde()->isVisible());
  EXPECT_EQ(f->Finder()->FileList()->findItems(QStringLiteral("WL_TER_Test.WRL"), Qt::MatchFixedString).size(), 1);
  // The title follows the text passed by the side bar, so switching has to change kind, title and
  // help number together.
  EXPECT_EQ(opener.OpenChildWindow(8, QStringLiteral("Pauschalrechnungsliste"), QLatin1Char('p')), nullptr);
  EXPECT_EQ(w->PrintKind(), QLatin1Char('p'));
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Pauschalrechnungsliste"));
  EXPECT_EQ(w->property("HelpContext").toInt(), 10360);
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join(QLatin1Char('|')).toStdString();
}

// ---- the customer address of a fault order ----

QString DbLabel(const QString& name, int left, int top, const QString& var, const QString& base, const QString& field) {
  // Like ListLabel, but with a row position and with the variable name apart from the table field.
  // The headers need this, as their variable is written in capitals and the field is not.
  return QStringLiteral("   object %1: TZRDBLabel\n    Left = %2\n    Top = %3\n    Width = 150\n    Height = 17\n"
                        "    Caption = '%4'\n    VarName = '%4'\n    VAFieldName = '%6'\n    BaseName = '%5'\n   end\n")
      .arg(name)
      .arg(left)
      .arg(top)
      .arg(var, base, field);
}

TEST_F(MaintenanceListWindowTest, TourPlanPrintsTheCustomerOfAFaultOrderWithoutOperator) {
  const QDate today = DateTimeUtil::ToQDate(DateTimeUtil::Date()).isValid() ? DateTimeUtil::ToQDate(DateTimeUtil::Date())
                                                                              : QDate::currentDate();
  const QString heute = today.toString(QStringLiteral("dd.MM.yyyy"));
  Contract(1, heute);
  Projects().SetIndexNumber(0);
  Projects().SetFieldValue(QStringLiteral("Konto"), QStringLiteral("1"));
  // Project 1 is read by its key before its fields are set, because the update writes to the
  // record that was read last.
  ASSERT_EQ(Projects().GetEqual(), 0);
  Projects().SetFieldValue(QStringLiteral("BetreiberNr"), QStringLiteral("20001"));
  Projects().SetFieldValue(QStringLiteral("BetreiberName1"), QStringLiteral("Betreiber Eins"));
  ASSERT_EQ(Projects().Update(), 0);
  Sites().SetIndexNumber(0);
  Sites().SetFieldValue(QStringLiteral("Konto"), QStringLiteral("1"));
  Sites().SetFieldValue(QStringLiteral("StOrtNr"), QStringLiteral("001"));
  ASSERT_EQ(Sites().GetEqual(), 0);
  Sites().SetFieldValue(QStringLiteral("Strasse"), QStringLiteral("Hauptstr. 1"));
  ASSERT_EQ(Sites().Update(), 0);
  // The customer of the order without project. Its number is the one in that order's Kunde field,
  // the only link between the two records.
  ASSERT_EQ(Insert(File("DEB_Table", "KZ_ADR_1.DAT"), {{"KZ", "D"}, {"Konto", "10003"}, {"Extension", "0"},
                                                      {"Anrede", "Frau"}, {"Bezeichn", "Öztürk"},
                                                      {"Strasse", "Kirchweg 5"}, {"Ort", "Esslingen"}}),
            0);
  // The fault order without project sorts after the other by its order date, before it by time.
  FaultOrder(1, heute, "09:00", 1, QStringLiteral("01.01.2025"), "10001");
  FaultOrder(0, heute, "08:00", 1, QStringLiteral("05.01.2025"), "10003");
  PlanEntry(1, heute, 1, "", "10:00");
  // The labels are bound to project and site, also for an order that has neither. There the
  // customer's salutation has to appear in the first and the customer's street in the second.
  const QString fields = DbLabel(QStringLiteral("A1"), 0, 2, QStringLiteral("BETREIBERNAME1"), QStringLiteral("Projekte"),
                                 QStringLiteral("BetreiberName1")) +
                         DbLabel(QStringLiteral("A2"), 200, 2, QStringLiteral("Strasse"), QStringLiteral("Standorte"),
                                 QStringLiteral("Strasse")) +
                         DbLabel(QStringLiteral("A3"), 400, 2, QStringLiteral("Zeit"), QStringLiteral("Störplanung"),
                                 QStringLiteral("vereinbarteZeit"));
  const QString plan = DbLabel(QStringLiteral("B1"), 0, 2, QStringLiteral("BETREIBERNAME1"), QStringLiteral("Projekte"),
                               QStringLiteral("BetreiberName1")) +
                       DbLabel(QStringLiteral("B2"), 200, 2, QStringLiteral("Strasse"), QStringLiteral("Standorte"),
                               QStringLiteral("Strasse"));
  WriteList(QStringLiteral("WL_TOU_Tourenplan_Test.WRL"),
            Band(QStringLiteral("DetailStoerung"), fields) + Band(QStringLiteral("DetailWartung"), plan));

  QMdiArea area;
  area.resize(900, 700);
  area.show();
  TWindowOpener opener(&area);
  RegisterMaintenancePrint(&opener);
  auto* w = qobject_cast<TWartDruck*>(opener.OpenChildWindow(8, QStringLiteral("Wartungsdruck"), QLatin1Char('t')));
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  Pick(w->Frame(), QStringLiteral("WL_TOU_Tourenplan_Test.WRL"));
  // Choosing the tour plan form has set the key by time. The test reads it back here, as the order
  // of the rows below depends on it.
  EXPECT_EQ(w->Walk().WalkKey, 4);
  QTest::mouseClick(w->Frame()->ToolBar()->widgetForAction(w->Frame()->PreviewAction()), Qt::LeftButton);
  ASSERT_EQ(Previews, 1);
  QStringList rows;
  // Keeps the band's name with each text, since "Betreiber Eins" alone would not tell whether it
  // came from a fault order or a plan entry.
  for (int i = 0; i < Pages.PageCount(); ++i)
    for (const report::TPageItem& item : Pages.Page(i).Items)
      if (item.Band.startsWith(QLatin1String("Detail"))) rows << item.Band + QLatin1Char(':') + item.Text.trimmed();
  // The order at 08:00 comes first although its order date is the later one, and it shows the
  // customer's data. The next rows show operator and site again, so the substitute applied to that
  // one entry alone.
  EXPECT_EQ(rows, (QStringList{"DetailStoerung:Frau", "DetailStoerung:Kirchweg 5", "DetailStoerung:08:00:00",
                               "DetailStoerung:Betreiber Eins", "DetailStoerung:Hauptstr. 1", "DetailStoerung:09:00:00",
                               "DetailWartung:Betreiber Eins", "DetailWartung:Hauptstr. 1"}))
      << rows.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join(QLatin1Char('|')).toStdString();
}

// ---- the form letters ----

class LetterWindowTest : public MaintenanceListWindowTest {
 protected:
  void SetUp() override {
    MaintenanceListWindowTest::SetUp();
    const QDate d = DateTimeUtil::ToQDate(DateTimeUtil::Date());
    Today = d.isValid() ? d : QDate::currentDate();
    Heute = Today.toString(QStringLiteral("dd.MM.yyyy"));
  }
  // Project n's operator lines ("Name<k> P<n>"), Name2 left out when asked.
  void Operator(int n, bool withName2) {
    Projects().SetIndexNumber(0);
    Projects().SetFieldValue(QStringLiteral("Konto"), QString::number(n));
    ASSERT_EQ(Projects().GetEqual(), 0);
    const char* fields[] = {"BetreiberName1", "BetreiberName2", "BetreiberName3", "BetreiberName4", "BetreiberStrasse",
                            "BetreiberORT"};
    for (int k = 0; k < 6; ++k)
      Projects().SetFieldValue(QString::fromLatin1(fields[k]),
                               k == 1 && !withName2 ? QString() : QStringLiteral("Name%1 P%2").arg(k + 1).arg(n));
    Projects().SetFieldValue(QStringLiteral("BetreiberNr"), QStringLiteral("2000%1").arg(n));
    ASSERT_EQ(Projects().Update(), 0);
  }
  void WriteLetter(const QByteArray& body) {
    QFile f(FDir.path() + QStringLiteral("/DATA/DOC/Benachrichtigung.RTF"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\\rtf1\\ansi " + body + "}");
  }
  // A page header with a mark, the six operator lines and the page number. The lines start at 20
  // and follow every 20 units, the last from 120 to 137, so they fit the height of 150. First and
  // following pages differ in the hint alone; the band type is the same.
  static QString Header(const QString& hint, const QString& mark) {
    const char* names[] = {"BETREIBERNAME1", "BETREIBERNAME2", "BETREIBERNAME3", "BETREIBERNAME4", "BETREIBERSTRASSE",
                           "BETREIBERORT"};
    const char* fields[] = {"BetreiberName1", "BetreiberName2", "BetreiberName3", "BetreiberName4", "BetreiberStrasse",
                            "BetreiberORT"};
    QString e = QStringLiteral("   object %1M: TZRLabel\n    Left = 0\n    Top = 0\n    Width = 100\n    Height = 17\n"
                               "    Caption = '%2'\n   end\n")
                    .arg(mark, mark);
    for (int k = 0; k < 6; ++k)
      e += DbLabel(mark + QString::number(k), 0, 20 + 20 * k, QString::fromLatin1(names[k]), QStringLiteral("Projekte"),
                   QString::fromLatin1(fields[k]));
    // Placed to the right of the lines and filled with the number of the page within the letter.
    // Headers() looks for it.
    e += QStringLiteral("   object %1S: TZRDBLabel\n    Left = 500\n    Top = 0\n    Width = 50\n    Height = 17\n"
                        "    Caption = 'x'\n    VarName = 'BLOCK_AKTSEITE'\n   end\n")
             .arg(mark);
    return QStringLiteral("  object %1B: TQRBand\n   Height = 150\n   BandType = rbPageHeader\n   Hint = '%2'\n%3  end\n")
        .arg(mark, hint, e);
  }
  static QString TextBand() {
    return Band(QStringLiteral("Text"), QStringLiteral("   object T1: TZRRichText\n    Left = 0\n    Top = 0\n"
                                                       "    Width = 600\n    Height = 17\n    VarName = 'TxtTextzeile'\n   end\n"));
  }
  // Returns a value, so it cannot use ASSERT; a missing window comes back as nullptr and the
  // caller has to check it.
  TWartDOCDruck* Open(TWindowOpener& opener) {
    auto* w = qobject_cast<TWartDOCDruck*>(opener.OpenChildWindow(10, QStringLiteral("Wartungsdruck"), QLatin1Char('N')));
    if (w) {
      EXPECT_TRUE(QTest::qWaitForWindowExposed(w));
    }
    return w;
  }
  // Per page: the page header printed and the letter's page number on it.
  QStringList Headers() const {
    // One entry per page, also for a page without a header, which gives an empty text. That keeps
    // the index of the list equal to the page number.
    QStringList out;
    for (int i = 0; i < Pages.PageCount(); ++i) {
      QString head;
      for (const report::TPageItem& item : Pages.Page(i).Items) {
        if (!item.Band.contains(QLatin1String("PageHeader"))) continue;
        bool number = false;
        // The page number is the only header text that reads as a whole number; the mark and lines
        // such as "Name1 P1" do not convert and are passed over.
        item.Text.trimmed().toInt(&number);
        if (number) head = item.Band + QLatin1Char(' ') + item.Text.trimmed();
      }
      out << head;
    }
    return out;
  }
  // Gives the first item with exactly this text, in tenths of a millimetre, or -1 if the page does
  // not have it. Tests use the -1 to show that a line was hidden.
  double TopOf(int page, const QString& text) const {
    for (const report::TPageItem& item : Pages.Page(page).Items)
      if (item.Text.trimmed() == text) return item.Rect.top();
    return -1;
  }
  QDate Today;
  QString Heute;
};

TEST_F(LetterWindowTest, NotificationsOneLetterPerEntryEachWithItsHeadersAndPageNumbers) {
  for (int n = 1; n <= 3; ++n) {
    Contract(n, Heute);
    // Only project 1 lacks its second name line. The letters of 2 and 3 serve as the measure for
    // how the block looks as designed.
    Operator(n, n != 1);
    PlanEntry(n, Heute, 0);
  }
  PlanEntry(3, Heute, 1);  // "Warten": no letter with the status "Termin"
  QByteArray body = "Brief an \\'abBetreibername1\\'bb am \\'abTermin\\'bb\\par ";
  // Seventy lines are too many for one page, so each letter runs onto a second one and the header
  // for following pages comes into play.
  for (int i = 0; i < 70; ++i) body += "Zeile\\par ";
  WriteLetter(body);
  // The option has the first page print its header too; without a first header the page numbers of
  // each letter could not be checked.
  WriteList(QStringLiteral("WP_N_Test.WRL"), QStringLiteral("  Options = [FirstPageHeader]\n") +
                                                 Header(QStringLiteral("PageHeader"), QStringLiteral("Kopf")) +
                                                 Header(QStringLiteral("2.PageHeader"), QStringLiteral("Folge")) +
                                                 TextBand());
  WriteList(QStringLiteral("WL_TER_Test.WRL"), TextBand());

  QMdiArea area;
  area.resize(900, 700);
  area.show();
  TWindowOpener opener(&area);
  RegisterMaintenancePrint(&opener);
  ASSERT_TRUE(opener.IsAvailable(10));
  TWartDOCDruck* w = Open(opener);
  ASSERT_NE(w, nullptr);
  TWartPrintFrame* f = w->Frame();
  EXPECT_EQ(w->objectName(), QStringLiteral("WartDOCDruck"));
  EXPECT_EQ(w->property("HelpContext").toInt(), 10320);
  EXPECT_TRUE(w->CBWartStatus()->isVisible());
  EXPECT_TRUE(w->WartStatusCaption()->isVisible());
  EXPECT_EQ(w->CBWartStatus()->currentText(), QStringLiteral("Termin"));
  EXPECT_EQ(f->TextButton()->text(), QStringLiteral("Nachricht"));
  EXPECT_EQ(f->TextButton()->toolTip(), QStringLiteral("Benachrichtigungsformular suchen"));
  EXPECT_EQ(f->Anschreiben()->text(), QStringLiteral("Benachrichtigung.RTF"));
  EXPECT_EQ(w->KundeVon()->maxLength(), 10);
  EXPECT_EQ(w->DE_bisWart()->GetEditText(), ZRDate::Format(Today));
  EXPECT_EQ(f->Finder()->FileList()->findItems(QStringLiteral("WL_TER_Test.WRL"), Qt::MatchFixedString).size(), 0);
  Pick(f, QStringLiteral("WP_N_Test.WRL"));

  QTest::mouseClick(f->ToolBar()->widgetForAction(f->PreviewAction()), Qt::LeftButton);
  ASSERT_EQ(Previews, 1);
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join(QLatin1Char('|')).toStdString();
  // Three letters of two pages each: every letter starts on a new page with "PageHeader" and
  // counts its own pages.
  EXPECT_EQ(Headers(), (QStringList{"PageHeader 1", "2.PageHeader 2", "PageHeader 1", "2.PageHeader 2", "PageHeader 1",
                                    "2.PageHeader 2"}));
  // Checked with ASSERT because the pages 0 to 5 are read by number below.
  ASSERT_EQ(Pages.PageCount(), 6);
  // Each letter has two pages, so letter 0, 1 and 2 begin on pages 0, 2 and 4. The start of the
  // text shows that both merge fields were filled from that letter's own entry.
  for (int letter = 0; letter < 3; ++letter) {
    QString text;
    for (const report::TPageItem& item : Pages.Page(letter * 2).Items)
      if (item.Document) text += item.Document->toPlainText();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Brief an Name1 P%1 am %2").arg(letter + 1).arg(Heute)))
        << text.left(60).toStdString();
  }
  // The first letter's operator has no second name line: the block closes up there only.
  const double line = 17 * 254.0 / 96;  // a label's height in 0.1 mm
  // Lines below the empty one move up by the height of a label, 17 units or about 45 tenths of a
  // millimetre, not by the full step of 20. Name3 therefore sits at 43 instead of 60 units from
  // the band's top.
  EXPECT_NEAR(TopOf(0, QStringLiteral("Name3 P1")), TopOf(2, QStringLiteral("Name3 P2")) - line, 0.01);
  EXPECT_NEAR(TopOf(0, QStringLiteral("Name6 P1")), TopOf(2, QStringLiteral("Name6 P2")) - line, 0.01);
  EXPECT_NEAR(TopOf(2, QStringLiteral("Name2 P2")) - TopOf(2, QStringLiteral("Name1 P2")), 20 * 254.0 / 96, 0.01)
      << "the second letter as designed";
  EXPECT_EQ(TopOf(0, QStringLiteral("Name2 P1")), -1) << "an empty line is hidden";
  // On a letter's following page the block keeps page 1's spacing, its first line on top.
  EXPECT_DOUBLE_EQ(TopOf(1, QStringLiteral("Name3 P1")) - TopOf(1, QStringLiteral("Name1 P1")),
                   TopOf(0, QStringLiteral("Name3 P1")) - TopOf(0, QStringLiteral("Name1 P1")));
  EXPECT_LT(TopOf(1, QStringLiteral("Name1 P1")), TopOf(0, QStringLiteral("Name1 P1")));

  // Status "Warten": the one entry in that status.
  QTRY_VERIFY_WITH_TIMEOUT(f->PreviewAction()->isEnabled(), 5000);
  // Entry 1 of the box is "Warten". Only project 3 has an entry in that status, which makes one
  // letter of two pages.
  w->CBWartStatus()->setCurrentIndex(1);
  QTest::mouseClick(f->ToolBar()->widgetForAction(f->PreviewAction()), Qt::LeftButton);
  ASSERT_EQ(Previews, 2);
  EXPECT_EQ(Headers(), (QStringList{"PageHeader 1", "2.PageHeader 2"}));

  // Without a letter: nothing runs.
  QTRY_VERIFY_WITH_TIMEOUT(f->PreviewAction()->isEnabled(), 5000);
  // An empty letter name must stop the run before any page is made: the counter stays at 2 and one
  // message asks for the letter.
  f->Anschreiben()->clear();
  QTest::mouseClick(f->ToolBar()->widgetForAction(f->PreviewAction()), Qt::LeftButton);
  EXPECT_EQ(Previews, 2);
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("Anschreiben auswählen!")});
}

TEST_F(LetterWindowTest, ContractLettersAFormWithoutTextAndAnUnreadableLetter) {
  Contract(1, Heute, {}, "100");
  Contract(2, Heute, {}, "200");
  Operator(1, true);
  Operator(2, true);
  WriteList(QStringLiteral("WP_N_OhneText.WRL"), Header(QStringLiteral("PageHeader"), QStringLiteral("Kopf")));
  WriteList(QStringLiteral("WL_V_Test.WRL"), QStringLiteral("  Options = [FirstPageHeader]\n") +
                                                 Header(QStringLiteral("PageHeader"), QStringLiteral("Kopf")) + TextBand());
  {
    // The block closes the file before the window is opened. The code e4 is "ä", so the printed
    // text reads "fällig".
    QFile f(FDir.path() + QStringLiteral("/DATA/DOC/Wartungsvertrag.RTF"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("{\\rtf1\\ansi Vertrag \\'abBetreibername1\\'bb f\\'e4llig \\'abVerTermin\\'bb}");
  }
  QMdiArea area;
  area.resize(900, 700);
  area.show();
  TWindowOpener opener(&area);
  RegisterMaintenancePrint(&opener);
  // A form without "Text" ends its run.
  {
    TWartDOCDruck* w = Open(opener);
    ASSERT_NE(w, nullptr);
    PlanEntry(1, Heute, 0);
    Pick(w->Frame(), QStringLiteral("WP_N_OhneText.WRL"));
    w->Frame()->StartPreview();
    EXPECT_EQ(Previews, 1);
    // Called directly so that the test need not wait for the timer that would free the buttons.
    w->Frame()->EnableButtons(true);
    ASSERT_EQ(area.subWindowList().size(), 1);
    area.subWindowList().front()->close();
  }
  // Closing takes effect only through the event loop, so the test waits until the area is empty
  // before it asks for window 10 again, this time as 'V'.
  QTRY_COMPARE_WITH_TIMEOUT(area.subWindowList().size(), 0, 5000);
  // Contract letters, from the window as the opener makes it for 'V'.
  auto* v = qobject_cast<TWartDOCDruck*>(opener.OpenChildWindow(10, QStringLiteral("Vertragsdruck"), QLatin1Char('V')));
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(v));
  EXPECT_FALSE(v->CBWartStatus()->isVisible());
  EXPECT_EQ(v->property("HelpContext").toInt(), 10210);
  EXPECT_EQ(v->Frame()->TextButton()->text(), QStringLiteral("Vertrag"));
  EXPECT_EQ(v->Frame()->Anschreiben()->text(), QStringLiteral("Wartungsvertrag.RTF"));
  Pick(v->Frame(), QStringLiteral("WL_V_Test.WRL"));
  // From "150" on, contract 1 with technician 100 at its site drops out and contract 2 with 200
  // remains.
  v->MonteurVon()->setText(QStringLiteral("150"));
  v->Frame()->StartPreview();
  ASSERT_EQ(Previews, 2);
  QStringList texts = Texts();
  // The site's technician picks contract 2, and the letter names its due date.
  EXPECT_TRUE(texts.contains(QStringLiteral("Vertrag Name1 P2 fällig ") + Heute)) << texts.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(texts.filter(QStringLiteral("Name1 P1")).isEmpty());
  // A letter that cannot be read: the error, and the letter's band as designed.
  v->Frame()->EnableButtons(true);
  // (a folder of the letter's name: there, but no file to read, also for a user who may read
  // every file)
  ASSERT_TRUE(QFile::remove(FDir.path() + QStringLiteral("/DATA/DOC/Wartungsvertrag.RTF")));
  ASSERT_TRUE(QDir().mkpath(FDir.path() + QStringLiteral("/DATA/DOC/Wartungsvertrag.RTF")));
  // Empties the messages so far, so that the comparison below holds exactly the one from this run.
  FMessages.clear();
  v->Frame()->StartPreview();
  EXPECT_EQ(Previews, 3);
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("Anschreiben: \"Wartungsvertrag.RTF\"\rkann nicht geöffnet werden!?")});
  // The letter still gets its page with its header; its band has no letter text.
  EXPECT_EQ(Pages.PageCount(), 1);
  EXPECT_FALSE(Texts().filter(QStringLiteral("Name1 P2")).isEmpty()) << Texts().join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(Texts().filter(QStringLiteral("Vertrag")).isEmpty()) << Texts().join(QLatin1Char('|')).toStdString();
}

TEST_F(LetterWindowTest, ADoubleClickOnARangeOpensTheStaffOrTheCustomerSearch) {
  QMdiArea area;
  area.resize(900, 700);
  area.show();
  TWindowOpener opener(&area);
  RegisterMaintenancePrint(&opener);
  TWartDOCDruck* w = Open(opener);
  ASSERT_NE(w, nullptr);
  QStringList kinds;
  // Stands in for the search dialog, which would otherwise wait for a user. It notes the kind
  // asked for and answers at once; returning true means that a record was chosen.
  SetSearchDialogHook([&kinds](QWidget*, TSearchDialogCall& c) {
    kinds << QString(c.SuchKZ);
    c.ResultKey = QStringLiteral("KEY");
    c.ResultNumber = c.SuchKZ == QLatin1Char('P') ? QStringLiteral("1001") : QStringLiteral("10003");
    return true;
  });
  // One field from each range, the lower technician and the upper customer, so both kinds of
  // search and both ends are touched.
  for (QLineEdit* e : {w->MonteurVon(), w->KundeBis()}) {
    ASSERT_TRUE(e->isVisible());
    QTest::mouseDClick(e, Qt::LeftButton, {}, e->rect().center());
  }
  // The hook holds a reference to the local list kinds, so it is removed before the test ends.
  SetSearchDialogHook({});
  EXPECT_EQ(kinds, (QStringList{"P", "D"}));
  EXPECT_EQ(w->MonteurVon()->text(), QStringLiteral("1001"));
  EXPECT_EQ(w->KundeBis()->text(), QStringLiteral("10003"));
  EXPECT_TRUE(w->KundeVon()->text().isEmpty());
}

TEST_F(MaintenanceListWindowTest, VisitListNotesAnUnreadableNoteAndNoEntry) {
  const QDate today = DateTimeUtil::ToQDate(DateTimeUtil::Date()).isValid() ? DateTimeUtil::ToQDate(DateTimeUtil::Date())
                                                                              : QDate::currentDate();
  const QString heute = today.toString(QStringLiteral("dd.MM.yyyy"));
  Contract(1, heute);
  Contract(2, heute);
  Sites().SetIndexNumber(0);
  // Only the town of project 1's site is added. It is what the note's merge field below has to
  // show.
  Sites().SetFieldValue(QStringLiteral("Konto"), QStringLiteral("1"));
  Sites().SetFieldValue(QStringLiteral("StOrtNr"), QStringLiteral("001"));
  ASSERT_EQ(Sites().GetEqual(), 0);
  Sites().SetFieldValue(QStringLiteral("Ort"), QStringLiteral("70173 Stuttgart"));
  ASSERT_EQ(Sites().Update(), 0);
  PlanEntry(1, heute, 0);
  PlanEntry(2, heute, 0);
  {
    QFile note(FDir.path() + QStringLiteral("/DATA/DOC/1   001 001.TXW"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly));
    note.write("{\\rtf1\\ansi Anlage in \\'abStoOrt\\'bb}");
  }
  // Device 2's note is there but cannot be read.
  ASSERT_TRUE(QDir().mkpath(FDir.path() + QStringLiteral("/DATA/DOC/2   001 001.TXW")));
  const QString note = Band(QStringLiteral("Langtext"),
                            QStringLiteral("   object N1: TZRRichText\n    Left = 0\n    Top = 2\n    Width = 600\n"
                                           "    Height = 17\n    VarName = 'Anlagennotiz'\n   end\n"));
  WriteList(QStringLiteral("WL_TER_Test.WRL"),
            Band(QStringLiteral("Projekt"), ListLabel(QStringLiteral("L1"), 0, QStringLiteral("Projekte"), QStringLiteral("Bez1"))) + note);
  WriteList(QStringLiteral("WL_P_Test.WRL"),
            Band(QStringLiteral("Projekt"), ListLabel(QStringLiteral("L1"), 0, QStringLiteral("Projekte"), QStringLiteral("Bez1"))));
  QMdiArea area;
  area.resize(900, 700);
  area.show();
  TWindowOpener opener(&area);
  RegisterMaintenancePrint(&opener);
  auto* w = qobject_cast<TWartDruck*>(opener.OpenChildWindow(8, QStringLiteral("Wartungsdruck"), QLatin1Char('l')));
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
  Pick(w->Frame(), QStringLiteral("WL_TER_Test.WRL"));
  w->CBNotiz()->setChecked(true);
  QTest::mouseClick(w->Frame()->ToolBar()->widgetForAction(w->Frame()->PreviewAction()), Qt::LeftButton);
  ASSERT_EQ(Previews, 1);
  // The note follows directly after the line of its own device. Device 2 keeps its line without a
  // note, so a note that fails does not end the list.
  EXPECT_EQ(Texts(), (QStringList{"Projekt 1", "Anlage in 70173 Stuttgart", "Projekt 2"}));
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("Notiz: \"2   001 001.TXW\"\rkann nicht geöffnet werden!?")});
  // The flat-rate list without a flat-rate contract: nothing to show.
  QTRY_VERIFY_WITH_TIMEOUT(w->Frame()->PreviewAction()->isEnabled(), 5000);
  FMessages.clear();
  EXPECT_EQ(opener.OpenChildWindow(8, QStringLiteral("Pauschalrechnungsliste"), QLatin1Char('p')), nullptr);
  Pick(w->Frame(), QStringLiteral("WL_P_Test.WRL"));
  Contracts().SetIndexNumber(0);
  // Turns both contracts from flat rate to effort, so that the 'p' list finds no entry although
  // the plan still holds two for today.
  for (int s = Contracts().GetFirst(); s == 0; s = Contracts().GetNext()) {
    Contracts().SetFieldValue(QStringLiteral("Status"), QStringLiteral("1"));
    ASSERT_EQ(Contracts().Update(), 0);
  }
  QTest::mouseClick(w->Frame()->ToolBar()->widgetForAction(w->Frame()->PreviewAction()), Qt::LeftButton);
  // An empty list ends with a message instead of blank pages, and it is the only message.
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("Die Reporterstellung ist beendet.\r\nEs wurden keine Daten zur Anzeige gefunden.")});
}

}  // namespace
