/*
 * Steps through the plan entries or contracts that get a form letter and leaves the letter's
 * tables on the matching records. Tables and PrintKind must be set before Start(), which hands
 * them to FReads; each Next() then picks one walk by PrintKind. A walk reads in date order, drops
 * records outside the selections and reads the related records through FReads. Both walks share
 * FFirst, which decides between looking up the first record and stepping on.
 */
#include "LetterWalk.h"

#include "TVAccess.h"
#include "WartListWalk.h"

namespace {

QString Text(const TVAccess& t, const char* field) { return t.FieldValue(QString::fromLatin1(field)).trimmed(); }

}  // namespace

// An invalid date fails even when both bounds are open, so an undated record gets no letter.
bool TLetterWalk::DatePasses(const QDate& date) const {
  if (!date.isValid()) return false;
  if (From.isValid() && date < From) return false;
  if (To.isValid() && date > To) return false;
  return true;
}

// Texts compare character by character, not as numbers: between "0100" and "0200", "0150" passes
// but "150" fails, because '1' sorts after '0'.
bool TLetterWalk::InRange(const QString& value, const QString& von, const QString& bis) {
  const QString v = value.trimmed(), lo = von.trimmed(), hi = bis.trimmed();
  if (!lo.isEmpty() && QString::compare(v, lo, Qt::CaseSensitive) < 0) return false;
  if (!hi.isEmpty() && QString::compare(v, hi, Qt::CaseSensitive) > 0) return false;
  return true;
}

void TLetterWalk::Start() {
  FFirst = true;
  Current = false;
  FReads.Project = Project;
  FReads.Site = Site;
  FReads.Device = Device;
  FReads.Contract = Contract;
  FReads.Variant = TWartPrintReads::TVariant::Letter;
  FReads.PrintKind = PrintKind;
}

bool TLetterWalk::Next() {
  switch (PrintKind.unicode()) {
    case 'N': return NextNotificationEntry();
    case 'V': return NextContractEntry();
    default: Current = false; return false;
  }
}

// The buffer is cleared first so that no old key values take part in the search; with a valid
// From, the lookup lands on that date or the next later one.
int TLetterWalk::First(TVAccess& table, int key) {
  table.SetIndexNumber(key);
  table.ClearBuffer();
  if (!From.isValid()) return table.GetFirst();
  table.SetFieldValue(QStringLiteral("Termin"), From.toString(QStringLiteral("dd.MM.yyyy")));
  return table.GetGreaterOrEqual();
}

bool TLetterWalk::NextNotificationEntry() {
  Current = false;
  if (!Plan || !Plan->IsOpen()) return false;
  for (;;) {
    int status;
    if (FFirst) {
      FFirst = false;
      status = First(*Plan, 0);
    } else {
      // The walk's key is selected again before each step, so that the step follows date order
      // whatever index was used in between.
      Plan->SetIndexNumber(0);
      status = Plan->GetNext();
    }
    if (status != 0) return false;
    const QDate termin = TWartListWalk::DateOf(Text(*Plan, "Termin"));
    // The key starts with the date: after "bis" no further entry can match.
    if (To.isValid() && termin.isValid() && termin > To) return false;
    // An empty or non-numeric status converts to 0 and so counts as status 0.
    if (Text(*Plan, "WartStatus").toInt() != WartStatus) continue;
    if (!DatePasses(termin) || !InRange(Text(*Plan, "MonteurNr"), MonteurVon, MonteurBis)) continue;
    const QString konto = Text(*Plan, "ProjNr"), st = Plan->FieldValue(QStringLiteral("StOrtNr")),
                  anl = Plan->FieldValue(QStringLiteral("AnlNr")), ver = Plan->FieldValue(QStringLiteral("VertragNR"));
    FReads.ReadProject(konto);
    // BetreiberNr comes from the project just read; the other tables are read only once the entry
    // has passed.
    if (!InRange(Project ? Text(*Project, "BetreiberNr") : QString(), KundeVon, KundeBis)) continue;
    FReads.ReadContract(konto, st, anl, ver);
    FReads.ReadDevice(konto, st, anl);
    FReads.ReadSite(konto, st);
    Current = true;
    return true;
  }
}

bool TLetterWalk::NextContractEntry() {
  Current = false;
  if (!Contract || !Contract->IsOpen()) return false;
  for (;;) {
    int status;
    if (FFirst) {
      FFirst = false;
      status = First(*Contract, 3);
    } else {
      Contract->SetIndexNumber(3);
      status = Contract->GetNext();
    }
    if (status != 0) return false;
    const QDate termin = TWartListWalk::DateOf(Text(*Contract, "Termin"));
    if (To.isValid() && termin.isValid() && termin > To) return false;
    if (!DatePasses(termin)) continue;
    const QString konto = Text(*Contract, "Konto"), st = Contract->FieldValue(QStringLiteral("StOrtNr")),
                  anl = Contract->FieldValue(QStringLiteral("AnlNr"));
    FReads.ReadProject(konto);
    FReads.ReadSite(konto, st);
    // Monteur is taken from the site record, so ReadSite has to run before this test.
    if (!InRange(Site ? Text(*Site, "Monteur") : QString(), MonteurVon, MonteurBis)) continue;
    if (!InRange(Project ? Text(*Project, "BetreiberNr") : QString(), KundeVon, KundeBis)) continue;
    FReads.ReadDevice(konto, st, anl);
    Current = true;
    return true;
  }
}
