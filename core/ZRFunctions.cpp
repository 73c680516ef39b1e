/*
 * Gathers free helper functions that sit between the program's Windows-style names and settings
 * and the Qt system the program runs on. File routines pass a stored name through Native, which
 * turns it into a path of this system, and treat an empty result as no such place. The document
 * and lock-file routines read the shared BTRVI settings (Pfad, RootPath, DataDir, MultiUser), so
 * these must be filled before the first call. The one state kept here is the replaceable log-off
 * handler. Lock files pair up: a successful AcquireLockFile is undone by ReleaseLockFile with the
 * same name.
 */
#include "ZRFunctions.h"

#include "BTRVIParams.h"
#include "GermanFormat.h"
#include "Messages.h"
#include "TPathHelper.h"
#include "TPrinters.h"
#include "TRegionalSettings.h"
#include "TRegistry.h"
#include "TShell.h"
#include "TSpecialFolders.h"
#include "TSystemInfo.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <memory>

namespace ZRFunctions {
namespace {

// Returns a reference to a function-local static, so SetLogoffHandler replaces the default by
// assigning to it and AskLogoffOrRestart sees the new one.
std::function<void()>& LogoffHandler() {
  static std::function<void()> handler = [] {
    // The desktop session of the user ends; the session manager asks open programs to close.
    const QString session = QProcessEnvironment::systemEnvironment().value(QStringLiteral("XDG_SESSION_ID"));
    // A process started outside a login session has no session id; then nobody is logged off.
    if (!session.isEmpty())
      QProcess::startDetached(QStringLiteral("loginctl"), {QStringLiteral("terminate-session"), session});
  };
  return handler;
}

// A colon in second place, two leading backslashes or a leading slash make a path absolute. One
// leading backslash does not: "\data" counts as relative and is joined to RootPath.
bool IsAbsoluteStored(const QString& path) {
  const bool drive = path.size() >= 2 && path[1] == QLatin1Char(':');
  return drive || path.startsWith(QLatin1String("\\\\")) || path.startsWith(QLatin1Char('/'));
}

// Cuts behind the last separator of either kind, so "c:\a/b.doc" gives "b.doc". Without a
// separator both searches give -1 and mid(0) returns the whole name.
QString BareFileName(const QString& name) {
  const int cut = std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')));
  return name.mid(cut + 1);
}

// One resolving pass, in lower case. Folder and name are joined as they stand, so a folder kept in
// Pfad[5] has to bring its own trailing separator.
QString DocumentPathOnce(const QString& name) {
  const QString n = name.toLower();
  if (IsAbsoluteStored(n)) return n;
  // The company record keeps the folder blank-padded; a blank one is the default folder.
  const QString p5 = BTRVI::Pfad[5].trimmed();
  QString dir;
  if (p5.isEmpty())
    dir = BTRVI::RootPath + QStringLiteral("DATA\\DOC\\");
  else if (IsAbsoluteStored(p5))
    dir = p5;
  else
    dir = BTRVI::RootPath + p5;
  return (dir + n).toLower();
}

// Detects a relative name that already held the default folder: "data\doc\a.doc" under the root
// "c:\z\" becomes "c:\z\data\doc\data\doc\a.doc". Slashes are unified first so that either
// spelling is found.
bool HasDoubledDocumentDir(const QString& path) {
  QString p = path.toLower();
  p.replace(QLatin1Char('/'), QLatin1Char('\\'));
  return p.contains(QLatin1String("data\\doc\\data\\doc"));
}

// An empty path stays empty; with a separator added it would turn from "no folder" into the root
// directory.
QString WithSeparator(QString path) {
  if (!path.isEmpty() && !path.endsWith(QLatin1Char('/')) && !path.endsWith(QLatin1Char('\\')))
    path += QLatin1Char('/');
  return path;
}

// The native path of a Windows-style name from the program's state (DataDir, RootPath).
QString Native(const QString& path) {
  // A path that starts with a slash and has no backslash is taken as native already and is not
  // mapped again.
  if (path.startsWith(QLatin1Char('/')) && !path.contains(QLatin1Char('\\'))) return path;
  return TPathHelper::NativePath(path);
}

// Returning true from an event filter stops the delivery, so no widget sees the key.
// FlushKeyboardMessages installs it on the application for a single round of event processing.
class TKeyEater : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
      case QEvent::KeyRelease:
        return true;
      case QEvent::ShortcutOverride:
        // Accepted, so that the key is no shortcut either and reaches the eater as a key press.
        event->accept();
        return true;
      default:
        return false;
    }
  }
};

}  // namespace

// Names and values are compared as exact text by CheckGermanRegionalSettings, so "H:mm:ss" in
// place of "HH:mm:ss" already counts as a difference. The list is built on the first call and
// shared afterwards.
const QList<QPair<QString, QString>>& GermanRegionalValues() {
  static const QList<QPair<QString, QString>> values = {
      {"iCountry", "49"}, {"iCurrDigits", "2"}, {"iCurrency", "3"}, {"iDate", "1"}, {"iDigits", "2"},
      {"iLZero", "1"}, {"iMeasure", "0"}, {"iNegCurr", "8"}, {"iTime", "1"}, {"iTLZero", "1"},
      {"Locale", "00000407"}, {"LocaleName", "de-DE"}, {"s1159", ""}, {"s2359", ""},
      {"sCountry", "Deutschland"}, {"sCurrency", QString(QChar(0x20AC))}, {"sDate", "."}, {"sDecimal", ","},
      {"sLanguage", "DEU"}, {"sList", ";"}, {"sLongDate", "dddd, d. MMMM yyyy"}, {"sShortDate", "dd.MM.yyyy"},
      {"sThousand", "."},
      {"sTime", ":"}, {"sTimeFormat", "HH:mm:ss"}, {"iTimePrefix", "0"}, {"sMonDecimalSep", ","},
      {"sMonThousandSep", "."}, {"iNegNumber", "1"}, {"sNativeDigits", "0123456789"}, {"NumShape", "1"},
      {"iCalendarType", "1"}, {"iFirstDayOfWeek", "0"}, {"iFirstWeekOfYear", "2"}, {"sGrouping", "3;0"},
      {"sMonGrouping", "3;0"}, {"sPositiveSign", ""}, {"sNegativeSign", "-"},
  };
  return values;
}

// True means that the user was asked and the question was dealt with; written then tells the two
// answers apart. True with written false is a refusal, and ending the program is left to the
// caller. False means that no value differs, the key is missing or the registry failed.
bool CheckGermanRegionalSettings(bool& written) {
  written = false;
  bool result = false;
  const QString key = QStringLiteral("\\") + QLatin1String(TRegionalSettings::InternationalKey);
  try {
    TRegistry reg(HKEY_CURRENT_USER);
    if (!reg.KeyExists(key)) return false;
    if (!reg.OpenKey(key, false)) return false;
    bool allEqual = true;
    // One difference is enough to ask, so reading stops at the first.
    for (const auto& v : GermanRegionalValues())
      if (reg.ReadString(v.first) != v.second) {
        allEqual = false;
        break;
      }
    if (allEqual) {
      reg.CloseKey();
      return false;
    }
    if (Messages::AskYesNo(QStringLiteral("Orvilan hat festgestellt, dass die Gebietsschemaparameter\rfür Deutschland "
                                          "angepasst werden müssen.\r\rSoll diese Anpassung jetzt durchgeführt werden?"))) {
      // Values that already match are not written again. Both result flags are set after the loop,
      // so an exception during a write leaves them false although earlier values may already be
      // stored.
      for (const auto& v : GermanRegionalValues())
        if (reg.ReadString(v.first) != v.second) reg.WriteString(v.first, v.second);
      written = true;
      result = true;
    } else {
      Messages::ShowInformation(QStringLiteral("Orvilan wird jetzt beendet!"));
      result = true;
    }
    reg.CloseKey();
  } catch (const ERegistryException&) {
    // The start goes on with what was reached.
  }
  return result;
}

// An empty handler is replaced by one that does nothing, which turns log-off off and keeps the
// stored function callable.
void SetLogoffHandler(std::function<void()> handler) {
  LogoffHandler() = handler ? std::move(handler) : std::function<void()>([] {});
}

void AskLogoffOrRestart(const QString& what) {
  // The program always runs on a system of the NT kind: the user is logged off.
  if (Messages::AskYesNo(QStringLiteral("Damit die ") + what +
                         QStringLiteral(" wirksam werden,\r\nmuss Windows einige Einstellungen neu laden.\r\nDazu wird "
                                        "der aktuelle Benutzer abgemeldet.\r\n\r\nAbmeldevorgang jetzt durchführen?")))
    if (LogoffHandler()) LogoffHandler()();
}

// The kind selects the source: 0 to 17 come from the user's shell-folder key, 18 to 21 directly
// from TSpecialFolders, 22 to 27 from the machine's current-version key. EnsureShellFolderValues
// has to run before the registry is read. A registry error gives an empty text, as an unknown kind
// does.
QString GetSpecialFolder(uint8_t kind) {
  if (kind > 27) return QString();
  if (kind >= 18 && kind <= 21) return WithSeparator(TSpecialFolders::Path(kind));
  TSpecialFolders::EnsureShellFolderValues();
  try {
    TRegistry reg(kind <= 17 ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE);
    const QString key = QLatin1String(kind <= 17 ? TSpecialFolders::ShellFoldersKey : TSpecialFolders::CurrentVersionKey);
    if (!reg.OpenKey(key, true)) return QString();
    return WithSeparator(reg.ReadString(TSpecialFolders::ValueName(kind)));
  } catch (const ERegistryException&) {
    return QString();
  }
}

// Going to the 1st, one month on and one day back needs no month lengths: in February 2024 the
// steps are 1 February, 1 March, 29 February. December passes into the next year the same way.
TDateTime LastDayOfCurrentMonth() {
  const QDate today = QDate::currentDate();
  return DateTimeUtil::FromQDate(QDate(today.year(), today.month(), 1).addMonths(1).addDays(-1));
}

// Fields count from 1. "a;b" becomes "a;b;" and splits into "a", "b" and an empty piece, so index
// 2 gives "b" and index 3 nothing. An empty field and a missing one look the same to the caller.
QString GetToken(const QString& text, const QString& separator, int index) {
  if (index < 1 || separator.isEmpty()) return QString();
  const QStringList fields = (text + separator).split(separator);
  // The appended separator leaves one empty piece at the end that is no field.
  if (index > fields.size() - 1) return QString();
  return fields[index - 1];
}

// The result is in lower case even when no folder was removed. With the folder "data\doc\" the
// name "DATA\DOC\Brief.doc" gives "brief.doc".
QString StripDocumentDir(const QString& name) {
  const QString n = name.toLower();
  const QString dir = BTRVI::Pfad[5].toLower();
  if (!dir.isEmpty() && n.startsWith(dir)) return n.mid(dir.size());
  return n;
}

QString DocumentPath(const QString& name) {
  QString result = DocumentPathOnce(name);
  // A name that already carried the document directory: only its file name counts. Once is
  // enough; a document directory that itself holds the doubled part stays as it is.
  if (HasDoubledDocumentDir(result)) result = DocumentPathOnce(BareFileName(name));
  return result.toLower();
}

// Only the file name is searched for a dot, so "c:\v1.2\brief" still gets the extension. A name
// that merely ends in a dot is left alone.
QString AddDocExtension(const QString& name) {
  const QString bare = BareFileName(name);
  if (bare.contains(QLatin1Char('.'))) return name;
  return name + QStringLiteral(".doc");
}

TDateTime GetFileDateTime(const QString& fileName) {
  const QFileInfo info(Native(fileName));
  if (!info.exists()) return 0;
  return DateTimeUtil::FromQDateTime(info.lastModified());
}

// The part behind the last separator is a wildcard pattern, and the first match in name order
// supplies the size. Directories and hidden entries can match too. A path that ends in a separator
// has no pattern and gives -1.
int64_t GetFileSize(const QString& path) {
  const int cut = std::max(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
  const QString pattern = path.mid(cut + 1);
  QString dir = cut < 0 ? QStringLiteral(".") : path.left(cut + 1);
  // Only the folder is translated; the pattern goes to QDir with its wildcards untouched. Without
  // a separator the current directory is searched.
  if (cut >= 0) dir = Native(dir);
  if (dir.isEmpty() || pattern.isEmpty()) return -1;
  const QFileInfoList found = QDir(dir).entryInfoList(
      {pattern}, QDir::Files | QDir::Dirs | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
  if (found.isEmpty()) return -1;
  return found.first().size();
}

// The subtype is checked against the table's last index before it is used, 10 for drivers and 3
// for fonts; beyond that the text is empty. For type 5 it is shown as eight hexadecimal digits, 42
// as "0000002A".
QString FileKindText(uint32_t fileType, uint32_t fileSubtype) {
  static const char* const Drivers[] = {"Unknown Driver",  "Printer Driver", "Keyboard Driver", "Language Driver",
                                        "Display Driver",  "Mouse Driver",   "Network Driver",  "System Driver",
                                        "InstallableDriver", "Sound Driver", "Communications Driver"};
  static const char* const Fonts[] = {"Unknown Font", "Raster Font", "Vector Font", "Truetype Font"};
  switch (fileType) {
    case 0: return QStringLiteral("Unknown");
    case 1: return QStringLiteral("Application");
    case 2: return QStringLiteral("DLL");
    case 3: return fileSubtype <= 10 ? QString::fromLatin1(Drivers[fileSubtype]) : QString();
    case 4: return fileSubtype <= 3 ? QString::fromLatin1(Fonts[fileSubtype]) : QString();
    case 5: return QStringLiteral("Virtual Defice Identifier = ") + QStringLiteral("%1").arg(fileSubtype, 8, 16, QLatin1Char('0')).toUpper();
    case 7: return QStringLiteral("Static-link Library");
    default: return QString();
  }
}

// Integer division cuts off fractions: 1536 gives 1 KB, 1048575 gives 1023 KB and 1048576 gives 1
// MB. MB is the largest unit, so bigger files just show more of them.
QString SizeShortText(int64_t size) {
  const QLocale german = GermanFormat::Locale();
  const int64_t kb = size / 1024;
  if (kb >= 1024) return german.toString(static_cast<qlonglong>(kb / 1024)) + QStringLiteral(" MB");
  if (size < 1024) return german.toString(static_cast<qlonglong>(size)) + QStringLiteral(" Bytes");
  return german.toString(static_cast<qlonglong>(kb)) + QStringLiteral(" KB");
}

// The record is reset first, so nothing of an earlier file survives. The type name is filled in
// even for a file that does not exist, while size and date then stay 0.
void GetFileVersionInfo(const QString& fileName, TFileVersionInfo& info) {
  info = TFileVersionInfo();
  const QString path = Native(fileName);
  info.FileTypeName = TShell::FileTypeName(path.isEmpty() ? fileName : path).left(80);
  // Programs and libraries of this system carry no version resource: the version strings,
  // flags and the file kind stay empty.
  const QFileInfo file(path);
  if (!path.isEmpty() && file.exists()) {
    info.Size = file.size();
    info.SizeText = GermanFormat::Locale().toString(static_cast<qlonglong>(info.Size)) + QStringLiteral(" Bytes");
    info.SizeShortText = SizeShortText(info.Size);
    info.FileDate = DateTimeUtil::FromQDateTime(file.lastModified());
  }
}

// Characters are replaced one for one, so the length stays. "a.b" and "a:b" both become "a_b", and
// such names therefore share one lock file.
QString CleanedFileName(const QString& name) {
  static const QString Bad = QStringLiteral(";:.,ß?\\/+*");
  QString result = name;
  for (QChar& c : result)
    if (Bad.contains(c)) c = QLatin1Char('_');
  return result;
}

void CleanFileName(QString& name) { name = CleanedFileName(name); }

// True means the caller may go on, which without multi-user operation or with an empty name needs
// no file. False means the lock is taken; other failures throw. The file's existence is the lock,
// not an open handle: QFile closes it on return and it stays until ReleaseLockFile.
bool AcquireLockFile(const QString& name) {
  if (!BTRVI::MultiUser || name.isEmpty()) return true;
  const QString path = Native(BTRVI::DataDir + CleanedFileName(name) + QStringLiteral(".TMP"));
  if (path.isEmpty())
    throw EFCreateError(QStringLiteral("Die Datei %1 kann nicht erstellt werden")
                            .arg(TPathHelper::DisplayPath(BTRVI::DataDir + CleanedFileName(name) + ".TMP")));
  QFile file(path);
  if (file.exists()) return false;
  // Created only when it does not exist: of two workstations asking at once one gets it.
  if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return true;
  // The file may have appeared between the check above and the opening. That is a lock lost to
  // another workstation and no error.
  if (QFile::exists(path)) return false;
  throw EFCreateError(QStringLiteral("Die Datei %1 kann nicht erstellt werden. %2").arg(path, file.errorString()));
}

// Must build the path exactly as AcquireLockFile does. Nothing records who created the file, so
// call this only after an acquire that returned true. Without multi-user operation false just
// means there was nothing to remove.
bool ReleaseLockFile(const QString& name) {
  if (!BTRVI::MultiUser || name.isEmpty()) return false;
  const QString path = Native(BTRVI::DataDir + CleanedFileName(name) + QStringLiteral(".TMP"));
  if (path.isEmpty() || !QFile::exists(path)) return false;
  return QFile::remove(path);
}

// The flags are bits and can be combined. Replacing "a" by "b" in "aAa" gives "bAa" with 0, "bAb"
// with 1 and "bbb" with 3. An empty search text would match at every position and is returned
// early.
QString ReplaceText(const QString& text, const QString& search, const QString& replacement, int flags) {
  if (search.isEmpty()) return text;
  const Qt::CaseSensitivity cs = (flags & 2) ? Qt::CaseInsensitive : Qt::CaseSensitive;
  if (flags & 1) {
    QString result = text;
    return result.replace(search, replacement, cs);
  }
  const int at = text.indexOf(search, 0, cs);
  if (at < 0) return text;
  return text.left(at) + replacement + text.mid(at + search.size());
}

// True says that the dialog was shown, not that the user confirmed it.
bool ShowPrinterProperties(const QString& printerName) {
  if (!QPrinterInfo::availablePrinterNames().contains(printerName)) return false;
  QPrinter printer(QPrinterInfo::printerInfo(printerName));
  QPageSetupDialog dialog(&printer);
  dialog.exec();
  return true;
}

// Works in two steps: key events already posted inside Qt are removed, then those still waiting in
// the window system are fetched and swallowed. The second step also delivers other pending events,
// such as timers and repaints, so their handlers can run before this returns.
void FlushKeyboardMessages() {
  if (!QCoreApplication::instance()) return;
  QCoreApplication::removePostedEvents(nullptr, QEvent::KeyPress);
  QCoreApplication::removePostedEvents(nullptr, QEvent::KeyRelease);
  QCoreApplication::removePostedEvents(nullptr, QEvent::ShortcutOverride);
  // Key events still queued by the window system are delivered into an eater.
  TKeyEater eater;
  QCoreApplication::instance()->installEventFilter(&eater);
  QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers);
  QCoreApplication::instance()->removeEventFilter(&eater);
}

// The tooltip repeats the text, so a name too long for the label can still be read.
void ShowCurrentPrinter(QLabel* label) {
  if (!label) return;
  const QString current = TPrinters::CurrentPrinter();
  const QString text = current.isEmpty() ? QStringLiteral("(Kann Drucker nicht ermitteln)") : current;
  label->setText(text);
  label->setToolTip(text);
}

QString GetFileTypeName(const QString& fileName) {
  if (fileName.isEmpty()) return QString();
  const QString path = Native(fileName);
  return TShell::FileTypeName(path.isEmpty() ? fileName : path);
}

// A path without a native form is refused here and never reaches the trash call.
bool DeleteToRecycleBin(const QString& path) {
  const QString native = Native(path);
  if (native.isEmpty()) return false;
  return TShell::MoveToTrash(native);
}

// The last character is bit 0, so "101" gives 4 + 1 = 5. Characters other than "1" count as zero
// but keep their place. The remainder by 32 keeps the shift within the type's width, and 32 ones
// give -1.
int32_t BinStrToInt(const QString& text) {
  uint32_t value = 0;
  const int n = text.size();
  for (int i = 0; i < n; ++i)
    if (text[i] == QLatin1Char('1')) value += 1u << ((n - 1 - i) % 32);
  return static_cast<int32_t>(value);
}

// Leading zeros are dropped in whole groups of eight: 5 gives "00000101" and 256 gives
// "0000000100000000". Negative numbers keep all 32 digits because the top bit is set.
QString IntToBinStr(int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  QString s;
  for (int bit = 31; bit >= 0; --bit) s += (v >> bit) & 1u ? QLatin1Char('1') : QLatin1Char('0');
  // Zero leaves before the trimming and so keeps all 32 digits.
  if (v == 0) return s;
  while (s.size() > 8 && s.startsWith(QLatin1String("00000000"))) s.remove(0, 8);
  return s;
}

// Indexes 1 to 11 map to themselves and 12 to 19 to 14 to 21, so the types 12 and 13 never result.
// Any other index gives 0.
uint8_t FieldTypeByIndex(int index) {
  if (index >= 1 && index <= 11) return static_cast<uint8_t>(index);
  if (index >= 12 && index <= 19) return static_cast<uint8_t>(index + 2);
  return 0;
}

void GetOSVersionInfo(TOSVersionInfo& info) {
  // The system is not Windows: no Windows version numbers, the system's own name as the
  // service-pack text.
  info = TOSVersionInfo();
  info.OSVersionInfoSize = 156;
  info.PlatformId = 2;
  info.CSDVersion = TSystemInfo::OSName();
}

// Builds name, edition and service-pack text in turn; the edition is added for platform 2 only.
// Version 6.1 on a workstation with suite bit 0x200 and "Service Pack 1" gives "Windows 7 Home
// Edition Service Pack 1". The final trim removes the blank left by an empty service-pack text.
QString WindowsVersionName(const TOSVersionInfo& info) {
  QString name = QStringLiteral("Unbekannte Windows-Version");
  const uint32_t major = info.MajorVersion, minor = info.MinorVersion;
  const bool workstation = info.ProductType == 1;
  if (info.PlatformId == 0) {
    name = QStringLiteral("Win32s");
  } else if (info.PlatformId == 1) {
    if (major == 4 && minor == 0) name = QStringLiteral("Windows 95");
    else if (major == 4 && minor == 10) name = QStringLiteral("Windows 98");
    else if (major == 4 && minor == 90) name = QStringLiteral("Windows Millennium Edition");
  } else if (info.PlatformId == 2) {
    if (major == 4 && minor == 0) name = QStringLiteral("Windows NT");
    else if (major == 5 && minor == 0) name = QStringLiteral("Windows 2000");
    else if (major == 5 && minor == 1) name = QStringLiteral("Windows XP");
    else if (major == 5 && minor == 2) {
      // Several systems share version 5.2, so the order decides: the R2 mark wins over the
      // workstation type, and that over the suite mask.
      if (info.ServerR2) name = QStringLiteral("Windows Server 2003 \"R2\"");
      else if (workstation) name = QStringLiteral("Windows XP x64");
      else if (info.SuiteMask == 0x8000) name = QStringLiteral("Windows Home Server");
      else name = QStringLiteral("Windows Server 2003");
    } else if (major == 6 && minor == 0) {
      name = workstation ? QStringLiteral("Windows Vista") : QStringLiteral("Windows Server 2008");
    } else if (major == 6 && minor == 1) {
      name = workstation ? QStringLiteral("Windows 7") : QStringLiteral("Windows Server 2008 R2");
    }
    name += (info.SuiteMask & 0x200) ? QStringLiteral(" Home Edition") : QStringLiteral(" Professional");
  }
  return (name + QLatin1Char(' ') + info.CSDVersion).trimmed();
}

// With the record filled above, major version 0 matches no name, so the text starts with
// "Unbekannte Windows-Version Professional" and ends with the system's own name.
QString GetWindowsVersionName() {
  TOSVersionInfo info;
  GetOSVersionInfo(info);
  return WindowsVersionName(info);
}

bool HasFreeMemory(uint64_t bytes) {
  // Always the 64-bit figure: the classic 32-bit one reads more than 2 GB as a negative number.
  return TSystemInfo::HasFreeMemory(bytes);
}

}  // namespace ZRFunctions
