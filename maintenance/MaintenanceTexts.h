#pragma once
// The files the maintenance records name outside the data files: the notes of a site and of a
// device (plain text files "*.TXW" edited in the notes window) and the rich-text documents of
// a contract (maintenance report, closing text, contract letter: "*.RTF"), all in the company's
// documents directory. The projects window and the maintenance prints use the same rules.
//
// Guarantees:
// - Every path built from a stored name lies inside the documents directory: a name that
//   climbs out ("..", an absolute path elsewhere, a link leading out) is refused, never opened
//   or written.
// - A stored path that names a program is never handed to the desktop.
// - The site's notes name is only taken back from the notes window when the file lies in the
//   documents directory and its name (less ".TXW") fits the 8 characters of the field.

#include <QString>

namespace MaintenanceTexts {

// "{\rtf1\ansi\ansicpg1252\uc1}": the one line of a new contract document.
inline constexpr const char* EmptyRtf = "{\\rtf1\\ansi\\ansicpg1252\\uc1}";
inline constexpr const char* SiteNotesFilter = "|Wartungsinfo(*.TXW)|*.TXW";
inline constexpr const char* DeviceNotesFilter = "|Anlageninfo(*.TXW)|*.TXW";

// The documents directory as a native folder with a trailing "/": the company path 5 (absolute
// as it is, relative below the root directory), "DATA/DOC/" below the root directory when it
// is empty. Empty when the stored path cannot be used here (a drive letter or a network name).
QString DocumentsDir(const QString& pfad5, const QString& rootPath);
// The same for the program's company parameters.
QString DocumentsDir();
// "Das Dokumentenverzeichnis \"<path>\" kann auf diesem Rechner nicht verwendet werden."
QString UnusableDirText(const QString& pfad5);

// The site's notes file: the trimmed `Info` + ".TXW"; empty when `Info` is empty.
QString SiteNotesName(const QString& info);
// The device's notes file: project number padded or cut to 4, site number to 4, device number
// to 3, + ".TXW" ("12  001 001.TXW").
QString DeviceNotesName(const QString& project, const QString& site, const QString& device);

// What the site's `Info` becomes after the notes window: the file name it last edited (with
// or without directory). Ok with Info the name less its last ".TXW" (any letter case); not Ok
// with Message when the file lies elsewhere or the name is longer than 8 characters (Info
// then stays as it was).
struct TInfoResult {
  bool Ok = false;
  QString Info;
  QString Message;
};
TInfoResult InfoFromEditedName(const QString& editedName, const QString& documentsDir);
// "Die Notizdatei muss im Dokumentenverzeichnis liegen und darf höchstens 8 Zeichen lang sein."
QString NotesOutsideText();

// The file of a contract document field: a name without directory is the documents
// directory + name + ".RTF"; a name with a directory part is taken as it is (no ".RTF" added),
// relative ones below the documents directory. Empty Path with Message when the name leaves
// the documents directory or names a program (or the directory cannot be used); empty both
// for an empty name.
struct TDocumentPath {
  QString Path;
  QString Message;
};
TDocumentPath ContractDocumentPath(const QString& name, const QString& documentsDir);
// The file F2 creates: always the documents directory + name + ".RTF", the name kept as one
// file name inside the directory.
TDocumentPath NewContractDocumentPath(const QString& name, const QString& documentsDir);
// Writes the empty document when no file of that path exists; false (with the message) when
// it could not be written. An existing file is never touched.
bool CreateContractDocument(const QString& path, QString* message = nullptr);
// "Die Datei \"<path>\" konnte nicht geöffnet werden." (the desktop refused it)
QString OpenFailedText(const QString& path);
// "Der Name \"<name>\" führt aus dem Dokumentenverzeichnis heraus und wird nicht geöffnet."
QString OutsideText(const QString& name);

}  // namespace MaintenanceTexts
