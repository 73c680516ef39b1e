#pragma once
// The record buffer of a record-access control as the services' field buffer: field texts by
// name, read and written in the control's buffer (nothing is posted).

#include "FieldBuffer.h"
#include "TVAccess.h"

class TVAccessFieldBuffer : public TFieldBuffer {
 public:
  explicit TVAccessFieldBuffer(TVAccess& access) : FAccess(access) {}
  QString FieldText(const QString& name) const override { return FAccess.FieldValue(name); }
  void SetFieldText(const QString& name, const QString& text) override { FAccess.SetFieldValue(name, text); }
  TVAccess& Access() const { return FAccess; }

 private:
  TVAccess& FAccess;
};
