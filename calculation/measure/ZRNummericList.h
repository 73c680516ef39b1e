#pragma once
// TZRNummericList: a column of right-aligned numbers, one per row from the top, beside the
// lines of a text (the line numbers and the results of the measurement editor). Painted as
// one widget; rows are as high as the text's lines (RowHeight) so that they stand beside them.
//
// Guarantees: at most 500 rows (more fit: "Anzahl der Zeilen auf 500 begrenzt!" once per
// Recount that hits the limit); rows outside 1..LabelCount are ignored by SetValue. A row
// whose value was never set since ClearValues shows nothing.

#include <QColor>
#include <QString>
#include <QWidget>

#include <vector>

class TZRNummericList : public QWidget {
  Q_OBJECT

 public:
  static constexpr int kMaxRows = 500;
  static constexpr int kLabelWidth = 75;

  explicit TZRNummericList(QWidget* parent = nullptr);

  int LabelCount() const { return FLabelCount; }
  void SetLabelCount(int count);
  QString PictureMask() const { return FMask; }
  void SetPictureMask(const QString& mask);
  QColor BackColor() const { return FBackColor; }
  void SetBackColor(const QColor& color);
  // Height of one row in pixels and the offset of the first row (the text's top margin).
  int RowHeight() const { return FRowHeight; }
  void SetRowHeight(int pixels);
  void SetTopMargin(int pixels);

  // Row 1..LabelCount.
  void SetValue(int row, double value);
  double Value(int row) const;
  bool HasValue(int row) const;
  void ClearValues();
  // Row 0-based among the visible rows; outside 0..LabelCount-1 every row is plain.
  void Highlight(int row);
  int HighlightedRow() const { return FHighlight; }
  // LabelCount from the height: (Height + 8) div RowHeight, at most 500.
  void Recount();
  // The text a row shows by the picture mask ("#######.###": 3 places; "," groups).
  QString RowText(int row) const;
  // Where row 1..LabelCount lies in the widget.
  QRect RowRect(int row) const;

  static const QColor kHighlightColor;  // light yellow 255/255/128

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  struct TRow {
    double Value = 0;
    bool Set = false;
  };
  int FLabelCount = 0;
  QString FMask = QStringLiteral("#,###,###.##");
  QColor FBackColor = Qt::white;
  int FRowHeight = 13;
  int FTopMargin = 0;
  int FHighlight = -1;
  std::vector<TRow> FRows;
};
