/*
 * Scales a window's controls from bounds recorded at its design size, so rounding does not add up
 * over many resizes, and keeps labels beside the controls they describe. Prepare has to run first,
 * while the owner still has its design size: it reads the fonts and records the controls.
 * ResizeControls then sets the ratios and bounds, and ApplyFonts uses the height ratio left behind
 * by it. Attached labels work apart from that: a property on the control points to its label, and
 * an event filter tells the label when the control moves.
 */
#include "ZRFormSize.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include <cmath>

#include "IniFile.h"
#include "ZRDateEdit.h"

namespace {
const char* kLabelProperty = "ZRAttachLabel";

// A control placed by a layout or filling its parent is left to that.
bool ManagedByLayout(const QWidget* w) {
  const QWidget* p = w->parentWidget();
  return p && p->layout() && p->layout()->indexOf(const_cast<QWidget*>(w)) >= 0;
}
}  // namespace

// Null gives 0, so a control destroyed since Prepare drops out of ApplyFonts here. Check boxes,
// radio buttons and push buttons count as descriptions through QAbstractButton.
int FontKindOf(const QWidget* c) {
  if (!c) return 0;
  // The date edit is one entry field; its inner edit and button are its own business.
  if (qobject_cast<const TZRDateEdit*>(c)) return 2;
  if (qobject_cast<const QLineEdit*>(c) || qobject_cast<const QComboBox*>(c)) return 2;
  if (qobject_cast<const QLabel*>(c) || qobject_cast<const QAbstractButton*>(c)) return 1;
  return 0;
}

// ---- one control -----------------------------------------------------------------------------

TSingleResizer::TSingleResizer(QWidget* control, QWidget* owner) : Control(control), Owner(owner) {
  if (!control) throw EResizerException(QStringLiteral("TSingleResizer erstellt ohne Componentenzuweisung"));
  if (!owner) throw EResizerException(QStringLiteral("TSingleResizer erstellt ohne ParentForm"));
  // Relative to the control's own parent: a control inside a panel is scaled within that panel.
  Design = control->geometry();
  OwnerHeight = owner->height();
  OwnerWidth = owner->width();
  // A font set in pixels reports -1 points; ApplyFonts then falls back to the size of the INI
  // font.
  if (FontKindOf(control)) FontSize = control->font().pointSizeF();
  if (qobject_cast<QLabel*>(control)) ScaleWidth = false;
}

void TSingleResizer::Resize(double heightRatio, double widthRatio) {
  if (!Control || !Owner || ManagedByLayout(Control)) return;
  QRect r = Control->geometry();
  if (Owner->height() == OwnerHeight && Owner->width() == OwnerWidth) {
    if (ScaleHeight) r.setHeight(Design.height());
    if (ScaleWidth) r.setWidth(Design.width());
    if (ScaleLeft) r.moveLeft(Design.left());
    if (ScaleTop) r.moveTop(Design.top());
  } else {
    // Computed from the design values each time: 100 x 20 at (10, 8) with ratios 2 wide and 1.5
    // high becomes 200 x 30 at (20, 12). A switched-off dimension keeps its current value.
    const int h = ScaleHeight ? int(std::lround(Design.height() * heightRatio)) : r.height();
    const int w = ScaleWidth ? int(std::lround(Design.width() * widthRatio)) : r.width();
    const int x = ScaleLeft ? int(std::lround(Design.left() * widthRatio)) : r.left();
    const int y = ScaleTop ? int(std::lround(Design.top() * heightRatio)) : r.top();
    r = QRect(x, y, w, h);
  }
  Control->setGeometry(r);
}

// ---- the resizer -----------------------------------------------------------------------------

TZRFormSize::TZRFormSize(QObject* owner) : QObject(owner) {
  if (!owner) throw EResizerException(QStringLiteral("TZRFormSize \"Created\" ohne Owner!"));
  FOwner = qobject_cast<QWidget*>(owner);
  if (!FOwner) throw EResizerException(QStringLiteral("TZRFormSize \"Owner\" muß ein Panel oder Form sein!"));
}

TZRFormSize::~TZRFormSize() = default;

void TZRFormSize::ReadFont(const QString& section, QFont& font, QColor& color) {
  TIniFile ini(RootDir + QStringLiteral("_Orvilan.INI"));
  const QString name = ini.ReadString(section, QStringLiteral("FontName"), QString());
  const int size = ini.ReadInteger(section, QStringLiteral("FontSize"), 0);
  const int colour = ini.ReadInteger(section, QStringLiteral("FontColor"), 0);
  const int height = ini.ReadInteger(section, QStringLiteral("FontHeight"), 0);
  const QString style = ini.ReadString(section, QStringLiteral("FontStyle"), QString());
  font = QFont();
  if (!name.isEmpty()) font.setFamily(name);
  if (size > 0) font.setPointSize(size);
  // The lowest byte is red: 16711680 (0xFF0000) gives pure blue. A missing entry reads as 0,
  // black.
  color = QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
  // The later call wins in QFont, so a FontHeight other than 0 overrides FontSize; its sign is
  // dropped.
  if (height != 0) font.setPixelSize(std::abs(height));
  font.setBold(style.contains(QLatin1String("[fsBold]")));
  font.setItalic(style.contains(QLatin1String("[fsItalic]")));
  font.setUnderline(style.contains(QLatin1String("[fsUnderline]")));
  font.setStrikeOut(style.contains(QLatin1String("[fsStrikeOut]")));
}

void TZRFormSize::LoadFonts() {
  ReadFont(QStringLiteral("FONT_BES"), FBesFont, FBesColor);
  ReadFont(QStringLiteral("FONT_EIN"), FEinFont, FEinColor);
}

// Later calls do nothing, so the owner's size at the first call stays the design size.
void TZRFormSize::Prepare() {
  if (FPrepared) return;
  FPrepared = true;
  LoadFonts();
  FDesignHeight = FOwner->height();
  FDesignWidth = FOwner->width();
  for (QWidget* w : FOwner->findChildren<QWidget*>()) {
    // The inner parts of a compound control move with it.
    QWidget* p = w->parentWidget();
    // findChildren goes down through all levels and finds these parts too; recorded here, they
    // would be scaled again beside their compound control.
    bool inner = false;
    for (; p && p != FOwner; p = p->parentWidget())
      if (qobject_cast<TZRDateEdit*>(p) || qobject_cast<QComboBox*>(p) || qobject_cast<QLineEdit*>(p)) inner = true;
    if (inner || w->isWindow()) continue;
    FResizers.push_back(std::make_unique<TSingleResizer>(w, FOwner));
  }
}

void TZRFormSize::ResizeControls() {
  // Needs Prepare, and a design size above zero because both ratios divide by it.
  if (!FPrepared || FDesignHeight <= 0 || FDesignWidth <= 0) return;
  if (NutzeMinSize && (FOwner->height() < FDesignHeight || FOwner->width() < FDesignWidth))
    FOwner->resize(std::max(FOwner->width(), FDesignWidth), std::max(FOwner->height(), FDesignHeight));
  FHeightRatio = double(FOwner->height()) / FDesignHeight;
  FWidthRatio = double(FOwner->width()) / FDesignWidth;
  for (auto& r : FResizers) {
    if (!r->Control) continue;
    r->Resize(FHeightRatio, FWidthRatio);
    // Also called for a control that Resize left to its layout.
    DoPostResize(r->Control, FHeightRatio, FWidthRatio);
  }
}

void TZRFormSize::DoPostResize(QWidget* comp, double heightRatio, double widthRatio) {
  if (OnPostResize) OnPostResize(this, comp, heightRatio, widthRatio);
}

void TZRFormSize::ApplyFonts() {
  if (!FontChange) return;
  for (auto& r : FResizers) {
    QWidget* c = r->Control;
    const int kind = FontKindOf(c);
    if (!kind) continue;
    QFont f = kind == 1 ? FBesFont : FEinFont;
    const QColor colour = kind == 1 ? FBesColor : FEinColor;
    // Design size times height ratio: 8 pt at 1.5 gives 12 pt. With no point size on either side,
    // the INI font keeps its pixel size unscaled.
    const double size = r->FontSize > 0 ? r->FontSize : f.pointSizeF();
    if (size > 0) f.setPointSize(std::max(1, int(std::lround(size * FHeightRatio))));
    c->setFont(f);
    QPalette p = c->palette();
    p.setColor(kind == 1 ? QPalette::WindowText : QPalette::Text, colour);
    p.setColor(QPalette::ButtonText, colour);
    c->setPalette(p);
  }
}

// ---- attached label --------------------------------------------------------------------------

TZRAttachLabel::TZRAttachLabel(QWidget* parent) : QLabel(parent) { UpdateCaption(); }

TZRAttachLabel::~TZRAttachLabel() {
  // A control that lives on must lose the property, or LabelOf would return a deleted label.
  if (FControl) {
    FControl->removeEventFilter(this);
    FControl->setProperty(kLabelProperty, QVariant());
  }
}

TZRAttachLabel* TZRAttachLabel::LabelOf(const QWidget* control) {
  if (!control) return nullptr;
  return qobject_cast<TZRAttachLabel*>(control->property(kLabelProperty).value<QObject*>());
}

void TZRAttachLabel::SetAttachedControl(QWidget* control) {
  if (control == FControl) return;
  // Checked before the old control is released, so a refusal leaves the label where it was.
  if (control) {
    TZRAttachLabel* other = LabelOf(control);
    if (other && other != this)
      throw EResizerException(QStringLiteral("Dem Steuerelement ist schon eine Beschriftung zugeordnet."));
  }
  if (FControl) {
    FControl->removeEventFilter(this);
    FControl->setProperty(kLabelProperty, QVariant());
  }
  FControl = control;
  if (FControl) {
    FControl->setProperty(kLabelProperty, QVariant::fromValue<QObject*>(this));
    FControl->installEventFilter(this);
    Place();
  }
}

void TZRAttachLabel::SetPosition(TDogPosition position) {
  FPosition = position;
  Place();
}

void TZRAttachLabel::SetSeparation(int separation) {
  FSeparation = separation;
  Place();
}

void TZRAttachLabel::SetText(const QString& text) {
  FText = text;
  UpdateCaption();
}

void TZRAttachLabel::SetCurrency(TCurrency currency) {
  FCurrency = currency;
  CurrencySuffix(currency, FSuffix);  // no suffix of its own for the pound: the old one stays
  UpdateCaption();
}

void TZRAttachLabel::UpdateCaption() {
  setText(FText + QLatin1Char(' ') + FSuffix);
  // Only at the sides does the width follow the text; above or below, Place gives the label the
  // control's width.
  if (FPosition == cupLeft || FPosition == cupRight) adjustSize();
  Place();
}

void TZRAttachLabel::Place() {
  if (!FControl) return;
  // Both rectangles are in parent coordinates, so label and control need the same parent.
  const QRect c = FControl->geometry();
  const QSize own = size();
  switch (FPosition) {
    // QRect::right() is the last pixel inside, hence the + 1: a control at 100, 50 wide, with
    // separation 1 puts the label at 151.
    case cupRight: setGeometry(c.right() + 1 + FSeparation, c.top(), own.width(), c.height()); break;
    case cupLeft: setGeometry(c.left() - own.width() - FSeparation, c.top(), own.width(), c.height()); break;
    case cupTop: setGeometry(c.left(), c.top() - own.height() - FSeparation, c.width(), own.height()); break;
    case cupBottom: setGeometry(c.left(), c.bottom() + 1 + FSeparation, c.width(), own.height()); break;
  }
}

bool TZRAttachLabel::event(QEvent* e) {
  if (e->type() == TCurrencyChangeEvent::EventType) {
    SetCurrency(static_cast<TCurrencyChangeEvent*>(e)->Show);
    return true;
  }
  if (e->type() == TVAccessRefreshEvent::EventType) return true;
  return QLabel::event(e);
}

bool TZRAttachLabel::eventFilter(QObject* watched, QEvent* e) {
  if (watched == FControl) {
    // The geometry is already the new one when these events arrive. A hidden control gets them on
    // being shown, and the label follows then.
    if (e->type() == QEvent::Move || e->type() == QEvent::Resize) Place();
    else if (e->type() == QEvent::Destroy) FControl = nullptr;
  }
  return QLabel::eventFilter(watched, e);
}
