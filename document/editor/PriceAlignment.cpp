#include "PriceAlignment.h"

#include <algorithm>
#include <unordered_set>

#include "DocumentRecords.h"
#include "FormControll.h"
#include "Kalk.h"
#include "LongTextStore.h"
#include "TVAccess.h"
#include "VAccessFieldBuffer.h"

namespace {

QString AlignField(const TVAccess& t, const char* name) { return t.FieldValue(QLatin1String(name)); }

// The position fields the walk reads at every element, by their numbers in the view's layout.
struct TWalkFields {
  int KommNr, LosNr, TitelNr, PosNr, Kz, Selbst, Naechst;
  explicit TWalkFields(const TVAccess& p)
      : KommNr(p.FieldNumber(QLatin1String("KOMMNR"))), LosNr(p.FieldNumber(QLatin1String("LOSNR"))),
        TitelNr(p.FieldNumber(QLatin1String("TITELNR"))), PosNr(p.FieldNumber(QLatin1String("POSNR"))),
        Kz(p.FieldNumber(QLatin1String("KZ"))), Selbst(p.FieldNumber(QLatin1String("SELBST"))),
        Naechst(p.FieldNumber(QLatin1String("NAECHST"))) {}
};

// A chain link as its text would give it, read as a number where the field is one.
int32_t LinkAt(const TVAccess& p, int number) {
  const TVAField* f = p.FieldAt(number);
  if (f && f->Type == TVAFieldType::Integer) return int32_t(TVAFieldCodec::ToDouble(*f, p.Buffer(), p.BufferCapacity()));
  return int32_t(p.FieldValue(number).trimmed().toLongLong());
}

std::vector<uint8_t> CurrentRecord(const TVAccess& t) {
  return std::vector<uint8_t>(t.Buffer(), t.Buffer() + std::max(0, t.DataLength()));
}

}  // namespace

TPriceAlignment::TPriceAlignment(TPos_Kalk& engine, const TPriceAlignmentTables& tables, int lockBias)
    : FEngine(engine), FT(tables), FLockBias(lockBias) {}

QString TPriceAlignment::BrokenChainText() { return QStringLiteral("Die Positionskette ist fehlerhaft."); }

int TPriceAlignment::ReadFirst(int32_t erstePos) {
  TVAccess& p = *FT.Position;
  p.SetPosition(erstePos);
  int status = p.GetDirect(0);
  if (status == 43) {
    p.ClearBuffer();
    p.SetIndexNumber(4);
    p.SetFieldValue(QStringLiteral("KOMMNR"),
                    TForm_Controll::LeftJustify(AlignField(*FT.Head, "KOMMNR").trimmed(), 10));
    p.SetFieldValue(QStringLiteral("SELBST"), QString::number(erstePos));
    status = p.GetEqual(FLockBias);
  }
  return status;
}

bool TPriceAlignment::AlignPosition(const QString& kommNr, const QString& losNr, const QString& titelNr,
                                    const QString& posNr) {
  TVAccess& p = *FT.Position;
  const int32_t at = p.Position();
  auto fail = [&](int status, qsizetype notesBefore) {
    TLongTextStore::AbortTransaction();
    // The engine notes the writes it tried; a failure of the record's own update is ours to note.
    if (Notes.size() == notesBefore) Notes << TPos_Kalk::NotStoredMessage(kommNr, posNr, status);
    ++Failed;
    // The buffer holds what was not written: the record is read again for its NAECHST.
    p.SetPosition(at);
    p.GetDirect(0);
    return false;
  };
  const qsizetype before = Notes.size();
  if (const int s = TLongTextStore::BeginTransaction(); s != 0) return fail(s, before);
  TVAccessFieldBuffer head(*FT.Head);
  TVAccessFieldBuffer position(p);
  const qsizetype notes = Notes.size();
  if (const int s = RefreshLevels(kommNr, losNr, titelNr, posNr); s != 0) return fail(s, notes);
  for (int level = 1; level <= 3; ++level) FEngine.CalcPositionPrice(head, position, level);
  if (const int s = p.Update(); s != 0) return fail(s, Notes.size());
  if (const int s = TLongTextStore::EndTransaction(); s != 0) {
    Notes << TPos_Kalk::NotStoredMessage(kommNr, posNr, s);
    ++Failed;
    p.SetPosition(at);
    p.GetDirect(0);
    return false;
  }
  ++Aligned;
  return true;
}

// The three levels' costs from the master files in one walk over the position's lines: no
// level's refresh reads what pricing another level writes (its own level's fields, EPREIS and
// GESAMT), so refreshing all before pricing each gives what refreshing and pricing level by
// level gives. The position itself is written once, priced, in the transaction its lines were
// written in, so a failure of that write undoes them as well.
int TPriceAlignment::RefreshLevels(const QString& kommNr, const QString& losNr, const QString& titelNr,
                                   const QString& posNr) {
  return FEngine.UpdateLevelsFromMaster(kommNr, losNr, titelNr, posNr, FT.Head, FT.Position, FT.Position, FT.Material,
                                        FT.Service, FT.Device, FT.ExternalWork, FT.WageType, FT.BillOfMaterials, 1, 3,
                                        true, true, Notes, false);
}

void TPriceAlignment::ReportAligned(TVAccess& p, const std::vector<uint8_t>& record, int32_t at) {
  p.ShowPageRecord(TVAccess::TPageRecord{at, record.data(), int(record.size())});
  if (OnAligned) OnAligned(p);
}

void TPriceAlignment::AlignInGroup(const QString& kommNr, const QString& losNr, const QString& titelNr,
                                   const QString& posNr) {
  TVAccess& p = *FT.Position;
  const int32_t at = p.Position();
  if (!FGroupOpen) {
    if (const int s = TLongTextStore::BeginTransaction(); s != 0) {
      // No group to join: the position goes alone, and notes its own failure.
      if (AlignPosition(kommNr, losNr, titelNr, posNr)) ReportAligned(p, CurrentRecord(p), at);
      return;
    }
    FGroupOpen = true;
    FGroupNotes = Notes.size();
    FGroupStart = std::chrono::steady_clock::now();
    // The group reads each article once: what it read stands for its whole transaction.
    FEngine.KeepMasterReads(true);
  }
  TVAccessFieldBuffer head(*FT.Head);
  TVAccessFieldBuffer position(p);
  int status = RefreshLevels(kommNr, losNr, titelNr, posNr);
  if (status == 0)
    for (int level = 1; level <= 3; ++level) FEngine.CalcPositionPrice(head, position, level);
  if (status == 0) status = p.Update();
  if (status == 0) {
    FPending.push_back(TPending{at, kommNr, losNr, titelNr, posNr, CurrentRecord(p)});
    return;
  }
  // The abort takes the group's earlier positions along: they wrote well, so they go again in
  // a group of their own, and this one alone, where it notes its failure.
  TLongTextStore::AbortTransaction();
  FGroupOpen = false;
  FEngine.KeepMasterReads(false);
  std::vector<TPending> lost = std::move(FPending);
  FPending.clear();
  RedoGrouped(lost);
  std::vector<TPending> failing{TPending{at, kommNr, losNr, titelNr, posNr, {}}};
  FGroupNotes = Notes.size();
  RedoAlone(failing);
}

void TPriceAlignment::RedoGrouped(std::vector<TPending>& lost) {
  if (lost.empty()) {
    Notes.resize(FGroupNotes);
    return;
  }
  TVAccess& p = *FT.Position;
  Notes.resize(FGroupNotes);
  if (TLongTextStore::BeginTransaction() != 0) {
    RedoAlone(lost);
    return;
  }
  FEngine.KeepMasterReads(true);
  for (TPending& e : lost) {
    p.SetPosition(e.At);
    int status = p.GetDirect(0);
    if (status == 0) {
      TVAccessFieldBuffer head(*FT.Head);
      TVAccessFieldBuffer position(p);
      status = RefreshLevels(e.KommNr, e.LosNr, e.TitelNr, e.PosNr);
      if (status == 0)
        for (int level = 1; level <= 3; ++level) FEngine.CalcPositionPrice(head, position, level);
      if (status == 0) status = p.Update();
    }
    if (status != 0) {
      // Something changed since (another workstation took one of them): each goes alone.
      TLongTextStore::AbortTransaction();
      FEngine.KeepMasterReads(false);
      RedoAlone(lost);
      return;
    }
    e.Record = CurrentRecord(p);
  }
  FEngine.KeepMasterReads(false);
  if (TLongTextStore::EndTransaction() != 0) {
    RedoAlone(lost);
    return;
  }
  Aligned += int(lost.size());
  for (const TPending& e : lost) ReportAligned(p, e.Record, e.At);
}

void TPriceAlignment::RedoAlone(std::vector<TPending>& lost) {
  TVAccess& p = *FT.Position;
  Notes.resize(FGroupNotes);
  for (const TPending& e : lost) {
    p.SetPosition(e.At);
    if (const int s = p.GetDirect(0); s != 0) {
      Notes << TPos_Kalk::NotStoredMessage(e.KommNr, e.PosNr, s);
      ++Failed;
      continue;
    }
    if (AlignPosition(e.KommNr, e.LosNr, e.TitelNr, e.PosNr)) ReportAligned(p, CurrentRecord(p), e.At);
  }
}

void TPriceAlignment::CommitGroup() {
  if (!FGroupOpen) return;
  FGroupOpen = false;
  FEngine.KeepMasterReads(false);
  TVAccess& p = *FT.Position;
  const int32_t here = p.Position();
  const std::vector<uint8_t> current = CurrentRecord(p);
  std::vector<TPending> group = std::move(FPending);
  FPending.clear();
  if (TLongTextStore::EndTransaction() == 0) {
    Aligned += int(group.size());
    for (const TPending& e : group) ReportAligned(p, e.Record, e.At);
  } else {
    RedoAlone(group);
  }
  p.ShowPageRecord(TVAccess::TPageRecord{here, current.data(), int(current.size())});
}

int TPriceAlignment::Run() {
  Notes.clear();
  Aligned = Failed = 0;
  ChainBroken = false;
  if (!FT.Head || !FT.Position) return 0;
  auto erstePos = int32_t(AlignField(*FT.Head, "ERSTEPOS").trimmed().toLongLong());
  if (erstePos == 0) return 0;
  TVAccess& p = *FT.Position;
  // From the chain's true first element: a head left stale by an insert in front of it would
  // leave the positions before it unpriced.
  erstePos = FindFirstElement(*FT.Head, p, AlignField(*FT.Head, "KEY"));
  if (erstePos == 0) return 0;
  std::unordered_set<int32_t> met;
  const TWalkFields f(p);
  int status = ReadFirst(erstePos);
  while (status == 0) {
    if (OnStep) OnStep();
    const int32_t here = p.Position();
    met.insert(here);
    // Texts without their padding: every use trims them.
    const QString kommNr = p.FieldText(f.KommNr), losNr = p.FieldText(f.LosNr), titelNr = p.FieldText(f.TitelNr),
                  posNr = p.FieldText(f.PosNr);
    QString kz = p.FieldText(f.Kz).trimmed();
    if (kz.isEmpty()) kz = QStringLiteral(" ");
    if (kz == QLatin1String("P")) AlignInGroup(kommNr, losNr, titelNr, posNr);
    const int32_t selbst = LinkAt(p, f.Selbst);
    const int32_t naechst = LinkAt(p, f.Naechst);
    if (FGroupOpen && (int(FPending.size()) >= kGroupPositions ||
                       std::chrono::steady_clock::now() - FGroupStart >= std::chrono::milliseconds(kGroupMs)))
      CommitGroup();
    if (!FGroupOpen && OnPause) OnPause();
    if (naechst == 0 || naechst == selbst || naechst == here) break;
    if (met.count(naechst) != 0) {
      ChainBroken = true;
      Notes << BrokenChainText();
      break;
    }
    p.SetPosition(naechst);
    status = p.GetDirect(0);
  }
  CommitGroup();
  // A master record missing on all three levels is one note.
  Notes.removeDuplicates();
  return Aligned;
}
