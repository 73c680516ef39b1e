/*
 * Turns a chosen period into a time range with axis step and label format, and planning entries
 * into coloured chart bars. An item index becomes a code through CodeOfIndex; PeriodEnd, AxisStep
 * and AxisFormat each branch on that code, and FormatDateTime renders a day count in a format such
 * as AxisFormat returns. FillRows and EntryOverlaps work on the entry list alone and match
 * technicians by trimmed number. The functions keep no state between calls apart from the constant
 * palette, but FillRows compares neighbouring entries, so its rows and colours depend on the order
 * it is given.
 */
#include "PeriodRange.h"

#include "DateTimeUtil.h"

#include <cmath>

namespace kalendor::PeriodRange {

namespace {

// Parallel to the texts of Items(): position is the item index, so an item added or moved in one
// must be in the other too. 17 and 18 have no item, yet the functions below still handle them.
constexpr int kCodes[] = {12, 13, 14, 15, 16, 19, 20, 21, 22, 23, 24, 25, 26};

int DaysInMonth(int year, int month) { return QDate(year, month, 1).daysInMonth(); }

// Months added to a date by the calendar: the month past 12 goes into the year, a day beyond
// the month's length into the next month, until the date is valid.
QDate AddMonths(const QDate& date, int months) {
  int y = date.year(), m = date.month() + months, d = date.day();
  for (;;) {
    // The month must be back in 1..12 before its length is asked, because QDate reports 0 days for
    // an invalid month. 31 August + 1 month: 31 exceeds September's 30, leaving day 1 of month 10,
    // so 1 October.
    while (m > 12) {
      m -= 12;
      ++y;
    }
    const int length = DaysInMonth(y, m);
    if (d <= length) break;
    d -= length;
    ++m;
  }
  return QDate(y, m, d);
}

}  // namespace

QStringList Items() {
  return {QStringLiteral("eine Stunde"),  QStringLiteral("2 Stunden"), QStringLiteral("6 Stunden"),
          QStringLiteral("12 Stunden"),   QStringLiteral("1 Tag"),     QStringLiteral("1 Woche"),
          QStringLiteral("Halber Monat"), QStringLiteral("1 Monat"),   QStringLiteral("2 Monate"),
          QStringLiteral("3 Monate"),     QStringLiteral("4 Monate"),  QStringLiteral("6 Monate"),
          QStringLiteral("1 Jahr")};
}

// An index of -1 or one past the end gives kNoPeriod, for which PeriodEnd returns the start itself
// and AxisStep 0.
int CodeOfIndex(int index) { return index >= 0 && index < int(std::size(kCodes)) ? kCodes[index] : kNoPeriod; }

double PeriodEnd(double start, int code) {
  const double hour = 1.0 / 24.0;
  switch (code) {
    case 12: return start + hour;
    case 13: return start + 2 * hour;
    case 14: return start + 6 * hour;
    case 15: return start + 12 * hour;
    case 16: return start + 1;
    case 17: return start + 2;
    case 18: return start + 3;
    case 19: return start + 7;
    default: break;
  }
  const QDate date = DateTimeUtil::ToQDate(start);
  if (!date.isValid()) return start;
  // The calendar steps work on the date alone, so the time of day is set aside here and added back
  // at the end: a month from 08:00 ends at 08:00.
  const double time = start - std::floor(start);
  QDate end = date;
  if (code == 20) {
    // Half the start month, halves rounded to even (29 days: 14, 31 days: 16).
    end = date.addDays(static_cast<qint64>(std::nearbyint(date.daysInMonth() / 2.0)));
  } else if (code >= 21 && code <= 25) {
    static constexpr int kMonths[] = {1, 2, 3, 4, 6};
    end = AddMonths(date, kMonths[code - 21]);
  } else if (code == 26) {
    // A year goes through the same overflow rule: 29 February 2024 ends on 1 March 2025.
    end = AddMonths(date, 12);
  } else {
    return start;
  }
  return DateTimeUtil::FromQDate(end) + time;
}

double AxisStep(int code) {
  const double minute = 1.0 / 1440.0;
  switch (code) {
    case 12: case 13: case 14: case 17: case 18: return 5 * minute;
    case 15: case 16: return 15 * minute;
    case 19: return 60 * minute;
    // From here on the steps are fixed day counts, not calendar months: a month from 1 January
    // spans 31 days, its step stays 30.
    case 20: return 15;
    case 21: return 30;
    case 22: return 60;
    case 23: return 90;
    case 24: return 120;
    case 25: return 182;
    case 26: return 365;
    default: return 0;
  }
}

QString AxisFormat(int code, bool weekday, const QString& previous) {
  if (code >= 12 && code <= 16) return weekday ? QStringLiteral("ddd hh:nn") : QStringLiteral("hh:nn");
  if (code == 17 || code == 18) return QStringLiteral("ddd hh:nn");
  if (code == 19) return QStringLiteral("dd.mm hh:nn");
  if (code >= 20 && code <= 25) return QStringLiteral("dd-mmm");
  if (code == 26) return QStringLiteral("ddd-mmm-yyyy");
  return previous;
}

QString FormatDateTime(const QString& format, double value) {
  // Sunday comes first because Qt numbers Monday 1 to Sunday 7, and 7 % 7 is 0.
  static const char* const kDays[] = {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"};
  static const char* const kMonths[] = {"Jan", "Feb", "Mrz", "Apr", "Mai", "Jun",
                                        "Jul", "Aug", "Sep", "Okt", "Nov", "Dez"};
  const QDateTime dt = DateTimeUtil::ToQDateTime(value);
  const QDate d = dt.date();
  // Whole minutes: a value a hair below the minute shows that minute.
  const QTime t = QTime::fromMSecsSinceStartOfDay(
      int(std::llround((value - std::floor(value)) * 86400.0) * 1000 % 86400000));
  QString out;
  int i = 0;
  // Counts the same letter from position i on, in either case; the count decides the form of the
  // field and how far i moves.
  auto run = [&](QChar c) {
    int n = 0;
    while (i + n < format.size() && format[i + n].toLower() == c) ++n;
    return n;
  };
  auto two = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
  while (i < format.size()) {
    const QChar c = format[i].toLower();
    int n = 1;
    if (c == QLatin1Char('d')) {
      // A name uses up exactly three letters, so a fourth starts a new run: "dddd" on Monday the
      // 5th gives "Mo05". One or two letters both give two digits.
      n = run(c);
      if (n >= 3)
        out += QString::fromLatin1(kDays[d.dayOfWeek() % 7]), n = 3;
      else
        out += two(d.day());
    } else if (c == QLatin1Char('m')) {
      n = run(c);
      if (n >= 3)
        out += QString::fromLatin1(kMonths[d.month() - 1]), n = 3;
      else
        out += two(d.month());
    } else if (c == QLatin1Char('y')) {
      n = run(c);
      out += n >= 4 ? QString::number(d.year()) : two(d.year() % 100);
    } else if (c == QLatin1Char('h')) {
      n = run(c);
      out += two(t.hour());
    } else if (c == QLatin1Char('n')) {
      n = run(c);
      out += two(t.minute());
    } else if (c == QLatin1Char('s')) {
      n = run(c);
      out += two(t.second());
    } else {
      out += format[i];
    }
    i += n;
  }
  return out;
}

const QVector<QColor>& Palette() {
  static const QVector<QColor> colours = {
      QColor(255, 0, 0),     QColor(0, 128, 0),   QColor(255, 255, 0), QColor(0, 0, 255),
      QColor(64, 128, 255),  QColor(128, 128, 128), QColor(255, 0, 255), QColor(0, 128, 128),
      QColor(0, 0, 128),     QColor(128, 0, 0),   QColor(0, 255, 0),   QColor(128, 128, 0),
      QColor(128, 0, 128),   QColor(192, 192, 192), QColor(0, 255, 255), QColor(0, 0, 0)};
  return colours;
}

TChartRows FillRows(const QVector<TPlanningEntry>& entries, bool perTechnician, TColouring colouring) {
  TChartRows rows;
  // Stands for no technician yet, so a first entry with another number opens row 1 and moves the
  // colour on to palette index 1.
  QString previous = QStringLiteral("?");
  int row = 0;
  int colour = 0;
  const QVector<QColor>& palette = Palette();
  for (int i = 0; i < entries.size(); ++i) {
    const TPlanningEntry& e = entries[i];
    // A skipped entry leaves the previous number alone, so it does not split a technician's run.
    if (!e.HasVon) continue;
    const QString monteur = e.MonteurNr.trimmed();
    // Only neighbours are compared: the numbers 7, 9, 7 give three rows, two of them labelled 7.
    if (!perTechnician || monteur != previous) {
      ++row;
      rows.RowLabels << (monteur.isEmpty() ? QStringLiteral("?") + QString::number(row) : e.MonteurNr);
    }
    // After an entry without technician number the colour stays, so that it keeps the
    // previous technician's.
    if (monteur != previous && !previous.isEmpty()) ++colour;
    TBar bar;
    bar.Start = e.Von;
    // Without an end the bar has zero length.
    bar.End = e.HasBis ? e.Bis : e.Von;
    bar.Row = row;
    bar.Label = e.MonteurName.trimmed().isEmpty() ? QStringLiteral("???") : e.MonteurName;
    // The index into the entries, not the bar number: the two drift apart once an entry without
    // start is skipped.
    bar.Entry = i;
    switch (colouring) {
      case TColouring::ByKind:
        bar.Color = e.Kind == QLatin1Char('S')   ? QColor(255, 128, 0)
                    : e.Kind == QLatin1Char('P') ? QColor(128, 0, 0)
                                                 : QColor(0, 0, 0);
        break;
      case TColouring::ByTechnician: bar.Color = palette[colour % palette.size()]; break;
      // No random generator is involved: the bar count before appending picks the colour, so the
      // same entries get the same colours each time and bar 17 repeats the first.
      case TColouring::Random: bar.Color = palette[rows.Bars.size() % palette.size()]; break;
    }
    rows.Bars.append(bar);
    previous = monteur;
  }
  return rows;
}

// The test is one-sided: with 08:00 to 12:00 and 10:00 to 14:00 for one technician, only the later
// entry reports an overlap.
bool EntryOverlaps(const QVector<TPlanningEntry>& entries, int at) {
  if (at < 0 || at >= entries.size()) return false;
  const TPlanningEntry& e = entries[at];
  if (!e.HasVon || !e.HasBis) return false;
  const QString monteur = e.MonteurNr.trimmed();
  for (int i = 0; i < entries.size(); ++i) {
    if (i == at) continue;
    const TPlanningEntry& o = entries[i];
    // Entries with a blank technician number match each other here, as if they belonged to one
    // technician.
    if (!o.HasVon || !o.HasBis || o.MonteurNr.trimmed() != monteur) continue;
    if (e.Von >= o.Von && e.Von <= o.Bis) return true;
  }
  return false;
}

}  // namespace kalendor::PeriodRange
