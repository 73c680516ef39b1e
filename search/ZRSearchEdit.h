#pragma once
// The catalogue picker "Suchen": material, services, devices, outside services and wage types
// (in fragment mode also addresses) found by key or by fragment, and taken singly (pick mode),
// handed over at once (direct mode) or collected in the position container and handed over in
// one go. Other folders reach it through SearchWindows.h (ShowPageSearcher).
//
// The window moving of the outside program "KEBau" has no portable form (none under Wayland):
// MoveOutsideWindow is a hook, empty by default.

#include <QDialog>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>

#include "PageSearcherLogic.h"
#include "SearchWindows.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QTabBar;
class QTabWidget;
class QTableView;
class QTextEdit;
class QTimer;
class QToolButton;
class QHBoxLayout;
class TBTR_ListBox;
class TFormPosition;
class TFragResultList;
class TFragSearch;
class TVAccess;

class TPageSearcher : public QDialog {
  Q_OBJECT

 public:
  explicit TPageSearcher(QWidget* owner = nullptr);
  ~TPageSearcher() override;

  // ---- set by the caller before showing ----
  QChar AreaKZ;
  QChar AdrKZ;
  QChar HideTabKZ;
  bool HideDirect = false;
  bool Calculation = false;  // the calculation window's flag: no effect
  TTakeItemEvent OnTakeItem;
  void SetPickMode(bool value);

  // ---- results ----
  QChar PickedKZ;
  int PickedPosition = 0;
  QString PickedNumber;
  bool LeiNrInPosNr = false;
  int TakenCount = 0;

  // ---- state ----
  bool PickMode() const { return FPickMode; }
  bool DirectMode = false;
  bool EANMode = false;
  bool FragmentMode() const { return FFragmentMode; }
  int ContainerCount() const;

  // ---- operations (also reached by keys and buttons) ----
  void FormShow();
  // Takes the current record of the kind's control (read before).
  void TakeRecord(QChar kind);
  // Takes the highlighted line of the kind's list; nothing when it does not read.
  void TakeFromList(QChar kind);
  void AddToContainer(QChar kind, TVAccess* control);
  void DeleteContainerRow();
  void TakeItem(QChar kind, const QString& number, int position, double quantity);
  void UpdateContainerCaptions();
  void TButtonGetDataClick();
  // Return in the material or services number field while EANMode is on.
  void TakeScanned(QChar kind);
  void SwitchSearchMode(bool fragment);
  void SwitchDirect();
  void SwitchEAN();
  void SwitchPosNr();
  void SwitchDetails();
  // A window shortcut (Alt with Key); false when it does nothing.
  bool AltKey(int key);
  // Fragment mode: the tab's hits as in a click, and as in a double-click.
  void ShowHit(int row);
  void TakeHit(int row);
  void StartFragSearch();
  // Builds the fragment file of an area of the window (asks first).
  void MakeFragFile(QChar kind);

  // ---- parts, for the callers' tests ----
  QTabWidget* KeyTabs() const { return FKeyTabs; }
  QTabBar* FragTabs() const { return FFragBar; }
  int KeyTabOf(QChar kind) const { return PageSearcherLogic::TabIndexOf(kind); }
  TBTR_ListBox* List(QChar kind) const;
  QLineEdit* NumberField(QChar kind) const;
  QLineEdit* SearchField(QChar kind, int key) const;
  TVAccess* Control(QChar kind) const;
  TPositionContainer* Container() const { return FContainer; }
  QTableView* ContainerTable() const { return FTable; }
  QTextEdit* Detail() const { return FDetail; }
  QLineEdit* FragSuch() const { return FFragSuch; }
  QCheckBox* GrossKleinBox() const { return FGrossKlein; }
  TFragResultList* HitList() const { return FHits; }
  TFragSearch* FragSearch() const { return FFrag.get(); }
  QString StatusText() const;
  QString FoundText() const;
  QPushButton* CloseButton() const { return FClose; }
  QPushButton* TakeButton() const { return FTake; }
  QPushButton* DirectButton() const { return FDirect; }
  QPushButton* ModeButton() const { return FMode; }
  QPushButton* EANButton() const { return FEAN; }
  QPushButton* PosNrButton() const { return FPosNr; }
  QPushButton* DetailsButton() const { return FDetails; }
  QToolButton* MakeButton() const { return FMake; }
  // The key tab of a kind letter is offered (not hidden).
  bool KeyTabVisible(QChar kind) const;
  bool FragTabVisible(QChar kind) const;  // kinds M S G F L A, C

  static std::function<void()> MoveOutsideWindow;

 protected:
  void showEvent(QShowEvent* e) override;
  void done(int r) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  struct TArea;
  void BuildKeyPane();
  void BuildFragPane();
  void BuildButtons();
  void OpenControls();
  void OpenTreeAndTexts();
  void EnterKeyMode();
  void EnterFragMode();
  void KeyTabChanged(int index);
  void FragTabChanged(int index);
  void PlaceContainerTable(bool fragment);
  void RefreshFragTabs();
  void FieldEntered(QChar kind, int key);
  void FieldChanged(QChar kind, int key);
  bool FieldKey(QChar kind, int key, int code);
  void ShowRecord(QChar kind, TVAccess* control);
  void ClearDetail();
  void SetButtonCaptions();
  void Restore();
  QChar FragKind() const;
  // Reads and shows the hit's record; null (status set) when it no longer reads.
  TVAccess* ReadHit(int row);
  TArea* Area(QChar kind) const;
  void TableKey(int code);
  // The hourglass while a search or a transfer runs; one level only, undone at the latest on close.
  void WaitCursor(bool on);

  std::array<std::unique_ptr<TArea>, 5> FAreas;
  std::unique_ptr<TVAccess> FAdr, FLtx, FLxn, FSbk, FSbn;
  bool FTreeOpened = false;
  std::unique_ptr<TFragSearch> FFrag;
  TPositionContainer* FContainer;
  bool FPickMode = false;
  bool FFragmentMode = false;
  bool FShown = false;
  bool FTransferring = false;
  bool FWaitCursor = false;
  int FTreeTicks = 0;

  QSplitter* FSplitter;
  QStackedWidget* FModeStack;
  QTabWidget* FKeyTabs;
  QWidget* FKeyContainerPage;
  QTabBar* FFragBar;
  QStackedWidget* FFragStack;
  QWidget* FFragContainerPage;
  QWidget* FFragSearchPage;
  QTableView* FTable;
  QTextEdit* FDetail;
  QLineEdit* FFragSuch;
  QCheckBox* FGrossKlein;
  QToolButton* FMake;
  TFragResultList* FHits;
  QLabel* FStatus[3];
  QProgressBar* FMeter;
  QHBoxLayout* FButtonRow;
  QProgressBar* FTransferBar = nullptr;
  QPushButton *FClose, *FTake, *FDirect, *FMode, *FEAN, *FPosNr, *FDetails;
  QTimer* FTreeTimer;
  TFormPosition* FFormPosition;
};
