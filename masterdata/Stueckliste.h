#pragma once
// The bill-of-materials grid of the services window: a table model over the 199 rows of a
// TZRLMA_RWK (which cells show, which can be edited, what an edit recomputes) and the view
// with its keys, row dragging and the button panel under it. The model works without a
// display; the view only forwards keys and clicks to it and to the window.

#include <QAbstractTableModel>
#include <QTableView>

#include <functional>

class QToolButton;
class TZRLMA_RWK;

class TStuecklisteModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kColumns = 13;
  enum Column { cNr0 = 0, cArt, cNr, cBez, cMenge, cFaktor, cEP, cGP, cLohn, cMat, cFrm, cGer, cSon };

  explicit TStuecklisteModel(TZRLMA_RWK* bom, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  // Whether a cell (table row 1..199, column 0..12) may be typed into.
  bool Editable(int row, int column) const;
  void SetReadOnly(bool on);
  bool ReadOnly() const { return FReadOnly; }
  // The rows changed outside the model (read, insert, delete, resolve).
  void Reset();
  static QString Heading(int column);
  static int ColumnWidth(int column);

 signals:
  // A cell edit changed the list; the window rolls the values up.
  void ListEdited();

 private:
  TZRLMA_RWK* FBom;
  bool FReadOnly = false;
};

class TStueckliste : public QTableView {
  Q_OBJECT

 public:
  explicit TStueckliste(TZRLMA_RWK* bom, QWidget* parent = nullptr);

  TStuecklisteModel* Model() const { return FModel; }
  // The table row (1..199) of the current cell, 0 when none.
  int ActiveRow() const;
  void SetActiveRow(int row, int column = TStuecklisteModel::cMenge);

  // Keys and buttons of the grid, answered by the window.
  std::function<void()> OnEscape, OnInsert, OnDelete, OnAssign, OnSupplierPrices;
  std::function<void(int from, int to)> OnExchange;
  std::function<void()> OnEnterGrid, OnLeaveGrid;
  std::function<void(const QString& hint)> OnHint;
  // Whether the grid keys act (not while the window is read-only).
  std::function<bool()> KeysActive;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  TStuecklisteModel* FModel;
  TZRLMA_RWK* FBom;
  int FDragFrom = 0;
};
