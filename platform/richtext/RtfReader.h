#pragma once
// Reads RTF 1.x into a QTextDocument: fonts, colours, sizes, bold/italic/underline/strike,
// highlight, paragraphs with alignment, indents, spacing, tab stops and page breaks before
// them, bullets and numbered lists, line breaks and tabs, \'hh text in the document's code
// page, \uN characters, pictures (PNG and JPEG as document images, other kinds as a
// placeholder that keeps the original data for writing) and tables as plain paragraphs.
// Unknown destinations are skipped.
//
// The reader works on untrusted bytes: group depth, numbers and binary lengths are bounded,
// every step consumes input, and malformed or truncated input yields the text read so far.

#include <QByteArray>
#include <QString>
#include <QUrl>

class QTextCursor;
class QTextDocument;

namespace richtext {

// Resource names of pictures read from RTF: "rtfpict:<n>". The image resource holds the
// picture's bytes (PNG, JPEG) or a drawn placeholder; a picture of another kind also has a
// user resource under PictureSourceName(<name>) with its original RTF group, which the writer
// puts back. (QTextDocument keeps resources by name alone, whatever their type.)
inline constexpr const char* kPictureScheme = "rtfpict";
inline constexpr int kPictureSourceResource = 100;  // QTextDocument::UserResource
inline QUrl PictureSourceName(const QUrl& image) {
  return QUrl(QStringLiteral("rtfpictsource:") + image.toString());
}

class TRtfReader {
public:
  // The deepest group nesting that is followed; deeper groups are read as part of their parent.
  static constexpr int kMaxDepth = 200;

  // Replaces the content of doc by the RTF. Input that is not RTF is taken as plain 1252 text;
  // the result tells which of the two it was.
  static bool Read(const QByteArray& rtf, QTextDocument* doc);

  // Inserts the RTF at the cursor, replacing its selection. A final paragraph mark of the RTF
  // does not split the paragraph the text lands in.
  static bool Insert(const QByteArray& rtf, QTextCursor& cursor);

  // True when the bytes start (after white space) with "{\rtf".
  static bool LooksLikeRtf(const QByteArray& bytes);
};

inline bool RtfToDocument(const QByteArray& rtf, QTextDocument* doc) { return TRtfReader::Read(rtf, doc); }

}  // namespace richtext
