// bench_document [positions] [rounds]: the calculation window's summary over a document of
// 2,000 positions (default), from Start to its OnTerminate on the GUI thread, against the same
// walk by hand: the same Get Direct calls through BTRCALL on an own position block, the same
// fields decoded from the record bytes and summed the same way. Prints the best time of each
// side over the rounds, their ratio, and whether both sums agree.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../common/BenchFiles.h"
#include "DictionarySetup.h"
#include "DocumentBench.h"
#include "DocumentRecords.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "ZRSummaryController.h"
#include "btrapi.h"

namespace {

using bench::Clock;
using bench::Seconds;

using bench::Fail;

int Offset(const char* field) { return bench::PositionOffset(field); }

double Real6(const uint8_t* p) {
  if (p[0] == 0) return 0;
  uint64_t m = 0;
  for (int i = 0; i < 5; ++i) m |= uint64_t(p[1 + i]) << (8 * i);
  const bool negative = m & (uint64_t(1) << 39);
  m &= (uint64_t(1) << 39) - 1;
  const double v = std::ldexp(1.0 + double(m) / double(uint64_t(1) << 39), int(p[0]) - 129);
  return negative ? -v : v;
}

double Round(double v, int decimals) {
  const double scale = std::pow(10.0, decimals);
  return std::round(v * scale) / scale;
}

// The hand-written side: the walk with fields read at their offsets.
struct THandSide {
  uint8_t pos[BTR_POS_BLOCK_SIZE] = {};
  int kz, statdr, nachtrag, em, menge, naechst, losnr, titelnr, zeit[4], preis[4], feston[4], netto[6][4], faktor[6][4];
  double netCost[6][4], value[6][4], workTime[4], lotValue[4], titleValue[4];
  uint8_t lot[3], title[11];  // of the window's record, as stored

  explicit THandSide(const QString& path) {
    kz = Offset("KZ");
    statdr = Offset("STATDR");
    nachtrag = Offset("NACHTRAG");
    em = Offset("EM");
    menge = Offset("MENGE01");
    naechst = Offset("NAECHST");
    losnr = Offset("LOSNR");
    titelnr = Offset("TITELNR");
    for (int l = 1; l <= 3; ++l) {
      const std::string n = std::to_string(l);
      zeit[l] = Offset(("ZEIT1" + n).c_str());
      preis[l] = Offset(("PREIS" + n).c_str());
      feston[l] = Offset(("FESTON" + n).c_str());
      for (int t = 1; t <= 5; ++t) {
        netto[t][l] = Offset(("NETTO" + std::to_string(t) + n).c_str());
        faktor[t][l] = Offset(("FAKTOR" + std::to_string(t) + n).c_str());
      }
    }
    char key[255] = {};
    const QByteArray p = path.toUtf8();
    std::memcpy(key, p.constData(), std::min<size_t>(size_t(p.size()), 254));
    char owner[1] = {};
    uint16_t len = 1;
    const int status = BTRCALL(B_OPEN, pos, owner, &len, key, 255, -2);
    if (status != 0) Fail("open", status);
  }

  void Run(int32_t first, double multiplier) {
    std::memset(netCost, 0, sizeof netCost);
    std::memset(value, 0, sizeof value);
    std::memset(workTime, 0, sizeof workTime);
    std::memset(lotValue, 0, sizeof lotValue);
    std::memset(titleValue, 0, sizeof titleValue);
    uint8_t record[1498];
    char key[255];
    std::memcpy(record, &first, 4);
    uint16_t firstLen = sizeof record;
    if (BTRCALL(B_GET_DIRECT, pos, record, &firstLen, key, 255, 0) != 0) return;
    std::memcpy(lot, record + losnr, sizeof lot);
    std::memcpy(title, record + titelnr, sizeof title);
    for (int32_t at = first; at != 0;) {
      std::memcpy(record, &at, 4);
      uint16_t len = sizeof record;
      if (BTRCALL(B_GET_DIRECT, pos, record, &len, key, 255, 0) != 0) break;
      int32_t next;
      std::memcpy(&next, record + naechst, 4);
      at = next;
      const int s = int8_t(record[statdr]);
      if (record[kz] != 'P' || !(s == 0 || s == 2 || s == 4 || s == 5 || s == 6) || record[nachtrag]) continue;
      const bool percent = record[em] > 0 && record[em + 1] == '%' && !(record[em] > 1 && record[em + 2] == 'Z');
      const double q = Round(Round(Real6(record + menge), 3), 2);
      const bool sameLot = std::memcmp(record + losnr, lot, 1 + std::min<int>(lot[0], 2)) == 0;
      const bool sameTitle = sameLot && std::memcmp(record + titelnr, title, 1 + std::min<int>(title[0], 10)) == 0;
      for (int l = 1; l <= 3; ++l) {
        workTime[l] += Real6(record + zeit[l]) * q;
        const double price = Real6(record + preis[l]);
        if (record[feston[l]]) continue;  // no fixed prices in this document
        (void)percent;
        for (int t = 1; t <= 5; ++t) {
          const double n = Round(Real6(record + netto[t][l]), 6);
          const double f = Round(Real6(record + faktor[t][l]), 6);
          if (n == 0 && price == 0) continue;
          const double v = Round(n * f * multiplier, 2) * q;
          netCost[t][l] += n * q;
          value[t][l] += v;
          if (sameLot) lotValue[l] += v;
          if (sameTitle) titleValue[l] += v;
        }
      }
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int positions = argc > 1 ? std::max(1, std::atoi(argv[1])) : 2000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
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

  // A fresh file hands out its positions one after another: each element knows its
  // neighbours' positions when it is inserted.
  const int32_t first = 1000000;
  for (int i = 0; i < positions; ++i) {
    pos.ClearBuffer();
    SetChainKey(pos, QStringLiteral("1001"), QStringLiteral("01"), QString::number(1 + i / 100), QString::number(i + 1));
    const std::pair<const char*, QString> fields[] = {
        {"KZ", QStringLiteral("P")},
        {"KENNUNG", i % 2 ? QStringLiteral("M") : QStringLiteral("S")},
        {"VOR", QString::number(i ? first + i - 1 : 0)},
        {"SELBST", QString::number(first + i)},
        {"NAECHST", QString::number(i + 1 < positions ? first + i + 1 : 0)},
        {"EM", i % 2 ? QStringLiteral("m") : QStringLiteral("Stk")},
        {"MENGE01", QString::number(1 + i % 7)},
        {"NACHTRAG", QStringLiteral("False")},
        {"STATDR", QString::number(i % 10 == 3 ? 3 : 0)},
        {"NETTO11", QStringLiteral("12,5")}, {"FAKTOR11", QStringLiteral("1,3")}, {"ZEIT11", QStringLiteral("15")},
        {"NETTO21", QStringLiteral("7,25")}, {"FAKTOR21", QStringLiteral("1,25")},
        {"NETTO12", QStringLiteral("11")},   {"FAKTOR12", QStringLiteral("1,2")},
        {"PREIS1", QStringLiteral("30")},    {"PREIS2", QStringLiteral("28")},
    };
    for (const auto& [name, value] : fields) pos.SetFieldValue(QString::fromLatin1(name), value);
    if (int s = pos.Insert(); s != 0) Fail("insert", s);
    if (pos.Position() != first + i) Fail("unexpected position", pos.Position());
  }

  TZRSummaryController summary;
  for (auto& row : summary.Multiplier) row.fill(1.1);
  int ended = 0;
  summary.OnTerminate = [&](TZRSummaryController*) { ++ended; };
  pos.SetPosition(first);
  pos.GetDirect();
  summary.Init(&pos, first);
  THandSide hand(data + QStringLiteral("KZ_LTP_1.DAT"));

  double bestSummary = 1e9, bestHand = 1e9;
  for (int r = 0; r < rounds; ++r) {
    ended = 0;
    auto start = Clock::now();
    summary.Start();
    while (ended == 0) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      QThread::yieldCurrentThread();
    }
    bestSummary = std::min(bestSummary, Seconds(start));
    start = Clock::now();
    hand.Run(first, 1.1);
    bestHand = std::min(bestHand, Seconds(start));
  }
  bool agree = true;
  for (int t = 1; t <= 5; ++t)
    for (int l = 1; l <= 3; ++l)
      agree = agree && std::fabs(summary.NetCost[t][l] - hand.netCost[t][l]) < 1e-6 &&
              std::fabs(summary.Value[t][l] - hand.value[t][l]) < 1e-6;
  for (int l = 1; l <= 3; ++l)
    agree = agree && std::fabs(summary.WorkTime[l] - hand.workTime[l]) < 1e-6 &&
            std::fabs(summary.LotValue[l] - hand.lotValue[l]) < 1e-6 &&
            std::fabs(summary.TitleValue[l] - hand.titleValue[l]) < 1e-6;
  std::printf("Summe über %d Positionen, beste von %d Läufen\n", positions, rounds);
  std::printf("  Summierungs-Thread (Start bis OnTerminate): %.3f ms\n", bestSummary * 1000);
  std::printf("  von Hand (BTRCALL Get Direct, Felder aus den Bytes): %.3f ms\n", bestHand * 1000);
  std::printf("  Verhältnis: %.2f (Ziel <= 1,5)\n", bestSummary / bestHand);
  std::printf("  Summen gleich: %s\n", agree ? "ja" : "NEIN");
  return agree ? 0 : 1;
}
