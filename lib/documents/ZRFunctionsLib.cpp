/*
 * Turns register names into document files, describes the desktop's file types, and creates,
 * inspects and opens documents. A register name goes through AddDocExtension, DocumentPath and
 * TPathHelper::NativePath before anything touches the disk. BuildFileTypeTable packs one extension
 * into one string, and FileTypeField is what the column and lookup functions read it back with, so
 * writer and reader must agree on the field order. Opening with a chosen program refuses program
 * files first and only then gathers applications by MIME type. The functions keep no state between
 * calls.
 */
#include "ZRFunctionsLib.h"

#include "Messages.h"
#include "TDesktopApps.h"
#include "TPathHelper.h"
#include "TShell.h"
#include "ZRFunctions.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QMimeDatabase>
#include <QPushButton>
#include <QSet>
#include <QVBoxLayout>

namespace archivon::ZRFunctionsLib {

namespace {
const QString kFieldSep = QStringLiteral("?");
// Where each named field stands in an entry.
int FieldPosition(TFileTypeColumn column) {
  // The enumerator values are not positions: ftCommand is 2 but stands fourth, ftIdentifier is 4
  // but stands second. Casting the column to an index would swap those two. A new field order in
  // BuildFileTypeTable has to be repeated here.
  switch (column) {
    case ftExtension: return 1;
    case ftIdentifier: return 2;
    case ftDescription: return 3;
    case ftCommand: return 4;
  }
  return 0;
}
// Lower case and without the dot, because IsProgramFile lowers the suffix before it looks here; an
// entry with a capital would never match.
const QStringList kProgramTypes = {QStringLiteral("bat"), QStringLiteral("com"), QStringLiteral("dll"),
                                   QStringLiteral("exe"), QStringLiteral("inf"), QStringLiteral("pif"),
                                   QStringLiteral("reg"), QStringLiteral("scr"), QStringLiteral("vbs"),
                                   QStringLiteral("desktop")};

// The default application of a type, or of one of its aliases or parents (a text type opens
// in the editor of plain text); the generic byte type does not count.
TDesktopApp ApplicationOf(const QMimeType& type) {
  // The order of the names is the priority: the type itself, then its aliases, then its ancestors.
  // The first name with a default application wins, so a general parent type is asked only when
  // nothing closer has one.
  QStringList names{type.name()};
  names += type.aliases();
  names += type.allAncestors();
  for (const QString& name : names) {
    if (name == QLatin1String("application/octet-stream")) continue;
    const TDesktopApp app = TDesktopApps::DefaultApplication(name);
    if (!app.Id.isEmpty()) return app;
  }
  return {};
}

// Walks the same names as ApplicationOf but collects every application instead of stopping at the
// first. One registered for both a type and its parent is listed once, at the place of the closer
// type.
QList<TDesktopApp> ApplicationsOf(const QMimeType& type) {
  QList<TDesktopApp> apps;
  QSet<QString> ids;
  QStringList names{type.name()};
  names += type.aliases();
  names += type.allAncestors();
  for (const QString& name : names) {
    if (name == QLatin1String("application/octet-stream")) continue;
    for (const TDesktopApp& app : TDesktopApps::Applications(name))
      if (!ids.contains(app.Id)) {
        ids.insert(app.Id);
        apps << app;
      }
  }
  return apps;
}
}  // namespace

QString GetToken(const QString& text, const QString& separator, int index) {
  return ZRFunctions::GetToken(text, separator, index);
}

QString AddDocExtension(const QString& name) {
  // Without a separator both searches give -1, so the bare name starts at 0 and is the whole name.
  // Only this last part is searched for a dot, which keeps a dot in a folder name from passing as
  // an extension.
  const int cut = std::max(name.lastIndexOf(QLatin1Char('\\')), name.lastIndexOf(QLatin1Char('/')));
  const QString bare = name.mid(cut + 1);
  const int dot = bare.lastIndexOf(QLatin1Char('.'));
  // The difference counts the dot: "a.abcde" gives 7 - 1 = 6 and stays, "a.langename" gives 11 - 1
  // = 10 and becomes "a.langename.doc".
  if (dot < 0 || bare.size() - dot > 6) return name + QStringLiteral(".doc");
  return name;
}

QString DocumentPath(const QString& name) { return ZRFunctions::DocumentPath(name); }

QString StripDocumentDir(const QString& name) { return ZRFunctions::StripDocumentDir(name); }

QString DocumentFile(const QString& textname) {
  const QString trimmed = textname.trimmed();
  if (trimmed.isEmpty()) return QString();
  // The extension has to be on the name before the native path is resolved, otherwise "brief"
  // would be looked up instead of "brief.doc".
  return TPathHelper::NativePath(DocumentPath(AddDocExtension(trimmed)));
}

void BuildFileTypeTable(QStringList& table, const QString& include, const QString& exclude) {
  table.clear();
  QMimeDatabase db;
  QStringList candidates;
  if (!include.isEmpty()) {
    // Takes off the outer bars first, so "|.doc|.pdf|" becomes ".doc" and ".pdf" without empty
    // ends. Exclude is not consulted on this way.
    candidates = include.mid(1, include.size() - 2).split(QLatin1Char('|'));
  } else {
    QSet<QString> seen;
    for (const QMimeType& type : db.allMimeTypes())
      for (const QString& suffix : type.suffixes()) {
        const QString ext = QLatin1Char('.') + suffix;
        // The bars on both sides make this a match of whole extensions: with "|.docx|" excluded,
        // ".doc" is still taken.
        if (seen.contains(ext) || exclude.contains(QLatin1Char('|') + ext + QLatin1Char('|'))) continue;
        seen.insert(ext);
        candidates << ext;
      }
  }
  QSet<QString> listed;
  for (const QString& ext : candidates) {
    // An include list is the caller's text, so parts that are empty, lack the dot or are a lone
    // dot drop out here, and a repeated extension gets one entry.
    if (!ext.startsWith(QLatin1Char('.')) || ext.size() < 2 || listed.contains(ext)) continue;
    // Only the name is matched, so no such file has to exist; any base name would do.
    const QString probe = QStringLiteral("datei") + ext;
    const QMimeType type = db.mimeTypeForFile(probe, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault()) continue;
    const TDesktopApp app = ApplicationOf(type);
    if (app.Id.isEmpty()) continue;
    listed.insert(ext);
    // The command goes last because it is the field read as the rest of the entry; in any other
    // place a "?" in it would shift the fields behind it.
    table << ext + kFieldSep + type.name() + kFieldSep + TShell::FileTypeName(probe) + kFieldSep + app.Exec;
  }
}

QString FileTypeField(const QString& entry, TFileTypeColumn column) {
  const int position = FieldPosition(column);
  if (column == ftCommand) {
    // The command is the rest of the entry: an "Exec" line may hold the separator itself.
    return entry.section(kFieldSep, 3);
  }
  return GetToken(entry, kFieldSep, position);
}

void GetFileTypeColumn(const QStringList& source, QStringList& dest, TFileTypeColumn column) {
  for (const QString& entry : source) {
    const QString value = FileTypeField(entry, column);
    if (!value.trimmed().isEmpty()) dest << value;
  }
}

void LookupFileType(const QStringList* table, TFileTypeColumn keyColumn, TFileTypeColumn resultColumn,
                    QString& result, const QString& key) {
  if (!table) return;
  for (const QString& entry : *table)
    if (FileTypeField(entry, keyColumn).compare(key, Qt::CaseInsensitive) == 0) {
      result = FileTypeField(entry, resultColumn);
      return;
    }
  result = QStringLiteral("(Zugeh\u00f6rige Applikation unbekannt)");
}

bool CreateFromShellNewTemplate(const QString& fileName, const QString& identifier) {
  Q_UNUSED(identifier);  // the templates are found by their extension
  // The lowered name is the one used on disk and in the message, so "Brief.DOC" is created as
  // "brief.doc" when the path does not resolve to another spelling.
  const QString name = fileName.trimmed().toLower();
  if (name.isEmpty()) return false;
  QString file = TPathHelper::NativePath(name);
  if (file.isEmpty()) file = name;
  const QString ext = QFileInfo(file).suffix();
  QString templateFile;
  const QString folder = ZRFunctions::GetSpecialFolder(16);  // Templates
  if (!folder.isEmpty() && !ext.isEmpty()) {
    // Sorting by name makes the choice repeatable when several templates share the extension.
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase))
      if (fi.suffix().compare(ext, Qt::CaseInsensitive) == 0) {
        templateFile = fi.absoluteFilePath();
        break;
      }
  }
  bool created = false;
  // Neither way overwrites a file that is there: a document of that name would be lost.
  if (!QFileInfo::exists(file)) {
    if (!templateFile.isEmpty()) {
      // QFile::copy itself fails when the target exists, so a file that appears after the check
      // above is still not overwritten.
      created = QFile::copy(templateFile, file);
      // The copy takes over the template's permissions; from a read-only template the new document
      // could not be saved.
      if (created) QFile(file).setPermissions(QFile(file).permissions() | QFileDevice::WriteOwner);
    } else {
      QFile f(file);
      // NewOnly makes the open fail on an existing file. The file is closed empty when f leaves
      // its scope.
      created = f.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    }
  }
  if (!created)
    Messages::MessageDlg(QStringLiteral("Datei konnte nicht angelegt werden!\r\nDateiname: ") + name, TMsgDlgType::mtError,
                         mbOK);
  return created;
}

bool IsProgramFile(const QString& file) {
  const QFileInfo fi(file);
  // The suffix alone decides for a listed type, even when the file does not exist. The executable
  // bit counts for regular files only, since folders usually carry it too.
  return kProgramTypes.contains(fi.suffix().toLower()) || (fi.isFile() && fi.isExecutable());
}

QString ProgramRefusalText(const QString& file) {
  return QStringLiteral("Die Datei ") + QFileInfo(file).fileName() + QStringLiteral(" ist ein Programm und wird nicht ge\u00f6ffnet.");
}

void ShowFileProperties(const QString& fileName, QWidget* parent) {
  Q_UNUSED(parent);
  const QFileInfo fi(fileName);
  if (fileName.isEmpty() || !fi.isFile()) return;
  const QString format = QStringLiteral("dd.MM.yyyy hh:mm");
  // All four values go into one arg call, which replaces them in a single pass; in chained calls a
  // file name holding "%2" would be taken for a place marker.
  QString text = QStringLiteral("Name: %1\r\nOrdner: %2\r\nTyp: %3\r\nGr\u00f6\u00dfe: %4")
                     .arg(fi.fileName(), QDir::toNativeSeparators(fi.absolutePath()), TShell::FileTypeName(fileName),
                          ZRFunctions::SizeShortText(fi.size()));
  // Not every file system records a creation time; the line is then left out.
  if (fi.birthTime().isValid()) text += QStringLiteral("\r\nErstellt: ") + fi.birthTime().toString(format);
  text += QStringLiteral("\r\nGe\u00e4ndert: ") + fi.lastModified().toString(format);
  text += QStringLiteral("\r\nLetzter Zugriff: ") + fi.lastRead().toString(format);
  Messages::MessageDlg(text, TMsgDlgType::mtInformation, mbOK, QStringLiteral("Eigenschaften"));
}

QIcon GetFileIcon(const QString& fileName) {
  const QFileInfo fi(fileName);
  if (fileName.isEmpty() || !fi.exists()) return QIcon();
  return QFileIconProvider().icon(fi);
}

bool OpenWithDialog(const QString& fileName, QWidget* parent) {
  const QFileInfo fi(fileName);
  if (fileName.isEmpty() || !fi.isFile()) return false;
  if (IsProgramFile(fileName)) {
    Messages::MessageDlg(ProgramRefusalText(fileName), TMsgDlgType::mtError, mbOK);
    return false;
  }
  const QMimeType type = QMimeDatabase().mimeTypeForFile(fi);
  const QList<TDesktopApp> apps = ApplicationsOf(type);
  if (apps.isEmpty()) {
    Messages::MessageDlg(QStringLiteral("F\u00fcr Dateien des Typs \"") + TShell::FileTypeName(fileName) +
                             QStringLiteral("\" ist keine Anwendung eingetragen."),
                         TMsgDlgType::mtInformation, mbOK);
    return false;
  }
  QDialog dialog(parent);
  dialog.setObjectName(QStringLiteral("OpenWithDialog"));
  dialog.setWindowTitle(QStringLiteral("\u00d6ffnen mit"));
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(new QLabel(QStringLiteral("W\u00e4hlen Sie das Programm, mit dem die Datei\n\"") + fi.fileName() +
                                   QStringLiteral("\" ge\u00f6ffnet werden soll:"),
                               &dialog));
  auto* list = new QListWidget(&dialog);
  list->setObjectName(QStringLiteral("lbPrograms"));
  for (const TDesktopApp& app : apps) list->addItem(app.Name);
  // A row is selected from the start, so accepting at once opens the first application, the one of
  // the closest type.
  list->setCurrentRow(0);
  layout->addWidget(list);
  auto* buttons = new QDialogButtonBox(&dialog);
  buttons->addButton(QStringLiteral("\u00d6ffnen"), QDialogButtonBox::AcceptRole);
  buttons->addButton(QStringLiteral("Abbruch"), QDialogButtonBox::RejectRole);
  layout->addWidget(buttons);
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  QObject::connect(list, &QListWidget::itemDoubleClicked, &dialog, &QDialog::accept);
  dialog.resize(380, 300);
  if (dialog.exec() != QDialog::Accepted || list->currentRow() < 0) return false;
  // Row n is apps.at(n) because the names were added in that order; sorting the list widget would
  // start the wrong program.
  return TDesktopApps::Open(apps.at(list->currentRow()), fi.absoluteFilePath());
}

void GetSpecialFolder(int index, QString& path) {
  if (index < 0 || index > 26) return;
  // Indexes 0 to 5 pass through and the rest move up by one: 6 becomes 7 and 26 becomes 27. The
  // kind 16 used for the templates above is therefore index 15 here.
  const int kind = index <= 5 ? index : index + 1;  // the per-user "Local AppData" of kind 6 has no index
  path = ZRFunctions::GetSpecialFolder(uint8_t(kind));
}

}  // namespace archivon::ZRFunctionsLib
