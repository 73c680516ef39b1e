#pragma once
// The list prints of the address window: customers, suppliers and staff. The window calls only
// this, so it needs none of the dialog classes.

#include <functional>

class QWidget;

enum class TAddressListKind { Customers, Suppliers, Staff };

// Creates the list-print dialog of the kind with `owner` as its owner, shows it modally and
// frees it.
void ShowAddressListPrint(QWidget* owner, TAddressListKind kind);

// Tests put a stand-in in place of the dialog; an empty function restores it.
void SetAddressListPrintHook(std::function<void(QWidget* owner, TAddressListKind kind)> hook);
