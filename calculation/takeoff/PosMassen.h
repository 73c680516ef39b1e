#pragma once
// TPosMassen: the quantity take-off window of one document position ("Massenberechnung"). It
// shows the position's numbers, unit and texts above the measurement editor and, on saving,
// writes the measured quantities back into the position and tells its owner the new quantity.
// The page editor reaches it through TTakeoffWindow (CalcCalls.h); RegisterTakeoffCalls puts it
// and the partial-quantity window in place.
//
// Only a position that could be read and is a position ("P") is measured: otherwise the editor
// is read-only, saving writes nothing and the owner is not told.

#include <QDialog>

#include "CalcCalls.h"
#include "PosMassenLogic.h"

class QLabel;
class QToolBar;
class QToolButton;
class TFormPosition;
class TVAccess;
class TZRMasEdit;

class TPosMassen : public QDialog, public TTakeoffWindow {
  Q_OBJECT

 public:
  explicit TPosMassen(QWidget* parent = nullptr);
  ~TPosMassen() override;

  // ---- TTakeoffWindow ----
  void OpenPosition(int recordPosition, int firstPosition, const QString& tag, int partIndex) override;
  void SetOnQuantityStored(TQuantityStored event) override { OnQuantityStored = std::move(event); }
  void SetOnCalcError(std::function<void(int errorNumber)> event) override;
  void LoadMeasurement() override;
  void SetLoadOnShow(bool on) override { LoadOnShow = on; }
  QString Text() const override;
  void SetText(const QString& text) override;
  void SetModified(bool on) override;
  bool SaveAndStore() override;
  int ShowModal() override { return exec(); }

  // Writes the editor's quantities into the position and tells the owner. False (after the
  // message) when the update failed.
  bool StoreQuantities();

  TQuantityStored OnQuantityStored;
  bool LoadOnShow = true;
  TPosMassenLogic Logic;

  TVAccess* MAS_Ber;
  TVAccess* POSMAS_Ber;
  TZRMasEdit* ZRMasEdit1;
  QLabel *StaticLosNr, *StaticTitelNr, *StaticTRechNr, *StaticPosNr, *StaticPosMenge, *StaticPosEinheit,
      *StaticPosBez1, *StaticPosBez2;
  QToolBar* ToolBar;
  QToolButton* SBSpeichern;
  QToolButton* TButtonESC;
  TFormPosition* FormPosition1;

  void SBSpeichernClick();
  void TButtonESCClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void done(int result) override;

 private:
  bool FOpenFailed = false;
  bool FPlacementRestored = false;
};
