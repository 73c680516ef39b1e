#pragma once
// "Verwaltung für Wartungsverträge" (kind 12): every maintenance contract in one read-only
// banded grid (TContractOverviewLogic), with views saved to and opened from ".vwv" files, the
// options panel of the grid's five switches, the list printed and exported. The window changes
// no data file. It loads once it is on screen, and again on "Aktualisieren".

#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QStackedWidget;
class QToolBar;
class TFormPosition;
class TZRGrid;

namespace btrv {
class TDM_Btrieve;
}  // namespace btrv
namespace report {
class TPageStore;
}  // namespace report

class TWartVerwaltung : public QWidget {
  Q_OBJECT

 public:
  explicit TWartVerwaltung(QWidget* parent = nullptr, btrv::TDM_Btrieve* module = nullptr);
  ~TWartVerwaltung() override;

  void LoadContracts();
  void LoadView(const QString& fileName);
  void SaveView(const QString& fileName);
  void UpdateStatusLine();
  QString ViewFile() const { return FViewFile; }
  bool Loaded() const { return FLoaded; }

  // The toolbar's commands.
  void Button3Click();          // "Aktualisieren"
  void SpeedButton1Click();     // "Einstellungen" (toggled)
  void butVorlageOpenClick();   // "Öffnen"
  void butVorlageNeuClick();    // "Speichern"
  void Drucken1Click();
  // format: "text", "xlsx", "html", "xml".
  void Export(const QString& format);

  // The file dialogs (tests answer them): save?, title, directory, proposed name, filter → path.
  std::function<QString(bool save, const QString& title, const QString& dir, const QString& name, const QString& filter)>
      FileDialog;
  // Instead of the print preview (tests look at the pages).
  std::function<void(const report::TPageStore& pages)> OnPrintPages;

  QToolBar* ToolBar = nullptr;
  QAction *A_Aktualisieren = nullptr, *A_Einstellungen = nullptr, *A_Spalteneditor = nullptr, *A_Oeffnen = nullptr,
          *A_Speichern = nullptr, *A_Ausgabe = nullptr, *A_Beenden = nullptr;
  QMenu* OutputMenu = nullptr;
  QLabel* TitleLabel = nullptr;
  QLineEdit* ViewName = nullptr;
  TZRGrid* Grid = nullptr;
  QLabel* StatusLine = nullptr;
  QGroupBox* OptionsPanel = nullptr;
  // "Filtersteuerung ein/aus", "Bänder anzeigen", "Überschriften anzeigen",
  // "Gruppierungsfläche anzeigen", "Tabellenbreite automatisch bestimmen".
  QCheckBox *CB_Filter = nullptr, *CB_ShowBands = nullptr, *CB_ShowColumns = nullptr, *CB_ShowGroupField = nullptr,
            *CB_GridAutoWidth = nullptr;
  QWidget* ProgressPanel = nullptr;
  QLabel* ProgressText = nullptr;
  QProgressBar* Progress = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildGrid();
  void ApplySwitches();
  void TakeSwitchesFromGrid();
  void ShowProgress(const QString& text, bool bar);
  void HideProgress();
  QString AskFile(bool save, const QString& title, const QString& dir, const QString& name, const QString& filter);

  btrv::TDM_Btrieve* FModule;
  TFormPosition* FPosition = nullptr;
  QStackedWidget* FPages = nullptr;
  QString FViewFile;
  QString FDialogDir;
  bool FFirstActivation = true;
  bool FLoaded = false;
};
