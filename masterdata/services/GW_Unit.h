#pragma once
// The profit/risk calculation of a service ("Gewinn-/Wagnisrechnung"): the company's
// calculation factors of one of three levels applied to the five cost values of the service,
// with net, gross and difference per cost type and in total. Nothing is written back to the
// service. TGWRechnung is the arithmetic; TGW_Form shows it.

#include <QDialog>

#include <array>

#include "GetFirPara.h"

class QTabBar;
class TFormPosition;
class TZRNumericEdit;

struct TGWRechnung {
  TGetFir_Para::TFaktoren Faktoren{};  // cost type x level; a stored 0 reads 1.0
  std::array<double, 5> Kosten{};      // wage, material, external services, devices, other
  std::array<double, 5> Faktor{};
  std::array<double, 5> Netto{}, Brutto{}, Diff{};
  double NettoG = 0, BruttoG = 0, DiffG = 0;

  // The factor fields take the factors of level 1..3.
  void TakeLevel(int level);
  // Net, gross (rounded to 2 decimals) and differences with the factors as they stand.
  void Recalculate();
};

class TGW_Form : public QDialog {
  Q_OBJECT

 public:
  explicit TGW_Form(QWidget* parent = nullptr);
  ~TGW_Form() override;

  // The five cost values of the current service.
  void SetKosten(const std::array<double, 5>& kosten) { FCalc.Kosten = kosten; }
  TGWRechnung& Calc() { return FCalc; }
  int Level() const { return FLevel; }
  // Reads the company factors and shows level 1 (what showing the form does).
  void FormShow();
  void SetLevel(int level);
  // A factor field was left: recalculate with the factors as they stand.
  void FactorLeft();
  TZRNumericEdit* FieldByName(const QString& name) const;
  QTabBar* TabSetPOS() const { return FTabs; }

 protected:
  void showEvent(QShowEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  void ShowValues();

  TGWRechnung FCalc;
  int FLevel = 1;
  bool FShown = false;
  QTabBar* FTabs = nullptr;
  TFormPosition* FPosition = nullptr;
  std::array<TZRNumericEdit*, 5> FNetto{}, FFaktor{}, FBrutto{}, FDiff{};
  TZRNumericEdit *FNettoG = nullptr, *FBruttoG = nullptr, *FDiffG = nullptr;
};
