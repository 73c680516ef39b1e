// Field text of every type the record-access control supports: written into a bare buffer,
// compared byte for byte, and read back.

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDate>

#include <bit>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "TCodePages.h"
#include "TVAFieldCodec.h"

namespace {

// One row drives one run of the parameterised test: Input is converted into a field of the given
// type and size, and the remaining columns are the answer, the bytes and the text expected
// afterwards. A new row has to fill ReadBack even when the input is refused, because the field is
// read back in either case.
struct TCase {
  const char* Label;
  uint8_t DdfType;
  int Size;
  // For the packed types 5 and 6 this is the number of decimal places, but for type 16 it is the
  // mask of the bit inside its byte, as in the rows with 0x04.
  int Decimals;
  const char* Input;      // UTF-8
  // The expected return value of FromText. False does not by itself mean that nothing was written:
  // a refused number keeps the old bytes, while "ABCD" for a three-byte string answers false and
  // still stores the first three characters.
  bool Fits;
  // Upper case, two digits per byte and exactly Size bytes, since it is compared as text with the
  // result of Hex.
  const char* Stored;     // hex of the field's bytes
  // In rows that keep the old bytes this is the 0xEE filling read as the field's type: one signed
  // byte gives -18, an unsigned word gives 61166, and a four-byte integer gives -286331154.
  const char* ReadBack;   // UTF-8
};

const TCase kCases[] = {
    {"int8 negative", 1, 1, 0, "-5", true, "FB", "-5"},
    {"int16", 1, 2, 0, "1234", true, "D204", "1234"},
    {"int32 negative", 1, 4, 0, "-2", true, "FEFFFFFF", "-2"},
    {"int64", 1, 8, 0, "9000000000", true, "001A711802000000", "9000000000"},
    {"int16 from decimal text rounds", 1, 2, 0, "2,5", true, "0300", "3"},
    {"int8 out of range keeps the old bytes", 1, 1, 0, "300", false, "EE", "-18"},
    {"int32 not a number keeps the old bytes", 1, 4, 0, "abc", false, "EEEEEEEE", "-286331154"},
    {"int32 empty clears", 1, 4, 0, "", true, "00000000", "0"},
    {"unsigned word", 14, 2, 0, "65535", true, "FFFF", "65535"},
    {"unsigned refuses negative", 14, 2, 0, "-1", false, "EEEE", "61166"},
    {"autoinc", 15, 4, 0, "7", true, "07000000", "7"},
    {"double day count", 2, 8, 0, "45658", true, "00000000404BE640", "45658"},
    {"double with time", 2, 8, 0, "45658,4375", true, "000000004E4BE640", "45658,4375"},
    {"double with point", 2, 8, 0, "45658.4375", true, "000000004E4BE640", "45658,4375"},
    {"double zero is 0", 2, 8, 0, "", true, "0000000000000000", "0"},
    {"single", 2, 4, 0, "1,5", true, "0000C03F", "1,5"},
    {"real6 rate", 255, 6, 0, "1,95583", true, "81452FA3587A", "1,95583"},
    {"real6 negative", 255, 6, 0, "-20", true, "8500000000A0", "-20"},
    {"real6 half", 255, 6, 0, "0,5", true, "800000000000", "0,5"},
    {"real6 zero", 255, 6, 0, "0", true, "000000000000", "0"},
    {"real6 grouped", 255, 6, 0, "1.234,5", true, "8B000000501A", "1234,5"},
    {"bcd", 5, 3, 2, "12,34", true, "01234F", "12,34"},
    {"bcd negative", 5, 3, 2, "-0,5", true, "00050D", "-0,5"},
    {"bcd rounds half away", 5, 3, 2, "12,345", true, "01235F", "12,35"},
    {"bcd too many digits", 5, 2, 0, "1234", false, "EEEE", "999"},
    {"money type", 6, 4, 2, "-1234,56", true, "0123456D", "-1234,56"},
    {"logical true", 7, 1, 0, "True", true, "01", "True"},
    {"logical false", 7, 1, 0, "False", true, "00", "False"},
    {"logical any case", 7, 2, 0, "true", true, "0100", "True"},
    {"logical from number", 7, 1, 0, "1", true, "01", "True"},
    {"logical nonsense keeps the old bytes", 7, 1, 0, "Ja", false, "EE", "True"},
    {"bit on keeps the other bits", 16, 1, 0x04, "True", true, "EE", "True"},
    {"bit off keeps the other bits", 16, 1, 0x04, "False", true, "EA", "False"},
    {"date", 3, 4, 0, "31.12.2000", true, "1F0CD007", "31.12.2000"},
    {"date two-digit year", 3, 4, 0, "01.02.05", true, "0102D507", "01.02.2005"},
    {"date empty", 3, 4, 0, "", true, "00000000", ""},
    {"date empty mask", 3, 4, 0, "  .  .  ", true, "00000000", ""},
    {"date impossible keeps the old bytes", 3, 4, 0, "31.02.2000", false, "EEEEEEEE", ""},
    {"time", 4, 4, 0, "12:30:15,25", true, "190F1E0C", "12:30:15,25"},
    {"time without seconds", 4, 4, 0, "08:05", true, "00000508", "08:05:00"},
    {"time impossible keeps the old bytes", 4, 4, 0, "25:00", false, "EEEEEEEE", ""},
    {"timestamp", 20, 8, 0, "01.01.0001 00:00:01", true, "8096980000000000", "01.01.0001 00:00:01"},
    {"currency", 19, 8, 0, "12,5", true, "48E8010000000000", "12,5"},
    {"string padded", 0, 6, 0, "AB", true, "414220202020", "AB    "},
    {"string keeps leading blanks", 0, 6, 0, "  12", true, "202031322020", "  12  "},
    {"string OEM umlaut", 0, 6, 0, "Äpfel", true, "8E7066656C20", "Äpfel "},
    {"string cut to its size", 0, 3, 0, "ABCD", false, "414243", "ABC"},
    {"string empty is blank", 0, 3, 0, "", true, "202020", "   "},
    {"lstring", 10, 6, 0, "Hi", true, "024869000000", "Hi   "},
    {"lstring drops trailing blanks", 10, 6, 0, "Hi  ", true, "024869000000", "Hi   "},
    {"lstring m squared", 10, 7, 0, "m²", true, "026DFD00000000", "m²    "},
    {"zstring", 11, 4, 0, "abc", true, "61626300", "abc "},
};

// The length is passed explicitly because stored fields contain zero bytes, which would end a
// plain C string. Upper case matches the Stored column.
QByteArray Hex(const uint8_t* p, int n) { return QByteArray(reinterpret_cast<const char*>(p), n).toHex().toUpper(); }

}  // namespace

// The fixture holds no state. Each row becomes a test of its own, so a failing ASSERT ends that
// row and leaves the others running.
class FieldCodecCases : public ::testing::TestWithParam<TCase> {};

// The row is checked in both directions on one buffer: first the write with its answer and bytes,
// then the two readers on exactly those bytes. The readers therefore also see what a refused write
// left behind. The guard bytes are checked last, so they cover the write and both reads.
TEST_P(FieldCodecCases, WritesStoresAndReadsBack) {
  const TCase& c = GetParam();
  TVAField f;
  f.Name = QStringLiteral("F");
  f.DdfType = c.DdfType;
  f.Size = c.Size;
  f.Decimals = c.Decimals;
  f.Offset = 2;  // not at the start, so that a write outside its bytes shows
  // The codec calls below depend on the Type filled in here, so a type and size that do not map
  // must end the test at once.
  ASSERT_TRUE(MapDdfType(c.DdfType, c.Size, 0, f.Type));
  // The largest field in the table has 8 bytes and starts at 2, so at least 6 guard bytes remain
  // behind it.
  uint8_t record[16];
  // A known filling makes kept bytes recognisable. It also serves the bit rows: 0xEE has bit 0x04
  // set, so writing True leaves EE and writing False gives EA, with the other seven bits
  // unchanged.
  std::memset(record, 0xEE, sizeof record);
  EXPECT_EQ(TVAFieldCodec::FromText(f, record, sizeof record, QString::fromUtf8(c.Input), cpOem), c.Fits);
  EXPECT_EQ(Hex(record + 2, c.Size), QByteArray(c.Stored));
  EXPECT_EQ(TVAFieldCodec::ToText(f, record, sizeof record, cpOem), QString::fromUtf8(c.ReadBack));
  // The trimmed reader must return the full text without its trailing blanks, so its expectation
  // is derived from ReadBack and needs no column. For numbers and dates, which end in no blank,
  // both readers must agree.
  QString trimmed = QString::fromUtf8(c.ReadBack);
  while (trimmed.endsWith(QLatin1Char(' '))) trimmed.chop(1);
  EXPECT_EQ(TVAFieldCodec::ToTrimmedText(f, record, sizeof record, cpOem), trimmed);
  EXPECT_EQ(record[0], 0xEE);
  EXPECT_EQ(record[1], 0xEE);
  // Starts at the first byte behind the field, so a text or a fill that runs past Size shows up
  // with its position.
  for (int i = 2 + c.Size; i < int(sizeof record); ++i) EXPECT_EQ(record[i], 0xEE) << "byte " << i;
}

// Test names come from the labels, and GoogleTest requires them to be unique. Two labels that
// differ just in punctuation or blanks would turn into the same name.
INSTANTIATE_TEST_SUITE_P(Types, FieldCodecCases, ::testing::ValuesIn(kCases), [](const auto& info) {
  std::string n = info.param.Label;
  // GoogleTest accepts letters, digits and underscores here, so "int8 negative" becomes
  // "int8_negative". The cast is needed because isalnum is undefined for negative char values.
  for (char& ch : n)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return n;
});

// The year 45 must become 1945, whereas the table has 05 become 2005: the century depends on the
// two digits. The record is as long as the field, so the field has to start at offset 0.
TEST(FieldCodec, TwoDigitYearsAbove30AreOfThe1900s) {
  TVAField f;
  f.Type = TVAFieldType::Date;
  f.Size = 4;
  uint8_t r[4] = {};
  ASSERT_TRUE(TVAFieldCodec::FromText(f, r, 4, QStringLiteral("01.02.45"), cpOem));
  EXPECT_EQ(TVAFieldCodec::ToText(f, r, 4, cpOem), QStringLiteral("01.02.1945"));
}

// The bytes are laid out by hand instead of through FromText, so that reading is tested apart from
// writing and years that a typed text might not reach are covered as well.
TEST(FieldCodec, StoredDatesReadAsTheirPatternWritesThem) {
  TVAField f;
  f.Type = TVAFieldType::Date;
  f.Size = 4;
  struct TCase {
    int Day, Month, Year;
  };
  // The years cover one to five digits, up to 65535, the largest that two bytes hold. 29.2.2024 is
  // a leap day.
  const TCase cases[] = {{1, 1, 1},    {7, 3, 5},     {9, 11, 999},  {31, 12, 1000}, {29, 2, 2024},
                         {17, 12, 2026}, {31, 12, 9999}, {1, 1, 10000}, {5, 6, 65535}};
  for (const TCase& c : cases) {
    // Day, month, then the year with its low byte first: 17.12.2026 is stored as 11 0C EA 07,
    // since 2026 is 0x07EA.
    const uint8_t r[4] = {uint8_t(c.Day), uint8_t(c.Month), uint8_t(c.Year & 0xFF), uint8_t(c.Year >> 8)};
    // QDate supplies the expected text, which ties the codec to Qt's own padding of days, months
    // and years.
    EXPECT_EQ(TVAFieldCodec::ToText(f, r, 4, cpOem), QDate(c.Year, c.Month, c.Day).toString(QStringLiteral("dd.MM.yyyy")))
        << c.Day << "." << c.Month << "." << c.Year;
  }
  // No day of the calendar reads empty.
  for (const TCase& c : {TCase{31, 2, 2025}, TCase{0, 1, 2025}, TCase{1, 13, 2025}, TCase{1, 1, 0}}) {
    const uint8_t r[4] = {uint8_t(c.Day), uint8_t(c.Month), uint8_t(c.Year & 0xFF), uint8_t(c.Year >> 8)};
    // Covers a day too late for its month, day 0, month 13 and year 0, which QDate does not know
    // either. Comparing with QString() accepts a null and an empty string alike.
    EXPECT_EQ(TVAFieldCodec::ToText(f, r, 4, cpOem), QString()) << c.Day << "." << c.Month << "." << c.Year;
  }
}

TEST(FieldCodec, PlainTextsReadPaddedToTheirWidthInEveryPage) {
  struct TCase {
    TVAFieldType Type;
    int Size;
    QByteArray Stored;
    const char* Text;  // null: bytes beyond plain ASCII, read as the page decodes them
  };
  // The lengths are given explicitly because a zero inside the literal would otherwise end the
  // array. A zero ends the text and the rest reads as blanks: "ab", zero, "xyz" gives "ab" and
  // four blanks. An LString pads to Size - 1, as its first byte is the length. The literal after
  // \x8e is split so that the digits 01 are not taken into the escape.
  const TCase cases[] = {{TVAFieldType::String, 6, QByteArray("ab c  ", 6), "ab c  "},
                         {TVAFieldType::String, 6, QByteArray("ab\0xyz", 6), "ab    "},
                         {TVAFieldType::String, 3, QByteArray("~!}", 3), "~!}"},
                         {TVAFieldType::ZString, 5, QByteArray("12\0\0\0", 5), "12   "},
                         {TVAFieldType::LString, 5, QByteArray("\x02xyzz", 5), "xy  "},
                         {TVAFieldType::String, 4, QByteArray("a\tb ", 4), nullptr},
                         {TVAFieldType::String, 4, QByteArray("\x8e""01 ", 4), nullptr}};
  for (const int page : {int(cpOem), int(cpWindows), int(cpUnconverted)})
    for (const TCase& c : cases) {
      TVAField f;
      f.Type = c.Type;
      f.Size = c.Size;
      // A text given in the table is expected unchanged in all three pages, since they agree on
      // plain ASCII.
      QString expected = QString::fromLatin1(c.Text ? c.Text : "");
      if (!c.Text) {
        // Cuts the bytes at the first zero, as the codec is expected to do. strnlen stops at Size
        // when the field has no zero.
        const QByteArray stored = c.Stored.left(qsizetype(strnlen(c.Stored.constData(), size_t(c.Size))));
        expected = page == cpUnconverted ? QString::fromLatin1(stored) : TCodePages::ToUnicode(stored, page);
        // The padding is counted in stored bytes, which equals the missing characters because each
        // of the three pages uses one byte per character.
        expected += QString(c.Size - stored.size(), QLatin1Char(' '));
      }
      EXPECT_EQ(TVAFieldCodec::ToText(f, reinterpret_cast<const uint8_t*>(c.Stored.constData()), c.Size, page), expected)
          << page << " " << c.Stored.toHex().constData();
    }
}

// The stored characters handed out as bytes only where they are plain ASCII of a String or
// LString field inside the record: anything else must go through the field's text.
TEST(FieldCodec, StoredAsciiOnlyForPlainTextsInsideTheRecord) {
  // An empty Bytes differs from a null one: an LString of length 0 is plain text and yields an
  // empty result, while null means that the caller gets no result and must take the decoded text.
  struct TCase {
    TVAFieldType Type;
    int Offset, Size;
    QByteArray Record;
    const char* Bytes;  // null: nothing handed out
  };
  // Blanks count as plain, so " a " comes back untrimmed. A length byte of 9 in a four-byte field
  // is limited to the 3 bytes behind it. Tab, 0x7F and 0x8E lie outside the range 0x20 to 0x7E and
  // rule out the whole field. The String at offset 2 with 4 bytes would end at 6 in a record of 4.
  const TCase cases[] = {{TVAFieldType::LString, 0, 5, QByteArray("\x03 a zz", 6), " a "},
                         {TVAFieldType::LString, 0, 4, QByteArray("\x09" "abc", 4), "abc"},  // length past the field
                         {TVAFieldType::LString, 1, 4, QByteArray("x\x00" "abc", 5), ""},
                         {TVAFieldType::String, 0, 6, QByteArray("ab\0xyz", 6), "ab"},
                         {TVAFieldType::String, 0, 3, QByteArray("~!}", 3), "~!}"},
                         {TVAFieldType::String, 0, 4, QByteArray("\x8e""01 ", 4), nullptr},
                         {TVAFieldType::LString, 0, 4, QByteArray("\x03" "a\tb", 4), nullptr},
                         {TVAFieldType::String, 0, 4, QByteArray("a\x7f""b ", 4), nullptr},
                         {TVAFieldType::String, 2, 4, QByteArray("abcd", 4), nullptr},  // past the record
                         {TVAFieldType::ZString, 0, 4, QByteArray("abc\0", 4), nullptr},
                         {TVAFieldType::Integer, 0, 4, QByteArray("1234", 4), nullptr}};
  for (const TCase& c : cases) {
    TVAField f;
    f.Type = c.Type;
    f.Offset = c.Offset;
    f.Size = c.Size;
    const auto got = TVAFieldCodec::StoredAscii(f, reinterpret_cast<const uint8_t*>(c.Record.constData()),
                                                int(c.Record.size()));
    SCOPED_TRACE(c.Record.toHex().constData());
    // Has to be an ASSERT before the result is dereferenced: reading an optional without a value
    // is undefined.
    ASSERT_EQ(got.has_value(), c.Bytes != nullptr);
    if (c.Bytes) {
      EXPECT_EQ(*got, std::string_view(c.Bytes));
    }
  }
}

// Every byte value at every place of a text, in both pages: the text reads as the page decodes
// it, however the plain ASCII around it is read.
TEST(FieldCodec, EveryByteAtEveryPlaceReadsAsItsPageDecodesIt) {
  TVAField f;
  f.Type = TVAFieldType::String;
  // With 19 bytes a reader that works in blocks of 8 or 16 is left with a remainder, so the odd
  // byte passes through whole blocks as well as through the tail.
  f.Size = 19;
  for (const int page : {int(cpOem), int(cpWindows)}) {
    QString plain;
    for (int b = 0x20; b < 0x7F; ++b) plain += QChar(char16_t(b));
    QByteArray ascii;
    for (int b = 0x20; b < 0x7F; ++b) ascii += char(b);
    // Precondition for the loop: the page itself must map 0x20 to 0x7E to the same characters. If
    // it did not, the failures below would say nothing about the codec.
    ASSERT_EQ(TCodePages::ToUnicode(ascii, page), plain) << page;
    // Starts at 1 because a zero would end the text, and the decoded full array would no longer be
    // the expected result.
    for (int b = 1; b < 256; ++b)
      for (int at = 0; at < f.Size; ++at) {
        QByteArray r(f.Size, 'k');
        r[at] = char(b);
        const QString expected = TCodePages::ToUnicode(r, page);
        ASSERT_EQ(TVAFieldCodec::ToText(f, reinterpret_cast<const uint8_t*>(r.constData()), f.Size, page), expected)
            << page << " byte " << b << " at " << at;
        // The filling is 'k', so there is something to trim in just one case: a blank at the last
        // place, 18, which leaves 18 letters. A blank further forward is followed by a 'k' and
        // must stay.
        ASSERT_EQ(TVAFieldCodec::ToTrimmedText(f, reinterpret_cast<const uint8_t*>(r.constData()), f.Size, page),
                  b == ' ' && at == f.Size - 1 ? expected.left(f.Size - 1) : expected)
            << page << " byte " << b << " at " << at;
      }
  }
}

TEST(FieldCodec, CodePagesOfTheStoredTexts) {
  TVAField f;
  f.Type = TVAFieldType::String;
  f.Size = 2;
  uint8_t r[2];
  // U+00C4 is the byte C4 in the Windows page, and the second byte is filled with a blank. The
  // assertion must hold before r is looked at, since the array starts uninitialised.
  ASSERT_TRUE(TVAFieldCodec::FromText(f, r, 2, QStringLiteral("Ä"), cpWindows));
  EXPECT_EQ(r[0], 0xC4);
  EXPECT_EQ(TVAFieldCodec::ToText(f, r, 2, cpWindows), QStringLiteral("Ä "));
  EXPECT_EQ(TVAFieldCodec::ToText(f, r, 2, cpOem), QStringLiteral("─ "));  // the same byte as OEM
  // Without conversion a character below 256 is stored as its own code, so the letter gives the
  // same byte as in the Windows page.
  ASSERT_TRUE(TVAFieldCodec::FromText(f, r, 2, QStringLiteral("Ä"), cpUnconverted));
  EXPECT_EQ(r[0], 0xC4);
  r[0] = 0x81;  // undefined in 1252: passes unconverted
  EXPECT_EQ(TVAFieldCodec::ToText(f, r, 2, cpUnconverted).at(0).unicode(), 0x81);
}

// Text fields take texts of characters below 256 straight into the record; every other text goes
// through the encoded byte array. Both give the bytes and the answer of the array path, which is
// written out here as it stands in the codec: cleared field, bytes of the (for Z- and L-strings
// blank-stripped) text, cut to the field.
TEST(FieldCodec, TextFieldsWrittenDirectlyGiveTheBytesOfTheEncodedText) {
  // Unconverted text keeps the codes below 256 and turns everything else into '?'. The loop runs
  // over UTF-16 units, so a character beyond 16 bits yields two question marks.
  auto encoded = [](const QString& text, int codePage) {
    if (codePage != cpUnconverted) return TCodePages::FromUnicode(text, codePage);
    QByteArray out;
    for (QChar c : text) out.append(c.unicode() < 256 ? char(c.unicode()) : '?');
    return out;
  };
  auto stripped = [](QString s) {
    while (s.endsWith(QLatin1Char(' '))) s.chop(1);
    return s;
  };
  // The texts cover nothing, blanks alone, blanks at either end, and lengths below and above the
  // field sizes. The last one puts 0xFF and 0x100 side by side, the two sides of the limit between
  // the direct path and the array path.
  const QString texts[] = {
      QString(),
      QStringLiteral("A"),
      QStringLiteral("Kabel NYM"),
      QStringLiteral("  vorn"),
      QStringLiteral("hinten   "),
      QStringLiteral("     "),
      QStringLiteral("Äpfel Öl Übermaß"),
      QStringLiteral("m² µ ½ ±"),
      QStringLiteral("¤¦¨©®¯³¸¹¾"),          // below 256, some without a byte in the OEM page
      QStringLiteral("5 € netto"),           // from 256 on
      QStringLiteral("a\u0301 \U0001F600 x"),  // a combining mark and a character beyond 16 bits
      QString(QChar(0xD800)) + QStringLiteral("z"),  // a lone surrogate
      QStringLiteral("zwölf Zeichen lang und länger"),
      QStringLiteral("\u00FF\u0100"),
  };
  // An LString of size 1 has room for its length byte alone, so any text left after stripping does
  // not fit. Size 13 leaves the same 12 bytes for text as the two 12-byte fields.
  struct TKind {
    TVAFieldType Type;
    int Size;
  } const kinds[] = {{TVAFieldType::String, 1},  {TVAFieldType::String, 12}, {TVAFieldType::ZString, 1},
                     {TVAFieldType::ZString, 12}, {TVAFieldType::LString, 1}, {TVAFieldType::LString, 2},
                     {TVAFieldType::LString, 13}};
  // UTF-8 is the page where one character may take several bytes. Cuts are made by bytes there:
  // "Äpfel" in a String of size 1 would leave the single byte C3.
  for (const int codePage : {int(cpOem), int(cpWindows), int(cpUnconverted), int(TCodePages::cpUtf8)})
    for (const TKind& k : kinds)
      for (const QString& text : texts) {
        TVAField f;
        f.Name = QStringLiteral("F");
        f.Type = k.Type;
        f.Size = k.Size;
        f.Offset = 1;
        uint8_t expected[16], record[16];
        std::memset(expected, 0xEE, sizeof expected);
        std::memset(record, 0xEE, sizeof record);
        // Must come before the copying below: it lays down the field's filler, and the text then
        // overwrites just the front part.
        TVAFieldCodec::Clear(f, expected, sizeof expected);
        bool fits = false;
        if (k.Type == TVAFieldType::LString) {
          const QByteArray b = encoded(stripped(text), codePage);
          const int n = int(std::min<qsizetype>(b.size(), k.Size - 1));
          // The length counts encoded bytes, not characters, so a lone "Ä" counts 2 in UTF-8.
          expected[1] = uint8_t(n);
          std::memcpy(expected + 2, b.constData(), size_t(n));
          // The whole encoded length is compared, not the length after the cut, so that lost
          // characters are reported.
          fits = b.size() <= k.Size - 1;
        } else {
          // Stripping decides the answer as well as the bytes: five blanks in a field of size 1 do
          // not fit a String, but a ZString sees an empty text and takes it.
          const QByteArray b = encoded(k.Type == TVAFieldType::ZString ? stripped(text) : text, codePage);
          std::memcpy(expected + 1, b.constData(), size_t(std::min<qsizetype>(b.size(), k.Size)));
          // A ZString may use its full Size, in which case no closing zero is stored.
          fits = b.size() <= k.Size;
        }
        const std::string what = "type " + std::to_string(int(k.Type)) + ", size " + std::to_string(k.Size) +
                                 ", page " + std::to_string(codePage) + ", text \"" + text.toStdString() + "\"";
        EXPECT_EQ(TVAFieldCodec::FromText(f, record, sizeof record, text, codePage), fits) << what;
        // The comparison takes in the whole record, so bytes changed before or behind the field
        // fail too.
        EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(record), sizeof record).toHex(),
                  QByteArray(reinterpret_cast<const char*>(expected), sizeof expected).toHex())
            << what;
      }
}

// An integer goes into the record as its decimal text would: same bytes, same answer, for every
// size of the integer fields and for the other types, which take the text.
TEST(FieldCodec, IntegersAreWrittenAsTheirTextWouldBe) {
  // The values lie on and just beyond the limits of one, two, four and eight signed bytes. The
  // lowest 32-bit value is written as a subtraction because its digits without the sign exceed an
  // int.
  const int64_t values[] = {0,          1,          -1,         127,       128,       -128,
                            -129,       255,        256,        32767,     32768,     -32768,
                            -32769,     65535,      2147483647, -2147483647 - 1,      int64_t(1) << 40,
                            std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()};
  // Pairs of DDF type and size. Types 1, 14 and 15 are the integer fields. The others have to
  // treat the number like its digits, with the decimal places set below coming into play for the
  // packed type.
  const std::pair<uint8_t, int> kinds[] = {{1, 1}, {1, 2}, {1, 4}, {1, 8}, {15, 2}, {15, 4}, {14, 4}, {14, 8},
                                           {0, 6}, {10, 6}, {11, 6}, {2, 8}, {8, 6}, {5, 6}, {7, 1}};
  for (const auto& [ddfType, size] : kinds) {
    TVAField f;
    f.Name = QStringLiteral("F");
    f.DdfType = ddfType;
    f.Size = size;
    f.Decimals = 2;
    f.Offset = 1;
    // A pair that the mapping refuses is passed over here rather than counted as a failure.
    if (!MapDdfType(ddfType, size, 0, f.Type)) continue;
    for (const int64_t v : values) {
      uint8_t expected[12], record[12];
      std::memset(expected, 0xEE, sizeof expected);
      std::memset(record, 0xEE, sizeof record);
      // The text path is the yardstick, and its own results are pinned by the table of cases. When
      // it refuses, for example 128 for one signed byte, the integer path must refuse as well and
      // leave the same 0xEE bytes.
      const bool fits = TVAFieldCodec::FromText(f, expected, sizeof expected, QString::number(v), cpOem);
      const std::string what = "type " + std::to_string(int(ddfType)) + ", size " + std::to_string(size) +
                               ", value " + std::to_string(v);
      EXPECT_EQ(TVAFieldCodec::FromInteger(f, record, sizeof record, v, cpOem), fits) << what;
      EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(record), sizeof record).toHex(),
                QByteArray(reinterpret_cast<const char*>(expected), sizeof expected).toHex())
          << what;
    }
  }
  TVAField outside;
  outside.Type = TVAFieldType::Integer;
  outside.Size = 4;
  // The field would cover bytes 6 to 9 of an 8-byte record. Bytes 6 and 7 do exist, so the zero
  // check below also rules out a partial write.
  outside.Offset = 6;
  uint8_t r[8] = {};
  EXPECT_FALSE(TVAFieldCodec::FromInteger(outside, r, sizeof r, 5, cpOem));
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(r), sizeof r).toHex(), QByteArray("0000000000000000"));
}

// A flag goes into the record as its text "True" or "False" would: same bytes, same answer, for
// logical fields of both sizes, a bit beside other bits, and the other types, which take the text.
TEST(FieldCodec, FlagsAreWrittenAsTheirTextWouldBe) {
  // The two-byte integer is in the list for its refusal: "True" is no number, so a flag must not
  // arrive there as 1.
  const std::pair<uint8_t, int> kinds[] = {{7, 1}, {7, 2}, {16, 1}, {0, 6}, {1, 2}, {11, 6}};
  for (const auto& [ddfType, size] : kinds) {
    TVAField f;
    f.Name = QStringLiteral("F");
    f.DdfType = ddfType;
    f.Size = size;
    f.Decimals = 4;  // the bit's mask
    f.Offset = 1;
    ASSERT_TRUE(MapDdfType(ddfType, size, 0, f.Type));
    for (const bool value : {true, false}) {
      uint8_t expected[10], record[10];
      // 0xEB has bit 0x04 clear, unlike the 0xEE of the table, so here True must change the byte,
      // to EF, and False must leave it.
      std::memset(expected, 0xEB, sizeof expected);
      std::memset(record, 0xEB, sizeof record);
      const bool taken = TVAFieldCodec::FromText(f, expected, sizeof expected,
                                                 value ? QStringLiteral("True") : QStringLiteral("False"), cpOem);
      const std::string what = "type " + std::to_string(int(ddfType)) + ", size " + std::to_string(size) +
                               (value ? ", True" : ", False");
      EXPECT_EQ(TVAFieldCodec::FromBool(f, record, sizeof record, value, cpOem), taken) << what;
      EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(record), sizeof record).toHex(),
                QByteArray(reinterpret_cast<const char*>(expected), sizeof expected).toHex())
          << what;
    }
  }
  TVAField outside;
  outside.Type = TVAFieldType::Logical;
  outside.Size = 2;
  // Two bytes from offset 7 end one past the record, so the one byte that would still fit must
  // stay untouched too.
  outside.Offset = 7;
  uint8_t r[8] = {};
  EXPECT_FALSE(TVAFieldCodec::FromBool(outside, r, sizeof r, true, cpOem));
  EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(r), sizeof r).toHex(), QByteArray("0000000000000000"));
}

// Empty texts leave every kind of field as cleared, and are taken.
TEST(FieldCodec, AnEmptyTextClearsTheFieldOfEveryType) {
  // Clear defines what an empty text leaves behind. Types that do not map with the size chosen are
  // skipped.
  for (const uint8_t ddfType : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 19, 20}) {
    const int size = ddfType == 16 ? 1 : 8;
    TVAField f;
    f.Name = QStringLiteral("F");
    f.DdfType = ddfType;
    f.Size = size;
    f.Decimals = ddfType == 16 ? 0x04 : 2;
    f.Offset = 1;
    if (!MapDdfType(ddfType, size, 0, f.Type)) continue;
    uint8_t expected[12], record[12];
    std::memset(expected, 0x5A, sizeof expected);
    std::memset(record, 0x5A, sizeof record);
    TVAFieldCodec::Clear(f, expected, sizeof expected);
    // An empty LString must have length 0, so the expectation fixes the length byte itself instead
    // of relying on what Clear puts there.
    if (f.Type == TVAFieldType::LString) expected[1] = 0;
    EXPECT_TRUE(TVAFieldCodec::FromText(f, record, sizeof record, QString(), cpOem)) << int(ddfType);
    EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(record), sizeof record).toHex(),
              QByteArray(reinterpret_cast<const char*>(expected), sizeof expected).toHex())
        << int(ddfType);
  }
}

// The trimmed text drops the blanks before it decodes: only the byte of a blank may go, in every
// code page, and whatever the field holds after its text stays out.
TEST(FieldCodec, TrimmedTextDropsOnlyTrailingBlanks) {
  struct TTrimCase {
    const char* Label;
    TVAFieldType Type;
    QByteArray Stored;
    int CodePage;
    QString Expected;
  };
  // The OEM byte FF decodes to a no-break space and is no blank, so trimming must not go by a
  // general notion of white space. In UTF-8 the letter before the blanks takes two bytes, and both
  // must survive. The LString has length 3, which covers "a" and two blanks, while "xyz" lies
  // behind its text.
  const TTrimCase cases[] = {
      {"blanks only", TVAFieldType::String, QByteArray("    "), cpOem, QString()},
      {"inner blanks stay", TVAFieldType::String, QByteArray(" a b  "), cpOem, QStringLiteral(" a b")},
      {"OEM no-break space stays", TVAFieldType::String, QByteArray("a\xFF  "), cpOem, QStringLiteral("a\u00A0")},
      {"UTF-8 letter before blanks", TVAFieldType::String, QByteArray("\xC3\x84  "), 65001, QStringLiteral("Ä")},
      {"unconverted", TVAFieldType::String, QByteArray("\xC4 "), cpUnconverted, QStringLiteral("\u00C4")},
      {"text ends at its zero", TVAFieldType::ZString, QByteArray("ab \0cd", 6), cpOem, QStringLiteral("ab")},
      {"note", TVAFieldType::Note, QByteArray("Zeile  \0\0", 9), cpOem, QStringLiteral("Zeile")},
      {"length byte counts the blanks", TVAFieldType::LString, QByteArray("\x03" "a  xyz"), cpOem, QStringLiteral("a")},
  };
  for (const TTrimCase& c : cases) {
    SCOPED_TRACE(c.Label);
    TVAField f;
    f.Type = c.Type;
    f.Offset = 1;
    f.Size = int(c.Stored.size());
    // The leading byte puts the field at offset 1. It is a blank, which trimming at the end would
    // not hide if a reader started too early.
    QByteArray record = QByteArray("\x20") + c.Stored + QByteArray("\x20\x20");
    const auto* r = reinterpret_cast<const uint8_t*>(record.constData());
    EXPECT_EQ(TVAFieldCodec::ToTrimmedText(f, r, int(record.size()), c.CodePage), c.Expected);
    // Trimming the full text by hand must give the same result, so the two readers cannot drift
    // apart.
    QString padded = TVAFieldCodec::ToText(f, r, int(record.size()), c.CodePage);
    while (padded.endsWith(QLatin1Char(' '))) padded.chop(1);
    EXPECT_EQ(padded, c.Expected);
  }
}

// Reading and writing follow the same rule: a field that reaches past the record's end is refused
// as a whole. Here it would cover bytes 6 to 9 of 8, so reading gives an empty text and bytes 6
// and 7 keep their values.
TEST(FieldCodec, FieldsOutsideTheRecordAreNeverTouched) {
  TVAField f;
  f.Type = TVAFieldType::Integer;
  f.Offset = 6;
  f.Size = 4;
  uint8_t r[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_FALSE(TVAFieldCodec::FromText(f, r, 8, QStringLiteral("5"), cpOem));
  EXPECT_EQ(TVAFieldCodec::ToText(f, r, 8, cpOem), QString());
  EXPECT_EQ(r[6], 7);
  EXPECT_EQ(r[7], 8);
}

TEST(FieldCodec, Real6RoundTripsOrdinaryAmounts) {
  for (double v : {0.01, 0.1, 19.0, 7.0, 100.0, 1234567.89, -0.07, 2100000.0}) {
    uint8_t p[6];
    TVAFieldCodec::EncodeReal6(v, p);
    // With 39 fraction bits and rounding to nearest, the relative error is at most 2^-40, about
    // 9e-13, well inside the tolerance. The amounts must also look the same when written with 11
    // digits.
    EXPECT_NEAR(TVAFieldCodec::DecodeReal6(p), v, std::fabs(v) * 1e-11) << v;
    EXPECT_EQ(TVAFieldCodec::FormatNumber(TVAFieldCodec::DecodeReal6(p), 11),
              TVAFieldCodec::FormatNumber(v, 11)) << v;
  }
}

// The six-byte real as its arithmetic defines it (fraction and exponent through frexp, ldexp and
// llround): the codec's bit-level encoding gives the same bytes and the same doubles for every
// value, rounding, carry and limit included.
TEST(FieldCodec, Real6BytesAreTheArithmeticDefinitionsBytes) {
  // frexp returns a fraction from 0.5 up to 1, so 2 * fr - 1 is the part behind the leading 1,
  // which is not stored. For 20 it gives 0.625 and 5: e is 133 and m is a quarter of 2^39.
  const auto encode = [](double value, uint8_t* p) {
    std::memset(p, 0, 6);
    if (value == 0.0 || !std::isfinite(value)) return;
    int ex = 0;
    const double fr = std::frexp(std::fabs(value), &ex);
    int e = ex + 128;
    uint64_t m = uint64_t(std::llround((2.0 * fr - 1.0) * double(uint64_t(1) << 39)));
    // Rounding can lift the fraction to a full 2^39. Without moving on to the next exponent, a
    // value just below 2 would lose that bit and come out as 1.
    if (m >= (uint64_t(1) << 39)) m = 0, ++e;
    // Exponent byte 0 means zero, so values too small stay six zero bytes. The test must follow
    // the carry: a value just below 2^-128 starts with e = 0 and rounds up to the smallest
    // storable number.
    if (e <= 0) return;
    // Too large a value becomes the largest magnitude with its sign. Refusing such amounts is up
    // to the text path, which turns down "1e300" for this type.
    if (e > 255) e = 255, m = (uint64_t(1) << 39) - 1;
    p[0] = uint8_t(e);
    for (int i = 1; i <= 4; ++i) p[i] = uint8_t(m >> (8 * (i - 1)));
    p[5] = uint8_t(((m >> 32) & 0x7F) | (value < 0 ? 0x80 : 0));
  };
  // With exponent byte 0 the result is plain 0.0 whatever the sign bit says. Otherwise the value
  // needs at most 40 significant bits, so a double holds it exactly and the results can be
  // compared bit by bit.
  const auto decode = [](const uint8_t* p) {
    if (p[0] == 0) return 0.0;
    uint64_t m = 0;
    for (int i = 1; i <= 4; ++i) m |= uint64_t(p[i]) << (8 * (i - 1));
    m |= uint64_t(p[5] & 0x7F) << 32;
    const double v = std::ldexp(1.0 + double(m) / double(uint64_t(1) << 39), int(p[0]) - 129);
    return (p[5] & 0x80) ? -v : v;
  };
  // The first is the smallest magnitude with exponent byte 1. The second is the first power of two
  // past the range, as it would need exponent byte 256.
  const double tiny = std::ldexp(1.0, -128), huge = std::ldexp(1.0, 127);
  std::vector<double> values = {0.0, -0.0, 1.0, -1.0, 0.1, -0.07, 1.5, 19.0, 2.675, 1234567.89, 8589934591.99,
                                tiny, -tiny, tiny * (1 - 1e-15), tiny / 2, tiny / 2 * (1 + 1e-12), tiny * 0x1p-30,
                                huge, huge * (2 - 1e-15), -huge * 1.9999999999999, 1e300, -1e300, 5e-324,
                                std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                std::numeric_limits<double>::quiet_NaN()};
  // exactly half a step of the 39 fraction bits above and below, and every step's carry
  for (const double base : {1.0, 3.0, 1e5, -7.25}) {
    const uint64_t bits = std::bit_cast<uint64_t>(base);
    // A double has 52 fraction bits, so 13 are dropped and 0x1000 is exactly half a step. The
    // others lie just below it, just above it and at the end of the dropped range. The bases have
    // zeros in those bits, so the OR sets them exactly.
    for (const uint64_t low : {uint64_t(0x1000), uint64_t(0xFFF), uint64_t(0x1001), uint64_t(0x1FFF)})
      values.push_back(std::bit_cast<double>(bits | low));
    values.push_back(std::bit_cast<double>(bits | ((uint64_t(1) << 52) - 1)));  // rounds into the next power of two
  }
  // The fixed seed makes each run use the same values, so a failure can be repeated.
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 6364136223846793005ull + 1442695040888963407ull;
    // Sign and fraction come from the random bits, while the exponent is set to 894 to 1153, that
    // is 2^-129 to 2^130. This runs past both ends of the format, which spans 2^-128 to 2^126.
    const double v = std::bit_cast<double>((seed & 0x800FFFFFFFFFFFFFull) | (uint64_t(894 + (seed >> 33) % 260) << 52));
    values.push_back(v);
  }
  for (const double v : values) {
    uint8_t mine[6], expected[6];
    TVAFieldCodec::EncodeReal6(v, mine);
    encode(v, expected);
    ASSERT_EQ(std::memcmp(mine, expected, 6), 0) << std::hexfloat << v;
    // Compares bit patterns, because == would take -0.0 for 0.0.
    ASSERT_EQ(std::bit_cast<uint64_t>(TVAFieldCodec::DecodeReal6(mine)), std::bit_cast<uint64_t>(decode(expected)))
        << std::hexfloat << v;
  }
  // every exponent byte and both signs, decoded
  for (int e = 0; e < 256; ++e)
    for (const uint8_t top : {uint8_t(0x00), uint8_t(0x7F), uint8_t(0x80), uint8_t(0xD5)}) {
      const uint8_t p[6] = {uint8_t(e), 0x12, 0x34, 0x56, 0x78, top};
      ASSERT_EQ(std::bit_cast<uint64_t>(TVAFieldCodec::DecodeReal6(p)), std::bit_cast<uint64_t>(decode(p))) << e;
    }
}

// The largest amount stated for six-byte reals: every cent up to it comes back as written,
// and just past 2^33 a cent no longer does.
TEST(FieldCodec, Real6HoldsEveryCentUpToTheLargestAmount) {
  // Between 2^32 and 2^33 neighbouring values lie 2^-7 or about 0.0078 apart, so rounding misses
  // by less than half a cent. From 2^33 on the step is 2^-6 or about 0.0156, wider than a cent.
  const double limit = TVAFieldCodec::kLargestReal6Amount;
  const auto roundTrip = [](double v) {
    uint8_t p[6];
    TVAFieldCodec::EncodeReal6(v, p);
    return TVAFieldCodec::DecodeReal6(p);
  };
  for (double v : {limit, -limit, limit - 0.01, limit - 0.05, 8589934590.37, 4294967296.01, 4294967295.99}) {
    EXPECT_EQ(std::llround(roundTrip(v) * 100), std::llround(v * 100)) << std::fixed << v;
  }
  // One lost cent is enough: with 64 steps to the unit, 99 different cents cannot all keep a value
  // of their own.
  bool lost = false;
  for (int cents = 1; cents < 100; ++cents) {
    const double v = 8589934592.0 + cents / 100.0;  // 2^33 and a little
    if (std::llround(roundTrip(v) * 100) != std::llround(v * 100)) lost = true;
  }
  EXPECT_TRUE(lost);
}

// Rounding goes by the decimal digits and away from zero: the double 2.675 lies slightly below its
// text and must still give 2,68. A value that rounds to zero loses its minus sign. '#' places drop
// trailing zeros, and the comma in a mask asks for grouping, which is written with points.
TEST(FieldCodec, FormatMasks) {
  struct {
    const char* Format;
    double Value;
    const char* Text;
  } cases[] = {
      {"0.000", 1.5, "1,500"},           {"0.00", 2.675, "2,68"},       {"0.00", -2.675, "-2,68"},
      {"#,##0.00", 1234567.891, "1.234.567,89"}, {"#,###0.000", 1.95583, "1,956"}, {"0", 2.5, "3"},
      {"0.00", -0.001, "0,00"},          {"0.###", 1.5, "1,5"},         {"0.000000", 0.1, "0,100000"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TVAFieldCodec::FormatFloat(QString::fromLatin1(c.Format), c.Value), QString::fromLatin1(c.Text))
        << c.Format << " " << c.Value;
}

TEST(FieldCodec, NumbersWithoutExponent) {
  EXPECT_EQ(TVAFieldCodec::FormatNumber(1e20, 15), QStringLiteral("100000000000000000000"));
  EXPECT_EQ(TVAFieldCodec::FormatNumber(0.00001, 15), QStringLiteral("0,00001"));
  EXPECT_EQ(TVAFieldCodec::FormatNumber(-0.0, 15), QStringLiteral("0"));
}

// Whole numbers are written as integers: the same text as by the 'g' conversion (and its fixed
// form for an exponent), for every count of digits up to the significant ones and beyond, the
// limits on either side, both signs, values next to whole ones and the three precisions in use.
TEST(FieldCodec, WholeNumbersAsTheirGeneralText) {
  // Where 'g' gives an exponent, the fixed form gets just enough decimals for the significant
  // digits. For 0.00001 and 15 digits the magnitude is -5, which makes 19 decimals, and the
  // surplus zeros are cut. The bound of 340 is what the smallest double, of magnitude -324, needs
  // at 17 digits. The zeros are cut before the point becomes a comma, because the cutting looks
  // for the point.
  auto general = [](double value, int significantDigits) {  // the conversion without the integer path
    if (!std::isfinite(value) || value == 0.0) return QStringLiteral("0");
    QString s = QString::number(value, 'g', significantDigits);
    if (s.contains(QLatin1Char('e'))) {
      const int mag = int(std::floor(std::log10(std::fabs(value))));
      s = QString::number(value, 'f', std::clamp(significantDigits - 1 - mag, 0, 340));
      if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0'))) s.chop(1);
        if (s.endsWith(QLatin1Char('.'))) s.chop(1);
      }
    }
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    if (s == QLatin1String("-0")) s = QStringLiteral("0");
    return s;
  };
  std::vector<double> values = {1, 2, 9, 10, 99, 100, 1000, 123456, 999999, 1e6, 9999999, 1e7, 16777216,
                                99999999999.0, 1e11, 1e14, 999999999999999.0, 1e15, 1e15 + 1, 9007199254740991.0,
                                9007199254740992.0, 1e16, 1e20, 0.5, 1.5, 2.000001, 123456.75, 1e300};
  uint64_t seed = 0x9E3779B97F4A7C15ull;
  auto next = [&] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull; };
  for (int digits = 1; digits <= 17; ++digits)
    for (int i = 0; i < 200; ++i) {
      double v = 0;
      for (int d = 0; d < digits; ++d) v = v * 10 + double((next() >> 59) % 10);
      values.push_back(v);
      // The neighbours of a whole number are mostly not whole and must not be written as if they
      // were. For large values they are whole numbers themselves.
      values.push_back(std::nextafter(v, 0.0));
      values.push_back(std::nextafter(v, 1e300));
    }
  for (const double v : values)
    for (const double signedValue : {v, -v})
      for (const int significantDigits : {7, 11, 15, 1, 16, 17})
        EXPECT_EQ(TVAFieldCodec::FormatNumber(signedValue, significantDigits), general(signedValue, significantDigits))
            << std::setprecision(17) << signedValue << " " << significantDigits;
}

// A decimal text reads as the C locale reads the same digits, whatever their count, places,
// sign and separators: the short ones are taken without the detour through the C text.
TEST(FieldCodec, DecimalTextsReadAsTheCLocaleReadsThem) {
  const char* const fixed[] = {"0",         "-0,00",          "2,675",          "0,1",     "1.234,56",
                               "+19,99",    "123456789012345", "9999999999,99999", ",5",      "7,",
                               "0,000000000000001", "1234567890123456", "12345678901234,56", "1.5", "3.000.000"};
  std::vector<std::string> texts(std::begin(fixed), std::end(fixed));
  uint64_t seed = 0x2545F4914F6CDD1Dull;
  auto next = [&] { return seed = seed * 6364136223846793005ull + 1442695040888963407ull; };
  for (int i = 0; i < 20000; ++i) {
    // The top four random bits give 0 to 15, so a text has 1 to 16 digits.
    const int digits = 1 + int(next() >> 60) % 17;
    std::string t = (next() >> 63) ? "-" : "";
    // The place runs from 0 to the digit count. At either end no comma is written, so whole
    // numbers occur as well.
    const int point = int(next() >> 59) % (digits + 1);
    for (int d = 0; d < digits; ++d) {
      if (d == point && d > 0) t += ',';
      t += char('0' + int(next() >> 58) % 10);
    }
    texts.push_back(t);
  }
  for (const std::string& t : texts) {
    double got = 0;
    ASSERT_TRUE(TVAFieldCodec::ParseNumber(QString::fromStdString(t), got)) << t;
    QString c = QString::fromStdString(t);
    // With a comma, points are grouping and must go before the comma becomes the point, or the
    // decimal point would be removed with them. Without a comma, several points are grouping, so
    // "3.000.000" is three million, while the single one in "1.5" is the decimal point.
    if (c.contains(QLatin1Char(','))) {
      c.remove(QLatin1Char('.'));
      c.replace(QLatin1Char(','), QLatin1Char('.'));
    } else if (c.count(QLatin1Char('.')) > 1) {
      c.remove(QLatin1Char('.'));
    }
    if (c.startsWith(QLatin1Char('+'))) c = c.mid(1);
    if (c.startsWith(QLatin1Char('.')) || c.startsWith(QLatin1String("-."))) c.insert(c.indexOf(QLatin1Char('.')), QLatin1Char('0'));
    bool ok = false;
    const double expected = c.toDouble(&ok);
    ASSERT_TRUE(ok) << t << " " << c.toStdString();
    // Needed beside the equality below, which treats -0.0 and 0.0 as the same and would let
    // "-0,00" lose its sign.
    EXPECT_EQ(std::signbit(got), std::signbit(expected)) << t;
    EXPECT_EQ(got, expected) << t;
  }
}

// A text that is no value of a number, date or flag field is refused and the field keeps what it
// held: "abc", "NaN" or "1e300" typed over an amount must not leave 0 behind the caller's back.
TEST(FieldCodec, ARefusedTextLeavesTheFieldsOldValue) {
  struct {
    const char* Label;
    TVAFieldType Type;
    int Size;
    const char* Old;
  } fields[] = {{"real6", TVAFieldType::Real6, 6, "1234,5"}, {"float8", TVAFieldType::Float, 8, "12,25"},
                {"float4", TVAFieldType::Float, 4, "0,5"},   {"integer", TVAFieldType::Integer, 4, "42"},
                {"date", TVAFieldType::Date, 4, "17.12.2026"}};
  for (const auto& c : fields) {
    TVAField f;
    f.Type = c.Type;
    f.Size = c.Size;
    f.Offset = 1;
    uint8_t record[12] = {};
    ASSERT_TRUE(TVAFieldCodec::FromText(f, record, sizeof record, QString::fromUtf8(c.Old), cpOem)) << c.Label;
    const QString before = TVAFieldCodec::ToText(f, record, sizeof record, cpOem);
    // The list mixes plain words, a number followed by letters, a value too large for the smaller
    // types and "1e4000", which no double can hold.
    for (const char* bad : {"abc", "NaN", "1e300", "1e4000", "12abc"}) {
      if (c.Type == TVAFieldType::Float && c.Size == 8 && std::string(bad) == "1e300") continue;  // a double holds it
      EXPECT_FALSE(TVAFieldCodec::FromText(f, record, sizeof record, QString::fromUtf8(bad), cpOem)) << c.Label << " " << bad;
      EXPECT_EQ(TVAFieldCodec::ToText(f, record, sizeof record, cpOem), before) << c.Label << " " << bad;
    }
    // An empty text still clears it, and taken values are written.
    EXPECT_TRUE(TVAFieldCodec::FromText(f, record, sizeof record, QString(), cpOem));
    // Shows that the field was really cleared. This needs an Old text that differs from the
    // cleared one, so a new row must not start from 0.
    EXPECT_NE(TVAFieldCodec::ToText(f, record, sizeof record, cpOem), before) << c.Label;
  }
  // The integer path keeps to the same rule: 300 does not fit one signed byte, so the 7 written
  // before must remain.
  TVAField i;
  i.Type = TVAFieldType::Integer;
  i.Size = 1;
  uint8_t r[1] = {};
  ASSERT_TRUE(TVAFieldCodec::FromInteger(i, r, 1, 7, cpOem));
  EXPECT_FALSE(TVAFieldCodec::FromInteger(i, r, 1, 300, cpOem));
  EXPECT_EQ(TVAFieldCodec::ToText(i, r, 1, cpOem), QStringLiteral("7"));
}
