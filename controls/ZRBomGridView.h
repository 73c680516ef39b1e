#pragma once
// The common part of the two bill-of-materials grids (the services window's and the calculation
// window's): the grid keys handed to the window as callbacks, Enter moving like an arrow key,
// entering and leaving the grid (a cell editor taking the focus is neither), the hint of the
// current cell, and the row armed for deleting, which is disarmed as soon as the cursor leaves
// its row. What a row holds and which keys a grid adds are the derived grid's.

#include <QTableView>

#include <functional>

class TZRBomGridView : public QTableView {
  Q_OBJECT

 public:
  explicit TZRBomGridView(QWidget* parent = nullptr);

  // The table row (1..n) of the current cell, 0 when none.
  int ActiveRow() const;

  // Keys of the grid, answered by the window.
  std::function<void()> OnEscape, OnInsert, OnDelete, OnAssign, OnSupplierPrices;
  std::function<void()> OnEnterGrid, OnLeaveGrid;
  std::function<void(const QString& hint)> OnHint;
  // Whether the grid keys act (e.g. not while the window is read-only).
  std::function<bool()> KeysActive;
  // Why the grid lost the focus last (another window, a popup, a click elsewhere).
  Qt::FocusReason LastLeaveReason() const { return FLeaveReason; }

 protected:
  bool Active() const { return !KeysActive || KeysActive(); }
  // A key of the derived grid outside a cell edit, asked before the common ones; true when taken.
  virtual bool GridKey(QKeyEvent* e);
  // The row armed for deleting (0 none) and its disarming.
  virtual int ArmedRow() const { return 0; }
  virtual void DisarmRow() {}
  // The hint of a cell; called on every cell change.
  virtual QString HintFor(const QModelIndex& current) const;
  // The grid has fixed rows and columns of these sizes.
  void SetFixedSizes(const std::function<int(int column)>& width, int columns, int rowHeight);

  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  Qt::FocusReason FLeaveReason = Qt::OtherFocusReason;
};
