/*
 * Puts a parts list on screen as a grid and feeds typed cells back into it. The model keeps no
 * copy of the rows: data() reads them from the shared TZRLMA_RWK, and setData() writes there, lets
 * it recalculate the row and then signals the change. The view uses the same list object for the
 * marked row and hints, while assigning, inserting and exchanging rows go out through callbacks.
 * Qt indexes count from 0, but list rows and the Column values count from 1, so each crossing adds
 * or subtracts one.
 */
#include "Stueckliste.h"

#include <QBrush>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLocale>
#include <QMouseEvent>

#include "ZRLMA_RWK.h"

namespace {

const QLocale& German() {
  static const QLocale l(QLocale::German, QLocale::Germany);
  return l;
}

// One mapping from column to number serves both display and editing. The pointer leads into the
// row itself, so writing through it changes the list; text columns give null.
double* PriceOf(TLmaRow& r, int column) {
  switch (column) {
    case TStuecklisteModel::cMenge: return &r.Menge1;
    case TStuecklisteModel::cFaktor: return &r.Fakt1;
    case TStuecklisteModel::cEP: return &r.EP;
    case TStuecklisteModel::cGP: return &r.GP;
    case TStuecklisteModel::cLohn: return &r.Preis1_1;
    case TStuecklisteModel::cMat: return &r.Preis2_1;
    case TStuecklisteModel::cFrm: return &r.Preis3_1;
    case TStuecklisteModel::cGer: return &r.Preis4_1;
    case TStuecklisteModel::cSon: return &r.Preis5_1;
    default: return nullptr;
  }
}

}  // namespace

TStuecklisteModel::TStuecklisteModel(TZRLMA_RWK* bom, QObject* parent) : QAbstractTableModel(parent), FBom(bom) {}

int TStuecklisteModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : TZRLMA_RWK::kRows;
}

int TStuecklisteModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : kColumns - 1; }

QString TStuecklisteModel::Heading(int column) {
  static const char* h[kColumns] = {"", "Art", "Nr", "Bezeichnung", "Menge", "Faktor", "EP",
                                    "GP", "Lohn", "Mat.", "Frm.", "Ger.", "Son."};
  return column >= 0 && column < kColumns ? QString::fromLatin1(h[column]) : QString();
}

int TStuecklisteModel::ColumnWidth(int column) {
  static const int w[kColumns] = {30, 22, 89, 228, 62, 43, 50, 50, 50, 50, 50, 50, 50};
  return column >= 0 && column < kColumns ? w[column] : 0;
}

// The view's column c is grid column c + 1: the row-number column is the vertical header.
QVariant TStuecklisteModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  return Heading(section + 1);
}

// EP and GP are refused in every row because they are calculated. The row's kind opens the price
// columns: an "M" row takes only Mat., an "S" row all five. Text, quantity and factor need no
// kind.
bool TStuecklisteModel::Editable(int row, int column) const {
  if (FReadOnly || row < 1 || row > TZRLMA_RWK::kRows) return false;
  const QString& k = FBom->Row(row).ST_Art;
  // The empty test is needed because contains() finds an empty string in any text, which would
  // open all price cells of a row without a kind.
  auto is = [&k](const char* kinds) { return !k.isEmpty() && QString::fromLatin1(kinds).contains(k); };
  switch (column) {
    case cBez:
    case cMenge:
    case cFaktor: return true;
    case cLohn: return is("LS");
    case cMat: return is("MS");
    case cFrm: return is("FS");
    case cGer: return is("GS");
    case cSon: return is("SX");
    default: return false;
  }
}

Qt::ItemFlags TStuecklisteModel::flags(const QModelIndex& index) const {
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // An invalid index has row -1, which becomes row 0 here and is refused by Editable().
  if (Editable(index.row() + 1, index.column() + 1)) f |= Qt::ItemIsEditable;
  return f;
}

QVariant TStuecklisteModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int row = index.row() + 1, column = index.column() + 1;
  const TLmaRow& r = FBom->Row(row);
  if (role == Qt::BackgroundRole) {
    // DeleteRequest() marks a filled row first and removes it on the second request; red shows
    // that state.
    if (FBom->MarkedRow() == row) return QBrush(Qt::red);
    return {};
  }
  if (role == Qt::TextAlignmentRole && column >= cMenge) return int(Qt::AlignRight | Qt::AlignVCenter);
  if (role != Qt::DisplayRole && role != Qt::EditRole) return {};
  switch (column) {
    case cArt: return r.ST_Art;
    case cNr: return r.Konto;
    case cBez: return r.Bez1;
    default: break;
  }
  // The cast only satisfies PriceOf(); nothing is written through the pointer here.
  double* v = PriceOf(const_cast<TLmaRow&>(r), column);
  if (!v) return {};
  // The editor gets the unrounded number: 1.2345 in EP shows as 1,23 but is edited in full.
  if (role == Qt::EditRole) return *v;
  if (r.IsEmpty() && *v == 0) return QString();
  return German().toString(*v, 'f', column == cMenge ? 3 : 2);
}

bool TStuecklisteModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (role != Qt::EditRole || !index.isValid()) return false;
  const int row = index.row() + 1, column = index.column() + 1;
  if (!Editable(row, column)) return false;
  TLmaRow& r = FBom->Row(row);
  if (column == cBez) {
    r.Bez1 = value.toString().left(40);
    FBom->SetChanged(true);
  } else {
    double* v = PriceOf(r, column);
    bool ok = false;
    // German reading comes first, so "2,5" gives 2.5 and "1.234" gives 1234. "2.5" is no valid
    // German grouping and falls through to the C locale, giving 2.5.
    double d = value.typeId() == QMetaType::QString ? German().toDouble(value.toString(), &ok) : value.toDouble(&ok);
    if (!ok && value.typeId() == QMetaType::QString) d = QLocale::c().toDouble(value.toString(), &ok);
    if (!v || !ok) return false;
    *v = d;
    if (column == cMenge || column == cFaktor) FBom->QuantityEdited(row);
    // Must follow the assignment, since it derives EP from the prices by kind and then GP. Wage
    // rows count minutes: quantity 90, factor 1 and wage 40 give 90 * (40 / 60) = 60.
    FBom->CellEdited(row);
  }
  // The whole row is repainted because one typed price also alters EP and GP. The last view column
  // is 13 - 2 = 11.
  emit dataChanged(this->index(index.row(), 0), this->index(index.row(), kColumns - 2));
  emit ListEdited();
  return true;
}

void TStuecklisteModel::SetReadOnly(bool on) {
  FReadOnly = on;
  // Editability is part of flags(), so the views must ask for every cell again.
  Reset();
}

// A reset also drops the view's current cell and selection, so a caller that needs a position must
// set it again afterwards.
void TStuecklisteModel::Reset() {
  beginResetModel();
  endResetModel();
}

// ---- view ---------------------------------------------------------------------------------

TStueckliste::TStueckliste(TZRLMA_RWK* bom, QWidget* parent)
    : TZRBomGridView(parent), FModel(new TStuecklisteModel(bom, this)), FBom(bom) {
  setObjectName(QStringLiteral("Stueckliste"));
  // The model has to be set before the widths, as the header ignores sizes for columns it does not
  // have yet.
  setModel(FModel);
  for (int c = 1; c < TStuecklisteModel::kColumns; ++c) setColumnWidth(c - 1, TStuecklisteModel::ColumnWidth(c));
  verticalHeader()->setFixedWidth(TStuecklisteModel::ColumnWidth(0));
  setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                  QAbstractItemView::AnyKeyPressed);
  setToolTip(QStringLiteral("F2 = Zuweisen!|F2 = zuweisen Material, Leistungen, Fremdleistungen, Geräte und "
                            "Sonstiges! F3 bei Material = Lieferantenpreise!"));
  // The kind cell: a click assigns the row from the picker, a double click inserts a row.
  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& i) {
    if (i.column() + 1 == TStuecklisteModel::cArt && Active() && OnAssign) OnAssign();
  });
}

void TStueckliste::mouseDoubleClickEvent(QMouseEvent* e) {
  // Taken from the event itself: the click before it may have reset the model (an assigned
  // row), after which the view no longer reports the double click.
  const QModelIndex i = indexAt(e->pos());
  if (i.isValid() && i.column() + 1 == TStuecklisteModel::cArt) {
    if (Active() && OnInsert) {
      // Makes the clicked row current before the handler runs, since an earlier model reset may
      // have cleared it.
      setCurrentIndex(i);
      OnInsert();
    }
    e->accept();
    return;
  }
  QTableView::mouseDoubleClickEvent(e);
}

// Takes list numbering: row 5 with the default column becomes index (4, 3). Rows outside the table
// are ignored.
void TStueckliste::SetActiveRow(int row, int column) {
  if (row < 1 || row > TZRLMA_RWK::kRows) return;
  setCurrentIndex(FModel->index(row - 1, column - 1));
}

void TStueckliste::mousePressEvent(QMouseEvent* e) {
  const QModelIndex i = indexAt(e->pos());
  // 0 stands for a press outside the rows, which can start no exchange.
  FDragFrom = i.isValid() ? i.row() + 1 : 0;
  QTableView::mousePressEvent(e);
}

void TStueckliste::mouseReleaseEvent(QMouseEvent* e) {
  const QModelIndex i = indexAt(e->pos());
  const int to = i.isValid() ? i.row() + 1 : 0;
  // Dragging a row onto another exchanges the two.
  if (FDragFrom > 0 && to > 0 && to != FDragFrom && Active() && OnExchange) OnExchange(FDragFrom, to);
  // Cleared on each release, so that a later release cannot reuse an old starting row.
  FDragFrom = 0;
  QTableView::mouseReleaseEvent(e);
}

// The mark lives in the list, so the base view and the red background in data() read the same
// state.
int TStueckliste::ArmedRow() const { return FBom->MarkedRow(); }

void TStueckliste::DisarmRow() { FBom->LeaveRow(); }

QString TStueckliste::HintFor(const QModelIndex& current) const {
  const int column = current.column() + 1;
  if (column == TStuecklisteModel::cMenge) return QStringLiteral("F2 = Neue Zuweisung!");
  if (column == TStuecklisteModel::cEP && FBom->Row(current.row() + 1).ST_Art == QLatin1String("M"))
    return QStringLiteral("F3 = Lieferantenpreise!");
  return {};
}
