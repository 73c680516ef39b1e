#pragma once
// The open-items window as its callers reach it (the address window's customer and supplier
// tabs, the fault-service planning): ShowOpenItems runs the window the exchange folder registers
// (TOPShow: loads the account's items, shows the window modally when there is something to show
// and frees it). The header lives with master data, below exchange, so that the callers need not
// include the exchange folder. A hook can stand in for the window (tests of the calling
// windows).

#include <QChar>
#include <QString>

#include <functional>

class QWidget;

// Kind 'D' (customer) or 'K' (supplier), the accounting client (FibuMandant) and the account.
// True when the window was shown.
bool ShowOpenItems(QWidget* owner, QChar kind, int client, const QString& account);

// An empty hook restores the window.
using TOpenItemsHook = std::function<bool(QWidget* owner, QChar kind, int client, const QString& account)>;
void SetOpenItemsHook(TOpenItemsHook hook);

// The window itself, registered by the open-items folder at start-up (RegisterOpenItemsWindow);
// without it nothing is shown.
void SetOpenItemsWindow(TOpenItemsHook window);
