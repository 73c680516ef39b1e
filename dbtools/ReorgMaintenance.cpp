// The rebuild of the maintenance hierarchy top down (projects, their sites, installations and
// contracts: a record stays only under an existing parent, carries its project's operator,
// and a number taken twice is dropped) and of the planning files (fault-service orders and
// plan entries without a record counter are dropped, the scheduling entries emptied: the
// scheduling window builds them again).

#include "ReorgSteps.h"

#include "FormControll.h"
#include "ReorgContext.h"
#include "ReorgInternal.h"
#include "ReorgTexts.h"
#include "TVAccess.h"
#include "btrapi.h"

#include <QFileInfo>
#include <QLocale>

#include <memory>
#include <vector>

using namespace reorg;

namespace {

constexpr int kPageRecords = 64;



// A number of a record read as an integer: -1 when it is empty or no number.
int IntegerOr(const QString& text, int otherwise) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  return ok ? value : otherwise;
}

}  // namespace

// The files of an item with their copies, the transactions of 500 and the failure that keeps
// the old files.
class TMaintenanceRebuild {
 public:
  TMaintenanceRebuild(TReorgSteps& steps, std::initializer_list<int> numbers) : FSteps(steps), C(steps.FContext) {
    for (int n : numbers) FNumbers.push_back(n);
    FOld.resize(FNumbers.size());
    FNew.resize(FNumbers.size());
    for (size_t i = 0; i < FNumbers.size(); ++i) {
      FOld[i] = std::make_unique<TVAccess>();
      FNew[i] = std::make_unique<TVAccess>();
    }
  }
  ~TMaintenanceRebuild() {
    EndTransaction(false);
    Close();
  }

  // Opens every file and its copy, in order; the path of the first that fails, else empty.
  QString Open() {
    for (size_t i = 0; i < FNumbers.size(); ++i) {
      FormControll->OpenTable(FNumbers[i], FOld[i].get());
      const QString path = FOld[i]->Location();
      if (!FOld[i]->IsOpen() || !TReorgSteps::OpenReorgCopyAt(FNumbers[i], *FNew[i], 0))
        return path.isEmpty() ? QStringLiteral("?") : path;
    }
    FInTransaction = Transaction(B_BEGIN_TRAN) == 0;
    if (!FInTransaction) Fail(B_TRANSACTION_ERROR);
    return QString();
  }
  void Close() {
    for (size_t i = 0; i < FNumbers.size(); ++i) {
      FOld[i]->Close();
      FNew[i]->Close();
    }
  }
  TVAccess& Old(size_t i) { return *FOld[i]; }
  TVAccess& New(size_t i) { return *FNew[i]; }

  void Fail(int status) {
    if (FFailStatus == 0) FFailStatus = status;
  }
  int FailStatus() const { return FFailStatus; }
  // An insert into a copy: its status counted into the transaction; a failure is kept.
  bool Insert(TVAccess& copy) {
    const int status = copy.Insert();
    if (status != 0) {
      Fail(status);
      return false;
    }
    if (FInTransaction && ++FPending >= kRecordsPerTransaction) {
      FPending = 0;
      const int ended = Transaction(B_END_TRAN);
      FInTransaction = ended == 0 && Transaction(B_BEGIN_TRAN) == 0;
      if (!FInTransaction) Fail(ended != 0 ? ended : B_TRANSACTION_ERROR);
    }
    return true;
  }
  bool EndTransaction(bool commit) {
    if (!FInTransaction) return true;
    FInTransaction = false;
    const int status = Transaction(commit ? B_END_TRAN : B_ABORT_TRAN);
    if (status != 0) Fail(status);
    return status == 0;
  }

  // The old files replaced together by their copies, with the labels given.
  bool Replace(const QStringList& labels, const std::vector<size_t>& which) {
    std::vector<TReorgSteps::TReplacement> files;
    for (size_t k = 0; k < which.size(); ++k) {
      const size_t i = which[k];
      files.push_back({labels[qsizetype(k)], FOld[i]->Location(), FNew[i]->Location()});
    }
    Close();
    return FSteps.ReplaceSet(files);
  }
  void RemoveCopies() {
    std::vector<QString> paths;
    for (auto& copy : FNew) paths.push_back(copy->Location());
    Close();
    for (const QString& p : paths) ReorgFiles::Remove(p);
  }

  // The physical walk of an old file: every record handed to Each; false when the walk ended on
  // a failure (kept), true at the end of the file or when Each asks to stop.
  template <class Each>
  bool Walk(size_t i, Each&& each) {
    TVAccess& old = *FOld[i];
    int32_t last = 0;
    for (int status = old.BtrOperation(B_STEP_FIRST);; status = old.BtrOperation(B_STEP_NEXT)) {
      if (status == B_END_OF_FILE) return true;
      if (status == B_IO_ERROR || status == 54) {
        const int32_t at = old.Position();
        if (at == 0 || at <= last) {
          Fail(status);
          return false;
        }
        last = at;
        C.Log(ReorgTexts::RecordUnreadable(old.Location(), at, status));
        C.FIncomplete = true;
        continue;
      }
      if (status != 0) {
        Fail(status);
        return false;
      }
      last = old.Position();
      if (!each() || FFailStatus != 0) return FFailStatus == 0;
    }
  }

  // The records of an old file whose key 0 begins with the values set by Prepare, read in
  // batches along key 0, each shown in the control's buffer; Belongs tells the end of the
  // range. Each gets every record of it; false from Each ends the range.
  template <class Prepare, class Belongs, class Each>
  void Range(size_t i, Prepare&& prepare, Belongs&& belongs, Each&& each) {
    TVAccess& old = *FOld[i];
    old.SetIndexNumber(0);
    old.ClearBuffer();
    prepare(old);
    int status = old.GetGreaterOrEqual();
    if (status != 0 || !belongs(old)) return;
    if (!each()) return;
    std::vector<TVAccess::TPageRecord> page;
    // 0 and 22 mean that more may follow
    while (status == 0 || status == B_DATA_BUFFER_TOO_SHORT) {
      status = old.ReadPage(true, kPageRecords, page);
      if (status != 0 && status != B_DATA_BUFFER_TOO_SHORT && status != B_END_OF_FILE) {
        Fail(status);
        return;
      }
      if (page.empty() && status == B_DATA_BUFFER_TOO_SHORT) {
        // the page could not carry a record: one by one from here
        for (int s = old.GetNext(); s == 0 && belongs(old); s = old.GetNext())
          if (!each() || FFailStatus != 0) return;
        return;
      }
      // the page's records are read into the buffer one after another; the control stands
      // on the last one, from which the next page reads on
      const std::vector<TVAccess::TPageRecord> rows = page;
      for (const TVAccess::TPageRecord& row : rows) {
        old.ShowPageRecord(row);
        if (!belongs(old)) return;
        if (!each() || FFailStatus != 0) return;
      }
      if (status == B_END_OF_FILE) return;
      old.ShowPageRecord(rows.back());
    }
  }

  TReorgSteps& FSteps;
  TReorgContext& C;

 private:
  std::vector<int> FNumbers;
  std::vector<std::unique_ptr<TVAccess>> FOld, FNew;
  int FFailStatus = 0;
  int FPending = 0;
  bool FInTransaction = false;
};

namespace {

enum { mProjects, mSites, mInstallations, mContracts };

// Whether the copy holds a record with the key 0 of the copy's buffer.
bool KeyTaken(TVAccess& copy) {
  std::vector<uint8_t> buffer(copy.Buffer(), copy.Buffer() + copy.BufferCapacity());
  copy.SetIndexNumber(0);
  const bool taken = copy.GetEqual() == 0;
  copy.CopyToBuffer(buffer.data(), int(buffer.size()), 0);  // the record to insert, again
  return taken;
}

}  // namespace

void TReorgSteps::ReorgMaintenance() {
  TReorgContext& c = FContext;
  c.SetArt(QStringLiteral("Wartungsprojekte"));
  c.FIncomplete = false;
  TMaintenanceRebuild r(*this, {75, 76, 77, 78});
  if (!FormControll) return;
  const QString failed = r.Open();
  if (!failed.isEmpty()) {
    c.Log(failed + QStringLiteral(" kann nicht erstellt werden!"));
    c.ShowFileLocation(QString());
    c.SetRecordText(QString());
    c.Log(QStringLiteral("Reorganisation der Wartungsprojekte abgebrochen!"));
    if (c.Ask(ReorgTexts::TemporaryFileQuestion(QString()), TMsgDlgType::mtWarning, mbOKCancel) != mrOk) c.FAbort = true;
    return;
  }
  TVAccess& projects = r.Old(mProjects);
  c.SetFileProgress(0, projects.RecordCount());
  bool aborted = false;

  auto copySiteLevel = [&](const QString& operatorNumber, const QString& project) {
    QString lastSite;
    r.Range(
        mSites, [&](TVAccess& a) { Set(a, "Konto", project); },
        [&](TVAccess& a) { return Trimmed(a, "Konto") == project; },
        [&]() {
          TVAccess& site = r.Old(mSites);
          const QString number = site.FieldValue(QStringLiteral("StOrtNr"));
          if (number.trimmed().isEmpty() || number == lastSite) return true;
          lastSite = number;
          c.SetArt(QStringLiteral("Wartungsprojekte->Standorte"));
          c.ShowFileLocation(site.Location());
          c.SetRecordText(project + QStringLiteral("->") + number.trimmed());
          c.Pump();
          TVAccess& siteCopy = r.New(mSites);
          siteCopy.ClearBuffer();
          CopyFieldsByName(site, siteCopy);
          if (c.FAbort) {
            aborted = true;
            return false;
          }
          Set(siteCopy, "DebKonto", operatorNumber);
          if (KeyTaken(siteCopy)) return true;
          if (!r.Insert(siteCopy)) return false;
          // its installations
          QString lastInstallation;
          r.Range(
              mInstallations,
              [&](TVAccess& a) {
                Set(a, "Konto", project);
                Set(a, "StOrtNr", number);
              },
              [&](TVAccess& a) { return Trimmed(a, "Konto") == project && a.FieldValue(QStringLiteral("StOrtNr")) == number; },
              [&]() {
                TVAccess& inst = r.Old(mInstallations);
                const QString anl = inst.FieldValue(QStringLiteral("AnlNr"));
                if (anl.trimmed().isEmpty() || anl == lastInstallation) return true;
                lastInstallation = anl;
                c.SetArt(QStringLiteral("Wartungsprojekte->Standorte->Anlagen"));
                c.ShowFileLocation(inst.Location());
                c.SetRecordText(project + QStringLiteral("->") + number.trimmed() + QStringLiteral("->") + anl);
                c.Pump();
                TVAccess& instCopy = r.New(mInstallations);
                instCopy.ClearBuffer();
                CopyFieldsByName(inst, instCopy);
                Set(instCopy, "VertragWert",
                    QLocale(QLocale::German, QLocale::Germany)
                        .toString(RoundedAmount(inst.FieldValue(QStringLiteral("VertragWert"))), 'f', 2));
                if (c.FAbort) {
                  aborted = true;
                  return false;
                }
                Set(instCopy, "DebKonto", operatorNumber);
                if (KeyTaken(instCopy)) return true;
                if (!r.Insert(instCopy)) return false;
                QString lastContract;
                r.Range(
                    mContracts,
                    [&](TVAccess& a) {
                      Set(a, "Konto", project);
                      Set(a, "StOrtNr", number);
                      Set(a, "AnlNr", anl);
                    },
                    [&](TVAccess& a) {
                      return Trimmed(a, "Konto") == project && a.FieldValue(QStringLiteral("StOrtNr")) == number &&
                             a.FieldValue(QStringLiteral("AnlNr")) == anl;
                    },
                    [&]() {
                      TVAccess& contract = r.Old(mContracts);
                      const QString vertrag = contract.FieldValue(QStringLiteral("VertragNr"));
                      if (vertrag.trimmed().isEmpty() || vertrag == lastContract) return true;
                      lastContract = vertrag;
                      c.SetArt(QStringLiteral("Wartungsprojekte->Standorte->Anlagen->Verträge"));
                      c.ShowFileLocation(contract.Location());
                      c.SetRecordText(QStringList{project, number.trimmed(), anl, vertrag}.join(QStringLiteral("->")));
                      c.Pump();
                      TVAccess& contractCopy = r.New(mContracts);
                      contractCopy.ClearBuffer();
                      CopyFieldsByName(contract, contractCopy);
                      if (c.FAbort) {
                        aborted = true;
                        return false;
                      }
                      Set(contractCopy, "DebKonto", operatorNumber);
                      if (KeyTaken(contractCopy)) return true;
                      return r.Insert(contractCopy);
                    });
                return !aborted && r.FailStatus() == 0;
              });
          return !aborted && r.FailStatus() == 0;
        });
  };

  const bool walked = r.Walk(mProjects, [&]() {
    c.SetArt(QStringLiteral("Wartungsprojekte"));
    c.ShowFileLocation(projects.Location());
    const QString project = Trimmed(projects, "Konto");
    if (IntegerOr(project, 0) <= 0) return true;  // no project number: dropped with all below it
    c.SetRecordText(project);
    c.StepFileProgress();
    c.Pump();
    TVAccess& copy = r.New(mProjects);
    CopyRecordBuffer(projects, copy);
    if (!r.Insert(copy)) return false;
    if (c.FAbort) {
      aborted = true;
      return false;
    }
    copySiteLevel(Trimmed(projects, "BetreiberNr"), project);
    return !aborted && !c.FAbort;
  });
  if (aborted || c.FAbort) return;  // the copies stay on disk, the old files unchanged
  if (!walked || r.FailStatus() != 0 || !r.EndTransaction(true)) {
    const int status = r.FailStatus();
    const QString path = projects.Location();
    r.RemoveCopies();
    c.Log(ReorgTexts::NotRebuilt(QStringLiteral("Wartungsprojekte"), path, 0, 0, status));
    c.SetArt(QString());
    return;
  }
  r.Replace({QStringLiteral("Wartungsprojekte"), QStringLiteral("Standorte"), QStringLiteral("Anlagen"),
             QStringLiteral("Verträge")},
            {mProjects, mSites, mInstallations, mContracts});
  c.SetArt(QString());
}

void TReorgSteps::ReorgPlanning() {
  TReorgContext& c = FContext;
  c.SetArt(QStringLiteral("Planungsdaten"));
  c.FIncomplete = false;
  if (!FormControll) return;
  enum { pFaults, pPlan, pSchedule };
  TMaintenanceRebuild r(*this, {81, 80, 84});
  const QString failed = r.Open();
  if (!failed.isEmpty()) {
    c.Log(failed + QStringLiteral(" kann nicht erstellt werden!"));
    c.ShowFileLocation(QString());
    c.SetRecordText(QString());
    if (c.Ask(ReorgTexts::TemporaryFileQuestion(QString()), TMsgDlgType::mtWarning, mbOKCancel) != mrOk) c.FAbort = true;
    return;
  }
  c.SetFileProgress(0, r.Old(pFaults).RecordCount() + r.Old(pPlan).RecordCount());
  bool aborted = false;
  auto copyFile = [&](size_t i, const QString& art, bool testAbort) {
    TVAccess& old = r.Old(i);
    return r.Walk(i, [&]() {
      c.SetArt(art);
      c.ShowFileLocation(old.Location());
      const QString counter = Trimmed(old, "Satzzaehler");
      const QString termin = Trimmed(old, "Termin");
      c.StepFileProgress();
      c.Pump();
      if (IntegerOr(counter, -1) < 0) return true;  // no record counter: dropped
      c.SetRecordText(termin.isEmpty() ? counter : counter + QStringLiteral(" - ") + termin);
      TVAccess& copy = r.New(i);
      CopyRecordBuffer(old, copy);
      if (!r.Insert(copy)) return false;
      if (testAbort && c.FAbort) {
        aborted = true;
        return false;
      }
      return true;
    });
  };
  const bool walked = copyFile(pFaults, QStringLiteral("Störplanung"), true) && !aborted &&
                      copyFile(pPlan, QStringLiteral("Wartungsplanung"), false);
  if (aborted) return;
  if (!walked || r.FailStatus() != 0 || !r.EndTransaction(true)) {
    const int status = r.FailStatus();
    const QString path = r.Old(pFaults).Location();
    r.RemoveCopies();
    c.Log(ReorgTexts::NotRebuilt(QStringLiteral("Planungsdaten"), path, 0, 0, status));
    c.SetArt(QString());
    return;
  }
  r.Replace({QStringLiteral("Zeitplanung"), QStringLiteral("Wartungsplanung"), QStringLiteral("Störplanung")},
            {pSchedule, pPlan, pFaults});
  c.SetArt(QString());
}

