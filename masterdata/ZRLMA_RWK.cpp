/*
 * Keeps the parts list of one service in a fixed table of kRows rows, moves it between stored
 * lines and memory, and rolls it up into five net price parts and a time. Read_Parts fills the
 * table, FillParts and the edit methods change single rows and recompute their totals, and
 * Write_Parts replaces the stored lines inside one transaction. The roll-up uses wage parameters
 * that SetLohnKalkulation or LoadCompanyParameters must have set before. Kalk_LeiWithOutLMA has to
 * run before the list is edited, because it keeps the remainders that Kalk_LeiWithLMA adds back
 * afterwards. Row numbers passed in start at 1, while the vector behind them starts at 0.
 */
#include "ZRLMA_RWK.h"

#include <QHash>

#include "BTRVIParams.h"
#include "FormControll.h"
#include "GetFirPara.h"
#include "LongTextStore.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "VAccessFieldBuffer.h"
#include "Messages.h"

namespace {

// Field positions by name, looked up once: a name lookup walks every field of the layout, and
// reading or writing a line takes some 25 of them. The position found last for a name is
// tried first when it was found in the same table, so no key is built per call.
int Ix(const TVAccess& a, const QString& name) {
  // Holds one position per field name, so reading the same name alternately from two tables looks
  // it up anew each time. Being thread_local, it needs no lock.
  static thread_local QHash<QString, QPair<QString, int>> cache;
  const auto it = cache.constFind(name);
  if (it != cache.constEnd() && it->first == a.TableName()) {
    // The name at the cached position is compared again, so a table of the same name with another
    // layout falls through to a fresh lookup.
    const TVAField* f = a.FieldAt(it->second);
    if (f && f->Name.compare(name, Qt::CaseInsensitive) == 0) return it->second;
  }
  const int i = a.FieldNumber(name);
  cache.insert(name, {a.TableName(), i});
  return i;
}
QString Val(const TVAccess& a, const QString& name) { return a.FieldValue(Ix(a, name)); }
void Set(TVAccess& a, const QString& name, const QString& text) { a.SetFieldValue(Ix(a, name), text); }

const QString kKennung = QStringLiteral("Kennung");
const QString kPosKonto = QStringLiteral("Pos_konto");
const QString kNaechst = QStringLiteral("Naechst");
const QString kLKonto = QStringLiteral("L_Konto");

// An unknown field and text that is no number both give 0, so callers cannot tell them from a
// stored zero.
double Num(const TVAccess& a, const QString& field) {
  const TVAField* f = a.FieldAt(Ix(a, field));
  if (!f) return 0;
  // The six bytes are decoded in place only when they lie wholly inside the record; otherwise the
  // value takes the text road below.
  if (f->Type == TVAFieldType::Real6 && f->Offset >= 0 && f->Offset + 6 <= a.RecordLength())
    return TVAFieldCodec::DecodeReal6(a.Buffer() + f->Offset);
  double v = 0;
  return TVAFieldCodec::ParseNumber(a.FieldValue(Ix(a, field)), v) ? v : 0;
}
// Six-byte reals go straight into the record; the text road formats and parses each value.
void SetNum(TVAccess& a, const QString& field, double value) {
  const TVAField* f = a.FieldAt(Ix(a, field));
  if (f && f->Type == TVAFieldType::Real6 && f->Offset >= 0 && f->Offset + 6 <= a.RecordLength())
    TVAFieldCodec::EncodeReal6(value, a.Buffer() + f->Offset);
  else
    Set(a, field, TVAFieldCodec::FormatNumber(value, 12));
}
QString Text(double v) { return TVAFieldCodec::FormatNumber(v, 12); }

QString NettoField(int k) { return QStringLiteral("Netto%1").arg(k); }

}  // namespace

TZRLMA_RWK::TZRLMA_RWK() : FRows(kRows) {}

// A row number outside 1..kRows yields the scratch row, emptied on each such call, so a write
// through it is lost instead of hitting a real row.
TLmaRow& TZRLMA_RWK::Row(int n) {
  if (n < 1 || n > kRows) {
    FScratch = TLmaRow();
    return FScratch;
  }
  return FRows[size_t(n - 1)];
}

const TLmaRow& TZRLMA_RWK::Row(int n) const {
  static const TLmaRow empty;
  return n < 1 || n > kRows ? empty : FRows[size_t(n - 1)];
}

// The table keeps its kRows entries, since the other methods index it without a size check. Wage
// parameters and the remainders of Kalk_LeiWithOutLMA survive a Clear.
void TZRLMA_RWK::Clear() {
  for (TLmaRow& r : FRows) r = TLmaRow();
  FCount = 0;
  FReadOnly = false;
  FChanged = false;
  FMarked = 0;
}

void TZRLMA_RWK::SetLohnKalkulation(double mittelLohn, double nkPDirekt, double nkDmAllgem) {
  FMittelLohn = mittelLohn;
  FNkPDirekt = nkPDirekt;
  FNkDmAllgem = nkDmAllgem;
}

// Also sets FGeraetMin, which SetLohnKalkulation leaves alone and FillParts needs for rows of kind
// G.
void TZRLMA_RWK::LoadCompanyParameters(TGetFir_Para& para) {
  para.GetLohnKalkulation(FMittelLohn, FNkPDirekt, FNkDmAllgem);
  FGeraetMin = para.GetGeraetMin();
}

// Builds row n from the source record at the given position. On false the row is untouched; FError
// is set only when a service would be assigned to itself, so a bad row number, an unknown kind or
// a failed read returns false with no text.
bool TZRLMA_RWK::FillParts(TVAccess* service, TVAccess* source, bool copyDescriptions, double quantity,
                           int32_t position, QChar kind, int n) {
  FError.clear();
  if (n < 1 || n > kRows || !QStringLiteral("MSGFL").contains(kind)) return false;
  source->ClearBuffer();
  source->SetPosition(position);
  if (source->GetDirect() != 0) return false;
  const QString owner = Val(*service, kLKonto).trimmed();
  if (kind == QLatin1Char('S') && Val(*source, kLKonto).trimmed() == owner) {
    FError = QStringLiteral("Zuweisung der eigenen Leistung nicht möglich!!!");
    Messages::ShowError(FError);
    return false;
  }
  TLmaRow& r = FRows[size_t(n - 1)];
  // The row is built from a blank one so that nothing of the previous article stays behind, apart
  // from the two descriptions when they are not to be copied.
  TLmaRow fresh;
  if (!copyDescriptions) {
    fresh.Bez1 = r.Bez1;
    fresh.Bez2 = r.Bez2;
  } else {
    fresh.Bez1 = Val(*source, QStringLiteral("Bezeichn"));
    fresh.Bez2 = Val(*source, QStringLiteral("Bez2"));
  }
  r = fresh;
  r.Naechst = n;
  r.Owner = owner;
  r.ST_Art = QString(kind);
  r.Menge1 = quantity;
  r.Mwst = Val(*source, QStringLiteral("Mwst")).toInt();
  r.Einheit = Val(*source, QStringLiteral("Einheit"));
  switch (kind.unicode()) {
    case 'M': {
      r.Konto = Val(*source, QStringLiteral("M_Konto")).trimmed();
      r.Preis1_1 = Num(*source, QStringLiteral("Preiszeit"));
      // The order matters: CalcKalkEK works on the source record through this buffer before KalkEK
      // is read from it and converted by GetPriceUnit.
      TVAccessFieldBuffer buffer(*source);
      TForm_Controll::CalcKalkEK(nullptr, &buffer, BTRVI::MitCU, true);
      r.Preis2_1 = TForm_Controll::GetPriceUnit(&buffer, Num(*source, QStringLiteral("KalkEK")));
      r.Zeit1 = Num(*source, QStringLiteral("Zeit"));
      r.Lief1 = Val(*source, QStringLiteral("LiefNr")).trimmed();
      r.EP = r.Preis1_1 + r.Preis2_1;
      break;
    }
    case 'S':
      r.Konto = Val(*source, kLKonto).trimmed();
      // The five net parts of the assigned service keep their places, so KalkParts can add each
      // one to the same part of this service.
      r.Preis1_1 = Num(*source, QStringLiteral("Netto1"));
      r.Preis2_1 = Num(*source, QStringLiteral("Netto2"));
      r.Preis3_1 = Num(*source, QStringLiteral("Netto3"));
      r.Preis4_1 = Num(*source, QStringLiteral("Netto4"));
      r.Preis5_1 = Num(*source, QStringLiteral("Netto5"));
      r.Zeit1 = Num(*source, QStringLiteral("Zeit1"));
      r.Akkord_T_Art = Val(*source, QStringLiteral("Tab_Art")).trimmed();
      r.AkkordPreis = Num(*source, QStringLiteral("Netto9"));
      r.EP = r.Preis1_1 + r.Preis2_1 + r.Preis3_1 + r.Preis4_1 + r.Preis5_1;
      break;
    case 'G': {
      r.Konto = Val(*source, QStringLiteral("G_Konto")).trimmed();
      const double rate = Num(*source, QStringLiteral("StdSatz"));
      // With FGeraetMin set the rate is divided down to a minute: 90 becomes 1.5.
      r.Preis4_1 = FGeraetMin && rate != 0 ? rate / 60 : rate;
      r.EP = r.Preis4_1;
      break;
    }
    case 'F':
      r.Konto = Val(*source, QStringLiteral("F_Konto")).trimmed();
      r.Preis3_1 = Num(*source, QStringLiteral("Preis"));
      r.EP = r.Preis3_1;
      break;
    case 'L':
      r.Konto = Val(*source, QStringLiteral("Konto")).trimmed();
      // A wage row counts its quantity in minutes while its price is per hour, which is why each
      // GP formula divides by 60 for kind L.
      r.Einheit = QStringLiteral("Min.");
      r.Preis1_1 = r.Preis1_2 = r.Preis1_3 = Num(*source, QStringLiteral("Gesamt"));
      if (r.Mwst == 0) r.Mwst = 1;
      r.Zeit1 = 60;
      r.Ohne_Kalk = Val(*source, QStringLiteral("K_L_a")) == QLatin1String("True");
      r.EP = r.Preis1_1;
      break;
  }
  // A factor of 0 would wipe out GP here and the row's share in KalkParts.
  if (r.Fakt1 == 0) r.Fakt1 = 1;
  // For a wage row of 30 minutes at 48 with factor 1, GP is 30 x (1 x 48 / 60) = 24.
  if (r.EP == 0)
    r.GP = 0;
  else
    r.GP = kind == QLatin1Char('L') ? r.Menge1 * (r.Fakt1 * r.EP / 60) : r.Menge1 * (r.Fakt1 * r.EP);
  FChanged = true;
  return true;
}

// Only the material part is replaced; CalcRow then adds the other price parts again, so the wage
// part of the row stays in EP.
void TZRLMA_RWK::TakeSupplierPrice(int n, const QString& konto, const QString& lief, double price) {
  if (n < 1 || n > kRows) return;
  TLmaRow& r = FRows[size_t(n - 1)];
  r.Konto = konto.trimmed();
  r.Lief1 = lief.trimmed();
  r.Preis2_1 = price;
  CalcRow(r);
  FChanged = true;
}

// ---- reading and writing ------------------------------------------------------------------

// The lines of a service are found from the first one on: key 0 starts at Naechst 0, so a list
// whose first stored line is not numbered 1 is found as well.
void TZRLMA_RWK::StartAt(TVAccess* lines, const QString& owner) {
  // Clearing comes first because it would wipe the key fields set below. This only prepares the
  // key; the caller still has to issue GetGreaterOrEqual.
  lines->ClearBuffer();
  lines->SetIndexNumber(0);
  Set(*lines, kKennung, QStringLiteral("S"));
  Set(*lines, kPosKonto, owner);
  Set(*lines, kNaechst, QStringLiteral("0"));
}

// Ends the read loops, since GetNext runs on into the lines of the next owner. The stored account
// is trimmed here, so the caller must pass a trimmed one.
bool TZRLMA_RWK::SameOwner(const TVAccess& lines, const QString& owner) {
  return Val(lines, kKennung) == QLatin1String("S") &&
         Val(lines, kPosKonto).trimmed() == owner;
}

// Adds all five price parts whatever the kind, unlike CellEdited, and rounds only GP. A wage row
// of 90 minutes at 40 with factor 1 gives 90 x 40 / 60 = 60.
void TZRLMA_RWK::CalcRow(TLmaRow& r) {
  r.EP = r.Preis1_1 + r.Preis2_1 + r.Preis3_1 + r.Preis4_1 + r.Preis5_1;
  r.GP = TForm_Controll::Round2(r.ST_Art == QLatin1String("L") ? r.Menge1 * (r.Fakt1 * r.EP / 60)
                                                                : r.Menge1 * (r.Fakt1 * r.EP));
}

TLmaRow TZRLMA_RWK::RowFromLine(const TVAccess& a) {
  TLmaRow r;
  r.Naechst = Val(a, kNaechst).toInt();
  r.Owner = Val(a, kPosKonto).trimmed();
  r.Art = Val(a, QStringLiteral("Art")).trimmed();
  r.ST_Art = Val(a, QStringLiteral("ST_Art")).trimmed();
  r.Konto = Val(a, QStringLiteral("Konto")).trimmed();
  r.Bez1 = Val(a, QStringLiteral("Bez1"));
  r.Bez2 = Val(a, QStringLiteral("Bez2"));
  r.Einheit = Val(a, QStringLiteral("Einheit"));
  r.Lief1 = Val(a, QStringLiteral("Lief1")).trimmed();
  r.Menge1 = Num(a, QStringLiteral("Menge1"));
  r.Fakt1 = Num(a, QStringLiteral("Fakt1"));
  r.Mwst = Val(a, QStringLiteral("Mwst")).toInt();
  r.Zeit1 = Num(a, QStringLiteral("Zeit1"));
  r.Preis1_1 = Num(a, QStringLiteral("Preis1_1"));
  r.Preis1_2 = Num(a, QStringLiteral("Preis1_2"));
  r.Preis1_3 = Num(a, QStringLiteral("Preis1_3"));
  r.Preis2_1 = Num(a, QStringLiteral("Preis2_1"));
  r.Preis3_1 = Num(a, QStringLiteral("Preis3_1"));
  r.Preis4_1 = Num(a, QStringLiteral("Preis4_1"));
  r.Preis5_1 = Num(a, QStringLiteral("Preis5_1"));
  r.Ohne_Kalk = Val(a, QStringLiteral("Ohne_Kalk")) == QLatin1String("True");
  r.Akkord_T_Art = Val(a, QStringLiteral("Akkord_T_Art")).trimmed();
  r.AkkordPreis = Num(a, QStringLiteral("AkkordPreis"));
  // EP and GP are not read from the line but derived, so this must follow the prices, quantity,
  // factor and ST_Art.
  CalcRow(r);
  return r;
}

// Rows are packed from row 1 in key order, so gaps in the stored Naechst numbers vanish from the
// table. hasWage is set by a row of kind L even if its price or quantity is 0, which differs from
// HasWage in KalkParts.
bool TZRLMA_RWK::Read_Parts(bool& hasWage, TVAccess* lines, TVAccess* service) {
  Clear();
  hasWage = false;
  FError.clear();
  const QString owner = Val(*service, kLKonto).trimmed();
  StartAt(lines, owner);
  int status = lines->GetGreaterOrEqual();
  int stored = 0;
  while (status == 0 && SameOwner(*lines, owner)) {
    // Lines beyond the table are still counted, because that count is what switches the list to
    // read-only below.
    if (stored < kRows) {
      TLmaRow& r = FRows[size_t(stored)];
      r = RowFromLine(*lines);
      if (r.ST_Art == QLatin1String("L")) hasWage = true;
    }
    ++stored;
    status = lines->GetNext();
  }
  FCount = std::min(stored, kRows);
  if (stored > kRows) {
    // A save would drop the lines beyond the table, so this list is only shown.
    FReadOnly = true;
    FError = QStringLiteral("Die Stückliste hat mehr als 199 Zeilen und kann hier nicht bearbeitet werden.");
  }
  // Status 0 means the loop met another owner's line, 9 is the Btrieve end of file and 4 a key not
  // found. All three are normal ends, so a service without lines also returns true.
  return status == 0 || status == 9 || status == 4;
}

// Opens no transaction itself; Write_Parts supplies one, so a failure halfway can be rolled back.
// Returns 0 once no line of the owner is left, otherwise the failing status.
int TZRLMA_RWK::DeleteParts(TVAccess* lines, TVAccess* service) {
  const QString owner = Val(*service, kLKonto).trimmed();
  for (;;) {
    // Each round searches the first remaining line again, so the loop does not depend on where the
    // file is positioned after a delete.
    StartAt(lines, owner);
    int status = lines->GetGreaterOrEqual();
    if (status == 9 || status == 4 || (status == 0 && !SameOwner(*lines, owner))) return 0;
    if (status != 0) return status;
    status = lines->Delete();
    if (status != 0) return status;
  }
}

bool TZRLMA_RWK::Write_Parts(TVAccess* lines, TVAccess* service) {
  FError.clear();
  if (FReadOnly) {
    FError = QStringLiteral("Die Stückliste hat mehr als 199 Zeilen und kann hier nicht bearbeitet werden.");
    return false;
  }
  const QString owner = Val(*service, kLKonto).trimmed();
  int status = TLongTextStore::BeginTransaction();
  if (status == 0) status = DeleteParts(lines, service);
  int number = 0;
  for (const TLmaRow& r : FRows) {
    // The first failing status stops the loop and is kept for the message below.
    if (status != 0) break;
    if (r.IsEmpty()) continue;
    lines->ClearBuffer();
    // Numbers are given out afresh without gaps: filled rows 1, 2 and 5 are stored as 1, 2 and 3.
    // The rows in memory keep their places and their old Naechst.
    Set(*lines, kNaechst, QString::number(++number));
    Set(*lines, kKennung, QStringLiteral("S"));
    Set(*lines, kPosKonto, owner);
    Set(*lines, QStringLiteral("Konto"), r.Konto.trimmed());
    Set(*lines, QStringLiteral("ST_Art"), r.ST_Art);
    Set(*lines, QStringLiteral("Bez1"), r.Bez1);
    Set(*lines, QStringLiteral("Bez2"), r.Bez2);
    Set(*lines, QStringLiteral("Einheit"), r.Einheit);
    Set(*lines, QStringLiteral("Mwst"), QString::number(r.Mwst));
    SetNum(*lines, QStringLiteral("Preis1_1"), r.Preis1_1);
    SetNum(*lines, QStringLiteral("Preis2_1"), r.Preis2_1);
    SetNum(*lines, QStringLiteral("Preis3_1"), r.Preis3_1);
    SetNum(*lines, QStringLiteral("Preis4_1"), r.Preis4_1);
    SetNum(*lines, QStringLiteral("Preis5_1"), r.Preis5_1);
    SetNum(*lines, QStringLiteral("Preis1_2"), r.Preis1_2);
    SetNum(*lines, QStringLiteral("Preis1_3"), r.Preis1_3);
    SetNum(*lines, QStringLiteral("Zeit1"), r.Zeit1);
    Set(*lines, QStringLiteral("Lief1"), r.Lief1);
    SetNum(*lines, QStringLiteral("Menge1"), r.Menge1);
    SetNum(*lines, QStringLiteral("Fakt1"), r.Fakt1);
    Set(*lines, QStringLiteral("Akkord_T_Art"), r.Akkord_T_Art.isEmpty() ? QStringLiteral("0") : r.Akkord_T_Art);
    Set(*lines, QStringLiteral("Ohne_Kalk"), r.Ohne_Kalk ? QStringLiteral("True") : QStringLiteral("False"));
    SetNum(*lines, QStringLiteral("AkkordPreis"), r.AkkordPreis);
    status = lines->Insert();
  }
  // The commit is tried only when every step before it succeeded. If the commit itself fails, the
  // branch below handles it too, and FChanged stays as it was.
  if (status == 0) status = TLongTextStore::EndTransaction();
  if (status != 0) {
    TLongTextStore::AbortTransaction();
    FError = QStringLiteral("Die Stückliste konnte nicht gespeichert werden.\r\nStatus: %1").arg(status);
    return false;
  }
  FChanged = false;
  return true;
}

void TZRLMA_RWK::SetMaterialPrice(int n, double price) {
  if (n < 1 || n > kRows) return;
  TLmaRow& r = FRows[size_t(n - 1)];
  r.Preis2_1 = price;
  r.EP = TForm_Controll::Round2(r.Preis1_1 + r.Preis2_1);
  r.GP = TForm_Controll::Round2(r.Menge1 * r.Fakt1 * r.EP);
  FChanged = true;
}

namespace {
// Takes EP as it stands, so a changed quantity does not disturb the unit price.
double RowGP(const TLmaRow& r) {
  if (r.EP == 0) return 0;
  return TForm_Controll::Round2(r.ST_Art == QLatin1String("L") ? r.Menge1 * (r.Fakt1 * r.EP / 60)
                                                                : r.Menge1 * (r.Fakt1 * r.EP));
}
}  // namespace

// Recomputes EP from the price parts that count for the row's kind. A kind not named here, such as
// H, keeps its EP, and only GP follows.
void TZRLMA_RWK::CellEdited(int n) {
  if (n < 1 || n > kRows) return;
  TLmaRow& r = FRows[size_t(n - 1)];
  const QString& k = r.ST_Art;
  if (k == QLatin1String("F")) r.EP = r.Preis3_1;
  else if (k == QLatin1String("G")) r.EP = r.Preis4_1;
  else if (k == QLatin1String("L")) r.EP = r.Preis1_1;
  else if (k == QLatin1String("M")) r.EP = TForm_Controll::Round2(r.Preis1_1 + r.Preis2_1);
  else if (k == QLatin1String("S"))
    r.EP = TForm_Controll::Round2(r.Preis1_1 + r.Preis2_1 + r.Preis3_1 + r.Preis4_1 + r.Preis5_1);
  else if (k == QLatin1String("X")) r.EP = r.Preis5_1;
  r.GP = TForm_Controll::Round2(k == QLatin1String("L") ? r.Menge1 * (r.Fakt1 * r.EP / 60)
                                                         : r.Menge1 * (r.Fakt1 * r.EP));
  FChanged = true;
}

void TZRLMA_RWK::QuantityEdited(int n) {
  if (n < 1 || n > kRows) return;
  TLmaRow& r = FRows[size_t(n - 1)];
  r.GP = RowGP(r);
  FChanged = true;
}

// ---- roll-up ------------------------------------------------------------------------------

TLmaSums TZRLMA_RWK::KalkParts() const {
  using F = TForm_Controll;
  TLmaSums s;
  double wageLineTime = 0, wageLineCost = 0, lineTime = 0, lineWage = 0;
  // Hourly calculation wage: mean wage plus a percentage of it plus a fixed amount. With 20, 50
  // percent and 5 it is 20 + 10 + 5 = 35.
  const double calcWage = FMittelLohn + FMittelLohn * FNkPDirekt / 100 + FNkDmAllgem;
  for (const TLmaRow& r : FRows) {
    const QString& k = r.ST_Art;
    // Each line's share is rounded before it is added, so a part is the sum of rounded amounts,
    // not a rounded sum.
    auto part = [&](double price) { return F::Round2(r.Fakt1 * (r.Menge1 * price)); };
    bool timeShare = false;
    if (k == QLatin1String("F")) {
      s.Netto[2] += part(r.Preis3_1);
    } else if (k == QLatin1String("G")) {
      s.Netto[3] += part(r.Preis4_1);
    } else if (k == QLatin1String("X")) {
      s.Netto[4] += part(r.Preis5_1);
    } else if (k == QLatin1String("M") || k == QLatin1String("H")) {
      s.Netto[1] += part(r.Preis2_1);
      timeShare = true;
    } else if (k == QLatin1String("S")) {
      s.Netto[1] += part(r.Preis2_1);
      s.Netto[2] += part(r.Preis3_1);
      s.Netto[3] += part(r.Preis4_1);
      s.Netto[4] += part(r.Preis5_1);
      timeShare = true;
    } else if (k == QLatin1String("L")) {
      // A wage row without price or quantity adds neither time nor cost and does not set HasWage.
      if (r.Preis1_1 != 0 && r.Menge1 != 0) {
        s.HasWage = true;
        wageLineTime += r.Menge1;
        // Ohne_Kalk takes the row's price without the surcharges. For 30 minutes at 20 with 50
        // percent and 5, the cost is 30 x 35 / 60 = 17.5; with Ohne_Kalk it is 10.
        const double rate = r.Ohne_Kalk ? r.Preis1_1 : r.Preis1_1 + r.Preis1_1 * FNkPDirekt / 100 + FNkDmAllgem;
        wageLineCost += r.Menge1 * rate / 60;
      }
    }
    // Only kinds M, H and S carry a working time of their own; wage rows have already been added
    // above.
    if (!timeShare) continue;
    const double t = F::Round2(r.Zeit1 * r.Menge1);
    if (t == 0) continue;
    lineTime += t;
    // With the calculation wage of 35, a material row of 10 pieces at 6 minutes and no wage price
    // takes 60 minutes and adds 35. A service row without a wage price adds its time but no wage.
    const double w = r.Preis1_1 * r.Menge1;
    // A material line without its own wage price is worked at the company's calculation wage
    // for its time.
    if (w == 0 && k != QLatin1String("S"))
      lineWage += t / 60 * calcWage;
    else
      lineWage += w;
  }
  s.Zeit = wageLineTime + lineTime;
  s.Netto[0] = lineWage + wageLineCost;
  return s;
}

// Overwrites the net parts and the time with the bare list sums, ignoring the remainders. It
// changes only the record buffer; storing it is left to the caller.
void TZRLMA_RWK::KalkPartsAnz(TVAccess* service) const {
  const TLmaSums s = KalkParts();
  for (int k = 1; k <= 5; ++k) Set(*service, NettoField(k), Text(s.Netto[size_t(k - 1)]));
  Set(*service, QStringLiteral("Zeit1"), Text(s.Zeit));
}

// Splits off what the service's prices hold beyond its list. If Netto2 is 100 and the list gives
// 80, the remainder is 20; once the list has grown to 95, Kalk_LeiWithLMA writes 115. The fields
// stay 0 until then.
void TZRLMA_RWK::Kalk_LeiWithOutLMA(TVAccess* service) {
  FRest.fill(0);
  FZeitRest = 0;
  std::array<double, 5> saved{};
  for (int k = 1; k <= 5; ++k) {
    saved[size_t(k - 1)] = Num(*service, NettoField(k));
    Set(*service, NettoField(k), QStringLiteral("0"));
  }
  const double savedTime = Num(*service, QStringLiteral("Zeit1"));
  Set(*service, QStringLiteral("Zeit1"), QStringLiteral("0"));
  const TLmaSums s = KalkParts();
  if (savedTime > 0) FZeitRest = savedTime - s.Zeit;
  // A part stored as 0 or less gets no remainder and later shows the list sum alone. A remainder
  // can be negative: 50 stored against 80 in the list gives -30.
  for (size_t k = 0; k < 5; ++k)
    if (saved[k] > 0) FRest[k] = saved[k] - s.Netto[k];
  for (int k = 1; k <= 5; ++k) Set(*service, NettoField(k), QStringLiteral("0"));
  Set(*service, QStringLiteral("Zeit1"), QStringLiteral("0"));
}

// Leaves the remainders unchanged, so it can be repeated after each edit without adding anything
// twice.
void TZRLMA_RWK::Kalk_LeiWithLMA(TVAccess* service) const {
  const TLmaSums s = KalkParts();
  for (size_t k = 0; k < 5; ++k)
    Set(*service, NettoField(int(k) + 1), Text(TForm_Controll::Round2(FRest[k] + s.Netto[k])));
  Set(*service, QStringLiteral("Zeit1"), Text(FZeitRest + s.Zeit));
}

// ---- row operations -----------------------------------------------------------------------

int TZRLMA_RWK::LastFilledRow() const {
  // Searches from the end because empty rows may lie between filled ones; 0 means the whole table
  // is empty.
  for (int n = kRows; n >= 1; --n)
    if (!FRows[size_t(n - 1)].IsEmpty()) return n;
  return 0;
}

bool TZRLMA_RWK::InsertRow(int n) {
  FError.clear();
  if (n < 1 || n > kRows) return false;
  // Inserting pushes the last row out, so it must be empty. Empty rows further up do not help.
  if (!FRows.back().IsEmpty()) {
    FError = QStringLiteral("Die Stückliste ist voll (199 Zeilen).");
    return false;
  }
  // Dropping one row before inserting keeps the table at kRows; row n and those after it move down
  // by one.
  FRows.pop_back();
  FRows.insert(FRows.begin() + (n - 1), TLmaRow());
  FChanged = true;
  return true;
}

// Deleting a filled row takes two requests: the first marks it and returns false, the second for
// the same row removes it. A request for another filled row moves the mark there. Blank rows go at
// once.
bool TZRLMA_RWK::DeleteRequest(int n) {
  if (n < 1 || n > kRows) return false;
  const TLmaRow& r = FRows[size_t(n - 1)];
  if ((r.IsEmpty() && r.Bez1.trimmed().isEmpty()) || FMarked == n) {
    RemoveRow(n);
    return true;
  }
  FMarked = n;
  return false;
}

void TZRLMA_RWK::RemoveRow(int n) {
  if (n < 1 || n > kRows) return;
  FRows.erase(FRows.begin() + (n - 1));
  // The blank row at the end restores the fixed table size.
  FRows.push_back(TLmaRow());
  // The rows below have moved up, so the marked number would now point at a different row.
  FMarked = 0;
  FChanged = true;
}

// Swaps whole rows including their Naechst; the stored order still follows the table, because
// Write_Parts numbers by position.
void TZRLMA_RWK::ExchangeRows(int a, int b) {
  if (a < 1 || a > kRows || b < 1 || b > kRows || a == b) return;
  std::swap(FRows[size_t(a - 1)], FRows[size_t(b - 1)]);
  FChanged = true;
}

bool TZRLMA_RWK::ResolveRow(int n, const std::vector<TLmaRow>& subLines) {
  FError.clear();
  FMarked = 0;
  if (n < 1 || n > kRows || subLines.empty()) return false;
  const int extra = int(subLines.size()) - 1;
  // Counts from row n when that lies below the last filled row. Three sub-lines need two extra
  // rows: with row 197 as the last filled one they just fit, with 198 the list is refused
  // unchanged.
  if (std::max(LastFilledRow(), n) + extra > kRows) {
    FError = QStringLiteral("Die Stückliste ist voll (199 Zeilen).");
    return false;
  }
  // Must be read before the first sub-line overwrites row n.
  const double quantity = FRows[size_t(n - 1)].Menge1;
  for (int i = 0; i < extra; ++i) {
    // The check above guarantees that the rows dropped at the end are empty.
    FRows.pop_back();
    FRows.insert(FRows.begin() + n, TLmaRow());
  }
  for (size_t i = 0; i < subLines.size(); ++i) {
    TLmaRow r = subLines[i];
    // Sub-lines are stored per unit of the resolved service: 3 units of a service with a sub-line
    // of 2 give 6.
    r.Menge1 *= quantity;
    // The totals of the sub-line still belong to its old quantity.
    CalcRow(r);
    FRows[size_t(n - 1) + i] = r;
  }
  FChanged = true;
  return true;
}

// Reads the lines of the service named by the row's Konto and hands them to the overload above.
// Rows of another kind are refused, and a service without lines leaves the row as it is.
bool TZRLMA_RWK::ResolveRow(int n, TVAccess* lines) {
  if (n < 1 || n > kRows || FRows[size_t(n - 1)].ST_Art != QLatin1String("S")) return false;
  const QString owner = FRows[size_t(n - 1)].Konto.trimmed();
  std::vector<TLmaRow> sub;
  StartAt(lines, owner);
  for (int status = lines->GetGreaterOrEqual(); status == 0 && SameOwner(*lines, owner); status = lines->GetNext())
    sub.push_back(RowFromLine(*lines));
  return ResolveRow(n, sub);
}
