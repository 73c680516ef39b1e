#pragma once
// The master-data windows the window opener can open. The main window's creation calls this
// once; every kind registered here becomes available in the menu and the side bar.

class TWindowOpener;

void RegisterMasterDataWindows(TWindowOpener* opener);
