#pragma once
// The maintenance windows the window opener can open (projects 5, planning 7, contract
// overview 12, fault planning 21, device lists 22, contract billing 26). The main window's
// creation calls this once; each window adds its kind here when it is built, and its window
// in MaintenanceCalls.h.

class THauptform;
class TWindowOpener;

void RegisterMaintenanceWindows(TWindowOpener* opener);
// The project number check "Wartungsprojekte prüfen..." as the main window's start-up step.
void RegisterProjectNumberCheck(THauptform* form);
