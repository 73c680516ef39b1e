#include "ZRNumberedBand.h"

#include <algorithm>
#include <cmath>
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

void TZRNumberedBand::ScaleEdits(double factor, int fallbackNumberPixels, int fallbackTextPixels) {
  auto sc = [factor](double v) { return int(std::lround(v * factor)); };
  const int lines = std::max(1, FText->document()->blockCount());
  auto place = [&](QWidget* w, const TEditPlace& p, QRect fixed, int perLine, int fallbackPixels) {
    QFont font = w->font();
    if (!p.Rect.isEmpty()) {
      w->setGeometry(sc(p.Rect.left()), sc(p.Rect.top()), sc(p.Rect.width()), sc(p.Rect.height()) * perLine);
      if (p.Font.pixelSize() > 0) font.setPixelSize(std::max(1, sc(p.Font.pixelSize())));
    } else {
      w->setGeometry(sc(fixed.left()), sc(fixed.top()), sc(fixed.width()), sc(fixed.height()) * perLine);
      if (fallbackPixels > 0) font.setPixelSize(std::max(1, sc(fallbackPixels)));
    }
    w->setFont(font);
  };
  place(FNumber, FNumberPlace, QRect(45, 1, 120, 16), 1, fallbackNumberPixels);
  place(FText, FTextPlace, QRect(170, 1, 250, 16), lines, fallbackTextPixels);
}
