#pragma once
// The small dialog in which the user chooses how the positions after a changed position number
// are renumbered. Its result: 1 ones onward from each position's own number, 99 ones counted
// from the changed number, 10 tens counted from it, 0 cancelled.

#include <QDialog>

class QRadioButton;
class QPushButton;

class TStepsDlg : public QDialog {
  Q_OBJECT
 public:
  explicit TStepsDlg(QWidget* parent = nullptr);
  int Result() const { return FResult; }
  // Shows the dialog modally and answers its result.
  int Choose();

  QRadioButton* OnesButton() const { return FOnes; }
  QRadioButton* OnesFromButton() const { return FOnesFrom; }
  QRadioButton* TensButton() const { return FTens; }
  QPushButton* OkButton() const { return FOk; }
  QPushButton* CancelButton() const { return FCancel; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  QRadioButton* FOnes;
  QRadioButton* FOnesFrom;
  QRadioButton* FTens;
  QPushButton* FOk;
  QPushButton* FCancel;
  int FResult = 1;
};
