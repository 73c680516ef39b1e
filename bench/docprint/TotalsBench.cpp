// bench_doctotals [positions] [rounds]: the totals of a final invoice ("SchlussRech", part 11,
// cumulative) over 2,000 positions (default; 30 % at the reduced rate) and 12 part-payment entries
// of the project (10 parts, 2 VAT adjustments), through ComputeDocumentTotals with a stub price
// engine, against the same work done by hand: the same Get Direct calls along NAECHST through
// BTRCALL on an own position block (1498-byte records), the fields decoded from the bytes, the
// entries by Get Greater or Equal and Get Next, the same roundings through DecimalRounding.
// Prints the best time of each side, their ratio (target at most 1.5) and whether they agree.

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "../common/BenchFiles.h"
#include "BTRVIParams.h"
#include "DecimalRounding.h"
#include "DictionarySetup.h"
#include "DocTotals.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "Messages.h"
#include "PositionServices.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "btrapi.h"

namespace {

using bench::Clock;
using bench::Seconds;

// The part being invoiced, used by both sides: quantities 1 to 11 of a position are added up, and
// payment entries count only for parts below it.
constexpr int kPart = 11;
// The stub price engine's cost amounts per unit (wage, material, external, equipment, other).
constexpr TPositionCosts kCosts{4.5, 2.25, 0, 0, 0};

// Ends the program, so callers need no error path of their own. Where no engine status is at hand
// they pass another number, such as the file number when a table cannot be opened.
[[noreturn]] void Fail(const char* what, int status) {
  std::fprintf(stderr, "%s: Status %d\n", what, status);
  std::exit(1);
}

// Looks the offset up in the table definitions, so the hand-written side follows the real record
// layout. An unknown field ends the program; the table name must exist, since the result of that
// lookup is used directly.
int FieldOffset(const char* table, const char* field) {
  const auto* f = servalo::dictionary::FindField(*servalo::dictionary::FindTableDefinition(table), field);
  if (!f) Fail(field, -1);
  return f->Offset;
}

double R2(double v) { return DecimalRounding::RoundReal(2, v); }

class TBenchTotalsContext : public TTotalsContext {
 public:
  TVAccess *Fkt = nullptr, *Pos = nullptr, *Text = nullptr, *Zahl = nullptr;
  // Run is filled once and lasts over all rounds, whereas Sums is replaced before each round so
  // that nothing adds up across them.
  TTotalsRunValues Run;
  TDocTotals Sums;
  TVAccess& DBFKT() override { return *Fkt; }
  TVAccess& DBPOS() override { return *Pos; }
  TVAccess& DBTEXT() override { return *Text; }
  TVAccess& DBZAHL() override { return *Zahl; }
  TVAccess* DBMAT() override { return nullptr; }
  TVAccess* DBSTK() override { return nullptr; }
  TTotalsRunValues RunValues() const override { return Run; }
  // Keeps the rate in Run, so that later calls of RunValues return it.
  void SetHeadVatRate(double rate) override { Run.HeadVatRate = rate; }
  TTotalsOptions Options() const override { return {}; }
  TTotalsBandState BandState() const override { return {}; }
  bool IsPositionSelected(QChar, int32_t) override { return true; }
  double PartQuantity(int n) override { return ::PartQuantity(*Pos, n); }
  // Constant costs keep a real price calculation out of the measurement; the hand-written side
  // multiplies by the same constants.
  TPositionCosts CalcPositionPrice(int) override { return kCosts; }
  void ReleaseStatCollection() override {}
  TDocTotals& Totals() override { return Sums; }
  void Message(const QString& text) override { std::fprintf(stderr, "Meldung: %s\n", qPrintable(text)); }
};

// The hand-written side.
struct THandSide {
  // The position block carries the engine's state for one open file. The open fills it, and each
  // later call must pass the same block, as Get Next continues from the place recorded in it.
  uint8_t pos[BTR_POS_BLOCK_SIZE] = {};
  int kz, naechst, kommnr, losnr, statdr, nachtrag, em, mwst, preis1, menge[42];
  int teil, pro, vat, rart;
  // Results of the last Run: Net holds the lines at the normal rate and Net7 those at the reduced
  // one. Gross first takes both with VAT and ends up as the amount still due once Paid is
  // subtracted.
  double Net = 0, Net7 = 0, Gross = 0, Paid = 0, L = 0, M = 0;

  // Resolves all offsets and opens the file once, ahead of the timing, so Run does nothing but
  // read and calculate.
  explicit THandSide(const QString& path) {
    kz = FieldOffset("POS_Table", "KZ");
    naechst = FieldOffset("POS_Table", "NAECHST");
    kommnr = FieldOffset("POS_Table", "KOMMNR");
    losnr = FieldOffset("POS_Table", "LOSNR");
    statdr = FieldOffset("POS_Table", "STATDR");
    nachtrag = FieldOffset("POS_Table", "NACHTRAG");
    em = FieldOffset("POS_Table", "EM");
    mwst = FieldOffset("POS_Table", "MWST");
    preis1 = FieldOffset("POS_Table", "PREIS1");
    for (int n = 0; n <= 40; ++n) menge[n] = FieldOffset("POS_Table", QuantityField(n).toLatin1().constData());
    teil = FieldOffset("ZAHL_Table", "TEILBETRAG");
    pro = FieldOffset("ZAHL_Table", "MWSTPRO");
    vat = FieldOffset("ZAHL_Table", "MWSTBETRAG");
    rart = FieldOffset("ZAHL_Table", "R_ART");
    char key[255] = {};
    const QByteArray p = path.toUtf8();
    // At most 254 bytes are copied into the zeroed buffer, so the path always ends with a zero
    // byte.
    std::memcpy(key, p.constData(), std::min<size_t>(size_t(p.size()), 254));
    char owner[1] = {};
    uint16_t len = 1;
    if (int s = BTRCALL(B_OPEN, pos, owner, &len, key, 255, 0); s != 0) Fail("open", s);
  }

  static double Real6(const uint8_t* p) { return TVAFieldCodec::DecodeReal6(p); }
  // The quantity of a part as the print services give it: rounded to 3 places for the units
  // "", blank, "%", "C", "K", "T", else to 2.
  double Quantity(const uint8_t* record, int n) const {
    // The unit is stored with a length byte in front. An empty unit counts as a blank and so gets
    // three places; "m" and "Stk" from the test data get two.
    const uint8_t len = record[em];
    const char first = len > 0 ? char(std::toupper(record[em + 1])) : ' ';
    const bool three = first == ' ' || first == '%' || first == 'C' || first == 'K' || first == 'T';
    return DecimalRounding::RoundReal(three ? 3 : 2, Real6(record + menge[n]));
  }

  // Walks the chain from first for the line sums, then the project's entries for the payments. The
  // sums are set anew on each call, so repeated rounds give the same result. The project must come
  // without trailing blanks, because its length is compared with the stored one.
  void Run(int32_t first, const QByteArray& project, double rate, double rate7) {
    std::array<double, 41> partNorm{}, partRed{};
    double totNorm = 0, totRed = 0;
    L = M = 0;
    uint8_t record[1498];
    char key[255];
    for (int32_t at = first; at != 0;) {
      // Get Direct expects the record's position in the first four bytes of the data buffer and
      // then overwrites them with the record. The length is set each time because the call returns
      // the actual length in it.
      std::memcpy(record, &at, 4);
      uint16_t len = sizeof record;
      if (BTRCALL(B_GET_DIRECT, pos, record, &len, key, 255, 0) != 0) break;
      // The link is taken before the record type is tested, so that the continue below already has
      // the next position and cannot loop on the same record.
      std::memcpy(&at, record + naechst, 4);
      if (record[kz] != 'P') continue;
      const int s = int8_t(record[statdr]);
      const bool include = record[nachtrag] == 0;
      const bool reduced = record[mwst] == 3;
      const double ep = Real6(record + preis1);
      // Such positions still have their quantities decoded and summed but add nothing to the net.
      const bool noLine = s == 3 || s == 7 || !include;
      double sum = 0;
      for (int i = 1; i <= kPart; ++i) {
        const double q = Quantity(record, i);
        sum += q;
        (reduced ? partRed : partNorm)[size_t(i)] += noLine ? 0.0 : R2(ep * q);
      }
      (reduced ? totRed : totNorm) += noLine ? 0.0 : R2(ep * sum);
      if ((s == 0 || s == 2 || s == 4 || s == 5 || s == 6) && include) {
        L += R2(kCosts[0] * sum);
        M += R2(kCosts[1] * sum);
        // These two results are not kept; the roundings are made so that both sides do the same
        // number of them.
        R2(kCosts[2] * sum);
        R2(kCosts[3] * sum);
      }
    }
    for (int i = 0; i <= kPart; ++i) {
      partNorm[size_t(i)] = R2(partNorm[size_t(i)]);
      partRed[size_t(i)] = R2(partRed[size_t(i)]);
    }
    Net = R2(totNorm);
    Net7 = R2(totRed);
    // VAT is worked out and rounded per rate before the addition. One rounding over both could
    // give a different cent.
    const double vatN = R2(0.01 * Net * rate), vatR = R2(0.01 * Net7 * rate7);
    Gross = R2(Net + vatN + Net7 + vatR);

    // The project's entries from the first "Z" on.
    std::memset(key, 0, sizeof key);
    // The key is built by hand: a length byte, ten bytes for the project, then the type letter at
    // index 11. Everything after it is zero, so the search finds the first "Z" entry of the
    // project.
    key[0] = char(project.size());
    std::memcpy(key + 1, project.constData(), size_t(project.size()));
    key[11] = 'Z';
    uint16_t len = sizeof record;
    Paid = 0;
    // Positions and entries are reached through the same open file, which is why the position
    // block of the chain serves here too.
    int status = BTRCALL(B_GET_GE, pos, record, &len, key, 255, 0);
    // The status is tested first, so the buffer is looked at only after a successful read. Length
    // and bytes of the project are both compared, which stops the loop at the entry of project
    // 1003.
    while (status == 0 && record[kz] == 'Z' && record[kommnr] == project.size() &&
           std::memcmp(record + kommnr + 1, project.constData(), size_t(project.size())) == 0) {
      // The part number is stored as text with a length byte, so exactly that many characters are
      // converted.
      const int part = std::atoi(std::string(reinterpret_cast<const char*>(record + losnr + 1), record[losnr]).c_str());
      // In the test data all twelve entries qualify: ten of 1,190 and two of -9 make 11,882. The
      // other fields are decoded without being kept, as part of the same work.
      if (part < kPart) {
        Paid += Real6(record + teil);
        (void)Real6(record + pro);
        (void)Real6(record + vat);
        (void)record[rart];
      }
      len = sizeof record;
      status = BTRCALL(B_GET_NEXT, pos, record, &len, key, 255, 0);
    }
    Gross -= Paid;
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  // Arguments that are too small are raised, to 10 positions and to 1 round, so the chain is never
  // empty and the best times are always set.
  const int positions = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  QTemporaryDir dir;
  BTRVI::RootPath = dir.path() + QLatin1Char('/');
  BTRVI::DataDir = BTRVI::RootPath + QStringLiteral("DATA\\BASE\\");
  BTRVI::UserDataDir = BTRVI::RootPath;
  QDir().mkpath(dir.path() + QStringLiteral("/DATA/BASE"));
  std::string dictError;
  if (!servalo::dictionary::WriteDictionaryFiles((dir.path() + QStringLiteral("/DATA/BASE/")).toStdString(),
                                                 servalo::dictionary::AllTableDefinitions(), &dictError)) {
    std::fprintf(stderr, "%s\n", dictError.c_str());
    return 1;
  }
  TForm_Controll fc;
  FormControll = &fc;
  // Messages go to stderr and are answered with mrOk, so no dialog waits for input.
  Messages::SetHook([](const TMessageRecord& m) {
    std::fprintf(stderr, "Meldung: %s\n", qPrintable(m.Text));
    return int(mrOk);
  });
  TVAccess head, pos, text, zahl;
  for (auto [a, n] : {std::pair{&head, 17}, std::pair{&pos, 20}, std::pair{&text, 21}, std::pair{&zahl, 25}})
    if (!fc.OpenTable(n, a)) Fail("file", n);

  const QString project = QStringLiteral("1002");
  const QString key = TForm_Controll::LeftJustify(project, 10);
  std::vector<int32_t> chain;
  for (int i = 0; i < positions; ++i) {
    pos.ClearBuffer();
    SetChainKey(pos, project, QStringLiteral("1"), QString::number(1 + i / 100), QString::number(i + 1));
    pos.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
    pos.SetFieldValue(QStringLiteral("KENNUNG"), QStringLiteral("M"));
    pos.SetFieldValue(QStringLiteral("EM"), i % 3 ? QStringLiteral("m") : QStringLiteral("Stk"));
    pos.SetFieldValue(QStringLiteral("NACHTRAG"), QStringLiteral("False"));
    // One position in 25 gets status 3, which on the hand-written side keeps it out of the net.
    // With 2,000 positions these are 80.
    pos.SetFieldValue(QStringLiteral("STATDR"), QString::number(i % 25 == 3 ? 3 : 0));
    pos.SetFieldValue(QStringLiteral("MWST"), i % 10 < 3 ? QStringLiteral("3") : QStringLiteral("1"));
    pos.SetFieldValue(QStringLiteral("PREIS1"), QStringLiteral("%1,35").arg(3 + i % 50));
    for (int part = 1; part <= kPart; ++part)
      pos.SetFieldValue(QuantityField(part), QStringLiteral("%1,25").arg((i + part) % 4));
    if (int s = pos.Insert(); s != 0) Fail("insert", s);
    chain.push_back(pos.Position());
  }
  // A second pass is needed because a record's position is known only after its insert, so no
  // position can name its successor beforehand. The last one gets 0, which ends the walk.
  for (size_t i = 0; i < chain.size(); ++i) {
    pos.SetPosition(chain[i]);
    if (pos.GetDirect() != 0) Fail("read", 0);
    pos.SetFieldValue(QStringLiteral("NAECHST"), QString::number(i + 1 < chain.size() ? chain[i + 1] : 0));
    if (int s = pos.Update(); s != 0) Fail("update", s);
  }
  // Parts 1..10 and two adjustments, then another project's entry.
  for (int e = 0; e < 13; ++e) {
    zahl.ClearBuffer();
    const bool other = e == 12;
    const bool adjustment = e == 4 || e == 9;
    zahl.SetFieldValue(QStringLiteral("KOMMNR"), other ? TForm_Controll::LeftJustify(QStringLiteral("1003"), 10) : key);
    zahl.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("Z"));
    // The two terms in e skip the adjustments, so the ten part payments are numbered 1 to 10
    // without a gap. Entry e = 5 becomes part 5 and e = 10 part 9, while the adjustments at 4 and
    // 9 carry those numbers themselves.
    zahl.SetFieldValue(QStringLiteral("LOSNR"), QString::number(adjustment ? e : 1 + e - (e > 4) - (e > 9)));
    zahl.SetFieldValue(QStringLiteral("POSNR"), QString::number(e + 1));
    zahl.SetFieldValue(QStringLiteral("R_ART"), adjustment ? QStringLiteral("N") : QStringLiteral("T"));
    zahl.SetFieldValue(QStringLiteral("TEILBETRAG"), adjustment ? QStringLiteral("-9") : QStringLiteral("1190"));
    zahl.SetFieldValue(QStringLiteral("MWSTPRO"), adjustment ? QStringLiteral("3") : QStringLiteral("19"));
    zahl.SetFieldValue(QStringLiteral("MWSTBETRAG"), adjustment ? QStringLiteral("-9") : QStringLiteral("190"));
    if (int s = zahl.Insert(); s != 0) Fail("entry", s);
  }
  head.ClearBuffer();
  head.SetFieldValue(QStringLiteral("KENNZ"), QStringLiteral("P"));
  head.SetFieldValue(QStringLiteral("KEY"), key);
  head.SetFieldValue(QStringLiteral("MWST"), QStringLiteral("19"));
  head.SetFieldValue(QStringLiteral("MwSt7"), QStringLiteral("7"));
  // The header points to the first position, the same one the hand-written side is given as its
  // start.
  head.SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(chain.front()));
  if (int s = head.Insert(); s != 0) Fail("head", s);
  const int32_t headPosition = head.Position();

  TBenchTotalsContext ctx;
  ctx.Fkt = &head;
  ctx.Pos = &pos;
  ctx.Text = &text;
  ctx.Zahl = &zahl;
  ctx.Run.DocType = QStringLiteral("SchlussRech");
  ctx.Run.PartNumber = kPart;
  ctx.Run.Cumulative = true;
  // Opened after all records are written, so the hand-written side reads the finished chain and
  // entries.
  THandSide hand(dir.path() + QStringLiteral("/DATA/BASE/KZ_LTP_1.DAT"));

  double bestOurs = 1e9, bestHand = 1e9;
  for (int r = 0; r < rounds; ++r) {
    // The header is read afresh in each round, outside the timing, so every round starts from the
    // stored record.
    head.SetPosition(headPosition);
    if (head.GetDirect() != 0) Fail("head read", 0);
    ctx.Sums = TDocTotals();
    bool print = true;
    Clock::time_point start = Clock::now();
    ComputeDocumentTotals(ctx, nullptr, print);
    bestOurs = std::min(bestOurs, Seconds(start));
    start = Clock::now();
    // The two rates must match MWST and MwSt7 in the header, or the amounts due would differ.
    hand.Run(chain.front(), project.toLatin1(), 19, 7);  // stored without its trailing blanks
    bestHand = std::min(bestHand, Seconds(start));
  }
  // The normal and reduced nets are added up for the comparison, since the computed Net covers
  // both. The tolerance lies far below a cent and only absorbs floating-point noise.
  const bool agree = std::fabs(ctx.Sums.Net - (hand.Net + hand.Net7)) < 1e-6 &&
                     std::fabs(ctx.Sums.Paid - hand.Paid) < 1e-6 && std::fabs(ctx.Sums.AmountDue - hand.Gross) < 1e-6;
  std::printf("Summen eines Schlussrechnung-Drucks (Teil %d) über %d Positionen, beste von %d Läufen\n", kPart,
              positions, rounds);
  std::printf("  ComputeDocumentTotals (Kette, Teilmengen, Abschläge, Kopf): %.3f ms\n", bestOurs * 1000);
  std::printf("  von Hand (BTRCALL Get Direct / GE / Next, Felder aus den Bytes): %.3f ms\n", bestHand * 1000);
  std::printf("  Verhältnis: %.2f (Ziel <= 1,5)\n", bestOurs / bestHand);
  std::printf("  Netto %.2f / %.2f, bezahlt %.2f / %.2f, Zahlbetrag %.2f / %.2f: %s\n", ctx.Sums.Net,
              hand.Net + hand.Net7, ctx.Sums.Paid, hand.Paid, ctx.Sums.AmountDue, hand.Gross,
              agree ? "gleich" : "VERSCHIEDEN");
  // Cleared while fc still exists, as the pointer refers to this local object.
  FormControll = nullptr;
  Messages::SetHook({});
  // Only a difference in the amounts fails the program; a ratio above the target is just printed.
  return agree ? 0 : 1;
}
