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
  double FieldDouble(const QString& name) const override { return FieldDoubleAt(FAccess.FieldNumber(name)); }
  void SetFieldDouble(const QString& name, double value) override {
    SetFieldDoubleAt(FAccess.FieldNumber(name), value);
  }
  TVAccess& Access() const { return FAccess; }

  // The same by field number (TVAccess::FieldNumber of the name), for callers that look the
  // names up once per layout (TVAccess::LayoutStamp); -1 reads as empty and writes nothing, as
  // an unknown name does.
  QString FieldTextAt(int number) const { return FAccess.FieldValue(number); }
  double FieldDoubleAt(int number) const {
    const TVAField* f = FAccess.FieldAt(number);
    if (f && TVAFieldCodec::IsNumeric(*f)) return TVAFieldCodec::ToDouble(*f, FAccess.Buffer(), FAccess.BufferCapacity());
    return TextToDouble(FAccess.FieldValue(number));
  }
  void SetFieldDoubleAt(int number, double value) {
    const TVAField* f = FAccess.FieldAt(number);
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
    FAccess.SetFieldValue(number, DoubleToText(value));
  }

 private:
  TVAccess& FAccess;
};
