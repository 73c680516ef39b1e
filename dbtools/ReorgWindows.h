#pragma once
// Registers the reorganisation window (kind 35, "Verwalten" → "Dateiüberprüfung") with the
// main window's opener.

class THauptform;

void RegisterReorgWindow(THauptform* mainForm);
