// bench_document_layout [positions] [rounds]: the layout thread over a document of 2,000 short
// positions (default), from Restart until the pass sleeps again, against the same walk by hand:
// the same Get Direct calls through BTRCALL on an own position block, each record framed as a
// 112-byte layout record appended to a buffer. Then the long mode, every position measured on
// the GUI thread through the thread's Synchronize by a measurer of constant height, against the
// short mode; and the rewrite of the last position's entry (UpdateEntry) against a plain scan of
// the same stream bytes for that entry. Prints the best time of each side over the rounds and
// their ratios (goals: 1.5, 2 and 2).

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../common/BenchFiles.h"
#include "DictionarySetup.h"
#include "DocumentBench.h"
#include "DocumentRecords.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "ZRPositionController.h"
#include "ZRStream.h"
#include "btrapi.h"

namespace {

using bench::Clock;
using bench::Fail;
using bench::Seconds;

class TConstantMeasurer : public TElementTextMeasurer {
 public:
  int MeasureText(QChar, const QString&, const QString&, const QString&, const QString&, int32_t, int, TVAccess*,
                  TVAccess*) override {
    return 20;
  }
};

// The geometry of the shipped offer form.
TLayoutGeometry OfferGeometry() {
  TLayoutGeometry g;
  g.FirstTop = 340;
  g.FirstBottom = g.NextBottom = 786;
  g.NextTop = 66;
  g.PosHeaderHeight = 26;
  g.TextHeight = 20;
  g.TextWidth = 718;
  g.LotHeight = g.TitleHeight = 24;
  g.PositionHeight = 41;
  g.GrandTotalHeight = 246;
  g.SubtotalHeight = 24;
  return g;
}

// The walk by hand: Get Direct along NAECHST, each record's first 100 bytes framed as a layout
// record and appended.
struct THandSide {
  uint8_t pos[BTR_POS_BLOCK_SIZE] = {};
  int naechst = bench::PositionOffset("NAECHST");
  std::vector<uint8_t> buffer;

  explicit THandSide(const QString& path) {
    char key[255] = {};
    const QByteArray p = path.toUtf8();
    std::memcpy(key, p.constData(), std::min<size_t>(size_t(p.size()), 254));
    char owner[1] = {};
    uint16_t len = 1;
    if (int s = BTRCALL(B_OPEN, pos, owner, &len, key, 255, -2); s != 0) Fail("open", s);
  }

  int Run(int32_t first) {
    buffer.assign(kLayoutHeaderSize, 0);
    buffer.reserve(kLayoutHeaderSize + 2100 * kLayoutRecordSize);
    uint8_t record[1498];
    char key[255];
    int n = 0;
    for (int32_t at = first; at != 0;) {
      std::memcpy(record, &at, 4);
      uint16_t len = sizeof record;
      if (BTRCALL(B_GET_DIRECT, pos, record, &len, key, 255, 0) != 0) break;
      std::memcpy(&at, record + naechst, 4);
      const int32_t offset = int32_t(buffer.size());
      const int32_t ordinal = ++n;
      const int32_t next = offset + kLayoutRecordSize;
      buffer.resize(buffer.size() + kLayoutRecordSize);
      uint8_t* r = buffer.data() + offset;
      std::memcpy(r, &ordinal, 4);
      std::memcpy(r + 4, &next, 4);
      std::memcpy(r + 8, record, 100);
      std::memcpy(r + 108, &offset, 4);
    }
    return n;
  }
};

// The GUI thread waits in its event loop, as the editor's does, until the pass reports its end;
// a thread spinning here would take the CPU the pass needs on a loaded machine. The end of the
// previous pass is queued before that pass is seen asleep, so it is handed out first and cannot
// end this one early; after the report only the last steps of the pass remain, and Synchronize
// calls are served all the same.
double RunPass(TZRPositionController& c, bool shortMode) {
  QCoreApplication::processEvents(QEventLoop::AllEvents);
  bool ended = false;
  c.OnLayoutFinished = [&ended](TZRPositionController*) { ended = true; };
  const auto start = Clock::now();
  c.Restart(shortMode, true);
  while (!ended && !(c.Finished() && c.Sleeping())) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  while (!(c.Finished() && c.Sleeping())) {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    QThread::yieldCurrentThread();
  }
  const double seconds = Seconds(start);
  c.OnLayoutFinished = nullptr;
  return seconds;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int positions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  QTemporaryDir dir;
  const QString data = dir.path() + QLatin1Char('/');
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles(dir.path().toStdString(), servalo::dictionary::DocumentTables(), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  TVAccess pos;
  pos.SetRefreshLocations(false);
  pos.SetDdfPath(data);
  pos.SetTableName(QStringLiteral("POS_Table"));
  pos.SetLocation(data + QStringLiteral("KZ_LTP_1.DAT"));
  pos.SetFirstRecordId(1000000);
  if (int s = pos.Create(0); s != 0) Fail("create", s);
  if (int s = pos.Open(); s != 0) Fail("open", s);
  auto head = bench::OpenView(data, "FKT_Table", "KZ_FKT_1.DAT");

  const int32_t first = 1000000;
  for (int i = 0; i < positions; ++i) {
    pos.ClearBuffer();
    SetChainKey(pos, QStringLiteral("1001"), QStringLiteral("01"), QString::number(1 + i / 100), QString::number(i + 1));
    const int quantity = 1 + i % 7;
    const std::pair<const char*, QString> fields[] = {
        {"KZ", QStringLiteral("P")},
        {"VOR", QString::number(i ? first + i - 1 : 0)},
        {"SELBST", QString::number(first + i)},
        {"NAECHST", QString::number(i + 1 < positions ? first + i + 1 : 0)},
        {"EM", QStringLiteral("Stk")},
        {"MENGE01", QString::number(quantity)},
        {"NACHTRAG", QStringLiteral("False")},
        {"STATDR", QStringLiteral("0")},
        {"POSBEZ1", QStringLiteral("Position ") + QString::number(i + 1)},
        {"PREIS1", QStringLiteral("30")},
        {"GESAMT", QString::number(30 * quantity)},
    };
    for (const auto& [name, value] : fields) pos.SetFieldValue(QString::fromLatin1(name), value);
    if (int s = pos.Insert(); s != 0) Fail("insert", s);
    if (pos.Position() != first + i) Fail("unexpected position", pos.Position());
  }
  head->ClearBuffer();
  head->SetFieldValue(QStringLiteral("KENNZ"), QStringLiteral("A"));
  head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1001")));
  head->SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(first));
  if (int s = head->Insert(); s != 0) Fail("insert head", s);

  TZRStreamController stream;
  TZRPositionController layout;
  TConstantMeasurer measurer;
  layout.SetGeometry(OfferGeometry());
  layout.Prepare(&stream, nullptr, nullptr, nullptr, nullptr, &pos, nullptr, nullptr, head.get());
  layout.PartIndex = 0;
  THandSide hand(data + QStringLiteral("KZ_LTP_1.DAT"));

  double bestShort = 1e9, bestHand = 1e9, bestLong = 1e9;
  int handCount = 0;
  for (int r = 0; r < rounds; ++r) {
    bestShort = std::min(bestShort, RunPass(layout, true));
    auto start = Clock::now();
    handCount = hand.Run(first);
    bestHand = std::min(bestHand, Seconds(start));
  }
  const int shortEntries = stream.Count();
  const int shortPages = layout.PageCounter();
  layout.SetMeasurer(&measurer);
  for (int r = 0; r < rounds; ++r) bestLong = std::min(bestLong, RunPass(layout, false));
  const int longPages = layout.PageCounter();
  layout.SetMeasurer(nullptr);
  RunPass(layout, true);

  // The entry of the last position, rewritten in place, against a scan of the same bytes.
  pos.SetPosition(first + positions - 1);
  if (int s = pos.GetDirect(); s != 0) Fail("read last", s);
  QByteArray bytes(stream.Stream()->Size(), '\0');
  {
    auto* s = const_cast<TZRStream*>(stream.Stream());
    s->Seek(0, TZRStream::soBeginning);
    s->Read(bytes.data(), bytes.size());
  }
  const int32_t target = first + positions - 1;
  double bestUpdate = 1e9, bestScan = 1e9;
  int found = 0;
  const int repeat = 50;
  for (int r = 0; r < rounds; ++r) {
    auto start = Clock::now();
    for (int k = 0; k < repeat; ++k) stream.UpdateEntry(pos, 1, 0);
    bestUpdate = std::min(bestUpdate, Seconds(start) / repeat);
    start = Clock::now();
    for (int k = 0; k < repeat; ++k) {
      TLayoutEntry e;
      for (qint64 at = kLayoutHeaderSize; at + kLayoutRecordSize <= bytes.size(); at += kLayoutRecordSize) {
        std::memcpy(&e, bytes.constData() + at + 8, sizeof e);
        if (e.RecordPos == target) {
          std::memcpy(bytes.data() + at + 8, &e, sizeof e);
          ++found;
          break;
        }
      }
    }
    bestScan = std::min(bestScan, Seconds(start) / repeat);
  }

  const bool agree = handCount == positions && shortEntries == positions + 2 && found == rounds * repeat;
  std::printf("Seitenaufteilung von %d Positionen, beste von %d Läufen\n", positions, rounds);
  std::printf("  Kurzform (Restart bis der Thread schläft): %.3f ms, %d Einträge, %d Seiten\n", bestShort * 1000,
              shortEntries, shortPages);
  std::printf("  von Hand (BTRCALL Get Direct, 112-Byte-Sätze in einen Puffer): %.3f ms\n", bestHand * 1000);
  std::printf("  Verhältnis: %.2f (Ziel <= 1,5)\n", bestShort / bestHand);
  std::printf("  Langform (jede Position über Synchronize gemessen): %.3f ms, %d Seiten\n", bestLong * 1000, longPages);
  std::printf("  Verhältnis Langform / Kurzform: %.2f (Ziel <= 2)\n", bestLong / bestShort);
  std::printf("  UpdateEntry der letzten Position: %.1f us, Durchsuchen derselben Bytes: %.1f us\n", bestUpdate * 1e6,
              bestScan * 1e6);
  std::printf("  Verhältnis: %.2f (Ziel <= 2)\n", bestUpdate / bestScan);
  std::printf("  Ergebnis vollständig: %s\n", agree ? "ja" : "NEIN");
  return agree ? 0 : 1;
}
