#pragma once
// The bill-of-materials grid of the calculation window: a table model over the 199 lines of the
// position's TKalkStueckliste at the window's level (which cell shows what, which may be typed
// into, what an edit recomputes and copies to the levels). The model needs no display; an edit
// takes the bill of materials' share out of the position before and puts it back after through
// the share hook, so the position's costs follow every change at once.

#include <QAbstractTableModel>
#include <QStringList>

#include <functional>

#include "KalkStklFill.h"
#include "ZRBomGridView.h"

class TKalkStklModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  static constexpr int kColumns = TKalkStklFill::cColumnCount;

  explicit TKalkStklModel(TKalkStueckliste* stk, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role) override;

  void SetList(TKalkStueckliste* stk);
  void SetLevel(int level);
  int Level() const { return FEbene; }
  void SetSwitches(const TKalkStklSwitches& s) { FSwitches = s; }
  const TKalkStklSwitches& Switches() const { return FSwitches; }
  // The grid does nothing in calculation-only mode.
  void SetInactive(bool on) { FInactive = on; }
  // The wage cell was entered: its price is kept for a refused 0.
  void RememberWage(int row);
  // The unit of a line set by a digit key or the unit menu (cut to 5).
  void SetUnit(int row, const QString& unit);

  // The rows changed outside the model (fill, insert, delete, import).
  void Reset();
  void RowChanged(int row);
  static QString Heading(int column);
  static int ColumnWidth(int column);
  static constexpr int kRowHeight = 20;
  // Largest length a text cell takes, 0 for number cells.
  static int MaxLength(int column);

  // Runs with '-' before and '+' after every edit, for each level the edit touches.
  std::function<void(QChar sign, int level)> OnShare;
  // A German message of the edit rules (a refused wage cell, a refused 0 wage).
  std::function<void(const QString&)> OnMessage;

 private:
  TKalkStueckliste* FStk;
  int FEbene = 1;
  TKalkStklSwitches FSwitches;
  bool FInactive = false;
  double FRememberedWage = 0;
  int FRememberedRow = 0;
};

// The grid itself: fixed rows and columns, the keys of the calculation window (F5 on the kind
// cell, digits on the unit cell), the unit menu on the right mouse button, Ctrl + click putting
// the line's number on the clipboard, and editors that follow the column's rules.
class TKalkStklGrid : public TZRBomGridView {
  Q_OBJECT

 public:
  explicit TKalkStklGrid(TKalkStueckliste* stk, QWidget* parent = nullptr);

  TKalkStklModel* Model() const { return FModel; }
  void SetActiveRow(int row, int column = TKalkStklFill::cMenge);
  int ActiveColumn() const;
  // The company units EM1..EM10.
  QStringList Units;
  // F5 on the kind cell.
  std::function<void()> OnManualLine;
  // A cell editor opens / closes (the window's buttons are disabled meanwhile).
  std::function<void(bool editing)> OnEditing;
  // The unit menu opens here (tests read it); null outside.
  class QMenu* UnitMenu() const { return FUnitMenu; }

  // Ends a running cell edit, keeping its value.
  void EndEdit();

 protected:
  bool GridKey(QKeyEvent* e) override;
  int ArmedRow() const override;
  void DisarmRow() override;
  QString HintFor(const QModelIndex& current) const override;
  void mousePressEvent(QMouseEvent* e) override;
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TKalkStklDelegate;
  void TakeUnitDigit(int row, int digit);
  TKalkStklModel* FModel;
  TKalkStueckliste* FStk;
  class QMenu* FUnitMenu = nullptr;
};
