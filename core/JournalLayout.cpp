#include "JournalLayout.h"

#include "TVAccess.h"

#include <cstdint>

namespace {

constexpr int kDruckDatumOffset = 167;
constexpr int kHighestCurrentYear = 2300;

}  // namespace

bool JournalHasOldLayout(TVAccess& journal) {
  if (journal.Keys().size() < 4) return true;
  const int index = journal.IndexNumber();
  journal.ClearBuffer();
  journal.SetIndexNumber(2);
  const int status = journal.GetGreaterOrEqual();
  bool old = false;
  if (status == 0) {
    int32_t packed = 0;
    if (journal.CopyFromBuffer(&packed, sizeof packed, kDruckDatumOffset))
      old = (uint32_t(packed) >> 16) > uint32_t(kHighestCurrentYear);
  }
  journal.SetIndexNumber(index);
  return old;
}
