#pragma once
// The bill-of-materials grid of the calculation window: a table model over the 199 lines of the
// position's TKalkStueckliste at the window's level (which cell shows what, which may be typed
// into, what an edit recomputes and copies to the levels). The model needs no display; an edit
// takes the bill of materials' share out of the position before and puts it back after through
// the share hook, so the position's costs follow every change at once.

#include <QAbstractTableModel>

#include <functional>

#include "KalkStklFill.h"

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
