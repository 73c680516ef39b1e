#include "WartPrintPreparation.h"

#include "TVAccess.h"
#include "ZRGetReport.h"
#include "ZRLabel.h"

#include <QVariant>

#include <algorithm>

using report::TQRBandType;
using report::TQRCustomBand;
using report::TQRPrintable;

TPrintPreparation::TPrintPreparation(TZRGetReport& finder) : FFinder(finder) {}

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
  if (AfterLoad) AfterLoad();
  if (!host) return false;
  FHost = std::move(host);
  for (report::TStreamComponent* c : FHost->Descendants()) {
    auto* label = qobject_cast<TZRDBLabel*>(c);
    if (!label) continue;
    const auto it = Controls.constFind(label->BaseName());
    if (it != Controls.constEnd()) label->SetVAccess(it.value());
  }
  FHolder = std::make_unique<TZRQuickRep>();
  FHolder->SetClassName("TZRQuickRep");
  FHolder->SetName(QStringLiteral("Holder"));
  const std::vector<TZRQuickRep*> reports = FHost->Reports();
  FReport = reports.empty() ? nullptr : reports.front();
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

TQRCustomBand* TPrintPreparation::TakeBand(const QString& name, bool take) {
  if (!FHolder) return nullptr;
  for (TQRCustomBand* band : FHolder->Bands()) {
    if (band->Hint() != name) continue;
    if (take) FHolder->RemoveBand(band);
    return band;
  }
  return nullptr;
}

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
  ParkBand(report::rbDetail);
  TQRCustomBand* band = TakeBand(name, true);
  if (band) FReport->AddBand(band);
  return band;
}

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
  if (Page >= 1) Switch("2.PageHeader");
}

// ---- the operator block ----

namespace {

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
  const char* fields[] = {"BetreiberName1", "BetreiberName2", "BetreiberName3", "BetreiberName4", "BetreiberStrasse",
                          "BetreiberORT"};
  for (size_t i = 0; i < v.size(); ++i) v[i] = project.FieldValue(QString::fromLatin1(fields[i])).trimmed();
  return v;
}

void TOperatorBlock::Designed(TQRCustomBand* band) {
  if (FBand != band) {
    FBand = band;
    FDesignedTop.clear();
    FLetterTop.clear();
    FLetterBase = 0;
  }
  for (TQRPrintable* p : band->Printables()) {
    if (LineOf(p) < 0) continue;
    auto [it, fresh] = FDesignedTop.emplace(p, p->TopUnits());
    if (!fresh) MoveTo(p, it->second);
    Show(p, true);
  }
}

void TOperatorBlock::Arrange(TQRCustomBand* band, const TValues& values) {
  if (!band) return;
  Designed(band);
  double shift = 0;
  for (TQRPrintable* p : band->Printables()) {
    const int line = LineOf(p);
    if (line < 0) continue;
    const auto* label = qobject_cast<const TZRDBCustomLabel*>(p);
    if (!label || label->BaseName() != QLatin1String("Projekte")) continue;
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
  if (firstPage || FLetterTop.empty()) {
    FLetterTop.clear();
    double shift = 0;
    bool first = true;
    for (TQRPrintable* p : band->Printables()) {
      const int line = LineOf(p);
      if (line < 0) continue;
      const double top = designed(p) - shift;
      MoveTo(p, top);
      FLetterTop[QString::fromLatin1(kNames[size_t(line)])] = top;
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
    const double top = designed(p);
    const auto it = FLetterTop.find(QString::fromLatin1(kNames[size_t(line)]));
    MoveTo(p, it != FLetterTop.end() ? it->second - FLetterBase : top);
    Show(p, !values[size_t(line)].isEmpty());
  }
}

// ---- record reads ----

namespace {
const char* const kKeyFields[] = {"Konto", "StOrtNr", "AnlNr", "VertragNr"};
}

void TWartPrintReads::ClearFrom(int level) {
  TVAccess* tables[] = {Project, Site, Device, Contract};
  if (Variant == TVariant::List && PrintKind == QLatin1Char('f')) return;  // the tour list keeps them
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
      cacheKey += QLatin1Char('\x1f');
    }
    const auto hit = FCache[size_t(level)].constFind(cacheKey);
    if (hit != FCache[size_t(level)].constEnd()) {
      // The lower levels as the read from the file leaves them; this level's own buffer gets
      // the kept record whole (the rest of the buffer zero), as a cleared buffer read into.
      if (Variant == TVariant::List && !FChained && level < 3) ClearFrom(level + 1);
      if (!hit->Found) {
        table->ClearBuffer();
        return false;
      }
      table->ShowPageRecord({hit->Position, hit->Record.data(), int(hit->Record.size())});
      emit table->OnReposition();
      return true;
    }
  }
  ClearFrom(level);
  const bool found = ReadFromFile(table, level, keys);
  if (CacheRecords) {
    TCached& c = FCache[size_t(level)][cacheKey];
    c.Found = found;
    if (found) {
      c.Record.assign(table->Buffer(), table->Buffer() + std::min(table->RecordLength(), table->BufferCapacity()));
      c.Position = table->Position();
    }
  }
  return found;
}

const std::array<int, 4>& TWartPrintReads::KeyFields(const TVAccess* table, int level) {
  TKeyFields& k = FKeyFields[size_t(level)];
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
  bool found = (lastEmpty ? table->GetGreaterOrEqual() : table->GetEqual()) == 0;
  // Greater-or-equal may run into the next parent's records: they do not count.
  for (int i = 0; found && i < keys.size() - (lastEmpty ? 1 : 0); ++i)
    found = table->FieldText(fields[size_t(i)]).trimmed() == keys[i].trimmed();
  if (!found) table->ClearBuffer();
  return found;
}

bool TWartPrintReads::ReadProject(const QString& konto) {
  if (Variant == TVariant::List) {
    bool ok = false;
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
  FChained = false;
  // The tables below the read that found nothing were not read: a list leaves them empty, as
  // when each read clears the levels below it.
  if (!found && Variant == TVariant::List && reached < 4) ClearFrom(reached);
  return found;
}
