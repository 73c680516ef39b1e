// bench_journalrun [rounds] [entries]: the booking run of the journal list over 10,000 entries of
// 1,000 customers with the booking file and the customer turnover, through TJournalRun (per
// entry: the walk, the re-read under a no-wait lock, the customer looked up and locked, the lines
// written and flushed, then the entry's flags, the customer's turnover and its DMerk in one
// transaction), against plain BTRCALL and fwrite/fflush doing the same reads, locks, updates,
// transactions and flushes on the same files. Between rounds the flags are reset (not timed).
// Prints the medians and their ratio.

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "BTRVIParams.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "JournalRun.h"
#include "Messages.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "btrapi.h"

namespace {

using Clock = std::chrono::steady_clock;
double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// A failed check ends the process with status 1, even from deep inside a timed run, so no
// measurement is printed for a run that went wrong. The text in what is the only clue to the step.
void Need(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bench_journalrun: %s\n", what);
    std::exit(1);
  }
}

// Sorts its own copy, so the caller's order of rounds stays as it was. An even count gives the
// upper of the two middle values: of 4 rounds it takes index 2, the third smallest. The list must
// not be empty, which main ensures by running at least one round.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Journal and customer offsets of the current layouts.
constexpr int kDMerk = 2, kDebKonto = 3, kDruckDatum = 167, kWarenwert = 181, kMwStProzent1 = 193, kMwstWert1 = 223,
              kGesamtpreis = 288, kFMerk = 341, kErloeskonto = 382, kDrucknummer = 406;
// Umsatz is a 6-byte real, and the monthly reals follow it directly (746 + 6 = 752). Month m
// starts at 752 + 6 * (m - 1), so March is at 764. These offsets hold only for the current record
// layouts.
constexpr int kKZ = 741, kUmsatz = 746, kUmsatzmo1 = 752;

// One file opened through bare BTRCALL. Pos carries the engine's state for this file from call to
// call, so each operation on the file has to pass the same block. Rec is both the target of reads
// and the source of updates.
struct TPlainFile {
  uint8_t Pos[BTR_POS_BLOCK_SIZE] = {};
  std::vector<uint8_t> Rec;
  uint16_t Length = 0;
  uint8_t Key[255] = {};

  // Rec gets 16 bytes more than the record, while Length keeps the exact size for updates. Open
  // takes the zero-terminated path in the key buffer and an owner name in the data buffer; a
  // length of 0 means there is none.
  TPlainFile(const QString& path, int length) : Rec(size_t(length) + 16), Length(uint16_t(length)) {
    QByteArray key = path.toLocal8Bit();
    key.append('\0');
    uint16_t len = 0;
    char owner[1] = {};
    Need(BTRCALL(B_OPEN, Pos, owner, &len, key.data(), 255, 0) == 0, "plain open");
  }
  ~TPlainFile() {
    uint16_t len = 0;
    BTRCALL(B_CLOSE, Pos, Rec.data(), &len, Key, 255, 0);
  }
  // The engine writes the returned length back through len, so each call starts again from the
  // full buffer size. The result is the status, with 0 for success.
  int Op(int op, int keyNumber = 0) {
    uint16_t len = uint16_t(Rec.size());
    return BTRCALL(uint16_t(op), Pos, Rec.data(), &len, Key, 255, int8_t(keyNumber));
  }
  // Takes the physical address of the current record straight from the position block, which saves
  // a call to the engine. It depends on the block's layout, and memcpy is used because offset 41
  // is not aligned for an int32_t.
  int32_t Position() const {
    int32_t p = 0;
    std::memcpy(&p, Pos + 41, 4);
    return p;
  }
  // Get Direct expects the address in the first four data bytes, and a successful read then
  // overwrites them with the record. A bias of 200 adds a no-wait lock, 0 reads without one. The
  // read goes over key 0, so a following B_GET_NEXT on that key carries on from this record.
  int Direct(int32_t position, int bias) {
    std::memcpy(Rec.data(), &position, 4);
    return Op(B_GET_DIRECT + bias);
  }
  // Passes the exact record length rather than the larger buffer that Op announces. It rewrites
  // the current record, so a read of that record must come first.
  int Update() {
    uint16_t len = Length;
    return BTRCALL(B_UPDATE, Pos, Rec.data(), &len, Key, 255, 0);
  }
  int Unlock() {
    uint16_t len = 0;
    return BTRCALL(B_UNLOCK, Pos, Rec.data(), &len, Key, 255, -1);
  }
  double Real(int offset) const { return TVAFieldCodec::DecodeReal6(Rec.data() + offset); }
  // The first byte holds the text length. It is capped at width - 1, so a wrong length byte cannot
  // read past the field: width 11 gives at most 10 characters.
  QString Text(int offset, int width) const {
    const int n = std::min<int>(Rec[size_t(offset)], width - 1);
    return QString::fromLatin1(reinterpret_cast<const char*>(Rec.data() + offset + 1), n);
  }
};

// Begin and end belong to the session and not to a file, so an empty position block will do. That
// is how one transaction covers both the journal and the customer update.
int Transaction(int op) {
  uint8_t pos[BTR_POS_BLOCK_SIZE] = {};
  uint8_t data[1] = {};
  uint8_t key[255] = {};
  uint16_t len = 0;
  return BTRCALL(uint16_t(op), pos, data, &len, key, 255, 0);
}

// Two decimals with a comma and no thousands separator: 1234.5 becomes 1234,50.
QString Fixed(double v) { return QString::number(v, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')); }

// The plain run: the same walk, locks, look-ups, lines, flushes, updates and transactions.
int PlainRun(const QString& dataDir, const QString& bookFile, int journalLength, int customerLength, int year) {
  TPlainFile jou(dataDir + QStringLiteral("KZ_JOU_1.DAT"), journalLength);
  TPlainFile deb(dataDir + QStringLiteral("KZ_ADR_1.DAT"), customerLength);
  FILE* out = std::fopen(bookFile.toLocal8Bit().constData(), "ab");
  Need(out, "plain booking file");
  int booked = 0;
  // Any status other than 0 ends the walk, an error just like the end of the file. Main notices a
  // walk cut short because it compares the returned count with the number of entries.
  for (int s = jou.Op(B_GET_FIRST, 0); s == 0; s = jou.Op(B_GET_NEXT, 0)) {
    if (jou.Rec[kFMerk] == 255) continue;
    // The address must be taken before the re-read, since it is the argument of both direct reads
    // of this entry.
    const int32_t at = jou.Position();
    Need(jou.Direct(at, 200) == 0, "plain locked read");
    const QString konto = jou.Text(kDebKonto, 11);
    // The customer by key 0: KZ, Konto, Extension.
    std::memset(deb.Key, 0, sizeof deb.Key);
    // The key is 'D', a length byte, the characters, then zeros. Account 10000 gives 'D', 5,
    // "10000", and the zeros left for the extension make the search start at its lowest value.
    deb.Key[0] = 'D';
    const QByteArray k = konto.toLatin1();
    deb.Key[1] = uint8_t(k.size());
    std::memcpy(deb.Key + 2, k.constData(), size_t(k.size()));
    Need(deb.Op(B_GET_GE, 0) == 0 && deb.Rec[kKZ] == 'D', "plain customer");
    const int32_t customer = deb.Position();
    Need(deb.Direct(customer, 200) == 0, "plain customer lock");
    int32_t date = 0, account = 0;
    std::memcpy(&date, jou.Rec.data() + kDruckDatum, 4);
    std::memcpy(&account, jou.Rec.data() + kErloeskonto, 4);
    const double gross = jou.Real(kGesamtpreis), vat = jou.Real(kMwstWert1);
    // Each arg call fills the lowest markers left: the date parts take %1 to %3, the six texts %4
    // to %9, the net amount %10 and %11. The packed date holds the day in the low byte, the month
    // in the next and the year above. Gross 119 with VAT 19 gives 100,00 twice, and an account of
    // 0 is written as 8400.
    const QString line = QStringLiteral("L\t%1.%2.%3\t%4\t%5\t%6\tAusgangsrechnung\t%7\t%8\t%9\t%10\tEUR\t%11\t\t\t\r\n")
                             .arg(date & 0xFF, 2, 10, QLatin1Char('0'))
                             .arg((date >> 8) & 0xFF, 2, 10, QLatin1Char('0'))
                             .arg(date >> 16)
                             .arg(jou.Text(kDrucknummer, 10), konto, QString::number(account ? account : 8400),
                                  Fixed(gross), Fixed(jou.Real(kMwStProzent1)), Fixed(vat))
                             .arg(Fixed(gross - vat), Fixed(gross - vat));
    const QByteArray bytes = line.toLatin1();
    // The line is handed to the system before the transaction begins, so an entry is not flagged
    // as booked unless its line has been written.
    Need(std::fwrite(bytes.constData(), 1, size_t(bytes.size()), out) == size_t(bytes.size()) && std::fflush(out) == 0,
         "plain write");
    Need(Transaction(B_BEGIN_TRAN) == 0, "plain begin");
    // Both records are read again inside the transaction, so the sums and flags are changed on
    // fresh buffers.
    Need(jou.Direct(at, 0) == 0 && deb.Direct(customer, 0) == 0, "plain reads");
    const double net = jou.Real(kWarenwert);
    const int m = (date >> 8) & 0xFF;
    // Entries of another year leave the sums alone, but the customer record is still written back.
    // The month must lie between 1 and 12, or the offset leaves the monthly fields.
    if ((date >> 16) == year) {
      TVAFieldCodec::EncodeReal6(deb.Real(kUmsatz) + net, deb.Rec.data() + kUmsatz);
      const int mo = kUmsatzmo1 + 6 * (m - 1);
      TVAFieldCodec::EncodeReal6(deb.Real(mo) + net, deb.Rec.data() + mo);
    }
    Need(deb.Update() == 0, "plain customer update");
    // The value 255 is what makes the walk skip this entry next time, so a second run books
    // nothing until ResetFlags has been called.
    jou.Rec[kFMerk] = 255;
    jou.Rec[kDMerk] = 255;
    Need(jou.Update() == 0, "plain journal update");
    Need(Transaction(B_END_TRAN) == 0, "plain commit");
    // The locks are given up after the commit, when the new values are in place.
    jou.Unlock();
    deb.Unlock();
    ++booked;
  }
  std::fclose(out);
  return booked;
}

// Clears both flags over index 0 so that the next run finds all entries open again. The customers'
// turnover is not reset and keeps growing from round to round, which leaves the amount of work the
// same.
void ResetFlags(TVAccess& jou) {
  jou.SetIndexNumber(0);
  jou.ClearBuffer();
  for (int s = jou.GetFirst(); s == 0; s = jou.GetNext()) {
    jou.Buffer()[kFMerk] = 0;
    jou.Buffer()[kDMerk] = 0;
    Need(jou.Update() == 0, "reset");
  }
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const int entries = argc > 2 ? std::clamp(std::atoi(argv[2]), 10, 100000) : 10000;
  // One customer per ten entries, up to 1,000: 50 entries give 5 customers.
  const int customers = std::max(1, std::min(1000, entries / 10));
  QTemporaryDir dir;
  Need(dir.isValid(), "temporary folder");
  BTRVI::ResetToInitialValues();
  BTRVI::RootPath = dir.path() + QLatin1Char('/');
  BTRVI::DataDir = BTRVI::RootPath + QStringLiteral("DATA/BASE/");
  const QString dataDir = BTRVI::DataDir;
  Need(QDir().mkpath(dataDir), "data folder");
  std::string error;
  Need(servalo::dictionary::WriteDictionaryFiles(dataDir.toStdString(), servalo::dictionary::AllTableDefinitions(),
                                                 &error),
       "dictionary");
  // The global pointer refers to this local object, so main sets it back to null before the object
  // goes away.
  TForm_Controll fc;
  FormControll = &fc;
  // Answers every message with OK, so that no dialog can hold up the run.
  Messages::SetHook([](const TMessageRecord&) { return int(mrOk); });
  const int year = QDate::currentDate().year();

  auto jou = std::make_unique<TVAccess>();
  auto deb = std::make_unique<TVAccess>();
  auto heads = std::make_unique<TVAccess>();
  Need(fc.OpenTable(37, jou.get()) && fc.OpenTable(3, deb.get()) && fc.OpenTable(17, heads.get()), "open");
  for (int c = 0; c < customers; ++c) {
    deb->ClearBuffer();
    deb->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
    deb->SetFieldValue(QStringLiteral("Konto"), QString::number(10000 + c));
    Need(deb->Insert() == 0, "customer");
  }
  for (int i = 0; i < entries; ++i) {
    const QString number = QString::number(3000000 + i);
    // Packs year, month and day the way PlainRun unpacks them. Entry 13 falls on 14 February:
    // month 1 + 13 % 12, day 1 + 13 % 28. Days stop at 28, so the date exists in every month.
    const int32_t packed = year * 65536 + (1 + i % 12) * 256 + 1 + i % 28;
    jou->ClearBuffer();
    const std::pair<const char*, QString> values[] = {
        {"DebKonto", QString::number(10000 + i % customers)}, {"Drucknummer", number}, {"NrKey", number},
        {"DruckNr", number.left(8)}, {"DruckDatum", QString::number(packed)}, {"DatumKey", QString::number(packed)},
        {"Warenwert", QStringLiteral("100")}, {"MwStProzent1", QStringLiteral("19")}, {"MwstWert1", QStringLiteral("19")},
        {"Gesamtpreis", QStringLiteral("119")}, {"MwstNachf", QStringLiteral("0")}, {"DB_Waehrung", QStringLiteral("1")}};
    for (const auto& [field, value] : values) Need(jou->SetFieldValue(QLatin1String(field), value), field);
    Need(jou->Insert() == 0, "entry");
  }
  // Read while the tables are open, because PlainRun sizes its buffers and updates from these
  // lengths.
  const int journalLength = jou->RecordLength(), customerLength = deb->RecordLength();
  heads.reset();

  TBookingCompany company;
  company.ErLoesKonto = 8400;
  company.MwStSaetze[1] = 19;
  company.EuroKonv = true;
  const QString ourFile = dataDir + QStringLiteral("BUBE.TXT"), plainFile = dataDir + QStringLiteral("PLAIN.TXT");
  TJournalRun::SetSaveDialogHook([ourFile](QWidget*, const QString&) { return ourFile; });

  std::vector<double> ours, plain;
  for (int r = 0; r < rounds; ++r) {
    ResetFlags(*jou);
    QFile::remove(ourFile);
    auto t0 = Clock::now();
    {
      // The inner block destroys the run object before the clock is read, so its clean-up counts
      // as part of the time.
      TJournalRun run(jou.get());
      run.SetCompany(company);
      run.SetYear(year);
      TJournalOptions o;
      o.ToFile = true;
      o.Turnover = true;
      Need(run.Begin({}, o), "begin");
      int listed = 0;
      while (run.Next()) ++listed;
      run.End();
      Need(listed == entries, "every entry listed");
    }
    ours.push_back(Seconds(t0));
    ResetFlags(*jou);
    QFile::remove(plainFile);
    // PlainRun opens the same files itself, so the handles are closed first, outside its timing.
    // They are opened again after the round because ResetFlags needs the journal.
    jou->Close();
    deb->Close();
    t0 = Clock::now();
    Need(PlainRun(dataDir, plainFile, journalLength, customerLength, year) == entries, "plain: every entry");
    plain.push_back(Seconds(t0));
    Need(fc.OpenTable(37, jou.get()) && fc.OpenTable(3, deb.get()), "open again");
  }
  {
    QFile a(ourFile), b(plainFile);
    Need(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly), "files");
    // Both files are removed before each round, so they hold the last round only. The check counts
    // lines and does not compare their text.
    Need(a.readAll().count('\n') == entries && b.readAll().count('\n') == entries, "one line per entry");
  }
  const double o = Median(ours), p = Median(plain);
  std::printf("journal run, %d entries of %d customers (file and turnover): ours %.3f s, plain %.3f s, ratio %.2f (goal <= 1.5)\n",
              entries, customers, o, p, o / p);
  TJournalRun::SetSaveDialogHook({});
  Messages::SetHook({});
  FormControll = nullptr;
  return 0;
}
