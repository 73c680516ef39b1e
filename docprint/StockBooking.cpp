/*
 * Turns the material entries of a booked document into planned writes: for each material found an
 * optional movement record, a change of one stock row and a change of the material's own record,
 * then one mark for the whole document. Nothing is written here; new records are built in the
 * table buffers and copied out as images, changes are kept as lambdas that do their arithmetic on
 * the record handed to them. The mark is looked up before the walk, because the answer to its
 * question can end the planning before a write is added, and its own write is added last.
 */
#include "StockBooking.h"

#include <QDate>
#include <QStringList>

#include "FormControll.h"
#include "JournalEntry.h"
#include "Lager.h"
#include "Messages.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "ZRControlsLogic.h"

namespace {

// v starts at 0, which is the result when ParseNumber leaves it untouched.
double StockNumber(const TVAccess& a, int field) {
  double v = 0;
  TVAFieldCodec::ParseNumber(a.FieldValue(field).trimmed(), v);
  return v;
}

// The result is SetFieldValue's own; the change lambda in Plan turns a false into the name of the
// field that failed.
bool PutStockNumber(TVAccess& a, int field, double v) {
  return a.SetFieldValue(field, TVAFieldCodec::FormatNumber(v, 15));
}

// Text that does not parse gives an invalid QDate, so callers test isValid() before they use it.
QDate StockDate(const QString& text) {
  QDate d;
  return ZRDate::ParseText(text.trimmed(), d) ? d : QDate();
}

// The year sits above bit 16, the month in the next 8 bits, the day in the lowest 8: 132645647 is
// 0x07E8030F, that is 2024, 3, 15. A packed 0 is no valid date and gives an empty text.
QString UnpackedDateText(int32_t packed) {
  const QDate d(packed >> 16, (packed >> 8) & 0xFF, packed & 0xFF);
  return d.isValid() ? ZRDate::Format(d) : QString();
}

// The stock row of the material in the store; its position, 0 when there is none.
int32_t FindStockRow(TVAccess& lag, const QString& article, const QString& store) {
  // The buffer is cleared first so that nothing of the row read before gets into the search key.
  lag.ClearBuffer();
  lag.SetFieldValue(QStringLiteral("L_KONTO"), article);
  lag.SetFieldValue(QStringLiteral("LAGERNR"), store);
  lag.SetIndexNumber(3);
  if (lag.GetEqual() != 0) return 0;
  return lag.Position();
}

// A hit leaves the mark in the buffer of dbl; Plan takes its image and position from there
// straight afterwards. The part number belongs to the search, so part 2 of an invoice does not
// find the mark of part 1.
bool FindMark(TVAccess& dbl, const QString& kommNr, const QString& number, int32_t part) {
  dbl.ClearBuffer();
  dbl.SetFieldValue(QStringLiteral("KommNr"), kommNr);
  dbl.SetFieldValue(QStringLiteral("BelegNr"), number);
  dbl.SetFieldValue(QStringLiteral("TRNummer"), QString::number(part));
  dbl.SetFieldValue(QStringLiteral("Art"), QStringLiteral("M"));
  dbl.SetIndexNumber(0);
  return dbl.GetEqual() == 0;
}

}  // namespace

namespace StockBooking {

QString ChosenStore(const TBookingRequest& r) {
  return r.StandardStore ? QString() : r.StoreText.left(10).trimmed();
}

QString PositionText(const StatEntry& e) { return (e.Text1 + QLatin1Char(' ') + e.Text2).left(80); }

// Three early ends differ: without r.Material nothing is planned, a table that cannot be had sets
// Cancelled, and a No to the repeat question returns with Cancelled untouched.
void Plan(TBookingFiles& files, const TBookingRequest& r, TBookingPlan& plan) {
  if (!r.Material) return;
  TVAccess* mat = files.Material();
  TVAccess* lag = files.Stock();
  TVAccess* dbl = files.Marks();
  const bool movements = r.Company.DirectMatNKalk && r.DocType == QLatin1String("Rechnung");
  // A null bel also means "no movement records" in the loop; it counts as a failure only when
  // movements are wanted.
  TVAccess* bel = movements ? files.Movements() : nullptr;
  if (!mat || !lag || !dbl || (movements && !bel)) {
    plan.Cancelled = true;
    return;
  }
  const QString key = r.Head.Key.trimmed();
  const QString n = JournalEntry::DocumentNumber(r);
  // A document without a number is marked under its project key instead.
  const QString number = n.isEmpty() ? key : n;
  const int32_t bookedOn = JournalEntry::PackDate(StockDate(r.BookingDate));

  // The mark of the document: a reprint asks before the stock goes down again.
  const bool marked = FindMark(*dbl, key, number, r.PartNumber);
  QByteArray markStored;
  int32_t markAt = 0;
  if (marked) {
    markStored = TBookingPlan::RecordOf(*dbl);
    markAt = dbl->Position();
    // The mark holds its date as a packed number in decimal text, as written further down from
    // bookedOn.
    const int32_t before = dbl->FieldValue(QStringLiteral("BuchDatum")).trimmed().toInt();
    if (!Messages::AskYesNo(QStringLiteral("Das Material von Beleg \"%1\" wurde schon am %2 vom Lager gebucht.\r"
                                           "Nochmal buchen?")
                                .arg(number, UnpackedDateText(before))))
      return;
  }

  const QDate booking = StockDate(r.BookingDate);
  // The month selects the turnover column, UmsatzJ3 for a booking in March; without a valid
  // booking date the current month is used.
  const int month = booking.isValid() ? booking.month() : QDate::currentDate().month();
  const QDate headDate = StockDate(r.Head.Datum);
  const QString store = ChosenStore(r);
  const int fMKonto = mat->FieldNumber(QStringLiteral("M_Konto"));
  const int fMenge = mat->FieldNumber(QStringLiteral("Umsatzmenge"));
  const int fMonth = mat->FieldNumber(QStringLiteral("UmsatzJ%1").arg(month));
  const int fStock = mat->FieldNumber(QStringLiteral("Lagermenge"));
  const int fLKonto = lag->FieldNumber(QStringLiteral("L_KONTO"));
  const int fLagerNr = lag->FieldNumber(QStringLiteral("LAGERNR"));
  QStringList missing;

  const int count = int(std::min<size_t>(r.Entries.size(), size_t(kMaxEntries)));
  for (int i = 0; i < count; ++i) {
    const StatEntry& e = r.Entries[size_t(i)];
    // This test comes before the one for the kind, so an entry without an account ends the walk
    // even if it is no material, while other kinds with an account are just passed over.
    if (e.Account.isEmpty()) break;
    if (e.Kind != QLatin1Char('M')) continue;
    mat->ClearBuffer();
    mat->SetFieldValue(fMKonto, e.Account);
    mat->SetIndexNumber(0);
    if (mat->GetEqual() != 0) {
      missing << e.Account;
      continue;
    }
    // Key, position and own store are taken now, because the next entry reuses the buffer of mat.
    // The key as stored, not as entered, is what SameRecord compares later.
    const QString article = mat->FieldValue(fMKonto).trimmed();
    const int32_t matAt = mat->Position();
    const QString ownStore = mat->FieldValue(QStringLiteral("LagerPlatz")).trimmed();
    const double q = e.Quantity;
    const double price = e.Net;

    if (bel) {
      const QString bez1 = mat->FieldValue(QStringLiteral("Bezeichn")).trimmed();
      const QString bez2 = mat->FieldValue(QStringLiteral("Bez2")).trimmed();
      bel->ClearBuffer();
      TBookingFields f(*bel);
      f.Text("KundenNr", r.Head.Konto.trimmed());
      f.Text("ProjektNr", key);
      f.Text("BelegNr", r.Head.RechnNr.trimmed());
      f.Text("Monat", headDate.isValid() ? QStringLiteral("%1").arg(headDate.month(), 2, 10, QLatin1Char('0')) : QString());
      // The movement is dated by the document's head, not by the booking date; an invalid head
      // date leaves month and dates empty.
      const QString date = headDate.isValid() ? ZRDate::Format(headDate) : QString();
      f.Text("Datum", date);
      f.Text("Kennung", QStringLiteral("M"));
      if (!e.Account.trimmed().isEmpty()) {
        f.Text("KontoNr", e.Account.trimmed());
        f.Text("KtoBez1", bez1.left(30));
        f.Text("KtoBez2", bez2.left(30));
      } else {
        f.Text("KtoBez1", e.Text1.left(30));
        f.Text("KtoBez2", e.Text2.left(30));
      }
      f.Text("PosBez", PositionText(e));
      f.Amount("Menge", q);
      f.Amount("EinzelPreis", price);
      f.Amount("GesamtPreis", q * price);
      f.Amount("ZulProz", 0);
      f.Amount("Zulage", 0);
      f.Text("BuchDatum", date);
      f.Text("AnlageDatum", date);
      f.Text("Zeitgebucht", QStringLiteral("1"));
      if (!f.Check(plan)) return;
      TBookingWrite w;
      w.File = bel;
      // The image has to be copied here, since the next entry clears this buffer.
      w.Image = TBookingPlan::RecordOf(*bel);
      plan.Writes.push_back(std::move(w));
    }

    // The chosen store is tried first, then the material's own LagerPlatz. rowStore follows the
    // store actually used, for SameRecord; with no row in either, only the material record is
    // changed.
    int32_t rowAt = store.isEmpty() ? 0 : FindStockRow(*lag, article, store);
    QString rowStore = store;
    if (rowAt == 0) {
      rowStore = ownStore;
      rowAt = FindStockRow(*lag, article, ownStore);
    }
    if (rowAt != 0) {
      TBookingWrite w;
      w.Kind = TBookingWrite::bwChange;
      w.File = lag;
      w.Position = rowAt;
      w.SameRecord = [article, rowStore, fLKonto, fLagerNr](const TVAccess& a) {
        return a.FieldValue(fLKonto).trimmed() == article && a.FieldValue(fLagerNr).trimmed() == rowStore.trimmed();
      };
      // An empty result means success, otherwise it names the field that could not be written.
      w.Change = [q](TVAccess& a) {
        TStockRow row = ReadStockRow(a);
        TStockPrices prices;
        TStockBooking issue;
        issue.Abgang = q;
        ApplyStockBooking(row, prices, issue);
        return WriteStockRow(a, row) ? QString() : QStringLiteral("LAGERMENGE");
      };
      plan.Writes.push_back(std::move(w));
    }

    TBookingWrite m;
    m.Kind = TBookingWrite::bwChange;
    m.File = mat;
    m.Position = matAt;
    m.SameRecord = [article, fMKonto](const TVAccess& a) { return a.FieldValue(fMKonto).trimmed() == article; };
    // For 3 pieces at 12.50, Umsatzmenge rises by 3, the month's column by 37.50, and Lagermenge
    // falls by 3. A material listed twice gets two such changes, each adding to the record it is
    // given.
    m.Change = [q, price, fMenge, fMonth, fStock](TVAccess& a) {
      if (!PutStockNumber(a, fMenge, StockNumber(a, fMenge) + q)) return QStringLiteral("Umsatzmenge");
      if (!PutStockNumber(a, fMonth, StockNumber(a, fMonth) + TForm_Controll::Round2(q * price)))
        return a.FieldAt(fMonth) ? a.FieldAt(fMonth)->Name : QStringLiteral("UmsatzJ");
      if (!PutStockNumber(a, fStock, StockNumber(a, fStock) - q)) return QStringLiteral("Lagermenge");
      return QString();
    };
    plan.Writes.push_back(std::move(m));
  }

  // A repeated booking starts from the stored mark, so fields not set below keep their content,
  // and it replaces that record instead of adding a second one.
  if (marked)
    dbl->CopyToBuffer(markStored.constData(), int(markStored.size()), 0);
  else
    dbl->ClearBuffer();
  TBookingFields f(*dbl);
  f.Text("KommNr", key);
  f.Text("BelegNr", number);
  f.Text("TRNummer", QString::number(r.PartNumber));
  f.Text("Art", QStringLiteral("M"));
  f.Text("BuchDatum", QString::number(bookedOn));
  f.Text("Benutzer", r.User.left(15));
  if (!f.Check(plan)) return;
  TBookingWrite w;
  w.File = dbl;
  w.Image = TBookingPlan::RecordOf(*dbl);
  if (marked) {
    w.Kind = TBookingWrite::bwReplace;
    w.Position = markAt;
    w.Seen = markStored;
  }
  plan.Writes.push_back(std::move(w));

  if (!missing.isEmpty()) {
    const QString text =
        QStringLiteral("Nicht gefundenes Material wurde nicht vom Lager gebucht: %1").arg(missing.join(QStringLiteral(", ")));
    // The text is captured by value because it is shown only after Plan has returned.
    plan.AfterCommit.push_back([text] { Messages::ShowWarning(text); });
  }
}

}  // namespace StockBooking
