#pragma once
// The base of every band the page editor shows on a page panel: TZRCustomPanel (a borderless
// panel with a dashed focus frame and a height grip in its bottom-right corner) and
// TZRCustomBand (one element record of the document chain, its activation cycle, key routing to
// the editor, the height check against the page body, and the chain operations).
//
// Guarantees: the grip never makes a band lower than 5 pixels. A band becomes active when the
// focus enters it or one of its children and is left (saved) when the focus goes elsewhere;
// entering and leaving are seen through QApplication::focusChanged, so a click, a tab or code
// giving focus all count. A failed Save is never reported as done: no OnSaved, and the band
// shows the engine status unless its own Save has already told the user.
// Caveats: the page (TZRCustomPage) places its bands itself; a band never moves itself.

#include <QFrame>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QScrollArea;
class TVAccess;
class TZRCustomPage;
class TZRPageSizeController;
class TZRPositionContr;
class TZRChainOps;

// How the page places a band (the platform's alignment).
enum class TBandAlign { Top, Bottom, None };

class TZRCustomPanel : public QFrame {
  Q_OBJECT
 public:
  explicit TZRCustomPanel(QWidget* parent = nullptr);

  std::function<void(QObject* sender, int value)> OnBandChanged;

  virtual void BandChanged(int value);
  // Bands with child controls of their own rescale them here (numerator, denominator).
  virtual void ScaleControls(int scaleY, int scaleX);

  bool Focused() const { return FFocused; }
  bool Resizing() const { return FResizing; }
  static constexpr int kGripSize = 5;
  static constexpr int kMinHeight = 5;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  // The grip changed the height (the band marks itself modified).
  virtual void HeightDragged(int height);
  bool FFocused = false;

 private:
  bool FResizing = false;
  int FStartHeight = 0;
  int FStartY = 0;
};

class TZRCustomBand : public TZRCustomPanel {
  Q_OBJECT
 public:
  using TKeyEvent = std::function<void(QObject* sender, int& key, Qt::KeyboardModifiers shift)>;
  using TNotifyEvent = std::function<void(QObject* sender)>;

  TZRCustomBand(QWidget* parent, TZRPositionContr* positionContr, TZRPageSizeController* pageSize);
  ~TZRCustomBand() override;

  // Published properties.
  int BandHeight = 0;
  TKeyEvent OnBandKeyDown;
  TKeyEvent OnWheelScroll;
  TNotifyEvent OnReSizeHeight;
  bool Renumbering = true;
  bool RenumberingUp = false;
  TNotifyEvent OnActive;
  TNotifyEvent OnDeActive;
  TNotifyEvent OnSaved;
  // Events the position band raises; the editor connects them. TransMode 0 copy, 1 paste; the
  // alternative-title event gets the band's record position (its answer is not used).
  using TClipBoardEvent = std::function<void(QObject* sender, uint16_t transMode)>;
  using TLeiSearchEvent = std::function<void(QObject* sender, const QString& searchValue)>;
  using TPosAlternativTitelEvent = std::function<bool(int32_t ofs)>;
  TClipBoardEvent OnClipBoard;
  TLeiSearchEvent OnLeiSearch;
  TNotifyEvent OnCheckGSumBand;
  TNotifyEvent OnGPreisChanged;
  TPosAlternativTitelEvent OnPosGehoertZuAlternativTitel;

  QChar Kind;  // the band's kind letter

  // The virtual operations. Save answers the engine status (0: saved).
  virtual int Save();
  virtual int InitRecord(TVAccess* table);
  virtual int LoadData();
  virtual int RenumberSubRecords(const QString& lotNr, const QString& titleNr, int pass, TVAccess* table,
                                 const QString& posNr);
  virtual void BandKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift);
  virtual void RefreshNumbers(TVAccess* table);
  virtual void CheckHeight();
  virtual void MarkModified(QObject* sender);
  virtual void NotifyTextHeight(int height);
  virtual void SetRecord(TVAccess* table, int32_t pos, const QString& projectNumber);
  virtual void Activate(QObject* sender);
  virtual void Deactivate(QObject* sender);
  virtual int DeleteRecord(TVAccess* table);
  virtual void ApplyZoom();
  virtual void EditKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift);

  // The chain operations (answer 0 or the engine status).
  int InsertRecord(TVAccess* table);
  int RenumberPositions(int direction, int32_t startPos);
  static QString NextNumber(int direction, const QString& number, int index, const QString& baseNumber);
  static bool HasLetters(const QString& text);
  bool NumberExists(QChar kind, const QString& project, const QString& lot, const QString& title,
                    const QString& number);

  void UpdatePagePosition();
  void RemoveFromPage();
  void SetModified();
  void ShowProjectSearch(QWidget* editor);

  // Where the page places the band, and the top it was last given (the page's sort key).
  TBandAlign Align() const { return FAlign; }
  void SetAlign(TBandAlign align);
  int RequestedTop() const { return FRequestedTop; }
  void SetBandTop(int top);
  // Sets the height and runs the height check.
  void SetBandHeight(int height);

  TZRCustomPage* Page() const;
  TZRPageSizeController* PageSizeController() const { return FPageSize; }
  TZRPositionContr* PositionContr() const { return FPositionContr; }
  TVAccess* Table() const { return FTable; }
  int32_t RecordPosition() const { return FRecordPos; }
  void SetRecordPosition(int32_t position) { FRecordPos = position; }
  QString ProjectNumber() const { return FProjectNumber; }
  int BandNumber() const { return FBandNumber; }
  void SetBandNumber(int number) { FBandNumber = number; }
  bool Modified() const { return FModified; }
  bool Changed() const { return FChanged; }
  bool IsNew() const { return FNew; }
  bool Left() const { return FLeft; }
  int ActivateHeight() const { return FActivateHeight; }
  int LastStatus() const { return FLastStatus; }
  void SetLastStatus(int status) { FLastStatus = status; }
  uint64_t CreationIndex() const { return FCreationIndex; }

  // Installs the band's key routing on one of its controls: EditKeyDown (page keys, function
  // keys, a rich edit's leaving keys) or BandKeyDown (every key).
  void RouteEditKeys(QWidget* control);
  void RouteBandKeys(QWidget* control);
  // The scroll box of the editor: the nearest scroll area around the band.
  QScrollArea* ScrollBox() const;

  // Integer scaling as the platform does it (rounded, halves away from zero).
  static int MulDiv(int value, int numerator, int denominator);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void HeightDragged(int height) override;
  // A Save that showed its own message calls this so that Deactivate does not show another.
  void SaveErrorReported() { FSaveReported = true; }
  TZRChainOps& ChainOps();

  TVAccess* FTable = nullptr;
  TVAccess* FNumberTable = nullptr;
  int32_t FRecordPos = 0;
  QString FProjectNumber;
  int FBandNumber = 0;
  bool FModified = false, FChanged = false, FNew = false, FLeft = true;
  int FActivateHeight = 0;
  int FLastStatus = 0;

 private:
  void FocusChanged(QWidget* old, QWidget* now);
  bool Contains(const QWidget* w) const;
  void KeepCaretVisible(QObject* sender);

  class TChainAdapter;
  TZRPositionContr* FPositionContr;
  TZRPageSizeController* FPageSize;
  std::unique_ptr<TChainAdapter> FAdapter;
  std::unique_ptr<TZRChainOps> FChainOps;
  TBandAlign FAlign = TBandAlign::Top;
  int FRequestedTop = 0;
  bool FSaveReported = false;
  bool FInCheck = false;
  uint64_t FCreationIndex;
  QMetaObject::Connection FFocusConnection;
};
