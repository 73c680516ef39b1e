/*
 * Keeps a small list of documents in registry values, the oldest entry in the first slot and the
 * newest in the last. Add calls Load, compares keys through KeyOfEntry and, when the key is new,
 * shifts the list by one and rewrites all slots. Both open the registry for the duration of the
 * call, so the object itself holds nothing but the mode.
 */
#include "LastDocuments.h"

#include "TRegistry.h"

namespace {

const QString kLastDocumentsSection = QStringLiteral("Documents");

QString LastDocumentName(int i) { return QStringLiteral("D") + QString::number(i + 1); }

}  // namespace

QString TLastDocuments::RegistryKey(bool maintenance) {
  return maintenance ? QStringLiteral("KZWDOC") : QStringLiteral("KZDOC");
}

QString TLastDocuments::Entry(const QString& key, const QString& description) {
  // The key is padded or cut to exactly 10 characters, so the blank sits at index 10 and
  // KeyOfEntry can cut the key out again.
  return (key.trimmed().leftJustified(10, QLatin1Char(' '), true) + QLatin1Char(' ') + description).left(255);
}

QString TLastDocuments::KeyOfEntry(const QString& entry) { return entry.left(10).trimmed(); }

QString TLastDocuments::MenuCaption(const QString& entry) {
  return QString(entry).replace(QLatin1Char('&'), QStringLiteral("&&"));
}

QStringList TLastDocuments::Load() const {
  QStringList out;
  TRegistryIniFile ini(RegistryKey(FMaintenance), HKEY_CURRENT_USER);
  for (int i = 0; i < kCount; ++i) {
    QString value;
    try {
      value = ini.ReadString(kLastDocumentsSection, LastDocumentName(i), QString());
    } catch (const ERegistryException&) {
      // A value of another type counts as missing.
    }
    out << value;
  }
  return out;
}

bool TLastDocuments::Add(const QString& key, const QString& description, QStringList* entries) const {
  QStringList list = Load();
  if (entries) *entries = list;
  const QString wanted = key.trimmed();
  for (const QString& entry : list)
    if (KeyOfEntry(entry) == wanted) return true;
  // Load returned kCount entries, empty ones included, so there is a first one to remove and the
  // count stays the same.
  list.removeFirst();
  list << Entry(key, description);
  TRegistryIniFile ini(RegistryKey(FMaintenance), HKEY_CURRENT_USER);
  try {
    for (int i = 0; i < kCount; ++i) ini.WriteString(kLastDocumentsSection, LastDocumentName(i), list[i]);
  } catch (const ERegistryException&) {
    if (entries) *entries = Load();
    return false;
  }
  if (entries) *entries = list;
  return true;
}
