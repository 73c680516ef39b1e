#pragma once
// The bill-of-materials grid of the services window: a table model over the 199 rows of a
// TZRLMA_RWK (which cells show, which can be edited, what an edit recomputes) and the view
// with its keys, row dragging and the button panel under it. The model works without a
// display; the view only forwards keys and clicks to it and to the window.

#include <QAbstractTableModel>

#include <functional>

#include "ZRBomGridView.h"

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

class TStueckliste : public TZRBomGridView {
  Q_OBJECT

 public:
  explicit TStueckliste(TZRLMA_RWK* bom, QWidget* parent = nullptr);

  TStuecklisteModel* Model() const { return FModel; }
  void SetActiveRow(int row, int column = TStuecklisteModel::cMenge);

  // Dragging a row onto another, answered by the window.
  std::function<void(int from, int to)> OnExchange;

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  int ArmedRow() const override;
  void DisarmRow() override;
  QString HintFor(const QModelIndex& current) const override;

 private:
  TStuecklisteModel* FModel;
  TZRLMA_RWK* FBom;
  int FDragFrom = 0;
};
