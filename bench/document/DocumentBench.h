#pragma once
// What the document benchmarks share: giving up on a failed engine call, and the byte offset of a
// position field, so that the hand-written side reads the same bytes the model does.

#include <cstdio>
#include <cstdlib>

#include "TableDefinitions.h"

namespace bench {

[[noreturn]] inline void Fail(const char* what, int status) {
  std::fprintf(stderr, "%s: Status %d\n", what, status);
  std::exit(1);
}

inline int PositionOffset(const char* field) {
  const auto* f = servalo::dictionary::FindField(*servalo::dictionary::FindTableDefinition("POS_Table"), field);
  if (!f) Fail(field, -1);
  return f->Offset;
}

}  // namespace bench
