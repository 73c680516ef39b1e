// The page editor's page view: the refresh and zoom commands, the splitter, the page jump, the
// mouse wheel, the position button's lock, the read-only window and the toolbar states each band
// kind sets when it becomes active or inactive.
#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>

#include "BTRVIParams.h"
#include "EditorViewLogic.h"
#include "PageEdit.h"
#include "ZRGSumBand.h"
#include "ZRLabel.h"
#include "ZRLosBand.h"
#include "ZRPages.h"
#include "ZRPosBand.h"
#include "ZRPositionController.h"
#include "ZRTextBands.h"
#include "ZRTitelBand.h"

namespace {

// Takes the scroll box's wheel (the box would scroll itself) and the window's activation to the
// editor.
class TPageViewFilter : public QObject {
 public:
  // The editor is also the QObject parent, so the filter is destroyed together with it and FEditor
  // cannot dangle.
  explicit TPageViewFilter(TPageEditor* editor) : QObject(editor), FEditor(editor) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    // The filter is installed on the editor as well, and sendEvent runs the forwarded wheel
    // through it a second time. Without the test against FEditor that second pass would forward
    // the event to the editor again and never end.
    if (event->type() == QEvent::Wheel && watched != FEditor) {
      auto* wheel = static_cast<QWheelEvent*>(event);
      // While TButtonBearbeiten is visible the event passes on, so the scroll box handles its own
      // wheel; wheelEvent has the same condition for wheels that reach the editor directly.
      if (FEditor->TButtonBearbeiten->isVisible()) return false;
      QApplication::sendEvent(FEditor, wheel);
      return true;
    }
    if (event->type() == QEvent::KeyPress && watched == FEditor->ActPageCount) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // The typed digits become value() only once the text is interpreted, and TButtonPageClick
        // reads value(). Returning true keeps Enter from reaching the spin box or a default button
        // as well.
        FEditor->ActPageCount->interpretText();
        FEditor->TButtonPageClick();
        return true;
      }
    }
    if (event->type() == QEvent::MouseButtonPress && watched == FEditor->TButtonPosition &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
      FEditor->TButtonPositionMouseDown();
      return true;
    }
    // Falls through to return false, so the editor still handles its own activation and show
    // events.
    if (watched == FEditor && (event->type() == QEvent::WindowActivate || event->type() == QEvent::Show))
      FEditor->FormActivate();
    return false;
  }

 private:
  TPageEditor* FEditor;
};

// Sorts a band into the kind whose button states it sets. The first cast that fits decides, so a
// class derived from another one listed here has to be tested before its base. None makes
// AttachBandStates leave the band's callbacks alone.
TBandStateKind PageViewBandKind(TZRCustomBand* band) {
  if (qobject_cast<TZRPosBand*>(band)) return TBandStateKind::Position;
  if (qobject_cast<TZRLosBand*>(band)) return TBandStateKind::Lot;
  if (qobject_cast<TZRTitelBand*>(band)) return TBandStateKind::Title;
  if (qobject_cast<TZRGSumBand*>(band)) return TBandStateKind::GrandTotal;
  if (qobject_cast<TZRLangtextBand*>(band)) return TBandStateKind::LongText;
  if (auto* free = qobject_cast<TZRFreeTextBand*>(band))
    return free->IsEndtext() ? TBandStateKind::ClosingText : TBandStateKind::None;
  if (qobject_cast<TZRTextBand*>(band))
    return band->Kind == QLatin1Char('X') ? TBandStateKind::PositionText
           : band->Kind == QLatin1Char('A') ? TBandStateKind::ClosingText
                                            : TBandStateKind::None;
  return TBandStateKind::None;
}

}  // namespace

bool TPageEditor::ReadOnlyUser() { return BTRVI::ReadOnlyRights[5]; }

void TPageEditor::InstallViewHandlers() {
  // One filter object serves five objects: the editor, the viewport, the work page, the page
  // number field and the position button. eventFilter tells them apart by the watched pointer.
  auto* filter = new TPageViewFilter(this);
  installEventFilter(filter);
  FScrollBox->viewport()->installEventFilter(filter);
  ZRWorkPage1->installEventFilter(filter);
  connect(TimerWheel, &QTimer::timeout, this, [this] { TimerWheelTimer(); });
  // A pass's end turns the save buttons on again: the read-only state follows it.
  connect(LastPageTimer, &QTimer::timeout, this, [this] {
    if (ReadOnlyUser()) ApplyReadOnlyState();
  });
  ActPageCount->installEventFilter(filter);
  TButtonPosition->installEventFilter(filter);
}

// ---- zoom and refresh ----

void TPageEditor::ZoomWorkSizeClick() {
  if (FPage) FPage->hide();
  QApplication::processEvents();
  // The events just processed may have changed the page, so FPage is read afresh here and tested
  // again below; a null page gives a null cast and no head is stored.
  if (auto* first = qobject_cast<TZRFirstPage*>(FPage.data())) first->StoreHead(FKT_Erf);
  AdjustSplitter();
  // The other two zoom commands call this method to get back to the base size, and therefore set
  // ZoomedView to true only after the call.
  ZoomedView = false;
  if (FPageSize) {
    // Numerator and denominator both become kWorkZoom, a ratio of one to one; the other zooms
    // change the numerator and keep kWorkZoom as the denominator.
    if (FPageSize->ScaleNumerator != kWorkZoom) FPageSize->ScaleNumerator = kWorkZoom;
    if (FPageSize->ScaleDenominator != kWorkZoom) FPageSize->ScaleDenominator = kWorkZoom;
  }
  if (ZRWorkPage1->Zoom() != kWorkZoom) ZRWorkPage1->SetZoom(kWorkZoom);
  if (FForm) {
    // With a form the work size is the form's printable width: a narrower page cuts off the
    // form's right-hand fields.
    FitWorkPageToForm();
  } else {
    if (ZRWorkPage1->height() != kWorkPageHeight) ZRWorkPage1->resize(ZRWorkPage1->width(), kWorkPageHeight);
    if (ZRWorkPage1->width() != kWorkPageWidth) ZRWorkPage1->resize(kWorkPageWidth, ZRWorkPage1->height());
  }
  // Without a page or layout thread the zoom is merely set; nothing can be laid out yet.
  if (!FPage || !FLayoutThread) return;
  if (PageOK()) MakePage(WantedPage, false);
}

void TPageEditor::ZoomBigSizeClick() {
  if (auto* first = qobject_cast<TZRFirstPage*>(FPage.data())) first->StoreHead(FKT_Erf);
  AdjustSplitter();
  // A view that is already zoomed first goes back to the work size, which also restores the page's
  // base width and height. That call may build the page once at work size before the last line
  // here builds it at the big size.
  if (ZoomedView) ZoomWorkSizeClick();
  ZoomedView = true;
  if (FPageSize) {
    FPageSize->ScaleNumerator = kBigZoom;
    FPageSize->ScaleDenominator = kWorkZoom;
  }
  if (ZRWorkPage1->Zoom() != kWorkZoom) ZRWorkPage1->SetZoom(kWorkZoom);
  ZRWorkPage1->SetZoom(kBigZoom);
  if (FPage && FLayoutThread && PageOK()) MakePage(WantedPage, false);
}

// Sets the scale to kWholePageZoom over kWorkZoom and starts no page build of its own.
void TPageEditor::ZoomPageSizeClick() {
  if (ZoomedView) ZoomWorkSizeClick();
  AdjustSplitter();
  ZoomedView = true;
  if (FPageSize) {
    FPageSize->ScaleNumerator = kWholePageZoom;
    FPageSize->ScaleDenominator = kWorkZoom;
  }
  if (ZRWorkPage1->Zoom() != kWorkZoom) ZRWorkPage1->SetZoom(kWorkZoom);
  ZRWorkPage1->SetZoom(kWholePageZoom);
}

void TPageEditor::AdjustSplitter() {
  if (!PageSplitter) return;
  const int total = PageSplitter->width();
  // isVisibleTo asks whether the tree would show once the editor does, so the answer is also right
  // before the window is on screen.
  if (FExplorerTree->isVisibleTo(this)) {
    // With a width of 1000 and SplitterPos 250 the panes get 250 and 750; with a width of 200 the
    // second size is held at 0 instead of going negative. A SplitterPos of 600 or more leaves the
    // sizes as they are.
    if (SplitterPos < 600) PageSplitter->setSizes({SplitterPos, std::max(0, total - SplitterPos)});
  } else {
    PageSplitter->setSizes({std::max(0, width() - 3), 0});
  }
}

// ---- page jump ----

void TPageEditor::TButtonPageClick() {
  if (!FPage) return;
  const int shown = FPage->PageNumber;
  const int target = PageJumpTarget(ActPageCount->value(), shown, LastPage());
  // A target of 0 means no jump, and the field goes back to the page on display.
  if (target == 0) {
    ActPageCount->setValue(shown);
    return;
  }
  if (auto* first = qobject_cast<TZRFirstPage*>(FPage.data())) first->StoreHead(FKT_Erf);
  // WantedPage is set along with the call because the zoom commands rebuild the page from it.
  WantedPage = target;
  MakePage(target, false);
}

// ---- wheel ----

void TPageEditor::wheelEvent(QWheelEvent* event) {
  event->accept();
  if (TButtonBearbeiten->isVisible()) return;
  // Later wheel steps overwrite the delta while the timer runs, and a running timer is not
  // restarted. Several quick steps therefore end in one key press, with the direction of the last
  // one.
  WheelDelta = event->angleDelta().y();
  // The wheel reports the key state with it: Shift held while turning pages as well.
  if (event->modifiers() & Qt::ShiftModifier) LastShiftState = event->modifiers();
  if (!TimerWheel->isActive()) TimerWheel->start();
}

void TPageEditor::TimerWheelTimer() {
  // Stopping the timer makes it fire once per burst; the next wheel step starts it again.
  TimerWheel->stop();
  // The comparison is exact, so Shift held together with Ctrl does not count as Shift.
  const int key = WheelKey(WheelDelta, LastShiftState == Qt::ShiftModifier);
  QApplication::processEvents();
  if (WheelKeyHook) {
    WheelKeyHook(key);
    return;
  }
  QWidget* target = QApplication::focusWidget();
  // Focus in another window, or none at all, sends the key to the editor itself, so that the wheel
  // never types into a foreign window.
  if (!target || !isAncestorOf(target)) target = this;
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QApplication::sendEvent(target, &press);
}

// ---- read-only window ----

void TPageEditor::FormActivate() {
  if (!ReadOnlyUser()) return;
  ApplyReadOnlyState();
}

// Only switches things off, so it has to run after any code that may have enabled these buttons;
// running it again changes nothing. Null entries in the lists are skipped.
void TPageEditor::ApplyReadOnlyState() {
  for (QToolButton* b : {TButtonNeuanlegen, TButtonSpeichern, TButtonNichtSpeichern, TButtonSearch, butPosImport,
                         TButtonCopy})
    if (b) b->setEnabled(false);
  for (QAction* a : {miRechnungstext, miAbschlusstext})
    if (a) a->setEnabled(false);
  TButtonBearbeiten->setText(QStringLiteral("&Ausgabe"));
}

// ---- band states ----

void TPageEditor::AttachBandStates(TZRCustomBand* band) {
  if (!band) return;
  const TBandStateKind kind = PageViewBandKind(band);
  if (kind == TBandStateKind::None) return;
  // A position band's service lookup fills it from the service it names.
  if (auto* pos = qobject_cast<TZRPosBand*>(band); pos && !pos->OnLeiSearch)
    pos->OnLeiSearch = [this](QObject*, const QString& account) { ServiceSearch(account); };
  // The callbacks hold the band through a QPointer: once the band is gone the cast yields null and
  // the drop target code is skipped. The editor is captured as a plain pointer, so it must still
  // exist whenever a band calls back.
  QPointer<TZRCustomBand> guarded(band);
  band->OnActive = [this, guarded, kind](QObject*) {
    bool shortText = false;
    if (auto* pos = qobject_cast<TZRPosBand*>(guarded.data())) {
      shortText = pos->ShortMode();
      AttachDropTarget(pos);  // a text dropped on the active position is measured
    }
    ApplyBandStateChanges(BandStateChanges(kind, true, shortText));
  };
  band->OnDeActive = [this, guarded, kind](QObject*) {
    if (qobject_cast<TZRPosBand*>(guarded.data())) DetachDropTarget(guarded.data());
    ApplyBandStateChanges(BandStateChanges(kind, false));
  };
}

// Applies the pairs in order, so a later pair for the same name wins. Names other than the two
// special ones are looked up as object names of tool buttons; a name without such a button is
// skipped silently.
void TPageEditor::ApplyBandStateChanges(const std::vector<std::pair<QString, bool>>& changes) {
  for (const auto& [name, on] : changes) {
    if (name == QLatin1String("FontButtons")) {
      EnableFontButtons(on);
    } else if (name == QLatin1String("miZwischentext")) {
      miZwischentext->setEnabled(on);
    } else if (auto* b = findChild<QToolButton*>(name)) {
      b->setEnabled(on);
    }
  }
  // A command without its handler stays off, and so do the writing ones of a read-only user.
  UpdateSlotButtons();
  if (ReadOnlyUser()) ApplyReadOnlyState();
}

// ---- the slots ----

void TPageEditor::RegisterPageViewCommands() {
  // Slots() hands out a reference, so the assignments below change the command table itself. Each
  // entry receives the editor it works on as an argument and captures none, and registering again
  // merely replaces the entries.
  Commands& c = Slots();
  c.ZoomWorkSize = [](TPageEditor& e) { e.ZoomWorkSizeClick(); };
  c.ZoomBigSize = [](TPageEditor& e) { e.ZoomBigSizeClick(); };
  c.ZoomPageSize = [](TPageEditor& e) { e.ZoomPageSizeClick(); };
  c.Page = [](TPageEditor& e) { e.TButtonPageClick(); };
  c.GoToRecord = [](TPageEditor& e, int32_t recordPosition) { return e.GotoPosition(recordPosition); };
  // Search and import share one method and differ only in the letter passed, 'D' here and 'P' for
  // the import.
  c.Search = [](TPageEditor& e) { e.SearchOrImportPositions(QLatin1Char('D')); };
  c.PosImport = [](TPageEditor& e) { e.SearchOrImportPositions(QLatin1Char('P')); };
  c.Copy = [](TPageEditor& e) { e.TButtonCopyClick(); };
  c.Rechnungstext = [](TPageEditor& e) { e.miRechnungstextClick(false); };
  c.Abschlusstext = [](TPageEditor& e) { e.miRechnungstextClick(true); };
}
