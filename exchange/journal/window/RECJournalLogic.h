#pragma once
// The journal window's work without the window: the delete selection (the rows the table shows),
// the deletions, the resets of the three booking flags and the corrections of an entry's cost
// centre, cost unit and revenue account. The window asks the questions; this class reads and
// writes the journal file and reports every failure.
//
// Guarantees:
// - A selection is any given range or a cost-centre filter: a filter alone never counts as "no
//   selection", so that a delete with a filter only removes the listed rows, not the journal.
// - Rows: at most kRowLimit entries are loaded, all of them shown; when more entries pass, Truncated
//   is set and the window says so.
// - A listed row is deleted or changed only when the entry at its record position still has the
//   row's document number; every delete and update status is checked, and the first failure
//   stops the action with "Der Journaleintrag <Nr> konnte nicht gelöscht werden (Status <n>)."
//   ("geändert" for resets and corrections). Rows deleted before it are gone from the list.
// - The whole journal is deleted only while this workstation holds the file exclusively; the
//   journal control is reopened for that and afterwards in its normal mode.
//
// Caveats: GUI thread (messages); the journal control is the window's, opened as file 37.

#include <QString>
#include <QVector>

#include <cstdint>
#include <functional>

#include "JournalSelection.h"

class TVAccess;
struct TJournalRecord;

struct TJournalRow {
  int32_t Position = 0;
  QString DebKonto;  // <= 10
  QString DebName;   // <= 40
  QString Nummer;    // <= 10
  QString Datum;     // the print date as "dd.mm.yyyy"
  double Netto = 0, Brutto = 0;
  bool Transferred = false;  // FMerk > 0
};

class TRECJournalLogic {
 public:
  static constexpr int kRowLimit = 10000;

  enum TFlag { fOpenItems, fTurnover, fAccounting };
  enum TField { efCostCentre, efCostUnit, efRevenueAccount };

  // The radio "Sortierung nach" (0 Kundennummer, 1 Rechnungsnummer, 2 Datum) as key number.
  static int SortKeyOf(int choice);
  // A date field's text as packed date in decimal, "0" when empty or no date.
  static QString PackedDateText(int32_t packed) { return packed > 0 ? QString::number(packed) : QStringLiteral("0"); }

  TJournalSelection Selection;
  QVector<TJournalRow> Rows;
  bool Truncated = false;

  // A range or a cost-centre filter is given.
  bool HasSelection() const { return Selection.AnyRange() || !Selection.CostCentreFilter.isEmpty(); }

  // Loads the rows of the selection in the order of its key; an entry in range without a
  // document number shows the processing error and is listed all the same.
  void LoadDeleteSelection(TVAccess& journal);

  // Deletes every listed entry; false after the failure's message (rows deleted so far are gone).
  bool DeleteListed(TVAccess& journal);
  // Deletes the whole journal under an exclusive open of the control; false after the message
  // (nothing deleted when another workstation has it open). The control is open in its normal
  // mode again afterwards.
  bool DeleteAll(TVAccess& journal);
  // The second Del on a row: true when the entry was deleted (after Confirm) or the row was empty
  // and removed; false when nothing changed.
  enum TRowDelete { rdNothing, rdDeleted, rdRowRemoved, rdFailed };
  TRowDelete DeleteRow(TVAccess& journal, int row, const std::function<bool()>& confirm);

  // Sets the flag of every listed entry that has its "set" value (255, OPUebernahme 1) to 0.
  bool ResetAll(TVAccess& journal, TFlag flag);
  // Sets the flag of the row's entry to 0.
  bool ResetCurrent(TVAccess& journal, int row, TFlag flag);

  // The field's caption ("Kostenstelle", "Kostenträger", "Erlöskonto") and its value in the
  // row's entry (false when the entry cannot be read).
  static QString FieldLabel(TField field);
  bool CurrentValue(TVAccess& journal, int row, TField field, QString& value);
  // Writes the typed value (trimmed, cut to 8): the value read back, or empty when nothing was
  // written (same value, no whole number, failure: each after its message).
  enum TEditResult { erUnchanged, erWritten, erRefused };
  TEditResult WriteField(TVAccess& journal, int row, TField field, const QString& typed, QString& readBack);

 private:
  // Reads the row's entry by position and checks it still is the row's; false when not.
  bool ReadRowEntry(TVAccess& journal, int row) const;
  bool UpdateChecked(TVAccess& journal, const QString& number);
};
