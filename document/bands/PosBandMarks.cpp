/*
 * Maps status numbers, menu captions, units and typed keys to plain result values. A click on the
 * status menu runs through StatusFromCaption to a number, and StatusLook turns that number into
 * instructions for the controls. The functions keep no state between calls, so they can be called
 * in any order.
 */
#include "PosBandMarks.h"

namespace PosBandMarks {

// Known is set before the switch, and the default branch drops it again by returning a fresh
// struct. Status 0 returns early and so leaves Height32 false; the other known values break out
// and get it. Status 4 names no Total, which therefore stays Unchanged.
TStatusLook StatusLook(int status) {
  TStatusLook l;
  l.Known = true;
  switch (status) {
    case 0:
      l.Total = TShow::Shown;
      l.EpLabel = TEpLabel::Freed;
      l.UnitPriceShown = true;
      return l;
    case 2:
      l.Marker = QStringLiteral("Menge/Einheit");
      l.Total = TShow::Hidden;
      l.EpLabel = TEpLabel::Created;
      break;
    case 3:
      l.Marker = QStringLiteral("alternativ");
      l.Total = TShow::Hidden;
      l.EpLabel = TEpLabel::EP;
      break;
    case 4:
      l.Marker = QStringLiteral("Lohn/Mat. getrennt");
      l.EpLabel = TEpLabel::Created;
      break;
    case 5:
      l.Marker = QStringLiteral("pauschal");
      l.Total = TShow::Shown;
      l.EpLabel = TEpLabel::Freed;
      break;
    case 7:
      l.Marker = QStringLiteral("eventual");
      l.Total = TShow::Hidden;
      l.EpLabel = TEpLabel::EP;
      break;
    default:
      return {};
  }
  l.Height32 = true;
  return l;
}

QStringList StatusCaptions() {
  return {QStringLiteral("Menge/Einheit"), QStringLiteral("Lohn/Material getrennt"), QStringLiteral("alternativ"),
          QStringLiteral("eventual"),      QStringLiteral("pauschal"),               QStringLiteral("rücksetzen")};
}

// "&" marks the shortcut letter in a menu text and is removed before comparing. The texts must
// equal those of StatusCaptions: "Lohn/Material getrennt" gives 4, while the shorter marker
// wording of StatusLook would give 0.
int StatusFromCaption(const QString& caption) {
  QString c = caption;
  c.remove(QLatin1Char('&'));
  if (c == QLatin1String("Menge/Einheit")) return 2;
  if (c == QLatin1String("alternativ")) return 3;
  if (c == QLatin1String("pauschal")) return 5;
  if (c == QLatin1String("eventual")) return 7;
  if (c == QLatin1String("Lohn/Material getrennt")) return 4;
  return 0;
}

// A number that already starts with "N" is returned as it is, yet Changed is true, so the mark is
// still set. "123456789" (9 characters) becomes "N123456789"; with 10 characters the number stays
// and the warning is filled.
TSupplement MarkSupplement(const QString& number) {
  TSupplement s;
  if (number.isEmpty()) return s;
  s.Changed = true;
  s.Number = number;
  if (!number.startsWith(QLatin1Char('N'))) {
    if (number.size() > 9)
      s.Warning = QStringLiteral("Die Positionsnummer ist zu lang.\r\nEs wird kein \"N\" vorangestellt.");
    else
      s.Number = QLatin1Char('N') + number;
  }
  return s;
}

bool CanUnmarkSupplement(const QString& number, bool setHere, bool numberSilver) {
  return !number.isEmpty() && (number.startsWith(QLatin1Char('N')) || setHere || numberSilver);
}

TNumberColours NumberColours(bool writtenOut, bool numberedWrittenOut, bool supplement, int aufmassMobil) {
  // Later assignments win: with supplement true and aufmassMobil 1 the background is cyan, not
  // silver. Bold depends on writtenOut as well, so numberedWrittenOut alone changes nothing.
  TNumberColours c;
  c.Text = QColor(Qt::black);
  c.Background = QColor(Qt::white);
  if (writtenOut) {
    c.Text = QColor(Qt::blue);
    c.Bold = numberedWrittenOut;
  }
  if (supplement) c.Background = QColor(0xC0, 0xC0, 0xC0);
  if (aufmassMobil == 1) c.Background = QColor(Qt::cyan);
  return c;
}

// An empty unit is treated as a blank, the first character of the list. Just the first letter
// counts: "kg" becomes "K" and gets three decimals, "m" gets two.
QString QuantityMask(const QString& unit) {
  const QChar first = unit.isEmpty() ? QLatin1Char(' ') : unit.at(0).toUpper();
  static const QString threeDecimals = QStringLiteral(" %CGKT");
  return threeDecimals.contains(first) ? QStringLiteral("#,###,###.###") : QStringLiteral("#,###,###.##");
}

// The range test admits the plain digits 0 to 9, so the subtraction stays within 0 to 9: "7" gives
// 7, "0" gives 10.
std::optional<int> UnitNumberFromKey(QChar typed, int caret) {
  if (caret != 0 || typed < QLatin1Char('0') || typed > QLatin1Char('9')) return std::nullopt;
  const int n = typed.unicode() - '0';
  return n == 0 ? 10 : n;
}

QString ArticleCaption(const QString& kennung, const QString& posKonto) {
  const QString k = kennung.trimmed().toUpper();
  const QString konto = posKonto.trimmed();
  if (k == QLatin1String("F")) return QStringLiteral("Frm.-Nr: ") + konto;
  if (k == QLatin1String("G")) return QStringLiteral("Ger.-Nr: ") + konto;
  if (k == QLatin1String("L")) return QStringLiteral("Lohn.-Nr: ") + konto;
  if (k == QLatin1String("M")) return QStringLiteral("Mat.-Nr: ") + konto;
  if (k == QLatin1String("S")) return QStringLiteral("Lei.-Nr: ") + konto;
  return QStringLiteral("manuell");
}

// The cut is at the first colon, so "Mat.-Nr: 47:11" yields "47:11". A caption without a colon,
// such as "manuell", comes back whole.
QString CopyMenuValue(const QString& caption) {
  QString c = caption;
  c.remove(QLatin1Char('&'));
  const int colon = int(c.indexOf(QLatin1Char(':')));
  return colon < 0 ? c : c.mid(colon + 1).trimmed();
}

QStringList QuantityMenuItems(const QString& kennung, const QString& posKonto, const QString& unit) {
  if (unit.trimmed() == QLatin1String("%")) return {};
  QStringList items{QStringLiteral("Teilmengen"), QStringLiteral("Manuelle Kalkulation")};
  if (kennung.trimmed().toUpper() == QLatin1String("M") && !posKonto.trimmed().isEmpty())
    items << QStringLiteral("Lieferantenpreise");
  items << QStringLiteral("Kalk.-Gruppe");
  return items;
}

TStoreAsKey StoreAsKey(bool reReadOk, int32_t recordPosition, const TStoreAsKey& record, const TStoreAsKey& remembered) {
  TStoreAsKey k = reReadOk ? record : remembered;
  // Runs after the choice of key, so the placeholder replaces the number from either source.
  if (recordPosition <= 0) k.PosNr = QStringLiteral("99999999");
  if (k.Kennung.isNull()) k.Kennung = QLatin1Char(' ');
  return k;
}

QStringList StoreAsNetFields(bool material) {
  if (material) return {QStringLiteral("NETTO11"), QStringLiteral("NETTO21")};
  return {QStringLiteral("NETTO11"), QStringLiteral("NETTO21"), QStringLiteral("NETTO31"), QStringLiteral("NETTO41"),
          QStringLiteral("NETTO51")};
}

}  // namespace PosBandMarks
