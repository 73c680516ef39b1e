/*
 * Keeps a vector of row values and paints them as one widget, right-aligned and stacked from the
 * top margin. A change of height or row height goes through Recount, which derives how many rows
 * fit and hands the number to SetLabelCount, the one place that resizes the vector. Values and
 * rectangles count rows from 1, the highlight counts from 0.
 */
#include "ZRNummericList.h"

#include <QPainter>
#include <QResizeEvent>

#include "GermanFormat.h"
#include "Messages.h"

const QColor TZRNummericList::kHighlightColor = QColor(255, 255, 128);

TZRNummericList::TZRNummericList(QWidget* parent) : QWidget(parent) {
  setMinimumWidth(20);
  resize(80, 96);
  setAutoFillBackground(false);
}

// Shrinking drops the values of the rows cut off, and rows that come back later are unset until
// SetValue fills them again. A highlight on a vanished row is dropped too.
void TZRNummericList::SetLabelCount(int count) {
  FLabelCount = std::clamp(count, 0, kMaxRows);
  FRows.resize(size_t(FLabelCount));
  if (FHighlight >= FLabelCount) FHighlight = -1;
  update();
}

void TZRNummericList::SetPictureMask(const QString& mask) {
  FMask = mask;
  update();
}

void TZRNummericList::SetBackColor(const QColor& color) {
  FBackColor = color;
  update();
}

void TZRNummericList::SetRowHeight(int pixels) {
  // At least 1, because Recount divides by it.
  FRowHeight = std::max(1, pixels);
  Recount();
}

void TZRNummericList::SetTopMargin(int pixels) {
  FTopMargin = std::max(0, pixels);
  update();
}

void TZRNummericList::SetValue(int row, double value) {
  if (row < 1 || row > FLabelCount) return;
  FRows[size_t(row - 1)] = {value, true};
  update(RowRect(row));
}

double TZRNummericList::Value(int row) const {
  return row >= 1 && row <= FLabelCount ? FRows[size_t(row - 1)].Value : 0;
}

bool TZRNummericList::HasValue(int row) const { return row >= 1 && row <= FLabelCount && FRows[size_t(row - 1)].Set; }

void TZRNummericList::ClearValues() {
  for (TRow& r : FRows) r = TRow{};
  update();
}

void TZRNummericList::Highlight(int row) {
  const int h = (row >= 0 && row < FLabelCount) ? row : -1;
  if (h == FHighlight) return;
  FHighlight = h;
  update();
}

void TZRNummericList::Recount() {
  // The 8 extra pixels admit a last row that is cut off at the bottom: height 92 with rows of 10
  // gives 100 / 10 = 10 rows.
  int count = (height() + 8) / FRowHeight;
  if (count > kMaxRows) {
    count = kMaxRows;
    Messages::ShowInformation(QStringLiteral("Anzahl der Zeilen auf 500 begrenzt!"));
  }
  SetLabelCount(count);
}

QString TZRNummericList::RowText(int row) const {
  if (!HasValue(row)) return QString();
  const int dot = FMask.indexOf(QLatin1Char('.'));
  // Only the dot and the comma of the mask matter: "#######.###" has 11 characters with the dot at
  // index 7, so 11 - 7 - 1 = 3 places.
  const int places = dot < 0 ? 0 : int(FMask.size()) - dot - 1;
  return GermanFormat::FormatFixed(Value(row), places, FMask.contains(QLatin1Char(',')));
}

QRect TZRNummericList::RowRect(int row) const {
  return QRect(0, FTopMargin + (row - 1) * FRowHeight, width(), FRowHeight);
}

void TZRNummericList::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), FBackColor);
  p.setFont(font());
  for (int r = 1; r <= FLabelCount; ++r) {
    const QRect box = RowRect(r);
    if (box.top() > height()) break;
    if (r - 1 == FHighlight) p.fillRect(box, kHighlightColor);
    const QString t = RowText(r);
    if (!t.isEmpty()) p.drawText(box.adjusted(0, 0, -3, 0), Qt::AlignRight | Qt::AlignVCenter, t);
  }
}

void TZRNummericList::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // A change of width alone leaves the rows and their values as they are.
  if (event->size().height() != event->oldSize().height()) Recount();
}
