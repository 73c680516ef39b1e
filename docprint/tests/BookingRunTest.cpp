// The bookings of a print run: what "verbuchen", "Werte verbuchen?" and "Material verbuchen"
// book, that the commit waits for the output (a refused print and a preview book nothing), that
// the statistics join the transaction, and that Booked follows the journal entry.
#include "Bookings.h"
#include "DocPrintFixture.h"
#include "PrintRunServices.h"
#include "SalesStatistics.h"
#include "TVAFieldCodec.h"
#include "ZRGetReport.h"

namespace {

class BookingRunTest : public TDocPrintFixture {
 public:
  void SetUp() override {
    TDocPrintFixture::SetUp();
    BTRVI::StatMAT = true;
    TVAccess mat;
    ASSERT_TRUE(FC.OpenTable(6, &mat));
    mat.ClearBuffer();
    mat.SetFieldValue(QStringLiteral("M_Konto"), QStringLiteral("1000"));
    mat.SetFieldValue(QStringLiteral("LagerPlatz"), QStringLiteral("01"));
    mat.SetFieldValue(QStringLiteral("Lagermenge"), QStringLiteral("100"));
    ASSERT_EQ(mat.Insert(), 0);
  }
  // A run whose band engine prints material 1000 twice (quantity 2 each) and whose totals end
  // with the bookings.
  std::unique_ptr<TDocPrintRun> Open(int32_t position, const QString& docType) {
    auto run = std::make_unique<TDocPrintRun>(&Finder);
    run->Handlers = Recorder.Handlers();
    run->Handlers.ReportBeforePrint = [](TDocPrintRun& r, report::TQuickRep*, bool&) {
      r.BookMaterial = r.Checked(QStringLiteral("Material"));
      StartRunStatistics(r);
      r.State<bool>() = false;
    };
    run->Handlers.HandleBandPrint = [](TDocPrintRun& r, report::TQuickRep*, bool& more) {
      more = !r.State<bool>();
      if (!more) {
        TBookingTotals totals;
        RunBookingsOf(r).Run(r, totals);
        return;
      }
      for (int i = 0; i < 2; ++i) {
        r.DBPOS.ClearBuffer();
        r.DBPOS.SetFieldValue(QStringLiteral("KENNUNG"), QStringLiteral("M"));
        r.DBPOS.SetFieldValue(QStringLiteral("POS_KONTO"), QStringLiteral("1000"));
        r.DBPOS.SetFieldValue(QStringLiteral("NETTO21"), QStringLiteral("5"));
        CollectRunStatistics(r, 2);
      }
      r.State<bool>() = true;
    };
    run->FormCreate();
    run->PrepareDocument(position, docType, 0, 0);
    run->ShowSteps();
    return run;
  }
  int Records(int fileNumber) {
    TVAccess f;
    EXPECT_TRUE(FC.OpenTable(fileNumber, &f));
    return f.RecordCount();
  }
  double Stock() {
    TVAccess mat;
    EXPECT_TRUE(FC.OpenTable(6, &mat));
    mat.ClearBuffer();
    mat.SetFieldValue(QStringLiteral("M_Konto"), QStringLiteral("1000"));
    EXPECT_EQ(mat.GetEqual(), 0);
    double v = 0;
    TVAFieldCodec::ParseNumber(mat.FieldValue(QStringLiteral("Lagermenge")), v);
    return v;
  }
  TZRGetReport Finder;
};

TEST_F(BookingRunTest, VerbuchenBooksJournalStockAndStatisticsAfterTheOutput) {
  const int32_t pos = InsertHead({{"RECHNNR", QStringLiteral("R-7")}, {"Summe09", QStringLiteral("119")}});
  // Refused by the printer: nothing booked.
  Printers->RefuseJobs = true;
  auto refused = Open(pos, QStringLiteral("Rechnung"));
  refused->SetOption(QStringLiteral("Verbuch"), true);
  refused->SetOption(QStringLiteral("Material"), true);
  EXPECT_FALSE(refused->PrintClick());
  EXPECT_FALSE(refused->Booked);
  EXPECT_EQ(Records(37), 0);
  EXPECT_DOUBLE_EQ(Stock(), 100);
  // A preview books nothing either.
  Printers->RefuseJobs = false;
  auto preview = Open(pos, QStringLiteral("Rechnung"));
  preview->SetOption(QStringLiteral("Verbuch"), true);
  EXPECT_TRUE(preview->PreviewClick());
  EXPECT_EQ(Records(37), 0);

  auto run = Open(pos, QStringLiteral("Rechnung"));
  run->SetOption(QStringLiteral("Verbuch"), true);
  run->SetOption(QStringLiteral("Material"), true);
  ASSERT_TRUE(run->PrintClick());
  EXPECT_TRUE(run->Booked);
  EXPECT_EQ(Questions(), 0);  // "verbuchen" ticked: no question
  EXPECT_EQ(Records(37), 1);
  EXPECT_EQ(Records(54), 1);
  EXPECT_EQ(StoredHead(pos, "Statistik"), QStringLiteral("True"));
  EXPECT_DOUBLE_EQ(Stock(), 96);
  EXPECT_EQ(Records(96), 1);
}

TEST_F(BookingRunTest, WithoutVerbuchenTheUserIsAskedAndOffersNeverReachTheJournal) {
  const int32_t pos = InsertHead({{"RECHNNR", QStringLiteral("R-8")}, {"ANGEBOTSNR", QStringLiteral("A-8")}});
  auto run = Open(pos, QStringLiteral("Rechnung"));
  run->SetOption(QStringLiteral("Material"), true);
  Answers = {mrNo};
  ASSERT_TRUE(run->PrintClick());
  EXPECT_TRUE(WasShown(QStringLiteral("Werte verbuchen?")));
  EXPECT_FALSE(run->Booked);
  EXPECT_EQ(Records(37), 0);
  EXPECT_DOUBLE_EQ(Stock(), 96);  // the material is booked whatever the answer

  Shown.clear();
  auto offer = Open(pos, QStringLiteral("Angebot"));
  offer->SetOption(QStringLiteral("Verbuch"), true);
  ASSERT_TRUE(offer->PrintClick());
  EXPECT_EQ(Questions(), 0);
  EXPECT_FALSE(offer->Booked);
  EXPECT_EQ(Records(37), 0);

  Answers = {mrNo, mrYes};  // the statistics are booked already; then "Werte verbuchen?"
  auto again = Open(pos, QStringLiteral("Rechnung"));
  ASSERT_TRUE(again->PrintClick());
  EXPECT_TRUE(again->Booked);
  EXPECT_EQ(Records(37), 1);
  EXPECT_DOUBLE_EQ(Stock(), 96);
}

}  // namespace
