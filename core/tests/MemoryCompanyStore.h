#pragma once
// An in-memory company file shared by several workstations, each reaching it through its own
// store, with record locks as the engine keeps them and a count of every write.

#include "CompanyStore.h"

#include <QHash>
#include <QMutex>

#include <chrono>
#include <map>
#include <memory>
#include <thread>

class TMemoryCompanyFile {
 public:
  int16_t OpenStatus = 0;
  std::map<int, TMemoryFieldBuffer> Records;
  QHash<QString, int> FieldSizes;  // folded field name -> characters
  // A pause after every read, outside the file's mutex: it opens the window between reading a
  // counter and writing it back wide enough that two workstations without a record lock would
  // both read the same value.
  int ReadPauseMicroseconds = 0;

  int Updates() const {
    QMutexLocker l(&FMutex);
    return FUpdates;
  }
  // The next writes fail with Status.
  void FailNextUpdates(int count, int16_t status) {
    QMutexLocker l(&FMutex);
    FFailCount = count;
    FFailStatus = status;
  }
  // Another workstation holds the lock of the record (client -1) until Release.
  void LockByOther(int record) {
    QMutexLocker l(&FMutex);
    FLocks[record] = -1;
  }
  void ReleaseOther(int record) {
    QMutexLocker l(&FMutex);
    if (FLocks.count(record) && FLocks[record] == -1) FLocks.erase(record);
  }
  QString Field(int record, const QString& name) const {
    QMutexLocker l(&FMutex);
    auto it = Records.find(record);
    return it == Records.end() ? QString() : it->second.FieldText(name);
  }

 private:
  friend class TMemoryCompanyStore;
  mutable QMutex FMutex;
  std::map<int, int> FLocks;  // record -> client
  int FUpdates = 0;
  int FFailCount = 0;
  int16_t FFailStatus = 0;
};

class TMemoryCompanyStore : public TCompanyStore {
 public:
  TMemoryCompanyStore(std::shared_ptr<TMemoryCompanyFile> file, int client) : FFile(std::move(file)), FClient(client) {}

  int16_t OpenStatus() const override { return FFile->OpenStatus; }

  int16_t Read(int record, TMemoryFieldBuffer& buffer) override {
    const int16_t status = ReadUnpaused(record, buffer, false);
    Pause();
    return status;
  }

  int16_t ReadLocked(int record, TMemoryFieldBuffer& buffer) override {
    const int16_t status = ReadUnpaused(record, buffer, true);
    Pause();
    return status;
  }

  int16_t Update(int record, const TMemoryFieldBuffer& buffer) override {
    QMutexLocker l(&FFile->FMutex);
    auto lock = FFile->FLocks.find(record);
    if (lock != FFile->FLocks.end() && lock->second != FClient) return CompanyStatus::RecordLocked;
    if (FFile->FFailCount > 0) {
      --FFile->FFailCount;
      return FFile->FFailStatus;
    }
    FFile->Records[record] = buffer;
    ++FFile->FUpdates;
    if (lock != FFile->FLocks.end()) FFile->FLocks.erase(lock);
    return 0;
  }

  void Unlock(int record) override {
    QMutexLocker l(&FFile->FMutex);
    auto lock = FFile->FLocks.find(record);
    if (lock != FFile->FLocks.end() && lock->second == FClient) FFile->FLocks.erase(lock);
  }

  int FieldSize(const QString& field) const override { return FFile->FieldSizes.value(field.toCaseFolded(), 0); }

 private:
  int16_t ReadUnpaused(int record, TMemoryFieldBuffer& buffer, bool lock) {
    QMutexLocker l(&FFile->FMutex);
    auto it = FFile->Records.find(record);
    if (it == FFile->Records.end()) return CompanyStatus::KeyNotFound;
    if (lock) {
      auto held = FFile->FLocks.find(record);
      if (held != FFile->FLocks.end() && held->second != FClient) return CompanyStatus::RecordLocked;
      FFile->FLocks[record] = FClient;
    }
    buffer = it->second;
    return 0;
  }
  void Pause() const {
    if (FFile->ReadPauseMicroseconds > 0)
      std::this_thread::sleep_for(std::chrono::microseconds(FFile->ReadPauseMicroseconds));
  }

  std::shared_ptr<TMemoryCompanyFile> FFile;
  int FClient;
};
