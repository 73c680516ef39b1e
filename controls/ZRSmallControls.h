#pragma once
// Small own components several windows share: the notification-area icon of the main window,
// the flat button strip of the company window, the messenger (computer and user names) and
// the toolbar button.

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QMenu;
class QSystemTrayIcon;

// --- TZRTrayIcon -------------------------------------------------------------------------------
class TZRTrayIcon : public QObject {
  Q_OBJECT

 public:
  explicit TZRTrayIcon(QObject* owner = nullptr);
  ~TZRTrayIcon() override;

  QString Hint() const { return FHint; }
  void SetHint(const QString& hint);
  // The tooltip as shown: cut to 63 characters.
  QString ShownHint() const { return FHint.left(63); }
  QIcon Icon() const { return FIcon; }
  void SetIcon(const QIcon& icon);
  QPointer<QMenu> PopupMenu;
  bool Visible() const { return FVisible; }
  void SetVisible(bool on);

  // One flag for the whole program: true shows the main window and brings the program to the
  // front, false hides it.
  static bool ShowApplication();
  static void SetShowApplication(bool on);

  std::function<void(QObject*, Qt::MouseButton, bool& defaultAction)> OnClick, OnDoubleClick;
  std::function<void(QObject*, Qt::MouseButton)> OnMouseDown, OnMouseUp;
  std::function<void(QObject*)> OnMouseMove;
  // Where the popup menu opens (tests look at it; default: at the cursor).
  std::function<void(QMenu*)> ShowPopup;

  // The notifications of the notification area as events.
  void ButtonUp(Qt::MouseButton button);
  void DoubleClick(Qt::MouseButton button);

 private:
  QString FHint;
  QIcon FIcon;
  bool FVisible = false;
  QSystemTrayIcon* FTray = nullptr;
};

// --- TZRNCMenue --------------------------------------------------------------------------------
class TZRNCMenue : public QWidget {
  Q_OBJECT

 public:
  explicit TZRNCMenue(QWidget* parent = nullptr);

  static constexpr int MaxButtons = 9;
  static constexpr int LockMs = 2000;

  QStringList ButtonsName;
  int ButtonsNum() const { return int(FButtons.size()); }
  void SetButtonsNum(int count);
  bool AutoActive = true;
  std::function<void(QObject* sender, const QString& verb)> OnButtonClick;
  std::function<void(QObject* sender, int key)> OnKeyDown;

  QList<QToolButton*> Buttons() const { return FButtons; }
  int ActiveIndex() const { return FActive; }
  bool Active() const { return FActive > 0; }
  // Activates the strip (not within the lock time after leaving it).
  void Activate();
  void Deactivate();
  void KeyPressed(int key);
  void ButtonClicked(int index);
  // True while the strip cannot take the focus back.
  bool Locked() const { return FLock.isActive(); }

 private:
  void Mark();
  QLabel* FSwitch = nullptr;
  QLineEdit* FFocusEdit = nullptr;
  QList<QToolButton*> FButtons;
  int FActive = 0;
  QTimer FLock;
};

// --- TZRMessenger ------------------------------------------------------------------------------
// Only the computer and the user names are read; the messenger is never switched on.
class TZRMessenger : public QObject {
  Q_OBJECT

 public:
  explicit TZRMessenger(QObject* owner = nullptr);
  QString Computer() const { return FComputer; }
  QString User() const { return FUser; }
  QString BoxName = QStringLiteral("SignalBox");
  int Interval = 1000;

 private:
  QString FComputer, FUser;
};

// --- TZRToolbarButton97 ------------------------------------------------------------------------
class TZRToolbarButton97 : public QToolButton {
  Q_OBJECT

 public:
  explicit TZRToolbarButton97(QWidget* parent = nullptr) : QToolButton(parent) { setAutoRaise(true); }
};
