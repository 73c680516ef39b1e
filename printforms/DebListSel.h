/*
 * Fixes the shared list-print dialog to the customers kind, adding nothing else.
 */
#pragma once
// The customers list-print dialog.
#include "AddressListDialog.h"

class TKdAusgabe : public TAddressListDialog {
  Q_OBJECT
 public:
  explicit TKdAusgabe(QWidget* owner = nullptr) : TAddressListDialog(TAddressListKind::Customers, owner) {}
};
