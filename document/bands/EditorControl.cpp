/*
 * Builds the editor's widgets by hand and wires them so that formatting runs both ways between the
 * tools and Langtext. A tool change goes through ZRRichTools::ApplyFormat into the text, and a
 * caret or selection move comes back through SyncTools into the tools. FUpdating is set while code
 * changes the tools, so that their signals do not format the text. Focus moves of the whole
 * application decide when the control counts as entered or left, and both ends work on the
 * document's modified flag.
 */
#include "EditorControl.h"

#include <QApplication>
#include <QComboBox>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "ZRRichTools.h"

namespace {

// The buttons' pictures: a letter or sign drawn on the button (the program has no bitmaps of
// its own for them).
QIcon Glyph(const QString& sign, QFont::Weight weight = QFont::Normal, bool italic = false, bool underline = false) {
  // A new pixmap has undefined content, so it is made transparent before anything is drawn on it.
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  QFont f(QStringLiteral("Sans Serif"), 9, weight, italic);
  f.setUnderline(underline);
  p.setFont(f);
  p.drawText(pm.rect(), Qt::AlignCenter, sign);
  // Painting has to be finished before the pixmap is handed to the icon.
  p.end();
  return QIcon(pm);
}

// Copy: two sheets over each other; paste: a sheet on a clipboard.
QIcon SheetGlyph(bool clipboard) {
  // Later shapes cover earlier ones through their filled brush, so the drawing order makes the
  // front sheet. With the one-pixel pen the sheet at (6, 5) sized 8 by 10 reaches pixel 14 across
  // and 15 down, just inside the 16 by 16 picture.
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setPen(QPen(Qt::black, 1));
  if (clipboard) {
    p.setBrush(QColor(205, 170, 110));
    p.drawRect(2, 2, 10, 12);
    p.setBrush(Qt::white);
    p.drawRect(6, 5, 8, 10);
    p.setBrush(Qt::gray);
    p.drawRect(5, 1, 4, 2);
  } else {
    p.setBrush(Qt::white);
    p.drawRect(1, 1, 8, 10);
    p.drawRect(6, 5, 8, 10);
  }
  p.end();
  return QIcon(pm);
}

// Places a tool at a fixed spot without a layout: x 2 plus width 23 ends at 25, inside the 29 wide
// left panel. The picture name is only stored as a property; the icon shown is the one passed in.
QToolButton* Button(QWidget* parent, const char* name, const char* picture, const QIcon& icon, const QString& hint,
                    int top) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setProperty("bitmap", QString::fromLatin1(picture));
  b->setIcon(icon);
  b->setIconSize(QSize(16, 16));
  b->setToolTip(hint);
  b->setAutoRaise(true);
  // Without focus of its own a clicked tool leaves caret and typing in the text.
  b->setFocusPolicy(Qt::NoFocus);
  b->setGeometry(2, top, 23, 22);
  return b;
}

}  // namespace

TEditorControl::TEditorControl(QWidget* parent) : QWidget(parent) {
  setGeometry(0, 0, 205, 310);
  setAutoFillBackground(true);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  // The row of tool column and text takes all spare height through stretch 1, while the bottom
  // panel keeps its fixed 28 pixels.
  auto* middle = new QHBoxLayout;
  middle->setSpacing(0);
  outer->addLayout(middle, 1);
  LeftPanel = new QFrame(this);
  LeftPanel->setObjectName(QStringLiteral("LeftPanel"));
  LeftPanel->setFixedWidth(29);
  LeftPanel->setMinimumHeight(174);
  middle->addWidget(LeftPanel);
  BottonPanel = new QFrame(this);
  BottonPanel->setObjectName(QStringLiteral("BottonPanel"));
  BottonPanel->setFixedHeight(28);
  Langtext = new QTextEdit(this);
  Langtext->setObjectName(QStringLiteral("Langtext"));
  Langtext->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Langtext->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Langtext->setAcceptRichText(true);
  middle->addWidget(Langtext, 1);
  outer->addWidget(BottonPanel);

  UnDoButton = Button(LeftPanel, "UnDoButton", "DBN_UNDO", Glyph(QStringLiteral("↶")), QStringLiteral("Rückgängig"), 2);
  CutButton = Button(LeftPanel, "CutButton", "DBN_CUT", Glyph(QStringLiteral("✂")), QStringLiteral("Ausschneiden"), 26);
  CopyButton = Button(LeftPanel, "CopyButton", "DBN_COPY", SheetGlyph(false), QStringLiteral("Kopieren"), 50);
  PasteButton = Button(LeftPanel, "PasteButton", "DBN_PASTE", SheetGlyph(true), QStringLiteral("Einfügen"), 74);
  BoldButton = Button(LeftPanel, "BoldButton", "DBN_BOLD", Glyph(QStringLiteral("F"), QFont::Bold), QStringLiteral("Fett"), 100);
  ItalicButton = Button(LeftPanel, "ItalicButton", "DBN_ITALIC", Glyph(QStringLiteral("K"), QFont::Normal, true),
                        QStringLiteral("Kursiv"), 125);
  UnderlineButton = Button(LeftPanel, "UnderlineButton", "DBN_UNDERLINE",
                           Glyph(QStringLiteral("U"), QFont::Normal, false, true), QStringLiteral("Unterstrichen"), 150);
  for (QToolButton* b : {BoldButton, ItalicButton, UnderlineButton}) b->setCheckable(true);
  EndeButton = Button(BottonPanel, "EndeButton", "DBN_ENDE", Glyph(QStringLiteral("✔")), QStringLiteral("Ende"), 2);
  FontName = new QComboBox(BottonPanel);
  FontName->setObjectName(QStringLiteral("FontName"));
  FontName->setGeometry(30, 3, 150, 21);
  FontName->setFocusPolicy(Qt::NoFocus);
  FontName->setEditable(false);
  FontSize = new QSpinBox(BottonPanel);
  FontSize->setObjectName(QStringLiteral("FontSize"));
  FontSize->setGeometry(180, 3, 40, 22);
  FontSize->setRange(1, 999);
  // Set before the signals are connected, so the starting value formats nothing.
  FontSize->setValue(8);
  FontSize->setFocusPolicy(Qt::NoFocus);
  CoZeile = new QLabel(QStringLiteral("Zeile:"), BottonPanel);
  CoZeile->setObjectName(QStringLiteral("CoZeile"));
  CoZeile->setFrameShape(QFrame::Panel);
  CoZeile->setFrameShadow(QFrame::Sunken);
  CoZeile->setGeometry(230, 3, 40, 20);
  CoSpalte = new QLabel(QStringLiteral("Spalte:"), BottonPanel);
  CoSpalte->setObjectName(QStringLiteral("CoSpalte"));
  CoSpalte->setFrameShape(QFrame::Panel);
  CoSpalte->setFrameShadow(QFrame::Sunken);
  CoSpalte->setGeometry(272, 3, 40, 20);

  connect(UnDoButton, &QToolButton::clicked, Langtext, &QTextEdit::undo);
  connect(CutButton, &QToolButton::clicked, Langtext, &QTextEdit::cut);
  connect(CopyButton, &QToolButton::clicked, Langtext, &QTextEdit::copy);
  connect(PasteButton, &QToolButton::clicked, Langtext, &QTextEdit::paste);
  // The signal toggled also fires when code checks the button, not just on a click. FUpdating
  // tells the two apart; without it, moving the caret into bold text would apply bold again.
  connect(BoldButton, &QToolButton::toggled, this, [this](bool on) {
    if (!FUpdating)
      ZRRichTools::ApplyFormat(Langtext, [on](QTextCharFormat& f) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); });
  });
  connect(ItalicButton, &QToolButton::toggled, this, [this](bool on) {
    if (!FUpdating) ZRRichTools::ApplyFormat(Langtext, [on](QTextCharFormat& f) { f.setFontItalic(on); });
  });
  connect(UnderlineButton, &QToolButton::toggled, this, [this](bool on) {
    if (!FUpdating) ZRRichTools::ApplyFormat(Langtext, [on](QTextCharFormat& f) { f.setFontUnderline(on); });
  });
  // Filling the font list changes the current text too, so the guard is needed here as well; an
  // empty name is never applied as a font.
  connect(FontName, &QComboBox::currentTextChanged, this, [this](const QString& name) {
    if (!FUpdating && !name.isEmpty())
      ZRRichTools::ApplyFormat(Langtext, [name](QTextCharFormat& f) { f.setFontFamilies({name}); });
  });
  connect(FontSize, &QSpinBox::valueChanged, this, [this](int size) {
    if (!FUpdating) ZRRichTools::ApplyFormat(Langtext, [size](QTextCharFormat& f) { f.setFontPointSize(size); });
  });
  // The button takes no focus, so a click alone does not run FocusChanged; the state is taken over
  // and OnExit sent here instead.
  connect(EndeButton, &QToolButton::clicked, this, [this] {
    FModified = Langtext->document()->isModified();
    emit OnExit();
  });
  connect(Langtext, &QTextEdit::cursorPositionChanged, this, &TEditorControl::SyncTools);
  connect(Langtext, &QTextEdit::selectionChanged, this, &TEditorControl::SyncTools);
  // Applied formatting counts as a change as well as typing. FModified is overwritten with the
  // document's flag each time, so a value given by SetModified lasts only until the next change,
  // entry or exit.
  connect(Langtext, &QTextEdit::textChanged, this, [this] {
    FModified = Langtext->document()->isModified();
    emit OnChange();
  });
  // This signal reports focus moves between any widgets of the program; FocusChanged picks out
  // those that cross this control's border.
  connect(qApp, &QApplication::focusChanged, this, &TEditorControl::FocusChanged);
  setFocusProxy(Langtext);
}

TEditorControl::~TEditorControl() = default;

// An empty text gives a list with one empty string, not an empty list. A line break inside a
// paragraph also arrives as a newline and so starts a new entry.
QStringList TEditorControl::Value() const { return Langtext->toPlainText().split(QLatin1Char('\n')); }

// Only plain characters go in, and setPlainText clears the undo history.
void TEditorControl::SetValue(const QStringList& lines) { Langtext->setPlainText(lines.join(QLatin1Char('\n'))); }

// Starts a new editing session: the present text becomes the unmodified state against which
// ExitControl later reports.
void TEditorControl::EnterControl() {
  // Clearing and refilling the list changes the current font name; unguarded, that would put the
  // first family of the list on the text.
  FUpdating = true;
  FontName->clear();
  QStringList families = QFontDatabase::families();
  families.sort(Qt::CaseInsensitive);
  FontName->addItems(families);
  FUpdating = false;
  FModified = false;
  Langtext->document()->setModified(false);
  SyncTools();
  // Called directly, setFocus can bring FocusChanged back into this method. The text then has the
  // focus, so the check ends the repetition.
  if (!Langtext->hasFocus()) Langtext->setFocus(Qt::OtherFocusReason);
}

void TEditorControl::ExitControl() {
  FModified = Langtext->document()->isModified();
  emit OnExit();
}

// A move between two widgets inside the control does nothing. Since isAncestorOf does not count
// the widget itself, the control is compared separately. A null widget counts as outside, so when
// the program loses and regains focus the control is left and entered again, which clears the
// modified state.
void TEditorControl::FocusChanged(QWidget* old, QWidget* now) {
  const bool wasIn = old && (old == this || isAncestorOf(old));
  const bool isIn = now && (now == this || isAncestorOf(now));
  if (!wasIn && isIn) EnterControl();
  if (wasIn && !isIn) ExitControl();
}

// Switches the guard off at its end, so a caller that still needs it must set it again afterwards.
void TEditorControl::SyncTools() {
  FUpdating = true;
  ZRRichTools::SyncTools(Langtext, {BoldButton, ItalicButton, UnderlineButton, FontName, FontSize, CoZeile, CoSpalte});
  FUpdating = false;
}
