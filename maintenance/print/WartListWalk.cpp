/*
 * Steps through contracts, plan entries or fault orders and stops at one matching record per call,
 * with the related project, site, device and contract tables read to go with it. Start resets the
 * walks and hands the table pointers to FReads, so it has to run after the tables are set and
 * before the first Next. Next chooses the walk by PrintKind; a walk positions its main table once
 * and then moves on through a TPagedWalk. The date, technician and status tests mostly work on the
 * raw record, so that a rejected entry costs few further reads. The tour walk merges two streams
 * and keeps the later record for the next call.
 */
#include "WartListWalk.h"

#include "TVAccess.h"
#include "ZRControlsLogic.h"

#include <algorithm>

namespace {

QString ListText(const TVAccess& t, int field) { return t.FieldText(field).trimmed(); }

// The size asked for is what the caller is about to index: 4 bytes for a time, 1 for an integer,
// whose loop then runs by the field's own size. The bound is the buffer's capacity, whereas
// RecordDate tests against the length of the record's data.
bool Inside(const TVAccess& t, const TVAField& f, int size) {
  return f.Size >= size && f.Offset >= 0 && f.Offset + f.Size <= t.BufferCapacity();
}

// A date field's day straight from the record (day, month, 16-bit year) instead of through its
// text and back: a list tests the date of every record it walks. Other field kinds through
// their text.
QDate RecordDate(const TVAccess& t, int field) {
  const TVAField* f = t.FieldAt(field);
  if (f && f->Type == TVAFieldType::Date && f->Size >= 4) {
    // A date field that reaches past the record's data counts as no date; there is no second try
    // through the text.
    if (f->Offset < 0 || f->Offset + f->Size > t.DataLength()) return {};
    const uint8_t* p = t.Buffer() + f->Offset;
    // The year's low byte comes first: the bytes 15, 3, 0xE8, 0x07 give 0x07E8 = 2024, so 15 March
    // 2024.
    const QDate d(int(p[2] | (p[3] << 8)), p[1], p[0]);
    return d.isValid() ? d : QDate();
  }
  return TWartListWalk::DateOf(ListText(t, field));
}

// A whole-number field (a status) as its text reads as a number, straight from the record for
// the signed kinds of up to four bytes.
int RecordInt(const TVAccess& t, int field) {
  const TVAField* f = t.FieldAt(field);
  if (f && (f->Type == TVAFieldType::Integer || f->Type == TVAFieldType::AutoInc) && f->Size <= 4 && Inside(t, *f, 1)) {
    const uint8_t* p = t.Buffer() + f->Offset;
    uint32_t v = 0;
    for (int i = 0; i < f->Size; ++i) v |= uint32_t(p[i]) << (8 * i);
    // A two-byte FE FF gives v = 0xFFFE; bit 15 is set, so the upper 16 bits are filled and the
    // result is -2. Four-byte fields must stay out of this, as shifting a 32-bit value by 32 is
    // undefined.
    if (f->Size < 4 && (v >> (8 * f->Size - 1)) & 1) v |= ~uint32_t(0) << (8 * f->Size);  // the sign
    return int(int32_t(v));
  }
  return ListText(t, field).toInt();
}

// The agreed time's minutes as AgreedMinutes takes them from the field's text: a time field's
// hours and minutes straight from the record (hundredths, seconds, minutes, hours), nothing
// for an empty or impossible time, which reads as an empty text.
int RecordMinutes(const TVAccess& t, int field) {
  const TVAField* f = t.FieldAt(field);
  if (f && f->Type == TVAFieldType::Time && Inside(t, *f, 4)) {
    const uint8_t* p = t.Buffer() + f->Offset;
    if (p[3] > 23 || p[2] > 59 || p[1] > 59 || p[0] > 99) return 0;
    // The bytes 0, 0, 30, 14 give 14 * 60 + 30 = 870. Seconds and hundredths only take part in the
    // range test above, so two times within the same minute compare as equal.
    return p[3] * 60 + p[2];
  }
  return TWartListWalk::AgreedMinutes(t.FieldValue(field));
}

// The date that means "no due date".
const QDate kNeverDue(9999, 1, 1);

}  // namespace

// A slot is found by the address of the name, not by its characters, which is why callers must
// pass literals: a temporary buffer could later hold another name at the same address.
int TWartListWalk::F(const TVAccess& table, const char* name) const {
  for (const TFieldSlot& s : FFieldSlots)
    if (s.Table == &table && s.Name == name) {
      // Another stamp means the table's layout has changed since the lookup; the loop is left and
      // the same slot gets the new number below, so the list does not grow with each change.
      if (s.Stamp == table.LayoutStamp()) return s.Number;
      break;
    }
  const int number = table.FieldNumber(QLatin1StringView(name));
  for (TFieldSlot& s : FFieldSlots)
    if (s.Table == &table && s.Name == name) {
      s.Stamp = table.LayoutStamp();
      s.Number = number;
      return number;
    }
  FFieldSlots.push_back({&table, name, table.LayoutStamp(), number});
  return number;
}

QString TWartListWalk::Text(const TVAccess& table, const char* name) const { return ListText(table, F(table, name)); }

QDate TWartListWalk::Date(const TVAccess& table, const char* name) const { return RecordDate(table, F(table, name)); }

qint64 TWartListWalk::RecordTime(const TVAccess& table) const {
  const QDate date = Date(table, "Termin");
  // 14:30 on Julian day 2460000 gives 2460000 * 1440 + 870 = 3542400870, which no longer fits 32
  // bits. A record without a date counts as day 0 and so comes before the dated ones.
  return (date.isValid() ? date.toJulianDay() : 0) * 1440 + RecordMinutes(table, F(table, "vereinbarteZeit"));
}

// The short path only returns for a real calendar date. "31.02.2024" has the right shape and
// digits but makes no valid QDate, so it goes on to ZRDate::ParseText like any other form; d
// starts out invalid.
QDate TWartListWalk::DateOf(const QString& text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return {};
  // The files' own form "dd.MM.yyyy" directly: a list reads it for every record it walks.
  if (t.size() == 10 && t[2] == QLatin1Char('.') && t[5] == QLatin1Char('.')) {
    auto digits = [&t](int from, int count, int* value) {
      int v = 0;
      for (int i = from; i < from + count; ++i) {
        const QChar c = t[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
        v = v * 10 + (c.unicode() - '0');
      }
      *value = v;
      return true;
    };
    int day = 0, month = 0, year = 0;
    if (digits(0, 2, &day) && digits(3, 2, &month) && digits(6, 4, &year)) {
      const QDate d(year, month, day);
      if (d.isValid()) return d;
    }
  }
  QDate d;
  ZRDate::ParseText(t, d);
  return d;
}

qint64 TWartListWalk::TimeKey(const QDate& date, const QString& time) {
  return (date.isValid() ? date.toJulianDay() : 0) * 1440 + AgreedMinutes(time);
}

// Works by position: "08:30" gives "08" and "30", so 510. The character between them is not
// tested, and the text must be longer than four characters after trimming, so "8:30" yields 0.
int TWartListWalk::AgreedMinutes(const QString& time) {
  const QString t = time.trimmed();
  if (t.size() <= 4) return 0;
  bool okH = false, okM = false;
  const int hours = t.mid(0, 2).trimmed().toInt(&okH);
  const int minutes = t.mid(3, 2).trimmed().toInt(&okM);
  if (!okH || !okM || hours < 0 || hours > 23 || minutes < 0 || minutes > 59) return 0;
  return hours * 60 + minutes;
}

QDateTime TWartListWalk::AddAgreedTime(const QDate& date, const QString& time) {
  return QDateTime(date, QTime(0, 0)).addSecs(60 * AgreedMinutes(time));
}

// Both bounds are inclusive. A record without a date fails even when neither bound is set, so a
// walk that wants undated records has to let them through before calling this, as NextDueContract
// does.
bool TWartListWalk::DatePasses(const QDate& date) const {
  if (!date.isValid()) return false;
  // An emptied field bounds nothing on its side.
  if (From.isValid() && date < From) return false;
  if (To.isValid() && date > To) return false;
  return true;
}

bool TWartListWalk::TechnicianPasses(const TVAccess* table, const char* field) const {
  // Without a range the number is not read.
  if (MonteurVon.isEmpty() && MonteurBis.isEmpty()) return true;
  // A missing table reads as an empty number: it fails as soon as MonteurVon is set, but passes
  // when only MonteurBis is.
  return TechnicianPasses(table ? Text(*table, field) : QString());
}

// The numbers compare as texts, character by character, with both ends included: "10" comes before
// "9" here.
bool TWartListWalk::TechnicianPasses(const QString& number) const {
  if (!MonteurVon.isEmpty() && QString::compare(number, MonteurVon, Qt::CaseSensitive) < 0) return false;
  if (!MonteurBis.isEmpty() && QString::compare(number, MonteurBis, Qt::CaseSensitive) > 0) return false;
  return true;
}

void TWartListWalk::TPagedWalk::Reset() {
  FPage.clear();
  FNext = 0;
  FSize = 8;
  FEnd = FRecordByRecord = false;
}

// The table must already stand on a record, put there by GetFirst or GetGreaterOrEqual, because
// the page continues from the current position. Records wait in FPage until they have all been
// shown; only then is the next page read.
int TWartListWalk::TPagedWalk::Next(TVAccess& table) {
  constexpr int kLargestPage = 512;
  if (FNext >= FPage.size()) {
    if (FEnd) return 9;
    if (FRecordByRecord) return table.GetNext();
    FNext = 0;
    const int status = table.ReadPage(true, FSize, FPage);
    // The pages hold 8, 16, 32 and so on up to 512 records.
    FSize = std::min(2 * FSize, kLargestPage);
    // Status 22 without a single record switches this walk to GetNext until the next Reset. If
    // records came with it, they are shown as an ordinary page.
    if (status == 22 && FPage.empty()) {
      FRecordByRecord = true;
      return table.GetNext();
    }
    if (status != 0 && status != 9 && status != 22) {
      FPage.clear();
      return status;
    }
    // Status 9 can come along with the last records. They are still handed out one by one, and
    // only the call after them returns 9.
    if (status == 9) FEnd = true;
    if (FPage.empty()) return 9;
  }
  table.ShowPageRecord(FPage[FNext++]);
  emit table.OnReposition();
  return 0;
}

// FReads gets copies of the table pointers and the print kind, so a change to them takes effect
// there only with the next Start. FFieldSlots may outlast a run, since the layout stamp guards
// each slot.
void TWartListWalk::Start() {
  FFirstMain = FFirstPlan = FFirstFault = true;
  FPlanHeld = FFaultHeld = FPlanEnd = FFaultEnd = false;
  FFaultOrder.clear();
  FFaultNext = 0;
  FMainPages.Reset();
  FPlanPages.Reset();
  FFaultPages.Reset();
  Current = TEntry::None;
  OperatorNr.clear();
  CustomerNr.clear();
  FReads.Project = Project;
  FReads.Site = Site;
  FReads.Device = Device;
  FReads.Contract = Contract;
  FReads.Variant = TWartPrintReads::TVariant::List;
  FReads.PrintKind = PrintKind;
  // A list run only reads: a project, site, device or contract that many entries share is
  // read from its file once per run.
  FReads.CacheRecords = true;
  // Drops the records kept by the previous run, so that changes made to the files in the meantime
  // are read.
  FReads.ClearCache();
}

bool TWartListWalk::Next() {
  switch (PrintKind.unicode()) {
    case 'f': return NextDueContract();
    case 'l':
    case 'p': return NextPlanEntry();
    case 't': return NextTourEntry();
    default: return false;
  }
}

bool TWartListWalk::NextDueContract() {
  DetailBand = QStringLiteral("Projekt");
  Current = TEntry::None;
  if (!Contract || !Contract->IsOpen()) return false;
  // The jump to From and the early end after To both depend on this key running by Termin.
  Contract->SetIndexNumber(3);
  for (;;) {
    int status;
    if (FFirstMain) {
      FFirstMain = false;
      Contract->ClearBuffer();
      // From "von" on when it is set: the key holds the due date.
      if (From.isValid()) {
        Contract->SetFieldValue(QStringLiteral("Termin"), From.toString(QStringLiteral("dd.MM.yyyy")));
        status = Contract->GetGreaterOrEqual();
      } else {
        status = Contract->GetFirst();
      }
    } else {
      status = FMainPages.Next(*Contract);
    }
    if (status != 0) return false;
    const QDate termin = Date(*Contract, "Termin");
    const bool noDate = !termin.isValid();
    // After "bis" no further contract can be due in the range (the key is the due date).
    if (To.isValid() && !noDate && termin > To) return false;
    if (noDate || termin == kNeverDue) {
      // An undated contract is listed only while From is empty; one dated 01.01.9999 is not listed
      // at all.
      if (!(noDate && !From.isValid())) continue;
    } else if (!DatePasses(termin)) {
      continue;
    }
    if (AchteVertragsende && !noDate) {
      const QDate end = Date(*Contract, "WartEnde");
      // A contract due on its last day stays; due 01.07.2024 with an end of 30.06.2024 is skipped.
      // An end in 1900 or earlier counts as no end.
      if (end.isValid() && end.year() > 1900 && termin > end) continue;
    }
    // The fourth place, which ReadLevels fills with the contract number, stays at -1: the contract
    // is the record being walked.
    const TWartPrintReads::TKeySource source{
        Contract, {F(*Contract, "Konto"), F(*Contract, "StOrtNr"), F(*Contract, "AnlNr"), -1}};
    // The site comes first because a contract's technician is taken from it; project and device
    // are then read only for contracts that pass.
    FReads.ReadSite(source);
    if (!TechnicianPasses(Site, "Monteur")) continue;
    FReads.ReadProject(source);
    FReads.ReadDevice(source);
    Current = TEntry::Contract;
    return true;
  }
}

// A negative status accepts any WartStatus, which the flat-rate list uses.
bool TWartListWalk::PlanMatches(int status) const {
  if (!DatePasses(Date(*Plan, "Termin"))) return false;
  if (!TechnicianPasses(Plan, "MonteurNr")) return false;
  return status < 0 || RecordInt(*Plan, F(*Plan, "WartStatus")) == status;
}

bool TWartListWalk::FaultMatches() const {
  return DatePasses(Date(*Faults, "Termin")) && TechnicianPasses(Faults, "MonteurNr") &&
         RecordInt(*Faults, F(*Faults, "Status")) == 1;
}

bool TWartListWalk::ReadLevels(TVAccess& entry, const char* projectField) {
  return FReads.ReadLevels(TWartPrintReads::TKeySource{
      &entry, {F(entry, projectField), F(entry, "StOrtNr"), F(entry, "AnlNr"), F(entry, "VertragNR")}});
}

bool TWartListWalk::NextPlanEntry() {
  DetailBand = QStringLiteral("Projekt");
  Current = TEntry::None;
  if (!Plan || !Plan->IsOpen()) return false;
  const QChar k = PrintKind;
  const int status = k == QLatin1Char('l') ? 0 : k == QLatin1Char('t') ? 1 : -1;
  if (k == QLatin1Char('t') && NoDetailStoerung && !HasProjektBand) DetailBand = QStringLiteral("DetailWartung");
  Plan->SetIndexNumber(WalkKey);
  for (;;) {
    int result;
    if (FFirstMain) {
      FFirstMain = false;
      Plan->ClearBuffer();
      result = Plan->GetFirst();
    } else {
      result = FMainPages.Next(*Plan);
    }
    if (result != 0) return false;
    if (!PlanMatches(status)) continue;
    const bool contract = ReadLevels(*Plan, "ProjNr");
    // Flat-rate list: only entries of a flat-rate contract.
    if (k == QLatin1Char('p') && (!contract || RecordInt(*Contract, F(*Contract, "Status")) != 0)) continue;
    Current = TEntry::PlanEntry;
    return true;
  }
}

// The first call reads the whole fault file and sorts the matches; later calls only hand out the
// next one.
bool TWartListWalk::SortedFaultStep() {
  if (FFirstFault) {
    FFirstFault = false;
    FFaultOrder.clear();
    FFaultNext = 0;
    // The matching orders with their records, read in pages: the tour shows them from here
    // in time order instead of reading each one again.
    Faults->SetIndexNumber(0);
    Faults->ClearBuffer();
    for (int s = Faults->GetFirst(); s == 0; s = FFaultPages.Next(*Faults))
      if (FaultMatches()) {
        TSortedFault f;
        f.Time = RecordTime(*Faults);
        f.Position = Faults->Position();
        // The bytes are copied because the next read overwrites the table's buffer.
        f.Record.assign(Faults->Buffer(), Faults->Buffer() + std::max(0, Faults->DataLength()));
        FFaultOrder.push_back(std::move(f));
      }
    // The sort must be stable, so that orders with the same time keep the sequence of key 0 in
    // which they were read.
    std::stable_sort(FFaultOrder.begin(), FFaultOrder.end(),
                     [](const TSortedFault& a, const TSortedFault& b) { return a.Time < b.Time; });
  }
  if (FFaultNext >= FFaultOrder.size()) return false;
  const TSortedFault& f = FFaultOrder[FFaultNext++];
  // FFaultOrder is not changed again before the next Start, so the pointer into the stored record
  // stays valid while the order is shown.
  Faults->ShowPageRecord({f.Position, f.Record.data(), int(f.Record.size())});
  FFaultTime = f.Time;
  emit Faults->OnReposition();
  return true;
}

bool TWartListWalk::NextTourFaultOrder() {
  // A held order is still the table's current record and FFaultTime still belongs to it, so
  // nothing is read. Faults must therefore not be moved between two calls of Next.
  if (FFaultHeld) return true;
  if (FFaultEnd || !Faults || !Faults->IsOpen()) return false;
  bool found = false;
  if (WalkKey == 4) {
    found = SortedFaultStep();
  } else {
    Faults->SetIndexNumber(WalkKey);
    for (;;) {
      int s;
      if (FFirstFault) {
        FFirstFault = false;
        Faults->ClearBuffer();
        s = Faults->GetFirst();
      } else {
        s = FFaultPages.Next(*Faults);
      }
      if (s != 0) break;
      if (FaultMatches()) {
        found = true;
        FFaultTime = RecordTime(*Faults);
        break;
      }
    }
  }
  if (!found) FFaultEnd = true;
  return found;
}

// Follows the same hold and end rules as NextTourFaultOrder, with FPlanTime as the time to
// compare. The related tables are left alone here, since the entry may yet have to wait.
bool TWartListWalk::NextTourPlanEntry() {
  if (FPlanHeld) return true;
  if (FPlanEnd || !Plan || !Plan->IsOpen()) return false;
  Plan->SetIndexNumber(WalkKey);
  for (;;) {
    int s;
    if (FFirstPlan) {
      FFirstPlan = false;
      Plan->ClearBuffer();
      s = Plan->GetFirst();
    } else {
      s = FPlanPages.Next(*Plan);
    }
    if (s != 0) break;
    if (PlanMatches(1)) {
      FPlanTime = RecordTime(*Plan);
      return true;
    }
  }
  FPlanEnd = true;
  return false;
}

bool TWartListWalk::NextTourEntry() {
  if (NoDetailStoerung) return NextPlanEntry();
  OperatorNr.clear();
  CustomerNr.clear();
  Current = TEntry::None;
  const bool fault = NextTourFaultOrder();
  const bool plan = NextTourPlanEntry();
  // Both streams have looked at their flags by now; only the one that loses the comparison is held
  // again.
  FFaultHeld = FPlanHeld = false;
  bool takeFault = fault;
  // With a fault order at 09:00 and a plan entry at 08:00 the plan entry is returned and the fault
  // order held; the next call then advances only the plan entries.
  if (fault && plan) {
    // The later one is read again by the next call; the fault order first on equal times.
    takeFault = FFaultTime <= FPlanTime;
    if (takeFault)
      FPlanHeld = true;
    else
      FFaultHeld = true;
  }
  if (takeFault) {
    DetailBand = QStringLiteral("DetailStoerung");
    // The related tables are shared by both streams, so they are read only once the winner is
    // known; otherwise they could stand on the other entry's records.
    ReadLevels(*Faults, "ProjNr");
    // Needs the project that ReadLevels has just read; the customer comes from the fault order
    // itself.
    OperatorNr = Project ? Text(*Project, "BetreiberNr") : QString();
    CustomerNr = Text(*Faults, "Kunde");
    Current = TEntry::FaultOrder;
    return true;
  }
  if (plan) {
    DetailBand = HasProjektBand ? QStringLiteral("Projekt") : QStringLiteral("DetailWartung");
    ReadLevels(*Plan, "ProjNr");
    Current = TEntry::PlanEntry;
    return true;
  }
  return false;
}
