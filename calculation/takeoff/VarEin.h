#pragma once
// TFormelEin: the borderless dialog in which the user overwrites an unresolved name of a
// formula with a value. The caller puts the text in, selects the name, shows it modally over
// the control being edited and reads the text, the value typed and whether Esc cancelled it.

#include <QDialog>

class QLineEdit;
class TZRMemo;

class TFormelEin : public QDialog {
  Q_OBJECT

 public:
  explicit TFormelEin(QWidget* parent = nullptr);

  QChar Mode = u'E';  // "E": the one-line edit; anything else: the memo
  int SelStart = 0;
  int SelLength = 0;
  bool Cancelled = false;
  QString Value;  // the value typed

  QLineEdit* Edit1;
  TZRMemo* Memo1;

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Take(const QString& text, int caret);
  int FStart = 0;
};
