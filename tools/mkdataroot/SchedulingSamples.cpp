// The scheduling demo: the two staff members become technicians, and the maintenance plan and
// the fault service get appointments of today and tomorrow, so that "Zeitplanung" shows bars
// of both technicians, an overlap of technician 1001 and an order without time that it leaves out.
#include "DemoSamples.h"

#include <QDate>

#include <utility>
#include <vector>

#include "TVAccess.h"

namespace demo {

namespace {

using TSchedulingFields = std::vector<std::pair<const char*, QString>>;

// Builds one record from name and value pairs and hands it to InsertSample. The buffer is cleared
// first so that no value of the record before carries over. The first field that SetFieldValue
// refuses ends the work before anything is inserted, and why names that field.
bool WriteScheduling(TVAccess& a, const QString& what, const TSchedulingFields& fields, QString* why) {
  a.ClearBuffer();
  for (const auto& [name, value] : fields) {
    // Null and empty differ here: QString() skips the field, while fromLatin1("") is empty but not
    // null and is still set. The first fault order sets StOrtNr to "" this way.
    if (value.isNull()) continue;  // left empty (null)
    if (!a.SetFieldValue(QString::fromLatin1(name), value)) {
      if (why) *why = QStringLiteral("Beispieldaten %1: Feld %2 nicht gesetzt.").arg(what, QString::fromLatin1(name));
      return false;
    }
  }
  return InsertSample(a, what, why);
}

QString SchedulingDay(const QDate& d) { return d.toString(QStringLiteral("dd.MM.yyyy")); }

}  // namespace

// Updates the staff first, then writes plan entries and fault orders. The staff step runs on each
// call, also when the orders are already there; it just sets the same value again.
bool WriteSchedulingSamples(const QString& dataDir, int company, QString* why) {
  const QString n = QString::number(company);
  // The staff members 1001 and 1002 are technicians ("M"), the ones the scheduling offers.
  auto staff = OpenSampleFile(dataDir, "PER_Table", QStringLiteral("KZ_ADR_%1.DAT").arg(n), why, 0, 0);
  if (!staff) return false;
  staff->SetIndexNumber(0);
  for (const char* konto : {"1001", "1002"}) {
    staff->ClearBuffer();
    staff->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
    staff->SetFieldValue(QStringLiteral("Konto"), QString::fromLatin1(konto));
    staff->SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
    // A staff member that is not found is passed over without an error, so the demo appointments
    // are written even then.
    if (staff->GetEqual() != 0) continue;
    staff->SetFieldValue(QStringLiteral("MArt"), QStringLiteral("M"));
    if (const int status = staff->Update()) {
      if (why) *why = QStringLiteral("Beispieldaten Monteur %1: Status %2.").arg(QString::fromLatin1(konto)).arg(status);
      return false;
    }
  }

  auto plan = OpenSampleFile(dataDir, "WN_WPL", QStringLiteral("KZ_WPL_%1.DAT").arg(n), why, 437, 2048);
  auto orders = OpenSampleFile(dataDir, "WN_WST", QStringLiteral("KZ_WST_%1.DAT").arg(n), why, 437, 2048);
  // Both tables must be open before the first insert, so that a failing one does not leave the
  // other half filled.
  if (!plan || !orders) return false;
  // The fault orders have no unique key: a second run would add them again.
  if (orders->GetFirst() == 0) return true;
  // The date is read once, so all records agree even if midnight passes during the run. The sample
  // days are fixed at the first run, because later runs return above as soon as an order exists.
  const QDate today = QDate::currentDate();
  const QString heute = SchedulingDay(today), morgen = SchedulingDay(today.addDays(1));

  // Proj goes into two fields, ProjNr and Vertrag, while the member Vertrag goes into VertragNR.
  // Keep this in mind when changing a contract number.
  struct TPlan {
    const char *Kunde, *Proj, *Site, *Anl, *Vertrag, *Monteur, *Name, *Zeit, *Minuten, *Key, *X, *Y, *Plz;
  };
  // The entry of 1001 starts at 08:00 with 60 minutes and so ends at 09:00. The first fault order
  // below gives the same technician 08:30 with 120 minutes on the same day, which makes the
  // overlap from 08:30 to 09:00. Moving either time can lose it.
  for (const TPlan& p : {TPlan{"10001", "1", "001", "001", "001", "1001", "Keller", "08:00", "60", "MUSTERMANN", "C", "4", "70173"},
                         TPlan{"10003", "2", "002", "001", "002", "1002", "Braun", "10:30", "90", "WOHNBAU", "F", "9", "71032"}})
    if (!WriteScheduling(*plan, QStringLiteral("Wartungsplan (Zeitplanung)"),
               {{"Termin", heute},
                {"Kunde", QString::fromLatin1(p.Kunde)},
                {"ProjNr", QString::fromLatin1(p.Proj)},
                {"StOrtNr", QString::fromLatin1(p.Site)},
                {"AnlNr", QString::fromLatin1(p.Anl)},
                {"VertragNR", QString::fromLatin1(p.Vertrag)},
                {"Vertrag", QString::fromLatin1(p.Proj)},
                {"MonteurNr", QString::fromLatin1(p.Monteur)},
                {"MonteurName", QString::fromLatin1(p.Name)},
                {"vereinbarteZeit", QString::fromLatin1(p.Zeit)},
                {"Berechnungsart", "1"},
                {"WartStatus", "1"},
                {"PlanQuaX", QString::fromLatin1(p.X)},
                {"PlanQuaY", QString::fromLatin1(p.Y)},
                {"VorgabeZeit", QString::fromLatin1(p.Minuten)},
                {"Suchbegriff", QString::fromLatin1(p.Key)},
                {"Sto_PLZ", QString::fromLatin1(p.Plz)},
                {"Anmerkung", QStringLiteral("Bitte vorher anrufen")},
                {"Satzzaehler", "0"}},
               why))
      return false;

  // Holds bare pointers only, so the text behind each member must outlive the loop over the
  // orders.
  struct TOrder {
    const char *Termin, *Kunde, *Proj, *Site, *Monteur, *Name, *Zeit, *Minuten, *Telefon, *Arbeiten;
  };
  // These byte arrays own the date text that Termin points to. Calling toLatin1().constData()
  // inside the list would leave pointers to temporaries that are gone when the loop body runs.
  const QByteArray h = heute.toLatin1(), m = morgen.toLatin1();
  // The third order has an empty Zeit, which is turned into a null QString, so WriteScheduling
  // leaves vereinbarteZeit unset. Arbeiten is read as UTF-8 because of its umlauts; the other
  // members are plain ASCII, for which fromLatin1 is enough.
  for (const TOrder& o :
       {TOrder{h.constData(), "10003", "0", "", "1001", "Keller", "08:30", "120", "0711 445566",
               "Heizung fällt nachts aus, Brenner geht auf Störung"},
        TOrder{m.constData(), "10003", "2", "001", "1002", "Braun", "13:00", "45", "07031 98765",
               "Ölgeruch im Heizraum, Dichtungen prüfen"},
        TOrder{m.constData(), "10001", "1", "001", "1001", "Keller", "", "30", "0711 123456",
               "Thermostat im Bad tauschen (Termin noch offen)"}})
    if (!WriteScheduling(*orders, QStringLiteral("Störauftrag"),
               {{"Termin", QString::fromLatin1(o.Termin)},
                {"Kunde", QString::fromLatin1(o.Kunde)},
                {"ProjNr", QString::fromLatin1(o.Proj)},
                {"StOrtNr", QString::fromLatin1(o.Site)},
                {"MonteurNr", QString::fromLatin1(o.Monteur)},
                {"MonteurName", QString::fromLatin1(o.Name)},
                {"vereinbarteZeit", *o.Zeit ? QString::fromLatin1(o.Zeit) : QString()},
                {"VorgabeZeit", QString::fromLatin1(o.Minuten)},
                {"Status", "1"},
                {"Telefon", QString::fromLatin1(o.Telefon)},
                {"Anrufer", QStringLiteral("Kunde")},
                {"AnnahmeDatum", heute},
                {"Arbeiten", QString::fromUtf8(o.Arbeiten)},
                {"SatzZaehler", "0"}},
               why))
      return false;
  return true;
}

}  // namespace demo
