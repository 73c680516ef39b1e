#pragma once
// The payment terms of a printed document and the placeholders of its payment-term texts:
// "#1" discount days, "#2" discount percent, "#3" discount amount, "#4" amount after the
// discount, "#5" base date, "#6" discount date ("#6nn": nn discount days), "#7" due date
// ("#7nn": nn due days) and the cost-type values "#LN" ... "#SB" (wage, material, external
// services, equipment, other; net, VAT, gross), letter case ignored.
//
// The terms come from the project's payment terms (KZ_ZBD_1.DAT) of the part invoice, else of
// part 0, else from the customer's Zahlung ("0314": 3 %, 14 days) and Faellig texts.
//
// Guarantees:
// - ExpandPlaceholders and TermsFromText read the digits after "#6" and "#7" the same way, so
//   the terms a text prints are the terms TermsFromText gives for it (the journal stores what
//   the customer reads).
// - Unreadable numbers count as 0 (customer texts, digits, due days); nothing raises.
// - Dates are "dd.mm.yyyy"; amounts use the masks "###,###.##" ("#3") and "##,###,###.##"
//   ("#4"), cost-type values "0.00", all with a decimal comma.

#include <QDate>
#include <QString>
#include <QStringList>

#include <array>

class TVAccess;

namespace docprint {

// Terms of one document.
struct TPaymentTerms {
  double Percent = 0;   // discount percent
  double Days = 0;      // discount days
  QString DueDays;      // due days as text
  bool FromProject = false;  // found in the project's payment terms
};

// The customer's terms: Zahlung characters 1-2 the percent (0 when they are no number),
// characters 3-4 the days; Faellig the due days.
TPaymentTerms CustomerTerms(const QString& zahlung, const QString& faellig);
// The project's terms of the part (KommNr = trimmed project key, TRNummer = part), else of
// part 0, else the customer's. `terms` may be null or closed (the customer's then).
TPaymentTerms LookUpPaymentTerms(TVAccess* terms, const QString& projectKey, int part, const QString& zahlung,
                                 const QString& faellig);

// The terms a text states: `terms` with the discount days of digits after the first "#6" and
// the due days of digits after the first "#7" (one or two digits each).
TPaymentTerms TermsFromText(const QString& text, const TPaymentTerms& terms);
// The same over the selected payment-term texts of a run: the terms of the last non-empty one
// (the terms stay as given when all are empty).
TPaymentTerms TermsFromTexts(const QStringList& texts, const TPaymentTerms& terms);

// The base date of the due dates: the invoice date (RechDate, a day number) for the invoice
// types when it is set, else `today`.
QDate PaymentBaseDate(const QString& docType, double rechDate, const QDate& today);

// The cost-type totals: [type][value], type 0-4 wage, material, external services, equipment,
// other; value 0-2 net, VAT, gross.
using TCostTypeTotals = std::array<std::array<double, 3>, 5>;

struct TPaymentTextInput {
  TPaymentTerms Terms;   // as looked up
  double AmountDue = 0;
  QDate BaseDate;
  TCostTypeTotals CostTypeTotals{};
};

struct TPaymentTextResult {
  QString Text;
  TPaymentTerms Terms;        // the terms the text printed (digits after "#6"/"#7" applied)
  bool CostPlaceholder = false;  // a cost-type placeholder was replaced
};

// Expands every placeholder of the text (an empty or blank text comes back unchanged with the
// terms as given).
TPaymentTextResult ExpandPlaceholders(const QString& text, const TPaymentTextInput& input);

// The warning shown once per run when cost-type placeholders meet percentage positions or
// title surcharges.
QString PlaceholderWarningText(bool percentagePositions, bool groupSurcharges);

}  // namespace docprint
