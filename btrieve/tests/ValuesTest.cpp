// Stored forms of field values: the byte examples, null markers and round trips.

#include "BTRVValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace btrv;

namespace {

// Digits are in record order, lowest offset first, so a little-endian number shows its low byte
// first.
QByteArray Hex(const char* hex) { return QByteArray::fromHex(QByteArray(hex)); }

// One field at offset 1 of a 40-byte record (offset 0 is the null indicator).
struct Slot {
  TBTRVField Field;
  // All bytes start at zero, so the null indicator is clear and any field byte a test does not set
  // reads as 0.
  QByteArray Record = QByteArray(40, '\0');
  // A negative size leaves the size that goes with the type: Stored() then gives 4 bytes for
  // btInteger and 6 for btReal48.
  Slot(TBTRVDataType type, int size = -1, bool trueNull = false) {
    Field.SetDataType(type);
    if (size >= 0) Field.SetSize(size);
    Field.SetOffset(1);
    Field.SetTrueNull(trueNull);
  }
  uint8_t* Rec() { return reinterpret_cast<uint8_t*>(Record.data()); }
  QByteArray Stored() const { return Record.mid(1, Field.Size()); }
  // Copies just the given bytes and leaves the rest of the field as it was. The length is not
  // checked against the record, so at most 39 bytes may be passed.
  void SetStored(const QByteArray& bytes) { std::memcpy(Record.data() + 1, bytes.constData(), bytes.size()); }
  // Size of the value on the dataset side, which can differ from the stored size: a btTinyInt
  // takes one byte in the record but is read as an int16_t.
  int DataSize() const { return FieldDataSize(DataTypeInfo(Field.DataType()).FieldType, DatasetFieldSize(Field)); }
  template <typename T>
  void Write(T v) { WriteFieldValue(Field, Rec(), Record.size(), &v, sizeof(T), {}); }
  // The length passed includes the terminating zero, so "AB" goes in as 3 bytes.
  void WriteText(const char* s) { WriteFieldValue(Field, Rec(), Record.size(), s, int(std::strlen(s)) + 1, {}); }
  // A null source pointer is what asks WriteFieldValue for the null form of the type.
  void WriteNull() { WriteFieldValue(Field, Rec(), Record.size(), nullptr, DataSize(), {}); }
  // Without a target buffer the read reports only whether the field has a value.
  bool NotNull() { return ReadFieldValue(Field, Rec(), Record.size(), nullptr, DataSize(), {}); }
  // T must be the type the dataset uses for the field, such as int16_t for the bool types and
  // double for btBCD, because the first sizeof(T) bytes of the buffer are taken as they are.
  template <typename T>
  T Read(bool* notNull = nullptr) {
    uint8_t buf[300] = {};
    bool nn = ReadFieldValue(Field, Rec(), Record.size(), buf, DataSize(), {});
    if (notNull) *notNull = nn;
    T v;
    std::memcpy(&v, buf, sizeof(T));
    return v;
  }
  // The result ends at the first zero byte, so a null field and an empty text both give an empty
  // array; only notNull tells them apart.
  QByteArray ReadText(bool* notNull = nullptr) {
    char buf[300] = {};
    bool nn = ReadFieldValue(Field, Rec(), Record.size(), buf, DataSize(), {});
    if (notNull) *notNull = nn;
    return QByteArray(buf);
  }
};

int32_t Day(int y, int m, int d) { return DateToDayNumber(QDate(y, m, d)); }

}  // namespace

// Worked bytes: 1f0cd007 is day 31, month 12, year 07d0h = 2000. 190f1e0c is 25 hundredths, 15
// seconds, 30 minutes, 12 hours, and the null time 633b3b17 is 23:59:59.99. BCD 01234f holds the
// digits 01234 with two decimals, and the last half byte is the sign, f or d for minus. Currency
// counts ten-thousandths, so 1.5 is 15000 = 3a98h. One millisecond after the timestamp base gives
// 2710h = 10000 units.
TEST(BTRVFieldValues, WrittenBytesOfEveryType) {
  struct Case {
    const char* Name;
    // A function instead of a value, because each case needs its own C++ type and some write text
    // or null.
    std::function<void(Slot&)> Write;
    TBTRVDataType Type;
    int Size;
    int Decimals;
    const char* Bytes;
  } cases[] = {
      {"integer null", [](Slot& s) { s.WriteNull(); }, btInteger, -1, 0, "01000080"},
      {"smallint null", [](Slot& s) { s.WriteNull(); }, btSmallInt, -1, 0, "0000"},
      {"cardinal", [](Slot& s) { s.Write<int32_t>(-1); }, btCardinal, -1, 0, "ffffffff"},
      {"single null", [](Slot& s) { s.WriteNull(); }, btSingle, -1, 0, "01008080"},
      {"real48 null", [](Slot& s) { s.WriteNull(); }, btReal48, -1, 0, "010000000080"},
      {"real48 1.0", [](Slot& s) { s.Write<double>(1.0); }, btReal48, -1, 0, "810000000000"},
      {"real48 -2.5", [](Slot& s) { s.Write<double>(-2.5); }, btReal48, -1, 0, "8200000000a0"},
      {"date 31.12.2000", [](Slot& s) { s.Write<int32_t>(Day(2000, 12, 31)); }, btDate, -1, 0, "1f0cd007"},
      {"date null", [](Slot& s) { s.WriteNull(); }, btDate, -1, 0, "00000000"},
      {"time 12:30:15.250", [](Slot& s) { s.Write<int32_t>(((12 * 60 + 30) * 60 + 15) * 1000 + 250); }, btTime, -1, 0, "190f1e0c"},
      {"time midnight", [](Slot& s) { s.Write<int32_t>(0); }, btTime, -1, 0, "00000000"},
      {"time null", [](Slot& s) { s.WriteNull(); }, btTime, -1, 0, "633b3b17"},
      {"bcd 12.34", [](Slot& s) { s.Write<double>(12.34); }, btBCD, 3, 2, "01234f"},
      {"bcd -0.5", [](Slot& s) { s.Write<double>(-0.5); }, btBCD, 3, 2, "00050d"},
      {"bcd null", [](Slot& s) { s.WriteNull(); }, btBCD, 3, 2, "00000f"},
      {"currency 1.5", [](Slot& s) { s.Write<double>(1.5); }, btCurrency, -1, 0, "983a000000000000"},
      {"currency null", [](Slot& s) { s.WriteNull(); }, btCurrency, -1, 0, "f0d8c06ff2862300"},
      {"smallbool true", [](Slot& s) { s.Write<int16_t>(-1); }, btSmallBool, -1, 0, "ff"},
      {"longbool false", [](Slot& s) { s.Write<int16_t>(0); }, btLongBool, -1, 0, "0000"},
      {"string null", [](Slot& s) { s.WriteNull(); }, btString, 4, 0, "20202020"},
      {"string AB", [](Slot& s) { s.WriteText("AB"); }, btString, 4, 0, "41422020"},
      {"string cut", [](Slot& s) { s.WriteText("ABCDEF"); }, btString, 4, 0, "41424344"},
      {"lstring AB", [](Slot& s) { s.WriteText("AB"); }, btLString, 5, 0, "0241420000"},
      {"lstring cut", [](Slot& s) { s.WriteText("ABCDEF"); }, btLString, 3, 0, "024142"},
      {"zstring AB", [](Slot& s) { s.WriteText("AB"); }, btZString, 4, 0, "41420000"},
      {"int64", [](Slot& s) { s.Write<double>(-2.0); }, btInt64, -1, 0, "feffffffffffffff"},
      {"tinyint", [](Slot& s) { s.Write<int16_t>(-3); }, btTinyInt, -1, 0, "fd"},
      {"timestamp zero point", [](Slot& s) { s.Write<double>(TimeStampBaseMs + 1.0); }, btTimeStamp, -1, 0, "1027000000000000"},
  };
  for (const Case& c : cases) {
    Slot s(c.Type, c.Size);
    // Has to come before the write, since the decimals decide how a BCD value is scaled: 12.34
    // with two decimals becomes the digits 1234.
    s.Field.SetDecimals(uint8_t(c.Decimals));
    c.Write(s);
    EXPECT_EQ(s.Stored().toHex(), QByteArray(c.Bytes)) << c.Name;
  }
}

TEST(BTRVFieldValues, ReadingStoredBytes) {
  {
    Slot s(btInteger);
    s.SetStored(Hex("01000080"));
    EXPECT_FALSE(s.NotNull());
    // One above the marker 80000001h is an ordinary value again; only the exact pattern means
    // null.
    s.SetStored(Hex("02000080"));
    EXPECT_EQ(s.Read<int32_t>(), -2147483646);
  }
  {
    Slot s(btDate);
    s.SetStored(Hex("1f0cd007"));
    bool nn;
    EXPECT_EQ(s.Read<int32_t>(&nn), Day(2000, 12, 31));
    EXPECT_TRUE(nn);
    s.SetStored(Hex("1f02d007"));  // 31 February
    EXPECT_FALSE(s.NotNull());
    s.SetStored(Hex("00000000"));
    EXPECT_FALSE(s.NotNull());
  }
  {
    Slot s(btTime);
    s.SetStored(Hex("190f1e0c"));
    EXPECT_EQ(s.Read<int32_t>(), ((12 * 60 + 30) * 60 + 15) * 1000 + 250);
    s.SetStored(Hex("00000000"));
    EXPECT_FALSE(s.NotNull());  // midnight reads back as null
    // The null marker is itself a valid time, so a stored 23:59:59.99 cannot be told from null.
    s.SetStored(Hex("633b3b17"));
    EXPECT_FALSE(s.NotNull());
    s.SetStored(Hex("00003c0c"));  // 60 minutes: impossible
    EXPECT_FALSE(s.NotNull());
  }
  {
    Slot s(btBit);
    // The value is a mask, not a bit number: 4 selects the bit 04h. 14h has it set and 0bh does
    // not, and clearing it in 14h leaves 10h with the neighbouring bit untouched.
    s.Field.SetOffsetBit(4);
    s.SetStored(Hex("14"));
    EXPECT_EQ(s.Read<int16_t>(), -1);
    s.SetStored(Hex("0b"));
    EXPECT_EQ(s.Read<int16_t>(), 0);
    s.SetStored(Hex("14"));
    s.Write<int16_t>(0);
    EXPECT_EQ(s.Stored().toHex(), QByteArray("10"));
    s.Write<int16_t>(-1);
    EXPECT_EQ(s.Stored().toHex(), QByteArray("14"));
    s.WriteNull();  // null leaves the byte
    EXPECT_EQ(s.Stored().toHex(), QByteArray("14"));
  }
  {
    Slot s(btSmallBool);
    // A nonzero byte other than ffh counts as true too, and true comes back as -1.
    s.SetStored(Hex("02"));
    EXPECT_EQ(s.Read<int16_t>(), -1);
  }
  {
    Slot s(btString, 10);
    s.SetStored(QByteArray("ABC       "));
    bool nn;
    EXPECT_EQ(s.ReadText(&nn), QByteArray("ABC"));
    EXPECT_TRUE(nn);
    s.WriteNull();
    EXPECT_EQ(s.Stored(), QByteArray(10, ' '));
    EXPECT_EQ(s.ReadText(&nn), QByteArray());
    EXPECT_TRUE(nn);  // blanks are an empty text, not null
    // Control characters at the end are trimmed together with the blanks.
    s.SetStored(QByteArray("AB\x01\x02      "));
    EXPECT_EQ(s.ReadText(), QByteArray("AB"));
  }
  {
    // With true null the indicator at offset 0 decides, not the content: the same blanks that were
    // an empty text above are null once it is 1. Writing a value must clear it and writing null
    // must set it.
    Slot s(btString, 10, true);
    s.SetStored(QByteArray(10, ' '));
    s.Record[0] = 1;
    EXPECT_FALSE(s.NotNull());
    s.WriteText("X");
    EXPECT_EQ(s.Record[0], 0);
    EXPECT_TRUE(s.NotNull());
    s.WriteNull();
    EXPECT_EQ(s.Record[0], 1);
  }
  {
    // Five bytes leave room for four characters. The fourth is still zero from the new record, so
    // the text ends after ABC.
    Slot s(btLString, 5);
    s.SetStored(Hex("09414243"));  // length byte beyond the field is limited to it
    EXPECT_EQ(s.ReadText(), QByteArray("ABC"));
  }
  {
    Slot s(btTinyInt);
    s.SetStored(Hex("ff"));
    EXPECT_EQ(s.Read<int16_t>(), -1);
  }
  {
    // The same byte ff that is -1 as btTinyInt is 255 here, because btByte is widened without a
    // sign.
    Slot s(btByte);
    s.SetStored(Hex("ff"));
    EXPECT_EQ(s.Read<uint16_t>(), 255);
  }
}

// Values go through the stored form and back. The BCD cases cover spare decimals, a negative whole
// number and 13 digits in the 15 that 8 bytes hold.
TEST(BTRVFieldValues, RoundTrips) {
  struct Case {
    TBTRVDataType Type;
    int Size;
    int Decimals;
    double Value;
  } cases[] = {
      {btBCD, 3, 2, 12.34},     {btBCD, 3, 2, -0.5},   {btBCD, 8, 4, 123456789.1234}, {btBCD, 6, 0, -42},
      {btBCD, 5, 6, 1.25},      {btCurrency, 8, 0, -1234.5678},                      {btReal48, 6, 0, 1.0},
      {btReal48, 6, 0, -0.1},   {btReal48, 6, 0, 1234567.891}, {btReal48, 6, 0, 0.0}, {btDouble, 8, 0, 3.25},
      {btSingle, 4, 0, -7.5},   {btInt64, 8, 0, 9007199254740.0},
      {btTimeStamp, 8, 0, double(Day(2023, 5, 17)) * MsPerDay + 3723000.0},
  };
  for (const Case& c : cases) {
    Slot s(c.Type, c.Size);
    s.Field.SetDecimals(uint8_t(c.Decimals));
    s.Write<double>(c.Value);
    bool nn;
    double back = s.Read<double>(&nn);
    // Real48 keeps about 40 significant bits, so its error grows with the value and the limit is
    // relative. For 0.0 the limit is 0 and the result must be exact.
    double tolerance = c.Type == btReal48 ? std::fabs(c.Value) * 1e-11 : 1e-6;
    EXPECT_NEAR(back, c.Value, tolerance) << DataTypeName(c.Type).toStdString() << " " << c.Value;
    // For btTimeStamp only the value is compared; its null flag does not count here.
    EXPECT_TRUE(nn || c.Type == btTimeStamp);
  }
}

TEST(BTRVFieldValues, NullMarkersReadAsNull) {
  struct Case {
    TBTRVDataType Type;
  } cases[] = {{btInteger}, {btCardinal}, {btAutoInc}, {btSingle}, {btReal48}, {btDouble},
               {btCurrency}, {btTime}, {btDate}, {btTimeStamp}};
  // Each type has to recognise the null form it writes itself, with no help from the null
  // indicator.
  for (const Case& c : cases) {
    Slot s(c.Type);
    s.WriteNull();
    EXPECT_FALSE(s.NotNull()) << DataTypeName(c.Type).toStdString();
  }
  // A plain 2-byte integer has no marker.
  Slot small(btSmallInt);
  // Null is stored as 0000, the same bytes as the number 0, so it reads back as a value.
  small.WriteNull();
  EXPECT_TRUE(small.NotNull());
}

TEST(BTRVFieldValues, DefinitionBeyondRecordIsHarmless) {
  Slot s(btString, 50);  // offset 1 + 50 > 40
  EXPECT_FALSE(s.NotNull());
  s.WriteText("ABC");
  // The whole record is compared, so even the part of the field that would fit must stay
  // unwritten, as must the null indicator.
  EXPECT_EQ(s.Record, QByteArray(40, '\0'));
}

// The first byte is the exponent plus 129, so 80h stands for 2^-1 and 82h for 2^1. The mantissa
// follows with its low byte first and without the leading 1; the top bit of the last byte is the
// sign. For 3.0 = 1.5 * 2 only the half remains, which is 40h.
TEST(BTRVFieldValues, Real48Layout) {
  uint8_t b[6];
  EncodeReal48(0.5, b);
  EXPECT_EQ(QByteArray(reinterpret_cast<char*>(b), 6).toHex(), QByteArray("800000000000"));
  EncodeReal48(-1.0, b);
  EXPECT_EQ(QByteArray(reinterpret_cast<char*>(b), 6).toHex(), QByteArray("810000000080"));
  EncodeReal48(3.0, b);  // 1.1b * 2^1
  EXPECT_EQ(QByteArray(reinterpret_cast<char*>(b), 6).toHex(), QByteArray("820000000040"));
  EXPECT_DOUBLE_EQ(DecodeReal48(b), 3.0);
}
