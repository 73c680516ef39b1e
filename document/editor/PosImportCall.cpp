/*
 * Passes an import call to the hook if one is set, otherwise to the registered window, and returns
 * the call's InsertedCount. With neither set, the call comes back unchanged.
 */
#include "PosImportCall.h"

namespace {
using TShow = std::function<void(QWidget*, TPosImpCall&)>;
TShow& PosImportHook() {
  // Constructed on first use, so registering during another unit's static initialisation works
  // too.
  static TShow hook;
  return hook;
}
TShow& PosImportWindow() {
  static TShow window;
  return window;
}
}  // namespace

void SetPosImportHook(std::function<void(QWidget* owner, TPosImpCall& call)> hook) {
  PosImportHook() = std::move(hook);
}

void SetPosImportWindow(std::function<void(QWidget* owner, TPosImpCall& call)> window) {
  PosImportWindow() = std::move(window);
}

int ShowPosImport(QWidget* owner, TPosImpCall& call) {
  if (PosImportHook())
    PosImportHook()(owner, call);
  else if (PosImportWindow())
    PosImportWindow()(owner, call);
  return call.InsertedCount;
}
