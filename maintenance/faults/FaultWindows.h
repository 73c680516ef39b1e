#pragma once
// The fault-service windows the window opener can open: the fault-service planning
// "Störungsplanung" (kind 21), preset with the main window's caller key. Called from
// RegisterMaintenanceWindows.

class TWindowOpener;

void RegisterFaultWindows(TWindowOpener* opener);
