// The page editor's display-free rules: when a wanted page counts as laid out, where the wanted
// page falls back to, and the work page's zoom step.
#include "EditorLogic.h"

#include <gtest/gtest.h>

namespace {

TEST(EditorPageWait, PageIsReadyWhenTheThreadHasBegunTheNextPageOrFinished) {
  struct {
    int Wanted, Counter;
    bool Finished, Ready;
  } rows[] = {
      // page 1 needs page 2 begun: its last entries are written only then
      {1, 0, false, false}, {1, 1, false, false}, {1, 2, false, true}, {1, 5, false, true},
      // page n >= 2 is built from what is there as soon as it has begun
      {2, 1, false, false}, {2, 2, false, true}, {3, 2, false, false}, {3, 3, false, true}, {3, 7, false, true},
      // a finished pass ends every wait, even for a page it never reached
      {1, 0, true, true}, {1, 1, true, true}, {9, 3, true, true},
      // nothing wanted yet counts as page 1
      {0, 1, false, false}, {0, 2, false, true},
  };
  for (const auto& r : rows)
    EXPECT_EQ(PageIsReady(r.Wanted, r.Counter, r.Finished), r.Ready)
        << r.Wanted << " " << r.Counter << " " << r.Finished;
}

TEST(EditorPageWait, TheWantedPageFallsBackToThePagesLaidOutAndNeverBelowOne) {
  struct {
    int Wanted, Counter, Clamped;
  } rows[] = {
      {1, 1, 1}, {3, 5, 3}, {5, 5, 5},
      {6, 5, 5},  // "next" on the last page shows the last page again
      {4, 0, 1},  // an empty document: the thread began no page
      {0, 3, 1}, {-2, 3, 1}, {2, -1, 1},
  };
  for (const auto& r : rows) EXPECT_EQ(ClampWantedPage(r.Wanted, r.Counter), r.Clamped) << r.Wanted << " " << r.Counter;
}

TEST(EditorZoom, AStepScalesHeightAndWidthPlusFiveFromTheBase) {
  struct {
    int Value, Base, Width, Height;
    bool Applied;
    int NewWidth, NewHeight, NewBase;
  } rows[] = {
      {1, 250, 568, 830, false, 568, 830, 250},     // below the range: nothing changes
      {2001, 250, 568, 830, false, 568, 830, 250},  // above the range
      {2, 250, 568, 830, true, 5, 7, 2},            // the range's ends are taken
      {2000, 250, 568, 830, true, 4584, 6640, 2000},
      {250, 250, 568, 830, true, 573, 830, 250},    // the same zoom: the width grows by 5
      {500, 250, 568, 830, true, 1146, 1660, 500},  // doubling: width 2 x (w + 5)
      {200, 250, 573, 831, true, 462, 665, 200},    // rounded to the nearest
      {250, 200, 462, 665, true, 584, 831, 250},    // back from 200: scaled from the new base
  };
  for (const auto& r : rows) {
    const TZoomStep s = ZoomStep(r.Value, r.Base, r.Width, r.Height);
    EXPECT_EQ(s.Applied, r.Applied) << r.Value;
    EXPECT_EQ(s.Width, r.NewWidth) << r.Value;
    EXPECT_EQ(s.Height, r.NewHeight) << r.Value;
    EXPECT_EQ(s.BaseZoom, r.NewBase) << r.Value;
    EXPECT_EQ(s.Zoom, r.NewBase) << r.Value;
    if (r.Applied) {
      EXPECT_EQ(s.Numerator, r.Value);
      EXPECT_EQ(s.Denominator, r.Base);
    }
  }
}

TEST(EditorZoom, ChildBoundsScaleByTheirEdgesSoNeighboursStillTouch) {
  EXPECT_EQ(ScaleBounds(QRect(10, 20, 30, 40), 500, 250), QRect(20, 40, 60, 80));
  EXPECT_EQ(ScaleBounds(QRect(10, 20, 30, 40), 250, 250), QRect(10, 20, 30, 40));
  // Two bands one above the other, 25 high each, scaled to 0.9: both edges round, so the
  // second still begins where the first ends.
  const QRect a = ScaleBounds(QRect(0, 0, 100, 25), 225, 250);
  const QRect b = ScaleBounds(QRect(0, 25, 100, 25), 225, 250);
  EXPECT_EQ(a.bottom() + 1, b.top());
  EXPECT_EQ(a, QRect(0, 0, 90, 23));
  EXPECT_EQ(b, QRect(0, 23, 90, 22));
  EXPECT_EQ(ScaleBounds(QRect(1, 2, 3, 4), 1, 0), QRect(1, 2, 3, 4));  // no base: untouched
}

}  // namespace
