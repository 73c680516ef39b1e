// The price engine of document positions (Kalk.h).
#include "Kalk.h"

#include "BTRVIParams.h"
#include "DecimalRounding.h"
#include "DocumentRecords.h"
#include "FieldBuffer.h"
#include "FormControll.h"
#include "GetFirPara.h"
#include "LiefPreisAufruf.h"
#include "LongTextStore.h"
#include "TVAccess.h"
#include "VAccessFieldBuffer.h"

#include <QWidget>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

// The field names, made once: the engine reads some forty fields per position and level.
struct TNames {
  QString NETTO[7][4], ZEIT[6][4], FAKTOR[6][4], MULTIPL[6][4];
  QString KALKON[4], FESTON[4], FESTGR[4], VKON[4], PREIS[4], STDLOHN[4], ANGEBLOHN[4];
  QString MENGE[42];
  QString LinePreis[6][4], LineMenge[4], LineFakt[4], LineZeit[4];
  QString Festpr[11], Netto[6];
  TNames() {
    for (int l = 1; l <= 3; ++l) {
      const QString d = QString::number(l);
      for (int t = 1; t <= 6; ++t) NETTO[t][l] = QStringLiteral("NETTO%1%2").arg(t).arg(l);
      for (int t = 1; t <= 5; ++t) {
        ZEIT[t][l] = QStringLiteral("ZEIT%1%2").arg(t).arg(l);
        FAKTOR[t][l] = QStringLiteral("FAKTOR%1%2").arg(t).arg(l);
        MULTIPL[t][l] = QStringLiteral("MULTIPL%1%2").arg(t).arg(l);
        LinePreis[t][l] = QStringLiteral("Preis%1_%2").arg(t).arg(l);
      }
      KALKON[l] = QStringLiteral("KALKON") + d;
      FESTON[l] = QStringLiteral("FESTON") + d;
      FESTGR[l] = QStringLiteral("FESTGR") + d;
      VKON[l] = QStringLiteral("VKON") + d;
      PREIS[l] = QStringLiteral("PREIS") + d;
      STDLOHN[l] = QStringLiteral("STDLOHN") + d;
      ANGEBLOHN[l] = QStringLiteral("ANGEBLOHN") + d;
      LineMenge[l] = QStringLiteral("Menge") + d;
      LineFakt[l] = QStringLiteral("Fakt") + d;
      LineZeit[l] = QStringLiteral("Zeit") + d;
    }
    for (int n = 1; n <= 41; ++n) MENGE[n] = QStringLiteral("MENGE%1").arg(n, 2, 10, QLatin1Char('0'));
    for (int g = 1; g <= 10; ++g) Festpr[g] = QStringLiteral("Festpr%1").arg(g);
    for (int t = 1; t <= 5; ++t) Netto[t] = QStringLiteral("Netto%1").arg(t);
  }
};

const TNames& N() {
  static const TNames names;
  return names;
}

const QString kEM = QStringLiteral("EM"), kSTATDR = QStringLiteral("STATDR"), kEPREIS = QStringLiteral("EPREIS"),
              kGESAMT = QStringLiteral("GESAMT"), kGEMKOSTEN = QStringLiteral("GEMKOSTEN"),
              kGEMKOSTENDM = QStringLiteral("GEMKOSTENDM"), kTRECHNR = QStringLiteral("TRECHNR");

}  // namespace

// The numbers of the fields the pricing reads and writes, in one table layout (-1 where it has
// no such field): a document is priced position by position, and each call would otherwise look
// up some forty names.
struct TPos_Kalk::TPriceFields {
  uint64_t Stamp = 0;  // the layout they were taken from
  int EM = -1, STATDR = -1, EPREIS = -1, GESAMT = -1, GEMKOSTEN = -1, GEMKOSTENDM = -1, TRECHNR = -1, MENGE01 = -1;
  int PREIS[4], FESTON[4], KALKON[4], STDLOHN[4];
  int NETTO[7][4], ZEIT[6][4], FAKTOR[6][4], MULTIPL[6][4];

  TPriceFields() {
    for (int l = 0; l <= 3; ++l) {
      PREIS[l] = FESTON[l] = KALKON[l] = STDLOHN[l] = -1;
      for (int t = 0; t <= 6; ++t) NETTO[t][l] = -1;
      for (int t = 0; t <= 5; ++t) ZEIT[t][l] = FAKTOR[t][l] = MULTIPL[t][l] = -1;
    }
  }
  explicit TPriceFields(const TVAccess& a) : TPriceFields() {
    const TNames& n = N();
    Stamp = a.LayoutStamp();
    EM = a.FieldNumber(kEM);
    STATDR = a.FieldNumber(kSTATDR);
    EPREIS = a.FieldNumber(kEPREIS);
    GESAMT = a.FieldNumber(kGESAMT);
    GEMKOSTEN = a.FieldNumber(kGEMKOSTEN);
    GEMKOSTENDM = a.FieldNumber(kGEMKOSTENDM);
    TRECHNR = a.FieldNumber(kTRECHNR);
    MENGE01 = a.FieldNumber(n.MENGE[1]);
    for (int l = 1; l <= 3; ++l) {
      PREIS[l] = a.FieldNumber(n.PREIS[l]);
      FESTON[l] = a.FieldNumber(n.FESTON[l]);
      KALKON[l] = a.FieldNumber(n.KALKON[l]);
      STDLOHN[l] = a.FieldNumber(n.STDLOHN[l]);
      for (int t = 1; t <= 6; ++t) NETTO[t][l] = a.FieldNumber(n.NETTO[t][l]);
      for (int t = 1; t <= 5; ++t) {
        ZEIT[t][l] = a.FieldNumber(n.ZEIT[t][l]);
        FAKTOR[t][l] = a.FieldNumber(n.FAKTOR[t][l]);
        MULTIPL[t][l] = a.FieldNumber(n.MULTIPL[t][l]);
      }
    }
  }
};

namespace {

// A buffer the pricing reads and writes: a record-access control's buffer by the field numbers
// of its layout, any other buffer (or a field its layout lacks) by name. Both give the same.
struct TPriceBuffer {
  TFieldBuffer& B;
  TVAccessFieldBuffer* V;  // B as a control's buffer, else null
  std::shared_ptr<const TPos_Kalk::TPriceFields> F;  // all -1 when V is null

  double Num(const QString& name, int number) const {
    return V && number >= 0 ? V->FieldDoubleAt(number) : B.FieldDouble(name);
  }
  QString Text(const QString& name, int number) const {
    return V && number >= 0 ? V->FieldTextAt(number) : B.FieldText(name);
  }
  bool Bool(const QString& name, int number) const {
    // A flag field reads as "True" exactly when its byte is set: the byte itself, no text made.
    if (V && number >= 0)
      if (const TVAField* f = V->Access().FieldAt(number);
          f && f->Type == TVAFieldType::Logical && f->Offset >= 0 && f->Size > 0 &&
          f->Offset + f->Size <= V->Access().BufferCapacity())
        return V->Access().Buffer()[f->Offset] != 0;
    return Text(name, number).trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
  }
  void SetNum(const QString& name, int number, double value) const {
    if (V && number >= 0) V->SetFieldDoubleAt(number, value);
    else B.SetFieldDouble(name, value);
  }
};

// The buffer with the field numbers of its layout, taken again when the layout changed.
TPriceBuffer PriceBuffer(TFieldBuffer& b, std::shared_ptr<const TPos_Kalk::TPriceFields>& numbers) {
  static const auto kByName = std::make_shared<const TPos_Kalk::TPriceFields>();
  // Only the control's buffer itself: a class derived from it may read its fields otherwise.
  auto* v = typeid(b) == typeid(TVAccessFieldBuffer) ? static_cast<TVAccessFieldBuffer*>(&b) : nullptr;
  if (!v || v->Access().LayoutStamp() == 0) return {b, nullptr, kByName};
  const TVAccess& a = v->Access();
  if (!numbers || numbers->Stamp != a.LayoutStamp()) numbers = std::make_shared<const TPos_Kalk::TPriceFields>(a);
  return {b, v, numbers};
}

// "Read formatted to n decimals": the value as its text with n places would give it.
double Fixed(int decimals, double v) { return DecimalRounding::RoundByText(decimals, v, false); }
double Round2(double v) { return TForm_Controll::Round2(v); }

double Num(const TFieldBuffer& b, const QString& name) { return b.FieldDouble(name); }
bool Bool(const TFieldBuffer& b, const QString& name) {
  return b.FieldText(name).trimmed().compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
}
// A text field as stored: the padding the control adds is not part of it.
QString Text(const TFieldBuffer& b, const QString& name, int length) {
  QString s = b.FieldText(name);
  while (!s.isEmpty() && s.back() == QLatin1Char(' ')) s.chop(1);
  return s.left(length);
}
QString Trimmed(const TFieldBuffer& b, const QString& name) { return b.FieldText(name).trimmed(); }
// The same of a control's buffer, without padding the text to its width first: the alignment
// takes a position's keys, kind and article so at every position.
QString Trimmed(const TVAccess& a, const QString& name) { return a.FieldText(a.FieldNumber(name)).trimmed(); }
const QString kKOMMNR = QStringLiteral("KOMMNR"), kLOSNR = QStringLiteral("LOSNR"),
              kTITELNR = QStringLiteral("TITELNR"), kPOSNR = QStringLiteral("POSNR"),
              kKENNUNG = QStringLiteral("KENNUNG"), kPOS_KONTO = QStringLiteral("POS_KONTO");
// What a master record of every kind brings into a position alike: the kind letter, the
// master's number (its own account field), the group and the two description lines.
void TakeMasterTexts(TPos_Kalk::TPosImage& i, const TFieldBuffer& m, const char* kind, const QString& accountField) {
  i.KENNUNG = QLatin1String(kind);
  i.POS_KONTO = Text(m, accountField, 15);
  i.GRUPPE = Text(m, QStringLiteral("Gruppe"), 10);
  i.POSBEZ1 = Text(m, QStringLiteral("Bezeichn"), 40);
  i.POSBEZ2 = Text(m, QStringLiteral("Bez2"), 40);
}
QString BoolText(bool on) { return on ? QStringLiteral("True") : QStringLiteral("False"); }

// Puts a control onto key 0 for a routine's reads and back onto the caller's key.
class TKeyScope {
 public:
  TKeyScope(TVAccess* a, int key) : FAccess(a), FSaved(a ? a->IndexNumber() : 0) {
    if (a) a->SetIndexNumber(key);
  }
  ~TKeyScope() {
    if (FAccess) FAccess->SetIndexNumber(FSaved);
  }
  TKeyScope(const TKeyScope&) = delete;
  TKeyScope& operator=(const TKeyScope&) = delete;

 private:
  TVAccess* FAccess;
  int FSaved;
};

}  // namespace

// The master records read while they are kept (KeepMasterReads): by file and number, found
// with the record as read, or not found.
struct TPos_Kalk::TMasterReads {
  struct TRead {
    bool Found = false;
    int32_t Position = 0;
    std::vector<uint8_t> Record;
  };
  std::map<std::pair<const TVAccess*, QString>, TRead> Reads;
};

void TPos_Kalk::KeepMasterReads(bool keep) {
  if (!keep) FMasterReads.reset();
  else if (!FMasterReads) FMasterReads = std::make_shared<TMasterReads>();
}

namespace {

// A master record by its number: key 0, get equal, only the number set in the cleared buffer.
// With Reads, a record read before is shown in the buffer as it was read (a number not found
// before is not found again) and a new read is remembered.
bool FindMaster(TVAccess* master, const char* keyField, const QString& account, TPos_Kalk::TMasterReads* reads) {
  if (!master) return false;
  if (reads) {
    const auto it = reads->Reads.find({master, account});
    if (it != reads->Reads.end()) {
      const TPos_Kalk::TMasterReads::TRead& r = it->second;
      if (r.Found) {
        master->ShowPageRecord(TVAccess::TPageRecord{r.Position, r.Record.data(), int(r.Record.size())});
        return true;
      }
      master->ClearBuffer();
      master->SetFieldValue(QLatin1String(keyField), account);
      return false;
    }
  }
  TKeyScope key(master, 0);
  master->ClearBuffer();
  master->SetFieldValue(QLatin1String(keyField), account);
  const int status = master->GetEqual(0);
  // Only what the file answered is remembered: a number found or not there, no failed read.
  if (reads && (status == 0 || status == 4 || status == 9)) {
    TPos_Kalk::TMasterReads::TRead& r = reads->Reads[{master, account}];
    r.Found = status == 0;
    if (r.Found) {
      r.Position = master->Position();
      r.Record.assign(master->Buffer(), master->Buffer() + std::max(0, master->DataLength()));
    }
  }
  return status == 0;
}

}  // namespace

TPos_Kalk::TPos_Kalk(QObject* owner) : QObject(owner) {}

bool TPos_Kalk::IsPricedPrintStatus(int statDr) { return statDr >= 0 && statDr <= 9 && statDr != 1; }

// ---------------------------------------------------------------------------------------------
// Pricing

void TPos_Kalk::CalcPositionPrice(TFieldBuffer& head, TFieldBuffer& position, int level) {
  const TNames& n = N();
  const TPriceBuffer pos = PriceBuffer(position, FPositionFields);
  const TPos_Kalk::TPriceFields& pf = *pos.F;
  NetCost.fill(0);
  Factor.fill(0);
  FactoredCost.fill(0);
  MinuteWage.fill(0);
  CostSum = LevelPrice = Total = 0;

  QString unit = pos.Text(kEM, pf.EM);
  while (!unit.isEmpty() && unit.back() == QLatin1Char(' ')) unit.chop(1);
  unit = unit.left(6);
  const double q = TForm_Controll::RoundQuantity(unit, Fixed(3, pos.Num(n.MENGE[1], pf.MENGE01)));
  const int statDr = int(pos.Num(kSTATDR, pf.STATDR));
  if (IsPricedPrintStatus(statDr)) {
    LevelPrice = pos.Num(n.PREIS[level], pf.PREIS[level]);
    if (IsPercentUnit(unit)) Total = Round2(0.01 * LevelPrice * q);
    else if (pos.Bool(n.FESTON[level], pf.FESTON[level])) CalcFixedPrice(head, position, level, q);
    else CalcFromCosts(head, position, level, q);
  }
  pos.SetNum(n.PREIS[level], pf.PREIS[level], LevelPrice);
  pos.SetNum(kEPREIS, pf.EPREIS, CostSum);
  pos.SetNum(kGESAMT, pf.GESAMT, Total);
}

void TPos_Kalk::CalcFromCosts(TFieldBuffer& head, TFieldBuffer& position, int level, double quantity) {
  const TNames& n = N();
  const TPriceBuffer pos = PriceBuffer(position, FPositionFields);
  const TPriceBuffer hd = PriceBuffer(head, FHeadFields);
  const TPos_Kalk::TPriceFields &pf = *pos.F, &hf = *hd.F;
  const int l = level;
  const double w = pos.Num(n.NETTO[1][l], pf.NETTO[1][l]);
  HourlyWage = pos.Num(n.STDLOHN[l], pf.STDLOHN[l]);
  const double t = pos.Num(n.ZEIT[1][l], pf.ZEIT[1][l]);
  if (HourlyWage == 0) {
    NetCost[1] = 0;
  } else {
    const double gk = hd.Num(kGEMKOSTEN, hf.GEMKOSTEN);
    const double gkdm = hd.Num(kGEMKOSTENDM, hf.GEMKOSTENDM);
    MinuteWage[l] = (0.01 * HourlyWage * gk + HourlyWage + gkdm) * (1.0 / 60.0);
    if (pos.Bool(n.KALKON[l], pf.KALKON[l])) NetCost[1] = t != 0 ? Round2(MinuteWage[l] * t) : 0;
    else NetCost[1] = w;
  }
  pos.SetNum(n.NETTO[1][l], pf.NETTO[1][l], NetCost[1]);

  CostSum = 0;
  for (int c = 1; c <= 5; ++c) {
    Multiplier[c] = Fixed(6, hd.Num(n.MULTIPL[c][l], hf.MULTIPL[c][l]));
    if (Multiplier[c] == 0) Multiplier[c] = 1;
    NetCost[c] = pos.Num(n.NETTO[c][l], pf.NETTO[c][l]);
    Factor[c] = Fixed(6, pos.Num(n.FAKTOR[c][l], pf.FAKTOR[c][l]));
    if (Factor[c] > 99999.99 || Factor[c] < -9999.99) Factor[c] = 1;
    FactoredCost[c] = Round2(NetCost[c] * Factor[c] * Multiplier[c]);
    CostSum += NetCost[c];
  }
  if (int(pos.Num(kSTATDR, pf.STATDR)) == 6) {
    LevelPrice = FactoredCost[2];
  } else {
    LevelPrice = 0;
    for (int c = 1; c <= 5; ++c) LevelPrice += FactoredCost[c];
  }
  PartInvoiceNo = int16_t(hd.Num(kTRECHNR, hf.TRECHNR));
  Total = Round2(LevelPrice * quantity);
}

void TPos_Kalk::CalcFixedPrice(TFieldBuffer& head, TFieldBuffer& position, int level, double quantity) {
  const TNames& n = N();
  const int l = level;
  const TPriceBuffer pos = PriceBuffer(position, FPositionFields);
  const double p = pos.Num(n.PREIS[l], pos.F->PREIS[l]);
  CalcFromCosts(head, position, l, quantity);
  // What the fixed price differs from the price the costs give; kept on the position for
  // whoever shows how a fixed price was reached.
  FixedPriceDifference = Round2(p - LevelPrice);
  pos.SetNum(n.NETTO[6][l], pos.F->NETTO[6][l], FixedPriceDifference);
  LevelPrice = p;
  Total = Round2(p * quantity);
  double r = p - FactoredCost[2] - FactoredCost[3] - FactoredCost[4] - FactoredCost[5];
  if (Factor[1] == 0) Factor[1] = 1;
  const double perFactor = r / Factor[1];
  if (std::isfinite(perFactor)) {
    r = Round2(perFactor);
  } else {
    Factor[1] = 1;
    r = Round2(r);
  }
  if (MinuteWage[l] != 0) pos.SetNum(n.ZEIT[2][l], pos.F->ZEIT[2][l], r / MinuteWage[l]);
}

// ---------------------------------------------------------------------------------------------
// Position from master data

void TPos_Kalk::PositionFromMaster(QChar kind, TFieldBuffer& head, TFieldBuffer* master, TFieldBuffer& position) {
  PosImage = TPosImage();
  ReadPosition(position);
  const char k = kind.toLatin1();
  if (master || k == 'X') {
    switch (k) {
      case 'M': TakeMaterial(head, *master); break;
      case 'S': TakeService(head, *master); break;
      case 'G': TakeDevice(head, *master); break;
      case 'F': TakeExternalWork(head, *master); break;
      case 'L': TakeWageType(head, *master); break;
      case 'X': ApplyHeadDefaults(head); break;
      default: break;
    }
  }
  WritePosition(position);
}

void TPos_Kalk::ReadPosition(TFieldBuffer& p) {
  const TNames& n = N();
  TPosImage& i = PosImage;
  i.KZ = Text(p, QStringLiteral("KZ"), 1);
  i.VOR = int32_t(Num(p, QStringLiteral("VOR")));
  i.SELBST = int32_t(Num(p, QStringLiteral("SELBST")));
  i.NAECHST = int32_t(Num(p, QStringLiteral("NAECHST")));
  i.KOMMNR = Trimmed(p, QStringLiteral("KOMMNR")).left(10);
  i.LOSNR = Trimmed(p, QStringLiteral("LOSNR")).left(2);
  i.TITELNR = Trimmed(p, QStringLiteral("TITELNR")).left(10);
  i.POSNR = Trimmed(p, QStringLiteral("POSNR")).left(10);
  i.KENNUNG = Text(p, QStringLiteral("KENNUNG"), 1);
  i.ART = int(Num(p, QStringLiteral("ART")));
  i.POS_KONTO = Text(p, QStringLiteral("POS_KONTO"), 15);
  i.GRUPPE = Text(p, QStringLiteral("GRUPPE"), 10);
  i.POSBEZ1 = Text(p, QStringLiteral("POSBEZ1"), 40);
  i.POSBEZ2 = Text(p, QStringLiteral("POSBEZ2"), 40);
  for (int m = 1; m <= 41; ++m) i.MENGE[m] = Fixed(3, Num(p, n.MENGE[m]));
  i.EM = Text(p, QStringLiteral("EM"), 5);
  i.EPREIS = Num(p, QStringLiteral("EPREIS"));
  i.GESAMT = Num(p, QStringLiteral("GESAMT"));
  for (int l = 1; l <= 3; ++l) {
    for (int t = 1; t <= 5; ++t) {
      i.NETTO[t][l] = Num(p, n.NETTO[t][l]);
      i.ZEIT[t][l] = Num(p, n.ZEIT[t][l]);
      i.FAKTOR[t][l] = Fixed(6, Num(p, n.FAKTOR[t][l]));
    }
    i.KALKON[l] = Bool(p, n.KALKON[l]);
    i.FESTON[l] = Bool(p, n.FESTON[l]);
    i.VKON[l] = Bool(p, n.VKON[l]);
    i.PREIS[l] = Num(p, n.PREIS[l]);
    i.STDLOHN[l] = Num(p, n.STDLOHN[l]);
  }
  i.PREISEINH = Num(p, QStringLiteral("PREISEINH"));
  i.STATDR = int(Num(p, QStringLiteral("STATDR")));
  i.MWST = int(Num(p, QStringLiteral("MWST")));
  i.LIEFERNR = Text(p, QStringLiteral("LIEFERNR"), 10);
  i.MATLAGERNR = Text(p, QStringLiteral("MATLAGERNR"), 10);
  i.AKKORD_T_ART = Trimmed(p, QStringLiteral("AKKORD_T_ART")).left(1);
  i.AKKORD_PREIS = Num(p, QStringLiteral("AKKORD_PREIS"));
  i.NACHTRAG = Bool(p, QStringLiteral("NACHTRAG"));
  i.UNTERPOSNR = int32_t(Num(p, QStringLiteral("UNTERPOSNR")));
  i.UNTERPOS = int(Num(p, QStringLiteral("UNTERPOS")));
}

void TPos_Kalk::WritePosition(TFieldBuffer& p) {
  const TNames& n = N();
  const TPosImage& i = PosImage;
  p.SetFieldText(QStringLiteral("KZ"), i.KZ);
  p.SetFieldDouble(QStringLiteral("VOR"), i.VOR);
  p.SetFieldDouble(QStringLiteral("SELBST"), i.SELBST);
  p.SetFieldDouble(QStringLiteral("NAECHST"), i.NAECHST);
  p.SetFieldText(QStringLiteral("KOMMNR"), TForm_Controll::LeftJustify(i.KOMMNR, 10));
  p.SetFieldText(QStringLiteral("LOSNR"), TForm_Controll::LeftJustify(i.LOSNR, 2));
  p.SetFieldText(QStringLiteral("TITELNR"), TForm_Controll::JustifyKey(i.TITELNR, 10));
  p.SetFieldText(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(i.POSNR, 10));
  p.SetFieldText(QStringLiteral("KENNUNG"), i.KENNUNG);
  p.SetFieldDouble(QStringLiteral("ART"), i.ART);
  p.SetFieldText(QStringLiteral("POS_KONTO"), i.POS_KONTO);
  p.SetFieldText(QStringLiteral("GRUPPE"), i.GRUPPE);
  p.SetFieldText(QStringLiteral("POSBEZ1"), i.POSBEZ1);
  p.SetFieldText(QStringLiteral("POSBEZ2"), i.POSBEZ2);
  for (int m = 1; m <= 41; ++m) p.SetFieldDouble(n.MENGE[m], i.MENGE[m]);
  p.SetFieldText(QStringLiteral("EM"), i.EM);
  p.SetFieldDouble(QStringLiteral("EPREIS"), i.EPREIS);
  p.SetFieldDouble(QStringLiteral("GESAMT"), i.GESAMT);
  for (int l = 1; l <= 3; ++l) {
    for (int t = 1; t <= 5; ++t) {
      p.SetFieldDouble(n.NETTO[t][l], i.NETTO[t][l]);
      p.SetFieldDouble(n.ZEIT[t][l], i.ZEIT[t][l]);
      p.SetFieldDouble(n.FAKTOR[t][l], i.FAKTOR[t][l]);
    }
    p.SetFieldText(n.KALKON[l], BoolText(i.KALKON[l]));
    p.SetFieldText(n.FESTON[l], BoolText(i.FESTON[l]));
    p.SetFieldText(n.VKON[l], BoolText(i.VKON[l]));
    p.SetFieldDouble(n.PREIS[l], i.PREIS[l]);
    p.SetFieldDouble(n.STDLOHN[l], i.STDLOHN[l]);
  }
  p.SetFieldDouble(QStringLiteral("PREISEINH"), i.PREISEINH);
  p.SetFieldDouble(QStringLiteral("STATDR"), i.STATDR);
  p.SetFieldDouble(QStringLiteral("MWST"), i.MWST);
  p.SetFieldText(QStringLiteral("LIEFERNR"), i.LIEFERNR);
  p.SetFieldText(QStringLiteral("MATLAGERNR"), i.MATLAGERNR);
  p.SetFieldText(QStringLiteral("AKKORD_T_ART"), i.AKKORD_T_ART);
  p.SetFieldDouble(QStringLiteral("AKKORD_PREIS"), i.AKKORD_PREIS);
  p.SetFieldText(QStringLiteral("NACHTRAG"), BoolText(i.NACHTRAG));
  p.SetFieldDouble(QStringLiteral("UNTERPOSNR"), i.UNTERPOSNR);
  p.SetFieldDouble(QStringLiteral("UNTERPOS"), i.UNTERPOS);
}

void TPos_Kalk::ApplyHeadDefaults(TFieldBuffer& head) {
  const TNames& n = N();
  TPosImage& i = PosImage;
  i.STATDR = int(Num(head, QStringLiteral("DRSTAT")));
  const bool percent = IsPercentUnit(i.EM);
  for (int l = 1; l <= 3; ++l) {
    i.FESTON[l] = Bool(head, n.FESTON[l]) || percent;
    i.STDLOHN[l] = Num(head, n.ANGEBLOHN[l]);
    for (int t = 1; t <= 5; ++t) i.FAKTOR[t][l] = Fixed(6, Num(head, n.FAKTOR[t][l]));
    i.VKON[l] = false;
    i.KALKON[l] = true;
  }
}

void TPos_Kalk::TakeMaterial(TFieldBuffer& head, TFieldBuffer& m) {
  const TNames& n = N();
  TPosImage& i = PosImage;
  TakeMasterTexts(i, m, "M", QStringLiteral("M_Konto"));
  i.MATLAGERNR = Text(m, QStringLiteral("LagerPlatz"), 10);
  i.EM = Text(m, QStringLiteral("Einheit"), 5);
  ApplyHeadDefaults(head);
  i.PREISEINH = Num(m, QStringLiteral("PreisEinheit"));
  if (i.PREISEINH == 0) i.PREISEINH = 1;
  i.MWST = int(Num(m, QStringLiteral("MwSt")));
  TForm_Controll::CalcKalkEK(&head, &m, true, true);
  const double kalkEK = Num(m, QStringLiteral("KalkEK"));
  const double kalkFaktor = Num(m, QStringLiteral("KalkFaktor"));
  for (int l = 1; l <= 3; ++l) {
    i.ZEIT[1][l] = Round2(Num(m, QStringLiteral("Zeit")));
    i.NETTO[1][l] = Round2(Num(m, QStringLiteral("PreisZeit")));
    i.NETTO[2][l] = TForm_Controll::GetPriceUnit(&m, kalkEK);
    const int g = int(Num(head, n.FESTGR[l]));
    if (i.FESTON[l] && g >= 1 && g <= 10) i.PREIS[l] = Round2(TForm_Controll::GetPriceUnit(&m, Num(m, n.Festpr[g])));
    else if (g == 0) i.PREIS[l] = Round2(TForm_Controll::GetPriceUnit(&m, Num(m, QStringLiteral("Verkauf"))));
    if (kalkFaktor != 0 && kalkFaktor != 1) i.FAKTOR[2][l] = kalkFaktor;
  }
  i.LIEFERNR = Text(m, QStringLiteral("LiefNr"), 10);
  if (BTRVI::OhneLip) ChooseSupplierPrice(head);
}

void TPos_Kalk::ChooseSupplierPrice(TFieldBuffer& head) {
  TPosImage& i = PosImage;
  if (i.POS_KONTO.trimmed().isEmpty()) return;
  TLiefPreisCall call;
  if (auto* h = dynamic_cast<TVAccessFieldBuffer*>(&head)) call.CallerAccess = &h->Access();
  call.ArtikelNr = i.POS_KONTO.trimmed();
  call.LiefNr = i.LIEFERNR.trimmed();
  call.PreisEinheit = TFieldBuffer::DoubleToText(i.PREISEINH);
  call.Bezeichnung = i.POSBEZ1;
  call.EditFlag = 0;
  call.KeyNumber = 0;
  call.ShowOnlyOnChoice = true;
  if (!ShowLief_Preis(qobject_cast<QWidget*>(parent()), call) || !call.Taken()) return;
  // The row's purchase price as the material cost, and its sales price per price unit.
  i.LIEFERNR = call.Result.LiefNr.trimmed().left(10);
  for (int l = 1; l <= 3; ++l) {
    i.NETTO[2][l] = call.Result.Einkauf;
    if (int(Num(head, N().FESTGR[l])) == 0) i.PREIS[l] = call.Result.VerkaufPE;
  }
}

void TPos_Kalk::TakeService(TFieldBuffer& head, TFieldBuffer& s) {
  const TNames& n = N();
  TPosImage& i = PosImage;
  TakeMasterTexts(i, s, "S", QStringLiteral("L_Konto"));
  i.EM = Text(s, QStringLiteral("Einheit"), 5);
  i.MWST = int(Num(s, QStringLiteral("MwSt")));
  ApplyHeadDefaults(head);
  const int statDr = int(Num(s, QStringLiteral("StatDr")));
  if (statDr == 1) {
    i.KENNUNG = QStringLiteral("T");
    i.ART = 1;
  } else if (statDr == 2) {
    i.STATDR = 5;
  }
  i.AKKORD_T_ART = Trimmed(s, QStringLiteral("Tab_Art")).left(1);
  if (!Trimmed(s, QStringLiteral("Netto9")).isEmpty()) i.AKKORD_PREIS = Num(s, QStringLiteral("Netto9"));
  const double gk = Num(head, QStringLiteral("GEMKOSTEN"));
  const double gkdm = Num(head, QStringLiteral("GEMKOSTENDM"));
  for (int l = 1; l <= 3; ++l) {
    i.ZEIT[1][l] = Num(s, QStringLiteral("Zeit1"));
    for (int t = 1; t <= 5; ++t) i.NETTO[t][l] = Num(s, n.Netto[t]);
    const int g = int(Num(head, n.FESTGR[l]));
    if (i.FESTON[l] && g > 0) {
      const double v = g <= 10 ? Num(s, n.Festpr[g]) : 0;
      if (v == 0) i.FESTON[l] = false;
      i.PREIS[l] = v;
    } else if (g == 0) {
      i.PREIS[l] = Round2(Num(s, QStringLiteral("VK")));
    }
    // The hourly wage inside the service's wage cost, overheads taken out; overheads of
    // -100 % leave nothing to take out, and the head's wage stays.
    if (BTRVI::StlPreisInPos && i.NETTO[1][l] != 0 && i.ZEIT[1][l] != 0 && gk + 100 != 0)
      i.STDLOHN[l] = Round2(i.NETTO[1][l] * 60 / i.ZEIT[1][l] - gkdm) / (gk + 100) * 100;
  }
}

bool TPos_Kalk::GeraetMin() const { return GetFir_Para && GetFir_Para->GetGeraetMin(); }

void TPos_Kalk::TakeDevice(TFieldBuffer& head, TFieldBuffer& d) {
  TPosImage& i = PosImage;
  TakeMasterTexts(i, d, "G", QStringLiteral("G_Konto"));
  i.EM = Text(d, QStringLiteral("Einheit"), 5);
  i.MWST = int(Num(d, QStringLiteral("MwSt")));
  ApplyHeadDefaults(head);
  double r = Num(d, QStringLiteral("StdSatz"));
  if (GeraetMin()) {
    r /= 60;
    i.EM = QStringLiteral("Min.");
  } else {
    i.EM = QStringLiteral("Std.");
  }
  for (int l = 1; l <= 3; ++l) i.NETTO[4][l] = r;
}

void TPos_Kalk::TakeExternalWork(TFieldBuffer& head, TFieldBuffer& f) {
  TPosImage& i = PosImage;
  TakeMasterTexts(i, f, "F", QStringLiteral("F_Konto"));
  i.EM = Text(f, QStringLiteral("Einheit"), 5);
  i.MWST = int(Num(f, QStringLiteral("MwSt")));
  ApplyHeadDefaults(head);
  for (int l = 1; l <= 3; ++l) {
    i.NETTO[3][l] = Num(f, QStringLiteral("Preis"));
    i.ZEIT[1][l] = Num(f, QStringLiteral("Zeit"));
  }
}

void TPos_Kalk::TakeWageType(TFieldBuffer& head, TFieldBuffer& w) {
  TPosImage& i = PosImage;
  TakeMasterTexts(i, w, "L", QStringLiteral("Konto"));
  i.EM = QStringLiteral("Std");
  i.MWST = 1;
  ApplyHeadDefaults(head);
  const double gk = Num(head, QStringLiteral("GEMKOSTEN"));
  const double gkdm = Num(head, QStringLiteral("GEMKOSTENDM"));
  const bool withoutOverheads = Bool(w, QStringLiteral("K_L_a"));
  for (int l = 1; l <= 3; ++l) {
    double p = Num(w, QStringLiteral("Lohn"));
    const double zulProz = Num(w, QStringLiteral("ZulProz"));
    if (zulProz != 0) p += 0.01 * zulProz * p;
    for (const char* z : {"Zul1", "Zul2", "Zul3"})
      if (const double v = Num(w, QLatin1String(z)); v != 0) p += v;
    i.STDLOHN[l] = p;
    i.ZEIT[1][l] = 60;
    if (!withoutOverheads) p = 0.01 * p * gk + p + gkdm;
    else i.KALKON[l] = false;
    i.NETTO[1][l] = Round2(p);
    i.PREIS[l] = i.FESTON[l] ? Round2(p * i.FAKTOR[1][l]) : p;
  }
}

// ---------------------------------------------------------------------------------------------
// Price alignment

QString TPos_Kalk::MissingMasterMessage(const QString& project, const QString& position, const QString& kindText,
                                        const QString& article) {
  return QStringLiteral("- Kommnr./Pos. ") + project.trimmed() + QLatin1Char('/') + position.trimmed() + kindText +
         QLatin1Char('"') + article.trimmed() + QLatin1Char('"') + QStringLiteral(" existiert nicht in den Stammdaten.");
}

QString TPos_Kalk::NotStoredMessage(const QString& project, const QString& position, int status) {
  const QString where = QStringLiteral("- Kommnr./Pos. ") + project.trimmed() + QLatin1Char('/') + position.trimmed();
  if (status == 84) return where + QStringLiteral(": wird an einem anderen Arbeitsplatz bearbeitet.");
  return where + QStringLiteral(": nicht gespeichert, Status ") + QString::number(status) + QLatin1Char('.');
}

namespace {
// Whether the control's buffer holds the record's bytes, to its data length.
bool SameRecord(const TVAccess& a, const std::vector<uint8_t>& record) {
  return a.DataLength() == int(record.size()) && std::memcmp(a.Buffer(), record.data(), record.size()) == 0;
}

// What the lines of a bill of material add up to, by cost type (2 material ... 5 other).
struct TBomSums {
  double Sum[6] = {};
  bool Flag[6] = {};
  bool WageFlag = false;
  double TimeSum = 0, WageSum = 0;
  bool AnyLine = false;
};
}  // namespace

struct TPos_Kalk::TBomContext {
  QString KommNr, PosNr, Kind, Account;  // keys of the position (trimmed), its kind and article
  QString LosNr, TitelNr;
  QString GivenKommNr;
  TVAccess* Head;
  TVAccess* KeyPosition;
  TVAccess* Position;
  TVAccess *Material, *Service, *Device, *ExternalWork, *WageType, *Lines;
  int FirstLevel, LastLevel;  // the levels done in this walk, 1..3
  bool Refresh, Store;
  bool WritePosition;  // false: the caller writes the position
  QStringList* Messages;
  TMasterReads* MasterReads;  // null: every master record is read from its file

  // The steps of SumBillOfMaterials; the sums are indexed by level.
  void Missing(const char* kindText, const QString& article);
  int SumLines(const TPos_Kalk& kalk, const QString& project, TBomSums* sums);
  void PriceLine(const TPos_Kalk& kalk, const TNames& n, const TLineFields& f, TVAccessFieldBuffer& line,
                 TBomSums* sums);
  void PriceWageLine(const TLineFields& f, TVAccessFieldBuffer& line, const QString& konto, TBomSums* sums);
  bool PutSums(const TBomSums* sums);
};

// The numbers of the line fields the walk over a bill of materials reads and writes (-1 where
// the layout has none): a document's alignment walks some thousand lines a level, and each
// would otherwise look up a dozen names.
struct TPos_Kalk::TLineFields {
  uint64_t Stamp = 0;
  int KommNr = -1, Losnr = -1, Titel = -1, PosNR = -1, Naechst = -1, Art1 = -1, Konto = -1;
  int Preis[6][4], Menge[4], Fakt[4], Zeit[4];
  explicit TLineFields(const TVAccess& a) {
    const TNames& n = N();
    Stamp = a.LayoutStamp();
    KommNr = a.FieldNumber(QLatin1String("KommNr"));
    Losnr = a.FieldNumber(QLatin1String("Losnr"));
    Titel = a.FieldNumber(QLatin1String("Titel"));
    PosNR = a.FieldNumber(QLatin1String("PosNR"));
    Naechst = a.FieldNumber(QLatin1String("Naechst"));
    Art1 = a.FieldNumber(QLatin1String("Art1"));
    Konto = a.FieldNumber(QLatin1String("Konto"));
    for (int l = 0; l <= 3; ++l) {
      Menge[l] = l ? a.FieldNumber(n.LineMenge[l]) : -1;
      Fakt[l] = l ? a.FieldNumber(n.LineFakt[l]) : -1;
      Zeit[l] = l ? a.FieldNumber(n.LineZeit[l]) : -1;
      for (int t = 0; t <= 5; ++t) Preis[t][l] = l && t ? a.FieldNumber(n.LinePreis[t][l]) : -1;
    }
  }
};

const TPos_Kalk::TLineFields& TPos_Kalk::LineFields(const TVAccess& lines) const {
  // A layout without a stamp is looked up each time: nothing tells when it changes.
  if (!FLineFields || FLineFields->Stamp != lines.LayoutStamp() || lines.LayoutStamp() == 0)
    FLineFields = std::make_shared<const TLineFields>(lines);
  return *FLineFields;
}

int TPos_Kalk::UpdatePositionFromMaster(const QString& kommNr, const QString& losNr, const QString& titelNr,
                                        const QString& posNr, TVAccess* head, TVAccess* keyPosition,
                                        TVAccess* position, TVAccess* material, TVAccess* service, TVAccess* device,
                                        TVAccess* externalWork, TVAccess* wageType, TVAccess* billOfMaterials,
                                        int level, bool refresh, bool store, QStringList& messages) {
  return UpdateLevelsFromMaster(kommNr, losNr, titelNr, posNr, head, keyPosition, position, material, service, device,
                                externalWork, wageType, billOfMaterials, level, level, refresh, store, messages);
}

int TPos_Kalk::UpdateLevelsFromMaster(const QString& kommNr, const QString& losNr, const QString& titelNr,
                                      const QString& posNr, TVAccess* head, TVAccess* keyPosition,
                                      TVAccess* position, TVAccess* material, TVAccess* service, TVAccess* device,
                                      TVAccess* externalWork, TVAccess* wageType, TVAccess* billOfMaterials,
                                      int firstLevel, int lastLevel, bool refresh, bool store,
                                      QStringList& messages, bool writePosition) {
  if (!position || !head) return 0;
  firstLevel = std::max(firstLevel, 1);
  lastLevel = std::min(lastLevel, 3);
  if (firstLevel > lastLevel) return 0;
  const TNames& n = N();
  const bool r = refresh || store;
  TVAccessFieldBuffer pos(*position);
  TVAccessFieldBuffer hd(*head);
  TBomContext c{};
  if (r) {
    c.KommNr = Trimmed(*position, kKOMMNR);
    c.LosNr = Trimmed(*position, kLOSNR);
    c.TitelNr = Trimmed(*position, kTITELNR);
    c.PosNr = Trimmed(*position, kPOSNR);
  } else {
    c.KommNr = kommNr.trimmed();
    c.LosNr = losNr.trimmed();
    c.TitelNr = titelNr.trimmed();
    c.PosNr = posNr.trimmed();
  }
  c.GivenKommNr = kommNr.trimmed();
  c.Kind = Trimmed(*position, kKENNUNG);
  c.Account = Trimmed(*position, kPOS_KONTO);
  if (c.Kind.size() != 1) return 0;
  c.Head = head;
  c.KeyPosition = keyPosition;
  c.Position = position;
  c.Material = material;
  c.Service = service;
  c.Device = device;
  c.ExternalWork = externalWork;
  c.WageType = wageType;
  c.Lines = billOfMaterials;
  c.FirstLevel = firstLevel;
  c.LastLevel = lastLevel;
  c.Refresh = refresh;
  c.Store = store;
  c.WritePosition = writePosition;
  c.Messages = &messages;
  c.MasterReads = FMasterReads.get();
  auto missing = [&](const char* kindText) {
    messages << MissingMasterMessage(c.KommNr, c.PosNr, QString::fromUtf8(kindText), c.Account);
  };
  // The master record is read once: every level takes the same value from it.
  auto eachLevel = [&](const QString (&names)[4], double v) {
    for (int l = firstLevel; l <= lastLevel; ++l) pos.SetFieldDouble(names[l], v);
  };

  switch (c.Kind[0].toLatin1()) {
    case 'M':
      if (!r) break;
      if (FindMaster(material, "M_Konto", c.Account, FMasterReads.get())) {
        TVAccessFieldBuffer m(*material);
        TForm_Controll::CalcKalkEK(&hd, &m, true, true);
        double v = Num(m, QStringLiteral("KalkEK"));
        const double kalkFaktor = Num(m, QStringLiteral("KalkFaktor"));
        if (kalkFaktor != 0) v /= kalkFaktor;
        const double pe = Num(m, QStringLiteral("PreisEinheit"));
        if (BTRVI::MitPreisEinh && pe > 0) v /= pe;
        for (int l = firstLevel; l <= lastLevel; ++l) pos.SetFieldDouble(n.NETTO[2][l], v);
      } else {
        missing(": Material ");
      }
      break;
    case 'G':
      if (!r) break;
      if (FindMaster(device, "G_Konto", c.Account, FMasterReads.get())) {
        double v = Num(TVAccessFieldBuffer(*device), QStringLiteral("StdSatz"));
        if (GeraetMin()) v /= 60;
        for (int l = firstLevel; l <= lastLevel; ++l) pos.SetFieldDouble(n.NETTO[4][l], Fixed(2, v));
      } else {
        missing(": Gerät ");
      }
      break;
    case 'F':
      if (!r) break;
      if (FindMaster(externalWork, "F_Konto", c.Account, FMasterReads.get())) {
        const double v = Num(TVAccessFieldBuffer(*externalWork), QStringLiteral("Preis"));
        for (int l = firstLevel; l <= lastLevel; ++l) pos.SetFieldDouble(n.NETTO[3][l], v);
      } else {
        missing(": Fremdleistung ");
      }
      break;
    case 'L':
      if (r) {
        if (FindMaster(wageType, "Konto", c.Account, FMasterReads.get()))
          eachLevel(n.STDLOHN, Num(TVAccessFieldBuffer(*wageType), QStringLiteral("Gesamt")));
        else
          missing(": Lohnart ");
      } else {
        for (int l = firstLevel; l <= lastLevel; ++l) {
          if (!Bool(pos, n.KALKON[l])) continue;
          // The wage cost is the time at the level's minute wage; the minute wage alone is no
          // cost of the position's quantity. A wage entered by hand (KALKON off) stays.
          const double sl = Num(pos, n.STDLOHN[l]);
          const double minuteWage =
              (0.01 * sl * Num(hd, QStringLiteral("GEMKOSTEN")) + sl + Num(hd, QStringLiteral("GEMKOSTENDM"))) *
              (1.0 / 60.0);
          pos.SetFieldDouble(n.NETTO[1][l], Round2(minuteWage * Num(pos, n.ZEIT[1][l])));
        }
      }
      break;
    case 'S':
    case 'X':
      return SumBillOfMaterials(c);
    default:
      break;
  }
  if (!r && (c.Kind == QLatin1String("M") || c.Kind == QLatin1String("G") || c.Kind == QLatin1String("F")))
    for (int l = firstLevel; l <= lastLevel; ++l) pos.SetFieldDouble(n.STDLOHN[l], Num(hd, n.ANGEBLOHN[l]));
  return 0;
}

int TPos_Kalk::SumBillOfMaterials(TBomContext& c) {
  const bool r = c.Refresh || c.Store;
  TVAccessFieldBuffer pos(*c.Position);
  QString project;
  if (r) project = c.KeyPosition ? Trimmed(*c.KeyPosition, kKOMMNR) : c.KommNr;
  else if (!c.GivenKommNr.isEmpty()) project = c.GivenKommNr;
  else project = Trimmed(*c.Position, kKOMMNR);

  // Every write of the position is one transaction: a line that cannot be written undoes the
  // lines written before it, and the position is not updated.
  bool inTransaction = false;
  if (r) {
    const int s = TLongTextStore::BeginTransaction();
    if (s != 0) {
      c.Messages->append(NotStoredMessage(c.KommNr, c.PosNr, s));
      return s;
    }
    inTransaction = true;
  }
  auto fail = [&](int status) {
    if (inTransaction) TLongTextStore::AbortTransaction();
    c.Messages->append(NotStoredMessage(c.KommNr, c.PosNr, status));
    return status;
  };
  TBomSums sums[4];
  if (c.Lines)
    if (const int s = c.SumLines(*this, project, sums); s != 0) return fail(s);
  if (c.PutSums(sums) && c.WritePosition) {
    const int s = c.Position->Update();
    if (s != 0) return fail(s);
  }
  if (inTransaction) {
    const int s = TLongTextStore::EndTransaction();
    if (s != 0) {
      c.Messages->append(NotStoredMessage(c.KommNr, c.PosNr, s));
      return s;
    }
  }
  return 0;
}

void TPos_Kalk::TBomContext::Missing(const char* kindText, const QString& article) {
  Messages->append(MissingMasterMessage(KommNr, PosNr, QString::fromUtf8(kindText), article));
}

// The position's lines in their order; with refresh or store each is priced from its master
// record and rewritten. The status of a line that could not be written, else 0.
int TPos_Kalk::TBomContext::SumLines(const TPos_Kalk& kalk, const QString& project, TBomSums* sums) {
  const TNames& n = N();
  const bool r = Refresh || Store;
  TVAccess& lines = *Lines;
  const TLineFields& f = kalk.LineFields(lines);
  TVAccessFieldBuffer line(lines);
  TKeyScope key(&lines, 0);
  const QString positionKommNr =
      TForm_Controll::LeftJustify(Trimmed(*Position, kKOMMNR), 10);
  // The key values of every line, made once.
  const QString keyKommNr = TForm_Controll::LeftJustify(project, 10), keyLosnr = TForm_Controll::LeftJustify(LosNr, 2),
                keyTitel = TForm_Controll::JustifyKey(TitelNr, 10), keyPosNr = TForm_Controll::JustifyKey(PosNr, 10);
  auto trimmedAt = [&](int number) { return line.FieldTextAt(number).trimmed(); };
  auto isOwnLine = [&] {
    return trimmedAt(f.KommNr) == project && trimmedAt(f.Losnr) == LosNr && trimmedAt(f.Titel) == TitelNr &&
           trimmedAt(f.PosNR) == PosNr;
  };
  // The four numbers as the search writes them: a line found whose bytes there are the same is
  // the position's line exactly when the search's own values are, with no text made per line.
  lines.ClearBuffer();
  lines.SetFieldValue(f.KommNr, keyKommNr);
  lines.SetFieldValue(f.Losnr, keyLosnr);
  lines.SetFieldValue(f.Titel, keyTitel);
  lines.SetFieldValue(f.PosNR, keyPosNr);
  const bool searchIsOwn = isOwnLine();
  const std::vector<uint8_t> image(lines.Buffer(), lines.Buffer() + lines.BufferCapacity());
  std::vector<std::pair<int, int>> slices;  // offset and size of the four fields
  for (int number : {f.KommNr, f.Losnr, f.Titel, f.PosNR}) {
    const TVAField* fd = lines.FieldAt(number);
    if (!fd || fd->Offset < 0 || fd->Size <= 0 || fd->Offset + fd->Size > lines.BufferCapacity()) {
      slices.clear();
      break;
    }
    slices.emplace_back(fd->Offset, fd->Size);
  }
  const bool bySlices = slices.size() == 4;
  auto sameAsSearch = [&] {
    for (const auto& [offset, size] : slices)
      if (std::memcmp(lines.Buffer() + offset, image.data() + offset, size_t(size)) != 0) return false;
    return true;
  };
  std::vector<uint8_t> stored;  // the line as read, before its refresh
  // Line 1 by its key; each next one by a step along key 0 from the line before, while the file
  // stands on it: number nr + 1, where there is one, is the next key after nr (a step meeting
  // another number or another position is where the lookup by key would have found none). A
  // line whose key its write changed (its project number set otherwise) moved in the key's
  // order, and the next one is looked up by its key again.
  bool onPrevious = false;
  for (int nr = 1;; ++nr) {
    if (onPrevious) {
      if (lines.GetNext(0) != 0) break;
      if (line.FieldDoubleAt(f.Naechst) != nr) break;
    } else {
      lines.ClearBuffer();
      if (bySlices) {
        for (const auto& [offset, size] : slices)
          std::memcpy(lines.Buffer() + offset, image.data() + offset, size_t(size));
      } else {
        lines.SetFieldValue(f.KommNr, keyKommNr);
        lines.SetFieldValue(f.Losnr, keyLosnr);
        lines.SetFieldValue(f.Titel, keyTitel);
        lines.SetFieldValue(f.PosNR, keyPosNr);
      }
      line.SetFieldDoubleAt(f.Naechst, nr);
      if (lines.GetEqual(0) != 0) break;
    }
    if (bySlices && sameAsSearch() ? !searchIsOwn : !isOwnLine()) break;
    for (int l = FirstLevel; l <= LastLevel; ++l) sums[l].AnyLine = true;
    if (r) stored.assign(lines.Buffer(), lines.Buffer() + std::max(0, lines.DataLength()));
    lines.SetFieldValue(f.KommNr, positionKommNr);
    PriceLine(kalk, n, f, line, sums);
    // The line was found by its key, so it is rewritten in place (an insert could only meet
    // its own key), once for all the levels priced. A line the refresh leaves byte for byte as
    // it is stored is not written: the file would hold the same, and a document aligned again
    // with few masters changed would otherwise rewrite all its lines (and log each line's page
    // at the commit). The position is written all the same, so one another workstation holds
    // is still refused and noted.
    onPrevious = bySlices;
    if (r && !SameRecord(lines, stored)) {
      if (const int s = lines.Update(); s != 0) return s;
      for (const auto& [offset, size] : slices)
        if (size_t(offset + size) > stored.size() ||
            std::memcmp(lines.Buffer() + offset, stored.data() + offset, size_t(size)) != 0)
          onPrevious = false;
    }
  }
  return 0;
}

// One line by its kind: service, material, device, external work or wage. Its master record is
// read once, and every level of the walk takes the same value from it.
void TPos_Kalk::TBomContext::PriceLine(const TPos_Kalk& kalk, const TNames& n, const TLineFields& f,
                                        TVAccessFieldBuffer& line, TBomSums* sums) {
  const bool r = Refresh || Store;
  const QString art = line.FieldTextAt(f.Art1).trimmed();
  const QString konto = line.FieldTextAt(f.Konto).trimmed();
  const char kind = art.size() == 1 ? art[0].toLatin1() : 0;
  auto menge = [&](int l) { return line.FieldDoubleAt(f.Menge[l]); };
  auto fakt = [&](int l) { return line.FieldDoubleAt(f.Fakt[l]); };
  // A cost type t whose price is the same for every level (when found), summed per level.
  auto priceAndSum = [&](int t, bool found, double price) {
    for (int l = FirstLevel; l <= LastLevel; ++l) {
      if (found) {
        line.SetFieldDoubleAt(f.Preis[t][l], price);
        sums[l].Flag[t] = true;
      }
      sums[l].Sum[t] += line.FieldDoubleAt(f.Preis[t][l]) * menge(l) * fakt(l);
    }
  };
  if (kind == 'S' && r) {
    if (FindMaster(Service, "L_Konto", konto, MasterReads)) {
      TVAccessFieldBuffer s(*Service);
      double price[6] = {};
      for (int t = 2; t <= 5; ++t) price[t] = Num(s, n.Netto[t]);
      for (int l = FirstLevel; l <= LastLevel; ++l) {
        for (int t = 2; t <= 5; ++t) {
          line.SetFieldDoubleAt(f.Preis[t][l], price[t]);
          sums[l].Sum[t] += line.FieldDoubleAt(f.Preis[t][l]) * menge(l) * fakt(l);
          sums[l].Flag[t] = true;
        }
        sums[l].TimeSum += line.FieldDoubleAt(f.Zeit[l]);
        sums[l].WageSum += line.FieldDoubleAt(f.Preis[1][l]) * line.FieldDoubleAt(f.Zeit[l]);
      }
    } else {
      Missing(": Stck.-Leistung ", konto);
    }
  } else if (kind == 'M' && r) {
    double v = 0;
    const bool found = FindMaster(Material, "M_Konto", konto, MasterReads);
    if (found) {
      TVAccessFieldBuffer hd(*Head);
      TVAccessFieldBuffer m(*Material);
      TForm_Controll::CalcKalkEK(&hd, &m, true, true);
      v = Num(m, QStringLiteral("KalkEK"));
      const double kalkFaktor = Num(m, QStringLiteral("KalkFaktor"));
      if (kalkFaktor != 0) v /= kalkFaktor;
      const double pe = Num(m, QStringLiteral("PreisEinheit"));
      if (BTRVI::MitPreisEinh && pe > 0) v /= pe;
    } else {
      Missing(": Stck.-Material ", konto);
    }
    priceAndSum(2, found, v);
  } else if (kind == 'G' && r) {
    double v = 0;
    const bool found = FindMaster(Device, "G_Konto", konto, MasterReads);
    if (found) {
      v = Num(TVAccessFieldBuffer(*Device), QStringLiteral("StdSatz"));
      if (kalk.GeraetMin()) v /= 60;
      v = Fixed(2, v);
    } else {
      Missing(": Stck.-Gerät ", konto);
    }
    priceAndSum(4, found, v);
  } else if (kind == 'F' && r) {
    double v = 0;
    const bool found = FindMaster(ExternalWork, "F_Konto", konto, MasterReads);
    if (found) v = Num(TVAccessFieldBuffer(*ExternalWork), QStringLiteral("Preis"));
    else Missing(": Stck.-Fremdleistung ", konto);
    priceAndSum(3, found, v);
  } else if (kind == 'L') {
    PriceWageLine(f, line, konto, sums);
  }
}

// A wage line counts its time at its wage type's rate (priced anew with refresh or store).
void TPos_Kalk::TBomContext::PriceWageLine(const TLineFields& f, TVAccessFieldBuffer& line, const QString& konto,
                                            TBomSums* sums) {
  if (Refresh || Store) {
    if (!FindMaster(WageType, "Konto", konto, MasterReads)) {
      Missing(": Stck.-Lohnart ", konto);
      return;
    }
    const double rate = Num(TVAccessFieldBuffer(*WageType), QStringLiteral("Gesamt"));
    for (int l = FirstLevel; l <= LastLevel; ++l) line.SetFieldDoubleAt(f.Preis[1][l], rate);
  }
  for (int l = FirstLevel; l <= LastLevel; ++l) {
    const double menge = line.FieldDoubleAt(f.Menge[l]);
    sums[l].WageFlag = true;
    sums[l].TimeSum += menge;
    sums[l].WageSum += menge * line.FieldDoubleAt(f.Preis[1][l]);
  }
}

// The sums into the position (a position without lines takes its service's prices); true when
// the position is to be written.
bool TPos_Kalk::TBomContext::PutSums(const TBomSums* sums) {
  const TNames& n = N();
  const bool r = Refresh || Store;
  TVAccessFieldBuffer pos(*Position);
  TVAccessFieldBuffer hd(*Head);
  // Every level of the walk met the same lines.
  const bool anyLine = sums[FirstLevel].AnyLine;
  for (int l = FirstLevel; l <= LastLevel; ++l) {
    const TBomSums& s = sums[l];
    if (!Refresh && (!s.AnyLine || !s.WageFlag)) pos.SetFieldDouble(n.STDLOHN[l], Num(hd, n.ANGEBLOHN[l]));
    if (!s.AnyLine) continue;
    if (s.WageFlag) {
      // Without time there is no average wage: the head's overhead value per hour stands in.
      double rate = s.TimeSum != 0 ? s.WageSum / s.TimeSum : Num(hd, kGEMKOSTENDM);
      if (!BTRVI::StlPreisInPos) rate = Num(hd, n.ANGEBLOHN[l]);
      pos.SetFieldDouble(n.STDLOHN[l], rate);
    }
    for (int t = 2; t <= 5; ++t)
      if (s.Flag[t]) pos.SetFieldDouble(n.NETTO[t][l], Fixed(2, s.Sum[t]));
  }
  if (anyLine) return r;
  if (!r) return false;
  if (Kind != QLatin1String("X")) {
    if (FindMaster(Service, "L_Konto", Account, MasterReads)) {
      TVAccessFieldBuffer s(*Service);
      for (int t = 2; t <= 5; ++t) {
        const double v = Num(s, n.Netto[t]);
        for (int l = FirstLevel; l <= LastLevel; ++l) pos.SetFieldDouble(n.NETTO[t][l], v);
      }
    } else {
      Missing(": Leistung ohne Sütckliste ", Account);
    }
  }
  return true;
}

// ---------------------------------------------------------------------------------------------
// The whole document

TPos_Kalk::TRepriceResult TPos_Kalk::RepriceDocument(TVAccess& head, TVAccess& positions, const QList<int>& levels) {
  TRepriceResult result;
  TVAccessFieldBuffer hd(head);
  TVAccessFieldBuffer pos(positions);
  const QString key = Trimmed(hd, QStringLiteral("KEY"));
  const auto first = int32_t(Num(hd, QStringLiteral("ERSTEPOS")));
  if (const int s = TLongTextStore::BeginTransaction(); s != 0) {
    result.Status = s;
    return result;
  }
  TChainWalker walk(positions, first);
  while (walk.Next()) {
    if (Trimmed(pos, QStringLiteral("KOMMNR")) != key) break;
    if (Trimmed(pos, QStringLiteral("KZ")) != QLatin1String("P")) continue;
    for (int level : levels)
      if (level >= 1 && level <= 3) CalcPositionPrice(hd, pos, level);
    if (const int s = positions.Update(); s != 0) {
      TLongTextStore::AbortTransaction();
      result.Status = s;
      result.PosNr = Trimmed(pos, QStringLiteral("POSNR"));
      return result;
    }
    ++result.Count;
  }
  result.Status = TLongTextStore::EndTransaction();
  return result;
}
