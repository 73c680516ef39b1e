/*
 * Runs the dialog that previews positions from a file, the clipboard or a registered source and
 * hands them to the calling editor. The constructor loads the default preset, and the first show
 * reads the source into Logic.Buffer and its preview into Memo1; SBUebClick then transfers the
 * buffer and closes the window. The settings panel edits the same Logic.Settings through its
 * controls, so SettingsToControls and ControlsToSettings must run in the right order around every
 * load. Long work serves events from its progress callback, and FBusy keeps the buttons, the menu
 * and closing locked meanwhile.
 */
#include "PosImport.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QCursor>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QVBoxLayout>

#include "BTRVIParams.h"
#include "FormPosition.h"
#include "IniFile.h"
#include "Messages.h"
#include "TPathHelper.h"
#include "ZRBoundControls.h"

namespace {

// A static inside a function exists from its first use, so the hook can be set at any point of the
// program's start. When it is set, it answers in place of the file dialogs.
TPosImpForm::TFileDialogHook& FileDialogHook() {
  static TPosImpForm::TFileDialogHook hook;
  return hook;
}

// Shared by all windows. An empty function in it means that the source is not available, and
// UpdateButtons then disables its button.
TPosImportSources& Sources() {
  static TPosImportSources sources;
  return sources;
}

const QString kPresetFilter = QStringLiteral("Voreinstellung (*.PIM)");
const QString kSourceFilter = QStringLiteral("Importdatei (*.KZA *.TXT *.CSV *.TMP *.*)");

QPushButton* Button(const QString& text, const char* name, QWidget* parent) {
  auto* b = new QPushButton(text, parent);
  b->setObjectName(QLatin1String(name));
  // Otherwise Enter in one of the line edits would also click a button of the dialog.
  b->setAutoDefault(false);
  return b;
}

}  // namespace

// The sources are looked up again at each click and button update, so a change also reaches a
// window that is already open.
void SetPosImportSources(TPosImportSources sources) { Sources() = std::move(sources); }
const TPosImportSources& PosImportSources() { return Sources(); }

void TPosImpContext::ServeEvents() {
  // The first call only starts the clock: short work serves no events at all.
  if (!FLastServe.isValid()) {
    FLastServe.start();
    return;
  }
  // At most one round of events per 50 ms: with calls at 0, 20 and 60 ms the first starts the
  // clock, the second returns and the third serves.
  if (FLastServe.elapsed() < 50) return;
  // User input is delivered here in the middle of the caller's work, which is why reading and
  // transfer set FBusy beforehand. The clock restarts afterwards, so time spent on the events does
  // not count.
  QApplication::processEvents();
  FLastServe.restart();
}

void TPosImpForm::SetFileDialogHook(TFileDialogHook hook) { FileDialogHook() = std::move(hook); }

// ---- FormCreate ----

TPosImpForm::TPosImpForm(QWidget* owner, TPosImpCall& call)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), FCall(call) {
  setObjectName(QStringLiteral("PosImpForm"));
  setWindowTitle(QStringLiteral("Positionsimport"));
  setMinimumSize(690, 250);
  resize(860, 420);  // a preview line whole
  FPlacement = new TFormPosition(this);
  FPlacement->IniFileName = BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini");
  FPlacement->Bereich = QStringLiteral("PosImp");
  // Stands until FormShow finds a stored folder.
  FLtzDir = QDir::homePath();
  // The call's flags are the editor's: it has set them before the window exists.
  Logic.XmlMode = false;

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  // The panels come before the context below, which takes the pointers to the preview and the
  // progress bar that they create.
  BuildTransferPanel();
  BuildSettingsPanel();
  layout->addWidget(PanelTrans);
  layout->addWidget(PanelEinstellung);
  PanelEinstellung->hide();

  // The context gives the registered sources access to this window's own objects. These are
  // pointers into the window, so they must not be kept beyond its life.
  FContext.Window = this;
  FContext.Call = &FCall;
  FContext.Logic = &Logic;
  FContext.Preview = Memo1;
  FContext.Progress = ProgressBar1;
  FContext.LtzDir = &FLtzDir;
  FContext.Close = [this] { Beenden(); };
  // An empty string means that the user cancelled. The hook's first argument is false for opening
  // and true for saving.
  FContext.AskOpenFile = [this](const QString& folder, const QString& filter, const QString& title) {
    if (FileDialogHook()) return FileDialogHook()(false, folder, filter);
    QFileDialog dialog(this, title, folder, filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
    return dialog.selectedFiles().first();
  };

  QString error;
  Logic.ExchangeDir = PosImport::ExchangeFolder(BTRVI::Pfad[10], BTRVI::RootPath, &error);
  if (!error.isEmpty()) Report(error);
  // File names are appended directly to ExchangeDir throughout, so it has to end with a separator.
  // An empty one means that there is no folder, and no preset is loaded.
  if (!Logic.ExchangeDir.isEmpty()) LoadPreset(Logic.ExchangeDir + PosImport::kDefaultPreset);
  UpdateButtons();
}

TPosImpForm::~TPosImpForm() = default;

void TPosImpForm::BuildTransferPanel() {
  PanelTrans = new QFrame(this);
  PanelTrans->setObjectName(QStringLiteral("PanelTrans"));
  auto* v = new QVBoxLayout(PanelTrans);
  v->setContentsMargins(0, 0, 0, 0);
  Memo1 = new QPlainTextEdit(PanelTrans);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  QFont font(QStringLiteral("Courier New"));
  font.setStyleHint(QFont::TypeWriter);
  // The preview needs characters of equal width; where the named font resolves to a proportional
  // one, the system's fixed font takes its place.
  if (!QFontInfo(font).fixedPitch()) font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  Memo1->setFont(font);
  Memo1->setContextMenuPolicy(Qt::NoContextMenu);
  // Mouse events of a text edit arrive at its viewport, not at the edit itself. The filter opens
  // the preset menu on a right click, so the edit's own context menu is switched off above.
  Memo1->viewport()->installEventFilter(this);
  v->addWidget(Memo1, 1);
  ProgressBar1 = new QProgressBar(PanelTrans);
  ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
  ProgressBar1->hide();
  v->addWidget(ProgressBar1);
  auto* bar = new QHBoxLayout;
  bar->setSpacing(2);
  SBUeb = Button(QStringLiteral("&Übernahme"), "SBUeb", PanelTrans);
  SBZAblage = Button(QStringLiteral("&Zwischenablage"), "SBZAblage", PanelTrans);
  sbFunktionen = Button(QStringLiteral("Funktionen"), "sbFunktionen", PanelTrans);
  SB_UGL = Button(QStringLiteral("UGL-Import"), "SB_UGL", PanelTrans);
  sb_UGS = Button(QStringLiteral("UGS-Import"), "sb_UGS", PanelTrans);
  sb_Vorlek = Button(QStringLiteral("Vorlek-Import"), "sb_Vorlek", PanelTrans);
  sb_LTZ = Button(QStringLiteral("LTZ-Import"), "sb_LTZ", PanelTrans);
  SBEnde = Button(QStringLiteral("&Beenden"), "SBEnde", PanelTrans);
  for (QPushButton* b : {SBUeb, SBZAblage, sbFunktionen, SB_UGL, sb_UGS, sb_Vorlek, sb_LTZ}) bar->addWidget(b);
  bar->addStretch(1);
  bar->addWidget(SBEnde);
  v->addLayout(bar);

  connect(SBUeb, &QPushButton::clicked, this, &TPosImpForm::SBUebClick);
  connect(SBZAblage, &QPushButton::clicked, this, &TPosImpForm::SBZAblageClick);
  connect(sbFunktionen, &QPushButton::clicked, this, &TPosImpForm::sbFunktionenClick);
  connect(SBEnde, &QPushButton::clicked, this, &TPosImpForm::Beenden);
  // UGL and UGS share one source function; the flag is false for UGL and true for UGS.
  connect(SB_UGL, &QPushButton::clicked, this, [this] {
    if (Sources().Wholesaler) Sources().Wholesaler(Context(), false);
    UpdateButtons();
  });
  connect(sb_UGS, &QPushButton::clicked, this, [this] {
    if (Sources().Wholesaler) Sources().Wholesaler(Context(), true);
    UpdateButtons();
  });
  connect(sb_Vorlek, &QPushButton::clicked, this, [this] {
    // XML mode starts only when the source reports a choice; a cancelled one leaves the mode as it
    // was. The button update then allows the transfer although Logic.Buffer may be empty.
    if (Sources().ChooseXml && Sources().ChooseXml(Context())) Logic.XmlMode = true;
    UpdateButtons();
  });
  connect(sb_LTZ, &QPushButton::clicked, this, [this] {
    if (Sources().Ltz) Sources().Ltz(Context());
    UpdateButtons();
  });
}

void TPosImpForm::BuildSettingsPanel() {
  PanelEinstellung = new QFrame(this);
  PanelEinstellung->setObjectName(QStringLiteral("PanelEinstellung"));
  auto* v = new QVBoxLayout(PanelEinstellung);
  v->setContentsMargins(2, 2, 2, 2);
  v->setSpacing(3);
  auto* title = new QLabel(QStringLiteral("Voreinstellung Positionsübernahme "), PanelEinstellung);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  v->addWidget(title);

  auto* grid = new QGridLayout;
  grid->setSpacing(3);
  Voreinstellung = new QLineEdit(PanelEinstellung);
  Voreinstellung->setObjectName(QStringLiteral("Voreinstellung"));
  // Shows the preset's file name; it changes by loading or saving a preset, not by typing.
  Voreinstellung->setReadOnly(true);
  SBVoreinstellung = Button(QStringLiteral("&Suchen"), "SBVoreinstellung", PanelEinstellung);
  Datenquelle = new QLineEdit(PanelEinstellung);
  Datenquelle->setObjectName(QStringLiteral("Datenquelle"));
  SBSucheQuelle = Button(QStringLiteral("&Suchen"), "SBSucheQuelle", PanelEinstellung);
  auto* presetLabel = new QLabel(QStringLiteral("Voreinstellung:"), PanelEinstellung);
  presetLabel->setBuddy(Voreinstellung);
  auto* sourceLabel = new QLabel(QStringLiteral("Datenquelle:"), PanelEinstellung);
  sourceLabel->setBuddy(Datenquelle);
  grid->addWidget(presetLabel, 0, 0);
  grid->addWidget(Voreinstellung, 0, 1, 1, 3);
  grid->addWidget(SBVoreinstellung, 0, 4);
  grid->addWidget(sourceLabel, 1, 0);
  grid->addWidget(Datenquelle, 1, 1, 1, 3);
  grid->addWidget(SBSucheQuelle, 1, 4);
  CBTrennzeichen = new QComboBox(PanelEinstellung);
  CBTrennzeichen->setObjectName(QStringLiteral("CBTrennzeichen"));
  CBTrennzeichen->addItems({QStringLiteral("TAB"), QStringLiteral(";"), QStringLiteral(",")});
  // Index 1 is the semicolon.
  CBTrennzeichen->setCurrentIndex(1);
  SE_AbZeile = new TZRSpinEdit(PanelEinstellung);
  SE_AbZeile->setObjectName(QStringLiteral("SE_AbZeile"));
  // The same range 0 to 5 is enforced again in ControlsToSettings.
  SE_AbZeile->MinValue = 0;
  SE_AbZeile->MaxValue = 5;
  SE_AbZeile->SetValue(0);
  auto* startLabel = new QLabel(QStringLiteral("Ab Zeile:"), PanelEinstellung);
  startLabel->setBuddy(SE_AbZeile);
  CBLoeschDat = new QCheckBox(QStringLiteral("Datei nach Übernahme löschen"), PanelEinstellung);
  CBLoeschDat->setObjectName(QStringLiteral("CBLoeschDat"));
  CBDosWin = new QCheckBox(QStringLiteral("Dos->Win Konvertierung "), PanelEinstellung);
  CBDosWin->setObjectName(QStringLiteral("CBDosWin"));
  CBAN = new QCheckBox(QStringLiteral("Alphanum. Werte in \""), PanelEinstellung);
  CBAN->setObjectName(QStringLiteral("CBAN"));
  CBNum = new QCheckBox(QStringLiteral("Num. Werte mit '.'"), PanelEinstellung);
  CBNum->setObjectName(QStringLiteral("CBNum"));
  grid->addWidget(CBTrennzeichen, 2, 0);
  grid->addWidget(CBLoeschDat, 2, 1, 1, 2);
  grid->addWidget(startLabel, 2, 3, Qt::AlignRight);
  grid->addWidget(SE_AbZeile, 2, 4);
  grid->addWidget(CBDosWin, 3, 1, 1, 2);
  grid->addWidget(CBAN, 3, 3, 1, 2);
  grid->addWidget(CBNum, 4, 1, 1, 2);
  grid->setColumnStretch(2, 1);
  v->addLayout(grid);

  auto* lists = new QHBoxLayout;
  lists->setSpacing(3);
  VonListBox = new QListWidget(PanelEinstellung);
  VonListBox->setObjectName(QStringLiteral("VonListBox"));
  // Several source columns can be marked; SBZuweisenClick joins them into one mapping.
  VonListBox->setSelectionMode(QAbstractItemView::MultiSelection);
  NachListBox = new QListWidget(PanelEinstellung);
  NachListBox->setObjectName(QStringLiteral("NachListBox"));
  NachListBox->addItems(PosImport::TargetNames());
  // A target is current from the start, so that an assignment has one without a prior click.
  NachListBox->setCurrentRow(0);
  NachListBox->setMaximumWidth(105);
  auto* middle = new QVBoxLayout;
  SBZuweisen = Button(QStringLiteral("Zuweisen >"), "SBZuweisen", PanelEinstellung);
  SBLoeschen = Button(QStringLiteral("<Löschen"), "SBLoeschen", PanelEinstellung);
  middle->addWidget(SBZuweisen);
  middle->addWidget(SBLoeschen);
  middle->addStretch(1);
  WriteList = new QListWidget(PanelEinstellung);
  WriteList->setObjectName(QStringLiteral("WriteList"));
  lists->addWidget(VonListBox, 3);
  lists->addWidget(NachListBox, 2);
  lists->addLayout(middle);
  lists->addWidget(WriteList, 4);
  v->addLayout(lists, 1);

  PanelKzuw = new QFrame(PanelEinstellung);
  PanelKzuw->setObjectName(QStringLiteral("PanelKzuw"));
  PanelKzuw->setFrameShape(QFrame::StyledPanel);
  auto* k = new QHBoxLayout(PanelKzuw);
  k->setContentsMargins(3, 3, 3, 3);
  Konstante = new QLineEdit(PanelKzuw);
  Konstante->setObjectName(QStringLiteral("Konstante"));
  Konstante->setMaxLength(40);
  // The filter sees the constant lose its focus and then cancels the pending mapping.
  Konstante->installEventFilter(this);
  SBUebernahme = Button(QStringLiteral("OK"), "SBUebernahme", PanelKzuw);
  SpBAbbruch = Button(QStringLiteral("Abbruch"), "SpBAbbruch", PanelKzuw);
  // As speed buttons they take no focus, so that leaving the constant means leaving the panel.
  SBUebernahme->setFocusPolicy(Qt::NoFocus);
  SpBAbbruch->setFocusPolicy(Qt::NoFocus);
  k->addWidget(Konstante, 1);
  k->addWidget(SBUebernahme);
  k->addWidget(SpBAbbruch);
  v->addWidget(PanelKzuw);
  PanelKzuw->hide();

  auto* bottom = new QHBoxLayout;
  SBSpeichern = Button(QStringLiteral("&Speichern"), "SBSpeichern", PanelEinstellung);
  SBBeenden = Button(QStringLiteral("&Beenden"), "SBBeenden", PanelEinstellung);
  bottom->addWidget(SBSpeichern);
  bottom->addStretch(1);
  bottom->addWidget(SBBeenden);
  v->addLayout(bottom);

  connect(SBVoreinstellung, &QPushButton::clicked, this, &TPosImpForm::SBVoreinstellungClick);
  connect(SBSucheQuelle, &QPushButton::clicked, this, &TPosImpForm::SBSucheQuelleClick);
  // Sent on Enter and on leaving the field, but not by setText, so filling the controls starts no
  // read.
  connect(Datenquelle, &QLineEdit::editingFinished, this, &TPosImpForm::DatenquelleExit);
  // activated comes from the user's choice alone. currentIndexChanged would also fire while
  // SettingsToControls is filling the controls, and the handler would write the half-filled panel
  // back into the settings.
  connect(CBTrennzeichen, &QComboBox::activated, this, &TPosImpForm::CBTrennzeichenClick);
  connect(SBZuweisen, &QPushButton::clicked, this, &TPosImpForm::SBZuweisenClick);
  connect(SBLoeschen, &QPushButton::clicked, this, &TPosImpForm::SBLoeschenClick);
  connect(SBUebernahme, &QPushButton::clicked, this, &TPosImpForm::SBUebernahmeClick);
  connect(SpBAbbruch, &QPushButton::clicked, this, &TPosImpForm::SpBAbbruchClick);
  connect(SBSpeichern, &QPushButton::clicked, this, &TPosImpForm::SBSpeichernClick);
  connect(SBBeenden, &QPushButton::clicked, this, &TPosImpForm::SBBeendenClick);
}

// ---- FormShow, FormClose ----

void TPosImpForm::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // A window can be shown more than once, for example after being minimised; the start-up work and
  // the first read belong to the first time.
  if (FShown) return;
  FShown = true;
  FormShow();
}

void TPosImpForm::FormShow() {
  const QString ltzIni = BTRVI::UserDataDir + QStringLiteral("_KZPfade.ini");
  if (QFileInfo::exists(ltzIni)) {
    TIniFile ini(ltzIni);
    // Without an entry the home folder is taken, and the next line writes it back so that the
    // entry exists from then on.
    FLtzDir = ini.ReadString(QStringLiteral("Import"), QStringLiteral("Pfad"), QDir::homePath());
    ini.WriteString(QStringLiteral("Import"), QStringLiteral("Pfad"), FLtzDir);
  }
  FPlacement->RestorePosition();
  // A stored size below the transfer panel's minimum is raised per side: 500 x 400 becomes 690 x
  // 400.
  if (width() < 690 || height() < 250) resize(std::max(width(), 690), std::max(height(), 250));
  // The size HideSettings returns to after the smaller settings panel.
  FOldSize = size();
  PanelEinstellung->hide();
  PanelKzuw->hide();
  PanelTrans->show();
  Memo1->setFocus();
  ReadImportFile();
}

void TPosImpForm::done(int result) {
  // Accept, reject, Esc and the window's close all end here, so this one test keeps the window
  // alive while code further up the stack still uses it.
  if (FBusy) return;  // a read or transfer is running
  FormClose();
  QDialog::done(result);
}

void TPosImpForm::FormClose() {
  // First, because it restores the transfer panel's size; otherwise the settings panel's 470 x 340
  // would be stored as the window's placement.
  HideSettings();
  FPlacement->SavePosition();
  // Stored at the end, since a source can change the folder through the context's LtzDir.
  TIniFile(BTRVI::UserDataDir + QStringLiteral("_KZPfade.ini"))
      .WriteString(QStringLiteral("Import"), QStringLiteral("Pfad"), FLtzDir);
}

void TPosImpForm::Beenden() {
  Memo1->clear();
  // Ends in done, which refuses while FBusy is set; a caller that wants the window closed has to
  // clear the flag first.
  accept();
}

void TPosImpForm::SBBeendenClick() { Beenden(); }

// ---- reports, settings and buttons ----

void TPosImpForm::Report(const QString& text) {
  // Until the first column read is over, a report goes into the preview instead of a message box,
  // so a source that cannot be read does not stop the window from opening.
  if (FirstRead) {
    Memo1->setPlainText(text);
    return;
  }
  Messages::ShowError(text);
}

void TPosImpForm::SettingsToControls() {
  const TPosImpSettings& s = Logic.Settings;
  Voreinstellung->setText(s.Voreinstellung);
  Datenquelle->setText(s.Datenquelle);
  // A separator outside the list gives -1, and the box is made editable to hold it: ";" selects
  // index 1, while "|" is entered as text.
  const int sep = CBTrennzeichen->findText(s.Trennzeichen);
  if (sep >= 0) {
    CBTrennzeichen->setCurrentIndex(sep);
  } else {
    CBTrennzeichen->setEditable(true);
    CBTrennzeichen->setEditText(s.Trennzeichen);
  }
  CBLoeschDat->setChecked(s.LoeschDat);
  CBAN->setChecked(s.Quotes);
  CBDosWin->setChecked(s.DosWin);
  CBNum->setChecked(s.NumPoint);
  SE_AbZeile->SetValue(s.AbZeile);
  // Emptied first, or the mappings of the preset before would stay in the list.
  WriteList->clear();
  WriteList->addItems(s.Mappings);
  if (!s.Datenquelle.isEmpty()) setWindowTitle(QStringLiteral("Positionsimport (%1)").arg(s.Datenquelle));
}

void TPosImpForm::ControlsToSettings() {
  // Overwrites all these settings with what the controls show. After Logic has loaded new
  // settings, SettingsToControls must therefore come first, or the old contents of the controls
  // would replace them.
  TPosImpSettings& s = Logic.Settings;
  s.Voreinstellung = Voreinstellung->text();
  s.Datenquelle = Datenquelle->text().trimmed();
  s.Trennzeichen = CBTrennzeichen->currentText();
  s.LoeschDat = CBLoeschDat->isChecked();
  s.Quotes = CBAN->isChecked();
  s.DosWin = CBDosWin->isChecked();
  s.NumPoint = CBNum->isChecked();
  s.AbZeile = std::clamp(SE_AbZeile->GetValue(), 0, 5);
  s.Mappings.clear();
  // The mappings keep the order of the list.
  for (int i = 0; i < WriteList->count(); ++i) s.Mappings << WriteList->item(i)->text();
}

void TPosImpForm::UpdateButtons() {
  const TPosImportSources& src = Sources();
  SB_UGL->setEnabled(!FBusy && bool(src.Wholesaler));
  sb_UGS->setEnabled(!FBusy && bool(src.Wholesaler));
  sb_Vorlek->setEnabled(!FBusy && bool(src.ChooseXml));
  sb_LTZ->setEnabled(!FBusy && bool(src.Ltz));
  // A transfer needs read positions, or XML mode with a source that can transfer; the latter does
  // not use the buffer.
  SBUeb->setEnabled(!FBusy && (!Logic.Buffer.empty() || (Logic.XmlMode && bool(src.TransferXml))));
  SBZAblage->setEnabled(!FBusy);
  sbFunktionen->setEnabled(!FBusy);
  SBEnde->setEnabled(!FBusy);
}

void TPosImpForm::SetBusy(bool busy) {
  // The flag is set before the buttons are updated, since their state is derived from it.
  FBusy = busy;
  UpdateButtons();
}

TPosImpContext& TPosImpForm::Context() { return FContext; }

TPosImpPace TPosImpForm::Pace() {
  // The callback holds this window, so it must not outlive it. The range is set only when the
  // total changes; a bar started with the range 0 to 0 turns from a busy display into a measured
  // one at the first call with a total.
  return [this](int done, int total) {
    if (ProgressBar1->maximum() != total) ProgressBar1->setRange(0, total);
    ProgressBar1->setValue(done);
    FContext.ServeEvents();
  };
}

QString TPosImpForm::AskFile(bool save, const QString& filter) {
  // The hook gets the same folder and filter as the dialog; an empty result means cancelled in
  // both cases.
  if (FileDialogHook()) return FileDialogHook()(save, Logic.ExchangeDir, filter);
  QFileDialog dialog(this, QString(), Logic.ExchangeDir, filter);
  dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  if (save) {
    dialog.setDefaultSuffix(QStringLiteral("PIM"));
    dialog.setOption(QFileDialog::DontConfirmOverwrite);  // the window asks itself
  }
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().first();
}

// ---- presets ----

void TPosImpForm::LoadPreset(const QString& file) {
  // A missing preset is no error: the default one need not exist yet, and the settings stay as
  // they are.
  if (!QFileInfo(file).isFile()) return;
  QString error;
  const bool ok = Logic.LoadPreset(file, &error);
  // Before the column read below, which starts by copying the controls into the settings and would
  // otherwise undo the load.
  SettingsToControls();
  if (!ok) {
    Messages::ShowError(error);
    return;
  }
  if (!Logic.XmlMode) ReadSourceColumns();
}

void TPosImpForm::PresetChosen(const QString& file) {
  // Closes the settings panel while its controls still hold the old values; the preset loaded next
  // then replaces them.
  HideSettings();
  if (!QFileInfo(file).isFile()) return;
  LoadPreset(file);
  Memo1->setFocus();
  // The preset chosen is the next window's start.
  const QString target = Logic.ExchangeDir + PosImport::kDefaultPreset;
  // Choosing the default preset itself needs no copy. A target that does not exist yet has an
  // empty canonical path, so it counts as different and is created.
  if (QFileInfo(file).canonicalFilePath() != QFileInfo(target).canonicalFilePath()) {
    QFile in(file);
    QSaveFile out(target);
    // QSaveFile replaces the target at commit, so a failed read or write leaves the previous
    // default preset in place. The chosen preset is used in this window either way.
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::WriteOnly) || out.write(in.readAll()) < 0 || !out.commit())
      Messages::ShowError(QStringLiteral("Die Voreinstellung %1 kann nicht geschrieben werden.").arg(PosImport::kDefaultPreset));
  }
  ReadImportFile();
}

void TPosImpForm::sbFunktionenClick() { OpenMenu(QCursor::pos() - QPoint(0, 50)); }

void TPosImpForm::OpenMenu(const QPoint& at) {
  // Opening the menu leaves XML mode, so that what follows works on the preset's source file.
  Logic.XmlMode = false;
  UpdateButtons();
  // Deleted later and not at once, because the old menu may still be handling the event that led
  // here.
  if (FMenu) FMenu->deleteLater();
  FMenu = new QMenu(this);
  FMenu->setObjectName(QStringLiteral("PresetMenu"));
  FMenu->setToolTipsVisible(true);
  FMenu->addAction(QStringLiteral("Importeinstellungen"))->setEnabled(false);
  FMenu->addSeparator();
  QAction* settings = FMenu->addAction(QStringLiteral("Einstellung"));
  settings->setToolTip(QStringLiteral("Einstellung erstellen & ändern"));
  settings->setStatusTip(settings->toolTip());
  connect(settings, &QAction::triggered, this, &TPosImpForm::ShowSettings);
  for (const QString& name : PosImport::PresetFiles(Logic.ExchangeDir)) {
    QAction* a = FMenu->addAction(name);
    a->setToolTip(QStringLiteral("Vordefinierte Einstellung."));
    a->setStatusTip(a->toolTip());
    const QString path = Logic.ExchangeDir + name;
    // Queued, so that the menu has finished its own handling before the preset's file is read with
    // events being served. The path is captured by value, as the loop's variables are gone by
    // then.
    connect(a, &QAction::triggered, this, [this, path] { PresetChosen(path); }, Qt::QueuedConnection);
  }
  FMenu->addSeparator();
  connect(FMenu->addAction(QStringLiteral("Beenden")), &QAction::triggered, this, &TPosImpForm::Beenden,
          Qt::QueuedConnection);
  FMenu->popup(at);
}

bool TPosImpForm::eventFilter(QObject* watched, QEvent* e) {
  if (watched == Memo1->viewport() && e->type() == QEvent::MouseButtonPress) {
    auto* m = static_cast<QMouseEvent*>(e);
    // While work is running the press goes on to normal handling and no menu opens.
    if (m->button() == Qt::RightButton && !FBusy) {
      OpenMenu(m->globalPosition().toPoint() - QPoint(0, 50));
      return true;
    }
  }
  if (watched == Konstante && e->type() == QEvent::FocusOut && PanelKzuw->isVisible()) {
    const Qt::FocusReason reason = static_cast<QFocusEvent*>(e)->reason();
    // Moving to another field drops the pending constant; a popup of the field or a switch to
    // another window does not, so the input can go on afterwards.
    if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason) SpBAbbruchClick();
  }
  return QDialog::eventFilter(watched, e);
}

void TPosImpForm::ShowSettings() {
  // Taken before the resize below, since HideSettings gives this size back.
  FOldSize = size();
  SettingsToControls();
  PanelTrans->hide();
  PanelEinstellung->show();
  // The minimum is lowered first; the transfer panel's 690 would otherwise stop the window from
  // shrinking to 470.
  setMinimumSize(470, 340);
  resize(470, 340);
  // Up or left, so that the whole panel stays on the screen.
  if (QScreen* s = screen()) {
    const QRect avail = s->availableGeometry();
    QPoint p = pos();
    // With the screen's right edge at 1919, a frame 486 wide at x = 1500 would reach 1986 and
    // moves to 1433. The lower bound keeps the left edge visible when the frame is wider than the
    // screen.
    if (p.x() + frameGeometry().width() > avail.right()) p.setX(std::max(avail.left(), avail.right() - frameGeometry().width()));
    if (p.y() + frameGeometry().height() > avail.bottom())
      p.setY(std::max(avail.top(), avail.bottom() - frameGeometry().height()));
    if (p != pos()) move(p);
  }
  Datenquelle->setFocus();
}

void TPosImpForm::HideSettings() {
  // Nothing to do when the transfer panel is already showing; this makes the call harmless from
  // FormClose and PresetChosen.
  if (!PanelEinstellung->isVisible() && PanelTrans->isVisible()) return;
  // Leaving the panel takes over its contents, whether or not they were saved to a preset.
  ControlsToSettings();
  PanelKzuw->hide();
  PanelEinstellung->hide();
  PanelTrans->show();
  setMinimumSize(690, 250);
  if (FOldSize.isValid()) resize(FOldSize);
}

void TPosImpForm::SBVoreinstellungClick() {
  const QString file = AskFile(false, kPresetFilter);
  // Loads for editing in the panel only; unlike PresetChosen it does not make the file the next
  // window's start.
  if (!file.isEmpty()) LoadPreset(file);
}

void TPosImpForm::SBSpeichernClick() {
  ControlsToSettings();
  // Settings without a source are not saved, and the panel stays open.
  if (Logic.Settings.Datenquelle.trimmed().isEmpty()) return;
  QString file = AskFile(true, kPresetFilter);
  if (file.isEmpty()) return;
  // A name typed as "abc" becomes "abc.PIM"; a name that has a suffix keeps it.
  if (QFileInfo(file).suffix().isEmpty()) file += QStringLiteral(".PIM");
  const QString text = PosImport::PresetText(Logic.Settings, file);
  QString error;
  // The default preset is left out here because it is written below without a question.
  if (QFileInfo(file).fileName().toUpper() != PosImport::kDefaultPreset) {
    if (!QFileInfo::exists(file) || Messages::AskYesNo(QStringLiteral("Voreinstellungen überschreiben!?"))) {
      if (!PosImport::WritePresetFile(file, text, &error)) Messages::ShowError(error);
    }
  }
  // Written in every case, even after a "no" to overwriting, so the next window starts with these
  // settings.
  if (!PosImport::WritePresetFile(Logic.ExchangeDir + PosImport::kDefaultPreset, text, &error))
    Messages::ShowError(error);
  Voreinstellung->setText(file);
  Logic.Settings.Voreinstellung = file;
  HideSettings();
}

// ---- source and mappings ----

void TPosImpForm::SBSucheQuelleClick() {
  // The mappings refer to the columns of the source before, so a new choice starts without them.
  WriteList->clear();
  Datenquelle->clear();
  Datenquelle->setText(AskFile(false, kSourceFilter));
  ControlsToSettings();
  // The file picked is read at once, so that its columns are there to assign.
  if (!Datenquelle->text().trimmed().isEmpty()) ReadSourceColumns();
}

void TPosImpForm::DatenquelleExit() {
  // An emptied field starts no read and does not reach the settings at this point.
  if (Datenquelle->text().trimmed().isEmpty()) return;
  ControlsToSettings();
  ReadSourceColumns();
}

void TPosImpForm::CBTrennzeichenClick() {
  ControlsToSettings();
  ReadSourceColumns();
}

void TPosImpForm::ReadSourceColumns() {
  // Logic reads by its settings, so source, separator and options are fetched from the controls
  // first.
  ControlsToSettings();
  QStringList items;
  QString report;
  const bool ok = Logic.ReadSourceColumns(&items, &report);
  VonListBox->clear();
  VonListBox->addItems(items);
  if (!ok) Report(report);
  // Cleared after the report, so the very first one still goes to the preview and later ones to a
  // message box.
  FirstRead = false;
}

void TPosImpForm::SBZuweisenClick() {
  QListWidgetItem* target = NachListBox->currentItem();
  if (!target) return;
  QStringList pieces;
  for (int i = 0; i < VonListBox->count(); ++i)
    if (VonListBox->item(i)->isSelected()) pieces << VonListBox->item(i)->text();
  // With nothing marked, the current row serves as the single source column.
  if (pieces.isEmpty()) {
    if (!VonListBox->currentItem()) return;
    pieces << VonListBox->currentItem()->text();
  }
  // The stored form of a mapping: the sources A and B for the target C give "A & B > C".
  const QString line = pieces.join(QStringLiteral(" & ")) + QStringLiteral(" > ") + target->text();
  if (line.contains(QStringLiteral("KONSTANTE"))) {
    // A mapping with a constant waits here until its value is entered; OK adds it to the list,
    // Abbruch drops it.
    FPendingLine = line;
    Konstante->clear();
    PanelKzuw->show();
    Konstante->setFocus();
    return;
  }
  WriteList->addItem(line);
  VonListBox->clearSelection();
  ControlsToSettings();
}

void TPosImpForm::SBUebernahmeClick() {
  if (FPendingLine.isEmpty()) return;
  QString line = FPendingLine;
  // Replaces the nine letters of the placeholder: with the input 12, "KONSTANTE > C" becomes "12 >
  // C". Lines are parked only if they contain it, so the position is found.
  line.replace(line.indexOf(QStringLiteral("KONSTANTE")), 9, Konstante->text());
  WriteList->addItem(line);
  FPendingLine.clear();
  PanelKzuw->hide();
  VonListBox->clearSelection();
  ControlsToSettings();
}

void TPosImpForm::SpBAbbruchClick() {
  // Emptied before the panel is hidden: hiding takes the focus from the field, and a further call
  // through the event filter then finds nothing pending.
  FPendingLine.clear();
  PanelKzuw->hide();
}

void TPosImpForm::SBLoeschenClick() {
  // Deleting the item also takes it out of the list; without a current item this does nothing.
  delete WriteList->currentItem();
  ControlsToSettings();
}

// ---- reading and transfer ----

void TPosImpForm::ReadImportFile() {
  // Dropped before anything can fail, so after an unsuccessful read there are no old positions
  // left to transfer.
  Logic.Buffer.clear();
  UpdateButtons();
  // Settings without a source get a second chance from the default preset, which may have been
  // written since the window opened.
  if (Logic.Settings.Datenquelle.trimmed().isEmpty() && !Logic.ExchangeDir.isEmpty())
    LoadPreset(Logic.ExchangeDir + PosImport::kDefaultPreset);
  if (Logic.XmlMode) {
    if (Sources().LoadXml) Sources().LoadXml(Context(), Logic.Settings.Datenquelle);
    UpdateButtons();
    return;
  }
  QString error;
  const QString path = Logic.SourcePath(&error);
  // A source that is not there ends the read quietly unless Logic gives a reason; a new preset may
  // name a file that is yet to be delivered.
  if (path.isEmpty() || !QFileInfo(path).isFile()) {
    if (!error.isEmpty()) Report(error);
    return;
  }
  Memo1->clear();
  // The range 0 to 0 shows a running bar until the first progress call brings the total.
  ProgressBar1->setRange(0, 0);
  ProgressBar1->show();
  // Set before reading, because the progress callback serves events and a second read or a close
  // must not start in between.
  SetBusy(true);
  const TPosImportLogic::TReadResult r = Logic.ReadImportFile(Pace());
  SetBusy(false);
  ProgressBar1->hide();
  if (r.Ok) {
    Memo1->setPlainText(r.Preview);
  } else if (!r.Error.isEmpty()) {
    Report(r.Error);
  }
  UpdateButtons();
}

void TPosImpForm::SBZAblageClick() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  // Without clipboard data or text the string is empty; it is still passed on, so that the refusal
  // and its message come from Logic.
  const QString text = data && data->hasText() ? data->text() : QString();
  const TPosImportLogic::TReadResult r = Logic.ReadClipboard(text);
  if (!text.isEmpty()) {
    Memo1->setReadOnly(false);
    Memo1->clear();
    Memo1->setPlainText(r.Preview);
    Memo1->setReadOnly(true);
  }
  // Text that was read successfully replaces a chosen XML source; after a failure the mode stays.
  if (r.Ok) Logic.XmlMode = false;
  UpdateButtons();
  if (!r.Ok) Messages::ShowError(r.Error);
}

void TPosImpForm::SBUebClick() {
  // XML positions are transferred by their source, which works through the context; the steps
  // below concern the buffer.
  if (Logic.XmlMode) {
    if (Sources().TransferXml) Sources().TransferXml(Context());
    UpdateButtons();
    return;
  }
  ProgressBar1->setRange(0, int(Logic.Buffer.size()));
  ProgressBar1->setValue(0);
  ProgressBar1->show();
  SetBusy(true);
  // The editor places each new position where its focus is and saves the one that has it when
  // the next comes: its window is the active one while the positions go over.
  // (before each one: the events served meanwhile may have activated this window again).
  QWidget* editor = parentWidget() ? parentWidget()->window() : nullptr;
  // A copy, because the member is replaced below. A wrapper that called the member itself would
  // end up calling itself without end.
  const TPosImpCall::TFoundArticle inner = FCall.OnFoundArticle;
  if (editor && inner)
    FCall.OnFoundArticle = [inner, editor](auto&&... args) {
      QApplication::setActiveWindow(editor);
      inner(args...);
    };
  const TPosImportLogic::TTransferResult r = Logic.Transfer(FCall, this, Pace());
  // Put back at once, so that the caller's structure does not keep a wrapper holding the editor's
  // pointer.
  FCall.OnFoundArticle = inner;
  if (editor) QApplication::setActiveWindow(this);
  // Before Beenden below, as done ignores a close while the flag is set.
  SetBusy(false);
  ProgressBar1->hide();
  // An incomplete transfer reports how far it came and leaves both the window open and the source
  // file in place.
  if (!r.Complete) {
    Messages::ShowError(TPosImportLogic::AbortedText(r.Done, r.Total));
    return;
  }
  QString error;
  // Reached only after all positions went over; a failure here is reported but does not take back
  // the transfer.
  if (!Logic.DeleteSourceAfterTransfer(&error)) Messages::ShowError(error);
  Messages::ShowInformation(QStringLiteral("Übernahme beendet."));
  Beenden();
}
