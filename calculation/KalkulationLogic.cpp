/*
 * Calculates one position of a document at one of three levels, keeping the working figures in the
 * record buffers of the position and the document head. SetTables must come first, then
 * OpenCalculation, which loads the multipliers, wage rates, position and bill of materials that
 * the other methods rely on. Edits change only the buffers and the arrays indexed by cost type and
 * level; RefreshCostTypePage prices the buffer again and returns the values to show.
 * SummaryFinished supplies project totals, which AdjustProjectTotals then keeps in step with
 * edits. Close writes position, bill of materials, head and re-priced positions in one
 * transaction, while PageChanged can store the head earlier.
 */
#include "KalkulationLogic.h"

#include <QLocale>

#include <algorithm>

#include "DocumentRecords.h"
#include "FormControll.h"
#include "LongTextStore.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "VAccessFieldBuffer.h"

namespace {

// Builds a field name from prefix, cost type and level, in that order: NETTO with type 2 at level
// 3 gives NETTO23. Fields that exist once per level use L below, for example STDLOHN3.
QString TL(const char* prefix, int t, int l) {
  return QString::fromLatin1(prefix) + QString::number(t) + QString::number(l);
}
QString L(const char* prefix, int l) { return QString::fromLatin1(prefix) + QString::number(l); }
double R2(double v) { return TForm_Controll::Round2(v); }
QString Fixed2(double v) { return QLocale(QLocale::German, QLocale::Germany).toString(v, 'f', 2); }
// The statuses whose amount counts. For the others, such as 3 (alternativ) or 7 (eventual), the
// total price stays blank and AdjustProjectTotals leaves the project totals alone.
bool PricedStatus(int statDr) { return statDr == 0 || statDr == 2 || statDr == 4 || statDr == 5 || statDr == 6; }

}  // namespace

TKalkulationLogic::TKalkulationLogic() = default;

// Stores the pointers without any check. FKopf and POSKLK are dereferenced throughout, so both
// must be set before OpenCalculation and stay valid as long as this object is used.
void TKalkulationLogic::SetTables(TVAccess* kopf, TVAccess* posklk, TVAccess* pstk) {
  FKopf = kopf;
  POSKLK = posklk;
  FStk.SetTable(pstk);
}

double TKalkulationLogic::Pos(const QString& field) const { return TVAccessFieldBuffer(*POSKLK).FieldDouble(field); }
// Changes the record buffer only; the file gets the value when Close calls POSKLK->Update().
void TKalkulationLogic::SetPos(const QString& field, double value) {
  POSKLK->SetFieldValue(field, TVAFieldCodec::FormatNumber(value, 15));
}
// Only the exact text True marks a fixed price; an empty field or any other spelling counts as not
// fixed.
bool TKalkulationLogic::FestOn(int level) const {
  return POSKLK->FieldValue(L("FESTON", level)) == QLatin1String("True");
}

QString TKalkulationLogic::StatusLabel(int statDr) {
  switch (statDr) {
    case 0: return QString();
    case 1: return QStringLiteral("    Zwischensumme     ");
    case 2: return QStringLiteral("    Menge/Einheit     ");
    case 3: return QStringLiteral("    alternativ        ");
    case 4: return QStringLiteral("    L/M/F/G/S         ");
    case 5: return QStringLiteral("    Pauschalpreis     ");
    case 6: return QStringLiteral("    nur Material      ");
    case 7: return QStringLiteral("    eventual          ");
    case 8: return QStringLiteral("    alternativ L/M    ");
    case 9: return QStringLiteral("    eventual L/M      ");
    case 10: return QStringLiteral("    Zeit              ");
    default: return QStringLiteral("Status");
  }
}

// Returns false only if the position record cannot be read. A record whose KZ does not begin with
// P still returns true, but before FPositionGeladen is set, the flag on which Close and
// AdjustProjectTotals depend.
bool TKalkulationLogic::OpenCalculation(int32_t positionRecord, int32_t erstePos, const QString& projektKey,
                                        int modus) {
  TVAccessFieldBuffer hd(*FKopf);
  FEbene = int(hd.FieldDouble(QStringLiteral("AUFEBENE")));
  // The level becomes part of field names and an index into arrays used from 1 to 3, so anything
  // outside that range falls back to 1.
  if (FEbene < 1 || FEbene > 3) FEbene = 1;
  // Close compares the level with this one to decide whether the user must be asked about a level
  // change.
  FEbeneStart = FEbene;
  FPositionenNeu = FKopfGeschrieben = FKopfGeaendert = false;
  for (int l = 1; l <= 3; ++l) FAngebLohn[l] = hd.FieldDouble(L("ANGEBLOHN", l));
  FGemKosten = hd.FieldDouble(QStringLiteral("GEMKOSTEN"));
  FGemKostenDM = hd.FieldDouble(QStringLiteral("GEMKOSTENDM"));
  for (int l = 1; l <= 3; ++l) {
    FEbeneMultGeaendert[l] = false;
    for (int t = 1; t <= 5; ++t) {
      const double v = hd.FieldDouble(TL("MULTIPL", t, l));
      // An empty or zero multiplier is read as 1.0, so it leaves prices unchanged instead of
      // wiping them out.
      double m = v <= 0.00001 ? 1.0 : TForm_Controll::RoundReal(6, v);
      if (m == 0) m = 1.0;
      FMultKopf[t][l] = m;
    }
  }
  // Two sets are kept from here on: FMultKopf is what the head holds, FMultNeu what the user
  // edits. They are brought together again only by a successful Update_FKT. The copy covers the
  // whole 8 by 4 array, unused index 0 included.
  std::copy(&FMultKopf[0][0], &FMultKopf[0][0] + 8 * 4, &FMultNeu[0][0]);
  FModus = modus;
  FPositionRecord = positionRecord;
  FErstePos = erstePos;
  FProjektKey = projektKey;
  FStk.Clear();
  FStk.SetOverheads(FGemKosten, FGemKostenDM);
  for (int l = 1; l <= 3; ++l) FStk.SetWageRate(l, FAngebLohn[l]);

  POSKLK->SetPosition(positionRecord);
  if (POSKLK->GetDirect() != 0) {
    StaticPosBez1 = QStringLiteral("Keine Position ausgewählt!");
    return false;
  }
  FLosTTH = POSKLK->FieldValue(QStringLiteral("LOSNR")).trimmed();
  FTitelTTH = POSKLK->FieldValue(QStringLiteral("TITELNR")).trimmed();
  FStk.KommNr = POSKLK->FieldValue(QStringLiteral("KOMMNR")).trimmed();
  FStk.LosNr = FLosTTH;
  FStk.TitelNr = FTitelTTH;
  FStk.PosNr = POSKLK->FieldValue(QStringLiteral("POSNR")).trimmed();
  if (!POSKLK->FieldValue(QStringLiteral("KZ")).startsWith(QLatin1Char('P'))) return true;
  FFestpreis = FestOn(FEbene);
  FPositionGeladen = true;
  StaticPosNr = FStk.PosNr;
  StaticPosEinheit = POSKLK->FieldValue(QStringLiteral("EM")).trimmed();
  // The rounded quantity is the one shown and also the one used for multiplying differences and
  // totals, so the figures agree with the display.
  FMenge = TForm_Controll::RoundReal(3, Pos(QStringLiteral("MENGE01")));
  StaticPosMenge = QLocale(QLocale::German, QLocale::Germany).toString(FMenge, 'f', 3);
  StaticPosBez1 = POSKLK->FieldValue(QStringLiteral("POSBEZ1")).trimmed();
  StaticPosBez2 = POSKLK->FieldValue(QStringLiteral("POSBEZ2")).trimmed();
  FStatDr = int(Pos(QStringLiteral("STATDR")));
  StatLabel = StatusLabel(FStatDr);
  // Local copies keep the arguments from referring to FStk's own key members while FStk loads.
  const QString k = FStk.KommNr, lo = FStk.LosNr, ti = FStk.TitelNr, po = FStk.PosNr;
  FStk.LoadBillOfMaterials(k, lo, ti, po, FEbene);
  return true;
}

// The results stay in FKalk, where RefreshCostTypePage picks them up. They belong to the last
// position and level priced, so this has to run again after an edit before they are read.
void TKalkulationLogic::Price(int level) {
  TVAccessFieldBuffer hd(*FKopf);
  TVAccessFieldBuffer pos(*POSKLK);
  FKalk.CalcPositionPrice(hd, pos, level);
}

TCostTypeView TKalkulationLogic::RefreshCostTypePage() {
  TCostTypeView v;
  const int l = FEbene;
  Price(l);
  for (int t = 1; t <= 5; ++t) {
    v.Netto[t] = Pos(TL("NETTO", t, l));
    v.Faktor[t] = Pos(TL("FAKTOR", t, l));
    v.FaktorHint[t] = QStringLiteral("Faktor %1: ").arg(t) + TVAFieldCodec::FormatFloat(QStringLiteral("#,##0.0000000000"), v.Faktor[t]);
    v.Multi[t] = FMultKopf[t][l];
  }
  v.Mittellohn = Pos(L("STDLOHN", l));
  v.Zeit = Pos(TL("ZEIT", 1, l));
  for (int t = 1; t <= 5; ++t) {
    const double n = FKalk.NetCost[size_t(t)], b = FKalk.FactoredCost[size_t(t)];
    v.NettoG += n;
    v.BruttoG += b;
    v.Brutto[t] = b;
    v.Diff[t] = b - n;
    v.DiffG += v.Diff[t];
    // The product with the quantity comes after the plain difference was added to DiffG, which is
    // multiplied once on its own below. With net 10, factored 12 and quantity 5, the row shows 10
    // and DiffG goes from 2 to 10; adding the product here would count the quantity twice.
    if (FDiffMalMenge) v.Diff[t] *= FMenge;
  }
  // A fixed price replaces only the sums; the rows per cost type keep their calculated values and
  // need not add up to it. Net 80 with a fixed price of 100 gives a difference of 20 and a total
  // factor of 1.25.
  if (FFestpreis) {
    v.BruttoG = FKalk.LevelPrice;
    v.DiffG = FKalk.LevelPrice - v.NettoG;
  }
  if (FDiffMalMenge) v.DiffG *= FMenge;
  v.MinLohn = FKalk.MinuteWage[size_t(l)];
  v.FaktorG = v.NettoG > 0 ? TForm_Controll::RoundReal(3, v.BruttoG / v.NettoG) : 0;
  v.EP = Fixed2(FKalk.LevelPrice);
  v.GP = PricedStatus(FStatDr) ? Fixed2(FKalk.Total) : QString();
  FGemeldetesBrutto = v.BruttoG;
  return v;
}

void TKalkulationLogic::SetNetto(int t, double value) {
  const int l = FEbene;
  // For type 1 the minutes are worked back from the amount, using the hourly wage plus percentage
  // and absolute overhead. Wage 40, FGemKosten 50 and FGemKostenDM 0 make 60 an hour, or 1 a
  // minute, so a value of 30 gives 30 minutes. The time must be set together with the net amount
  // so that both describe the same work.
  if (t == 1) {
    const double s = Pos(L("STDLOHN", l));
    if (s != 0 && FGemKosten != 0 && value != 0)
      SetPos(TL("ZEIT", 1, l), value / ((s + FGemKosten * (0.01 * s) + FGemKostenDM) * (1.0 / 60)));
  }
  SetPos(TL("NETTO", t, l), value);
}
void TKalkulationLogic::SetFaktor(int t, double value) { SetPos(TL("FAKTOR", t, FEbene), value); }
void TKalkulationLogic::SetZeit(double minutes) { SetPos(TL("ZEIT", 1, FEbene), minutes); }
double TKalkulationLogic::ZeitMinuten() const { return Pos(TL("ZEIT", 1, FEbene)); }
void TKalkulationLogic::SetMittellohn(double value) { SetPos(L("STDLOHN", FEbene), value); }

// Splits each net amount into the part from the bill of materials and the remainder. The rows are
// rounded to the cent but restG adds unrounded values, so it can differ from the sum of the rows:
// five remainders of 0.004 show as 0.00 each, while restG is 0.02. Index 0 of the arrays is not
// written.
void TKalkulationLogic::NetSplit(double stk[6], double rest[6], double& stkG, double& restG) const {
  const int l = FEbene;
  stkG = restG = 0;
  for (int t = 1; t <= 5; ++t) {
    const double n = Pos(TL("NETTO", t, l));
    stk[t] = FStk.FStkSumme[t][l];
    rest[t] = R2(n - stk[t]);
    stkG += stk[t];
    restG += n - stk[t];
  }
}

// The fixed-price flag belongs to a level and is read anew. The lines are priced at the new level
// before they are summed, so that the sums NetSplit uses match that level.
void TKalkulationLogic::ChangeLevel(int level) {
  FEbene = std::clamp(level, 1, 3);
  FFestpreis = FPositionGeladen && FestOn(FEbene);
  FStk.PriceLines(FEbene);
  FStk.SumCostTypes(FEbene);
}

// ---- project totals ----------------------------------------------------------------------

void TKalkulationLogic::SummaryFinished(const TSummary& s) {
  for (int t = 1; t <= 7; ++t)
    for (int l = 1; l <= 3; ++l) {
      FProjNetto[t][l] = s.Netto[t][l];
      FProjBrutto[t][l] = s.Brutto[t][l];
      FProjBruttoFakt[t][l] = s.BruttoFakt[t][l];
      FProjDiff[t][l] = s.Diff[t][l];
    }
  for (int l = 1; l <= 3; ++l) {
    FProjZeit[l] = s.Zeit[l];
    FGesNetto[l] = FGesBrutto[l] = 0;
    for (int t = 1; t <= 5; ++t) {
      if (FProjNetto[t][l] > 0) FProjFaktor[t][l] = TForm_Controll::RoundReal(5, FProjBrutto[t][l] / FProjNetto[t][l]);
      FGesNetto[l] += FProjNetto[t][l];
      FGesBrutto[l] += FProjBrutto[t][l];
    }
    // Types 6 and 7 enter the gross total but not the net one, so they raise the overall factor
    // and difference. Net 100, gross 110 for types 1 to 5 and 10 for types 6 and 7 give a factor
    // of 1.2 and a difference of 20.
    FGesBrutto[l] += FProjBrutto[6][l] + FProjBrutto[7][l];
    if (FGesNetto[l] > 0) FGesFaktor[l] = TForm_Controll::RoundReal(5, FGesBrutto[l] / FGesNetto[l]);
    FGesDiff[l] = TForm_Controll::RoundReal(5, FGesBrutto[l] - FGesNetto[l]);
  }
  FSummeLaeuft = false;
}

// The lot and title amounts come from the summary passed in, not from the running totals, so
// AdjustProjectTotals does not move them. Each part appears only if the position has that key.
QString TKalkulationLogic::CaptionAfterSummary(const TSummary& s) const {
  QString c = QStringLiteral("Kalkulation      ");
  const QString mask = QStringLiteral("#,##0.00");
  if (!FLosTTH.isEmpty())
    c += QStringLiteral("   Los ") + FLosTTH + QStringLiteral(": ") + TVAFieldCodec::FormatFloat(mask, s.LosBrutto[FEbene]);
  if (!FTitelTTH.isEmpty())
    c += QStringLiteral("   Titel ") + FTitelTTH + QStringLiteral(": ") +
         TVAFieldCodec::FormatFloat(mask, s.TitelBrutto[FEbene]);
  return c;
}

// Moves the totals by one cost type of the position as it now stands in the buffer. An edit is
// carried over by calling with '-' before the change and with '+' after it. Net 10 raised to 12
// with factor 1.5, multiplier 1.1 and quantity 4 takes off 66 and adds 79.2, so the gross total
// grows by 13.2. Any sign other than '-' adds.
void TKalkulationLogic::AdjustProjectTotals(bool withTime, QChar sign, int t, int l, double q) {
  if (FQuickKalk || !FPositionGeladen || t < 1 || t > 5 || l < 1 || l > 3) return;
  if (!PricedStatus(int(Pos(QStringLiteral("STATDR"))))) return;
  const double n = R2(Pos(TL("NETTO", t, l)));
  const double f = TForm_Controll::RoundReal(6, Pos(TL("FAKTOR", t, l)));
  const double z = Pos(TL("ZEIT", 1, l));
  const double d = sign == u'-' ? -1 : 1;
  FProjNetto[t][l] += d * n * q;
  if (!FestOn(l)) {
    // This total leaves out the document multiplier, so that ShowFinalPricePage can apply a new
    // one to it. Both gross amounts are rounded per unit before the quantity is applied.
    FProjBruttoFakt[t][l] += d * R2(n * f) * q;
    FProjBrutto[t][l] += d * R2(n * f * FMultKopf[t][l]) * q;
    FProjDiff[t][l] = FProjBrutto[t][l] - FProjNetto[t][l];
    if (withTime && t == 1) FProjZeit[l] += d * z * q;
  }
}

void TKalkulationLogic::ProjectColumns(double gges[7], double ggesDif[7]) const {
  const int l = FEbene;
  for (int t = 1; t <= 4; ++t) {
    gges[t] = FProjBrutto[t][l];
    ggesDif[t] = FProjDiff[t][l];
  }
  // Types 5, 6 and 7 share one row: 100, 20 and 5 show as 125. The grand total in index 6 is
  // summed from the seven types rather than from the rows.
  gges[5] = FProjBrutto[5][l] + FProjBrutto[6][l] + FProjBrutto[7][l];
  ggesDif[5] = FProjDiff[5][l] + FProjDiff[6][l] + FProjDiff[7][l];
  gges[6] = ggesDif[6] = 0;
  for (int t = 1; t <= 7; ++t) {
    gges[6] += FProjBrutto[t][l];
    ggesDif[6] += FProjDiff[t][l];
  }
}

// ---- the final-price page ----------------------------------------------------------------

TFinalPriceView TKalkulationLogic::ShowFinalPricePage(int k) {
  // k is the cost type whose multiplier was just edited, or 0 for none. Only that type is
  // recalculated from its factored total; the others keep the gross sum built from individually
  // rounded positions, which a multiplication of the total might not reproduce exactly. A factored
  // total of 1000 with multiplier 1.05 and net 800 gives 1050 and a difference of 250. The result
  // also replaces FProjBrutto, so ProjectColumns shows it too.
  const int l = FEbeneEndpreis;
  TFinalPriceView v;
  for (int t = 1; t <= 5; ++t) {
    FBruttoNeu[t][l] = k == t ? FProjBruttoFakt[t][l] * FMultNeu[t][l] : FProjBrutto[t][l];
    FProjBrutto[t][l] = FBruttoNeu[t][l];
    FDiffNeu[t][l] = FBruttoNeu[t][l] - FProjNetto[t][l];
    FProjDiff[t][l] = FProjBrutto[t][l] - FProjNetto[t][l];
  }
  FBruttoNeu[6][l] = FProjBruttoFakt[6][l];
  FBruttoNeu[7][l] = FProjBruttoFakt[7][l];
  for (int t = 1; t <= 5; ++t) {
    v.Netto[t] = FProjNetto[t][l];
    v.Faktor[t] = FProjFaktor[t][l];
    v.Brutto[t] = FProjBruttoFakt[t][l];
    v.Diff[t] = FProjDiff[t][l];
    v.Mult[t] = FMultNeu[t][l];
    v.BruttoNeu[t] = FBruttoNeu[t][l];
    v.DiffNeu[t] = FDiffNeu[t][l];
    v.BruttoNeuG += FBruttoNeu[t][l];
    v.DiffNeuG += FDiffNeu[t][l];
  }
  // Types 6 and 7 have no multiplier, so their old and new gross amounts are the same.
  for (int t = 6; t <= 7; ++t) {
    v.Brutto[t] = FProjBruttoFakt[t][l];
    v.BruttoNeu[t] = FBruttoNeu[t][l];
    v.DiffNeu[t] = FProjDiff[t][l];
    v.BruttoNeuG += FProjBruttoFakt[t][l];
    v.DiffNeuG += FProjDiff[t][l];
  }
  v.Diff[7] = FProjDiff[7][l];
  // These four totals stay as SummaryFinished left them; among the totals, an edited multiplier
  // shows only in BruttoNeuG and DiffNeuG.
  v.NettoG = FGesNetto[l];
  v.FaktorG = FGesFaktor[l];
  v.BruttoG = FGesBrutto[l];
  v.DiffG = FGesDiff[l];
  return v;
}

// One flag asks for the head to be written, the other records the level whose positions Close must
// re-price. Until Update_FKT succeeds the value lives only in FMultNeu.
void TKalkulationLogic::EditMultiplier(int t, double value) {
  if (t < 1 || t > 5) return;
  FKopfGeaendert = true;
  FEbeneMultGeaendert[FEbene] = true;
  FMultNeu[t][FEbeneEndpreis] = value;
  ShowFinalPricePage(t);
}

// Both level fields are set together, so an edited multiplier and its changed-level flag refer to
// the same level. Passing 0 recalculates no cost type.
void TKalkulationLogic::ChangeFinalPriceLevel(int level) {
  FEbeneEndpreis = FEbene = std::clamp(level, 1, 3);
  ShowFinalPricePage(0);
}

// Stores edited multipliers without re-pricing the document. FEbeneMultGeaendert stays set, which
// is how Close still knows about the re-pricing after FKopfGeaendert has been cleared.
int TKalkulationLogic::PageChanged() {
  if (!FKopfGeaendert) return 0;
  const int status = Update_FKT();
  FStk.SumCostTypes(FEbene);
  return status;
}

// ---- the bill of materials' share --------------------------------------------------------

void TKalkulationLogic::RechneStuecklistePlusMinus(int l, QChar richtung) {
  // Takes the bill of materials' share out of the position ('-') or puts it in (any other sign).
  // The share is summed afresh from the current lines, so '-' has to run before the lines change
  // and '+' afterwards; otherwise a different amount would be removed than was once added.
  if (l < 1 || l > 3) return;
  FStk.SumCostTypes(l);
  const double stkZeit = FStk.FStkZeit[l];
  // Works the hourly wage back from the labour amount and minutes of the bill of materials, the
  // reverse of the calculation in SetNetto. Amount 30 for 30 minutes is 60 an hour; with
  // FGemKosten 50 and FGemKostenDM 0 that gives a wage of 40. Without an amount or time the
  // position's own wage is kept.
  auto hourly = [&]() {
    if (FStlPreisInPos && FStk.FStkSumme[1][l] != 0 && stkZeit != 0)
      return R2(FStk.FStkSumme[1][l] * 60 / stkZeit - FGemKostenDM) / (FGemKosten + 100) * 100;
    return Pos(L("STDLOHN", l));
  };
  if (richtung == u'-') {
    for (int t = 1; t <= 5; ++t) {
      // The totals give up the old amount before the net field changes, because
      // AdjustProjectTotals reads that field.
      AdjustProjectTotals(true, u'-', t, l, FMenge);
      SetPos(TL("NETTO", t, l), Pos(TL("NETTO", t, l)) - FStk.FStkSumme[t][l]);
    }
    if (stkZeit != 0) {
      SetPos(TL("ZEIT", 1, l), Pos(TL("ZEIT", 1, l)) - stkZeit);
      SetPos(L("STDLOHN", l), hourly());
    }
    Price(l);
    return;
  }
  double rate = 0;
  const double zeitVorher = Pos(TL("ZEIT", 1, l));
  for (int t = 1; t <= 5; ++t) {
    SetPos(TL("NETTO", t, l), Pos(TL("NETTO", t, l)) + FStk.FStkSumme[t][l]);
    if (t == 1 && zeitVorher != 0) rate = FAngebLohn[l];
  }
  if (stkZeit != 0) {
    SetPos(TL("ZEIT", 1, l), Pos(TL("ZEIT", 1, l)) + stkZeit);
    rate = hourly();
    SetPos(L("STDLOHN", l), rate);
  }
  // A position that had no time and gets none from the bill of materials takes the document's wage
  // rate for this level.
  if (Pos(TL("ZEIT", 1, l)) == 0 && rate == 0) SetPos(L("STDLOHN", l), FAngebLohn[l]);
  Price(l);
  // Comes last because the new net amounts and time must already be in the buffer when the totals
  // take them up.
  for (int t = 1; t <= 5; ++t) AdjustProjectTotals(true, u'+', t, l, FMenge);
}

// ---- writing -----------------------------------------------------------------------------

int TKalkulationLogic::Update_FKT() {
  FError.clear();
  for (int l = 1; l <= 3; ++l)
    for (int t = 1; t <= 5; ++t) FKopf->SetFieldValue(TL("MULTIPL", t, l), TVAFieldCodec::FormatNumber(FMultNeu[t][l], 15));
  const int status = FKopf->Update();
  if (status != 0) {
    // The flags stay, so that the close command tries again and no document is re-priced
    // with multipliers the head does not hold.
    FError = QStringLiteral("Der Dokumentkopf konnte nicht gespeichert werden.\r\nStatus: %1").arg(status);
    return status;
  }
  // Only now do the edited multipliers count as the head's, and so apply in RefreshCostTypePage
  // and AdjustProjectTotals.
  std::copy(&FMultNeu[0][0], &FMultNeu[0][0] + 8 * 4, &FMultKopf[0][0]);
  FKopfGeaendert = false;
  FKopfGeschrieben = true;
  return 0;
}

QString TKalkulationLogic::LevelQuestionText() {
  return QStringLiteral(
      "Die Ebene wurde geändert!\rAktuelle Ebene für das Projekt verwenden?\r\rAchtung: Bei Ebenenwechsel werden\ralle "
      "Festpreise gelöscht!");
}
QString TKalkulationLogic::RepricingHintText() { return QStringLiteral("Positionen werden aktualisiert!"); }
QString TKalkulationLogic::BomChangedQuestionText() {
  return QStringLiteral("Die Stückliste wurde geändert!\r\rÄnderungen speichern?");
}

// Returns 0 or the status of the first step that failed, with the message in FError; each later
// step is skipped once the status is not 0. Without a levelQuestion callback a changed level is
// not stored.
int TKalkulationLogic::Close(const std::function<bool(const QString&)>& levelQuestion) {
  FError.clear();
  const bool wasChanged = FStk.FStkGeaendert;
  // What a failed close must give back: the walk over the document moves the position control
  // to other records and the head update takes the new multipliers as the head's, while the
  // window stays open on this position with its edits.
  const std::vector<uint8_t> posBefore(POSKLK->Buffer(), POSKLK->Buffer() + POSKLK->BufferCapacity());
  const std::vector<uint8_t> headBefore(FKopf->Buffer(), FKopf->Buffer() + FKopf->BufferCapacity());
  const int32_t headPosition = FKopf->Position();
  double multBefore[8][4];
  std::copy(&FMultKopf[0][0], &FMultKopf[0][0] + 8 * 4, &multBefore[0][0]);
  const bool headChangedBefore = FKopfGeaendert, headWrittenBefore = FKopfGeschrieben;
  FStk.FStkGeaendert = false;
  bool levelTaken = false;
  if (FEbene != FEbeneStart && levelQuestion && levelQuestion(LevelQuestionText())) {
    levelTaken = true;
    FKopf->SetFieldValue(QStringLiteral("AUFEBENE"), QString::number(FEbene));
    FKopfGeaendert = true;
  }
  // Both decisions are fixed here because Update_FKT clears FKopfGeaendert before the re-pricing
  // step is reached.
  const bool headWanted = FKopfGeaendert;
  const bool reprice = FKopfGeaendert || FEbeneMultGeaendert[1] || FEbeneMultGeaendert[2] || FEbeneMultGeaendert[3];
  int status = TLongTextStore::BeginTransaction();
  // Only a transaction that really began may be aborted further down.
  const bool began = status == 0;
  if (status == 0 && FPositionGeladen) {
    status = POSKLK->Update();
    if (status == 84 || status == 85)
      FError = QStringLiteral("Die Position ") + FStk.PosNr + QStringLiteral(" wird an einem anderen Arbeitsplatz bearbeitet.");
  }
  if (status == 0 && FPositionGeladen && !FStk.ReadOnly()) {
    status = FStk.SaveBillOfMaterials();
    if (status != 0) FError = FStk.LastError();
  }
  if (status == 0 && headWanted) {
    status = Update_FKT();
  }
  if (status == 0 && reprice) {
    QList<int> levels;
    // With the level unchanged, just the levels with edited multipliers are re-priced, from 3 down
    // to 1: edits at 2 and 3 give 3, 2. An accepted level change re-prices the new level alone,
    // and a declined one the document's current level.
    if (!levelTaken && FEbene == FEbeneStart) {
      for (int l = 3; l >= 1; --l)
        if (FEbeneMultGeaendert[l]) levels << l;
    } else {
      levels << (levelTaken ? FEbene : TOpenDocument::CurrentAufEbene());
    }
    if (!levels.isEmpty()) {
      if (OnHint) OnHint(RepricingHintText());
      // The open position must have been written by now, since this walk loads other records into
      // POSKLK.
      const TPos_Kalk::TRepriceResult r = FKalk.RepriceDocument(*FKopf, *POSKLK, levels);
      status = r.Status;
      if (status != 0)
        FError = status == 84 || status == 85
                     ? QStringLiteral("Die Position ") + r.PosNr + QStringLiteral(" wird an einem anderen Arbeitsplatz bearbeitet.")
                     : TPos_Kalk::NotStoredMessage(FStk.KommNr, r.PosNr, status);
    }
  }
  // A commit that fails sets the status as well and so leads into the same restoring branch.
  if (status == 0) status = TLongTextStore::EndTransaction();
  else if (began) TLongTextStore::AbortTransaction();
  if (status != 0) {
    if (FError.isEmpty()) FError = QStringLiteral("Die Position konnte nicht gespeichert werden.\r\nStatus: %1").arg(status);
    // Nothing was stored: the changes stay to be saved again, and the window goes on with this
    // position in its control (current again, so that the next update writes this record) and
    // the head as it was before the close.
    FStk.FStkGeaendert = wasChanged;
    FKopfGeaendert = headChangedBefore;
    FKopfGeschrieben = headWrittenBefore;
    std::copy(&multBefore[0][0], &multBefore[0][0] + 8 * 4, &FMultKopf[0][0]);
    // Both controls read their records again: an update undone by the rollback leaves them
    // holding a record state the file no longer has, and the next update would be refused.
    FKopf->SetPosition(headPosition);
    if (const int s = FKopf->GetDirect(); s != 0)
      FError += QStringLiteral("\r\nDer Dokumentkopf konnte nicht wieder gelesen werden (Status %1).").arg(s);
    // The saved bytes go in after the read, which would otherwise overwrite them; the control then
    // stands on the current record while the buffer holds the unsaved edits.
    std::copy(headBefore.begin(), headBefore.end(), FKopf->Buffer());
    if (FPositionGeladen) {
      POSKLK->SetPosition(FPositionRecord);
      if (const int s = POSKLK->GetDirect(); s != 0)
        FError += QStringLiteral("\r\nDie Position konnte nicht wieder gelesen werden (Status %1).").arg(s);
    }
    std::copy(posBefore.begin(), posBefore.end(), POSKLK->Buffer());
    // Re-pricing may have left another position's results in FKalk, so this position is calculated
    // again for the window that stays open.
    if (FPositionGeladen) Price(FEbene);
    return status;
  }
  // The program's current level follows only after the commit, so a failed close leaves it as it
  // was.
  if (levelTaken) TOpenDocument::SetCurrentAufEbene(FEbene);
  if (reprice) FPositionenNeu = true;
  return 0;
}
