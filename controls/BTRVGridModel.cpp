/*
 * Feeds a QTableView from the cursor of a table. Reading a page moves that cursor, so fetchMore
 * and FetchEarlier note the position first and return to it afterwards. SetTable leaves the model
 * without rows; Reposition then takes the current record as the first row and fetches the page
 * after it. Values are copied as trimmed text when a row is read, so painting does not touch the
 * table. The layout functions keep the header state as Base64 text.
 */
#include "BTRVGridModel.h"

#include <QHeaderView>
#include <QMenu>
#include <QTableView>

#include "BTRVTables.h"
#include "IniFile.h"

void TBTRVGridModel::SetTable(btrv::TBTRVTable* table, const QVector<TColumn>& columns) {
  beginResetModel();
  FTable = table;
  FColumns = columns;
  FRows.clear();
  // Stays true until Reposition finds a record, so canFetchMore offers nothing for a table that
  // was only just set.
  FAtEnd = true;
  endResetModel();
}

QVariant TBTRVGridModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= FRows.size() || index.column() >= FColumns.size()) return {};
  if (role == Qt::DisplayRole) return FRows[index.row()].Values.value(index.column());
  return {};
}

QVariant TBTRVGridModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < FColumns.size())
    return FColumns[section].Caption.isEmpty() ? FColumns[section].Field : FColumns[section].Caption;
  return QAbstractTableModel::headerData(section, orientation, role);
}

TBTRVGridModel::TRow TBTRVGridModel::ReadCurrent() const {
  TRow row;
  row.Position = FTable->GetPosition();
  for (const TColumn& c : FColumns) {
    const btrv::TField* f = FTable->FindField(c.Field);
    // A field that is not found still adds an empty string, so Values keeps the same indexes as
    // FColumns.
    row.Values << (f ? f->AsString().trimmed() : QString());
  }
  return row;
}

void TBTRVGridModel::Reposition() {
  beginResetModel();
  FRows.clear();
  FAtEnd = true;
  if (FTable && FTable->Active() && !FTable->Eof()) {
    FRows.push_back(ReadCurrent());
    FAtEnd = false;
  }
  endResetModel();
  // Outside the reset, because fetchMore announces an insertion of its own.
  if (!FAtEnd) fetchMore({});
}

void TBTRVGridModel::fetchMore(const QModelIndex& parent) {
  if (parent.isValid() || FAtEnd || !FTable || FRows.isEmpty()) return;
  const uint32_t keep = FTable->GetPosition();
  QVector<TRow> page;
  if (FTable->GotoPosition(FRows.back().Position)) {
    for (int i = 0; i < PageRows; ++i) {
      FTable->Next();
      if (FTable->Eof()) break;
      page.push_back(ReadCurrent());
    }
  }
  // With exactly 50 records left this page is full and the flag stays false; the next call reads
  // an empty page and sets it.
  if (page.size() < PageRows) FAtEnd = true;
  if (keep) FTable->GotoPosition(keep);
  if (page.isEmpty()) return;
  beginInsertRows({}, int(FRows.size()), int(FRows.size() + page.size() - 1));
  FRows += page;
  endInsertRows();
}

bool TBTRVGridModel::FetchEarlier() {
  if (!FTable || FRows.isEmpty()) return false;
  const uint32_t keep = FTable->GetPosition();
  QVector<TRow> page;
  if (FTable->GotoPosition(FRows.front().Position)) {
    for (int i = 0; i < PageRows; ++i) {
      FTable->Prior();
      if (FTable->Bof()) break;
      // Prior walks away from the first row, so each record goes to the front and the page ends up
      // in table order.
      page.prepend(ReadCurrent());
    }
  }
  if (keep) FTable->GotoPosition(keep);
  if (page.isEmpty()) return false;
  beginInsertRows({}, 0, int(page.size() - 1));
  FRows = page + FRows;
  endInsertRows();
  return true;
}

bool TBTRVGridModel::GotoRow(int row) {
  const uint32_t pos = RowPosition(row);
  // RowPosition gives 0 for a row out of range, so 0 counts as no record and the table stays where
  // it is.
  return pos && FTable && FTable->GotoPosition(pos);
}

void TBTRVGridLayout::Load(QTableView* view, const QString& iniFile, const QString& section) {
  const TIniFile ini(iniFile);
  const QString state = ini.ReadString(section, QStringLiteral("Header"), QString());
  if (!state.isEmpty()) view->horizontalHeader()->restoreState(QByteArray::fromBase64(state.toLatin1()));
}

void TBTRVGridLayout::Save(QTableView* view, const QString& iniFile, const QString& section) {
  TIniFile ini(iniFile);
  ini.WriteString(section, QStringLiteral("Header"), QString::fromLatin1(view->horizontalHeader()->saveState().toBase64()));
}

void TBTRVGridLayout::InstallColumnChooser(QTableView* view) {
  QHeaderView* header = view->horizontalHeader();
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  header->setSectionsMovable(true);
  QObject::connect(header, &QHeaderView::customContextMenuRequested, view, [view, header](const QPoint& at) {
    QMenu menu(view);
    const int count = view->model() ? view->model()->columnCount() : 0;
    for (int c = 0; c < count; ++c) {
      QAction* a = menu.addAction(view->model()->headerData(c, Qt::Horizontal).toString());
      a->setCheckable(true);
      a->setChecked(!header->isSectionHidden(c));
      // c is the logical column, so the entry still hits its column after the sections were
      // dragged into another order.
      QObject::connect(a, &QAction::toggled, view, [header, c](bool on) { header->setSectionHidden(c, !on); });
    }
    menu.exec(header->mapToGlobal(at));
  });
}
