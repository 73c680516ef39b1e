#pragma once
// The contract due-date rule, shared by the maintenance planning, contract billing and the
// flat-rate invoices: a contract's next due date `Termin` moves on by `Intervall` months
// (`IntervallArt` 0) or weeks (1) when the maintenance that was due has been billed; the date
// that was due goes into `Durchgef` and the mark `Uebernommen` is cleared.
//
// The calendar is the program's own (TZRConvertDate::DaysInMonth: leap years by 4, 100, 400,
// and years divisible by 4000 common), not Qt's. The three places differ only where the old
// day does not exist in the target month:
//   Retry     the day lowered by up to 3 (d, d-1, d-2, d-3): the last day of the target month;
//   Strict    the date component's EConvertError;
//   Overflow  the 1st of the month after the target month.
// Further rules: `Intervall` 0 (or negative) and a unit other than 0 or 1 keep the date; an
// empty due date stays empty; a new date in the year 2300 or later, which the date component
// does not represent, is a failed step that leaves the date as it was.
//
// Writing: AdvanceContract changes the contract on which the table stands, inside whatever
// transaction the caller has open; a failed step cancels the edit, so that the contract stays
// exactly as it was.

#include <QString>

#include <optional>

namespace btrv {
class TBTRVTable;
}

namespace ContractInterval {

enum class TMonthEndPolicy { Retry, Strict, Overflow };

// The due date after one interval, as "dd.mm.yyyy" ("" for an empty due date); nullopt when
// the step failed (a year from 2300, a due date that is no date). Strict: raises EConvertError
// for a missing day.
std::optional<QString> NextDueDate(const QString& termin, int intervall, int art, TMonthEndPolicy policy);

// Advances the contract the table stands on (steps 1-5 of the rule): `Durchgef` := durchgef,
// `Termin` := the next due date, `Uebernommen` := False, posted. False when the step failed
// (the contract unchanged). Strict: the EConvertError reaches the caller after the edit was
// cancelled. Errors of the table layer (a post refused) reach the caller likewise.
bool AdvanceContract(btrv::TBTRVTable& contracts, const QString& durchgef, TMonthEndPolicy policy);

enum class TAdvanceResult {
  Advanced,         // the contract moved on (or kept its date by the rule) and was written
  NothingToDo,      // a key value is empty or no contract has these keys
  ContractBilling,  // the contract is billed by contract (`Status` 3): unchanged
  Locked,           // another workstation edits the contract: unchanged
  Failed,           // the step failed or the contract could not be read or written: unchanged
};

// The planning's booking: the contract of these keys (key 0), read with a lock that does not
// wait, advanced by the retry policy with `Durchgef` := termin. Contracts with `Status` 3 are
// left alone. The table's lock flags and key are restored afterwards. Error: the reason of a
// failed advance (empty otherwise).
TAdvanceResult AdvanceDueDateChecked(btrv::TBTRVTable& contracts, const QString& projNr, const QString& stOrtNr,
                                     const QString& anlNr, const QString& vertragNr, const QString& termin,
                                     QString* error = nullptr);

}  // namespace ContractInterval
