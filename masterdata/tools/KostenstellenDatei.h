#pragma once
// The firm's cost centres: a plain file of 112-byte records (no header, no engine), read whole
// when the cost-centre window opens and written back whole when it closes.
//
// Record: number (length byte + 8), search term (length byte + 20), name (length byte + 30),
// description (length byte + 50), texts in Windows-1252; the bytes after a text's length are
// written as zeros. The records are in ascending order of the number compared byte by byte
// ("1000" before "200"), at most 10,000 of them.
//
// Guarantees: the file is written only when the list was changed, into a temporary file that
// replaces the old one in one rename, so a failed write leaves the old file as it was; a file
// that another workstation rewrote after it was read is not overwritten unasked.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <vector>

struct TKostenstelle {
  QString Nr;           // at most 8 characters
  QString Suchbegriff;  // at most 20
  QString Bezeichnung;  // at most 30
  QString Beschreibung; // at most 50
};

class TKostenstellenDatei {
 public:
  static constexpr int kRecordSize = 112;
  static constexpr int kMaxEntries = 10000;

  // The file of the firm: "KZ_KST_1.Dat" ("JVQKST_1.DAT" with the old file names) in the first
  // company directory, or in the data directory when that is blank.
  static QString Location();
  // The numbers of all cost centres in file order (for the fault-service planning's list);
  // empty when the file is missing.
  static QStringList ReadNumbers(const QString& path = Location());

  // One record as the file holds it, and back (texts cut to their lengths).
  static QByteArray EncodeRecord(const TKostenstelle& entry);
  static TKostenstelle DecodeRecord(const char* record);
  // Byte order of the numbers, as the file is sorted.
  static int CompareNumbers(const QString& a, const QString& b);

  // Reads the file; a file that does not exist is created empty. False (with the reason in
  // LastError) when it can neither be read nor created; the list is then empty.
  bool Load(const QString& path = Location());
  QString FileName() const { return FPath; }
  QString LastError() const { return FError; }

  const std::vector<TKostenstelle>& Entries() const { return FEntries; }
  int Count() const { return static_cast<int>(FEntries.size()); }
  bool Modified() const { return FModified; }

  // Row of the entry with exactly that number, or -1.
  int IndexOf(const QString& nr) const;
  // First row from 0 whose number (Field 0) or search term (Field 1) begins with Text,
  // letter case significant; -1 when none.
  int FindPrefix(int field, const QString& text) const;

  // Why an entry cannot be saved; Ok when it can.
  enum class TStoreCheck { Ok, EmptySearchTerm, EmptyNumber, NumberExists, Full };
  TStoreCheck CheckStore(const TKostenstelle& entry, bool newEntry) const;
  static QString CheckMessage(TStoreCheck check);
  // Puts the entry at its place in number order, replacing one with the same number; returns
  // its row, or -1 when CheckStore refuses it.
  int Store(const TKostenstelle& entry, bool newEntry);
  // Removes the entry of that row; false for a row that does not exist.
  bool Remove(int row);

  // Writing back on close.
  enum class TWriteResult { Unchanged, Written, ChangedElsewhere, Failed };
  // Writes the list when it was changed. Without Force a file that was changed since it was
  // read is left alone (ChangedElsewhere); Failed leaves the old file in place.
  TWriteResult WriteBack(bool force = false);
  static QString WriteFailedMessage();
  static QString ChangedElsewhereQuestion();

 private:
  QByteArray Serialize() const;

  QString FPath;
  QString FError;
  QByteArray FReadBytes;  // the file as it was read (or last written)
  bool FModified = false;
  std::vector<TKostenstelle> FEntries;
};
