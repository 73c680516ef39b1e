/*
 * Binds the shared address-list dialog to the supplier kind; behaviour comes from the base.
 */
#pragma once
// The suppliers list-print dialog.
#include "AddressListDialog.h"

class TKreAusgabe : public TAddressListDialog {
  Q_OBJECT
 public:
  explicit TKreAusgabe(QWidget* owner = nullptr) : TAddressListDialog(TAddressListKind::Suppliers, owner) {}
};
