// The reorganisation window as a user meets it: the hints and their acknowledgement, the button
// layouts, a selected run with its log, the leftover copies of an earlier run, the typed "stop",
// and the refusal while the company file is held by another user.

#include "ReorgRoot.h"

#include "CheckRec.h"
#include "DebugBox.h"
#include "DocumentRecords.h"
#include "GetFirPara.h"
#include "MainForm.h"
#include "Reorg.h"
#include "ReorgWindows.h"
#include "VAccessCompanyStore.h"
#include "WindowOpener.h"
#include "ZRInfo.h"

#include <QAction>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <memory>

namespace {

// Drives TReorgForm with simulated clicks and keys on a test data set and compares what a user
// would see: visible buttons, message texts, the log and the files on disk. Open builds the window
// and ties its callbacks to the fixture, so ending the program counts up FEnded and the
// sub-windows of FArea pass for open working windows. Message boxes are answered by the hook from
// SetUp, which stores the text in FMessages. Tests that seed files release them with CloseAll
// before the window works on them, and tests that start a run arm CloseLogWhenShown beforehand.
class ReorgWindowTest : public TReorgRoot {
 protected:
  void SetUp() override {
    TReorgRoot::SetUp();
    // A box that offers Yes gets FAnswer, anything else OK, so a test can decline a question
    // without changing how plain notices are answered.
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages << m.Text;
      if (m.Buttons & mbYes) return int(FAnswer);
      return int(mrOk);
    });
    // The trailing slash is needed because paths are built by plain concatenation, for example
    // FRootPath + "DATA" in LogFiles.
    FRootPath = FDir.path() + QLatin1Char('/');
    BTRVI::UserDataDir = FRootPath;
  }
  void TearDown() override {
    // The window goes before the base class takes down the data it works on.
    FForm.reset();
    TReorgRoot::TearDown();
  }
  // The window shown, activated and (unless refused) acknowledged.
  TReorgForm& Open(bool acknowledge = true) {
    // Assigning constructs the new window before a previous one is destroyed, so a test that opens
    // twice resets FForm itself in between.
    FForm = std::make_unique<TReorgForm>(nullptr);
    // FForm owns the window. Deleting itself on close would lead to a second delete here, and
    // tests still ask isVisible() after closing.
    FForm->setAttribute(Qt::WA_DeleteOnClose, false);
    FForm->DataDir = FData;
    FForm->RootPath = FRootPath;
    // Counted instead of quitting, so the test program goes on and can tell one call from none.
    FForm->EndProgram = [this] { ++FEnded; };
    // Evaluated at the time of the call, so a sub-window added to or deleted from FArea later
    // changes the answer.
    FForm->WorkingWindowsOpen = [this] { return !FArea.subWindowList().isEmpty(); };
    FForm->show();
    FForm->activateWindow();
    // Hints and refusal both fill the memo, so either outcome ends the wait. EXPECT is used
    // because ASSERT cannot return from a function with a result.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !FForm->Memo1->toPlainText().isEmpty(); }, 3000));
    // In a refused window the same button closes it, so tests that expect a refusal pass false.
    if (acknowledge) QTest::mouseClick(FForm->SB1, Qt::LeftButton);
    FMessages.clear();  // the company file made with its default records
    return *FForm;
  }
  QAction* Button(const QString& text) const {
    // The whole text is compared including the ampersand of the shortcut, so callers must pass it
    // too. Without a match the result is null.
    for (QAction* a : FForm->Toolbar971->actions())
      if (a->text() == text) return a;
    return nullptr;
  }
  QWidget* ButtonWidget(const QString& text) const { return FForm->Toolbar971->widgetForAction(Button(text)); }
  // A failed ASSERT leaves this helper but not the calling test, which then runs on to its own
  // checks.
  void Click(const QString& text) {
    QWidget* w = ButtonWidget(text);
    ASSERT_NE(w, nullptr) << text.toStdString();
    ASSERT_TRUE(Button(text)->isVisible() && Button(text)->isEnabled()) << text.toStdString();
    // the toolbar lays its buttons out after it is shown or changed
    ASSERT_TRUE(QTest::qWaitFor([w] { return w->isVisible() && w->width() > 0 && w->height() > 0; }, 2000));
    QTest::mouseClick(w, Qt::LeftButton);
  }
  // Which of the five buttons are visible, in toolbar order.
  QString Visible() const {
    QString out;
    // One digit per button, 1 for visible: "11001" means Gesamtreorg, Auswahlreorg and Beenden are
    // shown while Reorg starten and Stop are hidden.
    for (const char* t : {"&Gesamtreorg", "&Auswahlreorg", "&Reorg starten", "&Stop", "Be&enden"})
      out += Button(QString::fromUtf8(t))->isVisible() ? QLatin1Char('1') : QLatin1Char('0');
    return out;
  }
  // Closes the log window as soon as it shows; the lines it showed.
  void CloseLogWhenShown() {
    // Must be armed before the click that starts a run, because the tests read FShownLog as soon
    // as that click returns. The timer belongs to the window and dies with it.
    auto* timer = new QTimer(FForm.get());
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [this, timer] {
      // The log window may not exist yet at early ticks, hence the null check. Its text is copied
      // before closing, and the timer then stops, so one call handles one log.
      if (FForm->Info && FForm->Info->isVisible()) {
        FShownLog = FForm->Info->InfoBox->toPlainText();
        FForm->Info->close();
        timer->stop();
      }
    });
    timer->start();
  }
  QStringList LogFiles() const {
    // A missing folder gives an empty list, so the count is simply 0 before the first log is
    // saved.
    return QDir(FRootPath + QStringLiteral("DATA")).entryList({QStringLiteral("Reorg_*.txt")}, QDir::Files);
  }

  QMdiArea FArea;  // the main window's working windows
  // Declared after FArea and therefore destroyed before it, since the WorkingWindowsOpen callback
  // reads FArea.
  std::unique_ptr<TReorgForm> FForm;
  // FShownLog keeps the text of the last log closed and is not cleared between runs.
  QString FRootPath, FShownLog;
  // Reply to questions with a Yes button; a test that wants a refusal sets it before the question
  // comes.
  TModalResult FAnswer = mrYes;
  int FEnded = 0;
};

TEST_F(ReorgWindowTest, HintsThenButtonLayoutsOneThreeAndBack) {
  // Left unacknowledged so the state before the click can be checked first.
  TReorgForm& form = Open(false);
  FMessages.clear();
  const QString hints = form.Memo1->toPlainText();
  EXPECT_TRUE(hints.startsWith(QStringLiteral("Bitte beachten Sie folgende Hinweise:")));
  EXPECT_TRUE(hints.contains(QStringLiteral("- Alle Anwender müssen Orvilan® Wartung beenden.")));
  EXPECT_FALSE(form.Toolbar971->isVisible());
  EXPECT_FALSE(form.LabelProz->isVisible());
  // The company file is already open here, so it is taken while the window comes up and not by the
  // acknowledgement.
  EXPECT_TRUE(form.CompanyFile().IsOpen());
  QTest::mouseClick(form.SB1, Qt::LeftButton);
  EXPECT_FALSE(form.panSicherheit->isVisible());
  ASSERT_TRUE(form.Toolbar971->isVisible());
  EXPECT_EQ(Visible(), QStringLiteral("11001"));
  EXPECT_FALSE(form.CLB->isVisible());

  Click(QStringLiteral("&Auswahlreorg"));
  // Choosing the selection swaps the two run types for Reorg starten and Stop; Beenden stays.
  EXPECT_EQ(Visible(), QStringLiteral("00111"));
  ASSERT_TRUE(form.CLB->isVisible());
  ASSERT_EQ(form.CLB->count(), 11);
  EXPECT_EQ(form.CLB->item(0)->text(), QStringLiteral("Adressen"));
  EXPECT_EQ(form.CLB->item(10)->text(), QStringLiteral("Wartungsprojekte"));
  for (int i = 0; i < 11; ++i) EXPECT_EQ(form.CLB->item(i)->checkState(), Qt::Unchecked) << i;

  // No run is going, so Stop just leads from the selection back to the first layout and hides the
  // list.
  Click(QStringLiteral("&Stop"));
  EXPECT_EQ(Visible(), QStringLiteral("11001"));
  EXPECT_FALSE(form.CLB->isVisible());
  EXPECT_GE(form.minimumWidth(), 400);
  EXPECT_GE(form.minimumHeight(), 320);
}

TEST_F(ReorgWindowTest, SelectedRunWithNothingTickedLogsStartTypeAndEndAndSavesTheLog) {
  TReorgForm& form = Open();
  Click(QStringLiteral("&Auswahlreorg"));
  CloseLogWhenShown();
  Click(QStringLiteral("&Reorg starten"));
  // The run's own question is the single message: an empty selection brings no extra notice.
  ASSERT_EQ(FMessages.size(), 1);
  EXPECT_TRUE(FMessages[0].contains(QStringLiteral("für die selektierten Datentabellen")));
  const QStringList lines = FShownLog.split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 3) << FShownLog.toStdString();
  EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Reorganisation gestartet: ")));
  EXPECT_EQ(lines[1], QStringLiteral("Typ: Auswahlreorganisation"));
  EXPECT_TRUE(lines[2].startsWith(QStringLiteral("Reorganisation beendet: ")));
  EXPECT_EQ(LogFiles().size(), 1);
  // After the run the window is back in its first layout, enabled and no longer marked as running,
  // so another run can be chosen.
  EXPECT_EQ(Visible(), QStringLiteral("11001"));
  EXPECT_TRUE(form.Toolbar971->isEnabled());
  EXPECT_FALSE(form.FRunning);
}

TEST_F(ReorgWindowTest, FullRunAsksOnlyTheAllTablesQuestionAndRebuildsTheFiles) {
  Insert(File("MAT_Table", "KZ_MAT_1.DAT"), {{"M_Konto", QStringLiteral("4711")}});
  // The fixture lets go of the file it just filled before the window rebuilds it.
  CloseAll();
  Open();
  CloseLogWhenShown();
  Click(QStringLiteral("&Gesamtreorg"));
  ASSERT_FALSE(FMessages.isEmpty());
  EXPECT_TRUE(FMessages[0].startsWith(QStringLiteral("Reorganisation für ALLE Datentabellen durchführen?")))
      << FMessages.join(QLatin1Char('|')).toStdString();
  // No leftover copy exists here, so the question about the $ files must not appear; with a
  // leftover it would come first.
  for (const QString& m : FMessages) EXPECT_FALSE(m.contains(QStringLiteral("$-Zeichendateien")));
  EXPECT_TRUE(FShownLog.contains(QStringLiteral("Typ: Gesamtreorganisation")));
  EXPECT_TRUE(FShownLog.contains(QStringLiteral("erfolgreich reorganisiert!"))) << FShownLog.toStdString();
  // The overall progress bar is set back once the run is over.
  EXPECT_EQ(FForm->dxpbGesamt->value(), 0);
}

TEST_F(ReorgWindowTest, LeftoverCopiesAreOfferedForDeletion) {
  // Gone tells whether the copy must have disappeared, Runs how many log files the pass must add.
  struct Case {
    TModalResult Answer;
    bool Gone;
    int Runs;
  };
  // No ends the attempt at the leftover question: one message, the copy stays, no log. Yes deletes
  // the copy and goes on to the run's own question: two messages and one new log.
  for (const Case& c : {Case{mrNo, false, 0}, Case{mrYes, true, 1}}) {
    SCOPED_TRACE(c.Answer);
    // Called for its effect on disk: it leaves a file under the name of a leftover copy, which the
    // ASSERT below confirms.
    File("DEB_Table", "$Z_ADR_1.DAT");
    CloseAll();
    ASSERT_TRUE(ReorgFiles::Exists(Path("$Z_ADR_1.DAT")));
    // Logs from an earlier pass stay in the folder, so the difference is compared and not the
    // total.
    const int logsBefore = int(LogFiles().size());
    FMessages.clear();
    FAnswer = c.Answer;
    Open();
    Click(QStringLiteral("&Auswahlreorg"));
    CloseLogWhenShown();
    Click(QStringLiteral("&Reorg starten"));
    ASSERT_FALSE(FMessages.isEmpty());
    EXPECT_TRUE(FMessages[0].contains(QStringLiteral("($-Zeichendateien)")));
    EXPECT_EQ(FMessages.size(), c.Answer == mrYes ? 2 : 1);
    EXPECT_EQ(ReorgFiles::Exists(Path("$Z_ADR_1.DAT")), !c.Gone);
    EXPECT_EQ(int(LogFiles().size()) - logsBefore, c.Runs);
    // Window and fixture handles are dropped so that the next pass starts without those of this
    // one.
    FForm.reset();
    FAccess.clear();
  }
}

TEST_F(ReorgWindowTest, ParkedFileWithoutItsDataFileGetsItsNameBack) {
  Insert(File("MAT_Table", "KZ_MAT_1.DAT"), {{"M_Konto", QStringLiteral("4711")}});
  CloseAll();
  // Leaves the records under the parked name alone, with no KZ_MAT_1.DAT beside it; 0 means the
  // rename worked.
  ASSERT_EQ(ReorgFiles::Rename(Path("KZ_MAT_1.DAT"), Path("KZ_MAT_1.DATxxx")), 0);
  Open();
  // Called directly, without starting a run. The checks below show that the parked file is renamed
  // back and not treated as a copy to delete.
  EXPECT_TRUE(FForm->CheckLeftovers());
  EXPECT_TRUE(ReorgFiles::Exists(Path("KZ_MAT_1.DAT")));
  EXPECT_FALSE(ReorgFiles::Exists(Path("KZ_MAT_1.DATxxx")));
  // The window is released before the file is read again; the one record must have survived both
  // renames.
  FForm.reset();
  EXPECT_EQ(Records("MAT_Table", "KZ_MAT_1.DAT", "M_Konto").size(), 1u);
}

TEST_F(ReorgWindowTest, TypedStopAsksOnceCapitalsAndEscapeDoNot) {
  // Asked is the expected number of questions and, compared with 1, also the expected state of
  // FAbort.
  struct Case {
    const char* Keys;  // '^' stands for Esc
    int Asked;
  };
  TReorgForm& form = Open();
  // In the middle case "sto" is cut off by Esc and the full word follows: one question in total,
  // so the letters before Esc neither ask nor spoil the word after it.
  for (const Case& c : {Case{"STOP", 0}, Case{"sto^stop", 1}, Case{"stop", 1}}) {
    SCOPED_TRACE(c.Keys);
    // All passes share one window, so the messages and the abort flag of the previous pass must be
    // removed.
    FMessages.clear();
    form.FAbort = false;
    for (const char* k = c.Keys; *k; ++k) {
      // Looked up again for each key because the focus may move in between; without a focused
      // widget the window itself gets the key.
      QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : &form;
      if (*k == '^')
        QTest::keyClick(target, Qt::Key_Escape);
      else
        QTest::keyClicks(target, QString(QLatin1Char(*k)));
    }
    EXPECT_EQ(FMessages.count(QStringLiteral("Reorg wirklich abbrechen?")), c.Asked);
    // The hook answers Yes, so a question asked also means the abort flag is set.
    EXPECT_EQ(form.FAbort, c.Asked == 1);
  }
}

TEST_F(ReorgWindowTest, ClosingIsRefusedWhileRunningAndEndsTheProgramAfterwards) {
  TReorgForm& form = Open();
  // Set by hand, which allows the refusal to be tested without a real run.
  form.FRunning = true;
  Click(QStringLiteral("Be&enden"));
  EXPECT_TRUE(FMessages.last().startsWith(QStringLiteral("ACHTUNG!\r\rDie Reorganisation ist noch nicht abgeschlossen!")));
  // The refusal holds for close() as well as for the button: it returns false and the window stays
  // visible.
  EXPECT_FALSE(form.close());
  EXPECT_TRUE(form.isVisible());
  form.FRunning = false;
  EXPECT_TRUE(form.close());
  FForm.reset();
  EXPECT_TRUE(FMessages.last().startsWith(QStringLiteral("Damit andere Anwender weiterhin")));
  // Gives the event loop a turn, so a call to EndProgram that comes through it is counted before
  // the check for exactly one.
  QTest::qWait(10);
  EXPECT_EQ(FEnded, 1);
}

TEST_F(ReorgWindowTest, ElapsedTimeAndUnwritableLogFolder) {
  TReorgForm& form = Open();
  form.FStartTime = QDateTime::currentDateTime().addSecs(-2);
  EXPECT_EQ(form.ElapsedText(form.FStartTime.addSecs(2)), QStringLiteral("00:00:02"));
  // 3723 seconds are 1 * 3600 + 2 * 60 + 3, hence 01:02:03.
  EXPECT_EQ(form.ElapsedText(form.FStartTime.addSecs(3723)), QStringLiteral("01:02:03"));
  form.FStartTime = QDateTime();
  // This folder does not exist and SaveLog does not create it, so saving must return false and
  // report one message.
  form.RootPath = FRootPath + QStringLiteral("nicht/da/");
  FMessages.clear();
  EXPECT_FALSE(form.SaveLog());
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("Das Protokoll der Reorganisation konnte nicht gespeichert werden.")});
}

TEST_F(ReorgWindowTest, PercentCorrectionToggledByShiftRightClick) {
  TReorgForm& form = Open();
  QWidget* button = ButtonWidget(QStringLiteral("&Auswahlreorg"));
  // The press alone toggles the correction, no release is needed; the label follows the flag, and
  // a second press undoes both.
  QTest::mousePress(button, Qt::RightButton, Qt::ShiftModifier);
  EXPECT_TRUE(form.FPercentCorrection);
  EXPECT_TRUE(form.LabelProz->isVisible());
  QTest::mousePress(button, Qt::RightButton, Qt::ShiftModifier);
  EXPECT_FALSE(form.FPercentCorrection);
  EXPECT_FALSE(form.LabelProz->isVisible());
}

}  // namespace

namespace {

// Another workstation in the program: the company file held by another engine client.
TEST_F(ReorgWindowTest, CompanyFileHeldElsewhereRefusesAndClosingStillEndsTheProgram) {
  TVAccess holder;
  // A client ID of its own makes the engine treat this handle as a different user although it
  // lives in the same process.
  QByteArray client(16, '\0');
  client[12] = 'W';
  client[13] = 'S';
  client[14] = 2;
  holder.SetClientId(client);
  // Exclusive, so the window's own open of the company file must fail. The holder has to be in
  // place before Open, which already runs the check.
  holder.SetOpenMode(omExclusive);
  ASSERT_TRUE(FControll.OpenTable(0, &holder));
  ASSERT_TRUE(holder.IsOpen());
  TReorgForm& form = Open(false);
  const QString memo = form.Memo1->toPlainText();
  EXPECT_TRUE(memo.startsWith(QStringLiteral("Die Reorganisation kann nicht gestartet werden:"))) << memo.toStdString();
  EXPECT_TRUE(memo.contains(QStringLiteral("- Auf die Datenbank wird noch zugegriffen.")));
  EXPECT_EQ(form.SB1->text(), QStringLiteral("Fenster schließen"));
  EXPECT_FALSE(form.CompanyFile().IsOpen());
  FMessages.clear();
  // After a refusal this button closes the window instead of acknowledging the hints.
  QTest::mouseClick(form.SB1, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
  FForm.reset();
  // The list was cleared after opening, so this counts just the notice given on closing.
  EXPECT_EQ(FMessages.size(), 1);
  EXPECT_TRUE(FMessages.value(0).startsWith(QStringLiteral("Damit andere Anwender weiterhin")));
  QTest::qWait(10);
  EXPECT_EQ(FEnded, 1);
  holder.Close();
}

}  // namespace

namespace {

// "stop" typed as soon as the run lets events through: asked, Yes ends the run with both abort
// texts, the file being rebuilt keeps its records and the later item is not started.
TEST_F(ReorgWindowTest, StopTypedDuringAnItemEndsTheRunAfterIt) {
  Insert(File("MAT_Table", "KZ_MAT_1.DAT"), {{"M_Konto", QStringLiteral("4711")}});
  CloseAll();
  TReorgForm& form = Open();
  Click(QStringLiteral("&Auswahlreorg"));
  for (const int row : {7, 8}) {  // "Material", "Planungsdaten"
    const QRect line = form.CLB->visualItemRect(form.CLB->item(row));
    // visualItemRect is in viewport coordinates, so the click goes to the viewport. Ten pixels
    // from the left edge hits the check box, which the ASSERT confirms.
    QTest::mouseClick(form.CLB->viewport(), Qt::LeftButton, {}, QPoint(line.left() + 10, line.center().y()));
    ASSERT_EQ(form.CLB->item(row)->checkState(), Qt::Checked) << row;
  }
  // the keys arrive while the run lets pending events through
  auto* typist = new QTimer(&form);
  typist->setInterval(1);
  QObject::connect(typist, &QTimer::timeout, [&form, typist] {
    // Ticks before the run has begun are ignored, so the word cannot arrive too early.
    if (!form.FRunning) return;
    // Stopped before typing, because handling the keys may run events again and a further tick
    // would type the word a second time.
    typist->stop();
    QTest::keyClicks(QApplication::focusWidget() ? QApplication::focusWidget() : &form, QStringLiteral("stop"));
  });
  typist->start();
  CloseLogWhenShown();
  Click(QStringLiteral("&Reorg starten"));
  EXPECT_EQ(FMessages.count(QStringLiteral("Reorg wirklich abbrechen?")), 1) << FMessages.join(QLatin1Char('|')).toStdString();
  // One abort text comes as a message, the other is written to the log checked next.
  EXPECT_TRUE(FMessages.contains(QStringLiteral("Abbruch der Reorganisation!")));
  EXPECT_TRUE(FShownLog.contains(QStringLiteral("Abbruch der Reorganisation durch den Benutzer")));
  // This file belongs to the second ticked item, so its name in the log would mean that item had
  // been started.
  EXPECT_FALSE(FShownLog.contains(QStringLiteral("KZ_WST_1.DAT"))) << FShownLog.toStdString();
  FForm.reset();
  EXPECT_EQ(Records("MAT_Table", "KZ_MAT_1.DAT", "M_Konto").size(), 1u);
}

}  // namespace

namespace {

// The menu's kind 35: the window keeps its own caption, a second choice only brings it to the
// front, and a working window open in the main window refuses the run.
TEST_F(ReorgWindowTest, OpenedAsItsKindOnceWithItsOwnCaption) {
  QMdiArea area;
  TWindowOpener opener(&area);
  // A kind without a registered maker is not available; registering it below changes that.
  EXPECT_FALSE(opener.IsAvailable(35));
  int made = 0;
  opener.RegisterKind(35, [&](const TOpenRequest&) -> QWidget* {
    ++made;
    // Not kept in FForm and left to delete itself on close, as the end of the test checks.
    auto* form = new TReorgForm(nullptr);
    form->DataDir = FData;
    form->RootPath = FRootPath;
    form->EndProgram = [this] { ++FEnded; };
    return form;
  });
  EXPECT_TRUE(opener.IsAvailable(35));
  // QPointer turns null when the window is destroyed, which makes the deletion visible below.
  QPointer<QWidget> window = opener.OpenChildWindow(35, QStringLiteral("Dateiüberprüfung"));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->windowTitle(), QStringLiteral("Reorganisation"));
  EXPECT_EQ(window->objectName(), QStringLiteral("ReorgForm"));
  // A top-level window of its own, not a sub-window inside the area.
  EXPECT_TRUE(window->isWindow());
  // Null here means that nothing new was made, since the window is already open; the maker has
  // still run once.
  EXPECT_EQ(opener.OpenChildWindow(35, QStringLiteral("Dateiüberprüfung")), nullptr);
  EXPECT_EQ(made, 1);
  window->close();
  // Deletion on close is posted as a deferred event, and no event loop is running here to deliver
  // it, so it is sent explicitly.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  // No wait cursor may be left behind after opening.
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace

namespace {

// A working window open: refused without touching the company file, closing leaves the program
// running; once it is closed the next activation passes.
TEST_F(ReorgWindowTest, WorkingWindowOpenRefusesUntilItIsClosed) {
  QMdiSubWindow* child = FArea.addSubWindow(new QWidget);
  child->setAttribute(Qt::WA_DeleteOnClose);
  TReorgForm& form = Open(false);
  EXPECT_EQ(form.Memo1->toPlainText(),
            QStringLiteral("Die Reorganisation kann nicht gestartet werden:\n\n- Sie müssen alle Programmteile schließen,\n"
                           "  um eine Reorganisation durchzuführen\n  zu können."));
  EXPECT_EQ(form.SB1->text(), QStringLiteral("Fenster schließen"));
  EXPECT_FALSE(form.CompanyFile().IsOpen());
  // The check stopped before the company file was touched, so no restart is called for; the next
  // test shows what that means on closing.
  EXPECT_FALSE(form.FRestartNeeded);

  // closed with the working window open: the program goes on
  delete child;
  // Stands in for the next activation of the window, without depending on real focus changes.
  form.ActivationCheck();
  EXPECT_TRUE(form.Memo1->toPlainText().startsWith(QStringLiteral("Bitte beachten Sie folgende Hinweise:")));
  EXPECT_TRUE(form.CompanyFile().IsOpen());
  EXPECT_EQ(form.SB1->text(), QStringLiteral("Ich habe die Hinweise gelesen, beachtet und möchte nun reorganisieren."));
  FMessages.clear();
  QTest::mouseClick(form.SB1, Qt::LeftButton);
  EXPECT_TRUE(form.Toolbar971->isVisible());
}

TEST_F(ReorgWindowTest, RefusedWindowClosedLeavesTheProgramRunning) {
  // Stays open until the fixture is destroyed, so the window is closed in its refused state.
  FArea.addSubWindow(new QWidget);
  TReorgForm& form = Open(false);
  FMessages.clear();
  QTest::mouseClick(form.SB1, Qt::LeftButton);
  EXPECT_FALSE(form.isVisible());
  FForm.reset();
  // Without this turn of the event loop a delayed call to EndProgram would go unnoticed and the
  // check for 0 would prove little.
  QTest::qWait(10);
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(FEnded, 0);
}

}  // namespace

namespace {

// The title's double click opens the record-layout check (shown only with a file to convert)
// and writes its two marks into the placement file; the picture's Shift + right click opens
// the chain viewer.
TEST_F(ReorgWindowTest, GesturesOpenTheRecordCheckAndTheChainViewer) {
  QStringList shown;
  // The callback takes the place of running the dialog modally: it shows the dialog, operates it
  // until it closes and returns its result. The gesture that opened it therefore returns with the
  // shown list already filled.
  RegisterReorgServiceWindows([&](QDialog* d) {
    d->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(d));
    shown << d->windowTitle();
    if (auto* check = qobject_cast<TRecordCheck*>(d)) {
      // The close button appears when the check is through, which may take up to 20 seconds here;
      // the result text is read after that.
      EXPECT_TRUE(QTest::qWaitFor([check] { return check->SBbeenden->isVisible(); }, 20000));
      shown << check->Label3->text();
      QTest::mouseClick(check->SBbeenden, Qt::LeftButton);
    } else if (auto* viewer = qobject_cast<TDebugForm*>(d)) {
      // the project the run handled last is listed at once, without the entry
      QTest::qWait(50);
      // RowsUsed is one more than the number of elements: with one element it is 2 and the text
      // says 1. The second number is 1 if the entry panel is visible, otherwise 0.
      shown << QStringLiteral("%1 Zeilen, Eingabe %2").arg(viewer->RowsUsed() - 1).arg(viewer->Panel2->isVisible());
      QTest::mouseClick(viewer->BitBtn1, Qt::LeftButton);
    }
    EXPECT_FALSE(d->isVisible());
    return d->result();
  });
  auto doubleClickTitle = [this] {
    QTest::mouseClick(FForm->StaticText1, Qt::LeftButton);
    QTest::mouseDClick(FForm->StaticText1, Qt::LeftButton);
  };
  const QString ini = FRootPath + QStringLiteral("_Orvilan.ini");

  // current files: no dialog, the marks are written all the same
  TReorgForm& form = Open();
  doubleClickTitle();
  EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('|')).toStdString();
  QFile written(ini);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(written.readAll());
  EXPECT_TRUE(text.contains(QStringLiteral("526Check=true"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("BEL=true")));
  EXPECT_TRUE(text.contains(QStringLiteral("Version  6.15")));

  // an old booking file in place of the current one: the check shows and converts it
  ASSERT_EQ(ReorgFiles::Remove(Path("KZ_BEL_1.DAT")), 0);
  Insert(File("BelALT_Table", "KZ_BEL_1.DAT"), {{"KundenNr", QStringLiteral("K1")}});
  CloseAll();
  doubleClickTitle();
  EXPECT_EQ(shown, (QStringList{QStringLiteral("Dateiüberprüfung"), QStringLiteral("Dateiüberprüfung erfolgreich beendet!")}));

  shown.clear();
  QTest::mousePress(form.Image1, Qt::RightButton, Qt::ShiftModifier);
  // No project has been handled yet, so the viewer lists nothing and shows its entry panel.
  EXPECT_EQ(shown, (QStringList{QStringLiteral("DebugForm"), QStringLiteral("0 Zeilen, Eingabe 1")}));

  // a project with one element as the one the run handled last
  TVAccess& positions = File("POS_Table", "KZ_LTP_1.DAT");
  positions.ClearBuffer();
  SetChainKey(positions, QStringLiteral("1001"), QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("1"));
  positions.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
  ASSERT_EQ(positions.Insert(), 0);
  // The record's position is known only after the insert, so SELBST is filled in by a second step,
  // the update below.
  const int32_t at = positions.Position();
  positions.SetFieldValue(QStringLiteral("SELBST"), QString::number(at));
  ASSERT_EQ(positions.Update(), 0);
  // ERSTEPOS holds the same position as text and so leads from the project to its single element.
  ASSERT_EQ(Insert(File("FKT_Table", "KZ_FKT_1.DAT"),
                   {{"KENNZ", QStringLiteral("A")}, {"KEY", ProjectKey(QStringLiteral("1001"))}, {"ERSTEPOS", QString::number(at)}}),
            0);
  CloseAll();
  // Set by hand in place of a run that has just handled this project.
  form.FCurrentProject = QStringLiteral("1001");
  shown.clear();
  QTest::mousePress(form.Image1, Qt::RightButton, Qt::ShiftModifier);
  EXPECT_EQ(shown, (QStringList{QStringLiteral("DebugForm"), QStringLiteral("1 Zeilen, Eingabe 0")}));
  // without Shift the picture does nothing
  shown.clear();
  QTest::mousePress(form.Image1, Qt::RightButton);
  EXPECT_TRUE(shown.isEmpty());
  // Both hooks are static and outlive the test, while the callback refers to the local list shown,
  // so they must be emptied here.
  TReorgForm::OpenRecordCheck = {};
  TReorgForm::OpenChainViewer = {};
}

// Another workstation's program, played by a forked process, holds the company file: the open
// fails with 88, the window refuses and closing it still ends the program.
TEST_F(ReorgWindowTest, CompanyFileHeldByAnotherProcessRefusesTheWindow) {
  {
    // Creates the company file and closes it again, so the other process finds a file to open and
    // this one does not hold it.
    TVAccess create;
    ASSERT_TRUE(FControll.OpenTable(0, &create));
    create.Close();
  }
  TForkedHolder holder(FData, "FIR_Table", Path("KZ_FIR_1.DAT"));
  // The other process must have the file before the window opens, since the window tries it at
  // once.
  ASSERT_TRUE(holder.Holding());
  TReorgForm& form = Open(false);
  EXPECT_EQ(form.CompanyFile().Status(), 88);
  EXPECT_TRUE(form.Memo1->toPlainText().contains(QStringLiteral("- Auf die Datenbank wird noch zugegriffen.")));
  EXPECT_EQ(form.SB1->text(), QStringLiteral("Fenster schließen"));
  QTest::mouseClick(form.SB1, Qt::LeftButton);
  FForm.reset();
  EXPECT_TRUE(FMessages.value(0).startsWith(QStringLiteral("Damit andere Anwender weiterhin"))) << FMessages.join(QLatin1Char('|')).toStdString();
  QTest::qWait(10);
  EXPECT_EQ(FEnded, 1);
  holder.Release();
}

// While the window holds the data set, a program started in another process cannot read its
// company parameters and ends with the main window's reorganisation message.
TEST_F(ReorgWindowTest, AProgramStartedWhileTheWindowHoldsTheDataEndsWithTheMessage) {
  {
    TVAccess create;
    ASSERT_TRUE(FControll.OpenTable(0, &create));
    create.Close();
  }
  // Ends the engine session before the fork, so the child does not begin with engine state copied
  // from this process.
  BTRCALL(B_STOP, nullptr, nullptr, nullptr, nullptr, 0, 0);
  // The first pipe keeps the child waiting until the window is open, the second brings its result
  // back.
  int go[2], answer[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(answer), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The read blocks until the parent sends its byte, which it does after the window has the
    // company file.
    char x;
    (void)!read(go[0], &x, 1);
    QStringList seen;
    // Replaces the hook inherited from the fixture, so the child's messages land in its own list.
    Messages::SetHook([&seen](const TMessageRecord& m) {
      seen << m.Text;
      return int(mrOk);
    });
    QString result;
    {
      // the program as it starts in the root, whose directory file names the data directory
      QDir().mkpath(FDir.path() + QStringLiteral("/SYSTEM"));
      QFile ddf(FDir.path() + QStringLiteral("/SYSTEM/DDF_DIR"));
      if (ddf.open(QIODevice::WriteOnly)) ddf.write((FDir.path() + QStringLiteral("/DATA\\BASE\\\r\nORVILAN\r\n")).toUtf8());
      ddf.close();
      QDir::setCurrent(FDir.path());
      THauptform hf({});
      hf.OnReadCompanyParameters = [this](bool* reorganising) {
        TGetFir_Para para(std::make_shared<TVAccessCompanyStore>(FControll));
        para.FormCreate();
        const bool ok = para.ReadCompanyParameters();
        // Tells the main window whether a reorganisation is the reason for the failed read; the
        // pointer is optional.
        if (reorganising) *reorganising = para.Reorganising();
        return ok;
      };
      hf.FormShow();
      // The prefix says whether the program wants to stop, and the messages it showed follow, so
      // one string carries both to the parent.
      result = (hf.StopRequested ? QStringLiteral("stop|") : QStringLiteral("go|")) + seen.join(QLatin1Char('|'));
    }
    const QByteArray bytes = result.toUtf8();
    (void)!write(answer[1], bytes.constData(), size_t(bytes.size()));
    close(answer[1]);
    // Leaves without destructors or exit handlers, so the child does not take down the fixture or
    // report test results of its own.
    _exit(0);
  }
  // The parent must give up its copy of the writing end, otherwise the loop below would never see
  // the end of the data.
  close(answer[1]);
  TReorgForm& form = Open();
  ASSERT_TRUE(form.CompanyFile().IsOpen());
  ASSERT_EQ(write(go[1], "x", 1), 1);
  QByteArray got;
  char buffer[512];
  // Reads until the child has closed its end, as the text may arrive in several pieces. Waiting
  // for the child comes afterwards, so it cannot block on a full pipe.
  for (ssize_t n; (n = read(answer[0], buffer, sizeof buffer)) > 0;) got.append(buffer, int(n));
  int status = 0;
  waitpid(child, &status, 0);
  close(answer[0]);
  close(go[0]);
  close(go[1]);
  const QString result = QString::fromUtf8(got);
  EXPECT_TRUE(result.startsWith(QStringLiteral("stop|"))) << result.toStdString();
  EXPECT_TRUE(result.contains(QStringLiteral("Orvilan® Wartung kann momentan nicht verwendet werden,\r\nda zurzeit eine "
                                             "Reorganisation durchgeführt wird.")))
      << result.toStdString();
}

}  // namespace
