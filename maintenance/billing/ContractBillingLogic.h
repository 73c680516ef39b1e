#pragma once
// The contract billing's search, without the window: the contracts due in a
// period (key-0 order, `Termin` from the start to the end date, both inclusive)
// that are billed by contract
// (`Status` 3), each joined with its device, site and maintenance project, as
// the rows the billing run turns into invoice projects. Read only; nothing is
// written.
//
// The counters say what a run would make of the rows: one position per billable
// row and one invoice per run of consecutive billable rows with one operator
// and one billing recipient, the grouping the run itself uses. A row without
// operator or recipient cannot be billed; it stays in the list (the user sees
// it) but is named in Skipped and counted nowhere.

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

namespace btrv {
class TDM_Btrieve;
}  // namespace btrv

class TContractBillingLogic {
 public:
  explicit TContractBillingLogic(btrv::TDM_Btrieve &module);

  // The billing table's fields in their order (idx, Konto, StOrtNr, ...,
  // RechOrt).
  static const QStringList &FieldNames();
  static int FieldIndex(const QString &field);
  static QString Cell(const QStringList &row, const char *field);

  struct TSearch {
    QString From, To;           // "dd.mm.yyyy"
    bool WatchBeginEnd = true;  // "Wartungsbeginn/-Ende beachten"
  };
  enum class TSearchResult { Found, NoData, BadPeriod, OpenFailed };
  // Rebuilds the rows. progress(contractsRead) runs once per contract of the
  // period.
  TSearchResult Search(const TSearch &search, const std::function<void(int)> &progress = {});

  const QVector<QStringList> &Rows() const { return FRows; }
  int Positions() const { return FPositions; }
  int Invoices() const { return FInvoices; }
  // "Nicht abgerechnet (kein Betreiber oder Rechnungsempfänger): <P.S.A.V>",
  // one per such row.
  const QStringList &Skipped() const { return FSkipped; }
  // The error boxes to show, in order.
  const QStringList &Messages() const { return FMessages; }

  // Whether the row is listed: billed by contract, and due before its
  // maintenance end unless the end is not watched or the contract has none.
  static bool Keep(const QStringList &row, bool watchBeginEnd);
  // Whether a run can bill the row (it has an operator and a recipient).
  static bool Billable(const QStringList &row);
  // Whether two rows go into one invoice project.
  static bool SameGroup(const QStringList &a, const QStringList &b);
  static QString ContractKey(const QStringList &row);  // "P.S.A.V"

  // The number after the company's project counter: the digits behind the last
  // non-digit advanced at their width (wider when needed), an all-digit counter
  // with leading zeros kept to its length, an empty one counted as "00/0000".
  // Changed is false (result "00/0000") for a counter that ends in a non-digit
  // and cannot be counted on.
  static QString NextProjectNumber(const QString &counter, bool *changed = nullptr);

  static QString NoDataText();
  static QString BadPeriodText();
  static QString SkippedText(const QString &key);
  static QString CheckProblemQuestion();

 private:
  btrv::TDM_Btrieve &FModule;
  QVector<QStringList> FRows;
  int FPositions = 0;
  int FInvoices = 0;
  QStringList FSkipped;
  QStringList FMessages;
};
