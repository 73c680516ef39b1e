#pragma once
// TTeilmengen: a position's offer quantity and its 40 partial quantities with their sum and the
// difference. The position band opens it editable on the position record; the measurement
// editor opens it read-only on the measured values.

#include <QDialog>

#include <array>

#include "PosMassenLogic.h"

class QTabWidget;
class QToolButton;
class TVAccess;
class TZRNumericEdit;

class TTeilmengen : public QDialog {
  Q_OBJECT

 public:
  explicit TTeilmengen(QWidget* parent = nullptr);

  // The position's control (none: the window shows Values).
  TVAccess* Access = nullptr;
  std::array<double, 42>& Values() { return FLogic.Values; }
  bool Editable = false;
  int Highlight = -1;

  // From the position record (with Access) or from Values; Index: the entry to highlight.
  void LoadPartialQuantities(int index);
  // Leaving a partial-quantity field: sum and difference from the fields as shown.
  void TeilMengenDif();
  void SpeedButton2Click();  // "&Übernehmen"

  TZRNumericEdit* ONF_Agb_Menge;
  TZRNumericEdit* ONV_TeilM;
  TZRNumericEdit* ONV_Dif;
  std::array<TZRNumericEdit*, 41> ONF{};  // ONF[1] .. ONF[40]
  QTabWidget* Tabs;
  QToolButton* SpeedButton2;
  QToolButton* SpeedButton1;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void SetMask(const QString& mask);
  TTeilmengenLogic FLogic;
};
