// Stock per article and store: the store-list module shared by the stock window and the
// document printer's store choice, and the booking of receipts and issues with the moving
// average purchase price.

#pragma once

#include <QDialog>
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

// ---- the stock window ----

class QComboBox;
class QLabel;
class QLineEdit;
class QToolButton;
class QWidget;
class TBTR_ListBox;
class TFormPosition;
class TVAText;

// "Lagerverwaltung": the stock rows of one article, opened modally by the material window.
// The caller sets the inputs after creation, shows the window modally (the modal result
// carries nothing) and reads the exchange fields afterwards.
//
// Departures a caller relies on: on opening, the main store's own row is selected (never a
// store written into another row); a booking is written under a record lock onto the row as
// stored; a new row is taken over only once it is stored; LagerGeloescht is set only when the
// main store's row was deleted, so that a caller emptying LagerPlatz on it keeps the main
// store when another row went.
class TLager : public QDialog {
  Q_OBJECT

 public:
  explicit TLager(QWidget* parent = nullptr);
  ~TLager() override;

  // ---- exchange fields ----
  QChar Aufrufart = QLatin1Char('M');
  QString ArtikelNr;       // in: M_Konto, trimmed
  QString Hauptlager;      // in: LagerPlatz, trimmed
  QString ArtikelKey, Bezeichnung1, Bezeichnung2;  // in, shown read-only
  double GesamtMenge = 0;      // in/out: total over all stores
  double EKDurchschnitt = 0;   // in/out: EinkaufD
  double EKPreis = 0;          // in/out: Einkauf, the price of the last receipt
  int GewaehltePosition = 0;   // out: position of the row taken over as main store; 0 none
  QString GewaehltesLager;     // out: its LAGERNR
  bool LagerGeloescht = false;  // out: the main store's row was deleted

  // ---- operations ----
  void SetToolbarState(int layout);
  void Suche(int keyNumber, const QString& text);
  void TakeOver();
  void RecalcTotal();
  void ApplyStore(const QString& storeNumber);
  void SetEntryColor(const QColor& color);

  // ---- actions of the buttons ----
  void AnlegenClick();
  void BuchenClick();
  void SpeichernClick();
  void NichtSpeichernClick();
  void LoeschenClick();
  void NichtLoeschenClick();
  void UebernehmenClick();
  void BeendenClick();
  void ListClick();
  // Positions the window on a stock row (what a click on its list line does).
  void GoToRow(int position);
  // Showing for the call kind; runs once, on the first show.
  void FormShow();

  // ---- state and controls, for the tests ----
  int Layout() const { return FLayout; }
  bool RowExists() const { return FRowExists; }
  bool NewRowPending() const { return FNewPending; }
  bool Booking() const { return FBooking; }
  bool DeletePending() const { return FDeletePending; }
  int CurrentRow() const { return FCurrentPos; }
  TVAccess* LAGS() const { return FLags; }
  TVAccess* LLIS() const { return FLlis; }
  TDataModuleLager* Module() const { return FModule; }
  QToolButton* Button(const QString& name) const;
  TVAText* Field(const QString& name) const;
  QComboBox* CBLager = nullptr;
  QLineEdit* EZugang = nullptr;
  QLineEdit* EAbgang = nullptr;
  QLineEdit* EEK = nullptr;
  QLineEdit* EGesamt = nullptr;
  TBTR_ListBox* BTR_ListBox1 = nullptr;
  QWidget* BookingPanel = nullptr;
  QWidget* MaterialPanel = nullptr;

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void RefreshControls();
  void ListArticleRows();
  void SelectMainStoreRow();
  void ShowTotal();
  void CBLagerChanged(int index);
  void LeaveEditLayout();

  TVAccess* FLags = nullptr;
  TVAccess* FLlis = nullptr;
  TVAccess* FListAccess = nullptr;
  TDataModuleLager* FModule = nullptr;
  TFormPosition* FPosition = nullptr;
  QList<QToolButton*> FButtons;
  QList<TVAText*> FFields;
  QLabel* FStoreName = nullptr;
  QLineEdit* FMatFields[4] = {};
  QMetaObject::Connection FComboConnection;
  int FLayout = 1;
  int FCurrentPos = 0;
  bool FRowExists = false;
  bool FNewPending = false;
  bool FBooking = false;
  bool FDeletePending = false;
  bool FShown = false;
};

struct TStockWindowCall;
// The material window's "Lager&verwaltung": the stock window on the call's inputs, shown
// modally; the exchange fields come back into the call.
void ShowStockWindow(QWidget* owner, TStockWindowCall& call);
