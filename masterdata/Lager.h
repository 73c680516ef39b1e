// Stock per article and store: the store-list module shared by the stock window and the
// document printer's store choice, and the booking of receipts and issues with the moving
// average purchase price.

#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

class TVAccess;

// The quantities of one stock row a booking touches.
struct TStockRow {
  double Zugang = 0;
  double Abgang = 0;
  double Verbestand = 0;
  double Lagermenge = 0;
};

// The article's purchase prices a receipt moves: the average (EinkaufD) and the price of the
// last receipt (Einkauf).
struct TStockPrices {
  double Durchschnitt = 0;
  double EKPreis = 0;
};

struct TStockBooking {
  double Gesamt = 0;   // the article's total over all stores before the booking
  double Zugang = 0;   // receipt
  double Abgang = 0;   // issue
  double Preis = 0;    // purchase price entered for the receipt
};

// A row without a stock quantity shows (and counts) its available quantity.
void ApplyStockDisplayRule(TStockRow& row);

// Books receipt and issue into the row and moves the average price; pure, no file involved.
void ApplyStockBooking(TStockRow& row, TStockPrices& prices, const TStockBooking& booking);

// The stock quantity a row adds to the article's total.
double StockRowQuantity(const TStockRow& row);

TStockRow ReadStockRow(const TVAccess& lags);
// Writes the row's quantities into the buffer; false when a value does not fit.
bool WriteStockRow(TVAccess& lags, const TStockRow& row);

// Books onto the row at `position` of the stock file under a record lock, so that another
// station (or the document printing) booking the same row meanwhile loses nothing: the row is
// read again with a no-wait lock, the booking applied to the values read, written, unlocked.
// Returns the engine status (0 booked); on 84 the user is told the row is being booked
// elsewhere and nothing is booked, on any other failure the status is reported. `prices`
// change only when the booking is written.
int BookStockRow(TVAccess& lags, int position, const TStockBooking& booking, TStockPrices& prices,
                 TStockRow* booked = nullptr);

QString StockLockedText();

// LAGERKEY of a row: the store number left-aligned to 10, the article number to 15.
QString StockKey(const QString& lagerNr, const QString& article);

// The article's total over its stock rows (key 1), each row counted by StockRowQuantity.
// Moves the buffer of `lags`.
double RecalcStockTotal(TVAccess& lags, const QString& article);

// Stores the row in the buffer for the article: L_KONTO and LAGERKEY set, inserted when
// `isNew`, else updated, then read again; `position` gets its place. A row without a store
// number is not stored (-1). Every refused write is reported with its status, so that a
// caller takes a new row over as main store only on 0.
int SaveStockRow(TVAccess& lags, const QString& article, bool isNew, int* position);

class TDataModuleLager : public QObject {
 public:
  explicit TDataModuleLager(QObject* parent = nullptr);

  // The stock-file control of the user; may be null.
  TVAccess* LagerAccess = nullptr;
  // The store-list control of the user; set before ReadLagerListe.
  TVAccess* ListeAccess = nullptr;
  // One line per store: Konto padded to 10, a blank, Name.
  QStringList LagerListe;
  int MaxLager = 500;
  bool MakeOK = false;

  // Fills LagerListe from the store list; false when its first record cannot be read.
  bool ReadLagerListe();

  static QString ListLine(const QString& konto, const QString& name);
};
