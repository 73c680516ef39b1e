#include "TCodePages.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <utility>
#include <vector>

namespace {

constexpr std::array<int, 5> kPages = {437, 850, 852, 1250, 1252};

// One single-byte page both ways. Field texts pass through here on every read and write of a
// record, so a character costs an array index (code points below 256) or a binary search over
// the page's other code points; nothing is allocated or locked per character.
struct TSingleByteTable {
  bool Valid = false;
  bool BasicPlane = true;  // every byte reads as one UTF-16 unit
  std::array<char32_t, 256> ToCode{};
  std::array<int16_t, 256> LowToByte{};               // code point < 256 -> byte, -1: none
  std::vector<std::pair<char32_t, unsigned char>> HighToByte;  // sorted by code point

  int ByteOf(char32_t code) const {
    if (code < 256) return LowToByte[code];
    const auto it = std::lower_bound(HighToByte.begin(), HighToByte.end(), code,
                                     [](const auto& entry, char32_t c) { return entry.first < c; });
    return it != HighToByte.end() && it->first == code ? it->second : -1;
  }
};

struct TTables {
  std::array<TSingleByteTable, kPages.size()> Pages;
  // Byte of one page -> byte of another (-1: the character has no byte there), as reading
  // with the first and writing with the second gives it.
  std::array<std::array<std::array<int16_t, 256>, kPages.size()>, kPages.size()> Between{};
};

const char* IconvName(int codePage) {
  switch (codePage) {
    case 437: return "CP437";
    case 850: return "CP850";
    case 852: return "CP852";
    case 1250: return "CP1250";
    case 1252: return "CP1252";
    default: return nullptr;
  }
}

TSingleByteTable BuildTable(int codePage) {
  TSingleByteTable table;
  const char* name = IconvName(codePage);
  if (!name) return table;
  iconv_t cd = iconv_open("UTF-32LE", name);
  if (cd == reinterpret_cast<iconv_t>(-1)) return table;
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    unsigned char out[8] = {};
    char* inPtr = &in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = 1, outLeft = sizeof(out);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);  // reset the shift state
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    if (rc != static_cast<size_t>(-1) && outLeft == sizeof(out) - 4) {
      table.ToCode[b] = out[0] | (out[1] << 8) | (out[2] << 16) | (char32_t(out[3]) << 24);
    } else {
      table.ToCode[b] = static_cast<char32_t>(b);  // undefined: the code point of the same value
    }
    if (table.ToCode[b] > 0xFFFF) table.BasicPlane = false;
  }
  iconv_close(cd);
  // The first byte that holds a code point is the one written for it.
  table.LowToByte.fill(-1);
  for (int b = 255; b >= 0; --b) {
    const char32_t code = table.ToCode[b];
    if (code < 256) table.LowToByte[code] = int16_t(b);
  }
  for (int b = 0; b < 256; ++b) {
    const char32_t code = table.ToCode[b];
    if (code >= 256 && table.ByteOf(code) < 0) {
      table.HighToByte.emplace_back(code, static_cast<unsigned char>(b));
      std::sort(table.HighToByte.begin(), table.HighToByte.end());
    }
  }
  table.Valid = true;
  return table;
}

// Built once, by the first caller; the others wait for it. Every conversion of a field text asks
// for the tables, so the check on later calls is a single guarded load.
const TTables& Tables() {
  static const TTables* const built = [] {
    static TTables tables;
    for (size_t i = 0; i < kPages.size(); ++i) tables.Pages[i] = BuildTable(kPages[i]);
    for (size_t f = 0; f < kPages.size(); ++f)
      for (size_t t = 0; t < kPages.size(); ++t)
        for (int b = 0; b < 256; ++b)
          tables.Between[f][t][size_t(b)] =
              int16_t(tables.Pages[t].Valid ? tables.Pages[t].ByteOf(tables.Pages[f].ToCode[size_t(b)]) : -1);
    return &tables;
  }();
  return *built;
}

int PageIndex(int codePage) {
  for (size_t i = 0; i < kPages.size(); ++i)
    if (kPages[i] == codePage) return Tables().Pages[i].Valid ? int(i) : -1;
  return -1;
}

const TSingleByteTable* TableOf(int codePage) {
  const int i = PageIndex(codePage);
  return i < 0 ? nullptr : &Tables().Pages[size_t(i)];
}

}  // namespace

bool TCodePages::IsSupported(int codePage) {
  return codePage == cpUtf8 || TableOf(codePage) != nullptr;
}

int TCodePages::CodePointOf(unsigned char byte, int codePage) {
  const TSingleByteTable* table = TableOf(codePage);
  return table ? static_cast<int>(table->ToCode[byte]) : -1;
}

const TCodePages::TByteMap* TCodePages::ByteMap(int codePage) {
  struct TMaps {
    std::array<TByteMap, kPages.size()> Map{};
    std::array<bool, kPages.size()> Usable{};
  };
  static const TMaps maps = [] {
    TMaps m;
    for (size_t i = 0; i < kPages.size(); ++i) {
      const TSingleByteTable& t = Tables().Pages[i];
      m.Usable[i] = t.Valid && t.BasicPlane;
      for (size_t b = 0; b < 256; ++b) {
        m.Map[i].ToChar[b] = char16_t(t.ToCode[b]);
        m.Map[i].LowToByte[b] = t.LowToByte[b];
      }
    }
    return m;
  }();
  const int i = PageIndex(codePage);
  return i >= 0 && maps.Usable[size_t(i)] ? &maps.Map[size_t(i)] : nullptr;
}

QString TCodePages::ToUnicode(const QByteArray& bytes, int codePage) {
  if (codePage == cpUtf8) return QString::fromUtf8(bytes);
  const TSingleByteTable* table = TableOf(codePage);
  if (!table) return QString();
  if (table->BasicPlane && !bytes.isEmpty()) {
    QString text(bytes.size(), Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    const char* in = bytes.constData();
    for (qsizetype i = 0; i < bytes.size(); ++i) out[i] = char16_t(table->ToCode[static_cast<unsigned char>(in[i])]);
    return text;
  }
  QString text;
  text.reserve(bytes.size());
  for (const char c : bytes) {
    const char32_t code = table->ToCode[static_cast<unsigned char>(c)];
    if (code > 0xFFFF) {
      const char32_t ucs4[1] = {code};
      text += QString::fromUcs4(ucs4, 1);
    } else {
      text += QChar(static_cast<char16_t>(code));
    }
  }
  return text;
}

QByteArray TCodePages::FromUnicode(const QString& text, int codePage, char replacement) {
  if (codePage == cpUtf8) return text.toUtf8();
  const TSingleByteTable* table = TableOf(codePage);
  if (!table) return QByteArray();
  if (text.isEmpty()) {
    QByteArray empty;
    empty.reserve(0);  // the same empty array the character loop gives
    return empty;
  }
  QByteArray out(text.size(), Qt::Uninitialized);
  char* o = out.data();
  qsizetype n = 0;
  const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
  const qsizetype size = text.size();
  for (qsizetype i = 0; i < size; ++i) {
    char32_t code = in[i];
    if (QChar::isHighSurrogate(code) && i + 1 < size && QChar::isLowSurrogate(in[i + 1])) {
      code = QChar::surrogateToUcs4(char16_t(code), in[i + 1]);
      ++i;
    }
    // A lone surrogate finds no byte, as the replacement character it stands for would not.
    const int b = table->ByteOf(code);
    o[n++] = b < 0 ? replacement : static_cast<char>(b);
  }
  out.truncate(n);
  return out;
}

QByteArray TCodePages::Convert(const QByteArray& bytes, int fromCodePage, int toCodePage, char replacement) {
  if (fromCodePage == toCodePage) return bytes;
  if (!IsSupported(fromCodePage) || !IsSupported(toCodePage)) return QByteArray();
  const int from = PageIndex(fromCodePage), to = PageIndex(toCodePage);
  if (from < 0 || to < 0 || bytes.isEmpty()) return FromUnicode(ToUnicode(bytes, fromCodePage), toCodePage, replacement);
  const auto& map = Tables().Between[size_t(from)][size_t(to)];
  QByteArray out(bytes.size(), Qt::Uninitialized);
  const char* in = bytes.constData();
  char* o = out.data();
  for (qsizetype i = 0; i < bytes.size(); ++i) {
    const int b = map[static_cast<unsigned char>(in[i])];
    o[i] = b < 0 ? replacement : static_cast<char>(b);
  }
  return out;
}
