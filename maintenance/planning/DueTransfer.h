#pragma once
// The transfer of due contracts into the maintenance plan: every contract whose next due date
// lies in the range becomes one plan entry with the contract's keys, the site's technician and
// map square, the operator's search term and the contract's standard time, and the contract
// is marked `Uebernommen`. Contracts that are not taken are listed with their reason.
//
// The run has its own tables (contracts twice, a walk view and an edit view; plan entries,
// sites, devices, projects, staff), opened through the data module on first use, so that it
// leaves a window's tables as they stood.
//
// Guarantees:
// - The range is cut by the table layer's filter on `Termin` (key 0 order); the dates are
//   checked to be dates and compared as date values, never spliced into the filter unchecked.
// - Per contract one engine transaction: the contract is read again with a lock that does not
//   wait, `Uebernommen` is tested again, the entry is inserted and the mark posted, and both
//   are committed together. Two workstations running over one range give every contract one
//   entry; a process that dies in the middle leaves both or neither. Contention (84, 85) is
//   tried again after the random pause of the transaction-retry rule.
// - A contract another workstation keeps locked ends the run at that contract with the
//   message naming it; entries and marks made before it stay. So does any other error of the
//   table layer, with its message.
// - Records of the device, site, project or technician that do not exist leave their entry
//   fields empty.

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace btrv {
class TBTRVTable;
class TDM_Btrieve;
}  // namespace btrv

struct TDueTransferRange {
  QString From;        // first due date, "dd.mm.yyyy", inclusive
  QString To;          // last due date, inclusive
  QString MonteurVon;  // lowest technician number; empty: no lower bound
  QString MonteurBis;  // highest technician number; empty: no upper bound
  bool ErneutUebernehmen = false;  // take contracts already marked as taken
};

struct TDueTransferResult {
  int Count = 0;      // plan entries made
  QStringList Lines;  // the notice lines of the contracts not taken, in order
  QString Error;      // why the run ended early; empty when it went through
};

class TDueTransfer {
 public:
  explicit TDueTransfer(btrv::TDM_Btrieve& module);
  ~TDueTransfer();
  TDueTransfer(const TDueTransfer&) = delete;
  TDueTransfer& operator=(const TDueTransfer&) = delete;

  // Progress: round(100 / n × i) before the i-th of the n contracts in the range.
  TDueTransferResult Run(const TDueTransferRange& range, const std::function<void(int)>& progress = {});

  // How long a contract held by another transaction is tried again before the run ends there.
  void SetRetryForMs(int ms) { FRetryForMs = ms; }

  // The postcode of a site's `Ort` as the plan entry's `Sto_PLZ` takes it: the first five
  // characters, trimmed, when the text is longer than 6 characters and the 6th is a blank;
  // empty otherwise.
  static QString PostcodeOf(const QString& ort);
  // The technician test: bounds empty (after trimming) or not greater / not less than the
  // technician number, compared byte by byte.
  static bool TechnicianInRange(const QByteArray& monteur, const QByteArray& von, const QByteArray& bis);

 private:
  struct TContract;
  struct TSite;
  void Open();
  TSite LocateSite(int konto, const QString& stOrtNr);
  // One contract in its transaction: 0 when it was taken or listed (line), else the status.
  int TakeContract(const TContract& c, const TDueTransferRange& range, TDueTransferResult& result, bool& taken);
  QString NoticeLine(const TContract& c, bool alreadyTaken) const;

  btrv::TDM_Btrieve& FModule;
  std::unique_ptr<btrv::TBTRVTable> FContracts, FContract, FPlan, FSites, FDevices, FProjects, FStaff;
  int FRetryForMs;
  QString FFailure;  // the table layer's message of the last failed step
};
