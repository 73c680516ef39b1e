// Opening the data files of record-access controls by file number: the catalogue lookup, the
// file name and directory of the current company, the reorganisation copy and its backup, and
// the creation of a missing directory, a missing file and the default company file.
//
// The directories the program keeps (DataDir, Pfad, a Directory argument) are Windows-style
// texts; the controls, the file system and the messages get their native form from the path
// helper.

#include "FormControll.h"

#include "BTRVIParams.h"
#include "DataFileCatalogue.h"
#include "DatenModulBtrieve.h"
#include "DefaultCompanyFile.h"
#include "Messages.h"
#include "TPathHelper.h"
#include "TableDefinitions.h"
#include "TVAccess.h"
#include "btrapi.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>

namespace {

// Guards HaltHook, which SetHaltHook writes and Halt reads; neither may touch it without the lock.
std::mutex HaltMutex;
std::function<void(int)> HaltHook;

// Copies the hook under the lock but calls it after the lock is released, so a hook may itself
// call SetHaltHook without deadlocking on the non-recursive mutex. With a hook set this returns,
// so callers need a return of their own behind it.
void Halt(int code) {
  std::function<void(int)> hook;
  {
    std::lock_guard<std::mutex> g(HaltMutex);
    hook = HaltHook;
  }
  if (hook) {
    hook(code);
    return;
  }
  std::exit(code);
}

// Directory part of a path with its trailing separator ("" when there is none).
QString ExtractDir(const QString& path) {
  // lastIndexOf gives -1 for a separator that does not occur, so the maximum is the last separator
  // of either kind: "C:\Daten/x.dat" gives "C:\Daten/", a bare file name gives an empty text.
  const qsizetype cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
  return cut >= 0 ? path.left(cut + 1) : QString();
}

// Strips every trailing separator, so a drive root "C:\" comes back as "C:"; a caller that needs a
// directory has to put one separator back.
QString WithoutTrailingSeparators(QString dir) {
  while (dir.endsWith(QLatin1Char('\\')) || dir.endsWith(QLatin1Char('/'))) dir.chop(1);
  return dir;
}

QString WithSeparator(const QString& dir) {
  // An empty directory stays empty: a separator added to it would turn a relative file name into
  // one at the root of the drive.
  if (dir.isEmpty() || dir.endsWith(QLatin1Char('\\')) || dir.endsWith(QLatin1Char('/'))) return dir;
  return dir + QLatin1Char('\\');
}

// Native form of a path of the program (relative ones below the program's root); empty when
// it cannot be mapped.
QString Native(const QString& windowsPath) {
  // Blank input counts as not mappable here, whereas NativeDir takes it as the program's root.
  // Choose between the two by what an empty text means to the caller.
  if (windowsPath.trimmed().isEmpty()) return QString();
  return TPathHelper::NativePath(windowsPath, BTRVI::RootPath);
}

// Native form of a directory; an empty one is the program's root.
QString NativeDir(const QString& windowsDir) {
  if (windowsDir.trimmed().isEmpty())
    return BTRVI::RootPath.isEmpty() ? TPathHelper::RootDir() : BTRVI::RootPath;
  const QString n = Native(windowsDir);
  // An empty result stays empty, because adding the separator would turn a failed mapping into
  // "/", the root of the file system.
  return n.isEmpty() || n.endsWith(QLatin1Char('/')) ? n : n + QLatin1Char('/');
}

// A path of the program as the messages show it.
QString Shown(const QString& windowsPath) { return TPathHelper::DisplayPath(windowsPath, BTRVI::RootPath); }

// The directory is shown with exactly one trailing backslash, whatever the caller passes. Halting
// only adds the sentence to the text; stopping the program is left to the caller.
QString FileErrorText(const QString& directory, const QString& fileName, int status, bool halting) {
  return QStringLiteral("Verzeichnis- bzw. Datei-Fehler!\r\rFehler beim Anlegen bzw. Öffnen der Datei!\r"
                        "Prüfen Sie bitte die Laufwerkseinstellungen im Firmenstamm!\r") +
         (halting ? QStringLiteral("Die Anwendung wird nun angehalten!\r") : QString()) +
         QStringLiteral("\rVerzeichnis: ") + Shown(WithoutTrailingSeparators(directory) + QStringLiteral("\\")) +
         QStringLiteral("\r") + QStringLiteral("Dateiname: ") + fileName + QStringLiteral("\r") +
         QStringLiteral("Status: ") + QString::number(status);
}

const QString DefaultCompanyFailedText = QStringLiteral(
    "Es wurde kein Firmenstamm gefunden. Der Versuch, einen\r\nFirmenstamm mit allen Standardwerten zu "
    "erzeugen, ist\r\nfehlgeschlagen. Bitte prüfen Sie die Einstellungen im\r\nProgramm.");

// File numbers 0 to 2 are the ones that get default records and are created without compression.
bool IsCompanyFile(int fileNumber) { return fileNumber >= 0 && fileNumber <= 2; }

// Whether another program holds the data file open (the engine's exclusive open is refused).
bool HeldByEngine(const QString& nativePath) {
  // The test is an exclusive open that is closed again at once. Only the three in-use statuses
  // count as held; any other failure gives false, and DeleteFileChecked then lets the file system
  // decide.
  const QByteArray path = QFile::encodeName(nativePath);
  // The key buffer is zeroed and passed with length 255, so at most 254 bytes of path leave room
  // for the terminating null.
  if (path.isEmpty() || path.size() > 254) return false;
  uint8_t pos[BTR_POS_BLOCK_SIZE] = {};
  uint8_t key[256] = {};
  std::memcpy(key, path.constData(), size_t(path.size()));
  char owner[1] = {0};
  uint16_t len = 1;
  const int status = BTRCALL(B_OPEN, pos, owner, &len, key, 255, int8_t(B_KEY_EXCLUSIVE));
  if (status == 0) {
    // The close needs the position block the open filled. Without it this exclusive open would
    // itself keep the file in use and block the deletion that follows.
    uint16_t none = 0;
    BTRCALL(B_CLOSE, pos, owner, &none, key, 255, 0);
    return false;
  }
  return status == B_INCOMPATIBLE_MODE || status == B_FILE_IN_USE || status == B_RECORD_IN_USE;
}

}  // namespace

void TForm_Controll::SetHaltHook(std::function<void(int)> hook) {
  // An empty function removes the hook, and Halt ends the process again.
  std::lock_guard<std::mutex> g(HaltMutex);
  HaltHook = std::move(hook);
}

// The directory argument stays empty because only mode 2 reads it; mode 0 takes the directory from
// the file number's group.
bool TForm_Controll::OpenTable(int fileNumber, TVAccess* control) {
  return OpenDataFileByNumber(0, QString(), fileNumber, control);
}

bool TForm_Controll::OpenReorgTable(int fileNumber, TVAccess* control) {
  return OpenDataFileByNumber(1, QString(), fileNumber, control);
}

bool TForm_Controll::OpenTableInDirectory(int fileNumber, const QString& directory, TVAccess* control) {
  return OpenDataFileByNumber(2, directory, fileNumber, control);
}

bool TForm_Controll::OpenDataFileByNumber(int mode, const QString& directory, int fileNumber, TVAccess* control) {
  // For an undefined number the control is left untouched, still bound to whatever it had before.
  const TDataFileEntry* entry = DataFileCatalogue::Find(fileNumber);
  if (!entry) {
    Messages::MessageDlg(QStringLiteral("Keine Dateidefinition!!!"), TMsgDlgType::mtError, mbOK);
    return false;
  }
  return OpenDataFile(mode, directory, control, fileNumber, QString::fromLatin1(entry->TableDefinition),
                      QString::fromLatin1(entry->Code), entry->PageSizeNew, entry->PageSizeOld,
                      entry->VariableLength);
}

// Starts with companyDefaultTried false. CreateDefaultCompanyFile re-enters the attempt with true,
// which limits the recursion to one further level.
bool TForm_Controll::OpenDataFile(int mode, const QString& directory, TVAccess* control, int fileNumber,
                                  const QString& tableDefinition, const QString& code, int pageSizeNew,
                                  int pageSizeOld, bool variableLength) {
  return OpenDataFileAttempt(mode, directory, control, fileNumber, tableDefinition, code, pageSizeNew,
                             pageSizeOld, variableLength, false);
}

// Derives name and directory from mode and number, binds the control and opens it; only the status
// "file not found" leads on to creating the file. True means the control is bound, not that it is
// open, so callers have to look at its status as well.
bool TForm_Controll::OpenDataFileAttempt(int mode, const QString& directory, TVAccess* control, int fileNumber,
                                         const QString& tableDefinition, const QString& code, int pageSizeNew,
                                         int pageSizeOld, bool variableLength, bool companyDefaultTried) {
  if (!control) return false;
  control->SetRefreshLocations(false);
  control->SetRequireOpen(true);
  control->SetTableName(tableDefinition);
  const bool result = true;

  QString fileName = DataFileCatalogue::FileName(code);
  if (mode == 1) fileName = DataFileCatalogue::ReorgName(fileName);

  // Modes 1 and 2 keep the data root as dictionary directory; only mode 0 replaces it, when the
  // group has a directory of its own.
  QString ddfPath = BTRVI::DataDir;
  QString groupDir = DataFileCatalogue::GroupDirectory(DataFileCatalogue::OpenGroup(fileNumber));
  QString location;
  if (mode == 2) {
    // A blank directory gives a bare file name, which Native then resolves below the program's
    // root.
    groupDir = WithSeparator(directory.trimmed());
    location = groupDir + fileName;
  } else if (mode == 1) {
    if (groupDir.isEmpty()) groupDir = ddfPath;
    location = groupDir + fileName;
    // A copy left by a reorganisation that did not finish: with a backup of an even earlier
    // one beside it, the user decides whether the backup goes; the copy then becomes the
    // backup and a fresh copy is made.
    const QString copy = Native(location);
    if (!copy.isEmpty() && QFileInfo::exists(copy)) {
      const QString backup = DataFileCatalogue::BackupName(location);
      const QString backupNative = Native(backup);
      if (!backupNative.isEmpty() && QFileInfo::exists(backupNative)) {
        const int answer = Messages::MessageDlg(
            QStringLiteral("Datei: ") + Shown(backup) + QStringLiteral(" besteht schon!") + QStringLiteral("\r") +
                QStringLiteral("Eine frühere Reorganisation wurde nicht ordnungsgemäß beendet!") +
                QStringLiteral("\r") + QStringLiteral("Datei löschen?"),
            TMsgDlgType::mtWarning, mbYesNo);
        // Refusing here leaves the control half changed: it has the new table name already, but
        // still its previous dictionary path and location.
        if (answer != mrYes) return false;
        // The backup has to go first, since QFile::rename does not overwrite an existing file.
        // After the rename nothing is left at the location, so the open below reports a missing
        // file and a fresh copy is created.
        if (!DeleteFileChecked(backup)) return false;
        if (!QFile::rename(copy, backupNative)) {
          Messages::MessageDlg(QStringLiteral("Fehler beim Umbenennen der Datei!"), TMsgDlgType::mtWarning, mbOK);
          return false;
        }
      }
    }
  } else {
    // The dictionary comes from the group's own directory when it has one.
    if (!groupDir.isEmpty()) ddfPath = groupDir;
    else groupDir = ddfPath;
    location = groupDir + fileName;
  }

  control->SetDdfPath(NativeDir(ddfPath));
  const QString nativeLocation = Native(location);
  control->SetLocation(nativeLocation);

  // Preset for a location that cannot be mapped: no open is tried then, and the invalid-name
  // message below reports it.
  int status = B_INVALID_FILE_NAME;
  if (!nativeLocation.isEmpty()) {
    const QString nativeDir = QFileInfo(nativeLocation).absolutePath();
    if (!QFileInfo(nativeDir).isDir()) {
      Messages::MessageDlg(QStringLiteral("Das Datenbank-Verzeichnis ") + QLatin1Char('"') + Shown(ExtractDir(location)) +
                               QLatin1Char('"') + QStringLiteral(" ist nicht vorhanden.") +
                               QStringLiteral("\r\n") +
                               QStringLiteral("Es wird nun automatisch angelegt. Bitte überprüfen Sie die "
                                              "Programmeinstellungen!"),
                           TMsgDlgType::mtInformation, mbOK);
      // mkpath also creates missing parent directories. This has to happen before the open, as a
      // missing data file is later created in this same directory.
      QDir().mkpath(nativeDir);
    }
    status = control->Open();
  }

  // Has to stand before the general check, which takes the same status when the control has no
  // error text.
  if (status == B_DIRECTORY_ERROR && !control->ErrorText().isEmpty()) {
    // The dictionary could not be read: that is the cause to name, not the drive settings.
    Messages::MessageDlg(QStringLiteral("Das Datenlexikon in %1 kann nicht gelesen werden.\r\r").arg(Shown(ddfPath)) +
                             control->ErrorText() + QStringLiteral("\r\rDateiname: ") + fileName.toLower() +
                             QStringLiteral("\rStatus: ") + QString::number(status),
                         TMsgDlgType::mtError, mbOK);
    return false;
  }
  // These errors end only this open; the program goes on, and the message is therefore built
  // without the halting sentence.
  if (status == B_INVALID_FILE_NAME || status == B_DIRECTORY_ERROR) {
    Messages::MessageDlg(FileErrorText(groupDir.toLower(), fileName.toLower(), status, false), TMsgDlgType::mtError,
                         mbOK);
    return false;
  }
  // Success and refusals such as a locked file both leave here with true. Nothing below may run
  // for a file that exists, because it creates one at this location.
  if (status != B_FILE_NOT_FOUND) return result;

  // The file is missing.
  control->SetLocation(Native(groupDir + fileName));
  // A reorganisation copy is filled from the file it copies; default records in it would
  // collide with the real ones.
  const bool companyDefaults = IsCompanyFile(fileNumber) && mode != 1;
  // When the default file was written, the nested attempt has already opened it and its result is
  // final. Otherwise the code goes on to create an empty file.
  if (companyDefaults && !companyDefaultTried) {
    bool opened = false;
    if (CreateDefaultCompanyFile(mode, directory, control, fileNumber, tableDefinition, code, pageSizeNew,
                                 pageSizeOld, variableLength, &opened))
      return opened;
  }

  control->SetCreateFlag(cfBlankTruncation, false);
  // The flag and the parameter must agree: uncompressed files get false and 0, the others true and
  // 5.
  const bool uncompressed = IsCompanyFile(fileNumber) || fileNumber == 40;
  control->SetCreateFlag(cfDataCompression, !uncompressed);
  control->SetCompressionParameter(uncompressed ? 0 : 5);
  control->SetCreateFlag(cfKeyOnly, false);
  control->SetCreateFlag(cfPreAllocation, false);
  control->SetCreateFlag(cfVariableLength, variableLength);
  // The page size follows the form of the file name, not the mode: a name in the old form gets
  // pageSizeOld.
  control->SetPageSize(DataFileCatalogue::IsOldFormName(fileName) ? pageSizeOld : pageSizeNew);
  control->SetPreAllocatedPages(0);
  // Views that share a file create it with the one definition that has all of its keys.
  const QString creationTable = btrv::TDM_Btrieve::CreationTableName(unsigned(fileNumber));
  if (!creationTable.isEmpty()) control->SetTableName(creationTable);
  const servalo::dictionary::TTableDef* definition =
      servalo::dictionary::FindTableDefinition(control->TableName().toStdString());
  // The lookup uses the table name set just before, so the first record id belongs to the creation
  // table; without a definition it is 1.
  control->SetFirstRecordId(definition ? definition->FirstRecordId : 1);
  status = control->Create(0);
  // The control goes back to the caller's view before it opens the file, and also when the
  // creation failed.
  control->SetTableName(tableDefinition);
  // One status serves both steps, so the message below covers a failed creation as well as a
  // failed open.
  if (status == 0) status = control->Open();
  if (status != 0) {
    Messages::MessageDlg(FileErrorText(groupDir, fileName, status, true), TMsgDlgType::mtError, mbOK);
    Halt(1);
    // Reached only when a halt hook is set and has returned.
    return false;
  }

  // Reached when the complete default file could not be written, or when the file was still
  // missing after that.
  if (companyDefaults) {
    // The empty company file gets its three records through the view that holds them.
    int insertStatus = 0;
    bool inserted = false;
    // A control that already shows FIR_Table inserts the records itself and has its buffer cleared
    // afterwards; any other view needs a second control on the same file.
    if (tableDefinition.compare(QLatin1String("FIR_Table"), Qt::CaseInsensitive) == 0) {
      inserted = servalo::dictionary::InsertDefaultCompanyRecords(*control, QDate::currentDate(), &insertStatus);
      control->ClearBuffer();
    } else {
      TVAccess fir;
      fir.SetRefreshLocations(false);
      fir.SetRequireOpen(true);
      // Dictionary path and location are taken from the open control, so both controls work on the
      // same file.
      fir.SetDdfPath(control->DdfPath());
      fir.SetTableName(QStringLiteral("FIR_Table"));
      fir.SetLocation(control->Location());
      insertStatus = fir.Open();
      if (insertStatus == 0) inserted = servalo::dictionary::InsertDefaultCompanyRecords(fir, QDate::currentDate(), &insertStatus);
      fir.Close();
    }
    // A failed insert is only reported: the file exists and the control is open, so the result
    // stays true.
    if (!inserted) Messages::MessageDlg(DefaultCompanyFailedText, TMsgDlgType::mtError, mbOK);
  }
  return result;
}

// The return value tells whether the file was written, *opened whether the reopening succeeded.
// With false, *opened is left unchanged.
bool TForm_Controll::CreateDefaultCompanyFile(int mode, const QString& directory, TVAccess* control, int fileNumber,
                                              const QString& tableDefinition, const QString& code, int pageSizeNew,
                                              int pageSizeOld, bool variableLength, bool* opened) {
  bool written = false;
  try {
    QString error;
    written = servalo::dictionary::WriteDefaultCompanyFile(control->DdfPath(), control->Location(),
                                                           QDate::currentDate(), &error);
  } catch (...) {
    // An exception while writing counts as a plain failure, so the caller can still fall back to
    // an empty file.
    written = false;
  }
  if (!written) {
    Messages::MessageDlg(DefaultCompanyFailedText, TMsgDlgType::mtError, mbOK);
    return false;
  }
  Messages::MessageDlg(QStringLiteral("Es wurde kein Firmenstamm gefunden. Daher hat das Programm\r\n"
                                      "einen Firmenstamm mit Standardwerten erzeugt."),
                       TMsgDlgType::mtInformation, mbOK);
  // Passing true keeps a file that is still missing from leading back into this method.
  const bool ok = OpenDataFileAttempt(mode, directory, control, fileNumber, tableDefinition, code, pageSizeNew,
                                      pageSizeOld, variableLength, true);
  if (opened) *opened = ok;
  return true;
}

QString TForm_Controll::DataFileName(int fileNumber, const QString& code) const {
  // The directory goes by NameGroup, whereas opening goes by OpenGroup; a change to one grouping
  // has to be checked against the other.
  const QString dir = DataFileCatalogue::GroupDirectoryOrDataRoot(DataFileCatalogue::NameGroup(fileNumber));
  return Native(dir + DataFileCatalogue::FileName(code));
}

// Asks the engine first, then the file system, and only then removes; each step runs only if the
// one before found no obstacle.
bool TForm_Controll::DeleteFileChecked(const QString& fileName) {
  const QString native = Native(fileName);
  // Returns without a message, unlike the in-use case. The check also matters below, since opening
  // a missing file with ReadWrite would create it.
  if (native.isEmpty() || !QFileInfo(native).isFile()) return false;
  bool inUse = HeldByEngine(native);
  if (!inUse) {
    // The block closes the file before the removal; on Windows an open handle would make the
    // removal fail.
    QFile f(native);
    inUse = !f.open(QIODevice::ReadWrite);
  }
  // A removal that fails for whatever reason is reported with the same in-use warning.
  if (!inUse) inUse = !QFile::remove(native);
  if (inUse) {
    Messages::MessageDlg(QStringLiteral("Die Datei: ") + Shown(fileName) + QStringLiteral("\r") +
                             QStringLiteral(" kann nicht gelöscht werden!") + QStringLiteral("\r") +
                             QStringLiteral("evtl. noch von einem anderen Arbeitsplatz in Nutzung!"),
                         TMsgDlgType::mtWarning, mbOK);
    return false;
  }
  return true;
}
