#pragma once
// The invoice journal entry of a booked invoice or credit note (KZ_JOU_1.DAT): customer, numbers
// and dates, net amount, VAT by rate, discount, gross total, payment terms, revenue account, cost
// centre and cost unit. A journal file that still has the earlier layout is written in that
// layout (view JOU_Table, text dates).
//
// Guarantees:
// - The document number must fit the journal's number fields (at most 9 characters); a longer
//   one books nothing and says so. DruckNr (8) and NrKey (9; 8 in the earlier layout) are cut.
// - An existing entry of the number is overwritten only after a Yes; the overwritten entry's
//   booking flags (FMerk, DMerk, OPUebernahme) start at 0 again, as every field not written does.
// - A credit note books Warenwert, the VAT amounts, Gesamtpreis and SkontoWert negative, the
//   discount RabattWert positive.
// Caveats: the plan reads the journal, the customer and the project terms; it writes nothing.

#include <QDate>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

#include "Bookings.h"
#include "PaymentTerms.h"

namespace JournalEntry {

// year x 65536 + month x 256 + day; years before 1940 counted 100 later; 0 for no date.
int32_t PackDate(const QDate& date);

// N: the credit note's number or the invoice number, trimmed.
QString DocumentNumber(const TBookingRequest& request);

struct TAmounts {
  double Net = 0, VN = 0, VR = 0, G = 0, GR = 0;
  // The rate fields; empty texts are not written.
  QString Rate1, Key1, Rate2, Key2;
  std::optional<double> MwstNachf;
};
// VatSupplement and VatRate as the part-payment entries left them.
TAmounts Amounts(const TBookingRequest& request, double vatSupplement, double vatRate);

// What the journal reads beside the request: the customer's search term and the document's
// terms (the project's of the part, of part 0, else the customer's; then as the printed texts
// state them).
struct TContext {
  QString DebKey;
  docprint::TPaymentTerms Terms;
};

// The terms fields of the entry.
struct TTermsValues {
  int FaelligTage = 0;
  QString Skonto = QStringLiteral("0");
  double SkontoWert = 0;
  int SkontoTage = 0;
};
TTermsValues Terms(const docprint::TPaymentTerms& terms, double gross);

// The revenue account: the company's, for part and down-payment invoices its Ekto7, then the
// head's, each only when neither empty nor "0".
QString RevenueAccount(const TBookingRequest& request);

// The fields of the entry in the order they are written (field, text). AuftragsDat is left out
// (and NoDate set) when the head's RechDate is no number.
std::vector<std::pair<QString, QString>> FieldValues(const TBookingRequest& request, const TContext& context,
                                                     double vatSupplement, double vatRate, bool oldLayout,
                                                     bool* noDate = nullptr);

// Plans the entry (look-ups of customer, terms and journal; the questions).
void Plan(TBookingFiles& files, const TBookingRequest& request, double vatSupplement, double vatRate,
          TBookingPlan& plan);

}  // namespace JournalEntry
