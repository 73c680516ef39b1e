/*
 * Keeps the cost centres as a list in memory and converts it from and to a file of fixed-size
 * records, in which each text is a length byte followed by ANSI characters. Load reads the whole
 * file and also keeps its raw bytes; CheckStore, Store and Remove work on the list alone.
 * WriteBack compares the file with those kept bytes to notice a change made by someone else, then
 * replaces it as a whole.
 */
#include "KostenstellenDatei.h"

#include "BTRVIParams.h"
#include "TCodePages.h"
#include "TPathHelper.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstring>

namespace {

// Place of one text in the record: Offset is that of the length byte, and the characters start one
// byte later.
struct TSlot {
  int Offset;
  int Length;  // characters after the length byte
};
// The fields lie without gaps, each taking its length plus one: bytes 0 to 8, 9 to 29, 30 to 60
// and 61 to 111. A changed length shifts all later offsets and makes existing files unreadable.
constexpr TSlot kNr{0, 8}, kSuch{9, 20}, kBez{30, 30}, kBeschr{61, 50};

// The cut is made after the conversion, so it counts bytes of the code page. The rest of the field
// is not touched, so the record must come in zero-filled.
void PutText(QByteArray& record, TSlot slot, const QString& text) {
  const QByteArray bytes = TCodePages::FromUnicode(text, TCodePages::cpAnsi).left(slot.Length);
  record[slot.Offset] = static_cast<char>(bytes.size());
  std::memcpy(record.data() + slot.Offset + 1, bytes.constData(), static_cast<size_t>(bytes.size()));
}

QString GetText(const char* record, TSlot slot) {
  // The length byte is read unsigned, as a value above 127 could otherwise turn negative, and is
  // limited to the field so that a damaged record cannot pull in its neighbours.
  const int length = std::min<int>(static_cast<unsigned char>(record[slot.Offset]), slot.Length);
  return TCodePages::ToUnicode(QByteArray(record + slot.Offset + 1, length), TCodePages::cpAnsi);
}

// An entry as it is kept: every text cut to what its record field holds.
TKostenstelle Cut(const TKostenstelle& e) {
  return TKostenstellenDatei::DecodeRecord(TKostenstellenDatei::EncodeRecord(e).constData());
}

}  // namespace

QString TKostenstellenDatei::Location() {
  // A blank path entry falls back to the general data folder.
  const QString dir = BTRVI::Pfad[1].trimmed().isEmpty() ? BTRVI::DataDir : BTRVI::Pfad[1];
  const QString name = BTRVI::NewFileNames ? QStringLiteral("KZ_KST_1.Dat") : QStringLiteral("JVQKST_1.DAT");
  QString folder = dir;
  if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('\\')) && !folder.endsWith(QLatin1Char('/')))
    folder += QLatin1Char('\\');
  return TPathHelper::NativePath(folder + name);
}

// Reads just the numbers without loading a list. Unlike Load it does not create a missing file;
// one that cannot be opened gives an empty list.
QStringList TKostenstellenDatei::ReadNumbers(const QString& path) {
  QStringList numbers;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return numbers;
  const QByteArray bytes = file.readAll();
  for (int at = 0; at + kRecordSize <= bytes.size() && numbers.size() < kMaxEntries; at += kRecordSize)
    numbers << GetText(bytes.constData() + at, kNr);
  return numbers;
}

QByteArray TKostenstellenDatei::EncodeRecord(const TKostenstelle& entry) {
  QByteArray record(kRecordSize, '\0');
  PutText(record, kNr, entry.Nr);
  PutText(record, kSuch, entry.Suchbegriff);
  PutText(record, kBez, entry.Bezeichnung);
  PutText(record, kBeschr, entry.Beschreibung);
  return record;
}

TKostenstelle TKostenstellenDatei::DecodeRecord(const char* record) {
  return {GetText(record, kNr), GetText(record, kSuch), GetText(record, kBez), GetText(record, kBeschr)};
}

// Orders by the bytes of the code page and not by numeric value: "10" comes before "9". If one
// number is the beginning of the other, the shorter comes first, so "1" stands before "10".
int TKostenstellenDatei::CompareNumbers(const QString& a, const QString& b) {
  const QByteArray x = TCodePages::FromUnicode(a, TCodePages::cpAnsi);
  const QByteArray y = TCodePages::FromUnicode(b, TCodePages::cpAnsi);
  const int n = std::memcmp(x.constData(), y.constData(), static_cast<size_t>(std::min(x.size(), y.size())));
  if (n != 0) return n < 0 ? -1 : 1;
  return x.size() == y.size() ? 0 : (x.size() < y.size() ? -1 : 1);
}

// Replaces the list and resets the error and the modified mark, so unsaved changes are lost. A
// missing file is created empty and counts as success.
bool TKostenstellenDatei::Load(const QString& path) {
  FPath = path;
  FError.clear();
  FEntries.clear();
  FReadBytes.clear();
  FModified = false;
  QFile file(path);
  if (!file.exists()) {
    if (!file.open(QIODevice::WriteOnly)) {
      FError = file.errorString();
      return false;
    }
    return true;
  }
  if (!file.open(QIODevice::ReadOnly)) {
    FError = file.errorString();
    return false;
  }
  // Kept byte for byte as the state WriteBack compares with. An incomplete record at the end stays
  // in these bytes but yields no entry.
  FReadBytes = file.readAll();
  for (int at = 0; at + kRecordSize <= FReadBytes.size() && Count() < kMaxEntries; at += kRecordSize)
    FEntries.push_back(DecodeRecord(FReadBytes.constData() + at));
  return true;
}

int TKostenstellenDatei::IndexOf(const QString& nr) const {
  for (int i = 0; i < Count(); ++i)
    if (FEntries[static_cast<size_t>(i)].Nr == nr) return i;
  return -1;
}

// Returns the first match in list order, with case respected, or -1.
int TKostenstellenDatei::FindPrefix(int field, const QString& text) const {
  for (int i = 0; i < Count(); ++i) {
    const TKostenstelle& e = FEntries[static_cast<size_t>(i)];
    if ((field == 0 ? e.Nr : e.Suchbegriff).startsWith(text, Qt::CaseSensitive)) return i;
  }
  return -1;
}

TKostenstellenDatei::TStoreCheck TKostenstellenDatei::CheckStore(const TKostenstelle& entry, bool newEntry) const {
  // Checked in the form it would be stored in: a number that is too long is compared after
  // cutting, and so can turn out to exist already.
  const TKostenstelle e = Cut(entry);
  if (e.Suchbegriff.isEmpty()) return TStoreCheck::EmptySearchTerm;
  if (e.Nr.isEmpty()) return TStoreCheck::EmptyNumber;
  const bool exists = IndexOf(e.Nr) >= 0;
  // The number field refuses an existing number when it is left; a number that reached the save
  // some other way must not replace the entry either.
  if (newEntry && exists) return TStoreCheck::NumberExists;
  // Replacing an entry does not lengthen the list, so a full list still accepts changes.
  if (!exists && Count() >= kMaxEntries) return TStoreCheck::Full;
  return TStoreCheck::Ok;
}

QString TKostenstellenDatei::CheckMessage(TStoreCheck check) {
  switch (check) {
    case TStoreCheck::Ok: return {};
    case TStoreCheck::EmptySearchTerm: return QStringLiteral("Suchbegriff bitte eintragen!");
    case TStoreCheck::EmptyNumber: return QStringLiteral("Nummer darf nicht leer sein!");
    case TStoreCheck::NumberExists: return QStringLiteral("DatenSatz mit dieser Nummer ist vorhanden! Nummer ändern!");
    case TStoreCheck::Full: return QStringLiteral("Es können höchstens 10.000 Kostenstellen erfasst werden.");
  }
  return {};
}

int TKostenstellenDatei::Store(const TKostenstelle& entry, bool newEntry) {
  if (CheckStore(entry, newEntry) != TStoreCheck::Ok) return -1;
  const TKostenstelle e = Cut(entry);
  // Finds the first entry that is not smaller, which relies on the list being in CompareNumbers
  // order. With 10, 20 and 30 in the list, 25 goes in at position 2, while 20 replaces position 1.
  size_t pos = 0;
  while (pos < FEntries.size() && CompareNumbers(FEntries[pos].Nr, e.Nr) < 0) ++pos;
  if (pos < FEntries.size() && FEntries[pos].Nr == e.Nr)
    FEntries[pos] = e;
  else
    FEntries.insert(FEntries.begin() + static_cast<std::ptrdiff_t>(pos), e);
  FModified = true;
  return static_cast<int>(pos);
}

bool TKostenstellenDatei::Remove(int row) {
  if (row < 0 || row >= Count()) return false;
  FEntries.erase(FEntries.begin() + row);
  FModified = true;
  return true;
}

QByteArray TKostenstellenDatei::Serialize() const {
  QByteArray bytes;
  bytes.reserve(Count() * kRecordSize);
  for (const TKostenstelle& e : FEntries) bytes += EncodeRecord(e);
  return bytes;
}

// Returns Unchanged without touching the disk if nothing was modified. With force the comparison
// with the file is skipped and its present content is overwritten.
TKostenstellenDatei::TWriteResult TKostenstellenDatei::WriteBack(bool force) {
  if (!FModified) return TWriteResult::Unchanged;
  if (!force) {
    QFile current(FPath);
    // A file that is gone or cannot be read counts as empty, and so as changed if it had content
    // when loaded.
    const QByteArray now = current.open(QIODevice::ReadOnly) ? current.readAll() : QByteArray();
    if (now != FReadBytes) return TWriteResult::ChangedElsewhere;
  }
  const QByteArray bytes = Serialize();
  // Unbuffered, so that a short write (full disk, size limit) is seen here: a buffered flush
  // would keep the cut file and still commit it.
  QSaveFile out(FPath);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Unbuffered) || out.write(bytes) != bytes.size()) {
    FError = out.errorString();
    // QSaveFile writes to a temporary file, so the old data file stays as it was. FModified stays
    // set, and a later call tries again.
    out.cancelWriting();
    return TWriteResult::Failed;
  }
  if (!out.commit()) {
    FError = out.errorString();
    return TWriteResult::Failed;
  }
  // The written bytes become the new state to compare with; otherwise the next WriteBack would
  // take this write for someone else's change.
  FReadBytes = bytes;
  FModified = false;
  return TWriteResult::Written;
}

QString TKostenstellenDatei::WriteFailedMessage() {
  return QStringLiteral("Die Kostenstellen konnten nicht gespeichert werden.");
}

QString TKostenstellenDatei::ChangedElsewhereQuestion() {
  return QStringLiteral("Die Kostenstellen wurden inzwischen an einem anderen Arbeitsplatz geändert.\r"
                        "Änderungen trotzdem speichern?");
}
