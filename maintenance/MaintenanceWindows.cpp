#include "MaintenanceWindows.h"

#include "MaintenanceCalls.h"
#include "WartPlan.h"
#include "WartProjekte.h"
#include "WindowOpener.h"
// The device forms.
#include "GERForm.h"
#include "WFormGER.h"

// One line per window kind, in kind order.
void RegisterMaintenanceWindows(TWindowOpener* opener) {
  if (!opener) return;
  opener->RegisterKind(5, [](const TOpenRequest&) -> QWidget* { return new TWartProjekte; });
  opener->RegisterKind(7, [](const TOpenRequest&) -> QWidget* { return new TWartPlan; });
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
  // The device lists for serial letters (kind 22), and the device-data window, modal over its
  // caller.
  opener->RegisterKind(22, [](const TOpenRequest&) -> QWidget* { return new TGERForm; });
  SetWFormGERWindow([](QWidget* owner, TWFormGERCall& call) {
    TWFormGER w(owner);
    w.KZ = call.KZ;
    w.Konto = call.Konto;
    w.StOrtNr = call.StOrtNr;
    w.AnlNr = call.AnlNr;
    w.FormFile = call.FormFile;
    w.exec();
    return true;
  });
}
