#include "MaintenancePrintWindows.h"

#include "DatenModulRich.h"
#include "EditorCalls.h"
#include "Messages.h"
#include "WartKDSDrk.h"
#include "WartVerDrk.h"

#include <QTextEdit>

#include <memory>

namespace {

// The page editor's text templates: one module for each template, filled for the document's
// maintenance object; a template that cannot be filled stays as it was loaded, with a message.
void MergeTemplate(TTemplateMergeCall& call) {
  auto* edit = qobject_cast<QTextEdit*>(call.Editor);
  if (!edit) return;
  QString error;
  try {
    TDataModuleRich module;
    if (module.MergeRecord(call.EntryNr, call.FaultNr, call.ProjNr, call.StOrtNr, call.AnlNr, call.VertragNr,
                           edit->document()) == TDataModuleRich::TMergeResult::Ok)
      return;
    error = module.ErrorText();
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  Messages::ShowError(QStringLiteral("Die Felder der Textvorlage konnten nicht gefüllt werden: ") + error);
}

}  // namespace

void RegisterMaintenancePrint(TWindowOpener* opener) {
  (void)opener;
  SetTemplateMerge(MergeTemplate);
  RegisterWartVERDruck();
  RegisterWartKDSDruck();
}
