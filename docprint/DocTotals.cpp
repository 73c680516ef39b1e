// The document totals of a print run: the walk over the positions, the nets, discount and
// deductions, VAT and gross, then the earlier parts, the VAT change, the gross deductions and
// retention, the VAT in the remainder and the amount due.
#include "DocTotals.h"

#include <cmath>

#include "BTRVIParams.h"
#include "DocBandPercent.h"
#include "DocTotalsMath.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "GermanFormat.h"
#include "TVAccess.h"
#include "TVAFieldCodec.h"

namespace {

double TotR2(double v) { return TForm_Controll::Round2(v); }

bool TotDocIs(const QString& docType, std::initializer_list<const char*> types) {
  for (const char* t : types)
    if (docType == QLatin1String(t)) return true;
  return false;
}

// A text field holds its digits as characters, so its number has to be parsed; other field types
// are decoded from the record's bytes. TotNumberAt and HeadNumber both branch on this.
bool TotIsTextField(const TVAField& f) {
  return f.Type == TVAFieldType::String || f.Type == TVAFieldType::LString || f.Type == TVAFieldType::ZString;
}

// A numeric field by index straight from the record (a text field is read as a number text).
double TotNumberAt(const TVAccess& view, int index) {
  const TVAField* f = view.FieldAt(index);
  if (!f) return 0;
  if (TotIsTextField(*f)) {
    double v = 0;
    // Text that is no number counts as 0 without a message here, whereas HeadNumber tells the user
    // about it once.
    return GermanFormat::TryStrToFloat(view.FieldValue(index), v) ? v : 0;
  }
  return TVAFieldCodec::ToDouble(*f, view.Buffer(), view.DataLength());
}

// The trimmed text of a field by index.
QString TotTextAt(const TVAccess& view, int index) { return index < 0 ? QString() : view.FieldValue(index).trimmed(); }

// "True" of a logical field (or its text).
bool TotIsTrue(const QString& text) { return text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0; }
// Not the opposite of TotIsTrue: an empty field is neither. A position with an empty NACHTRAG is
// therefore left out with or without the supplement filter, and a deduction with an empty
// VomBrutto is taken from neither net nor gross.
bool TotIsFalse(const QString& text) { return text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0; }

// Statuses whose costs enter the cost split. Status 1 is missing here and is also not one of the
// no-line statuses 3 and 7, so its line counts in the net while its costs do not enter L, M, F or
// G.
bool TotPricedStatus(int s) { return s == 0 || s == 2 || s == 4 || s == 5 || s == 6; }

// One computation over the context.
class TTotalsComputation {
 public:
  // V, O and B are copies made at this moment, while T and Fkt refer to the live objects. A value
  // changed during the computation, such as the head VAT rate, has to be fetched again through
  // C.RunValues().
  explicit TTotalsComputation(TTotalsContext& c)
      : C(c), T(c.Totals()), Fkt(c.DBFKT()), V(c.RunValues()), O(c.Options()), B(c.BandState()) {}

  void Run();

 private:
  // --- head access ---
  QString HeadText(const QString& field) const { return Fkt.FieldValue(field).trimmed(); }
  // Reads a number from the head record, including amounts an earlier step has just written there.
  // A missing or empty field gives 0.
  double HeadNumber(const QString& name);
  // Stores an amount in the head buffer and clears the slot's NonZeroTotals flag when it comes out
  // as 0. A later non-zero amount with the same slot does not set the flag again. This class sets
  // buffer fields but does not update the record itself.
  void WriteAmount(const char* field, int slot, double value);
  bool DocIs(std::initializer_list<const char*> types) const { return TotDocIs(V.DocType, types); }
  double Euro(double v) const { return O.EuroOutput ? TotR2(v / BTRVI::EuroKurs) : v; }

  // --- first half ---
  void WalkPositions();
  void DownPaymentParts();
  void NetOfDocument();
  void CostTypes();
  void Discount();
  void NetDeductions();
  void NetRetention();
  void FinalNetsAndVat();
  // --- second half ---
  void EarlierParts();
  // Works on the record now in zahl's buffer, so it must be called before the next read moves on.
  void ApplyAdjustmentRule(const TVAccess& zahl);
  void SupplementAndRefund();
  void VatChangeMode();
  void GrossDeductions();
  void GrossRetention();
  void RemainderVat();
  void CopperAndTerms();
  void Bookings();

  TTotalsContext& C;
  TDocTotals& T;
  TVAccess& Fkt;
  const TTotalsRunValues V;
  const TTotalsOptions O;
  const TTotalsBandState B;

  // Working amounts.
  double N = 0, R = 0;
  // Indexed by part number 0 to 40, the normal rate apart from the reduced one. TotNorm and TotRed
  // below hold the same split for the whole document.
  std::array<double, 41> PartNorm{}, PartRed{};
  double TotNorm = 0, TotRed = 0;
  // Cost sums over the positions, taken from elements 0 to 3 of the position's costs; the copper
  // surcharge goes into M. CostTypes writes them to Brutto11 to Brutto41.
  double L = 0, M = 0, F = 0, G = 0;
  double StartGrossForJournal = 0;  // the journal's amount before the earlier parts
};

double TTotalsComputation::HeadNumber(const QString& name) {
  const int index = Fkt.FieldNumber(name);
  if (index < 0) return 0;
  const TVAField* f = Fkt.FieldAt(index);
  if (f && !TotIsTextField(*f)) return TVAFieldCodec::ToDouble(*f, Fkt.Buffer(), Fkt.DataLength());
  const QString text = Fkt.FieldValue(index).trimmed();
  if (text.isEmpty()) return 0;
  double v = 0;
  if (GermanFormat::TryStrToFloat(text, v)) return v;
  // The flag outlives the reset in Run, so a head with several bad fields, or a second
  // computation, does not show the message again.
  if (!T.MalformedNumberReported) {
    T.MalformedNumberReported = true;
    C.Message(QStringLiteral("Der Wert \"%1\" im Feld %2 des Dokumentkopfs ist keine Zahl; er wird als 0 gerechnet.")
                  .arg(text, name));
  }
  return 0;
}

void TTotalsComputation::WriteAmount(const char* field, int slot, double value) {
  const DocTotalsMath::THeaderAmount a = DocTotalsMath::HeaderAmountText(value);
  if (!a.NonZero && slot >= 1 && slot <= TDocTotals::kSlots) T.NonZeroTotals[size_t(slot)] = false;
  Fkt.SetFieldValue(QString::fromLatin1(field), a.Text);
}

// The steps hand the running amounts on through N, R and T.Gross, and some read back head fields
// written before them, so their order is part of the calculation. Swapping discount and
// deductions, for example, would change the base of the percentages.
void TTotalsComputation::Run() {
  // Every field afresh, but the summary flags, which belong to the run, and the once-per-run
  // warning; all slots true until an amount written with them rounds to 0.
  const TSummaryFlags summary = T.Summary;
  const bool warned = T.MalformedNumberReported;
  T = TDocTotals();
  T.Summary = summary;
  T.MalformedNumberReported = warned;
  T.TotalsComputed = true;
  T.NonZeroTotals.fill(true);
  T.NonZeroTotals[0] = false;

  WalkPositions();
  // Has to stand between the walk, whose part sums it replaces, and NetOfDocument, which chooses
  // among those sums.
  if (V.DocType == QLatin1String("AbschlRech")) DownPaymentParts();
  NetOfDocument();
  CostTypes();
  Discount();
  NetDeductions();
  NetRetention();
  FinalNetsAndVat();

  EarlierParts();
  SupplementAndRefund();
  VatChangeMode();
  GrossDeductions();
  GrossRetention();
  RemainderVat();
  CopperAndTerms();
  Bookings();
  // Comes after Bookings so that the collected statistics are still there while the booking hook
  // runs.
  if (V.BookStatistics || V.BookMaterial) C.ReleaseStatCollection();
  // Replaces the value EarlierParts worked out by the amount before any gross deduction or
  // retention: with LessPayments on, a gross of 1190 and earlier parts of 500 give 690.
  T.GrossAfterPayments = StartGrossForJournal - T.Partial;
}

// ---- first half ----

void TTotalsComputation::WalkPositions() {
  // Adds up the lines of the selected positions by part and by VAT rate, and their costs by type.
  // The field numbers are looked up once before the loop, because the loop then reads by index for
  // each position.
  TVAccess& pos = C.DBPOS();
  const int iKz = pos.FieldNumber(QStringLiteral("KZ"));
  const int iNachtrag = pos.FieldNumber(QStringLiteral("NACHTRAG"));
  const int iStat = pos.FieldNumber(QStringLiteral("STATDR"));
  const int iEm = pos.FieldNumber(QStringLiteral("EM"));
  const int iMwst = pos.FieldNumber(QStringLiteral("MWST"));
  // Keeps the field name built below within PREIS1 to PREIS3.
  const int level = std::clamp(V.PrintLevel, 1, 3);
  const int iPreis = pos.FieldNumber(QStringLiteral("PREIS") + QString::number(level));
  const int pn = V.PartNumber;
  // The part arrays have no element for a number outside 0 to 40; such a part's lines go into the
  // document sum alone.
  const bool partInRange = pn >= 0 && pn <= 40;
  // Copper is added separately only when it is in use and not already included in the prices;
  // otherwise it would be counted twice.
  const bool copperOn = BTRVI::MitCU && !BTRVI::Kupferinkl;
  const bool copperInLines = O.CopperInPrice && copperOn;
  std::array<double, 41> partQ{};

  // From the chain's true first element, as the print walks: a first element left stale by an
  // insert in front of it would leave the elements before it out of the totals.
  int32_t first = int32_t(HeadNumber("ERSTEPOS"));
  // A stored 0 means there is no first element, so the search is skipped and 0 is handed to the
  // walker.
  if (first != 0) first = FindFirstElement(Fkt, pos, HeadText(QStringLiteral("KEY")));
  TChainWalker walk(pos, first, HeadText(QStringLiteral("KEY")));
  while (walk.Next()) {
    const QString kz = TotTextAt(pos, iKz);
    const QChar kind = kz.isEmpty() ? QLatin1Char(' ') : kz.at(0);
    if (kind != QLatin1Char('P')) continue;
    if (!C.IsPositionSelected(kind, walk.Position())) continue;

    const QString nachtrag = TotTextAt(pos, iNachtrag);
    // The filter works both ways: with OnlySupplements just the supplements count, without it just
    // the ordinary positions. A supplement is thus never part of a normal document's sum.
    const bool include = (TotIsTrue(nachtrag) && O.OnlySupplements) || (TotIsFalse(nachtrag) && !O.OnlySupplements);
    const int s = int(TotNumberAt(pos, iStat));
    const bool reduced = TotTextAt(pos, iMwst) == QLatin1String("3");

    // The quantity belongs to the position the walk stands on, so it must be fetched before the
    // walk moves on.
    const double q = C.PartQuantity(pn);
    // A line of the position's own part, into that part's sum and the document's.
    auto addOwnPart = [&](double amount) {
      if (partInRange) (reduced ? PartRed : PartNorm)[size_t(pn)] += amount;
      (reduced ? TotRed : TotNorm) += amount;
    };
    QString em = TotTextAt(pos, iEm);
    if (em.isEmpty()) em = QStringLiteral(" ");
    // A percentage position with status 1, 3 or 7 does not enter here and goes through the
    // ordinary path below, where 3 and 7 give a line of 0.
    if (IsPercentUnit(em) && TotPricedStatus(s)) {
      // Neither the supplement filter nor the cost split applies to a percentage position.
      addOwnPart(TotR2(0.01 * B.PercentageBases.value(docband::PercentageKey(pos), 0.0) * q));
      continue;
    }

    // Unit costs are converted and rounded before they are multiplied, as is the unit price below,
    // so that the euro sums are built from rounded euro unit prices.
    TPositionCosts c = C.CalcPositionPrice(level);
    if (O.EuroOutput)
      for (double& v : c) v = TotR2(v / BTRVI::EuroKurs);
    const double ep = Euro(TotNumberAt(pos, iPreis));
    double copper = 0;
    if (copperInLines) {
      // Converted once per position, however many parts it is summed over.
      copper = TForm_Controll::CalcPositionCopperSurcharge(&pos, C.DBMAT(), C.DBSTK(), level, V.CopperValue).Surcharge;
      copper = Euro(copper);
    }
    // The surcharge is rounded for the quantity before it joins the line, which is then rounded
    // again as a whole. The same cu(x) goes into the line and into M, so copper does not turn up
    // in the remainder Brutto51.
    auto cu = [&](double x) { return copperInLines ? TotR2(copper * x) : 0.0; };

    const bool noLine = s == 3 || s == 7 || !include;
    const bool costs = TotPricedStatus(s) && include;
    auto addCosts = [&](double x) {
      L += TotR2(c[0] * x);
      M += TotR2(c[1] * x + cu(x));
      F += TotR2(c[2] * x);
      G += TotR2(c[3] * x);
    };
    // With TRMengen the position's quantity is used for its own part alone; no earlier part is
    // looked at, and the part sum and document sum grow by the same line.
    if (BTRVI::TRMengen) {
      if (costs) addCosts(q);
      addOwnPart(noLine ? 0.0 : TotR2(ep * q + cu(q)));
      continue;
    }
    double sum = 0;
    // Runs from part 1, so for part 0 the loop does nothing and the line reaches the document sum
    // alone. NetOfDocument takes TotNorm and TotRed for part 0 for that reason.
    const int parts = std::min(pn, 40);
    for (int i = 1; i <= parts; ++i) {
      // Quantities 2, 3 and 5 at a price of 10 in part 3 give part sums of 20, 30 and 50. The
      // document sum below gets 100 when cumulative and 50 when not.
      partQ[size_t(i)] = i == pn ? q : C.PartQuantity(i);
      sum += partQ[size_t(i)];
      const double line = noLine ? 0.0 : TotR2(ep * partQ[size_t(i)] + cu(partQ[size_t(i)]));
      (reduced ? PartRed : PartNorm)[size_t(i)] += line;
    }
    const double qq = V.Cumulative && pn > 0 ? sum : q;
    // Rounded once on the whole quantity, so it can differ from the part lines added up: 0.333 for
    // one piece in each of two parts gives 0.33 + 0.33 = 0.66, but 0.67 here.
    const double line = noLine ? 0.0 : TotR2(ep * qq + cu(qq));
    (reduced ? TotRed : TotNorm) += line;
    if (costs) addCosts(qq);
  }
  // A chain that runs into a foreign element, a failed read or a cycle still yields totals from
  // the positions read so far. TotalsIncomplete then makes Bookings return before anything is
  // booked.
  if (walk.End() == TChainWalker::ceForeign) {
    T.TotalsIncomplete = true;
    C.Message(walk.BrokenText() + QStringLiteral("\rDie Summen sind unvollständig; der Beleg wird nicht verbucht."));
  } else if (walk.End() == TChainWalker::ceReadFailed || walk.End() == TChainWalker::ceCycle) {
    T.TotalsIncomplete = true;
    C.Message(QStringLiteral("Das Dokument konnte nicht vollständig gelesen werden (Status %1).\r"
                             "Die Summen sind unvollständig; der Beleg wird nicht verbucht.")
                  .arg(walk.Status()));
  }
}

// For a down-payment invoice the amounts come from the WERT of the invoice text records, not from
// the positions, so the part sums of the walk are cleared first. The values count at the normal
// rate.
void TTotalsComputation::DownPaymentParts() {
  TotNorm = 0;
  PartNorm.fill(0);
  PartRed.fill(0);
  TVAccess& text = C.DBTEXT();
  const QString key = HeadText("KEY");
  const int parts = std::min(V.PartNumber, 40);
  for (int i = 1; i <= parts; ++i) {
    // A part without a text record adds nothing; the parts after it are still read.
    if (!FindInvoiceTextRecord(text, key, i)) continue;
    const double wert = Euro(TotNumberAt(text, text.FieldNumber(QStringLiteral("WERT"))));
    PartNorm[size_t(i)] += wert;
    // Without Cumulative, TotNorm stays 0, so NetOfDocument falls back to the sum of this one
    // part.
    if (V.Cumulative) TotNorm += wert;
  }
}

// Chooses between the document sum and the sum of the current part. A final invoice takes the
// document sum when cumulative, the other invoice types with TRMengen as well.
void TTotalsComputation::NetOfDocument() {
  double nPrime = 0, rPrime = 0;
  if ((DocIs({"Rechnung", "AbschlRech", "TeilRechnung"}) && (V.Cumulative || BTRVI::TRMengen)) ||
      (V.DocType == QLatin1String("SchlussRech") && V.Cumulative)) {
    nPrime = TotNorm;
    rPrime = TotRed;
  }
  const int pn = std::clamp(V.PartNumber, 0, 40);
  for (int i = 0; i <= pn; ++i) {
    PartNorm[size_t(i)] = TotR2(PartNorm[size_t(i)]);
    PartRed[size_t(i)] = TotR2(PartRed[size_t(i)]);
  }
  // EarlierParts reads this flag: unless the document is a final invoice, payments are deducted
  // only when the cumulative sum was taken here.
  T.CumulativeTaken = nPrime != 0;
  if (T.CumulativeTaken) {
    N = TotR2(nPrime);
    R = TotR2(rPrime);
  } else {
    N = V.PartNumber >= 0 && V.PartNumber <= 40 ? PartNorm[size_t(V.PartNumber)] : 0;
    R = V.PartNumber >= 0 && V.PartNumber <= 40 ? PartRed[size_t(V.PartNumber)] : 0;
  }
  // Part 0 means there is no division into parts, so the document sum replaces whatever was chosen
  // above.
  if (V.PartNumber == 0) {
    N = TotNorm;
    R = TotRed;
  }
  // The surcharges belong to no position line and are added once, at the normal rate, after the
  // choice of sum.
  N += B.SurchargeSum;
}

// Runs before Discount, so the split shows the amounts before any discount. The shared slot 1 is
// cleared as soon as one of the five is 0.
void TTotalsComputation::CostTypes() {
  WriteAmount("Brutto11", 1, L);
  WriteAmount("Brutto21", 1, M);
  WriteAmount("Brutto31", 1, F);
  WriteAmount("Brutto41", 1, G);
  // The remainder makes the five fields add up to the net: 1000 less 400, 300, 100 and 50 leaves
  // 150. It also takes up surcharges and percentage positions, which have no cost split.
  const double other = N + R - L - M - F - G;
  WriteAmount("Brutto51", 1, other);
  T.CostTypeTotals = DocTotalsMath::CostTypeTotals({L, M, F, G, other}, HeadNumber("GRRABATT1"), HeadNumber("MWST"));
}

void TTotalsComputation::Discount() {
  WriteAmount("Summe01", 1, N + R);
  // Provisional for these two types, since NetRetention may read it back; FinalNetsAndVat writes
  // the final value.
  if (DocIs({"Auftrag", "Angebot"})) WriteAmount("AufwNetto", 1, N);
  if (O.Discount) {
    const DocTotalsMath::TDiscount d = DocTotalsMath::Discount(N, R, HeadNumber("GRRABATT1"));
    WriteAmount("Summe02", 2, d.Amount());
    N = d.Net;
    R = d.Net7;
    WriteAmount("Summe03", 3, N + R);
  } else {
    // NetRetention also uses this flag to tell whether Summe03 holds a net after discount.
    T.NonZeroTotals[2] = false;
  }
}

void TTotalsComputation::NetDeductions() {
  // The base is fixed before the loop so that the percentages do not build on each other: 2 % and
  // 3 % of 1000 take 20 and 30, not 20 and 29.40.
  const double netAfterDiscount = N + R;
  const double reducedAfterDiscount = R;
  const bool apply = DocIs({"Rechnung", "SchlussRech"}) ||
                     ((V.Cumulative || BTRVI::TRMengen) && DocIs({"AbschlRech", "TeilRechnung"})) ||
                     (DocIs({"Angebot", "Auftrag"}) && O.Deductions);
  if (!apply) return;
  bool any = false;
  for (int k = 1; k <= 4; ++k) {
    const QString p = QStringLiteral("BWV%1_").arg(k);
    // Deductions from the gross are left for GrossDeductions, which tests the same field for
    // "True".
    if (!TotIsFalse(HeadText(p + QLatin1String("VomBrutto")))) continue;
    const double wert = HeadNumber(p + QLatin1String("Wert"));
    double& d = T.NetDeduction[size_t(k)];
    double& dr = T.NetDeductionReduced[size_t(k)];
    if (TotIsFalse(HeadText(p + QLatin1String("ProzJN")))) {
      // A fixed amount has no reduced-rate share; dr stays 0 and the whole amount comes off N.
      d = TotR2(wert);
    } else {
      // With 800 in N and 200 in R, 2 % gives d = 20 and dr = 4, so N loses 16 and R loses 4.
      d = TotR2(wert * 0.01 * netAfterDiscount);
      dr = TotR2(wert * 0.01 * reducedAfterDiscount);
    }
    T.DeductionSnapshot.NetDeduction[size_t(k)] = d;
    // The whole deduction comes off the net; its reduced-rate share is taken from R and given
    // back to N, so the two rates together lose exactly the printed amount.
    N -= d - dr;
    R -= dr;
    if (d != 0) any = true;
  }
  if (any) {
    T.NetAfterRetention = T.NetAfterDeductions = N + R;
    T.DeductionSnapshot.NetAfterRetention = T.DeductionSnapshot.NetAfterDeductions = N + R;
  }
}

void TTotalsComputation::NetRetention() {
  // Base 0 takes the retention from the net, base 1 from the gross in GrossRetention, so one run
  // does not take it twice.
  if (O.Retention && B.RetentionBase == 0 && !DocIs({"Rechnung", "SchlussRech", "Angebot", "Auftrag"})) {
    const double p = HeadNumber("SICHERHEIT");
    // Each rate's share is rounded by itself, and Summe04 is the sum of the two, so it matches
    // exactly what N and R lose.
    const double sN = TotR2(0.01 * N * p);
    const double sR = TotR2(0.01 * R * p);
    WriteAmount("Summe04", 4, sN + sR);
    N -= sN;
    R -= sR;
    WriteAmount("Summe05", 5, N + R);
    T.NetAfterRetention = T.DeductionSnapshot.NetAfterRetention = N + R;
    return;
  }
  // Without a net retention Summe05 is still filled, from the net after discount or, with no
  // discount, from the head's net fields.
  T.NonZeroTotals[4] = false;
  if (T.NonZeroTotals[2])
    WriteAmount("Summe05", 5, HeadNumber("Summe03"));
  else
    WriteAmount("Summe05", 5, HeadNumber("AufwNetto") + HeadNumber("AufwNetto7"));
}

void TTotalsComputation::FinalNetsAndVat() {
  // From here on N and R are final: discount, deductions and retention must be off before the VAT
  // is worked out.
  WriteAmount("AufwNetto7", 21, R);
  WriteAmount("AufwNetto", 22, N);
  WriteAmount("Summe13", 13, N);
  const DocTotalsMath::TTaxAndGross t = DocTotalsMath::TaxAndGross(N, R, HeadNumber("MWST"), HeadNumber("MWST7"));
  WriteAmount("AufWMwSt7", 23, t.Vat7);
  T.VatRate = HeadNumber("MWST");
  T.VatNormal = t.Vat;
  WriteAmount("ProzBrutto", 6, T.VatNormal);
  WriteAmount("Summe06", 6, T.VatNormal);
  T.VatAmount = T.VatNormal;
  T.Net = t.Net;
  WriteAmount("AufwBrutto", 25, t.Gross);
  WriteAmount("AufwBrutto7", 24, t.Gross7);
  // Two gross values go on from here: GrossUnrounded stays as a base for gross percentages, while
  // T.Gross is the running amount that payments, deductions and retention reduce.
  WriteAmount("Summe07", 7, t.GrossUnrounded);
  T.GrossUnrounded = t.GrossUnrounded;
  T.Gross = t.Total;
}

// ---- second half ----

void TTotalsComputation::ApplyAdjustmentRule(const TVAccess& zahl) {
  // An entry with R_ART "N" discards the nets and points collected so far. The VAT sums, the seen
  // flags and SupplementBase are kept.
  if (zahl.FieldValue(QStringLiteral("R_ART")).trimmed() != QLatin1String("N")) return;
  T.PaidNet16 = 0;
  T.VatSupplement = 0;
  T.SupplementPoints = 0;
  T.PaidNet19 = 0;
  T.RefundPoints = 0;
}

void TTotalsComputation::EarlierParts() {
  if (O.LessPayments) T.GrossAfterPayments = T.Gross;
  // Kept before any payment comes off, because Run derives the final GrossAfterPayments from it.
  StartGrossForJournal = T.GrossAfterPayments;
  if (!((DocIs({"Rechnung", "AbschlRech", "TeilRechnung"}) && T.CumulativeTaken) ||
        V.DocType == QLatin1String("SchlussRech")))
    return;
  TVAccess& zahl = C.DBZAHL();
  const QString key = HeadText("KEY");
  const int iKommNr = zahl.FieldNumber(QStringLiteral("KOMMNR"));
  const int iKz = zahl.FieldNumber(QStringLiteral("KZ"));
  const int iZahl = zahl.FieldNumber(QStringLiteral("ZAHLBETRAG"));
  const int iSkonto = zahl.FieldNumber(QStringLiteral("SKONTOBTR"));
  const int iTeil = zahl.FieldNumber(QStringLiteral("TEILBETRAG"));
  const int iPro = zahl.FieldNumber(QStringLiteral("MWSTPRO"));
  const int iVat = zahl.FieldNumber(QStringLiteral("MWSTBETRAG"));
  // Positions on the project's first "Z" entry: the key is padded to 10 characters for the search,
  // and the greater-or-equal read also succeeds on a neighbouring record, which is why the loop
  // checks KOMMNR and KZ again.
  zahl.SetIndexNumber(0);
  zahl.ClearBuffer();
  zahl.SetFieldValue(QStringLiteral("KOMMNR"), TForm_Controll::LeftJustify(key, 10));
  zahl.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("Z"));
  bool readOk = zahl.GetGreaterOrEqual() == 0;
  // Every entry of the project is looked at; only those of earlier parts count.
  while (readOk && TotTextAt(zahl, iKommNr) == key && TotTextAt(zahl, iKz) == QLatin1String("Z")) {
    if (IsEarlierPartEntry(zahl, key, V.PartNumber)) {
      const double teil = TotNumberAt(zahl, iTeil);
      // Either what was really received counts, discount taken included, or the billed amount. A
      // part bill of 1190 with 500 paid takes off 500 in the first case and 1190 in the second.
      if (O.LessPayments) {
        T.Paid += TotNumberAt(zahl, iZahl) + TotNumberAt(zahl, iSkonto);
        T.Partial += teil;
      } else {
        T.Paid += teil;
      }
      // The rate is a number ("16", "19", or "3" for an adjustment of 3 points); 0 or empty
      // counts into no rate.
      const double rate = TotNumberAt(zahl, iPro);
      const double vat = TotNumberAt(zahl, iVat);
      // At a rate of 3 the sign decides: a positive amount is a later supplement of 3 points, a
      // negative one a refund.
      if (rate == 3 && vat > 0) T.SupplementEntrySeen = true;
      if (rate == 3 && vat < 0) {
        T.RefundPoints = 3.0;
        T.VatRefund += vat;
        T.RefundEntrySeen = true;
      }
      if (rate == 16) {
        T.PaidVat16 += vat;
        T.Paid16Seen = true;
        // The billed amount contains its VAT, so the net is the difference: 1160 with 160 VAT adds
        // 1000.
        T.PaidNet16 += teil - vat;
      }
      if (rate == 19) {
        T.PaidVat19 += vat;
        T.Paid19Seen = true;
        T.PaidNet19 += teil - vat;
      }
      // Must stand before ApplyAdjustmentRule, which may set PaidNet16 to 0; the copy keeps the
      // base for the supplement.
      if (T.SupplementEntrySeen) T.SupplementBase = T.PaidNet16;
      ApplyAdjustmentRule(zahl);
    }
    readOk = zahl.GetNext() == 0;
  }
  const double mwst = HeadNumber("MWST");
  // The document's own rate counts as seen too, so a 19 % invoice after 16 % parts has both flags
  // set and is treated as a change of rate.
  if (mwst == 19) T.Paid19Seen = true;
  if (mwst == 16) T.Paid16Seen = true;
  // The record after the walk is another project's or no entry: only an earlier entry of this
  // project clears anything.
  if (readOk && IsEarlierPartEntry(zahl, key, V.PartNumber)) ApplyAdjustmentRule(zahl);
  T.Gross -= T.Paid;
  if (T.GrossAfterPayments != 0) T.GrossAfterPayments -= T.Partial;
}

void TTotalsComputation::SupplementAndRefund() {
  // With a single rate seen there was no change of rate, and its net must not lead to a supplement
  // or refund.
  if (T.Paid16Seen && !T.Paid19Seen) T.PaidNet16 = 0;
  if (T.Paid19Seen && !T.Paid16Seen) T.PaidNet19 = 0;
  T.VatSupplement = T.SupplementEntrySeen ? TotR2(0.01 * T.SupplementBase * 3.0) : 0;
  // No refund entry was booked, but both rates occur, so the refund is worked out: 1000 net paid
  // at 19 % gives -30.
  if (T.VatRefund == 0 && T.Paid16Seen && T.Paid19Seen) {
    T.VatRefund = -TotR2(0.01 * T.PaidNet19 * 3.0);
    T.RefundPoints = 3.0;
  }
}

void TTotalsComputation::VatChangeMode() {
  const double paid = T.Paid;
  const double mwst = HeadNumber("MWST");
  // Hands the old rate to the context before the head's MWST becomes 16. Later reads of MWST, as
  // in RemainderVat, then get 16.
  auto overwriteRate = [&] {
    if (T.VatNormal != 0) {
      C.SetHeadVatRate(mwst);
      Fkt.SetFieldValue(QStringLiteral("MWST"), QStringLiteral("16"));
    }
  };
  switch (V.NetBefore0104) {
    case 0: {
      WriteAmount("Summe08", 8, paid);
      WriteAmount("Summe09", 9, T.Gross);
      // A supplement entry takes precedence over a refund entry; the two are not added together.
      const double extra = T.SupplementEntrySeen ? T.VatSupplement : T.RefundEntrySeen ? T.VatRefund : 0.0;
      WriteAmount("Summe10", 10, T.PaidVat16 + T.PaidVat19 + extra);
      break;
    }
    case 1: {
      // Drops the deduction of payments made in EarlierParts and rebuilds the gross as net plus
      // this document's VAT; the payments come off again further down.
      T.Gross = T.Net;
      WriteAmount("Summe06", 6, T.PaidVat16 + T.PaidVat19);
      T.VatAmount = T.PaidVat16 + T.PaidVat19;
      T.Gross += T.VatNormal;
      T.GrossUnrounded = T.Gross;
      // Written with the payments' slot: a gross of 0 takes the payment and bill lines along.
      WriteAmount("Summe07", 8, T.Gross);
      WriteAmount("Summe08", 8, paid - T.VatNormal);
      WriteAmount("Summe09", 9, T.Gross - paid);
      T.Gross -= paid;
      WriteAmount("Summe10", 10, T.VatNormal);
      overwriteRate();
      break;
    }
    case 2: {
      const bool supplement16 = mwst == 16 ? T.SupplementEntrySeen && !T.RefundEntrySeen : T.SupplementEntrySeen;
      if (mwst == 19 || mwst == 16) {
        if (mwst == 19) {
          // What was billed at 16 % keeps its VAT and the rest is taxed at 19 %: net 3000 with
          // 1000 and 160 VAT already billed gives 380 + 160 = 540.
          T.VatNormal = TotR2((T.Net - T.PaidNet16) * 0.01 * 19) + T.PaidVat16;
        } else {
          // The mirrored case: the net not yet billed at 19 % is taxed at 16 %, and the VAT
          // already billed at 19 % is added.
          const double v = TotR2((T.Net - T.PaidNet19) * 0.01 * 16);
          T.PaidVat16 = v;
          T.VatNormal = v + T.PaidVat19;
        }
        WriteAmount("ProzBrutto", 6, T.VatNormal);
        WriteAmount("Summe06", 6, T.VatNormal);
        T.VatAmount = T.VatNormal;
        T.Gross = T.Net + T.VatNormal;
        T.GrossUnrounded = T.Gross;
        WriteAmount("Summe07", 8, T.Gross);  // the payments' slot, as in mode 1
        // The supplement shows in the written Summe08 and Summe09, while the running gross below
        // loses the payments alone.
        const double taken = supplement16 ? paid + T.VatSupplement : paid;
        WriteAmount("Summe08", 8, taken);
        WriteAmount("Summe09", 9, T.Gross - taken);
        T.Gross -= paid;
        if (mwst == 19) {
          WriteAmount("Summe10", 10, T.PaidVat16 + T.PaidVat19);
        } else {
          T.RemainderNet = DocTotalsMath::SplitGross(T.Gross, T.VatRate).Net;
          // The whole VAT less the VAT contained in the remaining gross.
          WriteAmount("Summe10", 10, T.VatNormal - (T.Gross - T.RemainderNet));
        }
      } else {
        T.Gross = T.Net;
        WriteAmount("Summe06", 6, T.VatNormal);
        T.VatAmount = T.VatNormal;
        T.Gross += T.VatNormal;
        T.GrossUnrounded = T.Gross;
        WriteAmount("Summe07", 8, T.Gross);
        WriteAmount("Summe08", 8, paid);
        WriteAmount("Summe09", 9, T.Gross - paid);
        T.Gross -= paid;
        overwriteRate();
        WriteAmount("Summe10", 10, T.VatNormal);
      }
      break;
    }
    default:
      break;  // what other modes mean is not settled: none of Summe08 to Summe10 is written
  }
  // Fetched afresh because overwriteRate may have set the head rate after V was copied.
  const TTotalsRunValues now = C.RunValues();
  if (now.HeadVatRate == 19 && T.PaidNet16 != 0) {
    T.SupplementPoints = 3.0;
    T.VatSupplement = TotR2(0.01 * T.PaidNet16 * 3.0);
  }
  // Mode 2 has already taxed the parts at their own rates, so the supplement is cleared; this must
  // come after Summe08 was written with it.
  if (V.NetBefore0104 == 2) {
    T.SupplementPoints = 0;
    T.VatSupplement = 0;
  }
}

void TTotalsComputation::GrossDeductions() {
  // Later parts of this kind get no gross deductions; the PartNumber test below lets them through
  // for parts before the second.
  const bool partLike = (V.Cumulative || BTRVI::TRMengen) && DocIs({"AbschlRech", "TeilRechnung"});
  const bool apply = DocIs({"Rechnung", "SchlussRech"}) || (DocIs({"Angebot", "Auftrag"}) && O.Deductions) ||
                     (partLike && V.PartNumber < 2);
  if (!apply) return;
  for (int k = 1; k <= 4; ++k) {
    const QString p = QStringLiteral("BWV%1_").arg(k);
    if (!TotIsTrue(HeadText(p + QLatin1String("VomBrutto")))) continue;
    const double wert = HeadNumber(p + QLatin1String("Wert"));
    double& d = T.GrossDeduction[size_t(k)];
    if (TotIsFalse(HeadText(p + QLatin1String("ProzJN")))) {
      d = wert;
    } else {
      // The base is the gross from before payments and other deductions, so the order of the four
      // entries does not change their percentages.
      d = wert * 0.01 * T.GrossUnrounded;
      if (k <= 3) d = TotR2(d);
    }
    T.DeductionSnapshot.GrossDeduction[size_t(k)] = d;
    T.Gross -= d;
  }
  // T.Gross already has the four deductions off, so one non-zero entry is enough to record the
  // amount after them.
  T.HasGrossDeductions = false;
  for (int k = 1; k <= 4; ++k)
    if (T.GrossDeduction[size_t(k)] != 0) {
      T.GrossAfterDeductions = T.Gross;
      T.HasGrossDeductions = true;
    }
  // GrossAfterDeductions keeps its value for the final invoice alone; HasGrossDeductions stays set
  // for the other types too.
  if (partLike || V.DocType == QLatin1String("Rechnung") || (DocIs({"Angebot", "Auftrag"}) && O.Deductions))
    T.GrossAfterDeductions = 0;
  T.DeductionSnapshot.GrossAfterDeductions = T.GrossAfterDeductions;
  WriteAmount("Summe12", 12, T.Gross);
}

void TTotalsComputation::GrossRetention() {
  // Slot 11 stands for the gross retention, slot 4 for the net one, though both write Summe04.
  if (!(O.Retention && B.RetentionBase == 1 &&
        DocIs({"Auftrag", "Angebot", "TeilRechnung", "AbschlRech", "SchlussRech", "Rechnung"}))) {
    T.NonZeroTotals[11] = false;
    return;
  }
  const bool partLike = DocIs({"TeilRechnung", "AbschlRech"});
  const bool finalInvoice = V.DocType == QLatin1String("SchlussRech");
  // Starts again from the full gross, which undoes the deductions made in GrossDeductions; they
  // are taken off once more after the retention.
  if (V.PartNumber < 2 && partLike) T.Gross = T.GrossUnrounded;
  const double p = HeadNumber("SICHERHEIT");
  double amount = 0;
  if (p != 0) {
    if (finalInvoice)
      amount = TotR2(HeadNumber("Summe07") * 0.01 * p);
    else if (!V.HasSaveTextBand)
      amount = TotR2(0.01 * (T.HasGrossDeductions ? T.GrossUnrounded : T.Gross) * p);
    else
      amount = TotR2(0.01 * HeadNumber("Summe07") * p);
    // In modes 1 and 2 the running gross replaces the base chosen above, except for a final
    // invoice: 5 % of 11900 gives 595.
    if (!finalInvoice && (V.NetBefore0104 == 1 || V.NetBefore0104 == 2)) amount = TotR2(0.01 * T.Gross * p);
  }
  WriteAmount("Summe04", 11, amount);
  // With a band "SaveText" the retention is only shown, not taken off.
  if (!V.HasSaveTextBand) T.Gross -= amount;
  if (partLike)
    T.Gross -= T.GrossDeduction[1] + T.GrossDeduction[2] + T.GrossDeduction[3] + T.GrossDeduction[4];
  WriteAmount("Summe12", 12, T.Gross);
}

void TTotalsComputation::RemainderVat() {
  // Read again, since the change of VAT may have written 16 into the head.
  T.VatRate = HeadNumber("MWST");
  const int mode = V.NetBefore0104;
  if (!(T.VatRate != 0 && (V.Cumulative || BTRVI::TRMengen) && (V.PartNumber > 1 || T.HasGrossDeductions))) {
    T.NonZeroTotals[15] = false;
    return;
  }
  double v = 0;
  const double paidVat = T.PaidVat16 + T.PaidVat19;
  if (mode == 0 && T.VatSupplement != 0) {
    // The supplement is subtracted on its own just when PaidNet16 is 0.
    v = T.PaidNet16 != 0 ? T.VatNormal - paidVat : T.VatNormal - (paidVat + T.VatSupplement);
  } else if (mode == 0 && T.VatRefund != 0) {
    v = T.VatNormal - paidVat;
    if (T.RefundEntrySeen) v -= T.VatRefund;
  } else {
    // The VAT contained in what is left to pay: 1190 at 19 % splits into 1000 net and 190 VAT.
    const DocTotalsMath::TGrossSplit split = DocTotalsMath::SplitGross(T.Gross, T.VatRate);
    T.RemainderNet = split.Net;
    v = split.Vat;
  }
  WriteAmount("Summe15", 15, v);
  T.VatAmount = v;
}

void TTotalsComputation::CopperAndTerms() {
  // The record the part-payment walk left in the buffer: only an earlier entry of this
  // project clears anything.
  TVAccess& zahl = C.DBZAHL();
  if (IsEarlierPartEntry(zahl, HeadText("KEY"), V.PartNumber)) ApplyAdjustmentRule(zahl);
  // A sum of 0 leaves the head field as it was and clears its slot.
  if (B.CopperSum != 0)
    WriteAmount("CU_WERT", 16, B.CopperSum);
  else
    T.NonZeroTotals[16] = false;
  if (B.CopperWeightSum != 0)
    WriteAmount("CU_GEWICHT", 17, B.CopperWeightSum);
  else
    T.NonZeroTotals[17] = false;
  // Taken after the last deduction and before the hook, so that the payment terms can work with
  // the final amount.
  T.AmountDue = T.Gross;
  if (DocTotalsHooks().FillPaymentTermsTexts) {
    DocTotalsHooks().FillPaymentTermsTexts(C);
  } else if (TDocBandEngine* engine = C.BandEngine()) {
    // No payment-terms texts yet: the form's placeholder text must not print as terms.
    if (report::TQRCustomBand* band = engine->FindStoredBand(QStringLiteral("Skonto"), false))
      for (report::TQRPrintable* element : TDocBandEngine::Elements(band, QStringLiteral("SumSkontoText")))
        if (auto* label = dynamic_cast<report::TQRLabel*>(element)) label->SetCaption(QString());
  }
}

void TTotalsComputation::Bookings() {
  // A preview or a document without a number ends here without a message.
  if (!V.Printing || V.NumberText.trimmed().isEmpty()) return;
  if (T.TotalsIncomplete) return;  // already said: the document is not booked
  if (DocTotalsHooks().RunBookings)
    DocTotalsHooks().RunBookings(C);
  else
    C.Message(QStringLiteral("Das Verbuchen ist noch nicht verfügbar; es wurde nichts verbucht."));
}

}  // namespace

TDocTotalsHooks& DocTotalsHooks() {
  // Created on the first call, so a hook can be registered before main runs, whatever the order of
  // the units' initialisation.
  static TDocTotalsHooks hooks;
  return hooks;
}

void ComputeDocumentTotals(TTotalsContext& context, report::TQRCustomBand*, bool&) {
  // The flag makes repeated calls harmless: amounts are not deducted twice, and the bookings hook
  // is not run again until the flag is cleared.
  if (context.Totals().TotalsComputed) return;
  TTotalsComputation(context).Run();
}

// Checks project and kind again because the buffer may hold whatever record the last read left.
bool IsEarlierPartEntry(const TVAccess& zahl, const QString& projectKey, int partNumber) {
  if (zahl.FieldValue(QStringLiteral("KOMMNR")).trimmed() != projectKey.trimmed()) return false;
  if (zahl.FieldValue(QStringLiteral("KZ")).trimmed() != QLatin1String("Z")) return false;
  int part = 0;
  // An entry without a readable part number does not count as earlier.
  if (!GermanFormat::TryStrToInt(zahl.FieldValue(QStringLiteral("LOSNR")).trimmed(), part)) return false;
  // Strictly smaller: for part 3, parts 1 and 2 count, while the document's own entry does not.
  return part < partNumber;
}
