/*
 * Connects a print run with the statistics, position tree, long text and payment statement
 * services, handing each the run's tables or values. StartRunStatistics, CollectRunStatistics and
 * WriteRunStatistics must be called in that order, because they share the one TDocStatistics in
 * the run's state.
 */
#include "PrintRunServices.h"

#include <QAbstractButton>
#include <QWidget>

#include "DocPrintRun.h"
#include "PaymentStatement.h"
#include "PositionServices.h"
#include "SalesStatistics.h"

TDocStatistics& RunStatistics(TDocPrintRun& run) { return run.State<TDocStatistics>(); }
TDocPositionTree& RunPositionTree(TDocPrintRun& run) { return run.State<TDocPositionTree>(); }
TAssignedLongTexts& RunLongTexts(TDocPrintRun& run) { return run.State<TAssignedLongTexts>(); }

void StartRunStatistics(TDocPrintRun& run) {
  RunStatistics(run).Reset(run.Printing && !run.Previewing && (run.BookStatistics || run.BookMaterial),
                           run.PartNumber);
}

void CollectRunStatistics(TDocPrintRun& run, double quantity, const TPrintBOMLineSource& lines) {
  TDocStatistics& stats = RunStatistics(run);
  if (!stats.Active() || run.Previewing) return;
  stats.CollectStatistics(TStatPosition::FromRecord(run.DBPOS), quantity, lines);
}

void WriteRunStatistics(TDocPrintRun& run) {
  // A run that books only material has collected entries too, but queues no statistics write.
  if (!run.BookStatistics || !run.Printing) return;
  TDocStatistics& stats = RunStatistics(run);
  TStatHead head = TStatHead::FromRecord(run.DBFKT, run.DocType);
  head.HeadPosition = run.HeadPosition;
  // Called when the queued write has committed; the lambdas hold the run by reference, so it must
  // outlive its AfterOutput queue.
  stats.SetHeadMarker([&run] { return run.MarkStatisticsBooked(); });
  stats.WriteStatistics(head, [&run](std::function<void()> write) { run.AfterOutput.push_back(std::move(write)); });
}

double RunPartQuantity(TDocPrintRun& run, int n) { return PartQuantity(run.DBPOS, n); }

bool RunIsPositionSelected(TDocPrintRun& run, QChar kind, int32_t position) {
  return RunPositionTree(run).IsPositionSelected(kind, position);
}

void RunFillAssignedLongTexts(TDocPrintRun& run, QTextEdit* positionText, const TPrintBOMLineSource& lines) {
  RunLongTexts(run).FillAssignedLongTexts(positionText, lines);
}

void InstallPrintRunServices(QWidget* dialog, TDocPrintRun& run) {
  if (dialog) {
    for (QAbstractButton* b : dialog->findChildren<QAbstractButton*>())
      if (b->text() == TDocPositionTree::Caption()) {
        // HeadPosition is read when the lambda is called, so a head set later is seen.
        RunPositionTree(run).Attach(b, [&run] { return run.HeadPosition; });
        break;
      }
  }
  // A slot filled beforehand is kept.
  if (!run.ShowPaymentStatement) run.ShowPaymentStatement = [&run] { ShowPaymentStatement(run.ProjectKey); };
}
