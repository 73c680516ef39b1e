#pragma once

#include <QString>

#include <memory>
#include <mutex>
#include <vector>

#include "TVAccess.h"

// Field numbers of a table layout, resolved once and shared by every reader of a table with that
// layout. A page builds a band per position, and each band would otherwise look up the same
// hundred field names again. FieldNumber depends on the field names and their order only, so a
// table whose names are the same in the same order takes the shared numbers; another layout
// (another table, a view of another file, a table reopened on other fields) resolves its own,
// which then are the shared ones. A table whose layout stamp is the one last seen has that layout
// without comparing names. TNumbers is built from the table: TNumbers(const TVAccess&).
template <class TNumbers>
class TLayoutFieldNumbers {
 public:
  std::shared_ptr<const TNumbers> For(const TVAccess& table) {
    std::lock_guard guard(FLock);
    if (!FNumbers || !SameLayout(table)) {
      FNumbers = std::make_shared<const TNumbers>(table);
      FNames.clear();
      FNames.reserve(size_t(table.FieldCount()));
      for (int i = 0; i < table.FieldCount(); ++i) FNames.push_back(table.FieldAt(i)->Name);
    }
    FStamp = table.LayoutStamp();
    return FNumbers;
  }

 private:
  bool SameLayout(const TVAccess& table) const {
    if (table.LayoutStamp() == FStamp) return true;
    if (int(FNames.size()) != table.FieldCount()) return false;
    for (int i = 0; i < table.FieldCount(); ++i)
      if (table.FieldAt(i)->Name != FNames[size_t(i)]) return false;
    return true;
  }

  std::mutex FLock;
  std::vector<QString> FNames;
  uint64_t FStamp = 0;  // no layout taken has stamp 0
  std::shared_ptr<const TNumbers> FNumbers;
};
