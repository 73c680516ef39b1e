#pragma once
// The data-file catalogue: what every file number 0-96 stands for (record-type code, table
// definition of the data dictionary, page sizes for new and old file names, variable-length
// records, the directory group in which it is opened and the one in which its name is
// formed), and the rules that turn a code into a file name. TForm_Controll opens the files
// of record-access controls from it; the Btrieve data module reads code, definition and page
// sizes from the same entries (it keeps its own directory table).
//
// Names and directories read the program-wide values Firma, NewFileNames, DataDir and Pfad
// at every call, so a change of company or of the company directories takes effect at once.

#include <QString>

#include <cstdint>
#include <span>

// The directory of a file: the data root or one of the company directories Pfad[n]; the
// value is the index n (0 for the data root).
enum class TDataDirGroup : uint8_t {
  DataRoot = 0,
  Pfad1 = 1,  // addresses
  Pfad2 = 2,  // material
  Pfad3 = 3,  // services
  Pfad4 = 4,  // offers and orders
  Pfad6 = 6,  // other data
  Pfad8 = 8,  // pictures
};

struct TDataFileEntry {
  uint8_t FileNumber;
  const char* Code;             // "FIR", "ADR", ... ("OP" has two letters)
  const char* TableDefinition;  // name in FILE.DDF
  uint16_t PageSizeNew;         // page size of a new file named "KZ_..."
  uint16_t PageSizeOld;         // page size of a new file named "JVQ..."
  bool VariableLength;
  TDataDirGroup OpenedIn;       // where OpenDataFile looks for it
  TDataDirGroup NamedIn;        // where DataFileName places it
  const char* Contents;
};

namespace DataFileCatalogue {

// Every defined entry in ascending file number.
std::span<const TDataFileEntry> Entries();
// The entry of a file number; nullptr for an undefined number (52, 65-69, 74, 83, above 96).
const TDataFileEntry* Find(int fileNumber);

// The directory groups for any number 0-255 (undefined numbers lie in the data root).
TDataDirGroup OpenGroup(int fileNumber);
TDataDirGroup NameGroup(int fileNumber);

// The company directory of a group as stored (trimmed, may be empty); for the data root the
// data root DataDir.
QString GroupDirectory(TDataDirGroup group);
// The same, with an empty company directory replaced by the data root.
QString GroupDirectoryOrDataRoot(TDataDirGroup group);

// File name of a code: "KZ_" + code + "_" + company + ".DAT" in the new naming, "JVQ" + code
// + company + ".DAT" in the old one. Without arguments: the current naming and company.
QString FileName(const QString& code, bool newFileNames, const QString& firma);
QString FileName(const QString& code);
// True for a name of the old form (prefix "JVQ").
bool IsOldFormName(const QString& fileName);
// The reorganisation copy's name: the first character replaced by "$".
QString ReorgName(const QString& fileName);
// The backup of a name or path: its last three characters replaced by "BAK".
QString BackupName(const QString& fileName);

}  // namespace DataFileCatalogue
