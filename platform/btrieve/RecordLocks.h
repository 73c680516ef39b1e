#pragma once
// Locks of the local store that several processes see: open file description (OFD) byte-range
// locks on a side file next to the data file. Every position block opens the side file itself,
// so its locks are its own (another position block of the same process conflicts like another
// process), and the kernel drops them when the descriptor closes, also when the process dies.
//
// Byte 0 stands for the open file: shared by every normal open, exclusive for an exclusive
// open. Byte kRecordLockBase + position stands for one record.

#include "Backend.h"

#include <cstdint>
#include <memory>
#include <string>

namespace btrv {

constexpr int64_t kRecordLockBase = int64_t(1) << 32;

std::string LockFilePath(const std::string& dataPath);

// The locks of a position block on the local file at dataPath: 0, 46 or 88 (TBackend::OpenLocks).
int OpenOfdLocks(const std::string& dataPath, bool exclusive, std::unique_ptr<TFileLocks>& locks);

}  // namespace btrv
