/*
 * Holds the per-kind rules of the search dialogs as plain functions without widgets or file
 * access. A one-letter kind selects the layout and the fields that become results. Record values
 * come in through a getter the caller supplies, so the same rules work on whichever control holds
 * the record, which must be read before the call. Results are written into the caller's
 * TSearchDialogCall, and a kind may leave some members untouched, so old values have to be cleared
 * beforehand. The VAT calculation additionally depends on the global rates in BTRVI.
 */
#include "SearchLogic.h"

#include "BTRVIParams.h"
#include "TVAFieldCodec.h"

namespace SearchLogic {

// A field's place in the list is its search key number: for M, 0 is the number, 1 the search term,
// 2 the storage place and 3 the EAN. Reordering the entries would make the dialog search on the
// wrong key.
TKindLayout Layout(QChar kind, bool nurMonteure) {
  TKindLayout l;
  // The two numbers are the field's width in pixels and its longest input; addresses and F take
  // account numbers of 10 characters, while M, S and G take 15.
  const TSearchField number10{QStringLiteral("Kontonr.:"), 80, 10};
  const TSearchField number15{QStringLiteral("Kontonr.:"), 115, 15};
  const TSearchField key{QStringLiteral("Suchbegriff:"), 220, 30};
  const QVector<TSearchField> address{number10, key, {QStringLiteral("Straße:"), 220, 30}, {QStringLiteral("PLZ/Ort:"), 220, 30}};
  l.Valid = true;
  switch (kind.unicode()) {
    case 'D':
      l = {true, QStringLiteral("Kundenadressen suchen"), 3, QStringLiteral("DEBS"), QLatin1Char('D'), address};
      break;
    case 'K':
      l = {true, QStringLiteral("Lieferantenadressen suchen"), 4, QStringLiteral("KRES"), QLatin1Char('K'), address};
      break;
    case 'P':
      // The caption names what the list holds: technicians only, or all staff.
      l = {true, nurMonteure ? QStringLiteral("Monteur suchen") : QStringLiteral("Personaladressen suchen"), 5,
           QStringLiteral("PERS"), QLatin1Char('P'), address};
      break;
    case 'M':
      l = {true, QStringLiteral("Material suchen"), 6, QStringLiteral("MATS"), QLatin1Char('M'),
           {number15, key, {QStringLiteral("Lagerplatz:"), 80, 10}, {QStringLiteral("EAN-Nummer:"), 115, 15}}};
      break;
    case 'S':
      l = {true, QStringLiteral("Leistung suchen"), 9, QStringLiteral("LEIS"), QLatin1Char('S'), {number15, key}};
      break;
    case 'G':
      l = {true, QStringLiteral("Geräte suchen"), 13, QStringLiteral("GERS"), QLatin1Char('G'), {number15, key}};
      break;
    case 'F':
      l = {true, QStringLiteral("Fremdleistungen suchen"), 15, QStringLiteral("FRMS"), QLatin1Char('F'), {number10, key}};
      break;
    case 'L':
      // The list kind is R although the kind letter is L, and there are no search fields because
      // the article is given by the caller.
      l = {true, QStringLiteral("Lager suchen"), 8, QStringLiteral("LAGS"), QLatin1Char('R'), {}};
      break;
    default:
      // Undoes the Valid set before the switch, so an unknown letter yields an empty, invalid
      // layout.
      l = {};
      break;
  }
  return l;
}

void ClearResults(TSearchDialogCall& call) {
  call.ResultKey.clear();
  // For L these two carry the caller's article into the search and must not be lost.
  if (call.SuchKZ != QLatin1Char('L')) {
    call.ResultNumber.clear();
    call.ResultText.fill(QString());
  }
  call.ResultPayment.clear();
  call.ResultDueDays = 0;
  call.ResultKennung.clear();
  call.ResultPosition = 0;
}

// Slot numbers in ResultText depend on the kind: Bezeichn is in slot 2 for addresses but in slot 1
// for M, S, G and F. Callers read by slot, so names may be appended but not moved.
void FillResults(QChar kind, const TFieldGetter& f, int32_t position, TSearchDialogCall& call) {
  // Filling starts at slot 1 and slot 0 is left alone, so 13 slots hold at most 12 names, which F
  // uses up. An empty name clears its slot, whereas slots past the end of the list keep their old
  // content: P writes 1 to 5 and leaves 6 to 12.
  auto texts = [&](std::initializer_list<const char*> names) {
    int i = 1;
    for (const char* n : names) {
      call.ResultText[size_t(i)] = n && *n ? f(QString::fromLatin1(n)) : QString();
      ++i;
    }
  };
  // A string of one zero character, not an empty string: its length is 1, which differs from the
  // empty mark a K record without KreKennung gives.
  const QString nul(QChar(0));
  switch (kind.unicode()) {
    case 'D':
    case 'K': {
      call.ResultNumber = f(QStringLiteral("Konto"));
      call.ResultKey = f(QStringLiteral("Key"));
      // K has no discounts or hourly wage, so four empty names hold slots 7 to 10 and keep
      // Postfach in slot 11 for both kinds.
      if (kind == QLatin1Char('D'))
        texts({"Anrede", "Bezeichn", "Branche", "Strasse", "Ort", "Telefon", "Rabatt1", "Rabatt2", "Rabatt3",
               "KundenStdLohn", "Postfach"});
      else
        texts({"Anrede", "Bezeichn", "Branche", "Strasse", "Ort", "Telefon", "", "", "", "", "Postfach"});
      call.ResultPayment = f(kind == QLatin1Char('D') ? QStringLiteral("Zahlung") : QStringLiteral("KZahlung"));
      double days = 0;
      // Fractions are cut off, so 14.9 gives 14 days; text that is not a number gives 0.
      call.ResultDueDays = TVAFieldCodec::ParseNumber(f(QStringLiteral("Faellig")), days) ? int(days) : 0;
      if (kind == QLatin1Char('D')) {
        call.ResultKennung = nul;
      } else {
        const QString mark = f(QStringLiteral("KreKennung")).trimmed();
        call.ResultKennung = mark.left(1);
      }
      break;
    }
    case 'P':
      call.ResultNumber = f(QStringLiteral("Konto"));
      call.ResultKey = f(QStringLiteral("Key"));
      texts({"Anrede", "Bezeichn", "Strasse", "Ort", "Telefon"});
      call.ResultKennung = nul;
      break;
    case 'M':
      call.ResultNumber = f(QStringLiteral("M_Konto"));
      call.ResultKey = f(QStringLiteral("Key"));
      texts({"Bezeichn", "Bez2", "Bez3", "Gruppe", "Verkauf", "Einkauf", "ErloesKto", "Preiseinheit", "Einheit",
             "Warengr", "Rabattgr"});
      call.ResultKennung = nul;
      break;
    case 'S':
      call.ResultNumber = f(QStringLiteral("L_Konto"));
      call.ResultKey = f(QStringLiteral("Key"));
      texts({"Bezeichn", "Bez2", "Einheit", "Gruppe", "Zeit1", "Netto1", "Netto2", "Netto3", "Netto4", "Netto5", "VK"});
      call.ResultKennung = nul;
      break;
    case 'G':
      call.ResultNumber = f(QStringLiteral("G_Konto"));
      call.ResultKey = f(QStringLiteral("Key"));
      texts({"Bezeichn", "Bez2"});
      call.ResultKennung = nul;
      break;
    case 'F':
      call.ResultNumber = f(QStringLiteral("F_Konto"));
      call.ResultKey = f(QStringLiteral("Key"));
      texts({"Bezeichn", "Bez2", "LTEXT01", "LTEXT02", "LTEXT03", "LTEXT04", "LTEXT05", "LTEXT06", "LTEXT07",
             "LTEXT08", "LTEXT09", "LTEXT10"});
      call.ResultKennung = nul;
      break;
    case 'L':
      call.ResultNumber = f(QStringLiteral("LAGERNR"));
      call.ResultKey = f(QStringLiteral("L_KONTO"));
      // Of the kinds here, L alone returns the record position; the others leave ResultPosition as
      // it was.
      call.ResultPosition = position;
      break;
    default:
      break;
  }
}

void FillExternResults(const TFieldGetter& f, TSearchDialogCall& call) {
  call.ResultNumber = f(QStringLiteral("Konto"));
  call.ResultKey = f(QStringLiteral("Key"));
}

// Empty fields still give a line, so the block keeps its shape: seven lines for K and P, eight for
// D.
QVector<TDetailLine> AddressDetail(QChar kind, const TFieldGetter& f) {
  QVector<TDetailLine> lines;
  for (const char* n : {"Anrede", "Bezeichn", "Branche", "Strasse", "Ort", "Telefon", "Ansprech"})
    lines.push_back({f(QString::fromLatin1(n)).trimmed(), false});
  if (kind == QLatin1Char('D')) {
    // The comparison is exact after trimming, so "true" or "1" does not count. The red internal
    // note replaces the remark here, while CustomerDetail can show both.
    if (f(QStringLiteral("I_Hinweis")).trimmed() == QLatin1String("True"))
      lines.push_back({f(QStringLiteral("Interner_Hinweis")).trimmed(), true});
    else
      lines.push_back({f(QStringLiteral("Bemerkung")).trimmed(), false});
  }
  return lines;
}

QVector<TDetailLine> CustomerDetail(const TFieldGetter& f) {
  QVector<TDetailLine> lines;
  // onlyFilled drops a line whose trimmed text is empty. Seven fields are added without it, so a
  // customer has at least seven lines, and a set I_Hinweis adds its red line even when the note is
  // empty.
  auto add = [&](const char* n, bool onlyFilled, bool red = false) {
    const QString t = f(QString::fromLatin1(n)).trimmed();
    if (!onlyFilled || !t.isEmpty()) lines.push_back({t, red});
  };
  add("Konto", false);
  add("Key", false);
  add("Anrede", false);
  add("Bezeichn", false);
  add("Branche", true);
  add("Postfach", true);
  add("Strasse", false);
  add("Ort", false);
  add("Telefon", false);
  add("Ansprech", true);
  add("Telefon1", true);
  if (f(QStringLiteral("I_Hinweis")).trimmed() == QLatin1String("True")) add("Interner_Hinweis", false, true);
  add("Bemerkung", true);
  add("Bemerkung1", true);
  return lines;
}

double WithVat(double price, const QString& vatCode) {
  if (price == 0) return 0;
  bool ok = false;
  int code = vatCode.trimmed().toInt(&ok);
  // The code becomes an index into the rate table, so empty, non-numeric and out-of-range codes
  // fall back to 1. With 19 percent stored for code 1, a price of 100 and code "7" gives 100 + 100
  // × 19 × 0.01 = 119.
  if (!ok || code < 1 || code > 5) code = 1;
  return price + price * BTRVI::MwStSaetze[size_t(code)] * 0.01;
}

bool BeepAfterSeek(int key, const QString& typed, bool found, const QString& foundField) {
  // Empty input asks for nothing, so it stays silent even when no record was found.
  if (typed.isEmpty()) return false;
  if (!found) return true;
  // A field shorter than the typed text is compared whole and therefore differs. On key 1, "mei"
  // against "Meier" compares "Mei" without case and stays silent; on key 0, "a1" against "A100"
  // beeps because case counts there.
  const QString head = foundField.left(typed.size());
  const Qt::CaseSensitivity cs = key >= 1 && key <= 3 ? Qt::CaseInsensitive : Qt::CaseSensitive;
  return head.compare(typed, cs) != 0;
}

}  // namespace SearchLogic
