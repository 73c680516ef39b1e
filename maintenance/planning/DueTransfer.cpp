/*
 * Copies contracts due in a date range into plan entries and marks each one, one transaction per
 * contract. Run first walks the filtered contracts into a list in memory, then works through that
 * list, setting aside contracts by technician, mark and end date before TakeContract writes
 * anything. The walk view and the edit view of the contract table meet only through the record
 * position kept in the list. TakeContract returns a status and leaves its message in FFailure,
 * from which Run builds the error. Open has to come before LocateSite and TakeContract, because
 * both use the tables without checking for them.
 */
#include "DueTransfer.h"

#include "BTRVTables.h"
#include "DatenModulBtrieve.h"
#include "TableDesign.h"
#include "TransactionRetry.h"
#include "WartTables.h"
#include "ZRConvertDate.h"

#include <QRegularExpression>

#include <cmath>
#include <stdexcept>

namespace {

constexpr unsigned kProjects = 75, kSites = 76, kDevices = 77, kContracts = 78, kPlan = 80;
constexpr unsigned kStaff = 5;

QString Text(btrv::TBTRVTable& t, const char* field) { return t.FieldByName(QString::fromLatin1(field)).AsString(); }

void Put(btrv::TBTRVTable& t, const char* field, const QString& value) {
  t.FieldByName(QString::fromLatin1(field)).SetAsString(value);
}

// "dd.mm.yyyy" of an existing day, as the filter takes it; empty when the text is no date.
QString DateLiteral(const QString& text) {
  // One-digit days and months are accepted and padded: "1.3.2024" becomes "01.03.2024", while
  // "31.4.2024" gives an empty text. The month is checked before DaysInMonth is asked about it.
  static const QRegularExpression form(QStringLiteral("^(\\d{1,2})\\.(\\d{1,2})\\.(\\d{4})$"));
  const QRegularExpressionMatch m = form.match(text.trimmed());
  if (!m.hasMatch()) return {};
  const int d = m.captured(1).toInt(), mo = m.captured(2).toInt(), y = m.captured(3).toInt();
  if (y < 1 || mo < 1 || mo > 12 || d < 1 || d > TZRConvertDate::DaysInMonth(y, mo)) return {};
  return QString::asprintf("%02d.%02d.%04d", d, mo, y);
}

// Day number of a date text for comparing (0: no date).
int DayNumber(const QString& text) {
  const QString date = DateLiteral(text);
  if (date.isEmpty()) return 0;
  // The result only orders dates; differences between two numbers are not days. The order holds
  // across the year end although December exceeds 400: 31.12.2024 gives 809600 + 384 + 31 =
  // 810015, and 01.01.2025 gives 810000 + 32 + 1 = 810033.
  return date.mid(6, 4).toInt() * 400 + date.mid(3, 2).toInt() * 32 + date.left(2).toInt();
}

// Never 0, since TakeContract reports success with 0: an exception that left no engine status
// becomes -1.
int StatusOf(const btrv::TBTRVTable& t) { return t.LastStatus() != 0 ? t.LastStatus() : -1; }

}  // namespace

// A contract as the walk found it. It can be out of date by the time its turn comes, so
// TakeContract reads the record again and uses this copy for the position and the notice line.
struct TDueTransfer::TContract {
  uint32_t Position = 0;
  int Konto = 0;
  QString StOrtNr, AnlNr, VertragNr, Termin, WartEnde, DebKonto, Vertrag, KontoText;
  bool Uebernommen = false;
};

// Copies of the site's fields, so that later reads on the site table do not change them.
// MonteurBytes is the trimmed technician number in the table's own encoding, the form
// TechnicianInRange compares.
struct TDueTransfer::TSite {
  bool Found = false;
  QString Monteur, PlanQuaX, PlanQuaY, Ort;
  QByteArray MonteurBytes;
};

TDueTransfer::TDueTransfer(btrv::TDM_Btrieve& module)
    : FModule(module), FRetryForMs(TransactionRetry::kTryForMs) {}

TDueTransfer::~TDueTransfer() {
  // The pointers are null when no run has opened the tables. Each close has its own try, so one
  // failure neither leaves the destructor nor keeps the remaining tables from being closed.
  for (auto* t : {FContracts.get(), FContract.get(), FPlan.get(), FSites.get(), FDevices.get(), FProjects.get(),
                  FStaff.get()}) {
    try {
      if (t && t->Active()) t->Close();
    } catch (const std::exception&) {
    }
  }
}

QString TDueTransfer::PostcodeOf(const QString& ort) {
  // The field's text without the blanks that pad it in the record.
  qsizetype length = ort.size();
  while (length > 0 && ort.at(length - 1) == QLatin1Char(' ')) --length;
  // The sixth character has to be the blank, so "1234  Ort" with two blanks gives "1234", but
  // "1234 Ort" gives nothing.
  if (length > 6 && ort.at(5) == QLatin1Char(' ')) return ort.left(5).trimmed();
  return {};
}

bool TDueTransfer::TechnicianInRange(const QByteArray& monteur, const QByteArray& von, const QByteArray& bis) {
  // Only the bounds are trimmed here; the technician number must arrive trimmed. The order is that
  // of text, not of numbers: "10" sorts before "9", so a lower bound of "9" excludes "10".
  const QByteArray low = von.trimmed(), high = bis.trimmed();
  return (low.isEmpty() || low <= monteur) && (high.isEmpty() || high >= monteur);
}

void TDueTransfer::Open() {
  // FContracts doubles as the mark that all tables are open, which is why a failed opening has to
  // clear it.
  if (FContracts) return;
  auto make = [](std::unique_ptr<btrv::TBTRVTable>& t, const char* name) {
    t = std::make_unique<btrv::TBTRVTable>();
    t->SetName(QString::fromLatin1(name));
  };
  make(FContracts, "WVE");
  make(FContract, "WVEEdit");
  make(FPlan, "WPL");
  make(FSites, "WSO");
  make(FDevices, "WAN");
  make(FProjects, "WPJ");
  make(FStaff, "PER");
  // A file that another workstation's transaction holds at this moment (or creates) is tried
  // again after the random pause.
  auto open = [this](unsigned number, btrv::TBTRVTable& t) {
    // Each table gets its own retry time, so a long wait for one does not shorten the wait for the
    // next.
    TransactionRetry::TBackOff backOff(FRetryForMs);
    for (;;) {
      try {
        if (number == kStaff) {
          MasterDataTables::DesignFromDefinition(t, "PER_Table");
          t.SetDatabase(&FModule.BTRVDatabase1);
          FModule.OpenTableByNumber(kStaff, t);
        } else {
          OpenWartTable(FModule, number, t);
        }
        return;
      } catch (const btrv::EBTRVException&) {
        // The status is read from the table that failed; once Again declines, the original
        // exception goes on to the caller.
        if (!backOff.Again(t.LastStatus(), {})) throw;
      }
    }
  };
  try {
    open(kContracts, *FContracts);
    open(kContracts, *FContract);
    open(kPlan, *FPlan);
    open(kSites, *FSites);
    open(kDevices, *FDevices);
    open(kProjects, *FProjects);
    open(kStaff, *FStaff);
  } catch (...) {
    // Clearing this one pointer is enough: the next Open starts over and replaces all seven
    // tables.
    FContracts.reset();
    throw;
  }
  // Reads never wait for another workstation; the edit view locks without waiting (bias 200),
  // and only when it reads a contract to take it (choosing the key reads, so it comes first).
  for (auto* t : {FContracts.get(), FContract.get(), FPlan.get(), FSites.get(), FDevices.get(), FProjects.get(),
                  FStaff.get()}) {
    t->SetLockFlags({});
    t->SetIndexName(t->IndexDefs().IndexNameByNumber(0));
  }
  FContract->SetLockFlags({btrv::tfSingleLock});
}

TDueTransfer::TSite TDueTransfer::LocateSite(int konto, const QString& stOrtNr) {
  TSite s;
  if (stOrtNr.trimmed().isEmpty()) {
    // Without a site number the first site of the project stands in. The search may land on the
    // next project's record, so Konto is compared afterwards.
    s.Found = FSites->GetGreaterOrEqual({konto}) && FSites->FieldByName(QStringLiteral("Konto")).AsInteger() == konto;
  } else {
    s.Found = FSites->GetEqual({konto, stOrtNr});
  }
  if (!s.Found) return s;
  s.Monteur = Text(*FSites, "Monteur").trimmed();
  s.MonteurBytes = FSites->EncodeText(s.Monteur);
  s.PlanQuaX = Text(*FSites, "PlanQuaX");
  s.PlanQuaY = Text(*FSites, "PlanQuaY");
  s.Ort = Text(*FSites, "Ort");
  return s;
}

QString TDueTransfer::NoticeLine(const TContract& c, bool alreadyTaken) const {
  return (alreadyTaken ? QStringLiteral(" Status bereits übernommen ") : QStringLiteral(" Status nicht übernommen ")) +
         QStringLiteral(" Termin: ") + c.Termin + QStringLiteral(" Kunde : ") + c.DebKonto +
         QStringLiteral(" Projekt : ") + c.KontoText + QStringLiteral(" Standortnr. : ") + c.StOrtNr +
         QStringLiteral(" Anlagenr. : ") + c.AnlNr + QStringLiteral(" Vertragsnr. : ") + c.VertragNr +
         QStringLiteral(" Vertrag : ") + c.Vertrag;
}

// Must run inside a transaction begun by the caller. Returning 0 covers three outcomes: contract
// taken, contract deleted meanwhile, or contract already marked and therefore listed. Only `taken`
// tells the first from the others.
int TDueTransfer::TakeContract(const TContract& listed, const TDueTransferRange& range, TDueTransferResult& result,
                               bool& taken) {
  taken = false;
  // Follows the table in use, so that the handler can take the status from the one that threw. It
  // has to be moved before each change of table.
  btrv::TBTRVTable* at = FContract.get();
  try {
    // The contract as it is now, locked until the transaction ends.
    if (!FContract->GotoPosition(listed.Position)) return 0;  // deleted meanwhile
    // The mark is tested again under the lock, because another workstation may have set it after
    // the list was built.
    if (FContract->FieldByName(QStringLiteral("Uebernommen")).AsBoolean() && !range.ErneutUebernehmen) {
      TContract now = listed;
      now.Uebernommen = true;
      result.Lines << NoticeLine(now, true);
      return 0;
    }
    const int konto = FContract->FieldByName(QStringLiteral("Konto")).AsInteger();
    const QString stOrtNr = Text(*FContract, "StOrtNr"), anlNr = Text(*FContract, "AnlNr");

    at = FDevices.get();
    const bool device = FDevices->GetEqual({konto, stOrtNr, anlNr});
    at = FSites.get();
    const TSite site = LocateSite(konto, stOrtNr);
    at = FStaff.get();
    QString monteurName;
    if (site.Found && !site.Monteur.isEmpty()) {
      FStaff->SetFiltered(false);
      // The search returns the next record when there is no exact match, so both key parts are
      // checked before the name is used.
      if (FStaff->GetGreaterOrEqual({QStringLiteral("P"), site.Monteur}) && Text(*FStaff, "KZ") == QLatin1String("P") &&
          Text(*FStaff, "Konto").trimmed() == site.Monteur)
        monteurName = Text(*FStaff, "Bezeichn");
    }
    at = FProjects.get();
    const bool project = FProjects->GetEqual({konto});

    at = FPlan.get();
    FPlan->Append();
    Put(*FPlan, "Termin", Text(*FContract, "Termin"));
    const QString debKonto = Text(*FContract, "DebKonto").trimmed();
    // The contract's own DebKonto wins; otherwise the project's BetreiberNr is used, and without a
    // project record the field stays empty.
    Put(*FPlan, "Kunde", !debKonto.isEmpty() ? debKonto : project ? Text(*FProjects, "BetreiberNr") : QString());
    FPlan->FieldByName(QStringLiteral("ProjNr")).SetAsInteger(konto);
    Put(*FPlan, "StOrtNr", stOrtNr);
    Put(*FPlan, "AnlNr", anlNr);
    Put(*FPlan, "VertragNR", Text(*FContract, "VertragNr"));
    Put(*FPlan, "Vertrag", Text(*FContract, "Vertrag"));
    if (device) Put(*FPlan, "ANLSuchbegriff", Text(*FDevices, "Key"));
    if (site.Found) {
      Put(*FPlan, "MonteurNr", site.Monteur);
      Put(*FPlan, "PlanQuaX", site.PlanQuaX);
      Put(*FPlan, "PlanQuaY", site.PlanQuaY);
      const QString plz = PostcodeOf(site.Ort);
      if (!plz.isEmpty()) Put(*FPlan, "Sto_PLZ", plz);
    }
    Put(*FPlan, "MonteurName", monteurName);
    Put(*FPlan, "vereinbarteZeit", QStringLiteral("08:00"));
    FPlan->FieldByName(QStringLiteral("Berechnungsart")).SetAsInteger(FContract->FieldByName(QStringLiteral("Status")).AsInteger());
    for (const char* zero : {"WartStatus", "Auftragsstatus", "Rechnungsstatus", "Prioritaet", "Satzzaehler"})
      FPlan->FieldByName(QString::fromLatin1(zero)).SetAsInteger(0);
    FPlan->FieldByName(QStringLiteral("VorgabeZeit")).SetAsFloat(FContract->FieldByName(QStringLiteral("Vorgabezeit")).AsFloat());
    Put(*FPlan, "Suchbegriff", project ? Text(*FProjects, "BetreiberKEY") : QString());
    FPlan->Post();

    at = FContract.get();
    FContract->Edit();
    FContract->FieldByName(QStringLiteral("Uebernommen")).SetAsBoolean(true);
    FContract->Post();
    // Set only after both posts have gone through.
    taken = true;
    return 0;
  } catch (const std::exception& e) {
    FFailure = QString::fromUtf8(e.what());
    // The status first: cancelling the edit reads again and leaves a status of its own.
    const int status = StatusOf(*at);
    // Ends any half-done insert or edit, so that a further attempt does not meet a table still in
    // that state.
    for (auto* t : {FPlan.get(), FContract.get()}) {
      try {
        if (t->State() == btrv::dsEdit || t->State() == btrv::dsInsert) t->Cancel();
      } catch (const std::exception&) {
      }
    }
    return status;
  }
}

TDueTransferResult TDueTransfer::Run(const TDueTransferRange& range, const std::function<void(int)>& progress) {
  TDueTransferResult result;
  const QString from = DateLiteral(range.From), to = DateLiteral(range.To);
  if (from.isEmpty() || to.isEmpty()) {
    result.Error = QStringLiteral("Bitte geben Sie den Wartungszeitraum mit zwei gültigen Daten (TT.MM.JJJJ) an.");
    return result;
  }
  std::vector<TContract> due;
  try {
    Open();
    // The range, in key 0 order; the filter's constants are the checked date texts.
    FContracts->SetFiltered(false);
    FContracts->SetFilterText(QStringLiteral("TERMIN >= \"%1\" AND TERMIN <= \"%2\"").arg(from, to));
    FContracts->SetFiltered(true);
    // The list is completed before the first contract is marked, so the walk never runs over
    // records this run is changing.
    for (FContracts->First(); !FContracts->Eof(); FContracts->Next()) {
      TContract c;
      c.Position = FContracts->GetPosition();
      c.Konto = FContracts->FieldByName(QStringLiteral("Konto")).AsInteger();
      c.KontoText = Text(*FContracts, "Konto");
      c.StOrtNr = Text(*FContracts, "StOrtNr");
      c.AnlNr = Text(*FContracts, "AnlNr");
      c.VertragNr = Text(*FContracts, "VertragNr");
      c.Termin = Text(*FContracts, "Termin");
      c.WartEnde = Text(*FContracts, "WartEnde");
      c.DebKonto = Text(*FContracts, "DebKonto");
      c.Vertrag = Text(*FContracts, "Vertrag");
      c.Uebernommen = FContracts->FieldByName(QStringLiteral("Uebernommen")).AsBoolean();
      due.push_back(std::move(c));
    }
    FContracts->SetFiltered(false);
    FContracts->SetFilterText(QString());
  } catch (const std::exception& e) {
    result.Error = QString::fromUtf8(e.what());
    return result;
  }

  // With a bound given, a contract whose site or technician is missing is listed and not taken.
  // Without bounds the technician plays no part in the choice.
  const bool boundsGiven = !range.MonteurVon.trimmed().isEmpty() || !range.MonteurBis.trimmed().isEmpty();
  btrv::TBTRVDatabase& db = FModule.BTRVDatabase1;
  const int n = int(due.size());
  for (int i = 1; i <= n; ++i) {
    const TContract& c = due[size_t(i - 1)];
    // For three contracts the calls give 33, 67 and 100. Contracts passed over below are counted
    // too.
    if (progress) progress(int(std::lround(100.0 / n * i)));
    // A contract without a complete key is passed over with no notice line.
    if (c.Konto == 0 || c.StOrtNr.trimmed().isEmpty() || c.AnlNr.trimmed().isEmpty()) continue;
    try {
      if (boundsGiven) {
        const TSite site = LocateSite(c.Konto, c.StOrtNr);
        const QByteArray monteur = site.Found ? site.MonteurBytes : QByteArray();
        if (monteur.isEmpty() ||
            !TechnicianInRange(monteur, FSites->EncodeText(range.MonteurVon), FSites->EncodeText(range.MonteurBis))) {
          result.Lines << NoticeLine(c, c.Uebernommen);
          continue;
        }
      }
    } catch (const std::exception& e) {
      result.Error = QString::fromUtf8(e.what());
      return result;
    }
    const bool transferOk = !c.Uebernommen || range.ErneutUebernehmen;
    const int end = DayNumber(c.WartEnde);
    // A missing or unreadable end date counts as open-ended, and an end on the due date itself
    // still qualifies. An end of 31.03.2024 (809727) with a due date of 01.04.2024 (809729) puts
    // the contract on the list.
    const bool endOk = end == 0 || end >= DayNumber(c.Termin);
    if (!transferOk || !endOk) {
      result.Lines << NoticeLine(c, c.Uebernommen);
      continue;
    }

    // Created per contract, so each one has the full retry time.
    TransactionRetry::TBackOff backOff(FRetryForMs);
    for (;;) {
      // Cleared on every attempt, so that a message from an earlier one cannot end up in the final
      // error.
      FFailure.clear();
      int status = db.StartTransaction();
      if (status != 0) {
        result.Error = QStringLiteral("Die Transaktion konnte nicht begonnen werden (Status %1).").arg(status);
        return result;
      }
      bool taken = false;
      status = TakeContract(c, range, result, taken);
      // The commit's status replaces the 0, so a failed commit takes the same path as a failed
      // write.
      status = status == 0 ? db.EndTransaction() : status;
      if (status == 0) {
        // Counted only after the commit; a contract that was deleted or already marked also ends
        // its transaction here, without counting.
        if (taken) ++result.Count;
        break;
      }
      if (db.InTransaction()) db.AbortTransaction();
      // A repeat begins a new transaction and reads the contract afresh, since the abort released
      // the lock and undid the writes.
      if (backOff.Again(status, [] {})) continue;
      if (status == 84 || status == 85) {
        result.Error = QStringLiteral("Der Vertrag %1.%2.%3.%4 wird an einem anderen Arbeitsplatz bearbeitet.\r\n"
                                      "Die Übernahme wurde bei diesem Vertrag beendet.")
                           .arg(c.KontoText.trimmed(), c.StOrtNr.trimmed(), c.AnlNr.trimmed(), c.VertragNr.trimmed());
      } else {
        // FFailure is empty when the commit failed, as nothing was thrown; the message then names
        // the contract and the status.
        result.Error = !FFailure.isEmpty() ? FFailure
                                           : QStringLiteral("Die Übernahme wurde beim Vertrag %1.%2.%3.%4 beendet (Status %5).")
                                                 .arg(c.KontoText.trimmed(), c.StOrtNr.trimmed(), c.AnlNr.trimmed(),
                                                      c.VertragNr.trimmed())
                                                 .arg(status);
      }
      return result;
    }
  }
  return result;
}
