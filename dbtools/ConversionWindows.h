#pragma once
// The database maintenance's entries of the main window: the engine settings check at each
// start and from "Hilfe" → "Datenbanküberprüfung", and the conversion of old maintenance data
// (window kind 99, "Hilfe" → "Konvertierung").

#include <functional>

class QDialog;
class THauptform;

// Exec shows the check window modally; the default runs its own loop (the program's tests put
// their own in place).
void RegisterConversionWindows(THauptform* hf, std::function<int(QDialog*)> exec = {});
