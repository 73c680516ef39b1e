// The maintenance lists' demo records: the yearly flue-gas check 1.001.001.003, a flat-rate
// contract due at the end of this month, for the due list; and for the notification letters its visit today in
// "Termin" and the letter "Benachrichtigung.RTF" in the document folder.

#include "DemoSamples.h"

#include <QDate>
#include <QDir>
#include <QFile>

#include "TVAccess.h"

namespace demo {

bool WriteMaintenanceListSamples(const QString& dataDir, int company, QString* why) {
  auto contracts = OpenSampleFile(dataDir, "WN_VER", QStringLiteral("KZ_WVE_%1.DAT").arg(company), why, 437, 2048);
  if (!contracts) return false;
  const QDate today = QDate::currentDate();
  // daysInMonth takes care of month lengths and leap years: in February 2024 this gives
  // 29.02.2024.
  const QString monthEnd = QDate(today.year(), today.month(), today.daysInMonth()).toString(QStringLiteral("dd.MM.yyyy"));
  // The record buffer is cleared first, so a field left out of the list stays empty and does not
  // take over an earlier value. InsertSample gets the description for its error message.
  auto write = [why](TVAccess& a, const QString& what, std::initializer_list<std::pair<const char*, QString>> fields) {
    a.ClearBuffer();
    for (const auto& [name, value] : fields) a.SetFieldValue(QString::fromLatin1(name), value);
    return InsertSample(a, what, why);
  };
  // Konto, StOrtNr, AnlNr and VertragNr together make up the number 1.001.001.003. The first three
  // point to the project, site and boiler from WriteMaintenanceSamples, whose own contract there
  // is 001. The start lies on 1 January of last year, so the contract is already running when it
  // falls due.
  if (!write(*contracts, QStringLiteral("Wartungsvertrag 1.001.001.003"),
             {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"VertragNr", "003"}, {"DebKonto", "10001"},
              {"Bezeichn", "Abgasmessung"}, {"Vertrag", "5"}, {"Status", "0"}, {"Preis", "65,00"}, {"Betrag", "65,00"},
              {"Intervall", "12"}, {"IntervallArt", "0"},
              {"WartBegin", QDate(today.year() - 1, 1, 1).toString(QStringLiteral("dd.MM.yyyy"))},
              {"Termin", monthEnd}, {"Vorgabezeit", "30"}}))
    return false;
  return true;
}

// The folder name is appended to root as it stands, so root must end with a slash. The import
// samples join their path through QDir and do not depend on that.
bool WriteMaintenanceLetterSamples(const QString& root, const QString& dataDir, int company, QString* why) {
  const QString folder = root + QStringLiteral("DATA/DOC/");
  const QString file = folder + QStringLiteral("Benachrichtigung.RTF");
  // Skipping the letter does not skip the visit: an edited letter is kept, and the plan below is
  // still checked and filled.
  if (!QFile::exists(file)) {
    // Code page 1252 escapes, the guillemets as \'ab \'bb.
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 "
        "{\\b Ihr Wartungstermin am \\'abTermin\\'bb um \\'abvereinbarteZeit\\'bb Uhr}\\par\\par "
        "Betreiber: \\'abBetreibername1\\'bb \\'abBetreibername2\\'bb \\'abBetreibername3\\'bb \\'abBetreibername4\\'bb\\par "
        "Anschrift: \\'abBetreiberstrasse\\'bb, \\'abBetreiberort\\'bb\\par "
        "Anlage: \\'abAnlBez1\\'bb, Standort \\'abStoStrasse\\'bb, \\'abStoOrt\\'bb\\par\\par "
        "Sehr geehrte Damen und Herren,\\par\\par "
        "f\\'fcr Ihre Anlage haben wir die f\\'e4llige Wartung eingeplant. Unser Monteur \\'abMonteurName\\'bb "
        "kommt am \\'abTermin\\'bb um \\'abvereinbarteZeit\\'bb Uhr.\\par\\par "
        "Bitte sorgen Sie daf\\'fcr, dass die Anlage zug\\'e4nglich ist. Passt Ihnen der Termin nicht, "
        "rufen Sie uns bitte an.\\par\\par "
        "Mit freundlichen Gr\\'fc\\'dfen\\par Ihr Kundendienst\\par}";
    QFile f(file);
    // The folder comes first because opening a file for writing does not create missing
    // directories. The size comparison and the flush catch a disk that fills up on the way.
    if (!QDir().mkpath(folder) || !f.open(QIODevice::WriteOnly) || f.write(rtf) != rtf.size() || !f.flush()) {
      if (why) *why = QStringLiteral("%1 kann nicht geschrieben werden.").arg(file);
      return false;
    }
  }
  auto plan = OpenSampleFile(dataDir, "WN_WPL", QStringLiteral("KZ_WPL_%1.DAT").arg(company), why, 437, 2048);
  if (!plan) return false;
  // A second run finds the visit and leaves the file as it is.
  plan->SetIndexNumber(0);
  // Reads record by record until a status other than 0, which an empty file returns at once.
  // Project and contract number decide, not the date, so a run on a later day keeps the first
  // run's visit. The entry from WriteMaintenanceSamples belongs to contract 001 and does not
  // match. Trimming lets values padded with blanks compare equal.
  for (int s = plan->GetFirst(); s == 0; s = plan->GetNext())
    if (plan->FieldValue(QStringLiteral("ProjNr")).trimmed() == QLatin1String("1") &&
        plan->FieldValue(QStringLiteral("VertragNR")).trimmed() == QLatin1String("003"))
      return true;
  // The scan leaves the last record it read in the buffer, and its values must not reach the new
  // entry.
  plan->ClearBuffer();
  // The visit belongs to contract 003 of WriteMaintenanceListSamples but has its own date: today
  // here, the end of the month in the contract. The plan file spells the field VertragNR, the
  // contract file VertragNr.
  const std::pair<const char*, QString> fields[] = {
      {"Termin", QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"))},
      {"Kunde", "10001"},
      {"ProjNr", "1"},
      {"StOrtNr", "001"},
      {"AnlNr", "001"},
      {"VertragNR", "003"},
      {"Vertrag", "5"},
      {"MonteurNr", "1001"},
      {"MonteurName", "Keller"},
      {"vereinbarteZeit", "09:30"},
      {"Berechnungsart", "1"},
      {"WartStatus", "0"},
      {"VorgabeZeit", "30"},
      {"Suchbegriff", "MUSTERMANN"},
      {"Anmerkung", "Abgasmessung, Termin bitte bestätigen"},
      {"Satzzaehler", "0"}};
  for (const auto& [name, value] : fields) plan->SetFieldValue(QString::fromLatin1(name), value);
  return InsertSample(*plan, QStringLiteral("Wartungsplan (Benachrichtigung)"), why);
}

}  // namespace demo
