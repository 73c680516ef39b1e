#pragma once
// The customer turnover of the address window without a display: the change per month
// against the previous year, and the reconciliation of every customer's turnover with the
// invoice journal.
//
// Guarantees of the reconciliation: each customer's turnover update and the booked marks of its
// journal entries are committed together in an engine transaction of the data module's
// database, so a customer that cannot be written (held by another workstation) keeps its
// values and its entries stay unbooked; such customers are listed, the others are done.
// Entries are found on the journal's key 0 by the customer's account, never through a filter
// text. The window's own record lock must be released before the run, or its shown customer
// could not be written.

#include "TransactionRetry.h"

#include <QString>
#include <QStringList>

#include <functional>

class TFieldBuffer;

namespace btrv {
class TDM_Btrieve;
}

namespace AdressTurnover {

// The change of this year's amount against last year's in percent as the panel shows it (two
// decimals, German): 1200/1000 "20,00", 0/500 "-100,00", 300/0 "100,00", 0/0 "0,00".
QString ChangeText(double current, double previous);
// The thirteen percentages of a customer record: months 1..12, then the year.
QStringList ChangeTexts(TFieldBuffer& customer);
// The turnover fields of a customer record: this year's months, the year, last year's months,
// last year (the names as the record spells them).
QString MonthField(bool previousYear, int month);
QString YearField(bool previousYear);

struct TReconcileResult {
  int Customers = 0;          // customers read
  int Updated = 0;            // customers whose turnover was written
  int Marked = 0;             // journal entries marked as booked
  QStringList NotReconciled;  // accounts whose transaction failed
  QString Error;              // a file could not be opened or read; the run stopped
};

// The text that ends a run.
QString FinishedMessage(const TReconcileResult& result);

class TReconciliation {
 public:
  explicit TReconciliation(btrv::TDM_Btrieve* module) : FModule(module) {}
  // Year: the current year; OverwriteAll: customers without invoices of this or last year get
  // 0 as well (otherwise they keep their values).
  TReconcileResult Run(int year, bool overwriteAll);
  // After each customer, with the number done; may process pending events. It is called
  // between transactions, never inside one.
  std::function<void(int done)> OnProgress;
  // Customers that share one transaction (at least 1): the commit across both files is paid
  // once per batch; a longer batch keeps other workstations' transactions waiting longer.
  int BatchSize = 50;
  // Customers and journal entries read in blocks and written straight on the engine; false:
  // through the tables' fields, one record at a time (the same stored bytes, slower).
  bool BlockReads = true;
  // How long a customer's own transaction is tried again while another workstation holds a
  // record or file it needs, before the customer is listed as not reconciled.
  int TryForMs = TransactionRetry::kTryForMs;

 private:
  btrv::TDM_Btrieve* FModule;
};

}  // namespace AdressTurnover
