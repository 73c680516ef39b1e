// Fixed-width key texts, text helpers, character sets, string streams and company directories.
#include "FormControll.h"

#include "BTRVIParams.h"
#include "TCodePages.h"

#include <QIODevice>
#include <QtEndian>

#include <algorithm>
#include <array>

TForm_Controll* FormControll = nullptr;

TForm_Controll::TForm_Controll(QObject* owner) : QObject(owner) {
  setObjectName(QStringLiteral("FormControll"));
}

TForm_Controll::~TForm_Controll() = default;

namespace {

// Trim as the platform does it: characters up to the blank go at both ends.
QString TrimText(const QString& text) {
  int start = 0, end = text.size();
  while (start < end && text[start].unicode() <= 32) ++start;
  while (end > start && text[end - 1].unicode() <= 32) --end;
  return text.mid(start, end - start);
}

bool IsBreakChar(QChar c) {
  return c == QLatin1Char(' ') || c == QLatin1Char(',') || c == QLatin1Char('-') || c == QLatin1Char('.') ||
         c == QLatin1Char('/');
}

}  // namespace

QString TForm_Controll::FillString(QChar c, int count) {
  // A count outside 1 to 255 gives an empty string; it is not clipped to the range.
  if (count < 1 || count > 255) return QString();
  return QString(count, c);
}

QString TForm_Controll::LeftJustify(const QString& text, int len) {
  if (len <= 0) return QString();
  // Made in one piece: lists and trees justify a number for every row.
  int start = 0;
  while (start < text.size() && text[start].unicode() < 33 && text[start].unicode() != 21) ++start;
  QString justified;
  justified.reserve(len);
  justified.append(text.constData() + start, std::min<qsizetype>(text.size() - start, len));
  justified.resize(len, QLatin1Char(' '));
  return justified;
}

QString TForm_Controll::RightJustify(const QString& text, int len) {
  if (len <= 0) return QString();
  const QString t = TrimText(text);
  // Text that is too long keeps its left part: "12345" at width 3 becomes "123".
  if (t.size() >= len) return t.left(len);
  return QString(len - t.size(), QLatin1Char(' ')) + t;
}

// Numbers are right-justified so that they sort by value as text, and text keys are
// left-justified. At width 5, "12A" becomes "  12A" because the letter is last, while "1A2"
// becomes "1A2  ". Only the first len characters are examined, and empty text gives len blanks.
// Key lookups such as those for Titel and PosNr depend on this exact layout.
QString TForm_Controll::JustifyKey(const QString& text, int len) {
  const QString t = TrimText(text);
  const int n = std::min<int>(t.size(), len);
  for (int i = 0; i < n; ++i) {
    const QChar c = t[i];
    const bool keyDigit = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('!');
    if (!keyDigit) {
      // Position i + 1 counts from 1; only a character before the last examined one makes
      // the key a text key.
      if (i + 1 < n) return LeftJustify(t, len);
      break;
    }
  }
  return RightJustify(t, len);
}

QString TForm_Controll::FilterChars(const QString& text, const QString& charSet) {
  // The word "Fixed" is treated like empty text.
  if (text.isEmpty() || text == QLatin1String("Fixed")) return QString();
  QString result;
  for (QChar c : text)
    if (charSet.contains(c)) result += c;
  // A minus at either end counts as the sign and is put in front even if charSet lacks it:
  // "12,50-" filtered by digits and comma gives "-12,50".
  const bool negative = text.startsWith(QLatin1Char('-')) || text.endsWith(QLatin1Char('-'));
  if (negative && !result.startsWith(QLatin1Char('-'))) result.prepend(QLatin1Char('-'));
  return result;
}

void TForm_Controll::SplitText(const QString& text, QString& rest, int width, QString& first) {
  // The trimmed copy is made before either output is written, so a caller may pass the same string
  // as text and rest.
  QString t = TrimText(text);
  const int br = t.indexOf(QStringLiteral("\r\n"));
  if (br >= 0) {
    const QString before = t.left(br);
    const QString after = t.mid(br + 2);
    // The first CR LF is kept as the dividing point only if both sides fit the width. Otherwise
    // the text is joined below and divided afresh.
    if (before.size() <= width && after.size() <= width) {
      first = TrimText(before);
      rest = TrimText(after);
      return;
    }
  }
  // Line breaks (CR LF, or a lone CR or LF) become one blank unless a blank precedes them.
  QString joined;
  joined.reserve(t.size());
  for (int i = 0; i < t.size(); ++i) {
    const QChar c = t[i];
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
      if (c == QLatin1Char('\r') && i + 1 < t.size() && t[i + 1] == QLatin1Char('\n')) ++i;
      if (!joined.endsWith(QLatin1Char(' '))) joined += QLatin1Char(' ');
      continue;
    }
    joined += c;
  }
  t = joined;
  if (t.size() <= width) {
    first = t;
    rest.clear();
    return;
  }
  // Searches backwards from the width for the last break character, which stays in first. "Kabel,
  // rot" at width 7 gives "Kabel, " and "rot ", since rest gets a blank appended.
  for (int p = std::min<int>(width, t.size()); p >= 1; --p) {
    if (IsBreakChar(t[p - 1])) {
      first = t.left(p);
      rest = t.mid(p) + QLatin1Char(' ');
      return;
    }
  }
  // Without a break character the text is cut hard at the width. A width of 0 or less leaves first
  // empty and the whole text in rest, so a loop that calls this until rest is empty needs a
  // positive width.
  const int w = std::max(width, 0);
  first = t.left(w);
  rest = t.mid(w);
}

QString TForm_Controll::GetPfad(int index) {
  // An index outside 1 to 11 counts as an empty entry and therefore yields the root path.
  const QString stored = (index >= 1 && index <= 11) ? BTRVI::Pfad[static_cast<size_t>(index)] : QString();
  const bool drive = stored.size() >= 2 && stored[0].isLetter() && stored[0].unicode() < 128 &&
                     stored[1] == QLatin1Char(':');
  const bool share = stored.startsWith(QLatin1String("\\\\"));
  const bool nativeAbsolute = stored.startsWith(QLatin1Char('/'));
  if (drive || share || nativeAbsolute) return stored;
  // The limit of 192 characters applies only to joined paths; absolute ones are returned at full
  // length.
  return (BTRVI::RootPath + stored).left(192);
}

QByteArray TForm_Controll::Utf8ToCharset(const QByteArray& utf8, char replacement) {
  // Code point -> byte of code page 1252; the first byte holding a code point wins.
  static const std::array<int, 256> CodePoints = [] {
    std::array<int, 256> table{};
    for (int b = 0; b < 256; ++b) {
      const int cp = TCodePages::CodePointOf(static_cast<unsigned char>(b), TCodePages::cpAnsi);
      // A byte without a code point in the table stands for itself.
      table[static_cast<size_t>(b)] = cp < 0 ? b : cp;
    }
    return table;
  }();
  auto toByte = [&](int codePoint, char& out) {
    for (int b = 0; b < 256; ++b)
      if (CodePoints[static_cast<size_t>(b)] == codePoint) {
        out = static_cast<char>(b);
        return true;
      }
    return false;
  };

  QByteArray result;
  result.reserve(utf8.size());
  const int n = utf8.size();
  int i = 0;
  while (i < n) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      result += static_cast<char>(b);
      ++i;
      continue;
    }
    // The leading one bits of the first byte give the length of the sequence: 0xC3 has two, so
    // 0xC3 0xA4 yields code point 0xE4.
    int ones = 0;
    while (ones < 8 && (b & (0x80 >> ones))) ++ones;
    int codePoint = -1;
    if (ones == 2 && i + 1 < n) {
      codePoint = ((b & 0x1F) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F);
      i += 2;
    } else if (ones == 3 && i + 2 < n) {
      codePoint = ((b & 0x0F) << 12) | ((static_cast<unsigned char>(utf8[i + 1]) & 0x3F) << 6) |
                  (static_cast<unsigned char>(utf8[i + 2]) & 0x3F);
      i += 3;
    } else {
      // A lead byte that starts no complete sequence: the bytes it announces are skipped.
      i += std::max(ones, 1);
      // One replacement stands for the whole skipped run. Sequences of four bytes end up here too,
      // as only two and three are decoded.
      result += replacement;
      continue;
    }
    char out = 0;
    result += toByte(codePoint, out) ? out : replacement;
  }
  return result;
}

QByteArray TForm_Controll::AnsiToOem(const QByteArray& text) { return TCodePages::AnsiToOem(text); }
QByteArray TForm_Controll::OemToAnsi(const QByteArray& text) { return TCodePages::OemToAnsi(text); }

// Reads a little-endian length of four bytes and then that many bytes. Failure and a stored empty
// string both return an empty array, so only ok tells them apart.
QByteArray TForm_Controll::ReadStreamString(QIODevice* stream, bool* ok) {
  if (ok) *ok = false;
  if (!stream) return QByteArray();
  char lengthBytes[4];
  if (stream->read(lengthBytes, 4) != 4) return QByteArray();
  const qint32 length = qFromLittleEndian<qint32>(lengthBytes);
  if (length < 0) return QByteArray();
  if (length == 0) {
    if (ok) *ok = true;
    return QByteArray();
  }
  // The length comes from the stream: read in pieces so that a wrong one cannot ask for
  // more memory than the stream holds.
  QByteArray text;
  while (text.size() < length) {
    const QByteArray piece = stream->read(std::min<qint64>(length - text.size(), 1 << 20));
    // If the stream ends early, the part already read is dropped and ok stays false.
    if (piece.isEmpty()) return QByteArray();
    text += piece;
  }
  if (ok) *ok = true;
  return text;
}

// Writes the layout ReadStreamString expects: a text of three bytes is preceded by 03 00 00 00. An
// empty text consists of the length alone.
bool TForm_Controll::WriteStreamString(QIODevice* stream, const QByteArray& text) {
  if (!stream) return false;
  char lengthBytes[4];
  qToLittleEndian<qint32>(static_cast<qint32>(text.size()), lengthBytes);
  if (stream->write(lengthBytes, 4) != 4) return false;
  if (text.isEmpty()) return true;
  return stream->write(text) == text.size();
}
