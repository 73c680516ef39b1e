#pragma once
// "Dokumenten-Editor": the MDI window in which one project document is opened and shown as
// printed pages, built band by band from the layout thread's entries. Only the shown page
// exists; paging builds the next one from its entries and frees the old one.
//
// Waits. Every wait (the page wait, the pass wait, the wait for a selected position) runs a
// local event loop that ends on the 250 ms tick or on the layout thread's end of pass,
// whichever comes first; nothing sleeps on the GUI thread. While a wait runs (busy depth > 0):
// - a command started from the window does nothing;
// - closing the window hides it, stops the layout pass and defers the real close until the
//   outermost wait has returned; every wait then answers false and its caller stops.
//
// Commands other parts of the editor build are reached through TPageEditor::Slots(): a button
// whose slot is empty stays disabled.
//
// Files: PageEdit.cpp (window, toolbars, timers, closing), PageEditorPages.cpp (page stages,
// paging, band access), PageEditorOpen.cpp (selection, opening, document choice, head store,
// invoice-number check).

#include <QElapsedTimer>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "DocumentRecords.h"
#include "EditorCalls.h"  // insert, delete and new document: the planning hand-over
#include "ZRWorkPage.h"  // callers reach the work page through WorkPage()

class QLabel;
class QMenu;
class QProgressBar;
class QScrollArea;
class QSpinBox;
class QComboBox;
class QSplitter;
class QTimer;
class QToolButton;
class QTreeView;
class TPositionTreeModel;
namespace btrv {
class TBTRVTable;
}
class TFormPosition;
class TElementTextMeasurer;
class TRichEditMeasurer;
class TVAccess;
class TZRCustomBand;
class TZRCustomPage;
class TZRFormController;
class TZRPageSizeController;
class TZRPositionContr;
class TZRPositionController;
class TZRStreamController;
struct TLayoutEntry;
// The page view's declarations.
class QWheelEvent;
class TZRPosBand;
class TZRLosBand;
class TZRTitelBand;
struct TPosImpCall;
class TBomImportRun;
struct TBomImportLine;
// The hand-offs' declarations.
class TTakeoffWindow;
struct TKalkulationCall;
struct TDocOwner;

class TPageEditor : public QWidget {
  Q_OBJECT

 public:
  // Handlers built by the other parts of the editor. Each gets the editor; an empty slot leaves
  // its button disabled.
  struct Commands {
    using TCommand = std::function<void(TPageEditor& editor)>;
    TCommand Neuanlegen;       // "Ne&u"
    TCommand Speichern;        // "&Schließen" (save and close the document)
    TCommand Drucken;          // "Aus&gabe"
    TCommand ZoomPageSize, ZoomBigSize;
    TCommand ZoomWorkSize;     // "Seite aktualisieren (F5)"
    TCommand Explorer, ExplorerWert, Projekt, Doc, LastDoc;
    TCommand Position, Titel, Los, DelOK, Picture, ZWSumme, Summe, AbTextZw;
    TCommand ShortLong, Font, Bold, Italic, Underline, FontButton, SetRTTextFont;
    TCommand Stkl, Kalk, Aufmass, Search, Copy, Renumber, PosImport, KalkAbgleich, Page;
    TCommand Vortext, Zwischentext, Rechnungstext, Abschlusstext;
    // Shows the page and band of a record position; true when found.
    std::function<bool(TPageEditor& editor, int32_t recordPosition)> GoToRecord;
    // Saves and closes the open document (from closing the window).
    TCommand CloseDocument;
    // The end of every layout pass (after the editor's own steps).
    TCommand LayoutFinished;
    // After opening: the head marks of the customer.
    TCommand ShowHeadMarks;
  };
  static Commands& Slots();

  explicit TPageEditor(QWidget* parent = nullptr);
  ~TPageEditor() override;

  // ---- entry points ----
  void SetWartungMode(bool on);
  bool WartungMode() const { return FWartungMode; }
  QString GetProjectKey() const { return SelectedKey; }

  // ---- state the design rests on ----
  QString ProjectKey, SelectedKey;
  int32_t SelectedHeadPosition = 0, SelectedPosition = 0;
  TDocType DocType = dtAngebot;
  int32_t PartNumber = 0;
  int32_t WantedPage = 1;
  int16_t BandCount = 0;
  int16_t FocusDirection = 1;
  bool PageReady = false, RelayoutPending = false, Closing = false, WindowClosing = false;
  bool CloseWhenCancelled = true, NewDocument = false, FirstPageGuard = false;
  int LockBias = 200;
  bool ExplorerShown = false, ExplorerValues = false;
  int32_t FirstWidth = 0, SplitterPos = 0;
  bool DocumentOpen() const { return FDocumentOpen; }

  // ---- page stages ----
  // Each wait answers false when the window is closing: the caller stops.
  bool PageOK();
  bool PageOKTerminate();
  void MakePage(int32_t pageNo, bool restart);
  void BuiltPositions(int32_t pageNo);
  void BuiltPosition(const TLayoutEntry& entry, int& bandNo);
  // The page build's progress bar: shown from 0, each step counted, the bar itself moved at
  // most every kPageProgressInterval ms (it repaints at once on every change).
  void StartPageProgress();
  void StepPageProgress(int step);
  // What every band the editor builds is hooked to: re-layout, keys, copy events, toolbar states.
  void WireBand(TZRCustomBand* band);
  void Relayout();
  int LastPage();
  void SetupMeasureEdit();

  // ---- paging ----
  void TButtonFirstPageClick();
  void TButtonNextClick();
  void TButtonPrevClick();
  void TButtonLastPageClick();

  // ---- band access ----
  TZRCustomBand* GetBand(int n) const;
  int GetActiveBandNr() const;
  TZRCustomBand* GetActiveBand(bool force);
  void SetActiveBand(int n);
  void SetActiveBandOfs(int32_t recordPosition);
  void CalcBands();
  void RecalcSubtotals();
  bool GetAdressBand() const;
  bool CheckBand() const;
  TZRCustomPage* CurrentPage() const;

  // ---- opening ----
  void TButtonBearbeitenClick();
  void OpenProject();
  void GetAuswahl();
  // The head's fields written and the head re-read with the lock; the engine status (0 saved,
  // the failure shown).
  int StoreHead();
  // The head's fields a store writes (printed state, justified key, manual numbering); the key.
  QString PrepareHeadForStore();
  // A new document's head inserted inside its first element's chain transaction, and what
  // follows once that transaction committed.
  int InsertHeadWithFirstElement();
  void HeadStoredWithFirstElement();
  void HookInvoiceNumber();
  void InvoiceNumberEnter();
  void InvoiceNumberExit();
  void UnhookInvoiceNumber() {}
  // Closes the open document without saving: releases the head's lock, stops the pass and
  // returns to the start toolbar (also the fallback when no close command is set).
  void DropDocument();

  // ---- toolbars ----
  void changeToolbar(int kind);
  void EnableLeftToolbar(bool enabled);
  void ReduceLeftToolbar();
  void EnlageLeftToolbar();
  void EnableFontButtons(bool enabled);
  int ToolbarKind() const { return FToolbarKind; }

  // ---- components ----
  TVAccess *FKT_Erf = nullptr, *POSLOS_Erf = nullptr, *POSTITEL = nullptr, *Ttl_Erf = nullptr, *POS_Erf = nullptr,
           *POSTXT_Erf = nullptr, *Zahl_Erf = nullptr, *ThreadPOS = nullptr, *ThreadTTL = nullptr,
           *ThreadLOS = nullptr, *ThreadPIC = nullptr, *ThreadPTX = nullptr, *ThreadRTF = nullptr, *PTX_ERF = nullptr,
           *POSTXTRTF = nullptr, *LTXT_Erf = nullptr, *LTXTN_Erf = nullptr, *DTX_MPos = nullptr, *PMA_Erf = nullptr,
           *POSMAS_Erf = nullptr, *KRE_Erf = nullptr, *rADR = nullptr, *TMP_ERF = nullptr;
  TZRPositionController* LayoutThread() const { return FLayoutThread.get(); }
  TZRStreamController* LayoutStream() const { return FLayoutStream.get(); }
  TZRFormController* FormController() const { return FForm; }
  TZRPageSizeController* PageSizeController() const { return FPageSize; }
  TZRPositionContr* PositionContr() const { return FPositionContr.get(); }
  TZRWorkPage* WorkPage() const { return ZRWorkPage1; }
  TTextForm* TextForm() const { return FTextForm; }
  QScrollArea* ScrollBox() const { return FScrollBox; }
  QWidget* BandDock() const { return FBandDock; }

  // Buttons by their names.
  QToolButton *TButtonBearbeiten = nullptr, *TButtonNeuanlegen = nullptr, *TButtonSpeichern = nullptr,
              *TButtonDrucken = nullptr, *TButtonBeenden = nullptr, *TButtonNichtSpeichern = nullptr,
              *ZoomPageSize = nullptr, *ZoomBigSize = nullptr, *ZoomWorkSize = nullptr, *TButtonExplorer = nullptr,
              *TButtonExplorerWert = nullptr, *TButtonProjekt = nullptr, *TButtonDoc = nullptr,
              *TButtonLastDoc = nullptr, *TButtonPosition = nullptr, *TButtonTitel = nullptr, *TButtonLos = nullptr,
              *TButtonText = nullptr, *TButtonNext = nullptr, *TButtonPrev = nullptr, *TButtonFirstPage = nullptr,
              *TButtonLastPage = nullptr, *TButtonDel = nullptr, *TButtonPicture = nullptr, *TButtonZWSumme = nullptr,
              *TButtonSumme = nullptr, *TButtonAbTextZw = nullptr, *TButtonShortLong = nullptr,
              *TButtonFont = nullptr, *BoldButton = nullptr, *ItalicButton = nullptr, *UnderlineButton = nullptr,
              *FontButton = nullptr, *TButtonStkl = nullptr, *TButtonKalk = nullptr, *TButtonAufmass = nullptr,
              *TButtonSearch = nullptr, *TButtonCopy = nullptr, *TButtonRenumber = nullptr, *butPosImport = nullptr,
              *TButtonKalkAbgleich = nullptr, *TButtonPage = nullptr;
  QMenu *PopupText = nullptr, *TPopupDel = nullptr, *PopupLastDoc = nullptr;
  QAction *miVortext = nullptr, *miZwischentext = nullptr, *miRechnungstext = nullptr, *miAbschlusstext = nullptr;
  QSpinBox *SpinEdit1 = nullptr, *ActPageCount = nullptr;
  QComboBox* PaperSize = nullptr;
  QTimer *Timer_PageOK = nullptr, *TimerLoopTerminate = nullptr, *LastPageTimer = nullptr, *Timer_PosButton = nullptr,
         *TimerKTLT = nullptr, *TimerWheel = nullptr;

  // ---- insert, delete and new document (PageEditorInsert.cpp, PageEditorDelete.cpp,
  // PageEditorNew.cpp) ----
  // Fills the insert, delete and new-document slots of Slots().
  static void InstallEditCommands();
  // Text kinds: 'V' pre-text, 'X' position text, 'A' closing text; fromClipboard: the closing
  // text taken from the clipboard ("Abschlußtext" button).
  void TButtonTextClick(QChar letter, bool fromClipboard = false);
  void TButtonLosClick();
  void TButtonTitelClick();
  void TButtonPositionClick();
  void TButtonPictureClick();
  void TButtonZWSummeClick();
  // fromButton: the "Summe" button (asks for the invoice text and focuses the new band).
  void TButtonSummeClick(bool fromButton = true);
  void TButtonDelOKClick();
  void TButtonNeuanlegenClick();
  void AddPosHeadBand(int bandNo);
  bool FindLotInsertPoint(QChar letter, bool atStart, int32_t& position);
  bool InAlternativeTitle(int32_t position);
  bool ResetAlternativeTitle(int32_t position);
  void PositionPriced(int32_t position);
  void InsertDeviceArticles();
  void LoadTextTemplate(QChar letter, const QString& name);
  // The planning's presets for a new maintenance invoice (set before "Ne&u" runs).
  TMaintenanceInvoiceData Plan;
  // The band the last insert command made (null when it made none).
  TZRCustomBand* LastInsertedBand() const;

 private:
  // The steps of the delete command (PageEditorDelete.cpp).
  struct TDeleteRun;
  struct TKeptPositionsTitle {
    bool Collision = false;  // a position would meet one of the same number
    QString NewTitle;        // the title number the positions take
  };
  void FinishDelete(bool autoBefore);
  int WriteHeadAfterDelete(const TDeleteRun& d);
  void DropDeletedBand(TDeleteRun& d);
  void DeleteLot(TZRLosBand* lot, TDeleteRun& d);
  void DeleteTitle(TZRTitelBand* title, TDeleteRun& d);
  int DeleteTitleAndPositions(TZRTitelBand* title, int32_t titleNext, const TDeleteRun& d);
  TKeptPositionsTitle KeptPositionsTitle(int32_t titleVor, int32_t titleNext);
  int DeleteTitleKeepPositions(TZRTitelBand* title, int32_t titleNext, const QString& newTitle, const TDeleteRun& d);
  void DeleteElement(TDeleteRun& d);
  int DeleteElementRecords(TDeleteRun& d, bool renumber);
  enum class TInsertKind { Lot, Title, Position };
  void InsertElement(TInsertKind kind);
  // The steps of InsertElement (PageEditorInsert.cpp): where the new band goes (Again: the
  // insert starts over from the band now active), the band, and its storing.
  struct TInsertRun;
  enum class TInsertStep { Go, Stop, Again };
  TInsertStep AnchorBelowAddress(TInsertRun& r);
  TInsertStep AnchorAfterBand(TInsertRun& r);
  bool InsertTakesFollowers(TInsertRun& r, int32_t successor);
  TInsertStep AnchorOnEmptyPage(TInsertRun& r);
  TZRCustomBand* MakeInsertedBand(const TInsertRun& r);
  void StoreInsertedBand(const TInsertRun& r, QPointer<TZRCustomBand>& fresh);
  void StoreInsertedBandOnNewPage(const TInsertRun& r, QPointer<TZRCustomBand>& fresh);
  // The steps of TButtonTextClick (PageEditorInsert.cpp).
  struct TTextInsertRun;
  bool ClosingTextFromClipboard(QStringList& lines);
  bool PrepareTextInsert(TTextInsertRun& r);
  void TakeBandAnchor(TZRCustomBand* b);
  void TakeAddressAnchor();
  bool AnchorText(TTextInsertRun& r);
  bool GoToLastPage();
  bool GoToFirstPage();
  bool AnchorClosingText(TTextInsertRun& r);
  bool AnchorPreText(TTextInsertRun& r);
  void PlaceTextBand(TTextInsertRun& r);
  bool InsertPreamble();
  void InsertEpilogue();
  void PlaceNewBand(TZRCustomBand* band, int top);
  void LeaveBand(TZRCustomBand* band);
  void FocusNewPosition(int32_t recordPosition);
  void MoveOnAfterInsert(bool lastPage, int32_t recordPosition);
  void NewBandSaved();
  void ReleaseNewHeadNumber();
  bool StoreExtendedAddress();
  QString TemplateFile(const QString& name) const;
  QPointer<TZRCustomBand> FLastInserted;
  QString FReservedKey;
  bool FInsertRunning = false;

 public:
  // ---- copying, pasting and numbering (PageEditorClipboard.cpp, PageEditorTitles.cpp) ----
  // The bands' clipboard event and the copy command: 0 copy the marked positions, 1 paste, 2 copy
  // the project selection's elements.
  void ClipboardAction(QObject* sender, uint16_t transMode);
  void CopyMarkedPositions();
  void PastePositions();
  void CopyPositions();
  void SetAlternativeTitle(QObject* sender, int32_t recordPosition, bool on);
  void SetTitleSupplement(QObject* sender, int32_t recordPosition, bool on);
  void TButtonRenumberClick();
  bool AutoNumbering() const;
  // Routes a built band's clipboard and title-menu events to the editor.
  void RouteCopyEvents(TZRCustomBand* band);
  bool Pasting = false;

  // ---- test and hand-over hooks ----
  // Runs before every tick's readiness check (a test slows the wait with it).
  std::function<void()> OnWaitTick;
  // Busy depth of the running waits.
  int BusyDepth() const { return FBusy; }
  // Replaces the measuring edit for the layout thread (not owned; null: the editor's own).
  TElementTextMeasurer* MeasurerOverride = nullptr;

  // ---- page view, master-data positions, imports and search (PageEditorView.cpp,
  // PageEditorMaster.cpp, PageEditorSearch.cpp; RegisterPageViewCommands fills their slots) ----
  static void RegisterPageViewCommands();
  bool ZoomedView = false;
  int WheelDelta = 0;
  // The shift state of the last key event (the key handling and the wheel set it).
  Qt::KeyboardModifiers LastShiftState = Qt::NoModifier;
  int32_t LastInsertedPosition = 0;
  int ActiveBandNumber = 0;
  bool TreeReloadPending = false;
  void ZoomWorkSizeClick();
  void ZoomBigSizeClick();
  void ZoomPageSizeClick();
  void AdjustSplitter();
  void TButtonPageClick();
  void TimerWheelTimer();
  void FormActivate();
  // The login's read-only flag of the document editor.
  static bool ReadOnlyUser();
  bool GotoPosition(int32_t recordPosition);
  // closingPart: "Abschlußtext", else "Rechnungstext".
  void miRechnungstextClick(bool closingPart);
  bool FocusFreeTextBand(bool closingPart);
  void SearchOrImportPositions(QChar mode);
  void TButtonCopyClick();
  void ServiceSearch(const QString& account);
  void TButtonPositionMouseDown();
  // The band's OnActive/OnDeActive toolbar states.
  void AttachBandStates(TZRCustomBand* band);
  // Tests: receives the wheel's key instead of the focused control.
  std::function<void(int key)> WheelKeyHook;
  // Positions from master data and imports (PageEditorMaster.cpp, BomImportRun.cpp).
  int LastLookupStatus = 0;
  // A catalogue table (6, 9, 13, 14, 15, 12), opened on first use and kept open; null when it
  // cannot be opened.
  TVAccess* MasterTable(int file);
  QList<TVAccess*> FMasterTables;
  void FillPositionFromMaster(TZRPosBand* band, QChar kind, const QString& konto, const QString& em,
                              const QString& text1, const QString& text2, const QString& kontoVLA,
                              const QString& rtfText, double quantity, double netPrice, double salesPrice,
                              double time, int32_t recPos, bool takeServiceNumber, bool keepTexts);
  // 0 copied (or nothing to copy), else the engine status (reported).
  int CopyServiceBom(QChar kind, const QString& konto);
  void InsertFoundArticle(QObject* sender, int callType, const QString& posNumber, QChar kind,
                          const QString& konto, const QString& em, const QString& text1, const QString& text2,
                          const QString& kontoVLA, const QString& rtfText, double quantity, double netPrice,
                          double salesPrice, double time, int32_t recPos, bool takeServiceNumber, bool keepTexts);
  void SearcherTransfer(QObject* sender, QChar kind, const QString& konto, const QString& em, const QString& text1,
                        double quantity, int32_t recPos, bool takeServiceNumber);
  void FillActivePosition(QChar kind, int32_t recPos, bool takeServiceNumber);
  // Call types 1-3 of the article callback (BomImportRun.h).
  void RunBomImport(QObject* sender, int callType, const TBomImportLine& line);
  void ImportElement(const QString& kindText, const QString& konto, const QString& text, double quantity,
                     double time);
  // The copy from another document into a place (the copy's own command sets it).
  static std::function<void(TPageEditor& editor, TZRCustomBand* place)>& CopyPositionsHook();
  // The open import window's call (its flags are set per callback), and the running
  // bill-of-materials run (call types 1-3); both null outside.
  TPosImpCall* PosImport = nullptr;
  TBomImportRun* BomRun = nullptr;

 signals:
  // The layout thread began a page or ended a pass, or the window began closing: every wait
  // checks again.
  void LayoutProgressed();

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  // The page view's wheel (PageEditorView.cpp).
  void wheelEvent(QWheelEvent* event) override;

 private:
  void FormCreate();
  void BuildControls();
  void OpenTables();
  void CloseTables();
  void FormDestroy();
  void RunSlot(const Commands::TCommand& slot);
  void UpdateSlotButtons();
  void SetBandControlsEnabled(bool enabled);
  void LastPageTimerTimer();
  void LayoutFinished();
  // Runs the loop until ready() holds or the window is closing; false when closing.
  bool Wait(QTimer* tick, const std::function<bool()>& ready);
  void ClampToLaidOut();
  bool PagingAllowed();
  void BeginPaging();
  void EndPaging();
  void FinishDeferredClose();
  void ShowFirstPageFocus();
  int32_t HeadErstePos() const;
  int GetDirectPos(TVAccess* control, int32_t position);
  void LoadFormFor(int formKind, bool& loaded);
  // Sizes the work page to the loaded form's printable width at the current zoom.
  void FitWorkPageToForm();
  void TakePartPaymentData();
  void SetDocumentOpen(bool open);
  // The page view's handlers on the scroll box, the window's activation and the pass's end.
  void InstallViewHandlers();
  void ApplyBandStateChanges(const std::vector<std::pair<QString, bool>>& changes);
  void ApplyReadOnlyState();

  bool FWartungMode = false;
  bool FDocumentOpen = false;
  bool FCloseDeferred = false;
  bool FCreated = false;
  int FToolbarKind = -1;
  int FBusy = 0;
  bool FGrandTotalFlag = true;
  QString FRememberedInvoiceNumber;
  std::vector<std::unique_ptr<TVAccess>> FTables;

  std::unique_ptr<TZRPositionContr> FPositionContr;
  std::unique_ptr<TZRStreamController> FLayoutStream;
  std::unique_ptr<TZRPositionController> FLayoutThread;
  std::unique_ptr<TRichEditMeasurer> FMeasurer;
  QObject* FFormHolder = nullptr;  // owns the form and page-size controllers of the document
  TZRFormController* FForm = nullptr;
  TZRPageSizeController* FPageSize = nullptr;
  QPointer<TZRCustomPage> FPage;
  TFormPosition* FormPosition1 = nullptr;

  QWidget* FBandDock = nullptr;
  QWidget* FWorkDock = nullptr;
  QWidget* FFontPanel = nullptr;
  QSplitter* PageSplitter = nullptr;
  QScrollArea* FScrollBox = nullptr;
  TZRWorkPage* ZRWorkPage1 = nullptr;
  TTextForm* FTextForm = nullptr;
  QTreeView* FExplorerTree = nullptr;  // "PosTreeList", the project tree (PageEditorTree.cpp)
  QProgressBar* FProgress = nullptr;
  static constexpr int kPageProgressInterval = 50;
  int FPageProgress = 0;
  QElapsedTimer FPageProgressShown;
  QWidget* TButtonLeer = nullptr;
  QLabel* Panel4 = nullptr;
  QList<QPair<QToolButton*, Commands::TCommand Commands::*>> FSlotButtons;

  // ---- hand-offs: printing (PageEditorHandOffs.cpp; InstallHandOffCommands fills the slot) ----
 public:
  static void InstallHandOffCommands();
  // "Aus&gabe": saves the head and hands the document to "Dokumente drucken", then re-reads the
  // head (printing may have assigned numbers and dates).
  void TButtonDruckenClick();
  // The payment-term texts of the print dialog, kept between prints of one document.
  int SkontoSelection = 0;
  QStringList SkontoTexts;

  // ---- saving and closing, last documents, entry points, the stray-exception guard
  // (PageEditorSave.cpp) and the project tree (PageEditorTree.cpp); InstallSaveCommands fills
  // their slots ----
 public:
  static void InstallSaveCommands();
  // Stores the head and returns to the document choice (or closes the window when a planning
  // window opened it in maintenance mode). A head that cannot be stored leaves the document
  // open for editing. True when the document was closed.
  bool SaveAndClose();
  void TButtonSpeichernClick();
  void TButtonSpeichernMouseUp();
  void TButtonBeendenClick();
  // False keeps the window open; once true, every later request is answered true. While the page
  // preparation runs (outside maintenance), a first request closes the window when it has ended,
  // a second one asks whether to close at once.
  bool FormCloseQuery();
  // The planning windows' entry point: opens the document of key, or "Ne&u" for an empty key.
  void OpenDocumentByKey(const QString& key);
  // True at creation: a planning window opened the editor (the main window's opener clears it
  // through CloseWhenCancelled, the same flag).
  bool& FromPlanning = CloseWhenCancelled;
  // Set once a print run booked the document (EditorBookedFlag).
  bool EditorBooked = false;
  // The planning window's call as the editor goes; run once (RunClosedCallback).
  TEditorClosedCallback ClosedCallback;
  void RunClosedCallback();
  void LoadLastDocuments();
  void AddLastDocument();
  void GetDirectDoc(QAction* item);
  QAction* LDN[4] = {};  // LDN1..LDN4 of PopupLastDoc
  // The project tree.
  void TButtonExplorerClick();
  void TButtonExplorerWertClick();
  void LoadPositionTree();
  void RememberTreeFocus();
  void RestoreTreeFocus();
  void PosTreeListDblClick();
  void PosTreeListMouseDown(const QPoint& globalPos);
  void ExpandTree();
  void CollapseTree();
  void PageSplitterResize();
  void TotalPriceChanged();
  QTreeView* PosTreeList() const { return FExplorerTree; }
  TPositionTreeModel* TreeModel() const { return FTreeModel; }
  QMenu* PopupTree = nullptr;
  // The focused element's ID and the ID of the element in the top row (-1 nothing remembered).
  int RememberedTreeKey = -1, RememberedTreeTop = -1;
  int& NormalWidth = FirstWidth;

 private:
  void InstallSaveHandlers();  // per window, at creation
  void InstallTree();
  void CloseTreeTables();
  QString TreeDescription(QChar kz, const QString& kommNr, int32_t selbst);
  TPositionTreeModel* FTreeModel = nullptr;
  std::unique_ptr<btrv::TBTRVTable> TreePos;
  std::unique_ptr<TVAccess> TreeLos, TreeTTL;
  // FClosePending: a close waits for the end of the page preparation.
  bool FCloseAllowed = false, FClosePending = false;

  // ---- keys, short and long text, text format (PageEditorKeys.cpp) ----
 public:
  // The window's and every band's key handler; a consumed key comes back as 0.
  void FormKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift);
  void FormKeyUp(int key, Qt::KeyboardModifiers shift);
  // Page Up/Down, Up/Down: the band above or below, across pages.
  void MoveBandFocus(int& key);
  void TButtonShortLongClick();
  void TButtonShortLongMouseMove();
  void UpdateShortLongCaption();
  void TimerKTLTTimer();
  void ChangeBandsText(bool longText);
  void TButtonFontClick();
  void FontButtonClick();
  void BoldButtonClick();
  void ItalicButtonClick();
  void UnderlineButtonClick();
  void SetRTTextFont();
  void SelectionChanged(QObject* sender, class TZRRichEdit* editor);
  // The rich-text editor the text commands act on, by the band's class; null for other bands.
  // known tells whether the band is of a class that has one.
  static class TZRRichEdit* BandTextEditor(TZRCustomBand* band, bool* known = nullptr);
  // Hooks a built band's keys and its editor's selection to the editor.
  void AttachBandKeys(TZRCustomBand* band);
  int32_t ReturnRecord = 0;  // the band refocused after the short/long switch

 protected:
  void keyReleaseEvent(QKeyEvent* event) override;

 private:
  void InstallKeys();
  void ApplyTextStyle(int style, bool on);
  // The band that last held the focus, kept while the focus is only on the window around the
  // editor (a click on a tool button gives it there).
  TZRCustomBand* EditedBand();
  QPointer<TZRCustomBand> FLastBand;
  bool FInKeyDown = false;
  bool FInKTLT = false;

  // ---- hand-offs of the active position (calculation F3, bill of materials F4, suppliers F6,
  // take-off F8, dropped text), price alignment (PageEditorHandOffs.cpp) and the project
  // windows and address marks (PageEditorProject.cpp) ----
 public:
  void TButtonKalkClick();
  void TButtonStklClick();
  void OpenBillOfMaterials();
  void TButtonKreClick();
  void TButtonAufmassClick();
  // A text dropped on the active position band: without Ctrl appended at once, with Ctrl the
  // choice "Anhängen"/"Überschreiben" at the mouse.
  void DropTextTarget1Drop(const QString& text, bool ctrl, const QPoint& globalPos);
  // mode 'A' append the dropped text to the measurement lines, 'I' replace them.
  void MeasureDroppedText(QChar mode);
  void MeasurementError(int errorNumber);
  // The calculation's and the take-off's change callback: "MAS" carries the new quantity, any
  // other tag makes the band re-read positionTable.
  void PositionChanged(QObject* sender, const QString& tag, double value, TVAccess* positionTable);
  void TButtonKalkAbgleichClick();
  // A new head still only in the buffer is inserted; 0 or the head store's status.
  int StoreNewHead();
  void AttachDropTarget(TZRCustomBand* band);
  void DetachDropTarget(TZRCustomBand* band);
  void EnableEditorControls(bool on);
  // The position band the running or last hand-off works on (null once the page was rebuilt).
  QPointer<TZRCustomBand> TargetBand;
  QString DroppedText;
  TTakeoffWindow* MeasurementWindow = nullptr;
  bool RelayoutSuppressed = false;
  // The last price alignment's notes (failed positions, missing master records, a broken chain).
  QStringList AlignmentNotes;
  QProgressBar* ProgressBarAbgleich = nullptr;
  // Tests: the supplier window and the documents window are answered here when set.
  std::function<void(const QString& key, const QString& lot, const QString& title, const QString& pos)>
      SupplierAssignmentHook;
  std::function<void(const TDocOwner& owner)> DocumentsHook;

  void TButtonProjektClick();
  void TButtonDocClick();
  void ShowOrderOverview();
  void ShowProjectInfo();
  void CheckProjectAddress();
  void CheckInvoiceRecipient();
  void TButtonBroskClick();
  bool ProjectAddressFound = false, InvoiceRecipientFound = false;
  QToolButton* TButtonBrosk = nullptr;
  QLabel* AddressMarks() const { return Panel4; }
  static void InstallProjectCommands();

 private:
  // Activates the band again after a hand-off, focuses it and attaches the drop target.
  void ReturnToBand(TZRCustomBand* band, bool focus);
  // The calculation window's call for the position band in the mode (0 with the bill of
  // materials, 1 calculation).
  TKalkulationCall KalkulationCall(TZRCustomBand* band, int mode);
  QObject* FDropTarget = nullptr;
  QPointer<TZRCustomBand> FDropBand;
};
