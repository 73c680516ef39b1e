#pragma once
// The page view's rules that need no window: the jump to a typed page, the key a burst of wheel
// notches makes, the row of the position list a record position is found in, the room an
// invoice text needs, and the toolbar states each band kind sets when it becomes active or
// inactive.
//
// Guarantees: every function is pure; none reads a file or touches a widget.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <utility>
#include <vector>

// The work size of the page view: zoom and base zoom 250, 568 × 830 units.
constexpr int kWorkZoom = 250;
constexpr int kWorkPageWidth = 568;
constexpr int kWorkPageHeight = 830;
// The hidden enlarged and whole-page views.
constexpr int kBigZoom = 300;
constexpr int kWholePageZoom = 220;
// The wheel's burst window and the position button's lock, in milliseconds.
constexpr int kWheelBurstMs = 70;
constexpr int kPosButtonLockMs = 250;

// The page a typed number jumps to, or 0 when nothing is built and the field goes back to the
// shown page: the number must lie in 1..last and differ from the shown page.
int PageJumpTarget(int typed, int shown, int last);

// The key the last notch of a burst makes: a negative delta goes down, 0 or more up; with
// exactly Shift as the last key event's state a page at a time (Qt key codes).
int WheelKey(int delta, bool onlyShift);

// One row of the layout thread's position list: the letter, the record position in characters
// 2..13 and the page in 14..17. False when the row is too short or the record position is no
// number; a page that is no number reads 0.
bool ParseNavigationLine(const QString& line, int32_t* recordPosition, int* page);
// The first row whose record position is recordPosition (rows that do not read end the walk);
// -1 when none.
int FindNavigationLine(const QStringList& lines, int32_t recordPosition, int* page);

// Whether a new invoice text at the end of the current band area leaves less than 20 units of
// the usable body height: it then continues on the next page.
bool InvoiceTextNeedsNextPage(int bodyHeight, int areaTop, int areaHeight);

// ---- band toolbar states ----

enum class TBandStateKind {
  None,          // pre-text bands and the other kinds set no state
  Position,
  PositionText,  // a text band of a text inside the positions
  Lot,
  Title,
  ClosingText,   // the closing-text band
  GrandTotal,
  LongText,      // a long-text continuation band
};

// A control by its object name and the state it gets. "FontButtons" stands for the five font
// buttons (EnableFontButtons); the menu item "miZwischentext" is an action.
using TBandStateChange = std::pair<QString, bool>;
// The changes in the order they are made. shortText: the position band's text editor is in
// short-text mode (only for Position, active).
std::vector<TBandStateChange> BandStateChanges(TBandStateKind kind, bool active, bool shortText = false);
