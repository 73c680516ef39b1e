#pragma once
// Paints a list line's tab-separated pieces at the list's tab stops (dialog units, a quarter
// of the font's average character width), as the browse list and the fragment result list do.

#include <QStyledItemDelegate>
#include <QVector>

class TTabDelegate : public QStyledItemDelegate {
 public:
  explicit TTabDelegate(QObject* parent) : QStyledItemDelegate(parent) {}
  QVector<int> Stops;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};
