/*
 * Turns the values of a printed document into a list of record writes and carries that list out in
 * one transaction. Run builds the request and the plan while the totals end, then queues a call
 * that hands both to Book after the output. Book passes the plan to CommitBooking, which repeats
 * TryCommit while records are locked elsewhere; an answer of PlanAgain leads Book back to Plan.
 * Plan and commit work on the same controls of TBookingFiles, so each write carries its own
 * position or image and does not rely on where a control last stood.
 */
#include "Bookings.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "BTRVIParams.h"
#include "DocPrintRun.h"
#include "DocPrintTypes.h"
#include "FormControll.h"
#include "GetFirPara.h"
#include "JournalEntry.h"
#include "LongTextStore.h"
#include "Messages.h"
#include "PartPayments.h"
#include "PaymentTermTexts.h"
#include "PrintRunServices.h"
#include "StockBooking.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "TransactionRetry.h"
#include "btrapi.h"

namespace {

// How often a commit plans again before the booking is given up: a look-up that changes at
// every try means another workstation keeps booking the same document.
constexpr int kMaxPlans = 4;

double BookingHeadNumber(const TVAccess& head, const char* name) {
  double v = 0;
  TVAFieldCodec::ParseNumber(head.FieldValue(QLatin1String(name)).trimmed(), v);
  return v;
}

QString BookingHeadText(const TVAccess& head, const char* name) {
  return head.FieldValue(QLatin1String(name)).trimmed();
}

// PlanAgain means the data no longer match the plan, so repeating the same writes cannot help. A
// lock held elsewhere comes back as Failed; CommitBooking tells it apart by the status.
enum class TWriteOutcome { Done, Failed, PlanAgain };

// Two kinds of failure share this record: a filled Field means a value did not fit and Status
// stays 0, otherwise Status holds the engine's answer. An empty File stands for the transaction
// itself.
struct TWriteFailure {
  QString File;
  int Status = 0;
  QString Field;
  bool Said = false;  // the joined work has told the user
};

// The lengths are compared first, so memcmp stays within both buffers. A difference in a single
// byte counts as a changed record.
bool SameBytes(const TVAccess& a, const QByteArray& seen) {
  return seen.size() == a.RecordLength() &&
         std::memcmp(a.Buffer(), seen.constData(), size_t(seen.size())) == 0;
}

// Repeats the plan's check on the record as it is now and then writes it. It runs inside the
// transaction of TryCommit, which aborts on an outcome other than Done, so writes made before this
// one are undone as well.
TWriteOutcome WriteOne(const TBookingWrite& w, TWriteFailure& failure) {
  TVAccess& f = *w.File;
  failure.File = BookingFileName(f);
  int status = 0;
  switch (w.Kind) {
    case TBookingWrite::bwInsert:
      // The look-up gets the same control that inserts afterwards and may overwrite its buffer, so
      // the image is copied in after it.
      if (w.StillAbsent && !w.StillAbsent(f)) return TWriteOutcome::PlanAgain;
      f.ClearBuffer();
      f.CopyToBuffer(w.Image.constData(), int(w.Image.size()), 0);
      status = f.Insert();
      // Another station inserted the key the plan found free.
      if (status == B_DUPLICATE_KEY_VALUE) return TWriteOutcome::PlanAgain;
      break;
    case TBookingWrite::bwReplace:
    case TBookingWrite::bwChange:
    case TBookingWrite::bwDelete:
      // Later look-ups of the plan may have moved the control, so the stored position leads back
      // to the record. Update and Delete act on the record read last, which makes this read
      // necessary for them too.
      f.SetPosition(w.Position);
      // The no-wait lock returns a status at once when another station holds the record. Waiting
      // is left to CommitBooking, after the transaction has been aborted.
      status = f.GetDirect(w.Held ? 0 : B_SINGLE_NOWAIT_LOCK);
      if (status == B_INVALID_RECORD_ADDRESS || status == B_KEY_VALUE_NOT_FOUND || status == B_INVALID_POSITIONING)
        return TWriteOutcome::PlanAgain;  // the record went meanwhile
      if (status != 0) break;
      if (w.Kind == TBookingWrite::bwDelete) {
        if (!SameBytes(f, w.Seen)) return TWriteOutcome::PlanAgain;
        status = f.Delete();
        break;
      }
      if (w.Kind == TBookingWrite::bwReplace) {
        // The comparison must come before the copy, which overwrites the bytes just read.
        if (!SameBytes(f, w.Seen)) return TWriteOutcome::PlanAgain;
        f.CopyToBuffer(w.Image.constData(), int(w.Image.size()), 0);
      } else {
        // Seen is not compared here, since amounts may have moved since the plan. If the plan saw
        // a stock of 10 and another station has since taken 3, the buffer holds 7, and a Change
        // that takes off 2 leaves 5, not 8.
        if (w.SameRecord && !w.SameRecord(f)) return TWriteOutcome::PlanAgain;
        if (w.Change) {
          // A misfit returns before Update, so the partly changed buffer does not reach the file.
          failure.Field = w.Change(f);
          if (!failure.Field.isEmpty()) return TWriteOutcome::Failed;
        }
      }
      status = f.Update();
      break;
  }
  failure.Status = status;
  return status == 0 ? TWriteOutcome::Done : TWriteOutcome::Failed;
}

// The end of a transaction releases this workstation's record locks, those the caller took
// before it too: the records the caller holds are locked again at once after a failed try, so
// that another workstation cannot take them while the next try waits.
void RelockHeld(const TBookingPlan& plan) {
  for (const TBookingWrite& w : plan.Writes) {
    // A position of 0 names no existing record, as with an insert, so there is nothing to lock
    // again.
    if (!w.Held || !w.File || w.Position == 0) continue;
    w.File->SetPosition(w.Position);
    (void)w.File->GetDirect(B_SINGLE_NOWAIT_LOCK);
  }
}

// One try: begin, lock the head, every write, the joined work, end. The transaction is ended
// or aborted when this returns.
TWriteOutcome TryCommit(const TBookingPlan& plan, const TCommitOptions& o, TWriteFailure& failure) {
  failure = TWriteFailure();
  int status = TLongTextStore::BeginTransaction();
  // Without a begun transaction there is nothing to abort, so this returns directly.
  if (status != 0) {
    failure.Status = status;
    return TWriteOutcome::Failed;
  }
  TWriteOutcome outcome = TWriteOutcome::Done;
  // The head comes before the writes, so a second station booking the same document stops here and
  // not halfway through its list. A position of 0 skips the lock.
  if (o.Head && o.HeadPosition != 0) {
    o.Head->SetPosition(o.HeadPosition);
    status = o.Head->GetDirect(B_SINGLE_NOWAIT_LOCK);
    if (status != 0) {
      failure.File = BookingFileName(*o.Head);
      failure.Status = status;
      outcome = TWriteOutcome::Failed;
    }
  }
  // The writes run in the order in which they were planned and stop at the first that is not Done.
  for (size_t i = 0; outcome == TWriteOutcome::Done && i < plan.Writes.size(); ++i)
    outcome = WriteOne(plan.Writes[i], failure);
  if (outcome == TWriteOutcome::Done && o.Joined) {
    status = o.Joined();
    if (status != 0) {
      failure.File = o.JoinedFile;
      failure.Status = status;
      // A contention status is not marked as said, because CommitBooking still has to retry it or
      // ask the user.
      failure.Said = !TransactionRetry::IsContention(status);
      outcome = TWriteOutcome::Failed;
    }
  }
  if (outcome != TWriteOutcome::Done) {
    // The abort has to come first: it releases the locks, and would release the new ones if they
    // were taken before it.
    TLongTextStore::AbortTransaction();
    RelockHeld(plan);
    return outcome;
  }
  status = TLongTextStore::EndTransaction();
  if (status != 0) {
    failure.File.clear();
    failure.Status = status;
    return TWriteOutcome::Failed;
  }
  return TWriteOutcome::Done;
}

}  // namespace

// ---- plan ----------------------------------------------------------------------------------

QByteArray TBookingPlan::RecordOf(const TVAccess& access) {
  // The byte array is a deep copy, so the image stays as it was when the control reads another
  // record.
  return QByteArray(reinterpret_cast<const char*>(access.Buffer()), access.RecordLength());
}

void TBookingFields::Text(const char* name, const QString& value) {
  const QString field = QLatin1String(name);
  bool fits = FAccess.SetFieldValue(field, value);
  // A six-byte real takes any size but holds cents only up to its largest amount: an amount
  // past it would be booked wrong, so it does not fit. The stored value of the largest amount
  // itself lies within half a cent of it.
  const TVAField* f = FAccess.FindField(field);
  // The value is read back from the buffer, so the check sees what was really stored. Written as a
  // negated "less than", it also rejects a value that is not a number.
  if (fits && f && f->Type == TVAFieldType::Real6 &&
      !(std::fabs(TVAFieldCodec::ToDouble(*f, FAccess.Buffer(), FAccess.RecordLength())) <
        TVAFieldCodec::kLargestReal6Amount + 0.005))
    fits = false;
  if (!fits && FBad.isEmpty()) FBad = field;
}

void TBookingFields::Amount(const char* name, double value) { Text(name, TVAFieldCodec::FormatNumber(value, 15)); }

// Call this after the fields are set and before the plan relies on them. Cancelled is what makes
// Plan and Book stop.
bool TBookingFields::Check(TBookingPlan& plan) {
  if (FBad.isEmpty()) return true;
  Messages::ShowError(QStringLiteral("Die Buchung wurde nicht ausgeführt (%1, Feld %2).\rEs wurde nichts verbucht.")
                          .arg(BookingFileName(FAccess), FBad));
  plan.Cancelled = true;
  return false;
}

QString BookingFileName(const TVAccess& access) {
  const QString location = access.Location();
  // The later of the two separators counts: for "DATA\kz_mat_1.dat" cut is 4 and the rest from 5
  // becomes "KZ_MAT_1.DAT". Without a separator cut is -1 and the whole name stays.
  const int cut = std::max(location.lastIndexOf(QLatin1Char('/')), location.lastIndexOf(QLatin1Char('\\')));
  return location.mid(cut + 1).toUpper();
}

QString BookingFailureText(const QString& file, int status) {
  return QStringLiteral("Die Buchung wurde nicht ausgeführt (%1, Status %2).\rEs wurde nichts verbucht.")
      .arg(file.isEmpty() ? QStringLiteral("Transaktion") : file)
      .arg(status);
}

QString BookingBusyText() {
  return QStringLiteral("Ein anderer Arbeitsplatz bucht gerade dieselben Daten.\rBuchung wiederholen?");
}

// Ends in one of four results. Failed has already been reported to the user, GivenUp follows the
// user's No, and PlanAgain comes without a message because the caller decides.
TCommitResult CommitBooking(const TBookingPlan& plan, const TCommitOptions& options) {
  TransactionRetry::TBackOff backOff(options.RetryMs);
  for (;;) {
    TWriteFailure failure;
    const TWriteOutcome outcome = TryCommit(plan, options, failure);
    if (outcome == TWriteOutcome::Done) {
      for (const auto& after : plan.AfterCommit)
        if (after) after();
      return TCommitResult::Committed;
    }
    if (outcome == TWriteOutcome::PlanAgain) return TCommitResult::PlanAgain;
    // The field is tested first, since Status says nothing about a value that did not fit.
    if (failure.Field.isEmpty() && TransactionRetry::IsContention(failure.Status)) {
      if (backOff.Again(failure.Status, nullptr)) continue;
      // TryCommit has ended its transaction by now, so none stays open while the question waits
      // for an answer. A Yes starts a fresh retry period.
      if (Messages::AskYesNo(BookingBusyText())) {
        backOff = TransactionRetry::TBackOff(options.RetryMs);
        continue;
      }
      return TCommitResult::GivenUp;
    }
    if (failure.Said) return TCommitResult::Failed;
    if (!failure.Field.isEmpty())
      Messages::ShowError(QStringLiteral("Die Buchung wurde nicht ausgeführt (%1, Feld %2).\rEs wurde nichts verbucht.")
                              .arg(failure.File, failure.Field));
    else
      Messages::ShowError(options.FailureText ? options.FailureText(failure.File, failure.Status)
                                              : BookingFailureText(failure.File, failure.Status));
    return TCommitResult::Failed;
  }
}

// ---- inputs ----------------------------------------------------------------------------------

TBookingHead TBookingHead::FromRecord(const TVAccess& head) {
  TBookingHead h;
  h.Konto = BookingHeadText(head, "KONTO");
  h.Key = BookingHeadText(head, "KEY");
  h.RechnNr = BookingHeadText(head, "RECHNNR");
  h.GutschrNr = BookingHeadText(head, "GUTSCHRNR");
  h.Anrede = BookingHeadText(head, "ANREDE");
  h.Bezeichn = BookingHeadText(head, "BEZEICHN");
  h.Branche = BookingHeadText(head, "BRANCHE");
  h.Datum = BookingHeadText(head, "DATUM");
  h.RechDateText = BookingHeadText(head, "RechDate");
  h.U_Zchn = BookingHeadText(head, "U_ZCHN");
  // Not trimmed here, unlike the other texts, so characters keep their places in the field.
  h.KennZ = head.FieldValue(QStringLiteral("KENNZ"));
  h.ErloesKto = BookingHeadText(head, "ErloesKto");
  h.MwSt = BookingHeadNumber(head, "MWST");
  h.MwSt7 = BookingHeadNumber(head, "MwSt7");
  h.Summe02 = BookingHeadNumber(head, "Summe02");
  h.Summe04 = BookingHeadNumber(head, "Summe04");
  h.Summe06 = BookingHeadNumber(head, "Summe06");
  h.Summe09 = BookingHeadNumber(head, "Summe09");
  h.Summe10 = BookingHeadNumber(head, "Summe10");
  h.AufWBrutto7 = BookingHeadNumber(head, "AufWBrutto7");
  h.AufWMwSt7 = BookingHeadNumber(head, "AufWMwSt7");
  // A double holds every 32-bit integer exactly, so the detour loses nothing; a fraction would be
  // cut off.
  h.TRechNr = int32_t(BookingHeadNumber(head, "TRECHNR"));
  h.Kostenstelle = int32_t(BookingHeadNumber(head, "KOSTENSTELLE"));
  h.Kostentraeger = int32_t(BookingHeadNumber(head, "Kostentraeger"));
  return h;
}

TBookingCompany TBookingCompany::FromProgram() {
  TBookingCompany c;
  c.Anschrift12 = BTRVI::Anschrift12;
  c.MwStS1 = BTRVI::MwStSaetze[1];
  c.MwStS3 = BTRVI::MwStSaetze[3];
  c.EuroKurs = BTRVI::EuroKurs;
  c.OPSyska = BTRVI::OPSyska;
  c.DirectMatNKalk = BTRVI::DirectMatNKalk;
  // When the parameters or record 1 are not available, both accounts stay empty and the other
  // values still count.
  if (GetFir_Para && GetFir_Para->ReadFirRecord(1, false)) {
    c.Erloeskonto = GetFir_Para->FirBuffer().FieldText(QStringLiteral("Erloeskonto")).trimmed();
    c.Ekto7 = GetFir_Para->FirBuffer().FieldText(QStringLiteral("Ekto7")).trimmed();
  }
  return c;
}

// ---- files -----------------------------------------------------------------------------------

namespace {
// The constructor takes just the count from this list: ten slots for the indexes 0 to 9 used
// below. A further file needs an entry here as well as its accessor, or its index would lie
// outside FFiles.
constexpr int kBookingFileNumbers[] = {17, 25, 37, 36, 59, 3, 6, 8, 43, 96};
}

TBookingFiles::TBookingFiles() : FFiles(std::size(kBookingFileNumbers)) {}
TBookingFiles::~TBookingFiles() = default;

// A closed control is opened again in the same object, so pointers already stored in a plan stay
// valid. After a failed opening the result is null and the next call tries again.
TVAccess* TBookingFiles::Get(int index, int fileNumber) {
  auto& slot = FFiles[size_t(index)];
  if (slot && slot->IsOpen()) return slot.get();
  if (!slot) slot = std::make_unique<TVAccess>();
  if (!FormControll || !FormControll->OpenTable(fileNumber, slot.get()) || !slot->IsOpen()) return nullptr;
  return slot.get();
}

TVAccess* TBookingFiles::Head() { return FHeadOverride ? FHeadOverride : Get(0, 17); }
TVAccess* TBookingFiles::Zahl() { return Get(1, 25); }
TVAccess* TBookingFiles::Journal() { return Get(2, 37); }
TVAccess* TBookingFiles::JournalOld() { return Get(3, 36); }
TVAccess* TBookingFiles::Terms() { return Get(4, 59); }
TVAccess* TBookingFiles::Customers() { return Get(5, 3); }
TVAccess* TBookingFiles::Material() { return Get(6, 6); }
TVAccess* TBookingFiles::Stock() { return Get(7, 8); }
TVAccess* TBookingFiles::Movements() { return Get(8, 43); }
TVAccess* TBookingFiles::Marks() { return Get(9, 96); }

// ---- bookings --------------------------------------------------------------------------------

bool TDocBookings::Plan(const TBookingRequest& r, TBookingPlan& plan) {
  // Starting from an empty plan keeps writes and marks of an earlier round from being booked
  // again.
  plan = TBookingPlan();
  if (r.Journal) {
    TVAccess* zahl = FFiles.Zahl();
    if (!zahl) {
      plan.Cancelled = true;
      return false;
    }
    // Local copies, because the request must stay unchanged for a further round of planning.
    double vatSupplement = r.Totals.VatSupplement;
    double vatRate = r.Totals.VatRate;
    if (PartPayments::WritesEntries(r.DocType, r.PartNumber) && r.NetBefore0104 == 2) vatRate = r.Head.MwSt;
    // The number must fit the journal before any entry is planned: a number the journal cannot
    // take books nothing.
    const QString n = JournalEntry::DocumentNumber(r);
    // With 9 characters the part payments are planned; with 10 they are left out, and
    // JournalEntry::Plan still runs and deals with the number.
    if ((n.isEmpty() ? r.Head.Key.trimmed() : n).size() <= 9) PartPayments::Plan(*zahl, r, plan, vatSupplement);
    if (plan.Cancelled) return false;
    JournalEntry::Plan(FFiles, r, vatSupplement, vatRate, plan);
    if (plan.Cancelled) return false;
  }
  if (r.Material) {
    StockBooking::Plan(FFiles, r, plan);
    if (plan.Cancelled) return false;
  }
  // A plan without writes is valid too: Book can then commit the joined statistics alone.
  return true;
}

// A plan passed in is copied, so planning again leaves the caller's plan alone. The result can be
// true while booked is false, for example when just material was booked.
bool TDocBookings::Book(const TBookingRequest& r, const std::function<int()>& joined, bool* booked,
                        const TBookingPlan* planned) {
  if (booked) *booked = false;
  TBookingPlan plan;
  if (planned)
    plan = *planned;
  else if (!Plan(r, plan))
    return false;
  TCommitOptions options;
  options.Head = FFiles.Head();
  options.HeadPosition = r.HeadPosition;
  options.Joined = joined;
  options.JoinedFile = QStringLiteral("KZ_STA_1.DAT");
  options.RetryMs = RetryMs;
  for (int tries = 1;; ++tries) {
    if (plan.Cancelled) return false;
    const TCommitResult result = CommitBooking(plan, options);
    if (result == TCommitResult::Committed) {
      if (booked) *booked = plan.JournalBooked;
      return true;
    }
    if (result != TCommitResult::PlanAgain) return false;
    // With kMaxPlans at 4, the first three PlanAgain answers each lead to a new plan and the
    // fourth ends with the message, so at most four plans are tried.
    if (tries >= kMaxPlans) {
      Messages::ShowError(BookingFailureText(QString(), B_CONFLICT));
      return false;
    }
    if (!Plan(r, plan)) return false;
  }
}

TBookingRequest TDocBookings::RequestOf(TDocPrintRun& run, const TBookingTotals& totals) {
  TBookingRequest r;
  r.DocType = run.DocType;
  r.PartNumber = run.PartNumber;
  r.NetBefore0104 = run.NetBefore0104;
  r.HeadPosition = run.HeadPosition;
  r.BookingDate = run.BookingDate;
  r.Euro = run.Checked(QStringLiteral("Euro"));
  // With four entries, index 2 takes the third text, while 0, -1 and 4 mean the standard store.
  // The range test also protects the at() below.
  r.StandardStore = run.StoreIndex <= 0 || run.StoreIndex >= run.StoreEntries.size();
  if (!r.StandardStore) r.StoreText = run.StoreEntries.at(run.StoreIndex);
  r.User = BTRVI::UserName;
  r.Head = TBookingHead::FromRecord(run.DBFKT);
  docprint::TPaymentTermTexts texts;
  texts.Load(run.SkontoTexts, GetFir_Para ? GetFir_Para->GetFTexte() : QStringList(), run.SkontoSelection);
  for (size_t i = 0; i < texts.Selected.size() && i < size_t(texts.Lines.size()); ++i)
    if (texts.Selected[i]) r.PaymentTexts << texts.Lines.at(qsizetype(i));
  r.Totals = totals;
  r.Company = TBookingCompany::FromProgram();
  return r;
}

void TDocBookings::Run(TDocPrintRun& run, const TBookingTotals& totals, bool totalsIncomplete) {
  if (!run.Printing || run.Previewing || run.NumberText.trimmed().isEmpty() || totalsIncomplete) return;
  TBookingRequest r = RequestOf(run, totals);
  const bool journalType = docprint::IsInvoiceType(r.DocType) || r.DocType == QLatin1String("Gutschrift");
  // The question appears only when "Verbuch" is not checked, because the || stops at the first
  // true.
  if (journalType)
    r.Journal = run.Checked(QStringLiteral("Verbuch")) || Messages::AskYesNo(QStringLiteral("Werte verbuchen?"));
  r.Material = run.BookMaterial;
  if (r.Material) {
    // The entries are copied by value, so the queued booking does not depend on the statistics'
    // own list.
    TDocStatistics& stats = RunStatistics(run);
    for (const StatEntry* e : stats.Entries(QLatin1Char('M'))) r.Entries.push_back(*e);
  }
  // The statistics' write joins this transaction; the head's Statistik mark with it.
  std::function<int()> statistics;
  if (run.BookStatistics) {
    TDocStatistics& stats = RunStatistics(run);
    TStatHead head = TStatHead::FromRecord(run.DBFKT, run.DocType);
    head.HeadPosition = run.HeadPosition;
    stats.SetHeadMarker([&run] { return run.MarkStatisticsBooked(); });
    // The head is captured by value but the statistics by reference, so the run's statistics must
    // still exist when the queued commit calls this.
    statistics = [&stats, head] { return stats.WriteNow(head); };
  }
  if (!r.Journal && !r.Material && !statistics) return;

  // Planning here puts the questions before the output. The shared pointer lets the queued call be
  // copied without copying the plan.
  auto plan = std::make_shared<TBookingPlan>();
  if (!Plan(r, *plan)) return;
  FFiles.UseHead(&run.DBTempFkt);
  // The call keeps this object and the run by address, so both must outlive AfterOutput. The run's
  // mark needs both a commit and a standing journal entry.
  run.AfterOutput.push_back([this, &run, r, plan, statistics] {
    bool booked = false;
    if (Book(r, statistics, &booked, plan.get()) && booked) run.Booked = true;
  });
}

TDocBookings& RunBookingsOf(TDocPrintRun& run) { return run.State<TDocBookings>(); }
