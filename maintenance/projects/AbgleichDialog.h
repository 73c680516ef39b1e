#pragma once
// "Adressdaten-Abgleich Dialog": what the data synchronisation of the projects window
// compares (three boxes, all ticked at first) and how it changes (three options, "Änderungen
// nur mit Bestätigung" at first). "&Ok" is enabled only while a box is ticked.

#include <QDialog>

#include "AddressSync.h"

class QCheckBox;
class QLabel;
class QPushButton;
class QRadioButton;

class TAbgleichDialog : public QDialog {
 public:
  explicit TAbgleichDialog(QWidget* parent = nullptr);

  QLabel* Explanation = nullptr;
  QCheckBox *cbxRechdaten = nullptr, *cbxBetreiberdaten = nullptr, *cbxPLZMonteur = nullptr;
  QRadioButton *rbutAuto = nullptr, *rbutPrompt = nullptr, *rbutSimulation = nullptr;
  QPushButton *btnOk = nullptr, *btnAbbrechen = nullptr;

  void cbxRechdatenClick();
  TAddressSyncOptions Options() const;
};
