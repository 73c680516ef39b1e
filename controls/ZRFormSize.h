#pragma once
// Proportional window layout: TZRFormSize remembers the design size of its owner and the
// bounds of every control in it, and scales them by the ratio of the current to the design
// size on every resize. It also keeps the two user-chosen fonts (descriptions and entry
// fields) of the INI file "_Orvilan.INI" and puts them on the controls with scaled sizes.
// TZRAttachLabel is a label that sticks to a control and can show a currency suffix.

#include <QFont>
#include <QLabel>
#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

#include "ZRMessages.h"

class EResizerException : public std::runtime_error {
 public:
  explicit EResizerException(const QString& text) : std::runtime_error(text.toStdString()), Text(text) {}
  QString Text;
};

// What is remembered of one control.
class TSingleResizer {
 public:
  TSingleResizer(QWidget* control, QWidget* owner);
  QPointer<QWidget> Control;
  QPointer<QWidget> Owner;
  QRect Design;          // the control's design bounds inside its parent
  int OwnerHeight = 0;
  int OwnerWidth = 0;
  double FontSize = 0;   // design font size (points), for font-bearing controls
  bool ScaleHeight = true, ScaleLeft = true, ScaleTop = true, ScaleWidth = true;
  void Resize(double heightRatio, double widthRatio);
};

// Which of the two fonts a control takes: 0 none, 1 description, 2 entry.
int FontKindOf(const QWidget* control);

class TZRFormSize : public QObject {
  Q_OBJECT
 public:
  using TPostResizeEvent = std::function<void(QObject* sender, QWidget* comp, double heightRatio, double widthRatio)>;

  // The owner must be a window or a panel (a widget); otherwise EResizerException.
  explicit TZRFormSize(QObject* owner);
  ~TZRFormSize() override;

  bool NutzeMinSize = false;
  bool FontChange = false;
  QString RootDir;
  TPostResizeEvent OnPostResize;

  virtual void DoPostResize(QWidget* comp, double heightRatio, double widthRatio);
  virtual void Prepare();
  virtual void ResizeControls();
  virtual void ApplyFonts();
  void LoadFonts();

  QFont DescriptionFont() const { return FBesFont; }
  QFont EntryFont() const { return FEinFont; }
  QColor DescriptionColor() const { return FBesColor; }
  QColor EntryColor() const { return FEinColor; }
  int DesignHeight() const { return FDesignHeight; }
  int DesignWidth() const { return FDesignWidth; }

 private:
  void ReadFont(const QString& section, QFont& font, QColor& color);
  QWidget* FOwner;
  int FDesignHeight = 0, FDesignWidth = 0;
  bool FPrepared = false;
  std::vector<std::unique_ptr<TSingleResizer>> FResizers;
  QFont FBesFont, FEinFont;
  QColor FBesColor, FEinColor;
  double FHeightRatio = 1.0, FWidthRatio = 1.0;
};

enum TDogPosition { cupRight, cupLeft, cupTop, cupBottom };

class TZRAttachLabel : public QLabel {
  Q_OBJECT
 public:
  explicit TZRAttachLabel(QWidget* parent = nullptr);
  ~TZRAttachLabel() override;

  QWidget* AttachedControl() const { return FControl; }
  // A control that already carries another label raises EResizerException.
  void SetAttachedControl(QWidget* control);
  TDogPosition Position() const { return FPosition; }
  void SetPosition(TDogPosition position);
  int Separation() const { return FSeparation; }
  void SetSeparation(int separation);
  QString Text() const { return FText; }
  void SetText(const QString& text);
  TCurrency Currency() const { return FCurrency; }
  void SetCurrency(TCurrency currency);
  // The label attached to a control, if any.
  static TZRAttachLabel* LabelOf(const QWidget* control);
  void Place();

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void UpdateCaption();
  QPointer<QWidget> FControl;
  TDogPosition FPosition = cupLeft;
  int FSeparation = 1;
  QString FText;
  QString FSuffix;
  TCurrency FCurrency = curNone;
};
