#pragma once
// The position steps of the band engine on a data root of their own (TDocPrintRoot): stored
// positions, bill-of-material lines, take-off records and articles, a print form built in
// memory (band store and designed report with the position bands and their named elements) and
// a context of the test's own. Its price engine prices from what is stored: PREIS<l> stays, the
// five cost amounts are the test's. Steps are driven as the chain walk drives them: the element
// read into DBPOS, then 'P', 'S' or 'M' by the follow-up switches until none is left.

#include <QHash>
#include <QTextDocument>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "../../tests/DocPrintRoot.h"
#include "DocBandEngine.h"
#include "DocPrintTypes.h"
#include "PositionServices.h"
#include "ZRLabel.h"

class TPositionBandContext : public TDocBandContext {
 public:
  QHash<QString, bool> Options;  // lower-case keys; missing keys take the dialog's default
  TDocRunValues Run;
  TDocBindValues Bind;
  bool Split = false;
  TZRQuickRep* Designed = nullptr;
  TZRQuickRep* Store = nullptr;
  TDocBandTables T;
  QStringList Shown;
  TPositionCosts Costs{};
  std::vector<double> Collected;  // quantities handed to the statistics
  std::vector<QStringList> CollectedLines;
  QTextDocument Measure;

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
  QTextDocument* MeasureEdit() override { return &Measure; }
  double PartQuantity(int n) override { return ::PartQuantity(*T.DBPOS, n); }
  bool IsPositionSelected(QChar, int32_t) override { return true; }
  void StartStatistics() override {}
  void CollectStatistics(double quantity, const TPrintBOMLineSource& lines) override {
    Collected.push_back(quantity);
    QStringList got;
    TPrintBOMLine line;
    for (bool first = true; lines && lines(first, line); first = false)
      got << QStringLiteral("%1 %2 %3").arg(line.Art1, line.Konto).arg(line.UnitPrice, 0, 'f', 2);
    CollectedLines.push_back(got);
  }
  TPositionCosts CalcPositionPrice(int) override { return Costs; }
  QString FormFileName() const override { return QStringLiteral("Rechnung.FDC"); }
  QString PrinterName() const override { return QStringLiteral("Laser"); }
  void Message(const QString& text) override { Shown << text; }
};

using TPbFields = std::vector<std::pair<const char*, QString>>;

class TPositionBandFixture : public TDocPrintRoot {
 protected:
  void SetUp() override {
    TDocPrintRoot::SetUp();
    RegisterPrintFormClasses();
    for (auto [slot, number] : {std::pair{&FHead, 17}, std::pair{&FPos, 20}, std::pair{&FMat, 6},
                                std::pair{&FStk, 22}, std::pair{&FMas, 26}})
      *slot = Open(number);
    Ctx.T.DBFKT = FHead.get();
    Ctx.T.DBPOS = FPos.get();
    Ctx.T.DBMAT = FMat.get();
    Ctx.T.DBSTK = FStk.get();
    Ctx.T.DBMAS = FMas.get();
    HeadPosition = InsertHead(*FHead, Project, QStringLiteral("10002"));
    Ctx.Run.DocType = QStringLiteral("Angebot");
    Ctx.Run.HeadPosition = HeadPosition;
    Ctx.Bind.PositionHeight = 50;
    Ctx.Bind.LMPositionHeight = 80;
    Ctx.Bind.LMUnitPriceTop = 40;
    Ctx.Bind.LMTotalPriceTop = 45;
    FHost = std::make_unique<TZRHostForm>();
    Ctx.Designed = new TZRQuickRep(FHost.get());
    FHost->InsertChild(Ctx.Designed);
    Ctx.Store = new TZRQuickRep(FHost.get());
    Engine = std::make_unique<TDocBandEngine>(Ctx);
  }
  void TearDown() override {
    Engine.reset();
    FHost.reset();
    TDocPrintRoot::TearDown();
  }

  // --- data ---
  // A stored position of lot 1, title 1 (unless the fields say otherwise); its record position.
  int32_t AddPosition(const QString& posNr, const TPbFields& fields) {
    TVAccess& v = *FPos;
    v.ClearBuffer();
    Put(v, "KZ", QStringLiteral("P"));
    Put(v, "KOMMNR", TForm_Controll::LeftJustify(Project, 10));
    Put(v, "LOSNR", QStringLiteral("1"));
    Put(v, "TITELNR", QStringLiteral("1"));
    Put(v, "POSNR", posNr);
    Put(v, "KENNUNG", QStringLiteral("M"));
    Put(v, "EM", QStringLiteral("m"));
    Put(v, "NACHTRAG", QStringLiteral("False"));
    for (const auto& [name, value] : fields) Put(v, name, value);
    EXPECT_EQ(v.Insert(), 0);
    const int32_t at = v.Position();
    if (!FChain.empty()) {
      v.SetPosition(FChain.back());
      EXPECT_EQ(v.GetDirect(), 0);
      Put(v, "NAECHST", QString::number(at));
      EXPECT_EQ(v.Update(), 0);
    } else {
      FHead->SetPosition(HeadPosition);
      EXPECT_EQ(FHead->GetDirect(), 0);
      Put(*FHead, "ERSTEPOS", QString::number(at));
      EXPECT_EQ(FHead->Update(), 0);
    }
    FChain.push_back(at);
    return at;
  }
  void SetHead(const char* name, const QString& value) {
    FHead->SetPosition(HeadPosition);
    ASSERT_EQ(FHead->GetDirect(), 0);
    Put(*FHead, name, value);
    ASSERT_EQ(FHead->Update(), 0);
  }
  // A bill-of-material line of the position (by its numbers), the next running number.
  void AddBomLine(const QString& posNr, int line, const TPbFields& fields) {
    TVAccess& s = *FStk;
    s.ClearBuffer();
    Put(s, "KommNr", TForm_Controll::LeftJustify(Project, 10));
    Put(s, "Losnr", TForm_Controll::LeftJustify(QStringLiteral("1"), 2));
    Put(s, "Titel", TForm_Controll::JustifyKey(QStringLiteral("1"), 10));
    Put(s, "PosNR", TForm_Controll::JustifyKey(posNr, 10));
    Put(s, "Naechst", QString::number(line));
    Put(s, "Fakt1", QStringLiteral("1"));
    for (const auto& [name, value] : fields) Put(s, name, value);
    EXPECT_EQ(s.Insert(), 0);
  }
  // A take-off record of the position: up to six formula lines with their results.
  void AddMeasurement(const QString& posNr, int lfdNr, const QStringList& lines, const std::vector<double>& results = {}) {
    TVAccess& m = *FMas;
    m.ClearBuffer();
    Put(m, "KOMMNR", TForm_Controll::LeftJustify(Project, 10));
    Put(m, "LOSNR", TForm_Controll::LeftJustify(QStringLiteral("1"), 2));
    Put(m, "TITELNR", TForm_Controll::JustifyKey(QStringLiteral("1"), 10));
    Put(m, "POSNR", TForm_Controll::JustifyKey(posNr, 10));
    Put(m, "LFDNR", QString::number(lfdNr));
    for (int k = 0; k < lines.size() && k < 6; ++k) {
      Put(m, QStringLiteral("POSBER_%1").arg(k + 1).toLatin1().constData(), lines[k]);
      if (size_t(k) < results.size())
        Put(m, QStringLiteral("POSERG_%1").arg(k + 1).toLatin1().constData(), QString::number(results[size_t(k)]));
    }
    EXPECT_EQ(m.Insert(), 0);
  }
  void AddArticle(const QString& account, const TPbFields& fields) {
    TVAccess& a = *FMat;
    a.ClearBuffer();
    Put(a, "M_Konto", account);
    for (const auto& [name, value] : fields) Put(a, name, value);
    EXPECT_EQ(a.Insert(), 0);
  }

  // --- form ---
  report::TQRCustomBand* Band(const QString& hint, double height = 50) {
    auto* band = new report::TQRBand(FHost.get());
    band->SetBandType(report::rbDetail);
    band->SetStringProp("Hint", hint);
    Ctx.Store->AddBand(band);
    band->SetGeometryUnits(0, 0, 1900, height);
    return band;
  }
  TZRLabel* Label(report::TQRCustomBand* band, const QString& varName) {
    auto* label = new TZRLabel(band);
    label->SetVarName(varName);
    label->SetCaption(varName);
    band->InsertChild(label);
    label->SetGeometryUnits(10, 5, 300, 40);
    return label;
  }
  TZRDBLabel* DbLabel(report::TQRCustomBand* band, const QString& varName, const QString& field = QString()) {
    auto* label = new TZRDBLabel(band);
    label->SetVarName(varName);
    label->SetCaption(varName);
    if (!field.isEmpty()) label->SetVAFieldName(field);
    band->InsertChild(label);
    label->SetGeometryUnits(400, 5, 300, 40);
    return label;
  }
  TZRRichText* Rich(report::TQRCustomBand* band, const QString& varName) {
    auto* rich = new TZRRichText(band);
    rich->SetStringProp("VarName", varName);
    band->InsertChild(rich);
    rich->SetGeometryUnits(10, 5, 1000, 40);
    return rich;
  }
  // A position band with the elements the steps set; the cost-type totals only on "LMPosition".
  report::TQRCustomBand* PositionBand(const QString& hint = QStringLiteral("Position"), double height = 50) {
    report::TQRCustomBand* b = Band(hint, height);
    if (hint == QLatin1String("LMPosition"))
      for (const char* name : {"LMPosGesamtpreis", "LMPosEinzelpreis"}) DbLabel(b, QLatin1String(name));
    for (const char* name : {"PosStatus", "PosEP", "LMPosEP", "TitelStatus", "LMLohnBez", "LMMatBez", "LMFrmBez",
                             "LMGerBez", "LMSonBez", "PosLohn", "PosMat", "PosGesamt"})
      Label(b, QLatin1String(name));
    for (const char* name : {"PosEinzelpreis", "PosGesamtpreis", "PosArtikelNr", "PosLohn", "PosMat", "PosFrm",
                             "PosGer", "PosSon"})
      DbLabel(b, QLatin1String(name));
    DbLabel(b, QStringLiteral("PosMenge"), QStringLiteral("MENGE01"));
    Rich(b, QStringLiteral("Positions-Text"));
    return b;
  }
  // The first element of that VarName and kind on the band.
  template <class T = report::TQRPrintable>
  T* Element(report::TQRCustomBand* band, const char* varName, bool db = false) {
    for (report::TQRPrintable* e : TDocBandEngine::Elements(band, QLatin1String(varName))) {
      const bool isDb = qobject_cast<TZRDBCustomLabel*>(e) != nullptr;
      if (isDb == db || !qobject_cast<TZRLabel*>(e))
        if (auto* t = qobject_cast<T*>(e)) return t;
    }
    return nullptr;
  }
  static bool On(report::TQRPrintable* e) { return e && e->BoolProp("Enabled", true); }

  // --- driving ---
  int Read(int32_t element) {
    FPos->ClearBuffer();
    FPos->SetPosition(element);
    return FPos->GetDirect();
  }
  // The bands in print after the step, their hints.
  QStringList InPrint() const {
    QStringList out;
    for (report::TQRCustomBand* b : Ctx.Designed->Bands())
      if (b->BandType() == report::rbDetail) out << b->Hint();
    return out;
  }
  // The report starts at the first step, so that the band store holds every band the test made.
  virtual void Started() {}
  void StartOnce() {
    if (FStarted) return;
    FStarted = true;
    bool go = false;
    Engine->ReportBeforePrint(Ctx.Designed, go);
    Started();
  }
  // One position step on the element; the hints in print afterwards.
  QStringList Step(int32_t element) {
    StartOnce();
    EXPECT_EQ(Read(element), 0);
    Engine->ChainPosition = element;
    bool more = false;
    Engine->PositionStep(more);
    EXPECT_TRUE(more);
    return InPrint();
  }
  // Every step of the element until its follow-up switches are spent: the hints printed, one
  // entry per step ("-" for a step that printed nothing).
  QStringList Steps(int32_t element, int max = 20) {
    StartOnce();
    QStringList out;
    for (int i = 0; i < max; ++i) {
      EXPECT_EQ(Read(element), 0);
      Engine->ChainPosition = element;
      bool more = false;
      if (Engine->BOMMode)
        Engine->LineStep(QLatin1Char('S'), more);
      else if (Engine->MeasurementMode)
        Engine->LineStep(QLatin1Char('M'), more);
      else
        Engine->PositionStep(more);
      const QStringList now = InPrint();
      out << (now.isEmpty() ? QStringLiteral("-") : now.join(QLatin1Char('+')));
      if (!Engine->BOMMode && !Engine->MeasurementMode && !Engine->LMBandPending && !Engine->Position2Pending) break;
    }
    return out;
  }
  // The band in print (the first detail band).
  report::TQRCustomBand* Printed() const {
    for (report::TQRCustomBand* b : Ctx.Designed->Bands())
      if (b->BandType() == report::rbDetail) return b;
    return nullptr;
  }
  QString PosField(const char* name) const { return FPos->FieldValue(QLatin1String(name)).trimmed(); }
  double PosAmount(const char* name) const { return Number(*FPos, name); }

  const QString Project = QStringLiteral("1002");
  int32_t HeadPosition = 0;
  TPositionBandContext Ctx;
  std::unique_ptr<TDocBandEngine> Engine;
  std::unique_ptr<TZRHostForm> FHost;
  std::unique_ptr<TVAccess> FHead, FPos, FMat, FStk, FMas;
  std::vector<int32_t> FChain;
  bool FStarted = false;
};
