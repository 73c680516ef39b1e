#include "AdressNotebookTurnover.h"

#include "BTRVTables.h"
#include "DatenModulBtrieve.h"
#include "FieldBuffer.h"
#include "FormControll.h"
#include "GermanFormat.h"
#include "TableDesign.h"

#include <algorithm>
#include <array>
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

QString Text(btrv::TBTRVTable& t, const QString& field) { return t.FieldByName(field).AsString().trimmed(); }

// Adds the customer's journal entries to the sums and marks every one of them as booked.
// Returns the number marked; raises when an entry cannot be written.
int BookEntries(btrv::TBTRVTable& journal, const QString& account, int year, TSums& sums) {
  int marked = 0;
  if (!journal.GetGreaterOrEqual({account})) return 0;
  const QString konto = QStringLiteral("DebKonto");
  const QString merk = QStringLiteral("DMerk");
  for (; !journal.Eof() && Text(journal, konto) == account; journal.Next()) {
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
  } catch (const std::exception& e) {
    result.Error = QString::fromUtf8(e.what());
    return result;
  }

  // One customer: its entries booked and its turnover written, the customers table standing
  // on it. Raises when a write fails.
  auto reconcile = [&](TPending& item) {
    TSums sums;
    item.Marked = BookEntries(journal, item.Account, year, sums);
    item.Updated = sums.Found || overwriteAll;
    if (item.Updated) WriteTurnover(customers, sums);
  };
  auto tally = [&](const TPending& item) {
    result.Marked += item.Marked;
    if (item.Updated) ++result.Updated;
  };
  // A customer in a transaction of its own; a failure lists it and leaves its values.
  auto reconcileAlone = [&](TPending& item) {
    bool failed = database.StartTransaction() != 0;
    if (!failed) {
      try {
        reconcile(item);
        failed = database.EndTransaction() != 0;
      } catch (const std::exception&) {
        failed = true;
      }
      if (failed && database.InTransaction()) database.AbortTransaction();
    }
    if (failed) {
      result.NotReconciled << item.Account;
      // The aborted writes leave the table's cached record stale: read it again.
      customers.GotoPosition(item.Position);
    } else {
      tally(item);
    }
  };

  // Several customers share one transaction, so that the commit across both files is paid
  // once per batch. When anything in a batch fails, the batch is rolled back and its customers
  // are done again one by one: the outcome is the same as with a transaction per customer.
  std::vector<TPending> batch;
  const size_t batchSize = size_t(std::max(1, BatchSize));
  int reported = 0;
  auto report = [&] {
    if (OnProgress)
      while (reported < result.Customers) OnProgress(++reported);
  };
  auto finishBatch = [&](bool failed) {
    if (batch.empty()) return;
    std::vector<TPending> done;
    done.swap(batch);
    if (!failed) failed = database.EndTransaction() != 0;
    if (failed) {
      if (database.InTransaction()) database.AbortTransaction();
      for (TPending& item : done) {
        customers.GotoPosition(item.Position);
        reconcileAlone(item);
      }
    } else {
      for (const TPending& item : done) tally(item);
    }
    report();
  };

  const QString kind = QStringLiteral("KZ");
  try {
    const bool any = customers.GetGreaterOrEqual({QStringLiteral("D"), QString()});
    for (; any && !customers.Eof() && Text(customers, kind) == QLatin1String("D"); customers.Next()) {
      ++result.Customers;
      TPending item{Text(customers, QStringLiteral("Konto")), customers.GetPosition()};
      if (batch.empty() && database.StartTransaction() != 0) {
        reconcileAlone(item);
        report();
        continue;
      }
      bool failed = false;
      try {
        reconcile(item);
      } catch (const std::exception&) {
        failed = true;
      }
      batch.push_back(item);
      if (failed || batch.size() >= batchSize) finishBatch(failed);
    }
    finishBatch(false);
  } catch (const std::exception& e) {
    // The customers done so far keep their results.
    try {
      finishBatch(false);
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
