// The order-value and subtotal walks over a real chain: what counts, where a range starts and
// stops, and that every walk ends.
#include "DocumentFixture.h"

#include "ZRSumWalks.h"

namespace {

using SumWalks::TRangeNumbers;

class SumWalks_ : public TDocumentFixture {
 protected:
  // A position of lot 01 with its total, print status and supplement mark.
  int32_t P(const char* title, const char* number, const char* gesamt, int statDr = 0, bool nachtrag = false) {
    return Append('P', QStringLiteral("01"), QString::fromLatin1(title), QString::fromLatin1(number),
                  {{"GESAMT", QString::fromLatin1(gesamt)},
                   {"STATDR", QString::number(statDr)},
                   {"NACHTRAG", nachtrag ? QStringLiteral("True") : QStringLiteral("False")}});
  }
  int32_t Subtotal(const char* title, const char* number, const char* gesamt) {
    return Append('P', QStringLiteral("01"), QString::fromLatin1(title), QString::fromLatin1(number),
                  {{"KENNUNG", QStringLiteral("Z")}, {"GESAMT", QString::fromLatin1(gesamt)}});
  }
  int32_t First() {
    Head->SetIndexNumber(6);
    Head->ClearBuffer();
    Head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1001")));
    EXPECT_EQ(Head->GetEqual(), 0);
    return Head->FieldValue(QStringLiteral("ERSTEPOS")).trimmed().toInt();
  }
  SumWalks::TSubtotalWalk Sum(const TRangeNumbers& from, const TRangeNumbers& to, int32_t own, int32_t endPos) {
    auto view = Open("POS_Table", "KZ_LTP_1.DAT");
    return SumWalks::SumRange(*view, QStringLiteral("1001"), from, to, own, First(), endPos);
  }
};

TEST_F(SumWalks_, OrderValueCountsPricedPositionsOnly) {
  InsertHead();
  Append('T', QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("1"), {{"GESAMT", QStringLiteral("5000")}});
  P("1", "10", "100,00");
  P("1", "20", "250,50", 1);
  P("1", "30", "300,00", 3);
  P("1", "40", "80,00", 0, true);
  P("1", "50", "19,994");
  Subtotal("1", "60", "119,99");
  auto view = Open("POS_Table", "KZ_LTP_1.DAT");
  // Each total in cents (19,994 counts 19,99); a subtotal is no position of its own.
  EXPECT_DOUBLE_EQ(SumWalks::OrderValue(*view, First()), 119.99);
  EXPECT_EQ(SumWalks::OrderValue(*view, 0), 0.0);
}

TEST_F(SumWalks_, SubtotalWithoutRangeSumsEverythingBeforeIt) {
  InsertHead();
  P("1", "10", "100,00");
  P("1", "20", "250,50", 1);
  P("1", "30", "80,00", 0, true);
  const int32_t last = P("1", "40", "19,99");
  const int32_t own = Subtotal("1", "50", "0");
  const SumWalks::TSubtotalWalk w = Sum({}, {}, own, last);
  EXPECT_NEAR(w.Sum, 119.99, 1e-9);
  EXPECT_FALSE(w.RangeStart);
  EXPECT_EQ(w.Count, 2);
  EXPECT_EQ(w.Status, SumWalks::kWalkStopped);
}

// The range end compares lot, title and position as one key: a later title's lower position
// number is still inside the range.
TEST_F(SumWalks_, RangeRunsInNumberOrderUpToItsEnd) {
  InsertHead();
  P("1", "0001", "1000,00");
  P("1", "0005", "5,00");
  P("1", "0010", "10,00");
  P("2", "0005", "20,00");
  P("2", "0010", "40,00");
  const int32_t own = Subtotal("2", "0020", "0");
  const SumWalks::TSubtotalWalk w = Sum({"01", "1", "0005"}, {"01", "2", "0005"}, own, 0);
  EXPECT_TRUE(w.RangeStart);
  EXPECT_DOUBLE_EQ(w.Sum, 35.00);
  EXPECT_EQ(w.EndPos, own);
  // Without an end the range runs to the subtotal.
  EXPECT_DOUBLE_EQ(Sum({"01", "1", "0005"}, {}, own, 0).Sum, 75.00);
}

TEST_F(SumWalks_, AnEarlierSubtotalIsNotAddedAgain) {
  InsertHead();
  P("1", "10", "10,00");
  Subtotal("1", "20", "10,00");
  const int32_t last = P("1", "30", "20,00");
  const int32_t own = Subtotal("1", "40", "0");
  EXPECT_DOUBLE_EQ(Sum({}, {}, own, last).Sum, 30.00);
  EXPECT_DOUBLE_EQ(Sum({"01", "1", "10"}, {"01", "1", "30"}, own, last).Sum, 30.00);
}

// A range without start, or a start that no record of the project carries, sums from the
// document's start; a subtotal that is the first element sums nothing.
TEST_F(SumWalks_, WithoutRangeStartTheSumRunsFromTheDocumentStart) {
  InsertHead();
  InsertHead(QStringLiteral("1002"));
  Append('P', QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("5"), {{"GESAMT", QStringLiteral("7,00")}},
         QStringLiteral("1002"));  // the same numbers in another project
  Last = 0;
  P("1", "10", "10,00");
  const int32_t last = P("1", "20", "20,00");
  const int32_t own = Subtotal("1", "30", "0");
  EXPECT_DOUBLE_EQ(Sum({}, {"01", "1", "10"}, own, last).Sum, 30.00);
  const SumWalks::TSubtotalWalk missing = Sum({"01", "1", "5"}, {"01", "1", "20"}, own, last);
  EXPECT_FALSE(missing.RangeStart);
  EXPECT_DOUBLE_EQ(missing.Sum, 30.00);
  EXPECT_EQ(Sum({}, {}, own, 0).Sum, 0.0);
}

TEST_F(SumWalks_, ALoopedOrBrokenChainEnds) {
  InsertHead();
  const int32_t first = P("1", "10", "10,00");
  P("1", "20", "20,00");
  const int32_t third = P("1", "30", "30,00");
  SetField(third, "NAECHST", QString::number(first));
  auto view = Open("POS_Table", "KZ_LTP_1.DAT");
  EXPECT_DOUBLE_EQ(SumWalks::OrderValue(*view, first), 60.00);
  // The end the walk waits for never comes: each element is added once.
  EXPECT_DOUBLE_EQ(Sum({}, {}, 0, 999999).Sum, 60.00);
  EXPECT_DOUBLE_EQ(Sum({"01", "1", "20"}, {"01", "9", "99"}, 0, 0).Sum, 60.00);
  // A link to a record that is gone ends the walk with the engine's status and the sum so far.
  SetField(third, "NAECHST", QStringLiteral("4999999"));
  const SumWalks::TSubtotalWalk broken = Sum({}, {}, 0, 999999);
  EXPECT_DOUBLE_EQ(broken.Sum, 60.00);
  EXPECT_NE(broken.Status, 0);
  EXPECT_NE(broken.Status, SumWalks::kWalkStopped);
}

}  // namespace
