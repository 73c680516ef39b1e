#pragma once
// The data module through which non-visual code and windows working with table datasets open
// a data file of the current company by its file number. Its database component lends the
// engine client identity to every table it creates.
//
// The module has its own table of directories per file number (it is not the catalogue's);
// the company number, the naming form, the data root and the company directories are the
// program's parameters, which the module asks for at every call through a settings source
// that the program installs (the layer itself knows nothing of where they are kept).

#include "BTRVDatabase.h"

#include <QString>

#include <array>
#include <functional>

namespace btrv {

class TBTRVTable;

// The program's parameters the module needs.
struct TDMBtrieveSettings {
  QString Firma = QStringLiteral("1");  // company number "1".."9"
  bool NewFileNames = true;             // "KZ_<code>_<company>.DAT" rather than "JVQ<code><company>.DAT"
  QString DataDir;                      // the data root, with a trailing separator
  std::array<QString, 12> Pfad;         // company directories [1..11]; [0] unused
};
using TDMBtrieveSettingsSource = std::function<TDMBtrieveSettings()>;

// The directory of a file number: 0 the data root, n the company directory Pfad[n], -1 an
// undefined number.
using TDMDirectoryTable = std::function<int(unsigned fileNumber)>;

// Yes/No question of the module; true for Yes.
using TDMConfirmHandler = std::function<bool(const QString& text)>;

class TDM_Btrieve {
 public:
  TDM_Btrieve();
  TDM_Btrieve(const TDM_Btrieve&) = delete;
  TDM_Btrieve& operator=(const TDM_Btrieve&) = delete;

  TBTRVDatabase BTRVDatabase1;

  void SetSettingsSource(TDMBtrieveSettingsSource source) { FSettings = std::move(source); }
  // Another table of directories per file number (the libraries' data modules have their own);
  // empty: the module's own. Naming and creation stay the module's.
  void SetDirectoryTable(TDMDirectoryTable table) { FDirectoryTable = std::move(table); }
  // The module's own table.
  static int DefaultDirectoryOf(unsigned fileNumber);
  // Without a handler every question is answered No.
  void SetConfirmHandler(TDMConfirmHandler handler) { FConfirm = std::move(handler); }

  // The directory of a file number by the module's table; an undefined number shows the
  // "ACHTUNG!" message and gives the empty text.
  QString DataPathForFileNumber(unsigned fileNumber);
  // The path of the data file of this number for a table designed on the company-1 file.
  QString FilePathForNumber(unsigned fileNumber, const TBTRVTable& table);
  // Opens the table on the data file of the number, creating the file when it is missing.
  // Exceptions of the table reach the caller.
  void OpenTableByNumber(unsigned fileNumber, TBTRVTable& table);
  // Creates and opens the reorganisation copy ("...BAK") of the data file of the number;
  // false when a stale copy is kept.
  bool OpenReorgCopy(unsigned fileNumber, TBTRVTable& table);

  // Page size of a file the module creates.
  static uint16_t CreatePageSize(unsigned fileNumber) { return fileNumber == 92 ? 1536 : 2048; }
  // The table definition a missing file of this number is created from when it is not the
  // opening view's own (the three address views share one file whose customer view alone has
  // every key); empty when the opening view's definition serves.
  static QString CreationTableName(unsigned fileNumber);

 private:
  TDMBtrieveSettings Settings() const { return FSettings ? FSettings() : TDMBtrieveSettings(); }
  void CreateFile(unsigned fileNumber, TBTRVTable& table, const QString& path);
  // The creation definition of the number from the data root's dictionary; false when there
  // is none (the table's own definitions are used then).
  bool ReadCreationDefinition(unsigned fileNumber, TBTRVTable& definition);

  TDMBtrieveSettingsSource FSettings;
  TDMDirectoryTable FDirectoryTable;
  TDMConfirmHandler FConfirm;
};

// The program's single data module, created at start-up before the other modules.
extern TDM_Btrieve* DM_Btrieve;

}  // namespace btrv
