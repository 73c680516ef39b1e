/*
 * Passes events on through a guard that turns an escaping exception into a text for one
 * program-wide handler. notify wraps the base class's delivery in Guarded, which reads the handler
 * kept in StrayExceptionHandler.
 */
#include "ProgramApplication.h"

#include <exception>

namespace {

TProgramApplication::TStrayExceptionHandler& StrayExceptionHandler() {
  static TProgramApplication::TStrayExceptionHandler handler;
  return handler;
}

}  // namespace

void TProgramApplication::SetStrayExceptionHandler(TStrayExceptionHandler handler) {
  StrayExceptionHandler() = std::move(handler);
}

bool TProgramApplication::HasStrayExceptionHandler() { return bool(StrayExceptionHandler()); }

bool TProgramApplication::Guarded(const std::function<bool()>& deliver) {
  // Tested before delivery, so a handler installed while deliver runs does not catch that same
  // call's exception.
  if (!StrayExceptionHandler()) return deliver();
  try {
    return deliver();
  } catch (const std::exception& e) {
    // A copy: the handler may replace itself.
    const TStrayExceptionHandler handler = StrayExceptionHandler();
    handler(QString::fromLocal8Bit(e.what()));
  } catch (...) {
    const TStrayExceptionHandler handler = StrayExceptionHandler();
    handler(QStringLiteral("Unbekannte Ausnahme"));
  }
  return false;
}

bool TProgramApplication::notify(QObject* receiver, QEvent* event) {
  return Guarded([&] { return QApplication::notify(receiver, event); });
}
