#pragma once
// Stored forms of field values: how the bytes of a record become the dataset's value
// buffers and back, the null markers, packed decimals, 6-byte reals and packed dates.
//
// The dataset's value buffers: text fields a zero-terminated text of the field's
// data size; 16-bit and 32-bit integers; floats, currencies and date-times as 8-byte
// doubles (a date-time in milliseconds counted from 1 January of year 1 as day 1);
// dates as 32-bit day numbers (1 January of year 1 = 1); times as 32-bit
// milliseconds of the day; Booleans as 16-bit (-1 true, 0 false).

#include "BTRVFields.h"

#include <QByteArray>
#include <QDate>

#include <cstdint>
#include <functional>

namespace btrv {

constexpr int32_t IntegerNullMarker = -2147483647;          // 01 00 00 80
constexpr uint32_t SingleNullBits = 0x80800001u;            // 01 00 80 80
constexpr double DoubleNullMarker = -1e308;
constexpr int64_t CurrencyNullMarker = 9999999999990000LL;  // currency 999999999999
extern const uint8_t Real48NullMarker[6];                   // 01 00 00 00 00 80
extern const uint8_t TimeNullMarker[4];                     // 63 3B 3B 17 = 23:59:59.99
constexpr double TimeStampBaseMs = 93600000.0;              // one day and two hours
constexpr int MsPerDay = 86400000;

// Dataset value buffer size of a field type (text: size + 1 for the terminator).
int FieldDataSize(TFieldType type, int size);
// The dataset field size of a definition (text types: their character count).
int DatasetFieldSize(const TBTRVField& f);

// 6-byte real.
double DecodeReal48(const uint8_t* p);
void EncodeReal48(double v, uint8_t* p);

// Packed decimal of size bytes and decimals places; the value as a currency (x 10000).
int64_t DecodeBCD(const uint8_t* p, int size, int decimals);
void EncodeBCD(int64_t currency, uint8_t* p, int size, int decimals);

// Day numbers (1 January of year 1 = 1) and calendar dates.
int32_t DateToDayNumber(const QDate& d);
QDate DayNumberToDate(int32_t day);
// Packed engine date: day, month, 16-bit year. False for all zeroes or an impossible date.
bool DecodeBTRVDate(const uint8_t* p, int32_t& dayNumber);
void EncodeBTRVDate(int32_t dayNumber, uint8_t* p);  // 0 or impossible: zeroes
// Engine time: hundredths, seconds, minutes, hours. False for zeroes or an impossible time.
bool DecodeBTRVTime(const uint8_t* p, int32_t& msOfDay);
void EncodeBTRVTime(int32_t msOfDay, uint8_t* p);    // midnight or impossible: zeroes

int64_t RoundToInt64(double v);  // half away from zero, saturated

// Converts text of a field between the record's code page and the presentation set.
using TTextConverter = std::function<QByteArray(bool toData, const QByteArray& text)>;

// Reads the field from the record into buffer (may be null: null test only).
// Returns true when the value is not null. dataSize is the value buffer size.
bool ReadFieldValue(const TBTRVField& f, const uint8_t* record, int recordSize, void* buffer,
                    int dataSize, const TTextConverter& convert);
// Writes the value in buffer (null: the null value) into the record.
void WriteFieldValue(const TBTRVField& f, uint8_t* record, int recordSize, const void* buffer,
                     int dataSize, const TTextConverter& convert);

}  // namespace btrv
