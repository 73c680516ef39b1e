// The page editor's keyboard (commands by key, band navigation across pages), the switch between
// the short-text and the long-text view of the positions, the text format of the band being
// edited, and the right click on "&Position" that opens the position search.
//
// Keys reach FormKeyDown three ways: through every band's OnBandKeyDown (its edits route their
// keys there), from the scroll box (before it scrolls with the arrow and page keys) and from the
// window itself. A key that ran a command is cleared, so that a key bubbling on from a band to
// the window does not run its command twice. With a page shown the command runs once the key
// event has returned: paging frees the band whose key handler is still on the stack.
#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QComboBox>
#include <QScrollArea>
#include <QSpinBox>
#include <QTextCharFormat>
#include <QTimer>
#include <QToolButton>

#include "DocChoiceCalls.h"
#include "EditorCalls.h"
#include "EditorLogic.h"
#include "Messages.h"
#include "PageEdit.h"
#include "TVAccess.h"
#include "ZRBandEdits.h"
#include "ZRFrameBands.h"
#include "ZRGSumBand.h"
#include "ZRLiefListe.h"
#include "ZRLosBand.h"
#include "ZRPages.h"
#include "ZRPosBand.h"
#include "ZRPositionController.h"
#include "ZRTextBands.h"
#include "ZRTitelBand.h"

namespace {

const QString& KeysLongCaption() {
  static const QString s = QStringLiteral("Langtext  ");
  return s;
}
const QString& KeysShortCaption() {
  static const QString s = QStringLiteral("Kurztext  ");
  return s;
}

// A hint "short|long" on a button: the tool tip is the short part, the status tip the long one.
void KeysSetHint(QWidget* w, const QString& hint) {
  const int bar = hint.indexOf(QLatin1Char('|'));
  w->setProperty("Hint", hint);
  w->setToolTip(bar < 0 ? hint : hint.left(bar));
  w->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
}

// Routes the keys of the scroll box and the mouse of two buttons to the editor.
class TPageEditorKeyRouter : public QObject {
 public:
  explicit TPageEditorKeyRouter(TPageEditor* editor) : QObject(editor), FEditor(editor) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::KeyPress:
        if (watched == FEditor->ScrollBox()) {
          auto* ke = static_cast<QKeyEvent*>(event);
          int key = ke->key();
          FEditor->FormKeyDown(watched, key, ke->modifiers());
          if (key == 0) {
            ke->accept();
            return true;
          }
        }
        break;
      case QEvent::Enter:
      case QEvent::MouseMove:
        if (watched == FEditor->TButtonShortLong) FEditor->TButtonShortLongMouseMove();
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  TPageEditor* FEditor;
};

TKeyBand KeysBandKind(TZRCustomBand* band) {
  if (!band) return TKeyBand::None;
  if (qobject_cast<TZRPosBand*>(band)) return TKeyBand::Position;
  if (qobject_cast<TZRTitelBand*>(band)) return TKeyBand::Title;
  if (qobject_cast<TZRLosBand*>(band)) return TKeyBand::Lot;
  if (qobject_cast<TZRFreeTextBand*>(band)) return TKeyBand::InvoiceText;
  if (qobject_cast<TZRTextBand*>(band)) return TKeyBand::Text;
  if (qobject_cast<TZRGSumBand*>(band)) return TKeyBand::GrandTotal;
  if (qobject_cast<TZRLangtextBand*>(band)) return TKeyBand::Continuation;
  return TKeyBand::Other;
}

// The band a click on a tool button left gets the focus back, active and changed. When the
// window around the editor has already handed the focus back to the editor, no focus change
// activates the band: it is activated here.
void KeysRefocus(TZRCustomBand* band, TZRRichEdit* editor) {
  editor->setFocus();
  if (band->Left() && editor->hasFocus()) band->Activate(band);
  band->SetModified();
}

}  // namespace

void TPageEditor::InstallKeys() {
  auto* router = new TPageEditorKeyRouter(this);
  FScrollBox->installEventFilter(router);
  TButtonPosition->installEventFilter(router);
  TButtonShortLong->installEventFilter(router);
  TButtonShortLong->setMouseTracking(true);
  TButtonShortLong->setCheckable(true);
  connect(TimerKTLT, &QTimer::timeout, this, [this] { TimerKTLTTimer(); });
  // A click on a tool button moves the focus to the sub-window around the editor, which leaves
  // the band: the band is remembered for the command the button runs.
  connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
    for (QWidget* w = now; w; w = w->parentWidget())
      if (auto* band = qobject_cast<TZRCustomBand*>(w)) {
        FLastBand = FPage && FPage->Bands.contains(band) ? band : nullptr;
        return;
      }
    if (!now || now == this || now->isAncestorOf(this)) return;
    FLastBand = nullptr;
  });

  // The commands of this file, unless a caller set its own.
  Commands& s = Slots();
  auto fill = [](Commands::TCommand& slot, void (TPageEditor::*member)()) {
    if (!slot) slot = [member](TPageEditor& e) { (e.*member)(); };
  };
  fill(s.ShortLong, &TPageEditor::TButtonShortLongClick);
  fill(s.Bold, &TPageEditor::BoldButtonClick);
  fill(s.Italic, &TPageEditor::ItalicButtonClick);
  fill(s.Underline, &TPageEditor::UnderlineButtonClick);
  fill(s.Font, &TPageEditor::TButtonFontClick);
  fill(s.FontButton, &TPageEditor::FontButtonClick);
  fill(s.SetRTTextFont, &TPageEditor::SetRTTextFont);
  // The toolbar was disabled above while these slots were still empty.
  EnableFontButtons(true);
}

// ---- keys ----

void TPageEditor::keyReleaseEvent(QKeyEvent* event) {
  FormKeyUp(event->key(), event->modifiers());
  QWidget::keyReleaseEvent(event);
}

void TPageEditor::FormKeyUp(int, Qt::KeyboardModifiers shift) { LastShiftState = shift; }

void TPageEditor::FormKeyDown(QObject*, int& key, Qt::KeyboardModifiers shift) {
  if (FInKeyDown || key == 0) return;
  FInKeyDown = true;
  LastShiftState = shift;
  TZRCustomBand* band = FPage ? GetActiveBand(false) : nullptr;
  const TKeyBand kind = FPage ? KeysBandKind(band) : TKeyBand::NoPage;
  const auto* total = qobject_cast<TZRGSumBand*>(band);
  unsigned buttons = 0;
  if (ZoomWorkSize->isEnabled() && ZoomWorkSize->isVisible()) buttons |= kbRefresh;
  if (TButtonLos->isEnabled()) buttons |= kbLos;
  if (TButtonTitel->isEnabled()) buttons |= kbTitel;
  if (TButtonPosition->isEnabled()) buttons |= kbPosition;
  const TKeyCommand command = KeyCommand(key, shift, kind, total ? total->DocType : DocType, buttons);
  const int pressed = key;
  if (command.Consumed || command.Action != TKeyAction::None) key = 0;
  FInKeyDown = false;
  if (command.Action == TKeyAction::None) return;
  const TKeyAction action = command.Action;
  auto run = [this, action, pressed] {
    if (FInKeyDown) return;
    FInKeyDown = true;
    switch (action) {
      case TKeyAction::None: break;
      case TKeyAction::Bearbeiten: TButtonBearbeitenClick(); break;
      case TKeyAction::Position: RunSlot(Slots().Position); break;
      case TKeyAction::MoveBandFocus: {
        int moveKey = pressed;
        MoveBandFocus(moveKey);
        break;
      }
      case TKeyAction::OrderOverview: ShowOrderOverview(); break;
      case TKeyAction::SearchPositions: RunSlot(Slots().Search); break;
      case TKeyAction::ImportPositions: RunSlot(Slots().PosImport); break;
      case TKeyAction::Kalk: RunSlot(Slots().Kalk); break;
      case TKeyAction::Stkl: RunSlot(Slots().Stkl); break;
      case TKeyAction::Refresh: RunSlot(Slots().ZoomWorkSize); break;
      case TKeyAction::Kre: TButtonKreClick(); break;
      case TKeyAction::Aufmass: RunSlot(Slots().Aufmass); break;
      case TKeyAction::Los: RunSlot(Slots().Los); break;
      case TKeyAction::Titel: RunSlot(Slots().Titel); break;
    }
    FInKeyDown = false;
  };
  // A command may rebuild the page and so free the band whose key handler is running: with a
  // page shown it runs once the key event has returned.
  if (FPage)
    QTimer::singleShot(0, this, run);
  else
    run();
}

void TPageEditor::MoveBandFocus(int& key) {
  const int pressed = key;
  key = 0;
  if (!FPage) return;
  const TBandMove move = BandMove(pressed, GetActiveBandNr(), BandCount,
                                  [this](int n) { return qobject_cast<TZRPosHeadBand*>(GetBand(n)) != nullptr; });
  const bool arrow = pressed == Qt::Key_Up || pressed == Qt::Key_Down;
  switch (move.Kind) {
    case TBandMove::PrevPage:
      // Above band 1 of page 1 there is nothing to go to: the focus stays.
      if (arrow && FPage->PageNumber <= 1) break;
      if (arrow) FocusDirection = 99;
      TButtonPrevClick();
      break;
    case TBandMove::NextPage:
      // Below the last band of the last page likewise.
      if (arrow && FLayoutThread && FLayoutThread->Finished() && FPage->PageNumber >= LastPage()) break;
      if (arrow) FocusDirection = 1;
      TButtonNextClick();
      break;
    case TBandMove::ToBand:
      SetActiveBand(move.Band);
      break;
    case TBandMove::Stay:
      break;
  }
  if (arrow) QApplication::processEvents();
}

// ---- short and long text ----

void TPageEditor::UpdateShortLongCaption() {
  if (TButtonShortLong->isChecked()) {
    KeysSetHint(TButtonShortLong, QStringLiteral("Langtext anzeigen = Klick|Langtext anzeigen = Klick"));
    TButtonShortLong->setText(KeysLongCaption());
  } else {
    KeysSetHint(TButtonShortLong, QStringLiteral("Kurztext anzeigen = Klick|Kurztext anzeigen = Klick"));
    TButtonShortLong->setText(KeysShortCaption());
  }
}

void TPageEditor::TButtonShortLongMouseMove() {
  KeysSetHint(TButtonShortLong, TButtonShortLong->isChecked()
                                    ? QStringLiteral("Langtext = Klick|Anzeige Langtext = Klick")
                                    : QStringLiteral("Kurztext = Klick|Anzeige Kurztext = Klick"));
}

void TPageEditor::ChangeBandsText(bool longText) {
  if (!FPage) return;
  for (TZRCustomBand* band : FPage->Bands)
    if (auto* pos = qobject_cast<TZRPosBand*>(band)) pos->SetShortMode(!longText);
}

void TPageEditor::TButtonShortLongClick() {
  if (FBusy > 0 || !FPage || !FBandDock->isEnabled()) {
    // The click toggled the button; nothing was switched.
    TButtonShortLong->setChecked(!TButtonShortLong->isChecked());
    return;
  }
  TButtonShortLong->setEnabled(false);
  TButtonBeenden->setEnabled(false);
  TButtonSpeichern->setEnabled(false);
  TButtonDrucken->setEnabled(false);
  FBandDock->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  ReturnRecord = 0;
  if (auto* first = qobject_cast<TZRFirstPage*>(FPage.data())) first->StoreHead(FKT_Erf);
  QChar letter;
  if (TZRCustomBand* active = EditedBand()) {
    letter = active->Kind;
    ReturnRecord = active->RecordPosition();
    FScrollBox->setFocus();  // leaving the band stores it
  }
  UpdateShortLongCaption();
  ChangeBandsText(!TButtonShortLong->isChecked());
  Relayout();
  // Without a way to find the record in the new layout the switch rebuilds page 1 as for any
  // other band.
  if (ReturnRecord != 0 && QStringLiteral("LPT").contains(letter) && Slots().GoToRecord) {
    TimerKTLT->start();
    SetActiveBandOfs(ReturnRecord);
  } else {
    ReturnRecord = 0;
    WantedPage = 1;
    if (PageOK()) MakePage(1, false);
    QApplication::restoreOverrideCursor();
  }
}

void TPageEditor::TimerKTLTTimer() {
  // Another wait runs (paging, a command): no page is built inside it; the next tick tries again.
  if (FInKTLT || FBusy > 0) return;
  auto done = [this] {
    TimerKTLT->stop();
    ReturnRecord = 0;
    QApplication::restoreOverrideCursor();
  };
  if (ReturnRecord == 0 || !Slots().GoToRecord || WindowClosing || !FLayoutThread) {
    done();
    return;
  }
  FInKTLT = true;
  // Read before the try: a pass that had finished and still lacks the record never brings it.
  const bool passFinished = FLayoutThread->Finished();
  const bool found = Slots().GoToRecord(*this, ReturnRecord);
  FInKTLT = false;
  if (found || passFinished) done();
}

// ---- text format ----

TZRRichEdit* TPageEditor::BandTextEditor(TZRCustomBand* band, bool* known) {
  TZRRichEdit* editor = nullptr;
  bool k = true;
  if (auto* pos = qobject_cast<TZRPosBand*>(band)) editor = pos->TextEdit();
  else if (auto* cont = qobject_cast<TZRLangtextBand*>(band)) editor = cont->Edit();
  else if (auto* text = qobject_cast<TZRTextBand*>(band)) editor = text->Edit();
  else if (auto* freeText = qobject_cast<TZRFreeTextBand*>(band)) editor = freeText->Edit();
  else if (auto* title = qobject_cast<TZRTitelBand*>(band)) editor = title->TextEdit();
  else if (auto* lot = qobject_cast<TZRLosBand*>(band)) editor = lot->TextEdit();
  else k = false;
  if (known) *known = k;
  // A control the print form has no field for is never placed on the band: there is no editor.
  if (editor && !editor->parentWidget()) editor = nullptr;
  return editor;
}

TZRCustomBand* TPageEditor::EditedBand() {
  if (!FPage) return nullptr;
  if (TZRCustomBand* active = GetActiveBand(false)) return active;
  return FLastBand && FPage->Bands.contains(FLastBand.data()) ? FLastBand.data() : nullptr;
}

void TPageEditor::ApplyTextStyle(int style, bool on) {
  TZRCustomBand* band = EditedBand();
  bool known = false;
  TZRRichEdit* editor = BandTextEditor(band, &known);
  if (!band || !known) return;
  if (!editor) {
    Messages::ShowInformation(QStringLiteral("Es ist noch keine Textänderung möglich!"));
    return;
  }
  QTextCharFormat format;
  if (style == 0) format.setFontWeight(on ? QFont::Bold : QFont::Normal);
  else if (style == 1) format.setFontItalic(on);
  else format.setFontUnderline(on);
  editor->mergeCurrentCharFormat(format);
  if (qobject_cast<TZRPosBand*>(band)) {
    editor->TextChanged = true;
    band->SetModified();
  }
  if (!band->Left()) {
    band->SetModified();
    return;
  }
  // Back into the band the click left once the click has ended (the window around takes the
  // focus until then), changed, so that it stores the change when it is left again.
  QTimer::singleShot(0, band, [band, editor] { KeysRefocus(band, editor); });
}

void TPageEditor::BoldButtonClick() { ApplyTextStyle(0, BoldButton->isChecked()); }
void TPageEditor::ItalicButtonClick() { ApplyTextStyle(1, ItalicButton->isChecked()); }
void TPageEditor::UnderlineButtonClick() { ApplyTextStyle(2, UnderlineButton->isChecked()); }

void TPageEditor::SetRTTextFont() {
  TZRRichEdit* editor = BandTextEditor(EditedBand());
  if (!editor) return;
  QTextCharFormat format;
  if (!FTextForm->FontName.isEmpty()) format.setFontFamilies({FTextForm->FontName});
  if (FTextForm->FontSize > 0) format.setFontPointSize(FTextForm->FontSize);
  editor->mergeCurrentCharFormat(format);
  if (TZRCustomBand* band = EditedBand()) {
    if (!band->Left()) {
      band->SetModified();
    } else {
      QTimer::singleShot(0, band, [band, editor] { KeysRefocus(band, editor); });
    }
  }
}

void TPageEditor::TButtonFontClick() {
  if (FPage) FFontPanel->setVisible(FFontPanel->isHidden());
}

void TPageEditor::FontButtonClick() {
  if (FontButton->isChecked()) {
    FTextForm->move(TButtonFont->mapToGlobal(QPoint(TButtonFont->width() + 5, 10)));
    FTextForm->show();
    FTextForm->raise();
  } else {
    FTextForm->hide();
  }
}

void TPageEditor::SelectionChanged(QObject*, TZRRichEdit* editor) {
  if (!editor) return;
  const QTextCharFormat format = editor->currentCharFormat();
  BoldButton->setChecked(format.fontWeight() >= QFont::Bold);
  ItalicButton->setChecked(format.fontItalic());
  UnderlineButton->setChecked(format.fontUnderline());
  // Showing the selection's font is no font change.
  FTextForm->SetEventsDetached(true);
  const QFont font = format.font();
  const int index = FTextForm->FontBox->findText(font.family());
  if (index >= 0) FTextForm->FontBox->setCurrentIndex(index);
  const int size = font.pointSize() > 0 ? font.pointSize() : int(format.fontPointSize());
  if (size > 0) FTextForm->SizeEdit->setValue(size);
  FTextForm->SetEventsDetached(false);
}

void TPageEditor::AttachBandKeys(TZRCustomBand* band) {
  band->OnBandKeyDown = [this](QObject* sender, int& key, Qt::KeyboardModifiers shift) {
    FormKeyDown(sender, key, shift);
  };
  if (TZRRichEdit* editor = BandTextEditor(band)) {
    connect(editor, &QTextEdit::cursorPositionChanged, this, [this, editor] { SelectionChanged(editor, editor); });
    connect(editor, &QTextEdit::selectionChanged, this, [this, editor] { SelectionChanged(editor, editor); });
  }
}

