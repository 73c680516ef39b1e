/*
 * Reads the project table in key order and passes each number to TProjectNumberGaps, which keeps
 * the last number and collects a line for each hole. A null number or one not above 0 ends the
 * walk at once; otherwise the result carries the last number and the finished report.
 */
#include "ProjectNumberCheck.h"

#include "BTRVTables.h"

bool TProjectNumberGaps::Add(int64_t number) {
  if (number <= 0) return false;
  if (!FStarted) {
    FStarted = true;
    FExpected = number;
    return true;
  }
  // FExpected holds the previous number until this step. After 5, the number 8 gives expected 6
  // and missing 2, so 6 and 7 are listed. A repeated 5 is no gap.
  ++FExpected;
  if (number > FExpected) {
    const int64_t missing = number - FExpected;
    // Exactly 1000 missing numbers are still listed singly. Going from 1 to 1003 misses 1001 and
    // gives the single range 2 - 1002.
    if (missing > MaxListedGap) {
      FGapLines << QStringLiteral("Fehlende Projekte: %1 - %2").arg(FExpected).arg(number - 1);
    } else {
      for (int64_t m = FExpected; m < number; ++m) FGapLines << QStringLiteral("Fehlendes Projekt: %1").arg(m);
    }
  }
  // A number below the expected one (a file out of order) continues from itself as well.
  FExpected = number;
  return true;
}

QStringList TProjectNumberGaps::Report() const {
  if (FGapLines.isEmpty()) return {};
  QStringList lines;
  lines.reserve(FGapLines.size() + 2);
  lines << QStringLiteral("Prüfung der Projektnummern...");
  lines += FGapLines;
  lines << QStringLiteral("Letzte Projektnr: %1").arg(FExpected);
  return lines;
}

QString ProjectNumberProblemText() { return QStringLiteral("Problem bei der Analyse der Projektnummern!"); }

TProjectNumberResult CheckProjectNumbers(btrv::TBTRVTable& projects, const std::function<void(int, int)>& progress) {
  TProjectNumberResult r;
  if (!projects.Active()) return r;
  projects.SetIndexName(projects.IndexDefs().IndexNameByNumber(0));
  // The records are counted only when somebody wants progress.
  const int total = progress ? projects.RecordCount() : 0;
  if (progress) progress(0, total);
  TProjectNumberGaps gaps;
  btrv::TField& konto = projects.FieldByName(QStringLiteral("Konto"));
  for (projects.First(); !projects.Eof(); projects.Next()) {
    ++r.Count;
    if (progress) progress(r.Count, total);
    // The key field is a whole number by its type; a null one counts as none.
    const int64_t n = konto.IsNull() ? -1 : konto.AsInteger();
    // Count includes the offending record, while Last and Report keep their defaults.
    if (!gaps.Add(n)) {
      r.State = TProjectNumberResult::BadNumber;
      return r;
    }
  }
  r.Last = gaps.Last();
  r.Report = gaps.Report();
  r.State = gaps.HasGaps() ? TProjectNumberResult::Gaps : TProjectNumberResult::NoGaps;
  return r;
}
