#pragma once
// The program's application object. An exception may not cross Qt's event loop (Qt cannot
// unwind through it), so notify catches what a handler let through, once a stray-exception
// handler is installed, and hands its text to that handler; the event counts as not handled.
// Without a handler the exception goes on as before. The handler is program-wide and stays
// installed until it is replaced.

#include <QApplication>
#include <QString>

#include <functional>

class TProgramApplication : public QApplication {
 public:
  TProgramApplication(int& argc, char** argv) : QApplication(argc, argv) {}

  bool notify(QObject* receiver, QEvent* event) override;

  using TStrayExceptionHandler = std::function<void(const QString& text)>;
  static void SetStrayExceptionHandler(TStrayExceptionHandler handler);
  static bool HasStrayExceptionHandler();
  // Runs deliver under the guard notify uses: an exception goes to the handler (false is
  // returned), or on when there is none.
  static bool Guarded(const std::function<bool()>& deliver);
};
