// The rebuild by copy of every item of the reorganisation's mix (items 0-9: addresses with
// the empty extended addresses, Datanorm long texts, journal, stock, long texts, services with
// their bills, supplier prices, material, planning entries, document heads with their position
// chains) against plain SQLite doing the same copy: per file a new database of our store's
// shape (record table, one key table per key, keys as the raw bytes of their segments), the
// rows read in rowid order and inserted with their rowid, the same rules (a material without
// number and a planning entry without record counter dropped, the journal's years up to 1940
// moved a century on, the chains relinked), a commit per 500, WAL, synchronous=NORMAL, the
// counts checked on both sides, then the rename over the old file.
// Target: at most 2x per item and in total; the sides run alternately, the best of five runs.
//
//   bench_reorg [addresses]      (the other files in the mix's proportions to that)

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "BTRVIParams.h"
#include "DatenModulBtrieve.h"
#include "DictionarySetup.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "Messages.h"
#include "ReorgContext.h"
#include "ReorgSteps.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "btrapi.h"

namespace {

namespace dict = servalo::dictionary;

// Fills one file set for the reorganisation's items 0 to 9, copies it, and in five rounds rebuilds
// the originals with TReorgSteps and the copies with PlainCopy and PlainChains. Both read the
// layouts from the dictionary, through KeyRanges for key bytes and FieldOffset for single fields,
// so the plain side builds the keys the layouts describe. For the documents PlainChains has to run
// before the heads are copied, because it reads their old first elements and hands over the new
// ones. Each round works on the files the previous one left, the shortest time per item counts,
// and the record counts are compared before a ratio is printed.
void Exec(sqlite3* db, const std::string& sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n  %s\n", error ? error : "?", sql.c_str());
    std::exit(1);
  }
}

// Lets the success codes of open, prepare and step pass. The message comes from the connection's
// last call, so it has to be used right after the call it checks.
void Check(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

// Begins or ends a transaction for the engine as a whole, since no file is passed. A refusal ends
// the run.
void Transaction(int op) {
  if (BTRCALL(op, nullptr, nullptr, nullptr, nullptr, 0, 0) != 0) {
    std::fprintf(stderr, "transaction %d refused\n", op);
    std::exit(1);
  }
}

// A file created through its layout and filled with n records, 1000 to a transaction.
template <typename F>
void Fill(const QString& data, const char* table, const char* file, int n, F fields) {
  TVAccess a;
  a.SetRefreshLocations(false);
  a.SetDdfPath(data);
  a.SetTableName(QString::fromLatin1(table));
  a.SetLocation(data + QString::fromLatin1(file));
  a.SetDataCodePage(437);
  // Creates without asking whether the file exists, unlike OpenLayout. With n = 0 the loop is
  // skipped and an empty file remains, which some items need.
  if (a.Create(0) != 0 || a.Open() != 0) {
    std::fprintf(stderr, "%s not created\n", file);
    std::exit(1);
  }
  for (int i = 0; i < n; ++i) {
    // For 2500 records the transactions hold 0 to 999, 1000 to 1999 and 2000 to 2499; the test for
    // the last index ends the short one.
    if (i % 1000 == 0) Transaction(B_BEGIN_TRAN);
    a.ClearBuffer();
    // The callback only sets fields in the cleared buffer; the insert is done here.
    fields(a, i);
    if (const int s = a.Insert(); s != 0) {
      std::fprintf(stderr, "%s: insert %d gave %d\n", file, i, s);
      std::exit(1);
    }
    if (i % 1000 == 999 || i == n - 1) Transaction(B_END_TRAN);
  }
  a.Close();
}

// Layouts name a key's segment fields in their own spelling ("Pos_konto" for "POS_Konto").
bool SameName(std::string_view a, std::string_view b) {
  // The sizes are compared first, as std::equal with three iterators would otherwise read past a
  // shorter second name.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

// The fields any key of the layout is made of, each once.
std::vector<const dict::TFieldDef*> KeyFields(const char* table) {
  // Fields form the outer loop, so the result follows the record's layout. The pointers lead into
  // the dictionary's definition and own nothing; comparing them keeps a field used by several keys
  // from being listed twice.
  const dict::TTableDef* def = dict::FindTableDefinition(table);
  std::vector<const dict::TFieldDef*> fields;
  for (const dict::TFieldDef& field : def->Fields)
    for (const dict::TIndexDef& index : def->Indexes)
      for (const dict::TSegmentDef& segment : index.Segments)
        if (SameName(field.Name, segment.Field) && std::find(fields.begin(), fields.end(), &field) == fields.end())
          fields.push_back(&field);
  return fields;
}

// A record of its own for every key: each key field gets a value from the record's number
// (numbers as they are, texts as a letter and the number padded to the field's width).
void FillKeys(TVAccess& a, const std::vector<const dict::TFieldDef*>& fields, int i) {
  for (const dict::TFieldDef* f : fields) {
    const QString name = QString::fromLatin1(f->Name.data(), qsizetype(f->Name.size()));
    switch (f->DataType) {
      case dict::dtInteger: case dict::dtUnsigned: case dict::dtAutoInc:
        // A one-byte number stays between 1 and 100 so that it fits, and repeats after 100
        // records; wider ones take i + 1 and so differ from record to record. Neither is ever 0.
        a.SetFieldValue(name, QString::number(f->Size == 1 ? i % 100 + 1 : i + 1));
        break;
      case dict::dtString: case dict::dtLString: case dict::dtZString: {
        // Two of the three text types spend one byte of the field on a length or an end mark, so a
        // size of 9 leaves 8 characters there.
        const int width = std::max(1, f->Size - (f->DataType == dict::dtString ? 0 : 1));
        // Record 42 in a width of 8 gives K0000042. When the number does not fit, the right end is
        // kept: 12345 in a width of 3 becomes 345, so neighbouring records still differ.
        a.SetFieldValue(name, (QStringLiteral("K") + QString::number(i).rightJustified(width - 1, QLatin1Char('0'))).right(width));
        break;
      }
      // Fields of other types stay as the cleared buffer has them; a caller that needs values
      // there sets them afterwards, as main does with the journal's dates.
      default: break;
    }
  }
}

// The segments of each key as byte ranges of the record.
std::vector<std::vector<std::pair<int, int>>> KeyRanges(const char* table) {
  const dict::TTableDef* def = dict::FindTableDefinition(table);
  std::vector<std::vector<std::pair<int, int>>> keys;
  for (const dict::TIndexDef& index : def->Indexes) {
    // Indexed by key number, so the list grows to the highest number met and a number without a
    // definition keeps an empty entry.
    if (index.Number >= keys.size()) keys.resize(index.Number + 1);
    // The ranges follow the order of the segments, since the joined bytes are compared from the
    // left.
    for (const dict::TSegmentDef& segment : index.Segments)
      for (const dict::TFieldDef& field : def->Fields)
        if (SameName(field.Name, segment.Field)) keys[index.Number].emplace_back(field.Offset, field.Size);
  }
  return keys;
}

// The plain copy of one file: from `old` (our store's file, read as it lies) into a new
// database that then takes its name. Each row passes `mend` (its bytes and id), which may
// change it and drops it by giving false. The rows copied.
template <typename D>
int PlainCopy(const QString& old, const char* table, D mend) {
  const auto keys = KeyRanges(table);
  // The copy is built beside the old file under a name ending in ".new", so the old file stays
  // whole until the copy is finished and counted.
  const std::string from = QFile::encodeName(old).toStdString(), to = from + ".new";
  sqlite3 *src = nullptr, *db = nullptr;
  Check(sqlite3_open(from.c_str(), &src), src, "open old");
  Check(sqlite3_open(to.c_str(), &db), db, "open new");
  Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  // All tables are created in one transaction and so cost a single commit.
  std::string ddl = "BEGIN; CREATE TABLE rec(id INTEGER PRIMARY KEY, ver INTEGER NOT NULL, seqs BLOB, data BLOB NOT NULL, sum INTEGER);";
  for (size_t k = 0; k < keys.size(); ++k)
    ddl += " CREATE TABLE k" + std::to_string(k) +
           "(nk BLOB NOT NULL, seq INTEGER NOT NULL, id INTEGER NOT NULL, PRIMARY KEY(nk,seq)) WITHOUT ROWID;";
  Exec(db, ddl + " COMMIT;");
  sqlite3_stmt *read = nullptr, *insert = nullptr;
  // Reading by id also means inserting by rising id, which adds to the end of the record table
  // instead of splitting its pages.
  Check(sqlite3_prepare_v2(src, "SELECT id, data FROM rec ORDER BY id", -1, &read, nullptr), src, "read");
  Check(sqlite3_prepare_v2(db, "INSERT INTO rec(id,ver,data) VALUES(?1,0,?2)", -1, &insert, nullptr), db, "insert");
  // One statement per key, in the order of the key tables.
  std::vector<sqlite3_stmt*> entries(keys.size());
  for (size_t k = 0; k < keys.size(); ++k)
    Check(sqlite3_prepare_v2(db, ("INSERT INTO k" + std::to_string(k) + "(nk,seq,id) VALUES(?1,?2,?3)").c_str(), -1,
                             &entries[k], nullptr),
          db, "entry");
  int copied = 0;
  Exec(db, "BEGIN");
  std::string nk;
  while (sqlite3_step(read) == SQLITE_ROW) {
    const sqlite3_int64 id = sqlite3_column_int64(read, 0);
    std::string row(static_cast<const char*>(sqlite3_column_blob(read, 1)), size_t(sqlite3_column_bytes(read, 1)));
    // A dropped row leaves no trace: neither a record nor key entries, and it does not count
    // towards the batch or the result.
    if (!mend(row, id)) continue;
    // Taken only after the rule has run, as it may have changed the row's bytes or its size.
    const char* bytes = row.data();
    const int size = int(row.size());
    sqlite3_bind_int64(insert, 1, id);
    sqlite3_bind_blob(insert, 2, bytes, size, SQLITE_TRANSIENT);
    Check(sqlite3_step(insert), db, "insert");
    sqlite3_reset(insert);
    for (size_t k = 0; k < keys.size(); ++k) {
      nk.clear();
      // A segment that does not lie wholly inside the row adds nothing to the key.
      for (const auto& [offset, length] : keys[k])
        if (offset + length <= size) nk.append(bytes + offset, size_t(length));
      sqlite3_bind_blob(entries[k], 1, nk.data(), int(nk.size()), SQLITE_TRANSIENT);
      // The record's id serves as sequence number, which keeps entries with equal key bytes apart
      // and in id order.
      sqlite3_bind_int64(entries[k], 2, id);
      sqlite3_bind_int64(entries[k], 3, id);
      Check(sqlite3_step(entries[k]), db, "entry");
      sqlite3_reset(entries[k]);
    }
    // Starts the next transaction at once, so one is always open when the loop ends. The closing
    // commit therefore works for 0 rows and for exactly 500 as well.
    if (++copied % 500 == 0) Exec(db, "COMMIT; BEGIN");
  }
  Exec(db, "COMMIT");
  sqlite3_stmt* count = nullptr;
  Check(sqlite3_prepare_v2(db, "SELECT count(*) FROM rec", -1, &count, nullptr), db, "count");
  sqlite3_step(count);
  // Counts what the new file really holds before the old one is removed; a difference ends the run
  // with the old file still in place.
  if (sqlite3_column_int(count, 0) != copied) {
    std::fprintf(stderr, "plain copy of %s: count differs\n", table);
    std::exit(1);
  }
  sqlite3_finalize(count);
  sqlite3_finalize(read);
  sqlite3_finalize(insert);
  // The statements have to be finalized before the connections can close, and both connections
  // must be closed before the files are renamed.
  for (sqlite3_stmt* s : entries) sqlite3_finalize(s);
  sqlite3_close(src);
  sqlite3_close(db);
  // Removed first, because a rename does not replace an existing file on every platform.
  std::remove(from.c_str());
  if (std::rename(to.c_str(), from.c_str()) != 0) std::exit(1);
  // The last connection normally folds the log into the file and removes it when it closes, so
  // there may be nothing to move; the results of these two renames are not tested for that reason.
  std::rename((to + "-wal").c_str(), (from + "-wal").c_str());
  std::rename((to + "-shm").c_str(), (from + "-shm").c_str());
  return copied;
}

// Gives the field's byte offset in the record, with upper and lower case taken as equal. An
// unknown field ends the run, so callers can use the result without a test.
int FieldOffset(const char* table, const char* name) {
  for (const dict::TFieldDef& f : dict::FindTableDefinition(table)->Fields)
    if (QString::fromLatin1(f.Name.data(), qsizetype(f.Name.size())).compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
      return f.Offset;
  std::fprintf(stderr, "%s has no field %s\n", table, name);
  std::exit(1);
}
// Reads four bytes in the machine's own order, copied because the offset need not be aligned. A
// row too short gives 0, which a chain's walk takes as its end.
int32_t Get32At(const std::string& row, int offset) {
  int32_t v = 0;
  if (offset + 4 <= int(row.size())) std::memcpy(&v, row.data() + offset, 4);
  return v;
}
// A row too short for the field stays as it is; the row never grows.
void Put32At(std::string& row, int offset, int32_t v) {
  if (offset + 4 <= int(row.size())) std::memcpy(row.data() + offset, &v, 4);
}

// The plain rebuild of the position chains: for every head in rowid order its chain walked
// from the first element on (an element met again ends it), each element inserted with a new
// id above the old highest, its own id written into it, the previous element pointed at it;
// the key entries follow each change. The new first element per head id into `firsts`.
int PlainChains(const QString& headsFile, const QString& elementsFile, std::map<sqlite3_int64, int32_t>* firsts) {
  const auto keys = KeyRanges("POS_Table");
  // The first offset belongs to the heads' layout, the other three to the elements': the id of the
  // element before, the element's own id and the id of the one after.
  const int first = FieldOffset("FKT_Table", "ERSTEPOS"), vor = FieldOffset("POS_Table", "VOR"),
            selbst = FieldOffset("POS_Table", "SELBST"), naechst = FieldOffset("POS_Table", "NAECHST");
  const std::string from = QFile::encodeName(elementsFile).toStdString(), to = from + ".new";
  sqlite3 *heads = nullptr, *src = nullptr, *db = nullptr;
  Check(sqlite3_open(QFile::encodeName(headsFile).constData(), &heads), heads, "open heads");
  Check(sqlite3_open(from.c_str(), &src), src, "open elements");
  Check(sqlite3_open(to.c_str(), &db), db, "open new elements");
  Exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;");
  std::string ddl = "BEGIN; CREATE TABLE rec(id INTEGER PRIMARY KEY, ver INTEGER NOT NULL, seqs BLOB, data BLOB NOT NULL, sum INTEGER);";
  for (size_t k = 0; k < keys.size(); ++k)
    ddl += " CREATE TABLE k" + std::to_string(k) +
           "(nk BLOB NOT NULL, seq INTEGER NOT NULL, id INTEGER NOT NULL, PRIMARY KEY(nk,seq)) WITHOUT ROWID;";
  Exec(db, ddl + " COMMIT;");
  // The old elements and the new ones lie in different databases, so nothing written here can
  // change what the walk still reads.
  sqlite3_stmt *readHead = nullptr, *readElement = nullptr, *highest = nullptr, *insert = nullptr, *update = nullptr;
  Check(sqlite3_prepare_v2(heads, "SELECT id, data FROM rec ORDER BY id", -1, &readHead, nullptr), heads, "heads");
  Check(sqlite3_prepare_v2(src, "SELECT data FROM rec WHERE id=?1", -1, &readElement, nullptr), src, "element");
  Check(sqlite3_prepare_v2(src, "SELECT max(id) FROM rec", -1, &highest, nullptr), src, "highest");
  Check(sqlite3_prepare_v2(db, "INSERT INTO rec(id,ver,data) VALUES(?1,0,?2)", -1, &insert, nullptr), db, "insert");
  Check(sqlite3_prepare_v2(db, "UPDATE rec SET data=?2 WHERE id=?1", -1, &update, nullptr), db, "update");
  std::vector<sqlite3_stmt*> add(keys.size()), remove(keys.size());
  for (size_t k = 0; k < keys.size(); ++k) {
    const std::string t = "k" + std::to_string(k);
    // The id is bound once and used for both the sequence number and the record id.
    Check(sqlite3_prepare_v2(db, ("INSERT INTO " + t + "(nk,seq,id) VALUES(?1,?2,?2)").c_str(), -1, &add[k], nullptr), db, "add");
    Check(sqlite3_prepare_v2(db, ("DELETE FROM " + t + " WHERE nk=?1 AND seq=?2").c_str(), -1, &remove[k], nullptr), db, "remove");
  }
  auto keyOf = [&](const std::string& row, size_t k) {
    std::string nk;
    for (const auto& [offset, length] : keys[k])
      if (offset + length <= int(row.size())) nk.append(row.data() + offset, size_t(length));
    return nk;
  };
  // Works for adding and removing alike, since both statements take the key bytes first and the id
  // second.
  auto entry = [&](sqlite3_stmt* s, const std::string& nk, sqlite3_int64 id) {
    sqlite3_bind_blob(s, 1, nk.data(), int(nk.size()), SQLITE_TRANSIENT);
    sqlite3_bind_int64(s, 2, id);
    Check(sqlite3_step(s), db, "entry");
    sqlite3_reset(s);
  };
  // Stores the changed row and moves its key entries. The caller must pass the row exactly as it
  // is stored now, because the entries to remove are worked out from those bytes.
  auto rewrite = [&](sqlite3_int64 id, const std::string& before, const std::string& after) {
    sqlite3_bind_int64(update, 1, id);
    sqlite3_bind_blob(update, 2, after.data(), int(after.size()), SQLITE_TRANSIENT);
    Check(sqlite3_step(update), db, "update");
    sqlite3_reset(update);
    // Only keys whose bytes differ are touched: writing the element's own id leaves a key without
    // that field alone.
    for (size_t k = 0; k < keys.size(); ++k)
      if (const std::string o = keyOf(before, k), n = keyOf(after, k); o != n) {
        entry(remove[k], o, id);
        entry(add[k], n, id);
      }
  };
  sqlite3_step(highest);
  // With an old highest id of 100 the first copy gets 101. An empty file gives no highest id,
  // which reads as 0, so the count starts at 1.
  sqlite3_int64 next = sqlite3_column_int64(highest, 0) + 1;
  int copied = 0;
  Exec(db, "BEGIN");
  while (sqlite3_step(readHead) == SQLITE_ROW) {
    const std::string head(static_cast<const char*>(sqlite3_column_blob(readHead, 1)), size_t(sqlite3_column_bytes(readHead, 1)));
    // Kept per head, so it stops a chain that leads back into itself: for A, B, A the walk copies
    // A and B, finds A already noted and ends.
    std::set<int32_t> seen;
    // 0 means that no element of this head has been copied yet.
    sqlite3_int64 previous = 0;
    std::string previousRow;
    for (int32_t at = Get32At(head, first); at != 0 && seen.insert(at).second;) {
      sqlite3_bind_int64(readElement, 1, at);
      // A link to an element that does not exist ends the chain; what was copied up to there
      // stays.
      if (sqlite3_step(readElement) != SQLITE_ROW) {
        sqlite3_reset(readElement);
        break;
      }
      std::string row(static_cast<const char*>(sqlite3_column_blob(readElement, 0)), size_t(sqlite3_column_bytes(readElement, 0)));
      sqlite3_reset(readElement);
      // The old link must be read before the field is cleared below, or each chain would end after
      // its first element.
      at = Get32At(row, naechst);
      // The new element knows its predecessor at once; its own id and its successor are stored as
      // 0 and filled in by later updates. For an old chain 7, 3, 9 with highest id 9 the copies
      // are 10, 11 and 12: 10 points to 11, 11 back to 10 and on to 12, and the head's new first
      // element is 10.
      Put32At(row, vor, int32_t(previous));
      Put32At(row, selbst, 0);
      Put32At(row, naechst, 0);
      const sqlite3_int64 id = next++;
      sqlite3_bind_int64(insert, 1, id);
      sqlite3_bind_blob(insert, 2, row.data(), int(row.size()), SQLITE_TRANSIENT);
      Check(sqlite3_step(insert), db, "insert");
      sqlite3_reset(insert);
      // The entries are made from the row with its own id still 0; the rewrite that follows
      // replaces those that contain the field.
      for (size_t k = 0; k < keys.size(); ++k) entry(add[k], keyOf(row, k), id);
      std::string own = row;
      Put32At(own, selbst, int32_t(id));
      rewrite(id, row, own);
      // From the second element on, the one before is updated to point here. The first has none
      // before it, so its id is noted for the head instead.
      if (previous) {
        std::string linked = previousRow;
        Put32At(linked, naechst, int32_t(id));
        rewrite(previous, previousRow, linked);
      } else {
        (*firsts)[sqlite3_column_int64(readHead, 0)] = int32_t(id);
      }
      previous = id;
      // Has to be the row with its own id, as that is what is stored; the next round of the loop
      // derives the old key entries from it.
      previousRow = own;
      // A batch may end in the middle of a chain; the link from the last element of the batch is
      // then written in the next transaction.
      if (++copied % 500 == 0) Exec(db, "COMMIT; BEGIN");
    }
  }
  Exec(db, "COMMIT");
  // Statements first, then connections, then the files, as in PlainCopy. The heads' file is only
  // read here and keeps its old first elements until main copies it.
  for (sqlite3_stmt* s : {readHead, readElement, highest, insert, update}) sqlite3_finalize(s);
  for (sqlite3_stmt* s : add) sqlite3_finalize(s);
  for (sqlite3_stmt* s : remove) sqlite3_finalize(s);
  sqlite3_close(heads);
  sqlite3_close(src);
  sqlite3_close(db);
  std::remove(from.c_str());
  if (std::rename(to.c_str(), from.c_str()) != 0) std::exit(1);
  std::rename((to + "-wal").c_str(), (from + "-wal").c_str());
  std::rename((to + "-shm").c_str(), (from + "-shm").c_str());
  return copied;
}

// Opens through an object the caller owns and gives back its address. An existing file is opened
// as it is and not created anew.
TVAccess* OpenLayout(TVAccess& a, const QString& data, const char* table, const char* file) {
  a.SetRefreshLocations(false);
  a.SetDdfPath(data);
  a.SetTableName(QString::fromLatin1(table));
  a.SetLocation(data + QString::fromLatin1(file));
  a.SetDataCodePage(437);
  if ((!QFile::exists(data + QString::fromLatin1(file)) && a.Create(0) != 0) || a.Open() != 0) {
    std::fprintf(stderr, "%s not opened\n", file);
    std::exit(1);
  }
  return &a;
}

// Heads with a chain of positions each, linked as the chain's writers link them (insert, own
// position, the previous element or the head pointed at it), a transaction per head.
void FillDocuments(const QString& data, int heads, int elements) {
  TVAccess head, chain;
  OpenLayout(head, data, "FKT_Table", "KZ_FKT_1.DAT");
  OpenLayout(chain, data, "POS_Table", "KZ_LTP_1.DAT");
  // Ends the run on any status other than 0, so a chain is never left half linked and then
  // measured.
  auto ok = [](int status, const char* what) {
    if (status != 0) {
      std::fprintf(stderr, "%s: status %d\n", what, status);
      std::exit(1);
    }
  };
  for (int h = 0; h < heads; ++h) {
    // One transaction holds a head with all its elements: with 25 elements that is 26 inserts and
    // 50 updates.
    Transaction(B_BEGIN_TRAN);
    const QString project = QString::number(5000 + h);
    head.ClearBuffer();
    head.SetFieldValue(QStringLiteral("KENNZ"), QStringLiteral("A"));
    head.SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
    head.SetFieldValue(QStringLiteral("KUNDENKEY"), QStringLiteral("K%1").arg(h % 300));
    ok(head.Insert(), "head");
    // The position of the element inserted last; 0 while the head has none, which is also what the
    // first element's VOR receives.
    int32_t last = 0;
    for (int e = 0; e < elements; ++e) {
      chain.ClearBuffer();
      SetChainKey(chain, project, QStringLiteral("01"), QStringLiteral("1"), QString::number(e + 1));
      chain.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
      chain.SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
      chain.SetFieldValue(QStringLiteral("POSBEZ2"), QStringLiteral("Position %1").arg(e + 1));
      chain.SetFieldValue(QStringLiteral("VOR"), QString::number(last));
      ok(chain.Insert(), "element");
      // The record's position is known only after the insert, so the element is written a second
      // time to hold it.
      const int32_t self = chain.Position();
      chain.SetFieldValue(QStringLiteral("SELBST"), QString::number(self));
      ok(chain.Update(), "element's own position");
      // The head object still stands on the record inserted above, so its update reaches that
      // head.
      if (last == 0) {
        head.SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(self));
        ok(head.Update(), "first element");
      } else {
        // Reads the previous element back into the same buffer to change only its link. The buffer
        // then holds that older record, which is why the loop clears it before the next element.
        chain.SetPosition(last);
        ok(chain.GetDirect(), "previous element");
        chain.SetFieldValue(QStringLiteral("NAECHST"), QString::number(self));
        ok(chain.Update(), "link");
      }
      last = self;
    }
    Transaction(B_END_TRAN);
  }
  head.Close();
  chain.Close();
}

// Gives -1 for a file that cannot be opened, which then fails the comparison with the expected
// count.
int Records(const QString& data, const char* table, const char* file) {
  TVAccess a;
  a.SetRefreshLocations(false);
  a.SetDdfPath(data);
  a.SetTableName(QString::fromLatin1(table));
  a.SetLocation(data + QString::fromLatin1(file));
  if (a.Open() != 0) return -1;
  const int n = a.RecordCount();
  a.Close();
  return n;
}

// A file of an item copied by the plain side: its layout, its name, the records filled and
// the rule for each row (dropped by giving false).
struct TPlainFile {
  const char* Table;
  const char* File;
  // The number of records filled, and also the number expected to remain after the rebuild, as the
  // filled rows of these files pass their rules.
  int Count;
  // May change the row in place; false drops it.
  std::function<bool(std::string&, sqlite3_int64)> Mend;
  // Empty until main has copied the file; later rounds find the rebuilt copy under the same path.
  QString PlainPath;
};

// An item rebuilt by a copy of each of its files, without further rules than the ones each
// row passes.
struct TCopyItem {
  // The number RunItem takes, and the place of the item's line in the output.
  int Item;
  const char* Caption;
  std::vector<TPlainFile> Files;
  // Best times in milliseconds, starting so high that the first round replaces them.
  double Ours = 1e12, Plain = 1e12;
  // Sums over the item's files, as the engine left them and as the plain side counted them.
  int Kept = 0, PlainKept = 0;
};

bool KeepAll(std::string&, sqlite3_int64) { return true; }

}  // namespace

// Gives 0 when both sides end with the expected records, whatever the ratio is.
int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QStandardPaths::setTestModeEnabled(true);
  QApplication app(argc, argv);
  // The lower bound of 20 keeps a twentieth of the addresses, used for the smaller files, at 1 or
  // more. Text that is no number reads as 0 and so becomes 20.
  const int addresses = argc > 1 ? std::max(20, std::atoi(argv[1])) : 40000;
  const int material = addresses * 3 / 4;
  QTemporaryDir tmp;
  BTRVI::ResetToInitialValues();
  BTRVI::RootPath = tmp.path() + QLatin1Char('/');
  BTRVI::DataDir = BTRVI::RootPath + QStringLiteral("DATA\\BASE\\");
  const QString data = tmp.path() + QStringLiteral("/DATA/BASE/");
  QDir().mkpath(data);
  std::string error;
  // The layouts must lie in the data directory before any file is created, as the table objects
  // are pointed there for them.
  if (!dict::WriteDictionaryFiles(data.toStdString(), dict::AllTableDefinitions(), &error)) {
    std::fprintf(stderr, "dictionary: %s\n", error.c_str());
    return 1;
  }
  // Outlives the module declared after it, whose settings source refers to this object.
  btrv::TDMBtrieveSettings settings;
  settings.DataDir = data;
  for (size_t i = 1; i < settings.Pfad.size(); ++i) settings.Pfad[i] = data;
  btrv::TDM_Btrieve module;
  module.SetSettingsSource([&] { return settings; });
  module.SetConfirmHandler([](const QString&) { return true; });
  btrv::DM_Btrieve = &module;
  TForm_Controll controll;
  FormControll = &controll;
  // Answers for the user, with Yes where it is offered and otherwise with OK; a waiting dialog
  // would hold up the run and spoil the times.
  Messages::SetHook([](const TMessageRecord& m) { return int(m.Buttons & mbYes ? mrYes : mrOk); });

  std::printf("filling %d addresses and %d material...\n", addresses, material);
  // The search text repeats after 997 records, so with 40000 addresses about 40 share each one and
  // the rebuild meets many equal key values.
  Fill(data, "DEB_Table", "KZ_ADR_1.DAT", addresses, [](TVAccess& a, int i) {
    a.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
    a.SetFieldValue(QStringLiteral("Konto"), QString::number(10000 + i));
    a.SetFieldValue(QStringLiteral("Key"), QStringLiteral("KUNDE%1").arg(i % 997));
    a.SetFieldValue(QStringLiteral("Name1"), QStringLiteral("Kunde %1 GmbH").arg(i));
    a.SetFieldValue(QStringLiteral("Strasse"), QStringLiteral("Hauptstr. %1").arg(i % 200));
    a.SetFieldValue(QStringLiteral("Ort"), QStringLiteral("Ort %1").arg(i % 300));
    a.SetFieldValue(QStringLiteral("Umsatz"), QStringLiteral("%1,346").arg(i % 5000));
  });
  // No records, but the file has to exist, since item 0 covers it together with the addresses.
  Fill(data, "ADR_Table", "KZ_ADL_1.DAT", 0, [](TVAccess&, int) {});
  // Record 0 gets a blank number and is the one the rebuild drops; hence material - 1 is expected
  // at the end.
  Fill(data, "MAT_Table", "KZ_MAT_1.DAT", material, [](TVAccess& a, int i) {
    a.SetFieldValue(QStringLiteral("M_Konto"), i == 0 ? QStringLiteral("   ") : QStringLiteral("M%1").arg(i, 6, 10, QLatin1Char('0')));
    a.SetFieldValue(QStringLiteral("Key"), QStringLiteral("SCHRAUBE %1").arg(i % 500));
  });
  // With 40000 addresses this makes 2000 heads and 50000 elements.
  const int heads = std::max(1, addresses / 20), elements = 25;
  std::printf("filling %d heads with %d positions each...\n", heads, elements);
  FillDocuments(data, heads, elements);
  // The journal's dates as the current layout keeps them (year, month, day packed); the plain
  // side applies the same rule to them as the rebuild (a year up to 1940 moves a century on).
  const int journalDates[] = {FieldOffset("JOU_TableNeu", "DatumKey"), FieldOffset("JOU_TableNeu", "AuftragsDat"),
                              FieldOffset("JOU_TableNeu", "DruckDatum")};
  // The year sits above the lower 16 bits, so adding 100 << 16 turns 1930 into 2030 and leaves
  // month and day alone; 0 stands for no date and stays. The dates filled below run from 2015 to
  // 2024, so here the rule costs its tests but changes no row.
  auto journalRule = [&journalDates](std::string& row, sqlite3_int64) {
    for (const int at : journalDates)
      if (const int32_t v = Get32At(row, at); v != 0 && (v >> 16) <= 1940) Put32At(row, at, v + (100 << 16));
    return true;
  };
  // A planning entry without record counter is dropped.
  auto counterRule = [](const char* table) {
    // The offset is looked up once per table and captured, not searched for again with each row.
    const int at = FieldOffset(table, "Satzzaehler");
    // A negative counter drops the row, 0 keeps it. The length is tested apart because Get32At
    // gives 0 for a short row, which would otherwise pass.
    return [at](std::string& row, sqlite3_int64) { return at + 4 <= int(row.size()) && Get32At(row, at) >= 0; };
  };
  const int quarter = addresses / 4, part = std::max(1, addresses / 20);
  // Items 0, 7 and 9 are absent, as they are handled one by one in the rounds. With 40000
  // addresses a quarter is 10000 records and a part 2000; the file with 0 records is still created
  // and copied.
  std::vector<TCopyItem> copies = {
      {1, "Datanorm long texts", {{"DTX_Table", "KZ_DTX_1.DAT", part * 3, KeepAll, {}}}},
      {2, "journal entries", {{"JOU_TableNeu", "KZ_JOU_1.DAT", addresses / 2, journalRule, {}}}},
      {3, "stock", {{"LAG_Table", "KZ_LAG_1.DAT", part * 2, KeepAll, {}}}},
      {4, "long texts", {{"LTX_Table", "KZ_LTX_1.DAT", quarter, KeepAll, {}}, {"LTX_Neu_Table", "KZ_LXN_1.DAT", quarter, KeepAll, {}}}},
      {5, "services and bills", {{"LEI_Table", "KZ_LEI_1.DAT", quarter, KeepAll, {}}, {"LMA_Table", "KZ_LMA_1.DAT", quarter, KeepAll, {}}}},
      {6, "supplier prices", {{"LIP_Table", "KZ_LIP_1.DAT", part * 2, KeepAll, {}}}},
      {8, "planning entries",
       {{"WN_WST", "KZ_WST_1.DAT", part, counterRule("WN_WST"), {}},
        {"WN_WPL", "KZ_WPL_1.DAT", part, counterRule("WN_WPL"), {}},
        {"WN_WPN", "KZ_WPN_1.DAT", 0, KeepAll, {}}}},
  };
  for (TCopyItem& item : copies)
    for (TPlainFile& f : item.Files) {
      std::printf("filling %d records of %s...\n", f.Count, f.File);
      const auto keyFields = KeyFields(f.Table);
      const bool journal = std::strcmp(f.Table, "JOU_TableNeu") == 0;
      Fill(data, f.Table, f.File, f.Count, [&](TVAccess& a, int i) {
        FillKeys(a, keyFields, i);
        // Runs after FillKeys, whose plain record numbers would be no packed dates. Record 0 gets
        // 2015 * 65536 + 256 + 1, the 1st of January 2015, and days stop at 28 so that they exist
        // in each month.
        if (journal)
          for (const char* date : {"DatumKey", "AuftragsDat", "DruckDatum"})
            a.SetFieldValue(QString::fromLatin1(date), QString::number((2015 + i % 10) * 65536 + (1 + i % 12) * 256 + 1 + i % 28));
      });
    }
  // The engine is stopped before the files are copied, so that the copies are not taken while it
  // works on them.
  BTRCALL(B_STOP, nullptr, nullptr, nullptr, nullptr, 0, 0);
  // the plain side works on copies of the same files
  for (TCopyItem& item : copies)
    for (TPlainFile& f : item.Files) {
      // Every file gets its own name, so the copies can share the temporary directory with the
      // engine's data.
      f.PlainPath = tmp.path() + QStringLiteral("/plain_") + QString::fromLatin1(f.File);
      if (!QFile::copy(data + QString::fromLatin1(f.File), f.PlainPath)) {
        std::fprintf(stderr, "copy of %s not made\n", f.File);
        return 1;
      }
    }
  const QString plainAdr = tmp.path() + QStringLiteral("/plain_adr.dat"), plainMat = tmp.path() + QStringLiteral("/plain_mat.dat");
  if (!QFile::copy(data + QStringLiteral("KZ_ADR_1.DAT"), plainAdr) || !QFile::copy(data + QStringLiteral("KZ_MAT_1.DAT"), plainMat)) {
    std::fprintf(stderr, "copies not made\n");
    return 1;
  }
  const QString plainFkt = tmp.path() + QStringLiteral("/plain_fkt.dat"), plainLtp = tmp.path() + QStringLiteral("/plain_ltp.dat");
  if (!QFile::copy(data + QStringLiteral("KZ_FKT_1.DAT"), plainFkt) || !QFile::copy(data + QStringLiteral("KZ_LTP_1.DAT"), plainLtp)) {
    std::fprintf(stderr, "copies not made\n");
    return 1;
  }

  // Shared by all rounds; its log grows with each of them and is evaluated once after the last.
  TReorgContext context;
  TReorgSteps steps(context);
  const dict::TTableDef* mat = dict::FindTableDefinition("MAT_Table");
  // Where the material's number lies in the record, for the plain side's rule that drops blank
  // ones.
  int numberOffset = 0, numberSize = 0;
  for (const dict::TFieldDef& f : mat->Fields)
    if (f.Name == "M_Konto") numberOffset = f.Offset, numberSize = f.Size;
  const int firstAt = FieldOffset("FKT_Table", "ERSTEPOS");
  // The sides alternately, the best of five runs each; each run rebuilds what the one before
  // left, as a second reorganisation would.
  double oursAdr = 1e12, oursMat = 1e12, oursDoc = 1e12, plainAdrMs = 1e12, plainMatMs = 1e12, plainDocMs = 1e12;
  int plainAdrCount = 0, plainMatCount = 0, plainElements = 0, plainHeads = 0;
  QElapsedTimer t;
  // Takes the time since the last start, so the timer has to be restarted before each piece that
  // is measured.
  auto best = [&t](double& to) { to = std::min(to, double(t.nsecsElapsed()) / 1e6); };
  for (int round = 0; round < 5; ++round) {
    t.start();
    steps.RunItem(0);
    best(oursAdr);
    for (TCopyItem& item : copies) {
      t.restart();
      steps.RunItem(item.Item);
      best(item.Ours);
    }
    t.restart();
    steps.RunItem(7);
    best(oursMat);
    t.restart();
    steps.RunItem(9);
    best(oursDoc);

    t.restart();
    plainAdrCount = PlainCopy(plainAdr, "DEB_Table", [](std::string&, sqlite3_int64) { return true; });
    best(plainAdrMs);
    for (TCopyItem& item : copies) {
      t.restart();
      // Set back each round, as otherwise the files of five rounds would add up and the final
      // comparison would fail.
      item.PlainKept = 0;
      for (TPlainFile& f : item.Files) item.PlainKept += PlainCopy(f.PlainPath, f.Table, f.Mend);
      best(item.Plain);
    }
    t.restart();
    // A number of only blanks or zero bytes counts as missing. The first round drops record 0; the
    // later ones find nothing left to drop.
    plainMatCount = PlainCopy(plainMat, "MAT_Table", [&](std::string& row, sqlite3_int64) {
      if (numberOffset + numberSize > int(row.size())) return false;
      return !std::all_of(row.begin() + numberOffset, row.begin() + numberOffset + numberSize, [](char c) { return c == ' ' || c == 0; });
    });
    best(plainMatMs);
    t.restart();
    // New in each round, since every rebuild of the chains gives the elements new ids.
    std::map<sqlite3_int64, int32_t> firsts;
    // The order matters: the chains are found through the heads' old first elements, and the copy
    // after it overwrites those with the new ids. Both steps count towards the documents' time.
    plainElements = PlainChains(plainFkt, plainLtp, &firsts);
    plainHeads = PlainCopy(plainFkt, "FKT_Table", [&](std::string& row, sqlite3_int64 id) {
      const auto f = firsts.find(id);
      // A head whose chain gave no element gets 0 instead of an id that no longer exists.
      Put32At(row, firstAt, f == firsts.end() ? 0 : f->second);
      return true;
    });
    best(plainDocMs);
  }
  // Counted after the last round, from the files as the engine left them.
  const int ourAdr = Records(data, "DEB_Table", "KZ_ADR_1.DAT"), ourMat = Records(data, "MAT_Table", "KZ_MAT_1.DAT");
  const int ourElements = Records(data, "POS_Table", "KZ_LTP_1.DAT"), ourHeads = Records(data, "FKT_Table", "KZ_FKT_1.DAT");

  int successes = 0;
  for (const QString& line : context.LogLines()) successes += line.contains(QStringLiteral(" erfolgreich reorganisiert!"));
  // The log covers five rounds, so the division gives the messages per round, rounded down: 14
  // messages would count as 2 and fail the test for at least 3.
  successes /= 5;
  // Each chain must have kept its full length through five rebuilds on both sides; a chain cut
  // short would make that side faster without doing the work.
  if (ourElements != heads * elements || plainElements != ourElements || ourHeads != heads || plainHeads != heads) {
    std::fprintf(stderr, "documents: %d heads, %d elements (plain %d, %d; expected %d, %d)\n%s\n", ourHeads, ourElements,
                 plainHeads, plainElements, heads, heads * elements, qPrintable(context.LogLines().join('\n')));
    return 1;
  }
  if (ourAdr != addresses || ourMat != material - 1 || plainAdrCount != ourAdr || plainMatCount != ourMat || successes < 3) {
    std::fprintf(stderr, "rebuild: addresses %d (plain %d, expected %d), material %d (plain %d, expected %d)\n%s\n", ourAdr,
                 plainAdrCount, addresses, ourMat, plainMatCount, material - 1, qPrintable(context.LogLines().join('\n')));
    return 1;
  }
  for (TCopyItem& item : copies) {
    int expected = 0;
    for (const TPlainFile& f : item.Files) {
      // A file that cannot be opened adds -1, so the sum falls short and the item is reported.
      item.Kept += Records(data, f.Table, f.File);
      expected += f.Count;
    }
    // The engine's count is held against the filled number and the plain side's against the
    // engine's, so one test covers all three.
    if (item.Kept != expected || item.PlainKept != item.Kept) {
      std::fprintf(stderr, "item %d: %d records (plain %d, expected %d)\n%s\n", item.Item, item.Kept, item.PlainKept, expected,
                   qPrintable(context.LogLines().join('\n')));
      return 1;
    }
  }
  // one line per item in the items' order, then the whole mix
  std::map<int, std::string> lines;
  auto line = [&lines](int item, const std::string& what, double ours, double plain) {
    char text[256];
    std::snprintf(text, sizeof text, "item %d, rebuild of %s: %.1f ms, plain SQLite %.1f ms, ratio %.2f (target <= 2)", item,
                  what.c_str(), ours, plain, ours / plain);
    lines[item] = text;
  };
  line(0, std::to_string(ourAdr) + " addresses", oursAdr, plainAdrMs);
  line(7, std::to_string(ourMat) + " material", oursMat, plainMatMs);
  line(9, std::to_string(heads) + " heads with " + std::to_string(ourElements) + " elements along their chains", oursDoc,
       plainDocMs);
  // Sums of the best times per item, which may come from different rounds, so they need not match
  // the time of one whole round.
  double ours = oursAdr + oursMat + oursDoc, plain = plainAdrMs + plainMatMs + plainDocMs;
  int records = ourAdr + ourMat + ourHeads + ourElements;
  for (const TCopyItem& item : copies) {
    line(item.Item, std::to_string(item.Kept) + " " + item.Caption, item.Ours, item.Plain);
    ours += item.Ours;
    plain += item.Plain;
    records += item.Kept;
  }
  for (const auto& [item, text] : lines) std::printf("%s\n", text.c_str());
  std::printf("together, items 0-9 with %d records: %.1f ms, plain SQLite %.1f ms, ratio %.2f (target <= 2)\n", records, ours,
              plain, ours / plain);
  // The hook and the two global pointers are cleared while the objects behind them still exist, so
  // nothing that runs later in the shutdown can reach a destroyed local of main.
  Messages::SetHook({});
  FormControll = nullptr;
  btrv::DM_Btrieve = nullptr;
  BTRCALL(B_STOP, nullptr, nullptr, nullptr, nullptr, 0, 0);
  return 0;
}
