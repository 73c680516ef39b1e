// The calculation windows' hooks (CalcCalls.h).
#include "CalcCalls.h"

#include "Messages.h"

namespace {

// One slot per call type, created empty on first use. The setters and Run reach the same slot
// through TCall alone, so two windows must not share a call type.
template <class TCall>
std::function<bool(QWidget*, TCall&)>& Hook() {
  static std::function<bool(QWidget*, TCall&)> hook;
  return hook;
}

// The call is passed by reference, so what the hook changes in it reaches the caller. False also
// comes back when no hook is set, after the message.
template <class TCall>
bool Run(QWidget* owner, TCall& call) {
  auto& hook = Hook<TCall>();
  if (!hook) {
    Messages::ShowInformation(CalcWindowMissingText());
    return false;
  }
  return hook(owner, call);
}

}  // namespace

QString CalcWindowMissingText() { return QStringLiteral("Dieses Kalkulationsfenster ist noch nicht verfügbar."); }

// The type of the call picks the hook; this holds for the Show functions below as well.
bool ShowManualPrices(QWidget* owner, TManualPricesCall& call) { return Run(owner, call); }
bool ShowPercentPosition(QWidget* owner, TPercentPositionCall& call) { return Run(owner, call); }
bool ShowFixedPrice(QWidget* owner, TFixedPriceCall& call) { return Run(owner, call); }
bool ShowCalcGroup(QWidget* owner, TCalcGroupCall& call) { return Run(owner, call); }
bool ShowPartialQuantities(QWidget* owner, TPartialQuantitiesCall& call) { return Run(owner, call); }
bool ShowKalkulation(QWidget* owner, TKalkulationCall& call) { return Run(owner, call); }

// Setting a hook replaces the earlier one, and an empty function brings the message back.
void SetManualPricesHook(std::function<bool(QWidget*, TManualPricesCall&)> hook) { Hook<TManualPricesCall>() = std::move(hook); }
void SetPercentPositionHook(std::function<bool(QWidget*, TPercentPositionCall&)> hook) {
  Hook<TPercentPositionCall>() = std::move(hook);
}
void SetFixedPriceHook(std::function<bool(QWidget*, TFixedPriceCall&)> hook) { Hook<TFixedPriceCall>() = std::move(hook); }
void SetCalcGroupHook(std::function<bool(QWidget*, TCalcGroupCall&)> hook) { Hook<TCalcGroupCall>() = std::move(hook); }
void SetPartialQuantitiesHook(std::function<bool(QWidget*, TPartialQuantitiesCall&)> hook) {
  Hook<TPartialQuantitiesCall>() = std::move(hook);
}
void SetKalkulationHook(std::function<bool(QWidget*, TKalkulationCall&)> hook) { Hook<TKalkulationCall>() = std::move(hook); }

namespace {
// Kept apart from Hook because this one returns a window instead of filling a call.
std::function<std::unique_ptr<TTakeoffWindow>(QWidget*)>& TakeoffHook() {
  static std::function<std::unique_ptr<TTakeoffWindow>(QWidget*)> hook;
  return hook;
}
}  // namespace

// The caller owns the window and must expect null, which is the result after the message when no
// hook is set.
std::unique_ptr<TTakeoffWindow> CreateTakeoffWindow(QWidget* owner) {
  if (!TakeoffHook()) {
    Messages::ShowInformation(CalcWindowMissingText());
    return nullptr;
  }
  return TakeoffHook()(owner);
}
void SetTakeoffWindowHook(std::function<std::unique_ptr<TTakeoffWindow>(QWidget*)> hook) {
  TakeoffHook() = std::move(hook);
}
