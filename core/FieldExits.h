#pragma once
// The exit checks of a window's entry fields (handlers of editingFinished with the window as
// receiver) must not run once the window closes: the field that has the focus loses it while
// ~QWidget deletes the children, after the window's own destructor freed what the checks use,
// and a check's message would show in the middle of the destruction. Windows call this when
// closing starts and first thing in their destructor.

#include <QLineEdit>
#include <QWidget>

inline void DisconnectFieldExits(QWidget* window) {
  for (QLineEdit* edit : window->findChildren<QLineEdit*>())
    QObject::disconnect(edit, &QLineEdit::editingFinished, window, nullptr);
}
