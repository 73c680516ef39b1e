#pragma once
// The page editor's windows as the window opener knows them. The main window's creation calls
// this once; kind 9 ("Wartungsrechnung" in the side bar) opens the page editor in maintenance
// mode.

#include <QString>

#include <cstdint>
#include <functional>

#include "DocChoiceCalls.h"

class QWidget;
class TWindowOpener;

void RegisterEditorWindows(TWindowOpener* opener);

// The position search of the open document. In: SearchKey (the head's "Key" left-justified to
// 10), StartPosition (the head's "ErstePos"). Out: ResultPosition, 0 when none was chosen.
struct TPosSearchCall {
  QString SearchKey;
  int32_t StartPosition = 0;
  int32_t ResultPosition = 0;
};
void ShowPosSearch(QWidget* parent, TPosSearchCall& call);
// Tests: called instead of the dialog while set (nullptr restores the dialog).
void SetPosSearchHook(std::function<void(TPosSearchCall&)> hook);

// The supplement release: ShowSetNachtrag(QWidget*, int32_t startPosition) of DocChoiceCalls.h,
// the document choice's seam (SetSetNachtragWindow is its test hook); it shows TSetNachtrag.

// Copy and paste of positions: the MIME type of the program's own clipboard block ("Orvilan
// Positionen").
inline constexpr char kPositionsClipboardFormat[] = "application/x-orvilan-positionen";
// Sets the page editor's copy and numbering-mode commands (RegisterEditorWindows calls it).
void RegisterPageEditorCopy();
