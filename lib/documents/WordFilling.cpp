#include "WordFilling.h"

#include "OfficeMerge.h"
#include "RichTextTools.h"
#include "RtfReader.h"
#include "RtfWriter.h"

#include <QDir>
#include <QFile>
#include <QFont>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QSaveFile>
#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace archivon {

namespace {

// Words no letter holds: they mark where the header and the footer end in the written RTF.
const QString kHeaderEnd = QStringLiteral("ZZKopfEnde7F3AZZ");
const QString kFooterEnd = QStringLiteral("ZZFussEnde7F3AZZ");

constexpr qint64 kMaxInsertSize = 32 * 1024 * 1024;

QString TextOfFile(const QByteArray& bytes) {
  QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  const QString text = utf8.decode(bytes);
  if (!utf8.hasError()) return text;
  QStringDecoder ansi("windows-1252");
  return ansi.isValid() ? QString(ansi.decode(bytes)) : QString::fromLatin1(bytes);
}

// "Insert the file when it exists, else type the text": an RTF file (by content) or a text
// file goes in with its content; another existing file is left out and named in Skipped.
void InsertOrType(QTextCursor& cursor, const QString& field, QStringList* skipped) {
  const QString name = field.trimmed();
  const QFileInfo info(QDir::current(), name);
  if (name.isEmpty() || !info.isFile()) {
    cursor.insertText(field);
    return;
  }
  QFile file(info.filePath());
  if (info.size() > kMaxInsertSize || !file.open(QIODevice::ReadOnly)) {
    if (skipped) *skipped << name;
    return;
  }
  const QByteArray bytes = file.readAll();
  if (richtext::TRtfReader::LooksLikeRtf(bytes)) {
    if (!richtext::TRtfReader::Insert(bytes, cursor) && skipped) *skipped << name;
    return;
  }
  const QMimeType type = QMimeDatabase().mimeTypeForFileNameAndData(info.fileName(), bytes);
  if (type.inherits(QStringLiteral("text/plain")) && !bytes.contains('\0')) {
    QString text = TextOfFile(bytes);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);
    cursor.insertText(text);
    return;
  }
  if (skipped) *skipped << name;
}

// The RTF body between two block starts: from the paragraph at From up to (without) the
// paragraph holding Marker; Next is set to the position after that marker's paragraph.
QByteArray Slice(const QByteArray& rtf, qsizetype from, const QString& marker, qsizetype* next) {
  const qsizetype at = rtf.indexOf(marker.toLatin1(), from);
  if (at < 0) {
    *next = from;
    return QByteArray();
  }
  const qsizetype blockStart = rtf.lastIndexOf("\\pard", at);
  const qsizetype blockEnd = rtf.indexOf("\\par\r\n", at);
  *next = blockEnd < 0 ? rtf.size() : blockEnd + 6;
  return rtf.mid(from, std::max(blockStart, from) - from);
}

}  // namespace

QByteArray TWordFilling::BuildRtf(const TWordFillData& data, int wordVersion, QStringList* skipped) {
  QTextDocument doc;
  // A letter's font, not the screen's: word processors substitute it where it is missing.
  doc.setDefaultFont(QFont(QStringLiteral("Arial"), 11));
  QTextCursor cursor(&doc);
  // Header and footer first, each ended by its marker paragraph; they become the RTF's own
  // header and footer groups, sharing the letter's font and colour tables.
  const bool header = !data.Kopfzeile.trimmed().isEmpty();
  const bool footer = !data.Fusszeile.trimmed().isEmpty();
  if (header) {
    InsertOrType(cursor, data.Kopfzeile, skipped);
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.insertText(kHeaderEnd);
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  }
  if (footer) {
    InsertOrType(cursor, data.Fusszeile, skipped);
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
    cursor.insertText(kFooterEnd);
    cursor.insertBlock(QTextBlockFormat(), QTextCharFormat());
  }

  const auto paragraph = [&cursor] {
    QTextBlockFormat left;
    left.setAlignment(Qt::AlignLeft);
    cursor.insertBlock(left, QTextCharFormat());
  };
  int lines = 0;
  for (int i = 0; i < LeadingParagraphs(wordVersion); ++i, ++lines) paragraph();
  for (const QString* field : {&data.Name1, &data.Name2, &data.Name3, &data.Name4, &data.Strasse}) {
    if (field->isEmpty()) continue;
    cursor.insertText(*field);
    paragraph();
    ++lines;
  }
  cursor.insertText(QStringLiteral(" "));
  paragraph();
  ++lines;
  if (!data.Ort.isEmpty()) {
    cursor.insertText(data.Ort);
    paragraph();
    ++lines;
  }
  for (; lines < AddressBlockLines(wordVersion); ++lines) paragraph();
  for (const QString* field : {&data.Betr1, &data.Betr2}) {
    if (field->isEmpty()) continue;
    cursor.insertText(*field);
    paragraph();
  }
  paragraph();
  paragraph();
  if (!data.Anrede.trimmed().isEmpty()) {
    InsertOrType(cursor, data.Anrede, skipped);
    paragraph();
  }
  if (!data.Standardtext.trimmed().isEmpty()) {
    paragraph();
    paragraph();
    InsertOrType(cursor, data.Standardtext, skipped);
  }

  const QByteArray written = richtext::TRtfWriter::Write(&doc);
  if (!header && !footer) return written;
  // The body starts after the writer's preamble; header and footer move into their groups.
  const QByteArray preambleEnd = "\\viewkind4\\uc1";
  const qsizetype bodyAt = written.indexOf(preambleEnd) + preambleEnd.size();
  qsizetype at = bodyAt;
  QByteArray groups;
  if (header) groups += "{\\header " + Slice(written, at, kHeaderEnd, &at) + "}\r\n";
  if (footer) groups += "{\\footer " + Slice(written, at, kFooterEnd, &at) + "}\r\n";
  return written.left(bodyAt) + groups + written.mid(at);
}

TWordFilling::TResult TWordFilling::Fill(const QString& file, const TWordFillData& data, int wordVersion,
                                         QStringList* skipped) {
  const QString ext = QFileInfo(file).suffix().toLower();
  if (ext == QLatin1String("rtf") || ext == QLatin1String("doc")) {
    const QByteArray rtf = BuildRtf(data, wordVersion, skipped);
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly) || out.write(rtf) != rtf.size() || !out.commit()) return wfWriteFailed;
    return wfOk;
  }
  if (ext != QLatin1String("docx")) return wfCannotFill;
  // The desktop's template names the register's fields as merge fields; a template without
  // them stays as it is. The merged copy replaces the file only when the merge succeeded.
  office::TMergeData merge;
  merge.Names = {QStringLiteral("Kopfzeile"), QStringLiteral("Fusszeile"), QStringLiteral("Name1"),
                 QStringLiteral("Name2"),     QStringLiteral("Name3"),     QStringLiteral("Name4"),
                 QStringLiteral("Strasse"),   QStringLiteral("Ort"),       QStringLiteral("betr1"),
                 QStringLiteral("betr2"),     QStringLiteral("anrede"),    QStringLiteral("standardtext")};
  merge.Records << QStringList{data.Kopfzeile, data.Fusszeile, data.Name1, data.Name2,
                               data.Name3,     data.Name4,     data.Strasse, data.Ort,
                               data.Betr1,     data.Betr2,     data.Anrede, data.Standardtext};
  const QString temp = file + QStringLiteral(".fuellen");
  office::TMergeRequest request;
  request.Source = file;
  request.Target = temp;
  request.FirstRecordOnly = true;
  const office::TMergeStatus status = office::MergeDocument(request, merge);
  if (status != office::TMergeStatus::Ok) {
    QFile::remove(temp);
    return status == office::TMergeStatus::Unreadable ? wfCannotFill : wfWriteFailed;
  }
  QFile merged(temp);
  const bool read = merged.open(QIODevice::ReadOnly);
  const QByteArray bytes = read ? merged.readAll() : QByteArray();
  merged.close();
  QFile::remove(temp);
  QSaveFile out(file);
  if (!read || !out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit()) return wfWriteFailed;
  return wfOk;
}

}  // namespace archivon
