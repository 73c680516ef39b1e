#pragma once
// Technicians by postcode: the postcode areas of the technicians (file 93, KZ_PLM_1.DAT) and
// the look-up that proposes the technician for a postcode. This is the part that runs without
// a window; the maintenance windows use it headless.
//
// Area forms (trailing blanks ignored): an exact postcode "20095"; a range "20000-20999"
// (lower bound first, bounds differ; a range written the wrong way round is kept and matches
// nothing); a prefix of 1 to 4 digits and "*" ("21*" = 21000..21999).

#include <QString>
#include <QStringList>

#include <functional>

namespace btrv {
class TBTRVTable;
}

class TMonteurPLZLogic {
 public:
  // Exactly 5 characters, all digits.
  static bool IsFiveDigits(const QString& text);
  // Empty when the text is a valid area, else the message: "Keine Daten vorhanden." for an
  // empty text, "Fehlerhafte Daten." for anything that is not one of the three forms.
  static QString CheckPostcodeAreaText(const QString& text);
  // True when the stored area covers the 5-digit postcode.
  static bool AreaMatches(const QString& area, const QString& postcode);

  // The postcode table as the program designs it (Konto 15, PLZData 11, key 0 both).
  static void DesignPostcodeTable(btrv::TBTRVTable& table);

  // "Neu": adds the area for the technician; empty when added, else the message ("Dieser
  // Eintrag existiert bereits." or the check's). The text is compared as a key value.
  static QString AddArea(btrv::TBTRVTable& postcodes, const QString& account, const QString& text);

  struct TResult {
    QString Account;    // the one technician, or the one chosen; empty otherwise
    int Count = 0;      // technicians whose areas cover the postcode
    QString Message;    // the message to show (when messages are wanted), else empty
    QStringList Accounts;
  };
  // Expands an account for the choice list ("account: Anrede Bezeichn Ort"); the account
  // itself when not set.
  std::function<QString(const QString& account)> DescribeTechnician;
  // The choice among several: the lines and the caption "Monteurliste (n) für PLZ p"; returns
  // the chosen line, empty when the dialog was closed.
  std::function<QString(const QStringList& lines, const QString& caption)> ChooseTechnician;

  // Walks the whole (open) postcode table from its first record; each matching account once,
  // in file order. With the dialog suppressed, several technicians give no account.
  TResult FindMonteur(btrv::TBTRVTable& postcodes, const QString& postcode, bool showMessages,
                      bool dialogSuppressed) const;
};
