#pragma once
// The document library's file utilities: the document file-name rules (the register keeps a
// document's name as entered; every command derives the file from it again with these), the
// table of the desktop's file types, a new document from the desktop's templates, the file
// dialogs and icons, and the special folders.

#include <QIcon>
#include <QString>
#include <QStringList>

class QWidget;

namespace archivon::ZRFunctionsLib {

// The Index-th field (from 1) of Text split at Separator; empty when there are fewer.
QString GetToken(const QString& text, const QString& separator, int index);

// The name with ".doc" appended when it has no extension, or one longer than six characters
// counting the dot (then the dot belongs to the name, not to a type).
QString AddDocExtension(const QString& name);
// A name relative to the document directory (the library's Pfad[5]) placed in it; one with a
// drive letter, a UNC prefix or a root stays as it is (core's rule).
QString DocumentPath(const QString& name);
// The document directory taken off the front of a name in it.
QString StripDocumentDir(const QString& name);
// The native file of a register name (extension, document directory, letter case resolved);
// empty when the name cannot be mapped.
QString DocumentFile(const QString& textname);

// The file-type table: one entry per extension, "extension?identifier?description?command"
// (identifier the MIME type's name, description the desktop's type name, command the "Exec"
// line of its default application). Fields are named, not numbered.
enum TFileTypeColumn { ftExtension = 1, ftCommand = 2, ftDescription = 3, ftIdentifier = 4 };
// Fills Table. Include: extensions each enclosed in "|" ("|.doc|.pdf|"); empty: every
// extension the MIME database knows, less those "|.ext|" in Exclude. Types without an
// application are left out.
void BuildFileTypeTable(QStringList& table, const QString& include, const QString& exclude);
QString FileTypeField(const QString& entry, TFileTypeColumn column);
// Appends to Dest the column of every entry whose value is not blank.
void GetFileTypeColumn(const QStringList& source, QStringList& dest, TFileTypeColumn column);
// Result := the ResultColumn of the first entry whose KeyColumn equals Key (letter case
// ignored), "(Zugehörige Applikation unbekannt)" when none does; unchanged without a table.
void LookupFileType(const QStringList* table, TFileTypeColumn keyColumn, TFileTypeColumn resultColumn,
                    QString& result, const QString& key);

// Creates FileName (lower case) from the desktop's template folder: the first file there with
// its extension, copied; without one an empty file. An existing file is never overwritten:
// "Datei konnte nicht angelegt werden!" with the name is shown instead. True when created.
bool CreateFromShellNewTemplate(const QString& fileName, const QString& identifier = QString());

// Whether the register's file is a program (an excluded type, an executable file or a desktop
// entry): those are never opened from the shared register.
bool IsProgramFile(const QString& file);
QString ProgramRefusalText(const QString& file);

// The file's properties: name, folder, type, size and dates, when the file exists.
void ShowFileProperties(const QString& fileName, QWidget* parent = nullptr);
// The desktop's icon of the file; a null icon when the file does not exist.
QIcon GetFileIcon(const QString& fileName);
// The applications of the file's type to choose from; the chosen one gets the file as its one
// argument. A program file is refused. True when an application was started.
bool OpenWithDialog(const QString& fileName, QWidget* parent = nullptr);
// Nothing: the application that opens a document records it in the desktop's recent files.
inline void AddToRecentDocs(const QString&) {}

// Path of a special folder: indexes 0-5 Desktop to AppData, 6-16 Fonts to Local AppData,
// 17-20 Windows, system, temp folder and system drive, 21-26 ProgramFilesDir to
// WallPaperDir; with a trailing separator. Any other index leaves Path unchanged.
void GetSpecialFolder(int index, QString& path);

}  // namespace archivon::ZRFunctionsLib
