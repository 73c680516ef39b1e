#pragma once
// The small file both the filter tests and the filter fuzz target read: its record layout, its
// rows made into records, and the table designed over it.
//   Name string 10 | Konto string 10 | a, b, c int32 | Menge double | Datum date | KommNr int32 |
//   LosNr int16 | Wert real48
// Key 0: KommNr + LosNr (duplicates); key 1: Name.

#include "BTRVTables.h"
#include "DataFileMaker.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstring>
#include <vector>

namespace btrvtest {

constexpr int kFilterRecordLength = 56;

struct TFilterRow {
  const char* Name;
  const char* Konto;
  int A, B, C;
  double Menge;
  int Day, Month, Year;  // 0: no date
  int KommNr, LosNr;
};

inline QByteArray FilterRecord(const TFilterRow& r) {
  QByteArray b(kFilterRecordLength, '\0');
  std::memset(b.data(), ' ', 20);
  std::memcpy(b.data(), r.Name, std::min<size_t>(std::strlen(r.Name), 10));
  std::memcpy(b.data() + 10, r.Konto, std::min<size_t>(std::strlen(r.Konto), 10));
  std::memcpy(b.data() + 20, &r.A, 4);
  std::memcpy(b.data() + 24, &r.B, 4);
  std::memcpy(b.data() + 28, &r.C, 4);
  std::memcpy(b.data() + 32, &r.Menge, 8);
  b[40] = char(r.Day);
  b[41] = char(r.Month);
  const int16_t y = int16_t(r.Year);
  std::memcpy(b.data() + 42, &y, 2);
  std::memcpy(b.data() + 44, &r.KommNr, 4);
  const int16_t l = int16_t(r.LosNr);
  std::memcpy(b.data() + 48, &l, 2);
  return b;
}

// Creates the file at path with the rows and designs t over it (not opened); the engine status.
inline int16_t MakeFilterTable(const QString& path, const std::vector<TFilterRow>& rows, btrv::TBTRVTable& t) {
  using namespace btrv;
  int16_t status = CreateDataFile(path, kFilterRecordLength,
                                  {{{45, 4, kfDuplicates, 1}, {49, 2, kfDuplicates, 1}}, {{1, 10, kfDuplicates, 0}}});
  if (status != 0) return status;
  std::vector<QByteArray> recs;
  for (const TFilterRow& r : rows) recs.push_back(FilterRecord(r));
  if ((status = InsertRecords(path, recs)) != 0) return status;
  t.SetName(QStringLiteral("TabF"));
  t.SetTableName(path);
  t.BTRVFields().Add(QStringLiteral("Name"), btString, 10);
  t.BTRVFields().Add(QStringLiteral("Konto"), btString, 10);
  t.BTRVFields().Add(QStringLiteral("a"), btInteger);
  t.BTRVFields().Add(QStringLiteral("b"), btInteger);
  t.BTRVFields().Add(QStringLiteral("c"), btInteger);
  t.BTRVFields().Add(QStringLiteral("Menge"), btDouble);
  t.BTRVFields().Add(QStringLiteral("Datum"), btDate);
  t.BTRVFields().Add(QStringLiteral("KommNr"), btInteger);
  t.BTRVFields().Add(QStringLiteral("LosNr"), btSmallInt);
  t.BTRVFields().Add(QStringLiteral("Wert"), btReal48);
  t.IndexDefs().SetIndexNameByNumber(0, QStringLiteral("KommLos"));
  t.IndexDefs().SetIndexNameByNumber(1, QStringLiteral("Name"));
  return 0;
}

}  // namespace btrvtest
