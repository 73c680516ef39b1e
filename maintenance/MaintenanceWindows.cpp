#include "MaintenanceWindows.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include "MaintenanceCalls.h"
#include "WartPlan.h"
#include "WartProjekte.h"
#include "WindowOpener.h"

// One line per window kind, in kind order.
void RegisterMaintenanceWindows(TWindowOpener* opener) {
  if (!opener) return;
  opener->RegisterKind(5, [](const TOpenRequest&) -> QWidget* { return new TWartProjekte; });
  opener->RegisterKind(7, [](const TOpenRequest&) -> QWidget* { return new TWartPlan; });
  // The planning windows open their own instance on a key (caller mode): an MDI child of its
  // own name, apart from the window of kind 5.
  SetWartProjekteWindow([](QWidget* owner, TWartProjekteCall& call) {
    if (call.Key.trimmed().isEmpty()) return false;  // a caller always hands its entry's key
    auto* w = new TWartProjekte;
    w->setObjectName(QStringLiteral("WartProjekte_1"));
    w->CallerKey = call.Key;
    QMdiArea* area = owner ? owner->window()->findChild<QMdiArea*>() : nullptr;
    // Not a child of the caller, which stays disabled while the window is open.
    if (area) area->addSubWindow(w)->setAttribute(Qt::WA_DeleteOnClose);
    w->show();
    if (!w->OpenByKey(call.Key, call.OnCallerClose, call.Caller)) {
      if (auto* sub = w->parentWidget(); sub && sub->inherits("QMdiSubWindow")) sub->close();
      else w->close();
      return false;
    }
    return true;
  });
}
