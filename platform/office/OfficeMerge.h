#pragma once
// Our own mail merge: the records of a merge data file put into a word-processing document.
//
// Fields. «Name» anywhere in a paragraph, also when its characters are split over runs of
// different formatting (the value takes the format of the run that holds the «), and the word
// processors' own merge fields: in DOCX the simple field (w:fldSimple) and the complex field
// (begin, the instruction "MERGEFIELD Name", separate, result, end) in the body, the headers
// and the footers; in ODT the database field (text:database-display) in the text and in the
// page styles; in RTF the «Name» fields of the text. Names are matched with the data file's
// header names without regard to letter case; a field of another name keeps what it shows.
//
// Records. The body is repeated once per record with a page break between two records; headers
// and footers take the first record. An archive of more entries or bytes than TOfficeArchive
// allows, a broken archive or XML part, or an unreadable RTF is Unreadable and nothing is
// written.

#include <QString>
#include <QStringList>
#include <QVector>

namespace office {

// The fields of a merge data file: the header names and one list of values per record.
struct TMergeData {
  QStringList Names;
  QVector<QStringList> Records;
  int IndexOf(const QString& name) const;  // -1 when absent; letter case ignored
};

// Reads a data file as the merge writes it: Windows-1252, lines ending with CR LF (LF is taken
// too), every value in double quotes (a doubled quote stands for one), comma or tab between the
// values. False with a German reason when the file cannot be read.
bool ReadMergeDataFile(const QString& path, TMergeData& data, QString* why = nullptr);
TMergeData ParseMergeData(const QByteArray& bytes);

enum class TDocumentKind { Unknown, Rtf, Docx, Odt };
// By the name's extension (letter case ignored): .rtf; .docx, .docm, .dotx, .dotm; .odt, .ott.
TDocumentKind DocumentKindOf(const QString& path);

enum class TMergeStatus { Ok, Unreadable, WriteFailed };

struct TMergeRequest {
  QString Source;  // the document or template
  QString Target;  // the file to write (replaced)
  bool FirstRecordOnly = false;
  // A template (DOTX, OTT) is written as a document (DOCX, ODT).
  bool TemplateToDocument = false;
};

TMergeStatus MergeDocument(const TMergeRequest& request, const TMergeData& data, QString* why = nullptr);

}  // namespace office
