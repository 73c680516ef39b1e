/*
 * Reads a linked chain of project elements into a flat vector and presents it to Qt views as a
 * tree with a text column and two number columns. LoadPositionChain fills the vector in chain
 * order, and SetNodes derives the parent, child and row tables from it in one model reset. The
 * navigation methods then work only on those tables. Each model index carries the node's vector
 * position plus one as its internal id, so those tables and the vector must stay in step. Texts,
 * images and fonts are worked out from the node on each data call.
 */
#include "PositionTreeModel.h"

#include <QHash>

#include <cmath>
#include <unordered_set>

#include "BTRVTables.h"
#include "GermanFormat.h"

namespace {

bool TreeNodeIsSubtotal(const TPositionTreeNode& node) {
  return node.KZ.trimmed() == QLatin1String("P") && node.Kennung.trimmed() == QLatin1String("Z");
}

}  // namespace

// Returns an index into Images, or -1 for no image. Subtotals get -1 although their KZ is "P". For
// other positions StatDr chooses, e.g. 3 gives image 6 and an unlisted value such as 1 gives image
// 2.
int PositionTreeImage(const TPositionTreeNode& node) {
  const QString kz = node.KZ.trimmed();
  if (kz == QLatin1String("L")) return 0;
  if (kz == QLatin1String("T")) return 1;
  if (kz != QLatin1String("P") || TreeNodeIsSubtotal(node)) return -1;
  switch (node.StatDr) {
    case 3: return 6;
    case 5: return 5;
    case 7: return 4;
    default: return 2;
  }
}

// The limits are inclusive: width 230 still gets size 6, 231 gets 8, and 401 gets 10.
TTreeFontChoice TreeFontForWidth(int width) {
  // Debian has no bitmap "Small Fonts": the default face stands in at the same size; Liberation
  // Sans is the metric twin of the normal face.
  if (width <= 230) return {QString(), 6};
  if (width <= 400) return {QStringLiteral("Liberation Sans"), 8};
  return {QStringLiteral("Liberation Sans"), 10};
}

// Replaces whatever nodes held. A firstPosition of 0 means an empty chain: the table is not
// touched and the result is 0.
int LoadPositionChain(btrv::TBTRVTable& table, uint32_t firstPosition, std::vector<TPositionTreeNode>& nodes) {
  nodes.clear();
  if (firstPosition == 0) return 0;
  table.SetFirstOFS(firstPosition);
  table.RenumberKettung();
  // Taken before the walk, so the caller gets the status left by RenumberKettung. The nodes are
  // still read when it is not 0.
  const int status = table.LastStatus();
  // The fields once, not by name per element.
  auto field = [&](const char* name) { return table.FindField(QLatin1String(name)); };
  btrv::TField *selbst = field("SELBST"), *id = field("ID"), *parent = field("Parent"), *kz = field("KZ"),
               *kennung = field("KENNUNG"), *losNr = field("LOSNR"), *titelNr = field("TITELNR"),
               *posNr = field("POSNR"), *posBez1 = field("POSBEZ1"), *kommNr = field("KOMMNR"),
               *menge = field("MENGE01"), *gesamt = field("GESAMT"), *statDr = field("STATDR");
  // A field missing from the table yields a default instead of a crash: empty text, 0, or an
  // invalid QVariant, which ValueText later shows as "?".
  auto text = [](btrv::TField* f) { return f ? f->AsString() : QString(); };
  auto number = [](btrv::TField* f) { return f ? f->AsInteger() : 0; };
  auto value = [](btrv::TField* f) { return f ? QVariant(f->AsFloat()) : QVariant(); };
  std::unordered_set<int32_t> seen;
  for (table.First(); !table.Eof(); table.Next()) {
    TPositionTreeNode node;
    node.Selbst = number(selbst);
    if (!seen.insert(node.Selbst).second) break;  // the chain points back
    node.ID = number(id);
    node.Parent = number(parent);
    node.KZ = text(kz);
    node.Kennung = text(kennung);
    node.LosNr = text(losNr);
    node.TitelNr = text(titelNr);
    node.PosNr = text(posNr);
    node.PosBez1 = text(posBez1);
    node.KommNr = text(kommNr);
    node.Menge = value(menge);
    node.Gesamt = value(gesamt);
    node.StatDr = number(statDr);
    nodes.push_back(std::move(node));
  }
  return status;
}

TPositionTreeModel::TPositionTreeModel(QObject* parent) : QAbstractItemModel(parent) {}

void TPositionTreeModel::SetNodes(std::vector<TPositionTreeNode> nodes) {
  beginResetModel();
  FNodes = std::move(nodes);
  const int n = int(FNodes.size());
  FChildren.assign(size_t(n), {});
  FRoots.clear();
  FParentOf.assign(size_t(n), -1);
  FRowOf.assign(size_t(n), 0);
  // Maps an ID to its vector position. ID 0 counts as no ID, and of duplicate IDs the first
  // element wins, so children attach to that one.
  QHash<int, int> byId;
  for (int i = 0; i < n; ++i)
    if (FNodes[size_t(i)].ID != 0 && !byId.contains(FNodes[size_t(i)].ID)) byId.insert(FNodes[size_t(i)].ID, i);
  for (int i = 0; i < n; ++i) {
    const TPositionTreeNode& node = FNodes[size_t(i)];
    // Parent 0, a node naming itself and an unknown ID all give -1, which makes the node a root.
    // With ID/Parent pairs 10/0, 11/10, 12/11, 13/10, node 0 is the root with children 1 and 3,
    // node 2 sits under node 1, and node 3 gets row 1.
    const int parent = node.Parent != 0 && node.Parent != node.ID ? byId.value(node.Parent, -1) : -1;
    // Only an earlier element can hold a later one: a Parent pointing forward would make a loop.
    if (parent >= 0 && parent < i) {
      FParentOf[size_t(i)] = parent;
      // The row is the list size before the push, so it matches the place the node takes in its
      // parent's list.
      FRowOf[size_t(i)] = int(FChildren[size_t(parent)].size());
      FChildren[size_t(parent)].push_back(i);
    } else {
      FRowOf[size_t(i)] = int(FRoots.size());
      FRoots.push_back(i);
    }
  }
  endResetModel();
}

// Linear search for the first node with this ID; gives its index in column 0, or an invalid index
// if there is none.
QModelIndex TPositionTreeModel::IndexOfId(int id) const {
  for (size_t i = 0; i < FNodes.size(); ++i)
    if (FNodes[i].ID == id) return createIndex(FRowOf[i], 0, quintptr(i + 1));
  return {};
}

QString TPositionTreeModel::TreeText(const TPositionTreeNode& node, const QString& description) {
  const QString kz = node.KZ.trimmed();
  auto withDescription = [&](const QString& number) {
    // The number is trimmed but the description is added as it came. The text ends in a blank
    // either way.
    QString text = number.trimmed() + QLatin1Char(' ');
    if (!description.trimmed().isEmpty()) text += description + QLatin1Char(' ');
    return text;
  };
  if (kz == QLatin1String("L")) return withDescription(node.LosNr);
  if (kz == QLatin1String("T")) return withDescription(node.TitelNr);
  if (kz == QLatin1String("P"))
    return TreeNodeIsSubtotal(node) ? QStringLiteral("Zwischensumme")
                            : node.PosNr.trimmed() + QLatin1Char(' ') + node.PosBez1.trimmed() + QLatin1Char(' ');
  if (kz == QLatin1String("X")) return QStringLiteral("Positionstext");
  if (kz == QLatin1String("A")) return QStringLiteral("Abschlußtext");
  if (kz == QLatin1String("V")) return QStringLiteral("Vortext");
  if (kz == QLatin1String("B")) return QStringLiteral("Bild/Grafik");
  return QString();
}

QString TPositionTreeModel::ValueText(const TPositionTreeNode& node, const QVariant& value) {
  const QString kz = node.KZ.trimmed();
  // The length test is needed because contains() is also true for an empty string and for longer
  // runs such as "TA".
  if (kz.size() == 1 && QStringLiteral("LTAVBX").contains(kz)) return QString();
  if (TreeNodeIsSubtotal(node)) return QString();
  bool ok = false;
  const double v = value.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return QStringLiteral("?");
  return GermanFormat::FormatFloat(QStringLiteral("#,##0.00"), v);
}

QModelIndex TPositionTreeModel::index(int row, int column, const QModelIndex& parent) const {
  if (column < 0 || column >= kColumnCount || row < 0) return {};
  const std::vector<int>* list = &FRoots;
  if (parent.isValid()) list = &FChildren[size_t(parent.internalId() - 1)];
  if (row >= int(list->size())) return {};
  // The +1 keeps internal id 0 free: node 0 travels as 1, and readers subtract 1 again.
  return createIndex(row, column, quintptr((*list)[size_t(row)] + 1));
}

QModelIndex TPositionTreeModel::parent(const QModelIndex& child) const {
  if (!child.isValid()) return {};
  const int parent = FParentOf[size_t(child.internalId() - 1)];
  if (parent < 0) return {};
  // The parent's own row comes from FRowOf, so no child list has to be searched. Parents are
  // reported in column 0, the one column for which rowCount gives children.
  return createIndex(FRowOf[size_t(parent)], 0, quintptr(parent + 1));
}

int TPositionTreeModel::rowCount(const QModelIndex& parent) const {
  if (!parent.isValid()) return int(FRoots.size());
  if (parent.column() != 0) return 0;
  return int(FChildren[size_t(parent.internalId() - 1)].size());
}

int TPositionTreeModel::columnCount(const QModelIndex&) const { return kColumnCount; }

QVariant TPositionTreeModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const TPositionTreeNode& node = FNodes[size_t(index.internalId() - 1)];
  const QString kz = node.KZ.trimmed();
  switch (role) {
    // These three roles answer in every column, so a click on a number cell still leads to its
    // element.
    case SelbstRole: return node.Selbst;
    case IdRole: return node.ID;
    case KindRole: return kz;
    default: break;
  }
  if (index.column() == colMenge && role == Qt::DisplayRole) return ValueText(node, node.Menge);
  if (index.column() == colGesamt && role == Qt::DisplayRole) return ValueText(node, node.Gesamt);
  if (index.column() == colMenge || index.column() == colGesamt) {
    if (role == Qt::TextAlignmentRole) return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::FontRole) return TreeFont;
    return {};
  }
  switch (role) {
    case Qt::DisplayRole: {
      QString description;
      // The lookup runs on each display request for a lot or title, and nothing is cached here. KZ
      // equals "L" or "T" at this point, so at(0) exists.
      if ((kz == QLatin1String("L") || kz == QLatin1String("T")) && DescriptionLookup)
        description = DescriptionLookup(kz.at(0), node.KommNr, node.Selbst);
      return TreeText(node, description);
    }
    case ImageIndexRole: return PositionTreeImage(node);
    case Qt::DecorationRole: {
      const int image = PositionTreeImage(node);
      // The bounds check covers both -1 and an Images list that is unset or too short; the cell
      // then has no decoration.
      if (image >= 0 && image < Images.size()) return Images[image];
      return {};
    }
    case Qt::FontRole: {
      QFont font = TreeFont;
      font.setBold(kz == QLatin1String("L") || kz == QLatin1String("T"));
      // Lots and titles are bold, ordinary positions plain; everything else, including subtotals
      // and unknown kinds, is italic.
      font.setItalic(kz != QLatin1String("L") && kz != QLatin1String("T") &&
                     (kz != QLatin1String("P") || TreeNodeIsSubtotal(node)));
      return font;
    }
    default: return {};
  }
}

QVariant TPositionTreeModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case colTree: return QStringLiteral("Projektbaum");
    case colMenge: return QStringLiteral("Menge");
    case colGesamt: return QStringLiteral("G.-Preis");
    default: return {};
  }
}
