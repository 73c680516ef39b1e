// The rebuild of the document heads along their position chains: each head's chain followed
// from its first element and appended to a new chain with fresh positions and links, with the
// texts, bills of material and take-off lines of each element, the project's part-payment
// entries and invoice texts, its payments and its tender layout. What no chain reaches is not
// copied. The eight files are replaced together at the end.

#include "ReorgSteps.h"

#include "BTRVKeepPosition.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "ReorgContext.h"
#include "ReorgInternal.h"
#include "ReorgTexts.h"
#include "TVAccess.h"
#include "btrapi.h"

#include <QFileInfo>

#include <algorithm>
#include <array>
#include <map>
#include <memory>

using namespace reorg;

namespace {


// The eight files of the item, in the order they are opened and replaced.
enum TDocFile { fHead, fPositions, fTexts, fRichTexts, fMaterials, fTakeOff, fPayments, fTender, fCount };
constexpr std::array<int, fCount> kFileNumbers = {17, 20, 23, 24, 22, 26, 61, 63};



// An element of the old chain as the rebuild needs it after its buffer has moved on.
struct TElement {
  int32_t Position = 0;
  QString Kind;  // "A", "B", ... (" " for an empty one)
  QString KommNr, LosNr, TitelNr, PosNr, Kennung;
};

}  // namespace

// One run of item "Rechnungen".
class TDocumentRebuild {
 public:
  explicit TDocumentRebuild(TReorgSteps& steps) : FSteps(steps), C(steps.FContext) {}

  void Run();

 private:
  bool OpenFiles();
  void CloseFiles();
  void RemoveCopies();
  // Counts a write of the copies into the current transaction of 500.
  bool Written();
  bool EndTransaction(bool commit);
  void Fail(int status) {
    if (FFailStatus == 0) FFailStatus = status;
  }

  void CopyPositionChain(int32_t firstPosition);
  void CopyPosition(const TElement& element);
  int AppendToChain(bool more);
  // Points the new chain's element at `next`, with the second control where it is open.
  int SetNextOf(int32_t element, int32_t next);
  void CopyPositionDependents(const TElement& element, const QString& kind, int32_t newPosition, TDocFile file);
  void CopyProjectRecordsOfKind(QChar kind);
  void LinkFollowers();
  void CopyPayments();
  void CopyTenderLayout();
  void ResetPositionArt();
  void PercentCorrection(TVAccess& copy);
  // The record read from the old positions file put into its copy, with 0 links.
  bool InsertCopy(TVAccess& copy, int& status);

  TReorgSteps& FSteps;
  TReorgContext& C;
  std::array<TVAccess, fCount> FOld, FNew;
  std::array<QString, fCount> FOldPaths, FCopyPaths;
  // Whether an old file holds records at all: the rebuild only reads the old files, so a file
  // empty when opened stays empty, and an element's look-ups into it are left out.
  std::array<bool, fCount> FOldHasRecords{};
  // A second control on the new positions file that mends a link written ahead, so that the
  // appending control stays on the new element (no read back).
  TVAccess FLink;
  bool FLinkOpen = false;
  QString FProject;
  int32_t FLast = 0;        // the last element appended to the new chain (0 before the first)
  int32_t FLastLinked = 0;  // the link written into it ahead (the position expected next)
  // The position the new positions file hands out next, as far as known: the engine hands
  // them out in rising order, so an element is written with its own position and its
  // successor's in one insert, and rewritten only where the engine gave another one.
  uint32_t FExpected = 0;
  std::map<int32_t, int32_t> FFollowers;  // old position of a follower -> new position of its R record
  int FPending = 0;                       // writes in the open transaction
  bool FInTransaction = false;
  int FFailStatus = 0;                    // an insert or update that failed: no file is replaced
};

bool TDocumentRebuild::OpenFiles() {
  for (int f = 0; f < fCount; ++f) {
    const int number = kFileNumbers[size_t(f)];
    FormControll->OpenTable(number, &FOld[size_t(f)]);
    FOldPaths[size_t(f)] = FOld[size_t(f)].Location();
    FCopyPaths[size_t(f)] = ReorgFiles::ReorgCopyPath(FOldPaths[size_t(f)]);
    uint32_t first = 0;
    TVAccess& old = FOld[size_t(f)];
    if (old.IsOpen()) {
      if (f == fHead) {
        // the heads keep their positions
        const int s = old.BtrOperation(B_STEP_FIRST);
        if (s == 0 || s == B_IO_ERROR) first = uint32_t(old.Position());
      } else if (f == fPositions) {
        // the new chain starts above every old position, so that an element inserted with its
        // old position number never meets one that a new element was given
        if (old.BtrOperation(B_STEP_LAST) == 0) first = uint32_t(old.Position()) + 1;
      }
    }
    if (f == fPositions) FExpected = std::max<uint32_t>(first, 1);
    if (!old.IsOpen() || !TReorgSteps::OpenReorgCopyAt(number, FNew[size_t(f)], first)) {
      C.Log(QStringLiteral("Reorganisation abgebrochen!"));
      C.Log(FCopyPaths[size_t(f)] + QStringLiteral(" kann nicht erstellt werden!"));
      return false;
    }
    FOldHasRecords[size_t(f)] = old.RecordCount() != 0 || old.Status() != 0;
    FOld[size_t(f)].ClearBuffer();
    FNew[size_t(f)].ClearBuffer();
  }
  FOld[fPositions].SetIndexNumber(0);
  const TVAccess& chain = FNew[fPositions];
  FLink.SetRefreshLocations(false);
  FLink.SetDdfPath(chain.DdfPath());
  FLink.SetTableName(chain.TableName());
  FLink.SetLocation(chain.Location());
  FLink.SetDataCodePage(chain.DataCodePage());
  FLink.SetOwnerName(chain.OwnerName());
  FLinkOpen = FLink.Open() == 0;  // without it the appending control links and reads back
  return true;
}

void TDocumentRebuild::CloseFiles() {
  if (FLinkOpen) FLink.Close();
  FLinkOpen = false;
  for (int f = 0; f < fCount; ++f) {
    FOld[size_t(f)].Close();
    FNew[size_t(f)].Close();
  }
}

void TDocumentRebuild::RemoveCopies() {
  for (const QString& path : FCopyPaths) ReorgFiles::Remove(path);
}

bool TDocumentRebuild::Written() {
  if (!FInTransaction) return true;
  if (++FPending < kRecordsPerTransaction) return true;
  FPending = 0;
  const int ended = Transaction(B_END_TRAN);
  FInTransaction = ended == 0 && Transaction(B_BEGIN_TRAN) == 0;
  if (!FInTransaction) Fail(ended != 0 ? ended : B_TRANSACTION_ERROR);
  return FInTransaction;
}

bool TDocumentRebuild::EndTransaction(bool commit) {
  if (!FInTransaction) return true;
  FInTransaction = false;
  FPending = 0;
  const int status = Transaction(commit ? B_END_TRAN : B_ABORT_TRAN);
  if (status != 0) Fail(status);
  return status == 0;
}

void TDocumentRebuild::Run() {
  C.FIncomplete = false;
  if (!OpenFiles()) {
    CloseFiles();
    return;
  }
  TVAccess& heads = FOld[fHead];
  TVAccess& headCopy = FNew[fHead];
  C.SetArt(QStringLiteral("Aufträge"));
  const int32_t count = heads.RecordCount();
  C.SetFileProgress(0, count);
  C.ShowFileLocation(FOldPaths[fHead]);
  // the copies are written in transactions of 500 records
  FInTransaction = Transaction(B_BEGIN_TRAN) == 0;
  if (!FInTransaction) Fail(B_TRANSACTION_ERROR);

  int copiedHeads = 0;
  int32_t lastPosition = 0;
  bool complete = false;
  int status = heads.BtrOperation(B_STEP_FIRST);
  while (FFailStatus == 0) {
    if (status == B_END_OF_FILE) {
      complete = true;
      break;
    }
    if (status == B_IO_ERROR || status == 54) {
      const int32_t at = heads.Position();
      if (at == 0 || at <= lastPosition) {
        Fail(status);
        break;
      }
      lastPosition = at;
      C.Log(ReorgTexts::RecordUnreadable(FOldPaths[fHead], at, status));
      C.FIncomplete = true;
      status = heads.BtrOperation(B_STEP_NEXT);
      continue;
    }
    if (status != 0) {
      Fail(status);
      break;
    }
    if (C.FAbort) break;
    lastPosition = heads.Position();
    TReorgSteps::CopyRecordBuffer(heads, headCopy);
    Set(headCopy, "Erstepos", QStringLiteral("0"));
    FProject = Trimmed(heads, "KEY");
    C.FCurrentProject = FProject;
    const int32_t first = Number(heads, "Erstepos");
    CopyTenderLayout();
    C.StepFileProgress();
    C.SetRecordText(heads.FieldValue(QStringLiteral("KEY")) + heads.FieldValue(QStringLiteral("KundenKEY")));
    C.Pump();
    if (!FProject.isEmpty()) {
      if (first == 0)
        C.Log(QStringLiteral("HINWEIS Projekt: ") + FProject +
              QStringLiteral(" Es sind keine Positionen vorhanden/Leeres Projekt (1)"));
      CopyPositionChain(first);
      // the head itself, where it stood
      TVAccess& old = FOld[fHead];
      const uint32_t wanted = uint32_t(old.Position());
      int inserted = 0;
      const btrv::TKeepPosition kept = btrv::InsertKeepingPosition(
          wanted, [&] { return headCopy.Insert(); }, [&] { return headCopy.Position(); }, [&] { return headCopy.Delete(); },
          inserted);
      if (kept != btrv::TKeepPosition::Kept) {
        Fail(kept == btrv::TKeepPosition::Failed ? inserted : B_INVALID_RECORD_ADDRESS);
        break;
      }
      ++copiedHeads;
      Written();
      if (C.FTypeReset) ResetPositionArt();
      // the copies are checked as every writer of a chain keeps them
      for (const QString& line : CheckChain(headCopy, FNew[fPositions], FProject)) {
        C.Log(QStringLiteral("FEHLER Projekt: ") + FProject + QLatin1Char(' ') + line);
        C.FIncomplete = true;
      }
    }
    status = heads.BtrOperation(B_STEP_NEXT);
  }
  EndTransaction(FFailStatus == 0 && !C.FAbort);
  C.FCurrentProject.clear();
  if (C.FAbort) {  // the copies stay on disk, the old files as they were
    CloseFiles();
    return;
  }
  if (!complete || FFailStatus != 0) {
    CloseFiles();
    RemoveCopies();
    C.Log(ReorgTexts::NotRebuilt(QStringLiteral("Projekt"), FOldPaths[fHead], copiedHeads, count, FFailStatus));
    C.SetArt(QStringLiteral(" "));
    return;
  }
  CloseFiles();
  std::vector<TReorgSteps::TReplacement> files;
  for (int f = 0; f < fCount; ++f) files.push_back({QStringLiteral("Projekt"), FOldPaths[size_t(f)], FCopyPaths[size_t(f)]});
  FSteps.ReplaceSet(files);
  C.SetArt(QStringLiteral(" "));
}

void TDocumentRebuild::CopyPositionChain(int32_t firstPosition) {
  FLast = 0;
  FLastLinked = 0;
  FFollowers.clear();
  TVAccess& old = FOld[fPositions];
  if (firstPosition != 0) {
    TChainWalker walk(old, firstPosition, FProject);
    int32_t lastOld = 0;
    while (walk.Next() && FFailStatus == 0) {
      TElement e;
      e.Position = walk.Position();
      e.Kind = Trimmed(old, "KZ");
      if (e.Kind.isEmpty()) e.Kind = QStringLiteral(" ");
      e.KommNr = old.FieldValue(QStringLiteral("KOMMNR"));
      e.LosNr = old.FieldValue(QStringLiteral("LOSNR"));
      e.TitelNr = old.FieldValue(QStringLiteral("TITELNR"));
      e.PosNr = old.FieldValue(QStringLiteral("POSNR"));
      e.Kennung = Trimmed(old, "KENNUNG");
      lastOld = e.Position;
      CopyPosition(e);
    }
    // the last element's link written ahead is taken back
    if (FLast != 0 && FLastLinked != 0 && FFailStatus == 0) {
      if (const int s = SetNextOf(FLast, 0); s != 0) Fail(s);
      FLastLinked = 0;
    }
    if (walk.End() == TChainWalker::ceCycle) {
      if (walk.BrokenAt() == lastOld) {
        // the last element points at itself: repaired in the old file as well
        old.SetPosition(lastOld);
        if (old.GetDirect() == 0) {
          Set(old, "NAECHST", QStringLiteral("0"));
          if (old.Update() == 0) Written();
        }
        C.Log(QStringLiteral("FEHLER Projekt: ") + FProject +
              QStringLiteral(" Positionskettung zeigt auf sich selbst! evtl. Positionen nicht kopiert!"));
      } else {
        C.Log(QStringLiteral("FEHLER Projekt: ") + FProject +
              QStringLiteral(" Positionskettung läuft auf ein früheres Element zurück! evtl. Positionen nicht kopiert!"));
      }
      C.FIncomplete = true;
    }
  }
  CopyProjectRecordsOfKind(QLatin1Char('Z'));
  CopyProjectRecordsOfKind(QLatin1Char('R'));
  CopyPayments();
}

void TDocumentRebuild::PercentCorrection(TVAccess& copy) {
  if (!C.FPercentCorrection || !copy.FieldValue(QStringLiteral("EM")).startsWith(QLatin1Char('%'))) return;
  for (const char* side : {"VP", "BP"}) {
    const QString number = copy.FieldValue(QStringLiteral("%1_POSNR").arg(QLatin1String(side)));
    const QStringList parts = number.split(QLatin1Char('.'));
    const QString lot = QStringLiteral("%1_LosNr").arg(QLatin1String(side));
    const QString title = QStringLiteral("%1_TitelNr").arg(QLatin1String(side));
    if (parts.size() >= 3) {
      if (parts[0].trimmed() != copy.FieldValue(lot).trimmed()) copy.SetFieldValue(lot, parts[0].trimmed());
      if (parts[1].trimmed() != copy.FieldValue(title).trimmed()) copy.SetFieldValue(title, parts[1].trimmed());
    } else if (parts.size() == 2) {
      if (parts[0].trimmed() != copy.FieldValue(title).trimmed()) copy.SetFieldValue(title, parts[0].trimmed());
    }
  }
}

void TDocumentRebuild::CopyPosition(const TElement& e) {
  TVAccess& old = FOld[fPositions];
  TVAccess& copy = FNew[fPositions];
  // whether the old chain goes on after this element (where the walk stops early, the link
  // written ahead is taken back)
  const bool more = Number(old, "NAECHST") != 0;
  TReorgSteps::CopyRecordBuffer(old, copy);
  PercentCorrection(copy);
  Set(copy, "NAECHST", QStringLiteral("0"));
  Set(copy, "SELBST", QStringLiteral("0"));
  Set(copy, "VOR", QStringLiteral("0"));
  const int status = AppendToChain(more);
  if (status != 0) {
    if (status == B_DUPLICATE_KEY_VALUE) {
      C.Log(QStringLiteral("FEHLER Projekt: ") + FProject +
            QStringLiteral(" Position schon angelegt! Positionen nicht kopiert! Reorg nicht vollständig!"));
      C.FIncomplete = true;
    } else {
      C.Log(QStringLiteral("FEHLER Projekt: ") + FProject + QStringLiteral(" Fehlercode :") + QString::number(status));
      Fail(status);
    }
    return;
  }
  C.Pump();
  const int32_t at = copy.Position();
  const QString here = QString::number(at);
  const QChar kind = e.Kind.at(0);
  const bool text = e.Kennung == QLatin1String("T");
  auto renumber = [&](bool blank) {
    Set(copy, "POSNR", TForm_Controll::JustifyKey(here, 10));
    if (blank) {
      Set(copy, "LOSNR", QStringLiteral("  "));
      Set(copy, "TITELNR", QString(10, QLatin1Char(' ')));
    }
    const int s = copy.Update();
    if (s != 0) Fail(s);
    else Written();
  };
  auto asPosition = [&] {
    for (TDocFile f : {fTexts, fRichTexts, fMaterials, fTakeOff}) CopyPositionDependents(e, e.Kind, 0, f);
  };
  if ((kind == QLatin1Char('A') || kind == QLatin1Char('V')) && text) {
    renumber(true);
    CopyPositionDependents(e, e.Kind, at, fRichTexts);
  } else if (kind == QLatin1Char('B')) {
    renumber(false);
  } else if (kind == QLatin1Char('P')) {
    asPosition();
  } else if (kind == QLatin1Char('X')) {
    if (text) {
      renumber(false);
      CopyPositionDependents(e, e.Kind, at, fRichTexts);
      CopyPositionDependents(e, e.Kind, at, fTexts);
    } else {
      asPosition();
    }
  }
}

int TDocumentRebuild::SetNextOf(int32_t element, int32_t next) {
  TVAccess& link = FLinkOpen ? FLink : FNew[fPositions];
  const int32_t standOn = FNew[fPositions].Position();
  link.SetPosition(element);
  int status = link.GetDirect();
  if (status == 0) {
    Set(link, "NAECHST", QString::number(next));
    status = link.Update();
    if (status == 0) Written();
  }
  if (!FLinkOpen) {  // the appending control goes back onto the element it stood on
    FNew[fPositions].SetPosition(standOn);
    if (const int s = FNew[fPositions].GetDirect(); status == 0) status = s;
  }
  return status;
}

int TDocumentRebuild::AppendToChain(bool more) {
  TVAccess& copy = FNew[fPositions];
  const bool first = FLast == 0;
  auto links = [more](uint32_t own) { return more && own != 0 ? int32_t(own + 1) : 0; };
  Set(copy, "VOR", QString::number(first ? 0 : FLast));
  Set(copy, "KOMMNR", ProjectKey(FProject));
  Set(copy, "SELBST", QString::number(FExpected));
  Set(copy, "NAECHST", QString::number(links(FExpected)));
  int status = copy.Insert();
  if (status != 0) return status;
  Written();
  const int32_t at = copy.Position();
  FExpected = uint32_t(at) + 1;
  if (first) Set(FNew[fHead], "Erstepos", QString::number(at));
  int32_t linked = Number(copy, "NAECHST");
  if (Number(copy, "SELBST") != at) {
    // the engine gave another position than the one expected: written again with its own
    linked = links(uint32_t(at));
    Set(copy, "SELBST", QString::number(at));
    Set(copy, "NAECHST", QString::number(linked));
    status = copy.Update();
    if (status != 0) {
      Fail(status);
      return 0;  // inserted; the failure keeps the old files
    }
    Written();
  }
  if (!first && FLastLinked != at) {
    status = SetNextOf(FLast, at);
    if (status != 0) Fail(status);
  }
  // The appending control still stands on the new element, its buffer as written.
  FLast = at;
  FLastLinked = linked;
  return 0;
}

void TDocumentRebuild::CopyPositionDependents(const TElement& e, const QString& kind, int32_t newPosition, TDocFile f) {
  if (!FOldHasRecords[size_t(f)]) return;  // nothing to find
  TVAccess& old = FOld[size_t(f)];
  TVAccess& copy = FNew[size_t(f)];
  const char* titleField = f == fMaterials || f == fTexts ? "Titel" : "TitelNr";
  const char* lineField = f == fTakeOff ? "LFDNR" : "Naechst";
  const char* lotField = f == fTakeOff ? "LOSNR" : "Losnr";
  const char* posField = f == fTakeOff ? "POSNR" : "PosNr";
  const char* projectField = f == fTakeOff ? "KOMMNR" : "KommNr";
  const QChar k = kind.isEmpty() ? QLatin1Char(' ') : kind.at(0);
  const bool avx = k == QLatin1Char('A') || k == QLatin1Char('V') || k == QLatin1Char('X');
  const bool isR = k == QLatin1Char('R');
  const bool textElement = e.Kennung == QLatin1String("T");
  old.ClearBuffer();  // the copy's buffer is cleared as each record is put into it
  old.SetIndexNumber(0);
  QString lot = TForm_Controll::LeftJustify(e.LosNr, 2);
  QString title = TForm_Controll::JustifyKey(e.TitelNr.trimmed(), 10);
  const QString position = TForm_Controll::JustifyKey(e.PosNr.trimmed(), 10);
  if ((f == fRichTexts && textElement && avx) || ((f == fTexts || f == fRichTexts) && isR)) {
    lot = QStringLiteral("  ");
    title = QString(10, QLatin1Char(' '));
  }
  Set(old, projectField, e.KommNr);
  Set(old, lotField, lot);
  Set(old, titleField, title);
  Set(old, posField, position);
  if (f == fTexts || f == fRichTexts) Set(old, "kennung", e.Kennung);
  const bool blanking = f == fRichTexts && avx && textElement;
  int line = 1;
  Set(old, lineField, QString::number(line));
  int status = old.GetEqual();
  if (status != 0 && !isR && blanking) {
    status = old.GetGreaterOrEqual();
    if (status == 0 && Trimmed(old, projectField) != e.KommNr.trimmed()) status = B_KEY_VALUE_NOT_FOUND;
  }
  auto matches = [&] {
    if (status != 0) return false;
    if (Trimmed(old, posField) != position.trimmed() || Trimmed(old, projectField) != e.KommNr.trimmed()) return false;
    if (f == fRichTexts) return true;
    return Trimmed(old, lotField) == lot.trimmed() && Trimmed(old, titleField) == title.trimmed();
  };
  int previousLine = -1;
  while (matches() && FFailStatus == 0) {
    const int readLine = Number(old, lineField);
    if (f == fRichTexts && readLine == previousLine) break;
    previousLine = readLine;
    TReorgSteps::CopyRecordBuffer(old, copy);
    if ((f == fTexts || f == fRichTexts) && newPosition != 0) {
      Set(copy, posField, TForm_Controll::JustifyKey(QString::number(newPosition), 10));
      if (blanking) {
        Set(copy, lotField, QStringLiteral("  "));
        Set(copy, titleField, QString(10, QLatin1Char(' ')));
      }
    }
    const int inserted = copy.Insert();
    if (inserted != 0) {
      Fail(inserted);
      return;
    }
    Written();
    // the next line by number: lines after the first missing number are not copied
    Set(old, lineField, QString::number(++line));
    status = old.GetEqual();
  }
}

void TDocumentRebuild::CopyProjectRecordsOfKind(QChar kind) {
  TVAccess& old = FOld[fPositions];
  TVAccess& copy = FNew[fPositions];
  old.SetIndexNumber(0);
  old.ClearBuffer();
  Set(old, "KOMMNR", ProjectKey(FProject));
  Set(old, "KZ", QString(kind));
  for (int status = old.GetGreaterOrEqual(); status == 0 && FFailStatus == 0; status = old.GetNext()) {
    if (Trimmed(old, "KOMMNR") != FProject || Trimmed(old, "KZ") != QString(kind)) break;
    if (kind == QLatin1Char('R') && Trimmed(old, "TITELNR") != QLatin1String("00000")) continue;
    const int32_t oldPosition = old.Position();
    TElement e;
    e.Position = oldPosition;
    e.Kind = QString(kind);
    e.KommNr = old.FieldValue(QStringLiteral("KOMMNR"));
    e.LosNr = old.FieldValue(QStringLiteral("LOSNR"));
    e.TitelNr = old.FieldValue(QStringLiteral("TITELNR"));
    e.PosNr = old.FieldValue(QStringLiteral("POSNR"));
    e.Kennung = Trimmed(old, "KENNUNG");
    const int32_t naechst = Number(old, "NAECHST");
    TReorgSteps::CopyRecordBuffer(old, copy);
    int inserted = copy.Insert();
    if (inserted != 0) {
      Fail(inserted);
      return;
    }
    Written();
    if (kind == QLatin1Char('Z')) continue;
    const int32_t at = copy.Position();
    Set(copy, "SELBST", QString::number(at));
    Set(copy, "POSNR", TForm_Controll::JustifyKey(QString::number(at), 10));
    inserted = copy.Update();
    if (inserted != 0) {
      Fail(inserted);
      return;
    }
    Written();
    if (naechst != 0 && !FFollowers.count(naechst)) FFollowers[naechst] = at;
    if (e.Kennung == QLatin1String("T")) {
      CopyPositionDependents(e, QStringLiteral("R"), at, fTexts);
      CopyPositionDependents(e, QStringLiteral("R"), at, fRichTexts);
    }
    // the dependents' reads moved nothing here: the walk goes on from this record
    old.SetPosition(oldPosition);
    if (old.GetDirect() != 0) break;
  }
  if (kind == QLatin1Char('R') && !FFollowers.empty()) LinkFollowers();
}

void TDocumentRebuild::LinkFollowers() {
  TVAccess& old = FOld[fPositions];
  TVAccess& copy = FNew[fPositions];
  for (const auto& [follower, head] : FFollowers) {
    if (follower == 0 || head == 0) continue;
    // the follower's own followers too: the invoice text's chain is copied whole
    int32_t previous = head;
    TChainWalker walk(old, follower, FProject);
    while (walk.Next() && FFailStatus == 0) {
      if (Trimmed(old, "KZ") == QLatin1String("R") && Trimmed(old, "TITELNR") == QLatin1String("00000")) break;
      TElement e;
      e.Position = walk.Position();
      e.Kind = QStringLiteral("R");
      e.KommNr = old.FieldValue(QStringLiteral("KOMMNR"));
      e.LosNr = old.FieldValue(QStringLiteral("LOSNR"));
      e.TitelNr = old.FieldValue(QStringLiteral("TITELNR"));
      e.PosNr = old.FieldValue(QStringLiteral("POSNR"));
      e.Kennung = Trimmed(old, "KENNUNG");
      TReorgSteps::CopyRecordBuffer(old, copy);
      Set(copy, "VOR", QStringLiteral("0"));
      Set(copy, "SELBST", QStringLiteral("0"));
      Set(copy, "POSNR", QStringLiteral("0"));
      Set(copy, "NAECHST", QStringLiteral("0"));
      int status = copy.Insert();
      if (status != 0) {
        Fail(status);
        return;
      }
      Written();
      const int32_t at = copy.Position();
      Set(copy, "VOR", QString::number(previous));
      Set(copy, "SELBST", QString::number(at));
      Set(copy, "POSNR", TForm_Controll::JustifyKey(QString::number(at), 10));
      status = copy.Update();
      if (status == 0) Written();
      if (e.Kennung == QLatin1String("T")) {
        CopyPositionDependents(e, QStringLiteral("R"), at, fTexts);
        CopyPositionDependents(e, QStringLiteral("R"), at, fRichTexts);
      }
      copy.SetPosition(previous);
      if (status == 0) status = copy.GetDirect();
      if (status == 0) {
        Set(copy, "NAECHST", QString::number(at));
        status = copy.Update();
      }
      if (status != 0) {
        Fail(status);
        return;
      }
      Written();
      previous = at;
      // the walk reads on from the follower's old record
      old.SetPosition(e.Position);
      if (old.GetDirect() != 0) break;
    }
  }
  FFollowers.clear();
}

void TDocumentRebuild::CopyPayments() {
  TVAccess& old = FOld[fPayments];
  TVAccess& copy = FNew[fPayments];
  old.SetIndexNumber(0);
  old.ClearBuffer();
  Set(old, "KommNr", ProjectKey(FProject));
  for (int status = old.GetGreaterOrEqual(); status == 0 && FFailStatus == 0; status = old.GetNext()) {
    if (Trimmed(old, "KommNr") != FProject) break;
    copy.ClearBuffer();
    for (const char* field : {"RefNr", "KommNr", "RechnNr", "Datum", "Gezahlt", "Skonto", "SkontoProz", "Brutto"})
      Set(copy, field, old.FieldValue(QString::fromLatin1(field)));
    const int inserted = copy.Insert();
    if (inserted != 0) {
      Fail(inserted);
      return;
    }
    Written();
  }
}

void TDocumentRebuild::CopyTenderLayout() {
  TVAccess& old = FOld[fTender];
  TVAccess& copy = FNew[fTender];
  old.SetIndexNumber(0);
  old.ClearBuffer();
  Set(old, "KommNr", FProject);
  if (FProject.isEmpty() || old.GetEqual() != 0) return;
  copy.ClearBuffer();
  Set(copy, "KommNr", old.FieldValue(QStringLiteral("KommNr")));
  Set(copy, "OZ", old.FieldValue(QStringLiteral("OZ")));
  for (int n = 1; n <= 7; ++n)
    for (const char* field : {"Typ", "Bez", "len", "num", "Ausrichtung"}) {
      const QString name = QString::fromLatin1(field) + QString::number(n);
      copy.SetFieldValue(name, old.FieldValue(name));
    }
  const int inserted = copy.Insert();
  if (inserted == 0) Written();
  else if (inserted != B_DUPLICATE_KEY_VALUE) Fail(inserted);  // one layout per project
}

void TDocumentRebuild::ResetPositionArt() {
  TVAccess& copy = FNew[fPositions];
  const int32_t first = Number(FNew[fHead], "Erstepos");
  if (first == 0) return;
  TChainWalker walk(copy, first, FProject);
  while (walk.Next()) {
    const QString art = Trimmed(copy, "ART");
    if (art.isEmpty() || art == QLatin1String("0")) continue;
    Set(copy, "ART", QStringLiteral("0"));
    const int status = copy.Update();
    if (status != 0) {
      Fail(status);
      return;
    }
    Written();
  }
}

void TReorgSteps::ReorgDocuments() {
  if (!FormControll) return;
  TDocumentRebuild(*this).Run();
}
