/*
 * Works on RTF through a temporary QTextDocument: TRtfReader fills it, the helper reads or edits
 * it, and TRtfWriter turns it back into bytes where the result is RTF again. The functions that
 * take bytes are thin shells around the ones that take a document or plain text, so a rule such as
 * field scanning or line height lives in one place. Font scaling is the exception and edits the
 * bytes directly, leaving the rest of the markup as it was. No state is kept between calls.
 */
#include "RichTextTools.h"

#include "RtfReader.h"
#include "RtfWriter.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFragment>
#include <QTextLayout>

#include <algorithm>
#include <memory>

namespace richtext {

QString RtfToPlainText(const QByteArray& rtf) {
  QTextDocument doc;
  TRtfReader::Read(rtf, &doc);
  QString text = doc.toRawText();
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    // The raw text marks paragraphs with U+2029, \line breaks with U+2028 and pictures with
    // U+FFFC; the first two become "\n" and the last is dropped.
    if (u == u'\u2029' || u == u'\u2028') out += QLatin1Char('\n');
    else if (u != u'\uFFFC') out += c;
  }
  return out;
}

int ReplaceInDocument(QTextDocument* doc, const QString& search, const QString& replacement) {
  if (!doc || search.isEmpty()) return 0;
  int count = 0;
  QTextCursor from(doc);
  QTextCursor edit(doc);
  // One edit block around the loop makes all replacements a single undo step.
  edit.beginEditBlock();
  for (;;) {
    const QTextCursor hit = doc->find(search, from);
    if (hit.isNull()) break;
    const int start = hit.selectionStart();
    const int end = hit.selectionEnd();
    QTextCursor first(doc);
    // charFormat() reports the character before the cursor, so for a hit at 4 to 7 the cursor goes
    // to 5 to read the format of character 4.
    first.setPosition(start + 1);
    const QTextCharFormat format = first.charFormat();  // the format of the character before
    edit.setPosition(start);
    edit.setPosition(end, QTextCursor::KeepAnchor);
    edit.insertText(replacement, format);
    ++count;
    from = QTextCursor(doc);
    // After the insertion the edit cursor stands behind the new text; searching on from there lets
    // "a" be replaced by "aa" without an endless loop.
    from.setPosition(edit.position());
  }
  edit.endEditBlock();
  return count;
}

// The whole text is read and written anew, so the bytes can differ from the input even when
// nothing was replaced.
QByteArray ReplaceInRtf(const QByteArray& rtf, const QString& search, const QString& replacement, int* count) {
  QTextDocument doc;
  TRtfReader::Read(rtf, &doc);
  const int n = ReplaceInDocument(&doc, search, replacement);
  if (count) *count = n;
  return TRtfWriter::Write(&doc);
}

QList<TMergeField> ScanMergeFields(const QString& text) {
  QList<TMergeField> fields;
  qsizetype start = -1;
  for (qsizetype i = 0; i < text.size(); ++i) {
    const char16_t u = text.at(i).unicode();
    if (u == u'\u00AB') {
      start = i;
    } else if (u == u'\u00BB') {
      // For "«Ort»" start is 0 and i is 4, giving the name of 3 characters and a length of 5. With
      // "«»" i equals start + 1 and nothing is added.
      if (start >= 0 && i > start + 1)
        fields.append({text.mid(start + 1, i - start - 1), static_cast<int>(start), static_cast<int>(i - start + 1)});
      start = -1;
    } else if (u == u'\n' || u == u'\r' || u == u'\u2028' || u == u'\u2029') {
      start = -1;
    }
  }
  return fields;
}

QList<TMergeField> ScanMergeFields(const QTextDocument* doc) {
  if (!doc) return {};
  // The raw text has one character per document position, pictures included, so the positions
  // found can be used in a QTextCursor unchanged.
  return ScanMergeFields(doc->toRawText());
}

QList<TMergeField> ScanRtfMergeFields(const QByteArray& rtf) {
  QTextDocument doc;
  TRtfReader::Read(rtf, &doc);
  return ScanMergeFields(&doc);
}

namespace {

bool IsAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAsciiDigit(char c) { return c >= '0' && c <= '9'; }

// num / den rounded to the nearest integer, halves to the even one; den > 0.
long long RoundHalfEven(long long num, long long den) {
  long long q = num / den;
  long long r = num % den;
  // Division truncates towards zero, so negative values are moved to the floor first: -5 / 2 gives
  // q -3 and r 1, a tie, and the odd q goes up to -2.
  if (r < 0) {
    r += den;
    --q;
  }
  if (2 * r > den || (2 * r == den && (q & 1))) ++q;
  return q;
}

}  // namespace

QByteArray ScaleRtfFontSizes(const QByteArray& rtf, int zoom, int base, int offset) {
  long long den = base == 0 ? 250 : base;
  long long sign = den < 0 ? -1 : 1;
  // The divisor is made positive for RoundHalfEven; its sign moves into the numerator.
  den *= sign;
  QByteArray out;
  out.reserve(rtf.size() + 64);
  const char* p = rtf.constData();
  const char* end = p + rtf.size();
  while (p < end) {
    if (*p != '\\') {
      const char* s = p;
      while (p < end && *p != '\\') ++p;
      out.append(s, p - s);
      continue;
    }
    // Taking two characters at once keeps the second backslash of an escaped pair from starting a
    // control word.
    if (p + 1 >= end || !IsAsciiLetter(p[1])) {
      // A control symbol, an escaped backslash or brace: copied with its character.
      out.append(p, std::min<qsizetype>(2, end - p));
      p += 2;
      continue;
    }
    const char* word = p + 1;
    const char* q = word;
    while (q < end && IsAsciiLetter(*q)) ++q;
    const std::string_view name(word, static_cast<size_t>(q - word));
    const char* digits = q;
    if (q < end && *q == '-') ++q;
    const char* firstDigit = q;
    long long value = 0;
    int count = 0;
    while (q < end && IsAsciiDigit(*q)) {
      // Digits after the tenth are passed over but not added, which keeps the value from
      // overflowing.
      if (count < 10) value = value * 10 + (*q - '0');
      ++count;
      ++q;
    }
    if (count == 0) q = digits;  // a lone "-" belongs to the text
    if (name == "fs" && count > 0 && firstDigit == digits) {
      value = std::min<long long>(value, 100000);
      // With zoom 250, base 250 and offset 2, size 24 gives (26 × 250 − 500) / 250 = 24, so these
      // values change nothing.
      const long long num = ((value + 2) * zoom - static_cast<long long>(offset) * den * sign) * sign;
      const long long size = std::clamp<long long>(RoundHalfEven(num, den), 1, 3276);
      out += "\\fs";
      out += QByteArray::number(size);
      p = q;
      continue;
    }
    out.append(p, q - p);
    p = q;
    // The bytes after \binN are raw and may contain backslashes, so they are copied by count,
    // limited to what is left.
    if (name == "bin" && count > 0 && firstDigit == digits) {
      if (p < end && *p == ' ') out += *p++;
      const qsizetype n = std::min<qsizetype>(value, end - p);
      out.append(p, n);
      p += n;
    }
  }
  return out;
}

namespace {

int FontPixels(double points) {
  // The font height a rich edit reports: whole points at 96 pixels per inch, rounded.
  const int pt = std::max(0, static_cast<int>(points));
  // 12 points give (1152 + 36) / 72 = 16 pixels; adding half the divisor does the rounding.
  return (pt * 96 + 36) / 72;
}

double PointsOf(const QTextCharFormat& f, double fallback) {
  return f.hasProperty(QTextFormat::FontPointSize) && f.fontPointSize() > 0 ? f.fontPointSize() : fallback;
}

}  // namespace

int DocumentTextHeight(const QTextDocument* doc, int width) {
  if (!doc) return 5;
  const double defaultPt = doc->defaultFont().pointSizeF() > 0 ? doc->defaultFont().pointSizeF() : 12.0;
  int total = 0;

  // Text layout needs the fonts of a GUI application, so here each block counts as one line plus
  // its U+2028 breaks, all at the block's largest font.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
      double pt = 0;
      for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
        pt = std::max(pt, PointsOf(it.fragment().charFormat(), defaultPt));
      if (pt == 0) pt = PointsOf(block.charFormat(), defaultPt);
      const int lines = 1 + static_cast<int>(block.text().count(QChar(u'\u2028')));
      total += lines * (FontPixels(pt) + 3);
    }
    return total + 5;
  }

  if (doc->isEmpty()) return FontPixels(PointsOf(doc->begin().charFormat(), defaultPt)) + 3 + 5;
  // A copy of our own instead of QTextDocument::clone(), which carries the list of an empty
  // document's only block over into the copy by index and crashes on it.
  auto copy = std::make_unique<QTextDocument>();
  // These settings belong to the document, not to its content, and they affect where lines break.
  copy->setDefaultFont(doc->defaultFont());
  copy->setIndentWidth(doc->indentWidth());
  copy->setDefaultTextOption(doc->defaultTextOption());
  QTextCursor(copy.get()).insertFragment(QTextDocumentFragment(doc));
  copy->setDocumentMargin(0);
  copy->setTextWidth(width > 0 ? width : -1);
  copy->documentLayout()->documentSize();  // lays out the whole text
  for (QTextBlock block = copy->begin(); block.isValid(); block = block.next()) {
    const QTextLayout* layout = block.layout();
    const int lines = layout ? layout->lineCount() : 0;
    const double blockPt = PointsOf(block.charFormat(), defaultPt);
    if (lines == 0) {
      total += FontPixels(blockPt) + 3;
      continue;
    }
    for (int l = 0; l < lines; ++l) {
      const QTextLine line = layout->lineAt(l);
      const int from = line.textStart();
      // An empty line is treated as one character long so that the overlap test can still find a
      // fragment there.
      const int to = from + std::max(line.textLength(), 1);
      double pt = 0;
      for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        const int fs = fragment.position() - block.position();
        const int fe = fs + fragment.length();
        // Half-open ranges overlap: a fragment at 18 to 25 counts for a line at 10 to 20 as well
        // as for the next one.
        if (fs < to && fe > from) pt = std::max(pt, PointsOf(fragment.charFormat(), defaultPt));
      }
      total += FontPixels(pt > 0 ? pt : blockPt) + 3;
    }
  }
  return total + 5;
}

int RtfTextHeight(const QByteArray& rtf, int width) {
  QTextDocument doc;
  TRtfReader::Read(rtf, &doc);
  return DocumentTextHeight(&doc, width);
}

void CopyRichText(const QTextCursor& source, QTextCursor& target) {
  const QTextDocument* doc = source.document();
  if (!doc || doc->isEmpty() || target.isNull()) return;
  // Selecting everything happens on a copy, so the caller's cursor is not moved.
  QTextCursor selection = source;
  if (!selection.hasSelection()) selection.select(QTextCursor::Document);
  TRtfReader::Insert(TRtfWriter::WriteSelection(selection), target);
}

}  // namespace richtext
