/*
 * Runs the position import in its form, or through a hook when one is set; both work on the
 * caller's TPosImpCall, whose InsertedCount is returned.
 */
#include "PosImportCall.h"

#include "PosImport.h"

namespace {
std::function<void(QWidget*, TPosImpCall&)>& PosImportHook() {
  static std::function<void(QWidget*, TPosImpCall&)> hook;
  return hook;
}
}  // namespace

// An empty function brings the form back.
void SetPosImportHook(std::function<void(QWidget* owner, TPosImpCall& call)> hook) {
  PosImportHook() = std::move(hook);
}

int ShowPosImport(QWidget* owner, TPosImpCall& call) {
  if (PosImportHook()) {
    PosImportHook()(owner, call);
    return call.InsertedCount;
  }
  TPosImpForm form(owner, call);
  form.exec();
  return call.InsertedCount;
}
