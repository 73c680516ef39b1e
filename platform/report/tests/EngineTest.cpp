// The band engine, checked in its page store: band order, footers by option, bands added while
// the data loop runs, rich text over pages, page breaks, barcodes and the PDF output.
#include <map>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

#include "QuickRep.h"
#include "TFakePrinterBackend.h"
#include "TPdfPrinter.h"
#include "TPrinters.h"

using namespace report;

namespace {

class TReportFixture {
 public:
  TReportFixture() {
    RegisterEngineClasses();
    Rep = Make<TQuickRep>("TQuickRep", nullptr);
    Rep->SetFloatListProp("Page.Values", {100, 2970, 100, 2100, 100, 100, 0});
  }

  template <class T>
  T* Make(const char* cls, TStreamComponent* parent) {
    auto* c = qobject_cast<T*>(TFormClassRegistry::Create(cls));
    c->setParent(&Host);
    (parent ? parent : static_cast<TStreamComponent*>(&Host))->InsertChild(c);
    return c;
  }
  TQRBand* Band(const QString& hint, TQRBandType type, double height) {
    auto* b = Make<TQRBand>("TQRBand", Rep);
    b->SetStringProp("Hint", hint);
    b->SetBandType(type);
    b->SetGeometryUnits(0, 0, 1900, height);
    return b;
  }
  TQRLabel* Label(TQRCustomBand* band, const QString& caption, double top = 0) {
    auto* l = Make<TQRLabel>("TQRLabel", band);
    l->SetCaption(caption);
    l->SetGeometryUnits(0, top, 800, 45);
    return l;
  }
  // Band identifiers of the text items of a page, one entry per band run.
  QStringList BandsOf(int page) const {
    QStringList out;
    for (const TPageItem& item : Rep->PageStore().Page(page).Items)
      if (out.isEmpty() || out.back() != item.Band) out << item.Band;
    return out;
  }

  TStreamComponent Host;
  TQuickRep* Rep;
};

}  // namespace

TEST(ReportEngineTest, CodedReportOverRecords) {
  const struct {
    const char* Case;
    int Options;
    bool FooterOnLastPage;
    bool HeaderOnFirstPage;
  } cases[] = {
      {"no options", 0, false, false},
      {"FirstPageHeader", FirstPageHeader, false, true},
      {"LastPageFooter", FirstPageHeader | LastPageFooter, true, true},
      {"onlyLastPageFooter", onlyLastPageFooter, true, false},
      {"onlyFirstPageFooter", onlyFirstPageFooter, true, false},
      {"Compression", Compression, false, false},
  };
  for (const auto& c : cases) {
    TReportFixture f;
    f.Rep->SetOptions(c.Options);
    f.Label(f.Band(QStringLiteral("PageHeader"), rbPageHeader, 100), QStringLiteral("Kopf"));
    f.Label(f.Band(QStringLiteral("Titel"), rbTitle, 100), QStringLiteral("Kundenliste"));
    f.Label(f.Band(QStringLiteral("PosHeader"), rbColumnHeader, 50), QStringLiteral("Konto"));
    TQRBand* detail = f.Band(QStringLiteral("DetailBand"), rbDetail, 60);
    TQRLabel* line = f.Label(detail, QString());
    f.Label(f.Band(QStringLiteral("PageFooter"), rbPageFooter, 80), QStringLiteral("Fuß"));
    f.Label(f.Band(QStringLiteral("Summe"), rbSummary, 60), QStringLiteral("Ende"));
    TQRBand* extra = nullptr;
    int record = 0;
    f.Rep->OnNeedData = [&](TQuickRep* rep, bool& more) {
      more = record < 120;
      if (!more) return;
      ++record;
      if (record == 50) {  // a band added here prints in this round
        extra = f.Band(QStringLiteral("Stückliste"), rbDetail, 60);
        f.Label(extra, QStringLiteral("Extra"));
      }
      if (record == 51 && extra) rep->RemoveBand(extra);
    };
    line->OnPrint = [&](TQRPrintable*, QString& text) { text = QStringLiteral("Zeile %1").arg(record); };
    ASSERT_TRUE(f.Rep->Prepare()) << c.Case;
    const TPageStore& pages = f.Rep->PageStore();
    ASSERT_GE(pages.PageCount(), 3) << c.Case;
    const int last = pages.PageCount() - 1;

    // Page 1: header only with FirstPageHeader, then title and column header, then details.
    QStringList first = f.BandsOf(0);
    if (c.HeaderOnFirstPage) { EXPECT_EQ(first.takeFirst(), QStringLiteral("PageHeader")) << c.Case; }
    EXPECT_EQ(first.mid(0, 3), (QStringList{"Titel", "PosHeader", "DetailBand"})) << c.Case;
    // Later pages: header, column header, details; every page but the last has its footer.
    EXPECT_EQ(f.BandsOf(1).mid(0, 3), (QStringList{"PageHeader", "PosHeader", "DetailBand"})) << c.Case;
    for (int p = 0; p < last; ++p) EXPECT_EQ(f.BandsOf(p).back(), QStringLiteral("PageFooter")) << c.Case << p;
    EXPECT_EQ(f.BandsOf(last).contains(QStringLiteral("PageFooter")), c.FooterOnLastPage) << c.Case;
    EXPECT_TRUE(f.BandsOf(last).contains(QStringLiteral("Summe"))) << c.Case;

    // Every record printed once, in order; record 50 with its added band right after it.
    QStringList texts;
    for (int p = 0; p <= last; ++p) texts << pages.Texts(p);
    EXPECT_EQ(texts.filter(QStringLiteral("Zeile ")).size(), 120) << c.Case;
    const int at50 = int(texts.indexOf(QStringLiteral("Zeile 50")));
    ASSERT_GE(at50, 0);
    EXPECT_EQ(texts.value(at50 + 1), QStringLiteral("Extra")) << c.Case;
    EXPECT_EQ(texts.count(QStringLiteral("Extra")), 1) << c.Case;
    EXPECT_EQ(texts.indexOf(QStringLiteral("Zeile 120")) < texts.indexOf(QStringLiteral("Ende")), true);
    // Nothing prints below the footer's top.
    for (int p = 0; p <= last; ++p)
      for (const TPageItem& item : pages.Page(p).Items)
        if (item.Band == QLatin1String("DetailBand")) {
          EXPECT_LE(item.Rect.bottom(), 2970 - 100 - 80 + 0.5) << c.Case << " page " << p;
        }
  }
}

TEST(ReportEngineTest, DataLoopRules) {
  {  // no handler: the details print once
    TReportFixture f;
    f.Label(f.Band(QStringLiteral("DetailBand"), rbDetail, 60), QStringLiteral("einmal"));
    ASSERT_TRUE(f.Rep->Prepare());
    EXPECT_EQ(f.Rep->PageStore().PageCount(), 1);
    EXPECT_EQ(f.Rep->PageStore().Texts(0), QStringList{"einmal"});
  }
  {  // more is preset true before the first call and false before later ones
    TReportFixture f;
    f.Label(f.Band(QStringLiteral("DetailBand"), rbDetail, 60), QStringLiteral("x"));
    std::vector<bool> presets;
    f.Rep->OnNeedData = [&](TQuickRep*, bool& more) {
      presets.push_back(more);
      more = presets.size() < 3;
    };
    ASSERT_TRUE(f.Rep->Prepare());
    EXPECT_EQ(presets, (std::vector<bool>{true, false, false}));
    EXPECT_EQ(f.Rep->PageStore().Texts(0).size(), 2);
  }
  {  // no detail and PrintIfEmpty off: no page; BeforePrint may cancel
    TReportFixture f;
    f.Rep->SetBoolProp("PrintIfEmpty", false);
    f.Label(f.Band(QStringLiteral("Titel"), rbTitle, 60), QStringLiteral("Titel"));
    f.Rep->OnNeedData = [](TQuickRep*, bool& more) { more = false; };
    ASSERT_TRUE(f.Rep->Prepare());
    EXPECT_EQ(f.Rep->PageStore().PageCount(), 0);
    f.Rep->SetBoolProp("PrintIfEmpty", true);
    ASSERT_TRUE(f.Rep->Prepare());
    EXPECT_EQ(f.Rep->PageStore().PageCount(), 1);
    f.Rep->BeforePrint = [](TQuickRep*, bool& print) { print = false; };
    EXPECT_FALSE(f.Rep->Prepare());
  }
  {  // the last-page flag is set before the last page ends; qrsFF starts a new page
    TReportFixture f;
    TQRBand* detail = f.Band(QStringLiteral("DetailBand"), rbDetail, 60);
    f.Label(detail, QStringLiteral("x"));
    auto* ff = f.Make<TQRSysData>("TQRSysData", detail);
    ff->SetIdentProp("Data", "qrsFF");
    f.Band(QStringLiteral("PageFooter"), rbPageFooter, 50);
    int n = 0;
    std::vector<bool> lastFlags;
    f.Rep->OnNeedData = [&](TQuickRep*, bool& more) { more = ++n <= 3; };
    f.Rep->OnEndPage = [&](TQuickRep* r) { lastFlags.push_back(r->IsLastPage()); };
    ASSERT_TRUE(f.Rep->Prepare());
    EXPECT_EQ(f.Rep->PageStore().PageCount(), 3);
    EXPECT_EQ(lastFlags, (std::vector<bool>{false, false, true}));
  }
}

TEST(ReportEngineTest, NettoSummaryKeepsItsReserve) {
  // Body ends at 2970 - 100 - 50 (footer) = 2820; the limit is 350 above it.
  for (const auto& [fill, expectPages] : {std::pair{2820.0 - 300 - 100, 2}, std::pair{2820.0 - 400 - 100, 1}}) {
    TReportFixture f;
    f.Band(QStringLiteral("PageFooter"), rbPageFooter, 50);
    f.Band(QStringLiteral("Fill"), rbTitle, fill);  // print position after it: 100 + fill
    f.Label(f.Band(QStringLiteral("NettoSummary"), rbSummary, 40), QStringLiteral("Netto"));
    ASSERT_TRUE(f.Rep->Prepare());
    EXPECT_EQ(f.Rep->PageStore().PageCount(), expectPages) << fill;
  }
}

TEST(ReportEngineTest, PageHeadsAndFeetAskTheirBeforePrint) {
  TReportFixture f;
  f.Rep->SetOptions(FirstPageHeader | LastPageFooter);
  TQRBand* head = f.Band(QStringLiteral("PageHeader"), rbPageHeader, 100);
  TQRLabel* headText = f.Label(head, QStringLiteral("Kopf"));
  TQRBand* foot = f.Band(QStringLiteral("PageFooter"), rbPageFooter, 80);
  f.Label(foot, QStringLiteral("Fuß"));
  f.Label(f.Band(QStringLiteral("DetailBand"), rbDetail, 60), QStringLiteral("Zeile"));
  std::map<int, int> headCalls;
  head->BeforePrint = [&](TQRCustomBand*, bool& print) {
    ++headCalls[f.Rep->PageNumber()];
    EXPECT_TRUE(print);  // preset true
    headText->SetCaption(QStringLiteral("Kopf %1").arg(f.Rep->PageNumber()));
  };
  std::vector<std::pair<int, bool>> footAfter;
  foot->BeforePrint = [&](TQRCustomBand*, bool& print) { print = f.Rep->PageNumber() != 2; };
  foot->AfterPrint = [&](TQRCustomBand*, bool printed) { footAfter.emplace_back(f.Rep->PageNumber(), printed); };
  int n = 0;
  f.Rep->OnNeedData = [&](TQuickRep*, bool& more) { more = ++n <= 100; };
  ASSERT_TRUE(f.Rep->Prepare());
  const TPageStore& pages = f.Rep->PageStore();
  ASSERT_EQ(pages.PageCount(), 3);
  // The head's handler runs once per page, before the head prints.
  EXPECT_EQ(headCalls, (std::map<int, int>{{1, 1}, {2, 1}, {3, 1}}));
  for (int p = 0; p < 3; ++p) EXPECT_EQ(pages.Texts(p).value(0), QStringLiteral("Kopf %1").arg(p + 1)) << p;
  // A foot its handler hides leaves no trace on that page; the others print.
  EXPECT_TRUE(pages.Texts(0).contains(QStringLiteral("Fuß")));
  EXPECT_FALSE(pages.Texts(1).contains(QStringLiteral("Fuß")));
  EXPECT_FALSE(f.BandsOf(1).contains(QStringLiteral("PageFooter")));
  EXPECT_TRUE(pages.Texts(2).contains(QStringLiteral("Fuß")));
  EXPECT_EQ(footAfter, (std::vector<std::pair<int, bool>>{{1, true}, {2, false}, {3, true}}));
  // The hidden foot keeps its space: page 2 holds as many lines as page 1.
  EXPECT_EQ(pages.Texts(1).count(QStringLiteral("Zeile")), pages.Texts(0).count(QStringLiteral("Zeile")));
}

TEST(ReportEngineTest, RichTextGoesOnOverPages) {
  TReportFixture f;
  f.Band(QStringLiteral("PageFooter"), rbPageFooter, 100);
  TQRBand* band = f.Band(QStringLiteral("Langtext"), rbDetail, 50);
  auto* rich = f.Make<TQRCustomRichText>("TQRRichText", band);
  rich->SetGeometryUnits(0, 0, 1800, 50);
  QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 ";
  for (int i = 1; i <= 180; ++i) rtf += "Zeile " + QByteArray::number(i) + "\\par ";
  rtf += "}";
  rich->SetRichBytes(rtf);
  int forced = 0;
  band->OnNewPageForced = [&](TQRCustomBand*) { ++forced; };
  ASSERT_TRUE(f.Rep->Prepare());
  const TPageStore& pages = f.Rep->PageStore();
  EXPECT_EQ(pages.PageCount(), 3);
  EXPECT_EQ(forced, 2);
  double shown = 0;
  for (int p = 0; p < pages.PageCount(); ++p) {
    int richItems = 0;
    for (const TPageItem& item : pages.Page(p).Items)
      if (item.Kind == TPageItemKind::RichText) {
        ++richItems;
        EXPECT_NEAR(item.DocumentTop, shown, 0.01);  // each page goes on where the last stopped
        shown += item.Rect.height() * 96.0 / 254.0;
        EXPECT_LE(item.Rect.bottom(), 2970 - 100 - 100 + 0.5);
      }
    EXPECT_EQ(richItems, 1) << p;
  }

}

// The page-feed mark: the rest goes to a new page when BeforePrintFF leaves the feed on, follows
// on the same page when it is turned off (nothing the user wrote is lost), and while
// PageFeedPending is set the text prints whole with its marks blanked and no feed.
TEST(ReportEngineTest, PageFeedMarkSplitsDefersOrBlanks) {
  struct TCase {
    const char* Text;
    bool Feed;
    int Pending;
    std::vector<QStringList> Pages;  // rich-text items per page
    bool Asked;
  };
  const TCase cases[] = {
      {"A^FFB", true, 0, {{"A"}, {"B"}}, true},
      {"A^FFB", false, 0, {{"A", "B"}}, true},
      {"A^FFB", true, 1, {{"A   B"}}, false},
      {"A^FF", true, 0, {{"A"}, {}}, true},
      {"A^FFB^FFC", true, 0, {{"A"}, {"B^FFC"}}, true},
      {"A^FFB^FFC", false, 0, {{"A", "B^FFC"}}, true},
      {"ohne Marke", true, 1, {{"ohne Marke"}}, false},
  };
  for (const TCase& c : cases) {
    TReportFixture g;
    TQRBand* b = g.Band(QStringLiteral("Text"), rbDetail, 50);
    auto* r = g.Make<TQRCustomRichText>("TQRRichText", b);
    r->SetGeometryUnits(0, 0, 1800, 50);
    r->SetRichBytes(c.Text);
    bool asked = false;
    b->BeforePrintFF = [&c, &asked](TQRCustomBand*, bool& ff) {
      EXPECT_TRUE(ff);
      asked = true;
      ff = c.Feed;
    };
    g.Rep->PageFeedPending = uint8_t(c.Pending);
    ASSERT_TRUE(g.Rep->Prepare());
    std::vector<QStringList> pages(size_t(g.Rep->PageStore().PageCount()));
    for (int p = 0; p < g.Rep->PageStore().PageCount(); ++p)
      for (const TPageItem& item : g.Rep->PageStore().Page(p).Items)
        if (item.Kind == TPageItemKind::RichText) pages[size_t(p)] << item.Text.trimmed();
    EXPECT_EQ(pages, c.Pages) << c.Text << " feed " << c.Feed << " pending " << c.Pending;
    EXPECT_EQ(asked, c.Asked) << c.Text;
  }
}

TEST(ReportEngineTest, BandAfterRichTextAtThePageFootFollowsOnTheSamePage) {
  // The body ends at 2970 - 100 - 100 (footer) = 2770. A two-line text (one line is about 42
  // units) in a band that itself still fits: with 30 units left it moves whole to the next page,
  // with 55 left its first line stays and the second goes on. Either way the following band must
  // come right below the text on that next page, not on a third one.
  for (const auto& [room, bandHeight] : {std::pair{30.0, 20.0}, std::pair{55.0, 50.0}}) {
    TReportFixture f;
    f.Band(QStringLiteral("PageFooter"), rbPageFooter, 100);
    f.Band(QStringLiteral("Fill"), rbTitle, 2770 - room - 100);
    TQRBand* band = f.Band(QStringLiteral("Langtext"), rbDetail, bandHeight);
    auto* rich = f.Make<TQRCustomRichText>("TQRRichText", band);
    rich->SetGeometryUnits(0, 0, 1800, bandHeight);
    rich->SetRichBytes("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Erste Zeile\\par Zweite Zeile}");
    f.Label(f.Band(QStringLiteral("Nach"), rbDetail, 45), QStringLiteral("Folgeposition"));
    ASSERT_TRUE(f.Rep->Prepare());
    const TPageStore& pages = f.Rep->PageStore();
    ASSERT_EQ(pages.PageCount(), 2) << room;
    double richBottom = -1;
    for (const TPageItem& item : pages.Page(1).Items)
      if (item.Kind == TPageItemKind::RichText) richBottom = item.Rect.bottom();
    ASSERT_GT(richBottom, 0) << room;
    EXPECT_LT(richBottom, 400) << room;  // the text goes on at the top of the page
    bool follows = false;
    for (const TPageItem& item : pages.Page(1).Items)
      if (item.Band == QLatin1String("Nach")) {
        follows = true;
        EXPECT_NEAR(item.Rect.top(), richBottom, 1.0) << room;
      }
    EXPECT_TRUE(follows) << room;
    EXPECT_EQ(f.BandsOf(0).count(QStringLiteral("Nach")), 0) << room;
  }
}

TEST(ReportEngineTest, GeometryFontsAndBarcodes) {
  TReportFixture f;
  TQRBand* band = f.Band(QStringLiteral("DetailBand"), rbDetail, 300);
  TQRLabel* label = f.Label(band, QStringLiteral("A"));
  // Pixels at the report's zoom, unless Size.Values is present.
  label->Props().Remove("Size.Values");
  label->SetIntProp("Left", 96);
  EXPECT_NEAR(label->LeftUnits(), 254, 1e-9);
  f.Rep->SetIntProp("Zoom", 200);
  EXPECT_NEAR(label->LeftUnits(), 127, 1e-9);
  label->SetGeometryUnits(50, 10, 500, 45);
  EXPECT_NEAR(label->LeftUnits(), 50, 1e-9);
  EXPECT_EQ(label->IntProp("Width"), std::lround(500 * 96 * 2.0 / 254));
  // Pixel placements (document data) at the zoom: the units follow, the other sides stay.
  label->SetTopPixels(48);
  label->SetHeightPixels(96);
  EXPECT_NEAR(label->TopUnits(), 63.5, 1e-9);
  EXPECT_NEAR(label->HeightUnits(), 127, 1e-9);
  EXPECT_NEAR(label->LeftUnits(), 50, 1e-9);
  EXPECT_EQ(label->IntProp("Top"), 48);
  band->SetHeightPixels(96);
  EXPECT_NEAR(band->HeightUnits(), 127, 1e-9);
  label->SetGeometryUnits(50, 10, 500, 45);
  f.Rep->SetIntProp("Zoom", 100);
  label->SetBoolProp("ParentFont", false);
  label->SetStringProp("Font.Name", QStringLiteral("Times New Roman"));
  EXPECT_EQ(label->PrintFont().family(), QStringLiteral("Liberation Serif"));

  auto* ean = f.Make<TQRAsBarcode>("TQRAsBarcode", band);
  ean->SetIdentProp("Typ", "bcCodeEAN13");
  ean->SetStringProp("Text", QStringLiteral("4006381333931"));
  ean->SetGeometryUnits(0, 60, 400, 200);
  auto* refused = f.Make<TQRAsBarcode>("TQRAsBarcode", band);
  refused->SetIdentProp("Typ", "bcCodeEAN13");
  refused->SetStringProp("Text", QStringLiteral("ABC"));
  refused->SetGeometryUnits(500, 60, 400, 200);
  ASSERT_TRUE(f.Rep->Prepare());
  int barItems = 0;
  for (const TPageItem& item : f.Rep->PageStore().Page(0).Items)
    if (item.Kind == TPageItemKind::Bars) {
      ++barItems;
      EXPECT_EQ(item.Text, QStringLiteral("4006381333931"));
      EXPECT_GT(item.Bars.size(), 20u);
      for (const QRectF& bar : item.Bars) EXPECT_TRUE(item.Rect.adjusted(-0.5, -0.5, 0.5, 0.5).contains(bar));
    }
  EXPECT_EQ(barItems, 1);  // the refused text prints no bars
  for (int t = 0; t < 23; ++t) EXPECT_EQ(BarcodeTypeIndex(BarcodeTypeName(t)), t);
  std::vector<QRectF> bars;
  EXPECT_TRUE(EncodeBarcode(BarcodeTypeIndex("bcCode39"), QStringLiteral("ABC123"), true, QRectF(0, 0, 500, 100), &bars));

  QTemporaryDir dir;
  QString error;
  const QString pdf = dir.filePath(QStringLiteral("liste.pdf"));
  ASSERT_TRUE(f.Rep->ExportToPdf(pdf, &error)) << error.toStdString();
  QFile file(pdf);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_TRUE(file.read(5) == "%PDF-");
}

TEST(ReportEngineTest, PrintsThroughThePrinterLayer) {
  TFakePrinterBackend* fake = TFakePrinterBackend::Install();
  TReportFixture f;
  f.Label(f.Band(QStringLiteral("DetailBand"), rbDetail, 60), QStringLiteral("x"));
  QString error;
  // No printer at all: a message, never a silent success.
  EXPECT_FALSE(f.Rep->Print(&error));
  EXPECT_EQ(error, QStringLiteral("Es ist kein Drucker eingerichtet."));

  fake->AddStandardPrinters();
  TPrinters::RefreshPrinters();
  f.Rep->SetIntProp("PrinterSettings.Copies", 2);
  f.Rep->SetIdentProp("PrinterSettings.OutputBin", "Manual");
  ASSERT_TRUE(f.Rep->Print(&error)) << error.toStdString();
  ASSERT_FALSE(fake->Jobs.isEmpty());
  EXPECT_EQ(fake->Jobs.back().Copies, 2);
  EXPECT_FALSE(fake->Jobs.back().MediaSource.isEmpty());
  EXPECT_FALSE(f.Rep->QRPrinter().PrinterSettingsError);
  // A bin the printer lacks: printed on its default, and the flag is set.
  f.Rep->SetIdentProp("PrinterSettings.OutputBin", "Cassette");
  ASSERT_TRUE(f.Rep->Print(&error));
  EXPECT_TRUE(f.Rep->QRPrinter().PrinterSettingsError);
  TPrinters::SetBackend(nullptr);
}

// Pages of a PDF as QPdfWriter writes them (one page object each).
static int PdfPageCount(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QByteArray bytes = file.readAll();
  int count = 0;
  for (qsizetype at = bytes.indexOf("/Type /Page"); at >= 0; at = bytes.indexOf("/Type /Page", at + 1))
    if (bytes.mid(at + 11, 1) != "s") ++count;
  return count;
}

TEST(ReportEngineTest, PrintsToThePdfPrinterByPageRange) {
  auto fake = std::make_unique<TFakePrinterBackend>();
  TFakePrinterBackend* system = fake.get();
  system->AddStandardPrinters();
  system->SetDefault(QStringLiteral("Laser"));
  TPrinters::SetBackend(std::make_unique<TPdfPrinter>(std::move(fake)));
  QTemporaryDir dir;
  QStringList reports;
  TPdfPrinter::TEnvironment env;
  env.Folder = [&dir] { return dir.filePath(QStringLiteral("PDF/")); };
  env.Report = [&reports](const QString& text) { reports << text; };
  TPdfPrinter::SetEnvironment(env);

  TReportFixture f;
  TQRLabel* line = f.Label(f.Band(QStringLiteral("DetailBand"), rbDetail, 2000), QString());  // one per page
  int record = 0;
  f.Rep->OnNeedData = [&](TQuickRep*, bool& more) {
    more = record < 4;
    if (more) ++record;
  };
  line->OnPrint = [&](TQRPrintable*, QString& text) { text = QStringLiteral("Seite %1").arg(record); };
  f.Rep->SetStringProp("ReportTitle", QStringLiteral("Rechnung_1100_R-1100"));
  f.Rep->SetIntProp("PrinterSettings.PrinterIndex", TPrinters::IndexOf(QStringLiteral("PDF-Datei")));
  f.Rep->SetIntProp("PrinterSettings.FirstPage", 2);
  f.Rep->SetIntProp("PrinterSettings.LastPage", 3);
  f.Rep->SetIntProp("PrinterSettings.FirstPageOutputBin", 1);  // bins mean nothing to a file

  QString error;
  ASSERT_TRUE(f.Rep->Print(&error)) << error.toStdString();
  ASSERT_EQ(f.Rep->PageStore().PageCount(), 4);
  const QString path = dir.filePath(QStringLiteral("PDF/Rechnung_1100_R-1100.pdf"));
  EXPECT_EQ(PdfPageCount(path), 2);
  EXPECT_EQ(reports, QStringList{QStringLiteral("Das Dokument wurde gespeichert:\r") + QDir::toNativeSeparators(path)});
  EXPECT_TRUE(system->Jobs.isEmpty());
  EXPECT_FALSE(f.Rep->QRPrinter().PrinterSettingsError);

  // Again, all pages: a file of its own beside the first.
  f.Rep->SetIntProp("PrinterSettings.FirstPage", 0);
  f.Rep->SetIntProp("PrinterSettings.LastPage", 0);
  record = 0;
  ASSERT_TRUE(f.Rep->Print(&error)) << error.toStdString();
  EXPECT_EQ(PdfPageCount(path), 2);
  EXPECT_EQ(PdfPageCount(dir.filePath(QStringLiteral("PDF/Rechnung_1100_R-1100 (2).pdf"))), 4);

  // A handler in place of the printer layer: a job naming the PDF printer is still filed, a job
  // for the current printer goes to the handler even when the PDF printer is the current one.
  int handled = 0;
  TQRPrinter::SetPrintPdfHandler([&handled](const QString&, const TQRPrintJob&, bool*, QString*) { return ++handled > 0; });
  record = 0;
  ASSERT_TRUE(f.Rep->Print(&error));
  EXPECT_EQ(handled, 0);
  EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("PDF/Rechnung_1100_R-1100 (3).pdf"))));
  ASSERT_TRUE(TPrinters::SetCurrentPrinter(QStringLiteral("PDF-Datei")));
  f.Rep->SetIntProp("PrinterSettings.PrinterIndex", -1);
  record = 0;
  ASSERT_TRUE(f.Rep->Print(&error));
  TQRPrinter::SetPrintPdfHandler({});
  EXPECT_EQ(handled, 1);
  EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("PDF/Rechnung_1100_R-1100 (4).pdf"))));

  // The system printer is not affected.
  f.Rep->SetIntProp("PrinterSettings.PrinterIndex", TPrinters::IndexOf(QStringLiteral("Laser")));
  record = 0;
  ASSERT_TRUE(f.Rep->Print(&error)) << error.toStdString();
  EXPECT_EQ(system->Jobs.size(), 1);
  TPdfPrinter::SetEnvironment({});
  TPrinters::SetBackend(nullptr);
}

TEST(ReportEngineTest, PageFileRoundTripAndDamagedFiles) {
  TReportFixture f;
  TQRBand* band = f.Band(QStringLiteral("DetailBand"), rbDetail, 300);
  f.Label(band, QStringLiteral("Müller & Söhne"));
  auto* shape = f.Make<TQRShape>("TQRShape", band);
  shape->SetGeometryUnits(0, 100, 500, 50);
  auto* rich = f.Make<TQRCustomRichText>("TQRRichText", band);
  rich->SetGeometryUnits(0, 160, 1800, 50);
  rich->SetRichBytes("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Reich\\par zweite}");
  auto* ean = f.Make<TQRAsBarcode>("TQRAsBarcode", band);
  ean->SetIdentProp("Typ", "bcCodeEAN13");
  ean->SetStringProp("Text", QStringLiteral("4006381333931"));
  ean->SetGeometryUnits(1000, 0, 400, 100);
  f.Rep->OnNeedData = [n = 0](TQuickRep*, bool& more) mutable { more = ++n <= 12; };
  ASSERT_TRUE(f.Rep->Prepare());
  const TPageStore& pages = f.Rep->PageStore();
  ASSERT_GT(pages.PageCount(), 1);
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("liste.KZR"));
  QString error;
  ASSERT_TRUE(pages.SaveToFile(path, QStringLiteral("Kundenliste"), &error)) << error.toStdString();
  TPageStore loaded;
  QString title;
  ASSERT_TRUE(loaded.LoadFromFile(path, &title, &error)) << error.toStdString();
  EXPECT_EQ(title, QStringLiteral("Kundenliste"));
  ASSERT_EQ(loaded.PageCount(), pages.PageCount());
  for (int p = 0; p < pages.PageCount(); ++p) {
    EXPECT_EQ(loaded.Texts(p), pages.Texts(p));
    ASSERT_EQ(loaded.Page(p).Items.size(), pages.Page(p).Items.size());
    for (size_t i = 0; i < pages.Page(p).Items.size(); ++i) {
      const TPageItem& a = pages.Page(p).Items[i];
      const TPageItem& b = loaded.Page(p).Items[i];
      EXPECT_EQ(a.Kind, b.Kind);
      EXPECT_EQ(a.Rect, b.Rect);
      EXPECT_EQ(a.Band, b.Band);
      EXPECT_EQ(a.Bars.size(), b.Bars.size());
      if (a.Kind == TPageItemKind::RichText) { EXPECT_EQ(b.Document->toPlainText(), a.Document->toPlainText()); }
    }
  }
  // Damaged and foreign files leave the store as it was.
  QFile in(path);
  ASSERT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray good = in.readAll();
  QByteArray hugeSize = good;
  hugeSize[8] = char(0x7F);  // the unpacked size claims almost 2 GB
  QByteArray flipped = good;
  for (int i = 20; i < flipped.size(); i += 7) flipped[i] = char(flipped[i] ^ 0x5A);
  const QByteArray cases[] = {good.left(good.size() / 2), good.left(6), QByteArray("MZ\x90\0", 4) + good.mid(4),
                              hugeSize, flipped, QByteArray()};
  for (const QByteArray& bytes : cases) {
    QFile out(dir.filePath(QStringLiteral("kaputt.KZR")));
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes);
    out.close();
    EXPECT_FALSE(loaded.LoadFromFile(out.fileName(), &title, &error));
    EXPECT_EQ(error, QStringLiteral("Die Datei ist keine gültige Reportdatei."));
    EXPECT_EQ(loaded.PageCount(), pages.PageCount());
  }
  EXPECT_FALSE(loaded.LoadFromFile(dir.filePath(QStringLiteral("fehlt.KZR")), &title, &error));
  EXPECT_EQ(error, QStringLiteral("File does not exist"));
}
