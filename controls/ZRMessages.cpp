/*
 * Builds the refresh and currency messages and hands them to a window's direct children. Broadcast
 * is the one sending path: the other senders make an event on the stack for it, which suffices
 * because sendEvent delivers before it returns.
 */
#include "ZRMessages.h"

#include <QCoreApplication>
#include <QPointer>

#include "TVAFieldCodec.h"
#include "TVAccess.h"

bool CurrencySuffix(TCurrency currency, QString& suffix) {
  switch (currency) {
    case curEuro: suffix = QStringLiteral("EUR"); return true;
    case curDollar: suffix = QStringLiteral("$"); return true;
    case curDM: suffix = QStringLiteral("DM"); return true;
    case curNone: suffix.clear(); return true;
    default: return false;
  }
}

std::array<uint8_t, 12> TCurrencyChangeEvent::ToMessageBytes() const {
  std::array<uint8_t, 12> b{};
  const uint32_t number = WM_CURRENCYCHANGE;
  // Low byte first: 1425 is 0x0591, so the bytes are 0x91, 0x05, 0, 0.
  for (int i = 0; i < 4; ++i) b[i] = uint8_t(number >> (8 * i));
  TVAFieldCodec::EncodeReal6(Factor, b.data() + 4);
  b[10] = Base;
  b[11] = Show;
  return b;
}

TCurrencyChangeEvent TCurrencyChangeEvent::FromMessageBytes(const std::array<uint8_t, 12>& b) {
  // A byte above curDM, such as 7, is no TCurrency value and becomes curNone.
  auto currency = [](uint8_t v) { return v <= curDM ? TCurrency(v) : curNone; };
  return TCurrencyChangeEvent(TVAFieldCodec::DecodeReal6(b.data() + 4), currency(b[10]),
                              currency(b[11]));
}

void Broadcast(QWidget* window, QEvent& event) {
  if (!window) return;
  // A child may be deleted by what it does with the message; walk a snapshot of guarded ones.
  QList<QPointer<QWidget>> children;
  for (QObject* o : window->children())
    if (o->isWidgetType()) children.append(static_cast<QWidget*>(o));
  for (const QPointer<QWidget>& c : children) {
    if (!c) continue;
    // One event object serves all children, so the accepted state left by one is reset for the
    // next.
    event.setAccepted(true);
    QCoreApplication::sendEvent(c, &event);
  }
}

void NotifyControls(QWidget* window) {
  TVAccessRefreshEvent event;
  Broadcast(window, event);
}

void BroadcastCurrency(QWidget* window, double factor, TCurrency base, TCurrency show) {
  TCurrencyChangeEvent event(factor, base, show);
  Broadcast(window, event);
}

QMetaObject::Connection NotifyOnReposition(TVAccess* access, QWidget* window) {
  if (!access || !window) return {};
  // With window as context Qt drops the connection when it is destroyed, so the captured pointer
  // is not used afterwards.
  return QObject::connect(access, &TVAccess::OnReposition, window,
                          [window] { NotifyControls(window); });
}
