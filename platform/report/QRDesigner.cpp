/*
 * Lets a user edit a report on a drawn page: select, move, resize, insert, delete and recolour.
 * TQRDesignLayout maps between page units and view pixels and is built anew from the report for
 * each use, so it holds no state that could go stale. The view paints by it and passes mouse and
 * key input to the attached TQRDesigner, which keeps selection and drag state and changes the
 * report. A drag alters only a pixel rectangle until the button is released, when Finish converts
 * it to units. Hooks such as OnSelect, Confirm and ChooseColor let the owner follow events or
 * replace dialogs.
 */
#include "QRDesigner.h"

#include <QAbstractTextDocumentLayout>
#include <QColorDialog>
#include <QFontMetricsF>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextDocument>

#include <algorithm>
#include <cmath>

#include <QMessageBox>

namespace report {

namespace {
// One design pixel at 96 dpi is about 2.646 page units; zoom comes on top of this.
constexpr double kDesignUnitsPerPixel = 254.0 / 96.0;
// Side of a selection handle in view pixels, independent of zoom.
constexpr int kHandle = 4;

// Placing order of band types on the page.
int BandRank(TQRBandType t) {
  // Child bands share the detail's rank, but PlacedBands takes them out before sorting and puts
  // them behind their parents. The rank of a child counts in AddBand alone.
  switch (t) {
    case rbPageHeader: return 0;
    case rbTitle: return 1;
    case rbColumnHeader: return 2;
    case rbGroupHeader: return 3;
    case rbDetail:
    case rbSubDetail: return 4;
    case rbGroupFooter: return 5;
    case rbSummary: return 6;
    case rbPageFooter: return 7;
    case rbOverlay: return 8;
    case rbChild: return 4;
  }
  return 4;
}

// Matches TQRBand and classes derived from it, so the dialog's band switches leave other band
// classes alone.
bool IsStandardBandClass(const TQRCustomBand* b) {
  return qobject_cast<const TQRBand*>(b) != nullptr;
}

QRect Inflate(const QRect& r, int d) { return r.adjusted(-d, -d, d, d); }
}  // namespace

// ---------------------------------------------------------------------------------------------
// Band and component helpers

std::vector<TQRCustomBand*> PlacedBands(const TQuickRep* report) {
  // Bands other than child bands are sorted by rank, then each is followed by its child bands,
  // depth first. A null report gives an empty list.
  std::vector<TQRCustomBand*> bands = report ? report->Bands() : std::vector<TQRCustomBand*>();
  std::vector<TQRCustomBand*> top, children;
  for (TQRCustomBand* b : bands) (b->BandType() == rbChild ? children : top).push_back(b);
  // The sort is stable, so bands of equal rank, such as several details, keep their order in the
  // report.
  std::stable_sort(top.begin(), top.end(),
                   [](TQRCustomBand* a, TQRCustomBand* b) { return BandRank(a->BandType()) < BandRank(b->BandType()); });
  std::vector<TQRCustomBand*> out;
  // The depth limit caps the recursion. Child bands nested too deep for it are still listed, by
  // the last loop, so no band is lost from the result.
  std::function<void(TQRCustomBand*, int)> place = [&](TQRCustomBand* b, int depth) {
    out.push_back(b);
    if (depth > 16) return;
    for (TQRCustomBand* c : children)
      if (static_cast<TQRChildBand*>(c)->ParentBand() == b) place(c, depth + 1);
  };
  for (TQRCustomBand* b : top) place(b, 0);
  for (TQRCustomBand* c : children)  // child bands whose parent is gone
    if (std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  return out;
}

QString UniqueComponentName(TStreamComponent* root, const QByteArray& className) {
  // Drops a leading T and counts up from 1: "TQRLabel" gives QRLabel1, or QRLabel2 if that is
  // taken. The root's own name counts as taken too.
  QString base = QString::fromLatin1(className);
  if (base.startsWith(QLatin1Char('T'))) base.remove(0, 1);
  for (int n = 1;; ++n) {
    const QString name = base + QString::number(n);
    if (!root || (root->Name() != name && !root->FindComponent(name))) return name;
  }
}

// Returns the new band, already named and inserted, or null if there is no report or the class is
// registered but not a band. A class the registry cannot create falls back to a plain TQRBand.
TQRCustomBand* AddBand(TQuickRep* report, const QByteArray& bandClass, TQRBandType type, const QString& identifier) {
  if (!report) return nullptr;
  TStreamComponent* created = TFormClassRegistry::Create(bandClass);
  if (!created) {
    auto* b = new TQRBand;
    b->SetClassName("TQRBand");
    created = b;
  }
  auto* band = qobject_cast<TQRCustomBand*>(created);
  if (!band) {
    delete created;
    return nullptr;
  }
  // The QObject parent is the report's parent, while InsertChild below gives the band its place in
  // the report. The two hierarchies differ, which is why FreeBand deletes a band's contents
  // itself.
  band->setParent(report->parent());
  band->SetName(UniqueComponentName(report->Root(), band->ClassName()));
  // For child and sub-detail bands the type is left to the class and not set as a property.
  if (type != rbChild && type != rbSubDetail) band->SetBandType(type);
  if (!identifier.isEmpty()) band->SetStringProp("Hint", identifier);
  // The band list keeps the placing order: the new band goes after the last of its rank.
  int index = 0;
  // The index counts all children, not just bands. With page header, detail and page footer
  // present, a new column header (rank 2) gets index 1, between header and detail.
  const std::vector<TStreamComponent*>& kids = report->Children();
  for (int i = 0; i < int(kids.size()); ++i)
    if (auto* b = qobject_cast<TQRCustomBand*>(kids[size_t(i)]); b && BandRank(b->BandType()) <= BandRank(type))
      index = i + 1;
  report->InsertChild(band, index);
  // The band spans the paper between the margins, at least 10 mm, and starts 40 design pixels
  // high.
  const double width = report->PaperWidth() - report->LeftMargin() - report->RightMargin();
  band->SetGeometryUnits(0, 0, std::max(100.0, width), 40 * kDesignUnitsPerPixel);
  return band;
}

void FreeBand(TQRCustomBand* band) {
  if (!band) return;
  // Deleting the band alone would leave its elements alive, since inserted elements have the
  // report's parent as their QObject parent.
  for (TStreamComponent* c : band->Descendants()) delete c;
  delete band;
}

bool HasStandardBand(const TQuickRep* report, TQRBandType type) {
  if (!report) return false;
  for (TQRCustomBand* b : report->Bands())
    if (IsStandardBandClass(b) && b->BandType() == type) return true;
  return false;
}

// Returns a band only if it has just created one. Null also stands for switched off and for a band
// already present, which is left untouched with its contents.
TQRCustomBand* SetStandardBand(TQuickRep* report, TQRBandType type, bool on) {
  if (!report) return nullptr;
  if (!on) {
    for (TQRCustomBand* b : report->Bands())
      if (IsStandardBandClass(b) && b->BandType() == type) FreeBand(b);
    return nullptr;
  }
  if (HasStandardBand(report, type)) return nullptr;
  return AddBand(report, "TQRBand", type, QString());
}

// Changes the zoom while every component keeps its place and size on paper. The geometry is saved
// in page units before the Zoom property changes and written back afterwards; reading it later
// would already apply the new zoom. Zero or negative zoom is ignored.
void SetReportZoom(TQuickRep* report, int zoom) {
  if (!report || zoom <= 0) return;
  struct TKeep {
    TQRComponent* C;
    double L, T, W, H;
  };
  std::vector<TKeep> keep;
  for (TStreamComponent* c : report->Descendants())
    if (auto* q = qobject_cast<TQRComponent*>(c)) keep.push_back({q, q->LeftUnits(), q->TopUnits(), q->WidthUnits(), q->HeightUnits()});
  report->SetIntProp("Zoom", zoom);
  for (const TKeep& k : keep) k.C->SetGeometryUnits(k.L, k.T, k.W, k.H);
  // The report's own size is stored in zoomed pixels: a paper width of 2100 gives 794 at 100 % and
  // 397 at 50 %.
  report->SetIntProp("Width", std::lround(report->PaperWidth() / kDesignUnitsPerPixel * zoom / 100.0));
  report->SetIntProp("Height", std::lround(report->PaperLength() / kDesignUnitsPerPixel * zoom / 100.0));
}

double SnapUnits(const TQuickRep* report, double units) {
  const QByteArray u = report ? report->IdentProp("Units", "MM") : QByteArray("MM");
  if (u.compare("Inches", Qt::CaseInsensitive) == 0) {
    const double step = 254.0 / 40.0;
    return std::round(units / step) * step;
  }
  if (u.compare("MM", Qt::CaseInsensitive) == 0) return std::round(units / 10.0) * 10.0;
  return units;
}

double LabelTextWidth(const TQRLabel* label) {
  if (!label) return 0;
  // 3780 dots per metre are about 96 dpi, so the text is measured in design pixels, whatever the
  // resolution of the screen.
  QImage device(8, 8, QImage::Format_ARGB32);
  device.setDotsPerMeterX(3780);
  device.setDotsPerMeterY(3780);
  const QFontMetricsF fm(label->PrintFont(), &device);
  // Two pixels are added and the sum rounded up: an advance of 50.3 gives 53 pixels, or about 140
  // units.
  return std::ceil(fm.horizontalAdvance(label->Caption()) + 2) * kDesignUnitsPerPixel;
}

// ---------------------------------------------------------------------------------------------
// Layout

TQRDesignLayout::TQRDesignLayout(const TQuickRep* report) : FReport(report) {
  if (!report) return;
  // View pixels per page unit: about 0.378 at 100 % zoom and 0.189 at 50 %.
  FScale = report->Zoom() / 100.0 / kDesignUnitsPerPixel;
  const int left = int(std::lround(report->LeftMargin() * FScale));
  const int width = int(std::lround((report->PaperWidth() - report->LeftMargin() - report->RightMargin()) * FScale));
  int y = int(std::lround(report->TopMargin() * FScale));
  // Bands are stacked without gaps from the top margin, in placing order. Each is at least one
  // pixel high, so even a band of height 0 can be seen and clicked.
  for (TQRCustomBand* b : PlacedBands(report)) {
    const int h = std::max(1, int(std::lround(b->HeightUnits() * FScale)));
    FBands.push_back({b, QRect(left, y, std::max(1, width), h)});
    y += h;
  }
  // The page grows beyond the paper when the stacked bands need more room, so the lowest bands
  // stay reachable.
  const int pageHeight = std::max(int(std::lround(report->PaperLength() * FScale)),
                                  y + int(std::lround(report->BottomMargin() * FScale)));
  FPage = QRect(0, 0, std::max(1, int(std::lround(report->PaperWidth() * FScale))), pageHeight);
}

QRect TQRDesignLayout::BandRect(const TQRCustomBand* band) const {
  for (const auto& [b, r] : FBands)
    if (b == band) return r;
  // The null rectangle for a band that is not placed is what ElementRect tests for.
  return QRect();
}

QRect TQRDesignLayout::ElementRect(const TQRPrintable* element) const {
  // A null element looks up a null band and leaves through the next line, before element is
  // dereferenced.
  const QRect band = BandRect(element ? element->Band() : nullptr);
  if (band.isNull()) return QRect();
  return QRect(band.left() + int(std::lround(element->LeftUnits() * FScale)),
               band.top() + int(std::lround(element->TopUnits() * FScale)),
               std::max(1, int(std::lround(element->WidthUnits() * FScale))),
               std::max(1, int(std::lround(element->HeightUnits() * FScale))));
}

TQRCustomBand* TQRDesignLayout::BandAt(const QPoint& p) const {
  // The stacked rectangles do not overlap, so the first match is the only one.
  for (const auto& [b, r] : FBands)
    if (r.contains(p)) return b;
  return nullptr;
}

// Looks for an element first, then a band, then the page, which stands for the report. Null means
// the point is off the page.
TStreamComponent* TQRDesignLayout::HitTest(const QPoint& p) const {
  if (!FReport) return nullptr;
  // Elements are painted band by band in child order, so the last hit is the topmost.
  TStreamComponent* hit = nullptr;
  // All bands are searched, not just the one under the point, because an element may reach beyond
  // its band.
  for (const auto& [b, r] : FBands)
    for (TQRPrintable* e : b->Printables())
      if (ElementRect(e).contains(p)) hit = e;
  if (hit) return hit;
  if (TQRCustomBand* b = BandAt(p)) return b;
  if (FPage.contains(p)) return const_cast<TQuickRep*>(FReport);
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// View

TQRDesignView::TQRDesignView(QWidget* parent) : QWidget(parent), DesignFont(QStringLiteral("Arial"), 8) {
  // Strong focus lets the Delete key reach keyPressEvent. With tracking off, moves arrive only
  // while a button is held, which is all a drag needs.
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(false);
  setAutoFillBackground(false);
}

void TQRDesignView::SetReport(TQuickRep* report) {
  FReport = report;
  Relayout();
}

QSize TQRDesignView::sizeHint() const {
  const QRect page = Layout().PageRect();
  return page.isNull() ? QSize(400, 400) : page.size() + QSize(2, 2);
}

// Must follow any change to bands, paper or zoom, because the widget takes its size from the
// layout.
void TQRDesignView::Relayout() {
  resize(sizeHint());
  update();
}

// Draws a design-time likeness of an element, clipped to its box. The casts test base classes, so
// derived ones are handled inside the branch of their base: barcodes under images, system data
// under labels.
void TQRDesignView::PaintElement(QPainter& p, TQRPrintable* e, const QRect& r, double scale) {
  p.save();
  p.setClipRect(r.adjusted(0, 0, 1, 1));
  const double zoom = e->Zoom() / 100.0;
  if (auto* shape = qobject_cast<TQRShape*>(e)) {
    QPen pen = shape->Pen();
    pen.setWidthF(std::max(1.0, pen.widthF() * zoom));
    p.setPen(pen);
    p.setBrush(shape->Brush());
    // A one-pixel outline runs one pixel past the rectangle's width and height, so the shape is
    // drawn one smaller to stay in the box.
    const QRect s = r.adjusted(0, 0, -1, -1);
    switch (shape->ShapeType()) {
      case 0: p.drawRect(s); break;
      case 1: p.drawEllipse(s); break;
      case 2: p.drawLine(QPoint(s.center().x(), s.top()), QPoint(s.center().x(), s.bottom())); break;
      case 3: p.drawLine(QPoint(s.left(), s.center().y()), QPoint(s.right(), s.center().y())); break;
      case 4: p.drawLine(s.topLeft(), s.topRight()); p.drawLine(s.bottomLeft(), s.bottomRight()); break;
      case 5: p.drawLine(s.topLeft(), s.bottomLeft()); p.drawLine(s.topRight(), s.bottomRight()); break;
    }
  } else if (auto* image = qobject_cast<TQRImage*>(e)) {
    const QImage pic = image->Picture();
    if (!pic.isNull()) {
      // A stretched picture fills the box; otherwise it keeps its own size times the zoom and is
      // cut off by the clip.
      if (image->BoolProp("Stretch")) p.drawImage(r, pic);
      else p.drawImage(r.topLeft(), pic.scaled(pic.size() * zoom));
    }
    if (qobject_cast<TQRAsBarcode*>(e)) {
      p.setPen(Qt::black);
      p.drawText(r, Qt::AlignCenter, QStringLiteral("||| ") + static_cast<TQRAsBarcode*>(e)->Text());
    }
    p.setPen(QPen(Qt::gray, 1, Qt::DotLine));
    p.setBrush(Qt::NoBrush);
    p.drawRect(r.adjusted(0, 0, -1, -1));
  } else if (auto* rich = qobject_cast<TQRCustomRichText*>(e)) {
    p.setPen(QPen(Qt::gray, 1, Qt::DotLine));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    if (QTextDocument* doc = rich->Document()) {
      p.translate(r.topLeft());
      p.scale(zoom, zoom);
      QAbstractTextDocumentLayout::PaintContext ctx;
      // The painter is scaled by the zoom, so the box is divided by it; the lines then wrap alike
      // at each zoom.
      ctx.clip = QRectF(0, 0, r.width() / zoom, r.height() / zoom);
      doc->setTextWidth(r.width() / zoom);
      doc->documentLayout()->draw(&p, ctx);
    }
  } else if (auto* label = qobject_cast<TQRLabel*>(e)) {
    const QColor back = ColorFromValue(label->Props().Find("Color"), QColor());
    // The background is filled if the label is opaque and has a valid colour of its own.
    if (!label->BoolProp("Transparent") && back.isValid()) p.fillRect(r, back);
    QFont f = label->PrintFont();
    f.setPointSizeF(std::max(1.0, f.pointSizeF() * zoom));
    p.setFont(f);
    p.setPen(label->FontColor());
    QString text = ElementText ? ElementText(e) : label->Caption();
    // System data shows its fixed text followed by the name of its data, overriding both the hook
    // and the caption.
    if (auto* sys = qobject_cast<TQRSysData*>(e)) text = sys->StringProp("Text") + QString::fromLatin1(sys->Data());
    int flags = Qt::AlignTop;
    const QByteArray a = label->IdentProp("Alignment", "taLeftJustify");
    flags |= a == "taRightJustify" ? Qt::AlignRight : a == "taCenter" ? Qt::AlignHCenter : Qt::AlignLeft;
    if (label->BoolProp("WordWrap", true)) flags |= Qt::TextWordWrap;
    p.drawText(r, flags, text);
  }
  if (e->IsMarked()) {
    p.setPen(Qt::NoPen);
    QColor silver(0xC0, 0xC0, 0xC0, 160);
    p.fillRect(r, silver);
  }
  p.restore();
  Q_UNUSED(scale);
}

// Paints from back to front: page, then per band its colour, ruler, frame, caption and elements,
// and last the drag frame and handles. HitTest relies on the same order of bands and elements.
void TQRDesignView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), palette().color(QPalette::Dark));
  if (!FReport) return;
  const TQRDesignLayout layout(FReport);
  p.fillRect(layout.PageRect(), Qt::white);
  p.setPen(Qt::darkGray);
  p.drawRect(layout.PageRect().adjusted(0, 0, -1, -1));
  for (const auto& [band, r] : layout.Bands()) {
    const QColor back = ColorFromValue(band->Props().Find("Color"), QColor());
    if (back.isValid() && back != Qt::white) p.fillRect(r, back);
    // Ruler: a tick every millimetre, longer every 5 and 10 mm.
    p.setPen(QColor(0x80, 0x80, 0x80));
    const double mm = 10 * layout.Scale();
    // Below two pixels per millimetre, at about 52 % zoom and less, the ticks would run together
    // and are left out.
    if (mm >= 2) {
      for (int i = 0;; ++i) {
        // Each tick is computed from its index, so rounding errors do not add up across the band.
        const int x = r.left() + int(std::lround(i * mm));
        if (x > r.right()) break;
        const int len = i % 10 == 0 ? 6 : i % 5 == 0 ? 4 : 2;
        p.drawLine(x, r.top(), x, r.top() + len);
      }
    }
    p.setPen(QPen(QColor(0x80, 0x80, 0x80), 1, Qt::DashLine));
    p.drawRect(r.adjusted(0, 0, -1, -1));
    if (PaintBandCaption) {
      PaintBandCaption(p, band, r, DesignFont);
    } else {
      p.setFont(DesignFont);
      p.setPen(Qt::red);
      const QFontMetrics fm(DesignFont);
      // Converts to the baseline: the text's line box ends four pixels above the band's lower
      // edge.
      p.drawText(QPoint(r.left() + 2, r.bottom() + 1 - fm.height() - 4 + fm.ascent()),
                 QString::fromLatin1(band->IdentProp("BandType", "rbTitle")));
    }
    for (TQRPrintable* e : band->Printables()) PaintElement(p, e, layout.ElementRect(e), layout.Scale());
  }
  if (FDesigner && FDesigner->Report() == FReport) {
    const QRect drag = FDesigner->DragRect();
    if (!drag.isNull()) {
      p.setPen(QPen(Qt::black, 1, Qt::DotLine));
      p.setBrush(Qt::NoBrush);
      p.drawRect(drag);
    }
    for (const QRect& h : FDesigner->Handles()) p.fillRect(h, Qt::black);
  }
}

void TQRDesignView::mousePressEvent(QMouseEvent* e) {
  setFocus();
  if (FDesigner) FDesigner->MousePress(e->position().toPoint(), e->button(), e->modifiers());
}
void TQRDesignView::mouseMoveEvent(QMouseEvent* e) {
  if (FDesigner) FDesigner->MouseMove(e->position().toPoint());
}
void TQRDesignView::mouseReleaseEvent(QMouseEvent* e) {
  // Other buttons do not end a drag, as only the left one starts it.
  if (FDesigner && e->button() == Qt::LeftButton) FDesigner->MouseRelease(e->position().toPoint());
}
void TQRDesignView::mouseDoubleClickEvent(QMouseEvent* e) {
  if (FDesigner && e->button() == Qt::LeftButton) FDesigner->MouseDoubleClick(e->position().toPoint());
}
void TQRDesignView::keyPressEvent(QKeyEvent* e) {
  if (FDesigner && e->key() == Qt::Key_Delete) {
    FDesigner->DeleteSelected();
    return;
  }
  QWidget::keyPressEvent(e);
}

// ---------------------------------------------------------------------------------------------
// Controller

TQRDesigner::TQRDesigner(QObject* owner) : QObject(owner) {}

TQRDesigner::~TQRDesigner() { Detach(); }

// Leaves any former view first, so that view no longer points here. With a null report or view the
// designer stays detached. The report itself starts as the selection.
void TQRDesigner::Attach(TQuickRep* report, TQRDesignView* view) {
  if (IsAttached()) Detach();
  if (!report || !view) return;
  FReport = report;
  FView = view;
  view->FDesigner = this;
  view->SetReport(report);
  FSelected = nullptr;
  Select(report);
}

void TQRDesigner::Detach() {
  // A view that another designer has since taken over keeps its new designer.
  if (FView && FView->FDesigner == this) {
    FView->FDesigner = nullptr;
    FView->update();
  }
  FReport = nullptr;
  FView = nullptr;
  FSelected = nullptr;
  FDragging = false;
  FArmed.clear();
}

void TQRDesigner::Select(TStreamComponent* component) {
  // The hook runs while FSelected still holds the previous component, so a handler can finish work
  // on it.
  if (OnSelect) OnSelect(component);
  FSelected = component;
  if (FView) FView->update();
}

QRect TQRDesigner::SelectedRect() const {
  if (!FReport || !FSelected) return QRect();
  const TQRDesignLayout layout(FReport);
  if (auto* e = qobject_cast<TQRPrintable*>(FSelected.data())) return layout.ElementRect(e);
  if (auto* b = qobject_cast<TQRCustomBand*>(FSelected.data())) return layout.BandRect(b);
  // Anything selected that is neither element nor band is the report, shown by the page outline.
  return layout.PageRect();
}

std::vector<QRect> TQRDesigner::Handles() const {
  const QRect r = SelectedRect();
  if (r.isNull()) return {};
  // Uses left plus width because QRect::right() is one less. For a box at 100, 50 of 40 x 20, the
  // top middle handle is centred on 120, 50.
  const int l = r.left(), t = r.top(), rt = r.left() + r.width(), b = r.top() + r.height();
  const int cx = (l + rt) / 2, cy = (t + b) / 2;
  // The order is a contract: MousePress stores the index plus one in FHandle, and MouseMove picks
  // the edges by that number.
  const QPoint centres[8] = {{l, t}, {cx, t}, {rt, t}, {l, cy}, {rt, cy}, {l, b}, {cx, b}, {rt, b}};
  std::vector<QRect> out;
  for (const QPoint& c : centres) out.emplace_back(c.x() - kHandle / 2, c.y() - kHandle / 2, kHandle, kHandle);
  return out;
}

// The view is laid out before the owner is told, so a handler finds it up to date.
void TQRDesigner::Changed() {
  if (FView) FView->Relayout();
  if (OnChanged) OnChanged();
}

// Tries in turn the right-button colour choice, the selection's handles, the insertion of an armed
// class, and selecting or dragging. Each step that applies ends the press.
void TQRDesigner::MousePress(const QPoint& p, Qt::MouseButton button, Qt::KeyboardModifiers mods) {
  if (!FReport) return;
  const TQRDesignLayout layout(FReport);
  FDragging = false;
  // 0 means a move; 1 to 8 name the handle being dragged.
  FHandle = 0;
  if (button == Qt::RightButton) {
    TQRCustomBand* band = layout.BandAt(p);
    // A right click on an element is ignored; the colour belongs to the free area of a band.
    if (!band || qobject_cast<TQRPrintable*>(layout.HitTest(p))) return;
    const QColor current = ColorFromValue(band->Props().Find("Color"), Qt::white);
    const QColor chosen = ChooseColor ? ChooseColor(current) : QColorDialog::getColor(current, FView);
    if (!chosen.isValid()) return;
    // Red goes into the lowest byte: red 255, green 128, blue 0 is stored as 33023.
    band->SetIntProp("Color", int64_t(chosen.red()) | (int64_t(chosen.green()) << 8) | (int64_t(chosen.blue()) << 16));
    Changed();
    return;
  }
  if (button != Qt::LeftButton) return;
  // A handle of the selection resizes it.
  const std::vector<QRect> handles = Handles();
  // Handles come before the hit test because half of each lies outside its component. The report's
  // handles are drawn but cannot be dragged.
  if (FSelected && !qobject_cast<TQuickRep*>(FSelected.data())) {
    for (int i = 0; i < int(handles.size()); ++i)
      if (Inflate(handles[size_t(i)], 2).contains(p)) {
        FHandle = i + 1;
        FDragging = true;
        FPressPoint = p;
        FStartRect = FDragRect = SelectedRect();
        return;
      }
  }
  TStreamComponent* hit = layout.HitTest(p);
  // FArmed names the class to insert and serves one insertion. A click beside all bands leaves it
  // armed and goes on as a normal selection.
  if (!FArmed.isEmpty()) {
    TQRCustomBand* band = layout.BandAt(p);
    if (band) {
      TStreamComponent* created = TFormClassRegistry::Create(FArmed);
      auto* element = qobject_cast<TQRPrintable*>(created);
      if (!element) {
        delete created;
        FArmed.clear();
        return;
      }
      element->setParent(FReport->parent());
      element->SetName(UniqueComponentName(FReport->Root(), element->ClassName()));
      band->InsertChild(element);
      const QRect br = layout.BandRect(band);
      const double s = layout.Scale();
      // The click becomes the element's top left corner, relative to the band and converted to
      // units: 38 pixels from the band's edge at 100 % zoom are about 100.5 units.
      element->SetGeometryUnits((p.x() - br.left()) / s, (p.y() - br.top()) / s, 65 * kDesignUnitsPerPixel,
                                17 * kDesignUnitsPerPixel);
      FArmed.clear();
      if (FView) FView->Relayout();
      // The element is selected before OnInsert runs, so a handler that opens an editor finds it
      // as the selection.
      Select(element);
      if (OnInsert) OnInsert(element);
      if (OnChanged) OnChanged();
      return;
    }
  }
  if (!hit) return;
  if (auto* element = qobject_cast<TQRPrintable*>(hit)) {
    // Ctrl toggles the mark and neither selects nor drags.
    if (mods & Qt::ControlModifier) {
      element->SetMarked(!element->IsMarked());
      if (FView) FView->update();
      return;
    }
    // Pressing on the current selection starts a drag without calling OnSelect again.
    if (hit != FSelected) Select(element);
    FDragging = true;
    FPressPoint = p;
    FStartRect = FDragRect = layout.ElementRect(element);
    return;
  }
  if (hit != FSelected) Select(hit);
}

void TQRDesigner::MouseMove(const QPoint& p) {
  if (!FDragging || !FReport) return;
  const QPoint d = p - FPressPoint;
  // Each move starts again from the rectangle at the press and applies the whole distance, so
  // nothing accumulates.
  QRect r = FStartRect;
  switch (FHandle) {
    case 0: r.translate(d); break;
    case 1: r.setTopLeft(r.topLeft() + d); break;
    case 2: r.setTop(r.top() + d.y()); break;
    case 3: r.setTopRight(r.topRight() + d); break;
    case 4: r.setLeft(r.left() + d.x()); break;
    case 5: r.setRight(r.right() + d.x()); break;
    case 6: r.setBottomLeft(r.bottomLeft() + d); break;
    case 7: r.setBottom(r.bottom() + d.y()); break;
    case 8: r.setBottomRight(r.bottomRight() + d); break;
  }
  // Dragging an edge past the opposite one would turn the rectangle inside out, so it stays at
  // least one pixel wide and high.
  if (r.width() < 1) r.setWidth(1);
  if (r.height() < 1) r.setHeight(1);
  FDragRect = r;
  if (FView) FView->update();
}

void TQRDesigner::MouseRelease(const QPoint& p) {
  if (!FDragging) return;
  MouseMove(p);
  FDragging = false;
  // A plain click ends here, so it neither rounds the geometry through pixels nor reports a
  // change.
  if (FDragRect == FStartRect) {
    if (FView) FView->update();
    return;
  }
  Finish(FDragRect);
}

// Turns the final pixel rectangle into units. An element keeps its band even when dropped over
// another one.
void TQRDesigner::Finish(const QRect& rect) {
  if (!FReport || !FSelected) return;
  const TQRDesignLayout layout(FReport);
  const double s = layout.Scale();
  if (auto* band = qobject_cast<TQRCustomBand*>(FSelected.data())) {
    // A band takes over the height alone; its place follows from the stacking in the layout.
    band->SetHeightUnits(std::max(1, rect.height()) / s);
  } else if (auto* e = qobject_cast<TQRPrintable*>(FSelected.data())) {
    const QRect br = layout.BandRect(e->Band());
    double left = (rect.left() - br.left()) / s, top = (rect.top() - br.top()) / s;
    double width = rect.width() / s, height = rect.height() / s;
    // A move keeps the exact size, since pixels would distort it: at 50 % zoom a width of 100
    // units is 19 pixels, which convert back to 100.5. Snapping applies to moves, not to resizing.
    if (FHandle == 0) {
      width = e->WidthUnits();
      height = e->HeightUnits();
      if (FReport->BoolProp("SnapToGrid", true)) {
        left = SnapUnits(FReport, left);
        top = SnapUnits(FReport, top);
      }
    }
    e->SetGeometryUnits(left, top, width, height);
  }
  Changed();
}

void TQRDesigner::MouseDoubleClick(const QPoint& p) {
  // The press before the double-click may have started a drag; ending it makes the release that
  // follows do nothing.
  FDragging = false;  // a double-click never moves
  if (!FReport) return;
  auto* element = qobject_cast<TQRPrintable*>(TQRDesignLayout(FReport).HitTest(p));
  if (!element) return;
  if (element != FSelected) Select(element);
  if (OnDblClick) OnDblClick(element);
  // The handler may have changed the element's size, so the view is laid out again.
  if (FView) FView->Relayout();
}

// An element goes at once, a band after confirmation, and the report cannot be deleted. The
// selection is cleared before the delete so that it does not refer to a destroyed component, and
// then passes to the report.
void TQRDesigner::DeleteSelected() {
  if (!FReport || !FSelected) return;
  if (auto* e = qobject_cast<TQRPrintable*>(FSelected.data())) {
    FSelected = nullptr;
    delete e;
  } else if (auto* b = qobject_cast<TQRCustomBand*>(FSelected.data())) {
    const QString question = QStringLiteral("Dieses Band löschen?");
    // Confirm, if set, replaces the message box.
    const bool yes = Confirm ? Confirm(question)
                             : QMessageBox::question(FView, QStringLiteral("Bestätigen"), question,
                                                     QMessageBox::Yes | QMessageBox::Cancel) == QMessageBox::Yes;
    if (!yes) return;
    FSelected = nullptr;
    FreeBand(b);
  } else {
    return;  // the report stays
  }
  Select(FReport);
  Changed();
}

}  // namespace report
