#pragma once
// The address benchmarks' data files: a view opened on its file, the file made first when it is
// missing (through the creator's layout, which holds the keys of the whole file).
#include <cstdio>
#include <cstdlib>
#include <memory>

#include <QString>

#include "TVAccess.h"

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
