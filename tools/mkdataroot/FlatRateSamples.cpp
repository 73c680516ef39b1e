// The flat-rate invoice's demo: project 2's half-yearly oil-heating contract 2.001.001.001
// (billed "Pauschal") has its visit of the 1st of this month done and waiting in "Berechnen",
// so that "Pauschalrechnung" finds it in its default range; and the pre-text
// "Pauschalvortext.RTF" in the document folder with the operator, the contract, the visit and
// the flat rate as merge fields.
#include "DemoSamples.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include "TVAccess.h"

namespace demo {

namespace {

bool WritePreText(const QString& folder, QString* why) {
  const QString file = folder + QStringLiteral("Pauschalvortext.RTF");
  if (QFile::exists(file)) return true;
  // Code page 1252 escapes, as the text editor writes its RTF; the guillemets as \'ab \'bb.
  const QByteArray rtf =
      "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 "
      "Sehr geehrte Damen und Herren,\\par\\par "
      "f\\'fcr die am \\'abTermin\\'bb an Ihrer Anlage durchgef\\'fchrte Leistung \\'abVerBezeichn\\'bb "
      "(Betreiber: \\'abBetreibername1\\'bb \\'abBetreibername2\\'bb) berechnen wir Ihnen "
      "vereinbarungsgem\\'e4\\'df die Pauschale von \\'abVerPreis\\'bb EUR netto.\\par\\par}";
  QFile f(file);
  if (!QDir().mkpath(folder) || !f.open(QIODevice::WriteOnly) || f.write(rtf) != rtf.size() || !f.flush()) {
    if (why) *why = QStringLiteral("%1 kann nicht geschrieben werden.").arg(file);
    return false;
  }
  return true;
}

}  // namespace

bool WriteFlatRateSamples(const QString& root, const QString& dataDir, int company, QString* why) {
  if (!WritePreText(root + QStringLiteral("DATA/DOC/"), why)) return false;
  const QString n = QString::number(company);
  auto contracts = OpenSampleFile(dataDir, "WN_VER", QStringLiteral("KZ_WVE_%1.DAT").arg(n), why, 437, 2048);
  auto plan = OpenSampleFile(dataDir, "WN_WPL", QStringLiteral("KZ_WPL_%1.DAT").arg(n), why, 437, 2048);
  if (!contracts || !plan) return false;
  contracts->ClearBuffer();
  contracts->SetIndexNumber(0);
  for (const auto& [field, value] : {std::pair{"Konto", "2"}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"VertragNr", "001"}})
    contracts->SetFieldValue(QString::fromLatin1(field), QString::fromLatin1(value));
  if (contracts->GetEqual() != 0) return true;  // no maintenance demo in this company
  // Plan entries have no unique key: an entry of this contract in "Berechnen" from an earlier
  // run stays the only one.
  for (int s = plan->GetFirst(); s == 0; s = plan->GetNext())
    if (plan->FieldValue(QStringLiteral("ProjNr")).trimmed() == QLatin1String("2") &&
        plan->FieldValue(QStringLiteral("VertragNR")).trimmed() == QLatin1String("001") &&
        plan->FieldValue(QStringLiteral("StOrtNr")).trimmed() == QLatin1String("001") &&
        plan->FieldValue(QStringLiteral("WartStatus")).trimmed() == QLatin1String("3"))
      return true;
  const QDate today = QDate::currentDate();
  const std::pair<const char*, QString> fields[] = {
      {"Termin", QDate(today.year(), today.month(), 1).toString(QStringLiteral("dd.MM.yyyy"))},
      {"Kunde", QStringLiteral("10003")},
      {"ProjNr", QStringLiteral("2")},
      {"StOrtNr", QStringLiteral("001")},
      {"AnlNr", QStringLiteral("001")},
      {"VertragNR", QStringLiteral("001")},
      {"Vertrag", QStringLiteral("2")},
      {"MonteurNr", QStringLiteral("1002")},
      {"MonteurName", QStringLiteral("Braun")},
      {"vereinbarteZeit", QStringLiteral("09:00")},
      {"Berechnungsart", QStringLiteral("0")},
      {"WartStatus", QStringLiteral("3")},
      {"PlanQuaX", QStringLiteral("F")},
      {"PlanQuaY", QStringLiteral("9")},
      {"VorgabeZeit", QStringLiteral("90")},
      {"Suchbegriff", QStringLiteral("WOHNBAU")},
      {"ANLSuchbegriff", QString::fromUtf8("ÖLKESSEL")},
      {"Sto_PLZ", QStringLiteral("71032")},
      {"Satzzaehler", QStringLiteral("0")}};
  plan->ClearBuffer();
  for (const auto& [field, value] : fields)
    if (!plan->SetFieldValue(QString::fromLatin1(field), value)) {
      if (why) *why = QStringLiteral("Beispieldaten Pauschalrechnung: Feld %1 nicht gesetzt.").arg(QString::fromLatin1(field));
      return false;
    }
  return InsertSample(*plan, QStringLiteral("Wartungsplan 2.001.001.001 (Berechnen)"), why);
}

}  // namespace demo
