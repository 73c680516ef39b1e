/*
 * Builds a modal dialog that asks which address data to compare and how changes are to be applied;
 * the comparison itself is not done here. The constructor creates and connects the widgets, and
 * each click on a check box decides anew whether Ok is available. Options() reads the choices
 * straight from the widgets, so it has to be called while the dialog exists, and it gives an
 * answer after Cancel too.
 */
#include "AbgleichDialog.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "Messages.h"

TAbgleichDialog::TAbgleichDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("AbgleichDialog"));
  setWindowTitle(QStringLiteral("Adressdaten-Abgleich Dialog"));
  setModal(true);
  auto* top = new QVBoxLayout(this);
  Explanation = new QLabel(
      QStringLiteral("Es werden die Rechnungsempfänger-Daten bzw. die Betreiberdaten aus den Wartungsprojekten mit den "
                     "aktuellen Daten der Adressverwaltung verglichen und je nach Einstellung verändert. Zudem können Sie "
                     "die Standorte mit der Monteurliste abgleichen."),
      this);
  Explanation->setWordWrap(true);
  top->addWidget(Explanation);

  auto* data = new QGroupBox(QStringLiteral("Daten für den Abgleich"), this);
  auto* dl = new QVBoxLayout(data);
  cbxRechdaten = new QCheckBox(QStringLiteral("Rechnungsempfänger-Daten"), data);
  cbxBetreiberdaten = new QCheckBox(QStringLiteral("Betreiberdaten"), data);
  cbxPLZMonteur = new QCheckBox(QStringLiteral("Monteure für Standort-PLZ"), data);
  for (QCheckBox* b : {cbxRechdaten, cbxBetreiberdaten, cbxPLZMonteur}) {
    // Setting the tick does not emit clicked, so the handler can't run before btnOk exists. With
    // all three boxes ticked, Ok rightly starts enabled.
    b->setChecked(true);
    dl->addWidget(b);
    connect(b, &QCheckBox::clicked, this, &TAbgleichDialog::cbxRechdatenClick);
  }
  top->addWidget(data);

  auto* modes = new QGroupBox(QStringLiteral("Änderungsmöglichkeiten"), this);
  auto* ml = new QVBoxLayout(modes);
  rbutAuto = new QRadioButton(QStringLiteral("Automatische Änderung d. Daten"), modes);
  rbutPrompt = new QRadioButton(QStringLiteral("Änderungen nur mit Bestätigung"), modes);
  rbutSimulation = new QRadioButton(QStringLiteral("Keine Änderungen durchführen"), modes);
  // Radio buttons with the same parent exclude each other, so no button group is needed.
  for (QRadioButton* b : {rbutAuto, rbutPrompt, rbutSimulation}) ml->addWidget(b);
  rbutPrompt->setChecked(true);
  top->addWidget(modes);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  btnOk = new QPushButton(QStringLiteral("&Ok"), this);
  btnAbbrechen = new QPushButton(QStringLiteral("&Abbrechen"), this);
  btnOk->setDefault(true);
  buttons->addWidget(btnOk);
  buttons->addWidget(btnAbbrechen);
  top->addLayout(buttons);
  // Closing through done() makes exec() return mrYes instead of QDialog::Accepted.
  connect(btnOk, &QPushButton::clicked, this, [this] { done(mrYes); });
  connect(btnAbbrechen, &QPushButton::clicked, this, [this] { done(mrCancel); });
  setMinimumWidth(420);
}

// Serves all three check boxes, since Ok depends on them together.
void TAbgleichDialog::cbxRechdatenClick() {
  btnOk->setEnabled(cbxRechdaten->isChecked() || cbxBetreiberdaten->isChecked() || cbxPLZMonteur->isChecked());
}

TAddressSyncOptions TAbgleichDialog::Options() const {
  TAddressSyncOptions o;
  o.Rechdaten = cbxRechdaten->isChecked();
  o.Betreiberdaten = cbxBetreiberdaten->isChecked();
  o.PLZMonteur = cbxPLZMonteur->isChecked();
  // Prompt is the fallback, so changes without confirmation need an explicit choice.
  o.Mode = rbutAuto->isChecked() ? TAddressSyncOptions::Automatic
           : rbutSimulation->isChecked() ? TAddressSyncOptions::Simulation
                                         : TAddressSyncOptions::Prompt;
  return o;
}
