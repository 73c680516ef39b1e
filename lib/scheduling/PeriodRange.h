#pragma once
// The periods of the scheduling chart and the bars it draws, without a display: the codes of
// the "Zeitraum:" items, the end of a shown range, the time axis' step and label format, the
// rows and colours of the bars, and the overlap test of the list.
//
// Period ends are calendar arithmetic: hours and days are added as time; months (and a year)
// go into the month number, a month past 12 into the year, and a day beyond its month's
// length into the next month until the date is valid (31 January + 1 month = 3 March in a
// common year). Every code gives a range; code 27 (no item) gives start to start.

#include "PlanningEntries.h"

#include <QColor>
#include <QString>
#include <QStringList>
#include <QVector>

namespace kalendor::PeriodRange {

inline constexpr int kNoPeriod = 27;

// The texts of "Zeitraum:" (13 items).
QStringList Items();
// The period code of an item index (0..12 → 12..26 without 17 and 18); any other: 27.
int CodeOfIndex(int index);
// The end of the range starting at Start (day count) for the code.
double PeriodEnd(double start, int code);
// The time axis step of a code 12..26, in days (0 for others).
double AxisStep(int code);
// The label format of a code 12..26 (Weekday: "hh:nn" becomes "ddd hh:nn"); Previous for others.
QString AxisFormat(int code, bool weekday, const QString& previous);
// A day count in a format of the chart and the list ("dd", "mm", "yy", "yyyy", "ddd" German
// short day name, "mmm" German short month name, "hh", "nn", "ss"; other characters as written).
QString FormatDateTime(const QString& format, double value);

enum class TColouring { ByKind, ByTechnician, Random };

// One bar of the chart.
struct TBar {
  double Start = 0, End = 0;
  int Row = 1;       // 1..rows, from the top
  QString Label;     // the technician name
  QColor Color;
  int Entry = -1;    // index into the entries
};

struct TChartRows {
  QVector<TBar> Bars;
  QStringList RowLabels;  // per row: the technician number, or "?" + the row number
};

// The 16 colours the bars of "Eine Farbe pro Monteur " take in turn.
const QVector<QColor>& Palette();

// The bars of the entries (in key "1" order) with a start: with PerTechnician one row per run
// of one technician number, otherwise a row per entry; colours by kind (orange "S", dark red
// "P", black others), by technician (the palette taken cyclically), or at random (a colour per
// bar from the palette by bar number).
TChartRows FillRows(const QVector<TPlanningEntry>& entries, bool perTechnician, TColouring colouring);

// Whether entry At starts within another entry's range (both ends included) of the same
// technician; both need a start and an end.
bool EntryOverlaps(const QVector<TPlanningEntry>& entries, int at);

}  // namespace kalendor::PeriodRange
