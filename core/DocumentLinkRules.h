#pragma once
// The rules the windows that link files and folders to a record share (the documents of an
// account or project, the documents of a maintenance device): which paths can be stored, the
// type name a link gets, the colour of its document cell, the question before the linked file
// itself goes to the trash, which files are never started from a link, and where an export of
// the list goes.

#include <QColor>
#include <QString>

namespace DocumentLinkRules {

// Empty when the path can be stored (at most 255 characters the files' code page holds),
// else the message naming the path.
QString CheckPath(const QString& path);
// The shell's type name of the path; a folder is "Dateiordner" (isFolder then true).
QString FileType(const QString& path, bool* isFolder = nullptr);
// The document cell's background: a folder link light yellow, a file link whose file is gone
// light red, else invalid (the grid's own).
QColor DocumentColour(const QString& path, bool isFolder);
// "Verzeichnis"/"Originaldokument" + the path + "von der Platte löschen???"; empty when
// nothing of the path is on the disk.
QString DeleteFileQuestion(const QString& path);
// A program or a desktop entry: a stored path naming one is never started.
bool IsProgram(const QString& path);
// "Die Datei "<path>" ist ein Programm und wird nicht gestartet."
QString ProgramRefusedText(const QString& path);

// The text of the file information ("Datei&info"): path, type, size and dates.
QString FileInfoText(const QString& path);

// "Datei: <name> auf dem Desktop ablegen?"
QString DesktopQuestion(const QString& fileName);
// The export file in the user's desktop folder; empty when there is no desktop folder (the
// save dialog is offered then).
QString DesktopTarget(const QString& fileName);

}  // namespace DocumentLinkRules
