/*
 * Shows the maintenance contracts due in a period and turns them into invoice projects. A search
 * fills FRows through TContractBillingLogic, ShowRows copies them into the banded grid, and a
 * second button hands the same FRows to TContractBillingRun. FRunning is raised for the length of
 * either job and blocks a second start, printing and closing. Printing lays out the grid's pages
 * with texts from an INI file and a page size from a printer object kept by the widget. A
 * successful search has to come before billing, and after a billing run a new search is needed.
 */
#include "Vertragsabrechnung.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMdiSubWindow>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "BTRVIParams.h"
#include "ContractBillingLogic.h"
#include "ContractBillingRun.h"
#include "DatenModulBtrieve.h"
#include "FormPosition.h"
#include "IniFile.h"
#include "PageStore.h"
#include "QRPrev.h"
#include "QuickRep.h"
#include "Messages.h"
#include "ProjectNumberCheck.h"
#include "WartTables.h"
#include "ZRGrid.h"

namespace {

// Formats a price the German way with two decimals. The plain parse with a decimal point comes
// first and the German one is the fallback: "1234.5" passes the first, "1.234,50" fails it and
// passes the second, and both come out as "1.234,50". Text neither parse accepts, an empty one
// included, is returned unchanged.
QString BillingPrice(const QString& value) {
  bool ok = false;
  double v = value.trimmed().toDouble(&ok);
  if (!ok) v = QLocale(QLocale::German).toDouble(value.trimmed(), &ok);
  if (!ok) return value;
  return QLocale(QLocale::German, QLocale::Germany).toString(v, 'f', 2);
}

// One grid column: Field is the name looked up in the search's rows and is read as Latin-1,
// Caption is the heading and is read as UTF-8 because of its umlauts.
struct TBillingColumn {
  const char* Field;
  const char* Caption;
};
// An initializer_list doesn't own its elements. It is usable here because kBands has static
// lifetime, which extends to the column arrays behind it.
struct TBillingBand {
  const char* Caption;
  std::initializer_list<TBillingColumn> Columns;
};

// The order here fixes the grid's column numbers, since BuildGrid counts straight through the
// bands: 0-6, 7-13, 14-17, 18-27 and 28-33, with Ver_Preis at 27. The field names must match those
// TContractBillingLogic::FieldIndex knows, because ShowRows fetches the cells by them.
const TBillingBand kBands[] = {
    {"Rechnungsempfänger",
     {{"RechKonto", "Rech.-Konto"},
      {"RechName1", "Rech.-Name1"},
      {"RechName2", "Rech.-Name2"},
      {"RechName3", "Rech.-Name3"},
      {"RechName4", "Rech.-Name4"},
      {"RechStrasse", "Rech.-Strasse"},
      {"RechOrt", "Rech.-Ort"}}},
    {"Betreiber",
     {{"BetreiberNr", "Betreiber-Nr"},
      {"BetreiberName1", "Betreiber-Name1"},
      {"BetreiberName2", "Betreiber-Name2"},
      {"BetreiberName3", "Betreiber-Name3"},
      {"BetreiberName4", "Betreiber-Name4"},
      {"BetreiberStrasse", "Betreiber-Strasse"},
      {"BetreiberOrt", "Betreiber-Ort"}}},
    {"Anlage", {{"AnlNr", "Anl.-Nr"}, {"Anl_Bez1", "Anl.-Bez1"}, {"Anl_Bez2", "Anl.-Bez2"}, {"Anl_Type", "Anl.-Type"}}},
    {"Vertrag",
     {{"Konto", "Projekt"},
      {"VertragNr", "Vertrags-Nr"},
      {"Ver_Bezeichnung", "Leistung"},
      {"Ver_Termin", "Termin"},
      {"Ver_Intervall", "Intervall"},
      {"Ver_IntervallArt", "Intervallart"},
      {"Ver_WartEnde", "Wart.-Ende"},
      {"Ver_WartBegin", "Wart.-Begin"},
      {"Ver_Status", "V.-Stat."},
      {"Ver_Preis", "Preis"}}},
    {"Standort",
     {{"StOrtNr", "Standort.-Nr"},
      {"Sto_Bez1", "Sto.-Bez1"},
      {"Sto_Bez2", "Sto.-Bez2"},
      {"Sto_Strasse", "Sto.-Strasse"},
      {"Sto_Ort", "Sto.-Ort"},
      {"Sto_PLZ", "Sto.-PLZ"}}}};

}  // namespace

// Builds the whole form in code, with the shared DM_Btrieve standing in when no module is passed.
// BuildGrid and SetButtonState come late because they use the grid and the buttons created before
// them.
TVertragsabrechnung::TVertragsabrechnung(QWidget* parent, btrv::TDM_Btrieve* module)
    : QWidget(parent), FModule(module ? module : btrv::DM_Btrieve) {
  setObjectName(QStringLiteral("Vertragsabrechnung"));
  setWindowTitle(QStringLiteral("Vertragsabrechnung"));
  // An accepted close deletes the form, and with that runs the destructor that saves the grid
  // layout. A close refused in closeEvent leaves it alive.
  setAttribute(Qt::WA_DeleteOnClose);
  setMinimumSize(600, 450);
  auto* top = new QVBoxLayout(this);

  OptionsPanel = new QGroupBox(this);
  OptionsPanel->setObjectName(QStringLiteral("OptionsPanel"));
  auto* options = new QHBoxLayout(OptionsPanel);
  auto* left = new QFormLayout;
  auto* period = new QHBoxLayout;
  DateFrom = new QDateEdit(QDate::currentDate(), OptionsPanel);
  DateTo = new QDateEdit(QDate::currentDate(), OptionsPanel);
  for (QDateEdit* d : {DateFrom, DateTo}) {
    d->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    d->setCalendarPopup(true);
    period->addWidget(d);
  }
  left->addRow(QStringLiteral("Abrechnungszeitraum von/bis:"), period);
  CBWBeginEnde = new QCheckBox(QStringLiteral("Wartungsbeginn/-Ende beachten"), OptionsPanel);
  CBWBeginEnde->setChecked(true);
  left->addRow(CBWBeginEnde);
  cbxPruefeProjekte = new QCheckBox(QStringLiteral("Projektnummern prüfen"), OptionsPanel);
  left->addRow(cbxPruefeProjekte);
  options->addLayout(left);
  auto* right = new QFormLayout;
  dtpDOCEditDate = new QDateTimeEdit(QDateTime::currentDateTime(), OptionsPanel);
  dtpDOCEditDate->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  dtpDOCEditDate->setCalendarPopup(true);
  right->addRow(QStringLiteral("Datum:"), dtpDOCEditDate);
  CBTerminerhoehen = new QCheckBox(QStringLiteral("Termin erhöhen"), OptionsPanel);
  CBTerminerhoehen->setChecked(true);
  cbxBetreibernrInBaustelle = new QCheckBox(QStringLiteral("Betreibernr. in Baustelle"), OptionsPanel);
  cbxBetreibernrInBaustelle->setChecked(true);
  cbxAdrZusammensetzen = new QCheckBox(QStringLiteral("Adresse zusammensetzen"), OptionsPanel);
  // BetrInRec presets two options together: when set, the address is composed and the subject
  // starts at "Standort" (index 1), otherwise the box is clear and the subject is "Betreiber"
  // (index 0).
  cbxAdrZusammensetzen->setChecked(BTRVI::BetrInRec);
  cbxBetreffzeilen = new QComboBox(OptionsPanel);
  // The order of these entries matters: the billing run receives the bare index (0, 1 or 2), not
  // the text.
  cbxBetreffzeilen->addItems({QStringLiteral("Betreiber"), QStringLiteral("Standort"), QStringLiteral("Keine Daten")});
  cbxBetreffzeilen->setCurrentIndex(BTRVI::BetrInRec ? 1 : 0);
  for (QCheckBox* b : {CBTerminerhoehen, cbxBetreibernrInBaustelle, cbxAdrZusammensetzen}) right->addRow(b);
  right->addRow(QStringLiteral("Betreff:"), cbxBetreffzeilen);
  cbxDruckSelected = new QCheckBox(QStringLiteral("Nur Selektion drucken"), OptionsPanel);
  right->addRow(cbxDruckSelected);
  options->addLayout(right);
  ResultPanel = new QWidget(OptionsPanel);
  auto* counters = new QFormLayout(ResultPanel);
  counters->setContentsMargins(0, 0, 0, 0);
  PositionsLabel = new QLabel(QStringLiteral("0"), ResultPanel);
  InvoicesLabel = new QLabel(QStringLiteral("0"), ResultPanel);
  counters->addRow(QStringLiteral("Anzahl Positionen:"), PositionsLabel);
  counters->addRow(QStringLiteral("Anzahl Rechnungen:"), InvoicesLabel);
  options->addWidget(ResultPanel, 0, Qt::AlignTop);
  options->addStretch();
  top->addWidget(OptionsPanel);

  auto* stackHost = new QWidget(this);
  auto* stack = new QStackedLayout(stackHost);
  // StackAll keeps both widgets visible on top of each other, so showing or hiding the hint is
  // enough to cover or uncover the grid.
  stack->setStackingMode(QStackedLayout::StackAll);
  Grid = new TZRGrid(stackHost);
  Grid->setObjectName(QStringLiteral("BillingGrid"));
  HintPanel = new QLabel(QStringLiteral("<---- Bitte wählen Sie zunächst einen Abrechnungszeitraum aus."), stackHost);
  HintPanel->setObjectName(QStringLiteral("HintPanel"));
  HintPanel->setAlignment(Qt::AlignCenter);
  // Without a filled background the grid would show through the label.
  HintPanel->setAutoFillBackground(true);
  stack->addWidget(Grid);
  stack->addWidget(HintPanel);
  // The first widget added, the grid, is the layout's current one and lies on top, so the hint has
  // to be raised over it.
  HintPanel->raise();
  top->addWidget(stackHost, 1);

  auto* progressRow = new QHBoxLayout;
  ProgressText = new QLabel(this);
  Progress = new QProgressBar(this);
  progressRow->addWidget(ProgressText);
  progressRow->addWidget(Progress, 1);
  ProgressText->hide();
  Progress->hide();
  top->addLayout(progressRow);

  auto* buttons = new QHBoxLayout;
  T_Button_Suchen = new QPushButton(QStringLiteral("Projekte ermitteln"), this);
  T_Button_Projekt_start = new QPushButton(QStringLiteral("Projekte erstellen"), this);
  DruckenButton = new QPushButton(QStringLiteral("Drucken..."), this);
  auto* printMenu = new QMenu(DruckenButton);
  printMenu->addAction(QStringLiteral("Vorschau"), this, [this] { PrintGrid(false); });
  printMenu->addAction(QStringLiteral("Drucken"), this, [this] { PrintGrid(true); });
  printMenu->addAction(QStringLiteral("Seite einrichten"), this, &TVertragsabrechnung::PageSetup);
  printMenu->addAction(QStringLiteral("Druckdesigner"), this, &TVertragsabrechnung::PrintDesigner);
  // The grid's print acts on shown rows only.
  connect(printMenu, &QMenu::aboutToShow, this, [this, printMenu] {
    // Evaluated each time the menu opens, so it follows the present row count and FRunning. It
    // greys out page setup and the designer too, not just the two print entries.
    for (QAction* a : printMenu->actions()) a->setEnabled(Grid->RowCount() > 0 && !FRunning);
  });
  DruckenButton->setMenu(printMenu);
  BeendenButton = new QPushButton(QStringLiteral("Be&enden"), this);
  buttons->addWidget(T_Button_Suchen);
  buttons->addWidget(T_Button_Projekt_start);
  buttons->addWidget(DruckenButton);
  buttons->addStretch();
  buttons->addWidget(BeendenButton);
  top->addLayout(buttons);

  BuildGrid();
  connect(T_Button_Suchen, &QPushButton::clicked, this, &TVertragsabrechnung::T_Button_SuchenClick);
  connect(T_Button_Projekt_start, &QPushButton::clicked, this, &TVertragsabrechnung::T_Button_Projekt_startClick);
  // Inside an MDI area the surrounding subwindow is closed, as closing just the inner widget would
  // not address its frame. The subwindow passes the close on to this widget, so closeEvent still
  // decides.
  connect(BeendenButton, &QPushButton::clicked, this, [this] {
    if (auto* sub = parentWidget(); sub && sub->inherits("QMdiSubWindow"))
      sub->close();
    else
      close();
  });

  // File name and section must be set before the form is first shown, because showEvent restores
  // the position from them.
  FPosition = new TFormPosition(this);
  FPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("_KZWartung.INI");
  FPosition->Bereich = QStringLiteral("WartAbrechnung");
  SetButtonState(1);
}

// The grid is a child widget and is destroyed after this body, by the base class, so its layout
// can still be read here.
TVertragsabrechnung::~TVertragsabrechnung() {
  Grid->SaveLayout(BTRVI::UserDataDir + QStringLiteral("KZVerAbr.INI"), QStringLiteral("Grid"));
}

// Flattens kBands into one column list, with each band holding the numbers of its columns, then
// sets columns, bands and the saved layout in that order.
void TVertragsabrechnung::BuildGrid() {
  QVector<TZRGridColumn> columns;
  QVector<TZRGrid::TBand> bands;
  for (const TBillingBand& b : kBands) {
    TZRGrid::TBand band;
    band.Caption = QString::fromUtf8(b.Caption);
    for (const TBillingColumn& c : b.Columns) {
      // The size before the append is the number the new column is about to get: 0 for the first,
      // 7 for the first one of "Betreiber".
      band.Columns << int(columns.size());
      TZRGridColumn column = TZRGridColumn::Of(QString::fromLatin1(c.Field), QString::fromUtf8(c.Caption));
      if (column.Field == QLatin1String("Ver_Preis")) {
        column.Display = &BillingPrice;
        column.FooterSum = true;
      }
      if (column.Field == QLatin1String("RechKonto")) column.FooterCount = true;
      columns << column;
    }
    bands << band;
  }
  // These two follow the banded columns as numbers 34 and 35 and belong to no band. idx is also
  // named to SetColumns as the key field.
  columns << TZRGridColumn::Of(QStringLiteral("VFormular"), QStringLiteral("VFormular"), false)
          << TZRGridColumn::Of(QStringLiteral("idx"), QStringLiteral("idx"), false);
  Grid->SetColumns(columns, QStringLiteral("idx"));
  Grid->SetBands(bands);
  Grid->SetRowSelectOnly();
  Grid->SetReadOnly(true);
  // Comes after the columns exist, since the layout applies to them. The destructor writes the
  // same file and section.
  Grid->LoadLayout(BTRVI::UserDataDir + QStringLiteral("KZVerAbr.INI"), QStringLiteral("Grid"));
}

// Any mode but 2 leaves creating disabled. Searching is enabled in both modes, so the billing
// click has to switch that button off itself after calling this.
void TVertragsabrechnung::SetButtonState(int mode) {
  T_Button_Suchen->setEnabled(true);
  T_Button_Projekt_start->setEnabled(mode == 2);
}

// Restores the position on the first show alone; doing it again after a hide and show would undo
// where the user has since moved the form.
void TVertragsabrechnung::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!FFirstActivation) return;
  FFirstActivation = false;
  FPosition->RestorePosition();
}

// Refuses to close during a job. The form deletes itself on closing, and the search processes
// events while it runs, so a close let through would destroy widgets the search is still using.
void TVertragsabrechnung::closeEvent(QCloseEvent* event) {
  if (FRunning) {
    QApplication::beep();
    event->ignore();
    return;
  }
  FPosition->SavePosition();
  QWidget::closeEvent(event);
}

// Runs the optional project number check, then the search, and shows the result. Old rows are
// dropped first, so a cancelled check or an empty search leaves nothing behind to bill or print.
void TVertragsabrechnung::T_Button_SuchenClick() {
  if (FRunning) return;
  SetButtonState(1);
  FRows.clear();
  Grid->SetRows({});
  OptionsPanel->setEnabled(false);
  // Raised before the check because the message boxes below run event loops of their own. Each way
  // out of this method must lower it again.
  FRunning = true;
  if (cbxPruefeProjekte->isChecked()) {
    TProjectNumberResult check;
    try {
      btrv::TBTRVTable projects;
      projects.SetName(QStringLiteral("WPJBillingCheck"));
      OpenWartTable(*FModule, 75, projects);
      projects.SetLockFlags({});
      check = CheckProjectNumbers(projects);
      projects.Close();
    } catch (const std::exception&) {
      check.State = TProjectNumberResult::BadNumber;
    }
    if (check.State == TProjectNumberResult::BadNumber) Messages::ShowError(ProjectNumberProblemText());
    if (check.State == TProjectNumberResult::Gaps)
      Messages::ShowInformation(check.Report.join(QStringLiteral("\r\n")), QStringLiteral("Hinweis"));
    // Anything other than NoGaps needs the user's consent. On "no" the form returns to its idle
    // state with an empty grid and creating still disabled.
    if (check.State != TProjectNumberResult::NoGaps &&
        !Messages::AskYesNo(TContractBillingLogic::CheckProblemQuestion())) {
      FRunning = false;
      OptionsPanel->setEnabled(true);
      return;
    }
  }
  ProgressText->setText(QStringLiteral("Rechnungserstellung, bitte warten..."));
  ProgressText->show();
  Progress->setRange(0, 100);
  Progress->setValue(0);
  Progress->show();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  TContractBillingLogic logic(*FModule);
  const auto result = logic.Search({DateFrom->date().toString(QStringLiteral("dd.MM.yyyy")),
                                    DateTo->date().toString(QStringLiteral("dd.MM.yyyy")), CBWBeginEnde->isChecked()},
                                   [this](int read) {
                                     // The callback gets a running count without a total, so the
                                     // bar cycles through 0 to 100: 100 fills it, 101 starts again
                                     // at 0, and 250 shows 48.
                                     Progress->setValue(read % 101);
                                     // Lets the form repaint during the search while clicks and
                                     // keys stay queued until later.
                                     QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
                                   });
  QApplication::restoreOverrideCursor();
  // Kept in the member because logic ends with this method, while the grid and the billing run
  // need the rows afterwards.
  FRows = logic.Rows();
  ShowRows();
  OptionsPanel->setEnabled(true);
  ResultPanel->show();
  PositionsLabel->setText(QString::number(logic.Positions()));
  InvoicesLabel->setText(QString::number(logic.Invoices()));
  Progress->hide();
  ProgressText->hide();
  // At least 1, because a range of 0 to 0 turns a QProgressBar into an endless busy display.
  Progress->setMaximum(std::max(1, logic.Invoices()));
  FRunning = false;
  // This branch holds the class's one call that enables creating projects. Contracts the search
  // skipped are reported after the rows are usable; without a hit the hint covers the grid again
  // and the search's messages appear.
  if (result == TContractBillingLogic::TSearchResult::Found) {
    HintPanel->hide();
    Grid->SetCurrentKey(Grid->KeyAt(0), true);
    Grid->View()->setFocus();
    SetButtonState(2);
    if (!logic.Skipped().isEmpty()) Messages::ShowWarning(logic.Skipped().join(QStringLiteral("\r\n")));
  } else {
    HintPanel->show();
    for (const QString& m : logic.Messages()) Messages::ShowError(m);
  }
}

// Rearranges the cells from the search's field order to the grid's column order. The positions are
// looked up once per column and reused for every row.
void TVertragsabrechnung::ShowRows() {
  QVector<QStringList> rows;
  QVector<int> source;
  for (const TZRGridColumn& c : Grid->Columns()) source << TContractBillingLogic::FieldIndex(c.Field);
  for (const QStringList& r : FRows) {
    QStringList row;
    // value() yields an empty cell for an index outside the row, where operator[] would require a
    // valid one.
    for (int i : source) row << r.value(i);
    rows << row;
  }
  Grid->SetRows(rows);
}

// Bills the rows of the last search with the options as they stand at the click. Grid, options and
// both job buttons are locked meanwhile and released in the closing steps.
void TVertragsabrechnung::T_Button_Projekt_startClick() {
  if (FRunning || FRows.isEmpty()) return;
  SetButtonState(1);
  Progress->setRange(0, int(FRows.size()));
  Progress->setValue(0);
  Progress->show();
  Grid->setEnabled(false);
  ProgressText->setText(QStringLiteral("Rechnungserstellung, bitte warten..."));
  ProgressText->show();
  OptionsPanel->setEnabled(false);
  T_Button_Suchen->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FRunning = true;

  TContractBillingRun run;
  run.Options.ProjectDate = dtpDOCEditDate->date().toString(QStringLiteral("dd.MM.yyyy"));
  run.Options.AdvanceDates = CBTerminerhoehen->isChecked();
  run.Options.OperatorInSite = cbxBetreibernrInBaustelle->isChecked();
  run.Options.ComposeAddress = cbxAdrZusammensetzen->isChecked();
  run.Options.Subjects = cbxBetreffzeilen->currentIndex();
  // Adding one lets row 0 already show progress and, with 3 rows, row 2 fill the bar.
  run.OnRow = [this](int row) { Progress->setValue(row + 1); };
  run.Run(FRows);

  // The closing steps, after an error as well.
  OptionsPanel->setEnabled(true);
  T_Button_Suchen->setEnabled(true);
  Progress->setValue(Progress->maximum());
  ProgressText->hide();
  // Fills the grid again from FRows, the same list that was handed to the run.
  ShowRows();
  Grid->setEnabled(true);
  // Undoes the one setOverrideCursor call above; these calls stack, so they must stay paired. It
  // precedes the closing message so that the box appears with the normal cursor.
  QApplication::restoreOverrideCursor();
  FRunning = false;
  Messages::ShowInformation(
      TContractBillingRun::ClosingText(run.Invoices(), run.Positions(), run.Options.ProjectDate));
  ResultPanel->hide();
  Progress->setValue(0);
  Progress->hide();
  // Creating stays disabled until another search succeeds, which keeps the same rows from being
  // billed twice. They remain in the grid and can still be printed.
  SetButtonState(1);
}

// ---- the grid's print ---------------------------------------------------------------------------

TZRGridPrintSetup TVertragsabrechnung::PrintSetup() const {
  // Reads the file afresh on each call, so texts saved in the designer apply to the next print.
  // The third argument is the text used when an entry is missing.
  const TIniFile ini(BTRVI::UserDataDir + QStringLiteral("KZVerAbr.INI"));
  const QString section = QStringLiteral("Druck");
  TZRGridPrintSetup setup;
  setup.Title = ini.ReadString(section, QStringLiteral("Titel"), QStringLiteral("Vertragsabrechnung"));
  setup.HeaderLeft = ini.ReadString(section, QStringLiteral("Kopfzeile"), QStringLiteral("Vertragsabrechnung"));
  setup.FooterLeft = ini.ReadString(section, QStringLiteral("FusszeileLinks"), BTRVI::ProgramTitle);
  setup.FooterRight = ini.ReadString(section, QStringLiteral("FusszeileRechts"), QString());
  setup.Printed = QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yy  hh:mm"));
  setup.SelectedOnly = cbxDruckSelected->isChecked();
  // There is a printer object only after page setup was opened once; until then the setup keeps
  // its own default size. Millimetres become tenths: A4 landscape, 297 x 210 mm, gives 2970 and
  // 2100. The full sheet is taken, margins included.
  if (FPrinter) {
    const QSizeF mm = FPrinter->pageLayout().fullRect(QPageLayout::Millimeter).size();
    setup.PageWidth = mm.width() * 10;
    setup.PageLength = mm.height() * 10;
  }
  return setup;
}

// Lays out the pages once and then sends them one of three ways: to OnPrintPages if set, to the
// printer, or to the preview. The checks are repeated here because the method is public and can be
// called without the menu.
void TVertragsabrechnung::PrintGrid(bool toPrinter) {
  if (Grid->RowCount() == 0 || FRunning) return;
  const TZRGridPrintSetup setup = PrintSetup();
  if (setup.SelectedOnly && Grid->SelectedCount() == 0) {
    Messages::ShowInformation(QStringLiteral("Es sind keine Zeilen markiert."));
    return;
  }
  report::TQRPrinter printer;
  printer.Title = setup.Title;
  Grid->PrintPages(printer.Pages(), setup);
  // The pages are complete before any output starts, so the ready count equals the total.
  printer.ReadyPages = printer.PageCount();
  if (OnPrintPages) {
    OnPrintPages(printer.Pages(), toPrinter);
    return;
  }
  if (toPrinter) {
    report::TQRPrintJob job;
    job.Title = setup.Title;
    QString error;
    if (!printer.Print(job, &error)) Messages::ShowError(QStringLiteral("Der Druck ist fehlgeschlagen: ") + error);
    return;
  }
  // The preview works on the local printer object; exec() blocks until it is closed, so the object
  // outlives it.
  TQRStandardPreview preview(this, &printer, true, false, false, false, true, false);
  preview.exec();
}

// Creates the printer on first use, as A4 landscape, and keeps it for the form's lifetime, so
// later prints use the chosen size. Nothing is saved to the INI file. The dialog's result can be
// ignored because it changes the printer itself when accepted.
void TVertragsabrechnung::PageSetup() {
  if (!FPrinter) {
    FPrinter = std::make_unique<QPrinter>();
    FPrinter->setPageOrientation(QPageLayout::Landscape);
    FPrinter->setPageSize(QPageSize(QPageSize::A4));
  }
  QPageSetupDialog dialog(FPrinter.get(), this);
  dialog.exec();
}

// Edits the four print texts, starting from what PrintSetup returns, defaults included. They are
// written back on OK; cancelling leaves the file untouched.
void TVertragsabrechnung::PrintDesigner() {
  const TZRGridPrintSetup setup = PrintSetup();
  QDialog dialog(this);
  dialog.setWindowTitle(QStringLiteral("Druckdesigner"));
  auto* form = new QFormLayout(&dialog);
  auto* title = new QLineEdit(setup.Title, &dialog);
  auto* header = new QLineEdit(setup.HeaderLeft, &dialog);
  auto* footerLeft = new QLineEdit(setup.FooterLeft, &dialog);
  auto* footerRight = new QLineEdit(setup.FooterRight, &dialog);
  form->addRow(QStringLiteral("Titel:"), title);
  form->addRow(QStringLiteral("Kopfzeile:"), header);
  form->addRow(QStringLiteral("Fußzeile links:"), footerLeft);
  form->addRow(QStringLiteral("Fußzeile rechts:"), footerRight);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  form->addRow(buttons);
  dialog.resize(420, dialog.sizeHint().height());
  // Called before exec(), which blocks until the dialog is closed.
  if (OnDialog) OnDialog(&dialog);
  if (dialog.exec() != QDialog::Accepted) return;
  TIniFile ini(BTRVI::UserDataDir + QStringLiteral("KZVerAbr.INI"));
  const QString section = QStringLiteral("Druck");
  // Section and keys must stay identical to those in PrintSetup, which is where these texts are
  // read back. The edits are still valid here because the dialog owning them lives until the
  // method returns.
  ini.WriteString(section, QStringLiteral("Titel"), title->text());
  ini.WriteString(section, QStringLiteral("Kopfzeile"), header->text());
  ini.WriteString(section, QStringLiteral("FusszeileLinks"), footerLeft->text());
  ini.WriteString(section, QStringLiteral("FusszeileRechts"), footerRight->text());
}
