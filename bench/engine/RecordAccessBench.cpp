// bench_recordaccess [records] [rounds]: the cost of the record-access control over the engine
// call beneath it, on the customer file (1442-byte records, seven keys) of the address window:
//  1. a walk along key 0 through TVAccess (GetFirst, GetNext) against the same walk through
//     BTRCALL with a buffer of the record's length;
//  2. the same walk reading three text fields of each record (FieldValue) against the bare walk
//     copying the three fields' bytes;
//  3. Get Equal on key 0 by the account number: the control's fields set and GetEqual, against
//     BTRCALL with the key bytes the bare walk returned;
//  4. the walk along key 0 through the table layer (TBTRVTable First, Next), reading the name
//     (AsString), against the bare walk copying the field's bytes.
// The sides run in turn, best of the rounds; each line prints both times and the ratio.

#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../common/BenchFiles.h"
#include "../common/BenchRounds.h"
#include "BTRVAPI32.h"
#include "BTRVTables.h"
#include "DictionarySetup.h"
#include "TableDefinitions.h"
#include "btrapi.h"

namespace {

using bench::Alternate;
using bench::Timed;

constexpr int kRecordLength = 1442;

void Pair(const char* what, double ours, double bare) {
  std::printf("%-46s TVAccess %8.3f s   engine call %8.3f s   ratio %5.2f\n", what, ours, bare, ours / bare);
}

// The file opened a second time straight through the engine.
struct TBare {
  uint8_t pos[BTR_POS_BLOCK_SIZE] = {};
  std::vector<char> rec = std::vector<char>(kRecordLength);
  char key[255] = {};
  std::vector<std::string> keys;  // key 0 of every record, in key order

  void Open(const std::string& path) {
    std::memset(key, 0, sizeof key);
    std::memcpy(key, path.data(), path.size());
    uint16_t len = 0;
    if (BTRCALL(B_OPEN, pos, rec.data(), &len, key, 255, 0) != 0) std::exit(3);
  }
  void Close() {
    uint16_t len = 0;
    BTRCALL(B_CLOSE, pos, rec.data(), &len, key, 255, 0);
  }
  long Walk(bool fields, bool keep) {
    long n = 0;
    char konto[11], name[31], place[31];
    uint16_t len = kRecordLength;
    for (int st = BTRCALL(B_GET_FIRST, pos, rec.data(), &len, key, 255, 0); st == 0;
         st = BTRCALL(B_GET_NEXT, pos, rec.data(), &len, key, 255, 0)) {
      if (fields) {
        std::memcpy(konto, rec.data(), sizeof konto);
        std::memcpy(name, rec.data() + 42, sizeof name);
        std::memcpy(place, rec.data() + 115, sizeof place);
        if (konto[0] == 'x' && name[0] == 'x' && place[0] == 'x') std::exit(4);  // keeps the copies
      }
      if (keep) keys.emplace_back(key, 255);
      ++n;
      len = kRecordLength;
    }
    return n;
  }
  long GetEqual() {
    long n = 0;
    for (const std::string& k : keys) {
      std::memcpy(key, k.data(), k.size());
      uint16_t len = kRecordLength;
      if (BTRCALL(B_GET_EQUAL, pos, rec.data(), &len, key, 255, 0) != 0) std::exit(5);
      ++n;
    }
    return n;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const int records = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  QTemporaryDir temp;
  const QString dir = temp.path() + QLatin1Char('/');
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(dir.toStdString(), servalo::dictionary::AllTableDefinitions(), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  auto deb = bench::OpenFile(dir, "DEB_Table", "KZ_ADR_1.DAT");
  for (int i = 0; i < records; ++i) {
    deb->ClearBuffer();
    deb->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
    deb->SetFieldValue(QStringLiteral("Konto"), QString::number(10000 + i));
    deb->SetFieldValue(QStringLiteral("Key"), QStringLiteral("KUNDE%1").arg(i));
    deb->SetFieldValue(QStringLiteral("Bezeichn"), QStringLiteral("Kunde %1").arg(i));
    deb->SetFieldValue(QStringLiteral("Ort"), QStringLiteral("70173 Stuttgart"));
    if (deb->Insert() != 0) return 2;
  }
  TBare bare;
  bare.Open((dir + QStringLiteral("KZ_ADR_1.DAT")).toStdString());
  if (bare.Walk(false, true) != records) return 6;
  std::printf("%d customers, best of %d rounds, sides in turn\n", records, rounds);

  const QString konto = QStringLiteral("Konto"), name = QStringLiteral("Bezeichn"), place = QStringLiteral("Ort");
  long ours = 0, theirs = 0;
  double a = 0, b = 0;
  Alternate(
      rounds, a, b,
      Timed([&] {
        ours = 0;
        for (int st = deb->GetFirst(); st == 0; st = deb->GetNext()) ++ours;
      }),
      Timed([&] {
        theirs = bare.Walk(false, false);
      }));
  Pair("walk along key 0", a, b);
  if (ours != records || theirs != records) return 7;

  Alternate(
      rounds, a, b,
      Timed([&] {
        ours = 0;
        qsizetype length = 0;
        for (int st = deb->GetFirst(); st == 0; st = deb->GetNext()) {
          length += deb->FieldValue(konto).size() + deb->FieldValue(name).size() + deb->FieldValue(place).size();
          ++ours;
        }
        if (length == 0) std::exit(8);
      }),
      Timed([&] {
        theirs = bare.Walk(true, false);
      }));
  Pair("walk along key 0, three text fields read", a, b);

  Alternate(
      rounds, a, b,
      Timed([&] {
        const QString kz = QStringLiteral("D");
        for (int i = 0; i < records; ++i) {
          deb->ClearBuffer();
          deb->SetFieldValue(QStringLiteral("KZ"), kz);
          deb->SetFieldValue(konto, QString::number(10000 + i));
          if (deb->GetEqual() != 0) std::exit(9);
        }
      }),
      Timed([&] {
        bare.GetEqual();
      }));
  Pair("Get Equal on key 0", a, b);

  if (btrv::LoadBtrieve() != 0) return 10;
  btrv::TBTRVTable table;
  table.SetTableName(dir + QStringLiteral("KZ_ADR_1.DAT"));
  table.BTRVFields().Add(QStringLiteral("Konto"), btrv::btLString, 11);
  table.BTRVFields().Add(QStringLiteral("Key"), btrv::btLString, 31);
  table.BTRVFields().Add(QStringLiteral("Bezeichn"), btrv::btLString, 31);
  table.IndexDefs().SetIndexNameByNumber(0, QStringLiteral("Konto"));
  table.SetIndexName(QStringLiteral("Konto"));
  table.Open();
  btrv::TField& tableName = table.FieldByName(name);
  Alternate(
      rounds, a, b,
      Timed([&] {
        ours = 0;
        qsizetype length = 0;
        for (table.First(); !table.Eof(); table.Next()) {
          length += tableName.AsString().size();
          ++ours;
        }
        if (length == 0) std::exit(11);
      }),
      Timed([&] {
        theirs = bare.Walk(true, false);
      }));
  std::printf("%-46s table    %8.3f s   engine call %8.3f s   ratio %5.2f\n", "walk along key 0 (table layer), name read", a,
              b, a / b);
  if (ours != records) return 12;
  table.Close();
  bare.Close();
  deb->Close();
  return 0;
}
