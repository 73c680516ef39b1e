#pragma once
// The program's company store: the three records of the company file of the current company
// through three record-access controls opened by the data-file catalogue, FIR_Get on file
// number 0 (record 1), FIR_LW_Get on 2 (record 2) and FIR_TX_Get on 1 (record 3).
//
// A write changes only the fields whose text differs from the record as last read, so that
// the values no one touched are written back exactly as they were stored.

#include "CompanyStore.h"

#include <memory>

class TForm_Controll;
class TVAccess;

class TVAccessCompanyStore : public TCompanyStore {
 public:
  // Opens the three controls through FormControll (numbers 0, 2, 1 in this order).
  explicit TVAccessCompanyStore(TForm_Controll& formControll);
  ~TVAccessCompanyStore() override;

  int16_t OpenStatus() const override { return FOpenStatus; }
  int16_t Read(int record, TMemoryFieldBuffer& buffer) override;
  int16_t ReadLocked(int record, TMemoryFieldBuffer& buffer) override;
  int16_t Update(int record, const TMemoryFieldBuffer& buffer) override;
  void Unlock(int record) override;
  int FieldSize(const QString& field) const override;

  // The control of a record (1..3); nullptr for another number.
  TVAccess* Control(int record) const;

  // Status given for a text that does not fit its field.
  static constexpr int16_t kFieldDoesNotFit = -1;

 private:
  int16_t ReadRecord(int record, int lockBias, TMemoryFieldBuffer* buffer);

  std::unique_ptr<TVAccess> FFirGet, FFirLwGet, FFirTxGet;
  int16_t FOpenStatus = 0;
  bool FPositioned[4] = {};
};
