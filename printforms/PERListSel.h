/*
 * Passes the staff kind to the shared address-list dialog, nothing more.
 */
#pragma once
// The staff list-print dialog.
#include "AddressListDialog.h"

class TPerAusgabe : public TAddressListDialog {
  Q_OBJECT
 public:
  explicit TPerAusgabe(QWidget* owner = nullptr) : TAddressListDialog(TAddressListKind::Staff, owner) {}
};
