#pragma once
// What the search windows share in their looks and placement: the yellow panel that holds the
// search fields, the window placement kept in a section of the per-user "_Orvilan.ini", and
// the positioning of their browse lists.

#include <QString>

#include <QChar>

#include <cstdint>

class QWidget;
class TBTR_ListBox;
class TFormPosition;

namespace SearchPanels {

QWidget* YellowPanel(QWidget* parent);
TFormPosition* Placement(QWidget* window, const QString& section);
// Repositions the browse list on the key with the search text and highlights its first line.
void SearchAndHighlight(TBTR_ListBox* list, QChar kindFilter, const QString& text, int key);
// The record position of the highlighted line; 0 without one.
int32_t HighlightedPosition(const TBTR_ListBox* list);

}  // namespace SearchPanels
