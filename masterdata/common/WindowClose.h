#pragma once
// Closing a working window from its own "Beenden". An MDI child that only closes itself leaves
// its QMdiSubWindow behind: an empty frame with the window's caption. Closing the frame instead
// asks the window first (its closeEvent may still refuse) and then removes both.

#include <QMdiSubWindow>
#include <QWidget>

inline void CloseWorkingWindow(QWidget* window) {
  if (!window) return;
  if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget()); frame && frame->widget() == window)
    frame->close();
  else
    window->close();
}
