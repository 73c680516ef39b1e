#include "AdressNotebookTurnover.h"

#include "BTRVTables.h"
#include "DatenModulBtrieve.h"
#include "FieldBuffer.h"
#include "FormControll.h"
#include "GermanFormat.h"
#include "TableDesign.h"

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
  const QString kind = QStringLiteral("KZ");
  try {
    const bool any = customers.GetGreaterOrEqual({QStringLiteral("D"), QString()});
    for (; any && !customers.Eof() && Text(customers, kind) == QLatin1String("D"); customers.Next()) {
      ++result.Customers;
      const QString account = Text(customers, QStringLiteral("Konto"));
      TSums sums;
      int marked = 0;
      bool failed = database.StartTransaction() != 0;
      if (!failed) {
        try {
          marked = BookEntries(journal, account, year, sums);
          if (sums.Found || overwriteAll) WriteTurnover(customers, sums);
          failed = database.EndTransaction() != 0;
        } catch (const std::exception&) {
          failed = true;
        }
        if (failed && database.InTransaction()) database.AbortTransaction();
      }
      if (failed) {
        result.NotReconciled << account;
        // The aborted writes leave the table's cached record stale: read it again.
        customers.GetEqual({QStringLiteral("D"), account, QStringLiteral("0")});
      } else {
        result.Marked += marked;
        if (sums.Found || overwriteAll) ++result.Updated;
      }
      if (OnProgress) OnProgress(result.Customers);
    }
  } catch (const std::exception& e) {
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
