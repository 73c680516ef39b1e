#pragma once
// "Vertragsabrechnung" (kind 26): the contracts billed by contract that fall due in a chosen
// period, listed in a banded grid with the sum of their prices (TContractBillingLogic), for
// the invoice projects the billing run makes of them.

#include <QStringList>
#include <QVector>
#include <QWidget>

#include <functional>
#include <memory>

#include "ZRGrid.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QDateTimeEdit;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class TFormPosition;
class QDialog;
class QPrinter;
namespace report {
class TPageStore;
}  // namespace report

namespace btrv {
class TDM_Btrieve;
}  // namespace btrv

class TVertragsabrechnung : public QWidget {
  Q_OBJECT

 public:
  explicit TVertragsabrechnung(QWidget* parent = nullptr, btrv::TDM_Btrieve* module = nullptr);
  ~TVertragsabrechnung() override;

  // 1: only "Projekte ermitteln"; 2: "Projekte erstellen" as well.
  void SetButtonState(int mode);
  void T_Button_SuchenClick();         // "Projekte ermitteln"
  void T_Button_Projekt_startClick();  // "Projekte erstellen"
  bool Running() const { return FRunning; }

  // "Drucken..." → "Vorschau" / "Drucken": the shown rows (the selected ones with "Nur Selektion
  // drucken"), title, header and footer lines of the print designer (KZVerAbr.INI [Druck]).
  void PrintGrid(bool toPrinter);
  void PageSetup();      // "Seite einrichten"
  void PrintDesigner();  // "Druckdesigner"
  TZRGridPrintSetup PrintSetup() const;
  // Tests take the pages instead of the preview or the printer, and see the designer's dialog.
  std::function<void(const report::TPageStore& pages, bool toPrinter)> OnPrintPages;
  std::function<void(QDialog*)> OnDialog;

  QDateEdit *DateFrom = nullptr, *DateTo = nullptr;
  QCheckBox* CBWBeginEnde = nullptr;
  QDateTimeEdit* dtpDOCEditDate = nullptr;
  QCheckBox *CBTerminerhoehen = nullptr, *cbxBetreibernrInBaustelle = nullptr, *cbxAdrZusammensetzen = nullptr,
            *cbxDruckSelected = nullptr, *cbxPruefeProjekte = nullptr;
  QComboBox* cbxBetreffzeilen = nullptr;
  QGroupBox* OptionsPanel = nullptr;
  QWidget* ResultPanel = nullptr;  // "Anzahl Positionen:", "Anzahl Rechnungen:"
  QLabel *HintPanel = nullptr, *PositionsLabel = nullptr, *InvoicesLabel = nullptr, *ProgressText = nullptr;
  QProgressBar* Progress = nullptr;
  QPushButton *T_Button_Suchen = nullptr, *T_Button_Projekt_start = nullptr, *BeendenButton = nullptr,
              *DruckenButton = nullptr;
  TZRGrid* Grid = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildGrid();
  // The rows (in the search's field order) into the grid.
  void ShowRows();

  btrv::TDM_Btrieve* FModule = nullptr;
  TFormPosition* FPosition = nullptr;
  bool FFirstActivation = true;
  bool FRunning = false;
  QVector<QStringList> FRows;
  std::unique_ptr<QPrinter> FPrinter;
};
