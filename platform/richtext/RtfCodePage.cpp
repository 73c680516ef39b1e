#include "RtfCodePage.h"

#include "TCodePages.h"

#include <iconv.h>

#include <cerrno>
#include <map>
#include <mutex>

namespace richtext {

namespace {

// The pages the system itself writes come from the program's code-page tables; the fall-back
// for a page nobody names, and for a failed iconv, is the Windows page.
QString DecodeTable(int codePage, const char* bytes, qsizetype length) {
  return TCodePages::ToUnicode(QByteArray::fromRawData(bytes, length), codePage);
}

bool IsTabled(int codePage) {
  return codePage == 437 || codePage == 850 || codePage == 1252;
}

// iconv descriptors are opened once per code page and shared; a conversion resets its
// descriptor first, so it carries no shift state from the last caller.
struct TIconvCache {
  std::mutex Lock;
  std::map<int, iconv_t> Open;
  ~TIconvCache() {
    for (auto& [cp, cd] : Open)
      if (cd != reinterpret_cast<iconv_t>(-1)) iconv_close(cd);
  }
};

TIconvCache& IconvCache() {
  static TIconvCache cache;
  return cache;
}

bool DecodeIconv(int codePage, const char* bytes, qsizetype length, QString& out) {
  TIconvCache& cache = IconvCache();
  std::lock_guard<std::mutex> guard(cache.Lock);
  auto it = cache.Open.find(codePage);
  if (it == cache.Open.end()) {
    const QByteArray name = codePage == 10000 ? QByteArray("MACINTOSH") : "CP" + QByteArray::number(codePage);
    it = cache.Open.emplace(codePage, iconv_open("UTF-16LE", name.constData())).first;
  }
  iconv_t cd = it->second;
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  iconv(cd, nullptr, nullptr, nullptr, nullptr);

  QByteArray buffer(length * 4 + 8, Qt::Uninitialized);
  char* in = const_cast<char*>(bytes);
  size_t inLeft = static_cast<size_t>(length);
  char* dst = buffer.data();
  size_t dstLeft = static_cast<size_t>(buffer.size());
  while (inLeft > 0) {
    const size_t r = iconv(cd, &in, &inLeft, &dst, &dstLeft);
    if (r != static_cast<size_t>(-1)) break;
    if (errno == E2BIG) break;
    // A byte the code page does not define (or a cut-off double-byte sequence) becomes a
    // replacement character, and the conversion goes on behind it.
    if (dstLeft < 2) break;
    dst[0] = char(0xFD);
    dst[1] = char(0xFF);
    dst += 2;
    dstLeft -= 2;
    ++in;
    --inLeft;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
  }
  const qsizetype produced = (buffer.size() - static_cast<qsizetype>(dstLeft)) / 2;
  out = QString(reinterpret_cast<const QChar*>(buffer.constData()), produced);
  return true;
}

}  // namespace

QString TRtfCodePage::Decode(int codePage, const char* bytes, qsizetype length) {
  if (length <= 0) return QString();
  if (IsTabled(codePage)) return DecodeTable(codePage, bytes, length);
  QString out;
  if (codePage > 0 && DecodeIconv(codePage, bytes, length, out)) return out;
  return DecodeTable(1252, bytes, length);
}

int TRtfCodePage::EncodeAnsi(char16_t ch) {
  if (ch < 0x80 || (ch >= 0xA0 && ch <= 0xFF)) return ch;
  // The upper half of 1252 read backwards once from the program's table.
  static const std::map<char16_t, int> upper = [] {
    std::map<char16_t, int> m;
    for (int b = 0x80; b < 0xA0; ++b) m.emplace(char16_t(TCodePages::CodePointOf(uchar(b), 1252)), b);
    return m;
  }();
  const auto it = upper.find(ch);
  return it == upper.end() ? -1 : it->second;
}

int TRtfCodePage::CodePageOfCharset(int charset) {
  switch (charset) {
    case 77: return 10000;
    case 128: return 932;
    case 129: return 949;
    case 134: return 936;
    case 136: return 950;
    case 161: return 1253;
    case 162: return 1254;
    case 163: return 1258;
    case 177: return 1255;
    case 178: return 1256;
    case 186: return 1257;
    case 204: return 1251;
    case 222: return 874;
    case 238: return 1250;
    case 254: return 437;
    case 255: return 437;  // OEM: the system's DOS code page
    default: return 0;  // ANSI, default and symbol charsets: the document's code page
  }
}

}  // namespace richtext
