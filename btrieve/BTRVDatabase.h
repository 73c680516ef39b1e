#pragma once
// The database component: a directory of data files with its data dictionary, the
// engine client identity under which its tables call the engine, and the list of
// tables bound to it. This is its core; the dictionary tables and transactions join
// it with the data-dictionary work.

#include <QString>

#include <array>
#include <cstdint>
#include <vector>

namespace btrv {

class TBTRVTable;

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
  void Close() { SetConnected(false); }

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

 private:
  void UpdateIdentity();

  QString FName;
  QString FDatabaseName;
  bool FConnected = false;
  uint16_t FClientID = 0;
  QString FClientApp = QStringLiteral("AA");
  std::array<uint8_t, 16> FIdentity{};
  std::vector<TBTRVTable*> FTables;
};

// The program-wide default database "DefaultDatabase" (client number 0).
TBTRVDatabase& DefaultDatabase();

// End of the program's use of the engine: frees the remaining database components'
// tables and stops the engine (operation 25) when it was loaded.
void FinalizeBTRVTables();

// A Windows-style or native path name as a native path; empty when it cannot be mapped
// (drive letters, UNC names).
QString NativeFileName(const QString& name);

}  // namespace btrv
