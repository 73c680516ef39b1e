// The page editor's hand-offs to other windows: printing the document through "Dokumente
// drucken" (reached through DocPrintCall.h, so the editor links no print code).
#include <QApplication>
#include <QPointer>

#include "DocPrintCall.h"
#include "PageEdit.h"
#include "TVAccess.h"
#include "ZRAdressBand.h"
#include "ZRCustomBand.h"
#include "ZRPages.h"

void TPageEditor::InstallHandOffCommands() {
  Slots().Drucken = [](TPageEditor& e) { e.TButtonDruckenClick(); };
}

void TPageEditor::TButtonDruckenClick() {
  if (FBusy > 0 || !FDocumentOpen || !FKT_Erf) return;
  TVAccess& head = *FKT_Erf;
  // A changed invoice number is confirmed (or put back) before the head is written.
  InvoiceNumberExit();
  QPointer<TZRCustomBand> band = GetActiveBand(false);
  LeaveBand(band);
  auto* first = qobject_cast<TZRFirstPage*>(FPage.data());
  if (first) first->StoreHead(&head);
  // StoreHead justifies the key and shows its own message; printing a head that could not be
  // saved would print what the file does not hold.
  if (StoreHead() != 0) return;
  const int32_t headPosition = head.Position();
  NewDocument = false;

  TDocPrintCall call;
  call.HeadPosition = headPosition;
  call.DocType = DocTypeText(DocType);
  call.PartNo = DocTypeHasPartNumber(DocType) ? PartNumber : 0;
  call.StartPage = 0;
  call.Copies = head.FieldValue(QStringLiteral("REC_KOPIE")).trimmed().toInt() + 1;
  call.Maintenance = FWartungMode;
  call.HeadInvoiceNo = head.FieldValue(QStringLiteral("RECHNNR")).trimmed();
  call.ProjectKey = head.FieldValue(QStringLiteral("KEY")).trimmed();
  call.SkontoSelection = SkontoSelection;
  call.SkontoTexts = SkontoTexts;
  // A direct invoice has no print form: the dialog is not prepared for it.
  if (DocType != dtDirektrechnung) ShowDocPrint(this, call);
  SkontoSelection = call.SkontoSelection;
  SkontoTexts = call.SkontoTexts;
  if (!FKT_Erf) return;

  // Printing may have assigned numbers and dates: the head is read again, locked as before.
  head.SetPosition(headPosition);
  head.GetDirect(LockBias);
  first = qobject_cast<TZRFirstPage*>(FPage.data());
  const bool numbered = DocType == dtAbschlagsrechnung || DocType == dtTeilRechnung ||
                        DocType == dtSchlussrechnung || (DocType == dtRechnung && FWartungMode);
  if (numbered && first && first->AddressBand) {
    first->AddressBand->LoadHead(&head);
    InvoiceNumberEnter();
  }
  if (band) {
    // Activating gives the band its toolbar state (long text, closing text, ...) again.
    band->setFocus();
    if (band->Left()) band->Activate(band);
  } else if (HeadErstePos() == 0 && first && first->AddressBand) {
    first->AddressBand->setFocus();
  }
}
