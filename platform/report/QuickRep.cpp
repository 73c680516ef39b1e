/*
 * Runs a report form band by band into a store of pages, which then goes to a PDF file, a printer
 * or a preview. `Prepare` drives the run: it opens a page, walks the bands by type and hands them
 * to `PrintBand`, whose elements turn their stored properties into page items that `Emit` appends
 * to the last page. `FY` is the shared vertical cursor in 0.1 mm; `FBodyTop` marks where the body
 * of the current page starts, so `FY > FBodyTop` means something has been printed there.
 * `FRunning` and `FInFrame` decide whether a page break may happen at all. The output calls of
 * `TQRPrinter` read the finished store, so `Prepare` has to run before them.
 */
#include "QuickRep.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFontMetricsF>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextLayout>

#include <chrono>
#include <cmath>
#include <mutex>

#include "RtfReader.h"
#include "RtfWriter.h"
#include "TCodePages.h"
#include "TPdfPrinter.h"
#include "TPrinters.h"

namespace report {

namespace {
constexpr double kUnitsPerPixel = 254.0 / 96.0;  // 0.1 mm per pixel at 96 dpi
constexpr double kFooterReserve = 350;           // "NettoSummary" reserve above the footer
// `NewPage` checks this before it adds a page, so a run never holds more pages than this.
constexpr int kMaxReportPages = 20000;

// A 96-dpi paint device for text measurement and rich-text layout, whatever the screen is.
QPaintDevice* MeasureDevice() {
  // Created at the first call and kept for the life of the program. `LayOut` compares this pointer
  // to see whether a document is laid out already, so the same device has to come back each time.
  // 3780 dots per metre are 96.01 dots per inch.
  static QImage* image = [] {
    auto* img = new QImage(8, 8, QImage::Format_ARGB32);
    img->setDotsPerMeterX(3780);  // 96 dpi
    img->setDotsPerMeterY(3780);
    return img;
  }();
  return image;
}

// The slots below are function-local statics, so a setter may run before this unit's globals would
// be initialised. They are shared by the whole program; an empty print handler means the job goes
// through `PrintThroughPrinters`.
TQRPrinter::TPrintPdfHandler& PrintHandler() {
  static TQRPrinter::TPrintPdfHandler h;
  return h;
}
TQuickRep::TPreviewFactory& PreviewFactory() {
  static TQuickRep::TPreviewFactory f;
  return f;
}
std::function<void(const QString&)>& InformationHandler() {
  static std::function<void(const QString&)> h;
  return h;
}
}  // namespace

// Turns a stored colour into a QColor, with `def` for a missing, system or unknown one. Integers
// hold blue in the high byte and red in the low one: 255 gives red, 16711680 (0xFF0000) gives
// blue. The name table below is in the opposite order, red first.
QColor ColorFromValue(const TValue* v, const QColor& def) {
  if (!v) return def;
  if (v->IsInteger()) {
    const int64_t c = v->Int;
    if (c < 0) return def;  // system colours: the default
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
  }
  if (v->Type != vaIdent) return def;
  static const struct {
    const char* Name;
    QRgb Rgb;
  } kColors[] = {
      {"clBlack", 0x000000}, {"clMaroon", 0x800000}, {"clGreen", 0x008000}, {"clOlive", 0x808000},
      {"clNavy", 0x000080}, {"clPurple", 0x800080}, {"clTeal", 0x008080}, {"clGray", 0x808080},
      {"clSilver", 0xC0C0C0}, {"clRed", 0xFF0000}, {"clLime", 0x00FF00}, {"clYellow", 0xFFFF00},
      {"clBlue", 0x0000FF}, {"clFuchsia", 0xFF00FF}, {"clAqua", 0x00FFFF}, {"clWhite", 0xFFFFFF},
      {"clWindow", 0xFFFFFF}, {"clWindowText", 0x000000}, {"clBtnFace", 0xF0F0F0}, {"clCream", 0xFFFBF0},
      {"clMoneyGreen", 0xC0DCC0}, {"clSkyBlue", 0xA6CAF0}, {"clMedGray", 0xA0A0A4},
  };
  // An invalid colour, not `def`: callers tell "no colour" apart with `isValid()`.
  if (v->Raw == "clNone") return QColor();
  for (const auto& c : kColors)
    if (v->Raw.compare(c.Name, Qt::CaseInsensitive) == 0) return QColor(c.Rgb);
  return def;
}

// ---------------------------------------------------------------------------------------------

TQuickRep* TQRComponent::Report() const {
  // The search starts at the component itself and climbs through its parents; it gives null for a
  // component that stands in no report.
  for (TStreamComponent* c = const_cast<TQRComponent*>(this); c; c = c->ParentComponent())
    if (auto* r = qobject_cast<TQuickRep*>(c)) return r;
  return nullptr;
}

// The result is a divisor in `SizeValue` and `PixelsToUnits`, so a zero or negative zoom counts as
// 100.
double TQRComponent::Zoom() const {
  const TQuickRep* r = Report();
  const double z = r ? double(r->IntProp("Zoom", 100)) : 100.0;
  return z > 0 ? z : 100.0;
}

// Prefers the exact value stored in `Size.Values` and falls back to the pixel property when the
// list is too short. The fallback takes the zoom out again: 96 pixels are 254 units at zoom 100
// and 508 at zoom 50.
double TQRComponent::SizeValue(int index, const QByteArray& pixelName) const {
  const std::vector<double> values = FloatListProp("Size.Values");
  if (index < int(values.size())) return values[size_t(index)];
  return double(IntProp(pixelName)) * kUnitsPerPixel * 100.0 / Zoom();
}

// Bands store just height and width in `Size.Values`, other elements height, left, top and width.
// That is why the index of the width differs below and a band has no left or top of its own.
double TQRComponent::LeftUnits() const { return IsBandGeometry() ? 0 : SizeValue(1, "Left"); }
double TQRComponent::TopUnits() const { return IsBandGeometry() ? 0 : SizeValue(2, "Top"); }
double TQRComponent::WidthUnits() const { return SizeValue(IsBandGeometry() ? 1 : 3, "Width"); }
double TQRComponent::HeightUnits() const { return SizeValue(0, "Height"); }

// Writes the geometry twice: as rounded pixels and as exact units. Reading goes by the units, so
// rounding does not add up: 100 units at zoom 100 are stored as 38 pixels (37.8) but read back as
// 100. The order in the list must match the indexes used by the four getters.
void TQRComponent::SetGeometryUnits(double left, double top, double width, double height) {
  const double px = Zoom() / (100.0 * kUnitsPerPixel);
  if (!IsBandGeometry()) {
    SetIntProp("Left", std::lround(left * px));
    SetIntProp("Top", std::lround(top * px));
  }
  SetIntProp("Width", std::lround(width * px));
  SetIntProp("Height", std::lround(height * px));
  if (IsBandGeometry()) SetFloatListProp("Size.Values", {height, width});
  else SetFloatListProp("Size.Values", {height, left, top, width});
}

// The other three values are read first and written back unchanged, so a component that had pixels
// alone gets a complete `Size.Values` list here.
void TQRComponent::SetHeightUnits(double height) {
  SetGeometryUnits(LeftUnits(), TopUnits(), WidthUnits(), height);
}

static double PixelsToUnits(int pixels, double zoom) { return pixels * kUnitsPerPixel * 100.0 / zoom; }

// The pixel setters rewrite the whole geometry instead of one property, because a stale
// `Size.Values` entry would win over the new pixel value at the next read.
void TQRComponent::SetLeftPixels(int left) {
  SetGeometryUnits(PixelsToUnits(left, Zoom()), TopUnits(), WidthUnits(), HeightUnits());
}
void TQRComponent::SetTopPixels(int top) {
  SetGeometryUnits(LeftUnits(), PixelsToUnits(top, Zoom()), WidthUnits(), HeightUnits());
}
void TQRComponent::SetWidthPixels(int width) {
  SetGeometryUnits(LeftUnits(), TopUnits(), PixelsToUnits(width, Zoom()), HeightUnits());
}
void TQRComponent::SetHeightPixels(int height) { SetHeightUnits(PixelsToUnits(height, Zoom())); }

QFont TQRComponent::PrintFont() const {
  const bool parent = BoolProp("ParentFont", HasParentFontDefault());
  if (parent) {
    if (auto* p = qobject_cast<TQRComponent*>(ParentComponent())) return p->PrintFont();
  }
  QFont f(PrintFamily(StringProp("Font.Name", QStringLiteral("Arial"))));
  const int64_t height = IntProp("Font.Height", -13);
  f.setPointSizeF(height < 0 ? -height * 72.0 / 96.0 : std::max<int64_t>(height, 1) * 72.0 / 96.0 * 0.85);
  const QList<QByteArray> style = SetProp("Font.Style");
  f.setBold(style.contains("fsBold"));
  f.setItalic(style.contains("fsItalic"));
  f.setUnderline(style.contains("fsUnderline"));
  f.setStrikeOut(style.contains("fsStrikeOut"));
  return f;
}

// Climbs by the same rule as `PrintFont`, so font and colour come from the same component.
QColor TQRComponent::FontColor() const {
  const bool parent = BoolProp("ParentFont", HasParentFontDefault());
  if (parent)
    if (auto* p = qobject_cast<TQRComponent*>(ParentComponent())) return p->FontColor();
  return ColorFromValue(Props().Find("Font.Color"), Qt::black);
}

// ---------------------------------------------------------------------------------------------

TQRCustomBand* TQRPrintable::Band() const { return qobject_cast<TQRCustomBand*>(ParentComponent()); }

// Marking paints the element silver and sets `Signed`; the previous values are kept in members
// until it is unmarked. They are saved once, so marking again while `FMarkSaved` is set cannot
// overwrite the real colour with the silver one.
void TQRPrintable::SetMarked(bool marked) {
  if (marked == IsMarked() && marked == FMarkSaved) return;
  if (marked) {
    if (!FMarkSaved) {
      const TValue* c = Props().Find("Color");
      const TValue* s = Props().Find("Signed");
      FHadColor = c != nullptr;
      FHadSigned = s != nullptr;
      FColor = c ? *c : TValue();
      FSigned = s ? *s : TValue();
      FMarkSaved = true;
    }
    SetBoolProp("Signed", true);
    SetIdentProp("Color", "clSilver");
    return;
  }
  if (!FMarkSaved) {  // marked as read from a file: just clear it
    SetBoolProp("Signed", false);
    return;
  }
  // A property that was absent is removed again rather than written with a default, so the element
  // ends with the property set it had before. A `Signed` that was already true goes back as false,
  // since the element must end up unmarked.
  if (FHadColor) SetProp("Color", FColor);
  else Props().Remove("Color");
  if (!FHadSigned) Props().Remove("Signed");
  else if (FSigned.Type == vaTrue) SetBoolProp("Signed", false);
  else SetProp("Signed", FSigned);
  FMarkSaved = false;
}

bool TQRPrintable::PrintsAtAll() const { return BoolProp("Enabled", true) && BoolProp("Visible", true); }

int TQRPrintable::TextFlags() const {
  int flags = Qt::AlignTop;
  const QByteArray a = IdentProp("Alignment", "taLeftJustify");
  if (a == "taRightJustify") flags |= Qt::AlignRight;
  else if (a == "taCenter") flags |= Qt::AlignHCenter;
  else flags |= Qt::AlignLeft;
  if (BoolProp("WordWrap", true)) flags |= Qt::TextWordWrap;
  return flags;
}

// Measures the wrapped text in a rectangle too tall to limit it. The result is at least one line,
// so empty text still takes up a line's height.
double TQRPrintable::TextHeight(const QString& text) const {
  QFontMetricsF fm(PrintFont(), MeasureDevice());
  const double widthPx = std::max(1.0, WidthUnits() / kUnitsPerPixel);
  const QRectF r = fm.boundingRect(QRectF(0, 0, widthPx, 1e6), TextFlags(), text);
  return std::max(fm.height(), r.height()) * kUnitsPerPixel;
}

// The background is emitted as a shape of its own, ahead of the text, so that it stands before it
// in the page's item list. A white or missing colour and a transparent element emit no fill. The
// height is passed in because a stretched label is taller than its stored height.
void TQRPrintable::PrintText(TQuickRep& report, double bandLeft, double bandTop, const QString& text, double height) {
  TPageItem item;
  item.Kind = TPageItemKind::Text;
  item.Rect = QRectF(bandLeft + LeftUnits(), bandTop + TopUnits(), WidthUnits(), height);
  const QColor back = ColorFromValue(Props().Find("Color"), QColor());
  if (!BoolProp("Transparent") && back.isValid() && back != Qt::white) {
    TPageItem fill;
    fill.Kind = TPageItemKind::Shape;
    fill.Rect = item.Rect;
    fill.Pen = QPen(Qt::NoPen);
    fill.Brush = QBrush(back);
    report.Emit(fill);
  }
  item.Text = text;
  item.Font = PrintFont();
  item.Color = FontColor();
  item.Flags = TextFlags();
  report.Emit(std::move(item));
}

double TQRLabel::NeededHeight(TQuickRep&) {
  if (!BoolProp("AutoStretch")) return HeightUnits();
  QString text = PrintedText();
  return std::max(HeightUnits(), TextHeight(text));
}

void TQRLabel::Print(TQuickRep& report, double bandLeft, double bandTop) {
  QString text = PrintedText();
  // The handler may replace the text, so the stretched height is measured after it and fits what
  // is really printed.
  if (OnPrint) OnPrint(this, text);
  const double h = BoolProp("AutoStretch") ? std::max(HeightUnits(), TextHeight(text)) : HeightUnits();
  PrintText(report, bandLeft, bandTop, text, h);
}

// The value is taken at the moment of the call, so page and detail numbers are those reached so
// far in the run, not totals. `qrsDetailCount` and `qrsDetailNo` give the same number, and an
// unknown kind prints the prefix alone.
QString TQRSysData::PrintedText() const {
  const QString prefix = StringProp("Text");
  const QByteArray d = Data();
  const TQuickRep* r = Report();
  const QLocale de(QLocale::German, QLocale::Germany);
  const QDateTime now = QDateTime::currentDateTime();
  QString value;
  if (d == "qrsTime") value = now.time().toString(QStringLiteral("HH:mm"));
  else if (d == "qrsDate") value = now.date().toString(QStringLiteral("dd.MM.yyyy"));
  else if (d == "qrsDateTime") value = now.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
  else if (d == "qrsPageNumber") value = QString::number(r ? r->PageNumber() : 0);
  else if (d == "qrsReportTitle") value = r ? r->ReportTitle() : QString();
  else if (d == "qrsDetailCount" || d == "qrsDetailNo") value = QString::number(r ? r->DetailCount() : 0);
  Q_UNUSED(de);
  return prefix + value;
}

void TQRSysData::Print(TQuickRep& report, double bandLeft, double bandTop) {
  if (Data() == "qrsFF") return;  // the band asks for the new page
  TQRLabel::Print(report, bandLeft, bandTop);
}

// ---------------------------------------------------------------------------------------------
// Rich text

TQRCustomRichText::~TQRCustomRichText() = default;

// Joins the stored lines with CR LF. Wide strings are converted to the ANSI code page, other lines
// are taken byte for byte; a property that is missing or no list gives an empty result.
QByteArray TQRCustomRichText::RichBytes() const {
  const TValue* v = Props().Find("Lines.Strings");
  if (!v || v->Type != vaList) return QByteArray();
  QByteArray out;
  for (size_t i = 0; i < v->List.size(); ++i) {
    if (i) out += "\r\n";
    const TValue& line = v->List[i];
    out += line.Type == vaWString ? TCodePages::FromUnicode(line.ToString(), TCodePages::cpAnsi) : line.Raw;
  }
  return out;
}

// The counterpart of `RichBytes`: splits at LF and drops one CR before it. Lines of up to 255
// bytes become short strings and longer ones long strings, because a short string has a one-byte
// length.
void TQRCustomRichText::SetRichBytes(const QByteArray& rtf) {
  TValue list;
  list.Type = vaList;
  for (const QByteArray& line : rtf.split('\n')) {
    QByteArray l = line;
    if (l.endsWith('\r')) l.chop(1);
    TValue s;
    s.Type = l.size() <= 255 ? vaString : vaLString;
    s.Raw = l;
    list.List.push_back(s);
  }
  SetProp("Lines.Strings", list);
  // Drops this element's reference so that `Document` reads the new text. Page items already
  // emitted share the old document and keep it alive.
  FDocument.reset();
}

// Built at the first use and kept until `SetRichBytes` or `SetDocument` replaces it. The default
// font is set before reading, so text that names no font of its own gets the element's.
QTextDocument* TQRCustomRichText::Document() {
  if (!FDocument) {
    FDocument = std::make_shared<QTextDocument>();
    const QByteArray bytes = RichBytes();
    QFont f = PrintFont();
    FDocument->setDefaultFont(f);
    if (richtext::TRtfReader::LooksLikeRtf(bytes)) richtext::TRtfReader::Read(bytes, FDocument.get());
    else FDocument->setPlainText(TCodePages::ToUnicode(bytes, TCodePages::cpAnsi));
  }
  return FDocument.get();
}

// The given document takes precedence over the stored lines, which stay as they are. A null one
// makes the next `Document` call read those lines again.
void TQRCustomRichText::SetDocument(std::unique_ptr<QTextDocument> document) { FDocument = std::move(document); }

static void LayOut(QTextDocument* doc, double widthUnits) {
  // At least one pixel, since Qt takes a negative text width as "no width set" and would not wrap.
  const double width = std::max(1.0, widthUnits / kUnitsPerPixel);
  // Each of the three settings lays the whole document out again once it has a layout; a
  // letter was laid out three times per print. With an empty page size the layout waits, so
  // that the document is laid out once, when its width is set.
  if (doc->textWidth() == width && doc->documentMargin() == 0 && doc->documentLayout()->paintDevice() == MeasureDevice())
    return;  // laid out for this width already
  doc->setPageSize(QSizeF(0, 0));
  // Heights read from the document are converted with `kUnitsPerPixel`, which holds for a 96 dpi
  // device alone.
  doc->documentLayout()->setPaintDevice(MeasureDevice());
  doc->setDocumentMargin(0);
  doc->setTextWidth(width);
}

double TQRCustomRichText::NeededHeight(TQuickRep&) {
  QTextDocument* doc = Document();
  LayOut(doc, WidthUnits());
  return std::max(HeightUnits(), doc->size().height() * kUnitsPerPixel);
}

void TQRCustomRichText::Print(TQuickRep& report, double bandLeft, double bandTop) {
  // Called for its effect: it fills `FDocument`, which is passed on as a shared pointer so that
  // the page items can hold it beyond this call.
  Document();
  report.PrintRich(Band(), this, FDocument, bandLeft + LeftUnits(), bandTop + TopUnits(), WidthUnits());
}

// ---------------------------------------------------------------------------------------------
// Pictures and shapes

static bool SplitPicture(const QByteArray& data, QByteArray* cls, QByteArray* payload) {
  // The data starts with a length byte and the class name, for example 7 and "TBitmap", followed
  // by the picture. Returns false, leaving both results untouched, when the data is empty or the
  // name would run past its end.
  if (data.isEmpty()) return false;
  const int n = uint8_t(data[0]);
  if (1 + n > data.size()) return false;
  *cls = data.mid(1, n);
  QByteArray rest = data.mid(1 + n);
  // Bitmaps, JPEGs and metafiles carry their size in front.
  if (rest.size() >= 4) {
    const uint32_t size = uint32_t(uint8_t(rest[0])) | uint32_t(uint8_t(rest[1])) << 8 |
                          uint32_t(uint8_t(rest[2])) << 16 | uint32_t(uint8_t(rest[3])) << 24;
    // The little-endian size is cut off only when it matches what follows: 104 bytes whose first
    // four say 100 give a payload of 100. Anything else is taken as a picture without a size in
    // front and stays whole.
    if (size == uint32_t(rest.size() - 4)) rest = rest.mid(4);
  }
  *payload = rest;
  return true;
}

bool TQRImage::IsMetafile() const {
  const TValue* v = Props().Find("Picture.Data");
  QByteArray cls, payload;
  return v && SplitPicture(v->Raw, &cls, &payload) && cls.contains("Metafile");
}

// Gives a null image for missing or damaged data and for metafiles. The reader finds the format
// from the content itself, so the stored class name matters here just for telling metafiles apart.
QImage TQRImage::Picture() const {
  const TValue* v = Props().Find("Picture.Data");
  QByteArray cls, payload;
  if (!v || !SplitPicture(v->Raw, &cls, &payload) || cls.contains("Metafile")) return QImage();
  QBuffer buffer(&payload);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  reader.setAllocationLimit(256);  // MB: a picture of a form file is outside input
  return reader.read();
}

// Writes the layout that `SplitPicture` reads. The length of the class name has to fit into one
// byte; classes outside the list below are stored without a size in front.
void TQRImage::SetPicture(const QByteArray& graphicClass, const QByteArray& data) {
  QByteArray raw;
  raw.append(char(graphicClass.size()));
  raw.append(graphicClass);
  if (graphicClass == "TBitmap" || graphicClass == "TJPEGImage" || graphicClass.contains("Metafile")) {
    const uint32_t n = uint32_t(data.size());
    for (int i = 0; i < 4; ++i) raw.append(char((n >> (8 * i)) & 0xFF));
  }
  raw.append(data);
  SetProp("Picture.Data", TValue::FromBinary(raw));
}

void TQRImage::Print(TQuickRep& report, double bandLeft, double bandTop) {
  const QRectF area(bandLeft + LeftUnits(), bandTop + TopUnits(), WidthUnits(), HeightUnits());
  const QImage img = Picture();
  TPageItem item;
  if (img.isNull()) {
    // A metafile is not drawn: an empty frame shows its place. Other pictures that cannot be read
    // leave nothing on the page.
    if (!IsMetafile()) return;
    item.Kind = TPageItemKind::Frame;
    item.Rect = area;
    item.Pen = QPen(Qt::black, 2);
    item.Brush = Qt::NoBrush;
    report.Emit(std::move(item));
    return;
  }
  QRectF target = area;
  // Without `Stretch` the picture has its natural size at 96 dpi, each side limited to the
  // element: 96 x 48 pixels take 254 x 127 units. Centring matters only for a side smaller than
  // the element.
  const QSizeF natural(img.width() * kUnitsPerPixel, img.height() * kUnitsPerPixel);
  if (!BoolProp("Stretch")) {
    target.setSize(QSizeF(std::min(natural.width(), area.width()), std::min(natural.height(), area.height())));
    if (BoolProp("Center")) target.moveCenter(area.center());
  }
  item.Kind = TPageItemKind::Image;
  item.Rect = target;
  item.Image = img;
  report.Emit(std::move(item));
}

// The position in the list is the number that `Print` switches on, so both have to keep the same
// order. An unknown name counts as a rectangle.
int TQRShape::ShapeType() const {
  static const char* kNames[] = {"qrsRectangle", "qrsCircle", "qrsVertLine", "qrsHorLine", "qrsTopAndBottom", "qrsRightAndLeft"};
  const QByteArray s = IdentProp("Shape", "qrsRectangle");
  for (int i = 0; i < 6; ++i)
    if (s == kNames[i]) return i;
  return 0;
}

// The width is stored in pixels and is at least one, which is about 2.6 units. Styles not named
// below are drawn solid.
QPen TQRShape::Pen() const {
  QPen pen(ColorFromValue(Props().Find("Pen.Color"), Qt::black));
  pen.setWidthF(std::max<int64_t>(1, IntProp("Pen.Width", 1)) * kUnitsPerPixel);
  const QByteArray style = IdentProp("Pen.Style", "psSolid");
  if (style == "psClear") pen.setStyle(Qt::NoPen);
  else if (style == "psDash") pen.setStyle(Qt::DashLine);
  else if (style == "psDot") pen.setStyle(Qt::DotLine);
  return pen;
}

// Every style except `bsClear` gives a solid fill, and without a stored colour that fill is white,
// not open.
QBrush TQRShape::Brush() const {
  const QByteArray style = IdentProp("Brush.Style", "bsSolid");
  if (style == "bsClear") return Qt::NoBrush;
  return QBrush(ColorFromValue(Props().Find("Brush.Color"), Qt::white));
}

void TQRShape::Print(TQuickRep& report, double bandLeft, double bandTop) {
  const QRectF r(bandLeft + LeftUnits(), bandTop + TopUnits(), WidthUnits(), HeightUnits());
  auto line = [&](QPointF a, QPointF b) {
    TPageItem item;
    item.Kind = TPageItemKind::Line;
    // The rectangle carries the two end points as opposite corners, so a horizontal line has
    // height 0 and a vertical one width 0.
    item.Rect = QRectF(a, b);
    item.Pen = Pen();
    report.Emit(std::move(item));
  };
  switch (ShapeType()) {
    case 0: case 1: {
      TPageItem item;
      item.Kind = TPageItemKind::Shape;
      item.ShapeType = ShapeType();
      item.Rect = r;
      item.Pen = Pen();
      item.Brush = Brush();
      report.Emit(std::move(item));
      break;
    }
    case 2: line(QPointF(r.center().x(), r.top()), QPointF(r.center().x(), r.bottom())); break;
    case 3: line(QPointF(r.left(), r.center().y()), QPointF(r.right(), r.center().y())); break;
    case 4:
      line(r.topLeft(), r.topRight());
      line(r.bottomLeft(), r.bottomRight());
      break;
    case 5:
      line(r.topLeft(), r.bottomLeft());
      line(r.topRight(), r.bottomRight());
      break;
  }
}

void TQRAsBarcode::Print(TQuickRep& report, double bandLeft, double bandTop) {
  const QRectF area(bandLeft + LeftUnits(), bandTop + TopUnits(), WidthUnits(), HeightUnits());
  TPageItem item;
  item.Kind = TPageItemKind::Bars;
  item.Color = ColorFromValue(Props().Find("ColorBar"), Qt::black);
  item.Rect = area;
  // The flag decides, not the content: a value set for this print replaces the stored text even
  // when it is empty.
  item.Text = HasPrintValue ? PrintValue : Text();
  if (!EncodeBarcode(Typ(), item.Text, Checksum(), area, &item.Bars)) return;  // refused: no bars
  report.Emit(std::move(item));
}

// ---------------------------------------------------------------------------------------------
// Bands

namespace {
// The position is the numeric value of `TQRBandType`; `BandType` and `SetBandType` convert by
// index, so a reordered list would change the type of stored bands.
const char* const kBandTypeNames[] = {"rbTitle", "rbPageHeader", "rbDetail", "rbPageFooter", "rbSummary", "rbGroupHeader",
                                      "rbGroupFooter", "rbSubDetail", "rbColumnHeader", "rbOverlay", "rbChild"};
// Position i stands for bit `1 << i` in `Options`, so the order has to match the option constants.
const char* const kOptionNames[] = {"FirstPageHeader", "LastPageFooter", "onlyLastPageFooter", "onlyFirstPageFooter",
                                    "Compression"};
}  // namespace

// The class decides for child and sub-detail bands, whatever the property says. Otherwise the
// stored name counts, with group header as the default for a group and title for the rest; an
// unknown name gives title.
TQRBandType TQRCustomBand::BandType() const {
  if (qobject_cast<const TQRChildBand*>(this)) return rbChild;
  if (qobject_cast<const TQRSubDetail*>(this)) return rbSubDetail;
  const QByteArray t = IdentProp("BandType", qobject_cast<const TQRGroup*>(this) ? "rbGroupHeader" : "rbTitle");
  for (int i = 0; i < 11; ++i)
    if (t == kBandTypeNames[i]) return TQRBandType(i);
  return rbTitle;
}

void TQRCustomBand::SetBandType(TQRBandType type) {
  SetIdentProp("BandType", kBandTypeNames[type]);
}

// Child order is the print order. Disabled elements are included, so callers have to ask
// `PrintsAtAll`.
std::vector<TQRPrintable*> TQRCustomBand::Printables() const {
  std::vector<TQRPrintable*> out;
  for (TStreamComponent* c : Children())
    if (auto* p = qobject_cast<TQRPrintable*>(c)) out.push_back(p);
  return out;
}

// The parent is stored by name and looked up from the root at each call. The result is null when
// the name finds nothing or something that is no band.
TQRCustomBand* TQRChildBand::ParentBand() const {
  const QByteArray name = IdentProp("ParentBand");
  TStreamComponent* root = const_cast<TQRChildBand*>(this)->Root();
  return qobject_cast<TQRCustomBand*>(root->FindComponent(QString::fromLatin1(name)));
}

// ---------------------------------------------------------------------------------------------
// Printer

void TQRPrinter::SetPrintPdfHandler(TPrintPdfHandler handler) { PrintHandler() = std::move(handler); }

bool TQRPrinter::ExportToPdf(const QString& path, QString* error) const { return FPages.WritePdf(path, error, 1, 0, Title); }

// The printer layer's job call with the report's settings; a setting the printer lacks is
// left to the printer's default and reported through the flag.
static bool PrintThroughPrinters(const QString& pdf, const TQRPrintJob& job, bool* settingError, QString* error) {
  // `settingError` must point to a flag, while `error` may be null. A missing printer fails the
  // job; an unavailable paper size or bin just raises the flag.
  const QString printer = job.PrinterName.isEmpty() ? TPrinters::CurrentPrinter() : job.PrinterName;
  if (printer.isEmpty() || TPrinters::IndexOf(printer) < 0) {
    if (error) *error = QStringLiteral("Es ist kein Drucker eingerichtet.");
    return false;
  }
  const TPrinterCaps caps = TPrinters::Capabilities(printer);
  TPrintSettings settings;
  settings.Copies = std::max(1, job.Copies);
  settings.Collate = job.Collate;
  settings.FromPage = job.FirstPage;
  settings.ToPage = job.LastPage;
  if (job.PaperSize > 0) {
    // With unknown capabilities a requested paper size or bin cannot be confirmed, so it is
    // reported like one the printer lacks.
    if (caps.Known && !caps.MediaForPaper(job.PaperSize).isEmpty()) settings.PaperCode = job.PaperSize;
    else *settingError = true;
  }
  // Both bins follow one rule: each code is paired with the setting it fills, and a code of 0 or
  // less asks for nothing.
  for (auto [code, target] : {std::pair{job.FirstPageBin, &settings.FirstBin}, std::pair{job.OtherPagesBin, &settings.NextBin}}) {
    if (code <= 0) continue;
    if (caps.Known && caps.HasBin(code)) *target = code;
    else *settingError = true;
  }
  // `settings` receives no duplex value here, so a request for it is reported whatever the printer
  // can do.
  if (job.Duplex) *settingError = true;
  return TPrinters::PrintPdf(printer, pdf, job.Title, settings, error);
}

bool TQRPrinter::Print(const TQRPrintJob& job, QString* error) {
  // The PDF printer files the pages of the range itself; it is no spooler queue. A handler put
  // in place of the printer layer gets the jobs for the current printer, whichever it is; a
  // job that names the PDF printer is filed all the same.
  const bool named = !job.PrinterName.isEmpty();
  const QString target = named ? job.PrinterName : TPrinters::CurrentPrinter();
  if (TPdfPrinter::IsPdfPrinter(target) && (named || !PrintHandler())) {
    return TPdfPrinter::SaveJob(job.Title, [this, &job](const QString& path, QString* message) {
      // This path applies the page range while writing; a first page of 0 counts as 1.
      return FPages.WritePdf(path, message, std::max(job.FirstPage, 1), job.LastPage, job.Title);
    }, nullptr, error);
  }
  const TPrintPdfHandler handler = PrintHandler() ? PrintHandler() : TPrintPdfHandler(PrintThroughPrinters);
  // The directory and the file in it are deleted when this function returns, so a handler must
  // have finished reading the file, or copied it, by then.
  QTemporaryDir dir;
  if (!dir.isValid()) {
    if (error) *error = QStringLiteral("Die Druckdatei kann nicht angelegt werden.");
    return false;
  }
  const QString pdf = dir.filePath(QStringLiteral("druck.pdf"));
  // The job's page range is not applied to this file; it travels in `job` and is left to the
  // handler.
  if (!FPages.WritePdf(pdf, error, 1, 0, job.Title)) return false;
  bool settingError = false;
  const bool ok = handler(pdf, job, &settingError, error);
  // The flag is raised but not lowered here, so a later job without trouble does not hide an
  // earlier one.
  if (settingError) PrinterSettingsError = true;
  return ok;
}

// ---------------------------------------------------------------------------------------------
// Report

std::vector<TQRCustomBand*> TQuickRep::Bands() const {
  // The result is a copy in child order, so a loop over it stays valid when a handler inserts a
  // band meanwhile.
  std::vector<TQRCustomBand*> out;
  for (TStreamComponent* c : Children())
    if (auto* b = qobject_cast<TQRCustomBand*>(c)) out.push_back(b);
  return out;
}

void TQuickRep::AddBand(TQRCustomBand* band) {
  if (!band || band->ParentComponent() == this) return;
  InsertChild(band);
}

void TQuickRep::RemoveBand(TQRCustomBand* band) {
  if (band && band->ParentComponent() == this) RemoveChild(band);
}

// Compares the hint, which also serves as the band id stamped on page items. The first match in
// child order wins; null means there is none.
TQRCustomBand* TQuickRep::FindBand(const QString& identifier) const {
  for (TQRCustomBand* b : Bands())
    if (b->Hint() == identifier) return b;
  return nullptr;
}

// Turns the stored set of names into bits: `FirstPageHeader` and `LastPageFooter` give 1 + 2 = 3.
// Unknown names are ignored, as `SetOptions` ignores bits above the fifth.
int TQuickRep::Options() const {
  int bits = 0;
  for (const QByteArray& s : SetProp("Options"))
    for (int i = 0; i < 5; ++i)
      if (s.compare(kOptionNames[i], Qt::CaseInsensitive) == 0) bits |= 1 << i;
  return bits;
}

void TQuickRep::SetOptions(int options) {
  QList<QByteArray> names;
  for (int i = 0; i < 5; ++i)
    if (options & (1 << i)) names << kOptionNames[i];
  SetProp("Options", TValue::FromSet(names));
}

// `Page.Values` holds top margin, length, bottom margin, width, left and right margin in this
// order. A short list falls back entry by entry to A4 with margins of 10 mm.
static double PageValue(const TQuickRep* r, int index, double def) {
  const std::vector<double> v = r->FloatListProp("Page.Values");
  return index < int(v.size()) ? v[size_t(index)] : def;
}
double TQuickRep::TopMargin() const { return PageValue(this, 0, 100); }
double TQuickRep::PaperLength() const { return PageValue(this, 1, 2970); }
double TQuickRep::BottomMargin() const { return PageValue(this, 2, 100); }
double TQuickRep::PaperWidth() const { return PageValue(this, 3, 2100); }
double TQuickRep::LeftMargin() const { return PageValue(this, 4, 100); }
double TQuickRep::RightMargin() const { return PageValue(this, 5, 100); }

// Adds up the stored heights of the enabled page footers. `Prepare` calls it after the report's
// `BeforePrint`, so footers changed or switched off there count.
void TQuickRep::RecomputeFooterSpace() {
  FFooterSpace = 0;
  for (TQRCustomBand* b : Bands())
    if (b->BandType() == rbPageFooter && b->IsEnabled()) FFooterSpace += b->HeightUnits();
}

// The lower limit of the body. With a length of 2970, a bottom margin of 100 and footers of 150 it
// lies at 2720.
double TQuickRep::FooterTop() const { return PaperLength() - BottomMargin() - FFooterSpace; }

// Without a page the item is dropped. The band id is stamped here, so `FBandId` has to be right
// before an element prints.
void TQuickRep::Emit(TPageItem item) {
  if (FPrinter.PageCount() == 0) return;
  item.Band = FBandId;
  FPrinter.Pages().Page(FPrinter.PageCount() - 1).Items.push_back(std::move(item));
}

void TQuickRep::StartPage(bool first) {
  ++FPageNumber;
  // The page has to exist before `OnStartPage` and the heads run, because `Emit` writes to the
  // last page of the store.
  FPrinter.Pages().NewPage(PaperWidth(), PaperLength());
  FY = TopMargin();
  if (OnStartPage) OnStartPage(this);
  const std::vector<TQRCustomBand*> bands = Bands();
  // While this is set `NewPage` does nothing; otherwise a handler of a head could break the page
  // and start the heads over again.
  FInFrame = true;
  if (FPageNumber > 1 || (Options() & FirstPageHeader))
    for (TQRCustomBand* b : bands)
      if (b->BandType() == rbPageHeader) PrintFrameBand(b);
  // On the first page the column headers are left to `Prepare`, which prints them below the title.
  if (!first)
    for (TQRCustomBand* b : bands)
      if (b->BandType() == rbColumnHeader) PrintFrameBand(b);
  FInFrame = false;
  FBodyTop = FY;
}

void TQuickRep::EndPage() {
  if (OnEndPage) OnEndPage(this);
  const int o = Options();
  // On the last page the options decide about the footer, so `FLastPage` has to be set before this
  // call.
  if (!FLastPage || (o & (LastPageFooter | onlyLastPageFooter | onlyFirstPageFooter))) {
    // Footers stand outside the body: the cursor jumps to their area, where they stack downwards,
    // and then returns to where the body ended.
    const double saved = FY;
    FY = FooterTop();
    FInFrame = true;
    for (TQRCustomBand* b : Bands())
      if (b->BandType() == rbPageFooter) PrintFrameBand(b);
    FInFrame = false;
    FY = saved;
  }
}

void TQuickRep::YieldToPreview(bool pageDone) {
  if (pageDone) {
    // `NewPage` calls this between closing one page and opening the next, so the count covers
    // finished pages alone.
    FPrinter.ReadyPages = FPrinter.PageCount();
    if (FPrinter.OnPageAvailable) FPrinter.OnPageAvailable();
  }
  if (!FPrinter.OnYield) return;
  const qint64 now = std::chrono::duration_cast<std::chrono::milliseconds>(
                         std::chrono::steady_clock::now().time_since_epoch()).count();
  // Keeps the preview responsive without slowing the run: calls within 30 ms of the last one are
  // skipped.
  if (now - FLastYield < 30) return;
  FLastYield = now;
  FPrinter.OnYield();
}

void TQuickRep::NewPage() {
  // Ignored outside a run and while heads or feet print, so handlers may call it at such times
  // without effect.
  if (!FRunning || FInFrame) return;
  if (FPrinter.PageCount() >= kMaxReportPages) {  // a form whose frame leaves no room: stop breaking
    // With `FRunning` off no further break happens, and what is left of the report goes on to the
    // last page.
    FRunning = false;
    return;
  }
  // Any break fulfils a waiting page feed, so the feed must not cause a second one.
  FPendingNewPage = false;
  EndPage();
  YieldToPreview(true);
  StartPage(false);
}

// Child bands print from here alone, since `Prepare` does not look for their type. They go through
// `PrintBand`, so their own children follow them; the last test keeps a band that names itself as
// parent from recursing for ever.
void TQuickRep::PrintChildren(TQRCustomBand* band) {
  for (TQRCustomBand* b : Bands()) {
    auto* child = qobject_cast<TQRChildBand*>(b);
    if (child && child->ParentBand() == band && child != band) PrintBand(child);
  }
}

// Heads and feet ask their BeforePrint like every other band, so a handler can change or hide
// them per page; they never break the page themselves.
void TQuickRep::PrintFrameBand(TQRCustomBand* band) {
  // Unlike `PrintBand`, this leaves pending feeds, `ForceNewPage` and child bands aside.
  if (!band->IsEnabled()) return;
  bool print = true;
  if (band->BeforePrint) band->BeforePrint(band, print);
  if (print) PrintBandCore(band);
  if (band->AfterPrint) band->AfterPrint(band, print);
}

void TQuickRep::PrintBand(TQRCustomBand* band) {
  if (!band || !band->IsEnabled()) return;
  bool print = true;
  // The handler is asked before the page breaks below, so a band it hides neither causes a break
  // nor prints its children. `AfterPrint` still runs, with false.
  if (band->BeforePrint) band->BeforePrint(band, print);
  if (!print) {
    if (band->AfterPrint) band->AfterPrint(band, false);
    return;
  }
  // A feed waits until another band really prints, so a feed at the very end opens no empty page.
  // The new page starts with `FY` at `FBodyTop`, which keeps `ForceNewPage` from breaking again.
  if (FPendingNewPage) NewPage();
  if (band->ForceNewPage() && FY > FBodyTop) NewPage();
  // This summary needs room to stay together. With a length of 2970, a bottom margin of 100 and
  // footers of 150 it moves to a new page once `FY` is beyond 2370.
  if (band->Hint() == QLatin1String("NettoSummary") &&
      FY > PaperLength() - BottomMargin() - FFooterSpace - kFooterReserve)
    NewPage();
  PrintBandCore(band);
  if (band->AfterPrint) band->AfterPrint(band, true);
  // The feed is noted after the band has printed and before its children, so it takes effect ahead
  // of the next band to print, which may be a child.
  for (TQRPrintable* p : band->Printables()) {
    auto* sys = qobject_cast<TQRSysData*>(p);
    if (sys && sys->PrintsAtAll() && sys->Data() == "qrsFF") FPendingNewPage = true;
  }
  PrintChildren(band);
}

void TQuickRep::PrintBandCore(TQRCustomBand* band) {
  if (!band->IsEnabled()) return;
  FCaption = band->Hint();
  FBandId = band->Hint();
  const std::vector<TQRPrintable*> items = band->Printables();
  // Height with stretching elements; rich texts may go on over pages and are measured apart.
  double height = band->HeightUnits();
  bool hasRich = false;
  for (TQRPrintable* p : items) {
    if (!p->PrintsAtAll()) continue;
    if (qobject_cast<TQRCustomRichText*>(p)) {
      hasRich = true;
      continue;
    }
    // The band grows to its lowest element: one at 50 that needs 120 makes a band of 100 into one
    // of 170.
    height = std::max(height, p->TopUnits() + p->NeededHeight(*this));
  }
  const bool isFooter = band->BandType() == rbPageFooter;
  const bool isHeader = band->BandType() == rbPageHeader || band->BandType() == rbColumnHeader;
  // Body bands that would reach into the footer move to the next page: at 2650 a height of 100
  // ends at 2750, beyond a footer top of 2720. A band at the top of the body stays, since a band
  // taller than the page would gain nothing from another one. The 0.01 absorbs rounding.
  if (!isFooter && !isHeader && FRunning && FY + height > FooterTop() && FY > FBodyTop + 0.01) {
    NewPage();
    // `NewPage` has printed feet and heads, which put their own hints here; without this the
    // band's items would carry a head's id.
    FCaption = band->Hint();
    FBandId = band->Hint();
  }
  // Moves the band down to the footer, never up over what is already printed.
  if (band->AlignToBottom() && !isFooter) FY = std::max(FY, FooterTop() - height);
  const double left = LeftMargin();
  const double top = FY;
  for (TQRPrintable* p : items)
    if (p->PrintsAtAll() && !qobject_cast<TQRCustomRichText*>(p)) p->Print(*this, left, top);
  double bottom = top + height;
  if (hasRich) {
    // Rich texts print last; they may move the page on, and the band ends below the last one.
    FBandGrowth = 0;
    // A changed page count shows that a text went on to a later page. From then on its end on the
    // new page counts, because bottoms measured on the old page mean nothing there.
    const int startPage = FPrinter.PageCount();
    double richBottom = bottom;
    for (TQRPrintable* p : items) {
      auto* rich = qobject_cast<TQRCustomRichText*>(p);
      if (!rich || !rich->PrintsAtAll()) continue;
      // Rich texts stand side by side, so each one starts at the top of the band and not below the
      // one before.
      FY = top;
      rich->Print(*this, left, top);
      richBottom = FPrinter.PageCount() == startPage ? std::max(richBottom, FY) : FY;
    }
    bottom = FPrinter.PageCount() == startPage ? std::max(bottom, richBottom) : richBottom;
  }
  FY = bottom;
}

// Cuts the document into page-high slices at line ends and returns where the last one ends; the
// caller sets `FY`. `shownPx` counts document pixels already printed, `y` is the position on the
// page in units. With 1000 pixels of text, room for 700 and lines of 16, the first slice is 688
// high and the next page starts at document pixel 688.
double TQuickRep::PrintDocument(TQRCustomBand* band, const std::shared_ptr<QTextDocument>& doc, double left,
                                 double top, double width) {
  LayOut(doc.get(), width);
  const double heightPx = doc->size().height();
  double shownPx = 0;
  double y = top;
  auto nextPage = [&] {
    // The handler runs while the old page is still the current one. Afterwards the band id is set
    // again, because the heads have changed it, and printing goes on below them.
    if (band && band->OnNewPageForced) band->OnNewPageForced(band);
    NewPage();
    FBandId = band ? band->Hint() : QString();
    y = FY;
  };
  for (;;) {
    const double availablePx = (FooterTop() - y) / kUnitsPerPixel;
    double endPx = heightPx;
    // Outside a run and inside heads or feet the rest goes out in one piece. This also ends the
    // loop once `NewPage` has reached the page limit and turned `FRunning` off.
    if (FRunning && !FInFrame && heightPx - shownPx > availablePx + 0.01) {
      // The last whole line that fits.
      endPx = shownPx;
      for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
        QTextLayout* layout = b.layout();
        const QPointF pos = doc->documentLayout()->blockBoundingRect(b).topLeft();
        for (int i = 0; i < layout->lineCount(); ++i) {
          const double bottom = pos.y() + layout->lineAt(i).rect().bottom();
          if (bottom <= shownPx + availablePx + 0.01 && bottom > endPx) endPx = bottom;
        }
      }
      if (endPx <= shownPx + 0.01) {
        if (y > FBodyTop + 0.01) {  // nothing fits here: go on at the top of the next page
          nextPage();
          continue;
        }
        // Nothing fits even at the top of the body, so the line is cut at the room there is. At
        // least one pixel is taken, which keeps the loop moving forward.
        endPx = std::min(heightPx, shownPx + std::max(availablePx, 1.0));  // a line taller than a page
      }
    }
    if (endPx > shownPx) {
      TPageItem item;
      item.Kind = TPageItemKind::RichText;
      item.Rect = QRectF(left, y, width, (endPx - shownPx) * kUnitsPerPixel);
      // The slices share one document and differ in `DocumentTop` and height, so the document must
      // not be altered once its items are on a page.
      item.Document = doc;
      item.DocumentTop = shownPx;
      item.Text = doc->toPlainText();
      Emit(std::move(item));
    }
    y += (endPx - shownPx) * kUnitsPerPixel;
    shownPx = endPx;
    // Tested before the break, so a text that ends exactly at the bottom opens no further page.
    if (shownPx >= heightPx - 0.01) break;
    nextPage();
  }
  return y;
}

// Prints a rich text in one of three ways: whole when it has no page feed mark, whole with the
// marks blanked while a feed is held back, or in two parts around the first mark. Sets `FY` to the
// end and returns it; without a document it stays where it is.
double TQuickRep::PrintRich(TQRCustomBand* band, TQRCustomRichText* rich, std::shared_ptr<QTextDocument> doc,
                            double left, double top, double width) {
  if (!doc) return FY;
  static const QString kMarker = QStringLiteral("^FF");
  const QTextCursor marker = doc->find(kMarker);
  const auto printWhole = [&](const std::shared_ptr<QTextDocument>& whole, double at) {
    // The element's own height only counts on the page it started on; once the text went on to a
    // later page, that height measured from the old top would push the next band off this page too.
    const int startPage = FPrinter.PageCount();
    const double end = PrintDocument(band, whole, left, at, width);
    return FPrinter.PageCount() == startPage ? std::max(end, at + rich->HeightUnits()) : end;
  };
  if (marker.isNull()) {
    FY = printWhole(doc, top);
    return FY;
  }
  if (PageFeedPending) {
    // Document printing holds the feed back for the summary that follows: the text prints whole
    // where it stands, its marks blanked, and never breaks the page itself.
    auto blanked = std::shared_ptr<QTextDocument>(doc->clone());
    // Works on a copy, so the element keeps its marks for the next print. Three blanks replace the
    // three characters of a mark, and the search goes on behind them.
    for (QTextCursor at = blanked->find(kMarker); !at.isNull(); at = blanked->find(kMarker, at))
      at.insertText(QStringLiteral("   "));
    FY = printWhole(blanked, top);
    return FY;
  }
  // Split at the first marker; the second part keeps its formatting.
  auto first = std::shared_ptr<QTextDocument>(doc->clone());
  QTextCursor cut(first.get());
  cut.setPosition(marker.selectionStart());
  cut.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  // The first part is a copy with everything from the mark onwards removed; the element's own
  // document is just read.
  cut.removeSelectedText();
  QTextCursor tail(doc.get());
  tail.setPosition(marker.selectionEnd());
  tail.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
  auto rest = std::make_shared<QTextDocument>();
  // A copied fragment does not bring the default font along, so text without a font of its own
  // would change its look in the second part.
  rest->setDefaultFont(doc->defaultFont());
  QTextCursor(rest.get()).insertFragment(tail.selection());
  bool feed = true;
  // The handler may refuse the feed, for example to keep the text on one page.
  if (band && band->BeforePrintFF) band->BeforePrintFF(band, feed);
  FY = PrintDocument(band, first, left, top, width);
  // Without the feed the rest follows on the same page: the user's text is never dropped.
  if (feed) {
    NewPage();
    FBandId = band ? band->Hint() : QString();
  }
  if (!rest->isEmpty()) FY = PrintDocument(band, rest, left, FY, width);  // later markers stay text
  return FY;
}

// Makes the pages afresh at each call: the store and counters are reset, then title, column
// headers, details, group footers and summary follow. Returns false when `BeforePrint` refuses,
// with the store left empty; a cancelled run still returns true with the pages made so far.
bool TQuickRep::Prepare() {
  FPrinter.Pages().Clear();
  FPrinter.ReadyPages = 0;
  FPrinter.CancelRequested = false;
  FLastYield = 0;
  FPrinter.Title = ReportTitle();
  FPageNumber = 0;
  FLastPage = false;
  FDetailCount = 0;
  FPendingNewPage = false;
  bool go = true;
  if (BeforePrint) BeforePrint(this, go);
  if (!go) return false;
  FRunning = true;
  // Has to come before the first page, because `FooterTop` and with it each page break depends on
  // the sum.
  RecomputeFooterSpace();
  StartPage(true);
  for (TQRCustomBand* b : Bands())
    if (b->BandType() == rbTitle) PrintBand(b);
  for (TQRCustomBand* b : Bands())
    if (b->BandType() == rbColumnHeader) PrintBand(b);
  // Title and first column headers count as the top of the body, so a first detail band with
  // `ForceNewPage` does not leave them alone on a page.
  FBodyTop = FY;
  bool groupsOpen = false;
  for (bool first = true;; first = false) {
    // The first pass assumes a record; later ones stop unless `OnNeedData` says there is more.
    // Without that handler the detail bands print exactly once.
    bool more = first;
    if (OnNeedData) OnNeedData(this, more);
    if (!more) break;
    // Group headers wait for the first record, so a report without data prints neither group
    // headers nor group footers.
    if (!groupsOpen) {
      for (TQRCustomBand* b : Bands())
        if (b->BandType() == rbGroupHeader) PrintBand(b);
      groupsOpen = true;
    }
    // Counted before the bands print, so the first detail shows number 1.
    ++FDetailCount;
    for (TQRCustomBand* b : Bands()) {
      const TQRBandType t = b->BandType();
      if (t == rbDetail || t == rbSubDetail) PrintBand(b);
    }
    if (!OnNeedData) break;
    YieldToPreview(false);
    if (FPrinter.CancelRequested) break;
  }
  if (FPrinter.CancelRequested) {  // the preview was closed: keep what is there, print no totals
    FLastPage = true;
    EndPage();
    FRunning = false;
    FPrinter.ReadyPages = FPrinter.PageCount();
    return true;
  }
  if (groupsOpen)
    for (TQRCustomBand* b : Bands())
      if (b->BandType() == rbGroupFooter) PrintBand(b);
  // A feed left over from the last detail or group footer is dropped, so it cannot push the
  // summary on to a page of its own.
  FPendingNewPage = false;
  for (TQRCustomBand* b : Bands())
    if (b->BandType() == rbSummary) PrintBand(b);
  FLastPage = true;
  EndPage();
  FRunning = false;
  // Title and summary may have printed by now, so the store is emptied; callers see the missing
  // data as a page count of 0.
  if (FDetailCount == 0 && !PrintIfEmpty()) FPrinter.Pages().Clear();
  // The last page is announced here, because `NewPage` announces a page only when another one
  // follows.
  FPrinter.ReadyPages = FPrinter.PageCount();
  if (FPrinter.OnPageAvailable) FPrinter.OnPageAvailable();
  if (AfterPrint) AfterPrint(this);
  return true;
}

bool TQuickRep::ExportToPdf(const QString& path, QString* error) {
  if (!Prepare()) {
    if (error) *error = QStringLiteral("Der Druck wurde abgebrochen.");
    return false;
  }
  return FPrinter.ExportToPdf(path, error);
}

// A stored bin (a Windows bin code, or the engine's bin name) as a Windows bin code; 0 = the
// printer's default.
static int BinCode(const TValue* v) {
  if (!v) return 0;
  if (v->IsInteger()) return int(v->Int);
  static const struct {
    const char* Name;
    int Code;
  } kBins[] = {{"Auto", 0}, {"First", 1}, {"Upper", 1}, {"Lower", 2}, {"Middle", 3}, {"Manual", 4}, {"Envelope", 5},
               {"EnvManual", 6}, {"Tractor", 8}, {"SmallFormat", 9}, {"LargeFormat", 10}, {"LargeCapacity", 11},
               {"Cassette", 14}};
  for (const auto& b : kBins)
    if (v->Raw == b.Name) return b.Code;
  return 0;
}

bool TQuickRep::Print(QString* error) {
  if (!Prepare()) return true;  // cancelled by BeforePrint: nothing to print
  if (FPrinter.PageCount() == 0) return true;
  TQRPrintJob job;
  job.Title = ReportTitle();
  const int64_t index = IntProp("PrinterSettings.PrinterIndex", -1);
  const QStringList printers = TPrinters::Printers();
  // An index outside the list leaves the name empty, and `TQRPrinter::Print` then takes the
  // current printer.
  if (index >= 0 && index < printers.size()) job.PrinterName = printers[int(index)];
  job.Copies = int(std::max<int64_t>(1, IntProp("PrinterSettings.Copies", 1)));
  job.FirstPage = int(IntProp("PrinterSettings.FirstPage", 0));
  job.LastPage = int(IntProp("PrinterSettings.LastPage", 0));
  job.Duplex = BoolProp("PrinterSettings.Duplex") ? 1 : 0;
  job.Collate = BoolProp("PrinterSettings.Collate", true);
  job.PaperSize = int(IntProp("PrinterSettings.PaperSize", 0));
  const int bin = BinCode(Props().Find("PrinterSettings.OutputBin"));
  // The common bin is used only when the page's own property is absent. A stored "Auto" is 0 and
  // overrides it: with a common bin of 2 the first page still goes to the printer's default.
  job.FirstPageBin = Props().Has("PrinterSettings.FirstPageOutputBin") ? BinCode(Props().Find("PrinterSettings.FirstPageOutputBin")) : bin;
  job.OtherPagesBin = Props().Has("PrinterSettings.SecoundPageOutputBin") ? BinCode(Props().Find("PrinterSettings.SecoundPageOutputBin")) : bin;
  return FPrinter.Print(job, error);
}

void TQuickRep::SetPreviewFactory(TPreviewFactory factory) { PreviewFactory() = std::move(factory); }

void TQuickRep::SetInformationHandler(std::function<void(const QString&)> handler) {
  InformationHandler() = std::move(handler);
}

bool TQuickRep::HasPreviewFactory() { return bool(PreviewFactory()); }

bool TQRPrinter::GeneratePages() {
  if (!FGenerate || FGenerating) return false;
  // The function is taken out before it runs, so the pages are made once per preview, and a call
  // made from within the run returns false.
  const std::function<void()> run = std::move(FGenerate);
  FGenerate = nullptr;
  FGenerating = true;
  run();
  FGenerating = false;
  return true;
}

void TQuickRep::PreviewWithOptions(const TPreviewOptions& options) {
  // A second request while a preview is open is dropped without a message.
  if (FPrinter.ShowingPreview) return;
  FPrinter.Title = ReportTitle();
  FPrinter.ShowingPreview = true;
  auto produce = [this] {
    Prepare();
    if (FPrinter.CancelRequested) return;  // closed while the pages were made: nothing to announce
    if (FPrinter.PageCount() == 0) {
      if (InformationHandler())
        InformationHandler()(QStringLiteral("Die Reporterstellung ist beendet.\r\nEs wurden keine Daten zur Anzeige gefunden."));
    } else if (OnReportCreated) {
      OnReportCreated(this);
    }
  };
  // A handler gets finished pages. A preview window gets a function instead and calls
  // `GeneratePages` itself, so it can show pages while they are made. With neither, the report
  // still runs for its events.
  if (OnPreview) {
    produce();
    OnPreview(&FPrinter);
  } else if (PreviewFactory()) {
    FPrinter.FGenerate = produce;
    PreviewFactory()(this, &FPrinter, options);
    FPrinter.GeneratePages();  // a window that never asked for its pages: the run still happens
  } else {
    produce();
  }
  // These run as soon as the preview call returns. The functions may refer to a window that no
  // longer exists, so a later run must not find them; the cancel flag is lowered for the same
  // reason.
  FPrinter.FGenerate = nullptr;
  FPrinter.OnYield = nullptr;
  FPrinter.OnPageAvailable = nullptr;
  FPrinter.CancelRequested = false;
  FPrinter.ShowingPreview = false;
  if (AfterPreview) AfterPreview(this);
}

// ---------------------------------------------------------------------------------------------

void RegisterEngineClasses() {
  // Repeated or concurrent calls register the classes once. The names are those looked up in form
  // files and need not match the C++ class: "TQRRichText" creates a `TQRCustomRichText`.
  static std::once_flag once;
  std::call_once(once, [] {
    TFormClassRegistry::Register("TQuickRep", [] { return new TQuickRep; });
    TFormClassRegistry::Register("TQRBand", [] { return new TQRBand; });
    TFormClassRegistry::Register("TQRChildBand", [] { return new TQRChildBand; });
    TFormClassRegistry::Register("TQRGroup", [] { return new TQRGroup; });
    TFormClassRegistry::Register("TQRSubDetail", [] { return new TQRSubDetail; });
    TFormClassRegistry::Register("TQRLabel", [] { return new TQRLabel; });
    TFormClassRegistry::Register("TQRExpr", [] { return new TQRExpr; });
    TFormClassRegistry::Register("TQRRichText", [] { return new TQRCustomRichText; });
    TFormClassRegistry::Register("TQRImage", [] { return new TQRImage; });
    TFormClassRegistry::Register("TQRShape", [] { return new TQRShape; });
    TFormClassRegistry::Register("TQRSysData", [] { return new TQRSysData; });
    TFormClassRegistry::Register("TQRAsBarcode", [] { return new TQRAsBarcode; });
  });
}

}  // namespace report
