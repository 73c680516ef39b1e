/*
 * Reads, locks and writes the company records through three table controls, one for each record
 * number. Reads meet in ReadRecord, which finds a record by its number and notes in FPositioned
 * whether the control stands on it. Update relies on that mark: it changes the record last read,
 * and reads it first when the mark is missing. Results come back as statuses, 0 for success.
 */
#include "VAccessCompanyStore.h"

#include "FormControll.h"
#include "TVAccess.h"
#include "btrapi.h"

TVAccessCompanyStore::TVAccessCompanyStore(TForm_Controll& formControll)
    : FFirGet(std::make_unique<TVAccess>()),
      FFirLwGet(std::make_unique<TVAccess>()),
      FFirTxGet(std::make_unique<TVAccess>()) {
  FFirGet->setObjectName(QStringLiteral("FIR_Get"));
  FFirLwGet->setObjectName(QStringLiteral("FIR_LW_Get"));
  FFirTxGet->setObjectName(QStringLiteral("FIR_TX_Get"));
  const bool opened = formControll.OpenTable(0, FFirGet.get());
  formControll.OpenTable(2, FFirLwGet.get());
  formControll.OpenTable(1, FFirTxGet.get());
  // 88 while another program reorganises the file; any other failure is its status (or that
  // the file is not open).
  FOpenStatus = int16_t(FFirGet->Status());
  // Only record 1's control decides the open status; a table that failed to open for record 2 or 3
  // is reported when ReadRecord is asked for it.
  if (FOpenStatus == 0 && (!opened || !FFirGet->IsOpen())) FOpenStatus = B_FILE_NOT_OPEN;
}

TVAccessCompanyStore::~TVAccessCompanyStore() {
  for (TVAccess* c : {FFirGet.get(), FFirLwGet.get(), FFirTxGet.get()}) c->Close();
}

TVAccess* TVAccessCompanyStore::Control(int record) const {
  switch (record) {
    case 1: return FFirGet.get();
    case 2: return FFirLwGet.get();
    case 3: return FFirTxGet.get();
    default: return nullptr;
  }
}

int16_t TVAccessCompanyStore::ReadRecord(int record, int lockBias, TMemoryFieldBuffer* buffer) {
  TVAccess* c = Control(record);
  if (!c) return CompanyStatus::KeyNotFound;
  // Cleared before the lookup, so that a failed read cannot leave Update writing at an earlier
  // position.
  FPositioned[record] = false;
  if (!c->IsOpen()) return int16_t(c->Status() ? c->Status() : B_FILE_NOT_OPEN);
  c->SetIndexNumber(0);
  c->ClearBuffer();
  c->SetFieldValue(QStringLiteral("FirNr"), QString::number(record));
  const int status = c->GetEqual(lockBias);
  if (status != 0) return int16_t(status);
  FPositioned[record] = true;
  if (buffer) {
    buffer->Clear();
    for (int i = 0; i < c->FieldCount(); ++i) buffer->SetFieldText(c->FieldAt(i)->Name, c->FieldValue(i));
  }
  return 0;
}

int16_t TVAccessCompanyStore::Read(int record, TMemoryFieldBuffer& buffer) { return ReadRecord(record, 0, &buffer); }

int16_t TVAccessCompanyStore::ReadLocked(int record, TMemoryFieldBuffer& buffer) {
  // 200 is Btrieve's bias for a single-record lock without waiting: a record held elsewhere gives
  // a status at once.
  return ReadRecord(record, 200, &buffer);
}

int16_t TVAccessCompanyStore::Update(int record, const TMemoryFieldBuffer& buffer) {
  TVAccess* c = Control(record);
  if (!c) return CompanyStatus::KeyNotFound;
  if (!FPositioned[record]) {
    const int16_t status = ReadRecord(record, 0, nullptr);
    if (status != 0) return status;
  }
  for (const QString& name : buffer.FieldNames()) {
    if (!c->FindField(name)) continue;
    const QString text = buffer.FieldText(name);
    if (c->FieldValue(name) == text) continue;
    if (!c->SetFieldValue(name, text)) {
      // The buffer now holds a cleared field; read the record again rather than write that.
      ReadRecord(record, 0, nullptr);
      return kFieldDoesNotFit;
    }
  }
  const int status = c->Update();
  // After a failed write the next Update reads the record again before changing it.
  if (status != 0) FPositioned[record] = false;
  return int16_t(status);
}

void TVAccessCompanyStore::Unlock(int record) {
  if (TVAccess* c = Control(record); c && c->IsOpen()) c->Unlock(0);
}

int TVAccessCompanyStore::FieldSize(const QString& field) const {
  // Looks in record 1's table alone; a name it does not have gives 0.
  const TVAField* f = FFirGet->FindField(field);
  return f ? TVAFieldCodec::TextWidth(*f) : 0;
}
