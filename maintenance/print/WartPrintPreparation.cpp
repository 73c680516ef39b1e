/*
 * Loads the form picked in the finder and moves bands between its report and a holder, so that a
 * window's events can put them in place one at a time; it also reads the project, site, device and
 * contract records. PrepareReport comes first, because the band methods work on the report and
 * holder it leaves. The header switch draws on the same holder and offers a callback in which the
 * operator block can be arranged. The reads number their tables as levels 0 to 3 and take keys as
 * texts or raw bytes; both ways share the clearing rules and the store of kept bytes.
 */
#include "WartPrintPreparation.h"

#include "TVAccess.h"
#include "ZRGetReport.h"
#include "ZRLabel.h"

#include <QVariant>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

using report::TQRBandType;
using report::TQRCustomBand;
using report::TQRPrintable;

TPrintPreparation::TPrintPreparation(TZRGetReport& finder) : FFinder(finder) {}

// Defined here because deleting the holder through its unique_ptr needs the complete class, which
// the header only declares. Members go in reverse order, so the holder is destroyed before the
// host form.
TPrintPreparation::~TPrintPreparation() = default;

void TPrintPreparation::SetPrintKind(QChar kind) {
  FPrintKind = kind;
  FFinder.SetVASelect(kind);
  FFinder.SetDBName(QStringLiteral("Wartungsliste"));
}

void TPrintPreparation::SetReportCategory(bool selectFirst) {
  FFinder.SetVASelect(FPrintKind);
  FFinder.SetDBName(QStringLiteral("Wartungsliste"));
  FFinder.SetDocName(QString());
  FFinder.SetDirectory();
  if (selectFirst) FFinder.SelectFirstForm();
}

bool TPrintPreparation::PrepareReport(const DocPrintBinding::TBindPrinter& printer) {
  if (BeforeLoad) BeforeLoad();
  std::shared_ptr<TZRHostForm> host = FFinder.GetSelectedReportForm();
  // Runs before the check for a form, so that whatever BeforeLoad switched off is switched on
  // again when the load gives nothing.
  if (AfterLoad) AfterLoad();
  if (!host) return false;
  FHost = std::move(host);
  for (report::TStreamComponent* c : FHost->Descendants()) {
    auto* label = qobject_cast<TZRDBLabel*>(c);
    if (!label) continue;
    // A label whose base name is not in Controls keeps the record access it came with.
    const auto it = Controls.constFind(label->BaseName());
    if (it != Controls.constEnd()) label->SetVAccess(it.value());
  }
  FHolder = std::make_unique<TZRQuickRep>();
  FHolder->SetClassName("TZRQuickRep");
  FHolder->SetName(QStringLiteral("Holder"));
  const std::vector<TZRQuickRep*> reports = FHost->Reports();
  FReport = reports.empty() ? nullptr : reports.front();
  // A form without a report also gives false, but by now the former form and holder are replaced:
  // TakeBand finds an empty holder, and ParkBand and PlaceBand return null.
  if (!FReport) return false;
  for (TQRCustomBand* band : FReport->Bands()) {
    if (!NamedBands.contains(band->Hint())) continue;
    FReport->RemoveBand(band);
    FHolder->AddBand(band);
  }
  FReport->BeforePrint = Events.BeforePrint;
  FReport->OnNeedData = Events.NeedData;
  FReport->OnStartPage = Events.StartPage;
  FReport->OnEndPage = Events.EndPage;
  FReport->AfterPreview = Events.AfterPreview;
  DocPrintBinding::ApplyPrinterSettings(printer, *FReport);
  return true;
}

// With take false this is a mere probe that leaves the band held. The loop ends right after a
// removal, so it does not run on over a changed band list. Of several bands with the same Hint the
// first one counts.
TQRCustomBand* TPrintPreparation::TakeBand(const QString& name, bool take) {
  if (!FHolder) return nullptr;
  for (TQRCustomBand* band : FHolder->Bands()) {
    if (band->Hint() != name) continue;
    if (take) FHolder->RemoveBand(band);
    return band;
  }
  return nullptr;
}

// The band need not be one of NamedBands: whatever is parked here can be fetched by its Hint with
// TakeBand later.
TQRCustomBand* TPrintPreparation::ParkBand(TQRBandType type, const QString& name) {
  if (!FReport || !FHolder) return nullptr;
  for (TQRCustomBand* band : FReport->Bands()) {
    if (band->BandType() != type || (!name.isEmpty() && band->Hint() != name)) continue;
    FReport->RemoveBand(band);
    FHolder->AddBand(band);
    return band;
  }
  return nullptr;
}

TQRCustomBand* TPrintPreparation::PlaceBand(const QString& name) {
  if (!FReport) return nullptr;
  // Parking comes before taking because the wanted band may be the one still in the report from
  // the last request; TakeBand searches the holder alone and would miss it. When the form lacks
  // the name, the parked band stays parked.
  ParkBand(report::rbDetail);
  TQRCustomBand* band = TakeBand(name, true);
  if (band) FReport->AddBand(band);
  return band;
}

// Looks in both places, since a band's whereabouts change during a run.
bool TPrintPreparation::HasBand(const QString& name) const {
  for (const TZRQuickRep* r : {static_cast<const TZRQuickRep*>(FReport), static_cast<const TZRQuickRep*>(FHolder.get())}) {
    if (!r) continue;
    for (const TQRCustomBand* band : r->Bands())
      if (band->Hint() == name) return true;
  }
  return false;
}

// ---- page headers ----

void TPageHeaderSwitch::Switch(const char* name) {
  const QString hint = QString::fromLatin1(name);
  // The probe comes before the parking, so a form without this header keeps the one it has. It
  // also fails when the wanted header is already in the report: at the end of page 2
  // "2.PageHeader" is still there from the end of page 1, and nothing moves.
  if (!FPreparation.TakeBand(hint, false)) return;
  FPreparation.ParkBand(report::rbPageHeader);
  TQRCustomBand* header = FPreparation.TakeBand(hint, true);
  if (!header || !FPreparation.Report()) return;
  if (OnHeader) OnHeader(header, Page);
  FPreparation.Report()->AddBand(header);
}

void TPageHeaderSwitch::StartPage() {
  ++Page;
  if (Page == 1) Switch("PageHeader");
}

void TPageHeaderSwitch::EndPage() {
  // The header for the following page goes in while the current page ends, so OnHeader gets the
  // number of the ending page: 1 for the header that page 2 will show.
  if (Page >= 1) Switch("2.PageHeader");
}

// ---- the operator block ----

namespace {

// Gives the index into kNames, which is also the index into TValues, or -1 for an element that is
// no operator line. A VarName " BetreiberOrt " gives 5.
int LineOf(const TQRPrintable* p) {
  const auto* label = qobject_cast<const TZRLabel*>(p);
  if (!label) return -1;
  const QString name = label->VarName().trimmed().toUpper();
  for (size_t i = 0; i < TOperatorBlock::kNames.size(); ++i)
    if (name == QLatin1String(TOperatorBlock::kNames[i])) return int(i);
  return -1;
}

void MoveTo(TQRPrintable* p, double top) { p->SetGeometryUnits(p->LeftUnits(), top, p->WidthUnits(), p->HeightUnits()); }
void Show(TQRPrintable* p, bool on) { p->SetBoolProp("Visible", on); }

}  // namespace

TOperatorBlock::TValues TOperatorBlock::ProjectValues(const TVAccess& project) {
  TValues v;
  // The order must match kNames, because a value is found by its line's index. Trimming makes a
  // field of blanks count as an empty line.
  const char* fields[] = {"BetreiberName1", "BetreiberName2", "BetreiberName3", "BetreiberName4", "BetreiberStrasse",
                          "BetreiberORT"};
  for (size_t i = 0; i < v.size(); ++i) v[i] = project.FieldValue(QString::fromLatin1(fields[i])).trimmed();
  return v;
}

void TOperatorBlock::Designed(TQRCustomBand* band) {
  // FBand becomes null when its band is deleted, so a new band at the same address is still taken
  // as new and the tops recorded under old element pointers are dropped.
  if (FBand != band) {
    FBand = band;
    FDesignedTop.clear();
    FLetterTop.clear();
    FLetterBase = 0;
  }
  for (TQRPrintable* p : band->Printables()) {
    if (LineOf(p) < 0) continue;
    // emplace leaves an existing entry alone: a line designed at 20 and moved to 15 by the last
    // run goes back to 20, so shifts do not add up from page to page.
    auto [it, fresh] = FDesignedTop.emplace(p, p->TopUnits());
    if (!fresh) MoveTo(p, it->second);
    Show(p, true);
  }
}

// With tops 10, 15, 20, 25, 30, 35, heights of 5 and names 2 and 4 empty, name 3 moves to 15, the
// street to 20 and the place to 25. The band's element order decides what closes up, so an empty
// line must come before the lines it should move. An empty street or place is not hidden here.
void TOperatorBlock::Arrange(TQRCustomBand* band, const TValues& values) {
  if (!band) return;
  Designed(band);
  double shift = 0;
  for (TQRPrintable* p : band->Printables()) {
    const int line = LineOf(p);
    if (line < 0) continue;
    const auto* label = qobject_cast<const TZRDBCustomLabel*>(p);
    if (!label || label->BaseName() != QLatin1String("Projekte")) continue;
    // A band may carry the block more than once; each "BETREIBERNAME1" starts a block with no
    // shift.
    if (line == 0) shift = 0;
    if (line < 4 && values[size_t(line)].isEmpty()) {
      Show(p, false);
      shift += p->HeightUnits();
    } else {
      MoveTo(p, p->TopUnits() - shift);
    }
  }
}

void TOperatorBlock::ArrangeLetterPage(TQRCustomBand* band, const TValues& values, bool firstPage) {
  if (!band) return;
  // A letter's two page headers are two bands, and every letter starts again from the form's
  // layout: each line keeps its designed top on itself, the first time it is arranged.
  auto designed = [](TQRPrintable* p) {
    const QVariant kept = p->property("OperatorDesignedTop");
    if (kept.isValid()) return kept.toDouble();
    p->setProperty("OperatorDesignedTop", p->TopUnits());
    return p->TopUnits();
  };
  // A following page with no positions recorded yet is laid out like a first page.
  if (firstPage || FLetterTop.empty()) {
    FLetterTop.clear();
    double shift = 0;
    bool first = true;
    for (TQRPrintable* p : band->Printables()) {
      const int line = LineOf(p);
      if (line < 0) continue;
      const double top = designed(p) - shift;
      MoveTo(p, top);
      // A hidden line records its place too, which is the one the next line moves into. Should a
      // name occur twice, the later element's top remains.
      FLetterTop[QString::fromLatin1(kNames[size_t(line)])] = top;
      // The first line in the band's order gives the base even when it is empty. With designed
      // tops 10, 15, 20, heights of 5 and the second line empty, the third stands at 15 here and
      // at 15 - 10 = 5 on later pages.
      if (first) FLetterBase = top;
      first = false;
      const bool has = !values[size_t(line)].isEmpty();
      Show(p, has);
      if (!has) shift += p->HeightUnits();
    }
    return;
  }
  for (TQRPrintable* p : band->Printables()) {
    const int line = LineOf(p);
    if (line < 0) continue;
    // Asked for before the move, so that a band seen for the first time here records its designed
    // top and not the moved one. A line the first page did not have stays at that top.
    const double top = designed(p);
    const auto it = FLetterTop.find(QString::fromLatin1(kNames[size_t(line)]));
    MoveTo(p, it != FLetterTop.end() ? it->second - FLetterBase : top);
    Show(p, !values[size_t(line)].isEmpty());
  }
}

// ---- record reads ----

namespace {
// In level order: the key of level n is made of the first n + 1 fields.
const char* const kKeyFields[] = {"Konto", "StOrtNr", "AnlNr", "VertragNr"};
}

void TWartPrintReads::ClearFrom(int level) {
  TVAccess* tables[] = {Project, Site, Device, Contract};
  if (Variant == TVariant::List && PrintKind == QLatin1Char('f')) return;  // the tour list keeps them
  // In a list, ClearFrom(1) empties site, device and contract; for letters, or inside ReadLevels,
  // it empties the site alone.
  const int last = Variant == TVariant::List && !FChained ? 3 : level;
  for (int i = level; i <= last; ++i)
    if (tables[i]) tables[i]->ClearBuffer();
}

bool TWartPrintReads::Read(TVAccess* table, int level, const QStringList& keys) {
  if (!table || !table->IsOpen()) {
    ClearFrom(level);
    return false;
  }
  QString cacheKey;
  if (CacheRecords) {
    qsizetype length = keys.size();
    for (const QString& k : keys) length += k.size();
    cacheKey.reserve(length);
    for (const QString& k : keys) {
      cacheKey += k;
      // The separator keeps different keys apart: "1", "23" and "12", "3" would both run together
      // to "123".
      cacheKey += QLatin1Char('\x1f');
    }
    const auto hit = FCache[size_t(level)].constFind(cacheKey);
    if (hit != FCache[size_t(level)].constEnd()) return HitCache(*hit, table, level);
  }
  ClearFrom(level);
  const bool found = ReadFromFile(table, level, keys);
  // A read that found nothing is kept as well, so asking again for a missing record does not go to
  // the file.
  if (CacheRecords) Keep(FCache[size_t(level)][cacheKey], *table, found);
  return found;
}

bool TWartPrintReads::HitCache(const TCached& hit, TVAccess* table, int level) {
  // The lower levels as the read from the file leaves them; this level's own buffer gets the
  // kept record whole (the rest of the buffer zero), as a cleared buffer read into.
  if (Variant == TVariant::List && !FChained && level < 3) ClearFrom(level + 1);
  if (!hit.Found) {
    table->ClearBuffer();
    return false;
  }
  table->ShowPageRecord({hit.Position, hit.Data, hit.Length});
  emit table->OnReposition();
  return true;
}

void TWartPrintReads::Keep(TCached& c, const TVAccess& table, bool found) {
  c.Found = found;
  if (found) {
    // The length is held between 0 and the buffer's capacity. The bytes are copied because the
    // next read overwrites the table's buffer.
    c.Length = std::max(0, std::min(table.RecordLength(), table.BufferCapacity()));
    c.Data = FStore.Put(table.Buffer(), size_t(c.Length));
    c.Position = table.Position();
  }
}

const std::array<int, 4>& TWartPrintReads::KeyFields(const TVAccess* table, int level) {
  TKeyFields& k = FKeyFields[size_t(level)];
  // Field numbers are looked up again when the level gets another table or the table's layout
  // stamp changes.
  if (k.Table != table || k.Stamp != table->LayoutStamp()) {
    k.Table = table;
    k.Stamp = table->LayoutStamp();
    for (size_t i = 0; i < k.Number.size(); ++i) k.Number[i] = table->FieldNumber(QLatin1StringView(kKeyFields[i]));
  }
  return k.Number;
}

bool TWartPrintReads::ReadFromFile(TVAccess* table, int level, const QStringList& keys) {
  const std::array<int, 4>& fields = KeyFields(table, level);
  table->SetIndexNumber(0);
  for (int i = 0; i < keys.size(); ++i) table->SetFieldValue(fields[size_t(i)], keys[i]);
  // The project is always read by its number; a lower level without its own key takes the
  // parent's first record.
  const bool lastEmpty = level > 0 && keys.last().trimmed().isEmpty();
  // Keys "100", "5", "" ask for the first device of site 5: the get is greater-or-equal and the
  // check below compares the two parent keys. With a full key the get is for equality and the
  // check covers every part.
  bool found = (lastEmpty ? table->GetGreaterOrEqual() : table->GetEqual()) == 0;
  // Greater-or-equal may run into the next parent's records: they do not count.
  for (int i = 0; found && i < keys.size() - (lastEmpty ? 1 : 0); ++i)
    found = table->FieldText(fields[size_t(i)]).trimmed() == keys[i].trimmed();
  // Cleared directly and not through ClearFrom, which does nothing for a list of print kind 'f'.
  if (!found) table->ClearBuffer();
  return found;
}

bool TWartPrintReads::ReadProject(const QString& konto) {
  if (Variant == TVariant::List) {
    bool ok = false;
    // toInt also fails for numbers beyond the int range, so these count as no project, like "0" or
    // "abc".
    const int number = konto.trimmed().toInt(&ok);
    if (!ok || number <= 0) {
      ClearFrom(0);
      return false;
    }
  }
  return Read(Project, 0, {konto.trimmed()});
}

bool TWartPrintReads::ReadSite(const QString& konto, const QString& stOrtNr) {
  return Read(Site, 1, {konto.trimmed(), stOrtNr});
}

bool TWartPrintReads::ReadDevice(const QString& konto, const QString& stOrtNr, const QString& anlNr) {
  return Read(Device, 2, {konto.trimmed(), stOrtNr, anlNr});
}

bool TWartPrintReads::ReadContract(const QString& konto, const QString& stOrtNr, const QString& anlNr,
                                   const QString& vertragNr) {
  return Read(Contract, 3, {konto.trimmed(), stOrtNr, anlNr, vertragNr});
}

bool TWartPrintReads::ReadLevels(const QString& konto, const QString& stOrtNr, const QString& anlNr,
                                 const QString& vertragNr) {
  FChained = true;
  // Holds the level below the last one tried. If the device is missing it is 3, and the contract
  // alone is cleared at the end; if the project is missing it is 1, and site, device and contract
  // are cleared.
  int reached = 1;
  bool found = ReadProject(konto);
  if (found) {
    ++reached;
    found = ReadSite(konto, stOrtNr);
  }
  if (found) {
    ++reached;
    found = ReadDevice(konto, stOrtNr, anlNr);
  }
  if (found) {
    ++reached;
    found = ReadContract(konto, stOrtNr, anlNr, vertragNr);
  }
  // Must be reset before the clearing below: while it is set, ClearFrom would stop after a single
  // level.
  FChained = false;
  // The tables below the read that found nothing were not read: a list leaves them empty, as
  // when each read clears the levels below it.
  if (!found && Variant == TVariant::List && reached < 4) ClearFrom(reached);
  return found;
}

// ---- reads with the keys in a record's bytes ----

const TWartPrintReads::TRawPlan& TWartPrintReads::RawPlan(const TKeySource& source, const TVAccess* table, int level) {
  TRawPlan& p = FRawPlans[size_t(level)];
  if (p.Source == source.Table && p.Table == table && p.SourceStamp == source.Table->LayoutStamp() &&
      p.TableStamp == table->LayoutStamp() && p.Fields == source.Fields)
    return p;
  // Starts from an empty plan because Length is summed up in the loop.
  p = TRawPlan{};
  p.Source = source.Table;
  p.Table = table;
  p.SourceStamp = source.Table->LayoutStamp();
  p.TableStamp = table->LayoutStamp();
  p.Fields = source.Fields;
  p.Segments = level + 1;
  const std::array<int, 4>& keys = KeyFields(table, level);
  p.Usable = true;
  for (int i = 0; i < p.Segments && p.Usable; ++i) {
    const TVAField* from = source.Table->FieldAt(source.Fields[size_t(i)]);
    const TVAField* to = table->FieldAt(keys[size_t(i)]);
    // Bytes can be copied unchanged only between fields of the same type and size that lie within
    // both buffers. Integers end at 8 bytes because ReadFrom puts one together in 64 bits.
    p.Usable = from && to && from->Type == to->Type && from->Size == to->Size && from->Size > 0 &&
               (from->Type == TVAFieldType::String || (from->Type == TVAFieldType::Integer && from->Size <= 8)) &&
               from->Offset >= 0 && from->Offset + from->Size <= source.Table->BufferCapacity() && to->Offset >= 0 &&
               to->Offset + to->Size <= table->BufferCapacity();
    if (!p.Usable) break;
    p.Segment[size_t(i)] = {from->Offset, to->Offset, from->Size, from->Type == TVAFieldType::String,
                            source.Fields[size_t(i)], keys[size_t(i)]};
    p.Length += from->Size;
  }
  // 64 is the size of the key array in ReadFrom.
  if (p.Length > 64) p.Usable = false;
  return p;
}

QStringList TWartPrintReads::SourceTexts(const TKeySource& source, int level) const {
  // As a list takes them from its entry: the project's number trimmed, the others as they stand.
  QStringList out;
  for (int i = 0; i <= level; ++i) {
    const int field = source.Fields[size_t(i)];
    out << (i == 0 ? source.Table->FieldText(field).trimmed() : source.Table->FieldValue(field));
  }
  return out;
}

// Lays the key out in a local array first and changes no table until it is complete, so each way
// back to the reads by texts starts from untouched buffers.
bool TWartPrintReads::ReadFrom(const TKeySource& source, int level) {
  TVAccess* tables[] = {Project, Site, Device, Contract};
  TVAccess* table = tables[level];
  auto byTexts = [&] {
    const QStringList t = SourceTexts(source, level);
    switch (level) {
      case 0: return ReadProject(t[0]);
      case 1: return ReadSite(t[0], t[1]);
      case 2: return ReadDevice(t[0], t[1], t[2]);
      default: return ReadContract(t[0], t[1], t[2], t[3]);
    }
  };
  if (!source.Table || !table || !table->IsOpen()) return byTexts();
  const TRawPlan& plan = RawPlan(source, table, level);
  if (!plan.Usable) return byTexts();
  // The key as the texts would lay it out: a whole number as it is, a text up to its first zero
  // byte and padded with blanks.
  std::array<uint8_t, 64> key{};
  const uint8_t* record = source.Table->Buffer();
  int at = 0;
  for (int i = 0; i < plan.Segments; ++i) {
    const TRawSegment& s = plan.Segment[size_t(i)];
    const uint8_t* p = record + s.From;
    if (s.Text) {
      // A text that fills its field has no zero byte, hence the bounded length. In a field of 8,
      // "A12" followed by a zero byte becomes "A12" and five blanks.
      const int n = int(strnlen(reinterpret_cast<const char*>(p), size_t(s.Size)));
      bool blank = true;
      for (int j = 0; j < n; ++j) {
        if (p[j] < 0x20 || p[j] >= 0x7F) return byTexts();  // only the code page lays such a text out
        blank = blank && p[j] == ' ';
      }
      // A lower level without its own number takes the parent's first record: the reads by texts.
      if (blank && i == level && level > 0) return byTexts();
      std::memcpy(key.data() + at, p, size_t(n));
      std::memset(key.data() + at + n, ' ', size_t(s.Size - n));
    } else {
      std::memcpy(key.data() + at, p, size_t(s.Size));
    }
    at += s.Size;
  }
  if (level == 0 && Variant == TVariant::List) {
    // A project number of 0 or less (or none a number reads) reads nothing.
    const TRawSegment& s = plan.Segment[0];
    // A project number held as text needs the number check of ReadProject.
    if (s.Text) return byTexts();
    uint64_t v = 0;
    for (int j = 0; j < s.Size; ++j) v |= uint64_t(key[size_t(j)]) << (8 * j);
    // Extends the sign of a shorter number: the two bytes FF FF give 0xFFFF, then -1, and nothing
    // is read, while E8 03 gives 1000. A full 8 bytes must skip this, as a shift by 64 is
    // undefined.
    if (s.Size < 8 && (v >> (8 * s.Size - 1)) & 1) v |= ~uint64_t(0) << (8 * s.Size);
    const int64_t number = int64_t(v);
    // The upper bound matches toInt in the read by texts, which rejects larger numbers.
    if (number <= 0 || number > INT32_MAX) {
      ClearFrom(0);
      return false;
    }
  }
  // A key not kept yet gets its place at once, filled by the read below.
  TCached* kept = nullptr;
  if (CacheRecords) {
    // Keys of 17 to 64 bytes are read by their bytes only when no records are kept; otherwise the
    // cache by texts serves them.
    if (at > TRawKept::kLongestKey) return byTexts();
    bool fresh = false;
    TCached& place = FRawCache[size_t(level)].Place(key.data(), at, fresh);
    if (!fresh) return HitCache(place, table, level);
    // Points into a vector that may move at the next Place on this level, so Keep has to fill it
    // before then.
    kept = &place;
  }
  ClearFrom(level);
  uint8_t* buffer = table->Buffer();
  at = 0;
  for (int i = 0; i < plan.Segments; ++i) {
    const TRawSegment& s = plan.Segment[size_t(i)];
    std::memcpy(buffer + s.To, key.data() + at, size_t(s.Size));
    at += s.Size;
  }
  table->SetIndexNumber(0);
  bool found = table->GetEqual() == 0;
  // The record found holds the key's bytes; where the file's key took other bytes for equal
  // (its collation), the texts decide as in the reads by texts.
  at = 0;
  for (int i = 0; found && i < plan.Segments; ++i) {
    const TRawSegment& s = plan.Segment[size_t(i)];
    if (std::memcmp(table->Buffer() + s.To, key.data() + at, size_t(s.Size)) != 0)
      found = table->FieldText(s.TableField).trimmed() == source.Table->FieldText(s.SourceField).trimmed();
    at += s.Size;
  }
  if (!found) table->ClearBuffer();
  if (kept) Keep(*kept, *table, found);
  return found;
}

bool TWartPrintReads::ReadProject(const TKeySource& source) { return ReadFrom(source, 0); }
bool TWartPrintReads::ReadSite(const TKeySource& source) { return ReadFrom(source, 1); }
bool TWartPrintReads::ReadDevice(const TKeySource& source) { return ReadFrom(source, 2); }

bool TWartPrintReads::ReadLevels(const TKeySource& source) {
  FChained = true;
  int reached = 1;
  bool found = ReadFrom(source, 0);
  for (int level = 1; found && level < 4; ++level) {
    // Counts as in the read by texts: with the site missing it ends at 2, and device and contract
    // are cleared.
    ++reached;
    found = ReadFrom(source, level);
  }
  FChained = false;
  if (!found && Variant == TVariant::List && reached < 4) ClearFrom(reached);
  return found;
}

// ---- records kept by their key's bytes ----

size_t TWartPrintReads::TRawKept::Hash(const std::array<uint8_t, kLongestKey>& key, int length) {
  uint64_t a, b;
  std::memcpy(&a, key.data(), 8);
  std::memcpy(&b, key.data() + 8, 8);
  // Short keys are padded with zero bytes, so keys of different length can have equal bytes;
  // mixing the length into the top byte tells them apart.
  uint64_t h = (a ^ (uint64_t(length) << 56)) * 0x9E3779B97F4A7C15ull;
  h = (h ^ (h >> 29) ^ b) * 0xBF58476D1CE4E5B9ull;
  // The slot comes from the low bits, so the high half is folded into them.
  return size_t(h ^ (h >> 32));
}

void TWartPrintReads::TRawKept::clear() {
  FSlots.clear();
  FKept.clear();
}

TWartPrintReads::TCached& TWartPrintReads::TRawKept::Place(const uint8_t* key, int length, bool& fresh) {
  std::array<uint8_t, kLongestKey> k{};
  // The caller must keep the length within kLongestKey. The zero padding lets hash and comparison
  // run over the whole array.
  std::memcpy(k.data(), key, size_t(length));
  // The first call makes 64 slots; once 32 records are kept, the next call needs (32 + 1) * 2 = 66
  // and doubles them to 128. The count stays a power of two, which the mask relies on, and the
  // free half ensures that a search ends.
  if ((FKept.size() + 1) * 2 > FSlots.size()) {
    // Twice the places, at most half of them taken.
    std::vector<TSlot> old = std::move(FSlots);
    FSlots.assign(std::max<size_t>(64, old.size() * 2), TSlot{});
    const size_t mask = FSlots.size() - 1;
    for (const TSlot& s : old) {
      if (s.Length < 0) continue;
      // The wider mask changes a key's slot, so it is searched anew. The index goes along
      // unchanged and the kept records stay where they are.
      size_t at = Hash(s.Key, s.Length) & mask;
      while (FSlots[at].Length >= 0) at = (at + 1) & mask;
      FSlots[at] = s;
    }
  }
  const size_t mask = FSlots.size() - 1;
  for (size_t at = Hash(k, length) & mask;; at = (at + 1) & mask) {
    TSlot& s = FSlots[at];
    // Slots are not freed one by one, so the first free one on the way proves that the key is not
    // kept.
    if (s.Length < 0) {
      s.Key = k;
      s.Length = length;
      s.Index = uint32_t(FKept.size());
      FKept.emplace_back();
      fresh = true;
      return FKept.back();
    }
    if (s.Length == length && s.Key == k) {
      fresh = false;
      return FKept[s.Index];
    }
  }
}

const uint8_t* TWartPrintReads::TStore::Put(const uint8_t* data, size_t length) {
  // A record longer than a block gets its own allocation and leaves the current block's rest
  // usable.
  if (length > kBlock) {
    FLarge.push_back(std::make_unique_for_overwrite<uint8_t[]>(length));
    std::memcpy(FLarge.back().get(), data, length);
    return FLarge.back().get();
  }
  if (length > FFree) {
    // After clear the blocks are still there and are filled again from the first, overwriting what
    // old pointers refer to; that is why ClearCache empties the lookup tables together with the
    // store. The unused rest of the previous block is given up.
    if (FUsed == FBlocks.size()) FBlocks.push_back(std::make_unique_for_overwrite<uint8_t[]>(kBlock));
    FNext = FBlocks[FUsed++].get();
    FFree = kBlock;
  }
  uint8_t* at = FNext;
  // With nothing to copy there may be no block yet, and memcpy must not get a null pointer even
  // for a length of 0.
  if (length) std::memcpy(at, data, length);
  FNext += length;
  FFree -= length;
  return at;
}
