#pragma once
// The reader of the project selection's element tree: a worker (TThreadComp) that walks a
// project's position chain from ERSTEPOS along NAECHST and turns its elements into tree nodes
// (ProjectSearchLogic's TTreeBuilder).
//
// Threads: the worker has record views of its own on the files the window names (chain, lot
// and title views of KZ_LTP_1.DAT, the element texts in KZ_PXN_1.DAT and KZ_PTX_1.DAT) and its
// own text store, and reads without locks. The views are opened on the owner's thread and used
// only by the worker thread while a walk runs (one thread at a time on each). It touches no widget: nodes reach the GUI thread
// in queued batches (about 200 nodes or 50 ms, whichever comes first) in chain order, then
// Finished. A text element's two lines come from its formatted text made plain, else from its
// line text; a text without either gets no node.
//
// Stop() ends a walk at the next element; batches of a stopped or restarted walk are dropped,
// so that a new walk never sees nodes of the old one. Suspend() holds the worker before its
// next element until Resume() or Stop().

#include <QObject>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "BTR_ListBox.h"
#include "ProjectSearchLogic.h"
#include "ThreadComp.h"

class TVAccess;

struct TProjectTreeSource {
  TBTRAccessConfig Chain;   // a view of KZ_LTP_1.DAT with the position fields (POS_Table)
  TBTRAccessConfig Lot;     // LOS_Table
  TBTRAccessConfig Title;   // Titel_Table
  TBTRAccessConfig Rich;    // KZ_PXN_1.DAT; may be invalid
  TBTRAccessConfig Lines;   // KZ_PTX_1.DAT; may be invalid
};

class TProjectTreeWorker : public QObject {
  Q_OBJECT

 public:
  explicit TProjectTreeWorker(QObject* owner = nullptr);
  ~TProjectTreeWorker() override;

  // Opens the worker's own views on the files (on the calling thread, a running walk stopped
  // first); the window does it when it is shown, so that taking a project only reads. False
  // when the chain view cannot be opened.
  bool Open(const TProjectTreeSource& source);
  // Starts a walk of the project KEY (root text KEY + " " + BEZEICHN) from its ERSTEPOS;
  // a running walk is stopped first. Opens the views first when they are not open.
  void Start(const TProjectTreeSource& source, const QString& key, const QString& bezeichn, int32_t erstePos);
  void Stop();
  void Suspend();
  void Resume();
  bool Busy() const { return FBusy; }
  TThreadComp* Thread() const { return FThread; }

  // The largest batch and the longest wait before a batch is handed over.
  static constexpr int kBatchNodes = 200;
  static constexpr int kBatchMs = 50;

 signals:
  // Nodes in chain order; the first batch of a walk starts with the root (parents are indexes
  // into the whole walk's node list).
  void NodesReady(const std::vector<ProjectSearch::TTreeNode>& nodes);
  // The walk ended (read to its end, broken chain or stopped).
  void Finished();

 private:
  void Execute(TThreadComp* sender);
  void Terminating(TThreadComp* sender);

  TThreadComp* FThread;
  TProjectTreeSource FSource;
  // The walk's views: opened here, used only by the worker while a walk runs.
  std::unique_ptr<TVAccess> FChain, FLot, FTitle, FRich, FLines;
  bool FOpen = false;
  QString FKey, FBezeichn;
  int32_t FErstePos = 0;
  std::atomic<quint64> FRun{0};  // the walk whose batches count
  bool FBusy = false;
};
