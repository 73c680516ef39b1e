// The band engine over the print dialog's run: the context forwards to TDocPrintRun and the
// print-run services, and RegisterDocBandEngine fills the run's slots with the engine of the run.
#include <QFileInfo>

#include "DocBandEngine.h"
#include "DocPrintRun.h"
#include "Kalk.h"
#include "Messages.h"
#include "PaymentTermTexts.h"
#include "PrintRunServices.h"
#include "TPrinters.h"
#include "VAccessFieldBuffer.h"
#include "ZRGetReport.h"
#include "ZRLabel.h"

namespace {

// Connects the band engine to one print run. The context holds a reference to the run and answers
// the engine's questions from it, partly as value snapshots and partly as direct references or
// pointers into the run. RunBandEngine creates the context and the engine on first use and keeps
// both in the run's state, so later calls for the same run reach the same engine. The handlers set
// by RegisterDocBandEngine capture nothing; they take the run as an argument and look its engine
// up on each call.
class TRunBandContext final : public TDocBandContext {
 public:
  explicit TRunBandContext(TDocPrintRun& run) : FRun(run) {
    // The engine gets pointers to the run's own tables, so a record read or a position moved
    // through them is seen by the run as well.
    FTables.DBFKT = &run.DBFKT;
    FTables.DBLOS = &run.DBLOS;
    FTables.DBTITEL = &run.DBTITEL;
    FTables.DBPOS = &run.DBPOS;
    FTables.DBTEXT = &run.DBTEXT;
    FTables.DBZAHL = &run.DBZAHL;
    FTables.DBDEB = &run.DBDEB;
    FTables.DBPER = &run.DBPER;
    FTables.ADR = &run.ADR;
    FTables.DBMAT = &run.DBMAT;
    FTables.DBSTK = &run.DBSTK;
    FTables.DBMAS = &run.DBMAS;
    FTables.DBPOSTXT = &run.DBPOSTXT;
    FTables.DBPOSRTFTXT = &run.DBPOSRTFTXT;
    FTables.DBFIR = &run.DBFIR;
  }

  bool Option(QStringView key) const override { return FRun.Checked(key); }
  void Untick(QStringView key) override { FRun.Option(key).Checked = false; }

  // Copies the values at the moment of the call. Later changes in the run show up only after
  // another call, and writing to the copy changes nothing in the run; SetBookMaterial and
  // LMFGSSplit are the ways back.
  TDocRunValues RunValues() const override {
    TDocRunValues v;
    v.DocType = FRun.DocType;
    v.HeadPosition = FRun.HeadPosition;
    v.PartNumber = FRun.PartNumber;
    v.HeadLevel = FRun.HeadLevel;
    v.PrintLevel = FRun.PrintLevel;
    v.Cumulative = FRun.Cumulative;
    v.VobInvoice = FRun.VobInvoice;
    v.CopperValue = FRun.CopperValue;
    v.Overhead = FRun.Overhead;
    v.OverheadAmount = FRun.OverheadAmount;
    v.HeadVatRate = FRun.HeadVatRate;
    v.NetBefore0104 = FRun.NetBefore0104;
    v.Printing = FRun.Printing;
    v.Previewing = FRun.Previewing;
    v.BookStatistics = FRun.BookStatistics;
    v.BookMaterial = FRun.BookMaterial;
    return v;
  }
  void SetBookMaterial(bool on) override { FRun.BookMaterial = on; }
  // Returns a reference, so an assignment by the engine lands directly in the run.
  bool& LMFGSSplit() override { return FRun.LMFGSSplit; }
  TDocBindValues BindValues() const override {
    TDocBindValues v;
    v.PositionHeight = FRun.PositionHeight;
    v.LMPositionHeight = FRun.LMPositionHeight;
    v.PageFooterHeight = FRun.PageFooterHeight;
    v.PageUebFooterHeight = FRun.PageUebFooterHeight;
    v.ZusDetailHeight = FRun.ZusDetailHeight;
    v.LMUnitPriceTop = FRun.LMUnitPriceTop;
    v.LMTotalPriceTop = FRun.LMTotalPriceTop;
    v.HasPosition2Band = FRun.HasPosition2Band;
    v.HasSaveTextBand = FRun.HasSaveTextBand;
    v.GaebLevel3Digits = FRun.GaebLevel3Digits;
    // Unlike the other values, the depth is taken from the binding state; TitleSummaryDue tests it
    // before it looks for a parent title.
    v.GaebDepth = FRun.Binding.State.GaebDepth;
    return v;
  }
  TZRQuickRep* DesignedReport() override { return FRun.DesignedReport; }
  // Hands out a plain pointer; the run keeps ownership of the band store, as it does of the
  // measuring editor below.
  TZRQuickRep* BandStore() override { return FRun.BandStore.get(); }
  TDocBandTables& Tables() override { return FTables; }
  QTextDocument* MeasureEdit() override { return FRun.MeasureEdit.get(); }

  double PartQuantity(int n) override { return RunPartQuantity(FRun, n); }
  bool IsPositionSelected(QChar kind, int32_t position) override { return RunIsPositionSelected(FRun, kind, position); }
  void StartStatistics() override { StartRunStatistics(FRun); }
  void CollectStatistics(double quantity, const TPrintBOMLineSource& lines) override {
    CollectRunStatistics(FRun, quantity, lines);
  }
  // Returns five zero costs when the run has no calculation object, so callers need no check of
  // their own.
  TPositionCosts CalcPositionPrice(int level) override {
    TPositionCosts costs{};
    if (!FRun.PosKalk) return costs;
    TVAccessFieldBuffer head(FRun.DBFKT);
    TVAccessFieldBuffer position(FRun.DBPOS);
    FRun.PosKalk->CalcPositionPrice(head, position, level);
    // FactoredCost is read from index 1 and costs is filled from index 0: element 1 goes to
    // costs[0], element 5 to costs[4].
    for (int t = 1; t <= 5; ++t) costs[size_t(t - 1)] = FRun.PosKalk->FactoredCost[size_t(t)];
    return costs;
  }

  QString FormFileName() const override { return FRun.Finder() ? FRun.Finder()->FileName() : QString(); }
  QString PrinterName() const override {
    const QStringList printers = TPrinters::Printers();
    const int index = FRun.PrinterSetup.PrinterIndex;
    // The stored index may not fit the current printer list. With three printers, 0 to 2 select
    // from the list, while -1 or 3 falls back to the current printer.
    if (index >= 0 && index < printers.size()) return printers[index];
    return TPrinters::CurrentPrinter();
  }
  void Message(const QString& text) override { Messages::ShowError(text); }
  QStringList SelectedPaymentTermTexts() const override {
    QStringList out;
    // The selection is requested for as many entries as there are texts, because the loop uses one
    // index for both lists. The chosen texts keep their order.
    const std::vector<bool> selected = docprint::SkontoSelectionOf(FRun.SkontoSelection, int(FRun.SkontoTexts.size()));
    for (int i = 0; i < FRun.SkontoTexts.size(); ++i)
      if (selected[size_t(i)]) out << FRun.SkontoTexts[i];
    return out;
  }
  void CloseProjectTerms() override {
    // The callback is optional; a run without one skips the step.
    if (FRun.CloseProjectTerms) FRun.CloseProjectTerms();
  }

 private:
  TDocPrintRun& FRun;
  TDocBandTables FTables;
};

// The engine and its context, kept in the run's state for the dialog's life.
struct TRunBandEngine {
  // The engine is built on a reference to the context. Members are destroyed in reverse order, so
  // declaring the context first keeps it alive until the engine is gone.
  std::unique_ptr<TRunBandContext> Context;
  std::unique_ptr<TDocBandEngine> Engine;
};

}  // namespace

TDocBandEngine& RunBandEngine(TDocPrintRun& run) {
  // The slot must be a reference: in a copy, the new engine would be lost on return and its state
  // would start afresh at the next call.
  TRunBandEngine& slot = run.State<TRunBandEngine>();
  if (!slot.Engine) {
    slot.Context = std::make_unique<TRunBandContext>(run);
    slot.Engine = std::make_unique<TDocBandEngine>(*slot.Context);
  }
  return *slot.Engine;
}

void RegisterDocBandEngine() {
  // Also a reference, so the assignments below change the shared default handlers themselves.
  TDocPrintHandlers& h = DefaultDocPrintHandlers();
  h.ResetRunValues = [](TDocPrintRun& run) { RunBandEngine(run).ResetRunValues(); };
  h.ClearSumTables = [](TDocPrintRun& run) { RunBandEngine(run).ClearSumTables(); };
  h.ReportBeforePrint = [](TDocPrintRun& run, report::TQuickRep* r, bool& go) { RunBandEngine(run).ReportBeforePrint(r, go); };
  h.HandleBandPrint = [](TDocPrintRun& run, report::TQuickRep* r, bool& more) { RunBandEngine(run).HandleBandPrint(r, more); };
  h.ReportStartPage = [](TDocPrintRun& run, report::TQuickRep* r) { RunBandEngine(run).ReportStartPage(r); };
  h.ReportEndPage = [](TDocPrintRun& run, report::TQuickRep* r) { RunBandEngine(run).ReportEndPage(r); };
  h.DetailNewPageForced = [](TDocPrintRun& run, report::TQRCustomBand* b) { RunBandEngine(run).DetailNewPageForced(b); };
  h.PageBandBeforePrint = [](TDocPrintRun& run, report::TQRCustomBand* b, bool& print) {
    RunBandEngine(run).PageBandBeforePrint(b, print);
  };
  h.TextBandFormFeed = [](TDocPrintRun& run, report::TQRCustomBand* b, bool& feed) {
    RunBandEngine(run).TextBandFormFeed(b, feed);
  };
  h.ContactPlaceholder = [](TDocPrintRun& run, TZRRichText* sender, QString& text) {
    RunBandEngine(run).ContactPlaceholder(sender, text);
  };
}
