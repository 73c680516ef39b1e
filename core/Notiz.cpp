/*
 * Provides an editor window for notes, which are kept either as plain ANSI text or as RTF,
 * together with a ruler for paragraph indents. Opening a file settles the format in FPlain, and
 * saving writes the format that FPlain names to the path in FCurrent. Opening, dropping a file and
 * closing first pass through CheckFileSave, which relies on the document's modified flag, so
 * loading and saving have to clear that flag. Cursor moves carry the paragraph's indents to the
 * ruler, and a finished drag carries them back into the paragraph. The conversions in NotizLogic
 * work on their arguments alone, without the window.
 */
#include "Notiz.h"

#include "BTRVIParams.h"
#include "HelpHook.h"
#include "Messages.h"

#include "RtfReader.h"
#include "RtfWriter.h"
#include "TCodePages.h"

#include <QApplication>
#include <algorithm>
#include <cmath>
#include <QClipboard>
#include <QCloseEvent>
#include <QFontDialog>
#include <QMouseEvent>
#include <QPainter>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextEdit>
#include <QTextList>
#include <QToolButton>
#include <QVBoxLayout>

TNotizForm* NotizForm = nullptr;

namespace NotizLogic {

// Takes a filter of the form "name|pattern|name|pattern": "Text|*.txt|Daten|*.dat" gives "dat".
// Without a "|" lastIndexOf returns -1, so the search covers the whole string.
QString DefaultExtension(const QString& extraFilter) {
  // The last three characters, within the last pattern.
  const QString last = extraFilter.mid(extraFilter.lastIndexOf(QLatin1Char('|')) + 1);
  return last.right(3);
}

QString StatusText(int line, int column) {
  return QString::asprintf("Zeile: %3d  Spalte: %3d", line, column);
}

// Reinterprets bytes rather than translating characters: with state false the text is turned back
// into its ANSI bytes and these are read as OEM, with state true the other way round. The second
// direction undoes the first as long as the characters exist in both code pages.
QString ConvertDosWin(const QString& text, bool state) {
  if (!state) return TCodePages::ToUnicode(TCodePages::FromUnicode(text, TCodePages::cpAnsi), TCodePages::cpOem);
  return TCodePages::ToUnicode(TCodePages::FromUnicode(text, TCodePages::cpOem), TCodePages::cpAnsi);
}

QString QtFilter(const QString& filter) {
  const QStringList parts = filter.split(QLatin1Char('|'));
  QStringList out;
  // Steps over whole pairs; a last name without a pattern is dropped.
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QString name = parts[i];
    const int paren = name.indexOf(QLatin1Char('('));
    if (paren >= 0) name.truncate(paren);
    out << name.trimmed() + QStringLiteral(" (") + QString(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')) +
               QLatin1Char(')');
  }
  return out.join(QStringLiteral(";;"));
}

// A name without an extension means plain text, whatever the file contains; OpenFile relies on
// this before it looks at the bytes.
bool IsPlainTextName(const QString& fileName) { return QFileInfo(fileName).suffix().isEmpty(); }

namespace {
// The markers' room at the left edge, and the gap at the right.
constexpr int RulerGutter = 6;
constexpr int RulerRightGap = 2;
constexpr double RightReserve = 12;  // points kept clear of the right edge
}  // namespace

// Left is relative to First, not to the edge. With First at pixel 26 and Left at pixel 46 the
// distances from the gutter are 20 and 40 pixels, so First is 20 pixels and Left another 20, each
// converted to points. A Right marker at the far end of its range gives a negative value, which
// SetParagraphIndents raises to 0.
TRulerIndents IndentsFromMarkers(const TRulerMarkers& markers, int rulerWidth) {
  TRulerIndents r;
  r.First = (markers.First - RulerGutter) * PointsPerPixel;
  // Needs r.First from the line above, already in points.
  r.Left = (markers.Left - RulerGutter) * PointsPerPixel - r.First;
  r.Right = (rulerWidth - markers.Right - RulerRightGap) * PointsPerPixel - RightReserve;
  return r;
}

// The inverse of IndentsFromMarkers. Rounding to the nearest pixel, instead of cutting off, keeps
// a marker from creeping by a pixel when its position goes to points and back. Zero indents put
// First and Left at pixel 6.
TRulerMarkers MarkersFromIndents(const TRulerIndents& indents, int rulerWidth) {
  TRulerMarkers m;
  m.First = int(std::lround(indents.First / PointsPerPixel)) + RulerGutter;
  // Left is stored relative to First, so First is added again to get the distance from the edge.
  m.Left = int(std::lround((indents.Left + indents.First) / PointsPerPixel)) + RulerGutter;
  m.Right = rulerWidth - RulerRightGap - int(std::lround((indents.Right + RightReserve) / PointsPerPixel));
  return m;
}

}  // namespace NotizLogic

TNotizRuler::TNotizRuler(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Ruler"));
  setFixedHeight(26);
}

// During a drag the indents are stored but the markers stay under the mouse; the release computes
// the indents anew from the markers.
void TNotizRuler::SetIndents(const NotizLogic::TRulerIndents& indents) {
  FIndents = indents;
  if (FDragging == rmNone) FMarkers = NotizLogic::MarkersFromIndents(FIndents, width());
  update();
}

// FIndents holds the lasting values and the pixels are derived from them. The Right marker is
// measured from the right edge, so it has to be recomputed with every width.
void TNotizRuler::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FMarkers = NotizLogic::MarkersFromIndents(FIndents, width());
}

// The upper half of the ruler belongs to First, the lower half to Left and Right, so First and
// Left can be grabbed separately even at the same x.
TNotizRuler::TMarker TNotizRuler::MarkerAt(const QPoint& at) const {
  constexpr int reach = 5;
  const bool top = at.y() < height() / 2;
  if (top) return std::abs(at.x() - FMarkers.First) <= reach ? rmFirst : rmNone;
  const int dl = std::abs(at.x() - FMarkers.Left), dr = std::abs(at.x() - FMarkers.Right);
  // The nearer of the two wins and a tie goes to Left: with Left at 100 and Right at 106, a press
  // at 103 takes Left and one at 104 takes Right.
  if (dl <= reach && dl <= dr) return rmLeft;
  if (dr <= reach) return rmRight;
  return rmNone;
}

void TNotizRuler::mousePressEvent(QMouseEvent* event) {
  // A press with another button, or beside the markers, sets rmNone, and the move and release
  // handlers then do nothing.
  FDragging = event->button() == Qt::LeftButton ? MarkerAt(event->position().toPoint()) : rmNone;
}

void TNotizRuler::mouseMoveEvent(QMouseEvent* event) {
  if (FDragging == rmNone) return;
  // Keeps the marker on the ruler when the mouse leaves it. The inner max keeps the upper bound
  // from falling below the lower one at width 0, which std::clamp does not allow.
  const int x = std::clamp(int(event->position().x()), 0, std::max(0, width() - 1));
  (FDragging == rmFirst ? FMarkers.First : FDragging == rmLeft ? FMarkers.Left : FMarkers.Right) = x;
  update();
}

void TNotizRuler::mouseReleaseEvent(QMouseEvent* event) {
  if (FDragging == rmNone) return;
  // Takes over the final mouse position; this works only while FDragging still names the marker.
  mouseMoveEvent(event);
  // Has to be cleared before the callback: the form's handler answers with SetIndents, which moves
  // the markers only when no drag is running.
  FDragging = rmNone;
  FIndents = NotizLogic::IndentsFromMarkers(FMarkers, width());
  if (OnIndentsChanged) OnIndentsChanged(FIndents);
}

void TNotizRuler::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().base());
  p.setPen(palette().text().color());
  const int mid = height() / 2;
  p.drawLine(0, mid, width(), mid);
  // 100 tab stops, each with its bar, at the editor's tab distance.
  const int tabWidth = std::max(1, TabWidth);
  for (int i = 1; i <= 100; ++i) {
    // The 6 equals RulerGutter, so the bars share their zero with the markers: a tab distance of
    // 80 puts them at 86, 166 and 246.
    const int x = 6 + i * tabWidth;
    if (x > width()) break;
    p.drawLine(x, mid - 3, x, mid + 3);
  }
  // The sign of dy gives the direction: a positive value points down from the upper edge, a
  // negative one up from the lower edge.
  auto triangle = [&p](int x, int y, int dy) {
    const QPoint pts[3] = {QPoint(x - 4, y), QPoint(x + 4, y), QPoint(x, y + dy)};
    p.setBrush(Qt::lightGray);
    p.drawPolygon(pts, 3);
  };
  triangle(FMarkers.First, 1, 6);
  triangle(FMarkers.Left, height() - 2, -6);
  triangle(FMarkers.Right, height() - 2, -6);
}

// Builds the window in an order that matters: actions before the tool buttons that show them, the
// editor before the ruler's tab width is read and before the connections to its signals.
TNotizForm::TNotizForm(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("NotizForm"));
  setAcceptDrops(true);
  auto* layout = new QVBoxLayout(this);
  auto* menu = new QMenuBar(this);
  QMenu* datei = menu->addMenu(QStringLiteral("&Datei"));
  datei->addAction(QStringLiteral("&Neu"), QKeySequence(Qt::CTRL | Qt::Key_N), this, &TNotizForm::FileNew);
  datei->addAction(QStringLiteral("&Öffnen"), QKeySequence(Qt::CTRL | Qt::Key_O), this, &TNotizForm::FileOpen);
  datei->addAction(QStringLiteral("&Sichern"), QKeySequence(Qt::CTRL | Qt::Key_S), this, &TNotizForm::FileSave);
  datei->addAction(QStringLiteral("Sichern & als"), this, &TNotizForm::FileSaveAs);
  datei->addAction(QStringLiteral("&Drucken"), QKeySequence(Qt::CTRL | Qt::Key_P), this, &TNotizForm::FilePrint);
  datei->addAction(QStringLiteral("E&nde"), QKeySequence(Qt::ALT | Qt::Key_X), this, &QWidget::close);
  QMenu* bearbeiten = menu->addMenu(QStringLiteral("&Bearbeiten"));
  // The editor does not exist yet here; the lambdas capture the form and read RichEdit1 when the
  // action is triggered.
  EditUndoAction = bearbeiten->addAction(QStringLiteral("&Rückgängig"), QKeySequence(Qt::CTRL | Qt::Key_Z), this,
                                         [this] { RichEdit1->undo(); });
  EditCutAction = bearbeiten->addAction(QStringLiteral("&Ausschneiden"), QKeySequence(Qt::CTRL | Qt::Key_X), this,
                                        [this] { RichEdit1->cut(); });
  EditCopyAction = bearbeiten->addAction(QStringLiteral("&Kopieren"), QKeySequence(Qt::CTRL | Qt::Key_C), this,
                                         [this] { RichEdit1->copy(); });
  EditPasteAction = bearbeiten->addAction(QStringLiteral("&Einfügen"), QKeySequence(Qt::CTRL | Qt::Key_V), this,
                                          [this] { RichEdit1->paste(); });
  bearbeiten->addAction(QStringLiteral("&Schriften"), this, [this] {
    bool ok = false;
    const QFont font = QFontDialog::getFont(&ok, RichEdit1->currentFont(), this);
    if (!ok) return;
    QTextCharFormat f;
    f.setFont(font);
    // Merges into the selection, or into the format for the next typing when nothing is selected.
    RichEdit1->mergeCurrentCharFormat(f);
  });
  QMenu* hilfe = menu->addMenu(QStringLiteral("&Hilfe"));
  hilfe->addAction(QStringLiteral("&Inhalt"), this, &TNotizForm::HelpContents);
  hilfe->addAction(QStringLiteral("&Suchen über Schlüsselwort"), this, &TNotizForm::HelpSearch);
  hilfe->addAction(QStringLiteral("&Einführung"), this, &TNotizForm::HelpHowToUse);
  layout->setMenuBar(menu);

  auto* tools = new QHBoxLayout;
  // Appends to the tool row, so the order of the calls is the order on screen. The first argument
  // is the tooltip, the second the button's face.
  auto tool = [this, tools](const QString& hint, const QString& text) {
    auto* b = new QToolButton(this);
    b->setText(text);
    b->setToolTip(hint);
    tools->addWidget(b);
    return b;
  };
  connect(tool(QStringLiteral("Öffnen"), QStringLiteral("Ö")), &QToolButton::clicked, this, &TNotizForm::FileOpen);
  connect(tool(QStringLiteral("Sichern"), QStringLiteral("S")), &QToolButton::clicked, this, &TNotizForm::FileSave);
  connect(tool(QStringLiteral("Drucken"), QStringLiteral("D")), &QToolButton::clicked, this, &TNotizForm::FilePrint);
  for (QAction* a : {EditUndoAction, EditCutAction, EditCopyAction, EditPasteAction}) {
    auto* b = new QToolButton(this);
    // The button takes its text, enabled state and trigger from the action, so enabling the menu
    // entry is enough for both.
    b->setDefaultAction(a);
    tools->addWidget(b);
  }
  BoldButton = tool(QStringLiteral("Fett"), QStringLiteral("F"));
  ItalicButton = tool(QStringLiteral("Italic"), QStringLiteral("K"));
  UnderlineButton = tool(QStringLiteral("Unterstreichen"), QStringLiteral("U"));
  // Checkable buttons pass their new state with clicked, which the format connections below use as
  // on or off.
  for (QToolButton* b : {BoldButton, ItalicButton, UnderlineButton}) b->setCheckable(true);
  QToolButton* left = tool(QStringLiteral("Linksbündig"), QStringLiteral("L"));
  QToolButton* centre = tool(QStringLiteral("Centriert"), QStringLiteral("Z"));
  QToolButton* right = tool(QStringLiteral("Rechtsbündig"), QStringLiteral("R"));
  QToolButton* bullets = tool(QStringLiteral("Bullets"), QStringLiteral("•"));
  QToolButton* dosWin = tool(QStringLiteral("DOS <-> WIN Textkonvertierung|Konvertiert den Text von DOS nach Windows und zurück!"),
                             QStringLiteral("DOS"));
  FontName = new QFontComboBox(this);
  FontName->setToolTip(QStringLiteral("Schriftarten"));
  FontSize = new QComboBox(this);
  FontSize->setEditable(true);
  FontSize->setToolTip(QStringLiteral("Schriftgrößen"));
  for (int s : {8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36}) FontSize->addItem(QString::number(s));
  tools->addWidget(FontName);
  tools->addWidget(FontSize);
  tools->addStretch();
  layout->addLayout(tools);

  Ruler = new TNotizRuler(this);
  layout->addWidget(Ruler);
  RichEdit1 = new QTextEdit(this);
  layout->addWidget(RichEdit1, 1);
  Ruler->TabWidth = int(RichEdit1->tabStopDistance());
  auto* status = new QHBoxLayout;
  StatusLine = new QLabel(this);
  StatusModified = new QLabel(this);
  status->addWidget(StatusLine, 1);
  status->addWidget(StatusModified);
  layout->addLayout(status);

  // Starts from an empty format, so merging changes just the properties that the callback sets:
  // Bold leaves font, size and colour of a mixed selection alone. The connections copy this
  // lambda, since it ends with the constructor.
  auto format = [this](const std::function<void(QTextCharFormat&)>& change) {
    QTextCharFormat f;
    change(f);
    RichEdit1->mergeCurrentCharFormat(f);
  };
  connect(BoldButton, &QToolButton::clicked, this,
          [format](bool on) { format([on](QTextCharFormat& f) { f.setFontWeight(on ? QFont::Bold : QFont::Normal); }); });
  connect(ItalicButton, &QToolButton::clicked, this, [format](bool on) { format([on](QTextCharFormat& f) { f.setFontItalic(on); }); });
  connect(UnderlineButton, &QToolButton::clicked, this,
          [format](bool on) { format([on](QTextCharFormat& f) { f.setFontUnderline(on); }); });
  connect(left, &QToolButton::clicked, this, [this] { RichEdit1->setAlignment(Qt::AlignLeft); });
  connect(centre, &QToolButton::clicked, this, [this] { RichEdit1->setAlignment(Qt::AlignHCenter); });
  connect(right, &QToolButton::clicked, this, [this] { RichEdit1->setAlignment(Qt::AlignRight); });
  // Works as a toggle: a paragraph in a list is taken out and its indent goes back to 0, otherwise
  // a bullet list is started at the cursor.
  connect(bullets, &QToolButton::clicked, this, [this] {
    QTextCursor c = RichEdit1->textCursor();
    if (c.currentList()) {
      QTextBlockFormat bf;
      bf.setIndent(0);
      c.currentList()->remove(c.block());
      c.setBlockFormat(bf);
    } else {
      c.createList(QTextListFormat::ListDisc);
    }
  });
  connect(dosWin, &QToolButton::clicked, this, &TNotizForm::Win_DosClick);
  connect(FontName, &QFontComboBox::currentFontChanged, this,
          [format](const QFont& font) { format([&font](QTextCharFormat& f) { f.setFontFamilies({font.family()}); }); });
  // Fires on each change while a size is typed, so entering "12" applies 1 and then 12. Text that
  // is no number converts to 0 and is ignored.
  connect(FontSize, &QComboBox::currentTextChanged, this, [format](const QString& t) {
    const double size = t.toDouble();
    if (size > 0) format([size](QTextCharFormat& f) { f.setFontPointSize(size); });
  });
  connect(RichEdit1, &QTextEdit::cursorPositionChanged, this, &TNotizForm::UpdateStatus);
  connect(RichEdit1, &QTextEdit::cursorPositionChanged, this, [this] { Ruler->SetIndents(ParagraphIndents()); });
  // Closes the circle with the connection above: the ruler reports a finished drag, the form
  // writes it into the paragraph and hands the resulting indents back to the ruler.
  Ruler->OnIndentsChanged = [this](const NotizLogic::TRulerIndents& indents) { SetParagraphIndents(indents); };
  connect(RichEdit1, &QTextEdit::undoAvailable, EditUndoAction, &QAction::setEnabled);
  connect(RichEdit1, &QTextEdit::copyAvailable, EditCutAction, &QAction::setEnabled);
  connect(RichEdit1, &QTextEdit::copyAvailable, EditCopyAction, &QAction::setEnabled);
  // Paste follows the clipboard for the window's life (the connection ends with the window).
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &TNotizForm::UpdateEditCommands);
  // copyAvailable is sent when the selection appears or disappears, so the state without a
  // selection has to be set by hand at the start.
  EditCutAction->setEnabled(false);
  EditCopyAction->setEnabled(false);
  UpdateEditCommands();
  connect(RichEdit1, &QTextEdit::textChanged, this, &TNotizForm::UpdateStatus);
  connect(RichEdit1, &QTextEdit::currentCharFormatChanged, this, [this](const QTextCharFormat& f) {
    // Showing the state only: the buttons' signals are not the ones connected above.
    BoldButton->setChecked(f.fontWeight() >= QFont::Bold);
    ItalicButton->setChecked(f.fontItalic());
    UnderlineButton->setChecked(f.fontUnderline());
  });

  QFont font = RichEdit1->font();
  font.setPointSize(8);
  RichEdit1->setFont(font);
  SetCaption();
  resize(600, 420);
}

// Reads the state directly instead of waiting for a signal; needed at the start and after a file
// is loaded, and whenever the clipboard changes.
void TNotizForm::UpdateEditCommands() {
  EditUndoAction->setEnabled(RichEdit1->document()->isUndoAvailable());
  EditPasteAction->setEnabled(RichEdit1->canPaste());
}

// Qt puts the first line at leftMargin + textIndent and the others at leftMargin, while the ruler
// wants the first line and the offset of the others from it. A leftMargin of 40 and a textIndent
// of -20 give First 20 and Left 20, in pixels before the conversion.
NotizLogic::TRulerIndents TNotizForm::ParagraphIndents() const {
  const QTextBlockFormat f = RichEdit1->textCursor().blockFormat();
  NotizLogic::TRulerIndents r;
  r.First = (f.leftMargin() + f.textIndent()) * NotizLogic::PointsPerPixel;
  r.Left = -f.textIndent() * NotizLogic::PointsPerPixel;
  r.Right = f.rightMargin() * NotizLogic::PointsPerPixel;
  return r;
}

// The inverse of ParagraphIndents: First 20 and Left 20, in pixels, give leftMargin 40 and
// textIndent -20. Negative margins become 0, while the text indent may be negative, which is a
// hanging indent.
void TNotizForm::SetParagraphIndents(const NotizLogic::TRulerIndents& indents) {
  QTextBlockFormat f;
  f.setLeftMargin(std::max(0.0, (indents.First + indents.Left) / NotizLogic::PointsPerPixel));
  f.setTextIndent(-indents.Left / NotizLogic::PointsPerPixel);
  f.setRightMargin(std::max(0.0, indents.Right / NotizLogic::PointsPerPixel));
  QTextCursor c = RichEdit1->textCursor();
  // The format holds three properties, so merging leaves alignment and the other block settings as
  // they are. With a selection the indents go to all its paragraphs.
  c.mergeBlockFormat(f);
  RichEdit1->setTextCursor(c);
  // Reads the paragraph again, so the ruler shows the limited values and not the position where
  // the marker was dropped.
  Ruler->SetIndents(ParagraphIndents());
}

// The three help entries lead to the same start page.
void TNotizForm::HelpContents() { HelpHook::Request(HelpHook::StartPage); }
void TNotizForm::HelpSearch() { HelpHook::Request(HelpHook::StartPage); }
void TNotizForm::HelpHowToUse() { HelpHook::Request(HelpHook::StartPage); }

bool TNotizForm::Modified() const { return RichEdit1->document()->isModified(); }

void TNotizForm::SetCaption() {
  // The two-argument arg fills both places in one pass, so a "%2" within a file name stays as it
  // is. Without a display name the program title steps in.
  setWindowTitle(QStringLiteral("%1 - %2").arg(QFileInfo(FCurrent).fileName(), QApplication::applicationDisplayName().isEmpty()
                                                                                    ? BTRVI::ProgramTitle
                                                                                    : QApplication::applicationDisplayName()));
}

void TNotizForm::UpdateStatus() {
  const QTextCursor c = RichEdit1->textCursor();
  // Block and position count from 0, hence the + 1. A line here is a paragraph: text wrapped by
  // the window's width does not raise the number.
  StatusLine->setText(NotizLogic::StatusText(c.blockNumber() + 1, c.positionInBlock() + 1));
  StatusModified->setText(Modified() ? QStringLiteral("Geändert") : QString());
}

// The file is loaded here and not in the constructor, so InitialDir, FileName and ExtraFilter can
// be set between creating and showing the form.
void TNotizForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  FormShow();
}

void TNotizForm::FormShow() {
  // The combo's change signal applies the size to the editor, so this stands before the loading,
  // which then brings the file's own formats.
  FontSize->setCurrentText(QStringLiteral("8"));
  FDosWin = false;
  if (!FileName.isEmpty()) {
    // Joined without a separator, so InitialDir has to end with one.
    const QString path = InitialDir + FileName;
    if (QFileInfo(path).isFile()) {
      OpenFile(path);
    } else {
      // A file that does not exist yet gives an empty document under its name, and the first save
      // creates it. The name alone decides between plain and rich text here, as there are no bytes
      // to look at.
      RichEdit1->clear();
      FPlain = NotizLogic::IsPlainTextName(path);
      RichEdit1->setAcceptRichText(!FPlain);
      FCurrent = path;
      RichEdit1->document()->setModified(false);
    }
  } else {
    FileNew();
  }
  SetCaption();
  UpdateStatus();
  UpdateEditCommands();
  Ruler->SetIndents(ParagraphIndents());
  // Sets the working directory of the whole process; an empty RootPath leaves it unchanged.
  if (!BTRVI::RootPath.isEmpty()) QDir::setCurrent(BTRVI::RootPath);
  RichEdit1->setFocus();
}

void TNotizForm::FileNew() {
  // This text also serves as the mark for "no file yet": FileSave compares against it and then
  // asks for a name, so both places must keep the same word.
  FCurrent = QStringLiteral("Unbekannt");
  FPlain = false;
  RichEdit1->setAcceptRichText(true);
  RichEdit1->clear();
  RichEdit1->document()->setModified(false);
  SetCaption();
}

// Returns false before anything is changed when the file cannot be opened, so the current document
// and its name stay.
bool TNotizForm::OpenFile(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray bytes = f.readAll();
  // Rich text needs both an extension and the RTF signature: "brief.txt" starting with "{\rtf" is
  // read as RTF, while "brief.rtf" without it, or any file without an extension, is shown as plain
  // text.
  FPlain = NotizLogic::IsPlainTextName(path) || !bytes.startsWith("{\\rtf");
  // In a plain note pasted text loses its formatting, which the file could not hold anyway.
  RichEdit1->setAcceptRichText(!FPlain);
  if (FPlain) {
    // The document separates paragraphs by "\n" alone. "a\r\nb\r\n" becomes "a\nb\n" and, after
    // the cut below, two paragraphs instead of two and an empty third.
    QString text = TCodePages::ToUnicode(bytes, TCodePages::cpAnsi).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (text.endsWith(QLatin1Char('\n'))) text.chop(1);  // the end of the last line; saving writes it again
    RichEdit1->setPlainText(text);
  } else {
    RichEdit1->clear();
    richtext::RtfToDocument(bytes, RichEdit1->document());
  }
  FCurrent = path;
  // Comes after the filling, which may itself set the flag; otherwise CheckFileSave would ask
  // about a text nobody has changed.
  RichEdit1->document()->setModified(false);
  SetCaption();
  UpdateStatus();
  return true;
}

void TNotizForm::FileOpen() {
  // Asked before the file dialog, so after Cancel or a failed save the dialog does not appear.
  if (!CheckFileSave()) return;
  const QString filter = QLatin1String(NotizLogic::StandardFilter) + ExtraFilter;
  // A set AskOpenName replaces the dialog and receives the filter in its "|" form; the Qt dialog
  // needs the converted one. An empty name means cancelled.
  const QString name = AskOpenName ? AskOpenName(filter)
                                   : QFileDialog::getOpenFileName(this, QString(), InitialDir, NotizLogic::QtFilter(filter));
  if (!name.isEmpty()) OpenFile(name);
  if (!BTRVI::RootPath.isEmpty()) QDir::setCurrent(BTRVI::RootPath);
}

// Writes the document in the format of FPlain and reports a failure to the user itself, so callers
// just pass the false on. It leaves the modified flag and FCurrent to them.
bool TNotizForm::SaveTo(const QString& path) {
  QByteArray bytes;
  if (FPlain) {
    // The counterpart of OpenFile: "a\nb" is written as "a\r\nb\r\n". An empty text gives an empty
    // file, without a line end.
    bytes = TCodePages::FromUnicode(RichEdit1->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n")), TCodePages::cpAnsi);
    if (!bytes.isEmpty() && !bytes.endsWith('\n')) bytes += "\r\n";
  } else {
    bytes = richtext::DocumentToRtf(RichEdit1->document());
  }
  QFile f(path);
  // The flush belongs to the test, because write may only fill the buffer; a full disk can show up
  // here and would otherwise pass unnoticed when the file closes.
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush()) {
    Messages::ShowError(QStringLiteral("Die Datei %1 kann nicht gespeichert werden.").arg(path));
    return false;
  }
  return true;
}

bool TNotizForm::FileSave() {
  // A note without a file goes through the name question, and its result, including a cancel,
  // becomes the result of this call.
  if (FCurrent == QLatin1String("Unbekannt")) return FileSaveAs();
  if (!SaveTo(FCurrent)) return false;
  // Cleared only after a successful write, so after a failure the changes still count as unsaved.
  RichEdit1->document()->setModified(false);
  FileName = FCurrent;
  UpdateStatus();
  return true;
}

bool TNotizForm::FileSaveAs() {
  const QString filter = QLatin1String(NotizLogic::StandardFilter) + ExtraFilter;
  const QString ext = ExtraFilter.isEmpty() ? QString() : NotizLogic::DefaultExtension(ExtraFilter);
  // The dialog's own overwrite question is switched off because the one below follows; that one
  // also covers names from AskSaveName.
  QString name = AskSaveName ? AskSaveName(filter, ext)
                             : QFileDialog::getSaveFileName(this, QString(), InitialDir, NotizLogic::QtFilter(filter),
                                                            nullptr, QFileDialog::DontConfirmOverwrite);
  if (name.isEmpty()) return false;
  // No, Cancel and a closed box all end the save without touching the existing file.
  if (QFileInfo::exists(name) &&
      Messages::MessageDlg(QStringLiteral("Überschreiben %1").arg(name), TMsgDlgType::mtConfirmation, mbYesNoCancel) != mrYes)
    return false;
  // The format stays that of FPlain; the extension of the new name does not change it. FCurrent
  // and FileName move to the new name only after the write has succeeded.
  if (!SaveTo(name)) return false;
  FCurrent = name;
  FileName = name;
  RichEdit1->document()->setModified(false);
  SetCaption();
  UpdateStatus();
  return true;
}

void TNotizForm::FilePrint() {
  QPrinter printer;
  printer.setDocName(FCurrent);
  QPrintDialog dialog(&printer, this);
  if (dialog.exec() == QDialog::Accepted) RichEdit1->document()->print(&printer);
}

// True means that the caller may discard the document: nothing was changed, the changes were
// saved, or the user chose No. After Yes the result of FileSave counts, so a failed save or a
// cancelled name question holds the caller back too.
bool TNotizForm::CheckFileSave() {
  if (!Modified()) return true;
  const int answer = Messages::MessageDlg(QStringLiteral("Speichern der Änderungen in %1?").arg(FCurrent),
                                          TMsgDlgType::mtConfirmation, mbYesNoCancel);
  if (answer == mrCancel || answer == mrNone) return false;
  if (answer == mrYes) return FileSave();
  return true;
}

// FDosWin tells the direction of the next click. The first click finds it false, reads the text as
// DOS and makes the note rich text; the second finds it true, converts back and makes it plain.
void TNotizForm::Win_DosClick() {
  if (!Messages::AskYesNo(QStringLiteral("Schriftattribute werden gelöscht!\rKonvertierung durchführen?"))) return;
  const QString text = NotizLogic::ConvertDosWin(RichEdit1->toPlainText(), FDosWin);
  // Uses the old value of FDosWin, so it has to stand before the switch below.
  FPlain = FDosWin;  // to Windows: rich text; back to DOS: plain text
  RichEdit1->setAcceptRichText(!FPlain);
  RichEdit1->setPlainText(text);
  // setPlainText clears the modified flag, so it is set afterwards; otherwise closing would drop
  // the conversion without a question.
  RichEdit1->document()->setModified(true);
  FDosWin = !FDosWin;
  UpdateStatus();
}

void TNotizForm::closeEvent(QCloseEvent* event) {
  // Ignoring the event keeps the window open when the user cancels or the save fails.
  if (!CheckFileSave()) {
    event->ignore();
    return;
  }
  QDialog::closeEvent(event);
}

void TNotizForm::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void TNotizForm::dropEvent(QDropEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  // The order keeps a drop without files from raising the save question.
  if (urls.isEmpty() || !CheckFileSave()) return;
  // Only the first of several files is opened. An address that is no local file gives an empty
  // path, which OpenFile cannot open, so the document stays as it is.
  OpenFile(urls.first().toLocalFile());
}
