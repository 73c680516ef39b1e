/*
 * Turns entry texts into values and back for the bound controls, with no widget involved. For
 * numbers, a refresh runs FieldRead, which sets the base and the shown value, while an edit runs
 * Changed, which works back from shown to base and returns the text to store. The object carries
 * both values and the typed flag between these calls, so NoteTyped has to precede Changed for a
 * user's entry. The spin and date functions keep no state; the date ones cut "dd.mm.yyyy" by fixed
 * positions, so its blanks and dots must stay in place.
 */
#include "ZRControlsLogic.h"

#include <cmath>

#include "GermanFormat.h"

// ---- numbers ---------------------------------------------------------------------------------

int ZRNumber::MaskDecimals(const QString& mask) {
  const int dot = mask.lastIndexOf(QLatin1Char('.'));
  return dot < 0 ? 0 : int(mask.size() - dot - 1);
}

bool ZRNumber::MaskGroups(const QString& mask) { return mask.contains(QLatin1Char(',')); }

bool ZRNumber::ParseNumber(const QString& text, double& value) {
  QString t = text.trimmed();
  t.remove(QLatin1Char(' '));
  if (t.isEmpty()) {
    value = 0;
    return true;
  }
  // With a comma the points are thousands groups; several points without one are groups too.
  if (t.contains(QLatin1Char(',')) || t.count(QLatin1Char('.')) > 1) t.remove(QLatin1Char('.'));
  // A sign or comma alone is what the edit holds while a number is being started; it counts as 0
  // rather than failing.
  if (t == QLatin1String("-") || t == QLatin1String(",") || t == QLatin1String("-,")) {
    value = 0;
    return true;
  }
  return GermanFormat::TryStrToFloat(t, value);
}

bool ZRNumber::IsFloatType(TPictureDataType type) {
  return type == pftReal || type == pftExtended || type == pftDouble;
}

bool ZRNumber::IsIntegerType(TPictureDataType type) {
  return type == pftLongInt || type == pftInteger || type == pftShortInt;
}

QString TZRNumericLogic::DisplayText(double value) const {
  // llround takes halves away from zero, so 2.5 shows as 3 and -2.5 as -3.
  if (ZRNumber::IsIntegerType(DataType)) return QString::number(qint64(std::llround(value)));
  return GermanFormat::FormatFixed(value, ZRNumber::MaskDecimals(PictureMask),
                                   ZRNumber::MaskGroups(PictureMask));
}

QString TZRNumericLogic::FieldText() const {
  if (ZRNumber::IsIntegerType(DataType)) return QString::number(qint64(std::llround(FShown)));
  const double v = ConvertsCurrency() ? FBase : FShown;
  return GermanFormat::FormatFixed(v, ZRNumber::MaskDecimals(PictureMask), false);
}

double TZRNumericLogic::ToShown(double base) const {
  if (!ConvertsCurrency() || Currency == CurrencyBase) return base;
  // A factor of 0 counts as 1, which avoids a division by zero. With factor 2 a base of 100 shows
  // as 50.
  const double f = CurrencyFact == 0 ? 1.0 : CurrencyFact;
  return base / f;
}

QString TZRNumericLogic::Changed(double shown) {
  FShown = shown;
  if (ConvertsCurrency()) {
    // In another currency the base follows a typed amount alone. Base 10 with factor 3 shows as
    // 3,33; multiplying that back would store 9,99, so an untyped change keeps the 10.
    if (Currency == CurrencyBase) FBase = shown;
    else if (FTyped) FBase = shown * (CurrencyFact == 0 ? 1.0 : CurrencyFact);
  } else {
    FBase = shown;
  }
  FTyped = false;
  return FieldText();
}

bool TZRNumericLogic::FieldRead(const QString& text) {
  const QString t = text.trimmed();
  // Integer types take any text: an unreadable one gives 0, and decimals are cut off, so "2,7"
  // gives 2.
  if (ZRNumber::IsIntegerType(DataType)) {
    double v = 0;
    if (!ZRNumber::ParseNumber(t, v)) v = 0;
    FBase = FShown = double(qint64(v));
    return true;
  }
  if (!ZRNumber::IsFloatType(DataType)) return false;
  if (t.isEmpty()) return false;
  double v = 0;
  if (!ZRNumber::ParseNumber(t, v)) return false;
  FBase = v;
  FShown = ToShown(v);
  return true;
}

bool TZRNumericLogic::CurrencyChange(double factor, TCurrency base, TCurrency show) {
  // Tests the base set before this call, so after a switch that passed curNone as base, later
  // switches are ignored. The new display is worked out from FBase, not from the previous display,
  // so repeated switches add up no rounding.
  if (CurrencyBase == curNone) return false;
  Currency = show;
  CurrencyBase = base;
  CurrencyFact = factor;
  if (!ZRNumber::IsFloatType(DataType)) return true;
  // Amounts below zero are converted like any other; zero stays zero either way.
  FShown = ToShown(FBase);
  return true;
}

// ---- spin edit -------------------------------------------------------------------------------

int ZRSpin::Clamp(int value, int minValue, int maxValue) {
  if (minValue == maxValue) return value;
  if (value < minValue) return minValue;
  if (value > maxValue) return maxValue;
  return value;
}

int ZRSpin::ParseValue(const QString& text, int minValue) {
  bool ok = false;
  // toInt also fails on a number beyond the int range, which then gives minValue too.
  const int v = text.trimmed().toInt(&ok);
  return ok ? v : minValue;
}

bool ZRSpin::IsValidChar(QChar c, bool editorEnabled) {
  if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) return false;
  if (!editorEnabled) return false;
  // Lets editing keys such as backspace (8) through. The editor test stands before it, so with the
  // editor disabled they are refused as well.
  if (c.unicode() < 32 || c.unicode() == 127) return true;
  return c.isDigit() || c == QLatin1Char('+') || c == QLatin1Char('-') || c == QLatin1Char(',');
}

// ---- dates -----------------------------------------------------------------------------------

namespace {

bool TwoDigits(const QString& s, int& v) {
  if (s.size() != 2 || !s[0].isDigit() || !s[1].isDigit()) return false;
  v = s.toInt();
  return true;
}

bool FourDigits(const QString& s, int& v) {
  if (s.size() != 4) return false;
  for (QChar c : s)
    if (!c.isDigit()) return false;
  v = s.toInt();
  return true;
}

bool Split(const QString& text, int& d, int& m, int& y) {
  // Checks the shape alone: 31.02.2024 passes, and characters after the tenth are ignored.
  if (text.size() < 10 || text[2] != QLatin1Char('.') || text[5] != QLatin1Char('.')) return false;
  return TwoDigits(text.mid(0, 2), d) && TwoDigits(text.mid(3, 2), m) &&
         FourDigits(text.mid(6, 4), y);
}

QString Two(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }
QString Four(int v) { return QStringLiteral("%1").arg(v, 4, 10, QLatin1Char('0')); }
QString Join(int d, int m, int y) { return Two(d) + QLatin1Char('.') + Two(m) + QLatin1Char('.') + Four(y); }

QString CenturyFor(int twoDigitYear) {
  return twoDigitYear <= 30 ? QStringLiteral("20") : QStringLiteral("19");
}

}  // namespace

QString ZRDate::ExpandCentury(const QString& text) {
  // The length test comes first because the lines below index up to the fourth character.
  // "05.03.24" becomes "05.03.2024"; a text of ten characters passes through, so expanding twice
  // does no harm.
  if (text.size() < 5 || text.size() > 8) return text;
  if (text[0] < QLatin1Char('0') || text[0] > QLatin1Char('3')) return text;
  if (text[3] < QLatin1Char('0') || text[3] > QLatin1Char('1')) return text;
  int yy = 0;
  if (!TwoDigits(text.right(2), yy)) return text;
  return text.left(text.size() - 2) + CenturyFor(yy) + text.right(2);
}

bool ZRDate::IsComplete(const QString& text) {
  const QString t = text.trimmed();
  // A leading gap shortens the trimmed text: " 1.02.2024" is left with 9 characters and counts as
  // incomplete.
  return t != QLatin1String(".  .") && (t.size() == 8 || t.size() == 10);
}

QString ZRDate::AdjustCentury(const QString& text, int fieldSize, int& epoch) {
  QString t = text.leftJustified(10, QLatin1Char(' '));
  if (t.trimmed().isEmpty()) return text;
  const bool fourDigits = !t.mid(8, 2).trimmed().isEmpty();
  int yy = 0;
  if (fieldSize > 0 && fieldSize <= 9) {
    if (fourDigits) {
      // The narrow field has no room for the century, so epoch keeps it: "05.03.2024" returns
      // "05.03.24" and sets 2000.
      int century = 0;
      if (TwoDigits(t.mid(6, 2), century)) epoch = century * 100;
      t.remove(6, 2);
      return t.left(8);
    }
    if (TwoDigits(t.mid(6, 2), yy)) epoch = yy <= 30 ? 2000 : 1900;
    return t.left(8);
  }
  if (!fourDigits) {
    // "05.03.75  " becomes "05.03.1975" with epoch 1900; year digits that cannot be read leave
    // epoch as it was.
    if (TwoDigits(t.mid(6, 2), yy)) {
      epoch = yy <= 30 ? 2000 : 1900;
      t = t.left(6) + CenturyFor(yy) + t.mid(6, 2);
    }
    return t.left(10);
  }
  int century = 0;
  if (TwoDigits(t.mid(6, 2), century)) epoch = century * 100;
  return t.left(10);
}

bool ZRDate::ParseText(const QString& text, QDate& date) {
  QString t = text.trimmed();
  if (t.size() == 8) t = ExpandCentury(t);
  int d = 0, m = 0, y = 0;
  if (!Split(t, d, m, y) || !QDate::isValid(y, m, d)) return false;
  date = QDate(y, m, d);
  return true;
}

int32_t ZRDate::AsBtrieveDate(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty() || text == EmptyMask) return 0;
  QDate d;
  if (!ParseText(t, d)) return 0;
  int y = d.year();
  // A two-digit 35 was expanded to 1935 by ParseText and is counted as 2035 here.
  if (y < 1940) y += 100;
  return y * 65536 + d.month() * 256 + d.day();
}

QString ZRDate::ShortDateText(const QString& text) {
  if (text.size() <= 8) return text;
  QString t = text;
  t.remove(6, 2);
  return t.left(8);
}

QString ZRDate::StepDay(const QString& text, int delta) {
  int d = 0, m = 0, y = 0;
  if (!Split(text, d, m, y)) return text;
  if (delta > 0) {
    ++d;
    // A day the month lacks means the month is over: 28.02.2023 goes to 01.03.2023, and 31.12.2024
    // to 01.01.2025.
    if (!QDate::isValid(y, m, d)) {
      d = 1;
      if (++m > 12) {
        m = 1;
        ++y;
      }
    }
    return Join(d, m, y);
  }
  if (d <= 1) {
    // Starts at 31 and lets the loop below lower it to the month's last day: 01.03.2024 goes
    // through 31.02. to 29.02.2024. The loop stops at 28, so a month that does not exist cannot
    // keep it running.
    d = 31;
    if (--m < 1) {
      m = 12;
      --y;
    }
  } else {
    --d;
  }
  while (d > 28 && !QDate::isValid(y, m, d)) --d;
  return Join(d, m, y);
}

QString ZRDate::StepMonth(const QString& text, int delta) {
  int d = 0, m = 0, y = 0;
  if (!Split(text, d, m, y)) return text;
  m += delta > 0 ? 1 : -1;
  if (m > 12) {
    m = 1;
    ++y;
  } else if (m < 1) {
    m = 12;
    --y;
  }
  return Join(d, m, y);
}

QString ZRDate::StepYear(const QString& text, int delta) {
  int y = 0;
  // Reads the year alone, so a text with blank day and month can be stepped too.
  if (text.size() < 10 || !FourDigits(text.mid(6, 4), y)) return text;
  y += delta > 0 ? 1 : -1;
  if (y < 0 || y > 9999) return text;
  return text.left(6) + Four(y) + text.mid(10);
}

QString ZRDate::StepAt(const QString& text, int pos, int delta) {
  if (pos < 2) return StepDay(text, delta);
  if (pos >= 4 && pos < 6) return StepMonth(text, delta);
  if (pos >= 7 && pos < 11) return StepYear(text, delta);
  return text;
}

QString ZRDate::Format(const QDate& date) {
  return date.isValid() ? Join(date.day(), date.month(), date.year()) : EmptyMask;
}

int32_t ZRDate::ToDayNumber(const QDate& date) {
  // An invalid date and 1 January 1600 both give 0, which the date edit shows as the empty date.
  return date.isValid() ? int32_t(QDate(1600, 1, 1).daysTo(date)) : 0;
}

QDate ZRDate::FromDayNumber(int32_t days) { return QDate(1600, 1, 1).addDays(days); }

QPoint ZRDate::CalendarPlace(const QPoint& anchor, const QRect& available) {
  QPoint p(anchor.x(), anchor.y() + 4);
  // QRect::right() lies one pixel inside the edge, hence the + 1. On a screen 1024 wide an anchor
  // at 900 would end at 1080, so the calendar starts at 844.
  if (p.x() + 180 > available.right() + 1) p.setX(available.right() + 1 - 180);
  if (p.y() + 172 > available.bottom() + 1) p.setY(p.y() - 190);
  return p;
}

QDate ZRDate::ShiftMonths(const QDate& date, int months) {
  // The limit is tested before and after the shift, so no step leads into 2300. 31.01.2024 plus
  // one month gives 29.02.2024.
  if (!date.isValid() || date.year() >= 2300) return date;
  const QDate shifted = date.addMonths(months);  // keeps the day inside the new month
  return shifted.year() >= 2300 ? date : shifted;
}
