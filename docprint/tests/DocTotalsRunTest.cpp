// The totals through the print run: its slot, its boxes by their keys, the band engine's state,
// the run's price engine and part quantities, the head buffer, and the reset with every run.
#include <cmath>

#include "DocPrintFixture.h"
#include "DocTotals.h"
#include "GermanFormat.h"
#include "ZRGetReport.h"
#include "ZRLabel.h"

namespace {

// Runs the totals through a real TDocPrintRun: a test stores chained positions and a head, opens a
// run on them, calls the reset and totals slots of run.Handlers and reads the amounts back from
// run.DBFKT. ResetRunValues has to come before the computation, because the totals compute once
// and then stay guarded until the next reset. The default handlers and the totals hooks outlive a
// single test, so SetUp saves or clears them and TearDown puts them back.
class DocTotalsRunTest : public TDocPrintFixture {
 public:
  void SetUp() override {
    TDocPrintFixture::SetUp();
    // The copy has to be taken before the two registrations; taken later, it would carry them into
    // the tests that follow.
    FSaved = DefaultDocPrintHandlers();
    RegisterDocBandEngine();
    RegisterDocTotals();
    DocTotalsHooks() = TDocTotalsHooks();
  }
  void TearDown() override {
    // A hook may hold references to locals of the test body that has just ended, so it is dropped
    // before anything else runs.
    DocTotalsHooks() = TDocTotalsHooks();
    DefaultDocPrintHandlers() = FSaved;
    TDocPrintFixture::TearDown();
  }
  // Positions at fixed prices (level 1) with their whole-document quantities, chained.
  int32_t Chain(const QString& project, const std::vector<std::pair<double, double>>& positions) {
    // Takes pairs of price and quantity and returns the record position of the first one for the
    // head's ERSTEPOS, or 0 for an empty list. Callers pass whole numbers, so the texts need no
    // decimal separator.
    TVAccess pos;
    EXPECT_TRUE(FC.OpenTable(20, &pos));
    std::vector<int32_t> chain;
    int n = 0;
    for (const auto& [price, quantity] : positions) {
      pos.ClearBuffer();
      pos.SetFieldValue(QStringLiteral("KOMMNR"), ProjectKey(project));
      pos.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
      pos.SetFieldValue(QStringLiteral("LOSNR"), QStringLiteral("1"));
      pos.SetFieldValue(QStringLiteral("POSNR"), QString::number(++n));
      pos.SetFieldValue(QStringLiteral("KENNUNG"), QStringLiteral("L"));
      pos.SetFieldValue(QStringLiteral("EM"), QStringLiteral("Stk"));
      pos.SetFieldValue(QStringLiteral("NACHTRAG"), QStringLiteral("False"));
      pos.SetFieldValue(QStringLiteral("STATDR"), QStringLiteral("0"));
      pos.SetFieldValue(QStringLiteral("FESTON1"), QStringLiteral("True"));
      pos.SetFieldValue(QStringLiteral("PREIS1"), QString::number(price));
      pos.SetFieldValue(QStringLiteral("EPREIS"), QString::number(price));
      pos.SetFieldValue(QStringLiteral("MENGE01"), QString::number(quantity));
      EXPECT_EQ(pos.Insert(), 0);
      chain.push_back(pos.Position());
    }
    // A second pass is needed because NAECHST holds the successor's record position, which exists
    // only after its insert. The last element gets 0, which ends the chain.
    for (size_t i = 0; i < chain.size(); ++i) {
      pos.SetPosition(chain[i]);
      EXPECT_EQ(pos.GetDirect(), 0);
      pos.SetFieldValue(QStringLiteral("NAECHST"), QString::number(i + 1 < chain.size() ? chain[i + 1] : 0));
      EXPECT_EQ(pos.Update(), 0);
    }
    return chain.empty() ? 0 : chain.front();
  }
  // Does not reset the run values; each test calls ResetRunValues itself once its options are set.
  std::unique_ptr<TDocPrintRun> Open(int32_t head, const QString& docType) {
    auto run = std::make_unique<TDocPrintRun>(&Finder);
    run->FormCreate();
    run->PrepareDocument(head, docType, 0, 0);
    run->ShowSteps();
    return run;
  }
  // Reads the run's head buffer, not the stored record, and rounds to a millionth so that sums can
  // be compared exactly.
  double HeadAmount(TDocPrintRun& run, const char* field) {
    double v = 0;
    GermanFormat::TryStrToFloat(run.DBFKT.FieldValue(QString::fromLatin1(field)), v);
    return std::round(v * 1e6) / 1e6;
  }
  void Compute(TDocPrintRun& run) {
    bool print = true;
    run.Handlers.ComputeDocumentTotals(run, nullptr, print);
    EXPECT_TRUE(print);
  }

  // Each run gets a pointer to it, so it lives in the fixture and outlasts the runs local to the
  // tests.
  TZRGetReport Finder;
  TDocPrintHandlers FSaved;
};

TEST_F(DocTotalsRunTest, TheRunsSlotComputesFromItsTablesAndBoxes) {
  const int32_t first = Chain(QStringLiteral("2001"), {{1000, 1}, {100, 2}});
  const int32_t head = InsertHead({{"MWST", QStringLiteral("19")}, {"GRRABATT1", QStringLiteral("3")},
                                   {"ERSTEPOS", QString::number(first)}},
                                  QStringLiteral("2001"));
  auto run = Open(head, QStringLiteral("Angebot"));
  ASSERT_TRUE(run->Handlers.FirstEmptySlot().isEmpty()) << run->Handlers.FirstEmptySlot().toStdString();
  run->SetOption(QStringLiteral("Rabatt"), true);  // "Nachlass"
  run->Handlers.ResetRunValues(*run);
  Compute(*run);
  TDocTotals& t = DocTotalsOf(RunBandEngine(*run));
  EXPECT_TRUE(t.TotalsComputed);
  // 1 × 1000 + 2 × 100 = 1200; 3 % off is 36, which leaves 1164, and 19 % VAT on that gives
  // 1385,16.
  EXPECT_DOUBLE_EQ(HeadAmount(*run, "Summe01"), 1200);
  EXPECT_DOUBLE_EQ(HeadAmount(*run, "Summe02"), 36);
  EXPECT_DOUBLE_EQ(HeadAmount(*run, "Summe07"), 1385.16);
  EXPECT_DOUBLE_EQ(t.AmountDue, 1385.16);
  // Nothing of it reached the stored head.
  EXPECT_EQ(StoredHead(head, "Summe07"), QStringLiteral("0"));

  // The next run starts afresh: its reset clears the guard.
  run->SetOption(QStringLiteral("Rabatt"), false);
  // Reloading puts the stored 0 back into Summe07. A guarded call leaves that 0 standing, while
  // the call after the reset writes 1200 × 1,19 = 1428 without the discount.
  run->ReloadHead();
  Compute(*run);
  EXPECT_DOUBLE_EQ(HeadAmount(*run, "Summe07"), 0);  // guarded within the run
  run->Handlers.ResetRunValues(*run);
  Compute(*run);
  EXPECT_DOUBLE_EQ(HeadAmount(*run, "Summe07"), 1428);
}

TEST_F(DocTotalsRunTest, ModeOneKeepsTheFormerRateOnTheRunAndBooksNothingYet) {
  const int32_t first = Chain(QStringLiteral("2002"), {{500, 2}});
  const int32_t head = InsertHead({{"MWST", QStringLiteral("19")}, {"ERSTEPOS", QString::number(first)},
                                   {"Netto_vor0104", QStringLiteral("1")}},
                                  QStringLiteral("2002"));
  auto run = Open(head, QStringLiteral("Rechnung"));
  run->Handlers.ResetRunValues(*run);
  // Set by hand after the reset, so the test fixes the mode itself.
  run->NetBefore0104 = 1;
  run->Printing = true;
  run->NumberText = QStringLiteral("R-7");
  Compute(*run);
  EXPECT_EQ(run->DBFKT.FieldValue(QStringLiteral("MWST")).trimmed(), QStringLiteral("16"));
  EXPECT_EQ(run->HeadVatRate, 19);
  // The gross is still 1000 × 1,19 although the buffer's MWST already reads 16: the rate is
  // overwritten only for the head, not for the amounts.
  EXPECT_DOUBLE_EQ(HeadAmount(*run, "Summe07"), 1190);
  // SetUp left RunBookings empty; a print with a number then has to say that nothing was booked.
  EXPECT_TRUE(WasShown(QStringLiteral("Das Verbuchen ist noch nicht verfügbar; es wurde nichts verbucht.")));
}

TEST_F(DocTotalsRunTest, HooksGetTheRunAndItsBandEngine) {
  // No positions are needed: both hooks are called for an empty document too.
  const int32_t head = InsertHead({{"MWST", QStringLiteral("19")}}, QStringLiteral("2003"));
  auto run = Open(head, QStringLiteral("Rechnung"));
  TDocPrintRun* seenRun = nullptr;
  TDocBandEngine* seenEngine = nullptr;
  DocTotalsHooks().FillPaymentTermsTexts = [&](TTotalsContext& c) {
    seenRun = c.PrintRun();
    seenEngine = c.BandEngine();
  };
  int booked = 0;
  DocTotalsHooks().RunBookings = [&](TTotalsContext&) { ++booked; };
  run->Handlers.ResetRunValues(*run);
  run->Printing = true;
  run->NumberText = QStringLiteral("R-8");
  Compute(*run);
  EXPECT_EQ(seenRun, run.get());
  EXPECT_EQ(seenEngine, &RunBandEngine(*run));
  EXPECT_EQ(booked, 1);
}

// Until the payment-terms texts exist, the form's own text of "SumSkontoText" must not print as
// terms.
TEST_F(DocTotalsRunTest, WithoutTermsTextsTheSkontoTextIsEmpty) {
  const int32_t head = InsertHead({{"MWST", QStringLiteral("19")}}, QStringLiteral("2005"));
  auto run = Open(head, QStringLiteral("Rechnung"));
  run->FormHost = std::make_shared<TZRHostForm>();
  auto* designed = new TZRQuickRep(run->FormHost.get());
  run->FormHost->InsertChild(designed);
  run->DesignedReport = designed;
  run->BandStore = std::make_unique<TZRQuickRep>(run->FormHost.get());
  auto* skonto = new report::TQRBand(run->FormHost.get());
  skonto->SetBandType(report::rbSummary);
  skonto->SetStringProp("Hint", QStringLiteral("Skonto"));
  run->BandStore->AddBand(skonto);
  auto* label = new TZRLabel(run->FormHost.get());
  label->SetVarName(QStringLiteral("SumSkontoText"));
  label->SetCaption(QStringLiteral("Zahlbar sofort (Entwurf)"));
  skonto->InsertChild(label);
  run->Handlers.ResetRunValues(*run);
  bool go = true;
  // The report's start is handled by the same engine that the totals use afterwards, so the label
  // is looked for in the form built above.
  RunBandEngine(*run).ReportBeforePrint(designed, go);
  Compute(*run);
  EXPECT_EQ(label->Caption(), QString());
  // The report belongs to FormHost, so the pointer to it is cleared before the run goes away.
  run->DesignedReport = nullptr;
}

// The summary's first step reaches the totals from the engine alone; the band's call after it
// changes nothing.
TEST_F(DocTotalsRunTest, TheSummaryStepComputesThroughTheEngine) {
  const int32_t first = Chain(QStringLiteral("2004"), {{250, 4}});
  const int32_t head = InsertHead({{"MWST", QStringLiteral("19")}, {"ERSTEPOS", QString::number(first)}},
                                  QStringLiteral("2004"));
  auto run = Open(head, QStringLiteral("Rechnung"));
  run->Handlers.ResetRunValues(*run);
  TDocBandEngine& engine = RunBandEngine(*run);
  EXPECT_EQ(EngineTotalsContext(engine), &RunTotalsContext(*run));
  ComputeDocumentTotals(engine);
  EXPECT_TRUE(DocTotalsOf(engine).TotalsComputed);
  EXPECT_DOUBLE_EQ(HeadAmount(*run, "Summe07"), 1190);
  // The 1 is a marker: a second computation would overwrite it with 1190 again.
  run->DBFKT.SetFieldValue(QStringLiteral("Summe07"), QStringLiteral("1"));
  Compute(*run);
  EXPECT_DOUBLE_EQ(HeadAmount(*run, "Summe07"), 1);
  // An engine without a run's context computes nothing.
  TDocBandEngine alone(engine.Context());
  // It shares the first engine's band context, but no totals context is tied to it; the call must
  // return without setting TotalsComputed.
  ComputeDocumentTotals(alone);
  EXPECT_FALSE(DocTotalsOf(alone).TotalsComputed);
}

}  // namespace
