/*
 * Paints a list line in two passes: the style draws the item without text, then the tab-separated
 * pieces are drawn at the positions given by BTRList::TabPositions. For measuring, LinesCutAtEdge
 * switches on a shortcut that reuses one cached height for plain Latin-1 lines and leaves other
 * text to the base class.
 */
#include "TabDelegate.h"

#include <QApplication>
#include <QPainter>

#include "BTRListLogic.h"

namespace {

// Text that one font of the list draws on one line: no line breaks or other control
// characters (tabs are the pieces' separators), nothing outside Latin-1.
bool IsPlainLine(const QString& text) {
  if (text.isEmpty()) return false;
  for (const QChar c : text)
    if (c.unicode() > 0xFF || (c.unicode() < 0x20 && c != QLatin1Char('\t'))) return false;
  return true;
}

}  // namespace

QSize TTabDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  if (!LinesCutAtEdge) return QStyledItemDelegate::sizeHint(option, index);
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  // Characters outside Latin-1 may come from a substitute font with a different height, so such a
  // line is really measured. The width stays 0 either way.
  if (!IsPlainLine(opt.text)) return {0, QStyledItemDelegate::sizeHint(option, index).height()};
  return {0, PlainLineHeight(opt)};
}

int TTabDelegate::PlainLineHeight(const QStyleOptionViewItem& option) const {
  const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
  // The height is measured again when style or font differs from the last call; -1 means not
  // measured yet.
  if (FPlainHeight < 0 || FPlainStyle != style || FPlainFont != option.font) {
    QStyleOptionViewItem opt = option;
    opt.features |= QStyleOptionViewItem::HasDisplay;
    opt.text = QStringLiteral("Xg");
    FPlainHeight = style->sizeFromContents(QStyle::CT_ItemViewItem, &opt, QSize(), opt.widget).height();
    FPlainStyle = style;
    FPlainFont = option.font;
  }
  return FPlainHeight;
}

void TTabDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  QStyleOptionViewItem opt = option;
  initStyleOption(&opt, index);
  const QString text = opt.text;
  // Without this the style would draw the whole text too, underneath the pieces.
  opt.text.clear();
  const QWidget* w = opt.widget;
  QStyle* style = w ? w->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);
  const QStringList pieces = text.split(QLatin1Char('\t'));
  const QFontMetrics fm(opt.font);
  QVector<int> widths;
  widths.reserve(pieces.size());
  for (const QString& p : pieces) widths.append(fm.horizontalAdvance(p));
  // Dialog units: a quarter of the font's average character width.
  const double unit = fm.averageCharWidth() / 4.0;
  // With an average character width of 6 the unit is 1.5 pixels. The loop below reads pos[i] for
  // each piece, so the result needs at least one entry per piece.
  const QVector<int> pos = BTRList::TabPositions(widths, Stops, unit);
  painter->save();
  painter->setPen(opt.palette.color(opt.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                       : QPalette::Text));
  const QRect r = opt.rect.adjusted(2, 0, -2, 0);
  for (int i = 0; i < pieces.size(); ++i) {
    // A piece is clipped where the next begins, and the last at the right edge. With r.left() at 2
    // and positions 0 and 60, the first cell starts at 2 and is 60 wide.
    const int right = i + 1 < pos.size() ? r.left() + pos[i + 1] : r.right();
    QRect cell(r.left() + pos[i], r.top(), std::max(0, right - (r.left() + pos[i])), r.height());
    painter->drawText(cell, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, pieces[i]);
  }
  painter->restore();
}
