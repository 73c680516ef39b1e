/*
 * Keeps two replaceable callbacks, a message display and a folder lookup, in one record behind one
 * mutex; a call copies its callback under the lock and runs it after the release.
 */
#include "TPlatformHooks.h"

#include <QMutex>
#include <QMutexLocker>

#include <cstdio>

namespace TPlatformHooks {
namespace {

// Function-local, so that a hook set from another file's start-up finds them built.
struct THooks {
  QMutex Lock;
  TNoticeHook Notice;
  TFolderSource Folder;
};
THooks& Hooks() {
  static THooks hooks;
  return hooks;
}

// The lock is released before the hook runs because QMutex is not recursive by default: a hook may
// itself show a message or set another hook.
void Show(TNotice kind, const QString& text) {
  TNoticeHook hook;
  {
    QMutexLocker lock(&Hooks().Lock);
    hook = Hooks().Notice;
  }
  if (hook) {
    hook(kind, text);
    return;
  }
  std::fprintf(stderr, "%s: %s\n", kind == TNotice::Error ? "Fehler" : "Information", qPrintable(text));
}

}  // namespace

void SetNoticeHook(TNoticeHook hook) {
  QMutexLocker lock(&Hooks().Lock);
  Hooks().Notice = std::move(hook);
}
void ShowInformation(const QString& text) { Show(TNotice::Information, text); }
void ShowError(const QString& text) { Show(TNotice::Error, text); }

void SetRootFolderSource(TFolderSource source) {
  QMutexLocker lock(&Hooks().Lock);
  Hooks().Folder = std::move(source);
}
QString RootFolder() {
  TFolderSource source;
  {
    QMutexLocker lock(&Hooks().Lock);
    source = Hooks().Folder;
  }
  return source ? source() : QString();
}

}  // namespace TPlatformHooks
