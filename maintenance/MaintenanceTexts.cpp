/*
 * Turns the names stored in maintenance records into paths in the documents directory, and creates
 * empty contract documents there. DocumentsDir supplies the folder that the other functions take
 * as a parameter; an empty folder means it cannot be used and leads to a message or a refusal.
 * Results come back as small structs in which an empty name gives neither a value nor a message,
 * so callers can tell "nothing entered" from "refused".
 */
#include "MaintenanceTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include "BTRVIParams.h"
#include "DocumentLinkRules.h"
#include "FormControll.h"
#include "TPathHelper.h"

namespace MaintenanceTexts {
namespace {

// An empty folder stays empty: adding "/" would turn "cannot be used" into the root of the file
// system.
QString WithSlash(QString dir) {
  if (!dir.isEmpty() && !dir.endsWith(QLatin1Char('/'))) dir += QLatin1Char('/');
  return dir;
}

// Backslash and colon count on every platform, so "SUB\X" and "C:X" are both treated as carrying a
// directory.
bool HasDirectoryPart(const QString& name) {
  return name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char(':'));
}

// The file of that name in the folder, an existing one found without regard to letter case (the
// names come from Windows workstations); empty when it would not lie inside the folder.
QString InFolder(const QString& folder, const QString& name) {
  // The exact name wins if it exists. If the search without regard to case finds nothing either,
  // the exact path is still returned, which is what a new file needs.
  const QString exact = TPathHelper::FileInFolder(folder, name);
  if (exact.isEmpty() || QFileInfo::exists(exact)) return exact;
  const QString resolved = TPathHelper::ResolveInside(folder, TPathHelper::CleanName(name));
  return !resolved.isEmpty() && QFileInfo::exists(resolved) ? resolved : exact;
}

bool EndsWithTxw(const QString& name) { return name.endsWith(QLatin1String(".TXW"), Qt::CaseInsensitive); }

}  // namespace

QString DocumentsDir(const QString& pfad5, const QString& rootPath) {
  const QString stored = pfad5.trimmed();
  const QString root = WithSlash(rootPath.isEmpty() ? TPathHelper::RootDir() : rootPath);
  if (stored.isEmpty()) {
    const QString native = TPathHelper::NativePath(QStringLiteral("DATA\\DOC\\"), root);
    // Only the default folder has this fallback. For a stored path an empty result is passed on,
    // and callers report it as unusable.
    return WithSlash(native.isEmpty() ? root + QStringLiteral("DATA/DOC/") : native);
  }
  return WithSlash(TPathHelper::NativePath(stored, root));
}

QString DocumentsDir() { return DocumentsDir(BTRVI::Pfad[5], BTRVI::RootPath); }

QString UnusableDirText(const QString& pfad5) {
  return QStringLiteral("Das Dokumentenverzeichnis \"%1\" kann auf diesem Rechner nicht verwendet werden.").arg(pfad5.trimmed());
}

QString SiteNotesName(const QString& info) {
  const QString name = info.trimmed();
  return name.isEmpty() ? QString() : name + QStringLiteral(".TXW");
}

QString DeviceNotesName(const QString& project, const QString& site, const QString& device) {
  // Each part is trimmed before it is brought to its width, so stray blanks cannot shift the
  // columns. Project "12", site "1" and device "3" give "12  1   3  .TXW", with 11 characters
  // before the extension.
  return TForm_Controll::LeftJustify(project.trimmed(), 4) + TForm_Controll::LeftJustify(site.trimmed(), 4) +
         TForm_Controll::LeftJustify(device.trimmed(), 3) + QStringLiteral(".TXW");
}

QString NotesOutsideText() {
  return QStringLiteral("Die Notizdatei muss im Dokumentenverzeichnis liegen und darf höchstens 8 Zeichen lang sein.");
}

TInfoResult InfoFromEditedName(const QString& editedName, const QString& documentsDir) {
  TInfoResult r;
  const QString edited = editedName.trimmed();
  // Not Ok and without a message: nothing was edited, so there is nothing to tell the user.
  if (edited.isEmpty()) return r;
  const QString path = QDir::isAbsolutePath(edited) ? edited : WithSlash(documentsDir) + edited;
  QString name = QFileInfo(path).fileName();
  // Removes one extension only and before the length test, so "NOTES123.TXW" passes with its 8
  // characters and "A.TXW.TXW" becomes "A.TXW".
  if (EndsWithTxw(name)) name.chop(4);
  // The file must lie directly in the folder; one in a subfolder is refused too. The empty folder
  // is excluded first because a relative name would otherwise be resolved against the working
  // directory.
  const bool inside = !documentsDir.isEmpty() &&
                      QDir::cleanPath(QFileInfo(path).absolutePath()) == QDir::cleanPath(QFileInfo(documentsDir).absoluteFilePath());
  if (!inside || name.isEmpty() || name.size() > 8) {
    r.Message = NotesOutsideText();
    return r;
  }
  r.Ok = true;
  r.Info = name;
  return r;
}

QString OpenFailedText(const QString& path) {
  return QStringLiteral("Die Datei \"%1\" konnte nicht geöffnet werden.").arg(QDir::toNativeSeparators(path));
}

QString OutsideText(const QString& name) {
  return QStringLiteral("Der Name \"%1\" führt aus dem Dokumentenverzeichnis heraus und wird nicht geöffnet.").arg(name);
}

// Three kinds of name take separate routes to a path, then share the same tests. Only a bare name
// gets the extension: "REPORT" becomes "REPORT.RTF", while "SUB/REPORT.DOC" stays as written.
TDocumentPath ContractDocumentPath(const QString& name, const QString& documentsDir) {
  TDocumentPath r;
  const QString text = name.trimmed();
  if (text.isEmpty()) return r;
  if (documentsDir.isEmpty()) {
    r.Message = UnusableDirText(BTRVI::Pfad[5]);
    return r;
  }
  QString path;
  if (!HasDirectoryPart(text)) {
    path = InFolder(documentsDir, text + QStringLiteral(".RTF"));
  } else if (QDir::isAbsolutePath(text)) {
    path = TPathHelper::IsInside(documentsDir, text) ? QDir::cleanPath(text) : QString();
  } else {
    path = TPathHelper::ResolveInside(documentsDir, text);
  }
  // Repeated for all three routes, so a path is checked in its final form whichever way it was
  // built.
  if (path.isEmpty() || !TPathHelper::IsInside(documentsDir, path)) {
    r.Message = OutsideText(text);
    return r;
  }
  // Tested on the resolved path, since a name with a directory part brings its own extension.
  if (DocumentLinkRules::IsProgram(path)) {
    r.Message = DocumentLinkRules::ProgramRefusedText(QDir::toNativeSeparators(path));
    return r;
  }
  r.Path = path;
  return r;
}

TDocumentPath NewContractDocumentPath(const QString& name, const QString& documentsDir) {
  TDocumentPath r;
  const QString text = name.trimmed();
  if (text.isEmpty()) return r;
  if (documentsDir.isEmpty()) {
    r.Message = UnusableDirText(BTRVI::Pfad[5]);
    return r;
  }
  // There is no branch for directory parts here: whatever the name holds goes through InFolder
  // with ".RTF" added.
  r.Path = InFolder(documentsDir, text + QStringLiteral(".RTF"));
  if (r.Path.isEmpty()) r.Message = OutsideText(text);
  return r;
}

// True means that a document exists afterwards, whether it was written here or was there before.
// The message pointer may be null.
bool CreateContractDocument(const QString& path, QString* message) {
  if (QFileInfo::exists(path)) return true;
  // The result is not needed: if the folder cannot be made, the open below fails and reports it.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  // NewOnly: a file another workstation wrote in the meantime is kept as it is.
  if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    // If the file appeared between the first test and the open, the open fails although the
    // document is there, which counts as success.
    if (QFileInfo::exists(path)) return true;
    if (message) *message = QStringLiteral("Die Datei \"%1\" kann nicht angelegt werden.").arg(QDir::toNativeSeparators(path));
    return false;
  }
  const QByteArray line = QByteArray(EmptyRtf) + "\r\n";
  // QFile buffers its output, so a full disk may show only at the flush. The partial file is
  // removed, because the next call would otherwise take it for an existing document.
  if (f.write(line) != line.size() || !f.flush()) {
    f.close();
    f.remove();
    if (message) *message = QStringLiteral("Die Datei \"%1\" kann nicht angelegt werden.").arg(QDir::toNativeSeparators(path));
    return false;
  }
  return true;
}

}  // namespace MaintenanceTexts
