#pragma once
// The booking lines of one journal entry in the booking file BUBE.TXT, without a file or the
// engine: a single line (or, with the revenue split, one line per split line and a remainder
// line), and a VAT-claim line when the entry carries one.
//
// A line is "L" and a tab, then every field followed by a tab, then one more tab; it ends with
// CR LF and is written in Windows-1252 (Encode). The cost block (cost centre, cost unit, the
// mark "F") stands only in lines of an entry with a cost centre. Amounts are fixed-point with
// two decimals and a decimal comma. A tab, CR or LF inside a text taken from the data (the
// booking text) would shift every later field of the line: each becomes a blank.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

#include "JournalLayout.h"

// The company's values a run reads once.
struct TBookingCompany {
  int ErLoesKonto = 0;   // the company's revenue account
  int Ekto1 = 0;         // account of a split's remainder
  int Ekto2 = 0;         // account of split lines whose article has none
  int KtoMwstNach = 0;   // account of VAT claims
  bool MwStPauschal = false;
  bool Split = false;    // ErloseKtoSplitt
  std::array<double, 6> MwStSaetze{};  // [1..5]
  bool EuroKonv = false, EuroMode = false;
  double EuroKurs = 1.95583;
};

// One line of the revenue split table: the positions of one revenue account, article (empty when
// the article has no account of its own), VAT key and part invoice, summed.
struct TSplitLine {
  QChar Kind;
  int VatKey = 1;       // 1-5
  int Account = 0;
  QString Article;      // at most 15 characters
  double Quantity = 0;
  double Net = 0;
  double Vat = 0;
  int PartInvoice = 0;
};

// The split table: lines in the order their key first came; at most 100 lines. A position that
// would open a 101st line is not taken (the remainder line books its amount).
class TRevenueSplitTable {
 public:
  static constexpr int kMaxLines = 100;
  // The line key: account right-justified to 5, article to 15, VAT key to 1, part invoice as
  // two digits.
  static QString Key(const TSplitLine& line);
  // Adds quantity, net and VAT to the line of the key, or opens it. False when the table is full.
  bool Add(const TSplitLine& line);
  const std::vector<TSplitLine>& Lines() const { return FLines; }
  void Clear() {
    FLines.clear();
    FKeys.clear();
  }

 private:
  std::vector<TSplitLine> FLines;
  QStringList FKeys;
};

namespace BookingExport {

// The payment-terms code: due days, discount days and discount as two characters each; empty
// for "000000". 30/10/"2" "301020", 7/0/"2,5" "070025", 120/14/"3" "121430".
QString TermsCode(int dueDays, int discountDays, const QString& discount);
// Two decimals, decimal comma ("-119,00"); never "-0,00".
QString Amount(double value);

// Whether amounts are written in euro: chosen or the euro mode, unless the company's conversion
// is done (its amounts are euro already).
bool EuroOutput(bool chosen, const TBookingCompany& company);

// The lines of the entry (without CR LF). EuroChosen: the run's "Ausgabe in EURO". Split: the
// entry's split table (used when the company splits and it has lines). HeadText: the document
// head's Betr1, none when the head was not found.
QStringList Lines(const TJournalRecord& entry, const TBookingCompany& company, bool euroChosen,
                  const std::vector<TSplitLine>& split, const std::optional<QString>& headText);

// The lines as the file holds them: each with CR LF, in Windows-1252.
QByteArray Encode(const QStringList& lines);

}  // namespace BookingExport
