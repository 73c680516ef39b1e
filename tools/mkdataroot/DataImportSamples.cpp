// The data import's demo in the data-exchange folder "AUSTAUSCH\": pairs of a delimited file and
// the preset that reads it, for customers (10010-10012), material (3000-3004 new, 1000 with new
// prices for "Datenpflege zulassen"), supplier prices of supplier 70001, a long text of article
// 3000 and the data of the demo's ventilation unit 2.002.001 through the mask "IMPGER.MSK" of the forms folder. Files
// already there are kept.
#include "DemoSamples.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "TCodePages.h"

namespace demo {

namespace {

// Written as a Windows program exports them: Windows-1252, CR LF.
bool WriteExportFile(const QString& path, const QStringList& lines, QString* why) {
  // Whatever already stands at the path counts as written, so a second run neither overwrites an
  // edited file nor reports an error. Each file is checked by itself: if only one half of a pair
  // is there, the other is still added. Changed sample lines therefore reach an existing root only
  // after the old file is removed.
  if (QFileInfo::exists(path)) return true;
  QFile f(path);
  // The join puts CR LF only between the lines, so the one appended here ends the last line.
  const QByteArray bytes = TCodePages::FromUnicode(lines.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"),
                                                   TCodePages::cpAnsi);
  // The order matters: a failed open skips the write, and a short write fails the size comparison.
  // The flush brings out an error such as a full disk here, where it can still be reported, since
  // closing in the destructor returns nothing. QIODevice::Text must stay away, because on Windows
  // it would turn each CR LF into CR CR LF.
  if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.flush()) {
    if (why) *why = QStringLiteral("%1 kann nicht geschrieben werden.").arg(path);
    return false;
  }
  return true;
}

// The eight head lines of a preset (with a header line, ";", no conversions), then the mappings.
QStringList ImportPreset(const char* kind, const QString& source, const QStringList& mappings) {
  // The head lines have no labels, so their order is all that tells them apart: kind, source,
  // delimiter, "0" and four times "False". The kind is decoded as UTF-8 because "Gerätedaten"
  // holds an umlaut. The source may carry a mask after "#", as in "GERAETE.CSV#IMPGER.MSK".
  QStringList l{QString::fromUtf8(kind), source, QStringLiteral(";"), QStringLiteral("0"), QStringLiteral("False"),
                QStringLiteral("False"), QStringLiteral("False"), QStringLiteral("False")};
  return l + mappings;
}

}  // namespace

// Returns true once every file is there, whether written now or found. The first failure ends the
// run with its reason in why, which may be null; files written before it stay, and the next run
// skips them and goes on with the rest.
bool WriteDataImportSamples(const QString& root, QString* why) {
  const QString folder = QDir(root).filePath(QStringLiteral("AUSTAUSCH"));
  const QString forms = QDir(root).filePath(QStringLiteral("SYSTEM/FORM"));
  // Both folders must exist before the first file, since opening a QFile creates no directories.
  // mkpath also makes missing parents and succeeds on a folder that is already there.
  if (!QDir().mkpath(folder) || !QDir().mkpath(forms)) {
    if (why) *why = QStringLiteral("%1 kann nicht angelegt werden.").arg(folder);
    return false;
  }
  // "KUNDEN" gives KUNDEN.CSV and KUNDEN.IMP. The preset repeats the CSV's name in its second
  // line, so a renamed pair needs both places changed.
  const auto pair = [&](const char* name, const QStringList& lines, const QStringList& preset) {
    const QString base = folder + QLatin1Char('/') + QLatin1String(name);
    return WriteExportFile(base + QStringLiteral(".CSV"), lines, why) &&
           WriteExportFile(base + QStringLiteral(".IMP"), preset, why);
  };
  // Fields are not quoted, so no text may contain ";", while prices keep their decimal comma.
  // Mapping numbers from 01 count the header's columns: "04 | EK > Einkauf" picks 142,00 from the
  // line of article 3000. In GERAETE the targets from 04 on repeat type, length and name of the
  // mask lines written last, so "01 S 20 Hersteller" and "S Hersteller|20" have to change
  // together.
  return pair("KUNDEN",
              {QStringLiteral("Kundennr;Name;Strasse;Ort;Telefon"),
               QStringLiteral("10010;Bäckerei Schönleber;Marktplatz 3;73728 Esslingen;0711 351020"),
               QStringLiteral("10011;Hausverwaltung Kröner GmbH;Bahnhofstraße 17;73033 Göppingen;07161 60480"),
               QStringLiteral("10012;Dr. Ingrid Wallner;Am Hang 5;73760 Ostfildern;0711 341177")},
              ImportPreset("Kunden", QStringLiteral("KUNDEN.CSV"),
                           {QStringLiteral("00 | D > KZ"), QStringLiteral("01 | Kundennr > Konto"),
                            QStringLiteral("02 | Name > Bezeichn"), QStringLiteral("03 | Strasse > Strasse"),
                            QStringLiteral("04 | Ort > Ort"), QStringLiteral("05 | Telefon > Telefon")})) &&
         pair("MATERIAL",
              {QStringLiteral("Artikel;Bezeichnung;Einheit;EK;VK"),
               QStringLiteral("1000;Kupferrohr 15 x 1 mm;m;7,12;10,20"),
               QStringLiteral("3000;Heizkörper Typ 22 600 x 1000;Stk;142,00;219,00"),
               QStringLiteral("3001;Thermostatventil DN 15;Stk;11,40;18,90"),
               QStringLiteral("3002;Rücklaufverschraubung DN 15;Stk;6,80;11,50"),
               QStringLiteral("3003;Ausdehnungsgefäß 25 l;Stk;38,50;62,00"),
               QStringLiteral("3004;Umwälzpumpe Hocheffizienz 25-60;Stk;189,00;289,00")},
              ImportPreset("Material", QStringLiteral("MATERIAL.CSV"),
                           {QStringLiteral("01 | Artikel > M_Konto"), QStringLiteral("02 | Bezeichnung > Bezeichn"),
                            QStringLiteral("03 | Einheit > Einheit"), QStringLiteral("04 | EK > Einkauf"),
                            QStringLiteral("05 | VK > Verkauf")})) &&
         pair("LIEFPREISE",
              {QStringLiteral("Artikel;Lieferant;Bestellnr;EK;VK"), QStringLiteral("1000;70001;HT-CU15;6,45;9,80"),
               QStringLiteral("1010;70001;HT-PB90;2,90;4,20")},
              ImportPreset("Lieferantenpreise", QStringLiteral("LIEFPREISE.CSV"),
                           {QStringLiteral("01 | Artikel > P_Konto"), QStringLiteral("02 | Lieferant > LifNr"),
                            QStringLiteral("03 | Bestellnr > Bestell"), QStringLiteral("04 | EK > EK"),
                            QStringLiteral("05 | VK > VK")})) &&
         pair("LANGTEXT",
              {QStringLiteral("Art;Artikel;Text"),
               QStringLiteral("M;3000;Flachheizkörper Typ 22 mit zwei Konvektorblechen, Bauhöhe 600 mm, Baulänge "
                              "1000 mm, weiß pulverbeschichtet, mit Befestigungsset und Blindstopfen, für Zweirohr-"
                              "Heizungsanlagen bis 110 °C und 10 bar.")},
              ImportPreset("Langtexte", QStringLiteral("LANGTEXT.CSV"),
                           {QStringLiteral("01 | Art > kennung"), QStringLiteral("02 | Artikel > Pos_konto"),
                            QStringLiteral("03 | Text > Line1")})) &&
         pair("GERAETE",
              {QStringLiteral("Projekt;Standort;Anlage;Hersteller;Baujahr;Leistung"),
               QStringLiteral("2;002;001;Lufttechnik Süd;2021;0,45")},
              ImportPreset("Gerätedaten", QStringLiteral("GERAETE.CSV#IMPGER.MSK"),
                           {QStringLiteral("01 | Projekt > Konto"), QStringLiteral("02 | Standort > StOrtNr"),
                            QStringLiteral("03 | Anlage > AnlNr"), QStringLiteral("04 | Hersteller > 01 S 20 Hersteller"),
                            QStringLiteral("05 | Baujahr > 02 I 04 Baujahr"),
                            QStringLiteral("06 | Leistung > 03 R 08 Nennleistung")})) &&
         WriteExportFile(forms + QStringLiteral("/IMPGER.MSK"),
                         {QStringLiteral("02 02 S Hersteller|20 01"), QStringLiteral("02 04 I Baujahr|04 01"),
                          QStringLiteral("02 06 R Nennleistung|08 01")},
                         why);
}

}  // namespace demo
