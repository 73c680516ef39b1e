/*
 * Changes plan entries for the planning window through three tables of its own, which Open fetches
 * through the data module on first use. Each command finds its entries by the record counter;
 * since the plan table reads with a record lock, a command has to give the lock back whether or
 * not it changed anything. Deleting runs one transaction per entry through DeleteOne, which leaves
 * its reason for stopping in FFailure for DeleteEntries to hand on. Table errors don't leave the
 * commands as exceptions: they come back as a result value, an error text or a partial list.
 */
#include "WartPlanLogic.h"

#include "BTRVTables.h"
#include "ContractInterval.h"
#include "DatenModulBtrieve.h"
#include "TableDesign.h"
#include "WartTables.h"

#include <stdexcept>

namespace {

constexpr unsigned kLogicContracts = 78, kLogicPlan = 80, kLogicStaff = 5;
constexpr int kLogicCounterKey = 8;

QString EntryText(btrv::TBTRVTable& t, const char* field) { return t.FieldByName(QString::fromLatin1(field)).AsString(); }

// The record counter of a row's text; -1 when it is not a number.
int CounterOf(const QString& text) {
  // Empty, non-numeric and overflowing texts all clear ok and so give -1, which the callers treat
  // as an entry that cannot be found.
  bool ok = false;
  const int n = text.trimmed().toInt(&ok);
  return ok ? n : -1;
}

// Runs inside catch handlers, so it swallows its own errors; a throw from here would hide the
// failure being handled. Cancel is called only in an edit or insert state.
void CancelEntryEdit(btrv::TBTRVTable& t) {
  try {
    if (t.State() == btrv::dsEdit || t.State() == btrv::dsInsert) t.Cancel();
  } catch (const std::exception&) {
  }
}

// Swallows errors for the same reason: giving back a lock must not turn finished work into a
// failure or replace an earlier error.
void UnlockEntry(btrv::TBTRVTable& t) {
  try {
    t.UnlockRecords(false);
  } catch (const std::exception&) {
  }
}

}  // namespace

TWartPlanLogic::TWartPlanLogic(btrv::TDM_Btrieve& module) : FModule(module) {}

TWartPlanLogic::~TWartPlanLogic() {
  for (auto* t : {FPlan.get(), FContracts.get(), FStaff.get()}) {
    // Each table has its own try, so that one failing Close does not keep the others open, and no
    // exception leaves the destructor.
    try {
      if (t && t->Active()) t->Close();
    } catch (const std::exception&) {
    }
  }
}

// The position in the list is the number stored in WartStatus, so the order must not change: index
// 2 is "Erfassen".
QStringList TWartPlanLogic::StatusTexts() {
  return {QStringLiteral("Termin"), QStringLiteral("Warten"), QStringLiteral("Erfassen"), QStringLiteral("Berechnen")};
}

QString TWartPlanLogic::StatusReport(int changed) {
  return QStringLiteral("Der Status wurde geändert.\r\nGeänderte Einträge: ") + QString::number(changed);
}

QString TWartPlanLogic::ConfirmDeleteText() {
  return QStringLiteral("Wollen Sie wirklich die markierten Datensätze löschen?");
}

QString TWartPlanLogic::LockedEditText() {
  return QStringLiteral(
      "Der Datensatz kann nicht bearbeitet werden,\r\nweil er von einem anderen Benutzer/Arbeitsplatz bearbeitet wird.");
}

void TWartPlanLogic::Open() {
  // FPlan marks the tables as open. It is set only after all three have been opened, so a throw on
  // the way leaves the members empty and the next call starts over.
  if (FPlan) return;
  auto make = [](const char* name) {
    auto t = std::make_unique<btrv::TBTRVTable>();
    t->SetName(QString::fromLatin1(name));
    return t;
  };
  auto plan = make("WPLLogic"), contracts = make("WVELogic"), staff = make("PERLogic");
  OpenWartTable(FModule, kLogicPlan, *plan);
  OpenWartTable(FModule, kLogicContracts, *contracts);
  MasterDataTables::DesignFromDefinition(*staff, "PER_Table");
  staff->SetDatabase(&FModule.BTRVDatabase1);
  FModule.OpenTableByNumber(kLogicStaff, *staff);
  // Every read of an entry that is to change locks it without waiting (bias 200), so that an
  // entry another workstation edits is refused instead of waited for.
  plan->SetIndexName(plan->IndexDefs().IndexNameByNumber(kLogicCounterKey));
  // The plan table alone reads with a lock. Contracts and staff are only looked up through this
  // class's own calls, so browsing them holds nothing.
  plan->SetLockFlags({btrv::tfSingleLock});
  contracts->SetLockFlags({});
  contracts->SetIndexName(contracts->IndexDefs().IndexNameByNumber(0));
  staff->SetLockFlags({});
  staff->SetIndexName(staff->IndexDefs().IndexNameByNumber(0));
  FPlan = std::move(plan);
  FContracts = std::move(contracts);
  FStaff = std::move(staff);
}

btrv::TBTRVTable& TWartPlanLogic::Plan() {
  Open();
  return *FPlan;
}

int TWartPlanLogic::SetStatus(const QStringList& counters, int status, QString* error) {
  if (error) error->clear();
  if (status < 0 || status > 3) return -1;
  int changed = 0;
  try {
    Open();
    for (const QString& text : counters) {
      const int counter = CounterOf(text);
      // Unreadable or vanished counters are passed over without an error. They only show in the
      // returned number: three counters with one entry gone give at most 2.
      if (counter == -1) continue;
      if (!FPlan->GetEqual({counter})) continue;
      if (FPlan->FieldByName(QStringLiteral("WartStatus")).AsInteger() != status) {
        FPlan->Edit();
        FPlan->FieldByName(QStringLiteral("WartStatus")).SetAsInteger(status);
        FPlan->Post();
        ++changed;
      }
      // The read has locked the entry even when its state already matched and nothing was posted,
      // so the unlock stands outside the condition.
      UnlockEntry(*FPlan);
    }
  } catch (const std::exception& e) {
    CancelEntryEdit(*FPlan);
    UnlockEntry(*FPlan);
    if (error)
      *error = FPlan->LastStatus() == 84 ? LockedEditText() : QString::fromUtf8(e.what());
  }
  return changed;
}

int TWartPlanLogic::DeleteOne(const TPlanRow& row, bool book, TPlanDeleteResult& result) {
  btrv::TBTRVDatabase& db = FModule.BTRVDatabase1;
  int status = db.StartTransaction();
  if (status != 0) {
    FFailure = QStringLiteral("Die Transaktion konnte nicht begonnen werden (Status %1).").arg(status);
    return status;
  }
  // Common way out after a failure: edit dropped, transaction rolled back, lock released. The
  // result is never 0, because DeleteEntries takes 0 as leave to go on; a code of 0 becomes -1.
  auto abort = [&](int code) {
    CancelEntryEdit(*FPlan);
    if (db.InTransaction()) db.AbortTransaction();
    UnlockEntry(*FPlan);
    return code != 0 ? code : -1;
  };
  try {
    // The contract comes first, while the entry still exists: its outcome decides whether the
    // entry may be deleted at all. Entries without a contract number skip this step and are just
    // deleted.
    if (book && !row.VertragNR.trimmed().isEmpty()) {
      QString why;
      switch (ContractInterval::AdvanceDueDateChecked(*FContracts, row.ProjNr, row.StOrtNr, row.AnlNr, row.VertragNR,
                                                      row.Termin, &why)) {
        case ContractInterval::TAdvanceResult::ContractBilling:
          // The entry stays, yet 0 is returned so that the run continues with the next one; the
          // flag makes DeleteReport mention it once, however many such contracts were met.
          result.ContractBillingMet = true;
          db.EndTransaction();
          return 0;
        case ContractInterval::TAdvanceResult::Locked:
          result.Locked << QStringList{row.ProjNr.trimmed(), row.StOrtNr.trimmed(), row.AnlNr.trimmed(),
                                       row.VertragNR.trimmed()}
                               .join(QLatin1Char('.'));
          db.EndTransaction();
          return 0;
        case ContractInterval::TAdvanceResult::Failed:
          FFailure = why.isEmpty() ? QStringLiteral("Der Vertrag %1.%2.%3.%4 konnte nicht fortgeschrieben werden.")
                                         .arg(row.ProjNr.trimmed(), row.StOrtNr.trimmed(), row.AnlNr.trimmed(),
                                              row.VertragNR.trimmed())
                                   : why;
          return abort(-1);
        case ContractInterval::TAdvanceResult::Advanced:
        case ContractInterval::TAdvanceResult::NothingToDo:
          break;
      }
    }
    const int counter = CounterOf(row.Satzzaehler);
    if (counter == -1 || !FPlan->GetEqual({counter})) {
      ++result.Failures;
    } else {
      FPlan->Delete();
      ++result.Deleted;
    }
    status = db.EndTransaction();
    if (status != 0) {
      FFailure = QStringLiteral("Die Transaktion konnte nicht abgeschlossen werden (Status %1).").arg(status);
      return abort(status);
    }
    UnlockEntry(*FPlan);
    return 0;
  } catch (const std::exception& e) {
    // An exception need not come from the plan table. Its last status may then be 0, which abort
    // turns into -1, so the run still stops.
    FFailure = FPlan->LastStatus() == 84 ? LockedEditText() : QString::fromUtf8(e.what());
    return abort(FPlan->LastStatus());
  }
}

TPlanDeleteResult TWartPlanLogic::DeleteEntries(const QVector<TPlanRow>& rows, bool book) {
  TPlanDeleteResult result;
  try {
    Open();
  } catch (const std::exception& e) {
    result.Error = QString::fromUtf8(e.what());
    return result;
  }
  for (qsizetype i = rows.size() - 1; i >= 0; --i) {
    // Cleared per entry, so that result.Error can only hold the reason of the entry that stopped
    // the run.
    FFailure.clear();
    if (DeleteOne(rows[i], book, result) != 0) {
      result.Error = FFailure;
      break;
    }
  }
  return result;
}

// Every part after the first opens with a blank line, and the final trim removes it when no
// failure line stands before. A run that only deleted gives an empty text.
QString TWartPlanLogic::DeleteReport(const TPlanDeleteResult& result) {
  QString text;
  if (result.Failures > 0)
    text = QStringLiteral("Löschvorgang beendet, ") + QString::number(result.Failures) +
           QStringLiteral(" Einträge konnten nicht gelöscht werden.");
  if (result.ContractBillingMet)
    text += QStringLiteral(
        "\r\n\r\nBeachten Sie bitte, dass in der Selektion auch Verträge mit\r\n"
        "Berechnungsart=3 enthalten sind. Diese wurden nicht verändert und\r\n"
        "stehen weiterhin in der Wartungsplanungsliste zur Verfügung.");
  for (const QString& key : result.Locked)
    text += QStringLiteral("\r\n\r\nDer Vertrag ") + key +
            QStringLiteral(" wird an einem anderen Arbeitsplatz bearbeitet und wurde nicht verändert.");
  if (!result.Error.isEmpty()) text += QStringLiteral("\r\n\r\n") + result.Error;
  return text.trimmed();
}

bool TWartPlanLogic::BookingOffered(const TPlanRow& row) {
  bool numeric = false;
  const int konto = row.ProjNr.trimmed().toInt(&numeric);
  // Only a contract that was read and has Status 3 withdraws the offer. A non-numeric project, an
  // entry without contract, a contract not found or a read error all answer true.
  if (!numeric || row.VertragNR.trimmed().isEmpty()) return true;
  try {
    Open();
    if (FContracts->GetEqual({konto, row.StOrtNr.trimmed(), row.AnlNr.trimmed(), row.VertragNR.trimmed()}))
      return FContracts->FieldByName(QStringLiteral("Status")).AsInteger() != 3;
  } catch (const std::exception&) {
  }
  return true;
}

TWartPlanLogic::TEditResult TWartPlanLogic::EditEntry(const QString& counter,
                                                      const QVector<QPair<QString, QString>>& fields, QString* error) {
  if (error) error->clear();
  const int n = CounterOf(counter);
  if (n == -1) return TEditResult::NotFound;
  try {
    Open();
    bool found = false;
    // The inner try separates a lock met while reading, which gives Locked, from other errors,
    // which go on to the outer handler and give Failed. Engine status 84 is a locked record, 85 a
    // locked file.
    try {
      found = FPlan->GetEqual({n});
    } catch (const btrv::EBTRVException&) {
      if (FPlan->LastStatus() != 84 && FPlan->LastStatus() != 85) throw;
      if (error) *error = LockedEditText();
      return TEditResult::Locked;
    }
    if (!found) return TEditResult::NotFound;
    FPlan->Edit();
    for (const auto& [field, value] : fields) FPlan->FieldByName(field).SetAsString(value);
    // Checked on the record after all fields are set, so the name is emptied even if the caller
    // passed one along with an empty number.
    if (EntryText(*FPlan, "MonteurNr").trimmed().isEmpty()) FPlan->FieldByName(QStringLiteral("MonteurName")).SetAsString({});
    FPlan->Post();
    UnlockEntry(*FPlan);
    return TEditResult::Done;
  } catch (const std::exception& e) {
    // Open may have thrown before the table existed, so there may be nothing to cancel or unlock.
    if (FPlan) {
      CancelEntryEdit(*FPlan);
      UnlockEntry(*FPlan);
    }
    if (error) *error = QString::fromUtf8(e.what());
    return TEditResult::Failed;
  }
}

QVector<TPlanTechnician> TWartPlanLogic::Technicians() {
  QVector<TPlanTechnician> out;
  try {
    Open();
    if (!FStaff->GetGreaterOrEqual({QStringLiteral("P")})) return out;
    // Reading starts at the first key from "P" on and ends at the first record of another kind, as
    // the key order keeps one kind together. Without that check the loop would run on to the
    // table's end.
    while (!FStaff->Eof() && EntryText(*FStaff, "KZ") == QLatin1String("P")) {
      if (EntryText(*FStaff, "MArt").trimmed() == QLatin1String("M"))
        out.push_back({EntryText(*FStaff, "Konto").trimmed(), EntryText(*FStaff, "Bezeichn").trimmed()});
      FStaff->Next();
    }
  } catch (const std::exception&) {
  }
  // After a read error the list holds the technicians collected so far, possibly none.
  return out;
}
