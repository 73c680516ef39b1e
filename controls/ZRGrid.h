#pragma once
// The grid of the maintenance windows: a tree view over rows of texts, each row known by the
// value of one key field. Multi-selection; a group panel above the header onto which a column
// header is dragged to group the rows by that column (double click on the panel ends the
// grouping); sorting by a click on a header (within the groups); incremental search by typing;
// a preview line under each row showing one field; column editors (image combo, spin edit,
// drop-down list) whose changes the window accepts or refuses; a column chooser; automatic
// column widths; the layout (column order, widths, hidden columns, grouping, sorting) kept in
// a section of an INI file; and the shared context menu of the maintenance grids with their
// exports.
//
// Selection order and export rows run without a display: grid order is the order of the rows
// as shown, group by group.

#include <QHash>
#include <QMenu>
#include <QPair>
#include <QPersistentModelIndex>
#include <QRect>
#include <QPointer>
#include <QAbstractItemModel>
#include <QColor>
#include <QStringList>
#include <QTreeView>
#include <QVector>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class TZRGridModel;
namespace report {
class TPageStore;
}  // namespace report

// What a printed grid carries besides its rows: the title on the first page, the page header's
// left part, the footer's two parts and the time stamp of the header's right part (beside
// "Seite n von m").
struct TZRGridPrintSetup {
  QString Title, HeaderLeft, FooterLeft, FooterRight;
  QString Printed;  // "dd.mm.yy  hh:nn"
  bool SelectedOnly = false;  // only the selected rows (and their group lines)
  double PageWidth = 2970, PageLength = 2100;  // 0.1 mm; A4 landscape unless the page setup says else
};
class QListWidget;

struct TZRGridColumn {
  enum TEditor { None, ImageCombo, Spin, DropDown, Text };  // Text: a line editor
  QString Field;
  QString Caption;
  bool Visible = true;
  TEditor Editor = None;
  bool Bold = false;  // the column's texts in bold
  bool FooterSum = false;  // the footer shows the sum of the column's values
  bool FooterCount = false;  // the footer shows the number of rows (ZRGridFooter.h)
  bool EditRaw = false;    // a Text editor starts with the stored value, not the displayed text
  QStringList Items;  // ImageCombo: the texts of the values 0..n-1
  int Min = 0, Max = 999;  // Spin
  // The displayed text of a stored value; empty: the value itself.
  std::function<QString(const QString&)> Display;

  static TZRGridColumn Of(const QString& field, const QString& caption, bool visible = true) {
    TZRGridColumn c;
    c.Field = field;
    c.Caption = caption;
    c.Visible = visible;
    return c;
  }
};

class TZRGrid;

// The view with the preview line painted under each row.
class TZRGridView : public QTreeView {
  Q_OBJECT
 public:
  explicit TZRGridView(TZRGrid* grid);

 protected:
  void drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  TZRGrid* FGrid;
};

class TZRGrid : public QWidget {
  Q_OBJECT

 public:
  explicit TZRGrid(QWidget* parent = nullptr);
  ~TZRGrid() override;

  void SetColumns(const QVector<TZRGridColumn>& columns, const QString& keyField);
  const QVector<TZRGridColumn>& Columns() const { return FColumns; }
  int ColumnOf(const QString& field) const;
  // The texts of a drop-down or image-combo column's list.
  void SetColumnItems(int column, const QStringList& items) {
    if (column >= 0 && column < FColumns.size()) FColumns[column].Items = items;
  }

  // The rows: values in column order. The selection and the current row stay on their keys.
  void SetRows(const QVector<QStringList>& rows);
  int RowCount() const { return int(FRows.size()); }
  QString Value(const QString& key, const QString& field) const;
  void SetValue(const QString& key, const QString& field, const QString& value);
  // The row's values, empty when there is no such row.
  QStringList RowValues(const QString& key) const;

  // Grouping by one column (-1: none), sorting by one column.
  void GroupBy(int column);
  int GroupColumn() const { return FGroupColumn; }
  void SortBy(int column, Qt::SortOrder order);
  int SortColumn() const { return FSortColumn; }
  void ExpandAll();
  void CollapseAll();

  // The key of each entry row in grid order (through the groups) and whether it is selected.
  QVector<QPair<QString, bool>> RowsInOrder() const;
  QStringList SelectedKeys() const;
  int SelectedCount() const { return int(SelectedKeys().size()); }
  QString CurrentKey() const;
  void SetCurrentKey(const QString& key, bool select = true);
  void SelectKeys(const QStringList& keys);
  // The index of the key among the entry rows in grid order, -1 when none; and the key at one.
  int OrderOf(const QString& key) const;
  QString KeyAt(int order) const;
  // The model index of an entry row (column 0), for clicks on its rectangle.
  QModelIndex IndexOf(const QString& key) const;

  // The export: captions of the shown columns in their order and the displayed texts of the
  // selected (or all) entry rows in grid order.
  QVector<QStringList> ExportRows(bool all, QStringList& captions) const;

  // The preview line: the field shown under each row (at most PreviewLength characters).
  void SetPreviewField(const QString& field, int length = 15);
  void SetPreviewShown(bool on);
  bool PreviewShown() const { return FPreview; }
  QString PreviewText(const QModelIndex& index) const;

  void SetAutoWidth(bool on);
  bool AutoWidth() const { return FAutoWidth; }
  // The column chooser ("&Spalteneditor"), shown or hidden.
  void SetColumnChooserShown(bool on);
  bool ColumnChooserShown() const;
  void SetColumnVisible(int column, bool on);

  // Whether the column editors may open (off in view-only mode, or until the grid has rows).
  void SetColumnEditable(int column, bool on);
  void SetReadOnly(bool on);
  bool ReadOnly() const { return FReadOnly; }

  void LoadLayout(const QString& iniFile, const QString& section);
  void SaveLayout(const QString& iniFile, const QString& section) const;

  // The shared context menu: "Ansicht &öffnen", "Ansicht &schliessen", "&Spalteneditor",
  // "Automatische Tabellenbreite ein/aus", the inactive "Speichern als" and the exports; the
  // window adds its own items (before the exports).
  struct TExportItem {
    QString Caption;
    QString Format;  // "html", "xlsx", "text", "xml"
    bool SelectedOnly = false;
  };
  void SetExportItems(const QVector<TExportItem>& items);
  QMenu* ContextMenu() const { return FMenu; }
  QAction* MenuAction(const QString& text) const;
  // A window's own item, put before the exports.
  QAction* InsertMenuAction(const QString& text);
  // The menu opens on a right click on a row (not on the header).
  std::function<void()> OnAboutToShowMenu;
  std::function<void(const TExportItem&)> OnExport;

  // A column editor's value; false refuses it (the row keeps its value).
  std::function<bool(const QString& key, const QString& field, const QString& value)> OnCellEdited;
  std::function<void()> OnSelectionChanged, OnCurrentChanged, OnClicked;
  // A double click on a row that opens no column editor (entry or group row).
  std::function<void()> OnDoubleClicked;
  std::function<bool(QKeyEvent*)> OnKey;
  // The text colour of an entry row's cell (selected or not); an invalid colour: the style's.
  std::function<QColor(const QString& key, int column, bool selected)> OnCellTextColor;

  // A cell's background (invalid: the grid's own), asked whenever the rows are built.
  std::function<QColor(const QString& key, int column)> CellBackground;
  void RefreshBackgrounds();

  // The footer under the rows: the sums of the columns marked FooterSum (formatted by the
  // column's Display) and the row count under those marked FooterCount, each under its column.
  // Hidden while no column has a summary. The print puts them under the last printed row, over
  // the printed rows.
  QWidget* Footer() const { return FFooter; }
  QString FooterText(int column) const;
  // Rows grow to their whole (multi-line) content while on; else one line each.
  void SetAutoRowHeight(bool on);
  bool AutoRowHeight() const { return FAutoRowHeight; }

  TZRGridView* View() const { return FView; }
  QLabel* GroupPanel() const { return FGroupPanel; }
  void SetBaseColor(const QColor& color);

  // ---- bands, filter row, header lines (the banded grids: the contract overview) ----
  // A band is a caption row over its columns (indexes into Columns()); a hidden band hides its
  // columns. Columns outside every band stand under no caption.
  struct TBand {
    QString Caption;
    QVector<int> Columns;
    bool Visible = true;
  };
  void SetBands(const QVector<TBand>& bands);
  const QVector<TBand>& Bands() const { return FBands; }
  void SetBandVisible(int band, bool on);
  void SetBandsShown(bool on);
  bool BandsShown() const { return FBandsShown; }
  QWidget* BandHeader() const { return FBandHeader; }
  // The shown bands' captions and their places in BandHeader().
  QVector<QPair<QString, QRect>> BandSpans() const;
  void SetHeaderShown(bool on);
  bool HeaderShown() const;
  void SetGroupPanelShown(bool on);
  bool GroupPanelShown() const { return FGroupPanelShown; }
  // The filter row: only rows whose shown texts contain the filter text (case ignored) are
  // listed; OnFilterChanged runs after each change.
  void SetFilterShown(bool on);
  bool FilterShown() const { return FFilterShown; }
  void SetFilterText(const QString& text);
  QString FilterText() const;
  QLineEdit* FilterEdit() const { return FFilterEdit; }
  std::function<void()> OnFilterChanged;
  // The column headers this many text lines high (captions wrap).
  void SetHeaderLines(int lines);
  int HeaderLines() const { return FHeaderLines; }
  // Rows shown at the top level: the rows, or the groups when the grid is grouped.
  int TopLevelRowCount() const;
  // Whole rows selected one at a time, nothing edited.
  void SetRowSelectOnly();
  // The rows as shown (filter, grouping, order, shown columns) on A4 landscape pages of the
  // report engine's page store: margins 12.7 mm, header and footer 6.35 mm from the edge, the
  // title in Times New Roman 14 bold, everything else in Tahoma 8; bands, column headers and
  // grid lines printed; the footer summaries after the last row. The number of pages.
  int PrintPages(report::TPageStore& store, const TZRGridPrintSetup& setup) const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class TZRGridView;
  friend class TZRGridDelegate;
  friend class TZRGridModel;
  struct TRow {
    QString Key;
    QStringList Values;
  };
  QString DisplayText(int column, const QString& value) const;
  void Rebuild();
  bool AnyLineBreak() const;  // a shown text of more than one line
  void SortRows();
  void FitWidths();
  void UpdateGroupPanel();
  void UpdateFooter();
  void ShowMenu(const QPoint& pos);
  int RowIndexOfKey(const QString& key) const;
  QModelIndex IndexOfKey(const QString& key) const;  // IndexOf without the pending scroll
  void ScrollToCurrent() const;                       // the scroll SetCurrentKey left pending
  void ConnectSelection();

  TZRGridView* FView;
  TZRGridModel* FModel;
  QLabel* FGroupPanel;
  QWidget* FFooter = nullptr;
  QVector<QLabel*> FFooterLabels;
  bool FAutoRowHeight = true;
  QMenu* FMenu;
  QListWidget* FChooser = nullptr;
  QVector<TZRGridColumn> FColumns;
  QVector<bool> FEditable;
  QVector<TRow> FRows;
  mutable QHash<QString, int> FRowOfKey;  // made on the first question after a refill
  mutable bool FRowOfKeyStale = true;
  bool FHiddenApplied = false;
  mutable bool FScrollPending = false;  // the view's hidden columns follow FColumns' Visible
  // The rows as shown: indexes into FRows in grid order (filtered), the groups as runs of them,
  // each row's place among the shown ones (-1: filtered out), and the cell backgrounds taken
  // when the rows are built (rows x columns; empty without CellBackground).
  struct TGroup {
    int First = 0, Count = 0;
    QString Text;
  };
  QVector<int> FShown;
  QVector<TGroup> FGroups;
  QVector<int> FGroupOfShown;
  QVector<int> FPlace;
  // Per shown place: whether its row is selected (empty when nothing is).
  std::vector<char> SelectedPlaces() const;
  QVector<QColor> FBackgrounds;
  QModelIndex IndexOfPlace(int place, int column) const;
  QPointer<QItemSelectionModel> FConnectedSelection;
  QVector<TExportItem> FExports;
  QList<QAction*> FExportActions;
  QAction* FExportSeparator = nullptr;
  int FKeyColumn = -1;
  int FGroupColumn = -1;
  int FSortColumn = -1;
  Qt::SortOrder FSortOrder = Qt::AscendingOrder;
  int FPreviewColumn = -1;
  int FPreviewLength = 15;
  bool FPreview = false;
  bool FAutoWidth = false;
  bool FReadOnly = false;
  bool FRebuilding = false;
  int FDragSection = -1;
  QPoint FDragStart;
  QVector<TBand> FBands;
  QWidget* FBandHeader = nullptr;
  QLineEdit* FFilterEdit = nullptr;
  QWidget* FFilterRow = nullptr;
  bool FBandsShown = true, FGroupPanelShown = true, FFilterShown = false;
  int FHeaderLines = 1;
  void ApplyBandVisibility();
  friend class TZRGridBandHeader;
};
