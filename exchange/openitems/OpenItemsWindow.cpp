/*
 * Registers a function that loads the items into TOPShow and runs it modally, or returns false
 * unshown.
 */
#include "OpenItemsWindow.h"

#include "OPAnzeigen.h"
#include "OpenItemsCall.h"

void RegisterOpenItemsWindow() {
  SetOpenItemsWindow([](QWidget* owner, QChar kind, int client, const QString& account) {
    TOPShow window(owner);
    if (!window.LoadOpenItems(kind, client, account)) return false;
    window.exec();
    return true;
  });
}
