/*
 * Decides which journal entries belong to a list and where reading starts. PositionStart uses only
 * the lower bound that fits the sort order to skip ahead; Passes then checks every criterion on
 * each entry, so the start position never has to be exact.
 */
#include "JournalSelection.h"

#include "TVAccess.h"

namespace {

// A bound of "0" counts as no date, like a blank one.
bool DateGiven(const QString& bound) {
  const QString t = bound.trimmed();
  return !t.isEmpty() && t != QLatin1String("0");
}

// Value within [from, to], each bound only when given.
bool InRange(const QString& value, const QString& from, const QString& to) {
  // Bounds are inclusive and compared as text, character by character.
  const QString v = value.trimmed();
  if (!from.trimmed().isEmpty() && QString::compare(v, from.trimmed(), Qt::CaseSensitive) < 0) return false;
  if (!to.trimmed().isEmpty() && QString::compare(v, to.trimmed(), Qt::CaseSensitive) > 0) return false;
  return true;
}

}  // namespace

void TJournalSelection::SetCostCentreFilter(const QString& typed) {
  // Typed "100;200" becomes ";100;200;", so that centre 10, looked up as ";10;", does not match
  // inside 100.
  CostCentreFilter = typed.isEmpty() ? QString() : QLatin1Char(';') + typed + QLatin1Char(';');
}

bool TJournalSelection::AnyRange() const {
  return !CustomerFrom.trimmed().isEmpty() || !CustomerTo.trimmed().isEmpty() || !NumberFrom.trimmed().isEmpty() ||
         !NumberTo.trimmed().isEmpty() || DateGiven(DateFrom) || DateGiven(DateTo);
}

bool TJournalSelection::Passes(const TJournalRecord& e) const {
  if (!CostCentreFilter.isEmpty()) {
    // An entry without a cost centre is looked up as ";;" and passes only if the filter holds an
    // empty item, as in "100;;200".
    const QString centre = e.Kostenstelle == 0 ? QString() : QString::number(e.Kostenstelle);
    if (!CostCentreFilter.contains(QLatin1Char(';') + centre + QLatin1Char(';'))) return false;
  }
  if (!InRange(e.DebKonto, CustomerFrom, CustomerTo)) return false;
  if (!InRange(e.Drucknummer, NumberFrom, NumberTo)) return false;
  const QString date = QString::number(e.DatumKey);
  if (DateGiven(DateFrom) && QString::compare(date, DateFrom.trimmed()) < 0) return false;
  if (DateGiven(DateTo) && QString::compare(date, DateTo.trimmed()) > 0) return false;
  return true;
}

int TJournalSelection::PositionStart(TVAccess& journal) const {
  // An unknown sort order falls back to key 0.
  const int key = SortOrder >= 0 && SortOrder <= 3 ? SortOrder : 0;
  journal.ClearBuffer();
  journal.SetIndexNumber(key);
  switch (key) {
    case 0:
      if (!CustomerFrom.trimmed().isEmpty()) journal.SetFieldValue(QStringLiteral("DebKonto"), CustomerFrom.trimmed());
      break;
    case 1:
      if (!NumberFrom.trimmed().isEmpty()) journal.SetFieldValue(QStringLiteral("NrKey"), NumberFrom.trimmed().left(9));
      break;
    case 2:
      if (DateGiven(DateFrom)) journal.SetFieldValue(QStringLiteral("DatumKey"), DateFrom.trimmed());
      break;
    case 3:
      if (!NumberFrom.trimmed().isEmpty())
        journal.SetFieldValue(QStringLiteral("Drucknummer"), NumberFrom.trimmed().left(9));
      break;
  }
  // With no bound set, the search starts from the cleared buffer.
  return journal.GetGreaterOrEqual();
}
