#pragma once
// Edit factories shared by the windows that store a typed position as a new service or
// material: both build the same kinds of number and text fields.

#include <QLatin1String>

#include "ZRBoundControls.h"
#include "ZRControlsLogic.h"

inline TZRNumericEdit* StoreAsPriceEdit(QWidget* parent, const char* name, const char* mask, bool readOnly = false) {
  auto* e = new TZRNumericEdit(parent);
  e->setObjectName(QLatin1String(name));
  e->SetDataType(ZRNumber::pftReal);
  e->SetPictureMask(QLatin1String(mask));
  e->setReadOnly(readOnly);
  return e;
}

inline TZRStringEdit* StoreAsTextEdit(QWidget* parent, const char* name, int maxLength) {
  auto* e = new TZRStringEdit(parent);
  e->setObjectName(QLatin1String(name));
  e->setMaxLength(maxLength);
  return e;
}
