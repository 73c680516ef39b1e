#pragma once
// The list prints of the address window: customers, suppliers and staff. The window calls only
// this, so it needs none of the dialog classes.

class QWidget;

enum class TAddressListKind { Customers, Suppliers, Staff };

// Creates the list-print dialog of the kind with `owner` as its owner, shows it modally and
// frees it.
void ShowAddressListPrint(QWidget* owner, TAddressListKind kind);
