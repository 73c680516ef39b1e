/*
 * Draws the band panel with its focus frame and height grip, and runs one band's life around a
 * record of the document chain. QApplication::focusChanged drives the cycle: focus coming in leads
 * to Activate, focus going out to Deactivate, which saves. Saving, inserting, deleting and
 * renumbering go to a TZRChainOps object, which reads and writes the band's state through a small
 * adapter. Changes of size or place are passed on to the parent page, which realigns its bands,
 * while CheckHeight keeps the band inside the page body. SetRecord has to supply a table before
 * the chain operations do any work.
 */
#include "ZRCustomBand.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <cmath>

#include "BandCalls.h"
#include "Messages.h"
#include "TVAccess.h"
#include "ZRBandEdits.h"
#include "ZRChainOps.h"
#include "ZRFrameBands.h"
#include "ZRPages.h"

// ---------------------------------------------------------------------------------------------
// TZRCustomPanel

TZRCustomPanel::TZRCustomPanel(QWidget* parent) : QFrame(parent) {
  setFrameShape(QFrame::NoFrame);
  setMouseTracking(false);
}

void TZRCustomPanel::BandChanged(int value) {
  if (OnBandChanged) OnBandChanged(this, value);
}

void TZRCustomPanel::ScaleControls(int, int) {}

void TZRCustomPanel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (!FFocused) return;
  QPainter p(this);
  QPen pen(QColor(128, 128, 128), 1, Qt::DashLine);
  p.setPen(pen);
  p.setBrush(Qt::NoBrush);
  p.drawRect(QRect(QPoint(2, 0), QPoint(width() - 4, height() - 1)));
  p.setPen(QPen(QColor(128, 128, 128), 1, Qt::SolidLine));
  // A one pixel pen draws one pixel more than the given width, so kGripSize - 1 keeps the square
  // inside the widget's last row and column.
  p.drawRect(width() - kGripSize, height() - kGripSize, kGripSize - 1, kGripSize - 1);
}

void TZRCustomPanel::mousePressEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // Both comparisons are strict: in a panel 100 wide the grip answers to x from 96 to 99.
  if (event->button() == Qt::LeftButton && at.x() > width() - kGripSize && at.x() < width() &&
      at.y() > height() - kGripSize && at.y() < height()) {
    FResizing = true;
    FStartHeight = height();
    FStartY = at.y();
    setCursor(Qt::SplitVCursor);
    event->accept();
    return;
  }
  QFrame::mousePressEvent(event);
}

void TZRCustomPanel::mouseMoveEvent(QMouseEvent* event) {
  if (FResizing) {
    // The pointer's travel since the press is added to the height at the press. Pressed at y 38 in
    // a panel 40 high and dragged to y 58, the result is 58 + 40 - 38 = 60; dragging above the top
    // stops at kMinHeight.
    const int h = std::max(kMinHeight, event->position().toPoint().y() + FStartHeight - FStartY);
    HeightDragged(h);
    update();
    event->accept();
    return;
  }
  QFrame::mouseMoveEvent(event);
}

void TZRCustomPanel::mouseReleaseEvent(QMouseEvent* event) {
  // Releasing another button during the drag does not end it.
  if (FResizing && event->button() == Qt::LeftButton) {
    FResizing = false;
    unsetCursor();
    event->accept();
    return;
  }
  QFrame::mouseReleaseEvent(event);
}

// The plain panel just resizes; TZRCustomBand overrides this to go through the page and to mark
// itself modified.
void TZRCustomPanel::HeightDragged(int height) { resize(width(), height); }

// ---------------------------------------------------------------------------------------------
// The band as the chain operations see it.

class TZRCustomBand::TChainAdapter : public TZRChainBand {
 public:
  // Keeps only a reference. The band owns the adapter, so the reference stays valid for the
  // adapter's whole life.
  explicit TChainAdapter(TZRCustomBand& band) : B(band) {}
  int32_t RecordPosition() const override { return B.FRecordPos; }
  void SetRecordPosition(int32_t position) override { B.FRecordPos = position; }
  // Dereferences FTable without a test: Save, InsertRecord, DeleteRecord and RenumberPositions
  // return before they reach the chain operations while it is null.
  TVAccess& Control() override { return *B.FTable; }
  QString ProjectNumber() const override { return B.FProjectNumber; }
  void SetLastStatus(int status) override { B.FLastStatus = status; }
  bool Renumbering() const override { return B.Renumbering; }
  void SetRenumbering(bool on) override { B.Renumbering = on; }
  bool RenumberingUp() const override { return B.RenumberingUp; }
  void SetRenumberingUp(bool on) override { B.RenumberingUp = on; }
  void SetModified(bool on) override { B.FModified = on; }
  // After this the band no longer notices focus changes, so neither Activate nor Deactivate is
  // started by them. The destructor may disconnect the same connection again without harm.
  void DetachExitHandler() override { QObject::disconnect(B.FFocusConnection); }
  // A band whose parent is no page answers 0 here and below; for the calls that return a status, 0
  // means success.
  int32_t CurrentPos() const override { return B.Page() ? B.Page()->CurrentPos : 0; }
  int32_t GetErstePos() override { return B.Page() ? B.Page()->GetErstePos() : 0; }
  int SetErstePos(int32_t position) override { return B.Page() ? B.Page()->SetErstePos(position) : 0; }
  int LockHead() override { return B.Page() ? B.Page()->LockHead() : 0; }
  void HeadTransactionEnded(int status) override {
    if (B.Page()) B.Page()->HeadTransactionEnded(status);
  }
  int InitRecord() override { return B.InitRecord(B.FTable); }
  int LoadData() override { return B.LoadData(); }
  int RenumberSubRecords(const QString& lot, const QString& title, int mode, const QString& oldNumber) override {
    return B.RenumberSubRecords(lot, title, mode, B.FTable, oldNumber);
  }
  void RefreshNumbers() override { B.RefreshNumbers(B.FTable); }

 private:
  TZRCustomBand& B;
};

// ---------------------------------------------------------------------------------------------
// TZRCustomBand

namespace {
uint64_t NextCreationIndex() {
  // Counts on for the life of the process, so indexes start at 1 and tell the order in which bands
  // were created.
  static uint64_t counter = 0;
  return ++counter;
}
}  // namespace

TZRCustomBand::TZRCustomBand(QWidget* parent, TZRPositionContr* positionContr, TZRPageSizeController* pageSize)
    : TZRCustomPanel(parent),
      FPositionContr(positionContr),
      FPageSize(pageSize),
      FAdapter(std::make_unique<TChainAdapter>(*this)),
      FCreationIndex(NextCreationIndex()) {
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  // A click on the band's empty area gives it the focus, which then activates it through
  // focusChanged.
  setFocusPolicy(Qt::ClickFocus);
  move(0, 0);
  // The connection is kept because both the destructor and DetachExitHandler must be able to cut
  // it.
  FFocusConnection = connect(qApp, &QApplication::focusChanged, this,
                             [this](QWidget* old, QWidget* now) { FocusChanged(old, now); });
}

// Cut by hand because QObject would drop the connection only in its own destructor, when the
// band's members are already gone; a focus change during destruction would otherwise still call
// FocusChanged.
TZRCustomBand::~TZRCustomBand() { QObject::disconnect(FFocusConnection); }

// Looks at the direct parent only and gives null for any other parent, so callers test the result.
TZRCustomPage* TZRCustomBand::Page() const { return qobject_cast<TZRCustomPage*>(parentWidget()); }

TZRChainOps& TZRCustomBand::ChainOps() {
  // Built on first use, so a band that never touches the chain does without it.
  if (!FChainOps) {
    FChainOps = std::make_unique<TZRChainOps>(*FAdapter);
    FChainOps->SetMessageHandler([](const QString& text) { Messages::ShowError(text); });
  }
  return *FChainOps;
}

int TZRCustomBand::Save() {
  // Without a table there is nothing to save. That counts as success, and FLastStatus keeps its
  // former value.
  if (!FTable) return 0;
  FLastStatus = ChainOps().Save();
  return FLastStatus;
}

int TZRCustomBand::InitRecord(TVAccess*) { return 0; }
int TZRCustomBand::LoadData() { return 0; }
int TZRCustomBand::RenumberSubRecords(const QString&, const QString&, int, TVAccess*, const QString&) { return 0; }

// The handler gets the band as sender, not the control. It can set key to 0, which makes
// eventFilter swallow the key press.
void TZRCustomBand::BandKeyDown(QObject*, int& key, Qt::KeyboardModifiers shift) {
  if (OnBandKeyDown) OnBandKeyDown(this, key, shift);
}

void TZRCustomBand::RefreshNumbers(TVAccess*) {}

// Shortens a band that would reach below the page body. With a body of 700, a band at y 600 and
// 150 high becomes 100 high; one that starts below the body gets height 0. Bottom bands are
// exempt.
void TZRCustomBand::CheckHeight() {
  if (FAlign == TBandAlign::Bottom || FInCheck) return;
  if (FPageSize) {
    const int body = PageSize::BodyHeight(FPageSize);
    if (y() + height() > body) {
      // resize can come back here through resizeEvent. The flag ends that inner call at once, so
      // OnReSizeHeight runs only once, after the height is final.
      FInCheck = true;
      resize(width(), std::max(0, body - y()));
      FInCheck = false;
    }
  }
  if (OnReSizeHeight) OnReSizeHeight(this);
}

// Sets FChanged alone; SetModified also sets FModified, which makes Deactivate call BandChanged.
void TZRCustomBand::MarkModified(QObject*) { FChanged = true; }
void TZRCustomBand::NotifyTextHeight(int) {}

// Binds the band to a record and puts it on its page. Position 0 stands for a new record: the band
// goes in at the page's current index if that is valid, otherwise at the end, and the table buffer
// is cleared. A stored record's band is always appended.
void TZRCustomBand::SetRecord(TVAccess* table, int32_t pos, const QString& projectNumber) {
  FTable = table;
  FNumberTable = table;
  FRecordPos = pos;
  if (TZRCustomPage* page = Page()) {
    if (pos == 0 && page->CurrentBandIndex >= 0 && page->CurrentBandIndex < page->Bands.size())
      page->InsertBand(page->CurrentBandIndex, this);
    else
      page->AddBand(this);
  }
  FProjectNumber = projectNumber;
  FNew = pos == 0;
  if (pos == 0) {
    if (FTable) FTable->ClearBuffer();
    FChanged = true;
    // On a TZRFirstPage the number is one higher than the index: index 3 gives 4 there and 3 on
    // other pages.
    if (TZRCustomPage* page = Page())
      FBandNumber = page->CurrentBandIndex + (qobject_cast<TZRFirstPage*>(page) ? 1 : 0);
  }
}

void TZRCustomBand::Activate(QObject* sender) {
  // One band is active: a band activated without the focus (after a window or a new layout)
  // is left when the user activates another, else the commands would still find it first.
  if (TZRCustomPage* page = Page()) {
    // The bands are collected first because Deactivate saves and runs handlers, which may change
    // the page's list. The QPointer turns null if such a handler deletes a band that is still
    // waiting.
    QList<QPointer<TZRCustomBand>> others;
    for (TZRCustomBand* band : page->Bands)
      if (band != this && (!band->FLeft || band->FFocused)) others << band;
    for (const QPointer<TZRCustomBand>& band : others) {
      if (!band) continue;
      if (!band->FLeft) band->Deactivate(sender);
      band->FFocused = false;
      band->update();
    }
  }
  // From here on the flags describe only what happens during this activation, and FActivateHeight
  // keeps the height it began with.
  FLeft = false;
  FModified = false;
  FChanged = false;
  FFocused = true;
  update();
  UpdatePagePosition();
  FActivateHeight = height();
  if (OnActive) OnActive(sender);
}

void TZRCustomBand::Deactivate(QObject* sender) {
  FFocused = false;
  update();
  // Must be cleared before Save, since a Save override sets it through SaveErrorReported to
  // suppress the message below.
  FSaveReported = false;
  const int status = Save();
  if (status != 0) {
    FLastStatus = status;
    // A failed save keeps the band modified, so BandChanged is still called further down.
    FModified = true;
    if (!FSaveReported)
      Messages::ShowError(QStringLiteral("Das Element konnte nicht gespeichert werden.\r\nStatus: ") +
                          QString::number(status));
  }
  if (TZRCustomPage* page = Page()) {
    page->CurrentPos = FTable ? FTable->Position() : 0;
    page->CurrentBandIndex = int16_t(FBandNumber);
  }
  if (FModified) BandChanged(height());
  UpdatePagePosition();
  // Set even when saving failed, so the band can be activated again when the focus returns.
  // OnDeActive runs in both cases, OnSaved only after status 0.
  FLeft = true;
  if (OnDeActive) OnDeActive(sender);
  if (status == 0 && OnSaved) OnSaved(sender);
}

int TZRCustomBand::InsertRecord(TVAccess* table) {
  // A table passed in replaces the band's own for good; null keeps the present one. With neither,
  // the answer is status 3.
  if (table) FTable = table;
  if (!FTable) return FLastStatus = 3;
  FLastStatus = ChainOps().InsertRecord();
  return FLastStatus;
}

int TZRCustomBand::DeleteRecord(TVAccess* table) {
  if (table) FTable = table;
  if (!FTable) return FLastStatus = 3;
  FLastStatus = ChainOps().DeleteRecord();
  return FLastStatus;
}

int TZRCustomBand::RenumberPositions(int direction, int32_t startPos) {
  if (!FTable) return FLastStatus = 3;
  FLastStatus = ChainOps().RenumberPositions(direction, startPos);
  return FLastStatus;
}

QString TZRCustomBand::NextNumber(int direction, const QString& number, int index, const QString& baseNumber) {
  return TZRChainOps::NextNumber(direction, number, index, baseNumber);
}

bool TZRCustomBand::HasLetters(const QString& text) { return TZRChainOps::HasLetters(text); }

bool TZRCustomBand::NumberExists(QChar kind, const QString& project, const QString& lot, const QString& title,
                                 const QString& number) {
  if (!FNumberTable && !FTable) return false;
  return ChainOps().NumberExists(kind, project, lot, title, number);
}

// Works on absolute values and adds half the divisor before dividing, then restores the sign: 5 *
// 1 / 2 gives (5 + 1) / 2 = 3, and -5 gives -3. The product is formed in 64 bits so that it cannot
// overflow on the way. A zero denominator answers -1.
int TZRCustomBand::MulDiv(int value, int numerator, int denominator) {
  if (denominator == 0) return -1;
  const long long n = (long long)value * numerator;
  const long long half = std::llabs((long long)denominator) / 2;
  long long r = (std::llabs(n) + half) / std::llabs((long long)denominator);
  if ((n < 0) != (denominator < 0)) r = -r;
  return int(r);
}

void TZRCustomBand::ApplyZoom() {
  if (!FPageSize) return;
  int num = 250, den = 250;
  PageSize::Scale(FPageSize, num, den);
  if (den == 0 || num == den) {
    // Bands with controls of their own are called even when the factor is 1.
    ScaleControls(num, den);
    return;
  }
  // A QFont holds its size either in pixels or in points and answers -1 for the other, so each
  // case is scaled in its own unit.
  auto scaleFont = [num, den](QWidget* w) {
    QFont f = w->font();
    if (f.pixelSize() > 0) f.setPixelSize(std::max(1, MulDiv(f.pixelSize(), num, den)));
    else if (f.pointSizeF() > 0) f.setPointSizeF(f.pointSizeF() * num / den);
    w->setFont(f);
  };
  // 2000 is the top the head bands ask for as a sort key, not a real place. Scaled by 200/250 it
  // would turn into 1600.
  if (FRequestedTop != 2000) FRequestedTop = MulDiv(FRequestedTop, num, den);
  // The factor is applied to the present geometry, so a second call scales once more.
  setGeometry(MulDiv(x(), num, den), MulDiv(y(), num, den), MulDiv(width(), num, den), MulDiv(height(), num, den));
  for (QObject* o : children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow()) continue;
    const int h = MulDiv(w->height(), num, den);
    // This has to come before setGeometry, which would clamp the new height to the old fixed one.
    if (w->minimumHeight() == w->maximumHeight()) w->setFixedHeight(h);  // a fixed height scales too
    w->setGeometry(MulDiv(w->x(), num, den), MulDiv(w->y(), num, den), MulDiv(w->width(), num, den), h);
    scaleFont(w);
  }
  ScaleControls(num, den);
  // Last, so that the page places the band with its final size.
  if (TZRCustomPage* page = Page()) page->Realign();
}

void TZRCustomBand::EditKeyDown(QObject* sender, int& key, Qt::KeyboardModifiers shift) {
  // Page keys and F1 to F12 go to the band handler from every control. Other keys do so only from
  // a rich edit whose Leaveing flag is set.
  const bool always = key == Qt::Key_PageUp || key == Qt::Key_PageDown || (key >= Qt::Key_F1 && key <= Qt::Key_F12);
  const auto* rich = qobject_cast<TZRRichEdit*>(sender);
  if (always || (rich && rich->Leaveing)) {
    if (OnBandKeyDown) OnBandKeyDown(this, key, shift);
  }
  KeepCaretVisible(sender);
}

QScrollArea* TZRCustomBand::ScrollBox() const {
  for (QWidget* w = parentWidget(); w; w = w->parentWidget())
    if (auto* area = qobject_cast<QScrollArea*>(w)) return area;
  return nullptr;
}

// Scrolls when the caret comes within 30 pixels of the lower edge and leaves it 35 above. In a
// viewport 400 high, a caret bottom at 390 moves the bar by 390 - 400 + 35 = 25, which puts it at
// 365. A caret above the viewport sends the bar to its minimum.
void TZRCustomBand::KeepCaretVisible(QObject* sender) {
  QScrollArea* box = ScrollBox();
  auto* w = qobject_cast<QWidget*>(sender);
  if (!box || !w || !box->viewport()) return;
  const QRect caret = w->inputMethodQuery(Qt::ImCursorRectangle).toRect();
  const QPoint bottom = w->mapTo(box->viewport(), caret.bottomLeft());
  const QPoint top = w->mapTo(box->viewport(), caret.topLeft());
  const int edge = box->viewport()->height();
  if (bottom.y() > edge - 30)
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->value() + bottom.y() - edge + 35);
  else if (top.y() < 0)
    box->verticalScrollBar()->setValue(box->verticalScrollBar()->minimum());
}

void TZRCustomBand::UpdatePagePosition() {
  if (TZRCustomPage* page = Page()) {
    page->BandAreaTop = y();
    page->BandAreaHeight = height();
  }
}

void TZRCustomBand::RemoveFromPage() {
  if (TZRCustomPage* page = Page()) page->RemoveBand(this);
}

void TZRCustomBand::SetModified() {
  FModified = true;
  FChanged = true;
}

void TZRCustomBand::ShowProjectSearch(QWidget* editor) {
  if (const BandCalls::TProjectSearchHook& hook = BandCalls::ProjectSearchHook()) {
    hook(editor, this);
    return;
  }
  Messages::ShowInformation(QStringLiteral("Die Projekt- und Positionsauswahl ist noch nicht verfügbar."));
}

void TZRCustomBand::SetAlign(TBandAlign align) {
  FAlign = align;
  if (TZRCustomPage* page = Page()) page->Realign();
}

void TZRCustomBand::SetBandTop(int top) {
  // Stored before Realign, because the page sorts by this value.
  FRequestedTop = top;
  move(x(), top);
  if (TZRCustomPage* page = Page()) page->Realign();
}

void TZRCustomBand::SetBandHeight(int height) {
  resize(width(), height);
  // Comes before CheckHeight, which needs the y the page has assigned.
  if (TZRCustomPage* page = Page()) page->Realign();
  CheckHeight();
}

void TZRCustomBand::HeightDragged(int height) {
  SetBandHeight(height);
  // Makes Deactivate report the new height through BandChanged even if no text was edited.
  FModified = true;
}

void TZRCustomBand::RouteEditKeys(QWidget* control) {
  control->installEventFilter(this);
  // The number tells eventFilter which handler to call. Routing the same control again just
  // replaces it, since Qt keeps a filter object only once per control.
  control->setProperty("servaloBandRoute", 1);
}

void TZRCustomBand::RouteBandKeys(QWidget* control) {
  control->installEventFilter(this);
  control->setProperty("servaloBandRoute", 2);
}

bool TZRCustomBand::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    const int route = watched->property("servaloBandRoute").toInt();
    if (route == 1 || route == 2) {
      auto* ke = static_cast<QKeyEvent*>(event);
      // The handlers work on a copy. Only a 0 in it has an effect; any other new value is not
      // written back to the event.
      int key = ke->key();
      if (route == 1) EditKeyDown(watched, key, ke->modifiers());
      else BandKeyDown(watched, key, ke->modifiers());
      if (key == 0) return true;  // a handler took the key
    }
  }
  return TZRCustomPanel::eventFilter(watched, event);
}

void TZRCustomBand::focusInEvent(QFocusEvent* event) {
  TZRCustomPanel::focusInEvent(event);
  FFocused = true;
  update();
}

void TZRCustomBand::resizeEvent(QResizeEvent* event) {
  TZRCustomPanel::resizeEvent(event);
  if (TZRCustomPage* page = Page()) page->BandResized();
  CheckHeight();
}

// isAncestorOf stops at window borders, so a dialog opened from the band counts as outside.
bool TZRCustomBand::Contains(const QWidget* w) const { return w && (w == this || isAncestorOf(w)); }

// Moves between two controls of the band do nothing. The FLeft tests prevent double work: if the
// newly entered band hears the signal first, its Activate has already left the old band, whose own
// call then finds FLeft set and does not save twice. When the application loses the focus, now is
// null and the band is saved as well.
void TZRCustomBand::FocusChanged(QWidget* old, QWidget* now) {
  const bool was = Contains(old), is = Contains(now);
  if (!was && is && FLeft) Activate(this);
  else if (was && !is && !FLeft) Deactivate(this);
}
