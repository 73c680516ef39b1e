#pragma once
// The project tree beside the page: the document's elements in chain order as a tree, built
// from the tree numbers ID and Parent that the chain renumbering writes into every element
// (a lot holds its titles, a title its positions and texts; pre-text and closing text stand at
// the top). Three columns: "Projektbaum", "Menge" and "G.-Preis".
//
// Display-free: the editor's tree view shows it; the tests read the roles. A lot's or title's
// description is asked for per painted cell through DescriptionLookup (project number and
// record position), so that the load reads the chain only once.
//
// Guarantees: LoadPositionChain renumbers the chain in one transaction, reads it once and stops
// at an element it has met before, so that a broken chain never loads forever; an element whose
// Parent names no loaded element stands at the top.

#include <QAbstractItemModel>
#include <QFont>
#include <QIcon>
#include <QList>
#include <QString>
#include <QVariant>

#include <cstdint>
#include <functional>
#include <vector>

namespace btrv {
class TBTRVTable;
}

// One element as the tree shows it.
struct TPositionTreeNode {
  int ID = 0, Parent = 0;
  QString KZ, Kennung, LosNr, TitelNr, PosNr, PosBez1, KommNr;
  QVariant Menge, Gesamt;  // a value that is not a finite number shows "?"
  int StatDr = 0;
  int32_t Selbst = 0;
};

// The state image of an element: lot 0, title 1, position by StatDr (3 → 6, 5 → 5, 7 → 4,
// else 2), texts, pictures, subtotals and the rest none (-1).
int PositionTreeImage(const TPositionTreeNode& node);

// The tree's font by its width: up to 230 pixels the small font at 6 points, up to 400 the
// normal face at 8, wider at 10.
struct TTreeFontChoice {
  QString Family;  // empty: the application's default face
  int PointSize = 8;
};
TTreeFontChoice TreeFontForWidth(int width);

// Renumbers the chain of the open chained position table from firstPosition (one transaction)
// and reads every element into nodes. 0, or the engine status that ended the renumbering (the
// chain is read all the same, with the tree numbers it had).
int LoadPositionChain(btrv::TBTRVTable& table, uint32_t firstPosition, std::vector<TPositionTreeNode>& nodes);

class TPositionTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  enum TColumn { colTree = 0, colMenge = 1, colGesamt = 2, kColumnCount = 3 };
  enum TRole { ImageIndexRole = Qt::UserRole + 1, SelbstRole, IdRole, KindRole };

  using TDescriptionLookup = std::function<QString(QChar kz, const QString& kommNr, int32_t selbst)>;

  explicit TPositionTreeModel(QObject* parent = nullptr);

  void SetNodes(std::vector<TPositionTreeNode> nodes);
  void Clear() { SetNodes({}); }
  const std::vector<TPositionTreeNode>& Nodes() const { return FNodes; }
  // The index of the element with that ID in column 0; invalid when none.
  QModelIndex IndexOfId(int id) const;

  TDescriptionLookup DescriptionLookup;
  // The tree column's face and size (the painted cells take them), and the state images by
  // their index.
  QFont TreeFont;
  QList<QIcon> Images;

  // The texts of the cells.
  static QString TreeText(const TPositionTreeNode& node, const QString& description);
  static QString ValueText(const TPositionTreeNode& node, const QVariant& value);

  QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

 private:
  // Node indexes in FNodes; FChildren[i] the children of node i, FRoots the top level.
  std::vector<TPositionTreeNode> FNodes;
  std::vector<std::vector<int>> FChildren;
  std::vector<int> FRoots, FParentOf, FRowOf;
};
