/*
 * Builds the print window's toolbar with a form tab and a printer tab, and starts previews and
 * prints from them. Both kinds of run take the same path: an optional check, OnRunStart,
 * PrepareReport, a reset of FHeaders and then the report; a failed preparation ends the run.
 * FPreviewing and FPrinting tell which kind is under way and are cleared before the start method
 * returns. When first shown, the frame restores the window's placement and begins to filter its
 * events, so that closing is refused while the buttons are locked and otherwise saves the
 * placement.
 */
#include "WartPrintFrame.h"

#include "BTRVIParams.h"
#include "DatenModulRich.h"
#include "FormPosition.h"
#include "Messages.h"
#include "TPathHelper.h"
#include "TPrinters.h"
#include "TShell.h"
#include "ZRFunctions.h"
#include "ZRGetReport.h"
#include "ZRLabel.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The lowest byte is red: 0x0000FF becomes rgb(255, 0, 0), and 0xFF0000 becomes blue.
QString ColourSheet(int bgr) {
  return QStringLiteral("background-color: rgb(%1, %2, %3);").arg(bgr & 0xFF).arg((bgr >> 8) & 0xFF).arg((bgr >> 16) & 0xFF);
}

TDocPrinterPageOptions PageOptions(const TWartPrintFrame::TSettings& settings) {
  TDocPrinterPageOptions o;
  o.ErrorLines = {QStringLiteral("Druckereigenschaften nicht eindeutig erkannt ! "),
                  QStringLiteral("Wenn Sie auf Drucken klicken, öffnet sich nun der Systeminterne"),
                  QStringLiteral("bzw. der Herstellerdialog. Nehmen Sie hier die Einstellungen vor.")};
  o.ToPageDefault = 99;
  o.Caption = false;
  o.WarningStrip = false;  // DruckerWarnung above the tabs
  o.Choosable = true;
  o.PropertiesFailureText = settings.PropertiesFailureText;
  return o;
}

// Files that would start something rather than show a document.
bool IsProgram(const QFileInfo& fi) {
  static const QStringList programs = {QStringLiteral("bat"), QStringLiteral("com"), QStringLiteral("exe"),
                                       QStringLiteral("pif"), QStringLiteral("scr"), QStringLiteral("vbs"),
                                       QStringLiteral("sh"),  QStringLiteral("desktop")};
  // The suffix counts even when no such file exists. The executable flag is asked for files only,
  // because folders carry it too on Unix.
  return programs.contains(fi.suffix().toLower()) || (fi.isFile() && fi.isExecutable());
}

}  // namespace

TWartPrintFrame::TWartPrintFrame(const TSettings& settings, QWidget* parent)
    : QWidget(parent), FSettings(settings), ZRGetReport1(new TZRGetReport), FPreparation(*ZRGetReport1) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FToolBar = new QToolBar(this);
  FToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  A_Print = FToolBar->addAction(QStringLiteral("&Drucken"));
  A_Preview = FToolBar->addAction(QStringLiteral("&Anzeigen"));
  A_Close = FToolBar->addAction(QStringLiteral("Be&enden"));
  layout->addWidget(FToolBar);

  FWarning = new QLabel(this);
  FWarning->setObjectName(QStringLiteral("DruckerWarnung"));
  FWarning->setAlignment(Qt::AlignCenter);
  FWarning->setAutoFillBackground(true);
  FWarning->setMinimumHeight(20);
  FWarning->setStyleSheet(ColourSheet(TDocPrinterLogic::kSilver));
  layout->addWidget(FWarning);

  ZRPageControl1 = new QTabWidget(this);
  ZRPageControl1->setObjectName(QStringLiteral("ZRPageControl1"));
  FFormPage = new QWidget(ZRPageControl1);
  auto* form = new QVBoxLayout(FFormPage);
  // The initialiser list creates it without a parent, because FPreparation needs the object at
  // once; from here on FFormPage owns it.
  ZRGetReport1->setParent(FFormPage);
  ZRGetReport1->setObjectName(QStringLiteral("ZRGetReport1"));
  form->addWidget(ZRGetReport1, 1);
  // Stays empty here; what is added to it appears between the report choice and the letter row.
  FSelections = new QVBoxLayout;
  form->addLayout(FSelections);
  // Without a letter selection there is no FAnschreiben, which is why the methods that use it test
  // it first.
  if (settings.LetterSelection) {
    auto* row = new QHBoxLayout;
    FTextButton = new QPushButton(QStringLiteral("Anschreiben..."), FFormPage);
    FTextButton->setObjectName(QStringLiteral("TextButton"));
    FAnschreiben = new QLineEdit(FFormPage);
    FAnschreiben->setObjectName(QStringLiteral("Anschreiben"));
    FAnschreiben->setToolTip(QStringLiteral("Doppelklick öffnet das Anschreiben"));
    // QLineEdit has no signal for a double click, so eventFilter catches it.
    FAnschreiben->installEventFilter(this);
    row->addWidget(FTextButton);
    row->addWidget(FAnschreiben, 1);
    form->addLayout(row);
    connect(FTextButton, &QPushButton::clicked, this, [this] { TextButtonClick(); });
  }
  ZRPageControl1->addTab(FFormPage, QStringLiteral("Formular"));
  FPrinterPage = new TDocPrinterPage(FChoice, PageOptions(settings), ZRPageControl1);
  ZRPageControl1->addTab(FPrinterPage, QStringLiteral("Drucker"));
  layout->addWidget(ZRPageControl1, 1);
  // The warning label stands outside the printer page, so text and colour have to be copied over
  // on each change of printer; FormShow does it for the printer set at the start.
  connect(FPrinterPage->PrinterBox(), &QComboBox::currentIndexChanged, this, [this] {
    FWarning->setText(FPrinterPage->Logic().WarningText);
    FWarning->setStyleSheet(ColourSheet(FPrinterPage->Logic().WarningColour));
  });

  FTimer1 = new QTimer(this);
  FTimer1->setObjectName(QStringLiteral("Timer1"));
  FTimer1->setInterval(1000);
  // Stopping in the handler makes this a single delay of one second after StartPreview starts the
  // timer.
  connect(FTimer1, &QTimer::timeout, this, [this] {
    EnableButtons(true);
    FTimer1->stop();
  });
  connect(A_Print, &QAction::triggered, this, [this] { TButtonPrintClick(); });
  connect(A_Preview, &QAction::triggered, this, [this] { TButtonPreviewClick(); });
  connect(A_Close, &QAction::triggered, this, [this] { TButtonESCClick(); });
  FHeaders.OnHeader = nullptr;
}

TWartPrintFrame::~TWartPrintFrame() {
  if (FWatchedWindow) FWatchedWindow->removeEventFilter(this);
}

void TWartPrintFrame::SetPrintKind(QChar kind) { FPreparation.SetPrintKind(kind); }

// Returns a reference to one function shared by all frames, so assigning to it replaces the file
// dialog for each of them.
std::function<QString(QWidget*, const QString&, const QString&)>& TWartPrintFrame::OpenDialog() {
  static std::function<QString(QWidget*, const QString&, const QString&)> dialog =
      [](QWidget* parent, const QString& folder, const QString& filter) {
        return QFileDialog::getOpenFileName(parent, QString(), folder, filter);
      };
  return dialog;
}

void TWartPrintFrame::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Qt sends a show event each time the window reappears; placement and selections must be set up
  // only at the first, or the user's changes would be lost.
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TWartPrintFrame::FormShow() {
  // The top-level window is looked up here and not in the constructor, since the frame may be
  // placed into its window only after it was made.
  QWidget* w = window();
  if (w && !FPosition) {
    FPosition = new TFormPosition(w);
    FPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_KZWartung.INI");
    FPosition->Bereich = FSettings.Section;
    FPosition->RestorePosition();
  }
  if (w && w != FWatchedWindow) {
    // If the frame has moved to another window, the old one must no longer be filtered.
    if (FWatchedWindow) FWatchedWindow->removeEventFilter(this);
    FWatchedWindow = w;
    if (w != this) w->installEventFilter(this);
  }
  FPrinterPage->Open();
  FWarning->setText(FPrinterPage->Logic().WarningText);
  FWarning->setStyleSheet(ColourSheet(FPrinterPage->Logic().WarningColour));
  FPreparation.SetReportCategory(true);
  FPreviewing = FPrinting = false;
  if (ResetSelections) ResetSelections();
}

void TWartPrintFrame::EnableButtons(bool on) {
  for (QAction* a : {A_Close, A_Preview, A_Print}) a->setEnabled(on);
}

// The close action doubles as the lock flag: while EnableButtons(false) holds, the window cannot
// be closed either.
bool TWartPrintFrame::CanClose() const { return A_Close->isEnabled(); }

// Only print kind "N" demands a letter, and only in a frame that has the field; blanks count as
// empty. On failure the form tab comes forward, since the field cannot take the focus while its
// tab is hidden.
bool TWartPrintFrame::CheckLetter() {
  if (PrintKind() != QLatin1Char('N') || !FAnschreiben || !FAnschreiben->text().trimmed().isEmpty()) return true;
  Messages::ShowInformation(QStringLiteral("Anschreiben auswählen!"));
  ZRPageControl1->setCurrentWidget(FFormPage);
  FAnschreiben->setFocus();
  return false;
}

void TWartPrintFrame::TButtonPreviewClick() {
  if (CheckBeforePreview && !CheckBeforePreview()) return;
  // Taking the focus away ends an edit still open in a field before the run reads the selections.
  ZRPageControl1->setFocus();
  StartPreview();
}

bool TWartPrintFrame::StartPreview() {
  if (FSettings.ButtonLock) {
    EnableButtons(false);
    // Lets the disabled buttons be painted before the run, and delivers clicks still queued while
    // the buttons no longer react to them.
    QCoreApplication::processEvents();
  }
  FPreviewing = true;
  FPrinting = false;
  if (OnRunStart) OnRunStart();
  if (!FPreparation.PrepareReport(FSetup)) {
    FPreviewing = false;
    // The timer is started only after a preview, so this early return has to unlock the buttons
    // itself.
    if (FSettings.ButtonLock) EnableButtons(true);
    return false;
  }
  TZRQuickRep* report = FPreparation.Report();
  report->SetOptions(report->Options() | report::Compression);
  FHeaders.Reset();
  report->PreviewWithOptions(FSettings.Preview);
  FPreviewing = false;
  // The buttons come back with the timer's first tick, after the preview's own messages.
  if (FSettings.ButtonLock) FTimer1->start();
  return true;
}

void TWartPrintFrame::TButtonPrintClick() {
  if (CheckBeforePrint && !CheckBeforePrint()) return;
  ZRPageControl1->setFocus();
  // The system dialog is needed only while the printer's properties are not known; cancelling it
  // ends the click before OnRunStart has run.
  if (!FChoice.PrinterKnown && !FPrinterPage->AskSystemPrintDialog()) return;
  StartPrint();
}

bool TWartPrintFrame::StartPrint() {
  FPrinting = true;
  FPreviewing = false;
  if (OnRunStart) OnRunStart();
  // A failed preparation returns without a message from this method; only a failed Print is
  // reported below.
  if (!FPreparation.PrepareReport(FSetup)) {
    FPrinting = false;
    return false;
  }
  FHeaders.Reset();
  QString error;
  const bool ok = FPreparation.Report()->Print(&error);
  // Cleared before the message box, whose event loop would otherwise run with the flag still set.
  FPrinting = false;
  if (!ok)
    Messages::ShowError(error.isEmpty() ? QStringLiteral("Der Druck ist fehlgeschlagen.") : error);
  return ok;
}

void TWartPrintFrame::TButtonESCClick() {
  // Closing through the window sends it a close event, so the lock test and the saving in
  // eventFilter apply here as they do for the title bar.
  if (QWidget* w = window()) w->close();
}

void TWartPrintFrame::SavePlacement() {
  QDir::setCurrent(TPathHelper::RootDir());
  if (FPosition) FPosition->SavePosition();
}

bool TWartPrintFrame::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FWatchedWindow && event->type() == QEvent::Close) {
    if (!CanClose()) {
      // Ignoring the event keeps the window open, and returning true keeps the event from the
      // window's own handler. An accepted close is passed on after the placement is saved.
      event->ignore();
      return true;
    }
    SavePlacement();
  } else if (watched == FAnschreiben && event->type() == QEvent::MouseButtonDblClick) {
    AnschreibenDblClick();
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void TWartPrintFrame::TextButtonClick() {
  if (!FAnschreiben) return;
  QDir::setCurrent(TPathHelper::RootDir());
  const QString folder = TPathHelper::NativePath(ZRFunctions::DocumentPath(QString()));
  const QString file = OpenDialog()(this, folder,
                                    QStringLiteral("Rich Text Dateien (*.RTF *.rtf);;Text Dateien (*.TXT *.txt);;Alle Dateien (*)"));
  if (!file.isEmpty()) FAnschreiben->setText(file);
  // A native file dialog can change the process's working folder, so it is set back whether or not
  // a file was chosen. A cancelled dialog returns an empty name and leaves the field as it was.
  QDir::setCurrent(TPathHelper::RootDir());
}

void TWartPrintFrame::AnschreibenDblClick() {
  if (!FAnschreiben) return;
  const QString name = FAnschreiben->text().trimmed();
  if (name.isEmpty()) return;
  const QString path = TDataModuleRich::LetterPath(name);
  // When no path is found the typed name stands in, so that the program test and the messages
  // still have a name to work with.
  const QFileInfo fi(path.isEmpty() ? name : path);
  // Tested before the file's existence, so that a program gets its own message and does not reach
  // TShell::OpenFile.
  if (IsProgram(fi)) {
    Messages::ShowError(QStringLiteral("Die Datei \"%1\" ist kein Dokument und wird nicht geöffnet.").arg(fi.fileName()));
    return;
  }
  if (path.isEmpty() || !fi.exists() || !TShell::OpenFile(path))
    Messages::ShowError(QStringLiteral("Die Datei \"%1\" konnte nicht geöffnet werden.")
                            .arg(TPathHelper::DisplayPath(path.isEmpty() ? name : path)));
}
