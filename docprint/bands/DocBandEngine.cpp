#include "DocBandEngine.h"

#include "ZRLabel.h"

namespace {
TDocBandEngine::TEndStagesFactory& EndStagesFactorySlot() {
  static TDocBandEngine::TEndStagesFactory factory;
  return factory;
}
}  // namespace

TDocBandEngine::TDocBandEngine(TDocBandContext& context) : FContext(context) {
  if (EndStagesFactorySlot()) FEndStages = EndStagesFactorySlot()();
  if (!FEndStages) FEndStages = std::make_unique<TDocEndStages>();
}

TDocBandEngine::~TDocBandEngine() = default;

void TDocBandEngine::SetEndStagesFactory(TEndStagesFactory factory) { EndStagesFactorySlot() = std::move(factory); }

double& TDocBandEngine::At(std::vector<double>& table, int i) {
  if (i >= int(table.size())) table.resize(size_t(i) + 1, 0.0);
  return table[size_t(i)];
}

char& TDocBandEngine::At(std::vector<char>& table, int i) {
  if (i >= int(table.size())) table.resize(size_t(i) + 1, 0);
  return table[size_t(i)];
}

bool TDocBandEngine::MessageOnce(const QString& text) {
  if (FShownOnce.contains(text)) return false;
  FShownOnce.insert(text);
  FContext.Message(text);
  return true;
}

void TDocBandEngine::ClearSumTables() {
  LotSums.clear();
  LotSurcharges.clear();
  TitleSums.clear();
  TitleSurcharges.clear();
  TitleHasQuantity.clear();
}

void TDocBandEngine::ClearRunTables() {
  LotList.clear();
  LotTexts.clear();
  TitleList.clear();
  TitleTexts.clear();
  ClearSumTables();
}

void TDocBandEngine::ResetRunValues() { ClearRunTables(); }

std::vector<report::TQRPrintable*> TDocBandEngine::Elements(report::TQRCustomBand* band, const QString& varName) {
  std::vector<report::TQRPrintable*> out;
  if (!band) return out;
  for (report::TQRPrintable* p : band->findChildren<report::TQRPrintable*>())
    if (p->StringProp("VarName") == varName) out.push_back(p);
  return out;
}

// --- Band store --------------------------------------------------------------------------

report::TQRCustomBand* TDocBandEngine::FindStoredBand(const QString& hint, bool take) {
  for (report::TQRCustomBand* band : FStoreOrder) {
    if (band->Hint() != hint) continue;
    if (take && FContext.BandStore()) FContext.BandStore()->AddBand(band);
    return band;
  }
  return nullptr;
}

void TDocBandEngine::ReturnBandToStore(report::TQRBandType type, const QString& hint) {
  TZRQuickRep* designed = FContext.DesignedReport();
  TZRQuickRep* store = FContext.BandStore();
  if (!designed || !store) return;
  for (report::TQRCustomBand* band : designed->Bands()) {
    if (band->BandType() != type || (!hint.isEmpty() && band->Hint() != hint)) continue;
    store->AddBand(band);
    if (std::find(FStoreOrder.begin(), FStoreOrder.end(), band) == FStoreOrder.end()) FStoreOrder.push_back(band);
    return;
  }
}

void TDocBandEngine::PutIntoPrint(report::TQRCustomBand* band) {
  if (band && FContext.DesignedReport()) FContext.DesignedReport()->AddBand(band);
}

bool TDocBandEngine::HasBand(const QString& hint) const {
  for (report::TQRCustomBand* band : FStoreOrder)
    if (band->Hint() == hint) return true;
  TZRQuickRep* designed = const_cast<TDocBandContext&>(FContext).DesignedReport();
  return designed && designed->FindBand(hint);
}

// --- Report events -----------------------------------------------------------------------

void TDocBandEngine::ReportBeforePrint(report::TQuickRep* report, bool& printReport) {
  FReport = report;
  FShownOnce.clear();
  FStoreOrder.clear();
  if (TZRQuickRep* store = FContext.BandStore()) FStoreOrder = store->Bands();
  printReport = true;
}

void TDocBandEngine::HandleBandPrint(report::TQuickRep*, bool& moreData) { moreData = false; }
