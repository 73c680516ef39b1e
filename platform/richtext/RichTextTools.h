#pragma once
// Helpers over RTF texts that the long-text editors, the band text controls and the form-letter
// merge build on: plain text, find-and-replace that keeps formatting, the «name» merge fields,
// font-size scaling and the text height used by pagination.

#include <QByteArray>
#include <QList>
#include <QString>

class QTextCursor;
class QTextDocument;

namespace richtext {

// The text of an RTF without formatting: paragraphs and line breaks as "\n", no break after
// the last paragraph, pictures left out.
QString RtfToPlainText(const QByteArray& rtf);

// Replaces every occurrence of Search, letter case ignored and not only whole words, by
// Replacement. The inserted text takes the formatting of the first replaced character, also
// when the occurrence spans runs of different formatting; the search goes on behind the
// inserted text, so a replacement that contains Search is not replaced again. Returns the
// number of replacements (0 for an empty Search).
int ReplaceInDocument(QTextDocument* doc, const QString& search, const QString& replacement);
QByteArray ReplaceInRtf(const QByteArray& rtf, const QString& search, const QString& replacement,
                        int* count = nullptr);

// A merge field: a name between « and ». Position and Length cover the guillemets and count
// characters of the text (for a document: document positions).
struct TMergeField {
  QString Name;
  int Position = 0;
  int Length = 0;
  bool operator==(const TMergeField&) const = default;
};

// Fields in the order they occur. A field never spans a paragraph or line break; a "«" that is
// followed by another "«" before its "»" is plain text; «» is no field.
QList<TMergeField> ScanMergeFields(const QString& text);
QList<TMergeField> ScanMergeFields(const QTextDocument* doc);
// The fields of an RTF text, whatever form its guillemets are written in (\'ab, \u171, literal
// bytes) and however the name is split into formatting runs.
QList<TMergeField> ScanRtfMergeFields(const QByteArray& rtf);

// Every font size of the RTF (the whole number after "\fs") becomes
// (size + 2) × Zoom ÷ Base − Offset, rounded to the nearest integer with halves to the even
// neighbour; Base 0 counts as 250. Results are kept within 1 … 3276 half-points. Escaped
// backslashes and \bin data are left alone.
QByteArray ScaleRtfFontSizes(const QByteArray& rtf, int zoom, int base, int offset);

// Height of the text laid out at Width pixels (0 or less: no wrapping): for every line the
// pixel height of its largest font at 96 dpi plus 3, and 5 for the whole. Without a GUI
// application only the explicit line breaks are counted.
int DocumentTextHeight(const QTextDocument* doc, int width);
int RtfTextHeight(const QByteArray& rtf, int width);

// Copies the source's selection (all of its text when nothing is selected) as rich text into
// the target, replacing the target's selection. Nothing happens when the source has no text.
void CopyRichText(const QTextCursor& source, QTextCursor& target);

}  // namespace richtext
