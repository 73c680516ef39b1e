#pragma once
// The print forms the program ships: compiled at build time from the text sources in
// resources/printforms into a Qt resource, and written into a forms directory on demand.

#include <QString>
#include <QStringList>

// Names of the shipped forms ("Kunden.FR1", "Angebot.FDC", ...).
QStringList DefaultFormNames();
// The form file's bytes; empty for an unknown name.
QByteArray DefaultFormBytes(const QString& name);
// Writes every shipped form that the directory does not hold yet (a file of the same name in
// any letter case counts as present and is never overwritten). Creates the directory when
// missing. False with a German message when a file cannot be written; `written` lists what
// was written.
bool InstallDefaultForms(const QString& directory, QStringList* written = nullptr, QString* error = nullptr);
