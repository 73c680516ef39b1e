#pragma once
// The table dataset over one engine data file: opening, closing, status handling,
// keys, navigation, bookmarks and field values.

#include "BTRVDatabase.h"
#include "BTRVFields.h"
#include "BTRVFilter.h"
#include "BTRVIndex.h"
#include "BTRVTypes.h"
#include "BTRVValues.h"
#include "DataSet.h"
#include "dsDBFilter.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QFile;

namespace btrv {

enum TBTIFileFlag {
  VarRecs, BlankTrunc, PagePreAlloc, DataCompression, FKeyOnly, BalancedIndex, FFree_10, FFree_20,
  ReserveDuplicates, IncSystemData, SpecifyKeyNums, UseVats, NoSysData
};
using TBTIFileFlags = TSet<TBTIFileFlag>;

// Where the cursor stands between reads.
enum TCursorMark { cmAtBeginning, cmAtEnd, cmOnRecord };

class TBTRVTable;
class TBTRVBlobStream;

// ---- streams ----

// The abstract stream of the layer: read, write, seek (origin 0 from the beginning, 1 from
// the current position, 2 from the end) and set-size.
class TStream {
 public:
  virtual ~TStream() = default;
  virtual int64_t Read(void* buffer, int64_t count) = 0;
  virtual int64_t Write(const void* buffer, int64_t count) = 0;
  virtual int64_t Seek(int64_t offset, int origin) = 0;
  virtual void SetSize(int64_t size) = 0;
  virtual int64_t Size();
  int64_t Position() { return Seek(0, 1); }
  void SetPosition(int64_t position) { Seek(position, 0); }
  // Copies count bytes from source's position; count 0: the whole of source from its start.
  int64_t CopyFrom(TStream& source, int64_t count);
  QByteArray ReadAll();
};

class TMemoryStream : public TStream {
 public:
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override { return FData.size(); }
  const QByteArray& Data() const { return FData; }

 private:
  QByteArray FData;
  int64_t FPosition = 0;
};

class TFileStream : public TStream {
 public:
  // Creates (truncates) or opens the file for reading and writing; raises when it cannot.
  TFileStream(const QString& fileName, bool create);
  ~TFileStream() override;
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override;
  QString FileName() const;

 protected:
  std::unique_ptr<QFile> FFile;
};

// A file stream whose file is deleted when the stream is freed.
class TTemporaryStream : public TFileStream {
 public:
  explicit TTemporaryStream(const QString& fileName) : TFileStream(fileName, true) {}
  ~TTemporaryStream() override;
};

enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };

// A blob field being edited: its new content until the post.
struct TBlobEntry {
  TField* Field = nullptr;
  std::unique_ptr<TStream> Content;
  TBTRVBlobStream* Active = nullptr;
};

class TBTRVBlobStream : public TStream {
 public:
  // The field's dataset must be a TBTRVTable. Register makes this the field's active stream.
  TBTRVBlobStream(TField* field, bool registerIt, bool writable);
  ~TBTRVBlobStream() override;
  TField* Field() const { return FField; }
  // The table dropped the field's entry (post or cancel).
  void Detach() { FEntry = nullptr; }

 protected:
  const TBTRVField& Definition() const;
  uint8_t* RecordBuffer() const;
  TField* FField;
  TBTRVTable* FTable;
  bool FWritable;
  TBlobEntry* FEntry = nullptr;
};

// A btBLOB/btMemo field: an 8-byte descriptor (size, offset) in the fixed part that points
// into the variable part; read and written by chunks straight in the engine.
class TBTRVDirectBlobStream : public TBTRVBlobStream {
 public:
  TBTRVDirectBlobStream(TField* field, bool registerIt, bool writable);
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override { return ContentLength(); }
  // Where the content lies in the record (the descriptor's offset).
  void SetContentOffset(uint32_t offset);

 protected:
  virtual uint32_t ContentLength() const;
  virtual void SetContentLength(uint32_t length);
  virtual uint32_t ContentStart() const;
  virtual int HeaderLength() const { return 8; }
  virtual uint32_t MaxContent() const { return 0xFFFFFFFFu; }
  virtual const char* SeekName() const { return "TBTRVDirectBlobStream"; }
  bool FieldIsNull() const;
  int64_t WriteZeros(int64_t count);
  uint16_t FOffset;
  int64_t FPosition = 0;
};

// A btLVAR/btNOTE field: a 16-bit length followed by the content inside the record.
class TBTRVLVARStream : public TBTRVDirectBlobStream {
 public:
  TBTRVLVARStream(TField* field, bool registerIt, bool writable);
  void SetSize(int64_t size) override;

 protected:
  uint32_t ContentLength() const override;
  void SetContentLength(uint32_t length) override;
  uint32_t ContentStart() const override;
  int HeaderLength() const override { return 2; }
  uint32_t MaxContent() const override;
  const char* SeekName() const override { return "TBTRVLVARStream"; }
};

// The stream handed out for writing: keeps the new content (in memory, past 1 MiB in a
// temporary file) until the table posts the record.
class TBTRVMediatingBlobStream : public TBTRVBlobStream {
 public:
  TBTRVMediatingBlobStream(TField* field, bool load);
  int64_t Read(void* buffer, int64_t count) override;
  int64_t Write(const void* buffer, int64_t count) override;
  int64_t Seek(int64_t offset, int origin) override;
  void SetSize(int64_t size) override;
  int64_t Size() override;

 private:
  TStream* Content() const;
  void Spill(int64_t needed);
  bool FLoading = false;
};

// The libraries' blob stream: the whole content of the field in memory, read when the stream
// is made (a stream made only for writing starts empty). A stream made for writing hands its
// content to the table's entry for the field when it is freed; the post writes it back.
class TBTRVStream : public TMemoryStream {
 public:
  TBTRVStream(TField* field, TBlobStreamMode mode);
  // A failed hand-over is shown through the layer's message hook: a destructor must not throw.
  ~TBTRVStream() override;
  // Hands the content over now; raises "TBTRVStream.Destroy: ups" when the table holds no
  // entry for the field (the record was posted or cancelled in the meantime).
  void HandOver();
  TField* Field() const { return FField; }

 private:
  TField* FField;
  TBTRVTable* FTable;
  bool FWriting;
  bool FHandedOver = false;
};

// Threshold at which a blob being edited moves from memory into a temporary file.
constexpr int64_t BlobSpillSize = 0x100000;

// ---- page-size analysis ----

struct TPageSizeIndexResult {
  double Waste = 0;        // percent
  int KeysPerPage = 0;
  int SmallerFit = 0;      // nearest key lengths that fill an index page exactly
  int LargerFit = 0;
};

struct TPageSizeResult {
  int PageSize = 0;
  int RecordChange = 0;
  double OverallWaste = 10000;  // percent; 10000: the page size is unusable
  double DataWaste = 0;
  int RecordsPerPage = 0;
  std::vector<TPageSizeIndexResult> Indexes;
  bool Usable() const { return OverallWaste < 10000; }
};

struct TPageSizeAnalysis {
  int PageSize = 0;           // 0: the record fits no page size
  bool KeyOnly = false;
  int MinimumBySegments = 0;
  int MinimumPageSize = 0;    // P0
  int RecordLength = 0;       // L
  int PhysicalRecordLength = 0;  // R
  bool Variable = false;
  TPageSizeResult Chosen;
  QStringList Report;
};

// The analysis of a record and key layout: the page size with the least wasted space, and
// the report lines. Unknown segment fields raise.
TPageSizeAnalysis AnalyzePageSizeOf(const TBTRVFields& fields, const TBTRVIndexes& indexes,
                                    TBTIFileFlags fileFlags);

// Shows the analysis report; the program installs a window, tests a recorder.
using TAnalysisReportHandler = std::function<void(const QString& caption, const QStringList& lines)>;
void SetAnalysisReportHandler(TAnalysisReportHandler handler);

using TStatusErrorEvent = std::function<void(TBTRVTable* sender, int16_t status, bool& raiseException)>;
using TConvertCPEvent = std::function<QByteArray(TBTRVTable* sender, bool toOEM, const QByteArray& s)>;
using TOfsChangeEvent = std::function<void(int ofs)>;
using TRecordOKEvent = std::function<void(bool& ok, TBTRVTable* dataSet)>;

// Where InsertKettung puts the new record: before or after the insert anchor.
enum TBTRVInsertTyp { iPrior, iNext };

// The record-chain header: the first 13 bytes of every record of a chained file.
struct TKettungHeader {
  char KZ = 0;
  uint32_t VOR = 0;
  uint32_t SELBST = 0;
  uint32_t NAECHST = 0;
  static constexpr int Size = 13;
  static TKettungHeader From(const uint8_t* p);
  void To(uint8_t* p) const;
};

// Engine operation codes the table issues.
enum : uint16_t {
  bOpen = 0, bClose = 1, bInsert = 2, bUpdate = 3, bDelete = 4, bGetEqual = 5, bGetNext = 6,
  bGetPrevious = 7, bGetGreater = 8, bGetGreaterOrEqual = 9, bGetLess = 10, bGetLessOrEqual = 11,
  bGetFirst = 12, bGetLast = 13, bCreate = 14, bStat = 15, bBeginTransaction = 19, bEndTransaction = 20,
  bAbortTransaction = 21,
  bGetPosition = 22, bGetDirect = 23, bStepNext = 24, bStop = 25, bVersion = 26, bUnlock = 27,
  bStepFirst = 33, bStepLast = 34, bStepPrevious = 35, bGetNextExtended = 36,
  bGetPrevExtended = 37, bStepNextExtended = 38, bStepPrevExtended = 39,
  bGetByPercentage = 44, bFindPercentage = 45, bUpdateChunk = 53
};

class TBTRVTable : public TDataSet {
 public:
  static constexpr int PositionBlockSize = 128;
  static constexpr int KeyBufferSize = 255;
  // Open and Create hand the file name to the engine in the key buffer with its terminator;
  // longer names (in bytes of the file system's encoding) are refused before the call.
  static constexpr int MaxFileNameLength = KeyBufferSize - 1;
  static constexpr int BookmarkSize = 5;
  static constexpr int ExtendedBufferSize = 16384;

  TBTRVTable();
  ~TBTRVTable() override;

  // ---- properties ----
  TACS& ACS() { return FACS; }
  TBTRVFields& BTRVFields() { return FBTRVFields; }
  const TBTRVFields& BTRVFields() const { return FBTRVFields; }
  TBTRVDatabase* Database() const { return FDatabase; }
  void SetDatabase(TBTRVDatabase* database);
  QString ExtendedFilter() const { return FExtendedFilter->Text(); }
  void SetExtendedFilter(const QString& text);
  QString FileOwner() const { return FFileOwner; }
  void SetFileOwner(const QString& owner) { FFileOwner = owner; }
  TBTRVIndexes& IndexDefs() { return FIndexDefs; }
  QString IndexName() const { return FIndexName; }
  void SetIndexName(const QString& name);
  QString IndexFieldNames() const;
  void SetIndexFieldNames(const QString& names);
  TBTIFileFlags FileFlags() const { return FFileFlags; }
  void SetFileFlags(TBTIFileFlags flags);
  uint16_t PageSize() const { return FPageSize; }
  void SetPageSize(uint16_t size) { FPageSize = size; }
  bool ForcePageSize() const { return FForcePageSize; }
  void SetForcePageSize(bool on) { FForcePageSize = on; }
  TFieldOffsets Offsets() const { return FOffsets; }
  void SetOffsets(TFieldOffsets offsets);
  bool StructFromDDF() const { return FStructFromDDF; }
  void SetStructFromDDF(bool on) { FStructFromDDF = on; }
  QString TableName() const { return FTableName; }
  void SetTableName(const QString& name);
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool on);
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool on);
  bool KeyExclusive() const { return FKeyExclusive; }
  void SetKeyExclusive(bool on);
  TLockFlags LockFlags() const { return FLockFlags; }
  void SetLockFlags(TLockFlags flags);
  int LockBias() const { return FLockBias; }
  TConvertStrings ConvertStrings() const { return FConvertStrings; }
  void SetConvertStrings(TConvertStrings c) { FConvertStrings = c; }
  TCodePage CPData() const { return FCPData; }
  void SetCPData(TCodePage cp) { FCPData = cp; }
  TCodePage CPPresentation() const { return FCPPresentation; }
  void SetCPPresentation(TCodePage cp) { FCPPresentation = cp; }

  // The component is being designed (closed, in a form designer): the FileFlags rules apply.
  bool Designing() const { return FDesigning; }
  void SetDesigning(bool on) { FDesigning = on; }

  TConvertCPEvent OnConvertCP;
  TStatusErrorEvent OnStatusError;
  TDataSetNotifyEvent OnAddRecord;  // fired for every new record by the table's own OnNewRecord

  // ---- keyed search, ranges, master link ----
  bool GetEqual(const QVariantList& keyValues) { return GetByKey(bGetEqual, keyValues, int(keyValues.size()) - 1); }
  bool GetGreaterOrEqual(const QVariantList& keyValues) {
    return GetByKey(bGetGreaterOrEqual, keyValues, int(keyValues.size()) - 1);
  }
  bool GetLessOrEqual(const QVariantList& keyValues) {
    return GetByKey(bGetLessOrEqual, keyValues, int(keyValues.size()) - 1);
  }
  bool GetByKey(uint16_t operation, const QVariantList& keyValues, int last);
  // The same read with the key already laid out in its stored form (as FillKeyBuffer lays it
  // out; the key buffer behind length is zero): for a reader that has the key as bytes, such as
  // the leading segments of another file's record.
  bool GetByKeyBuffer(uint16_t operation, const uint8_t* key, int length);
  static uint8_t KeyFillByte(uint16_t operation, TBTIIndexFlags segmentFlags);
  // Lays the key values out in key (255 bytes) for the current key; returns the length used.
  int FillKeyBuffer(uint8_t* key, const QVariantList& keyValues, uint16_t operation, int last);
  int FillRangeKeyBuffer(uint8_t* key, uint8_t* keyRecord, uint16_t operation, int last);
  bool Locate(const QString& keyFields, const QVariant& keyValues, TLocateOptions options);
  QVariant Lookup(const QString& keyFields, const QVariant& keyValues, const QString& resultFields);
  bool FindKeyValues(uint16_t operation, const QVariant& keyValues);
  // The field of segment i of the current key, and the current key's segment count.
  TBTRVField& IndexField(int i);
  int IndexFieldCount();
  // The key records of a range (0 start, 1 end) and of the key search (2), set through the
  // dataset's fields: SetKeyRecord puts the dataset into its key state on that record.
  void SetKeyRecord(int which);
  void EndKeyRecord();
  void SetRangeCounts(int startCount, int endCount);
  void ApplyRange();
  void CancelRange();
  bool RangeActive() const { return FRangeActive; }
  TDataSource* MasterSource() const { return FMasterLink.Source(); }
  void SetMasterSource(TDataSource* source);
  QString MasterFields() const { return FMasterFields; }
  void SetMasterFields(const QString& fields) { FMasterFields = fields; }
  void SetRangeFromMaster();
  // 0 inside the range, 9 outside, for the record in buffer.
  int16_t CheckRangeCompliance(const uint8_t* buffer);

  // ---- writing, locking, blobs ----
  void UnlockRecords(bool currentOnly);
  std::unique_ptr<TStream> CreateBlobStream(TField* field, TBlobStreamMode mode);
  void CloseBlob(TField* field);
  TBlobEntry* BlobEntry(TField* field, bool create);
  int BlobEntryCount() const { return int(FBlobEntries.size()); }
  const TBTRVField& BTRVFieldOf(const TField* field) const;
  uint8_t* BlobRecordBuffer() { return GetActiveRecordBuffer(); }
  // Engine calls of the blob streams on the table's position block; the status is kept.
  int16_t EngineCall(uint16_t operation, void* data, uint16_t& dataLength, int keyNumber) {
    return Call(operation, data, dataLength, keyNumber);
  }
  void NotifyBlobChanged(TField* field);

  // ---- record chain ----
  bool Kettung() const { return FKettung; }
  void SetKettung(bool on) { FKettung = on; }
  uint32_t FirstOFS() const { return FFirstOFS; }
  void SetFirstOFS(uint32_t ofs) { FFirstOFS = ofs; }
  uint32_t LastOFS() const { return FLastOFS; }
  void SetLastOFS(uint32_t ofs) { FLastOFS = ofs; }
  TKettungHeader ChainHeader() const { return TKettungHeader::From(FChainHeader.data()); }
  TKettungHeader InsertAnchor() const { return TKettungHeader::From(FInsertAnchor.data()); }
  void ReadChainRecord(uint32_t position, uint8_t* buffer);
  void KettungFirst(uint8_t* buffer);
  void KettungLast(uint8_t* buffer);
  void KettungNext(uint8_t* buffer);
  void KettungPrior(uint8_t* buffer);
  void KettungMove(uint32_t a, uint32_t b);
  // Inserting and deleting in the chain as explicit operations (the libraries' way; there a
  // plain Post or Delete leaves the chain alone). InsertKettung posts the pending new record
  // (beginning one when the table is browsing) before or after the insert anchor as
  // InsertKettungArt says; DeleteKettung deletes the current record and relinks its
  // neighbours. Each is one engine transaction; both return the status of the change.
  int16_t InsertKettung();
  int16_t DeleteKettung();
  TBTRVInsertTyp InsertKettungArt() const { return FInsertKettungArt; }
  void SetInsertKettungArt(TBTRVInsertTyp art) { FInsertKettungArt = art; }
  TOfsChangeEvent AfterInsertKettung;
  TOfsChangeEvent AfterDeleteKettung;
  int RenumberKettung();
  void NewRecordHeader();
  TOfsChangeEvent OnFirstOfsChanged;
  TOfsChangeEvent OnLastOfsChanged;
  TRecordOKEvent OnRecordOK;

  // ---- file creation ----
  bool CreateTable();
  void AnalyzePageSize(bool showReport, int& pageSize, bool& keyOnly);
  // The record size from the field definitions alone.
  int DefinedRecordSize() const;

  // Copies the definition and settings of source (not the chain), then Active.
  void Assign(TBTRVTable& source);

  // ---- status handling ----
  void CheckStatus();
  void StatusError(const QString& message);
  QString FormatError(const QString& message) const;
  int16_t LastStatus() const { return FLastStatus; }
  // For callers that make their own engine calls on the table's position block.
  void SetLastStatus(int16_t status) { FLastStatus = status; }

  // ---- positions and navigation helpers ----
  // The physical position of the current record.
  uint32_t GetPosition();
  bool GotoPosition(uint32_t position);
  void ReadByPosition(uint32_t position, uint8_t* buffer);
  void SyncPosition();
  double RecNoFraction();
  void ClearReadCache();

  // ---- text ----
  QByteArray ConvertText(bool toData, const QByteArray& text) const;
  QString DecodeText(const QByteArray& bytes) const override;
  QByteArray EncodeText(const QString& text) const override;

  // ---- field values ----
  bool GetFieldData(const TField* field, void* buffer) override;
  void SetFieldData(TField* field, const void* buffer) override;
  bool GetFieldText(const TField* field, QString& text) override;
  // The bytes a field holds in the current record as stored (padding kept, nothing converted),
  // with its null indicator before them where it has one; empty for a calculated field or one
  // the record does not hold. Equal bytes are an equal value: a walk over a key range tells
  // the lines of its range apart by them without making their texts.
  QByteArrayView FieldBytes(const TField& field);
  int CompareBookmarks(const TBookmark& b1, const TBookmark& b2) const override;
  void SetRecNo(int value) override;
  void SetFiltered(bool on) override;
  void SetFilterText(const QString& text) override;
  void SetFilterOptions(TFilterOptions options) override;

  // ---- state for the other parts of the layer ----
  int KeyNumber() const { return FKeyNumber; }
  QString PhysFileName() const { return FPhysFileName; }
  uint16_t RecordSize() const { return FRecordSize; }
  int BufferSize() const { return FBufferSize; }
  TCursorMark CursorMark() const { return FCursorMark; }
  const QByteArray& StatBuffer() const { return FStatBuffer; }
  uint8_t* PositionBlock() { return FPositionBlock.data(); }
  uint8_t* KeyBuffer() { return FKeyBuffer.data(); }
  uint8_t* DataBuffer() { return FDataBuffer.empty() ? nullptr : FDataBuffer.data(); }
  const QByteArray& DefaultRecord() const { return FDefaultRecord; }
  void* ClientIdentity() const { return FClientIdentity; }
  TExtendedFilter& ExtendedFilterObject() { return *FExtendedFilter; }
  // Replaces the extended filter (a compiled descriptor of another source).
  void SetExtendedFilterObject(std::unique_ptr<TExtendedFilter> filter);
  TdsDBFilter& FilterObject() { return *FFilterExpr; }
  static QString ResolveFileName(const TBTRVTable& table);

  // Called by a database that is being destroyed.
  void DatabaseDestroyed(TBTRVDatabase* database);

 protected:
  int GetRecordBufferSize() override { return FBufferSize; }
  TGetResult GetRecord(uint8_t* buffer, TGetMode mode, bool doCheck) override;
  void InternalOpen() override;
  void InternalClose() override;
  void InternalInitFieldDefs() override;
  void InternalFirst() override { FCursorMark = cmAtBeginning; }
  void InternalLast() override { FCursorMark = cmAtEnd; }
  void InternalInitRecord(uint8_t* buffer) override;
  void InternalSetToRecord(uint8_t* buffer) override;
  void InternalGotoBookmark(const TBookmark& bookmark) override;
  bool IsCursorOpen() const override { return FOpened; }
  TBookmark GetBookmarkData(const uint8_t* buffer) const override;
  void SetBookmarkData(uint8_t* buffer, const TBookmark& bookmark) override;
  TBookmarkFlag GetBookmarkFlag(const uint8_t* buffer) const override;
  void SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) override;
  void ClearCalcFields(uint8_t* buffer) override;
  bool GetCanModify() override { return !FReadOnly; }
  int GetRecordCount() override;
  int GetRecNo() override;
  void DataEvent(TDataEvent event, intptr_t info) override;
  bool FindRecord(bool restart, bool goForward) override;
  void InternalPost() override;
  void InternalDelete() override;
  void InternalCancel() override;
  TDataSource* GetDataSource() const override { return FMasterLink.Source(); }

 private:
  struct TCachedRecord {
    uint32_t Position;
    QByteArray Data;
  };

  int16_t Call(uint16_t operation, void* data, uint16_t& dataLength, int keyNumber);
  int16_t Call(uint16_t operation, void* data, uint16_t& dataLength, int keyNumber, void* keyBuffer);
  // What every keyed read does first: the checks, the scroll notice, an empty key buffer.
  void BeginKeyRead();
  bool ReadByKeyBuffer(uint16_t operation);
  bool Physical() const { return FKeyNumber == -1; }
  void RaiseFormatted(const QString& message) const;
  void Stat();
  void ComputeRecordSize();
  void BuildIndexDefsFromStat();
  void BuildFieldsFromKeys();
  void BuildFieldDefs();
  void BuildDefaultRecord();
  void ApplyIndexName(const QString& name);
  int KeySpecCount() const;
  const uint8_t* KeySpec(int i) const;
  uint8_t* GetActiveRecordBuffer();
  void StoreBookmark(uint8_t* buffer);
  void StoreBookmark(uint8_t* buffer, uint32_t position);
  bool RecordAccepted(uint8_t* buffer);
  void ReadFirst(uint8_t* buffer);
  void ReadLast(uint8_t* buffer);
  void ReadNext(uint8_t* buffer);
  void ReadPrior(uint8_t* buffer);
  void ReadExtended(uint8_t* buffer, const char* signature, bool forward);
  bool TakeExtendedResult(const uint8_t* work, uint16_t length);
  void TakeCachedRecord(uint8_t* buffer, bool forward);
  bool UseExtendedReads() const;
  void DoNewRecord();

  // Keyed search and ranges.
  void CheckIndexAssigned() const;
  TBTRVIndex* CurrentIndex() const;
  bool RecordMatches(const QStringList& fields, const QVariant& keyValues, TLocateOptions options);
  bool LocateRecord(const QString& keyFields, const QVariant& keyValues, TLocateOptions options);
  // The early end of the locate walk: when the first locate field is the whole first
  // segment of the current key, the records come in its order and the walk may end as soon
  // as one lies beyond the wanted value. Only integer fields qualify: their text equals the
  // wanted text only for one value, so no match is ever passed over.
  struct TLocateStop {
    bool Active = false;
    QString Field;
    qlonglong Value = 0;
    bool Descending = false;
  };
  TLocateStop LocateStopFor(const QStringList& fields, const QVariant& keyValues, TLocateOptions options);
  bool PastLocateValue(const TLocateStop& stop);
  void BuildRangeKeys();
  void MasterChanged();
  void MasterDisabled();
  int CompareKeySegments(const uint8_t* a, const uint8_t* b, int segments);
  void RecordKey(const uint8_t* buffer, uint8_t* key);
  void SkipEqualBound(uint8_t* buffer, bool forward);

  // Writing.
  void WriteRecord(uint16_t operation);
  void WriteWithBlobs();
  void WriteWithChunks();
  void UpdateFixedPart();
  void ClearBlobDescriptors();
  int64_t BlobDataSize();
  bool HasBlobFields() const;
  void FreeBlobEntries();

  // Record chain: every change runs inside an engine transaction of its own, so that a
  // failed step leaves the chain as it was. 0 when the change may go on (Started: the bracket
  // is the table's own; false inside the caller's transaction), else the refusing status.
  int16_t BeginChainChange(bool& started);
  void EndChainChange(bool started, bool commit);
  void ChangeFirstOFS(uint32_t ofs);
  void ChangeLastOFS(uint32_t ofs);
  int16_t ReadChainQuiet(uint32_t position, uint8_t* buffer);
  int16_t PatchChainRecord(uint32_t position, const uint32_t* vor, const uint32_t* naechst);
  int16_t UpdateChainRecord(uint8_t* buffer);
  void PostKettung();
  // Whether Post and Delete link and unlink chain records by themselves.
  bool AutoChain() const { return FKettung && (!BtrvLibrariesRevision() || FChainOperation); }
  void RelinkAfterDelete(const TKettungHeader& deleted);
  void DoRenumber();
  TGetResult GetChainRecord(uint8_t* buffer, TGetMode mode);

  // Definition and settings.
  TACS FACS;
  TBTRVFields FBTRVFields;
  TBTRVIndexes FIndexDefs;
  TBTRVDatabase* FDatabase = nullptr;  // none: the default database
  TBTRVDatabase* FRegisteredWith = nullptr;
  QString FFileOwner;
  QString FIndexName;
  TBTIFileFlags FFileFlags;
  uint16_t FPageSize = 0;
  bool FForcePageSize = false;
  TFieldOffsets FOffsets = foAuto;
  bool FStructFromDDF = false;
  QString FTableName;
  bool FExclusive = false;
  bool FReadOnly = false;
  bool FKeyExclusive = false;
  bool FDesigning = false;
  TLockFlags FLockFlags;
  int FLockBias = 0;
  TConvertStrings FConvertStrings = csNoConvert;
  TCodePage FCPData = cp437;
  TCodePage FCPPresentation = cp437;
  std::unique_ptr<TdsDBFilter> FFilterExpr;
  std::unique_ptr<TExtendedFilter> FExtendedFilter;

  // Engine state.
  std::array<uint8_t, PositionBlockSize> FPositionBlock{};
  std::array<uint8_t, KeyBufferSize> FKeyBuffer{};
  std::vector<uint8_t> FDataBuffer;
  uint16_t FDataLength = 0;
  int FKeyNumber = -1;
  void* FClientIdentity = nullptr;
  int16_t FLastStatus = 0;
  bool FOpened = false;
  TCursorMark FCursorMark = cmAtBeginning;
  bool FLastMoveForward = true;
  bool FTakeActiveBuffer = false;
  QByteArray FStatBuffer;
  bool FStatStale = false;
  uint16_t FRecordSize = 0;
  int FBufferSize = 0;
  QByteArray FDefaultRecord;
  QString FPhysFileName;
  bool FFieldsFromKeys = false;

  // Key records and range state of the keyed search (range start, range end, search).
  std::vector<uint8_t> FKeyRecords[3];
  uint8_t* FKeyRecordInUse = nullptr;
  TDataSetState FStateBeforeKey = dsBrowse;
  bool FRangeActive = false;
  std::array<uint8_t, KeyBufferSize> FRangeStartKey{};
  std::array<uint8_t, KeyBufferSize> FRangeEndKey{};
  int FRangeStartCount = 0;  // number of given segments minus one
  int FRangeEndCount = 0;
  TMasterDataLink FMasterLink;
  QString FMasterFields;

  // Blob fields being edited, in the order their streams were opened.
  std::vector<std::unique_ptr<TBlobEntry>> FBlobEntries;

  // Record chain.
  bool FKettung = false;
  uint32_t FFirstOFS = 0;
  uint32_t FLastOFS = 0;
  std::array<uint8_t, TKettungHeader::Size> FChainHeader{};
  std::array<uint8_t, TKettungHeader::Size> FInsertAnchor{};
  bool FRenumberRequest = false;
  TBTRVInsertTyp FInsertKettungArt = iNext;
  bool FChainOperation = false;  // InsertKettung or DeleteKettung runs
  int16_t FChainChangeStatus = 0;
  uint32_t FChainNewPosition = 0;
  bool FInsertDropped = false;
  // The first and last positions before a chain change and the change events held back
  // until the change is committed.
  bool FChainChanging = false;
  uint32_t FSavedFirstOFS = 0, FSavedLastOFS = 0;
  std::vector<std::pair<bool, uint32_t>> FPendingOfsEvents;  // (first?, value)

  // The record being filtered.
  uint8_t* FFilterBuffer = nullptr;

  // Extended-read cache.
  std::deque<TCachedRecord> FReadCache;
  bool FCacheForward = true;
  bool FExtendedDirectionKnown = false;
  bool FReReadFlag = false;
};

}  // namespace btrv
