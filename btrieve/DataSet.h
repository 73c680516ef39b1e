#pragma once
// The lean dataset base of the table layer: states, the active record buffer,
// fields with typed access, bookmarks, calculated fields and the dataset events.
// It carries only what the tables of this system use; a descendant supplies the
// record source through the Internal... operations.

#include "BTRVTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace btrv {

class TDataSet;
class TField;
class TDataLink;

class EDatabaseError : public std::runtime_error {
 public:
  explicit EDatabaseError(const QString& message)
      : std::runtime_error(message.toStdString()), FMessage(message) {}
  const QString& Message() const { return FMessage; }

 private:
  QString FMessage;
};

// The silent exception: ends an operation without a message.
class EAbort : public std::runtime_error {
 public:
  EAbort() : std::runtime_error("Operation aborted") {}
};

enum TDataSetState { dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter, dsNewValue, dsOpening };
enum TFieldKind { fkData, fkCalculated, fkLookup };
enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag : uint8_t { bfCurrent, bfBOF, bfEOF, bfInserted };
enum TDataEvent { deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange, deUpdateRecord, deUpdateState, deCheckBrowseMode };
enum TDataAction { daFail, daAbort, daRetry };
enum TFilterOption { foCaseInsensitive, foNoPartialCompare };
using TFilterOptions = TSet<TFilterOption>;
enum TLocateOption { loCaseInsensitive, loPartialKey };
using TLocateOptions = TSet<TLocateOption>;

// A bookmark: the descendant's bookmark bytes; empty when absent.
using TBookmark = QByteArray;

using TDataSetNotifyEvent = std::function<void(TDataSet* dataSet)>;
using TFilterRecordEvent = std::function<void(TDataSet* dataSet, bool& accept)>;
using TDataSetErrorEvent = std::function<void(TDataSet* dataSet, const std::exception& e, TDataAction& action)>;
using TFieldNotifyEvent = std::function<void(TField* field)>;

struct TFieldDef {
  QString Name;
  TFieldType DataType = ftUnknown;
  int Size = 0;
  bool Required = false;
  int FieldNo = 0;  // 1-based
};

QString FieldTypeName(TFieldType t);

class TField {
 public:
  // Creates a field of dataSet (owned by it). Fields made before the dataset opens
  // are persistent; data fields bind to the field definition of the same name.
  TField(TDataSet* dataSet, const QString& fieldName, TFieldType dataType, int size = 0,
         TFieldKind kind = fkData);
  virtual ~TField() = default;
  TField(const TField&) = delete;
  TField& operator=(const TField&) = delete;

  TDataSet* DataSet() const { return FDataSet; }
  QString FieldName() const { return FFieldName; }
  TFieldType DataType() const { return FDataType; }
  int Size() const { return FSize; }
  int DataSize() const;
  int FieldNo() const { return FFieldNo; }
  TFieldKind FieldKind() const { return FFieldKind; }
  bool Calculated() const { return FFieldKind != fkData; }
  int Offset() const { return FOffset; }  // calculated fields: offset in the calculated area
  bool Required() const { return FRequired; }
  void SetRequired(bool on) { FRequired = on; }
  bool ReadOnly() const { return FReadOnly; }
  void SetReadOnly(bool on) { FReadOnly = on; }
  int Index() const;

  // Raw value in the dataset's value buffer form; false when null.
  bool GetData(void* buffer) const;
  void SetData(const void* buffer);

  bool IsNull() const;
  void Clear();

  QString AsString() const;
  void SetAsString(const QString& value);
  int AsInteger() const;
  void SetAsInteger(int value);
  double AsFloat() const;
  void SetAsFloat(double value);
  QDateTime AsDateTime() const;
  void SetAsDateTime(const QDateTime& value);
  // A day and a time of day as SetAsDateTime stores them, without a local date and time.
  void SetDayAndTime(const QDate& day, const QTime& time);
  bool AsBoolean() const;
  void SetAsBoolean(bool value);
  QVariant Value() const;  // an invalid variant for null
  void SetValue(const QVariant& value);

  TFieldNotifyEvent OnChange;

 private:
  friend class TDataSet;
  double RawFloat(bool* notNull) const;
  void CheckWritable() const;

  TDataSet* FDataSet;
  QString FFieldName;
  TFieldType FDataType;
  int FSize;
  TFieldKind FFieldKind;
  int FFieldNo = 0;
  int FOffset = 0;
  bool FRequired = false;
  bool FReadOnly = false;
  bool FDefault = false;  // made from the field definitions at open, freed at close
};

// Conversions between the dataset's date/time value forms and Qt types.
// Date: day number (1 January of year 1 = 1); time: ms of the day; date-time: ms
// counted from day 1.
QDateTime MsToDateTime(double ms);
double DateTimeToMs(const QDateTime& dt);

// A data source: the link between a dataset and the objects that follow its records.
class TDataSource {
 public:
  explicit TDataSource(TDataSet* dataSet = nullptr);
  ~TDataSource();
  TDataSource(const TDataSource&) = delete;
  TDataSource& operator=(const TDataSource&) = delete;
  TDataSet* DataSet() const { return FDataSet; }
  void SetDataSet(TDataSet* dataSet);
  bool Enabled() const { return FEnabled; }
  void SetEnabled(bool on);

 private:
  friend class TDataSet;
  friend class TDataLink;
  void Notify(TDataEvent event);
  TDataSet* FDataSet = nullptr;
  bool FEnabled = true;
  std::vector<TDataLink*> FLinks;
};

// An object that follows the records of a data source's dataset.
class TDataLink {
 public:
  TDataLink() = default;
  virtual ~TDataLink();
  TDataLink(const TDataLink&) = delete;
  TDataLink& operator=(const TDataLink&) = delete;
  TDataSource* Source() const { return FSource; }
  void SetSource(TDataSource* source);
  // The source is enabled and its dataset open.
  bool Active() const;

 protected:
  friend class TDataSource;
  virtual void RecordChanged() {}
  virtual void ActiveChanged(bool active) {}
  void Update();
  TDataSource* FSource = nullptr;
  bool FWasActive = false;
};

// The link of a detail dataset to its master.
class TMasterDataLink : public TDataLink {
 public:
  std::function<void()> OnMasterChange;
  std::function<void()> OnMasterDisable;

 protected:
  void RecordChanged() override {
    if (OnMasterChange) OnMasterChange();
  }
  void ActiveChanged(bool active) override {
    if (active) {
      if (OnMasterChange) OnMasterChange();
    } else if (OnMasterDisable) {
      OnMasterDisable();
    }
  }
};

class TDataSet {
 public:
  TDataSet();
  virtual ~TDataSet();
  // Whether source, or a master of its dataset, leads back to this dataset.
  bool LinksBackTo(TDataSource* source) const;
  TDataSet(const TDataSet&) = delete;
  TDataSet& operator=(const TDataSet&) = delete;

  QString Name() const { return FName; }
  void SetName(const QString& name) { FName = name; }

  TDataSetState State() const { return FState; }
  bool Active() const { return FState != dsInactive; }
  void SetActive(bool on);
  void Open() { SetActive(true); }
  void Close() { SetActive(false); }
  bool Eof() const { return FEOF; }
  bool Bof() const { return FBOF; }
  bool IsEmpty() const { return FRecordCount == 0 && FState != dsInsert; }
  bool Modified() const { return FModified; }

  void First();
  void Last();
  void Next() { MoveBy(1); }
  void Prior() { MoveBy(-1); }
  int MoveBy(int distance);
  bool FindFirst() { return FindRecord(true, true); }
  bool FindLast() { return FindRecord(true, false); }
  bool FindNext() { return FindRecord(false, true); }
  bool FindPrior() { return FindRecord(false, false); }

  void Edit();
  void Insert();
  void Append();
  void Post();
  void Cancel();
  void Delete();
  void CheckBrowseMode();
  void CheckActive() const;

  int FieldCount() const { return int(FFields.size()); }
  TField* Fields(int i) const { return FFields.at(i).get(); }
  TField* FindField(const QString& name) const;
  TField& FieldByName(const QString& name) const;
  const std::vector<TFieldDef>& FieldDefs() const { return FFieldDefs; }

  TBookmark GetBookmark();
  void GotoBookmark(const TBookmark& bookmark);
  virtual int CompareBookmarks(const TBookmark& b1, const TBookmark& b2) const;
  bool BookmarkAvailable() const;

  int RecNo() { return GetRecNo(); }
  virtual void SetRecNo(int value) {}
  int RecordCount() { return GetRecordCount(); }

  // Refills the record buffer from the current position (exact: that record or an error).
  void Resync(bool exact = false);
  void UpdateCursorPos();
  void CursorPosChanged() { FCursorOnActive = false; }
  void DisableControls() { ++FDisableCount; }
  void EnableControls() {
    if (FDisableCount > 0) --FDisableCount;
  }
  bool ControlsDisabled() const { return FDisableCount > 0; }
  bool CanModify() { return GetCanModify(); }

  bool Filtered() const { return FFiltered; }
  virtual void SetFiltered(bool on) { FFiltered = on; }
  QString Filter() const { return FFilterText; }
  void SetFilter(const QString& text) { SetFilterText(text); }
  virtual void SetFilterText(const QString& text) { FFilterText = text; }
  TFilterOptions FilterOptions() const { return FFilterOptions; }
  virtual void SetFilterOptions(TFilterOptions options) { FFilterOptions = options; }

  // Text of the dataset's string value buffers (bytes of the presentation set).
  virtual QString DecodeText(const QByteArray& bytes) const;
  virtual QByteArray EncodeText(const QString& text) const;

  virtual bool GetFieldData(const TField* field, void* buffer) = 0;
  virtual void SetFieldData(TField* field, const void* buffer) = 0;
  // The text of a string field read straight from the record, as AsString gives it through
  // the value buffer; false where the descendant cannot, and AsString takes that path.
  virtual bool GetFieldText(const TField* field, QString& text) {
    (void)field;
    (void)text;
    return false;
  }

  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose, BeforeInsert, AfterInsert,
      BeforeEdit, AfterEdit, BeforePost, AfterPost, BeforeCancel, AfterCancel, BeforeDelete,
      AfterDelete, BeforeScroll, AfterScroll, OnCalcFields, OnNewRecord;
  TDataSetErrorEvent OnDeleteError, OnEditError, OnPostError;
  TFilterRecordEvent OnFilterRecord;

 protected:
  // The size of one record buffer.
  friend class TDataSource;
  virtual int GetRecordBufferSize() = 0;
  virtual TGetResult GetRecord(uint8_t* buffer, TGetMode mode, bool doCheck) = 0;
  virtual void InternalOpen() = 0;
  virtual void InternalClose() = 0;
  virtual void InternalInitFieldDefs() = 0;
  virtual void InternalFirst() = 0;
  virtual void InternalLast() = 0;
  virtual void InternalInitRecord(uint8_t* buffer) = 0;
  virtual void InternalSetToRecord(uint8_t* buffer) = 0;
  virtual void InternalGotoBookmark(const TBookmark& bookmark) = 0;
  virtual bool IsCursorOpen() const = 0;
  virtual TBookmark GetBookmarkData(const uint8_t* buffer) const = 0;
  virtual void SetBookmarkData(uint8_t* buffer, const TBookmark& bookmark) = 0;
  virtual TBookmarkFlag GetBookmarkFlag(const uint8_t* buffer) const = 0;
  virtual void SetBookmarkFlag(uint8_t* buffer, TBookmarkFlag flag) = 0;

  virtual void InternalPost();
  virtual void InternalDelete();
  virtual void InternalAddRecord(uint8_t* buffer, bool append);
  virtual void InternalCancel() {}
  virtual void InternalEdit() {}
  virtual void InternalInsert() {}
  virtual void InternalHandleException();
  virtual void ClearCalcFields(uint8_t* buffer) {}
  virtual bool GetCanModify() { return true; }
  virtual int GetRecordCount() { return -1; }
  virtual int GetRecNo() { return -1; }
  virtual void DataEvent(TDataEvent event, intptr_t info);
  virtual bool FindRecord(bool restart, bool goForward) { return false; }
  // The master source of a detail dataset (none here).
  virtual TDataSource* GetDataSource() const { return nullptr; }
  virtual void DoOnNewRecord();
  virtual void DoBeforePost() { Fire(BeforePost); }

  // The active record buffer (null before the first open); RecordInBuffer tells whether
  // it holds a record.
  uint8_t* ActiveBuffer() { return FActive.empty() ? nullptr : FActive.data(); }
  const uint8_t* ActiveBuffer() const { return FActive.empty() ? nullptr : FActive.data(); }
  bool RecordInBuffer() const { return FRecordCount > 0; }
  int BufferCount() const { return 1; }  // this dataset holds a single record buffer
  uint8_t* CalcBuffer() const { return FCalcBuffer; }
  int CalcFieldsSize() const { return FCalcFieldsSize; }

  void SetState(TDataSetState state);
  TDataSetState SetTempState(TDataSetState state);
  void RestoreState(TDataSetState state);

  bool DefaultFields() const;
  void ClearFieldDefs() { FFieldDefs.clear(); }
  void AddFieldDef(const QString& name, TFieldType type, int size, bool required);
  void CreateFields();
  void BindFields(bool binding);
  void DestroyDefaultFields();
  void GetCalcFields(uint8_t* buffer);
  void ClearBuffers();
  void Fire(const TDataSetNotifyEvent& e) {
    if (e) e(this);
  }

 private:
  friend class TField;
  void OpenCursor();
  void CloseCursor();
  bool GetNextRecord();
  bool GetPriorRecord();
  void InitRecord(uint8_t* buffer);
  void BeginInsertAppend(bool append);
  void CheckCanModify();
  void CheckRequiredFields();
  void AllocateBuffers();
  void RegisterField(TField* field);

  QString FName;
  TDataSetState FState = dsInactive;
  bool FBOF = true;
  bool FEOF = true;
  bool FModified = false;
  bool FCursorOnActive = false;
  int FRecordCount = 0;
  int FDisableCount = 0;
  bool FFiltered = false;
  QString FFilterText;
  TFilterOptions FFilterOptions;
  std::vector<uint8_t> FActive, FScratch, FSaved;
  bool FSavedHadRecord = false;
  uint8_t* FCalcBuffer = nullptr;
  int FCalcFieldsSize = 0;
  std::vector<std::unique_ptr<TField>> FFields;
  std::vector<TFieldDef> FFieldDefs;
  std::vector<TDataSource*> FSources;
};

}  // namespace btrv
