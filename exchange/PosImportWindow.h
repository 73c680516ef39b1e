#pragma once
// Registers the window "Positionsimport" (TPosImpForm) as the one the page editor's
// ShowPosImport shows (PosImportCall.h): the program does it at start-up.
void RegisterPosImportWindow();
