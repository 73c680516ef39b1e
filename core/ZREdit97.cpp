/*
 * Return and Enter end in the callback and go no further, while Up and Down shift the focus and
 * still reach the base line edit.
 */
#include "ZREdit97.h"

#include <QKeyEvent>

void TZREdit97::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (OnReturn) OnReturn(this);
      event->accept();
      return;
    case Qt::Key_Up:
      focusPreviousChild();
      break;
    case Qt::Key_Down:
      focusNextChild();
      break;
    default:
      break;
  }
  QLineEdit::keyPressEvent(event);
}
