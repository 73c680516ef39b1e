#pragma once
// A field of a table's current record as the master-data tools compare and show it: its text
// without the blanks that pad it to the field's size.

#include "BTRVTables.h"

#include <QString>

inline QString TrimmedText(btrv::TBTRVTable& t, const char* name) {
  return t.FieldByName(QLatin1String(name)).AsString().trimmed();
}
