#pragma once
// The supplier-price window as its callers reach it (material, address and services windows,
// the document position band, the position calculation): one call struct with the values
// Prepare takes and the results of a take-over, and ShowLief_Preis, which creates the window,
// prepares it, shows it modally when there is something to choose, copies the results and
// frees it. A hook can stand in for the window (tests of the calling windows).
//
// Prepare's result: with the edit flag 0 the first page is read at once; the result is the
// number of rows read when the user has a choice (two or more rows), else -1 (no row, or the
// one row that was taken over without showing the window). With the edit flag 1 it is -1.

#include <QString>

#include <functional>

class QWidget;
class TVAccess;
class TLief_Preis;

// The row taken over; LiefNr is empty when nothing was taken.
struct TLiefPreisResult {
  QString ArtikelNr, LiefNr, LiefName, BestellNr, WarenGr, RabattGr;
  double Verkauf = 0;   // list price of the supplier
  double Rabatt1 = 0, Rabatt2 = 0;
  double Einkauf = 0;   // purchase price
  // The article's calculation purchase price from the supplier's purchase price (surcharge
  // factors, overhead, copper) and its sales price, both per price unit of the article.
  double KalkEK = 0;
  double VerkaufPE = 0;
  int Gelesen = 0;      // rows read into the page
};

struct TLiefPreisCall {
  // In. The caller's control supplies the copper value (field KupferWert); may be null.
  TVAccess* CallerAccess = nullptr;
  QString PreisEinheit;   // price-unit text of the article (new rows)
  QString Bezeichnung;    // article description (new rows)
  QString LiefNr;         // supplier (supplier view; in the article view the main supplier)
  QString LiefName;       // its name, for rows made in the supplier view
  QString ArtikelNr;
  int EditFlag = 1;       // 1 prices editable, 0 pick-only
  bool Currency = false;  // prices written converted by the conversion rate
  int KeyNumber = 0;      // 0 article view, 1 or 2 supplier view
  // Show the window only when Prepare gives a choice (the calculation's callers).
  bool ShowOnlyOnChoice = false;
  // Out.
  int PrepareResult = -1;
  TLiefPreisResult Result;
  bool Taken() const { return !Result.LiefNr.trimmed().isEmpty(); }
};

// Returns whether a supplier price was taken over.
bool ShowLief_Preis(QWidget* owner, TLiefPreisCall& call);

// An empty hook restores the window.
void SetLief_PreisHook(std::function<bool(QWidget* owner, TLiefPreisCall& call)> hook);

// The window while it is open (null otherwise).
extern TLief_Preis* Lief_Preis;
