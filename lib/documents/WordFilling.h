#pragma once
// A new letter written from its register entry: header and footer, the address block placed
// for the window envelope of the Word version's page layout, subject lines, salutation and
// standard text. A field naming an RTF or text file that exists brings that file's content; a
// field naming another file that exists is left out (the caller says so); any other field's
// text is written as it stands. RTF is written through the rich-text layer (a ".doc" holds
// RTF too: word processors read it by its content); a ".docx" made from the desktop's
// template gets the register's fields through our own merge of its merge fields.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace archivon {

// The register entry's fields the letter is made of.
struct TWordFillData {
  QString Kopfzeile, Fusszeile;
  QString Name1, Name2, Name3, Name4, Strasse, Ort;
  QString Betr1, Betr2;
  QString Anrede, Standardtext;
};

class TWordFilling {
 public:
  enum TResult { wfOk, wfCannotFill, wfWriteFailed };

  // Writes File (".rtf", ".doc") or fills the existing ".docx" File. Skipped receives the
  // names of the files that were left out. wfCannotFill: a type or a document we cannot fill
  // (the file stays as it was).
  static TResult Fill(const QString& file, const TWordFillData& data, int wordVersion,
                      QStringList* skipped = nullptr);

  // The letter as RTF.
  static QByteArray BuildRtf(const TWordFillData& data, int wordVersion, QStringList* skipped = nullptr);

  // The paragraphs the address block takes in all (empty ones before it included).
  static int AddressBlockLines(int wordVersion) { return wordVersion >= 12 && wordVersion <= 14 ? 10 : 18; }
  static int LeadingParagraphs(int wordVersion) { return wordVersion < 12 ? 8 : 0; }

  static QString SkippedText(const QString& name) {
    return QStringLiteral("Die Vorlage ") + name + QStringLiteral(" kann nicht eingef\u00fcgt werden.");
  }
};

}  // namespace archivon
