/*
 * Walks the maintenance plan in date order, turns each accepted entry into an invoice in the
 * window's buffers and books it in one commit once it was output. Control runs from Start through
 * NextPlanEntry to PrepareInvoice, and in a print run then to Commit or Abandon before the next
 * entry. The walk leaves the position and bytes of its entry in FLastPosition and FLastKey, and
 * the invoice step locks and compares against exactly these. FPlan collects the writes between
 * PrepareInvoice and Commit, while FDrawn tells whether the number can still be given back.
 */
#include "FlatRateRun.h"

#include <algorithm>
#include <cstring>
#include <optional>

#include "ContractInterval.h"
#include "ConvertError.h"
#include "FormControll.h"
#include "GetFirPara.h"
#include "JournalEntry.h"
#include "JournalLayout.h"
#include "Messages.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "TransactionRetry.h"
#include "ZRControlsLogic.h"
#include "btrapi.h"

namespace {

constexpr int kNumberWidth = 9;  // the journal's NrKey
const QString kCounter = QStringLiteral("RechnNr");

// A control that is null reads as empty text and Put on it does nothing, so callers need no check
// of their own.
QString Field(const TVAccess* a, const char* name) { return a ? a->FieldValue(QLatin1String(name)) : QString(); }
QString Trimmed(const TVAccess* a, const char* name) { return Field(a, name).trimmed(); }
void Put(TVAccess* a, const char* name, const QString& value) {
  if (a) a->SetFieldValue(QLatin1String(name), value);
}
QByteArray Bytes(const TVAccess& a) { return TBookingPlan::RecordOf(a); }
// The length is compared first, so memcmp stays inside both buffers. One differing byte anywhere
// in the record counts as a change.
bool SameBytes(const TVAccess& a, const QByteArray& seen) {
  return seen.size() == a.RecordLength() && std::memcmp(a.Buffer(), seen.constData(), size_t(seen.size())) == 0;
}
QString AmountText(double v) { return TVAFieldCodec::FormatNumber(v, 15); }
// Text that is no number gives 0, so a caller for whom 0 is a real value has to look at ok. A
// fraction is cut off, not rounded: 2.9 gives 2.
int IntOf(const QString& text, bool* ok = nullptr) {
  double v = 0;
  const bool good = TVAFieldCodec::ParseNumber(text.trimmed(), v);
  if (ok) *ok = good;
  return good ? int(v) : 0;
}

// A separate control has its own position and buffer: locking and writing through it does not move
// the window's control off the entry it shows. Null when the table cannot be opened.
std::unique_ptr<TVAccess> OpenOwn(int number) {
  auto a = std::make_unique<TVAccess>();
  if (!FormControll || !FormControll->OpenTable(number, a.get()) || !a->IsOpen()) return nullptr;
  return a;
}

}  // namespace

TFlatRateRun::TFlatRateRun() = default;
// Only the locks are dropped here. A drawn number is not given back, so Commit or Abandon has to
// come before.
TFlatRateRun::~TFlatRateRun() { Release(); }

QString TFlatRateRun::HeldText(const QStringList& entries) {
  return QStringLiteral("Diese Einträge werden an einem anderen Arbeitsplatz bearbeitet und wurden nicht berechnet:\r") +
         entries.join(QStringLiteral(", "));
}
QString TFlatRateRun::MissingText(const QStringList& entries) {
  return QStringLiteral("Bei diesen Verträgen existiert der nächste Termin nicht: ") + entries.join(QStringLiteral(", "));
}
QString TFlatRateRun::NoDateText(const QString& key, const QString& termin, int months) {
  return QStringLiteral("Der nächste Termin des Vertrags %1 existiert nicht (%2 + %3 Monate).\r"
                        "Der Druck wurde bei diesem Eintrag beendet.")
      .arg(key, termin)
      .arg(months);
}
QString TFlatRateRun::NoNumberText() {
  return QStringLiteral("Es konnte keine Rechnungsnummer vergeben werden (Zähler \"RechnNr\").\rDer Druck wurde beendet.");
}
// An empty file name stands for the transaction as a whole. The carriage return splits off the
// second sentence, which LockCurrent cuts away again.
QString TFlatRateRun::NotBookedText(const QString& number, const QString& file, int status) {
  return QStringLiteral("Die Rechnung %1 wurde gedruckt, aber nicht verbucht (%2, Status %3).\rDer Druck wurde beendet.")
      .arg(number, file.isEmpty() ? QStringLiteral("Transaktion") : file)
      .arg(status);
}

// Reads the window's plan buffer, so it names the entry the walk stands on at the moment of the
// call.
QString TFlatRateRun::CurrentKey() const {
  return QStringLiteral("%1.%2.%3.%4")
      .arg(Trimmed(Plan, "ProjNr"), Trimmed(Plan, "StOrtNr"), Trimmed(Plan, "AnlNr"), Trimmed(Plan, "VertragNR"));
}

// ---- selection -------------------------------------------------------------------------------

void TFlatRateRun::Start() {
  Release();
  FFirst = true;
  FLastPosition = 0;
  FHeld.clear();
  FMissing.clear();
  // The reads fill the window's own controls, which is why the records that Accepts looks up are
  // also those the report shows.
  FReads.Project = Project;
  FReads.Site = Site;
  FReads.Device = Device;
  FReads.Contract = Contract;
  FReads.Variant = TWartPrintReads::TVariant::Letter;
  FReads.PrintKind = QLatin1Char('P');
}

// True when a record was read. Index 0 is set on each call because the walk depends on its Termin
// order. With a From date, the cleared buffer holds Termin alone, so the search lands on the first
// entry due on that day or later.
bool TFlatRateRun::ReadEntry(bool first) {
  Plan->SetIndexNumber(0);
  if (first) {
    Plan->ClearBuffer();
    if (Selection.From.isValid()) {
      Put(Plan, "Termin", ZRDate::Format(Selection.From));
      return Plan->GetGreaterOrEqual() == 0;
    }
    return Plan->GetFirst() == 0;
  }
  // The entry the walk stood on may have been deleted by the commit (through another control):
  // the walk goes on from its place, else from its key.
  Plan->SetPosition(FLastPosition);
  // Reading by position puts the control back on the last entry so that GetNext has a place to go
  // on from. The position is compared as well, so a read that ended elsewhere falls through to the
  // search by key.
  if (Plan->GetDirect() == 0 && Plan->Position() == FLastPosition) return Plan->GetNext() == 0;
  Plan->ClearBuffer();
  // The whole last record goes back into the buffer, its key fields with it, so GetGreater finds
  // the first entry behind the one that is gone.
  Plan->CopyToBuffer(FLastKey.constData(), int(FLastKey.size()), 0);
  return Plan->GetGreater() == 0;
}

// Tests the plan entry's own fields first and reads project and contract only when those pass. The
// order matters: the recipient is known only after ReadProject, the billing status only after
// ReadContract. Ranges compare as text, so with MonteurVon "9" the number "10" is left out.
bool TFlatRateRun::Accepts() {
  const QString monteur = Field(Plan, "MonteurNr").trimmed();
  if (!Selection.MonteurVon.isEmpty() && monteur < Selection.MonteurVon) return false;
  if (!Selection.MonteurBis.isEmpty() && monteur > Selection.MonteurBis) return false;
  if (IntOf(Field(Plan, "WartStatus")) != 3) return false;
  FReads.ReadProject(Trimmed(Plan, "ProjNr"));
  const QString recipient = Trimmed(Project, "RechKonto");
  if (!Selection.KundeVon.isEmpty() && recipient < Selection.KundeVon) return false;
  if (!Selection.KundeBis.isEmpty() && recipient > Selection.KundeBis) return false;
  FReads.ReadContract(Trimmed(Plan, "ProjNr"), Field(Plan, "StOrtNr"), Field(Plan, "AnlNr"), Field(Plan, "VertragNR"));
  const QString status = Trimmed(Contract, "Status");
  bool ok = false;
  // An empty or unreadable status is refused, since IntOf would turn it into 0 and it would pass
  // for a selection of status 0. The call to IntOf must stand before the test of ok, which it
  // sets.
  if (status.isEmpty() || IntOf(status, &ok) != Selection.Status || !ok) return false;
  FReads.ReadDevice(Trimmed(Plan, "ProjNr"), Field(Plan, "StOrtNr"), Field(Plan, "AnlNr"));
  FReads.ReadSite(Trimmed(Plan, "ProjNr"), Field(Plan, "StOrtNr"));
  return true;
}

bool TFlatRateRun::NextPlanEntry() {
  if (!Plan || !Plan->IsOpen()) return false;
  for (;;) {
    const bool first = FFirst;
    FFirst = false;
    if (!ReadEntry(first)) return false;
    // Noted before the filters run, so a rejected entry moves the walk on too and the next
    // ReadEntry does not meet it again.
    FLastPosition = Plan->Position();
    FLastKey = Bytes(*Plan);
    QDate termin;
    if (!ZRDate::ParseText(Trimmed(Plan, "Termin"), termin)) continue;
    if (Selection.From.isValid() && termin < Selection.From) continue;
    if (Selection.To.isValid() && termin > Selection.To) return false;  // key 0 starts with Termin
    if (Accepts()) return true;
  }
}

// ---- the invoice step ----------------------------------------------------------------------

bool TFlatRateRun::LockCurrent(QByteArray& planSeen, QByteArray& contractSeen, TStep& step) {
  // Opened at the first booking and kept for the entries after it; Release unlocks them but does
  // not close them.
  if (!FPlanLock) FPlanLock = OpenOwn(80);
  if (!FContractLock) FContractLock = OpenOwn(78);
  if (!FPlanLock || !FContractLock) {
    Messages::ShowError(NotBookedText(QString(), QStringLiteral("KZ_WPL_1.DAT"), B_FILE_NOT_OPEN).section('\r', 0, 0));
    step = TStep::Stop;
    return false;
  }
  FPlanLock->SetPosition(FLastPosition);
  int s = FPlanLock->GetDirect(B_SINGLE_NOWAIT_LOCK);
  if (s == B_RECORD_IN_USE || s == B_FILE_IN_USE) {
    FHeld << CurrentKey();
    step = TStep::Held;
    return false;
  }
  // Gone, or changed since the walk read it (another workstation invoiced it meanwhile).
  if (s != 0 || !SameBytes(*FPlanLock, FLastKey)) {
    // The read may have succeeded and taken the lock although the bytes differ, so the lock is
    // dropped here.
    FPlanLock->Unlock();
    step = TStep::Gone;
    return false;
  }
  planSeen = Bytes(*FPlanLock);
  TVAccess& c = *FContractLock;
  c.SetPosition(Contract->Position());
  // Position 0 means the walk found no contract. The read is then left out and the entry ends as
  // Gone.
  s = Contract->Position() ? c.GetDirect(B_SINGLE_NOWAIT_LOCK) : B_KEY_VALUE_NOT_FOUND;
  if (s == B_RECORD_IN_USE || s == B_FILE_IN_USE) {
    // Both locks or none: an entry that is skipped must not keep its plan record locked for other
    // workstations.
    FPlanLock->Unlock();
    FHeld << CurrentKey();
    step = TStep::Held;
    return false;
  }
  if (s != 0) {
    FPlanLock->Unlock();
    step = TStep::Gone;
    return false;
  }
  // The contract as it stands now (another workstation may have advanced it): into the
  // window's buffer, for the step and the report.
  contractSeen = Bytes(c);
  // This overwrites the window's contract buffer, so LockCurrent has to run before PrepareInvoice
  // puts the invoice values in; a later call would wipe them.
  Contract->CopyToBuffer(contractSeen.constData(), int(contractSeen.size()), 0);
  return true;
}

// Three ways lead through here. With Verbuchen off it returns Ready with an empty FPlan and
// untouched buffers; a preview changes the buffers but plans no write; a print run locks, draws
// the number and plans the writes.
TFlatRateRun::TStep TFlatRateRun::PrepareInvoice(bool preview) {
  Release();
  FPlan = TBookingPlan();
  FNumber.clear();
  const bool book = !preview && Options.Verbuchen;
  TStep step = TStep::Ready;
  if (book && !LockCurrent(FPlanSeen, FContractSeen, step)) return step;
  if (book) {
    FPlanPosition = FPlanLock->Position();
    FContractPosition = FContractLock->Position();
  }
  if (!Options.Verbuchen) return TStep::Ready;

  // The due date first: a date that does not exist stops before a number is used.
  const QString termin = Trimmed(Contract, "Termin");
  const int intervall = IntOf(Field(Contract, "Intervall"));
  const int art = IntOf(Field(Contract, "IntervallArt"));
  std::optional<QString> next;
  try {
    // Strict makes a missing calendar day an error instead of moving it to the month's end, for
    // example the 31st of January plus one month.
    next = ContractInterval::NextDueDate(termin, intervall, art, ContractInterval::TMonthEndPolicy::Strict);
  } catch (const EConvertError&) {
    if (preview) {
      FMissing << CurrentKey();
      next = termin;
    } else {
      Release();
      Messages::ShowError(NoDateText(CurrentKey(), termin, intervall));
      return TStep::Stop;
    }
  }
  // No computed date, no change: the contract keeps its present Termin.
  if (!next) next = termin;

  if (preview) {
    FNumber = QStringLiteral("(Vorschau)");
  } else {
    FNumber = GetFir_Para ? GetFir_Para->NextNumber(true, kCounter).trimmed() : QString();
    // Empty text and "00/0000" count as not drawn, so Abandon has nothing to return for them. A
    // number of 10 characters was drawn but does not fit the key of 9, so Abandon gives it back.
    FDrawn = !FNumber.isEmpty() && FNumber != QLatin1String("00/0000");
    if (FDrawn) FCounterBefore = GetFir_Para->CounterBeforeDraw();
    if (!FDrawn || FNumber.size() > kNumberWidth) {
      Abandon();
      Messages::ShowError(NoNumberText());
      return TStep::Stop;
    }
    // The number is drawn in a transaction of its own, and its end releases this workstation's
    // record locks, those of the invoice step too: they are taken again, and an entry or
    // contract another workstation held or changed meanwhile is skipped with its number given
    // back (otherwise both could print the invoice).
    QByteArray planNow, contractNow;
    TStep again = TStep::Ready;
    if (!LockCurrent(planNow, contractNow, again) || planNow != FPlanSeen || contractNow != FContractSeen) {
      Abandon();
      // When the locks were taken but the bytes differ, again is still Ready and the entry counts
      // as Gone. Otherwise LockCurrent has set the reason itself.
      return again == TStep::Ready ? TStep::Gone : again;
    }
  }
  // The invoice number on the plan entry lives in the buffer only: the writes planned below
  // replace the contract and at most delete the plan entry.
  Put(Plan, "Rechnungnr", FNumber);
  Put(Contract, "letzteRechnung", Options.BookingDate);
  Put(Contract, "Terminerhoeht", QStringLiteral("True"));
  Put(Contract, "Durchgef", Trimmed(Plan, "Termin"));
  Put(Contract, "Termin", *next);
  if (preview) return TStep::Ready;
  if (Options.Loeschen) Put(Contract, "Uebernommen", QStringLiteral("False"));

  TBookingWrite contract;
  contract.Kind = TBookingWrite::bwReplace;
  contract.File = FContractLock.get();
  contract.Position = FContractPosition;
  contract.Seen = FContractSeen;
  contract.Held = true;
  // Taken after the Put calls above, since the image must hold the advanced dates, while Seen
  // holds the bytes as they were locked.
  contract.Image = Bytes(*Contract);
  FPlan.Writes.push_back(std::move(contract));
  if (!PlanJournal(step)) {
    // No to overwriting: the number stays used, the rest stays as it was.
    FDrawn = false;
    Release();
    return step;
  }
  if (Options.Loeschen) {
    TBookingWrite del;
    del.Kind = TBookingWrite::bwDelete;
    del.File = FPlanLock.get();
    del.Position = FPlanPosition;
    del.Seen = FPlanSeen;
    del.Held = true;
    FPlan.Writes.push_back(std::move(del));
  }
  return TStep::Ready;
}

// ---- the journal -----------------------------------------------------------------------------

TFlatRateRun::TAmounts TFlatRateRun::InvoiceAmounts(const QString& preis, double vatRate) {
  // Example: a net price of 99.99 at 19 percent gives 18.9981, rounded to 19.00, and a gross
  // amount of 118.99. Without a price the rate stays 0 as well.
  TAmounts a;
  TVAFieldCodec::ParseNumber(preis.trimmed(), a.Net);
  a.Priced = a.Net != 0;
  if (!a.Priced) return a;
  a.Rate = vatRate;
  a.Vat = TForm_Controll::Round2(vatRate * (0.01 * a.Net));
  a.Gross = TForm_Controll::Round2(a.Net + a.Vat);
  return a;
}

std::vector<std::pair<QString, QString>> TFlatRateRun::JournalValues(const TJournalInput& in, bool oldLayout,
                                                                    bool* noDate) {
  std::vector<std::pair<QString, QString>> v;
  auto put = [&v](const char* field, const QString& value) { v.emplace_back(QLatin1String(field), value); };
  if (noDate) *noDate = false;
  QDate booking;
  const QString typed = in.BookingDate.trimmed();
  const bool dated = ZRDate::ParseText(typed, booking);
  // Only a text that was typed and is no date raises the flag; an empty booking date passes
  // silently.
  if (!typed.isEmpty() && !dated && noDate) *noDate = true;
  const TAmounts amounts = InvoiceAmounts(in.Preis, in.VatRate);
  const double preis = amounts.Net, vat = amounts.Vat, gross = amounts.Gross;
  if (!oldLayout) {
    put("DB_Waehrung", QStringLiteral("1"));
    put("EURO_JN", QStringLiteral("False"));
  }
  put("DebKonto", oldLayout ? in.RechKonto : in.RechKonto.trimmed());
  put("DebName", in.RechName2);
  put("DebBranche", in.RechName3);
  const QString packed = QString::number(dated ? JournalEntry::PackDate(booking) : 0);
  const QString shortDate = dated ? ZRDate::ShortDateText(ZRDate::Format(booking)) : QString();
  // Without a date the old layout gets an empty text, while the new one leaves AuftragsDat out and
  // writes "0" to DatumKey and DruckDatum.
  if (oldLayout) put("AuftragsDat", shortDate);
  else if (dated) put("AuftragsDat", packed);
  put("DruckNr", in.Number.left(8));
  if (!oldLayout) put("Drucknummer", in.Number);
  // The cut to 8 or 9 characters must match the one in FindRecipientEntry, or a stored entry would
  // not be found again.
  put("NrKey", in.Number.left(oldLayout ? 8 : kNumberWidth));
  put("DatumKey", oldLayout ? shortDate : packed);
  put("DruckDatum", oldLayout ? shortDate : packed);
  put("Warenwert", in.Preis.trimmed().isEmpty() ? AmountText(0) : AmountText(preis));
  if (preis != 0) put("MwStProzent1", AmountText(in.VatRate));
  put("MwstWert1", AmountText(vat));
  put("MwstSchl1", QStringLiteral("1"));
  put("Gesamtpreis", AmountText(gross));
  put("U_Zchn", in.User);
  put("Erloeskonto", in.Erloeskonto);
  put("Kostenstelle", in.Kostenstelle);
  return v;
}

namespace {

// Every journal entry of the number (key 1, the number alone), not only the first: the entry of
// this recipient among them, its position and record.
bool FindRecipientEntry(TVAccess& jou, bool oldLayout, const QString& number, const QString& recipient,
                        int32_t& position, QByteArray& record) {
  const QString key = number.left(oldLayout ? 8 : kNumberWidth);
  jou.ClearBuffer();
  jou.SetFieldValue(QStringLiteral("NrKey"), key);
  jou.SetIndexNumber(1);
  // The search may land on a higher number, and several recipients can share one number, so the
  // loop reads on until the key changes.
  for (int s = jou.GetGreaterOrEqual(); s == 0; s = jou.GetNext()) {
    if (jou.FieldValue(QStringLiteral("NrKey")).trimmed() != key) break;
    if (jou.FieldValue(QStringLiteral("DebKonto")).trimmed() == recipient.trimmed()) {
      position = jou.Position();
      record = TBookingPlan::RecordOf(jou);
      return true;
    }
  }
  return false;
}

}  // namespace

bool TFlatRateRun::PlanJournal(TStep& step) {
  TVAccess* current = FFiles.Journal();
  const bool oldLayout = current && JournalHasOldLayout(*current);
  // The layout is known only once the journal is open; an old one is then used through the control
  // made for it.
  TVAccess* jou = oldLayout ? FFiles.JournalOld() : current;
  if (!jou) {
    Messages::ShowError(NotBookedText(FNumber, QStringLiteral("KZ_JOU_1.DAT"), B_FILE_NOT_OPEN));
    step = TStep::Stop;
    return false;
  }
  TJournalInput in;
  in.RechKonto = Field(Project, "RechKonto");
  in.RechName2 = Field(Project, "RechName2");
  in.RechName3 = Field(Project, "RechName3");
  in.Number = FNumber;
  in.BookingDate = Options.BookingDate;
  in.Preis = Field(Contract, "Preis");
  in.User = Options.User;
  in.Erloeskonto = Options.Erloeskonto;
  in.Kostenstelle = Options.Kostenstelle;
  in.VatRate = Options.VatRate;
  bool noDate = false;
  const auto values = JournalValues(in, oldLayout, &noDate);
  // A warning only: the entry is planned all the same, without a date.
  if (noDate) Messages::ShowWarning(QStringLiteral("ACHTUNG: Dem Projekt wurde kein Datum zugeordnet!"));

  int32_t position = 0;
  QByteArray stored;
  const QString recipient = in.RechKonto;
  const QString number = FNumber;
  const bool exists = FindRecipientEntry(*jou, oldLayout, number, recipient, position, stored);
  // The search above used this same control and left a found record in its buffer. Clearing comes
  // after it, so that no old field gets into the new image.
  jou->ClearBuffer();
  TBookingFields f(*jou);
  for (const auto& [field, value] : values) f.Text(field.toLatin1().constData(), value);
  if (!f.Check(FPlan)) {
    step = TStep::Stop;
    return false;
  }
  TBookingWrite w;
  w.File = jou;
  w.Image = TBookingPlan::RecordOf(*jou);
  if (exists) {
    // Asked only when number and recipient both match. The same number under another recipient
    // leads to an insert.
    if (!Messages::AskYesNo(QStringLiteral("Beleg im Journal schon vorhanden!\rWollen Sie überschreiben?"))) {
      step = TStep::Declined;
      return false;
    }
    w.Kind = TBookingWrite::bwReplace;
    w.Position = position;
    w.Seen = stored;
    if (!Options.OPSyska)
      FPlan.AfterCommit.push_back([] { Messages::ShowInformation(QStringLiteral("Überprüfen Sie die Offenen Posten!")); });
  } else {
    w.Kind = TBookingWrite::bwInsert;
    // Repeats the search at commit time, in case another workstation has added the entry since.
    // The values are captured by copy because the plan outlives this call.
    w.StillAbsent = [oldLayout, number, recipient](TVAccess& j) {
      int32_t at = 0;
      QByteArray record;
      return !FindRecipientEntry(j, oldLayout, number, recipient, at, record);
    };
  }
  FPlan.JournalBooked = true;
  FPlan.Writes.push_back(std::move(w));
  return true;
}

// ---- commit ----------------------------------------------------------------------------------

bool TFlatRateRun::Commit() {
  // Nothing was planned, as with Verbuchen off, so this counts as success.
  if (FPlan.Writes.empty()) {
    Release();
    return true;
  }
  TCommitOptions options;
  options.RetryMs = RetryMs;
  const QString number = FNumber;
  options.FailureText = [number](const QString& file, int status) { return NotBookedText(number, file, status); };
  TCommitResult result = CommitBooking(FPlan, options);
  // Another workstation booked meanwhile: the journal is planned again after a random pause,
  // for as long as a contended commit is tried. (A fixed few tries without a pause lost against
  // a second station invoicing the same customers, and the printed invoice stayed unbooked.)
  TransactionRetry::TBackOff backOff(RetryMs > 0 ? RetryMs : TransactionRetry::kTryForMs);
  while (result == TCommitResult::PlanAgain && backOff.Again(B_RECORD_IN_USE, nullptr)) {
    // The journal planned again, its question asked again.
    FPlan.Writes.erase(std::remove_if(FPlan.Writes.begin(), FPlan.Writes.end(),
                                      [this](const TBookingWrite& w) {
                                        // Only the journal write is thrown away. The contract and
                                        // the plan entry keep their planned writes, which rest on
                                        // the locked records.
                                        return w.File != FContractLock.get() && w.File != FPlanLock.get();
                                      }),
                       FPlan.Writes.end());
    // PlanJournal may add its notice again, which would otherwise show twice.
    FPlan.AfterCommit.clear();
    TStep step = TStep::Ready;
    if (!PlanJournal(step)) {
      Release();
      // A No to overwriting counts as success, so the run goes on with the next entry; any other
      // reason ends it.
      return step == TStep::Declined;
    }
    result = CommitBooking(FPlan, options);
  }
  FDrawn = false;  // the invoice went out: its number stays used, whatever the commit did
  const bool ok = result == TCommitResult::Committed;
  if (result == TCommitResult::PlanAgain)
    Messages::ShowError(NotBookedText(number, QString(), B_CONFLICT));
  else if (result == TCommitResult::GivenUp)
    Messages::ShowError(NotBookedText(number, QStringLiteral("KZ_JOU_1.DAT"), B_RECORD_IN_USE));
  Release();
  FPlan = TBookingPlan();
  return ok;
}

void TFlatRateRun::Abandon() {
  // The number goes back only while FDrawn is set, so a second call does not return it twice. The
  // counter value from before the draw goes along with it.
  if (FDrawn && GetFir_Para) GetFir_Para->ReturnNumber(kCounter, FNumber, FCounterBefore);
  FDrawn = false;
  FPlan = TBookingPlan();
  Release();
}

// Touches the locks alone; the planned writes and the drawn number stay as they are. It may be
// called before the controls were ever opened.
void TFlatRateRun::Release() {
  if (FPlanLock) FPlanLock->Unlock();
  if (FContractLock) FContractLock->Unlock();
}
