#pragma once
// The program's small system routines: the check and correction of the regional settings the
// program needs, log-off, shell and special folders, the document directory, version data of a
// file, lock files between workstations, text replacement, printer helpers, the trash, texts of
// base-2 digits, the operating-system version and a free-memory test.

#include "DateTimeUtil.h"

#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <functional>
#include <stdexcept>

class QLabel;

// A lock file that could not be created.
class EFCreateError : public std::runtime_error {
 public:
  explicit EFCreateError(const QString& message) : std::runtime_error(message.toStdString()), FMessage(message) {}
  const QString& Message() const { return FMessage; }

 private:
  QString FMessage;
};

// Version data of a file.
struct TFileVersionInfo {
  QString FileTypeName;
  QString CompanyName, FileDescription, FileVersion, InternalName, LegalNotice, LegalTradeMarks,
      OriginalFileName, ProductName, ProductVersion, Comments, SpecialBuild, PrivateBuild;
  QString FileKind;
  QString SizeText;
  QString SizeShortText;
  bool IsDebug = false, IsPreRelease = false, IsSpecialBuild = false, IsPrivateBuild = false,
       IsPatched = false, IsInfoInferred = false;
  int64_t Size = 0;
  TDateTime FileDate = 0;
};

// The operating-system version record the version name is made from.
struct TOSVersionInfo {
  uint32_t OSVersionInfoSize = 156;
  uint32_t MajorVersion = 0;
  uint32_t MinorVersion = 0;
  uint32_t BuildNumber = 0;
  uint32_t PlatformId = 2;  // 0 Win32s, 1 Windows 9x, 2 NT line
  QString CSDVersion;       // the service-pack text
  uint16_t ServicePackMajor = 0, ServicePackMinor = 0;
  uint16_t SuiteMask = 0;
  uint8_t ProductType = 1;  // 1 workstation
  bool ServerR2 = false;    // the system metric of the R2 release
};

namespace ZRFunctions {

// The 38 regional values the program needs, in the order they are compared and written.
const QList<QPair<QString, QString>>& GermanRegionalValues();
bool CheckGermanRegionalSettings(bool& written);

// What log-off does (tests and the headless tools put their own in place).
void SetLogoffHandler(std::function<void()> handler);
void AskLogoffOrRestart(const QString& what);

// A special folder by kind (0-27), with a trailing separator; empty when the desktop has none.
QString GetSpecialFolder(uint8_t kind);
TDateTime LastDayOfCurrentMonth();
QString GetToken(const QString& text, const QString& separator, int index);
QString StripDocumentDir(const QString& name);
QString DocumentPath(const QString& name);
QString AddDocExtension(const QString& name);
TDateTime GetFileDateTime(const QString& fileName);  // 0 when the file cannot be read
int64_t GetFileSize(const QString& path);           // the first match of a name pattern; -1 none
void GetFileVersionInfo(const QString& fileName, TFileVersionInfo& info);
QString FileKindText(uint32_t fileType, uint32_t fileSubtype);
QString SizeShortText(int64_t size);
void CleanFileName(QString& name);
QString CleanedFileName(const QString& name);
// The marker file DataDir + the cleaned name + ".TMP", created in one step, so that two
// workstations can never both take it.
bool AcquireLockFile(const QString& name);
bool ReleaseLockFile(const QString& name);
// Flags: 1 all occurrences (else the first), 2 without regard to letter case.
QString ReplaceText(const QString& text, const QString& search, const QString& replacement, int flags);
bool ShowPrinterProperties(const QString& printerName);
void FlushKeyboardMessages();
void ShowCurrentPrinter(QLabel* label);
QString GetFileTypeName(const QString& fileName);
bool DeleteToRecycleBin(const QString& path);
int32_t BinStrToInt(const QString& text);
QString IntToBinStr(int32_t value);
uint8_t FieldTypeByIndex(int index);
void GetOSVersionInfo(TOSVersionInfo& info);
QString WindowsVersionName(const TOSVersionInfo& info);
QString GetWindowsVersionName();
bool HasFreeMemory(uint64_t bytes);

}  // namespace ZRFunctions
