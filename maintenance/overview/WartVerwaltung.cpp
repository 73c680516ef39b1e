/*
 * Shows the maintenance contracts in a banded grid, with a page of view switches stacked behind
 * it, and offers view files, exports and printing. The constructor builds the controls and applies
 * the standard view; the first show event queues LoadContracts, which has TContractOverviewLogic
 * collect the rows and puts their cells into the grid's column order. Check boxes and grid hold
 * the same five switches, copied one way when the options page opens and the other way when it
 * closes or a view is loaded. ShowProgress and HideProgress belong in pairs, since they also set
 * and restore the wait cursor.
 */
#include "WartVerwaltung.h"

#include "BTRVIParams.h"
#include "ContractOverviewLogic.h"
#include "DatenModulBtrieve.h"
#include "FormControll.h"
#include "FormPosition.h"
#include "GridExport.h"
#include "IniFile.h"
#include "Messages.h"
#include "PageStore.h"
#include "QRPrev.h"
#include "QuickRep.h"
#include "ZRGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QProgressBar>
#include <QSaveFile>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

struct TOverviewColumn {
  // Must be a name from TContractOverviewLogic::FieldNames, through which LoadContracts finds the
  // cell. Only the pointer is kept, so the characters must outlive the table.
  const char* Field;
  const char* Caption;  // null: the field's name
  bool Visible;
};
struct TOverviewBand {
  const char* Caption;
  // Independent of the columns' own flags: the two mask bands are hidden while their columns are
  // marked visible.
  bool Visible;
  std::vector<TOverviewColumn> Columns;
};

// The bands and their columns in their first order.
const std::vector<TOverviewBand>& OverviewBands() {
  static const std::vector<TOverviewBand> bands = [] {
    std::vector<TOverviewBand> out{
        {"Rechn.-Empfänger RE", true,
         {{"RechKonto", "RE Konto", true},
          {"RechName1", "RE Name 1", true},
          {"RechName2", "RE Name 2", true},
          {"RechName3", "RE Name 3", true},
          {"RechName4", "RE Name 4", true},
          {"RechStrasse", "RE Anschrift", true},
          {"RechOrt", "RE Ort", true}}},
        {"Betreiber BT", true,
         {{"BetreiberNr", "BT Konto", true},
          {"BetreiberName1", "BT Name 1", true},
          {"BetreiberName2", "BT Name 2", true},
          {"BetreiberName3", "BT Name 3", true},
          {"BetreiberName4", "BT Name 4", true},
          {"BetreiberStrasse", "BT Anschrift", true},
          {"BetreiberOrt", "BT Ort", true}}},
        {"Standort STO", true,
         {{"StOrtNr", "STO Nr.", true},
          {"Sto_Ort", "STO Ort", true},
          {"Sto_Bez1", "STO Bez. 1", true},
          {"Sto_Bez2", "STO Bez. 2", true},
          {"Sto_Strasse", "STO Anschrift", true},
          {"Sto_Ansprechpartner", "STO Ansprechpartner", true},
          {"Sto_TelAnsprechpartner", "STO Tel. Ansprechp.", false},
          {"Sto_MonteurNr", "STO MNr.", true},
          {"Sto_MonteurName", "STO MName", true}}},
        {"Anlage ANL", true,
         {{"AnlNr", "ANL Nr.", true},
          {"Anl_Lizenz", "ANL Lizenz", true},
          {"Anl_Bez1", "ANL Bez. 1", true},
          {"Anl_Bez2", "ANL Bez. 2", true},
          {"Anl_Type", "ANL Typ", true},
          {"ANL_Kostenstelle", "ANL Kostenstelle", true},
          {"Anl_Schluessel", "ANL Schlüssel", true},
          {"GeraeteMaskeFormular", "ANL Gerätemaske", true},
          {"MessMaskeFormular", "ANL Messmaske", true}}},
        {"Vertrag VER", true,
         {{"Wartungsschluessel", "Wartungsschlüssel", true},
          {"Ver_Bezeichnung", "VER Bezeichnung", true},
          {"VertragNr", "VER Nr.", true},
          {"Ver_Termin", "VER Nä. Termin", true},
          {"Ver_Intervall", "VER Wart. Intervall", true},
          {"Ver_WartBegin", "VER Wart. Beginn", true},
          {"Ver_IntervallArt", "VER Wart Intervallart", true},
          {"Ver_WartEnde", "VER Wart. Ende", true},
          {"Ver_Status", "VER Status", true},
          {"Ver_Preis", "VER Preis", true}}},
        {"Gerätemaske", false, {}},
        {"Messmaske", false, {}}};
    static std::vector<QByteArray> names;  // the mask fields' names live as long as the table
    names.reserve(2 * 70);
    // 5 and 6 are the positions of the two empty bands at the end of the list above; a band
    // inserted before them shifts these numbers.
    for (int b = 5; b <= 6; ++b)
      for (int i = 1; i <= 70; ++i) {
        // Band 5 and number 7 give GerMsk07, the spelling that FieldNames builds. The column
        // points into the stored name, which holds because the static list is not changed after
        // this loop.
        names.push_back(QStringLiteral("%1%2").arg(b == 5 ? "GerMsk" : "MessMsk").arg(i, 2, 10, QLatin1Char('0')).toLatin1());
        out[size_t(b)].Columns.push_back({names.back().constData(), nullptr, true});
      }
    return out;
  }();
  return bands;
}

// Tries the decimal point first, then the German notation: "1234.5" and "1234,5" both show as
// "1.234,50". Because of that order "1.234" is read as a little over one and shows as "1,23". Text
// that is no number either way is returned unchanged.
QString OverviewPrice(const QString& value) {
  bool ok = false;
  double v = value.trimmed().toDouble(&ok);
  if (!ok) v = QLocale(QLocale::German).toDouble(value.trimmed(), &ok);
  if (!ok) return value;
  return QLocale(QLocale::German, QLocale::Germany).toString(v, 'f', 2);
}

// "Vertragsliste.txt": every value in double quotation marks, separated by ",".
QString OverviewQuotedText(const QStringList& captions, const QVector<QStringList>& rows) {
  auto line = [](const QStringList& cells) {
    QStringList quoted;
    for (const QString& c : cells) quoted << QLatin1Char('"') + c + QLatin1Char('"');
    return quoted.join(QLatin1Char(',')) + QStringLiteral("\r\n");
  };
  // The caption line comes first and stays even without rows; each line, the last included, ends
  // in CR LF.
  QString out = line(captions);
  for (const QStringList& r : rows) out += line(r);
  return out;
}

}  // namespace

// A null module falls back to the global btrv::DM_Btrieve; one of the two must exist by the first
// load, which dereferences it. BuildGrid has to run before LoadView, because a view's layout
// applies to columns that must already be there.
TWartVerwaltung::TWartVerwaltung(QWidget* parent, btrv::TDM_Btrieve* module)
    : QWidget(parent), FModule(module ? module : btrv::DM_Btrieve) {
  setObjectName(QStringLiteral("WartVerwaltung"));
  setWindowTitle(QStringLiteral("Verwaltung für Wartungsverträge"));
  // Closing destroys the window, so a caller must not use its pointer afterwards.
  setAttribute(Qt::WA_DeleteOnClose);
  setMinimumSize(640, 400);
  auto* top = new QVBoxLayout(this);
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(2);

  ToolBar = new QToolBar(QStringLiteral("Steuerung"), this);
  ToolBar->setObjectName(QStringLiteral("Steuerung"));
  ToolBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  A_Aktualisieren = ToolBar->addAction(QStringLiteral("Aktualisieren"));
  A_Einstellungen = ToolBar->addAction(QStringLiteral("Einstellungen"));
  // SpeedButton1Click reads the checked state to tell opening the options page from closing it.
  A_Einstellungen->setCheckable(true);
  A_Spalteneditor = ToolBar->addAction(QStringLiteral("Spalteneditor"));
  ToolBar->addSeparator();
  A_Oeffnen = ToolBar->addAction(QStringLiteral("Öffnen"));
  ViewName = new QLineEdit(ToolBar);
  ViewName->setObjectName(QStringLiteral("ViewName"));
  ViewName->setReadOnly(true);
  ViewName->setMaximumWidth(160);
  ToolBar->addWidget(ViewName);
  A_Speichern = ToolBar->addAction(QStringLiteral("Speichern"));
  ToolBar->addSeparator();
  A_Ausgabe = ToolBar->addAction(QStringLiteral("Ausgabe"));
  OutputMenu = new QMenu(this);
  OutputMenu->addAction(QStringLiteral("Drucken"), this, &TWartVerwaltung::Drucken1Click);
  // The format words must match those in Export, which returns without a message for one it does
  // not know.
  OutputMenu->addAction(QStringLiteral("Export als Textdatei"), this, [this] { Export(QStringLiteral("text")); });
  OutputMenu->addAction(QStringLiteral("Export als Exceltabelle"), this, [this] { Export(QStringLiteral("xlsx")); });
  OutputMenu->addAction(QStringLiteral("Export als HTML-Datei"), this, [this] { Export(QStringLiteral("html")); });
  OutputMenu->addAction(QStringLiteral("Export als XML-Datei"), this, [this] { Export(QStringLiteral("xml")); });
  A_Ausgabe->setMenu(OutputMenu);
  // The action has no handler of its own, so a click has to open the menu at once.
  if (auto* b = qobject_cast<QToolButton*>(ToolBar->widgetForAction(A_Ausgabe))) b->setPopupMode(QToolButton::InstantPopup);
  auto* spacer = new QWidget(ToolBar);
  // The empty widget takes up the free width and pushes the exit button to the right end of the
  // bar.
  spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  ToolBar->addWidget(spacer);
  A_Beenden = ToolBar->addAction(QStringLiteral("Be&enden"));
  A_Beenden->setToolTip(QStringLiteral("Projektverwaltung beenden!"));
  A_Beenden->setStatusTip(A_Beenden->toolTip());
  top->addWidget(ToolBar);

  TitleLabel = new QLabel(QStringLiteral("Übersicht Wartungsverträge"), this);
  QFont big = TitleLabel->font();
  big.setPointSize(big.pointSize() + 3);
  big.setBold(true);
  TitleLabel->setFont(big);
  TitleLabel->setContentsMargins(6, 2, 6, 2);
  top->addWidget(TitleLabel);

  FPages = new QStackedWidget(this);
  Grid = new TZRGrid(FPages);
  Grid->setObjectName(QStringLiteral("OverviewGrid"));
  FPages->addWidget(Grid);
  OptionsPanel = new QGroupBox(QStringLiteral("Ansichtseinstellungen für Wartungsverträge"), FPages);
  OptionsPanel->setObjectName(QStringLiteral("OptionsPanel"));
  auto* panelLayout = new QVBoxLayout(OptionsPanel);
  auto* group = new QGroupBox(QStringLiteral("Tabelleneinstellungen"), OptionsPanel);
  auto* groupLayout = new QVBoxLayout(group);
  CB_Filter = new QCheckBox(QStringLiteral("Filtersteuerung ein/aus"), group);
  CB_ShowBands = new QCheckBox(QStringLiteral("Bänder anzeigen"), group);
  CB_ShowColumns = new QCheckBox(QStringLiteral("Überschriften anzeigen"), group);
  CB_ShowGroupField = new QCheckBox(QStringLiteral("Gruppierungsfläche anzeigen"), group);
  CB_GridAutoWidth = new QCheckBox(QStringLiteral("Tabellenbreite automatisch bestimmen"), group);
  // The check boxes get no handlers: a changed tick reaches the grid only through ApplySwitches.
  for (QCheckBox* b : {CB_Filter, CB_ShowBands, CB_ShowColumns, CB_ShowGroupField, CB_GridAutoWidth}) groupLayout->addWidget(b);
  panelLayout->addWidget(group);
  panelLayout->addStretch();
  FPages->addWidget(OptionsPanel);
  top->addWidget(FPages, 1);

  ProgressPanel = new QWidget(this);
  auto* progressLayout = new QHBoxLayout(ProgressPanel);
  progressLayout->setContentsMargins(4, 2, 4, 2);
  ProgressText = new QLabel(ProgressPanel);
  Progress = new QProgressBar(ProgressPanel);
  progressLayout->addWidget(ProgressText);
  progressLayout->addWidget(Progress, 1);
  ProgressPanel->hide();
  top->addWidget(ProgressPanel);
  StatusLine = new QLabel(this);
  StatusLine->setObjectName(QStringLiteral("StatusLine"));
  StatusLine->setContentsMargins(4, 2, 4, 2);
  top->addWidget(StatusLine);

  BuildGrid();

  connect(A_Aktualisieren, &QAction::triggered, this, &TWartVerwaltung::Button3Click);
  connect(A_Einstellungen, &QAction::triggered, this, &TWartVerwaltung::SpeedButton1Click);
  connect(A_Spalteneditor, &QAction::triggered, this, [this] { Grid->SetColumnChooserShown(true); });
  connect(A_Oeffnen, &QAction::triggered, this, &TWartVerwaltung::butVorlageOpenClick);
  connect(A_Speichern, &QAction::triggered, this, &TWartVerwaltung::butVorlageNeuClick);
  connect(A_Beenden, &QAction::triggered, this, [this] {
    // Inside an MDI area the frame has to be closed. QMdiSubWindow closes its inner widget with
    // it, so closeEvent still stores the position.
    if (auto* sub = parentWidget(); sub && sub->inherits("QMdiSubWindow"))
      sub->close();
    else
      close();
  });
  Grid->OnFilterChanged = [this] { UpdateStatusLine(); };

  FPosition = new TFormPosition(this);
  FPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_KZWartung.INI");
  FPosition->Bereich = QStringLiteral("WartVerwaltung");
  // The file need not exist: LoadView then keeps the layout made by BuildGrid.
  FViewFile = TForm_Controll::GetPfad(10) + QStringLiteral("standard.vwv");
  ViewName->setText(QFileInfo(FViewFile).fileName());
  LoadView(FViewFile);
  // Set after LoadView, which ends by writing the status line itself.
  StatusLine->setText(QStringLiteral("Init..."));
  // Export dialogs start here until a view is saved, which moves them to that file's folder.
  FDialogDir = QCoreApplication::applicationDirPath() + QLatin1Char('/');
}

TWartVerwaltung::~TWartVerwaltung() = default;

// Turns the band table into two lists tied together by position: one flat list of columns and, for
// each band, the numbers of its columns. The grid therefore gets the columns first and the bands
// after them.
void TWartVerwaltung::BuildGrid() {
  QVector<TZRGridColumn> columns;
  QVector<TZRGrid::TBand> bands;
  for (const TOverviewBand& b : OverviewBands()) {
    TZRGrid::TBand band;
    band.Caption = QString::fromUtf8(b.Caption);
    band.Visible = b.Visible;
    for (const TOverviewColumn& c : b.Columns) {
      // The number is the list's size just before the column is added: the first band gets 0 to 6,
      // the second 7 to 13.
      band.Columns << int(columns.size());
      const QString field = QString::fromLatin1(c.Field);
      columns << TZRGridColumn::Of(field, c.Caption ? QString::fromUtf8(c.Caption) : field, c.Visible);
    }
    bands << band;
  }
  // Outside every band, hidden: the project number, the form name and the row number.
  columns << TZRGridColumn::Of(QStringLiteral("Konto"), QStringLiteral("Konto"), false)
          << TZRGridColumn::Of(QStringLiteral("VFormular"), QStringLiteral("VER Formular"), false)
          << TZRGridColumn::Of(QStringLiteral("idx"), QStringLiteral("idx"), false);
  for (TZRGridColumn& c : columns) {
    // Matched by field name, so that moving a column in the band table needs no change here. It
    // must happen before SetColumns receives the list.
    if (c.Field == QLatin1String("Ver_Status")) c.Display = &TContractOverviewLogic::StatusText;
    if (c.Field == QLatin1String("Ver_Intervall")) c.Display = &TContractOverviewLogic::IntervalText;
    if (c.Field == QLatin1String("Ver_IntervallArt")) c.Display = &TContractOverviewLogic::IntervalKindText;
    if (c.Field == QLatin1String("Ver_Preis")) c.Display = &OverviewPrice;
  }
  // idx can serve as the key because Load numbers its rows from 1 without repeats.
  Grid->SetColumns(columns, QStringLiteral("idx"));
  Grid->SetBands(bands);
  Grid->SetRowSelectOnly();
  Grid->SetHeaderLines(7);
  Grid->SetFilterShown(true);
  Grid->SetAutoWidth(true);
}

// Show events come again whenever the window is hidden and shown, so the flag limits restoring the
// position and loading to the first one.
void TWartVerwaltung::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!FFirstActivation) return;
  FFirstActivation = false;
  FPosition->RestorePosition();
  // The window is on screen before the load begins.
  QTimer::singleShot(0, this, &TWartVerwaltung::LoadContracts);
}

void TWartVerwaltung::closeEvent(QCloseEvent* event) {
  FPosition->SavePosition();
  QWidget::closeEvent(event);
}

// Each call pushes a wait cursor and needs one HideProgress, or the cursor stays. Events run once
// so that the panel can be painted before the blocking work; clicks and keys stay queued
// meanwhile. The view files pass false for bar, as they have no count to show.
void TWartVerwaltung::ShowProgress(const QString& text, bool bar) {
  ProgressText->setText(text);
  Progress->setVisible(bar);
  Progress->setValue(0);
  ProgressPanel->show();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TWartVerwaltung::HideProgress() {
  ProgressPanel->hide();
  // LoadContracts sets the maximum to the number of contracts; this puts the range back for the
  // next use.
  Progress->setRange(0, 100);
  QApplication::restoreOverrideCursor();
}

// Runs at the first show and on each refresh. The grid is emptied first and gets rows again only
// after a complete load, so a failed refresh leaves it empty instead of showing the old contracts.
void TWartVerwaltung::LoadContracts() {
  ShowProgress(QStringLiteral("Bitte warten..."), true);
  // The callback below lets events run inside the load; a disabled window takes no click that
  // could start a second load in the middle of the first.
  setEnabled(false);
  Grid->SetRows({});
  QElapsedTimer tick;
  tick.start();
  TContractOverviewLogic logic(*FModule);
  const TContractOverviewLogic::TLoadResult result = logic.Load([this, &tick](int n, int count) {
    // Events run at most every 50 ms, so that a long load stays responsive without crawling.
    if (tick.elapsed() < 50) return;
    tick.restart();
    // At least 1, because a QProgressBar with the range 0 to 0 shows a busy indicator instead of
    // progress.
    Progress->setMaximum(std::max(count, 1));
    Progress->setValue(n);
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  });
  QVector<QStringList> rows;
  if (result == TContractOverviewLogic::TLoadResult::Loaded) {
    QVector<int> source;
    // For each grid column, the position of its field in an overview row. With the columns as
    // BuildGrid makes them, the first entry is 35 for RechKonto and the last is 0 for idx.
    for (const TZRGridColumn& c : Grid->Columns()) source << TContractOverviewLogic::FieldIndex(c.Field);
    rows.reserve(logic.Rows().size());
    for (const QStringList& r : logic.Rows()) {
      QStringList cells;
      cells.reserve(source.size());
      // value gives an empty text for the -1 of an unknown field, where the index operator would
      // reach outside the list.
      for (int i : source) cells << r.value(i);
      rows << cells;
    }
  }
  // Cursor and window are released before the message boxes, which wait for the user.
  HideProgress();
  setEnabled(true);
  if (result == TContractOverviewLogic::TLoadResult::OpenFailed)
    StatusLine->setText(QStringLiteral("Es ist ein Fehler aufgetreten!"));
  for (const QString& m : logic.Messages()) Messages::ShowError(m);
  FLoaded = result == TContractOverviewLogic::TLoadResult::Loaded;
  Grid->SetRows(rows);
  if (!rows.isEmpty()) {
    Grid->SetCurrentKey(Grid->KeyAt(0), true);
    Grid->View()->setFocus();
  }
  // After OpenFailed the error text set above has to stay in the status line.
  if (result != TContractOverviewLogic::TLoadResult::OpenFailed) UpdateStatusLine();
}

// Writes the time of the call and two counts, the grid's top-level rows before its RowCount. It
// also runs on filter changes and after loading a view, so the time is renewed there too.
void TWartVerwaltung::UpdateStatusLine() {
  StatusLine->setText(QStringLiteral("Stand: ") + QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yy hh:mm")) +
                      QStringLiteral(" / Ansicht: ") + QString::number(Grid->TopLevelRowCount()) + QLatin1Char('/') +
                      QString::number(Grid->RowCount()));
}

// Used when the options page opens, so that it starts from the state of the grid; ApplySwitches
// goes the other way.
void TWartVerwaltung::TakeSwitchesFromGrid() {
  CB_Filter->setChecked(Grid->FilterShown());
  CB_ShowBands->setChecked(Grid->BandsShown());
  CB_ShowColumns->setChecked(Grid->HeaderShown());
  CB_ShowGroupField->setChecked(Grid->GroupPanelShown());
  CB_GridAutoWidth->setChecked(Grid->AutoWidth());
}

// Sets all five switches, changed or not, so the check boxes must hold current values before it is
// called.
void TWartVerwaltung::ApplySwitches() {
  Grid->SetFilterShown(CB_Filter->isChecked());
  Grid->SetBandsShown(CB_ShowBands->isChecked());
  Grid->SetHeaderShown(CB_ShowColumns->isChecked());
  Grid->SetGroupPanelShown(CB_ShowGroupField->isChecked());
  Grid->SetAutoWidth(CB_GridAutoWidth->isChecked());
}

// The state has already changed when the signal arrives, so checked means that the page is being
// opened. Ticks take effect on the way back to the grid.
void TWartVerwaltung::SpeedButton1Click() {
  if (A_Einstellungen->isChecked()) {
    TakeSwitchesFromGrid();
    FPages->setCurrentWidget(OptionsPanel);
  } else {
    FPages->setCurrentWidget(Grid);
    ApplySwitches();
  }
}

void TWartVerwaltung::Button3Click() { LoadContracts(); }

// The order is fixed: first the layout, then the five switches from the Settings section, which
// thereby win over what the layout may have set. A missing file leaves the present layout, and
// each switch is read with true as its default.
void TWartVerwaltung::LoadView(const QString& fileName) {
  ShowProgress(QStringLiteral("Einstellungen werden geladen..."), false);
  if (QFileInfo::exists(fileName)) Grid->LoadLayout(fileName, QStringLiteral("Wartungsverwaltung"));
  const TIniFile ini(fileName);
  CB_Filter->setChecked(ini.ReadBool(QStringLiteral("Settings"), QStringLiteral("Filter"), true));
  CB_ShowBands->setChecked(ini.ReadBool(QStringLiteral("Settings"), QStringLiteral("ShowBands"), true));
  CB_ShowColumns->setChecked(ini.ReadBool(QStringLiteral("Settings"), QStringLiteral("ShowColumns"), true));
  CB_ShowGroupField->setChecked(ini.ReadBool(QStringLiteral("Settings"), QStringLiteral("ShowGroupField"), true));
  CB_GridAutoWidth->setChecked(ini.ReadBool(QStringLiteral("Settings"), QStringLiteral("GridAutoWidth"), true));
  // The file's switches go to the grid also while the options panel is open; the panel then
  // shows them, so that closing it does not put the old ones back.
  ApplySwitches();
  HideProgress();
  UpdateStatusLine();
}

// Counterpart of LoadView: section and key names must stay the same in both, or a saved switch
// reads as its default. The values come from the check boxes, so ticks not yet applied to the grid
// are saved as well.
void TWartVerwaltung::SaveView(const QString& fileName) {
  ShowProgress(QStringLiteral("Einstellungen werden gespeichert..."), false);
  Grid->SaveLayout(fileName, QStringLiteral("Wartungsverwaltung"));
  TIniFile ini(fileName);
  ini.WriteBool(QStringLiteral("Settings"), QStringLiteral("Filter"), CB_Filter->isChecked());
  ini.WriteBool(QStringLiteral("Settings"), QStringLiteral("ShowBands"), CB_ShowBands->isChecked());
  ini.WriteBool(QStringLiteral("Settings"), QStringLiteral("ShowColumns"), CB_ShowColumns->isChecked());
  ini.WriteBool(QStringLiteral("Settings"), QStringLiteral("ShowGroupField"), CB_ShowGroupField->isChecked());
  ini.WriteBool(QStringLiteral("Settings"), QStringLiteral("GridAutoWidth"), CB_GridAutoWidth->isChecked());
  HideProgress();
}

QString TWartVerwaltung::AskFile(bool save, const QString& title, const QString& dir, const QString& name,
                                 const QString& filter) {
  // A function set in FileDialog replaces the Qt dialogs and gets the filter in its unconverted
  // form.
  if (FileDialog) return FileDialog(save, title, dir, name, filter);
  QString qtFilter;
  const QStringList parts = filter.split(QLatin1Char('|'));
  // The filter is a list of name and pattern pairs: "Textdateien|*.txt|Alle Dateien|*.*" becomes
  // "Textdateien (*.txt);;Alle Dateien (*.*)". A last part without a partner is left out.
  for (int i = 0; i + 1 < parts.size(); i += 2)
    qtFilter += (qtFilter.isEmpty() ? QString() : QStringLiteral(";;")) + parts[i] + QStringLiteral(" (") + parts[i + 1] +
                QLatin1Char(')');
  const QString start = QDir(dir).filePath(name);
  return save ? QFileDialog::getSaveFileName(this, title, start, qtFilter)
              : QFileDialog::getOpenFileName(this, title, dir, qtFilter);
}

void TWartVerwaltung::butVorlageOpenClick() {
  const QString path = AskFile(false, QStringLiteral("Vorlagendatei öffnen"), TForm_Controll::GetPfad(10), QString(),
                               QStringLiteral("Vorlagendatei für Wartungsverwaltung|*.vwv"));
  // Cancelling or choosing a missing file returns before any member changes, so the present view
  // stays.
  if (path.isEmpty() || !QFileInfo::exists(path)) return;
  FViewFile = path;
  ViewName->setText(QFileInfo(path).fileName());
  LoadView(path);
  // The open page is filled once more from the grid, so that it shows what the grid took over.
  if (A_Einstellungen->isChecked()) TakeSwitchesFromGrid();
}

void TWartVerwaltung::butVorlageNeuClick() {
  QString path = AskFile(true, QStringLiteral("Vorlagendatei speichern"), QFileInfo(FViewFile).absolutePath(),
                         QFileInfo(FViewFile).fileName(), QStringLiteral("Vorlagendatei für Wartungsverwaltung|*.vwv"));
  if (path.isEmpty()) return;
  // Only a name without an extension gets one: "Liste" becomes "Liste.vwv", while "Liste.alt"
  // stays.
  if (QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".vwv");
  FViewFile = path;
  FDialogDir = QFileInfo(path).absolutePath();
  ViewName->setText(QFileInfo(path).fileName());
  SaveView(path);
}

// Finds the target by format, asks for a path, fetches the rows and writes them. Cancelling or an
// unknown format ends it silently; a failed write is reported.
void TWartVerwaltung::Export(const QString& format) {
  struct TTarget {
    const char *Format, *Title, *Name, *Ext, *Filter;
  };
  static const TTarget targets[] = {
      {"text", "Als Textdatei speichern", "Vertragsliste.txt", "txt", "Textdateien|*.txt|Alle Dateien|*.*"},
      {"xlsx", "Als Exceltabelle speichern", "Vertragsliste.xlsx", "xlsx", "Exceltabellen|*.xlsx|Alle Dateien|*.*"},
      {"html", "Als HTML-Datei speichern", "Vertragsliste.html", "html", "HTML-Dateien|*.html|Alle Dateien|*.*"},
      {"xml", "Als XML-Datei speichern", "Vertragsliste.xml", "xml", "XML-Dateien|*.xml|Alle Dateien|*.*"}};
  const TTarget* t = nullptr;
  for (const TTarget& x : targets)
    if (format == QLatin1String(x.Format)) t = &x;
  if (!t) return;
  QString path = AskFile(true, QString::fromUtf8(t->Title), FDialogDir, QString::fromLatin1(t->Name), QString::fromLatin1(t->Filter));
  if (path.isEmpty()) return;
  if (QFileInfo(path).suffix().isEmpty()) path += QLatin1Char('.') + QString::fromLatin1(t->Ext);
  QStringList captions;
  // The call also fills captions, which the writers put above the rows.
  const QVector<QStringList> rows = Grid->ExportRows(true, captions);
  bool ok = false;
  // GridExport writes the workbook to the path itself; the other three formats are built as one
  // text and saved below in UTF-8.
  if (format == QLatin1String("xlsx")) {
    ok = GridExport::WriteXlsx(path, captions, rows);
  } else {
    const QString text = format == QLatin1String("text")   ? OverviewQuotedText(captions, rows)
                         : format == QLatin1String("html") ? GridExport::HtmlTable(QStringLiteral("Vertragsliste"), captions, rows)
                                                           : GridExport::XmlTable(captions, rows);
    QSaveFile file(path);
    // QSaveFile replaces the target only at commit, so a failed write leaves an existing file as
    // it was. The chain stops at the first step that fails.
    ok = file.open(QIODevice::WriteOnly) && file.write(text.toUtf8()) >= 0 && file.commit();
  }
  if (!ok)
    Messages::ShowError(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden.").arg(QDir::toNativeSeparators(path)));
}

// The grid draws its pages into a local printer object, which then goes to the preview.
void TWartVerwaltung::Drucken1Click() {
  TZRGridPrintSetup setup;
  setup.Title = QStringLiteral("Wartungsvertrags-Übersicht");
  setup.HeaderLeft = QStringLiteral("Vertragsübersicht");
  setup.FooterLeft = BTRVI::ProgramTitle;
  setup.Printed = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yy  hh:mm"));
  report::TQRPrinter printer;
  printer.Title = setup.Title;
  Grid->PrintPages(printer.Pages(), setup);
  // Counted only after PrintPages has added the pages.
  printer.ReadyPages = printer.PageCount();
  // A function set here receives the pages in place of the preview, and no window opens.
  if (OnPrintPages) {
    OnPrintPages(printer.Pages());
    return;
  }
  // The preview works on a pointer to the local printer; exec returns only after the preview is
  // closed, so the printer outlives its use.
  TQRStandardPreview preview(this, &printer, true, false, false, false, true, false);
  preview.exec();
}
