#pragma once
// The open-items window's rows and balance, without a display: read from the program's open-items
// file (KZ_OP_1.DAT) or from the accounting product through its driver (TZR_OFCK). The window
// (OPAnzeigen.h) shows what this holds; every message goes through the message helper.
//
// - At most MaxRows rows, in key order of the file (document date, then number) or in the order
//   the driver delivers them.
// - The file's items are those of the account's side only: "A" for a customer ('D', kind 4), "E"
//   for a supplier ('K', kind 2); a customer and a supplier with the same account number never
//   see each other's items.
// - The file's balance is the sum of what is still outstanding (Nochoffen) of the rows shown.

#include <QChar>
#include <QString>
#include <QVector>

class TVAccess;
class TZR_OFCK;
class QWidget;

struct TOpenItemRow {
  QString BelegNr;     // document number, at most 10 characters
  QString BelegDatum;  // document date "dd.mm.yyyy" (empty: none)
  QString Faellig;     // due date
  double Brutto = 0;
  double Ausstand = 0;  // outstanding
  QString Waehrung;    // at most 4 characters
  QString BuText;      // booking text, at most 40 characters
  double Zahlbetrag = 0;  // paid
  QString MahnDatum;   // dunning date
};

class TOPShowLogic {
 public:
  static constexpr int MaxRows = 1000;

  // 4 for 'D', 2 for 'K', 0 for anything else.
  static int KindOf(QChar kind);
  static QString NoItemsText() { return QStringLiteral("Keine offene Posten gefunden!"); }
  static QString NoProductText() {
    return QStringLiteral("Balvoren nicht gefunden oder OFCK (Treiber) nicht installiert!");
  }
  // A day count as "dd.mm.yyyy"; empty for 0 and for values that are no date.
  static QString DateText(double dayCount);
  // An amount text of the driver ("1.234,56", blank = 0).
  static double AmountOf(const QString& text);

  int Client = 0;
  int Kind = 0;
  QString Account;
  QVector<TOpenItemRow> Rows;
  bool HasItems = true;  // something to show

  // The balance: from the file both values (EuroSaldo divided by the rate before the company's
  // conversion to the euro); from the driver the text it gives (EuroSaldoText, blank: none).
  double DMSaldo = 0;
  double EuroSaldo = 0;
  QString EuroSaldoText;
  bool SaldoShown = false;

  // The rows of the account from the open file (key 0). True when something is to be shown;
  // otherwise the message "Keine offene Posten gefunden!" was given.
  bool LoadFromFile(TVAccess& op);
  // The rows from the driver. Usable turns false when the driver does not fit the product (the
  // message shown); the window then no longer uses it.
  bool LoadFromAccounting(TZR_OFCK& ofck, bool& usable);
  // "&Mandant": the driver's client list; a client chosen (or the list cancelled) loads the rows
  // again. ClientName receives the name of a client chosen.
  bool ChangeClient(TZR_OFCK& ofck, QWidget* window, bool& usable, QString& clientName);
};
