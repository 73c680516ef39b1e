/*
 * A tray icon, a strip of flat buttons driven by the keyboard, and a reader of computer and user
 * name, independent of each other. The tray icon turns system tray signals into its own click
 * functions and can show or hide the main window. The strip takes keys through a one-pixel edit;
 * leaving the strip disables that edit until a timer enables it again, which keeps the strip from
 * taking the focus straight back.
 */
#include "ZRSmallControls.h"

#include <QApplication>
#include <QCursor>
#include <QHBoxLayout>
#include <QSysInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {
bool GShowApplication = false;
}

// --- TZRTrayIcon -------------------------------------------------------------------------------

TZRTrayIcon::TZRTrayIcon(QObject* owner) : QObject(owner), FIcon(QApplication::windowIcon()) {
  ShowPopup = [](QMenu* menu) {
    // Right-aligned at the cursor, above it by the menu's height.
    const QSize size = menu->sizeHint();
    menu->popup(QCursor::pos() - QPoint(size.width(), size.height()));
  };
}

TZRTrayIcon::~TZRTrayIcon() { SetVisible(false); }

void TZRTrayIcon::SetHint(const QString& hint) {
  FHint = hint;
  if (FTray) FTray->setToolTip(ShownHint());
}

void TZRTrayIcon::SetIcon(const QIcon& icon) {
  FIcon = icon;
  if (FTray) FTray->setIcon(FIcon);
}

void TZRTrayIcon::SetVisible(bool on) {
  FVisible = on;
  // The tray object is made once, on the first switch-on with a system tray present; without one
  // FVisible is still kept but nothing appears.
  if (on && !FTray && QSystemTrayIcon::isSystemTrayAvailable()) {
    FTray = new QSystemTrayIcon(FIcon, this);
    FTray->setToolTip(ShownHint());
    connect(FTray, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
      if (reason == QSystemTrayIcon::Trigger) ButtonUp(Qt::LeftButton);
      else if (reason == QSystemTrayIcon::Context) ButtonUp(Qt::RightButton);
      else if (reason == QSystemTrayIcon::DoubleClick) DoubleClick(Qt::LeftButton);
      else if (reason == QSystemTrayIcon::MiddleClick) ButtonUp(Qt::MiddleButton);
    });
  }
  if (FTray) FTray->setVisible(on);
}

bool TZRTrayIcon::ShowApplication() { return GShowApplication; }

void TZRTrayIcon::SetShowApplication(bool on) {
  GShowApplication = on;
  QWidget* main = nullptr;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == QLatin1String("Hauptform")) main = w;
  if (!main) return;
  if (on) {
    main->show();
    main->raise();
    main->activateWindow();
  } else {
    main->hide();
  }
}

void TZRTrayIcon::ButtonUp(Qt::MouseButton button) {
  bool defaultAction = true;
  // OnClick may clear defaultAction to hold back the popup menu; OnMouseUp runs in either case.
  if (OnClick) OnClick(this, button, defaultAction);
  if (button == Qt::RightButton && defaultAction && PopupMenu && ShowPopup) ShowPopup(PopupMenu);
  if (OnMouseUp) OnMouseUp(this, button);
}

void TZRTrayIcon::DoubleClick(Qt::MouseButton button) {
  bool defaultAction = true;
  if (OnDoubleClick) OnDoubleClick(this, button, defaultAction);
  if (button == Qt::LeftButton && defaultAction) SetShowApplication(true);
}

// --- TZRNCMenue --------------------------------------------------------------------------------

namespace {
class TFocusEdit : public QLineEdit {
 public:
  explicit TFocusEdit(TZRNCMenue* strip) : QLineEdit(strip), FStrip(strip) {}

 protected:
  void keyPressEvent(QKeyEvent* e) override { FStrip->KeyPressed(e->key()); }
  void focusOutEvent(QFocusEvent* e) override {
    QLineEdit::focusOutEvent(e);
    // Deactivate clears FActive before it disables the edit, so the focus loss caused by disabling
    // finds the strip inactive and does not call it again.
    if (FStrip->Active()) FStrip->Deactivate();
  }

 private:
  TZRNCMenue* FStrip;
};
}  // namespace

TZRNCMenue::TZRNCMenue(QWidget* parent) : QWidget(parent) {
  setFixedHeight(14);
  resize(172, 14);
  FSwitch = new QLabel(this);
  FSwitch->setGeometry(0, 1, 52, 12);
  FSwitch->setPixmap(QPixmap(QStringLiteral(":/NCSwitch")));
  FFocusEdit = new TFocusEdit(this);
  FFocusEdit->setGeometry(0, 0, 1, 1);
  FLock.setSingleShot(true);
  FLock.setInterval(LockMs);
  connect(&FLock, &QTimer::timeout, this, [this] { FFocusEdit->setEnabled(true); });
}

void TZRNCMenue::SetButtonsNum(int count) {
  qDeleteAll(FButtons);
  FButtons.clear();
  count = std::clamp(count, 0, MaxButtons);
  QFont font(QStringLiteral("Small Fonts"), 7, QFont::Bold);
  for (int i = 0; i < count; ++i) {
    auto* b = new QToolButton(this);
    b->setAutoRaise(true);
    b->setFont(font);
    // The picture takes the first 52 pixels: button 0 starts at x = 53, button 1 at 123.
    b->setGeometry(52 + i * 70 + 1, 1, 70, 12);
    // ButtonsName is read while the buttons are made, so the names must be set before this call.
    if (i < ButtonsName.size()) b->setText(ButtonsName[i]);
    connect(b, &QToolButton::clicked, this, [this, i] { ButtonClicked(i); });
    b->show();
    FButtons << b;
  }
  // FActive counts from 1; when button 5 was active and 3 are left, none is active.
  if (FActive > count) FActive = 0;
  Mark();
}

void TZRNCMenue::Activate() {
  FActive = FButtons.isEmpty() ? 0 : 1;
  Mark();
  // During the lock the edit is disabled, so neither the picture nor the focus changes.
  if (FFocusEdit->isEnabled()) {
    FSwitch->setPixmap(QPixmap(QStringLiteral(":/NCSwitchAC")));
    FFocusEdit->setFocus();
  }
}

void TZRNCMenue::Deactivate() {
  FActive = 0;
  Mark();
  FSwitch->setPixmap(QPixmap(QStringLiteral(":/NCSwitch")));
  FFocusEdit->setEnabled(false);
  // Starting a running timer again restarts it, so the lock lasts LockMs from the latest call.
  FLock.start();
}

void TZRNCMenue::KeyPressed(int key) {
  // The ends do not wrap: with 3 buttons, Right on the third stays at 3 and Left on the first
  // stays at 1.
  if (key == Qt::Key_Left) FActive = std::max(1, FActive - 1);
  else if (key == Qt::Key_Right) FActive = std::min(int(FButtons.size()), FActive + 1);
  if (key == Qt::Key_Up || key == Qt::Key_Down) Deactivate();
  else Mark();
  if (OnKeyDown) OnKeyDown(this, key);
}

void TZRNCMenue::ButtonClicked(int index) {
  if (index >= 0 && index < FButtons.size() && OnButtonClick) OnButtonClick(FButtons[index], FButtons[index]->text());
  Deactivate();
}

void TZRNCMenue::Mark() {
  for (int i = 0; i < FButtons.size(); ++i) {
    QFont f = FButtons[i]->font();
    f.setUnderline(i + 1 == FActive);
    FButtons[i]->setFont(f);
    FButtons[i]->setStyleSheet(i + 1 == FActive ? QStringLiteral("border: 1px outset gray;") : QString());
  }
}

// --- TZRMessenger ------------------------------------------------------------------------------

TZRMessenger::TZRMessenger(QObject* owner) : QObject(owner) {
  FComputer = QSysInfo::machineHostName().left(255);
  // LOGNAME counts only when USER is not set at all; a USER that is set but empty gives an empty
  // name.
  FUser = qEnvironmentVariable("USER", qEnvironmentVariable("LOGNAME")).left(255);
}
