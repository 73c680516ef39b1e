/*
 * Turns raw bytes into decoded text lines in two stages. Open reads the file and passes the bytes
 * to SetBytes, which settles the encoding, refuses unsuitable content and records where every line
 * starts and how long it is. Line then decodes a single recorded span on request and swaps
 * characters outside Windows-1252 for "¿", adding to the counters that ReplacementHint reports. A
 * load has to succeed before lines can be fetched, and the hint covers just the lines fetched up
 * to then.
 */
#include "ImportTextFile.h"

#include <QFile>
#include <QFileInfo>

#include <cstring>

#include "TCodePages.h"

namespace {

// Whether the program's character set (Windows-1252) holds a UTF-16 unit.
const std::vector<bool>& ProgramCharSet() {
  // Built once on first use and indexed by UTF-16 unit, so Line can test a character with one
  // lookup. Without a byte map, byte values stand for themselves.
  static const std::vector<bool> set = [] {
    std::vector<bool> s(65536, false);
    const TCodePages::TByteMap* map = TCodePages::ByteMap(TCodePages::cpAnsi);
    for (int b = 0; b < 256; ++b) s[map ? map->ToChar[b] : char16_t(b)] = true;
    return s;
  }();
  return set;
}

// Valid UTF-8 (no overlong forms, no surrogates, nothing above U+10FFFF); NonAscii says whether
// a byte above 0x7F occurs.
bool IsValidUtf8(const unsigned char* p, qsizetype n, bool* nonAscii) {
  *nonAscii = false;
  qsizetype i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    *nonAscii = true;
    // The lead byte gives the number of continuation bytes and its payload bits. C0 and C1 could
    // start only overlong forms and F5 upwards only values above U+10FFFF, so they fall through to
    // the refusal.
    int extra = 0;
    uint32_t cp = 0;
    if (c >= 0xC2 && c <= 0xDF) {
      extra = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      extra = 2;
      cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      extra = 3;
      cp = c & 0x07;
    } else {
      return false;
    }
    // A sequence cut off by the end of the data is invalid; this also keeps p[i + k] inside the
    // buffer.
    if (i + extra >= n) return false;
    for (int k = 1; k <= extra; ++k) {
      const unsigned char d = p[i + k];
      if ((d & 0xC0) != 0x80) return false;
      // Each continuation byte adds six bits: C2 BF starts as 0x02 and becomes (0x02 << 6) | 0x3F
      // = 0xBF, the character "¿".
      cp = (cp << 6) | (d & 0x3F);
    }
    if ((extra == 2 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) || (extra == 3 && (cp < 0x10000 || cp > 0x10FFFF)))
      return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

QString TImportTextFile::TooLargeText(const QString& name, int maxMegabytes) {
  return QStringLiteral("Die Datei %1 ist zu groß (höchstens %2 MB).").arg(name).arg(maxMegabytes);
}

QString TImportTextFile::NotTextText(const QString& name) {
  return QStringLiteral("Die Datei %1 ist keine Textdatei.").arg(name);
}

QString TImportTextFile::LineTooLongText(int line) {
  return QStringLiteral("Zeile %1 ist länger als %2 Zeichen.").arg(line).arg(kMaxLineChars);
}

QString TImportTextFile::ReplacementHint() const {
  // Empty until Line has met a replaced character, so ask after the lines have been fetched.
  if (FReplaced == 0) return QString();
  return QStringLiteral("Hinweis: %1 Zeichen wurden als ¿ übernommen (erstes in Zeile %2).")
      .arg(FReplaced)
      .arg(FFirstReplacedLine);
}

bool TImportTextFile::Open(const QString& path, int maxMegabytes, bool dosOption, QString* error) {
  const QString name = QFileInfo(path).fileName();
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) {
    if (error) *error = QStringLiteral("Die Datei %1 kann nicht gelesen werden.").arg(name);
    return false;
  }
  // Widened before multiplying, so that a large megabyte limit does not overflow an int.
  const qint64 limit = qint64(maxMegabytes) * 1024 * 1024;
  if (f.size() > limit) {
    if (error) *error = TooLargeText(name, maxMegabytes);
    return false;
  }
  // Read at most one byte more than allowed: a file that grows meanwhile is still caught.
  QByteArray bytes = f.read(limit + 1);
  // A failed read can still return some bytes; the error state is what tells a short result from a
  // whole file.
  if (f.error() != QFileDevice::NoError) {
    if (error) *error = QStringLiteral("Die Datei %1 kann nicht gelesen werden.").arg(name);
    return false;
  }
  return SetBytes(std::move(bytes), name, maxMegabytes, dosOption, error);
}

bool TImportTextFile::SetBytes(QByteArray bytes, const QString& name, int maxMegabytes, bool dosOption,
                               QString* error) {
  // The previous content goes first: after a refusal LineCount is 0 and no old line can be
  // fetched.
  FBytes.clear();
  FLines.clear();
  FReplaced = 0;
  FFirstReplacedLine = 0;
  if (bytes.size() > qint64(maxMegabytes) * 1024 * 1024) {
    if (error) *error = TooLargeText(name, maxMegabytes);
    return false;
  }
  const auto* u = reinterpret_cast<const unsigned char*>(bytes.constData());
  qsizetype start = 0;
  if (bytes.size() >= 2 && ((u[0] == 0xFF && u[1] == 0xFE) || (u[0] == 0xFE && u[1] == 0xFF))) {
    // UTF-16: decoded whole and kept as UTF-8, so that the rest works on one form.
    const bool little = u[0] == 0xFF;
    // The two mark bytes are left out of the count; FF FE 41 00 gives one unit, 0x0041.
    const qsizetype units = (bytes.size() - 2) / 2;
    QString text(units, Qt::Uninitialized);
    for (qsizetype i = 0; i < units; ++i) {
      const unsigned char a = u[2 + 2 * i], b = u[3 + 2 * i];
      const char16_t unit = little ? char16_t(a | (b << 8)) : char16_t((a << 8) | b);
      if (unit == 0) {
        if (error) *error = NotTextText(name);
        return false;
      }
      text[i] = QChar(unit);
    }
    bytes = text.toUtf8();
    FEncoding = encUtf16;
  } else {
    // Tested after the UTF-16 branch, because ordinary UTF-16 text is full of zero bytes.
    if (memchr(bytes.constData(), 0, size_t(bytes.size())) != nullptr) {
      if (error) *error = NotTextText(name);
      return false;
    }
    if (bytes.size() >= 3 && u[0] == 0xEF && u[1] == 0xBB && u[2] == 0xBF) {
      FEncoding = encUtf8;
      start = 3;
    } else {
      bool nonAscii = false;
      const bool valid = IsValidUtf8(u, bytes.size(), &nonAscii);
      // Pure ASCII is valid UTF-8 too, but without a byte above 0x7F it proves nothing, so the DOS
      // option decides.
      FEncoding = valid && nonAscii ? encUtf8 : (dosOption ? encOem : encAnsi);
    }
  }
  // Line starts and lengths; the length check counts characters (UTF-8: lead bytes).
  const char* p = bytes.constData();
  const qsizetype n = bytes.size();
  const bool utf8 = FEncoding == encUtf8 || FEncoding == encUtf16;
  qsizetype lineStart = start;
  qsizetype chars = 0;
  int lineNo = 1;
  // Runs one step past the data, where an assumed LF closes a last line that has no line end.
  // "a\r\nb" gives the spans {0,1} and {3,1}.
  for (qsizetype i = start; i <= n; ++i) {
    const bool end = i == n;
    const char c = end ? '\n' : p[i];
    if (c == '\n' || c == '\r') {
      // Nothing is added when the data ended right after a line end: "a\n" is one line, while
      // "a\n\n" is two, the second empty. Empty data has no lines.
      if (!(end && lineStart == n)) FLines.push_back({lineStart, i - lineStart});
      if (c == '\r' && i + 1 < n && p[i + 1] == '\n') ++i;
      lineStart = i + 1;
      chars = 0;
      ++lineNo;
      continue;
    }
    if (!utf8 || (static_cast<unsigned char>(c) & 0xC0) != 0x80) {
      if (++chars > kMaxLineChars) {
        FLines.clear();
        if (error) *error = LineTooLongText(lineNo);
        return false;
      }
    }
  }
  // The spans are offsets into exactly these bytes, for UTF-16 into the converted UTF-8, so both
  // must be replaced together.
  FBytes = std::move(bytes);
  return true;
}

QString TImportTextFile::Line(int index) {
  if (index < 0 || index >= LineCount()) return QString();
  const TSpan s = FLines[size_t(index)];
  const char* p = FBytes.constData() + s.Start;
  QString line;
  if (FEncoding == encUtf8 || FEncoding == encUtf16) {
    line = QString::fromUtf8(p, s.Length);
  } else {
    // Single-byte text: one byte gives one QChar, hence the output size is the span's length.
    const TCodePages::TByteMap* map =
        TCodePages::ByteMap(FEncoding == encOem ? TCodePages::cpOem : TCodePages::cpAnsi);
    line.resize(s.Length);
    QChar* out = line.data();
    for (qsizetype i = 0; i < s.Length; ++i) {
      const auto b = static_cast<unsigned char>(p[i]);
      out[i] = QChar(map ? map->ToChar[b] : char16_t(b));
    }
  }
  // Characters outside the program's set; a surrogate pair is one character. The line is
  // copied only when it has one.
  const std::vector<bool>& set = ProgramCharSet();
  qsizetype first = 0;
  while (first < line.size() && (line[first].unicode() < 0x80 || set[line[first].unicode()])) ++first;
  if (first == line.size()) return line;
  QString result = line.left(first);
  result.reserve(line.size());
  int replaced = 0;
  for (qsizetype i = first; i < line.size(); ++i) {
    const char16_t c = line[i].unicode();
    if (c < 0x80 || set[c]) {
      result += QChar(c);
      continue;
    }
    // The low half is skipped, so a pair yields one "¿" and counts once; a lone surrogate is
    // replaced by itself.
    if (QChar::isHighSurrogate(c) && i + 1 < line.size() && line[i + 1].isLowSurrogate()) ++i;
    result += QChar(0xBF);
    ++replaced;
  }
  // The counters grow with every call: fetching a line again counts it again, and the line
  // remembered is the first one fetched with a replacement, so lines are best fetched once and in
  // order.
  FReplaced += replaced;
  if (FFirstReplacedLine == 0) FFirstReplacedLine = index + 1;
  return result;
}
