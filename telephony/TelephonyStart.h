#pragma once
// The telephony's place in the program: the phone search made at its step of the start-up,
// and the call monitor's controls and hooks in the main window (start after the login, phone
// list loaded after the start-up steps, built from the settings window, library unbound at
// the end).

class THauptform;
class TCallMonitorUi;

// The program's phone search (PhoneSearch), owned by the main window; made once.
void CreatePhoneSearch(THauptform* mainWindow);
// Makes the phone search when the start-up has not, the main window's call monitor part, and
// fills the main window's telephony hooks.
TCallMonitorUi* InstallTelephony(THauptform* mainWindow);
