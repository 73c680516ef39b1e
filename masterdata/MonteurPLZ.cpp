/*
 * Checks, stores and matches the postcode areas of technicians and finds who covers a postcode.
 * New areas come in through AddArea, which looks for a duplicate, has CheckPostcodeAreaText judge
 * the form and only then appends. FindMonteur reads the table from the first record and lets
 * AreaMatches decide on each record that has an account and an area. The table belongs to the
 * caller, and both ways switch its filter off and leave it off.
 */
#include "MonteurPLZ.h"

#include "BTRVTables.h"

namespace {

// Compares with '0' to '9' because QChar::isDigit would also accept the digits of other scripts.
// Empty text gives false.
bool AllDigits(const QString& text) {
  if (text.isEmpty()) return false;
  for (QChar c : text)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

QString TrimRight(const QString& text) {
  int n = text.size();
  while (n > 0 && text[n - 1] == QLatin1Char(' ')) --n;
  return text.left(n);
}

}  // namespace

bool TMonteurPLZLogic::IsFiveDigits(const QString& text) { return text.size() == 5 && AllDigits(text); }

QString TMonteurPLZLogic::CheckPostcodeAreaText(const QString& text) {
  if (text.isEmpty()) return QStringLiteral("Keine Daten vorhanden.");
  const QString bad = QStringLiteral("Fehlerhafte Daten.");
  // Only the three forms the look-up can match are accepted: "*" alone, a "*" inside the
  // digits or a range with a "*" would be stored and then never match any postcode.
  if (text.size() == 11) {
    if (text[5] != QLatin1Char('-') || !AllDigits(text.left(5)) || !AllDigits(text.mid(6))) return bad;
    if (text.left(5) == text.mid(6)) return bad;
    return {};
  }
  if (IsFiveDigits(text)) return {};
  // Two to five characters mean one to four digits before the star: "2109*" passes, while "21095*"
  // has six characters and is refused.
  if (text.size() >= 2 && text.size() <= 5 && text.endsWith(QLatin1Char('*')) && AllDigits(text.chopped(1)))
    return {};
  return bad;
}

bool TMonteurPLZLogic::AreaMatches(const QString& stored, const QString& postcode) {
  bool ok = false;
  // Ranges and prefixes compare as decimal numbers, so "01067" counts as 1067 on both sides. A
  // postcode that is no number matches nothing, not even an identical stored text.
  const int p = postcode.toInt(&ok);
  if (!ok) return false;
  const QString a = TrimRight(stored);
  const int star = a.indexOf(QLatin1Char('*'));
  if (a.size() == 5 && star < 0) return a == postcode;
  if (a.size() == 11) {
    bool okLow = false, okHigh = false;
    const int low = a.left(5).toInt(&okLow);
    const int high = a.mid(6).toInt(&okHigh);
    return okLow && okHigh && AllDigits(a.left(5)) && AllDigits(a.mid(6)) && low <= p && p <= high;
  }
  if (a.size() < 6 && star >= 1) {
    QString rest = a;
    rest.remove(star, 1);
    bool okLow = false, okHigh = false;
    // Filling up with 0 and with 9 turns the prefix into its range: "21*" leaves "21", giving
    // 21000 and 21999, so 21500 matches and 22000 does not.
    const int low = rest.leftJustified(5, QLatin1Char('0'), true).toInt(&okLow);
    const int high = rest.leftJustified(5, QLatin1Char('9'), true).toInt(&okHigh);
    return okLow && okHigh && AllDigits(rest) && low <= p && p <= high;
  }
  return false;
}

void TMonteurPLZLogic::DesignPostcodeTable(btrv::TBTRVTable& table) {
  using namespace btrv;
  table.SetTableName(QStringLiteral("KZ_PLM_1.DAT"));
  table.BTRVFields().Add(QStringLiteral("Konto"), btString, 15);
  table.BTRVFields().Add(QStringLiteral("PLZData"), btString, 11);
  const TBTIIndexFlags flags{Modifiable, CaseInsensitive};
  table.IndexDefs().AddSegment(QStringLiteral("Key0"), 0, flags, QStringLiteral("Konto"), 0, 0);
  table.IndexDefs().AddSegment(QStringLiteral("Key0"), 0, flags, QStringLiteral("PLZData"), 0, 0);
}

QString TMonteurPLZLogic::AddArea(btrv::TBTRVTable& postcodes, const QString& account, const QString& text) {
  const QString area = text.trimmed();
  if (!area.isEmpty()) {
    postcodes.SetFiltered(false);
    postcodes.SetIndexName(postcodes.IndexDefs().IndexNameByNumber(0));
    // The duplicate look-up runs before the form check, so a text already stored is reported as
    // existing whatever its form.
    if (postcodes.GetEqual({account, area})) return QStringLiteral("Dieser Eintrag existiert bereits.");
  }
  const QString problem = CheckPostcodeAreaText(area);
  if (!problem.isEmpty()) return problem;
  postcodes.Append();
  postcodes.FieldByName(QStringLiteral("Konto")).SetAsString(account);
  postcodes.FieldByName(QStringLiteral("PLZData")).SetAsString(area);
  postcodes.Post();
  return {};
}

TMonteurPLZLogic::TResult TMonteurPLZLogic::FindMonteur(btrv::TBTRVTable& postcodes, const QString& postcode,
                                                        bool showMessages, bool dialogSuppressed) const {
  TResult r;
  postcodes.SetFiltered(false);
  for (postcodes.First(); !postcodes.Eof(); postcodes.Next()) {
    const QString account = postcodes.FieldByName(QStringLiteral("Konto")).AsString().trimmed();
    const QString area = postcodes.FieldByName(QStringLiteral("PLZData")).AsString();
    if (account.isEmpty() || area.trimmed().isEmpty()) continue;
    // A technician holding both "20*" and "20095" is listed once for 20095, so Count stays 1 and
    // no choice is needed.
    if (AreaMatches(area, postcode) && !r.Accounts.contains(account)) r.Accounts << account;
  }
  r.Count = static_cast<int>(r.Accounts.size());
  if (r.Count == 1) {
    r.Account = r.Accounts.front();
  } else if (r.Count > 1 && !dialogSuppressed) {
    QStringList lines;
    for (const QString& a : r.Accounts) lines << (DescribeTechnician ? DescribeTechnician(a) : a);
    const QString caption = QStringLiteral("Monteurliste (%1) für PLZ %2").arg(r.Count).arg(postcode);
    const QString chosen = ChooseTechnician ? ChooseTechnician(lines, caption) : QString();
    // The account is what stands before the first colon of the chosen line, so DescribeTechnician
    // must put it there. A closed dialog gives an empty Account while Count keeps the number
    // found.
    r.Account = chosen.section(QLatin1Char(':'), 0, 0).trimmed();
  } else if (r.Count > 1 && showMessages) {
    r.Message = QStringLiteral("Es wurde mehr als ein Monteur für diese PLZ gefunden.");
  } else if (r.Count == 0 && showMessages) {
    r.Message = QStringLiteral("Es wurde kein Monteur für diese PLZ gefunden.");
  }
  return r;
}
