/*
 * Shows keyed rows of strings in a tree view, with grouping, sorting, a text filter, column bands,
 * a footer and page output. SortRows puts FRows in order, Rebuild derives the shown places, groups
 * and backgrounds from it inside one model reset, and the model answers the view from those lists.
 * FShown leads from a place to its row, FPlace from a row to its place, and FGroups cuts the
 * places into runs. They hold plain indexes, so reordering FRows must be followed by Rebuild. The
 * reset drops selection and current row, which is why callers such as SetRows note the keys first
 * and restore them afterwards.
 */
#include "ZRGrid.h"

#include "PageStore.h"
#include "ZRGridFooter.h"

#include <QSet>

#include <QApplication>
#include <QComboBox>
#include <QDrag>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <climits>
#include <cstring>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The model answers the key in column 0 alone, so a reader holding another cell goes through
// siblingAtColumn(0) first.
constexpr int kKeyRole = Qt::UserRole + 1;
// True for an entry, false for a group row. Painting, row heights and printing tell the two apart
// by it.
constexpr int kEntryRole = Qt::UserRole + 2;
// The stored text of a cell, where DisplayRole gives the text after DisplayText has translated it.
// Editors and footer sums need the stored one.
constexpr int kValueRole = Qt::UserRole + 3;
// The drag carries the logical column number as decimal text. A format of its own keeps the group
// panel from accepting other drags.
const char* const kColumnMime = "application/x-zrgrid-column";

// A value as it sorts: dates (dd.mm.yyyy) by day, whole numbers by value, everything else as
// text, in that order of kinds. Read by hand into a number where it is one: a grouped and
// sorted refill makes two keys per row, and only texts need a string of their own.
struct TSortKey {
  enum TKind : quint8 { Date, Number, Text } Kind = Text;
  quint8 Sign = 1;   // a number below zero 0, else 1
  quint64 Value = 0;  // the day as yyyymmdd, or the number's magnitude
  QString Lower;
  // Kinds compare by their order in the enum, so dates come before numbers and numbers before
  // texts. Below zero the magnitudes compare the other way round: for -5 and -3 the test is 3 < 5,
  // which puts -5 first.
  bool operator<(const TSortKey& b) const {
    if (Kind != b.Kind) return Kind < b.Kind;
    if (Kind == Text) return Lower < b.Lower;
    if (Sign != b.Sign) return Sign < b.Sign;
    return Sign == 0 ? b.Value < Value : Value < b.Value;
  }
  // Compares just the fields that the kind uses. SortRows asks this to decide whether two rows tie
  // on the group column and the sort column has to decide.
  bool operator==(const TSortKey& b) const {
    return Kind == b.Kind && (Kind == Text ? Lower == b.Lower : Sign == b.Sign && Value == b.Value);
  }
};

TSortKey SortKey(const QString& value) {
  const QStringView v = QStringView(value).trimmed();
  auto digit = [&v](qsizetype i) { return v[i] >= QLatin1Char('0') && v[i] <= QLatin1Char('9'); };
  auto number = [&v](qsizetype from, qsizetype n) {
    quint64 out = 0;
    for (qsizetype i = from; i < from + n; ++i) out = out * 10 + (v[i].unicode() - '0');
    return out;
  };
  TSortKey key;
  // Only the shape is tested, not the calendar. "05.03.2024" becomes 2024 * 10000 + 3 * 100 + 5 =
  // 20240305, so comparing the numbers compares the days.
  if (v.size() == 10 && v[2] == QLatin1Char('.') && v[5] == QLatin1Char('.') && digit(0) && digit(1) && digit(3) &&
      digit(4) && digit(6) && digit(7) && digit(8) && digit(9)) {
    key.Kind = TSortKey::Date;
    key.Value = number(6, 4) * 10000 + number(3, 2) * 100 + number(0, 2);
    return key;
  }
  // A whole number as QString::toLongLong takes it: an optional sign, then digits that fit.
  qsizetype at = 0;
  if (!v.isEmpty() && (v[0] == QLatin1Char('-') || v[0] == QLatin1Char('+'))) at = 1;
  const bool negative = at == 1 && v[0] == QLatin1Char('-');
  // Nineteen digits are the most that cannot overflow the unsigned 64-bit sum below; a longer run
  // of digits sorts as text. A lone sign has no digit after it and is text as well.
  bool numeric = at < v.size() && v.size() - at <= 19;
  quint64 n = 0;
  for (qsizetype i = at; numeric && i < v.size(); ++i) {
    // After a character that is no digit the sum is meaningless, but the loop ends there and the
    // test below discards it.
    numeric = digit(i);
    n = n * 10 + quint64(v[i].unicode() - '0');
  }
  // The negative range reaches one further than the positive, as in a signed 64-bit integer.
  if (numeric && n <= quint64(negative ? Q_UINT64_C(9223372036854775808) : Q_UINT64_C(9223372036854775807))) {
    key.Kind = TSortKey::Number;
    // "-0" gets the sign of a positive number, so it equals "0" instead of sorting before it.
    key.Sign = negative && n != 0 ? 0 : 1;
    key.Value = n;
    return key;
  }
  key.Lower = v.toString().toLower();
  return key;
}

bool HasLineBreak(const QString& text) {
  const char16_t* c = reinterpret_cast<const char16_t*>(text.constData());
  const qsizetype n = text.size();
  auto isBreak = [](char16_t u) { return u < 0x20 && (u == u'\n' || u == u'\r'); };
  qsizetype i = 0;
  // Four characters at a time: a word none of whose characters lies below U+0020 holds no
  // line break (the borrow test is exact about whether any does); only such a word is looked
  // at character by character. Every row's texts are asked on each refill.
  for (; i + 4 <= n; i += 4) {
    uint64_t w;
    // Copied instead of read through a cast pointer, because the characters need not be aligned
    // for a 64-bit read.
    std::memcpy(&w, c + i, sizeof w);
    if (((w - 0x0020002000200020ull) & ~w & 0x8000800080008000ull) == 0) continue;
    if (isBreak(c[i]) || isBreak(c[i + 1]) || isBreak(c[i + 2]) || isBreak(c[i + 3])) return true;
  }
  // The last one to three characters, which do not fill a word; for a text shorter than four
  // characters this is the whole test.
  for (; i < n; ++i)
    if (isBreak(c[i])) return true;
  return false;
}

}  // namespace

// The grid's rows as an item model: the texts, fonts and backgrounds are answered from the
// rows when the view asks, so that a refill costs one reset instead of an item per cell.
// Top-level rows are the entries, or the groups when the grid is grouped; an entry under a
// group carries the group's number + 1 as its internal id.
class TZRGridModel : public QAbstractItemModel {
 public:
  explicit TZRGridModel(TZRGrid* grid) : QAbstractItemModel(grid), FGrid(grid) {}

  void BeginReset() { beginResetModel(); }
  // Must follow BeginReset once the grid's lists are complete, since the view may ask for rows as
  // soon as the reset ends. The bold font is derived from the view's font here, so a changed view
  // font reaches bold columns with the next refill.
  void EndReset() {
    FBold = FGrid->FView->font();
    FBold.setBold(true);
    endResetModel();
  }
  void CellChanged(const QModelIndex& at) { emit dataChanged(at, at); }
  // Announces one role for the entries without a reset, which keeps selection, scrolling and open
  // groups. A dataChanged range must lie under a single parent, so a grouped grid sends one range
  // per group. Group rows themselves are not announced.
  void AllChanged(int role) {
    const int columns = columnCount();
    if (columns == 0) return;
    const int top = rowCount();
    if (FGrid->FGroupColumn < 0) {
      if (top > 0) emit dataChanged(index(0, 0), index(top - 1, columns - 1), {role});
      return;
    }
    for (int g = 0; g < top; ++g) {
      const QModelIndex group = index(g, 0);
      const int n = rowCount(group);
      if (n > 0) emit dataChanged(index(0, 0, group), index(n - 1, columns - 1, group), {role});
    }
  }

  // The row of FRows behind an entry index, -1 for a group row.
  int RowOf(const QModelIndex& i) const {
    // The reverse of IndexOfPlace. In a grouped grid the internal id names the group and First
    // turns the row inside it into a place: group First 4 and row 2 give place 6, and FShown[6] is
    // the row. Indexes beyond the lists give -1 instead of reading past them.
    if (!i.isValid()) return -1;
    if (FGrid->FGroupColumn < 0) return i.row() < FGrid->FShown.size() ? FGrid->FShown[i.row()] : -1;
    if (i.internalId() == 0) return -1;
    const int g = int(i.internalId()) - 1;
    if (g >= FGrid->FGroups.size()) return -1;
    const int place = FGrid->FGroups[g].First + i.row();
    return place < FGrid->FShown.size() ? FGrid->FShown[place] : -1;
  }
  // Id 0 alone does not mark a group, because the entries of an ungrouped grid carry it too; the
  // group column has to be asked as well.
  bool IsGroup(const QModelIndex& i) const { return i.isValid() && FGrid->FGroupColumn >= 0 && i.internalId() == 0; }

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
    if (row < 0 || column < 0 || column >= columnCount()) return {};
    if (!parent.isValid()) return row < rowCount() ? createIndex(row, column, quintptr(0)) : QModelIndex();
    // Entries hang under column 0 of a group row and nowhere else, as Qt's tree views expect.
    if (!IsGroup(parent) || parent.column() != 0) return {};
    if (row >= FGrid->FGroups[parent.row()].Count) return {};
    // The stored id is one above the group's row, which leaves 0 free for the top level: entries
    // of group 2 carry 3, and parent() turns that back into row 2.
    return createIndex(row, column, quintptr(parent.row() + 1));
  }
  QModelIndex parent(const QModelIndex& child) const override {
    if (!child.isValid() || child.internalId() == 0) return {};
    return createIndex(int(child.internalId()) - 1, 0, quintptr(0));
  }
  QModelIndex sibling(int row, int column, const QModelIndex& at) const override {
    if (!at.isValid() || column < 0 || column >= columnCount()) return {};
    // Within one row the parent is the same, so the id can be taken over without working out the
    // parent first. Reading a key from another column takes this path.
    if (row == at.row()) return createIndex(row, column, at.internalId());
    return QAbstractItemModel::sibling(row, column, at);
  }
  int rowCount(const QModelIndex& parent = {}) const override {
    if (!parent.isValid())
      return int(FGrid->FGroupColumn >= 0 ? FGrid->FGroups.size() : FGrid->FShown.size());
    if (parent.column() != 0 || !IsGroup(parent)) return 0;
    return FGrid->FGroups[parent.row()].Count;
  }
  int columnCount(const QModelIndex& = {}) const override { return int(FGrid->FColumns.size()); }
  bool hasChildren(const QModelIndex& parent = {}) const override { return rowCount(parent) > 0; }

  // Editable here says only that the column has an editor. The grid's read-only state and
  // SetColumnEditable are checked later, when the delegate is asked to create one.
  Qt::ItemFlags flags(const QModelIndex& i) const override {
    if (!i.isValid()) return Qt::ItemIsDropEnabled;
    if (IsGroup(i)) return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled |
                      Qt::ItemNeverHasChildren;
    if (FGrid->FColumns[i.column()].Editor != TZRGridColumn::None) f |= Qt::ItemIsEditable;
    return f;
  }

  QVariant data(const QModelIndex& i, int role) const override {
    if (!i.isValid()) return {};
    const int c = i.column();
    if (IsGroup(i)) {
      // A group row answers its caption in column 0 alone; Rebuild spans that column over the
      // whole row.
      if (role == kEntryRole) return false;
      if (c == 0 && (role == Qt::DisplayRole || role == Qt::EditRole)) return FGrid->FGroups[i.row()].Text;
      return {};
    }
    const int r = RowOf(i);
    if (r < 0) return {};
    const TZRGrid::TRow& row = FGrid->FRows[r];
    switch (role) {
      case Qt::DisplayRole:
      case Qt::EditRole:
        // QStringList::value gives an empty string past the end, so a row shorter than the columns
        // shows blank cells.
        return FGrid->DisplayText(c, row.Values.value(c));
      case kValueRole:
        return row.Values.value(c);
      case kEntryRole:
        return true;
      case kKeyRole:
        return c == 0 ? QVariant(row.Key) : QVariant();
      case Qt::FontRole:
        return FGrid->FColumns[c].Bold ? QVariant(FBold) : QVariant();
      case Qt::BackgroundRole: {
        // The colours lie row after row, indexed by the row in FRows and not by its place: row 3
        // of a grid with 5 columns has column 2 at 17. Without a CellBackground handler the list
        // is empty and the size test answers for all cells.
        const qsizetype at = qsizetype(r) * FGrid->FColumns.size() + c;
        if (at < FGrid->FBackgrounds.size() && FGrid->FBackgrounds[at].isValid()) return QBrush(FGrid->FBackgrounds[at]);
        return {};
      }
      case Qt::TextAlignmentRole:
        // With previews on, the cell texts move to the top so that the line drawRow paints at the
        // bottom of the row stays free.
        return FGrid->FPreview ? QVariant(int(Qt::AlignLeft | Qt::AlignTop)) : QVariant();
      default:
        return {};
    }
  }
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < FGrid->FColumns.size())
      return FGrid->FColumns[section].Caption;
    return QAbstractItemModel::headerData(section, orientation, role);
  }

 private:
  const TZRGrid* FGrid;
  QFont FBold;
};

// The column editors: the window decides on every change.
class TZRGridDelegate : public QStyledItemDelegate {
 public:
  explicit TZRGridDelegate(TZRGrid* grid) : QStyledItemDelegate(grid), FGrid(grid) {}

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const int c = index.column();
    // Returning no editor is how a cell refuses editing; the edit triggers of the view stay as
    // they are.
    if (FGrid->FReadOnly || c < 0 || c >= FGrid->FColumns.size() || !FGrid->FEditable.value(c)) return nullptr;
    const TZRGridColumn& col = FGrid->FColumns[c];
    switch (col.Editor) {
      case TZRGridColumn::ImageCombo:
      case TZRGridColumn::DropDown: {
        auto* box = new QComboBox(parent);
        box->addItems(col.Items);
        return box;
      }
      case TZRGridColumn::Spin: {
        auto* spin = new QSpinBox(parent);
        spin->setRange(col.Min, col.Max);
        return spin;
      }
      case TZRGridColumn::Text:
        return new QLineEdit(parent);
      case TZRGridColumn::None:
        break;
    }
    return nullptr;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    const QString value = index.data(kValueRole).toString().trimmed();
    const TZRGridColumn& col = FGrid->FColumns[index.column()];
    if (auto* box = qobject_cast<QComboBox*>(editor)) {
      // An ImageCombo column stores the item's number, a DropDown column the item's first word.
      // For the latter a stored "12" selects the entry "12 Lager"; the first match wins, and no
      // match leaves the box without a selection.
      if (col.Editor == TZRGridColumn::ImageCombo) {
        box->setCurrentIndex(value.toInt());
      } else {
        int at = -1;
        for (int i = 0; i < box->count() && at < 0; ++i)
          if (box->itemText(i).section(QLatin1Char(' '), 0, 0) == value) at = i;
        box->setCurrentIndex(at);
      }
    } else if (auto* spin = qobject_cast<QSpinBox*>(editor)) {
      spin->setValue(value.toInt());
    } else if (auto* line = qobject_cast<QLineEdit*>(editor)) {
      // EditRaw decides whether the user edits the stored text or the one shown.
      line->setText(col.EditRaw ? index.data(kValueRole).toString() : index.data(Qt::DisplayRole).toString());
    }
  }
  void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override {
    const TZRGridColumn& col = FGrid->FColumns[index.column()];
    QString value;
    if (auto* box = qobject_cast<QComboBox*>(editor))
      value = col.Editor == TZRGridColumn::ImageCombo ? QString::number(box->currentIndex()) : box->currentText();
    else if (auto* spin = qobject_cast<QSpinBox*>(editor))
      value = QString::number(spin->value());
    else if (auto* line = qobject_cast<QLineEdit*>(editor))
      value = line->text();
    // The change is passed on by key and field name, not by index, so it stays meaningful if the
    // handler refills the rows.
    const QString key = index.siblingAtColumn(0).data(kKeyRole).toString();
    // With a handler set the grid stores nothing itself, whatever the handler answers; the new
    // value appears once the window calls SetValue or refills. Without a handler the grid writes
    // the value at once.
    if (FGrid->OnCellEdited && !FGrid->OnCellEdited(key, col.Field, value)) return;
    if (!FGrid->OnCellEdited) FGrid->SetValue(key, col.Field, value);
  }
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
    QStyledItemDelegate::initStyleOption(option, index);
    if (!FGrid->OnCellTextColor || !index.data(kEntryRole).toBool()) return;
    const QString key = index.siblingAtColumn(0).data(kKeyRole).toString();
    const bool selected = option->state & QStyle::State_Selected;
    const QColor colour = FGrid->OnCellTextColor(key, index.column(), selected);
    if (!colour.isValid()) return;
    // Both roles are set because a selected row paints its text with HighlightedText. The handler
    // is told about the selection and can choose a different colour for it.
    option->palette.setColor(QPalette::Text, colour);
    option->palette.setColor(QPalette::HighlightedText, colour);
  }
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    QSize s = QStyledItemDelegate::sizeHint(option, index);
    // Without automatic height a row is held to one line plus 6. The preview line is added after
    // this cap, or the cap would cut it off: at a font height of 16 the row is at most 22 high,
    // with a preview 40.
    if (!FGrid->FAutoRowHeight) s.setHeight(std::min(s.height(), option.fontMetrics.height() + 6));
    if (FGrid->FPreview && index.data(kEntryRole).toBool()) s.setHeight(s.height() + option.fontMetrics.height() + 2);
    return s;
  }

 private:
  TZRGrid* FGrid;
};

TZRGridView::TZRGridView(TZRGrid* grid) : QTreeView(grid), FGrid(grid) {}

void TZRGridView::drawRow(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // The row is painted first and the preview drawn over its bottom edge, in the extra height that
  // sizeHint reserved. Group rows get an empty text from PreviewText and stop before the drawing.
  QTreeView::drawRow(painter, option, index);
  if (!FGrid->FPreview) return;
  const QString text = FGrid->PreviewText(index);
  if (text.isEmpty()) return;
  const int h = option.fontMetrics.height();
  QRect r(option.rect.left() + indentation(), option.rect.bottom() - h - 1, option.rect.width(), h);
  painter->save();
  painter->setPen(option.palette.color(QPalette::Link));
  painter->drawText(r, Qt::AlignLeft | Qt::AlignVCenter, text);
  painter->restore();
}

void TZRGridView::keyPressEvent(QKeyEvent* e) {
  // A key moves from where the view shows the current row.
  FGrid->ScrollToCurrent();
  // A handler that returns true has used up the key, and the view does not see it.
  if (FGrid->OnKey && FGrid->OnKey(e)) return;
  QTreeView::keyPressEvent(e);
}

// The caption row of the bands: each visible band's caption over the span of its shown
// columns, following the header's widths, order and scrolling.
class TZRGridBandHeader : public QWidget {
 public:
  explicit TZRGridBandHeader(TZRGrid* grid) : QWidget(grid), FGrid(grid) {
    setObjectName(QStringLiteral("BandHeader"));
    setFixedHeight(fontMetrics().height() + 8);
  }
  // The captions with their rectangles (in this widget), for painting and the tests.
  QVector<QPair<QString, QRect>> Spans() const {
    QVector<QPair<QString, QRect>> out;
    QHeaderView* header = FGrid->FView->header();
    // Section positions count from the view's viewport, while the spans are in this widget's
    // coordinates; the offset bridges the two.
    const int offset = FGrid->FView->viewport()->mapTo(FGrid, QPoint(0, 0)).x() - x();
    for (const TZRGrid::TBand& band : FGrid->FBands) {
      if (!band.Visible) continue;
      int left = INT_MAX, right = INT_MIN;
      for (int c : band.Columns) {
        if (c < 0 || c >= FGrid->FColumns.size() || header->isSectionHidden(c)) continue;
        const int x = header->sectionViewportPosition(c);
        // The span runs from the leftmost to the rightmost shown column of the band. If the user
        // moved a foreign column in between, the caption stretches over that one too.
        left = std::min(left, x);
        right = std::max(right, x + header->sectionSize(c));
      }
      // A band with no shown column keeps the extreme start values, left above right, and is
      // dropped here.
      if (left < right) out.push_back({band.Caption, QRect(offset + left, 0, right - left, height())});
    }
    return out;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    for (const auto& [caption, rect] : Spans()) {
      QStyleOptionHeader option;
      option.initFrom(this);
      option.rect = rect;
      option.text = caption;
      option.textAlignment = Qt::AlignCenter;
      style()->drawControl(QStyle::CE_Header, &option, &p, this);
    }
  }

 private:
  TZRGrid* FGrid;
};

TZRGrid::TZRGrid(QWidget* parent) : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  FGroupPanel = new QLabel(this);
  FGroupPanel->setObjectName(QStringLiteral("GroupPanel"));
  FGroupPanel->setAcceptDrops(true);
  FGroupPanel->setFrameShape(QFrame::StyledPanel);
  FGroupPanel->setMinimumHeight(24);
  // The panel is a plain label, so its drops and double-clicks are handled in eventFilter of the
  // grid.
  FGroupPanel->installEventFilter(this);
  layout->addWidget(FGroupPanel);
  FBandHeader = new TZRGridBandHeader(this);
  FBandHeader->hide();
  layout->addWidget(FBandHeader);

  FView = new TZRGridView(this);
  FModel = new TZRGridModel(this);
  FView->setModel(FModel);
  FView->setItemDelegate(new TZRGridDelegate(this));
  FView->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FView->setSelectionBehavior(QAbstractItemView::SelectRows);
  FView->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                         QAbstractItemView::EditKeyPressed);
  FView->setRootIsDecorated(false);
  FView->setUniformRowHeights(false);
  FView->setAllColumnsShowFocus(true);
  FView->header()->setSectionsMovable(true);
  FView->header()->setSectionsClickable(true);
  FView->header()->setSortIndicatorShown(true);
  // Mouse events of a header arrive at its viewport, so a filter on the header itself would not
  // see the start of a column drag.
  FView->header()->viewport()->installEventFilter(this);
  FView->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(FView);
  FFilterRow = new QWidget(this);
  FFilterRow->setObjectName(QStringLiteral("FilterRow"));
  auto* filterLayout = new QHBoxLayout(FFilterRow);
  filterLayout->setContentsMargins(2, 2, 2, 2);
  filterLayout->addWidget(new QLabel(QStringLiteral("Filter:"), FFilterRow));
  FFilterEdit = new QLineEdit(FFilterRow);
  FFilterEdit->setClearButtonEnabled(true);
  filterLayout->addWidget(FFilterEdit, 1);
  FFilterRow->hide();
  layout->addWidget(FFilterRow);
  // Fires for text set by SetFilterText as well as for typing. OnFilterChanged comes after the
  // refill, so a handler already sees the filtered rows.
  connect(FFilterEdit, &QLineEdit::textChanged, this, [this] {
    Rebuild();
    if (OnFilterChanged) OnFilterChanged();
  });
  FFooter = new QWidget(this);
  FFooter->setObjectName(QStringLiteral("Footer"));
  FFooter->setMinimumHeight(QFontMetrics(font()).height() + 6);
  FFooter->hide();
  layout->addWidget(FFooter);
  // The footer labels are placed by hand under their columns, so anything that shifts a column has
  // to move them as well: resizing, reordering and sideways scrolling.
  connect(FView->header(), &QHeaderView::sectionResized, this, &TZRGrid::UpdateFooter);
  connect(FView->header(), &QHeaderView::sectionMoved, this, &TZRGrid::UpdateFooter);
  connect(FView->horizontalScrollBar(), &QScrollBar::valueChanged, this, &TZRGrid::UpdateFooter);
  for (auto signal : {&QHeaderView::sectionResized, &QHeaderView::sectionMoved})
    connect(FView->header(), signal, FBandHeader, qOverload<>(&QWidget::update));
  connect(FView->horizontalScrollBar(), &QScrollBar::valueChanged, FBandHeader, qOverload<>(&QWidget::update));

  // A click on the column already sorted ascending turns it to descending; any other click sorts
  // the clicked column ascending.
  connect(FView->header(), &QHeaderView::sectionClicked, this, [this](int section) {
    SortBy(section, FSortColumn == section && FSortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
  });
  ConnectSelection();
  connect(FView, &QAbstractItemView::clicked, this, [this] {
    if (OnClicked) OnClicked();
  });
  connect(FView, &QAbstractItemView::doubleClicked, this, [this] {
    if (OnDoubleClicked) OnDoubleClicked();
  });
  connect(FView, &QWidget::customContextMenuRequested, this, &TZRGrid::ShowMenu);

  FMenu = new QMenu(this);
  FMenu->addAction(QStringLiteral("Ansicht &öffnen"), this, &TZRGrid::ExpandAll);
  FMenu->addAction(QStringLiteral("Ansicht &schliessen"), this, &TZRGrid::CollapseAll);
  FMenu->addAction(QStringLiteral("&Spalteneditor"), this, [this] { SetColumnChooserShown(!ColumnChooserShown()); });
  FMenu->addAction(QStringLiteral("Automatische Tabellenbreite ein/aus"), this, [this] { SetAutoWidth(!FAutoWidth); });
  // Kept as a mark in the menu: InsertMenuAction puts a window's own entries before it, while the
  // export entries are appended behind the disabled caption below.
  FExportSeparator = FMenu->addSeparator();
  FMenu->addAction(QStringLiteral("Speichern als"))->setEnabled(false);
  UpdateGroupPanel();
}

TZRGrid::~TZRGrid() {
  // The view may still ask the model while the widget goes down, after the rows are gone.
  FView->setModel(nullptr);
}

void TZRGrid::ConnectSelection() {
  // Setting the model anew gives the view a new selection model.
  QItemSelectionModel* sel = FView->selectionModel();
  // Without this test a second call for the same selection model would connect the handlers twice,
  // and each change would be reported twice.
  if (!sel || sel == FConnectedSelection) return;
  FConnectedSelection = sel;
  connect(sel, &QItemSelectionModel::selectionChanged, this, [this] {
    // Changes during Rebuild are not reported, because the lists are half built then. Reselecting
    // the old keys happens after it with the flag off, so that does reach the handler.
    if (!FRebuilding && OnSelectionChanged) OnSelectionChanged();
  });
  connect(sel, &QItemSelectionModel::currentChanged, this, [this] {
    if (!FRebuilding && OnCurrentChanged) OnCurrentChanged();
  });
}

// Belongs before SetRows, which takes the row keys from the key column found here. An unknown key
// field gives -1, and later rows then get empty keys. Editing is allowed again for all columns.
void TZRGrid::SetColumns(const QVector<TZRGridColumn>& columns, const QString& keyField) {
  FColumns = columns;
  FEditable = QVector<bool>(columns.size(), true);
  FKeyColumn = ColumnOf(keyField);
  FHiddenApplied = false;
  Rebuild();
}

// Case does not matter, and with repeated names the first column wins. Callers have to handle -1
// for an unknown field.
int TZRGrid::ColumnOf(const QString& field) const {
  for (int c = 0; c < FColumns.size(); ++c)
    if (FColumns[c].Field.compare(field, Qt::CaseInsensitive) == 0) return c;
  return -1;
}

QString TZRGrid::DisplayText(int column, const QString& value) const {
  const TZRGridColumn& col = FColumns[column];
  // The column's own function comes first, then the item list. With the items "offen" and "zu" a
  // stored "1" shows "zu"; a number outside the list or a text that is no number is shown as
  // stored.
  if (col.Display) return col.Display(value);
  if (col.Editor == TZRGridColumn::ImageCombo) {
    bool ok = false;
    const int i = value.trimmed().toInt(&ok);
    return ok && i >= 0 && i < col.Items.size() ? col.Items[i] : value;
  }
  return value;
}

int TZRGrid::RowIndexOfKey(const QString& key) const {
  // Made on the first question after a refill: a small grid refilled on every focus change of
  // another is mostly never asked.
  if (FRowOfKeyStale) {
    FRowOfKey.clear();
    FRowOfKey.reserve(FRows.size());
    // If a key occurs twice the later row replaces the earlier one in the map, so questions by key
    // reach the last of them.
    for (int i = 0; i < FRows.size(); ++i) FRowOfKey.insert(FRows[i].Key, i);
    FRowOfKeyStale = false;
  }
  return FRowOfKey.value(key, -1);
}

void TZRGrid::SetRows(const QVector<QStringList>& rows) {
  // Read before the rows are cleared, since both calls look up their keys in FRows through the old
  // places.
  const QStringList selected = SelectedKeys();
  const QString current = CurrentKey();
  FRows.clear();
  FRowOfKeyStale = true;
  FRows.reserve(rows.size());
  for (const QStringList& r : rows) FRows.push_back({FKeyColumn >= 0 ? r.value(FKeyColumn).trimmed() : QString(), r});
  SortRows();
  Rebuild();
  SelectKeys(selected);
  // Passing false moves the current row without touching the selection restored just above. A key
  // that is gone from the new rows is skipped.
  if (!current.isEmpty() && RowIndexOfKey(current) >= 0) SetCurrentKey(current, false);
}

QString TZRGrid::Value(const QString& key, const QString& field) const {
  const int r = RowIndexOfKey(key), c = ColumnOf(field);
  return r >= 0 && c >= 0 ? FRows[r].Values.value(c) : QString();
}

QStringList TZRGrid::RowValues(const QString& key) const {
  const int r = RowIndexOfKey(key);
  return r >= 0 ? FRows[r].Values : QStringList();
}

// Changes one cell in place, without a refill. The row is not sorted, grouped or filtered anew, so
// it keeps its place until the next Rebuild even if the new value belongs elsewhere.
void TZRGrid::SetValue(const QString& key, const QString& field, const QString& value) {
  const int r = RowIndexOfKey(key), c = ColumnOf(field);
  if (r < 0 || c < 0) return;
  while (FRows[r].Values.size() <= c) FRows[r].Values << QString();
  FRows[r].Values[c] = value;
  // Uniform heights can only be switched off here. Switching them on again takes a look at all
  // shown rows, which Rebuild does.
  if (FView->uniformRowHeights() && HasLineBreak(DisplayText(c, value))) FView->setUniformRowHeights(false);
  const QModelIndex at = IndexOfKey(key);
  // A row hidden by the filter has no index; its value is stored, but there is no cell to repaint.
  if (!at.isValid()) return;
  FModel->CellChanged(at.siblingAtColumn(c));
  if (FColumns[c].FooterSum) UpdateFooter();
}

void TZRGrid::SortRows() {
  const int group = FGroupColumn, sort = FSortColumn;
  // With neither a group nor a sort column the rows keep the order they have, so ungrouping does
  // not bring back the order in which they were handed in.
  if (group < 0 && sort < 0) return;
  const bool descending = FSortOrder == Qt::DescendingOrder;
  // The sort keys made once per row, not per comparison; the rows' places sorted, then the
  // rows moved once.
  const qsizetype n = FRows.size();
  std::vector<TSortKey> groupKeys(group >= 0 ? size_t(n) : 0), sortKeys(sort >= 0 ? size_t(n) : 0);
  for (qsizetype i = 0; i < n; ++i) {
    if (group >= 0) groupKeys[size_t(i)] = SortKey(FRows[i].Values.value(group));
    if (sort >= 0) sortKeys[size_t(i)] = SortKey(FRows[i].Values.value(sort));
  }
  std::vector<int> order(static_cast<size_t>(n));
  for (qsizetype i = 0; i < n; ++i) order[size_t(i)] = int(i);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    // The group column comes first and runs ascending whatever FSortOrder says; the chosen order
    // applies within a group. Rebuild depends on this, because it forms groups from neighbouring
    // rows.
    if (group >= 0 && !(groupKeys[size_t(a)] == groupKeys[size_t(b)])) return groupKeys[size_t(a)] < groupKeys[size_t(b)];
    if (sort < 0) return false;
    // Descending swaps the operands instead of negating the result. Two equal rows then still
    // compare as not less either way, which stable_sort requires, and they keep their earlier
    // order.
    return descending ? sortKeys[size_t(b)] < sortKeys[size_t(a)] : sortKeys[size_t(a)] < sortKeys[size_t(b)];
  });
  QVector<TRow> sorted;
  sorted.reserve(n);
  // The places are a permutation of the rows, so each row is moved out exactly once.
  for (int r : order) sorted.push_back(std::move(FRows[r]));
  FRows = std::move(sorted);
  FRowOfKeyStale = true;
}

void TZRGrid::Rebuild() {
  FRebuilding = true;
  // Has to come before the first list is changed: until EndReset the view must not rely on indexes
  // that refer to the old lists.
  FModel->BeginReset();
  FRowOfKeyStale = true;
  FShown.clear();
  FGroups.clear();
  FGroupOfShown.clear();
  // Rows that the filter drops keep -1, which IndexOfPlace later turns into an invalid index.
  FPlace.fill(-1, FRows.size());
  FShown.reserve(FRows.size());
  // The filter's text and the shown columns taken once, not per row.
  const QString filter = FFilterEdit ? FFilterEdit->text().trimmed() : QString();
  // Hidden columns are left out, so a row is not kept because of a text the user cannot see. The
  // comparison runs on the displayed text, not the stored one.
  QVector<int> searched;
  if (!filter.isEmpty())
    for (int c = 0; c < FColumns.size(); ++c)
      if (!FView->isColumnHidden(c)) searched << c;
  auto passes = [&](const TRow& row) {
    if (filter.isEmpty()) return true;
    for (int c : searched)
      if (DisplayText(c, row.Values.value(c)).contains(filter, Qt::CaseInsensitive)) return true;
    return false;
  };
  QString groupValue;
  for (int i = 0; i < FRows.size(); ++i) {
    const TRow& row = FRows[i];
    if (!passes(row)) continue;
    if (FGroupColumn >= 0) {
      const QString v = row.Values.value(FGroupColumn).trimmed();
      // A group begins where the value differs from that of the previous shown row; this works
      // because SortRows has put the rows of a group side by side.
      if (FGroups.isEmpty() || v != groupValue) {
        if (!FGroups.isEmpty())
          FGroups.back().Text = FColumns[FGroupColumn].Caption + QStringLiteral(" : ") + DisplayText(FGroupColumn, groupValue) +
                                QStringLiteral(" (%1)").arg(FGroups.back().Count);
        // The group starts at the place the next row will take, with a count of 0. Its caption
        // needs the final count, so it is written when the next group begins, or after the loop
        // for the last one, for example "Ort : Ulm (3)".
        FGroups.push_back({int(FShown.size()), 0, QString()});
        groupValue = v;
      }
      ++FGroups.back().Count;
      FGroupOfShown.push_back(int(FGroups.size()) - 1);
    }
    // Both directions are entered together: FPlace leads from the row to its place, FShown from
    // the place to the row.
    FPlace[i] = int(FShown.size());
    FShown.push_back(i);
  }
  if (!FGroups.isEmpty())
    FGroups.back().Text = FColumns[FGroupColumn].Caption + QStringLiteral(" : ") + DisplayText(FGroupColumn, groupValue) +
                          QStringLiteral(" (%1)").arg(FGroups.back().Count);
  FBackgrounds.clear();
  if (CellBackground) {
    // Sized for all rows, so that a row's number is enough to find its colours. Rows hidden by the
    // filter are not asked for and keep invalid colours.
    FBackgrounds.resize(FRows.size() * FColumns.size());
    for (int r : FShown)
      for (int c = 0; c < FColumns.size(); ++c) FBackgrounds[qsizetype(r) * FColumns.size() + c] = CellBackground(FRows[r].Key, c);
  }
  // Rows of one line each get one height: the view then places a row by its number instead
  // of asking every row above it for its size, which each focus change deep in a long listing
  // and each scroll step did. A text with a line break keeps every row's own height, as do
  // group rows beside entries with a preview line.
  FView->setUniformRowHeights(!(FPreview && FGroupColumn >= 0) && !AnyLineBreak());
  // One reset: the view keeps its header (order, widths, sort mark) and its selection model.
  FModel->EndReset();
  if (FGroupColumn >= 0) {
    // A reset makes the view forget spans and open groups, so both are set again. Groups the user
    // had closed are open after each refill.
    for (int r = 0; r < FGroups.size(); ++r) FView->setFirstColumnSpanned(r, QModelIndex(), true);
    FView->expandAll();
  }
  // The columns' shown state once per set of columns (and after a loaded layout): a refill
  // keeps it, and asking the header after the reset would lay it out at once, on every focus
  // change of another grid that refills this one, instead of once before it is painted.
  if (!FHiddenApplied) {
    for (int c = 0; c < FColumns.size(); ++c)
      if (FView->isColumnHidden(c) == FColumns[c].Visible) FView->setColumnHidden(c, !FColumns[c].Visible);
    FHiddenApplied = true;
  }
  // Must follow the columns' own state, because a hidden band hides columns that are visible on
  // their own account.
  ApplyBandVisibility();
  FView->setRootIsDecorated(FGroupColumn >= 0);
  // Lowered before the widths and the footer are worked out, and before callers restore the
  // selection, so that the handlers hear of those changes again.
  FRebuilding = false;
  if (FAutoWidth) FitWidths();
  UpdateGroupPanel();
  UpdateFooter();
}

bool TZRGrid::AnyLineBreak() const {
  // Item texts of an ImageCombo column stand in for the stored numbers, so they are looked at once
  // per column instead of once per row. Any hit is enough, even in a column that is hidden at the
  // moment.
  for (const TZRGridColumn& col : FColumns)
    if (col.Editor == TZRGridColumn::ImageCombo && std::any_of(col.Items.begin(), col.Items.end(), HasLineBreak)) return true;
  for (int r : FShown) {
    const QStringList& values = FRows[r].Values;
    for (int c = 0; c < values.size(); ++c) {
      if (HasLineBreak(values[c])) return true;
      if (c < FColumns.size() && FColumns[c].Display && HasLineBreak(FColumns[c].Display(values[c]))) return true;
    }
  }
  return false;
}

void TZRGrid::RefreshBackgrounds() {
  if (!CellBackground) return;
  // Colours the shown rows anew without a reset. Rows the filter hides get theirs when a later
  // Rebuild shows them.
  FBackgrounds.resize(FRows.size() * FColumns.size());
  for (int r : FShown)
    for (int c = 0; c < FColumns.size(); ++c) FBackgrounds[qsizetype(r) * FColumns.size() + c] = CellBackground(FRows[r].Key, c);
  FModel->AllChanged(Qt::BackgroundRole);
}

QModelIndex TZRGrid::IndexOfPlace(int place, int column) const {
  if (place < 0 || place >= FShown.size()) return {};
  // Without groups a place is the row number itself. With groups it is counted from the group's
  // first place: place 6 in a group with First 4 is its row 2.
  if (FGroupColumn < 0) return FModel->index(place, column);
  const int g = FGroupOfShown[place];
  return FModel->index(place - FGroups[g].First, column, FModel->index(g, 0));
}

namespace {
TZRFooterKind FooterKindOf(const TZRGridColumn& c) {
  // A column marked for both shows the sum.
  return c.FooterSum ? TZRFooterKind::Sum : c.FooterCount ? TZRFooterKind::Count : TZRFooterKind::None;
}
}  // namespace

QString TZRGrid::FooterText(int column) const {
  if (column < 0 || column >= FColumns.size()) return QString();
  const TZRFooterKind kind = FooterKindOf(FColumns[column]);
  if (kind == TZRFooterKind::None) return QString();
  QStringList values;
  // Runs over all rows, also those the filter hides, while the printed footer takes the printed
  // rows alone. The stored values are summarised, and DisplayText is handed over for turning a
  // value into its shown form.
  for (const TRow& r : FRows) values << r.Values.value(column);
  return ZRGridFooter::Text(kind, values, [this, column](const QString& v) { return DisplayText(column, v); });
}

void TZRGrid::UpdateFooter() {
  bool any = false;
  for (const TZRGridColumn& c : FColumns) any = any || FooterKindOf(c) != TZRFooterKind::None;
  FFooter->setVisible(any);
  if (!any) return;
  // Labels are made when first needed and kept. If a later set of columns is smaller, the surplus
  // ones are hidden by the loop below instead of being deleted.
  while (FFooterLabels.size() < FColumns.size()) {
    auto* l = new QLabel(FFooter);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setFrameShape(QFrame::Panel);
    l->setFrameShadow(QFrame::Sunken);
    FFooterLabels << l;
  }
  const QHeaderView* header = FView->header();
  // The viewport can start to the right of the view's edge, and the header counts its section
  // positions from the viewport.
  const int x0 = FView->viewport()->x();
  for (int c = 0; c < FFooterLabels.size(); ++c) {
    QLabel* l = FFooterLabels[c];
    const bool on = c < FColumns.size() && FooterKindOf(FColumns[c]) != TZRFooterKind::None && !header->isSectionHidden(c);
    l->setVisible(on);
    if (!on) continue;
    l->setText(FooterText(c));
    l->setGeometry(x0 + header->sectionViewportPosition(c), 0, header->sectionSize(c), FFooter->height());
  }
}

void TZRGrid::SetAutoRowHeight(bool on) {
  if (FAutoRowHeight == on) return;
  FAutoRowHeight = on;
  FView->setWordWrap(on);
  const QStringList selected = SelectedKeys();
  const QString current = CurrentKey();
  // The height of each row comes from the delegate, which asks FAutoRowHeight; the reset makes the
  // view ask again.
  Rebuild();
  SelectKeys(selected);
  if (!current.isEmpty()) SetCurrentKey(current, false);
}

// A negative column removes the grouping. There is no early return for an unchanged column,
// because LoadLayout sets FGroupColumn itself and then calls this to get the rows sorted and
// rebuilt.
void TZRGrid::GroupBy(int column) {
  if (column >= FColumns.size()) return;
  const QStringList selected = SelectedKeys();
  FGroupColumn = column;
  SortRows();
  Rebuild();
  SelectKeys(selected);
}

void TZRGrid::SortBy(int column, Qt::SortOrder order) {
  if (column >= FColumns.size()) return;
  const QStringList selected = SelectedKeys();
  const QString current = CurrentKey();
  FSortColumn = column;
  FSortOrder = order;
  // Set by hand because sorting happens in SortRows and not in the view. A click on the header and
  // a sort from a loaded layout thus show the same mark.
  FView->header()->setSortIndicator(column, order);
  SortRows();
  Rebuild();
  SelectKeys(selected);
  if (!current.isEmpty()) SetCurrentKey(current, false);
}

void TZRGrid::ExpandAll() { FView->expandAll(); }
void TZRGrid::CollapseAll() { FView->collapseAll(); }

std::vector<char> TZRGrid::SelectedPlaces() const {
  // The selection's ranges name the rows, so a refill with one selected row does not ask the
  // selection about every row; each row a range touches is asked once whether it is wholly
  // selected (a partly selected row does not count, as the view's own test says).
  std::vector<char> marks;
  const QItemSelectionModel* sel = FView->selectionModel();
  // An empty vector stands for no selection at all; whoever reads the marks by place has to test
  // for that first.
  if (!sel || !sel->hasSelection()) return marks;
  marks.assign(size_t(FShown.size()), 0);
  const QItemSelection selection = sel->selection();
  for (const QItemSelectionRange& range : selection) {
    const QModelIndex parent = range.parent();
    int first = 0;
    if (FGroupColumn >= 0) {
      // In a grouped grid the selected entries lie under a group row. A range at the top level
      // consists of the group rows themselves, which have no place and are passed over.
      if (!FModel->IsGroup(parent) || parent.row() >= FGroups.size()) continue;
      first = FGroups[parent.row()].First;
    } else if (parent.isValid()) {
      continue;
    }
    for (int row = std::max(0, range.top()); row <= range.bottom(); ++row) {
      const int place = first + row;
      if (place >= int(marks.size())) break;
      // While collecting, 0 means not asked yet, 1 wholly selected, 2 asked and not wholly
      // selected. The 2 keeps a row that several ranges touch from being asked again; the loop
      // below reduces the marks to 1 and 0.
      if (marks[size_t(place)] == 0) marks[size_t(place)] = sel->isRowSelected(row, parent) ? 1 : 2;
    }
  }
  for (char& m : marks) m = m == 1;
  return marks;
}

QVector<QPair<QString, bool>> TZRGrid::RowsInOrder() const {
  QVector<QPair<QString, bool>> out;
  out.reserve(FShown.size());
  const std::vector<char> marks = SelectedPlaces();
  for (int p = 0; p < FShown.size(); ++p) out.push_back({FRows[FShown[p]].Key, !marks.empty() && marks[size_t(p)]});
  return out;
}

QStringList TZRGrid::SelectedKeys() const {
  // Asked before every refill: only the selected rows' keys are copied.
  QStringList out;
  const std::vector<char> marks = SelectedPlaces();
  // Runs by place, so the keys come out in the order shown and not in the order they were
  // selected.
  for (size_t p = 0; p < marks.size(); ++p)
    if (marks[p]) out << FRows[FShown[int(p)]].Key;
  return out;
}

QString TZRGrid::CurrentKey() const {
  // A group row as the current row gives -1 and therefore an empty key, the same as no current
  // row.
  const int r = FModel->RowOf(FView->currentIndex());
  return r >= 0 ? FRows[r].Key : QString();
}

QModelIndex TZRGrid::IndexOf(const QString& key) const {
  // Whoever asks for a row's index may ask the view for its place next.
  ScrollToCurrent();
  return IndexOfKey(key);
}

QModelIndex TZRGrid::IndexOfKey(const QString& key) const {
  const int r = RowIndexOfKey(key);
  // A row the filter hides exists but has place -1, so its index is invalid just like that of an
  // unknown key.
  return r >= 0 && r < FPlace.size() ? IndexOfPlace(FPlace[r], 0) : QModelIndex();
}

void TZRGrid::SetCurrentKey(const QString& key, bool select) {
  const QModelIndex i = IndexOfKey(key);
  // An unknown or filtered-out key leaves current row and selection as they are.
  if (!i.isValid()) return;
  // NoUpdate moves the current row alone; with select the row also becomes the entire selection.
  const auto flags = select ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows : QItemSelectionModel::NoUpdate;
  if (!FView->isVisible()) {
    FView->selectionModel()->setCurrentIndex(i, flags);
    FView->scrollTo(i);
    return;
  }
  // A shown view scrolls to its current row once control is back in the event loop, before
  // the next paint: each move of a shown viewport copies its whole picture, and rows made
  // current one after another (a refill keeping its row, a walk over the rows by the window)
  // move it once instead of once each. Asking for the place of a row (IndexOf, a key) scrolls
  // at once.
  const bool autoScroll = FView->hasAutoScroll();
  // Without this the view would scroll by itself as soon as the current row changes, and the
  // postponed scroll would gain nothing.
  FView->setAutoScroll(false);
  FView->selectionModel()->setCurrentIndex(i, flags);
  FView->setAutoScroll(autoScroll);
  // One queued call is enough for several changes, since ScrollToCurrent reads the current row
  // when it runs and not when it was ordered.
  if (FScrollPending) return;
  FScrollPending = true;
  QMetaObject::invokeMethod(this, [this] { ScrollToCurrent(); }, Qt::QueuedConnection);
}

void TZRGrid::ScrollToCurrent() const {
  if (!FScrollPending) return;
  // Cleared before scrolling, so calls triggered by the scroll return at once. If a key press has
  // already done the scroll, the queued call finds the flag down and does nothing.
  FScrollPending = false;
  const QModelIndex c = FView->currentIndex();
  if (c.isValid()) FView->scrollTo(c);
}

void TZRGrid::SelectKeys(const QStringList& keys) {
  QItemSelection selection;
  for (const QString& k : keys) {
    const QModelIndex i = IndexOfKey(k);
    if (i.isValid()) selection.select(i, i.siblingAtColumn(FModel->columnCount() - 1));
  }
  // All rows go into one select call, so the handler hears of one change instead of one per key.
  // The old selection is replaced, and an empty list clears it.
  FView->selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int TZRGrid::OrderOf(const QString& key) const {
  const int r = RowIndexOfKey(key);
  // The place among the shown rows, -1 for an unknown or filtered-out key. KeyAt goes the other
  // way.
  return r >= 0 && r < FPlace.size() ? FPlace[r] : -1;
}

QString TZRGrid::KeyAt(int order) const { return order >= 0 && order < FShown.size() ? FRows[FShown[order]].Key : QString(); }

QVector<QStringList> TZRGrid::ExportRows(bool all, QStringList& captions) const {
  QVector<int> shown;
  const QHeaderView* header = FView->header();
  // Walks the header from left to right, so the export follows the order into which the user
  // dragged the columns and leaves out hidden ones.
  for (int v = 0; v < header->count(); ++v) {
    const int c = header->logicalIndex(v);
    if (!header->isSectionHidden(c)) shown << c;
  }
  captions.clear();
  for (int c : shown) captions << FColumns[c].Caption;
  QVector<QStringList> out;
  // Gives the entries that pass the filter, in the order shown. Group rows are not part of it,
  // even in a grouped grid.
  for (const auto& [key, selected] : RowsInOrder()) {
    if (!all && !selected) continue;
    const int r = RowIndexOfKey(key);
    QStringList cells;
    for (int c : shown) cells << DisplayText(c, FRows[r].Values.value(c));
    out << cells;
  }
  return out;
}

void TZRGrid::SetPreviewField(const QString& field, int length) {
  // Only noted here, nothing is repainted; SetPreviewShown or a refill brings it to the screen. An
  // unknown field gives -1, and PreviewText then returns nothing.
  FPreviewColumn = ColumnOf(field);
  FPreviewLength = length;
}

void TZRGrid::SetPreviewShown(bool on) {
  if (FPreview == on) return;
  const QStringList selected = SelectedKeys();
  const QString current = CurrentKey();
  FPreview = on;
  // Previews change row height, alignment and whether uniform heights are allowed, so the rows are
  // built anew.
  Rebuild();
  SelectKeys(selected);
  if (!current.isEmpty()) SetCurrentKey(current, false);
}

QString TZRGrid::PreviewText(const QModelIndex& index) const {
  if (!FPreview || FPreviewColumn < 0) return {};
  const int r = FModel->RowOf(index);
  return r >= 0 ? FRows[r].Values.value(FPreviewColumn).trimmed().left(FPreviewLength) : QString();
}

void TZRGrid::FitWidths() {
  for (int c = 0; c < FColumns.size(); ++c)
    if (!FView->isColumnHidden(c)) FView->resizeColumnToContents(c);
}

void TZRGrid::SetAutoWidth(bool on) {
  FAutoWidth = on;
  FView->header()->setSectionResizeMode(on ? QHeaderView::ResizeToContents : QHeaderView::Interactive);
  if (on) FitWidths();
}

void TZRGrid::SetColumnVisible(int column, bool on) {
  if (column < 0 || column >= FColumns.size()) return;
  FColumns[column].Visible = on;
  FView->setColumnHidden(column, !on);
  if (FChooser) {
    QListWidgetItem* item = FChooser->item(column);
    // Setting the check mark fires itemChanged, which calls this method again. The comparison ends
    // that circle: the second call finds the mark already right.
    if (item && (item->checkState() == Qt::Checked) != on) item->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
}

void TZRGrid::SetColumnChooserShown(bool on) {
  if (on && !FChooser) {
    FChooser = new QListWidget(this);
    FChooser->setWindowFlags(Qt::Tool);
    FChooser->setObjectName(QStringLiteral("ColumnChooser"));
    FChooser->setWindowTitle(QStringLiteral("Spalten"));
    // One item per column in logical order, hidden ones included. The item's row is therefore the
    // column number, which the handler below and SetColumnVisible both count on.
    for (int c = 0; c < FColumns.size(); ++c) {
      auto* item = new QListWidgetItem(FColumns[c].Caption, FChooser);
      item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
      item->setCheckState(FView->isColumnHidden(c) ? Qt::Unchecked : Qt::Checked);
    }
    // Connected after the items are filled in, so setting the first check marks does not count as
    // a choice of the user.
    connect(FChooser, &QListWidget::itemChanged, this, [this](QListWidgetItem* item) {
      SetColumnVisible(FChooser->row(item), item->checkState() == Qt::Checked);
    });
  }
  if (FChooser) FChooser->setVisible(on);
}

bool TZRGrid::ColumnChooserShown() const { return FChooser && FChooser->isVisible(); }

void TZRGrid::SetColumnEditable(int column, bool on) {
  if (column >= 0 && column < FEditable.size()) FEditable[column] = on;
}

void TZRGrid::SetReadOnly(bool on) { FReadOnly = on; }

void TZRGrid::SetBaseColor(const QColor& color) {
  QPalette p = FView->palette();
  p.setColor(QPalette::Base, color);
  FView->setPalette(p);
}

void TZRGrid::LoadLayout(const QString& iniFile, const QString& section) {
  QSettings ini(iniFile, QSettings::IniFormat);
  ini.beginGroup(section);
  const QByteArray state = QByteArray::fromBase64(ini.value(QStringLiteral("Header")).toByteArray());
  // A missing section gives an empty state, and the header stays as it is.
  if (!state.isEmpty()) FView->header()->restoreState(state);
  // The restored header knows which columns are hidden; FColumns has to learn it before the refill
  // below, which would otherwise put back the old visibility from there.
  for (int c = 0; c < FColumns.size(); ++c) FColumns[c].Visible = !FView->isColumnHidden(c);
  FHiddenApplied = false;
  // Sort and group are stored as field names, so they find their column even if its number has
  // changed; a field that no longer exists gives -1.
  const int sort = ColumnOf(ini.value(QStringLiteral("Sort")).toString());
  const auto order = ini.value(QStringLiteral("SortOrder")).toInt() == 1 ? Qt::DescendingOrder : Qt::AscendingOrder;
  FGroupColumn = ColumnOf(ini.value(QStringLiteral("Group")).toString());
  const bool autoWidth = ini.value(QStringLiteral("AutoWidth"), false).toBool();
  ini.endGroup();
  if (autoWidth != FAutoWidth) SetAutoWidth(autoWidth);
  // Either way the rows are sorted and rebuilt once. SortBy takes the group into account too,
  // because FGroupColumn is already set above.
  if (sort >= 0)
    SortBy(sort, order);
  else
    GroupBy(FGroupColumn);
}

void TZRGrid::SaveLayout(const QString& iniFile, const QString& section) const {
  QSettings ini(iniFile, QSettings::IniFormat);
  ini.beginGroup(section);
  ini.setValue(QStringLiteral("Header"), FView->header()->saveState().toBase64());
  ini.setValue(QStringLiteral("Group"), FGroupColumn >= 0 ? FColumns[FGroupColumn].Field : QString());
  ini.setValue(QStringLiteral("Sort"), FSortColumn >= 0 ? FColumns[FSortColumn].Field : QString());
  ini.setValue(QStringLiteral("SortOrder"), FSortOrder == Qt::DescendingOrder ? 1 : 0);
  ini.setValue(QStringLiteral("AutoWidth"), FAutoWidth);
  ini.endGroup();
  // Writes the settings out at once instead of leaving it to the object's destruction.
  ini.sync();
}

void TZRGrid::SetExportItems(const QVector<TExportItem>& items) {
  for (QAction* a : FExportActions) {
    FMenu->removeAction(a);
    // Deleted from the event loop, since the call may come from a handler of one of these very
    // actions. Removing it first takes it out of the menu right away.
    a->deleteLater();
  }
  FExportActions.clear();
  FExports = items;
  for (const TExportItem& item : items) {
    QAction* a = FMenu->addAction(item.Caption);
    connect(a, &QAction::triggered, this, [this, item] {
      if (OnExport) OnExport(item);
    });
    // Runs in step with FExports: the same position in both lists means the same entry, and
    // ShowMenu relies on it.
    FExportActions << a;
  }
}

QAction* TZRGrid::MenuAction(const QString& text) const {
  // The text has to match exactly, including the ampersand of the shortcut letter, as in
  // "&Spalteneditor".
  for (QAction* a : FMenu->actions())
    if (a->text() == text) return a;
  return nullptr;
}

QAction* TZRGrid::InsertMenuAction(const QString& text) {
  // The menu owns the new action. It arrives unconnected, so the caller has to connect its
  // triggered signal.
  auto* a = new QAction(text, FMenu);
  FMenu->insertAction(FExportSeparator, a);
  return a;
}

void TZRGrid::ShowMenu(const QPoint& pos) {
  // No menu over the empty area below the rows.
  if (!FView->indexAt(pos).isValid()) return;
  const bool anySelected = SelectedCount() > 0;
  for (int i = 0; i < FExports.size() && i < FExportActions.size(); ++i)
    if (FExports[i].SelectedOnly) FExportActions[i]->setEnabled(anySelected);
  // Called after the export entries have been enabled or disabled, so the window has the last word
  // on them.
  if (OnAboutToShowMenu) OnAboutToShowMenu();
  FMenu->popup(FView->viewport()->mapToGlobal(pos));
}

void TZRGrid::UpdateGroupPanel() {
  FGroupPanel->setText(FGroupColumn >= 0 ? QStringLiteral(" [") + FColumns[FGroupColumn].Caption + QLatin1Char(']')
                                         : QString());
}

// Handles two watched widgets: the header's viewport, where dragging a column starts, and the
// group panel, where it ends. A press notes the section, a move beyond the header's upper edge
// turns it into a drag, and the drop groups by the number carried along. Events not used here go
// on to the base class.
bool TZRGrid::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FView->header()->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* m = static_cast<QMouseEvent*>(event);
      FDragSection = FView->header()->logicalIndexAt(m->position().toPoint());
      FDragStart = m->position().toPoint();
    } else if (event->type() == QEvent::MouseMove && FDragSection >= 0) {
      auto* m = static_cast<QMouseEvent*>(event);
      // A header pulled up out of the header row goes to the group panel; sideways it moves.
      if ((m->buttons() & Qt::LeftButton) && m->position().y() < 0 &&
          (m->position().toPoint() - FDragStart).manhattanLength() >= QApplication::startDragDistance()) {
        auto* mime = new QMimeData;
        mime->setData(QString::fromLatin1(kColumnMime), QByteArray::number(FDragSection));
        // Forgotten before the drag starts, because the drag runs its own event loop and may
        // swallow the button release that would normally clear it.
        FDragSection = -1;
        auto* drag = new QDrag(FView->header());
        drag->setMimeData(mime);
        drag->exec(Qt::MoveAction);
        // The header must not see this move, or it would also shift the section sideways.
        return true;
      }
    } else if (event->type() == QEvent::MouseButtonRelease) {
      FDragSection = -1;
    }
  } else if (watched == FGroupPanel) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
      auto* d = static_cast<QDropEvent*>(event);
      if (d->mimeData()->hasFormat(QString::fromLatin1(kColumnMime))) {
        // Qt sends a drop only to a widget that has accepted the drag's enter and move events.
        d->acceptProposedAction();
        return true;
      }
    } else if (event->type() == QEvent::Drop) {
      auto* d = static_cast<QDropEvent*>(event);
      if (d->mimeData()->hasFormat(QString::fromLatin1(kColumnMime))) {
        GroupBy(d->mimeData()->data(QString::fromLatin1(kColumnMime)).toInt());
        d->acceptProposedAction();
        return true;
      }
    } else if (event->type() == QEvent::MouseButtonDblClick) {
      // A double-click on the panel removes the grouping.
      GroupBy(-1);
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

// ---- bands, filter row, header lines ----

void TZRGrid::SetBands(const QVector<TBand>& bands) {
  FBands = bands;
  FBandHeader->setVisible(FBandsShown && !FBands.isEmpty());
  ApplyBandVisibility();
}

void TZRGrid::SetBandVisible(int band, bool on) {
  if (band < 0 || band >= FBands.size()) return;
  FBands[band].Visible = on;
  ApplyBandVisibility();
}

void TZRGrid::ApplyBandVisibility() {
  for (const TBand& band : FBands)
    for (int c : band.Columns)
      if (c >= 0 && c < FColumns.size()) FView->setColumnHidden(c, !band.Visible || !FColumns[c].Visible);
  FBandHeader->update();
}

void TZRGrid::SetBandsShown(bool on) {
  FBandsShown = on;
  FBandHeader->setVisible(on && !FBands.isEmpty());
}

void TZRGrid::SetHeaderShown(bool on) { FView->header()->setVisible(on); }
// Asks for the header's own hidden state, which is right even while the whole grid is not on the
// screen; isVisible would be false then.
bool TZRGrid::HeaderShown() const { return !FView->header()->isHidden(); }

void TZRGrid::SetGroupPanelShown(bool on) {
  FGroupPanelShown = on;
  FGroupPanel->setVisible(on);
}

void TZRGrid::SetFilterShown(bool on) {
  FFilterShown = on;
  // Hiding the row leaves its text in place, and Rebuild keeps filtering by it.
  FFilterRow->setVisible(on);
}

void TZRGrid::SetFilterText(const QString& text) { FFilterEdit->setText(text); }
QString TZRGrid::FilterText() const { return FFilterEdit->text(); }

void TZRGrid::SetHeaderLines(int lines) {
  FHeaderLines = std::clamp(lines, 1, 10);
  // Minimum and maximum are set alike to fix the height: two lines at a font height of 16 give 16
  // * 2 + 8 = 40.
  const int height = FView->header()->fontMetrics().height() * FHeaderLines + 8;
  FView->header()->setMinimumHeight(height);
  FView->header()->setMaximumHeight(height);
  FView->header()->setDefaultAlignment(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap));
}

int TZRGrid::TopLevelRowCount() const { return FModel->rowCount(); }

void TZRGrid::SetRowSelectOnly() {
  SetReadOnly(true);
  FView->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FView->setSelectionMode(QAbstractItemView::SingleSelection);
  FView->setSelectionBehavior(QAbstractItemView::SelectRows);
}

QVector<QPair<QString, QRect>> TZRGrid::BandSpans() const {
  return static_cast<const TZRGridBandHeader*>(FBandHeader)->Spans();
}

// ---- printing ----

int TZRGrid::PrintPages(report::TPageStore& store, const TZRGridPrintSetup& setup) const {
  // Works in three steps: the shown columns are scaled to the page width, the rows are gathered as
  // lines of text, and the lines are spread over pages. Nothing is painted here; the pages receive
  // text and line items. Header and footer texts follow in a second pass.
  constexpr double kMargin = 127, kHeaderAt = 63.5, kRow = 42, kTitle = 80;
  // The lower limit also makes the page loop end. At the smallest length, 508, the body runs from
  // 127 to 381; after the title (80), the bands (42) and two caption lines (84) the position is
  // 333, and one row of 42 still fits. A page without room for a row would never use up the lines.
  const double kWidth = std::max(setup.PageWidth, 4 * kMargin), kLength = std::max(setup.PageLength, 4 * kMargin);
  const QHeaderView* header = FView->header();
  QVector<int> shown;
  double total = 0;
  for (int v = 0; v < header->count(); ++v) {
    const int c = header->logicalIndex(v);
    if (header->isSectionHidden(c)) continue;
    shown << c;
    total += std::max(header->sectionSize(c), 20);
  }
  const double bodyWidth = kWidth - 2 * kMargin;
  // Stretches or shrinks the columns to fill the body exactly: widths of 100 and 300 on a body of
  // 254 give a scale of 0.635, so 63.5 and 190.5. With no shown column the division is avoided.
  const double scale = total > 0 ? bodyWidth / total : 1;
  QVector<double> left, width;
  double x = kMargin;
  for (int c : shown) {
    const double w = std::max(header->sectionSize(c), 20) * scale;
    left << x;
    width << w;
    x += w;
  }
  QFont small(report::PrintFamily(QStringLiteral("Tahoma")));
  small.setPointSizeF(8);
  QFont bold = small;
  bold.setBold(true);
  QFont title(report::PrintFamily(QStringLiteral("Times New Roman")));
  title.setPointSizeF(14);
  title.setBold(true);
  QPen thin(Qt::black);
  thin.setWidthF(2);

  // The printed lines: group lines span the row, entries fill their cells.
  struct TLine {
    bool Group;
    QStringList Cells;
  };
  QVector<TLine> lines;
  const QAbstractItemModel* model = FModel;
  const QStringList selectedKeys = setup.SelectedOnly ? SelectedKeys() : QStringList();
  const QSet<QString> selected(selectedKeys.begin(), selectedKeys.end());
  // The stored values of the printed rows, per shown column, for the footer's summaries.
  QVector<QStringList> printed(shown.size());
  auto entry = [&](const QModelIndex& parent, int row) -> bool {
    const QModelIndex first = model->index(row, 0, parent);
    // Reports whether a line was added, which the group loop needs to know. The keys come from a
    // set, so a long listing is not searched from the start for every row.
    if (setup.SelectedOnly && !selected.contains(first.data(kKeyRole).toString())) return false;
    QStringList cells;
    for (int i = 0; i < shown.size(); ++i) {
      const QModelIndex cell = model->index(row, shown[i], parent);
      cells << cell.data().toString();
      // The cells hold the displayed text, this list the stored values, because the footer is
      // summed from the latter.
      printed[i] << cell.data(kValueRole).toString();
    }
    lines.push_back({false, cells});
    return true;
  };
  // The model is walked and not the view, so the entries of closed groups are printed too.
  for (int r = 0; r < model->rowCount(); ++r) {
    const QModelIndex top = model->index(r, 0);
    if (!top.data(kEntryRole).toBool()) {
      // The group's line goes in before it is known whether any of its entries will be printed; if
      // none was, it is taken out again at this position.
      const qsizetype at = lines.size();
      lines.push_back({true, {top.data().toString()}});
      bool any = false;
      // entry stands first in the expression on purpose: with any in front, the short-circuit
      // would skip all entries after the first printed one.
      for (int k = 0; k < model->rowCount(top); ++k) any = entry(top, k) || any;
      if (!any) lines.remove(at);
    } else {
      entry(QModelIndex(), r);
    }
  }
  QStringList footer;
  bool hasFooter = false;
  for (int i = 0; i < shown.size(); ++i) {
    const int c = shown[i];
    const TZRFooterKind kind = FColumns[c].FooterSum     ? TZRFooterKind::Sum
                               : FColumns[c].FooterCount ? TZRFooterKind::Count
                                                         : TZRFooterKind::None;
    hasFooter = hasFooter || kind != TZRFooterKind::None;
    footer << ZRGridFooter::Text(kind, printed[i], [this, c](const QString& v) { return DisplayText(c, v); });
  }
  // The footer is appended as an ordinary line and flows onto the pages like the others; an index
  // at or above this number marks it for the bold font and the second rule.
  const int entryLines = int(lines.size());
  if (hasFooter) lines.push_back({false, footer});

  auto text = [&small](report::TPage& page, const QRectF& rect, const QString& t, int flags, const QFont& font) {
    report::TPageItem item;
    item.Kind = report::TPageItemKind::Text;
    item.Rect = rect;
    item.Text = t;
    item.Font = font;
    item.Flags = flags;
    page.Items.push_back(item);
  };
  auto line = [&thin](report::TPage& page, double x1, double y1, double x2, double y2) {
    report::TPageItem item;
    item.Kind = report::TPageItemKind::Line;
    item.Rect = QRectF(QPointF(x1, y1), QPointF(x2, y2));
    item.Pen = thin;
    page.Items.push_back(item);
  };
  const bool bands = FBandsShown && !FBands.isEmpty();
  const bool captions = !header->isHidden();
  // Captions get at most two rows on paper, however many the screen header has: with bands and
  // three header lines it is 42 + 84 = 126.
  const double headRows = (bands ? kRow : 0) + (captions ? kRow * std::max(1, std::min(FHeaderLines, 2)) : 0);
  const double bodyBottom = kLength - kMargin;
  // The store may already hold pages of another listing; numbering and the second pass below begin
  // here.
  const int firstStart = int(store.PageCount());
  int next = 0;
  bool first = true;
  do {
    // The loop tests at its end, so even an empty listing yields one page with title and captions.
    report::TPage& page = store.NewPage(kWidth, kLength);
    double y = kMargin;
    if (first && !setup.Title.isEmpty()) {
      text(page, QRectF(kMargin, y, bodyWidth, kTitle), setup.Title, Qt::AlignHCenter | Qt::AlignVCenter, title);
      y += kTitle;
    }
    first = false;
    const double tableTop = y;
    if (bands) {
      for (const TBand& band : FBands) {
        if (!band.Visible) continue;
        // Start values that any shown column replaces. A band without one keeps r below l and is
        // skipped.
        double l = 1e9, r = -1;
        for (int c : band.Columns) {
          const int at = int(shown.indexOf(c));
          if (at < 0) continue;
          l = std::min(l, left[at]);
          r = std::max(r, left[at] + width[at]);
        }
        if (r < l) continue;
        text(page, QRectF(l, y, r - l, kRow), band.Caption, Qt::AlignCenter, small);
        line(page, l, y, l, y + kRow);
        line(page, r, y, r, y + kRow);
      }
      line(page, kMargin, y, kMargin + bodyWidth, y);
      y += kRow;
    }
    if (captions) {
      const double h = headRows - (bands ? kRow : 0);
      for (int i = 0; i < shown.size(); ++i)
        text(page, QRectF(left[i] + 6, y, width[i] - 12, h), FColumns[shown[i]].Caption,
             Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, small);
      line(page, kMargin, y, kMargin + bodyWidth, y);
      y += h;
    }
    line(page, kMargin, y, kMargin + bodyWidth, y);
    // A row is printed only if it fits completely; otherwise it opens the next page, below
    // repeated bands and captions.
    while (next < lines.size() && y + kRow <= bodyBottom) {
      const bool isFooter = next >= entryLines;
      const TLine& l = lines[next++];
      if (isFooter) line(page, kMargin, y + 3, kMargin + bodyWidth, y + 3);  // doubled rule over the footer
      if (l.Group) {
        text(page, QRectF(kMargin + 6, y, bodyWidth - 12, kRow), l.Cells.value(0), Qt::AlignLeft | Qt::AlignVCenter, small);
      } else {
        for (int i = 0; i < shown.size(); ++i)
          text(page, QRectF(left[i] + 6, y, width[i] - 12, kRow), l.Cells.value(i),
               Qt::AlignLeft | Qt::AlignVCenter, isFooter ? bold : small);
      }
      y += kRow;
      line(page, kMargin, y, kMargin + bodyWidth, y);
    }
    // One turn more than there are columns: the last one draws the right edge of the table. The
    // lines start below the band row, because each band has drawn its own sides there.
    for (int i = 0; i <= shown.size(); ++i) {
      const double vx = i < shown.size() ? left[i] : kMargin + bodyWidth;
      line(page, vx, tableTop + (bands ? kRow : 0), vx, y);
    }
  } while (next < lines.size());

  // The page header and footer once the page count is known.
  const int count = int(store.PageCount()) - firstStart;
  // Numbers count from the first page of this listing, not from the start of the store.
  for (int n = 0; n < count; ++n) {
    report::TPage& page = store.Page(firstStart + n);
    const double headHeight = kMargin - kHeaderAt;
    text(page, QRectF(kMargin, kHeaderAt, bodyWidth / 2, headHeight), setup.HeaderLeft, Qt::AlignLeft | Qt::AlignTop, small);
    // The free text of Printed is filled in last; put in earlier, a percent sign with a digit
    // inside it could be taken for a place marker.
    text(page, QRectF(kMargin + bodyWidth / 2, kHeaderAt - 20, bodyWidth / 2, headHeight + 20),
         QStringLiteral("Seite %1 von %2\n%3 ").arg(n + 1).arg(count).arg(setup.Printed), Qt::AlignRight | Qt::AlignTop, small);
    text(page, QRectF(kMargin, kLength - kMargin, bodyWidth / 2, headHeight), setup.FooterLeft, Qt::AlignLeft | Qt::AlignBottom,
         small);
    text(page, QRectF(kMargin + bodyWidth / 2, kLength - kMargin, bodyWidth / 2, headHeight), setup.FooterRight,
         Qt::AlignRight | Qt::AlignBottom, small);
  }
  return count;
}
