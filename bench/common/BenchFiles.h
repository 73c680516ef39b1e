#pragma once
// What the benchmarks against plain SQLite share: the clock, a SQLite status check that ends the
// run, and data files made through a dictionary layout.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QString>
#include <sqlite3.h>

#include "TVAccess.h"

namespace bench {

using Clock = std::chrono::steady_clock;
inline double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

inline void CheckSql(int rc, sqlite3* db, const char* what) {
  if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW) {
    std::fprintf(stderr, "%s: %s\n", what, sqlite3_errmsg(db));
    std::exit(1);
  }
}

// Makes the file in dir and opens it; the run ends when either fails.
inline std::unique_ptr<TVAccess> OpenFile(const QString& dir, const char* table, const char* file) {
  auto a = std::make_unique<TVAccess>();
  a->SetRefreshLocations(false);
  a->SetDdfPath(dir);
  a->SetTableName(QString::fromLatin1(table));
  a->SetLocation(dir + QString::fromLatin1(file));
  a->SetPageSize(4096);
  if (a->Create(0) != 0 || a->Open() != 0) {
    std::fprintf(stderr, "cannot open %s\n", file);
    std::exit(1);
  }
  return a;
}

// Opens the view on its file, made first when it is missing through the creator's layout (which
// holds the keys of the whole file).
inline std::unique_ptr<TVAccess> OpenView(const QString& dir, const char* table, const char* file,
                                          const char* creator = nullptr) {
  auto a = std::make_unique<TVAccess>();
  a->SetRefreshLocations(false);
  a->SetRequireOpen(true);
  a->SetDdfPath(dir);
  a->SetTableName(QString::fromLatin1(table));
  a->SetLocation(dir + QString::fromLatin1(file));
  if (a->Open() != 0) {
    if (creator) a->SetTableName(QString::fromLatin1(creator));
    a->SetPageSize(4096);
    const bool created = a->Create(0) == 0;
    a->SetTableName(QString::fromLatin1(table));
    if (!created || a->Open() != 0) {
      std::fprintf(stderr, "cannot create %s\n", file);
      std::exit(1);
    }
  }
  return a;
}

}  // namespace bench
