// The fault-service demo: three breakdown calls in the fault-order file, so that the fault
// planning has something to show in each of its states: Mustermann's boiler on project
// 1.001.001.001 today at 10:00 (technician Keller, "Reparatur"), a call of Frau Öztürk without
// project tomorrow at 14:30 (45 minutes), and Wohnbau's house B on project 2 site 002, ready to
// be captured ("Erfassen").
#include "DemoSamples.h"

#include <QDate>
#include <QFile>
#include <QPair>
#include <QVector>

#include <initializer_list>
#include <utility>

#include "TVAccess.h"
#include "btrapi.h"

namespace demo {

namespace {

bool WriteFaultOrder(TVAccess& a, std::initializer_list<std::pair<const char*, QString>> fields, QString* why) {
  a.ClearBuffer();
  for (const auto& [name, value] : fields)
    if (!a.SetFieldValue(QString::fromLatin1(name), value)) {
      if (why) *why = QStringLiteral("Beispieldaten Störauftrag: Feld %1 nicht gesetzt.").arg(QString::fromLatin1(name));
      return false;
    }
  return InsertSample(a, QStringLiteral("Störauftrag"), why);
}

}  // namespace

bool WriteFaultServiceSamples(const QString& dataDir, int company, QString* why) {
  auto orders = OpenSampleFile(dataDir, "WN_WST", QStringLiteral("KZ_WST_%1.DAT").arg(company), why, 437, 2048);
  if (!orders) return false;
  // The orders have no unique key of their own: a second run leaves the file as it is.
  if (orders->GetFirst() == 0) return true;
  const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
  const QString tomorrow = QDate::currentDate().addDays(1).toString(QStringLiteral("dd.MM.yyyy"));
  if (!WriteFaultOrder(*orders,
                       {{"Termin", today},         {"vereinbarteZeit", "10:00"},  {"Kunde", "10001"},
                        {"Suchbegriff", "MUSTERMANN"}, {"ProjNr", "1"},          {"StOrtNr", "001"},
                        {"AnlNr", "001"},         {"VertragNR", "001"},          {"MonteurNr", "1001"},
                        {"MonteurName", "Keller"}, {"VorgabeZeit", "90"},         {"Berechnungsart", "3"},
                        {"Status", "1"},          {"Auftragsstatus", "0"},       {"Prioritaet", "1"},
                        {"Anrufer", "Max Mustermann"}, {"Telefon", "0711 123456"}, {"AnnahmeDatum", today},
                        {"AnnahmeZeit", "08:12"}, {"Arbeiten", "Brenner geht auf Störung"},
                        {"Anmerkung", "Schlüssel beim Nachbarn"}, {"SatzZaehler", "0"}},
                       why))
    return false;
  if (!WriteFaultOrder(*orders,
                       {{"Termin", tomorrow},      {"vereinbarteZeit", "14:30"}, {"Kunde", "10003"},
                        {"Suchbegriff", "ÖZTÜRK"}, {"ProjNr", "0"},             {"VorgabeZeit", "45"},
                        {"Berechnungsart", "0"},   {"Status", "0"},             {"Auftragsstatus", "0"},
                        {"Prioritaet", "0"},       {"Anrufer", "Ayse Öztürk"},   {"Telefon", "0711 445566"},
                        {"AnnahmeDatum", today},   {"AnnahmeZeit", "09:40"},
                        {"Arbeiten", "Warmwasser bleibt kalt"}, {"SatzZaehler", "0"}},
                       why))
    return false;
  return WriteFaultOrder(*orders,
                         {{"Termin", today},          {"vereinbarteZeit", "13:00"}, {"Kunde", "10002"},
                          {"Suchbegriff", "WOHNBAU"}, {"ProjNr", "2"},             {"StOrtNr", "002"},
                          {"AnlNr", "001"},          {"MonteurNr", "1002"},        {"MonteurName", "Braun"},
                          {"VorgabeZeit", "60"},     {"Berechnungsart", "0"},      {"Status", "2"},
                          {"Auftragsstatus", "5"},   {"Prioritaet", "0"},          {"Anrufer", "Hausmeister Berg"},
                          {"AnnahmeDatum", today},   {"AnnahmeZeit", "07:55"},
                          {"Arbeiten", "Lüftung Haus B pfeift, Filter getauscht"}, {"SatzZaehler", "0"}},
                         why);
}

bool WriteOldFaultOrderSamples(const QString& dataDir, int company, QString* why) {
  const QString file = QStringLiteral("KZ_WST_%1.DAT").arg(company);
  QVector<QVector<QPair<QString, QString>>> records;
  {
    auto current = OpenSampleFile(dataDir, "WN_WST", file, why, 437, 2048);
    if (!current) return false;
    // Written in the previous layout already (a second run): left as it is.
    if (current->RecordLength() < 557) return true;
    for (int s = current->GetFirst(); s == 0; s = current->GetNext()) {
      QVector<QPair<QString, QString>> fields;
      for (int i = 0; i < current->FieldCount(); ++i)
        fields.append({current->FieldAt(i)->Name, current->FieldText(i)});
      records.append(fields);
    }
    current->Close();
  }
  // The same orders in the 357-byte layout: the program converts them at its next start.
  const QByteArray path = QFile::encodeName(dataDir + file);
  if (const int removed = BTRFILE(BTR_FILE_REMOVE, path.constData(), nullptr, nullptr, nullptr); removed != 0) {
    if (why) *why = QStringLiteral("Störaufträge im alten Format: %1 nicht zu ersetzen (Status %2).").arg(file).arg(removed);
    return false;
  }
  TVAccess old;
  old.SetRefreshLocations(false);
  old.SetDdfPath(dataDir);
  old.SetTableName(QStringLiteral("WN_WSA"));
  old.SetLocation(dataDir + file);
  old.SetDataCodePage(437);
  old.SetPageSize(2048);
  if (old.Create(0) != 0 || old.Open() != 0) {
    if (why) *why = QStringLiteral("Störaufträge im alten Format: %1 nicht anzulegen (Status %2).").arg(file).arg(old.Status());
    return false;
  }
  for (const auto& fields : records) {
    old.ClearBuffer();
    for (const auto& [name, value] : fields)
      if (old.FindField(name)) old.SetFieldValue(name, value);  // a longer text is cut to the field
    if (!InsertSample(old, QStringLiteral("Störauftrag im alten Format"), why)) return false;
  }
  old.Close();
  return true;
}

}  // namespace demo
