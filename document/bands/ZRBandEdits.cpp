/*
 * Edits the texts and numbers of document bands and carries rich texts between the screen, two
 * database tables and files. The one-line and number controls add focus colours and enter and exit
 * signals to their base classes, while TZRRichEdit builds on the editor keys of TREdit. A key
 * press in TZRRichEdit meets the short-text checks first, then the NoKey swallow and the length
 * limit, and reaches TREdit last. Content changes and resizes lead to RequestResize, which
 * measures the text again and signals a new height. Table access goes through a TDocumentTexts
 * object made for the call; saves and moves leave its result in FLastStatus and FLastError.
 */
#include "ZRBandEdits.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMetaMethod>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QWheelEvent>

#include <cmath>

#include "BTRVIParams.h"
#include "DocumentRecords.h"
#include "DocumentTexts.h"
#include "FormControll.h"
#include "LongTextStore.h"
#include "Messages.h"
#include "RichTextTools.h"
#include "RtfReader.h"
#include "RtfWriter.h"
#include "TCodePages.h"
#include "TPathHelper.h"
#include "TVAccess.h"

namespace {

// Without a colour group, setColor fills the role for the active, inactive and disabled state at
// once, so a disabled control takes the colour too.
void SetBaseColour(QWidget* w, const QColor& colour) {
  QPalette p = w->palette();
  p.setColor(QPalette::Base, colour);
  w->setPalette(p);
}

// A new control inherits the band's palette: a palette of its own, which every band's controls
// would resolve again, only where the inherited base is not white already in every state (a
// disabled control's inherited base is grey).
void StartWhite(QWidget* w) {
  const QPalette& p = w->palette();
  for (QPalette::ColorGroup g : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
    if (p.color(g, QPalette::Base) != QColor(Qt::white)) return SetBaseColour(w, Qt::white);
}

bool IsReturn(const QKeyEvent* e) { return e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter; }

// Keys that never count as typing: the control keys of the first 41 key codes and F1 ... F12.
bool PassingKey(int key) {
  // ShortTextKeyDown lets these keys past its line and length checks. Space is among them although
  // it is printable; the later checks in ShortTextKeyPress and keyPressEvent still count it as
  // typing.
  switch (key) {
    case Qt::Key_Backspace: case Qt::Key_Tab: case Qt::Key_Backtab: case Qt::Key_Return: case Qt::Key_Enter:
    case Qt::Key_Shift: case Qt::Key_Control: case Qt::Key_Alt: case Qt::Key_Meta: case Qt::Key_Pause:
    case Qt::Key_CapsLock: case Qt::Key_Escape: case Qt::Key_Space: case Qt::Key_PageUp: case Qt::Key_PageDown:
    case Qt::Key_End: case Qt::Key_Home: case Qt::Key_Left: case Qt::Key_Up: case Qt::Key_Right: case Qt::Key_Down:
    case Qt::Key_Clear:
      return true;
    default:
      return key >= Qt::Key_F1 && key <= Qt::Key_F12;
  }
}

const QString kFileFilter = QStringLiteral(
    "RTF-Dateien (*.RTF *.rtf);;Textdateien (*.TXT *.TX1 *.TX2 *.TX3 *.TX4 *.txt *.tx1 *.tx2 *.tx3 *.tx4);;"
    "Alle Dateien (*)");

// The last extension alone decides, in any letter case, whether LoadFile, MergeFile and SaveFile
// treat a file as RTF or as OEM text.
bool IsRtfName(const QString& name) { return QFileInfo(name).suffix().compare(QLatin1String("rtf"), Qt::CaseInsensitive) == 0; }

// Cuts white space at the end only; leading blanks stay because they may be indentation.
QString TrimRight(QString s) {
  while (!s.isEmpty() && s.back().isSpace()) s.chop(1);
  return s;
}

}  // namespace

// ---- TZREdit ----

TZREdit::TZREdit(QWidget* parent) : QLineEdit(parent) {
  setFixedHeight(19);
  setFrame(false);
  StartWhite(this);
}

void TZREdit::focusInEvent(QFocusEvent* e) {
  QLineEdit::focusInEvent(e);
  // Only a white base is highlighted, and focusOutEvent resets only the highlight. A colour set by
  // other code therefore survives a focus change.
  if (palette().color(QPalette::Base) == QColor(Qt::white)) SetBaseColour(this, kBandHighlight);
  emit OnEnter();
}

void TZREdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  // Emitted before the colour goes back, so a slot of OnExit still finds the control highlighted
  // unless it changes the colour itself.
  emit OnExit();
  if (palette().color(QPalette::Base) == kBandHighlight) SetBaseColour(this, Qt::white);
}

void TZREdit::keyPressEvent(QKeyEvent* e) {
  // Keypad keys carry KeypadModifier, so both forms must be accepted for Enter and the arrows of
  // the keypad to move the focus.
  if (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier) {
    if (IsReturn(e) || e->key() == Qt::Key_Down) {
      // The focus moves first, yet the key still goes on to QLineEdit at the end, so the line
      // edit's own handling of Return is kept.
      focusNextChild();
    } else if (e->key() == Qt::Key_Up) {
      focusPreviousChild();
    }
  }
  // The limit holds for typing; a longer value set by code is kept and may be shortened.
  const QString t = e->text();
  // Backspace and control keys pass because their text is empty or not printable, and a selection
  // passes because typing replaces it. With a limit of 10 and a value of 12 set by code, a letter
  // is dropped but Backspace still shortens the value.
  if (FMaxLength > 0 && !t.isEmpty() && t[0].isPrint() && !hasSelectedText() && text().size() >= FMaxLength) return;
  QLineEdit::keyPressEvent(e);
}

// ---- TZRNumEdit ----

TZRNumEdit::TZRNumEdit(QWidget* parent) : TZRNumericEdit(parent) { SetUpBandLook(); }

TZRNumEdit::TZRNumEdit(QWidget* parent, const QFont& font) : TZRNumericEdit(parent, font) { SetUpBandLook(); }

// Shared by both constructors, so a control made with its own font gets the same height, mask and
// advance keys as one without.
void TZRNumEdit::SetUpBandLook() {
  setFixedHeight(19);
  setFrame(false);
  SetPictureMask(QStringLiteral("#,###,###.##"));
  SetDataType(ZRNumber::pftReal);
  AutoAdvanceReturn = true;
  AutoAdvanceUpDown = false;
  StartWhite(this);
}

void TZRNumEdit::focusInEvent(QFocusEvent* e) {
  TZRNumericEdit::focusInEvent(e);
  emit OnEnter();
  // Set without looking at the present colour, unlike in TZREdit: a base colour given from outside
  // is replaced on entry and turns white on exit.
  SetBaseColour(this, kBandHighlight);
}

void TZRNumEdit::focusOutEvent(QFocusEvent* e) {
  TZRNumericEdit::focusOutEvent(e);
  emit OnExit();
  SetBaseColour(this, Qt::white);
}

// ---- TREdit ----

TREdit::TREdit(QWidget* parent) : QTextEdit(parent) {
  setAcceptRichText(true);
  connect(this, &QTextEdit::cursorPositionChanged, this, [this] { emit OnPosChange(CaretLine(), CaretColumn()); });
  // Any movement of the bar is reported here, whether it comes from the user, the layout or code.
  // ScrollLines emits OnScrollV as well, so a listener can get it twice for one step and must bear
  // that.
  connect(verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { emit OnScrollV(); });
  connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { emit OnScrollH(); });
}

QByteArray TREdit::GetRTFText() const { return richtext::TRtfWriter::Write(document()); }

void TREdit::SetRTFText(const QByteArray& rtf) { richtext::TRtfReader::Read(rtf, document()); }

int TREdit::CaretLine() const { return textCursor().blockNumber(); }
int TREdit::CaretColumn() const { return textCursor().positionInBlock(); }

void TREdit::ScrollLines(int lines) {
  QScrollBar* bar = verticalScrollBar();
  // The bar counts pixels, so a line step is the font's line spacing, at least 1. With a spacing
  // of 15, ScrollLines(-2) lowers the value by 30 and stops at the bar's minimum.
  const int step = std::max(1, fontMetrics().lineSpacing());
  bar->setValue(std::clamp(bar->value() + lines * step, bar->minimum(), bar->maximum()));
  emit OnScrollV();
}

void TREdit::keyPressEvent(QKeyEvent* e) {
  // With key handling off, the control behaves as a plain QTextEdit and FLastShift keeps its
  // value.
  if (!FKeyHandling) {
    QTextEdit::keyPressEvent(e);
    return;
  }
  // Kept for wheelEvent, which looks at the modifiers of the last key press as well as at its own.
  FLastShift = e->modifiers();
  // The keypad flag is taken out so that the comparisons below treat keypad and main keys alike.
  const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
  const int column = CaretColumn();
  QTextCursor c = textCursor();
  // Only the bare key toggles the mode; Shift+Insert and other combinations go on to QTextEdit.
  if (e->key() == Qt::Key_Insert && mods == Qt::NoModifier) {
    setOverwriteMode(!overwriteMode());
    emit OnModeChange(overwriteMode());
    return;
  }
  if (mods == Qt::ControlModifier) {
    // Lines per page, at least 1 so that a very low control still scrolls: a viewport of 300
    // pixels and a font height of 15 give 20 lines.
    const int visible = std::max(1, viewport()->height() / std::max(1, fontMetrics().height()));
    switch (e->key()) {
      case Qt::Key_Up: ScrollLines(-1); return;
      case Qt::Key_Down: ScrollLines(1); return;
      case Qt::Key_PageUp: ScrollLines(-visible); return;
      case Qt::Key_PageDown: ScrollLines(visible); return;
      default: break;
    }
  }
  // An indent of 0 leaves Tab to QTextEdit and also keeps the division below from dividing by
  // zero.
  if (e->key() == Qt::Key_Tab && FIndentSpace != 0 && mods == Qt::NoModifier) {
    // Blanks up to the next multiple of the indent. With an indent of 4, column 6 gives 4 * (1 +
    // 1) - 6 = 2 blanks; column 8 already lies on a stop and gives a full 4.
    const int blanks = FIndentSpace * (column / FIndentSpace + 1) - column;
    c.insertText(QString(blanks, QLatin1Char(' ')));
    setTextCursor(c);
    return;
  }
  if (e->key() == Qt::Key_Backspace) {
    const QTextDocument* doc = document();
    // This must be read before the key is handled, because afterwards the deleted character and
    // the old selection are gone.
    const bool pending = BackSpaceUnIndent && FIndentSpace > 0 && !c.hasSelection() && column > 0 &&
                         doc->characterAt(c.position() - 1) == QLatin1Char(' ');
    QTextEdit::keyPressEvent(e);
    if (!pending) return;
    QTextCursor now = textCursor();
    // QTextEdit has removed one blank already; this is the rest down to the previous stop. With an
    // indent of 4, column 8 becomes 7 and 7 % 4 = 3 more blanks go, leaving column 4. From column
    // 5 the key lands on 4 and nothing more is removed.
    const int count = now.positionInBlock() % FIndentSpace;
    const QString before = now.block().text().left(now.positionInBlock());
    // The rest goes only when it consists of blanks, so a word between the stop and the caret is
    // not eaten.
    if (count > 0 && before.right(count) == QString(count, QLatin1Char(' '))) {
      FKeyHandling = false;
      for (int i = 0; i < count; ++i) now.deletePreviousChar();
      setTextCursor(now);
      FKeyHandling = true;
    }
    return;
  }
  if (IsReturn(e) && !(mods & Qt::AltModifier) && AutoIndent) {
    QTextEdit::keyPressEvent(e);
    QTextCursor now = textCursor();
    // The paragraph break exists by now, so the search starts above the new paragraph. Blank
    // paragraphs are skipped, and the nearest one with text lends its leading white space; when
    // there is none, no indent is added.
    for (QTextBlock b = now.block().previous(); b.isValid(); b = b.previous()) {
      const QString t = b.text();
      if (t.trimmed().isEmpty()) continue;
      qsizetype n = 0;
      while (n < t.size() && t[n].isSpace()) ++n;
      now.insertText(t.left(n));
      setTextCursor(now);
      break;
    }
    return;
  }
  QTextEdit::keyPressEvent(e);
}

void TREdit::wheelEvent(QWheelEvent* e) {
  const bool up = e->angleDelta().y() > 0;
  // With Shift the wheel moves the caret by a line instead of scrolling the view; the view follows
  // only as far as the caret needs.
  if (FLastShift & Qt::ShiftModifier || e->modifiers() & Qt::ShiftModifier) {
    QTextCursor c = textCursor();
    c.movePosition(up ? QTextCursor::Up : QTextCursor::Down);
    setTextCursor(c);
    e->accept();
    return;
  }
  // A connected listener takes the wheel over completely and receives it as an Up or Down key.
  // Without a listener the edit scrolls itself.
  if (isSignalConnected(QMetaMethod::fromSignal(&TREdit::OnWheelScroll))) {
    emit OnWheelScroll(this, up ? Qt::Key_Up : Qt::Key_Down, e->modifiers());
    e->accept();
    return;
  }
  QTextEdit::wheelEvent(e);
}

// ---- TZRRichEdit ----

TZRRichEdit::TZRRichEdit(QWidget* parent) : TREdit(parent) {
  QFont f = font();
  f.setPointSize(12);
  setFont(f);
  document()->setDefaultFont(f);
  StartWhite(this);
  connect(document(), &QTextDocument::contentsChanged, this, &TZRRichEdit::RequestResize);
  // This first request runs inside the constructor, before anyone can connect to OnPageResize. A
  // band has to read the starting height from RequestedHeight().
  RequestResize();
}

// Counts paragraphs, not the lines a long paragraph wraps into on the screen.
int TZRRichEdit::LineIndex() const { return textCursor().blockNumber(); }

void TZRRichEdit::SetLineIndex(int line) {
  QTextCursor c(document());
  // A fresh cursor stands at position 0, so zero and negative numbers mean the start of the text.
  // A number beyond the last paragraph ends up there too.
  if (line > 0) {
    const QTextBlock b = document()->findBlockByNumber(line);
    c.setPosition(b.isValid() ? b.position() : 0);
  }
  setTextCursor(c);
}

void TZRRichEdit::RequestResize() {
  // A text loaded under a signal blocker must not settle the height it would have asked for, or
  // the band never learns it: the request is made again once the edit speaks.
  if (signalsBlocked()) return;
  QTextDocument* doc = document();
  const int frame = 2 * frameWidth();
  if (viewport()->width() > 0 && lineWrapMode() == QTextEdit::WidgetWidth) {
    // Setting the page size lays the whole document out again even when it is the same; a
    // change of content has been laid out by the document already.
    const QSizeF page(viewport()->width(), -1);
    if (doc->pageSize() != page) doc->setPageSize(page);
  }
  // Rounded up so that a fraction of a pixel does not cut the last line: a document height of 45.2
  // with a frame of 1 on each side asks for 46 + 2 = 48.
  const int height = int(std::ceil(doc->size().height())) + frame;
  if (FResizeRequest.isValid() && FResizeRequest.height() == height && FResizeRequest.width() == width()) return;
  // A change of width alone is recorded below but not signalled, since the band only needs to hear
  // about a new height.
  const bool changed = FResizeRequest.height() != height;
  // Stored before the signal, because a slot that resizes the control comes back here through
  // resizeEvent. If width and measured height are the same then, the test above ends the
  // recursion.
  FResizeRequest = QRect(0, 0, width(), height);
  if (changed) emit OnPageResize(this, FResizeRequest.bottom() + 1);
}

void TZRRichEdit::resizeEvent(QResizeEvent* e) {
  TREdit::resizeEvent(e);
  // A new width wraps the text differently, so the height must be measured again even though the
  // content is unchanged.
  RequestResize();
}

void TZRRichEdit::focusInEvent(QFocusEvent* e) {
  TREdit::focusInEvent(e);
  emit OnEnter();
  // The flag is read after the signal, so a slot of OnEnter can still switch the colouring on or
  // off for this entry.
  if (ColorChangeOnEnterExit) SetBaseColour(this, kBandHighlight);
}

void TZRRichEdit::focusOutEvent(QFocusEvent* e) {
  TREdit::focusOutEvent(e);
  emit OnExit();
  if (ColorChangeOnEnterExit) SetBaseColour(this, Qt::white);
}

// Measured at the current viewport width instead of being taken from FResizeRequest, so the result
// does not depend on an earlier request.
int TZRRichEdit::GetTextHeight() const { return richtext::DocumentTextHeight(document(), viewport()->width()); }

void TZRRichEdit::TrimText() {
  QTextDocument* doc = document();
  QTextCursor c(doc);
  c.movePosition(QTextCursor::End);
  // The edit block joins the deletions into one undo step and one contentsChanged, so the height
  // is measured once and not for each character. Paragraph breaks count as white space here, so
  // empty paragraphs at the end go as well.
  c.beginEditBlock();
  while (c.position() > 0 && doc->characterAt(c.position() - 1).isSpace()) c.deletePreviousChar();
  c.endEditBlock();
}

void TZRRichEdit::ScaleFontSizes(int zoom, int base, int offset) {
  if (BTRVI::LTnoZoom) return;
  // The sizes are changed in the RTF form, and the document is then rebuilt from it.
  SetRTFText(richtext::ScaleRtfFontSizes(GetRTFText(), zoom, base, offset));
}

void TZRRichEdit::ResolveLongTexts() {
  TLongTextStore store(nullptr, nullptr, FLongTextTable);
  const QStringList lines = toPlainText().split(QLatin1Char('\n'));
  // The result comes back as plain text, so formats and pictures of the former content are
  // dropped.
  setPlainText(store.ResolveDatanorm(lines).join(QLatin1Char('\n')));
  TextChanged = true;
  TrimText();
}

void TZRRichEdit::ReadError() {
  // The message is built from the last lot, title and position, so a load method must store these
  // before it can call this.
  Messages::ShowError(QStringLiteral("Fehler beim Lesen des Textes.\r\nL/T/P: ") + FLastLot.trimmed() +
                      QLatin1Char('/') + FLastTitle.trimmed() + QLatin1Char('/') + FLastPos.trimmed());
}

bool TZRRichEdit::LoadFromLineTable(TVAccess* table, QChar kind, const QString& projectNumber, const QString& posNr,
                                    const QString& titleNr, const QString& lotNr) {
  // Lines carry no formats, so rich text is refused for later pasting too; LoadFromRTFTable
  // switches it on again.
  setAcceptRichText(false);
  FLastLot = lotNr, FLastTitle = titleNr, FLastPos = posNr;
  // Cleared before the first test, so a load that fails leaves an empty control and not the text
  // of another position.
  clear();
  if (!table || !table->IsOpen()) {
    ReadError();
    return false;
  }
  TDocumentTexts texts(table, nullptr);
  QStringList lines;
  if (!texts.LoadLines(kind, projectNumber, posNr, titleNr, lotNr, lines)) return false;
  setPlainText(lines.join(QLatin1Char('\n')));
  TrimText();
  return true;
}

bool TZRRichEdit::LoadFromRTFTable(TVAccess* table, QChar kind, const QString& projectNumber, const QString& posNr,
                                   const QString& titleNr, const QString& lotNr) {
  setAcceptRichText(true);
  FLastLot = lotNr, FLastTitle = titleNr, FLastPos = posNr;
  QByteArray stream;
  // Made even when the table is null; the condition below tests the table first, so LoadRich is
  // not reached without an open one. Unlike LoadFromLineTable, a missing or closed table gives no
  // message here.
  TDocumentTexts texts(nullptr, table);
  if (!table || !table->IsOpen() || !texts.LoadRich(kind, projectNumber, posNr, titleNr, lotNr, stream)) {
    clear();
    return false;
  }
  SetRTFText(stream);
  return true;
}

namespace {
// Takes off white space after the closing brace, so that "...}\r\n" is stored as "...}".
QByteArray TrimmedRtf(QByteArray rtf) {
  while (!rtf.isEmpty() && (rtf.back() == ' ' || rtf.back() == '\r' || rtf.back() == '\n' || rtf.back() == '\t'))
    rtf.chop(1);
  return rtf;
}
}  // namespace

bool TZRRichEdit::SaveToRTFTable(TVAccess* table, QChar kind, const QString& projectNumber, const QString& posNr,
                                 const QString& titleNr, const QString& lotNr) {
  if (!table) return false;
  // A picture counts as text: it is no white space.
  const bool empty = toPlainText().trimmed().isEmpty();
  TDocumentTexts texts(nullptr, table);
  // An empty text is still handed on, as an empty array, so that the store learns of it instead of
  // keeping an RTF shell without content.
  FLastStatus = texts.SaveRich(kind, projectNumber, posNr, titleNr, lotNr, empty ? QByteArray() : TrimmedRtf(GetRTFText()));
  FLastError = texts.ErrorText();
  // True means that a text was stored. An empty text saved without error also returns false, so a
  // caller that looks for failures must check LastStatus().
  return FLastStatus == 0 && !empty;
}

QStringList TZRRichEdit::OutputLines(bool wrap) const {
  // White space at the end of the whole text goes first; a text of white space alone gives no
  // lines at all. Empty lines before or between paragraphs are kept.
  const QString text = TrimRight(toPlainText());
  if (text.isEmpty()) return {};
  const QStringList paragraphs = text.split(QLatin1Char('\n'));
  if (!wrap) return paragraphs;
  QStringList out;
  for (const QString& p : paragraphs) {
    QString rest = TrimRight(p);
    if (rest.size() <= 72) {
      out << rest;
      continue;
    }
    while (!rest.isEmpty()) {
      QString first, next;
      TForm_Controll::SplitText(rest, next, 72, first);
      // The cut also keeps the loop moving, because each pass must take something off the rest. A
      // run of 150 characters cut here leaves 78 for the next pass.
      if (first.isEmpty() || first.size() > 72) {  // no blank to split at: cut, keep all
        first = rest.left(72);
        next = rest.mid(72);
      }
      out << TrimRight(first);
      // A rest of blanks alone ends the paragraph, so wrapping does not add an empty line.
      rest = next.trimmed().isEmpty() ? QString() : next;
    }
  }
  return out;
}

bool TZRRichEdit::SaveToLineTable(bool wrap, TVAccess* table, const QString& projectNumber, const QString& posNr,
                                  const QString& titleNr, const QString& lotNr, QChar kind) {
  if (!table) return false;
  // The lines are handed to SaveLines even when the list is empty; as in SaveToRTFTable, the
  // result is then false with a status of 0. Note that the kind comes last and the wrap flag first
  // in this method.
  const QStringList lines = OutputLines(wrap);
  TDocumentTexts texts(table, nullptr);
  FLastStatus = texts.SaveLines(kind, projectNumber, posNr, titleNr, lotNr, lines);
  FLastError = texts.ErrorText();
  return FLastStatus == 0 && !lines.isEmpty();
}

bool TZRRichEdit::LoadElementText(TVAccess* rtfTable, TVAccess* lineTable, QChar kind, const QString& projectNumber,
                                  int32_t recordPosition, const QString& posNr, const QString& titleNr,
                                  const QString& lotNr) {
  clear();
  // A missing or blank kind is looked up as "0", so callers may pass the field of an element as it
  // is.
  const QChar k = kind.isNull() || kind == QLatin1Char(' ') ? QLatin1Char('0') : kind;
  // The first hit ends the chain, so a formatted text wins over the lines form. A failed attempt
  // clears the control, and its arguments stay in the FLast fields until the next attempt replaces
  // them.
  const bool found =
      (rtfTable && LoadFromRTFTable(rtfTable, k, projectNumber, QString::number(recordPosition), QString(), QString())) ||
      (rtfTable && LoadFromRTFTable(rtfTable, k, projectNumber, posNr.trimmed(), titleNr, lotNr)) ||
      (lineTable && LoadFromLineTable(lineTable, k, projectNumber, posNr, titleNr, lotNr)) ||
      (lineTable && LoadFromLineTable(lineTable, k, projectNumber, posNr.trimmed(), titleNr, lotNr));
  if (!found) clear();
  // Brings RequestedHeight() up to date for the pagination; while signals are blocked the call
  // does nothing and must be repeated later.
  RequestResize();
  return found;
}

bool TZRRichEdit::SaveToTables(TVAccess* rtfTable, TVAccess* lineTable, bool wrap, QChar kind,
                               const QString& projectNumber, const QString& posNr, const QString& titleNr,
                               const QString& lotNr) {
  const QStringList lines = OutputLines(wrap);
  // Whether there is any text is decided once, from the lines, so that both tables agree on it: no
  // lines means no RTF either.
  const QByteArray rtf = lines.isEmpty() ? QByteArray() : TrimmedRtf(GetRTFText());
  TDocumentTexts texts(lineTable, rtfTable);
  FLastStatus = texts.Save(kind, projectNumber, posNr, titleNr, lotNr, rtf, lines);
  FLastError = texts.ErrorText();
  return FLastStatus == 0 && !lines.isEmpty();
}

bool TZRRichEdit::MoveText(TVAccess* table, QChar kind, const QString& projectNumber, const QString& newPosNr,
                           const QString& oldPosNr, const QString& titleNr, const QString& lotNr) {
  if (!table) return false;
  // The field T_Len tells the RTF table from the line table. The table goes into the matching
  // place of TDocumentTexts and the other place stays null.
  const bool rich = table->FieldNumber(QStringLiteral("T_Len")) >= 0;
  TDocumentTexts texts(rich ? nullptr : table, rich ? table : nullptr);
  FLastStatus = texts.MoveText(kind, projectNumber, newPosNr, oldPosNr, titleNr, lotNr);
  FLastError = texts.ErrorText();
  return FLastStatus == 0;
}

// ---- typing ----

void TZRRichEdit::SetHint(const QString& hint) {
  FHint = hint;
  setToolTip(hint);
  setStatusTip(hint);
}

void TZRRichEdit::Beep() { QApplication::beep(); }

bool TZRRichEdit::ShortTextKeyDown(QKeyEvent* e) {
  // These rules are for controls with a short limit of their own. No limit, the default limit or
  // ScrollMode switches them off.
  if (ScrollMode || FMaxLength == 0 || FMaxLength == kMaxLength) return false;
  const QString text = toPlainText();
  QTextCursor c = textCursor();
  const int blocks = document()->blockCount();
  const int line = c.blockNumber();
  if (IsReturn(e)) {
    // Return in the second line is swallowed, which keeps a short text from growing past two lines
    // by this key.
    if (line >= 1) {
      NoKey = true;
      return true;
    }
    const int after = int(text.size()) - c.position();
    if (blocks == 1) {
      // The part after the caret becomes the second line and must fit into 40 characters. In a
      // text of 70, Return at position 30 leaves 40 and splits; at position 25 it would leave 45
      // and is swallowed.
      if (after > 40) {
        NoKey = true;
        return true;
      }
      return false;
    }
    // Two lines: joined, then split again at the caret when the rest fits the second line.
    const int at = c.position();
    QString joined = text;
    // A break is replaced by one blank, so the length stays the same and the caret position still
    // fits. "abc def" over "ghi" with the caret at 3 becomes "abc" over " def ghi".
    joined.replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (int(joined.size()) - at <= 40) {
      setPlainText(joined.left(at) + QLatin1Char('\n') + joined.mid(at));
      QTextCursor n(document());
      n.setPosition(document()->findBlockByNumber(1).position());
      setTextCursor(n);
    } else {
      setPlainText(joined);
      QTextCursor n(document());
      n.setPosition(std::min(at, int(joined.size())));
      setTextCursor(n);
    }
    NoKey = true;
    return true;
  }
  // Leaveing records that the arrow has no further line to go to: Up in the first paragraph, Down
  // in the last one or in an empty text.
  if (e->key() == Qt::Key_Up) Leaveing = line == 0;
  if (e->key() == Qt::Key_Down) Leaveing = line == blocks - 1 || text.isEmpty();
  if (PassingKey(e->key())) return false;
  // Surplus lines can come from a text set by code. The key is swallowed and one surplus line is
  // removed, so a text with several of them needs several keys.
  if (Linesmax > 0 && blocks > Linesmax) {
    Beep();
    SetHint(QStringLiteral("Eingabelänge überschritten - nur %1 Zeilen möglich!").arg(Linesmax));
    QTextCursor d(document());
    // The selection starts before the break that ends the last permitted line and runs to the end
    // of the next one. With Linesmax 2 the break and the third line go together, and no empty line
    // is left behind.
    d.setPosition(document()->findBlockByNumber(Linesmax - 1).position() +
                  document()->findBlockByNumber(Linesmax - 1).length() - 1);
    d.setPosition(document()->findBlockByNumber(Linesmax).position() + document()->findBlockByNumber(Linesmax).length() - 1,
                  QTextCursor::KeepAnchor);
    d.removeSelectedText();
    return true;
  }
  if (text.trimmed().size() >= FMaxLength) {
    Beep();
    // The hint names two characters fewer than the limit: 82 is shown as 80, which matches the two
    // lines of 40 in ShortTextKeyPress.
    SetHint(QStringLiteral("Eingabelänge überschritten - nur %1 Zeichen möglich!").arg(FMaxLength - 2));
    return true;
  }
  // An ordinary key replaces an earlier warning with the general help text.
  SetHint(QStringLiteral("Textfunktionen = rechte Maustaste! Langtext = F2! Posi. suchen = Alt+U"));
  return false;
}

bool TZRRichEdit::ShortTextKeyPress(QKeyEvent* e) {
  // Applies only to texts of two lines with a limit of 82 or 102, which stand for lines of 40 or
  // 50 characters.
  if (Linesmax != 2 || (FMaxLength != 82 && FMaxLength != 102)) return false;
  QTextCursor c = textCursor();
  if (c.hasSelection()) return false;
  const bool isReturn = IsReturn(e);
  if (!isReturn && (e->text().isEmpty() || !e->text()[0].isPrint())) return false;
  const int lineLimit = FMaxLength == 82 ? 40 : 50;
  const QString text = toPlainText();
  const int textLimit = (FMaxLength == 82 ? 80 : 100) + (text.contains(QLatin1Char('\n')) ? 2 : 0);
  const int blocks = document()->blockCount();
  // Still needed in ScrollMode, where ShortTextKeyDown has not looked at Return.
  if (isReturn) return blocks >= 2;
  const int line = c.blockNumber();
  const QString current = c.block().text();
  // The first line is full and there is no second one yet, so the last word moves down. With 40
  // characters and the last blank at index 34, 34 characters stay and the 5 after the blank form
  // the second line.
  if (line == 0 && current.trimmed().size() >= lineLimit && text.trimmed().size() <= lineLimit + 1 && blocks == 1) {
    const QString first = TrimRight(current);
    const qsizetype blank = first.lastIndexOf(QLatin1Char(' '));
    // Without a blank, or with one only at the start, there is no word to move and the text stays
    // as it is.
    if (blank > 0) {
      setPlainText(TrimRight(first.left(blank)) + QLatin1Char('\n') + first.mid(blank + 1));
      QTextCursor end(document());
      end.movePosition(QTextCursor::End);
      setTextCursor(end);
    }
    // The key is not swallowed: it is typed after the moved word, where the caret now stands.
    return false;
  }
  // A full second line refuses the key even while the whole text is below its limit, because there
  // is no third line to go to.
  if (line == 1 && ((text.trimmed().size() < textLimit && current.size() >= lineLimit) || text.size() >= textLimit)) {
    Beep();
    return true;
  }
  if (text.size() >= textLimit && current.size() >= lineLimit) {
    Beep();
    return true;
  }
  return false;
}

void TZRRichEdit::keyPressEvent(QKeyEvent* e) {
  // The order matters: ShortTextKeyPress looks only at keys that ShortTextKeyDown has let through,
  // and either of them may already have rearranged the text.
  if (ShortTextKeyDown(e) || ShortTextKeyPress(e)) {
    // The key is dealt with, so a NoKey set on the way must not swallow the next one as well.
    NoKey = false;
    e->accept();
    return;
  }
  const QString t = e->text();
  const bool typing = !t.isEmpty() && t[0].isPrint();
  if (textCursor().hasSelection()) NoKey = false;
  // NoKey swallows one key and resets itself. A selection has cancelled it just above, so typing
  // over selected text is not lost.
  if (NoKey) {
    NoKey = false;
    return;
  }
  // The limit holds for typing; a longer text set by code is kept whole.
  if (typing && FMaxLength > 0 && !textCursor().hasSelection() && toPlainText().size() >= FMaxLength) {
    Beep();
    return;
  }
  TREdit::keyPressEvent(e);
  // Set by the kind of key, not by comparing texts, so Backspace in an empty control also marks
  // the text as changed.
  if (typing || IsReturn(e) || e->key() == Qt::Key_Backspace || e->key() == Qt::Key_Delete) TextChanged = true;
}

// ---- context menu ----

QString TZRRichEdit::DosTextFile() const {
  const QString project = KommNr.trimmed();
  if (project.isEmpty()) return QString();
  QString suffix;
  if (TextTyp == QLatin1Char('A'))
    suffix = QStringLiteral(".TX2");
  else if (TextTyp == QLatin1Char('V'))
    suffix = QStringLiteral(".TX1");
  else
    return QString();
  const QString path = TPathHelper::FileInFolder(TForm_Controll::GetPfad(5), project + suffix);
  // An empty path, a missing file and a folder of that name all give an empty string, and
  // CreateContextMenu then offers no entry.
  return !path.isEmpty() && QFileInfo(path).isFile() ? path : QString();
}

namespace {
// A DOS text file's content: OEM characters line by line to the program's own.
QString OemText(const QByteArray& bytes) { return TCodePages::ToUnicode(bytes, TCodePages::cpOem); }
}  // namespace

bool TZRRichEdit::LoadFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  if (IsRtfName(fileName)) {
    setAcceptRichText(true);
    SetRTFText(bytes);
  } else {
    setAcceptRichText(false);
    QString text = OemText(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    setPlainText(text);
  }
  // White space at the end of a file would add to the measured height, so it is cut as after a
  // load from the line table.
  TrimText();
  TextChanged = true;
  return true;
}

bool TZRRichEdit::MergeFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) {
    Messages::ShowError(QStringLiteral("Fehler bei Textverarbeitung!\r\n") + file.errorString());
    return false;
  }
  const QByteArray bytes = file.readAll();
  // The file is first loaded into an edit of its own, so that its content can be copied to the
  // caret without replacing the present text.
  TREdit hidden;
  if (IsRtfName(fileName)) {
    hidden.SetRTFText(bytes);
  } else {
    setAcceptRichText(false);
    QString text = OemText(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    hidden.setPlainText(text);
  }
  QTextCursor source(hidden.document());
  source.select(QTextCursor::Document);
  QTextCursor target = textCursor();
  richtext::CopyRichText(source, target);
  setTextCursor(target);
  TextChanged = true;
  return true;
}

bool TZRRichEdit::SaveFile(const QString& name) {
  QString fileName = name;
  // A name without an extension becomes an RTF file, so the formats are kept unless the user names
  // another type.
  if (QFileInfo(fileName).suffix().isEmpty()) fileName += QStringLiteral(".RTF");
  QFile file(fileName);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // A copy of the lines goes to the OEM set: the shown text keeps every character.
  const QByteArray bytes =
      IsRtfName(fileName)
          ? GetRTFText()
          : TCodePages::FromUnicode(toPlainText().split(QLatin1Char('\n')).join(QStringLiteral("\r\n")), TCodePages::cpOem);
  // A short write or a failed flush counts as a failure, so true means that the whole content was
  // handed to the system.
  return file.write(bytes) == bytes.size() && file.flush();
}

// The caller runs the menu and deletes it, as contextMenuEvent does; otherwise it lives as long as
// its parent.
QMenu* TZRRichEdit::CreateContextMenu(QWidget* parent) {
  auto* menu = new QMenu(parent);
  menu->addAction(QStringLiteral("Ausschneiden"), this, &QTextEdit::cut);
  menu->addAction(QStringLiteral("Kopieren"), this, &QTextEdit::copy);
  menu->addAction(QStringLiteral("Einfügen"), this, [this] {
    paste();
    QTextCursor c = textCursor();
    // After pasting from the menu the caret goes to the start of the text, not behind the inserted
    // part.
    c.movePosition(QTextCursor::Start);
    setTextCursor(c);
  });
  if (!Short) {
    menu->addAction(QStringLiteral("Holen Textdatei"), this, [this] {
      const QString f = QFileDialog::getOpenFileName(this, QString(), TForm_Controll::GetPfad(5), kFileFilter);
      if (!f.isEmpty()) LoadFile(f);
      // A file dialog can change the working directory of the process, so it is set back to the
      // program's root after each dialog, even a cancelled one.
      QDir::setCurrent(BTRVI::RootPath);
    });
    menu->addAction(QStringLiteral("Mische Textdatei"), this, [this] {
      const QString f = QFileDialog::getOpenFileName(this, QString(), TForm_Controll::GetPfad(5), kFileFilter);
      if (!f.isEmpty()) MergeFile(f);
      QDir::setCurrent(BTRVI::RootPath);
    });
    menu->addAction(QStringLiteral("Speichern Textdatei"), this, [this] {
      const QString f = QFileDialog::getSaveFileName(this, QString(), TForm_Controll::GetPfad(5), kFileFilter);
      if (!f.isEmpty()) SaveFile(f);
      QDir::setCurrent(BTRVI::RootPath);
    });
    if (FLongTextTable) menu->addAction(QStringLiteral("Auflösen"), this, &TZRRichEdit::ResolveLongTexts);
  }
  menu->addSeparator();
  menu->addAction(QStringLiteral("Datum einfügen"), this, [this] {
    insertPlainText(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
  });
  // The name is read when the menu is built and captured by value, so the inserted text is the one
  // the entry shows.
  const QString contact = TOpenDocument::DocAnsprechpartner();
  if (!contact.trimmed().isEmpty())
    menu->addAction(QStringLiteral("Ansprechp. \"") + contact + QStringLiteral("\" einfügen"), this,
                    [this, contact] { insertPlainText(contact); });
  const QString dos = DosTextFile();
  if (!dos.isEmpty()) {
    // DosTextFile gives a path only for the kinds "A" and "V", so anything but "A" is ".TX1" here.
    const QString name = KommNr.trimmed() + (TextTyp == QLatin1Char('A') ? QStringLiteral(".TX2") : QStringLiteral(".TX1"));
    QAction* a = menu->addAction(name, this, [this, dos] { LoadFile(dos); });
    const QString hint = TextTyp == QLatin1Char('A')
                             ? QStringLiteral("Lade DOS-Abschlusstext: ") + name
                             : QStringLiteral("Lade DOS-Vortext: ") + name;
    a->setStatusTip(hint);
    a->setToolTip(hint);
  }
  return menu;
}

void TZRRichEdit::contextMenuEvent(QContextMenuEvent* e) {
  // Takes the focus before the menu is built, so the control is the active one when a command
  // runs.
  setFocus(Qt::MouseFocusReason);
  QMenu* menu = CreateContextMenu(this);
  // Opens 100 pixels above the click. exec returns only after the menu has closed, so it can be
  // deleted right afterwards.
  menu->exec(e->globalPos() - QPoint(0, 100));
  delete menu;
}
