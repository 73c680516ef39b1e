#pragma once
// The program's INI files (per-user settings, window placement, fonts, grid layouts): sections
// and entries compared without regard to letter case, every write going straight to the file,
// every read seeing what another window or workstation wrote last. Values are trimmed when
// read, as the system's profile routines do. The file is written as UTF-8 through a temporary
// file, so a reader never sees half of it; files in the Windows code page are read as well.

#include <QString>
#include <QStringList>
#include <QVector>

// Writes and deletions gathered for one rewrite of an INI file (TIniFile::Write): a window
// that saves many entries at once reads, locks and rewrites the file once instead of once per
// entry. The steps keep their order: the file ends as it would after the single calls one
// after the other (new entries in the order given, a later step on an entry winning).
class TIniBatch {
 public:
  void WriteString(const QString& section, const QString& ident, const QString& value);
  void WriteInteger(const QString& section, const QString& ident, int value);
  void WriteBool(const QString& section, const QString& ident, bool value);  // "1" / "0"
  void WriteFloat(const QString& section, const QString& ident, double value);
  void DeleteKey(const QString& section, const QString& ident);
  bool IsEmpty() const { return FSteps.isEmpty(); }
  int Count() const { return int(FSteps.size()); }

 private:
  friend class TIniFile;
  struct TStep {
    QString Section, Ident, Value;
    bool Delete = false;
  };
  QVector<TStep> FSteps;
};

class TIniFile {
 public:
  explicit TIniFile(const QString& fileName);

  const QString& FileName() const { return FFileName; }

  QString ReadString(const QString& section, const QString& ident, const QString& defaultValue) const;
  // A decimal or "0x" hexadecimal number; the default when missing or no number.
  int ReadInteger(const QString& section, const QString& ident, int defaultValue) const;
  // A number other than 0 is true.
  bool ReadBool(const QString& section, const QString& ident, bool defaultValue) const;
  double ReadFloat(const QString& section, const QString& ident, double defaultValue) const;

  // False when the file could not be written.
  bool WriteString(const QString& section, const QString& ident, const QString& value);
  bool WriteInteger(const QString& section, const QString& ident, int value);
  bool WriteBool(const QString& section, const QString& ident, bool value);  // "1" / "0"
  bool WriteFloat(const QString& section, const QString& ident, double value);
  // The batch's steps under one lock and one rewrite of the file (none when nothing changes).
  // False when the file could not be written, or when a step names no section or entry:
  // nothing is written then.
  bool Write(const TIniBatch& batch);

  bool SectionExists(const QString& section) const;
  bool ValueExists(const QString& section, const QString& ident) const;
  QStringList ReadSection(const QString& section) const;  // entry names
  QStringList ReadSections() const;
  bool DeleteKey(const QString& section, const QString& ident);
  bool EraseSection(const QString& section);

 private:
  QString FFileName;
};
