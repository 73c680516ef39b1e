#pragma once
// The walk over the maintenance projects (file 75, KZ_WPJ_1.DAT) in project-number order that
// finds the numbers missing between the first and the last project: the start-up check
// "Wartungsprojekte prüfen..." and the contract billing use it. Numbers below the first
// project are not missing.
//
// A gap of more than 1,000 numbers is one line "Fehlende Projekte: <m> - <n>" (a line per
// number would make the report unreadable and the walk slow); smaller gaps list every number.

#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>

namespace btrv {
class TBTRVTable;
}

class TProjectNumberGaps {
 public:
  static constexpr int64_t MaxListedGap = 1000;
  // The next number in key order; false when it is not a whole number above 0 (the caller
  // stops the walk then).
  bool Add(int64_t number);
  bool HasGaps() const { return !FGapLines.isEmpty(); }
  // The last number added (0 before the first).
  int64_t Last() const { return FExpected; }
  // "Prüfung der Projektnummern...", a line per missing number or range, "Letzte Projektnr: n";
  // empty when nothing is missing.
  QStringList Report() const;
  const QStringList& GapLines() const { return FGapLines; }

 private:
  bool FStarted = false;
  int64_t FExpected = 0;
  QStringList FGapLines;
};

struct TProjectNumberResult {
  enum TState { NoGaps, Gaps, BadNumber, NotOpen };
  TState State = NotOpen;
  QStringList Report;  // the notice window's lines when State is Gaps
  int64_t Last = 0;
  int Count = 0;       // projects read
};

// "Problem bei der Analyse der Projektnummern!"
QString ProjectNumberProblemText();

// Walks the open project table by key 0 from its first record; Progress (may be empty) gets
// the number of projects read so far and the table's record count before the walk.
TProjectNumberResult CheckProjectNumbers(btrv::TBTRVTable& projects,
                                         const std::function<void(int done, int total)>& progress = {});
