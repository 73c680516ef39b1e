/*
 * Opens the working windows by kind number, using the fixed table kKinds and the factories
 * registered at run time. OpenChildWindow first tries to bring an existing window forward by its
 * object name, and only then calls the factory and shows the result as MDI child, modal dialog or
 * top-level window. The object name set after creation is what FindWindow searches for later, so
 * both must come from the same table entry. Closed MDI windows are deleted together with their
 * frames, in an order guarded by TFrameAfterWindow.
 */
#include "WindowOpener.h"

#include "BTRVIParams.h"
#include "Messages.h"

#include <QApplication>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <array>

namespace {

using K = TWindowKindInfo;
// Each kind number may appear once, as KindInfo takes the first match. Entries without a fourth
// value are MDI children. The two kinds with an empty name are never found by FindWindow.
const std::array<TWindowKindInfo, 23> kKinds{{
    {1, "AdressNotebook", true},
    {2, "MaterialVerwaltung", true},
    {3, "Firm_MDIChild", true},
    {4, "Lei_Notebook", true},
    {5, "WartProjekte", false},
    {6, "ListDesigner", true},
    {7, "WartPlan", true},
    {8, "WartDruck", true},
    {9, "PageEditor", true},
    {10, "WartDOCDruck", true},
    {11, "WartRecDruck", true},
    {12, "WartVerwaltung", false},
    {13, "", false, K::Modal},
    {20, "REC_Journal", true},
    {21, "StoerPlan", true},
    {22, "GERForm", true},
    {26, "Vertragsabrechnung", false},
    {28, "Kostenstellen", true},
    {35, "ReorgForm", false, K::TopLevel},
    {40, "DatenImp", true},
    {50, "Preispflege", true},
    {60, "", false, K::Library},
    {99, "WartKonv", false},
}};

// Restores the normal cursor however the opening ends.
struct TWaitCursor {
  TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
};

}  // namespace

TWindowOpener::TWindowOpener(QMdiArea* area, QObject* parent) : QObject(parent), FArea(area) {}

// The pointer leads into the static table and stays valid for the whole run; callers must not
// delete it.
const TWindowKindInfo* TWindowOpener::KindInfo(int kind) {
  for (const auto& k : kKinds)
    if (k.Kind == kind) return &k;
  return nullptr;
}

void TWindowOpener::RegisterKind(int kind, TWindowFactory factory) {
  // Numbers outside the table are dropped silently and send no signal.
  if (!KindInfo(kind)) return;
  if (factory)
    FFactories.insert(kind, std::move(factory));
  else
    FFactories.remove(kind);
  emit AvailabilityChanged();
}

// Sends no signal, because a reopen call has no influence on IsAvailable.
void TWindowOpener::RegisterReopen(int kind, TReopenCall call) {
  if (call)
    FReopen.insert(kind, std::move(call));
  else
    FReopen.remove(kind);
}

bool TWindowOpener::IsAvailable(int kind) const {
  const TWindowKindInfo* info = KindInfo(kind);
  if (!info) return false;
  // The library kind depends on the flag and the callback alone; a factory registered for it would
  // not count.
  if (info->Show == TWindowKindInfo::Library) return SchedulingAvailable && OnOpenScheduling;
  return FFactories.contains(kind);
}

namespace {

// Holds a closed frame's deletion back while its window still exists: a window whose
// destructor waits for a worker runs events meanwhile (the editor's layout pass), and the
// frame's deletion among them would delete the half-destroyed window a second time. The frame
// goes as soon as the window is gone.
class TFrameAfterWindow : public QObject {
 public:
  // The frame is the parent, so this object lives exactly as long as the frame it watches.
  TFrameAfterWindow(QMdiSubWindow* frame, QWidget* window) : QObject(frame), FWindow(window) {
    frame->installEventFilter(this);
    // Only a deletion that was held back is requested again. By then FWindow is null, so the new
    // DeferredDelete event passes the filter.
    QObject::connect(window, &QObject::destroyed, frame, [this, frame] {
      if (FHeldBack) frame->deleteLater();
    });
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    // Returning true swallows the event, so the frame survives for now; FHeldBack remembers that
    // it still has to go.
    if (event->type() == QEvent::DeferredDelete && FWindow) {
      FHeldBack = true;
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QPointer<QWidget> FWindow;
  bool FHeldBack = false;
};

}  // namespace

void DeleteFrameAfterItsWindow(QMdiSubWindow* frame, QWidget* window) { new TFrameAfterWindow(frame, window); }

QWidget* TWindowOpener::FindWindow(const QString& name) const {
  if (name.isEmpty()) return nullptr;
  if (FArea) {
    const auto subs = FArea->subWindowList(QMdiArea::CreationOrder);
    for (int i = subs.size() - 1; i >= 0; --i) {
      QMdiSubWindow* sub = subs[i];
      // Returns the frame, not the window inside it; callers that need the inner window must
      // unwrap it with widget().
      if (sub->widget() && sub->widget()->objectName() == name) return sub;
    }
  }
  // Other windows count only while visible, so a hidden one does not block a new opening.
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == name && w->isVisible()) return w;
  return nullptr;
}

bool TWindowOpener::ActivateChildByName(const QString& name) {
  QWidget* w = FindWindow(name);
  if (!w) return false;
  // FindWindow returns either a frame or a free window, and the two are activated in different
  // ways. A minimised one is restored first.
  if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) {
    if (sub->isMinimized()) sub->showNormal();
    FArea->setActiveSubWindow(sub);
    sub->raise();
    if (sub->widget()) sub->widget()->setFocus();
  } else {
    if (w->isMinimized()) w->showNormal();
    w->raise();
    w->activateWindow();
  }
  return true;
}

QWidget* TWindowOpener::OpenChildWindow(int kind, const QString& caption, QChar param) {
  // Cleared at every call, even one that opens nothing, so a key from an earlier opening cannot
  // reach the next window.
  BTRVI::WindowKey.clear();
  TWaitCursor wait;
  const TWindowKindInfo* info = KindInfo(kind);
  if (!info) return nullptr;

  if (kind == 11 && param.toUpper() == QLatin1Char('P')) {
    // The test has a side effect: the window that is in the way comes to the front, where the user
    // can close it. WartPlan is tried only if StoerPlan is not open.
    if (ActivateChildByName(QStringLiteral("StoerPlan")) || ActivateChildByName(QStringLiteral("WartPlan"))) {
      Messages::ShowError(QStringLiteral("Für den Druck von Pauschalrechnungen müssen die Fenster\r\nStörplanung und "
                                         "Wartungsplanung geschlossen sein."));
      return nullptr;
    }
  }
  if (info->Show == TWindowKindInfo::Library) {
    if (SchedulingAvailable && OnOpenScheduling) OnOpenScheduling();
    return nullptr;
  }
  if (info->Show != TWindowKindInfo::Modal && ActivateChildByName(QLatin1String(info->WindowName))) {
    if (const auto reopen = FReopen.constFind(kind); reopen != FReopen.cend()) {
      QWidget* open = FindWindow(QLatin1String(info->WindowName));
      // The reopen call gets the inner window, the same object the factory once returned, not its
      // frame.
      if (auto* sub = qobject_cast<QMdiSubWindow*>(open)) open = sub->widget();
      if (open) (*reopen)(open, TOpenRequest{kind, caption, param, CallerKey ? CallerKey() : QString()});
    }
    // The result is nullptr here although a window was activated; only a newly created window is
    // returned.
    return nullptr;
  }

  const auto factory = FFactories.constFind(kind);
  if (factory == FFactories.cend()) return nullptr;

  TOpenRequest request{kind, caption, param, CallerKey ? CallerKey() : QString()};
  // Must be set before the factory runs, so that code called while the window is being built can
  // already read it. Only kind 1 passes its key this way.
  if (kind == 1 && !request.CallerKey.isEmpty()) BTRVI::WindowKey = request.CallerKey.left(20);
  QWidget* window = (*factory)(request);
  if (!window) return nullptr;
  // Without this name the next call would not find the window and would open a second one.
  if (*info->WindowName) window->setObjectName(QLatin1String(info->WindowName));
  if (info->SetsCaption) window->setWindowTitle(caption);

  switch (info->Show) {
    case TWindowKindInfo::Modal:
      if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->exec();
      else
        window->show();
      delete window;
      return nullptr;
    case TWindowKindInfo::TopLevel:
      window->setAttribute(Qt::WA_DeleteOnClose);
      window->show();
      return window;
    default: {
      window->setAttribute(Qt::WA_DeleteOnClose);
      QMdiSubWindow* sub = FArea->addSubWindow(window);
      sub->setAttribute(Qt::WA_DeleteOnClose);
      // Both window and frame delete themselves on closing, so the guard is installed before
      // either is shown.
      DeleteFrameAfterItsWindow(sub, window);
      window->show();
      sub->show();
      FArea->setActiveSubWindow(sub);
      return window;
    }
  }
}
