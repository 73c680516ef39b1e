/*
 * Collects what a plan entry and its contract, device, site and project records hand to a new
 * maintenance invoice, and writes the outcome back when the editor closes. Read finds the entry by
 * its counter and fills a TCaptureSource. The static Fill methods then turn that into invoice data
 * without touching a table. EditorClosed either stores the document key in the entry or, after a
 * booked print, advances the contract and may delete the entry within one transaction. The tables
 * stay unlocked except while EditorClosed works, so each of its exits has to clear the lock flags
 * again.
 */
#include "PlanCapture.h"

#include "BTRVTables.h"
#include "ContractInterval.h"
#include "ConvertError.h"
#include "DatenModulBtrieve.h"
#include "EditorCalls.h"
#include "WartPlanLogic.h"
#include "WartTables.h"

namespace {

// The numbers by which OpenWartTable opens the tables. WartPlan.cpp opens the same tables under
// constants of its own, so the two sets must agree.
constexpr unsigned kCapProjects = 75, kCapSites = 76, kCapDevices = 77, kCapContracts = 78, kCapPlan = 80;
// The plan table's index over the record counter. GetEqual({counter}) on FPlan works because Open
// selects this index.
constexpr int kCapCounterKey = 8;

QString CaptureText(btrv::TBTRVTable& t, const char* field) {
  return t.FieldByName(QString::fromLatin1(field)).AsString().trimmed();
}

// Failures are swallowed because this runs during cleanup, where a second exception would hide the
// reason already being reported.
void CaptureUnlock(btrv::TBTRVTable* t) {
  try {
    if (t && t->Active()) t->UnlockRecords(false);
  } catch (const std::exception&) {
  }
}

// Cancels just a pending edit or insert; a table in another state is left as it is.
void CaptureCancelEdit(btrv::TBTRVTable* t) {
  try {
    if (t && (t->State() == btrv::dsEdit || t->State() == btrv::dsInsert)) t->Cancel();
  } catch (const std::exception&) {
  }
}

}  // namespace

TPlanCapture::TPlanCapture(btrv::TDM_Btrieve& module) : FModule(module) {}

// Each close has its own try, so one table that fails to close does not keep the others open and
// no exception leaves the destructor.
TPlanCapture::~TPlanCapture() {
  for (auto* t : {FPlan.get(), FProjects.get(), FSites.get(), FDevices.get(), FContracts.get()}) {
    try {
      if (t && t->Active()) t->Close();
    } catch (const std::exception&) {
    }
  }
}

// Opens the five tables once. They are held in locals until every step has worked, and FPlan
// doubles as the "already open" mark. If a step throws, the members stay null and the next call
// starts afresh.
void TPlanCapture::Open() {
  if (FPlan) return;
  auto make = [](const char* name) {
    auto t = std::make_unique<btrv::TBTRVTable>();
    t->SetName(QString::fromLatin1(name));
    return t;
  };
  auto plan = make("WPLCapture"), projects = make("WPJCapture"), sites = make("WSOCapture"),
       devices = make("WANCapture"), contracts = make("WVECapture");
  OpenWartTable(FModule, kCapPlan, *plan);
  OpenWartTable(FModule, kCapProjects, *projects);
  OpenWartTable(FModule, kCapSites, *sites);
  OpenWartTable(FModule, kCapDevices, *devices);
  OpenWartTable(FModule, kCapContracts, *contracts);
  plan->SetIndexName(plan->IndexDefs().IndexNameByNumber(kCapCounterKey));
  for (auto* t : {projects.get(), sites.get(), devices.get(), contracts.get()}) {
    // The reads of a capture take no locks, so they neither block nor disturb other users of these
    // records. Index 0 is the one the GetEqual calls in ReadRecords search, with project, site,
    // device and contract number as far as the table needs them.
    t->SetLockFlags({});
    t->SetIndexName(t->IndexDefs().IndexNameByNumber(0));
  }
  plan->SetLockFlags({});
  FPlan = std::move(plan);
  FProjects = std::move(projects);
  FSites = std::move(sites);
  FDevices = std::move(devices);
  FContracts = std::move(contracts);
}

// Stricter than Allowed. Work state 2 with contract status 0 is not offered here, yet Allowed
// accepts it; contract status 3 is refused by both.
bool TPlanCapture::Offered(int wartStatus, int contractStatus) {
  return (wartStatus == 2 || wartStatus == 3) && (contractStatus == 1 || contractStatus == 2);
}

bool TPlanCapture::Allowed(const TCaptureSource& source) {
  return source.WartStatus > 1 && source.ContractFound && source.ContractStatus >= 0 && source.ContractStatus <= 2;
}

// The source is reset first, so values of an earlier entry cannot remain. False with an empty
// error means there is no such entry (a negative counter included), while false with a text means
// the table layer threw. After an exception the source may be partly filled and should not be
// used.
bool TPlanCapture::Read(int32_t counter, TCaptureSource& source, QString* error) {
  source = TCaptureSource();
  if (error) error->clear();
  try {
    Open();
    if (counter < 0 || !FPlan->GetEqual({counter})) return false;
    source.Satzzaehler = counter;
    source.WartStatus = FPlan->FieldByName(QStringLiteral("WartStatus")).AsInteger();
    source.ProjNr = CaptureText(*FPlan, "ProjNr");
    source.StOrtNr = CaptureText(*FPlan, "StOrtNr");
    source.AnlNr = CaptureText(*FPlan, "AnlNr");
    source.VertragNR = CaptureText(*FPlan, "VertragNR");
    source.Termin = CaptureText(*FPlan, "Termin");
    source.FKTProjektNr = CaptureText(*FPlan, "FKTProjektNr");
    ReadRecords(source);
    return true;
  } catch (const std::exception& e) {
    if (error) *error = QString::fromUtf8(e.what());
    return false;
  }
}

// The four lookups are independent: a missing contract does not stop the site or project from
// being read, and the Found flags tell which parts hold values. Open is called here too because
// this method can be called without Read before it.
void TPlanCapture::ReadRecords(TCaptureSource& source) {
  Open();
  bool numberOk = false;
  const int proj = source.ProjNr.toInt(&numberOk);
  // A project number that is empty or not a number cannot form a key, so the four parts keep their
  // defaults.
  if (!numberOk) return;
  if (FContracts->GetEqual({proj, source.StOrtNr, source.AnlNr, source.VertragNR})) {
    source.ContractFound = true;
    source.ContractStatus = FContracts->FieldByName(QStringLiteral("Status")).AsInteger();
    source.Preis = FContracts->FieldByName(QStringLiteral("Preis")).AsFloat();
    // This is the number from the contract record itself, kept apart from VertragNR, which came
    // from the plan entry and served as the search key.
    source.VertragNr = CaptureText(*FContracts, "VertragNr");
    source.Wartbericht = CaptureText(*FContracts, "Wartbericht");
    source.Schlusstext = CaptureText(*FContracts, "Schlusstext");
  }
  if (FDevices->GetEqual({proj, source.StOrtNr, source.AnlNr})) {
    source.DeviceFound = true;
    source.DeviceAnlNr = CaptureText(*FDevices, "AnlNr");
    source.Kostenstelle = CaptureText(*FDevices, "Kostenstelle");
  }
  if (FSites->GetEqual({proj, source.StOrtNr})) {
    source.SiteFound = true;
    source.SiteStOrtNr = CaptureText(*FSites, "StOrtNr");
    // The subject lines keep their own spacing; only the padding goes.
    auto line = [this](const char* f) {
      QString v = FSites->FieldByName(QString::fromLatin1(f)).AsString();
      while (v.endsWith(QLatin1Char(' '))) v.chop(1);
      return v;
    };
    source.SiteBez1 = line("Bez1");
    source.SiteBez2 = line("Bez2");
    source.SiteStrasse = line("Strasse");
    source.SiteOrt = line("Ort");
  }
  if (FProjects->GetEqual({proj})) {
    source.ProjectFound = true;
    source.Konto = FProjects->FieldByName(QStringLiteral("Konto")).AsInteger();
    source.RechKonto = CaptureText(*FProjects, "RechKonto");
    source.BetreiberNr = CaptureText(*FProjects, "BetreiberNr");
    source.BetreiberName1 = CaptureText(*FProjects, "BetreiberName1");
    source.BetreiberName2 = CaptureText(*FProjects, "BetreiberName2");
    source.RechName1 = CaptureText(*FProjects, "RechName1");
    source.RechName2 = CaptureText(*FProjects, "RechName2");
    source.RechName3 = CaptureText(*FProjects, "RechName3");
    source.RechName4 = CaptureText(*FProjects, "RechName4");
    source.RechStrasse = CaptureText(*FProjects, "RechStrasse");
    source.RechOrt = CaptureText(*FProjects, "RechORT");
  }
}

// Empty numbers leave what the data already holds, so the caller clears the data first when old
// accounts must not survive.
void TPlanCapture::FillAccounts(const TCaptureSource& source, TMaintenanceInvoiceData& data) {
  if (!source.RechKonto.isEmpty()) data.InvoiceAccount = source.RechKonto;
  if (!source.BetreiberNr.isEmpty()) data.OperatorAccount = source.BetreiberNr;
}

void TPlanCapture::FillPresets(const TCaptureSource& source, bool betrInRec, TMaintenanceInvoiceData& data) {
  // Contract status 1 or 2 takes the contract's price. Status 0, and the default -1 of a contract
  // not found, give 0.
  data.FlatPrice = source.ContractStatus >= 1 ? source.Preis : 0;
  // The maintenance keys only when project, site and device are all there.
  if (source.ProjectFound && source.Konto != 0 && source.SiteFound && !source.SiteStOrtNr.isEmpty() &&
      source.DeviceFound && !source.DeviceAnlNr.isEmpty()) {
    data.MaintProject = source.Konto;
    data.MaintSite = source.SiteStOrtNr;
    data.MaintDevice = source.DeviceAnlNr;
    data.MaintCostCentre = source.Kostenstelle;
    if (source.ContractFound) {
      data.MaintContract = source.VertragNr;
      data.ReportTemplate = source.Wartbericht;
      data.ClosingTextTemplate = source.Schlusstext;
    }
    // The plan entry's counter is handed over with -1 as the fault order counter, so the invoice
    // data names the plan entry and no fault order.
    data.FaultOrderCounter = -1;
    data.PlanEntryCounter = source.Satzzaehler;
  }
  // The address record: cleared, filled only for a project with an operator.
  data.NewAddressKind.clear();
  data.NewAddress = TPlanAddress();
  // Five empty lines are laid out before FillAddress writes to indexes 0 to 3; the fifth stays
  // empty. A direct caller of FillAddress must size the list as well.
  data.PlanBetr = QStringList(5);
  if (!source.ProjectFound || source.BetreiberNr.isEmpty()) return;
  FillAddress(source, betrInRec, data);
}

void TPlanCapture::FillAddress(const TCaptureSource& source, bool betrInRec, TMaintenanceInvoiceData& data) {
  data.NewAddressKind = QStringLiteral("CREATE");
  // With betrInRec set, operator 100 and recipient 200 give the operator's two names followed by
  // the recipient's first two. If both are 200, the recipient's four names are used, so the same
  // party is not named twice. Street and town come from the recipient in both cases.
  const bool operatorLines = betrInRec && source.BetreiberNr.trimmed() != source.RechKonto.trimmed();
  const QStringList names = operatorLines ? QStringList{source.BetreiberName1, source.BetreiberName2,
                                                        source.RechName1, source.RechName2}
                                          : QStringList{source.RechName1, source.RechName2, source.RechName3,
                                                        source.RechName4};
  TPlanAddress& a = data.NewAddress;
  a.Name1 = names[0].left(40);
  a.Name2 = names[1].left(40);
  a.Name3 = names[2].left(40);
  a.Name4 = names[3].left(40);
  a.Strasse = source.RechStrasse.left(40);
  a.Ort = source.RechOrt.left(40);
  data.PlanBetr[0] = source.SiteBez1.left(50);
  data.PlanBetr[1] = source.SiteBez2.left(50);
  data.PlanBetr[2] = source.SiteStrasse.left(50);
  data.PlanBetr[3] = source.SiteOrt.left(50);
}

// An empty key ends the call before a table is opened. An unbooked document leads to a plain
// locked edit, a booked one to the transaction below. Exceptions of the table layer are turned
// into Failed with a text.
TPlanCapture::TClosedResult TPlanCapture::EditorClosed(int32_t counter, const QString& key, bool booked,
                                                       bool deleteEntry, QString* error) {
  if (error) error->clear();
  if (key.trimmed().isEmpty()) return TClosedResult::Nothing;
  auto fail = [error](const QString& why) {
    if (error) *error = why;
    return TClosedResult::Failed;
  };
  try {
    Open();
  } catch (const std::exception& e) {
    return fail(QString::fromUtf8(e.what()));
  }
  if (!booked) {
    // The document's key goes into the entry, unless the entry already names one.
    try {
      // The lock is requested only for this read and write, so the test for an empty field and the
      // Post see the same record.
      FPlan->SetLockFlags({btrv::tfSingleLock});
      const bool found = counter >= 0 && FPlan->GetEqual({counter});
      if (found && CaptureText(*FPlan, "FKTProjektNr").isEmpty()) {
        FPlan->Edit();
        // The field takes at most 10 characters of the key; WartPlan.cpp pads the stored key to 10
        // again before it opens the document.
        FPlan->FieldByName(QStringLiteral("FKTProjektNr")).SetAsString(key.trimmed().left(10));
        FPlan->Post();
      }
      CaptureUnlock(FPlan.get());
      FPlan->SetLockFlags({});
      // KeyStored also covers an entry that already named a document, which is left unchanged.
      return found ? TClosedResult::KeyStored : TClosedResult::Nothing;
    } catch (const std::exception& e) {
      CaptureCancelEdit(FPlan.get());
      CaptureUnlock(FPlan.get());
      FPlan->SetLockFlags({});
      return fail(FPlan->LastStatus() == 84 ? TWartPlanLogic::LockedEditText() : QString::fromUtf8(e.what()));
    }
  }

  btrv::TBTRVDatabase& db = FModule.BTRVDatabase1;
  if (const int status = db.StartTransaction(); status != 0)
    return fail(QStringLiteral("Die Transaktion konnte nicht begonnen werden (Status %1).").arg(status));
  // Undoes a started transaction: pending edits are cancelled first, then the transaction is
  // aborted, and the locks and lock flags go last. InTransaction is asked because the transaction
  // may already be over when an error arrives.
  auto abort = [&](const QString& why) {
    CaptureCancelEdit(FContracts.get());
    CaptureCancelEdit(FPlan.get());
    if (db.InTransaction()) db.AbortTransaction();
    CaptureUnlock(FContracts.get());
    CaptureUnlock(FPlan.get());
    FContracts->SetLockFlags({});
    FPlan->SetLockFlags({});
    return fail(why);
  };
  try {
    FPlan->SetLockFlags({btrv::tfSingleLock});
    if (counter < 0 || !FPlan->GetEqual({counter})) {
      db.EndTransaction();
      FPlan->SetLockFlags({});
      return TClosedResult::Nothing;
    }
    // The keys and the date are read again under the lock rather than taken from the capture,
    // since the entry may have changed while the editor was open. They are copied out because the
    // entry may be deleted below.
    const QString proj = CaptureText(*FPlan, "ProjNr"), site = CaptureText(*FPlan, "StOrtNr"), device = CaptureText(*FPlan, "AnlNr"),
                  contract = CaptureText(*FPlan, "VertragNR"), termin = CaptureText(*FPlan, "Termin");
    FContracts->SetLockFlags({btrv::tfSingleLock});
    bool found = false;
    try {
      found = FContracts->GetEqual({proj.toInt(), site, device, contract});
    } catch (const btrv::EBTRVException&) {
      // These two statuses mean that the contract is held elsewhere and get a message naming it.
      // Other errors go on to the outer handlers, which abort as well.
      if (FContracts->LastStatus() == 84 || FContracts->LastStatus() == 85)
        return abort(QStringLiteral("Der Vertrag %1.%2.%3.%4 wird an einem anderen Arbeitsplatz bearbeitet.\r\nDer "
                                    "Termin wurde nicht erhöht.")
                         .arg(proj, site, device, contract));
      throw;
    }
    if (found) ContractInterval::AdvanceContract(*FContracts, termin, ContractInterval::TMonthEndPolicy::Strict);
    if (deleteEntry) FPlan->Delete();
    // Neither the advanced contract nor the deletion counts until the transaction has ended
    // without error; a status other than 0 takes the abort path.
    if (const int status = db.EndTransaction(); status != 0)
      return abort(QStringLiteral("Die Transaktion konnte nicht abgeschlossen werden (Status %1).").arg(status));
    CaptureUnlock(FContracts.get());
    CaptureUnlock(FPlan.get());
    FContracts->SetLockFlags({});
    FPlan->SetLockFlags({});
    return deleteEntry ? TClosedResult::AdvancedDeleted : TClosedResult::Advanced;
  } catch (const EConvertError& e) {
    return abort(e.Message());
  } catch (const std::exception& e) {
    // The status is read while the argument is built, before abort's own table calls run.
    return abort(FPlan->LastStatus() == 84 ? TWartPlanLogic::LockedEditText() : QString::fromUtf8(e.what()));
  }
}
