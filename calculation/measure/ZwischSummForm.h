#pragma once
// TZwSummeForm: the range of a subtotal, "Zwischensumme von bis": two line numbers (up to
// six digits each) and OK / Cancel. The caller sets From and To, shows it modally and reads
// From, To and Accepted.

#include <QDialog>

class QLineEdit;
class QPushButton;

class TZwSummeForm : public QDialog {
  Q_OBJECT

 public:
  explicit TZwSummeForm(QWidget* parent = nullptr);

  int From = 0;
  int To = 0;
  bool Accepted = false;

  QLineEdit* _von;
  QLineEdit* _bis;
  QPushButton* TButtonSave;
  QPushButton* TButtonESC;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void TButtonSaveClick();
};
