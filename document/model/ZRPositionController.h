#pragma once
// The layout thread: paginates one project document in the background. A pass walks the element
// chain of KZ_LTP_1.DAT from the first element along NAECHST, gives every element its band kind,
// height and page, splits long texts over pages and appends one layout entry per placed band (or
// band part) to the editor's layout stream. At the end of a pass it prices the percentage
// positions, adds the grand total, writes the stream header, tells the editor and sleeps until
// the next Restart.
//
// Guarantees and caveats
// - Threads: the editor (GUI thread) calls Prepare, Restart, AddPositionEntry, SetFinished and
//   Shutdown and reads PageCounter, Finished and NavigationLines; the pass runs on the worker.
//   The page counter is raised before any entry of its page is appended and every entry of a
//   page is appended before the next page begins: page p is complete once PageCounter() > p or
//   Finished() is true.
// - Text heights are measured on the GUI thread (TElementTextMeasurer, through the thread's
//   Synchronize); Restart, Prepare and Shutdown keep serving those calls while they wait for the
//   worker, so the GUI thread must not wait for the worker any other way.
// - The worker reads and writes through controls of its own engine client. GESAMT corrections
//   are each a one-record transaction of that client: a record or file another transaction holds
//   (80, 84, 85) is skipped at once, never waited for, and corrected by a later pass.
// - A pass ends at NAECHST 0, at a self-link, at a position met before (a broken chain:
//   "Problem: Kette fehlerhaft bei Satz " + position), at a failed read ("Problem: Status " + n),
//   at an error raised while an element is placed (its message), or after the element during
//   which SetFinished was called. The end steps always run; the last problem of the pass reaches
//   BTRVI::ProgramTitle on the GUI thread.
// - OnLayoutFinished is queued to the GUI thread at the end of a pass and read there, so the
//   editor may detach it at any time; it is never called after the controller is gone.

#include "LayoutGeometry.h"
#include "ThreadComp.h"
#include "ZRStream.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class TVAccess;
class TZRFormController;

// Measures the text of one element as the page editor will show it. Called on the GUI thread.
class TElementTextMeasurer {
 public:
  virtual ~TElementTextMeasurer() = default;
  // The measuring edit's width, remembered at Restart for the long texts of positions.
  virtual int EditWidth() const { return 0; }
  // The height the element's text needs at the width (0: nothing loaded). kind: the first
  // character of the element's KENNUNG ("0" when empty); posNr as stored; richText and lines:
  // the layout thread's controls on KZ_PXN_1.DAT and KZ_PTX_1.DAT (either may be null).
  virtual int MeasureText(QChar kind, const QString& project, const QString& posNr, const QString& titelNr,
                          const QString& losNr, int32_t recordPos, int width, TVAccess* richText,
                          TVAccess* lines) = 0;
  // The height the editor's position band takes for a position: in short mode for its two short
  // lines, in long mode for the measured height of its long text (longTextHeight, -1 in short
  // mode); account: the position shows an article number; statDr its print status. 0: not known,
  // the form's position height holds.
  virtual int MeasurePosition(const QString& line1, const QString& line2, int longTextHeight, bool account,
                              int statDr) {
    return 0;
  }
};

// Loads no text: every text is as high as the form's "Text" band.
class TFormHeightMeasurer : public TElementTextMeasurer {
 public:
  int MeasureText(QChar, const QString&, const QString&, const QString&, const QString&, int32_t, int, TVAccess*,
                  TVAccess*) override {
    return 0;
  }
};

class TZRPositionController : public QObject {
  Q_OBJECT

 public:
  explicit TZRPositionController(QObject* owner = nullptr);
  ~TZRPositionController() override;  // Shutdown

  // Binds the stream (the editor's), the page geometry of the form (null: the geometry stays as
  // set) and the editor's controls, from which the thread opens controls of its own; starts the
  // thread at the lower priority; chain letter "N", part index 1, Finished false; finds the
  // first element (written into the head buffer's ERSTEPOS) and gives the stream a fresh memory
  // stream. A running pass is stopped first.
  void Prepare(TZRStreamController* stream, TZRFormController* form, TVAccess* pictureTable, TVAccess* rtfTable,
               TVAccess* lineTable, TVAccess* positionTable, TVAccess* titleTable, TVAccess* lotTable,
               TVAccess* headTable);
  // Opens the worker's own controls on the files of the editor's controls (Prepare does it too):
  // controls already open on the same files stay open, so that an editor may bind them when its
  // window is made and the opening of a document does not wait for them. A running pass is
  // stopped first.
  void Bind(TVAccess* pictureTable, TVAccess* rtfTable, TVAccess* lineTable, TVAccess* positionTable,
            TVAccess* titleTable, TVAccess* lotTable);
  void SetGeometry(const TLayoutGeometry& geometry) { FGeometry = geometry; }
  const TLayoutGeometry& Geometry() const { return FGeometry; }
  // The measurer of text heights (not owned); null: the form's text height.
  void SetMeasurer(TElementTextMeasurer* measurer) { FMeasurer = measurer; }  // read on the GUI thread

  // Starts a pass: a running one is stopped and waited for; the first element is found again,
  // the stream gets a fresh memory stream. Without a first element no pass runs and Finished
  // keeps its value. The price level (TOpenDocument::CurrentAufEbene), the part index and the
  // prices switch are taken here for the whole pass.
  void Restart(bool shortMode, bool grandTotal);
  // Appends the entry of a newly inserted position at the end of the stream (GUI thread); an
  // error goes into BTRVI::ProgramTitle.
  void AddPositionEntry(int32_t recordPosition);
  // The first element of the document chain (0: empty document), written into the head
  // buffer's ERSTEPOS.
  int32_t FindFirstRecord(TVAccess& headTable, TVAccess& positionTable);
  // The first element of the chain letter's own chain (for "R" the invoice texts of the part).
  int32_t FindFirstKindRecord();

  // Asks a running pass to stop after its current element.
  void SetFinished() { FFinished = true; }
  bool Finished() const { return FFinished; }
  int PageCounter() const { return FPageCounter; }
  // A copy of the navigation lines: one per lot ("L"), title ("T"), position ("P") and other
  // element, the letter, the record position in 12 and the page in 4 characters, then number
  // and text (and for positions with PricesInNavigation total and quantity).
  QStringList NavigationLines() const;
  // The last engine status a pass met (0 none).
  int LastStatus() const { return FStatus; }
  // Whether the worker waits for a Restart.
  bool Sleeping() const;
  // Stops a running pass and ends the thread (the editor's close); Restart does nothing after.
  void Shutdown();

  // Options of the editor, taken at Restart.
  QChar ChainLetter = QLatin1Char('N');  // "N" the document, "R" the invoice texts of a part
  int PartIndex = 1;                     // the part invoice; selects the quantity column
  bool PricesInNavigation = false;

  // GUI thread, at the end of every pass.
  std::function<void(TZRPositionController* sender)> OnLayoutFinished;
  // GUI thread, queued each time the pass has begun a page (the page counter is already raised),
  // so that a waiting editor need not poll for the page. Whether one is set is taken at Restart:
  // a pass started without it announces no page.
  std::function<void(TZRPositionController* sender)> OnPageBegun;

 private:
  void Execute();  // worker loop
  void Pass();
  // Places one element; false ends the walk after it.
  bool PlaceElement(int32_t position, int32_t& next);
  void NewPage();
  void PlaceBand(int kind, int& top, int& overflow, int& height);
  void AddBandEntry(int kind);
  int MeasureText(int width);
  // The height the editor's band shows for the position in FPos (0: not known).
  int MeasurePosition(int longTextHeight);
  // Long mode: the position's long text (textHeight) and then its band, in one visit to the GUI
  // thread; answers the band's height (0: not known). The positions that follow in the chain
  // are measured in the same visit (at most kMeasureAhead): each visit wakes the GUI thread and
  // waits for it, which cost more than the measuring.
  int MeasureLongPosition(int width, int& textHeight);
  struct TLongMeasure {
    int32_t Position = 0;
    QChar Kind;
    QString PosNr, TitelNr, LosNr, Line1, Line2;
    bool Account = false;
    int StatDr = 0;
    int Height = 0, Text = 0;
    std::string Record;  // the record as read ahead (empty for the one the pass stood on)
  };
  static constexpr int kMeasureAhead = 32;
  int MeasurePicture();
  void AddNavigationLine(const QString& line);
  void WaitAsleep();
  void Problem(const QString& text) { FProblem = text; }

  // The numbers of the position fields a pass reads of every element, taken once per pass
  // (-1: the layout has no such field, read as empty).
  struct TPosFields {
    int KommNr = -1, Naechst = -1, Vor = -1, Kz = -1, Kennung = -1, LosNr = -1, TitelNr = -1, PosNr = -1,
        PosBez1 = -1, PosBez2 = -1, PosKonto = -1, StatDr = -1, Gesamt = -1, Menge01 = -1;
    void Take(const TVAccess& view);
  };
  // What a long-mode measurement needs of the position in view.
  void TakeLongMeasure(TLongMeasure& m, const TVAccess& view, const TPosFields& fields) const;
  // The navigation line of an element read into view; fields: view's field numbers, where view
  // is the worker's position control, else null (looked up by name).
  QString NavigationLine(QChar letter, int32_t position, int page, TVAccess& view, bool prices,
                         const TPosFields* fields) const;
  // Price sums, numbers and the percentage flag of a position entry; corrects a stale GESAMT of
  // the level in the file. Answers the engine status of that write (0: none needed or done).
  int FillPriceFields(TVAccess& view, TLayoutEntry& entry, int level, int part, bool& percentage,
                      const TPosFields* fields);

  TThreadComp FThread;
  TZRStreamController* FStream = nullptr;
  std::atomic<TElementTextMeasurer*> FMeasurer{nullptr};
  TFormHeightMeasurer FFormHeight;
  TLayoutGeometry FGeometry;
  TVAccess* FHead = nullptr;             // the editor's head control
  std::unique_ptr<TVAccess> FPos, FLot, FTitle, FPicture, FRichText, FLines;  // the worker's
  std::unique_ptr<TVAccess> FGuiPos;     // the GUI thread's own view of the positions
  QString FBoundTo;                      // the files the own controls are open on
  QString FProject;

  // Worker handshake.
  mutable std::mutex FWakeLock;
  std::condition_variable FWakeCv;
  bool FStarted = false;
  bool FAsleep = false;
  bool FWakeUp = false;
  bool FShutdown = false;

  // Read by the GUI thread while a pass runs.
  std::atomic<bool> FFinished{true};
  std::atomic<int> FPageCounter{0};
  std::atomic<int> FStatus{0};
  mutable std::mutex FNavLock;
  QStringList FNavigation;

  // Taken at Restart for the pass.
  int32_t FCurrent = 0;
  bool FShortMode = false, FGrandTotal = false, FNavPrices = false, FAnnouncePages = false;
  int FLevel = 1, FPart = 1, FEditWidth = 0;

  // Pass state (worker).
  int FPageKind = 0, FTop = 0, FBottom = 0, FLine = 0;
  int32_t FElement = 0;
  bool FHeadPlaced = false, FTotalPlaced = false, FPercentMet = false, FLastQualifies = false;
  int FPicHeight = 0;
  QString FProblem;
  TPosFields FPosFields, FAheadFields;
  std::unique_ptr<TVAccess> FAhead;       // the worker's view for reading ahead
  std::vector<TLongMeasure> FMeasured;    // long mode: positions measured ahead, in chain order
  size_t FMeasuredAt = 0;
  bool FPosCurrent = false;               // FPos's file position is on the element it holds
};
