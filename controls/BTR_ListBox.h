#pragma once
// The record browser of the master-data and search windows. For key numbers 0..7 it is a paged
// window onto a data file in the order of that key (one page of records, scrolled record by
// record); for key 99 it is the result list of a word search over the search tree, filled by a
// reader thread with record access of its own while a progress bar runs.

#include <QAbstractListModel>
#include <QFont>
#include <QFrame>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <functional>

#include "BTRListLogic.h"
#include "TVAccess.h"

class QListView;
class QProgressBar;
class QScrollBar;
class QTimer;
class TBTR_ListBox;

// The lines the list shows.
class TBTRLineModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(FLines.size()); }
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  void Clear();
  void Append(const QStringList& lines);
  void SetLines(const QStringList& lines);
  void SetLine(int row, const QString& text);
  void Insert(int row, const QString& text);
  void Remove(int row);
  // A page scrolled on: its first rows go and new ones follow at the end, each as one change.
  void Scroll(int dropFront, const QStringList& appendBack);
  // A page scrolled back: new rows come first and the last ones go, each as one change.
  void ScrollBack(const QStringList& prependFront, int dropBack);
  const QStringList& Lines() const { return FLines; }

 private:
  QStringList FLines;
};

// What the reader needs to open its own record access on the list's files.
struct TBTRAccessConfig {
  bool Valid = false;
  QString TableName, DdfPath, Location, OwnerName;
  bool RefreshLocations = true;
  int CodePage = 0;
  static TBTRAccessConfig Of(const TVAccess* access);
  bool OpenInto(TVAccess& access) const;
};

// The word search's reader: FillTree on its own record access.
class TBTR_Thread : public QThread {
  Q_OBJECT
 public:
  TBTR_Thread(QChar kind, const BTRList::TWordSearch& search, const TBTRAccessConfig& main,
              const TBTRAccessConfig& longText, const TBTRAccessConfig& subKey,
              const TBTRAccessConfig& subNr, bool withLongText, QObject* parent = nullptr);
  void RequestStop() { FStop = true; }
  bool StopRequested() const { return FStop; }
  int ReturnValue = 0;

 signals:
  void Cleared();
  // Lines in reading order with their record positions and idents.
  void LinesRead(const QStringList& lines, const QVector<int32_t>& positions, const QStringList& idents);
  void ProgressStep(int value);

 protected:
  void run() override;

 private:
  void FillTree();
  QChar FKind;
  BTRList::TWordSearch FSearch;
  TBTRAccessConfig FMain, FLongText, FSubKey, FSubNr;
  bool FWithLongText;
  std::atomic<bool> FStop{false};
};

class TBTR_ListBox : public QFrame {
  Q_OBJECT
 public:
  using TGetTextEvent = std::function<void(QString& text, const QString& ident)>;

  explicit TBTR_ListBox(QWidget* parent = nullptr);
  ~TBTR_ListBox() override;

  TVAccess* BTR_Access() const { return FAccess; }
  void SetBTR_Access(TVAccess* access);
  void SetBTR_LTAccess(TVAccess* access);
  void SetBTR_SUB_Key(TVAccess* access);
  void SetBTR_SUB_Nr(TVAccess* access);

  QChar ListKind = QChar(0);
  QChar Direction = QLatin1Char('+');
  QChar KindFilter = QChar(0);
  int KeyNumber = -1;
  QString SearchKey;
  bool TechniciansOnly = false;
  bool AutoRead = false;
  int32_t CurrentPosition = 0;
  int CursorLine() const;
  bool HasFocus() const;
  bool Busy() const { return FBusy; }
  TGetTextEvent OnGetText;
  bool MultiSelect() const { return FMultiSelect; }
  void SetMultiSelect(bool on);
  // The marked record positions (multi-select), in the order they were marked.
  const BTRList::TMarks& Marks() const { return FMarks; }

  void SetSearch(QChar kindFilter, const QString& searchKey, int keyNumber);
  void ResetSearch();
  void SetFocus();
  int PageSize() const { return FPageSize; }
  QStringList LinesShown() const { return FModel->Lines(); }
  QVector<int32_t> Positions() const { return FPositions; }
  bool TreeDone() const { return FTreeDone; }

  // The word search's timer step (every second in word-search mode).
  void Timer1Timer();
  // The paging operations (also reached by keys and the scroll bar).
  void Search();
  void FillPage();
  void ScrollDown(int n);
  void ScrollUp(int n);
  void EndPage();
  void HomePage();
  void LineClicked();
  void LineChosen();
  // Stops a running reader and waits for its end.
  void StopReader();
  QListView* InnerList() const { return FList; }
  QScrollBar* ScrollBar() const { return FScroll; }

  // The position last announced by any browse list's click event.
  static int32_t LastAnnouncedPosition;

 signals:
  void OnClick();
  void OnDblClick();
  void OnKeyDown(int key, Qt::KeyboardModifiers modifiers);
  void OnMouseDown(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
  void OnMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);

 protected:
  void resizeEvent(QResizeEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;
  void focusInEvent(QFocusEvent* e) override;

 private:
  void Refresh();
  void SetTabStops();
  void EnterWordMode(bool on);
  void WriteSearchKey(const QString& key);
  int PositionOnKey();  // GE ('+') or LE ('-') on the buffer's key
  int ReadOn();         // next record in the direction
  int ReadBack();       // previous record in the direction
  // Reads on from the current record until the filter takes one; 0 or the failing status.
  int Accept(bool forward);
  TBTRLine BuildCurrent();
  TBTRLine BuildCurrent(const TFieldGetter& field);
  QString PassText(const TBTRLine& line);
  void TreeChoice();
  void AfterMove();
  void ScrollAction(int action);
  void ReaderLines(const QStringList& lines, const QVector<int32_t>& positions, const QStringList& idents);
  void RecomputePageSize();
  int RowHeight();
  // Multi-select: after an action that kept the page the page's marks are collected; after one
  // that changed it the page is re-marked from the kept positions.
  void SyncMarks(const QVector<int32_t>& pageBefore);
  void CollectMarks();
  void RemarkPage();
  // The inner list's mouse handling, after the list's own.
  void ListMousePress(QMouseEvent* e, bool doubleClick);
  void ListMouseMove(QMouseEvent* e);
  void ListMouseRelease(QMouseEvent* e);
  friend class TBTRInnerList;

  QPointer<TVAccess> FAccess, FLTAccess, FSubKey, FSubNr;
  QListView* FList;
  TBTRLineModel* FModel;
  QScrollBar* FScroll = nullptr;
  QTimer* FTimer = nullptr;
  QProgressBar* FProgress = nullptr;
  TBTR_Thread* FReader = nullptr;
  QVector<int32_t> FPositions;
  QVector<int> FTabStops;
  int FPageSize = 0;
  int FStatus = 0;
  bool FPending = false;
  bool FTreeDone = false;
  bool FBusy = false;
  bool FWordMode = false;
  bool FMultiSelect = false;
  BTRList::TMarks FMarks;
  BTRList::TDragScroll FDrag;
  QPoint FDragPoint;  // the pointer is put back here after each drag step
};
