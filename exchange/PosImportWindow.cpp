/*
 * Registers a callback that runs TPosImpForm on the caller's TPosImpCall until it closes.
 */
#include "PosImportWindow.h"

#include "PosImport.h"
#include "PosImportCall.h"

void RegisterPosImportWindow() {
  SetPosImportWindow([](QWidget* owner, TPosImpCall& call) {
    TPosImpForm form(owner, call);
    form.exec();
  });
}
