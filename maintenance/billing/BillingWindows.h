#pragma once
// The contract billing's window kind (26, "Vertragsabrechnung") for the main window's opener.

class TWindowOpener;

void RegisterBillingWindows(TWindowOpener* opener);
