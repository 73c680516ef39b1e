#pragma once
// What the new-project window ("Dokumentendaten") and the project explorer share, apart from
// their widgets and from the engine: the pricing defaults a new head starts with, what a picked
// customer fills in (payment code, VAT rates), the gross wage, the surcharge table's cells, the
// position step check, the required-fields message, the head's kind letter, the free customer
// number search, the next payment-terms row number and the explorer's tree texts.
//
// Guarantees:
// - Everything here is a pure function of its arguments (the customer-number search asks its
//   caller whether a number is taken), so both windows and their tests see one rule.
// - Numbers are compared as numbers, never as texts ("9000" is below "10000").
// - The customer-number search is bounded: it tries each number of the range at most once.
// - A failed look-up for the last payment-terms row gives no row number at all, never 0 (0 is
//   the project's own terms, which only the new project head writes).

#include <QDate>
#include <QString>
#include <QVariant>
#include <QVector>

#include <functional>
#include <optional>
#include <utility>

class TProjectHeadLogic {
 public:
  // The company values a new head's defaults come from.
  struct TCompanyValues {
    double MittelLohn = 0;        // net wage per hour, all three levels
    double Fakt[5][3] = {};       // factor of cost type c (Lohn .. Sonstiges) on level l
    double MwStS[5] = {};         // the company's VAT rates 1..5
    int Zeilenabstand = 0;        // position step
    double NK_P_Direkt = 0;       // wage overhead percent
    double NK_DM_Allgem = 0;      // wage overhead value
  };
  using TFieldValues = QVector<std::pair<QString, QVariant>>;

  // The head fields every show of the new-project window writes, in writing order.
  static TFieldValues HeadDefaults(const TCompanyValues& company);

  // Net wage + net wage x percent / 100 + value.
  static double GrossWage(double netWage, double percent, double value);

  // The payment values a customer's `Zahlung` code and `Faellig` give: the first two characters
  // are the cash-discount percent, the third and fourth its days ("0314": 3 %, 14 days).
  struct TPayment {
    double SkontoProz = 0;
    int SkontoTage = 0;
    int FaelligTage = 0;
    // Whether the project gets its own payment-terms row.
    bool Any() const { return SkontoProz != 0 || SkontoTage != 0 || FaelligTage != 0; }
  };
  static TPayment PaymentFromCustomer(const QString& zahlung, const QString& faellig);

  // The two VAT rates of a head for the customer's `MWST` code (empty counts as 1).
  struct TVat {
    double MwSt = 0;
    double MwSt7 = 0;
  };
  static TVat VatForCustomer(const QString& mwstCode, const TCompanyValues& company);

  // Surcharge table cells "Abzug von" and "Prozent": ticked exactly when the field reads "False".
  static bool SurchargeCellTicked(const QString& fieldValue);
  static QString SurchargeFieldValue(bool ticked);

  // The position step must be a whole number from 1 to 50.
  static bool PositionStepValid(const QString& text);
  static QString PositionStepMessage();

  // Weiter's required fields: the project number, "Plz / Ort:", "Kunden-Nr." and the name line
  // `Anschrift12` chooses (1 "Name1:", else "Name2:").
  struct TRequired {
    QString ProjNr, Ort, Konto, Name1, Name2;
    int Anschrift12 = 1;
  };
  static bool RequiredFilled(const TRequired& fields);
  static QString RequiredFieldsMessage(int anschrift12);

  // Everything Weiter checks before it writes anything, in its order; the first problem's message,
  // or "" when Weiter may go on (whether the document number belongs to another head is the
  // caller's last check). A failed check writes nothing, so a refused Weiter leaves no payment
  // terms of a project that was never made.
  struct TWeiterInput {
    QString PosAbstand;
    TRequired Required;
    bool WartungMode = false;
    bool FromFaultService = false;
    bool NumberPanelShown = false;
    int DocKind = 0;  // the pressed type button (0 none)
    QString DocNumber;
  };
  static QString WeiterProblem(const TWeiterInput& in);

  // `KennZ` of a new head by document kind 0..5 (4: "w" for a maintenance invoice, else "r").
  static QString KennZForKind(int docKind, bool wartungMode);
  // The head field that holds the document number of a kind ("" for the project only).
  static QString NumberFieldForKind(int docKind);
  // "Angebot", "Auftrag", "Rechnung" for kinds 1..4 (the taken-number message), else "".
  static QString KindWord(int docKind);
  static QString ProjectTakenMessage(const QString& projNr);
  static QString DocumentTakenMessage(int docKind, const QString& number);

  // A new customer is stored when its number lies from 10000 up to but excluding 70000.
  static bool CustomerNumberStorable(const QString& number);

  // The free customer number of standard mode: `highest` is the highest customer number at or
  // below `bis` (nullopt when there is none); `taken` tells whether a customer has a number.
  // Returns the number as text, or "-1" when the range has none free. `progress` is called with
  // each number tried while searching the range from `von` upward.
  static QString FreeCustomerNumber(std::optional<qint64> highest, qint64 von, qint64 bis,
                                    const std::function<bool(qint64)>& taken,
                                    const std::function<void(qint64)>& progress = {});

  // The row number a new payment-terms row of a project gets. `status` is the engine's answer to
  // the look-up of the project's last row at or below 41; `foundKommNr`/`foundTRNummer` the row it
  // landed on. Not found (4, 9) or another project's row: 1. Any other failure: nullopt.
  static std::optional<int> NextTermNumber(int status, const QString& projectKey,
                                           const QString& foundKommNr, int foundTRNummer);

  // The explorer's line of a part-payment record (`R_ART` "A", "T", "S"); "" for any other kind.
  static QString PartPaymentLine(int count, const QString& rArt, const QString& reDatum,
                                 const QString& rechnNr, double amount);
  // The explorer's line of a linked document.
  static QString DocumentNodeText(bool fileExists, const QString& name, const QString& kategorie,
                                  const QDate& datum, const QString& betr1);
  // The date helper: a new document date fills an empty building start with that date + 14.
  static QDate BuildingStartFor(const QDate& documentDate);
};
