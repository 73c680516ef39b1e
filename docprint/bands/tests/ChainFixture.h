#pragma once
// A data root of its own (TDocPrintRoot) with a document head and chain rows written element by
// element, links set explicitly (so a test can plant a loop or a dangling link), a print form
// built in memory (band store, designed report, bands with labels) and a context of the test's
// own over all of it: options by key (defaults as the print dialog has them), run values,
// messages collected, a print range that can leave elements out.

#include <QHash>
#include <QSet>

#include <map>
#include <memory>
#include <vector>

#include "DocBandEngine.h"
#include "DocPrintRoot.h"
#include "DocPrintTypes.h"
#include "PositionServices.h"
#include "ZRLabel.h"

class TTestBandContext : public TDocBandContext {
 public:
  QHash<QString, bool> Options;  // keys in lower case; missing keys take the dialog's default
  TDocRunValues Run;
  TDocBindValues Bind;
  bool Split = false;
  TZRQuickRep* Designed = nullptr;
  TZRQuickRep* Store = nullptr;
  TDocBandTables T;
  QStringList Shown;
  QSet<int32_t> Deselected;
  QString FormFile = QStringLiteral("Angebot.FDC");
  QString Printer = QStringLiteral("Laser");
  int StatisticsStarted = 0;

  void Set(const QString& key, bool on) { Options[key.toLower()] = on; }
  bool Option(QStringView key) const override {
    const auto it = Options.constFind(key.toString().toLower());
    if (it != Options.constEnd()) return it.value();
    for (const docprint::TOptionDef& def : docprint::kOptionDefs)
      if (key.compare(QLatin1String(def.Key), Qt::CaseInsensitive) == 0) return def.Default;
    return false;
  }
  void Untick(QStringView key) override { Options[key.toString().toLower()] = false; }
  TDocRunValues RunValues() const override { return Run; }
  void SetBookMaterial(bool on) override { Run.BookMaterial = on; }
  bool& LMFGSSplit() override { return Split; }
  TDocBindValues BindValues() const override { return Bind; }
  TZRQuickRep* DesignedReport() override { return Designed; }
  TZRQuickRep* BandStore() override { return Store; }
  TDocBandTables& Tables() override { return T; }
  QTextDocument* MeasureEdit() override { return nullptr; }
  double PartQuantity(int n) override { return ::PartQuantity(*T.DBPOS, n); }
  bool IsPositionSelected(QChar, int32_t position) override { return !Deselected.contains(position); }
  void StartStatistics() override { ++StatisticsStarted; }
  void CollectStatistics(double, const TPrintBOMLineSource&) override {}
  TPositionCosts CalcPositionPrice(int) override { return {}; }
  QString FormFileName() const override { return FormFile; }
  QString PrinterName() const override { return Printer; }
  void Message(const QString& text) override { Shown << text; }
  QStringList TermTexts;  // the payment-term texts selected in the dialog
  QStringList SelectedPaymentTermTexts() const override { return TermTexts; }
};

class TChainFixture : public TDocPrintRoot {
 protected:
  void SetUp() override {
    TDocPrintRoot::SetUp();
    for (auto [slot, number] : {std::pair{&FHead, 17}, std::pair{&FLos, 18}, std::pair{&FTitel, 19},
                                std::pair{&FPos, 20}, std::pair{&FText, 21}, std::pair{&FDeb, 3},
                                std::pair{&FPer, 5}, std::pair{&FAdr, 92}, std::pair{&FFir, 0}})
      *slot = Open(number);
    Ctx.T.DBFKT = FHead.get();
    Ctx.T.DBLOS = FLos.get();
    Ctx.T.DBTITEL = FTitel.get();
    Ctx.T.DBPOS = FPos.get();
    Ctx.T.DBTEXT = FText.get();
    Ctx.T.DBDEB = FDeb.get();
    Ctx.T.DBPER = FPer.get();
    Ctx.T.ADR = FAdr.get();
    Ctx.T.DBFIR = FFir.get();
    HeadPosition = InsertHead(*Open(17), Project, QStringLiteral("10001"));
    Ctx.Run.DocType = QStringLiteral("Angebot");
    Ctx.Run.HeadPosition = HeadPosition;
    FHost = std::make_unique<TZRHostForm>();
    Ctx.Designed = new TZRQuickRep(FHost.get());
    FHost->InsertChild(Ctx.Designed);
    Ctx.Store = new TZRQuickRep(FHost.get());
  }
  void TearDown() override {
    Engine.reset();
    TDocBandEngine::SetEndStagesFactory({});
    FHost.reset();
    TDocPrintRoot::TearDown();
  }

  // One element of the chain, written through the view of its kind; its record position. Its
  // links stay 0 until Chain or Link sets them.
  int32_t Add(QChar kind, const std::vector<std::pair<const char*, QString>>& fields = {}) {
    const int view = kind == QLatin1Char('L') ? 18 : kind == QLatin1Char('T') ? 19 : kind == QLatin1Char('P') ? 20 : 21;
    TVAccess* a = Writer(view);
    a->ClearBuffer();
    Put(*a, "KOMMNR", TForm_Controll::LeftJustify(Project, 10));
    Put(*a, "KZ", QString(kind));
    Put(*a, "POSNR", QString::number(++FCounter));
    for (const auto& [name, value] : fields) Put(*a, name, value);
    EXPECT_EQ(a->Insert(), 0);
    return a->Position();
  }
  // Links the elements in this order (Vor, Selbst, Naechst) and makes the first the head's first.
  void Chain(const std::vector<int32_t>& elements) {
    for (size_t i = 0; i < elements.size(); ++i) {
      Link(elements[i], i + 1 < elements.size() ? elements[i + 1] : 0);
      SetField(elements[i], "VOR", QString::number(i > 0 ? elements[i - 1] : 0));
      SetField(elements[i], "SELBST", QString::number(elements[i]));
    }
    SetHeadField("ERSTEPOS", QString::number(elements.empty() ? 0 : elements.front()));
  }
  void Link(int32_t element, int32_t next) { SetField(element, "NAECHST", QString::number(next)); }
  void SetField(int32_t element, const char* name, const QString& value, int view = 21) {
    TVAccess* a = Writer(view);
    a->SetPosition(element);
    ASSERT_EQ(a->GetDirect(), 0);
    Put(*a, name, value);
    ASSERT_EQ(a->Update(), 0);
  }
  void Remove(int32_t element) {
    TVAccess* a = Writer(21);
    a->SetPosition(element);
    ASSERT_EQ(a->GetDirect(), 0);
    ASSERT_EQ(a->Delete(), 0);
  }
  void SetHeadField(const char* name, const QString& value) {
    TVAccess* h = Writer(17);
    h->SetPosition(HeadPosition);
    ASSERT_EQ(h->GetDirect(), 0);
    Put(*h, name, value);
    ASSERT_EQ(h->Update(), 0);
  }
  // A position with a quantity for the whole document.
  int32_t AddPosition(const QString& lot, const QString& title, double quantity, int status = 0) {
    return Add(QLatin1Char('P'), {{"LOSNR", lot}, {"TITELNR", title}, {"MENGE01", QString::number(quantity)},
                                  {"STATDR", QString::number(status)}, {"KENNUNG", QStringLiteral("M")},
                                  {"EM", QStringLiteral("Stk")}, {"NACHTRAG", QStringLiteral("False")}});
  }
  // A lot header with its text "Los <lot>".
  int32_t AddLot(const QString& lot) { return Add(QLatin1Char('L'), {{"LOSNR", lot}, {"L_BEZ1", "Los " + lot}}); }
  // A title header readable by its key as the document editor writes it (number right-justified,
  // no position number), with the text "Titel <number>".
  int32_t AddTitle(const QString& lot, const QString& number, const std::vector<std::pair<const char*, QString>>& more = {}) {
    std::vector<std::pair<const char*, QString>> f = {{"LOSNR", lot},
                                                      {"TITELNR", TForm_Controll::JustifyKey(number, 10)},
                                                      {"POSNR", TForm_Controll::JustifyKey(QString(), 10)},
                                                      {"T_BEZ1", "Titel " + number}};
    f.insert(f.end(), more.begin(), more.end());
    return Add(QLatin1Char('T'), f);
  }
  // A position with a quantity and a unit price.
  int32_t AddPricedPosition(const QString& lot, const QString& title, double quantity, double price) {
    const int32_t p = AddPosition(lot, title, quantity);
    SetField(p, "PREIS1", QString::number(price), 20);
    return p;
  }
  int32_t AddText(QChar kind = QLatin1Char('X'), const QString& lot = QString(), const QString& title = QString()) {
    return Add(kind, {{"LOSNR", lot}, {"TITELNR", title}, {"TXP_NACHTRAG", QStringLiteral("False")}});
  }

  // A band of the form in the band store (or in the report's own flow), height in 0.1 mm.
  report::TQRCustomBand* Band(const QString& hint, report::TQRBandType type = report::rbDetail, double height = 50,
                              bool inStore = true) {
    auto* band = new report::TQRBand(FHost.get());
    band->SetBandType(type);
    band->SetStringProp("Hint", hint);
    (inStore ? Ctx.Store : Ctx.Designed)->AddBand(band);
    band->SetGeometryUnits(0, 0, 1900, height);
    return band;
  }
  // A label on a band, found by its VarName; its caption prints.
  TZRLabel* Label(report::TQRCustomBand* band, const QString& varName, const QString& caption = QString()) {
    auto* label = new TZRLabel(FHost.get());
    label->SetVarName(varName);
    label->SetCaption(caption.isEmpty() ? varName : caption);
    band->InsertChild(label);
    label->SetGeometryUnits(10, 5, 800, 40);
    return label;
  }
  // The detail bands most tests use.
  void StandardBands() {
    for (const char* hint : {"Vortext", "Los", "Titel", "Position", "Text", "Picture", "DocSummary"}) Band(QLatin1String(hint));
  }
  TDocBandEngine& MakeEngine() {
    Engine = std::make_unique<TDocBandEngine>(Ctx);
    return *Engine;
  }

  const QString Project = QStringLiteral("1002");
  int32_t HeadPosition = 0;
  TTestBandContext Ctx;
  std::unique_ptr<TDocBandEngine> Engine;
  std::unique_ptr<TZRHostForm> FHost;

 private:
  // The test's own control on a file (kept open: writing many rows opens nothing twice).
  TVAccess* Writer(int fileNumber) {
    std::unique_ptr<TVAccess>& slot = FWriters[fileNumber];
    if (!slot) slot = Open(fileNumber);
    return slot.get();
  }
  std::map<int, std::unique_ptr<TVAccess>> FWriters;
  std::unique_ptr<TVAccess> FHead, FLos, FTitel, FPos, FText, FDeb, FPer, FAdr, FFir;
  int FCounter = 0;
};
