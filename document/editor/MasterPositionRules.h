#pragma once
// The rules by which the page editor turns catalogue records and imported lines into positions
// and bill-of-materials lines, apart from every table and window: the free position's fields, the
// service number as position number, the wage price of a copied service line, the imported
// position numbers, the quantity per position unit, and the sums a bill of materials adds to or
// removes from its position.
//
// Guarantees: every function is pure. Numbers come back as values; the caller writes them.

#include <QString>

#include <utility>
#include <vector>

// ---- free positions (kind blank or "I") ----

// The head's values a free position takes over, by level 1..3 (index 0 unused).
struct TFreePositionHead {
  QString DrStat;
  bool FestOn[4] = {};
  double AngebLohn[4] = {};
  double Faktor[6][4] = {};  // [t 1..5][l 1..3]
};

struct TFreePositionInput {
  QChar Kind;  // blank or "I"
  QString Konto, EM, Text1, Text2, KontoVLA;
  double Quantity = 0, NetPrice = 0, SalesPrice = 0, Time = 0;
};

// Field name and text in the order written (numbers in German notation).
using TFieldWrites = std::vector<std::pair<QString, QString>>;

// The position fields of a free position, without the long text: KZ, StatDr, Pos_Konto,
// KontoVLA, the level fields, for "I" KENNUNG "S" and the time, then Menge01, EM, PosBez1,
// PosBez2, MwSt. Lines gives the two short-text lines.
TFieldWrites FreePositionFields(const TFreePositionInput& in, const TFreePositionHead& head,
                                std::pair<QString, QString>* lines = nullptr);
// The two short-text lines: a blank kind splits Text1 at its first carriage return (both parts
// trimmed), "I" takes Text1 and Text2 as they are.
std::pair<QString, QString> FreePositionLines(QChar kind, const QString& text1, const QString& text2);

// The quantity a found catalogue record gets: 1 for 0.
double FoundQuantity(double quantity);
// The unit: a single blank for an empty one.
QString PositionUnit(const QString& em);

// The number text of a service taken with its number: the number itself up to 10 characters;
// longer, the part after its first "." (empty without one); without take, empty.
QString ServiceNumberText(const QString& serviceKonto, bool take);

// A service line's wage price at one level when the price is not kept in the position and the
// line is no wage line: time × rate / 60 with rate = stdLohn + stdLohn × gemKosten / 100 +
// gemKostenDM; false (price kept) when the rate is 0.
bool BomLineWagePrice(double zeit, double stdLohn, double gemKosten, double gemKostenDM, double* price);

// ---- the bill-of-materials import ----

// The number an imported line names, as the run compares it: without dotted numbering every
// "." removed.
QString ImportLineNumber(const QString& posNumber, bool dotted);
// The number looked up: while longer than 10 characters its first "." is removed. False when it
// is still longer than 10 (no "." left): such a line counts as not found.
bool ImportSearchNumber(const QString& number, QString* search);
// The line quantity per unit of the position: lineQuantity ÷ positionQuantity when both are not
// 0, else the line quantity.
double ImportLineQuantity(double lineQuantity, double positionQuantity);

// The values of one level that a bill of materials changes.
struct TBomLevel {
  double Netto[6] = {};  // NETTO<t><l>, t 1..5
  double Zeit = 0;       // ZEIT1<l>
  double StdLohn = 0;    // STDLOHN<l>
};
struct TBomSums {
  double Sum[6] = {};  // the cost types' sums, t 1..5
  double Time = 0;     // minutes
};
struct TBomHead {
  double AngebLohn = 0;  // ANGEBLOHN<l>
  double GemKosten = 0;
  double GemKostenDM = 0;
  bool StlPreisInPos = false;
};
// The wage rate worked back from a bill of materials: Round2(sum1 × 60 ÷ time − gemKostenDM) ÷
// (gemKosten + 100) × 100. False (the rate is kept) when sum1 or time is 0, or when gemKosten is
// −100 (the division has no value).
bool DerivedWageRate(double sum1, double time, double gemKostenDM, double gemKosten, double* rate);
// Adds ('+') or removes ('-') the sums on one level. Removing changes only the cost types that
// are not 0; adding falls back to the head's wage when the time ends at 0 and no rate is kept.
void ApplyBomSumsToLevel(TBomLevel& level, const TBomSums& sums, const TBomHead& head, QChar operation);

// A number in German notation as the record fields take it ("12,5").
QString GermanNumber(double value);
