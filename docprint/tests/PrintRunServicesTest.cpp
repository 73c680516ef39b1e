// The print services on a print run: a printed invoice books its material after the output and
// marks the head, a refused print books nothing, a preview collects nothing, and the dialog's
// "Positionsbaum" narrows the run's print range.
#include <QPushButton>
#include <QTest>

#include "DocPrint.h"
#include "DocPrintFixture.h"
#include "PositionServices.h"
#include "PrintRunServices.h"
#include "SalesStatistics.h"
#include "SearchWindows.h"
#include "ZRGetReport.h"

namespace {

class PrintRunServicesTest : public TDocPrintFixture {
 public:
  void SetUp() override {
    TDocPrintFixture::SetUp();
    BTRVI::StatMAT = true;
  }
  void TearDown() override {
    SetSearchFktHook({});
    TDocPrintFixture::TearDown();
  }
  // A run whose band engine prints two material positions and whose totals write the statistics.
  std::unique_ptr<TDocPrintRun> Open(int32_t position, const QString& docType) {
    auto run = std::make_unique<TDocPrintRun>(&Finder);
    run->Handlers = Recorder.Handlers();
    run->Handlers.ReportBeforePrint = [](TDocPrintRun& r, report::TQuickRep*, bool&) {
      StartRunStatistics(r);
      Collected(r) = false;
    };
    // One round of details prints the positions; the next call ends the data with the totals.
    run->Handlers.HandleBandPrint = [](TDocPrintRun& r, report::TQuickRep*, bool& more) {
      more = !Collected(r);
      if (!more) {
        WriteRunStatistics(r);
        return;
      }
      for (const char* konto : {"1000", "1000", "2000"}) {
        r.DBPOS.ClearBuffer();
        r.DBPOS.SetFieldValue(QStringLiteral("KENNUNG"), QStringLiteral("M"));
        r.DBPOS.SetFieldValue(QStringLiteral("POS_KONTO"), QLatin1String(konto));
        CollectRunStatistics(r, 2);
      }
      Collected(r) = true;
    };
    run->FormCreate();
    run->PrepareDocument(position, docType, 0, 0);
    run->ShowSteps();
    return run;
  }
  static bool& Collected(TDocPrintRun& r) { return r.State<bool>(); }
  int StaRecords() {
    TVAccess sta;
    EXPECT_TRUE(FC.OpenTable(54, &sta));
    return sta.RecordCount();
  }
  TZRGetReport Finder;
};

TEST_F(PrintRunServicesTest, APrintedInvoiceBooksItsMaterialAfterTheOutput) {
  const int32_t pos = InsertHead({{"RECHNNR", QStringLiteral("R-7")}});
  // Refused by the printer: nothing booked, the head unmarked.
  Printers->RefuseJobs = true;
  auto refused = Open(pos, QStringLiteral("Rechnung"));
  ASSERT_TRUE(refused->BookStatistics);
  EXPECT_FALSE(refused->PrintClick());
  EXPECT_EQ(StaRecords(), 0);
  EXPECT_EQ(StoredHead(pos, "Statistik"), QStringLiteral("False"));
  // A preview collects nothing.
  Printers->RefuseJobs = false;
  auto preview = Open(pos, QStringLiteral("Rechnung"));
  EXPECT_TRUE(preview->PreviewClick());
  EXPECT_EQ(RunStatistics(*preview).Count(), 0);
  EXPECT_EQ(StaRecords(), 0);
  // Printed: two material records, the head marked.
  auto run = Open(pos, QStringLiteral("Rechnung"));
  ASSERT_TRUE(run->PrintClick());
  EXPECT_EQ(StaRecords(), 2);
  EXPECT_EQ(StoredHead(pos, "Statistik"), QStringLiteral("True"));
  ASSERT_EQ(RunStatistics(*run).Entries(QLatin1Char('M')).size(), 2u);
  EXPECT_DOUBLE_EQ(RunStatistics(*run).Entries(QLatin1Char('M'))[0]->Quantity, 4);
  // A down-payment invoice never books.
  auto abschlag = Open(pos, QStringLiteral("AbschlRech"));
  EXPECT_FALSE(abschlag->BookStatistics);
}

TEST_F(PrintRunServicesTest, TheDialogsPositionTreeNarrowsTheRun) {
  const int32_t pos = InsertHead({{"ANGEBOTSNR", QStringLiteral("A-7")}});
  std::vector<int32_t> heads;
  SetSearchFktHook([&](QWidget*, TSearchFktCall& call) {
    heads.push_back(call.StartFKTPos);
    call.Markiert = {QStringLiteral("P;1000123")};
    return true;
  });
  TDocPrint dialog;
  dialog.PrepareDocument(pos, QStringLiteral("Angebot"), 0, 0);
  InstallPrintRunServices(&dialog, dialog.Run());
  EXPECT_TRUE(bool(dialog.Run().ShowPaymentStatement));
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QPushButton* tree = nullptr;
  for (QPushButton* b : dialog.findChildren<QPushButton*>())
    if (b->text() == QStringLiteral("Positionsbaum")) tree = b;
  ASSERT_NE(tree, nullptr);
  ASSERT_TRUE(tree->isVisible());
  QTest::mouseClick(tree, Qt::LeftButton, {}, tree->rect().center());
  EXPECT_EQ(heads, std::vector<int32_t>{pos});
  EXPECT_TRUE(tree->font().bold());
  EXPECT_TRUE(RunIsPositionSelected(dialog.Run(), QLatin1Char('P'), 1000123));
  EXPECT_FALSE(RunIsPositionSelected(dialog.Run(), QLatin1Char('P'), 1000124));
  dialog.close();
}

}  // namespace
