#include "MaintenanceWindows.h"

#include "FaultWindows.h"

#include "MaintenanceCalls.h"
#include "WartPlan.h"
#include "WartProjekte.h"
#include "WindowOpener.h"

// One line per window kind, in kind order.
void RegisterMaintenanceWindows(TWindowOpener* opener) {
  if (!opener) return;
  opener->RegisterKind(5, [](const TOpenRequest&) -> QWidget* { return new TWartProjekte; });
  opener->RegisterKind(7, [](const TOpenRequest&) -> QWidget* { return new TWartPlan; });
  RegisterFaultWindows(opener);
  // The planning windows open their own instance on a key (caller mode).
  SetWartProjekteWindow([](QWidget* owner, TWartProjekteCall& call) {
    auto* w = new TWartProjekte;
    w->CallerKey = call.Key;
    w->OnCallerClose = call.OnCallerClose;
    w->setWindowFlag(Qt::Window);
    Q_UNUSED(owner);
    w->show();
    if (!w->OpenByKey(call.Key)) {
      w->close();
      return false;
    }
    return true;
  });
}
