#pragma once
// The record buffer of a record-access control as the services' field buffer: field texts by
// name, read and written in the control's buffer (nothing is posted). Number fields are read
// and six-byte reals and doubles written as values, without a text between.

#include "FieldBuffer.h"
#include "TVAccess.h"

#include <cmath>
#include <cstring>

class TVAccessFieldBuffer : public TFieldBuffer {
 public:
  explicit TVAccessFieldBuffer(TVAccess& access) : FAccess(access) {}
  QString FieldText(const QString& name) const override { return FAccess.FieldValue(name); }
  void SetFieldText(const QString& name, const QString& text) override { FAccess.SetFieldValue(name, text); }
  double FieldDouble(const QString& name) const override {
    const TVAField* f = FAccess.FindField(name);
    if (f && TVAFieldCodec::IsNumeric(*f)) return TVAFieldCodec::ToDouble(*f, FAccess.Buffer(), FAccess.BufferCapacity());
    return TFieldBuffer::FieldDouble(name);
  }
  void SetFieldDouble(const QString& name, double value) override {
    const TVAField* f = FAccess.FindField(name);
    if (f && f->Offset >= 0 && f->Offset + f->Size <= FAccess.BufferCapacity() && std::isfinite(value)) {
      if (f->Type == TVAFieldType::Real6 && f->Size == 6) {
        TVAFieldCodec::EncodeReal6(value, FAccess.Buffer() + f->Offset);
        return;
      }
      if (f->Type == TVAFieldType::Float && f->Size == 8) {
        std::memcpy(FAccess.Buffer() + f->Offset, &value, 8);
        return;
      }
    }
    TFieldBuffer::SetFieldDouble(name, value);
  }
  TVAccess& Access() const { return FAccess; }

 private:
  TVAccess& FAccess;
};
