#pragma once
// The scheduling entries (KZ_WPN_1.DAT, file 84) and their rebuild from the appointments of
// maintenance management: the open fault-service orders (KZ_WST_1.DAT, "S") and the
// maintenance plan entries (KZ_WPL_1.DAT, "P") in status 1 that have a date and an agreed
// time. Runs without a display over the tables of the library's data module.
//
// Guarantees:
// - A reload clears the entries of both kinds before it rebuilds them, whether or not a
//   source file has records, so a deleted visit never stays on the chart.
// - Reload, rebuild and renumbering are one engine transaction on the entries: two
//   workstations rebuilding at once end with one entry per source; a transaction that meets
//   the other's (84, 85) is aborted and tried again after the random pause of
//   core/TransactionRetry; readers see the old entries until the transaction commits. The
//   sources are read before the transaction, so no maintenance file is held meanwhile.
// - SatzNr runs 1..n without gaps in key "0" order ("P" by record counter, then "S").
// - Every failed write raises btrv::EBTRVException after the transaction was aborted; nothing
//   of the failed rebuild is kept.
//
// The fault orders are read through ReadFaultOrders only, so that the fault-service module can
// take that read over.

#include "DMGlobal.h"

#include <QDate>
#include <QString>
#include <QVector>

#include <functional>

namespace kalendor {

// One appointment of a source file as the rebuild copies it.
struct TPlanningSource {
  QChar Kind;        // 'S' fault order, 'P' plan entry
  int Counter = 0;   // the source's SatzZaehler
  int Status = 0;    // Status / WartStatus
  bool HasStart = false;  // Termin and vereinbarteZeit both set
  double Start = 0;       // Termin + vereinbarteZeit (day count)
  bool HasVorgabe = false;
  double Vorgabe = 0;  // minutes
  QString MonteurNr, MonteurName, PlanQuaX, PlanQuaY, KundenNr, ProjNr, StOrtNr, AnlNr, VertragNr, Anmerkung;
};

// The fault orders of WST (file 81), in file order; the plan entries of WPL (file 80). The
// table must be open; its key is left on "8", its filter as it was. OnlyStatusOne: only the
// sources in status 1, picked out by the engine's filtered walk.
QVector<TPlanningSource> ReadFaultOrders(btrv::TBTRVTable& wst, bool onlyStatusOne = false);
QVector<TPlanningSource> ReadPlanEntries(btrv::TBTRVTable& wpl, bool onlyStatusOne = false);

// An entry as the list and the chart show it.
struct TPlanningEntry {
  QChar Kind;
  int Counter = 0;
  int SatzNr = 0;
  QString MonteurNr, MonteurName;
  bool HasVon = false, HasBis = false, HasVorgabe = false;
  double Von = 0, Bis = 0, Vorgabe = 0;
  QString PlanQuaX, PlanQuaY, KundenNr, ProjNr, StOrtNr, AnlNr, VertragNr, Anmerkung;
};

class TPlanningEntries {
 public:
  // DM: the library's data module with WST, WPL and WPN open (they are reopened as needed).
  explicit TPlanningEntries(libcommon::TDM_Global& dm);

  // Deletes the entries "S" and "P" and rebuilds them; the number of entries afterwards.
  int ReloadPlanningList();
  // Matches the entries with their sources (an entry whose source is gone stays) and
  // renumbers them; the number of entries afterwards.
  int RebuildPlanningList();

  // Every entry in key "1" order (technician, start, end), for the list and the chart. With
  // Repair, an entry with a start gets "???" for an empty technician name and its start as
  // end when it has none (its duration then 0); the repairs are written.
  QVector<TPlanningEntry> ReadEntries(bool repair);

  // The field rules on the entry (KZ, Satzzaehler): a new duration moves the end, a new start
  // moves the end by the duration, a new end sets the duration in whole minutes. False when
  // the entry is not found.
  bool SetVorgabeZeit(QChar kind, int counter, double minutes);
  bool SetVonDateTime(QChar kind, int counter, double start);
  bool SetBisDateTime(QChar kind, int counter, double end);

  // Moves every entry that starts before Today (00:00) to NewDate, keeping the times of day,
  // and writes the new date into its source's Termin; the number of entries moved.
  int RescheduleOlderEntries(const QDate& newDate, double today);

  // The note of a plan entry written into the plan entry's Anmerkung. Held: another
  // workstation has the plan entry locked, nothing written.
  enum class TNoteResult { Written, Held, NotFound };
  TNoteResult PostPlanNote(int counter, const QString& note);

  // How long a rebuild keeps trying against another workstation's transaction (tests shorten it).
  int RetryForMs = 5000;
  // Called between the steps of a rebuild, so that the window stays painted.
  std::function<void()> OnStep;

 private:
  int Rebuild(bool clearFirst);
  void Reopen(unsigned number, btrv::TBTRVTable& table);
  bool FindEntry(QChar kind, int counter);
  void ApplyRule(QChar kind, int counter, const std::function<void(btrv::TBTRVTable&)>& rule, bool& found);

  libcommon::TDM_Global& FDM;
};

// The entry's end for a start and a duration in minutes (none or 0: the start).
double EntryEnd(double start, bool hasVorgabe, double minutes);
// The duration in whole minutes between start and end.
double DurationMinutes(double start, double end);

}  // namespace kalendor
