/*
 * Adds a cancel button to the wait window; a click only sets a flag, so the running job must read
 * Cancelled() and let events run for the click to arrive.
 */
#include "DocumentWaiting.h"

#include <QApplication>
#include <QLayout>
#include <QPushButton>

namespace archivon {

TWaitForm::TWaitForm(QWidget* parent) : ::TWaitForm(parent) {
  setWindowFlags(windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint);
  Button1 = new QPushButton(QStringLiteral("&Abbruch"), this);
  Button1->setVisible(false);
  if (layout()) layout()->addWidget(Button1);
  connect(Button1, &QPushButton::clicked, this, &TWaitForm::Button1Click);
  resize(330, 110);
}

void TWaitForm::ShowCancelButton() {
  Button1->setVisible(true);
  // Cleared here so that showing the button again starts uncancelled.
  FCancelled = false;
  resize(420, 110);
  QApplication::processEvents();
}

void TWaitForm::Button1Click() {
  FCancelled = true;
  QApplication::processEvents();
}

}  // namespace archivon
