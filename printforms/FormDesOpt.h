#pragma once
// "Formular Optionen": moves groups of elements of the form being edited with two track bars
// and aligns or sizes the elements marked in the designer. It works on element bounds in
// screen pixels at the report's zoom and keeps the bounds of the start of an operation, so
// that every track-bar position applies to the kept bounds instead of adding up.
//
// TFormDesOptLogic holds all of it without widgets; TZRFormDesOpt is the tool window.

#include <QDialog>

#include <memory>
#include <vector>

#include "DesignerDialogs.h"
#include "ZRLabel.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSlider;
class QSpinBox;
class TFormPosition;

struct TElementRect {
  int Left = 0, Top = 0, Right = 0, Bottom = 0;
  bool operator==(const TElementRect&) const = default;
};

// An element's bounds in pixels at its report's zoom, and setting them.
TElementRect ElementBounds(const report::TQRComponent* element);
void SetElementBounds(report::TQRComponent* element, const TElementRect& r);

class TFormDesOptLogic {
 public:
  enum class TMode { None = -1, All = 0, Address = 1, Marked = 2 };
  enum class TAlignment { None = -1, Left = 0, Right = 1, Center = 2, Top = 3 };
  static constexpr int kTrackCentre = 25;
  static constexpr int kTrackMax = 50;

  TFormDesOptLogic(TZRQuickRep* report, TZRHostForm* hostForm, DesignerDialogs::TDesignerHooks hooks = {});

  // The state when the window opens: no snapshot, offsets and statistics 0, flags off.
  void Reset();
  // Chooses the mode and takes its snapshot.
  void SetMode(TMode mode);
  TMode Mode() const { return FMode; }
  void SetTimesTen(bool on) { FTimesTen = on; }
  // Track-bar positions 0-50.
  void TrackLR(int position);
  void TrackOU(int position);
  void Align(TAlignment alignment);
  // The size boxes: ticked state and value; a change applies at once.
  bool WidthTicked = false, HeightTicked = false, LeftTicked = false, TopTicked = false;
  int mL = 0, mH = 0, mLeft = 0, mTop = 0;
  void SizeChanged();
  void UnmarkAll();

  void SnapshotAll();
  void SnapshotAddress();
  void SnapshotMarked();
  void ShiftAllHorizontally();
  void ShiftAddress();
  void ApplyToMarked();

  int LR() const { return FLR; }
  int OU() const { return FOU; }
  int WidestWidth() const { return FWidest; }
  int HighestHeight() const { return FHighest; }
  int SmallestLeft() const { return FSmallestLeft; }
  int LargestRight() const { return FLargestRight; }
  int SmallestTop() const { return FSmallestTop; }
  bool Changed() const { return FChanged; }
  bool IsMarked(const report::TQRPrintable* element) const;

 private:
  struct TEntry {
    report::TQRPrintable* Element;
    TElementRect Rect;
  };
  std::vector<report::TQRPrintable*> Elements() const;
  std::vector<report::TQRPrintable*> AddressElements() const;
  void Take(report::TQRPrintable* element, const TElementRect& r);
  void MoveMarked();
  int Offset(int position) const { return (position - kTrackCentre) * (FTimesTen ? 10 : 1); }

  TZRQuickRep* FReport;
  TZRHostForm* FHostForm;
  DesignerDialogs::TDesignerHooks FHooks;
  TMode FMode = TMode::None;
  std::vector<TEntry> FSnapshot;
  int FLR = 0, FOU = 0;
  int FWidest = 0, FHighest = 0, FSmallestLeft = 0, FLargestRight = 0, FSmallestTop = 0;
  bool FAligning = false;
  bool FStale = false;
  bool FTimesTen = false;
  TAlignment FAlignment = TAlignment::None;
  bool FChanged = false;
};

class TZRFormDesOpt : public QDialog {
  Q_OBJECT
 public:
  TZRFormDesOpt(QWidget* parent, TZRQuickRep* report, TZRHostForm* hostForm, DesignerDialogs::TDesignerHooks hooks = {});
  ~TZRFormDesOpt() override;

  void FormShow();
  void RGClick();
  void TrackBarLRChange();
  void TrackBarOUChange();
  void RGAusrichtungClick();
  void SizeFieldChange();
  void SpeedButton2Click();
  TFormDesOptLogic& Logic() { return FLogic; }

  QGroupBox* RG = nullptr;  // "Komponenten verschieben"
  QButtonGroup* RGButtons = nullptr;
  QSpinBox* LR = nullptr;
  QSpinBox* OU = nullptr;
  QSlider* TrackBarLR = nullptr;
  QSlider* TrackBarOU = nullptr;
  QCheckBox* X10 = nullptr;
  QGroupBox* RGAusrichtung = nullptr;
  QButtonGroup* RGAusrichtungButtons = nullptr;
  QCheckBox* CBBreite = nullptr;
  QCheckBox* CBHoehe = nullptr;
  QCheckBox* CBLinks = nullptr;
  QCheckBox* CBTop = nullptr;
  QSpinBox* mL = nullptr;
  QSpinBox* mH = nullptr;
  QSpinBox* mLeft = nullptr;
  QSpinBox* mTop = nullptr;
  QPushButton* SpeedButton2 = nullptr;  // "&Beenden"

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  void HideModeControls();
  void ShowStatistics();
  TFormDesOptLogic FLogic;
  TFormPosition* FormPosition1 = nullptr;
};
