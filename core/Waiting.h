#pragma once
// The waiting window: a text and an animation, always on top.

#include <QDialog>

class QLabel;
class QMovie;
class TAnimatedSymbol;

class TWaitForm : public QDialog {
  Q_OBJECT

 public:
  explicit TWaitForm(QWidget* parent = nullptr);

  QLabel* Label1 = nullptr;
  QLabel* Animate1 = nullptr;  // the standard-animation player
  TAnimatedSymbol* AnimatedSymbol1 = nullptr;

  void setLabelText(const QString& text);
  QString getLabelText() const;
  // The program's standard animation of that number (resource ":/avi/<number>").
  void ShowCommonAvi(int number);
  // "res:<name>" plays a resource; any other name a file in the forms directory Pfad[9].
  void ShowAnimation(const QString& name);

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;

 private:
  bool PlayInAnimate1(const QString& source);
  void StopAnimate1();
  QMovie* FMovie = nullptr;
};
