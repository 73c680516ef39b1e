// Lot and title summaries and their page feeds: not built yet. No summary is ever due; a
// summary asked for directly prints nothing and says so once per run.
#include "DocBandEngine.h"

bool TDocBandEngine::TitleSummaryDue() { return false; }

bool TDocBandEngine::LotSummaryDue() { return false; }

void TDocBandEngine::PrintGroupSummary(TVAccess&, const QString&, const QString&) {
  LastSummaryKind = QChar();
  MessageOnce(QStringLiteral("Die Los- und Titelsummen des Dokumentendrucks sind noch nicht verfügbar."));
}

void TDocBandEngine::TextBandFormFeed(report::TQRCustomBand*, bool&) {}
