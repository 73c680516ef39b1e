#include "PlanningEntries.h"

#include "DateTimeUtil.h"
#include "TableBlocks.h"
#include "TransactionRetry.h"

#include <cmath>
#include <cstring>
#include <unordered_map>

namespace kalendor {

namespace {

QString Text(const btrv::TBTRVTable& t, const char* field) {
  const btrv::TField* f = t.FindField(QString::fromLatin1(field));
  return f && !f->IsNull() ? f->AsString() : QString();
}

void Put(btrv::TBTRVTable& t, const char* field, const QString& value) {
  t.FieldByName(QString::fromLatin1(field)).SetAsString(value);
}

void UseKey(btrv::TBTRVTable& t, int number) { t.SetIndexName(t.IndexDefs().IndexNameByNumber(number)); }

QChar FirstChar(const QString& s) { return s.isEmpty() ? QChar() : s[0]; }

// An entry the other workstation's rebuild changed between our read and our write (80) is
// met like its transaction: tried again after the pause.
int Contention(int status) { return status == 80 ? 85 : status; }

double DayCount(const QDate& d) { return DateTimeUtil::FromQDate(d); }

// Walks the table along its current key from its first record on and hands each record to
// Visit with the record's bytes in the table's buffer (its fields read as usual) and its
// position. The records come a block at a time through the engine's extended read, so that the
// walk costs one engine call per block instead of one per record. With EngineFilter (a filter
// text of the table layer, such as "Status = 1") the engine passes only the records that meet
// it. Afterwards the table stands on its first record again (or at its end when it has none).
void WalkPaged(btrv::TBTRVTable& t, const QString& engineFilter, const std::function<void(uint32_t)>& visit) {
  if (t.Filtered() || !TTableBlocks::Suitable(t)) {
    // A filter or range of the table's own, which the engine's block read would pass by:
    // record by record, the engine filter's condition left to the caller.
    for (t.First(); !t.Eof(); t.Next()) visit(t.GetPosition());
    t.First();
    return;
  }
  TTableBlocks blocks(t, engineFilter);
  std::vector<TTableBlocks::TRecord> records;
  uint8_t* buffer = t.BlobRecordBuffer();
  const size_t size = size_t(t.RecordSize());
  bool any = false;
  uint32_t last = 0;
  while (blocks.Next(records))
    for (const TTableBlocks::TRecord& r : records) {
      std::memcpy(buffer, r.Data, size);
      visit(r.Position);
      last = r.Position;
      any = true;
    }
  if (blocks.Status() != 9) {
    // The block read refused: the rest record by record after the last one visited, with the
    // table layer's own errors (the filter's condition left to the caller).
    bool onward = true;
    if (!any)
      t.First();
    else if (t.GotoPosition(last))
      t.Next();
    else
      onward = false;
    if (onward)
      for (; !t.Eof(); t.Next()) visit(t.GetPosition());
  }
  t.First();
}

QVector<TPlanningSource> ReadSources(btrv::TBTRVTable& t, QChar kind, const char* counterField,
                                     const char* statusField, bool onlyStatusOne) {
  QVector<TPlanningSource> sources;
  UseKey(t, 8);
  // The fields looked up once for the walk.
  auto field = [&t](const char* name) { return &t.FieldByName(QString::fromLatin1(name)); };
  const btrv::TField *fCounter = field(counterField), *fStatus = field(statusField), *fTermin = field("Termin"),
                     *fZeit = field("vereinbarteZeit"), *fVorgabe = field("VorgabeZeit"), *fMonteur = field("MonteurNr"),
                     *fName = field("MonteurName"), *fX = field("PlanQuaX"), *fY = field("PlanQuaY"), *fKunde = field("Kunde"),
                     *fProj = field("ProjNr"), *fStOrt = field("StOrtNr"), *fAnl = field("AnlNr"), *fVertrag = field("VertragNR"),
                     *fAnmerkung = field("Anmerkung");
  // (a null field's text is a null string: no look at the field before)
  auto text = [](const btrv::TField* f) { return f->AsString(); };
  if (!onlyStatusOne) sources.reserve(t.RecordCount());
  // A reload needs only the sources in status 1: the engine picks them out in its own walk
  // instead of handing over every record.
  const QString filter = onlyStatusOne ? QString::fromLatin1(statusField) + QStringLiteral(" = 1") : QString();
  WalkPaged(t, filter, [&](uint32_t) {
    TPlanningSource s;
    s.Kind = kind;
    s.Counter = fCounter->AsInteger();
    s.Status = fStatus->IsNull() ? 0 : fStatus->AsInteger();
    s.HasStart = !fTermin->IsNull() && !fZeit->IsNull();
    if (s.HasStart) {
      const QDate date = fTermin->Value().toDate();
      const QTime time = fZeit->Value().toTime();
      s.HasStart = date.isValid() && time.isValid();
      if (s.HasStart) s.Start = DayCount(date) + time.msecsSinceStartOfDay() / 86400000.0;
    }
    // Only what an entry is made of is read: the rest of a source not in status 1 is not needed.
    if (s.Status != 1 || !s.HasStart) {
      if (!onlyStatusOne) sources.append(s);
      return;
    }
    s.HasVorgabe = !fVorgabe->IsNull();
    s.Vorgabe = s.HasVorgabe ? fVorgabe->AsFloat() : 0;
    s.MonteurNr = text(fMonteur);
    s.MonteurName = text(fName);
    s.PlanQuaX = text(fX);
    s.PlanQuaY = text(fY);
    s.KundenNr = text(fKunde);
    // The entry holds four characters of the project number: a longer one is cut.
    s.ProjNr = fProj->IsNull() ? QString() : QString::number(fProj->AsInteger()).left(4);
    s.StOrtNr = text(fStOrt);
    s.AnlNr = text(fAnl);
    s.VertragNr = text(fVertrag);
    s.Anmerkung = text(fAnmerkung);
    sources.append(s);
  });
  return sources;
}

// The fields of an entry, looked up once per walk.
struct TWpnFields {
  btrv::TField *KZ, *Satzzaehler, *SatzNr, *MonteurNr, *MonteurName, *Von, *Bis, *Vorgabe, *PlanQuaX, *PlanQuaY,
      *KundenNr, *ProjNr, *StOrtNr, *AnlNr, *VertragNr, *Anmerkung;
  explicit TWpnFields(btrv::TBTRVTable& t) {
    auto f = [&t](const char* name) { return &t.FieldByName(QString::fromLatin1(name)); };
    KZ = f("KZ");
    Satzzaehler = f("Satzzaehler");
    SatzNr = f("SatzNr");
    MonteurNr = f("MonteurNr");
    MonteurName = f("MonteurName");
    Von = f("vonDateTime");
    Bis = f("bisDateTime");
    Vorgabe = f("VorgabeZeit");
    PlanQuaX = f("PlanQuaX");
    PlanQuaY = f("PlanQuaY");
    KundenNr = f("KundenNr");
    ProjNr = f("ProjNr");
    StOrtNr = f("StOrtNr");
    AnlNr = f("AnlNr");
    VertragNr = f("VertragNr");
    Anmerkung = f("Anmerkung");
  }
};

}  // namespace

QVector<TPlanningSource> ReadFaultOrders(btrv::TBTRVTable& wst, bool onlyStatusOne) {
  return ReadSources(wst, QLatin1Char('S'), "SatzZaehler", "Status", onlyStatusOne);
}

QVector<TPlanningSource> ReadPlanEntries(btrv::TBTRVTable& wpl, bool onlyStatusOne) {
  return ReadSources(wpl, QLatin1Char('P'), "Satzzaehler", "WartStatus", onlyStatusOne);
}

double EntryEnd(double start, bool hasVorgabe, double minutes) {
  return hasVorgabe && minutes != 0 ? start + minutes / 1440.0 : start;
}

double DurationMinutes(double start, double end) { return std::round((end - start) * 1440.0); }

TPlanningEntries::TPlanningEntries(libcommon::TDM_Global& dm) : FDM(dm) {}

void TPlanningEntries::Reopen(unsigned number, btrv::TBTRVTable& table) {
  if (table.Active()) table.Close();
  FDM.OpenTableByNumber(number, table);
}

int TPlanningEntries::ReloadPlanningList() { return Rebuild(true); }
int TPlanningEntries::RebuildPlanningList() { return Rebuild(false); }

int TPlanningEntries::Rebuild(bool clearFirst) {
  // Closed and opened again, so that what other workstations wrote is read.
  Reopen(81, FDM.WST);
  Reopen(80, FDM.WPL);
  Reopen(84, FDM.WPN);
  if (OnStep) OnStep();
  // In the order of key "0" (the plan entries, then the fault orders, each by counter), so that
  // after a reload the entries are numbered as they are written.
  // A reload deletes every entry first, so it needs only the sources that become entries; a
  // rebuild also meets the sources that left status 1, to delete their entries.
  QVector<TPlanningSource> sources = ReadPlanEntries(FDM.WPL, clearFirst);
  sources += ReadFaultOrders(FDM.WST, clearFirst);
  if (OnStep) OnStep();

  btrv::TBTRVTable& wpn = FDM.WPN;
  btrv::TBTRVDatabase& db = FDM.DBFMaster();
  // The transaction holds the whole file from the placeholder on: a record lock on each read
  // would add nothing (a write still meets an entry another workstation holds), only its cost
  // and a list of kept locks that grows with every entry until the commit.
  struct TRestore {
    btrv::TBTRVTable& T;
    const btrv::TLockFlags Flags;
    ~TRestore() { T.SetLockFlags(Flags); }
  } restore{wpn, wpn.LockFlags()};
  wpn.SetLockFlags({});
  wpn.SetIndexName(QStringLiteral("0"));
  TransactionRetry::TBackOff backOff(RetryForMs);
  for (;;) {
    int status = db.StartTransaction();
    if (status != 0) throw btrv::EBTRVException(QStringLiteral("Die Transaktion konnte nicht begonnen werden (Status %1).").arg(status));
    try {
      const TWpnFields f(wpn);
      // The transaction holds the file from its first write on; a placeholder written first
      // puts every read of the rebuild after it, so that no other workstation's rebuild can
      // commit between what this one reads and what it writes. It is gone before the commit.
      wpn.Append();
      f.KZ->SetAsString(QString());
      f.Satzzaehler->SetAsInteger(0);
      wpn.Post();
      const uint32_t placeholder = wpn.GetPosition();
      if (clearFirst) {
        for (const QChar kind : {QLatin1Char('S'), QLatin1Char('P')}) {
          const QString k(kind);
          // A delete leaves the table on the next entry: the kind's entries go one after the
          // other, and the key is looked up again only where a delete did not move forward.
          while (wpn.GetGreaterOrEqual({k, 0}) && f.KZ->AsString() == k) {
            do {
              wpn.Delete();
            } while (!wpn.Eof() && f.KZ->AsString() == k);
          }
        }
      }
      int appended = 0;
      for (const TPlanningSource& s : sources) {
        // After the reload nothing is left to find; an entry is only looked for in a rebuild.
        const bool found = !clearFirst && wpn.GetEqual({QString(s.Kind), s.Counter});
        if (found && s.Status != 1) {
          wpn.Delete();
          continue;
        }
        if (s.Status != 1 || !s.HasStart) continue;
        if (found) {
          wpn.Edit();
        } else {
          wpn.Append();
          f.SatzNr->SetAsInteger(clearFirst ? ++appended : 0);
        }
        f.KZ->SetAsString(QString(s.Kind));
        f.Satzzaehler->SetAsInteger(s.Counter);
        f.MonteurNr->SetAsString(s.MonteurNr);
        f.MonteurName->SetAsString(s.MonteurName);
        f.Von->SetAsFloat(s.Start);
        f.Bis->SetAsFloat(EntryEnd(s.Start, s.HasVorgabe, s.Vorgabe));
        if (s.HasVorgabe)
          f.Vorgabe->SetAsFloat(s.Vorgabe);
        else
          f.Vorgabe->Clear();
        f.PlanQuaX->SetAsString(s.PlanQuaX);
        f.PlanQuaY->SetAsString(s.PlanQuaY);
        f.KundenNr->SetAsString(s.KundenNr);
        f.ProjNr->SetAsString(s.ProjNr);
        f.StOrtNr->SetAsString(s.StOrtNr);
        f.AnlNr->SetAsString(s.AnlNr);
        f.VertragNr->SetAsString(s.VertragNr);
        f.Anmerkung->SetAsString(s.Anmerkung);
        wpn.Post();
      }
      if (!wpn.GotoPosition(placeholder))
        throw btrv::EBTRVException(QStringLiteral("Die Planungsliste konnte nicht gespeichert werden."));
      wpn.Delete();
      int number = 0;
      // A reload that left no entry of another kind has numbered them all already.
      if (clearFirst && wpn.RecordCount() == appended) {
        number = appended;
      } else {
        for (wpn.First(); !wpn.Eof(); wpn.Next()) {
          ++number;
          if (f.SatzNr->AsInteger() == number) continue;  // already in its place
          wpn.Edit();
          f.SatzNr->SetAsInteger(number);
          wpn.Post();
        }
      }
      status = db.EndTransaction();
      if (status == 0) {
        wpn.SetIndexName(QStringLiteral("1"));
        wpn.First();
        return number;
      }
    } catch (const std::exception&) {
      status = wpn.LastStatus();
      if (wpn.State() != btrv::dsBrowse && wpn.Active()) {
        try {
          wpn.Cancel();
        } catch (const std::exception&) {
        }
      }
      if (db.InTransaction()) db.AbortTransaction();
      if (!backOff.Again(Contention(status), {})) throw;
      continue;
    }
    if (db.InTransaction()) db.AbortTransaction();
    if (!backOff.Again(Contention(status), {}))
      throw btrv::EBTRVException(QStringLiteral("Die Planungsliste konnte nicht gespeichert werden (Status %1).").arg(status));
  }
}

QVector<TPlanningEntry> TPlanningEntries::ReadEntries(bool repair) {
  btrv::TBTRVTable& wpn = FDM.WPN;
  QVector<TPlanningEntry> entries;
  if (!wpn.Active()) return entries;
  wpn.SetIndexName(QStringLiteral("1"));
  const TWpnFields f(wpn);
  auto text = [](const btrv::TField* field) { return field->AsString(); };  // null: a null string
  entries.reserve(wpn.RecordCount());
  // The entries to repair, by position and index into Entries, written after the walk.
  std::vector<std::pair<uint32_t, qsizetype>> repairs;
  WalkPaged(wpn, QString(), [&](uint32_t position) {
    TPlanningEntry e;
    e.HasVon = !f.Von->IsNull() && f.Von->AsFloat() != 0;
    e.Von = e.HasVon ? f.Von->AsFloat() : 0;
    e.HasBis = !f.Bis->IsNull() && f.Bis->AsFloat() != 0;
    e.Bis = e.HasBis ? f.Bis->AsFloat() : 0;
    e.HasVorgabe = !f.Vorgabe->IsNull();
    e.Vorgabe = e.HasVorgabe ? f.Vorgabe->AsFloat() : 0;
    e.Kind = FirstChar(text(f.KZ));
    e.Counter = f.Satzzaehler->AsInteger();
    e.SatzNr = f.SatzNr->AsInteger();
    e.MonteurNr = text(f.MonteurNr);
    e.MonteurName = text(f.MonteurName);
    e.PlanQuaX = text(f.PlanQuaX);
    e.PlanQuaY = text(f.PlanQuaY);
    e.KundenNr = text(f.KundenNr);
    e.ProjNr = text(f.ProjNr);
    e.StOrtNr = text(f.StOrtNr);
    e.AnlNr = text(f.AnlNr);
    e.VertragNr = text(f.VertragNr);
    e.Anmerkung = text(f.Anmerkung);
    if (repair && e.HasVon && (e.MonteurName.trimmed().isEmpty() || !e.HasBis)) repairs.emplace_back(position, entries.size());
    entries.append(e);
  });
  for (const auto& [position, index] : repairs) {
    // An entry that would draw without name or length gets both, written back, so that
    // list and chart agree.
    if (!wpn.GotoPosition(position)) continue;
    TPlanningEntry& e = entries[index];
    wpn.Edit();
    if (e.MonteurName.trimmed().isEmpty()) {
      e.MonteurName = QStringLiteral("???");
      Put(wpn, "MonteurName", e.MonteurName);
    }
    if (!e.HasBis) {
      e.HasBis = true;
      e.Bis = e.Von;
      e.HasVorgabe = true;
      e.Vorgabe = 0;
      wpn.FieldByName(QStringLiteral("bisDateTime")).SetAsFloat(e.Bis);
      wpn.FieldByName(QStringLiteral("VorgabeZeit")).SetAsFloat(0);
    }
    wpn.Post();
  }
  if (!repairs.empty()) wpn.First();
  return entries;
}

bool TPlanningEntries::FindEntry(QChar kind, int counter) {
  btrv::TBTRVTable& wpn = FDM.WPN;
  wpn.SetIndexName(QStringLiteral("0"));
  return wpn.GetEqual({QString(kind), counter});
}

void TPlanningEntries::ApplyRule(QChar kind, int counter, const std::function<void(btrv::TBTRVTable&)>& rule,
                                 bool& found) {
  btrv::TBTRVTable& wpn = FDM.WPN;
  const QString index = wpn.IndexName();
  found = FindEntry(kind, counter);
  if (found) {
    wpn.Edit();
    rule(wpn);
    wpn.Post();
  }
  wpn.SetIndexName(index);
}

bool TPlanningEntries::SetVorgabeZeit(QChar kind, int counter, double minutes) {
  bool found = false;
  ApplyRule(kind, counter, [&](btrv::TBTRVTable& t) {
    const double von = t.FieldByName(QStringLiteral("vonDateTime")).AsFloat();
    t.FieldByName(QStringLiteral("VorgabeZeit")).SetAsFloat(minutes);
    t.FieldByName(QStringLiteral("bisDateTime")).SetAsFloat(von + minutes / 1440.0);
  }, found);
  return found;
}

bool TPlanningEntries::SetVonDateTime(QChar kind, int counter, double start) {
  bool found = false;
  ApplyRule(kind, counter, [&](btrv::TBTRVTable& t) {
    const double minutes = t.FieldByName(QStringLiteral("VorgabeZeit")).AsFloat();
    t.FieldByName(QStringLiteral("vonDateTime")).SetAsFloat(start);
    t.FieldByName(QStringLiteral("bisDateTime")).SetAsFloat(start + minutes / 1440.0);
  }, found);
  return found;
}

bool TPlanningEntries::SetBisDateTime(QChar kind, int counter, double end) {
  bool found = false;
  ApplyRule(kind, counter, [&](btrv::TBTRVTable& t) {
    const double von = t.FieldByName(QStringLiteral("vonDateTime")).AsFloat();
    t.FieldByName(QStringLiteral("bisDateTime")).SetAsFloat(end);
    t.FieldByName(QStringLiteral("VorgabeZeit")).SetAsFloat(DurationMinutes(von, end));
  }, found);
  return found;
}

int TPlanningEntries::RescheduleOlderEntries(const QDate& newDate, double today) {
  btrv::TBTRVTable& wpn = FDM.WPN;
  btrv::TBTRVDatabase& db = FDM.DBFMaster();
  const double day = DayCount(newDate);
  wpn.SetIndexName(QStringLiteral("0"));
  UseKey(FDM.WPL, 8);
  UseKey(FDM.WST, 8);
  TransactionRetry::TBackOff backOff(RetryForMs);
  for (;;) {
    int status = db.StartTransaction();
    if (status != 0) throw btrv::EBTRVException(QStringLiteral("Die Transaktion konnte nicht begonnen werden (Status %1).").arg(status));
    btrv::TBTRVTable* at = &wpn;
    int moved = 0;
    try {
      for (wpn.First(); !wpn.Eof(); wpn.Next()) {
        at = &wpn;
        const btrv::TField& von = wpn.FieldByName(QStringLiteral("vonDateTime"));
        const btrv::TField& bis = wpn.FieldByName(QStringLiteral("bisDateTime"));
        if (von.IsNull() || bis.IsNull() || von.AsFloat() == 0 || bis.AsFloat() == 0 || von.AsFloat() >= today)
          continue;
        const double newVon = day + (von.AsFloat() - std::floor(von.AsFloat()));
        const double newBis = day + (bis.AsFloat() - std::floor(bis.AsFloat()));
        const QChar kind = FirstChar(Text(wpn, "KZ"));
        const int counter = wpn.FieldByName(QStringLiteral("Satzzaehler")).AsInteger();
        wpn.Edit();
        wpn.FieldByName(QStringLiteral("vonDateTime")).SetAsFloat(newVon);
        wpn.FieldByName(QStringLiteral("bisDateTime")).SetAsFloat(newBis);
        wpn.Post();
        ++moved;
        btrv::TBTRVTable& source = kind == QLatin1Char('P') ? FDM.WPL : FDM.WST;
        at = &source;
        if (source.Active() && source.GetEqual({counter})) {
          source.Edit();
          source.FieldByName(QStringLiteral("Termin")).SetValue(newDate);
          source.Post();
        }
      }
      status = db.EndTransaction();
      if (status == 0) return moved;
    } catch (const std::exception&) {
      status = at->LastStatus();
      for (btrv::TBTRVTable* t : {&wpn, &FDM.WPL, &FDM.WST})
        if (t->Active() && t->State() != btrv::dsBrowse) {
          try {
            t->Cancel();
          } catch (const std::exception&) {
          }
        }
      if (db.InTransaction()) db.AbortTransaction();
      if (!backOff.Again(status, {})) throw;
      continue;
    }
    if (db.InTransaction()) db.AbortTransaction();
    if (!backOff.Again(status, {}))
      throw btrv::EBTRVException(QStringLiteral("Die Termine konnten nicht gespeichert werden (Status %1).").arg(status));
  }
}

TPlanningEntries::TNoteResult TPlanningEntries::PostPlanNote(int counter, const QString& note) {
  btrv::TBTRVTable& wpl = FDM.WPL;
  if (!wpl.Active()) return TNoteResult::NotFound;
  UseKey(wpl, 8);
  // Read with a lock that does not wait: the plan entry another workstation has open for
  // editing stays as it is there.
  wpl.SetLockFlags({btrv::tfSingleLock});
  struct TRestore {
    btrv::TBTRVTable& T;
    ~TRestore() { T.SetLockFlags({}); }
  } restore{wpl};
  bool found = false;
  try {
    found = wpl.GetEqual({counter});
  } catch (const btrv::EBTRVException&) {
    if (wpl.LastStatus() == 84 || wpl.LastStatus() == 85) return TNoteResult::Held;
    throw;
  }
  if (!found) return wpl.LastStatus() == 84 || wpl.LastStatus() == 85 ? TNoteResult::Held : TNoteResult::NotFound;
  try {
    wpl.Edit();
    Put(wpl, "Anmerkung", note.left(40));
    wpl.Post();
  } catch (const btrv::EBTRVException&) {
    if (wpl.State() != btrv::dsBrowse) wpl.Cancel();
    if (wpl.LastStatus() == 84 || wpl.LastStatus() == 85) return TNoteResult::Held;
    throw;
  }
  try {
    wpl.UnlockRecords(true);
  } catch (const std::exception&) {
  }
  return TNoteResult::Written;
}

}  // namespace kalendor
