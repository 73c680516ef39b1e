// Material prices and copper surcharges on the fields of a material record.
#include "FormControll.h"

#include "BTRVIParams.h"
#include "DecimalRounding.h"
#include "FieldBuffer.h"
#include "GermanFormat.h"
#include "TVAccess.h"
#include "VAccessFieldBuffer.h"

namespace {

// A number field of a record is read as its value: the way through its text cost most of the
// time of a price computation, and an import computes one per article.
bool PriceRecordNumber(TFieldBuffer* access, const QString& field, double& value) {
  const auto* record = dynamic_cast<TVAccessFieldBuffer*>(access);
  if (!record) return false;
  const TVAccess& a = record->Access();
  const TVAField* f = a.FindField(field);
  if (!f || !TVAFieldCodec::IsNumeric(*f) || f->Offset < 0 || f->Offset + f->Size > a.BufferCapacity()) return false;
  value = TVAFieldCodec::ToDouble(*f, a.Buffer(), a.BufferCapacity());
  return true;
}

double FieldValue(TFieldBuffer* access, const QString& field) {
  if (double v = 0; PriceRecordNumber(access, field, v)) return v;
  const QString text = access->FieldText(field).trimmed();
  if (text.isEmpty()) return 0;
  return GermanFormat::StrToFloat(text);
}

// An empty factor or one that reads as 0 is set to "1" in the buffer.
void DefaultToOne(TFieldBuffer* access, const QString& field) {
  double v = 0;
  if (PriceRecordNumber(access, field, v)) {
    if (v == 0) access->SetFieldDouble(field, 1);
    return;
  }
  const QString text = access->FieldText(field).trimmed();
  if (text.isEmpty() || (GermanFormat::TryStrToFloat(text, v) && v == 0))
    access->SetFieldText(field, QStringLiteral("1"));
}

// A factor as the price calculation takes it: three decimals, rounded as its text would be.
double Factor(TFieldBuffer* access, const QString& field) {
  return DecimalRounding::RoundByText(3, FieldValue(access, field), false);
}

// The names of the four surcharge factors, made once rather than for every price.
const QString& SurchargeFactorField(int i) {
  static const QString names[] = {QStringLiteral("Zus_Faktor1"), QStringLiteral("Zus_Faktor2"),
                                  QStringLiteral("Zus_Faktor3"), QStringLiteral("Zus_Faktor4")};
  return names[i - 1];
}

// A number field of a record-access control; texts that are no number count as 0, so that one
// damaged record does not stop the sum of a whole document.
double NumberOf(const TVAccess& access, const QString& field) {
  double v = 0;
  return GermanFormat::TryStrToFloat(access.FieldValue(field).trimmed(), v) ? v : 0;
}

// Puts a control onto a key for the reads of one routine and back onto the caller's key.
class TKeyNumberScope {
 public:
  TKeyNumberScope(TVAccess& access, int key) : FAccess(access), FSaved(access.IndexNumber()) {
    access.SetIndexNumber(key);
  }
  ~TKeyNumberScope() { FAccess.SetIndexNumber(FSaved); }
  TKeyNumberScope(const TKeyNumberScope&) = delete;
  TKeyNumberScope& operator=(const TKeyNumberScope&) = delete;

 private:
  TVAccess& FAccess;
  int FSaved;
};

// The article of that number into the material control (key 0, M_Konto).
bool ReadArticle(TVAccess& material, const QString& account) {
  material.SetFieldValue(QStringLiteral("M_Konto"), account);
  return material.GetEqual(0) == 0;
}

// The article's copper weight per unit: the weight per copper price unit (0 counts as 1).
double CopperWeightPerUnit(const TVAccess& material) {
  double unit = NumberOf(material, QStringLiteral("Werks_PreisEinh2"));
  if (unit == 0) unit = 1;
  return NumberOf(material, QStringLiteral("Werks_Gewicht2")) / unit;
}

}  // namespace

void TForm_Controll::CalcKalkEK(TFieldBuffer* copperAccess, TFieldBuffer* access, bool withCopper,
                                bool withOverhead) {
  if (!access) return;
  DefaultToOne(access, QStringLiteral("KalkFaktor"));
  for (int i = 1; i <= 4; ++i) DefaultToOne(access, SurchargeFactorField(i));
  double z[5];
  for (int i = 1; i <= 4; ++i) z[i] = Factor(access, SurchargeFactorField(i));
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

TForm_Controll::TPositionCopper TForm_Controll::CalcPositionCopperSurcharge(TVAccess* position, TVAccess* material,
                                                                            TVAccess* billOfMaterials,
                                                                            int quantityColumn, double copperPrice) {
  TPositionCopper copper;
  if (!position || !material) return copper;
  const QString kind = position->FieldValue(QStringLiteral("KENNUNG")).left(1);
  const QString account = position->FieldValue(QStringLiteral("POS_KONTO")).trimmed();
  TVAccessFieldBuffer article(*material);
  TKeyNumberScope materialKey(*material, 0);

  if (kind == QLatin1String("M")) {
    if (!ReadArticle(*material, account)) return copper;
    copper.Weight = CopperWeightPerUnit(*material);
    copper.Surcharge = CalcCopperSurcharge(&article, BTRVI::MitPreisEinh, copperPrice);
    return copper;
  }
  if (kind != QLatin1String("S") && kind != QLatin1String("X")) return copper;
  // The line field at ordinal 48 + column of the bill-of-materials layout is Menge<column>.
  if (!billOfMaterials || quantityColumn < 1 || quantityColumn > 3) return copper;

  const QString kommNr = position->FieldValue(QStringLiteral("KOMMNR")).trimmed();
  const QString losNr = position->FieldValue(QStringLiteral("LOSNR")).trimmed();
  const QString titel = position->FieldValue(QStringLiteral("TITELNR")).trimmed();
  const QString posNr = position->FieldValue(QStringLiteral("POSNR")).trimmed();
  const QString quantityField = QStringLiteral("Menge%1").arg(quantityColumn);
  TVAccess& lines = *billOfMaterials;
  TKeyNumberScope linesKey(lines, 0);
  lines.SetFieldValue(QStringLiteral("Konto"), account);
  lines.SetFieldValue(QStringLiteral("KommNr"), LeftJustify(kommNr, 10));
  lines.SetFieldValue(QStringLiteral("LosNr"), LeftJustify(losNr, 2));
  lines.SetFieldValue(QStringLiteral("Titel"), JustifyKey(titel, 10));
  lines.SetFieldValue(QStringLiteral("PosNr"), JustifyKey(posNr, 10));
  lines.SetFieldValue(QStringLiteral("Naechst"), QStringLiteral("1"));
  for (int status = lines.GetEqual(0); status == 0; status = lines.GetNext(0)) {
    if (lines.FieldValue(QStringLiteral("KommNr")).trimmed() != kommNr ||
        lines.FieldValue(QStringLiteral("LosNr")).trimmed() != losNr ||
        lines.FieldValue(QStringLiteral("Titel")).trimmed() != titel ||
        lines.FieldValue(QStringLiteral("PosNr")).trimmed() != posNr)
      break;
    if (lines.FieldValue(QStringLiteral("Art1")).left(1) != QLatin1String("M")) continue;
    const double quantity = NumberOf(lines, quantityField);
    if (!ReadArticle(*material, lines.FieldValue(QStringLiteral("Konto")).trimmed())) continue;
    copper.Weight += CopperWeightPerUnit(*material) * quantity;
    copper.Surcharge += Round2(CalcCopperSurcharge(&article, BTRVI::MitPreisEinh, copperPrice) * quantity);
  }
  return copper;
}
