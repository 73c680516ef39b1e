// The material list output's ranges as the finder receives them: an article's own number,
// all articles, a sort switched and back, the repeat count.

#include <gtest/gtest.h>

#include <QLineEdit>

#include "MATListSel.h"
#include "MasterDataFiles.h"
#include "ZRGetReport.h"

namespace {

// Checks how a sort choice and an article number become the key index and bounds of a report. The
// first test drives the range logic alone; the second goes through the window's clicks and fields
// and lets Apply carry the chosen sort's values into ZRGetReport1.
TEST(MaterialListRanges, ArticleNumberOrAllArticlesAndTheOtherPanelsDefaults) {
  TMATListSelLogic all;
  EXPECT_EQ(all.KeyIndex, 0);
  EXPECT_EQ(all.LowerBound, QString());
  EXPECT_EQ(all.UpperBound, QStringLiteral("üüüüüüüüüüüüüüü"));
  TMATListSelLogic one;
  one.SetArticle(QStringLiteral(" 4711 "));
  EXPECT_EQ(one.LowerBound, QStringLiteral("4711"));
  EXPECT_EQ(one.UpperBound, QStringLiteral("4711"));
  // The article belongs to sort 0, so sort 1 shows bounds of its own, A to ü.
  one.SelectSort(1);
  EXPECT_EQ(one.LowerBound, QStringLiteral("A"));
  EXPECT_EQ(one.UpperBound, QStringLiteral("ü"));
  one.SelectSort(2);
  EXPECT_EQ(one.KeyIndex, 2);
  EXPECT_EQ(one.UpperBound, QStringLiteral("ü"));
  one.SelectSort(0);
  EXPECT_EQ(one.LowerBound, QStringLiteral("4711"));
  EXPECT_EQ(one.UpperBound, QStringLiteral("4711"));
}

class MaterialListOutput : public TMasterDataFiles {};

TEST_F(MaterialListOutput, TheFinderGetsKeyBoundsAndRepeatOfTheChosenPanel) {
  TMATAusgabe w;
  EXPECT_EQ(w.ZRGetReport1->DBName(), QStringLiteral("Artikel"));
  EXPECT_EQ(w.ZRGetReport1->VAKeys.size(), 4);
  w.SetArticle(QStringLiteral("4711"));
  w.SortClick(2);
  // Typed while sort 2 is chosen: it must not reach the bounds Apply passes for sort 0, and must
  // still be there when sort 2 comes back below.
  w.FromField(2)->setText(QStringLiteral("1"));
  w.SortClick(0);
  w.Logic.Apply(*w.ZRGetReport1, 3);
  EXPECT_EQ(w.ZRGetReport1->IndexNumber(), 0);
  EXPECT_EQ(w.ZRGetReport1->SetFrom, QStringLiteral("4711"));
  EXPECT_EQ(w.ZRGetReport1->SetTo, QStringLiteral("4711"));
  EXPECT_EQ(w.ZRGetReport1->ItemRepeat, 3);
  EXPECT_FALSE(w.ZRGetReport1->Euro());
  w.SortClick(2);
  w.Logic.Apply(*w.ZRGetReport1, 1);
  EXPECT_EQ(w.ZRGetReport1->IndexNumber(), 2);
  EXPECT_EQ(w.ZRGetReport1->SetFrom, QStringLiteral("1"));
  EXPECT_EQ(w.ZRGetReport1->SetTo, QStringLiteral("ü"));
}

}  // namespace
