#pragma once
// The print services on a print run: each service object lives in the run's state for the
// dialog's life, reads the run's own tables (the position in DBPOS, the head in DBFKT) and
// queues its writes into the run's AfterOutput. The band engine, the totals and the dialog call
// these; the services themselves stay free of the run.

#include <QChar>

#include <cstdint>

#include "BOMLineSource.h"

class QTextEdit;
class QWidget;
class TAssignedLongTexts;
class TDocPositionTree;
class TDocPrintRun;
class TDocStatistics;

TDocStatistics& RunStatistics(TDocPrintRun& run);
TDocPositionTree& RunPositionTree(TDocPrintRun& run);
TAssignedLongTexts& RunLongTexts(TDocPrintRun& run);

// Band engine, at the start of a report run: the collection starts empty, collecting for a
// print (not a preview) that books statistics or material.
void StartRunStatistics(TDocPrintRun& run);
// Band engine, for each printed position (current in DBPOS) with its printed quantity.
void CollectRunStatistics(TDocPrintRun& run, double quantity, const TPrintBOMLineSource& lines = {});
// Totals, at the end of a print that books statistics: the write goes into AfterOutput; the head
// is marked by the run once the records are committed. The overflow warning follows the write.
void WriteRunStatistics(TDocPrintRun& run);

// The current position's (DBPOS) quantity of part N.
double RunPartQuantity(TDocPrintRun& run, int n);
bool RunIsPositionSelected(TDocPrintRun& run, QChar kind, int32_t position);
// ONFillStkLangtext of the position text.
void RunFillAssignedLongTexts(TDocPrintRun& run, QTextEdit* positionText, const TPrintBOMLineSource& lines);

// The dialog's side: its "Positionsbaum" button (found by its caption) opens the position tree
// of the run's head, and the run's payment statement slot, when empty, shows the statement of
// its project.
void InstallPrintRunServices(QWidget* dialog, TDocPrintRun& run);
