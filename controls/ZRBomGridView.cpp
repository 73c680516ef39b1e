/*
 * Extends a Qt table view so that its window hears of grid keys, focus changes and cell changes
 * through callbacks. Focus leaves the grid in two ways, from the view itself through focusOutEvent
 * or from a cell editor through the application's focusChanged signal, and both store the reason
 * before calling OnLeaveGrid. Derived grids hook in through GridKey, HintFor, ArmedRow and
 * DisarmRow.
 */
#include "ZRBomGridView.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>

TZRBomGridView::TZRBomGridView(QWidget* parent) : QTableView(parent) {
  setSelectionMode(QAbstractItemView::SingleSelection);
  setTabKeyNavigation(true);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // A cell editor that loses the focus to a control outside the grid leaves the grid too: the
  // view itself had no focus to lose then.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
    if (!old || old == this || !isAncestorOf(old)) return;
    if (now && (now == this || isAncestorOf(now))) return;
    // The signal carries no reason, so one is derived: no new focus widget, or one in another
    // window, counts as a window change, the rest as a mouse click.
    FLeaveReason = !now || now->window() != window() ? Qt::ActiveWindowFocusReason : Qt::MouseFocusReason;
    if (OnLeaveGrid) OnLeaveGrid();
  });
}

int TZRBomGridView::ActiveRow() const {
  const QModelIndex i = currentIndex();
  return i.isValid() ? i.row() + 1 : 0;
}

void TZRBomGridView::SetFixedSizes(const std::function<int(int)>& width, int columns, int rowHeight) {
  for (int c = 0; c < columns; ++c) setColumnWidth(c, width(c));
  if (rowHeight > 0) {
    verticalHeader()->setMinimumSectionSize(rowHeight);
    verticalHeader()->setDefaultSectionSize(rowHeight);
  }
}

bool TZRBomGridView::GridKey(QKeyEvent*) { return false; }

QString TZRBomGridView::HintFor(const QModelIndex&) const { return {}; }

void TZRBomGridView::keyPressEvent(QKeyEvent* e) {
  if (state() != QAbstractItemView::EditingState) {
    if (GridKey(e)) {
      e->accept();
      return;
    }
    auto call = [&](const std::function<void()>& f) {
      // The key is consumed even when the keys are inactive or no callback is set, so Escape does
      // not travel on to the window.
      if (Active() && f) f();
      e->accept();
    };
    switch (e->key()) {
      case Qt::Key_Escape: return call(OnEscape);
      case Qt::Key_Insert: return call(OnInsert);
      case Qt::Key_Delete: return call(OnDelete);
      case Qt::Key_F2: return call(OnAssign);
      case Qt::Key_F3: return call(OnSupplierPrices);
      case Qt::Key_Return:
      case Qt::Key_Enter: {
        // Enter moves like the arrow keys.
        QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
        // Calling the base handler directly keeps the made-up key from going through GridKey
        // again.
        QTableView::keyPressEvent(&down);
        return;
      }
      default: break;
    }
  }
  QTableView::keyPressEvent(e);
}

void TZRBomGridView::focusInEvent(QFocusEvent* e) {
  QTableView::focusInEvent(e);
  // Focus coming back from a closed cell editor (given without a reason) is no new entering.
  if (e->reason() != Qt::OtherFocusReason && OnEnterGrid) OnEnterGrid();
}

void TZRBomGridView::focusOutEvent(QFocusEvent* e) {
  QTableView::focusOutEvent(e);
  QWidget* now = QApplication::focusWidget();
  if (now && now != this && isAncestorOf(now)) return;  // a cell editor took it
  FLeaveReason = e->reason();
  if (OnLeaveGrid) OnLeaveGrid();
}

void TZRBomGridView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  // A move within the row keeps it armed.
  if (previous.isValid() && current.row() != previous.row() && ArmedRow() != 0) {
    DisarmRow();
    viewport()->update();
  }
  if (OnHint) OnHint(HintFor(current));
}
