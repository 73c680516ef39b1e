#pragma once
// Paints a list line's tab-separated pieces at the list's tab stops (dialog units, a quarter
// of the font's average character width), as the browse list and the fragment result list do.

#include <QFont>
#include <QStyledItemDelegate>
#include <QVector>

class TTabDelegate : public QStyledItemDelegate {
 public:
  explicit TTabDelegate(QObject* parent) : QStyledItemDelegate(parent) {}
  QVector<int> Stops;
  // Set by a list that never scrolls sideways: its lines are cut off at its edge, so a line
  // needs no width of its own (the list gives it its width) and is measured by its height alone.
  bool LinesCutAtEdge = false;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  // The height of a line of Latin-1 text in the option's font and style.
  int PlainLineHeight(const QStyleOptionViewItem& option) const;

 private:
  // Measuring a line lays out all of its text. One line of Latin-1 text is as high as any other
  // in the same font and style, so that height is measured once, on a short text.
  mutable int FPlainHeight = -1;
  mutable QFont FPlainFont;
  mutable const QStyle* FPlainStyle = nullptr;
};
