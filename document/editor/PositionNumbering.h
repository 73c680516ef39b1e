#pragma once
// The numbers copied and pasted elements get, headless: the next position number by the
// document's step, the "?" forms that mark a colliding lot, title or position number, the
// checks against the project's existing elements, the setting aside and renumbering of the
// positions that follow an insertion point, and the move of positions under a title inserted
// in front of them.
//
// The walks read and write through a chain view of the caller (any view of KZ_LTP_1.DAT) and
// move its position, buffer and key number. Each pass is one engine transaction with the
// records' sub-records (joining one the caller has open): a failing write undoes the pass, so a
// run is never half set aside or half renumbered. A walk stops at a failed read, at NAECHST 0
// and at an element it has met before.
//
// ART is an unsigned byte: a position set aside carries 128 + its ART until it is put back.

#include <QString>
#include <QStringList>

#include <cstdint>

class TVAccess;
class TZRPositionContr;

namespace PositionNumbering {

// ---- messages ----
QString EmptyNumberMessage();
QString LotExistsMessage(const QString& number);
QString TitleExistsMessage(const QString& number);
QString PositionExistsMessage(const QString& number, bool autoNumbering);
QString LotMarkedMessage();
QString TitleMarkedMessage();
QString PositionMarkedMessage();
QString RunNumberTooLongMessage(const QString& number);

// ---- numbers ----

// The number after `number` by one step (a step of 100 advances by 1000). An empty number
// gives "001" and, when `message` is given, EmptyNumberMessage() in it.
QString NextPositionNumber(const QString& number, int step, QString* message = nullptr);
// The running copy number advanced: the last of three dotted segments (its widening absorbed
// by its leading blanks, and further blanks dropped while the number is longer than 10), the
// second of two, or the whole number.
QString AdvanceCopyNumber(const QString& number, int step);
// The shortening of a renumbered number longer than 10 characters: its first blank goes, or
// without blanks its first character becomes "?" (the field then keeps the first ten).
QString ShortenOnce(const QString& number);

// The "?" forms: lot "1" -> "1?", "05" -> "?5", "12" -> "1?"; title: + "?" below 10
// characters, else the 10th replaced; position: without any "?", cut to 9, + "?".
QString LotMarkForm(const QString& lot);
QString TitleMarkForm(const QString& title);
QString PositionMarkForm(const QString& number);

// ---- checks against the project ----

struct TNumberCheck {
  bool Ok = true;
  QString Number;      // the number, or "?" when an element already carries the "?" form
  QStringList Messages;
};
// Whether an element of the kind ('L', 'T', 'P') with these trimmed numbers is in the project
// (project, kind, lot, title and number all compared trimmed). The view's key number and
// buffer change.
bool ElementExists(TVAccess& view, const QString& project, QChar kind, const QString& lot, const QString& title,
                   const QString& number);
TNumberCheck CheckLotNumber(TVAccess& view, const QString& project, const QString& lot);
TNumberCheck CheckTitleNumber(TVAccess& view, const QString& project, const QString& lot, const QString& title);
TNumberCheck CheckPositionNumber(TVAccess& view, const QString& project, const QString& lot, const QString& title,
                                 const QString& number, bool autoNumbering);
// The message of a failed check whose number came back as "?": the copy is then cancelled.
QString MarkedMessage(QChar kind);

// ---- the element being copied ----

struct TCopyMarks {
  bool Lot = false, Title = false, Position = false;
};
struct TMarkResult {
  bool Cancelled = false;  // a title number that cannot be made unique
  QStringList Messages;
};
// Marks the numbers in the copy's buffer (`copy`, a view of KZ_LTP_1.DAT) by the marks;
// `lookup` is another view of the same file. A copy from the document's own project gets
// SELBST "0" and loses a set-aside mark on ART.
TMarkResult MarkCopyConflicts(TVAccess& copy, TVAccess& lookup, const QString& project, const TCopyMarks& marks,
                              bool ownProject);

// ---- runs of following positions ----

struct TRunResult {
  int Status = 0;          // 0, or the engine status that undid the pass
  int Count = 0;           // positions changed
  int32_t Last = 0;        // the last element of the run (its position), 0 when none
  QStringList Messages;
};
struct TRunRequest {
  int Mode = 1;                // 1 set aside, 0 put back
  int32_t Start = 0;           // the first element of the run
  int32_t Previous = 0;        // mode 0: the element the run now follows
  bool KeepNumbers = false;    // mode 0: the positions keep their numbers
  QString Running;             // mode 0: the running number, advanced before each position
  int Step = 1;
  bool AutoNumbering = true;   // off: nothing is written
};
// Sets aside or puts back the run of positions, text positions and pictures from Start. Mode 0
// leaves the running number of the last position in `running` (when given).
TRunResult RenumberFollowing(TVAccess& view, TZRPositionContr& contr, const TRunRequest& request,
                             QString* running = nullptr);

// Moves the positions and text positions after the title at titlePos under its number; with
// automatic numbering the positions are numbered afresh in the title's numbering. Subtotals stay.
TRunResult AssignPositionsToTitle(TVAccess& view, TZRPositionContr& contr, int32_t titlePos, int step,
                                  bool autoNumbering);

}  // namespace PositionNumbering

namespace PositionNumbering {

// ---- the title band's marks ----

QString AlternativeTitleProblemMessage();   // "Problem mit Alternativtitel."
QString SupplementTooLongMessage();
QString WriteFailedMessage(int status);

struct TTitleMarkResult {
  int Status = 0;          // the status that ended the walk (0: it ran to the title's end)
  bool TitleFailed = false;  // the title record could not be read or written: nothing changed
  int Count = 0;           // records changed
  QStringList Messages;
};
// The title at titlePos (read and written through `titleView`, a title view of the file) and the
// positions and subtotals that carry its number (through `view`): T_STATUS 1/0 on the title;
// STATDR "3" on (off: "3" back to "0", other values stay). Each record is a write of its own; a
// failing one ends the walk.
TTitleMarkResult SetAlternativeTitle(TVAccess& titleView, TVAccess& view, int32_t titlePos, bool on);
// The supplement mark: positions and texts of the title get NACHTRAG; positions also an "N" in
// front of their number once (on), kept when the mark goes (off). Each record is one
// transaction with its sub-records; a number that would grow past 10 characters ends the walk.
TTitleMarkResult SetTitleSupplement(TVAccess& view, TZRPositionContr& contr, int32_t titlePos, bool on);

}  // namespace PositionNumbering
