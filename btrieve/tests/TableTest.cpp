// The table dataset on real data files of the engine: opening and its failures, the
// status check, record definitions, keys from the file and decoding of every type.

#include "BTRVAPI32.h"
#include "BTRVTables.h"
#include "DDFWriter.h"
#include "DataFileMaker.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <cstring>

using namespace btrv;
using namespace btrvtest;

namespace {

// Switches the libraries' revision for the life of a block, so an early return from a failed
// assertion still resets it. The destructor sets false, not the earlier value, so an inner scope
// would also end the effect of an outer one.
struct TableRevisionScope {
  explicit TableRevisionScope(bool on) { SetBtrvLibrariesRevision(on); }
  ~TableRevisionScope() { SetBtrvLibrariesRevision(false); }
};

// Writes the value in the machine's own byte order, low byte first on the platform the engine runs
// on. memcpy is used because field offsets such as 45 or 51 are not aligned for their types.
// Nothing checks the end of the record, so offset + sizeof(T) must stay within it.
template <typename T>
void Put(QByteArray& rec, int offset, T v) {
  std::memcpy(rec.data() + offset, &v, sizeof(T));
}
// Takes two hex digits per byte in the order the bytes stand in the file, so multi-byte numbers
// are written low byte first. The caller keeps offset plus byte count within the record.
void PutBytes(QByteArray& rec, int offset, const char* hex) {
  QByteArray b = QByteArray::fromHex(hex);
  std::memcpy(rec.data() + offset, b.constData(), b.size());
}

// The last field, Opt, starts at 91 and takes 5 bytes, which gives 96.
constexpr int kTypesLength = 96;

// Fields of the types file: offsets as designed (foManual).
void DefineTypes(TBTRVTable& t) {
  // With manual offsets each field needs its own SetOffset. The gaps and the order of the fields
  // are then free, and the offsets must match those at which MakeTypesFile writes.
  t.SetOffsets(foManual);
  TBTRVFields& f = t.BTRVFields();
  // A size of -1 stands for no size given. It is passed for the types whose width is fixed, while
  // strings and BCD name their bytes.
  auto add = [&](const char* name, TBTRVDataType type, int offset, int size = -1) -> TBTRVField& {
    TBTRVField& x = f.Add(QString::fromLatin1(name), type, size);
    x.SetOffset(uint16_t(offset));
    return x;
  };
  add("Nr", btInteger, 0);
  add("Name", btString, 4, 10);
  add("LName", btLString, 14, 6);
  add("ZName", btZString, 20, 6);
  add("Datum", btDate, 26);
  add("Zeit", btTime, 30);
  add("Stamp", btTimeStamp, 34);
  // Three bytes hold five digits and a sign. With two decimals the digits 01234 read as 12.34.
  add("Betrag", btBCD, 42, 3).SetDecimals(2);
  add("Preis", btReal48, 45);
  add("Menge", btDouble, 51);
  add("Wert", btSingle, 59);
  add("Kurs", btCurrency, 63);
  add("Flags", btByte, 71);
  // The two records put 0x14 and 0x0B into this byte. The first has bits 2 and 4 set and must read
  // as true, the second has bits 0, 1 and 3 set and must read as false, so neighbouring bits must
  // not leak in.
  add("Bit", btBit, 72).SetOffsetBit(4);
  add("Aktiv", btSmallBool, 73);
  add("Klein", btSmallInt, 74);
  add("Wort", btWord, 76);
  add("Gross", btInt64, 78);
  add("Kard", btCardinal, 86);
  // A true null field keeps its null flag in the byte before its data. Kard ends at 89, so byte 90
  // is left free for the flag and the text starts at 91.
  add("Opt", btString, 91, 5).SetTrueNull(true);
}

// Gives each test its own temporary directory, which is removed with the fixture, so data files of
// one test cannot disturb another. Without the engine library the tests are skipped rather than
// failed.
class BTRVTableTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!EngineAvailable()) GTEST_SKIP() << "engine library not available";
    ASSERT_TRUE(dir.isValid());
  }
  QString Path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }

  // Builds a file of two records for DefineTypes: the first holds an ordinary value for nearly
  // every type, the second mostly the values that read as null. It uses EXPECT instead of ASSERT
  // because ASSERT cannot be used in a function that returns a value.
  QString MakeTypesFile() {
    QString path = Path(QStringLiteral("TYPES.DAT"));
    // A key segment is given as position, length, flags and type. The position counts from 1, so
    // this unique key covers the four bytes of Nr at offset 0.
    EXPECT_EQ(CreateDataFile(path, kTypesLength, {{{1, 4, 0, 1}}}), 0);
    QByteArray a(kTypesLength, '\0');
    Put<int32_t>(a, 0, 1);
    // A fixed string is padded with blanks to its full 10 bytes and has no terminator; decoding
    // must strip the blanks.
    std::memcpy(a.data() + 4, "ABC       ", 10);
    // The first byte is the length 3, the letters follow it.
    PutBytes(a, 14, "0358595a");  // lstring XYZ
    // Only the letters are copied; the zeros the record was filled with serve as terminator.
    std::memcpy(a.data() + 20, "Zed", 3);
    // Day 0x1f = 31, month 0x0c = 12, then the year low byte first: 0x07d0 = 2000.
    PutBytes(a, 26, "1f0cd007");  // 31.12.2000
    // The smallest unit comes first: 0x19 = 25 hundredths, 0x0f = 15 seconds, 0x1e = 30 minutes,
    // 0x0c = 12 hours.
    PutBytes(a, 30, "190f1e0c");  // 12:30:15.25
    // 2.1.2001 03:00:00 as a timestamp: (ms - 93600000) * 10000
    double ms = double(DateToDayNumber(QDate(2001, 1, 2))) * MsPerDay + 3 * 3600000.0;
    // The difference is cast to an integer before the multiplication, so the step to units of 100
    // nanoseconds is exact; as a double the product could lose its last digits.
    Put<int64_t>(a, 34, int64_t(ms - TimeStampBaseMs) * 10000);
    PutBytes(a, 42, "01234f");        // 12.34
    // In a Real48 the first byte is the exponent with a bias of 129. 0x81 is 129, so the factor is
    // 2 to the power 0 and the empty mantissa gives 1.0.
    PutBytes(a, 45, "810000000000");  // 1.0
    Put<double>(a, 51, 2.5);
    Put<float>(a, 59, -7.5f);
    // Currency is an integer with four implied decimals: 15000 / 10000 = 1.5.
    Put<int64_t>(a, 63, 15000);  // 1.5
    // Above 127 on purpose: read as a signed byte it would come out as -56.
    a[71] = char(200);
    a[72] = 0x14;
    // Not 1, to show that a boolean field accepts another non-zero value as true.
    a[73] = 0x02;
    Put<int16_t>(a, 74, -5);
    // Above 32767 on purpose: read as a signed word it would be -536.
    Put<uint16_t>(a, 76, 65000);
    Put<int64_t>(a, 78, -3);
    Put<uint32_t>(a, 86, 7);
    a[90] = 1;  // Opt is null
    std::memcpy(a.data() + 91, "     ", 5);

    // Fields not written here stay all zero, and for Name and Stamp this alone must read as null.
    // Several numeric types have a special value for null instead, written below.
    QByteArray b(kTypesLength, '\0');
    Put<int32_t>(b, 0, 2);
    PutBytes(b, 26, "1f02d007");  // 31 February: null
    Put<int32_t>(b, 30, 0);       // midnight: null
    // Exponent byte 1 and the sign bit in the last byte make the negative Real48 closest to zero
    // with an empty mantissa. The field must report it as null and not as a number.
    PutBytes(b, 45, "010000000080");
    Put<double>(b, 51, -1e308);
    // Low byte first this is 0x80800001, a negative single just beyond the smallest normal one. It
    // is written as bytes because the exact bit pattern counts as null.
    PutBytes(b, 59, "01008080");
    // As currency this is 999999999999, which the field reads as null.
    Put<int64_t>(b, 63, 9999999999990000LL);
    b[72] = 0x0B;
    // Byte 90 stays 0, so Opt is not null here, unlike in the first record.
    std::memcpy(b.data() + 91, "Hallo", 5);
    EXPECT_EQ(InsertRecords(path, {a, b}), 0);
    return path;
  }

  QTemporaryDir dir;
};

}  // namespace

TEST_F(BTRVTableTest, DecodesEveryTypeFromTheFile) {
  QString path = MakeTypesFile();
  TBTRVTable t;
  t.SetName(QStringLiteral("TabTypes"));
  t.SetTableName(path);
  DefineTypes(t);
  t.Open();
  ASSERT_TRUE(t.Active());
  EXPECT_EQ(t.RecordSize(), kTypesLength);
  EXPECT_EQ(t.RecordCount(), 2);
  EXPECT_EQ(t.FieldCount(), t.BTRVFields().Count());

  // Field names are found whatever their letter case: the next line asks for "nr" while the field
  // was added as "Nr".
  auto F = [&](const char* n) -> TField& { return t.FieldByName(QString::fromLatin1(n)); };
  EXPECT_EQ(F("nr").AsInteger(), 1);
  EXPECT_EQ(F("Name").AsString(), QStringLiteral("ABC"));
  EXPECT_EQ(F("LName").AsString(), QStringLiteral("XYZ"));
  EXPECT_EQ(F("ZName").AsString(), QStringLiteral("Zed"));
  EXPECT_EQ(F("Datum").AsDateTime().date(), QDate(2000, 12, 31));
  EXPECT_EQ(F("Datum").AsString(), QStringLiteral("31.12.2000"));
  EXPECT_EQ(F("Zeit").AsDateTime().time(), QTime(12, 30, 15, 250));
  EXPECT_EQ(F("Stamp").AsDateTime(), QDateTime(QDate(2001, 1, 2), QTime(3, 0)));
  EXPECT_DOUBLE_EQ(F("Betrag").AsFloat(), 12.34);
  // The text form uses the decimal comma and the field's two decimals.
  EXPECT_EQ(F("Betrag").AsString(), QStringLiteral("12,34"));
  EXPECT_DOUBLE_EQ(F("Preis").AsFloat(), 1.0);
  EXPECT_DOUBLE_EQ(F("Menge").AsFloat(), 2.5);
  EXPECT_DOUBLE_EQ(F("Wert").AsFloat(), -7.5);
  EXPECT_DOUBLE_EQ(F("Kurs").AsFloat(), 1.5);
  EXPECT_EQ(F("Flags").AsInteger(), 200);
  EXPECT_TRUE(F("Bit").AsBoolean());
  EXPECT_TRUE(F("Aktiv").AsBoolean());
  EXPECT_EQ(F("Klein").AsInteger(), -5);
  EXPECT_EQ(F("Wort").AsInteger(), 65000);
  EXPECT_DOUBLE_EQ(F("Gross").AsFloat(), -3.0);
  EXPECT_EQ(F("Kard").AsInteger(), 7);
  EXPECT_TRUE(F("Opt").IsNull());
  EXPECT_FALSE(F("Name").IsNull());
  EXPECT_EQ(F("Nr").Value(), QVariant(1));

  t.Next();
  ASSERT_FALSE(t.Eof());
  EXPECT_EQ(F("Nr").AsInteger(), 2);
  // These fields are null for different reasons: an impossible date, midnight as a time, the
  // special values of the four numeric types, and zero bytes in Name and Stamp.
  for (const char* n : {"Datum", "Zeit", "Preis", "Menge", "Wert", "Kurs", "Name", "Stamp"})
    EXPECT_TRUE(F(n).IsNull()) << n;
  EXPECT_FALSE(F("Bit").AsBoolean());
  EXPECT_FALSE(F("Aktiv").AsBoolean());
  EXPECT_EQ(F("Opt").AsString(), QStringLiteral("Hallo"));
  // A null field gives an invalid variant, not a default date.
  EXPECT_FALSE(F("Datum").Value().isValid());
  // The file has two records, so this step from the second one must reach the end.
  t.Next();
  EXPECT_TRUE(t.Eof());
}

TEST_F(BTRVTableTest, WritingFieldsNeedsEditModeAndEncodes) {
  QString path = MakeTypesFile();
  TBTRVTable t;
  t.SetTableName(path);
  DefineTypes(t);
  t.Open();
  // Open leaves the table browsing, where a setter must throw. FAIL returns from the test if it
  // does not, so the steps below never run on a table in the wrong state.
  try {
    t.FieldByName(QStringLiteral("Nr")).SetAsInteger(5);
    FAIL();
  } catch (const EDatabaseError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Dataset not in edit mode."));
  }
  t.Edit();
  ASSERT_EQ(t.State(), dsEdit);
  // From here on values go into the edited record and are read back from it without a Post, so the
  // checks cover encoding and decoding together.
  auto F = [&](const char* n) -> TField& { return t.FieldByName(QString::fromLatin1(n)); };
  F("Datum").SetAsDateTime(QDateTime(QDate(1999, 2, 28), QTime(0, 0)));
  F("Zeit").SetAsString(QStringLiteral("08:15:00"));
  // The text is read in the German form, with the comma as decimal sign. As BCD with two decimals
  // this is 50 with a negative sign, read back as -0.5.
  F("Betrag").SetAsString(QStringLiteral("-0,5"));
  F("Name").SetAsString(QString::fromUtf8("Müller"));
  F("Nr").Clear();
  // Opt starts as null in this record, so writing a text must also clear its null flag and not
  // just fill the five bytes.
  F("Opt").SetAsString(QStringLiteral("x"));
  F("Bit").SetAsBoolean(false);
  EXPECT_TRUE(t.Modified());
  EXPECT_EQ(F("Datum").AsString(), QStringLiteral("28.02.1999"));
  EXPECT_EQ(F("Zeit").AsDateTime().time(), QTime(8, 15));
  EXPECT_DOUBLE_EQ(F("Betrag").AsFloat(), -0.5);
  EXPECT_EQ(F("Name").AsString(), QString::fromUtf8("Müller"));
  EXPECT_TRUE(F("Nr").IsNull());
  EXPECT_FALSE(F("Opt").IsNull());
  EXPECT_FALSE(F("Bit").AsBoolean());
  // A text that is not a number must raise an error instead of being stored as 0.
  EXPECT_THROW(F("Klein").SetAsString(QStringLiteral("abc")), EDatabaseError);
  // Cancel throws the edited values away, so the record again shows what the file holds: 1 and
  // ABC.
  t.Cancel();
  EXPECT_EQ(t.State(), dsBrowse);
  EXPECT_EQ(F("Nr").AsInteger(), 1);
  EXPECT_EQ(F("Name").AsString(), QStringLiteral("ABC"));
}

// Days and times of day go in and out as values without a local date and time: what they
// read back as must be what the local date and time gave, for every edge of the day.
TEST_F(BTRVTableTest, DateAndTimeValuesAgreeWithTheLocalDateAndTime) {
  QString path = MakeTypesFile();
  TBTRVTable t;
  t.SetTableName(path);
  DefineTypes(t);
  t.Open();
  auto F = [&](const char* n) -> TField& { return t.FieldByName(QString::fromLatin1(n)); };
  // A date field gives a QDate and a time field a QTime, not a QDateTime with a filler for the
  // other half.
  EXPECT_EQ(F("Datum").Value(), QVariant(QDate(2000, 12, 31)));
  EXPECT_EQ(F("Zeit").Value(), QVariant(QTime(12, 30, 15, 250)));
  t.Edit();
  // Chosen for their edges: the base day of the date and time values, the days around it and the
  // Unix epoch, and the two Sundays in 2026 on which summer time begins and ends in Central
  // Europe. A detour through local time could slip by an hour or a day there.
  const QDate days[] = {QDate(1899, 12, 30), QDate(1900, 1, 1), QDate(1970, 1, 1), QDate(2026, 3, 29),
                        QDate(2026, 10, 25), QDate(2099, 12, 31)};
  for (const QDate& d : days) {
    F("Datum").SetValue(d);
    EXPECT_EQ(F("Datum").Value().toDate(), d);
    EXPECT_EQ(F("Datum").Value().toDate(), F("Datum").AsDateTime().date());
    // A timestamp field that is given only a date takes midnight of that day.
    F("Stamp").SetValue(d);
    EXPECT_EQ(F("Stamp").AsDateTime(), QDateTime(d, QTime(0, 0)));
  }
  // (the field holds hundredths; midnight is its empty value)
  const QTime times[] = {QTime(0, 0, 0, 10), QTime(2, 30), QTime(12, 30, 15, 250), QTime(23, 59, 58)};
  for (const QTime& time : times) {
    F("Zeit").SetValue(time);
    EXPECT_EQ(F("Zeit").Value().toTime(), time);
    EXPECT_EQ(F("Zeit").Value().toTime(), F("Zeit").AsDateTime().time());
  }
  // An invalid time and midnight must store the same through SetValue as through SetAsDateTime. Qt
  // turns an invalid time into midnight when it is paired with a valid date.
  for (const QTime& time : {QTime(), QTime(0, 0)}) {
    F("Zeit").SetAsDateTime(QDateTime(QDate(1899, 12, 30), time));
    const QVariant before = F("Zeit").Value();
    // Noon is written in between, so that a SetValue which did nothing would be noticed.
    F("Zeit").SetValue(QTime(12, 0));
    F("Zeit").SetValue(time);
    EXPECT_EQ(F("Zeit").Value(), before);
  }
  F("Datum").SetValue(QDate());
  EXPECT_TRUE(F("Datum").IsNull());
  // texts: the forms a date and time field takes, each read back as the local date and time
  const struct {
    const char* field;
    const char* text;
    QDateTime expected;
  } texts[] = {
      {"Datum", "31.12.2000", QDateTime(QDate(2000, 12, 31), QTime(0, 0))},
      {"Datum", " 1.2.2001 ", QDateTime(QDate(2001, 2, 1), QTime(0, 0))},
      {"Stamp", "02.01.2001 03:00", QDateTime(QDate(2001, 1, 2), QTime(3, 0))},
      {"Stamp", "29.03.2026 02:30:15", QDateTime(QDate(2026, 3, 29), QTime(2, 30, 15))},
      {"Stamp", "28.02.1999", QDateTime(QDate(1999, 2, 28), QTime(0, 0))},
      {"Zeit", "12:30", QDateTime(QDate(1899, 12, 30), QTime(12, 30))},
      {"Zeit", "08:15:00", QDateTime(QDate(1899, 12, 30), QTime(8, 15))},
  };
  // Texts are read day first, so 1.2.2001 is the first of February, and single digits and outer
  // blanks are accepted. A date alone gets midnight, a time alone gets the base day 30.12.1899.
  for (const auto& c : texts) {
    F(c.field).SetAsString(QString::fromLatin1(c.text));
    EXPECT_EQ(F(c.field).AsDateTime(), c.expected) << c.text;
  }
  // A day out of range, an hour out of range, text left over after a valid time, and a word. Each
  // must be refused as a whole; a partly read value would store a wrong timestamp.
  for (const char* bad : {"32.01.2001", "01.01.2001 25:00", "01.01.2001 08:00 x", "heute"})
    EXPECT_THROW(F("Stamp").SetAsString(QString::fromLatin1(bad)), EDatabaseError) << bad;
  t.Cancel();
}

TEST_F(BTRVTableTest, OemTextIsConverted) {
  QString path = Path(QStringLiteral("OEM.DAT"));
  // Two bytes for the number and ten for the text.
  ASSERT_EQ(CreateDataFile(path, 12, {{{1, 2, 0, 1}}}), 0);
  QByteArray r(12, '\0');
  Put<int16_t>(r, 0, 1);
  // The literal is split before the e because e is a hex digit and would otherwise become part of
  // the escape. In code page 437 0x94 is ö and 0xE1 is ß; the terminator comes from the zero fill.
  std::memcpy(r.data() + 2, "Gr\x94\xE1" "e", 5);
  ASSERT_EQ(InsertRecords(path, {r}), 0);
  TBTRVTable t;
  t.SetTableName(path);
  t.BTRVFields().Add(QStringLiteral("Nr"), btSmallInt);
  t.BTRVFields().Add(QStringLiteral("Text"), btZString, 10);
  t.SetConvertStrings(csConvertOEM);
  t.Open();
  EXPECT_EQ(t.FieldByName(QStringLiteral("Text")).AsString(), QString::fromUtf8("Größe"));
  t.Close();
  t.SetConvertStrings(csNoConvert);
  t.Open();
  // Without conversion the same bytes are taken as Windows characters: 0x94 is a closing quotation
  // mark and 0xE1 is á.
  EXPECT_EQ(t.FieldByName(QStringLiteral("Text")).AsString(), QString::fromUtf8("Gr\u201D\u00E1e"));
  t.Close();
  // The conversion hook replaces the code page settings.
  t.OnConvertCP = [](TBTRVTable*, bool toOEM, const QByteArray& s) {
    return toOEM ? s : QByteArray("hook:") + s.left(2);
  };
  t.Open();
  EXPECT_EQ(t.FieldByName(QStringLiteral("Text")).AsString(), QStringLiteral("hook:Gr"));
}

namespace {

// The text fields' table of the two cases below: a number, String[8], ZString[8], LString[8]
// and with wide a String[20], in the conversion and code pages given.
void DesignTextFieldsTable(TBTRVTable& t, const QString& path, TConvertStrings mode, TCodePage data,
                           TCodePage presentation, bool wide) {
  // No offsets are set, so the fields follow each other in the order they are added: S at 2, Z at
  // 10, L at 18 and W at 27. The record is 27 bytes long, or 47 with W, and the test files are
  // laid out to match.
  t.SetTableName(path);
  t.BTRVFields().Add(QStringLiteral("Nr"), btSmallInt);
  t.BTRVFields().Add(QStringLiteral("S"), btString, 8);
  t.BTRVFields().Add(QStringLiteral("Z"), btZString, 8);
  // Nine bytes: the length byte and up to eight characters.
  t.BTRVFields().Add(QStringLiteral("L"), btLString, 9);
  if (wide) t.BTRVFields().Add(QStringLiteral("W"), btString, 20);
  t.SetConvertStrings(mode);
  t.SetCPData(data);
  t.SetCPPresentation(presentation);
}

}  // namespace

// AsString reads a text field straight from the record: for every kind of text field, byte
// pattern and conversion it gives what the value buffer's path gives.
TEST_F(BTRVTableTest, TextsReadStraightFromTheRecordAsThroughTheValueBuffer) {
  QString path = Path(QStringLiteral("TEXTS.DAT"));
  ASSERT_EQ(CreateDataFile(path, 27, {{{1, 2, 0, 1}}}), 0);
  // Patterns with a zero byte inside need their length given, since QByteArray would otherwise
  // stop at the first zero.
  const QByteArray patterns[] = {QByteArray("ABC"),          QByteArray(),           QByteArray("A\x01" "B"),
                                 QByteArray("Gr\x94\xE1" "e"), QByteArray("[\\]{}|~"), QByteArray("AB \t  "),
                                 QByteArray("ABCDEFGH"),     QByteArray("  x"),
                                 QByteArray("\xE4\xF6\xFC\xDF"), QByteArray("\x8E\x99\x9A\x81"), QByteArray("A\x7F" "B"),
                                 QByteArray("AB\0CD", 5),   QByteArray("\0AB", 3), QByteArray("        ")};
  std::vector<QByteArray> records;
  // The key on the number allows no duplicates, so it rises with each record. Key order and the
  // order of insertion are then the same.
  int16_t nr = 0;
  for (const QByteArray& text : patterns) {
    QByteArray r(27, '\0');
    Put<int16_t>(r, 0, ++nr);
    // An empty pattern leaves all three fields as zero bytes. This is a different case from the
    // pattern of eight blanks, which fills them.
    if (!text.isEmpty()) {
      // The last argument cuts longer texts, so exactly eight bytes are copied from the result.
      QByteArray blankPadded = text.leftJustified(8, ' ', true);
      std::memcpy(r.data() + 2, blankPadded.constData(), 8);         // String[8]
      // A pattern of eight bytes leaves no room for a terminator. The next byte is already the
      // length byte of L, so a read that does not stop at the field's end would show it.
      std::memcpy(r.data() + 10, text.constData(), std::min<qsizetype>(text.size(), 8));  // ZString[8]
      r[18] = char(std::min<qsizetype>(text.size(), 7));            // LString[8]
      std::memcpy(r.data() + 19, text.constData(), std::min<qsizetype>(text.size(), 7));
    }
    records.push_back(r);
  }
  QByteArray longer(27, '\0');
  Put<int16_t>(longer, 0, ++nr);
  // L is the last field, so trusting a length of 255 would read far beyond the 27 bytes of the
  // record. The length has to be limited to the eight bytes that follow.
  longer[18] = char(0xFF);  // a length beyond the field
  std::memcpy(longer.data() + 19, "LANGLANG", 8);
  records.push_back(longer);
  ASSERT_EQ(InsertRecords(path, records), 0);

  struct Conversion {
    TConvertStrings Mode;
    TCodePage Data, Presentation;
  };
  // No conversion, OEM, and the SVN table once with different code pages for data and presentation
  // and once with the same one.
  for (const Conversion c : {Conversion{csNoConvert, cp437, cp437}, Conversion{csConvertOEM, cp437, cp437},
                             Conversion{csConvertSVN, cp437, cp1250}, Conversion{csConvertSVN, cp852, cp852}}) {
    TBTRVTable t;
    DesignTextFieldsTable(t, path, c.Mode, c.Data, c.Presentation, false);
    t.Open();
    int seen = 0;
    for (t.First(); !t.Eof(); t.Next(), ++seen) {
      for (const char* name : {"S", "Z", "L"}) {
        const TField& f = t.FieldByName(QString::fromLatin1(name));
        // The extra zero byte ends the text even when a field fills its whole size, so the
        // QByteArray built from the pointer below stops in time.
        QByteArray buffer(f.DataSize() + 1, '\0');
        // GetData returns false for a null field, which stands for an empty text here. QString
        // compares null and empty as equal, so this test does not tell them apart; the next one
        // does.
        const QString expected = f.GetData(buffer.data()) ? t.DecodeText(QByteArray(buffer.constData())) : QString();
        EXPECT_EQ(f.AsString(), expected) << name << " record " << seen + 1 << " mode " << int(c.Mode);
      }
    }
    // Without this check a loop that ends early would pass with records never compared.
    EXPECT_EQ(seen, int(records.size()));
    t.Close();
  }
}

// The texts a field gives, case by case, in the three ways the files keep their texts: the
// Windows set as stored, the OEM set shown as Windows, the SVN table over code page 437 shown as
// 1250. Padding, zero bytes, trailing blanks and control bytes, umlauts of either set, and which
// empty fields read as null.
TEST_F(BTRVTableTest, TextsOfFieldsCaseByCase) {
  QString path = Path(QStringLiteral("TEXTCASES.DAT"));
  ASSERT_EQ(CreateDataFile(path, 47, {{{1, 2, 0, 1}}}), 0);
  // Each name is the offset of its field, so one number in a case says both where the bytes go
  // and, further down, which field to read.
  enum { S = 2, Z = 10, L = 18, W = 27 };  // String[8], ZString[8], LString[9], String[20] and their offsets
  const struct {
    int Field;
    QByteArray Bytes;  // the field's bytes, zeros after them
    // A nullptr is expected only where the whole field is zero. A zero first byte followed by
    // others, or a field of blanks, gives an empty text that is not null.
    const char* Windows;
    // 0xDF is a block character in code page 437 that the Windows set lacks, so it becomes a
    // question mark. 0x94 and 0xE1 turn into ö and ß.
    const char* Oem;
    // The SVN table replaces brackets and braces by letters: A[B]{x} becomes AŠBĆšxć. Bytes above
    // 127 are shown as in the Windows column.
    const char* Svn;  // UTF-8; nullptr: null
  } cases[] = {
      {S, QByteArray("Haus    "), "Haus", "Haus", "Haus"},
      {S, QByteArray("  Haus  "), "  Haus", "  Haus", "  Haus"},
      {S, QByteArray("AB \t\x01\x1F  "), "AB", "AB", "AB"},
      {S, QByteArray("AB\0CD   ", 8), "AB", "AB", "AB"},
      {S, QByteArray("\0ABC", 4), "", "", ""},
      {S, QByteArray(), nullptr, nullptr, nullptr},
      {S, QByteArray("        "), "", "", ""},
      {S, QByteArray("ABCDEFGH"), "ABCDEFGH", "ABCDEFGH", "ABCDEFGH"},
      {S, QByteArray("A[B]{x}"), "A[B]{x}", "A[B]{x}", "AŠBĆšxć"},
      {S, QByteArray("Gr\x94\xE1" "e"), "Gr”áe", "Größe", "Gr”áe"},
      {S, QByteArray("\x8E\x99\x9A\x81 "), "Ž™š\u0081", "ÄÖÜü", "Ž™š\u0081"},
      {S, QByteArray("Gr\xF6\xDF" "e"), "Größe", "Gr÷?e", "Größe"},
      {S, QByteArray("A\x7F" "B\x01"), "A\u007FB", "A\u007FB", "A\u007FB"},
      {Z, QByteArray("Haus  "), "Haus  ", "Haus  ", "Haus  "},
      {Z, QByteArray("ABCDEFGH"), "ABCDEFGH", "ABCDEFGH", "ABCDEFGH"},
      {Z, QByteArray("AB\x01"), "AB\x01", "AB\x01", "AB\x01"},
      {Z, QByteArray("\0\0\0X", 4), "", "", ""},
      {Z, QByteArray(), nullptr, nullptr, nullptr},
      {Z, QByteArray("\x84\x94\x81"), "„”\u0081", "äöü", "„”\u0081"},
      {L, QByteArray("\x04" "HausXY"), "Haus", "Haus", "Haus"},
      {L, QByteArray("\xFF" "LANGLANG"), "LANGLANG", "LANGLANG", "LANGLANG"},
      {L, QByteArray("\0AB", 3), "", "", ""},
      {L, QByteArray(), nullptr, nullptr, nullptr},
      {L, QByteArray("\x05" "A\0BCD", 6), "A", "A", "A"},
      {L, QByteArray("\x04" "  x "), "  x ", "  x ", "  x "},
      {L, QByteArray("\x03\x84\x94\x81"), "„”\u0081", "äöü", "„”\u0081"},
      {W, QByteArray("Lindenstra\xDF" "e 12     "), "Lindenstraße 12", "Lindenstra?e 12", "Lindenstraße 12"},
      {W, QByteArray("Geb\x84ude 12/3"), "Geb„ude 12/3", "Gebäude 12/3", "Geb„ude 12/3"},
      {W, QByteArray("X                   "), "X", "X", "X"},
      {W, QByteArray("ABCDEFGHIJKLMNOP\x84 \x01 "), "ABCDEFGHIJKLMNOP„", "ABCDEFGHIJKLMNOPä", "ABCDEFGHIJKLMNOP„"},
      {W, QByteArray("ABCDEFGH[x]  \t"), "ABCDEFGH[x]", "ABCDEFGH[x]", "ABCDEFGHŠxĆ"},
  };
  std::vector<QByteArray> records;
  int16_t nr = 0;
  for (const auto& c : cases) {
    QByteArray r(47, '\0');
    Put<int16_t>(r, 0, ++nr);
    // The bytes must not be longer than their field, or they would run into the next one. S and W
    // lose trailing blanks and control bytes when read, while Z and L keep their trailing blanks.
    std::memcpy(r.data() + c.Field, c.Bytes.constData(), size_t(c.Bytes.size()));
    records.push_back(r);
  }
  ASSERT_EQ(InsertRecords(path, records), 0);
  const struct {
    TConvertStrings Mode;
    TCodePage Data, Presentation;
  } modes[] = {{csNoConvert, cp437, cp437}, {csConvertOEM, cp437, cp437}, {csConvertSVN, cp437, cp1250}};
  // m chooses both the way of converting and the column of expected texts, so the order of modes
  // must stay the order of the columns Windows, Oem, Svn.
  for (int m = 0; m < 3; ++m) {
    TBTRVTable t;
    DesignTextFieldsTable(t, path, modes[m].Mode, modes[m].Data, modes[m].Presentation, true);
    t.Open();
    size_t i = 0;
    for (t.First(); !t.Eof(); t.Next(), ++i) {
      // Stops before cases is indexed past its end, should the file give more records than were
      // written.
      ASSERT_LT(i, std::size(cases));
      const auto& c = cases[i];
      const char* utf8 = m == 0 ? c.Windows : m == 1 ? c.Oem : c.Svn;
      const char* name = c.Field == S ? "S" : c.Field == Z ? "Z" : c.Field == L ? "L" : "W";
      const QString text = t.FieldByName(QString::fromLatin1(name)).AsString();
      // Checked apart from the text, because comparing two QStrings treats null and empty as
      // equal.
      EXPECT_EQ(text.isNull(), utf8 == nullptr) << "case " << i + 1 << " mode " << m;
      // The stored bytes, padding and all, in every way of converting: they are not converted.
      const int size = c.Field == S || c.Field == Z ? 8 : c.Field == L ? 9 : 20;
      // FieldBytes must give the whole field as it was inserted, including blanks, length byte and
      // zeros; the slice of the inserted record is the measure.
      EXPECT_EQ(t.FieldBytes(t.FieldByName(QString::fromLatin1(name))).toByteArray(), records[i].mid(c.Field, size))
          << "case " << i + 1 << " mode " << m;
      EXPECT_EQ(t.FieldBytes(t.FieldByName(QStringLiteral("Nr"))).toByteArray(), records[i].left(2));
      if (utf8) {
        EXPECT_EQ(text, QString::fromUtf8(utf8)) << "case " << i + 1 << " mode " << m << ": " << text.toStdString();
      }
    }
    EXPECT_EQ(i, std::size(cases));
  }
}

// Numbers as text: whole ones written as digits, the rest by the German form, every one as
// the locale would write it.
TEST_F(BTRVTableTest, NumbersAsTextInTheGermanForm) {
  QString path = Path(QStringLiteral("NUMBERS.DAT"));
  ASSERT_EQ(CreateDataFile(path, 10, {{{1, 2, 0, 1}}}), 0);
  // The values lie around the change of notation. With 15 digits 999999999999999 is still written
  // out, while 1e15 needs an exponent, as does -1e-5 at the small end.
  const double values[] = {0.0, -0.0, 5, -5, 1234567, 99999999999999.0, 999999999999999.0, 1e15, 2.5, -0.125, 1e300, -1e-5};
  std::vector<QByteArray> records;
  int16_t nr = 0;
  for (double v : values) {
    QByteArray r(10, '\0');
    Put<int16_t>(r, 0, ++nr);
    Put<double>(r, 2, v);
    records.push_back(r);
  }
  ASSERT_EQ(InsertRecords(path, records), 0);
  TBTRVTable t;
  t.SetTableName(path);
  t.BTRVFields().Add(QStringLiteral("Nr"), btSmallInt);
  t.BTRVFields().Add(QStringLiteral("Wert"), btDouble);
  t.Open();
  QLocale german(QLocale::German, QLocale::Germany);
  // Without this option the locale would write 1234567 as 1.234.567, which is not the form a field
  // gives.
  german.setNumberOptions(QLocale::OmitGroupSeparator);
  size_t i = 0;
  for (t.First(); !t.Eof(); t.Next(), ++i) {
    ASSERT_LT(i, std::size(values));
    EXPECT_EQ(t.FieldByName(QStringLiteral("Wert")).AsString(), german.toString(values[i], 'g', 15)) << values[i];
  }
  EXPECT_EQ(i, std::size(values));
}

TEST_F(BTRVTableTest, StatusCheckCases) {
  // No file is opened here: SetLastStatus puts the status in and CheckStatus judges it. After is
  // the status that must remain, whether or not an exception was raised.
  struct Case {
    int16_t Status;
    bool VarRecs;
    bool Raises;
    int16_t After;
  } cases[] = {
      {0, false, false, 0},  {4, false, false, 4},   {8, false, false, 8},   {9, false, false, 9},
      {43, false, false, 43}, {59, false, false, 59}, {64, false, false, 64}, {22, true, false, 0},
      {22, false, true, 22}, {2, false, true, 2},     {84, true, true, 84},   {103, true, true, 103},
  };
  for (const Case& c : cases) {
    TBTRVTable t;
    t.SetName(QStringLiteral("TabAdr"));
    t.SetTableName(QStringLiteral("KZ_ADR_1.DAT"));
    // With this flag status 22 is accepted and reset to 0; without it the same status raises and
    // stays. The flag does not help with 84, nor with 103 in this revision.
    if (c.VarRecs) t.SetFileFlags({VarRecs});
    t.SetLastStatus(c.Status);
    if (c.Raises) {
      try {
        t.CheckStatus();
        // Unlike FAIL this does not leave the test, so the remaining cases still run.
        ADD_FAILURE() << c.Status;
      } catch (const EBTRVException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("TabAdr (Status: %1 on KZ_ADR_1.DAT)").arg(c.Status));
      }
    } else {
      EXPECT_NO_THROW(t.CheckStatus()) << c.Status;
    }
    EXPECT_EQ(t.LastStatus(), c.After) << c.Status;
  }
  // The hook sees the status and may keep the exception back.
  TBTRVTable t;
  t.SetName(QStringLiteral("TabAdr"));
  t.SetTableName(QStringLiteral("KZ_ADR_1.DAT"));
  int16_t seen = 0;
  // Setting raise to false only keeps the exception back. The status itself is not reset and still
  // reads 2 afterwards.
  t.OnStatusError = [&](TBTRVTable* sender, int16_t status, bool& raise) {
    EXPECT_EQ(sender, &t);
    seen = status;
    raise = false;
  };
  t.SetLastStatus(2);
  EXPECT_NO_THROW(t.CheckStatus());
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(t.LastStatus(), 2);
  // The libraries' revision treats 103 like 22.
  TableRevisionScope r(true);
  TBTRVTable v;
  v.SetFileFlags({VarRecs});
  v.SetLastStatus(103);
  EXPECT_NO_THROW(v.CheckStatus());
  EXPECT_EQ(v.LastStatus(), 0);
}

TEST_F(BTRVTableTest, FormatErrorForm) {
  TBTRVTable t;
  t.SetName(QStringLiteral("TabAdr"));
  t.SetTableName(QStringLiteral("KZ_ADR_1.DAT"));
  // The form is name, colon, text, then the table name in brackets and a full stop. There is no
  // blank before the bracket, and the expected texts in the tests below rely on this.
  EXPECT_EQ(t.FormatError(QStringLiteral("Oops")), QStringLiteral("TabAdr: Oops(KZ_ADR_1.DAT)."));
}

TEST_F(BTRVTableTest, OpenFailuresAndTheirTexts) {
  QString path = Path(QStringLiteral("SMALL.DAT"));
  ASSERT_EQ(CreateDataFile(path, 8, {{{1, 4, 0, 1}}}), 0);
  // Gives the message of a failed opening, or a marker text if it succeeded, so both outcomes can
  // be compared as strings. A failed opening must leave the table inactive.
  auto openMessage = [](TBTRVTable& t) -> QString {
    try {
      t.Open();
    } catch (const EBTRVException& e) {
      EXPECT_FALSE(t.Active());
      return e.Message();
    }
    return QStringLiteral("<opened>");
  };
  {
    TBTRVTable t;
    t.SetName(QStringLiteral("T1"));
    QString missing = Path(QStringLiteral("NONE.DAT"));
    t.SetTableName(missing);
    // This message names neither the table nor its file in brackets; the libraries' revision
    // differs only in the missing full stop.
    EXPECT_EQ(openMessage(t), QStringLiteral("File : \"") + missing + QStringLiteral("\" doesn't exists."));
    TableRevisionScope r(true);
    EXPECT_EQ(openMessage(t), QStringLiteral("File : \"") + missing + QStringLiteral("\" doesn't exists"));
  }
  {
    TBTRVTable t;
    t.SetName(QStringLiteral("T1"));
    t.SetTableName(path);
    t.SetFileOwner(QStringLiteral("12345678"));
    EXPECT_EQ(openMessage(t), QStringLiteral("<opened>"));
    t.Close();
    // Eight characters are the limit, so the ninth makes the opening fail with a message of its
    // own, without a status.
    t.SetFileOwner(QStringLiteral("123456789"));
    EXPECT_EQ(openMessage(t), QStringLiteral("T1: Length of the FileOwner can't be more than 8 characters.(") + path +
                                  QStringLiteral(")."));
  }
  {
    // A path of 254 bytes opens, one of 255 does not (the engine's key buffer with the
    // terminator), in both revisions; the libraries' message has no full stop.
    QString base = dir.path() + QLatin1Char('/');
    // The limit counts bytes of the encoded name, not characters. The 4 is the length of ".DAT".
    // With a directory part of 30 bytes, used is 34 and 220 letters bring the first path to 254.
    const int used = int(QFile::encodeName(base).size()) + 4;
    QString p254 = base + QString(254 - used, QLatin1Char('a')) + QStringLiteral(".DAT");
    QString p255 = base + QString(255 - used, QLatin1Char('b')) + QStringLiteral(".DAT");
    ASSERT_EQ(QFile::encodeName(p254).size(), 254);
    ASSERT_EQ(CreateDataFile(p254, 8, {{{1, 4, 0, 1}}}), 0);
    // The longer path gets a file too, so its refusal is due to the length and not to a missing
    // file.
    QFile::copy(p254, p255);
    for (bool libraries : {false, true}) {
      TableRevisionScope revision(libraries);
      TBTRVTable t;
      t.SetName(QStringLiteral("T1"));
      t.SetTableName(p254);
      EXPECT_EQ(openMessage(t), QStringLiteral("<opened>"));
      t.Close();
      t.SetTableName(p255);
      // Only the full stop inside the text depends on the revision. The one after the bracket is
      // added when the message is formatted and stays in both.
      EXPECT_EQ(openMessage(t), QStringLiteral("T1: Length of the TableName can't be more than 254 characters") +
                                    (libraries ? QString() : QStringLiteral(".")) + QStringLiteral("(") + p255 +
                                    QStringLiteral(")."));
    }
  }
  {
    // Open status not 0 although the hook kept the exception back.
    QFile bad(Path(QStringLiteral("BAD.DAT")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("this is no data file");
    bad.close();
    TBTRVTable t;
    t.SetName(QStringLiteral("T1"));
    t.SetTableName(bad.fileName());
    int16_t seen = 0;
    // Although the hook suppresses the status exception, Open must not report success: it raises a
    // second one that carries the same status.
    t.OnStatusError = [&](TBTRVTable*, int16_t s, bool& raise) {
      seen = s;
      raise = false;
    };
    QString m = openMessage(t);
    EXPECT_NE(seen, 0);
    // The number is taken from what the hook saw, so the test does not depend on which status the
    // engine gives for such a file.
    EXPECT_EQ(m, QStringLiteral("T1: InternalOpen: Status %1(%2).").arg(seen).arg(bad.fileName()));
  }
}

TEST_F(BTRVTableTest, RecordDefinitionMustFitTheFile) {
  QString path = Path(QStringLiteral("REC.DAT"));
  // The fixed part of the record is 10 bytes long; the flag lets a variable part follow it.
  ASSERT_EQ(CreateDataFile(path, 10, {{{1, 4, 0, 1}}}, 0x0001 /* VarRecs */), 0);
  {
    TBTRVTable t;
    t.SetName(QStringLiteral("TabRec"));
    t.SetTableName(path);
    t.BTRVFields().Add(QStringLiteral("Nr"), btInteger);
    t.BTRVFields().Add(QStringLiteral("Text"), btString, 7);  // ends at 11 > 10
    try {
      t.Open();
      FAIL();
    } catch (const EBTRVBadRecordDef& e) {
      // The text already ends with the table's name and path, and formatting adds the path once
      // more, so it appears twice. In the libraries' revision only the added one remains.
      EXPECT_EQ(e.Message(), QStringLiteral("TabRec: Bad record definition, a field's offset + size reaches beyond "
                                            "physical record definition\r\nTabRec (") +
                                 path + QStringLiteral(")(") + path + QStringLiteral(")."));
    }
    EXPECT_FALSE(t.Active());
    // The same table is opened a second time, which also shows that a failed opening leaves it
    // usable.
    TableRevisionScope r(true);
    try {
      t.Open();
      FAIL();
    } catch (const EBTRVBadRecordDef& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("TabRec: Bad record definition, a field's offset + size reaches beyond "
                                            "physical record definition(") +
                                 path + QStringLiteral(")."));
    }
  }
  {
    // A variable-length field directly at the end of the fixed part fits.
    TBTRVTable t;
    t.SetTableName(path);
    t.BTRVFields().Add(QStringLiteral("Nr"), btInteger);
    t.BTRVFields().Add(QStringLiteral("Text"), btString, 6);
    // Starts at offset 10, exactly where the fixed part ends. Its declared size of 100 is not
    // counted against the physical record.
    t.BTRVFields().Add(QStringLiteral("Memo"), btNOTE, 100);
    EXPECT_NO_THROW(t.Open());
    // The record size is the 10 fixed bytes plus 2, not plus the 100 declared for the field.
    EXPECT_EQ(t.RecordSize(), 12);
    // The table was not given this flag; opening takes it over from the file.
    EXPECT_TRUE(t.FileFlags().Contains(VarRecs));
  }
  {
    TBTRVTable t;
    t.SetName(QStringLiteral("TabRec"));
    t.SetTableName(path);
    t.BTRVFields().Add(QStringLiteral("Memo"), btNOTE, 100);
    // The first field belongs to one family of variable-length types and this one to the other,
    // and a table may use only one of them.
    t.BTRVFields().Add(QStringLiteral("Blob"), btBLOB);
    try {
      t.Open();
      FAIL();
    } catch (const EBTRVException& e) {
      EXPECT_EQ(e.Message(), QStringLiteral("TabRec: Cannot mix btBLOB, btMemo with btLVAR, btNote.(") + path +
                                 QStringLiteral(")."));
    }
  }
}

TEST_F(BTRVTableTest, KeysAndFieldsFromTheFile) {
  // Record of 30 bytes: key 0 integer at 1, key 1 = string 10 at 9 + smallint at 19
  // (duplicates), nothing defined after 20.
  QString path = Path(QStringLiteral("KEYS.DAT"));
  // Both segments of key 1 carry the duplicates flag. The type of the integer segments is 1 in
  // either length; it is the length of 4 or 2 that makes the field btInteger or btSmallInt.
  ASSERT_EQ(CreateDataFile(path, 30, {{{1, 4, 0, 1}}, {{9, 10, kfDuplicates, 0}, {19, 2, kfDuplicates, 1}}}), 0);
  TBTRVTable t;
  t.SetTableName(path);
  t.Open();
  TBTRVFields& f = t.BTRVFields();
  // No field was defined before opening, so the list is made from the keys. Each segment gives one
  // field, named after its offset from 0, and the gaps are filled: bytes 4 to 7 as a ZString and
  // the rest from 20 on as a btLVAR of 10 bytes.
  ASSERT_EQ(f.Count(), 5);
  struct Expect {
    const char* Name;
    TBTRVDataType Type;
    int Offset, Size;
  } expected[] = {{"Field0", btInteger, 0, 4},   {"Field4", btZString, 4, 4},  {"Field8", btString, 8, 10},
                  {"Field18", btSmallInt, 18, 2}, {"Field20", btLVAR, 20, 10}};
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(f[i].FieldName(), QString::fromLatin1(expected[i].Name));
    EXPECT_EQ(f[i].DataType(), expected[i].Type) << i;
    EXPECT_EQ(f[i].Offset(), expected[i].Offset) << i;
    EXPECT_EQ(f[i].Size(), expected[i].Size) << i;
  }
  ASSERT_EQ(t.IndexDefs().Count(), 2);
  // An index without a name of its own is called by its key number.
  EXPECT_EQ(t.IndexDefs()[0].Name(), QStringLiteral("0"));
  EXPECT_EQ(t.IndexDefs()[1].Name(), QStringLiteral("1"));
  EXPECT_EQ(t.IndexDefs()[1].Number(), 1);
  // The fields stand in the order of the segments, separated by semicolons.
  EXPECT_EQ(t.IndexDefs()[1].Fields(), QStringLiteral("Field8;Field18"));
  EXPECT_TRUE(t.IndexDefs()[1].IndexFlags().Contains(Duplicates));
  EXPECT_NE(t.FindField(QStringLiteral("Field8")), nullptr);
  EXPECT_EQ(t.RecordCount(), 0);
  EXPECT_TRUE(t.IsEmpty());
  EXPECT_TRUE(t.Eof());
  // The generated definition is made again at the next opening.
  t.Close();
  EXPECT_NO_THROW(t.Open());
  // Still five: the earlier generated fields are replaced, not added to.
  EXPECT_EQ(t.BTRVFields().Count(), 5);
  // Names remembered for key numbers survive the rebuild.
  t.IndexDefs().SetIndexNameByNumber(1, QStringLiteral("NameIdx"));
  t.Close();
  t.Open();
  EXPECT_EQ(t.IndexDefs()[1].Name(), QStringLiteral("NameIdx"));
  // The name is found whatever its letter case, and IndexName then gives the spelling that was
  // stored. The key number follows the name.
  t.SetIndexName(QStringLiteral("nameidx"));
  EXPECT_EQ(t.IndexName(), QStringLiteral("NameIdx"));
  EXPECT_EQ(t.KeyNumber(), 1);
  try {
    t.SetIndexName(QStringLiteral("Nix"));
    FAIL();
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Can't find index with name Nix on table ") + path);
  }
}

TEST_F(BTRVTableTest, CloseOfAFileTheEngineAlreadyClosed) {
  QString path = Path(QStringLiteral("CLOSE.DAT"));
  ASSERT_EQ(CreateDataFile(path, 8, {{{1, 4, 0, 1}}}), 0);
  TBTRVTable t;
  t.SetTableName(path);
  t.Open();
  uint8_t dummy[1] = {};
  uint8_t key[255] = {};
  uint16_t len = 0;
  // Operation 1 closes the file at the engine behind the table's back, using the table's own
  // position block and client identity. The table still believes it is open, so its own Close
  // meets a file that is already closed.
  ASSERT_EQ(CallBtrieveID(1, t.PositionBlock(), dummy, t.ClientIdentity(), 0, key, len), 0);
  // Close must swallow that error and still reset the table, or it could not be opened again.
  EXPECT_NO_THROW(t.Close());
  EXPECT_FALSE(t.Active());
  EXPECT_NO_THROW(t.Open());
}

TEST_F(BTRVTableTest, KeyOnlyFileOpensOnItsIndex) {
  QString path = Path(QStringLiteral("KEYONLY.DAT"));
  // The key covers all eight bytes of the record. Not each engine creates such files, in which
  // case the test is skipped.
  int16_t s = CreateDataFile(path, 8, {{{1, 8, 0, 0}}}, 0x0010 /* FKeyOnly */);
  if (s != 0) GTEST_SKIP() << "engine does not create key-only files: " << s;
  TBTRVTable t;
  t.SetTableName(path);
  t.SetIndexName(QStringLiteral(""));
  t.Open();
  EXPECT_TRUE(t.FileFlags().Contains(FKeyOnly));
  // The table was opened without a named index, and opening has moved it onto key 0.
  EXPECT_EQ(t.IndexName(), QStringLiteral("0"));
  EXPECT_EQ(t.KeyNumber(), 0);
}

TEST_F(BTRVTableTest, DatabaseDirectoryResolvesRelativeNames) {
  QString path = Path(QStringLiteral("KZ_ADR_1.DAT"));
  ASSERT_EQ(CreateDataFile(path, 8, {{{1, 4, 0, 1}}}), 0);
  QString error;
  // Writes a dictionary without tables, which is why the opening by dictionary at the end finds no
  // entry.
  ASSERT_TRUE(WriteDictionary(dir.path() + QLatin1Char('/'), {}, dvPSQLv2000, &error)) << error.toStdString();
  // Declared before the table that points to it, so it is destroyed after the table.
  TBTRVDatabase db(QStringLiteral("Db"));
  db.SetDatabaseName(dir.path());
  TBTRVTable t;
  t.SetDatabase(&db);
  t.SetTableName(QStringLiteral("kz_adr_1.dat"));
  // The directory is joined with a backslash, whatever separators it contains itself, and the name
  // keeps the case it was given.
  EXPECT_EQ(TBTRVTable::ResolveFileName(t), dir.path() + QStringLiteral("\\kz_adr_1.dat"));
  t.Open();  // the name is found whatever its letter case
  EXPECT_TRUE(t.Active());
  EXPECT_EQ(db.TableCount(), 1);
  // The database closes the tables that belong to it, so the table becomes inactive without its
  // own Close.
  db.CloseTables();
  EXPECT_FALSE(t.Active());
  // From now on the fields are to come from the dictionary and not from the file, so Open fails
  // although the data file itself can be opened.
  t.SetStructFromDDF(true);
  db.SetConnected(true);
  try {
    t.Open();
    FAIL();
  } catch (const EBTRVException& e) {
    // The message begins with a colon because the table has no name, and it shows the table name
    // as set, not the resolved path.
    EXPECT_EQ(e.Message(), QStringLiteral(": Can't find record for kz_adr_1.dat in File.ddf.(kz_adr_1.dat)."));
  }
}

TEST_F(BTRVTableTest, OpenModesAndLockBias) {
  QString path = Path(QStringLiteral("MODES.DAT"));
  ASSERT_EQ(CreateDataFile(path, 8, {{{1, 4, 0, 1}}}), 0);
  TBTRVTable a, b;
  a.SetName(QStringLiteral("TabA"));
  b.SetName(QStringLiteral("TabB"));
  a.SetTableName(path);
  b.SetTableName(path);
  a.SetExclusive(true);
  a.SetReadOnly(true);  // one clears the other
  EXPECT_FALSE(a.Exclusive());
  EXPECT_TRUE(a.ReadOnly());
  a.Open();
  EXPECT_FALSE(a.CanModify());
  a.SetExclusive(true);  // a changed mode closes the table
  EXPECT_FALSE(a.Active());
  // Now opened exclusively, which is what makes the opening of b on the same file fail.
  a.Open();
  try {
    b.Open();
    FAIL();
  } catch (const EBTRVException& e) {
    // Only the beginning and end are compared, so the engine's exact status number is left open.
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("TabB (Status: "))) << e.Message().toStdString();
    EXPECT_TRUE(e.Message().endsWith(QStringLiteral(" on ") + path + QStringLiteral(")")));
  }
  EXPECT_FALSE(b.Active());
  a.Close();
  // The same object that failed before opens once the exclusive holder has closed.
  EXPECT_NO_THROW(b.Open());

  struct Case {
    // Flags is what is set and Stored what must be read back: single and multi exclude each other,
    // and multi wins when both are given.
    TLockFlags Flags;
    TLockFlags Stored;
    // The bias depends on lock kind and waiting: single is 100 with waiting and 200 without, multi
    // 300 with and 400 without, and no flags give 0. In the first case multi wins without waiting,
    // hence 400.
    int Bias;
  } cases[] = {
      {{tfSingleLock, tfMultiLock}, {tfMultiLock}, 400},
      {{tfSingleLock, tfWait}, {tfSingleLock, tfWait}, 100},
      {{tfSingleLock}, {tfSingleLock}, 200},
      {{tfMultiLock, tfWait}, {tfMultiLock, tfWait}, 300},
      {{}, {}, 0},
  };
  for (const Case& c : cases) {
    b.SetLockFlags(c.Flags);
    EXPECT_EQ(b.LockFlags(), c.Stored);
    EXPECT_EQ(b.LockBias(), c.Bias);
  }
}
