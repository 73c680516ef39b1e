#pragma once
// Field values of a record buffer as text, the way the record-access control hands them to
// the windows: numbers with a decimal comma and without grouping, logical values and bits as
// "True"/"False", dates as "dd.mm.yyyy" (empty when no date is stored), times as "hh:mm:ss",
// texts padded with blanks to the field's width. Free of the engine, so that every type can
// be tested on a bare buffer.

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

// Field types as the control works with them (mapped from the dictionary's type and size).
enum class TVAFieldType {
  String,      // blank-padded text
  LString,     // length byte + text
  ZString,     // zero-terminated text
  Integer,     // signed, 1/2/4/8 bytes
  Unsigned,    // unsigned, 1/2/4/8 bytes
  AutoInc,     // signed, 2/4 bytes
  Float,       // IEEE single or double
  Real6,       // six-byte real
  Bcd,         // packed decimal with Decimals places
  Logical,     // 1 or 2 bytes, non-zero = true
  Bit,         // one bit (mask in Decimals) of a byte
  Date,        // day, month, 16-bit year
  Time,        // hundredths, seconds, minutes, hours
  Timestamp,   // 64-bit count of 100 ns
  Currency,    // 64-bit value x 10000
  Note,        // variable-length text
  LVar,        // variable-length binary
  Blob,        // descriptor of a binary or text blob
};

// Character set of the stored texts.
enum TVACodePage : int {
  cpUnconverted = 0,  // bytes pass as the code points 0-255
  cpOem = 437,
  cpWindows = 1252,
};

struct TVAField {
  QString Name;
  TVAFieldType Type = TVAFieldType::String;
  uint8_t DdfType = 0;   // the dictionary's type code (255 for six-byte reals)
  int Offset = 0;
  int Size = 0;
  int Decimals = 0;      // BCD decimals; bit mask of a bit field
  int Flags = 0;         // dictionary field flags
  int Id = 0;            // dictionary field id
};

// The dictionary's type code and size as a field type (unsupported sizes of the number types
// become zero-terminated texts). False for a type the control does not know.
bool MapDdfType(uint8_t ddfType, int size, int flags, TVAFieldType& type);

class TVAFieldCodec {
 public:
  // The field's value in Record (Length bytes) as text. Fields outside the record read empty.
  static QString ToText(const TVAField& field, const uint8_t* record, int length, int codePage);
  // ToText without the trailing blanks, read without padding the text first.
  static QString ToTrimmedText(const TVAField& field, const uint8_t* record, int length, int codePage);
  // Writes the text into the field. An empty text clears the field (texts blank or empty,
  // numbers 0, dates empty). A text longer than its field is cut to it (false). A text that
  // is not a value of the type (or out of its range) gives false and leaves the field as it
  // was, so that the caller sees the refusal and the old value stays.
  // Fields outside the record are left alone (false).
  static bool FromText(const TVAField& field, uint8_t* record, int length, const QString& text,
                       int codePage);
  // FromText of the value's decimal text, with no text between for integer fields.
  static bool FromInteger(const TVAField& field, uint8_t* record, int length, int64_t value, int codePage);
  // FromText of "True" or "False", with no text between for logical and bit fields.
  static bool FromBool(const TVAField& field, uint8_t* record, int length, bool value, int codePage);
  // The cleared form of the field (blanks for blank-padded texts, zero otherwise; bits off).
  static void Clear(const TVAField& field, uint8_t* record, int length);
  // Number of characters of a text field's blank-padded text; 0 for other types.
  static int TextWidth(const TVAField& field);
  // The stored characters of a String or LString field (an LString's as far as its length byte
  // reaches, a String's up to its first zero byte), blanks included, when every one of them is
  // printable ASCII: such a text reads alike in every code page, so a caller that only needs
  // the characters takes the bytes as they are. Nothing for another type, a field outside the
  // record or any other byte (the caller then goes through the field's text).
  static std::optional<std::string_view> StoredAscii(const TVAField& field, const uint8_t* record, int length);
  // Whether every byte is printable ASCII (blank to tilde): bytes that read alike in every code
  // page, so that a caller may widen them itself. Eight bytes a step.
  static bool PrintableAscii(const uint8_t* p, qsizetype n);
  // Whether the type is a number (FormattedValue formats it).
  static bool IsNumeric(const TVAField& field);
  // The value of a numeric field as a double (0 for others).
  static double ToDouble(const TVAField& field, const uint8_t* record, int length);

  // The encodings, exposed for tests and for callers that need them.
  static double DecodeReal6(const uint8_t* p);
  static void EncodeReal6(double value, uint8_t* p);
  // The largest amount a six-byte real holds to the cent: its 40 significant bits leave steps
  // of at most 2^-7 below 2^33, finer than half a cent; above 2^33 a cent is lost. Quantities,
  // prices and totals kept in such fields are refused beyond it.
  static constexpr double kLargestReal6Amount = 8589934591.99;
  // Packed decimal as decimal text with a point ("-12.34"), exact for every size.
  static QString DecodeBcd(const uint8_t* p, int size, int decimals);
  // False when the value has more digits than the field can hold (the field is then zero).
  static bool EncodeBcd(const QString& decimalText, uint8_t* p, int size, int decimals);

  // Numbers: German text without grouping, shortest form of the given significant digits.
  static QString FormatNumber(double value, int significantDigits);
  // A number written with decimal comma (or point), optional sign, blanks around; thousands
  // separators "." are accepted when a comma follows them. False when it is no number.
  static bool ParseNumber(const QString& text, double& value);
  // Delphi-style format masks: "0.000", "#,##0.00", "#,###0.000", "0"; German separators.
  static QString FormatFloat(const QString& format, double value);
};
