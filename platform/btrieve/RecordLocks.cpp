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
  fl.l_pid = 0;
  int rc;
  do {
    rc = fcntl(fd, cmd, &fl);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

}  // namespace

std::string LockFilePath(const std::string& dataPath) { return dataPath + "-lock"; }

int OpenLockFile(const std::string& dataPath, bool& writable) {
  const std::string path = LockFilePath(dataPath);
  int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  writable = fd >= 0;
  if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  return fd;
}

void CloseLockFile(int fd) {
  if (fd >= 0) close(fd);
}

bool TryLockByte(int fd, int64_t offset, bool exclusive) {
  return LockCall(fd, F_OFD_SETLK, exclusive ? F_WRLCK : F_RDLCK, offset) == 0;
}

void UnlockByte(int fd, int64_t offset) { LockCall(fd, F_OFD_SETLK, F_UNLCK, offset); }

bool LockedByOther(int fd, int64_t offset) {
  struct flock fl {};
  fl.l_type = F_WRLCK;
  fl.l_whence = SEEK_SET;
  fl.l_start = off_t(offset);
  fl.l_len = 1;
  if (fcntl(fd, F_OFD_GETLK, &fl) != 0) return false;
  return fl.l_type != F_UNLCK;
}

}  // namespace btrv
