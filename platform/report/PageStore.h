#pragma once
// The pages a report produces, as a list of drawing items per page in the engine's page unit
// (0.1 mm from the paper's top left corner). The preview shows them and the PDF output
// replays them onto a QPdfWriter; tests read them to check what printed where.

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPen>
#include <QBrush>
#include <QRectF>
#include <QString>

#include <memory>
#include <vector>

class QPainter;
class QTextDocument;

namespace report {

enum class TPageItemKind { Text, Line, Shape, Image, Bars, RichText, Frame };

struct TPageItem {
  TPageItemKind Kind = TPageItemKind::Text;
  QRectF Rect;             // 0.1 mm
  QString Text;            // text runs; for every item the band identifier in Band
  QString Band;            // identifier (Hint) of the band that printed it
  QFont Font;
  QColor Color = Qt::black;
  int Flags = 0;           // Qt alignment and word-wrap flags for text
  QPen Pen;                // width in 0.1 mm
  QBrush Brush;
  int ShapeType = 0;       // 0 rectangle, 1 ellipse
  QImage Image;
  std::vector<QRectF> Bars;  // barcode bars, 0.1 mm
  std::shared_ptr<QTextDocument> Document;  // rich text laid out at 96 dpi
  double DocumentTop = 0;  // first document pixel shown
};

struct TPage {
  double Width = 2100;   // 0.1 mm
  double Length = 2970;
  std::vector<TPageItem> Items;
};

class TPageStore {
 public:
  void Clear() { FPages.clear(); }
  TPage& NewPage(double width, double length);
  int PageCount() const { return int(FPages.size()); }
  const TPage& Page(int index) const { return FPages[size_t(index)]; }
  TPage& Page(int index) { return FPages[size_t(index)]; }
  const std::vector<TPage>& Pages() const { return FPages; }
  // Every text item's text, for tests and exports.
  QStringList Texts(int page) const;

  // Draws one page with the painter, whose device has `dpi` dots per inch.
  static void Paint(const TPage& page, QPainter& painter, double dpi);
  // All pages (or the range first..last, 1-based, 0 = to the end) to a PDF file.
  bool WritePdf(const QString& path, QString* error, int first = 1, int last = 0, const QString& title = QString()) const;

  // The page file (".KZR"): magic "KZR\x1A", a version, then the title and the page items,
  // compressed. Rich texts are kept as RTF. Save only a complete run; loading bounds every
  // count and size and answers a damaged or foreign file with "Die Datei ist keine gültige
  // Reportdatei." (the store is left as it was then).
  bool SaveToFile(const QString& path, const QString& title, QString* error) const;
  bool LoadFromFile(const QString& path, QString* title, QString* error);

 private:
  std::vector<TPage> FPages;
};

// Print families: the fonts the forms name print in the metric-compatible Liberation fonts.
QString PrintFamily(const QString& family);

}  // namespace report
