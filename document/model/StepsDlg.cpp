/*
 * Builds the fixed-size renumbering dialog, turns the chosen radio button into the result number
 * and centres the window on the primary screen when it is shown.
 */
#include "StepsDlg.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>

TStepsDlg::TStepsDlg(QWidget* parent) : QDialog(parent, Qt::Tool) {
  setWindowTitle(QStringLiteral("Umnummerieren"));
  setModal(true);
  setFixedSize(221, 134);
  FOnes = new QRadioButton(QStringLiteral("Einerschritte +"), this);
  FOnesFrom = new QRadioButton(QStringLiteral("Einerschritte ab Nr."), this);
  FTens = new QRadioButton(QStringLiteral("Zehnerschritte 10+"), this);
  FOnes->setGeometry(16, 12, 190, 20);
  FOnesFrom->setGeometry(16, 36, 190, 20);
  FTens->setGeometry(16, 60, 190, 20);
  // Agrees with the initial FResult of 1; the three buttons share one parent, so checking one
  // clears the others.
  FOnes->setChecked(true);
  FOk = new QPushButton(QStringLiteral("&OK"), this);
  FCancel = new QPushButton(QStringLiteral("&Abbrechen"), this);
  FOk->setGeometry(24, 96, 80, 25);
  FCancel->setGeometry(117, 96, 80, 25);
  // Return anywhere clicks OK, Escape clicks Abbrechen.
  FOk->setDefault(true);
  FOk->setAutoDefault(true);
  FCancel->setAutoDefault(false);
  connect(FOk, &QPushButton::clicked, this, [this] {
    // Set before accept(), which ends exec(), because Choose reads FResult right afterwards.
    FResult = FTens->isChecked() ? 10 : FOnesFrom->isChecked() ? 99 : 1;
    accept();
  });
  connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
  // Tied to the signal rather than to the button, so that closing the window by its frame also
  // gives 0.
  connect(this, &QDialog::rejected, this, [this] { FResult = 0; });
}

int TStepsDlg::Choose() {
  exec();
  return FResult;
}

void TStepsDlg::showEvent(QShowEvent* event) {
  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect r = frameGeometry();
    r.moveCenter(screen->availableGeometry().center());
    move(r.topLeft());
  }
  QDialog::showEvent(event);
}
