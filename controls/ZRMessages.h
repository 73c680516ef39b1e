#pragma once
// The two messages that keep bound controls in step with their record-access control and with
// the currency shown: the refresh (1424) and the currency switch (1425). They travel as Qt
// events whose type carries the message number; NotifyControls and Broadcast reach only the
// direct children of the widget they are called on, as the windows expect. The notify panel
// and the page control pass both messages down to what they hold.

#include <QEvent>
#include <QWidget>

#include <array>
#include <cstdint>

class TVAccess;

constexpr int WM_USER = 0x0400;
constexpr int WM_VACCESSREFRESH = WM_USER + 400;  // 1424
constexpr int WM_CURRENCYCHANGE = WM_USER + 401;  // 1425

enum TCurrency : uint8_t { curNone, curEuro, curDollar, curPount, curDM };

// The currency's suffix of an attached label ("EUR", "$", "DM", empty for curNone). False for
// curPount, which has none of its own.
bool CurrencySuffix(TCurrency currency, QString& suffix);

class TVAccessRefreshEvent : public QEvent {
 public:
  static constexpr QEvent::Type EventType = QEvent::Type(QEvent::User + WM_VACCESSREFRESH);
  TVAccessRefreshEvent() : QEvent(EventType) {}
};

class TCurrencyChangeEvent : public QEvent {
 public:
  static constexpr QEvent::Type EventType = QEvent::Type(QEvent::User + WM_CURRENCYCHANGE);
  TCurrencyChangeEvent(double factor, TCurrency base, TCurrency show)
      : QEvent(EventType), Factor(factor), Base(base), Show(show) {}

  // The message's parameter bytes 4..11: the factor as a six-byte real in bytes 4-9, the base
  // currency in byte 10 and the currency to show in byte 11 (the WParam and LParam of a
  // message record following its 4-byte number).
  std::array<uint8_t, 12> ToMessageBytes() const;
  static TCurrencyChangeEvent FromMessageBytes(const std::array<uint8_t, 12>& bytes);

  double Factor;
  TCurrency Base;
  TCurrency Show;
};

// Sends the refresh to the direct children of Window (and to nothing else).
void NotifyControls(QWidget* window);
// Sends a copy of the event to the direct children of Window.
void Broadcast(QWidget* window, QEvent& event);
// The currency switch the windows send: factor, base and shown currency.
void BroadcastCurrency(QWidget* window, double factor, TCurrency base, TCurrency show);
// Makes Window notify its controls whenever the record-access control's current record changes.
QMetaObject::Connection NotifyOnReposition(TVAccess* access, QWidget* window);
