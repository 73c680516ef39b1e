/*
 * Offers the fixed list of document kinds and hands the choice back in two ways: the selected
 * texts are appended to the caller's list, and the current entry is kept for FocusedItem. The
 * caller decides by Accepted, not by the dialog result, because AnlegenClick also closes with
 * accept when no entry is current.
 */
#include "FIRDrFoAnlage.h"

#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

const QStringList& TFIRDrFoAnlage::DocumentKinds() {
  // These texts become the form names of the printer rows, so a changed text no longer matches a
  // row stored under the old one.
  static const QStringList kinds = {
      QStringLiteral("Projekt"),       QStringLiteral("Angebot"),        QStringLiteral("Auftrag"),
      QStringLiteral("Rechnung"),      QStringLiteral("TeilRechnung"),   QStringLiteral("AbschlRech"),
      QStringLiteral("SchlussRech"),   QStringLiteral("Gutschrift"),     QStringLiteral("Lieferschein"),
      QStringLiteral("Mahnung"),       QStringLiteral("Massenberechnung"), QStringLiteral("Bestellung"),
      QStringLiteral("Kassenbon"),     QStringLiteral("Kassenrechnung"), QStringLiteral("Regierechnung"),
      QStringLiteral("Regielieferschein")};
  return kinds;
}

TFIRDrFoAnlage::TFIRDrFoAnlage(QWidget* parent, QStringList* selected) : QDialog(parent), FSelected(selected) {
  setObjectName(QStringLiteral("FIRDrFoAnlage"));
  setWindowTitle(QStringLiteral("Drucker-Formularzuordnung"));
  setFixedSize(250, 293);
  auto* text = new QLabel(QStringLiteral("Wählen Sie ein oder mehrere  Formulare."), this);
  QFont bold = text->font();
  bold.setBold(true);
  text->setFont(bold);
  // Two lines: in bold the sentence is wider than the fixed dialog.
  text->setWordWrap(true);
  text->setGeometry(8, 4, 234, 2 * text->fontMetrics().lineSpacing() + 2);
  // With a line spacing of 16 the label is 34 high and ends at 37, so the list starts at 41 and is
  // 209 high; its lower edge stays above the buttons at 258.
  const int listTop = text->geometry().bottom() + 4;
  FList = new QListWidget(this);
  FList->setGeometry(8, listTop, 234, 250 - listTop);
  FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FList->setSortingEnabled(true);
  FList->setToolTip(QStringLiteral("Mehrfachübernahme = Strg+linke Maustaste"));
  FList->addItems(DocumentKinds());
  FAnlegen = new QPushButton(QStringLiteral("Anlegen"), this);
  FAnlegen->setToolTip(QStringLiteral("Anwahl zur Bearbeitung übernehmen!"));
  FAnlegen->setGeometry(8, 258, 110, 26);
  FAnlegen->setEnabled(false);
  FBeenden = new QPushButton(QStringLiteral("Be&enden"), this);
  FBeenden->setToolTip(QStringLiteral("Formularanwahl beenden!"));
  FBeenden->setGeometry(132, 258, 110, 26);
  // Filling the list selects nothing, so the button waits for a click on an entry.
  connect(FList, &QListWidget::itemClicked, this, [this] { FAnlegen->setEnabled(true); });
  connect(FAnlegen, &QPushButton::clicked, this, &TFIRDrFoAnlage::AnlegenClick);
  connect(FBeenden, &QPushButton::clicked, this, &TFIRDrFoAnlage::BeendenClick);
  if (QScreen* screen = QGuiApplication::primaryScreen()) move(screen->availableGeometry().center() - rect().center());
}

void TFIRDrFoAnlage::AnlegenClick() {
  FAccepted = true;
  // The pointer is optional; the caller's list is extended, not cleared.
  if (FSelected)
    for (QListWidgetItem* item : FList->selectedItems()) FSelected->append(item->text());
  QListWidgetItem* focused = FList->currentItem();
  if (focused)
    FFocused = focused->text();
  else
    FAccepted = false;
  accept();
}

void TFIRDrFoAnlage::BeendenClick() {
  FAccepted = false;
  reject();
}
