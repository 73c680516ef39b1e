#include "AdressNotebookTurnover.h"

#include "BTRVTables.h"
#include "BTRVValues.h"
#include "DatenModulBtrieve.h"
#include "FieldBuffer.h"
#include "FormControll.h"
#include "GermanFormat.h"
#include "TableBlocks.h"
#include "TableDesign.h"
#include "TransactionRetry.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>
#include <memory>

namespace AdressTurnover {

namespace {

constexpr int kCustomerFile = 3;
constexpr int kJournalFile = 37;
constexpr int kBooked = 255;

struct TSums {
  std::array<double, 13> Current{};  // [0] the year, [1..12] the months
  std::array<double, 13> Previous{};
  bool Found = false;
};

// A customer of the running batch.
struct TPending {
  QString Account;
  uint32_t Position = 0;
  int Marked = 0;
  bool Updated = false;
};

QString FieldText(btrv::TBTRVTable& t, const QString& field) { return t.FieldByName(field).AsString().trimmed(); }

// Adds the customer's journal entries to the sums and marks every one of them as booked.
// Returns the number marked; raises when an entry cannot be written.
int BookEntries(btrv::TBTRVTable& journal, const QString& account, int year, TSums& sums) {
  int marked = 0;
  if (!journal.GetGreaterOrEqual({account})) return 0;
  const QString konto = QStringLiteral("DebKonto");
  const QString merk = QStringLiteral("DMerk");
  for (; !journal.Eof() && FieldText(journal, konto) == account; journal.Next()) {
    btrv::TField& value = journal.FieldByName(QStringLiteral("Warenwert"));
    if (!value.IsNull()) {
      const int packed = journal.FieldByName(QStringLiteral("DruckDatum")).AsInteger();
      const int y = packed >> 16, m = (packed >> 8) & 0xFF;
      std::array<double, 13>* into = y == year ? &sums.Current : y == year - 1 ? &sums.Previous : nullptr;
      if (into && m >= 1 && m <= 12) {
        const double amount = value.AsFloat();
        (*into)[size_t(m)] += amount;
        (*into)[0] += amount;
        sums.Found = true;
      }
    }
    if (journal.FieldByName(merk).AsInteger() != kBooked) {
      journal.Edit();
      journal.FieldByName(merk).SetAsInteger(kBooked);
      try {
        journal.Post();
      } catch (...) {
        journal.Cancel();
        throw;
      }
    }
    ++marked;
  }
  return marked;
}

void WriteTurnover(btrv::TBTRVTable& customer, const TSums& sums) {
  customer.Edit();
  for (int previous = 0; previous < 2; ++previous) {
    const auto& s = previous ? sums.Previous : sums.Current;
    for (int m = 1; m <= 12; ++m) customer.FieldByName(MonthField(previous, m)).SetAsFloat(TForm_Controll::Round2(s[size_t(m)]));
    customer.FieldByName(YearField(previous)).SetAsFloat(TForm_Controll::Round2(s[0]));
  }
  try {
    customer.Post();
  } catch (...) {
    customer.Cancel();
    throw;
  }
}


// A field of a table read from and written into record bytes outside the table's buffer,
// with the conversions the table's own field applies, so that a walk can take the records
// straight from the engine and still see the values the table would show.
class TRecordField {
 public:
  TRecordField(btrv::TBTRVTable& table, const QString& name)
      : FTable(table), FField(table.FieldByName(name)), FDef(table.BTRVFields()[FField.FieldNo() - 1]) {}

  bool IsNull(const uint8_t* record) const { return !Read(record, nullptr); }
  // As TField::AsString, trimmed.
  QString Text(const uint8_t* record) const {
    QByteArray buf(FField.DataSize() + 1, '\0');
    if (!Read(record, buf.data())) return {};
    return FTable.DecodeText(QByteArray(buf.constData())).trimmed();
  }
  // As TField::AsFloat and AsInteger for the numeric field types.
  double Number(const uint8_t* record) const {
    uint8_t b[16] = {};
    if (FField.DataSize() <= 0 || FField.DataSize() > 8 || !Read(record, b)) return 0;
    switch (FField.DataType()) {
      case btrv::ftSmallint: { int16_t v; std::memcpy(&v, b, 2); return v; }
      case btrv::ftWord: { uint16_t v; std::memcpy(&v, b, 2); return v; }
      case btrv::ftInteger:
      case btrv::ftAutoInc: { int32_t v; std::memcpy(&v, b, 4); return v; }
      case btrv::ftFloat:
      case btrv::ftCurrency: { double v; std::memcpy(&v, b, 8); return v; }
      default: return 0;
    }
  }
  int Integer(const uint8_t* record) const { return int(std::llround(Number(record))); }
  // As TField::SetAsInteger for the integer types, SetAsFloat for the floating types.
  void SetInteger(uint8_t* record, int value) const {
    if (FField.DataType() == btrv::ftInteger || FField.DataType() == btrv::ftAutoInc) {
      const int32_t v = value;
      Write(record, &v);
    } else {
      const int16_t v = int16_t(value);
      Write(record, &v);
    }
  }
  void SetFloat(uint8_t* record, double value) const { Write(record, &value); }

  bool IntegerType() const { return Is({btrv::ftSmallint, btrv::ftWord, btrv::ftInteger, btrv::ftAutoInc}); }
  bool FloatType() const { return Is({btrv::ftFloat, btrv::ftCurrency}); }
  bool NumberType() const { return IntegerType() || FloatType(); }
  bool TextType() const { return Is({btrv::ftString}); }

 private:
  bool Is(std::initializer_list<btrv::TFieldType> types) const {
    return !FField.Calculated() && std::find(types.begin(), types.end(), FField.DataType()) != types.end();
  }
  btrv::TTextConverter Converter() const {
    return [this](bool toData, const QByteArray& t) { return FTable.ConvertText(toData, t); };
  }
  bool Read(const uint8_t* record, void* buffer) const {
    return btrv::ReadFieldValue(FDef, record, FTable.RecordSize(), buffer, FField.DataSize(), Converter());
  }
  void Write(uint8_t* record, const void* buffer) const {
    btrv::WriteFieldValue(FDef, record, FTable.RecordSize(), buffer, FField.DataSize(), Converter());
  }

  btrv::TBTRVTable& FTable;
  btrv::TField& FField;
  const btrv::TBTRVField& FDef;
};

// Key-0 reads and record writes straight on a table's position block, bypassing its record
// buffer: a first record by key, then the following ones in blocks of one extended read
// each. Writes go to a record fetched by its position, so that they never break a walk's
// read-ahead in between.
class TEngineFile {
 public:
  struct TRecord {
    uint32_t Position = 0;
    const uint8_t* Data = nullptr;
  };

  explicit TEngineFile(btrv::TBTRVTable& table)
      : FTable(table), FLength(table.RecordSize()), FRecord(size_t(FLength) + 4, 0) {}

  // A table with fixed-length records without blobs, read on key 0 without locks.
  bool Usable() const {
    if (FTable.KeyNumber() != 0 || FTable.LockBias() != 0 || FTable.FileFlags().Contains(btrv::VarRecs) ||
        FLength <= 0 || FLength > 8192)
      return false;
    for (int i = 0; i < FTable.BTRVFields().Count(); ++i)
      if (btrv::IsBlobType(FTable.BTRVFields()[i].DataType())) return false;
    return true;
  }

  // The first record at or after the key; false when there is none.
  bool First(const QVariantList& key, TRecord& record) {
    uint8_t* k = FTable.KeyBuffer();
    std::memset(k, 0, btrv::TBTRVTable::KeyBufferSize);
    FTable.FillKeyBuffer(k, key, btrv::bGetGreaterOrEqual, int(key.size()) - 1);
    std::memset(FRecord.data(), 0, FRecord.size());
    uint16_t len = uint16_t(FLength);
    const int16_t s = FTable.EngineCall(btrv::bGetGreaterOrEqual, FRecord.data(), len, 0);
    if (!Check(s)) return false;
    uint8_t position[4] = {};
    len = 4;
    Check(FTable.EngineCall(btrv::bGetPosition, position, len, 0), true);
    FLast = record.Position = uint32_t(position[0]) | uint32_t(position[1]) << 8 | uint32_t(position[2]) << 16 |
                              uint32_t(position[3]) << 24;
    record.Data = FRecord.data();
    FMoved = false;
    FEnd = false;
    return true;
  }

  // Up to count records after the last one read (the end of the file ends the block early).
  void Following(int count, std::vector<TRecord>& out) {
    out.clear();
    if (FEnd || count <= 0) return;
    if (FMoved && !Fetch(FLast)) return;
    const size_t per = 6 + size_t(FLength);
    count = std::min<int>(count, int((65535 - 2) / per));
    FBlock.assign(std::max<size_t>(2 + per * size_t(count), 16), 0);
    PutWholeRecordDescriptor(FBlock.data(), false, uint16_t(count), uint16_t(FLength));
    uint16_t len = uint16_t(FBlock.size());
    const int16_t s = FTable.EngineCall(btrv::bGetNextExtended, FBlock.data(), len, 0);
    if (s != 0 && s != 9) Check(s, true);
    const int returned = len >= 2 ? FBlock[0] | (FBlock[1] << 8) : 0;
    size_t at = 2;
    for (int i = 0; i < returned && at + 6 + size_t(FLength) <= len; ++i) {
      const size_t length = size_t(FBlock[at] | (FBlock[at + 1] << 8));
      if (length != size_t(FLength)) Check(22, true);
      const uint8_t* p = FBlock.data() + at;
      out.push_back({uint32_t(p[2]) | uint32_t(p[3]) << 8 | uint32_t(p[4]) << 16 | uint32_t(p[5]) << 24, p + 6});
      at += 6 + length;
    }
    if (int(out.size()) != returned) Check(22, true);
    if (s == 9 || out.empty()) FEnd = true;
    if (!out.empty()) FLast = out.back().Position;
  }

  // The stored record at a position, to be changed and written back by Update.
  uint8_t* Record(uint32_t position) {
    if (!Fetch(position)) Check(43, true);
    return FRecord.data();
  }
  void Update() {
    uint16_t len = uint16_t(FLength);
    Check(FTable.EngineCall(btrv::bUpdate, FRecord.data(), len, 0), true);
  }

 private:
  bool Fetch(uint32_t position) {
    std::memset(FRecord.data(), 0, FRecord.size());
    for (int i = 0; i < 4; ++i) FRecord[size_t(i)] = uint8_t(position >> (8 * i));
    uint16_t len = uint16_t(FLength);
    const int16_t s = FTable.EngineCall(btrv::bGetDirect, FRecord.data(), len, 0);
    FMoved = position != FLast;
    return Check(s, true);
  }
  // True for 0; false for the statuses a table passes over silently (not found, end of
  // file); any other status raises as the table's own reads and writes would.
  bool Check(int16_t status, bool strict = false) {
    if (status == 0) return true;
    const bool silent = status == 4 || status == 8 || status == 9 || status == 43 || status == 59 || status == 64;
    if (silent && !strict) return false;
    FTable.SetLastStatus(status);  // for the caller that decides whether to try again
    throw btrv::EBTRVException(FTable.Name() + QStringLiteral(" (Status: ") + QString::number(status) +
                               QStringLiteral(" on ") + FTable.TableName() + QStringLiteral(")"));
  }

  btrv::TBTRVTable& FTable;
  int FLength;
  std::vector<uint8_t> FRecord;
  std::vector<uint8_t> FBlock;
  uint32_t FLast = 0;
  bool FMoved = false;
  bool FEnd = false;
};

// The entries of one customer read in blocks and marked one write each: what BookEntries
// reads and writes, in the same order.
class TJournalWalk {
 public:
  explicit TJournalWalk(btrv::TBTRVTable& journal)
      : FFile(journal), FKonto(journal, QStringLiteral("DebKonto")), FMerk(journal, QStringLiteral("DMerk")),
        FValue(journal, QStringLiteral("Warenwert")), FDate(journal, QStringLiteral("DruckDatum")) {}

  bool Usable() const {
    return FFile.Usable() && FKonto.TextType() && FMerk.IntegerType() && FValue.NumberType() && FDate.IntegerType();
  }

  int Book(const QString& account, int year, TSums& sums) {
    FEntries.clear();
    TEngineFile::TRecord first;
    if (!FFile.First({account}, first)) return 0;
    bool more = Take(first, account);
    while (more) {
      FFile.Following(kBlock, FBlockRecords);
      if (FBlockRecords.empty()) break;
      for (const TEngineFile::TRecord& r : FBlockRecords)
        if (!(more = Take(r, account))) break;
    }
    for (const TEntry& e : FEntries) {
      if (e.HasValue) {
        const int y = e.Packed >> 16, m = (e.Packed >> 8) & 0xFF;
        std::array<double, 13>* into = y == year ? &sums.Current : y == year - 1 ? &sums.Previous : nullptr;
        if (into && m >= 1 && m <= 12) {
          (*into)[size_t(m)] += e.Amount;
          (*into)[0] += e.Amount;
          sums.Found = true;
        }
      }
      if (!e.Booked) {
        FMerk.SetInteger(FFile.Record(e.Position), kBooked);
        FFile.Update();
      }
    }
    return int(FEntries.size());
  }

 private:
  static constexpr int kBlock = 32;
  struct TEntry {
    uint32_t Position;
    bool HasValue;
    int Packed;
    double Amount;
    bool Booked;
  };
  bool Take(const TEngineFile::TRecord& r, const QString& account) {
    if (FKonto.Text(r.Data) != account) return false;
    const bool hasValue = !FValue.IsNull(r.Data);
    FEntries.push_back({r.Position, hasValue, hasValue ? FDate.Integer(r.Data) : 0, hasValue ? FValue.Number(r.Data) : 0,
                        FMerk.Integer(r.Data) == kBooked});
    return true;
  }

  TEngineFile FFile;
  TRecordField FKonto, FMerk, FValue, FDate;
  std::vector<TEngineFile::TRecord> FBlockRecords;
  std::vector<TEntry> FEntries;
};

// The customers of key 0 in blocks, their turnover written one write each.
class TCustomerWalk {
 public:
  explicit TCustomerWalk(btrv::TBTRVTable& customers)
      : FFile(customers), FKind(customers, QStringLiteral("KZ")), FKonto(customers, QStringLiteral("Konto")),
        FLength(customers.RecordSize()) {
    for (int previous = 0; previous < 2; ++previous) {
      for (int m = 1; m <= 12; ++m) FTurnover.emplace_back(customers, MonthField(previous, m));
      FTurnover.emplace_back(customers, YearField(previous));
    }
  }

  bool Usable() const {
    if (!FFile.Usable() || !FKind.TextType() || !FKonto.TextType()) return false;
    for (const TRecordField& f : FTurnover)
      if (!f.FloatType()) return false;
    return true;
  }

  // The next customer ('D') of the walk; false at its end.
  bool Next(TPending& item, int block) {
    if (!FStarted) {
      FStarted = true;
      TEngineFile::TRecord first;
      if (!FFile.First({QStringLiteral("D"), QString()}, first)) return false;
      FQueue.assign(1, {first.Position, QByteArray(reinterpret_cast<const char*>(first.Data), FLength)});
      FAt = 0;
    }
    if (FAt >= FQueue.size()) {
      FFile.Following(block, FBlockRecords);
      FQueue.clear();
      FAt = 0;
      for (const TEngineFile::TRecord& r : FBlockRecords)
        FQueue.push_back({r.Position, QByteArray(reinterpret_cast<const char*>(r.Data), FLength)});
      if (FQueue.empty()) return false;
    }
    const auto& [position, bytes] = FQueue[FAt++];
    const uint8_t* data = reinterpret_cast<const uint8_t*>(bytes.constData());
    if (FKind.Text(data) != QLatin1String("D")) {
      FQueue.clear();
      FAt = 0;
      return false;
    }
    item = TPending{FKonto.Text(data), position};
    return true;
  }

  // As WriteTurnover.
  void Write(const TPending& item, const TSums& sums) {
    uint8_t* record = FFile.Record(item.Position);
    size_t i = 0;
    for (int previous = 0; previous < 2; ++previous) {
      const auto& s = previous ? sums.Previous : sums.Current;
      for (int m = 1; m <= 12; ++m) FTurnover[i++].SetFloat(record, TForm_Controll::Round2(s[size_t(m)]));
      FTurnover[i++].SetFloat(record, TForm_Controll::Round2(s[0]));
    }
    FFile.Update();
  }

 private:
  TEngineFile FFile;
  TRecordField FKind, FKonto;
  std::vector<TRecordField> FTurnover;
  std::vector<TEngineFile::TRecord> FBlockRecords;
  std::vector<std::pair<uint32_t, QByteArray>> FQueue;
  size_t FAt = 0;
  bool FStarted = false;
  int FLength;
};

}  // namespace

QString ChangeText(double current, double previous) {
  return GermanFormat::FormatFixed(TForm_Controll::CalcFields(nullptr, QString(), QString(), current, QString(), previous, 2,
                                                              QLatin1Char('D')),
                                   2);
}

QString MonthField(bool previousYear, int month) {
  // Last year's December is spelled apart in the record.
  if (previousYear) return month == 12 ? QStringLiteral("UmSatzVjMo12") : QStringLiteral("UmsatzVjMo%1").arg(month);
  return QStringLiteral("Umsatzmo%1").arg(month);
}

QString YearField(bool previousYear) { return previousYear ? QStringLiteral("UmsatzVJ") : QStringLiteral("Umsatz"); }

QStringList ChangeTexts(TFieldBuffer& customer) {
  QStringList texts;
  for (int m = 1; m <= 13; ++m) {
    const QString current = m <= 12 ? MonthField(false, m) : YearField(false);
    const QString previous = m <= 12 ? MonthField(true, m) : YearField(true);
    const double change = TForm_Controll::CalcFields(&customer, QString(), current, 0, previous, 0, 2, QLatin1Char('D'));
    texts << GermanFormat::FormatFixed(change, 2);
  }
  return texts;
}

QString FinishedMessage(const TReconcileResult& result) {
  QString text = QStringLiteral("Abgleich beendet!");
  if (!result.NotReconciled.isEmpty())
    text += QStringLiteral("\r") + QStringLiteral("Nicht abgeglichen (in Bearbeitung): ") +
            result.NotReconciled.join(QStringLiteral(", "));
  if (!result.Error.isEmpty()) text += QStringLiteral("\r") + result.Error;
  return text;
}

TReconcileResult TReconciliation::Run(int year, bool overwriteAll) {
  TReconcileResult result;
  if (!FModule) {
    result.Error = QStringLiteral("Das Datenmodul fehlt.");
    return result;
  }
  btrv::TBTRVDatabase& database = FModule->BTRVDatabase1;
  btrv::TBTRVTable customers, journal;
  std::unique_ptr<TCustomerWalk> customerWalk;
  std::unique_ptr<TJournalWalk> journalWalk;
  try {
    customers.SetName(QStringLiteral("DEB"));
    MasterDataTables::DesignFromDefinition(customers, "DEB_Table");
    customers.SetDatabase(&database);
    FModule->OpenTableByNumber(kCustomerFile, customers);
    customers.SetIndexName(customers.IndexDefs().IndexNameByNumber(0));
    journal.SetName(QStringLiteral("JOU"));
    MasterDataTables::DesignFromDefinition(journal, "JOU_TableNeu");
    journal.SetDatabase(&database);
    FModule->OpenTableByNumber(kJournalFile, journal);
    journal.SetIndexName(journal.IndexDefs().IndexNameByNumber(0));
    if (BlockReads) {
      customerWalk = std::make_unique<TCustomerWalk>(customers);
      journalWalk = std::make_unique<TJournalWalk>(journal);
      if (!customerWalk->Usable() || !journalWalk->Usable()) {
        customerWalk.reset();
        journalWalk.reset();
      }
    }
  } catch (const std::exception& e) {
    result.Error = QString::fromUtf8(e.what());
    return result;
  }
  const bool blocks = customerWalk != nullptr;
  const size_t batchSize = size_t(std::max(1, BatchSize));

  // The customers of key 0 one after the other; the table's cursor stands on the one returned.
  const QString kind = QStringLiteral("KZ");
  bool started = false;
  auto nextCustomer = [&](TPending& item) -> bool {
    if (blocks) return customerWalk->Next(item, int(batchSize));
    if (!started) {
      started = true;
      if (!customers.GetGreaterOrEqual({QStringLiteral("D"), QString()})) return false;
    } else {
      customers.Next();
    }
    if (customers.Eof() || FieldText(customers, kind) != QLatin1String("D")) return false;
    item = TPending{FieldText(customers, QStringLiteral("Konto")), customers.GetPosition()};
    return true;
  };
  // The table road writes through the cursor: it must stand on the customer.
  auto standOn = [&](const TPending& item) {
    if (!blocks) customers.GotoPosition(item.Position);
  };

  // One customer: its entries booked and its turnover written. Raises when a write fails.
  auto reconcile = [&](TPending& item) {
    TSums sums;
    item.Marked = blocks ? journalWalk->Book(item.Account, year, sums) : BookEntries(journal, item.Account, year, sums);
    item.Updated = sums.Found || overwriteAll;
    if (!item.Updated) return;
    if (blocks)
      customerWalk->Write(item, sums);
    else
      WriteTurnover(customers, sums);
  };
  auto tally = [&](const TPending& item) {
    result.Marked += item.Marked;
    if (item.Updated) ++result.Updated;
  };
  // The status a raised write left: another transaction's record or file (84, 85) when either
  // table met one, so that the work is tried again; -1 for any other failure.
  auto raisedStatus = [&] {
    for (const btrv::TBTRVTable* t : {&journal, &customers})
      if (TransactionRetry::IsContention(t->LastStatus())) return int(t->LastStatus());
    return -1;
  };
  auto abortTransaction = [&] {
    if (database.InTransaction()) database.AbortTransaction();
  };
  // A customer in a transaction of its own, tried again while another workstation's
  // transaction has a record or file it needs; a failure lists it and leaves its values.
  auto reconcileAlone = [&](TPending& item) {
    TransactionRetry::TBackOff backOff(TryForMs);
    for (;;) {
      for (btrv::TBTRVTable* t : {&journal, &customers}) t->SetLastStatus(0);
      int status = database.StartTransaction();
      if (status == 0) {
        try {
          reconcile(item);
          status = database.EndTransaction();
        } catch (const std::exception&) {
          status = raisedStatus();
        }
      }
      if (status == 0) {
        tally(item);
        return;
      }
      const bool again = backOff.Again(status, abortTransaction);
      // The aborted writes leave the table's cached record stale: read it again.
      standOn(item);
      if (!again) break;
    }
    result.NotReconciled << item.Account;
  };

  // Several customers share one transaction, so that the commit across both files is paid
  // once per batch. When anything in a batch fails, the batch is rolled back and its customers
  // are done again one by one: the outcome is the same as with a transaction per customer.
  std::vector<TPending> batch;
  int reported = 0;
  auto report = [&] {
    if (OnProgress)
      while (reported < result.Customers) OnProgress(++reported);
  };
  auto finishBatch = [&](int failure) {
    if (batch.empty()) return;
    std::vector<TPending> done;
    done.swap(batch);
    if (failure == 0) failure = database.EndTransaction();
    if (failure != 0) {
      // Aborted; after another transaction's 84 or 85 the customers are done again only after
      // the random pause, or both sides would meet again at once.
      TransactionRetry::TBackOff().Again(failure, abortTransaction);
      for (TPending& item : done) {
        standOn(item);
        reconcileAlone(item);
      }
    } else {
      for (const TPending& item : done) tally(item);
    }
    report();
  };

  try {
    TPending item;
    while (nextCustomer(item)) {
      ++result.Customers;
      if (batch.empty() && database.StartTransaction() != 0) {
        reconcileAlone(item);
        report();
        continue;
      }
      int failure = 0;
      if (batch.empty())
        for (btrv::TBTRVTable* t : {&journal, &customers}) t->SetLastStatus(0);
      try {
        reconcile(item);
      } catch (const std::exception&) {
        failure = raisedStatus();
      }
      batch.push_back(item);
      if (failure != 0 || batch.size() >= batchSize) finishBatch(failure);
    }
    finishBatch(0);
  } catch (const std::exception& e) {
    // The customers done so far keep their results.
    try {
      finishBatch(0);
    } catch (const std::exception&) {
    }
    if (database.InTransaction()) database.AbortTransaction();
    result.Error = QString::fromUtf8(e.what());
  }
  try {
    journal.Close();
    customers.Close();
  } catch (const std::exception&) {
  }
  return result;
}

}  // namespace AdressTurnover
