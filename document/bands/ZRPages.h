#pragma once
// The page panels of the document editor: one printed page at a time. A page holds the frame
// of the printed page (page 1: the address band and the footer; later pages: the head, the
// column header and the footer), copied from the print form, and the list of its content bands.
//
// Placement: the page lays out its bands as the platform's alignment did. Top-aligned bands
// stack from the top in the order of the top they were last given (a top of 2000 goes below
// every other), ties in creation order; bottom-aligned bands stack from the bottom; every band
// is as wide as the page. A hidden band takes no room.
// Guarantees: StoreHead never lets an error of the address band through (it answers false);
// GetErstePos answers 0 for any failed read. SetErstePos writes a stored head's first element
// at once (inside the caller's transaction), keeping the other fields of the buffer as they are;
// a new document's head is inserted there with its first element (InsertNewHead).

#include <QFrame>
#include <QList>

#include <cstdint>
#include <functional>

class TVAccess;
class TZRAdressBand;
class TZRCustomBand;
class TZRFoodBand;
class TZRHeadBand;
class TZRPageSizeController;
class TZRPosHeadBand;
class TZRStreamController;

class TZRCustomPage : public QFrame {
  Q_OBJECT
 public:
  TZRCustomPage(QWidget* workPage, int32_t partNumber, TZRPageSizeController* pageSize);

  int EditorState = 1;
  int32_t PartNumber = 0;
  TVAccess* HeadTable = nullptr;
  TVAccess* PositionTable = nullptr;
  int32_t BandAreaTop = 0;
  int32_t BandAreaHeight = 0;
  int32_t CurrentPos = 0;
  int16_t CurrentBandIndex = 0;
  int32_t PageNumber = 0;
  TZRStreamController* StreamController = nullptr;
  QList<TZRCustomBand*> Bands;  // the content bands; the page does not own them

  virtual void Connect(TVAccess* headTable, TZRStreamController* streamController, TVAccess* positionTable);
  void NumberBands();
  void AddBand(TZRCustomBand* band);
  void InsertBand(int index, TZRCustomBand* band);
  void RemoveBand(TZRCustomBand* band);
  // Changes only the head record buffer; 0, or 1 when there is no head or the field took no text.
  int SetErstePos(int32_t position);
  int32_t GetErstePos();
  // The stored head's record locked inside a chain operation's transaction (that record only,
  // the head buffer's edits kept): 0, 84 while another workstation holds it, or the read's
  // status; 0 for a head not stored yet.
  int LockHead();
  // After such a transaction: the window's own lock on the head (HeadLockBias, 0 for none),
  // which the transaction's end let go, taken again.
  void KeepHeadLock();
  int HeadLockBias = 0;
  // A new document's head, not stored yet: its first element's chain operation inserts it with
  // the element, in the same transaction (InsertNewHead fills the buffer's remaining fields and
  // inserts it). After that transaction committed, NewHeadStored is called once and the hook
  // is dropped; a transaction that did not commit leaves the hook for the next try.
  std::function<int()> InsertNewHead;
  std::function<void()> NewHeadStored;
  // The chain operation's transaction ended with its status (see KeepHeadLock).
  void HeadTransactionEnded(int status);
  void SetPageSize(int workHeight, int workWidth);

  TZRPageSizeController* PageSizeController() const { return FPageSize; }
  // Places the bands now (also done on every resize of the page or of a band).
  void Realign();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  // Between the two, band changes do not place the bands; the end places them once.
  void HoldPlacing() { FAligning = true; }
  void PlaceHeld() {
    FAligning = false;
    Realign();
  }
  TZRPageSizeController* FPageSize;

 private:
  friend class TZRCustomBand;
  void BandResized();
  bool FAligning = false;
  bool FRealignAgain = false;
  bool FNewHeadInserted = false;
};

class TZRFirstPage : public TZRCustomPage {
  Q_OBJECT
 public:
  TZRFirstPage(QWidget* workPage, int32_t partNumber, TZRPageSizeController* pageSize);

  TZRAdressBand* AddressBand = nullptr;
  TZRFoodBand* FooterBand = nullptr;

  void Connect(TVAccess* headTable, TZRStreamController* streamController, TVAccess* positionTable) override;
  // The address band's edits into the head buffer; false when a field could not be taken.
  bool StoreHead(TVAccess* headTable);

 protected:
  void focusInEvent(QFocusEvent* event) override;
};

class TZRNextPage : public TZRCustomPage {
  Q_OBJECT
 public:
  TZRNextPage(QWidget* workPage, int32_t partNumber, TZRPageSizeController* pageSize);

  TZRHeadBand* HeadBand = nullptr;
  TZRPosHeadBand* PosHeadBand = nullptr;
  TZRFoodBand* FooterBand = nullptr;

  void LoadPage(TVAccess* headTable, TZRStreamController* streamController, TVAccess* positionTable,
                int32_t pageNumber);
};
