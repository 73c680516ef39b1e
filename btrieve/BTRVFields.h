#pragma once
// Field definitions of a table's record: data types, sizes, offsets, the
// variable-length field rules and the code page conversion of text fields.

#include "BTRVTypes.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace btrv {

class TBTRVTable;

enum TBTRVDataType : uint8_t {
  btTinyInt, btSmallInt, btInteger, btWord, btCardinal, btSingle, btReal48, btDouble,
  btString, btLString, btZString, btDate, btTime, btTimeStamp, btAutoInc, btCurrency,
  btBit, btBLOB, btMemo, btByte, btInt64, btBCD, btAutoIncSmall, btLVAR, btNOTE,
  btSmallBool, btLongBool
};
constexpr int BTRVDataTypeCount = 27;

enum TBTRVFieldFlag { ffReadOnly, ffRequired, ffTrueNull, ffCaseInsensitive };
using TBTRVFieldFlags = TSet<TBTRVFieldFlag>;

enum TFieldOffsets { foAuto, foManual };
enum TConvertStrings { csNoConvert, csConvertOEM, csConvertSVN };
enum TCodePage { cp437, cp852, cp1250 };

struct TBTRVDataTypeInfo {
  const char* Name;
  uint16_t DefaultSize;
  TFieldType FieldType;
  uint8_t KeyType;
};
const TBTRVDataTypeInfo& DataTypeInfo(TBTRVDataType t);
QString DataTypeName(TBTRVDataType t);
// The type rules every part of the layer shares (values, filters, key buffers).
bool IsTextType(TBTRVDataType t);           // btString, btLString, btZString
// Whole numbers kept as little-endian integers of the field's size: btTinyInt, btSmallInt,
// btInteger, btWord, btCardinal, btAutoInc, btAutoIncSmall, btByte, btInt64.
bool IsIntegerType(TBTRVDataType t);
bool IsBlobType(TBTRVDataType t);          // btBLOB, btMemo, btLVAR, btNOTE
bool IsVariableType(TBTRVDataType t);      // btLVAR, btNOTE

// The data type of a key segment of the engine's extended key type and length.
TBTRVDataType KeyTypeToDataType(uint8_t keyType, uint16_t length);

class TBTRVFields;

class TBTRVField {
 public:
  explicit TBTRVField(TBTRVFields* collection = nullptr);

  QString FieldName() const { return FFieldName; }
  // While the owning table is being designed, the index segments named after the field
  // follow the new name.
  void SetFieldName(const QString& name);
  // The name shown for the item: the field name, or the default display name.
  QString DisplayName() const;

  TBTRVDataType DataType() const { return FDataType; }
  void SetDataType(TBTRVDataType t);
  uint16_t Size() const { return FSize; }
  void SetSize(int size);
  uint16_t Offset() const { return FOffset; }
  void SetOffset(uint16_t offset) { FOffset = offset; }
  uint8_t OffsetBit() const { return FOffsetBit; }
  void SetOffsetBit(uint8_t mask) { FOffsetBit = mask; }
  uint8_t Decimals() const { return FDecimals; }
  void SetDecimals(uint8_t d) { FDecimals = d; }
  TBTRVFieldFlags Flags() const { return FFlags; }
  void SetFlags(TBTRVFieldFlags flags);
  bool TrueNull() const { return FFlags.Contains(ffTrueNull); }
  void SetTrueNull(bool on);

  // The size the field takes in the record for the record-size check (2 for the
  // length word of a variable-length field).
  uint16_t StoredSize() const;

  void Assign(const TBTRVField& source);
  int Index() const;

 private:
  TBTRVFields* FCollection;
  QString FFieldName;
  TBTRVDataType FDataType = btZString;
  uint16_t FSize = 1;
  uint16_t FOffset = 0;
  uint8_t FOffsetBit = 0;
  uint8_t FDecimals = 0;
  TBTRVFieldFlags FFlags;
};

class TBTRVFields {
 public:
  explicit TBTRVFields(const TBTRVTable* owner = nullptr) : FOwner(owner) {}
  TBTRVFields(const TBTRVFields&) = delete;
  TBTRVFields& operator=(const TBTRVFields&) = delete;

  int Count() const { return int(FItems.size()); }
  TBTRVField& Items(int i) { return *FItems.at(i); }
  const TBTRVField& Items(int i) const { return *FItems.at(i); }
  TBTRVField& operator[](int i) { return *FItems.at(i); }
  const TBTRVField& operator[](int i) const { return *FItems.at(i); }

  // A new field of type btZString and size 1, placed after the previous one.
  TBTRVField& Add();
  // Convenience for definitions in code: Add, then name, type, size.
  TBTRVField& Add(const QString& name, TBTRVDataType type, int size = -1);
  void Clear() { FItems.clear(); }
  void Delete(int i) { FItems.erase(FItems.begin() + i); }
  void Assign(const TBTRVFields& source);
  int IndexOf(const TBTRVField* f) const;

  TBTRVField* FindField(const QString& name) const;
  TBTRVField& FieldByName(const QString& name) const;

  const TBTRVTable* Owner() const { return FOwner; }

 private:
  const TBTRVTable* FOwner;
  std::vector<std::unique_ptr<TBTRVField>> FItems;
};

// Sums the sizes: each field's offset is the total size of the fields before it.
void ComputeOffsets(TBTRVFields& fields);

// The variable-length field rules. Returns the empty text when the definition is
// valid, otherwise the (unformatted) message.
QString VariableFieldsError(const TBTRVFields& fields);

// The record template: zeroes, 1 in the null indicator of every TrueNull field.
// Indicators outside the buffer are skipped.
QByteArray BuildDefaultRecord(const TBTRVFields& fields, int bufferSize);

// Replaces the ten letters of the SVN table of code page from by those of code page to.
QByteArray ConvertCodePage(TCodePage from, TCodePage to, const QByteArray& text);

// Single-byte character sets of this system, converted through glibc iconv.
enum class TCharSet { Windows1252, Oem437, Cp852, Cp1250 };
QByteArray ConvertCharSet(TCharSet from, TCharSet to, const QByteArray& text);
QString DecodeCharSet(TCharSet set, const QByteArray& bytes);
QByteArray EncodeCharSet(TCharSet set, const QString& text);
TCharSet CharSetOf(TCodePage cp);

}  // namespace btrv
