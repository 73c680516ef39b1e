#pragma once
// The window opener: every working window is chosen by its window kind (1..99). Each
// subsystem registers a factory for the kinds it builds; the menu and the side bar only choose
// kinds. A kind without a factory is unavailable (its menu entries are disabled) and opens
// nothing. One window per kind: an open one is brought to the front instead.

#include <QChar>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QMdiArea;
class QWidget;

// What the opener knows of a kind.
struct TWindowKindInfo {
  int Kind = 0;
  const char* WindowName = "";  // component name an open window is found by; empty: never reused
  bool SetsCaption = false;     // the caller's caption becomes the window's caption
  enum TShow { MdiChild, Modal, TopLevel, Library } Show = MdiChild;
};

// Makes the window of a kind and runs its after-creation calls (print kind, customer key) with
// the parameter character and the caller key handed over; nullptr when it cannot.
struct TOpenRequest {
  int Kind = 0;
  QString Caption;
  QChar Param;
  QString CallerKey;
};
using TWindowFactory = std::function<QWidget*(const TOpenRequest&)>;

class TWindowOpener : public QObject {
  Q_OBJECT

 public:
  explicit TWindowOpener(QMdiArea* area, QObject* parent = nullptr);

  // The kinds of the program; nullptr for a number that is no kind.
  static const TWindowKindInfo* KindInfo(int kind);

  // Registers (or with an empty factory removes) the factory of a kind.
  void RegisterKind(int kind, TWindowFactory factory);
  bool IsAvailable(int kind) const;
  // What an open window of the kind does with a new request when it is brought to the front
  // instead of a second one (a window that serves several lists takes the new one).
  using TReopenCall = std::function<void(QWidget* window, const TOpenRequest& request)>;
  void RegisterReopen(int kind, TReopenCall call);

  // The scheduling library's window (kind 60): the main window calls the library.
  std::function<void()> OnOpenScheduling;
  bool SchedulingAvailable = false;

  // The main window's caller key (handed to the address and fault-planning windows).
  std::function<QString()> CallerKey;

  // Opens or activates the window of a kind; the window, or nullptr when nothing opened.
  QWidget* OpenChildWindow(int kind, const QString& caption, QChar param = QChar());
  // True when an open window of that name was found and brought to the front.
  bool ActivateChildByName(const QString& name);
  // The open window of that name (MDI children last to first, then the program's other
  // windows); nullptr when none.
  QWidget* FindWindow(const QString& name) const;

 signals:
  void AvailabilityChanged();

 private:
  QMdiArea* FArea;
  QHash<int, TWindowFactory> FFactories;
  QHash<int, TReopenCall> FReopen;
};
