// Position bands: the step of a position element (quantity for the document type and part,
// price and total at the printed level, copper, status captions, cost-type amounts, sums and
// carry-over), its follow-up lines (bill of material, measurement text) and the price elements
// of position and title bands.
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QTextCursor>
#include <QTextDocument>

#include <cmath>
#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "BTRVIParams.h"
#include "DocBandBom.h"
#include "DocBandEngine.h"
#include "DocBandFields.h"
#include "DocBandMeasure.h"
#include "DocBandPercent.h"
#include "DecimalRounding.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "GermanFormat.h"
#include "TVAFieldCodec.h"
#include "TVAccess.h"
#include "VAccessFieldBuffer.h"
#include "ZRLabel.h"

namespace {


// The field without its padding (the blanks on the right are not made only to be cut off).
QString PbText(const TVAccess& v, const char* name) { return v.FieldText(v.FieldNumber(QLatin1String(name))).trimmed(); }

// The fields the position step reads on every position, their numbers kept per layout.
const docband::TFieldNumber kPbStatDrField("STATDR");
// Their texts kept by their bytes: most positions repeat the flags, the unit and the lot and title
// numbers of the one before.
const docband::TTextField kPbNachtragField("NACHTRAG"), kPbEmField("EM"), kPbKennungField("KENNUNG"),
    kPbLosNrField("LOSNR"), kPbTitelNrField("TITELNR");
const docband::TFieldNumber kPbPriceFields[] = {
    docband::TFieldNumber("PREIS0"), docband::TFieldNumber("PREIS1"), docband::TFieldNumber("PREIS2"),
    docband::TFieldNumber("PREIS3"), docband::TFieldNumber("PREIS4"), docband::TFieldNumber("PREIS5"),
    docband::TFieldNumber("PREIS6"), docband::TFieldNumber("PREIS7"), docband::TFieldNumber("PREIS8"),
    docband::TFieldNumber("PREIS9")};

double PbNumber(const TVAccess& v, const QString& name) {
  const TVAField* f = v.FindField(name);
  return f ? TVAFieldCodec::ToDouble(*f, v.Buffer(), v.DataLength()) : 0;
}
double PbNumber(const TVAccess& v, const char* name) {
  const TVAField* f = v.FindField(QLatin1String(name));
  return f ? TVAFieldCodec::ToDouble(*f, v.Buffer(), v.DataLength()) : 0;
}

// The element properties a step sets on every position, named once.
const QByteArray kPbEnabled = QByteArrayLiteral("Enabled");
const QByteArray kPbHeight = QByteArrayLiteral("Height");
const QByteArray kPbTop = QByteArrayLiteral("Top");
const QByteArray kPbKurzText = QByteArrayLiteral("KurzText");
const QByteArray kPbLangText = QByteArrayLiteral("LangText");
const QByteArray kPbAufloesen = QByteArrayLiteral("Aufloesen");
const QByteArray kPbVarName = QByteArrayLiteral("VarName");
const QByteArray kPbCaption = QByteArrayLiteral("Caption");

const QByteArray kPbFormat = QByteArrayLiteral("Format");

// A property set to the value it holds already is left out: setting a property only puts the
// value into the element's bag (no notice, no other state), so a bag that holds an equal value
// (of the same type, and as null or not as the new one) stays as setting would leave it.
void PbSetValue(report::TStreamComponent* e, const QByteArray& name, const report::TValue& value) {
  if (const report::TValue* now = e->Props().Find(name); now && *now == value && now->Raw.isNull() == value.Raw.isNull())
    return;
  e->SetProp(name, value);
}
// What SetBoolProp and SetStringProp do (and a label's SetCaption and SetFormat).
void PbSetBool(report::TStreamComponent* e, const QByteArray& name, bool v) { PbSetValue(e, name, report::TValue::FromBool(v)); }
void PbSetString(report::TStreamComponent* e, const QByteArray& name, const QString& v) {
  PbSetValue(e, name, report::TValue::FromString(v));
}
void PbSetCaption(report::TQRPrintable* e, const QString& caption) { PbSetString(e, kPbCaption, caption); }

}  // namespace

namespace {

// PutAmountAtPrecision and PutAmount on the field of that number.
bool PbAmountAtPrecision(TVAccess& v, int field, double value) {
  const TVAField* f = v.FieldAt(field);
  const bool direct = f && DecimalRounding::IsAtPrecision(2, value) && f->Offset >= 0 &&
                      f->Offset + f->Size <= v.BufferCapacity() &&
                      ((f->Type == TVAFieldType::Real6 && f->Size >= 6) || (f->Type == TVAFieldType::Float && f->Size == 8));
  if (!direct) return false;
  if (value == 0) value = 0;  // the text of a zero has no sign
  TVAFieldCodec::Clear(*f, v.Buffer(), v.BufferCapacity());
  uint8_t* p = v.Buffer() + f->Offset;
  if (f->Type == TVAFieldType::Real6)
    TVAFieldCodec::EncodeReal6(value, p);
  else
    std::memcpy(p, &value, sizeof value);
  return true;
}
void PbAmount(TVAccess& v, int field, double value) {
  if (!PbAmountAtPrecision(v, field, value)) v.SetFieldValue(field, GermanFormat::FormatFixed(value, 2));
}

const docband::TFieldNumber kPbGesamtField("GESAMT"), kPbSumme14Field("Summe14");

}  // namespace

// Money as the record buffer takes it for printing: two decimals, decimal comma. An amount at
// two places already (totals and prices are rounded before) goes into a number field as the
// number its text would read back as, without writing and reading the text.
void TDocBandEngine::PutAmount(TVAccess& v, const char* name, double value) {
  PbAmount(v, v.FieldNumber(QLatin1String(name)), value);
}

void TDocBandEngine::PutCarryOver(TVAccess& head, double value) {
  // A zero of either sign is written as text: "-0" reads back with its sign.
  const int field = kPbSumme14Field(head);
  if (value != 0 && PbAmountAtPrecision(head, field, value)) return;
  head.SetFieldValue(field, QString::number(value, 'g', 15).replace(QLatin1Char('.'), QLatin1Char(',')));
}

bool TDocBandEngine::PutAmountAtPrecision(TVAccess& v, const char* name, double value) {
  return PbAmountAtPrecision(v, v.FieldNumber(QLatin1String(name)), value);
}

namespace {

void PbPutQuantity(TVAccess& v, const QString& name, double value) {
  v.SetFieldValue(name, GermanFormat::FormatFixed(value, 3));
}

// The element's record into the view, its buffer cleared first.
int PbReadAt(TVAccess& v, int32_t position) {
  v.ClearBuffer();
  v.SetPosition(position);
  return v.GetDirect();
}

bool PbIsDbLabel(report::TQRPrintable* e) { return qobject_cast<TZRDBCustomLabel*>(e) != nullptr; }
bool PbIsPlainLabel(report::TQRPrintable* e) { return qobject_cast<TZRLabel*>(e) && !PbIsDbLabel(e); }

void PbSetShown(report::TQRPrintable* e, bool shown) { PbSetBool(e, kPbEnabled, shown); }
bool PbShown(report::TQRPrintable* e) { return e->BoolProp(kPbEnabled, true); }
void PbSetTopUnits(report::TQRPrintable* e, double top) {
  e->SetGeometryUnits(e->LeftUnits(), top, e->WidthUnits(), e->HeightUnits());
}
// A band's height in units. Setting it writes the band's pixel sizes and its size list anew,
// which costs on every position; when the band holds what the last setting wrote (same band,
// height and zoom, its width, height and size list unchanged since), setting it again would
// write the same values and is left out.
struct TPbBandHeight {
  QPointer<report::TQRCustomBand> Band;
  double Height = 0;
  double Zoom = 0;
  report::TValue Width, Pixels, Size;
};
const QByteArray kPbWidth = QByteArrayLiteral("Width");
const QByteArray kPbSizeValues = QByteArrayLiteral("Size.Values");
bool PbSameValue(const report::TValue* now, const report::TValue& kept) { return now && *now == kept; }
void PbSetBandHeight(TPbBandHeight& kept, report::TQRCustomBand* band, double height) {
  const double zoom = band->Zoom();
  const report::TPropertyBag& props = band->Props();
  // Equal and of the same sign: a zero's sign reaches the stored size list.
  if (kept.Band == band && kept.Height == height && std::signbit(kept.Height) == std::signbit(height) &&
      kept.Zoom == zoom && PbSameValue(props.Find(kPbWidth), kept.Width) &&
      PbSameValue(props.Find(kPbHeight), kept.Pixels) && PbSameValue(props.Find(kPbSizeValues), kept.Size))
    return;
  band->SetHeightUnits(height);
  kept.Band = band;
  kept.Height = height;
  kept.Zoom = zoom;
  const report::TValue* w = props.Find(kPbWidth);
  const report::TValue* h = props.Find(kPbHeight);
  const report::TValue* size = props.Find(kPbSizeValues);
  if (!w || !h || !size) {
    kept.Band = nullptr;  // not what a setting leaves: set it each time
    return;
  }
  kept.Width = *w;
  kept.Pixels = *h;
  kept.Size = *size;
}

void PbGrowBand(report::TQRCustomBand* band, int pixels) { band->SetIntProp(kPbHeight, band->IntProp(kPbHeight) + pixels); }

// The rich texts of a band, at any depth of its element tree.
void PbCollectRich(report::TStreamComponent* c, std::vector<TZRRichText*>& out) {
  for (report::TStreamComponent* child : c->Children()) {
    if (auto* rich = qobject_cast<TZRRichText*>(child)) out.push_back(rich);
    PbCollectRich(child, out);
  }
}
std::vector<TZRRichText*> PbRichTexts(report::TQRCustomBand* band) {
  std::vector<TZRRichText*> out;
  if (band) PbCollectRich(band, out);
  return out;
}

// The element names the steps set, and the elements of a band by them, labels and database
// labels apart, with the band's rich texts: taken once per band and run (a position step sets
// some thirty of them on its band, and a band's elements do not change while its form prints).
enum TPbName : int {
  pnPosMenge, pnPosStatus, pnPosEP, pnLMPosGesamtpreis, pnLMPosEinzelpreis, pnLMPosEP, pnPosEinzelpreis, pnPosGesamtpreis, pnPosArtikelNr, pnLMLohnBez, pnLMMatBez, pnLMFrmBez, pnLMGerBez, pnLMSonBez, pnPosLohn, pnPosMat, pnPosFrm, pnPosGer, pnPosSon, pnPosGesamt, pnTitelStatus, pnStkEinzelpreis, pnStkGesamtpreis, pnCount
};
constexpr const char* kPbNames[pnCount] = {
    "PosMenge",
    "PosStatus",
    "PosEP",
    "LMPosGesamtpreis",
    "LMPosEinzelpreis",
    "LMPosEP",
    "PosEinzelpreis",
    "PosGesamtpreis",
    "PosArtikelNr",
    "LMLohnBez",
    "LMMatBez",
    "LMFrmBez",
    "LMGerBez",
    "LMSonBez",
    "PosLohn",
    "PosMat",
    "PosFrm",
    "PosGer",
    "PosSon",
    "PosGesamt",
    "TitelStatus",
    "StkEinzelpreis",
    "StkGesamtpreis"
};
struct TPbBandElements {
  QPointer<report::TQRCustomBand> Band;  // null once the band is gone
  uint64_t Run = 0;                      // TDocBandEngine::RunNumber when taken
  std::array<std::vector<report::TQRPrintable*>, pnCount> Labels, DbLabels;
  std::vector<TZRRichText*> RichTexts;
};
struct TPbElementIndex {
  std::vector<std::unique_ptr<TPbBandElements>> Bands;
};
void PbTakeElements(TPbBandElements& to, report::TQRCustomBand* band, uint64_t run) {
  to.Band = band;
  to.Run = run;
  for (auto& v : to.Labels) v.clear();
  for (auto& v : to.DbLabels) v.clear();
  to.RichTexts.clear();
  for (report::TStreamComponent* c : band->Descendants()) {
    auto* p = qobject_cast<report::TQRPrintable*>(c);
    if (!p) continue;
    const bool db = PbIsDbLabel(p);
    if (!db && !PbIsPlainLabel(p)) continue;
    const QString name = p->StringProp(kPbVarName);
    for (int i = 0; i < pnCount; ++i)
      if (name == QLatin1String(kPbNames[i])) (db ? to.DbLabels : to.Labels)[size_t(i)].push_back(p);
    // The shipped forms print the position's catalogue number with the field the page editor
    // shows it by ("PosKonto"): on paper it is the article number and follows "mit Artikelnr.".
    if (db && name == QLatin1String("PosKonto")) to.DbLabels[size_t(pnPosArtikelNr)].push_back(p);
  }
  PbCollectRich(band, to.RichTexts);
}
const TPbBandElements& PbBandElements(TDocBandEngine& engine, report::TQRCustomBand* band) {
  static const TPbBandElements none;
  if (!band) return none;
  TPbElementIndex& index = engine.State<TPbElementIndex>();
  for (const auto& kept : index.Bands)
    if (kept->Band == band) {
      if (kept->Run != engine.RunNumber()) PbTakeElements(*kept, band, engine.RunNumber());
      return *kept;
    }
  // A band gone meanwhile makes room (its elements are not taken for one made at its address).
  std::erase_if(index.Bands, [](const auto& kept) { return kept->Band.isNull(); });
  index.Bands.push_back(std::make_unique<TPbBandElements>());
  PbTakeElements(*index.Bands.back(), band, engine.RunNumber());
  return *index.Bands.back();
}

template <class F>
void PbForLabels(const TPbBandElements& band, TPbName name, F f) {
  for (report::TQRPrintable* e : band.Labels[size_t(name)]) f(e);
}
template <class F>
void PbForDbLabels(const TPbBandElements& band, TPbName name, F f) {
  for (report::TQRPrintable* e : band.DbLabels[size_t(name)]) f(e);
}

// The quantity label reads Menge41 for these runs, else the part's own column.
bool PbQuantityReadsMenge41(const TDocRunValues& run) {
  return run.DocType == QLatin1String("Rechnung") || run.DocType == QLatin1String("SchlussRech") ||
         (run.DocType == QLatin1String("TeilRechnung") && (run.Cumulative || BTRVI::TRMengen));
}
// The quantity of a part invoice is the sum over parts 1 .. n for these runs.
bool PbQuantitySumsParts(const TDocRunValues& run) {
  return run.DocType == QLatin1String("Rechnung") ||
         ((run.DocType == QLatin1String("SchlussRech") || run.DocType == QLatin1String("TeilRechnung")) &&
          run.Cumulative);
}

// The display mask of a quantity by its unit.
QString PbQuantityMask(const QString& unit) {
  const QChar first = unit.isEmpty() ? QChar(u' ') : unit.at(0).toUpper();
  if (first == u' ' || first == u'%' || first == u'C' || first == u'K' || first == u'T')
    return QStringLiteral("#,###,###.###");
  return QStringLiteral("#,###,###.##");
}

const QString kPbMoneyMask = QStringLiteral("##,###,###.##");

// The price field of a print level (PREIS<l>), its name made once for the usual levels.
QString PbPriceField(int level) {
  static const std::vector<QString> names = [] {
    std::vector<QString> all;
    for (int l = 0; l <= 9; ++l) all.push_back(QStringLiteral("PREIS%1").arg(l));
    return all;
  }();
  return level >= 0 && level <= 9 ? names[size_t(level)] : QStringLiteral("PREIS%1").arg(level);
}

// The engine's own measure edit when the run has none.
struct TPbMeasureHolder {
  std::unique_ptr<QTextDocument> Document;
};

// The five cost labels and their amounts.
struct TPbCostLabel {
  TPbName Caption;  // label
  TPbName Amount;   // database label
};
constexpr TPbCostLabel kPbCostLabels[] = {
    {pnLMLohnBez, pnPosLohn}, {pnLMMatBez, pnPosMat}, {pnLMFrmBez, pnPosFrm},
    {pnLMGerBez, pnPosGer},   {pnLMSonBez, pnPosSon},
};

}  // namespace

// --- The position step -------------------------------------------------------------------

// What the steps of one position share: its record's flags, quantity, band, prices and totals.
struct TDocBandEngine::TPositionStepState {
  TPositionStepState(TVAccess& pos, TDocRunValues run, TDocBindValues bind, bool& split)
      : Pos(pos), Run(std::move(run)), Bind(std::move(bind)), Split(split) {}
  TVAccess& Pos;
  TDocRunValues Run;
  TDocBindValues Bind;
  bool& Split;
  int32_t Element = 0;
  QString Unit;
  int Status = 0;
  bool Printable = false, Percent = false, Pauschal = false;
  QString Lot, Title;
  int PartNumber = 0;
  double Quantity = 0;
  bool LMStep = false, LMApplies = false, SecondBand = false;
  report::TQRCustomBand* Band = nullptr;
  bool HeightSet = false;  // the band has PositionBandHeight already (setting it again is costly)
  const TPbBandElements* Elements = nullptr;
  bool IsLMBand = false, FirstBand = false;
  TPositionCosts Costs{};
  double UnitPrice = 0;
  double CopperContribution = 0, CopperWeightContribution = 0;
  double Total = 0, PrintedTotal = 0;
};

void TDocBandEngine::PositionStep(bool& moreData) {
  moreData = true;
  TPositionStepState s(*Tables().DBPOS, FContext.RunValues(), FContext.BindValues(), FContext.LMFGSSplit());
  s.Element = ChainPosition;
  ReadPositionFlags(s);
  if (kPbKennungField.Trimmed(s.Pos) == QLatin1String("Z")) {
    PrintSubtotal(s);
    return;
  }
  if (!s.Printable) {
    ReturnDetailBand();
    return;
  }
  MarkPositionPrinted(s);
  TakePositionQuantity(s);
  if (PositionLeftOut(s)) {
    ReturnDetailBand();
    return;
  }
  if (!TakePositionBand(s)) {
    UpdatePositionSwitches(s);
    return;
  }
  SetPositionElements(s);
  PricePosition(s);
  TotalPosition(s);
  PutPrintedPrices(s);
  ShowCostTypes(s);
  PrintPositionBand(s);
  AddPositionSums(s);
  UpdatePositionSwitches(s);
}

// 1.-2. The record's supplement, unit and status; the percentage and split flags they set.
void TDocBandEngine::ReadPositionFlags(TPositionStepState& s) {
  TVAccess& pos = s.Pos;
  s.Split = false;
  const bool supplement = kPbNachtragField.Trimmed(pos).compare(QLatin1String("True"), Qt::CaseInsensitive) == 0;
  s.Unit = kPbEmField.Value(pos);
  if (s.Unit.trimmed().isEmpty()) s.Unit = QStringLiteral(" ");
  s.Status = docband::FieldInt(pos, kPbStatDrField);
  s.Printable = supplement == Option<u"Nachtrag">();
  s.Percent = IsPercentUnit(s.Unit.trimmed());
  s.Pauschal = Option<u"Pauschal">();
  if (s.Percent && s.Status != 3 && s.Status != 7 && s.Printable) HasPercentagePositions = true;
  if (s.Status == 4 && !s.Pauschal) s.Split = true;
}

// 3. A subtotal: its band with the sum so far, for a subtotal of the whole document only.
void TDocBandEngine::PrintSubtotal(TPositionStepState& s) {
  TVAccess& pos = s.Pos;
  // The previous element's band goes back in every case: left in print it would print again.
  ReturnDetailBand();
  if (!s.Printable || !HasBand(QStringLiteral("ZwSummary"))) return;
  if (PbText(pos, "VP_LOSNR").isEmpty() && PbText(pos, "VP_TITELNR").isEmpty() && PbText(pos, "VP_POSNR").isEmpty())
    PbAmount(pos, kPbGesamtField(pos), SubtotalSum);
  PutIntoPrint(FindStoredBand(QStringLiteral("ZwSummary"), true));
}

// 5. The position counts as printed; its lot and title.
void TDocBandEngine::MarkPositionPrinted(TPositionStepState& s) {
  PositionPrinted = true;
  LastPositionRecord = s.Element;
  s.Lot = kPbLosNrField.Trimmed(s.Pos);
  s.Title = kPbTitelNrField.Trimmed(s.Pos);
}

// 6. The quantity for the part invoice (all parts summed or the part's own) or the document.
void TDocBandEngine::TakePositionQuantity(TPositionStepState& s) {
  const int n = s.Run.PartNumber;
  s.PartNumber = n;
  double q = 0;
  if (n > 0) {
    if (PbQuantitySumsParts(s.Run)) {
      for (int part = 1; part <= n; ++part) q += FContext.PartQuantity(part);
      PbPutQuantity(s.Pos, QStringLiteral("MENGE41"), q);
    } else {
      q = FContext.PartQuantity(n);
      if (BTRVI::TRMengen) PbPutQuantity(s.Pos, QStringLiteral("MENGE41"), q);
    }
  } else {
    q = FContext.PartQuantity(0);
  }
  s.Quantity = q;
}

// 7. Zero quantities, alternative and eventual positions print only when the options ask.
bool TDocBandEngine::PositionLeftOut(const TPositionStepState& s) {
  return (s.Quantity == 0 && !Option<u"NullMenge">()) || (s.Status == 3 && !Option<u"Alternativ">()) ||
         (s.Status == 7 && !Option<u"Eventual">());
}

// After the step: whether the position prints its second band or its cost-type band next.
void TDocBandEngine::UpdatePositionSwitches(const TPositionStepState& s) {
  const bool newPosition2 = !LMBandPending && !Position2Pending && !s.SecondBand && s.Bind.HasPosition2Band;
  const bool newLM = s.Status != 5 && s.LMApplies && !LMBandPending && !newPosition2;
  Position2Pending = newPosition2;
  LMBandPending = newLM;
}

// 8. The band: the cost-type band when it is due, else the position's first or second band;
// false when the form has none.
bool TDocBandEngine::TakePositionBand(TPositionStepState& s) {
  s.LMStep = LMBandPending;  // this is the cost-type band of the position
  s.LMApplies = Option<u"LM">() || s.Split;
  PositionBandName = Position2Pending && HasBand(QStringLiteral("Position2")) ? QStringLiteral("Position2")
                                                                             : QStringLiteral("Position");
  s.SecondBand = PositionBandName == QLatin1String("Position2");
  ReturnDetailBand();
  if (!HasBand(PositionBandName)) return false;
  report::TQRCustomBand* band = nullptr;
  if (s.LMApplies && LMBandPending) {
    band = FindStoredBand(QStringLiteral("LMPosition"), true);
    if (band) {
      PositionBandHeight = s.Bind.LMPositionHeight;
      PbSetBandHeight(State<TPbBandHeight>(), band, s.Bind.LMPositionHeight);
    } else {
      band = FindStoredBand(PositionBandName, true);
      if (PositionBandHeight == 0) PositionBandHeight = s.Bind.PositionHeight;
    }
  } else {
    band = FindStoredBand(PositionBandName, true);
    PbSetBandHeight(State<TPbBandHeight>(), band, s.Bind.PositionHeight);
    PositionBandHeight = s.Bind.PositionHeight;
    s.HeightSet = true;
  }
  s.Band = band;
  s.Elements = &PbBandElements(*this, band);
  s.IsLMBand = band->Hint() == QLatin1String("LMPosition");
  // Only the position's first band counts: its second band and its cost-type band print the
  // same position again.
  s.FirstBand = !s.LMStep && !s.SecondBand;
  PositionOutOfCarryOver = false;
  return true;
}

// 9. Elements. The quantity's column follows the part invoice whatever the text options.
void TDocBandEngine::SetPositionElements(TPositionStepState& s) {
  const TPbBandElements& els = *s.Elements;
  const TDocBindValues& bind = s.Bind;
  const int n = s.PartNumber;
  if (n > 0) {
    const QString field = PbQuantityReadsMenge41(s.Run) ? QStringLiteral("MENGE41") : QuantityField(n);
    PbForDbLabels(els, pnPosMenge, [&](report::TQRPrintable* e) { static_cast<TZRDBCustomLabel*>(e)->SetVAFieldName(field); });
  }
  if (!Option<u"Kurztext">() && !Option<u"Langtext">()) return;
  static const report::TValue noCaption = report::TValue::FromString(QString());
  PbForLabels(els, pnPosStatus, [](report::TQRPrintable* e) { PbSetValue(e, kPbCaption, noCaption); });
  PbForLabels(els, pnPosEP, [](report::TQRPrintable* e) { PbSetShown(e, false); });
  PbForLabels(els, pnLMPosGesamtpreis, [&](report::TQRPrintable* e) {
    PbSetShown(e, true);
    PbSetTopUnits(e, bind.LMTotalPriceTop);
  });
  PbForLabels(els, pnLMPosEinzelpreis, [&](report::TQRPrintable* e) { PbSetTopUnits(e, bind.LMUnitPriceTop); });
  PbForLabels(els, pnLMPosEP, [&](report::TQRPrintable* e) {
    PbSetShown(e, false);
    PbSetTopUnits(e, bind.LMTotalPriceTop);
  });
  for (TZRRichText* rich : els.RichTexts) {
    PbSetBool(rich, kPbKurzText, Option<u"Kurztext">());
    PbSetBool(rich, kPbLangText, Option<u"Langtext">());
    PbSetBool(rich, kPbAufloesen, Option<u"Aufloesen">());
  }
  PbForDbLabels(els, pnLMPosGesamtpreis, [&](report::TQRPrintable* e) {
    PbSetShown(e, true);
    PbSetTopUnits(e, bind.LMTotalPriceTop);
  });
  PbForDbLabels(els, pnLMPosEinzelpreis, [&](report::TQRPrintable* e) { PbSetTopUnits(e, bind.LMUnitPriceTop); });
  const bool priceHidden = s.Status == 2 || s.Status == 4;
  PbForDbLabels(els, pnPosEinzelpreis, [&](report::TQRPrintable* e) {
    PbSetShown(e, !priceHidden && !Option<u"LM">() && !s.Split && !s.Pauschal);
  });
  PbForDbLabels(els, pnPosGesamtpreis, [&](report::TQRPrintable* e) {
    bool shown = false;
    if (!priceHidden && (s.Status == 5 || (!Option<u"LM">() && !s.Split))) shown = !s.Pauschal;
    PbSetShown(e, shown);
  });
  PbForDbLabels(els, pnPosArtikelNr, [&](report::TQRPrintable* e) { PbSetShown(e, Option<u"ArtikelNr">()); });
  // The two masks as the property takes them, made once.
  static const report::TValue kMasks[] = {report::TValue::FromString(QStringLiteral("#,###,###.###")),
                                          report::TValue::FromString(QStringLiteral("#,###,###.##"))};
  const report::TValue& mask = PbQuantityMask(s.Unit) == QLatin1String("#,###,###.###") ? kMasks[0] : kMasks[1];
  PbForDbLabels(els, pnPosMenge, [&](report::TQRPrintable* e) { PbSetValue(e, kPbFormat, mask); });
}

// 10.-13. The price at the printed level, the cost types, copper once per position, all in
// euro when the option converts.
void TDocBandEngine::PricePosition(TPositionStepState& s) {
  TVAccess& pos = s.Pos;
  const TDocRunValues& run = s.Run;
  s.Costs = FContext.CalcPositionPrice(run.PrintLevel);
  double u = 0;
  if (run.PrintLevel >= 0 && run.PrintLevel <= 9) {
    const TVAField* f = pos.FieldAt(kPbPriceFields[run.PrintLevel](pos));
    u = TForm_Controll::Round2(f ? TVAFieldCodec::ToDouble(*f, pos.Buffer(), pos.DataLength()) : 0);
  } else {
    u = TForm_Controll::Round2(PbNumber(pos, PbPriceField(run.PrintLevel)));
  }
  // Copper, once per position (its later bands keep what the first computed).
  if (s.FirstBand) {
    CopperPerUnit = CopperWeight = 0;
    if (BTRVI::MitCU && !BTRVI::Kupferinkl) {
      const TForm_Controll::TPositionCopper copper = TForm_Controll::CalcPositionCopperSurcharge(
          &pos, Tables().DBMAT, Tables().DBSTK, run.PrintLevel, run.CopperValue);
      CopperWeight = copper.Weight;
      CopperPerUnit = copper.Surcharge;
    }
    if (s.Status != 3 && s.Status != 7) {
      s.CopperContribution = CopperPerUnit * s.Quantity;
      s.CopperWeightContribution = CopperWeight * s.Quantity;
    }
  }
  if (Option<u"Kupfer">()) s.Costs[1] += CopperPerUnit;
  if (Option<u"Euro">() && BTRVI::EuroKurs > 0) {
    u = TForm_Controll::Round2(u / BTRVI::EuroKurs);
    if (s.FirstBand) {
      CopperPerUnit = TForm_Controll::Round2(CopperPerUnit / BTRVI::EuroKurs);
      s.CopperContribution = TForm_Controll::Round2(s.CopperContribution / BTRVI::EuroKurs);
    }
    for (double& c : s.Costs) c = TForm_Controll::Round2(c / BTRVI::EuroKurs);
  }
  CopperSum += s.CopperContribution;
  CopperWeightSum += s.CopperWeightContribution;
  s.UnitPrice = u;
}

// 14. The total (a percentage of its base for a percentage position) and the status captions.
void TDocBandEngine::TotalPosition(TPositionStepState& s) {
  TVAccess& pos = s.Pos;
  const int n = s.PartNumber;
  const int status = s.Status;
  if (s.Percent) {
    s.Quantity = FContext.PartQuantity(n);
    s.UnitPrice = PercentageBase();
    PbReadAt(pos, s.Element);
    PbPutQuantity(pos, n > 0 && PbQuantityReadsMenge41(s.Run) ? QStringLiteral("MENGE41") : QuantityField(n),
                  s.Quantity);
    PercentageBases.insert(docband::PercentageKey(pos), s.UnitPrice);
    PositionTotal = TForm_Controll::Round2(0.01 * s.UnitPrice * s.Quantity);
    if (status == 0 || (status >= 2 && status <= 6)) {
      if (!s.HeightSet) PbSetBandHeight(State<TPbBandHeight>(), s.Band, PositionBandHeight);
    } else {
      PositionTotal = 0;
      ApplyPositionStatus(s.Band, status);
    }
  } else {
    PositionTotal = TForm_Controll::Round2(s.Quantity * s.UnitPrice);
    if (status == 2 || status == 3 || status == 5 || status == 7 || status == 8)
      ApplyPositionStatus(s.Band, status);
    else if (!s.HeightSet)
      PbSetBandHeight(State<TPbBandHeight>(), s.Band, PositionBandHeight);
  }
  s.Total = PositionTotal;
}

// 15. The printed unit price and total (with copper when the option adds it).
void TDocBandEngine::PutPrintedPrices(TPositionStepState& s) {
  TVAccess& pos = s.Pos;
  s.PrintedTotal = s.Total;
  if (Option<u"Kupfer">()) {
    if (!(s.Status == 7 || s.Percent))
      s.PrintedTotal = TForm_Controll::Round2((s.UnitPrice + CopperPerUnit) * s.Quantity);
    PbAmount(pos, kPbPriceFields[1](pos), s.UnitPrice + CopperPerUnit);
  } else {
    PbAmount(pos, kPbPriceFields[1](pos), s.UnitPrice);
  }
  PbAmount(pos, kPbGesamtField(pos), s.PrintedTotal);
}

// 16.-17. The cost-type band without costs moves its prices up; the cost labels show what is
// not zero; the carry-over takes the printed total.
void TDocBandEngine::ShowCostTypes(TPositionStepState& s) {
  const TPbBandElements& els = *s.Elements;
  const TPositionCosts& costs = s.Costs;
  if (s.LMApplies && s.IsLMBand) {
    s.Split = false;
    if (costs[0] + costs[1] + costs[2] + costs[3] + costs[4] == 0) {
      PbForLabels(els, pnLMPosEP, [](report::TQRPrintable* e) { e->SetIntProp(kPbTop, 2); });
      PbForDbLabels(els, pnLMPosGesamtpreis, [](report::TQRPrintable* e) { e->SetIntProp(kPbTop, 2); });
      PbForDbLabels(els, pnLMPosEinzelpreis, [](report::TQRPrintable* e) { e->SetIntProp(kPbTop, 2); });
      if (s.Total == 0) PbGrowBand(s.Band, -15);
    }
  }
  for (size_t i = 0; i < 5; ++i) {
    const double amount = costs[i];
    PbForLabels(els, kPbCostLabels[i].Caption, [&](report::TQRPrintable* e) { PbSetShown(e, amount != 0); });
    PbForDbLabels(els, kPbCostLabels[i].Amount, [&](report::TQRPrintable* e) {
      PbSetShown(e, amount != 0);
      PbSetCaption(e, ZRLabel::FormatNumber(kPbMoneyMask, amount));
    });
  }
  const bool carries = !PositionOutOfCarryOver && TitleStatus == 0;
  const double printedTotal = s.PrintedTotal;
  PbForDbLabels(els, pnPosGesamtpreis, [&](report::TQRPrintable* e) {
    if (!PbShown(e))
      PendingCarryOver = 0;
    else if (carries)
      PendingCarryOver = printedTotal;
  });
  PbForDbLabels(els, pnLMPosGesamtpreis, [&](report::TQRPrintable*) {
    if (carries) PendingCarryOver = printedTotal;
  });
}

// 18. Print; statistics once per position.
void TDocBandEngine::PrintPositionBand(TPositionStepState& s) {
  PutIntoPrint(s.Band);
  const int status = s.Status;
  const bool noStatistics = status == 1 || status == 3 || status == 5 || status == 7 || status == 8 || status == 9;
  if (s.FirstBand && (s.Run.BookStatistics || s.Run.BookMaterial) && !s.Percent && !noStatistics) {
    const double keepCopper = CopperPerUnit, keepWeight = CopperWeight;
    FContext.CollectStatistics(s.Quantity, BOMLines());
    CopperPerUnit = keepCopper;
    CopperWeight = keepWeight;
  }
}

// 19. Sums and follow-ups, for the position's first band only.
void TDocBandEngine::AddPositionSums(TPositionStepState& s) {
  if (!s.FirstBand || s.IsLMBand) return;
  double counted = s.PrintedTotal;
  if (s.Status == 3 && TitleStatus != 1) counted = 0;
  SubtotalSum += counted;
  if (const int li = int(LotList.indexOf(s.Lot)); li >= 0 && TitleStatus != 1) At(LotSums, li) += counted;
  if (const int ti = docband::TitleKeyIndex(TitleList, s.Lot, s.Title); ti >= 0) {
    const QString key = TitleList[ti];  // lot + " | " + title
    At(TitleSums, ti) += counted;
    if (s.Quantity != 0) At(TitleHasQuantity, ti) = 1;
    if (!MainTitleKey.isEmpty() && MainTitleKey != key && key.contains(MainTitleKey))
      if (const int mi = int(TitleList.indexOf(MainTitleKey)); mi >= 0) At(TitleSums, mi) += counted;
  }
  if ((Option<u"Zuweisung">() || Option<u"ZuweisungPreis">()) && NextBOMLine(QLatin1Char('F'))) {
    BOMMode = true;
    BOMStep = QLatin1Char('F');
  }
  if (Option<u"ZuweisungMas">() && HasMeasurementLines()) MeasurementMode = true;
}

// --- Price elements and status captions ----------------------------------------------------

void TDocBandEngine::ApplyPositionStatus(report::TQRCustomBand* band, int status) {
  if (!band) return;
  const TPbBandElements& els = PbBandElements(*this, band);
  const bool lm = Option<u"LM">() || FContext.LMFGSSplit();
  // Database labels.
  if (status == 2) {
    PbForDbLabels(els, pnPosEinzelpreis, [](report::TQRPrintable* e) { PbSetShown(e, false); });
    PbForDbLabels(els, pnPosGesamtpreis, [](report::TQRPrintable* e) { PbSetShown(e, false); });
  } else if (status == 3 || status == 7) {
    PositionOutOfCarryOver = true;
    if (status == 7) PositionTotal = 0;
    if (lm) {
      PbForDbLabels(els, pnLMPosGesamtpreis, [](report::TQRPrintable* e) { PbSetShown(e, false); });
    } else {
      PbForDbLabels(els, pnPosGesamtpreis, [](report::TQRPrintable* e) { PbSetShown(e, false); });
      PbGrowBand(band, 10);
    }
  } else if (status == 5) {
    PbForDbLabels(els, pnPosEinzelpreis, [](report::TQRPrintable* e) { PbSetShown(e, false); });
    PbGrowBand(band, 10);
  }
  // Labels.
  if (status == 8) {
    for (const TPbName name : {pnPosLohn, pnPosMat, pnPosGesamt})
      PbForLabels(els, name, [](report::TQRPrintable* e) { PbSetShown(e, true); });
  } else if (lm) {
    if (status != 5) PbForLabels(els, pnLMPosEP, [](report::TQRPrintable* e) { PbSetShown(e, true); });
  } else if ((status == 3 || status == 7) && !Option<u"Pauschal">()) {
    PbForLabels(els, pnPosEP, [](report::TQRPrintable* e) { PbSetShown(e, true); });
  }
  const QString caption = status == 3   ? QStringLiteral("alternativ")
                          : status == 5 ? QStringLiteral("pauschal")
                          : status == 7 ? QStringLiteral("eventual")
                                        : QStringLiteral(" ");
  PbForLabels(els, pnPosStatus, [&](report::TQRPrintable* e) { PbSetCaption(e, caption); });
  PbForLabels(els, pnTitelStatus, [&](report::TQRPrintable* e) {
    PbSetCaption(e, TitleStatus == 1 ? QStringLiteral("alternativ") : QString());
  });
}

// --- Bill-of-material and measurement lines ----------------------------------------------

void TDocBandEngine::LineStep(QChar kind, bool& moreData) {
  moreData = true;
  if (kind == QLatin1Char('S')) {
    ReturnDetailBand();
    if (!HasBand(QStringLiteral("STKPosition"))) {
      BOMMode = false;
      return;
    }
    if (!NextBOMLine(BOMStep)) {
      BOMMode = false;
      return;
    }
    BOMStep = QLatin1Char('N');
    report::TQRCustomBand* band = FindStoredBand(QStringLiteral("STKPosition"), true);
    const TPbBandElements& els = PbBandElements(*this, band);
    double unitPrice = 0, total = 0;
    const bool zero = CalcBOMLinePrice(unitPrice, total);
    const bool prices = Option<u"ZuweisungPreis">();
    PbForLabels(els, pnStkEinzelpreis, [&](report::TQRPrintable* e) {
      PbSetShown(e, prices);
      if (prices) PbSetCaption(e, ZRLabel::FormatNumber(kPbMoneyMask, unitPrice));
    });
    PbForLabels(els, pnStkGesamtpreis, [&](report::TQRPrintable* e) {
      PbSetShown(e, prices);
      if (prices) PbSetCaption(e, ZRLabel::FormatNumber(kPbMoneyMask, total));
    });
    const bool wage = Tables().DBSTK->FieldValue(QStringLiteral("Art1")).trimmed() == QLatin1String("L");
    if (!(Option<u"ohneLohn">() && wage) && !zero) PutIntoPrint(band);
    return;
  }
  // 'M': the measurement text.
  ReturnDetailBand();
  if (HasBand(QStringLiteral("MASPosition"))) {
    report::TQRCustomBand* band = FindStoredBand(QStringLiteral("MASPosition"), true);
    BuildMeasurementText();
    QTextDocument* source = MeasureDocument();
    QString text = source->toPlainText();
    while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
    TFontData fontData = FormControll ? FormControll->LoadFont(QStringLiteral("_MAS")) : TFontData();
    QFont font = fontData.ToQFont();
    if (fontData.Name.isEmpty()) font = QFont(QStringLiteral("Courier New"), 8);
    // The take-off's line sums stand in columns: the fixed-width face the program ships.
    if (font.family().compare(QLatin1String("Courier New"), Qt::CaseInsensitive) == 0)
      font.setFamily(QStringLiteral("Liberation Mono"));
    for (TZRRichText* rich : PbRichTexts(band)) {
      // Unbound first: bound, the text tables would replace the take-off with the position text.
      rich->SetVAccess(nullptr);
      rich->TXTAccess = nullptr;
      rich->RTFAccess = nullptr;
      rich->DTXAccess = nullptr;
      auto doc = std::make_unique<QTextDocument>();
      doc->setDefaultFont(font);
      doc->setPlainText(text);
      rich->SetDocument(std::move(doc));
      rich->SetBoolProp(kPbAufloesen, false);
    }
    PutIntoPrint(band);
  }
  MeasurementMode = false;
}

bool TDocBandEngine::NextBOMLine(QChar step) {
  TVAccess& pos = *Tables().DBPOS;
  TVAccess& lines = *Tables().DBSTK;
  BOMLineCounter = step == QLatin1Char('F') ? 1 : BOMLineCounter + 1;
  lines.ClearBuffer();
  lines.SetIndexNumber(0);
  lines.SetFieldValue(QStringLiteral("Konto"), PbText(pos, "POS_KONTO"));
  lines.SetFieldValue(QStringLiteral("KommNr"), TForm_Controll::LeftJustify(PbText(pos, "KOMMNR"), 10));
  lines.SetFieldValue(QStringLiteral("LosNr"), TForm_Controll::LeftJustify(PbText(pos, "LOSNR"), 2));
  lines.SetFieldValue(QStringLiteral("Titel"), TForm_Controll::JustifyKey(PbText(pos, "TITELNR"), 10));
  lines.SetFieldValue(QStringLiteral("PosNr"), TForm_Controll::JustifyKey(PbText(pos, "POSNR"), 10));
  lines.SetFieldValue(QStringLiteral("Naechst"), QString::number(BOMLineCounter));
  return lines.GetEqual() == 0;
}

bool TDocBandEngine::CalcBOMLinePrice(double& unitPrice, double& total) {
  TVAccess& pos = *Tables().DBPOS;
  TVAccess& line = *Tables().DBSTK;
  TVAccess& head = *Tables().DBFKT;
  const TDocRunValues run = FContext.RunValues();
  const int level = run.PrintLevel < 1 || run.PrintLevel > 3 ? 1 : run.PrintLevel;
  const QString l = QString::number(level);
  // 1.
  const int n = run.PartNumber;
  double q = 0;
  if (n > 0 && PbQuantitySumsParts(run))
    for (int part = 1; part <= n; ++part) q += FContext.PartQuantity(part);
  else
    q = FContext.PartQuantity(n);
  // 2.
  docband::TBomLinePriceInput in;
  in.Art1 = line.FieldValue(QStringLiteral("Art1")).trimmed();
  in.LineQuantity = PbNumber(line, QStringLiteral("Menge") + l);
  in.PositionQuantity = q;
  // 3. Copper of a material line.
  CopperPerUnit = 0;
  double c = 0;
  if (BTRVI::MitCU && !BTRVI::Kupferinkl && in.Art1 == QLatin1String("M") && Tables().DBMAT) {
    TVAccess& material = *Tables().DBMAT;
    material.ClearBuffer();
    material.SetIndexNumber(0);
    material.SetFieldValue(QStringLiteral("M_Konto"), line.FieldValue(QStringLiteral("Konto")).trimmed());
    if (material.GetEqual() == 0) {
      double priceUnit = PbNumber(material, "Werks_PreisEinh2");
      if (priceUnit == 0) priceUnit = 1;
      CopperWeight = PbNumber(material, "Werks_Gewicht2") / priceUnit * in.LineQuantity;
      const double copperValue = PbNumber(head, "KUPFERWERT");
      TVAccessFieldBuffer buffer(material);
      c = TForm_Controll::CalcCopperSurcharge(&buffer, !BTRVI::MitPreisEinh, copperValue);
      CopperPerUnit = c * in.LineQuantity;
      if (Option<u"Euro">() && BTRVI::EuroKurs > 0) {
        c = TForm_Controll::Round2(c / BTRVI::EuroKurs);
        CopperPerUnit = TForm_Controll::Round2(CopperPerUnit / BTRVI::EuroKurs);
      }
    }
  }
  // 4.
  in.Fakt1 = PbNumber(line, "Fakt1");
  for (int t = 1; t <= 5; ++t) {
    in.Price[size_t(t)] = PbNumber(line, QStringLiteral("Preis%1_%2").arg(t).arg(level));
    in.Factor[size_t(t)] = PbNumber(pos, QStringLiteral("FAKTOR%1%2").arg(t).arg(level));
    in.Multiplier[size_t(t)] = PbNumber(head, QStringLiteral("MULTIPL%1%2").arg(t).arg(level));
  }
  in.WithoutOverhead = line.FieldValue(QStringLiteral("Ohne_Kalk")).trimmed().compare(QLatin1String("True"),
                                                                                    Qt::CaseInsensitive) == 0;
  in.Overhead = run.Overhead;
  in.OverheadAmount = run.OverheadAmount;
  in.CopperPerLineUnit = c;
  in.CopperInPrice = Option<u"Kupfer">();
  in.Euro = Option<u"Euro">();
  in.EuroRate = BTRVI::EuroKurs;
  // 5.
  const docband::TBomLinePrice price = docband::CalcBomLinePrice(in);
  unitPrice = price.UnitPrice;
  total = price.Total;
  return price.Zero;
}

TPrintBOMLineSource TDocBandEngine::BOMLines() {
  return [this](bool first, TPrintBOMLine& out) {
    if (!NextBOMLine(first ? QLatin1Char('F') : QLatin1Char('N'))) return false;
    TVAccess& line = *Tables().DBSTK;
    out = TPrintBOMLine();
    out.Art1 = line.FieldValue(QStringLiteral("Art1")).trimmed();
    out.Konto = line.FieldValue(QStringLiteral("Konto")).trimmed();
    out.Bez1 = line.FieldValue(QStringLiteral("Bez1")).trimmed();
    out.Bez2 = line.FieldValue(QStringLiteral("Bez2")).trimmed();
    out.Menge1 = PbNumber(line, "Menge1");
    out.Preis2_1 = PbNumber(line, "Preis2_1");
    double unit = 0, total = 0;
    CalcBOMLinePrice(unit, total);
    out.UnitPrice = unit;
    return true;
  };
}

void TDocBandEngine::SetMeasurementKey(int lfdNr) {
  TVAccess& pos = *Tables().DBPOS;
  TVAccess& mas = *Tables().DBMAS;
  mas.ClearBuffer();
  mas.SetIndexNumber(0);
  mas.SetFieldValue(QStringLiteral("KOMMNR"), TForm_Controll::LeftJustify(PbText(pos, "KOMMNR"), 10));
  mas.SetFieldValue(QStringLiteral("LOSNR"), TForm_Controll::LeftJustify(PbText(pos, "LOSNR"), 2));
  mas.SetFieldValue(QStringLiteral("TITELNR"), TForm_Controll::JustifyKey(PbText(pos, "TITELNR"), 10));
  mas.SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(PbText(pos, "POSNR"), 10));
  mas.SetFieldValue(QStringLiteral("LFDNR"), QString::number(lfdNr));
}

bool TDocBandEngine::MeasurementBelongsToPosition() {
  TVAccess& pos = *Tables().DBPOS;
  TVAccess& mas = *Tables().DBMAS;
  return PbText(mas, "KOMMNR") == TForm_Controll::LeftJustify(PbText(pos, "KOMMNR"), 10).trimmed() &&
         PbText(mas, "LOSNR") == TForm_Controll::LeftJustify(PbText(pos, "LOSNR"), 2).trimmed() &&
         PbText(mas, "TITELNR") == TForm_Controll::JustifyKey(PbText(pos, "TITELNR"), 10).trimmed() &&
         PbText(mas, "POSNR") == TForm_Controll::JustifyKey(PbText(pos, "POSNR"), 10).trimmed();
}

bool TDocBandEngine::HasMeasurementLines() {
  if (!Tables().DBMAS) return false;
  SetMeasurementKey(1);
  return Tables().DBMAS->GetEqual() == 0 && MeasurementBelongsToPosition();
}

QTextDocument* TDocBandEngine::MeasureDocument() {
  if (QTextDocument* doc = FContext.MeasureEdit()) return doc;
  auto& holder = State<TPbMeasureHolder>();
  if (!holder.Document) holder.Document = std::make_unique<QTextDocument>();
  return holder.Document.get();
}

void TDocBandEngine::BuildMeasurementText() {
  QTextDocument* doc = MeasureDocument();
  doc->clear();
  TVAccess& pos = *Tables().DBPOS;
  TVAccess& mas = *Tables().DBMAS;
  docband::TMeasureTextBuilder::TOptions options;
  options.PartNumber = FContext.RunValues().PartNumber;
  options.Cumulative = Option<u"ZuweisungMasKum">();
  options.LineSums = Option<u"ZuweisungMasZeile">();
  options.Unit = pos.FieldValue(QStringLiteral("EM"));
  docband::TMeasureTextBuilder builder(options, [this](const QString& m) { FContext.Message(m); });
  for (int lfd = 1;; ++lfd) {
    SetMeasurementKey(lfd);
    if (mas.GetEqual() != 0 || !MeasurementBelongsToPosition()) break;
    for (int k = 1; k <= 6; ++k)
      builder.AddLine(mas.FieldText(mas.FieldNumber(QStringLiteral("POSBER_%1").arg(k))),
                      PbNumber(mas, QStringLiteral("POSERG_%1").arg(k)));
  }
  QString text = builder.Text();
  doc->setPlainText(text.replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

double TDocBandEngine::PercentageBase() {
  TVAccess& pos = *Tables().DBPOS;
  const TDocRunValues run = FContext.RunValues();
  docband::TPercentEnv env;
  env.Position = &pos;
  env.FirstPosition = int32_t(PbNumber(*Tables().DBFKT, "ERSTEPOS"));
  env.PartNumber = run.PartNumber;
  env.Level = run.PrintLevel < 1 || run.PrintLevel > 3 ? 1 : run.PrintLevel;
  env.DocType = run.DocType;
  env.Cumulative = run.Cumulative;
  env.SupplementsOnly = Option<u"Nachtrag">();
  env.Euro = Option<u"Euro">();
  env.EuroRate = BTRVI::EuroKurs;
  env.PartQuantity = [this](int n) { return FContext.PartQuantity(n); };
  env.Message = [this](const QString& m) { FContext.Message(m); };
  env.ChainGuard = [this](QSet<int32_t>& met, int32_t at) { return WalkVisit(met, at); };
  // The chain is read once a run (emptied at the report start), partly by the run's own walk.
  env.Chain = &State<docband::TPercentChain>();
  docband::TPercentageState state{PercentageBases, PercentageGuard, CrossReferenceReported};
  return docband::PercentageBase(env, state, docband::TPercentRange::FromRecord(pos));
}
