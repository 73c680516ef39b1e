/*
 * Keeps the values of one document position as a copy beside the record buffer and calculates its
 * price and total. ReadPosition fills the copy and the Edit fields from the buffer; edits then
 * change the Edit fields, and CalcPrice takes them over and derives price, net prices and total
 * for the current one of three price levels. A price typed over a calculated one is reconciled by
 * AcceptTypedPrice, through scaled factors or a fixed price. SavePosition does this first and then
 * writes the copy back into the buffer, leaving the write to the file to its caller. PosNumbering
 * finds the number a new position follows on from.
 */
#include "PosValues.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "DocumentRecords.h"
#include "FormControll.h"
#include "LayoutFieldNumbers.h"
#include "TCodePages.h"
#include "TVAccess.h"
#include "ZRChainOps.h"

// ---------------------------------------------------------------------------------------------
// Field numbers, resolved once per table layout and shared by the bands reading it.

struct TPosValues::TFields {
  int Kennung, PosKonto, KontoVLA, Ausgeschrieben, AusNrID, AufmassMobil, Nachtrag, StatDr, EM, Gruppe, MwSt,
      LieferNr, EPreis, Gesamt, PreisEinh, TitelNr, PosNr, LosNr, PosBez1, PosBez2, Dummy1, Dummy2;
  int VpLos, VpTitel, VpPos, BpLos, BpTitel, BpPos, VonBisArt;
  int Preis[3], StdLohn[3], KalkOn[3], FestOn[3], VkOn[3];
  // The first index is the price type, the second the level, matching the two digits of the column
  // name: NETTO23 is Netto[1][2].
  int Netto[5][3], Zeit[5][3], Faktor[5][3];
  int Menge0;  // MENGE01

  explicit TFields(const TVAccess& t) {
    auto n = [&t](const char* name) { return t.FieldNumber(QString::fromLatin1(name)); };
    Kennung = n("KENNUNG");
    PosKonto = n("POS_KONTO");
    KontoVLA = n("KONTOVLA");
    Ausgeschrieben = n("Ausgeschrieben");
    AusNrID = n("AusNrID");
    AufmassMobil = n("AufmassMobil");
    Nachtrag = n("NACHTRAG");
    StatDr = n("STATDR");
    EM = n("EM");
    Gruppe = n("GRUPPE");
    MwSt = n("MWST");
    LieferNr = n("LIEFERNR");
    EPreis = n("EPREIS");
    Gesamt = n("GESAMT");
    PreisEinh = n("PREISEINH");
    TitelNr = n("TITELNR");
    PosNr = n("POSNR");
    LosNr = n("LOSNR");
    PosBez1 = n("POSBEZ1");
    PosBez2 = n("POSBEZ2");
    Dummy1 = n("DUMMY1");
    Dummy2 = n("DUMMY2");
    VpLos = n("VP_LOSNR");
    VpTitel = n("VP_TITELNR");
    VpPos = n("VP_POSNR");
    BpLos = n("BP_LOSNR");
    BpTitel = n("BP_TITELNR");
    BpPos = n("BP_POSNR");
    VonBisArt = n("VON_BIS_ART");
    for (int l = 0; l < 3; ++l) {
      const QString s = QString::number(l + 1);
      Preis[l] = t.FieldNumber(QStringLiteral("PREIS") + s);
      StdLohn[l] = t.FieldNumber(QStringLiteral("STDLOHN") + s);
      KalkOn[l] = t.FieldNumber(QStringLiteral("KALKON") + s);
      FestOn[l] = t.FieldNumber(QStringLiteral("FESTON") + s);
      VkOn[l] = t.FieldNumber(QStringLiteral("VKON") + s);
      for (int c = 0; c < 5; ++c) {
        const QString tl = QString::number(c + 1) + s;
        Netto[c][l] = t.FieldNumber(QStringLiteral("NETTO") + tl);
        Zeit[c][l] = t.FieldNumber(QStringLiteral("ZEIT") + tl);
        Faktor[c][l] = t.FieldNumber(QStringLiteral("FAKTOR") + tl);
      }
    }
    // The other quantity columns are reached by adding TeilRecNr to this number, so they have to
    // follow MENGE01 directly and in order in the layout.
    Menge0 = n("MENGE01");
  }
};

// The document head has two sets per type and level: MULTIPL is applied in every price
// calculation, while FAKTOR is copied into a position once, by TakeHeadDefaults.
struct TPosValues::THeadFields {
  int GemKosten, GemKostenDM, DrStat;
  int Multipl[5][3], Faktor[5][3], AngebLohn[3];

  explicit THeadFields(const TVAccess& t) {
    GemKosten = t.FieldNumber(QStringLiteral("GemKosten"));
    GemKostenDM = t.FieldNumber(QStringLiteral("GemKostenDM"));
    DrStat = t.FieldNumber(QStringLiteral("DRSTAT"));
    for (int l = 0; l < 3; ++l) {
      const QString s = QString::number(l + 1);
      AngebLohn[l] = t.FieldNumber(QStringLiteral("ANGEBLOHN") + s);
      for (int c = 0; c < 5; ++c) {
        const QString tl = QString::number(c + 1) + s;
        Multipl[c][l] = t.FieldNumber(QStringLiteral("MULTIPL") + tl);
        Faktor[c][l] = t.FieldNumber(QStringLiteral("FAKTOR") + tl);
      }
    }
  }
};

// Looks up in two stages: the last table used is remembered in this object, and behind it a static
// store shares the numbers between all objects. The layout stamp is compared along with the
// address, because the same table object can be opened again with another layout and its field
// numbers would then be wrong.
const TPosValues::TFields& TPosValues::Fields(const TVAccess& table) {
  if (!FFields || FFieldsOf != &table || FFieldsLayout != table.LayoutStamp()) {
    static TLayoutFieldNumbers<TFields> shared;
    FFields = shared.For(table);
    FFieldsOf = &table;
    FFieldsLayout = table.LayoutStamp();
  }
  return *FFields;
}

// Works like Fields, with a memory of its own, so that alternating between position and head does
// not push either one out.
const TPosValues::THeadFields& TPosValues::HeadFieldsOf(const TVAccess& head) {
  if (!FHeadFields || FHeadOf != &head || FHeadLayout != head.LayoutStamp()) {
    static TLayoutFieldNumbers<THeadFields> shared;
    FHeadFields = shared.For(head);
    FHeadOf = &head;
    FHeadLayout = head.LayoutStamp();
  }
  return *FHeadFields;
}

// ---------------------------------------------------------------------------------------------
// Field access on the buffer. A field the view lacks (-1) reads empty or 0 and is not written.

namespace {

// A table's fields by number without a call into the table per field: the layout's fields lie
// in one array from one Open to the next. Reads and writes as the table's own FieldText and
// SetFieldValue do them. A table converts to it where a single field of it is read.
class TPv {
 public:
  // Not explicit on purpose: calls such as PvNum(*Head, index) rely on the conversion. The field
  // pointer is taken once, so an object must not be kept across an Open of the table.
  TPv(TVAccess& t) : FT(t), FBase(t.FieldCount() > 0 ? t.FieldAt(0) : nullptr), FCount(t.FieldCount()) {}
  const TVAField* FieldAt(int index) const { return index >= 0 && index < FCount ? FBase + index : nullptr; }
  const uint8_t* Buffer() const { return FT.Buffer(); }
  uint8_t* Buffer() { return FT.Buffer(); }
  int BufferCapacity() const { return FT.BufferCapacity(); }
  int DataCodePage() const { return FT.DataCodePage(); }
  QString FieldText(int index) const {
    const TVAField* f = FieldAt(index);
    return f ? TVAFieldCodec::ToTrimmedText(*f, Buffer(), BufferCapacity(), DataCodePage()) : QString();
  }
  bool SetFieldValue(int index, const QString& text) {
    const TVAField* f = FieldAt(index);
    return f && TVAFieldCodec::FromText(*f, Buffer(), BufferCapacity(), text, DataCodePage());
  }

 private:
  TVAccess& FT;
  const TVAField* FBase;
  int FCount;
};

// Condition for reading the six bytes directly: type, size and the complete range inside the
// buffer have to fit. Everything else goes through the codec.
bool PvPlainReal6(int capacity, const TVAField& f) {
  return f.Type == TVAFieldType::Real6 && f.Size == 6 && f.Offset >= 0 && f.Offset + 6 <= capacity;
}

double PvNum(const TPv& t, int index) {
  const TVAField* f = t.FieldAt(index);
  if (!f) return 0;
  if (PvPlainReal6(t.BufferCapacity(), *f)) return TVAFieldCodec::DecodeReal6(t.Buffer() + f->Offset);
  return TVAFieldCodec::ToDouble(*f, t.Buffer(), t.BufferCapacity());
}

// A number read through a format mask ("0.000": 3 decimals), as the text form would give it.
double PvNumRounded(const TPv& t, int index, int decimals) {
  return TForm_Controll::RoundReal(decimals, PvNum(t, index));
}

// Writes a six-byte real directly; any other field type receives the number as text and converts
// it itself.
void PvSetNum(TPv& t, int index, double value) {
  const TVAField* f = t.FieldAt(index);
  if (!f) return;
  if (f->Type == TVAFieldType::Real6 && f->Offset + 6 <= t.BufferCapacity()) {
    uint8_t* p = t.Buffer() + f->Offset;
    // A zero is stored as six zero bytes: over a stored zero (most of the level figures of a
    // position) nothing is to be written.
    if (value == 0.0 && (p[0] | p[1] | p[2] | p[3] | p[4] | p[5]) == 0) return;
    TVAFieldCodec::EncodeReal6(value, p);
  } else
    t.SetFieldValue(index, TVAFieldCodec::FormatNumber(value, 15));
}

QString PvText(const TPv& t, int index) { return index < 0 ? QString() : t.FieldText(index); }

// The byte table a text of the table is written through; none for unconverted texts.
const TCodePages::TByteMap* PvByteMap(int codePage) {
  // The two usual pages are looked up once, on the first call; others are looked up each time.
  static const TCodePages::TByteMap* const oem = TCodePages::ByteMap(cpOem);
  static const TCodePages::TByteMap* const windows = TCodePages::ByteMap(cpWindows);
  if (codePage == cpOem) return oem;
  if (codePage == cpWindows) return windows;
  return codePage == cpUnconverted ? nullptr : TCodePages::ByteMap(codePage);
}

// The byte a write of the text stores for the character (a character the page lacks as "?"),
// or -1 where the write takes another way (a character from 256 on); without a byte table only
// printable ASCII is known.
int PvStoredByte(const TCodePages::TByteMap* map, char16_t c) {
  if (!map) return c >= 0x20 && c < 0x7F ? int(c) : -1;
  if (c >= 256) return -1;
  const int b = map->LowToByte[c];
  return b < 0 ? int('?') : b;
}

// Whether the text field already holds the bytes the text would be stored as (each character
// through the table's byte table; anything else is written). A leave writes back some twenty
// texts the user rarely changed.
bool PvHolds(const TPv& t, const TVAField& f, const QString& text) {
  // A field that does not lie within the buffer counts as different, which leaves the decision to
  // the ordinary write.
  if (f.Offset < 0 || f.Size < 1 || f.Offset + f.Size > t.BufferCapacity()) return false;
  const TCodePages::TByteMap* map = PvByteMap(t.DataCodePage());
  const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
  qsizetype n = text.size();
  // All characters are checked first, so the comparison loop below can cast each result to a byte
  // without meeting -1.
  for (qsizetype i = 0; i < n; ++i)
    if (PvStoredByte(map, in[i]) < 0) return false;
  const uint8_t* p = t.Buffer() + f.Offset;
  int room = f.Size;
  uint8_t fill = ' ';
  // An LString has its length in the first byte, loses trailing blanks and is filled with zero
  // bytes; a String is filled with blanks. "AB " in an LString of 6 bytes therefore has to be
  // stored as 2, A, B and three zeros.
  if (f.Type == TVAFieldType::LString) {
    while (n > 0 && in[n - 1] == u' ') --n;
    room = f.Size - 1;
    if (n > room || p[0] != n) return false;
    ++p;
    fill = 0;
  } else if (f.Type != TVAFieldType::String || n > room) {
    return false;
  }
  for (qsizetype i = 0; i < n; ++i)
    if (p[i] != uint8_t(PvStoredByte(map, in[i]))) return false;
  // The padding counts too: remains of a longer text behind the new one make the field different
  // and cause a write.
  for (int i = int(n); i < room; ++i)
    if (p[i] != fill) return false;
  return true;
}

void PvSetText(TPv& t, int index, const QString& text) {
  const TVAField* f = t.FieldAt(index);
  if (f && !PvHolds(t, *f, text)) t.SetFieldValue(index, text);
}

// Flags and small numbers go between the stored bytes and the copy without a text between: a
// band leave reads and writes some twenty of them, and their texts are never shown.
bool PvBool(const TPv& t, int index) {
  const TVAField* f = t.FieldAt(index);
  if (!f) return false;
  if (f->Type == TVAFieldType::Logical || f->Type == TVAFieldType::Bit) {
    if (f->Offset < 0 || f->Offset + f->Size > t.BufferCapacity()) return false;
    const uint8_t b = t.Buffer()[f->Offset];
    // For a Bit field Decimals holds the mask within the byte: with Decimals 4 the bit of value 4
    // is tested, and the neighbouring flags in the same byte do not matter.
    return f->Type == TVAFieldType::Bit ? (b & f->Decimals) != 0 : b != 0;
  }
  return t.FieldText(index).trimmed() == QLatin1String("True");
}

void PvSetBool(TPv& t, int index, bool on) {
  if (const TVAField* f = t.FieldAt(index))
    TVAFieldCodec::FromBool(*f, t.Buffer(), t.BufferCapacity(), on, t.DataCodePage());
}

// The integer value of a text field or an integer field; 0 when empty, not a number or past the
// range of an int (as the text's toInt would give).
int PvInt(const TPv& t, int index) {
  const TVAField* f = t.FieldAt(index);
  if (!f) return 0;
  if (f->Type == TVAFieldType::Integer || f->Type == TVAFieldType::Unsigned || f->Type == TVAFieldType::AutoInc) {
    const double v = TVAFieldCodec::ToDouble(*f, t.Buffer(), t.BufferCapacity());
    // Tested before the cast, because converting a double outside the range of int is undefined. A
    // value that is not a number fails both comparisons and also gives 0.
    return v >= double(INT_MIN) && v <= double(INT_MAX) ? int(v) : 0;
  }
  bool ok = false;
  const int v = t.FieldText(index).trimmed().toInt(&ok);
  return ok ? v : 0;
}

void PvSetInt(TPv& t, int index, int value) {
  if (const TVAField* f = t.FieldAt(index))
    TVAFieldCodec::FromInteger(*f, t.Buffer(), t.BufferCapacity(), value, t.DataCodePage());
}

QString PvLeft(const QString& text, int n) { return text.left(n); }

}  // namespace

// ---------------------------------------------------------------------------------------------

int TPosValues::Level() { return TOpenDocument::CurrentAufEbene(); }

// Goes through the six-byte real first, so that the rounding sees the value as a record would hold
// it. Remainders that exist in a double but not in that format then cannot tip a half cent one way
// or the other.
double TPosValues::Round2(double value) {
  uint8_t real6[6];
  TVAFieldCodec::EncodeReal6(value, real6);
  return TForm_Controll::Round2(TVAFieldCodec::DecodeReal6(real6));
}

QString TPosValues::QuantityColumn(int teilRecNr) { return QuantityField(teilRecNr); }

// A missing head and a multiplier of 0 both count as 1; an empty head field would otherwise turn
// the price part into 0.
double TPosValues::HeadMultiplier(int type, int level) {
  if (!Head) return 1;
  const double m = HeadNumber(HeadFieldsOf(*Head).Multipl[type][level], 6, FMultipliers[type][level]);
  return m == 0 ? 1 : m;
}

// A calculation takes each of the head's five multipliers through the rounding of its format
// mask; a leave calculates up to three times with the head unchanged.
double TPosValues::HeadNumber(int index, int decimals, THeadFigure& memo) {
  // The rounded value is reused while the field's offset and its six raw bytes are unchanged, so a
  // changed head value is noticed without any signal. The number of decimals is not part of the
  // comparison: one memo must be used with one number of decimals, as HeadMultiplier does with 6.
  const TVAField* f = Head->FieldAt(index);
  if (!f || !PvPlainReal6(Head->BufferCapacity(), *f)) return PvNumRounded(*Head, index, decimals);
  const uint8_t* p = Head->Buffer() + f->Offset;
  if (memo.Offset == f->Offset && std::memcmp(p, memo.Raw, 6) == 0) return memo.Value;
  memo.Value = PvNumRounded(*Head, index, decimals);
  memo.Offset = f->Offset;
  std::memcpy(memo.Raw, p, 6);
  return memo.Value;
}

// The figures CalcPrice works on at level L (0..2).
void TPosValues::CalcFigures(int L, double* d) const {
  // Fills d[0] to d[19], so the caller's array needs 20 places. Whatever number CalcPrice reads or
  // changes has to appear here; one left out could change unnoticed, and SameCalcState would skip
  // a calculation that is needed.
  const size_t l = size_t(L);
  d[0] = EditQuantity;
  d[1] = EditPrice;
  d[2] = EditTotal;
  d[3] = Quantity;
  d[4] = EPreis;
  d[5] = Gesamt;
  d[6] = Preis[l];
  d[7] = StdLohn[l];
  d[8] = MinuteWage[l];
  d[9] = Zeit[0][L];
  for (int c = 0; c < 5; ++c) {
    d[10 + c] = Netto[c][L];
    d[15 + c] = Faktor[c][L];
  }
}

// The stored bytes of a head figure: zeros where the head lacks the field (it reads 0 whatever
// the record holds); false where it is not a plain six-byte real.
bool TPosValues::HeadFigureBytes(int index, uint8_t* raw) const {
  const TVAField* f = Head->FieldAt(index);
  if (!f) {
    std::memset(raw, 0, 6);
    return true;
  }
  if (!PvPlainReal6(Head->BufferCapacity(), *f)) return false;
  std::memcpy(raw, Head->Buffer() + f->Offset, 6);
  return true;
}

// Keeps the state the calculation left; false where it cannot be compared later.
bool TPosValues::TakeCalcState(int L) {
  // One state is kept, for one level; after a change of level the next calculation runs in full.
  TCalcState& s = FCalc;
  s.L = L;
  s.StatDr = StatDr;
  s.FestOn = FestOn[size_t(s.L)];
  s.KalkOn = KalkOn[size_t(s.L)];
  s.Head = Head;
  CalcFigures(L, s.Figures);
  s.EditUnit = EditUnit;
  s.EM = EM;
  if (!Head) return true;
  // The field numbers saved below mean something only for this layout, so the stamp is saved with
  // them.
  s.HeadLayout = Head->LayoutStamp();
  const THeadFields& h = HeadFieldsOf(*Head);
  const int fields[TCalcState::kHeadFigures] = {h.GemKosten,      h.GemKostenDM,    h.Multipl[0][s.L], h.Multipl[1][s.L],
                                                h.Multipl[2][s.L], h.Multipl[3][s.L], h.Multipl[4][s.L]};
  for (int i = 0; i < TCalcState::kHeadFigures; ++i) {
    s.HeadFields[i] = fields[i];
    // With the result false, CalcPrice leaves FCalcDone unset and the next call calculates again.
    if (!HeadFigureBytes(fields[i], s.HeadRaw[i])) return false;
  }
  return true;
}

// Whether the state is, bit for bit, the one the last calculation left.
bool TPosValues::SameCalcState(int L) const {
  if (!FCalcDone) return false;
  const TCalcState& s = FCalc;
  const size_t l = size_t(s.L);
  if (s.L != L || s.StatDr != StatDr || s.FestOn != FestOn[l] || s.KalkOn != KalkOn[l] || s.Head != Head)
    return false;
  double figures[TCalcState::kFigures];
  CalcFigures(L, figures);
  // Compares bits, not values: 0.0 and -0.0 count as different, which costs one more calculation
  // but cannot give a wrong price.
  if (std::memcmp(figures, s.Figures, sizeof figures) != 0 || s.EditUnit != EditUnit || s.EM != EM) return false;
  if (!Head) return true;
  // Has to come before the loop, which uses the saved field numbers on the current head.
  if (s.HeadLayout != Head->LayoutStamp()) return false;
  uint8_t raw[6];
  for (int i = 0; i < TCalcState::kHeadFigures; ++i)
    if (!HeadFigureBytes(s.HeadFields[i], raw) || std::memcmp(raw, s.HeadRaw[i], 6) != 0) return false;
  return true;
}

// Reads the record in the buffer into the copy, sets the Edit fields from it and calculates. It
// also writes: the recalculated total goes back into the buffer, and with MakeAlternative the
// StatDr does too.
void TPosValues::ReadPosition(TVAccess& table, const QString& numberOverride) {
  TPv pv(table);
  const TFields& f = Fields(table);
  const QString kennung = PvText(pv, f.Kennung);
  // An empty field keeps the mark the object had before.
  if (!kennung.isEmpty()) Kennung = kennung[0];
  PosKonto = PvLeft(PvText(pv, f.PosKonto), 15);
  KontoVLA = PvLeft(PvText(pv, f.KontoVLA), 15);

  const QString column = QuantityColumn(TeilRecNr);
  // TeilRecNr 0 reads MENGE01, 1 the column after it, and so on; a view without these columns
  // gives 0.
  Quantity = column.isEmpty() ? 0 : PvNumRounded(pv, f.Menge0 < 0 ? -1 : f.Menge0 + TeilRecNr, 3);
  // An infinite or undefined quantity would pass into the total and from there back into the
  // record.
  if (!std::isfinite(Quantity)) Quantity = 0;

  Ausgeschrieben = ResetMarks ? 0 : uint8_t(PvInt(pv, f.Ausgeschrieben));
  // Counts as set only if the record is marked and also names a number of at least 1.
  AusNr = Ausgeschrieben != 0 && !ResetMarks && PvInt(pv, f.AusNrID) >= 1;
  AufmassMobil = ResetMarks ? 0 : uint8_t(PvInt(pv, f.AufmassMobil));
  Nachtrag = PvBool(pv, f.Nachtrag);

  if (MakeAlternative) {
    StatDr = 3;
    // The 3 has to be in the buffer as well, because StatDr is read from there again further down.
    PvSetInt(pv, f.StatDr, 3);
  }

  EM = PvLeft(PvText(pv, f.EM), 6);
  Gruppe = PvLeft(PvText(pv, f.Gruppe), 10);
  MwSt = PvInt(pv, f.MwSt);
  LieferNr = PvLeft(PvText(pv, f.LieferNr), 10);
  for (int l = 0; l < 3; ++l) Preis[size_t(l)] = PvNum(pv, f.Preis[l]);
  EPreis = PvNum(pv, f.EPreis);
  Gesamt = PvNum(pv, f.Gesamt);
  for (int c = 0; c < 5; ++c)
    for (int l = 0; l < 3; ++l) {
      Netto[c][l] = PvNum(pv, f.Netto[c][l]);
      Zeit[c][l] = PvNum(pv, f.Zeit[c][l]);
      // Factors are rounded to 6 decimals as they are read, whereas net prices and times are taken
      // as stored.
      Faktor[c][l] = PvNumRounded(pv, f.Faktor[c][l], 6);
    }
  for (int l = 0; l < 3; ++l) {
    KalkOn[size_t(l)] = PvBool(pv, f.KalkOn[l]);
    FestOn[size_t(l)] = PvBool(pv, f.FestOn[l]);
    VkOn[size_t(l)] = PvBool(pv, f.VkOn[l]);
    StdLohn[size_t(l)] = PvNum(pv, f.StdLohn[l]);
  }
  PreisEinh = PvNum(pv, f.PreisEinh);
  StatDr = PvInt(pv, f.StatDr);

  // CalcPrice copies unit, quantity and price from the Edit fields, so these must be filled before
  // the call; otherwise values of the position shown before would overwrite the ones just read.
  EditUnit = EM;
  EditQuantity = Quantity;
  EditQuantityValid = true;
  EditPrice = Preis[size_t(Level() - 1)];
  CalcPrice();

  PvSetNum(pv, f.Gesamt, Gesamt);
  // The starting point for later differences is the total after the calculation, not the one the
  // record arrived with.
  PreviousTotal = Gesamt;
  if (!numberOverride.isEmpty()) EditPosNr = numberOverride;
}

// A leave calculates when it reads the record, when the last edit is left and when the typed
// price is accepted, mostly on the same state: the calculation leaves a state it gives back
// unchanged, so a state that is still the one it left is not calculated again. A percentage
// position's range sums are read from the other positions and are taken anew each time.
void TPosValues::CalcPrice() {
  const int L = Level() - 1;
  if (SameCalcState(L)) return;
  bool ranged = false;
  // From here the entered values apply, even where StatDr rules out the calculation below.
  Quantity = EditQuantity;
  EM = EditUnit.left(6);
  Preis[size_t(L)] = EditPrice;

  // For StatDr 1, 10 and anything outside 0 to 10 nothing is calculated: the entered price is
  // taken over and Gesamt keeps its value.
  if (StatDr != 1 && StatDr != 10 && StatDr >= 0 && StatDr <= 10) {
    if (IsPercentUnit(EM)) {
      if (SumRange) {
        // The sums of the position range replace the price at all three levels. With a sum of 2000
        // and a quantity of 5 the total is 2000 × 0.01 × 5 = 100.00. Without a SumRange function
        // the entered price serves as the base.
        const std::array<double, 3> sums = SumRange(VpLos, BpLos, VpTitel, BpTitel, VpPos, BpPos, EditPosNr, VonBisArt);
        Preis = sums;
        ranged = true;
      }
      Gesamt = Round2(Preis[size_t(L)] * 0.01 * Quantity);
    } else if (FestOn[size_t(L)]) {
      Gesamt = Round2(Preis[size_t(L)] * Quantity);
    } else {
      const double lohn = StdLohn[size_t(L)];
      if (lohn == 0) {
        Netto[0][L] = 0;
      } else if (Head) {
        const THeadFields& h = HeadFieldsOf(*Head);
        // Wage per minute, from the hourly wage plus a percentage and a fixed surcharge. A wage of
        // 40 with GemKosten 50 and GemKostenDM 0 gives (20 + 40 + 0) / 60 = 1.00, so 30 minutes
        // cost 30.00.
        MinuteWage[size_t(L)] =
            (lohn * PvNum(*Head, h.GemKosten) * 0.01 + lohn + PvNum(*Head, h.GemKostenDM)) * (1.0 / 60.0);
        // Without KalkOn the net wage price stays as entered, though the minute wage is still
        // brought up to date.
        if (KalkOn[size_t(L)]) Netto[0][L] = Zeit[0][L] == 0 ? 0 : Round2(MinuteWage[size_t(L)] * Zeit[0][L]);
      }
      EPreis = 0;
      double parts[5];
      for (int c = 0; c < 5; ++c) {
        // Each part is rounded before the sum, so the price is the sum of the rounded parts. A net
        // price of 10.00 with factor 1.15 and multiplier 1 adds 11.50 to the price but 10.00 to
        // EPreis, which leaves out factor and multiplier.
        parts[c] = Round2(Netto[c][L] * Faktor[c][L] * HeadMultiplier(c, L));
        EPreis += Netto[c][L];
      }
      // With StatDr 6 the second price type alone makes up the price; EPreis still contains all
      // five.
      Preis[size_t(L)] = StatDr == 6 ? parts[1] : parts[0] + parts[1] + parts[2] + parts[3] + parts[4];
      Gesamt = Round2(Preis[size_t(L)] * Quantity);
    }
  }
  // The calculated price replaces the entered one. A typed price that differs survives only if
  // AcceptTypedPrice has first put it into the factors or fixed it.
  EditPrice = Preis[size_t(L)];
  EditTotal = Gesamt;
  FCalcDone = !ranged && TakeCalcState(L);
}

// Changes the displayed total alone; Preis and Gesamt wait for the next CalcPrice. A price of
// 12.50 and a quantity of 4 show 50.00, or 0.50 with a percent unit. An edit of the price also
// reopens the reconciliation that AcceptTypedPrice carries out.
void TPosValues::UpdateTotal(bool fromPriceEdit) {
  if (fromPriceEdit) PriceReconciled = false;
  Changed = true;
  const double percent = IsPercentUnit(EditUnit.left(6)) ? 0.01 : 1.0;
  EditTotal = TForm_Controll::RoundReal(2, EditPrice * EditQuantity * percent);
}

// Reconciles a typed price once; until UpdateTotal reports another price edit, further calls
// return at once. An unchanged or fixed price is simply calculated. A price that differs from a
// calculated one is reached through the factors, and where there was no price before, the typed
// one becomes fixed, since there is nothing to scale.
void TPosValues::AcceptTypedPrice(TVAccess* table) {
  if (PriceReconciled) return;
  const size_t L = size_t(Level() - 1);
  const double p = EditPrice;
  const double c = Preis[L];
  if (p == c || FestOn[L]) {
    CalcPrice();
  } else if (c != 0) {
    AdjustFactors(p, table);
    // Because the parts are rounded singly, the first pass can miss the typed price by a small
    // amount; a second pass starts from the closer factors. If it still misses, the calculated
    // price stands.
    if (Preis[L] != p) AdjustFactors(p, table);
  } else {
    FestOn[L] = true;
    Preis[L] = p;
    CalcPrice();
  }
  PriceReconciled = true;
}

// Scales the factors of the current level so that the calculation arrives at the typed price. A
// typed 0 cannot be reached by scaling and becomes a fixed price instead.
void TPosValues::AdjustFactors(double typed, TVAccess* table) {
  const int L = Level() - 1;
  if (FestOn[size_t(L)] || Preis[size_t(L)] == typed) return;
  if (typed != 0) {
    EditPrice = typed;
    // Brings Preis to what the present factors yield, which is the base for the ratio.
    CalcPrice();
    // A calculated 100 against a typed 110 gives 100 / 110 = 0.909…; dividing a factor of 1 by it
    // yields 1.1, and a net price of 100 becomes 110. A calculated price of 0 gives the ratio 1
    // and leaves the factors alone.
    const double ratio = Preis[size_t(L)] != 0 ? Preis[size_t(L)] / typed : 1;
    if (ratio != 0)
      for (int c = 0; c < 5; ++c)
        if (Netto[c][L] != 0 && Faktor[c][L] != 0) Faktor[c][L] = Faktor[c][L] / ratio;
    CalcPrice();
  } else {
    FestOn[size_t(L)] = true;
    // Without a table the flag is set in the copy alone; SavePosition writes it to the buffer
    // later.
    if (table) {
      TPv pv(*table);
      PvSetBool(pv, Fields(*table).FestOn[L], true);
    }
    Changed = true;
    EditPrice = typed;
    CalcPrice();
  }
}

// Switches the current level between fixed and calculated. With force, or if the unit in the
// buffer is "%", the price becomes or stays fixed. The flag goes into the copy and the buffer
// together, so that both agree before the calculation.
void TPosValues::SetFixedPrice(TVAccess& table, bool force) {
  TPv pv(table);
  const TFields& f = Fields(table);
  const int L = Level() - 1;
  Changed = true;
  if (!force && FestOn[size_t(L)] && PvText(pv, f.EM).trimmed() != QLatin1String("%")) {
    FestOn[size_t(L)] = false;
    PvSetBool(pv, f.FestOn[L], false);
  } else {
    FestOn[size_t(L)] = true;
    PvSetBool(pv, f.FestOn[L], true);
  }
  CalcPrice();
}

// Gives a position the head's factors, StatDr and wages at all three levels and turns the wage
// calculation on. Without a head the numbers become 0. Copy and buffer are filled alike, but no
// price is calculated here; that remains for the next CalcPrice.
void TPosValues::TakeHeadDefaults(TVAccess& table) {
  TPv pv(table);
  const TFields& f = Fields(table);
  const THeadFields* h = Head ? &HeadFieldsOf(*Head) : nullptr;
  for (int c = 0; c < 5; ++c)
    for (int l = 0; l < 3; ++l) {
      Faktor[c][l] = h ? PvNumRounded(*Head, h->Faktor[c][l], 6) : 0;
      PvSetNum(pv, f.Faktor[c][l], Faktor[c][l]);
    }
  // MakeAlternative takes precedence over the head's DRSTAT.
  StatDr = MakeAlternative ? 3 : (h ? PvInt(*Head, h->DrStat) : 0);
  PvSetInt(pv, f.StatDr, StatDr);
  for (int l = 0; l < 3; ++l) {
    KalkOn[size_t(l)] = true;
    PvSetBool(pv, f.KalkOn[l], true);
    StdLohn[size_t(l)] = h ? PvNum(*Head, h->AngebLohn[l]) : 0;
    PvSetNum(pv, f.StdLohn[l], StdLohn[size_t(l)]);
  }
}

// Distributes the short text over the two name fields. Where the first line has at most 40
// characters, the first two lines are used and further ones do not appear in the result. A longer
// first line makes the text one run of words that is divided near position 40.
std::array<QString, 2> TPosValues::SplitShortText(const QStringList& lines) {
  // One line of at most 40 characters is the first line as it stands (the usual short text).
  if (lines.size() == 1 && lines.first().size() <= 40 && !lines.first().contains(QLatin1String("\r\n")))
    return {lines.first().trimmed(), QString()};
  QString text = lines.join(QStringLiteral("\r\n")).left(255);
  QStringList parts = lines;
  if (!text.isEmpty() && !lines.isEmpty() && lines.first().size() > 40) {
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    text.remove(QLatin1Char('\n'));
    // A blank exactly behind the 40th character is the ideal place: 40 characters go into the
    // first part, and the blank itself is dropped.
    if (text.size() > 40 && text[40] == QLatin1Char(' ')) {
      parts = {text.left(40), text.mid(41)};
    } else {
      int blank = -1;
      // Otherwise the last blank before that place decides: with one at index 35 the first part
      // has 35 characters and the rest begins at the blank, which the final trim removes. A blank
      // at index 0 is not accepted, as it would leave the first part empty; without a usable blank
      // the cut is made at 40.
      for (int i = std::min<int>(40, int(text.size()) - 1); i > 0; --i)
        if (text[i] == QLatin1Char(' ')) {
          blank = i;
          break;
        }
      if (blank > 0) parts = {text.left(blank), text.mid(blank)};
      else parts = {text.left(40), text.mid(40)};
    }
  } else {
    parts = text.split(QStringLiteral("\r\n"));
  }
  if (parts.size() < 2) return {text.trimmed(), QString()};
  return {parts[0], parts[1].trimmed()};
}

void TPosValues::SavePosition(TVAccess& table) {
  TPv pv(table);
  const TFields& f = Fields(table);
  // Has to come first: it may still change price, factors, total and the fixed flag, all of which
  // are written below.
  AcceptTypedPrice(&table);

  // The title number is taken from the buffer and brought to key form with 10 places, as is the
  // entered position number, so that both fit the form the keys are compared in.
  PvSetText(pv, f.TitelNr, TForm_Controll::JustifyKey(PvText(pv, f.TitelNr).trimmed(), 10));
  PvSetText(pv, f.PosNr, TForm_Controll::JustifyKey(EditPosNr, 10));
  TitleNr = PvText(pv, f.TitelNr).trimmed();
  PosNr = EditPosNr.trimmed();

  PvSetText(pv, f.EM, EditUnit);
  // The height is split over two byte-sized fields, low part first: 300 is stored as 44 and 1,
  // since 1 × 256 + 44 = 300. This holds heights up to 65535.
  PvSetInt(pv, f.Dummy1, TextHeight % 256);
  PvSetInt(pv, f.Dummy2, (TextHeight / 256) % 256);

  PvSetText(pv, f.LieferNr, LieferNr);
  PvSetText(pv, f.VpLos, VpLos);
  PvSetText(pv, f.VpTitel, VpTitel);
  PvSetText(pv, f.VpPos, VpPos);
  PvSetText(pv, f.BpLos, BpLos);
  PvSetText(pv, f.BpTitel, BpTitel);
  PvSetText(pv, f.BpPos, BpPos);
  PvSetText(pv, f.VonBisArt, VonBisArt);

  const std::array<QString, 2> bez = SplitShortText(ShortLines);
  PvSetText(pv, f.PosBez1, bez[0]);
  PvSetText(pv, f.PosBez2, bez[1]);

  // An invalid entry leaves the stored quantity untouched, and so does a part without a quantity
  // column.
  if (EditQuantityValid && !QuantityColumn(TeilRecNr).isEmpty() && f.Menge0 >= 0) {
    Quantity = EditQuantity;
    PvSetNum(pv, f.Menge0 + TeilRecNr, Quantity);
  }

  PvSetText(pv, f.Gruppe, Gruppe);
  PvSetInt(pv, f.StatDr, StatDr);
  PvSetBool(pv, f.Nachtrag, Nachtrag);
  PvSetText(pv, f.Kennung, Kennung.isNull() ? QString() : QString(Kennung));
  PvSetText(pv, f.PosKonto, PosKonto);
  PvSetText(pv, f.KontoVLA, KontoVLA);
  PvSetInt(pv, f.MwSt, MwSt);

  // AusNrID is written only for the reset. Otherwise the number in the buffer stays, because the
  // copy knows merely whether there is one.
  if (ResetMarks) {
    PvSetInt(pv, f.Ausgeschrieben, 0);
    PvSetInt(pv, f.AusNrID, 0);
    PvSetInt(pv, f.AufmassMobil, 0);
  } else {
    PvSetInt(pv, f.Ausgeschrieben, Ausgeschrieben);
    PvSetInt(pv, f.AufmassMobil, AufmassMobil);
  }

  // All three levels are written, not just the current one; a percentage position, for instance,
  // gets new prices at each of them.
  for (int l = 0; l < 3; ++l) {
    PvSetBool(pv, f.FestOn[l], FestOn[size_t(l)]);
    PvSetBool(pv, f.KalkOn[l], KalkOn[size_t(l)]);
    PvSetBool(pv, f.VkOn[l], VkOn[size_t(l)]);
    PvSetNum(pv, f.StdLohn[l], StdLohn[size_t(l)]);
    PvSetNum(pv, f.Preis[l], Preis[size_t(l)]);
  }
  PvSetNum(pv, f.PreisEinh, PreisEinh);
  PvSetNum(pv, f.EPreis, EPreis);
  PvSetNum(pv, f.Gesamt, Gesamt);
  for (int c = 0; c < 5; ++c)
    for (int l = 0; l < 3; ++l) {
      PvSetNum(pv, f.Netto[c][l], Netto[c][l]);
      PvSetNum(pv, f.Zeit[c][l], Zeit[c][l]);
      PvSetNum(pv, f.Faktor[c][l], Faktor[c][l]);
    }
}

// ---------------------------------------------------------------------------------------------

namespace PosNumbering {

namespace {
QString PnField(const TVAccess& t, const char* name) { return t.FieldValue(QString::fromLatin1(name)).trimmed(); }

// The named field has to exist in the table's layout. Going through a double loses nothing, since
// it represents every 32-bit integer exactly.
int32_t PnInt(const TVAccess& t, const char* name) {
  return int32_t(TVAFieldCodec::ToDouble(*t.FindField(QString::fromLatin1(name)), t.Buffer(), t.BufferCapacity()));
}
}  // namespace

// Follows the VOR links back from the given record to the one whose number the new position
// continues. The table is left on the last record read, so a caller that needs the current record
// must read it again. Status reports a failure of the first read or of the step back from a "Z"
// record; an empty Number with status 0 means that no suitable predecessor was found.
TPrevious PreviousNumber(TVAccess& table, int32_t current) {
  TPrevious r;
  auto read = [&table](int32_t position) {
    table.SetPosition(position);
    return table.GetDirect();
  };
  r.Status = read(current);
  if (r.Status != 0) return r;
  auto kz = [&table]() {
    const QString k = table.FieldValue(QStringLiteral("KZ"));
    return k.isEmpty() ? QChar(' ') : k[0];
  };
  // A record marked "Z" has no number to continue, so its predecessor takes its place. If that
  // cannot be read, "000" is the starting number and the status is passed on.
  if (PnField(table, "KENNUNG") == QLatin1String("Z")) {
    r.Status = read(PnInt(table, "VOR"));
    if (r.Status != 0) {
      r.Number = QStringLiteral("000");
      return r;
    }
  }
  QChar k = kz();
  if (k != QLatin1Char('L') && k != QLatin1Char('P') && k != QLatin1Char('T')) {
    // Any other kind of record is stepped over once, and then only a position or a title is
    // accepted. A VOR of 0 means that nothing comes before.
    const int32_t vor = PnInt(table, "VOR");
    if (vor == 0 || read(vor) != 0) return r;
    k = kz();
    if (k != QLatin1Char('P') && k != QLatin1Char('T')) return r;
  }
  if (k == QLatin1Char('L')) {
    r.Lot = PnField(table, "LOSNR");
    // A lot has no position number yet, so counting starts below its first one: lot 01 gives
    // "01.000". A title does the same with its own number, while a position supplies its number as
    // it stands.
    r.Number = r.Lot + QStringLiteral(".000");
  } else if (k == QLatin1Char('P')) {
    r.Lot = PnField(table, "LOSNR");
    r.Title = PnField(table, "TITELNR");
    r.Number = PnField(table, "POSNR");
  } else {
    r.Lot = PnField(table, "LOSNR");
    r.Title = PnField(table, "TITELNR");
    r.Number = r.Title + QStringLiteral(".000");
  }
  return r;
}

QString NewNumber(const QString& previous, bool& tooLong) {
  const QString n = TZRChainOps::NextNumber(0, previous, 1, QString()).trimmed();
  // SavePosition stores position numbers in 10 places, so a longer result cannot be kept. The
  // caller then gets "001?" as a placeholder to be corrected by hand, and tooLong tells it that
  // TooLongText applies.
  tooLong = n.size() > 10;
  return tooLong ? QStringLiteral("001?") : n;
}

QString TooLongText() {
  return QStringLiteral(
      "Achtung: Die Positionsnummer kann nicht automatisch hochgezählt\r\nwerden. Bitte prüfen und ändern Sie die "
      "Positionsnummer manuell.");
}

}  // namespace PosNumbering
