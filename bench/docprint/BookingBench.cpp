// bench_booking [rounds] [lines]: books an invoice of 1,000 material lines (stock rows of store
// "01", a movement record per line), its part-payment entry, its journal entry and its booking
// mark in one transaction through TDocBookings (plan with its look-ups, then the commit), against
// plain BTRCALL doing the same work on the same files: the head read with a lock, per line the
// material and the stock row read at their positions with bias 200, changed in place and updated,
// the movement inserted, then the entry, the journal record and the mark inserted, all in one
// transaction (19/20). Prints the medians and their ratio.

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "../common/BenchFiles.h"
#include "BTRVIParams.h"
#include "Bookings.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "Messages.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "btrapi.h"

namespace {

using bench::Clock;
using bench::Seconds;

// Ends the whole run with exit code 1 at the first failed step, so the code after a call can rely
// on that step. It is a plain function and not an assert macro, so the work written inside its
// argument is done in every kind of build.
void Need(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bench_booking: %s\n", what);
    std::exit(1);
  }
}

// Works through the global FormControll, so main has to set that pointer before the first call.
// The table object lives on the heap, so the address given to OpenTable stays the same when
// ownership passes to the caller.
std::unique_ptr<TVAccess> OpenNumber(int fileNumber) {
  auto a = std::make_unique<TVAccess>();
  Need(FormControll->OpenTable(fileNumber, a.get()) && a->IsOpen(), "open");
  return a;
}

// Takes its own copy, since sorting would disturb the caller's order. With an even count it gives
// the upper of the two middle values: of 4 values the one at index 2. The list must not be empty,
// which holds because at least one round is run.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// A file opened through BTRCALL on its own position block.
struct TPlainFile {
  // The open file's state lives in this block, so every later call on the file has to pass the
  // same one.
  uint8_t Pos[BTR_POS_BLOCK_SIZE] = {};
  std::vector<uint8_t> Rec;
  uint16_t Length = 0;

  // Rec is 16 bytes longer than the record, while Length keeps the true record length that Update
  // and Insert hand over. B_OPEN takes the path through the key buffer as a null-terminated
  // string; the data length of 0 means no owner name is given.
  TPlainFile(const QString& path, int length) : Rec(size_t(length) + 16), Length(uint16_t(length)) {
    QByteArray key = path.toLocal8Bit();
    key.append('\0');
    uint16_t len = 0;
    char owner[1] = {};
    Need(BTRCALL(B_OPEN, Pos, owner, &len, key.data(), 255, 0) == 0, "plain open");
  }
  ~TPlainFile() {
    uint16_t len = 0;
    uint8_t key[255];
    BTRCALL(B_CLOSE, Pos, Rec.data(), &len, key, 255, 0);
  }
  // Get Direct expects the four-byte record position at the start of the data buffer and then
  // overwrites it with the record. The bias is added to the operation code to ask for a lock. The
  // length goes in as the buffer's capacity and is written back by the call, hence the local copy.
  int Direct(int32_t position, int bias) {
    std::memcpy(Rec.data(), &position, 4);
    uint16_t len = uint16_t(Rec.size());
    uint8_t key[255];
    return BTRCALL(uint16_t(B_GET_DIRECT + bias), Pos, Rec.data(), &len, key, 255, 0);
  }
  // Writes Rec back over the record this position block read last, so a successful Direct on the
  // same file must come first.
  int Update() {
    uint16_t len = Length;
    uint8_t key[255];
    return BTRCALL(B_UPDATE, Pos, Rec.data(), &len, key, 255, 0);
  }
  // Overwrites Rec, so a record read before and not yet updated is gone from the buffer. The image
  // may not be longer than Rec.
  int Insert(const QByteArray& image) {
    std::memcpy(Rec.data(), image.constData(), size_t(image.size()));
    uint16_t len = Length;
    uint8_t key[255];
    return BTRCALL(B_INSERT, Pos, Rec.data(), &len, key, 255, 0);
  }
  // Changes only the buffer; the file sees the new value with the next Update. The offset counts
  // bytes from the start of the record.
  void AddReal6(int offset, double delta) {
    TVAFieldCodec::EncodeReal6(TVAFieldCodec::DecodeReal6(Rec.data() + offset) + delta, Rec.data() + offset);
  }
};

// Begin and end belong to the client and not to one file, so a throwaway position block will do,
// and one transaction spans the work of all the open TPlainFile objects.
int Transaction(int op) {
  uint8_t pos[BTR_POS_BLOCK_SIZE] = {};
  uint8_t data[1] = {};
  uint8_t key[255] = {};
  uint16_t len = 0;
  return BTRCALL(uint16_t(op), pos, data, &len, key, 255, 0);
}

// Uses the table's buffer only to build the record's bytes; nothing is inserted here. The clearing
// keeps values of an earlier image out of the fields that are not listed. A refused field ends the
// run with its name as the message.
QByteArray Image(TVAccess& a, const std::vector<std::pair<const char*, QString>>& fields) {
  a.ClearBuffer();
  for (const auto& [name, value] : fields) Need(a.SetFieldValue(QLatin1String(name), value), name);
  return TBookingPlan::RecordOf(a);
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  // Text that is no number reads as 0 and so becomes 1, here and for the rounds.
  const int lines = argc > 2 ? std::clamp(std::atoi(argv[2]), 1, 1000) : 1000;
  QTemporaryDir dir;
  Need(dir.isValid(), "temporary folder");
  BTRVI::ResetToInitialValues();
  BTRVI::RootPath = dir.path() + QLatin1Char('/');
  BTRVI::DataDir = BTRVI::RootPath + QStringLiteral("DATA\\BASE\\");
  Need(QDir().mkpath(dir.path() + QStringLiteral("/DATA/BASE")), "data folder");
  std::string error;
  Need(servalo::dictionary::WriteDictionaryFiles((dir.path() + QStringLiteral("/DATA/BASE/")).toStdString(),
                                                 servalo::dictionary::AllTableDefinitions(), &error),
       "dictionary");
  TForm_Controll fc;
  FormControll = &fc;
  // Nobody is there to answer, so a message that offers Yes gets Yes and the others get OK.
  Messages::SetHook([](const TMessageRecord& m) { return int((m.Buttons & mbYes) ? mrYes : mrOk); });

  // The document, its customer, the material and its stock rows.
  auto head = OpenNumber(17);
  head->ClearBuffer();
  head->SetFieldValue(QStringLiteral("KENNZ"), QStringLiteral("P"));
  head->SetFieldValue(QStringLiteral("KEY"), QStringLiteral("4711"));
  head->SetFieldValue(QStringLiteral("KONTO"), QStringLiteral("10001"));
  Need(head->Insert() == 0, "head");
  const int32_t headPos = head->Position();
  auto mat = OpenNumber(6);
  auto lag = OpenNumber(8);
  std::vector<int32_t> matPos, lagPos;
  TBookingRequest request;
  for (int i = 0; i < lines; ++i) {
    const QString konto = QStringLiteral("B%1").arg(i, 4, 10, QLatin1Char('0'));
    mat->ClearBuffer();
    mat->SetFieldValue(QStringLiteral("M_Konto"), konto);
    mat->SetFieldValue(QStringLiteral("Bezeichn"), QStringLiteral("Kupferrohr"));
    mat->SetFieldValue(QStringLiteral("LagerPlatz"), QStringLiteral("01"));
    mat->SetFieldValue(QStringLiteral("Lagermenge"), QStringLiteral("100000"));
    Need(mat->Insert() == 0, "material");
    // Kept so that the plain side can read each record directly, without a search by key.
    matPos.push_back(mat->Position());
    lag->ClearBuffer();
    lag->SetFieldValue(QStringLiteral("LAGERNR"), QStringLiteral("01"));
    lag->SetFieldValue(QStringLiteral("L_KONTO"), konto);
    lag->SetFieldValue(QStringLiteral("LAGERKEY"), QStringLiteral("01        ") + konto);
    lag->SetFieldValue(QStringLiteral("LAGERMENGE"), QStringLiteral("100000"));
    Need(lag->Insert() == 0, "stock row");
    lagPos.push_back(lag->Position());
    StatEntry e;
    e.Kind = QLatin1Char('M');
    e.Account = konto;
    e.Text1 = QStringLiteral("Rohr");
    // Two pieces at 4.5 make 9; the plain side books the same 2 and 9.
    e.Quantity = 2;
    e.Net = 4.5;
    request.Entries.push_back(e);
  }
  request.DocType = QStringLiteral("Rechnung");
  request.HeadPosition = headPos;
  request.BookingDate = QStringLiteral("15.03.2025");
  request.Journal = true;
  request.Material = true;
  request.Company.DirectMatNKalk = true;
  request.Head.Konto = QStringLiteral("10001");
  request.Head.Key = QStringLiteral("4711");
  request.Head.Datum = QStringLiteral("28.02.2025");
  request.Head.MwSt = 19;
  // The amounts fit together: 19 percent of 1000 is 190, and both make 1190.
  request.Head.Summe06 = 190;
  request.Head.Summe09 = 1190;

  // The plain side's records, made before the clock runs.
  auto bel = OpenNumber(43);
  auto zahl = OpenNumber(25);
  auto jou = OpenNumber(37);
  auto dbl = OpenNumber(96);
  // One image serves every line and round, so all plain movements carry account B0001, while the
  // stock and material rows differ per line.
  const QByteArray belImage = Image(*bel, {{"KundenNr", QStringLiteral("10001")}, {"ProjektNr", QStringLiteral("4711")},
                                           {"Monat", QStringLiteral("02")}, {"Datum", QStringLiteral("28.02.2025")},
                                           {"Kennung", QStringLiteral("M")}, {"KontoNr", QStringLiteral("B0001")},
                                           {"PosBez", QStringLiteral("Rohr")}, {"Menge", QStringLiteral("2")},
                                           {"EinzelPreis", QStringLiteral("4,5")}, {"GesamtPreis", QStringLiteral("9")}});
  const QByteArray jouImage = Image(*jou, {{"DebKonto", QStringLiteral("10001")}, {"Drucknummer", QStringLiteral("P1")},
                                           {"Gesamtpreis", QStringLiteral("1190")}});

  TDocBookings bookings;
  std::vector<double> ours, planned, plain;
  for (int round = 0; round < rounds; ++round) {
    TBookingRequest r = request;
    r.PartNumber = round + 1;
    // Ours are numbered O0, O1 and so on, the plain side's P0, P1, which keeps the two sides'
    // entries apart.
    r.Head.RechnNr = QStringLiteral("O%1").arg(round);
    auto t0 = Clock::now();
    TBookingPlan plan;
    Need(bookings.Plan(r, plan), "our plan");
    planned.push_back(Seconds(t0));
    // Book gets the plan just made. The clock is not restarted in between, so the total in ours
    // includes the planned part.
    Need(bookings.Book(r, {}, nullptr, &plan), "our booking");
    ours.push_back(Seconds(t0));

    // These two images carry the round's number and are therefore made anew each round, before the
    // clock is restarted.
    const QByteArray zahlImage =
        Image(*zahl, {{"KZ", QStringLiteral("Z")}, {"KOMMNR", QStringLiteral("P%1").arg(round)},
                      {"LOSNR", QStringLiteral(" 1")}, {"TEILBETRAG", QStringLiteral("1190")}});
    const QByteArray dblImage = Image(*dbl, {{"KommNr", QStringLiteral("4711")}, {"BelegNr", QStringLiteral("P%1").arg(round)},
                                             {"Art", QStringLiteral("M")}});
    {
      TPlainFile h(head->Location(), head->RecordLength());
      TPlainFile m(mat->Location(), mat->RecordLength());
      TPlainFile l(lag->Location(), lag->RecordLength());
      TPlainFile b(bel->Location(), bel->RecordLength());
      TPlainFile z(zahl->Location(), zahl->RecordLength());
      TPlainFile j(jou->Location(), jou->RecordLength());
      TPlainFile d(dbl->Location(), dbl->RecordLength());
      // Started only after the seven files are open; their closing at the end of the block falls
      // outside the measured time as well.
      t0 = Clock::now();
      Need(Transaction(B_BEGIN_TRAN) == 0, "begin");
      // Read for its lock alone; the head's record is not changed on this side.
      Need(h.Direct(headPos, B_SINGLE_NOWAIT_LOCK) == 0, "head lock");
      Need(z.Insert(zahlImage) == 0, "entry");
      Need(j.Insert(jouImage) == 0, "journal");
      for (int i = 0; i < lines; ++i) {
        Need(b.Insert(belImage) == 0, "movement");
        Need(l.Direct(lagPos[size_t(i)], B_SINGLE_NOWAIT_LOCK) == 0, "stock read");
        // The offsets are fixed byte places in the stock record, so a change to that table's
        // layout has to be followed here, and likewise for the material below. The sums build on
        // what the record holds, so each round takes another 2 from the stock.
        l.AddReal6(157, 2);   // ABGANG
        l.AddReal6(133, -2);  // VERBESTAND
        l.AddReal6(121, -2);  // LAGERMENGE
        Need(l.Update() == 0, "stock update");
        Need(m.Direct(matPos[size_t(i)], B_SINGLE_NOWAIT_LOCK) == 0, "material read");
        m.AddReal6(1113, 2);    // Umsatzmenge
        m.AddReal6(1131, 9);    // UmsatzJ3
        m.AddReal6(592, -2);    // Lagermenge
        Need(m.Update() == 0, "material update");
      }
      Need(d.Insert(dblImage) == 0, "mark");
      // The commit belongs to the measured time, as it does for Book.
      Need(Transaction(B_END_TRAN) == 0, "end");
      plain.push_back(Seconds(t0));
    }
  }
  const double o = Median(ours), p = Median(plain);
  std::printf("booking of %d material lines, median of %d rounds\n", lines, rounds);
  std::printf("  TDocBookings (plan and commit): %8.1f ms (plan %.1f ms)\n", o * 1000, Median(planned) * 1000);
  std::printf("  plain BTRCALL (commit only):    %8.1f ms\n", p * 1000);
  std::printf("  ratio: %.2f (goal <= 1.5)\n", o / p);
  Messages::SetHook({});
  // The global points at a local of main and must not outlive it.
  FormControll = nullptr;
  return 0;
}
