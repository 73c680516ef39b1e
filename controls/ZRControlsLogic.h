#pragma once
// What the bound entry controls and the date edit decide, free of any widget: number texts,
// the currency display, the spin edit's range and characters, and the date edit's century
// rules, stepping and calendar placement. The widgets hold one of these per control.

#include <QChar>
#include <QDate>
#include <QPoint>
#include <QRect>
#include <QString>

#include <cstdint>

#include "ZRMessages.h"

namespace ZRNumber {
// Data types of a picture field (the print forms have a type of this name of their own).
enum TPictureDataType { pftString, pftShortInt, pftInteger, pftLongInt, pftReal, pftExtended, pftDouble };

// Places after the decimal point of a picture mask ("#,###,###.##" has 2).
int MaskDecimals(const QString& mask);
// Whether the mask groups thousands.
bool MaskGroups(const QString& mask);
// A number text as typed or shown: "1.234,56", "1234,56", "1234.56", blanks around; empty
// gives 0. False when the text is no number.
bool ParseNumber(const QString& text, double& value);
bool IsFloatType(TPictureDataType type);
bool IsIntegerType(TPictureDataType type);
}  // namespace ZRNumber

// The numeric edit's value and currency: the value in the base currency and the value shown.
class TZRNumericLogic {
 public:
  ZRNumber::TPictureDataType DataType = ZRNumber::pftDouble;
  QString PictureMask = QStringLiteral("#,###,###.##");
  TCurrency Currency = curNone;
  TCurrency CurrencyBase = curDM;
  double CurrencyFact = 1.0;

  double BaseValue() const { return FBase; }
  double Shown() const { return FShown; }
  bool Typed() const { return FTyped; }
  void NoteTyped() { FTyped = true; }
  bool ConvertsCurrency() const {
    return CurrencyBase != curNone && ZRNumber::IsFloatType(DataType);
  }

  // The text of a value as the field shows it (mask decimals, thousands groups).
  QString DisplayText(double value) const;
  // The text written into the record field: the value in the base currency, decimal comma,
  // no groups (integers without places).
  QString FieldText() const;

  // The value shown was changed to Shown (by the user or the program). Returns the text to
  // write into the field.
  QString Changed(double shown);
  // The field holds Text (the refresh). False when the text leaves the display unchanged
  // (empty text, or a text that is no number).
  bool FieldRead(const QString& text);
  // A currency switch; false when it is ignored (no base currency).
  bool CurrencyChange(double factor, TCurrency base, TCurrency show);
  // Direct assignment of the shown value (as the windows do with the Value property).
  void SetShown(double shown) { FShown = shown; }

 private:
  double ToShown(double base) const;
  double FBase = 0;
  double FShown = 0;
  bool FTyped = false;
};

namespace ZRSpin {
// Clamped to Min..Max; no clamping when both are equal.
int Clamp(int value, int minValue, int maxValue);
// The value of a text: empty or invalid text gives MinValue.
int ParseValue(const QString& text, int minValue);
// Whether the edit takes the character: digits, '+', '-', the decimal separator and control
// characters other than Enter; with the editor disabled no printable character at all.
bool IsValidChar(QChar c, bool editorEnabled);
}  // namespace ZRSpin

// How the date edit exchanges its date with the field.
enum TDateEncode { teString, teLongInt, teLongInt4, teDateTime, teDate };

namespace ZRDate {
inline const QString EmptyMask = QStringLiteral("  .  .    ");  // the empty date shown
inline const QString EmptyField = QStringLiteral("  .  .  ");   // the empty date written

// A text of 5 to 8 characters whose first character is 0..3 and fourth 0..1 gets the century
// before its last two characters: "20" for years up to 30, otherwise "19". Other texts stay.
QString ExpandCentury(const QString& text);
// The entered text is complete: its trimmed form is not ".  ." and has 8 or 10 characters.
bool IsComplete(const QString& text);
// The century adjustment of a complete text "dd.mm.yyyy" or "dd.mm.yy  " for a field of
// FieldSize characters (0: no field known). Epoch receives the century the year lies in.
QString AdjustCentury(const QString& text, int fieldSize, int& epoch);
// The day, month and year of "dd.mm.yyyy" (or "dd.mm.yy", with the century rule); false
// when the text is no date.
bool ParseText(const QString& text, QDate& date);
// year × 65536 + month × 256 + day, years before 1940 counted 100 later; 0 for no date.
int32_t AsBtrieveDate(const QString& text);
// The text without the century digits when longer than 8 characters.
QString ShortDateText(const QString& text);
// Stepping of "dd.mm.yyyy"; a text not numeric where a number is needed comes back unchanged.
QString StepDay(const QString& text, int delta);
QString StepMonth(const QString& text, int delta);
QString StepYear(const QString& text, int delta);
// The step the keypad's plus (Delta 1) or minus (-1) makes with the caret at Pos.
QString StepAt(const QString& text, int pos, int delta);
// "dd.mm.yyyy" of a date.
QString Format(const QDate& date);
// Orpheus-style day number (days since 1 January 1600) and back.
int32_t ToDayNumber(const QDate& date);
QDate FromDayNumber(int32_t days);
// The calendar's top-left corner for a date edit whose lower left corner lies at Anchor on a
// screen of Available: 4 pixels below; moved left to end at the right edge when 180 wide does
// not fit; moved up by 190 when 172 high would pass the bottom.
QPoint CalendarPlace(const QPoint& anchor, const QRect& available);
// The calendar's month and year buttons: the date moved by Months, the day kept inside the
// new month; dates of 2300 and later do not move.
QDate ShiftMonths(const QDate& date, int months);
}  // namespace ZRDate
