// Two contracts billed by contract, due on the 15th of next month, so that the contract
// billing finds them with project 2's quarterly ventilation contract: the solar plant on
// device 1.001.001 (monthly) and the ventilation plant on 2.002.001 (quarterly, with the
// contract text "VERTRAG.RTF" of the document folder).
#include <QDate>
#include <QDir>
#include <QFile>

#include "DemoSamples.h"
#include "TVAccess.h"

namespace demo {

bool WriteContractBillingSamples(const QString& root, const QString& dataDir, int company, QString* why) {
  const QString folder = root + QStringLiteral("DATA/DOC/");
  const QString letter = folder + QStringLiteral("VERTRAG.RTF");
  if (!QFile::exists(letter)) {
    // Code page 1252 escapes, the guillemets as \'ab \'bb.
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 "
        "Wartung nach Vertrag f\\'fcr \\'abBetreibername1\\'bb, Projekt \\'abProBez1\\'bb, "
        "Standort \\'abStoOrt\\'bb.\\par Vertragspreis je Wartung: \\'abVerPreis\\'bb EUR.\\par}";
    QFile f(letter);
    if (!QDir().mkpath(folder) || !f.open(QIODevice::WriteOnly) || f.write(rtf) != rtf.size() || !f.flush()) {
      if (why) *why = QStringLiteral("%1 kann nicht geschrieben werden.").arg(letter);
      return false;
    }
  }
  auto contracts = OpenSampleFile(dataDir, "WN_VER", QStringLiteral("KZ_WVE_%1.DAT").arg(company), why, 437, 2048);
  if (!contracts) return false;
  // Contracts have no unique key: a second run finds its contracts by their text.
  for (int s = contracts->GetFirst(); s == 0; s = contracts->GetNext())
    if (contracts->FieldValue(QStringLiteral("Bezeichn")).trimmed() == QStringLiteral("Wartungsvertrag Solaranlage"))
      return true;
  const QDate today = QDate::currentDate();
  const QString due = QDate(today.year(), today.month(), 15).addMonths(1).toString(QStringLiteral("dd.MM.yyyy"));
  struct TContract {
    const char *Konto, *Site, *Nr, *Deb, *Bezeichn, *Preis, *Form;
    int Intervall;
  };
  const TContract rows[] = {
      {"1", "001", "002", "10001", "Wartungsvertrag Solaranlage", "95,00", "", 1},
      {"2", "002", "005", "10003", "Quartalswartung Lüftungsanlage", "240,00", "VERTRAG", 3},
  };
  for (const TContract& c : rows) {
    contracts->ClearBuffer();
    const std::pair<const char*, QString> fields[] = {
        {"Konto", QString::fromLatin1(c.Konto)},
        {"StOrtNr", QString::fromLatin1(c.Site)},
        {"AnlNr", QStringLiteral("001")},
        {"VertragNr", QString::fromLatin1(c.Nr)},
        {"DebKonto", QString::fromLatin1(c.Deb)},
        {"Bezeichn", QString::fromUtf8(c.Bezeichn)},
        {"Status", QStringLiteral("3")},
        {"Preis", QString::fromLatin1(c.Preis)},
        {"Betrag", QString::fromLatin1(c.Preis)},
        {"Intervall", QString::number(c.Intervall)},
        {"IntervallArt", QStringLiteral("0")},
        {"WartBegin", QDate(today.year() - 1, 1, 1).toString(QStringLiteral("dd.MM.yyyy"))},
        {"Termin", due},
        {"VFormular", QString::fromLatin1(c.Form)},
        {"Uebernommen", QStringLiteral("False")}};
    for (const auto& [name, value] : fields)
      if (!contracts->SetFieldValue(QString::fromLatin1(name), value)) {
        if (why)
          *why =
              QStringLiteral("Beispieldaten Vertragsabrechnung: Feld %1 nicht gesetzt.").arg(QString::fromLatin1(name));
        return false;
      }
    if (!InsertSample(*contracts, QStringLiteral("Vertragsabrechnung"), why)) return false;
  }
  return true;
}

}  // namespace demo
