#pragma once
// The bookings of a printed invoice or credit note: the project's part-payment entries, the
// invoice journal entry and, with "Material verbuchen", the material movements, the stock and
// the booking mark, together with the sales statistics of the same print.
//
// A booking has two halves. The plan (in the totals, while the report runs) does every look-up
// and asks every question, and writes and locks nothing: it ends as a list of writes. The commit
// (queued into the run's AfterOutput, so that a run without output books nothing) carries the
// list out in one engine transaction.
//
// Guarantees:
// - All or nothing: the transaction (19/20) is aborted (21) on the first status that is not 0 and
//   on the first value that does not fit its field; the user is told "Die Buchung wurde nicht
//   ausgeführt (<Datei>, Status <n>).\rEs wurde nichts verbucht.". A process killed during the
//   commit leaves all of it or nothing (the engine's transactions).
// - Never twice unasked: inside the transaction the document head is read first with a lock
//   (bias 200), so two workstations booking one document book one after the other; what the
//   plan looked up (an entry found or not found) is checked again under that lock, and a
//   look-up whose answer changed plans again, questions included.
// - None lost: a record changed by an amount (material, stock row) is read again with a lock
//   inside the transaction and changed from what was read, never from what the plan saw.
// - A record that another workstation holds (84, 85) is tried again for 3 seconds; then "Ein
//   anderer Arbeitsplatz bucht gerade dieselben Daten.\rBuchung wiederholen?" - No books nothing.
// - `Booked` is set only after the commit: the journal entry written, or kept after a No.
// Caveats: GUI thread. The controls a plan names must stay open until its commit ran.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "SalesStatistics.h"

class TDocPrintRun;
class TVAccess;

// ---- the plan and its commit -------------------------------------------------------------

struct TBookingWrite {
  enum TKind {
    bwInsert,   // Image inserted; StillAbsent (when set) repeats the plan's look-up first
    bwReplace,  // the record at Position, still as Seen, becomes Image
    bwChange,   // the record at Position, still SameRecord, changed by Change from what is read
    bwDelete    // the record at Position, still as Seen, deleted
  };
  TKind Kind = bwInsert;
  TVAccess* File = nullptr;
  int32_t Position = 0;
  QByteArray Image;
  QByteArray Seen;
  // The caller holds the record's lock on File since before the commit: it is read again
  // without a lock of the transaction, so that an aborted try does not release it.
  bool Held = false;
  std::function<bool(TVAccess&)> StillAbsent;
  std::function<bool(const TVAccess&)> SameRecord;
  // Applies the change to the buffer; the name of a field whose value did not fit, else empty.
  std::function<QString(TVAccess&)> Change;
};

struct TBookingPlan {
  std::vector<TBookingWrite> Writes;
  // Messages and marks that follow a commit.
  std::vector<std::function<void()>> AfterCommit;
  // Whether the plan keeps or writes a journal entry (Booked after the commit).
  bool JournalBooked = false;
  // A plan the user stopped (a number too long for the journal): nothing is committed.
  bool Cancelled = false;

  // The record in the buffer of the control as it stands.
  static QByteArray RecordOf(const TVAccess& access);
};

// Field writes of a plan onto a control's buffer: each value set by name; the first one that
// does not fit its field is remembered, so that the plan stops before anything is written.
class TBookingFields {
 public:
  explicit TBookingFields(TVAccess& access) : FAccess(access) {}
  void Text(const char* name, const QString& value);
  // Amounts go in as decimal texts.
  void Amount(const char* name, double value);
  // The first field whose value did not fit ("" when all did).
  const QString& Bad() const { return FBad; }
  // Stops the plan with the failure message when a value did not fit.
  bool Check(TBookingPlan& plan);

 private:
  TVAccess& FAccess;
  QString FBad;
};

// The file name of a control ("KZ_MAT_1.DAT") for the messages.
QString BookingFileName(const TVAccess& access);

enum class TCommitResult { Committed, Failed, PlanAgain, GivenUp };

struct TCommitOptions {
  TVAccess* Head = nullptr;  // the control on the document heads whose record is locked first
  int32_t HeadPosition = 0;
  // Further work inside the transaction (the sales statistics): 0 or its failing status.
  std::function<int()> Joined;
  QString JoinedFile;        // named when Joined fails
  int RetryMs = 3000;        // how long 84/85 are tried again before the user is asked
  // The failure message of a write (file, status); empty: BookingFailureText.
  std::function<QString(const QString& file, int status)> FailureText;
};

// Carries out the plan in one transaction (see the guarantees above).
TCommitResult CommitBooking(const TBookingPlan& plan, const TCommitOptions& options);

QString BookingFailureText(const QString& file, int status);
QString BookingBusyText();

// ---- what a booking reads ----------------------------------------------------------------

// The totals of the run that the bookings read (filled by the document totals).
struct TBookingTotals {
  double PaidNet16 = 0;
  double VatAmount = 0;
  double VatRate = 0;
  double VatRefund = 0;
  double VatSupplement = 0;
  bool SupplementEntrySeen = false;
  bool RefundEntrySeen = false;
  double GrossAfterPayments = 0;
};

// The document head's values, as the run's head record holds them.
struct TBookingHead {
  QString Konto, Key, RechnNr, GutschrNr, Anrede, Bezeichn, Branche, Datum, RechDateText, U_Zchn, KennZ, ErloesKto;
  double MwSt = 0, MwSt7 = 0;
  double Summe02 = 0, Summe04 = 0, Summe06 = 0, Summe09 = 0, Summe10 = 0;
  double AufWBrutto7 = 0, AufWMwSt7 = 0;
  int32_t TRechNr = 0, Kostenstelle = 0, Kostentraeger = 0;
  static TBookingHead FromRecord(const TVAccess& head);
};

// The company's values of the bookings.
struct TBookingCompany {
  QString Erloeskonto, Ekto7;
  int Anschrift12 = 0;
  double MwStS1 = 0, MwStS3 = 0;
  double EuroKurs = 1.95583;
  bool OPSyska = false;
  bool DirectMatNKalk = false;
  // From the program-wide company parameters (record 1 through GetFir_Para when it is there).
  static TBookingCompany FromProgram();
};

// Everything a booking needs, captured when the totals end, so that a plan made again after
// the output reads the same values.
struct TBookingRequest {
  QString DocType;
  int32_t PartNumber = 0;
  int32_t NetBefore0104 = 0;
  int32_t HeadPosition = 0;
  QString BookingDate;  // "dd.mm.yyyy"
  bool Journal = false;   // part-payment entries and journal entry
  bool Material = false;  // material movements and stock
  bool Euro = false;      // "Ausgabe Euro"
  QString StoreText;      // the store box's item ("" or the first item: the material's own store)
  bool StandardStore = true;
  QString User;           // the booking mark's Benutzer
  TBookingHead Head;
  TBookingTotals Totals;
  TBookingCompany Company;
  QStringList PaymentTexts;  // the payment-term texts the document printed (their terms go to the journal)
  std::vector<StatEntry> Entries;             // the run's collected articles (kind "M" booked)
};

// ---- the files -----------------------------------------------------------------------------

// The controls of the bookings, each opened through FormControll on first use and kept open.
class TBookingFiles {
 public:
  TBookingFiles();
  ~TBookingFiles();
  TVAccess* Head();          // 17, the lock of the commit
  TVAccess* Zahl();          // 25, part-payment entries
  TVAccess* Journal();       // 37
  TVAccess* JournalOld();    // 36
  TVAccess* Terms();         // 59
  TVAccess* Customers();     // 3
  TVAccess* Material();      // 6
  TVAccess* Stock();         // 8
  TVAccess* Movements();     // 43
  TVAccess* Marks();         // 96
  // A control of the bookings' own instead of one opened by number (the run's head lock).
  void UseHead(TVAccess* head) { FHeadOverride = head; }

 private:
  TVAccess* Get(int index, int fileNumber);
  std::vector<std::unique_ptr<TVAccess>> FFiles;
  TVAccess* FHeadOverride = nullptr;
};

// ---- the bookings of a run -----------------------------------------------------------------

class TDocBookings {
 public:
  TBookingFiles& Files() { return FFiles; }

  // Makes the plan of the request into plan: look-ups and questions in their order (part-payment
  // entries, journal entry, material). False when nothing is to be booked.
  bool Plan(const TBookingRequest& request, TBookingPlan& plan);
  // Plans and commits until the commit stands (plans again when a look-up changed); Joined runs
  // inside the transaction. True when committed; Booked tells whether the journal entry stands.
  bool Book(const TBookingRequest& request, const std::function<int()>& joined = {}, bool* booked = nullptr,
            const TBookingPlan* planned = nullptr);
  int RetryMs = 3000;

  // Step 10 of the totals of a print: decides what is booked ("verbuchen", "Werte verbuchen?",
  // "Material verbuchen", statistics), plans it, and queues the commit into the run's
  // AfterOutput. Nothing for a preview, a document without number or incomplete totals.
  void Run(TDocPrintRun& run, const TBookingTotals& totals, bool totalsIncomplete = false);

  // The request of the run's state (head from its head control's buffer).
  static TBookingRequest RequestOf(TDocPrintRun& run, const TBookingTotals& totals);

 private:
  TBookingFiles FFiles;
};

// The bookings of the run (one per dialog).
TDocBookings& RunBookingsOf(TDocPrintRun& run);

struct TDocTotals;
// The totals' values the bookings read.
TBookingTotals BookingTotalsOf(const TDocTotals& totals);
// Sets the totals' RunBookings hook: a print with a number whose totals are complete books
// through the run's TDocBookings.
void RegisterDocBookings();
