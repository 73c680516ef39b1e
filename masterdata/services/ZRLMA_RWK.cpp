#include "ZRLMA_RWK.h"

#include <QHash>

#include <charconv>
#include <cmath>
#include <cstring>

#include "BTRVIParams.h"
#include "FormControll.h"
#include "GetFirPara.h"
#include "LongTextStore.h"
#include "TVAFieldCodec.h"
#include "TransactionRetry.h"
#include "TVAccess.h"
#include "VAccessFieldBuffer.h"
#include "Messages.h"
#include "TCodePages.h"

namespace {

// Field positions by name, looked up once: a name lookup walks every field of the layout, and
// reading or writing a line takes some 25 of them. The position found last for a name is
// tried first when it was found in the same table, so no key is built per call.
int Ix(const TVAccess& a, const QString& name) {
  static thread_local QHash<QString, QPair<QString, int>> cache;
  const auto it = cache.constFind(name);
  if (it != cache.constEnd() && it->first == a.TableName()) {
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
const QString kBomLKonto = QStringLiteral("L_Konto");

double Num(const TVAccess& a, const QString& field) {
  const TVAField* f = a.FieldAt(Ix(a, field));
  if (!f) return 0;
  if (f->Type == TVAFieldType::Real6 && f->Offset >= 0 && f->Offset + 6 <= a.RecordLength())
    return TVAFieldCodec::DecodeReal6(a.Buffer() + f->Offset);
  double v = 0;
  return TVAFieldCodec::ParseNumber(a.FieldValue(Ix(a, field)), v) ? v : 0;
}
QString Text(double v) { return TVAFieldCodec::FormatNumber(v, 12); }

QString NettoField(int k) { return QStringLiteral("Netto%1").arg(k); }

// Money rounding to cents takes the text road (two formattings and a parse per value); a
// value that already is a whole number of cents comes back from it unchanged (as +0 for -0),
// so those skip it. Beyond 1e9 the four-place text could show the binary error, so larger
// values, like every other, go the whole way.
double Round2(double value) {
  const double a = std::fabs(value);
  if (a < 1e9) {
    const double cents = std::nearbyint(a * 100);
    if (cents / 100 == a) return value < 0 ? -a : a;
  }
  return TForm_Controll::Round2(value);
}

// Lines are read in pages after the first: a small one, so that a short list costs no large
// read, then the rest of the table at once (as much of it as one call returns). The engine
// keeps its result memory from call to call, so a large page costs no fresh memory each time.
int NextPageSize(int last) { return last == 0 ? 16 : TZRLMA_RWK::kRows; }

// The single-byte code pages as two tables, taken once from the shared conversion: byte to
// character, and character below 256 to byte (the replacement where the page has none), so that
// a line's texts are converted without a text object per field. Null for other pages, whose
// texts take the control's own road.
struct TByteTable {
  char16_t ToChar[256];
  uint8_t ToByte[256];
};

const TByteTable* ByteTable(int codePage) {
  static const std::array<std::pair<int, TByteTable>, 6> tables = [] {
    std::array<std::pair<int, TByteTable>, 6> t{};
    const int pages[] = {cpUnconverted, 437, 850, 852, 1250, 1252};
    for (size_t i = 0; i < t.size(); ++i) {
      const int page = pages[i];
      const TCodePages::TByteMap* map = page == cpUnconverted ? nullptr : TCodePages::ByteMap(page);
      t[i].first = page == cpUnconverted || map ? page : -1;
      TByteTable& b = t[i].second;
      for (size_t c = 0; c < 256; ++c) {
        b.ToChar[c] = map ? map->ToChar[c] : char16_t(c);
        // A character without a byte is written as the replacement, as the shared conversion does.
        b.ToByte[c] = !map ? uint8_t(c) : map->LowToByte[c] < 0 ? uint8_t('?') : uint8_t(map->LowToByte[c]);
      }
    }
    return t;
  }();
  for (const auto& t : tables)
    if (t.first == codePage) return &t.second;
  return nullptr;
}

// The fields of a line, looked up once for a whole read or write, read from and written to a
// record buffer exactly as TVAccess::FieldValue and SetFieldValue do (same bounds, code page,
// padding, cut and clearing), the texts into the strings already there.
struct TLineFields {
  const TVAField *Naechst, *Kennung, *PosKonto, *Art, *StArt, *Konto, *Bez1, *Bez2, *Einheit, *Lief1,
      *Menge1, *Fakt1, *Mwst, *Zeit1, *Preis1_1, *Preis1_2, *Preis1_3, *Preis2_1, *Preis3_1, *Preis4_1,
      *Preis5_1, *OhneKalk, *AkkordTArt, *AkkordPreis;
  int CodePage;
  int RecordLength;
  const TByteTable* Table;

  explicit TLineFields(const TVAccess& a)
      : Naechst(F(a, "Naechst")), Kennung(F(a, "Kennung")), PosKonto(F(a, "Pos_konto")), Art(F(a, "Art")),
        StArt(F(a, "ST_Art")), Konto(F(a, "Konto")), Bez1(F(a, "Bez1")), Bez2(F(a, "Bez2")),
        Einheit(F(a, "Einheit")), Lief1(F(a, "Lief1")), Menge1(F(a, "Menge1")), Fakt1(F(a, "Fakt1")),
        Mwst(F(a, "Mwst")), Zeit1(F(a, "Zeit1")), Preis1_1(F(a, "Preis1_1")), Preis1_2(F(a, "Preis1_2")),
        Preis1_3(F(a, "Preis1_3")), Preis2_1(F(a, "Preis2_1")), Preis3_1(F(a, "Preis3_1")),
        Preis4_1(F(a, "Preis4_1")), Preis5_1(F(a, "Preis5_1")), OhneKalk(F(a, "Ohne_Kalk")),
        AkkordTArt(F(a, "Akkord_T_Art")), AkkordPreis(F(a, "AkkordPreis")), CodePage(a.DataCodePage()),
        RecordLength(a.RecordLength()), Table(ByteTable(a.DataCodePage())) {}

  static const TVAField* F(const TVAccess& a, const char* name) { return a.FieldAt(Ix(a, QLatin1String(name))); }
  static bool Inside(const TVAField& f, int length) {
    return f.Offset >= 0 && f.Size > 0 && f.Offset + f.Size <= length;
  }
  static bool IsText(const TVAField& f) {
    return f.Type == TVAFieldType::String || f.Type == TVAFieldType::ZString || f.Type == TVAFieldType::LString;
  }

  // ---- reading ----

  // The field's text into Out, blank-padded to its width, or trimmed.
  void Text(const TVAField* f, const uint8_t* rec, int length, QString& out, bool trimmed = false) const {
    if (!f) {
      out = QString();
      return;
    }
    if (Table && Inside(*f, length) && IsText(*f)) {
      const uint8_t* p = rec + f->Offset;
      int n;
      if (f->Type == TVAFieldType::LString) {
        n = std::min(int(p[0]), f->Size - 1);
        ++p;
      } else {
        n = int(strnlen(reinterpret_cast<const char*>(p), size_t(f->Size)));
      }
      if (trimmed) {
        // Trimmed on the bytes, so that the string is sized once (and not at all when the
        // line before had a text of the same length).
        auto space = [this, p](int i) { return QChar(Table->ToChar[p[i]]).isSpace(); };
        int from = 0;
        while (from < n && space(from)) ++from;
        while (n > from && space(n - 1)) --n;
        p += from;
        n -= from;
      }
      const int width = trimmed ? n : std::max(n, TVAFieldCodec::TextWidth(*f));
      if (out.size() != width || !out.isDetached()) out.resize(width);
      QChar* d = out.data();
      for (int i = 0; i < n; ++i) d[i] = QChar(Table->ToChar[p[i]]);
      for (int i = n; i < width; ++i) d[i] = QLatin1Char(' ');
      return;
    }
    if (Inside(*f, length) && f->Type == TVAFieldType::Integer) {
      // The number as QString::number writes it: plain decimal digits, a leading minus.
      char digits[24];
      const auto end = std::to_chars(digits, digits + sizeof digits, SignedValue(*f, rec));
      const int n = int(end.ptr - digits);
      if (out.size() != n || !out.isDetached()) out.resize(n);
      QChar* d = out.data();
      for (int i = 0; i < n; ++i) d[i] = QLatin1Char(digits[i]);
      return;
    }
    out = TVAFieldCodec::ToText(*f, rec, length, CodePage);
    if (trimmed) out = std::move(out).trimmed();
  }
  // An integer field's value, sign-extended from its size (at most eight bytes).
  static int64_t SignedValue(const TVAField& f, const uint8_t* rec) {
    const int size = std::min(f.Size, 8);
    const uint8_t* p = rec + f.Offset;
    uint64_t v = 0;
    for (int i = 0; i < size; ++i) v |= uint64_t(p[i]) << (8 * i);
    if (size < 8 && (v >> (8 * size - 1)) & 1) v |= ~uint64_t(0) << (8 * size);
    return int64_t(v);
  }
  QString Text(const TVAField* f, const uint8_t* rec, int length, bool trimmed = false) const {
    QString s;
    Text(f, rec, length, s, trimmed);
    return s;
  }
  int Int(const TVAField* f, const uint8_t* rec, int length) const {
    if (f && Inside(*f, length) && f->Type == TVAFieldType::Integer && f->Size <= 4) return int(SignedValue(*f, rec));
    return Text(f, rec, length).toInt();
  }
  bool IsTrue(const TVAField* f, const uint8_t* rec, int length) const {
    if (f && Inside(*f, length) && f->Type == TVAFieldType::Logical) return rec[f->Offset] != 0;
    return Text(f, rec, length) == QLatin1String("True");
  }
  double Num(const TVAField* f, const uint8_t* rec, int length) const {
    if (!f) return 0;
    if (f->Type == TVAFieldType::Real6 && f->Offset >= 0 && f->Offset + 6 <= RecordLength)
      return TVAFieldCodec::DecodeReal6(rec + f->Offset);
    double v = 0;
    return TVAFieldCodec::ParseNumber(Text(f, rec, length), v) ? v : 0;
  }

  // Every member of r from the line, EP and GP computed; the owner's number unless SameOwner
  // has already put it there.
  void Row(const uint8_t* rec, int length, TLmaRow& r, bool ownerRead = false) const {
    r.Naechst = Int(Naechst, rec, length);
    if (!ownerRead) Text(PosKonto, rec, length, r.Owner, true);
    Text(Art, rec, length, r.Art, true);
    Text(StArt, rec, length, r.ST_Art, true);
    Text(Konto, rec, length, r.Konto, true);
    Text(Bez1, rec, length, r.Bez1);
    Text(Bez2, rec, length, r.Bez2);
    Text(Einheit, rec, length, r.Einheit);
    Text(Lief1, rec, length, r.Lief1, true);
    r.Menge1 = Num(Menge1, rec, length);
    r.Fakt1 = Num(Fakt1, rec, length);
    r.Mwst = Int(Mwst, rec, length);
    r.Zeit1 = Num(Zeit1, rec, length);
    r.Preis1_1 = Num(Preis1_1, rec, length);
    r.Preis1_2 = Num(Preis1_2, rec, length);
    r.Preis1_3 = Num(Preis1_3, rec, length);
    r.Preis2_1 = Num(Preis2_1, rec, length);
    r.Preis3_1 = Num(Preis3_1, rec, length);
    r.Preis4_1 = Num(Preis4_1, rec, length);
    r.Preis5_1 = Num(Preis5_1, rec, length);
    r.Ohne_Kalk = IsTrue(OhneKalk, rec, length);
    Text(AkkordTArt, rec, length, r.Akkord_T_Art, true);
    r.AkkordPreis = Num(AkkordPreis, rec, length);
    TZRLMA_RWK::CalcRow(r);
  }
  // Whether the line belongs to the owner's list; its owner's number is left in Number.
  bool SameOwner(const uint8_t* rec, int length, const QString& owner, QString& number) const {
    if (Table && Kennung && Kennung->Type == TVAFieldType::String && Kennung->Size == 1 && Inside(*Kennung, length)) {
      const uint8_t b = rec[Kennung->Offset];
      if (b == 0 || Table->ToChar[b] != u'S') return false;
    } else {
      Text(Kennung, rec, length, number);
      if (number != QLatin1String("S")) return false;
    }
    Text(PosKonto, rec, length, number, true);
    return number == owner;
  }

  // ---- writing ----

  void SetText(TVAccess& a, const TVAField* f, const QString& text) const {
    if (!f) return;
    uint8_t* rec = a.Buffer();
    const int length = a.BufferCapacity();
    bool simple = Table && Inside(*f, length) && IsText(*f);
    for (qsizetype i = 0; simple && i < text.size(); ++i) simple = text[i].unicode() < 256;
    if (!simple) {
      TVAFieldCodec::FromText(*f, rec, length, text, CodePage);
      return;
    }
    uint8_t* p = rec + f->Offset;
    qsizetype n = text.size();
    if (f->Type != TVAFieldType::String)  // trailing blanks are not stored
      while (n > 0 && text[n - 1] == QLatin1Char(' ')) --n;
    int room = f->Size;
    std::memset(p, f->Type == TVAFieldType::String ? ' ' : 0, size_t(f->Size));
    if (f->Type == TVAFieldType::LString) {
      room = f->Size - 1;
      *p++ = uint8_t(std::min<qsizetype>(n, room));
    }
    const QChar* c = text.constData();
    for (qsizetype i = 0; i < n && i < room; ++i) p[i] = Table->ToByte[c[i].unicode()];
  }
  void SetInt(TVAccess& a, const TVAField* f, int64_t v) const {
    if (!f) return;
    const int size = std::min(f->Size, 8);
    if (!Inside(*f, a.BufferCapacity()) || f->Type != TVAFieldType::Integer) {
      TVAFieldCodec::FromText(*f, a.Buffer(), a.BufferCapacity(), QString::number(v), CodePage);
      return;
    }
    uint8_t* p = a.Buffer() + f->Offset;
    std::memset(p, 0, size_t(f->Size));
    const bool fits = size >= 8 || (v >= -(int64_t(1) << (8 * size - 1)) && v < (int64_t(1) << (8 * size - 1)));
    if (fits)
      for (int i = 0; i < size; ++i) p[i] = uint8_t(uint64_t(v) >> (8 * i));
  }
  void SetBool(TVAccess& a, const TVAField* f, bool on) const {
    if (!f) return;
    if (!Inside(*f, a.BufferCapacity()) || f->Type != TVAFieldType::Logical) {
      TVAFieldCodec::FromText(*f, a.Buffer(), a.BufferCapacity(),
                              on ? QStringLiteral("True") : QStringLiteral("False"), CodePage);
      return;
    }
    uint8_t* p = a.Buffer() + f->Offset;
    std::memset(p, 0, size_t(f->Size));
    if (on) p[0] = 1;
  }
  void SetNum(TVAccess& a, const TVAField* f, double value) const {
    if (!f) return;
    if (f->Type == TVAFieldType::Real6 && f->Offset >= 0 && f->Offset + 6 <= a.RecordLength())
      TVAFieldCodec::EncodeReal6(value, a.Buffer() + f->Offset);
    else
      TVAFieldCodec::FromText(*f, a.Buffer(), a.BufferCapacity(), TVAFieldCodec::FormatNumber(value, 12), CodePage);
  }

  // The line for row r under the given number, in the control's buffer.
  void Compose(TVAccess& a, const QString& owner, int number, const TLmaRow& r) const {
    a.ClearBuffer();
    SetInt(a, Naechst, number);
    SetText(a, Kennung, QStringLiteral("S"));
    SetText(a, PosKonto, owner);
    SetText(a, Konto, r.Konto.trimmed());
    SetText(a, StArt, r.ST_Art);
    SetText(a, Bez1, r.Bez1);
    SetText(a, Bez2, r.Bez2);
    SetText(a, Einheit, r.Einheit);
    SetInt(a, Mwst, r.Mwst);
    SetNum(a, Preis1_1, r.Preis1_1);
    SetNum(a, Preis2_1, r.Preis2_1);
    SetNum(a, Preis3_1, r.Preis3_1);
    SetNum(a, Preis4_1, r.Preis4_1);
    SetNum(a, Preis5_1, r.Preis5_1);
    SetNum(a, Preis1_2, r.Preis1_2);
    SetNum(a, Preis1_3, r.Preis1_3);
    SetNum(a, Zeit1, r.Zeit1);
    SetText(a, Lief1, r.Lief1);
    SetNum(a, Menge1, r.Menge1);
    SetNum(a, Fakt1, r.Fakt1);
    if (r.Akkord_T_Art.isEmpty()) SetInt(a, AkkordTArt, 0);
    else if (AkkordTArt) TVAFieldCodec::FromText(*AkkordTArt, a.Buffer(), a.BufferCapacity(), r.Akkord_T_Art, CodePage);
    SetBool(a, OhneKalk, r.Ohne_Kalk);
    SetNum(a, AkkordPreis, r.AkkordPreis);
  }
};

}  // namespace

TZRLMA_RWK::TZRLMA_RWK() : FRows(kRows) {}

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

void TZRLMA_RWK::LoadCompanyParameters(TGetFir_Para& para) {
  para.GetLohnKalkulation(FMittelLohn, FNkPDirekt, FNkDmAllgem);
  FGeraetMin = para.GetGeraetMin();
}

bool TZRLMA_RWK::FillParts(TVAccess* service, TVAccess* source, bool copyDescriptions, double quantity,
                           int32_t position, QChar kind, int n) {
  FError.clear();
  if (n < 1 || n > kRows || !QStringLiteral("MSGFL").contains(kind)) return false;
  source->ClearBuffer();
  source->SetPosition(position);
  if (source->GetDirect() != 0) return false;
  const QString owner = Val(*service, kBomLKonto).trimmed();
  if (kind == QLatin1Char('S') && Val(*source, kBomLKonto).trimmed() == owner) {
    FError = QStringLiteral("Zuweisung der eigenen Leistung nicht möglich!!!");
    Messages::ShowError(FError);
    return false;
  }
  TLmaRow& r = FRows[size_t(n - 1)];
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
      TVAccessFieldBuffer buffer(*source);
      TForm_Controll::CalcKalkEK(nullptr, &buffer, BTRVI::MitCU, true);
      r.Preis2_1 = TForm_Controll::GetPriceUnit(&buffer, Num(*source, QStringLiteral("KalkEK")));
      r.Zeit1 = Num(*source, QStringLiteral("Zeit"));
      r.Lief1 = Val(*source, QStringLiteral("LiefNr")).trimmed();
      r.EP = r.Preis1_1 + r.Preis2_1;
      break;
    }
    case 'S':
      r.Konto = Val(*source, kBomLKonto).trimmed();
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
      r.Einheit = QStringLiteral("Min.");
      r.Preis1_1 = r.Preis1_2 = r.Preis1_3 = Num(*source, QStringLiteral("Gesamt"));
      if (r.Mwst == 0) r.Mwst = 1;
      r.Zeit1 = 60;
      r.Ohne_Kalk = Val(*source, QStringLiteral("K_L_a")) == QLatin1String("True");
      r.EP = r.Preis1_1;
      break;
  }
  if (r.Fakt1 == 0) r.Fakt1 = 1;
  if (r.EP == 0)
    r.GP = 0;
  else
    r.GP = kind == QLatin1Char('L') ? r.Menge1 * (r.Fakt1 * r.EP / 60) : r.Menge1 * (r.Fakt1 * r.EP);
  FChanged = true;
  return true;
}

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
  lines->ClearBuffer();
  lines->SetIndexNumber(0);
  Set(*lines, kKennung, QStringLiteral("S"));
  Set(*lines, kPosKonto, owner);
  Set(*lines, kNaechst, QStringLiteral("0"));
}

bool TZRLMA_RWK::SameOwner(const TVAccess& lines, const QString& owner) {
  return Val(lines, kKennung) == QLatin1String("S") &&
         Val(lines, kPosKonto).trimmed() == owner;
}

void TZRLMA_RWK::CalcRow(TLmaRow& r) {
  r.EP = r.Preis1_1 + r.Preis2_1 + r.Preis3_1 + r.Preis4_1 + r.Preis5_1;
  r.GP = Round2(r.ST_Art == QLatin1String("L") ? r.Menge1 * (r.Fakt1 * r.EP / 60)
                                                                : r.Menge1 * (r.Fakt1 * r.EP));
}

TLmaRow TZRLMA_RWK::RowFromLine(const TVAccess& a) {
  TLmaRow r;
  TLineFields(a).Row(a.Buffer(), a.BufferCapacity(), r);
  return r;
}

bool TZRLMA_RWK::Read_Parts(bool& hasWage, TVAccess* lines, TVAccess* service) {
  // As Clear() but for the rows themselves: each row read is overwritten whole, into the
  // strings it holds, and the rows after the last one read are zeroed below.
  FCount = 0;
  FReadOnly = false;
  FChanged = false;
  FMarked = 0;
  hasWage = false;
  FError.clear();
  const QString owner = Val(*service, kBomLKonto).trimmed();
  StartAt(lines, owner);
  const TLineFields fields(*lines);
  QString scratch;
  int stored = 0;
  // Takes the line in the record; false once it belongs to another service.
  auto take = [&](const uint8_t* rec, int length) {
    // A row that turns out to be past the list is zeroed below.
    if (!fields.SameOwner(rec, length, owner, stored < kRows ? FRows[size_t(stored)].Owner : scratch)) return false;
    if (stored < kRows) {
      TLmaRow& r = FRows[size_t(stored)];
      fields.Row(rec, length, r, true);
      if (r.ST_Art == QLatin1String("L")) hasWage = true;
    }
    ++stored;
    return true;
  };
  const int capacity = lines->BufferCapacity();
  int status = lines->GetGreaterOrEqual();
  bool more = status == 0 && take(lines->Buffer(), capacity);
  // The rest comes in pages (see NextPageSize), up to the line after a full table: whether
  // there are more than that makes no difference to the rows.
  std::vector<TVAccess::TPageRecord> page;
  int pageSize = NextPageSize(0);
  while (more && stored <= kRows) {
    status = lines->ReadPage(true, std::min(pageSize, kRows + 1 - stored), page);
    if (status == 22 && page.empty()) {
      // No page read on this file (variable-length records): one line after the other.
      for (status = lines->GetNext(); status == 0 && take(lines->Buffer(), capacity) && stored <= kRows;
           status = lines->GetNext()) {
      }
      break;
    }
    if (status != 0 && status != 9 && status != 22) break;
    for (const TVAccess::TPageRecord& record : page) {
      // A whole record reads as the control's buffer would show it; a short one goes through it.
      const uint8_t* rec = record.Data;
      if (record.Length < capacity) {
        lines->ShowPageRecord(record);
        rec = lines->Buffer();
      }
      if (!take(rec, capacity)) {
        more = false;
        break;
      }
    }
    if (status == 9) break;
    pageSize = NextPageSize(pageSize);
  }
  if (status == 22) status = 0;
  FCount = std::min(stored, kRows);
  for (size_t i = size_t(FCount); i < FRows.size(); ++i) FRows[i] = TLmaRow();
  if (stored > kRows) {
    // A save would drop the lines beyond the table, so this list is only shown.
    FReadOnly = true;
    FError = QStringLiteral("Die Stückliste hat mehr als 199 Zeilen und kann hier nicht bearbeitet werden.");
  }
  return status == 0 || status == 9 || status == 4;
}

int TZRLMA_RWK::DeleteParts(TVAccess* lines, TVAccess* service) {
  const QString owner = Val(*service, kBomLKonto).trimmed();
  for (;;) {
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
  const QString owner = Val(*service, kBomLKonto).trimmed();
  std::vector<const TLmaRow*> filled;
  filled.reserve(FRows.size());
  for (const TLmaRow& r : FRows)
    if (!r.IsEmpty()) filled.push_back(&r);
  const TLineFields fields(*lines);
  // Tried again, from the stored lines on, while another workstation's transaction has the file.
  TransactionRetry::TBackOff backOff;
  int status = 0;
  for (;;) {
    status = TLongTextStore::BeginTransaction();
    // The result is that of deleting every stored line and inserting the filled rows numbered
    // 1, 2, 3 ...; a stored line whose key already is that of its new line (the n-th line in key
    // order, numbered n) is overwritten in place instead, which saves the engine a delete and an
    // insert. Every other stored line is deleted and its new line inserted afterwards. The stored
    // lines are found first, in pages, and then visited by position: a step along the key after a
    // write would make the engine read ahead afresh each time.
    std::vector<int> pending;  // numbers of the lines still to insert
    if (status == 0) {
      const std::vector<TVAKeySegment> noKey;
      const std::vector<TVAKeySegment>& key = lines->Keys().empty() ? noKey : lines->Keys().front();
      auto keyBytes = [&key](const uint8_t* rec, int length, std::vector<uint8_t>& out) {
        out.clear();
        for (const TVAKeySegment& k : key) {
          const int from = k.Position - 1;
          if (from < 0 || from + k.Length > length) return false;
          out.insert(out.end(), rec + from, rec + from + k.Length);
        }
        return !key.empty();
      };
      struct TStored {
        int32_t Position;
        bool KeyKnown;
        std::vector<uint8_t> Key;
      };
      std::vector<TStored> stored;
      StartAt(lines, owner);
      // Notes the line in the record; false once it belongs to another service.
      QString scratch;
      auto note = [&](const uint8_t* rec, int length, int32_t position) {
        if (!fields.SameOwner(rec, length, owner, scratch)) return false;
        TStored s{position, false, {}};
        s.KeyKnown = keyBytes(rec, length, s.Key);
        stored.push_back(std::move(s));
        return true;
      };
      status = lines->GetGreaterOrEqual();
      bool more = status == 0 && note(lines->Buffer(), lines->BufferCapacity(), lines->Position());
      std::vector<TVAccess::TPageRecord> page;
      int pageSize = NextPageSize(0);
      while (more && status == 0) {
        status = lines->ReadPage(true, pageSize, page);
        if (status == 22 && page.empty()) {
          for (status = lines->GetNext(); status == 0; status = lines->GetNext())
            if (!note(lines->Buffer(), lines->BufferCapacity(), lines->Position())) break;
          break;
        }
        if (status != 0 && status != 9 && status != 22) break;
        for (const TVAccess::TPageRecord& record : page) {
          lines->ShowPageRecord(record);
          if (!note(lines->Buffer(), lines->BufferCapacity(), record.Position)) {
            more = false;
            break;
          }
        }
        if (status == 22) status = 0;
        pageSize = NextPageSize(pageSize);
      }
      if (status == 9 || status == 4) status = 0;

      std::vector<uint8_t> fresh, freshKey;
      const int recordLength = std::min(lines->RecordLength(), lines->BufferCapacity());
      for (size_t i = 0; i < stored.size() && status == 0; ++i) {
        const int number = int(i) + 1;
        bool inPlace = false;
        if (number <= int(filled.size())) {
          fields.Compose(*lines, owner, number, *filled[i]);
          inPlace = stored[i].KeyKnown && keyBytes(lines->Buffer(), lines->BufferCapacity(), freshKey) &&
                    freshKey == stored[i].Key;
          if (inPlace) fresh.assign(lines->Buffer(), lines->Buffer() + recordLength);
          else pending.push_back(number);
        }
        lines->SetPosition(stored[i].Position);
        status = lines->GetDirect();
        if (status != 0) break;
        if (inPlace) {
          lines->ClearBuffer();
          lines->CopyToBuffer(fresh.data(), recordLength, 0);
          status = lines->Update();
        } else {
          status = lines->Delete();
        }
      }
      for (int n = int(stored.size()) + 1; n <= int(filled.size()); ++n) pending.push_back(n);
    }
    for (const int n : pending) {
      if (status != 0) break;
      fields.Compose(*lines, owner, n, *filled[size_t(n - 1)]);
      status = lines->Insert();
    }
    if (status == 0) status = TLongTextStore::EndTransaction();
    if (status == 0 || !backOff.Again(status, [] { TLongTextStore::AbortTransaction(); })) break;
  }
  if (status != 0) {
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
  r.EP = Round2(r.Preis1_1 + r.Preis2_1);
  r.GP = Round2(r.Menge1 * r.Fakt1 * r.EP);
  FChanged = true;
}

namespace {
double RowGP(const TLmaRow& r) {
  if (r.EP == 0) return 0;
  return Round2(r.ST_Art == QLatin1String("L") ? r.Menge1 * (r.Fakt1 * r.EP / 60)
                                                                : r.Menge1 * (r.Fakt1 * r.EP));
}
}  // namespace

void TZRLMA_RWK::CellEdited(int n) {
  if (n < 1 || n > kRows) return;
  TLmaRow& r = FRows[size_t(n - 1)];
  const QString& k = r.ST_Art;
  if (k == QLatin1String("F")) r.EP = r.Preis3_1;
  else if (k == QLatin1String("G")) r.EP = r.Preis4_1;
  else if (k == QLatin1String("L")) r.EP = r.Preis1_1;
  else if (k == QLatin1String("M")) r.EP = Round2(r.Preis1_1 + r.Preis2_1);
  else if (k == QLatin1String("S"))
    r.EP = Round2(r.Preis1_1 + r.Preis2_1 + r.Preis3_1 + r.Preis4_1 + r.Preis5_1);
  else if (k == QLatin1String("X")) r.EP = r.Preis5_1;
  r.GP = Round2(k == QLatin1String("L") ? r.Menge1 * (r.Fakt1 * r.EP / 60)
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
  TLmaSums s;
  double wageLineTime = 0, wageLineCost = 0, lineTime = 0, lineWage = 0;
  const double calcWage = FMittelLohn + FMittelLohn * FNkPDirekt / 100 + FNkDmAllgem;
  for (const TLmaRow& r : FRows) {
    const QString& k = r.ST_Art;
    auto part = [&](double price) { return Round2(r.Fakt1 * (r.Menge1 * price)); };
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
      if (r.Preis1_1 != 0 && r.Menge1 != 0) {
        s.HasWage = true;
        wageLineTime += r.Menge1;
        const double rate = r.Ohne_Kalk ? r.Preis1_1 : r.Preis1_1 + r.Preis1_1 * FNkPDirekt / 100 + FNkDmAllgem;
        wageLineCost += r.Menge1 * rate / 60;
      }
    }
    if (!timeShare) continue;
    const double t = Round2(r.Zeit1 * r.Menge1);
    if (t == 0) continue;
    lineTime += t;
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

void TZRLMA_RWK::KalkPartsAnz(TVAccess* service) const {
  const TLmaSums s = KalkParts();
  for (int k = 1; k <= 5; ++k) Set(*service, NettoField(k), Text(s.Netto[size_t(k - 1)]));
  Set(*service, QStringLiteral("Zeit1"), Text(s.Zeit));
}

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
  for (size_t k = 0; k < 5; ++k)
    if (saved[k] > 0) FRest[k] = saved[k] - s.Netto[k];
  for (int k = 1; k <= 5; ++k) Set(*service, NettoField(k), QStringLiteral("0"));
  Set(*service, QStringLiteral("Zeit1"), QStringLiteral("0"));
}

void TZRLMA_RWK::Kalk_LeiWithLMA(TVAccess* service) const {
  const TLmaSums s = KalkParts();
  for (size_t k = 0; k < 5; ++k)
    Set(*service, NettoField(int(k) + 1), Text(Round2(FRest[k] + s.Netto[k])));
  Set(*service, QStringLiteral("Zeit1"), Text(FZeitRest + s.Zeit));
}

// ---- row operations -----------------------------------------------------------------------

int TZRLMA_RWK::LastFilledRow() const {
  for (int n = kRows; n >= 1; --n)
    if (!FRows[size_t(n - 1)].IsEmpty()) return n;
  return 0;
}

bool TZRLMA_RWK::InsertRow(int n) {
  FError.clear();
  if (n < 1 || n > kRows) return false;
  if (!FRows.back().IsEmpty()) {
    FError = QStringLiteral("Die Stückliste ist voll (199 Zeilen).");
    return false;
  }
  FRows.pop_back();
  FRows.insert(FRows.begin() + (n - 1), TLmaRow());
  FChanged = true;
  return true;
}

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
  FRows.push_back(TLmaRow());
  FMarked = 0;
  FChanged = true;
}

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
  if (std::max(LastFilledRow(), n) + extra > kRows) {
    FError = QStringLiteral("Die Stückliste ist voll (199 Zeilen).");
    return false;
  }
  const double quantity = FRows[size_t(n - 1)].Menge1;
  for (int i = 0; i < extra; ++i) {
    FRows.pop_back();
    FRows.insert(FRows.begin() + n, TLmaRow());
  }
  for (size_t i = 0; i < subLines.size(); ++i) {
    TLmaRow r = subLines[i];
    r.Menge1 *= quantity;
    CalcRow(r);
    FRows[size_t(n - 1) + i] = r;
  }
  FChanged = true;
  return true;
}

bool TZRLMA_RWK::ResolveRow(int n, TVAccess* lines) {
  if (n < 1 || n > kRows || FRows[size_t(n - 1)].ST_Art != QLatin1String("S")) return false;
  const QString owner = FRows[size_t(n - 1)].Konto.trimmed();
  std::vector<TLmaRow> sub;
  StartAt(lines, owner);
  for (int status = lines->GetGreaterOrEqual(); status == 0 && SameOwner(*lines, owner); status = lines->GetNext())
    sub.push_back(RowFromLine(*lines));
  return ResolveRow(n, sub);
}
