/*
 * Maps a data file's open mode and record ids to one-byte locks on its side file. OpenOfdLocks
 * takes the byte for the open, then hands the descriptor to a TOfdLocks, which owns it and locks
 * records through it. Conflicts are reported at once, never waited for.
 */
#include "RecordLocks.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace btrv {
namespace {

int LockCall(int fd, int cmd, short type, int64_t offset) {
  struct flock fl {};
  fl.l_type = type;
  fl.l_whence = SEEK_SET;
  fl.l_start = off_t(offset);
  fl.l_len = 1;
  // The OFD commands fail with EINVAL unless this is zero.
  fl.l_pid = 0;
  int rc;
  do {
    rc = fcntl(fd, cmd, &fl);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

bool TryLockByte(int fd, int64_t offset, bool exclusive) {
  return LockCall(fd, F_OFD_SETLK, exclusive ? F_WRLCK : F_RDLCK, offset) == 0;
}

// Whether a descriptor other than fd holds any lock on the byte.
bool LockedByOther(int fd, int64_t offset) {
  struct flock fl {};
  // A write probe conflicts with shared and exclusive locks alike; a read probe would miss shared
  // ones.
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = off_t(offset);
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

class TOfdLocks : public TFileLocks {
 public:
  TOfdLocks(int fd, bool writable) : fd_(fd), writable_(writable) {}
  ~TOfdLocks() override {
    if (fd_ >= 0) close(fd_);  // releases the open lock and every record lock at once
  }
  bool CanLockRecords() const override { return writable_; }
  bool TryLockRecord(uint32_t id) override { return TryLockByte(fd_, kRecordLockBase + id, true); }
  void UnlockRecord(uint32_t id) override { LockCall(fd_, F_OFD_SETLK, F_UNLCK, kRecordLockBase + id); }
  bool RecordLockedByOther(uint32_t id) override { return LockedByOther(fd_, kRecordLockBase + id); }
  // The descriptor is the child's own copy: closing it leaves the parent's locks alone.
  void Abandon() override {
    if (fd_ >= 0) close(fd_);
    // Keeps the destructor from closing a number the process may have reused since.
    fd_ = -1;
  }

 private:
  int fd_;
  bool writable_;
};

}  // namespace

std::string LockFilePath(const std::string& dataPath) { return dataPath + "-lock"; }

int OpenOfdLocks(const std::string& dataPath, bool exclusive, std::unique_ptr<TFileLocks>& locks) {
  const std::string path = LockFilePath(dataPath);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  const bool writable = fd >= 0;
  // Read access suffices for a shared lock; write locks need a writable descriptor, so here an
  // exclusive open gets 46 and CanLockRecords says false.
  if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0 || (exclusive && !writable)) {
    if (fd >= 0) close(fd);
    return 46;
  }
  if (!TryLockByte(fd, 0, exclusive)) {
    close(fd);
    return 88;
  }
  locks = std::make_unique<TOfdLocks>(fd, writable);
  return 0;
}

}  // namespace btrv
