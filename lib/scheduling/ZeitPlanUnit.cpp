/*
 * Shows the planning entries as a list and as a bar chart over time, with a detail panel for the
 * current entry. A refresh rebuilds the entries from their sources; FillPlanningChart then reads
 * them into FList, from which both the grid rows and the chart bars are made. The record number as
 * text links grid row, entry and clicked bar. FRefreshing keeps the grid's change callback quiet
 * while rows are replaced, and an edited note has to be posted before the panel is cleared.
 * OpenPlanningSession must have opened the files before a refresh can show anything.
 */
#include "ZeitPlanUnit.h"

#include "BTRVIParams.h"
#include "DateTimeUtil.h"
#include "FormPosition.h"
#include "GanttChart.h"
#include "GermanFormat.h"
#include "LibraryEntry.h"
#include "Messages.h"
#include "ZRGrid.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCalendarWidget>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QPdfWriter>
#include <QPlainTextEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QTimeEdit>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>

#include <cmath>

namespace kalendor {

namespace {

// Settings are saved and restored under this one section name; with another name the stored
// settings would no longer be found and the defaults would apply.
const QString kSection = QStringLiteral("TZeitPlanung");
// Grid lines between the cells; the selection keeps its colour under the style sheet.
const QString kGridLines = QStringLiteral(
    "QTreeView::item { border-right: 1px solid #d4d4d4; border-bottom: 1px solid #d4d4d4; }"
    "QTreeView::item:selected { background: palette(highlight); }");

// The positions of the grid columns. The column definitions in BuildWindow and the row lists in
// ShowEntries follow the same order, so a new column has to be added at the same place in all
// three.
enum TColumn { cSatzNr, cMonteurNr, cMonteurName, cTermin, cVonZeit, cEnde, cBisZeit, cVorgabe, cPlanQuaX, cPlanQuaY, cKZ, cSatzzaehler };

QString DateTimeText(const QString& value) {
  // A number text (no "." or one ".") is a day count; anything else stays as stored.
  if (value.count(QLatin1Char('.')) > 1) return value;
  bool ok = false;
  // A decimal comma is accepted like a point. "45000.5" has one point and is formatted as a date
  // with the time 12:00, while "01.02.24" has two and was already returned as it is. A value of 0
  // counts as no date and shows nothing.
  const double v = QString(value).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
  if (!ok) return value;
  return v == 0 ? QString() : PeriodRange::FormatDateTime(QStringLiteral("dd.mm.yy  hh:nn"), v);
}

QString TimeText(const QString& value) {
  // A colon marks a text that is a time already. Otherwise the value is a whole day count of which
  // only the time of day is shown, so "45000.25" gives 06:00.
  if (value.contains(QLatin1Char(':'))) return value;
  bool ok = false;
  const double v = QString(value).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
  if (!ok) return value;
  return v == 0 ? QString() : PeriodRange::FormatDateTime(QStringLiteral("hh:nn"), v);
}

// 17 significant digits are enough to get the same double back from its text, so start and end
// lose nothing on their way through the grid's strings. The decimal sign is a point whatever the
// locale.
QString Number(double v) { return QString::number(v, 'g', 17); }

QString Field(const btrv::TBTRVTable& t, const char* name) {
  const btrv::TField* f = t.FindField(QString::fromLatin1(name));
  return f && !f->IsNull() ? f->AsString().trimmed() : QString();
}

// The single-line fields of the detail panel start out locked; DataChange unlocks only the note,
// and only for a plan entry.
QLineEdit* ReadOnlyEdit(QWidget* parent, const char* name) {
  auto* e = new QLineEdit(parent);
  e->setObjectName(QString::fromLatin1(name));
  e->setReadOnly(true);
  return e;
}

}  // namespace

QString EmptyPlanningText() {
  return QStringLiteral("Hinweis: Es sind keine Einträge vorhanden.\r\n\r\n"
                        "Damit ein Termin in der Zeitplanung erscheint, müssen folgende Bedingungen erfüllt sein:\r\n"
                        "- Wartungsplanung: Status muss auf \"Warten\" eingestellt sein.\r\n"
                        "- Störplanung: Status muss auf \"Reparatur\" eingestellt sein.,\r\r\n"
                        "- Die Daten für \"Termin\" und \"vereinbarte Zeit\" müssen hinterlegt sein.\r\n\r\n"
                        "Wechseln Sie bitte zur Stör- bzw. Wartungsplanung, um Termine zu vereinbaren.");
}

// BuildWindow comes before BuildMenus, which uses the layout and the chart, and RestoreSettings
// comes last because it sets widgets and menu items of both. Some handlers connected in
// BuildWindow use menu actions that exist only after BuildMenus, so none of those signals may fire
// in between.
TZeitplanForm::TZeitplanForm(libcommon::TDM_Global& dm, QWidget* parent)
    : QWidget(parent, Qt::Window), FDM(dm), FPlanning(std::make_unique<TPlanningEntries>(dm)) {
  setObjectName(QStringLiteral("ZeitplanForm"));
  setWindowTitle(QStringLiteral("Zeitplanung"));
  BTRVI::RootPath = QDir::currentPath() + QLatin1Char('/');
  FDM.ReadDatabaseDirectory(QString());
  // Events are processed between the steps of a rebuild. RebuildWithNotice disables the window for
  // that time, so user input cannot start a second rebuild from here.
  FPlanning->OnStep = [] { QCoreApplication::processEvents(); };
  BuildWindow();
  BuildMenus();
  setMinimumSize(660, 500);
  resize(770, 614);
  // Centred first as the default; a stored position replaces this in RestoreSettings.
  if (const QScreen* screen = QGuiApplication::primaryScreen())
    move(screen->availableGeometry().center() - QPoint(770 / 2, 614 / 2));
  // The directory is made before the ini file in it is used.
  QDir().mkpath(BTRVI::UserDataDir);
  FPosition = new TFormPosition(this);
  FPosition->IniFileName = BTRVI::UserDataDir + QStringLiteral("Zeitplan.ini");
  FPosition->Bereich = kSection;
  RestoreSettings();
}

TZeitplanForm::~TZeitplanForm() {
  // An exception that left a destructor would end the program, so a failure to save the settings
  // is dropped.
  try {
    SaveSettings();
  } catch (const std::exception&) {
  }
  // The files the window opened close with it; the data module stays the library's.
  for (btrv::TBTRVTable* t : {&FDM.WST, &FDM.WPL, &FDM.WPN, &FDM.PER, &FDM.DEB, &FDM.WSTo}) {
    // Each table has its own try block, so one that fails to close does not keep the following
    // ones open.
    try {
      if (t->Active()) t->Close();
    } catch (const std::exception&) {
    }
  }
}

// Builds the widgets with their starting values and connects the date, period, working time and
// slider signals only near the end. Setting the values therefore does not fill the chart, which
// could not be done yet.
void TZeitplanForm::BuildWindow() {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 2, 2, 2);
  layout->setSpacing(2);

  // Settings bar.
  auto* settings = new QGroupBox(QStringLiteral("Ansichtseinstellungen:"), this);
  settings->setObjectName(QStringLiteral("SettingsBar"));
  auto* settingsLayout = new QHBoxLayout(settings);
  settingsLayout->setContentsMargins(6, 2, 6, 4);
  settingsLayout->setSpacing(4);
  settingsLayout->addWidget(new QLabel(QStringLiteral("Datum:"), settings));
  dtpDatum = new QDateEdit(QDate::currentDate(), settings);
  dtpDatum->setObjectName(QStringLiteral("dtpDatum"));
  dtpDatum->setLocale(GermanFormat::Locale());
  dtpDatum->setDisplayFormat(QStringLiteral("ddd dd.MM.yyyy"));
  dtpDatum->setCalendarPopup(true);
  settingsLayout->addWidget(dtpDatum);
  settingsLayout->addSpacing(6);
  settingsLayout->addWidget(new QLabel(QStringLiteral("Zeitraum:"), settings));
  cmbZeitraum = new QComboBox(settings);
  cmbZeitraum->setObjectName(QStringLiteral("cmbZeitraum"));
  cmbZeitraum->addItems(PeriodRange::Items());
  // The same default that RestoreSettings falls back to when the stored index is out of range.
  cmbZeitraum->setCurrentIndex(4);
  settingsLayout->addWidget(cmbZeitraum);
  settingsLayout->addSpacing(6);
  settingsLayout->addWidget(new QLabel(QStringLiteral("Raster:"), settings));
  cmbZeitraster = new QComboBox(settings);
  cmbZeitraster->setObjectName(QStringLiteral("cmbZeitraster"));
  cmbZeitraster->addItems({QStringLiteral("1 Min."), QStringLiteral("5 Min."), QStringLiteral("10 Min."),
                           QStringLiteral("15 Min"), QStringLiteral("30 Min.")});
  cmbZeitraster->setCurrentIndex(1);
  settingsLayout->addWidget(cmbZeitraster);
  settingsLayout->addSpacing(6);
  settingsLayout->addWidget(new QLabel(QStringLiteral("Arbeitsbeginn:"), settings));
  dtpArbeitsbeginn = new QTimeEdit(QTime(7, 0), settings);
  dtpArbeitsbeginn->setObjectName(QStringLiteral("dtpArbeitsbeginn"));
  dtpArbeitsbeginn->setDisplayFormat(QStringLiteral("hh:mm"));
  settingsLayout->addWidget(dtpArbeitsbeginn);
  settingsLayout->addStretch(1);
  layout->addWidget(settings);

  // Chart tool bar: the window's four commands, then zoom, pan and copy of the chart.
  FChartBar = new QToolBar(this);
  FChartBar->setObjectName(QStringLiteral("TeeCommander1"));
  FChartBar->setToolButtonStyle(Qt::ToolButtonTextOnly);
  FChartBar->installEventFilter(this);
  QAction* exportAction = FChartBar->addAction(QStringLiteral("Export"));
  QAction* printAction = FChartBar->addAction(QStringLiteral("Chart Drucken"));
  // The list print and the hand-over to route planning are commands of their own module.
  FListPrintAction = FChartBar->addAction(QStringLiteral("Liste Drucken"));
  FListPrintAction->setEnabled(false);
  FHandOverAction = FChartBar->addAction(QStringLiteral("Ausgabe zur Mappoint - Datenschnittstelle!"));
  FHandOverAction->setEnabled(false);
  FChartBar->addSeparator();
  QAction* zoomAction = FChartBar->addAction(QStringLiteral("Zoom"));
  zoomAction->setCheckable(true);
  FPanAction = FChartBar->addAction(QStringLiteral("Verschieben"));
  FPanAction->setCheckable(true);
  QAction* copyAction = FChartBar->addAction(QStringLiteral("Kopieren"));
  // A click on a button reaches the button's own widget and not the bar, so the filter for the
  // hidden rebuild command is installed on the children as well. The loop has to come after the
  // last addAction, or later buttons would be left out.
  for (QWidget* w : FChartBar->findChildren<QWidget*>()) w->installEventFilter(this);
  layout->addWidget(FChartBar);
  connect(exportAction, &QAction::triggered, this, &TZeitplanForm::ExportChartDialog);
  connect(printAction, &QAction::triggered, this, &TZeitplanForm::PrintChart);

  // Upper pane: the list and the detail panel; lower pane: track bar, chart, scroll bar.
  FSplitter = new QSplitter(Qt::Vertical, this);
  FSplitter->setObjectName(QStringLiteral("OvcSplitter1"));
  FUpperPane = new QWidget(FSplitter);
  auto* upper = new QHBoxLayout(FUpperPane);
  upper->setContentsMargins(0, 0, 0, 0);
  FGrid = new TZRGrid(FUpperPane);
  FGrid->setObjectName(QStringLiteral("dxDBGrid1"));
  QVector<TZRGridColumn> columns = {
      TZRGridColumn::Of(QStringLiteral("SatzNr"), QStringLiteral("Satznr."), false),
      TZRGridColumn::Of(QStringLiteral("MonteurNr"), QStringLiteral("Monteur-Nr.")),
      TZRGridColumn::Of(QStringLiteral("MonteurName"), QStringLiteral("Monteurname")),
      TZRGridColumn::Of(QStringLiteral("vonDateTime"), QStringLiteral("Termin")),
      TZRGridColumn::Of(QStringLiteral("vonZeit"), QStringLiteral("von Zeit"), false),
      TZRGridColumn::Of(QStringLiteral("bisDateTime"), QStringLiteral("Ende")),
      TZRGridColumn::Of(QStringLiteral("bisZeit"), QStringLiteral("bis Zeit"), false),
      TZRGridColumn::Of(QStringLiteral("VorgabeZeit"), QStringLiteral("Vorgabe")),
      TZRGridColumn::Of(QStringLiteral("PlanQuaX"), QStringLiteral("Planquadrat X"), false),
      TZRGridColumn::Of(QStringLiteral("PlanQuaY"), QStringLiteral("Planquadrat Y"), false),
      TZRGridColumn::Of(QStringLiteral("KZ"), QStringLiteral("Typ")),
      TZRGridColumn::Of(QStringLiteral("Satzzaehler"), QString(), false)};
  // The grid holds plain numbers and these functions only change what is shown. The date and the
  // time column of a start hold the same value and differ in the display function alone.
  columns[cTermin].Display = columns[cEnde].Display = &DateTimeText;
  columns[cVonZeit].Display = columns[cBisZeit].Display = &TimeText;
  // Minutes are shown rounded to whole numbers, so 89.6 appears as 90; a text that is not a number
  // is shown as it is.
  columns[cVorgabe].Display = [](const QString& v) {
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? QString::number(std::llround(d)) : v;
  };
  columns[cKZ].Display = [](const QString& v) {
    return v == QLatin1String("S") ? QStringLiteral("Störung") : v == QLatin1String("P") ? QStringLiteral("Wartung") : v;
  };
  FGrid->SetColumns(columns, QStringLiteral("SatzNr"));
  FGrid->SetReadOnly(true);
  FGrid->OnCellTextColor = [this](const QString& key, int column, bool selected) { return CellColor(key, column, selected); };
  FGrid->OnCurrentChanged = [this] {
    // ShowEntries replaces all rows, and each change of the current row on the way would otherwise
    // reload the panel from the database.
    if (FRefreshing) return;
    // The note is posted before DataChange, which empties the field and forgets the plan entry the
    // note belongs to.
    PostNote();
    ChangeNode();
    DataChange();
  };
  // The list's own pop-up menu.
  QMenu* menu = FGrid->ContextMenu();
  menu->clear();
  miShowGruppierung = menu->addAction(QStringLiteral("Gruppierungszeile anzeigen"));
  miShowGruppierung->setCheckable(true);
  miShowGruppierung->setChecked(true);
  miShowGitter = menu->addAction(QStringLiteral("Gitternetz anzeigen"));
  miShowGitter->setCheckable(true);
  miShowGitter->setChecked(true);
  miAutoWidth = menu->addAction(QStringLiteral("Tabellenbreite automatisch"));
  miAutoWidth->setCheckable(true);
  miNeuTerminieren = menu->addAction(QStringLiteral("Einträge neu terminieren"));
  miNeuTerminieren->setVisible(false);
  miNeuTerminieren->setEnabled(false);
  connect(miShowGruppierung, &QAction::toggled, this, [this](bool on) { FGrid->GroupPanel()->setVisible(on); });
  connect(miShowGitter, &QAction::toggled, this, [this](bool on) {
    FGrid->View()->setStyleSheet(on ? kGridLines
                                    : QString());
  });
  // The menu item was checked before its signal was connected, so the lines have to be set once by
  // hand.
  FGrid->View()->setStyleSheet(kGridLines);
  connect(miAutoWidth, &QAction::toggled, this, [this](bool on) { FGrid->SetAutoWidth(on); });
  connect(miNeuTerminieren, &QAction::triggered, this, &TZeitplanForm::RescheduleOlderEntries);
  upper->addWidget(FGrid, 1);

  FDetail = new QWidget(FUpperPane);
  FDetail->setObjectName(QStringLiteral("DetailPanel"));
  FDetail->setFixedWidth(388);
  auto* detail = new QGridLayout(FDetail);
  detail->setContentsMargins(4, 2, 4, 2);
  detail->setHorizontalSpacing(4);
  detail->setVerticalSpacing(1);
  FHeading = new QLabel(QStringLiteral("Störung:"), FDetail);
  FHeading->setObjectName(QStringLiteral("lblUeberschrift"));
  QFont bold = FHeading->font();
  bold.setBold(true);
  FHeading->setFont(bold);
  detail->addWidget(FHeading, 0, 0, 1, 4);
  // The helper below puts its text into the current row without moving on. The last field placed
  // in a row raises the counter, so a row with several fields must raise it only at its end.
  int row = 1;
  auto label = [&](const QString& text) {
    auto* l = new QLabel(text, FDetail);
    detail->addWidget(l, row, 0);
    return l;
  };
  label(QStringLiteral("Termin:"));
  edTermin = ReadOnlyEdit(FDetail, "edTermin");
  edTermin->setEnabled(false);
  detail->addWidget(edTermin, row++, 1, 1, 3);
  lblProjekt = label(QStringLiteral("Prj/St/An:"));
  edProjNr = ReadOnlyEdit(FDetail, "edProjNr");
  edStOrtNr = ReadOnlyEdit(FDetail, "edStOrtNr");
  edAnlNr = ReadOnlyEdit(FDetail, "edAnlNr");
  detail->addWidget(edProjNr, row, 1);
  detail->addWidget(edStOrtNr, row, 2);
  detail->addWidget(edAnlNr, row++, 3);
  label(QStringLiteral("Planquad.:"));
  edPlanQuaX = ReadOnlyEdit(FDetail, "edPlanQuaX");
  edPlanQuaY = ReadOnlyEdit(FDetail, "edPlanQuaY");
  detail->addWidget(edPlanQuaX, row, 1);
  detail->addWidget(edPlanQuaY, row++, 2);
  label(QStringLiteral("Baustelle:"));
  edBaustelle = ReadOnlyEdit(FDetail, "edBaustelle");
  detail->addWidget(edBaustelle, row++, 1, 1, 3);
  label(QStringLiteral("Monteur:"));
  edMonteurNr = ReadOnlyEdit(FDetail, "edMonteurNr");
  edMonteurName = ReadOnlyEdit(FDetail, "edMonteurName");
  detail->addWidget(edMonteurNr, row, 1);
  detail->addWidget(edMonteurName, row++, 2, 1, 2);
  label(QStringLiteral("Tel. Kunde:"));
  edTelKunde = ReadOnlyEdit(FDetail, "edTelKunde");
  detail->addWidget(edTelKunde, row++, 1, 1, 3);
  lblTelStoerung = label(QStringLiteral("Tel. Störung:"));
  edTelStoerung = ReadOnlyEdit(FDetail, "edTelStoerung");
  detail->addWidget(edTelStoerung, row++, 1, 1, 3);
  lblTelStandort = label(QStringLiteral("Tel. Standort:"));
  edTelStandort = ReadOnlyEdit(FDetail, "edTelStandort");
  detail->addWidget(edTelStandort, row++, 1, 1, 3);
  label(QStringLiteral("Hinweis:"));
  edHinweis = ReadOnlyEdit(FDetail, "edHinweis");
  edHinweis->setMaxLength(40);
  detail->addWidget(edHinweis, row++, 1, 1, 3);
  // textEdited fires for typing only and not for setText, so filling the field from the database
  // does not mark the note as changed.
  connect(edHinweis, &QLineEdit::textEdited, this, [this] { FNoteEdited = true; });
  // Fires on Enter and when the field loses the focus. PostNote returns at once when nothing was
  // typed or no plan entry is shown.
  connect(edHinweis, &QLineEdit::editingFinished, this, &TZeitplanForm::PostNote);
  lblArbeiten = label(QStringLiteral("Arbeiten:"));
  lblArbeiten->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  edArbeiten = new QPlainTextEdit(FDetail);
  edArbeiten->setObjectName(QStringLiteral("edArbeiten"));
  edArbeiten->setReadOnly(true);
  edArbeiten->setFixedHeight(48);
  detail->addWidget(edArbeiten, row++, 1, 1, 3);
  auto* customer = new QLabel(QStringLiteral("Kunde:"), FDetail);
  customer->setFont(bold);
  detail->addWidget(customer, row++, 0, 1, 4);
  edKonto = ReadOnlyEdit(FDetail, "edKonto");
  edKey = ReadOnlyEdit(FDetail, "edKey");
  detail->addWidget(edKonto, row, 0);
  detail->addWidget(edKey, row++, 1, 1, 3);
  edAnrede = ReadOnlyEdit(FDetail, "edAnrede");
  detail->addWidget(edAnrede, row, 0);
  edName = ReadOnlyEdit(FDetail, "edName");
  detail->addWidget(edName, row++, 1, 1, 3);
  edBranche = ReadOnlyEdit(FDetail, "edBranche");
  detail->addWidget(edBranche, row, 0);
  edPostfach = ReadOnlyEdit(FDetail, "edPostfach");
  detail->addWidget(edPostfach, row++, 1, 1, 3);
  edStrasse = ReadOnlyEdit(FDetail, "edStrasse");
  detail->addWidget(edStrasse, row++, 0, 1, 4);
  edOrt = ReadOnlyEdit(FDetail, "edOrt");
  detail->addWidget(edOrt, row++, 0, 1, 4);
  detail->setRowStretch(row, 1);
  upper->addWidget(FDetail);
  FDetail->hide();

  auto* lower = new QWidget(FSplitter);
  auto* lowerLayout = new QHBoxLayout(lower);
  lowerLayout->setContentsMargins(0, 0, 0, 0);
  TrackBar1 = new QSlider(Qt::Vertical, lower);
  TrackBar1->setObjectName(QStringLiteral("TrackBar1"));
  // The value is the upper end of the visible row range, whose lower end stays at -2, so a larger
  // value shows more rows.
  TrackBar1->setRange(1, 100);
  TrackBar1->setValue(10);
  TrackBar1->setInvertedAppearance(true);
  lowerLayout->addWidget(TrackBar1);
  FChart = new TGanttChart(lower);
  lowerLayout->addWidget(FChart, 1);
  ScrollBar1 = new QScrollBar(Qt::Vertical, lower);
  ScrollBar1->setObjectName(QStringLiteral("ScrollBar1"));
  ScrollBar1->setRange(1, 40);
  ScrollBar1->setValue(5);
  lowerLayout->addWidget(ScrollBar1);
  FSplitter->addWidget(FUpperPane);
  FSplitter->addWidget(lower);
  FSplitter->setStretchFactor(1, 1);
  layout->addWidget(FSplitter, 1);

  FNotice = new QLabel(QStringLiteral("Bitte warten, Abgleich der Daten wird durchgeführt..."), this);
  FNotice->setObjectName(QStringLiteral("Panel_Hinweis"));
  QFont noticeFont = FNotice->font();
  noticeFont.setBold(true);
  noticeFont.setPixelSize(16);
  FNotice->setFont(noticeFont);
  FNotice->setAlignment(Qt::AlignCenter);
  FNotice->setFrameShape(QFrame::Box);
  FNotice->setAutoFillBackground(true);
  FNotice->hide();

  // A new date or working time keeps the period last used and only moves the range.
  connect(dtpDatum, &QDateEdit::dateChanged, this, [this](const QDate& d) {
    if (d.isValid()) FillPlanningChart(true, FPeriod);
  });
  connect(cmbZeitraum, &QComboBox::currentIndexChanged, this, [this] { cmbZeitraumChange(); });
  connect(dtpArbeitsbeginn, &QTimeEdit::timeChanged, this, [this] { FillPlanningChart(true, FPeriod); });
  connect(TrackBar1, &QSlider::valueChanged, this, [this](int v) { FChart->SetRowRange(-2, v); });
  connect(ScrollBar1, &QScrollBar::valueChanged, this, [this](int v) {
    if (v > 0) FChart->SetBarSize(v);
  });
  connect(FChart, &TGanttChart::BarClicked, this, &TZeitplanForm::SeriesClickPointer);
  // SeriesClickPointer ignores a bar it has just handled; forgetting it on each press lets the
  // same bar be chosen again with a new click.
  connect(FChart, &TGanttChart::MousePressed, this, [this] { FLastBar = -1; });
  connect(FChart, &TGanttChart::MouseReleased, this, [this] {
    // With false the entries are read again but the time and row range stay, so a zoom or shift
    // made with the mouse survives the release.
    FillPlanningChart(false, FPeriod);
    FChart->SetZoomEnabled(miZoomAktivieren->isChecked());
  });
  // The button only passes its state to the menu item, whose own signal switches the chart. Zoom
  // and shifting exclude each other: switching one on unchecks the other, and since only the "on"
  // state does this, the two handlers do not call each other endlessly.
  connect(zoomAction, &QAction::toggled, this, [this](bool on) {
    miZoomAktivieren->setChecked(on);
    if (on) FPanAction->setChecked(false);
  });
  connect(FPanAction, &QAction::toggled, this, [this, zoomAction](bool on) {
    FChart->SetPanMode(on);
    if (on) zoomAction->setChecked(false);
  });
  connect(copyAction, &QAction::triggered, this, [this] {
    QImage image(FChart->size(), QImage::Format_RGB32);
    QPainter p(&image);
    FChart->Render(p, image.rect());
    p.end();
    QGuiApplication::clipboard()->setImage(image);
  });
  // The slider and the scroll bar got their values before their signals were connected, so the
  // chart is given the same 10 and 5 here.
  FChart->SetRowRange(-2, 10);
  FChart->SetBarSize(5);
}

void TZeitplanForm::BuildMenus() {
  auto* bar = new QMenuBar(this);
  bar->setObjectName(QStringLiteral("MainMenu1"));
  static_cast<QVBoxLayout*>(layout())->setMenuBar(bar);
  QMenu* datei = bar->addMenu(QStringLiteral("Datei"));
  QMenu* drucken = datei->addMenu(QStringLiteral("Drucken"));
  connect(drucken->addAction(QStringLiteral("Chart")), &QAction::triggered, this, &TZeitplanForm::PrintChart);
  FMenuListPrint = drucken->addAction(QStringLiteral("Liste"));
  FMenuListPrint->setEnabled(false);
  QMenu* exportieren = datei->addMenu(QStringLiteral("Exportieren"));
  connect(exportieren->addAction(QStringLiteral("Chart")), &QAction::triggered, this, &TZeitplanForm::ExportChartDialog);
  datei->addSeparator();
  connect(datei->addAction(QStringLiteral("Beenden")), &QAction::triggered, this, &QWidget::close);

  QMenu* ansicht = bar->addMenu(QStringLiteral("Ansicht"));
  miTabellezeigen = ansicht->addAction(QStringLiteral("Tabelle anzeigen"));
  miTabellezeigen->setCheckable(true);
  miTabellezeigen->setChecked(true);
  // Connected to triggered, which fires for the user's choice but not for setChecked.
  // RestoreSettings can therefore set such items without redrawing, and has to apply their effect
  // itself where it is needed at once.
  connect(miTabellezeigen, &QAction::triggered, this, [this] { ApplyTableShown(); });
  QMenu* chart = ansicht->addMenu(QStringLiteral("Einstellungen Chart"));
  miWochentagZeigen = chart->addAction(QStringLiteral("Wochentag anzeigen"));
  miWochentagZeigen->setCheckable(true);
  connect(miWochentagZeigen, &QAction::triggered, this, [this] { SetTimeAxisFormat(); });
  miPlanerZentriert = chart->addAction(QStringLiteral("Planer zentriert anzeigen"));
  miPlanerZentriert->setCheckable(true);
  // Connected to toggled, which also fires for setChecked, so restoring the stored state reaches
  // the chart without a further call.
  connect(miPlanerZentriert, &QAction::toggled, this, [this](bool on) { FChart->SetCentredGrid(on); });
  miMonteurZeile = chart->addAction(QStringLiteral("Pro Monteur eine Zeile"));
  miMonteurZeile->setCheckable(true);
  miMonteurZeile->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_0));
  connect(miMonteurZeile, &QAction::triggered, this, [this] { FillPlanningChart(true, FPeriod); });
  chart->addSeparator();
  // An action group is exclusive by default, so checking one colour item unchecks the other two.
  auto* colours = new QActionGroup(this);
  auto colourItem = [&](const QString& text, Qt::Key key) {
    QAction* a = chart->addAction(text);
    a->setCheckable(true);
    a->setShortcut(QKeySequence(Qt::CTRL | key));
    colours->addAction(a);
    connect(a, &QAction::triggered, this, [this] { FillPlanningChart(true, FPeriod); });
    return a;
  };
  miWSFarbe = colourItem(QStringLiteral("Eine Farbe je Störung/Wartung"), Qt::Key_1);
  miMonteurFarbe = colourItem(QStringLiteral("Eine Farbe pro Monteur "), Qt::Key_2);
  miZufallFarbe = colourItem(QStringLiteral("Farben zufällig wählen"), Qt::Key_3);
  miWSFarbe->setChecked(true);
  chart->addSeparator();
  miZoomAktivieren = chart->addAction(QStringLiteral("Zoom aktivieren"));
  miZoomAktivieren->setCheckable(true);
  miZoomAktivieren->setChecked(true);
  connect(miZoomAktivieren, &QAction::toggled, this, [this](bool on) { FChart->SetZoomEnabled(on); });
  miZoomRueckgaengig = chart->addAction(QStringLiteral("Zoom rückgängig machen"));
  connect(miZoomRueckgaengig, &QAction::triggered, this, [this] {
    FChart->UndoZoom();
    // Unchecking the item switches the zoom off through its toggled signal. It also keeps it off,
    // since each mouse release in the chart sets the zoom from this item again.
    miZoomAktivieren->setChecked(false);
  });
  // Adding the actions to the window as well ties their shortcuts, Ctrl+0 to Ctrl+3, to the window
  // itself.
  addActions({miMonteurZeile, miWSFarbe, miMonteurFarbe, miZufallFarbe});

  QMenu* hilfe = bar->addMenu(QStringLiteral("Hilfe"));
  connect(hilfe->addAction(QStringLiteral("Info")), &QAction::triggered, this, [] {
    Messages::MessageDlg(QStringLiteral("Orvilan® Zeitplanung 9.3"), TMsgDlgType::mtInformation, mbOK);
  });
}

void TZeitplanForm::RestoreSettings() {
  TFormPosition& s = *FPosition;
  if (!QFileInfo::exists(s.IniFileName)) return;  // first start: design size, centred
  s.RestorePosition();
  // Setting a value that differs from the present one fires the connected signal, which passes it
  // on to the chart. An equal value fires nothing, which is right because BuildWindow gave the
  // chart the same defaults.
  TrackBar1->setValue(s.ReadInteger(kSection, QStringLiteral("TrackBar1.Position"), 10));
  ScrollBar1->setValue(s.ReadInteger(kSection, QStringLiteral("ScrollBar1.Position"), 5));
  FChart3DPercent = s.ReadInteger(kSection, QStringLiteral("Zeitplan.Chart3DPercent"), 15);
  FView3D = s.ReadBool(kSection, QStringLiteral("Zeitplan.View3D"), false);
  const int splitter = s.ReadInteger(kSection, QStringLiteral("OvcSplitter1.Position"), -1);
  // -1 means that no position was stored. The lower pane gets the rest of the height but asks for
  // at least 100.
  if (splitter >= 0) FSplitter->setSizes({splitter, std::max(100, height() - splitter)});
  // The three colour items are exclusive, so the one stored as true unchecks the others and the
  // order of these reads does not matter.
  miMonteurFarbe->setChecked(s.ReadBool(kSection, QStringLiteral("miMonteurFarbe.Checked"), false));
  miZufallFarbe->setChecked(s.ReadBool(kSection, QStringLiteral("miZufallFarbe.Checked"), false));
  miWSFarbe->setChecked(s.ReadBool(kSection, QStringLiteral("miWSFarbe.Checked"), true));
  miMonteurZeile->setChecked(s.ReadBool(kSection, QStringLiteral("miMonteurZeile.Checked"), false));
  miPlanerZentriert->setChecked(s.ReadBool(kSection, QStringLiteral("miPlanerZentriert.Checked"), false));
  miShowGitter->setChecked(s.ReadBool(kSection, QStringLiteral("miShowGitter.Checked"), true));
  miShowGruppierung->setChecked(s.ReadBool(kSection, QStringLiteral("miShowGruppierung.Checked"), true));
  miTabellezeigen->setChecked(s.ReadBool(kSection, QStringLiteral("miTabellezeigen.Checked"), true));
  miWochentagZeigen->setChecked(s.ReadBool(kSection, QStringLiteral("miWochentagZeigen.Checked"), false));
  const QTime start = QTime::fromString(s.ReadString(kSection, QStringLiteral("dtpArbeitsbeginn.Time"), QStringLiteral("07:00")),
                                        QStringLiteral("hh:mm"));
  // Both widgets would fill the chart when their value changes. The blockers last until the end of
  // the function, so restoring does not read the entries.
  const QSignalBlocker b1(dtpArbeitsbeginn), b2(cmbZeitraum);
  if (start.isValid()) dtpArbeitsbeginn->setTime(start);
  const int period = s.ReadInteger(kSection, QStringLiteral("cmbZeitraum.ItemIndex"), 4);
  // -1 is allowed and means no selection. A stored 99 would point past the list and becomes 4.
  cmbZeitraum->setCurrentIndex(period >= -1 && period < cmbZeitraum->count() ? period : 4);
  const int raster = s.ReadInteger(kSection, QStringLiteral("cmbZeitraster.ItemIndex"), 1);
  cmbZeitraster->setCurrentIndex(raster >= -1 && raster < cmbZeitraster->count() ? raster : 1);
  // setChecked does not fire the triggered signal this item is connected to, so the pane is shown
  // or hidden by this call.
  ApplyTableShown();
}

void TZeitplanForm::SaveSettings() {
  if (!FPosition) return;
  TFormPosition& s = *FPosition;
  // The keys below are the ones RestoreSettings reads. A key renamed on one side only falls back
  // to its default at the next start.
  s.SavePosition();
  s.WriteInteger(kSection, QStringLiteral("TrackBar1.Position"), TrackBar1->value());
  s.WriteInteger(kSection, QStringLiteral("ScrollBar1.Position"), ScrollBar1->value());
  s.WriteInteger(kSection, QStringLiteral("Zeitplan.Chart3DPercent"), FChart3DPercent);
  s.WriteBool(kSection, QStringLiteral("Zeitplan.View3D"), FView3D);
  s.WriteInteger(kSection, QStringLiteral("OvcSplitter1.Position"), FSplitter->sizes().value(0));
  s.WriteBool(kSection, QStringLiteral("miMonteurFarbe.Checked"), miMonteurFarbe->isChecked());
  s.WriteBool(kSection, QStringLiteral("miMonteurZeile.Checked"), miMonteurZeile->isChecked());
  s.WriteBool(kSection, QStringLiteral("miPlanerZentriert.Checked"), miPlanerZentriert->isChecked());
  s.WriteBool(kSection, QStringLiteral("miShowGitter.Checked"), miShowGitter->isChecked());
  s.WriteBool(kSection, QStringLiteral("miShowGruppierung.Checked"), miShowGruppierung->isChecked());
  s.WriteBool(kSection, QStringLiteral("miTabellezeigen.Checked"), miTabellezeigen->isChecked());
  s.WriteBool(kSection, QStringLiteral("miWochentagZeigen.Checked"), miWochentagZeigen->isChecked());
  // Written in the same "hh:mm" pattern that RestoreSettings parses; a text it cannot parse leaves
  // the working time at its default.
  s.WriteString(kSection, QStringLiteral("dtpArbeitsbeginn.Time"), dtpArbeitsbeginn->time().toString(QStringLiteral("hh:mm")));
  s.WriteInteger(kSection, QStringLiteral("cmbZeitraum.ItemIndex"), cmbZeitraum->currentIndex());
  s.WriteInteger(kSection, QStringLiteral("cmbZeitraster.ItemIndex"), cmbZeitraster->currentIndex());
  s.WriteBool(kSection, QStringLiteral("miWSFarbe.Checked"), miWSFarbe->isChecked());
  s.WriteBool(kSection, QStringLiteral("miZufallFarbe.Checked"), miZufallFarbe->isChecked());
}

void TZeitplanForm::ApplyTableShown() {
  const bool on = miTabellezeigen->isChecked();
  FUpperPane->setVisible(on);
  if (on) {
    // The upper pane gets the height the detail panel asks for, at least 200, and the chart the
    // rest, at least 120. With a splitter of 500 and a panel of 330 that is 330 and 170; with 400
    // the minimum of 120 applies and QSplitter fits the sum of 450 into the space.
    const int top = std::max(FDetail->sizeHint().height(), 200);
    FSplitter->setSizes({top, std::max(120, FSplitter->height() - top)});
  }
}

// Reads the directory, the settings and the paths in that order and then opens the six files. The
// first failure ends this with one message for all causes; files opened before it stay open, and
// RefreshPlanningView does nothing while one of its three planning files is closed.
void TZeitplanForm::OpenPlanningSession(const QString& mandant, const QString& firma) {
  QCoreApplication::processEvents();
  BTRVI::Firma = firma;
  const std::pair<unsigned, btrv::TBTRVTable*> files[] = {{5, &FDM.PER},  {3, &FDM.DEB},  {76, &FDM.WSTo},
                                                          {81, &FDM.WST}, {80, &FDM.WPL}, {84, &FDM.WPN}};
  try {
    // The whole tenant name: the scheduling library keeps no tenant of its own.
    if (!mandant.isEmpty() && mandant != QLatin1String("Standard")) FDM.ReadDatabaseDirectory(mandant);
    FDM.ReadSettings();
    FDM.ReadPaths();
    for (const auto& [number, table] : files) FDM.OpenTableByNumber(number, *table);
  } catch (...) {
    Messages::MessageDlg(QString::fromUtf8(kSessionError), TMsgDlgType::mtError, mbOK);
  }
}

QStringList TZeitplanForm::OpenFiles() const {
  // A closed file leaves an empty text at its place, so a position in the list always stands for
  // the same file.
  QStringList names;
  for (const btrv::TBTRVTable* t : {&FDM.PER, &FDM.DEB, &FDM.WSTo, &FDM.WST, &FDM.WPL, &FDM.WPN})
    names << (t->Active() ? t->TableName() : QString());
  return names;
}

void TZeitplanForm::RebuildWithNotice(bool reload) {
  // The notice over the window, which takes no input until the entries are rebuilt.
  FNotice->adjustSize();
  FNotice->resize(FNotice->width() + 40, FNotice->height() + 24);
  FNotice->move((width() - FNotice->width()) / 2, (height() - FNotice->height()) / 2);
  FNotice->raise();
  FNotice->show();
  // Disabled before events are processed, because a click handled during the rebuild could start
  // another one or change the entry under it.
  setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  QCoreApplication::processEvents();
  // The destructor undoes the notice, the cursor and the lock on every way out, also when the
  // rebuild throws. The callers catch the exception, so without this the window would stay locked
  // behind their message.
  struct TRestore {
    TZeitplanForm* F;
    ~TRestore() {
      QApplication::restoreOverrideCursor();
      F->FNotice->hide();
      F->setEnabled(true);
    }
  } restore{this};
  FNoteCounter = -1;  // the note field's plan entry is read anew
  // A reload deletes the entries and builds them anew, while a rebuild matches them with their
  // sources and keeps an entry whose source is gone.
  FPlanningEntries = reload ? FPlanning->ReloadPlanningList() : FPlanning->RebuildPlanningList();
  if (FPlanningEntries == 0) {
    // Enabled ahead of the guard, which runs only after the message has been closed.
    setEnabled(true);
    Messages::MessageDlg(EmptyPlanningText(), TMsgDlgType::mtInformation, mbOK);
  }
}

void TZeitplanForm::RefreshPlanningView() {
  // Set to 0 before the check, so a call with closed files leaves no old count behind.
  FPlanningEntries = 0;
  if (!FDM.WPN.Active() || !FDM.WST.Active() || !FDM.WPL.Active()) return;
  miNeuTerminieren->setEnabled(false);
  FDetail->hide();
  // Has to come before the rebuild, which resets the note's plan entry; after that an edited text
  // could no longer be written.
  PostNote();
  // Stays set over the rebuild and the filling of the grid. It is cleared after the catch blocks,
  // so an error cannot leave the list without its change callback.
  FRefreshing = true;
  try {
    RebuildWithNotice(true);
    cmbZeitraumChange();
  } catch (const btrv::EBTRVException& e) {
    Messages::MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
  } catch (const std::exception& e) {
    Messages::MessageDlg(QString::fromUtf8(e.what()), TMsgDlgType::mtError, mbOK);
  }
  FRefreshing = false;
  if (FGrid->RowCount() > 0) {
    const QString first = FGrid->KeyAt(0);
    // The first row becomes current. The panel is updated by direct calls, so this does not depend
    // on whether the grid reports a change of its current row.
    FGrid->SetCurrentKey(first);
    ChangeNode();
    DataChange();
  } else {
    // With no rows the remembered technician, start and kind are cleared, so they do not keep
    // pointing at an entry that is gone.
    TakeCurrentEntry();
  }
}

void TZeitplanForm::cmbZeitraumChange() { FillPlanningChart(true, PeriodRange::CodeOfIndex(cmbZeitraum->currentIndex())); }

double TZeitplanForm::StartOfRange() const {
  // A day count: whole days from the date plus the time of day as a fraction. 07:00 is 25,200,000
  // ms, and divided by the 86,400,000 ms of a day that adds about 0.2917.
  return DateTimeUtil::FromQDate(dtpDatum->date()) + dtpArbeitsbeginn->time().msecsSinceStartOfDay() / 86400000.0;
}

PeriodRange::TColouring TZeitplanForm::Colouring() const {
  if (miMonteurFarbe->isChecked()) return PeriodRange::TColouring::ByTechnician;
  if (miZufallFarbe->isChecked()) return PeriodRange::TColouring::Random;
  // Also the answer when no colour item is checked.
  return PeriodRange::TColouring::ByKind;
}

// With apply the time range, axis and visible rows are set from the controls; without it the
// entries are read again but the view stays as the user left it. Every redraw goes through here,
// so list and chart are made from the same reading of the entries.
void TZeitplanForm::FillPlanningChart(bool apply, int period) {
  if (!FDM.WPN.Active()) return;
  const double start = StartOfRange();
  // Stored before the axis format is set, as SetTimeAxisFormat reads the period from this field.
  FPeriod = period;
  if (apply) {
    const double end = PeriodRange::PeriodEnd(start, period);
    // Only period codes 12 to 26 set a step; for other codes the chart keeps the one it has.
    if (period >= 12 && period <= 26) FChart->SetTimeStep(PeriodRange::AxisStep(period));
    FChart->SetTimeRange(start, end);
    SetTimeAxisFormat();
  }
  // Remembered because ShowEntries replaces the rows of the grid.
  const QString current = FGrid->CurrentKey();
  try {
    // Reading with repair can write to the entries: a missing end or technician name is filled in,
    // so each entry with a start has the end that a bar needs.
    FList = FPlanning->ReadEntries(true);
  } catch (const btrv::EBTRVException& e) {
    Messages::MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
    return;
  }
  ShowEntries();
  const PeriodRange::TChartRows rows = PeriodRange::FillRows(FList, miMonteurZeile->isChecked(), Colouring());
  FChart->SetBars(rows.Bars, rows.RowLabels);
  // With one row per technician the range is fitted to the labels, so five technicians give -2 to
  // 6. Otherwise the slider decides how many rows are visible.
  if (apply && miMonteurZeile->isChecked()) FChart->SetRowRange(-2, rows.RowLabels.size() + 1);
  if (apply && !miMonteurZeile->isChecked()) FChart->SetRowRange(-2, TrackBar1->value());
  // The entry may have gone since the last reading, so its row is looked for before it is selected
  // again.
  if (!current.isEmpty() && !FGrid->RowValues(current).isEmpty()) FGrid->SetCurrentKey(current);
}

void TZeitplanForm::ShowEntries() {
  QVector<QStringList> rows;
  rows.reserve(FList.size());
  for (const TPlanningEntry& e : FList) {
    // The order of the values is that of TColumn. Start and end appear twice because their date
    // and time columns format the same number differently; a missing value stays an empty text and
    // not 0.
    rows << QStringList{QString::number(e.SatzNr),
                        e.MonteurNr.trimmed(),
                        e.MonteurName.trimmed(),
                        e.HasVon ? Number(e.Von) : QString(),
                        e.HasVon ? Number(e.Von) : QString(),
                        e.HasBis ? Number(e.Bis) : QString(),
                        e.HasBis ? Number(e.Bis) : QString(),
                        e.HasVorgabe ? Number(e.Vorgabe) : QString(),
                        e.PlanQuaX.trimmed(),
                        e.PlanQuaY.trimmed(),
                        QString(e.Kind),
                        QString::number(e.Counter)};
  }
  // The earlier state is put back instead of false, since RefreshPlanningView and the rebuild
  // command reach this with the flag already set and still need it afterwards.
  const bool was = FRefreshing;
  FRefreshing = true;
  FGrid->SetRows(rows);
  FRefreshing = was;
}

void TZeitplanForm::SetTimeAxisFormat() {
  // The present format goes in and the result replaces it, so the outcome can depend on what was
  // shown before.
  FAxisFormat = PeriodRange::AxisFormat(FPeriod, miWochentagZeigen->isChecked(), FAxisFormat);
  FChart->SetTimeFormat(FAxisFormat);
}

// The place of the current row's entry in FList, or -1 when no row is current or its key belongs
// to no entry. The index holds only until FList is read again.
int TZeitplanForm::CurrentIndex() const {
  const QString key = FGrid->CurrentKey();
  if (key.isEmpty()) return -1;
  for (int i = 0; i < FList.size(); ++i)
    if (QString::number(FList[i].SatzNr) == key) return i;
  return -1;
}

QString TZeitplanForm::CurrentKey() const { return FGrid->CurrentKey(); }

// Copies the values instead of keeping an index, so they stay valid when FList is replaced.
void TZeitplanForm::TakeCurrentEntry() {
  const int at = CurrentIndex();
  if (at < 0) {
    FCurrentMonteur.clear();
    FCurrentKind.clear();
    FCurrentStart = 0;
    return;
  }
  FCurrentMonteur = FList[at].MonteurNr.trimmed();
  FCurrentStart = FList[at].Von;
  FCurrentKind = QString(FList[at].Kind);
}

QColor TZeitplanForm::CellColor(const QString& key, int column, bool selected) const {
  // Checked first, so the kind column keeps its own colours while the list is grouped, and also
  // for selected or overlapping entries.
  if (column == cKZ) {
    const QString kind = FGrid->Value(key, QStringLiteral("KZ"));
    if (kind == QLatin1String("S")) return QColor(255, 128, 0);
    if (kind == QLatin1String("P")) return QColor(128, 0, 0);
  }
  // Overlaps are marked only in the ungrouped list. An invalid QColor stands for no colour of its
  // own.
  if (FGrid->GroupColumn() >= 0) return {};
  // The overlap test takes the entry's place in FList, while the grid knows only the key, so the
  // key is translated first.
  int at = -1;
  for (int i = 0; i < FList.size() && at < 0; ++i)
    if (QString::number(FList[i].SatzNr) == key) at = i;
  if (!PeriodRange::EntryOverlaps(FList, at)) return {};
  return selected ? QColor(Qt::yellow) : QColor(Qt::red);
}

void TZeitplanForm::ChangeNode() {
  const QStringList v = FGrid->RowValues(FGrid->CurrentKey());
  // No current row, or one without values of its own, has nothing to show in the panel.
  if (v.isEmpty()) {
    FDetail->hide();
    return;
  }
  FDetail->setVisible(!(v[cSatzNr] == v[cMonteurNr] || v[cSatzNr] == v[cMonteurName]));
}

void TZeitplanForm::ClearDetail() {
  for (QLineEdit* e : {edTermin, edProjNr, edStOrtNr, edAnlNr, edPlanQuaX, edPlanQuaY, edBaustelle, edMonteurNr,
                       edMonteurName, edTelKunde, edTelStoerung, edTelStandort, edHinweis, edKonto, edKey, edAnrede,
                       edName, edBranche, edPostfach, edStrasse, edOrt})
    e->clear();
  edArbeiten->clear();
  edHinweis->setReadOnly(true);
  // Emptying the panel also cuts the tie to the plan entry, and an edit not yet posted is lost.
  // PostNote therefore has to run before this.
  FNoteCounter = -1;
  FNoteEdited = false;
}

// Fills the panel in steps that build on each other: customer from the entry, then the source
// record, then the site from the source's project and site numbers. A record that is not found
// leaves its fields empty and does not stop the later steps.
void TZeitplanForm::DataChange() {
  TakeCurrentEntry();
  const int at = CurrentIndex();
  // An entry without customer shows no earlier entry's data.
  ClearDetail();
  if (at < 0) return;
  const TPlanningEntry& e = FList[at];
  try {
    if (!FDM.WSTo.Active()) FDM.OpenTableByNumber(76, FDM.WSTo);
    // These two early returns leave the panel emptied by ClearDetail, with the note locked.
    if (e.Kind.isNull() || e.Kind == QLatin1Char(' ')) return;
    if (e.KundenNr.trimmed().isEmpty()) return;
    FDM.DEB.SetIndexName(QStringLiteral("0"));
    // Key "0" is searched with three parts: the letter "D", the trimmed customer number and 0.
    if (FDM.DEB.Active() && FDM.DEB.GetEqual({QStringLiteral("D"), e.KundenNr.trimmed(), 0})) {
      edKonto->setText(Field(FDM.DEB, "Konto"));
      edKey->setText(Field(FDM.DEB, "Key"));
      edAnrede->setText(Field(FDM.DEB, "Anrede"));
      edName->setText(Field(FDM.DEB, "Bezeichn"));
      edBranche->setText(Field(FDM.DEB, "Branche"));
      edPostfach->setText(Field(FDM.DEB, "Postfach"));
      edStrasse->setText(Field(FDM.DEB, "Strasse"));
      edOrt->setText(Field(FDM.DEB, "Ort"));
      edTelKunde->setText(Field(FDM.DEB, "Telefon"));
    }
    // Stays null for a kind other than "P" and "S". The project and site parts below then count as
    // missing.
    btrv::TBTRVTable* source = nullptr;
    const bool plan = e.Kind == QLatin1Char('P');
    if (plan) {
      FHeading->setText(QStringLiteral("WARTUNGSPLANUNG"));
      source = &FDM.WPL;
    } else if (e.Kind == QLatin1Char('S')) {
      FHeading->setText(QStringLiteral("STÖRUNG"));
      source = &FDM.WST;
    }
    QString projNr, stOrtNr;
    if (source) {
      source->SetIndexName(QStringLiteral("8"));
      // The entry's counter is the source's own record counter, which key "8" finds. When the
      // source has been deleted the note stays locked, because there would be nothing to write it
      // to.
      if (source->Active() && source->GetEqual({e.Counter})) {
        const QVariant termin = source->FieldByName(QStringLiteral("Termin")).Value();
        edTermin->setText(termin.toDate().toString(QStringLiteral("dd.MM.yyyy")));
        // Taken from the source and not from the entry, which keeps only four characters of the
        // project number; the site lookup below needs it whole.
        projNr = Field(*source, "ProjNr");
        stOrtNr = Field(*source, "StOrtNr");
        edProjNr->setText(projNr);
        edStOrtNr->setText(stOrtNr);
        edAnlNr->setText(Field(*source, "AnlNr"));
        edPlanQuaX->setText(Field(*source, "PlanQuaX"));
        edPlanQuaY->setText(Field(*source, "PlanQuaY"));
        edBaustelle->setText(Field(*source, "Baustelle"));
        edMonteurNr->setText(Field(*source, "MonteurNr"));
        edMonteurName->setText(Field(*source, "MonteurName"));
        edHinweis->setText(Field(*source, "Anmerkung"));
        if (plan) {
          // The note of a plan entry is written when the field is left or the entry changes.
          edHinweis->setReadOnly(false);
          // Set only here, so a note can be written only for a plan entry whose source record was
          // found.
          FNoteCounter = e.Counter;
        } else {
          edArbeiten->setPlainText(Field(*source, "Arbeiten"));
          edTelStoerung->setText(Field(*source, "Telefon"));
        }
      }
    }
    lblArbeiten->setVisible(!plan);
    edArbeiten->setVisible(!plan);
    lblTelStoerung->setVisible(!plan);
    edTelStoerung->setVisible(!plan);
    // A project number of "0" counts as none. Without both a project and a site number the whole
    // line is hidden and no site is looked for.
    const bool project = source && !projNr.isEmpty() && projNr != QLatin1String("0") && !stOrtNr.isEmpty();
    for (QWidget* w : std::initializer_list<QWidget*>{lblProjekt, edProjNr, edStOrtNr, edAnlNr}) w->setVisible(project);
    bool siteFound = false;
    if (project) {
      FDM.WSTo.SetIndexName(QStringLiteral("0"));
      bool numeric = false;
      const int konto = projNr.toInt(&numeric);
      // The site key starts with a number, so the project text is converted first; a text that is
      // not a number finds no site, and its telephone line stays hidden.
      if (numeric && FDM.WSTo.GetEqual({konto, stOrtNr})) {
        siteFound = true;
        edTelStandort->setText(Field(FDM.WSTo, "Telefon"));
      }
    }
    lblTelStandort->setVisible(siteFound);
    edTelStandort->setVisible(siteFound);
  } catch (const btrv::EBTRVException& ex) {
    Messages::MessageDlg(ex.Message(), TMsgDlgType::mtError, mbOK);
    return;
  }
  FDetail->show();
}

void TZeitplanForm::PostNote() {
  if (FNoteCounter < 0 || !FNoteEdited) return;
  // Cleared before the write and set again only when the entry was held or the write failed. Enter
  // and then leaving the field fire editingFinished twice, and the second call finds nothing left
  // to write.
  FNoteEdited = false;
  try {
    if (FPlanning->PostPlanNote(FNoteCounter, edHinweis->text()) == TPlanningEntries::TNoteResult::Held) {
      FNoteEdited = true;  // the text stays in the field for the next try
      Messages::MessageDlg(QStringLiteral("Der Eintrag wird an einem anderen Arbeitsplatz bearbeitet."),
                           TMsgDlgType::mtWarning, mbOK);
    }
  } catch (const btrv::EBTRVException& e) {
    FNoteEdited = true;
    Messages::MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
  }
}

// Finds the entry behind a clicked bar: the bar's row gives the technician, its start and end
// complete the key, and the record found gives the number the grid uses as its key.
void TZeitplanForm::SeriesClickPointer(int bar) {
  if (bar == FLastBar) return;
  FLastBar = bar;
  const QVector<PeriodRange::TBar>& bars = FChart->Bars();
  // The clicked index can lie outside the present list of bars and is checked before use.
  if (bar < 0 || bar >= bars.size()) return;
  const PeriodRange::TBar& b = bars[bar];
  const QStringList labels = FChart->RowLabels();
  // Chart rows count from 1 and labels from 0, so row 1 belongs to label 0.
  if (b.Row < 1 || b.Row > labels.size()) return;
  const QString label = labels[b.Row - 1];
  // A label that begins with "?" stands for entries without a technician number, which the key
  // holds as empty text.
  const QString monteur = label.startsWith(QLatin1Char('?')) ? QString() : label;
  btrv::TBTRVTable& wpn = FDM.WPN;
  try {
    wpn.SetIndexName(QStringLiteral("1"));
    // The match is exact in all three parts. It works because the bars come from entries read from
    // this same table; if the entry was moved in the meantime nothing is found and the selection
    // stays.
    if (!wpn.GetEqual({monteur, b.Start, b.End})) return;
    const QString key = QString::number(wpn.FieldByName(QStringLiteral("SatzNr")).AsInteger());
    // The note belongs to the entry that is still current, so it is written before the selection
    // moves.
    PostNote();
    FGrid->SetCurrentKey(key);
    ChangeNode();
    DataChange();
  } catch (const btrv::EBTRVException&) {
  }
}

void TZeitplanForm::GotoPlanningEntry(const QString& key, double date) {
  if (key.isEmpty()) return;
  btrv::TBTRVTable& wpn = FDM.WPN;
  try {
    if (wpn.Active()) wpn.Close();
    wpn.SetIndexName(QStringLiteral("1"));
    wpn.Open();
    // Looks for the nearest entry at or before the given technician and time. With entries
    // starting at 100.3 and 100.5 and a date of 100.4, the one at 100.3 is chosen; when nothing
    // lies before, the selection stays.
    if (!wpn.GetLessOrEqual({key, date, 0.0})) return;
    const QString found = QString::number(wpn.FieldByName(QStringLiteral("SatzNr")).AsInteger());
    if (FGrid->RowValues(found).isEmpty()) {
      // An entry another workstation wrote since the list was read.
      FList = FPlanning->ReadEntries(false);
      ShowEntries();
    }
    FGrid->SetCurrentKey(found);
    ChangeNode();
    DataChange();
  } catch (const btrv::EBTRVException&) {
  }
}

void TZeitplanForm::RescheduleOlderEntries() {
  QDialog dialog(this);
  dialog.setWindowTitle(QStringLiteral("Planungszeiträume ändern!"));
  auto* layout = new QVBoxLayout(&dialog);
  auto* calendar = new QCalendarWidget(&dialog);
  calendar->setLocale(GermanFormat::Locale());
  calendar->setSelectedDate(QDate::currentDate());
  layout->addWidget(calendar);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  if (dialog.exec() != QDialog::Accepted) return;
  const QDate date = calendar->selectedDate();
  // Anything but a clear yes leaves the entries alone. The date is repeated in the question
  // because the change also reaches the source records.
  if (Messages::MessageDlg(QStringLiteral("ACHTUNG!\r\nWollen Sie alle älteren Termine\r\nauf das ausgewählte Datum setzen?\r\n\r\nNeuer Termin: ") +
                               date.toString(QStringLiteral("dd.MM.yyyy")),
                           TMsgDlgType::mtConfirmation, mbYesNo) != mrYes)
    return;
  const QString current = FGrid->CurrentKey();
  try {
    // Date() is today without a time of day, so entries from earlier today are not moved.
    FPlanning->RescheduleOlderEntries(date, DateTimeUtil::Date());
  } catch (const btrv::EBTRVException& e) {
    Messages::MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
  }
  // Runs after a failure too, so list and chart show what the file now holds; the visible range
  // stays.
  FillPlanningChart(false, FPeriod);
  if (!current.isEmpty()) FGrid->SetCurrentKey(current);
}

void TZeitplanForm::PrintChart() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintPreviewDialog preview(&printer, this);
  preview.setWindowTitle(QStringLiteral("Zeitplan Druckansicht"));
  // The preview calls this whenever it needs the page painted, for instance after a change of
  // paper or orientation, so the area is worked out from the painter each time.
  connect(&preview, &QPrintPreviewDialog::paintRequested, this, [this](QPrinter* p) {
    QPainter painter(p);
    const QRect page = painter.viewport();
    // Margins in percent of the page: left 15, top 34, right 15, bottom 34.
    const QRect area(page.left() + page.width() * 15 / 100, page.top() + page.height() * 34 / 100,
                     page.width() * 70 / 100, page.height() * 32 / 100);
    // Drawn at the widget's own scale, so that fonts and bars keep their proportions.
    const double scale = std::min(double(area.width()) / std::max(1, FChart->width()),
                                  double(area.height()) / std::max(1, FChart->height()));
    painter.translate(area.topLeft());
    painter.scale(scale, scale);
    // The rectangle is given in widget units and grows until it fills the area. For an area of
    // 3500 by 2240 and a chart of 700 by 560 the scale is the smaller of 5 and 4, so the chart is
    // laid out at 875 by 560.
    FChart->Render(painter, QRect(0, 0, int(area.width() / scale), int(area.height() / scale)));
  });
  preview.exec();
}

bool TZeitplanForm::ExportChart(const QString& fileName) {
  // The suffix alone decides the format, and in lower case, so "PLAN.PNG" works like "plan.png".
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  bool ok = false;
  if (suffix == QLatin1String("pdf")) {
    QPdfWriter writer(fileName);
    writer.setPageOrientation(QPageLayout::Landscape);
    QPainter p;
    // Starting the painter fails when the file cannot be opened for writing; ok then stays false
    // and the message below is shown.
    if (p.begin(&writer)) {
      const QRect vp = p.viewport();
      const double scale = std::min(double(vp.width()) / std::max(1, FChart->width()),
                                    double(vp.height()) / std::max(1, FChart->height()));
      p.scale(scale, scale);
      FChart->Render(p, QRect(0, 0, int(vp.width() / scale), int(vp.height() / scale)));
      ok = p.end();
    }
  } else if (suffix == QLatin1String("png") || suffix == QLatin1String("jpg") || suffix == QLatin1String("jpeg") ||
             suffix == QLatin1String("bmp")) {
    // At least 200 by 120 pixels, so a chart squeezed very small by the splitter still gives a
    // picture with some room.
    QImage image(FChart->size().expandedTo(QSize(200, 120)), QImage::Format_RGB32);
    QPainter p(&image);
    FChart->Render(p, image.rect());
    p.end();
    ok = image.save(fileName);
  } else {
    Messages::MessageDlg(QStringLiteral("Das Format der Datei ") + fileName + QStringLiteral(" wird nicht unterstützt."),
                         TMsgDlgType::mtError, mbOK);
    return false;
  }
  // Covers failed writing only; an unknown format has already returned with a message of its own.
  if (!ok)
    Messages::MessageDlg(QStringLiteral("Die Datei ") + fileName + QStringLiteral(" kann nicht geschrieben werden."),
                         TMsgDlgType::mtError, mbOK);
  return ok;
}

void TZeitplanForm::ExportChartDialog() {
  QString selected;
  const QString fileName = QFileDialog::getSaveFileName(
      this, QStringLiteral("Chart exportieren"), BTRVI::UserDataDir + QStringLiteral("Zeitplan.png"),
      QStringLiteral("PNG-Bild (*.png);;JPEG-Bild (*.jpg);;Bitmap (*.bmp);;PDF-Dokument (*.pdf)"), &selected);
  if (fileName.isEmpty()) return;
  QString name = fileName;
  if (QFileInfo(name).suffix().isEmpty()) {
    const int at = selected.indexOf(QStringLiteral("*."));
    // Takes the suffix from the chosen filter when the name has none: from "JPEG-Bild (*.jpg)" it
    // cuts the part between the star and the bracket, ".jpg". ExportChart would refuse a name
    // without a suffix.
    if (at >= 0) name += selected.mid(at + 1, selected.indexOf(QLatin1Char(')'), at) - at - 1);
  }
  ExportChart(name);
}

// Asked from the chart and not worked out from the controls, so the answer is the range the chart
// has at this moment.
double TZeitplanForm::RangeStart() const { return FChart->TimeMin(); }
double TZeitplanForm::RangeEnd() const { return FChart->TimeMax(); }
QString TZeitplanForm::AxisFormat() const { return FAxisFormat; }
QStringList TZeitplanForm::RowLabels() const { return FChart->RowLabels(); }

QVariantList TZeitplanForm::BarRects() const {
  QVariantList rects;
  // In the order of the chart's bars, as in BarLabels, so the same index means the same bar in
  // both lists.
  for (int i = 0; i < FChart->Bars().size(); ++i) rects << FChart->BarRect(i);
  return rects;
}

QStringList TZeitplanForm::BarLabels() const {
  QStringList labels;
  for (const PeriodRange::TBar& b : FChart->Bars()) labels << b.Label;
  return labels;
}

// Ctrl with the right mouse button on the chart tool bar, or on a widget directly in it, offers to
// match the entries with their sources again. Other events go on to the base class.
bool TZeitplanForm::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::MouseButtonPress &&
      (watched == FChartBar || (watched->isWidgetType() && static_cast<QWidget*>(watched)->parentWidget() == FChartBar))) {
    auto* m = static_cast<QMouseEvent*>(event);
    if (m->button() == Qt::RightButton && (m->modifiers() & Qt::ControlModifier)) {
      if (Messages::MessageDlg(QStringLiteral("Planungsliste erneut abgleichen?"), TMsgDlgType::mtConfirmation, mbYesNo) ==
          mrYes) {
        FRefreshing = true;
        try {
          // Unlike a refresh this keeps entries whose source is gone, and the chart below is
          // filled without changing the visible range.
          RebuildWithNotice(false);
          FillPlanningChart(false, FPeriod);
        } catch (const btrv::EBTRVException& e) {
          Messages::MessageDlg(e.Message(), TMsgDlgType::mtError, mbOK);
        }
        FRefreshing = false;
        // Called directly because the grid's callback was silent while the rows were replaced.
        ChangeNode();
        DataChange();
      }
      // The press is consumed whatever the answer was, so the button under the mouse does not see
      // it.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void TZeitplanForm::closeEvent(QCloseEvent* event) {
  // Hiding the window does not run the destructor, which alone saves the settings and closes the
  // files, so the note has to be written here.
  PostNote();
  // The library keeps its one window: closing hides it until the next call shows it again.
  event->ignore();
  hide();
}

}  // namespace kalendor
