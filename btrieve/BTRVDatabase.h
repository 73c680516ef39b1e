#pragma once
// The database component: a directory of data files with its data dictionary, the
// engine client identity under which its tables call the engine, the transaction
// settings and the list of tables bound to it.

#include "BTRVTypes.h"
#include "DDFMgr.h"

#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace btrv {

class TBTRVTable;

enum TLockFlag { tfSingleLock, tfMultiLock, tfWait };
using TLockFlags = TSet<TLockFlag>;

enum TTransactionType { ttExclusive, ttConcurent };

class TBTRVDatabase {
 public:
  explicit TBTRVDatabase(const QString& name = QString());
  ~TBTRVDatabase();
  TBTRVDatabase(const TBTRVDatabase&) = delete;
  TBTRVDatabase& operator=(const TBTRVDatabase&) = delete;

  QString Name() const { return FName; }
  void SetName(const QString& name) { FName = name; }

  // The directory, always kept with a trailing backslash.
  QString DatabaseName() const { return FDatabaseName; }
  void SetDatabaseName(const QString& name);
  bool Connected() const { return FConnected; }
  void SetConnected(bool on);
  // Aborts a running transaction, then disconnects.
  void Close();

  // A form being loaded sets its properties without side effects; Loaded then opens the
  // dictionary when Connected was set.
  void BeginLoading() { FLoading = true; }
  void Loaded();
  bool Loading() const { return FLoading; }

  TTransactionType TransactionType() const { return FTransactionType; }
  void SetTransactionType(TTransactionType type);
  TLockFlags TransactionFlags() const { return FTransactionFlags; }
  void SetTransactionFlags(TLockFlags flags);
  bool InTransaction() const { return FInTransaction; }
  int16_t TransactionStatus() const { return FTransactionStatus; }
  // Engine transaction calls under the client identity; the status is kept and returned.
  // Nothing in the program starts a transaction here today; a running one is aborted when
  // the component closes.
  int16_t StartTransaction();
  int16_t EndTransaction();
  int16_t AbortTransaction();

  bool UseExtFieldTypes() const { return FUseExtFieldTypes; }
  void SetUseExtFieldTypes(bool on) { FUseExtFieldTypes = on; }
  bool UpdateDDFs() const { return FUpdateDDFs; }
  void SetUpdateDDFs(bool on) { FUpdateDDFs = on; }
  TDDFVersion DDFVersion() const { return FDDFVersion; }
  void SetDDFVersion(TDDFVersion v) { FDDFVersion = v; }
  TDDFPaths DDFPaths() const { return FDDFPaths; }
  void SetDDFPaths(TDDFPaths p) { FDDFPaths = p; }

  uint16_t ClientID() const { return FClientID; }
  void SetClientID(uint16_t id);
  QString ClientApp() const { return FClientApp; }
  void SetClientApp(const QString& app);
  // The 16-byte client identity block: 12 zero bytes, application id, client number.
  void* ClientIdentity() { return FIdentity.data(); }

  void RegisterTable(TBTRVTable* table);
  void UnregisterTable(TBTRVTable* table);
  int TableCount() const { return int(FTables.size()); }
  TBTRVTable* Tables(int i) const { return FTables.at(i); }
  void CloseTables();

  // FILE.DDF, FIELD.DDF and INDEX.DDF all exist in the directory.
  bool DictionaryExists() const;
  // A file name of the directory as a native path (empty when it cannot be mapped).
  QString NativePath(const QString& fileName) const;

  // The open dictionary tables (none while the dictionary is not open).
  TBTRVTable* FileTable() const { return FDictionary[DDFMgr::dkFile].get(); }
  TBTRVTable* FieldTable() const { return FDictionary[DDFMgr::dkField].get(); }
  TBTRVTable* IndexTable() const { return FDictionary[DDFMgr::dkIndex].get(); }
  TBTRVTable* FieldExtTable() const { return FDictionary[DDFMgr::dkFieldExt].get(); }
  // Fills the table's fields and keys from the dictionary; the table's physical file name.
  QString ReadTableDefinition(TBTRVTable& table);

 private:
  void UpdateIdentity();
  void OpenDictionary();
  void FreeDictionary();
  [[noreturn]] void Raise(const QString& message) const;
  int16_t TransactionCall(uint16_t operation);

  QString FName;
  QString FDatabaseName;
  bool FConnected = false;
  bool FLoading = false;
  TTransactionType FTransactionType = ttExclusive;
  TLockFlags FTransactionFlags;
  bool FInTransaction = false;
  int16_t FTransactionStatus = 0;
  bool FUseExtFieldTypes = false;
  bool FUpdateDDFs = true;
  TDDFVersion FDDFVersion = dvPSQLv2000;
  TDDFPaths FDDFPaths = dpRelative;
  uint16_t FClientID = 0;
  QString FClientApp = QStringLiteral("AA");
  std::array<uint8_t, 16> FIdentity{};
  std::vector<TBTRVTable*> FTables;
  std::array<std::unique_ptr<TBTRVTable>, 4> FDictionary;
};

// The program-wide default database "DefaultDatabase" (client number 0).
TBTRVDatabase& DefaultDatabase();

// The owner name of the dictionary files, a setting of the installation (at most 8
// characters; empty: no owner name).
void SetDictionaryOwnerName(const QString& owner);
QString DictionaryOwnerName();

// End of the program's use of the engine: closes the remaining database components (and
// their tables) and stops the engine (operation 25) when it was loaded.
void FinalizeBTRVTables();

// A Windows-style or native path name as a native path; empty when it cannot be mapped
// (drive letters, UNC names).
QString NativeFileName(const QString& name);

}  // namespace btrv
