#include "MaintenanceWindows.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include "BillingWindows.h"
#include "FaultWindows.h"
#include "MaintenanceCalls.h"
#include "WartPlan.h"
#include "WartProjekte.h"
#include "WartVerwaltung.h"
#include "WindowOpener.h"
// The device forms.
#include "GERForm.h"
#include "WFormGER.h"

// One line per window kind, in kind order.
void RegisterMaintenanceWindows(TWindowOpener* opener) {
  if (!opener) return;
  opener->RegisterKind(5, [](const TOpenRequest&) -> QWidget* { return new TWartProjekte; });
  opener->RegisterKind(7, [](const TOpenRequest&) -> QWidget* { return new TWartPlan; });
  opener->RegisterKind(12, [](const TOpenRequest&) -> QWidget* { return new TWartVerwaltung; });
  RegisterFaultWindows(opener);
  RegisterBillingWindows(opener);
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
