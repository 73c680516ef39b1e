// Page heads and feet, carry-over and recipient data of a printed document.
#include "DocBandEngine.h"

#include "ZRLabel.h"

void TDocBandEngine::ReportStartPage(report::TQuickRep*) {}
void TDocBandEngine::ReportEndPage(report::TQuickRep*) {}
void TDocBandEngine::SwitchPageFooter(report::TQuickRep*) {}
void TDocBandEngine::PageBandBeforePrint(report::TQRCustomBand*, bool&) {}
void TDocBandEngine::DetailNewPageForced(report::TQRCustomBand*) {}
void TDocBandEngine::ContactPlaceholder(TZRRichText*, QString&) {}
void TDocBandEngine::SetFaxNumber() {}
