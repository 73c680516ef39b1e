// The start-up check of the fault-order file "Datenprüfung" as a user meets it: a current file
// passes unseen, an old-layout file is converted after the question with its log on screen, a
// Cancel ends the program, the key "0" keeps the log; and what must never happen: a failed
// insert, another workstation holding the file, or the process killed at any moment of the
// conversion losing a single order.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <random>

#include "FaultFileCheck.h"
#include "FormControll.h"
#include "LockHolderProcess.h"
#include "MaintenanceRoot.h"
#include "btrapi.h"

namespace {

// What a fault-order file holds, read through the current layout (the leading fields lie at
// the same offsets in both layouts).
struct TFileState {
  // For a file that is there but does not open, Exists is true while the length stays 0 and both
  // lists stay empty. An empty list alone therefore does not tell a missing file from an
  // unreadable or an empty one.
  bool Exists = false;
  int RecordLength = 0;
  QStringList Customers;  // `Kunde` in key-8 order of the current layout (physical for old files)
  // Filled only from files in the current layout. For an old file it stays empty, although
  // OldOrders gives those records the counters 5, 7, 9.
  QStringList Counters;
};

}  // namespace

// Drives the check with the user replaced: the message hook records each text and answers it, and
// FAnswer holds the reply to questions. Tests write a file with OldOrders, run the window, then
// read the result back with State, which uses an access of its own.
class FaultFileCheck : public TMaintenanceRoot {
 protected:
  void SetUp() override {
    TMaintenanceRoot::SetUp();
    // Points at a member of this fixture, so TearDown clears it again before that member is
    // destroyed.
    FormControll = &FControll;
    // Answers at once, so no message box blocks the run. A message that offers Yes gets FAnswer,
    // any other one counts as confirmed with OK.
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages << m.Text;
      if (m.Buttons & mbYes) return FAnswer;
      return int(mrOk);
    });
  }
  void TearDown() override {
    FormControll = nullptr;
    TMaintenanceRoot::TearDown();
  }

  // B is the fault-order file itself, A the work copy and C the safety copy that the conversion
  // makes from it, in that order. After a conversion that succeeded only B is left.
  QString B() const { return FData + QStringLiteral("KZ_WST_1.DAT"); }
  QString A() const { return FData + QStringLiteral("KZ_WSA_1.DAT"); }
  QString C() const { return FData + QStringLiteral("kz_wst_1.dat_si"); }
  // Asks the database engine instead of the file system. Only status 0 counts as present, so any
  // other status reads as "not there".
  static bool Exists(const QString& path) {
    return BTRFILE(BTR_FILE_EXISTS, QFile::encodeName(path).constData(), nullptr, nullptr, nullptr) == 0;
  }

  // An old-layout fault-order file with n orders (customers 20001...; counters 5, 7, 9, ...).
  void OldOrders(int n) {
    // The definition WN_WSA under the name of the live file is what makes it an old file, with
    // records of 357 bytes instead of 557.
    TVAccess& o = File("WN_WSA", "KZ_WST_1.DAT");
    for (int i = 0; i < n; ++i) {
      // For i = 2 this writes K-3, customer 20003 and counter 9. The counters 5, 7, 9 differ from
      // the 1, 2, 3 expected after a conversion, so merely copying them over would be noticed. A
      // failed ASSERT leaves only this helper, not the calling test.
      ASSERT_EQ(Insert(o, {{"FKTProjektNr", QStringLiteral("K-%1").arg(i + 1)},
                           {"Termin", "12.03.2024"},
                           {"Kunde", QString::number(20001 + i)},
                           {"ProjNr", "1"},
                           {"StOrtNr", "001"},
                           {"MonteurNr", "1001"},
                           {"VorgabeZeit", "45"},
                           {"Arbeiten", QStringLiteral("Brenner reinigen, Abgas messen %1 ").arg(i).leftJustified(80, QLatin1Char('x'))},
                           {"Anmerkung", "Hund im Hof"},
                           {"SatzZaehler", QString::number(5 + 2 * i)}}),
                0);
    }
    // Drops the test's own access, so the test is not itself a user of the file when the check
    // comes to replace it.
    FAccess.clear();
  }

  static TFileState State(const QString& ddf, const QString& path) {
    TFileState s;
    s.Exists = Exists(path);
    if (!s.Exists) return s;
    TVAccess v;
    v.SetRefreshLocations(false);
    v.SetDdfPath(ddf);
    v.SetTableName(QStringLiteral("WN_WST"));
    v.SetLocation(path);
    if (v.Open() != 0) return s;
    s.RecordLength = v.RecordLength();
    // The two lengths that occur are 357 (old) and 557 (current). A current file is walked by key
    // 8, an old one record by record in physical order.
    const bool current = v.RecordLength() >= 557;
    // The walk ends at the first status that is not 0, be it the end of the file or an error. A
    // read error thus shows as a list that is too short, which the comparisons then catch.
    for (int st = current ? (v.SetIndexNumber(8), v.GetFirst()) : v.BtrOperation(B_STEP_FIRST); st == 0;
         st = current ? v.GetNext() : v.BtrOperation(B_STEP_NEXT)) {
      s.Customers << v.FieldText(v.FieldNumber(QStringLiteral("Kunde")));
      if (current) s.Counters << v.FieldText(v.FieldNumber(QStringLiteral("SatzZaehler")));
    }
    v.Close();
    return s;
  }
  TFileState State(const QString& path) const { return State(FData, path); }
  // The customers OldOrders(n) writes, in the order it writes them; State must give the same list
  // before and after a conversion.
  static QStringList Customers(int n) {
    QStringList out;
    for (int i = 0; i < n; ++i) out << QString::number(20001 + i);
    return out;
  }
  // The counters expected after a conversion: numbered afresh from 1 in the old order, so 5, 7, 9
  // become 1, 2, 3.
  static QStringList Counters(int n) {
    QStringList out;
    for (int i = 1; i <= n; ++i) out << QString::number(i);
    return out;
  }

  // Compares only the start of each line, for lines whose rest varies, such as the times of the
  // check or the record numbers.
  int Count(const QStringList& lines, const QString& start) const {
    int n = 0;
    for (const QString& l : lines) n += l.startsWith(start);
    return n;
  }
  QStringList MemoLines(const TCheckKonvertierung& w) const { return w.Memo->toPlainText().split(QLatin1Char('\n')); }

  TForm_Controll FControll;
  // Has to be set before Execute. Each test has a fixture of its own, so a changed answer does not
  // reach the next one.
  int FAnswer = mrYes;
};

// Two files that must pass: one whose first counter is 5, and one without records, where the log
// shows status 9, Btrieve's end of file, instead of a counter. An empty file must not be taken for
// an old one.
TEST_F(FaultFileCheck, ACurrentFileAndAnEmptyOneNeedNoConversionAndTheWindowStaysHidden) {
  struct TCase {
    int Orders;
    const char* Line;
  };
  for (const TCase& c : {TCase{1, "- Satzzähler: 5"}, TCase{0, "- Stat GF: 9"}}) {
    // The second case needs a file without records, so the order of the first one must not remain
    // in it.
    QFile::remove(B());
    TVAccess& o = File("WN_WST", "KZ_WST_1.DAT");
    if (c.Orders) {
      ASSERT_EQ(Insert(o, {{"Kunde", "10001"}, {"SatzZaehler", "5"}}), 0);
    }
    FAccess.clear();
    FMessages.clear();
    TCheckKonvertierung w;
    bool shown = false;
    w.Conversion().OnConversionStarts = [&] { shown = true; };
    EXPECT_TRUE(w.Execute()) << c.Line;
    EXPECT_TRUE(w.Result);
    const QStringList lines = MemoLines(w);
    EXPECT_TRUE(lines.contains(QString::fromUtf8(c.Line))) << lines.join('\n').toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("- Keine Konvertierung erforderlich")));
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Datenprüfung Orvilan® Wartung 9.3 (")));
    EXPECT_EQ(Count(lines, QStringLiteral("Start der Prüfung: ")), 1);
    EXPECT_EQ(Count(lines, QStringLiteral("Ende der Prüfung: ")), 1);
    EXPECT_EQ(w.Label->text(), QStringLiteral("Prüfung beendet."));
    // The hidden window alone would prove little, as it is hidden after a successful conversion
    // too. That OnConversionStarts did not fire shows that none was begun.
    EXPECT_FALSE(shown);
    EXPECT_FALSE(w.isVisible());
    EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join('|').toStdString();
    EXPECT_EQ(State(B()).Customers.size(), c.Orders);
  }
}

TEST_F(FaultFileCheck, AnOldFileIsConvertedWithItsLogOnScreen) {
  OldOrders(3);
  // A work file an earlier run left behind goes before the new copy is made.
  {
    // Customer 99999 is a marker: if the old work file were reused instead of deleted, this record
    // could turn up among the converted orders.
    TVAccess& left = File("WN_WSA", "KZ_WSA_1.DAT");
    ASSERT_EQ(Insert(left, {{"Kunde", "99999"}}), 0);
    FAccess.clear();
  }
  TCheckKonvertierung w;
  bool visibleDuringConversion = false;
  int steps = 0;
  // Visibility is sampled at each step, because the window is closed again by the time Execute
  // returns.
  w.Conversion().OnStep = [&] {
    ++steps;
    visibleDuringConversion = visibleDuringConversion || w.isVisible();
  };
  ASSERT_TRUE(w.Execute());
  EXPECT_EQ(FMessages, QStringList{TFaultFileConversion::QuestionText()});
  EXPECT_TRUE(visibleDuringConversion);
  EXPECT_GT(steps, 3);
  EXPECT_FALSE(w.isVisible());  // closed again after a conversion that succeeded
  const QStringList lines = MemoLines(w);
  const QString log = lines.join('\n');
  // The stored counters are 5, 7, 9, yet the check reports 0 for an old file and goes on to
  // convert it. A current file reports its real first counter, as the 1 of the second start below
  // shows.
  EXPECT_TRUE(lines.contains(QStringLiteral("- Satzzähler: 0"))) << log.toStdString();
  EXPECT_TRUE(lines.contains(QStringLiteral("- Konvertierung erforderlich")));
  EXPECT_TRUE(lines.contains(QStringLiteral("Felder: 33")));
  EXPECT_EQ(Count(lines, QStringLiteral("*** Datensatz: ")), 3);
  // 33 fields times 3 records.
  EXPECT_EQ(Count(lines, QStringLiteral("Feld: ")), 99);
  EXPECT_TRUE(lines.contains(QStringLiteral("Feld: 2: Kunde = 20002")));
  // The log shows the value as it was in the old file, 5 + 2 * 2 = 9 for the third order, not its
  // new counter 3.
  EXPECT_TRUE(lines.contains(QStringLiteral("Feld: 32: SatzZaehler = 9")));
  const qsizetype removed = lines.indexOf(QStringLiteral("kz_wsa_1.dat löschen..."));
  const qsizetype copied = lines.indexOf(QStringLiteral("kz_wst_1.dat -> kz_wsa_1.dat"));
  // indexOf gives -1 for a missing line, and -1 would pass the next comparison. A missing copy
  // line needs no such guard, since nothing found lies below -1.
  ASSERT_GE(removed, 0);
  EXPECT_LT(removed, copied);
  EXPECT_GT(lines.indexOf(QStringLiteral("kz_wst_1.dat -> kz_wst_1.dat_si")), copied);
  // The work file is deleted twice, before the copy and at the end, hence the last occurrence. At
  // the end the safety copy goes directly after it, as the last file to be removed.
  EXPECT_EQ(lines.lastIndexOf(QStringLiteral("kz_wst_1.dat_si löschen...")) ,
            lines.lastIndexOf(QStringLiteral("kz_wsa_1.dat löschen...")) + 1);
  EXPECT_FALSE(log.contains(QStringLiteral("fehlgeschlagen")));

  const TFileState b = State(B());
  EXPECT_EQ(b.RecordLength, 557);
  EXPECT_EQ(b.Customers, Customers(3));  // the walk's leftover 99999 is not among them
  EXPECT_EQ(b.Counters, Counters(3));
  EXPECT_FALSE(Exists(A()));
  EXPECT_FALSE(Exists(C()));
  TVAccess& o = File("WN_WST", "KZ_WST_1.DAT");
  o.SetIndexNumber(8);
  ASSERT_EQ(o.GetFirst(), 0);
  EXPECT_EQ(o.FieldText(o.FieldNumber(QStringLiteral("Arbeiten"))),
            QStringLiteral("Brenner reinigen, Abgas messen 0 ").leftJustified(80, QLatin1Char('x')));
  EXPECT_EQ(o.FieldText(o.FieldNumber(QStringLiteral("Anmerkung"))), QStringLiteral("Hund im Hof"));
  // OldOrders does not set this field, so it must come out empty and not hold bytes of its
  // neighbours.
  EXPECT_EQ(o.FieldText(o.FieldNumber(QStringLiteral("Suchbegriff"))), QString());
  EXPECT_EQ(o.FieldText(o.FieldNumber(QStringLiteral("FKTProjektNr"))), QStringLiteral("K-1"));
  EXPECT_EQ(o.FieldText(o.FieldNumber(QStringLiteral("Termin"))), QStringLiteral("12.03.2024"));
  EXPECT_EQ(o.FieldText(o.FieldNumber(QStringLiteral("MonteurNr"))), QStringLiteral("1001"));
  FAccess.clear();

  // The next start finds the converted file and passes unseen.
  TCheckKonvertierung again;
  EXPECT_TRUE(again.Execute());
  EXPECT_TRUE(MemoLines(again).contains(QStringLiteral("- Satzzähler: 1")));
  // Still the one question of the first run; the second start asked nothing.
  EXPECT_EQ(FMessages.size(), 1);
}

// A refusal must stop before the first copy: no work file, no safety copy, and records still 357
// bytes long.
TEST_F(FaultFileCheck, CancelEndsTheProgramAndLeavesTheFileAsItWas) {
  OldOrders(3);
  FAnswer = mrCancel;
  TCheckKonvertierung w;
  EXPECT_FALSE(w.Execute());
  // Execute returns false for a refusal and for a failure alike; Declined tells the two apart.
  EXPECT_TRUE(w.Conversion().Declined());
  EXPECT_EQ(FMessages, (QStringList{TFaultFileConversion::QuestionText(), QStringLiteral("Anwendung wird beendet.")}));
  EXPECT_FALSE(MemoLines(w).contains(QStringLiteral("Konvertierung...")));
  EXPECT_EQ(State(B()).RecordLength, 357);
  EXPECT_EQ(State(B()).Customers, Customers(3));
  EXPECT_FALSE(Exists(A()));
  EXPECT_FALSE(Exists(C()));
}

TEST_F(FaultFileCheck, TheKeyZeroKeepsTheLogOnScreenUntilClosed) {
  OldOrders(3);
  TCheckKonvertierung w;
  // The user presses "0" while the window shows the conversion (it lets events through then).
  bool pressed = false;
  // With an interval of 0 it fires whenever events are processed. The conversion runs in this same
  // thread, so the key can only arrive if the window lets events through while it works.
  QTimer press;
  QObject::connect(&press, &QTimer::timeout, [&] {
    if (pressed || !w.isVisible()) return;
    pressed = true;
    QTest::keyClick(w.Memo, Qt::Key_0);
  });
  press.start(0);
  bool closeShown = false, modal = false;
  w.ExecLog = [&](TCheckKonvertierung* dlg) {
    // Queued before exec, so it runs inside the dialog's own event loop. Without the click exec
    // would never return.
    QTimer::singleShot(0, dlg, [&, dlg] {
      // Noted while the dialog is open, since after the click the window is hidden and would
      // report false.
      closeShown = dlg->CloseButton->isVisible() && dlg->CloseButton->isEnabled();
      modal = dlg->isModal();
      EXPECT_EQ(dlg->CloseButton->text(), QStringLiteral("&Schließen"));
      QTest::mouseClick(dlg->CloseButton, Qt::LeftButton);
    });
    dlg->exec();
  };
  EXPECT_TRUE(w.Execute());
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(w.KeepLogOpen);
  EXPECT_TRUE(closeShown);
  EXPECT_TRUE(modal);
  EXPECT_FALSE(w.isVisible());
  EXPECT_EQ(State(B()).Counters, Counters(3));
}

TEST_F(FaultFileCheck, AFailedInsertRestoresTheOldFileAndSaysSo) {
  OldOrders(3);
  TCheckKonvertierung w;
  // Record 1 is really inserted and record 2 fails with status 18. The new file is thus partly
  // filled when the failure comes, and the restore has something to undo.
  w.Conversion().InsertRecord = [](TVAccess& target, int count) { return count == 2 ? int(B_DISK_FULL) : target.Insert(); };
  bool closeShown = false;
  // Runs no dialog, only looks at it. isVisibleTo asks whether the button would show along with
  // its window, so the answer does not depend on the window being on screen.
  w.ExecLog = [&](TCheckKonvertierung* dlg) { closeShown = dlg->CloseButton->isVisibleTo(dlg); };
  EXPECT_FALSE(w.Execute());
  EXPECT_FALSE(w.Conversion().Declined());
  const QStringList lines = MemoLines(w);
  EXPECT_TRUE(lines.contains(QStringLiteral("- Datensatz 2 nicht eingefügt (Status 18)"))) << lines.join('\n').toStdString();
  EXPECT_TRUE(lines.contains(QStringLiteral("Konvertierung fehlgeschlagen, die Störplandaten wurden wiederhergestellt.")));
  EXPECT_TRUE(closeShown);  // the failure stays on screen until the user closes it
  const TFileState b = State(B());
  EXPECT_EQ(b.RecordLength, 357);
  EXPECT_EQ(b.Customers, Customers(3));
  EXPECT_FALSE(Exists(C()));

  // The next start converts it.
  TCheckKonvertierung again;
  // This window has no InsertRecord of its own, so the inserts are real; whatever the failed run
  // left behind must not hinder it.
  EXPECT_TRUE(again.Execute());
  EXPECT_EQ(State(B()).Counters, Counters(3));
  EXPECT_EQ(State(B()).Customers, Customers(3));
}

TEST_F(FaultFileCheck, AFileHeldAtAnotherWorkstationIsLeftAlone) {
  OldOrders(3);
  TVAccess& o = File("WN_WSA", "KZ_WST_1.DAT");
  ASSERT_EQ(o.GetFirst(), 0);
  // The lock is set on a record's physical position. It is fetched first and the access dropped,
  // so that only the other process holds the file afterwards.
  const int32_t position = o.Position();
  FAccess.clear();
  TLockHolderProcess other;
  ASSERT_TRUE(other.Start(TLockHolderProcess::RecordLock(FData, QStringLiteral("WN_WSA"), B(), position)));
  TCheckKonvertierung w;
  // The log of a failure waits for the user to close it; the empty function stands in for that, or
  // the test would hang here.
  w.ExecLog = [](TCheckKonvertierung*) {};
  EXPECT_FALSE(w.Execute());
  other.Release();
  const QStringList lines = MemoLines(w);
  EXPECT_TRUE(lines.contains(QStringLiteral("kz_wst_1.dat wird an einem anderen Arbeitsplatz verwendet, Abbruch!")))
      << lines.join('\n').toStdString();
  // The check for other users has to come before the first copy, so that nothing needs undoing.
  EXPECT_FALSE(lines.contains(QStringLiteral("kz_wst_1.dat -> kz_wsa_1.dat")));
  EXPECT_EQ(State(B()).RecordLength, 357);
  EXPECT_EQ(State(B()).Customers, Customers(3));
  EXPECT_FALSE(Exists(A()));
  EXPECT_FALSE(Exists(C()));
}

// ---- killed conversions ----

class FaultFileKill : public FaultFileCheck {
 protected:
  // Runs the check in a child that is killed at its stepAt-th step (0: a timer in the parent
  // kills it after delayUs). True when the child was killed, false when it finished first.
  bool RunKilled(int stepAt, int delayUs) {
    // Dropped before the fork, so the child does not inherit open accesses that it would share
    // with the parent.
    FAccess.clear();
    const pid_t child = fork();
    if (child == 0) {
      // The child runs the conversion without a window. It inherits the message hook with its
      // answer, so the question does not stop it; what it records stays in its own memory.
      TFaultFileConversion conversion;
      int steps = 0;
      conversion.OnStep = [&] {
        // SIGKILL cannot be caught, so no destructor or clean-up runs. With stepAt = 3 two steps
        // pass and the process dies in the third call.
        if (stepAt > 0 && ++steps == stepAt) raise(SIGKILL);
      };
      // _exit skips the exit handlers and buffered output inherited from the parent and keeps the
      // child from running on into the remaining tests.
      _exit(conversion.CheckFaultOrders() ? 0 : 1);
    }
    // With both arguments 0 nobody kills the child and it runs to its end.
    if (delayUs > 0) {
      usleep(useconds_t(delayUs));
      // The child may have ended already. Until waitpid collects it its process number stays
      // taken, so the signal cannot hit another process.
      kill(child, SIGKILL);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child that got to its end must also have succeeded.
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0) << "step " << stepAt;
    }
    return WIFSIGNALED(status);
  }
  // After a kill: the orders are whole somewhere, as old records in the fault-order file, as
  // converted ones there, or (the file empty or gone) in the safety copy.
  void ExpectOrdersWhole(int n, const std::string& when) {
    const TFileState b = State(B());
    // With n = 3, three orders are judged here, none sends the search to the safety copy, and one
    // or two fail below: a partly filled file must never stand under this name.
    if (b.Exists && b.Customers.size() == n) {
      if (b.RecordLength == 557) {
        EXPECT_EQ(b.Counters, Counters(n)) << when;
      } else {
        EXPECT_EQ(b.RecordLength, 357) << when;
      }
      EXPECT_EQ(b.Customers, Customers(n)) << when;
      return;
    }
    EXPECT_TRUE(b.Customers.isEmpty()) << when << ": " << b.Customers.size() << " orders";
    EXPECT_EQ(State(C()).Customers, Customers(n)) << when;
  }
  // The next start ends with the converted orders.
  void ExpectNextStartConverts(int n, const std::string& when) {
    FMessages.clear();
    TFaultFileConversion next;
    QStringList log;
    next.OnLog = [&](const QString& l) { log << l; };
    // Holds for each state a kill can leave: an old file is converted, an empty or missing one is
    // restored first, and one already converted passes.
    EXPECT_TRUE(next.CheckFaultOrders()) << when << "\n" << log.join('\n').toStdString();
    const TFileState b = State(B());
    EXPECT_EQ(b.RecordLength, 557) << when;
    EXPECT_EQ(b.Customers, Customers(n)) << when;
    EXPECT_EQ(b.Counters, Counters(n)) << when;
  }
  void Reset(int n) {
    FAccess.clear();
    // All three files go, so no round finds a work or safety copy of the one before.
    for (const QString& f : {A(), B(), C()})
      if (Exists(f)) {
        ASSERT_EQ(BTRFILE(BTR_FILE_REMOVE, QFile::encodeName(f).constData(), nullptr, nullptr, nullptr), 0);
      }
    OldOrders(n);
  }
};

TEST_F(FaultFileKill, AKillAtEveryStepLeavesTheOrdersWholeAndTheNextStartConverts) {
  bool sawRestore = false;
  int step = 1;
  // Kills at step 1, 2, 3 and so on until a run gets to its end before its step comes up; that
  // unkilled run is still checked before the loop ends.
  for (;; ++step) {
    Reset(3);
    const bool killed = RunKilled(step, 0);
    const std::string when = "killed at step " + std::to_string(step);
    ExpectOrdersWhole(3, when);
    // No order in the fault-order file means that only the safety copy has them and the next start
    // must restore.
    const bool restoring = State(B()).Customers.isEmpty();
    if (restoring) {
      // The restore itself killed between its two steps: the safety copy still holds them.
      sawRestore = true;
      EXPECT_TRUE(RunKilled(1, 0)) << when;
      ExpectOrdersWhole(3, when + ", restore killed");
    }
    ExpectNextStartConverts(3, when);
    if (!killed) break;
    // Keeps the loop from running on for ever if the child should never finish unkilled.
    ASSERT_LT(step, 200);
  }
  // step ends one above the number of steps in a full run, so this asks for at least ten.
  EXPECT_GT(step, 10);  // every copy, deletion and record had its step
  EXPECT_TRUE(sawRestore);
}

// Complements the kills at steps: here the signal can also fall between two steps, in the middle
// of a copy or an insert.
TEST_F(FaultFileKill, AKillAtAnyMomentLeavesTheOrdersWhole) {
  constexpr int kOrders = 300;
  Reset(kOrders);
  QElapsedTimer clock;
  clock.start();
  // An undisturbed run, timed to find out how long the kills can be spread.
  EXPECT_FALSE(RunKilled(0, 0));
  // Nanoseconds to microseconds, at least 2000. A run of 40000 us gives delays from 2000 to 40000
  // us.
  const qint64 runUs = std::max<qint64>(clock.nsecsElapsed() / 1000, 2000);
  // The fixed seed repeats the random sequence, but the delays still vary with the measured run
  // time; hence the text in when.
  std::mt19937 random(95);
  for (int round = 0; round < 8; ++round) {
    Reset(kOrders);
    const int delay = int(std::uniform_int_distribution<qint64>(runUs / 20, runUs)(random));
    // The result is not looked at: with a delay near the full time the child may finish first, and
    // the checks hold for both outcomes.
    RunKilled(0, delay);
    const std::string when = "killed after " + std::to_string(delay) + " us of " + std::to_string(runUs);
    ExpectOrdersWhole(kOrders, when);
    ExpectNextStartConverts(kOrders, when);
  }
}
