/*
 * Fills, edits, imports and copies the lines of a parts list. A command positions a record-access
 * table on a master record, a reader copies its fields into a plain struct, and a fill function
 * turns that struct into a line for all three levels. The unit price EP and the total GesPreis
 * exist once per line and belong to the level passed as L, so a change of level needs a new
 * pricing. The commands that replace many lines call Share with '-' before the first change and
 * '+' after the last, and the two calls must stay paired.
 */
#include "KalkStklFill.h"

#include "WholesalerLines.h"

#include <QFile>

#include <algorithm>
#include <deque>

#include "FormControll.h"
#include "TCodePages.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "VAccessFieldBuffer.h"
#include "btrapi.h"

namespace {

double RoundStkl(double v) { return TForm_Controll::RoundReal(2, v); }

// Trims before cutting, so leading blanks do not use up the allowed length.
QString CutStkl(const QString& s, int n) { return s.trimmed().left(n); }

}  // namespace

// Puts both texts into one, separated by a line break only when the second is not blank. The cut
// counts the two break characters: after a first text of 40 characters, 82 - 40 - 2 = 40 remain
// for the second.
QString TKalkStklFill::Description(const QString& bez, const QString& bez2) {
  const QString b = bez.trimmed();
  const QString b2 = bez2.trimmed();
  const QString d = b2.isEmpty() ? b : b + QStringLiteral("\r\n") + b2;
  return d.left(82);
}

// Run first by the fill functions for master records, because each sets only the price types of
// its own kind. Without it a line that was a service and becomes a device would keep its old wage
// and material prices. Quantities, factors and texts stay as they are.
void TKalkStklFill::ClearTimesAndPrices(TStkZeile& z) {
  for (int l = 1; l <= 3; ++l) {
    z.Zeit[l] = 0;
    for (int t = 1; t <= 5; ++t) z.Preis[t][l] = 0;
  }
}

// The price goes into cost type 3 at all three levels, while EP and GesPreis are worked out for L
// alone. L indexes the arrays unchecked and must be 1..3, as in the other fill functions.
void TKalkStklFill::FillExternal(TStkZeile& z, int32_t pos, const TStklExternalRec& r, int L) {
  ClearTimesAndPrices(z);
  z.Art1 = QStringLiteral("F");
  z.Selbst = pos;
  z.Konto = CutStkl(r.Konto, 15);
  z.Text = Description(r.Bezeichn, r.Bez2);
  z.MwSt = r.MwSt;
  z.Einheit = CutStkl(r.Einheit, 5);
  z.EP = r.Preis;
  for (int l = 1; l <= 3; ++l) {
    z.Menge[l] = 1;
    z.Fakt[l] = 1;
    z.Preis[3][l] = r.Preis;
  }
  z.GesPreis = z.Menge[L] * z.Fakt[L] * z.EP;
}

// The record holds an hourly rate, and geraetMin decides whether the line counts hours or minutes.
// The unit text and the rate have to change together, or the quantity would be multiplied by the
// wrong price.
void TKalkStklFill::FillDevice(TStkZeile& z, int32_t pos, const TStklDeviceRec& r, bool geraetMin, int L) {
  ClearTimesAndPrices(z);
  z.Art1 = QStringLiteral("G");
  z.Selbst = pos;
  z.Konto = CutStkl(r.Konto, 15);
  z.Text = Description(r.Bezeichn, r.Bez2);
  z.MwSt = r.MwSt;
  double rate = r.StdSatz;
  if (geraetMin) {
    // An hourly rate of 45 becomes 0.75 per minute.
    rate = rate * (1.0 / 60);
    z.Einheit = QStringLiteral("Min.");
  } else {
    z.Einheit = QStringLiteral("Std.");
  }
  for (int l = 1; l <= 3; ++l) {
    z.Menge[l] = 1;
    z.Zeit[l] = 0;
    z.Fakt[l] = 1;
    z.Preis[4][l] = RoundStkl(rate);
  }
  z.EP = RoundStkl(rate);
  z.GesPreis = RoundStkl(z.Menge[L] * z.EP) * z.Fakt[L];
}

// The price stays the hourly one although the unit is minutes, so every total of a wage line needs
// the division by 60. The starting quantity of 60 makes a new line cost one hour: 48 / 60 × 60 =
// 48.
void TKalkStklFill::FillWage(TStkZeile& z, int32_t pos, const TStklWageRec& r, int L) {
  ClearTimesAndPrices(z);
  z.Art1 = QStringLiteral("L");
  z.Selbst = pos;
  z.Konto = CutStkl(r.Konto, 15);
  z.Text = Description(r.Bezeichn, r.Bez2);
  z.MwSt = r.MwSt;
  z.Einheit = QStringLiteral("Min.");
  for (int l = 1; l <= 3; ++l) {
    z.Preis[1][l] = r.Gesamt;
    z.Menge[l] = 60;
    z.Fakt[l] = 1;
  }
  z.Ohne_Kalk = r.K_L_a;
  z.EP = r.Gesamt;
  z.GesPreis = r.Gesamt != 0 ? r.Gesamt * (1.0 / 60) * z.Menge[L] * z.Fakt[L] : 0;
}

// Material is the kind that carries two prices from one record: the wage for its fitting time in
// type 1 and the goods in type 2. EP gets the goods price alone here, whereas EditPrice later sets
// it to the sum of both.
void TKalkStklFill::FillMaterial(TStkZeile& z, QChar kind, int32_t pos, const TStklMaterialRec& r, int L) {
  ClearTimesAndPrices(z);
  z.Art1 = QString(kind);
  z.Selbst = pos;
  z.Konto = CutStkl(r.M_Konto, 15);
  z.Text = Description(r.Bezeichn, r.Bez2);
  z.Einheit = CutStkl(r.Einheit, 5);
  z.MwSt = r.MwSt;
  for (int l = 1; l <= 3; ++l) {
    z.Lief[l] = CutStkl(r.LiefNr, 10);
    z.Zeit[l] = r.Zeit;
    z.Preis[1][l] = r.PreisZeit;
    z.Preis[2][l] = r.Preis;
    z.Menge[l] = 1;
    z.Fakt[l] = 1;
  }
  z.EP = z.Preis[2][L];
  z.MatLagerNr = CutStkl(r.LagerPlatz, 10);
  z.GesPreis = z.Menge[L] * z.Fakt[L] * z.EP;
  // EP lacks the wage, so it is added here: goods 10 and wage 4 give EP 10 but a total of 14 for
  // quantity 1.
  if (z.Preis[1][L] != 0) z.GesPreis += z.Preis[1][L] * z.Menge[L] * z.Fakt[L];
  z.Ref_Nr = CutStkl(r.Bestell_Nr, 15);
}

QString TKalkStklFill::OwnServiceText() {
  return QStringLiteral("Projektposition gleich Leistung!\rZuweisung nicht möglich!");
}

QString TKalkStklFill::RecordDeletedText() { return QStringLiteral("Der Stammsatz wurde inzwischen gelöscht."); }

// Refuses a service whose number equals that of the position being calculated, which would make
// the position part of itself. Blanks around the numbers do not count. On refusal the line is
// emptied, not restored, and message, when given, gets the reason.
bool TKalkStklFill::FillService(TStkZeile& z, int32_t pos, const TStklServiceRec& r, const TStklServiceContext& c,
                                int L, QString* message) {
  if (c.PosKonto.trimmed() == r.L_Konto.trimmed()) {
    if (message) *message = OwnServiceText();
    z = TStkZeile();
    return false;
  }
  ClearTimesAndPrices(z);
  z.Art1 = QStringLiteral("S");
  z.Selbst = pos;
  z.Konto = CutStkl(r.L_Konto, 15);
  z.Text = Description(r.Bezeichn, r.Bez2);
  z.MwSt = r.MwSt;
  z.Einheit = CutStkl(r.Einheit, 5);
  for (int l = 1; l <= 3; ++l) {
    z.Menge[l] = 1;
    z.Fakt[l] = 1;
    z.Zeit[l] = r.Zeit1;
    // With StlPreisInPos the wage stored in the service is taken as it is. Otherwise it is worked
    // out for each level from that level's hourly wage, so the three levels can differ.
    if (c.StlPreisInPos) {
      z.Preis[1][l] = r.Netto[1];
    } else {
      // The percentage is taken of the hourly wage, then the fixed amount is added: 40 with 10
      // percent and 2 gives 40 + 4 + 2 = 46 an hour, so a time of 30 minutes costs 23. A rate of 0
      // falls back to the stored wage, so that the line does not lose its wage when no hourly wage
      // is known.
      const double rate = c.StdLohn[l] + c.GemKosten * 0.01 * c.StdLohn[l] + c.GemKostenDM;
      z.Preis[1][l] = rate != 0 ? rate * (1.0 / 60) * z.Zeit[l] : r.Netto[1];
    }
    z.Preis[2][l] = r.Netto[2];
    z.Preis[3][l] = r.Netto[3];
    z.Preis[4][l] = RoundStkl(r.Netto[4]);
    z.Preis[5][l] = r.Netto[5];
  }
  z.EP = z.Preis[1][1] + z.Preis[2][1] + z.Preis[3][1] + z.Preis[4][1] + z.Preis[5][1];
  z.GesPreis = z.Menge[L] * z.Fakt[L] * z.EP;
  z.Akkord_T_Art = r.Tab_Art.left(1);
  z.AkkordPreis = r.Netto[9];
  return true;
}

// The prefix is the one ManualNumber gives, so a manual line can get an order number by hand while
// a line with a catalogue number keeps the one from its record.
bool TKalkStklFill::OrderNumberEditable(const TStkZeile& z) {
  const QString k = z.Konto.trimmed();
  return k.isEmpty() || k.startsWith(QLatin1String("M_"));
}

// The price columns open only for the kinds that carry that cost type; a service opens them all,
// its wage under the condition below. A line without a kind reads as a null character and so
// allows just the quantity, unit, text and factor.
bool TKalkStklFill::CanEdit(const TStkZeile& z, int column, int L, QString* message) {
  const QChar k = z.Art1.isEmpty() ? QChar() : z.Art1[0];
  switch (column) {
    case cMenge:
    case cEinheit:
    case cBezeichnung:
    case cFaktor:
      return true;
    case cLohn:
      if (k == u'L') return true;
      if (k == u'M' || k == u'S') {
        // A material or service wage belongs to a time, so without one at this level the entry is
        // refused. This is the only refusal that explains itself in message.
        if (L >= 1 && L <= 3 && z.Zeit[L] != 0) return true;
        if (message) *message = QStringLiteral("Lohneingabe bei fehlender Zeit nicht möglich.");
      }
      return false;
    case cMaterial:
      return k == u'M' || k == u'S';
    case cFremd:
      return k == u'F' || k == u'S';
    case cGeraete:
      return k == u'G' || k == u'S';
    case cSonstiges:
      return k == u'S' || k == u'X';
    case cBestellNr:
      return k == u'M' && OrderNumberEditable(z);
    default:
      return false;
  }
}

// Derives EP from the price types the kind uses, then the total. A kind not listed keeps its EP
// and only gets a new total. The prices of level L must be in place before the call.
void TKalkStklFill::EditPrice(TStkZeile& z, int L) {
  if (L < 1 || L > 3) return;
  const QChar k = z.Art1.isEmpty() ? QChar() : z.Art1[0];
  if (k == u'F') z.EP = z.Preis[3][L];
  else if (k == u'G') z.EP = z.Preis[4][L];
  else if (k == u'L') z.EP = z.Preis[1][L];
  else if (k == u'M') z.EP = RoundStkl(z.Preis[1][L] + z.Preis[2][L]);
  else if (k == u'S') z.EP = RoundStkl(z.Preis[1][L] + z.Preis[2][L] + z.Preis[3][L] + z.Preis[4][L] + z.Preis[5][L]);
  else if (k == u'X') z.EP = z.Preis[5][L];
  // The product is rounded before the factor is applied, so the factor works on an amount that is
  // already in cents.
  z.GesPreis = RoundStkl(z.Menge[L] * z.EP) * z.Fakt[L];
  // Wage lines count minutes at an hourly price: 30 minutes at 48 give 1440, and a sixtieth of
  // that is 24.
  if (k == u'L') z.GesPreis *= 1.0 / 60;
}

// Closes an edit: the value just typed at level L is copied to all levels if the switch for that
// column is on, then the line is priced again. The copying has to come first, because EditPrice
// reads the prices it may correct.
void TKalkStklFill::DoneEdit(TStkZeile& z, int column, int L, const TKalkStklSwitches& s, double rememberedWage,
                             QString* message) {
  if (L < 1 || L > 3) return;
  switch (column) {
    case cMenge:
      if (s.StkMenge)
        for (int l = 1; l <= 3; ++l) z.Menge[l] = z.Menge[L];
      break;
    case cFaktor:
      if (s.StkFakMat)
        for (int l = 1; l <= 3; ++l) z.Fakt[l] = z.Fakt[L];
      break;
    case cLohn:
      if (s.StkFakMat) {
        double v = z.Preis[1][L];
        // A typed 0 is replaced by the wage remembered from before the edit, and that value goes
        // to all three levels, the edited one included. Wage lines themselves may be set to 0.
        if (s.StlPreisInPos && v == 0 && z.Art1 != QLatin1String("L")) {
          if (message) *message = QStringLiteral("Der Lohn kann nicht auf \"0\" gesetzt werden, da Zeit vorhanden ist!");
          v = rememberedWage;
        }
        for (int l = 1; l <= 3; ++l) z.Preis[1][l] = v;
      }
      break;
    case cMaterial:
    case cFremd:
    case cGeraete:
    case cSonstiges:
      if (s.StkFakMat) {
        // Relies on the four columns being numbered in a row in the order of the cost types:
        // cMaterial gives 2, cFremd 3, cGeraete 4 and cSonstiges 5. Inserting a column between
        // them would send prices to the wrong type.
        const int t = column - cMaterial + 2;
        for (int l = 1; l <= 3; ++l) z.Preis[t][l] = z.Preis[t][L];
      }
      break;
    default:
      break;
  }
  EditPrice(z, L);
}

std::vector<int> TKalkStklFill::EditLevels(const TKalkStklSwitches& s, int L) {
  if (s.StkMenge) return {1, 2, 3};
  return {L};
}

// Builds two texts in one string, split by the bar: the full help with the keys of the column in
// front, a short line behind it.
QString TKalkStklFill::Hint(int column, const TStkZeile& z) {
  QString h = QStringLiteral("ESC = Ende Eingabe + Kalk.-Faktoren ändern\rStrg+linke Maustaste = KontoNr. in Zwischenablage");
  h += QStringLiteral("\r");
  if (column == cKZ) h += QStringLiteral("F5 = Manuelle Mat.-Position an dieser Stelle einfügen");
  else if (column == cEinheit) h += QStringLiteral("Einheiten = rechte Maustaste");
  else if (column == cMenge || (column == cEP && z.Art1 == QLatin1String("M")))
    h += QStringLiteral("F2 = Neue Zuweisung") + QStringLiteral("\r") + QStringLiteral("F3 = Lieferantenpreise!");
  h += QStringLiteral("|ESC=Ende Eingabe + Kalk.-Faktoren ändern");
  return h;
}

// Keys 1 to 9 pick the first nine units and 0 the tenth, as the digits lie on the keyboard. Key 3
// reads units[2]; a digit beyond the end of the list gives an empty text.
QString TKalkStklFill::UnitForDigit(int digit, const QStringList& units) {
  if (digit < 0 || digit > 9) return QString();
  const int n = digit == 0 ? 10 : digit;
  return n <= units.size() ? units[n - 1].left(5) : QString();
}

QString TKalkStklFill::ManualNumber(const QDateTime& at) {
  // The quotes keep the M from being read as the month. Two characters and twelve digits make 14,
  // so the cut at 15 takes nothing away.
  return at.toString(QStringLiteral("'M_'yyMMddhhmmss")).left(15);
}

// Sets no wage, time, EP or total and leaves the other price types alone, so it expects an empty
// line; InsertManualLine sees to that by inserting one when the row is in use.
void TKalkStklFill::FillManualLine(TStkZeile& z, const QDateTime& at) {
  z.Art1 = QStringLiteral("M");
  // Zero stands for no master record: ReadAt refuses it as a position.
  z.Selbst = 0;
  z.Konto = ManualNumber(at);
  z.Text = QStringLiteral("(Manuelle Materialposition)");
  z.Einheit.clear();
  z.MwSt = 0;
  for (int l = 1; l <= 3; ++l) {
    z.Lief[l].clear();
    z.Preis[2][l] = 0;
    z.Menge[l] = 1;
    z.Fakt[l] = 1;
  }
}

// Works only from the cKZ column. A row in use is pushed down first, and if the list refuses that,
// its own error text is passed on and nothing is filled.
bool TKalkStklFill::InsertManualLine(TKalkStueckliste& stk, int row, int column, const QDateTime& at, QString* message) {
  if (column != cKZ || row < 1 || row > kZeilen) return false;
  if (stk.Zeile(row).InUse() && !stk.InsertLine(row)) {
    if (message) *message = stk.LastError();
    return false;
  }
  FillManualLine(stk.Zeile(row), at);
  stk.FStkGeaendert = true;
  return true;
}

// Returns Article false for a line the decoder skips, so the caller can tell it from an article
// with quantity 0. A line the decoder cannot read fully is still an article and is taken apart by
// fixed columns below.
TUgsLine TKalkStklFill::ParseUgsLine(const QByteArray& raw) {
  QByteArray bytes = raw;
  while (bytes.endsWith('\n') || bytes.endsWith('\r')) bytes.chop(1);
  const QString text = TCodePages::ToUnicode(bytes, TCodePages::cpOem);
  TUgsLine u;
  TWholesalerLine w;
  QString error;
  const TWholesalerDecode d = WholesalerLines::DecodeUgsLine(text, 1, TUgsColumns::Calculation, &w, &error);
  if (d == TWholesalerDecode::Skipped) return u;
  u.Article = true;
  if (d == TWholesalerDecode::Line) {
    u.Number = w.Number;
    u.Menge = w.Quantity;
    return u;
  }
  // A quantity that is no plain number: the parts list has always read what the text reads
  // as, and 0 when nothing.
  const QString line = TForm_Controll::LeftJustify(text, 35);
  // The padding to 35 characters lets these fixed columns be cut from a short line too: 15
  // characters from offset 6 for the number, 8 from offset 23 for the quantity.
  QString number = line.mid(6, 15);
  while (!number.isEmpty() && number.back().unicode() < 33 && number.back().unicode() != 21) number.chop(1);
  u.Number = number;
  bool ok = false;
  const double q = line.mid(23, 8).trimmed().toDouble(&ok);
  // The quantity is written in thousandths: 00002500 is 2.5. Text that is no number counts as 0.
  u.Menge = ok && q != 0 ? q * 0.001 : 0;
  return u;
}

// A null or blank prefix means none, and the number then goes through uncut. The limit of 20
// applies to prefix and number together.
QString TKalkStklFill::UgsKey(QChar prefix, const QString& number) {
  if (prefix.isNull() || prefix == u' ') return number;
  return (QString(prefix) + number).left(20);
}

// The number in the text does not follow kZeilen; a change of the list's size has to be made here
// as well.
QString TKalkStklFill::FullText() { return QStringLiteral("Die Stückliste ist voll (199 Zeilen)."); }

QString TKalkStklFill::NotTakenText(int n) {
  return FullText() + QStringLiteral("\r\n") + QString::number(n) + QStringLiteral(" Zeilen wurden nicht übernommen.");
}

// Puts the first article into the given row and makes room below for those that follow directly. A
// row below 1 is read as 1; a row above kZeilen must not be passed. The lookup supplies record,
// price and position for a key, so this function itself touches no file.
TStklAddResult TKalkStklFill::ImportUgs(TKalkStueckliste& stk, int row, const std::vector<QByteArray>& lines,
                                        QChar prefix, const TMaterialLookup& lookup, int L) {
  TStklAddResult res;
  int r = row < 1 ? 1 : row;
  res.LastRow = r;
  // Making room line by line would move the whole tail of the list once per article. The rows
  // are kept as a table of where each line is (a row of the list, or a new empty line) and the
  // lines are moved once at the end; the rule is the one of TKalkStueckliste::InsertLine.
  // New lines live in a deque: one large block per import would be mapped and faulted in anew.
  std::deque<TStkZeile> fresh;
  std::vector<int> at(size_t(kZeilen) + 1);
  for (int i = 0; i <= kZeilen; ++i) at[size_t(i)] = i;
  // Finds a line through the table: an entry of 7 is row 7 of the list, -1 is fresh[0], -2 is
  // fresh[1]. Row 0 has no meaning here and must not be asked for.
  auto line = [&](int n) -> TStkZeile& {
    const int p = at[size_t(n)];
    return p > 0 ? stk.FStkZeilen[size_t(p)] : fresh[size_t(-p - 1)];
  };
  bool moved = false;
  // Refuses when the last line is in use, because the shift drops the last entry of the table and
  // that line would be lost.
  auto makeRoom = [&](int n) {
    if (stk.ReadOnly() || line(kZeilen).InUse()) return false;
    std::move_backward(at.begin() + n, at.begin() + kZeilen, at.begin() + kZeilen + 1);
    fresh.emplace_back();
    // Taken after the new line was added, so the size is at least 1 and the entry is always
    // negative, never 0.
    at[size_t(n)] = -int(fresh.size());
    moved = true;
    return true;
  };
  bool inserted = false;
  for (const QByteArray& raw : lines) {
    const TUgsLine u = ParseUgsLine(raw);
    if (!u.Article) {
      inserted = false;
      continue;
    }
    if (inserted) {
      // Room below the previous article; a full list takes no further line.
      if (r >= kZeilen || !makeRoom(r + 1)) {
        // The loop goes on after the list is full, so that the message can name the number of all
        // articles left out.
        ++res.NotTaken;
        continue;
      }
      ++r;
    }
    inserted = true;
    const QString key = UgsKey(prefix, u.Number);
    TStklMaterialRec rec;
    int32_t pos = 0;
    TStkZeile& z = line(r);
    if (!lookup || !lookup(key, rec, pos)) {
      // An article that is not found still takes up its row, marked by this text, so the user sees
      // what is missing; it does not count as taken.
      z.Text = QStringLiteral("!!!Artikel nicht gefunden:") + key;
    } else {
      FillMaterial(z, u'M', pos, rec, L);
      // FillMaterial set the quantity to 1, so the file's quantity goes in afterwards and the
      // total is worked out again: 2.5 pieces at 10 plus wage 4 give 25 + 10 = 35.
      for (int l = 1; l <= 3; ++l) z.Menge[l] = u.Menge;
      z.GesPreis = z.Menge[L] * z.Fakt[L] * z.EP;
      if (z.Preis[1][L] != 0) z.GesPreis += z.Preis[1][L] * z.Menge[L] * z.Fakt[L];
      ++res.Taken;
    }
    res.LastRow = r;
  }
  if (moved) {
    // Lines only ever move down, so from the bottom up each move reads a row not yet written.
    for (int i = kZeilen; i >= 1; --i)
      if (at[size_t(i)] != i) stk.FStkZeilen[size_t(i)] = std::move(line(i));
    stk.Disarm();
  }
  stk.FStkGeaendert = true;
  if (res.NotTaken > 0) res.Message = NotTakenText(res.NotTaken);
  return res;
}

// Replaces a service line by the lines the service consists of: the first overwrites the service's
// row, the others are inserted below it. The checks that leave the list unchanged all come before
// the first call of share, so a '-' never stays without its '+'.
TStklAddResult TKalkStklFill::Resolve(TKalkStueckliste& stk, int row, const std::vector<TStkZeile>& sub, int L,
                                      const std::function<void(QChar, int)>& share) {
  TStklAddResult res;
  res.LastRow = row;
  if (row < 1 || row > kZeilen) return res;
  // A copy, not a reference: the row is overwritten by the first part, but its quantities are
  // needed for all of them.
  const TStkZeile service = stk.Zeile(row);
  if (service.Art1 != QLatin1String("S") || service.Selbst == 0 || sub.empty()) return res;
  if (share)
    for (int l = 1; l <= 3; ++l) share(u'-', l);
  int r = row;
  for (size_t i = 0; i < sub.size(); ++i) {
    if (i > 0) {
      if (r >= kZeilen || !stk.InsertLine(r + 1)) {
        // Counts the current part as well: stopping at index 3 of 5 parts leaves 2 not taken.
        res.NotTaken = int(sub.size() - i);
        break;
      }
      ++r;
    }
    const TStkZeile& s = sub[i];
    TStkZeile z = s;
    for (int l = 1; l <= 3; ++l) {
      z.Lief[l] = s.Lief[1];
      // The parts carry their values at level 1 only, which are spread to all levels; the quantity
      // is multiplied by the service's own at each level. A part used 2 times in a service with
      // quantity 3 becomes 6.
      z.Menge[l] = TForm_Controll::RoundReal(3, s.Menge[1]) * service.Menge[l];
      z.Zeit[l] = s.Zeit[1];
      for (int t = 1; t <= 5; ++t) z.Preis[t][l] = t == 4 ? RoundStkl(s.Preis[4][1]) : s.Preis[t][1];
      z.Fakt[l] = TForm_Controll::RoundReal(3, s.Fakt[1]);
      z.Frachtm[l] = s.Frachtm[1];
    }
    z.EP = RoundStkl(z.Preis[1][L] + z.Preis[2][L] + z.Preis[3][L] + z.Preis[4][L] + z.Preis[5][L]);
    z.GesPreis = z.Menge[L] * z.Fakt[L] * z.EP;
    stk.Zeile(r) = z;
    ++res.Taken;
  }
  res.LastRow = r;
  stk.FStkGeaendert = true;
  if (share)
    for (int l = 1; l <= 3; ++l) share(u'+', l);
  if (res.NotTaken > 0) res.Message = NotTakenText(res.NotTaken);
  return res;
}

// Gives the last row in use, not the number of used rows: with rows 1 and 4 filled it returns 4.
// Appending after it therefore overwrites nothing.
int TKalkStklFill::CountLines(const TKalkStueckliste& stk) {
  for (int i = kZeilen; i >= 1; --i)
    if (stk.Zeile(i).InUse()) return i;
  return 0;
}

// Writes straight over the rows below after and moves nothing down, so after must be the last row
// in use. Empty source lines are skipped, which closes gaps, and lines that no longer fit are
// still counted for the message.
TStklAddResult TKalkStklFill::AppendLines(TKalkStueckliste& stk, int after, const std::vector<TStkZeile>& src) {
  TStklAddResult res;
  int r = after;
  for (const TStkZeile& z : src) {
    if (!z.InUse()) continue;
    if (r >= kZeilen) {
      ++res.NotTaken;
      continue;
    }
    stk.Zeile(++r) = z;
    ++res.Taken;
  }
  res.LastRow = r;
  if (res.Taken > 0) stk.FStkGeaendert = true;
  if (res.NotTaken > 0) res.Message = NotTakenText(res.NotTaken);
  return res;
}

QString TKalkStklFill::CopyQuestionText() {
  return QStringLiteral(
      "Die Stückliste ist nicht leer.\r\nWollen Sie die zu kopierenden Daten anhängen = Ja; überschreiben = Nein ");
}

namespace {

QString RecText(TVAccess& a, const char* name) { return a.FieldValue(QString::fromLatin1(name)).trimmed(); }
double RecNum(TVAccess& a, const char* name) { return TVAccessFieldBuffer(a).FieldDouble(QString::fromLatin1(name)); }
// Text that is not a whole number gives 0.
int32_t RecInt(TVAccess& a, const char* name) { return int32_t(RecText(a, name).toInt()); }

}  // namespace

// Reads by the record's physical position, which the lines keep in Selbst. Zero and negative
// positions are refused before the file is touched.
bool TKalkStklRecords::ReadAt(TVAccess& a, int32_t pos) {
  if (pos <= 0) return false;
  a.SetIndexNumber(0);
  a.SetPosition(pos);
  return a.GetDirect() == B_NO_ERROR;
}

// The buffer is cleared so that nothing of the previous record is left beside the key. On success
// the article stays in the buffer, which the price calculation and the reader then work on; pos is
// set only in that case.
bool TKalkStklRecords::FindMaterial(TVAccess& art, const QString& key, int32_t& pos) {
  art.ClearBuffer();
  if (!art.SetFieldValue(QStringLiteral("M_Konto"), key)) return false;
  art.SetIndexNumber(0);
  if (art.GetEqual() != B_NO_ERROR) return false;
  pos = art.Position();
  return true;
}

TStklMaterialRec TKalkStklRecords::Material(TVAccess& art, double price) {
  return TMaterialReader(art).Read(art, price);
}

// Looks the fields up by name once, so that an import reading many articles does not repeat it for
// each. The reader keeps pointers to the table's fields and must not outlive them.
TKalkStklRecords::TMaterialReader::TMaterialReader(const TVAccess& art)
    : FKonto(art.FindField(QStringLiteral("M_Konto"))), FBez(art.FindField(QStringLiteral("Bezeichn"))),
      FBez2(art.FindField(QStringLiteral("Bez2"))), FEinheit(art.FindField(QStringLiteral("Einheit"))),
      FMwst(art.FindField(QStringLiteral("Mwst"))), FLief(art.FindField(QStringLiteral("LiefNr"))),
      FLager(art.FindField(QStringLiteral("LagerPlatz"))), FBestell(art.FindField(QStringLiteral("Bestell_Nr"))),
      FZeit(art.FindField(QStringLiteral("Zeit"))), FPreisZeit(art.FindField(QStringLiteral("Preiszeit"))),
      FCodePage(art.DataCodePage()) {}

TStklMaterialRec TKalkStklRecords::TMaterialReader::Read(const TVAccess& art, double price) const {
  // A field the table does not have was stored as null and reads as an empty text or 0.
  auto text = [&](const TVAField* f) {
    return f ? TVAFieldCodec::ToText(*f, art.Buffer(), art.BufferCapacity(), FCodePage).trimmed() : QString();
  };
  auto num = [&](const TVAField* f) { return f ? TVAFieldCodec::ToDouble(*f, art.Buffer(), art.BufferCapacity()) : 0.0; };
  TStklMaterialRec r;
  r.M_Konto = text(FKonto);
  r.Bezeichn = text(FBez);
  r.Bez2 = text(FBez2);
  r.Einheit = text(FEinheit);
  r.MwSt = int32_t(num(FMwst));
  r.LiefNr = text(FLief);
  r.LagerPlatz = text(FLager);
  r.Bestell_Nr = text(FBestell);
  r.Zeit = num(FZeit);
  r.PreisZeit = num(FPreisZeit);
  r.Preis = price;
  return r;
}

TStklDeviceRec TKalkStklRecords::Device(TVAccess& ger) {
  TStklDeviceRec r;
  r.Konto = RecText(ger, "G_Konto");
  r.Bezeichn = RecText(ger, "Bezeichn");
  r.Bez2 = RecText(ger, "Bez2");
  r.MwSt = RecInt(ger, "MwSt");
  r.StdSatz = RecNum(ger, "StdSatz");
  return r;
}

TStklWageRec TKalkStklRecords::Wage(TVAccess& lha) {
  TStklWageRec r;
  r.Konto = RecText(lha, "Konto");
  r.Bezeichn = RecText(lha, "Bezeichn");
  r.Bez2 = RecText(lha, "Bez2");
  r.MwSt = RecInt(lha, "MwSt");
  r.Gesamt = RecNum(lha, "Gesamt");
  // The flag is compared as text, so an empty field or any other spelling counts as false.
  r.K_L_a = RecText(lha, "K_L_a") == QLatin1String("True");
  return r;
}

TStklExternalRec TKalkStklRecords::External(TVAccess& frm) {
  TStklExternalRec r;
  r.Konto = RecText(frm, "F_Konto");
  r.Bezeichn = RecText(frm, "Bezeichn");
  r.Bez2 = RecText(frm, "Bez2");
  r.Einheit = RecText(frm, "Einheit");
  r.MwSt = RecInt(frm, "MwSt");
  r.Preis = RecNum(frm, "Preis");
  return r;
}

TStklServiceRec TKalkStklRecords::Service(TVAccess& lei) {
  TStklServiceRec r;
  r.L_Konto = RecText(lei, "L_Konto");
  r.Bezeichn = RecText(lei, "Bezeichn");
  r.Bez2 = RecText(lei, "Bez2");
  r.Einheit = RecText(lei, "Einheit");
  r.MwSt = RecInt(lei, "MwSt");
  r.Tab_Art = RecText(lei, "Tab_Art");
  r.Zeit1 = RecNum(lei, "Zeit1");
  // The empty first entry lets the cost type 1..5 serve directly as the index.
  static const char* const netto[] = {"", "Netto1", "Netto2", "Netto3", "Netto4", "Netto5"};
  for (int t = 1; t <= 5; ++t) r.Netto[t] = RecNum(lei, netto[t]);
  r.Netto[9] = RecNum(lei, "Netto9");
  return r;
}

// ---- the commands ------------------------------------------------------------------------

void TKalkStklCommands::ShareAll(QChar sign) {
  // Share is optional; without it the commands change the list and tell nobody.
  if (Share)
    for (int l = 1; l <= 3; ++l) Share(sign, l);
}

// Prices the article now in the buffer, so the record must have been read just before. CalcKalkEK
// has to run before KalkEk is fetched. Without a document head the article's own buffer is passed
// in the head's place.
TStklMaterialRec TKalkStklCommands::MaterialOfCurrent() {
  TVAccessFieldBuffer art(*Tables.Art);
  if (Tables.Kopf) {
    TVAccessFieldBuffer head(*Tables.Kopf);
    TForm_Controll::CalcKalkEK(&head, &art, MitCU, true);
  } else {
    TForm_Controll::CalcKalkEK(&art, &art, MitCU, true);
  }
  const double price = TForm_Controll::GetPriceUnit(&art, art.FieldDouble(QStringLiteral("KalkEk")));
  return TKalkStklRecords::Material(*Tables.Art, price);
}

bool TKalkStklCommands::ReadMaterialLine(TStkZeile& z, int32_t pos) {
  if (!Tables.Art || !TKalkStklRecords::ReadAt(*Tables.Art, pos)) return false;
  TKalkStklFill::FillMaterial(z, u'M', pos, MaterialOfCurrent(), Level);
  return true;
}

// Picks the table by kind, reads the record and only then touches the line. False with
// RecordDeletedText leaves the line as it was; false from FillService means it has been emptied.
bool TKalkStklCommands::AssignMasterRecord(int row, QChar kind, int32_t pos, QString* message) {
  if (kind.isNull() || pos == 0 || row < 1 || row > TKalkStueckliste::kZeilen) return false;
  TStkZeile& z = FStk.Zeile(row);
  TVAccess* table = nullptr;
  switch (kind.unicode()) {
    case 'F': table = Tables.Frm; break;
    case 'G': table = Tables.Ger; break;
    case 'L': table = Tables.Lha; break;
    case 'M': table = Tables.Art; break;
    case 'S': table = Tables.Lei; break;
    default: return false;
  }
  // The record first: one deleted meanwhile must not leave a line of zeroes from a stale buffer.
  if (!table || !TKalkStklRecords::ReadAt(*table, pos)) {
    if (message) *message = TKalkStklFill::RecordDeletedText();
    return false;
  }
  FStk.FStkGeaendert = true;
  switch (kind.unicode()) {
    case 'F': TKalkStklFill::FillExternal(z, pos, TKalkStklRecords::External(*table), Level); break;
    case 'G': TKalkStklFill::FillDevice(z, pos, TKalkStklRecords::Device(*table), Switches.GeraetMin, Level); break;
    case 'L': TKalkStklFill::FillWage(z, pos, TKalkStklRecords::Wage(*table), Level); break;
    case 'M': TKalkStklFill::FillMaterial(z, u'M', pos, MaterialOfCurrent(), Level); break;
    case 'S': {
      TStklServiceContext c;
      c.StlPreisInPos = Switches.StlPreisInPos;
      c.GemKosten = GemKosten;
      c.GemKostenDM = GemKostenDM;
      // Without a position the number stays empty and no hourly wages are filled in.
      if (Tables.Position) {
        c.PosKonto = Tables.Position->FieldValue(QStringLiteral("POS_KONTO")).trimmed();
        TVAccessFieldBuffer p(*Tables.Position);
        for (int l = 1; l <= 3; ++l) c.StdLohn[l] = p.FieldDouble(QStringLiteral("STDLOHN%1").arg(l));
      }
      return TKalkStklFill::FillService(z, pos, TKalkStklRecords::Service(*table), c, Level, message);
    }
    default: break;
  }
  return true;
}

// Returns the row for the next pick, so that several picks in turn end up below each other; on the
// last row it stays there. A row that has a kind is pushed down first, and if the list cannot do
// that, the same row comes back with a message.
int TKalkStklCommands::AddPickedRecord(int row, QChar kind, int32_t pos, QString* message) {
  if (row < 1) return row;
  if (!FStk.Zeile(row).Art1.trimmed().isEmpty() && !FStk.InsertLine(row)) {
    if (message) *message = TKalkStklFill::FullText();
    return row;
  }
  AssignMasterRecord(row, kind, pos, message);
  return row < TKalkStueckliste::kZeilen ? row + 1 : row;
}

void TKalkStklCommands::TakeSupplierPrice(int row, const QString& artikelNr, const QString& liefNr,
                                          const QString& bestellNr, double kalkEK) {
  if (row < 1 || row > TKalkStueckliste::kZeilen) return;
  TStkZeile& z = FStk.Zeile(row);
  // Has to stay ahead of the first Share call, or leaving here would take the line's share away
  // and never add it again.
  if (liefNr.trimmed().isEmpty() || artikelNr.trimmed().isEmpty()) return;
  const int L = Level;
  if (Share) Share(u'-', L);
  z.Konto = artikelNr.trimmed().left(15);
  z.Ref_Nr = bestellNr.trimmed().left(15);
  for (int l = 1; l <= 3; ++l) {
    z.Lief[l] = liefNr.trimmed().left(10);
    z.Preis[2][l] = kalkEK;
  }
  // The goods price has changed, so EP is formed anew from all five types and the total from EP.
  z.EP = RoundStkl(z.Preis[1][L] + z.Preis[2][L] + z.Preis[3][L] + z.Preis[4][L] + z.Preis[5][L]);
  z.GesPreis = z.Menge[L] * z.Fakt[L] * z.EP;
  FStk.FStkGeaendert = true;
  if (Share) Share(u'+', L);
}

// A file that cannot be opened gives a result with nothing taken and LastRow at the given row. The
// closing Share calls are made in that case too, which keeps them paired.
TStklAddResult TKalkStklCommands::ImportUgsFile(int row, const QString& path, QChar prefix) {
  TStklAddResult res;
  res.LastRow = row;
  FStk.FStkGeaendert = true;
  ShareAll(u'-');
  QFile f(path);
  if (f.open(QIODevice::ReadOnly)) {
    std::vector<QByteArray> lines;
    while (!f.atEnd()) lines.push_back(f.readLine());
    f.close();
    if (Tables.Art) {
      const TKalkStklRecords::TMaterialReader reader(*Tables.Art);
      TVAccessFieldBuffer art(*Tables.Art);
      const TKalkStklFill::TMaterialLookup lookup = [&](const QString& key, TStklMaterialRec& rec, int32_t& pos) {
        // Leaves the article in the table's buffer; art and reader both look at that same buffer,
        // so no other read may come between this call and the reader's.
        if (!TKalkStklRecords::FindMaterial(*Tables.Art, key, pos)) return false;
        if (Tables.Kopf) {
          TVAccessFieldBuffer head(*Tables.Kopf);
          TForm_Controll::CalcKalkEK(&head, &art, MitCU, true);
        } else {
          TForm_Controll::CalcKalkEK(&art, &art, MitCU, true);
        }
        rec = reader.Read(*Tables.Art, TForm_Controll::GetPriceUnit(&art, art.FieldDouble(QStringLiteral("KalkEk"))));
        return true;
      };
      res = TKalkStklFill::ImportUgs(FStk, row, lines, prefix, lookup, Level);
    }
  }
  ShareAll(u'+');
  return res;
}

// Looks the service up by its number, not by the stored position, and reads its parts. A service
// that is not found or has no parts leaves the lines as they are.
TStklAddResult TKalkStklCommands::ResolveRow(int row) {
  TStklAddResult res;
  res.LastRow = row;
  if (row < 1 || row > TKalkStueckliste::kZeilen) return res;
  const TStkZeile& z = FStk.Zeile(row);
  if (z.Art1 != QLatin1String("S") || z.Selbst == 0 || !Tables.Lei || !Tables.Lma) return res;
  FStk.FStkGeaendert = true;
  FStk.Disarm();
  TVAccess& lei = *Tables.Lei;
  lei.ClearBuffer();
  lei.SetIndexNumber(0);
  if (!lei.SetFieldValue(QStringLiteral("L_Konto"), z.Konto) || lei.GetEqual() != B_NO_ERROR) return res;
  const QString lKonto = lei.FieldValue(QStringLiteral("L_Konto")).trimmed();
  const std::vector<TStkZeile> sub = TKalkStueckliste::ReadServiceLines(*Tables.Lma, lKonto);
  // Resolve makes the Share calls itself; a ShareAll around this call would take off and add
  // everything twice.
  return TKalkStklFill::Resolve(FStk, row, sub, Level, Share);
}

// Collects the parts lists of the marked positions into this one, below the existing lines or in
// their place. Entries without a readable position are passed over.
TStklAddResult TKalkStklCommands::CopyPositions(const QStringList& marked, bool append) {
  TStklAddResult res;
  int after = append ? TKalkStklFill::CountLines(FStk) : 0;
  res.LastRow = after;
  if (marked.isEmpty() || !Tables.PosTTH) return res;
  ShareAll(u'-');
  bool cleared = append;
  for (const QString& entry : marked) {
    const int semi = entry.indexOf(QLatin1Char(';'));
    bool ok = false;
    // An entry is a text, a semicolon and the record position: from "A;4711" the 4711 is taken.
    const int32_t pos = semi < 0 ? 0 : entry.mid(semi + 1).trimmed().toInt(&ok);
    if (!ok || !TKalkStklRecords::ReadAt(*Tables.PosTTH, pos)) continue;
    // The old lines are deleted only once a first position has really been read, so a selection in
    // which no record can be read does not empty the list.
    if (!cleared) {
      for (int i = 1; i <= TKalkStueckliste::kZeilen; ++i) FStk.Zeile(i) = TStkZeile();
      cleared = true;
    }
    TVAccess& p = *Tables.PosTTH;
    TKalkStueckliste src;
    src.SetTable(FStk.Table());
    src.LoadBillOfMaterials(p.FieldValue(QStringLiteral("KOMMNR")).trimmed(), p.FieldValue(QStringLiteral("LOSNR")).trimmed(),
                            p.FieldValue(QStringLiteral("TITELNR")).trimmed(), p.FieldValue(QStringLiteral("POSNR")).trimmed(),
                            Level);
    // Row 0 of the list is not a line, so the copy starts at 1.
    std::vector<TStkZeile> lines(src.FStkZeilen.begin() + 1, src.FStkZeilen.end());
    const TStklAddResult part = TKalkStklFill::AppendLines(FStk, after, lines);
    after = part.LastRow;
    res.Taken += part.Taken;
    res.NotTaken += part.NotTaken;
  }
  FStk.FStkGeaendert = true;
  // Pricing must come before the closing Share calls, so that they add the new lines with totals
  // for the current level.
  FStk.PriceLines(Level);
  res.LastRow = after;
  if (res.NotTaken > 0) res.Message = TKalkStklFill::NotTakenText(res.NotTaken);
  ShareAll(u'+');
  return res;
}
