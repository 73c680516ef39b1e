/*
 * Works out a material's prices on the record's own fields. Each calculation reads its inputs by
 * name through Value and writes results back through SetValue, so the record buffer is the only
 * state the methods share and a later step sees what an earlier one wrote. Changes to the purchase
 * price or a factor end in CalcSurcharges, which derives KalkEk anew. Reverse entries first turn a
 * typed amount into its percentage or factor and then run the same forward calculation.
 */
#include "MaterialPrices.h"

#include "BTRVIParams.h"
#include "FieldBuffer.h"
#include "FormControll.h"
#include "GermanFormat.h"
#include "TVAccess.h"
#include "VAccessFieldBuffer.h"

namespace {

// A factor of 0 means "no surcharge".
double OneIfZero(double v) { return v == 0 ? 1 : v; }

}  // namespace

double TMaterialPrices::Value(const QString& field) const {
  double v = 0;
  // Empty and unreadable text both come back as 0, so callers can't tell a missing entry from a
  // zero and treat 0 as "not set".
  const QString text = FMat->FieldText(field).trimmed();
  return !text.isEmpty() && GermanFormat::TryStrToFloat(text, v) ? v : 0;
}

void TMaterialPrices::SetValue(const QString& field, double value, int decimals) {
  // Rounding and formatting use the same number of decimals, so the next Value call calculates
  // with the rounded figure, not with the full one.
  FMat->SetFieldText(field, GermanFormat::FormatFixed(TForm_Controll::RoundCalcResult(decimals, value), decimals));
}

double TMaterialPrices::PurchaseFromList(double vk, double r1, double r2) {
  if (vk == 0 || r1 == 100 || r2 == 100) return 0;
  // Discount 2 comes off the already reduced price: 200 with 10 and 5 percent goes to 180 and then
  // to 171.
  double ek = r1 == 0 ? vk : vk - r1 * vk * 0.01;
  // Discount 2 applies whenever it is set, also without discount 1, so that the list price
  // computed back from EK is the one typed.
  if (r2 != 0) ek -= r2 * ek * 0.01;
  return TForm_Controll::Round2(ek);
}

double TMaterialPrices::ListFromPurchase(double ek, double r1, double r2) {
  // A discount of 100 would make a divisor below 0, so it gives 0 here as in PurchaseFromList.
  if (ek == 0 || r1 == 100 || r2 == 100) return 0;
  double vk = ek;
  // Undoes PurchaseFromList: 171 with 10 and 5 percent goes to 190 and then to 200.
  if (r1 != 0) vk = vk / (100 - r1) * 100;
  if (r2 != 0) vk = vk / (100 - r2) * 100;
  return TForm_Controll::Round2(vk);
}

double TMaterialPrices::DiscountOf(double ek, double vk) {
  return TForm_Controll::RoundCalcResult(7, TForm_Controll::CalcValues(ek, vk, QLatin1Char('P')));
}

void TMaterialPrices::Rechne_EK_VK(QChar direction) {
  const double ek = Value(QStringLiteral("Einkauf")), vk = Value(QStringLiteral("Verkauf"));
  const double r1 = Value(QStringLiteral("Rabatt1")), r2 = Value(QStringLiteral("Rabatt2"));
  // Any direction other than 'E' calculates Verkauf.
  if (direction == QLatin1Char('E'))
    SetValue(QStringLiteral("Einkauf"), PurchaseFromList(vk, r1, r2), 2);
  else
    SetValue(QStringLiteral("Verkauf"), ListFromPurchase(ek, r1, r2), 2);
  // Has to follow the price just written, because CalcSurcharges reads Einkauf from the buffer.
  // Only its side effect on KalkEk is wanted here.
  CalcSurcharges(true);
  // Einkauf is read again, since the 'E' branch may have replaced the value held in ek. A price of
  // 50 at weight 4 gives 12,50 per weight unit.
  const double weight = Value(QStringLiteral("Werks_Gewicht1")), price = Value(QStringLiteral("Einkauf"));
  if (weight != 0 && price != 0) SetValue(QStringLiteral("Werks_Einkauf1"), price / weight, 2);
}

bool TMaterialPrices::Rechne_Rab(QChar which) {
  const QString field = which == QLatin1Char('2') ? QStringLiteral("Rabatt2") : QStringLiteral("Rabatt1");
  const double ek = Value(QStringLiteral("Einkauf")), vk = Value(QStringLiteral("Verkauf"));
  // False tells the caller that nothing was written, so it must bring the prices into line itself
  // with Rechne_EK_VK.
  if (Value(field) != 0 || ek == 0 || vk == 0) return false;
  SetValue(field, DiscountOf(ek, vk), 7);
  return true;
}

// Example: Einkauf 100 with factors 1,1 and 1,05 gives surcharges 10 and 5 and a cost of 115.
// Overhead of 10 percent adds 11,50, and KalkFaktor 1,2 adds 25,30 to the 126,50, so KalkEk is
// 151,80.
TMaterialPrices::TSurcharges TMaterialPrices::CalcSurcharges(bool withOverhead) {
  TSurcharges s;
  const double ek = Value(QStringLiteral("Einkauf"));
  const double kf = Value(QStringLiteral("KalkFaktor"));
  const double gk = Value(QStringLiteral("M_Gemkosten"));
  double cost = ek;
  for (int i = 0; i < 4; ++i) {
    const double z = OneIfZero(Value(QStringLiteral("Zus_Faktor%1").arg(i + 1)));
    s.Value[size_t(i)] = TForm_Controll::Round2((z - 1) * ek);
    // The cost adds the unrounded surcharges and is rounded once after the loop, so it can differ
    // by a cent from the sum of the displayed values.
    cost += (z - 1) * ek;
  }
  s.Cost = TForm_Controll::Round2(cost);
  double base = s.Cost;
  if (gk != 0 && withOverhead) {
    s.Overhead = TForm_Controll::Round2(s.Cost * 0.01 * gk);
    base = s.Cost + s.Overhead;
  }
  s.FactorAmount = TForm_Controll::Round2(kf * base - base);
  s.KalkEk = TForm_Controll::Round2(base + s.FactorAmount);
  s.Net = s.Cost + s.Overhead;
  SetValue(QStringLiteral("KalkEk"), s.KalkEk, 2);
  return s;
}

void TMaterialPrices::SurchargeValueEntered(int i, double value) {
  const double ek = Value(QStringLiteral("Einkauf"));
  // Surcharges count from 1 here, as in the field names, not from 0 as in TSurcharges::Value.
  if (i < 1 || i > 4 || value == 0 || ek == 0) return;
  // 10 on an Einkauf of 100 becomes factor 1,1. Nine decimals let the forward calculation arrive
  // at the typed amount again.
  SetValue(QStringLiteral("Zus_Faktor%1").arg(i), value / ek + 1, 9);
  CalcSurcharges(true);
}

void TMaterialPrices::OverheadEntered(double amount) {
  // Overhead is a percentage of the cost alone, so the cost is fetched without it: 11,50 on 115
  // gives 10 percent.
  const TSurcharges s = CalcSurcharges(false);
  if (amount == 0 || s.Cost == 0) return;
  SetValue(QStringLiteral("M_Gemkosten"), amount / s.Cost * 100, 9);
  CalcSurcharges(true);
}

void TMaterialPrices::FactorAmountEntered(double amount) {
  const TSurcharges s = CalcSurcharges(true);
  // The same base that CalcSurcharges multiplies: 25,30 on 126,50 gives factor 1,2.
  const double base = s.Cost + s.Overhead;
  if (amount == 0 || base == 0) return;
  SetValue(QStringLiteral("KalkFaktor"), amount / base + 1, 9);
  CalcSurcharges(true);
}

void TMaterialPrices::FixedFactorEntered(int i) {
  const double f = Value(QStringLiteral("Festfakt%1").arg(i));
  if (f == 0) return;
  SetValue(QStringLiteral("Festpr%1").arg(i), f * Value(QStringLiteral("Einkauf")), 2);
}

void TMaterialPrices::FixedPriceEntered(int i) {
  const double p = Value(QStringLiteral("Festpr%1").arg(i)), ek = Value(QStringLiteral("Einkauf"));
  if (p == 0 || ek == 0) return;
  SetValue(QStringLiteral("Festfakt%1").arg(i), p / ek, 9);
}

void TMaterialPrices::RecalcFixedPrices() {
  const double ek = Value(QStringLiteral("Einkauf"));
  for (int i = 1; i <= 10; ++i) {
    const double f = Value(QStringLiteral("Festfakt%1").arg(i));
    // Prices without a factor were typed by hand and stay as they are.
    if (f != 0) SetValue(QStringLiteral("Festpr%1").arg(i), ek * f, 2);
  }
}

void TMaterialPrices::TimeEntered(double wage) {
  // Zeit is in minutes: a wage of 48 gives 0,8 per minute, so 30 minutes cost 24.
  const double rate = TForm_Controll::RoundCalcResult(9, wage / 60);
  SetValue(QStringLiteral("Preiszeit"), Value(QStringLiteral("Zeit")) * rate, 2);
}

void TMaterialPrices::WagePriceEntered(double wage) {
  if (wage == 0) return;  // no wage: the time stays
  const double hours = TForm_Controll::RoundCalcResult(9, Value(QStringLiteral("Preiszeit")) / wage);
  SetValue(QStringLiteral("Zeit"), hours * 60, 9);
}

QStringList TMaterialPrices::MaterialKinds() {
  // The order is stored data: moving or inserting a kind would change the meaning of saved
  // records, so new ones belong at the end.
  return {QStringLiteral("Blech"), QStringLiteral("Stabstahl"), QStringLiteral("Formstahl"), QStringLiteral("Rohre"),
          QStringLiteral("Zubehör")};
}

void TMaterialPrices::WeightPriceEntered() {
  SetValue(QStringLiteral("Einkauf"), Value(QStringLiteral("Werks_Einkauf1")) * Value(QStringLiteral("Werks_Gewicht1")), 2);
  // With Rabatt1 still 0 and a Verkauf present, Verkauf stays and the discount is found; otherwise
  // Verkauf follows the new Einkauf.
  if (!Rechne_Rab(QLatin1Char('1'))) Rechne_EK_VK(QLatin1Char('V'));
}

TMaterialPrices::TCopperPrices TMaterialPrices::Zeige_VKEK_CU(double copperPrice) {
  TCopperPrices c;
  c.Surcharge = TForm_Controll::CalcCopperSurcharge(FMat, true, copperPrice);
  c.VkInclusive = Value(QStringLiteral("Verkauf")) + c.Surcharge;
  c.EkInclusive = Value(QStringLiteral("Einkauf")) + c.Surcharge;
  return c;
}

std::array<double, 12> TMaterialPrices::RechneUmsatz() {
  std::array<double, 12> d{};
  for (int i = 0; i < 12; ++i)
    d[size_t(i)] = TForm_Controll::RoundCalcResult(
        2, TForm_Controll::CalcValues(Value(QStringLiteral("UmsatzJ%1").arg(i + 1)),
                                      Value(QStringLiteral("UmsatzVJ%1").arg(i + 1)), QLatin1Char('D')));
  return d;
}

bool TMaterialPrices::SyncSupplierPrice(TVAccess* lip) {
  RecalcFixedPrices();
  bool found = false;
  if (BTRVI::OhneLip && lip && lip->IsOpen()) {
    lip->ClearBuffer();
    lip->SetIndexNumber(0);
    lip->SetFieldValue(QStringLiteral("P_Konto"), FMat->FieldText(QStringLiteral("M_Konto")).trimmed());
    lip->SetFieldValue(QStringLiteral("LifNr"), FMat->FieldText(QStringLiteral("LiefNr")));
    // Status 0 means the row was read. The supplier number is compared again before anything is
    // written into the row.
    if (lip->GetEqual() == 0 &&
        lip->FieldValue(QStringLiteral("LifNr")).trimmed() == FMat->FieldText(QStringLiteral("LiefNr")).trimmed()) {
      TVAccessFieldBuffer row(*lip);
      row.SetFieldText(QStringLiteral("Bez"), FMat->FieldText(QStringLiteral("Bezeichn")));
      row.SetFieldText(QStringLiteral("VK"), FMat->FieldText(QStringLiteral("Verkauf")));
      row.SetFieldText(QStringLiteral("EK"), FMat->FieldText(QStringLiteral("Einkauf")));
      row.SetFieldText(QStringLiteral("WerksPreis"), FMat->FieldText(QStringLiteral("Werkpreis")));
      row.SetFieldText(QStringLiteral("Rab1"), FMat->FieldText(QStringLiteral("Rabatt1")));
      row.SetFieldText(QStringLiteral("Rab2"), FMat->FieldText(QStringLiteral("Rabatt2")));
      // A missing or zero price unit goes into the supplier row as 1.
      const double unit = Value(QStringLiteral("Preiseinheit"));
      row.SetFieldText(QStringLiteral("PreisEinh"), unit == 0 ? QStringLiteral("1") : FMat->FieldText(QStringLiteral("Preiseinheit")));
      row.SetFieldText(QStringLiteral("Name"), FMat->FieldText(QStringLiteral("LiefName")));
      found = true;
    }
  }
  CalcSurcharges(true);
  return found;
}

void TMaterialPrices::TakeOverSupplierPrice(const TSupplierChoice& row, const QString& workDate) {
  FMat->SetFieldText(QStringLiteral("Neudatum"), workDate);
  FMat->SetFieldText(QStringLiteral("LiefNr"), row.LifNr);
  FMat->SetFieldText(QStringLiteral("LiefName"), row.Name);
  FMat->SetFieldText(QStringLiteral("Bestell_Nr"), row.Bestell);
  FMat->SetFieldText(QStringLiteral("Warengr"), row.Warengr);
  FMat->SetFieldText(QStringLiteral("Rabattgr"), row.Rabattgr);
  SetValue(QStringLiteral("Verkauf"), row.VK, 2);
  SetValue(QStringLiteral("Rabatt1"), row.Rab1, 7);
  SetValue(QStringLiteral("Rabatt2"), row.Rab2, 7);
  // Einkauf is taken as the supplier row gives it, not recalculated from Verkauf and the
  // discounts.
  SetValue(QStringLiteral("Einkauf"), row.EK, 2);
  CalcSurcharges(true);
}

TCurrencyDisplay TMaterialPrices::ApplyCurrencyDisplay(bool showEuro) {
  TCurrencyDisplay d;
  // Without a currency to switch to, both buttons stay off and Broadcast keeps curNone. Otherwise
  // only the button for the other currency is offered.
  if (BTRVI::EuroKonv) {
    d.Caption = QStringLiteral("EUR");
    return d;
  }
  d.Broadcast = showEuro ? curEuro : curDM;
  d.DmButton = showEuro;
  d.EuroButton = !showEuro;
  d.Caption = showEuro ? QStringLiteral("EUR") : QStringLiteral("DM");
  return d;
}
