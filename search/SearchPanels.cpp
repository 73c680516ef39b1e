#include "SearchPanels.h"

#include <QPalette>
#include <QWidget>

#include <QListView>

#include "BTRVIParams.h"
#include "BTR_ListBox.h"
#include "FormPosition.h"

namespace SearchPanels {

QWidget* YellowPanel(QWidget* parent) {
  auto* panel = new QWidget(parent);
  panel->setAutoFillBackground(true);
  QPalette pal = panel->palette();
  pal.setColor(QPalette::Window, QColor(255, 255, 192));
  panel->setPalette(pal);
  return panel;
}

TFormPosition* Placement(QWidget* window, const QString& section) {
  auto* placement = new TFormPosition(window);
  placement->IniFileName = BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini");
  placement->Bereich = section;
  return placement;
}

void SearchAndHighlight(TBTR_ListBox* list, QChar kindFilter, const QString& text, int key) {
  list->SetSearch(kindFilter, text, key);
  if (!list->Positions().isEmpty()) list->InnerList()->setCurrentIndex(list->InnerList()->model()->index(0, 0));
}

int32_t HighlightedPosition(const TBTR_ListBox* list) {
  const int row = list->CursorLine();
  const QVector<int32_t> positions = list->Positions();
  // With three positions, row 3 or row -1 gives 0, so callers need no range test of their own.
  return row >= 0 && row < positions.size() ? positions[row] : 0;
}

}  // namespace SearchPanels
