#pragma once
// The text form of a form file, for the default forms' sources and for reading a form by eye:
//
//   object HostForm: TZRHostForm
//     Caption = 'Kunden'
//     object QuickRep1: TZRQuickRep
//       Options = [FirstPageHeader, LastPageFooter]
//       Page.Values = (
//         100.0
//         2970.0)
//     end
//   end
//
// Integers, floats (extended; a suffix "s" single, "c" currency, "d" date, "r" double),
// 'strings' with '' and #nnn escapes joined by +, identifiers, [sets], (lists), {hex binary},
// <collections> and nil. "inherited" and "inline" and a child position "[n]" are kept.
// From text, an integer takes the smallest stored type, a string vaString up to 255 bytes,
// vaLString beyond and vaWString when it has characters outside code page 1252 or the class
// declares the property a wide string. The same bounds as the binary reader apply.

#include <QByteArray>
#include <QString>

namespace report {

class TFormText {
 public:
  // Binary form file (with resource header) -> text. False with the reader's error.
  static bool ToText(const QByteArray& fileBytes, QString* text, QString* error);
  // Text -> binary form file. Classes below the root must be registered.
  static bool FromText(const QString& text, QByteArray* fileBytes, QString* error);
};

}  // namespace report
