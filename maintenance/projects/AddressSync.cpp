/*
 * Compares the customer data copied into project records, and the technician entered at the sites,
 * with their sources, and writes, asks or leaves the record alone depending on the mode. Run
 * starts the ticked passes in turn. A pass sets up its view, lets SyncWalk hand it the records one
 * by one and returns false from its visit to end the walk, which Run passes on as a cancelled run.
 * Writes go through WriteLocked, which brings the view back to the walked record on failure.
 * FCustomers and FPostcodes keep look-ups for the run, so a repeated account or postcode costs no
 * further read.
 */
#include "AddressSync.h"

#include "Messages.h"
#include "MonteurPLZ.h"
#include "TVAccess.h"

#include <unordered_set>

namespace {

constexpr int kSyncLockBias = 200;     // single record, no wait
constexpr int kSyncRecordLocked = 84;
constexpr int kSyncFileLocked = 85;

// The order is that of TCustomer::Values, because AddressPass compares and copies the two by the
// same index: entry 1, RechName1, pairs with Values[1]. A field moved here has to move in the
// operator list and in ReadCustomer as well.
const char* const kSyncRechFields[7] = {"RechKEY", "RechName1", "RechName2", "RechName3", "RechName4", "RechStrasse", "RechORT"};
const char* const kSyncBetrFields[7] = {"BetreiberKEY",     "BetreiberName1",   "BetreiberName2", "BetreiberName3",
                                    "BetreiberName4",   "BetreiberStrasse", "BetreiberORT"};

// Trimmed, so that padding in a stored field does not count as a difference.
QString SyncText(const TVAccess* v, const char* field) { return v->FieldText(v->FieldNumber(QLatin1StringView(field))).trimmed(); }
// The walks read the same fields of every record: by their numbers, looked up once.
QString SyncText(const TVAccess* v, int field) { return v->FieldText(field).trimmed(); }
int SyncField(const TVAccess* v, const char* field) { return v->FieldNumber(QLatin1StringView(field)); }

const QString kSyncCancelled = QStringLiteral("Vorgang durch Benutzer abgebrochen.");

constexpr int kSyncPage = 500;  // records per engine call of a walk

// Walks the view along its current key from its first record, a page of records per engine
// call, and puts each record into the buffer before Visit sees it. A visit that writes reads
// its record again under a lock, which moves the file onto that record: the next page then
// begins with records of this one, which are passed over by their positions. Records keep
// their positions for life, so none is visited twice. False when Visit ended the walk.
template <class Visit>
bool SyncWalk(TVAccess* v, Visit&& visit) {
  std::unordered_set<int32_t> seen;
  // A first read that fails, as on an empty file, counts as a finished walk and not as a cancelled
  // one. The caller has to choose the key beforehand, as both passes do with SetIndexNumber.
  if (v->GetFirst() != 0) return true;
  seen.insert(v->Position());
  if (!visit()) return false;
  std::vector<TVAccess::TPageRecord> page;
  for (;;) {
    const int st = v->ReadPage(true, kSyncPage, page);
    if (st == 22 && page.empty()) {
      // The page call cannot serve this file: record by record.
      for (int next = v->GetNext(); next == 0; next = v->GetNext())
        if (seen.insert(v->Position()).second && !visit()) return false;
      return true;
    }
    for (const TVAccess::TPageRecord& r : page) {
      // After a write on the third record of a page the next page can begin with the fourth one
      // again; its position is already in the set, so it is neither compared nor asked about
      // twice.
      if (!seen.insert(r.Position).second) continue;
      v->ShowPageRecord(r);
      if (!visit()) return false;
    }
    // Status 22 together with records is no end: those records were visited above and another page
    // is asked for.
    if (st != 0 && st != 22) return true;  // the end of the key, or a read that failed
  }
}

}  // namespace

// Two areas of one account that both cover the postcode count as one technician, so count is 1 and
// the account is filled. With two different accounts count is 2 and the account stays empty; a
// postcode that is no number gives 0.
void TPostcodeAreas::Find(const QString& postcode, QString& account, int& count) const {
  QStringList accounts;
  bool ok = false;
  const int number = postcode.toInt(&ok);  // once, not for every area
  if (ok)
    for (const auto& [konto, area] : FAreas)
      if (!accounts.contains(konto) && TMonteurPLZLogic::AreaMatches(area, postcode, number)) accounts << konto;
  count = int(accounts.size());
  account = count == 1 ? accounts.front() : QString();
}

QString TAddressSync::SitePostcode(const QString& ort) {
  // "80331 München" gives "80331", and "01067 Dresden" keeps its zero because the text is returned
  // and not the number. "1234 Ort" fails at the blank in fifth place, "00000" at the last test.
  const QString pc = ort.trimmed().left(5);
  if (pc.size() != 5) return QString();
  // toInt alone would let a sign through: "+1234" has five characters and converts to a number.
  for (QChar c : pc)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return QString();
  return pc.toInt() > 0 ? pc : QString();
}

// No leaves the record as it is and lets the walk go on, so a run in Prompt mode without Ask
// reaches its end and writes nothing.
int TAddressSync::Answer(const QString& prompt) const { return Ask ? Ask(prompt) : int(mrNo); }

bool TAddressSync::Run(const TAddressSyncOptions& o) {
  Log.clear();
  // Look-ups kept from an earlier run would hide changes made to customers or postcode areas since
  // then.
  FPostcodes.clear();
  FCustomers.clear();
  if (o.Rechdaten) {
    Log << QStringLiteral("Abgleich der Rechnungsempfänger-Adressen");
    if (OnInfo) OnInfo(QStringLiteral("Bitte warten, Abgleich der Rechnungsempfänger-Daten..."));
    if (!AddressPass(Rech, o.Mode)) return false;
  }
  if (o.Betreiberdaten) {
    // The log is empty here exactly when the billing pass was not ticked, so the line separates
    // two passes and does not open the log.
    if (!Log.isEmpty()) Log << QStringLiteral("---------------");
    Log << QStringLiteral("Abgleich der Betreiber-Adressen");
    if (OnInfo) OnInfo(QStringLiteral("Bitte warten, Abgleich der Betreiberdaten..."));
    if (!AddressPass(Betreiber, o.Mode)) return false;
  }
  if (o.PLZMonteur) {
    Log << QStringLiteral("Abgleich der Standort-PLZ");
    if (OnInfo) OnInfo(QStringLiteral("Bitte warten, Abgleich der Standort-Daten..."));
    if (!TechnicianPass(o.Mode)) return false;
  }
  return true;
}

TAddressSync::TCustomer TAddressSync::ReadCustomer(const QString& account) {
  TCustomer c;
  TVAccess* deb = V.Deb;
  deb->ClearBuffer();
  deb->SetIndexNumber(0);
  deb->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
  deb->SetFieldValue(QStringLiteral("Konto"), account);
  deb->SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
  // The read needs an exact match of the three key parts set above. Without one Found stays false,
  // and AddressPass leaves the projects of this account alone.
  if (deb->GetEqual() != 0) return c;
  c.Found = true;
  // The search term comes from the customer record even when the other six values are taken from
  // the extended address.
  c.Values[0] = SyncText(deb, "Key");
  // The extended address of kind "A", when there is one, names the customer in the projects.
  bool extended = false;
  if (TVAccess* adr = V.Adr; adr && adr->IsOpen()) {
    adr->ClearBuffer();
    adr->SetIndexNumber(0);
    adr->SetFieldValue(QStringLiteral("Konto"), account);
    adr->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("A"));
    // The lowest 32-bit number makes the search land on the first address of this account and
    // kind, whatever its index. If there is none, the read can stop at a following account or
    // kind, hence the two comparisons after it.
    adr->SetFieldValue(QStringLiteral("Index"), QStringLiteral("-2147483648"));
    extended = adr->GetGreaterOrEqual() == 0 &&
               SyncText(adr, "Konto").compare(account, Qt::CaseInsensitive) == 0 &&
               SyncText(adr, "KZ").compare(QLatin1String("A"), Qt::CaseInsensitive) == 0;
    if (extended) {
      const char* const names[6] = {"Name1", "Name2", "Name3", "Name4", "Strasse", "Ort"};
      for (int i = 0; i < 6; ++i) c.Values[i + 1] = SyncText(adr, names[i]);
    }
  }
  if (!extended) {
    const char* const names[6] = {"Anrede", "Bezeichn", "Branche", "Postfach", "Strasse", "Ort"};
    for (int i = 0; i < 6; ++i) c.Values[i + 1] = SyncText(deb, names[i]);
  }
  return c;
}

QString TAddressSync::WriteLocked(TVAccess* view, const QString& what, const std::function<void()>& change) {
  const int32_t position = view->Position();
  view->SetPosition(position);
  // The record is read again with the lock before change runs, so the fields that change does not
  // touch keep what another workstation may have saved since the walk read them.
  const int status = view->GetDirect(kSyncLockBias);
  if (status != 0) {
    // Back onto the walked record (without a lock) so that the walk goes on from it.
    view->SetPosition(position);
    view->GetDirect();
    if (status == kSyncRecordLocked || status == kSyncFileLocked)
      return QStringLiteral("- Prj/Sto %1 wird an einem anderen Arbeitsplatz bearbeitet, nicht geändert.").arg(what);
    return QStringLiteral("Änderung konnte nicht gespeichert werden.");
  }
  change();
  if (view->Update() != 0) {
    // The buffer still holds the refused values. The lock is given up and the stored record read
    // again, so that the walk goes on from what is in the file.
    view->Unlock();
    view->SetPosition(position);
    view->GetDirect();
    return QStringLiteral("Änderung konnte nicht gespeichert werden.");
  }
  return QString();
}

bool TAddressSync::AddressPass(TRole role, TAddressSyncOptions::TMode mode) {
  TVAccess* p = V.Proj;
  const char* const* fields = role == Rech ? kSyncRechFields : kSyncBetrFields;
  const char* accountField = role == Rech ? "RechKonto" : "BetreiberNr";
  const QString header = role == Rech ? QStringLiteral("Rechnungsempfänger: ") : QStringLiteral("Betreiber: ");
  const QString what = role == Rech ? QStringLiteral("Rechnungsempfänger") : QStringLiteral("Betreiber");
  // Account texts are trimmed and so differ from a single blank: the first record gets its header
  // line too.
  QString previous = QStringLiteral(" ");
  TCustomer customer;
  p->ClearBuffer();
  p->SetIndexNumber(role == Rech ? 4 : 2);
  const int accountIndex = SyncField(p, accountField);
  int index[7];
  for (int i = 0; i < 7; ++i) index[i] = SyncField(p, fields[i]);
  return SyncWalk(p, [&] {
    QString account = SyncText(p, accountIndex);
    if (account.isEmpty()) account = QStringLiteral("(Ohne Daten)");
    if (account != previous) {
      Log << header + account;
      previous = account;
      customer = TCustomer();
      // Projects without an account get a header but no look-up and no message about a missing
      // customer; Found stays false and they are passed over below.
      if (account != QLatin1String("(Ohne Daten)")) {
        auto known = FCustomers.find(account);
        // A customer that was not found is kept as well, with Found false, so the operator pass
        // does not search for it again.
        if (known == FCustomers.end()) known = FCustomers.emplace(account, ReadCustomer(account)).first;
        customer = known->second;
        if (!customer.Found) Log << QStringLiteral("- Debitordaten nicht vorhanden!");
      }
    }
    if (!customer.Found) return true;
    int differences = 0;
    for (int i = 0; i < 7; ++i)
      if (SyncText(p, index[i]) != customer.Values[i]) ++differences;
    if (differences == 0 || mode == TAddressSyncOptions::Simulation) return true;
    const QString project = SyncText(p, "Konto");
    auto copy = [&] {
      for (int i = 0; i < 7; ++i) p->SetFieldValue(QString::fromLatin1(fields[i]), customer.Values[i]);
    };
    if (mode == TAddressSyncOptions::Automatic) {
      const QString failure = WriteLocked(p, project, copy);
      // With a changed street and town the count is 2, although copy sets the seven fields
      // together.
      Log << (failure.isEmpty() ? QStringLiteral("- Daten aktualisiert (%1): %2").arg(differences).arg(project) : failure);
      return true;
    }
    const int answer = Answer(QStringLiteral("Die %1-Daten für den Debitor ").arg(what) + account + QStringLiteral(" sind") +
                              QStringLiteral("\r\n") + QStringLiteral("nicht mehr aktuell. Wollen Sie diese ändern?"));
    if (answer == mrYes) {
      const QString failure = WriteLocked(p, project, copy);
      Log << (failure.isEmpty() ? QStringLiteral("- Daten geändert (%1): %2").arg(differences).arg(project) : failure);
    } else if (answer == mrNo) {
      Log << QStringLiteral("- Daten nicht geändert: ") + project;
    } else {
      // An answer other than Yes or No ends the run: the false goes through SyncWalk to Run, which
      // then starts no further pass.
      Log << kSyncCancelled;
      return false;
    }
    return true;
  });
}

bool TAddressSync::TechnicianPass(TAddressSyncOptions::TMode mode) {
  // Without the look-up there is nothing to compare with, and the pass counts as done.
  if (!FindMonteur) return true;
  TVAccess* s = V.Sto;
  s->ClearBuffer();
  s->SetIndexNumber(0);
  const int ortIndex = SyncField(s, "Ort"), monteurIndex = SyncField(s, "Monteur");
  return SyncWalk(s, [&] {
    const QString pc = SitePostcode(s->FieldText(ortIndex));
    if (pc.isEmpty()) return true;
    // The table does not change during the pass: each postcode is looked up once.
    auto it = FPostcodes.find(pc);
    if (it == FPostcodes.end()) {
      QString account;
      int count = 0;
      FindMonteur(pc, false, account, count);
      it = FPostcodes.emplace(pc, std::make_pair(account.trimmed(), count)).first;
    }
    // This is a copy, because a technician picked by the user below holds for this site. The kept
    // entry stays as it was found, and the next site with the same postcode is asked about anew.
    QString account = it->second.first;
    const int count = it->second.second;
    // When no technician covers the postcode, the entry of the site is left alone. With two
    // matches the account is empty and count is 2, so a site with a technician entered goes on to
    // the log line or the question.
    if (account == SyncText(s, monteurIndex) || (account.isEmpty() && count < 1)) return true;
    if (mode == TAddressSyncOptions::Simulation) return true;
    const QString site = SyncText(s, "Konto") + QLatin1Char('.') + SyncText(s, "StOrtNr");
    const QString where = QStringLiteral("Prj/Sto: ") + site + QStringLiteral(", PLZ: ") + pc;
    auto write = [&] {
      const QString failure = WriteLocked(s, site, [&] { s->SetFieldValue(QStringLiteral("Monteur"), account); });
      Log << (failure.isEmpty() ? QStringLiteral("- Daten aktualisiert: ") + where + QStringLiteral(" -> Monteur: ") + account
                                : failure);
    };
    if (mode == TAddressSyncOptions::Automatic) {
      if (count == 1 && !account.isEmpty())
        write();
      else
        Log << QStringLiteral("- Daten nicht aktualisiert: ") + where + QStringLiteral(" -> %1 passende Monteure gefunden").arg(count);
      return true;
    }
    const int answer = Answer(QStringLiteral("Der eingetragene Monteur ist nicht der aus der PLZ-Zuordnung.\r\nMöchten Sie den "
                                             "für die PLZ vorgesehenen Monteur eintragen?\r\n\r\n") +
                              where);
    if (answer == mrYes) {
      // Several matches left the account empty, so the look-up runs once more and lets the user
      // choose. If the choice comes back empty, nothing is written.
      if (count > 1) {
        int again = 0;
        account.clear();
        FindMonteur(pc, true, account, again);
        account = account.trimmed();
      }
      if (!account.isEmpty()) write();
    } else if (answer == mrNo) {
      Log << QStringLiteral("- Daten nicht geändert: ") + where;
    } else {
      Log << kSyncCancelled;
      return false;
    }
    return true;
  });
}
