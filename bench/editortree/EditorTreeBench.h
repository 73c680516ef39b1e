#pragma once
// What the parts of bench_editortree share: one document of n positions (lot 01, one title
// every 100 positions, three bill-of-materials lines per position) written through the
// program's files, and the same rows in plain SQLite (WAL, synchronous=NORMAL, 1,498-byte
// element rows with the seven indexes of KZ_LTP_1.DAT, 521-byte parts-list lines).
//
// A part is a function of its own file, declared here and called from main in order; it prints
// its own lines ("(x) ...: ours s, plain s, ratio r").

#include <QString>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sqlite3.h>

#include "../common/BenchFiles.h"
#include "TVAccess.h"

namespace editortree {

using bench::Clock;
using bench::Seconds;

[[noreturn]] void Stop(const char* what, int status);

// The program's side: head, element chain and parts-list files in one folder.
struct TEngineDocument {
  QString Dir;
  QString Project = QStringLiteral("4711");
  std::unique_ptr<TVAccess> Head, Pos, Pma;
  int32_t First = 0, Last = 0;
  std::vector<int32_t> Positions;  // the record positions of the "P" elements, in chain order

  explicit TEngineDocument(const QString& dir);
  // Writes the document: lot, titles, positions with their parts-list lines.
  void Fill(int positions);
  QString PosFile() const { return Dir + QStringLiteral("KZ_LTP_1.DAT"); }

 private:
  int32_t Append(char kind, const QString& title, const QString& number);
};

// The plain side: the same element and parts-list rows.
struct TPlainDocument {
  sqlite3* Db = nullptr;
  sqlite3_stmt *ReadPos = nullptr, *UpdatePos = nullptr, *InsertPos = nullptr, *InsertPma = nullptr,
               *ReadPma = nullptr;
  std::vector<int64_t> Ids;  // every element in chain order

  explicit TPlainDocument(const QString& path);
  ~TPlainDocument();
  void Exec(const char* sql);
  void Fill(int positions);
  std::vector<uint8_t> Read(int64_t id);
  void Write(int64_t id, const std::vector<uint8_t>& data);

 private:
  void Prepare(const char* sql, sqlite3_stmt** s);
};

// (b) the tree load: renumbering and model fill against 2,000 updates in one transaction and
// 2,000 reads.
void RunTreeLoad(TEngineDocument& engine, TPlainDocument& plain, int rounds);

}  // namespace editortree
