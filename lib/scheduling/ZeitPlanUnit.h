#pragma once
// The scheduling window of the scheduling library: a top-level window "Zeitplanung" over the
// scheduling entries (KZ_WPN_1.DAT) that the user's close only hides; the library keeps it
// until the program tears the library down. Its creation reads the default database
// directory file; the session opens the six data files of the planning in one frame, and a
// failure shows the session's error box while the window still opens.
//
// Every refresh rebuilds the entries from the fault orders and plan entries (PlanningEntries.h)
// and shows them as a list and as a Gantt chart with a row per technician over the chosen
// period; the current row's source is shown with its customer and site in the detail panel.
// The list is read-only and the bars cannot be moved: entries change only through the
// rebuild, the chart's repairs, the rescheduling and the note of a plan entry.
//
// Row labels of the chart (RowLabels): one technician number per row, or "?" and the row
// number for a row without technician; the hand-over to route planning reads them as last
// drawn, with the entries of key "1".

#include "DMGlobal.h"
#include "PeriodRange.h"
#include "PlanningEntries.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QVariantList>
#include <QWidget>

#include <memory>

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QScrollBar;
class QSlider;
class QSplitter;
class QTimeEdit;
class QToolBar;
class TFormPosition;
class TZRGrid;

namespace kalendor {

class TGanttChart;

// The error box of a failed planning session (and of any error at the library's entry).
inline constexpr char kSessionError[] =
    "ZEITPLANUNG: Dateisystem-/Verzeichnis-/Datenbankfehler!\r\nBitte überprüfen Sie die Datenbank- bzw. "
    "Laufwerkseinstellungen.\r\nSollte der Fehler wiederholt auftreten, wenden\r\nSie sich bitte an den Support der "
    "Tessavon Software GmbH.";

// The information box of an empty scheduling file after a rebuild.
QString EmptyPlanningText();

class TZeitplanForm : public QWidget {
  Q_OBJECT
  // The number of scheduling entries the last refresh read.
  Q_PROPERTY(int PlanningEntries READ PlanningEntries)
  // The entry the window stands on: technician and start (0 when none), kind and list key.
  Q_PROPERTY(QString CurrentMonteur READ CurrentMonteur)
  Q_PROPERTY(double CurrentStart READ CurrentStart)
  Q_PROPERTY(QString CurrentKind READ CurrentKind)
  Q_PROPERTY(QString CurrentKey READ CurrentKey)
  // The file names of the six session files that are open (empty: closed).
  Q_PROPERTY(QStringList OpenFiles READ OpenFiles)
  // The chart as drawn: period code, range, row labels, bars (rectangles in the chart widget
  // "Zeitplan").
  Q_PROPERTY(int Period READ Period)
  Q_PROPERTY(double RangeStart READ RangeStart)
  Q_PROPERTY(double RangeEnd READ RangeEnd)
  Q_PROPERTY(QString AxisFormat READ AxisFormat)
  Q_PROPERTY(QStringList RowLabels READ RowLabels)
  Q_PROPERTY(QVariantList BarRects READ BarRects)
  Q_PROPERTY(QStringList BarLabels READ BarLabels)

 public:
  // DM: the library's data module, which outlives the window.
  TZeitplanForm(libcommon::TDM_Global& dm, QWidget* parent = nullptr);
  ~TZeitplanForm() override;

  // Company and tenant ("Standard" or empty: the default database directory), the company
  // parameters and paths, then the data files 5, 3, 76, 81, 80, 84.
  void OpenPlanningSession(const QString& mandant, const QString& firma);
  // Rebuilds the scheduling entries and shows them.
  void RefreshPlanningView();
  // Stands on the last entry of the technician at or before Date (key "1"); nothing for an
  // empty key.
  void GotoPlanningEntry(const QString& key, double date);
  // Redraws the chart; Apply also sets the time axis from the settings bar and Period.
  void FillPlanningChart(bool apply, int period);
  void SetTimeAxisFormat();

  int PlanningEntries() const { return FPlanningEntries; }
  QString CurrentMonteur() const { return FCurrentMonteur; }
  double CurrentStart() const { return FCurrentStart; }
  QString CurrentKind() const { return FCurrentKind; }
  QString CurrentKey() const;
  QStringList OpenFiles() const;
  int Period() const { return FPeriod; }
  double RangeStart() const;
  double RangeEnd() const;
  QString AxisFormat() const;
  QStringList RowLabels() const;
  QVariantList BarRects() const;
  QStringList BarLabels() const;
  // The entries in list order (key "1").
  const QVector<TPlanningEntry>& Entries() const { return FList; }

 public slots:
  // The chart into an image (PNG, JPEG, BMP) or a PDF file by the name's extension; false
  // with a German message when it cannot be written.
  bool ExportChart(const QString& fileName);

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildWindow();
  void BuildMenus();
  void RestoreSettings();
  void SaveSettings();
  void RebuildWithNotice(bool reload);
  void ShowEntries();
  void cmbZeitraumChange();
  void DataChange();  // the detail panel follows the current entry
  void ChangeNode();
  void ClearDetail();
  void PostNote();
  void SeriesClickPointer(int bar);
  void RescheduleOlderEntries();
  void PrintChart();
  void ExportChartDialog();
  void ApplyTableShown();
  void TakeCurrentEntry();
  int CurrentIndex() const;
  QColor CellColor(const QString& key, int column, bool selected) const;
  PeriodRange::TColouring Colouring() const;
  double StartOfRange() const;

  libcommon::TDM_Global& FDM;
  std::unique_ptr<TPlanningEntries> FPlanning;
  QVector<TPlanningEntry> FList;
  int FPlanningEntries = 0;
  QString FCurrentMonteur, FCurrentKind;
  double FCurrentStart = 0;
  int FPeriod = 16;
  QString FAxisFormat = QStringLiteral("hh:nn");
  int FLastBar = -1;
  bool FRefreshing = false;
  // The plan entry whose note the field holds, and whether the user changed it.
  int FNoteCounter = -1;
  bool FNoteEdited = false;

  TFormPosition* FPosition = nullptr;
  QLabel* FNotice = nullptr;
  QDateEdit* dtpDatum = nullptr;
  QComboBox* cmbZeitraum = nullptr;
  QComboBox* cmbZeitraster = nullptr;
  QTimeEdit* dtpArbeitsbeginn = nullptr;
  QToolBar* FChartBar = nullptr;
  QSplitter* FSplitter = nullptr;
  QWidget* FUpperPane = nullptr;
  TZRGrid* FGrid = nullptr;
  QWidget* FDetail = nullptr;
  QSlider* TrackBar1 = nullptr;
  QScrollBar* ScrollBar1 = nullptr;
  TGanttChart* FChart = nullptr;

  // The detail panel.
  QLabel* FHeading = nullptr;
  QLineEdit *edTermin = nullptr, *edProjNr = nullptr, *edStOrtNr = nullptr, *edAnlNr = nullptr;
  QLineEdit *edPlanQuaX = nullptr, *edPlanQuaY = nullptr, *edBaustelle = nullptr, *edMonteurNr = nullptr,
            *edMonteurName = nullptr, *edTelKunde = nullptr, *edTelStoerung = nullptr, *edTelStandort = nullptr,
            *edHinweis = nullptr;
  QPlainTextEdit* edArbeiten = nullptr;
  QLabel *lblProjekt = nullptr, *lblTelStoerung = nullptr, *lblTelStandort = nullptr, *lblArbeiten = nullptr;
  QLineEdit *edKonto = nullptr, *edKey = nullptr, *edAnrede = nullptr, *edName = nullptr, *edBranche = nullptr,
            *edPostfach = nullptr, *edStrasse = nullptr, *edOrt = nullptr;

  // Menu items whose state is kept.
  QAction *miTabellezeigen = nullptr, *miWochentagZeigen = nullptr, *miPlanerZentriert = nullptr,
          *miMonteurZeile = nullptr, *miWSFarbe = nullptr, *miMonteurFarbe = nullptr, *miZufallFarbe = nullptr,
          *miZoomAktivieren = nullptr, *miZoomRueckgaengig = nullptr, *miShowGruppierung = nullptr,
          *miShowGitter = nullptr, *miAutoWidth = nullptr, *miNeuTerminieren = nullptr;
  QAction *FListPrintAction = nullptr, *FMenuListPrint = nullptr, *FHandOverAction = nullptr;
  QAction *FPanAction = nullptr;
  int FChart3DPercent = 15;
  bool FView3D = false;
};

}  // namespace kalendor
