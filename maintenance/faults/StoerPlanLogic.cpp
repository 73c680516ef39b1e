/*
 * Manages fault orders in Btrieve tables: it lists, creates, changes and deletes them and gathers
 * the project, site, device and contract data behind an order. Open has to run first; until then
 * reads come back empty and writes do nothing. Two handles share the order file: FBrowse reads
 * without a lock, appends and deletes, while FEdit locks one order at a time for changes, which go
 * through PostEdit. SetCustomerKey stores the customer and ApplySearchSelection fills Chosen;
 * NewOrder later builds a record from both.
 */
#include "StoerPlanLogic.h"

#include "BTRVIParams.h"
#include "BTRVTables.h"
#include "DatenModulBtrieve.h"
#include "KostenstellenDatei.h"
#include "TableDesign.h"
#include "WartTables.h"

#include <QLocale>

#include <stdexcept>

namespace {

// File numbers handed to the open calls in Open. The order file 81 is opened twice, once for
// browsing and once for editing.
constexpr unsigned kFpProjects = 75, kFpSites = 76, kFpDevices = 77, kFpContracts = 78, kFpOrders = 81,
                   kFpCustomers = 3, kFpStaff = 5;
// Number of the order index that Open selects on both order handles. The lookups GetEqual({n})
// with an order counter depend on this index being active.
constexpr int kFlCounterKey = 8;

// The fields of an order as ReadOrder hands them out.
const char* const kFlOrderFields[] = {
    "FKTProjektNr", "Termin",       "Kunde",        "ProjNr",         "StOrtNr",      "AnlNr",      "VertragNR",
    "MonteurNr",    "MonteurName",  "vereinbarteZeit", "VorgabeZeit", "Berechnungsart", "Status",  "Kostenstelle",
    "Auftragsstatus", "Anrufer",    "Telefon",      "Prioritaet",     "AnnahmeDatum", "AnnahmeZeit", "AnnahmeUZ",
    "Arbeiten",     "Anmerkung",    "SatzZaehler",  "Suchbegriff"};

// The detail fields per table.
const char* const kFlProjectFields[] = {"Konto",    "Key",          "Bez1",      "BetreiberNr", "BetreiberKEY",
                                      "BetreiberName2", "RechKonto", "RechKEY", "RechName2"};
const char* const kFlSiteFields[] = {"StOrtNr", "Key",      "Strasse",  "Ort",   "Ansprech",
                                   "Telefon", "PlanQuaX", "PlanQuaY", "Etage", "WohnungsNr"};
// LoadDetails stores these under the prefix "WAN", for example "WAN.Baujahr". VertragWert is one
// of the two field names that FlFormat writes as an amount.
const char* const kFlDeviceFields[] = {"AnlNr", "Key", "Bez1", "AnlagenType", "Baujahr", "VertragWert", "MFormular", "GFormular"};
const char* const kFlContractFields[] = {"VertragNr", "Preis",        "Bezeichn", "WartBegin", "WartEnde",
                                       "Intervall", "IntervallArt", "Termin",   "Status",    "Vertrag"};

// Trims the field text, which lets callers compare it directly with short codes such as "P" or "M"
// and test it with isEmpty.
QString FlText(btrv::TBTRVTable& t, const char* field) { return t.FieldByName(QString::fromLatin1(field)).AsString().trimmed(); }

// Turns a counter text into a number; text that is no integer gives -1. Callers treat a result
// below 0 as no order, so " 17 " gives 17, while "" and "abc" are rejected. 0 passes as a counter.
int FlCounter(const QString& text) {
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  return ok ? n : -1;
}

// An integer number text; -1 when it is none.
int FlNumber(const QString& text, bool* ok) {
  // ok must not be null, since it is read on the next line. Callers decide by ok and not by the
  // -1, which could also be a number that was really entered.
  const int n = text.trimmed().toInt(ok);
  return *ok ? n : -1;
}

// Leaves a pending edit or insert and swallows exceptions, because it runs in error handlers and
// in the destructor, where a second exception would hide the first or end the program. A null or
// browsing table is left as it is.
void FlCancel(btrv::TBTRVTable* t) {
  try {
    if (t && (t->State() == btrv::dsEdit || t->State() == btrv::dsInsert)) t->Cancel();
  } catch (const std::exception&) {
  }
}

// Like FlCancel this must not throw: it also runs on error paths, where the result for the caller
// is still to be built. A null or closed table is skipped.
void FlUnlock(btrv::TBTRVTable* t) {
  try {
    if (t && t->Active()) t->UnlockRecords(false);
  } catch (const std::exception&) {
  }
}

// Gives -1 when the last engine status is 0, that is, when the exception did not come with a
// status. The failure text then does not report a 0 that would read like success.
int FlStatus(btrv::TBTRVTable& t) {
  const int s = t.LastStatus();
  return s != 0 ? s : -1;
}

// Text of a detail field for display. The two amount fields get German notation with two decimals,
// so 1234.5 becomes "1.234,50"; other fields are only trimmed.
QString FlFormat(btrv::TBTRVTable& t, const QString& field) {
  btrv::TField& f = t.FieldByName(field);
  if (field.compare(QLatin1String("VertragWert"), Qt::CaseInsensitive) == 0 ||
      field.compare(QLatin1String("Preis"), Qt::CaseInsensitive) == 0) {
    // A null amount stays an empty text and so can be told from a real zero, which shows as
    // "0,00".
    if (f.IsNull()) return {};
    return QLocale(QLocale::German, QLocale::Germany).toString(f.AsFloat(), 'f', 2);
  }
  return f.AsString().trimmed();
}

// The array is taken by reference so that its length N is deduced; a field list can grow without a
// count to maintain. Keys are made of prefix, dot and field name, such as "WPJ.Konto", and readers
// of Values must use exactly this spelling.
template <std::size_t N>
void FlFill(TFaultDetails& d, const char* prefix, btrv::TBTRVTable& t, const char* const (&fields)[N]) {
  for (const char* f : fields)
    d.Values.insert(QString::fromLatin1(prefix) + QLatin1Char('.') + QString::fromLatin1(f), FlFormat(t, QString::fromLatin1(f)));
}

}  // namespace

TStoerPlanLogic::TStoerPlanLogic(btrv::TDM_Btrieve& module) : FModule(module) {}

TStoerPlanLogic::~TStoerPlanLogic() {
  // Pointers are null when Open did not complete, hence the test inside the loop. A pending edit
  // is cancelled before the close so that it is not left open on the table.
  for (auto* t : {FBrowse.get(), FEdit.get(), FProjects.get(), FSites.get(), FDevices.get(), FContracts.get(),
                  FCustomers.get(), FStaff.get()}) {
    // The guard sits inside the loop: an exception must not leave a destructor, and one table that
    // fails to close must not keep the following ones from being closed.
    try {
      if (t && t->Active()) {
        FlCancel(t);
        t->Close();
      }
    } catch (const std::exception&) {
    }
  }
}

// ---- texts ----------------------------------------------------------------------------------

QStringList TStoerPlanLogic::StatusTexts() {
  // The position in the list is the status number: SetStatus accepts 0 to 3, matching these four
  // entries. Reordering them would change the meaning of stored orders.
  return {QStringLiteral("Termin"), QStringLiteral("Reparatur"), QStringLiteral("Erfassen"), QStringLiteral("Berechnen")};
}
QStringList TStoerPlanLogic::AuftragsstatusTexts() {
  return {QStringLiteral("offen"),   QStringLiteral("halbfertig"), QStringLiteral("bestellen"),
          QStringLiteral("bestellt"), QStringLiteral("erhalten"),  QStringLiteral("fertig")};
}
QStringList TStoerPlanLogic::BerechnungsartTexts() {
  // Position 3, "Wartung", is the value that NewOrder and ApplySearchSelection store when a
  // contract was chosen, so the order of the entries has to stay.
  return {QStringLiteral("Normal"), QStringLiteral("Garantie"), QStringLiteral("Kulanz"), QStringLiteral("Wartung")};
}
QString TStoerPlanLogic::CustomerCheckText() {
  return QStringLiteral("Zur Störung wurde kein Kunde zugeordnet. Datensatz wird nicht gespeichert!");
}
QString TStoerPlanLogic::LockedEditText() {
  return QStringLiteral(
      "Der Datensatz kann nicht bearbeitet werden,\r\nweil er von einem anderen Benutzer/Arbeitsplatz bearbeitet wird.");
}
QString TStoerPlanLogic::LockedStatusText() {
  return QStringLiteral(
      "Die Daten können nicht geändert werden,\r\nweil ein ausgewählter Datensatz von einem\r\nanderen "
      "Benutzer/Arbeitsplatz bearbeitet wird.");
}
QString TStoerPlanLogic::ProjectLockedChoiceText() {
  return QStringLiteral("Das  Projekt kann nicht übernommen werden!\rProjekt ist in Bearbeitung!");
}
QString TStoerPlanLogic::SaveFailedText(int status) {
  return QStringLiteral("Der Störauftrag konnte nicht gespeichert werden (Status: %1).").arg(status);
}
QString TStoerPlanLogic::StatusReport(int changed) {
  return QStringLiteral("Der Status wurde geändert.\r\nGeänderte Einträge: ") + QString::number(changed);
}
QString TStoerPlanLogic::DeleteReport(int failures) {
  // Without failures the text is empty, which tells the caller that there is nothing to report.
  if (failures <= 0) return {};
  return QStringLiteral("Löschvorgang beendet, ") + QString::number(failures) +
         QStringLiteral(" Einträge konnten nicht gelöscht werden.");
}
QString TStoerPlanLogic::NoCustomerDataText(const QString& account) {
  return QStringLiteral("Keine Daten für Kunde ") + account;
}

// ---- rules ----------------------------------------------------------------------------------

QString TStoerPlanLogic::NextFullHour(const QTime& now) {
  // Rounds up to the hour by the minutes alone; seconds are ignored. 14:00:59 stays 14:00:00,
  // 14:01 becomes 15:00:00, and 23:30 would reach hour 24, which wraps to 00:00:00.
  int hour = now.hour();
  if (now.minute() > 0) ++hour;
  if (hour >= 24) hour = 0;
  return QTime(hour, 0, 0).toString(QStringLiteral("hh:mm:ss"));
}

// Decides whether an order lacks a customer. Blank text and numbers up to zero count as missing,
// so "0" and "-5" are missing while "10020" is present.
bool TStoerPlanLogic::CustomerMissing(const QString& kunde) {
  const QString t = kunde.trimmed();
  if (t.isEmpty()) return true;
  bool ok = false;
  const qlonglong n = t.toLongLong(&ok);
  // Text that is no number counts as an existing customer, because ok is then false.
  return ok && n <= 0;
}

// ---- opening --------------------------------------------------------------------------------

void TStoerPlanLogic::Open() {
  // A second call returns at once, so the tables already open and their positions are kept.
  if (FOpen) return;
  auto make = [](const char* name) {
    auto t = std::make_unique<btrv::TBTRVTable>();
    t->SetName(QString::fromLatin1(name));
    return t;
  };
  // The tables are built in local owners and reach the members only after the last open. If one
  // open throws, the locals are destroyed, FOpen stays false, and Open can be called again.
  auto browse = make("WSTBrowse"), edit = make("WSTEdit"), projects = make("WPJ"), sites = make("WSO"),
       devices = make("WAN"), contracts = make("WVE"), customers = make("DEB"), staff = make("PER");
  OpenWartTable(FModule, kFpOrders, *browse);
  OpenWartTable(FModule, kFpOrders, *edit);
  OpenWartTable(FModule, kFpProjects, *projects);
  OpenWartTable(FModule, kFpSites, *sites);
  OpenWartTable(FModule, kFpDevices, *devices);
  OpenWartTable(FModule, kFpContracts, *contracts);
  MasterDataTables::DesignFromDefinition(*customers, "DEB_Table");
  customers->SetDatabase(&FModule.BTRVDatabase1);
  FModule.OpenTableByNumber(kFpCustomers, *customers);
  MasterDataTables::DesignFromDefinition(*staff, "PER_Table");
  staff->SetDatabase(&FModule.BTRVDatabase1);
  FModule.OpenTableByNumber(kFpStaff, *staff);
  // Both order handles use the counter index, so an order is found by its number alone on either
  // of them.
  for (auto* t : {browse.get(), edit.get()}) t->SetIndexName(t->IndexDefs().IndexNameByNumber(kFlCounterKey));
  browse->SetLockFlags({});
  // Reading a record through FEdit also locks it. LockOrder, BeginEdit and SaveEdit rely on this,
  // and it is why FlUnlock follows their use.
  edit->SetLockFlags({btrv::tfSingleLock});
  // These tables use index 0, whose key values the lookups below list from the left: project,
  // site, device, contract. The empty lock flags also reach projects here, so its own lock setting
  // has to come after this loop.
  for (auto* t : {projects.get(), sites.get(), devices.get(), contracts.get(), customers.get(), staff.get()}) {
    t->SetLockFlags({});
    t->SetIndexName(t->IndexDefs().IndexNameByNumber(0));
  }
  // The project of the current order is read with a lock, so that the projects window elsewhere
  // cannot change it while it is shown.
  projects->SetLockFlags({btrv::tfSingleLock});
  // From here on only moves and a flag follow; FOpen is set last, when the members are filled.
  FBrowse = std::move(browse);
  FEdit = std::move(edit);
  FProjects = std::move(projects);
  FSites = std::move(sites);
  FDevices = std::move(devices);
  FContracts = std::move(contracts);
  FCustomers = std::move(customers);
  FStaff = std::move(staff);
  FOpen = true;
}

// ---- grid -----------------------------------------------------------------------------------

const QStringList& TStoerPlanLogic::GridFields() {
  // The order of the names is also the order of the values in each row from Rows, so a column
  // index used elsewhere depends on it. The list is static, which keeps the returned reference
  // valid.
  static const QStringList fields{QStringLiteral("Termin"),      QStringLiteral("vereinbarteZeit"),
                                  QStringLiteral("Status"),      QStringLiteral("Prioritaet"),
                                  QStringLiteral("Kunde"),       QStringLiteral("MonteurNr"),
                                  QStringLiteral("MonteurName"), QStringLiteral("Auftragsstatus"),
                                  QStringLiteral("ProjNr"),      QStringLiteral("SatzZaehler"),
                                  QStringLiteral("VorgabeZeit"), QStringLiteral("Suchbegriff"),
                                  QStringLiteral("FKTProjektNr")};
  return fields;
}

// Reads the whole order file through FBrowse in the order of the counter index. This moves the
// FBrowse position to the end, so methods that need a certain order look it up again themselves.
QVector<QStringList> TStoerPlanLogic::Rows() {
  QVector<QStringList> rows;
  if (!FOpen) return rows;
  // The fields are looked up by name once before the loop instead of once per cell; their pointers
  // are then read for each record.
  std::vector<btrv::TField*> fields;
  for (const QString& f : GridFields()) fields.push_back(&FBrowse->FieldByName(f));
  for (FBrowse->First(); !FBrowse->Eof(); FBrowse->Next()) {
    QStringList values;
    values.reserve(qsizetype(fields.size()));
    for (btrv::TField* f : fields) values << f->AsString().trimmed();
    rows << values;
  }
  return rows;
}

// A table that is not open and a failing count both give 0, so the caller cannot tell them from an
// empty file.
int TStoerPlanLogic::Count() {
  if (!FOpen) return 0;
  try {
    return FBrowse->RecordCount();
  } catch (const std::exception&) {
    return 0;
  }
}

// Returns the order as trimmed texts, keyed by field name. The map is empty for an invalid
// counter, a missing record, a closed table or an engine error, and callers test just that with
// isEmpty.
QMap<QString, QString> TStoerPlanLogic::ReadOrder(const QString& counter) {
  QMap<QString, QString> out;
  const int n = FlCounter(counter);
  if (!FOpen || n < 0) return out;
  try {
    if (!FBrowse->GetEqual({n})) return out;
    for (const char* f : kFlOrderFields) out.insert(QString::fromLatin1(f), FlText(*FBrowse, f));
    // The null state of the project number tells "none" from project 0.
    if (FBrowse->FieldByName(QStringLiteral("ProjNr")).IsNull()) out.insert(QStringLiteral("ProjNr"), QString());
  } catch (const std::exception&) {
    // Drops fields already read, so that a failure halfway does not look like a complete order.
    out.clear();
  }
  return out;
}

// ---- customer preset ------------------------------------------------------------------------

bool TStoerPlanLogic::SetCustomerKey(const QString& key) {
  // The key is one character for the kind, then the account, then optionally a tab and the search
  // term. "D10020\tNord" gives kind "D", account "10020" and term "Nord". An empty key is refused
  // and leaves the earlier preset unchanged.
  if (key.isEmpty()) return false;
  CustomerKind = key.left(1);
  QString rest = key.mid(1);
  const int tab = int(rest.indexOf(QLatin1Char('\t')));
  if (tab >= 0) {
    CustomerSearchTerm = rest.mid(tab + 1).trimmed();
    rest = rest.left(tab);
  } else {
    // Without a tab the old term has to go, otherwise NewOrder would write the search term of the
    // previous customer into Suchbegriff.
    CustomerSearchTerm.clear();
  }
  CustomerAccount = rest.trimmed();
  CustomerPreset = true;
  return true;
}

// Looks the account up among the records of kind "D". Found stays false for a blank account, a
// closed table or no match, so the caller has to test it before using the texts.
TFaultCustomer TStoerPlanLogic::FindCustomer(const QString& account) {
  TFaultCustomer c;
  if (!FOpen || account.trimmed().isEmpty()) return c;
  try {
    if (FCustomers->GetEqual({QStringLiteral("D"), account.trimmed(), 0})) {
      c.Found = true;
      c.Konto = FlText(*FCustomers, "Konto");
      c.Key = FlText(*FCustomers, "Key");
      c.Anrede = FlText(*FCustomers, "Anrede");
      c.Bezeichn = FlText(*FCustomers, "Bezeichn");
      c.Strasse = FlText(*FCustomers, "Strasse");
      c.Ort = FlText(*FCustomers, "Ort");
    }
  } catch (const std::exception&) {
  }
  return c;
}

// ---- details --------------------------------------------------------------------------------

void TStoerPlanLogic::ReleaseProjectLock() { FlUnlock(FProjects.get()); }

// Walks from the order down through project, site, device and contract. Each lookup key extends
// the one above by one number, so a level is read only when its parent was found. The project is
// read with a lock, which outlasts this call; the lock from the previous order is therefore
// released first.
TFaultDetails TStoerPlanLogic::LoadDetails(const QString& counter) {
  TFaultDetails d;
  const QMap<QString, QString> order = ReadOrder(counter);
  ReleaseProjectLock();
  const QString proj = order.value(QStringLiteral("ProjNr")), site = order.value(QStringLiteral("StOrtNr")),
                device = order.value(QStringLiteral("AnlNr")), contract = order.value(QStringLiteral("VertragNR"));
  // An order without a project or site number has no details to look up. An unreadable order ends
  // here too, because ReadOrder then gives an empty map.
  if (order.isEmpty() || proj.isEmpty() || site.isEmpty()) {
    d.Note1 = QStringLiteral("Es sind keine Projektdaten");
    d.Note2 = QStringLiteral("für diesen Eintrag vorhanden.");
    return d;
  }
  bool numeric = false;
  const int konto = FlNumber(proj, &numeric);
  try {
    bool found = false;
    // The inner handler separates a project held elsewhere, status 84, from other engine errors.
    // Those are thrown on and end in the general note of the outer handler.
    try {
      found = numeric && FProjects->GetEqual({konto});
    } catch (const btrv::EBTRVException&) {
      if (FProjects->LastStatus() == 84) {
        d.Note1 = QStringLiteral("Projekt ist in Bearbeitung!");
        return d;
      }
      throw;
    }
    if (found) {
      FlFill(d, "WPJ", *FProjects, kFlProjectFields);
      if (FSites->GetEqual({konto, site})) {
        d.SiteFound = true;
        FlFill(d, "WSO", *FSites, kFlSiteFields);
        if (!device.isEmpty() && FDevices->GetEqual({konto, site, device})) {
          d.DeviceFound = true;
          FlFill(d, "WAN", *FDevices, kFlDeviceFields);
          if (!contract.isEmpty() && FContracts->GetEqual({konto, site, device, contract})) {
            d.ContractFound = true;
            FlFill(d, "WVE", *FContracts, kFlContractFields);
          }
        }
      }
    }
  } catch (const std::exception&) {
    d.Note1 = QStringLiteral("Auf das Projekt \"") + proj + QStringLiteral("\" wird bereits zugegriffen.");
    d.Note2.clear();
  }
  // Reached without a note when the project or the site was not found. Project "0" is what
  // NewOrder stores when no project was chosen, so it gets its own text instead of the one about
  // data in use.
  if (!d.SiteFound && d.Note1.isEmpty()) {
    if (proj == QLatin1String("0")) {
      d.Note1 = QStringLiteral("Kein Wartungprojekt zugeordnet.");
    } else {
      d.Note1 = QStringLiteral("Daten des zugehörigen Projekts sind im Zugriff");
      d.Note2 = QStringLiteral("und können daher nicht angezeigt werden!");
    }
  }
  return d;
}

// ---- changes --------------------------------------------------------------------------------

QString TStoerPlanLogic::NewOrder(const QDateTime& now, QString* error) {
  if (error) error->clear();
  // Without a customer of kind D the order could not be saved: nothing is appended.
  if (CustomerKind != QLatin1String("D") || CustomerMissing(CustomerAccount)) {
    if (error) *error = CustomerCheckText();
    return {};
  }
  // A closed table gives an empty counter without an error text; a missing customer has already
  // been reported above.
  if (!FOpen) return {};
  try {
    FBrowse->Append();
    auto set = [this](const char* field, const QString& value) {
      FBrowse->FieldByName(QString::fromLatin1(field)).SetAsString(value);
    };
    // The fields start from 0, and the later steps overwrite some of them. SatzZaehler goes in as
    // 0 too; the counter handed back is the one the record shows after Post.
    for (const char* f : {"Status", "Auftragsstatus", "Prioritaet", "Berechnungsart", "ProjNr", "SatzZaehler"})
      FBrowse->FieldByName(QString::fromLatin1(f)).SetAsInteger(0);
    set("Termin", now.date().toString(QStringLiteral("dd.MM.yyyy")));
    set("vereinbarteZeit", NextFullHour(now.time()));
    set("AnnahmeDatum", now.date().toString(QStringLiteral("dd.MM.yyyy")));
    set("AnnahmeZeit", now.time().toString(QStringLiteral("hh:mm:ss")));
    set("MonteurName", QString());
    if (BTRVI::UserLoginEnabled) set("AnnahmeUZ", BTRVI::UserKurzzeichen);
    set("Kunde", CustomerAccount);
    set("Suchbegriff", CustomerSearchTerm);
    if (!Chosen.Project.isEmpty()) set("ProjNr", Chosen.Project);
    // A chosen site presets the technician entered for it. The site lookup is optional: if it
    // fails, monteur stays empty and the order is still created without a technician.
    if (!Chosen.Site.isEmpty()) {
      set("StOrtNr", Chosen.Site);
      bool numeric = false;
      const int konto = FlNumber(Chosen.Project, &numeric);
      QString monteur;
      try {
        if (numeric && FSites->GetEqual({konto, Chosen.Site})) monteur = FlText(*FSites, "Monteur");
      } catch (const std::exception&) {
      }
      if (!monteur.isEmpty()) {
        bool found = false;
        const QString name = TechnicianName(monteur, &found);
        set("MonteurName", found ? name : QStringLiteral("???"));
        set("MonteurNr", monteur);
      }
    }
    if (!Chosen.Device.isEmpty()) set("AnlNr", Chosen.Device);
    // With a contract the order takes over its time and is marked with Berechnungsart 3; without
    // one it keeps the 0 set above.
    if (!Chosen.Contract.isEmpty()) {
      set("VertragNR", Chosen.Contract);
      FBrowse->FieldByName(QStringLiteral("VorgabeZeit")).SetAsFloat(Chosen.VorgabeZeit);
      FBrowse->FieldByName(QStringLiteral("Berechnungsart")).SetAsInteger(3);
    }
    // Written as a negated comparison so that 0, negative and non-numeric values alike fall back
    // to 60. A positive time from the contract is kept.
    if (!(FBrowse->FieldByName(QStringLiteral("VorgabeZeit")).AsFloat() > 0))
      FBrowse->FieldByName(QStringLiteral("VorgabeZeit")).SetAsFloat(60.0);
    FBrowse->Post();
    return FlText(*FBrowse, "SatzZaehler");
  } catch (const std::exception& e) {
    // The status is taken before the cancel, so that the message carries the status of the failed
    // call. With status 0 the exception text is used instead.
    const int status = FBrowse->LastStatus();
    FlCancel(FBrowse.get());
    if (error) *error = status != 0 ? SaveFailedText(status) : QString::fromUtf8(e.what());
    return {};
  }
}

// Finds the order on FEdit and locks it by reading it. After Done the lock is still held and the
// caller has to release it. Status 84 and 85 become Locked; other engine errors are thrown on,
// which is why callers wrap this in a try.
TStoerPlanLogic::TResult TStoerPlanLogic::LockOrder(int counter) {
  try {
    if (!FEdit->GetEqual({counter})) return TResult::NotFound;
    return TResult::Done;
  } catch (const btrv::EBTRVException&) {
    const int status = FEdit->LastStatus();
    if (status == 84 || status == 85) return TResult::Locked;
    throw;
  }
}

// Checks only what the caller wants to change: without Kunde among the fields there is no
// objection here. The customer already stored in the record is tested later in PostEdit.
QString TStoerPlanLogic::CheckValues(const QMap<QString, QString>& fields) {
  if (fields.contains(QStringLiteral("Kunde")) && CustomerMissing(fields.value(QStringLiteral("Kunde"))))
    return CustomerCheckText();
  return {};
}

// Common write path of WriteOrder, SaveEdit and SetStatus. FEdit must already stand on the locked
// order. Refused means that nothing was written and the edit is left; engine errors are thrown,
// and the caller then cancels. Releasing the lock is also up to the caller.
TStoerPlanLogic::TResult TStoerPlanLogic::PostEdit(const QMap<QString, QString>& fields, QString* error) {
  const QString check = CheckValues(fields);
  if (!check.isEmpty()) {
    if (error) *error = check;
    return TResult::Refused;
  }
  FEdit->Edit();
  for (auto it = fields.begin(); it != fields.end(); ++it) {
    try {
      FEdit->FieldByName(it.key()).SetAsString(it.value());
    } catch (const btrv::EBTRVException&) {
      throw;
    } catch (const std::exception&) {
      FlCancel(FEdit.get());
      if (error) *error = QStringLiteral("Die Eingabe \"%1\" ist für das Feld \"%2\" ungültig.").arg(it.value(), it.key());
      return TResult::Refused;
    }
  }
  // The customer check of every save: a technician without number has no name either.
  if (CustomerMissing(FlText(*FEdit, "Kunde"))) {
    // The test reads the record after the changes were applied, so even a change of the status
    // alone is refused when the stored order has no customer.
    FlCancel(FEdit.get());
    if (error) *error = CustomerCheckText();
    return TResult::Refused;
  }
  if (FlText(*FEdit, "MonteurNr").isEmpty()) FEdit->FieldByName(QStringLiteral("MonteurName")).SetAsString({});
  FEdit->Post();
  return TResult::Done;
}

// Changes one order in a single step: lock, post, unlock. If the order is the one in the edit
// session, SaveEdit does the work instead, since the unlock at the end here would take the lock
// away from the session.
TStoerPlanLogic::TResult TStoerPlanLogic::WriteOrder(const QString& counter, const QMap<QString, QString>& fields,
                                                     QString* error) {
  if (error) error->clear();
  const int n = FlCounter(counter);
  if (!FOpen || n < 0) return TResult::NotFound;
  // Inside the edit session the order is already held.
  if (Editing() && counter.trimmed() == FEditCounter) return SaveEdit(fields, error);
  try {
    const TResult locked = LockOrder(n);
    if (locked == TResult::Locked && error) *error = LockedEditText();
    // Only Locked has a text at this point; NotFound goes back without one.
    if (locked != TResult::Done) return locked;
    const TResult r = PostEdit(fields, error);
    // Releases the lock after a refusal as well as after a save, since PostEdit leaves it in place
    // in both cases.
    FlUnlock(FEdit.get());
    return r;
  } catch (const std::exception& e) {
    const int status = FEdit->LastStatus();
    FlCancel(FEdit.get());
    FlUnlock(FEdit.get());
    if (error) *error = status != 0 ? SaveFailedText(status) : QString::fromUtf8(e.what());
    return TResult::Failed;
  }
}

// Works in two passes. The first only tests the locks, and a single held order refuses the whole
// selection before anything is written. The second writes order by order; one that became held in
// between is counted in HeldLater while the others go on.
TStoerPlanLogic::TStatusResult TStoerPlanLogic::SetStatus(const QStringList& counters, int status) {
  TStatusResult r;
  if (status < 0 || status > 3 || !FOpen) return r;
  // The lock test: every selected order free, each lock let go again at once.
  try {
    for (const QString& text : counters) {
      const int n = FlCounter(text);
      if (n < 0) continue;
      const TResult t = LockOrder(n);
      // Released before the result is looked at, so that the early return below leaves no lock
      // behind.
      FlUnlock(FEdit.get());
      if (t == TResult::Locked) {
        r.Refused = true;
        return r;
      }
    }
  } catch (const std::exception& e) {
    FlUnlock(FEdit.get());
    r.Error = SaveFailedText(FlStatus(*FEdit));
    Q_UNUSED(e);
    return r;
  }
  for (const QString& text : counters) {
    const int n = FlCounter(text);
    if (n < 0) continue;
    try {
      const TResult t = LockOrder(n);
      if (t == TResult::Locked) {
        ++r.HeldLater;
        continue;
      }
      // An order that no longer exists is passed over and appears in none of the counts.
      if (t != TResult::Done) continue;
      // An order that already has the status is not written and not counted as changed. The null
      // test is needed because an empty status could read as the same number and would then stay
      // empty.
      if (FEdit->FieldByName(QStringLiteral("Status")).AsInteger() != status ||
          FEdit->FieldByName(QStringLiteral("Status")).IsNull()) {
        QString why;
        const TResult w = PostEdit({{QStringLiteral("Status"), QString::number(status)}}, &why);
        if (w == TResult::Done)
          ++r.Changed;
        else if (r.Error.isEmpty())
          r.Error = why;
      }
      FlUnlock(FEdit.get());
    } catch (const std::exception&) {
      // Read before cancel and unlock, so that it still belongs to the failed call. Only the first
      // error text is kept, and the loop continues with the next order.
      const int s = FlStatus(*FEdit);
      FlCancel(FEdit.get());
      FlUnlock(FEdit.get());
      if (r.Error.isEmpty()) r.Error = SaveFailedText(s);
    }
  }
  return r;
}

// Deletes each order on its own, so a failure does not stop the rest. Invalid numbers and orders
// not found count as failures too: "17", "abc" with 17 present gives one deleted and one failure.
TStoerPlanLogic::TDeleteResult TStoerPlanLogic::DeleteOrders(const QStringList& counters) {
  TDeleteResult r;
  if (!FOpen) return r;
  for (const QString& text : counters) {
    const int n = FlCounter(text);
    try {
      if (n < 0 || !FBrowse->GetEqual({n})) {
        ++r.Failures;
        continue;
      }
      FBrowse->Delete();
      ++r.Deleted;
    } catch (const std::exception&) {
      // Refused by the engine (held elsewhere, for one): the order stays and counts as not deleted.
      ++r.Failures;
    }
  }
  return r;
}

// Turns a search hit into a complete choice. Kind 'P' takes the first site and device of the
// project, 'S' the given site and its first device, 'A' the given site and device; the contract is
// the first one of the device. The choice is kept in Chosen for NewOrder and also written to the
// current order if that belongs to the preset customer.
TStoerPlanLogic::TChoiceResult TStoerPlanLogic::ApplySearchSelection(QChar kind, const QString& project,
                                                                     const QString& site, const QString& device,
                                                                     const QString& counter, QString* error) {
  if (error) error->clear();
  const QChar k = kind.toUpper();
  bool numeric = false;
  const int konto = FlNumber(project, &numeric);
  TFaultChoice choice;
  bool projectFound = false;
  if (FOpen && numeric && (k == QLatin1Char('P') || k == QLatin1Char('S') || k == QLatin1Char('A'))) {
    try {
      try {
        projectFound = FProjects->GetEqual({konto});
      } catch (const btrv::EBTRVException&) {
        // This return comes before Chosen is assigned, so a locked project leaves the previous
        // choice as it was.
        if (FProjects->LastStatus() == 84) {
          if (error) *error = ProjectLockedChoiceText();
          return TChoiceResult::ProjectLocked;
        }
        throw;
      }
      if (projectFound) {
        choice.Project = FlText(*FProjects, "Konto");
        // Each level: the chosen record, or the first one below the level above; a record
        // counts only when its parent numbers are those of the choice.
        const QString wantSite = k == QLatin1Char('P') ? QString() : site.trimmed();
        // A site that was named but not found leaves the choice without a site; the first site is
        // taken only when none was named. That search can land in the next project: if 12 has no
        // sites it may stop at one of 13, and the comparison with konto discards it.
        if (!wantSite.isEmpty()) {
          if (FSites->GetEqual({konto, wantSite})) choice.Site = FlText(*FSites, "StOrtNr");
        } else if (FSites->GetGreaterOrEqual({konto}) && !FSites->Eof() &&
                   FSites->FieldByName(QStringLiteral("Konto")).AsInteger() == konto) {
          choice.Site = FlText(*FSites, "StOrtNr");
        }
        if (!choice.Site.isEmpty()) {
          // Only kind 'A' brings its own device. For the other kinds the search starts at the
          // first device of the site, and both project and site are compared, since the hit may
          // belong to the next site.
          const QString wantDevice = k == QLatin1Char('A') ? device.trimmed() : QString();
          if (!wantDevice.isEmpty()) {
            if (FDevices->GetEqual({konto, choice.Site, wantDevice})) choice.Device = FlText(*FDevices, "AnlNr");
          } else if (FDevices->GetGreaterOrEqual({konto, choice.Site}) && !FDevices->Eof() &&
                     FDevices->FieldByName(QStringLiteral("Konto")).AsInteger() == konto &&
                     FlText(*FDevices, "StOrtNr") == choice.Site) {
            choice.Device = FlText(*FDevices, "AnlNr");
          }
        }
        if (!choice.Device.isEmpty() && FContracts->GetGreaterOrEqual({konto, choice.Site, choice.Device}) &&
            !FContracts->Eof() && FContracts->FieldByName(QStringLiteral("Konto")).AsInteger() == konto &&
            FlText(*FContracts, "StOrtNr") == choice.Site && FlText(*FContracts, "AnlNr") == choice.Device) {
          choice.Contract = FlText(*FContracts, "VertragNr");
          const double v = FContracts->FieldByName(QStringLiteral("VorgabeZeit")).AsFloat();
          // A contract without a positive time counts as 60, the same default as in NewOrder.
          choice.VorgabeZeit = v > 0 ? v : 60.0;
        }
      }
    } catch (const std::exception& e) {
      if (error) *error = QString::fromUtf8(e.what());
      // Throws away a half-filled choice, so that a project without its matching site is not taken
      // over. The result is then Cleared, with the reason in error.
      projectFound = false;
      choice = TFaultChoice();
    }
  }
  Chosen = choice;
  if (!projectFound) return TChoiceResult::Cleared;
  // The current order of this customer takes the choice: exactly the chosen numbers, so that no
  // number of an earlier project stays beside the new one.
  const QMap<QString, QString> order = ReadOrder(counter);
  // An order of another customer is not touched; the choice then only waits in Chosen for the next
  // NewOrder.
  if (!order.isEmpty() && !CustomerAccount.isEmpty() && order.value(QStringLiteral("Kunde")) == CustomerAccount) {
    QMap<QString, QString> fields{{QStringLiteral("ProjNr"), Chosen.Project},
                                  {QStringLiteral("StOrtNr"), Chosen.Site},
                                  {QStringLiteral("AnlNr"), Chosen.Device},
                                  {QStringLiteral("VertragNR"), Chosen.Contract},
                                  {QStringLiteral("VorgabeZeit"), QLocale(QLocale::German).toString(Chosen.VorgabeZeit, 'g', 15)}};
    // Without a contract the order keeps its present Berechnungsart, while the numbers above are
    // written even when empty.
    if (!Chosen.Contract.isEmpty()) fields.insert(QStringLiteral("Berechnungsart"), QStringLiteral("3"));
    if (BTRVI::UserLoginEnabled) fields.insert(QStringLiteral("AnnahmeUZ"), BTRVI::UserKurzzeichen);
    // A failed write is reported through error only; the result stays Taken, because Chosen is
    // already set.
    QString why;
    if (WriteOrder(counter, fields, &why) != TResult::Done && error) *error = why;
  }
  return TChoiceResult::Taken;
}

// ---- edit session ---------------------------------------------------------------------------

TStoerPlanLogic::TResult TStoerPlanLogic::BeginEdit(const QString& counter) {
  const int n = FlCounter(counter);
  if (!FOpen || n < 0) return TResult::NotFound;
  // FEdit holds one order at a time, so a session still running is closed before another order is
  // locked.
  if (Editing()) EndEdit();
  try {
    // The physical position of the grid's record, taken on EditTable with its lock.
    if (!FBrowse->GetEqual({n})) return TResult::NotFound;
    // Both handles are open on the same order file, so a position taken from FBrowse is valid for
    // FEdit. Going there through FEdit takes the lock that the session keeps.
    const uint32_t position = FBrowse->GetPosition();
    if (!FEdit->GotoPosition(position)) return TResult::NotFound;
  } catch (const std::exception&) {
    // An exception during either step is reported as Locked, whatever its status was.
    FlUnlock(FEdit.get());
    return TResult::Locked;
  }
  // Set only once the lock is held. WriteOrder compares its counter with this text to send changes
  // of the same order through the session.
  FEditCounter = counter.trimmed();
  return TResult::Done;
}

QMap<QString, QString> TStoerPlanLogic::EditValues() {
  QMap<QString, QString> out;
  if (!Editing()) return out;
  try {
    for (const char* f : kFlOrderFields) out.insert(QString::fromLatin1(f), FlText(*FEdit, f));
  } catch (const std::exception&) {
  }
  return out;
}

TStoerPlanLogic::TResult TStoerPlanLogic::SaveEdit(const QMap<QString, QString>& changes, QString* error) {
  if (error) error->clear();
  if (!Editing()) return TResult::NotFound;
  // Without changes the save counts as done, and the record is neither read again nor written.
  if (changes.isEmpty()) return TResult::Done;
  try {
    const uint32_t position = FEdit->GetPosition();
    // The record as it is now, with the lock (a write may have let it go).
    if (!FEdit->GotoPosition(position)) return TResult::NotFound;
    const TResult r = PostEdit(changes, error);
    // Goes back to the record after the write to take its lock again, so the session continues and
    // further saves are possible.
    FEdit->GotoPosition(position);
    return r;
  } catch (const std::exception& e) {
    const int status = FEdit->LastStatus();
    FlCancel(FEdit.get());
    if (error) *error = status != 0 ? SaveFailedText(status) : QString::fromUtf8(e.what());
    return TResult::Failed;
  }
}

// Ends the session. A technician number passed in is written back together with its name, which
// restores the values from the start of the session; an empty one skips this write.
TStoerPlanLogic::TResult TStoerPlanLogic::EndEdit(const QString& technicianAtEntry, const QString& technicianNameAtEntry,
                                                  QString* error) {
  if (error) error->clear();
  if (!Editing()) return TResult::NotFound;
  TResult r = TResult::Done;
  FlCancel(FEdit.get());
  // Written through EditTable while the lock is still held.
  if (!technicianAtEntry.trimmed().isEmpty())
    r = SaveEdit({{QStringLiteral("MonteurNr"), technicianAtEntry.trimmed()},
                  {QStringLiteral("MonteurName"), technicianNameAtEntry.trimmed()}},
                 error);
  // Runs after a failed write as well, so the order does not stay locked. The result of that write
  // is still returned.
  FlUnlock(FEdit.get());
  FEditCounter.clear();
  return r;
}

// ---- lists ----------------------------------------------------------------------------------

QStringList TStoerPlanLogic::TechnicianList() {
  QStringList out;
  if (!FOpen) return out;
  try {
    // Starts at the first record of kind "P" and reads on until the kind changes, so only this
    // section of the staff file is visited. An exception on the way ends the list with the entries
    // collected so far.
    if (!FStaff->GetGreaterOrEqual({QStringLiteral("P")})) return out;
    while (!FStaff->Eof() && FlText(*FStaff, "KZ") == QLatin1String("P")) {
      const QString konto = FlText(*FStaff, "Konto"), name = FlText(*FStaff, "Bezeichn");
      if (FlText(*FStaff, "MArt") == QLatin1String("M") && !konto.isEmpty() && !name.isEmpty())
        out << konto + QStringLiteral(", ") + name;
      FStaff->Next();
    }
  } catch (const std::exception&) {
  }
  return out;
}

QString TStoerPlanLogic::TechnicianName(const QString& konto, bool* found) {
  if (found) *found = false;
  if (!FOpen || konto.trimmed().isEmpty()) return {};
  try {
    // The technicians' view: staff of kind M only.
    if (FStaff->GetEqual({QStringLiteral("P"), konto.trimmed(), 0}) && FlText(*FStaff, "MArt") == QLatin1String("M")) {
      if (found) *found = true;
      return FlText(*FStaff, "Bezeichn");
    }
  } catch (const std::exception&) {
  }
  return {};
}

// Reads the cost centre file anew on each call and does not need Open. On success error is
// emptied, otherwise it holds the reason; the list is built from the loaded entries in both cases.
QStringList TStoerPlanLogic::CostCentres(QString* error) {
  TKostenstellenDatei file;
  const bool ok = file.Load(TKostenstellenDatei::Location());
  if (error) *error = ok ? QString() : file.LastError();
  QStringList out;
  for (const TKostenstelle& k : file.Entries()) out << k.Nr;
  return out;
}
