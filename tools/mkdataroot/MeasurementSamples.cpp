// Measurement lines for the first position of the sample offer (the boiler service, 1 Stk):
// the offer quantity and, behind a marker, the first partial quantity, so that the take-off
// window shows both kinds of line. The position's partial quantity 1 is set to match.
#include "DemoSamples.h"

#include "DocumentRecords.h"
#include "MasLines.h"
#include "TVAccess.h"

namespace demo {

bool WriteMeasurementSamples(const QString& dataDir, int company, QString* why) {
  const QString n = QString::number(company);
  auto pos = OpenSampleFile(dataDir, "POS_Table", QStringLiteral("KZ_LTP_%1.DAT").arg(n), why);
  auto mas = OpenSampleFile(dataDir, "MAS_Table", QStringLiteral("KZ_MAS_%1.DAT").arg(n), why);
  if (!pos || !mas) return false;
  pos->SetIndexNumber(0);
  pos->ClearBuffer();
  SetChainKey(*pos, QStringLiteral("1001"), QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("1"));
  pos->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
  pos->SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
  if (pos->GetEqual() != 0) return true;  // no sample offer: nothing to measure
  const TMasPositionKey key = TMasPositionKey::FromPosition(*pos);
  // A second run finds the lines and leaves them alone.
  QStringList old, results;
  if (TMasLines::Load(*mas, key, old, results) == 0 && !old.isEmpty()) return true;

  TMasLines lines;
  lines.OnWarning = [](const QString&) {};
  lines.PreparePosition(pos->FieldText(pos->FieldNumber(QStringLiteral("EM"))), 1);
  lines.Calculate({QStringLiteral("1 \"Gas-Brennwertkessel Heizraum\""), QStringLiteral("!1"),
                   QStringLiteral("1 \"Wartung bis zur 1. Teilrechnung\"")});
  QString error;
  if (!lines.Store(*mas, key, &error)) {
    if (why) *why = QStringLiteral("Beispielaufmaß: %1").arg(error);
    return false;
  }
  pos->SetFieldValue(QuantityField(1), QStringLiteral("1"));
  if (const int status = pos->Update()) {
    if (why) *why = QStringLiteral("Beispielaufmaß, Position 1: Status %1.").arg(status);
    return false;
  }
  return true;
}

}  // namespace demo
