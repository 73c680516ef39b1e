/*
 * Lets the user type measurement formulas line by line and shows beside them each line's number
 * and result, with a status line below and a keypad at the right. The sums come from FLines: a
 * change of the text reaches MemoChanged, which has Calculate evaluate the whole text and refresh
 * message, total and side columns. The owner calls PreparePosition, then LoadMeasurement, and
 * SaveMeasurement at the end; TVAccessPOS must stand on the position meanwhile, as it gives the
 * record key. Filling the text from the records is kept from evaluating by FLoading, so the stored
 * results stay visible until the first change.
 */
#include "ZRMasEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QTextBlock>
#include <QToolButton>
#include <QVBoxLayout>

#include "BTRVIParams.h"
#include "FormControll.h"
#include "LongTextStore.h"
#include "Messages.h"
#include "TPathHelper.h"
#include "TSound.h"
#include "TVAccess.h"
#include "ZRNummericList.h"
#include "ZwischSummForm.h"

namespace {

const QColor kNavy(0, 0, 128);
const QColor kRed(255, 0, 0);
const QColor kBlue(0, 0, 255);
const QColor kGreen(0, 128, 0);
constexpr int kCell = 20;

void SetHint(QWidget* w, const QString& hint) {
  // "short|long": the tool tip shows the short hint, the status line the long one.
  const int bar = hint.indexOf(QLatin1Char('|'));
  // Without a bar, indexOf gives -1 and both places take the whole hint.
  w->setToolTip(bar < 0 ? hint : hint.left(bar));
  w->setStatusTip(bar < 0 ? hint : hint.mid(bar + 1));
  w->setProperty("hint", hint);
}

}  // namespace

// Builds the widgets first and connects them afterwards; ApplyFont and UpdateStatus come last
// because they reach into the text, both columns and the status labels.
TZRMasEdit::TZRMasEdit(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("ZRMasEdit"));
  setFrameShape(QFrame::NoFrame);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->setSpacing(0);

  auto* top = new QHBoxLayout;
  top->setContentsMargins(0, 0, 0, 0);
  top->setSpacing(0);
  PosNrAnz = new TZRNummericList(this);
  PosNrAnz->setObjectName(QStringLiteral("PosNrAnz"));
  PosNrAnz->SetPictureMask(QStringLiteral("#####"));
  PosNrAnz->SetBackColor(QColor(249, 249, 249));
  PosNrAnz->setFixedWidth(30);
  MemoMas = new QPlainTextEdit(this);
  MemoMas->setObjectName(QStringLiteral("MemoMas"));
  MemoMas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Without wrapping, one line of text is one row on screen. The columns beside it count on that:
  // RefreshColumns puts exactly one number and one result to each row.
  MemoMas->setLineWrapMode(QPlainTextEdit::NoWrap);
  MemoMas->setTabChangesFocus(false);
  MemoMas->setFixedWidth(440);
  // Two filters are needed, as key and focus events arrive at the edit itself, mouse events at its
  // viewport. eventFilter tells them apart by the watched object.
  MemoMas->installEventFilter(this);
  MemoMas->viewport()->installEventFilter(this);
  ResultEditor = new TZRNummericList(this);
  ResultEditor->setObjectName(QStringLiteral("ResultEditor"));
  ResultEditor->SetPictureMask(QStringLiteral("#######.###"));
  ResultEditor->SetBackColor(Qt::white);
  PanelMas = new QWidget(this);
  PanelMas->setObjectName(QStringLiteral("PanelMas"));
  PanelMas->setFixedWidth(86);
  top->addWidget(PosNrAnz);
  top->addWidget(MemoMas);
  top->addWidget(ResultEditor, 1);
  top->addWidget(PanelMas);
  outer->addLayout(top, 1);

  // The status line; the progress bar takes its place while lines are loaded or stored.
  auto* status = new QWidget(this);
  status->setObjectName(QStringLiteral("PanelStatus"));
  status->setFixedHeight(20);
  auto* sl = new QHBoxLayout(status);
  sl->setContentsMargins(4, 0, 2, 0);
  sl->setSpacing(8);
  AnzLabel1 = new QLabel(status);
  AnzLabel1->setObjectName(QStringLiteral("AnzLabel1"));
  AnzLabelZ = new QLabel(status);
  AnzLabelZ->setObjectName(QStringLiteral("AnzLabelZ"));
  AnzLabelZ->setStyleSheet(QStringLiteral("color: red;"));
  AnzLabelZ->hide();
  AnzLabel2 = new QLabel(status);
  AnzLabel2->setObjectName(QStringLiteral("AnzLabel2"));
  AnzLabel3 = new QLabel(status);
  AnzLabel3->setObjectName(QStringLiteral("AnzLabel3"));
  AnzLabel3->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  SB_TeilM = new QToolButton(status);
  SB_TeilM->setObjectName(QStringLiteral("SB_TeilM"));
  SB_TeilM->setText(QStringLiteral("&Teilmengen"));
  SB_TeilM->setToolButtonStyle(Qt::ToolButtonTextOnly);
  SB_TeilM->setAutoRaise(true);
  SetHint(SB_TeilM, QStringLiteral("Teilmengen anzeigen!"));
  ProgressBar = new QProgressBar(status);
  ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
  ProgressBar->setRange(0, 100);
  ProgressBar->setFixedHeight(7);
  ProgressBar->setTextVisible(false);
  ProgressBar->hide();
  sl->addWidget(AnzLabel1);
  sl->addWidget(AnzLabelZ);
  sl->addWidget(AnzLabel2);
  sl->addWidget(ProgressBar, 1);
  sl->addWidget(AnzLabel3, 1);
  sl->addWidget(SB_TeilM);
  outer->addWidget(status);

  // The keypad: 20-pixel cells, four to a row.
  const QString none;
  KeypadButton(QStringLiteral("SB_ABS"), QStringLiteral("ABS()"), kNavy, 0, 0, 2, none, QStringLiteral("ABS()"));
  KeypadButton(QStringLiteral("SB_TAN"), QStringLiteral("TAN()"), kNavy, 2, 0, 2, none, QStringLiteral("TAN()"));
  KeypadButton(QStringLiteral("SB_SIN"), QStringLiteral("SIN()"), kNavy, 0, 1, 2, none, QStringLiteral("SIN()"));
  KeypadButton(QStringLiteral("SB_COS"), QStringLiteral("COS()"), kNavy, 2, 1, 2, none, QStringLiteral("COS()"));
  KeypadButton(QStringLiteral("SB_SQR"), QStringLiteral("n²"), kNavy, 0, 2, 1, QStringLiteral("Quadrat!"), QStringLiteral("SQR()"));
  KeypadButton(QStringLiteral("SB_SQRT"), QStringLiteral("√"), kNavy, 1, 2, 1, QStringLiteral("Wurzelberechnung!"),
               QStringLiteral("SQRT()"));
  // An empty insert text leaves the button without the standard connection, so that a click only
  // runs the handler connected here.
  SB_SUMME = KeypadButton(QStringLiteral("SB_SUMME"), QStringLiteral("Σ"), kNavy, 2, 2, 1,
                          QStringLiteral("Zwischensumme!|Zwischensumme an der aktuellen Position einfügen!"), none);
  connect(SB_SUMME, &QToolButton::clicked, this, [this] { InsertSubtotal(skFromStart); });
  KeypadButton(QStringLiteral("SB_DIV"), QStringLiteral("/"), kRed, 3, 2, 1, QStringLiteral("Division!"), QStringLiteral("/"));
  const char* digits[3][3] = {{"7", "8", "9"}, {"4", "5", "6"}, {"1", "2", "3"}};
  // Row r of the table lands in keypad row 3 + r: 7 8 9 in row 3, 4 5 6 in row 4, 1 2 3 in row 5.
  // The digit also completes the object name, such as SB_7.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const QString d = QString::fromLatin1(digits[r][c]);
      KeypadButton(QStringLiteral("SB_") + d, d, kBlue, c, 3 + r, 1, none, d);
    }
  KeypadButton(QStringLiteral("SB_MUL"), QStringLiteral("*"), kRed, 3, 3, 1, QStringLiteral("Multiplikation!"), QStringLiteral("*"));
  KeypadButton(QStringLiteral("SB_MINUS"), QStringLiteral("-"), kRed, 3, 4, 1, QStringLiteral("Minus!"), QStringLiteral("-"));
  KeypadButton(QStringLiteral("SB_PLUS"), QStringLiteral("+"), kRed, 3, 5, 1, QStringLiteral("Plus!"), QStringLiteral("+"));
  KeypadButton(QStringLiteral("SB_KAuf"), QStringLiteral("("), kGreen, 0, 6, 1, QStringLiteral("Klammerfunktion ein!"),
               QStringLiteral("("));
  KeypadButton(QStringLiteral("SB_0"), QStringLiteral("0"), kBlue, 1, 6, 1, none, QStringLiteral("0"));
  KeypadButton(QStringLiteral("SB_Komma"), QStringLiteral(","), kBlue, 2, 6, 1, none, QStringLiteral(","));
  KeypadButton(QStringLiteral("SB_KZu"), QStringLiteral(")"), kGreen, 3, 6, 1, QStringLiteral("Klammerfunktion aus!"),
               QStringLiteral(")"));
  SB_Formel = KeypadButton(QStringLiteral("SB_Formel"), QStringLiteral("&Formel"), kNavy, 0, 7, 4,
                           QStringLiteral("Formelberechnung!"), none);
  connect(SB_Formel, &QToolButton::clicked, this, &TZRMasEdit::RequestFormula);
  // The keypad stays locked until LoadMeasurement has filled the text; PreparePosition and
  // SaveMeasurement lock it again.
  PanelMas->setEnabled(false);

  // The find dialog: only the text, no case, word or direction choices.
  FindDialog1 = new QDialog(this);
  FindDialog1->setObjectName(QStringLiteral("FindDialog1"));
  FindDialog1->setWindowTitle(QStringLiteral("Suchen"));
  auto* fl = new QHBoxLayout(FindDialog1);
  fl->addWidget(new QLabel(QStringLiteral("Suchen &nach:"), FindDialog1));
  FindText = new QLineEdit(FindDialog1);
  FindText->setObjectName(QStringLiteral("FindText"));
  fl->addWidget(FindText, 1);
  auto* next = new QPushButton(QStringLiteral("&Weitersuchen"), FindDialog1);
  next->setObjectName(QStringLiteral("FindNextButton"));
  next->setDefault(true);
  auto* close = new QPushButton(QStringLiteral("Abbrechen"), FindDialog1);
  fl->addWidget(next);
  fl->addWidget(close);
  connect(next, &QPushButton::clicked, this, [this] { FindNext(); });
  connect(close, &QPushButton::clicked, FindDialog1, &QDialog::close);
  // A newly typed search text starts from the top again. textEdited does not fire for setText,
  // which is why OpenSearch resets the position itself.
  connect(FindText, &QLineEdit::textEdited, this, [this] { FSearchPos = 0; });

  connect(SB_TeilM, &QToolButton::clicked, this, &TZRMasEdit::ShowPartialQuantities);
  connect(MemoMas, &QPlainTextEdit::textChanged, this, &TZRMasEdit::MemoChanged);
  connect(MemoMas, &QPlainTextEdit::cursorPositionChanged, this, [this] {
    RefreshColumns();
    UpdateStatus();
  });
  // Scrolling changes which line stands at the top, so the numbers and results have to be filled
  // in anew.
  connect(MemoMas->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { RefreshColumns(); });

  FLines.OnCalcError = [this](int number) {
    // A copy: the page editor's handler takes itself off while it runs.
    const auto handler = OnCalcError;
    if (handler) handler(this, number);
  };
  // The error state can be cleared in the middle of an evaluation; the red marking then goes at
  // once, while the message text follows from ShowMessageLabel when Calculate is through.
  FLines.OnStatusChanged = [this] { UpdateStatus(); };
  ApplyFont();
  UpdateStatus();
}

// Closing the editor on a faulty text is signalled by sound, just as changing the position is.
TZRMasEdit::~TZRMasEdit() {
  if (FLines.Faulty()) PlayErrorSound();
}

// Places a button by column, row and width in cells: column 2 with 2 cells starts at x = 3 + 2 *
// 20 = 43 and is 40 pixels wide. PanelMas must exist already, since it becomes the parent and
// owner. An empty hint or insert text leaves out the tool tip or the click connection.
QToolButton* TZRMasEdit::KeypadButton(const QString& name, const QString& caption, const QColor& color, int col,
                                      int row, int cells, const QString& hint, const QString& insert) {
  auto* b = new QToolButton(PanelMas);
  b->setObjectName(name);
  b->setText(caption);
  b->setGeometry(3 + col * kCell, 3 + row * kCell, cells * kCell, kCell);
  // A click must not take the focus from the text: that would fire ONExit, and the return of the
  // focus would reset Modified.
  b->setFocusPolicy(Qt::NoFocus);
  QFont f = b->font();
  f.setPointSize(7);
  f.setBold(true);
  b->setFont(f);
  QPalette p = b->palette();
  p.setColor(QPalette::ButtonText, color);
  p.setColor(QPalette::WindowText, color);
  b->setPalette(p);
  if (!hint.isEmpty()) SetHint(b, hint);
  if (!insert.isEmpty()) connect(b, &QToolButton::clicked, this, [this, insert] { InsertKeypadText(insert); });
  return b;
}

// ---- state ----

int TZRMasEdit::ItemIndex() const { return MemoMas->textCursor().blockNumber(); }

// Moves the caret to the start of a line counted from 0. Zero and negative numbers go to the start
// of the text, numbers past the last line to its end; characterCount includes the closing
// paragraph separator, hence the - 1.
void TZRMasEdit::SetItemIndex(int line) {
  QTextCursor c = MemoMas->textCursor();
  if (line <= 0) {
    c.movePosition(QTextCursor::Start);
  } else {
    const QTextBlock b = MemoMas->document()->findBlockByNumber(line);
    c.setPosition(b.isValid() ? b.position() : MemoMas->document()->characterCount() - 1);
  }
  MemoMas->setTextCursor(c);
}

void TZRMasEdit::SetFocus() { MemoMas->setFocus(); }

// An empty text gives an empty list, where split alone would give one empty line. A line break at
// the end does count: "2*3" followed by a break gives two lines.
QStringList TZRMasEdit::TextLines() const {
  const QString text = MemoMas->toPlainText();
  if (text.isEmpty()) return {};
  return text.split(QLatin1Char('\n'));
}

void TZRMasEdit::ApplyFont() {
  TForm_Controll local;
  // A local form controller steps in when there is no global one, so the font can be loaded in
  // either case.
  TFontData fd = (FormControll ? FormControll : &local)->LoadFont(QStringLiteral("_MAS"));
  QFont font = fd.ToQFont();
  font.setStyleHint(QFont::Monospace);
  MemoMas->setFont(font);
  QPalette p = MemoMas->palette();
  p.setColor(QPalette::Text, fd.ToQColor());
  MemoMas->setPalette(p);
  QFont plain(font.family());
  plain.setStyleHint(QFont::Monospace);
  // pointSize is -1 for a font sized in pixels, and setPointSize accepts only values above 0.
  if (font.pointSize() > 0) plain.setPointSize(font.pointSize());
  ResultEditor->setFont(plain);
  QFont smaller = plain;
  if (plain.pointSize() > 1) smaller.setPointSize(plain.pointSize() - 1);
  PosNrAnz->setFont(smaller);
  // The rows stand beside the text's lines.
  const int row = QFontMetrics(font).lineSpacing();
  // The first text line starts below the frame and the document margin; both columns need the same
  // offset or their rows would stand too high.
  const int margin = MemoMas->frameWidth() + int(MemoMas->document()->documentMargin());
  for (TZRNummericList* l : {PosNrAnz, ResultEditor}) {
    l->SetTopMargin(margin);
    l->SetRowHeight(row);
  }
}

// Swaps the labels for the progress bar and back. AnzLabelZ is only hidden here, because whether
// it returns depends on the faulty lines, which UpdateStatus decides.
void TZRMasEdit::ShowProgress(bool on) {
  for (QWidget* w : {static_cast<QWidget*>(AnzLabel1), static_cast<QWidget*>(AnzLabel2),
                     static_cast<QWidget*>(AnzLabel3), static_cast<QWidget*>(SB_TeilM)})
    w->setVisible(!on);
  if (on) AnzLabelZ->hide();
  ProgressBar->setValue(0);
  ProgressBar->setVisible(on);
  // Must follow the hiding of the bar: UpdateStatus keeps AnzLabelZ hidden as long as the bar is
  // visible.
  if (!on) UpdateStatus();
}

// The number of records is not known beforehand, so the bar shows activity rather than a share
// done: after 100 it starts again at 0.
void TZRMasEdit::StepProgress() {
  ProgressBar->setValue(ProgressBar->value() >= 100 ? 0 : ProgressBar->value() + 1);
}

void TZRMasEdit::PlayErrorSound() {
  const QString file = TPathHelper::NativePath(TForm_Controll::GetPfad(11) + QStringLiteral("mas_error.wav"));
  TSound::PlayAsync(file, [] { QApplication::beep(); });
}

void TZRMasEdit::PreparePosition(const QString& unit, int partIndex) {
  // Asked before FLines.PreparePosition, which clears the error state of the position being left.
  if (FLines.Faulty()) PlayErrorSound();
  FLines.PreparePosition(unit, partIndex);
  Modified = false;
  PanelMas->setEnabled(false);
  ShowMessageLabel();
  UpdateStatus();
}

// Replaces the text by the stored lines of the position. FLoading makes MemoChanged ignore both
// the clearing and the filling. Without the two controls the text stays empty.
void TZRMasEdit::LoadMeasurement() {
  ApplyFont();
  ShowProgress(true);
  FLoading = true;
  MemoMas->clear();
  QStringList lines, results;
  if (TVAccessMAS && TVAccessPOS)
    TMasLines::Load(*TVAccessMAS, TMasPositionKey::FromPosition(*TVAccessPOS), lines, results,
                    [this] { StepProgress(); });
  PanelMas->setEnabled(true);
  // Blanks and line breaks at the very end are dropped, so that empty lines after the last formula
  // do not appear; empty lines between formulas remain.
  QString text = lines.join(QLatin1Char('\n'));
  while (!text.isEmpty() && (text.back() == QLatin1Char(' ') || text.back() == QLatin1Char('\n'))) text.chop(1);
  // The quantities stay as the owner set them: loading is no change that evaluates.
  MemoMas->setPlainText(text);
  FLoading = false;
  // While this list holds entries, RefreshColumns shows it instead of the results of FLines;
  // Calculate empties it.
  FResultsOnLoad = results;
  ShowProgress(false);
  RefreshColumns();
}

// Evaluates the text and, if asked and both controls are there, stores it. The evaluation has to
// come first, since Store writes the lines of the last one. False comes back only for a failed
// storing; a faulty formula or missing controls still give true.
bool TZRMasEdit::Calculate(bool store) {
  const bool storeMode = store && TVAccessMAS && TVAccessPOS;
  // The stored results belong to the text as it was loaded and no longer fit once it is evaluated
  // again.
  FResultsOnLoad.clear();
  PosNrAnz->ClearValues();
  ResultEditor->ClearValues();
  if (storeMode) ShowProgress(true);
  FLines.Calculate(TextLines());
  bool ok = true;
  if (storeMode) {
    QString error;
    const TMasPositionKey key = TMasPositionKey::FromPosition(*TVAccessPOS);
    ok = FLines.Store(*TVAccessMAS, key, &error, [this] { StepProgress(); });
    ShowProgress(false);
    if (!ok) Messages::ShowError(error);
  }
  ShowMessageLabel();
  AnzLabel3->setText(FLines.Total());
  UpdateStatus();
  RefreshColumns();
  return ok;
}

// True only when the records were written. Without the controls the text is still evaluated, so
// that the quantities are up to date, but the result is false.
bool TZRMasEdit::SaveMeasurement() {
  const bool stored = TVAccessMAS && TVAccessPOS && Calculate(true);
  if (!TVAccessMAS || !TVAccessPOS) Calculate(false);
  PanelMas->setEnabled(false);
  return stored;
}

// Removes the position's records in a transaction of its own: a failing Delete aborts it and the
// records stay. The text in the editor and the quantities are not touched.
bool TZRMasEdit::DeleteMeasurement() {
  if (!TVAccessMAS || !TVAccessPOS) return false;
  int status = TLongTextStore::BeginTransaction();
  if (status == 0) {
    status = TMasLines::Delete(*TVAccessMAS, TMasPositionKey::FromPosition(*TVAccessPOS));
    if (status == 0) status = TLongTextStore::EndTransaction();
    else TLongTextStore::AbortTransaction();
  }
  if (status != 0)
    Messages::ShowError(QStringLiteral("Die Massenberechnung konnte nicht gelöscht werden.\r\nStatus: %1").arg(status));
  return status == 0;
}

void TZRMasEdit::MemoChanged() {
  if (FLoading) return;
  // The closing paragraph separator is counted by characterCount but is no typed character. The
  // undo changes the text once more and so calls this method again, which evaluates the shorter
  // text; the outer call has nothing left to do.
  if (MemoMas->document()->characterCount() - 1 > kMaxTextLength) {
    MemoMas->undo();  // the change that went past the limit is not taken
    return;
  }
  Calculate(false);
  // Only changes made while the text has the focus count as the user's; the document's own flag
  // was reset when the focus came in.
  if (MemoMas->document()->isModified() && MemoMas->hasFocus()) Modified = true;
}

void TZRMasEdit::ShowMessageLabel() {
  AnzLabel1->setText(FLines.Message());
  AnzLabel1->setStyleSheet(FLines.Faulty() ? QStringLiteral("color: red;") : QString());
}

void TZRMasEdit::UpdateStatus() {
  const int caret = ItemIndex();
  const int count = MemoMas->document()->blockCount();
  AnzLabel2->setText(QStringLiteral("Zeile: %1 / %2").arg(caret + 1).arg(std::max(count, caret + 1)));
  if (FLines.Faulty()) {
    AnzLabel1->setStyleSheet(QStringLiteral("color: red;"));
    // Every faulty line is named: each adds 0 to the quantity.
    const std::vector<int>& faulty = FLines.FaultyLines();
    if (faulty.size() > 1) {
      QStringList numbers;
      for (int line : faulty) numbers << QString::number(line + 1);
      AnzLabelZ->setText(QStringLiteral("(Zeilen: %1)").arg(numbers.join(QStringLiteral(", "))));
      AnzLabelZ->setVisible(!ProgressBar->isVisible());
    } else {
      AnzLabelZ->setText(QStringLiteral("(Zeile: %1)").arg(FLines.FirstFaultyLine() + 1));
      // A single faulty line is named only from the second line on; for the first one the red
      // message stands alone.
      AnzLabelZ->setVisible(FLines.FirstFaultyLine() != 0 && !ProgressBar->isVisible());
    }
  } else {
    AnzLabelZ->hide();
    AnzLabel1->setStyleSheet(QString());
  }
}

// Fills the visible rows of both columns from the line at the top of the view. With line index 10
// on top, row 1 shows number 11 and results[10]; rows beyond the last result stay empty.
void TZRMasEdit::RefreshColumns() {
  const QStringList& results = FResultsOnLoad.isEmpty() ? FLines.Results() : FResultsOnLoad;
  const int first = MemoMas->cursorForPosition(QPoint(0, 0)).blockNumber();
  PosNrAnz->ClearValues();
  ResultEditor->ClearValues();
  for (int r = 1; r <= ResultEditor->LabelCount() && first + r - 1 < results.size(); ++r) {
    PosNrAnz->SetValue(r, first + r);
    ResultEditor->SetValue(r, TMasLines::ResultValue(results[first + r - 1]));
  }
  // Counted from 0, unlike the rows of SetValue, and negative when the caret is scrolled out above
  // the view.
  const int row = ItemIndex() - first;
  PosNrAnz->Highlight(row);
  ResultEditor->Highlight(row);
}

// ---- commands ----

void TZRMasEdit::InsertKeypadText(const QString& text) {
  MemoMas->setEnabled(false);
  QTextCursor c = MemoMas->textCursor();
  c.insertText(text);
  // Texts of two or more characters are functions ending in a bracket pair, so the caret steps
  // back between them: after "SQRT()" the argument can be typed at once. Digits and operators
  // leave it behind the character.
  if (text.size() >= 2) c.movePosition(QTextCursor::Left);
  MemoMas->setTextCursor(c);
  MemoMas->setEnabled(true);
  PanelMas->setEnabled(true);
  MemoMas->setFocus();
  // Set last on purpose: disabling the text drops its focus, and the FocusIn that setFocus brings
  // makes eventFilter reset Modified.
  Modified = true;
}

// Puts a new line below the caret's line without splitting it. A block's length includes its
// separator, so position + length - 1 is the end of the line: "2*3" at position 0 has length 4 and
// ends at 3. The caret returns to its old offset, which stays valid because the insertion lies at
// or behind it.
void TZRMasEdit::InsertLineAfterCaret(const QString& line) {
  const int caretPos = MemoMas->textCursor().position();
  QTextCursor c(MemoMas->document());
  c.setPosition(MemoMas->textCursor().block().position() + MemoMas->textCursor().block().length() - 1);
  c.insertText(QLatin1Char('\n') + line);
  QTextCursor back = MemoMas->textCursor();
  back.setPosition(caretPos);
  MemoMas->setTextCursor(back);
}

// Sums a range of lines and adds the result below the caret as a comment line. As comments are not
// evaluated, the subtotal does not change the quantities.
void TZRMasEdit::InsertSubtotal(TSubtotalKind kind) {
  const QStringList lines = TextLines();
  const int caret = ItemIndex();
  QString label;
  double sum = 0;
  switch (kind) {
    case skFromStart:
      label = QStringLiteral("Zwischensumme: ");
      sum = FLines.SumRange(lines, 0, caret);
      break;
    case skFromTo: {
      TZwSummeForm form(this);
      form.From = 1;
      form.To = caret + 1;
      form.exec();
      if (!form.Accepted) return;
      label = TMasLines::FromToLabel(form.From, form.To);
      // The dialog counts lines from 1, SumRange from 0: from 2 to 4 becomes 1 to 3. A reversed
      // range gives 0.
      sum = form.From > form.To ? 0 : FLines.SumRange(lines, form.From - 1, form.To - 1);
      break;
    }
    case skPartialBlock: {
      int from = 0;
      // Looks upwards from the caret for the nearest marker, in display form or as "!", and sums
      // from the line after it; without a marker the sum starts at the first line. In an empty
      // text the index begins at -1 and the loop does not run.
      for (int i = std::min(caret, int(lines.size()) - 1); i >= 0; --i)
        if (lines[i].contains(QStringLiteral("Teilaufmaß")) || lines[i].contains(QLatin1Char('!'))) {
          from = i + 1;
          break;
        }
      label = QStringLiteral("TR. Zwischensumme: ");
      sum = FLines.SumRange(lines, from, caret);
      break;
    }
  }
  ShowMessageLabel();
  InsertLineAfterCaret(FLines.SubtotalLine(label, sum));
}

void TZRMasEdit::RequestFormula() {
  if (!OnFormulaRequest) {
    Messages::ShowInformation(QStringLiteral("Die Formelverwaltung ist hier nicht verfügbar."));
    return;
  }
  const QString formula = OnFormulaRequest();
  // The focus returns before the insertion, because MemoChanged sets Modified only while the text
  // has it, and a later FocusIn would reset the flag.
  MemoMas->setFocus();
  if (!formula.isEmpty()) InsertLineAfterCaret(formula);
}

void TZRMasEdit::ShowPartialQuantities() {
  if (!OnShowPartialQuantities) {
    Messages::ShowInformation(QStringLiteral("Die Teilmengen-Anzeige ist hier nicht verfügbar."));
    return;
  }
  std::array<double, TMasLines::kQuantityCount> q{};
  // Shifts the indexes down by one for the receiver: q[0] is the offer quantity, q[n] partial
  // quantity n. The display index is shifted in the same way.
  for (int i = 0; i < TMasLines::kQuantityCount; ++i) q[size_t(i)] = FLines.Quantities[size_t(i + 1)];
  OnShowPartialQuantities(q, FLines.DisplayIndex() - 1);
}

// Starts with the marker's display text, so that repeated searching leads from one partial
// quantity to the next.
void TZRMasEdit::OpenSearch() {
  FindText->setText(QStringLiteral("Teilaufmaß: "));
  FSearchPos = 0;
  FindDialog1->show();
  FindDialog1->raise();
}

// Searches on from the end of the last hit, ignoring case and without wrapping round: a
// 12-character text found at 20 continues at 32. Plain-text offsets serve as cursor positions
// because each line break is one character in both. After a miss the position stays.
bool TZRMasEdit::FindNext() {
  const QString what = FindText->text();
  const QString text = MemoMas->toPlainText();
  const int hit = what.isEmpty() ? -1 : text.indexOf(what, FSearchPos, Qt::CaseInsensitive);
  if (hit < 0) {
    Messages::ShowInformation(QStringLiteral("Keinen weiteren Eintrag gefunden!"));
    return false;
  }
  MemoMas->setFocus();
  QTextCursor c = MemoMas->textCursor();
  c.setPosition(hit);
  c.setPosition(hit + int(what.size()), QTextCursor::KeepAnchor);
  MemoMas->setTextCursor(c);
  MemoMas->ensureCursorVisible();
  FSearchPos = hit + int(what.size());
  RefreshColumns();
  return true;
}

QMenu* TZRMasEdit::OpenContextMenu(const QPoint& pos) {
  // popup returns at once, so the menu must outlive this call; it is replaced when the next one
  // opens.
  delete FMenu;
  FMenu = new QMenu(this);
  FMenu->setObjectName(QStringLiteral("MasPopup"));
  auto add = [this](const QString& text, const QString& hint, const std::function<void()>& run) {
    QAction* a = FMenu->addAction(text);
    a->setStatusTip(hint);
    a->setToolTip(hint);
    connect(a, &QAction::triggered, this, run);
    return a;
  };
  add(QStringLiteral("&Ausschneiden"), QStringLiteral("makierten Inhalt ausschneiden!"), [this] { MemoMas->cut(); });
  add(QStringLiteral("&Kopieren"), QStringLiteral("makierten Inhalt kopieren!"), [this] { MemoMas->copy(); });
  add(QStringLiteral("&Einfügen"), QStringLiteral("Inhalt einfügen!"), [this] { MemoMas->paste(); });
  // textCursor returns a copy, but removing its selection changes the document itself.
  add(QStringLiteral("Löschen"), QStringLiteral("makierten Inhalt löschen!"),
      [this] { MemoMas->textCursor().removeSelectedText(); });
  add(QStringLiteral("Alles &markieren"), QStringLiteral("gesamten Inhalt makieren!"), [this] { MemoMas->selectAll(); });
  FMenu->addSeparator();
  add(QStringLiteral("Zwischensumme"), QStringLiteral("Bei Angebot Zwischensumme bilden!"),
      [this] { InsertSubtotal(skFromStart); });
  add(QStringLiteral("Zwischensumme von/bis"), QStringLiteral("Bei Angebot Zwischensumme von /bis bilden!"),
      [this] { InsertSubtotal(skFromTo); });
  add(QStringLiteral("TR. Zwischensumme"), QStringLiteral("Bei Teilrechnung Zwischensumme bilden!"),
      [this] { InsertSubtotal(skPartialBlock); });
  add(QStringLiteral("Suchen"), QStringLiteral("wonach möchten Sie suchen?"), [this] { OpenSearch(); });
  FMenu->setToolTipsVisible(true);
  FMenu->popup(MemoMas->viewport()->mapToGlobal(pos) - QPoint(0, 100));
  return FMenu;
}

// ---- events ----

bool TZRMasEdit::eventFilter(QObject* watched, QEvent* event) {
  // Returning true keeps an event from the edit. Keys are seen here before the edit acts on them,
  // so the Backspace that deletes the last character still finds a filled text and only leads to
  // an evaluation; it takes one more to remove the stored lines.
  if (watched == MemoMas) {
    switch (event->type()) {
      case QEvent::FocusIn:
        // Each focus starts a new round of editing: the flags are reset before ONEnter runs, so
        // Modified then tells of changes since this moment.
        Modified = false;
        MemoMas->document()->setModified(false);
        UpdateStatus();
        if (ONEnter) ONEnter();
        break;
      case QEvent::FocusOut:
        if (ONExit) ONExit();
        break;
      case QEvent::KeyPress: {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_F4) {
          RequestFormula();
          return true;
        }
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && FLines.Faulty()) PlayErrorSound();
        // Backspace in the empty text: the position's stored lines go at once, its quantities
        // become 0.
        if (k->key() == Qt::Key_Backspace && MemoMas->document()->isEmpty()) Calculate(true);
        break;
      }
      case QEvent::KeyRelease:
        UpdateStatus();
        break;
      default:
        break;
    }
  } else if (watched == MemoMas->viewport()) {
    if (event->type() == QEvent::MouseButtonPress) {
      auto* m = static_cast<QMouseEvent*>(event);
      // The press is consumed, so that the edit neither moves the caret nor loses the selection
      // that the menu's commands work on.
      if (m->button() == Qt::RightButton) {
        OpenContextMenu(m->position().toPoint());
        return true;
      }
    } else if (event->type() == QEvent::MouseButtonRelease) {
      UpdateStatus();
    } else if (event->type() == QEvent::ContextMenu) {
      return true;  // our own menu opens on the press
    }
  }
  return QFrame::eventFilter(watched, event);
}

// Catches F4 when another child has the focus and passes the key up; in the text itself
// eventFilter has already consumed it.
void TZRMasEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_F4) {
    RequestFormula();
    return;
  }
  QFrame::keyPressEvent(event);
}

void TZRMasEdit::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  RefreshColumns();
}
