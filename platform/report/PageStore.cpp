/*
 * Holds finished pages as lists of drawing items and replays them onto a painter. Paint converts
 * the page unit of 0.1 mm into device dots, so the same items serve a screen or a printer
 * resolution. WritePdf runs Paint over a range of pages, giving each its own paper size. A store
 * is filled through NewPage, and the caller appends items to the page it returns.
 */
#include "PageStore.h"

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextDocument>

namespace report {

// Ignores case and surrounding spaces, so " arial " gives Liberation Sans, as does an empty name.
// A family not listed comes back trimmed but otherwise unchanged.
QString PrintFamily(const QString& family) {
  const QString f = family.trimmed();
  if (f.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0 ||
      f.compare(QLatin1String("MS Sans Serif"), Qt::CaseInsensitive) == 0 || f.isEmpty())
    return QStringLiteral("Liberation Sans");
  if (f.compare(QLatin1String("Times New Roman"), Qt::CaseInsensitive) == 0) return QStringLiteral("Liberation Serif");
  if (f.compare(QLatin1String("Courier New"), Qt::CaseInsensitive) == 0) return QStringLiteral("Liberation Mono");
  return f;
}

// The reference points into the page vector, so use it only until the next NewPage or Clear, which
// may move or destroy the page.
TPage& TPageStore::NewPage(double width, double length) {
  FPages.push_back(TPage{width, length, {}});
  return FPages.back();
}

// Skips rich text, whose content is in Document. An index out of range gives an empty list,
// whereas Page() does not check its index.
QStringList TPageStore::Texts(int page) const {
  QStringList out;
  if (page < 0 || page >= PageCount()) return out;
  for (const TPageItem& item : FPages[size_t(page)].Items)
    if (item.Kind == TPageItemKind::Text) out << item.Text;
  return out;
}

void TPageStore::Paint(const TPage& page, QPainter& p, double dpi) {
  // At 600 dpi k is about 2.362, so a page width of 2100 becomes about 4961 dots.
  const double k = dpi / 254.0;  // 0.1 mm -> device dots
  auto dev = [k](const QRectF& r) { return QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k); };
  for (const TPageItem& item : page.Items) {
    switch (item.Kind) {
      case TPageItemKind::Text: {
        p.setFont(item.Font);
        p.setPen(item.Color);
        p.drawText(dev(item.Rect), item.Flags, item.Text);
        break;
      }
      case TPageItemKind::Line: {
        QPen pen = item.Pen;
        // Pen widths are in page units and get at least one dot: a width of 1 at 96 dpi would come
        // to 0.38 dots.
        pen.setWidthF(std::max(1.0, item.Pen.widthF() * k));
        p.setPen(pen);
        p.drawLine(QPointF(item.Rect.left() * k, item.Rect.top() * k), QPointF(item.Rect.right() * k, item.Rect.bottom() * k));
        break;
      }
      case TPageItemKind::Shape:
      case TPageItemKind::Frame: {
        QPen pen = item.Pen;
        pen.setWidthF(std::max(1.0, item.Pen.widthF() * k));
        p.setPen(item.Pen.style() == Qt::NoPen ? QPen(Qt::NoPen) : pen);
        p.setBrush(item.Brush);
        if (item.ShapeType == 1) p.drawEllipse(dev(item.Rect));
        else p.drawRect(dev(item.Rect));
        p.setBrush(Qt::NoBrush);
        break;
      }
      case TPageItemKind::Image:
        p.drawImage(dev(item.Rect), item.Image);
        break;
      case TPageItemKind::Bars:
        // Bars hold page coordinates, not offsets within Rect.
        for (const QRectF& bar : item.Bars) p.fillRect(dev(bar), item.Color);
        break;
      // The transforms go from the item's corner in dots, through the scale from 96 dpi pixels to
      // dots, to a shift by DocumentTop. The clip is therefore in document pixels: with a height
      // of 1270 and DocumentTop 480, pixels 480 to 960 show, which lets a long text continue in
      // another item.
      case TPageItemKind::RichText: {
        if (!item.Document) break;
        p.save();
        const QRectF r = dev(item.Rect);
        p.translate(r.topLeft());
        const double s = dpi / 96.0;
        p.scale(s, s);
        p.translate(0, -item.DocumentTop);
        const QRectF clip(0, item.DocumentTop, item.Document->textWidth(), item.Rect.height() * 96.0 / 254.0);
        p.setClipRect(clip);
        QAbstractTextDocumentLayout::PaintContext ctx;
        ctx.clip = clip;
        item.Document->documentLayout()->draw(&p, ctx);
        p.restore();
        break;
      }
    }
  }
}

// Clamps the range before use: last 0 or beyond the end means the last page, first below 1 means
// page 1. If nothing remains, as with first 5 of 3 pages, the result is a single blank page.
bool TPageStore::WritePdf(const QString& path, QString* error, int first, int last, const QString& title) const {
  if (last <= 0 || last > PageCount()) last = PageCount();
  if (first < 1) first = 1;
  QPdfWriter writer(path);
  writer.setResolution(600);
  writer.setTitle(title);
  writer.setCreator(QStringLiteral("Orvilan"));
  // Item coordinates count from the paper's corner, so the writer must not add margins of its own.
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  QPainter painter;
  bool started = false;
  for (int i = first; i <= last; ++i) {
    const TPage& page = Page(i - 1);
    const QPageSize size(QSizeF(page.Width / 10.0, page.Length / 10.0), QPageSize::Millimeter, QString(),
                         QPageSize::FuzzyOrientationMatch);
    // A new size applies to the page started next, so it is set before begin() for the first page
    // and before newPage() for the others.
    writer.setPageSize(size);
    if (!started) {
      if (!painter.begin(&writer)) {
        if (error) *error = QStringLiteral("Die PDF-Datei %1 kann nicht geschrieben werden.").arg(path);
        return false;
      }
      started = true;
    } else if (!writer.newPage()) {
      if (error) *error = QStringLiteral("Die PDF-Datei %1 kann nicht geschrieben werden.").arg(path);
      return false;
    }
    // Passing the writer's own resolution keeps Paint's scale in step with the device.
    Paint(page, painter, writer.resolution());
  }
  if (!started) {  // no page: an empty document still needs one
    if (!painter.begin(&writer)) {
      if (error) *error = QStringLiteral("Die PDF-Datei %1 kann nicht geschrieben werden.").arg(path);
      return false;
    }
  }
  painter.end();
  if (!QFile::exists(path)) {
    if (error) *error = QStringLiteral("Die PDF-Datei %1 kann nicht geschrieben werden.").arg(path);
    return false;
  }
  return true;
}

}  // namespace report
