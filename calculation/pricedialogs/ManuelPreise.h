#pragma once
// The manual calculation of one position ("Kalkulation manuell"): hourly wage, wage time and the
// nets of material, external work, devices and other costs typed by hand, priced by the
// window's own price engine on all three levels; with copper surcharges in use, the position's
// copper and the prices including it. Only the caller's record buffer is written.

#include <QDialog>

#include <functional>
#include <memory>

#include "Kalk.h"

class QLabel;
class QMenu;
class QPushButton;
class QWidget;
class TVAccess;
class TZRNumericEdit;

class TManuelPreiseLogic {
 public:
  void OpenPosition(TVAccess* head, TVAccess* position, int level);
  // Stores what the fields hold into all three levels and prices them (the fixed prices go).
  void StoreManualPrices(double hourlyWage, double wage, const double nets[6]);
  // The copper surcharge per unit and what the panel shows with it.
  struct TCopper {
    double Einzel = 0, Gesamt = 0, EPinklCU = 0, GPinklCU = 0;
  };
  TCopper CopperDisplay(double surchargePerUnit) const;

  double Field(const QString& name) const;
  double Netto(int t) const;
  double Preis() const;
  double Gesamt() const;
  double StdLohn() const;
  bool FestOnAtOpen = false;  // the caption "Festpreis:" stays until the window opens again

  TVAccess* HeadTable = nullptr;
  TVAccess* PositionTable = nullptr;
  int Level = 1;
  double Minutes = 0;
  double CopperValue = 0;
  TPos_Kalk Engine;

 private:
  void Price(int level);
};

class TManuelPreise : public QDialog {
  Q_OBJECT

 public:
  explicit TManuelPreise(QWidget* parent = nullptr, std::function<bool(int, TVAccess*)> open = {});
  ~TManuelPreise() override;
  void OpenPosition(TVAccess* head, TVAccess* position, int level);
  TVAccess* PositionTable() const { return FLogic.PositionTable; }
  TManuelPreiseLogic& Logic() { return FLogic; }

  TZRNumericEdit *MKLKStdLohn = nullptr, *MKLKZeit = nullptr, *MKLKLohn = nullptr, *MKLKMaterial = nullptr,
                 *MKLKFremdl = nullptr, *MKLKGeraet = nullptr, *MKLKSonst = nullptr, *MKLK_EP = nullptr,
                 *MKLK_GP = nullptr;
  TZRNumericEdit *CUEinzel = nullptr, *CUGes = nullptr, *EPCU = nullptr, *GPCU = nullptr;
  QLabel *Label1 = nullptr, *Label3 = nullptr;
  QWidget* Panel2 = nullptr;
  QPushButton* SpeedButton1 = nullptr;
  QMenu* TimeMenu = nullptr;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowValues();
  void ShowTime();
  void ShowCopper();
  void FieldLeft(TZRNumericEdit* e);
  void SpeedButton1Click();

  TManuelPreiseLogic FLogic;
  std::function<bool(int, TVAccess*)> FOpen;
  std::unique_ptr<TVAccess> FMaterial, FBillOfMaterials;
  double FCopperPerUnit = 0;
};
