/*
 * Posts journal entries as bookings into a batch of the accounting product behind TZR_OFCK.
 * Prepare must succeed first: it settles the client, accounts and batch that later bookings share.
 * TransferEntry then fills a record per entry, posts it through Book and, if the entry carries a
 * VAT claim, posts that as a second booking. Failures in filling or posting are collected in
 * FRefused, so one bad entry does not stop the run.
 */
#include "JournalTransfer.h"

#include "BTRVIParams.h"
#include "GermanFormat.h"
#include "GetFirPara.h"
#include "MainForm.h"
#include "Messages.h"

#include <QApplication>
#include <QLabel>

namespace {

// Both hooks are function-local statics, shared by all transfer objects and created on first use.
std::function<void(const QString&)>& HintHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}
std::function<void()>& BeepHook() {
  static std::function<void()> hook;
  return hook;
}

// A set hook replaces the status panel; without a hook or main form the hint is dropped.
void ShowHint(const QString& hint) {
  if (HintHook()) {
    HintHook()(hint);
    return;
  }
  if (Hauptform && Hauptform->StatusPanel0()) Hauptform->StatusPanel0()->setText(hint);
}

void Beep() {
  if (BeepHook()) BeepHook()();
  else QApplication::beep();
}

QString Amount(double value) { return GermanFormat::FormatFixed(value, 2); }

using R = TOfckBookingRecord;

// A text into its field of the record; the reason when it does not fit.
bool Put(TOfckBookingRecord& record, int offset, const QString& text, const QString& what, QString& why) {
  if (record.SetText(offset, R::FieldSize(offset), text)) return true;
  // The longest text is given as one less than the field size. `why` is written only on failure,
  // so callers can chain calls with && and keep the first reason.
  why = QStringLiteral("%1 \"%2\" ist länger als %3 Zeichen").arg(what, text).arg(R::FieldSize(offset) - 1);
  return false;
}

}  // namespace

void TJournalTransfer::SetHintHook(std::function<void(const QString&)> hook) { HintHook() = std::move(hook); }
void TJournalTransfer::SetBeepHook(std::function<void()> hook) { BeepHook() = std::move(hook); }

TJournalTransfer::TJournalTransfer() : FOfck(std::make_unique<TZR_OFCK>()) {}

TJournalTransfer::~TJournalTransfer() = default;

QString TJournalTransfer::DateText(int32_t packed) {
  QString t = JournalDateText(packed);
  t.remove(QLatin1Char('.'));
  // Cuts the two digits after day and month: 31.12.2024 becomes 31122024, then 311224. A text of
  // six characters or fewer stays whole.
  if (t.size() > 6) t.remove(4, 2);  // the century digits
  return t;
}

bool TJournalTransfer::Prepare(int client, QWidget* window) {
  FClient = client;
  // Cleared first, so that a failed repeat of Prepare also blocks TransferEntry.
  FReady = false;
  if (!FOfck->Loaded()) return false;
  // Without company parameters both accounts are 0. A missing revenue account is asked for below;
  // a missing VAT account just leaves the counter account out of claim bookings.
  FRunAccount = GetFir_Para ? GetFir_Para->GetErloesKonto() : 0;
  FVatAccount = GetFir_Para ? GetFir_Para->GetKtoMwStNach() : 0;
  FPauschal = BTRVI::MwStPauschal;
  if (FRunAccount == 0) {
    ShowHint(NoRevenueAccountHint());
    QString account, name, key;
    // Cancelling or a non-numeric account leaves 0 and does not end the preparation, since an
    // entry may bring its own account.
    if (FOfck->SelectAccount(window, client, QStringLiteral("0"), QStringLiteral("9999"), account, name, key) > 0)
      FRunAccount = GermanFormat::StrToIntDef(account.trimmed(), 0);
  }
  int status = 0;
  if (!FOfck->Probe(status)) return false;
  if (status != 1) {
    Messages::MessageDlg(TZR_OFCK::ErrorText(status), TMsgDlgType::mtConfirmation, mbOK);
    Messages::ShowInformation(NoBatchText());
    return false;
  }
  ShowHint(ChooseBatchHint());
  const int batch = FOfck->ChooseBatch(window, client);
  // Only a positive number replaces FBatch. Zero or an error code leaves the previous value, which
  // the check below then judges.
  if (batch > 0) FBatch = batch;
  else if (batch < 0) Messages::ShowError(TZR_OFCK::ErrorText(batch));
  ShowHint(QString());
  if (FBatch <= 0) {
    Messages::ShowInformation(NoBatchText());
    return false;
  }
  FReady = true;
  return true;
}

bool TJournalTransfer::FillBooking(const TJournalRecord& entry, const std::optional<QString>& headText,
                                   TOfckBookingRecord& r, QString& why) const {
  r.Clear();
  r.SetInt(R::oClient, FClient);
  r.SetInt(R::oBatch, FBatch);
  r.SetInt(R::oAccountKind, 4);
  r.SetInt(R::oCounterKind, 1);
  const QString date = DateText(entry.DruckDatum);
  // The claim is taken out of both gross and VAT because it is booked separately. With a total of
  // 1190, VAT of 190 and a claim of 120, this booking gets 1070 gross and 70 VAT.
  const double m = entry.Claim();
  const double g = entry.Gesamtpreis - m;
  const double v = entry.Vat(FPauschal) - m;
  QString text;
  // A negative gross takes precedence over the head text; a missing or blank head text falls back
  // to the general wording.
  if (g < 0) text = QStringLiteral("Gutschrift");
  else if (headText && !headText->trimmed().isEmpty()) text = headText->trimmed();
  else text = QStringLiteral("Ausgangsrechnung");
  // The entry's own revenue account wins over the one settled for the run.
  const int counter = entry.Erloeskonto != 0 ? entry.Erloeskonto : FRunAccount;
  // The chain stops at the first field that does not fit, leaving the record half filled, so it
  // must not be booked after false. The booking text is cut to 35 characters first, whereas the
  // other values are refused when too long.
  return Put(r, R::oDate, date, QStringLiteral("Das Datum"), why) && Put(r, R::oDate2, date, QStringLiteral("Das Datum"), why) &&
         Put(r, R::oDocument, entry.Drucknummer.trimmed(), QStringLiteral("Die Belegnummer"), why) &&
         Put(r, R::oText, text.left(35), QStringLiteral("Der Buchungstext"), why) &&
         Put(r, R::oAccount, entry.DebKonto.trimmed(), QStringLiteral("Das Kundenkonto"), why) &&
         (counter <= 0 || Put(r, R::oCounterAccount, QString::number(counter), QStringLiteral("Das Erlöskonto"), why)) &&
         Put(r, R::oGross, Amount(g), QStringLiteral("Der Bruttobetrag"), why) &&
         Put(r, R::oVat, Amount(v), QStringLiteral("Der Steuerbetrag"), why) &&
         Put(r, R::oCurrency, QStringLiteral("EUR"), QStringLiteral("Die Währung"), why);
}

// Builds the second booking, with the claim as its gross and no VAT amount set. It goes to the
// same customer account under the same document number as the main booking.
bool TJournalTransfer::FillVatClaim(const TJournalRecord& entry, TOfckBookingRecord& r, QString& why) const {
  r.Clear();
  r.SetInt(R::oClient, FClient);
  r.SetInt(R::oBatch, FBatch);
  r.SetInt(R::oAccountKind, 4);
  r.SetInt(R::oCounterKind, 1);
  const QString date = DateText(entry.DruckDatum);
  return Put(r, R::oDate, date, QStringLiteral("Das Datum"), why) && Put(r, R::oDate2, date, QStringLiteral("Das Datum"), why) &&
         Put(r, R::oDocument, entry.Drucknummer.trimmed(), QStringLiteral("Die Belegnummer"), why) &&
         Put(r, R::oText, QStringLiteral("MwSt Nachforderung"), QStringLiteral("Der Buchungstext"), why) &&
         Put(r, R::oAccount, entry.DebKonto.trimmed(), QStringLiteral("Das Kundenkonto"), why) &&
         (FVatAccount <= 0 ||
          Put(r, R::oCounterAccount, QString::number(FVatAccount), QStringLiteral("Das Konto der MwSt-Nachforderung"), why)) &&
         Put(r, R::oGross, Amount(entry.Claim()), QStringLiteral("Der Bruttobetrag"), why) &&
         Put(r, R::oCurrency, QStringLiteral("EUR"), QStringLiteral("Die Währung"), why);
}

// Returns a positive value on success. Zero or less means failure, with `why` filled only when the
// reason arose here; otherwise the caller turns the code into a text.
int TJournalTransfer::Book(const TOfckBookingRecord& record, int32_t costCentre, double costAmount, QString& why) {
  why.clear();
  if (costCentre == 0) return FOfck->InsertBooking(record, 1);
  const QString cost = QString::number(costCentre), amount = Amount(costAmount);
  // Checked before SplitStart, so an amount that is too long never opens a split.
  if (amount.size() > 12) {
    why = QStringLiteral("Der Nettobetrag \"%1\" ist länger als 12 Zeichen").arg(amount);
    return 0;
  }
  // The steps build on each other: open, add the booking, add its cost share, close. The first
  // result that is not positive ends the sequence and is handed back.
  int r = FOfck->SplitStart(record);
  if (r <= 0) return r;
  r = FOfck->SplitInsert(record);
  if (r <= 0) return r;
  r = FOfck->SplitCostInsert(cost, amount, record);
  if (r <= 0) return r;
  // An open split is no booking: only a split that the product closed counts.
  return FOfck->SplitEnd(1, 1);
}

void TJournalTransfer::Refuse(const TJournalRecord& entry, const QString& what, const QString& why) {
  FRefused << (what.isEmpty() ? QStringLiteral("%1: %2").arg(entry.Drucknummer.trimmed(), why)
                              : QStringLiteral("%1 (%2): %3").arg(entry.Drucknummer.trimmed(), what, why));
}

// The result tells whether the main booking was posted. It stays true when only the claim fails,
// which then shows up solely in FRefused.
bool TJournalTransfer::TransferEntry(const TJournalRecord& entry, const std::optional<QString>& headText) {
  if (!FReady || !FOfck->Loaded()) return false;
  // A missing head is reported but does not stop the booking; FillBooking supplies a text instead.
  if (!headText) {
    Beep();
    Messages::ShowInformation(HeadMissingText());
  }
  TOfckBookingRecord record;
  QString why;
  if (!FillBooking(entry, headText, record, why)) {
    Refuse(entry, QString(), why);
    return false;
  }
  const double m = entry.Claim();
  // The claim cancels out, leaving total minus VAT: 1070 - 70 = 1000 in the example with a claim
  // of 120.
  const double net = (entry.Gesamtpreis - m) - (entry.Vat(FPauschal) - m);
  const int result = Book(record, entry.Kostenstelle, net, why);
  if (result <= 0) {
    Refuse(entry, QString(), why.isEmpty() ? TZR_OFCK::ErrorText(result) : why);
    return false;
  }
  // Posted only after the main booking succeeded, so no claim stands without its invoice. The cost
  // centre receives the whole claim.
  if (m != 0) {
    TOfckBookingRecord claim;
    if (!FillVatClaim(entry, claim, why)) {
      Refuse(entry, QStringLiteral("MwSt Nachforderung"), why);
    } else {
      const int r = Book(claim, entry.Kostenstelle, m, why);
      if (r <= 0) Refuse(entry, QStringLiteral("MwSt Nachforderung"), why.isEmpty() ? TZR_OFCK::ErrorText(r) : why);
    }
  }
  return true;
}

void RegisterAccountingTransfer() {
  // The factory creates a fresh object per call, which has to go through Prepare before it can
  // transfer.
  SetJournalTransferFactory([] { return std::make_unique<TJournalTransfer>(); });
}
