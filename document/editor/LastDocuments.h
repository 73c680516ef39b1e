#pragma once
// The four documents last saved in the page editor, kept per user in the registry
// (HKEY_CURRENT_USER, key "KZDOC", or "KZWDOC" for maintenance documents; section "Documents",
// values "D1" oldest to "D4" newest). An entry is the project key left-justified to 10
// characters, one blank and the head's description, at most 255 characters in all.
//
// Guarantees: a project already in the list leaves the list and its order as they are; a new
// one drops D1 and goes to D4. A missing value reads as empty. A registry that cannot be
// written leaves the list as it was read and is reported through Add's result.

#include <QString>
#include <QStringList>

class TLastDocuments {
 public:
  static constexpr int kCount = 4;

  explicit TLastDocuments(bool maintenance) : FMaintenance(maintenance) {}

  // "KZWDOC" in maintenance mode, else "KZDOC".
  static QString RegistryKey(bool maintenance);
  // The entry of a project as the list stores it.
  static QString Entry(const QString& key, const QString& description);
  // The project key of an entry (its first 10 characters, trimmed); empty for an empty entry.
  static QString KeyOfEntry(const QString& entry);
  // A menu caption shows "&" as itself.
  static QString MenuCaption(const QString& entry);

  // D1..D4 as stored.
  QStringList Load() const;
  // Adds the project unless it is listed; entries receives the list afterwards. False when the
  // list had to change and could not be written.
  bool Add(const QString& key, const QString& description, QStringList* entries = nullptr) const;

 private:
  bool FMaintenance;
};
