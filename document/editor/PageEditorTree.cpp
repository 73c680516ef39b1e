// The project tree beside the page ("Explo&rer"): the document's elements in chain order, with
// the optional columns "Menge" and "G.-Preis"; a double click shows the element's band.
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include "BTRVTables.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "PageEdit.h"
#include "PositionTreeModel.h"
#include "TVAccess.h"
#include "TableDesign.h"
#include "ZRPositionController.h"

namespace {

// The right button's popup of the tree, at the mouse.
class TTreeMouseDown : public QObject {
 public:
  explicit TTreeMouseDown(TPageEditor* editor) : QObject(editor), FEditor(editor) {}
  // Returning true for the right button keeps the press from the tree, so opening the popup does
  // not change the current row. Other events pass through.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* mouse = static_cast<QMouseEvent*>(event);
      if (mouse->button() == Qt::RightButton) {
        FEditor->PosTreeListMouseDown(mouse->globalPosition().toPoint());
        return true;
      }
    }
    // The filter sits on the viewport too; only a resize of the tree itself may adjust the font
    // and splitter position.
    if (event->type() == QEvent::Resize && watched == FEditor->PosTreeList()) FEditor->PageSplitterResize();
    return QObject::eventFilter(watched, event);
  }

 private:
  TPageEditor* FEditor;
};

// The state images: lot, title, position and the three price states of a position.
QList<QIcon> PositionTreeImages() {
  auto icon = [](QColor fill, bool square) {
    QPixmap pixmap(12, 12);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(fill.darker(160));
    p.setBrush(fill);
    if (square)
      p.drawRect(1, 1, 10, 10);
    else
      p.drawEllipse(2, 2, 8, 8);
    return QIcon(pixmap);
  };
  // The list is addressed by index, so the order matters. The empty icon at index 3 is a gap that
  // keeps the price states at 4 to 6.
  return {icon(QColor(0, 90, 200), true),  icon(QColor(80, 160, 230), true), icon(QColor(150, 150, 150), false),
          QIcon(),                          icon(QColor(220, 40, 40), false), icon(QColor(240, 180, 0), false),
          icon(QColor(40, 170, 60), false)};
}

// Collects ids instead of model indexes, because indexes do not survive the replacement of the
// nodes in LoadPositionTree.
QSet<int> ExpandedTreeIds(QTreeView* view, const TPositionTreeModel* model) {
  QSet<int> ids;
  for (const TPositionTreeNode& node : model->Nodes()) {
    const QModelIndex index = model->IndexOfId(node.ID);
    if (index.isValid() && view->isExpanded(index)) ids.insert(node.ID);
  }
  return ids;
}

}  // namespace

void TPageEditor::InstallTree() {
  FTreeModel = new TPositionTreeModel(this);
  FTreeModel->Images = PositionTreeImages();
  // The model has no access to the lot and title tables itself; it gets their descriptions through
  // this callback.
  FTreeModel->DescriptionLookup = [this](QChar kz, const QString& kommNr, int32_t selbst) {
    return TreeDescription(kz, kommNr, selbst);
  };
  QTreeView* tree = FExplorerTree;
  tree->setModel(FTreeModel);
  tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
  tree->setSelectionBehavior(QAbstractItemView::SelectRows);
  tree->setUniformRowHeights(true);
  tree->header()->setMinimumSectionSize(40);
  tree->setColumnWidth(TPositionTreeModel::colTree, 220);
  tree->header()->setStretchLastSection(false);
  // The tree column takes the width the value columns leave over, so showing or hiding them needs
  // no further sizing.
  tree->header()->setSectionResizeMode(TPositionTreeModel::colTree, QHeaderView::Stretch);
  tree->setColumnHidden(TPositionTreeModel::colMenge, !ExplorerValues);
  tree->setColumnHidden(TPositionTreeModel::colGesamt, !ExplorerValues);
  tree->setMinimumWidth(100);
  auto* mouse = new TTreeMouseDown(this);
  // Mouse presses arrive at the viewport, while the tree's own resize arrives at the tree, so the
  // filter is needed on both.
  tree->viewport()->installEventFilter(mouse);
  tree->installEventFilter(mouse);
  connect(tree, &QTreeView::doubleClicked, this, [this] { PosTreeListDblClick(); });
  connect(PageSplitter, &QSplitter::splitterMoved, this, [this] { PageSplitterResize(); });
  PopupTree = new QMenu(this);
  PopupTree->setObjectName(QStringLiteral("PopupTree"));
  QAction* open = PopupTree->addAction(QStringLiteral("Baumansicht öffnen"));
  QAction* close = PopupTree->addAction(QStringLiteral("Baumansicht schließen"));
  connect(open, &QAction::triggered, this, [this] { ExpandTree(); });
  connect(close, &QAction::triggered, this, [this] { CollapseTree(); });
  TButtonExplorerWert->setText(ExplorerValues ? QStringLiteral("-Wert") : QStringLiteral("+Wert"));
  // Stays disabled until TButtonExplorerClick shows the tree and an ExplorerWert slot is set.
  TButtonExplorerWert->setEnabled(false);
  if (FLayoutThread) FLayoutThread->PricesInNavigation = ExplorerValues;
  PageSplitterResize();
}

// TreePos is discarded, so the next load creates it again with the location POS_Erf has by then.
// The lot and title tables are only closed, and TreeDescription reopens them on demand.
void TPageEditor::CloseTreeTables() {
  if (TreePos) TreePos->Close();
  TreePos.reset();
  if (TreeLos && TreeLos->IsOpen()) TreeLos->Close();
  if (TreeTTL && TreeTTL->IsOpen()) TreeTTL->Close();
}

void TPageEditor::TButtonExplorerClick() {
  // -1 means that no row is remembered.
  RememberedTreeTop = -1;
  RememberedTreeKey = -1;
  ExplorerShown = TButtonExplorer->isChecked();
  // Inside an MDI area the subwindow has to be resized, since the editor only fills it; otherwise
  // the editor is the window.
  QWidget* window = qobject_cast<QMdiSubWindow*>(parentWidget());
  if (!window) window = this;
  const bool maximised = window->isMaximized();
  if (ExplorerShown) {
    PageSplitter->setHandleWidth(3);
    FExplorerTree->show();
    if (FDocumentOpen && FMeasurer) LoadPositionTree();
    // Showing the tree only widens, hiding it sets the width exactly. With NormalWidth 1200, a
    // window of 900 grows to 1200 and one of 1500 stays; hiding brings both to 1200. A maximised
    // window is left alone.
    if (!maximised && NormalWidth > 0 && window->width() < NormalWidth) window->resize(NormalWidth, window->height());
    // Caps the splitter at the work page plus 28 pixels: a page 800 wide allows at most 828.
    if (ZRWorkPage1->width() + 28 < SplitterPos) SplitterPos = ZRWorkPage1->width() + 28;
  } else {
    PageSplitter->setHandleWidth(1);
    FExplorerTree->hide();
    if (!maximised && NormalWidth > 0) window->resize(NormalWidth, window->height());
  }
  TButtonExplorerWert->setEnabled(ExplorerShown && bool(Slots().ExplorerWert));
  AdjustSplitter();
}

void TPageEditor::TButtonExplorerWertClick() {
  TreeReloadPending = true;
  ExplorerValues = TButtonExplorerWert->isChecked();
  FExplorerTree->setColumnHidden(TPositionTreeModel::colMenge, !ExplorerValues);
  FExplorerTree->setColumnHidden(TPositionTreeModel::colGesamt, !ExplorerValues);
  TButtonExplorerWert->setText(ExplorerValues ? QStringLiteral("-Wert") : QStringLiteral("+Wert"));
  // Must be set before Relayout, so that the new pass already works with the changed setting.
  if (FLayoutThread) FLayoutThread->PricesInNavigation = ExplorerValues;
  if (FDocumentOpen) Relayout();
}

void TPageEditor::PageSplitterResize() {
  const TTreeFontChoice choice = TreeFontForWidth(FExplorerTree->width());
  QFont font = choice.Family.isEmpty() ? QApplication::font() : QFont(choice.Family);
  font.setPointSize(choice.PointSize);
  // Resize events come in quick succession; the font is set only when the width really calls for
  // another one.
  if (FExplorerTree->font() != font) FExplorerTree->setFont(font);
  if (FTreeModel) FTreeModel->TreeFont = font;
  // A hidden tree does not overwrite the remembered position, so it can be used when the tree is
  // shown again.
  if (FExplorerTree->isVisibleTo(this) && !PageSplitter->sizes().isEmpty()) SplitterPos = PageSplitter->sizes().first();
}

void TPageEditor::LoadPositionTree() {
  // Rebuilds the whole tree: remember focus and open nodes, read the chain, replace the nodes,
  // then restore both by id. The order matters, because SetNodes invalidates the view's current
  // state.
  if (!FTreeModel || !FKT_Erf) return;
  TreeReloadPending = false;
  // This document type gets an empty tree, as does an editor without an open document.
  if (!FDocumentOpen || DocType == dtAbschlagsrechnung) {
    FTreeModel->Clear();
    return;
  }
  // The chain is read through a table object of its own, created on first use and kept until
  // CloseTreeTables.
  if (!TreePos) {
    TreePos = std::make_unique<btrv::TBTRVTable>();
    TreePos->SetName(QStringLiteral("TreePos"));
    MasterDataTables::DesignFromDefinition(*TreePos, "POS_Table");
    TreePos->SetTableName(POS_Erf->Location());
    TreePos->SetKettung(true);
  }
  RememberTreeFocus();
  // Without a current row nothing was remembered, and the open nodes are then not carried over
  // either.
  const QSet<int> expanded = RememberedTreeTop != -1 ? ExpandedTreeIds(FExplorerTree, FTreeModel) : QSet<int>();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FExplorerTree->setUpdatesEnabled(false);
  std::vector<TPositionTreeNode> nodes;
  try {
    if (!TreePos->Active()) TreePos->Open();
    // From the chain's true first element: a head left stale by an insert in front of it would
    // leave the elements before it out of the tree.
    int32_t first = HeadErstePos();
    // If the probe table cannot be opened, the first position from the head is used as it stands.
    // A head value of 0 skips the search.
    if (TVAccess probe; first != 0 && FKT_Erf && FormControll && FormControll->OpenTable(20, &probe))
      first = FindFirstElement(*FKT_Erf, probe, FKT_Erf->FieldValue(QStringLiteral("KEY")));
    LoadPositionChain(*TreePos, uint32_t(first), nodes);
  } catch (const std::exception&) {
    // What was read is shown; the next reload tries again.
  }
  FTreeModel->SetNodes(std::move(nodes));
  // An id whose element is gone yields an invalid index, which expand ignores.
  for (int id : expanded) FExplorerTree->expand(FTreeModel->IndexOfId(id));
  FExplorerTree->setUpdatesEnabled(true);
  RestoreTreeFocus();
  QApplication::restoreOverrideCursor();
}

void TPageEditor::RememberTreeFocus() {
  const QModelIndex current = FExplorerTree->currentIndex();
  if (current.isValid()) {
    RememberedTreeKey = current.data(TPositionTreeModel::IdRole).toInt();
    // The top row by its element, so that it is found again in the rebuilt tree.
    RememberedTreeTop = FExplorerTree->indexAt(QPoint(1, 1)).data(TPositionTreeModel::IdRole).toInt();
  } else {
    // Resetting the top row alone is enough, since RestoreTreeFocus tests only that one.
    RememberedTreeTop = -1;
  }
}

void TPageEditor::RestoreTreeFocus() {
  if (RememberedTreeTop == -1) return;
  const QModelIndex index = FTreeModel->IndexOfId(RememberedTreeKey);
  if (!index.isValid()) return;
  // A row under a collapsed parent cannot be seen, so all its ancestors are opened first.
  for (QModelIndex up = index.parent(); up.isValid(); up = up.parent()) FExplorerTree->expand(up);
  FExplorerTree->setCurrentIndex(index);
  FExplorerTree->expand(index);
  const QModelIndex top = FTreeModel->IndexOfId(RememberedTreeTop);
  // If the former top row no longer exists, the view scrolls just far enough to show the current
  // one.
  FExplorerTree->scrollTo(top.isValid() ? top : index,
                          top.isValid() ? QAbstractItemView::PositionAtTop : QAbstractItemView::EnsureVisible);
}

// Kind 'L' is looked up in the lot table, any other kind in the title table. A table that cannot
// be opened or a record not found gives an empty text.
QString TPageEditor::TreeDescription(QChar kz, const QString& kommNr, int32_t selbst) {
  const bool lot = kz == QLatin1Char('L');
  std::unique_ptr<TVAccess>& table = lot ? TreeLos : TreeTTL;
  if (!table) {
    table = std::make_unique<TVAccess>();
    table->setObjectName(lot ? QStringLiteral("TreeLos") : QStringLiteral("TreeTTL"));
  }
  // The tables are opened at the first lookup and stay open, so the many calls of one tree load
  // share them.
  if (!table->IsOpen() && (!FormControll || !FormControll->OpenTable(lot ? 18 : 19, table.get()))) return QString();
  table->ClearBuffer();
  table->SetFieldValue(QStringLiteral("KOMMNR"), kommNr);
  table->SetFieldValue(QStringLiteral("SELBST"), QString::number(selbst));
  table->SetIndexNumber(4);
  if (table->GetEqual() != 0) return QString();
  return table->FieldValue(lot ? QStringLiteral("L_Bez1") : QStringLiteral("T_Bez1")).trimmed();
}

void TPageEditor::PosTreeListDblClick() {
  const QModelIndex current = FExplorerTree->currentIndex();
  if (!current.isValid()) return;
  // After the view's mouse handling: the page build waits in an event loop of its own.
  const int32_t position = current.data(TPositionTreeModel::SelbstRole).toInt();
  // The position is captured by value, because a reload before the timer fires would invalidate
  // the index. FBusy is tested when the timer fires, not at the click.
  QTimer::singleShot(0, this, [this, position] {
    if (FBusy == 0) GotoPosition(position);
  });
}

void TPageEditor::PosTreeListMouseDown(const QPoint& globalPos) {
  // Centres the popup under the mouse: at a width of 160 its left edge lies 80 pixels to the left
  // of the pointer.
  PopupTree->popup(globalPos - QPoint(PopupTree->sizeHint().width() / 2, 0));
}

void TPageEditor::ExpandTree() {
  FExplorerTree->expandAll();
  // An empty tree has no first row to make current.
  if (FTreeModel->rowCount() > 0) {
    const QModelIndex first = FTreeModel->index(0, 0);
    FExplorerTree->setCurrentIndex(first);
    FExplorerTree->expand(first);
  }
}

void TPageEditor::CollapseTree() { FExplorerTree->collapseAll(); }

void TPageEditor::TotalPriceChanged() {
  // Subtotals are recalculated before the tree reads the records. A hidden tree is skipped, since
  // TButtonExplorerClick loads it when it is shown.
  RecalcSubtotals();
  if (ExplorerShown) LoadPositionTree();
}
