#pragma once
// The data import's window kind in the main window's opener: kind 40, "Datenimport".

class TWindowOpener;

void RegisterImportWindows(TWindowOpener* opener);
