/*
 * Registers two callbacks with CalcCalls: one hands back a take-off window that the caller owns,
 * the other runs the partial-quantity window modally and reports whether it was accepted.
 */
#include "TakeoffCalls.h"

#include "CalcCalls.h"
#include "PosMassen.h"
#include "TMengenForm.h"

#include <QWidget>

void RegisterTakeoffCalls() {
  SetTakeoffWindowHook([](QWidget* owner) -> std::unique_ptr<TTakeoffWindow> { return std::make_unique<TPosMassen>(owner); });
  SetPartialQuantitiesHook([](QWidget* owner, TPartialQuantitiesCall& call) {
    TTeilmengen window(owner);
    window.Access = call.Position;
    window.LoadPartialQuantities(call.PartNumber);
    window.Editable = call.Position != nullptr;
    window.adjustSize();
    if (!call.Point.isNull()) window.move(call.Point);
    return window.exec() == QDialog::Accepted;
  });
}
