// The maintenance demo: project 1 "MUSTERMANN" with one site, its gas boiler and a yearly contract
// that is already in the plan (its entry waits for the invoice 1100 being captured), and project 2
// "WOHNBAU" with two sites and three contracts due next month in the other billing kinds, so that
// the projects window, the planning and its transfer, and contract billing have something to show.
#include "DemoSamples.h"

#include <QDate>

#include <initializer_list>
#include <memory>
#include <utility>

#include "TVAccess.h"

namespace demo {

namespace {

using TFields = std::initializer_list<std::pair<const char*, QString>>;

// Fills one record and inserts it. Clearing the buffer first matters because the same file object
// is used for several rows, and a field missing from the list would otherwise keep the previous
// row's value. The first field that is refused ends the call before the insert, so no half-filled
// record is stored.
bool Write(TVAccess& a, const QString& what, TFields fields, QString* why) {
  a.ClearBuffer();
  for (const auto& [name, value] : fields)
    if (!a.SetFieldValue(QString::fromLatin1(name), value)) {
      // Passing both texts to one arg call replaces the two markers in a single pass, so a percent
      // sign with a digit inside the description is not taken for a marker.
      if (why) *why = QStringLiteral("Beispieldaten %1: Feld %2 nicht gesetzt.").arg(what, QString::fromLatin1(name));
      return false;
    }
  return InsertSample(a, what, why);
}

// Day and month get leading zeros, so 5 June 2025 becomes 05.06.2025.
QString Day(const QDate& d) { return d.toString(QStringLiteral("dd.MM.yyyy")); }

}  // namespace

// Writes from the top down: projects, sites, devices, contracts, then the plan entry. The records
// are linked only by the numbers typed into the rows, Konto, StOrtNr, AnlNr and VertragNr, so a
// number changed in one table must be changed in the tables below it as well.
bool WriteMaintenanceSamples(const QString& dataDir, int company, QString* why) {
  const QString n = QString::number(company);
  auto projects = OpenSampleFile(dataDir, "WN_PROJ", QStringLiteral("KZ_WPJ_%1.DAT").arg(n), why, 437, 2048);
  auto sites = OpenSampleFile(dataDir, "WN_STO", QStringLiteral("KZ_WSO_%1.DAT").arg(n), why, 437, 2048);
  auto devices = OpenSampleFile(dataDir, "WN_ANL", QStringLiteral("KZ_WAN_%1.DAT").arg(n), why, 437, 2048);
  auto contracts = OpenSampleFile(dataDir, "WN_VER", QStringLiteral("KZ_WVE_%1.DAT").arg(n), why, 437, 2048);
  auto plan = OpenSampleFile(dataDir, "WN_WPL", QStringLiteral("KZ_WPL_%1.DAT").arg(n), why, 437, 2048);
  // The five files are opened before the first insert, so one that cannot be opened ends the call
  // with nothing written. After that the projects file stands for the whole demo: a single project
  // in it, even one entered by a user, makes the function return true without adding anything.
  if (!projects || !sites || !devices || !contracts || !plan) return false;
  // Sites, devices, contracts and entries have no unique key: a second run would add them again.
  if (projects->GetFirst() == 0) return true;

  const QDate today = QDate::currentDate();
  // Counting from the first of the month avoids the shortening that addMonths applies to late
  // days, where 31 January plus one month gives the end of February. December rolls over into
  // January of the next year.
  const QDate nextMonth = QDate(today.year(), today.month(), 1).addMonths(1);
  // Fourteen days after the first is the 15th: a run on 10 December 2025 gives 15.01.2026. The
  // contract and its plan entry share this value so that their dates agree.
  const QString due1 = Day(nextMonth.addDays(14));

  // Held in variables because project 1 uses them twice: the operator of the system is also the
  // one who receives the invoice.
  const QString mustermannName1 = QStringLiteral("Herrn"), mustermannName2 = QStringLiteral("Max Mustermann"),
                mustermannStreet = QStringLiteral("Lindenstraße 12"), mustermannTown = QStringLiteral("70173 Stuttgart");
  if (!Write(*projects, QStringLiteral("Wartungsprojekt 1"),
             {{"Konto", "1"},
              {"Key", "MUSTERMANN"},
              {"Bez1", "Wartung Einfamilienhaus Mustermann"},
              {"Ansprech", "Max Mustermann"},
              {"BetreiberNr", "10001"},
              {"BetreiberKEY", "MUSTERMANN"},
              {"BetreiberName1", mustermannName1},
              {"BetreiberName2", mustermannName2},
              {"BetreiberStrasse", mustermannStreet},
              {"BetreiberORT", mustermannTown},
              {"RechKonto", "10001"},
              {"RechKEY", "MUSTERMANN"},
              {"RechName1", mustermannName1},
              {"RechName2", mustermannName2},
              {"RechStrasse", mustermannStreet},
              {"RechORT", mustermannTown}},
             why))
    return false;
  // Here the two roles differ: customer 10003 operates the systems and customer 10002 gets the
  // invoice. The sites, devices and contracts of this project carry the operator's number in
  // DebKonto.
  if (!Write(*projects, QStringLiteral("Wartungsprojekt 2"),
             {{"Konto", "2"},
              {"Key", "WOHNBAU"},
              {"Bez1", "Wohnanlage Am Bahnhof"},
              {"Ansprech", "Ayse Öztürk"},
              {"BetreiberNr", "10003"},
              {"BetreiberKEY", "ÖZTÜRK"},
              {"BetreiberName1", "Frau"},
              {"BetreiberName2", "Ayse Öztürk"},
              {"BetreiberStrasse", "Gartenweg 7"},
              {"BetreiberORT", "70565 Stuttgart"},
              {"RechKonto", "10002"},
              {"RechKEY", "WOHNBAU"},
              {"RechName1", "Firma"},
              {"RechName2", "Wohnbau Schäfer GmbH"},
              {"RechStrasse", "Am Bahnhof 3"},
              {"RechORT", "71032 Böblingen"}},
             why))
    return false;

  struct TSite {
    const char *Konto, *Nr, *Deb, *Key, *Bez1, *Strasse, *Ort, *Monteur, *X, *Y;
  };
  // Site numbers start again at 001 in each project, so a site is identified by Konto and Nr
  // together. C and 4 in the first row come back in the plan entry for that site.
  const TSite siteRows[] = {
      {"1", "001", "10001", "MUSTERMANN", "Einfamilienhaus", "Lindenstraße 12", "70173 Stuttgart", "1001", "C", "4"},
      {"2", "001", "10003", "WOHNBAU", "Haus A", "Am Bahnhof 3", "71032 Böblingen", "1002", "F", "9"},
      {"2", "002", "10003", "WOHNBAU", "Haus B", "Am Bahnhof 3", "71032 Böblingen", "1002", "F", "9"},
  };
  // Bez1, Strasse and Ort are decoded as UTF-8 and the other columns as Latin-1, so an umlaut in
  // Key would come out garbled here.
  for (const TSite& s : siteRows)
    if (!Write(*sites, QStringLiteral("Standort"),
               {{"Konto", QString::fromLatin1(s.Konto)},
                {"StOrtNr", QString::fromLatin1(s.Nr)},
                {"DebKonto", QString::fromLatin1(s.Deb)},
                {"Key", QString::fromLatin1(s.Key)},
                {"Bez1", QString::fromUtf8(s.Bez1)},
                {"Strasse", QString::fromUtf8(s.Strasse)},
                {"Ort", QString::fromUtf8(s.Ort)},
                {"Monteur", QString::fromLatin1(s.Monteur)},
                {"PlanQuaX", QString::fromLatin1(s.X)},
                {"PlanQuaY", QString::fromLatin1(s.Y)}},
               why))
      return false;

  struct TDevice {
    const char *Konto, *Site, *Deb, *Key, *Bez1, *Type, *Energy;
  };
  // Each row must name a site listed in siteRows. There is one device per site, which is why the
  // loop can give each of them the number 001.
  const TDevice deviceRows[] = {
      {"1", "001", "10001", "GASKESSEL", "Gas-Brennwertkessel 24 kW", "Wandgerät", "Gas"},
      {"2", "001", "10003", "ÖLKESSEL", "Öl-Brennwertkessel 35 kW", "Standgerät", "Oel"},
      {"2", "002", "10003", "LÜFTUNG", "Lüftungsanlage mit Wärmerückgewinnung", "Zentralgerät", "Lüftung"},
  };
  // Unlike the site's Key, the device's Key is decoded as UTF-8, as ÖLKESSEL and LÜFTUNG need.
  // Baujahr is stored as a full date, 1 June four years back: 01.06.2021 for a run in 2025.
  for (const TDevice& d : deviceRows)
    if (!Write(*devices, QStringLiteral("Anlage"),
               {{"Konto", QString::fromLatin1(d.Konto)},
                {"StOrtNr", QString::fromLatin1(d.Site)},
                {"AnlNr", QStringLiteral("001")},
                {"DebKonto", QString::fromLatin1(d.Deb)},
                {"Key", QString::fromUtf8(d.Key)},
                {"Bez1", QString::fromUtf8(d.Bez1)},
                {"AnlagenType", QString::fromUtf8(d.Type)},
                {"Vertragsschluessel", QString::fromUtf8(d.Energy)},
                {"Baujahr", Day(QDate(today.year() - 4, 6, 1))}},
               why))
      return false;

  // Termin and WartEnde are QString because they are computed at run time, while the other texts
  // are literals. An empty WartEnde means the contract has no end date.
  struct TContract {
    const char *Konto, *Site, *Nr, *Deb, *Bezeichn, *Vertrag;
    int Status;
    const char* Preis;
    int Intervall;
    QString Termin, WartEnde;
    bool Uebernommen;
  };
  // The due dates fall on the 15th, 10th, 20th and 25th of next month, days that February has too.
  // The last contract ends on the last day of the current month, before its due date, which makes
  // it the ended one. Its number is 002 because it shares site and device with the contract above
  // it.
  const TContract contractRows[] = {
      {"1", "001", "001", "10001", "Jahreswartung Gasheizung", "1", 1, "180,00", 12, due1, QString(), true},
      {"2", "001", "001", "10003", "Halbjährliche Wartung Ölheizung", "2", 0, "240,00", 6, Day(nextMonth.addDays(9)),
       QString(), false},
      {"2", "002", "001", "10003", "Vierteljährliche Wartung Lüftung", "3", 3, "95,00", 3, Day(nextMonth.addDays(19)),
       QString(), false},
      {"2", "002", "002", "10003", "Filterwechsel Lüftung (beendet)", "4", 2, "60,00", 12, Day(nextMonth.addDays(24)),
       Day(nextMonth.addDays(-1)), false},
  };
  // Preis and Betrag get the same amount. Uebernommen is stored as the text True or False; it is
  // True for the first row alone, the contract whose plan entry is written after this loop.
  // Setting it on another row would call for a plan entry to go with it. The start is 1 January
  // two years back.
  for (const TContract& c : contractRows)
    if (!Write(*contracts, QStringLiteral("Wartungsvertrag"),
               {{"Konto", QString::fromLatin1(c.Konto)},
                {"StOrtNr", QString::fromLatin1(c.Site)},
                {"AnlNr", QStringLiteral("001")},
                {"VertragNr", QString::fromLatin1(c.Nr)},
                {"DebKonto", QString::fromLatin1(c.Deb)},
                {"Bezeichn", QString::fromUtf8(c.Bezeichn)},
                {"Vertrag", QString::fromLatin1(c.Vertrag)},
                {"Status", QString::number(c.Status)},
                {"Preis", QString::fromLatin1(c.Preis)},
                {"Betrag", QString::fromLatin1(c.Preis)},
                {"Intervall", QString::number(c.Intervall)},
                {"IntervallArt", QStringLiteral("0")},
                {"WartBegin", Day(QDate(today.year() - 2, 1, 1))},
                {"WartEnde", c.WartEnde},
                {"Termin", c.Termin},
                {"Vorgabezeit", QStringLiteral("90")},
                {"Uebernommen", c.Uebernommen ? QStringLiteral("True") : QStringLiteral("False")}},
               why))
      return false;

  // The entry of project 1's contract, being captured as invoice 1100.
  return Write(*plan, QStringLiteral("Wartungsplan"),
               {{"Termin", due1},
                {"Kunde", "10001"},
                {"ProjNr", "1"},
                {"StOrtNr", "001"},
                {"AnlNr", "001"},
                {"VertragNR", "001"},
                {"Vertrag", "1"},
                {"MonteurNr", "1001"},
                {"MonteurName", "Keller"},
                {"vereinbarteZeit", "08:00"},
                {"Berechnungsart", "1"},
                {"WartStatus", "2"},
                {"PlanQuaX", "C"},
                {"PlanQuaY", "4"},
                {"VorgabeZeit", "90"},
                {"Suchbegriff", "MUSTERMANN"},
                {"ANLSuchbegriff", "GASKESSEL"},
                {"Sto_PLZ", "70173"},
                {"FKTProjektNr", "1100"},
                {"Satzzaehler", "0"}},
               why);
}

}  // namespace demo
