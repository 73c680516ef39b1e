/*
 * Shows the print dialog and keeps its controls in step with a TDocPrintRun, which takes the
 * decisions. SyncToRun copies the controls into the run before an action and SyncFromRun shows the
 * outcome afterwards, so a handler that skips either one works on old values or leaves them on the
 * screen. The run calls back through hooks set in FormCreate for focus, progress, locking and the
 * number check. PrepareDocument has to come before the dialog is shown, since the first show event
 * loads the pages from the run. Every close passes through done, which gives back numbers that
 * were drawn but not stored.
 */
#include "DocPrint.h"
#include "DocNumbering.h"
#include "DocPrintPrinter.h"
#include "PaymentTermTexts.h"
#include "PrintRunServices.h"

#include <algorithm>

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QKeyEvent>
#include <QTimer>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "BTRVIParams.h"
#include "DocPrintCall.h"
#include "FormPosition.h"
#include "GetFirPara.h"
#include "Messages.h"
#include "TPrinters.h"
#include "ZRBoundControls.h"
#include "ZRGetReport.h"

using namespace docprint;

// The initialisers depend on each other in the order the members are declared: the run takes the
// finder, and the numbering keeps a reference to the run. Being declared after the run, the
// numbering is also destroyed before it.
TDocPrint::TDocPrint(QWidget* parent)
    : QDialog(parent), FFinder(new TZRGetReport(this)), FRun(std::make_unique<TDocPrintRun>(FFinder)),
      FNumbering(std::make_unique<TDocNumbering>(*FRun)) {
  setObjectName(QStringLiteral("DocPrint"));
  setWindowTitle(QStringLiteral("Dokumente drucken"));
  setModal(true);
  auto* layout = new QVBoxLayout(this);
  FPages = new QTabWidget(this);
  FPages->addTab(BuildFormPage(), QStringLiteral("Formular"));
  FPages->addTab(BuildPrinterPage(), QStringLiteral("Drucker"));
  layout->addWidget(FPages, 1);
  auto* bar = new QHBoxLayout;
  FPrint = new QPushButton(QStringLiteral("&Drucken"), this);
  FPreview = new QPushButton(QStringLiteral("&Anzeigen"), this);
  FEsc = new QPushButton(QStringLiteral("Be&enden"), this);
  // Push buttons in a QDialog are auto-default unless told otherwise, so Enter in a text field
  // could start a print or close the dialog.
  FPrint->setAutoDefault(false);
  FPreview->setAutoDefault(false);
  FEsc->setAutoDefault(false);
  bar->addWidget(FPrint);
  bar->addStretch(1);
  bar->addWidget(FPreview);
  bar->addWidget(FEsc);
  layout->addLayout(bar);
  connect(FPrint, &QPushButton::clicked, this, &TDocPrint::TButtonPrintClick);
  connect(FPreview, &QPushButton::clicked, this, &TDocPrint::TButtonPreviewClick);
  connect(FEsc, &QPushButton::clicked, this, &TDocPrint::TButtonESCClick);
  // Has to come last, because it connects the boxes that both page builders have put into FBoxes.
  FormCreate();
}

TDocPrint::~TDocPrint() = default;

QWidget* TDocPrint::BuildFormPage() {
  auto* page = new QWidget;
  auto* grid = new QGridLayout(page);
  // Left column: the form list, the number and the booking panel.
  auto* left = new QVBoxLayout;
  FFinder->setMinimumSize(220, 160);
  left->addWidget(FFinder, 1);
  FNumberLabel = new QLabel(QStringLiteral("Nummer:"), page);
  FNumber = new TZRStringEdit(page);
  FNumber->setMaxLength(10);
  FNumber->installEventFilter(this);
  FNextNumber = new QToolButton(page);
  FNextNumber->setText(QStringLiteral("+"));
  FNextNumber->setToolTip(QStringLiteral("Klick = Nummer erhöhen!"));
  connect(FNextNumber, &QToolButton::clicked, this, &TDocPrint::SBNaechstNrClick);
  FNumberTimer = new QTimer(this);
  FNumberTimer->setSingleShot(true);
  FNumberTimer->setInterval(3000);
  // The numbering and the tool button each hold their own enabled state, and both must be released
  // or the next click is ignored.
  connect(FNumberTimer, &QTimer::timeout, this, [this] {
    FNumbering->RestEnded();
    FNextNumber->setEnabled(true);
  });
  left->addWidget(FNumberLabel);
  auto* numberRow = new QHBoxLayout;
  numberRow->addWidget(FNumber, 1);
  numberRow->addWidget(FNextNumber);
  left->addLayout(numberRow);
  // textEdited reports typing only. With textChanged, the setText in SyncFromRun would mark the
  // number as edited by the user.
  connect(FNumber, &QLineEdit::textEdited, this, [this](const QString& text) {
    FRun->NumberText = text;
    FRun->NumberEdited = true;
  });
  auto* booking = new QGroupBox(page);
  auto* bl = new QGridLayout(booking);
  int bookingRow = 0;
  for (const TOptionDef& def : kOptionDefs) {
    if (def.Place != opBooking) continue;
    auto* box = new QCheckBox(QString::fromUtf8(def.Caption), booking);
    box->setToolTip(QString::fromUtf8(def.Hint));
    FBoxes[QString::fromLatin1(def.Key)] = box;
    bl->addWidget(box, bookingRow++, 0, 1, 2);
  }
  FStore = new QComboBox(booking);
  FStore->installEventFilter(this);
  // Clearing the box reports index -1, which is stored as 0 so that the run never gets a negative
  // index from here.
  connect(FStore, &QComboBox::currentIndexChanged, this, [this](int index) { FRun->StoreIndex = std::max(index, 0); });
  bl->addWidget(FStore, bookingRow++, 0, 1, 2);
  FDateLabel = new QLabel(QStringLiteral("Datum:"), booking);
  FDateLabel->setToolTip(QStringLiteral("Klick = Heutiges Datum vorgeben"));
  FDateLabel->installEventFilter(this);
  FDate = new QLineEdit(booking);
  FDate->setMaxLength(10);
  connect(FDate, &QLineEdit::textEdited, this, [this](const QString& text) { FRun->BookingDate = text; });
  bl->addWidget(FDateLabel, bookingRow, 0);
  bl->addWidget(FDate, bookingRow++, 1);
  left->addWidget(booking);
  auto* levelRow = new QHBoxLayout;
  auto* levelLabel = new QLabel(QStringLiteral("Druckebene:"), page);
  levelRow->addWidget(levelLabel);
  auto* levels = new QButtonGroup(page);
  // The button ids run from 1 to 3 and go into ChosenLevel as they are, while FLevels counts from
  // 0. idClicked answers to clicks only, so the setChecked in SyncFromRun does not write the level
  // back.
  for (int i = 0; i < 3; ++i) {
    auto* b = new QToolButton(page);
    b->setText(QString::number(i + 1));
    b->setCheckable(true);
    b->setToolTip(QStringLiteral("Druckt Preise aus der hier eingestellten Ebene. Nur gültig für den Druckvorgang."));
    levels->addButton(b, i + 1);
    levelRow->addWidget(b);
    FLevels[size_t(i)] = b;
  }
  levelRow->addStretch(1);
  connect(levels, &QButtonGroup::idClicked, this, [this](int id) { FRun->ChosenLevel = id; });
  left->addLayout(levelRow);
  FTree = new QPushButton(QStringLiteral("Positionsbaum"), page);
  FTree->setVisible(false);
  left->addWidget(FTree);
  FSkonto = new TSkontoPanel(page);
  // The tree button gives way while the payment terms are shown, and comes back only for the
  // document types that FormShow allowed.
  connect(FSkonto, &TSkontoPanel::TermsShown, this, [this](bool shown) { FTree->setVisible(!shown && FTreeAllowed); });
  left->addWidget(FSkonto);
  grid->addLayout(left, 0, 0, 2, 1);

  // Right: the option groups under their red panel caption.
  FOptionsPanel = new QLabel(QStringLiteral("Druck-Optionen"), page);
  FOptionsPanel->setToolTip(QStringLiteral("Voreinstellungen speichern = Doppelklick!"));
  FOptionsPanel->setAlignment(Qt::AlignCenter);
  FOptionsPanel->setFrameShape(QFrame::Panel);
  FOptionsPanel->setStyleSheet(QStringLiteral("color: red; font-weight: bold; font-style: italic;"));
  FOptionsPanel->installEventFilter(this);
  grid->addWidget(FOptionsPanel, 0, 1);
  auto* groups = new QGridLayout;
  std::map<QString, QVBoxLayout*> groupLayouts;
  int groupIndex = 0;
  for (const TOptionDef& def : kOptionDefs) {
    if (def.Place != opFormular) continue;
    const QString group = QString::fromUtf8(def.Group);
    // A group box is made when its first option turns up, so the order of kOptionDefs decides the
    // order on the page. The first three groups fill the upper row; the fourth, with index 3,
    // starts the lower row at column 0.
    auto it = groupLayouts.find(group);
    if (it == groupLayouts.end()) {
      auto* g = new QGroupBox(group, page);
      auto* gl = new QVBoxLayout(g);
      gl->setSpacing(1);
      groups->addWidget(g, groupIndex < 3 ? 0 : 1, groupIndex < 3 ? groupIndex : groupIndex - 3, Qt::AlignTop);
      ++groupIndex;
      it = groupLayouts.emplace(group, gl).first;
    }
    auto* box = new QCheckBox(QString::fromUtf8(def.Caption), it->second->parentWidget());
    box->setToolTip(QString::fromUtf8(def.Hint));
    FBoxes[QString::fromLatin1(def.Key)] = box;
    it->second->addWidget(box);
  }
  grid->addLayout(groups, 1, 1);
  FProgress = new QProgressBar(page);
  FProgress->setRange(0, 100);
  FProgress->setValue(0);
  grid->addWidget(FProgress, 2, 0, 1, 2);
  grid->setColumnStretch(1, 1);
  return page;
}

QWidget* TDocPrint::BuildPrinterPage() {
  FPrinterPage = new TDocPrinterPage(*FRun);
  FPrinter = FPrinterPage->PrinterBox();
  FCopies = FPrinterPage->CopiesSpin();
  FWarning = FPrinterPage->WarningStrip();
  // Entering the printer page's box in FBoxes lets the two sync methods and the toggle handler
  // treat it like the boxes of the form page.
  for (const TOptionDef& def : kOptionDefs)
    if (def.Place == opPrinter) FBoxes[QString::fromLatin1(def.Key)] = FPrinterPage->SortBox();
  connect(FPrinterPage, &TDocPrinterPage::CaptionChanged, this, [this](const QString& caption) {
    // Before the first show the title stays as the constructor set it; FormShow then takes the
    // caption from the page itself.
    if (FShown) setWindowTitle(caption);
  });
  return FPrinterPage;
}

QCheckBox* TDocPrint::Box(const QString& key) const {
  // A scan instead of a map lookup, since the map's keys are case-sensitive and callers may spell
  // the key differently. An unknown key gives null.
  for (const auto& [k, box] : FBoxes)
    if (k.compare(key, Qt::CaseInsensitive) == 0) return box;
  return nullptr;
}

void TDocPrint::FormCreate() {
  FFormPosition = new TFormPosition(this);
  FFormPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini");
  FFormPosition->Bereich = QStringLiteral("DocPrint");
  FRun->FormCreate();
  for (auto& [key, box] : FBoxes) {
    // The handler outlives this loop, so it captures its own copy of the key.
    const QString k = key;
    connect(box, &QCheckBox::toggled, this, [this, k](bool on) {
      // toggled also fires for setChecked, so without this check SyncFromRun would call SetOption
      // for every box it updates and then re-enter itself. For a real click the sync below shows
      // what SetOption changed in other boxes.
      if (FSyncing) return;
      FRun->SetOption(k, on);
      SyncFromRun();
    });
  }
  FRun->FocusNumberField = [this] {
    FPages->setCurrentIndex(0);
    FNumber->setFocus();
  };
  FRun->OnRunning = [this](bool running) { SetRunning(running); };
  FRun->OnProgress = [this](int progress) { FProgress->setValue(std::min(progress, 100)); };
  FRun->ShowSystemPrintDialog = [this] { return FPrinterPage->AskSystemPrintDialog(); };
  // The run may ask for this check in the middle of a print click. The text is fetched from the
  // field first, and written back afterwards because the check may have trimmed it or restored the
  // earlier number.
  FRun->CheckDocumentNumber = [this] {
    SyncToRun();
    const bool ok = FNumbering->CheckDocumentNumber();
    SyncFromRun();
    return ok;
  };
  FRun->CloseProjectTerms = [this] { FSkonto->SBZBDbeendenClick(); };
}

void TDocPrint::PrepareDocument(int32_t headPosition, const QString& docType, int32_t startPage, int32_t partNumber) {
  FRun->PrepareDocument(headPosition, docType, startPage, partNumber);
  // Only start page 1 opens the printer page; any other value opens the form page.
  FPages->setCurrentIndex(startPage == 1 ? 1 : 0);
  SyncFromRun();
}

void TDocPrint::FormShow() {
  FFormPosition->RestorePosition();
  FRun->ShowSteps();
  // The option set has set "Sortierung" by now: the printer page takes it over.
  FPrinterPage->Open();
  setWindowTitle(FPrinterPage->Logic().Caption);
  FTreeAllowed = FRun->DocType == QLatin1String("Projekt") || FRun->DocType == QLatin1String("Angebot") ||
                 FRun->DocType == QLatin1String("Auftrag");
  FTree->setVisible(FTreeAllowed);
  // The panel gets project, account and part number before Load fills it with the run's texts and
  // selection.
  FSkonto->ProjectKey = FRun->ProjectKey;
  FSkonto->Konto = FRun->DBFKT.FieldValue(QStringLiteral("KONTO")).trimmed();
  FSkonto->SetPartNumber(FRun->PartNumber);
  FSkonto->Load(FRun->SkontoTexts, GetFir_Para ? GetFir_Para->GetFTexte() : QStringList(), FRun->SkontoSelection);
  // This changes the working directory of the whole process, not just of the dialog.
  QDir::setCurrent(BTRVI::RootPath);
  SyncFromRun();
  // Without a readable head neither output button works, yet the dialog can still be looked at and
  // closed.
  const bool usable = FRun->HeadReadable();
  FPrint->setEnabled(usable);
  FPreview->setEnabled(usable);
}

void TDocPrint::FormActivate() {
  if (FActivated) return;
  // Set before the message box appears: closing the box activates this window again, and the
  // warning would otherwise come a second time.
  FActivated = true;
  if (FRun->PrinterKnown) return;
  Messages::ShowWarning(
      QStringLiteral("ACHTUNG!\rEs wurde kein Standarddrucker gefunden!\r\rDie richtige Funktion der Ausgabe ist nicht "
                     "möglich!\r\rBeenden Sie das Programm und installieren oder \rüberprüfen Sie den Standarddrucker!"));
  // The close button is left enabled, as it is the way out the message asks for.
  FPages->setEnabled(false);
  FPrint->setEnabled(false);
  FPreview->setEnabled(false);
}

void TDocPrint::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // A dialog hidden and shown again gets another show event; loading everything again would
  // overwrite what the user has entered.
  if (FShown) return;
  FShown = true;
  FormShow();
}

bool TDocPrint::event(QEvent* event) {
  const bool result = QDialog::event(event);
  if (event->type() == QEvent::WindowActivate) FormActivate();
  return result;
}

// Every way out (the button, Escape, the window's close box) ends here.
void TDocPrint::done(int result) {
  // Saved before QDialog::done hides the window.
  if (isVisible()) FFormPosition->SavePosition();
  FSkonto->SBZBDbeendenClick();
  // By now a print has either stored its number in the head or not, and that comparison decides
  // which draws go back.
  FNumbering->ReturnDrawnNumbers();
  QDialog::done(result);
}

bool TDocPrint::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FOptionsPanel && event->type() == QEvent::MouseButtonDblClick) {
    Panel1DblClick();
    return true;
  }
  if (watched == FDateLabel && event->type() == QEvent::MouseButtonPress) {
    Label12Click();
    return true;
  }
  if (watched == FNumber) {
    // Another window (a message box, a menu) taking the focus neither enters nor leaves the field.
    const auto reason = [event] { return static_cast<QFocusEvent*>(event)->reason(); };
    // The reason is read only after the event type is known to be a focus event, because the cast
    // in the lambda is valid for no other kind.
    const bool ownWindow = (event->type() != QEvent::FocusIn && event->type() != QEvent::FocusOut) ||
                           (reason() != Qt::ActiveWindowFocusReason && reason() != Qt::PopupFocusReason);
    if (event->type() == QEvent::FocusIn && ownWindow) {
      // Fetches the shown text first, since NrEinEnter remembers the run's text as the one to
      // restore after a refusal.
      SyncToRun();
      FNumbering->NrEinEnter();
    } else if (event->type() == QEvent::FocusOut && ownWindow && FRun->NumberEdited) {
      SyncToRun();
      FNumbering->NrEinExit();
      SyncFromRun();
    } else if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F7) {
      SBNaechstNrClick();
      return true;
    }
  }
  if (watched == FStore && event->type() == QEvent::FocusIn) {
    FRun->StoreBoxEntered();
    // The list is refilled only when its length differs from the run's, so coming back to the box
    // keeps the chosen store. The event is then passed on, and the box takes the focus as usual.
    if (FStore->count() != FRun->StoreEntries.size()) {
      FStore->clear();
      FStore->addItems(FRun->StoreEntries);
      FStore->setCurrentIndex(0);
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TDocPrint::Panel1DblClick() {
  SyncToRun();
  // The caption loses its red colour once the option set has been saved, and keeps it when saving
  // fails.
  if (FRun->SaveOptionSet(FCopies->value())) FOptionsPanel->setStyleSheet(QStringLiteral("font-weight: bold; font-style: italic;"));
}

void TDocPrint::Label12Click() {
  FRun->SetBookingDateToday();
  SyncFromRun();
}

void TDocPrint::SBNaechstNrClick() {
  // While the button rests, F7 rests with it.
  if (!FNextNumber->isEnabled()) return;
  SyncToRun();
  // True also covers a draw that gave no number: the button rests for three seconds then as well.
  if (FNumbering->SBNaechstNrClick()) {
    FNextNumber->setEnabled(false);
    FNumberTimer->start();
  }
  SyncFromRun();
}

void TDocPrint::SyncToRun() {
  FRun->NumberText = FNumber->text();
  FRun->SkontoTexts = FSkonto->Lines();
  FRun->SkontoSelection = FSkonto->Selection();
  FRun->BookingDate = FDate->text();
  // Writes the state straight into the option instead of going through SetOption, so copying the
  // boxes does not set off changes in other options.
  for (const auto& [key, box] : FBoxes) FRun->Option(key).Checked = box->isChecked();
}

void TDocPrint::SyncFromRun() {
  // Held for the whole update, as each setChecked below may fire the toggle handler while the
  // other boxes still show old values.
  FSyncing = true;
  for (const auto& [key, box] : FBoxes) {
    const TDocPrintOption& o = FRun->Option(key);
    box->setChecked(o.Checked);
    box->setEnabled(o.Enabled);
    box->setVisible(o.Visible);
  }
  // "Zahlungsaufst." is shown only where the run shows its statement.
  if (QCheckBox* payments = Box(QStringLiteral("Zahlungen"))) payments->setVisible(FRun->PaymentStatementBoxVisible);
  FNumberLabel->setText(FRun->NumberLabel);
  FNumberLabel->setVisible(FRun->NumberPanelVisible);
  FNumber->setVisible(FRun->NumberPanelVisible);
  FNextNumber->setVisible(FRun->NumberPanelVisible && !TDocNumbering::CounterField(FRun->DocType).isEmpty());
  // setText moves the cursor to the end, so an unchanged text is left alone.
  if (FNumber->text() != FRun->NumberText) FNumber->setText(FRun->NumberText);
  if (FDate->text() != FRun->BookingDate) FDate->setText(FRun->BookingDate);
  FStore->setVisible(FRun->StoreBoxVisible);
  // Limits only what is shown: a level of 0 lights button 1 and a level of 5 button 3, while
  // ChosenLevel keeps its value.
  const int level = std::clamp(FRun->ChosenLevel, 1, 3);
  FLevels[size_t(level - 1)]->setChecked(true);
  FSyncing = false;
}

void TDocPrint::SetRunning(bool running) {
  // While the engine lets events run, nothing may start a second run or close the dialog.
  const bool usable = !running && FRun->HeadReadable();
  FPrint->setEnabled(usable);
  FPreview->setEnabled(usable);
  FEsc->setEnabled(!running);
  FPages->setEnabled(!running);
  if (!running) FProgress->setValue(0);
}

void TDocPrint::TButtonPrintClick() {
  SyncToRun();
  FRun->PrintClick();
  SyncFromRun();
}

void TDocPrint::TButtonPreviewClick() {
  SyncToRun();
  FRun->PreviewClick();
  SyncFromRun();
}

void TDocPrint::TButtonESCClick() {
  // Cleared before closing, so the run no longer counts as printing when done does its work.
  FRun->Printing = false;
  close();
}

void RegisterDocPrint() {
  SetDocPrintHook([](QWidget* owner, TDocPrintCall& call) {
    TDocPrint dialog(owner);
    // Comes before the assignments below, so that the caller's values stand over anything the
    // preparation sets. All of them must be in the run before exec, because FormShow reads the
    // project and the payment terms from it.
    dialog.PrepareDocument(call.HeadPosition, call.DocType, call.StartPage, call.PartNo);
    TDocPrintRun& run = dialog.Run();
    run.Copies = call.Copies;
    run.NumberRequired = call.Maintenance;
    run.HeadInvoiceNo = call.HeadInvoiceNo;
    run.ProjectKey = call.ProjectKey;
    run.SkontoSelection = call.SkontoSelection;
    run.SkontoTexts = call.SkontoTexts;
    InstallPrintRunServices(&dialog, run);
    dialog.exec();
    // The results are copied out while the dialog still exists, as it owns the run. They go back
    // however the dialog was closed.
    call.Booked = run.Booked;
    call.SkontoSelection = run.SkontoSelection;
    call.SkontoTexts = run.SkontoTexts;
    return true;
  });
}
