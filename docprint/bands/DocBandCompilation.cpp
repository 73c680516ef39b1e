// Lot and title compilations: not built yet. With a compilation asked for, the report ends
// after the summaries and says so once per run.
#include "DocBandEngine.h"

void TDocBandEngine::CompilationStep(bool& moreData) {
  if (Option(u"LosZus") || Option(u"TitelZus"))
    MessageOnce(QStringLiteral("Die Zusammenstellungen des Dokumentendrucks sind noch nicht verfügbar."));
  moreData = false;
}
