#include "PlanningEntries.h"

#include "DateTimeUtil.h"
#include "TransactionRetry.h"

#include <cmath>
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

QVector<TPlanningSource> ReadSources(btrv::TBTRVTable& t, QChar kind, const char* counterField,
                                     const char* statusField) {
  QVector<TPlanningSource> sources;
  UseKey(t, 8);
  for (t.First(); !t.Eof(); t.Next()) {
    TPlanningSource s;
    s.Kind = kind;
    s.Counter = t.FieldByName(QString::fromLatin1(counterField)).AsInteger();
    const btrv::TField& status = t.FieldByName(QString::fromLatin1(statusField));
    s.Status = status.IsNull() ? 0 : status.AsInteger();
    const btrv::TField& termin = t.FieldByName(QStringLiteral("Termin"));
    const btrv::TField& zeit = t.FieldByName(QStringLiteral("vereinbarteZeit"));
    s.HasStart = !termin.IsNull() && !zeit.IsNull();
    if (s.HasStart) {
      const QDate date = termin.Value().toDate();
      const QTime time = zeit.Value().toTime();
      s.HasStart = date.isValid() && time.isValid();
      if (s.HasStart) s.Start = DayCount(date) + time.msecsSinceStartOfDay() / 86400000.0;
    }
    const btrv::TField& vorgabe = t.FieldByName(QStringLiteral("VorgabeZeit"));
    s.HasVorgabe = !vorgabe.IsNull();
    s.Vorgabe = s.HasVorgabe ? vorgabe.AsFloat() : 0;
    s.MonteurNr = Text(t, "MonteurNr");
    s.MonteurName = Text(t, "MonteurName");
    s.PlanQuaX = Text(t, "PlanQuaX");
    s.PlanQuaY = Text(t, "PlanQuaY");
    s.KundenNr = Text(t, "Kunde");
    const btrv::TField& proj = t.FieldByName(QStringLiteral("ProjNr"));
    // The entry holds four characters of the project number: a longer one is cut.
    s.ProjNr = proj.IsNull() ? QString() : QString::number(proj.AsInteger()).left(4);
    s.StOrtNr = Text(t, "StOrtNr");
    s.AnlNr = Text(t, "AnlNr");
    s.VertragNr = Text(t, "VertragNR");
    s.Anmerkung = Text(t, "Anmerkung");
    sources.append(s);
  }
  return sources;
}

}  // namespace

QVector<TPlanningSource> ReadFaultOrders(btrv::TBTRVTable& wst) { return ReadSources(wst, QLatin1Char('S'), "SatzZaehler", "Status"); }

QVector<TPlanningSource> ReadPlanEntries(btrv::TBTRVTable& wpl) {
  return ReadSources(wpl, QLatin1Char('P'), "Satzzaehler", "WartStatus");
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
  QVector<TPlanningSource> sources = ReadFaultOrders(FDM.WST);
  sources += ReadPlanEntries(FDM.WPL);
  if (OnStep) OnStep();

  btrv::TBTRVTable& wpn = FDM.WPN;
  btrv::TBTRVDatabase& db = FDM.DBFMaster();
  wpn.SetIndexName(QStringLiteral("0"));
  TransactionRetry::TBackOff backOff(RetryForMs);
  for (;;) {
    int status = db.StartTransaction();
    if (status != 0) throw btrv::EBTRVException(QStringLiteral("Die Transaktion konnte nicht begonnen werden (Status %1).").arg(status));
    try {
      if (clearFirst) {
        for (const QChar kind : {QLatin1Char('S'), QLatin1Char('P')}) {
          while (wpn.GetGreaterOrEqual({QString(kind), 0}) &&
                 wpn.FieldByName(QStringLiteral("KZ")).AsString() == QString(kind))
            wpn.Delete();
        }
      }
      for (const TPlanningSource& s : sources) {
        const bool found = wpn.GetEqual({QString(s.Kind), s.Counter});
        if (found && s.Status != 1) {
          wpn.Delete();
          continue;
        }
        if (s.Status != 1 || !s.HasStart) continue;
        if (found)
          wpn.Edit();
        else
          wpn.Append();
        Put(wpn, "KZ", QString(s.Kind));
        wpn.FieldByName(QStringLiteral("Satzzaehler")).SetAsInteger(s.Counter);
        Put(wpn, "MonteurNr", s.MonteurNr);
        Put(wpn, "MonteurName", s.MonteurName);
        wpn.FieldByName(QStringLiteral("vonDateTime")).SetAsFloat(s.Start);
        wpn.FieldByName(QStringLiteral("bisDateTime")).SetAsFloat(EntryEnd(s.Start, s.HasVorgabe, s.Vorgabe));
        if (s.HasVorgabe)
          wpn.FieldByName(QStringLiteral("VorgabeZeit")).SetAsFloat(s.Vorgabe);
        else
          wpn.FieldByName(QStringLiteral("VorgabeZeit")).Clear();
        Put(wpn, "PlanQuaX", s.PlanQuaX);
        Put(wpn, "PlanQuaY", s.PlanQuaY);
        Put(wpn, "KundenNr", s.KundenNr);
        Put(wpn, "ProjNr", s.ProjNr);
        Put(wpn, "StOrtNr", s.StOrtNr);
        Put(wpn, "AnlNr", s.AnlNr);
        Put(wpn, "VertragNr", s.VertragNr);
        Put(wpn, "Anmerkung", s.Anmerkung);
        wpn.Post();
      }
      int number = 0;
      for (wpn.First(); !wpn.Eof(); wpn.Next()) {
        wpn.Edit();
        wpn.FieldByName(QStringLiteral("SatzNr")).SetAsInteger(++number);
        wpn.Post();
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
  for (wpn.First(); !wpn.Eof(); wpn.Next()) {
    TPlanningEntry e;
    const btrv::TField& von = wpn.FieldByName(QStringLiteral("vonDateTime"));
    const btrv::TField& bis = wpn.FieldByName(QStringLiteral("bisDateTime"));
    const btrv::TField& vorgabe = wpn.FieldByName(QStringLiteral("VorgabeZeit"));
    e.HasVon = !von.IsNull() && von.AsFloat() != 0;
    e.Von = e.HasVon ? von.AsFloat() : 0;
    e.HasBis = !bis.IsNull() && bis.AsFloat() != 0;
    e.Bis = e.HasBis ? bis.AsFloat() : 0;
    e.HasVorgabe = !vorgabe.IsNull();
    e.Vorgabe = e.HasVorgabe ? vorgabe.AsFloat() : 0;
    e.Kind = FirstChar(Text(wpn, "KZ"));
    e.Counter = wpn.FieldByName(QStringLiteral("Satzzaehler")).AsInteger();
    e.SatzNr = wpn.FieldByName(QStringLiteral("SatzNr")).AsInteger();
    e.MonteurNr = Text(wpn, "MonteurNr");
    e.MonteurName = Text(wpn, "MonteurName");
    e.PlanQuaX = Text(wpn, "PlanQuaX");
    e.PlanQuaY = Text(wpn, "PlanQuaY");
    e.KundenNr = Text(wpn, "KundenNr");
    e.ProjNr = Text(wpn, "ProjNr");
    e.StOrtNr = Text(wpn, "StOrtNr");
    e.AnlNr = Text(wpn, "AnlNr");
    e.VertragNr = Text(wpn, "VertragNr");
    e.Anmerkung = Text(wpn, "Anmerkung");
    if (repair && e.HasVon && (e.MonteurName.trimmed().isEmpty() || !e.HasBis)) {
      // An entry that would draw without name or length gets both, written back, so that
      // list and chart agree.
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
    entries.append(e);
  }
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
