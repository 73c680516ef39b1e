#include "TCodePages.h"

#include <QHash>

#include <iconv.h>

#include <array>
#include <cerrno>
#include <mutex>

namespace {

struct TSingleByteTable {
  bool Valid = false;
  std::array<char32_t, 256> ToCode{};
  std::array<bool, 256> Defined{};
  QHash<char32_t, unsigned char> ToByte;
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
      const char32_t code = out[0] | (out[1] << 8) | (out[2] << 16) | (char32_t(out[3]) << 24);
      table.ToCode[b] = code;
      table.Defined[b] = true;
    } else {
      table.ToCode[b] = static_cast<char32_t>(b);  // undefined: the code point of the same value
    }
  }
  iconv_close(cd);
  // The first byte that holds a code point is the one written for it.
  for (int b = 255; b >= 0; --b) table.ToByte.insert(table.ToCode[b], static_cast<unsigned char>(b));
  table.Valid = true;
  return table;
}

const TSingleByteTable* TableOf(int codePage) {
  static std::once_flag once;
  static std::array<TSingleByteTable, 5> tables;
  static constexpr std::array<int, 5> pages = {437, 850, 852, 1250, 1252};
  std::call_once(once, [] {
    for (size_t i = 0; i < pages.size(); ++i) tables[i] = BuildTable(pages[i]);
  });
  for (size_t i = 0; i < pages.size(); ++i)
    if (pages[i] == codePage) return tables[i].Valid ? &tables[i] : nullptr;
  return nullptr;
}

}  // namespace

bool TCodePages::IsSupported(int codePage) {
  return codePage == cpUtf8 || TableOf(codePage) != nullptr;
}

int TCodePages::CodePointOf(unsigned char byte, int codePage) {
  const TSingleByteTable* table = TableOf(codePage);
  return table ? static_cast<int>(table->ToCode[byte]) : -1;
}

QString TCodePages::ToUnicode(const QByteArray& bytes, int codePage) {
  if (codePage == cpUtf8) return QString::fromUtf8(bytes);
  const TSingleByteTable* table = TableOf(codePage);
  if (!table) return QString();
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
  QByteArray out;
  out.reserve(text.size());
  for (const char32_t code : text.toUcs4()) {
    const auto it = table->ToByte.constFind(code);
    out += it == table->ToByte.constEnd() ? replacement : static_cast<char>(it.value());
  }
  return out;
}

QByteArray TCodePages::Convert(const QByteArray& bytes, int fromCodePage, int toCodePage, char replacement) {
  if (fromCodePage == toCodePage) return bytes;
  if (!IsSupported(fromCodePage) || !IsSupported(toCodePage)) return QByteArray();
  return FromUnicode(ToUnicode(bytes, fromCodePage), toCodePage, replacement);
}
