// The customer list preview as the user opens it: the customer list dialog over a data root
// with 10,000 customers, the shipped Kunden.FR1, "Anzeigen" until the preview window holds
// the last page; against a plain record loop (GetFirst/GetNext on the same file) that draws
// the detail fields of the same form at the same places with QPainter into one QPicture per
// page. One run of each; both times and their ratio are printed. Target: ratio at most 1.5.
//
//   bench_report_preview [customers]

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPicture>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <vector>

#include "BTRVIParams.h"
#include "DebListSel.h"
#include "DefaultForms.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "Messages.h"
#include "QRPrev.h"
#include "TableDefinitions.h"
#include "ZRGetReport.h"

using namespace report;

namespace {

double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

bool Seed(int customers) {
  TForm_Controll fc;
  TVAccess a;
  if (!fc.OpenTable(3, &a)) return false;
  for (int i = 0; i < customers; ++i) {
    a.ClearBuffer();
    a.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
    a.SetFieldValue(QStringLiteral("Konto"), QString::number(10000 + i));
    a.SetFieldValue(QStringLiteral("Key"), QStringLiteral("KUNDE%1").arg(i, 5, 10, QLatin1Char('0')));
    a.SetFieldValue(QStringLiteral("Bezeichn"), QStringLiteral("Müller Haustechnik GmbH %1").arg(i));
    a.SetFieldValue(QStringLiteral("Strasse"), QStringLiteral("Hauptstraße %1").arg(i % 200 + 1));
    a.SetFieldValue(QStringLiteral("Ort"), QStringLiteral("%1 Musterstadt").arg(10000 + i * 7 % 89999));
    a.SetFieldValue(QStringLiteral("Telefon"), QStringLiteral("0%1 / %2").arg(30 + i % 70).arg(100000 + i));
    if (a.Insert() != 0) {
      std::fprintf(stderr, "Einfügen: %s\n", qPrintable(a.ErrorText()));
      return false;
    }
  }
  a.Close();
  return true;
}

struct TFieldPlace {
  QString Field;
  QRectF Rect;  // 0.1 mm within the band
  QFont Font;
  int Flags;
};

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const int customers = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
  // No boxes: every message goes to the error output and is answered with its first button.
  Messages::SetHook([](const TMessageRecord& m) {
    std::fprintf(stderr, "Meldung: %s\n", qPrintable(m.Text));
    return (m.Buttons & mbOK) ? int(mrOk) : int(mrNo);
  });
  QTemporaryDir dir;
  const QString root = dir.path() + QLatin1Char('/');
  BTRVI::RootPath = root;
  BTRVI::UserDataDir = root;
  BTRVI::DataDir = root + QStringLiteral("DATA/BASE/");
  QDir().mkpath(root + QStringLiteral("DATA/BASE"));
  QDir().mkpath(root + QStringLiteral("system/form"));
  std::string error;
  if (!servalo::dictionary::WriteDictionaryFiles((root + QStringLiteral("DATA/BASE/")).toStdString(),
                                                  servalo::dictionary::AllTableDefinitions(), &error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 1;
  }
  {
    QFile f(root + QStringLiteral("system/form/Kunden.FR1"));
    if (!f.open(QIODevice::WriteOnly) || f.write(DefaultFormBytes(QStringLiteral("Kunden.FR1"))) <= 0) return 1;
  }
  if (!Seed(customers)) return 1;
  RegisterPrintFormClasses();
  TQRStandardPreview::Install();

  // The report side: "Anzeigen" until the window has made its last page.
  TKdAusgabe dialog;
  dialog.show();
  TZRQuickRep* rep = dialog.Finder()->Report();
  if (!rep) {
    std::fprintf(stderr, "Kunden.FR1 nicht geladen\n");
    return 1;
  }
  double engine = 0;
  int pages = 0;
  auto t0 = std::chrono::steady_clock::now();
  TQRStandardPreview::OnShown() = [&](TQRStandardPreview* w) {
    QObject::connect(w, &TQRStandardPreview::GenerationFinished, w, [&, w] {
      engine = Since(t0);
      pages = w->PagePrinter()->PageCount();
      QTimer::singleShot(0, w, [w] { w->close(); });
    });
  };
  t0 = std::chrono::steady_clock::now();
  dialog.PreviewButton->click();

  // The plain side: the same detail fields at the same places, page by page.
  std::vector<TFieldPlace> places;
  double bandHeight = 0;
  for (TQRCustomBand* band : rep->Bands()) {
    if (band->BandType() != rbDetail) continue;
    bandHeight = band->HeightUnits();
    for (TQRPrintable* p : band->Printables())
      if (auto* db = qobject_cast<TZRDBLabel*>(p))
        places.push_back({db->VAFieldName(),
                          QRectF(db->LeftUnits(), db->TopUnits(), db->WidthUnits(), db->HeightUnits()),
                          db->PrintFont(), Qt::AlignLeft | Qt::AlignVCenter});
  }
  const double top = rep->TopMargin(), bottom = rep->PaperLength() - rep->BottomMargin(), left = rep->LeftMargin();
  std::vector<QPicture> pictures;
  int records = 0;
  t0 = std::chrono::steady_clock::now();
  {
    TForm_Controll fc;
    TVAccess a;
    if (!fc.OpenTable(3, &a)) return 1;
    a.SetIndexNumber(0);
    const double k = 96.0 / 254.0;
    QPainter painter;
    double y = bottom;
    for (int status = a.GetFirst(); status == 0; status = a.GetNext()) {
      if (y + bandHeight > bottom) {
        if (painter.isActive()) painter.end();
        pictures.emplace_back();
        painter.begin(&pictures.back());
        y = top;
      }
      for (const TFieldPlace& f : places) {
        painter.setFont(f.Font);
        const QRectF r = f.Rect.translated(left, y);
        painter.drawText(QRectF(r.x() * k, r.y() * k, r.width() * k, r.height() * k), f.Flags,
                         a.FieldValue(f.Field).trimmed());
      }
      y += bandHeight;
      ++records;
    }
    if (painter.isActive()) painter.end();
    a.Close();
  }
  const double plain = Since(t0);
  std::printf("customers %d (plain loop read %d), pages: preview %d, plain %d\n", customers, records, pages,
              int(pictures.size()));
  std::printf("preview (Anzeigen until the last page): %.1f ms\nplain GetNext + QPainter loop:          %.1f ms\n"
              "ratio: %.2f (target <= 1.5)\n",
              engine * 1000, plain * 1000, plain > 0 ? engine / plain : 0.0);
  return 0;
}
