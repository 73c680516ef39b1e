#pragma once
// What the browse list decides per list kind, free of widgets and of the engine: the line of a
// record, its tab stops, the key field a search key goes into, which records a page takes, and
// the word search's parsing and matching. Records are seen through a field getter that returns
// a field's text as the record-access control gives it.

#include <QChar>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <array>
#include <cstdint>
#include <functional>

using TFieldGetter = std::function<QString(const QString& field)>;

struct TBTRLine {
  QString Text;
  QString Ident;  // the value handed to OnGetText
};

namespace BTRList {

inline constexpr int MaxPageSize = 40;
inline constexpr int MaxLineLength = 127;
inline constexpr int MaxSearchKey = 128;
inline constexpr int WordSearchKey = 99;
// The highest search key: 40 times 'Ü'.
QString HighKey(int length = 40);

// The line of the record for the list kind and key number.
TBTRLine BuildLine(QChar kind, int key, const TFieldGetter& field, int anschrift12 = 0);
// The tab stops (dialog units) the list sets for the kind and key; empty: none.
QVector<int> TabStops(QChar kind, int key, bool fenuroMode);
// The least room (dialog units) between a piece of a line and the piece after it.
inline constexpr int TabMinimumGap = 2;
// Positions (pixels) of the line's pieces when Tab expands to the next stop right of the text
// before it and at least TabMinimumGap beyond it (never less than 2 pixels), so that no piece
// touches the next; Widths are the pieces' widths, Unit the pixels per dialog unit.
QVector<int> TabPositions(const QVector<int>& widths, const QVector<int>& stops, double unit);

// The field the search key is written into; empty when the kind has no such key.
QString KeyField(QChar kind, int key);
// Fields set in the key buffer before the key field, with their values: KZ for the address
// and formula kinds, KennZ behind KundenKey for the document kinds on key 5.
QVector<QPair<QString, QString>> KeyPrefix(QChar kind, int key, QChar kindFilter);

enum TFilterResult { frAccept, frSkip, frStop };
// Whether a page takes the record just read (the read itself succeeded).
TFilterResult Filter(QChar kind, int key, const TFieldGetter& field, QChar kindFilter,
                     const QString& searchKey, bool techniciansOnly);

// The word search's key: the tree key and up to five words, upper-cased. Run is false when
// the key is empty or ends with '|' (still being typed).
struct TWordSearch {
  bool Run = false;
  QString TreeKey;
  QStringList Words;
};
TWordSearch ParseSearch(const QString& searchKey);
// Every non-empty word occurs in the upper-cased match text.
bool Matches(const QString& upperText, const QStringList& words);

// The formula text with its special characters written out (SQRT, Pi, D, W).
QString FormulaText(const QString& formula);
// The total of a wage type: fixed point, 2 places, at most 5 significant digits, one blank before.
QString TotalText(double value);
// The document kind word of a project document line.
QString DocumentType(const TFieldGetter& field);

// Whether the list can take the tab stops: none, or non-negative and rising. Stops out of
// order or below zero cannot be laid out and are refused.
bool TabStopsValid(const QVector<int>& stops);

// The marks of a multi-select list: record positions, so that they survive scrolling.
class TMarks {
 public:
  static constexpr int MaxMarks = 200;
  void Clear();
  // Takes the page's lines: a selected line adds its position, an unselected one removes it.
  // True when more than MaxMarks were collected; the first MaxMarks are kept.
  bool Collect(const QVector<int32_t>& positions, const QVector<bool>& selected);
  bool Contains(int32_t position) const { return FPositions.contains(position); }
  const QVector<int32_t>& Positions() const { return FPositions; }
  // The marks as the fixed array of MaxMarks entries and their count.
  const std::array<int32_t, MaxMarks>& Array() const { return FArray; }
  int Count() const { return FCount; }

 private:
  void CopyToArray();
  QVector<int32_t> FPositions;
  std::array<int32_t, MaxMarks> FArray{};
  int FCount = 0;
};

// What a mouse press on the list does. A press with Shift, Alt or Ctrl only collects the
// multi-selection; a plain one makes a multi-select list forget its marks, and on the first or
// last line starts drag scrolling unless it is the second press of a double-click.
struct TPressAction {
  bool StartDrag = false;
  bool ForgetMarks = false;
  bool CollectOnly = false;
  bool FireMouseDown = true;
};
TPressAction PressAction(bool leftButton, bool modifiers, bool multiSelect, bool doubleClick, int row,
                         int lastRow);

// Drag scrolling while the button is held on the first or last line.
class TDragScroll {
 public:
  enum TStep { dsNone, dsUp, dsDown };
  void Start(int row, int lastRow, int y);
  void Stop() { FActive = false; }
  bool Active() const { return FActive; }
  // Above the starting point on the first line: up; below it on the last line: down.
  TStep Move(int y) const;

 private:
  bool FActive = false, FOnFirst = false, FOnLast = false;
  int FStartY = 0;
};

// Drag and drop of the inner list: what it drags carries nothing, and it takes a drop only
// when the drag comes from a list box of this program (a list view, including another browse
// list). Drags from other programs have no source and are refused.
bool AcceptsDropFrom(const QObject* source);

}  // namespace BTRList
