#pragma once
// Gives the PDF printer (platform/os TPdfPrinter) what the program knows: its folder
// UserDataDir + "PDF/" (read at every job, so a login that changes the user's folder is
// followed), the program's file-name rule (ZRFunctions::CleanFileName) and the message box
// for "Das Dokument wurde gespeichert:". Called once at start-up.

void RegisterPdfPrinter();
