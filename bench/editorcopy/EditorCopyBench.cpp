// bench_editorcopy [positions] [title positions] [rounds]: copying elements into a document
// through TElementCopier, against plain SQLite doing the same writes in the same transactions
// (WAL, synchronous=NORMAL, 1,498-byte element rows with the seven indexes of KZ_LTP_1.DAT,
// 1,012-byte text lines, 521-byte parts-list lines, 498-byte take-off lines):
// (a) 500 positions (default), each with a long-text line, 3 parts-list lines and 2 take-off
//     lines, copied from another project after a title, the copies committed in the copier's
//     groups (the plain side commits after the same elements and, as the copier does, looks for
//     a bill of materials the copy would already have);
//     both sides price each copy at every level against the target's head, read once per group
//     (the plain side with the price engine's arithmetic on the raw record, PlainPricing.h, on
//     copies of the engine's source records; it priced nothing before and wrote zero-filled
//     rows);
// (b) one position copied in front of a title's 2,000 positions (default) with the same
//     sub-records: the run set aside, the copy, the run put back and renumbered.
// Prints the best time of each side over the rounds and the ratios.

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "../calculation/PlainPricing.h"
#include "../common/BenchFiles.h"
#include "DictionarySetup.h"
#include "DocumentRecords.h"
#include "ElementCopier.h"
#include "FormControll.h"
#include "LongTextStore.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "ZRPositionContr.h"

namespace {

using bench::CheckSql;
using bench::Clock;
using bench::Seconds;

[[noreturn]] void Stop(const char* what, int status) {
  std::fprintf(stderr, "%s: Status %d\n", what, status);
  std::exit(1);
}

QString Number(const QString& title, int n) { return title + QStringLiteral(".") + QString::number(n).rightJustified(4, u'0'); }

std::string Key(const QString& project, const QString& title, const QString& number, int art = 0) {
  return (TForm_Controll::LeftJustify(project, 10) + QStringLiteral("P01") + TForm_Controll::JustifyKey(title, 10) +
          TForm_Controll::JustifyKey(number, 10))
             .toStdString() +
         char(art);
}

// The plain side: the element rows with their seven indexed key columns and the three
// sub-record tables with theirs.
struct TPlain {
  sqlite3* db = nullptr;
  sqlite3_stmt *readPos = nullptr, *insPos = nullptr, *updPos = nullptr, *updKeyPos = nullptr;
  sqlite3_stmt *readSub[3] = {}, *insSub[3] = {}, *updSub[3] = {};
  sqlite3_stmt *readHead = nullptr, *insHead = nullptr;
  // The head the copies are priced against: read once per group, as the copier reads it.
  std::vector<uint8_t> head;
  const plainprice::TOffsets offsets;
  static constexpr const char* kSub[3] = {"ptx", "pma", "mas"};
  static constexpr int kSize[3] = {1012, 521, 498};
  static constexpr int kLines[3] = {1, 3, 2};
  int64_t nextId = 1;

  explicit TPlain(const QString& path) {
    CheckSql(sqlite3_open(path.toUtf8().constData(), &db), db, "open");
    Exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
         "CREATE TABLE pos(id INTEGER PRIMARY KEY, k0 BLOB, k1 BLOB, k2 BLOB, k3 BLOB, k4 BLOB, k5 BLOB, k6 BLOB,"
         " data BLOB);"
         "CREATE UNIQUE INDEX p0 ON pos(k0); CREATE UNIQUE INDEX p1 ON pos(k1); CREATE INDEX p2 ON pos(k2);"
         "CREATE INDEX p3 ON pos(k3); CREATE UNIQUE INDEX p4 ON pos(k4); CREATE INDEX p5 ON pos(k5);"
         "CREATE INDEX p6 ON pos(k6);"
         "CREATE TABLE ptx(id INTEGER PRIMARY KEY, k0 BLOB, data BLOB); CREATE UNIQUE INDEX t0 ON ptx(k0);"
         "CREATE TABLE pma(id INTEGER PRIMARY KEY, k0 BLOB, data BLOB); CREATE UNIQUE INDEX m0 ON pma(k0);"
         "CREATE TABLE mas(id INTEGER PRIMARY KEY, k0 BLOB, data BLOB); CREATE UNIQUE INDEX s0 ON mas(k0);"
         "CREATE TABLE head(id INTEGER PRIMARY KEY, k0 BLOB, data BLOB); CREATE UNIQUE INDEX h0 ON head(k0);");
    Prepare("SELECT data FROM head WHERE k0=?", &readHead);
    Prepare("INSERT INTO head VALUES(NULL,?,?)", &insHead);
    Prepare("SELECT data FROM pos WHERE id=?", &readPos);
    Prepare("INSERT INTO pos VALUES(?,?,?,?,?,?,?,?,?)", &insPos);
    Prepare("UPDATE pos SET data=? WHERE id=?", &updPos);
    Prepare("UPDATE pos SET k0=?, k1=?, data=? WHERE id=?", &updKeyPos);
    for (int t = 0; t < 3; ++t) {
      Prepare((std::string("SELECT id, data FROM ") + kSub[t] + " WHERE k0>=? AND k0<? ORDER BY k0").c_str(), &readSub[t]);
      Prepare((std::string("INSERT INTO ") + kSub[t] + " VALUES(NULL,?,?)").c_str(), &insSub[t]);
      Prepare((std::string("UPDATE ") + kSub[t] + " SET k0=?, data=? WHERE id=?").c_str(), &updSub[t]);
    }
  }
  ~TPlain() {
    for (sqlite3_stmt* s : {readPos, insPos, updPos, updKeyPos, readHead, insHead}) sqlite3_finalize(s);
    for (int t = 0; t < 3; ++t)
      for (sqlite3_stmt* s : {readSub[t], insSub[t], updSub[t]}) sqlite3_finalize(s);
    sqlite3_close(db);
  }
  void Exec(const char* sql) { CheckSql(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql); }
  void Prepare(const char* sql, sqlite3_stmt** s) { CheckSql(sqlite3_prepare_v2(db, sql, -1, s, nullptr), db, sql); }
  static void Step(sqlite3* db, sqlite3_stmt* s, const char* what) {
    CheckSql(sqlite3_step(s), db, what);
    sqlite3_reset(s);
  }

  void InsertHead(const std::string& project, const std::vector<uint8_t>& data) {
    sqlite3_bind_blob(insHead, 1, project.data(), int(project.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(insHead, 2, data.data(), int(data.size()), SQLITE_STATIC);
    Step(db, insHead, "plain head");
  }
  void ReadHead(const std::string& project) {
    sqlite3_bind_blob(readHead, 1, project.data(), int(project.size()), SQLITE_STATIC);
    if (sqlite3_step(readHead) != SQLITE_ROW) Stop("plain head read", 0);
    const auto* b = static_cast<const uint8_t*>(sqlite3_column_blob(readHead, 0));
    head.assign(b, b + sqlite3_column_bytes(readHead, 0));
    sqlite3_reset(readHead);
  }
  std::vector<uint8_t> Read(int64_t id) {
    sqlite3_bind_int64(readPos, 1, id);
    if (sqlite3_step(readPos) != SQLITE_ROW) Stop("plain read", int(id));
    const auto* b = static_cast<const uint8_t*>(sqlite3_column_blob(readPos, 0));
    std::vector<uint8_t> r(b, b + sqlite3_column_bytes(readPos, 0));
    sqlite3_reset(readPos);
    return r;
  }
  void Write(int64_t id, const std::vector<uint8_t>& data) {
    sqlite3_bind_blob(updPos, 1, data.data(), int(data.size()), SQLITE_STATIC);
    sqlite3_bind_int64(updPos, 2, id);
    Step(db, updPos, "plain update");
  }
  int64_t Insert(const std::string& key, const std::vector<uint8_t>& data) {
    const int64_t id = nextId++;
    const std::string k4 = key.substr(0, 10) + std::to_string(id);
    sqlite3_bind_int64(insPos, 1, id);
    sqlite3_bind_blob(insPos, 2, key.data(), int(key.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(insPos, 3, key.data(), int(key.size()), SQLITE_TRANSIENT);
    for (int c = 4; c <= 8; ++c) sqlite3_bind_blob(insPos, c, k4.data(), int(k4.size()), SQLITE_TRANSIENT);
    sqlite3_bind_blob(insPos, 9, data.data(), int(data.size()), SQLITE_STATIC);
    Step(db, insPos, "plain insert");
    return id;
  }
  void InsertSubs(const std::string& key) {
    for (int t = 0; t < 3; ++t) {
      std::vector<uint8_t> sub(size_t(kSize[t]), 0);
      for (int seq = 1; seq <= kLines[t]; ++seq) {
        const std::string k = key + char('0' + seq);
        sqlite3_bind_blob(insSub[t], 1, k.data(), int(k.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(insSub[t], 2, sub.data(), int(sub.size()), SQLITE_STATIC);
        Step(db, insSub[t], "plain sub insert");
      }
    }
  }
  std::vector<std::pair<int64_t, std::vector<uint8_t>>> Subs(int t, const std::string& key) {
    std::vector<std::pair<int64_t, std::vector<uint8_t>>> rows;
    const std::string high = key + char(0x7f);
    sqlite3_bind_blob(readSub[t], 1, key.data(), int(key.size()), SQLITE_STATIC);
    sqlite3_bind_blob(readSub[t], 2, high.data(), int(high.size()), SQLITE_STATIC);
    while (sqlite3_step(readSub[t]) == SQLITE_ROW) {
      const auto* b = static_cast<const uint8_t*>(sqlite3_column_blob(readSub[t], 1));
      rows.emplace_back(sqlite3_column_int64(readSub[t], 0), std::vector<uint8_t>(b, b + sqlite3_column_bytes(readSub[t], 1)));
    }
    sqlite3_reset(readSub[t]);
    return rows;
  }
  // One element: read the source, insert the copy, look whether the copy has a bill of
  // materials already (a copy never mixes two), copy its sub-records, write its own id and link
  // it after prev; one transaction, or (commit false) left open for the next element.
  int64_t Copy(const std::string& project, int64_t source, const std::string& sourceKey, const std::string& key,
               int64_t prev, bool begin = true, bool commit = true) {
    if (begin) {
      Exec("BEGIN");
      ReadHead(project);
    }
    std::vector<uint8_t> r = Read(source);
    // The price at each level, the document's own (1) last and once more, as the copier does.
    for (int l : {2, 3, 1, 1}) plainprice::Price(offsets, head, r, l);
    const int64_t id = Insert(key, r);
    Write(id, r);
    if (!Subs(1, key).empty()) Stop("plain bill of materials", int(id));
    for (int t = 0; t < 3; ++t) {
      int seq = 0;
      for (auto& row : Subs(t, sourceKey)) {
        const std::string k = key + char('1' + seq++);
        sqlite3_bind_blob(insSub[t], 1, k.data(), int(k.size()), SQLITE_TRANSIENT);
        sqlite3_bind_blob(insSub[t], 2, row.second.data(), int(row.second.size()), SQLITE_STATIC);
        Step(db, insSub[t], "plain sub copy");
      }
    }
    std::vector<uint8_t> p = Read(prev);
    Write(prev, p);
    if (commit) Exec("COMMIT");
    return id;
  }
  // The run's rows and sub-records to new keys in one transaction.
  void MoveRun(const std::vector<int64_t>& ids, const std::vector<std::string>& from, const std::vector<std::string>& to) {
    Exec("BEGIN");
    for (size_t i = 0; i < ids.size(); ++i) {
      std::vector<uint8_t> r = Read(ids[i]);
      sqlite3_bind_blob(updKeyPos, 1, to[i].data(), int(to[i].size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(updKeyPos, 2, to[i].data(), int(to[i].size()), SQLITE_TRANSIENT);
      sqlite3_bind_blob(updKeyPos, 3, r.data(), int(r.size()), SQLITE_STATIC);
      sqlite3_bind_int64(updKeyPos, 4, ids[i]);
      Step(db, updKeyPos, "plain key update");
      for (int t = 0; t < 3; ++t) {
        int seq = 0;
        for (auto& [sid, bytes] : Subs(t, from[i])) {
          const std::string k = to[i] + char('1' + seq++);
          sqlite3_bind_blob(updSub[t], 1, k.data(), int(k.size()), SQLITE_TRANSIENT);
          sqlite3_bind_blob(updSub[t], 2, bytes.data(), int(bytes.size()), SQLITE_STATIC);
          sqlite3_bind_int64(updSub[t], 3, sid);
          Step(db, updSub[t], "plain sub update");
        }
      }
    }
    Exec("COMMIT");
  }
};

struct TEngine {
  QString dir;
  std::unique_ptr<TVAccess> head, pos, chain, lookup, ptx, pma, mas;
  TZRPositionContr contr;
  int32_t last = 0;
  std::vector<uint8_t> lastBytes;  // the element Append wrote last, as written

  explicit TEngine(const QString& d) : dir(d) {
    std::vector<const servalo::dictionary::TTableDef*> tables(servalo::dictionary::DocumentTables().begin(),
                                                              servalo::dictionary::DocumentTables().end());
    for (auto* t : servalo::dictionary::DocumentTextTables()) tables.push_back(t);
    tables.push_back(servalo::dictionary::CalculationTables()[0]);
    for (auto* t : servalo::dictionary::TakeoffTables()) tables.push_back(t);
    std::string error;
    if (!servalo::dictionary::WriteDictionaryFiles(dir.toStdString(), tables, &error)) {
      std::fprintf(stderr, "%s\n", error.c_str());
      std::exit(1);
    }
    head = bench::OpenView(dir, "FKT_Table", "KZ_FKT_1.DAT");
    pos = bench::OpenView(dir, "POS_Table", "KZ_LTP_1.DAT");
    chain = bench::OpenView(dir, "POS_Table", "KZ_LTP_1.DAT");
    lookup = bench::OpenView(dir, "POS_Table", "KZ_LTP_1.DAT");
    ptx = bench::OpenView(dir, "PTX_Table", "KZ_PTX_1.DAT");
    pma = bench::OpenView(dir, "PMA_Table", "KZ_PMA_1.DAT");
    mas = bench::OpenView(dir, "MAS_Table", "KZ_MAS_1.DAT");
    contr.SetPositionBase(chain.get());
    contr.SetLangtextBase(ptx.get());
    contr.SetPartsBase(pma.get());
    contr.SetMassenBase(mas.get());
  }
  // The new head's bytes (the plain side's copy of it).
  std::vector<uint8_t> Head(const QString& project) {
    head->ClearBuffer();
    head->SetFieldValue(QStringLiteral("KENNZ"), QStringLiteral("A"));
    head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
    if (int s = head->Insert(); s != 0) Stop("head", s);
    last = 0;
    return std::vector<uint8_t>(head->Buffer(), head->Buffer() + head->DataLength());
  }
  void SetErstePos(const QString& project, int32_t p) {
    head->SetIndexNumber(6);
    head->ClearBuffer();
    head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
    if (int s = head->GetEqual(); s != 0) Stop("head read", s);
    head->SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(p));
    if (int s = head->Update(); s != 0) Stop("head update", s);
  }
  void Sub(TVAccess& a, const QString& project, const QString& title, const QString& number, int seq, bool mas) {
    a.ClearBuffer();
    a.SetFieldValue(QStringLiteral("KommNr"), ProjectKey(project));
    a.SetFieldValue(QStringLiteral("Losnr"), QStringLiteral("01"));
    a.SetFieldValue(mas ? QStringLiteral("TITELNR") : QStringLiteral("Titel"), TForm_Controll::JustifyKey(title, 10));
    a.SetFieldValue(QStringLiteral("PosNr"), TForm_Controll::JustifyKey(number, 10));
    a.SetFieldValue(mas ? QStringLiteral("LFDNR") : QStringLiteral("Naechst"), QString::number(seq));
    if (int s = a.Insert(); s != 0) Stop("insert sub", s);
  }
  // Appends an element (with sub-records for a position) to the project's chain.
  int32_t Append(const QString& project, char kind, const QString& title, const QString& number) {
    pos->ClearBuffer();
    SetChainKey(*pos, project, QStringLiteral("01"), title, number);
    pos->SetFieldValue(QStringLiteral("KZ"), QString(QLatin1Char(kind)));
    pos->SetFieldValue(QStringLiteral("VOR"), QString::number(last));
    pos->SetFieldValue(QStringLiteral("NACHTRAG"), QStringLiteral("False"));
    pos->SetFieldValue(QStringLiteral("POSBEZ1"), QStringLiteral("Heizkörper Typ 22"));
    pos->SetFieldValue(QStringLiteral("MENGE01"), QStringLiteral("2"));
    if (int s = pos->Insert(); s != 0) Stop("insert", s);
    const int32_t p = pos->Position();
    pos->SetFieldValue(QStringLiteral("SELBST"), QString::number(p));
    if (number.isEmpty()) pos->SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(QString::number(p), 10));
    if (int s = pos->Update(); s != 0) Stop("update", s);
    lastBytes.assign(pos->Buffer(), pos->Buffer() + pos->DataLength());
    if (last) {
      pos->SetPosition(last);
      if (pos->GetDirect() != 0) Stop("read", last);
      pos->SetFieldValue(QStringLiteral("NAECHST"), QString::number(p));
      if (int s = pos->Update(); s != 0) Stop("link", s);
    } else {
      SetErstePos(project, p);
    }
    last = p;
    if (kind == 'P') {
      Sub(*ptx, project, title, number, 1, false);
      for (int i = 1; i <= 3; ++i) Sub(*pma, project, title, number, i, false);
      for (int i = 1; i <= 2; ++i) Sub(*mas, project, title, number, i, true);
    }
    return p;
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int copies = argc > 1 ? std::max(1, std::atoi(argv[1])) : 500;
  const int run = argc > 2 ? std::max(1, std::atoi(argv[2])) : 2000;
  const int rounds = argc > 3 ? std::max(1, std::atoi(argv[3])) : 5;
  QTemporaryDir dir;
  const QString data = dir.path() + QLatin1Char('/');
  TEngine engine(data);
  TPlain plain(data + QStringLiteral("plain.sqlite"));

  // The source project with the positions to copy (both sides).
  const QString source = QStringLiteral("2002");
  engine.Head(source);
  engine.Append(source, 'T', QStringLiteral("07"), QString());
  QStringList list;
  std::vector<int64_t> plainSources;
  plain.Exec("BEGIN");
  for (int i = 1; i <= copies; ++i) {
    const QString n = Number(QStringLiteral("07"), i);
    list << QStringLiteral("P;") + QString::number(engine.Append(source, 'P', QStringLiteral("07"), n));
    const std::string k = Key(source, QStringLiteral("07"), n);
    plainSources.push_back(plain.Insert(k, engine.lastBytes));
    plain.InsertSubs(k);
  }
  plain.Exec("COMMIT");

  // (a) 500 positions after a title, one commit per element; a new document each round.
  double copyEngine = 1e9, copyPlain = 1e9;
  size_t groups = 0;
  for (int r = 0; r < rounds; ++r) {
    const QString target = QStringLiteral("3") + QString::number(r).rightJustified(3, u'0');
    const std::vector<uint8_t> targetHead = engine.Head(target);
    const int32_t title = engine.Append(target, 'T', QStringLiteral("01"), QString());
    TElementCopier copier(*engine.chain, *engine.lookup, *engine.head, engine.contr);
    TCopyPlace place;
    place.Project = target;
    place.InsertAfter = title;
    TCopyOptions options;
    options.SourceProject = source;
    // The copier reports its progress after each commit: the plain side commits there too.
    std::vector<int> commits;
    copier.SetProgress([&](int done, int) { commits.push_back(done); });
    auto start = Clock::now();
    const TElementCopier::TResult result = copier.Run(list, place, options);
    copyEngine = std::min(copyEngine, Seconds(start));
    if (result.Status != 0 || result.Copied != copies) Stop("copy", result.Status ? result.Status : result.Copied);
    groups = commits.size();

    plain.Exec("BEGIN");
    plain.InsertHead(target.toStdString(), targetHead);
    int64_t prev = plain.Insert(Key(target, QStringLiteral("01"), QString()), std::vector<uint8_t>(1498, 0));
    plain.Exec("COMMIT");
    const std::string plainProject = target.toStdString();
    start = Clock::now();
    size_t next = 0;
    bool open = false;
    for (int i = 0; i < copies; ++i) {
      const bool commit = next < commits.size() && commits[next] == i + 1;
      prev = plain.Copy(plainProject, plainSources[size_t(i)], Key(source, QStringLiteral("07"), Number(QStringLiteral("07"), i + 1)),
                        Key(target, QStringLiteral("01"), Number(QStringLiteral("01"), i + 1)), prev, !open, commit);
      open = !commit;
      if (commit) ++next;
    }
    if (open) plain.Exec("COMMIT");
    copyPlain = std::min(copyPlain, Seconds(start));
  }

  // For information: the same copy inside one outer transaction, which the copier joins; the
  // difference to (a) is the cost of the per-element commits over four files.
  double oneCommit = 0;
  {
    const QString target = QStringLiteral("3999");
    engine.Head(target);
    const int32_t title = engine.Append(target, 'T', QStringLiteral("01"), QString());
    TElementCopier copier(*engine.chain, *engine.lookup, *engine.head, engine.contr);
    TCopyPlace place;
    place.Project = target;
    place.InsertAfter = title;
    TCopyOptions options;
    options.SourceProject = source;
    const auto start = Clock::now();
    if (int s = TLongTextStore::BeginTransaction(); s != 0) Stop("begin", s);
    const TElementCopier::TResult result = copier.Run(list, place, options);
    if (int s = TLongTextStore::EndTransaction(); s != 0) Stop("end", s);
    oneCommit = Seconds(start);
    if (result.Status != 0 || result.Copied != copies) Stop("copy in one transaction", result.Status);
  }

  // (b) one position in front of a title's 2,000 positions.
  const QString big = QStringLiteral("4000");
  const std::vector<uint8_t> bigHead = engine.Head(big);
  const int32_t bigTitle = engine.Append(big, 'T', QStringLiteral("01"), QString());
  std::vector<int64_t> runIds;
  plain.Exec("BEGIN");
  plain.InsertHead(big.toStdString(), bigHead);
  const int64_t plainTitle = plain.Insert(Key(big, QStringLiteral("01"), QString()), std::vector<uint8_t>(1498, 0));
  for (int i = 1; i <= run; ++i) {
    engine.Append(big, 'P', QStringLiteral("01"), Number(QStringLiteral("01"), i));
    const std::string k = Key(big, QStringLiteral("01"), Number(QStringLiteral("01"), i));
    runIds.push_back(plain.Insert(k, std::vector<uint8_t>(1498, 0)));
    plain.InsertSubs(k);
  }
  plain.Exec("COMMIT");
  double frontEngine = 1e9, frontPlain = 1e9;
  for (int r = 0; r < rounds; ++r) {
    TElementCopier copier(*engine.chain, *engine.lookup, *engine.head, engine.contr);
    TCopyPlace place;
    place.Project = big;
    place.InsertAfter = bigTitle;
    TCopyOptions options;
    options.SourceProject = source;
    auto start = Clock::now();
    const TElementCopier::TResult result = copier.Run(QStringList{list.front()}, place, options);
    frontEngine = std::min(frontEngine, Seconds(start));
    if (result.Status != 0 || result.Copied != 1) Stop("copy in front", result.Status);

    // The plain side: set aside (ART 128), the copy, put back with the next numbers.
    std::vector<std::string> now, aside, next;
    for (size_t i = 0; i < runIds.size(); ++i) {
      const QString n = Number(QStringLiteral("01"), int(i) + 1 + r);
      now.push_back(Key(big, QStringLiteral("01"), n));
      aside.push_back(Key(big, QStringLiteral("01"), n, 128));
      next.push_back(Key(big, QStringLiteral("01"), Number(QStringLiteral("01"), int(i) + 2 + r)));
    }
    start = Clock::now();
    plain.MoveRun(runIds, now, aside);
    plain.Copy(big.toStdString(), plainSources.front(), Key(source, QStringLiteral("07"), Number(QStringLiteral("07"), 1)),
               Key(big, QStringLiteral("01"), QStringLiteral("copy") + QString::number(r)), plainTitle);
    plain.MoveRun(runIds, aside, next);
    frontPlain = std::min(frontPlain, Seconds(start));
  }

  // The run was renumbered: its last position is now the run's length plus the copies.
  engine.lookup->SetIndexNumber(0);
  int renumbered = 0;
  for (int s = engine.lookup->GetFirst(); s == 0; s = engine.lookup->GetNext())
    renumbered += engine.lookup->FieldValue(QStringLiteral("KOMMNR")).trimmed() == big &&
                          engine.lookup->FieldValue(QStringLiteral("POSNR")).trimmed() == Number(QStringLiteral("01"), run + rounds)
                      ? 1
                      : 0;
  std::printf("Kopieren von %d Positionen (je 1 Langtext-, 3 Stücklisten-, 2 Aufmaßzeilen) in %zu Gruppen-Commits, beste von %d Läufen\n",
              copies, groups, rounds);
  std::printf("  Elementkopie %.1f ms, SQLite von Hand %.1f ms, Verhältnis %.2f (Ziel <= 2)\n", copyEngine * 1000,
              copyPlain * 1000, copyEngine / copyPlain);
  std::printf("  zur Information: dieselbe Kopie in einer Transaktion %.1f ms\n", oneCommit * 1000);
  std::printf("Eine Position vor %d Positionen eines Titels (zurückstellen, kopieren, umnummerieren)\n", run);
  std::printf("  Elementkopie %.1f ms, SQLite von Hand %.1f ms, Verhältnis %.2f (Ziel <= 2)\n", frontEngine * 1000,
              frontPlain * 1000, frontEngine / frontPlain);
  std::printf("  letzte Position %s umnummeriert: %s\n", qPrintable(Number(QStringLiteral("01"), run + rounds)),
              renumbered == 1 ? "ja" : "nein");
  return renumbered == 1 ? 0 : 1;
}
