/*
 * Turns catalogue records into what the picker shows and collects, reading fields by name through
 * a getter so that no database type is needed here. The helpers format a record's detail lines,
 * convert scanned codes and numbers, and step through the tabs. FromRecord copies a record into an
 * independent entry, and TPositionContainer keeps these entries in order behind a table whose row
 * count is fixed. Because of that fixed size, changes are announced with dataChanged alone, and
 * row access is checked against Count(), not against the row count. An edit runs from setData
 * through SetQuantity to RoundContainerQuantity.
 */
#include "PageSearcherLogic.h"

#include <QBrush>
#include <QColor>

#include <utility>

#include "FormControll.h"
#include "GermanFormat.h"

namespace PageSearcherLogic {

namespace {

// Empty or unreadable text becomes 0 in Number, so such a field shows a zero amount and not a
// blank.
QString Amount2(const QString& text) { return GermanFormat::FormatFixed(Number(text), 2); }
// Outside services and wage types: right-aligned in 8 characters, decimal point.
QString Amount8(const QString& text) { return GermanFormat::FixedTextC(Number(text), 2).rightJustified(8); }

// Joins trimmed fields with single blanks and skips empty ones after the first: "Rohr", "", "DN20"
// gives "Rohr DN20". The list needs at least one name, since the first is read without a check.
QString Joined(const TFieldGetter& f, std::initializer_list<const char*> fields) {
  QString out = f(QString::fromLatin1(*fields.begin())).trimmed();
  for (auto it = fields.begin() + 1; it != fields.end(); ++it) {
    const QString v = f(QString::fromLatin1(*it)).trimmed();
    if (!v.isEmpty()) out += QLatin1Char(' ') + v;
  }
  return out;
}

}  // namespace

QString ScannedNumber(const QString& code) {
  QString t = code.trimmed();
  // Only the length after trimming decides; the characters are not checked for being digits.
  if (t.size() != 8) return t;
  t = t.mid(1, 6);
  return t.left(2) + QLatin1Char('.') + t.mid(2, 2) + QLatin1Char('.') + t.mid(4);
}

double RoundContainerQuantity(const QString& unit, double quantity) {
  // An empty unit counts as a blank, so toUpper never reads a missing character. Only the first
  // letter matters: "kg" gives K and 1.2346 becomes 1.235, while "Stk" gives S and 1.23.
  const QChar c = unit.isEmpty() ? QChar(' ') : unit.at(0).toUpper();
  const bool three = unit.isEmpty() || QStringLiteral(" %CGKT").contains(c);
  return TForm_Controll::RoundReal(three ? 3 : 2, quantity);
}

// The letter S reads "L_Konto", whereas L falls through to the plain "Konto" with every other
// kind; the two are easily confused.
QString NumberField(QChar kind) {
  switch (kind.unicode()) {
    case 'M': return QStringLiteral("M_Konto");
    case 'S': return QStringLiteral("L_Konto");
    case 'G': return QStringLiteral("G_Konto");
    case 'F': return QStringLiteral("F_Konto");
    default: return QStringLiteral("Konto");
  }
}

double Number(const QString& text) {
  double v = 0;
  return GermanFormat::TryStrToFloat(text.trimmed(), v) ? v : 0.0;
}

// Each kind has its own block of captions with padding blanks inside the text. Fields pass through
// v, which trims them, so the tests for empty fields also catch fields of blanks. An unknown kind
// returns an empty list.
QVector<SearchLogic::TDetailLine> DetailLines(QChar kind, const TFieldGetter& f) {
  QVector<SearchLogic::TDetailLine> lines;
  auto add = [&](const QString& text, bool red = false) { lines.append({text, red}); };
  auto v = [&](const char* name) { return f(QString::fromLatin1(name)).trimmed(); };
  switch (kind.unicode()) {
    case 'M': {
      add(QStringLiteral("Artikel-Nr: ") + v("M_Konto"));
      add(QStringLiteral("Suchbegriff: ") + v("Key"));
      add(QStringLiteral("Bezeichn.:  ") + Joined(f, {"Bezeichn", "Bez2", "Bez3"}));
      add(QStringLiteral("Lieferant:  ") + v("LiefName"));
      add(QStringLiteral("Einkauf:    ") + Amount2(v("Einkauf")));
      add(QStringLiteral("Verkauf:    ") + Amount2(v("Verkauf")));
      add(QStringLiteral("Verkauf inkl. MwSt:  ") +
          GermanFormat::FormatFixed(SearchLogic::WithVat(Number(v("Verkauf")), v("MwSt")), 2));
      add(QStringLiteral("Preiseinheit:    ") + v("Preiseinheit"));
      add(QStringLiteral("Lagermenge: ") + v("Lagermenge"));
      add(QStringLiteral("Lieferant:  ") + v("LiefNr") + QLatin1Char(' ') + v("LiefName"));
      if (!v("Bestell_Nr").isEmpty()) add(QStringLiteral("Bestellnr.: ") + v("Bestell_Nr"));
      // A date field without a date can still hold its separators; after trimming by v this leaves
      // ".  .", which must count as empty as well.
      const QString datum = v("Neudatum");
      if (!datum.isEmpty() && datum != QLatin1String(".  .")) add(QStringLiteral("Preisänderung:  ") + datum);
      break;
    }
    case 'S': {
      add(QStringLiteral("Leistungs-Nr: ") + v("L_Konto"));
      add(QStringLiteral("Suchbegriff : ") + v("Key"));
      add(QStringLiteral("Bezeichn.:  ") + Joined(f, {"Bezeichn", "Bez2"}));
      add(QStringLiteral("Einheit     :  ") + v("Einheit"));
      add(QStringLiteral("Zeit         : ") + Amount2(v("Zeit1")));
      // The two arrays run in parallel, so a field and its caption must keep the same index, and
      // the loop bound must match their length.
      static const char* kNetto[] = {"Netto1", "Netto2", "Netto3", "Netto4", "Netto5"};
      static const char* kCaption[] = {"Lohn       : ", "Material   : ", "Fremdlei.  : ", "Geräte     : ", "Sonstiges: "};
      double sum = 0;
      for (int i = 0; i < 5; ++i) {
        // The sum adds the unrounded values, so it can differ from the sum of the displayed lines:
        // 1.004 twice shows 1.00 and 1.00 but totals 2.01.
        sum += Number(v(kNetto[i]));
        // The captions are read as UTF-8 because of the umlaut in "Geräte"; fromLatin1 would
        // garble it.
        add(QString::fromUtf8(kCaption[i]) + Amount2(v(kNetto[i])));
      }
      add(QStringLiteral("Einstand  : ") + GermanFormat::FormatFixed(sum, 2));
      break;
    }
    case 'G': {
      const double satz = Number(v("StdSatz"));
      add(QStringLiteral("Geräte-Nr: ") + v("G_Konto"));
      add(QStringLiteral("Bezeichn.:  ") + Joined(f, {"Bezeichn", "Bez2"}));
      add(QStringLiteral("Einheit :  ") + v("Einheit"));
      add(QStringLiteral("Einstand/Std: ") + GermanFormat::FormatFloat(QStringLiteral("#,##0.00"), satz));
      // The rate is stored per hour, so the minute price is derived: 90 per hour gives 1.50.
      add(QStringLiteral("Einstand/Min: ") + GermanFormat::FormatFloat(QStringLiteral("#,##0.00"), satz / 60.0));
      break;
    }
    case 'F':
      add(QStringLiteral("Fremdleist.-Nr: ") + v("F_Konto"));
      add(QStringLiteral("Bezeichn.:  ") + Joined(f, {"Bezeichn", "Bez2"}));
      add(QStringLiteral("Einheit :  ") + v("Einheit"));
      add(QStringLiteral("Einstand:    ") + Amount8(v("Preis")));
      break;
    case 'L':
      add(QStringLiteral("Lohnkonto: ") + v("Konto"));
      add(QStringLiteral("Bezeichn.: ") + v("Bezeichn"));
      add(QString(44, QLatin1Char('-')));
      add(QStringLiteral("Lohn         : ") + Amount8(v("Lohn")));
      add(QStringLiteral("Zuschlag%: ") + Amount8(v("ZulProz")));
      add(QStringLiteral("Zuschlag1:  ") + Amount8(v("Zul1")));
      add(QStringLiteral("Zuschlag2:  ") + Amount8(v("Zul2")));
      add(QStringLiteral("Zuschlag3:  ") + Amount8(v("Zul3")));
      add(QStringLiteral("Gesamt     : ") + Amount8(v("Gesamt")));
      break;
    case 'A':
      lines = SearchLogic::CustomerDetail(f);
      break;
    default:
      break;
  }
  return lines;
}

QStringList LongTextLines(const QStringList& text) {
  if (text.isEmpty()) return {};
  QStringList out{QString(25, QLatin1Char('-'))};
  out += text;
  return out;
}

// Returns -1 for a kind without a tab, such as A, so the result must be checked before it is used
// as an index.
int TabIndexOf(QChar kind) {
  for (int i = 0; i < int(kTabKinds.size()); ++i)
    if (kTabKinds[size_t(i)] == kind) return i;
  return -1;
}

int NextTab(int current, int step, const std::array<bool, 6>& visible) {
  const int n = int(visible.size());
  for (int i = 1; i <= n; ++i) {
    // The remainder in C++ keeps the sign, hence the added n: from tab 0 with step -1, -1 % 6 is
    // -1, plus 6 gives 5. The last round comes back to the current tab itself.
    const int t = ((current + step * i) % n + n) % n;
    if (visible[size_t(t)]) return t;
  }
  return current;
}

// The object is created on the first call and shared by all callers; writing through the reference
// is what makes a value last.
TMemory& Memory() {
  static TMemory memory;
  return memory;
}

}  // namespace PageSearcherLogic

namespace {
double Num(const QString& t) { return PageSearcherLogic::Number(t); }
}  // namespace

// The getter must stand on the wanted record during the call; afterwards the entry holds its own
// copies. Fields that a kind does not set keep their zero defaults, such as Price2 for L.
TContainerEntry TContainerEntry::FromRecord(QChar kind, int32_t position, const PageSearcherLogic::TFieldGetter& f) {
  TContainerEntry e;
  e.Kind = kind;
  e.Position = position;
  e.Number = f(PageSearcherLogic::NumberField(kind)).trimmed().left(15);
  // The control pads texts to their width; the stored texts end where their text ends.
  auto text = [&f](const char* name) {
    QString v = f(QString::fromLatin1(name));
    while (v.endsWith(QLatin1Char(' '))) v.chop(1);
    return v;
  };
  e.Name = (text("Bezeichn") + text("Bez2")).left(90);
  // Wage records get the fixed unit "Std". It starts with S, so edited hours are rounded to 2
  // decimals.
  e.Unit = kind == QLatin1Char('L') ? QStringLiteral("Std") : text("Einheit").left(5);
  e.Quantity = 1;
  switch (kind.unicode()) {
    case 'M':
      e.Price1 = Num(f(QStringLiteral("Einkauf")));
      e.Price2 = Num(f(QStringLiteral("Verkauf")));
      break;
    case 'S':
      e.Time = 1;
      e.Values.fill(1);
      e.Price1 = Num(f(QStringLiteral("Netto1")));
      e.Price2 = Num(f(QStringLiteral("Netto2")));
      break;
    case 'G':
      // There is a single rate, so it fills both prices and the purchase and sales columns show
      // the same amount.
      e.Price1 = e.Price2 = Num(f(QStringLiteral("StdSatz")));
      break;
    case 'F':
      e.Time = Num(f(QStringLiteral("Zeit")));
      e.Price1 = e.Price2 = Num(f(QStringLiteral("Preis")));
      break;
    case 'L':
      e.Price1 = Num(f(QStringLiteral("Gesamt")));
      break;
    default:
      break;
  }
  return e;
}

QString TPositionContainer::QuantityText(double v) { return GermanFormat::FormatFixed(v, 3, true); }
QString TPositionContainer::PriceText(double v) { return GermanFormat::FormatFixed(v, 2, true); }

QVariant TPositionContainer::data(const QModelIndex& index, int role) const {
  // The table reports 199 rows, so a valid index can lie behind the last entry; without this check
  // FEntries would be read out of range.
  if (!index.isValid() || index.row() >= Count()) return {};
  const TContainerEntry& e = FEntries[index.row()];
  const int c = index.column();
  if (role == Qt::DisplayRole || role == Qt::EditRole) {
    switch (c) {
      case colTyp: return QString(e.Kind);
      case colKonto: return e.Number;
      case colName: return e.Name;
      case colEinh: return e.Unit;
      // The editor receives the text formatted without the extra flag used for display; setData
      // has to parse it back with TryStrToFloat.
      case colMenge: return role == Qt::EditRole ? QVariant(GermanFormat::FormatFixed(e.Quantity, 3)) : QVariant(QuantityText(e.Quantity));
      case colEPreis: return PriceText(e.Price1);
      case colVerkauf: return PriceText(e.Price2);
      default: return {};
    }
  }
  if (role == Qt::TextAlignmentRole && c >= colMenge) return int(Qt::AlignRight | Qt::AlignVCenter);
  // A negative purchase price colours the quantity, not the price itself.
  if (role == Qt::ForegroundRole && c == colMenge && e.Price1 < 0) return QBrush(Qt::red);
  if (role == Qt::BackgroundRole && index.row() == FMarked) return QBrush(Qt::red);
  return {};
}

QVariant TPositionContainer::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return QAbstractTableModel::headerData(section, orientation, role);
  // The headings are indexed by column number, so their order must follow TColumn.
  static const char* kHeads[] = {"Typ", "Konto", "Name / Bezeichnung", "Einh.", "Menge", "E-Preis", "Verkauf"};
  return section >= 0 && section < colCount ? QString::fromUtf8(kHeads[section]) : QVariant();
}

Qt::ItemFlags TPositionContainer::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.isValid() && index.row() < Count()) {
    f |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
    if (index.column() == colMenge) f |= Qt::ItemIsEditable;
  }
  return f;
}

// A refused value returns false and changes nothing. The local flag starts as false because
// SetQuantity leaves it alone for a bad row; OnZeroQuantity runs only after the corrected quantity
// is stored.
bool TPositionContainer::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid() || index.row() >= Count() || index.column() != colMenge) return false;
  double q = 0;
  if (!GermanFormat::TryStrToFloat(value.toString().trimmed(), q)) return false;  // the old value stays
  bool corrected = false;
  SetQuantity(index.row(), q, &corrected);
  if (corrected && OnZeroQuantity) OnZeroQuantity();
  return true;
}

// The new entry fills a row the table already had, so no row insertion is announced. Duplicates
// are accepted here; Contains is the separate test for them.
bool TPositionContainer::Add(const TContainerEntry& entry) {
  if (Count() >= kMaxEntries) return false;
  FEntries.append(entry);
  const int r = Count() - 1;
  emit dataChanged(index(r, 0), index(r, colCount - 1));
  return true;
}

void TPositionContainer::Delete(int row) {
  if (row < 0 || row >= Count()) return;
  FEntries.removeAt(row);
  // Later entries move up, so a kept mark would point at a different entry. For the same reason
  // all rows are refreshed, including the one that has become empty.
  FMarked = -1;
  emit dataChanged(index(0, 0), index(kMaxEntries - 1, colCount - 1));
}

// The entries change places but the mark stays with its row number. The range is announced from
// the smaller to the larger row, as the arguments may come in either order.
void TPositionContainer::Swap(int a, int b) {
  if (a == b || a < 0 || b < 0 || a >= Count() || b >= Count()) return;
  std::swap(FEntries[a], FEntries[b]);
  emit dataChanged(index(std::min(a, b), 0), index(std::max(a, b), colCount - 1));
}

void TPositionContainer::Clear() { RemoveFirst(Count()); }

void TPositionContainer::RemoveFirst(int n) {
  // The clamp accepts any n: with 5 entries, 7 removes 5 and -1 removes none.
  FEntries.remove(0, std::clamp(n, 0, Count()));
  FMarked = -1;
  emit dataChanged(index(0, 0), index(kMaxEntries - 1, colCount - 1));
}

// Kind and number must both match, so equal numbers in two catalogues count as different records.
bool TPositionContainer::Contains(QChar kind, const QString& number) const {
  const QString n = number.trimmed();
  for (const TContainerEntry& e : FEntries)
    if (e.Kind == kind && e.Number.trimmed() == n) return true;
  return false;
}

void TPositionContainer::SetQuantity(int row, double quantity, bool* zeroCorrected) {
  if (row < 0 || row >= Count()) return;
  TContainerEntry& e = FEntries[row];
  // Zero is tested on the value as entered, before rounding; negative quantities pass through.
  const bool zero = quantity == 0;
  if (zeroCorrected) *zeroCorrected = zero;
  e.Quantity = PageSearcherLogic::RoundContainerQuantity(e.Unit, zero ? 1.0 : quantity);
  emit dataChanged(index(row, colMenge), index(row, colMenge));
}

void TPositionContainer::SetMarkedRow(int row) {
  if (row == FMarked) return;
  const int old = FMarked;
  // The new mark is stored before the signals go out, because views then ask data() again and it
  // compares with FMarked; otherwise the old row would be redrawn red.
  FMarked = row;
  if (old >= 0) emit dataChanged(index(old, 0), index(old, colCount - 1));
  if (row >= 0) emit dataChanged(index(row, 0), index(row, colCount - 1));
}
