#include "ZRPages.h"

#include <QFocusEvent>

#include <algorithm>
#include <exception>
#include <vector>

#include "LongTextStore.h"
#include "TVAccess.h"
#include "ZRAdressBand.h"
#include "ZRCustomBand.h"
#include "ZRFrameBands.h"

// ---------------------------------------------------------------------------------------------
// TZRCustomPage

TZRCustomPage::TZRCustomPage(QWidget* workPage, int32_t partNumber, TZRPageSizeController* pageSize)
    : QFrame(workPage), PartNumber(partNumber), FPageSize(pageSize) {
  setFrameShape(QFrame::NoFrame);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setGeometry(1, 1, 536, 696);
  hide();
}

void TZRCustomPage::Connect(TVAccess* headTable, TZRStreamController* streamController, TVAccess* positionTable) {
  HeadTable = headTable;
  StreamController = streamController;
  PositionTable = positionTable;
}

void TZRCustomPage::NumberBands() {
  for (int i = 0; i < Bands.size(); ++i) {
    Bands[i]->SetBandNumber(i + 1);
    Bands[i]->setProperty("TabOrder", i + 1);
  }
  for (int i = 1; i < Bands.size(); ++i) QWidget::setTabOrder(Bands[i - 1], Bands[i]);
}

void TZRCustomPage::AddBand(TZRCustomBand* band) {
  if (band) Bands.append(band);
}

void TZRCustomPage::InsertBand(int index, TZRCustomBand* band) {
  if (!band) return;
  Bands.insert(std::clamp(index, 0, int(Bands.size())), band);
}

void TZRCustomPage::RemoveBand(TZRCustomBand* band) {
  if (!Bands.removeOne(band)) return;
  NumberBands();
}

int TZRCustomPage::SetErstePos(int32_t position) {
  CurrentPos = position;
  if (!HeadTable) return 1;
  TVAccess& head = *HeadTable;
  const QString value = QString::number(position);
  if (!head.SetFieldValue(QStringLiteral("Erstepos"), value)) return 1;
  // A stored head takes its new first element in the chain operation's own write: written
  // later, a crash in between would leave it on an element that is no longer the first. A head
  // not stored yet (a new document) is stored with it later.
  if (InsertNewHead) {
    // Inserted with the element in one transaction: a crash between the two would leave a chain
    // that no head leads to.
    const int status = InsertNewHead();
    if (status == 0) FNewHeadInserted = true;
    return status;
  }
  const int32_t at = head.Position();
  if (at == 0) return 0;
  const QString key = head.FieldValue(QStringLiteral("KEY")).trimmed();
  // The fields being edited in the head stay in the buffer: only the first element is written.
  const std::vector<uint8_t> pending(head.Buffer(), head.Buffer() + head.BufferCapacity());
  const int index = head.IndexNumber();
  int status = head.GetDirect();
  if (status == 0 && head.FieldValue(QStringLiteral("KEY")).trimmed() == key) {
    head.SetFieldValue(QStringLiteral("Erstepos"), value);
    status = head.Update();
  } else {
    status = 0;  // the buffer's head is not the record there: not stored yet
  }
  head.CopyToBuffer(pending.data(), int(pending.size()), 0);
  head.SetPosition(at);
  head.SetIndexNumber(index);
  return status;
}

namespace {
// Reads the head's record again by its position with the given lock, the buffer's edits and the
// table's key kept; a record there that is not the buffer's head counts as not stored.
int ReadHeadAgain(TVAccess& head, int lockBias) {
  const int32_t at = head.Position();
  if (at == 0) return 0;
  const QString key = head.FieldValue(QStringLiteral("KEY")).trimmed();
  const std::vector<uint8_t> pending(head.Buffer(), head.Buffer() + head.BufferCapacity());
  const int index = head.IndexNumber();
  int status = head.GetDirect(lockBias);
  if (status == 0 && head.FieldValue(QStringLiteral("KEY")).trimmed() != key) {
    head.Unlock();
    status = 0;
  }
  head.CopyToBuffer(pending.data(), int(pending.size()), 0);
  head.SetPosition(at);
  head.SetIndexNumber(index);
  return status;
}
}  // namespace

int TZRCustomPage::LockHead() {
  if (!HeadTable) return 0;
  // No wait: the chain operation tries again after a pause, outside its transaction.
  return ReadHeadAgain(*HeadTable, 200);
}

void TZRCustomPage::HeadTransactionEnded(int status) {
  // Inside a caller's transaction nothing is committed yet: its end decides.
  if (TLongTextStore::TransactionDepth() > 0) return;
  const bool stored = FNewHeadInserted && status == 0;
  FNewHeadInserted = false;
  if (stored) {
    InsertNewHead = nullptr;
    if (NewHeadStored) NewHeadStored();
  } else if (InsertNewHead && HeadTable) {
    HeadTable->SetPosition(0);  // the insert was undone with the transaction
  }
  KeepHeadLock();
}

void TZRCustomPage::KeepHeadLock() {
  if (HeadTable && HeadLockBias != 0) ReadHeadAgain(*HeadTable, HeadLockBias);
}

int32_t TZRCustomPage::GetErstePos() {
  if (!HeadTable || !PositionTable) return 0;
  bool ok = false;
  const int32_t position = HeadTable->FieldValue(QStringLiteral("Erstepos")).trimmed().toInt(&ok);
  if (!ok || position == 0) return 0;
  PositionTable->SetPosition(position);
  return PositionTable->GetDirect() == 0 ? position : 0;
}

void TZRCustomPage::SetPageSize(int workHeight, int workWidth) { resize(workWidth - 3, workHeight - 3); }

void TZRCustomPage::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  Realign();
}

void TZRCustomPage::BandResized() {
  if (FAligning) FRealignAgain = true;
  else Realign();
}

void TZRCustomPage::Realign() {
  if (FAligning) {
    FRealignAgain = true;
    return;
  }
  HoldPlacing();
  for (int pass = 0; pass < 4; ++pass) {
    FRealignAgain = false;
    std::vector<TZRCustomBand*> tops, bottoms;
    for (QObject* o : children()) {
      auto* band = qobject_cast<TZRCustomBand*>(o);
      if (!band || !band->isVisibleTo(this)) continue;
      if (band->Align() == TBandAlign::Top) tops.push_back(band);
      else if (band->Align() == TBandAlign::Bottom) bottoms.push_back(band);
    }
    std::stable_sort(tops.begin(), tops.end(), [](TZRCustomBand* a, TZRCustomBand* b) {
      if (a->RequestedTop() != b->RequestedTop()) return a->RequestedTop() < b->RequestedTop();
      return a->CreationIndex() < b->CreationIndex();
    });
    std::stable_sort(bottoms.begin(), bottoms.end(), [](TZRCustomBand* a, TZRCustomBand* b) {
      if (a->RequestedTop() != b->RequestedTop()) return a->RequestedTop() > b->RequestedTop();
      return a->CreationIndex() < b->CreationIndex();
    });
    int bottom = height();
    for (TZRCustomBand* band : bottoms) {
      bottom -= band->height();
      band->setGeometry(0, bottom, width(), band->height());
    }
    int top = 0;
    for (TZRCustomBand* band : tops) {
      band->setGeometry(0, top, width(), band->height());
      if (band->y() + band->height() > 0) band->CheckHeight();
      top += band->height();
    }
    if (!FRealignAgain) break;
  }
  FAligning = false;
}

// ---------------------------------------------------------------------------------------------
// TZRFirstPage

TZRFirstPage::TZRFirstPage(QWidget* workPage, int32_t partNumber, TZRPageSizeController* pageSize)
    : TZRCustomPage(workPage, partNumber, pageSize) {
  // The frame is placed once, when all its bands are there.
  HoldPlacing();
  AddressBand = new TZRAdressBand(this, partNumber, pageSize);
  AddressBand->SetBandNumber(0);
  FooterBand = new TZRFoodBand(this, pageSize);
  PlaceHeld();
}

void TZRFirstPage::Connect(TVAccess* headTable, TZRStreamController* streamController, TVAccess* positionTable) {
  TZRCustomPage::Connect(headTable, streamController, positionTable);
  if (AddressBand) AddressBand->LoadHead(headTable);
}

bool TZRFirstPage::StoreHead(TVAccess* headTable) {
  if (!AddressBand) return true;
  try {
    return AddressBand->StoreHead(headTable);
  } catch (const std::exception&) {
    return false;
  }
}

void TZRFirstPage::focusInEvent(QFocusEvent* event) {
  TZRCustomPage::focusInEvent(event);
  if (AddressBand) AddressBand->setFocus(event->reason());
}

// ---------------------------------------------------------------------------------------------
// TZRNextPage

TZRNextPage::TZRNextPage(QWidget* workPage, int32_t partNumber, TZRPageSizeController* pageSize)
    : TZRCustomPage(workPage, partNumber, pageSize) {
  HoldPlacing();
  HeadBand = new TZRHeadBand(this, partNumber, pageSize);
  HeadBand->SetBandNumber(0);
  PosHeadBand = new TZRPosHeadBand(this, pageSize);
  PosHeadBand->SetBandNumber(0);
  PosHeadBand->SetBandTop(2000);
  PosHeadBand->SetAlign(TBandAlign::Top);
  FooterBand = new TZRFoodBand(this, pageSize);
  PlaceHeld();
}

void TZRNextPage::LoadPage(TVAccess* headTable, TZRStreamController* streamController, TVAccess* positionTable,
                           int32_t) {
  Connect(headTable, streamController, positionTable);
  if (HeadBand) HeadBand->LoadFields(headTable);
}
