#pragma once
// One engine transaction around the writes of a window's logic on one table: the work's
// exception, or a refused begin or end, comes back as the German text the window shows, and
// an edit the work left open on the table is cancelled so the table stays usable.

#include <QString>

#include <exception>
#include <functional>

#include "BTRVTables.h"

namespace btrv {

inline bool RunTableTransaction(TBTRVTable& table, const std::function<void()>& work, QString& error) {
  error.clear();
  TBTRVDatabase& db = table.Database() ? *table.Database() : DefaultDatabase();
  const int16_t begun = db.StartTransaction();
  if (begun != 0) {
    error = QStringLiteral("Die Transaktion konnte nicht begonnen werden. Status: ") + QString::number(begun);
    return false;
  }
  try {
    work();
  } catch (const std::exception& e) {
    try {
      if (table.State() != dsBrowse) table.Cancel();
    } catch (const std::exception&) {
    }
    db.AbortTransaction();
    error = QString::fromUtf8(e.what());
    return false;
  }
  const int16_t ended = db.EndTransaction();
  if (ended != 0) {
    db.AbortTransaction();
    error = QStringLiteral("Die Transaktion konnte nicht abgeschlossen werden. Status: ") + QString::number(ended);
    return false;
  }
  return true;
}

}  // namespace btrv
