// The maintenance report of project 1's yearly contract: the letter "WartBer.RTF" in the
// document folder, with merge fields of the project, the site, the device, the contract and
// the plan entry, named in the contract's Wartbericht (eight characters at most), so that the
// invoice captured from the contract's plan entry opens with the report filled in.
//
// The contract letters "Wartungsvertrag.RTF" and "AnlageWartungsvertrag.RTF" and the notice
// "Kundendienst.RTF" beside it, which the contract print and the customer-service print
// propose; and the prices of the gas boiler's article lines, so that the contract lists its
// articles with quantity, price and total.
#include "DemoSamples.h"

#include <QDir>
#include <QFile>

#include <cmath>

#include "TVAccess.h"

namespace demo {

namespace {

bool WriteLetter(const QString& folder, const char* name, const QByteArray& body, QString* why) {
  const QString file = folder + QString::fromLatin1(name);
  if (QFile::exists(file)) return true;
  const QByteArray rtf = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 " + body + "}";
  QFile f(file);
  if (!QDir().mkpath(folder) || !f.open(QIODevice::WriteOnly) || f.write(rtf) != rtf.size() || !f.flush()) {
    if (why) *why = QStringLiteral("%1 kann nicht geschrieben werden.").arg(file);
    return false;
  }
  return true;
}

// The letters of the contract print and the customer-service print (code page 1252 escapes,
// the guillemets as \'ab \'bb).
bool WriteServiceLetters(const QString& folder, QString* why) {
  return WriteLetter(folder, "Wartungsvertrag.RTF",
                     "{\\b Wartungsvertrag \\'abVerBezeichn\\'bb}\\par\\par "
                     "zwischen \\'abBetreibername1\\'bb \\'abBetreibername2\\'bb, \\'abBetreiberstrasse\\'bb, "
                     "\\'abBetreiberort\\'bb (Betreiber) und uns wird f\\'fcr die Anlage \\'abAnlBez1\\'bb "
                     "am Standort \\'abStoStrasse\\'bb, \\'abStoOrt\\'bb folgender Wartungsvertrag geschlossen:\\par\\par "
                     "1. Der Vertrag beginnt am \\'abVerWartBegin\\'bb. Die n\\'e4chste Wartung ist f\\'fcr den "
                     "\\'abVerTermin\\'bb vorgesehen.\\par "
                     "2. Die Wartung kostet \\'abVerPreis\\'bb EUR zuz\\'fcglich der gesetzlichen Umsatzsteuer.\\par "
                     "3. Zur Anlage geh\\'f6ren die unten aufgef\\'fchrten Artikel.\\par",
                     why) &&
         WriteLetter(folder, "AnlageWartungsvertrag.RTF",
                     "{\\b Anlage zum Wartungsvertrag \\'abVerBezeichn\\'bb}\\par\\par "
                     "Betreiber: \\'abBetreibername1\\'bb \\'abBetreibername2\\'bb\\par "
                     "Anlage: \\'abAnlBez1\\'bb, Vertragsbeginn \\'abVerWartBegin\\'bb, Preis \\'abVerPreis\\'bb EUR\\par",
                     why) &&
         WriteLetter(folder, "Kundendienst.RTF",
                     "Sehr geehrte Damen und Herren,\\par\\par "
                     "f\\'fcr Ihre Anlage \\'abAnlBez1\\'bb steht die Leistung \\'abVerBezeichn\\'bb an. "
                     "Unser Kundendienst kommt am \\'abTermin\\'bb um \\'abvereinbarteZeit\\'bb Uhr.\\par "
                     "Vertragsbeginn: \\'abVerWartBegin\\'bb, Wartungspreis: \\'abVerPreis\\'bb EUR.\\par\\par "
                     "Bitte sorgen Sie daf\\'fcr, dass die Anlage zug\\'e4nglich ist.\\par\\par "
                     "Mit freundlichen Gr\\'fc\\'dfen\\par Ihr Kundendienst\\par",
                     why);
}

// The gas boiler's article lines carry price and total as the article list computes them
// (price = cost × factor, total = price × quantity, each to the cent).
bool PriceArticleLines(const QString& dataDir, int company, QString* why) {
  auto wal = OpenSampleFile(dataDir, "WN_ALI", QStringLiteral("KZ_WAL_%1.DAT").arg(company), why, 0, 2048);
  if (!wal) return false;
  auto number = [](const QString& t) { return QString(t).remove(QLatin1Char('.')).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(); };
  auto text = [](double v) { return QString::number(v, 'f', 2).replace(QLatin1Char('.'), QLatin1Char(',')); };
  for (int status = wal->GetFirst(); status == 0; status = wal->GetNext()) {
    if (number(wal->FieldValue(QStringLiteral("GES"))) != 0) continue;
    const double ep = std::round(number(wal->FieldValue(QStringLiteral("EK"))) *
                                 number(wal->FieldValue(QStringLiteral("Faktor"))) * 100) / 100;
    const double ges = std::round(ep * number(wal->FieldValue(QStringLiteral("Menge"))) * 100) / 100;
    wal->SetFieldValue(QStringLiteral("EP"), text(ep));
    wal->SetFieldValue(QStringLiteral("GES"), text(ges));
    if (const int s = wal->Update(); s != 0) {
      if (why) *why = QStringLiteral("Anlagenartikel: Preis nicht gespeichert (Status %1).").arg(s);
      return false;
    }
  }
  return true;
}

}  // namespace

bool WriteMaintenancePrintSamples(const QString& root, const QString& dataDir, int company, QString* why) {
  const QString folder = root + QStringLiteral("DATA/DOC/");
  if (!WriteServiceLetters(folder, why) || !PriceArticleLines(dataDir, company, why)) return false;
  const QString file = folder + QStringLiteral("WartBer.RTF");
  if (!QFile::exists(file)) {
    // Code page 1252 escapes, as the text editor writes its RTF; the guillemets as \'ab \'bb.
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0\\fswiss Arial;}}\\f0\\fs20 "
        "{\\b Wartungsbericht \\'abProBez1\\'bb}\\par\\par "
        "Standort: \\'abStoStrasse\\'bb, \\'abStoOrt\\'bb\\par "
        "Anlage: \\'abAnlBez1\\'bb\\par "
        "Leistung: \\'abVerBezeichn\\'bb\\par "
        "Wartung am \\'abTermin\\'bb durch unseren Monteur \\'abMonteurName\\'bb.\\par\\par "
        "F\\'fcr die ausgef\\'fchrten Arbeiten berechnen wir Ihnen:\\par}";
    QFile f(file);
    if (!QDir().mkpath(folder) || !f.open(QIODevice::WriteOnly) || f.write(rtf) != rtf.size() || !f.flush()) {
      if (why) *why = QStringLiteral("%1 kann nicht geschrieben werden.").arg(file);
      return false;
    }
  }
  auto contracts = OpenSampleFile(dataDir, "WN_VER", QStringLiteral("KZ_WVE_%1.DAT").arg(company), why, 437, 2048);
  if (!contracts) return false;
  contracts->ClearBuffer();
  contracts->SetIndexNumber(0);
  contracts->SetFieldValue(QStringLiteral("Konto"), QStringLiteral("1"));
  contracts->SetFieldValue(QStringLiteral("StOrtNr"), QStringLiteral("001"));
  contracts->SetFieldValue(QStringLiteral("AnlNr"), QStringLiteral("001"));
  contracts->SetFieldValue(QStringLiteral("VertragNr"), QStringLiteral("001"));
  if (contracts->GetEqual() != 0) return true;  // no maintenance demo in this company
  if (!contracts->FieldValue(QStringLiteral("Wartbericht")).trimmed().isEmpty()) return true;
  contracts->SetFieldValue(QStringLiteral("Wartbericht"), QStringLiteral("WartBer"));
  if (const int status = contracts->Update(); status != 0) {
    if (why) *why = QStringLiteral("Wartungsvertrag 1.001.001.001: Wartungsbericht nicht gespeichert (Status %1).").arg(status);
    return false;
  }
  return true;
}

}  // namespace demo
