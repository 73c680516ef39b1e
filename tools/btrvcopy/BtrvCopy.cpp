/*
 * Copies data files record by record between local files and the database server and compares each
 * copy with its source. LocalDataFiles or ServerDataFiles yields relative paths, and CopyDataRoot
 * hands them one at a time to CopyOne, which reads through one TFile, writes through another and
 * ends with Compare. Which side a file lives on is decided by the last UseStore before its open or
 * create, so that call is shared state whose order matters. An empty connection string stands for
 * the local files. Failures travel upwards as German text, where an empty string means success.
 */
#include "BtrvCopy.h"

#include "BTRVKeepPosition.h"
#include "btrapi.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <libpq-fe.h>

#include <cstring>
#include <string>
#include <vector>

namespace btrvcopy {
namespace {

// The largest length a 16-bit length field can carry, so a read with this capacity has room for
// whatever length the engine can report.
constexpr uint16_t kMaxRecord = 65535;
// Bounds how much one transaction holds. 2500 records are committed after 1000, after 2000 and
// once more for the last 500.
constexpr int kRecordsPerTransaction = 1000;

// The two sides are two clients of the engine, so that their files, opened under one path on
// two stores, never share a connection or a transaction.
struct TClient {
  char id[16] = {};
  // strncpy fills the rest of id with zeros. The longer of the two names used here has 15
  // characters, which leaves exactly one byte for the terminating zero; a longer name would lose
  // it.
  explicit TClient(const char* name) { std::strncpy(id, name, sizeof id); }
};

QString Quoted(const QString& s) { return QStringLiteral("\u201E") + s + QStringLiteral("\u201C"); }

// Several codes share one text, so the number stays in the message to tell them apart: 85 and 88
// both read as "open at another workplace".
QString StatusText(int status) {
  switch (status) {
    case 20: case 95: return QStringLiteral("die Verbindung zum Datenbankserver fehlt (Status %1)").arg(status);
    case 85: case 88: return QStringLiteral("die Datei ist an einem anderen Arbeitsplatz geöffnet (Status %1)").arg(status);
    case 12: return QStringLiteral("die Datei fehlt (Status 12)");
    case 30: case 2: return QStringLiteral("die Datei ist beschädigt oder keine Datendatei (Status %1)").arg(status);
    case 18: return QStringLiteral("der Speicherplatz reicht nicht (Status 18)");
    default: return QStringLiteral("Status %1").arg(status);
  }
}

// Chooses the store of the next open or create.
int UseStore(const std::string& connection, const std::string& root, QString& error) {
  char message[1024];
  // Goes in as the size of the buffer and comes back as the length of the message, which is why
  // the text is built from message and length together. On success error is left as it was.
  uint16_t length = sizeof message;
  const int status = BTRSTORAGE(connection.c_str(), root.c_str(), message, &length);
  if (status != 0) error = QString::fromUtf8(message, length);
  return status;
}

// One file of the engine, with its own client and position block. The block carries the current
// record from call to call, so stepping, Position and DeleteCurrent all refer to whatever the last
// call on this object reached. Pass it by reference: a copy would take over the open state, and
// both destructors would then close the file.
class TFile {
 public:
  TFile(const char* client, std::string path) : client_(client), path_(std::move(path)) {}
  ~TFile() { Close(); }

  // All file operations pass through here. The data string is grown to capacity before the call
  // and cut to the returned length after it, so a caller that reads in a loop can reuse one
  // string. keyOut receives the whole 255-byte key buffer, not just the key's own length.
  int Call(uint16_t op, std::string& data, uint16_t capacity, int keyNum, std::string* keyOut = nullptr) {
    if (data.size() < capacity) data.resize(capacity);
    uint16_t length = capacity;
    char key[255] = {};
    // Open and create take the file name in the key buffer. At most 254 bytes are copied, so the
    // zeroed last byte still ends the name.
    if (op == B_OPEN || op == B_CREATE) std::memcpy(key, path_.data(), std::min<size_t>(path_.size(), 254));
    const int status = BTRCALLID(op, pos_, data.data(), &length, key, 255, int8_t(keyNum), client_.id);
    data.resize(length);
    if (keyOut) keyOut->assign(key, 255);
    return status;
  }
  int Open(int mode) {
    std::string data(1, '\0');
    const int status = Call(B_OPEN, data, 1, mode);
    // Only a successful open sets the flag, so Close and the destructor do nothing for a file that
    // was never opened.
    open_ = status == 0;
    return status;
  }
  int Create(std::string spec) {
    uint16_t length = uint16_t(spec.size());
    return Call(B_CREATE, spec, length, 0);  // replaces an older copy
  }
  int Stat(std::string& spec) {
    spec.assign(kMaxRecord, '\0');
    return Call(B_STAT, spec, kMaxRecord, 0);
  }
  // Uses an empty position block of its own, so the file's current record stays untouched. The
  // client id is what ties the transaction to this object's inserts.
  int Transaction(uint16_t op) {
    std::string data(1, '\0');
    uint8_t none[BTR_POS_BLOCK_SIZE] = {};
    uint16_t length = 0;
    char key[255] = {};
    return BTRCALLID(op, none, data.data(), &length, key, 255, 0, client_.id);
  }
  void Close() {
    if (!open_) return;
    std::string data(1, '\0');
    Call(B_CLOSE, data, 0, 0);
    open_ = false;
  }
  // Takes the record by value because Call resizes its buffer; the caller's bytes stay intact for
  // another insert.
  int Insert(std::string record) {
    const uint16_t length = uint16_t(record.size());
    return Call(B_INSERT, record, length, 0);
  }
  int DeleteCurrent() {
    std::string data(1, '\0');
    return Call(B_DELETE, data, 0, 0);
  }
  // The physical position of the current record.
  uint32_t Position() const {
    // Copied bytewise, as the offset inside the block need not be aligned for a 32-bit read.
    uint32_t p = 0;
    std::memcpy(&p, pos_ + BTR_POS_OFFSET, 4);
    return p;
  }

 private:
  TClient client_;
  std::string path_;
  uint8_t pos_[BTR_POS_BLOCK_SIZE] = {};
  bool open_ = false;
};

// Reads the count from bytes 4 and 5, low byte first: 02 00 gives 2 and 00 01 gives 256. A
// description too short to hold them counts as having no keys.
uint16_t KeyCount(const std::string& spec) {
  return spec.size() >= 6 ? uint16_t(uint8_t(spec[4]) | (uint8_t(spec[5]) << 8)) : 0;
}

// Walks a file: physical order (key -1) or a key's order; each record's position and bytes
// (physical) or its key value (a key) goes to out.
int Walk(TFile& f, int key, std::vector<std::string>& out) {
  out.clear();
  std::string data, keyValue;
  // A physical walk puts the four position bytes in front of each record, so one comparison of
  // strings covers position and content. The whole file is collected in memory; a key walk takes
  // 255 bytes a record, about 255,000 for 1000 records.
  const bool physical = key < 0;
  int status = f.Call(physical ? B_STEP_FIRST : B_GET_FIRST, data, kMaxRecord, physical ? 0 : key,
                      physical ? nullptr : &keyValue);
  while (status == 0) {
    if (physical) {
      const uint32_t position = f.Position();
      out.push_back(std::string(reinterpret_cast<const char*>(&position), 4) + data);
    } else {
      out.push_back(keyValue);
    }
    status = f.Call(physical ? B_STEP_NEXT : B_GET_NEXT, data, kMaxRecord, physical ? 0 : key,
                    physical ? nullptr : &keyValue);
  }
  // The end of the file is the normal way out of the loop. An empty file gets there with its first
  // call and returns 0 with out empty.
  return status == B_END_OF_FILE ? 0 : status;
}

// The check of a copy. Empty when source and copy agree, else what differs.
QString Compare(TFile& from, TFile& to) {
  std::string a, b;
  int status = from.Stat(a);
  if (status == 0) status = to.Stat(b);
  if (status != 0) return StatusText(status);
  // Must come before the walks: the loop below takes the number of keys from the source alone and
  // relies on the copy having the same.
  if (a != b) return QStringLiteral("Dateibeschreibung oder Satzzahl weichen ab");
  std::vector<std::string> ra, rb;
  // Starts at -1 for the physical order and goes on with the keys from 0. A file with two keys is
  // walked three times on each side: -1, 0 and 1.
  for (int key = -1; key < int(KeyCount(a)); ++key) {
    status = Walk(from, key, ra);
    if (status == 0) status = Walk(to, key, rb);
    if (status != 0) return StatusText(status);
    if (ra.size() != rb.size())
      return QStringLiteral("%1 Sätze statt %2").arg(rb.size()).arg(ra.size());
    for (size_t i = 0; i < ra.size(); ++i) {
      if (ra[i] == rb[i]) continue;
      // A shifted position is reported before differing content. If the third record was at 1003
      // and the copy has it at 1002, the text says that record 3 stands at position 1002 instead
      // of 1003.
      if (key < 0 && ra[i].compare(0, 4, rb[i], 0, 4) != 0) {
        uint32_t pa = 0, pb = 0;
        std::memcpy(&pa, ra[i].data(), 4);
        std::memcpy(&pb, rb[i].data(), 4);
        return QStringLiteral("Satz %1 steht an Position %2 statt %3").arg(i + 1).arg(pb).arg(pa);
      }
      return key < 0 ? QStringLiteral("Satz %1 weicht ab").arg(i + 1)
                     : QStringLiteral("Schlüssel %1 weicht bei Satz %2 ab").arg(key).arg(i + 1);
    }
  }
  return {};
}

// Copies one file; records counts the records copied. Empty, or the reason of the failure.
QString CopyOne(const std::string& fromStore, const std::string& toStore, const std::string& root,
                const std::string& path, long long& records) {
  QString error;
  // The store has to be chosen before the open below, which takes effect on the store selected
  // last.
  int status = UseStore(fromStore, root, error);
  if (status != 0) return error;
  TFile from("btrvcopy-quelle", path);
  // Exclusive on both sides: nobody changes the file while it is copied and checked.
  status = from.Open(B_KEY_EXCLUSIVE);
  if (status != 0) return QStringLiteral("nicht zu öffnen: ") + StatusText(status);
  std::string spec;
  status = from.Stat(spec);
  if (status != 0) return QStringLiteral("Dateibeschreibung nicht lesbar: ") + StatusText(status);
  // Stat's counts have no meaning for Create. Records refer to each other by position (the
  // document chains), so the copy keeps every record's position: the new file starts at the
  // first one, and the gaps deleted records left are taken up below.
  if (spec.size() >= 10) std::memset(spec.data() + 6, 0, 4);
  std::string record;
  // A first look at the source, just for the position of its first record. An empty file answers
  // with the end of the file and leaves the four bytes at zero.
  status = from.Call(B_STEP_FIRST, record, kMaxRecord, 0);
  if (status == 0) {
    const uint32_t first = from.Position();
    std::memcpy(spec.data() + 6, &first, 4);
  } else if (status != B_END_OF_FILE) {
    return QStringLiteral("nicht lesbar: ") + StatusText(status);
  }

  // Switches the store for the create and open of the copy. The source was opened before this and
  // goes on being read through its own client.
  status = UseStore(toStore, root, error);
  if (status != 0) return error;
  // Only local files need folders; they may be absent when a root is brought back from the server.
  if (toStore.empty()) {
    const QString dir = QFileInfo(QFile::decodeName(path.c_str())).absolutePath();
    if (!QDir().mkpath(dir)) return QStringLiteral("Verzeichnis %1 kann nicht angelegt werden").arg(dir);
  }
  TFile to("btrvcopy-ziel", path);
  status = to.Create(spec);
  if (status != 0) return QStringLiteral("nicht anzulegen: ") + StatusText(status);
  status = to.Open(B_KEY_EXCLUSIVE);
  if (status != 0) return QStringLiteral("Kopie nicht zu öffnen: ") + StatusText(status);

  records = 0;
  bool inTransaction = false;
  QString refused;
  // Starts again at the first record, so the loop handles it like the others. From here status
  // steers the loop: 0 means a record is in hand, the end of the file means done, and anything
  // else is a failure.
  status = from.Call(B_STEP_FIRST, record, kMaxRecord, 0);
  while (status == 0) {
    // Begun only when a record is waiting. An empty file, or one whose last record just completed
    // a batch of 1000, therefore leaves no empty transaction behind.
    if (!inTransaction) {
      status = to.Transaction(B_BEGIN_TRAN);
      if (status != 0) break;
      inTransaction = true;
    }
    const uint32_t wanted = from.Position();
    // The callbacks work on the copy alone, while the wanted position comes from the source. A
    // status other than 0 that ends the loop here is reported after it.
    const btrv::TKeepPosition kept = btrv::InsertKeepingPosition(
        wanted, [&] { return to.Insert(record); }, [&] { return to.Position(); }, [&] { return to.DeleteCurrent(); },
        status);
    if (kept == btrv::TKeepPosition::Failed) break;
    if (kept == btrv::TKeepPosition::Refused) {
      refused = QStringLiteral("Satz %1 kann seine Position %2 nicht behalten (erhielte %3); die Datei wird nicht kopiert")
                    .arg(records + 1)
                    .arg(wanted)
                    .arg(to.Position());
      // Serves only to make status differ from 0, so that the open transaction is aborted below.
      // The user sees the text in refused, which is returned first.
      status = B_INVALID_OPERATION;
      break;
    }
    if (++records % kRecordsPerTransaction == 0) {
      // Cleared before the commit, so a commit that fails is not followed by an abort after the
      // loop.
      inTransaction = false;
      status = to.Transaction(B_END_TRAN);
      if (status != 0) break;
    }
    status = from.Call(B_STEP_NEXT, record, kMaxRecord, 0);
  }
  if (status == B_END_OF_FILE) status = 0;
  // Closes the last, partly filled batch. After a failure at record 2300 only records 2001 to 2300
  // are taken back, and the first 2000 stay in the copy. The result of the abort is dropped so
  // that the original status is the one reported.
  if (inTransaction) {
    if (status == 0) status = to.Transaction(B_END_TRAN);
    else to.Transaction(B_ABORT_TRAN);
  }
  if (!refused.isEmpty()) return refused;
  if (status != 0) return QStringLiteral("Satz %1 nicht kopiert: ").arg(records + 1) + StatusText(status);
  // Runs after the last commit and while both files are still held exclusively.
  const QString difference = Compare(from, to);
  if (!difference.isEmpty()) return QStringLiteral("Prüfung der Kopie: ") + difference;
  return {};
}

}  // namespace

namespace {

// The wildcard alone is too wide: for "FragADR1" it also finds "FragADR1.old.DNT". Comparing the
// complete base name rules that out, and ignoring case lets "FragADR1.dat" find "FRAGADR1.DNT".
bool HasIndexPartner(const QFileInfo& dat) {
  const QString name = dat.completeBaseName();
  for (const QString& other : dat.dir().entryList({name + QStringLiteral(".*")}, QDir::Files))
    if (QFileInfo(other).completeBaseName().compare(name, Qt::CaseInsensitive) == 0 &&
        QFileInfo(other).suffix().compare(QLatin1String("DNT"), Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

}  // namespace

QStringList LocalDataFiles(const QString& root) {
  QStringList files;
  const QDir base(root);
  QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString path = it.next();
    const QFileInfo info(path);
    const QString suffix = info.suffix().toUpper();
    if (suffix != QLatin1String("DAT") && suffix != QLatin1String("BTR") && suffix != QLatin1String("DDF")) continue;
    // The fragment index and the phone list keep their lines as a ".DAT" text file beside a
    // ".DNT" file of the same name; they are no data files and are made anew from the data.
    if (suffix == QLatin1String("DAT") && HasIndexPartner(info)) continue;
    files << base.relativeFilePath(path);
  }
  // The directory iterator promises no order; sorting makes the order of copying repeatable.
  files.sort();
  return files;
}

bool ServerDataFiles(const QString& connection, const QString& root, QStringList& files, QString& error) {
  files.clear();
  // Reaches the server as the engine does, for its German reason when it cannot.
  const QString canonical = QFileInfo(root).canonicalFilePath().isEmpty() ? QDir::cleanPath(QDir(root).absolutePath())
                                                                           : QFileInfo(root).canonicalFilePath();
  if (UseStore(connection.toStdString(), QFile::encodeName(canonical).toStdString(), error) != 0) return false;
  PGconn* pg = PQconnectdb(connection.toUtf8().constData());
  if (PQstatus(pg) != CONNECTION_OK) {
    // A connection object has to be released even when connecting failed.
    PQfinish(pg);
    error = QStringLiteral("Der Datenbankserver ist nicht erreichbar.");
    return false;
  }
  PGresult* r = PQexec(pg, "SELECT path FROM servalo_files ORDER BY path");
  const bool ok = PQresultStatus(r) == PGRES_TUPLES_OK;
  if (!ok) error = QStringLiteral("Das Verzeichnis der Dateien auf dem Datenbankserver ist nicht lesbar.");
  // The slash keeps out neighbours with a longer name: for the root /srv/a, /srv/a/DATA/X.DAT
  // becomes DATA/X.DAT, while /srv/ab/X.DAT is skipped.
  const QByteArray prefix = QFile::encodeName(canonical) + '/';
  for (int i = 0; ok && i < PQntuples(r); ++i) {
    // The path column is bytea, in text form as hex.
    size_t n = 0;
    // libpq allocates this buffer. QByteArray makes its own copy of the n bytes, so it can be
    // freed at once.
    unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(r, i, 0)), &n);
    const QByteArray path(reinterpret_cast<const char*>(raw), qsizetype(n));
    PQfreemem(raw);
    if (path.startsWith(prefix)) files << QFile::decodeName(path.mid(prefix.size()));
  }
  PQclear(r);
  PQfinish(pg);
  files.sort();
  return ok;
}

TResult CopyDataRoot(const QString& connection, const QString& root, const QStringList& files, TDirection direction,
                     const std::function<void(const QString&)>& progress) {
  TResult result;
  const QString canonical = QFileInfo(root).canonicalFilePath();
  if (canonical.isEmpty()) {
    result.ok = false;
    result.error = QStringLiteral("Das Verzeichnis %1 gibt es nicht.").arg(root);
    return result;
  }
  const std::string server = connection.toUtf8().toStdString();
  const std::string rootPath = QFile::encodeName(canonical).toStdString();
  // Exactly one of the two stores is the server; the other stays empty and so means the local
  // files.
  const std::string fromStore = direction == TDirection::ToServer ? std::string() : server;
  const std::string toStore = direction == TDirection::ToServer ? server : std::string();
  // The server once before the first file, so that its failure is not taken for a file's.
  if (UseStore(server, rootPath, result.error) != 0) {
    result.ok = false;
    return result;
  }
  for (int i = 0; i < files.size(); ++i) {
    const std::string path = rootPath + "/" + QFile::encodeName(files[i]).toStdString();
    long long records = 0;
    const QString error = CopyOne(fromStore, toStore, rootPath, path, records);
    // The first failing file ends the run. Files finished before it stay copied and remain counted
    // in the result.
    if (!error.isEmpty()) {
      result.ok = false;
      result.error = QStringLiteral("Datei %1: %2").arg(Quoted(files[i]), error);
      break;
    }
    ++result.files;
    result.records += records;
    if (progress)
      progress(QStringLiteral("[%1/%2] %3: %4 Sätze kopiert und geprüft").arg(i + 1).arg(files.size()).arg(files[i]).arg(records));
  }
  QString ignored;
  // Selects the local files again, also after a failed file, so that later opens in this process
  // do not go to the server. A failure here does not change the result.
  UseStore(std::string(), rootPath, ignored);
  return result;
}

}  // namespace btrvcopy
