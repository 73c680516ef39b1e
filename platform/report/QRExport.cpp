#include "QRExport.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include "TCodePages.h"

namespace report {

namespace {

std::vector<TQRExportFilterEntry>& Registry() {
  static std::vector<TQRExportFilterEntry> filters;
  return filters;
}

// Trim as the program's string routines do: every character up to the blank goes at both ends.
QString TrimControls(const QString& text) {
  int first = 0;
  int last = int(text.size()) - 1;
  while (first <= last && text[first].unicode() <= 0x20) ++first;
  while (last >= first && text[last].unicode() <= 0x20) --last;
  return text.mid(first, last - first + 1);
}

double AnchorX(const QRectF& rect, int flags) {
  if (flags & Qt::AlignRight) return rect.right();
  if (flags & Qt::AlignHCenter) return rect.center().x();
  return rect.left();
}

// The laid-out lines of a rich text that the page item shows, each at its place on the page.
void ExportRichLines(const TPageItem& item, TQRExportFilter& filter) {
  QTextDocument* doc = item.Document.get();
  if (!doc) return;
  const double toUnits = 254.0 / 96.0;
  const double shownTop = item.DocumentTop;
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
      if (middle < shownTop || middle >= shownBottom) continue;
      const QString text = block.text().mid(line.textStart(), line.textLength());
      QTextCursor cursor(block);
      cursor.setPosition(block.position() + line.textStart() + (line.textLength() > 0 ? 1 : 0));
      const int flags = int(block.blockFormat().alignment());
      const double x = item.Rect.left() + (blockRect.left() + line.x()) * toUnits;
      const double y = item.Rect.top() + (top - shownTop) * toUnits;
      filter.TextOut(x, y, cursor.charFormat().font(), QColor(Qt::white), flags, text);
    }
  }
}

}  // namespace

const std::vector<TQRExportFilterEntry>& ExportFilters() { return Registry(); }

void RegisterExportFilter(TQRExportFilterEntry entry) {
  for (TQRExportFilterEntry& e : Registry())
    if (e.FilterName == entry.FilterName) {
      e = std::move(entry);
      return;
    }
  Registry().push_back(std::move(entry));
}

void RegisterEngineExportFilters() {
  static bool done = false;
  if (done) return;
  done = true;
  RegisterExportFilter({QStringLiteral("CSV-Datenformat"), QStringLiteral("CSV"),
                        [](const QString& name) { return std::make_unique<TQRCSVExportFilter>(name); }});
}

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
  FRecords.push_back(std::move(owned));
  if (!FFirst) {
    FFirst = rec;
    return;
  }
  TTextRec* rowFirst = FFirst;
  TTextRec* lastRow = nullptr;
  for (; rowFirst; rowFirst = rowFirst->NextRow) {
    lastRow = rowFirst;
    const long double diff = rowFirst->Row - row;
    // A hair of tolerance: positions that come as doubles must not fall out of a row at 1.5.
    if (diff <= 1.5L + 1e-9L && diff >= -1.5L - 1e-9L) break;
  }
  if (!rowFirst) {
    lastRow->NextRow = rec;
    rec->PrevRow = lastRow;
    return;
  }
  if (rowFirst->Col >= col) {
    // The new text heads the row and takes its place in the row order.
    rec->Next = rowFirst;
    rec->PrevRow = rowFirst->PrevRow;
    rec->NextRow = rowFirst->NextRow;
    if (rec->PrevRow) rec->PrevRow->NextRow = rec;
    else FFirst = rec;
    if (rec->NextRow) rec->NextRow->PrevRow = rec;
    rowFirst->PrevRow = rowFirst->NextRow = nullptr;
    return;
  }
  TTextRec* before = rowFirst;
  while (before->Next && before->Next->Col < col) before = before->Next;
  rec->Next = before->Next;
  before->Next = rec;
}

void TTextCont::Clear() {
  FFirst = nullptr;
  FRecords.clear();
}

QStringList TTextCont::Lines() const {
  QStringList lines;
  for (const TTextRec* row = FFirst; row; row = row->NextRow) {
    QStringList fields;
    for (const TTextRec* t = row; t; t = t->Next) fields << t->Text;
    lines << fields.join(QLatin1Char(';'));
  }
  return lines;
}

// ---------------------------------------------------------------------------------------------

TQRCSVExportFilter::~TQRCSVExportFilter() {
  if (FFile.isOpen()) FFile.close();
}

void TQRCSVExportFilter::Start(double, double, const QFont& font) {
  FStore.Clear();
  FFile.setFileName(FileName());
  if (!FFile.open(QIODevice::WriteOnly | QIODevice::Truncate))
    throw EQRExportError(QStringLiteral("Die Datei \"%1\" kann nicht angelegt werden.").arg(FileName()));
  long double points = font.pointSizeF();
  if (points <= 0 && font.pixelSize() > 0) points = font.pixelSize() * 72.0L / 96.0L;
  // A font without any size would divide by zero; it counts as the engine's default 10 pt.
  if (points <= 0) points = 10;
  FCell = points * 3.5277777777777777778L;
}

void TQRCSVExportFilter::TextOut(double x, double y, const QFont&, const QColor&, int, const QString& text) {
  FStore.Add(x / FCell * 1.5L, y / FCell, TrimControls(text));
}

void TQRCSVExportFilter::EndPage() {
  QByteArray bytes;
  for (const QString& line : FStore.Lines()) bytes += TCodePages::FromUnicode(line, TCodePages::cpAnsi) + "\r\n";
  FStore.Clear();
  if (bytes.isEmpty()) return;
  if (!FFile.isOpen() || FFile.write(bytes) != bytes.size())
    throw EQRExportError(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden.").arg(FileName()));
}

void TQRCSVExportFilter::Finish() {
  if (!FFile.isOpen()) return;
  const bool flushed = FFile.flush();
  FFile.close();
  if (!flushed || FFile.error() != QFileDevice::NoError)
    throw EQRExportError(QStringLiteral("Die Datei \"%1\" kann nicht geschrieben werden.").arg(FileName()));
}

}  // namespace report
