/*
 * Binds a control to one Btrieve file and keeps its current record in FBuffer, where fields are
 * read and written as text. Open takes the field layout from the dictionary and the key layout
 * from the file's own statistics, then sizes the buffer; record operations refuse to run before
 * it. Reads go through a scratch or page buffer into FBuffer, set FDataLength and FPosition and
 * then emit OnReposition, while Insert and Update send FBuffer as it stands. The position block
 * ties the calls together: the engine keeps its place in the file there, and stepping, updating
 * and deleting start from it. A process-wide list of the controls lets free functions reach a
 * buffer by the control's name.
 */
#include "TVAccess.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <mutex>

#include "AlternateCollation.h"
#include "TVADictionary.h"
#include "btrapi.h"

namespace {

constexpr int kMaxNameLength = 50;
// The most a 16-bit data length can announce, so a buffer of this size takes whatever one call can
// return.
constexpr int kVarBufferSize = 65535;
constexpr int kStatBufferSize = 32768;
constexpr int kAlternateSegment = 0x0020;

// The process's controls, for the buffer functions that name a control.
struct TRegistry {
  // Guards Controls: constructor, destructor and FindVAccess may run in different threads.
  std::mutex Mutex;
  std::vector<TVAccess*> Controls;  // in order of creation
};

TRegistry& Registry() {
  // Built on first use, so a control constructed during static initialisation already finds the
  // list.
  static TRegistry r;
  return r;
}

// Numbers in the engine's buffers are put together byte by byte, low byte first (34 12 is 0x1234),
// which works at odd addresses and whatever the host's byte order.
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t Get32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void Put16(uint8_t* p, uint16_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

int KeyTypeFor(const TVAField& f, bool segmentOfSeveral) {
  switch (f.Type) {
    case TVAFieldType::String: return 0;
    case TVAFieldType::LString: return 10;
    case TVAFieldType::ZString: return 11;
    case TVAFieldType::Integer: return 1;
    case TVAFieldType::Unsigned: return 14;
    // An auto-increment field keeps its own key type just when it is the whole key; as one segment
    // of several it is compared as a plain signed integer.
    case TVAFieldType::AutoInc: return segmentOfSeveral ? 1 : 15;
    case TVAFieldType::Float: return 2;
    case TVAFieldType::Real6: return 255;
    // Both packed decimal kinds share one field type, so the dictionary's code has to tell them
    // apart here.
    case TVAFieldType::Bcd: return f.DdfType == 6 ? 6 : 5;
    case TVAFieldType::Logical: return 7;
    case TVAFieldType::Bit: return 16;
    case TVAFieldType::Date: return 3;
    case TVAFieldType::Time: return 4;
    case TVAFieldType::Timestamp: return 20;
    case TVAFieldType::Currency: return 19;
    case TVAFieldType::Note: return 12;
    case TVAFieldType::LVar: return 13;
    case TVAFieldType::Blob: return 21;
  }
  return 0;
}

bool IsVariablePart(const TVAField& f) {
  return f.Type == TVAFieldType::Note || f.Type == TVAFieldType::LVar || f.Type == TVAFieldType::Blob;
}

// A path as the engine takes it in the key buffer; false when it does not fit.
bool PathToKey(const QString& path, uint8_t* key) {
  const QByteArray bytes = path.toUtf8();
  // The limit counts UTF-8 bytes, not characters (an umlaut takes two), and leaves room for the
  // closing zero. The key must have room for 256 bytes, since all of them are cleared first.
  if (bytes.isEmpty() || bytes.size() > 254) return false;
  std::memset(key, 0, 256);
  std::memcpy(key, bytes.constData(), size_t(bytes.size()));
  return true;
}

}  // namespace

TVAccess::TVAccess(QObject* parent) : QObject(parent) {
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> g(r.Mutex);
  r.Controls.push_back(this);
}

TVAccess::~TVAccess() {
  // The file is closed while the position block still exists; without this the engine would keep
  // it open for a control that is gone.
  Close();
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> g(r.Mutex);
  r.Controls.erase(std::remove(r.Controls.begin(), r.Controls.end(), this), r.Controls.end());
}

// ---- binding ----

QString TVAccess::FileName() const {
  QString path = FLocation;
  // Either kind of slash ends the directory part, whichever comes last: "a/b\c.dat" gives "c.dat".
  // With neither, both searches give -1 and the whole location is the name.
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
  return cut >= 0 ? path.mid(cut + 1) : path;
}

// The name is joined with the dictionary path at this moment, so a path set later does not move a
// location already stored.
void TVAccess::SetFileName(const QString& name) { FLocation = TVADictionary::Join(FDdfPath, name); }

void TVAccess::SetCreateFlag(int flag, bool on) {
  if (on) FCreateFlags |= flag;
  else FCreateFlags &= ~flag;
}

QByteArray TVAccess::ClientId() const {
  return FHasClientId ? QByteArray(reinterpret_cast<const char*>(FClientId), sizeof FClientId) : QByteArray();
}

void TVAccess::SetClientId(const QByteArray& id) {
  std::memset(FClientId, 0, sizeof FClientId);
  // An empty id switches back to calls without a client id. A longer id is cut to the array, a
  // shorter one is filled up with the zeros set above.
  FHasClientId = !id.isEmpty();
  std::memcpy(FClientId, id.constData(), std::min<size_t>(sizeof FClientId, size_t(id.size())));
}

// The common way to the engine for work on the open file. It passes the shared position block and
// key buffer, so the engine may change both; dataLen holds the room on entry and the returned
// length afterwards.
int TVAccess::Call(int op, void* data, uint16_t* dataLen, int keyNumber) {
  if (FHasClientId)
    return BTRCALLID(uint16_t(op), FPosBlock, data, dataLen, FKeyBuffer, 255, int8_t(keyNumber), FClientId);
  return BTRCALL(uint16_t(op), FPosBlock, data, dataLen, FKeyBuffer, 255, int8_t(keyNumber));
}

// ---- creating ----

int TVAccess::Create(int) {
  FErrorText.clear();
  // Creating is refused while this control has a file open. The new file is not opened either:
  // Open has to follow.
  if (FOpen) return Finish(B_FILE_IN_USE);
  TVADictionaryTable table;
  int status = TVADictionary::ReadTable(FDdfPath, FTableName, true, table, FErrorText);
  if (status != 0) return Finish(status);
  QString location = FLocation;
  // A location set by the caller wins; the dictionary's is taken just when there is none and
  // FRefreshLocations allows it. If it stays empty, PathToKey refuses it below.
  if (location.isEmpty() && FRefreshLocations) location = TVADictionary::Join(FDdfPath, table.Location);

  std::map<int, const TVAField*> byId;
  int recordLength = 0;
  bool variable = false;
  for (const TVAField& f : table.Fields) {
    byId[f.Id] = &f;
    // The record length is that of the fixed part. A note or LVar counts with two bytes at its
    // offset, whatever its size: at offset 100 it gives 102. A blob's descriptor lies in the fixed
    // part and counts in full.
    recordLength = std::max(recordLength, IsVariablePart(f) && f.Type != TVAFieldType::Blob ? f.Offset + 2 : f.Offset + f.Size);
    variable = variable || IsVariablePart(f);
  }
  if (recordLength <= 0 || recordLength > 65535) {
    FErrorText = QStringLiteral("Table %1 has no record layout.").arg(FTableName);
    return Finish(TVADictionary::kDictionaryError);
  }
  std::vector<std::vector<TVADictionarySegment>> keys;
  for (const TVADictionarySegment& s : table.Segments) {
    // A new key starts where the number changes, so the segments of one key must follow each other
    // in the dictionary's list: numbers 0, 0, 1 give two keys, the first with two segments.
    if (keys.empty() || s.Number != keys.back().front().Number) keys.emplace_back();
    keys.back().push_back(s);
  }
  size_t segments = 0;
  bool alternate = false;
  for (const auto& k : keys) {
    segments += k.size();
    for (const TVADictionarySegment& s : k) alternate = alternate || (s.Flags & kAlternateSegment);
  }
  // Keys marked "alternate" compare through the program's one collating sequence, carried
  // in the file after the key specifications.
  std::vector<uint8_t> spec(16 + 16 * segments + (alternate ? servalo::collation::kAcsBlockLength : 0), 0);
  // The file specification takes 16 bytes, followed by 16 for each key segment. Page size, key
  // count and flags are written by offset, so the order of these lines does not matter.
  Put16(spec.data(), uint16_t(recordLength));
  Put16(spec.data() + 2, uint16_t(FPageSize));
  Put16(spec.data() + 4, uint16_t(keys.size()));
  // A variable part in the table forces the variable-length flag, even if the caller did not set
  // it.
  int fileFlags = FCreateFlags | (variable ? cfVariableLength : 0);
  Put16(spec.data() + 10, uint16_t(fileFlags));
  Put32(spec.data() + 6, FFirstRecordId);
  if (fileFlags & cfPreAllocation) Put16(spec.data() + 14, uint16_t(std::max(0, FPreAllocation)));
  uint8_t* p = spec.data() + 16;
  for (const auto& k : keys) {
    for (size_t i = 0; i < k.size(); ++i, p += 16) {
      const auto it = byId.find(k[i].FieldId);
      if (it == byId.end()) {
        FErrorText = QStringLiteral("Key %1 of %2 names an unknown field.").arg(k[i].Number).arg(FTableName);
        return Finish(TVADictionary::kDictionaryError);
      }
      const TVAField& f = *it->second;
      int flags = (k[i].Flags | 0x0100) & ~0x0010;  // extended types; segmented set below
      // The segmented bit says that another segment of the same key follows. It is derived from
      // the place in the key, not taken from the dictionary, because ReadStat and the engine find
      // the end of a key by its absence.
      if (i + 1 < k.size()) flags |= 0x0010;
      // The engine counts positions from 1, the dictionary's offsets from 0: offset 0 becomes
      // position 1. BuildKeyFromBuffer takes the 1 off again.
      Put16(p, uint16_t(f.Offset + 1));
      Put16(p + 2, uint16_t(f.Size));
      Put16(p + 4, uint16_t(flags));
      p[10] = uint8_t(KeyTypeFor(f, k.size() > 1));
      p[14] = uint8_t(k[i].Number);
      p[15] = 0;  // the file's only sequence
    }
  }
  if (alternate) {
    const auto block = servalo::collation::UpperCaseOem437Block();
    // After the loops p stands right behind the last segment, where the block belongs: with three
    // segments at byte 16 + 48 = 64.
    std::memcpy(p, block.data(), block.size());
  }
  uint8_t key[256];
  if (!PathToKey(location, key)) return Finish(B_INVALID_FILE_NAME);
  uint16_t len = uint16_t(spec.size());
  // A position block of its own keeps the creation apart from the control's file state.
  uint8_t pos[BTR_POS_BLOCK_SIZE] = {};
  // Never over an existing file: a file that exists is reported (59), not replaced.
  status = BTRCALL(B_CREATE, pos, spec.data(), &len, key, 255, -1);
  return Finish(status);
}

// ---- the file ----

int TVAccess::ReadStat(int32_t* records) {
  // Serves two callers: Open passes null and gets record length and keys loaded into the control,
  // RecordCount passes a pointer and gets just the count, so that counting leaves the key layout
  // alone. The local key buffer keeps FKeyBuffer, which holds the current key, out of the call.
  std::vector<uint8_t> stat(kStatBufferSize, 0);
  uint16_t len = uint16_t(stat.size());
  uint8_t key[256] = {};
  const int status = FHasClientId ? BTRCALLID(B_STAT, FPosBlock, stat.data(), &len, key, 255, -1, FClientId)
                                  : BTRCALL(B_STAT, FPosBlock, stat.data(), &len, key, 255, -1);
  // A buffer too short for all the statistics is no failure: the part that arrived is used, and
  // the loops below stop at its end.
  if (status != 0 && status != B_DATA_BUFFER_TOO_SHORT) return status;
  if (records) *records = int32_t(Get32(stat.data() + 6));
  if (!records) {
    FRecordLength = Get16(stat.data());
    const int keyCount = Get16(stat.data() + 4);
    FVarRecs = Get16(stat.data() + 10) & cfVariableLength;
    FKeys.clear();
    const uint8_t* s = stat.data() + 16;
    const uint8_t* end = stat.data() + len;
    for (int k = 0; k < keyCount && s + 16 <= end; ++k) {
      std::vector<TVAKeySegment> segs;
      // Segments are collected until one without the segmented bit: flags 0x0110, 0x0100, 0x0100
      // are a key of two segments and a key of one.
      for (; s + 16 <= end; s += 16) {
        TVAKeySegment seg;
        seg.Position = Get16(s);
        seg.Length = Get16(s + 2);
        seg.Flags = Get16(s + 4);
        seg.Type = s[10];
        segs.push_back(seg);
        if (!(seg.Flags & 0x0010)) {
          s += 16;
          break;
        }
      }
      FKeys.push_back(std::move(segs));
    }
  }
  return 0;
}

int TVAccess::Open() {
  FErrorText.clear();
  if (FOpen) Close();
  TVADictionaryTable table;
  // Without a table name the file opens too, but with no fields; the record can then be reached
  // through the raw buffer functions.
  if (!FTableName.trimmed().isEmpty()) {
    const int status = TVADictionary::ReadTable(FDdfPath, FTableName, false, table, FErrorText);
    if (status != 0) return Finish(status);
  }
  QString location = FLocation;
  if (location.isEmpty() && FRefreshLocations) location = TVADictionary::Join(FDdfPath, table.Location);
  // For opening, the key buffer carries the path and the data buffer the owner name, whose closing
  // zero counts in the length.
  if (!PathToKey(location, FKeyBuffer)) return Finish(B_INVALID_FILE_NAME);
  QByteArray owner = FOwnerName.toLatin1();
  owner.append('\0');
  uint16_t len = uint16_t(owner.size());
  std::memset(FPosBlock, 0, sizeof FPosBlock);
  int status = Call(B_OPEN, owner.data(), &len, FOpenMode);
  if (status != 0) return Finish(status);
  // Set before the statistics are read, because Close does nothing on a control that is not open,
  // and a failure there must give the file back to the engine.
  FOpen = true;
  status = ReadStat(nullptr);
  if (status != 0) {
    Close();
    return Finish(status);
  }
  FFields = std::move(table.Fields);
  static std::atomic<uint64_t> layouts{0};
  // One counter for all controls, so no two successful layout loads in the process share a stamp,
  // even of the same table.
  FLayoutStamp = ++layouts;
  // Needs the new FFields in place, since the slots hold indexes into it.
  BuildFieldSlots();
  int layoutLength = FRecordLength;
  // The buffer covers the file's record and the dictionary's fields, even where they disagree: a
  // record of 100 bytes with a last field ending at 120 gets 120, so that this field is still
  // inside the buffer.
  for (const TVAField& f : FFields) layoutLength = std::max(layoutLength, f.Offset + f.Size);
  FBuffer.assign(size_t(FVarRecs ? std::max(kVarBufferSize, layoutLength) : layoutLength), 0);
  FFieldIndex = 0;
  // The path from opening is still in there and must not pass for a key value.
  std::memset(FKeyBuffer, 0, sizeof FKeyBuffer);
  ClearBuffer();
  return Finish(0);
}

void TVAccess::Close() {
  if (!FOpen) return;
  uint16_t len = 0;
  uint8_t dummy[1] = {0};
  // The status is stored directly, since Close returns nothing. Whatever the engine answers, the
  // control counts as closed afterwards; fields and buffer stay readable.
  FStatus = Call(B_CLOSE, dummy, &len, 0);
  FOpen = false;
  FPosition = 0;
}

int32_t TVAccess::RecordCount() {
  if (!FOpen) {
    Finish(B_FILE_NOT_OPEN);
    return 0;
  }
  int32_t records = 0;
  const int status = ReadStat(&records);
  Finish(status);
  // Zero stands for an empty file as well as for a failure; the status tells them apart.
  return status == 0 ? records : 0;
}

// ---- records ----

// All bytes zero: texts read empty (blank-padded), numbers 0, dates empty, and a record
// inserted from a cleared buffer holds zero wherever no field was set.
void TVAccess::ClearBuffer() {
  std::fill(FBuffer.begin(), FBuffer.end(), 0);
  // Starts a variable-length record at its fixed part; CopyToBuffer moves the end when it writes
  // behind that.
  FDataLength = FRecordLength;
  FPosition = 0;
  emit OnReposition();
}

void TVAccess::BuildKeyFromBuffer(int key) {
  std::memset(FKeyBuffer, 0, sizeof FKeyBuffer);
  if (key < 0 || size_t(key) >= FKeys.size()) return;
  size_t at = 0;
  // The key value is the segments' bytes one after the other: segments at position 1, length 4,
  // and position 11, length 2, give key bytes 0-3 from buffer bytes 0-3 and key bytes 4-5 from
  // buffer bytes 10-11.
  for (const TVAKeySegment& s : FKeys[size_t(key)]) {
    const int from = s.Position - 1;
    // A segment that leaves the buffer or the 255 key bytes ends the key; the rest stays zero.
    if (from < 0 || from + s.Length > int(FBuffer.size()) || at + size_t(s.Length) > 255) break;
    std::memcpy(FKeyBuffer + at, FBuffer.data() + from, size_t(s.Length));
    at += size_t(s.Length);
  }
}

void TVAccess::AfterPositioning() { FPosition = int32_t(Get32(FPosBlock + BTR_POS_OFFSET)); }

int TVAccess::Read(int op, int lockBias) {
  if (!FOpen) return Finish(B_FILE_NOT_OPEN);
  // A lock bias inside op is dropped (205 becomes 5); the lock comes from lockBias alone.
  const int base = op % 100;
  // The record read lands in a scratch buffer first, so that a failed read leaves the
  // buffer as it was. It is kept between reads: only the bytes a read returns are taken.
  std::vector<uint8_t>& scratch = FScratch;
  // As large as FBuffer, so whatever a read returns also fits there.
  scratch.resize(FBuffer.size());
  int keyNumber = FIndexNumber;
  switch (base) {
    case B_GET_EQUAL: case B_GET_GREATER: case B_GET_GE: case B_GET_LESS: case B_GET_LE:
      // The search value comes from the record buffer: the caller sets the fields of the index and
      // then reads. If nothing is found they are still there.
      BuildKeyFromBuffer(FIndexNumber);
      break;
    case B_GET_DIRECT:
      // A direct read expects the wanted position in the first four data bytes, where the record
      // then overwrites it. Without a valid index it runs in physical order.
      Put32(scratch.data(), uint32_t(FPosition));
      if (FIndexNumber < 0 || size_t(FIndexNumber) >= FKeys.size()) keyNumber = B_KEY_PHYSICAL;
      break;
    case B_STEP_NEXT: case B_STEP_PREVIOUS: case B_STEP_FIRST: case B_STEP_LAST:
      // Steps follow the physical order, so the chosen index plays no part.
      keyNumber = 0;
      break;
    default:
      break;
  }
  uint16_t len = uint16_t(std::min<size_t>(scratch.size(), 65535));
  int status = Call(base + lockBias, scratch.data(), &len, keyNumber);
  // A variable-length record longer than the buffer is accepted with the part that fits.
  if (status == B_DATA_BUFFER_TOO_SHORT && FVarRecs) status = 0;
  if (status == B_IO_ERROR && (base == B_STEP_NEXT || base == B_STEP_PREVIOUS || base == B_STEP_FIRST || base == B_STEP_LAST))
    AfterPositioning();  // the step stands on the damaged record: Position names it
  if (status != 0) return Finish(status);
  std::memcpy(FBuffer.data(), scratch.data(), len);
  // Clears what a longer predecessor left behind: after 120 bytes, a record of 80 has bytes 80 to
  // 119 zeroed, so fields past its end read empty.
  if (len < FDataLength) std::memset(FBuffer.data() + len, 0, size_t(FDataLength - len));
  FDataLength = len;
  AfterPositioning();
  Finish(0);
  emit OnReposition();
  return 0;
}

// Fetches up to maxRecords neighbours of the current record in index order with one engine call.
// The entries point into FPageBuffer and hold until the next ReadPage; a Read in between does not
// disturb them, as it uses its own scratch buffer.
int TVAccess::ReadPage(bool forward, int maxRecords, std::vector<TPageRecord>& records) {
  records.clear();
  if (!FOpen) return Finish(B_FILE_NOT_OPEN);
  if (maxRecords <= 0) return Finish(0);
  if (FVarRecs || FRecordLength <= 0 || FIndexNumber < 0 || size_t(FIndexNumber) >= FKeys.size())
    return Finish(B_DATA_BUFFER_TOO_SHORT);
  // Per record the result holds its length, its position and the record itself.
  const size_t perRecord = 6 + size_t(FRecordLength);
  // Two bytes go to the count of records, the rest is shared out: records of 100 bytes take 106
  // each, so 65533 / 106 = 618 fit into one page.
  const int fit = int((65535 - 2) / perRecord);
  if (fit <= 0) return Finish(B_DATA_BUFFER_TOO_SHORT);
  const int count = std::min(maxRecords, fit);
  // The page buffer only grows: the engine writes what it returns, so a page smaller than the
  // last needs no clearing of its room (a read starting small after a long one cleared it anew).
  std::vector<uint8_t>& work = FPageBuffer;
  // The same buffer carries the request in and the records out, so it must hold the 16-byte
  // descriptor even when one tiny record would need less.
  const size_t need = std::max<size_t>(2 + perRecord * size_t(count), 16);
  if (work.size() < need) work.resize(need);
  // The descriptor: its length, "EG" (start after the current record), no reject limit, no
  // filter terms, the record count, one extracted field: the whole record.
  const uint16_t descriptorLength = 16;
  auto put16 = [&work](size_t at, uint16_t v) {
    work[at] = uint8_t(v & 0xFF);
    work[at + 1] = uint8_t(v >> 8);
  };
  put16(0, descriptorLength);
  work[2] = 'E';
  work[3] = 'G';
  put16(4, 0);
  put16(6, 0);
  put16(8, uint16_t(count));
  put16(10, 1);
  put16(12, uint16_t(FRecordLength));
  put16(14, 0);
  uint16_t len = uint16_t(need);
  const int status = Call(forward ? B_GET_NEXT_EXTENDED : B_GET_PREV_EXTENDED, work.data(), &len, FIndexNumber);
  // End of file and a full buffer can still bring records, so both go on to the unpacking.
  if (status != 0 && status != B_END_OF_FILE && status != B_DATA_BUFFER_TOO_SHORT) return Finish(status);
  const int returned = len >= 2 ? work[0] | (work[1] << 8) : 0;
  size_t at = 2;
  for (int i = 0; i < returned && at + 6 <= len; ++i) {
    const size_t length = size_t(work[at] | (work[at + 1] << 8));
    if (at + 6 + length > len || length < size_t(FRecordLength)) break;  // the cut last record
    TPageRecord r;
    r.Position = int32_t(Get32(work.data() + at + 2));
    r.Data = work.data() + at + 6;
    r.Length = int(length);
    records.push_back(r);
    at += 6 + length;
  }
  int result = status;
  // Tells the caller that the page ended for lack of room and not of records: with 1000 wanted and
  // 618 fitting, a successful call still answers "too short", and reading on brings more.
  if (status == 0 && count < maxRecords) result = B_DATA_BUFFER_TOO_SHORT;
  if (status == B_DATA_BUFFER_TOO_SHORT && !records.empty()) {
    // The engine stands on the record that did not fit: back onto the last whole one, so
    // that reading on starts after it.
    FPosition = records.back().Position;
    // This read also fills FBuffer and emits OnReposition, so this branch needs no ShowPageRecord.
    // If it fails the page is dropped, because the engine's place no longer matches it.
    if (Read(B_GET_DIRECT, 0) != 0) {
      records.clear();
      return FStatus;
    }
    return Finish(B_DATA_BUFFER_TOO_SHORT);
  }
  if (!records.empty()) {
    // The buffer shows the last record of the page, just as if the records had been read singly.
    // An empty page changes neither buffer nor position and emits nothing.
    ShowPageRecord(records.back());
    AfterPositioning();
    emit OnReposition();
  }
  return Finish(result);
}

// Puts a page's record into the buffer without an engine call or a signal. FPosition then names
// this record, but the engine's own place stays: GetDirect goes to the shown record, GetNext goes
// on from where the engine stands.
void TVAccess::ShowPageRecord(const TPageRecord& record) {
  const size_t n = std::min(FBuffer.size(), size_t(std::max(0, record.Length)));
  if (n) std::memcpy(FBuffer.data(), record.Data, n);
  if (n < FBuffer.size()) std::memset(FBuffer.data() + n, 0, FBuffer.size() - n);
  FDataLength = int(n);
  FPosition = record.Position;
}

int TVAccess::Insert() {
  if (!FOpen) return Finish(B_FILE_NOT_OPEN);
  // A variable-length record is written as long as FDataLength says, a fixed one with the file's
  // length even if the buffer is larger.
  uint16_t len = uint16_t(FVarRecs ? FDataLength : FRecordLength);
  const int status = Call(B_INSERT, FBuffer.data(), &len, FIndexNumber >= 0 && size_t(FIndexNumber) < FKeys.size() ? FIndexNumber : -1);
  if (status == 0) AfterPositioning();
  return Finish(status);
}

int TVAccess::Update() {
  if (!FOpen) return Finish(B_FILE_NOT_OPEN);
  uint16_t len = uint16_t(FVarRecs ? FDataLength : FRecordLength);
  // Replaces the record on which the engine stands in the position block; FPosition is not
  // consulted. After ShowPageRecord a GetDirect is therefore needed first.
  const int status = Call(B_UPDATE, FBuffer.data(), &len, FIndexNumber >= 0 && size_t(FIndexNumber) < FKeys.size() ? FIndexNumber : -1);
  if (status == 0) AfterPositioning();
  return Finish(status);
}

int TVAccess::Delete() {
  if (!FOpen) return Finish(B_FILE_NOT_OPEN);
  uint16_t len = 0;
  // Buffer and FPosition keep the deleted record's values; a caller that wants an empty record
  // calls ClearBuffer.
  return Finish(Call(B_DELETE, FBuffer.data(), &len, FIndexNumber >= 0 ? FIndexNumber : 0));
}

int TVAccess::Unlock(int bias) {
  if (!FOpen) return Finish(B_FILE_NOT_OPEN);
  uint16_t len = 0;
  return Finish(Call(B_UNLOCK, FBuffer.data(), &len, bias >= B_MULTI_WAIT_LOCK ? B_KEY_READONLY : 0));
}

int TVAccess::BtrOperation(int operation) {
  const int base = operation % 100;
  // Splits a combined code: 205 is operation 5 with lock bias 200. The bias reaches reads and
  // Unlock; the other operations ignore it.
  const int bias = operation - base;
  if (bias < 0 || bias > 400) return Finish(B_INVALID_OPERATION);
  switch (base) {
    case B_OPEN: return Open();
    case B_CLOSE: Close(); return FStatus;
    case B_INSERT: return Insert();
    case B_UPDATE: return Update();
    case B_DELETE: return Delete();
    case B_GET_EQUAL: case B_GET_NEXT: case B_GET_PREVIOUS: case B_GET_GREATER: case B_GET_GE:
    case B_GET_LESS: case B_GET_LE: case B_GET_FIRST: case B_GET_LAST: case B_GET_DIRECT:
    case B_STEP_NEXT: case B_STEP_FIRST: case B_STEP_LAST: case B_STEP_PREVIOUS:
      return Read(base, bias);
    case B_UNLOCK: return Unlock(bias);
    default: return Finish(B_INVALID_OPERATION);
  }
}

int TVAccess::GetEqual(int lockBias) { return Read(B_GET_EQUAL, lockBias); }
int TVAccess::GetNext(int lockBias) { return Read(B_GET_NEXT, lockBias); }
int TVAccess::GetPrevious(int lockBias) { return Read(B_GET_PREVIOUS, lockBias); }
int TVAccess::GetGreater(int lockBias) { return Read(B_GET_GREATER, lockBias); }
int TVAccess::GetGreaterOrEqual(int lockBias) { return Read(B_GET_GE, lockBias); }
int TVAccess::GetLess(int lockBias) { return Read(B_GET_LESS, lockBias); }
int TVAccess::GetLessOrEqual(int lockBias) { return Read(B_GET_LE, lockBias); }
int TVAccess::GetFirst(int lockBias) { return Read(B_GET_FIRST, lockBias); }
int TVAccess::GetLast(int lockBias) { return Read(B_GET_LAST, lockBias); }
// Goes to the record named by FPosition, so it also reads the current record anew, for example to
// lock it.
int TVAccess::GetDirect(int lockBias) { return Read(B_GET_DIRECT, lockBias); }

int TVAccess::PercentPosition() {
  if (!FOpen) {
    Finish(B_FILE_NOT_OPEN);
    return 0;
  }
  // No current record: 0 without asking the engine, and the status stays as it was.
  if (FPosition == 0) return 0;
  uint8_t data[4];
  Put32(data, uint32_t(FPosition));
  uint16_t len = sizeof data;
  int keyNumber = B_KEY_PHYSICAL;
  if (FIndexNumber >= 0 && size_t(FIndexNumber) < FKeys.size()) {
    keyNumber = FIndexNumber;
    // By index the engine finds the place through the key value, so the buffer must still hold the
    // record's key fields; in physical order the position in data decides.
    BuildKeyFromBuffer(FIndexNumber);
  }
  const int status = Call(B_FIND_PERCENTAGE, data, &len, keyNumber);
  Finish(status);
  // The scale is hundredths of a percent: 2500 is a quarter of the way, 10000 the end.
  return status == 0 ? int(std::min<uint32_t>(Get32(data), 10000)) : 0;
}

int TVAccess::SetPercentPosition(int percent) {
  if (!FOpen) return Finish(B_FILE_NOT_OPEN);
  std::vector<uint8_t> scratch(FBuffer.size(), 0);
  // The wanted place goes into the first four data bytes, limited to the scale: 12000 becomes
  // 10000. As in Read, the scratch buffer keeps the old record if the call fails.
  Put32(scratch.data(), uint32_t(std::clamp(percent, 0, 10000)));
  uint16_t len = uint16_t(std::min<size_t>(scratch.size(), 65535));
  const int keyNumber = FIndexNumber >= 0 && size_t(FIndexNumber) < FKeys.size() ? FIndexNumber : B_KEY_PHYSICAL;
  const int status = Call(B_GET_BY_PERCENTAGE, scratch.data(), &len, keyNumber);
  if (status != 0) return Finish(status);
  std::memcpy(FBuffer.data(), scratch.data(), len);
  FDataLength = len;
  AfterPositioning();
  Finish(0);
  emit OnReposition();
  return 0;
}

// ---- fields ----

const TVAField* TVAccess::FieldAt(int index) const {
  // Takes the -1 of FieldNumber as well, so lookups can be chained without a check. The pointer
  // holds until Open replaces the fields.
  return index >= 0 && index < int(FFields.size()) ? &FFields[size_t(index)] : nullptr;
}

namespace {

// A name's hash without regard to case; false when it is not plain ASCII, since only for
// ASCII is a case-blind comparison the same as comparing the lower-cased names.
template <class View>
bool AsciiNameHash(View name, size_t& hash) {
  size_t h = 1469598103934665603ull;
  for (qsizetype i = 0; i < name.size(); ++i) {
    char16_t u = name[i].unicode();
    if (u >= 0x80) return false;
    // Letters are folded before they enter the hash, so "Name" and "NAME" start at the same slot.
    if (u >= 'A' && u <= 'Z') u = char16_t(u + ('a' - 'A'));
    h = (h ^ u) * 1099511628211ull;
  }
  hash = h;
  return true;
}

// Both plain ASCII: the case-blind comparison of the two.
template <class View>
bool AsciiEqualNoCase(QStringView a, View b) {
  if (a.size() != b.size()) return false;
  for (qsizetype i = 0; i < a.size(); ++i) {
    char16_t x = a[i].unicode(), y = b[i].unicode();
    if (x >= 'A' && x <= 'Z') x = char16_t(x + ('a' - 'A'));
    if (y >= 'A' && y <= 'Z') y = char16_t(y + ('a' - 'A'));
    if (x != y) return false;
  }
  return true;
}

// The field number of a trimmed name through the hash slots: true with the answer (-1 when no
// field has the name); false when there are no slots or the name is not plain ASCII, and the
// fields are searched in turn.
template <class View>
bool FieldNumberBySlots(const std::vector<int>& table, const std::vector<TVAField>& fields, View name, int& number) {
  size_t h = 0;
  if (table.empty() || !AsciiNameHash(name, h)) return false;
  // The table's size is a power of two, so the mask wraps the search: with 8 slots, slot 7 is
  // followed by slot 0.
  const size_t mask = table.size() - 1;
  for (size_t at = h & mask;; at = (at + 1) & mask) {
    number = table[at];
    // An empty slot ends the search, and its -1 is already the answer. The loop comes to an end
    // because BuildFieldSlots leaves at least half the slots empty.
    if (number < 0 || AsciiEqualNoCase(QStringView(fields[size_t(number)].Name), name)) return true;
  }
}

}  // namespace

void TVAccess::BuildFieldSlots() {
  // Remembered numbers belong to the previous layout and would name wrong fields now.
  for (TNameMemo& m : FNameMemo) m = TNameMemo{};
  FFieldSlots.clear();
  if (FFields.empty()) return;
  // Doubled until there are two slots for each field: 4 fields get 8 slots, 5 fields get 16.
  size_t size = 8;
  while (size < FFields.size() * 2) size *= 2;
  std::vector<int> table(size, -1);
  for (size_t i = 0; i < FFields.size(); ++i) {
    size_t h = 0;
    // One name outside ASCII leaves FFieldSlots empty, and then the names of the whole table are
    // searched in turn.
    if (!AsciiNameHash(FFields[i].Name, h)) return;  // searched in turn
    for (size_t at = h & (size - 1);; at = (at + 1) & (size - 1)) {
      if (table[at] < 0) {
        table[at] = int(i);
        break;
      }
      // A later field of the same name is never found: the first one is.
      if (FFields[size_t(table[at])].Name.compare(FFields[i].Name, Qt::CaseInsensitive) == 0) break;
    }
  }
  FFieldSlots = std::move(table);
}

int TVAccess::FieldNumber(const QString& name) const {
  const qsizetype size = name.size();
  // The memo compares the characters exactly as passed, before trimming and folding, so a repeated
  // call with the same spelling skips both. Unused entries have a null name, which keeps an empty
  // name from matching them.
  for (const TNameMemo& m : FNameMemo)
    if (m.Name.size() == size && !m.Name.isNull() &&
        std::memcmp(m.Name.constData(), name.constData(), size_t(size) * sizeof(QChar)) == 0)
      return m.Number;
  const QStringView n = QStringView(name).trimmed();
  int number = -1;
  if (!FieldNumberBySlots(FFieldSlots, FFields, n, number)) {
    number = -1;
    for (size_t i = 0; i < FFields.size(); ++i)
      if (QStringView(FFields[i].Name).compare(n, Qt::CaseInsensitive) == 0) {
        number = int(i);
        break;
      }
  }
  // Overwrites the entries in rotation and remembers misses too. A lookup thus changes the object
  // although it is const, so threads sharing a control must not look up names at the same time.
  FNameMemo[FNameMemoNext++ % FNameMemo.size()] = {name, number};
  return number;
}

int TVAccess::FieldNumber(QLatin1StringView name) const {
  int number = -1;
  // Looks through the slots without building a QString and without touching the memo.
  if (FieldNumberBySlots(FFieldSlots, FFields, name.trimmed(), number)) return number;
  return FieldNumber(QString(name));  // searched in turn as a string
}

const TVAField* TVAccess::FindField(const QString& name) const { return FieldAt(FieldNumber(name)); }
const TVAField* TVAccess::FindField(QLatin1StringView name) const { return FieldAt(FieldNumber(name)); }

QString TVAccess::FieldName() const {
  const TVAField* f = FieldAt(FFieldIndex);
  return f ? f->Name : QString();
}

void TVAccess::SelectField(const QString& name) {
  const int i = FieldNumber(name);
  // An unknown name leaves the earlier selection in place.
  if (i >= 0) FFieldIndex = i;
}

int TVAccess::FieldSize() const {
  const TVAField* f = FieldAt(FFieldIndex);
  return f ? f->Size : 0;
}

QString TVAccess::FieldValue(int index) const {
  const TVAField* f = FieldAt(index);
  // The whole buffer counts as the record, not just FDataLength, so a field behind the end of a
  // short record is still read.
  return f ? TVAFieldCodec::ToText(*f, FBuffer.data(), int(FBuffer.size()), FCodePage) : QString();
}

QString TVAccess::FieldValue(const QString& name) const { return FieldValue(FieldNumber(name)); }

QString TVAccess::FieldText(int index) const {
  const TVAField* f = FieldAt(index);
  return f ? TVAFieldCodec::ToTrimmedText(*f, FBuffer.data(), int(FBuffer.size()), FCodePage) : QString();
}

bool TVAccess::SetFieldValue(int index, const QString& text) {
  const TVAField* f = FieldAt(index);
  // Changes the buffer alone; Insert or Update stores it. False can also mean that a text was cut
  // and written, not just that it was refused.
  return f && TVAFieldCodec::FromText(*f, FBuffer.data(), int(FBuffer.size()), text, FCodePage);
}

bool TVAccess::SetFieldValue(const QString& name, const QString& text) { return SetFieldValue(FieldNumber(name), text); }

QString TVAccess::FormattedValue(const QString& name, const QString& format) const {
  const TVAField* f = FindField(name);
  if (!f) return QString();
  if (TVAFieldCodec::IsNumeric(*f))
    return TVAFieldCodec::FormatFloat(format, TVAFieldCodec::ToDouble(*f, FBuffer.data(), int(FBuffer.size())));
  const QString text = FieldValue(name).trimmed();
  // Without a value the format itself is the result: with the format "-" an empty date shows as
  // "-". An unknown field gives an empty text instead.
  return text.isEmpty() ? format : text;
}

// ---- raw buffer ----

bool TVAccess::CopyFromBuffer(void* memory, int length, int offset) const {
  // The sum is formed in 64 bits, since an offset near 2147483647 plus a length would overflow an
  // int. A range that is not wholly inside copies nothing.
  if (!memory || length < 0 || offset < 0 || int64_t(offset) + length > int64_t(FBuffer.size())) return false;
  std::memcpy(memory, FBuffer.data() + offset, size_t(length));
  return true;
}

bool TVAccess::CopyToBuffer(const void* memory, int length, int offset) {
  if (!memory || length < 0 || offset < 0 || int64_t(offset) + length > int64_t(FBuffer.size())) return false;
  std::memcpy(FBuffer.data() + offset, memory, size_t(length));
  // A write behind the fixed part sets the end of a variable record, and it can shorten it too:
  // with 100 fixed bytes, 50 bytes at 120 give 170, and 10 bytes at 110 then give 120. Pieces must
  // therefore be written with the last one at the end.
  if (FVarRecs && offset + length > FRecordLength) FDataLength = offset + length;
  return true;
}

// ---- named controls ----

TVAccess* FindVAccess(const QString& controlName) {
  if (controlName.isEmpty() || controlName.size() > kMaxNameLength) return nullptr;
  TRegistry& r = Registry();
  std::lock_guard<std::mutex> g(r.Mutex);
  // Searched from the newest, so among controls of the same name the last one created answers. The
  // lock covers the search alone; the caller must see to it that the control lives as long as the
  // pointer is used.
  for (auto it = r.Controls.rbegin(); it != r.Controls.rend(); ++it)
    if ((*it)->objectName().compare(controlName, Qt::CaseInsensitive) == 0) return *it;
  return nullptr;
}

bool BufferToVariable(const QString& controlName, void* memory, int length, int offset) {
  TVAccess* c = FindVAccess(controlName);
  // False stands for an unknown control as well as for a range outside its buffer; memory is then
  // unchanged.
  return c && c->CopyFromBuffer(memory, length, offset);
}

bool VariableToBuffer(const QString& controlName, const void* memory, int length, int offset) {
  TVAccess* c = FindVAccess(controlName);
  return c && c->CopyToBuffer(memory, length, offset);
}
