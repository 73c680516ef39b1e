/*
 * Reads and writes the quantities of stock rows, books receipts and issues into them, and lists
 * the stores for selection. BookStockRow is the path of a booking: it reads the row under a lock,
 * converts its fields to a TStockRow, lets the pure arithmetic change that copy, and writes it
 * back. The functions share the buffer of the passed TVAccess, so a call to one moves or
 * overwrites the record another caller had loaded there.
 */
#include "Lager.h"

#include "Messages.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "btrapi.h"

namespace {

double NumberField(const TVAccess& a, const char* name) {
  double v = 0;
  TVAFieldCodec::ParseNumber(a.FieldValue(QString::fromLatin1(name)).trimmed(), v);
  return v;
}

bool PutNumber(TVAccess& a, const char* name, double v) {
  return a.SetFieldValue(QString::fromLatin1(name), TVAFieldCodec::FormatNumber(v, 11));
}

}  // namespace

void ApplyStockDisplayRule(TStockRow& row) {
  // Run before a booking so that both quantities start level: with Lagermenge 0, Verbestand 5 and
  // a receipt of 3, both end at 8. Without it Lagermenge would become 3 and hide the older stock.
  if (row.Lagermenge == 0) row.Lagermenge = row.Verbestand;
}

double StockRowQuantity(const TStockRow& row) {
  return row.Lagermenge != 0 ? row.Lagermenge : row.Verbestand;
}

void ApplyStockBooking(TStockRow& row, TStockPrices& prices, const TStockBooking& b) {
  if (b.Zugang != 0) {
    row.Zugang += b.Zugang;
    row.Verbestand += b.Zugang;
    row.Lagermenge += b.Zugang;
    // An article without an average yet starts from its last purchase price.
    double a = prices.Durchschnitt != 0 ? prices.Durchschnitt : prices.EKPreis;
    const double t = b.Gesamt;
    const double z = b.Zugang;
    if (t > 0 && z + t < 0) {
      // an issue-heavy correction leaves the average as it was
    } else if (t < 0) {
      // With a negative total there is no stock to weigh, so the receipt's price becomes the
      // average.
      a = b.Preis;
    } else if (z + t != 0) {
      // Weighted by quantity: 10 in stock at 2.00 and a receipt of 5 at 3.50 give (17.50 + 20.00)
      // / 15 = 2.50. A sum of zero skips this branch, which avoids the division by zero and keeps
      // the average.
      a = (z * b.Preis + a * t) / (z + t);
    }
    prices.Durchschnitt = a;
    prices.EKPreis = b.Preis;
  }
  if (b.Abgang != 0) {
    row.Abgang += b.Abgang;
    row.Verbestand -= b.Abgang;
    row.Lagermenge -= b.Abgang;
  }
}

TStockRow ReadStockRow(const TVAccess& lags) {
  TStockRow r;
  r.Zugang = NumberField(lags, "ZUGANG");
  r.Abgang = NumberField(lags, "ABGANG");
  r.Verbestand = NumberField(lags, "VERBESTAND");
  r.Lagermenge = NumberField(lags, "LAGERMENGE");
  return r;
}

bool WriteStockRow(TVAccess& lags, const TStockRow& row) {
  bool ok = PutNumber(lags, "ZUGANG", row.Zugang);
  // The call stands before "&& ok" so that the remaining fields are still written after one has
  // failed.
  ok = PutNumber(lags, "ABGANG", row.Abgang) && ok;
  ok = PutNumber(lags, "VERBESTAND", row.Verbestand) && ok;
  ok = PutNumber(lags, "LAGERMENGE", row.Lagermenge) && ok;
  return ok;
}

QString StockLockedText() {
  return QStringLiteral("Lagerbestand wird gerade an einem anderen Arbeitsplatz gebucht!");
}

int BookStockRow(TVAccess& lags, int position, const TStockBooking& booking, TStockPrices& prices,
                 TStockRow* booked) {
  lags.SetPosition(position);
  int status = lags.GetDirect(200);
  if (status == B_RECORD_IN_USE) {
    Messages::ShowWarning(StockLockedText());
    return status;
  }
  if (status != 0) {
    Messages::ShowError(QStringLiteral("Lagerbestand konnte nicht gelesen werden (Status %1)!").arg(status));
    return status;
  }
  TStockRow row = ReadStockRow(lags);
  ApplyStockDisplayRule(row);
  // The prices move in a copy, which reaches the caller only after Update has succeeded.
  TStockPrices moved = prices;
  ApplyStockBooking(row, moved, booking);
  if (!WriteStockRow(lags, row)) {
    lags.Unlock(0);
    Messages::ShowError(QStringLiteral("Lagerbestand passt nicht in das Lagerfeld!"));
    return -1;
  }
  status = lags.Update();
  // Unlocked before the status is examined, so the record is not held while an error message waits
  // for the user.
  lags.Unlock(0);
  if (status != 0) {
    Messages::ShowError(QStringLiteral("Lagerbestand konnte nicht gespeichert werden (Status %1)!").arg(status));
    return status;
  }
  prices = moved;
  if (booked) *booked = row;
  return 0;
}

QString StockKey(const QString& lagerNr, const QString& article) {
  // Longer numbers are cut, so the key has a fixed 25 characters and the article part starts at
  // position 10.
  return lagerNr.trimmed().leftJustified(10, QLatin1Char(' '), true) +
         article.trimmed().leftJustified(15, QLatin1Char(' '), true);
}

double RecalcStockTotal(TVAccess& lags, const QString& article) {
  const QString nr = article.trimmed();
  lags.ClearBuffer();
  lags.SetFieldValue(QStringLiteral("L_KONTO"), nr);
  lags.SetIndexNumber(1);
  double total = 0;
  // Key order keeps an article's rows together, so the loop can stop at the first row of another
  // article.
  for (int s = lags.GetGreaterOrEqual(); s == 0 && lags.FieldValue(QStringLiteral("L_KONTO")).trimmed() == nr;
       s = lags.GetNext())
    total += StockRowQuantity(ReadStockRow(lags));
  return total;
}

int SaveStockRow(TVAccess& lags, const QString& article, bool isNew, int* position) {
  const QString lagerNr = lags.FieldValue(QStringLiteral("LAGERNR")).trimmed();
  if (lagerNr.isEmpty()) {
    Messages::ShowWarning(QStringLiteral("Ohne Lagernummer wird kein Lager gespeichert!"));
    return -1;
  }
  lags.SetFieldValue(QStringLiteral("L_KONTO"), article.trimmed());
  lags.SetFieldValue(QStringLiteral("LAGERKEY"), StockKey(lagerNr, article));
  const int status = isNew ? lags.Insert() : lags.Update();
  // Only an insert gets the message about an existing store; the same status on an update is
  // reported as a general failure.
  if (status == B_DUPLICATE_KEY_VALUE && isNew) {
    Messages::ShowError(QStringLiteral("Für dieses Lager gibt es schon einen Bestand des Artikels (Status %1)!").arg(status));
    return status;
  }
  if (status != 0) {
    Messages::ShowError(QStringLiteral("Lager konnte nicht gespeichert werden (Status %1)!").arg(status));
    return status;
  }
  if (position) *position = lags.Position();
  return 0;
}

TDataModuleLager::TDataModuleLager(QObject* parent) : QObject(parent) {}

QString TDataModuleLager::ListLine(const QString& konto, const QString& name) {
  return konto.leftJustified(10, QLatin1Char(' ')) + QLatin1Char(' ') + name;
}

bool TDataModuleLager::ReadLagerListe() {
  // Cleared first, so a failed read leaves an empty list and no old stores.
  LagerListe.clear();
  if (!ListeAccess) return false;
  ListeAccess->ClearBuffer();
  int status = ListeAccess->GetFirst();
  if (status != 0) return false;
  for (; status == 0; status = ListeAccess->GetNext()) {
    const QString konto = ListeAccess->FieldValue(QStringLiteral("Konto")).trimmed();
    if (konto.isEmpty()) continue;
    LagerListe << ListLine(konto, ListeAccess->FieldValue(QStringLiteral("Name")).trimmed());
  }
  return true;
}
