/*
 * Draws labelled bars over a time axis and a row axis, and turns mouse drags into zooming, panning
 * or a click on a bar. The shown time and row ranges are the state that everything shares:
 * setters, zoom and pan change them and ask for a repaint, while PlotArea, XOf and YOf turn them
 * into pixels. Painting and hit testing go through the same three methods, so a change to the
 * layout must stay in them or clicks will miss the drawn bars. A press starts a drag, moves update
 * it, and the release decides what it was.
 */
#include "GanttChart.h"

#include <QMouseEvent>
#include <QFontInfo>
#include <QPainter>

#include <cmath>

namespace kalendor {

namespace {

constexpr int kHitTolerance = 8;
const QColor kTitleColor(0, 0, 128);

QString Title() { return QStringLiteral("Einsatzzeiten"); }

}  // namespace

TGanttChart::TGanttChart(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Zeitplan"));
  setMinimumHeight(120);
  setMouseTracking(false);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
}

// The shown ranges stay as they are, so new bars may lie outside the view until the caller sets
// the ranges. The label of row r is entry r - 1 of the list.
void TGanttChart::SetBars(const QVector<PeriodRange::TBar>& bars, const QStringList& rowLabels) {
  FBars = bars;
  FRowLabels = rowLabels;
  update();
}

void TGanttChart::ClearBars() {
  FBars.clear();
  FRowLabels.clear();
  update();
}

void TGanttChart::SetTimeRange(double min, double max) {
  FTimeMin = min;
  FTimeMax = max;
  // The saved ranges belong to the view before this call. Dropping the flag keeps a later UndoZoom
  // from bringing them back.
  FZoomed = false;
  update();
}

void TGanttChart::SetRowRange(double min, double max) {
  FRowMin = min;
  FRowMax = max;
  FZoomed = false;
  update();
}

// Goes back to the ranges from before the first zoom in one step, however many zooms followed.
// Without a zoom it only repaints.
void TGanttChart::UndoZoom() {
  if (FZoomed) {
    FTimeMin = FSavedTime[0];
    FTimeMax = FSavedTime[1];
    FRowMin = FSavedRow[0];
    FRowMax = FSavedRow[1];
    FZoomed = false;
  }
  update();
}

QRect TGanttChart::PlotArea(const QRect& area) const {
  const QFontMetrics fm(font());
  // Seven digits are the least width of the label column, so short or absent row labels don't
  // shrink it further.
  int labelWidth = fm.horizontalAdvance(QStringLiteral("0000000"));
  for (const QString& l : FRowLabels) labelWidth = std::max(labelWidth, fm.horizontalAdvance(l.trimmed()) + 8);
  // Room for the turned labels of the current format.
  const int axisText = fm.horizontalAdvance(PeriodRange::FormatDateTime(FFormat, 46100.5)) + 10;
  const int titleHeight = fm.height() * 2;
  // With an area 400 wide and labels of 60, the plot starts 68 from the left, is 320 wide and
  // leaves 12 on the right. The minimum of 10 keeps later divisions by the plot's size away from
  // zero.
  return QRect(area.left() + labelWidth + 8, area.top() + titleHeight, std::max(10, area.width() - labelWidth - 20),
               std::max(10, area.height() - titleHeight - axisText));
}

// Linear and not clamped: with a range of 0 to 1 and a plot at 68 that is 320 wide, 0.5 gives 228,
// and times outside the range fall outside the plot. An empty range puts everything on the left
// edge.
double TGanttChart::XOf(double t, const QRect& plot) const {
  const double span = FTimeMax - FTimeMin;
  if (span <= 0) return plot.left();
  return plot.left() + (t - FTimeMin) / span * plot.width();
}

double TGanttChart::YOf(double row, const QRect& plot) const {
  const double span = FRowMax - FRowMin;
  if (span <= 0) return plot.top();
  return plot.top() + (row - FRowMin) / span * plot.height();
}

QRect TGanttChart::BarRect(int bar) const {
  if (bar < 0 || bar >= FBars.size()) return {};
  // Reckoned for the widget's own rectangle, so the result does not fit a chart rendered into
  // another area.
  const QRect plot = PlotArea(rect());
  const PeriodRange::TBar& b = FBars[bar];
  const double y = YOf(b.Row, plot);
  const double x1 = XOf(b.Start, plot), x2 = XOf(b.End, plot);
  // A bar of no length is still a sliver that can be seen and clicked.
  return QRectF(QPointF(x1, y - FBarSize), QPointF(std::max(x2, x1 + 2), y + FBarSize)).toAlignedRect();
}

int TGanttChart::BarAt(const QPoint& pos) const {
  // The exact point comes first, so a bar within the tolerance cannot win over one that was really
  // hit.
  for (const int dx : {0, kHitTolerance, -kHitTolerance}) {
    const QPoint at = pos + QPoint(dx, 0);
    // Bars are clipped to the plot when drawn, so their hidden parts must not answer to clicks
    // either.
    if (!PlotArea(rect()).contains(at)) continue;
    // Of bars that overlap on a crowded chart, the one whose row lies nearest.
    int best = -1;
    int distance = 0;
    for (int i = 0; i < FBars.size(); ++i) {
      const QRect r = BarRect(i);
      if (!r.contains(at)) continue;
      const int d = std::abs(r.center().y() - at.y());
      // On equal distance the bar with the lower index stays.
      if (best < 0 || d < distance) best = i, distance = d;
    }
    if (best >= 0) return best;
  }
  return -1;
}

void TGanttChart::Render(QPainter& p, const QRect& area) const {
  p.save();
  p.fillRect(area, Qt::white);
  const QRect plot = PlotArea(area);
  const QFontMetrics fm(font());
  // The layout is reckoned in the widget's pixels and the caller scales the painter to its
  // device: a font in points would be sized for a printer's resolution as well and come out
  // that many times too large, so the texts take the pixel size they have on the screen.
  QFont textFont = font();
  textFont.setPixelSize(std::max(1, QFontInfo(font()).pixelSize()));
  // Title.
  QFont titleFont = textFont;
  titleFont.setBold(true);
  p.setFont(titleFont);
  p.setPen(kTitleColor);
  p.drawText(QRect(area.left(), area.top(), area.width(), fm.height() * 2), Qt::AlignCenter, Title());
  p.setFont(textFont);
  p.setPen(Qt::black);
  p.drawRect(plot.adjusted(0, 0, -1, -1));
  // Grid and bars may reach past the shown ranges and are cut here. The clip has to be lifted
  // again before the labels, which lie outside the plot.
  p.setClipRect(plot);

  // Row grid and labels.
  const int firstRow = int(std::ceil(FRowMin)), lastRow = int(std::floor(FRowMax));
  QPen grid(QColor(200, 200, 200));
  grid.setStyle(Qt::DotLine);
  for (int r = firstRow; r <= lastRow; ++r) {
    const double y = FCentredGrid ? YOf(r + 0.5, plot) : YOf(r, plot);
    p.setPen(grid);
    p.drawLine(QPointF(plot.left(), y), QPointF(plot.right(), y));
  }
  // Time grid.
  const double span = FTimeMax - FTimeMin;
  QVector<double> ticks;
  if (span > 0 && FStep > 0) {
    double step = FStep;
    // Turned labels need one text height each, so the step doubles until they fit. With 15
    // minutes, a span of one day and a plot 320 wide, a step takes 3.3 pixels; for 17 pixels it
    // doubles three times, to 2 hours. The loop ends because span and step are positive here.
    const int labelSpace = fm.height() + 2;
    while (step / span * plot.width() < labelSpace) step *= 2;
    // Steps below a day start on a multiple of the step: from 12:14 with hourly steps the first
    // tick is 13:00. Longer steps start at the left edge. The 1e-9 keeps a tick on the edge from
    // being lost to rounding.
    double t = step < 1 ? std::ceil(FTimeMin / step - 1e-9) * step : FTimeMin;
    for (; t <= FTimeMax + 1e-9 && ticks.size() < 2000; t += step) ticks << t;
  } else {
    ticks << FTimeMin;
  }
  for (double t : ticks) {
    p.setPen(grid);
    const double x = XOf(t, plot);
    p.drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
  }

  // Bars.
  for (const PeriodRange::TBar& b : FBars) {
    const double y = YOf(b.Row, plot);
    const double x1 = XOf(b.Start, plot), x2 = XOf(b.End, plot);
    const QRectF r(QPointF(x1, y - FBarSize), QPointF(std::max(x2, x1 + 2), y + FBarSize));
    p.setPen(Qt::black);
    p.setBrush(b.Color);
    p.drawRect(r);
    p.setBrush(Qt::NoBrush);
    const QColor text = b.Color.lightness() < 110 ? Qt::white : Qt::black;
    // A label that doesn't fit into its bar goes to the right of it, and then in black, since it
    // stands on the white ground and not on the bar's colour.
    const QRectF textRect = r.width() > fm.horizontalAdvance(b.Label) + 4 ? r : QRectF(r.right() + 3, r.top(), 400, r.height());
    p.setPen(r.width() > fm.horizontalAdvance(b.Label) + 4 ? text : QColor(Qt::black));
    // The rectangle grows by a text height above and below because a bar can be lower than its
    // text; the text stays centred on the row.
    p.drawText(textRect.adjusted(2, -fm.height(), 0, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, b.Label);
  }
  p.setClipping(false);

  // Row labels on the left.
  p.setPen(Qt::black);
  // Labels start at row 1: with rows -2 to 10 shown and three labels, only rows 1 to 3 get one.
  for (int r = std::max(1, firstRow); r <= lastRow && r <= FRowLabels.size(); ++r) {
    const double y = YOf(r, plot);
    p.drawText(QRectF(area.left(), y - fm.height(), plot.left() - area.left() - 6, 2 * fm.height()),
               Qt::AlignRight | Qt::AlignVCenter, FRowLabels[r - 1].trimmed());
  }
  // Time labels turned by 90°.
  for (double t : ticks) {
    const double x = XOf(t, plot);
    p.save();
    p.translate(x, plot.bottom() + 4);
    p.rotate(90);
    // After the turn the text runs downwards and a positive y points left, so half the ascent
    // centres the letters on the grid line.
    p.drawText(QPointF(0, fm.ascent() / 2.0 - 1), PeriodRange::FormatDateTime(FFormat, t));
    p.restore();
  }
  p.restore();
}

void TGanttChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  Render(p, rect());
  if (FDragging && !FPanMode) {
    p.setPen(QPen(Qt::black, 1, Qt::DashLine));
    p.drawRect(QRect(FDragStart, FDragNow).normalized());
  }
}

void TGanttChart::mousePressEvent(QMouseEvent* e) {
  emit MousePressed();
  if (e->button() == Qt::LeftButton) {
    FDragging = true;
    FDragStart = FDragNow = FPanLast = e->position().toPoint();
  }
}

void TGanttChart::mouseMoveEvent(QMouseEvent* e) {
  // Moves with only another button held also arrive here and must not change the view.
  if (!FDragging) return;
  FDragNow = e->position().toPoint();
  if (FPanMode) {
    const QRect plot = PlotArea(rect());
    const QPoint d = FDragNow - FPanLast;
    FPanLast = FDragNow;
    // The view moves against the mouse so that the content follows it: 32 pixels to the right on a
    // plot 320 wide showing one day shifts the range 0.1 day earlier. Each step counts from the
    // last point, because the earlier movement is already in the ranges.
    const double dt = -d.x() * (FTimeMax - FTimeMin) / std::max(1, plot.width());
    const double dr = -d.y() * (FRowMax - FRowMin) / std::max(1, plot.height());
    FTimeMin += dt;
    FTimeMax += dt;
    FRowMin += dr;
    FRowMax += dr;
  }
  update();
}

void TGanttChart::mouseReleaseEvent(QMouseEvent* e) {
  if (!FDragging) {
    emit MouseReleased();
    return;
  }
  FDragging = false;
  const QPoint end = e->position().toPoint();
  const QPoint d = end - FDragStart;
  // Less than 4 pixels both ways is a click, in pan mode too. BarClicked is sent before
  // MouseReleased.
  if (std::abs(d.x()) < 4 && std::abs(d.y()) < 4) {
    const int bar = BarAt(FDragStart);
    update();
    if (bar >= 0) emit BarClicked(bar);
    emit MouseReleased();
    return;
  }
  if (FPanMode) {
    // The ranges were moved while dragging.
  } else if (d.x() < 0) {
    // Reached before zooming is checked, so an existing zoom can be undone even after zooming was
    // switched off.
    UndoZoom();
  } else if (FZoomEnabled) {
    const QRect plot = PlotArea(rect());
    const QRect r = QRect(FDragStart, end).normalized().intersected(plot);
    // A rectangle of hardly any width or height would give a range close to zero, so it is
    // ignored.
    if (r.width() > 2 && r.height() > 2) {
      // Only the first zoom saves the ranges; a zoom within a zoom must not replace the full view.
      if (!FZoomed) {
        FSavedTime[0] = FTimeMin;
        FSavedTime[1] = FTimeMax;
        FSavedRow[0] = FRowMin;
        FSavedRow[1] = FRowMax;
      }
      // All four new limits are worked out from the old ranges before any is assigned. With 0 to 1
      // shown on a plot at 68 that is 320 wide, a drag from 148 to 228 gives 0.25 to 0.5, which is
      // 06:00 to 12:00.
      const double tSpan = FTimeMax - FTimeMin, rSpan = FRowMax - FRowMin;
      const double t1 = FTimeMin + (r.left() - plot.left()) * tSpan / plot.width();
      const double t2 = FTimeMin + (r.right() - plot.left()) * tSpan / plot.width();
      const double r1 = FRowMin + (r.top() - plot.top()) * rSpan / plot.height();
      const double r2 = FRowMin + (r.bottom() - plot.top()) * rSpan / plot.height();
      FTimeMin = t1;
      FTimeMax = t2;
      FRowMin = r1;
      FRowMax = r2;
      FZoomed = true;
    }
  }
  update();
  emit MouseReleased();
}

}  // namespace kalendor
