// Lot and title compilations through the report engine's own run: which rows print in which
// order, their captions and layout, the second summary and the held-back closing text after
// them, and how forms without the compilation bands end.
#include <gtest/gtest.h>

#include <QMap>

#include "BandRecorder.h"
#include "ChainFixture.h"

namespace {

// Expected amounts go through ZRLabel::FormatNumber with this one mask, so the tests compare
// values and need not spell out separators or padding.
const QString kRowMask = QStringLiteral("##,###,###.##");
QString RowFmt(double v) { return ZRLabel::FormatNumber(kRowMask, v); }

// The names serve twice: CompilationBands makes the labels from them and Run looks the same names
// up again in the printed row. A label's designed caption is its own name, so a caption equal to
// the name means that the row left the label untouched.
const QStringList kRowLabels = {"Zus.Text", "Zus.LosNr",      "Zus.TitelNr", "Zus.Wert",     "Zus.ZuAbText",
                                "Zus.Zu",   "Zus.GesamtText", "Zus.Gesamt",  "TTLSUMMEMWST", "TTLSummeBrutto"};

// The summary sequence as one "DocSummary" band; the calls of the compilation counted.
struct TCountingStages : TDocEndStages {
  // The counters belong to the fixture and are only pointed to, because the stages object is made
  // by the factory for an engine and the test reads the counts after the run.
  int* Prepared;
  int* BillReset;
  TCountingStages(int* prepared, int* billReset) : Prepared(prepared), BillReset(billReset) {}
  // The whole sequence is done in one step: the detail band in print is handed back before
  // DocSummary goes in, and finished is set at once. A run with a second summary therefore logs
  // DocSummary exactly twice.
  void PrintSummaryBands(TDocBandEngine& e, bool& finished, bool& hold) override {
    e.ReturnDetailBand();
    e.PutIntoPrint(e.FindStoredBand(QStringLiteral("DocSummary"), true));
    finished = true;
    hold = false;
  }
  void PrepareSecondSummary(TDocBandEngine&) override { ++*Prepared; }
  void ResetBillSummaryPrinted(TDocBandEngine&) override { ++*BillReset; }
};

// One printed row: band height (pixels), and per label its caption ("-" when hidden), top and
// height (pixels) and whether it prints bold.
struct TRow {
  // The values are copied after the step because the next row may change the same labels; a label
  // missing from the form leaves no entry in the maps.
  int Height = 0;
  QMap<QString, QString> Caption;
  QMap<QString, int> Top, LabelHeight;
  bool Bold = false;
};

// Tests tick the boxes, build the bands and the chain, then call Run. It returns the log of the
// watched bands and leaves two finer records: Steps with one entry for each engine step, and Rows
// with one snapshot for each step that had ZusDetail in print.
class DocBandCompilationTest : public TChainFixture {
 protected:
  void SetUp() override {
    TChainFixture::SetUp();
    // The compilation bands are left out here on purpose; a test that wants them calls
    // CompilationBands, and one that does not gets a form without them.
    for (const char* hint : {"Los", "Titel", "Position", "Text", "DocSummary"}) Band(QLatin1String(hint));
    // The tax captions of the rows rest on this rate: a title of 100 shows 19 as tax and 119 as
    // gross.
    SetHeadField("MWST", QStringLiteral("19"));
    TDocBandEngine::SetEndStagesFactory([this] { return std::make_unique<TCountingStages>(&Prepared, &BillReset); });
    // Holds the closing text back until after the compilation, which is why the logs end with Text
    // and do not show it after the first DocSummary.
    Ctx.Set(QStringLiteral("EndTextnachZus"), true);
  }
  // With numberLabels false the row has neither Zus.LosNr nor Zus.TitelNr, so the number of a lot
  // has to appear in Zus.Text instead.
  void CompilationBands(bool numberLabels = true) {
    Label(Band(QStringLiteral("ZusHeader"), report::rbPageHeader, 60), QString::fromUtf8("Zus.\u00dcberschrift"));
    report::TQRCustomBand* row = Band(QStringLiteral("ZusDetail"), report::rbDetail, 50);
    for (const QString& name : kRowLabels)
      if (numberLabels || (name != QLatin1String("Zus.LosNr") && name != QLatin1String("Zus.TitelNr")))
        Label(row, name);
    // Counted in tenths of a millimetre: at 96 pixels an inch, 50 gives 50 * 96 / 254 = 18.9,
    // rounded to 19 pixels, the base of the row heights checked below.
    Ctx.Bind.ZusDetailHeight = 50;
  }
  // Runs the report: the log of the watched bands, and per step the detail hints in print.
  QStringList Run(const QStringList& watch = {"ZusDetail", "DocSummary", "Text"}) {
    // The engine is made anew for each run, after the test has set its boxes and chain.
    MakeEngine();
    TBandRecorder rec(*Engine, *Ctx.Designed, watch);
    rec.Elements = {QStringLiteral("Zus.LosNr"), QStringLiteral("Zus.TitelNr")};
    Steps.clear();
    Rows.clear();
    // Called after each step of the engine, while the bands of that step are still in the designed
    // report.
    rec.AfterStep = [&] {
      QStringList hints;
      for (report::TQRCustomBand* band : Ctx.Designed->Bands())
        if (band->BandType() == report::rbDetail) hints << band->Hint();
      // A step without a detail band is kept as an empty string, so that tests can also pin the
      // steps that print nothing.
      Steps << hints.join(u',');
      report::TQRCustomBand* row = Ctx.Designed->FindBand(QStringLiteral("ZusDetail"));
      // Steps without a compilation row add nothing to Rows; its indexes therefore count printed
      // rows, not steps.
      if (!row) return;
      TRow r;
      r.Height = int(row->IntProp("Height"));
      for (const QString& name : kRowLabels)
        for (report::TQRPrintable* p : TDocBandEngine::Elements(row, name)) {
          // A hidden label is one with Enabled off; a label without that property counts as shown.
          r.Caption[name] =
              p->BoolProp("Enabled", true) ? static_cast<report::TQRLabel*>(p)->Caption() : QStringLiteral("-");
          r.Top[name] = int(p->IntProp("Top"));
          r.LabelHeight[name] = int(p->IntProp("Height"));
          // Bold is read from the value label alone and stands for the whole row.
          if (name == QLatin1String("Zus.Wert")) r.Bold = p->SetProp("Font.Style").contains("fsBold");
        }
      Rows.push_back(r);
    };
    EXPECT_TRUE(rec.Run());
    return rec.Log;
  }
  // Pages count from 0, and the texts come in the order in which the page stores its items, so
  // value(0) is the item at the head of the page.
  QStringList PageTexts(int page) const {
    QStringList out;
    for (const report::TPageItem& item : Ctx.Designed->PageStore().Page(page).Items) out << item.Text.trimmed();
    return out;
  }

  // Run clears Steps and Rows but not these two, so their counts add up if a test runs the report
  // more than once.
  int Prepared = 0, BillReset = 0;
  QStringList Steps;
  std::vector<TRow> Rows;
};

TEST_F(DocBandCompilationTest, CombinedCompilationListsEachLotWithItsTitles) {
  Ctx.Set(QStringLiteral("LosZus"), true);
  Ctx.Set(QStringLiteral("TitelZus"), true);
  CompilationBands();
  Chain({AddLot("1"), AddTitle("1", "01"), AddPricedPosition("1", "01", 1, 100), AddTitle("1", "02"),
         AddPricedPosition("1", "02", 1, 200), AddLot("2"), AddTitle("2", "01"), AddPricedPosition("2", "01", 1, 0),
         AddText(QLatin1Char('A'))});
  // A lot row shows its number and hides the title number, a title row the reverse. The feed is
  // logged as +FF on the first row, ahead of the page start it causes.
  const QStringList log = Run();
  EXPECT_EQ(log, (QStringList{"DocSummary", "ZusDetail +FF Zus.LosNr=1 Zus.TitelNr=-", "NEWPAGE",
                              "ZusDetail Zus.LosNr=- Zus.TitelNr=01", "ZusDetail Zus.LosNr=- Zus.TitelNr=02",
                              "ZusDetail Zus.LosNr=2 Zus.TitelNr=-", "ZusDetail Zus.LosNr=- Zus.TitelNr=01",
                              "DocSummary", "Text"}));
  // From the heading on, one band a step; a step without a row before the next lot.
  const int first = int(Steps.indexOf(QStringLiteral("ZusDetail")));
  // The comparison starts one step before the first row, so there must be a step in front of it.
  ASSERT_GE(first, 1);
  EXPECT_EQ(Steps.mid(first - 1), (QStringList{"", "ZusDetail", "ZusDetail", "ZusDetail", "", "ZusDetail", "ZusDetail",
                                               "", "", "", "DocSummary", "Text"}));
  EXPECT_EQ(Prepared, 1);
  EXPECT_EQ(BillReset, 1);
  // Lot 2 and its title have a sum of 0 and are listed all the same.
  ASSERT_EQ(Rows.size(), 5u);
  EXPECT_EQ(Rows[3].Caption["Zus.Wert"], RowFmt(0));
  EXPECT_EQ(Rows[3].Caption["TTLSUMMEMWST"], QStringLiteral("TTLSUMMEMWST"));  // no tax: as designed
  // Lot 1 sums its titles: 1 * 100 + 1 * 200 = 300.
  EXPECT_EQ(Rows[0].Caption["Zus.Wert"], RowFmt(300));
  EXPECT_TRUE(Rows[0].Bold);
  EXPECT_FALSE(Rows[1].Bold);
  EXPECT_EQ(Rows[1].Caption["TTLSUMMEMWST"], RowFmt(19));
  EXPECT_EQ(Rows[1].Caption["TTLSummeBrutto"], RowFmt(119));
  // The heading stands at the head of the compilation's page, which starts with the first row.
  ASSERT_EQ(Ctx.Designed->PageStore().PageCount(), 2);
  // ZusHeader is a page header band, yet the page of the document itself must stay without the
  // heading.
  EXPECT_FALSE(PageTexts(0).contains(QStringLiteral("Los- / Titel - Zusammenstellung")));
  EXPECT_EQ(PageTexts(1).value(0), QStringLiteral("Los- / Titel - Zusammenstellung"));
}

// Lot "1" is no prefix of lot "10": each lot lists its own titles only.
TEST_F(DocBandCompilationTest, CombinedCompilationKeepsTitlesWithTheirOwnLot) {
  Ctx.Set(QStringLiteral("LosZus"), true);
  Ctx.Set(QStringLiteral("TitelZus"), true);
  CompilationBands();
  // Both lots have a title 01, so neither the title number alone nor a lot compared by its
  // beginning would tell the two apart.
  Chain({AddLot("1"), AddTitle("1", "01"), AddPricedPosition("1", "01", 1, 100), AddLot("10"), AddTitle("10", "01"),
         AddPricedPosition("10", "01", 1, 50), AddText(QLatin1Char('A'))});
  EXPECT_EQ(Run({"ZusDetail"}),
            (QStringList{"ZusDetail +FF Zus.LosNr=1 Zus.TitelNr=-", "NEWPAGE", "ZusDetail Zus.LosNr=- Zus.TitelNr=01",
                         "ZusDetail Zus.LosNr=10 Zus.TitelNr=-", "ZusDetail Zus.LosNr=- Zus.TitelNr=01"}));
  ASSERT_EQ(Rows.size(), 4u);
  // The last row is title 01 of lot 10; the sum of lot 1's title would show 100 here.
  EXPECT_EQ(Rows[3].Caption["Zus.Wert"], RowFmt(50));
}

TEST_F(DocBandCompilationTest, SingleCompilationOfTitlesSkipsTitlesWithoutSumOrQuantity) {
  Ctx.Set(QStringLiteral("TitelZus"), true);
  Ctx.Set(QStringLiteral("NullMenge"), true);
  CompilationBands();
  // Title 01 has a sum of 1000; title 02 has a quantity of 2 at price 0, and the quantity alone
  // gets it listed; title 03 has quantity 0 and so neither, and stays out even with NullMenge
  // ticked.
  Chain({AddTitle("", "01"), AddPricedPosition("", "01", 1, 1000), AddTitle("", "02"),
         AddPricedPosition("", "02", 2, 0), AddTitle("", "03"), AddPricedPosition("", "03", 0, 100),
         AddText(QLatin1Char('A'))});
  EXPECT_EQ(Run(), (QStringList{"DocSummary", "ZusDetail +FF Zus.LosNr=- Zus.TitelNr=01", "NEWPAGE",
                                "ZusDetail Zus.LosNr=- Zus.TitelNr=02", "DocSummary", "Text"}));
  EXPECT_EQ(PageTexts(1).value(0), QStringLiteral("Titel - Zusammenstellung"));
}

TEST_F(DocBandCompilationTest, TitleRowsShowSurchargeAndAlternativeOnTheirLines) {
  Ctx.Set(QStringLiteral("TitelZus"), true);
  Ctx.Set(QStringLiteral("TitelSumme"), true);
  // Title 02 has T_STATUS 1 and is an alternative title, which goes into print only with this box
  // ticked.
  Ctx.Set(QStringLiteral("Alternativ"), true);
  CompilationBands();
  Band(QStringLiteral("TitelLosSummary"));
  // T_AufAbProz1 decides how T_AUFAB1 is read: True makes -5 a percentage, -50 on 1000, while
  // False makes 25 a plain amount.
  Chain({AddTitle("", "01", {{"T_BEZ2", "zweite Zeile"}, {"T_AUFAB1", "-5"}, {"T_AufAbProz1", "True"}}),
         AddPricedPosition("", "01", 1, 1000), AddTitle("", "02", {{"T_STATUS", "1"}}),
         AddPricedPosition("", "02", 5, 100), AddTitle("", "03", {{"T_AUFAB1", "25"}, {"T_AufAbProz1", "False"}}),
         AddPricedPosition("", "03", 1, 100), AddText(QLatin1Char('A'))});
  Run();
  ASSERT_EQ(Rows.size(), 3u);
  const int designed = qRound(50 * 96.0 / 254.0);        // ZusDetailHeight in pixels
  // Taken from the third row because its text has one line and nothing has grown there.
  const int line = Rows[2].LabelHeight["Zus.ZuAbText"];  // the labels' own height
  // -5 %: the discount on the second line, the total on the third; the two-line text pushes both
  // 12 further down.
  const TRow& discount = Rows[0];
  // 19 designed pixels, 25 for the discount and total lines and 12 for the second text line make
  // 56.
  EXPECT_EQ(discount.Height, designed + 25 + 12);
  EXPECT_EQ(discount.Caption["Zus.Text"], QStringLiteral("Titel 01\r\nzweite Zeile"));
  EXPECT_EQ(discount.Caption["Zus.Wert"], RowFmt(1000));
  EXPECT_EQ(discount.Caption["Zus.ZuAbText"], QStringLiteral("Abgebot : "));
  EXPECT_EQ(discount.Top["Zus.ZuAbText"], line + 12);
  EXPECT_EQ(discount.Caption["Zus.Zu"], RowFmt(-50));
  EXPECT_EQ(discount.Top["Zus.Zu"], line + 12);
  // Only the visibility and place of this label change; its caption stays as designed.
  EXPECT_EQ(discount.Caption["Zus.GesamtText"], QStringLiteral("Zus.GesamtText"));
  EXPECT_EQ(discount.Top["Zus.GesamtText"], 2 * line + 12);
  EXPECT_EQ(discount.Caption["Zus.Gesamt"], RowFmt(950));
  EXPECT_EQ(discount.Top["Zus.Gesamt"], 2 * line + 12);
  // The taxes are worked out on the total after the discount: 950 gives 180.50 tax and 1130.50
  // gross, not the figures for 1000.
  EXPECT_EQ(discount.Caption["TTLSUMMEMWST"], RowFmt(0.19 * 950));
  EXPECT_EQ(discount.Caption["TTLSummeBrutto"], RowFmt(1.19 * 950));
  // The alternative title: its value and taxes bracketed, no surcharge lines.
  const TRow& alternative = Rows[1];
  EXPECT_EQ(alternative.Height, designed);
  EXPECT_EQ(alternative.Caption["Zus.Text"], QStringLiteral("Titel 02"));
  EXPECT_EQ(alternative.LabelHeight["Zus.Text"], line);  // the previous row's growth is gone
  // The value is still quantity times price, 5 * 100 = 500; the brackets mark it as alternative.
  EXPECT_EQ(alternative.Caption["Zus.Wert"], QStringLiteral("alternativ   ( ") + RowFmt(500) + QStringLiteral(" )"));
  EXPECT_EQ(alternative.Caption["TTLSUMMEMWST"], QStringLiteral("( ") + RowFmt(95) + QStringLiteral(" )"));
  EXPECT_EQ(alternative.Caption["TTLSummeBrutto"], QStringLiteral("( ") + RowFmt(595) + QStringLiteral(" )"));
  for (const char* hidden : {"Zus.ZuAbText", "Zus.Zu", "Zus.GesamtText", "Zus.Gesamt", "Zus.LosNr"})
    EXPECT_EQ(alternative.Caption[QLatin1String(hidden)], QStringLiteral("-")) << hidden;
  // An amount of 25.
  const TRow& surcharge = Rows[2];
  EXPECT_EQ(surcharge.Height, designed + 25);
  EXPECT_EQ(surcharge.Caption["Zus.ZuAbText"], QStringLiteral("Aufgebot: "));
  EXPECT_EQ(surcharge.Top["Zus.ZuAbText"], line);
  EXPECT_EQ(surcharge.Caption["Zus.Zu"], RowFmt(25));
  EXPECT_EQ(surcharge.Caption["Zus.Gesamt"], RowFmt(125));
  EXPECT_EQ(surcharge.Top["Zus.Gesamt"], 2 * line);
}

TEST_F(DocBandCompilationTest, LotRowWithoutNumberLabelsShowsNumberAndText) {
  Ctx.Set(QStringLiteral("LosZus"), true);
  CompilationBands(false);
  Chain({AddLot("01"), AddPricedPosition("01", "", 2, 50), AddLot("02"), AddPricedPosition("02", "", 1, 10),
         AddText(QLatin1Char('A'))});
  Run();
  ASSERT_EQ(Rows.size(), 2u);
  // Without a number label the lot number is put in front of the lot's text, with five blanks
  // between them.
  EXPECT_EQ(Rows[0].Caption["Zus.Text"], QStringLiteral("01     Los 01"));
  EXPECT_EQ(Rows[0].Caption["Zus.Wert"], RowFmt(100));
  EXPECT_TRUE(Rows[0].Bold);
  EXPECT_EQ(Rows[1].Caption["Zus.Text"], QStringLiteral("02     Los 02"));
  EXPECT_EQ(Ctx.Designed->PageStore().PageCount(), 2);  // only the first row starts a page
}

TEST_F(DocBandCompilationTest, FormWithoutCompilationBandsEndsCleanly) {
  Ctx.Set(QStringLiteral("LosZus"), true);
  Ctx.Set(QStringLiteral("TitelZus"), true);
  // Both boxes are ticked but the form has neither ZusHeader nor ZusDetail: no row and no page
  // feed appear, while the second summary and the closing text still follow.
  Chain({AddLot("1"), AddTitle("1", "01"), AddPricedPosition("1", "01", 1, 100), AddText(QLatin1Char('A'))});
  EXPECT_EQ(Run(), (QStringList{"DocSummary", "DocSummary", "Text"}));
  // The index shows that the compilation was entered; the flag below shows that nothing of it was
  // printed.
  EXPECT_TRUE(Engine->CompilationIndex > 0);
  EXPECT_FALSE(Engine->CompilationPrinted);
}

TEST_F(DocBandCompilationTest, LotWithoutNumberEndsTheRowsNotTheReport) {
  Ctx.Set(QStringLiteral("LosZus"), true);
  Ctx.Set(QStringLiteral("TitelZus"), true);
  CompilationBands();
  // The lot with the empty number stops the listing, so lot 3 behind it gets no row although it
  // has a sum of 10; the second summary and the closing text still come.
  Chain({AddLot("1"), AddPricedPosition("1", "", 1, 100), AddLot(""), AddPricedPosition("", "", 1, 10), AddLot("3"),
         AddPricedPosition("3", "", 1, 10), AddText(QLatin1Char('A'))});
  EXPECT_EQ(Run(),
            (QStringList{"DocSummary", "ZusDetail +FF Zus.LosNr=1 Zus.TitelNr=-", "NEWPAGE", "DocSummary", "Text"}));
}

TEST_F(DocBandCompilationTest, WithoutEndSumTheSingleCompilationStillPrintsTheClosingText) {
  Ctx.Set(QStringLiteral("LosZus"), true);
  Ctx.Set(QStringLiteral("NoSummary"), true);
  CompilationBands();
  Chain({AddLot("1"), AddPricedPosition("1", "", 1, 100), AddText(QLatin1Char('A'))});
  // NoSummary drops only the DocSummary after the compilation. The one before it stays, and the
  // held-back text must not get lost along with the second.
  EXPECT_EQ(Run(), (QStringList{"DocSummary", "ZusDetail +FF Zus.LosNr=1 Zus.TitelNr=-", "NEWPAGE", "Text"}));
}

}  // namespace
