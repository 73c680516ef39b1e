// bench_document_layout [positions] [rounds]: the layout thread over a document of 2,000 short
// positions (default), from Restart until the pass sleeps again, against the same pass by hand:
// the same Get Direct calls through BTRCALL on an own position block, the same fields read, the
// same page rule, navigation lines and price sums, each entry framed as a 112-byte layout record
// appended to a buffer; both results are compared byte for byte. Then the long mode, every position measured on
// the GUI thread through the thread's Synchronize by a measurer of constant height, against the
// short mode; and the rewrite of the last position's entry (UpdateEntry) against a plain scan of
// the same stream bytes for that entry. Prints the best time of each side over the rounds and
// their ratios (goals: 1.5, 2 and 2).

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unordered_set>
#include <vector>

#include "../common/BenchFiles.h"
#include "DictionarySetup.h"
#include "DocumentBench.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "TCodePages.h"
#include "TVAFieldCodec.h"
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

// The pass by hand, doing what the layout thread must for a document of short positions: Get
// Direct along NAECHST with a set of the positions met (a broken chain ends the walk), the
// project checked, letter and sub-kind read, the band's height by the short-mode rule (second
// line, print status), the same page rule, the navigation line, the price sums and numbers of
// the entry and the check of the stored total; each entry framed as a 112-byte layout record and
// appended to a buffer, the column header first and the grand total last.
struct THandSide {
  uint8_t pos[BTR_POS_BLOCK_SIZE] = {};
  const int naechst = bench::PositionOffset("NAECHST"), kommnr = bench::PositionOffset("KOMMNR"),
            kennung = bench::PositionOffset("KENNUNG"), losnr = bench::PositionOffset("LOSNR"),
            titelnr = bench::PositionOffset("TITELNR"), posnr = bench::PositionOffset("POSNR"),
            posbez1 = bench::PositionOffset("POSBEZ1"), posbez2 = bench::PositionOffset("POSBEZ2"),
            statdr = bench::PositionOffset("STATDR"), nachtrag = bench::PositionOffset("NACHTRAG"),
            em = bench::PositionOffset("EM"), menge = bench::PositionOffset("MENGE01"),
            mwst = bench::PositionOffset("MWST"), preis = bench::PositionOffset("PREIS1"),
            gesamt = bench::PositionOffset("GESAMT");
  const TCodePages::TByteMap* oem = TCodePages::ByteMap(TCodePages::cpOem);
  TLayoutGeometry g;
  QString project;
  QByteArray projectBytes;
  std::vector<uint8_t> buffer;
  QStringList navigation;
  int stale = 0;
  // Page state.
  int page = 0, pageKind = 0, line = 0, bottom = 0;

  THandSide(const QString& path, const TLayoutGeometry& geometry, const QString& projectKey)
      : g(geometry), project(projectKey), projectBytes(TCodePages::FromUnicode(projectKey, TCodePages::cpOem)) {
    char key[255] = {};
    const QByteArray p = path.toUtf8();
    std::memcpy(key, p.constData(), std::min<size_t>(size_t(p.size()), 254));
    char owner[1] = {};
    uint16_t len = 1;
    if (int s = BTRCALL(B_OPEN, pos, owner, &len, key, 255, -2); s != 0) Fail("open", s);
  }

  // An LString's text, trailing blanks cut.
  QString Text(const uint8_t* r, int at) const {
    int n = r[at];
    const uint8_t* p = r + at + 1;
    while (n > 0 && p[n - 1] == ' ') --n;
    QString t(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i) t[i] = QChar(oem->ToChar[p[i]]);
    return t;
  }
  // An LString of width characters into a length-prefixed entry string of room characters.
  template <int N>
  void Number(TShortString<N>& out, const uint8_t* r, int at, int width) const {
    const int n = std::min<int>(r[at], width), length = std::min(width, N);
    for (int i = 0; i < length; ++i) {
      const char16_t c = i < n ? oem->ToChar[r[at + 1 + i]] : u' ';
      out.Chars[i] = char(c < 256 ? c : '?');
    }
    out.Length = uint8_t(length);
  }
  static double Real(const uint8_t* r, int at) { return TVAFieldCodec::DecodeReal6(r + at); }
  static bool Blank(const uint8_t* r, int at) {
    for (int i = 0; i < r[at]; ++i)
      if (r[at + 1 + i] != ' ' && r[at + 1 + i] != 0) return false;
    return true;
  }
  // An LString, blanks cut on both sides, against the bytes of a text.
  static bool SameText(const uint8_t* r, int at, const QByteArray& text) {
    int from = 0, to = r[at];
    const uint8_t* p = r + at + 1;
    while (to > from && p[to - 1] == ' ') --to;
    while (from < to && p[from] == ' ') ++from;
    return to - from == text.size() && std::memcmp(p + from, text.constData(), size_t(to - from)) == 0;
  }
  static int Justified(char16_t* out, int k, int32_t value, int len) {
    char digits[16];
    const int n = int(std::to_chars(digits, digits + sizeof digits, value).ptr - digits);
    for (int i = 0; i < len; ++i) out[k + i] = i < n ? char16_t(digits[i]) : u' ';
    return k + len;
  }

  void NewPage() {
    pageKind = pageKind == 0 ? PageKind::First : PageKind::Following;
    line = (pageKind == PageKind::First ? g.FirstTop : g.NextTop) + 1;
    bottom = (pageKind == PageKind::First ? g.FirstBottom : g.NextBottom) - 1;
    ++page;
  }
  // The page rule: a band that would reach the page's bottom goes to the next page, as does
  // any band below the last 20 units (the grand total only when it does not fit).
  void Place(TLayoutEntry& e, int kind, int h) {
    bool newPage = kind == BandKind::GrandTotal ? line + h >= bottom : line + 20 > bottom || line + h >= bottom;
    if (newPage) NewPage();
    e.PageKind = uint8_t(pageKind);
    e.BandKind = uint8_t(kind);
    e.Page = uint16_t(page);
    e.Top = line;
    e.Height = h;
    line += h;
  }
  void Append(const TLayoutEntry& e) {
    const int32_t offset = int32_t(buffer.size());
    const int32_t ordinal = int32_t((buffer.size() - kLayoutHeaderSize) / kLayoutRecordSize) + 1;
    const int32_t next = offset + kLayoutRecordSize;
    buffer.resize(buffer.size() + kLayoutRecordSize);
    uint8_t* r = buffer.data() + offset;
    std::memcpy(r, &ordinal, 4);
    std::memcpy(r + 4, &next, 4);
    std::memcpy(r + 8, &e, sizeof e);
    std::memcpy(r + 108, &offset, 4);
  }

  [[gnu::noinline]] int Run(int32_t first) {
    buffer.assign(kLayoutHeaderSize, 0);
    buffer.reserve(kLayoutHeaderSize + 2100 * kLayoutRecordSize);
    navigation.clear();
    stale = 0;
    page = pageKind = 0;
    NewPage();
    uint8_t record[1498];
    char key[255];
    int n = 0;
    bool headPlaced = false;
    std::unordered_set<int32_t> met;
    for (int32_t at = first; at != 0;) {
      if (!met.insert(at).second) break;
      std::memcpy(record, &at, 4);
      uint16_t len = sizeof record;
      if (BTRCALL(B_GET_DIRECT, pos, record, &len, key, 255, 0) != 0) break;
      if (!SameText(record, kommnr, projectBytes)) break;
      int32_t next = 0;
      std::memcpy(&next, record + naechst, 4);
      const char letter = char(record[0]), sub = char(record[kennung]);
      if (letter != 'P' || sub == 'T' || sub == 'Z') break;  // the document holds positions only
      if (!headPlaced) {
        TLayoutEntry header;
        Place(header, BandKind::PosHeader, g.PosHeaderHeight);
        Append(header);
        headPlaced = true;
      }
      const int status = int8_t(record[statdr]);
      int h = g.PositionHeight;
      if (Blank(record, posbez2)) {
        if (status == 3 || status == 5 || status == 7 || status == 8 || status == 9) h += 10;
      } else {
        h += 14;
      }
      TLayoutEntry e;
      Place(e, BandKind::Position, h);
      e.RecordPos = at;
      // The navigation line in one buffer: letter, position in 12 and page in 4 characters,
      // number (blanks cut on both sides), a blank, the first line (trailing blanks cut).
      char16_t nav[17 + 11 + 41];
      int k = 0;
      nav[k++] = char16_t(letter);
      k = Justified(nav, k, at, 12);
      k = Justified(nav, k, page, 4);
      {
        int from = 0, to = std::min<int>(record[posnr], 10);
        const uint8_t* p = record + posnr + 1;
        while (to > from && p[to - 1] == ' ') --to;
        while (from < to && p[from] == ' ') ++from;
        for (int i = from; i < to; ++i) nav[k++] = oem->ToChar[p[i]];
        nav[k++] = u' ';
        to = std::min<int>(record[posbez1], 40);
        p = record + posbez1 + 1;
        while (to > 0 && p[to - 1] == ' ') --to;
        for (int i = 0; i < to; ++i) nav[k++] = oem->ToChar[p[i]];
      }
      navigation.append(QString(reinterpret_cast<const QChar*>(nav), k));
      // Prices: a priced status and no supplement; quantity rounded to the unit's decimals.
      if (IsPricedStatus(status) && record[nachtrag] == 0) {
        QString unit = Text(record, em).trimmed();
        if (unit.isEmpty()) unit = QStringLiteral(" ");
        const double quantity =
            RoundFigure(TForm_Controll::QuantityDecimals(unit), RoundFigure(3, Real(record, menge)));
        const bool percentage = IsPercentUnit(unit), reduced = record[mwst] == 3;
        double total[3];
        for (int k = 0; k < 3; ++k) {
          total[k] = RoundFigure(2, RoundFigure(2, Real(record, preis + 6 * k)) * quantity);
          if (percentage) total[k] = RoundFigure(2, total[k] * 0.01);
          (reduced ? e.Sum7 : e.Sum)[k] = total[k];
        }
        e.Percentage = percentage ? 1 : 0;
        if (std::fabs(total[0] - RoundFigure(2, Real(record, gesamt))) >= 0.001) ++stale;
      }
      Number(e.LosNr, record, losnr, 2);
      Number(e.TitelNr, record, titelnr, 10);
      Number(e.PosNr, record, posnr, 10);
      Append(e);
      ++n;
      if (next == at) break;
      at = next;
    }
    TLayoutEntry total;
    Place(total, BandKind::GrandTotal, g.GrandTotalHeight);
    Append(total);
    const uint16_t count = uint16_t((buffer.size() - kLayoutHeaderSize) / kLayoutRecordSize);
    std::memcpy(buffer.data(), &count, 2);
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
  THandSide hand(data + QStringLiteral("KZ_LTP_1.DAT"), OfferGeometry(), ProjectKey(QStringLiteral("1001")).trimmed());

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
  // Both sides made the same pass: the same records past the header's time stamp, the same
  // navigation lines, no stale total.
  bool same = false;
  {
    auto* s = const_cast<TZRStream*>(stream.Stream());
    QByteArray made(s->Size(), '\0');
    s->Seek(0, TZRStream::soBeginning);
    s->Read(made.data(), made.size());
    same = size_t(made.size()) == hand.buffer.size() &&
           std::memcmp(made.constData(), hand.buffer.data(), 2) == 0 &&
           std::memcmp(made.constData() + kLayoutHeaderSize, hand.buffer.data() + kLayoutHeaderSize,
                       hand.buffer.size() - kLayoutHeaderSize) == 0 &&
           layout.NavigationLines() == hand.navigation && hand.stale == 0;
    if (!same) std::fprintf(stderr, "Die Seitenaufteilung von Hand weicht ab.\n");
  }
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

  const bool agree = same && handCount == positions && shortEntries == positions + 2 && found == rounds * repeat;
  std::printf("Seitenaufteilung von %d Positionen, beste von %d Läufen\n", positions, rounds);
  std::printf("  Kurzform (Restart bis der Thread schläft): %.3f ms, %d Einträge, %d Seiten\n", bestShort * 1000,
              shortEntries, shortPages);
  std::printf("  von Hand (BTRCALL Get Direct, dieselben Felder, Seitenregel, Navigation und Preise, 112-Byte-Sätze in einen Puffer): %.3f ms\n", bestHand * 1000);
  std::printf("  Verhältnis: %.2f (Ziel <= 1,5)\n", bestShort / bestHand);
  std::printf("  Langform (jede Position über Synchronize gemessen): %.3f ms, %d Seiten\n", bestLong * 1000, longPages);
  std::printf("  Verhältnis Langform / Kurzform: %.2f (Ziel <= 2)\n", bestLong / bestShort);
  std::printf("  UpdateEntry der letzten Position: %.1f us, Durchsuchen derselben Bytes: %.1f us\n", bestUpdate * 1e6,
              bestScan * 1e6);
  std::printf("  Verhältnis: %.2f (Ziel <= 2)\n", bestUpdate / bestScan);
  std::printf("  Ergebnis vollständig: %s\n", agree ? "ja" : "NEIN");
  return agree ? 0 : 1;
}
