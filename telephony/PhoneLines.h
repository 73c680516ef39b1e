#pragma once
// The lines of the phone files, free of widgets (the phone search, the demo tool and the
// benchmark build them alike): the seven phone fields of an address record, each normalised
// to its digits and followed by ";", and the match of a number against a line.

#include <QString>
#include <QStringList>

#include <functional>
#include <string_view>

namespace PhoneLines {

// One field: blanks and control characters around it removed, the first "+49" made "0", then
// every character but 0-9 dropped, cut to 255; empty when no digit is left.
QString NormalizePhoneNumber(const QString& field);
// Telefon, Telex, Telefax, BTX, AutoTelefon, Apparat1, Apparat2.
const QStringList& PhoneFields();
// The line of a record from a getter of its fields by name; empty when no field has a number.
QString BuildLine(const std::function<QString(const QString& field)>& field);
// Whether the word followed by ";" occurs in the line (a stored number's last digits match too,
// never the middle of one).
bool LineMatches(std::string_view line, std::string_view word);
// A text without its trailing blanks (the record access pads texts to their field length).
QString TrimRight(const QString& text);

}  // namespace PhoneLines
