#include "ZRNumberedBand.h"

#include <initializer_list>

#include "ZRBandEdits.h"

TZRNumberedBand::TZRNumberedBand(QWidget* page, TZRPositionContr* positionContr, TZRPageSizeController* pageSize)
    : TZRCustomBand(page, positionContr, pageSize) {}

TZRNumberedBand::~TZRNumberedBand() {
  for (QWidget* w : std::initializer_list<QWidget*>{FNumber, FText})
    if (w && !w->parentWidget()) delete w;
}

void TZRNumberedBand::NumberChange() {
  FRenumber = true;
  MarkModified(FNumber);
}

void TZRNumberedBand::TextResize(int height) {
  FText->resize(FText->width(), height);
  resize(width(), height + 4);
  update();
}

void TZRNumberedBand::HeightDragged(int) {}

void TZRNumberedBand::SetFocus() {
  setFocus();
  FText->setFocus();
}

void TZRNumberedBand::Deactivate(QObject* sender) {
  if (FRecordPos == 0) Renumbering = false;
  TZRCustomBand::Deactivate(sender);
}
