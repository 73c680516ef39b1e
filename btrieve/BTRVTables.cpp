/*
 * Presents one Btrieve file as a dataset: opening works out fields, sizes and indexes, and
 * afterwards records travel from the engine into buffers and from there into field values. Call
 * leaves the engine's answer in FLastStatus; CheckStatus throws on real errors but lets expected
 * codes stand, so callers test FLastStatus again after it. A record buffer holds FRecordSize bytes
 * of file data, then the bookmark, then the calculated fields. GetRecord drives the reading: it
 * picks a Read method by cursor mark and direction, and those methods apply the range, after which
 * calculated fields and the filter follow. The position block is the shared cursor, so a helper
 * that moves it can change where the next read goes on.
 */
#include "BTRVTables.h"

#include "BTRVAPI32.h"
#include "BTRVBytes.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>
#include <mutex>

namespace btrv {

using namespace bytes;

namespace {

// A bStat reply is one file specification followed by one entry per key segment, so entry i begins
// at byte 16 + 16 * i: entry 2 stands at byte 48.
constexpr int kFileSpecSize = 16;
constexpr int kKeySpecSize = 16;
constexpr uint16_t kSegmentedFlag = 0x10;
// Room for the file specification and 119 segment entries: 16 + 119 * 16 = 1920.
constexpr int kFirstStatLength = 1920;

// Codes that are answers rather than errors. CheckStatus leaves them in FLastStatus for the
// caller: GetRecord, for one, turns 8 and 9 into the end or the beginning of the file.
bool IsSilentStatus(int16_t s) {
  return s == 0 || s == 4 || s == 8 || s == 9 || s == 43 || s == 59 || s == 64;
}

}  // namespace

// ---- construction ----

TBTRVTable::TBTRVTable()
    : FBTRVFields(this), FIndexDefs([this] { return FTableName; }) {
  FFilterExpr = std::make_unique<TdsDBFilter>(this);
  FExtendedFilter = std::make_unique<TExtendedFilter>(this);
  FExtendedFilter->OnConvertString = [this](const QByteArray& s) { return ConvertText(true, s); };
  // Without a database the table belongs to the default one. This call registers it there and
  // fetches the client identity that Call hands to the engine.
  SetDatabase(nullptr);
  OnNewRecord = [this](TDataSet*) { DoNewRecord(); };
  FMasterLink.OnMasterChange = [this] { MasterChanged(); };
  FMasterLink.OnMasterDisable = [this] { MasterDisabled(); };
}

TBTRVTable::~TBTRVTable() {
  // An exception leaving a destructor would end the program, so a failed close is dropped. The
  // table is unregistered after it in either case.
  try {
    SetActive(false);
  } catch (...) {
  }
  if (FRegisteredWith) FRegisteredWith->UnregisterTable(this);
}

// The record last read into the data buffer becomes the insert anchor of the chain.
void TBTRVTable::DoNewRecord() { NewRecordHeader(); }

// FDatabase keeps what was asked for, null included, while FRegisteredWith names the database
// really used. Other methods therefore write FDatabase ? *FDatabase : DefaultDatabase(). Setting a
// database closes the table, except when the same one is given again.
void TBTRVTable::SetDatabase(TBTRVDatabase* database) {
  if (database && database == FDatabase && FRegisteredWith == database) return;
  SetActive(false);
  TBTRVDatabase* target = database ? database : &DefaultDatabase();
  if (FRegisteredWith != target) {
    if (FRegisteredWith) FRegisteredWith->UnregisterTable(this);
    target->RegisterTable(this);
    FRegisteredWith = target;
  }
  FDatabase = database;
  FClientIdentity = target->ClientIdentity();
}

// The table outlives its database by falling back to the default one, closed. A failed close must
// not stop that, so its exception is swallowed.
void TBTRVTable::DatabaseDestroyed(TBTRVDatabase* database) {
  if (FRegisteredWith != database) return;
  try {
    SetActive(false);
  } catch (...) {
  }
  FRegisteredWith->UnregisterTable(this);
  // Cleared before SetDatabase, which would otherwise unregister the table a second time from the
  // database that is going away.
  FRegisteredWith = nullptr;
  FDatabase = nullptr;
  SetDatabase(nullptr);
}

void TBTRVTable::SetTableName(const QString& name) {
  if (name == FTableName) return;
  SetActive(false);
  FTableName = name;
}

// Exclusive and read-only shut each other out, because InternalOpen can pass the engine one open
// mode. Switching one on switches the other off; switching one off leaves the other as it is.
void TBTRVTable::SetExclusive(bool on) {
  if (on == FExclusive) return;
  SetActive(false);
  FExclusive = on;
  if (on) FReadOnly = false;
}

void TBTRVTable::SetReadOnly(bool on) {
  if (on == FReadOnly) return;
  SetActive(false);
  FReadOnly = on;
  if (on) FExclusive = false;
}

// The rules are checked at design time on a closed table. An open table ignores the call, since
// its flags were read from the file by Stat.
void TBTRVTable::SetFileFlags(TBTIFileFlags flags) {
  if (FDesigning && !Active()) {
    bool blob = false;
    for (int i = 0; i < FBTRVFields.Count(); ++i) blob = blob || IsBlobType(FBTRVFields[i].DataType());
    // VarRecs may differ from its present value only when a blob field is among the fields.
    if (flags.Contains(VarRecs) != FFileFlags.Contains(VarRecs) && !blob)
      RaiseFormatted(QStringLiteral("Cannot set VarRecs flag maunally."));
    if (flags.Contains(FKeyOnly) && FIndexDefs.Count() != 1)
      RaiseFormatted(QStringLiteral("Cannot set KeyOnly flag if number of indexes is not 1."));
  }
  if (!Active()) FFileFlags = flags;
}

void TBTRVTable::SetOffsets(TFieldOffsets offsets) {
  FOffsets = offsets;
  // foAuto computes the offsets at once, and InternalInitFieldDefs does it again at each opening.
  // Other settings leave the offsets as they stand.
  if (offsets == foAuto) ComputeOffsets(FBTRVFields);
}

// Turns the flags into the number that the record reads add to their operation code. Multi-lock
// wins when both kinds are given. Single lock with tfWait gives 100 and without it 200, multi-lock
// gives 300 and 400, and tfWait alone gives 0, which means no lock.
void TBTRVTable::SetLockFlags(TLockFlags flags) {
  if (flags.Contains(tfMultiLock)) flags.Exclude(tfSingleLock);
  FLockFlags = flags;
  bool wait = flags.Contains(tfWait);
  if (flags.Contains(tfSingleLock))
    FLockBias = wait ? 100 : 200;
  else if (flags.Contains(tfMultiLock))
    FLockBias = wait ? 300 : 400;
  else
    FLockBias = 0;
}

// The copy is closed first and reopened last, and only if the source is open, so that the opening
// sees the complete set of properties. Fields and indexes are copied, not shared.
void TBTRVTable::Assign(TBTRVTable& s) {
  SetActive(false);
  FBTRVFields.Assign(s.FBTRVFields);
  FACS.Assign(s.FACS);
  FIndexDefs.Assign(s.FIndexDefs);
  SetDatabase(s.FDatabase);
  // The table is closed here, so these setters store their values without the jump to the first
  // record they make on an open table.
  SetFilterOptions(s.FilterOptions());
  SetFilterText(s.Filter());
  SetFiltered(s.Filtered());
  SetExtendedFilter(s.ExtendedFilter());
  FFileOwner = s.FFileOwner;
  FIndexName = s.FIndexName;
  FKeyNumber = s.FKeyNumber;
  FFileFlags = s.FFileFlags;
  FPageSize = s.FPageSize;
  FForcePageSize = s.FForcePageSize;
  FStructFromDDF = s.FStructFromDDF;
  // Written straight to the members: the table is already closed, so the closing that
  // SetTableName, SetExclusive and SetReadOnly do is not needed.
  FTableName = s.FTableName;
  FExclusive = s.FExclusive;
  FReadOnly = s.FReadOnly;
  FKeyExclusive = s.FKeyExclusive;
  SetLockFlags(s.FLockFlags);
  FConvertStrings = s.FConvertStrings;
  FCPData = s.FCPData;
  FCPPresentation = s.FCPPresentation;
  BeforeOpen = s.BeforeOpen;
  AfterOpen = s.AfterOpen;
  BeforeClose = s.BeforeClose;
  AfterClose = s.AfterClose;
  BeforeInsert = s.BeforeInsert;
  AfterInsert = s.AfterInsert;
  BeforeEdit = s.BeforeEdit;
  AfterEdit = s.AfterEdit;
  BeforePost = s.BeforePost;
  AfterPost = s.AfterPost;
  BeforeCancel = s.BeforeCancel;
  AfterCancel = s.AfterCancel;
  BeforeDelete = s.BeforeDelete;
  AfterDelete = s.AfterDelete;
  BeforeScroll = s.BeforeScroll;
  AfterScroll = s.AfterScroll;
  OnCalcFields = s.OnCalcFields;
  OnDeleteError = s.OnDeleteError;
  OnEditError = s.OnEditError;
  OnFilterRecord = s.OnFilterRecord;
  OnPostError = s.OnPostError;
  OnConvertCP = s.OnConvertCP;
  OnStatusError = s.OnStatusError;
  SetActive(s.Active());
}

// Takes ownership of a filter object, which must not be null. The text is fetched before the move,
// because the assignment destroys the old object, and it is set again once the converter is in
// place.
void TBTRVTable::SetExtendedFilterObject(std::unique_ptr<TExtendedFilter> filter) {
  QString text = FExtendedFilter->Text();
  FExtendedFilter = std::move(filter);
  FExtendedFilter->OnConvertString = [this](const QByteArray& s) { return ConvertText(true, s); };
  FExtendedFilter->SetText(text);
}

// ---- engine calls and status handling ----

int16_t TBTRVTable::Call(uint16_t operation, void* data, uint16_t& dataLength, int keyNumber) {
  // Uses the table's own key buffer, so the key that one call leaves there is what the next call
  // under the same key starts from.
  return Call(operation, data, dataLength, keyNumber, FKeyBuffer.data());
}

// dataLength goes in as the size of the data buffer and comes back as the length the engine
// reports. FLastStatus is overwritten by each call; a helper that calls in between has to save it
// if its caller still wants the old value.
int16_t TBTRVTable::Call(uint16_t operation, void* data, uint16_t& dataLength, int keyNumber, void* keyBuffer) {
  FLastStatus = CallBtrieveID(operation, FPositionBlock.data(), data, FClientIdentity, keyNumber, keyBuffer,
                              dataLength);
  return FLastStatus;
}

QString TBTRVTable::FormatError(const QString& message) const {
  return Name() + QStringLiteral(": ") + message + QStringLiteral("(") + FTableName + QStringLiteral(").");
}

// Ends by throwing, which is why the callers have no return after it.
void TBTRVTable::RaiseFormatted(const QString& message) const {
  throw EBTRVException(FormatError(RevisionText(message)));
}

// Returning does not mean success: a silent status stays in FLastStatus, and so does an error
// whose exception an OnStatusError handler has called off.
void TBTRVTable::CheckStatus() {
  int16_t s = FLastStatus;
  if (IsSilentStatus(s)) return;
  // Status 22 says that the data buffer was shorter than the record. Reads ask for FRecordSize
  // bytes, so with variable-length records a cut is expected and counts as success.
  if ((s == 22 || (s == 103 && BtrvLibrariesRevision())) && FFileFlags.Contains(VarRecs)) {
    FLastStatus = 0;
    return;
  }
  StatusError(Name() + QStringLiteral(" (Status: ") + QString::number(s) + QStringLiteral(" on ") + FTableName +
              QStringLiteral(")"));
}

void TBTRVTable::StatusError(const QString& message) {
  bool raise = true;
  // The handler may set raise to false. Then this method returns normally with FLastStatus still
  // set.
  if (OnStatusError) OnStatusError(this, FLastStatus, raise);
  if (raise) throw EBTRVException(message);
}

// ---- file name and definitions ----

QString TBTRVTable::ResolveFileName(const TBTRVTable& t) {
  // Finds the physical file in one of three ways: through the dictionary's file table, relative to
  // the database directory, or by the table name just as given when there is no dictionary.
  TBTRVDatabase& db = t.FDatabase ? *t.FDatabase : DefaultDatabase();
  if (t.FStructFromDDF && db.Connected()) {
    if (!db.DictionaryExists()) {
      t.RaiseFormatted(BtrvLibrariesRevision()
                           ? QStringLiteral("Can't determine TableName from a database that does not exists")
                           : QStringLiteral("Can't determine table file name from a database that does not exist!"));
    }
    // The lookup moves the cursor and changes the index of the database's own file table, which
    // its other users share.
    TBTRVTable* files = db.FileTable();
    if (files) {
      files->SetIndexFieldNames(QStringLiteral("Xf$Name"));
      if (files->GetEqual({t.FTableName}))
        return DDFMgr::LocationFileName(files->FieldByName(QStringLiteral("Xf$Loc")).AsString(), db.DatabaseName());
    }
    t.RaiseFormatted(QStringLiteral("Can't find record for ") + t.FTableName + QStringLiteral(" in File.ddf."));
  }
  if (db.DictionaryExists()) {
    QString name = t.FTableName;
    // A name given with the database directory in front is taken relative to it.
    if (name.startsWith(db.DatabaseName(), Qt::CaseInsensitive)) name = name.mid(db.DatabaseName().size());
    // A leading slash or backslash, or a colon anywhere, marks a name that already stands on its
    // own and gets no directory in front.
    bool absolute = name.startsWith(QLatin1Char('/')) || name.startsWith(QLatin1Char('\\')) ||
                    name.contains(QLatin1Char(':'));
    if (absolute) return name;
    QString dir = db.DatabaseName();
    if (!dir.startsWith(QLatin1Char('/')) && !dir.startsWith(QLatin1Char('\\')))
      dir = QDir::currentPath() + QLatin1Char('/') + dir;
    // Joined without a separator, so DatabaseName has to end with one: "data/" and "docs.btr" give
    // the current path, a slash and "data/docs.btr".
    return dir + name;
  }
  return t.FTableName;
}

// One definition per entry of FBTRVFields, in the same order. GetFieldData, FieldBytes and
// SetFieldData take FieldNo() - 1 as the index into FBTRVFields, so skipping or sorting here would
// connect fields to the wrong bytes.
void TBTRVTable::BuildFieldDefs() {
  ClearFieldDefs();
  for (int i = 0; i < FBTRVFields.Count(); ++i) {
    const TBTRVField& f = FBTRVFields[i];
    AddFieldDef(f.FieldName(), DataTypeInfo(f.DataType()).FieldType, DatasetFieldSize(f),
                f.Flags().Contains(ffRequired));
  }
}

void TBTRVTable::InternalInitFieldDefs() {
  ClearFieldDefs();
  FPhysFileName = ResolveFileName(*this);
  if (FStructFromDDF) {
    TBTRVDatabase& db = FDatabase ? *FDatabase : DefaultDatabase();
    if (!db.DictionaryExists())
      RaiseFormatted(BtrvLibrariesRevision() ? QStringLiteral("Can't init fields from DDF if database is not assigned")
                                             : QStringLiteral("Can't init fields from DDF if Database is not assigned."));
    db.ReadTableDefinition(*this);
  }
  if (FOffsets == foAuto) ComputeOffsets(FBTRVFields);
  BuildFieldDefs();
}

// Counts segments, not keys: a buffer of 64 bytes gives (64 - 16) / 16 = 3 entries, which may
// belong to a single key. An empty buffer gives 0.
int TBTRVTable::KeySpecCount() const {
  return FStatBuffer.size() > kFileSpecSize ? (FStatBuffer.size() - kFileSpecSize) / kKeySpecSize : 0;
}

// Points into FStatBuffer without a bounds check: i must be below KeySpecCount(), and the pointer
// ends when the buffer is replaced or cleared. In an entry, bytes 0-1 hold the key position
// counted from 1, bytes 2-3 the length, 4-5 the flags, byte 10 the type and byte 14 the key
// number.
const uint8_t* TBTRVTable::KeySpec(int i) const {
  return reinterpret_cast<const uint8_t*>(FStatBuffer.constData()) + kFileSpecSize + i * kKeySpecSize;
}

// Works in two ways. With an empty FStatBuffer, right after opening, it measures how many entries
// the file has and keeps just those; later calls refresh the same number of bytes.
void TBTRVTable::Stat() {
  if (FStatBuffer.isEmpty()) {
    std::vector<uint8_t> local(kFirstStatLength, 0);
    uint16_t len = kFirstStatLength;
    Call(bStat, local.data(), len, -1);
    // A reply longer than the buffer still fills the buffer, so status 22 is accepted here.
    if (FLastStatus == 22) FLastStatus = 0;
    CheckStatus();
    if (FLastStatus != 0) RaiseFormatted(QStringLiteral("InternalOpen: Status ") + QString::number(FLastStatus));
    int available = std::min<int>(len, kFirstStatLength);
    int keys = U16(&local[4]);
    int entries = 0;
    // The file specification gives the number of keys, while the entries are per segment, so they
    // are counted through the flags. With 2 keys, the first of two segments, entry 0 has the flag,
    // entries 1 and 2 do not: three entries, and 16 + 48 = 64 bytes are kept. The count stops
    // where the reply ends.
    for (int k = 0; k < keys; ++k) {
      // The entries of a key: those with the Segmented flag and the one after them.
      while (kFileSpecSize + (entries + 1) * kKeySpecSize <= available) {
        uint16_t flags = U16(&local[kFileSpecSize + entries * kKeySpecSize + 4]);
        ++entries;
        if (!(flags & kSegmentedFlag)) break;
      }
    }
    FStatBuffer = QByteArray(reinterpret_cast<const char*>(local.data()), kFileSpecSize + entries * kKeySpecSize);
    FFileFlags = TBTIFileFlags::FromBits(U16(&local[10]));
  } else {
    uint16_t len = uint16_t(FStatBuffer.size());
    // The engine gets at least the room it had the first time, but only the length kept before is
    // copied back, and only on status 0. A failed refresh thus leaves the old figures in place.
    std::vector<uint8_t> buffer(std::max<int>(FStatBuffer.size(), kFirstStatLength), 0);
    len = uint16_t(buffer.size());
    Call(bStat, buffer.data(), len, -1);
    if (FLastStatus == 22) FLastStatus = 0;
    CheckStatus();
    if (FLastStatus == 0) std::memcpy(FStatBuffer.data(), buffer.data(), FStatBuffer.size());
  }
  FStatStale = false;
}

// The first two bytes of the statistics give the fixed record length; each variable field adds 2
// bytes. A file of 100 bytes with one such field gets 102.
void TBTRVTable::ComputeRecordSize() {
  int size = U16(reinterpret_cast<const uint8_t*>(FStatBuffer.constData()));
  for (int i = 0; i < FBTRVFields.Count(); ++i)
    if (IsVariableType(FBTRVFields[i].DataType())) size += 2;
  // A second loop, because the size must be complete before a field can be held against it. A
  // field may end exactly at the size, not beyond.
  for (int i = 0; i < FBTRVFields.Count(); ++i) {
    const TBTRVField& f = FBTRVFields[i];
    if (int(f.Offset()) + int(f.StoredSize()) > size) {
      QString text = QStringLiteral("Bad record definition, a field's offset + size reaches beyond physical record definition");
      if (!BtrvLibrariesRevision())
        text += QStringLiteral("\r\n") + Name() + QStringLiteral(" (") + FPhysFileName + QStringLiteral(")");
      throw EBTRVBadRecordDef(FormatError(text));
    }
  }
  // The cap keeps the size within the 16-bit data length of the engine calls.
  FRecordSize = uint16_t(std::min(size, 65535));
  // File data, bookmark and calculated fields follow one another in a buffer, so FBufferSize must
  // be worked out again when any of the three changes.
  FBufferSize = FRecordSize + BookmarkSize + CalcFieldsSize();
}

void TBTRVTable::BuildDefaultRecord() {
  if (BtrvLibrariesRevision()) {
    for (int i = 0; i < FBTRVFields.Count(); ++i) {
      const TBTRVField& f = FBTRVFields[i];
      // A field with a true null keeps its indicator in the byte before its offset. Offset 0 would
      // leave no place for it.
      if (f.TrueNull() && (f.Offset() == 0 || f.Offset() > FBufferSize))
        RaiseFormatted(QStringLiteral("Offset of the field ") + f.FieldName() + QStringLiteral(" is out of bounds"));
    }
  }
  FDefaultRecord = btrv::BuildDefaultRecord(FBTRVFields, FBufferSize);
}

// Makes up fields for a file that has no definitions: the key segments become typed fields and the
// stretches between them fillers, so that the record is covered from 0 to its length. For 20 bytes
// and a key at position 5 of length 4 this gives Field0 (4 bytes), Field4 (4 bytes) and Field8 (12
// bytes).
void TBTRVTable::BuildFieldsFromKeys() {
  int entries = KeySpecCount();
  if (entries == 0) return;
  const int recordLength = U16(reinterpret_cast<const uint8_t*>(FStatBuffer.constData()));
  auto addField = [&](int offset, TBTRVDataType type, int size) -> int {
    TBTRVField& f = FBTRVFields.Add();
    f.SetFieldName(QStringLiteral("Field") + QString::number(offset));
    f.SetDataType(type);
    f.SetSize(size);
    f.SetOffset(uint16_t(offset));
    // The size is read back, since the field may hold another one than was asked for; the walk
    // goes on from the real value.
    return f.Size();
  };
  auto addFiller = [&](int offset, int size) {
    addField(offset, size > 4 ? btLVAR : btZString, size);
  };
  int pos = 0;
  while (pos < recordLength) {
    const uint8_t* next = nullptr;
    for (int i = 0; i < entries; ++i) {
      const uint8_t* e = KeySpec(i);
      int keyPos = U16(e);
      // Key positions count from 1 and pos from 0, so keyPos > pos means a segment that starts at
      // pos or later. The nearest one is taken; a segment starting inside a field already made is
      // passed over.
      if (keyPos > pos && (!next || keyPos < U16(next))) next = e;
    }
    if (!next) {
      addFiller(pos, recordLength - pos);
      break;
    }
    int keyPos = U16(next);
    if (keyPos > pos + 1) {
      addFiller(pos, keyPos - 1 - pos);
      pos = keyPos - 1;
    }
    int length = U16(next + 2);
    int size = addField(pos, KeyTypeToDataType(next[10], uint16_t(length)), length);
    // At least one byte forward, or a field of size 0 would keep the loop on the same spot.
    pos += std::max(size, 1);
  }
  // Tells InternalOpen to build the dataset's fields once more and InternalClose to throw these
  // ones away.
  FFieldsFromKeys = true;
}

void TBTRVTable::BuildIndexDefsFromStat() {
  // Designed index names stay with their key numbers.
  FIndexDefs.RememberNames();
  FIndexDefs.Clear();
  // Comes before the segment loop, which needs fields to tie the segments to.
  if (FBTRVFields.Count() == 0) BuildFieldsFromKeys();
  int entries = KeySpecCount();
  for (int i = 0; i < entries; ++i) {
    const uint8_t* e = KeySpec(i);
    int keyPos = U16(e);
    const TBTRVField* field = nullptr;
    for (int j = 0; j < FBTRVFields.Count(); ++j) {
      // Takes the first field that starts at or after the segment, so the fields have to stand in
      // rising order of offset.
      if (FBTRVFields[j].Offset() + 1 >= keyPos) {
        field = &FBTRVFields[j];
        break;
      }
    }
    if (!field || field->Offset() + 1 != keyPos) continue;  // a segment inside a field is left out
    // The key number is read from the entry rather than counted, so numbers with gaps between them
    // stay right.
    int number = e[14];
    FIndexDefs.AddSegment(FIndexDefs.IndexNameByNumber(number), number, TBTIIndexFlags::FromBits(U16(e + 4)),
                          field->FieldName(), e[11], e[15]);
  }
}

// ---- opening and closing ----

void TBTRVTable::InternalOpen() {
  // 1. Variable-length field rules.
  QString rule = VariableFieldsError(FBTRVFields);
  // Checked before anything is touched, so that a table with bad field definitions fails without
  // the file having been opened.
  if (!rule.isEmpty()) throw EBTRVException(FormatError(rule));

  // 2. Field definitions and fields.
  InternalInitFieldDefs();
  // Default fields are created from the definitions, before the engine is asked for anything. For
  // fields made from keys, step 11 does this again.
  if (DefaultFields()) CreateFields();
  BindFields(true);

  // 3. The file must exist, in the store the engine keeps its files in (on the database
  // server there is no local file).
  if (NativeFileName(FPhysFileName).isEmpty() || !BtrieveFileExists(FPhysFileName))
    throw EBTRVException(RevisionText(QStringLiteral("File : \"") + FPhysFileName + QStringLiteral("\" doesn't exists.")));

  // 4. Owner name.
  QByteArray owner = FFileOwner.toLatin1();
  if (FFileOwner.size() > 8) RaiseFormatted(QStringLiteral("Length of the FileOwner can't be more than 8 characters."));
  uint8_t ownerBuffer[9] = {};
  std::memcpy(ownerBuffer, owner.constData(), std::min<int>(owner.size(), 8));
  // The length includes the closing zero, so an empty owner name is passed with length 1.
  uint16_t len = uint16_t(owner.size() + 1);

  // 5. File name.
  QByteArray name = QFile::encodeName(FPhysFileName);
  if (name.size() > MaxFileNameLength)
    RaiseFormatted(QStringLiteral("Length of the TableName can't be more than %1 characters.").arg(MaxFileNameLength));
  uint8_t nameBuffer[256] = {};
  // The buffer starts as zeros, and MaxFileNameLength has to stay below 256 for the name to keep a
  // zero at its end.
  std::memcpy(nameBuffer, name.constData(), name.size());

  // 6. Open.
  FPositionBlock.fill(0);
  // An open call has its own use of the parameters: the mode goes in as the key number, the owner
  // name as the data and the file name as the key buffer.
  int mode = FExclusive ? -4 : FReadOnly ? -2 : 0;
  Call(bOpen, ownerBuffer, len, mode, nameBuffer);
  CheckStatus();
  // CheckStatus may have returned with a silent code, or a handler may have called off the
  // exception. The file is not open then, and the steps below must not run.
  if (FLastStatus != 0) RaiseFormatted(QStringLiteral("InternalOpen: Status ") + QString::number(FLastStatus));

  // 7.
  FOpened = true;

  // 8. Statistics.
  FStatBuffer.clear();
  // The buffer has just been cleared, which makes Stat count the key entries anew instead of
  // refreshing those of an earlier opening.
  Stat();

  // 9. Record size.
  ComputeRecordSize();

  // 10. Buffers.
  FDataLength = FRecordSize;
  // Needs FBufferSize from step 9, which in turn needs the statistics from step 8.
  BuildDefaultRecord();
  FDataBuffer.assign(FDefaultRecord.constBegin(), FDefaultRecord.constEnd());
  // Each key record is as large as a full record buffer, so field values can be written to it like
  // to a record. ReadFirst takes the range's start from element 0, ReadLast its end from element
  // 1.
  for (auto& k : FKeyRecords) k.assign(FBufferSize, 0);

  // 11. Keys.
  BuildIndexDefsFromStat();
  if (FFieldsFromKeys) {
    // The fields were only now made from the key specifications: the dataset gets them too.
    ComputeRecordSize();
    BuildFieldDefs();
    if (DefaultFields()) {
      // The first CreateFields ran before these definitions existed, so its result is dropped
      // first.
      DestroyDefaultFields();
      CreateFields();
    }
    BindFields(true);
    FBufferSize = FRecordSize + BookmarkSize + CalcFieldsSize();
    BuildDefaultRecord();
    FDataBuffer.assign(FDefaultRecord.constBegin(), FDefaultRecord.constEnd());
    for (auto& k : FKeyRecords) k.assign(FBufferSize, 0);
  }

  // 12.-14. Cursor and key.
  FCursorMark = cmAtBeginning;
  if (FFileFlags.Contains(FKeyOnly) && FIndexDefs.Count() > 0) FIndexName = FIndexDefs[0].Name();
  // ApplyIndexName leaves the number alone when the file has no index of that name. Without this
  // reset the number of an earlier opening would live on.
  FKeyNumber = -1;
  ApplyIndexName(FIndexName);

  // 15. Extended filter from the client filter.
  if (FExtendedFilter->Text().trimmed().isEmpty()) FExtendedFilter->AnalyzeFilter(*FFilterExpr);

  // A detail opens on its master's range.
  FChainHeader.fill(0);
  FInsertAnchor.fill(0);
  if (FMasterLink.Active() && !FMasterFields.trimmed().isEmpty() && FKeyNumber >= 0 &&
      FMasterLink.Source()->DataSet()->FieldCount() > 0) {
    SetRangeFromMaster();
    FRangeActive = true;
    BuildRangeKeys();
  }
}

void TBTRVTable::InternalClose() {
  FreeBlobEntries();
  for (auto& k : FKeyRecords) k.clear();
  // GetActiveRecordBuffer hands this pointer out in dsSetKey, so it goes together with the key
  // records.
  FKeyRecordInUse = nullptr;
  FRangeActive = false;
  FDefaultRecord.clear();
  ClearReadCache();
  DestroyDefaultFields();
  BindFields(false);
  FDataBuffer.clear();
  uint8_t dummy[1] = {};
  uint16_t len = 0;
  Call(bClose, dummy, len, 0);
  // Status 3: the file is not open (never opened, or already closed).
  if (FLastStatus != 3) CheckStatus();
  // Any other status leaves the table marked as open, with its statistics.
  if (FLastStatus == 0 || FLastStatus == 3) {
    FOpened = false;
    FStatBuffer.clear();
  }
  if (FFieldsFromKeys) {
    // Made for this opening only; the next opening makes them again from the file.
    FBTRVFields.Clear();
    FFieldsFromKeys = false;
  }
}

// ---- keys ----

void TBTRVTable::ApplyIndexName(const QString& name) {
  // An empty name means no key, number -1.
  if (name.isEmpty()) {
    FKeyNumber = -1;
    FIndexName.clear();
    return;
  }
  // A closed table without definitions cannot look the name up yet. It is kept as given, and
  // InternalOpen applies it again once the indexes are known.
  if (!FOpened && FIndexDefs.Count() == 0) {
    FIndexName = name;
    return;
  }
  TBTRVIndex* index = FIndexDefs.FindIndex(name);
  // An unknown name changes neither the name nor the number.
  if (!index) return;
  FIndexName = index->Name();
  FKeyNumber = index->Number();
}

// Changes the order and keeps the current record: its position is remembered, the record is read
// again under the new key, and the view is rebuilt around it.
void TBTRVTable::SetIndexName(const QString& name) {
  bool open = Active() && FOpened;
  if (open && name == FIndexName) return;
  if (FRangeActive) FRangeActive = false;  // a change of key ends the range
  ApplyIndexName(name);
  if (!open || !RecordInBuffer()) return;
  TBookmark bm = GetBookmark();
  // A current record that another workstation deleted, before the read under the new key or
  // between it and the resync's own read, leaves the table on the new key's first record.
  auto gone = [this] { return FLastStatus == 9 || FLastStatus == 82; };
  if (bm.size() >= 4) {
    try {
      // The direct read takes the new key number, which gives the engine its place in that key, so
      // the next record follows in the new order.
      ReadByPosition(U32(reinterpret_cast<const uint8_t*>(bm.constData())), FDataBuffer.data());
      if (!gone()) {
        Resync();
        return;
      }
    } catch (const EBTRVException&) {
      // The status tells a vanished record from a real failure: with 9 or 82 the method goes on to
      // First, anything else is passed on.
      if (!gone()) throw;
    }
  }
  First();
}

QString TBTRVTable::IndexFieldNames() const {
  for (int i = 0; i < FIndexDefs.Count(); ++i)
    if (FIndexDefs[i].Name().compare(FIndexName, Qt::CaseInsensitive) == 0) return FIndexDefs[i].Fields();
  return {};
}

// Needs an index with exactly these segments in this order, compared without regard to case. "a;b"
// does not match an index on a;b;c, and without a match the present index stays.
void TBTRVTable::SetIndexFieldNames(const QString& names) {
  QStringList wanted = names.split(QLatin1Char(';'));
  for (int i = 0; i < FIndexDefs.Count(); ++i) {
    const TBTRVIndex& index = FIndexDefs[i];
    if (index.Segments().Count() != wanted.size()) continue;
    bool match = true;
    for (int s = 0; s < wanted.size() && match; ++s)
      match = index.Segments()[s].Field().compare(wanted[s], Qt::CaseInsensitive) == 0;
    if (match) {
      SetIndexName(index.Name());
      return;
    }
  }
}

// ---- positions and bookmarks ----

uint32_t TBTRVTable::GetPosition() {
  // Here the position comes out of the position block, without a call to the engine.
  if (!BtrvLibrariesRevision()) return U32(FPositionBlock.data() + 41);
  uint8_t data[4] = {};
  uint16_t len = 4;
  // Callers store the bookmark first and test FLastStatus after it, as ReadFirst does, so this
  // extra call must not show in it.
  int16_t saved = FLastStatus;
  int16_t s = CallBtrieveID(bGetPosition, FPositionBlock.data(), data, FClientIdentity, FKeyNumber,
                            FKeyBuffer.data(), len);
  FLastStatus = saved;
  if (s == 0) return U32(data);
  // Status 8 means that there is no current record, which is no error here. In each failing case
  // the result is 0, which ReadByPosition takes as no place to return to.
  if (s != 8)
    BtrvShowMessage(QStringLiteral("TBTRVTable"), QStringLiteral("Error in function BTRVGetBookmark, table: %1. Status: %2")
                                                      .arg(FTableName)
                                                      .arg(s));
  return 0;
}

void TBTRVTable::StoreBookmark(uint8_t* buffer) { StoreBookmark(buffer, GetPosition()); }

// The bookmark follows the file data: with an FRecordSize of 100 the position fills bytes 100-103
// and the flag is byte 104.
void TBTRVTable::StoreBookmark(uint8_t* buffer, uint32_t position) {
  PutU32(buffer + FRecordSize, position);
  buffer[FRecordSize + 4] = bfCurrent;
}

TBookmark TBTRVTable::GetBookmarkData(const uint8_t* buffer) const {
  return QByteArray(reinterpret_cast<const char*>(buffer + FRecordSize), BookmarkSize);
}

void TBTRVTable::SetBookmarkData(uint8_t* buffer, const TBookmark& bookmark) {
  if (bookmark.size() >= BookmarkSize) std::memcpy(buffer + FRecordSize, bookmark.constData(), BookmarkSize);
}

TBookmarkFlag TBTRVTable::GetBookmarkFlag(const uint8_t* buffer) const {
  return TBookmarkFlag(buffer[FRecordSize + 4]);
}

void TBTRVTable::SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) { buffer[FRecordSize + 4] = flag; }

// Orders by physical position, not by the current index. A bookmark too short to hold a position
// sorts behind one that has it, and two such bookmarks are equal.
int TBTRVTable::CompareBookmarks(const TBookmark& b1, const TBookmark& b2) const {
  bool a1 = b1.size() >= 4, a2 = b2.size() >= 4;
  if (!a1 && !a2) return 0;
  if (!a2) return -1;
  if (!a1) return 1;
  uint32_t p1 = U32(reinterpret_cast<const uint8_t*>(b1.constData()));
  uint32_t p2 = U32(reinterpret_cast<const uint8_t*>(b2.constData()));
  return p1 < p2 ? -1 : p1 > p2 ? 1 : 0;
}

void TBTRVTable::InternalSetToRecord(uint8_t* buffer) { InternalGotoBookmark(GetBookmarkData(buffer)); }

void TBTRVTable::InternalGotoBookmark(const TBookmark& bookmark) {
  // An empty FDataBuffer means that the table is closed, so there is nothing to read into.
  if (bookmark.size() < 4 || FDataBuffer.empty()) return;
  ReadByPosition(U32(reinterpret_cast<const uint8_t*>(bookmark.constData())), FDataBuffer.data());
}

void TBTRVTable::ReadByPosition(uint32_t position, uint8_t* buffer) {
  // Kept from before the call, to lead the engine back if the record turns out to lie outside the
  // range.
  const uint32_t saved = GetPosition();
  ClearReadCache();
  // The default record lies beneath, so whatever the engine does not fill, after a short record,
  // has defined values.
  std::memcpy(buffer, FDefaultRecord.constData(), std::min<int>(FDefaultRecord.size(), FBufferSize));
  // A direct read takes the wanted position from the first four bytes of the same buffer that
  // receives the record.
  PutU32(buffer, position);
  uint16_t len = FRecordSize;
  Call(uint16_t(bGetDirect + FLockBias), buffer, len, FKeyNumber);
  CheckStatus();
  StoreBookmark(buffer);
  if (FLastStatus == 0 && FKettung) std::memcpy(FChainHeader.data(), buffer, TKettungHeader::Size);
  // With a range the record must lie within it.
  if (FLastStatus == 0 && FRangeActive && CheckRangeCompliance(buffer) == 9) {
    // The engine already stands on the record outside the range; this moves it back to where it
    // was. Four bytes are enough, since only the place matters, and the status of this call is
    // replaced by 9 below.
    if (saved != 0) {
      uint8_t data[4];
      PutU32(data, saved);
      uint16_t l = 4;
      Call(bGetDirect, data, l, FKeyNumber);
    }
    FLastStatus = 9;
    if (!BtrvLibrariesRevision()) StatusError(RevisionText(Name() + QStringLiteral(": Record not found.")));
  }
}

bool TBTRVTable::GotoPosition(uint32_t position) {
  CheckBrowseMode();
  // FDataBuffer was sized from the default record when the file was opened, so the lengths agree.
  std::memcpy(FDataBuffer.data(), FDefaultRecord.constData(), FDataBuffer.size());
  PutU32(FDataBuffer.data(), position);
  uint16_t len = FRecordSize;
  Call(uint16_t(bGetDirect + FLockBias), FDataBuffer.data(), len, FKeyNumber);
  CheckStatus();
  // A position that names no record leaves the table on its record.
  if (FLastStatus != 0) {
    CursorPosChanged();
    return false;
  }
  // The record is read a second time because ReadByPosition also stores the bookmark and the chain
  // header and checks the range, which the plain call above does not.
  ReadByPosition(GetPosition(), FDataBuffer.data());
  Resync();
  return FLastStatus == 0;
}

// Puts the engine back on the active record without fetching its data. With room for just the
// position, status 22 is the normal answer and counts as success.
void TBTRVTable::SyncPosition() {
  if (!ActiveBuffer()) return;
  uint8_t data[4];
  PutU32(data, U32(ActiveBuffer() + FRecordSize));
  uint16_t len = 4;
  Call(bGetDirect, data, len, FKeyNumber);
  if (FLastStatus == 22) FLastStatus = 0;
  CheckStatus();
}

// ---- reading ----

void TBTRVTable::ClearReadCache() {
  // Cached records and the re-read mark belong to the place and direction of the last extended
  // read, so a read that goes elsewhere has to drop them first.
  FReadCache.clear();
  FReReadFlag = false;
  FExtendedFilter->Clear();
}

// A text of blanks holds no term and compiles to no descriptor: it is no extended filter.
bool TBTRVTable::UseExtendedReads() const { return Filtered() && !FExtendedFilter->Text().trimmed().isEmpty(); }

// The start is found in one of three ways: at the lower bound of an active range, at the start the
// filter implies for the current key, or at the first record of the key or file.
void TBTRVTable::ReadFirst(uint8_t* buffer) {
  ClearReadCache();
  std::memset(buffer, 0, FRecordSize);
  uint16_t len = FRecordSize;
  bool extended = false;
  QString rangeStart;
  if (!FRangeActive && Filtered() && !Physical()) rangeStart = FExtendedFilter->RangeStart(IndexFieldNames());
  if (FRangeActive && !Physical()) {
    // With exclusive bounds the record equal to the bound must not be the first, hence greater
    // instead of greater or equal.
    uint16_t op = FKeyExclusive ? bGetGreater : bGetGreaterOrEqual;
    FKeyBuffer.fill(0);
    FillRangeKeyBuffer(FKeyBuffer.data(), FKeyRecords[0].data(), op, FRangeStartCount);
    Call(uint16_t(op + FLockBias), buffer, len, FKeyNumber);
    SkipEqualBound(buffer, true);
  } else if (!rangeStart.isEmpty()) {
    // The walk starts where the filter's range on the leading key fields begins.
    QVariantList values;
    // At most 29 values go into the key, and FillKeyBuffer is given one less than their number.
    for (const QString& v : rangeStart.split(QLatin1Char(';')).mid(0, 29)) values << v;
    FKeyBuffer.fill(0);
    FillKeyBuffer(FKeyBuffer.data(), values, bGetGreaterOrEqual, int(values.size()) - 1);
    Call(uint16_t(bGetGreaterOrEqual + FLockBias), buffer, len, FKeyNumber);
  } else {
    Call(uint16_t((Physical() ? bStepFirst : bGetFirst) + FLockBias), buffer, len, FKeyNumber);
  }
  if (FLastStatus == 0 && UseExtendedReads()) {
    // The plain read only fixed the starting point. "UC" makes the extended read begin with that
    // very record, which may itself match; "EG" would pass over it.
    ReadExtended(buffer, "UC", true);
    extended = true;
  }
  if (!extended) {
    // ReadExtended checks the status and stores the bookmark itself, with the position from the
    // reply, so this is for the plain reads.
    CheckStatus();
    StoreBookmark(buffer);
  }
  // A record outside the range turns the status into 9, which GetRecord reports as the end of the
  // data.
  if (FLastStatus == 0 && FRangeActive) FLastStatus = CheckRangeCompliance(buffer);
}

// The mirror of ReadFirst with the upper bound. A range implied by the filter is not used to jump
// here, so without an active range the walk starts at the very last record.
void TBTRVTable::ReadLast(uint8_t* buffer) {
  ClearReadCache();
  std::memset(buffer, 0, FRecordSize);
  uint16_t len = FRecordSize;
  bool extended = false;
  if (FRangeActive && !Physical()) {
    uint16_t op = FKeyExclusive ? bGetLess : bGetLessOrEqual;
    FKeyBuffer.fill(0);
    FillRangeKeyBuffer(FKeyBuffer.data(), FKeyRecords[1].data(), op, FRangeEndCount);
    Call(uint16_t(op + FLockBias), buffer, len, FKeyNumber);
    SkipEqualBound(buffer, false);
  } else {
    Call(uint16_t((Physical() ? bStepLast : bGetLast) + FLockBias), buffer, len, FKeyNumber);
  }
  if (FLastStatus == 0 && UseExtendedReads()) {
    ReadExtended(buffer, "UC", false);
    extended = true;
  }
  if (!extended) {
    CheckStatus();
    StoreBookmark(buffer);
  }
  if (FLastStatus == 0 && FRangeActive) FLastStatus = CheckRangeCompliance(buffer);
}

void TBTRVTable::ReadNext(uint8_t* buffer) {
  // What was cached while going backwards does not fit a forward read. The plain read below never
  // reaches the same check in ReadExtended.
  if (FExtendedDirectionKnown && !FCacheForward) ClearReadCache();
  if (UseExtendedReads()) {
    ReadExtended(buffer, "EG", true);
  } else {
    std::memset(buffer, 0, FRecordSize);
    uint16_t len = FRecordSize;
    Call(uint16_t((Physical() ? bStepNext : bGetNext) + FLockBias), buffer, len, FKeyNumber);
    CheckStatus();
    StoreBookmark(buffer);
  }
  if (FLastStatus == 0 && FRangeActive) FLastStatus = CheckRangeCompliance(buffer);
}

void TBTRVTable::ReadPrior(uint8_t* buffer) {
  if (FExtendedDirectionKnown && FCacheForward) ClearReadCache();
  if (UseExtendedReads()) {
    ReadExtended(buffer, "EG", false);
  } else {
    std::memset(buffer, 0, FRecordSize);
    uint16_t len = FRecordSize;
    Call(uint16_t((Physical() ? bStepPrevious : bGetPrevious) + FLockBias), buffer, len, FKeyNumber);
    CheckStatus();
    StoreBookmark(buffer);
  }
  if (FLastStatus == 0 && FRangeActive) FLastStatus = CheckRangeCompliance(buffer);
}

// Lets the engine look for matching records. The descriptor goes out and the reply comes back in
// the same buffer, so the descriptor is copied in again on each round.
void TBTRVTable::ReadExtended(uint8_t* buffer, const char* signature, bool forward) {
  std::vector<uint8_t> work(ExtendedBufferSize, 0);
  if (FExtendedDirectionKnown && FCacheForward != forward) ClearReadCache();
  uint16_t op = forward ? (Physical() ? bStepNextExtended : bGetNextExtended)
                        : (Physical() ? bStepPrevExtended : bGetPrevExtended);
  for (;;) {
    uint16_t len = ExtendedBufferSize;
    FExtendedFilter->SetMaxRecords(1);
    const uint8_t* descriptor = FExtendedFilter->Descriptor();
    int dlen = std::min<int>(FExtendedFilter->DescriptorLength(), ExtendedBufferSize);
    if (descriptor && dlen > 0) std::memcpy(work.data(), descriptor, dlen);
    // After a record that did not fit, the search must start with that record again, so "UC"
    // replaces the caller's signature once.
    const char* sig = FReReadFlag ? "UC" : signature;
    FReReadFlag = false;
    if (dlen >= 4) {
      work[2] = uint8_t(sig[0]);
      work[3] = uint8_t(sig[1]);
    }
    Call(uint16_t(op + FLockBias), work.data(), len, FKeyNumber);
    // Another round is needed only when the engine gave up at its reject limit without a match.
    if (!TakeExtendedResult(work.data(), len)) break;
  }
  FCacheForward = forward;
  FExtendedDirectionKnown = true;
  if (!FReadCache.empty()) TakeCachedRecord(buffer, forward);
  CheckStatus();
}

// Moves the records of a reply into the cache; true means ask again. A status not listed stays in
// FLastStatus for CheckStatus. The reply is a 2-byte count, then for each record 2 bytes of
// length, 4 of position and the data: a single record of 100 bytes has its data at 8 and makes a
// reply of 108.
bool TBTRVTable::TakeExtendedResult(const uint8_t* work, uint16_t length) {
  int16_t s = FLastStatus;
  if (s != 0 && s != 9 && s != 64 && s != 22 && s != 60) return false;
  FLastStatus = 0;
  int count = length >= 2 ? U16(work) : 0;
  // With status 22 the last record was cut off, so it is left out here and fetched again by way of
  // FReReadFlag.
  int take = s == 22 ? count - 1 : count;
  int p = 2;
  int taken = 0;
  for (int i = 0; i < take; ++i) {
    // The lengths come from the reply, so both the record's header and its data are held against
    // the reply's length before they are read.
    if (p + 6 > length) break;
    int recordLength = U16(work + p);
    if (p + 6 + recordLength > length) break;
    FReadCache.push_back({U32(work + p + 2), QByteArray(reinterpret_cast<const char*>(work + p + 6), recordLength)});
    p += 6 + recordLength;
    ++taken;
  }
  FReReadFlag = s == 22;
  // Once something was taken the status stays 0, even if the engine also reported the end; the
  // next read will meet the end again.
  if (taken > 0) return false;
  if (s == 60) return true;  // nothing matched before the reject limit: go on from there
  FLastStatus = 9;
  return false;
}

// Needs a cache that is not empty. A shorter record is filled up with zeros, a longer one cut to
// FRecordSize.
void TBTRVTable::TakeCachedRecord(uint8_t* buffer, bool forward) {
  if (FCacheForward != forward) RaiseFormatted(QStringLiteral("Cannot change direction in BlockRead mode"));
  TCachedRecord r = std::move(FReadCache.front());
  FReadCache.pop_front();
  std::memset(buffer, 0, FRecordSize);
  std::memcpy(buffer, r.Data.constData(), std::min<int>(r.Data.size(), FRecordSize));
  StoreBookmark(buffer, r.Position);
}

bool TBTRVTable::RecordAccepted(uint8_t* buffer) {
  if (!Filtered()) return true;
  // In dsFilter the fields read from FFilterBuffer, so the filter sees the record just read and
  // not the active one. The old state and buffer come back on an exception too.
  TDataSetState old = SetTempState(dsFilter);
  uint8_t* oldBuffer = FFilterBuffer;
  FFilterBuffer = buffer;
  bool accept = true;
  try {
    accept = FFilterExpr->Evaluate();
    // The handler starts from the expression's result and has the last word on it.
    if (OnFilterRecord) OnFilterRecord(this, accept);
  } catch (...) {
    FFilterBuffer = oldBuffer;
    RestoreState(old);
    throw;
  }
  FFilterBuffer = oldBuffer;
  RestoreState(old);
  return accept;
}

TGetResult TBTRVTable::GetRecord(uint8_t* buffer, TGetMode mode, bool doCheck) {
  TGetResult result;
  bool accepted = true;
  // A record the filter rejects is followed by another read in the same direction, until one is
  // accepted or the end, the beginning or an error is met.
  do {
    result = grOK;
    if (FKettung) {
      result = GetChainRecord(buffer, mode);
    } else switch (mode) {
      case gmCurrent:
        if (FCursorMark == cmAtBeginning)
          ReadFirst(buffer);
        else if (FCursorMark == cmAtEnd)
          ReadLast(buffer);
        else if (FTakeActiveBuffer && ActiveBuffer()) {
          // The copy saves a read of a record already at hand. The request holds for one pass and
          // is cleared at the end of the loop body.
          std::memcpy(buffer, ActiveBuffer(), FBufferSize);
          FLastStatus = 0;
        } else if (FLastStatus != 9 && FLastStatus != 43) {
          ReadByPosition(GetPosition(), buffer);
        }
        FCursorMark = cmOnRecord;
        if (FLastStatus != 0) result = grError;
        break;
      case gmNext:
        if (FCursorMark == cmAtBeginning) {
          ReadFirst(buffer);
        } else if (FCursorMark == cmAtEnd) {
          ReadLast(buffer);
          // From the end there is nothing further: the last record is read and then passed, which
          // brings the status for the end of the file.
          if (FLastStatus == 0) ReadNext(buffer);
        } else {
          ReadNext(buffer);
        }
        FCursorMark = cmOnRecord;
        FLastMoveForward = true;
        if (FLastStatus == 8 || FLastStatus == 9)
          result = grEOF;
        else if (FLastStatus != 0)
          result = grError;
        break;
      case gmPrior:
        if (FCursorMark == cmAtBeginning) {
          // Nothing lies before the beginning unless the last call succeeded.
          if (FLastStatus == 0) ReadPrior(buffer);
        } else if (FCursorMark == cmAtEnd) {
          ReadLast(buffer);
        } else {
          ReadPrior(buffer);
        }
        FCursorMark = cmOnRecord;
        FLastMoveForward = false;
        if (FLastStatus == 8 || FLastStatus == 9)
          result = grBOF;
        else if (FLastStatus != 0)
          result = grError;
        break;
    }
    if (result == grOK) {
      // Calculated fields come before the filter, since the filter may ask for them.
      GetCalcFields(buffer);
      accepted = RecordAccepted(buffer);
      if (Filtered() && !accepted) {
        // The range questions look at the record just read, not at the active one.
        auto beyondRange = [&](bool above) {
          TDataSetState old = SetTempState(dsFilter);
          uint8_t* oldBuffer = FFilterBuffer;
          FFilterBuffer = buffer;
          bool beyond = false;
          try {
            beyond = above ? FExtendedFilter->AboveRange(IndexFieldNames())
                           : FExtendedFilter->BelowRange(IndexFieldNames());
          } catch (...) {
            FFilterBuffer = oldBuffer;
            RestoreState(old);
            throw;
          }
          FFilterBuffer = oldBuffer;
          RestoreState(old);
          return beyond;
        };
        // In key order nothing after a record above the filter's range can match, so the walk ends
        // there instead of reading on to the end of the file. The current record, if rejected, is
        // an error, because reading it again would give the same one forever.
        if (mode == gmNext && beyondRange(true))
          result = grEOF;
        else if (mode == gmPrior && beyondRange(false))
          result = grBOF;
        else if (mode == gmCurrent)
          result = grError;
      }
    }
    FTakeActiveBuffer = false;
  } while (result == grOK && !accepted);
  return result;
}

// ---- record numbers ----

int TBTRVTable::GetRecordCount() {
  // Gives the file's own count, bytes 6-9 of the statistics; neither a filter nor a range lowers
  // it.
  if (!FOpened) return 0;
  if (FStatStale || FStatBuffer.isEmpty()) Stat();
  if (FRenumberRequest) {
    // Cleared before the renumbering, so that a count asked for during it does not start another
    // one.
    FRenumberRequest = false;
    if (FKettung) DoRenumber();
  }
  if (FStatBuffer.size() < kFileSpecSize) return 0;
  return int(U32(reinterpret_cast<const uint8_t*>(FStatBuffer.constData()) + 6));
}

double TBTRVTable::RecNoFraction() {
  uint8_t data[4] = {};
  if (Physical() && ActiveBuffer()) PutU32(data, U32(ActiveBuffer() + FRecordSize));
  uint16_t len = 4;
  Call(bFindPercentage, data, len, FKeyNumber);
  CheckStatus();
  if (FLastStatus != 0) return 0;
  // The engine answers in hundredths of a percent, 0 to 10000, in the low 16 bits: 2500 becomes
  // 0.25.
  return double(U32(data) & 0xFFFF) * 0.0001;
}

// An estimate rather than a count: 2000 records and a fraction of 0.25 give 500. The cursor is
// first put on the active record, since the fraction is that of the engine's current place.
int TBTRVTable::GetRecNo() {
  if (!FOpened) return 0;
  if (RecordInBuffer()) UpdateCursorPos();
  if (Eof() || FCursorMark == cmAtEnd) return GetRecordCount();
  if (FCursorMark == cmAtBeginning) return 0;
  return int(std::llround(GetRecordCount() * RecNoFraction()));
}

void TBTRVTable::SetRecNo(int value) {
  CheckBrowseMode();
  int count = GetRecordCount();
  if (count <= 0) return;  // no records: nowhere to go
  // The way back from GetRecNo: record 500 of 2000 is 2500. Above 10000 records several numbers
  // share one step, so the record reached may be a neighbour of the one asked for.
  int percentage = int(std::llround(double(value) / count * 10000.0));
  percentage = std::clamp(percentage, 0, 10000);
  Fire(BeforeScroll);
  std::memcpy(FDataBuffer.data(), FDefaultRecord.constData(), FDataBuffer.size());
  uint16_t p16 = uint16_t(percentage);
  std::memcpy(FDataBuffer.data(), &p16, 2);
  FDataBuffer[2] = FDataBuffer[3] = 0;
  uint16_t len = FRecordSize;
  Call(uint16_t(bGetByPercentage + FLockBias), FDataBuffer.data(), len, FKeyNumber);
  CheckStatus();
  if (FLastStatus == 0) {
    // Reads the record found once more by its position, for the bookmark and the range check.
    ReadByPosition(GetPosition(), FDataBuffer.data());
    FCursorMark = cmOnRecord;
    Resync();
  }
  Fire(AfterScroll);
}

bool TBTRVTable::FindRecord(bool restart, bool goForward) {
  try {
    if (restart) {
      if (goForward)
        First();
      else
        Last();
    } else if (goForward) {
      Next();
    } else {
      Prior();
    }
  } catch (...) {
    return false;
  }
  return true;
}

// ---- filters ----

void TBTRVTable::SetFiltered(bool on) {
  if (!Active()) {
    TDataSet::SetFiltered(on);
    return;
  }
  CheckBrowseMode();
  // On an open table, filtering cannot be switched on without a filter text. Switching it off
  // leaves the table on its record.
  bool value = on && !Filter().isEmpty();
  if (value == Filtered()) return;
  TDataSet::SetFiltered(value);
  if (value) First();
}

void TBTRVTable::SetFilterText(const QString& text) {
  if (text == Filter()) return;
  TDataSet::SetFilterText(text);
  FFilterExpr->SetText(text);
  // The engine's filter is derived from the client filter, so it has to follow each change of the
  // text. A closed table does this on opening, if no extended filter text was set.
  if (Active()) FExtendedFilter->AnalyzeFilter(*FFilterExpr);
  if (Filtered() && Active()) First();
}

void TBTRVTable::SetFilterOptions(TFilterOptions options) {
  if (options == FilterOptions()) return;
  TDataSet::SetFilterOptions(options);
  FFilterExpr->SetOptions(options);
  // Both filters need the same rules of comparison, or the engine would hold back records that the
  // client filter accepts.
  FExtendedFilter->SetCaseInsensitive(options.Contains(foCaseInsensitive));
  FExtendedFilter->SetNoPartialCompare(options.Contains(foNoPartialCompare));
  if (Active()) FExtendedFilter->AnalyzeFilter(*FFilterExpr);
  if (Filtered() && Active()) First();
}

// Narrows what the engine returns. Records that pass still go through the client filter in
// RecordAccepted.
void TBTRVTable::SetExtendedFilter(const QString& text) {
  FExtendedFilter->SetCaseInsensitive(FilterOptions().Contains(foCaseInsensitive));
  FExtendedFilter->SetNoPartialCompare(FilterOptions().Contains(foNoPartialCompare));
  FExtendedFilter->SetText(text);
  if (Filtered() && Active()) {
    CheckBrowseMode();
    First();
  }
}

// ---- dataset plumbing ----

void TBTRVTable::DataEvent(TDataEvent event, intptr_t info) {
  if (event == deUpdateState) {
    auto old = TDataSetState(info);
    // On opening and closing, the lock bias is worked out anew from FLockFlags; info carries the
    // state before the change.
    if (old == dsInactive || State() == dsInactive) SetLockFlags(FLockFlags);
  }
  TDataSet::DataEvent(event, info);
}

void TBTRVTable::InternalInitRecord(uint8_t* buffer) {
  // InternalClose clears the default record, so it may have to be made here first.
  if (FDefaultRecord.isEmpty()) BuildDefaultRecord();
  std::memcpy(buffer, FDefaultRecord.constData(), std::min<int>(FDefaultRecord.size(), FBufferSize));
}

void TBTRVTable::ClearCalcFields(uint8_t* buffer) {
  if (CalcFieldsSize() > 0) std::memset(buffer + FRecordSize + BookmarkSize, 0, CalcFieldsSize());
}

// Field reads and writes find their record here by the dataset's state, which is how a temporary
// change of state sends them to another buffer. Null means that there is no record to work on.
uint8_t* TBTRVTable::GetActiveRecordBuffer() {
  switch (State()) {
    case dsBrowse: return RecordInBuffer() ? ActiveBuffer() : nullptr;
    case dsEdit:
    case dsInsert: return ActiveBuffer();
    case dsSetKey: return FKeyRecordInUse;
    case dsCalcFields: return CalcBuffer();
    case dsFilter: return FFilterBuffer;
    default: return nullptr;
  }
}

// ---- text ----

namespace {

// The conversion and the decoding of the texts by the way a file keeps them, apart from a table.
QByteArray ConvertTextBy(TConvertStrings mode, TCodePage data, TCodePage presentation, bool toData, const QByteArray& text) {
  switch (mode) {
    case csNoConvert: return text;
    // toData leads from the program's text to the file's: here from Windows-1252 to code page 437,
    // and back the other way.
    case csConvertOEM:
      return toData ? ConvertCharSet(TCharSet::Windows1252, TCharSet::Oem437, text)
                    : ConvertCharSet(TCharSet::Oem437, TCharSet::Windows1252, text);
    case csConvertSVN: return toData ? ConvertCodePage(presentation, data, text) : ConvertCodePage(data, presentation, text);
  }
  return text;
}

QString DecodeTextBy(TConvertStrings mode, TCodePage presentation, const QByteArray& bytes) {
  // Decodes what the conversion delivers: the presentation code page after csConvertSVN, otherwise
  // Windows-1252.
  if (mode == csConvertSVN) return DecodeCharSet(CharSetOf(presentation), bytes);
  return DecodeCharSet(TCharSet::Windows1252, bytes);
}

// The character each byte of a stored text reads as, for one way of keeping texts. Every
// conversion and every set the files use maps a byte to one character whatever stands beside it
// (the SVN table byte for byte, the OEM and Windows sets being single-byte code pages), so a
// text reads as its bytes do one after another, and the map, worked out once through the
// conversion and the decoding themselves, gives what they give. A way where some byte does not
// read as exactly one UTF-16 unit has no map (Usable false) and keeps the way through them.
struct TTextMap {
  bool Usable = false;
  bool Ascii = false;  // every byte below 0x80 reads as the same code
  char16_t Char[256] = {};
};

constexpr int kCodePages = 3, kConversions = 3;

// Gives the map for one combination, made at its first use, or null when there is none; the caller
// then has to convert and decode the text itself.
const TTextMap* TextMapOf(TConvertStrings mode, TCodePage data, TCodePage presentation) {
  if (int(mode) < 0 || int(mode) >= kConversions || int(data) < 0 || int(data) >= kCodePages || int(presentation) < 0 ||
      int(presentation) >= kCodePages)
    return nullptr;
  constexpr size_t kMaps = size_t(kConversions * kCodePages * kCodePages);
  static std::array<TTextMap, kMaps> maps;
  // 0 not worked out yet, 1 usable, 2 without a map. Asked for every text read, so a load, not
  // a once-flag (whose call asks for the thread's storage each time).
  static std::array<std::atomic<int>, kMaps> state{};
  // Each combination has its own slot: mode 2, data page 1 and presentation page 0 give (2 * 3 +
  // 1) * 3 + 0 = 21 out of 27.
  const size_t i = size_t((int(mode) * kCodePages + int(data)) * kCodePages + int(presentation));
  int known = state[i].load(std::memory_order_acquire);
  if (known == 0) {
    static std::mutex making;
    const std::lock_guard<std::mutex> lock(making);
    // Looked at again under the lock, since another thread may have made the map meanwhile. The
    // lock already orders the memory, so a relaxed load will do.
    known = state[i].load(std::memory_order_relaxed);
    if (known == 0) {
      TTextMap& m = maps[i];
      m.Usable = true;
      for (int b = 0; b < 256 && m.Usable; ++b) {
        const QString c = DecodeTextBy(mode, presentation, ConvertTextBy(mode, data, presentation, false, QByteArray(1, char(b))));
        if (c.size() != 1) m.Usable = false;
        else m.Char[b] = c.front().unicode();
      }
      m.Ascii = m.Usable;
      for (int b = 0; b < 0x80 && m.Ascii; ++b) m.Ascii = m.Char[b] == char16_t(b);
      known = m.Usable ? 1 : 2;
      // Stored last and with release: a thread that sees 1 through its acquire load also sees the
      // finished map.
      state[i].store(known, std::memory_order_release);
    }
  }
  return known == 1 ? &maps[i] : nullptr;
}

// Whether n bytes are all zero: the first is, and each equals the one before it.
bool AllZero(const uint8_t* p, int n) { return n <= 0 || (p[0] == 0 && std::memcmp(p, p + 1, size_t(n - 1)) == 0); }

}  // namespace

QByteArray TBTRVTable::ConvertText(bool toData, const QByteArray& text) const {
  if (text.isEmpty()) return text;
  // A handler replaces the built-in conversion altogether.
  if (OnConvertCP) return OnConvertCP(const_cast<TBTRVTable*>(this), toData, text);
  return ConvertTextBy(FConvertStrings, FCPData, FCPPresentation, toData, text);
}

QString TBTRVTable::DecodeText(const QByteArray& bytes) const { return DecodeTextBy(FConvertStrings, FCPPresentation, bytes); }

// Gives bytes in the presentation's character set. For a file that keeps its texts otherwise,
// ConvertText(true, ...) has to follow.
QByteArray TBTRVTable::EncodeText(const QString& text) const {
  if (FConvertStrings == csConvertSVN) return EncodeCharSet(CharSetOf(FCPPresentation), text);
  return EncodeCharSet(TCharSet::Windows1252, text);
}

// ---- field values ----

bool TBTRVTable::GetFieldData(const TField* field, void* buffer) {
  // False means null or not available. Calculated fields are read from behind the bookmark, the
  // others from the file data.
  if (!FOpened || !field) return false;
  uint8_t* record = GetActiveRecordBuffer();
  if (!record) return false;
  if (field->Calculated()) {
    int size = field->DataSize();
    const uint8_t* src = record + FRecordSize + BookmarkSize + field->Offset();
    if (field->Offset() + size > CalcFieldsSize()) return false;
    if (buffer) std::memcpy(buffer, src, size);
    switch (field->DataType()) {
      case ftString: return src[0] != 0;
      case ftInteger:
      case ftAutoInc: {
        int32_t v;
        // Calculated numbers have no null flag; SetFieldData writes a marker value for null, and
        // the same value is looked for here.
        std::memcpy(&v, src, 4);
        return v != IntegerNullMarker;
      }
      case ftFloat: {
        double v;
        std::memcpy(&v, src, 8);
        return v != DoubleNullMarker;
      }
      case ftCurrency: {
        double v;
        std::memcpy(&v, src, 8);
        return v != double(CurrencyNullMarker);
      }
      default: return buffer ? true : (size > 0 && src[0] != 0);
    }
  }
  int index = field->FieldNo() - 1;
  if (index < 0 || index >= FBTRVFields.Count()) return false;
  TTextConverter convert = [this](bool toData, const QByteArray& t) { return ConvertText(toData, t); };
  return ReadFieldValue(FBTRVFields[index], record, FRecordSize, buffer, field->DataSize(), convert);
}

// A view of the stored bytes, good only while the record buffer stays as it is. With a true null
// the indicator is included: offset 11 and size 8 give 9 bytes from byte 10 on.
QByteArrayView TBTRVTable::FieldBytes(const TField& field) {
  if (!FOpened || field.Calculated()) return {};
  const int index = field.FieldNo() - 1;
  if (index < 0 || index >= FBTRVFields.Count()) return {};
  const TBTRVField& f = FBTRVFields[index];
  const uint8_t* record = GetActiveRecordBuffer();
  const int indicator = f.TrueNull() && f.Offset() >= 1 ? 1 : 0;
  if (!record || f.Size() <= 0 || f.Offset() + f.Size() > FRecordSize) return {};
  return QByteArrayView(reinterpret_cast<const char*>(record + f.Offset() - indicator), f.Size() + indicator);
}

bool TBTRVTable::GetFieldText(const TField* field, QString& text) {
  // A grid reads every text of every row: the bytes go from the record to the string without
  // the value buffer and its copies. The checks and the conversion are those of GetFieldData.
  if (!FOpened || !field || field->Calculated() || field->DataType() != ftString || OnConvertCP) return false;
  const int index = field->FieldNo() - 1;
  if (index < 0 || index >= FBTRVFields.Count()) return false;
  const TBTRVField& f = FBTRVFields[index];
  const TBTRVDataType type = f.DataType();
  if (type != btString && type != btZString && type != btLString) return false;
  const uint8_t* record = GetActiveRecordBuffer();
  if (!record) return false;
  const int off = f.Offset();
  const int size = f.Size();
  // An unset string stands for null, while the return value true says that the field was dealt
  // with here. False leaves the field to the general way through GetFieldData.
  text = QString();
  if (off + size > FRecordSize) return true;  // null
  if (f.TrueNull() && off >= 1 && record[off - 1] == 1) return true;
  const uint8_t* p = record + off;
  int n = size;
  // A field of zero bytes only is null; the text ends at its first zero byte. Only a field that
  // starts with one is looked at to its end.
  if (type == btLString) {
    if (record[off] == 0 && AllZero(p + 1, size - 1)) return true;
    ++p;
    // The first byte is the length and is not taken on trust beyond the field: with size 11 and a
    // length byte of 200, 10 bytes are used.
    n = std::max(0, std::min<int>(record[off], size - 1));
  } else if (n <= 0 || (p[0] == 0 && AllZero(p, n))) {
    return true;
  }
  if (const void* nul = std::memchr(p, 0, size_t(n))) n = int(static_cast<const uint8_t*>(nul) - p);
  if (type == btString) {
    // Blank padding eight bytes at a time: the blanks at the end of the last eight that are not
    // all blanks counted at once from the highest byte (the last in memory) that is not one;
    // then any control bytes and blanks before them one by one.
    constexpr uint64_t kBlanks = 0x2020202020202020ull;
    while (n >= 8) {
      uint64_t tail = 0;
      std::memcpy(&tail, p + n - 8, 8);
      const uint64_t other = tail ^ kBlanks;
      if (other == 0) {
        n -= 8;
        continue;
      }
      // For "ab" and six blanks the XOR leaves zeros in the upper six bytes; 'b' gives 0x42 with
      // one leading zero bit, so 49 / 8 = 6 blanks go. On a big-endian machine the loop below does
      // this work alone.
      if constexpr (std::endian::native == std::endian::little) n -= std::countl_zero(other) / 8;
      break;
    }
    while (n > 0 && p[n - 1] <= 32) --n;
  }
  // The value buffer needs one byte for its closing zero, so a text is cut to DataSize() - 1 here
  // as well.
  n = std::max(0, std::min(n, field->DataSize() - 1));
  if (n == 0) {
    text = DecodeText(QByteArray());
    return true;
  }
  if (const TTextMap* map = TextMapOf(FConvertStrings, FCPData, FCPPresentation)) {
    text = QString(n, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    int i = 0;
    // Eight ASCII bytes at once where the map leaves ASCII as it is (all ways but the SVN table).
    if (map->Ascii)
      for (uint64_t eight = 0; i + 8 <= n && (std::memcpy(&eight, p + i, 8), (eight & 0x8080808080808080ull) == 0); i += 8)
        for (int k = 0; k < 8; ++k) out[i + k] = char16_t(p[i + k]);
    // Takes the rest after the blocks of eight, and everything from the first block that holds a
    // byte of 0x80 or above.
    for (; i < n; ++i) out[i] = map->Char[p[i]];
    return true;
  }
  // The conversions map byte for byte, so the cut to the field's size may come before them.
  const QByteArray raw = QByteArray::fromRawData(reinterpret_cast<const char*>(p), n);
  // raw does not copy the record's bytes, so it has to be used up before the buffer changes.
  text = DecodeText(ConvertText(false, raw));
  return true;
}

// A null buffer stands for the value null. Outside the listed states writing is refused with an
// exception, whereas a missing record or field is passed over silently.
void TBTRVTable::SetFieldData(TField* field, const void* buffer) {
  switch (State()) {
    case dsEdit:
    case dsInsert:
    case dsSetKey:
    case dsCalcFields:
    case dsFilter:
    case dsNewValue: break;
    default: throw EDatabaseError(QStringLiteral("Dataset not in edit mode."));
  }
  uint8_t* record = GetActiveRecordBuffer();
  if (!record || !field) return;
  if (field->Calculated()) {
    int size = field->DataSize();
    if (field->Offset() + size > CalcFieldsSize()) return;
    uint8_t* dst = record + FRecordSize + BookmarkSize + field->Offset();
    if (buffer) {
      std::memcpy(dst, buffer, size);
    } else {
      // The zeros alone mean null for a string; numbers get the marker that GetFieldData looks
      // for, so that a real 0 stays a value.
      std::memset(dst, 0, size);
      switch (field->DataType()) {
        case ftInteger:
        case ftAutoInc: std::memcpy(dst, &IntegerNullMarker, 4); break;
        case ftFloat: std::memcpy(dst, &DoubleNullMarker, 8); break;
        case ftCurrency: {
          double m = double(CurrencyNullMarker);
          std::memcpy(dst, &m, 8);
          break;
        }
        default: break;
      }
    }
  } else {
    int index = field->FieldNo() - 1;
    if (index < 0 || index >= FBTRVFields.Count()) return;
    TTextConverter convert = [this](bool toData, const QByteArray& t) { return ConvertText(toData, t); };
    WriteFieldValue(FBTRVFields[index], record, FRecordSize, buffer, field->DataSize(), convert);
  }
  // Values set while calculating or filtering are not edits, so no change is announced for them.
  if (State() != dsCalcFields && State() != dsFilter && State() != dsNewValue)
    DataEvent(deFieldChange, reinterpret_cast<intptr_t>(field));
}

}  // namespace btrv
