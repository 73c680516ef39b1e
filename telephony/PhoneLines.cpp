/*
 * Turns the phone fields of a record into one line of digits and looks up numbers in such lines.
 * BuildLine normalises each field and ends it with ";", the mark by which LineMatches recognises
 * the end of a number.
 */
#include "PhoneLines.h"

#include <cstring>

namespace PhoneLines {

QString NormalizePhoneNumber(const QString& field) {
  qsizetype from = 0, to = field.size();
  while (from < to && field.at(from).unicode() <= 0x20) ++from;
  while (to > from && field.at(to - 1).unicode() <= 0x20) --to;
  if (from == to) return {};
  QString number = field.mid(from, to - from);
  // Must come before the digit filter, which would drop the "+" and keep "49": " +49 (89) 123-45 "
  // becomes "0 (89) 123-45" and then "08912345".
  const qsizetype plus = number.indexOf(QLatin1String("+49"));
  if (plus >= 0) number.replace(plus, 3, QStringLiteral("0"));
  QString digits;
  digits.reserve(number.size());
  for (const QChar c : number)
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) digits += c;
  return digits.left(255);
}

const QStringList& PhoneFields() {
  static const QStringList fields{QStringLiteral("Telefon"),     QStringLiteral("Telex"),    QStringLiteral("Telefax"),
                                  QStringLiteral("BTX"),         QStringLiteral("AutoTelefon"),
                                  QStringLiteral("Apparat1"),    QStringLiteral("Apparat2")};
  return fields;
}

QString BuildLine(const std::function<QString(const QString&)>& field) {
  QString line;
  for (const QString& name : PhoneFields()) {
    const QString number = NormalizePhoneNumber(field(name));
    if (!number.isEmpty()) line += number + QLatin1Char(';');
  }
  return line;
}

bool LineMatches(std::string_view line, std::string_view word) {
  const size_t n = word.size();
  if (n == 0 || line.size() < n + 1) return false;
  const char* p = line.data();
  const char* end = p + line.size();
  // The strict comparison leaves room for the ";" after the word.
  while (p + n < end) {
    const void* at = memmem(p, size_t(end - p), word.data(), n);
    if (!at) return false;
    const char* hit = static_cast<const char*>(at);
    if (hit + n < end && hit[n] == ';') return true;
    // Goes on one character after the failed hit, so overlapping hits count: in "1212;" the word
    // "12" fails at 0 and matches at 2.
    p = hit + 1;
  }
  return false;
}

QString TrimRight(const QString& text) {
  qsizetype n = text.size();
  while (n > 0 && text.at(n - 1) == QLatin1Char(' ')) --n;
  return text.left(n);
}

}  // namespace PhoneLines
