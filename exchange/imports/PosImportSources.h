#pragma once
// The position import's further sources (wholesaler UGL/UGS files, the roofing-services XML,
// lot/title lists), which live in a folder of their own and are put in place once at start-up
// with SetPosImportSources. Until an entry is set, its button in the window is disabled.
//
// Each entry works on the open window through a TPosImpContext: the call with the page
// editor's callbacks (through PosImport::DoFoundArticle / DoLtzLine), the preview, the
// progress bar, the folders and the window's XML mode. Long work calls ServeEvents after each
// line; it serves the window's events at most every 50 ms.

#include <QElapsedTimer>
#include <QString>

#include <functional>

class QPlainTextEdit;
class QProgressBar;
class QWidget;
struct TPosImpCall;
class TPosImportLogic;

struct TPosImpContext {
  QWidget* Window = nullptr;          // the import window (parent of dialogs)
  TPosImpCall* Call = nullptr;
  TPosImportLogic* Logic = nullptr;   // settings, data-exchange folder, XmlMode
  QPlainTextEdit* Preview = nullptr;
  QProgressBar* Progress = nullptr;
  QString* LtzDir = nullptr;          // the LTZ folder the window keeps in _KZPfade.ini
  std::function<void()> Close;        // closes the window after a transfer
  // The open dialog in Folder with a filter ("Text (*.a);;Alle Dateien (*)") and a title;
  // empty for "Abbrechen". The window's file-dialog hook answers it in tests.
  std::function<QString(const QString& folder, const QString& filter, const QString& title)> AskOpenFile;

  // Serves the window's events when 50 ms have passed since the last time.
  void ServeEvents();

 private:
  QElapsedTimer FLastServe;
};

struct TPosImportSources {
  // "UGL-Import" and "UGS-Import" (Ugs false / true).
  std::function<void(TPosImpContext&, bool ugs)> Wholesaler;
  // "Vorlek-Import": choose a roofing XML file and load it; true when positions were loaded.
  std::function<bool(TPosImpContext&)> ChooseXml;
  // Load the roofing XML file a preset in XML mode names (the data source).
  std::function<bool(TPosImpContext&, const QString& file)> LoadXml;
  // "&Übernahme" in XML mode: the roofing positions to the editor.
  std::function<void(TPosImpContext&)> TransferXml;
  // "LTZ-Import".
  std::function<void(TPosImpContext&)> Ltz;
};

void SetPosImportSources(TPosImportSources sources);
const TPosImportSources& PosImportSources();
