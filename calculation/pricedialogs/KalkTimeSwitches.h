#pragma once
// The time and display switches of the calculation window's position page: the unit the wage
// time is typed in (right mouse button on the time field), the unit of the project's total time
// (right mouse button on the total), the difference per unit or times the quantity (click on
// the difference caption) and the remembered window height. The window stays the owner of the
// values; it answers through TKalkTimeHost.

#include <QObject>
#include <QString>

class QLabel;
class QMenu;
class QWidget;
class TZRNumericEdit;

class TKalkTimeHost {
 public:
  virtual ~TKalkTimeHost() = default;
  virtual double PositionMinutes() const = 0;  // ZEIT1<l> of the current level
  virtual void SetPositionMinutes(double minutes) = 0;
  virtual double Quantity() const = 0;
  virtual double ProjectMinutes() const = 0;  // the project's wage minutes of the current level
  // The wage share of the position out of ('-') or back into ('+') the project totals.
  virtual void AdjustProjectTotals(bool withTime, QChar sign) = 0;
  virtual void RefreshCostTypePage() = 0;
  virtual bool PositionPageActive() const = 0;
  virtual void RememberHeight(int height) = 0;
  virtual bool DiffMalMenge() const = 0;
  virtual void SetDiffMalMenge(bool on) = 0;
};

class TKalkTimeSwitches : public QObject {
  Q_OBJECT

 public:
  // The widgets belong to the window; the switches give them their captions and hints.
  TKalkTimeSwitches(TKalkTimeHost& host, TZRNumericEdit* klkZeit1, QLabel* labelZeit, QLabel* gesamtZeit,
                    QLabel* label14, QWidget* focusParking, QObject* parent = nullptr);

  // The window is shown: totals in hours, the one-shot position time off, the unit captioned.
  void FormShow();
  void ShowTimeUnit();
  void ShowPositionTime();
  // The time field was left: its value, in the input unit, as the position's minutes.
  void StorePositionTime();
  void ShowTotalTime();
  // The menus' choices: input unit 0..4; total unit 0..4, or 6 for the position's time once.
  void TimeUnitMenuClick(int unit);
  void TotalTimeMenuClick(int item);
  void Label14Click();
  void FormResize(int height);
  // The time field (withTime) or the hourly wage got the focus.
  void TimeFieldEntered(bool withTime);

  int TotalUnit() const { return FTotalUnit; }
  bool PositionTimeOnce() const { return FPositionTimeOnce; }
  // The menus as the right mouse button opens them (for a look at their items).
  QMenu* InputMenu() const { return FInputMenu; }
  QMenu* TotalMenu() const { return FTotalMenu; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  TKalkTimeHost& FHost;
  TZRNumericEdit* KLKZeit1;
  QLabel *LabelZeit, *GesamtZeit, *Label14;
  QWidget* FFocusParking;
  QMenu *FInputMenu = nullptr, *FTotalMenu = nullptr;
  int FTotalUnit = 1;
  bool FPositionTimeOnce = false;
};
