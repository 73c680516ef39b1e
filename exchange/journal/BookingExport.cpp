/*
 * Turns one journal record into tab-separated booking lines and encodes them as bytes. Split
 * amounts are first gathered per account, article, VAT key and part invoice; Lines then writes one
 * line per split entry, or a single line for the whole record, and appends a VAT correction when
 * there is one. Encode is the last step, so everything before it works on Unicode text.
 */
#include "BookingExport.h"

#include <cmath>

#include "FormControll.h"
#include "TCodePages.h"

namespace {

// A text of the data made safe as one field.
QString FieldSafe(QString text) {
  // A tab would shift the columns behind it, and a line break would end the record early.
  for (QChar& c : text)
    if (c == QLatin1Char('\t') || c == QLatin1Char('\r') || c == QLatin1Char('\n')) c = QLatin1Char(' ');
  return text;
}

// Two characters of a number text: "00" for empty or 0, cut to the first two, one digit with a
// leading "0".
QString TwoDigits(int value) {
  // Negative values count as 0. 7 gives "07", 30 stays "30", 120 becomes "12".
  if (value <= 0) return QStringLiteral("00");
  const QString t = QString::number(value);
  return t.size() >= 2 ? t.left(2) : QLatin1Char('0') + t;
}

// Keeps the right end: "123456789" becomes "3456789".
QString LastSeven(const QString& text) { return text.size() > 7 ? text.right(7) : text; }

// Builds one record starting with "L". Each field brings its own tab, so an empty field still
// holds its column; Done adds one more tab, leaving the line with two at its end.
class TLine {
 public:
  TLine() : FText(QStringLiteral("L\t")) {}
  TLine& operator<<(const QString& field) {
    FText += field;
    FText += QLatin1Char('\t');
    return *this;
  }
  QString Done() { return FText + QLatin1Char('\t'); }

 private:
  QString FText;
};

}  // namespace

// Padding keeps neighbouring parts apart: account 8400, article "AB", VAT key 1 and part 3 give "
// 8400", "AB" behind 13 blanks, "1" and "03". Longer values are not cut.
QString TRevenueSplitTable::Key(const TSplitLine& line) {
  return QString::number(line.Account).rightJustified(5) + line.Article.rightJustified(15) +
         QString::number(line.VatKey).rightJustified(1) + QString::number(line.PartInvoice).rightJustified(2, QLatin1Char('0'));
}

// FKeys and FLines run in parallel, so an index found in one is valid in the other and both must
// grow together. A known key is still summed when the table is full; only a new one is refused
// with false.
bool TRevenueSplitTable::Add(const TSplitLine& line) {
  const QString key = Key(line);
  const int at = FKeys.indexOf(key);
  if (at >= 0) {
    TSplitLine& l = FLines[size_t(at)];
    l.Quantity += line.Quantity;
    l.Net += line.Net;
    l.Vat += line.Vat;
    return true;
  }
  if (int(FLines.size()) >= kMaxLines) return false;
  FLines.push_back(line);
  FKeys << key;
  return true;
}

namespace BookingExport {

// 30 days, 14 discount days and "2,5" give "301425"; a discount of "3" becomes "30". An empty
// result means no terms, and Lines then leaves currency and amount blank.
QString TermsCode(int dueDays, int discountDays, const QString& discount) {
  QString d = discount.trimmed();
  if (d.isEmpty()) {
    d = QStringLiteral("00");
  } else {
    if (d.size() > 2) d.remove(QLatin1Char(','));
    if (d.size() < 2) d += QLatin1Char('0');
  }
  const QString code = TwoDigits(dueDays) + TwoDigits(discountDays) + d;
  return code == QLatin1String("000000") ? QString() : code;
}

QString Amount(double value) {
  double v = std::round(value * 100) / 100;
  if (v == 0) v = 0;  // no "-0,00"
  return QString::number(v, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(','));
}

// EuroKonv overrides both the choice and the company's mode, so its amounts are never divided by
// the rate.
bool EuroOutput(bool chosen, const TBookingCompany& company) {
  return !company.EuroKonv && (chosen || company.EuroMode);
}

QStringList Lines(const TJournalRecord& e, const TBookingCompany& c, bool euroChosen,
                  const std::vector<TSplitLine>& split, const std::optional<QString>& headText) {
  QStringList lines;
  const bool euro = EuroOutput(euroChosen, c);
  // A missing or negative rate falls back to the fixed DM rate, which also keeps conv from
  // dividing by zero.
  const double rate = c.EuroKurs > 0 ? c.EuroKurs : 1.95583;
  auto conv = [&](double v) { return euro ? v / rate : v; };
  // Only the currency label depends on this: EuroKonv gives "EUR" without converting.
  const bool euroCurrency = euro || c.EuroMode || c.EuroKonv;
  const QString date = JournalDateText(e.DruckDatum);
  const QString number = e.Drucknummer;
  const QString terms = TermsCode(e.Faellig_Tage, e.SkontoTage, e.Skonto);
  // The claim comes off gross and VAT alike, so the net between them stays the same.
  const double claim = e.Claim();
  const double gross = e.Gesamtpreis - claim;
  const double vat = e.Vat(c.MwStPauschal) - claim;
  const QString head = headText ? FieldSafe(headText->trimmed()) : QString();

  // The cost block: cost centre, cost unit unless "0" (the number when empty), "F" (on split
  // lines only beside a cost unit).
  auto costBlock = [&](TLine& line, bool splitLine) {
    // Without a cost centre no fields are written at all, not even empty ones.
    if (e.Kostenstelle == 0) return;
    line << LastSeven(QString::number(e.Kostenstelle));
    const QString unitText = QString::number(e.Kostentraeger);
    const bool unit = unitText != QLatin1String("0");
    if (unit) line << LastSeven(unitText.isEmpty() ? number : unitText);
    if (!splitLine || unit) line << QStringLiteral("F");
  };
  // Currency and amount, empty when the terms code is.
  auto tail = [&](TLine& line, const QString& currency, double amount) {
    if (terms.isEmpty())
      line << QString() << QString();
    else
      line << currency << Amount(amount);
    line << terms;
  };
  auto entryAccount = [&]() {
    if (e.Erloeskonto != 0) return QString::number(e.Erloeskonto);
    return c.ErLoesKonto != 0 ? QString::number(c.ErLoesKonto) : QString::number(e.Erloeskonto);
  };

  // A company set to split whose record has no split entries gets the single line below.
  if (c.Split && !split.empty()) {
    const bool credit = e.Gesamtpreis < 0;
    const double sign = credit ? -1 : 1;
    const QString text = credit ? QStringLiteral("Gutschrift")
                                : (head.isEmpty() ? QStringLiteral("Ausgangsrechnung") : head);
    const QString currency = euroCurrency ? QStringLiteral("EUR") : QStringLiteral("DM");
    double sumGross = 0, sumVat = 0;
    bool first = true;
    for (const TSplitLine& s : split) {
      const double lineVat = sign * s.Vat;
      const double lineNet = sign * s.Net;
      const double lineGross = lineNet + lineVat;
      // An entry without an account takes Ekto2, then the record's account, then the company's.
      int account = s.Account;
      if (account == 0) account = c.Ekto2;
      QString accountText = account != 0 ? QString::number(account) : entryAccount();
      // Keys outside 1 to 5 use rate 1, which bounds the array index.
      const int key = s.VatKey >= 1 && s.VatKey <= 5 ? s.VatKey : 1;
      TLine line;
      // The debtor account stands on the first line only; the following ones carry "*".
      line << date << number << (first ? e.DebKonto : QStringLiteral("*")) << accountText << text
           << Amount(conv(lineGross)) << Amount(sign * c.MwStSaetze[size_t(key)]) << Amount(conv(lineVat));
      costBlock(line, true);
      line << Amount(lineNet);
      tail(line, currency, lineGross);
      lines << line.Done();
      sumGross += lineGross;
      sumVat += lineVat;
      first = false;
    }
    // Books what the split entries leave over, so the lines add up to the gross: 119,00 against
    // 100,00 gives a line of 19,00. Comparing rounded values keeps floating-point noise from
    // creating one.
    if (TForm_Controll::Round2(gross) != TForm_Controll::Round2(sumGross)) {
      const double restGross = gross - sumGross;
      const double restVat = vat - sumVat;
      TLine line;
      line << date << number << QStringLiteral("*") << (c.Ekto1 != 0 ? QString::number(c.Ekto1) : entryAccount())
           << text << Amount(conv(restGross)) << Amount(e.MwStProzent[0]) << Amount(conv(restVat));
      costBlock(line, true);
      line << Amount(restGross - restVat);
      tail(line, currency, restGross);
      lines << line.Done();
    }
  } else {
    const QString text = gross < 0 ? QStringLiteral("Gutschrift")
                                   : (head.isEmpty() ? QStringLiteral("Ausgangsrechnung") : head);
    const double g = conv(gross), v = conv(vat);
    TLine line;
    line << date << number << e.DebKonto << entryAccount() << text << Amount(g) << Amount(e.MwStProzent[0])
         << Amount(v);
    costBlock(line, false);
    line << Amount(g - v);
    tail(line, euroCurrency ? QStringLiteral("EUR") : QStringLiteral("DEM"), g - v);
    lines << line.Done();
  }

  // Follows either branch, with its amount unconverted and always in EUR. An unset or zero value
  // adds nothing.
  if (e.MwstNachf && *e.MwstNachf != 0) {
    const double m = *e.MwstNachf;
    // The year sits above the low 16 bits of the date.
    const int year = e.DruckDatum >> 16;
    const QString text = m > 0 ? QStringLiteral("MwSt-Nachforderung")
                               : (year < 2021 ? QStringLiteral("MwSt-Rückerstattung")
                                              : QStringLiteral("(G) MwSt-Nachforderung"));
    TLine line;
    line << date << number << e.DebKonto << QString::number(c.KtoMwstNach) << text << Amount(m) << QString()
         << QString();
    costBlock(line, false);
    line << QString() << QStringLiteral("EUR") << QString() << QString();
    lines << line.Done();
  }
  return lines;
}

// The last line ends in CR LF too; an empty list gives no bytes.
QByteArray Encode(const QStringList& lines) {
  QByteArray bytes;
  for (const QString& l : lines) {
    bytes += TCodePages::FromUnicode(l, TCodePages::cpAnsi);
    bytes += "\r\n";
  }
  return bytes;
}

}  // namespace BookingExport
