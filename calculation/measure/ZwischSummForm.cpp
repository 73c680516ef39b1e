/*
 * Asks for two line numbers in a dialog whose public fields carry the values in and out. Showing
 * it copies From and To into the edits and clears Accepted; OK copies the edits back and sets
 * Accepted, while Cancel leaves From and To as the caller set them.
 */
#include "ZwischSummForm.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TZwSummeForm::TZwSummeForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("ZwSummeForm"));
  setWindowTitle(QStringLiteral("Zwischensumme von bis"));
  auto* layout = new QVBoxLayout(this);
  auto* fields = new QFormLayout;
  _von = new QLineEdit(this);
  _von->setObjectName(QStringLiteral("_von"));
  _bis = new QLineEdit(this);
  _bis->setObjectName(QStringLiteral("_bis"));
  for (QLineEdit* e : {_von, _bis}) {
    // The validator lets a user type digits only, but the order of the two numbers is not checked
    // here.
    e->setValidator(new QIntValidator(0, 999999, e));
    e->setMaxLength(6);
    e->setAlignment(Qt::AlignRight);
  }
  fields->addRow(QStringLiteral("von Zeile:"), _von);
  fields->addRow(QStringLiteral("bis Zeile:"), _bis);
  layout->addLayout(fields);
  auto* buttons = new QHBoxLayout;
  TButtonSave = new QPushButton(QStringLiteral("&OK"), this);
  TButtonSave->setDefault(true);
  TButtonESC = new QPushButton(QStringLiteral("&Abbrechen"), this);
  buttons->addStretch();
  buttons->addWidget(TButtonSave);
  buttons->addWidget(TButtonESC);
  layout->addLayout(buttons);
  connect(TButtonSave, &QPushButton::clicked, this, &TZwSummeForm::TButtonSaveClick);
  connect(TButtonESC, &QPushButton::clicked, this, &QDialog::reject);
}

void TZwSummeForm::showEvent(QShowEvent* event) {
  _von->setText(QString::number(From));
  _bis->setText(QString::number(To));
  Accepted = false;
  QDialog::showEvent(event);
}

// An emptied field reads as 0. A range such as 4 to 2 is passed on unchanged, so the caller has to
// cope with it.
void TZwSummeForm::TButtonSaveClick() {
  From = _von->text().toInt();
  To = _bis->text().toInt();
  Accepted = true;
  accept();
}
