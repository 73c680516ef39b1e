#pragma once
// Locks that several processes see: open file description (OFD) byte-range locks on a side
// file next to the data file. Every position block opens the side file itself, so its locks
// are its own (another position block of the same process conflicts like another process),
// and the kernel drops them when the descriptor closes, also when the process dies.
//
// Byte 0 stands for the open file: shared by every normal open, exclusive for an exclusive
// open. Byte kRecordLockBase + position stands for one record.

#include <cstdint>
#include <string>

namespace btrv {

constexpr int64_t kRecordLockBase = int64_t(1) << 32;

std::string LockFilePath(const std::string& dataPath);

// -1 when the side file can be opened neither for writing nor for reading.
int OpenLockFile(const std::string& dataPath, bool& writable);
void CloseLockFile(int fd);

// false when another descriptor holds a conflicting lock.
bool TryLockByte(int fd, int64_t offset, bool exclusive);
void UnlockByte(int fd, int64_t offset);
// Whether a descriptor other than fd holds any lock on the byte.
bool LockedByOther(int fd, int64_t offset);

}  // namespace btrv
