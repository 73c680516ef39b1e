#pragma once
// What the lot and title bands do alike: their look and edits from the form, the text edit's
// two lines, pasted lines, the renumbering walk under its wait window and the save of a stored
// record whose new number is carried to its records in one transaction.

#include <QString>

#include <cstdint>
#include <functional>

#include "BandNumbering.h"
#include "PosBandForm.h"

class QWidget;
struct TPosClipboardLine;
class TVAccess;
class TZRPageSizeController;
class TZREdit;
class TZRRichEdit;

namespace NumberedBand {

// The band's colour and height from the form's band of that key, its width the page's.
void ApplyBandLook(QWidget* band, QWidget* page, const TZRPageSizeController* pageSize, const QString& key);

// The two-line text edit of a lot or title band, before the form places it.
void SetUpTextEdit(TZRRichEdit* edit, const QString& name, int maxLength);

// Puts an edit where the form's field is, in the field's font.
void ApplyFieldPlace(QWidget* w, const PosBandForm::TFieldPlace& place);

// The edit's first two lines (missing lines empty).
void TextLines(const TZRRichEdit* edit, QString& line1, QString& line2);

// Cuts a pasted line as a position's line is cut; false when the line is refused.
bool ParsePastedLine(const QString& line, TPosClipboardLine& clip);
// Adds the pasted line's text below what the edit holds.
void AppendPastedText(TZRRichEdit* edit, const TPosClipboardLine& clip);

// Runs a renumbering walk; past 10 records written a wait window is shown over the work page
// (the page's parent, or the page itself) and waitShown counts it.
using TWalk = std::function<BandNumbering::TRenumberResult(const BandNumbering::TProgress&)>;
BandNumbering::TRenumberResult RunWithWaitWindow(QWidget* page, int& waitShown, const TWalk& walk);

// The save of a stored lot or title whose record is read into the table's buffer.
struct TStoredSave {
  TVAccess* Table = nullptr;
  int32_t RecordPos = 0;
  TZREdit* Number = nullptr;       // the band's number edit
  QString StoredNumber;            // the number the record carries now
  QString TakenMessage;            // shown when the record cannot be written
  std::function<void()> PutFields;  // writes what was typed into the buffer
  std::function<BandNumbering::TRenumberResult()> Walk;
  std::function<void()> ReportSaveError;
};
struct TStoredSaveOutcome {
  int Status = 0;
  bool Finished = false;  // false: the save stopped early and the band's numbers stay as they were
  bool Walked = false;    // the walk was run (its result is to be finished)
  BandNumbering::TRenumberResult Walk;
};
// Writes the record and, when renumber is set, runs the walk, all in one transaction. A walk
// that fails undoes the whole transaction; the rest of what was typed is then written again
// under the old number. renumber is cleared where the save gives up on the new number.
TStoredSaveOutcome SaveStored(const TStoredSave& save, bool& renumber);

}  // namespace NumberedBand
