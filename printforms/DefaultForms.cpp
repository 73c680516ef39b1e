/*
 * Lists and reads the form files held in a Qt resource and copies those a directory lacks into it,
 * with both readers registering the resource first so that callers need no setup.
 */
#include "DefaultForms.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

// Q_INIT_RESOURCE must not be used inside a namespace, so this function stays at global scope.
static void InitDefaultFormsResource() { Q_INIT_RESOURCE(defaultforms); }

static const QString kPrefix = QStringLiteral(":/printforms/");

QStringList DefaultFormNames() {
  InitDefaultFormsResource();
  return QDir(kPrefix).entryList(QDir::Files, QDir::Name);
}

QByteArray DefaultFormBytes(const QString& name) {
  InitDefaultFormsResource();
  QFile f(kPrefix + name);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool InstallDefaultForms(const QString& directory, QStringList* written, QString* error) {
  QDir dir(directory);
  if (!dir.exists() && !QDir().mkpath(directory)) {
    if (error) *error = QStringLiteral("Das Formularverzeichnis %1 kann nicht angelegt werden.").arg(directory);
    return false;
  }
  const QStringList present = dir.entryList(QDir::Files);
  for (const QString& name : DefaultFormNames()) {
    bool exists = false;
    for (const QString& p : present)
      if (p.compare(name, Qt::CaseInsensitive) == 0) exists = true;
    if (exists) continue;
    const QByteArray bytes = DefaultFormBytes(name);
    QSaveFile f(dir.filePath(name));
    // Empty bytes count as a failure. QSaveFile replaces the target only on commit, so a failed
    // write leaves no partial file.
    if (bytes.isEmpty() || !f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit()) {
      if (error) *error = QStringLiteral("Das Formular %1 kann nicht geschrieben werden.").arg(dir.filePath(name));
      return false;
    }
    if (written) written->append(name);
  }
  return true;
}
