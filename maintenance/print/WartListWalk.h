#pragma once
// The walks of the maintenance lists, without display: the due contracts ('f', by the
// contracts' due date), the plan entries of the visit list ('l', status "Termin"), of the
// flat-rate list ('p', any status, flat-rate contracts only) and the tour plan ('t'), which
// interleaves fault orders in "Reparatur" with plan entries in "Warten" by date and agreed
// time, the fault order first on equal times.
//
// Each walk leaves the entry's tables (plan entry or fault order, project, site, device,
// contract) on the entry's records, so that the list's labels print them. The tables are the
// window's; the walk never writes.
//
// The fault orders' time key also holds the order kind before the date, so it does not give
// time order: on a tour form sorted by time the fault walk takes its matching orders sorted by
// date and agreed time itself (ties in the order of the first key).

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <vector>

#include "TVAccess.h"
#include "WartPrintPreparation.h"

class TWartListWalk {
 public:
  enum class TEntry { None, Contract, PlanEntry, FaultOrder };

  // ---- tables (set by the window) ----
  TVAccess* Plan = nullptr;      // plan entries (80)
  TVAccess* Faults = nullptr;    // fault orders (81), the tour plan only
  TVAccess* Project = nullptr;
  TVAccess* Site = nullptr;
  TVAccess* Device = nullptr;
  TVAccess* Contract = nullptr;

  // ---- selections ----
  QChar PrintKind = QLatin1Char(' ');
  QDate From, To;                 // an invalid date is an emptied field
  QString MonteurVon, MonteurBis; // empty = open
  bool AchteVertragsende = false; // 'f': no contract due after its end
  int WalkKey = 0;                // 0, or 4 (date + agreed time) on a tour form sorted by time
  bool HasProjektBand = false;    // the form's bands
  bool NoDetailStoerung = true;

  // ---- the current entry ----
  TEntry Current = TEntry::None;
  QString DetailBand = QStringLiteral("Projekt");
  QString OperatorNr, CustomerNr;  // of the current fault order

  // Every walk starts again from its first record.
  void Start();
  // The next entry of the print kind's walk; false at the end.
  bool Next();

  bool NextDueContract();
  bool NextPlanEntry();
  bool NextTourEntry();

  // The tests of an entry.
  bool DatePasses(const QDate& date) const;
  bool TechnicianPasses(const QString& number) const;
  // The same for the number in a record's field; with no range set the field is not read.
  bool TechnicianPasses(const TVAccess* table, const char* field) const;
  // The date plus the agreed time ("hh:mm"; a text of 4 characters or less, or hours and
  // minutes out of range, add nothing).
  static QDateTime AddAgreedTime(const QDate& date, const QString& time);
  // The agreed time's minutes after midnight as AddAgreedTime adds them, and the entry's time
  // as minutes since the calendar's start, for comparing many entries cheaply.
  static int AgreedMinutes(const QString& time);
  static qint64 TimeKey(const QDate& date, const QString& time);
  // A date text of the files ("dd.MM.yyyy"); invalid when empty or no date.
  static QDate DateOf(const QString& text);

  TWartPrintReads& Reads() { return FReads; }

 private:
  // A field's number in one of the walk's tables, looked up by name once per table and layout
  // (a list asks for the same few fields of thousands of records); names are literals.
  int F(const TVAccess& table, const char* name) const;
  QString Text(const TVAccess& table, const char* name) const;  // trimmed
  QDate Date(const TVAccess& table, const char* name) const;
  // The record's "Termin" with its agreed time, as TimeKey takes them.
  qint64 RecordTime(const TVAccess& table) const;
  struct TFieldSlot {
    const TVAccess* Table;
    const char* Name;
    uint64_t Stamp;
    int Number;
  };
  mutable std::vector<TFieldSlot> FFieldSlots;

  bool NextTourFaultOrder();
  bool NextTourPlanEntry();
  bool FaultMatches() const;
  bool PlanMatches(int status) const;
  // Project, site, device and contract of the entry; true when the contract was read.
  bool ReadLevels(TVAccess& entry, const char* projectField);
  bool SortedFaultStep();

  // A walk's records a page per engine call, shown one by one as GetNext would read them: a
  // list walks thousands of records and only reads. The page grows from a few records, so a
  // walk that stops early (the due list after "bis") reads little beyond its end. A file the
  // page call cannot serve is read record by record.
  class TPagedWalk {
   public:
    void Reset();
    // The record after the current one along the table's key; the status as of GetNext.
    int Next(TVAccess& table);

   private:
    std::vector<TVAccess::TPageRecord> FPage;
    size_t FNext = 0;
    int FSize = 8;
    bool FEnd = false, FRecordByRecord = false;
  };

  TWartPrintReads FReads;
  TPagedWalk FMainPages, FPlanPages, FFaultPages;
  bool FFirstMain = true, FFirstPlan = true, FFirstFault = true;
  // The tour plan's record held for the next call (it was the later one).
  bool FPlanHeld = false, FFaultHeld = false;
  bool FPlanEnd = false, FFaultEnd = false;
  // The time keys of the tour's current plan entry and fault order, taken when each was read.
  qint64 FPlanTime = 0, FFaultTime = 0;
  // The fault orders of a time-sorted tour, as read by the sorting walk, and the next one.
  struct TSortedFault {
    qint64 Time = 0;
    int32_t Position = 0;
    std::vector<uint8_t> Record;
  };
  std::vector<TSortedFault> FFaultOrder;
  size_t FFaultNext = 0;
};
