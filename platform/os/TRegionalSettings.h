#pragma once
// The user's regional settings in the shape the program checks and corrects them: the string
// values of HKEY_CURRENT_USER "Control Panel\International". The key is seeded once from the
// process locale, as a new user profile would have it; afterwards the registry store holds
// the values and the program's own corrections. The program itself always formats German
// (GermanLocale), whatever is stored here.

#include <QList>
#include <QLocale>
#include <QPair>
#include <QString>

class TRegionalSettings {
 public:
  static constexpr const char* InternationalKey = "Control Panel\\International";

  // Creates the key with values taken from the process locale when it does not exist yet.
  // False when it could not be written.
  static bool EnsureSeeded();
  // The values a profile of that locale holds, by name, in a fixed order.
  static QList<QPair<QString, QString>> SeedValues(const QLocale& locale);

  // A value of the key; empty when the key or the value is missing.
  static QString ReadValue(const QString& name);
  // Writes one value (the key is created when missing); false when it did not land.
  static bool WriteValue(const QString& name, const QString& value);

  // The primary language of the process locale as Windows numbers languages (German 7,
  // English 9, ...); 0 when the language has no number here.
  static int PrimaryLanguageId(const QLocale& locale = QLocale::system());
  // The Windows locale number of a locale ("00000407" for de-DE).
  static QString LocaleId(const QLocale& locale);

  // The program's number and date formats.
  static QLocale GermanLocale() { return QLocale(QLocale::German, QLocale::Germany); }
};
