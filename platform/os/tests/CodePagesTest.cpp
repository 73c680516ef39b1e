#include "TCodePages.h"

#include <gtest/gtest.h>

#include <QList>

#include <iconv.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace {

struct TByteCase {
  int CodePage;
  unsigned char Byte;
  char32_t CodePoint;
};

// Characters the data files hold, byte by byte, in every supported single-byte page.
TEST(OsCodePages, ByteTable) {
  const TByteCase cases[] = {
      {437, 0x84, U'ä'},  {437, 0x94, U'ö'},  {437, 0x81, U'ü'},  {437, 0x8E, U'Ä'},
      {437, 0x99, U'Ö'},  {437, 0x9A, U'Ü'},  {437, 0xE1, U'ß'},  {437, 0xF8, U'°'},
      {437, 0xC4, U'─'},  {437, 0x41, U'A'},
      {850, 0x84, U'ä'},  {850, 0xE1, U'ß'},  {850, 0xD5, U'ı'},  {850, 0x9D, U'Ø'},
      {852, 0xAC, U'Č'},  {852, 0x9F, U'č'},  {852, 0xA6, U'Ž'},  {852, 0xE7, U'š'},
      {852, 0x84, U'ä'},  {852, 0xE1, U'ß'},
      {1250, 0xC8, U'Č'}, {1250, 0x8E, U'Ž'}, {1250, 0x9A, U'š'}, {1250, 0xE4, U'ä'},
      {1250, 0xDF, U'ß'},
      {1252, 0x80, U'€'}, {1252, 0xE4, U'ä'}, {1252, 0xDF, U'ß'}, {1252, 0x84, U'„'},
      {1252, 0x93, U'“'}, {1252, 0x96, U'–'}, {1252, 0xA7, U'§'},
      // Positions the Windows page leaves open read as the code point of the same value.
      {1252, 0x81, 0x81}, {1252, 0x8D, 0x8D}, {1252, 0x8F, 0x8F}, {1252, 0x90, 0x90},
      {1252, 0x9D, 0x9D}, {1250, 0x81, 0x81},
  };
  for (const TByteCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.CodePage << " byte " << int(c.Byte));
    EXPECT_EQ(TCodePages::CodePointOf(c.Byte, c.CodePage), static_cast<int>(c.CodePoint));
    const QString text = TCodePages::ToUnicode(QByteArray(1, static_cast<char>(c.Byte)), c.CodePage);
    EXPECT_EQ(text.toUcs4().value(0), static_cast<uint>(c.CodePoint));
    EXPECT_EQ(TCodePages::FromUnicode(text, c.CodePage), QByteArray(1, static_cast<char>(c.Byte)));
  }
}

TEST(OsCodePages, EveryByteSurvivesARoundTrip) {
  for (const int page : {437, 850, 852, 1250, 1252}) {
    QByteArray all(256, '\0');
    for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
    EXPECT_EQ(TCodePages::FromUnicode(TCodePages::ToUnicode(all, page), page), all) << page;
  }
}

// The page as glibc decodes it byte by byte, and the byte written for each code point (the
// lowest byte holding it): what the conversions must give for every byte and character.
struct TReferencePage {
  std::array<char32_t, 256> ToCode{};
  std::map<char32_t, unsigned char> ToByte;
};

TReferencePage ReferencePage(int page) {
  TReferencePage ref;
  const std::string name = "CP" + std::to_string(page);
  iconv_t cd = iconv_open("UTF-32LE", name.c_str());
  EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << page;
  for (int b = 0; b < 256; ++b) {
    char in = static_cast<char>(b);
    unsigned char out[8] = {};
    char* inPtr = &in;
    char* outPtr = reinterpret_cast<char*>(out);
    size_t inLeft = 1, outLeft = sizeof(out);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    const bool ok = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<size_t>(-1) && outLeft == 4;
    ref.ToCode[size_t(b)] = ok ? out[0] | (out[1] << 8) | (out[2] << 16) | (char32_t(out[3]) << 24) : char32_t(b);
    ref.ToByte.emplace(ref.ToCode[size_t(b)], static_cast<unsigned char>(b));  // the first stays
  }
  iconv_close(cd);
  return ref;
}

// Every byte read, every code point of every page (and some of none) written, and every byte
// carried from each page to each other, against the reference built straight from iconv.
TEST(OsCodePages, EveryByteAndCharacterAgreesWithTheReference) {
  const int pages[] = {437, 850, 852, 1250, 1252};
  std::map<int, TReferencePage> refs;
  std::vector<char32_t> codes = {0x100, 0x2FF, 0x20AC, 0xFFFD, 0xFFFF, 0x1F600};
  for (const int page : pages) {
    refs[page] = ReferencePage(page);
    codes.insert(codes.end(), refs[page].ToCode.begin(), refs[page].ToCode.end());
  }
  for (char32_t c = 0; c < 256; ++c) codes.push_back(c);
  for (const int page : pages) {
    SCOPED_TRACE(page);
    const TReferencePage& ref = refs[page];
    QByteArray all(256, '\0');
    for (int b = 0; b < 256; ++b) all[b] = static_cast<char>(b);
    const QList<uint> read = TCodePages::ToUnicode(all, page).toUcs4();
    ASSERT_EQ(read.size(), 256);
    for (int b = 0; b < 256; ++b) EXPECT_EQ(read[b], uint(ref.ToCode[size_t(b)])) << "byte " << b;
    for (const char32_t code : codes) {
      const auto it = ref.ToByte.find(code);
      const QByteArray expected(1, it == ref.ToByte.end() ? '_' : static_cast<char>(it->second));
      EXPECT_EQ(TCodePages::FromUnicode(QString::fromUcs4(&code, 1), page, '_'), expected) << "code " << uint(code);
    }
    for (const int to : pages) {
      QByteArray expected;
      for (int b = 0; b < 256; ++b) {
        const auto it = refs[to].ToByte.find(ref.ToCode[size_t(b)]);
        expected += it == refs[to].ToByte.end() ? '_' : static_cast<char>(it->second);
      }
      // Within one page the bytes are left as they are.
      EXPECT_EQ(TCodePages::Convert(all, page, to, '_'), to == page ? all : expected) << "to " << to;
    }
    // The flat tables say what the conversions do.
    const TCodePages::TByteMap* map = TCodePages::ByteMap(page);
    ASSERT_NE(map, nullptr);
    for (int b = 0; b < 256; ++b) {
      EXPECT_EQ(uint(map->ToChar[b]), uint(ref.ToCode[size_t(b)])) << "byte " << b;
      const auto it = ref.ToByte.find(char32_t(b));
      EXPECT_EQ(map->LowToByte[b], it == ref.ToByte.end() ? -1 : int(it->second)) << "code " << b;
    }
  }
  EXPECT_EQ(TCodePages::ByteMap(TCodePages::cpUtf8), nullptr);
  EXPECT_EQ(TCodePages::ByteMap(1251), nullptr);
  // A lone surrogate has no byte; a pair is one character; empty stays empty.
  EXPECT_EQ(TCodePages::FromUnicode(QString(QChar(0xD800)) + QLatin1Char('a'), 1252), QByteArray("?a"));
  EXPECT_EQ(TCodePages::FromUnicode(QStringLiteral("a😀b"), 437), QByteArray("a?b"));
  EXPECT_TRUE(TCodePages::FromUnicode(QString(), 437).isEmpty());
  EXPECT_TRUE(TCodePages::ToUnicode(QByteArray(), 437).isEmpty());
  EXPECT_TRUE(TCodePages::Convert(QByteArray(), 437, 1252).isEmpty());
}

TEST(OsCodePages, ConversionsBetweenPages) {
  // "Grüße €" from Windows to OEM: the euro has no OEM byte and becomes the replacement.
  const QByteArray ansi = TCodePages::FromUnicode(QStringLiteral("Grüße €"), 1252);
  EXPECT_EQ(ansi, QByteArray("Gr\xfc\xdf" "e \x80"));
  const QByteArray oem = TCodePages::AnsiToOem(ansi);
  EXPECT_EQ(oem, QByteArray("Gr\x81\xe1" "e ?"));
  EXPECT_EQ(oem.size(), ansi.size());
  EXPECT_EQ(TCodePages::OemToAnsi(oem), QByteArray("Gr\xfc\xdf" "e ?"));
  EXPECT_EQ(TCodePages::Convert(QByteArray("\xc8"), 1250, 852), QByteArray("\xac"));  // Č
  EXPECT_EQ(TCodePages::Convert(QByteArray("\xc8"), 1250, 437, '_'), QByteArray("_"));
  // UTF-8 both ways, characters outside the basic plane included.
  const QString text = QStringLiteral("Čau 😀");
  EXPECT_EQ(TCodePages::ToUnicode(TCodePages::FromUnicode(text, TCodePages::cpUtf8), TCodePages::cpUtf8), text);
  EXPECT_EQ(TCodePages::FromUnicode(text, 1250), QByteArray("\xc8" "au ?"));
  // Unknown pages give nothing rather than a guess.
  EXPECT_FALSE(TCodePages::IsSupported(866));
  EXPECT_TRUE(TCodePages::ToUnicode("abc", 866).isEmpty());
  EXPECT_TRUE(TCodePages::Convert("abc", 1252, 866).isEmpty());
  EXPECT_EQ(TCodePages::Convert("abc", 866, 866), QByteArray("abc"));
}

}  // namespace
