// The summary thread: the sums of the calculation window over small documents, and how runs
// end (a restart during a run, an unreadable start, a chain that runs in a circle).

#include "DocumentFixture.h"
#include "ZRSummaryController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace {

// Tests append positions, call Run and then read the controller's tables. In the two-dimensional
// tables the first index is the row and the second the price level: NETTO21 belongs to row 2 at
// level 1. Rows 6 and 7 take fixed prices and fixed percentage prices. One-dimensional tables such
// as LotValue and WorkTime are indexed by level alone.
class SummaryTest : public TDocumentFixture {
 public:
  void SetUp() override {
    TDocumentFixture::SetUp();
    InsertHead();
    Summary = std::make_unique<TZRSummaryController>();
    // With every multiplier at 1, Value equals FactorValue unless a test sets a multiplier itself.
    for (auto& row : Summary->Multiplier) row.fill(1);
    // The callback must arrive on the application's thread, which is why Terminated can be a plain
    // int: it is changed and read on the same thread.
    Summary->OnTerminate = [this](TZRSummaryController* s) {
      EXPECT_EQ(s, Summary.get());
      EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
      ++Terminated;
    };
  }
  // The controller is destroyed here, before the base fixture's tables are.
  void TearDown() override { Summary.reset(); }

  int32_t Position(const QString& lot, const QString& title, const QString& nr, const TFieldValues& fields) {
    return Append('P', lot, title, nr, fields);
  }

  // A run from the first element with the window on the record at windowPos (the first
  // element when 0); true when it ended with one OnTerminate.
  bool Run(int32_t windowPos = 0, int32_t start = -1) {
    // A negative start means the project's first element, looked up anew because a test may have
    // appended positions since the last run.
    if (start < 0) start = First();
    // Pos has to stand on the window's record before Init, since that record decides which lot and
    // title the Lot and Title tables add up.
    Pos->SetPosition(windowPos ? windowPos : start);
    Pos->GetDirect();
    Terminated = 0;
    Summary->Init(Pos.get(), start);
    Summary->Start();
    return WaitForEnd();
  }
  // The end is reported through the event loop, so waiting without processing events would run
  // into the timeout. A timeout answers false, and so does a second OnTerminate in the rounds
  // after the first.
  bool WaitForEnd(int ms = 60000) {
    QElapsedTimer timer;
    timer.start();
    while (Terminated == 0 && timer.elapsed() < ms) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
      QThread::msleep(1);
    }
    // Nothing more may follow.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return Terminated == 1;
  }
  // Reads the head record of project 1001 through index 6 and answers its ERSTEPOS, the record
  // position at which the chain of elements starts.
  int32_t First() {
    Head->SetIndexNumber(6);
    Head->ClearBuffer();
    Head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1001")));
    EXPECT_EQ(Head->GetEqual(), 0);
    return Head->FieldValue(QStringLiteral("ERSTEPOS")).toInt();
  }

  std::unique_ptr<TZRSummaryController> Summary;
  int Terminated = 0;
};

}  // namespace

// Traced for quantity 2: net 2 x 10 = 20, with the factor 1.5 it is 30, with the multiplier 1.2 it
// is 36, and the margin is 36 - 20 = 16. Times are multiplied by the quantity too, 2 x 30 = 60 at
// level 1, but take neither factor nor multiplier.
TEST_F(SummaryTest, CostTypesWithFactorsAndMultipliers) {
  Position(QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("1"),
           {{"MENGE01", QStringLiteral("2")}, {"EM", QStringLiteral("Stk")}, {"NETTO11", QStringLiteral("10")},
            {"FAKTOR11", QStringLiteral("1,5")}, {"ZEIT11", QStringLiteral("30")}, {"ZEIT12", QStringLiteral("20")}});
  Summary->Multiplier[1][1] = 1.2;
  ASSERT_TRUE(Run());
  EXPECT_DOUBLE_EQ(Summary->NetCost[1][1], 20);
  EXPECT_DOUBLE_EQ(Summary->FactorValue[1][1], 30);
  EXPECT_DOUBLE_EQ(Summary->Value[1][1], 36);
  EXPECT_DOUBLE_EQ(Summary->Margin[1][1], 16);
  EXPECT_DOUBLE_EQ(Summary->WorkTime[1], 60);
  EXPECT_DOUBLE_EQ(Summary->WorkTime[2], 40);
  EXPECT_DOUBLE_EQ(Summary->LotValue[1], 36);
  EXPECT_DOUBLE_EQ(Summary->TitleNet[1], 20);
  EXPECT_DOUBLE_EQ(Summary->NetCost[1][2], 0);  // no net cost, no price at level 2
}

TEST_F(SummaryTest, OnlyPricedPositionsCount) {
  const TFieldValues priced = {{"MENGE01", QStringLiteral("1")}, {"NETTO11", QStringLiteral("10")},
                               {"FAKTOR11", QStringLiteral("1")}, {"ZEIT11", QStringLiteral("5")}};
  struct {
    const char* What;
    TFieldValues Extra;
    bool Counts;
  } cases[] = {
      {"STATDR 0", {}, true},         {"STATDR 2", {{"STATDR", QStringLiteral("2")}}, true},
      {"STATDR 3", {{"STATDR", QStringLiteral("3")}}, false},
      {"STATDR 7", {{"STATDR", QStringLiteral("7")}}, false},
      {"STATDR 9", {{"STATDR", QStringLiteral("9")}}, false},
      {"supplement", {{"NACHTRAG", QStringLiteral("True")}}, false},
  };
  for (const auto& c : cases) {
    // Starting afresh keeps the position of the case before out of the sums, so 10 or 0 can come
    // from this case alone.
    Reset();
    TFieldValues fields = priced;
    fields.insert(fields.end(), c.Extra.begin(), c.Extra.end());
    Position(QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("1"), fields);
    // A title before it is passed over.
    ASSERT_TRUE(Run()) << c.What;
    EXPECT_DOUBLE_EQ(Summary->NetCost[1][1], c.Counts ? 10 : 0) << c.What;
    EXPECT_DOUBLE_EQ(Summary->WorkTime[1], c.Counts ? 5 : 0) << c.What;
    EXPECT_DOUBLE_EQ(Summary->LotValue[1], c.Counts ? 10 : 0) << c.What;
  }
}

// A fixed price replaces the calculation at its own level alone. Level 2 moves to row 6 with 3 x
// 100 = 300, while levels 1 and 3 keep 3 x 20 = 60 in row 1.
TEST_F(SummaryTest, AFixedPriceAtOneLevelOnly) {
  Position(QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("1"),
           {{"MENGE01", QStringLiteral("3")}, {"EM", QStringLiteral("Stk")}, {"FESTON2", QStringLiteral("True")},
            {"PREIS2", QStringLiteral("100")}, {"NETTO11", QStringLiteral("20")}, {"NETTO12", QStringLiteral("20")},
            {"NETTO13", QStringLiteral("20")}, {"NETTO22", QStringLiteral("10")}, {"FAKTOR11", QStringLiteral("1")},
            {"FAKTOR13", QStringLiteral("1")}});
  ASSERT_TRUE(Run());
  for (int l : {1, 3}) {
    EXPECT_DOUBLE_EQ(Summary->NetCost[1][l], 60) << l;
    EXPECT_DOUBLE_EQ(Summary->Value[6][l], 0) << l;
  }
  EXPECT_DOUBLE_EQ(Summary->NetCost[1][2], 0);
  EXPECT_DOUBLE_EQ(Summary->Value[6][2], 300);
  EXPECT_DOUBLE_EQ(Summary->FactorValue[6][2], 300);
  // The net costs of both cost types at level 2, 20 + 10, times the quantity 3 give 90. They lower
  // the margin and count in LotNet although NetCost stays 0 for that level.
  EXPECT_DOUBLE_EQ(Summary->Margin[6][2], 300 - 30 * 3);
  EXPECT_DOUBLE_EQ(Summary->LotNet[2], 90);
  EXPECT_DOUBLE_EQ(Summary->LotValue[2], 300);
}

// For "%" the price is divided by 100, 3 x 100 / 100 = 3, and goes to row 7, but the net cost of 3
// x 30 = 90 is not divided, so the margin is -87.
TEST_F(SummaryTest, FixedPricesByUnit) {
  struct {
    const char* Unit;
    double Row6, Row7, Margin6, Margin7;
  } cases[] = {
      {"Stk", 300, 0, 210, 0},
      {"%Z", 300, 0, 210, 0},  // a unit of its own, not a percentage
      {"%", 0, 3, 0, 3 - 90},
  };
  for (const auto& c : cases) {
    Reset();
    Position(QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("1"),
             {{"MENGE01", QStringLiteral("3")}, {"EM", QString::fromLatin1(c.Unit)}, {"FESTON1", QStringLiteral("True")},
              {"PREIS1", QStringLiteral("100")}, {"NETTO11", QStringLiteral("20")}, {"NETTO21", QStringLiteral("10")}});
    ASSERT_TRUE(Run()) << c.Unit;
    EXPECT_DOUBLE_EQ(Summary->Value[6][1], c.Row6) << c.Unit;
    EXPECT_DOUBLE_EQ(Summary->Margin[6][1], c.Margin6) << c.Unit;
    EXPECT_DOUBLE_EQ(Summary->Value[7][1], c.Row7) << c.Unit;
    EXPECT_DOUBLE_EQ(Summary->FactorValue[7][1], c.Row7) << c.Unit;
    EXPECT_DOUBLE_EQ(Summary->Margin[7][1], c.Margin7) << c.Unit;
    EXPECT_DOUBLE_EQ(Summary->NetCost[1][1], 0) << c.Unit;
  }
}

TEST_F(SummaryTest, PercentagePositionsAndTheirMargin) {
  Position(QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("1"),
           {{"MENGE01", QStringLiteral("50")}, {"EM", QStringLiteral("%")}, {"FESTON1", QStringLiteral("True")},
            {"PREIS1", QStringLiteral("10")}});
  ASSERT_TRUE(Run());
  EXPECT_DOUBLE_EQ(Summary->FactorValue[7][1], 5);
  EXPECT_DOUBLE_EQ(Summary->Value[7][1], 5);
  EXPECT_DOUBLE_EQ(Summary->Margin[7][1], 5);
  // A second one with net cost: the margin is the level's value less all their net costs.
  Position(QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("2"),
           {{"MENGE01", QStringLiteral("20")}, {"EM", QStringLiteral("%")}, {"FESTON1", QStringLiteral("True")},
            {"PREIS1", QStringLiteral("10")}, {"NETTO11", QStringLiteral("0,05")}});
  // The first position is still in the document, so this run sums both: 50 % of 10 is 5 and 20 %
  // of 10 is 2, together 7. The net cost 0.05 x 20 = 1 leaves a margin of 6.
  ASSERT_TRUE(Run());
  EXPECT_DOUBLE_EQ(Summary->Value[7][1], 7);
  EXPECT_NEAR(Summary->Margin[7][1], 7 - 0.05 * 20, 1e-9);
}

// Each of the four positions is worth 20. Three lie in the window's lot 01, giving 60, and two of
// those in title 02, giving 40. The fourth has the same title number in lot 02 and must stay out:
// a title is matched together with its lot.
TEST_F(SummaryTest, LotAndTitleOfTheWindowsPosition) {
  const TFieldValues net10 = {{"MENGE01", QStringLiteral("1")}, {"NETTO11", QStringLiteral("10")},
                              {"FAKTOR11", QStringLiteral("2")}};
  Position(QStringLiteral("01"), QStringLiteral("01"), QStringLiteral("1"), net10);
  const int32_t window = Position(QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("2"), net10);
  Position(QStringLiteral("01"), QStringLiteral("02"), QStringLiteral("3"), net10);
  Position(QStringLiteral("02"), QStringLiteral("02"), QStringLiteral("4"), net10);
  ASSERT_TRUE(Run(window));
  EXPECT_DOUBLE_EQ(Summary->Value[1][1], 80);
  EXPECT_DOUBLE_EQ(Summary->LotValue[1], 60);
  EXPECT_DOUBLE_EQ(Summary->LotNet[1], 30);
  EXPECT_DOUBLE_EQ(Summary->TitleValue[1], 40);
  EXPECT_DOUBLE_EQ(Summary->TitleNet[1], 20);
}

// The two roundings follow one another: 1.23456 becomes 1.235 and then 1.24, whereas rounding to 2
// decimals at once would give 1.23.
TEST_F(SummaryTest, QuantitiesAndFiguresAreReadRounded) {
  Position(QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("1"),
           {{"MENGE01", QStringLiteral("1,23456")}, {"EM", QStringLiteral("m")}, {"NETTO11", QStringLiteral("10,0000004")},
            {"FAKTOR11", QStringLiteral("1")}});
  ASSERT_TRUE(Run());
  // The quantity reads with 3 decimals (1,235), then keeps the 2 of its unit "m"; the net cost 6.
  EXPECT_NEAR(Summary->NetCost[1][1], 10 * 1.24, 1e-9);
}

TEST_F(SummaryTest, RunsEndOnEveryChain) {
  // An unreadable start: every table 0, also after a run that had figures.
  const int32_t p = Position(QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("1"),
                             {{"MENGE01", QStringLiteral("1")}, {"NETTO11", QStringLiteral("10")}});
  ASSERT_TRUE(Run());
  EXPECT_DOUBLE_EQ(Summary->NetCost[1][1], 10);
  // The window stands on a readable record while the chain's start, 4711, is none. The run must
  // still report its end once and clear the 10 left by the run before.
  ASSERT_TRUE(Run(p, 4711));
  EXPECT_DOUBLE_EQ(Summary->NetCost[1][1], 0);
  EXPECT_DOUBLE_EQ(Summary->LotNet[1], 0);
  // A chain that runs in a circle is summed once.
  const int32_t q = Position(QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("2"),
                             {{"MENGE01", QStringLiteral("1")}, {"NETTO11", QStringLiteral("5")}});
  // The chain now goes p, q and back to p. A walk that did not notice would not end, and
  // WaitForEnd would time out; the expected 15 is 10 + 5, with p taken once.
  SetField(q, "NAECHST", QString::number(p));
  ASSERT_TRUE(Run());
  EXPECT_DOUBLE_EQ(Summary->NetCost[1][1], 15);
}

// Two calls of Start may give one OnTerminate only. As each position adds exactly 1, a sum above
// 2000 would show figures kept from the abandoned walk, and one below it a walk broken off early.
TEST_F(SummaryTest, AStartDuringARunGivesOneWholeResult) {
  for (int i = 1; i <= 2000; ++i)
    Position(QStringLiteral("01"), QStringLiteral("1"), QString::number(i),
             {{"MENGE01", QStringLiteral("1")}, {"NETTO11", QStringLiteral("1")}, {"FAKTOR11", QStringLiteral("1")}});
  const int32_t first = First();
  Pos->SetPosition(first);
  ASSERT_EQ(Pos->GetDirect(), 0);
  Summary->Init(Pos.get(), first);
  Terminated = 0;
  Summary->Start();
  QThread::msleep(5);  // the walk is under way
  Summary->Start();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_DOUBLE_EQ(Summary->NetCost[1][1], 2000);
  EXPECT_DOUBLE_EQ(Summary->Value[1][1], 2000);
  EXPECT_FALSE(Summary->Running());
}
