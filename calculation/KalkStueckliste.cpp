#include "KalkStueckliste.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "FormControll.h"
#include "LongTextStore.h"
#include "TCodePages.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"

namespace {

const QString kTooMany = QStringLiteral("Die Stückliste hat mehr als 199 Zeilen und kann hier nicht bearbeitet werden.");
const QString kFull = QStringLiteral("Die Stückliste ist voll (199 Zeilen).");
const QString kOldLayout =
    QStringLiteral("Die Stückliste hat den alten Satzaufbau; bitte zuerst die Datenreorganisation ausführen.");

QString Num2(int a, int b) { return QString::number(a) + QLatin1Char('_') + QString::number(b); }

// The description's two stored lines, as TForm_Controll::SplitText(text, rest, 40, first) gives
// them: a text without line breaks that fits the first line is that line, trimmed as the
// platform trims (every character up to the blank goes at both ends), the second empty. Most
// descriptions are such, and a save splits the text of every line.
void SplitDescription(const QString& text, QString& first, QString& rest) {
  if (!text.contains(QLatin1Char('\r')) && !text.contains(QLatin1Char('\n'))) {
    qsizetype start = 0, end = text.size();
    while (start < end && text[start].unicode() <= 32) ++start;
    while (end > start && text[end - 1].unicode() <= 32) --end;
    if (end - start <= 40) {
      first = text.mid(start, end - start);
      rest.clear();
      return;
    }
  }
  TForm_Controll::SplitText(text, rest, 40, first);
}

}  // namespace

// The fields of a line, looked up once per table layout: some 80 fields are read per record,
// and the import loads and saves a list per position.
struct TStkFields {
  const TVAField *KommNr, *Losnr, *Titel, *PosNR, *Naechst, *Selbst, *Kennung, *Art1, *Konto, *Bez1, *Bez2,
      *Einheit, *Mwst, *PosKonto, *Gruppe, *Tdatum, *RefNr, *LagerKey, *Gebucht, *MatLagerNr, *AkkordTArt,
      *Preisart, *OhneKalk, *Akkordpreis, *Festmenge;
  const TVAField *Preis[6][4] = {}, *Frachtm[4] = {}, *Zeit[4] = {}, *Lief[4] = {}, *Menge[4] = {}, *Fakt[4] = {};
  const TVAField *WsArt[5] = {}, *WsBasis[5] = {}, *WsPrEinh[5] = {}, *WsGewicht[5] = {};
  int CodePage;
  // The page's tables; null for pages without them (the unconverted one among them).
  const TCodePages::TByteMap* Map;
  // The codec's empty text: empty, not null.
  const QString Empty = QString::fromLatin1("", 0);
  // The control and layout the pointers were taken from.
  const TVAccess* Of;
  uint64_t Stamp;

  explicit TStkFields(const TVAccess& a)
      : CodePage(a.DataCodePage()), Map(TCodePages::ByteMap(CodePage)), Of(&a), Stamp(a.LayoutStamp()) {
    auto f = [&a](const QString& name) { return a.FindField(name); };
    KommNr = f(QStringLiteral("KommNr"));
    Losnr = f(QStringLiteral("Losnr"));
    Titel = f(QStringLiteral("Titel"));
    PosNR = f(QStringLiteral("PosNR"));
    Naechst = f(QStringLiteral("Naechst"));
    Selbst = f(QStringLiteral("Selbst"));
    Kennung = f(QStringLiteral("kennung"));
    Art1 = f(QStringLiteral("Art1"));
    if (!Art1) Art1 = f(QStringLiteral("ST_Art"));
    Konto = f(QStringLiteral("Konto"));
    Bez1 = f(QStringLiteral("Bez1"));
    Bez2 = f(QStringLiteral("Bez2"));
    Einheit = f(QStringLiteral("Einheit"));
    Mwst = f(QStringLiteral("Mwst"));
    PosKonto = f(QStringLiteral("Pos_konto"));
    Gruppe = f(QStringLiteral("Gruppe"));
    Tdatum = f(QStringLiteral("Tdatum"));
    RefNr = f(QStringLiteral("Ref_Nr"));
    LagerKey = f(QStringLiteral("LagerKey"));
    Gebucht = f(QStringLiteral("Gebucht"));
    MatLagerNr = f(QStringLiteral("MatLagerNr"));
    AkkordTArt = f(QStringLiteral("Akkord_T_Art"));
    Preisart = f(QStringLiteral("Preisart"));
    OhneKalk = f(QStringLiteral("Ohne_Kalk"));
    Akkordpreis = f(QStringLiteral("Akkordpreis"));
    Festmenge = f(QStringLiteral("Festmenge"));
    for (int l = 1; l <= 3; ++l) {
      for (int t = 1; t <= 5; ++t) Preis[t][l] = f(QStringLiteral("Preis") + Num2(t, l));
      Frachtm[l] = f(QStringLiteral("Frachtm_") + QString::number(l));
      Zeit[l] = f(QStringLiteral("Zeit") + QString::number(l));
      Lief[l] = f(QStringLiteral("Lief") + QString::number(l));
      Menge[l] = f(QStringLiteral("Menge") + QString::number(l));
      Fakt[l] = f(QStringLiteral("Fakt") + QString::number(l));
    }
    for (int n = 1; n <= 4; ++n) {
      WsArt[n] = f(QStringLiteral("Ws_Art_") + QString::number(n));
      WsBasis[n] = f(QStringLiteral("Ws_Basis_") + QString::number(n));
      WsPrEinh[n] = f(QStringLiteral("Ws_Pr_einh_") + QString::number(n));
      WsGewicht[n] = f(QStringLiteral("Ws_Gewicht_") + QString::number(n));
    }
  }

  // ---- reading ----
  // The field's bytes inside the control's buffer, as the codec reads them (nullptr outside).
  static const uint8_t* At(const TVAccess& a, const TVAField* fd) {
    return fd && fd->Offset >= 0 && fd->Size > 0 && fd->Offset + fd->Size <= a.BufferCapacity() ? a.Buffer() + fd->Offset
                                                                                                  : nullptr;
  }
  QString Text(const TVAccess& a, const TVAField* fd) const {
    return fd ? TVAFieldCodec::ToText(*fd, a.Buffer(), a.BufferCapacity(), CodePage) : QString();
  }
  // As Text(...).trimmed().left(most), from the field's bytes where it is a text of a single-byte
  // page: printable ASCII reads alike in every page the files use, and of its characters only
  // the blank is white space, so such a text is cut from its bytes and widened once; any other
  // byte is widened by the page's table, as the codec does. Everything else goes through the
  // codec.
  QString Trim(const TVAccess& a, const TVAField* fd, qsizetype most = std::numeric_limits<qsizetype>::max()) const {
    const uint8_t* p = At(a, fd);
    if (!p) return QString();
    qsizetype n = -1;
    if (fd->Type == TVAFieldType::LString) {
      n = std::min<qsizetype>(p[0], fd->Size - 1);
      ++p;
    } else if (fd->Type == TVAFieldType::String) {
      n = qsizetype(strnlen(reinterpret_cast<const char*>(p), size_t(fd->Size)));
    }
    if (n >= 0) {
      while (n > 0 && p[n - 1] == ' ') --n;  // the codec drops them before decoding
      if ((CodePage == cpOem || CodePage == cpWindows || CodePage == cpUnconverted) &&
          TVAFieldCodec::PrintableAscii(p, n)) {
        qsizetype from = 0;
        while (from < n && p[from] == ' ') ++from;
        // most fields of a line are empty
        if (from == n || most <= 0) return Empty;
        return QString::fromLatin1(reinterpret_cast<const char*>(p + from), std::min(n - from, most));
      }
      if (n > 0 && (Map || CodePage == cpUnconverted)) {
        QString text(n, Qt::Uninitialized);
        char16_t* out = reinterpret_cast<char16_t*>(text.data());
        for (qsizetype i = 0; i < n; ++i) out[i] = Map ? Map->ToChar[p[i]] : char16_t(p[i]);
        return std::move(text).trimmed().left(most);
      }
    }
    if (fd->Type == TVAFieldType::Integer && fd->Size <= 8)  // the number's text has no blanks
      return QString::number(Int(p, fd->Size)).left(most);
    return TVAFieldCodec::ToTrimmedText(*fd, a.Buffer(), a.BufferCapacity(), CodePage).trimmed().left(most);
  }
  static int64_t Int(const uint8_t* p, int size) {
    uint64_t v = 0;
    for (int i = 0; i < size; ++i) v |= uint64_t(p[i]) << (8 * i);
    if (size < 8 && (v >> (8 * size - 1)) & 1) v |= ~uint64_t(0) << (8 * size);
    return int64_t(v);
  }
  // As the codec's ToDouble, six-byte reals and integers without its dispatch.
  double Num(const TVAccess& a, const TVAField* fd) const {
    const uint8_t* p = At(a, fd);
    if (!p) return 0;
    if (fd->Type == TVAFieldType::Real6 && fd->Size >= 6) return TVAFieldCodec::DecodeReal6(p);
    if (fd->Type == TVAFieldType::Integer && fd->Size <= 8) return double(Int(p, fd->Size));
    return TVAFieldCodec::ToDouble(*fd, a.Buffer(), a.BufferCapacity());
  }
  // Whether the field reads "True".
  bool Bool(const TVAccess& a, const TVAField* fd) const {
    const uint8_t* p = At(a, fd);
    if (p && fd->Type == TVAFieldType::Logical) return p[0] != 0;
    if (p && fd->Type == TVAFieldType::Bit) return (p[0] & fd->Decimals) != 0;
    return Text(a, fd) == QLatin1String("True");
  }

  // ---- writing ----
  // As the codec's FromText. A length-byte or blank-padded text field of a single-byte page
  // takes a text of characters below 256 through the page's table, as the codec does, without
  // looking the table up again for every field.
  void Set(TVAccess& a, const TVAField* fd, const QString& text) const {
    if (!fd) return;
    uint8_t* p = const_cast<uint8_t*>(At(a, fd));
    if (p && (fd->Type == TVAFieldType::LString || fd->Type == TVAFieldType::String) && (Map || CodePage == cpUnconverted)) {
      const char16_t* in = reinterpret_cast<const char16_t*>(text.constData());
      qsizetype n = text.size();
      bool low = true;
      for (qsizetype i = 0; i < n && low; ++i) low = in[i] < 256;
      if (low) {
        if (fd->Type == TVAFieldType::LString) {
          while (n > 0 && in[n - 1] == u' ') --n;  // stored without its trailing blanks
          n = std::min<qsizetype>(n, fd->Size - 1);
          std::memset(p, 0, size_t(fd->Size));
          *p++ = uint8_t(n);
        } else {
          n = std::min<qsizetype>(n, fd->Size);
          std::memset(p, ' ', size_t(fd->Size));
        }
        for (qsizetype i = 0; i < n; ++i) {
          const int b = Map ? Map->LowToByte[in[i]] : int(in[i]);
          p[i] = b < 0 ? uint8_t('?') : uint8_t(b);
        }
        return;
      }
    }
    // A number field given plain digits (the one-digit piecework kind) takes their value as the
    // text's parse would, without the parse.
    if (p && fd->Type == TVAFieldType::Integer && text.size() >= 1 && text.size() <= 18) {
      int64_t v = 0;
      bool digits = true;
      for (const QChar c : text) {
        digits = c >= u'0' && c <= u'9';
        if (!digits) break;
        v = v * 10 + (c.unicode() - u'0');
      }
      if (digits) {
        TVAFieldCodec::FromInteger(*fd, a.Buffer(), a.BufferCapacity(), v, CodePage);
        return;
      }
    }
    TVAFieldCodec::FromText(*fd, a.Buffer(), a.BufferCapacity(), text, CodePage);
  }
  void SetNum(TVAccess& a, const TVAField* fd, double v) const {
    if (!fd) return;
    if (fd->Type == TVAFieldType::Real6 && fd->Offset + 6 <= a.BufferCapacity())
      TVAFieldCodec::EncodeReal6(v, a.Buffer() + fd->Offset);
    else
      Set(a, fd, TVAFieldCodec::FormatNumber(v, 15));
  }
  void SetInt(TVAccess& a, const TVAField* fd, int64_t v) const {
    if (fd) TVAFieldCodec::FromInteger(*fd, a.Buffer(), a.BufferCapacity(), v, CodePage);
  }
  void SetBool(TVAccess& a, const TVAField* fd, bool on) const {
    if (fd) TVAFieldCodec::FromBool(*fd, a.Buffer(), a.BufferCapacity(), on, CodePage);
  }

  // Sets every field of the line, whatever it held before: a load reads over the lines of the
  // list it held without emptying them first.
  void Read(const TVAccess& a, TStkZeile& z, int ebene) const {
    // The slots no field is stored in (index 0, unused) are emptied as an empty line has them.
    for (int t = 0; t <= 5; ++t) z.Preis[t][0] = 0;
    for (int l = 1; l <= 3; ++l) z.Preis[0][l] = 0;
    z.Menge[0] = z.Zeit[0] = z.Fakt[0] = z.Frachtm[0] = 0;
    z.Ws_Basis[0] = z.Ws_Pr_einh[0] = z.Ws_Gewicht[0] = 0;
    if (!z.Lief[0].isNull()) z.Lief[0] = QString();
    if (!z.Ws_Art[0].isNull()) z.Ws_Art[0] = QString();
    z.Art1 = Trim(a, Art1, 1);
    z.Selbst = a.Position();
    z.Konto = Trim(a, Konto, 15);
    const QString bez1 = Trim(a, Bez1);
    const QString bez2 = Trim(a, Bez2);
    z.Text = (bez2.isEmpty() ? bez1 : bez1 + QStringLiteral("\r\n") + bez2).left(82);
    z.Einheit = Trim(a, Einheit, 5);
    z.MwSt = int32_t(Num(a, Mwst));
    z.Pos_Konto = Trim(a, PosKonto, 15);
    z.Gruppe = Trim(a, Gruppe, 10);
    z.TDatum = int32_t(Num(a, Tdatum));
    z.Ref_Nr = Trim(a, RefNr, 15);
    z.LagerKey = Trim(a, LagerKey, 25);
    z.gebucht = Bool(a, Gebucht);
    z.MatLagerNr = Trim(a, MatLagerNr, 10);
    z.Akkord_T_Art = Trim(a, AkkordTArt, 1);
    z.PreisArt = Trim(a, Preisart, 1);
    z.Ohne_Kalk = Bool(a, OhneKalk);
    z.AkkordPreis = Num(a, Akkordpreis);
    z.FestMenge = Bool(a, Festmenge);
    for (int n = 1; n <= 4; ++n) {
      z.Ws_Art[n] = Trim(a, WsArt[n]);
      z.Ws_Basis[n] = Num(a, WsBasis[n]);
      z.Ws_Pr_einh[n] = Num(a, WsPrEinh[n]);
      z.Ws_Gewicht[n] = Num(a, WsGewicht[n]);
    }
    for (int l = 1; l <= 3; ++l) {
      z.Lief[l] = Trim(a, Lief[l], 10);
      z.Menge[l] = Num(a, Menge[l]);
      z.Zeit[l] = Num(a, Zeit[l]);
      for (int t = 1; t <= 5; ++t) z.Preis[t][l] = Num(a, Preis[t][l]);
      // rounding gives every zero back as +0
      z.Preis[4][l] = z.Preis[4][l] == 0 ? 0.0 : TForm_Controll::RoundReal(2, z.Preis[4][l]);
      z.Frachtm[l] = Num(a, Frachtm[l]);
      z.Fakt[l] = Num(a, Fakt[l]);
      if (z.Fakt[l] == 0) z.Fakt[l] = 1;
    }
    const int L = ebene;
    z.EP = TForm_Controll::RoundReal(2, z.Preis[1][L] + z.Preis[2][L] + z.Preis[3][L] + z.Preis[4][L] + z.Preis[5][L]);
    z.GesPreis = TForm_Controll::RoundReal(2, z.Menge[L] * z.EP) * z.Fakt[L];
    if (z.Art1 == QLatin1String("L")) z.GesPreis /= 60;
  }

  // The position's key fields as the records hold them, justified once for all its lines.
  struct TLineKey {
    QString KommNr, Losnr, Titel, PosNR;
    TLineKey(const QString& kommNr, const QString& losNr, const QString& titelNr, const QString& posNr)
        : KommNr(TForm_Controll::LeftJustify(kommNr, 10)), Losnr(TForm_Controll::LeftJustify(losNr, 2)),
          Titel(TForm_Controll::JustifyKey(titelNr, 10)), PosNR(TForm_Controll::JustifyKey(posNr, 10)) {}
  };
  void SetKey(TVAccess& a, const TLineKey& key) const {
    Set(a, KommNr, key.KommNr);
    Set(a, Losnr, key.Losnr);
    Set(a, Titel, key.Titel);
    Set(a, PosNR, key.PosNR);
  }
  // The cleared buffer holding the position's key and the running number, on key 0.
  void WriteKey(TVAccess& a, const TLineKey& key, int naechst) const {
    a.ClearBuffer();
    a.SetIndexNumber(0);
    SetKey(a, key);
    SetInt(a, Naechst, naechst);
  }

  void Write(TVAccess& a, const TStkZeile& z, int naechst, const TLineKey& key) const {
    a.ClearBuffer();
    SetKey(a, key);
    Set(a, Art1, z.Art1);
    SetInt(a, Naechst, naechst);
    SetInt(a, Selbst, z.Selbst);
    Set(a, Konto, z.Konto);
    QString first, rest;
    TForm_Controll::SplitText(z.Text, rest, 40, first);
    Set(a, Bez1, first.trimmed());
    Set(a, Bez2, rest.trimmed().left(40));
    Set(a, Einheit, z.Einheit);
    SetInt(a, Mwst, z.MwSt);
    Set(a, PosKonto, z.Pos_Konto);
    Set(a, Gruppe, z.Gruppe);
    SetInt(a, Tdatum, z.TDatum);
    Set(a, RefNr, z.Ref_Nr);
    Set(a, LagerKey, z.LagerKey);
    SetBool(a, Gebucht, z.gebucht);
    Set(a, MatLagerNr, z.MatLagerNr);
    Set(a, AkkordTArt, z.Akkord_T_Art);
    Set(a, Preisart, z.PreisArt);
    SetBool(a, OhneKalk, z.Ohne_Kalk);
    SetNum(a, Akkordpreis, z.AkkordPreis);
    SetBool(a, Festmenge, z.FestMenge);
    for (int n = 1; n <= 4; ++n) {
      Set(a, WsArt[n], z.Ws_Art[n]);
      SetNum(a, WsBasis[n], z.Ws_Basis[n]);
      SetNum(a, WsPrEinh[n], z.Ws_Pr_einh[n]);
      SetNum(a, WsGewicht[n], z.Ws_Gewicht[n]);
    }
    for (int l = 1; l <= 3; ++l) {
      SetNum(a, Menge[l], z.Menge[l]);
      SetNum(a, Zeit[l], z.Zeit[l]);
      Set(a, Lief[l], z.Lief[l]);
      SetNum(a, Fakt[l], z.Fakt[l]);
      SetInt(a, Frachtm[l], qint64(z.Frachtm[l]));
      for (int t = 1; t <= 5; ++t) SetNum(a, Preis[t][l], z.Preis[t][l]);
    }
  }

  // The same record as Write gives, made on Blank, the record Write gives for an empty line
  // (TStkZeile()) of the same key: only what the line holds beyond an empty line is written.
  // Every setter sets its field whole, whatever the field held, so a setter left out where the
  // line holds an empty line's value leaves the field as Write would have set it. A list of 199
  // lines is written for every save, most of their some 80 fields empty or zero.
  void WriteOnBlank(TVAccess& a, const TStkZeile& z, int naechst, const std::vector<uint8_t>& blank) const {
    a.ClearBuffer();
    std::memcpy(a.Buffer(), blank.data(), std::min(blank.size(), size_t(a.BufferCapacity())));
    auto text = [&](const TVAField* fd, const QString& t) {
      if (!t.isEmpty()) Set(a, fd, t);
    };
    auto num = [&](const TVAField* fd, double v) {
      if (std::bit_cast<uint64_t>(v) != 0) SetNum(a, fd, v);  // -0 is written as Write writes it
    };
    auto integer = [&](const TVAField* fd, int64_t v) {
      if (v != 0) SetInt(a, fd, v);
    };
    auto flag = [&](const TVAField* fd, bool on) {
      if (on) SetBool(a, fd, on);
    };
    text(Art1, z.Art1);
    SetInt(a, Naechst, naechst);
    integer(Selbst, z.Selbst);
    text(Konto, z.Konto);
    if (!z.Text.isEmpty()) {
      QString first, rest;
      SplitDescription(z.Text, first, rest);
      text(Bez1, first.trimmed());
      text(Bez2, rest.trimmed().left(40));
    }
    text(Einheit, z.Einheit);
    integer(Mwst, z.MwSt);
    text(PosKonto, z.Pos_Konto);
    text(Gruppe, z.Gruppe);
    integer(Tdatum, z.TDatum);
    text(RefNr, z.Ref_Nr);
    text(LagerKey, z.LagerKey);
    flag(Gebucht, z.gebucht);
    text(MatLagerNr, z.MatLagerNr);
    text(AkkordTArt, z.Akkord_T_Art);
    text(Preisart, z.PreisArt);
    flag(OhneKalk, z.Ohne_Kalk);
    num(Akkordpreis, z.AkkordPreis);
    flag(Festmenge, z.FestMenge);
    for (int n = 1; n <= 4; ++n) {
      text(WsArt[n], z.Ws_Art[n]);
      num(WsBasis[n], z.Ws_Basis[n]);
      num(WsPrEinh[n], z.Ws_Pr_einh[n]);
      num(WsGewicht[n], z.Ws_Gewicht[n]);
    }
    for (int l = 1; l <= 3; ++l) {
      num(Menge[l], z.Menge[l]);
      num(Zeit[l], z.Zeit[l]);
      text(Lief[l], z.Lief[l]);
      num(Fakt[l], z.Fakt[l]);
      integer(Frachtm[l], qint64(z.Frachtm[l]));
      for (int t = 1; t <= 5; ++t) num(Preis[t][l], z.Preis[t][l]);
    }
  }
};

namespace {

// True when resetting the line would change nothing: every text null, every number +0, every
// flag off. The import empties the list for each position, and most of its 199 lines were never
// used since the last reset.
bool IsPristine(const TStkZeile& z) {
  // A field added to the line must be looked at here too.
  static_assert(sizeof(TStkZeile) == 992, "IsPristine does not know every field of TStkZeile");
  // The numbers but AkkordPreis lie in two runs (EP ... Frachtm, Ws_Basis ... Ws_Gewicht), each
  // compared with zeros at once: the check runs for every line of every list emptied.
  static_assert(std::is_standard_layout_v<TStkZeile>);
  constexpr size_t kFirst = offsetof(TStkZeile, EP);
  constexpr size_t kFirstLength = offsetof(TStkZeile, Frachtm) + sizeof(TStkZeile::Frachtm) - kFirst;
  constexpr size_t kSecond = offsetof(TStkZeile, Ws_Basis);
  constexpr size_t kSecondLength = offsetof(TStkZeile, Ws_Gewicht) + sizeof(TStkZeile::Ws_Gewicht) - kSecond;
  static_assert(kFirstLength == (2 + 24 + 4 * 4) * sizeof(double), "EP ... Frachtm are not one run of numbers");
  static_assert(kSecondLength == 3 * 5 * sizeof(double), "Ws_Basis ... Ws_Gewicht are not one run of numbers");
  static constexpr double kZeros[42] = {};
  const char* bytes = reinterpret_cast<const char*>(&z);
  return z.Selbst == 0 && z.MwSt == 0 && z.TDatum == 0 && !z.Ohne_Kalk && !z.gebucht && !z.FestMenge &&
         z.Art1.isNull() && z.Konto.isNull() && z.Text.isNull() && z.Einheit.isNull() && z.Lief[0].isNull() &&
         z.Lief[1].isNull() && z.Lief[2].isNull() && z.Lief[3].isNull() && z.MatLagerNr.isNull() &&
         z.Akkord_T_Art.isNull() && z.Pos_Konto.isNull() && z.Gruppe.isNull() && z.Ref_Nr.isNull() &&
         z.LagerKey.isNull() && z.PreisArt.isNull() && z.Ws_Art[0].isNull() && z.Ws_Art[1].isNull() &&
         z.Ws_Art[2].isNull() && z.Ws_Art[3].isNull() && z.Ws_Art[4].isNull() &&
         std::memcmp(bytes + kFirst, kZeros, kFirstLength) == 0 &&
         std::memcmp(bytes + kSecond, kZeros, kSecondLength) == 0 &&
         std::bit_cast<uint64_t>(z.AkkordPreis) == 0;
}

double Round2R(double x) { return TForm_Controll::RoundReal(2, TKalkStueckliste::ToReal48(x)); }

}  // namespace

TKalkStueckliste::TKalkStueckliste() : FStkZeilen(size_t(kZeilen) + 1) {}

double TKalkStueckliste::ToReal48(double value) {
  uint8_t b[6];
  TVAFieldCodec::EncodeReal6(value, b);
  return TVAFieldCodec::DecodeReal6(b);
}

void TKalkStueckliste::SetWageRate(int level, double angebLohn) {
  if (level >= 1 && level <= 3) FAngebLohn[level] = angebLohn;
}

TStkZeile& TKalkStueckliste::Zeile(int n) {
  if (n < 1 || n > kZeilen) return FScratch = TStkZeile();
  return FStkZeilen[size_t(n)];
}
const TStkZeile& TKalkStueckliste::Zeile(int n) const {
  static const TStkZeile none;
  return n < 1 || n > kZeilen ? none : FStkZeilen[size_t(n)];
}

void TKalkStueckliste::Clear() {
  for (TStkZeile& z : FStkZeilen)
    if (!IsPristine(z)) z = TStkZeile();
  FStkAnzahl = 0;
  FStkGeaendert = false;
  FReadOnly = FOldLayout = false;
  FArmed = 0;
  FError.clear();
}

std::shared_ptr<const TStkFields> TKalkStueckliste::Fields() const {
  if (!FFields || FFields->Of != PSTK || FFields->Stamp != PSTK->LayoutStamp() ||
      FFields->CodePage != PSTK->DataCodePage())
    FFields = std::make_shared<const TStkFields>(*PSTK);
  return FFields;
}

void TKalkStueckliste::WriteKey(int naechst) {
  Fields()->WriteKey(*PSTK, TStkFields::TLineKey(KommNr, LosNr, TitelNr, PosNr), naechst);
}

namespace {

// The bytes of the position's four key fields as this program writes them, taken from the
// buffer WriteKey just filled: a record holding the same bytes belongs to the position without
// its texts being decoded; any other is compared by its trimmed texts (written otherwise).
class TPositionBytes {
 public:
  TPositionBytes(const TStkFields& f, const TVAccess& a) {
    for (const TVAField* fd : {f.KommNr, f.Losnr, f.Titel, f.PosNR}) {
      if (!fd || fd->Offset < 0 || fd->Size <= 0 || fd->Offset + fd->Size > a.BufferCapacity()) {
        FRanges.clear();
        return;
      }
      FRanges.emplace_back(fd->Offset, fd->Size);
      FBytes.insert(FBytes.end(), a.Buffer() + fd->Offset, a.Buffer() + fd->Offset + fd->Size);
    }
  }
  bool Matches(const TVAccess& a) const {
    if (FRanges.empty()) return false;
    const uint8_t* expected = FBytes.data();
    for (const auto& [offset, size] : FRanges) {
      if (offset + size > a.DataLength() || std::memcmp(a.Buffer() + offset, expected, size_t(size)) != 0)
        return false;
      expected += size;
    }
    return true;
  }

 private:
  std::vector<std::pair<int, int>> FRanges;
  std::vector<uint8_t> FBytes;
};

// The records along the current key from the one just read (its status given) while Belongs
// says they are the position's, each shown in the control's buffer for Take. They come in pages
// of one engine call each, growing from a few records: a short list costs a call or two, a long
// one a handful, and what is read past the list is at most the last page's rest. Where a page
// cannot be read (a file of variable-length records, a damaged record) the walk steps on record
// by record, and a step's status is what it ends with. 0 when a record of another position
// ended the walk, else the status of the read that did. Until Expected records are taken no
// page reaches past the Expected-th: a full list of 199 lines is read with the one record after
// it, not with the rest of a page of the next position's lines.
template <class Belongs, class Take>
int WalkPositionLines(TVAccess& a, int status, int expected, Belongs belongs, Take take) {
  constexpr int kFirstPage = 4, kLargestPage = 128;
  std::vector<TVAccess::TPageRecord> page;
  int want = kFirstPage, taken = 0;
  bool paging = true;
  auto takeOne = [&] {
    ++taken;
    take();
  };
  while (status == 0) {
    if (!belongs()) return 0;
    takeOne();
    if (!paging) {
      status = a.GetNext();
      continue;
    }
    status = a.ReadPage(true, taken < expected ? std::min(want, expected - taken) : want, page);
    if (page.empty()) {
      if (status == 9) return status;
      // Nothing came: read on from the record taken last, one at a time, the file put back
      // onto it first (a failed page may have left it elsewhere).
      paging = false;
      a.SetPosition(a.Position());
      if (const int s = a.GetDirect(); s != 0) return s;
      status = a.GetNext();
      continue;
    }
    for (size_t i = 0; i + 1 < page.size(); ++i) {
      a.ShowPageRecord(page[i]);
      if (!belongs()) return 0;
      takeOne();
    }
    // The last record of the page is in the buffer, and the file stands on it: it is taken at
    // the top, and the next page starts after it.
    a.ShowPageRecord(page.back());
    want = std::min(want * 2, kLargestPage);
    if (status == 9) {
      if (!belongs()) return 0;
      takeOne();
      return 9;
    }
    status = 0;
  }
  return status;
}

}  // namespace

bool TKalkStueckliste::SamePosition() const {
  const std::shared_ptr<const TStkFields> held = Fields();
  const TStkFields& f = *held;
  return f.Trim(*PSTK, f.KommNr) == KommNr.trimmed() && f.Trim(*PSTK, f.Losnr) == LosNr.trimmed() &&
         f.Trim(*PSTK, f.Titel) == TitelNr.trimmed() && f.Trim(*PSTK, f.PosNR) == PosNr.trimmed();
}

bool TKalkStueckliste::LoadBillOfMaterials(const QString& kommNr, const QString& losNr, const QString& titelNr,
                                           const QString& posNr, int ebene) {
  KommNr = kommNr;
  LosNr = losNr;
  TitelNr = titelNr;
  PosNr = posNr;
  if (!PSTK) {
    Clear();
    return false;
  }
  // As Clear, but the lines read below are read over (Read sets every field of a line) and only
  // the lines after them are emptied: reopening a long list does not empty each line first.
  FStkAnzahl = 0;
  FStkGeaendert = false;
  FReadOnly = FOldLayout = false;
  FArmed = 0;
  FError.clear();
  ebene = std::clamp(ebene, 1, 3);
  const std::shared_ptr<const TStkFields> held = Fields();
  const TStkFields& fields = *held;
  // From number 0 on: a list whose stored numbers have a gap (written by another program or
  // left by a broken save) is read whole, so that the next save does not lose its tail.
  WriteKey(0);
  const TPositionBytes mine(fields, *PSTK);
  int stored = 0;
  bool otherLayout = false;
  const int status = WalkPositionLines(
      *PSTK, PSTK->GetGreaterOrEqual(), kZeilen + 1, [&] { return mine.Matches(*PSTK) || SamePosition(); },
      [&] {
        if (PSTK->DataLength() != kRecordLength) otherLayout = true;
        ++stored;
        if (stored <= kZeilen) fields.Read(*PSTK, FStkZeilen[size_t(stored)], ebene);
      });
  FStkAnzahl = std::min(stored, kZeilen);
  for (int i = 0; i <= kZeilen; ++i)
    if (TStkZeile& z = FStkZeilen[size_t(i)]; (i == 0 || i > FStkAnzahl) && !IsPristine(z)) z = TStkZeile();
  if (otherLayout) {
    // The fields after Festmenge would be read and written one byte off.
    FReadOnly = FOldLayout = true;
    FError = kOldLayout;
  } else if (stored > kZeilen) {
    FReadOnly = true;
    FError = kTooMany;
  }
  if (FStkAnzahl > 0) SumCostTypes(ebene);
  if (status != 0 && status != 9 && status != 4) {
    FError = QStringLiteral("Die Stückliste konnte nicht gelesen werden.\r\nStatus: %1").arg(status);
    return false;
  }
  return true;
}

int TKalkStueckliste::DeleteBillOfMaterials() {
  if (!PSTK) return -1;
  const std::shared_ptr<const TStkFields> held = Fields();
  const TStkFields::TLineKey key(KommNr, LosNr, TitelNr, PosNr);
  for (;;) {
    held->WriteKey(*PSTK, key, 0);
    int status = PSTK->GetGreaterOrEqual();
    if (status == 9 || status == 4 || (status == 0 && !SamePosition())) return 0;
    if (status != 0) return status;
    status = PSTK->Delete();
    if (status != 0) return status;
  }
}

namespace {

// Whether a stored line is the new one: the same bytes but for Selbst, which a load takes from
// the record's position and a save writes back, so that it names the record the line had before.
bool SameLine(const std::vector<uint8_t>& stored, const std::vector<uint8_t>& image, const TVAField* selbst) {
  if (stored.size() != image.size()) return false;
  size_t from = image.size(), to = image.size();
  if (selbst && selbst->Offset >= 0 && size_t(selbst->Offset + selbst->Size) <= image.size()) {
    from = size_t(selbst->Offset);
    to = from + size_t(selbst->Size);
  }
  return std::equal(image.begin(), image.begin() + std::ptrdiff_t(from), stored.begin()) &&
         std::equal(image.begin() + std::ptrdiff_t(to), image.end(), stored.begin() + std::ptrdiff_t(to));
}

}  // namespace

int TKalkStueckliste::SaveBillOfMaterials() {
  FError.clear();
  if (!PSTK) return -1;
  if (FReadOnly) {
    FError = FOldLayout ? kOldLayout : kTooMany;
    return -1;
  }
  const std::shared_ptr<const TStkFields> held = Fields();
  const TStkFields& fields = *held;
  int status = TLongTextStore::BeginTransaction();
  const bool began = status == 0;
  const TStkFields::TLineKey key(KommNr, LosNr, TitelNr, PosNr);
  // The stored lines in their order: a line whose record the new list gives again byte for byte
  // stays as it is, every other is deleted and the new ones inserted. The list is the same as
  // after deleting and writing them all, without a write for what did not change (closing an
  // unchanged list writes nothing, and a line another workstation holds is not in the way).
  struct TStored {
    int32_t Position = 0;
    std::vector<uint8_t> Bytes;
    bool Kept = false;
  };
  std::vector<TStored> stored;
  if (status == 0) {
    fields.WriteKey(*PSTK, key, 0);
    const TPositionBytes mine(fields, *PSTK);
    const int s = WalkPositionLines(
        *PSTK, PSTK->GetGreaterOrEqual(), kZeilen + 1, [&] { return mine.Matches(*PSTK) || SamePosition(); },
        [&] {
          stored.push_back(
              {PSTK->Position(), std::vector<uint8_t>(PSTK->Buffer(), PSTK->Buffer() + PSTK->DataLength())});
        });
    if (s != 0 && s != 9 && s != 4) status = s;
  }
  std::vector<std::vector<uint8_t>> images;  // the new lines' records
  std::vector<uint8_t> blank;                  // an empty line's record of the position
  if (status == 0) {
    fields.Write(*PSTK, TStkZeile(), 0, key);
    blank.assign(PSTK->Buffer(), PSTK->Buffer() + PSTK->BufferCapacity());
  }
  for (int i = 1; i <= kZeilen && status == 0; ++i) {
    const TStkZeile& z = FStkZeilen[size_t(i)];
    if (!z.InUse()) continue;
    fields.WriteOnBlank(*PSTK, z, int(images.size()) + 1, blank);
    images.emplace_back(PSTK->Buffer(), PSTK->Buffer() + PSTK->RecordLength());
    const size_t at = images.size() - 1;
    if (at < stored.size() && SameLine(stored[at].Bytes, images.back(), fields.Selbst)) stored[at].Kept = true;
  }
  for (size_t i = 0; i < stored.size() && status == 0; ++i) {
    if (stored[i].Kept) continue;
    PSTK->SetPosition(stored[i].Position);
    status = PSTK->GetDirect();
    if (status == 0) status = PSTK->Delete();
  }
  for (size_t i = 0; i < images.size() && status == 0; ++i) {
    if (i < stored.size() && stored[i].Kept) continue;
    PSTK->ClearBuffer();
    std::memcpy(PSTK->Buffer(), images[i].data(), std::min(images[i].size(), size_t(PSTK->BufferCapacity())));
    PSTK->SetIndexNumber(0);
    status = PSTK->Insert();
  }
  const int n = int(images.size());
  if (status == 0) {
    status = TLongTextStore::EndTransaction();
  } else if (began) {
    // Within a caller's transaction this makes the caller's end abort as well.
    TLongTextStore::AbortTransaction();
  }
  if (status != 0) {
    FError = QStringLiteral("Die Stückliste konnte nicht gespeichert werden.\r\nStatus: %1").arg(status);
    return status;
  }
  FStkAnzahl = n;
  FStkGeaendert = false;
  return 0;
}

void TKalkStueckliste::PriceLine(TStkZeile& z, int L) {
  if (L < 1 || L > 3) return;
  const QChar k = z.Art1.isEmpty() ? QChar() : z.Art1[0];
  if (k == u'F') z.EP = z.Preis[3][L];
  else if (k == u'G') z.EP = z.Preis[4][L];
  else if (k == u'L') z.EP = z.Preis[1][L];
  else if (k == u'M') z.EP = z.Preis[2][L];
  else if (k == u'S')
    z.EP = TForm_Controll::RoundReal(2, z.Preis[1][L] + z.Preis[2][L] + z.Preis[3][L] + z.Preis[4][L] + z.Preis[5][L]);
  else if (k == u'X') z.EP = z.Preis[5][L];
  z.GesPreis = TForm_Controll::RoundReal(2, z.Menge[L] * z.EP) * z.Fakt[L];
  if (k == u'L') z.GesPreis /= 60;
}

void TKalkStueckliste::PriceLines(int ebene) {
  for (int i = 1; i <= kZeilen; ++i) PriceLine(FStkZeilen[size_t(i)], ebene);
}

void TKalkStueckliste::SumCostTypes(int L) {
  if (L < 1 || L > 3) return;
  for (int t = 1; t <= 7; ++t) FStkSumme[t][L] = 0;
  FStkZeit[L] = 0;
  double w = 0, tMin = 0;  // minutes of wage lines and of timed lines, kept as six-byte reals
  auto timed = [&](const TStkZeile& z) {
    const double m = TForm_Controll::Round2(z.Zeit[L] * z.Menge[L]);
    if (m == 0) return;
    double wage = z.Preis[1][L] * z.Menge[L];
    if (wage == 0 && z.Art1 == QLatin1String("M")) {
      // A material line with minutes but no wage price: the minutes at the head's wage rate of
      // the level with overheads.
      const double rate = FAngebLohn[L] + FGemKosten * 0.01 * FAngebLohn[L] + FGemKostenDM;
      wage = rate / 60 * m;
    }
    FStkSumme[1][L] += wage;
    tMin = ToReal48(tMin + m);
  };
  for (int i = 1; i <= kZeilen; ++i) {
    const TStkZeile& z = FStkZeilen[size_t(i)];
    if (z.Art1.isEmpty()) continue;
    const double menge = z.Menge[L], fakt = z.Fakt[L];
    switch (z.Art1[0].unicode()) {
      case 'F':
        FStkSumme[3][L] += Round2R(z.Preis[3][L] * menge * fakt);
        break;
      case 'G':
        FStkSumme[4][L] += Round2R(Round2R(z.Preis[4][L] * menge) * fakt);
        break;
      case 'L':
        if (z.Preis[1][L] != 0 && menge != 0) {
          const double p = z.Preis[1][L];
          const double rate = z.Ohne_Kalk ? p : p + FGemKosten * (0.01 * p) + FGemKostenDM;
          FStkSumme[1][L] = ToReal48(FStkSumme[1][L] + rate * (1.0 / 60) * menge);
          w = ToReal48(w + menge);
        }
        break;
      case 'M':
        FStkSumme[2][L] += Round2R(z.Preis[2][L] * menge * fakt);
        timed(z);
        break;
      case 'S':
        for (int t = 2; t <= 5; ++t) FStkSumme[t][L] += Round2R(z.Preis[t][L] * menge * fakt);
        timed(z);
        break;
      case 'X':
        FStkSumme[5][L] += Round2R(z.Preis[5][L] * menge * fakt);
        break;
      default:
        break;
    }
  }
  FStkZeit[L] = w + tMin;
}

bool TKalkStueckliste::InsertLine(int r) {
  FArmed = 0;
  FError.clear();
  if (r < 1 || r > kZeilen) return false;
  if (FReadOnly) {
    FError = FOldLayout ? kOldLayout : kTooMany;
    return false;
  }
  if (FStkZeilen[size_t(kZeilen)].InUse()) {
    FError = kFull;
    return false;
  }
  // Moved, not copied: imports make room once per line, and a line holds some 30 texts.
  std::move_backward(FStkZeilen.begin() + r, FStkZeilen.begin() + kZeilen, FStkZeilen.begin() + kZeilen + 1);
  FStkZeilen[size_t(r)] = TStkZeile();
  FStkGeaendert = true;
  return true;
}

bool TKalkStueckliste::DeleteRequest(int r) {
  if (r < 1 || r > kZeilen) return false;
  if (FStkZeilen[size_t(r)].IsEmpty() || FArmed == r) {
    FArmed = 0;
    DeleteLine(r);
    return true;
  }
  FArmed = r;
  return false;
}

void TKalkStueckliste::DeleteLine(int r) {
  if (r < 1 || r > kZeilen) return;
  FStkGeaendert = true;
  const bool inUse = !FStkZeilen[size_t(r)].IsEmpty();
  if (inUse && FShareHook)
    for (int l = 1; l <= 3; ++l) FShareHook(u'-', l);
  std::move(FStkZeilen.begin() + r + 1, FStkZeilen.begin() + kZeilen + 1, FStkZeilen.begin() + r);
  FStkZeilen[size_t(kZeilen)] = TStkZeile();
  if (inUse && FShareHook)
    for (int l = 1; l <= 3; ++l) FShareHook(u'+', l);
}

std::vector<TStkZeile> TKalkStueckliste::ReadServiceLines(TVAccess& lma, const QString& lKonto) {
  std::vector<TStkZeile> lines;
  const QString owner = lKonto.trimmed();
  if (owner.isEmpty()) return lines;
  const TStkFields fields(lma);
  lma.ClearBuffer();
  lma.SetIndexNumber(0);
  lma.SetFieldValue(QStringLiteral("Kennung"), QStringLiteral("S"));
  lma.SetFieldValue(QStringLiteral("Pos_konto"), owner);
  int status = lma.GetGreaterOrEqual();
  while (status == 0 && lma.FieldValue(QStringLiteral("Kennung")).trimmed() == QLatin1String("S") &&
         lma.FieldValue(QStringLiteral("Pos_konto")).trimmed() == owner) {
    TStkZeile z;
    fields.Read(lma, z, 1);
    lines.push_back(z);
    status = lma.GetNext();
  }
  return lines;
}
