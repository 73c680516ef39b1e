/*
 * Draws and zooms the white page surface and runs the small font tool window. A zoom gets a
 * fraction and a new size from ZoomStep, applies the fraction down the tree of child widgets and
 * stores the new base, so that the next zoom starts from the present size. In the tool window each
 * control's signal stores the chosen name or size and then calls OnFontChanged; detaching cuts
 * these connections.
 */
#include "ZRWorkPage.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QPainter>
#include <QSignalBlocker>
#include <QSpinBox>

#include <algorithm>
#include <cmath>

#include "EditorLogic.h"

QStringList PaperSizeTexts() {
  // The index of a text is the value of its TZRPaperSize entry, so both lists must change
  // together: "A4" stands at index 9, as zpA4 does.
  return {QStringLiteral("Standard"),       QStringLiteral("Letter"),     QStringLiteral("Letter klein"),
          QStringLiteral("Tabloid"),        QStringLiteral("Ledger"),     QStringLiteral("Legal"),
          QStringLiteral("Statement"),      QStringLiteral("Executive"),  QStringLiteral("A3"),
          QStringLiteral("A4"),             QStringLiteral("A4 klein"),   QStringLiteral("A5"),
          QStringLiteral("B4"),             QStringLiteral("B5"),         QStringLiteral("Folio"),
          QStringLiteral("Quarto"),         QStringLiteral("10 x 14"),    QStringLiteral("11 x 17"),
          QStringLiteral("Note"),           QStringLiteral("Umschlag #9"), QStringLiteral("Umschlag #10"),
          QStringLiteral("Umschlag #11"),   QStringLiteral("Umschlag #12"), QStringLiteral("Umschlag #14"),
          QStringLiteral("C-Bogen"),        QStringLiteral("D-Bogen"),    QStringLiteral("E-Bogen"),
          QStringLiteral("Benutzerdefiniert")};
}

namespace {
// The first entry of the report engine's paper table (Letter), in millimetres.
constexpr double kWorkPagePaperWidth = 215.9;
constexpr double kWorkPagePaperHeight = 279.4;

// Scales the bounds of every widget below parent; fonts set on a widget itself scale with it
// (the others follow their parent's).
void ScaleWorkPageChildren(QWidget* parent, int numerator, int denominator) {
  // children() also returns objects that are no widgets. Windows are left out because their
  // geometry is in screen coordinates, not relative to the page.
  for (QObject* o : parent->children()) {
    auto* w = qobject_cast<QWidget*>(o);
    if (!w || w->isWindow()) continue;
    w->setGeometry(ScaleBounds(w->geometry(), numerator, denominator));
    if (w->testAttribute(Qt::WA_SetFont)) {
      QFont f = w->font();
      // A font sized in points reports a pixel size of -1, so each font is scaled in the unit it
      // was set in. The lower bound of 1 is needed because setPixelSize rejects 0: 1 pixel at
      // 100/250 gives 0.4, which would round to 0.
      if (f.pixelSize() > 0)
        f.setPixelSize(std::max(1, int(std::lround(double(f.pixelSize()) * numerator / denominator))));
      else if (f.pointSizeF() > 0)
        f.setPointSizeF(f.pointSizeF() * numerator / denominator);
      w->setFont(f);
    }
    // A child's geometry is relative to its parent, so every level takes the same fraction once
    // and nothing is scaled twice.
    ScaleWorkPageChildren(w, numerator, denominator);
  }
}
}  // namespace

TZRWorkPage::TZRWorkPage(QWidget* owner) : QFrame(owner) {
  setObjectName(QStringLiteral("ZRWorkPage1"));
  setFrameShape(QFrame::NoFrame);
  // A plain child widget does not paint its palette's window colour unless this is set; the white
  // of the page depends on it.
  setAutoFillBackground(true);
  QPalette p = palette();
  p.setColor(QPalette::Window, Qt::white);
  setPalette(p);
  // Arial is asked for by name; where it is not installed the font system's substitute serves.
  setFont(QFont(QStringLiteral("Arial"), 10));
  // At the normal zoom of 250 a millimetre takes 2.5 pixels: 215.9 mm give 539.75, rounded to 540
  // pixels.
  setGeometry(20, 0, int(std::lround(kWorkPagePaperWidth * 0.01 * 250)),
              int(std::lround(kWorkPagePaperHeight * 0.01 * FZoom)));
}

void TZRWorkPage::SetZoom(int value) {
  // The fraction applies to the present bounds, not to those at 250: going from 250 to 500 doubles
  // the children, going on from 500 to 250 halves them. A step that is not applied leaves zoom,
  // base and bounds untouched.
  const TZoomStep step = ZoomStep(value, FBaseZoom, width(), height());
  if (!step.Applied) return;
  ScaleWorkPageChildren(this, step.Numerator, step.Denominator);
  FZoom = step.Zoom;
  FBaseZoom = step.BaseZoom;
  resize(step.Width, step.Height);
}

void TZRWorkPage::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  QPainter painter(this);
  DrawFrame(painter);
}

void TZRWorkPage::DrawFrame(QPainter& painter) {
  const int w = width();
  const int h = height();
  painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
  painter.setBrush(Qt::NoBrush);
  // drawPolyline does not close the figure, so the first point is repeated. The outline stops 3
  // pixels short of the size, which leaves room for the shadow.
  const QPoint outline[] = {{0, 0}, {0, h - 3}, {w - 3, h - 3}, {w - 3, 0}, {0, 0}};
  painter.drawPolyline(outline, 5);
  // The shadow: rectangles from (left, top) to (right, bottom), right and bottom exclusive.
  painter.fillRect(QRect(QPoint(w - 2, 2), QPoint(w - 1, h - 1)), Qt::black);
  painter.fillRect(QRect(QPoint(2, h - 2), QPoint(w - 1, h - 1)), Qt::black);
}

TTextForm::TTextForm(QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("TextForm"));
  setWindowTitle(QStringLiteral("Schrifttype u. Größe"));
  setGeometry(30, 275, 200, 55);
  FontBox = new QComboBox(this);
  FontBox->setObjectName(QStringLiteral("FontBox"));
  FontBox->setGeometry(2, 2, 150, 22);
  FontBox->setFocusPolicy(Qt::ClickFocus);
  SizeEdit = new QSpinBox(this);
  SizeEdit->setObjectName(QStringLiteral("SizeEdit"));
  SizeEdit->setGeometry(155, 2, 40, 22);
  SizeEdit->setRange(1, 999);
  SizeEdit->setValue(10);
  SizeEdit->setFocusPolicy(Qt::ClickFocus);
  // Connected only after range and value are set, so setting up the controls fires nothing.
  // FontName stays empty until a font is chosen, as filling the box does not set it.
  SetEventsDetached(false);
  FillFontNames();
}

// FAttached keeps repeated calls harmless: a second connect would make each change fire twice.
void TTextForm::SetEventsDetached(bool detached) {
  if (detached && FAttached) {
    disconnect(FontBox, nullptr, this, nullptr);
    disconnect(SizeEdit, nullptr, this, nullptr);
    FAttached = false;
  } else if (!detached && !FAttached) {
    connect(FontBox, &QComboBox::currentIndexChanged, this, &TTextForm::FontNameChange);
    connect(SizeEdit, &QSpinBox::valueChanged, this, &TTextForm::FontSizeChange);
    FAttached = true;
  }
  FDetached = detached;
}

void TTextForm::FillFontNames() { FillFontNames(QFontDatabase::families()); }

void TTextForm::FillFontNames(const QStringList& families) {
  QStringList names = families;
  std::sort(names.begin(), names.end(),
            [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; });
  // Filling and the first selection are no user's choice: they fire nothing.
  const QSignalBlocker block(FontBox);
  FontBox->clear();
  FontBox->addItems(names);
  FontBox->setCurrentIndex(names.isEmpty() ? -1 : names.size() >= 9 ? 8 : 0);
}

void TTextForm::FontNameChange() {
  FontName = FontBox->currentText();
  DoFontChanged();
}

void TTextForm::FontSizeChange() {
  FontSize = SizeEdit->value();
  DoFontChanged();
}

void TTextForm::DoFontChanged() {
  // The callback may be unset; calling an empty std::function would throw.
  if (OnFontChanged) OnFontChanged(this);
}
