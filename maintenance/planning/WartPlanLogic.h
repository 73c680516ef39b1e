#pragma once
// What the maintenance planning window does to its plan entries, without the window: the work
// states of the selected entries, deleting and booking (the contract moved on to its next due
// date, the entry removed), editing an entry under its record lock, the technicians of the
// drop-down list, and the texts of the reports.
//
// The logic has its own tables (plan entries, contracts, staff), opened through the data module
// on first use, so that it leaves the window's grid and detail tables where they stand.
//
// Guarantees:
// - Booking: per entry one engine transaction, the contract advanced and the entry deleted
//   together; an error stops the loop, the entries before it stay done. Booking again never
//   advances a contract twice for one entry.
// - A contract another workstation keeps locked is left untouched and its entry stays; the
//   report names it. Contracts billed by contract (`Status` 3) stay with their entries.
// - Editing an entry held elsewhere (engine status 84) is refused with its message and
//   changes nothing; a post with an empty technician number empties the technician's name.

#include <QPair>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

namespace btrv {
class TBTRVTable;
class TDM_Btrieve;
}  // namespace btrv

// One grid row as the commands take it (the texts of the entry's fields).
struct TPlanRow {
  QString Satzzaehler, ProjNr, StOrtNr, AnlNr, VertragNR, Termin;
};

struct TPlanDeleteResult {
  int Deleted = 0;
  int Failures = 0;                 // entries no longer found by their counter
  bool ContractBillingMet = false;  // booking met a contract billed by contract (`Status` 3)
  QStringList Locked;               // "P.S.A.V" of contracts held elsewhere (entries kept)
  QString Error;                    // why the loop stopped; empty when it went through
};

struct TPlanTechnician {
  QString Konto, Name;
};

class TWartPlanLogic {
 public:
  explicit TWartPlanLogic(btrv::TDM_Btrieve& module);
  ~TWartPlanLogic();
  TWartPlanLogic(const TWartPlanLogic&) = delete;
  TWartPlanLogic& operator=(const TWartPlanLogic&) = delete;

  // "Termin", "Warten", "Erfassen", "Berechnen" for the work states 0-3.
  static QStringList StatusTexts();
  // Sets the work state of the entries with these counters (grid order); the number of entries
  // changed (an entry that already has the state is not). A state outside 0..3 does nothing
  // (-1). Error: the table layer's message when the loop stopped.
  int SetStatus(const QStringList& counters, int status, QString* error = nullptr);
  // "Der Status wurde geändert.\r\nGeänderte Einträge: n"
  static QString StatusReport(int changed);

  // "Wollen Sie wirklich die markierten Datensätze löschen?"
  static QString ConfirmDeleteText();
  // Deletes the selected entries (grid order; handled from the last to the first), each booked
  // first when asked.
  TPlanDeleteResult DeleteEntries(const QVector<TPlanRow>& rows, bool book);
  // The report of a delete run (trimmed); empty when nothing is to be shown.
  static QString DeleteReport(const TPlanDeleteResult& result);

  // Whether "&verbuchen + löschen" is offered for the entry: not when its contract is billed by
  // contract.
  bool BookingOffered(const TPlanRow& row);

  enum class TEditResult { Done, Locked, NotFound, Failed };
  // Sets the fields of the entry with this counter under its record lock and posts.
  TEditResult EditEntry(const QString& counter, const QVector<QPair<QString, QString>>& fields,
                        QString* error = nullptr);
  // F12: the technician removed.
  TEditResult ClearTechnician(const QString& counter) {
    return EditEntry(counter, {{QStringLiteral("MonteurNr"), QString()}, {QStringLiteral("MonteurName"), QString()}});
  }
  // The technician picked in the list (empty: none).
  TEditResult SetTechnician(const QString& counter, const TPlanTechnician& technician) {
    return EditEntry(counter, {{QStringLiteral("MonteurNr"), technician.Konto},
                               {QStringLiteral("MonteurName"), technician.Name}});
  }
  // "Der Datensatz kann nicht bearbeitet werden,\r\nweil er von einem anderen Benutzer/..."
  static QString LockedEditText();

  // The technicians: staff records of kind "P" with staff kind "M", in key order.
  QVector<TPlanTechnician> Technicians();

  // The plan table of the logic (key 8), for the tests and the window's counts.
  btrv::TBTRVTable& Plan();

 private:
  void Open();
  // One entry in its transaction: 0 done or left, else the engine status of the failed step.
  int DeleteOne(const TPlanRow& row, bool book, TPlanDeleteResult& result);

  btrv::TDM_Btrieve& FModule;
  std::unique_ptr<btrv::TBTRVTable> FPlan, FContracts, FStaff;
  QString FFailure;
};
