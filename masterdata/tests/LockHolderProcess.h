#pragma once
// Another workstation holding a record lock: a child process runs `takeLock` (which opens its own
// files, since no open file may cross fork()) and keeps the object it hands back, and with it the
// lock, until Release() or the end of the holder.

#include <sys/wait.h>
#include <unistd.h>

#include <QString>

#include <functional>
#include <memory>

#include "TVAccess.h"

class TLockHolderProcess {
 public:
  // A `takeLock` that holds one record of a file with a lock of its own: the table of the
  // dictionary in `ddfPath`, the file at `location`, the record at `position`.
  static std::function<std::shared_ptr<void>()> RecordLock(const QString& ddfPath, const QString& table,
                                                           const QString& location, int32_t position) {
    return [=]() -> std::shared_ptr<void> {
      auto v = std::make_shared<TVAccess>();
      v->SetRefreshLocations(false);
      v->SetDdfPath(ddfPath);
      v->SetTableName(table);
      v->SetLocation(location);
      if (v->Open() != 0) return nullptr;
      v->SetPosition(position);
      if (v->GetDirect(200) != 0) return nullptr;
      return v;
    };
  }
  // True once the child reports that `takeLock` handed back its locked object (null: no lock).
  bool Start(const std::function<std::shared_ptr<void>()>& takeLock) {
    if (pipe(FUp) != 0 || pipe(FDown) != 0) return false;
    FChild = fork();
    if (FChild < 0) return false;
    if (FChild == 0) {
      const std::shared_ptr<void> held = takeLock();
      const char ok = held ? 'y' : 'n';
      (void)!write(FUp[1], &ok, 1);
      char c;
      (void)!read(FDown[0], &c, 1);
      _exit(0);
    }
    char ok = 0;
    return read(FUp[0], &ok, 1) == 1 && ok == 'y';
  }
  void Release() {
    if (FChild <= 0) return;
    const char go = 'x';
    (void)!write(FDown[1], &go, 1);
    waitpid(FChild, nullptr, 0);
    FChild = 0;
  }
  ~TLockHolderProcess() {
    Release();
    for (int fd : {FUp[0], FUp[1], FDown[0], FDown[1]})
      if (fd >= 0) close(fd);
  }

 private:
  int FUp[2] = {-1, -1};
  int FDown[2] = {-1, -1};
  pid_t FChild = 0;
};
