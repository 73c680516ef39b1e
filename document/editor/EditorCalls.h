#pragma once
// The page editor's windows as the window opener knows them. The main window's creation calls
// this once; kind 9 ("Wartungsrechnung" in the side bar) opens the page editor in maintenance
// mode.

class TWindowOpener;

void RegisterEditorWindows(TWindowOpener* opener);
