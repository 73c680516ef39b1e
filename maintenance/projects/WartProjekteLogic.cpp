/*
 * Numbers, saves and deletes the records of a four-level tree of maintenance projects, sites,
 * devices and contracts, and adds up contract values. The main views hold the record being edited
 * at each level, so number look-ups either run on the second views or put the main buffer back
 * afterwards. New marks the levels to insert, and FLoaded keeps the loaded bytes of sites, devices
 * and contracts for comparison before they are overwritten. Saving runs from the project down and
 * deleting from the contracts up, each inside one TLongTextStore transaction. RememberLoaded has
 * to follow each load, or the next save compares against outdated bytes.
 */
#include "WartProjekteLogic.h"

#include "FormControll.h"
#include "LongTextStore.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"

namespace {

constexpr int kProjLockBias = 200;
// WriteLevel also returns this for a record that was changed elsewhere, so the reload flag has to
// be checked to tell the two cases apart.
constexpr int kProjStatusLocked = 84;
constexpr int kProjStatusDuplicate = 5;

// Indexed by level. The order has to match Part(), because PutParents and SameParents pair the two
// by the same index.
const char* const kNumberField[4] = {"Konto", "StOrtNr", "AnlNr", "VertragNr"};

QString FieldTextOf(const TVAccess* v, const char* field) { return v->FieldValue(QString::fromLatin1(field)).trimmed(); }

// Makes a deep copy, so later reads into the view's buffer do not change the bytes held here.
QByteArray RecordBytes(const TVAccess* v) {
  return QByteArray(reinterpret_cast<const char*>(v->Buffer()), v->DataLength());
}

void PutRecordBytes(TVAccess* v, const QByteArray& bytes) { v->CopyToBuffer(bytes.constData(), int(bytes.size()), 0); }

// Keeps the record buffer of a view over a look-up that reads into it.
class TKeepBuffer {
 public:
  // Only the record bytes and the index number are kept. The object has to be created before
  // ClearBuffer or SetFieldValue touches the view, otherwise it saves the search key instead of
  // the edited record.
  explicit TKeepBuffer(TVAccess* v) : FView(v), FBytes(RecordBytes(v)), FKey(v->IndexNumber()) {}
  ~TKeepBuffer() {
    PutRecordBytes(FView, FBytes);
    FView->SetIndexNumber(FKey);
  }

 private:
  TVAccess* FView;
  QByteArray FBytes;
  int FKey;
};

// Builds the key from the record now in the buffer and stops at the given level: wlSite gives
// Konto and StOrtNr, for example 1001.002, even if the record has further numbers.
QString DottedKeyOf(const TVAccess* v, int level) {
  TWartKey k;
  k.Konto = FieldTextOf(v, "Konto");
  if (level >= wlSite) k.StOrtNr = FieldTextOf(v, "StOrtNr");
  if (level >= wlDevice) k.AnlNr = FieldTextOf(v, "AnlNr");
  if (level >= wlContract) k.VertragNr = FieldTextOf(v, "VertragNr");
  return k.Dotted();
}

const QString& Part(const TWartKey& k, int level) {
  switch (level) {
    case wlProject: return k.Konto;
    case wlSite: return k.StOrtNr;
    case wlDevice: return k.AnlNr;
    default: return k.VertragNr;
  }
}

// Two decimals, a comma and no thousands separator: 1234.5 becomes 1234,50.
QString MoneyText(double value) { return QString::number(value, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')); }

}  // namespace

// Empty parts are skipped together with their dot, so Konto 1001 with no StOrtNr and AnlNr 003
// gives 1001.003. The text is for display; it does not show which level a part belongs to.
QString TWartKey::Dotted() const {
  QString s = Konto;
  for (const QString* p : {&StOrtNr, &AnlNr, &VertragNr})
    if (!p->isEmpty()) s += QLatin1Char('.') + *p;
  return s;
}

// ---- project numbers ------------------------------------------------------------------------

int TWartProjekteLogic::NextProjectNumber() {
  TKeepBuffer keep(V.Proj);
  V.Proj->ClearBuffer();
  V.Proj->SetIndexNumber(0);
  // Any non-zero status gives 1 as the number.
  if (V.Proj->GetLast() != 0) return 1;
  // The result is computed before keep goes out of scope, so it comes from the last project and
  // not from the restored record.
  return V.Proj->FieldValue(QStringLiteral("Konto")).trimmed().toInt() + 1;
}

bool TWartProjekteLogic::ProjectExists(int number) {
  TKeepBuffer keep(V.Proj);
  V.Proj->ClearBuffer();
  V.Proj->SetIndexNumber(0);
  V.Proj->SetFieldValue(QStringLiteral("Konto"), QString::number(number));
  return V.Proj->GetEqual() == 0;
}

// Uses the first digit of the typed number as a range. Typing 2001 searches for the last project
// at or below 2999; if that is 2345, the proposal is 2346. Text that is empty, not a number, too
// large for int or not positive falls back to the number after the last project. Error can be set
// while Number still holds the refused proposal.
TWartProjekteLogic::TProposal TWartProjekteLogic::ProposeProjectNumber(const QString& typed) {
  TProposal p;
  const QString t = typed.trimmed();
  bool ok = false;
  const int number = t.toInt(&ok);
  if (t.isEmpty() || !ok || number <= 0) {
    // No first digit to take a range from: the next number after the last project.
    p.Number = NextProjectNumber();
    return p;
  }
  const QString digits = QString::number(number);
  p.Number = number;
  {
    TKeepBuffer keep(V.Proj);
    V.Proj->ClearBuffer();
    V.Proj->SetIndexNumber(0);
    V.Proj->SetFieldValue(QStringLiteral("Konto"), digits.left(1) + QStringLiteral("999"));
    if (V.Proj->GetLessOrEqual() == 0) {
      const QString found = V.Proj->FieldValue(QStringLiteral("Konto")).trimmed();
      // The typed number stands when the record found lies in another range or has another digit
      // count: for 5001 with 4711 as the nearest project, 5001 is kept.
      if (found.left(1) == digits.left(1) && found.size() == digits.size()) p.Number = found.toInt() + 1;
    }
  }
  if (ProjectExists(p.Number)) p.Error = QStringLiteral("Nummer schon angelegt!\rAndere Nummer vergeben!");
  return p;
}

// An empty text means that the number can be used.
QString TWartProjekteLogic::CheckNewProjectNumber(int number) {
  if (number <= 0) return QStringLiteral("Projektnummer nicht erlaubt!");
  if (ProjectExists(number)) return QStringLiteral("Nummer schon angelegt!\r\nAndere Nummer vergeben!");
  return QString();
}

// ---- levels ----------------------------------------------------------------------------------

int TWartProjekteLogic::MaxLength(int level) { return level == wlSite ? 4 : 3; }

// Adds one to the highest number and keeps the width of that entry: 007 and 012 give 013, and 099
// gives 100. Gaps are not filled, and entries that are not numbers count as 0 and so never win.
// With no positive number the result is 001. The result may grow wider, as from 999 to 1000;
// NextNumber checks for that.
QString TWartProjekteLogic::NextNumberText(const QStringList& numbers) {
  int best = 0;
  QString bestText;
  for (const QString& raw : numbers) {
    const QString t = raw.trimmed();
    bool ok = false;
    int n = t.toInt(&ok);
    if (!ok) n = 0;
    if (n > best) {
      best = n;
      bestText = t;
    }
  }
  if (best <= 0) return QStringLiteral("001");
  return QString::number(best + 1).rightJustified(bestText.size(), QLatin1Char('0'));
}

TVAccess* TWartProjekteLogic::LevelView(int level) const {
  switch (level) {
    case wlProject: return V.Proj;
    case wlSite: return V.Sto;
    case wlDevice: return V.Anl;
    default: return V.Ver;
  }
}

// There is no case for wlProject, which would end up at the contract view. Project look-ups
// therefore go through NextProjectNumber and ProjectExists on V.Proj.
TVAccess* TWartProjekteLogic::SecondView(int level) const {
  switch (level) {
    case wlSite: return V.Sto2;
    case wlDevice: return V.Anl2;
    default: return V.Ver2;
  }
}

// Sets only the fields above the level: nothing for a project, Konto for a site, and Konto,
// StOrtNr and AnlNr for a contract.
void TWartProjekteLogic::PutParents(TVAccess* v, int level, const TWartKey& parents) {
  for (int l = 0; l < level; ++l) v->SetFieldValue(QString::fromLatin1(kNumberField[l]), Part(parents, l));
}

// Compares text, with only the record's side trimmed. Key parts with surrounding blanks or other
// zero padding do not match, so parents should carry the numbers as FieldTextOf returns them.
bool TWartProjekteLogic::SameParents(TVAccess* v, int level, const TWartKey& parents) {
  for (int l = 0; l < level; ++l)
    if (FieldTextOf(v, kNumberField[l]) != Part(parents, l)) return false;
  return true;
}

QStringList TWartProjekteLogic::Numbers(int level, const TWartKey& parents) {
  QStringList list;
  TVAccess* v = SecondView(level);
  if (!v || !v->IsOpen()) return list;
  v->ClearBuffer();
  PutParents(v, level, parents);
  v->SetIndexNumber(0);
  // The level's own number is left unset, so the search starts ahead of the first record under
  // these parents. The walk relies on index 0 sorting by the parent numbers first and stops at the
  // first record with other parents.
  for (int st = v->GetGreaterOrEqual(); st == 0 && SameParents(v, level, parents); st = v->GetNext())
    list << FieldTextOf(v, kNumberField[level]);
  return list;
}

QString TWartProjekteLogic::NextNumber(int level, const TWartKey& parents) {
  const QString next = NextNumberText(Numbers(level, parents));
  // An empty text means that no number is left after the highest one: 1000 still fits a site but
  // not a device or contract.
  return next.size() > MaxLength(level) ? QString() : next;
}

// False covers more than a missing record: an empty or overlong number, a closed view, a value the
// field refuses and any failed read return it too.
bool TWartProjekteLogic::Exists(int level, const TWartKey& parents, const QString& number) {
  const QString n = number.trimmed();
  if (n.isEmpty() || n.size() > MaxLength(level)) return false;
  TVAccess* v = SecondView(level);
  if (!v || !v->IsOpen()) return false;
  v->ClearBuffer();
  PutParents(v, level, parents);
  if (!v->SetFieldValue(QString::fromLatin1(kNumberField[level]), n)) return false;
  v->SetIndexNumber(0);
  return v->GetEqual() == 0;
}

QString TWartProjekteLogic::NoRoomText(int level) {
  // Slot 0 only keeps the level usable as an index; the project's own messages are in
  // CheckNewProjectNumber.
  static const char* const kWhat[4] = {"", "Standortnummer", "Anlagennummer", "Vertragsnummer"};
  return QString::fromLatin1(kWhat[level]) +
         QStringLiteral(" konnte nicht erstellt werden.\r\nEs ist keine freie Nummer mehr vorhanden!");
}

QString TWartProjekteLogic::TakenText(int level) {
  static const char* const kWhat[4] = {"", "Standortnummer", "Anlagennummer", "Vertragsnummer"};
  return QString::fromLatin1(kWhat[level]) + QStringLiteral(" konnte nicht erstellt werden.\r\nNummer bereits vergeben!");
}

// ---- the project lock ------------------------------------------------------------------------

bool TWartProjekteLogic::LockProject(int number) {
  const int key = V.Proj->IndexNumber();
  V.Proj->ClearBuffer();
  V.Proj->SetFieldValue(QStringLiteral("Konto"), QString::number(number));
  V.Proj->SetIndexNumber(0);
  const int status = V.Proj->GetEqual(kProjLockBias);
  V.Proj->SetIndexNumber(key);
  return status == kProjStatusLocked;
}

void TWartProjekteLogic::UnlockProject() { V.Proj->Unlock(kProjLockBias); }

void TWartProjekteLogic::RememberLoaded(int level) {
  TVAccess* v = LevelView(level);
  // A record without a number is remembered as empty bytes, which makes WriteLevel skip the
  // comparison.
  FLoaded[level] = FieldTextOf(v, kNumberField[level]).isEmpty() ? QByteArray() : RecordBytes(v);
}

// ---- saving ----------------------------------------------------------------------------------

int TWartProjekteLogic::WriteLevel(int level, bool isNew, QString& message, bool& reload) {
  TVAccess* v = LevelView(level);
  v->SetIndexNumber(0);
  if (isNew) return v->Insert();
  if (level > wlProject && !FLoaded[level].isEmpty()) {
    // Planning and billing advance contracts while they are shown: the record is read again
    // under a lock and written only when it is still the one that was loaded.
    const QByteArray edited = RecordBytes(v);
    const int status = v->GetEqual(kProjLockBias);
    if (status == kProjStatusLocked) {
      PutRecordBytes(v, edited);
      message = QStringLiteral("Die Daten werden an einem anderen Arbeitsplatz bearbeitet.");
      return status;
    }
    // Here the edits are deliberately not put back: the buffer keeps the record as it now stands
    // in the file, and reload tells the caller to show it.
    if (status == 0 && RecordBytes(v) != FLoaded[level]) {
      static const char* const kWhat[4] = {"", "Der Standort", "Die Anlage", "Der Vertrag"};
      message = QString::fromLatin1(kWhat[level]) + QLatin1Char(' ') + DottedKeyOf(v, level) +
                QStringLiteral(" wurde inzwischen an einem anderen Arbeitsplatz geändert und wird neu geladen.");
      v->Unlock(kProjLockBias);
      reload = true;
      return kProjStatusLocked;
    }
    PutRecordBytes(v, edited);
    if (status != 0) return status;
  }
  return v->Update();
}

// Writes all levels or none. A level is written only if the one above it was written and it has a
// number itself, so a project without a site ends after the first step. A project number that is
// empty or 0 returns at once, without a message.
TWartSaveResult TWartProjekteLogic::SaveAll(const TWartSaveInput& input) {
  TWartSaveResult r;
  const QString konto = FieldTextOf(V.Proj, "Konto");
  if (konto.isEmpty() || konto == QLatin1String("0")) return r;
  r.ProjectNumber = konto.toInt();

  int status = TLongTextStore::BeginTransaction();
  if (status != 0) {
    r.Status = status;
    r.Message = QStringLiteral("Die Daten konnten nicht gespeichert werden (Status %1).").arg(status);
    return r;
  }
  QString info;
  status = WriteLevel(wlProject, New[wlProject], r.Message, r.Reload);
  // Two workstations numbering at once both take the last number + 1: the later one takes the
  // next free number instead of losing its project.
  for (int tries = 0; status == kProjStatusDuplicate && New[wlProject] && tries < 100; ++tries) {
    const int taken = FieldTextOf(V.Proj, "Konto").toInt();
    const int next = NextProjectNumber();
    V.Proj->SetFieldValue(QStringLiteral("Konto"), QString::number(next));
    status = V.Proj->Insert();
    if (status == 0)
      info = QStringLiteral("Die Projektnummer %1 ist inzwischen vergeben; das Projekt erhält die Nummer %2.")
                 .arg(taken)
                 .arg(next);
  }
  // Read only after the retries, because the number may have changed and the new records below
  // have to carry the final one.
  const QString projectKonto = FieldTextOf(V.Proj, "Konto");
  const QString betreiber = FieldTextOf(V.Proj, "BetreiberNr");
  // The operator is copied down on each save, but Konto is replaced only in new records or where
  // it is empty or 0. An existing record keeps its key, which WriteLevel needs to find it again.
  auto fillParent = [&](TVAccess* v, int level) {
    v->SetFieldValue(QStringLiteral("DebKonto"), betreiber);
    if (FieldTextOf(v, "Konto").isEmpty() || FieldTextOf(v, "Konto") == QLatin1String("0") || New[level])
      v->SetFieldValue(QStringLiteral("Konto"), projectKonto);
  };
  if (status == 0 && !FieldTextOf(V.Sto, "StOrtNr").isEmpty()) {
    fillParent(V.Sto, wlSite);
    status = WriteLevel(wlSite, New[wlSite], r.Message, r.Reload);
    if (status == 0 && !FieldTextOf(V.Anl, "AnlNr").isEmpty()) {
      V.Anl->SetFieldValue(QStringLiteral("Baujahr"), input.Baujahr);
      V.Anl->SetFieldValue(QStringLiteral("MessJahr"), input.MessJahr);
      V.Anl->SetFieldValue(QStringLiteral("Vertragsschluessel"), input.Vertragsschluessel);
      fillParent(V.Anl, wlDevice);
      if (New[wlDevice]) V.Anl->SetFieldValue(QStringLiteral("StOrtNr"), FieldTextOf(V.Sto, "StOrtNr"));
      status = WriteLevel(wlDevice, New[wlDevice], r.Message, r.Reload);
      if (status == 0) {
        // The data of a mask that was replaced go with the save, not when the mask is picked.
        for (const QString& kind : DropDeviceData) {
          TWartKey device{projectKonto, FieldTextOf(V.Anl, "StOrtNr"), FieldTextOf(V.Anl, "AnlNr"), {}};
          const int st = DeleteDeviceData(kind, device);
          // Status 4 does not stop the save. Any other failure does, including the 3 that
          // DeleteDeviceData returns when V.Ger is not open.
          if (st != 0 && st != 4) {
            status = st;
            break;
          }
        }
      }
      if (status == 0 && !FieldTextOf(V.Ver, "VertragNr").isEmpty()) {
        V.Ver->SetFieldValue(QStringLiteral("WartBegin"), input.WartBegin);
        V.Ver->SetFieldValue(QStringLiteral("WartEnde"), input.WartEnde);
        V.Ver->SetFieldValue(QStringLiteral("Termin"), input.Termin);
        V.Ver->SetFieldValue(QStringLiteral("Durchgef"), input.Durchgef);
        // A negative value leaves the Status already in the record unchanged.
        if (input.Status >= 0) V.Ver->SetFieldValue(QStringLiteral("Status"), QString::number(input.Status));
        fillParent(V.Ver, wlContract);
        // A new contract takes its parent numbers from the device buffer, which at this point
        // holds the device just saved.
        if (New[wlContract]) {
          V.Ver->SetFieldValue(QStringLiteral("StOrtNr"), FieldTextOf(V.Anl, "StOrtNr"));
          V.Ver->SetFieldValue(QStringLiteral("AnlNr"), FieldTextOf(V.Anl, "AnlNr"));
        }
        status = WriteLevel(wlContract, New[wlContract], r.Message, r.Reload);
      }
    }
  }
  if (status != 0) {
    TLongTextStore::AbortTransaction();
    r.Status = status;
    if (r.Message.isEmpty())
      r.Message = status == kProjStatusLocked
                      ? QStringLiteral("Die Daten werden an einem anderen Arbeitsplatz bearbeitet.")
                      : QStringLiteral("Die Daten konnten nicht gespeichert werden (Status %1).").arg(status);
    // The retries may have put another number into the buffer; since nothing was stored, the one
    // the user entered comes back.
    if (New[wlProject]) V.Proj->SetFieldValue(QStringLiteral("Konto"), konto);
    return r;
  }
  status = TLongTextStore::EndTransaction();
  if (status != 0) {
    r.Status = status;
    r.Message = QStringLiteral("Die Daten konnten nicht gespeichert werden (Status %1).").arg(status);
    return r;
  }
  r.ProjectNumber = projectKonto.toInt();
  r.Message = info;
  // Reset only after the transaction has ended successfully. After a failure New and
  // DropDeviceData stay as they are, so a second attempt inserts and deletes the same records
  // again.
  New = {};
  DropDeviceData.clear();
  // The saved bytes become the new basis for comparison; otherwise the next save would take this
  // one for a change made at another workstation.
  for (int l = wlSite; l <= wlContract; ++l) RememberLoaded(l);
  return r;
}

// ---- deleting --------------------------------------------------------------------------------

QString TWartProjekteLogic::DeleteLevel(int level, const TWartKey& key) {
  if (key.Konto.isEmpty()) return QString();
  int status = TLongTextStore::BeginTransaction();
  QString message;
  for (int l = wlContract; status == 0 && l >= level; --l) {
    TVAccess* v = LevelView(l);
    v->ClearBuffer();
    // Only the numbers down to the deleted level are set. Lower numbers stay unset, so the search
    // begins ahead of the first record in the range.
    for (int p = 0; p <= level && p <= l; ++p) v->SetFieldValue(QString::fromLatin1(kNumberField[p]), Part(key, p));
    v->SetIndexNumber(0);
    while (status == 0) {
      // No new search key is set between rounds: after a deletion the search continues from the
      // key still in the buffer and so reaches the next record. A non-zero read ends this level
      // without counting as an error.
      const int read = v->GetGreaterOrEqual();
      if (read != 0) break;
      bool inside = true;
      for (int p = 0; p <= level && p <= l; ++p)
        if (FieldTextOf(v, kNumberField[p]) != Part(key, p)) inside = false;
      if (!inside) break;
      // Only the records of the range are locked, so that a neighbour held elsewhere does not
      // stop the deletion.
      if (v->GetDirect(kProjLockBias) == kProjStatusLocked) {
        status = kProjStatusLocked;
        message = QStringLiteral("Der Datensatz %1 wird an einem anderen Arbeitsplatz bearbeitet.\r\nEs wurde nichts gelöscht.")
                      .arg(DottedKeyOf(v, l));
        break;
      }
      status = v->Delete();
      if (status != 0)
        message = QStringLiteral("Der Datensatz %1 konnte nicht gelöscht werden (Status %2).\r\nEs wurde nichts gelöscht.")
                      .arg(DottedKeyOf(v, l))
                      .arg(status);
    }
    // The view must not go on showing a deleted record. This also happens when the deletion
    // stopped with an error, so the caller has to load the records again.
    v->ClearBuffer();
  }
  if (status != 0) {
    TLongTextStore::AbortTransaction();
    if (message.isEmpty())
      message = QStringLiteral("Die Daten konnten nicht gelöscht werden (Status %1).\r\nEs wurde nichts gelöscht.").arg(status);
    return message;
  }
  status = TLongTextStore::EndTransaction();
  if (status != 0)
    return QStringLiteral("Die Daten konnten nicht gelöscht werden (Status %1).\r\nEs wurde nichts gelöscht.").arg(status);
  // The remembered bytes belong to deleted records; clearing them keeps WriteLevel from comparing
  // a later record with them.
  for (int l = level; l <= wlContract; ++l) FLoaded[l].clear();
  return QString();
}

// Deletes the one record that matches kind and device, and returns the status of the search if
// there is none. V.Ger's buffer is overwritten. SaveAll calls this inside its transaction, so an
// abort covers these deletions too.
int TWartProjekteLogic::DeleteDeviceData(const QString& kind, const TWartKey& device) {
  if (!V.Ger || !V.Ger->IsOpen()) return 3;
  V.Ger->ClearBuffer();
  V.Ger->SetFieldValue(QStringLiteral("KZ"), kind);
  V.Ger->SetFieldValue(QStringLiteral("Konto"), device.Konto);
  V.Ger->SetFieldValue(QStringLiteral("StOrtNr"), device.StOrtNr);
  V.Ger->SetFieldValue(QStringLiteral("AnlNr"), device.AnlNr);
  V.Ger->SetIndexNumber(0);
  const int status = V.Ger->GetEqual();
  if (status != 0) return status;
  return V.Ger->Delete();
}

// ---- totals ----------------------------------------------------------------------------------

QStringList TWartProjekteLogic::TotalsLines(const std::vector<TContractValue>& contracts) {
  int count[3] = {0, 0, 0};
  double sum[3] = {0, 0, 0};
  for (const TContractValue& c : contracts) {
    if (c.Status < 0 || c.Status > 2) continue;
    ++count[c.Status];
    sum[c.Status] += c.Preis;
  }
  auto line = [](const char* head, int n, double value) {
    // The columns line up only while each head passed in has the same length, blanks included.
    return QString::fromUtf8(head) + TForm_Controll::RightJustify(QString::number(n), 10) + QString(11, QLatin1Char(' ')) +
           TForm_Controll::RightJustify(MoneyText(value), 10);
  };
  return {QStringLiteral("Gesamtwerte          Anzahl Verträge            Wert"),
          QStringLiteral("----------------------------------------------------"),
          QString(),
          line("Pauschal             ", count[0], sum[0]),
          line("Pauschal + Aufwand   ", count[1], sum[1]),
          line("Aufwand              ", count[2], sum[2]),
          QStringLiteral("===================================================="),
          line("GESAMT               ", count[0] + count[1] + count[2], sum[0] + sum[1] + sum[2])};
}

// Moves the view through the whole file and leaves its buffer and position changed, so it should
// not be given a view that holds unsaved edits.
std::vector<TWartProjekteLogic::TContractValue> TWartProjekteLogic::AllContracts(TVAccess* view) {
  std::vector<TContractValue> values;
  if (!view || !view->IsOpen()) return values;
  const TVAField* status = view->FindField(QLatin1StringView("Status"));
  const TVAField* preis = view->FindField(QLatin1StringView("Preis"));
  if (!status || !preis) return values;
  int st = view->GetFirst();
  if (st != 0) return values;
  auto take = [&](const uint8_t* data, int length) {
    values.push_back({int(TVAFieldCodec::ToDouble(*status, data, length)), TVAFieldCodec::ToDouble(*preis, data, length)});
  };
  // The first record is taken here because the page reads continue after it.
  take(view->Buffer(), view->DataLength());
  // The rest page by page: one engine call for many records.
  std::vector<TVAccess::TPageRecord> page;
  for (;;) {
    page.clear();
    st = view->ReadPage(true, 1000, page);
    // Records are taken before the status is tested, since a page can bring records along with a
    // non-zero status. They have to be used before the next clear().
    for (const auto& r : page) take(r.Data, r.Length);
    // Status 22 with records just asks for the next page; with an empty page it switches to single
    // reads. Any other non-zero status ends the loop and returns what has been collected.
    if (st == 0 || (st == 22 && !page.empty())) continue;
    if (st == 22) {
      // The page call cannot serve this file: record by record.
      for (st = view->GetNext(); st == 0; st = view->GetNext()) take(view->Buffer(), view->DataLength());
    }
    break;
  }
  return values;
}

// ---- caption line ----------------------------------------------------------------------------

QString TWartProjekteLogic::CaptionText(bool projectEnabled, const TWartKey& shown) {
  if (!projectEnabled) return QStringLiteral("Bitte wählen Sie ein Wartungsprojekt (F5).");
  return QStringLiteral("Wartungsprojekt: ") + shown.Dotted();
}
