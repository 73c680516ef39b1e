#include "ConversionWindows.h"

#include "MainForm.h"
#include "REGEintragCheck.h"
#include "WartKonvForm.h"
#include "WindowOpener.h"

void RegisterConversionWindows(THauptform* hf, std::function<int(QDialog*)> exec) {
  // "Konvertierung": the old maintenance data into the maintenance files.
  if (hf->Opener())
    hf->Opener()->RegisterKind(99, [](const TOpenRequest&) -> QWidget* { return new TWartKonv; });
  hf->RegisterDatabaseCheck([hf, exec](bool forced) {
    // Creating the window already runs the memory and file-format tests; it is shown on a
    // first start, with a pending memory warning or when the user asked for it.
    TREGCheckForm form(hf);
    if (forced || form.Logic().MustShow()) {
      if (exec)
        exec(&form);
      else
        form.exec();
    }
    if (form.Logic().StopRequested) hf->StopRequested = true;
  });
}
