/*
 * Turns stored report pages into files of other formats. ExportPages walks a TPageStore and drives
 * one filter in a fixed order: Start, then NewPage, the items and EndPage for each page, and
 * Finish last. The HTML filter writes an item as it arrives, at its place on the page. The CSV and
 * XLSX filters collect the texts in a TTextCont, which groups them into rows by position, and
 * write those rows at EndPage. A registry shared by the program holds the filters by name.
 * Coordinates come in 0.1 mm, and a file that cannot be created or written raises EQRExportError.
 */
#include "QRExport.h"

#include <QBuffer>

#include <cmath>
#include <map>

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include "TCodePages.h"

namespace report {

namespace {

// The static is built on the first call, so registering works even during another file's static
// initialisation. ExportFilters hands out this same list; adding an entry can invalidate pointers
// into it.
std::vector<TQRExportFilterEntry>& FilterRegistry() {
  static std::vector<TQRExportFilterEntry> filters;
  return filters;
}

// Trim as the program's string routines do: every character up to the blank goes at both ends.
QString TrimControls(const QString& text) {
  int first = 0;
  int last = int(text.size()) - 1;
  while (first <= last && text[first].unicode() <= 0x20) ++first;
  while (last >= first && text[last].unicode() <= 0x20) --last;
  // For three blanks the loops leave first = 3 and last = 2, so the length is 0 and the result is
  // empty. An empty text starts with last = -1 and ends the same way.
  return text.mid(first, last - first + 1);
}

// The x a text hangs from, so that a filter can align it without knowing its width: a rectangle
// from 100 to 500 gives 500 for right, 300 for centred and 100 for other alignments, justified
// included.
double AnchorX(const QRectF& rect, int flags) {
  if (flags & Qt::AlignRight) return rect.right();
  if (flags & Qt::AlignHCenter) return rect.center().x();
  return rect.left();
}

// The laid-out lines of a rich text that the page item shows, each at its place on the page.
void ExportRichLines(const TPageItem& item, TQRExportFilter& filter) {
  QTextDocument* doc = item.Document.get();
  if (!doc) return;
  // The document is measured in pixels at 96 per inch, the page in 0.1 mm: 96 pixels make 254
  // units.
  const double toUnits = 254.0 / 96.0;
  const double shownTop = item.DocumentTop;
  // The item shows a slice of the document, kept here in document pixels: a rectangle 508 units
  // high shows 192 pixels from DocumentTop on.
  const double shownBottom = item.DocumentTop + item.Rect.height() / toUnits;
  QAbstractTextDocumentLayout* layout = doc->documentLayout();
  for (QTextBlock block = doc->begin(); block.isValid(); block = block.next()) {
    const QRectF blockRect = layout->blockBoundingRect(block);
    QTextLayout* lines = block.layout();
    if (!lines) continue;
    for (int i = 0; i < lines->lineCount(); ++i) {
      const QTextLine line = lines->lineAt(i);
      const double top = blockRect.top() + line.y();
      // A line belongs to the page that shows its middle.
      const double middle = top + line.height() / 2;
      // The range is half open: where two slices adjoin, a line whose middle lies exactly on the
      // border goes to the later one only.
      if (middle < shownTop || middle >= shownBottom) continue;
      const QString text = block.text().mid(line.textStart(), line.textLength());
      QTextCursor cursor(block);
      // charFormat() describes the character before the cursor, so the cursor must stand one past
      // the line's first character to get that character's font. An empty line has no character to
      // step over.
      cursor.setPosition(block.position() + line.textStart() + (line.textLength() > 0 ? 1 : 0));
      const int flags = int(block.blockFormat().alignment());
      const double x = item.Rect.left() + (blockRect.left() + line.x()) * toUnits;
      const double y = item.Rect.top() + (top - shownTop) * toUnits;
      filter.TextOut(x, y, cursor.charFormat().font(), QColor(Qt::white), flags, text);
    }
  }
}

}  // namespace

const std::vector<TQRExportFilterEntry>& ExportFilters() { return FilterRegistry(); }

// An entry with a known FilterName replaces the old one at its place, so names stay unique and the
// list keeps its order.
void RegisterExportFilter(TQRExportFilterEntry entry) {
  for (TQRExportFilterEntry& e : FilterRegistry())
    if (e.FilterName == entry.FilterName) {
      e = std::move(entry);
      return;
    }
  FilterRegistry().push_back(std::move(entry));
}

// Only the first call registers. A filter that replaces one of these names afterwards survives
// further calls; one registered before under the same name is overwritten.
void RegisterEngineExportFilters() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterExportFilter({QStringLiteral("HTML-Datei"), QStringLiteral("HTML"),
                        [](const QString& name) { return std::make_unique<TQRHTMLExportFilter>(name); }});
  RegisterExportFilter({QStringLiteral("CSV-Datenformat"), QStringLiteral("CSV"),
                        [](const QString& name) { return std::make_unique<TQRCSVExportFilter>(name); }});
  RegisterExportFilter({QStringLiteral("Excel-Arbeitsmappe"), QStringLiteral("XLSX"),
                        [](const QString& name) { return std::make_unique<TQRXLSXExportFilter>(name); }});
}

// The first page's size is given to the filter for the whole export; an empty store still runs
// Start and Finish, with 2100 x 2970 (A4). An exception from the filter passes straight through,
// so Finish is not reached then.
void ExportPages(const TPageStore& pages, TQRExportFilter& filter, const QFont& reportFont) {
  const double width = pages.PageCount() > 0 ? pages.Page(0).Width : 2100;
  const double length = pages.PageCount() > 0 ? pages.Page(0).Length : 2970;
  filter.Start(width, length, reportFont);
  for (const TPage& page : pages.Pages()) {
    filter.NewPage();
    for (const TPageItem& item : page.Items) {
      if (item.Kind == TPageItemKind::Text)
        filter.TextOut(AnchorX(item.Rect, item.Flags), item.Rect.top(), item.Font, QColor(Qt::white), item.Flags,
                       item.Text);
      else if (item.Kind == TPageItemKind::RichText)
        ExportRichLines(item, filter);
      else
        filter.ItemOut(item);
    }
    filter.EndPage();
  }
  filter.Finish();
}

// ---------------------------------------------------------------------------------------------

void TTextCont::Add(long double col, long double row, const QString& text) {
  auto owned = std::make_unique<TTextRec>();
  TTextRec* rec = owned.get();
  rec->Col = col;
  rec->Row = row;
  rec->Text = text;
  // FRecords owns the records and the links between them are plain pointers. They stay valid when
  // the vector grows, because only the unique_ptrs move.
  FRecords.push_back(std::move(owned));
  if (!FFirst) {
    FFirst = rec;
    return;
  }
  TTextRec* rowFirst = FFirst;
  TTextRec* lastRow = nullptr;
  for (; rowFirst; rowFirst = rowFirst->NextRow) {
    lastRow = rowFirst;
    // The distance is taken to the row's present head, and the first row near enough wins. With a
    // 10 pt cell (35.28 units) texts at y 300 and 340 lie at 8.50 and 9.64 and share a row; one at
    // 360 lies at 10.20, is 1.70 away and starts a new row.
    const long double diff = rowFirst->Row - row;
    // A hair of tolerance: positions that come as doubles must not fall out of a row at 1.5.
    if (diff <= 1.5L + 1e-9L && diff >= -1.5L - 1e-9L) break;
  }
  // No row was near enough, so lastRow is the end of the chain. Rows therefore stand in the order
  // their first text arrived, not sorted by Row.
  if (!rowFirst) {
    lastRow->NextRow = rec;
    rec->PrevRow = lastRow;
    return;
  }
  // With equal columns the newer text goes in front, here and in the search further down.
  if (rowFirst->Col >= col) {
    // The new text heads the row and takes its place in the row order.
    rec->Next = rowFirst;
    rec->PrevRow = rowFirst->PrevRow;
    rec->NextRow = rowFirst->NextRow;
    if (rec->PrevRow) rec->PrevRow->NextRow = rec;
    else FFirst = rec;
    if (rec->NextRow) rec->NextRow->PrevRow = rec;
    // Only the head of a row carries row links. The old head is now an ordinary member, reached
    // through Next.
    rowFirst->PrevRow = rowFirst->NextRow = nullptr;
    return;
  }
  TTextRec* before = rowFirst;
  while (before->Next && before->Next->Col < col) before = before->Next;
  rec->Next = before->Next;
  before->Next = rec;
}

void TTextCont::Clear() {
  // The links point into FRecords, so both must be dropped together.
  FFirst = nullptr;
  FRecords.clear();
}

QStringList TTextCont::Lines() const {
  QStringList lines;
  for (const TTextRec* row = FFirst; row; row = row->NextRow) {
    QStringList fields;
    // Fields follow each other without regard to the gaps between columns, but an empty text keeps
    // its field: "A", "" and "B" give "A;;B".
    for (const TTextRec* t = row; t; t = t->Next) fields << t->Text;
    lines << fields.join(QLatin1Char(';'));
  }
  return lines;
}

// ---------------------------------------------------------------------------------------------

TQRCSVExportFilter::~TQRCSVExportFilter() {
  // The file is still open here only if Finish was not reached, for example after an exception.
  if (FFile.isOpen()) FFile.close();
}

void TQRCSVExportFilter::Start(double, double, const QFont& font) {
  FStore.Clear();
  FFile.setFileName(FileName());
  if (!FFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EQRExportError(QStringLiteral("Die Datei \"%1\" kann nicht angelegt werden.").arg(FileName()));
  // pointSizeF() is not positive for a font set in pixels; that size is converted at 96 pixels per
  // inch, so 20 pixels count as 15 pt.
  long double points = font.pointSizeF();
  if (points <= 0 && font.pixelSize() > 0) points = font.pixelSize() * 72.0L / 96.0L;
  // A font without any size would divide by zero; it counts as the engine's default 10 pt.
  if (points <= 0) points = 10;
  // The font's height in 0.1 mm, as one point is 25.4 / 72 mm: 10 pt give 35.28. It is the unit in
  // which TTextCont measures row distances.
  FCell = points * 3.5277777777777777778L;
}

void TQRCSVExportFilter::TextOut(double x, double y, const QFont&, const QColor&, int, const QString& text) {
  // The column value only orders the texts within a row; it never becomes a field number.
  FStore.Add(x / FCell * 1.5L, y / FCell, TrimControls(text));
}

void TQRCSVExportFilter::EndPage() {
  QByteArray bytes;
  for (const QString& line : FStore.Lines()) bytes += TCodePages::FromUnicode(line, TCodePages::cpAnsi) + "\r\n";
  // Emptied before anything can throw, and on each page, so texts of different pages cannot fall
  // into one row. A page without texts adds nothing to the file.
  FStore.Clear();
  if (bytes.isEmpty()) return;
  if (!FFile.isOpen() || FFile.write(bytes) != bytes.size())
    throw EQRExportError(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden.").arg(FileName()));
}

void TQRCSVExportFilter::Finish() {
  if (!FFile.isOpen()) return;
  // Buffered bytes may reach the disk only now, so a full disk can show up here first. The result
  // is kept from before the close.
  const bool flushed = FFile.flush();
  FFile.close();
  if (!flushed || FFile.error() != QFileDevice::NoError)
    throw EQRExportError(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden.").arg(FileName()));
}

}  // namespace report

// ---------------------------------------------------------------------------------------------
// HTML

namespace report {

namespace {
// Takes 0.1 mm, so 2100 becomes "210.00mm". QString::number writes a point in every locale, as CSS
// requires.
QString Mm(double units) { return QString::number(units / 10.0, 'f', 2) + QStringLiteral("mm"); }
QString Css(const QColor& c) { return c.isValid() ? c.name() : QStringLiteral("transparent"); }
QString Box(const QRectF& r) {
  return QStringLiteral("left:%1;top:%2;width:%3;height:%4;").arg(Mm(r.left()), Mm(r.top()), Mm(r.width()), Mm(r.height()));
}
}  // namespace

void TQRHTMLExportFilter::Write(const QString& text) {
  const QByteArray bytes = text.toUtf8();
  // A short write counts as a failure too. The UTF-8 bytes match the charset declared in the page
  // head.
  if (FFile.write(bytes) != bytes.size())
    throw EQRExportError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(FileName()));
}

void TQRHTMLExportFilter::Start(double paperWidth, double paperHeight, const QFont&) {
  FWidth = paperWidth;
  FHeight = paperHeight;
  FFile.setFileName(FileName());
  if (!FFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EQRExportError(QStringLiteral("Die Datei %1 kann nicht angelegt werden.").arg(FileName()));
  // Pages are positioned and their children absolute, so each item's left and top count from its
  // own page's corner. border-box keeps borders inside the given size, and white-space:pre keeps
  // runs of blanks.
  Write(QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Report</title>\n<style>\n"
                       ".page{position:relative;overflow:hidden;background:#fff;margin:8px auto;"
                       "box-shadow:0 0 4px #888}\n.page>*{position:absolute;margin:0;box-sizing:border-box}\n"
                       ".t{white-space:pre;line-height:1.15}\n</style></head><body style=\"background:#ddd\">\n"));
}

void TQRHTMLExportFilter::NewPage() {
  // Closes a page left open, so that page blocks never nest; EndPage does nothing when none is
  // open.
  EndPage();
  Write(QStringLiteral("<div class=\"page\" style=\"width:%1;height:%2\">\n").arg(Mm(FWidth), Mm(FHeight)));
  FPageOpen = true;
}

void TQRHTMLExportFilter::EndPage() {
  if (!FPageOpen) return;
  Write(QStringLiteral("</div>\n"));
  FPageOpen = false;
}

void TQRHTMLExportFilter::Finish() {
  if (!FFile.isOpen()) return;
  EndPage();
  Write(QStringLiteral("</body></html>\n"));
  FFile.close();
}

void TQRHTMLExportFilter::TextOut(double x, double y, const QFont& font, const QColor&, int alignment,
                                  const QString& text) {
  // x is the anchor from AnchorX. The browser moves the text back by all or half of its own width,
  // which is unknown here.
  QString shift;
  if (alignment & Qt::AlignRight) shift = QStringLiteral("transform:translateX(-100%);");
  else if (alignment & Qt::AlignHCenter) shift = QStringLiteral("transform:translateX(-50%);");
  const double points = font.pointSizeF() > 0 ? font.pointSizeF() : 10;
  QString style = QStringLiteral("left:%1;top:%2;%3font-family:'%4';font-size:%5pt;")
                      .arg(Mm(x), Mm(y), shift, font.family().toHtmlEscaped())
                      .arg(points, 0, 'f', 1);
  if (font.bold()) style += QStringLiteral("font-weight:bold;");
  if (font.italic()) style += QStringLiteral("font-style:italic;");
  if (font.underline()) style += QStringLiteral("text-decoration:underline;");
  // Both values go in with one arg() call, so a "%1" or "%2" inside the report's text is not taken
  // for a placeholder.
  Write(QStringLiteral("<div class=\"t\" style=\"%1\">%2</div>\n").arg(style, text.toHtmlEscaped()));
}

void TQRHTMLExportFilter::ItemOut(const TPageItem& item) {
  // At least one unit wide, so a pen of width 0 still gives a visible 0.10mm border.
  const QString pen = QStringLiteral("%1 solid %2")
                          .arg(Mm(std::max(1.0, item.Pen.widthF())), Css(item.Pen.color()));
  switch (item.Kind) {
    case TPageItemKind::Frame:
    case TPageItemKind::Shape: {
      QString style = Box(item.Rect);
      if (item.Pen.style() != Qt::NoPen) style += QStringLiteral("border:") + pen + QLatin1Char(';');
      if (item.Brush.style() != Qt::NoBrush) style += QStringLiteral("background:") + Css(item.Brush.color()) + QLatin1Char(';');
      // Rounding by 50% turns the box into an ellipse; other shape types stay rectangles.
      if (item.ShapeType == 1) style += QStringLiteral("border-radius:50%;");
      Write(QStringLiteral("<div style=\"%1\"></div>\n").arg(style));
      break;
    }
    case TPageItemKind::Line: {
      // A line drawn leftwards or upwards has a negative extent; normalized() makes left and top
      // the true corner.
      const QRectF r = item.Rect.normalized();
      const bool vertical = r.width() < r.height();
      Write(QStringLiteral("<div style=\"left:%1;top:%2;width:%3;height:0;%4:%5\"></div>\n")
                .arg(Mm(r.left()), Mm(r.top()), Mm(vertical ? 0 : r.width()),
                     vertical ? QStringLiteral("border-left") : QStringLiteral("border-top"), pen)
                .replace(QStringLiteral("height:0;border-left"),
                         QStringLiteral("height:") + Mm(r.height()) + QStringLiteral(";border-left")));
      break;
    }
    case TPageItemKind::Bars:
      for (const QRectF& bar : item.Bars)
        Write(QStringLiteral("<div style=\"%1background:%2\"></div>\n").arg(Box(bar), Css(item.Color)));
      break;
    case TPageItemKind::Image: {
      QByteArray png;
      QBuffer buffer(&png);
      buffer.open(QIODevice::WriteOnly);
      // An image that cannot be encoded is left out and the export goes on. The others are
      // embedded as base64, so the page needs no files beside it.
      if (!item.Image.save(&buffer, "PNG")) break;
      Write(QStringLiteral("<img style=\"%1\" alt=\"\" src=\"data:image/png;base64,%2\">\n")
                .arg(Box(item.Rect), QString::fromLatin1(png.toBase64())));
      break;
    }
    default:
      break;
  }
}

}  // namespace report

// ---------------------------------------------------------------------------------------------
// XLSX

#include <QRegularExpression>

#include <xlsxwriter.h>

namespace report {

// Holds the open workbook. Closing it writes the file and frees the sheet and formats, so those
// pointers are not freed separately and are dead afterwards. The destructor closes only a book
// that Finish has not taken over.
struct TQRXLSXExportFilter::TWorkbook {
  lxw_workbook* Book = nullptr;
  lxw_worksheet* Sheet = nullptr;
  std::map<int, lxw_format*> Formats;  // by decimals
  ~TWorkbook() {
    if (Book) workbook_close(Book);
  }
};

TQRXLSXExportFilter::TQRXLSXExportFilter(const QString& fileName) : TQRExportFilter(fileName) {}
// Defined here because destroying FBook needs the complete TWorkbook.
TQRXLSXExportFilter::~TQRXLSXExportFilter() = default;

// Accepts a text only if all of it is a number in German notation: "1.234,50" gives 1234.5 with 2
// decimals, while "12.5" and "01.02.2024" are refused because a dot must be followed by groups of
// three digits. The outputs are set only on success.
bool TQRXLSXExportFilter::GermanNumber(const QString& text, double* value, int* decimals) {
  static const QRegularExpression kNumber(QStringLiteral("^-?(\\d{1,3}(\\.\\d{3})+|\\d+)(,(\\d+))?$"));
  const QRegularExpressionMatch m = kNumber.match(text);
  if (!m.hasMatch()) return false;
  QString t = text;
  // The dots must go first. The other way round "1.234,50" would lose its decimal point as well
  // and read as 123450.
  t.remove(QLatin1Char('.'));
  t.replace(QLatin1Char(','), QLatin1Char('.'));
  bool ok = false;
  const double v = t.toDouble(&ok);
  if (!ok || !std::isfinite(v)) return false;
  *value = v;
  *decimals = int(m.captured(4).size());
  return true;
}

void TQRXLSXExportFilter::Start(double, double, const QFont& font) {
  FStore.Clear();
  // Counts on across the pages, so all of them follow one another on a single sheet.
  FRow = 0;
  const double points = font.pointSizeF() > 0 ? font.pointSizeF() : (font.pixelSize() > 0 ? font.pixelSize() * 0.75 : 10);
  FCell = static_cast<long double>(points) * 3.5277777777777777778L;
  FBook = std::make_unique<TWorkbook>();
  FBook->Book = workbook_new(QFile::encodeName(FileName()).constData());
  if (FBook->Book) FBook->Sheet = workbook_add_worksheet(FBook->Book, "Report");
  if (!FBook->Book || !FBook->Sheet)
    throw EQRExportError(QStringLiteral("Die Datei %1 kann nicht angelegt werden.").arg(FileName()));
}

void TQRXLSXExportFilter::TextOut(double x, double y, const QFont&, const QColor&, int, const QString& text) {
  if (FCell <= 0) return;
  QString t = text.trimmed();
  // Control characters inside the text go as well, so a line break between "A" and "B" leaves
  // "AB".
  t.remove(QRegularExpression(QStringLiteral("[\\x00-\\x1F]")));
  FStore.Add(static_cast<long double>(x) / FCell * 1.5L, static_cast<long double>(y) / FCell, t);
}

void TQRXLSXExportFilter::EndPage() {
  if (!FBook || !FBook->Sheet) return;
  for (TTextRec* row = FStore.First(); row; row = row->NextRow, ++FRow) {
    int col = 0;
    // The column is the text's position in its row, not its x. An empty text writes no cell but
    // still uses up its column.
    for (TTextRec* r = row; r; r = r->Next, ++col) {
      double value = 0;
      int decimals = 0;
      if (GermanNumber(r->Text, &value, &decimals)) {
        // One format per number of decimals, created on first use and shared by later cells.
        lxw_format*& format = FBook->Formats[decimals];
        if (!format) {
          format = workbook_add_format(FBook->Book);
          // Format codes are stored in English notation whatever the locale: 2 decimals give
          // "#,##0.00", which Excel shows with the user's separators.
          const QByteArray mask = decimals > 0 ? "#,##0." + QByteArray(decimals, '0') : QByteArray("#,##0");
          format_set_num_format(format, mask.constData());
        }
        worksheet_write_number(FBook->Sheet, lxw_row_t(FRow), lxw_col_t(col), value, format);
      } else if (!r->Text.isEmpty()) {
        worksheet_write_string(FBook->Sheet, lxw_row_t(FRow), lxw_col_t(col), r->Text.toUtf8().constData(), nullptr);
      }
    }
  }
  FStore.Clear();
}

void TQRXLSXExportFilter::Finish() {
  if (!FBook || !FBook->Book) return;
  lxw_workbook* book = FBook->Book;
  // Taken out before the reset, or the destructor would close the book first and this close would
  // hit freed memory. Closing here lets a write error be reported; a second Finish finds no FBook
  // and returns.
  FBook->Book = nullptr;
  FBook.reset();
  if (workbook_close(book) != LXW_NO_ERROR)
    throw EQRExportError(QStringLiteral("Die Datei %1 kann nicht geschrieben werden.").arg(FileName()));
}

}  // namespace report
