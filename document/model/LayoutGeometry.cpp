/*
 * Turns the band heights of a loaded print form into the page limits and row heights of a layout
 * pass.
 */
#include "LayoutGeometry.h"

#include "ZRLabel.h"
#include "ZRStream.h"

namespace {

int Height(const report::TQRCustomBand* band) { return int(band->IntProp("Height")); }

}  // namespace

TLayoutGeometry TLayoutGeometry::FromForm(const TZRFormController& form, const TLayoutGeometry& previous) {
  TLayoutGeometry g = previous;
  if (form.PageHeaderBand) g.FirstTop = Height(form.PageHeaderBand);
  // A footer 50 high puts the bottom at 780, on the first page and on the following ones.
  g.FirstBottom = kPageHeight - (form.FooterBand ? Height(form.FooterBand) : 0);
  const int header2 = form.Header2Band ? Height(form.Header2Band) : 0;
  const int posHeader = form.PosHeadBand ? Height(form.PosHeadBand) : 0;
  // Built from the local heights, which are 0 for a missing band, so no top is carried over from
  // the previous geometry; PosHeaderHeight below does keep its earlier value.
  g.NextTop = header2 + posHeader;
  g.NextBottom = g.FirstBottom;
  if (form.PosHeadBand) g.PosHeaderHeight = posHeader;
  if (form.TextBand) {
    g.TextHeight = Height(form.TextBand);
    g.TextWidth = int(form.TextBand->IntProp("Width"));
  }
  if (form.LosBand) g.LotHeight = Height(form.LosBand) + 2;
  if (form.TitelBand) g.TitleHeight = Height(form.TitelBand) + 2;
  if (form.PositionBand) g.PositionHeight = Height(form.PositionBand) + 3;
  if (form.DocSummaryBand) g.GrandTotalHeight = Height(form.DocSummaryBand);
  if (form.ZwSummaryBand) g.SubtotalHeight = Height(form.ZwSummaryBand);
  return g;
}

TLayoutGeometry TLayoutGeometry::FromForm(const TZRFormController& form) { return FromForm(form, TLayoutGeometry()); }
