#include "ReorgWindows.h"

#include "MainForm.h"
#include "Reorg.h"
#include "WindowOpener.h"

void RegisterReorgWindow(THauptform* mainForm) {
  if (!mainForm || !mainForm->Opener()) return;
  mainForm->Opener()->RegisterKind(35, [mainForm](const TOpenRequest&) -> QWidget* { return new TReorgForm(mainForm); });
}
