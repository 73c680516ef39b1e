#pragma once
// The record-access control: one open data file viewed through a table definition of its data
// dictionary, a record buffer whose fields are read and written as text, a key number for the
// keyed reads, and the physical position of the current record. Every operation returns the
// engine's status (0 done, 4 not found, 5 duplicate key, 9 end of file, 84 record locked
// elsewhere, 88 file held exclusively elsewhere), which Status() also keeps.
//
// The windows know the control's operations by their dispatch identifiers; TVADispId lists
// them with the member that serves each.
//
// The control is used on one thread at a time; controls on different threads are independent.

#include <QByteArray>
#include <QObject>
#include <QString>

#include <array>
#include <cstdint>
#include <vector>

#include "TVAFieldCodec.h"

// Dispatch identifiers of the control and the members serving them.
enum TVADispId : int {
  vaTableName = 1,             // TableName / SetTableName
  vaDdfFieldIndex = 9,         // DdfFieldIndex / SetDdfFieldIndex
  vaRefreshLocations = 14,     // RefreshLocations / SetRefreshLocations
  vaDdfFieldCount = 43,        // DdfFieldCount
  vaDdfFieldName = 44,         // DdfFieldName
  vaPageSize = 93,             // PageSize / SetPageSize
  vaRecordCount = 94,          // RecordCount
  vaCompression = 96,          // CompressionParameter / SetCompressionParameter
  vaPreAllocation = 97,        // PreAllocatedPages / SetPreAllocatedPages
  vaDdfPath = 104,             // DdfPath / SetDdfPath
  vaFieldIndex = 108,          // FieldIndex / SetFieldIndex
  vaFieldName = 109,           // FieldName / SelectField
  vaFieldSize = 111,           // FieldSize
  vaFieldCount = 113,          // FieldCount
  vaFileName = 115,            // FileName / SetFileName
  vaIndexNumber = 118,         // IndexNumber / SetIndexNumber
  vaLocation = 120,            // Location / SetLocation
  vaOpenMode = 121,            // OpenMode / SetOpenMode
  vaOwnerName = 122,           // OwnerName / SetOwnerName
  vaPercentPosition = 123,     // PercentPosition / SetPercentPosition
  vaPosition = 124,            // Position / SetPosition
  vaRequireOpen = 126,         // RequireOpen / SetRequireOpen
  vaStatus = 129,              // Status
  vaOpen = 130,                // Open
  vaClose = 131,               // Close
  vaInsert = 132,              // Insert
  vaUpdate = 133,              // Update
  vaDelete = 134,              // Delete
  vaClearBuffer = 149,         // ClearBuffer
  vaSetCreateFlag = 158,       // SetCreateFlag
  vaCreate = 159,              // Create
  vaUnlock = 163,              // Unlock
  vaFormattedValue = 164,      // FormattedValue
  vaBtrOperation = 165,        // BtrOperation
  vaGetEqual = 166,            // GetEqual
  vaGetNext = 167,             // GetNext
  vaGetPrevious = 168,         // GetPrevious
  vaGetGreaterOrEqual = 170,   // GetGreaterOrEqual
  vaGetLessOrEqual = 172,      // GetLessOrEqual
  vaGetFirst = 173,            // GetFirst
  vaGetDirect = 175,           // GetDirect
  vaFieldValue = 180,          // FieldValue / SetFieldValue
};

// Open modes of OpenMode.
enum TVAOpenMode : int {
  omNormal = 0,
  omAccelerated = -1,
  omReadOnly = -2,
  omVerify = -3,
  omExclusive = -4,
};

// Create flags of SetCreateFlag (the engine's file flags).
enum TVACreateFlag : int {
  cfVariableLength = 1,
  cfBlankTruncation = 2,
  cfPreAllocation = 4,
  cfDataCompression = 8,
  cfKeyOnly = 16,
};

// One key segment of the open file (from the engine's file statistics).
struct TVAKeySegment {
  int Position = 0;  // 1-based offset in the record
  int Length = 0;
  int Flags = 0;
  int Type = 0;
};

class TVAccess : public QObject {
  Q_OBJECT

 public:
  explicit TVAccess(QObject* parent = nullptr);
  ~TVAccess() override;

  // ---- binding; set before Open or Create ----
  QString TableName() const { return FTableName; }
  void SetTableName(const QString& name) { FTableName = name; }
  QString DdfPath() const { return FDdfPath; }
  void SetDdfPath(const QString& path) { FDdfPath = path; }
  // Full path of the data file. When empty, the file is DdfPath + FileName, and with
  // RefreshLocations DdfPath + the dictionary's location of the table.
  QString Location() const { return FLocation; }
  void SetLocation(const QString& path) { FLocation = path; }
  // The name part of the data file's path; setting it sets Location to DdfPath + the name.
  QString FileName() const;
  void SetFileName(const QString& name);
  bool RefreshLocations() const { return FRefreshLocations; }
  void SetRefreshLocations(bool on) { FRefreshLocations = on; }
  bool RequireOpen() const { return FRequireOpen; }
  void SetRequireOpen(bool on) { FRequireOpen = on; }
  int OpenMode() const { return FOpenMode; }
  void SetOpenMode(int mode) { FOpenMode = mode; }
  QString OwnerName() const { return FOwnerName; }
  void SetOwnerName(const QString& owner) { FOwnerName = owner; }
  // The engine client the control's calls belong to: 16 bytes (12 zero, a 2-character
  // application id, a 16-bit client number), or empty for the process' default client. Set it
  // before Open: the file is opened for that client, and its transactions are the client's own,
  // apart from those of the default client.
  QByteArray ClientId() const;
  void SetClientId(const QByteArray& id);
  // Character set of the file's texts: cpOem (default), cpWindows or cpUnconverted.
  int DataCodePage() const { return FCodePage; }
  void SetDataCodePage(int codePage) { FCodePage = codePage; }

  // ---- creating the file ----
  int PageSize() const { return FPageSize; }
  void SetPageSize(int size) { FPageSize = size; }
  // Kept for the file's creation: 5 for compressed files, 0 otherwise.
  int CompressionParameter() const { return FCompression; }
  void SetCompressionParameter(int value) { FCompression = value; }
  // Pages pre-allocated at creation (with cfPreAllocation).
  int PreAllocatedPages() const { return FPreAllocation; }
  void SetPreAllocatedPages(int pages) { FPreAllocation = pages; }
  void SetCreateFlag(int flag, bool on);
  int CreateFlags() const { return FCreateFlags; }
  // The record position the file's first record gets (1 when not set); positions go up from
  // there and are never handed out again.
  uint32_t FirstRecordId() const { return FFirstRecordId; }
  void SetFirstRecordId(uint32_t id) { FFirstRecordId = id; }
  // Creates the file at Location from the table definition (record length, keys and their
  // types, the create flags, PageSize); an existing file of that name is replaced. Argument
  // reserved (0). The file is not opened.
  int Create(int reserved = 0);

  // ---- the file ----
  int Open();
  void Close();
  bool IsOpen() const { return FOpen; }
  int Status() const { return FStatus; }
  // Why the last Open or Create failed beyond the engine status (dictionary problems).
  QString ErrorText() const { return FErrorText; }
  int32_t RecordCount();
  int RecordLength() const { return FRecordLength; }
  bool VariableLength() const { return FVarRecs; }

  // ---- records ----
  void ClearBuffer();
  int Insert();
  int Update();
  int Delete();
  // Bias 0 releases the single-record lock; 300/400 the multiple-record locks.
  int Unlock(int bias = 0);
  // Runs one engine operation (plus an optional lock bias) on the file with the buffer and the
  // key taken from the buffer: 2-4 writes, 5-13 keyed reads, 23 direct read at Position,
  // 24/33/34/35 steps.
  int BtrOperation(int operation);
  int GetEqual(int lockBias = 0);
  int GetNext(int lockBias = 0);
  int GetPrevious(int lockBias = 0);
  int GetGreater(int lockBias = 0);
  int GetGreaterOrEqual(int lockBias = 0);
  int GetLess(int lockBias = 0);
  int GetLessOrEqual(int lockBias = 0);
  int GetFirst(int lockBias = 0);
  int GetLast(int lockBias = 0);
  int GetDirect(int lockBias = 0);

  // A page of records read in one engine call: from the current record onward along the
  // current key (backward with Forward false), at most MaxRecords whole records with their
  // positions, as repeated GetNext (GetPrevious) would read them. The control then stands on
  // the last record read, which is in the buffer. 0 when MaxRecords were read, 9 when the key
  // ended after the records returned (perhaps none), 22 when not all would fit one call (read
  // on from the last), another status when the read failed (nothing returned). Files with
  // variable-length records, which the call cannot return whole, get 22 and no records.
  // A record of the page: its bytes lie in the control's page buffer, valid until the next
  // ReadPage (one buffer serves every page, so that paging allocates nothing).
  struct TPageRecord {
    int32_t Position = 0;
    const uint8_t* Data = nullptr;
    int Length = 0;
  };
  int ReadPage(bool forward, int maxRecords, std::vector<TPageRecord>& records);
  // Puts a record read by ReadPage into the buffer (Position becomes its position), so that
  // its fields can be read; no engine call, the file's position stays where it is.
  void ShowPageRecord(const TPageRecord& record);

  int IndexNumber() const { return FIndexNumber; }
  void SetIndexNumber(int key) { FIndexNumber = key; }
  // Physical position of the current record; set it to read that record with GetDirect.
  int32_t Position() const { return FPosition; }
  void SetPosition(int32_t position) { FPosition = position; }
  // Position of the current record in the current key as 0..10000; setting it reads the
  // record at that share of the key.
  int PercentPosition();
  int SetPercentPosition(int percent);

  // ---- fields of the view ----
  int FieldCount() const { return int(FFields.size()); }
  const TVAField* FieldAt(int index) const;
  const TVAField* FindField(const QString& name) const;  // without regard to case
  int FieldNumber(const QString& name) const;            // -1 when unknown
  // The same for a name given as Latin-1 bytes (a literal): found without making a string.
  const TVAField* FindField(QLatin1StringView name) const;
  int FieldNumber(QLatin1StringView name) const;
  // The field selector: index and name of the selected field and its size.
  int FieldIndex() const { return FFieldIndex; }
  void SetFieldIndex(int index) { FFieldIndex = index; }
  QString FieldName() const;
  void SelectField(const QString& name);
  int FieldSize() const;
  // The same fields as the dictionary lists them.
  int DdfFieldIndex() const { return FFieldIndex; }
  void SetDdfFieldIndex(int index) { FFieldIndex = index; }
  int DdfFieldCount() const { return FieldCount(); }
  QString DdfFieldName() const { return FieldName(); }

  // Field values as text. Get gives the buffer's field (texts blank-padded to the field's
  // width); put changes only the buffer, an empty text clears the field. Put returns false
  // for an unknown field or a text that does not fit the field: a text longer than a text
  // field is cut to it, a text that is no value of a number, date or flag field leaves the
  // field's old value.
  QString FieldValue(const QString& name) const;
  QString FieldValue(int index) const;
  // The value without trailing blanks (what FieldValue gives, trimmed on the right).
  QString FieldText(int index) const;
  bool SetFieldValue(const QString& name, const QString& text);
  bool SetFieldValue(int index, const QString& text);
  // A numeric field formatted with a mask such as "0.000" or "#,##0.00"; another field's
  // trimmed text, or Format itself as the default when that text is empty.
  QString FormattedValue(const QString& name, const QString& format) const;

  // ---- the raw record buffer ----
  const uint8_t* Buffer() const { return FBuffer.data(); }
  uint8_t* Buffer() { return FBuffer.data(); }
  int BufferCapacity() const { return int(FBuffer.size()); }
  // Changes whenever Open takes a layout, and no two layouts taken in the process share one: who
  // keeps pointers to this control's fields (FindField) checks it before using them again.
  uint64_t LayoutStamp() const { return FLayoutStamp; }
  // Bytes of the current record (the record length for fixed-length files).
  int DataLength() const { return FDataLength; }
  bool CopyFromBuffer(void* memory, int length, int offset) const;
  bool CopyToBuffer(const void* memory, int length, int offset);

  const std::vector<std::vector<TVAKeySegment>>& Keys() const { return FKeys; }

 signals:
  // The current record changed (after a successful read and after ClearBuffer); bound
  // controls re-read their fields.
  void OnReposition();

 private:
  int Call(int op, void* data, uint16_t* dataLen, int keyNumber);
  int Read(int op, int lockBias);
  int ReadStat(int32_t* records);
  void BuildKeyFromBuffer(int key);
  void AfterPositioning();
  int Finish(int status) { FStatus = status; return status; }

  QString FTableName, FDdfPath, FLocation, FOwnerName, FErrorText;
  bool FRefreshLocations = true;
  bool FRequireOpen = false;
  int FOpenMode = omNormal;
  int FCodePage = cpOem;
  int FPageSize = 4096;
  int FCompression = 0;
  int FPreAllocation = 0;
  int FCreateFlags = 0;
  uint32_t FFirstRecordId = 1;

  bool FOpen = false;
  int FStatus = 0;
  int FIndexNumber = 0;
  int32_t FPosition = 0;
  int FFieldIndex = 0;
  int FRecordLength = 0;
  int FDataLength = 0;
  bool FVarRecs = false;
  std::vector<TVAField> FFields;
  uint64_t FLayoutStamp = 0;
  // The field names' hash table (open addressing, field indexes, -1 free), built when the
  // layout is taken; empty when a name is not plain ASCII, and the names are searched in turn.
  std::vector<int> FFieldSlots;
  void BuildFieldSlots();
  // The names asked for last with their numbers: a label asks by the same name for every record
  // it prints. Compared as they were asked (exactly); emptied whenever a layout is taken.
  struct TNameMemo {
    QString Name;
    int Number = -1;
  };
  mutable std::array<TNameMemo, 8> FNameMemo;
  mutable unsigned FNameMemoNext = 0;
  std::vector<std::vector<TVAKeySegment>> FKeys;
  std::vector<uint8_t> FBuffer;
  std::vector<uint8_t> FScratch;  // where a read lands before it is taken into FBuffer
  std::vector<uint8_t> FPageBuffer;  // ReadPage's data buffer
  uint8_t FPosBlock[128] = {};
  uint8_t FKeyBuffer[256] = {};
  uint8_t FClientId[16] = {};
  bool FHasClientId = false;
};

// The controls of the process by name (without regard to case; the most recently created one
// when several share a name). Names longer than 50 characters are never found.
TVAccess* FindVAccess(const QString& controlName);

// Copy Length bytes between the record buffer of the named control, from Offset, and Memory.
// False (nothing copied) for an unknown control or a range outside its buffer. Writing beyond
// the record length of a variable-length file makes that the end of the record's data.
bool BufferToVariable(const QString& controlName, void* memory, int length, int offset);
bool VariableToBuffer(const QString& controlName, const void* memory, int length, int offset);
