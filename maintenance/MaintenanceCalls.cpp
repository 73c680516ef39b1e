/*
 * Routes each window call to a std::function held in one static slot per call struct type. A
 * setter moves a function into its slot, and the matching Show or Run function fetches the same
 * slot and hands owner and call through by reference, so the window works on the caller's own
 * struct. While a slot is empty, the user sees a message and the caller gets false. The search
 * panel needs no slot and is built directly.
 */
#include "MaintenanceCalls.h"

#include "Messages.h"
#include "PSASearch.h"

namespace {

template <class TCall>
std::function<bool(QWidget*, TCall&)>& Window() {
  // Created on first use, so a setter can run at any point of start-up. The type is the only key:
  // two windows sharing one call struct would overwrite each other.
  static std::function<bool(QWidget*, TCall&)> window;
  return window;
}

template <class TCall>
bool Run(QWidget* owner, TCall& call, const char* caption) {
  auto& window = Window<TCall>();
  // Calling an empty std::function throws std::bad_function_call, so the slot is tested first.
  if (!window) {
    Messages::ShowInformation(MaintenanceWindowMissingText(QString::fromUtf8(caption)));
    return false;
  }
  return window(owner, call);
}

}  // namespace

QString MaintenanceWindowMissingText(const QString& caption) {
  return QStringLiteral("Das Fenster \"%1\" ist noch nicht verfügbar.").arg(caption);
}

bool ShowWartProjekte(QWidget* owner, TWartProjekteCall& call) { return Run(owner, call, "Wartungsprojekte"); }
bool ShowWFormGER(QWidget* owner, TWFormGERCall& call) { return Run(owner, call, "Gerätedaten"); }
bool ShowWartKDSDruck(QWidget* owner, TWartKDSDruckCall& call) {
  return Run(owner, call, "Kundendienst / Benachrichtigung");
}
bool ShowWartVERDruck(QWidget* owner, TWartVERDruckCall& call) { return Run(owner, call, "Vertragsdruck"); }
bool ShowWartWordDruck(QWidget* owner, TWartWordDruckCall& call) {
  return Run(owner, call, "Kundendienst / Benachrichtigung über WORD");
}

bool RunWordMerge(QWidget* owner, TWordMergeCall& call) { return Run(owner, call, "Word-Seriendruck"); }

// A second call replaces the earlier function, and an empty one brings the message back.
void SetWartProjekteWindow(std::function<bool(QWidget*, TWartProjekteCall&)> window) {
  Window<TWartProjekteCall>() = std::move(window);
}
void SetWFormGERWindow(std::function<bool(QWidget*, TWFormGERCall&)> window) { Window<TWFormGERCall>() = std::move(window); }
void SetWordMergeRunner(std::function<bool(QWidget*, TWordMergeCall&)> runner) {
  Window<TWordMergeCall>() = std::move(runner);
}
// Lets a caller ask beforehand without triggering the message.
bool WordMergeRunnerSet() { return bool(Window<TWordMergeCall>()); }
void SetWartKDSDruckWindow(std::function<bool(QWidget*, TWartKDSDruckCall&)> window) {
  Window<TWartKDSDruckCall>() = std::move(window);
}
void SetWartVERDruckWindow(std::function<bool(QWidget*, TWartVERDruckCall&)> window) {
  Window<TWartVERDruckCall>() = std::move(window);
}
void SetWartWordDruckWindow(std::function<bool(QWidget*, TWartWordDruckCall&)> window) {
  Window<TWartWordDruckCall>() = std::move(window);
}

TPSASearch* CreatePSASearch(QWidget* owner) {
  auto* panel = new TPSASearch(owner);
  panel->RebuildOnShow = true;
  return panel;
}
