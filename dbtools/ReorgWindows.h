#pragma once
// Registers the reorganisation window (kind 35, "Verwalten" → "Dateiüberprüfung") with the
// main window's opener, and the two service windows that hang off it: the record-layout check
// (double click on its title) and the position-chain viewer (Shift + right click on its picture).

#include <functional>

class QDialog;
class THauptform;
class TReorgForm;

void RegisterReorgWindow(THauptform* mainForm);
// The record-layout check and the chain viewer as the reorganisation window opens them; the
// dialogs are shown through ShowModal (tests put their own in place; default: exec).
void RegisterReorgServiceWindows(std::function<int(QDialog*)> showModal = {});

// What the window does on its title's double click: the check's dialog, shown only when a file
// needs converting, then "526Check" and "BEL" written into the window's placement file.
void OpenRecordCheck(TReorgForm* form, const std::function<int(QDialog*)>& showModal);
// What it does on the picture's Shift + right click: the head file and the position file
// opened for the viewer (the head of the project rebuilt last read, when there is one) and
// closed after it.
void OpenChainViewer(TReorgForm* form, const std::function<int(QDialog*)>& showModal);
