// The position band's marks as far as loading, pricing and saving need them: the print status
// is kept and an alternative position hides its total. The status and supplement labels, the
// number colours and the menus build on these.
#include <QLabel>

#include "ZRBandEdits.h"
#include "ZRPosBand.h"

void TZRPosBand::SetPrintStatus(uint8_t status) {
  FValues.StatDr = status;
  if (FGesamt) FGesamt->setVisible(status != 3 && FGesamt->parentWidget() != nullptr);
}

void TZRPosBand::MarkSupplement() {
  FValues.Nachtrag = true;
  FSupplementHere = true;
  CommitPosNr();
}

void TZRPosBand::UnmarkSupplement() {
  FValues.Nachtrag = false;
  FSupplementHere = false;
}

void TZRPosBand::ColorPosNr() {}

void TZRPosBand::UnitChanged() {}
