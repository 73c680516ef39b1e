// bench_document_renumber [positions] [rounds]: one position inserted at the front of a title of
// 2,000 positions (default) and deleted again through the chain operations, against the same
// engine operations on the same records by hand through BTRCALL: for each of the title's
// positions two Get Direct and Update (raise ART with the new number, lower it again; the
// downward run also looks the new number up on key 1), the insert or delete and its relinks,
// all in one transaction. Prints the best time of each side over the rounds and the ratios.

#include <QCoreApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <tuple>

#include "../common/BenchFiles.h"
#include "DictionarySetup.h"
#include "DocumentBench.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "ZRChainOps.h"
#include "btrapi.h"

namespace {

using bench::Clock;
using bench::Seconds;

using bench::Fail;

int Offset(const char* field) { return bench::PositionOffset(field); }

class TBenchBand : public TZRChainBand {
 public:
  TBenchBand(TVAccess& pos, TVAccess& head) : Pos(pos), Head(head) {}
  int32_t RecordPosition() const override { return Position; }
  void SetRecordPosition(int32_t p) override { Position = p; }
  TVAccess& Control() override { return Pos; }
  QString ProjectNumber() const override { return QStringLiteral("1001"); }
  void SetLastStatus(int) override {}
  bool Renumbering() const override { return FRenumbering; }
  void SetRenumbering(bool on) override { FRenumbering = on; }
  bool RenumberingUp() const override { return false; }
  void SetRenumberingUp(bool) override {}
  void SetModified(bool) override {}
  void DetachExitHandler() override {}
  int32_t CurrentPos() const override { return Current; }
  int32_t GetErstePos() override { return 0; }
  int SetErstePos(int32_t) override { return 0; }
  int InitRecord() override {
    Pos.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
    Pos.SetFieldValue(QStringLiteral("POSNR"), QStringLiteral("1"));
    Pos.SetFieldValue(QStringLiteral("NACHTRAG"), QStringLiteral("False"));
    return 0;
  }
  int LoadData() override { return 0; }
  int RenumberSubRecords(const QString&, const QString&, int, const QString&) override { return 0; }
  void RefreshNumbers() override {}

  TVAccess& Pos;
  TVAccess& Head;
  int32_t Position = 0, Current = 0;
  bool FRenumbering = true;
};

// The hand side: records as bytes at their offsets, one position block.
struct THand {
  uint8_t pos[BTR_POS_BLOCK_SIZE] = {};
  uint8_t key[255] = {};
  int vor = Offset("VOR"), selbst = Offset("SELBST"), naechst = Offset("NAECHST"), kommnr = Offset("KOMMNR"),
      kz = Offset("KZ"), losnr = Offset("LOSNR"), titelnr = Offset("TITELNR"), posnr = Offset("POSNR"),
      art = Offset("ART");
  uint8_t record[1498];

  explicit THand(const QString& path) {
    const QByteArray p = path.toUtf8();
    std::memcpy(key, p.constData(), std::min<size_t>(size_t(p.size()), 254));
    char owner[1] = {};
    uint16_t len = 1;
    if (int s = BTRCALL(B_OPEN, pos, owner, &len, key, 255, 0); s != 0) Fail("open", s);
  }
  int Call(int op, int keyNum = 0) {
    uint16_t len = sizeof record;
    return BTRCALL(uint16_t(op), pos, record, &len, key, 255, int8_t(keyNum));
  }
  void Read(int32_t at) {
    std::memcpy(record, &at, 4);
    if (int s = Call(B_GET_DIRECT); s != 0) Fail("get direct", s);
  }
  void Write() {
    if (int s = Call(B_UPDATE); s != 0) Fail("update", s);
  }
  int32_t Int(int offset) const {
    int32_t v;
    std::memcpy(&v, record + offset, 4);
    return v;
  }
  void SetInt(int offset, int32_t v) { std::memcpy(record + offset, &v, 4); }
  void SetNumber(int n) {
    const QByteArray t = TForm_Controll::JustifyKey(QString::number(n), 10).toLatin1();
    record[posnr] = uint8_t(t.size());
    std::memcpy(record + posnr + 1, t.constData(), size_t(t.size()));
  }
  int Number() const { return QByteArray(reinterpret_cast<const char*>(record + posnr + 1), record[posnr]).trimmed().toInt(); }
  // Both passes over the title's positions from start: each number moves by delta.
  void Renumber(int32_t start, int delta, bool lookUp) {
    for (int32_t at = start; at != 0;) {
      Read(at);
      const int n = Number() + delta;
      if (lookUp) {
        uint8_t saved[sizeof record];
        std::memcpy(saved, record, sizeof record);
        SetNumber(n);
        record[art] = 0;
        uint8_t k[64] = {};
        // key 1: KOMMNR, KZ, POSNR, LOSNR, TITELNR, ART
        size_t o = 0;
        std::memcpy(k + o, record + kommnr, 11); o += 11;
        k[o++] = record[kz];
        std::memcpy(k + o, record + posnr, 11); o += 11;
        std::memcpy(k + o, record + losnr, 3); o += 3;
        std::memcpy(k + o, record + titelnr, 11); o += 11;
        k[o++] = 0;
        uint16_t len = sizeof record;
        std::memcpy(key, k, o);
        BTRCALL(B_GET_GE, pos, record, &len, key, 255, 1);
        std::memcpy(record, saved, sizeof record);
        Read(at);
      }
      SetNumber(n);
      record[art] = uint8_t(record[art] + 99);
      Write();
      at = Int(naechst);
    }
    for (int32_t at = start; at != 0;) {
      Read(at);
      record[art] = uint8_t(record[art] - 99);
      Write();
      at = Int(naechst);
    }
  }
  int32_t Insert(int32_t title) {
    Call(B_BEGIN_TRAN);
    Read(title);
    const int32_t first = Int(naechst);
    Renumber(first, 1, false);
    Read(first);
    SetInt(vor, title);
    SetInt(naechst, first);
    SetInt(selbst, 0);
    SetNumber(1);
    if (int s = Call(B_INSERT); s != 0) Fail("insert", s);
    uint16_t len = sizeof record;
    uint8_t where[4];
    BTRCALL(B_GET_POSITION, pos, where, &len, key, 255, 0);
    int32_t n;
    std::memcpy(&n, where, 4);
    SetInt(selbst, n);
    Write();
    Read(title);
    SetInt(naechst, n);
    Write();
    Read(first);
    SetInt(vor, n);
    Write();
    Read(n);
    if (int s = Call(B_END_TRAN); s != 0) Fail("end", s);
    return n;
  }
  void Delete(int32_t n) {
    Call(B_BEGIN_TRAN);
    Read(n);
    const int32_t previous = Int(vor), next = Int(naechst);
    Read(previous);
    SetInt(naechst, next);
    Write();
    Read(next);
    SetInt(vor, previous);
    Write();
    Read(n);
    if (int s = Call(B_DELETE); s != 0) Fail("delete", s);
    Renumber(next, -1, true);
    if (int s = Call(B_END_TRAN); s != 0) Fail("end", s);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int positions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
  QTemporaryDir dir;
  const QString data = dir.path() + QLatin1Char('/');
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(dir.path().toStdString(), servalo::dictionary::DocumentTables(), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  TVAccess pos, head;
  for (auto [a, table, file] : {std::tuple{&pos, "POS_Table", "KZ_LTP_1.DAT"}, std::tuple{&head, "FKT_Table", "KZ_FKT_1.DAT"}}) {
    a->SetRefreshLocations(false);
    a->SetDdfPath(data);
    a->SetTableName(QString::fromLatin1(table));
    a->SetLocation(data + QString::fromLatin1(file));
    a->SetFirstRecordId(servalo::dictionary::FindTableDefinition(table)->FirstRecordId);
    if (int s = a->Create(0); s != 0) Fail("create", s);
    if (int s = a->Open(); s != 0) Fail("open", s);
  }
  const int32_t title = 1000000;
  head.ClearBuffer();
  head.SetFieldValue(QStringLiteral("KENNZ"), QStringLiteral("A"));
  head.SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1001")));
  head.SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(title));
  if (int s = head.Insert(); s != 0) Fail("head", s);
  for (int i = 0; i <= positions; ++i) {
    pos.ClearBuffer();
    SetChainKey(pos, QStringLiteral("1001"), QStringLiteral("01"), QStringLiteral("1"), i ? QString::number(i) : QString());
    pos.SetFieldValue(QStringLiteral("KZ"), i ? QStringLiteral("P") : QStringLiteral("T"));
    pos.SetFieldValue(QStringLiteral("VOR"), QString::number(i ? title + i - 1 : 0));
    pos.SetFieldValue(QStringLiteral("SELBST"), QString::number(title + i));
    pos.SetFieldValue(QStringLiteral("NAECHST"), QString::number(i < positions ? title + i + 1 : 0));
    pos.SetFieldValue(QStringLiteral("NACHTRAG"), QStringLiteral("False"));
    if (int s = pos.Insert(); s != 0) Fail("insert", s);
  }

  TBenchBand band(pos, head);
  TZRChainOps ops(band);
  THand hand(data + QStringLiteral("KZ_LTP_1.DAT"));
  double opsInsert = 1e9, opsDelete = 1e9, handInsert = 1e9, handDelete = 1e9;
  for (int r = 0; r < rounds; ++r) {
    band.Current = title;
    auto start = Clock::now();
    if (int s = ops.InsertRecord(); s != 0) Fail("InsertRecord", s);
    opsInsert = std::min(opsInsert, Seconds(start));
    start = Clock::now();
    if (int s = ops.DeleteRecord(); s != 0) Fail("DeleteRecord", s);
    opsDelete = std::min(opsDelete, Seconds(start));
    start = Clock::now();
    const int32_t n = hand.Insert(title);
    handInsert = std::min(handInsert, Seconds(start));
    start = Clock::now();
    hand.Delete(n);
    handDelete = std::min(handDelete, Seconds(start));
  }
  const QStringList faults = CheckChain(head, pos, QStringLiteral("1001"));
  std::printf("Einfügen und Löschen vor %d Positionen eines Titels, beste von %d Läufen\n", positions, rounds);
  std::printf("  Einfügen: Kettenoperation %.3f ms, von Hand %.3f ms, Verhältnis %.2f (Ziel <= 1,3)\n",
              opsInsert * 1000, handInsert * 1000, opsInsert / handInsert);
  std::printf("  Löschen:  Kettenoperation %.3f ms, von Hand %.3f ms, Verhältnis %.2f (Ziel <= 1,3)\n",
              opsDelete * 1000, handDelete * 1000, opsDelete / handDelete);
  std::printf("  Kette danach fehlerfrei: %s\n", faults.isEmpty() ? "ja" : qPrintable(faults.first()));
  return faults.isEmpty() ? 0 : 1;
}
