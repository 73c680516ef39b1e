/*
 * Shows a position's long text in a frameless modal dialog that copies the look of the band's edit
 * and opens near it. The text comes in from an RTF stream or from the tables, and each load ends
 * by clearing the document's modified flag. That flag alone decides on Esc between accept and
 * reject, so the event filter has to catch the key before the dialog handles it.
 */
#include "LongTextEditor.h"

#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "BTRVIParams.h"
#include "ZRBandEdits.h"

namespace {

// Searches every top-level window; a hidden panel in one does not end the search in the others.
bool LteMainPanelVisible() {
  for (QWidget* top : QApplication::topLevelWidgets())
    if (QWidget* panel = top->findChild<QWidget*>(QStringLiteral("HauptPanel")); panel && panel->isVisible())
      return true;
  return false;
}

// Line breaks count as space too, so trailing empty lines go; leading blanks stay.
QString LteTrimRight(QString text) {
  while (!text.isEmpty() && text.back().isSpace()) text.chop(1);
  return text;
}

}  // namespace

QString TLongTextEditor::HintText() { return QStringLiteral("|Langtext-Editor beenden = ESC"); }

// An empty area returns the point unmoved. QRect's bottom and right are the last pixels inside,
// hence the + 1: in an area 1080 high from 0, a window 90 high at y 1020 would end at 1110 and
// moves to 990. Left and top are applied last, so a window larger than the area keeps its upper
// left corner visible.
QPoint TLongTextEditor::PlaceInside(const QRect& available, const QPoint& at, const QSize& size) {
  QPoint p = at;
  if (available.isEmpty()) return p;
  if (p.y() + size.height() > available.bottom() + 1) p.setY(available.bottom() + 1 - size.height());
  if (p.x() + size.width() > available.right() + 1) p.setX(available.right() + 1 - size.width());
  p.setX(std::max(p.x(), available.left()));
  p.setY(std::max(p.y(), available.top()));
  return p;
}

TLongTextEditor::TLongTextEditor(QWidget* band, int y, int x, TZRRichEdit* textEdit)
    : QDialog(band, Qt::Dialog | Qt::FramelessWindowHint) {
  setModal(true);
  // Taken once on opening; LoadFromTables may fall back on it.
  FBandText = textEdit ? textEdit->toPlainText() : QString();

  FPanel = new QFrame(this);
  FPanel->setFrameShape(QFrame::Panel);
  FPanel->setFrameShadow(QFrame::Sunken);
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(FPanel);
  auto* inner = new QVBoxLayout(FPanel);
  inner->setContentsMargins(2, 2, 2, 2);

  FEditor = new TZRRichEdit(FPanel);
  FEditor->setObjectName(QStringLiteral("LongTextEditor"));
  if (textEdit) {
    FEditor->setFrameShape(textEdit->frameShape());
    FEditor->setLineWrapMode(textEdit->lineWrapMode());
    FEditor->setFont(textEdit->font());
    FEditor->KommNr = textEdit->KommNr;
  }
  FEditor->SetMaxLength(TZRRichEdit::kMaxLength);
  FEditor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FEditor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  FEditor->setToolTip(HintText());
  FEditor->setStatusTip(HintText());
  FEditor->installEventFilter(this);
  inner->addWidget(FEditor);

  const bool mainPanel = LteMainPanelVisible();
  const QPoint screenAt = band ? band->mapToGlobal(QPoint(x, y)) : QPoint(x, y);
  // A band point at screen (100, 300) gives (299, 348) with the main panel visible and (199, 320)
  // without.
  const QPoint at(screenAt.x() + (mainPanel ? 199 : 99), screenAt.y() + (mainPanel ? 48 : 20));
  const QSize size((textEdit ? textEdit->width() : 400) + 2, 90);
  resize(size);
  QScreen* screen = band ? band->screen() : QGuiApplication::primaryScreen();
  move(PlaceInside(screen ? screen->availableGeometry() : QRect(), at, size));
}

void TLongTextEditor::LoadFromStream(const QByteArray& rtf) {
  FEditor->SetRTFText(rtf);
  FEditor->TrimText();
  // Loading and trimming may mark the document as changed, and Esc would then accept an untouched
  // text.
  FEditor->document()->setModified(false);
}

QByteArray TLongTextEditor::SaveToStream() const { return FEditor->GetRTFText(); }

bool TLongTextEditor::LoadFromTables(TVAccess* rtfTable, TVAccess* lineTable, QChar kind, const QString& lotNr,
                                     const QString& titleNr, const QString& posNr, const QString& projectKey) {
  // A null kind is looked up as a blank.
  const QChar k = kind.isNull() ? QLatin1Char(' ') : kind;
  bool found = rtfTable && FEditor->LoadFromRTFTable(rtfTable, k, projectKey, posNr, titleNr, lotNr);
  if (!found && lineTable) found = FEditor->LoadFromLineTable(lineTable, k, projectKey, posNr, titleNr, lotNr);
  // A text that was found but holds only blanks is replaced as well; the result still tells what
  // the tables gave.
  if (BTRVI::KTinLT && (!found || FEditor->toPlainText().trimmed().isEmpty()))
    FEditor->setPlainText(LteTrimRight(FBandText));
  FEditor->TrimText();
  // The band's text put in above counts as unchanged too, so Esc rejects it unless the user edits
  // it.
  FEditor->document()->setModified(false);
  return found;
}

// Keys other than Esc only reset FAccepted. Undoing every edit makes the document unmodified
// again, so Esc then rejects.
void TLongTextEditor::EditorKeyDown(int key) {
  FAccepted = false;
  if (key == Qt::Key_Escape) {
    FAccepted = FEditor->document()->isModified();
    if (FAccepted) accept();
    else reject();
  }
}

bool TLongTextEditor::eventFilter(QObject* watched, QEvent* event) {
  if (watched == FEditor && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    EditorKeyDown(key);
    // Swallowed here, because QDialog's own Esc handling would reject the window; other keys go on
    // to the edit.
    if (key == Qt::Key_Escape) return true;
  }
  return QDialog::eventFilter(watched, event);
}
