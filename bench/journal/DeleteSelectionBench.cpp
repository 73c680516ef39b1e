// bench_journaldelete [rounds] [entries]: "Löschaus&wahl" of the journal window over 20,000
// entries with a date range (sorted by date), from the click into the table's model, against
// plain BTRCALL walking key 2 from the range's start to the end of the file and copying the same
// fields (record position, customer, name, number, print date as text, net, gross, transferred
// mark) of the entries in range. Prints the medians and their ratio.

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "BTRVIParams.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "JournalLayout.h"
#include "Messages.h"
#include "RECJournal.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "ZRDateEdit.h"
#include "btrapi.h"

namespace {

using Clock = std::chrono::steady_clock;
// Measures from start to the moment of the call, so the place of the call decides what is
// included.
double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// Ends the program at the first failed condition, naming it. The argument is often the call that
// does the work, such as an insert, and is evaluated in every build, unlike the one of an assert.
void Need(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "bench_journaldelete: %s\n", what);
    std::exit(1);
  }
}

// Takes its own copy to sort. With an even count it gives the upper of the middle two: 1, 2, 3, 4
// gives 3. The list must not be empty, which the minimum of one round ensures.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Offsets of the current journal layout.
constexpr int kDebKonto = 3, kDebName = 45, kDruckDatum = 167, kWarenwert = 181, kGesamtpreis = 288, kFMerk = 341,
              kDatumKey = 354, kDrucknummer = 406;

// The width includes the leading length byte, so a width of 11 allows at most 10 characters; a
// larger length byte is cut to that.
QString Text(const uint8_t* rec, int offset, int width) {
  const int n = std::min<int>(rec[offset], width - 1);
  return QString::fromLatin1(reinterpret_cast<const char*>(rec + offset + 1), n).trimmed();
}

// Copied byte by byte because the fields do not lie on four-byte boundaries; the value is taken in
// the machine's own byte order.
int32_t Int(const uint8_t* rec, int offset) {
  int32_t v = 0;
  std::memcpy(&v, rec + offset, 4);
  return v;
}

// The plain selection: key 2 from the lower bound, each entry checked against both bounds.
int PlainSelection(const QString& path, int length, int32_t from, int32_t to, std::vector<TJournalRow>& rows) {
  // This block carries the open file and the current place in it from one call to the next, so all
  // calls must get the same one.
  uint8_t pos[BTR_POS_BLOCK_SIZE] = {};
  std::vector<uint8_t> rec(size_t(length) + 16);
  uint8_t key[255] = {};
  QByteArray name = path.toLocal8Bit();
  name.append('\0');
  uint16_t len = 0;
  char owner[1] = {};
  Need(BTRCALL(B_OPEN, pos, owner, &len, name.data(), 255, 0) == 0, "plain open");
  rows.clear();
  // The search value is the bare four bytes of the lower date, matching the integer stored in
  // DatumKey.
  std::memcpy(key, &from, 4);
  // The call writes the length it returned into len, so the full buffer size is set again before
  // every read.
  len = uint16_t(rec.size());
  for (int s = BTRCALL(B_GET_GE, pos, rec.data(), &len, key, 255, 2); s == 0;
       len = uint16_t(rec.size()), s = BTRCALL(B_GET_NEXT, pos, rec.data(), &len, key, 255, 2)) {
    const int32_t date = Int(rec.data(), kDatumKey);
    // The window compares the dates as decimal texts; so does this walk.
    const QString d = QString::number(date);
    // Entries past the upper date are skipped, not used to stop, so the walk goes on to the end of
    // the file. Comparing as text gives the numeric order here, since from (132776705) and to
    // (132777759) both have nine digits, like the dates stored.
    if (QString::compare(d, QString::number(from)) < 0 || QString::compare(d, QString::number(to)) > 0) continue;
    TJournalRow r;
    // Has to be copied before the next read moves the position block on to another record.
    std::memcpy(&r.Position, pos + 41, 4);
    r.DebKonto = Text(rec.data(), kDebKonto, 11);
    r.DebName = Text(rec.data(), kDebName, 41);
    r.Nummer = Text(rec.data(), kDrucknummer, 10);
    r.Datum = JournalDateText(Int(rec.data(), kDruckDatum));
    r.Netto = TVAFieldCodec::DecodeReal6(rec.data() + kWarenwert);
    r.Brutto = TVAFieldCodec::DecodeReal6(rec.data() + kGesamtpreis);
    r.Transferred = rec[kFMerk] > 0;
    rows.push_back(r);
  }
  len = 0;
  BTRCALL(B_CLOSE, pos, rec.data(), &len, key, 255, 0);
  return int(rows.size());
}

}  // namespace

int main(int argc, char** argv) {
  // Set before the QApplication is built, which reads it then; the window needs no screen.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const int entries = argc > 2 ? std::clamp(std::atoi(argv[2]), 24, 100000) : 20000;
  QTemporaryDir dir;
  Need(dir.isValid(), "temporary folder");
  BTRVI::ResetToInitialValues();
  BTRVI::RootPath = dir.path() + QLatin1Char('/');
  BTRVI::DataDir = BTRVI::RootPath + QStringLiteral("DATA/BASE/");
  BTRVI::UserDataDir = BTRVI::RootPath;
  const QString dataDir = BTRVI::DataDir;
  Need(QDir().mkpath(dataDir), "data folder");
  std::string error;
  Need(servalo::dictionary::WriteDictionaryFiles(dataDir.toStdString(), servalo::dictionary::AllTableDefinitions(),
                                                 &error),
       "dictionary");
  TForm_Controll fc;
  FormControll = &fc;
  Messages::SetHook([](const TMessageRecord&) { return int(mrOk); });
  const int year = 2026;
  int length = 0;
  {
    // The block closes the table once it is filled, before the window and the plain walk open the
    // file themselves.
    TVAccess jou;
    Need(fc.OpenTable(37, &jou), "open");
    for (int i = 0; i < entries; ++i) {
      const QString number = QString::number(3000000 + i);
      // Packs year, month and day into one integer: entry 0 is 1 January, 2026 * 65536 + 256 + 1 =
      // 132776193. Days run from 1 to 28, so every month has them.
      const int32_t packed = year * 65536 + (1 + i % 12) * 256 + 1 + i % 28;
      jou.ClearBuffer();
      const std::pair<const char*, QString> values[] = {
          {"DebKonto", QString::number(10000 + i % 1000)}, {"DebName", QStringLiteral("Kunde %1").arg(i % 1000)},
          {"Drucknummer", number}, {"NrKey", number}, {"DruckNr", number.left(8)},
          {"DruckDatum", QString::number(packed)}, {"DatumKey", QString::number(packed)},
          {"Warenwert", QStringLiteral("100")}, {"Gesamtpreis", QStringLiteral("119")},
          {"FMerk", QString::number(i % 3 == 0 ? 255 : 0)}};
      // The field's name serves as the error text, so a refused value shows which field it was.
      for (const auto& [field, value] : values) Need(jou.SetFieldValue(QLatin1String(field), value), field);
      Need(jou.Insert() == 0, "entry");
    }
    // Kept beyond the block because the plain walk sizes its buffer by it.
    length = jou.RecordLength();
  }
  // March to July: five twelfths of the entries (within the table's 10,000 rows).
  const int32_t from = year * 65536 + 3 * 256 + 1, to = year * 65536 + 7 * 256 + 31;
  int expected = 0;
  // Testing the month is enough, as the range covers whole months. Of 20,000 entries, 1,666 full
  // cycles give 5 each and the 8 left over give 5 more, 8,335 in all.
  for (int i = 0; i < entries; ++i) expected += (1 + i % 12) >= 3 && (1 + i % 12) <= 7;

  std::vector<double> ours, plain;
  std::vector<TJournalRow> rows;
  for (int r = 0; r < rounds; ++r) {
    {
      // Each round gets a new window, so no click finds rows from the one before, and the window
      // is gone before the plain walk is timed.
      TREC_Journal window;
      window.show();
      // Lets the window finish showing itself before the clock starts; sorting and dates are set
      // ahead of it too.
      QApplication::processEvents();
      window.SortDatum->setChecked(true);
      window.VonDatum->SetTextAsString(QStringLiteral("01.03.2026"));
      window.BisDatum->SetTextAsString(QStringLiteral("31.07.2026"));
      const auto t0 = Clock::now();
      window.Button_Loeschauswahl->click();
      // Asking the model for its rows is part of the timing, so the measurement ends with the
      // result in the table.
      const int shown = window.OvcTable1->model()->rowCount();
      ours.push_back(Seconds(t0));
      if (shown != expected)
        std::fprintf(stderr, "shown %d of %d, from %d (%s)\n", shown, expected, window.VonDatum->GetAsBtrieveDate(),
                     qPrintable(window.VonDatum->GetEditText()));
      Need(shown == expected, "every entry in range shown");
      window.hide();
    }
    const auto t0 = Clock::now();
    // The rows vector is shared by all rounds; it is cleared inside the walk but keeps its memory,
    // so later rounds allocate less.
    Need(PlainSelection(dataDir + QStringLiteral("KZ_JOU_1.DAT"), length, from, to, rows) == expected,
         "plain: every entry in range");
    plain.push_back(Seconds(t0));
  }
  const double o = Median(ours), p = Median(plain);
  std::printf("journal delete selection, %d of %d entries by date: ours %.3f s, plain %.3f s, ratio %.2f (goal <= 1.5)\n",
              expected, entries, o, p, o / p);
  // The hook and the global pointer to the local fc are taken back before fc is destroyed.
  Messages::SetHook({});
  FormControll = nullptr;
  return 0;
}
