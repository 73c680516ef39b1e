// The carry-over of printed position totals across pages, through the report engine's own run:
// the following-page foot of a page and the following-page head of the next show the totals
// begun on the pages before.
#include <gtest/gtest.h>

#include <cmath>

#include "BandRecorder.h"
#include "ChainFixture.h"
#include "GermanFormat.h"

namespace {

class DocBandCarryOverTest : public TChainFixture {
 protected:
  static constexpr double kTotalLeft = 1500;

  // Page heads and feet carrying "UebSumme" (Summe14 of the head), a position band with its
  // total, and N positions priced 1, 2, 3, ... (quantity 1).
  void BuildForm(int positions) {
    Ctx.Designed->SetOptions(report::onlyLastPageFooter);
    for (const auto& [hint, type] : {std::pair{"PageHeader", report::rbPageHeader},
                                     std::pair{"2.PageHeader", report::rbPageHeader},
                                     std::pair{"PageFooter", report::rbPageFooter},
                                     std::pair{"PageUebFooter", report::rbPageFooter}}) {
      report::TQRCustomBand* band = Band(QLatin1String(hint), type, 100, true);
      // As the form binding hooks them: the carry-over shows or hides as each prints.
      if (QLatin1String(hint) != QLatin1String("PageHeader"))
        band->BeforePrint = [this](report::TQRCustomBand* b, bool& print) { Engine->PageBandBeforePrint(b, print); };
      Label(band, QStringLiteral("UebText"), QStringLiteral("Übertrag"));
      if (QLatin1String(hint) != QLatin1String("PageHeader") && QLatin1String(hint) != QLatin1String("PageFooter")) {
        auto* sum = new TZRDBLabel(FHost.get());
        sum->SetVarName(QStringLiteral("UebSumme"));
        sum->SetVAFieldName(QStringLiteral("SUMME14"));
        sum->SetVAccess(Ctx.T.DBFKT);
        band->InsertChild(sum);
        sum->SetGeometryUnits(kTotalLeft, 5, 300, 40);
      }
    }
    Ctx.Bind.PageFooterHeight = Ctx.Bind.PageUebFooterHeight = 100;
    Ctx.Bind.PositionHeight = 60;
    Position = Band(QStringLiteral("Position"), report::rbDetail, 60);
    auto* total = new TZRDBLabel(FHost.get());
    total->SetVarName(QStringLiteral("PosGesamtpreis"));
    total->SetVAFieldName(QStringLiteral("GESAMT"));
    total->SetVAccess(Ctx.T.DBPOS);
    Position->InsertChild(total);
    total->SetGeometryUnits(kTotalLeft, 5, 300, 40);
    Position->OnNewPageForced = [this](report::TQRCustomBand* b) { Engine->DetailNewPageForced(b); };
    std::vector<int32_t> chain;
    for (int i = 1; i <= positions; ++i) {
      const int32_t p = AddPosition(QString(), QString(), 1);
      SetField(p, "PREIS1", QString::number(i), 20);
      chain.push_back(p);
    }
    Chain(chain);
  }
  // Runs the report; per page the totals of the positions printed on it and the carry-over
  // texts of its foot and head.
  struct TPageFigures {
    double Totals = 0;
    QString Foot, Head;
  };
  std::vector<TPageFigures> Run() {
    TDocBandEngine& e = MakeEngine();
    TBandRecorder rec(e, *Ctx.Designed, {"Position"});
    EXPECT_TRUE(rec.Run());
    std::vector<TPageFigures> pages;
    for (const report::TPage& page : Ctx.Designed->PageStore().Pages()) {
      TPageFigures f;
      for (const report::TPageItem& item : page.Items) {
        // The position band holds only its total; heads and feet their caption and the sum.
        if (item.Kind != report::TPageItemKind::Text || item.Text.trimmed() == QLatin1String("Übertrag")) continue;
        if (item.Band == QLatin1String("Position")) {
          double v = 0;
          GermanFormat::TryStrToFloat(item.Text.trimmed(), v);
          f.Totals += v;
        } else if (item.Band == QLatin1String("PageUebFooter")) {
          f.Foot = item.Text.trimmed();
        } else if (item.Band == QLatin1String("2.PageHeader")) {
          f.Head = item.Text.trimmed();
        }
      }
      pages.push_back(f);
    }
    return pages;
  }
  static double Amount(const QString& text) {
    double v = 0;
    GermanFormat::TryStrToFloat(text, v);
    return v;
  }

  report::TQRCustomBand* Position = nullptr;
};

TEST_F(DocBandCarryOverTest, FootAndNextHeadShowTheTotalsBegunBefore) {
  BuildForm(120);
  const std::vector<TPageFigures> pages = Run();
  ASSERT_EQ(pages.size(), 3u);
  double before = 0;
  for (size_t i = 0; i + 1 < pages.size(); ++i) {
    before += pages[i].Totals;
    SCOPED_TRACE(testing::Message() << "page " << i + 1);
    EXPECT_GT(pages[i].Totals, 0);
    EXPECT_DOUBLE_EQ(Amount(pages[i].Foot), before);
    EXPECT_DOUBLE_EQ(Amount(pages[i + 1].Head), before);
  }
  EXPECT_DOUBLE_EQ(before + pages.back().Totals, 120.0 * 121 / 2);
}

// Heads and feet ask the engine as each prints: with "Pauschalsumme" no page carries a
// carry-over, and the foot of the last page, printed once the positions are done, carries none
// either. Per page the texts of its heads and feet, as "band:text".
class DocBandLumpSumTest : public DocBandCarryOverTest, public testing::WithParamInterface<bool> {};

TEST_P(DocBandLumpSumTest, NoCarryOverWithALumpSumNorAtTheLastFoot) {
  const bool lumpSum = GetParam();
  Ctx.Set(QStringLiteral("Pauschal"), lumpSum);
  BuildForm(120);
  TBandRecorder rec(MakeEngine(), *Ctx.Designed, {"Position"});
  ASSERT_TRUE(rec.Run());
  const report::TPageStore& store = Ctx.Designed->PageStore();
  ASSERT_EQ(store.PageCount(), 3);
  const int last = store.PageCount() - 1;
  for (int p = 0; p <= last; ++p) {
    QStringList carried;
    for (const report::TPageItem& item : store.Page(p).Items)
      if (item.Kind == report::TPageItemKind::Text && item.Band != QLatin1String("Position"))
        carried << item.Band + QLatin1Char(':') + item.Text.trimmed();
    SCOPED_TRACE(testing::Message() << "page " << p + 1 << ": " << carried.join(QLatin1String(", ")).toStdString());
    // Caption and sum of the following-page foot, on every page but the last.
    EXPECT_EQ(carried.filter(QStringLiteral("PageUebFooter:")).size(), !lumpSum && p < last ? 2 : 0);
    EXPECT_EQ(carried.filter(QStringLiteral("2.PageHeader:")).size(), !lumpSum && p > 0 ? 2 : 0);
    if (p == last) {
      EXPECT_FALSE(carried.contains(QStringLiteral("PageFooter:Übertrag")));
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Pauschalsumme, DocBandLumpSumTest, testing::Bool());

}  // namespace
