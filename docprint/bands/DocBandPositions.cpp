// Position bands, bill-of-material and measurement lines: not built yet. A position reached in
// the chain prints nothing and says so once per run.
#include "DocBandEngine.h"

#include "ZRLabel.h"

namespace {
const QString kPositionsMissing = QStringLiteral("Die Positionsbänder des Dokumentendrucks sind noch nicht verfügbar.");
}  // namespace

void TDocBandEngine::PositionStep(bool& moreData) {
  ReturnDetailBand();
  MessageOnce(kPositionsMissing);
  moreData = true;
}

void TDocBandEngine::LineStep(QChar, bool& moreData) {
  BOMMode = false;
  MeasurementMode = false;
  MessageOnce(kPositionsMissing);
  moreData = true;
}

// Only the title's caption so far: the position statuses come with the position bands.
void TDocBandEngine::ApplyPositionStatus(report::TQRCustomBand* band, int) {
  for (report::TQRPrintable* e : Elements(band, QStringLiteral("TitelStatus")))
    if (auto* label = qobject_cast<TZRLabel*>(e))
      label->SetCaption(TitleStatus == 1 ? QStringLiteral("alternativ") : QString());
}
