#pragma once
// Copying a record into a new file so that it keeps its physical position. Records refer to
// each other by position (the document chains, the fragment index's .DNT files), so a copy of a
// file keeps every record where it stood: the new file is created with the first record's
// position (Create's header bytes 6-9), and the gaps that deleted records left in the old file
// are taken up again and let go, since the engine hands positions out in rising order and
// never twice.
//
// Works for any caller of the engine (raw position blocks, TVAccess): the three steps are
// handed in. The records must come in rising position order (a physical walk of the old file).

#include <cstdint>

namespace btrv {

enum class TKeepPosition { Kept, Refused, Failed };

// Insert: inserts the record and gives the engine's status. Position: the position the record
// just inserted got. Remove: deletes that record again. Kept when the record stands at Wanted;
// Refused when the engine gave it a higher one (a position below the copy's next one is gone
// for good: the caller must not take the copy for the old file); Failed with Status set when
// an insert or a delete failed.
template <class Insert, class Position, class Remove>
TKeepPosition InsertKeepingPosition(uint32_t wanted, Insert&& insert, Position&& position, Remove&& remove,
                                    int& status) {
  status = insert();
  // A position below the record's is one a deleted record had: taken up and let go again.
  while (status == 0 && uint32_t(position()) < wanted) {
    status = remove();
    if (status == 0) status = insert();
  }
  if (status != 0) return TKeepPosition::Failed;
  return uint32_t(position()) == wanted ? TKeepPosition::Kept : TKeepPosition::Refused;
}

}  // namespace btrv
