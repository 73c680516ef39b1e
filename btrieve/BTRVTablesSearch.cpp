// The table dataset: keyed search, ranges, the master link, Locate and Lookup.

#include "BTRVBytes.h"
#include "BTRVTables.h"

#include <QLocale>

#include <algorithm>
#include <cmath>
#include <limits>

namespace btrv {

using namespace bytes;

namespace {

// The key builders raise for these types, but only on a segment that is to receive a value; an
// open segment of such a type just keeps its fill.
bool IsUnsupportedKeyType(TBTRVDataType t) {
  return t == btReal48 || t == btBit || t == btBLOB || t == btMemo || t == btLVAR || t == btNOTE;
}

bool IsIntegerVariant(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong: return true;
    default: return false;
  }
}

// German notation is tried first, so "1,5" gives 1.5 and "1.234" gives 1234. The C notation serves
// texts the German one refuses. Infinity and NaN count as failure, and the caller then leaves the
// fill in the key.
bool ParseNumber(const QString& text, double& out) {
  QString t = text.trimmed();
  bool ok = false;
  QLocale german(QLocale::German, QLocale::Germany);
  out = german.toDouble(t, &ok);
  if (!ok) out = QLocale::c().toDouble(t, &ok);
  return ok && std::isfinite(out);
}

// Writes the low byte first and cuts the value to the given size: 258 in two bytes becomes 02 01,
// and -2 becomes FE FF. Bytes beyond the eighth keep what they held.
void PutInteger(uint8_t* p, int size, int64_t v) {
  for (int i = 0; i < size && i < 8; ++i) p[i] = uint8_t(uint64_t(v) >> (8 * i));
}

// Formats are tried in order and the first valid date wins. A text with a time of day gives its
// date part, and a text that matches nothing gives an invalid date, which the caller must test
// for.
QDate ParseDate(const QString& text) {
  QString t = text.trimmed();
  for (const char* f : {"dd.MM.yyyy", "d.M.yyyy", "dd.MM.yy", "yyyy-MM-dd"}) {
    QDate d = QDate::fromString(t, QString::fromLatin1(f));
    if (d.isValid()) return d;
  }
  QDateTime dt = QDateTime::fromString(t, QStringLiteral("dd.MM.yyyy hh:mm:ss"));
  return dt.date();
}

QTime ParseTime(const QString& text) {
  QString t = text.trimmed();
  for (const char* f : {"hh:mm:ss.zzz", "hh:mm:ss", "hh:mm", "h:mm"}) {
    QTime tm = QTime::fromString(t, QString::fromLatin1(f));
    if (tm.isValid()) return tm;
  }
  return {};
}

// Brings the different variant types to one form: a date stands at midnight, a bare time on 30
// December 1899, and a floating-point number is taken as milliseconds by MsToDateTime.
QDateTime ToDateTime(const QVariant& v) {
  switch (v.typeId()) {
    case QMetaType::QDate: return QDateTime(v.toDate(), QTime(0, 0));
    case QMetaType::QTime: return QDateTime(QDate(1899, 12, 30), v.toTime());
    case QMetaType::QDateTime: return v.toDateTime();
    case QMetaType::Double:
    case QMetaType::Float: return MsToDateTime(v.toDouble());
    default: return v.toDateTime();
  }
}

// The first (fill 0x00) or last (fill 0xFF) value of a segment in key order.
void PutOpenEnd(const TBTRVField& f, uint8_t* p, int size, bool highest) {
  // Fill bytes alone are not the extremes of a signed number: two bytes of 0xFF are -1, not 32767.
  // Numbers therefore get explicit limits, written over the fill that the caller has already
  // placed.
  switch (f.DataType()) {
    case btSmallInt:
    case btAutoIncSmall: PutInteger(p, size, highest ? 32767 : -32768); break;
    case btInteger:
    case btAutoInc: PutInteger(p, size, highest ? 2147483647LL : -2147483648LL); break;
    case btWord: PutInteger(p, size, highest ? 65535 : 0); break;
    case btCardinal: PutInteger(p, size, highest ? 2147483647LL : 0); break;
    case btByte: PutInteger(p, size, highest ? 255 : 0); break;
    case btTinyInt: PutInteger(p, size, highest ? 127 : -128); break;
    case btInt64: PutInteger(p, size, highest ? 2147483647LL : -2147483648LL); break;
    case btCurrency:
      PutInteger(p, size, highest ? 9223372036854775807LL : -9223372036854775807LL);
      break;
    // Four bytes of 0xFF would be a NaN, which compares neither below nor above a number, so real
    // limits are stored. The size tests keep the store inside the segment.
    case btSingle:
      if (size >= 4) Store<float>(p, highest ? 3.4e38f : -3.4e38f);
      break;
    case btDouble:
      if (size >= 8) Store<double>(p, highest ? 1.7e308 : -1.7e308);
      break;
    default: break;  // the fill only
  }
}

}  // namespace

// Picks the filler for segments without a value so that a partial key lands on the right edge of
// its group. An ascending key searched with bGetLessOrEqual gets 0xFF and so stands behind the
// entries that share its given part; the other operations get 0x00 and stand before them.
// Descending segments swap the two.
uint8_t TBTRVTable::KeyFillByte(uint16_t operation, TBTIIndexFlags flags) {
  bool descending = flags.Contains(Descending);
  if (operation == bGetLess || operation == bGetLessOrEqual) return descending ? 0x00 : 0xFF;
  return descending ? 0xFF : 0x00;
}

// Looks the index up by its Number, not by its place in the list. The pointer leads into
// FIndexDefs, so it must not be kept across a change of the definitions.
TBTRVIndex* TBTRVTable::CurrentIndex() const {
  if (FKeyNumber < 0) return nullptr;
  for (int i = 0; i < FIndexDefs.Count(); ++i)
    if (FIndexDefs[i].Number() == FKeyNumber) return &FIndexDefs[i];
  return nullptr;
}

void TBTRVTable::CheckIndexAssigned() const {
  if (FKeyNumber == -1 || !CurrentIndex()) RaiseFormatted(QStringLiteral("IndexName not assigned"));
}

// A position outside the segments raises instead of returning. SetRangeFromMaster relies on this
// when more master fields are named than the index has segments.
TBTRVField& TBTRVTable::IndexField(int i) {
  TBTRVIndex* index = CurrentIndex();
  if (!index || i < 0 || i >= index->Segments().Count())
    RaiseFormatted(QStringLiteral("IndexName not assigned"));
  return FBTRVFields.FieldByName(index->Segments()[i].Field());
}

int TBTRVTable::IndexFieldCount() {
  TBTRVIndex* index = CurrentIndex();
  return index ? index->Segments().Count() : 0;
}

// Builds a search key segment by segment in index order. The value at position i belongs to
// segment i, and last is the position of the final segment that may take a value, not a count. The
// result is the length of the whole key, open segments included.
int TBTRVTable::FillKeyBuffer(uint8_t* key, const QVariantList& values, uint16_t operation, int last) {
  TBTRVIndex* index = CurrentIndex();
  if (!index) return 0;
  int pos = 0;
  for (int i = 0; i < index->Segments().Count(); ++i) {
    const TBTRVSegment& seg = index->Segments()[i];
    const TBTRVField& f = FBTRVFields.FieldByName(seg.Field());
    int size = std::min<int>(f.Size(), KeyBufferSize - pos);
    if (size <= 0) break;
    uint8_t* p = key + pos;
    const uint8_t fill = KeyFillByte(operation, seg.Flags());
    // The fill goes in first, so a null value, a text that cannot be read or a missing value
    // leaves the segment open.
    std::memset(p, fill, size);
    pos += size;
    // Going on instead of stopping gives the remaining segments their fill and counts them into
    // the key length.
    if (i > last || i >= values.size()) continue;
    const QVariant& v = values[i];
    const TBTRVDataType type = f.DataType();
    if (IsUnsupportedKeyType(type))
      RaiseFormatted(QStringLiteral("FillKeyBuffer on unsupported data type ") + DataTypeName(type));
    if (!v.isValid() || v.isNull()) continue;
    auto text = [&]() { return ConvertText(true, EncodeText(v.toString())); };
    auto number = [&](double& out) -> bool {
      if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float || IsIntegerVariant(v) ||
          v.typeId() == QMetaType::Bool) {
        out = v.toDouble();
        return true;
      }
      return ParseNumber(v.toString(), out);
    };
    if (IsIntegerType(type)) {
      // An integer value is stored directly, because the detour through a double would lose digits
      // above 2 to the power of 53. Other values are parsed and rounded.
      if (IsIntegerVariant(v)) {
        PutInteger(p, size, v.toLongLong());
      } else {
        double d;
        if (number(d)) PutInteger(p, size, RoundToInt64(d));
      }
    }
    switch (type) {
      case btSingle: {
        double d;
        if (number(d) && size >= 4) Store<float>(p, float(d));
        break;
      }
      case btDouble: {
        double d;
        if (number(d) && size >= 8) Store<double>(p, d);
        break;
      }
      case btString: {
        QByteArray t = text();
        // Text is padded with blanks instead of the fill, and text longer than the segment is cut
        // off.
        std::memset(p, ' ', size);
        std::memcpy(p, t.constData(), std::min<int>(t.size(), size));
        break;
      }
      case btLString: {
        QByteArray t = text();
        // The first byte holds the length, which leaves size - 1 bytes for text. Bytes after the
        // text keep the fill.
        int n = std::min<int>(t.size(), size - 1);
        p[0] = uint8_t(std::max(n, 0));
        if (n > 0) std::memcpy(p + 1, t.constData(), n);
        break;
      }
      case btZString: {
        // With a 0xFF fill the text would have no terminating zero, so the segment is cleared
        // first. A text as long as the segment still ends without one.
        if ((operation == bGetLess || operation == bGetLessOrEqual) && fill == 0xFF) std::memset(p, 0, size);
        QByteArray t = text();
        std::memcpy(p, t.constData(), std::min<int>(t.size(), size));
        break;
      }
      case btDate: {
        if (size < 4) break;
        // An integer is taken as a date already in its stored four-byte form and copied as it is;
        // texts and date values are encoded through the day number. Blank or unreadable text
        // leaves the fill.
        if (IsIntegerVariant(v)) {
          PutInteger(p, 4, v.toLongLong());
        } else if (v.typeId() == QMetaType::QString) {
          if (v.toString().trimmed().isEmpty()) break;
          QDate d = ParseDate(v.toString());
          if (d.isValid()) EncodeBTRVDate(DateToDayNumber(d), p);
        } else {
          QDateTime dt = ToDateTime(v);
          if (dt.isValid()) EncodeBTRVDate(DateToDayNumber(dt.date()), p);
        }
        break;
      }
      case btTime: {
        if (size < 4) break;
        QTime tm;
        if (v.typeId() == QMetaType::QString) {
          if (v.toString().trimmed().isEmpty()) break;
          tm = ParseTime(v.toString());
        } else {
          tm = ToDateTime(v).time();
        }
        if (tm.isValid()) EncodeBTRVTime(tm.msecsSinceStartOfDay(), p);
        break;
      }
      case btTimeStamp: {
        // Text must carry both date and time in this one format, otherwise the segment stays open.
        // The stored value counts steps of a ten-thousandth of a millisecond from TimeStampBaseMs,
        // so one second after the base is 10000000.
        QDateTime dt = v.typeId() == QMetaType::QString
                           ? QDateTime::fromString(v.toString().trimmed(), QStringLiteral("dd.MM.yyyy hh:mm:ss"))
                           : ToDateTime(v);
        if (dt.isValid() && size >= 8) Store<int64_t>(p, RoundToInt64(DateTimeToMs(dt) - TimeStampBaseMs) * 10000);
        break;
      }
      case btCurrency: {
        double d;
        // Amounts are kept as whole numbers scaled by 10000: 12.34 becomes 123400.
        if (number(d)) PutInteger(p, size, RoundToInt64(d * 10000.0));
        break;
      }
      case btBCD: {
        double d;
        if (number(d)) EncodeBCD(RoundToInt64(d * 10000.0), p, size, f.Decimals());
        break;
      }
      case btSmallBool:
      case btLongBool:
        std::memset(p, 0, size);
        p[0] = v.toBool() ? 1 : 0;
        break;
      default: break;
    }
  }
  return pos;
}

// Counterpart of FillKeyBuffer that takes its values from a key record instead of variants.
// Segments up to and including position last are copied, and later ones are set to their lowest or
// highest value.
int TBTRVTable::FillRangeKeyBuffer(uint8_t* key, uint8_t* keyRecord, uint16_t operation, int last) {
  TBTRVIndex* index = CurrentIndex();
  if (!index || !keyRecord) return 0;
  int pos = 0;
  for (int i = 0; i < index->Segments().Count(); ++i) {
    const TBTRVSegment& seg = index->Segments()[i];
    const TBTRVField& f = FBTRVFields.FieldByName(seg.Field());
    int size = std::min<int>(f.Size(), KeyBufferSize - pos);
    if (size <= 0) break;
    uint8_t* p = key + pos;
    const uint8_t fill = KeyFillByte(operation, seg.Flags());
    std::memset(p, fill, size);
    pos += size;
    if (i <= last) {
      if (IsUnsupportedKeyType(f.DataType()))
        RaiseFormatted(QStringLiteral("FillRangeKeyBuffer on unsupported data type ") + DataTypeName(f.DataType()));
      // The key records hold the values in their stored form, which is also their key form.
      if (int(f.Offset()) + size <= int(FRecordSize)) std::memcpy(p, keyRecord + f.Offset(), size);
    } else {
      // A fill of 0xFF marks the side on which an open segment must take its highest value, so one
      // decision in KeyFillByte steers both the fill and the typed limits.
      PutOpenEnd(f, p, size, fill == 0xFF);
    }
  }
  return pos;
}

// Common start of both keyed reads. The checks come before BeforeScroll so that a closed table or
// a missing index raises without firing the event. The key buffer is cleared last, so nothing from
// an earlier search remains behind a shorter key.
void TBTRVTable::BeginKeyRead() {
  CheckActive();
  CheckIndexAssigned();
  ClearReadCache();
  Fire(BeforeScroll);
  CheckBrowseMode();
  CursorPosChanged();
  FKeyBuffer.fill(0);
}

bool TBTRVTable::GetByKey(uint16_t operation, const QVariantList& keyValues, int last) {
  BeginKeyRead();
  FillKeyBuffer(FKeyBuffer.data(), keyValues, operation, last);
  return ReadByKeyBuffer(operation);
}

// Takes a key that is already in the engine's form. It is cut to the size of FKeyBuffer; with a
// null key or a length of 0 the search runs with zeros.
bool TBTRVTable::GetByKeyBuffer(uint16_t operation, const uint8_t* key, int length) {
  BeginKeyRead();
  if (key && length > 0) std::memcpy(FKeyBuffer.data(), key, std::min<size_t>(size_t(length), FKeyBuffer.size()));
  return ReadByKeyBuffer(operation);
}

bool TBTRVTable::ReadByKeyBuffer(uint16_t operation) {
  // The found record replaces the shown one only when there is one.
  std::vector<uint8_t> work(FBufferSize, 0);
  std::memcpy(work.data(), FDefaultRecord.constData(), std::min<int>(FDefaultRecord.size(), FBufferSize));
  // The call takes the length by reference, so it gets a local copy and FRecordSize stays
  // unchanged.
  uint16_t len = FRecordSize;
  Call(uint16_t(operation + FLockBias), work.data(), len, FKeyNumber);
  StoreBookmark(work.data());
  CheckStatus();
  // CheckStatus can return with a status other than 0, so returning from it does not yet mean that
  // a record was found.
  bool found = FLastStatus == 0;
  if (found) {
    // The record, the cursor mark and FTakeActiveBuffer must be in place before Resync, which
    // rebuilds the view around the active buffer. AfterScroll follows once the view is up to date.
    std::memcpy(ActiveBuffer(), work.data(), FBufferSize);
    FCursorMark = cmOnRecord;
    FTakeActiveBuffer = true;
    Resync(true);
    Fire(AfterScroll);
  }
  // Sent after a failed search too, so attached controls are told in both cases.
  DataEvent(deDataSetChange, 0);
  return found;
}

// ---- key records and ranges ----

void TBTRVTable::SetKeyRecord(int which) {
  // Key records 0 and 1 hold the start and end of a range, and 2 holds the values of
  // FindKeyValues. An invalid number is ignored.
  CheckActive();
  if (which < 0 || which > 2 || FKeyRecords[which].empty()) return;
  // The previous state is saved only on entry. Switching from one key record to another would
  // otherwise save dsSetKey itself, and EndKeyRecord could not return to the real state.
  if (State() != dsSetKey) FStateBeforeKey = SetTempState(dsSetKey);
  FKeyRecordInUse = FKeyRecords[which].data();
}

void TBTRVTable::EndKeyRecord() {
  if (State() == dsSetKey) RestoreState(FStateBeforeKey);
  FKeyRecordInUse = nullptr;
}

// Despite the names, these are positions of the last bounded segment: 0 means one segment, and the
// comparisons add 1. Negative input becomes 0, so at least the first segment is bounded.
void TBTRVTable::SetRangeCounts(int startCount, int endCount) {
  FRangeStartCount = std::max(0, startCount);
  FRangeEndCount = std::max(0, endCount);
}

// The keys are copies, so a later edit of a key record has no effect on the range until this runs
// again.
void TBTRVTable::BuildRangeKeys() {
  FRangeStartKey.fill(0);
  FRangeEndKey.fill(0);
  FillRangeKeyBuffer(FRangeStartKey.data(), FKeyRecords[0].data(), 0, FRangeStartCount);
  FillRangeKeyBuffer(FRangeEndKey.data(), FKeyRecords[1].data(), 0, FRangeEndCount);
}

// The range keys must be ready before First, since the first read already depends on them.
void TBTRVTable::ApplyRange() {
  CheckBrowseMode();
  CheckIndexAssigned();
  FRangeActive = true;
  BuildRangeKeys();
  First();
}

// The range flag is dropped before the cursor moves, so the repositioning already sees the whole
// table. A record in the buffer stays current; without one the table goes to its start.
void TBTRVTable::CancelRange() {
  CheckBrowseMode();
  FRangeActive = false;
  if (RecordInBuffer()) {
    InternalSetToRecord(ActiveBuffer());
    Resync();
  } else {
    First();
  }
}

// Whether the bounds belong to the range changes which record comes first, so an active range is
// applied again.
void TBTRVTable::SetKeyExclusive(bool on) {
  if (on == FKeyExclusive) return;
  FKeyExclusive = on;
  if (FRangeActive && Active()) ApplyRange();
}

void TBTRVTable::SetMasterSource(TDataSource* source) {
  if (source && LinksBackTo(source)) throw EDatabaseError(QStringLiteral("Circular data link"));
  FMasterLink.SetSource(source);
}

// Gives both bounds the same values, so the range shows the records that equal the master on the
// linked fields. The master's values are read first, so an unknown master field raises before a
// key record is touched.
void TBTRVTable::SetRangeFromMaster() {
  TDataSet* master = FMasterLink.Source() ? FMasterLink.Source()->DataSet() : nullptr;
  if (!master) return;
  QStringList names = FMasterFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
  std::vector<QVariant> values;
  for (const QString& n : names) values.push_back(master->FieldByName(n.trimmed()).Value());
  for (int which = 0; which < 2; ++which) {
    // Starting from the default record removes values left by an earlier range from the fields
    // that are not linked.
    std::memcpy(FKeyRecords[which].data(), FDefaultRecord.constData(),
                std::min<int>(FDefaultRecord.size(), FKeyRecords[which].size()));
    SetKeyRecord(which);
    try {
      // Values go to index segments by position, so the order of the names in FMasterFields must
      // follow the order of the segments. An exception first restores the state and is then passed
      // on.
      for (size_t i = 0; i < values.size(); ++i) FieldByName(IndexField(int(i)).FieldName()).SetValue(values[i]);
    } catch (...) {
      EndKeyRecord();
      throw;
    }
    EndKeyRecord();
  }
  // Two linked fields give position 1 as the last bounded segment.
  SetRangeCounts(int(names.size()) - 1, int(names.size()) - 1);
}

void TBTRVTable::MasterChanged() {
  // A change during opening is ignored, as is one on a closed table or a table without linked
  // fields.
  if (!Active() || State() == dsOpening || FMasterFields.trimmed().isEmpty()) return;
  CheckBrowseMode();
  SetRangeFromMaster();
  ApplyRange();
}

void TBTRVTable::MasterDisabled() {
  if (!Active() || !FRangeActive) return;
  CancelRange();
}

// ---- range check ----

int TBTRVTable::CompareKeySegments(const uint8_t* a, const uint8_t* b, int segments) {
  // Compares two packed keys in index order over at most the given number of segments. The first
  // difference decides, and the result is -1, 0 or 1. Both keys must have the layout of RecordKey,
  // with segments one after the other at their field sizes.
  TBTRVIndex* index = CurrentIndex();
  if (!index) return 0;
  int pos = 0;
  for (int i = 0; i < index->Segments().Count() && i < segments; ++i) {
    const TBTRVSegment& seg = index->Segments()[i];
    const TBTRVField& f = FBTRVFields.FieldByName(seg.Field());
    const int size = std::min<int>(f.Size(), KeyBufferSize - pos);
    if (size <= 0) break;
    const uint8_t* x = a + pos;
    const uint8_t* y = b + pos;
    pos += size;
    int c = 0;
    auto signedOf = [&](const uint8_t* p) -> int64_t {
      uint64_t v = 0;
      for (int k = 0; k < size && k < 8; ++k) v |= uint64_t(p[k]) << (8 * k);
      // Extends the sign of a shorter number to 64 bits: FE FF is read as 65534 and becomes -2. At
      // eight bytes the shift is skipped, as a shift by 64 bits is undefined.
      if (size < 8 && (p[size - 1] & 0x80)) v |= ~uint64_t(0) << (8 * size);
      return int64_t(v);
    };
    auto unsignedOf = [&](const uint8_t* p) -> uint64_t {
      uint64_t v = 0;
      for (int k = 0; k < size && k < 8; ++k) v |= uint64_t(p[k]) << (8 * k);
      return v;
    };
    auto cmp = [](auto l, auto r) { return l < r ? -1 : (l > r ? 1 : 0); };
    // The text ends at the first zero byte or at the segment's end, so a text without a terminator
    // is not read beyond its segment.
    auto textOf = [&](const uint8_t* p, int n) {
      int len = 0;
      while (len < n && p[len]) ++len;
      return DecodeText(ConvertText(false, QByteArray(reinterpret_cast<const char*>(p), len)));
    };
    switch (f.DataType()) {
      case btTinyInt:
      case btSmallInt:
      case btInteger:
      case btAutoInc:
      case btInt64:
      case btAutoIncSmall:
      case btSmallBool:
      case btLongBool:
      case btTimeStamp: c = cmp(signedOf(x), signedOf(y)); break;
      case btDate:
      case btTime: {
        // Stored low byte first; the later bytes weigh more.
        c = cmp(signedOf(x), signedOf(y));
        break;
      }
      case btWord:
      case btCardinal:
      case btByte: c = cmp(unsignedOf(x), unsignedOf(y)); break;
      case btSingle: c = size >= 4 ? cmp(Load<float>(x), Load<float>(y)) : 0; break;
      case btDouble: c = size >= 8 ? cmp(Load<double>(x), Load<double>(y)) : 0; break;
      case btString:
      case btZString: {
        QString l = textOf(x, size), r = textOf(y, size);
        if (seg.Flags().Contains(CaseInsensitive)) {
          l = l.toLower();
          r = r.toLower();
        }
        // Text is ordered by the rules of the system's locale, not by byte values.
        int lc = QString::localeAwareCompare(l, r);
        c = lc < 0 ? -1 : (lc > 0 ? 1 : 0);
        break;
      }
      case btLString: {
        // The length byte is limited to the room in the segment, so a value that is too large does
        // not read into the next one.
        int lx = std::min<int>(x[0], size - 1), ly = std::min<int>(y[0], size - 1);
        QString l = DecodeText(ConvertText(false, QByteArray(reinterpret_cast<const char*>(x + 1), std::max(lx, 0))));
        QString r = DecodeText(ConvertText(false, QByteArray(reinterpret_cast<const char*>(y + 1), std::max(ly, 0))));
        int lc = QString::localeAwareCompare(l, r);
        c = lc < 0 ? -1 : (lc > 0 ? 1 : 0);
        break;
      }
      case btCurrency: c = cmp(double(signedOf(x)) / 10000.0, double(signedOf(y)) / 10000.0); break;
      case btBCD: c = cmp(DecodeBCD(x, size, f.Decimals()), DecodeBCD(y, size, f.Decimals())); break;
      default:
        RaiseFormatted(QStringLiteral("CheckRangeCompliance on unsupported data type ") + DataTypeName(f.DataType()));
    }
    // A descending segment runs the other way in key order.
    if (seg.Flags().Contains(Descending)) c = -c;
    if (c != 0) return c;
  }
  return 0;
}

// The key of a record as the engine orders it: its segment fields in their stored form.
void TBTRVTable::RecordKey(const uint8_t* buffer, uint8_t* key) {
  TBTRVIndex* index = CurrentIndex();
  if (!index) return;
  int pos = 0;
  for (int i = 0; i < index->Segments().Count(); ++i) {
    const TBTRVField& f = FBTRVFields.FieldByName(index->Segments()[i].Field());
    int size = std::min<int>(f.Size(), KeyBufferSize - pos);
    if (size <= 0) break;
    // A field that reaches beyond the record is not copied, but its place is still counted, so
    // later segments keep their positions. The caller clears the key beforehand, which gives such
    // a gap a defined content.
    if (int(f.Offset()) + size <= int(FRecordSize)) std::memcpy(key + pos, buffer + f.Offset(), size);
    pos += size;
  }
}

// With KeyExclusive and fewer values than segments, the first (last) read lands on records
// that equal the bound on the given segments; they are passed over so that the range shows
// what lies strictly between its bounds.
void TBTRVTable::SkipEqualBound(uint8_t* buffer, bool forward) {
  if (!FRangeActive || !FKeyExclusive) return;
  const uint8_t* bound = forward ? FRangeStartKey.data() : FRangeEndKey.data();
  // The stored position becomes a number of segments: 0 compares one segment, 1 compares two.
  const int count = (forward ? FRangeStartCount : FRangeEndCount) + 1;
  std::array<uint8_t, KeyBufferSize> key{};
  // The loop also ends when a read fails, for instance at the end of the file. The status stays in
  // FLastStatus, and the buffer holds what the last read left in it.
  while (FLastStatus == 0) {
    key.fill(0);
    RecordKey(buffer, key.data());
    if (CompareKeySegments(key.data(), bound, count) != 0) break;
    uint16_t len = FRecordSize;
    Call(uint16_t((forward ? bGetNext : bGetPrevious) + FLockBias), buffer, len, FKeyNumber);
  }
}

// Tells whether a record lies in the range: 0 for inside and 9 for outside. On one ascending
// segment with bounds 10 and 20, 5 and 21 give 9 and 15 gives 0, while 10 and 20 give 0, or 9 with
// FKeyExclusive.
int16_t TBTRVTable::CheckRangeCompliance(const uint8_t* buffer) {
  TBTRVIndex* index = CurrentIndex();
  if (!index || !buffer) return 0;
  std::array<uint8_t, KeyBufferSize> key{};
  RecordKey(buffer, key.data());
  int c = CompareKeySegments(key.data(), FRangeStartKey.data(), FRangeStartCount + 1);
  if (c < 0) return 9;
  if (c == 0) return FKeyExclusive ? 9 : 0;
  c = CompareKeySegments(key.data(), FRangeEndKey.data(), FRangeEndCount + 1);
  if (c > 0) return 9;
  if (c == 0) return FKeyExclusive ? 9 : 0;
  return 0;
}

// ---- key values, Locate and Lookup ----

bool TBTRVTable::FindKeyValues(uint16_t operation, const QVariant& keyValues) {
  // Searches by the current index without moving the view. On success the record lies in the
  // active buffer with the cursor mark set, and the caller has to call Resync or go back to its
  // old position.
  CheckIndexAssigned();
  CheckBrowseMode();
  CursorPosChanged();
  DisableControls();
  // The destructor enables the controls again on every way out, including an exception, and so
  // balances the DisableControls above.
  struct TEnable {
    TDataSet* D;
    ~TEnable() { D->EnableControls(); }
  } enable{this};
  const int count = IndexFieldCount();
  std::vector<uint8_t>& record = FKeyRecords[2];
  std::memcpy(record.data(), FDefaultRecord.constData(), std::min<int>(FDefaultRecord.size(), record.size()));
  SetKeyRecord(2);
  try {
    if (keyValues.typeId() == QMetaType::QVariantList) {
      QVariantList list = keyValues.toList();
      // Values are assigned through the fields, which converts them to the stored form. Segments
      // without a value keep the default record's content and take part in the search with it.
      for (int i = 0; i < count && i < list.size(); ++i) FieldByName(IndexField(i).FieldName()).SetValue(list[i]);
    } else if (count > 0) {
      FieldByName(IndexField(0).FieldName()).SetValue(keyValues);
    }
  } catch (...) {
    EndKeyRecord();
    throw;
  }
  // The normal state must be back before the read, because the fields would otherwise still work
  // on the key record.
  EndKeyRecord();
  FKeyBuffer.fill(0);
  // With count - 1 as the last position each segment comes from the record and none is left open.
  FillRangeKeyBuffer(FKeyBuffer.data(), record.data(), operation, count - 1);
  std::vector<uint8_t> work(FBufferSize, 0);
  std::memcpy(work.data(), FDefaultRecord.constData(), std::min<int>(FDefaultRecord.size(), FBufferSize));
  uint16_t len = FRecordSize;
  Call(uint16_t(operation + FLockBias), work.data(), len, FKeyNumber);
  StoreBookmark(work.data());
  CheckStatus();
  bool found = FLastStatus == 0;
  // A record that the filter rejects counts as not found, and the active buffer is left as it was.
  if (found && Filtered()) found = RecordAccepted(work.data());
  if (found) {
    GetCalcFields(work.data());
    std::memcpy(ActiveBuffer(), work.data(), FBufferSize);
    FCursorMark = cmOnRecord;
  }
  return found;
}

// Compares field texts with key texts, so a value matches through its printed form. One field
// takes keyValues as a whole, while several take it as a list in the same order; a list that is
// too short matches nothing.
bool TBTRVTable::RecordMatches(const QStringList& fields, const QVariant& keyValues, TLocateOptions options) {
  QVariantList values;
  if (fields.size() == 1)
    values << keyValues;
  else
    values = keyValues.toList();
  for (int i = 0; i < fields.size(); ++i) {
    TField& f = FieldByName(fields[i]);
    // A null field does not match, not even a null or empty key value.
    if (f.IsNull() || i >= values.size()) return false;
    QString fieldText = f.AsString();
    QString keyText = values[i].toString();
    // The field is cut to the key's length, so "Mue" meets "Mueller". An empty key text therefore
    // meets each field that is not null.
    if (options.Contains(loPartialKey)) fieldText.truncate(keyText.size());
    if (options.Contains(loCaseInsensitive)) {
      fieldText = fieldText.toLower();
      keyText = keyText.toLower();
    }
    if (QString::localeAwareCompare(fieldText, keyText) != 0) return false;
  }
  return true;
}

namespace {

// Integer types whose text is their value in the key's own order (signed or unsigned as the
// file's key compares them). A cardinal reads as a signed integer and is left out.
bool LocateStopType(TBTRVDataType type, uint8_t keyType, uint16_t size) {
  switch (type) {
    case btTinyInt:
    case btSmallInt:
    case btInteger:
    case btAutoInc:
    case btAutoIncSmall:
      return keyType == 1 || keyType == 15;
    case btWord:
      return keyType == 14;
    case btByte:
      return keyType == 14 || (keyType == 0 && size == 1);
    default:
      return false;
  }
}

}  // namespace

// Decides whether a walk through the table may end early. It returns an inactive stop as soon as
// one condition is in doubt, which costs time but loses no record, since the walk then runs to the
// end.
TBTRVTable::TLocateStop TBTRVTable::LocateStopFor(const QStringList& fields, const QVariant& keyValues,
                                                  TLocateOptions options) {
  TLocateStop stop;
  // A prefix of a number's text says nothing about its place in the key order, and a chain
  // is walked in its own order.
  if (fields.isEmpty() || options.Contains(loPartialKey) || FKettung || Physical()) return stop;
  const TBTRVIndex* index = CurrentIndex();
  if (!index || index->Segments().Count() == 0) return stop;
  // The walk follows the current index, so passing the value proves something only when the first
  // searched field is also the first segment.
  if (index->Segments()[0].Field().compare(fields[0], Qt::CaseInsensitive) != 0) return stop;
  const TBTRVField* f = FBTRVFields.FindField(fields[0]);
  if (!f) return stop;
  // The key's first segment as the file holds it: it must be the whole field.
  const uint8_t* spec = nullptr;
  for (int i = 0; i < KeySpecCount(); ++i) {
    // Byte 14 of a segment's description holds the key number. The first match is the key's first
    // segment, as segments of a key stand one after the other.
    if (KeySpec(i)[14] == FKeyNumber) {
      spec = KeySpec(i);
      break;
    }
  }
  if (!spec) return stop;
  const uint16_t flags = U16(spec + 4);
  // The type byte counts only with the extended flag, and position and size must cover the whole
  // field. Positions start at 1 here, just as CreateTable writes them.
  if (!(flags & 0x0100) || U16(spec) != f->Offset() + 1 || U16(spec + 2) != f->Size()) return stop;
  if (!LocateStopType(f->DataType(), spec[10], f->Size())) return stop;
  // Only a key text that is exactly some value's text can be met; the walk stops past it.
  const QVariant first = fields.size() == 1 ? keyValues : keyValues.toList().value(0);
  const QString text = first.toString();
  bool ok = false;
  const qlonglong value = text.toLongLong(&ok);
  // Records are matched by text, so "007" meets no integer field that prints as 7. Such a text
  // differs from its own number written out and gets no stop. An empty value list gives an empty
  // text and ends here too.
  if (!ok || QString::number(value) != text) return stop;
  stop.Active = true;
  stop.Field = fields[0];
  stop.Value = value;
  stop.Descending = (flags & 0x0040) != 0;
  return stop;
}

// True once the walk has left the place where the value could stand. For 5 in ascending order, 5
// itself does not stop it, but 6 does. A null or unreadable field gives no answer, and the walk
// goes on.
bool TBTRVTable::PastLocateValue(const TLocateStop& stop) {
  TField& field = FieldByName(stop.Field);
  if (field.IsNull()) return false;
  bool ok = false;
  const qlonglong v = field.AsString().toLongLong(&ok);
  if (!ok) return false;
  return stop.Descending ? v < stop.Value : v > stop.Value;
}

// Tries an index on exactly these fields first and otherwise walks the table record by record.
// Like FindKeyValues, it leaves the found record in the active buffer, and Locate and Lookup do
// the rest. The index in use before is restored on both the normal and the exceptional way out.
bool TBTRVTable::LocateRecord(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) {
  CheckBrowseMode();
  CursorPosChanged();
  DisableControls();
  struct TEnable {
    TDataSet* D;
    ~TEnable() { D->EnableControls(); }
  } enable{this};
  const QString kept = FIndexName;
  bool found = false;
  try {
    SetIndexFieldNames(keyFields);
    // The names read back show whether an index for these fields was really selected. Upper and
    // lower case do not matter, but the order and the separators do.
    if (IndexFieldNames().compare(keyFields, Qt::CaseInsensitive) == 0) {
      found = FindKeyValues(bGetEqual, keyValues);
    } else {
      QStringList fields = keyFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
      for (QString& f : fields) f = f.trimmed();
      for (const QString& f : fields) FieldByName(f);  // unknown names raise before the walk
      const TLocateStop stop = LocateStopFor(fields, keyValues, options);
      First();
      while (!Eof()) {
        if (RecordMatches(fields, keyValues, options)) {
          found = true;
          break;
        }
        // The match is tested first, so a record with the wanted value is not passed over.
        // Duplicates of that value do not end the walk either, because only a value beyond it
        // does.
        if (stop.Active && PastLocateValue(stop)) break;
        Next();
      }
    }
  } catch (...) {
    if (FIndexName != kept) SetIndexName(kept);
    throw;
  }
  SetIndexName(kept);
  return found;
}

// BeforeScroll fires before the outcome is known, while AfterScroll and the new view follow only
// when a record was found.
bool TBTRVTable::Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options) {
  CheckActive();
  Fire(BeforeScroll);
  bool found = LocateRecord(keyFields, keyValues, options);
  if (found) {
    FTakeActiveBuffer = true;
    Resync(true);
    Fire(AfterScroll);
  }
  return found;
}

// Reads fields of a matching record and then returns to the old position. The result stays an
// invalid variant when nothing matches.
QVariant TBTRVTable::Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields) {
  CheckActive();
  QVariant result;
  TBookmark bm = GetBookmark();
  bool found = false;
  const QString kept = FIndexName;
  SetIndexFieldNames(keyFields);
  // A direct search is tried when an index on the fields exists. The earlier index is set again
  // before going on, because the bookmark is later used with it.
  if (IndexFieldNames().compare(keyFields, Qt::CaseInsensitive) == 0) {
    try {
      found = FindKeyValues(bGetEqual, keyValues);
    } catch (...) {
      SetIndexName(kept);
      throw;
    }
  }
  SetIndexName(kept);
  if (!found) found = LocateRecord(keyFields, keyValues, {});
  if (found) {
    // The found record is in the active buffer; its fields answer.
    QStringList names = resultFields.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    // One result field gives its plain value, and several give a list in the order of the names.
    // The values must be read before the return to the bookmark, which replaces the active buffer.
    if (names.size() == 1) {
      result = FieldByName(names[0].trimmed()).Value();
    } else {
      QVariantList list;
      for (const QString& n : names) list << FieldByName(n.trimmed()).Value();
      result = list;
    }
  }
  // Without a bookmark there is no earlier record to go back to, so the cursor position is only
  // marked as changed.
  if (!bm.isEmpty()) {
    InternalGotoBookmark(bm);
    Resync(true);
  } else {
    CursorPosChanged();
  }
  return result;
}

}  // namespace btrv
