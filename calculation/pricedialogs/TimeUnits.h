#pragma once
// Wage times in the five units the calculation windows offer. Times are held in minutes in every
// record; these functions give what a field shows in the chosen unit, the minutes a typed value
// stands for, and the text of a total time. The program-wide unit is BTRVI::TimeSwitch; values
// outside 0..4 count as minutes.

#include <QString>

#include <cmath>

namespace TimeUnits {

enum TUnit { Minutes = 0, Hours = 1, Days = 2, IndustrialMinutes = 3, IndustrialHours = 4 };
constexpr int kUnitCount = 5;

inline int Normalized(int unit) { return unit >= 0 && unit < kUnitCount ? unit : Minutes; }

// Caption of the time field of the calculation window.
inline QString InputCaption(int unit) {
  static const char* const c[] = {"Zeit / Min.", "Zeit / Std.", "Zeit / Tage", "Zeit / IMin", "Zeit / IStd"};
  return QString::fromLatin1(c[Normalized(unit)]);
}
// The input-unit menu: item and hint.
inline QString InputItem(int unit) {
  static const char* const c[] = {"Minuteneingabe", "Stundeneingabe", "Tageseingabe", "Industrieminuteneingabe",
                                  "Industriestundeneingabe"};
  return QString::fromLatin1(c[Normalized(unit)]);
}
inline QString InputHint(int unit) {
  static const char* const c[] = {"Minuten", "Stunden", "Tagen", "Industrieminuten", "Industriestunden"};
  return QStringLiteral("Zeit in ") + QString::fromLatin1(c[Normalized(unit)]) + QStringLiteral(" eingeben!");
}
// The total-time menu: item and hint.
inline QString TotalItem(int unit) {
  static const char* const c[] = {"Minutenanzeige", "Stundenanzeige", "Tagesanzeige", "Industrieminuten",
                                  "Industriestunden"};
  return QString::fromLatin1(c[Normalized(unit)]);
}
inline QString TotalHint(int unit) {
  switch (Normalized(unit)) {
    case Hours: return QStringLiteral("Gesamtzeit in Stunden anzeigen!");
    case Days: return QStringLiteral("Gesamtzeit in Tagen anzeigen!");
    case IndustrialMinutes: return QStringLiteral("Gesamtzeit in Industrieminuten!");
    case IndustrialHours: return QStringLiteral("Gesamtzeit in Industriestunden!");
    default: return QStringLiteral("Gesamtzeit in Minuten anzeigen!");
  }
}
inline QString TotalSuffix(int unit) {
  static const char* const c[] = {" M", " S", " T", " IM", " IS"};
  return QString::fromLatin1(c[Normalized(unit)]);
}
// Caption of the time field of the manual calculation; an unknown unit keeps minutes.
inline QString ManualCaption(int unit) {
  static const char* const c[] = {"Zeit (Min.)", "Zeit (Std.)", "Zeit (Tage)", "Zeit (Indu.Min.)", "Zeit (Indu.Std.)"};
  return unit >= 0 && unit < kUnitCount ? QString::fromLatin1(c[unit]) : QStringLiteral("Zeit in Min.");
}

// Whole minutes, halves to the even neighbour.
inline long long WholeMinutes(double minutes) { return static_cast<long long>(std::nearbyint(minutes)); }

// What the time field shows for a time in minutes. Hours count whole minutes only.
inline double FromMinutes(double minutes, int unit, double hoursPerDay) {
  switch (Normalized(unit)) {
    case Hours: {
      const long long r = WholeMinutes(minutes);
      return double(r / 60) + double(r % 60) / 60.0;
    }
    case Days: return hoursPerDay != 0 ? minutes / hoursPerDay / 60.0 : 0.0;
    case IndustrialMinutes: return minutes / 60.0 * 100.0;
    case IndustrialHours: return minutes / 60.0;
    default: return minutes;
  }
}
// The minutes a value typed in the unit stands for.
inline double ToMinutes(double value, int unit, double hoursPerDay) {
  switch (Normalized(unit)) {
    case Hours: return value * 60.0;
    case Days: return value * hoursPerDay * 60.0;
    case IndustrialMinutes: return value * 60.0 / 100.0;
    case IndustrialHours: return value * 60.0;
    default: return value;
  }
}

// Two decimals with a decimal comma and no grouping, as the total-time label shows numbers.
inline QString Fixed2(double v) {
  QString s = QString::number(v, 'f', 2);
  s.replace(QLatin1Char('.'), QLatin1Char(','));
  return s;
}

// The total-time label: empty for 0; hours as hours:minutes; minutes without their suffix once
// the number is 9 characters long.
inline QString TotalText(double minutes, int unit, double hoursPerDay) {
  if (minutes == 0) return QString();
  switch (Normalized(unit)) {
    case Hours: {
      const long long r = WholeMinutes(minutes);
      QString s = Fixed2(double(r / 60) + double(r % 60) * 0.01);
      s.replace(QLatin1Char(','), QLatin1Char(':'));
      return s + TotalSuffix(Hours);
    }
    case Days: return Fixed2(hoursPerDay != 0 ? minutes / hoursPerDay / 60.0 : 0.0) + TotalSuffix(Days);
    case IndustrialMinutes: return Fixed2(minutes / 60.0 * 100.0) + TotalSuffix(IndustrialMinutes);
    case IndustrialHours: return Fixed2(minutes / 60.0) + TotalSuffix(IndustrialHours);
    default: {
      const QString s = Fixed2(minutes);
      return s.size() < 9 ? s + TotalSuffix(Minutes) : s;
    }
  }
}

}  // namespace TimeUnits
