// The totals over the print dialog's run: the context forwards to TDocPrintRun, its band engine
// and the print-run services; RegisterDocTotals fills the run's ComputeDocumentTotals slot.
#include "DocBandEngine.h"
#include "DocPrintRun.h"
#include "DocTotals.h"
#include "Messages.h"
#include "PrintRunServices.h"
#include "SalesStatistics.h"

namespace {

// Keeps nothing but a reference to the run, so the run must outlive it. RunValues, Options and
// BandState build a fresh copy on each call, whereas the view getters and Totals hand out the live
// objects.
class TRunTotalsContext final : public TTotalsContext {
 public:
  explicit TRunTotalsContext(TDocPrintRun& run) : FRun(run) {}

  TVAccess& DBFKT() override { return FRun.DBFKT; }
  TVAccess& DBPOS() override { return FRun.DBPOS; }
  TVAccess& DBTEXT() override { return FRun.DBTEXT; }
  TVAccess& DBZAHL() override { return FRun.DBZAHL; }
  // The open state is tested on each call, so a pointer obtained earlier says nothing about
  // whether the file is open now.
  TVAccess* DBMAT() override { return FRun.DBMAT.IsOpen() ? &FRun.DBMAT : nullptr; }
  TVAccess* DBSTK() override { return FRun.DBSTK.IsOpen() ? &FRun.DBSTK : nullptr; }

  TTotalsRunValues RunValues() const override {
    TTotalsRunValues v;
    v.DocType = FRun.DocType;
    v.PartNumber = FRun.PartNumber;
    v.PrintLevel = FRun.PrintLevel;
    v.Cumulative = FRun.Cumulative;
    v.CopperValue = FRun.CopperValue;
    v.NetBefore0104 = FRun.NetBefore0104;
    v.HeadVatRate = FRun.HeadVatRate;
    v.Printing = FRun.Printing;
    v.HasSaveTextBand = FRun.HasSaveTextBand;
    v.BookStatistics = FRun.BookStatistics;
    v.BookMaterial = FRun.BookMaterial;
    v.NumberText = FRun.NumberText;
    return v;
  }
  // Changes the run itself, not copies already handed out: a TTotalsRunValues fetched at rate 16
  // still reads 16 after SetHeadVatRate(19).
  void SetHeadVatRate(double rate) override { FRun.HeadVatRate = rate; }
  TTotalsOptions Options() const override {
    TTotalsOptions o;
    // The run is asked by these keys, not by the captions noted at TTotalsOptions: "ReZahl", for
    // example, stands for the box "abzgl. Zahlung".
    o.OnlySupplements = FRun.Checked(QStringLiteral("Nachtrag"));
    o.EuroOutput = FRun.Checked(QStringLiteral("Euro"));
    o.CopperInPrice = FRun.Checked(QStringLiteral("Kupfer"));
    o.Discount = FRun.Checked(QStringLiteral("Rabatt"));
    o.Deductions = FRun.Checked(QStringLiteral("Abzuege"));
    o.Retention = FRun.Checked(QStringLiteral("Sicherheit"));
    o.LessPayments = FRun.Checked(QStringLiteral("ReZahl"));
    o.Book = FRun.Checked(QStringLiteral("Verbuch"));
    return o;
  }
  TTotalsBandState BandState() const override {
    const TDocBandEngine& e = RunBandEngine(FRun);
    TTotalsBandState b;
    b.SurchargeSum = e.SurchargeSum;
    b.PercentageBases = e.PercentageBases;
    b.RetentionBase = e.RetentionBase;
    b.CopperSum = e.CopperSum;
    b.CopperWeightSum = e.CopperWeightSum;
    return b;
  }

  bool IsPositionSelected(QChar kind, int32_t position) override { return RunIsPositionSelected(FRun, kind, position); }
  double PartQuantity(int n) override { return RunPartQuantity(FRun, n); }
  TPositionCosts CalcPositionPrice(int level) override {
    return RunBandEngine(FRun).Context().CalcPositionPrice(level);
  }
  void ReleaseStatCollection() override {
    // The bookings' writes wait for the print's output and read the collection then: it is
    // emptied after them (a run without output starts the next collection afresh anyway).
    TDocPrintRun* run = &FRun;
    // The lambda captures the run's pointer, so the run must still exist when the callback is
    // invoked. PartNumber is read at that moment, not when the callback is queued.
    FRun.AfterOutput.push_back([run] { RunStatistics(*run).Reset(false, run->PartNumber); });
  }

  // The totals live in the band engine's state, so code that holds only the engine reaches the
  // same object through DocTotalsOf.
  TDocTotals& Totals() override { return DocTotalsOf(RunBandEngine(FRun)); }
  void Message(const QString& text) override { Messages::ShowError(text); }

  TDocPrintRun* PrintRun() override { return &FRun; }
  TDocBandEngine* BandEngine() override { return &RunBandEngine(FRun); }

 private:
  TDocPrintRun& FRun;
};

// State is called without arguments, but the context needs its run to be constructed; the pointer
// starts null and RunTotalsContext fills it.
struct TRunTotalsSlot {
  std::unique_ptr<TRunTotalsContext> Context;
};

}  // namespace

TTotalsContext& RunTotalsContext(TDocPrintRun& run) {
  TRunTotalsSlot& slot = run.State<TRunTotalsSlot>();
  if (!slot.Context) {
    slot.Context = std::make_unique<TRunTotalsContext>(run);
    // The link does not own the context; the run's slot does. Until this assignment
    // EngineTotalsContext yields null and the engine overload of ComputeDocumentTotals does
    // nothing.
    RunBandEngine(run).State<TTotalsContextLink>().Context = slot.Context.get();
  }
  return *slot.Context;
}

void RegisterDocTotals() {
  TDocPrintHandlers& h = DefaultDocPrintHandlers();
  h.ComputeDocumentTotals = [](TDocPrintRun& run, report::TQRCustomBand* band, bool& printBand) {
    ComputeDocumentTotals(RunTotalsContext(run), band, printBand);
  };
  // Every print and preview computes its totals afresh.
  std::function<void(TDocPrintRun&)> engineReset = h.ResetRunValues;
  // The former handler is captured by value, since h.ResetRunValues is being replaced and calling
  // it by name would recurse. It may be empty, and invoking an empty std::function throws. The
  // RunTotalsContext call also creates the context and its engine link before the summary needs
  // them.
  h.ResetRunValues = [engineReset](TDocPrintRun& run) {
    if (engineReset) engineReset(run);
    RunTotalsContext(run).Totals().ResetRun();
  };
}
