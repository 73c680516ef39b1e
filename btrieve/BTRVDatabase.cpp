/*
 * Manages database components: each one opens the dictionary tables of its folder, keeps the
 * tables registered with it and runs transactions under its own client identity. A process-wide
 * list holds all databases, for handing out client IDs and for closing everything at the end.
 * Connecting opens the dictionary if its files exist; disconnecting closes the registered tables
 * first and then frees the dictionary. Name and identity may only change with the tables closed,
 * so the setters close them beforehand. Engine statuses are returned, while misuse such as ending
 * a transaction that is not running throws.
 */
#include "BTRVDatabase.h"

#include "BTRVAPI32.h"
#include "BTRVTables.h"
#include "WinPath.h"

#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <mutex>

namespace btrv {

namespace {

struct TDatabaseList {
  std::mutex Lock;
  std::vector<TBTRVDatabase*> Items;
};

TDatabaseList& Databases() {
  static TDatabaseList list;
  return list;
}

QString& OwnerName() {
  static QString owner;
  return owner;
}

}  // namespace

// An empty result means that the name could not be resolved; callers treat it as a missing file.
QString NativeFileName(const QString& name) {
  std::string native;
  if (servalo::ResolveWinPath(name.toStdString(), native) != servalo::TWinPathStatus::Ok) return {};
  return QString::fromStdString(native);
}

void SetDictionaryOwnerName(const QString& owner) { OwnerName() = owner; }
QString DictionaryOwnerName() { return OwnerName(); }

// Created on first use and never deleted, so it stays usable while other static objects are
// destroyed.
TBTRVDatabase& DefaultDatabase() {
  static TBTRVDatabase* db = new TBTRVDatabase(QStringLiteral("DefaultDatabase"));
  return *db;
}

TBTRVDatabase::TBTRVDatabase(const QString& name) : FName(name) {
  // Must stay before the lock: the default database's own constructor takes the same mutex, which
  // is not recursive. The name test keeps that constructor from calling itself.
  if (name != QStringLiteral("DefaultDatabase")) DefaultDatabase();  // the unit's own comes first
  TDatabaseList& list = Databases();
  std::lock_guard<std::mutex> g(list.Lock);
  // One above the highest ID in use, so gaps are not filled: 0, 1 and 4 give 5, an empty list
  // gives 0.
  int highest = -1;
  for (TBTRVDatabase* d : list.Items) highest = std::max<int>(highest, d->FClientID);
  FClientID = uint16_t(highest + 1);
  list.Items.push_back(this);
  UpdateIdentity();
}

TBTRVDatabase::~TBTRVDatabase() {
  // An exception leaving a destructor would end the program, so a failed close is dropped and the
  // cleanup goes on.
  try {
    Close();
  } catch (...) {
  }
  FreeDictionary();
  // Works on a copy, so a table may leave FTables during the loop.
  for (TBTRVTable* t : std::vector<TBTRVTable*>(FTables)) t->DatabaseDestroyed(this);
  TDatabaseList& list = Databases();
  std::lock_guard<std::mutex> g(list.Lock);
  std::erase(list.Items, this);
}

void TBTRVDatabase::Raise(const QString& message) const {
  if (!BtrvLibrariesRevision()) throw EBTRVException(message);
  throw EBTRVException(FName + QStringLiteral(": ") + RevisionText(message) + QStringLiteral("(") + FDatabaseName +
                       QStringLiteral(")."));
}

// Bytes 0 to 11 stay zero, 12 and 13 hold the application letters ('A' where one is missing), 14
// and 15 the client ID. Must run after each change of either.
void TBTRVDatabase::UpdateIdentity() {
  FIdentity.fill(0);
  QByteArray app = FClientApp.toLatin1();
  FIdentity[12] = uint8_t(app.size() > 0 ? app[0] : 'A');
  FIdentity[13] = uint8_t(app.size() > 1 ? app[1] : 'A');
  std::memcpy(&FIdentity[14], &FClientID, 2);
}

void TBTRVDatabase::SetDatabaseName(const QString& name) {
  QString n = name;
  // The backslash is added before the comparison, so the current folder written without it counts
  // as unchanged and closes nothing.
  if (!n.isEmpty() && !n.endsWith(QLatin1Char('\\'))) n += QLatin1Char('\\');
  if (n == FDatabaseName) return;
  if (!FLoading) SetConnected(false);
  FDatabaseName = n;
}

// While loading, only the wish is noted and Loaded opens the dictionary later. The flag is set
// last, so an OpenDictionary that throws leaves the database disconnected. Without dictionary
// files it still becomes connected.
void TBTRVDatabase::SetConnected(bool on) {
  if (on == FConnected) return;
  if (!FLoading) {
    if (!on) {
      CloseTables();
      FreeDictionary();
    } else if (DictionaryExists()) {
      OpenDictionary();
    }
  }
  FConnected = on;
}

void TBTRVDatabase::Close() {
  if (FInTransaction) AbortTransaction();
  SetConnected(false);
}

void TBTRVDatabase::Loaded() {
  FLoading = false;
  if (FConnected && DictionaryExists() && !FileTable()) OpenDictionary();
}

// File, field and index tables are required. The table of extended field types is optional:
// without FIELDEXT.DDF it is dropped and its use switched off. On an error the tables opened so
// far are freed before the exception goes on.
void TBTRVDatabase::OpenDictionary() {
  try {
    for (int kind : {DDFMgr::dkFile, DDFMgr::dkField, DDFMgr::dkIndex}) {
      DDFMgr::CreateDictionaryTable(kind, FDictionary[kind], FDatabaseName, FDDFVersion);
      FDictionary[kind]->SetDatabase(this);
      FDictionary[kind]->SetFileOwner(DictionaryOwnerName());
      FDictionary[kind]->Open();
    }
    if (FUseExtFieldTypes) {
      std::unique_ptr<TBTRVTable>& ext = FDictionary[DDFMgr::dkFieldExt];
      DDFMgr::CreateDictionaryTable(DDFMgr::dkFieldExt, ext, FDatabaseName, FDDFVersion);
      ext->SetDatabase(this);
      const QString path = NativePath(QStringLiteral("FIELDEXT.DDF"));
      if (!path.isEmpty() && QFileInfo(path).isFile()) {
        ext->SetFileOwner(DictionaryOwnerName());
        ext->Open();
      } else {
        ext.reset();
        FUseExtFieldTypes = false;
      }
    }
  } catch (...) {
    FreeDictionary();
    throw;
  }
}

void TBTRVDatabase::FreeDictionary() {
  for (auto& t : FDictionary) {
    if (!t) continue;
    try {
      t->SetActive(false);
    } catch (...) {
    }
    t.reset();
  }
}

QString TBTRVDatabase::ReadTableDefinition(TBTRVTable& table) {
  if (!FileTable() || !FieldTable() || !IndexTable())
    throw EBTRVException(table.FormatError(RevisionText(
        BtrvLibrariesRevision() ? QStringLiteral("Can't init fields from DDF if database is not assigned")
                                : QStringLiteral("Can't init fields from DDF if Database is not assigned."))));
  if (BtrvLibrariesRevision()) table.SetOffsets(foManual);
  return DDFMgr::ReadTableStructure(table, *FileTable(), *FieldTable(), FieldExtTable(), *IndexTable());
}

void TBTRVDatabase::SetTransactionType(TTransactionType type) {
  if (FInTransaction) Raise(QStringLiteral("Cannot set transaction type when already in transaction."));
  FTransactionType = type;
}

void TBTRVDatabase::SetTransactionFlags(TLockFlags flags) {
  if (FInTransaction) Raise(QStringLiteral("Cannot set transaction flags when already in transaction."));
  // Multi lock wins when both lock kinds are given.
  if (flags.Contains(tfMultiLock)) flags.Exclude(tfSingleLock);
  FTransactionFlags = flags;
}

// Uses a blank position block of its own, as the transaction belongs to the client identity and
// not to an open file.
int16_t TBTRVDatabase::TransactionCall(uint16_t operation) {
  uint8_t pos[TBTRVTable::PositionBlockSize] = {};
  uint8_t data[1] = {};
  uint8_t key[TBTRVTable::KeyBufferSize] = {};
  uint16_t len = 0;
  FTransactionStatus = CallBtrieveID(operation, pos, data, ClientIdentity(), 0, key, len);
  return FTransactionStatus;
}

int16_t TBTRVDatabase::StartTransaction() {
  // The lock kind is added to the operation: a concurrent transaction with multi lock becomes 1319
  // when waiting and 1419 when not, with single lock 1119 and 1219.
  uint16_t op = FTransactionType == ttConcurent ? 1019 : bBeginTransaction;
  const bool wait = FTransactionFlags.Contains(tfWait);
  if (FTransactionFlags.Contains(tfMultiLock))
    op += wait ? 300 : 400;
  else if (FTransactionFlags.Contains(tfSingleLock))
    op += wait ? 100 : 200;
  if (TransactionCall(op) == 0) FInTransaction = true;
  return FTransactionStatus;
}

int16_t TBTRVDatabase::EndTransaction() {
  if (!FInTransaction) Raise(QStringLiteral("Not in transaction."));
  // Cleared only on status 0, so after a failed end the transaction still counts as running and
  // can be aborted.
  if (TransactionCall(bEndTransaction) == 0) FInTransaction = false;
  return FTransactionStatus;
}

int16_t TBTRVDatabase::AbortTransaction() {
  if (!FInTransaction) Raise(QStringLiteral("Not in transaction."));
  if (TransactionCall(bAbortTransaction) == 0) FInTransaction = false;
  return FTransactionStatus;
}

void TBTRVDatabase::SetClientID(uint16_t id) {
  if (FInTransaction) Raise(QStringLiteral("Cannot set client ID while transaction is active."));
  CloseTables();
  FClientID = id;
  UpdateIdentity();
}

void TBTRVDatabase::SetClientApp(const QString& app) {
  if (FInTransaction) Raise(QStringLiteral("Cannot set client application ID while transaction is active."));
  CloseTables();
  // Padding and cutting always give two characters, and those below 'A' become 'A': "" gives "AA",
  // "X" gives "XA", "7b" gives "Ab".
  QString a = (app + QStringLiteral("AA")).left(2);
  for (int i = 0; i < 2; ++i)
    if (a[i].unicode() < 'A') a[i] = QLatin1Char('A');
  FClientApp = a;
  UpdateIdentity();
}

void TBTRVDatabase::RegisterTable(TBTRVTable* table) {
  if (std::find(FTables.begin(), FTables.end(), table) == FTables.end()) FTables.push_back(table);
}

void TBTRVDatabase::UnregisterTable(TBTRVTable* table) { std::erase(FTables, table); }

void TBTRVDatabase::CloseTables() {
  for (TBTRVTable* t : std::vector<TBTRVTable*>(FTables)) t->SetActive(false);
}

QString TBTRVDatabase::NativePath(const QString& fileName) const {
  return NativeFileName(FDatabaseName + fileName);
}

bool TBTRVDatabase::DictionaryExists() const {
  if (FDatabaseName.isEmpty() || FDatabaseName == QStringLiteral("\\")) return false;
  for (const char* f : {"FILE.DDF", "FIELD.DDF", "INDEX.DDF"}) {
    QString p = NativePath(QString::fromLatin1(f));
    if (p.isEmpty() || !QFileInfo(p).isFile()) return false;
  }
  return true;
}

void FinalizeBTRVTables() {
  std::vector<TBTRVDatabase*> all;
  {
    TDatabaseList& list = Databases();
    std::lock_guard<std::mutex> g(list.Lock);
    // Copied so that the lock is not held while the databases close.
    all = list.Items;
  }
  // The components belong to their forms; here they are closed, which aborts a running
  // transaction and closes their tables.
  for (TBTRVDatabase* d : all) {
    try {
      d->Close();
      // Needed besides Close, which leaves the tables alone when the database is not connected.
      d->CloseTables();
    } catch (...) {
    }
  }
  // Without this test, CallBtrieve would load the library just to send this last operation.
  if (BtrieveLoaded()) {
    uint8_t pos[128] = {}, data[1] = {}, key[255] = {};
    uint16_t len = 0;
    CallBtrieve(25, pos, data, 0, key, len);
  }
}

}  // namespace btrv
