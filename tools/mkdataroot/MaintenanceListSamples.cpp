// The maintenance lists' demo records: the yearly flue-gas check 1.001.001.003 due at the end
// of this month, for the due list.

#include "DemoSamples.h"

#include <QDate>

#include "TVAccess.h"

namespace demo {

bool WriteMaintenanceListSamples(const QString& dataDir, int company, QString* why) {
  auto contracts = OpenSampleFile(dataDir, "WN_VER", QStringLiteral("KZ_WVE_%1.DAT").arg(company), why, 437, 2048);
  if (!contracts) return false;
  const QDate today = QDate::currentDate();
  const QString monthEnd = QDate(today.year(), today.month(), today.daysInMonth()).toString(QStringLiteral("dd.MM.yyyy"));
  auto write = [why](TVAccess& a, const QString& what, std::initializer_list<std::pair<const char*, QString>> fields) {
    a.ClearBuffer();
    for (const auto& [name, value] : fields) a.SetFieldValue(QString::fromLatin1(name), value);
    return InsertSample(a, what, why);
  };
  if (!write(*contracts, QStringLiteral("Wartungsvertrag 1.001.001.003"),
             {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"VertragNr", "003"}, {"DebKonto", "10001"},
              {"Bezeichn", "Abgasmessung"}, {"Vertrag", "5"}, {"Status", "1"}, {"Preis", "65,00"}, {"Betrag", "65,00"},
              {"Intervall", "12"}, {"IntervallArt", "0"},
              {"WartBegin", QDate(today.year() - 1, 1, 1).toString(QStringLiteral("dd.MM.yyyy"))},
              {"Termin", monthEnd}, {"Vorgabezeit", "30"}}))
    return false;
  return true;
}

}  // namespace demo
