#pragma once
// What callers of the document model include: the records of a document and their chain
// (DocumentRecords.h) and the summary thread of the calculation window
// (ZRSummaryController.h), the layout stream (ZRStream.h), the layout thread and its page
// geometry (ZRPositionController.h, LayoutGeometry.h), the operations that link and
// renumber elements (ZRChainOps.h) and move a position's sub-records with it
// (ZRPositionContr.h), the renumbering dialog (StepsDlg.h).
// Later parts of the model add their headers here.
//
// Names as callers meet them elsewhere:
// - a position's "Titel" is the field TITELNR of the chain views;
// - a head's "KommNr" is the head field KEY (the project number every element carries as
//   KOMMNR);
// - the part-payment view named "ZAhl_Tabel" is the table definition ZAHL_Table.

#include "DocumentRecords.h"
#include "ZRStream.h"
#include "LayoutGeometry.h"
#include "ZRPositionController.h"
#include "ZRSummaryController.h"
#include "ZRChainOps.h"
#include "ZRPositionContr.h"
#include "StepsDlg.h"
