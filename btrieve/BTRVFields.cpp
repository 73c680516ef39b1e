/*
 * Holds the rules for the fields of a record: what sizes a type allows, where a field lies, which
 * variable-length layouts are valid, and how its text moves between character sets. The type
 * decides the permitted size and flags, so it has to be set before the size. The collection owns
 * its fields and places a new one behind the last, while ComputeOffsets lays the whole record out
 * afresh. Text conversion takes the short way for ASCII, a prepared byte table otherwise, and the
 * route through Unicode when no table fits.
 */
#include "BTRVFields.h"

#include "BTRVTables.h"

#include "TCodePages.h"

#include <array>

namespace btrv {

namespace {

// The row number is the value of TBTRVDataType, so the rows must stay in the order of that enum.
// The columns are name, default size, dataset field type and the engine's key type.
const TBTRVDataTypeInfo kTypes[BTRVDataTypeCount] = {
    {"btTinyInt", 1, ftSmallint, 1},      {"btSmallInt", 2, ftSmallint, 1},
    {"btInteger", 4, ftInteger, 1},       {"btWord", 2, ftWord, 14},
    {"btCardinal", 4, ftInteger, 14},     {"btSingle", 4, ftFloat, 2},
    {"btReal48", 6, ftFloat, 255},        {"btDouble", 8, ftFloat, 2},
    {"btString", 1, ftString, 0},         {"btLString", 2, ftString, 10},
    {"btZString", 1, ftString, 11},       {"btDate", 4, ftDate, 3},
    {"btTime", 4, ftTime, 4},             {"btTimeStamp", 8, ftDateTime, 20},
    {"btAutoInc", 4, ftAutoInc, 15},      {"btCurrency", 8, ftCurrency, 19},
    {"btBit", 1, ftBoolean, 16},          {"btBLOB", 8, ftBlob, 21},
    {"btMemo", 8, ftMemo, 21},            {"btByte", 1, ftWord, 0},
    {"btInt64", 8, ftFloat, 14},          {"btBCD", 0, ftFloat, 5},
    {"btAutoIncSmall", 2, ftAutoInc, 15}, {"btLVAR", 1024, ftBlob, 13},
    {"btNOTE", 1024, ftMemo, 12},         {"btSmallBool", 1, ftBoolean, 7},
    {"btLongBool", 2, ftBoolean, 7},
};

// The ten letters of the SVN conversion, in the same column order per code page.
const uint8_t kSvn[3][10] = {
    {0x5E, 0x40, 0x5D, 0x7B, 0x7E, 0x60, 0x5C, 0x7C, 0x7D, 0x5B},
    {0xAC, 0xA6, 0x8F, 0xE7, 0x9F, 0xA7, 0xD1, 0xD0, 0x86, 0xE6},
    {0xC8, 0x8E, 0xC6, 0x9A, 0xE8, 0x9E, 0xD0, 0xF0, 0xE6, 0x8A},
};

int CodePageOf(TCharSet s) {
  switch (s) {
    case TCharSet::Windows1252: return 1252;
    case TCharSet::Oem437: return 437;
    case TCharSet::Cp852: return 852;
    case TCharSet::Cp1250: return 1250;
  }
  return 1252;
}

// One character into the set: its own byte, else the byte of its base letter (an accented
// letter the set lacks loses its accent), else '?'.
char EncodeChar(TCharSet set, char32_t u) {
  if (u < 128) return char(u);
  const int cp = CodePageOf(set);
  const char32_t one[1] = {u};
  const QString text = QString::fromUcs4(one, 1);
  // A zero byte counts as no match; it cannot be confused with a real NUL, which the ASCII test
  // above has already returned.
  QByteArray b = TCodePages::FromUnicode(text, cp, '\0');
  if (b.size() == 1 && b[0] != '\0') return b[0];
  // Decomposition puts the base letter first: U+00E9 becomes 'e' followed by U+0301, and the 'e'
  // is tried. If the first unit is unchanged there is nothing new to try.
  const QString base = text.normalized(QString::NormalizationForm_KD);
  if (!base.isEmpty() && base[0] != text[0]) {
    QByteArray c = TCodePages::FromUnicode(QString(base[0]), cp, '\0');
    if (c.size() == 1 && c[0] != '\0') return c[0];
  }
  return '?';
}

}  // namespace

// A value beyond the table is read as btString, so the returned reference is valid for it too.
const TBTRVDataTypeInfo& DataTypeInfo(TBTRVDataType t) {
  return kTypes[int(t) < BTRVDataTypeCount ? int(t) : int(btString)];
}

QString DataTypeName(TBTRVDataType t) { return QString::fromLatin1(DataTypeInfo(t).Name); }

bool IsTextType(TBTRVDataType t) { return t == btString || t == btLString || t == btZString; }
bool IsIntegerType(TBTRVDataType t) {
  switch (t) {
    case btTinyInt:
    case btSmallInt:
    case btInteger:
    case btWord:
    case btCardinal:
    case btAutoInc:
    case btAutoIncSmall:
    case btByte:
    case btInt64: return true;
    default: return false;
  }
}
bool IsBlobType(TBTRVDataType t) {
  return t == btBLOB || t == btMemo || t == btLVAR || t == btNOTE;
}
bool IsVariableType(TBTRVDataType t) { return t == btLVAR || t == btNOTE; }

// The length settles the width: key type 14 gives btWord for length 2 and btCardinal for length 4,
// while length 3 fits no number and becomes btString. This is not a full inverse of kTypes: btMemo
// has key type 21 there, but 21 comes back as btBLOB.
TBTRVDataType KeyTypeToDataType(uint8_t keyType, uint16_t length) {
  switch (keyType) {
    case 0: return btString;
    case 1:
      return length == 1 ? btTinyInt : length == 2 ? btSmallInt : length == 4 ? btInteger : btString;
    case 2: return length == 4 ? btSingle : length == 8 ? btDouble : btString;
    case 3: return btDate;
    case 4: return btTime;
    case 5: return btBCD;
    case 7: return length == 1 ? btSmallBool : length == 2 ? btLongBool : btString;
    case 10: return btLString;
    case 11: return btZString;
    case 12: return btMemo;
    case 13: return btLVAR;
    case 14:
      return length == 1 ? btByte
             : length == 2 ? btWord
             : length == 4 ? btCardinal
             : length == 8 ? btInt64
                           : btString;
    case 15: return length == 2 ? btAutoIncSmall : length == 4 ? btAutoInc : btString;
    case 16: return btBit;
    case 19: return btCurrency;
    case 20: return btTimeStamp;
    case 21: return btBLOB;
    case 255: return btReal48;
    default: return btString;
  }
}

// ---- TBTRVField ----

TBTRVField::TBTRVField(TBTRVFields* collection) : FCollection(collection) {}

QString TBTRVField::DisplayName() const {
  return FFieldName.isEmpty() ? QStringLiteral("TBTRVField") : FFieldName;
}

void TBTRVField::SetFieldName(const QString& name) {
  const QString old = FFieldName;
  FFieldName = name;
  // A field without a name yet names no segment; an unnamed segment is not its.
  if (old.isEmpty() || !FCollection || !FCollection->Owner()) return;
  auto* table = const_cast<TBTRVTable*>(FCollection->Owner());
  if (!table->Designing()) return;
  TBTRVIndexes& indexes = table->IndexDefs();
  for (int i = 0; i < indexes.Count(); ++i) {
    TBTRVIndex& index = indexes[i];
    bool renamed = false;
    for (int j = 0; j < index.Segments().Count(); ++j) {
      TBTRVSegment& segment = index.Segments()[j];
      if (segment.Field().compare(old, Qt::CaseInsensitive) == 0) {
        segment.SetField(name);
        renamed = true;
      }
    }
    // Done once after the segment loop, so the index works from the complete set of new names.
    if (renamed) index.UpdateFields();
  }
}

void TBTRVField::SetDataType(TBTRVDataType t) {
  FDataType = t;
  // btBCD has a default size of 0 in kTypes, so a field changed to it keeps the size it had, for
  // example 8 after btInt64. The other types replace a size set earlier by their default.
  if (t != btBCD) FSize = DataTypeInfo(t).DefaultSize;
  SetFlags(FFlags);  // types without a null indicator drop ffTrueNull
}

// Only types with a variable size take a new one. A value out of range is reported and moved to
// the nearer limit rather than refused: for btString, 300 is stored as 255 and 0 as 1.
void TBTRVField::SetSize(int size) {
  int lo, hi;
  switch (FDataType) {
    case btString:
    case btZString: lo = 1; hi = 255; break;
    case btLString: lo = 2; hi = 256; break;
    case btBCD: lo = 0; hi = 64; break;
    case btLVAR:
    case btNOTE: lo = 5; hi = 32761; break;
    default: return;  // fixed-size types keep their size
  }
  if (size < lo || size > hi) {
    int corrected = size < lo ? lo : hi;
    BtrvShowMessage(QStringLiteral("TBTRVTable"),
                    FFieldName + QStringLiteral(": size not in ") + QString::number(lo) +
                        QStringLiteral("..") + QString::number(hi) +
                        QStringLiteral(", changed to ") + QString::number(corrected) +
                        QStringLiteral("."));
    size = corrected;
  }
  FSize = uint16_t(size);
}

// SetDataType passes the present flags through here again, so the rule holds whichever of type and
// flag is set first.
void TBTRVField::SetFlags(TBTRVFieldFlags flags) {
  if (FDataType == btAutoInc || FDataType == btBit || FDataType == btAutoIncSmall)
    flags.Exclude(ffTrueNull);
  FFlags = flags;
}

void TBTRVField::SetTrueNull(bool on) {
  TBTRVFieldFlags f = FFlags;
  if (on)
    f.Include(ffTrueNull);
  else
    f.Exclude(ffTrueNull);
  SetFlags(f);
}

uint16_t TBTRVField::StoredSize() const { return IsVariableType(FDataType) ? 2 : FSize; }

// Copies the members directly instead of through the setters, so no index segment is renamed and
// no size is corrected. FCollection stays, as the copy belongs to its own collection.
void TBTRVField::Assign(const TBTRVField& s) {
  FFieldName = s.FFieldName;
  FDataType = s.FDataType;
  FSize = s.FSize;
  FOffset = s.FOffset;
  FOffsetBit = s.FOffsetBit;
  FDecimals = s.FDecimals;
  FFlags = s.FFlags;
  SetTrueNull(s.TrueNull());
}

int TBTRVField::Index() const { return FCollection ? FCollection->IndexOf(this) : -1; }

// ---- TBTRVFields ----

TBTRVField& TBTRVFields::Add() {
  auto f = std::make_unique<TBTRVField>(this);
  if (!FItems.empty()) {
    const TBTRVField& prev = *FItems.back();
    // Uses the full Size, also for a variable-length field: after a field at offset 4 with size 10
    // the new one starts at 14.
    f->SetOffset(uint16_t(prev.Offset() + prev.Size()));
  }
  FItems.push_back(std::move(f));
  return *FItems.back();
}

TBTRVField& TBTRVFields::Add(const QString& name, TBTRVDataType type, int size) {
  TBTRVField& f = Add();
  f.SetFieldName(name);
  f.SetDataType(type);
  if (size >= 0) f.SetSize(size);
  return f;
}

void TBTRVFields::Assign(const TBTRVFields& source) {
  // Clear would destroy the fields about to be copied.
  if (&source == this) return;
  Clear();
  for (const auto& item : source.FItems) {
    auto f = std::make_unique<TBTRVField>(this);
    f->Assign(*item);
    FItems.push_back(std::move(f));
  }
}

int TBTRVFields::IndexOf(const TBTRVField* f) const {
  for (size_t i = 0; i < FItems.size(); ++i)
    if (FItems[i].get() == f) return int(i);
  return -1;
}

TBTRVField* TBTRVFields::FindField(const QString& name) const {
  for (const auto& f : FItems)
    if (f->FieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
  return nullptr;
}

TBTRVField& TBTRVFields::FieldByName(const QString& name) const {
  if (TBTRVField* f = FindField(name)) return *f;
  if (FOwner)
    throw EBTRVException(QStringLiteral("Field ") + name + QStringLiteral(" doesn't exists (TableName: ") +
                         FOwner->TableName() + QStringLiteral(")"));
  throw EBTRVException(QStringLiteral("Field ") + name + QStringLiteral(" doesn't exists"));
}

// Follows the order of the collection and overwrites offsets set by hand. Sizes 4, 10 and 2 give
// the offsets 0, 4 and 14.
void ComputeOffsets(TBTRVFields& fields) {
  uint32_t offset = 0;
  for (int i = 0; i < fields.Count(); ++i) {
    fields[i].SetOffset(uint16_t(offset));
    offset += fields[i].Size();
  }
}

// m becomes the end of the fixed part. If that is byte 100, the variable field must start at 100
// or later and may be at most 32661 bytes long. Blob fields matter only next to a variable one.
QString VariableFieldsError(const TBTRVFields& fields) {
  int variableCount = 0;
  const TBTRVField* variable = nullptr;
  bool blob = false;
  int m = 0;
  for (int i = 0; i < fields.Count(); ++i) {
    const TBTRVField& f = fields[i];
    if (IsVariableType(f.DataType())) {
      ++variableCount;
      if (!variable) variable = &f;
      continue;
    }
    if (f.DataType() == btBLOB || f.DataType() == btMemo) blob = true;
    m = std::max(m, int(f.Offset()) + int(f.Size()));
  }
  if (variableCount == 0) return {};
  if (blob) return RevisionText(QStringLiteral("Cannot mix btBLOB, btMemo with btLVAR, btNote."));
  if (variableCount > 1)
    return BtrvLibrariesRevision()
               ? QStringLiteral("There can be only one btLVAR, btNote field in record")
               : QStringLiteral("There can be only one btLVAR, btNote field per record.");
  if (variable->Offset() < m)
    return RevisionText(QStringLiteral("btLVAR, btNote must be the last field in the record."));
  if (m + variable->Size() > 32761)
    return RevisionText(QStringLiteral("btLVAR, btNote can be at most ") + QString::number(32761 - m) +
                        QStringLiteral(" bytes long."));
  return {};
}

QByteArray BuildDefaultRecord(const TBTRVFields& fields, int bufferSize) {
  QByteArray rec(bufferSize, '\0');
  for (int i = 0; i < fields.Count(); ++i) {
    const TBTRVField& f = fields[i];
    // The null indicator is the byte just before the field, so a field at offset 5 has it in byte
    // 4 and a field at offset 0 has no room for one.
    if (f.TrueNull() && f.Offset() >= 1 && f.Offset() - 1 < bufferSize) rec[f.Offset() - 1] = 1;
  }
  return rec;
}

QByteArray ConvertCodePage(TCodePage from, TCodePage to, const QByteArray& text) {
  if (from == to) return text;
  QByteArray out = text;
  for (char& c : out) {
    for (int i = 0; i < 10; ++i) {
      if (uint8_t(c) == kSvn[from][i]) {
        c = char(kSvn[to][i]);
        // A changed byte must not be looked up again: from cp852 to cp1250 the byte 0xD1 becomes
        // 0xD0, which a further step would match in the next column and turn into 0xF0.
        break;
      }
    }
  }
  return out;
}

TCharSet CharSetOf(TCodePage cp) {
  switch (cp) {
    case cp437: return TCharSet::Oem437;
    case cp852: return TCharSet::Cp852;
    case cp1250: return TCharSet::Cp1250;
  }
  return TCharSet::Windows1252;
}

namespace {

// Must equal the number of TCharSet values, because a set's number serves as row and column of the
// map table.
constexpr int kCharSets = 4;

// The conversion between two of the sets byte by byte, worked out once through the characters:
// every set is a single-byte code page, so a byte stands for one character whatever stands
// beside it, and a text converts as its bytes do. A pair whose byte does not decode to exactly
// one character keeps the way through the characters (Usable false).
struct TByteMap {
  bool Usable = false;
  char To[256] = {};
};

const TByteMap& ByteMap(TCharSet from, TCharSet to) {
  // Built once, on the first call, for every pair of sets. The bytes go through DecodeCharSet and
  // EncodeCharSet, as a call of ConvertCharSet would come back into this unfinished
  // initialisation.
  static const auto maps = [] {
    std::array<TByteMap, kCharSets * kCharSets> all{};
    for (int f = 0; f < kCharSets; ++f)
      for (int t = 0; t < kCharSets; ++t) {
        TByteMap& m = all[size_t(f * kCharSets + t)];
        m.Usable = true;
        for (int b = 0; b < 256 && m.Usable; ++b) {
          const QString c = DecodeCharSet(TCharSet(f), QByteArray(1, char(b)));
          const QByteArray e = EncodeCharSet(TCharSet(t), c);
          if (c.toUcs4().size() != 1 || e.size() != 1) m.Usable = false;
          else m.To[b] = e[0];
        }
      }
    return all;
  }();
  return maps[size_t(int(from) * kCharSets + int(to))];
}

}  // namespace

QByteArray ConvertCharSet(TCharSet from, TCharSet to, const QByteArray& text) {
  if (from == to) return text;
  // Every field read and written converts its text: plain ASCII, the most common, stays as it
  // is in every set; anything else goes through the byte map.
  const char* p = text.constData();
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n && uchar(p[i]) < 128) ++i;
  if (i == n) return text;
  const TByteMap& m = ByteMap(from, to);
  if (!m.Usable) return EncodeCharSet(to, DecodeCharSet(from, text));
  QByteArray out = text;
  // data() detaches out from text, so p goes on reading the unchanged source.
  char* o = out.data();
  for (; i < n; ++i) o[i] = m.To[uchar(p[i])];
  return out;
}

QString DecodeCharSet(TCharSet set, const QByteArray& bytes) { return TCodePages::ToUnicode(bytes, CodePageOf(set)); }

QByteArray EncodeCharSet(TCharSet set, const QString& text) {
  QByteArray out;
  // The loop works by code points, so a character outside the basic plane yields one byte, not
  // two; text.size() is therefore an upper bound.
  out.reserve(text.size());
  for (char32_t u : text.toUcs4()) out.append(EncodeChar(set, u));
  return out;
}

}  // namespace btrv
