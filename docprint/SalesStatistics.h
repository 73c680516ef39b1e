#pragma once
// The sales statistics of a printed invoice or credit note: while the band engine prints the
// positions it hands each one here with its printed quantity; the quantities are summed per cost
// kind and article, and once the print is out the sums are booked into KZ_STA_1.DAT, one record
// per article. The material bookings read the material entries of the same collection.
//
// Guarantees:
// - At most 1000 distinct articles are collected; the entry array is made once and reused by
//   every run. A further article is not collected (neither here nor for the material bookings),
//   and the run's end warns once that articles are missing.
// - WriteStatistics writes nothing itself: it hands a write to the queue the print run gives,
//   to run after the output exists. That write puts every record in one engine transaction (it
//   joins the bookings' transaction when one is open), every status checked; a failure rolls
//   them all back and says "Die Umsatzstatistik konnte nicht verbucht werden (Status <n>).".
//   Only after the commit is the header's Statistik mark set "True" (its own status checked and
//   reported apart, since the records are booked then).
// - Nothing is collected while the collection is inactive (previews, runs without statistics
//   or material bookings).
// Caveats: GUI thread. The collection does not read the engine; the caller hands it the
// position's values and a source of its bill-of-material lines.

#include <QChar>
#include <QHash>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "BOMLineSource.h"

class TVAccess;

// One collected article.
struct StatEntry {
  QChar Kind;         // cost kind letter (position Kennung, or the line's Art1)
  QString Account;    // article account, at most 15 characters
  QString Text1;      // at most 40
  QString Text2;      // at most 40
  double Quantity = 0;
  double Price = 0;   // unit price
  double Net = 0;     // collected for the bookings, not written
  int32_t PartNumber = 0;
};

// The values of a printed position the collection needs.
struct TStatPosition {
  QString Kennung;
  QString PosKonto;
  QString PosBez1, PosBez2;
  double Netto21 = 0;
  double Preis1 = 0;
  // From the positions view's current record (KENNUNG, POS_KONTO, POSBEZ1, POSBEZ2, NETTO21, PREIS1).
  static TStatPosition FromRecord(const TVAccess& position);
};


// The head values a statistics record carries.
struct TStatHead {
  QString Konto;         // customer account
  QString Key;           // project number
  double DayNumber = 0;  // the document's date as a day number (0: none)
  int32_t HeadPosition = 0;  // record position of the header, for its Statistik mark
  // From the header view's current record: KONTO, KEY and RechDate, or for a document type
  // whose RechDate is empty (a credit note) that type's own date field.
  static TStatHead FromRecord(const TVAccess& head, const QString& docType);
};

// Runs a write once the print's output exists; a refused output never runs it.
using TAfterOutputQueue = std::function<void(std::function<void()> write)>;

class TDocStatistics {
 public:
  static constexpr int kMaxEntries = 1000;

  TDocStatistics();
  ~TDocStatistics();
  TDocStatistics(const TDocStatistics&) = delete;
  TDocStatistics& operator=(const TDocStatistics&) = delete;

  // Whether a print of this document type books statistics: "Gutschrift", "Rechnung",
  // "SchlussRech" and "TeilRechnung" with at least one of the company's switches on.
  static bool BooksStatistics(const QString& docType);
  // Whether the company switch of the cost kind letter is on (S, M, L, F, G, X; others never).
  static bool KindSwitchedOn(QChar kind);

  // Starts a run's collection: empty, collecting when Active (statistics or material bookings
  // on, no preview), with the run's part number.
  void Reset(bool active, int32_t partNumber = 0);
  bool Active() const { return FActive; }

  // A printed position with its printed quantity; S and X positions also bring their
  // bill-of-material lines (Menge1 x quantity each).
  void CollectStatistics(const TStatPosition& position, double quantity, const TPrintBOMLineSource& lines = {});

  // The collected entries in order of collection.
  int Count() const { return FCount; }
  const StatEntry& Entry(int index) const { return FEntries[size_t(index)]; }
  // The entries of one kind (the material bookings take "M").
  std::vector<const StatEntry*> Entries(QChar kind) const;
  // True when an article found no room.
  bool Overflowed() const { return FOverflowed; }
  // The warning about articles that found no room, once per run; nothing when none was lost.
  void ReportOverflow();

  // Queues the write of the entries whose kind is switched on (see the header's guarantees).
  // Files: KZ_STA_1.DAT and the header file, opened through FormControll when the write runs.
  void WriteStatistics(const TStatHead& head, const TAfterOutputQueue& afterOutput);
  // The write itself, run now: 0 when it committed and the head is marked, else the failing
  // status, shown as a message (-1: the head marker failed and has said why). Records counts
  // what was written.
  int WriteNow(const TStatHead& head, int* records = nullptr);

  // Who sets the head's Statistik mark after the commit: by default the statistics do it at the
  // head's position; a print run marks its own head (true when done; it reports its failure).
  void SetHeadMarker(std::function<bool()> marker) { FHeadMarker = std::move(marker); }

  // The statistics file's control once the write has opened it (for tests and benchmarks).
  TVAccess* StatFile() const { return FStat.get(); }

 private:
  int Add(const QString& key, QChar kind, const QString& account, const QString& text1, const QString& text2,
          double quantity, double net, double price);
  int WriteRecords(const TStatHead& head, int* records);
  int MarkHead(int32_t headPosition);
  bool OpenFile(std::unique_ptr<TVAccess>& control, int fileNumber, int* status);

  std::vector<StatEntry> FEntries;  // kMaxEntries, made once
  QHash<QString, int> StatKeys;     // kind + account -> index
  int FCount = 0;
  int StatLast = 0;
  int32_t FPartNumber = 0;
  bool FActive = false;
  bool FOverflowed = false;
  bool FOverflowReported = false;
  std::unique_ptr<TVAccess> FStat;
  std::unique_ptr<TVAccess> FHead;
  std::function<bool()> FHeadMarker;
};
