#pragma once
// A grid model over a table of the table layer: the rows start at the table's current record
// and are read page by page as the view asks for them, so positioning on a key never reads
// the records before it; earlier rows are read on demand too (FetchEarlier). Each row keeps
// its record's physical position, through which the table is put on a row.
//
// TBTRVGridLayout keeps a grid's column order, widths and hidden columns in an INI file
// section and gives the header a context menu that shows and hides columns.

#include <QAbstractTableModel>
#include <QStringList>
#include <QVector>

class QTableView;

namespace btrv {
class TBTRVTable;
}

class TBTRVGridModel : public QAbstractTableModel {
 public:
  struct TColumn {
    QString Field;
    QString Caption;
  };
  static constexpr int PageRows = 50;

  explicit TBTRVGridModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}
  void SetTable(btrv::TBTRVTable* table, const QVector<TColumn>& columns);

  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(FRows.size()); }
  int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(FColumns.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  bool canFetchMore(const QModelIndex& parent) const override { return !parent.isValid() && !FAtEnd; }
  void fetchMore(const QModelIndex& parent) override;

  // The rows begin anew at the table's current record (none when the table is at its end).
  void Reposition();
  // Reads up to a page of the records before the first row; false when there are none.
  bool FetchEarlier();
  uint32_t RowPosition(int row) const { return row >= 0 && row < FRows.size() ? FRows[row].Position : 0; }
  // Puts the table on the row's record.
  bool GotoRow(int row);

 private:
  struct TRow {
    uint32_t Position = 0;
    QStringList Values;
  };
  TRow ReadCurrent() const;

  btrv::TBTRVTable* FTable = nullptr;
  QVector<TColumn> FColumns;
  QVector<TRow> FRows;
  bool FAtEnd = true;
};

class TBTRVGridLayout {
 public:
  static void Load(QTableView* view, const QString& iniFile, const QString& section);
  static void Save(QTableView* view, const QString& iniFile, const QString& section);
  static void InstallColumnChooser(QTableView* view);
};
