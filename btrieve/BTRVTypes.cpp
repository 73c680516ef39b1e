/*
 * Keeps the layer's two process-wide settings, the revision switch and the message handler, and
 * the helpers that consult them.
 */
#include "BTRVTypes.h"

#include <QtGlobal>

namespace btrv {

namespace {
bool GRevision = false;

// The handler is a function-local static, so it is constructed on first use, even when another
// file's static initialiser installs one.
TBTRVMessageHandler& MessageHandler() {
  static TBTRVMessageHandler handler;
  return handler;
}
}  // namespace

void SetBtrvLibrariesRevision(bool on) { GRevision = on; }
bool BtrvLibrariesRevision() { return GRevision; }

QString RevisionText(const QString& text) {
  if (GRevision && text.endsWith(QLatin1Char('.'))) return text.left(text.size() - 1);
  return text;
}

void SetBtrvMessageHandler(TBTRVMessageHandler handler) { MessageHandler() = std::move(handler); }

void BtrvShowMessage(const QString& caption, const QString& text) {
  if (MessageHandler()) {
    MessageHandler()(caption, text);
    return;
  }
  qWarning("%s: %s", qUtf8Printable(caption), qUtf8Printable(text));
}

}  // namespace btrv
