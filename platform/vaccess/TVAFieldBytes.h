#pragma once
// A field's stored bytes as they were when its text was last taken. Equal bytes of the same
// field, layout and code page give the same text, so who shows a field converts it again only
// when they changed: paging repeats most of a record's fields.

#include <cstdint>
#include <cstring>
#include <vector>

#include "TVAccess.h"

class TVAFieldBytes {
 public:
  // True when the field's bytes in the control's buffer are those taken last.
  bool Same(const TVAccess& access, int fieldIndex) const {
    // The field's place is that of the layout the bytes were taken in (the stamp).
    return FValid && FAccess == &access && FStamp == access.LayoutStamp() && FIndex == fieldIndex &&
           FCodePage == access.DataCodePage() && FEnd <= size_t(access.BufferCapacity()) &&
           std::memcmp(access.Buffer() + FOffset, FBytes.data(), FBytes.size()) == 0;
  }
  // Takes the field's bytes as they are now (none for a field outside the buffer).
  void Take(const TVAccess& access, int fieldIndex) {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    FValid = Span(access, fieldIndex, bytes, size);
    if (!FValid) return;
    FBytes.assign(bytes, bytes + size);
    FOffset = size_t(bytes - access.Buffer());
    FEnd = FOffset + size;
    FAccess = &access;
    FStamp = access.LayoutStamp();
    FIndex = fieldIndex;
    FCodePage = access.DataCodePage();
  }
  void Forget() { FValid = false; }

 private:
  // Where the bytes lie in the buffer; false for a field outside it.
  static bool Span(const TVAccess& access, int fieldIndex, const uint8_t*& bytes, size_t& size) {
    const TVAField* f = access.FieldAt(fieldIndex);
    if (!f || f->Offset < 0 || f->Size <= 0 || int64_t(f->Offset) + f->Size > access.BufferCapacity()) return false;
    bytes = access.Buffer() + f->Offset;
    size = size_t(f->Size);
    return true;
  }
  std::vector<uint8_t> FBytes;
  size_t FOffset = 0, FEnd = 0;
  const TVAccess* FAccess = nullptr;  // compared only: a layout's stamp is never taken again
  uint64_t FStamp = 0;
  int FIndex = -1;
  int FCodePage = 0;
  bool FValid = false;
};
