#pragma once
// Where TGetFir_Para gets the three records of the company file from. The program's store
// works on the record-access controls of the company file (opened through the data-file
// catalogue); tests use an in-memory one. The store speaks in engine statuses: 0 success,
// 84 record locked by another workstation, 85 file locked, 80 the record was changed by another
// workstation since it was read, 88 the file is held exclusively (reorganisation).

#include "FieldBuffer.h"

#include <cstdint>

namespace CompanyStatus {
inline constexpr int16_t Ok = 0;
inline constexpr int16_t KeyNotFound = 4;
inline constexpr int16_t Conflict = 80;
inline constexpr int16_t RecordLocked = 84;
inline constexpr int16_t FileLocked = 85;
inline constexpr int16_t Exclusive = 88;
}  // namespace CompanyStatus

class TCompanyStore {
 public:
  virtual ~TCompanyStore() = default;

  // The status of opening the company file; 88 while another program holds it exclusively.
  virtual int16_t OpenStatus() const = 0;
  // Reads record 1, 2 or 3 (FirNr) without lock into Buffer (all its fields, as texts).
  virtual int16_t Read(int record, TMemoryFieldBuffer& buffer) = 0;
  // Reads the record and locks it for this workstation (single-record lock without wait);
  // 84 or 85 when another workstation holds it.
  virtual int16_t ReadLocked(int record, TMemoryFieldBuffer& buffer) = 0;
  // Writes the record from Buffer; the lock this workstation holds on it ends with the write.
  virtual int16_t Update(int record, const TMemoryFieldBuffer& buffer) = 0;
  // Releases this workstation's lock on the record (nothing when it holds none).
  virtual void Unlock(int record) = 0;
  // The most characters a text field can hold; 0 when not known.
  virtual int FieldSize(const QString& field) const { return 0; }
};
