/*
 * Sums the printed quantities per article in memory and later writes them as records in one
 * transaction. Reset opens a run, CollectStatistics feeds positions and their lines through Add,
 * which finds or makes an entry by its key, and WriteStatistics queues WriteNow for after the
 * output. WriteNow reads the entries only when it runs, so no Reset may come between collecting
 * and the queued write. The opened files and the head marker outlast a Reset.
 */
#include "SalesStatistics.h"

#include <cstring>

#include "BTRVIParams.h"
#include "DateTimeUtil.h"
#include "FormControll.h"
#include "LongTextStore.h"
#include "Messages.h"
#include "TVAccess.h"
#include "btrapi.h"

namespace {

constexpr int kStatFileNumber = 54;
constexpr int kHeadFileNumber = 17;

// A field the table lacks reads as 0, the same as a stored zero.
double StatFieldDouble(const TVAccess& access, const char* name) {
  const TVAField* f = access.FindField(QLatin1String(name));
  return f ? TVAFieldCodec::ToDouble(*f, access.Buffer(), access.DataLength()) : 0;
}

// Doubles go into the record as they are (no trip through text).
void PutStatDouble(TVAccess& access, const TVAField* field, double value) {
  // A field of another size than a double is left as the record image has it, so the copy cannot
  // overrun its neighbours.
  if (field && field->Size == int(sizeof value)) access.CopyToBuffer(&value, sizeof value, field->Offset);
}

QString StatFailureText(int status) {
  return QStringLiteral("Die Umsatzstatistik konnte nicht verbucht werden (Status %1).").arg(status);
}

QString StatMarkFailureText(int status) {
  return QStringLiteral("Die Umsatzstatistik wurde verbucht, konnte aber im Dokument nicht vermerkt werden (Status %1).")
      .arg(status);
}

}  // namespace

TStatPosition TStatPosition::FromRecord(const TVAccess& position) {
  TStatPosition p;
  p.Kennung = position.FieldValue(QStringLiteral("KENNUNG")).trimmed();
  p.PosKonto = position.FieldValue(QStringLiteral("POS_KONTO")).trimmed();
  p.PosBez1 = position.FieldValue(QStringLiteral("POSBEZ1")).trimmed();
  p.PosBez2 = position.FieldValue(QStringLiteral("POSBEZ2")).trimmed();
  p.Netto21 = StatFieldDouble(position, "NETTO21");
  p.Preis1 = StatFieldDouble(position, "PREIS1");
  return p;
}

TStatHead TStatHead::FromRecord(const TVAccess& head, const QString& docType) {
  TStatHead h;
  h.Konto = head.FieldValue(QStringLiteral("KONTO")).trimmed();
  h.Key = head.FieldValue(QStringLiteral("KEY")).trimmed();
  h.DayNumber = StatFieldDouble(head, "RechDate");
  // Only a Gutschrift falls back to its own date; with no date at all DayNumber stays 0 and
  // WriteRecords writes an empty Datum.
  if (h.DayNumber == 0 && docType == QLatin1String("Gutschrift")) h.DayNumber = StatFieldDouble(head, "GutschrDate");
  h.HeadPosition = head.Position();
  return h;
}

// Add never grows the array beyond this size, so the pointers Entries returns stay valid; a later
// run overwrites what they point at.
TDocStatistics::TDocStatistics() : FEntries(kMaxEntries) { StatKeys.reserve(kMaxEntries); }

// Defined here because unique_ptr needs the full TVAccess type, which the header only declares.
TDocStatistics::~TDocStatistics() = default;

bool TDocStatistics::BooksStatistics(const QString& docType) {
  static const QStringList kTypes = {QStringLiteral("Gutschrift"), QStringLiteral("Rechnung"),
                                     QStringLiteral("SchlussRech"), QStringLiteral("TeilRechnung")};
  const bool anySwitch =
      BTRVI::StatLEI || BTRVI::StatMAT || BTRVI::StatLOHN || BTRVI::StatFRM || BTRVI::StatGER || BTRVI::StatSON;
  return anySwitch && kTypes.contains(docType);
}

bool TDocStatistics::KindSwitchedOn(QChar kind) {
  switch (kind.unicode()) {
    case 'S': return BTRVI::StatLEI;
    case 'M': return BTRVI::StatMAT;
    case 'L': return BTRVI::StatLOHN;
    case 'F': return BTRVI::StatFRM;
    case 'G': return BTRVI::StatGER;
    case 'X': return BTRVI::StatSON;
    default: return false;
  }
}

void TDocStatistics::Reset(bool active, int32_t partNumber) {
  // The old entries stay in the array: an FCount of 0 hides them, and Add sets every field of a
  // slot it takes.
  StatKeys.clear();
  FCount = 0;
  StatLast = 0;
  FPartNumber = partNumber;
  FActive = active;
  FOverflowed = false;
  FOverflowReported = false;
}

int TDocStatistics::Add(const QString& key, QChar kind, const QString& account, const QString& text1,
                        const QString& text2, double quantity, double net, double price) {
  // Looked up before the room check, so a known article still adds up when the array is full. Only
  // the quantity grows, for example 2 then 3 gives 5; texts, net and price stay those of the
  // first.
  const auto it = StatKeys.constFind(key);
  if (it != StatKeys.constEnd()) {
    FEntries[size_t(*it)].Quantity += quantity;
    return *it;
  }
  if (FCount >= kMaxEntries) {
    FOverflowed = true;
    return -1;
  }
  StatEntry& e = FEntries[size_t(FCount)];
  e.Kind = kind;
  e.Account = account.left(15);
  e.Text1 = text1.left(40);
  e.Text2 = text2.left(40);
  e.Quantity = quantity;
  e.Net = net;
  e.Price = price;
  e.PartNumber = FPartNumber;
  StatKeys.insert(key, FCount);
  StatLast = FCount++;
  return StatLast;
}

void TDocStatistics::CollectStatistics(const TStatPosition& position, double quantity, const TPrintBOMLineSource& lines) {
  if (!FActive) return;
  const QString kind = position.Kennung.trimmed();
  const QChar k = kind.isEmpty() ? QChar() : kind.at(0);
  if (k != QLatin1Char('T') && !position.PosKonto.isEmpty())
    Add(kind + position.PosKonto, k, position.PosKonto, position.PosBez1, position.PosBez2, quantity,
        position.Netto21, position.Preis1);
  // Reached also by a position without an account, so its lines are still collected.
  if ((k != QLatin1Char('S') && k != QLatin1Char('X')) || !lines) return;
  TPrintBOMLine line;
  // The flag is true on the first call only, also when a line without an account is skipped; the
  // loop ends when the source returns false.
  for (bool first = true; lines(first, line); first = false) {
    const QString konto = line.Konto.trimmed();
    if (konto.isEmpty()) continue;
    const QString art = line.Art1.trimmed();
    // A line's quantity is per unit of the position: Menge1 2.5 with 4 printed adds 10. The key
    // holds all of Art1, the entry only its first letter.
    Add(art + konto, art.isEmpty() ? QChar() : art.at(0), konto, line.Bez1.trimmed(), line.Bez2.trimmed(),
        line.Menge1 * quantity, line.Preis2_1, line.UnitPrice);
  }
}

std::vector<const StatEntry*> TDocStatistics::Entries(QChar kind) const {
  std::vector<const StatEntry*> result;
  for (int i = 0; i < FCount; ++i)
    if (FEntries[size_t(i)].Kind == kind) result.push_back(&FEntries[size_t(i)]);
  return result;
}

void TDocStatistics::ReportOverflow() {
  if (!FOverflowed || FOverflowReported) return;
  FOverflowReported = true;
  Messages::ShowWarning(
      QStringLiteral("Mehr als 1000 verschiedene Artikel: weitere fehlen in Statistik und Materialbuchung."));
}

void TDocStatistics::WriteStatistics(const TStatHead& head, const TAfterOutputQueue& afterOutput) {
  if (!afterOutput) return;
  // The head is copied into the lambda, but the collection is held by pointer and must still exist
  // when the queue runs.
  afterOutput([this, head] { WriteNow(head); });
}

bool TDocStatistics::OpenFile(std::unique_ptr<TVAccess>& control, int fileNumber, int* status) {
  // A control opened by an earlier write is reused; status is set only on failure.
  if (control && control->IsOpen()) return true;
  if (!control) control = std::make_unique<TVAccess>();
  // When the control reports no error of its own, for example without a FormControll,
  // B_FILE_NOT_OPEN keeps a failure from being returned as B_NO_ERROR.
  if (!FormControll || !FormControll->OpenTable(fileNumber, control.get()) || !control->IsOpen()) {
    *status = control->Status() != B_NO_ERROR ? control->Status() : B_FILE_NOT_OPEN;
    return false;
  }
  return true;
}

int TDocStatistics::WriteRecords(const TStatHead& head, int* records) {
  TVAccess& sta = *FStat;
  const TVAField* menge = sta.FindField(QStringLiteral("Menge"));
  const TVAField* ep = sta.FindField(QStringLiteral("EP"));
  const int konto = sta.FieldNumber(QStringLiteral("Konto"));
  const int trNummer = sta.FieldNumber(QStringLiteral("TRNummer"));
  const int art = sta.FieldNumber(QStringLiteral("Art"));
  const int bez1 = sta.FieldNumber(QStringLiteral("Bez1"));
  const int bez2 = sta.FieldNumber(QStringLiteral("Bez2"));
  // The head's values are the same in every record: one record image carries them.
  const QDate date = head.DayNumber != 0 ? DateTimeUtil::ToQDate(head.DayNumber) : QDate();
  sta.ClearBuffer();
  sta.SetFieldValue(QStringLiteral("DebKonto"), head.Konto);
  sta.SetFieldValue(QStringLiteral("Datum"), date.isValid() ? date.toString(QStringLiteral("dd.MM.yyyy")) : QString());
  sta.SetFieldValue(QStringLiteral("KommNr"), head.Key);
  // A deep copy, as the loop overwrites the buffer it is taken from.
  const QByteArray image(reinterpret_cast<const char*>(sta.Buffer()), sta.RecordLength());
  for (int i = 0; i < FCount && i < kMaxEntries; ++i) {
    const StatEntry& e = FEntries[size_t(i)];
    if (e.Account.isEmpty()) break;
    // Switched-off kinds are collected all the same, since the material bookings read the
    // collection too, and are left out only here.
    if (!KindSwitchedOn(e.Kind)) continue;
    sta.CopyToBuffer(image.constData(), int(image.size()), 0);
    sta.SetFieldValue(konto, e.Account);
    sta.SetFieldValue(trNummer, QString::number(e.PartNumber));
    sta.SetFieldValue(art, QString(e.Kind));
    sta.SetFieldValue(bez1, e.Text1);
    sta.SetFieldValue(bez2, e.Text2);
    PutStatDouble(sta, menge, e.Quantity);
    PutStatDouble(sta, ep, e.Price);
    const int status = sta.Insert();
    if (status != B_NO_ERROR) return status;
    if (records) ++*records;
  }
  return B_NO_ERROR;
}

// Position 0 means there is no head to mark and counts as success. The record is read before the
// field is set, so Update writes back its other fields unchanged.
int TDocStatistics::MarkHead(int32_t headPosition) {
  if (headPosition == 0) return B_NO_ERROR;
  int status = B_NO_ERROR;
  if (!OpenFile(FHead, kHeadFileNumber, &status)) return status;
  FHead->SetPosition(headPosition);
  status = FHead->GetDirect();
  if (status != B_NO_ERROR) return status;
  FHead->SetFieldValue(QStringLiteral("Statistik"), QStringLiteral("True"));
  return FHead->Update();
}

int TDocStatistics::WriteNow(const TStatHead& head, int* records) {
  if (records) *records = 0;
  int status = B_NO_ERROR;
  if (!OpenFile(FStat, kStatFileNumber, &status)) {
    Messages::ShowError(StatFailureText(status));
    return status;
  }
  status = TLongTextStore::BeginTransaction();
  // When the transaction cannot begin, nothing is written and nothing aborted; the status falls
  // through to the message below.
  if (status == B_NO_ERROR) {
    status = WriteRecords(head, records);
    if (status == B_NO_ERROR) {
      status = TLongTextStore::EndTransaction();
    } else {
      TLongTextStore::AbortTransaction();
    }
  }
  if (status != B_NO_ERROR) {
    // WriteRecords has counted inserts that were not committed.
    if (records) *records = 0;
    Messages::ShowError(StatFailureText(status));
    ReportOverflow();
    return status;
  }
  // The mark follows the commit (inside the bookings' transaction when one is open), so that
  // the records' transaction stays on one file; a head that cannot be marked is said apart,
  // since the records are booked.
  int marked = B_NO_ERROR;
  if (FHeadMarker) {
    if (!FHeadMarker()) marked = -1;  // the marker has said why
  } else {
    marked = MarkHead(head.HeadPosition);
    if (marked != B_NO_ERROR) Messages::ShowError(StatMarkFailureText(marked));
  }
  ReportOverflow();
  return marked;
}
