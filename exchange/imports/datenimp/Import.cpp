/*
 * Builds and runs the window in which the user picks a data kind, a source file and a column
 * mapping, and leaves the import itself to TRun. The first show event calls FormShow for the start
 * state. A new kind refills the target list, a new source or reading option refills the column
 * list, and entries joined from both become text lines in WriteList. Those lines, the option
 * controls and FMask hold the settings, which CurrentPreset gathers for saving and importing.
 * FLoading, FImporting and FCancel change what handlers do while a preset loads or an import runs.
 */
#include "Import.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "BTRVIParams.h"
#include "DMGeraet.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "GetFirPara.h"
#include "ImportTextFile.h"
#include "MaintenanceCalls.h"
#include "Messages.h"
#include "PosImportLogic.h"
#include "TVAccess.h"
#include "ZRBoundControls.h"

using namespace DatenImp;

namespace {

// The hook is a function-local static, so it is made on first use and shared by all windows of the
// program. While it is empty, AskFile opens the real file dialogs.
TDatenImp::TFileDialogHook& DialogHook() {
  static TDatenImp::TFileDialogHook hook;
  return hook;
}

const QString kPresetFilter = QStringLiteral("Voreinstellungen (*.IMP)");

}  // namespace

// Replaces the hook for the whole process, not for one window; passing an empty function brings
// the normal dialogs back.
void TDatenImp::SetFileDialogHook(TFileDialogHook hook) { DialogHook() = std::move(hook); }

TDatenImp::TDatenImp(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("DatenImp"));
  setWindowTitle(QStringLiteral("Datenimport"));
  setProperty("HelpContext", kHelpContext);
  setAttribute(Qt::WA_DeleteOnClose);
  setMinimumSize(608, 460);
  // Without the global FormControll there is no run object. The window still opens then, but the
  // target list gets no table and the import command returns at once, so each use of FRun has to
  // test it first.
  FRun = FormControll ? std::make_unique<TRun>(*FormControll) : nullptr;
  QString error;
  // The folder found here is where the dialogs for sources and presets start, and LoadPreset
  // resolves a source name without a folder against it.
  FExchange = PosImport::ExchangeFolder(BTRVI::Pfad[10], BTRVI::RootPath, &error);

  auto* main = new QVBoxLayout(this);
  auto* head = new QGridLayout;
  main->addLayout(head);
  int row = 0;
  // Puts a caption in column 0 of the current row and leaves the row counter alone. The last
  // widget placed in a row advances it with row++, so a control added to a row must come before
  // that one.
  const auto label = [&](const char* text) {
    auto* l = new QLabel(QString::fromUtf8(text), this);
    head->addWidget(l, row, 0);
    return l;
  };
  label("Voreinstellung:");
  Voreinstellung = new QLineEdit(this);
  Voreinstellung->setObjectName(QStringLiteral("Voreinstellung"));
  Voreinstellung->setReadOnly(true);
  head->addWidget(Voreinstellung, row, 1, 1, 3);
  SBVoreinstellung = new QPushButton(QStringLiteral("&Suchen / Laden"), this);
  SBVoreinstellung->setObjectName(QStringLiteral("SBVoreinstellung"));
  head->addWidget(SBVoreinstellung, row++, 4);

  label("Datenart:");
  CBAccess = new QComboBox(this);
  CBAccess->setObjectName(QStringLiteral("CBAccess"));
  CBAccess->addItems(KindItems());
  head->addWidget(CBAccess, row++, 1, 1, 2);

  label("Datenquelle:");
  Datenquelle = new QLineEdit(this);
  Datenquelle->setObjectName(QStringLiteral("Datenquelle"));
  head->addWidget(Datenquelle, row, 1, 1, 2);
  SBSucheQuelle = new QPushButton(QStringLiteral("&Suchen"), this);
  SBSucheQuelle->setObjectName(QStringLiteral("SBSucheQuelle"));
  head->addWidget(SBSucheQuelle, row, 3);
  SBShowMask = new QPushButton(QStringLiteral("Gerätemaske anzeigen"), this);
  SBShowMask->setObjectName(QStringLiteral("SBShowMask"));
  head->addWidget(SBShowMask, row++, 4);

  label("Trennzeichen:");
  CBTrennzeichen = new QComboBox(this);
  CBTrennzeichen->setObjectName(QStringLiteral("CBTrennzeichen"));
  CBTrennzeichen->addItems({QStringLiteral("TAB"), QStringLiteral(";"), QStringLiteral(","), QStringLiteral("|")});
  // Index 1 is the semicolon; LoadPreset falls back to the same entry when a preset names a
  // separator that is not in this list.
  CBTrennzeichen->setCurrentIndex(1);
  head->addWidget(CBTrennzeichen, row, 1);
  CB1Zeile = new QCheckBox(QStringLiteral("1. Zeile enthält Daten"), this);
  CB1Zeile->setObjectName(QStringLiteral("CB1Zeile"));
  head->addWidget(CB1Zeile, row, 2);
  CBDosWin = new QCheckBox(QStringLiteral("Dos->Win Konvertierung "), this);
  CBDosWin->setObjectName(QStringLiteral("CBDosWin"));
  head->addWidget(CBDosWin, row, 3);
  CBLohn = new QCheckBox(QStringLiteral("Lohnpreis berechnen"), this);
  CBLohn->setObjectName(QStringLiteral("CBLohn"));
  head->addWidget(CBLohn, row++, 4);

  label("ab Zeile lesen:");
  AbZeile = new QLineEdit(QStringLiteral("0"), this);
  AbZeile->setObjectName(QStringLiteral("AbZeile"));
  AbZeile->setMaxLength(6);
  // Six digits and the range 0 to 999999 keep typed numbers well inside an int, and an empty field
  // reads as 0 through toInt.
  AbZeile->setValidator(new QIntValidator(0, 999999, AbZeile));
  head->addWidget(AbZeile, row, 1);
  CBAN = new QCheckBox(QStringLiteral("Alphanum. Werte in \""), this);
  CBAN->setObjectName(QStringLiteral("CBAN"));
  head->addWidget(CBAN, row, 2);
  CBPflege = new QCheckBox(QStringLiteral("Datenpflege zulassen"), this);
  CBPflege->setObjectName(QStringLiteral("CBPflege"));
  head->addWidget(CBPflege, row++, 3);
  head->setColumnStretch(2, 1);

  PageControl = new QTabWidget(this);
  PageControl->setObjectName(QStringLiteral("PageControl1"));
  main->addWidget(PageControl, 1);

  TabUebernahme = new QWidget;
  auto* tab = new QHBoxLayout(TabUebernahme);
  auto* sourceBox = new QVBoxLayout;
  sourceBox->addWidget(new QLabel(QStringLiteral("Spalten der Quelle"), TabUebernahme));
  VonListBox = new QListWidget(TabUebernahme);
  VonListBox->setObjectName(QStringLiteral("VonListBox"));
  VonListBox->setSelectionMode(QAbstractItemView::ExtendedSelection);
  sourceBox->addWidget(VonListBox);
  tab->addLayout(sourceBox, 2);
  FieldsDialog = new TACFieldsDialog(TabUebernahme, true);
  // The filter lets this window notice when the field list is shown again, which is when the
  // mask's fields have to be restored.
  FieldsDialog->installEventFilter(this);
  tab->addWidget(FieldsDialog, 2);
  auto* buttons = new QVBoxLayout;
  SBZuweisen = new QPushButton(QStringLiteral("Zuweisen >"), TabUebernahme);
  SBZuweisen->setObjectName(QStringLiteral("SBZuweisen"));
  SBLoeschen = new QPushButton(QStringLiteral("<Löschen"), TabUebernahme);
  SBLoeschen->setObjectName(QStringLiteral("SBLoeschen"));
  SBReihenfolge = new QPushButton(QStringLiteral("&Reihenfolge"), TabUebernahme);
  SBReihenfolge->setObjectName(QStringLiteral("SBReihenfolge"));
  buttons->addStretch();
  buttons->addWidget(SBZuweisen);
  buttons->addWidget(SBLoeschen);
  buttons->addWidget(SBReihenfolge);
  buttons->addStretch();
  tab->addLayout(buttons);
  auto* writeBox = new QVBoxLayout;
  writeBox->addWidget(new QLabel(QStringLiteral("Verbindungen"), TabUebernahme));
  WriteList = new QListWidget(TabUebernahme);
  WriteList->setObjectName(QStringLiteral("WriteList"));
  writeBox->addWidget(WriteList, 1);
  PanelKzuw = new QFrame(TabUebernahme);
  PanelKzuw->setObjectName(QStringLiteral("PanelKzuw"));
  PanelKzuw->setFrameShape(QFrame::StyledPanel);
  auto* k = new QGridLayout(PanelKzuw);
  k->addWidget(new QLabel(QStringLiteral("Konstantenzuweisung"), PanelKzuw), 0, 0, 1, 2);
  KonstanteHint = new QLabel(QStringLiteral("Welchen Wert wollen Sie der \"Konstante\" zuweisen?"), PanelKzuw);
  k->addWidget(KonstanteHint, 1, 0, 1, 2);
  Konstante = new QLineEdit(PanelKzuw);
  Konstante->setObjectName(QStringLiteral("Konstante"));
  Konstante->setMaxLength(40);
  k->addWidget(Konstante, 2, 0, 1, 2);
  SBUebernahme = new QPushButton(QStringLiteral("Übernehmen"), PanelKzuw);
  SBUebernahme->setObjectName(QStringLiteral("SBUebernahme"));
  SpBAbbruch = new QPushButton(QStringLiteral("Abbruch"), PanelKzuw);
  SpBAbbruch->setObjectName(QStringLiteral("SpBAbbruch"));
  k->addWidget(SBUebernahme, 3, 0);
  k->addWidget(SpBAbbruch, 3, 1);
  writeBox->addWidget(PanelKzuw);
  tab->addLayout(writeBox, 3);
  PageControl->addTab(TabUebernahme, QStringLiteral("Übernahmeparameter"));

  TabDatenansicht = new QWidget;
  auto* view = new QVBoxLayout(TabDatenansicht);
  Memo1 = new QPlainTextEdit(TabDatenansicht);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  view->addWidget(Memo1, 1);
  SBDatenlesen = new QPushButton(QStringLiteral("Daten kompl. lesen"), TabDatenansicht);
  SBDatenlesen->setObjectName(QStringLiteral("SBDatenlesen"));
  view->addWidget(SBDatenlesen, 0, Qt::AlignLeft);
  PageControl->addTab(TabDatenansicht, QStringLiteral("Datenansicht"));

  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  main->addWidget(ProgressBar1);

  ToolBar = new QToolBar(this);
  ToolBar->setObjectName(QStringLiteral("ZRToolBar1"));
  ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  ZRTBB_Import = ToolBar->addAction(QStringLiteral("&Importieren"));
  ZRTBB_Import->setObjectName(QStringLiteral("ZRTBB_Import"));
  ZRTBB_Speichern = ToolBar->addAction(QStringLiteral("&Speichern"));
  ZRTBB_Speichern->setObjectName(QStringLiteral("ZRTBB_Speichern"));
  ZRTBBAbbruch = ToolBar->addAction(QStringLiteral("&Abbruch"));
  ZRTBBAbbruch->setObjectName(QStringLiteral("ZRTBBAbbruch"));
  // This empty expanding widget takes up the free width of the tool bar and so pushes the close
  // command to the far end.
  ZRTBB_Leer = new QWidget(ToolBar);
  ZRTBB_Leer->setObjectName(QStringLiteral("ZRTBB_Leer"));
  ZRTBB_Leer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  ToolBar->addWidget(ZRTBB_Leer);
  ZRTBB_Beenden = ToolBar->addAction(QStringLiteral("&Beenden"));
  ZRTBB_Beenden->setObjectName(QStringLiteral("ZRTBB_Beenden"));
  main->addWidget(ToolBar);

  FPosition = new TFormPosition(this);
  FPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_KZWartung.INI");
  FPosition->Bereich = QStringLiteral("DatenImp");

  // The connections come after all controls exist and have their start values. Made earlier,
  // filling the combo boxes above would already run handlers that touch widgets not yet created.
  connect(SBVoreinstellung, &QPushButton::clicked, this, &TDatenImp::SBVoreinstellungClick);
  connect(CBAccess, &QComboBox::currentIndexChanged, this, [this] { CBAccessChange(); });
  connect(SBSucheQuelle, &QPushButton::clicked, this, &TDatenImp::SBSucheQuelleClick);
  connect(Datenquelle, &QLineEdit::textChanged, this, [this] { DatenquelleChange(); });
  // These boxes take part in how the source is read, so a change marks the settings as modified
  // and also reads the caption line again.
  for (QCheckBox* c : {CBDosWin, CBAN, CB1Zeile})
    connect(c, &QCheckBox::toggled, this, [this] {
      SetModified(true);
      ReadSourceColumns();
    });
  // The wage option has no influence on the source text, so it marks the settings as modified
  // without opening the file again.
  connect(CBLohn, &QCheckBox::toggled, this, [this] { SetModified(true); });
  connect(CBTrennzeichen, &QComboBox::currentIndexChanged, this, [this] {
    SetModified(true);
    ReadSourceColumns();
  });
  // Reacting to the end of editing, not to each keystroke, avoids opening the source file again
  // for every digit typed.
  connect(AbZeile, &QLineEdit::editingFinished, this, [this] {
    SetModified(true);
    ReadSourceColumns();
  });
  connect(SBShowMask, &QPushButton::clicked, this, &TDatenImp::SBShowMaskClick);
  connect(VonListBox, &QListWidget::itemSelectionChanged, this, &TDatenImp::UpdateAssignButton);
  connect(VonListBox, &QListWidget::currentRowChanged, this, &TDatenImp::UpdateAssignButton);
  connect(FieldsDialog->ListBox1, &QListWidget::currentRowChanged, this, &TDatenImp::UpdateAssignButton);
  connect(SBZuweisen, &QPushButton::clicked, this, &TDatenImp::SBZuweisenClick);
  connect(SBUebernahme, &QPushButton::clicked, this, &TDatenImp::SBUebernahmeClick);
  connect(SpBAbbruch, &QPushButton::clicked, this, &TDatenImp::SpBAbbruchClick);
  connect(SBLoeschen, &QPushButton::clicked, this, &TDatenImp::SBLoeschenClick);
  connect(SBReihenfolge, &QPushButton::clicked, this, &TDatenImp::SBReihenfolgeClick);
  // The row is -1 when nothing is current, for example after the list was cleared. The test r >= 0
  // must stay in front, because item(r) would then give a null pointer. Reordering needs at least
  // two joined pieces, hence the search for an ampersand.
  connect(WriteList, &QListWidget::currentRowChanged, this, [this](int r) {
    SBLoeschen->setEnabled(r >= 0);
    SBReihenfolge->setEnabled(r >= 0 && WriteList->item(r)->text().contains(QLatin1Char('&')));
  });
  connect(SBDatenlesen, &QPushButton::clicked, this, &TDatenImp::SBDatenlesenClick);
  connect(ZRTBB_Import, &QAction::triggered, this, &TDatenImp::ZRTBB_ImportClick);
  connect(ZRTBB_Speichern, &QAction::triggered, this, &TDatenImp::ZRTBB_SpeichernClick);
  connect(ZRTBBAbbruch, &QAction::triggered, this, &TDatenImp::ZRTBBAbbruchClick);
  connect(ZRTBB_Beenden, &QAction::triggered, this, &TDatenImp::ZRTBB_BeendenClick);
}

TDatenImp::~TDatenImp() = default;

bool TDatenImp::eventFilter(QObject* watched, QEvent* event) {
  // The field list fills itself again whenever it is shown (a change of tab): the mask's
  // fields are put back in place of the block's once it has.
  if (watched == FieldsDialog && event->type() == QEvent::Show)
    QMetaObject::invokeMethod(this, [this] { ApplyDeviceTargets(); }, Qt::QueuedConnection);
  return QWidget::eventFilter(watched, event);
}

// Qt sends a show event each time the window reappears, but the start state may be set only once,
// or mappings already entered would be lost. FShown is set before FormShow because CBAccessChange,
// called from there, tests it.
void TDatenImp::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TDatenImp::FormShow() {
  FPosition->RestorePosition();
  SBZuweisen->setEnabled(false);
  SBLoeschen->setEnabled(false);
  SBReihenfolge->setEnabled(false);
  CBLohn->setEnabled(false);
  // The data view stays hidden until DatenquelleChange finds that the source names an existing
  // file.
  PageControl->setTabVisible(PageControl->indexOf(TabDatenansicht), false);
  FModified = FCancel = FLoading = FImporting = false;
  ZRTBBAbbruch->setVisible(false);
  PanelKzuw->setVisible(false);
  ZRTBB_Speichern->setEnabled(false);
  SBShowMask->setVisible(false);
  WriteList->clear();
  FPending.clear();
  FMask.clear();
  // This fills the target list for the kind preset in the combo box. It also marks the settings as
  // modified, so the flag has to be cleared after it, not before.
  CBAccessChange();
  SetModified(false);
}

// All file questions of the window go through here, so a hook can answer them without a display.
// An empty result means that nothing was chosen.
QString TDatenImp::AskFile(bool save, const QString& title, const QString& folder, const QString& filter) {
  if (DialogHook()) return DialogHook()(save, title, folder, filter);
  return save ? QFileDialog::getSaveFileName(this, title, folder, filter)
              : QFileDialog::getOpenFileName(this, title, folder, filter);
}

// Keeps the flag and the save command in step; setting FModified directly would leave the button
// in the wrong state.
void TDatenImp::SetModified(bool on) {
  FModified = on;
  ZRTBB_Speichern->setEnabled(on);
}

// The table has to be assigned before the field list fills itself, and the mask's fields are added
// afterwards because that filling would otherwise replace them. Callers must have settled FMask by
// then.
void TDatenImp::FillTargets() {
  const int kind = CBAccess->currentIndex();
  FieldsDialog->VAccess = FRun ? FRun->Target(kind) : nullptr;
  FieldsDialog->FormShow();
  ApplyDeviceTargets();
}

// Can run several times on the same list, from FillTargets and again after a show event. Removing
// the two block fields finds nothing the second time, and a mask field is added only if no entry
// has exactly that text, so nothing is doubled.
void TDatenImp::ApplyDeviceTargets() {
  const int kind = CBAccess->currentIndex();
  if (kind != dkGeraetedaten && kind != dkMessdaten) return;
  // The device block's two fields stand for the mask's fields.
  for (int i = FieldsDialog->ListBox1->count() - 1; i >= 0; --i) {
    const QString name = FieldsDialog->ListBox1->item(i)->text();
    if (name.compare(QLatin1String("TLen"), Qt::CaseInsensitive) == 0 ||
        name.compare(QLatin1String("Daten"), Qt::CaseInsensitive) == 0)
      delete FieldsDialog->ListBox1->takeItem(i);
  }
  QString error;
  if (!FMask.isEmpty() && FRun)
    if (TDMGeraet* dm = FRun->Devices(FMask, &error))
      for (const QString& item : DeviceTargets(*dm))
        if (FieldsDialog->ListBox1->findItems(item, Qt::MatchExactly).isEmpty()) FieldsDialog->ListBox1->addItem(item);
}

// Adapts the window to the chosen kind. The mask is settled first, by keeping, asking or dropping
// it, because both the mask button and the target list depend on it. Existing mappings are cleared
// since their targets belong to the former kind; while a preset loads they are kept, because
// LoadPreset has already filled them in.
void TDatenImp::CBAccessChange() {
  const int kind = CBAccess->currentIndex();
  if (!FLoading) WriteList->clear();
  CBLohn->setEnabled(kind == dkMaterial || kind == dkLeistungen);
  CBPflege->setChecked(false);
  CBPflege->setVisible(kind == dkMaterial || kind == dkLieferantenpreise);
  const bool device = kind == dkGeraetedaten || kind == dkMessdaten;
  // Leaving the device kinds forgets the mask, so coming back to one of them asks for it again.
  if (!device) FMask.clear();
  if (device && FMask.isEmpty() && FShown) {
    const bool g = kind == dkGeraetedaten;
    // The file name X.MSK is only a placeholder: the path is built for it and then cut back to the
    // folder in which the dialog starts.
    QString folder = QFileInfo(TDMGeraet::DeviceFormPath(QStringLiteral("X.MSK"))).absolutePath();
    const QString chosen = AskFile(false, g ? QStringLiteral("Gerätemaske laden") : QStringLiteral("Messmaske laden"),
                                   folder, g ? QStringLiteral("Gerätemaske(*.MSK)") : QStringLiteral("Messmaske (*.MES)"));
    // Only the bare file name is kept, which is also the form in which the preset stores the mask.
    if (!chosen.isEmpty()) FMask = QFileInfo(chosen).fileName();
  }
  if (device && !FMask.isEmpty() && FRun) {
    QString error;
    // The mask is loaded once here to find out whether it can be used. If that fails, the reason
    // is shown and the name dropped, so the mask button stays hidden and FillTargets adds no mask
    // fields.
    if (!FRun->Devices(FMask, &error)) {
      Messages::ShowInformation(error);
      FMask.clear();
    }
  }
  SBShowMask->setVisible(device && !FMask.isEmpty());
  FillTargets();
  UpdateAssignButton();
  SetModified(true);
}

void TDatenImp::SBSucheQuelleClick() {
  const QString chosen =
      AskFile(false, QStringLiteral("Datenquelle"), FExchange, QStringLiteral("Importdatei (*.TXT *.CSV *.txt *.csv *)"));
  Datenquelle->setText(chosen);
}

// Runs on every change of the text, typed or set by code, so half-typed paths are normal here.
// They hide the data view without a message; only an existing file is read for its captions and
// preview.
void TDatenImp::DatenquelleChange() {
  SetModified(true);
  const bool exists = QFileInfo(Datenquelle->text().trimmed()).isFile();
  PageControl->setTabVisible(PageControl->indexOf(TabDatenansicht), exists);
  if (!exists) {
    Memo1->clear();
    return;
  }
  ReadSourceColumns();
  ShowSourceData(false);
}

// Opens the file anew on each call and shows its captions as the source list. It does nothing
// while a preset loads, because each control set there would otherwise trigger a read with half of
// the old options; LoadPreset calls it once at the end.
void TDatenImp::ReadSourceColumns() {
  if (FLoading) return;
  const QString path = Datenquelle->text().trimmed();
  if (path.isEmpty()) return;
  if (!QFileInfo(path).isFile()) {
    Messages::ShowInformation(SourceMissingText());
    return;
  }
  TImportTextFile file;
  QString error;
  VonListBox->clear();
  if (!file.Open(path, TRun::kMaxMegabytes, CBDosWin->isChecked(), &error)) {
    Messages::ShowInformation(error);
    return;
  }
  // With 0 in the field the captions come from the first line, index 0; with 3, three lines are
  // skipped and index 3 is used. A file with too few lines gives an empty caption line instead of
  // a read past its end.
  const int skip = LinesBeforeCaptions(AbZeile->text().toInt());
  const QString captions = skip < file.LineCount() ? file.Line(skip) : QString();
  VonListBox->addItems(SourceColumns(captions, ImportMapping::SeparatorChar(CBTrennzeichen->currentText()),
                                     CBAN->isChecked()));
  UpdateAssignButton();
}

// Shows the first 51 lines, or all of them on request. The size limit is tested before opening and
// applies to both cases, as the text is built in memory as a whole.
void TDatenImp::ShowSourceData(bool all) {
  const QString path = Datenquelle->text().trimmed();
  Memo1->clear();
  if (QFileInfo(path).size() > kMaxViewBytes) {
    Messages::ShowInformation(QStringLiteral("Arbeitsspeicher reicht nicht aus um alle Daten anzuzeigen!"));
    return;
  }
  TImportTextFile file;
  QString error;
  if (!file.Open(path, TRun::kMaxMegabytes, CBDosWin->isChecked(), &error)) {
    Memo1->setPlainText(error);
    return;
  }
  const int n = all ? file.LineCount() : std::min(file.LineCount(), 51);
  QStringList lines;
  for (int i = 0; i < n; ++i) {
    lines << file.Line(i);
    // After every 1000 lines the bar moves one step and waiting events are handled. At i = 999 it
    // shows 1, at i = 99999 it shows 100, and at i = 100999 it starts again at 1, since it shows
    // activity and not a share of the total.
    if (i % 1000 == 999) {
      ProgressBar1->setValue((i / 1000) % 100 + 1);
      QCoreApplication::processEvents();
    }
  }
  ProgressBar1->setValue(0);
  Memo1->setPlainText(lines.join(QLatin1Char('\n')));
}

void TDatenImp::SBDatenlesenClick() { ShowSourceData(true); }

// A source counts when it is either current or selected, matching the fallback in SBZuweisenClick;
// a target has to be current.
void TDatenImp::UpdateAssignButton() {
  const bool source = VonListBox->currentItem() || !VonListBox->selectedItems().isEmpty();
  SBZuweisen->setEnabled(source && FieldsDialog->ListBox1->currentItem());
}

// Joins the selected columns in list order, not in the order of clicking. Selecting "01 | Name"
// and "02 | Ort" with target T gives "01 | Name & 02 | Ort > T"; the order can be changed later
// with SBReihenfolgeClick. Without a selection the current row is used.
void TDatenImp::SBZuweisenClick() {
  QListWidgetItem* target = FieldsDialog->ListBox1->currentItem();
  if (!target) return;
  QStringList pieces;
  for (int i = 0; i < VonListBox->count(); ++i)
    if (VonListBox->item(i)->isSelected()) pieces << VonListBox->item(i)->text();
  if (pieces.isEmpty() && VonListBox->currentItem()) pieces << VonListBox->currentItem()->text();
  if (pieces.isEmpty()) return;
  SetModified(true);
  AddMapping(pieces.join(QStringLiteral(" & ")) + QStringLiteral(" > ") + target->text());
}

// A line with the constant is not finished yet: it waits in FPending while the panel asks for the
// value, and enters WriteList only through SBUebernahmeClick. Other lines are added at once.
void TDatenImp::AddMapping(const QString& line) {
  if (line.contains(QLatin1String("KONSTANTE"))) {
    FPending = line;
    Konstante->clear();
    PanelKzuw->setVisible(true);
    Konstante->setFocus();
    return;
  }
  WriteList->addItem(line);
}

void TDatenImp::SBUebernahmeClick() {
  if (FPending.isEmpty()) return;
  QString line = FPending;
  // The 9 is the length of the word KONSTANTE, and just its first occurrence is replaced. With the
  // input 19, "00 | KONSTANTE > T" becomes "00 | 19 > T". The word is sure to be found, because
  // AddMapping sets FPending only for lines containing it.
  line.replace(line.indexOf(QLatin1String("KONSTANTE")), 9, Konstante->text());
  FPending.clear();
  PanelKzuw->setVisible(false);
  WriteList->addItem(line);
  SetModified(true);
}

void TDatenImp::SpBAbbruchClick() {
  FPending.clear();
  PanelKzuw->setVisible(false);
}

void TDatenImp::SBLoeschenClick() {
  const int r = WriteList->currentRow();
  if (r < 0) return;
  // takeItem hands the entry over to the caller, so it must be deleted here.
  delete WriteList->takeItem(r);
  SetModified(true);
}

// Moves the last piece to the front and leaves the target alone: "01 | A & 02 | B & 03 | C > T"
// becomes "03 | C & 01 | A & 02 | B > T". Pressing again goes on rotating, so after three presses
// this line is back in its first order.
void TDatenImp::SBReihenfolgeClick() {
  QListWidgetItem* item = WriteList->currentItem();
  if (!item || !item->text().contains(QLatin1Char('&'))) return;
  const QString line = item->text();
  const qsizetype gt = line.indexOf(QLatin1Char('>'));
  const QString pieces = gt < 0 ? line : line.left(gt);
  const QString target = gt < 0 ? QString() : line.mid(gt);
  const qsizetype amp = pieces.lastIndexOf(QLatin1Char('&'));
  const QString last = pieces.mid(amp + 1).trimmed();
  const QString rest = pieces.left(amp).trimmed();
  item->setText(last + QStringLiteral(" & ") + rest + QLatin1Char(' ') + target);
  SetModified(true);
}

TPreset TDatenImp::CurrentPreset() const {
  TPreset p;
  p.Kind = CBAccess->currentText();
  p.Source = Datenquelle->text().trimmed();
  p.Mask = FMask;
  p.Separator = CBTrennzeichen->currentText();
  p.StartLine = AbZeile->text().toInt();
  p.FirstLineData = CB1Zeile->isChecked();
  p.DosWin = CBDosWin->isChecked();
  p.Quotes = CBAN->isChecked();
  p.Wage = CBLohn->isChecked();
  for (int i = 0; i < WriteList->count(); ++i) p.Mappings << WriteList->item(i)->text();
  return p;
}

// Starts from the preset values and then corrects them by the state of the controls. The wage box
// keeps its tick when another kind disables it, so it counts only while enabled. Maintenance is
// not part of a preset and is taken from its box alone.
TOptions TDatenImp::CurrentOptions() const {
  TOptions o = TOptions::FromPreset(CurrentPreset());
  o.Kind = CBAccess->currentIndex();
  o.Wage = CBLohn->isEnabled() && CBLohn->isChecked();
  o.Maintenance = CBPflege->isVisible() && CBPflege->isChecked();
  return o;
}

// Returns true only when the file was written. A cancelled dialog or a failed write leaves the
// modified flag as it was, so the settings still count as unsaved.
bool TDatenImp::SavePreset() {
  const QString chosen = AskFile(true, QStringLiteral("Voreinstellungen speichern!"), FExchange, kPresetFilter);
  if (chosen.isEmpty()) return false;
  QString path = chosen;
  // A name typed without an ending gets .IMP, so that the preset filter finds it again; an ending
  // given by the user is kept.
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".IMP");
  QString error;
  if (!WritePreset(path, CurrentPreset(), &error)) {
    Messages::ShowError(error);
    return false;
  }
  Voreinstellung->setText(path);
  SetModified(false);
  return true;
}

void TDatenImp::ZRTBB_SpeichernClick() { SavePreset(); }

void TDatenImp::SBVoreinstellungClick() {
  const QString chosen = AskFile(false, QStringLiteral("Voreinstellungen laden"), FExchange, kPresetFilter);
  if (chosen.isEmpty()) {
    // After a cancel the field shows the exchange folder, and the settings in the window stay as
    // they are.
    Voreinstellung->setText(FExchange);
    return;
  }
  LoadPreset(chosen);
}

// Reads the preset completely before touching any control, so an unreadable file changes nothing.
// The order below matters: FLoading protects the mappings and holds back column reads, and the
// mask is set before the kind so that CBAccessChange finds it and does not ask.
void TDatenImp::LoadPreset(const QString& path) {
  TPreset p;
  QString error;
  if (!ReadPreset(path, &p, &error)) {
    Messages::ShowError(error);
    return;
  }
  FLoading = true;
  Voreinstellung->setText(path);
  WriteList->clear();
  WriteList->addItems(p.Mappings);
  FMask = p.Mask;
  // A source named without a folder lies in the data-exchange folder.
  QString source = p.Source;
  if (!source.isEmpty() && QFileInfo(source).isRelative()) source = QDir(FExchange).filePath(source);
  Datenquelle->setText(source);
  const int sep = CBTrennzeichen->findText(p.Separator);
  CBTrennzeichen->setCurrentIndex(sep < 0 ? 1 : sep);
  AbZeile->setText(QString::number(p.StartLine));
  CB1Zeile->setChecked(p.FirstLineData);
  CBDosWin->setChecked(p.DosWin);
  CBAN->setChecked(p.Quotes);
  const int kind = KindOfItem(p.Kind);
  // The combo box signals only a real change of index. For the same kind, or an unknown kind text,
  // the handler is called directly so that mask and target list are still renewed.
  if (kind >= 0 && kind != CBAccess->currentIndex())
    CBAccess->setCurrentIndex(kind);
  else
    CBAccessChange();
  // Comes after the kind, because CBAccessChange decides whether the wage box is enabled.
  CBLohn->setChecked(p.Wage && CBLohn->isEnabled());
  FLoading = false;
  ReadSourceColumns();
  // The controls set above have marked the settings as modified through their signals; just after
  // loading they match the file, so the flag is cleared last.
  SetModified(false);
}

void TDatenImp::SBShowMaskClick() {
  if (FMask.isEmpty()) return;
  TWFormGERCall call;
  call.KZ = DeviceLetter(CBAccess->currentIndex());
  call.FormFile = FMask;
  ShowWFormGER(this, call);
}

void TDatenImp::ZRTBB_ImportClick() {
  // Events are handled during an import, so this command could arrive a second time while one is
  // running; FImporting turns it away.
  if (FImporting || !FRun) return;
  if (Messages::MessageDlg(QStringLiteral("Bitte beachten sie, dass durch falsche Datenzuweisung erhebliche Fehler\r"
                                          "im Datenbestand auftreten können! Führen sie daher immer eine "
                                          "Datensicherung druch!"),
                           TMsgDlgType::mtWarning, mbOKCancel) != mrOk)
    return;
  // Options and mappings are taken from the controls once, before the first line, so changes made
  // in the window during the run do not affect it.
  TOptions options = CurrentOptions();
  if (GetFir_Para) options.TakeCompanyParameters(*GetFir_Para);
  FImporting = true;
  FCancel = false;
  ZRTBBAbbruch->setVisible(true);
  ZRTBB_Import->setEnabled(false);
  ProgressBar1->setValue(0);
  QElapsedTimer served;
  served.start();
  // Called by the run after each line. Handling events at most every 50 ms keeps the window and
  // the cancel command alive without slowing down large files; the returned FCancel then ends the
  // import. The bar shows the line number modulo 100, so it runs round repeatedly.
  FRun->OnLine = [this, &served](int line, int) {
    if (served.elapsed() >= 50) {
      ProgressBar1->setValue(line % 100);
      QCoreApplication::processEvents();
      served.restart();
    }
    return FCancel;
  };
  FLast = FRun->Import(Datenquelle->text().trimmed(), CurrentPreset().Mappings, options);
  // The callback refers to the local timer and must not outlive this method.
  FRun->OnLine = nullptr;
  FImporting = false;
  FCancel = false;
  ProgressBar1->setValue(0);
  ZRTBBAbbruch->setVisible(false);
  ZRTBB_Import->setEnabled(true);
  // A close asked for during the import was held back by closeEvent and is done now. FImporting is
  // already false, so it goes through this time, and it stands last because closing deletes the
  // window.
  if (FCloseAfterImport) close();
}

// Only sets the flag; the import sees it when its callback next returns, and that callback is also
// what lets this click arrive.
void TDatenImp::ZRTBBAbbruchClick() { FCancel = true; }

void TDatenImp::ZRTBB_BeendenClick() {
  if (FModified && Messages::MessageDlg(QStringLiteral("Daten wurden geändert!\rVoreinstellung speichern?"),
                                        TMsgDlgType::mtConfirmation, mbYesNo) == mrYes)
    SavePreset();
  // The question has been answered at this point, so the flag is cleared before closing. If an
  // import is still running, close does not end the window but leads to the cancel in closeEvent.
  FModified = false;
  close();
}

void TDatenImp::closeEvent(QCloseEvent* event) {
  if (FImporting) {
    // Closing cancels the import; the window closes once its transaction is undone.
    FCancel = true;
    FCloseAfterImport = true;
    event->ignore();
    return;
  }
  // The position is saved only when the window really closes, not on a request that was put off by
  // a running import.
  FPosition->SavePosition();
  QWidget::closeEvent(event);
}
