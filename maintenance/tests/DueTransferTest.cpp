// The transfer of due contracts into the plan: which contracts are taken and which are listed,
// the fields of a new plan entry, the progress, and other workstations: a contract held
// elsewhere, two runs over one range, a run killed in the middle.

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>

#include "DueTransfer.h"
#include "LockHolderProcess.h"
#include "MaintenanceRoot.h"

namespace {

// One contract with defaults that a run takes: due on 15.01.2025, inside the January range Run
// fills in, not yet taken and without an end date. VertragNr has no default, so each test sets it;
// Field finds plan entries by it.
struct TContractRow {
  QString Konto = QStringLiteral("1"), StOrtNr = QStringLiteral("001"), AnlNr = QStringLiteral("001"), VertragNr;
  QString Termin = QStringLiteral("15.01.2025"), WartEnde, DebKonto = QStringLiteral("10001"),
          Uebernommen = QStringLiteral("False"), Status = QStringLiteral("1");
};

}  // namespace

// The builders insert records straight into the data files, Run does the transfer, and Entries,
// Field and Marked read the outcome back from the files. A failing ASSERT inside a builder marks
// the test as failed but returns from the builder alone; the test body goes on.
class DueTransferTest : public TMaintenanceRoot {
 protected:
  void Project(const char* konto, const char* betreiber, const char* key) {
    ASSERT_EQ(Insert(Projects(), {{"Konto", konto}, {"BetreiberNr", betreiber}, {"BetreiberKEY", key}, {"Key", key}}), 0);
  }
  // The default place starts with five digits and a blank, so a new entry gets Sto_PLZ 70173. The
  // fixed B and 7 come back as PlanQuaX and PlanQuaY of the entry.
  void Site(const char* konto, const char* nr, const QString& monteur, const QString& ort = QStringLiteral("70173 Stuttgart")) {
    ASSERT_EQ(Insert(Sites(), {{"Konto", konto},
                               {"StOrtNr", nr},
                               {"Monteur", monteur},
                               {"Ort", ort},
                               {"PlanQuaX", "B"},
                               {"PlanQuaY", "7"}}),
              0);
  }
  void Device(const char* konto, const char* site, const char* nr, const char* key) {
    ASSERT_EQ(Insert(Devices(), {{"Konto", konto}, {"StOrtNr", site}, {"AnlNr", nr}, {"Key", key}}), 0);
  }
  void Technician(const char* konto, const char* name) {
    ASSERT_EQ(Insert(Staff(), {{"KZ", "P"}, {"Konto", konto}, {"Bezeichn", name}, {"MArt", "M"}}), 0);
  }
  // Vertrag is derived from the number, so contract 001 carries the text V001, which the listed
  // lines are compared with.
  void Contract(const TContractRow& r) {
    ASSERT_EQ(Insert(Contracts(), {{"Konto", r.Konto},
                                   {"StOrtNr", r.StOrtNr},
                                   {"AnlNr", r.AnlNr},
                                   {"VertragNr", r.VertragNr},
                                   {"Termin", r.Termin},
                                   {"WartEnde", r.WartEnde},
                                   {"DebKonto", r.DebKonto},
                                   {"Vertrag", QStringLiteral("V") + r.VertragNr},
                                   {"Status", r.Status},
                                   {"Intervall", "12"},
                                   {"Vorgabezeit", "90"},
                                   {"Uebernommen", r.Uebernommen}}),
              0)
        << r.VertragNr.toStdString();
  }
  // The plan entries as "ProjNr.StOrtNr.AnlNr.VertragNR", in record order.
  QStringList Entries() {
    QStringList out;
    TVAccess& plan = Plan();
    // The order of this index matters to callers: the technician test skips as many entries as
    // existed before its run and takes the rest for new ones.
    plan.SetIndexNumber(8);
    plan.ClearBuffer();
    for (int s = plan.GetFirst(); s == 0; s = plan.GetNext())
      out << QStringList{plan.FieldValue(QStringLiteral("ProjNr")).trimmed(), plan.FieldValue(QStringLiteral("StOrtNr")).trimmed(),
                         plan.FieldValue(QStringLiteral("AnlNr")).trimmed(), plan.FieldValue(QStringLiteral("VertragNR")).trimmed()}
                 .join(QLatin1Char('.'));
    return out;
  }
  // Matches on the contract number alone and returns the first hit, so numbers must be unique
  // across sites within a test, and after a second transfer the older entry answers.
  QString Field(const char* vertragNr, const char* field) {
    TVAccess& plan = Plan();
    plan.SetIndexNumber(8);
    plan.ClearBuffer();
    for (int s = plan.GetFirst(); s == 0; s = plan.GetNext())
      if (plan.FieldValue(QStringLiteral("VertragNR")).trimmed() == QLatin1String(vertragNr))
        return plan.FieldValue(QString::fromLatin1(field)).trimmed();
    // A text of its own keeps a missing entry apart from an empty field; otherwise a check such as
    // an empty MonteurName would also pass with no entry at all.
    return QStringLiteral("(kein Eintrag)");
  }
  // The contracts marked as taken, "StOrtNr.VertragNr".
  QStringList Marked() {
    QStringList out;
    TVAccess& v = Contracts();
    v.SetIndexNumber(0);
    v.ClearBuffer();
    for (int s = v.GetFirst(); s == 0; s = v.GetNext())
      if (v.FieldValue(QStringLiteral("Uebernommen")).trimmed() == QLatin1String("True"))
        out << v.FieldValue(QStringLiteral("StOrtNr")).trimmed() + QLatin1Char('.') + v.FieldValue(QStringLiteral("VertragNr")).trimmed();
    return out;
  }
  // An empty bound is filled with that of January 2025, each on its own. A test that sets From
  // alone therefore still runs with a valid To.
  TDueTransferResult Run(TDueTransferRange range = {}, QList<int>* progress = nullptr) {
    if (range.From.isEmpty()) range.From = QStringLiteral("01.01.2025");
    if (range.To.isEmpty()) range.To = QStringLiteral("31.01.2025");
    TDueTransfer transfer(FModule);
    // A short retry time keeps the test with a held contract quick. StartRun does not set it, so
    // the child processes run with the default of TDueTransfer.
    transfer.SetRetryForMs(200);
    return transfer.Run(range, [progress](int p) {
      if (progress) *progress << p;
    });
  }
};

TEST_F(DueTransferTest, ANewEntryCarriesTheContractSiteDeviceAndProject) {
  Project("1", "10001", "MUSTERMANN");
  Site("1", "001", QStringLiteral("1001"));
  Device("1", "001", "001", "KESSEL");
  Technician("1001", "Huber, Franz");
  TContractRow r;
  r.VertragNr = QStringLiteral("001");
  // Differs from the default 1 so that the check proves where it goes: the contract's Status
  // arrives as Berechnungsart 2, while WartStatus of the new entry is 0.
  r.Status = QStringLiteral("2");
  Contract(r);
  const TDueTransferResult result = Run();
  EXPECT_EQ(result.Count, 1);
  EXPECT_TRUE(result.Lines.isEmpty());
  EXPECT_TRUE(result.Error.isEmpty()) << result.Error.toStdString();
  const std::pair<const char*, const char*> fields[] = {
      {"Termin", "15.01.2025"},   {"Kunde", "10001"},        {"ProjNr", "1"},           {"StOrtNr", "001"},
      {"AnlNr", "001"},           {"VertragNR", "001"},      {"Vertrag", "V001"},       {"ANLSuchbegriff", "KESSEL"},
      {"MonteurNr", "1001"},      {"MonteurName", "Huber, Franz"}, {"PlanQuaX", "B"},   {"PlanQuaY", "7"},
      {"Sto_PLZ", "70173"},       {"Berechnungsart", "2"},   {"WartStatus", "0"},       {"Auftragsstatus", "0"},
      {"Rechnungsstatus", "0"},   {"Prioritaet", "0"},       {"Anmerkung", ""},         {"VorgabeZeit", "90"},
      {"Suchbegriff", "MUSTERMANN"}, {"TerminAuftrag", "0"}, {"AuftragsNr", ""},        {"FKTProjektNr", ""},
      {"Satzzaehler", "1"},
  };
  // Field returns trimmed text, so the table holds values without padding, and an empty string
  // means the entry exists with a blank field.
  for (const auto& [name, value] : fields) EXPECT_EQ(Field("001", name), QString::fromUtf8(value)) << name;
  EXPECT_TRUE(Field("001", "vereinbarteZeit").startsWith(QStringLiteral("08:00"))) << Field("001", "vereinbarteZeit").toStdString();
  EXPECT_EQ(Marked(), QStringList{QStringLiteral("001.001")});
}

TEST_F(DueTransferTest, TakenEndedSkippedAndMissingRecords) {
  Project("1", "10001", "MUSTERMANN");
  Site("1", "001", QStringLiteral("1009"), QStringLiteral("Ulm"));  // no staff record 1009
  TContractRow base;
  // Each row changes one thing against the base. 001 is already taken and 002 ended before its due
  // date: both are listed. 003 has no operator and is taken with the project's. 004 without a site
  // and 005 with project 0 are neither taken nor listed. 006 is due after the range. 007 ends on
  // the very day it is due and still counts as running.
  auto row = [&](const char* nr, auto&& change) {
    TContractRow r = base;
    r.VertragNr = QString::fromLatin1(nr);
    change(r);
    Contract(r);
  };
  row("001", [](TContractRow& r) { r.Uebernommen = QStringLiteral("True"); });
  row("002", [](TContractRow& r) { r.WartEnde = QStringLiteral("31.12.2024"); });
  row("003", [](TContractRow& r) { r.DebKonto = QString(); });
  row("004", [](TContractRow& r) { r.StOrtNr = QString(); });
  row("005", [](TContractRow& r) { r.Konto = QStringLiteral("0"); });
  row("006", [](TContractRow& r) { r.Termin = QStringLiteral("01.02.2025"); });  // outside
  row("007", [](TContractRow& r) { r.WartEnde = QStringLiteral("15.01.2025"); });  // ends on its due date

  TDueTransferResult result = Run();
  EXPECT_EQ(result.Count, 2);
  EXPECT_EQ(Entries(), (QStringList{"1.001.001.003", "1.001.001.007"}));
  // The status text ends with a blank and this tail begins with one, so a listed line has two
  // blanks between them.
  const QString tail = QStringLiteral(" Termin: 15.01.2025 Kunde : 10001 Projekt : 1 Standortnr. : 001 Anlagenr. : 001");
  EXPECT_EQ(result.Lines, (QStringList{QStringLiteral(" Status bereits übernommen ") + tail +
                                           QStringLiteral(" Vertragsnr. : 001 Vertrag : V001"),
                                       QStringLiteral(" Status nicht übernommen ") + tail +
                                           QStringLiteral(" Vertragsnr. : 002 Vertrag : V002")}));
  // No operator on the contract: the project's; no device, no staff record, a short place.
  EXPECT_EQ(Field("003", "Kunde"), QStringLiteral("10001"));
  EXPECT_EQ(Field("003", "ANLSuchbegriff"), QString());
  EXPECT_EQ(Field("003", "MonteurNr"), QStringLiteral("1009"));
  EXPECT_EQ(Field("003", "MonteurName"), QString());
  EXPECT_EQ(Field("003", "Sto_PLZ"), QString());

  // Once more: everything is taken now; ticked "erneut übernehmen" takes them a second time.
  result = Run();
  EXPECT_EQ(result.Count, 0);
  // The four lines are 001, 003 and 007, now all marked as taken, and 002, which ended.
  EXPECT_EQ(result.Lines.size(), 4);
  TDueTransferRange again;
  again.ErneutUebernehmen = true;
  result = Run(again);
  // 001, 003 and 007 are taken again. 001 was marked from the start without an entry, so it now
  // has its first, while 003 has its second. The end date still keeps 002 out.
  EXPECT_EQ(result.Count, 3);
  EXPECT_EQ(Entries().count(QStringLiteral("1.001.001.001")), 1);
  EXPECT_EQ(Entries().count(QStringLiteral("1.001.001.003")), 2);
  EXPECT_EQ(result.Lines.size(), 1);  // the ended contract
}

TEST_F(DueTransferTest, TechnicianBoundsCompareAsText) {
  Project("1", "10001", "MUSTERMANN");
  const char* technicians[] = {"3", "4", "5", "30", "6", "7", "A"};
  int n = 0;
  for (const char* t : technicians) {
    // The sites are numbered 001 to 007 in the order of the array, one technician and one contract
    // to each; technician 30 gets contract 030.
    const QByteArray nr = QByteArray::number(++n).rightJustified(3, '0');
    Site("1", nr.constData(), QString::fromLatin1(t));
    TContractRow r;
    r.StOrtNr = QString::fromLatin1(nr);
    r.VertragNr = QString::fromLatin1(t).rightJustified(3, QLatin1Char('0'));
    Contract(r);
  }
  // A site without technician fails once a bound is given.
  Site("1", "009", QString());
  TContractRow r;
  r.StOrtNr = QStringLiteral("009");
  r.VertragNr = QStringLiteral("900");
  Contract(r);
  const auto taken = [&](const char* von, const char* bis) {
    TDueTransferRange range;
    range.MonteurVon = QString::fromLatin1(von);
    range.MonteurBis = QString::fromLatin1(bis);
    // Every call after the first meets contracts that an earlier call marked as taken, so without
    // this flag they would be listed and not transferred.
    range.ErneutUebernehmen = true;
    const int before = int(Entries().size());
    Run(range);
    QStringList monteure;
    const QStringList all = Entries();
    TVAccess& plan = Plan();
    plan.SetIndexNumber(8);
    plan.ClearBuffer();
    int i = 0;
    // Collects the technicians of the entries this run added, by skipping the first `before` ones.
    // The result is then sorted as text, which puts 30 between 3 and 4.
    for (int s = plan.GetFirst(); s == 0; s = plan.GetNext(), ++i)
      if (i >= before) monteure << plan.FieldValue(QStringLiteral("MonteurNr")).trimmed();
    monteure.sort();
    return monteure;
  };
  // Both bounds are inclusive and compared character by character: 30 lies between 3 and 5, and 3
  // comes before 30 because it is its beginning. A for its part follows the digits. The empty
  // technician appears only when both bounds are empty.
  EXPECT_EQ(taken("3", "5"), (QStringList{"3", "30", "4", "5"}));
  EXPECT_EQ(taken("5", ""), (QStringList{"5", "6", "7", "A"}));
  EXPECT_EQ(taken("", "30"), (QStringList{"3", "30"}));
  EXPECT_EQ(taken("", ""), (QStringList{"", "3", "30", "4", "5", "6", "7", "A"}));

  // Lower case a sorts after Z, so it is outside A to Z. The bound with blanks shows that bounds
  // are trimmed: untrimmed, it would sort before 4 and let 4 in.
  for (const auto& [monteur, von, bis, in] : std::initializer_list<std::tuple<const char*, const char*, const char*, bool>>{
           {"30", "3", "5", true}, {"6", "3", "5", false}, {"a", "A", "Z", false}, {"4", " 5 ", "", false}}) {
    EXPECT_EQ(TDueTransfer::TechnicianInRange(monteur, von, bis), in) << monteur << " " << von << "-" << bis;
  }
}

TEST_F(DueTransferTest, PostcodeProgressAndEmptyRange) {
  // The pairs go by position, not by digits: with a blank in sixth place the five characters
  // before it are the postcode, even 12 45. 701730 has no blank there, 7017 Stuttgart has an S.
  // Padding behind a short name such as Ulm does not count as that blank.
  for (const auto& [ort, plz] : std::initializer_list<std::pair<const char*, const char*>>{
           {"70173 Stuttgart", "70173"}, {"Stuttgart-Mitte", ""}, {"Ulm", ""}, {"71032 Böblingen", "71032"},
           {"7017 Stuttgart", ""}, {"701730", ""}, {"12 45 Xy", "12 45"},
           {"Ulm                                     ", ""}, {"70173 Stuttgart   ", "70173"}}) {
    EXPECT_EQ(TDueTransfer::PostcodeOf(QString::fromUtf8(ort)), QString::fromUtf8(plz)) << ort;
  }
  Project("1", "10001", "MUSTERMANN");
  Site("1", "001", QStringLiteral("1001"), QStringLiteral("Stuttgart-Mitte"));
  for (const char* nr : {"001", "002", "003"}) {
    TContractRow r;
    r.VertragNr = QString::fromLatin1(nr);
    Contract(r);
  }
  QList<int> progress;
  TDueTransferResult result = Run({}, &progress);
  // One call per contract with the rounded percentage: 1 of 3 gives 33, 2 of 3 gives 67, where
  // cutting off would give 66.
  EXPECT_EQ(progress, (QList<int>{33, 67, 100}));
  EXPECT_EQ(result.Count, 3);
  EXPECT_EQ(Field("002", "Sto_PLZ"), QString());

  progress.clear();
  TDueTransferRange none;
  none.From = QStringLiteral("01.03.2025");
  none.To = QStringLiteral("31.03.2025");
  result = Run(none, &progress);
  EXPECT_EQ(result.Count, 0);
  EXPECT_TRUE(result.Lines.isEmpty());
  EXPECT_TRUE(result.Error.isEmpty());
  EXPECT_TRUE(progress.isEmpty());

  // A range that is no date is refused before anything is read.
  TDueTransferRange bad;
  // Starts with a valid date but goes on after it, so checking the beginning alone would not be
  // enough. The three entries made above must remain the only ones.
  bad.From = QStringLiteral("01.01.2025\" OR TERMIN <> \"");
  result = Run(bad);
  EXPECT_FALSE(result.Error.isEmpty());
  EXPECT_EQ(Entries().size(), 3);
}

// ---- other workstations ----

class DueTransferProcesses : public DueTransferTest {
 protected:
  // This overload hides the inherited Contracts() that returns the file, which is why the tests
  // below write DueTransferTest::Contracts() to reach it.
  void Contracts(int count, int site = 1) {
    if (Projects().GetFirst() != 0) Project("1", "10001", "MUSTERMANN");
    // Every file the runs open exists, as in a data root the setup made.
    Plan();
    Devices();
    Staff();
    const QByteArray nr = QByteArray::number(site).rightJustified(3, '0');
    Site("1", nr.constData(), QStringLiteral("1001"));
    for (int i = 1; i <= count; ++i) {
      TContractRow r;
      r.StOrtNr = QString::fromLatin1(nr);
      r.VertragNr = QString::number(i).rightJustified(3, QLatin1Char('0'));
      Contract(r);
    }
  }
  // A child process running the transfer over the range; it writes its count and error into
  // a file of its own, which Wait reads.
  pid_t StartRun() {
    // Accessors must be fetched again after this call, as the rounds of the kill test do.
    FAccess.clear();  // no open file may cross fork()
    const pid_t child = fork();
    if (child == 0) {
      // The child opens the files through a module of its own, like a separate workstation, and
      // does not use the parent's FModule.
      btrv::TDM_Btrieve module;
      module.SetSettingsSource([this] { return FSettings; });
      TDueTransfer transfer(module);
      TDueTransferRange range;
      range.From = QStringLiteral("01.01.2025");
      range.To = QStringLiteral("31.01.2025");
      const TDueTransferResult r = transfer.Run(range);
      QFile out(FDir.path() + QStringLiteral("/run-%1").arg(getpid()));
      if (out.open(QIODevice::WriteOnly))
        out.write((QString::number(r.Count) + QLatin1Char('\n') + r.Error).toUtf8());
      // Must come before _exit, which writes out no buffers. _exit itself is needed so that the
      // child neither continues the test nor runs the clean-up of the fixture it inherited.
      out.close();
      _exit(0);
    }
    return child;
  }
  // The count of the child's run; -1 when it did not finish, with its error in `error`.
  int Wait(pid_t child, QString* error = nullptr) {
    int status = 0;
    waitpid(child, &status, 0);
    QFile in(FDir.path() + QStringLiteral("/run-%1").arg(child));
    if (!WIFEXITED(status) || !in.open(QIODevice::ReadOnly)) return -1;
    const QStringList parts = QString::fromUtf8(in.readAll()).split(QLatin1Char('\n'));
    if (error) *error = parts.value(1);
    return parts.value(0).toInt();
  }
};

TEST_F(DueTransferProcesses, AContractHeldElsewhereEndsTheRunThere) {
  Contracts(5);
  TVAccess& v = DueTransferTest::Contracts();
  v.ClearBuffer();
  v.SetIndexNumber(0);
  v.SetFieldValue(QStringLiteral("Konto"), QStringLiteral("1"));
  v.SetFieldValue(QStringLiteral("StOrtNr"), QStringLiteral("001"));
  v.SetFieldValue(QStringLiteral("AnlNr"), QStringLiteral("001"));
  v.SetFieldValue(QStringLiteral("VertragNr"), QStringLiteral("003"));
  ASSERT_EQ(v.GetEqual(), 0);
  // The lock holder needs the record's position, so it is read while the file is still open here;
  // the files are closed before the other process starts.
  const int32_t position = v.Position();
  FAccess.clear();
  TLockHolderProcess other;
  ASSERT_TRUE(other.Start(
      TLockHolderProcess::RecordLock(FData, QStringLiteral("WN_VER"), FData + QStringLiteral("KZ_WVE_1.DAT"), position)));
  const TDueTransferResult result = Run();
  // Released only after the run, so the contract is held throughout it. 004 and 005 are free but
  // stay untouched, because the run ends at 003 and keeps what it did before.
  other.Release();
  EXPECT_EQ(result.Count, 2);
  EXPECT_EQ(result.Error, QStringLiteral("Der Vertrag 1.001.001.003 wird an einem anderen Arbeitsplatz bearbeitet.\r\n"
                                         "Die Übernahme wurde bei diesem Vertrag beendet."));
  EXPECT_EQ(Entries(), (QStringList{"1.001.001.001", "1.001.001.002"}));
  EXPECT_EQ(Marked(), (QStringList{"001.001", "001.002"}));
}

TEST_F(DueTransferProcesses, TwoRunsOverOneRangeGiveOneEntryPerContract) {
  Contracts(40);
  const pid_t a = StartRun(), b = StartRun();
  QString errorA, errorB;
  const int countA = Wait(a, &errorA), countB = Wait(b, &errorB);
  EXPECT_TRUE(errorA.isEmpty()) << errorA.toStdString();
  EXPECT_TRUE(errorB.isEmpty()) << errorB.toStdString();
  // How the 40 contracts split between the runs is left to timing, so only the sum is fixed. The
  // entry count before and after removing duplicates shows that no contract was entered twice.
  EXPECT_EQ(countA + countB, 40);
  QStringList entries = Entries();
  EXPECT_EQ(entries.size(), 40);
  entries.removeDuplicates();
  EXPECT_EQ(entries.size(), 40);
  EXPECT_EQ(Marked().size(), 40);
}

TEST_F(DueTransferProcesses, ARunKilledInTheMiddleLeavesEntryAndMarkTogether) {
  Contracts(300);
  // How long a whole run takes here, so that the kills land inside one.
  QElapsedTimer clock;
  clock.start();
  const pid_t full = StartRun();
  QString error;
  ASSERT_EQ(Wait(full, &error), 300) << error.toStdString();
  // The floor of 20 ms keeps the waits below from shrinking to nothing on a fast machine.
  const qint64 runMs = std::max<qint64>(clock.elapsed(), 20);
  int partial = 0;
  for (int round = 1; round <= 3; ++round) {
    // A fresh range: the marks of the last round are cleared, the entries stay.
    TVAccess& v = DueTransferTest::Contracts();
    v.SetIndexNumber(0);
    v.ClearBuffer();
    for (int s = v.GetFirst(); s == 0; s = v.GetNext()) {
      v.SetFieldValue(QStringLiteral("Uebernommen"), QStringLiteral("False"));
      ASSERT_EQ(v.Update(), 0);
    }
    // Entries pile up over the rounds, starting with the 300 of the full run, so a round is
    // measured by the difference. The marks were just cleared and need no such base.
    const int before = int(Entries().size());
    const pid_t child = StartRun();
    // Kills after one, two and three quarters of the measured time: with 400 ms, after 100, 200
    // and 300 ms.
    usleep(useconds_t(runMs * 1000 * round / 4));
    kill(child, SIGKILL);
    // Waits until the killed process is gone, so that nothing is written while the entries and
    // marks are counted. The returned -1 is expected.
    Wait(child);
    const int made = int(Entries().size()) - before;
    EXPECT_EQ(made, Marked().size()) << "round " << round;
    // A kill before the first contract or after the last also gives equal counts but proves
    // nothing, so only rounds that stopped in between are counted.
    if (made > 0 && made < 300) ++partial;
  }
  EXPECT_GT(partial, 0);  // at least one kill landed inside a run
}
