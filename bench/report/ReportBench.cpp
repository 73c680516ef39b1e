// Times a 1,000-row list through the report engine to PDF (run and PDF output) against a bare
// QPainter loop that draws the same texts at the same places into a QPdfWriter. Both sides
// run five times; the medians and their ratio are printed. Target: ratio at most 1.5.
//
//   bench_report [rows]

#include <QGuiApplication>
#include <QPainter>
#include <QPageSize>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

#include "DefaultForms.h"
#include "ZRLabel.h"

using namespace report;

namespace {

// Compares the report engine's PDF export with direct drawing of the same page content. The form's
// data callbacks feed generated rows from Value into the engine, and a shared row counter links
// them. After each export the engine's page store is copied, and its text items are replayed with
// QPainter, so the second side depends on the first having run. Seconds times each side and Median
// picks the figure that is printed.
double Seconds(const std::function<void()>& f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Sorts its own copy, so the caller's order is kept. Five runs give index 2, the middle value; the
// list must not be empty.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Makes the text from field name and row alone, so every run prints the same list. Row 7 gives
// KUNDE00007 for Key and 10049 Musterstadt for Ort. Any field name not listed gets the telephone
// pattern.
QString Value(const QString& field, int row) {
  if (field == QLatin1String("Konto")) return QString::number(10000 + row);
  if (field == QLatin1String("Key")) return QStringLiteral("KUNDE%1").arg(row, 5, 10, QLatin1Char('0'));
  if (field == QLatin1String("Bezeichn")) return QStringLiteral("Müller Haustechnik GmbH & Co. KG %1").arg(row);
  if (field == QLatin1String("Strasse")) return QStringLiteral("Hauptstraße %1").arg(row % 200 + 1);
  if (field == QLatin1String("Ort")) return QStringLiteral("%1 Musterstadt").arg(10000 + row * 7 % 89999);
  return QStringLiteral("0%1 / %2").arg(30 + row % 70).arg(100000 + row);
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const int rows = argc > 1 ? std::max(1, atoi(argv[1])) : 1000;
  RegisterPrintFormClasses();
  TZRHostForm host;
  QString error;
  if (!TFormStream::Read(DefaultFormBytes(QStringLiteral("Kunden.FR1")), &host, &error)) {
    std::fprintf(stderr, "%s\n", qPrintable(error));
    return 1;
  }
  TZRQuickRep* rep = host.Reports().front();
  int row = 0;
  // The counter moves only while rows are left, so the fields see rows 1 to rows. The call after
  // the last row leaves it unchanged and sets more to false.
  rep->OnNeedData = [&](TQuickRep*, bool& more) { more = row < rows && ++row; };
  for (TStreamComponent* c : host.Descendants())
    if (auto* db = qobject_cast<TZRDBLabel*>(c))
      db->OnPrint = [&row, field = db->VAFieldName()](TQRPrintable*, QString& text) { text = Value(field, row); };

  QTemporaryDir dir;
  const QString enginePdf = dir.filePath(QStringLiteral("engine.pdf"));
  const QString painterPdf = dir.filePath(QStringLiteral("painter.pdf"));
  std::vector<double> engine, painter;
  int pages = 0;
  for (int run = 0; run < 5; ++run) {
    // Without this reset the counter would still stand at rows, and the second run would get no
    // data.
    row = 0;
    engine.push_back(Seconds([&] {
      if (!rep->ExportToPdf(enginePdf, &error)) std::fprintf(stderr, "%s\n", qPrintable(error));
    }));
    pages = rep->PageStore().PageCount();
    // The same texts at the same places, drawn by hand.
    const TPageStore store = rep->PageStore();
    // The painter is declared after the writer and so is destroyed first. Both end inside the
    // lambda, which puts finishing the PDF into the measured time.
    painter.push_back(Seconds([&] {
      QPdfWriter writer(painterPdf);
      writer.setResolution(600);
      writer.setPageMargins(QMarginsF(0, 0, 0, 0));
      writer.setPageSize(QPageSize(QPageSize::A4));
      QPainter p(&writer);
      // Item places are in tenths of a millimetre, 254 to the inch. At 600 dpi one unit is about
      // 2.36 dots.
      const double k = writer.resolution() / 254.0;
      for (int i = 0; i < store.PageCount(); ++i) {
        // The writer already starts on a first page, so a new one is needed only from the second
        // on.
        if (i) writer.newPage();
        for (const TPageItem& item : store.Page(i).Items) {
          if (item.Kind != TPageItemKind::Text) continue;
          p.setFont(item.Font);
          p.setPen(item.Color);
          p.drawText(QRectF(item.Rect.x() * k, item.Rect.y() * k, item.Rect.width() * k, item.Rect.height() * k),
                     item.Flags, item.Text);
        }
      }
    }));
  }
  const double e = Median(engine), q = Median(painter);
  std::printf("rows %d, pages %d\nengine (run + PDF): %.1f ms\nQPainter loop:      %.1f ms\nratio: %.2f (target <= 1.5)\n",
              rows, pages, e * 1000, q * 1000, e / q);
  return 0;
}
