#pragma once
// An edit field whose Return key fires OnReturn (and is swallowed) and whose Up and Down keys
// move the focus to the previous and next control.

#include <QLineEdit>

#include <functional>

class TZREdit97 : public QLineEdit {
  Q_OBJECT

 public:
  explicit TZREdit97(QWidget* parent = nullptr) : QLineEdit(parent) {}
  std::function<void(QObject*)> OnReturn;

 protected:
  void keyPressEvent(QKeyEvent* event) override;
};
