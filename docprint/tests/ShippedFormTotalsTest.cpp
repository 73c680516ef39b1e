// The demo root's documents previewed on the shipped document forms through the whole print run
// (binding, band engine, totals, summary and settlement bands): the last pages carry the net,
// the VAT, the gross and, for the final invoice with "VOB Abrechnung", the settlement with the
// amount still to pay. With SERVALO_LOOK_DIR set the pages are also drawn into PNG files there.
#include <QDir>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

#include "BTRVIParams.h"
#include "DemoRoot.h"
#include "DocBandEngine.h"
#include "DocPrintRun.h"
#include "DocTotals.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "LookPages.h"
#include "Messages.h"
#include "SummaryBands.h"
#include "TFakePrinterBackend.h"
#include "TPrinters.h"
#include "TVAccess.h"
#include "ZRGetReport.h"
#include "ZRLabel.h"

namespace {

// An amount as the summary lines print it (the label trims the mask's padding).
QString ShownAmount(double value) { return endbands::Amount(value).trimmed(); }

// One text item of a page: the band that printed it and what it says.
struct TShownText {
  int Page = -1;
  QString Band;
  QString Text;
  double Top = 0;
  double Left = 0;
};

class ShippedFormTotals : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Root = Dir.path() + QStringLiteral("/root");
    ASSERT_TRUE(MakeDemoRoot(Root));
    BTRVI::UserDataDir = Root + QStringLiteral("/user/");
    ASSERT_TRUE(QDir().mkpath(BTRVI::UserDataDir));
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      return int(mrNo);  // "Werte verbuchen?": a preview never asks, but no is the safe answer
    });
    TFakePrinterBackend* printers = TFakePrinterBackend::Install();
    printers->AddStandardPrinters();
    printers->SetDefault(QStringLiteral("Laser"));
    Handlers = DefaultDocPrintHandlers();
    Hooks = DocTotalsHooks();
    RegisterDocBandEngine();
    RegisterDocTotals();
    RegisterDocEndBands();
  }
  void TearDown() override {
    TDocBandEngine::SetEndStagesFactory({});
    DefaultDocPrintHandlers() = Handlers;
    DocTotalsHooks() = Hooks;
    TPrinters::SetBackend(nullptr);
    Messages::SetHook(nullptr);
    BTRVI::ResetToInitialValues();
  }

  // Previews the project's document of the given kind on its shipped form; `prepare` ticks the
  // options. Collects every text of every page and the header amounts the totals wrote.
  void Preview(const QString& project, const QString& type, int part,
               const std::function<void(TDocPrintRun&)>& prepare = {}) {
    TForm_Controll fc;
    FormControll = &fc;
    TVAccess head;
    ASSERT_TRUE(fc.OpenTable(17, &head));
    head.SetIndexNumber(6);
    head.ClearBuffer();
    head.SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
    ASSERT_EQ(head.GetEqual(), 0);

    TZRGetReport finder;
    TDocPrintRun run(&finder);
    run.FormCreate();
    run.PrepareDocument(head.Position(), type, 0, part);
    run.ShowSteps();
    if (prepare) prepare(run);
    // The header amounts as the totals write them, before the preview reads the head again.
    auto compute = run.Handlers.ComputeDocumentTotals;
    ASSERT_TRUE(compute);
    run.Handlers.ComputeDocumentTotals = [this, compute](TDocPrintRun& r, report::TQRCustomBand* band, bool& print) {
      compute(r, band, print);
      for (const char* f : {"Summe01", "Summe06", "Summe07", "Summe08", "Summe09", "MwSt"})
        Head[QLatin1String(f)] = endbands::Number(r.DBFKT, QLatin1String(f));
    };
    ASSERT_TRUE(run.PreviewClick());
    ASSERT_TRUE(run.DesignedReport);
    FormCaption = run.FormHost->StringProp("Caption");
    const report::TPageStore& pages = run.DesignedReport->PageStore();
    PageCount = pages.PageCount();
    for (int i = 0; i < pages.PageCount(); ++i)
      for (const report::TPageItem& item : pages.Page(i).Items)
        if (!item.Text.trimmed().isEmpty())
          Texts.push_back({i, item.Band, item.Text.trimmed(), item.Rect.top(), item.Rect.left()});
    WriteLookPages(pages, QStringLiteral("%1-%2").arg(type, project));
    run.DesignedReport = nullptr;
    FormControll = nullptr;
  }

  // The texts a band printed, in print order.
  QStringList BandTexts(const QString& band) const {
    QStringList out;
    for (const TShownText& t : Texts)
      if (t.Band == band) out << t.Text;
    return out;
  }
  // The page a band printed on (the last, when it printed on several); -1 when it never printed.
  int PageOf(const QString& band) const {
    int page = -1;
    for (const TShownText& t : Texts)
      if (t.Band == band) page = t.Page;
    return page;
  }

  QTemporaryDir Dir;
  QString Root;
  QStringList Shown;
  TDocPrintHandlers Handlers;
  TDocTotalsHooks Hooks;
  QString FormCaption;
  int PageCount = 0;
  std::vector<TShownText> Texts;
  std::map<QString, double> Head;
};

TEST_F(ShippedFormTotals, InvoiceR1100EndsWithNetVatGrossAndTerms) {
  Preview(QStringLiteral("1100"), QStringLiteral("Rechnung"), 0, [](TDocPrintRun& run) {
    run.SkontoTexts = {QStringLiteral("Zahlbar innerhalb von 14 Tagen ohne Abzug.")};
    run.SkontoSelection = 0x8000;
  });
  EXPECT_EQ(FormCaption, QStringLiteral("Rechnung"));  // the shipped invoice form
  ASSERT_GT(PageCount, 0);
  const double net = Head[QStringLiteral("Summe01")], vat = Head[QStringLiteral("Summe06")];
  const double gross = Head[QStringLiteral("Summe07")];
  ASSERT_GT(net, 0);
  EXPECT_NEAR(vat, TForm_Controll::Round2(net * 0.19), 0.005);
  EXPECT_NEAR(gross, net + vat, 0.005);

  // Net, VAT and gross stand on the document's last page, in this order, with their amounts.
  const QString amountNet = ShownAmount(net), amountVat = ShownAmount(vat);
  const QString amountGross = ShownAmount(gross);
  EXPECT_EQ(BandTexts(QStringLiteral("NettoSummary")), (QStringList{"Nettobetrag", amountNet}));
  EXPECT_EQ(BandTexts(QStringLiteral("TaxSummary")), (QStringList{"zzgl. MwSt.", "19,00", "%", amountVat}));
  EXPECT_EQ(BandTexts(QStringLiteral("BruttoSummary")), (QStringList{"Gesamtbetrag", amountGross}));
  EXPECT_EQ(BandTexts(QStringLiteral("Skonto")), QStringList{"Zahlbar innerhalb von 14 Tagen ohne Abzug."});
  for (const char* band : {"NettoSummary", "TaxSummary", "BruttoSummary", "Skonto"})
    EXPECT_EQ(PageOf(QLatin1String(band)), PageCount - 1) << band;
  double previous = -1;
  for (const char* band : {"NettoSummary", "TaxSummary", "BruttoSummary", "Skonto"}) {
    for (const TShownText& t : Texts)
      if (t.Band == QLatin1String(band)) {
        EXPECT_GT(t.Top, previous) << band;
        previous = t.Top;
        break;
      }
  }
  // Lines whose amounts are 0 stay out: no discount, no payments, no reduced rate.
  for (const char* band : {"DiscountSummary", "PartSummary", "BillSummary", "TaxSummary7", "NettoSummaryTax",
                           "SaveSummary", "NettoSubstract"})
    EXPECT_EQ(PageOf(QLatin1String(band)), -1) << band;
  // The editor's grand-total band stays out of the print.
  EXPECT_EQ(PageOf(QStringLiteral("DocSummary")), -1);
}

TEST_F(ShippedFormTotals, FinalInvoice1002WithSettlementEndsWithTheAmountStillToPay) {
  Preview(QStringLiteral("1002"), QStringLiteral("SchlussRech"), 3,
          [](TDocPrintRun& run) { run.Option(QStringLiteral("Abrechn")).Checked = true; });
  EXPECT_EQ(FormCaption, QStringLiteral("Schlussrechnung"));
  ASSERT_GT(PageCount, 0);
  const double gross = Head[QStringLiteral("Summe07")];
  ASSERT_GT(gross, 2190);
  // The summary: gross, the earlier parts and what remains of them.
  EXPECT_EQ(BandTexts(QStringLiteral("BruttoSummary")).value(1), ShownAmount(gross));
  EXPECT_EQ(BandTexts(QStringLiteral("PartSummary")).value(1), ShownAmount(Head[QStringLiteral("Summe08")]));
  EXPECT_EQ(BandTexts(QStringLiteral("BillSummary")).value(1), ShownAmount(Head[QStringLiteral("Summe09")]));
  // The settlement: two earlier part invoices, the two payments, and the amount still to pay
  // (the gross less the payments of 1 190,00 and 1 000,00) on the last page.
  const QStringList bills = BandTexts(QStringLiteral("AbrBill"));
  EXPECT_EQ(bills.count(QStringLiteral("Teilrechnung")), 2) << bills.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(bills.contains(QStringLiteral("1.")) && bills.contains(QStringLiteral("2.")));
  EXPECT_TRUE(BandTexts(QStringLiteral("AbrPayment")).contains(QStringLiteral("1.190,00")));
  EXPECT_TRUE(BandTexts(QStringLiteral("AbrPayment")).contains(QStringLiteral("1.000,00")));
  EXPECT_TRUE(BandTexts(QStringLiteral("AbrPaySummary")).contains(QStringLiteral("2.190,00")));
  const QStringList end = BandTexts(QStringLiteral("AbrEndSummary"));
  EXPECT_TRUE(end.contains(QStringLiteral("Noch zu zahlen")));
  EXPECT_TRUE(end.contains(ShownAmount(TForm_Controll::Round2(gross - 2190))))
      << end.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(PageOf(QStringLiteral("AbrEndSummary")), PageCount - 1);
  EXPECT_LE(PageOf(QStringLiteral("BruttoSummary")), PageOf(QStringLiteral("AbrHead")));
  // The settlement lists no column heads of the positions.
  EXPECT_LT(PageOf(QStringLiteral("PosHeader")), PageOf(QStringLiteral("AbrHead")));
}

}  // namespace
