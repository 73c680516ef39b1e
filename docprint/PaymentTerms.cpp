/*
 * Finds the payment terms that apply to a document and writes them into its payment-term texts.
 * LookUpPaymentTerms reads the project table and falls back on CustomerTerms, which cuts the terms
 * out of fixed character positions. ExpandPlaceholders then replaces the marks in a text and
 * returns the terms as the text's own digits changed them. TermsFromText and TermsFromTexts run
 * that same expansion just for those terms, so a change to how digits are read reaches both uses.
 * Nothing is kept between calls, but a lookup moves the record position of the table passed in.
 */
#include "PaymentTerms.h"

#include "DateTimeUtil.h"
#include "GermanFormat.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "ZRFunctions.h"
#include "ZRLabel.h"
#include "btrapi.h"

namespace docprint {

namespace {

constexpr int kReplaceAll = 1 | 2;  // all occurrences, letter case ignored

// A field the table layout lacks reads as 0, so callers can't tell it from a stored 0.
double PtNumberField(const TVAccess& a, const char* name) {
  const TVAField* f = a.FindField(QLatin1String(name));
  return f ? TVAFieldCodec::ToDouble(*f, a.Buffer(), a.DataLength()) : 0;
}

// The general short form of a number with a decimal comma ("3", "2,5").
QString PtShortText(double v) { return QString::number(v, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(',')); }

QString PtDateText(const QDate& d) { return d.toString(QStringLiteral("dd.MM.yyyy")); }

// A number of one or two digits at `at`, taken out of the text; false when no digit is there.
bool PtTakeDigits(QString& text, int at, int& value) {
  if (at >= text.size() || !text[at].isDigit()) return false;
  const int n = (at + 1 < text.size() && text[at + 1].isDigit()) ? 2 : 1;
  value = GermanFormat::StrToIntDef(text.mid(at, n), 0);
  text.remove(at, n);
  return true;
}

// "#6" or "#7": every occurrence becomes the base date plus the days; digits right after the
// first occurrence give the days of all of them.
void PtReplaceDates(QString& text, const QString& mark, const QDate& base, double& days, bool asDays, QString& dueText) {
  bool first = true;
  // Each search starts again at the front; the loop ends because the inserted date holds no "#"
  // and so can't form a new mark.
  for (int at = text.indexOf(mark); at >= 0; at = text.indexOf(mark)) {
    if (first) {
      int given = 0;
      // The digits go before the mark is replaced, so `at` still points to the mark. "#614" with
      // base 01.03.2024 becomes "15.03.2024", and a later plain "#6" gets the same date.
      if (PtTakeDigits(text, at + mark.size(), given)) {
        if (asDays)
          days = given;
        else
          dueText = QString::number(given);
      }
      first = false;
    }
    // A due text that is no number adds 0 days, which prints the base date itself.
    const int add = asDays ? int(days) : GermanFormat::StrToIntDef(dueText.trimmed(), 0);
    text.replace(at, mark.size(), PtDateText(base.addDays(add)));
  }
}

}  // namespace

// Each part needs its full width: "0314" gives 3 percent and 14 days, while "03" or "031" gives 3
// percent and 0 days.
TPaymentTerms CustomerTerms(const QString& zahlung, const QString& faellig) {
  TPaymentTerms t;
  if (zahlung.size() > 1) t.Percent = GermanFormat::StrToIntDef(zahlung.left(2).trimmed(), 0);
  if (zahlung.size() >= 4) t.Days = GermanFormat::StrToIntDef(zahlung.mid(2, 2).trimmed(), 0);
  t.DueDays = faellig;
  return t;
}

TPaymentTerms LookUpPaymentTerms(TVAccess* terms, const QString& projectKey, int part, const QString& zahlung,
                                 const QString& faellig) {
  if (terms && terms->IsOpen()) {
    const QString key = projectKey.trimmed();
    // A hit leaves its record in the table's buffer, and the reads below depend on that. Key and
    // part number are compared again after the read, so only a row of exactly this project and
    // part counts.
    auto find = [&](int partNo) {
      terms->ClearBuffer();
      terms->SetIndexNumber(0);
      terms->SetFieldValue(QStringLiteral("KommNr"), key);
      terms->SetFieldValue(QStringLiteral("TRNummer"), QString::number(partNo));
      return terms->GetEqual() == B_NO_ERROR && terms->FieldValue(QStringLiteral("KommNr")).trimmed() == key &&
             int(PtNumberField(*terms, "TRNummer")) == partNo;
    };
    // The order matters: the part's own row wins, and the row of part 0 is read only when that
    // fails or `part` is not positive.
    if ((part > 0 && find(part)) || find(0)) {
      TPaymentTerms t;
      t.Percent = PtNumberField(*terms, "SkontoProz");
      t.Days = PtNumberField(*terms, "SkontoTage");
      // Going through qint64 drops a fraction, so the due days become a plain whole number such as
      // "30".
      t.DueDays = QString::number(qint64(PtNumberField(*terms, "FaelligTage")));
      t.FromProject = true;
      return t;
    }
  }
  return CustomerTerms(zahlung, faellig);
}

TPaymentTextResult ExpandPlaceholders(const QString& text, const TPaymentTextInput& input) {
  TPaymentTextResult r;
  r.Text = text;
  r.Terms = input.Terms;
  if (text.trimmed().isEmpty()) return r;
  QString& s = r.Text;
  TPaymentTerms& t = r.Terms;
  const double percent = t.Percent;
  // With 2 percent of 1000 the discount is 20, and "#4" shows 980. A percent of 0 or less gives no
  // discount, so "#4" shows the full amount.
  const double discount = percent > 0 ? 0.01 * input.AmountDue * percent : 0;
  auto replace = [&](const char* mark, const QString& value) {
    const QString m = QLatin1String(mark);
    if (s.contains(m, Qt::CaseInsensitive)) s = ZRFunctions::ReplaceText(s, m, value, kReplaceAll);
  };
  replace("#1", PtShortText(t.Days));
  replace("#2", PtShortText(percent));
  replace("#3", ZRLabel::FormatNumber(QStringLiteral("###,###.##"), discount));
  replace("#4", ZRLabel::FormatNumber(QStringLiteral("##,###,###.##"), input.AmountDue - discount));
  replace("#5", PtDateText(input.BaseDate));
  QString unusedDue;
  // `t` refers to the result's terms, so digits found after "#6" or "#7" are stored there as well
  // as used for the date. The two unused variables only fill the parameter that the other mark
  // needs.
  PtReplaceDates(s, QStringLiteral("#6"), input.BaseDate, t.Days, true, unusedDue);
  double unusedDays = 0;
  PtReplaceDates(s, QStringLiteral("#7"), input.BaseDate, unusedDays, false, t.DueDays);

  // The letter order must match the indexes of CostTypeTotals: "#LN" reads [0][0] and "#FM" reads
  // [2][1].
  static const char kTypes[] = "LMFGS";
  static const char kValues[] = "NMB";
  for (int type = 0; type < 5; ++type)
    for (int value = 0; value < 3; ++value) {
      const QString mark = QString(QLatin1Char('#')) + QLatin1Char(kTypes[type]) + QLatin1Char(kValues[value]);
      // The marks are built in capitals, so the text is raised to capitals for the test only; the
      // flag is set just for marks really present.
      if (!s.toUpper().contains(mark)) continue;
      r.CostPlaceholder = true;
      s = ZRFunctions::ReplaceText(s, mark,
                                   GermanFormat::FormatFloat(QStringLiteral("0.00"),
                                                             input.CostTypeTotals[size_t(type)][size_t(value)]),
                                   kReplaceAll);
    }
  return r;
}

TPaymentTerms TermsFromText(const QString& text, const TPaymentTerms& terms) {
  // The expansion itself decides, so the journal can never differ from the printed text.
  TPaymentTextInput in;
  in.Terms = terms;
  // Only the terms are returned, so a fixed valid date and amounts of 0 do no harm.
  in.BaseDate = QDate(2000, 1, 1);
  return ExpandPlaceholders(text, in).Terms;
}

TPaymentTerms TermsFromTexts(const QStringList& texts, const TPaymentTerms& terms) {
  TPaymentTerms out = terms;
  // Each text starts from the given terms, not from the previous result: after "#614", a later
  // text without digits brings the original days back.
  for (const QString& text : texts)
    if (!text.trimmed().isEmpty()) out = TermsFromText(text, terms);
  return out;
}

QDate PaymentBaseDate(const QString& docType, double rechDate, const QDate& today) {
  static const QStringList kInvoices{QStringLiteral("Rechnung"), QStringLiteral("SchlussRech"),
                                     QStringLiteral("TeilRechnung"), QStringLiteral("AbschlRech")};
  if (kInvoices.contains(docType)) {
    // The whole part is the day and a fraction is dropped; day 0 counts as not set. Document types
    // must match the list exactly, including letter case.
    if (int(rechDate) != 0) {
      const QDate d = DateTimeUtil::ToQDate(double(int(rechDate)));
      if (d.isValid()) return d;
    }
  }
  return today;
}

QString PlaceholderWarningText(bool percentagePositions, bool groupSurcharges) {
  // With neither flag set the wording is that for group surcharges alone, so at least one should
  // be true.
  const QString what = percentagePositions && groupSurcharges
                           ? QStringLiteral("Prozentpositionen und Titelzu-/abschlägen")
                       : percentagePositions ? QStringLiteral("Prozentpositionen")
                                             : QStringLiteral("Titelzu-/abschlägen");
  return QStringLiteral(
             "Es wird darauf hingewiesen, dass die über Platzhalter ermittelten Projektgesamtbestandteile\r\n"
             "für Lohn, Material, Fremdleistung oder Geräte durch die gleichzeitige Verwendung\r\nvon ") +
         what +
         QStringLiteral(" verfälscht werden.\r\n\r\nDer Zu- bzw. Abzug wird in die Summe des Kalkulationsanteils "
                        "\"Sonstiges\" eingerechnet.");
}

}  // namespace docprint
