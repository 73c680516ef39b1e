// Material prices and copper surcharges on the fields of a material record.
#include "FormControll.h"

#include "BTRVIParams.h"
#include "FieldBuffer.h"
#include "GermanFormat.h"

namespace {

double FieldValue(TFieldBuffer* access, const QString& field) {
  const QString text = access->FieldText(field).trimmed();
  if (text.isEmpty()) return 0;
  return GermanFormat::StrToFloat(text);
}

// An empty factor or one that reads as 0 is set to "1" in the buffer.
void DefaultToOne(TFieldBuffer* access, const QString& field) {
  const QString text = access->FieldText(field).trimmed();
  double v = 0;
  if (text.isEmpty() || (GermanFormat::TryStrToFloat(text, v) && v == 0))
    access->SetFieldText(field, QStringLiteral("1"));
}

// A factor as the price calculation takes it: three decimals.
double Factor(TFieldBuffer* access, const QString& field) {
  return GermanFormat::StrToFloat(GermanFormat::FormatFixed(FieldValue(access, field), 3));
}

}  // namespace

void TForm_Controll::CalcKalkEK(TFieldBuffer* copperAccess, TFieldBuffer* access, bool withCopper,
                                bool withOverhead) {
  if (!access) return;
  DefaultToOne(access, QStringLiteral("KalkFaktor"));
  for (int i = 1; i <= 4; ++i) DefaultToOne(access, QStringLiteral("Zus_Faktor%1").arg(i));
  double z[5];
  for (int i = 1; i <= 4; ++i) z[i] = Factor(access, QStringLiteral("Zus_Faktor%1").arg(i));
  const double ek = FieldValue(access, QStringLiteral("Einkauf"));
  const double gk = FieldValue(access, QStringLiteral("M_GemKosten"));
  double p = Round2(ek + (z[1] - 1) * ek + (z[2] - 1) * ek + (z[3] - 1) * ek + (z[4] - 1) * ek);
  if (gk != 0 && withOverhead) p = Round2(p + gk * p * 0.01);
  if (withCopper && BTRVI::Kupferinkl) {
    const double copperPrice =
        copperAccess ? FieldValue(copperAccess, QStringLiteral("KupferWert")) : BTRVI::DELNotierung;
    p += CalcCopperSurcharge(access, true, copperPrice);
  }
  access->SetFieldText(QStringLiteral("KalkEK"), GermanFormat::FormatFixed(p, 2));
}

double TForm_Controll::GetPriceUnit(TFieldBuffer* access, double value) {
  if (!access) return value;
  DefaultToOne(access, QStringLiteral("PreisEinheit"));
  if (!BTRVI::MitPreisEinh) return value;
  return CalcFields(access, QString(), QString(), value, QStringLiteral("PreisEinheit"), 0, 2, QLatin1Char('/'));
}

double TForm_Controll::CalcCopperSurcharge(TFieldBuffer* access, bool perPriceUnit, double copperPrice) {
  if (!access) return 0;
  const double w = FieldValue(access, QStringLiteral("Werks_Gewicht2"));
  const double basis = FieldValue(access, QStringLiteral("Werks_Basis2"));
  double cu = FieldValue(access, QStringLiteral("Werks_PreisEinh2"));
  double pu = FieldValue(access, QStringLiteral("PreisEinheit"));
  if (cu == 0) cu = 1;
  if (pu == 0) pu = 1;
  if (w == 0) return 0;
  double s = (copperPrice - basis) * 0.01 * w / cu;
  if (perPriceUnit) s *= pu;
  s = Round2(s);
  return GermanFormat::StrToFloat(GermanFormat::FormatFixed(s, 2));
}
