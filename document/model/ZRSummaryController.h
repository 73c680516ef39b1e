#pragma once
// The summary thread of the calculation window: sums the calculation figures of a document's
// positions, walking the chain of KZ_LTP_1.DAT from a start element along NAECHST.
//
// Per cost type t (rows 1..5; row 6 the fixed-price positions, row 7 the percentage positions
// with a fixed price) and price level l (columns 1..3): net cost, value with factors, value with
// factors and multipliers, margin; the working time per level; and the net cost and value of the
// positions in the lot, and in the lot and title, of the record the window stands on. Only
// positions with STATDR 0, 2, 4, 5 or 6 and NACHTRAG "False" count.
//
// Guarantees and caveats
// - The walk runs on a worker thread (TThreadComp) with its own position block on the file, so
//   the window's record-access control is only read, on the GUI thread, in Init and Start.
// - The walk ends at NAECHST 0, at the first failed read and at a position met before: a broken
//   chain never walks forever. An unreadable start gives all tables 0.
// - Start while a run is going stops that run between two engine calls and begins afresh; the
//   stopped run reports nothing, so every Start ends in exactly one OnTerminate with the result
//   of a whole walk.
// - OnTerminate runs on the GUI thread after the walk has ended; the tables are written only by
//   the walk and may be read there and after it.
// - Row 7 of Margin is the value of the level's percentage positions less the sum of their net
//   costs times their quantities (for one position: its value less its net cost times its
//   quantity).

#include "ThreadComp.h"

#include <QObject>
#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

class TVAccess;

class TZRSummaryController : public QObject {
  Q_OBJECT

 public:
  using TTable = std::array<std::array<double, 4>, 8>;  // [1..7][1..3]; index 0 unused
  using TLevels = std::array<double, 4>;                // [1..3]

  explicit TZRSummaryController(QObject* owner = nullptr);
  ~TZRSummaryController() override;

  // Binds the window's control on KZ_LTP_1.DAT (POS_Table) and the start element. The control
  // stays the window's; the walk opens the same file through its own position block.
  void Init(TVAccess* table, int32_t startPos);
  // Begins a run (a running one is stopped first, see above). Lot and title of the control's
  // current record are noted here.
  void Start();
  // Whether a run is going.
  bool Running() const;
  void SetPriority(TThreadPriority priority) { FThread.SetThreadPriority(priority); }

  // Input, filled by the caller before Start; not touched by a run.
  TTable Multiplier{};

  // Results, cleared at the start of every run.
  TTable NetCost{}, Value{}, FactorValue{}, Margin{};
  TLevels WorkTime{}, LotNet{}, TitleNet{}, LotValue{}, TitleValue{};

  // GUI thread, once per Start, after the walk has ended.
  std::function<void(TZRSummaryController* sender)> OnTerminate;

 private:
  void Run();  // worker thread
  void StopRun();
  void Clear();

  TThreadComp FThread;
  TVAccess* FTable = nullptr;
  std::unique_ptr<TVAccess> FOwn;  // the walk's own position block
  int32_t FStart = 0;
  QByteArray FLot, FTitle;         // LOSNR and TITELNR of the window's record, as stored
  std::atomic<bool> FStop{false};
  bool FDiscardEnd = false;        // the ending run was stopped: it reports nothing
};
