#pragma once
// The numbering that the lot and title bands share, headless: where a new lot or title starts,
// the first free number of the project, the split of a two-line text into its two fields, and
// the renumbering walks that carry a changed lot or title number to the records that belong
// to it.
//
// The walks read and write through a chain view of the caller (any view of KZ_LTP_1.DAT) and
// move its position, buffer and key number. A walk is one engine transaction with the records'
// sub-records (joining one the caller has open): either every record carries the new number
// or none does. It ends on a broken or looped chain.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

class TVAccess;
class TZRPositionContr;

namespace BandNumbering {

// Messages the bands show.
QString TitleNumberTooLongMessage();
QString LotNumberTooHighMessage();
QString LotTextCutMessage();
QString PositionNumberTooLongMessage();
QString CheckPositionNumbersMessage();

// The number a search gives when no number can be found automatically.
inline QString NoNumber() { return QStringLiteral("?"); }

struct TFreeNumber {
  QString Number;          // the free number, or "?"
  bool Refused = false;    // too long (title) or above 99 (lot): the message is due
};

// Where a new title starts: its lot ("  " when none) and the candidate its search steps up from.
struct TTitleStart {
  QString Lot = QStringLiteral("  ");
  QString Candidate;
};
// From the record at currentPos (0 or a failed read: no change).
TTitleStart TitleStart(TVAccess& view, int32_t currentPos);
// The first free title number from the candidate on (stepped by one before each look); the
// view's key number is restored.
TFreeNumber FindFreeTitleNumber(TVAccess& view, const QString& project, const QString& lot, const QString& candidate);

// Where a new lot's search starts ("00" and up).
QString LotStart(TVAccess& view, int32_t currentPos);
TFreeNumber FindFreeLotNumber(TVAccess& view, const QString& project, const QString& start);

// A two-line text into two fields of the width: line 1 longer than the width carries its rest
// and a blank in front of line 2. Line1 is empty (and not to be written) for an empty line 1.
struct TTextFields {
  QString Line1, Line2;
  bool WriteLine2 = false;  // carry or line 2 not empty
  bool Cut = false;         // line 2 with the carry is longer than the field
};
TTextFields SplitText(const QString& line1, const QString& line2, int width);

// The new position number of a record under a renamed title: lot, title part of the new
// number and position part of the old one ("01.02.0010" under "01.05" gives "01.05.0010").
QString TitlePositionNumber(const QString& oldPosNr, const QString& lot, const QString& newTitle);

struct TRenumberResult {
  int Status = 0;           // 0, or the engine status that undid the walk
  int Count = 0;            // records that carry the new number
  bool TooLong = false;     // a position number would exceed 10 characters: nothing written
  bool Marked = false;      // a duplicate position number was written with "?"
  QStringList Messages;     // what the band shows, in order
};

// Called after each record written (count so far); the wait window appears past 10.
using TProgress = std::function<void(int count)>;

// Writes newTitle into the records that follow the title at titlePos and carry its old number
// (up to the next lot, title or closing text, which is taken along when it carries the number),
// with new position numbers, and moves their sub-records. Every new position number is checked
// before anything is written.
TRenumberResult RenumberTitle(TVAccess& view, TZRPositionContr& contr, int32_t titlePos, const QString& newTitle,
                              const TProgress& progress = {});
// The same for a lot: the following records' LosNr; titles and position numbers stay.
TRenumberResult RenumberLot(TVAccess& view, TZRPositionContr& contr, int32_t lotPos, const QString& newLot,
                            const TProgress& progress = {});

}  // namespace BandNumbering
