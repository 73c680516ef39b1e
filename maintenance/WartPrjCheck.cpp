/*
 * A modal dialog that opens the project table in its constructor and runs the number check once
 * from a timer, after the event loop has started. Without gaps it accepts itself; with gaps it
 * opens a report window and waits for the user; on failure it shows a red text. The last two go
 * through SetClose, which changes the button's caption, and ButtonClick chooses its action by that
 * caption. A null FProjects marks a failed opening and turns the check into a no-op.
 */
#include "WartPrjCheck.h"

#include <QApplication>
#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "BTRVTables.h"
#include "DatenModulBtrieve.h"
#include "MainForm.h"
#include "MaintenanceWindows.h"
#include "Messages.h"
#include "ProjectNumberCheck.h"
#include "WartTables.h"
#include "ZRInfo.h"

namespace {
constexpr unsigned kCheckedProjectFile = 75;
}

TWartPrjCheck::TWartPrjCheck(QWidget* parent, btrv::TDM_Btrieve* module) : QDialog(parent) {
  setObjectName(QStringLiteral("WartPrjCheck"));
  setWindowTitle(QStringLiteral("Wartungsprojekte prüfen..."));
  // A single border without the border icons: the window closes by its button only.
  setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  Label = new QLabel(QStringLiteral("#"), this);
  Label->setObjectName(QStringLiteral("Label"));
  Label->setMinimumWidth(320);
  layout->addWidget(Label);
  ProgressBar = new QProgressBar(this);
  ProgressBar->setRange(0, 100);
  ProgressBar->setValue(0);
  layout->addWidget(ProgressBar);
  Button = new QPushButton(QStringLiteral("Abbrechen"), this);
  // In a QDialog, Enter would otherwise press the button.
  Button->setAutoDefault(false);
  layout->addWidget(Button, 0, Qt::AlignHCenter);
  connect(Button, &QPushButton::clicked, this, &TWartPrjCheck::ButtonClick);
  Timer = new QTimer(this);
  Timer->setInterval(500);
  // QTimer repeats, so it is stopped before the check: the check processes events and may open a
  // message box, and either could let the timer fire again.
  connect(Timer, &QTimer::timeout, this, [this] {
    Timer->stop();
    CheckProjectNumbers();
  });
  Timer->start();
  setFixedSize(sizeHint().expandedTo(QSize(360, 110)));

  Label->setText(QStringLiteral("Initialisierung..."));
  btrv::TDM_Btrieve* m = module ? module : btrv::DM_Btrieve;
  // A failure to open does not leave the constructor. The table is dropped, so the timer's later
  // check returns at once and the red text stays.
  try {
    if (!m) throw std::runtime_error("Das Datenmodul fehlt.");
    FProjects = std::make_unique<btrv::TBTRVTable>();
    FProjects->SetName(QStringLiteral("WPJ"));
    OpenWartTable(*m, kCheckedProjectFile, *FProjects);
    FProjects->SetLockFlags({});
  } catch (const std::exception&) {
    FProjects.reset();
    Fail();
  }
}

TWartPrjCheck::~TWartPrjCheck() {
  // closeEvent may have closed the table already, hence the test.
  if (FProjects && FProjects->Active()) FProjects->Close();
}

// Common end for a table that cannot be opened and for a bad number. It also switches the button,
// so that the user can leave the window.
void TWartPrjCheck::Fail() {
  QApplication::beep();
  QPalette p = Label->palette();
  p.setColor(QPalette::WindowText, Qt::red);
  Label->setPalette(p);
  Label->setText(QStringLiteral("Prüfung kann nicht durchgeführt werden!"));
  SetClose();
}

bool TWartPrjCheck::CheckProjectNumbers() {
  if (!FProjects || !FProjects->Active()) return false;
  // At most one report exists. The pointer is cleared because this run may end without creating a
  // new one.
  delete Report;
  Report = nullptr;
  Label->setText(QStringLiteral("Projektnummern werden geprüft..."));
  // Lets the new text be painted before the walk blocks the event loop.
  QCoreApplication::processEvents();
  // No events inside the walk: the window takes no input until it ends.
  const TProjectNumberResult r = ::CheckProjectNumbers(*FProjects, [this](int done, int total) {
    // The call with 0 comes once before the walk and sets up the bar. An empty table still gets a
    // maximum of 1, because QProgressBar shows a busy indicator for the range 0 to 0.
    if (done == 0) {
      ProgressBar->setRange(0, std::max(total, 1));
      ProgressBar->setValue(0);
    } else {
      // Capped because the total was taken before the walk and QProgressBar ignores values beyond
      // its range.
      ProgressBar->setValue(std::min(done, ProgressBar->maximum()));
    }
  });
  if (r.State == TProjectNumberResult::BadNumber) {
    Messages::MessageDlg(ProjectNumberProblemText(), TMsgDlgType::mtError, mbOK);
    Fail();
    return false;
  }
  ProgressBar->hide();
  Label->setText(QStringLiteral("Prüfung der Projektnummern beendet.\r\nKlicken Sie auf die Schaltfläche um fortzufahren."));
  if (r.State == TProjectNumberResult::Gaps) {
    SetClose();
    Report = new TInfo(this);
    // Makes the report a top-level window although this dialog stays its parent and deletes it.
    // Changing the flags hides a widget, so show() has to come later.
    Report->setWindowFlags(Qt::Window);
    Report->setWindowTitle(QStringLiteral("Hinweis"));
    Report->InfoBox->clear();
    for (const QString& line : r.Report) Report->AddLine(line);
    Report->show();
    return false;
  }
  accept();
  return true;
}

void TWartPrjCheck::SetClose() {
  // A click on "Abbrechen" during the walk disabled the button: the window has no other way
  // to be closed, so "Schließen" is always enabled.
  Button->setText(QStringLiteral("Schließen"));
  Button->setEnabled(true);
}

void TWartPrjCheck::ButtonClick() {
  // The caption is the only record of the button's state, so this text must match the one set in
  // the constructor.
  if (Button->text() == QLatin1String("Abbrechen")) {
    Button->setEnabled(false);
    return;
  }
  accept();
}

void TWartPrjCheck::closeEvent(QCloseEvent* event) {
  if (FProjects && FProjects->Active()) FProjects->Close();
  QDialog::closeEvent(event);
}

void RegisterProjectNumberCheck(THauptform* form) {
  if (!form) return;
  form->RegisterProjectNumberCheck([form] {
    // The dialog lives on the stack and exec() blocks until it is closed, so its table and report
    // are gone before the step returns.
    TWartPrjCheck check(form);
    check.exec();
  });
}
