#pragma once
// The Gantt chart of the scheduling window: one bar per entry on the rows of the technicians
// over a time axis. The bars cannot be dragged or resized; a drag over the chart from left to
// right zooms into the dragged rectangle (when zooming is on), from right to left undoes the
// zoom; a click finds the bar under the mouse, trying the point itself and 8 pixels to either
// side. A range of length 0 draws the axes without labels' overlap and without a fault.
//
// Rows run from the top (the left axis is inverted): row r of the bars lies at value r, and
// the shown row range is a value range (-2 .. 10 at first).

#include "PeriodRange.h"

#include <QWidget>

class QPainter;

namespace kalendor {

class TGanttChart : public QWidget {
  Q_OBJECT
 public:
  explicit TGanttChart(QWidget* parent = nullptr);

  void SetBars(const QVector<PeriodRange::TBar>& bars, const QStringList& rowLabels);
  const QVector<PeriodRange::TBar>& Bars() const { return FBars; }
  const QStringList& RowLabels() const { return FRowLabels; }
  void ClearBars();

  // The bottom axis: range (day counts), step (days) and label format.
  void SetTimeRange(double min, double max);
  double TimeMin() const { return FTimeMin; }
  double TimeMax() const { return FTimeMax; }
  void SetTimeStep(double step) { FStep = step; update(); }
  double TimeStep() const { return FStep; }
  void SetTimeFormat(const QString& format) { FFormat = format; update(); }
  QString TimeFormat() const { return FFormat; }
  // The left axis: the values shown from the top to the bottom.
  void SetRowRange(double min, double max);
  double RowMin() const { return FRowMin; }
  double RowMax() const { return FRowMax; }
  // Half the bar height in pixels.
  void SetBarSize(int size) { FBarSize = size; update(); }
  int BarSize() const { return FBarSize; }
  // Grid lines of the left axis between the rows instead of through them.
  void SetCentredGrid(bool on) { FCentredGrid = on; update(); }
  bool CentredGrid() const { return FCentredGrid; }
  void SetZoomEnabled(bool on) { FZoomEnabled = on; }
  bool ZoomEnabled() const { return FZoomEnabled; }
  bool Zoomed() const { return FZoomed; }
  // In pan mode a drag moves the shown ranges instead of zooming.
  void SetPanMode(bool on) { FPanMode = on; }
  void UndoZoom();

  // The bar under a point of the widget (the point, then 8 pixels right, then left), -1 when none.
  int BarAt(const QPoint& pos) const;
  // The bar's rectangle in the widget.
  QRect BarRect(int bar) const;
  // The plot area of the widget.
  QRect PlotRect() const { return PlotArea(rect()); }

  // The chart drawn into any painter (print, export) in the rectangle.
  void Render(QPainter& p, const QRect& area) const;

 signals:
  void BarClicked(int bar);
  void MousePressed();
  void MouseReleased();

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;

 private:
  QRect PlotArea(const QRect& area) const;
  double XOf(double t, const QRect& plot) const;
  double YOf(double row, const QRect& plot) const;

  QVector<PeriodRange::TBar> FBars;
  QStringList FRowLabels;
  double FTimeMin = 0, FTimeMax = 1, FStep = 15 / 1440.0;
  QString FFormat = QStringLiteral("hh:nn");
  double FRowMin = -2, FRowMax = 10;
  int FBarSize = 5;
  bool FCentredGrid = false;
  bool FZoomEnabled = true;
  bool FZoomed = false;
  double FSavedTime[2] = {0, 1}, FSavedRow[2] = {-2, 10};
  bool FDragging = false;
  bool FPanMode = false;
  QPoint FPanLast;
  QPoint FDragStart, FDragNow;
};

}  // namespace kalendor
