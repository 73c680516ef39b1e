/*
 * Turns a file number into the path of a data file and opens that file, creating it when it is
 * missing. The path joins a directory chosen by number with the file part of the table's own name,
 * adjusted to the company. Settings are fetched anew on each call, so a change of company takes
 * effect at the next open. Normal opening and the reorganisation copy share the same path building
 * and the same creation step.
 */
#include "DatenModulBtrieve.h"

#include "BTRVAPI32.h"

#include "BTRVTables.h"
#include "TPathHelper.h"

#include <QFile>
#include <QFileInfo>

namespace btrv {

TDM_Btrieve* DM_Btrieve = nullptr;

int TDM_Btrieve::DefaultDirectoryOf(unsigned n) {
  auto in = [n](std::initializer_list<std::pair<unsigned, unsigned>> ranges) {
    for (auto [lo, hi] : ranges)
      if (n >= lo && n <= hi) return true;
    return false;
  };
  if (in({{0, 2}, {40, 40}})) return 0;
  if (in({{3, 5}, {60, 60}, {62, 62}, {64, 64}, {92, 93}})) return 1;
  if (in({{6, 8}, {53, 53}, {55, 56}})) return 2;
  if (in({{9, 12}, {14, 16}, {90, 90}})) return 3;
  if (in({{17, 28}, {41, 42}, {44, 51}, {59, 59}, {61, 61}, {63, 63}, {86, 89}, {91, 91}, {94, 95}})) return 4;
  if (in({{13, 13}, {29, 34}, {36, 39}, {43, 43}, {54, 54}, {58, 58}, {70, 73}, {75, 81}, {83, 85}})) return 6;
  if (n == 35) return 8;
  return -1;
}

namespace {

bool FileExists(const QString& path) { return !NativeFileName(path).isEmpty() && BtrieveFileExists(path); }

QString FilePart(const QString& name) {
  // A name without a separator gives -1 from both searches, and mid(0) then returns it whole.
  const int cut = std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')));
  return name.mid(cut + 1);
}

}  // namespace

TDM_Btrieve::TDM_Btrieve() : BTRVDatabase1(QStringLiteral("BTRVDatabase1")) {
  BTRVDatabase1.BeginLoading();
  BTRVDatabase1.SetConnected(false);
  BTRVDatabase1.SetTransactionType(ttExclusive);
  BTRVDatabase1.SetTransactionFlags({});
  BTRVDatabase1.SetUseExtFieldTypes(true);
  BTRVDatabase1.SetClientID(2);
  BTRVDatabase1.SetClientApp(QStringLiteral("AA"));
  BTRVDatabase1.SetUpdateDDFs(false);
  BTRVDatabase1.Loaded();
}

QString TDM_Btrieve::DataPathForFileNumber(unsigned fileNumber) {
  const TDMBtrieveSettings s = Settings();
  const int dir = FDirectoryTable ? FDirectoryTable(fileNumber) : DefaultDirectoryOf(fileNumber);
  if (dir < 0) {
    BtrvShowMessage(QString(), QStringLiteral("ACHTUNG!\rDateinummer: ") + QString::number(fileNumber) +
                                   QStringLiteral(" nicht definiert!"));
    return QString();
  }
  if (dir == 0) return s.DataDir;
  // A blank company directory means the data root. An installed directory table must stay within
  // 1..11 here, since Pfad has twelve entries.
  const QString pfad = s.Pfad[size_t(dir)].trimmed();
  return pfad.isEmpty() ? s.DataDir : s.Pfad[size_t(dir)];
}

QString TDM_Btrieve::FilePathForNumber(unsigned fileNumber, const TBTRVTable& table) {
  const TDMBtrieveSettings s = Settings();
  const QString directory = DataPathForFileNumber(fileNumber);
  QString name = FilePart(table.TableName());
  if (!s.NewFileNames && name.toUpper().startsWith(QStringLiteral("KZ"))) {
    // Drops the three leading characters and cuts at the next underscore: "KZ_KUN_1.DAT" leaves
    // "KUN", which for company 1 gives "JVQKUN1.DAT".
    QString code = name.mid(3);
    const int bar = code.indexOf(QLatin1Char('_'));
    if (bar >= 0) code.truncate(bar);
    name = QStringLiteral("JVQ") + code + s.Firma + QStringLiteral(".DAT");
  }
  QString path = (directory.trimmed().isEmpty() ? s.DataDir : directory) + name;
  const QString firma = s.Firma.trimmed();
  // The company digit stands directly before ".DAT", fifth from the end. For company 3,
  // "KZ_KUN_1.DAT" becomes "KZ_KUN_3.DAT"; company 1 keeps the designed name.
  if (firma.toInt() > 1 && path.size() >= 5) path[path.size() - 5] = firma.back();
  return path;
}

QString TDM_Btrieve::CreationTableName(unsigned fileNumber) {
  // The customer view is the only one with every key of the address file.
  return fileNumber >= 3 && fileNumber <= 5 ? QStringLiteral("DEB_Table") : QString();
}

bool TDM_Btrieve::ReadCreationDefinition(unsigned fileNumber, TBTRVTable& definition) {
  const QString name = CreationTableName(fileNumber);
  if (name.isEmpty()) return false;
  // A database object of its own, so that pointing it at the data root leaves BTRVDatabase1 as it
  // is.
  TBTRVDatabase dictionary(QStringLiteral("CreationDictionary"));
  dictionary.SetDatabaseName(Settings().DataDir);
  if (!dictionary.DictionaryExists()) return false;
  dictionary.SetConnected(true);
  definition.SetName(name);
  definition.SetTableName(name);
  try {
    dictionary.ReadTableDefinition(definition);
  } catch (const std::exception&) {
    return false;  // a dictionary without the definition: the caller's own definitions serve
  }
  return definition.BTRVFields().Count() > 0;
}

void TDM_Btrieve::CreateFile(unsigned fileNumber, TBTRVTable& table, const QString& path) {
  table.SetDatabase(&BTRVDatabase1);
  table.SetTableName(path);
  TBTRVTable shared;
  // The dictionary's definition replaces the view's own so that the new file gets every key, not
  // just those the opening view knows. It carries a logical table name up to here and needs the
  // path before CreateTable.
  TBTRVTable& creator = ReadCreationDefinition(fileNumber, shared) ? shared : table;
  creator.SetDatabase(&BTRVDatabase1);
  creator.SetTableName(path);
  creator.SetPageSize(CreatePageSize(fileNumber));
  creator.SetForcePageSize(true);
  TBTIFileFlags flags = creator.FileFlags();
  flags.Exclude(BalancedIndex);
  flags = flags + TBTIFileFlags{DataCompression, FFree_10, IncSystemData, NoSysData};
  creator.SetFileFlags(flags);
  creator.CreateTable();
}

void TDM_Btrieve::OpenTableByNumber(unsigned fileNumber, TBTRVTable& table) {
  const QString path = FilePathForNumber(fileNumber, table);
  if (!FileExists(path)) {
    table.SetLockFlags({tfSingleLock, tfWait});
    CreateFile(fileNumber, table, path);
  }
  table.SetTableName(path);
  table.SetActive(true);
}

bool TDM_Btrieve::OpenReorgCopy(unsigned fileNumber, TBTRVTable& table) {
  const QString path = FilePathForNumber(fileNumber, table);
  // Swaps the three-character extension: "KZ_KUN_1.DAT" gives "KZ_KUN_1.BAK".
  const QString copy = path.left(path.size() - 3) + QStringLiteral("BAK");
  QString target = path;
  if (FileExists(path)) {
    if (FileExists(copy)) {
      const QString question = QStringLiteral("Datei: ") + TPathHelper::DisplayPath(copy) + QStringLiteral(" besteht schon!") +
                               QStringLiteral("\r") +
                               QStringLiteral("Eine frühere Reorganisation wurde nicht ordnungsgemäß beendet!") +
                               QStringLiteral("\r") + QStringLiteral("Datei löschen?");
      if (!FConfirm || !FConfirm(question)) return false;
      if (!QFile::remove(NativeFileName(copy))) return false;
    }
    table.SetTableName(copy);
    // With an original present, the copy is what gets created. Without one, target stays the
    // original path, and a new data file is created and opened there.
    target = copy;
  }
  if (!FileExists(target)) {
    CreateFile(fileNumber, table, target);
    table.SetTableName(target);
    table.SetActive(true);
  }
  return true;
}

}  // namespace btrv
