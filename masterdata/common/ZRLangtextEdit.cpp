/*
 * Edits one long text at a time in a rich-text editor with tool buttons and a font row. LoadText
 * remembers the record's key and kind, prefers the rich form and falls back to plain lines;
 * SaveText hands both forms to the long-text store. BeginEdit and EndEdit bracket a session: they
 * show and hide the tools, and EndEdit may offer to save. Two flags link the handlers: FSyncing
 * mutes the format tools while they are being set from the text, and FTyped notes that the text
 * has changed.
 */
#include "ZRLangtextEdit.h"

#include "ZRRichTools.h"

#include <QComboBox>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

#include "BTRVIParams.h"
#include "FormControll.h"
#include "LongTextStore.h"
#include "Messages.h"
#include "RtfReader.h"
#include "RtfWriter.h"
#include "TVAccess.h"

namespace {

const QString kFilter = QStringLiteral("Rich Text Files (*.RTF);;Text Files (*.TXT *.TX1 *.TX2 *.TX3 *.TX4)");

// The tool glyphs, drawn here: the program ships no bitmaps for them, and a flat button
// without one shows nothing at all.
QIcon ToolGlyph(const QString& bitmap) {
  // An icon made from a missing resource path need not be null, so its list of sizes tells whether
  // a picture was really found.
  const QIcon shipped(QStringLiteral(":/") + bitmap);
  if (!shipped.availableSizes().isEmpty()) return shipped;
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const QPen ink(QColor(0x20, 0x20, 0x20), 1.4);
  p.setPen(ink);
  // Draws with the painter's current pen, so a caller can set a colour first, as the "#" glyph
  // does.
  auto letter = [&p](const QString& text, bool bold, bool italic, bool underline) {
    QFont f(QStringLiteral("Sans"));
    f.setPixelSize(13);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    p.setFont(f);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, text);
  };
  if (bitmap == QLatin1String("LDBN_UNDO")) {
    QPainterPath arc;
    arc.moveTo(4, 7);
    arc.cubicTo(6, 2, 14, 3, 13, 9);
    arc.cubicTo(12.5, 12, 10, 13, 8, 13);
    p.drawPath(arc);
    p.setBrush(QColor(0x20, 0x20, 0x20));
    p.drawPolygon(QPolygonF({QPointF(1.5, 4), QPointF(6.5, 5), QPointF(3, 9.5)}));
  } else if (bitmap == QLatin1String("LDBN_CUT")) {
    p.drawLine(QPointF(5, 10), QPointF(11, 1.5));
    p.drawLine(QPointF(11, 10), QPointF(5, 1.5));
    p.drawEllipse(QPointF(4.5, 12.5), 2.3, 2.3);
    p.drawEllipse(QPointF(11.5, 12.5), 2.3, 2.3);
  } else if (bitmap == QLatin1String("LDBN_COPY")) {
    p.setBrush(Qt::white);
    p.drawRect(QRectF(1.5, 1.5, 8, 10));
    p.drawRect(QRectF(6.5, 4.5, 8, 10));
  } else if (bitmap == QLatin1String("LDBN_PASTE")) {
    p.setBrush(QColor(0xC8, 0x9B, 0x5A));
    p.drawRect(QRectF(1.5, 2.5, 10, 12));
    p.setBrush(QColor(0x80, 0x80, 0x80));
    p.drawRect(QRectF(4, 1, 5, 3));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(7, 6.5, 7.5, 8.5));
  } else if (bitmap == QLatin1String("LDBN_BOLD")) {
    letter(QStringLiteral("F"), true, false, false);
  } else if (bitmap == QLatin1String("LDBN_ITALIC")) {
    letter(QStringLiteral("K"), false, true, false);
  } else if (bitmap == QLatin1String("LDBN_UNDERLINE")) {
    letter(QStringLiteral("U"), false, false, true);
  } else if (bitmap == QLatin1String("LDBN_AUFLOESEN")) {
    p.setPen(QColor(0x10, 0x40, 0xA0));
    letter(QStringLiteral("#"), true, false, false);
  } else if (bitmap == QLatin1String("LDBN_SPEICHERN")) {
    p.setBrush(QColor(0x30, 0x50, 0x90));
    p.drawRect(QRectF(1.5, 1.5, 13, 13));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(4, 2, 8, 5));
    p.setBrush(QColor(0xB0, 0xB0, 0xB0));
    p.drawRect(QRectF(5, 10, 6, 4.5));
  }
  // Painting has to be finished before the pixmap is copied into the icon. A name that matches no
  // branch gives a fully transparent icon.
  p.end();
  return QIcon(pm);
}

// Buttons are 20 pixels high and the column's callers step by 21: tops of 2, 23, 44 and so on to
// 149, whose button ends at 169. The bitmap name is kept as a property because the icon does not
// carry it.
QToolButton* ToolButton(QWidget* parent, const char* name, const char* bitmap, const QString& hint, int top) {
  auto* b = new QToolButton(parent);
  b->setObjectName(QString::fromLatin1(name));
  b->setIcon(ToolGlyph(QString::fromLatin1(bitmap)));
  b->setIconSize(QSize(16, 16));
  b->setProperty("bitmap", QString::fromLatin1(bitmap));
  b->setToolTip(hint);
  b->setAutoRaise(true);
  b->setGeometry(2, top, 20, 20);
  return b;
}

}  // namespace

// Builds the widgets first, sets their starting values, and connects the signals last, so that the
// first value of FontSize does not already run ApplyFormat. The tools start hidden until
// BeginEdit.
TLTX_Edit::TLTX_Edit(QWidget* parent) : QWidget(parent) {
  setGeometry(0, 0, 205, 310);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);
  auto* middle = new QHBoxLayout;
  outer->addLayout(middle, 1);
  LeftPanel = new QFrame(this);
  LeftPanel->setObjectName(QStringLiteral("LeftPanel"));
  LeftPanel->setFixedWidth(25);
  // The eight tool buttons stand one below the other down to 169 pixels: the editor is never
  // squeezed below them, which also leaves the text room for a dozen lines.
  LeftPanel->setMinimumHeight(171);
  middle->addWidget(LeftPanel);
  Langtext = new QTextEdit(this);
  Langtext->setObjectName(QStringLiteral("Langtext"));
  Langtext->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Langtext->setAcceptRichText(true);
  // With this policy the editor leaves the request to its parent, so the menu of contextMenuEvent
  // appears instead of the built-in one.
  Langtext->setContextMenuPolicy(Qt::NoContextMenu);
  if (BTRVI::LTnoZoom) {
    QFont f = Langtext->font();
    f.setPointSize(BTRVI::LTInitSize);
    Langtext->setFont(f);
  }
  middle->addWidget(Langtext, 1);
  UnDoButton = ToolButton(LeftPanel, "UnDoButton", "LDBN_UNDO", QStringLiteral("Rückgängig"), 2);
  CutButton = ToolButton(LeftPanel, "CutButton", "LDBN_CUT", QStringLiteral("Ausschneiden"), 23);
  CopyButton = ToolButton(LeftPanel, "CopyButton", "LDBN_COPY", QStringLiteral("Kopieren"), 44);
  PasteButton = ToolButton(LeftPanel, "PasteButton", "LDBN_PASTE", QStringLiteral("Einfügen"), 65);
  BoldButton = ToolButton(LeftPanel, "BoldButton", "LDBN_BOLD", QStringLiteral("Fett"), 86);
  ItalicButton = ToolButton(LeftPanel, "ItalicButton", "LDBN_ITALIC", QStringLiteral("Italic"), 107);
  UnderlineButton = ToolButton(LeftPanel, "UnderlineButton", "LDBN_UNDERLINE", QStringLiteral("Unterstreichen"), 128);
  AufloesenButton = ToolButton(LeftPanel, "AufloesenButton", "LDBN_AUFLOESEN",
                               QStringLiteral("Text auflösen! (Datanormmischtext)"), 149);
  for (QToolButton* b : {BoldButton, ItalicButton, UnderlineButton}) b->setCheckable(true);

  BottonPanel = new QFrame(this);
  BottonPanel->setObjectName(QStringLiteral("BottonPanel"));
  BottonPanel->setFixedHeight(28);
  outer->addWidget(BottonPanel);
  SpeichernButton = ToolButton(BottonPanel, "SpeichernButton", "LDBN_SPEICHERN", QStringLiteral("Text speichern"), 2);
  FontName = new QComboBox(BottonPanel);
  FontName->setObjectName(QStringLiteral("FontName"));
  FontName->setGeometry(25, 2, 155, 22);
  FontName->setToolTip(QStringLiteral("Doppelclick = Erweiterte Schriftauswahl!"));
  // Without focus of its own the box leaves the keyboard with the text while a font is picked; the
  // event filter catches the double-click.
  FontName->setFocusPolicy(Qt::NoFocus);
  FontName->installEventFilter(this);
  FontSize = new QSpinBox(BottonPanel);
  FontSize->setObjectName(QStringLiteral("FontSize"));
  FontSize->setGeometry(180, 2, 40, 22);
  FontSize->setRange(1, 200);
  FontSize->setValue(BTRVI::LTnoZoom ? BTRVI::LTInitSize : 8);
  CoZeile = new QLabel(QStringLiteral("Zeile:"), BottonPanel);
  CoZeile->setObjectName(QStringLiteral("CoZeile"));
  CoZeile->setFrameShape(QFrame::Panel);
  CoZeile->setFrameShadow(QFrame::Sunken);
  CoZeile->move(230, 4);
  CoSpalte = new QLabel(QStringLiteral("Spalte:"), BottonPanel);
  CoSpalte->setObjectName(QStringLiteral("CoSpalte"));
  CoSpalte->setFrameShape(QFrame::Panel);
  CoSpalte->setFrameShadow(QFrame::Sunken);
  CoSpalte->move(270, 4);

  connect(UnDoButton, &QToolButton::clicked, Langtext, &QTextEdit::undo);
  connect(CutButton, &QToolButton::clicked, Langtext, &QTextEdit::cut);
  connect(CopyButton, &QToolButton::clicked, Langtext, &QTextEdit::copy);
  connect(PasteButton, &QToolButton::clicked, Langtext, &QTextEdit::paste);
  // toggled also fires when SyncTools sets the button from the text at the cursor. Without the
  // FSyncing test, merely moving the cursor would write formats back into the text; the other
  // format handlers test it for the same reason.
  connect(BoldButton, &QToolButton::toggled, this, [this](bool on) {
    if (!FSyncing) ApplyFormat([on](QTextCharFormat& f) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); });
  });
  connect(ItalicButton, &QToolButton::toggled, this, [this](bool on) {
    if (!FSyncing) ApplyFormat([on](QTextCharFormat& f) { f.setFontItalic(on); });
  });
  connect(UnderlineButton, &QToolButton::toggled, this, [this](bool on) {
    if (!FSyncing) ApplyFormat([on](QTextCharFormat& f) { f.setFontUnderline(on); });
  });
  connect(FontName, &QComboBox::currentTextChanged, this, [this](const QString& name) {
    if (!FSyncing && !name.isEmpty()) ApplyFormat([name](QTextCharFormat& f) { f.setFontFamilies({name}); });
  });
  connect(FontSize, &QSpinBox::valueChanged, this, [this](int size) {
    if (!FSyncing) ApplyFormat([size](QTextCharFormat& f) { f.setFontPointSize(size); });
  });
  connect(SpeichernButton, &QToolButton::clicked, this, [this] {
    if (!FKey.trimmed().isEmpty()) SaveText(FAlt, FNeu, FKey, FKind);
  });
  connect(AufloesenButton, &QToolButton::clicked, this, &TLTX_Edit::ResolveDatanormText);
  connect(Langtext, &QTextEdit::cursorPositionChanged, this, &TLTX_Edit::SyncTools);
  // Loading and clearing raise this signal as well as typing does, which is why LoadText and
  // BeginEdit reset FTyped as their last step.
  connect(Langtext, &QTextEdit::textChanged, this, [this] {
    FTyped = true;
    emit OnChange();
  });
  ShowTools(false);
}

TLTX_Edit::~TLTX_Edit() = default;

void TLTX_Edit::SetLTXNeuAccess(TVAccess* a) {
  if (a != FNeu) FNeu = a, FStore.reset();
}
void TLTX_Edit::SetLTXAltAccess(TVAccess* a) {
  if (a != FAlt) FAlt = a, FStore.reset();
}
// Store compares only the other two accesses, so a new FDtx takes effect only because the cached
// store is dropped here.
void TLTX_Edit::SetDTXAccess(TVAccess* a) {
  if (a != FDtx) FDtx = a, FStore.reset();
}

// Returns the cached store while both accesses stay the same and builds a new one otherwise. The
// reference is valid only until a setter changes an access or a call asks for another pair, so
// callers should not keep it.
TLongTextStore& TLTX_Edit::Store(TVAccess* alt, TVAccess* neu) {
  if (!FStore || FStore->LinesAccess() != alt || FStore->RichAccess() != neu)
    FStore = std::make_unique<TLongTextStore>(alt, neu, FDtx);
  return *FStore;
}

// Gives one entry per paragraph, not per wrapped line. A document has at least one block even when
// empty, so a single empty block counts as no text: "" gives an empty list, while "a", a blank
// line and "b" give three entries.
QStringList TLTX_Edit::Value() const {
  QStringList lines;
  for (QTextBlock b = Langtext->document()->begin(); b.isValid(); b = b.next()) lines << b.text();
  if (lines.size() == 1 && lines[0].isEmpty()) lines.clear();
  return lines;
}

void TLTX_Edit::SetValue(const QStringList& lines) { Langtext->setPlainText(lines.join(QLatin1Char('\n'))); }

// A null access keeps the one set earlier. The key and kind are stored even when nothing is found,
// so a later save goes to this record. Returns false, with the editor empty, when the key is blank
// or neither form exists.
bool TLTX_Edit::LoadText(TVAccess* alt, TVAccess* neu, const QString& key, QChar kind) {
  if (neu) SetLTXNeuAccess(neu);
  if (alt) SetLTXAltAccess(alt);
  FNoSaveButton = alt || neu;
  FKey = key;
  FKind = kind;
  Langtext->clear();
  bool found = false;
  if (!key.trimmed().isEmpty()) {
    QByteArray stream;
    if (Store(FAlt, FNeu).LoadRich(TLongTextKey::Owner(kind, key), stream)) {
      richtext::TRtfReader::Read(stream, Langtext->document());
      found = true;
    } else {
      found = LoadLineText(kind, key);
    }
  }
  if (found) SyncTools();
  // These resets must follow the loading: filling the document raises textChanged, and EndEdit
  // would otherwise take a freshly loaded text for an edited one.
  Langtext->document()->setModified(false);
  FTyped = false;
  return found;
}

// Reads only the plain lines, leaving any rich form aside. The blank-key test comes first, so no
// store is built or read for it; on failure the editor stays empty.
bool TLTX_Edit::LoadLineText(QChar kind, const QString& key) {
  Langtext->clear();
  QStringList lines;
  if (key.trimmed().isEmpty() || !Store(FAlt, FNeu).LoadLines(TLongTextKey::Owner(kind, key), lines)) return false;
  TLongTextStore::LinesToDocument(lines, Langtext->document());
  return true;
}

// Empties the line fields one after another, from kFirstLineField up to kFirstLineField +
// kLinesPerRecord - 1. It only sets field values and makes no call that would write the record.
void TLTX_Edit::ClearLineFields(TVAccess* access) {
  if (!access) return;
  for (int i = 0; i < TLongTextStore::kLinesPerRecord; ++i)
    access->SetFieldValue(TLongTextStore::kFirstLineField + i, QString());
}

// Returns 0 on success, otherwise the store's status after showing its error. On failure the
// document stays marked as modified, so the change still counts as unsaved.
int TLTX_Edit::SaveText(TVAccess* alt, TVAccess* neu, const QString& key, QChar kind) {
  const QStringList lines = Value();
  // An RTF writer can produce a header even for an empty document, so an empty text is passed on
  // as an empty stream, in step with the empty list of lines.
  const QByteArray stream = lines.isEmpty() ? QByteArray() : richtext::TRtfWriter::Write(Langtext->document());
  TLongTextStore& store = Store(alt, neu);
  const int status = store.Save(TLongTextKey::Owner(kind, key), stream, lines);
  if (status != 0) {
    Messages::ShowError(store.ErrorText());
    return status;
  }
  Langtext->document()->setModified(false);
  return 0;
}

// The result follows the number of deleted records, not the status: nothing to delete gives false
// without a message, and an error after some deletions shows the message yet returns true. The
// text in the editor is not touched.
bool TLTX_Edit::DeleteText(TVAccess* access, const QString& key, QChar kind) {
  int deleted = 0;
  const int status = Store(FAlt, FNeu).Delete(access, TLongTextKey::Owner(kind, key), &deleted);
  if (status != 0) Messages::ShowError(Store(FAlt, FNeu).ErrorText());
  return deleted > 0;
}

void TLTX_Edit::BeginEdit() {
  FEditing = true;
  ShowTools(true);
  Langtext->setFocus();
  UnDoButton->setEnabled(Langtext->document()->isUndoAvailable());
  if (!FFontsFilled) {
    FFontsFilled = true;
    // Adding items to an empty combo box makes the first one current and emits currentTextChanged;
    // unguarded, that would set the alphabetically first font on the text. The list is filled
    // once, at the first edit.
    FSyncing = true;
    QStringList families = QFontDatabase::families();
    families.sort();
    FontName->addItems(families);
    FSyncing = false;
  }
  SyncTools();
  // From here on FTyped stands for changes made within this session, whatever was put into the
  // editor before it.
  FTyped = false;
}

void TLTX_Edit::EndEdit() {
  FEditing = false;
  // The tests run from left to right, so the question appears only when automatic saving is on and
  // the text is both modified and changed since BeginEdit. Answering no leaves the text in the
  // editor, still marked as modified.
  if (AutoSpeichern && Langtext->document()->isModified() && FTyped &&
      Messages::MessageDlg(QStringLiteral("Textänderungen speichern!?"), TMsgDlgType::mtConfirmation, mbYesNo) == mrYes)
    SaveText(FAlt, FNeu, FKey, FKind);
  ShowTools(false);
}

void TLTX_Edit::ShowTools(bool on) {
  // The search is recursive and so reaches the buttons of both panels. The save button stays
  // hidden while FNoSaveButton is set, that is, when the last LoadText was given an access. The
  // bottom panel keeps its height and loses only its frame.
  for (QToolButton* b : findChildren<QToolButton*>())
    b->setVisible(on && !(b == SpeichernButton && FNoSaveButton));
  FontName->setVisible(on);
  FontSize->setVisible(on);
  CoZeile->setVisible(on);
  CoSpalte->setVisible(on);
  BottonPanel->setFrameShape(on ? QFrame::Panel : QFrame::NoFrame);
  BottonPanel->setFrameShadow(QFrame::Raised);
}

// Works on plain lines and puts the result back through SetValue, so character formats and the
// undo history are lost. An empty text is left alone.
void TLTX_Edit::ResolveDatanormText() {
  const QStringList lines = Value();
  if (lines.isEmpty()) return;
  SetValue(Store(FAlt, FNeu).ResolveDatanorm(lines));
}

// Ends with FSyncing false whatever it was before, so it must not be called inside another guarded
// stretch; BeginEdit therefore closes its own first.
void TLTX_Edit::SyncTools() {
  FSyncing = true;
  ZRRichTools::SyncTools(Langtext, {BoldButton, ItalicButton, UnderlineButton, FontName, FontSize, CoZeile, CoSpalte});
  FSyncing = false;
}

void TLTX_Edit::ApplyFormat(const std::function<void(QTextCharFormat&)>& change) {
  ZRRichTools::ApplyFormat(Langtext, change);
}

// The extension alone decides how the bytes are read, and letter case does not matter. When the
// file cannot be opened the editor keeps its text. FKey is unchanged, so a later save stores the
// imported text under the current record.
bool TLTX_Edit::LoadFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = file.readAll();
  if (fileName.endsWith(QLatin1String(".rtf"), Qt::CaseInsensitive)) {
    richtext::TRtfReader::Read(bytes, Langtext->document());
  } else {
    // DOS text: OEM characters to the program's character set.
    const QByteArray ansi = TForm_Controll::OemToAnsi(bytes);
    Langtext->setPlainText(QString::fromLatin1(ansi));
  }
  return true;
}

// A name without an extension becomes RTF: "note" is written as "note.RTF", while "note.txt" is
// written as plain text. The extension has to be added before the format test below.
bool TLTX_Edit::SaveFile(const QString& name) {
  QString fileName = name;
  if (QFileInfo(fileName).suffix().isEmpty()) fileName += QStringLiteral(".RTF");
  QFile file(fileName);
  // Opening for writing empties an existing file at once, before the new content is produced.
  if (!file.open(QIODevice::WriteOnly)) return false;
  if (fileName.endsWith(QLatin1String(".rtf"), Qt::CaseInsensitive))
    file.write(richtext::TRtfWriter::Write(Langtext->document()));
  else
    file.write(TForm_Controll::AnsiToOem(Value().join(QStringLiteral("\r\n")).toLatin1()));
  return true;
}

void TLTX_Edit::contextMenuEvent(QContextMenuEvent* e) {
  QMenu menu(this);
  menu.addAction(QStringLiteral("Ausschneiden"), Langtext, &QTextEdit::cut);
  menu.addAction(QStringLiteral("Kopieren"), Langtext, &QTextEdit::copy);
  menu.addAction(QStringLiteral("Einfügen"), Langtext, &QTextEdit::paste);
  menu.addAction(QStringLiteral("Holen Textdatei"), this, [this] {
    const QString f = QFileDialog::getOpenFileName(this, QString(), TForm_Controll::GetPfad(1), kFilter);
    if (!f.isEmpty()) LoadFile(f);
    // A file dialog can change the process's working directory, so it is set back to the root
    // path, after a cancelled dialog too.
    QDir::setCurrent(BTRVI::RootPath);
  });
  menu.addAction(QStringLiteral("Speichern Textdatei"), this, [this] {
    const QString f = QFileDialog::getSaveFileName(this, QString(), TForm_Controll::GetPfad(1), kFilter);
    if (!f.isEmpty()) SaveFile(f);
    QDir::setCurrent(BTRVI::RootPath);
  });
  // Opens 100 pixels above the pointer: a click at height 400 puts the menu's top at 300. exec
  // returns only once the menu has closed, so a menu on the stack lives long enough.
  menu.exec(e->globalPos() - QPoint(0, 100));
}

// Only a double-click on FontName is handled. It is consumed even when the font dialog is
// cancelled, so the combo box does not react to it as well; other events go on to the base class.
bool TLTX_Edit::eventFilter(QObject* watched, QEvent* e) {
  if (watched == FontName && e->type() == QEvent::MouseButtonDblClick) {
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, Langtext->currentFont(), this);
    if (ok) ApplyFormat([chosen](QTextCharFormat& f) { f.setFont(chosen); });
    return true;
  }
  return QWidget::eventFilter(watched, e);
}
