/*
 * Turns database records into the tab-separated lines of a picking list and works out where their
 * columns stand. KeyField and KeyPrefix name the fields a listing is keyed by, Filter judges a
 * record, and BuildLine composes its text, which TabPositions lays out with the stops from
 * TabStops. A typed search goes through ParseSearch, whose words Matches then looks for. Record
 * kind and key number select the case throughout, so a new combination has to be added to each of
 * these functions. The functions keep no state; TMarks holds the marked records and TDragScroll
 * the start of a drag.
 */
#include "BTRListLogic.h"

#include <cmath>

#include "GermanFormat.h"

using namespace Qt::Literals::StringLiterals;

namespace {

// Field names come as literals wherever they can: a literal QString needs no allocation, and a
// page of lines asks for several fields per line.
QString F(const TFieldGetter& field, const QString& name) {
  // Trailing blanks only are cut; leading ones stay, so callers that compare or test for an empty
  // number trim again. A field of nothing but blanks becomes an empty string.
  QString t = field(name);
  qsizetype n = t.size();
  while (n > 0 && t.at(n - 1) == QLatin1Char(' ')) --n;
  t.truncate(n);
  return t;
}

// Serves names picked at run time, such as the account field in BuildLine or the key field in
// Filter.
QString F(const TFieldGetter& field, const char* name) { return F(field, QString::fromLatin1(name)); }

// An empty part still gets its tab, so the later columns keep their places: "A", "", "B" becomes
// A, two tabs, B.
QString Join(std::initializer_list<QString> parts) {
  qsizetype size = 0;
  for (const QString& p : parts) size += p.size() + 1;
  QString t;
  t.reserve(size);
  bool first = true;
  for (const QString& p : parts) {
    if (!first) t += QLatin1Char('\t');
    t += p;
    first = false;
  }
  return t;
}

bool IsAddress(QChar k) { return k == QLatin1Char('D') || k == QLatin1Char('K') || k == QLatin1Char('P'); }
bool IsFormula(QChar k) { return k == QLatin1Char('H') || k == QLatin1Char('O'); }

}  // namespace

QString BTRList::HighKey(int length) { return QString(length, QChar(0xDC)); }

// The tests run in order of precedence, so a record with both an order and an offer number shows
// as an order. KennZ "T" counts only when none of the numbers is filled, and the date is the last
// resort. KennZ "w" is settled first and looks at no number but RechnNr.
QString BTRList::DocumentType(const TFieldGetter& field) {
  const QString kennz = F(field, u"KennZ"_s);
  if (kennz == QLatin1String("w")) {
    if (!F(field, u"RechnNr"_s).trimmed().isEmpty()) return QStringLiteral("W.-Rechnung");
    return QStringLiteral("W.-") + F(field, u"Datum"_s);
  }
  bool ok = false;
  // TRechNr marks an invoice only from above 1; a stored 0 or 1, or text that is no number, leaves
  // the decision to the fields below.
  const double trech = GermanFormat::Locale().toDouble(F(field, u"TRechNr"_s).trimmed(), &ok);
  if (!F(field, u"RechnNr"_s).trimmed().isEmpty() || (ok && trech > 1))
    return kennz == QLatin1String("r") ? QStringLiteral("Rep.-Rechn.") : QStringLiteral("Rechnung   ");
  if (!F(field, u"AuftragsNr"_s).trimmed().isEmpty()) return QStringLiteral("Auftrag    ");
  if (!F(field, u"AngebotsNr"_s).trimmed().isEmpty()) return QStringLiteral("Angebot    ");
  if (!F(field, u"GutSchrNr"_s).trimmed().isEmpty()) return QStringLiteral("Gutschrift ");
  if (kennz == QLatin1String("T")) return QStringLiteral("Tagelohn   ");
  return F(field, u"Datum"_s);
}

// Characters without a case pass unchanged. The result can be longer than the input, since one
// code may become four letters.
QString BTRList::FormulaText(const QString& formula) {
  QString t;
  t.reserve(formula.size() + 8);
  for (QChar c : formula) {
    // The codes as single bytes and as the OEM characters they read as.
    switch (c.unicode()) {
      case 185: case 0x2563: t += QStringLiteral("SQRT"); break;
      case 210: case 0x2565: t += QStringLiteral("Pi"); break;
      case 211: case 0x2559: t += QLatin1Char('D'); break;
      case 213: case 0x2552: t += QLatin1Char('W'); break;
      default: t += c;
    }
  }
  return t;
}

// Rounds to five significant digits before formatting. 1234.56 has magnitude 4, so the scale is 10
// and the value becomes 1234.6; 123456 becomes 123460 and shows as " 1,2346E+05". Infinity and NaN
// show as zero.
QString BTRList::TotalText(double value) {
  if (!std::isfinite(value)) return QStringLiteral(" 0,00");
  double v = value;
  // Zero has no logarithm, so it skips the rounding.
  if (v != 0) {
    const int magnitude = int(std::floor(std::log10(std::fabs(v)))) + 1;
    const double scale = std::pow(10.0, 5 - magnitude);
    v = std::round(v * scale) / scale;
  }
  // Tested after the rounding: 99999.6 is rounded up to 100000 and therefore takes the exponent
  // form.
  if (std::fabs(v) >= 1e5) {
    QString s = QString::number(v, 'E', 4);  // d.ddddE+xx
    s.replace(QLatin1Char('.'), QLatin1Char(','));
    return QLatin1Char(' ') + s;
  }
  return QLatin1Char(' ') + GermanFormat::FormatFixed(v, 2);
}

// The key decides the column order, normally with the sorted field in front, and the order must
// fit the stops TabStops returns for the same kind and key. A combination without a case gives an
// empty text. Ident, the account number, is filled for the kinds F, G, M, S and L alone.
TBTRLine BTRList::BuildLine(QChar kind, int key, const TFieldGetter& f, int anschrift12) {
  TBTRLine line;
  const char k = char(kind.unicode());
  // Used for documents and for the addresses under key 0; the other address keys show Bezeichn
  // whatever anschrift12 says.
  auto name = [&] { return anschrift12 == 1 ? F(f, u"Anrede"_s) : F(f, u"Bezeichn"_s); };
  switch (k) {
    case 'A':
    case 'w': {
      QString docName = name().trimmed();
      // A document without a name is listed under its customer key; either is cut to 21
      // characters.
      if (docName.isEmpty()) docName = F(f, u"KundenKey"_s).trimmed();
      docName = docName.left(21);
      const QString type = DocumentType(f);
      if (key == 5 || key == 6)
        line.Text = Join({F(f, u"Key"_s).trimmed().leftJustified(11, QLatin1Char(' ')), docName,
                          F(f, u"Strasse"_s), type});
      else if (key == 7)
        line.Text = Join({F(f, u"Baustelle"_s), F(f, u"Key"_s), docName, type});
      break;
    }
    case 'D':
    case 'K':
    case 'P':
      switch (key) {
        case 0: line.Text = Join({F(f, u"Konto"_s), name(), F(f, u"Strasse"_s), F(f, u"Ort"_s)}); break;
        case 1: line.Text = Join({F(f, u"Key"_s), F(f, u"Bezeichn"_s), F(f, u"Strasse"_s), F(f, u"Ort"_s)}); break;
        case 2: line.Text = Join({F(f, u"Strasse"_s), F(f, u"Konto"_s), F(f, u"Bezeichn"_s), F(f, u"Ort"_s)}); break;
        case 3: line.Text = Join({F(f, u"Ort"_s), F(f, u"Konto"_s), F(f, u"Bezeichn"_s), F(f, u"Strasse"_s)}); break;
      }
      break;
    case 'F':
    case 'G':
    case 'M':
    case 'S': {
      const char* konto = k == 'F' ? "F_Konto" : k == 'G' ? "G_Konto" : k == 'M' ? "M_Konto" : "L_Konto";
      if (key == 0) {
        line.Text = Join({F(f, konto), F(f, u"Key"_s), F(f, u"Bezeichn"_s), F(f, u"Bez2"_s)});
      } else if (key == 1) {
        line.Text = Join({F(f, u"Key"_s), F(f, konto), F(f, u"Bezeichn"_s), F(f, u"Bez2"_s)});
      } else if (key == 2 && k == 'M') {
        line.Text = Join({F(f, u"Lagerplatz"_s), F(f, konto), F(f, u"Key"_s), F(f, u"Bezeichn"_s)});
      } else if (key == 3 && k == 'M') {
        line.Text = Join({F(f, u"EAN"_s), F(f, konto), F(f, u"Key"_s), F(f, u"Bezeichn"_s)});
      } else if (key == WordSearchKey && (k == 'M' || k == 'S')) {
        // Both descriptions share one column here, parted by a blank, so this line has two columns
        // where the other keys have four.
        line.Text = Join({F(f, konto), F(f, u"Bezeichn"_s) + QLatin1Char(' ') + F(f, u"Bez2"_s)});
      } else {
        // Leaves before Ident is set, so an unsupported key yields neither text nor account.
        return line;
      }
      line.Ident = F(f, konto);
      break;
    }
    case 'H':
    case 'O':
      if (key == 0) line.Text = Join({F(f, u"Konto"_s), F(f, u"Bezeichnung"_s), FormulaText(F(f, u"Formel"_s))});
      else if (key == 1) line.Text = Join({F(f, u"Key"_s), F(f, u"Bezeichnung"_s), FormulaText(F(f, u"Formel"_s))});
      break;
    case 'L': {
      double total = 0;
      GermanFormat::TryStrToFloat(F(f, u"Gesamt"_s).trimmed(), total);
      if (key == 0) line.Text = Join({F(f, u"Konto"_s), F(f, u"Key"_s), F(f, u"Bezeichn"_s), TotalText(total)});
      else if (key == 1) line.Text = Join({F(f, u"Key"_s), F(f, u"Konto"_s), F(f, u"Bezeichn"_s), TotalText(total)});
      else return line;
      line.Ident = F(f, u"Konto"_s);
      break;
    }
    case 'R':
      if (key == 0 || key == 1 || key == 3) line.Text = Join({F(f, u"LagerName"_s), F(f, u"LagerNr"_s), F(f, u"L_Konto"_s)});
      else if (key == 2) line.Text = Join({F(f, u"LagerNr"_s), F(f, u"L_Konto"_s), F(f, u"LagerName"_s)});
      else if (key == 4 || key == 5) line.Text = Join({F(f, u"L_Konto"_s), F(f, u"LagerName"_s), F(f, u"LagerOrt"_s)});
      break;
    default:
      break;
  }
  // The limit counts the tabs too, so a long line loses its last columns first.
  line.Text = line.Text.left(MaxLineLength);
  return line;
}

// Stops are in units that TabPositions multiplies into pixels, and they rise strictly within a
// list. Key -1 is laid out like key 0. A leading 0 places no column, because the first piece
// starts at 0 anyway: for M under key 0 the second piece aims at 65, the third at 190, and the
// fourth lies beyond the stops. An empty list leaves TabPositions to its even spacing.
QVector<int> BTRList::TabStops(QChar kind, int key, bool fenuroMode) {
  const char k = char(kind.unicode());
  const int first = fenuroMode ? 35 : 25;
  switch (k) {
    case 'A': case 'w':
      return key == 7 ? QVector<int>{75, 120, 242} : QVector<int>{49, 138, 252};
    case 'D': case 'K': case 'P':
      if (key == -1 || key == 0) return {first, 130, 240};
      if (key == 1) return {first, 140, 240};
      if (key == 2 || key == 3) return {120, 145, 185, 270};
      return {};
    case 'F': case 'G': case 'S':
      if (key == -1 || key == 0) return {0, 65, 190};
      if (key == 1) return {0, 135, 200};
      if (key == 99) return {0, 65};
      return {};
    case 'H': case 'O':
      return {30, 100, 150};
    case 'L':
      if (key == -1 || key == 0) return {0, 35, 120, 200};
      if (key == 1) return {0, 90, 120, 200};
      return {};
    case 'M':
      switch (key) {
        case -1: case 0: return {0, 65, 190};
        case 1: return {0, 135, 200};
        case 2: return {0, 65, 170};
        case 3: return {0, 50, 100, 180};
        case 99: return {0, 65};
        default: return {};
      }
    case 'R':
      if (key >= -1 && key <= 5) return {0, 100, 150};
      return {};
    default:
      return {};
  }
}

// The widths are the pixel widths of a line's pieces, the result their left edges. Each piece
// after the first goes to the nearest stop that leaves the room after its predecessor. With unit
// 1, a room of 2 and stops 0, 65, 190, a first piece 63 wide puts the second at 65, but one 64
// wide pushes it to 190.
QVector<int> BTRList::TabPositions(const QVector<int>& widths, const QVector<int>& stops, double unit) {
  QVector<int> pos;
  int x = 0;
  // Spacing for pieces past the last stop: the last stop divided by the number of stops, a leading
  // 0 included, so 0, 65, 190 gives 63.
  const int gap = stops.isEmpty() ? int(32 * unit) : std::max(1, int(std::lround(stops.back() * unit / std::max<qsizetype>(1, stops.size()))));
  // A piece that ends right before a stop would touch the next piece: the stop it goes to
  // leaves at least this much room after it (half a character).
  const int room = std::max(2, int(std::lround(TabMinimumGap * unit)));
  for (int i = 0; i < widths.size(); ++i) {
    if (i > 0) {
      const int from = x + room;
      int next = -1;
      // Taking the first stop that fits is right only because the stops rise, which TabStopsValid
      // checks.
      for (int s : stops) {
        const int px = int(std::lround(s * unit));
        if (px >= from) {
          next = px;
          break;
        }
      }
      // Rounds up to the next multiple of the gap: with a gap of 63, a piece that may start from
      // 232 lands on 252.
      if (next < 0) next = ((from + gap - 1) / gap) * gap;
      x = next;
    }
    pos.append(x);
    x += widths[i];
  }
  return pos;
}

// An empty name means the kind has no such key; the range checks also keep the key from reading
// outside the name arrays.
QString BTRList::KeyField(QChar kind, int key) {
  const char k = char(kind.unicode());
  switch (k) {
    case 'A': case 'w':
      return key == 5 ? QStringLiteral("KundenKey") : key == 6 ? QStringLiteral("Key")
             : key == 7 ? QStringLiteral("Baustelle") : QString();
    case 'D': case 'K': case 'P': {
      static const char* f[] = {"Konto", "Key", "Strasse", "Ort"};
      return key >= 0 && key <= 3 ? QString::fromLatin1(f[key]) : QString();
    }
    case 'F': return key == 0 ? QStringLiteral("F_Konto") : key == 1 ? QStringLiteral("Key") : QString();
    case 'G': return key == 0 ? QStringLiteral("G_Konto") : key == 1 ? QStringLiteral("Key") : QString();
    case 'H': case 'O': case 'L':
      return key == 0 ? QStringLiteral("Konto") : key == 1 ? QStringLiteral("Key") : QString();
    case 'M': {
      static const char* f[] = {"M_Konto", "Key", "Lagerplatz", "EAN"};
      return key >= 0 && key <= 3 ? QString::fromLatin1(f[key]) : QString();
    }
    case 'R': {
      static const char* f[] = {"LAGERNR", "L_Konto", "LAGERKEY", "L_Konto", "LAGERORT", "LAGERNAME"};
      return key >= 0 && key <= 5 ? QString::fromLatin1(f[key]) : QString();
    }
    case 'S': return key == 0 ? QStringLiteral("L_Konto") : key == 1 ? QStringLiteral("Key") : QString();
    default: return QString();
  }
}

// Addresses use their kind letter as the KZ value. H and O take it from the caller, since their
// letter need not be the stored one: Filter expects KZ "F" for O. The other kinds have no prefix.
QVector<QPair<QString, QString>> BTRList::KeyPrefix(QChar kind, int key, QChar kindFilter) {
  if (IsAddress(kind)) return {{QStringLiteral("KZ"), QString(kind)}};
  if (IsFormula(kind))
    return {{QStringLiteral("KZ"), kindFilter.isNull() ? QString() : QString(kindFilter)}};
  return {};
}

// A mismatch in a field that bounds the key range answers frStop, as the records behind it in key
// order cannot match either. A mismatch in a field outside the key answers frSkip, because a later
// record may still fit.
BTRList::TFilterResult BTRList::Filter(QChar kind, int key, const TFieldGetter& f, QChar kindFilter,
                                       const QString& searchKey, bool techniciansOnly) {
  const char k = char(kind.unicode());
  switch (k) {
    case 'A':
      return F(f, u"KennZ"_s) == QLatin1String("T") ? frSkip : frAccept;
    case 'w':
      return F(f, u"KennZ"_s) == QString(kindFilter) ? frAccept : frSkip;
    case 'D': case 'K': case 'P':
      if (F(f, u"KZ"_s) != QString(kind)) return frStop;
      // MArt is not part of the prefix, so a P record of another sort is passed over and the
      // reading goes on.
      if (k == 'P' && techniciansOnly && F(f, u"MArt"_s).trimmed().toUpper() != QLatin1String("M"))
        return frSkip;
      return frAccept;
    case 'H':
      return F(f, u"KZ"_s) == QLatin1String("H") ? frAccept : frStop;
    case 'O':
      return F(f, u"KZ"_s) == QLatin1String("F") ? frAccept : frStop;
    case 'R': {
      const QString field = KeyField(kind, key);
      if (field.isEmpty()) return frStop;
      // The whole field has to equal the search key, blanks at either end aside; a mere beginning
      // does not count.
      return F(f, field.toLatin1().constData()).trimmed() == searchKey.trimmed() ? frAccept : frStop;
    }
    default:
      return frAccept;
  }
}

// The part before the first bar is the key to start from, the rest are words to look for:
// "abc|rohr|25" gives TreeKey "ABC" and the words "ROHR" and "25". Everything is upper-cased
// because Matches compares case-sensitively.
BTRList::TWordSearch BTRList::ParseSearch(const QString& searchKey) {
  TWordSearch s;
  // A trailing bar means the next word is still to come, so Run keeps its default and the rest
  // stays unset.
  if (searchKey.isEmpty() || searchKey.endsWith(QLatin1Char('|'))) return s;
  const QString key = searchKey.toUpper();
  s.Run = true;
  const int bar = int(key.indexOf(QLatin1Char('|')));
  if (bar < 0) {
    s.TreeKey = key;
    return s;
  }
  s.TreeKey = key.left(bar);
  const QStringList parts = key.mid(bar + 1).split(QLatin1Char('|'));
  for (const QString& p : parts) {
    // Empty words from doubled bars count towards the five as well; Matches ignores them.
    if (s.Words.size() == 5) break;
    s.Words.append(p.left(255));
  }
  return s;
}

// Every word must occur, in whatever order and also inside other words. The caller passes the text
// already in upper case. Without words, each text matches.
bool BTRList::Matches(const QString& upperText, const QStringList& words) {
  for (const QString& w : words)
    if (!w.isEmpty() && !upperText.contains(w)) return false;
  return true;
}

namespace BTRList {

// Equal neighbours are refused as well as falling ones; an empty list is valid.
bool TabStopsValid(const QVector<int>& stops) {
  for (int i = 0; i < stops.size(); ++i) {
    if (stops[i] < 0) return false;
    if (i > 0 && stops[i] <= stops[i - 1]) return false;
  }
  return true;
}

void TMarks::Clear() {
  FPositions.clear();
  CopyToArray();
}

// Merges the selection of the rows shown into the marks. Positions not in the list keep their
// marks, so marks survive leafing to another page. Returns true when marks had to be dropped.
bool TMarks::Collect(const QVector<int32_t>& positions, const QVector<bool>& selected) {
  for (int i = 0; i < positions.size(); ++i) {
    // A row without an entry in selected counts as unselected and loses its mark.
    const bool on = i < selected.size() && selected[i];
    const int at = int(FPositions.indexOf(positions[i]));
    if (on && at < 0) FPositions.append(positions[i]);
    else if (!on && at >= 0) FPositions.removeAt(at);
  }
  const bool tooMany = FPositions.size() > MaxMarks;
  // New marks are appended, so the cut drops the latest ones. It must come before CopyToArray,
  // which writes to the array without a range check.
  if (tooMany) FPositions.resize(MaxMarks);
  CopyToArray();
  return tooMany;
}

void TMarks::CopyToArray() {
  // Clearing first leaves zeros behind the last mark when the list has become shorter.
  FArray.fill(0);
  FCount = int(FPositions.size());
  for (int i = 0; i < FCount; ++i) FArray[size_t(i)] = FPositions[i];
}

// A button other than the left one returns the defaults. With a modifier held, the press only
// collects marks; a plain press in a multi-select list forgets them.
TPressAction PressAction(bool leftButton, bool modifiers, bool multiSelect, bool doubleClick, int row,
                         int lastRow) {
  TPressAction a;
  if (!leftButton) return a;
  if (modifiers) {
    a.CollectOnly = true;
    a.FireMouseDown = false;
    return a;
  }
  a.ForgetMarks = multiSelect;
  // Dragging starts only from the first or last row, where TDragScroll can scroll. The check for
  // row >= 0 keeps an empty list, with row and lastRow both -1, from counting as a hit.
  a.StartDrag = !doubleClick && row >= 0 && (row == 0 || row == lastRow);
  return a;
}

// In a list of one row both flags are set, so the drag can scroll either way.
void TDragScroll::Start(int row, int lastRow, int y) {
  FOnFirst = row == 0;
  FOnLast = row >= 0 && row == lastRow;
  FActive = FOnFirst || FOnLast;
  FStartY = y;
}

// Compares with the height of the press, not with the previous move, so the step repeats for every
// call while the pointer stays beyond it. At the starting height nothing scrolls.
TDragScroll::TStep TDragScroll::Move(int y) const {
  if (!FActive) return dsNone;
  if (FOnFirst && y < FStartY) return dsUp;
  if (FOnLast && y > FStartY) return dsDown;
  return dsNone;
}

// Subclasses of QListView pass too. The source is null when a drag comes from another application,
// and such a drop is refused.
bool AcceptsDropFrom(const QObject* source) { return source && source->inherits("QListView"); }

}  // namespace BTRList
