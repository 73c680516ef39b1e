// The demo root's project 1002 previewed as an offer on the shipped form "Angebot.FDC" through
// the print run's own binding and engine, with sums and compilations for lots and titles: the
// sum lines stand in the pages with their captions, the compilation starts a page of its own and
// lists its rows in order. With SERVALO_LOOK_DIR set the pages are also drawn into PNG files
// there, for a look at them.
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DemoRoot.h"
#include "BTRVIParams.h"
#include "DocBandEngine.h"
#include "DocPrintRun.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "LookPages.h"
#include "Messages.h"
#include "TFakePrinterBackend.h"
#include "TPrinters.h"
#include "TVAccess.h"
#include "ZRGetReport.h"

namespace {

// The texts a band printed on a page, in print order (one entry per text item).
QStringList ShippedBandTexts(const report::TPage& page, const QString& band) {
  QStringList out;
  for (const report::TPageItem& item : page.Items)
    if (item.Band == band && !item.Text.trimmed().isEmpty()) out << item.Text.trimmed();
  return out;
}

TEST(DocBandShippedForm, OfferOfProject1002WithSumsAndCompilations) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = dir.path() + QStringLiteral("/root");
  ASSERT_TRUE(MakeDemoRootWithUserFolder(root));
  QStringList shown;
  Messages::SetHook([&](const TMessageRecord& m) {
    shown << m.Text;
    return int(mrNo);
  });
  TFakePrinterBackend* printers = TFakePrinterBackend::Install();
  printers->AddStandardPrinters();
  printers->SetDefault(QStringLiteral("Laser"));
  const TDocPrintHandlers before = DefaultDocPrintHandlers();
  RegisterDocBandEngine();
  {
    TForm_Controll fc;
    FormControll = &fc;
    TVAccess head;
    ASSERT_TRUE(ReadDemoHead(fc, head, QStringLiteral("1002")));

    TZRGetReport finder;
    TDocPrintRun run(&finder);
    // The totals are not this test's: an empty slot would keep the run from starting.
    run.Handlers.ComputeDocumentTotals = [](TDocPrintRun&, report::TQRCustomBand*, bool&) {};
    run.FormCreate();
    run.PrepareDocument(head.Position(), QStringLiteral("Angebot"), 0, 0);
    run.ShowSteps();
    for (const char* key : {"LosSumme", "TitelSumme", "LosZus", "TitelZus"}) run.Option(QLatin1String(key)).Checked = true;
    ASSERT_TRUE(run.PreviewClick());
    ASSERT_TRUE(run.DesignedReport);
    ASSERT_TRUE(run.FormHost);
    EXPECT_EQ(run.FormHost->StringProp("Caption"), QStringLiteral("Angebot"));  // the shipped offer form
    const report::TPageStore& pages = run.DesignedReport->PageStore();
    ASSERT_GE(pages.PageCount(), 2);

    // The sum lines in print order, over all pages; the compilation's page and rows.
    QStringList sums;
    int lastSumPage = -1, compilationPage = -1;
    QStringList rows;
    for (int i = 0; i < pages.PageCount(); ++i) {
      const report::TPage& page = pages.Page(i);
      for (const report::TPageItem& item : page.Items) {
        if (item.Band == QLatin1String("TitelLosSummary") && item.Text.startsWith(QLatin1String("Summe"))) {
          sums << item.Text.trimmed();
          lastSumPage = i;
        }
        if (item.Band == QLatin1String("ZusHeader") && item.Text.contains(QLatin1String("Zusammenstellung")) &&
            compilationPage < 0)
          compilationPage = i;
      }
      const QStringList row = ShippedBandTexts(page, QStringLiteral("ZusDetail"));
      rows << row;
    }
    EXPECT_EQ(sums, (QStringList{"Summe Titel-Nr.: 1", "Summe Titel-Nr.: 2 (alternativ)", "Summe Los-Nr.: 01",
                                 "Summe Titel-Nr.: 1", "Summe Los-Nr.: 02"}));
    EXPECT_GT(compilationPage, lastSumPage);
    ASSERT_GE(compilationPage, 0);
    EXPECT_EQ(ShippedBandTexts(pages.Page(compilationPage), QStringLiteral("ZusHeader")).value(0),
              QStringLiteral("Los- / Titel - Zusammenstellung"));
    // Lot 01, its titles 1 and 2, lot 02 and its title 1: the numbers stand first in each row.
    QStringList numbers;
    for (const QString& t : rows)
      if (t == QLatin1String("01") || t == QLatin1String("02") || t == QLatin1String("1") || t == QLatin1String("2"))
        numbers << t;
    EXPECT_EQ(numbers, (QStringList{"01", "1", "2", "02", "1"}));
    EXPECT_FALSE(shown.contains(QStringLiteral("Die Los- und Titelsummen des Dokumentendrucks sind noch nicht verfügbar.")));
    EXPECT_FALSE(shown.contains(QStringLiteral("Die Zusammenstellungen des Dokumentendrucks sind noch nicht verfügbar.")));

    WriteLookPages(pages, QStringLiteral("Angebot"));
    run.DesignedReport = nullptr;
    FormControll = nullptr;
  }
  DefaultDocPrintHandlers() = before;
  TPrinters::SetBackend(nullptr);
  Messages::SetHook(nullptr);
  BTRVI::ResetToInitialValues();
}

}  // namespace
