// Lot and title summaries through the report engine's own run: the sum line's captions and
// amounts, when a summary is due, and where the page feeds fall around summaries and texts.
#include <gtest/gtest.h>

#include <QMap>

#include "BandRecorder.h"
#include "ChainFixture.h"

namespace {

// Builds short chains of lots, titles, priced positions and texts, lets the band engine print
// them, and compares the result with expected captions, amounts and page counts. Run() covers most
// tests: a recorder yields the order of the bands, while a hook copies the summary labels into
// Lines, so order and content are checked separately. Two table tests call the page-feed handlers
// directly, with the engine's state set by hand, and the last test joins text, summary and feed in
// one run. Options and bands outlive an engine, so table tests set their options per case, start a
// new engine and remove their band again.
const QString kMask = QStringLiteral("##,###,###.##");
// Expected amounts go through FormatNumber with the mask and are trimmed like the captions in
// Lines, so a mismatch points to the amount and not to padding.
QString Fmt(double v) { return ZRLabel::FormatNumber(kMask, v).trimmed(); }
// An index past the end counts as 0, so a surcharge table that has no entry yet compares equal to
// "no surcharge" instead of being read out of bounds.
double Entry(const std::vector<double>& table, size_t i) { return i < table.size() ? table[i] : 0; }
// Keeps whatever padding the mask gives between the brackets, because Run() leaves captions that
// start with "( " untrimmed; trimming the number here would break the match.
QString Bracketed(double v) { return QStringLiteral("( ") + ZRLabel::FormatNumber(kMask, v) + QStringLiteral(" )"); }

// Both SummaryBand() and Run() go by this list: a name added here is put on the band and also read
// back, while a label missing from it never shows up in Lines.
const QStringList kSummaryLabels = {"TTLZuAbText",  "TTLZuAb",        "TTLSummeBez",       "TTLSumme",
                                    "TTLSummeMwSt", "TTLSummeBrutto", "TextZwischensumme", "Zwischensumme"};

// One printed summary line: its band height and its labels ("-" when hidden; bracketed
// amounts untrimmed inside the brackets, everything else trimmed).
struct TSummaryLine {
  int Height = 0;
  QMap<QString, QString> Caption;
};

class DocBandSummariesTest : public TChainFixture {
 protected:
  void SetUp() override {
    // The base set-up has to come first, since the bands and the head field below are added to
    // what it creates. The VAT rate of 19 is what the factors 0.19 and 1.19 in the expected sums
    // rest on.
    TChainFixture::SetUp();
    for (const char* hint : {"Los", "Titel", "Position", "Text", "DocSummary"}) Band(QLatin1String(hint));
    SetHeadField("MWST", QStringLiteral("19"));
  }
  // The summary band with the labels of the sum line.
  report::TQRCustomBand* SummaryBand(const QString& hint = QStringLiteral("TitelLosSummary")) {
    // Height 50 is the starting point for the height checks; a title with a surcharge is expected
    // to print a taller band. The caption "entworfen" stands for the designed text, so a label
    // that is shown but not written by the engine can be told from one that is.
    report::TQRCustomBand* band = Band(hint, report::rbDetail, 50);
    for (const QString& name : kSummaryLabels) Label(band, name, QStringLiteral("entworfen"));
    return band;
  }
  // Takes a band out of the form (between the cases of a table).
  void DropBand(report::TQRCustomBand* band) {
    // The band is taken out of both reports, the store and the designed one. Left in either, it
    // would stand beside the next case's band of the same kind and could add lines of its own.
    Ctx.Store->RemoveBand(band);
    Ctx.Designed->RemoveBand(band);
  }
  int32_t Closing() { return AddText(QLatin1Char('A')); }

  // Runs the report: the hints of the detail bands per step, the summary lines printed.
  QStringList Run(const QStringList& watch = {"Los", "Titel", "Position", "Text", "TitelLosSummary",
                                              "TiteLosSummary"}) {
    // An engine that already exists is used again with its sums and lists; a test that needs a
    // fresh start has to reset Engine before calling Run().
    TDocBandEngine& e = Engine ? *Engine : MakeEngine();
    TBandRecorder rec(e, *Ctx.Designed, watch);
    Lines.clear();
    // The captions are copied after each step because one and the same band serves several
    // summaries: the next title overwrites the labels, and after the run only the last texts would
    // be left.
    rec.AfterStep = [&] {
      for (report::TQRCustomBand* band : Ctx.Designed->Bands()) {
        // The shorter "LosSummary" matches both hints in use, "TitelLosSummary" and
        // "TiteLosSummary".
        if (!band->Hint().contains(QLatin1String("LosSummary"))) continue;
        TSummaryLine line;
        line.Height = qRound(band->HeightUnits());
        for (const QString& name : kSummaryLabels)
          for (report::TQRPrintable* p : TDocBandEngine::Elements(band, name)) {
            // The cast is unchecked and relies on every element with one of these names being a
            // label, as SummaryBand() makes them.
            const QString c = static_cast<report::TQRLabel*>(p)->Caption();
            line.Caption[name] = !p->BoolProp("Enabled", true)       ? QStringLiteral("-")
                                 : c.startsWith(QLatin1String("( ")) ? c
                                                                     : c.trimmed();
          }
        Lines.push_back(line);
      }
    };
    // EXPECT rather than ASSERT, because this method returns a value; after a failed run the
    // caller still gets the hints recorded so far.
    EXPECT_TRUE(rec.Run());
    return rec.Hints();
  }
  std::vector<TSummaryLine> Lines;
};

TEST_F(DocBandSummariesTest, TitleSurchargeOrDiscountAndItsSums) {
  struct TCase {
    const char* Value;
    const char* Percent;
    bool Readable;  // the title record is found by its key
    double A;
    QString ZuAbText;
  };
  // The title holds 10 x 100 = 1000. So 10 as a percentage gives 100, -5 gives -50, and 25 with
  // the percentage flag off is taken as a plain amount of 25. A title record that can't be found
  // by its key counts as having no surcharge.
  const TCase cases[] = {
      {"10", "True", true, 100, QStringLiteral("Aufgebot:     10,00 %")},
      {"-5", "True", true, -50, QStringLiteral("Abgebot :     -5,00 %")},
      {"25", "False", true, 25, QStringLiteral("Aufgebot:")},
      {"10", "True", false, 0, QStringLiteral("-")},
  };
  int k = 0;
  for (const TCase& c : cases) {
    // Each case in a lot of its own: title keys are unique in the file.
    const QString lotNo = QString::number(++k);
    // Without the reset Run() would go on with the previous case's engine, and its surcharge sums
    // would be added to this case's.
    Engine.reset();
    Ctx.Set(QStringLiteral("TitelSumme"), true);
    Ctx.Set(QStringLiteral("LosSumme"), true);
    report::TQRCustomBand* band = SummaryBand();
    const int32_t t =
        AddTitle(lotNo, c.Readable ? "01" : "",
                 {{"T_AUFAB1", QString::fromLatin1(c.Value)}, {"T_AufAbProz1", QString::fromLatin1(c.Percent)}});
    if (!c.Readable) SetField(t, "TITELNR", QStringLiteral("01"), 19);  // left-justified: not found by key
    // Title 01 ends at the next title's header: its record is looked up by its key there.
    Chain({AddLot(lotNo), t, AddPricedPosition(lotNo, "01", 10, 100), AddTitle(lotNo, "02"),
           AddPricedPosition(lotNo, "02", 1, 0), Closing()});
    const QStringList hints = Run();
    // Three summaries are due: title 01 before the header of title 02, then title 02 and the lot,
    // in that order, before the closing text.
    EXPECT_EQ(hints, (QStringList{"Los", "Titel", "Position", "TitelLosSummary", "Titel", "Position", "TitelLosSummary",
                                  "TitelLosSummary", "Text"}))
        << c.Value;
    ASSERT_EQ(Lines.size(), 3u);
    const TSummaryLine& title = Lines[0];
    const double total = 1000 + c.A;
    // With a surcharge the band grows for the extra labels: 50 + 25 * 254 / 96 = 116.1, compared
    // as 116. Without one it stays at 50.
    EXPECT_EQ(title.Height, qRound(50 + (c.A != 0 ? 25 * 254.0 / 96.0 : 0))) << c.Value;
    EXPECT_EQ(title.Caption["TTLZuAbText"], c.ZuAbText) << c.Value;
    EXPECT_EQ(title.Caption["TTLZuAb"], c.A != 0 ? Fmt(c.A) : QStringLiteral("-")) << c.Value;
    // The engine only shows or hides this label and leaves its text alone, so the designed caption
    // must come through.
    EXPECT_EQ(title.Caption["TTLSummeBez"], c.A != 0 ? QStringLiteral("entworfen") : QStringLiteral("-"));
    EXPECT_EQ(title.Caption["TTLSumme"], c.A != 0 ? Fmt(total) : QStringLiteral("-")) << c.Value;
    // VAT and gross are taken from the sum after the surcharge: for 10 % that is 1100, giving 209
    // and 1309; for -5 % it is 950, giving 180.50 and 1130.50.
    EXPECT_EQ(title.Caption["TTLSummeMwSt"], Fmt(0.19 * total)) << c.Value;
    EXPECT_EQ(title.Caption["TTLSummeBrutto"], Fmt(1.19 * total)) << c.Value;
    // This amount stays at 1000 in every case. With a surcharge it is the subtotal before it and
    // is captioned so; without one it is already the title's sum, and the caption changes
    // accordingly.
    EXPECT_EQ(title.Caption["Zwischensumme"], Fmt(1000));
    EXPECT_EQ(title.Caption["TextZwischensumme"],
              c.A != 0 ? QStringLiteral("Zwischensumme Titel: 01") : QStringLiteral("Summe Titel-Nr.: 01"));
    // The lot line carries the surcharge in its sum; it has none of its own.
    EXPECT_EQ(Lines[1].Caption["TextZwischensumme"], QStringLiteral("Summe Titel-Nr.: 02"));
    const TSummaryLine& lot = Lines[2];
    EXPECT_EQ(lot.Caption["TextZwischensumme"], QStringLiteral("Summe Los-Nr.: ") + lotNo);
    EXPECT_EQ(lot.Caption["Zwischensumme"], Fmt(total)) << c.Value;
    EXPECT_EQ(lot.Caption["TTLZuAb"], QStringLiteral("-"));
    EXPECT_EQ(lot.Height, 50);
    // Each case runs a single lot, so entry 0 is its lot, and the title's surcharge has to arrive
    // there as well as in the two running sums.
    EXPECT_DOUBLE_EQ(Entry(Engine->LotSurcharges, 0), c.A);
    EXPECT_DOUBLE_EQ(Engine->SurchargeSum, c.A);
    EXPECT_DOUBLE_EQ(Engine->CarryOverSum, c.A);
    EXPECT_EQ(Engine->GroupSummaryPrinted, c.A != 0);
    DropBand(band);
  }
}

TEST_F(DocBandSummariesTest, AlternativeTitleIsBracketedAndStaysOutOfTheLot) {
  Ctx.Set(QStringLiteral("TitelSumme"), true);
  Ctx.Set(QStringLiteral("LosSumme"), true);
  Ctx.Set(QStringLiteral("Alternativ"), true);
  SummaryBand();
  // Status 1 marks the title as alternative; the value is always a percentage, so "0" means no
  // surcharge and "10" means 10 %.
  const auto alt = [](const char* value) {
    return std::vector<std::pair<const char*, QString>>{
        {"T_STATUS", "1"}, {"T_AUFAB1", QString::fromLatin1(value)}, {"T_AufAbProz1", "True"}};
  };
  Chain({AddLot("01"), AddTitle("01", "01"), AddPricedPosition("01", "01", 10, 100), AddTitle("01", "02", alt("0")),
         AddPricedPosition("01", "02", 5, 100), AddTitle("01", "03", alt("10")), AddPricedPosition("01", "03", 2, 100),
         Closing()});
  Run();
  // The four lines are titles 01, 02 and 03, then the lot.
  ASSERT_EQ(Lines.size(), 4u);
  const TSummaryLine& plain = Lines[1];
  EXPECT_EQ(plain.Caption["TextZwischensumme"], QStringLiteral("Summe Titel-Nr.: 02 (alternativ)"));
  // 5 x 100 = 500, with 95 VAT and 595 gross: an alternative title is calculated like any other
  // and differs only in its brackets.
  EXPECT_EQ(plain.Caption["Zwischensumme"], Bracketed(500));
  EXPECT_EQ(plain.Caption["TTLSummeMwSt"], Bracketed(95));
  EXPECT_EQ(plain.Caption["TTLSummeBrutto"], Bracketed(595));
  const TSummaryLine& surcharged = Lines[2];
  // 2 x 100 = 200 plus 10 % gives a surcharge of 20 and a sum of 220.
  EXPECT_EQ(surcharged.Caption["TTLZuAb"], Bracketed(20));
  EXPECT_EQ(surcharged.Caption["TTLSumme"], Bracketed(220));
  EXPECT_EQ(Lines[3].Caption["TextZwischensumme"], QStringLiteral("Summe Los-Nr.: 01"));
  EXPECT_EQ(Lines[3].Caption["Zwischensumme"], Fmt(1000));  // alternative titles are in no lot's sum
  EXPECT_DOUBLE_EQ(Entry(Engine->LotSurcharges, 0), 0);
  EXPECT_DOUBLE_EQ(Engine->SurchargeSum, 0);
  EXPECT_DOUBLE_EQ(Engine->CarryOverSum, 0);
  // The third title's surcharge is still kept under its own index; it is only left out of the
  // lot's and the running sums checked above.
  EXPECT_DOUBLE_EQ(Entry(Engine->TitleSurcharges, 2), 20);
}

TEST_F(DocBandSummariesTest, TitleSummaryIsDueWhenTheTitleEnds) {
  struct TCase {
    const char* Name;
    bool Sum;
    QString Hint;
    QStringList Expected;
  };
  const QString S = QStringLiteral("TitelLosSummary");
  // A title's summary waits for the next title, lot, closing text or the end of the chain. In the
  // "Untertitel" case 0101 lies below 01, so entering it doesn't close 01 and a single summary
  // follows at the end. The "Kopierliste" case expects the same timing under the other spelling of
  // the hint.
  const TCase cases[] = {
      {"Los", true, S, {"Los", "Titel", "Position", S, "Los", "Titel", "Position", S}},
      {"Titel", true, S, {"Los", "Titel", "Position", S, "Titel", "Position", S}},
      {"Untertitel", true, S, {"Los", "Titel", "Position", "Titel", "Position", S}},
      {"Schlusstext", true, S, {"Los", "Titel", "Position", S, "Text"}},
      {"Ende", true, S, {"Los", "Titel", "Position", S}},
      {"ohne Summe", false, S, {"Los", "Titel", "Position", "Titel", "Position"}},
      {"Kopierliste",
       true,
       QStringLiteral("TiteLosSummary"),
       {"Los", "Titel", "Position", "TiteLosSummary", "Titel", "Position", "TiteLosSummary"}},
  };
  int k = 0;
  for (const TCase& c : cases) {
    // The first initializer raises k before the second reads it, so case 1 uses lots 11 and 51.
    // The two ranges stay apart up to 40 cases.
    const QString a = QString::number(10 + ++k), b = QString::number(50 + k);  // lots of their own
    Engine.reset();
    Ctx.Set(QStringLiteral("TitelSumme"), c.Sum);
    report::TQRCustomBand* band = SummaryBand(c.Hint);
    std::vector<int32_t> chain{AddLot(a), AddTitle(a, "01"), AddPricedPosition(a, "01", 1, 10)};
    const QString name = QString::fromLatin1(c.Name);
    // The case's name picks the tail of the chain, so renaming a case in the table changes what it
    // tests. "Ende" matches no branch on purpose: its chain stops after the position.
    if (name == QLatin1String("Los"))
      chain.insert(chain.end(), {AddLot(b), AddTitle(b, "01"), AddPricedPosition(b, "01", 1, 10)});
    if (name == QLatin1String("Titel") || name == QLatin1String("ohne Summe") || name == QLatin1String("Kopierliste"))
      chain.insert(chain.end(), {AddTitle(a, "02"), AddPricedPosition(a, "02", 1, 10)});
    if (name == QLatin1String("Untertitel"))
      chain.insert(chain.end(), {AddTitle(a, "0101"), AddPricedPosition(a, "0101", 1, 10)});
    if (name == QLatin1String("Schlusstext")) chain.push_back(Closing());
    Chain(chain);
    EXPECT_EQ(Run(), c.Expected) << c.Name;
    DropBand(band);
  }
}

// A picture of no lot or title between the last position and the closing text: the closing
// text still ends the last title and the current lot.
TEST_F(DocBandSummariesTest, ClosingTextAfterAPictureEndsTheLastTitleAndLot) {
  Ctx.Set(QStringLiteral("TitelSumme"), true);
  Ctx.Set(QStringLiteral("LosSumme"), true);
  SummaryBand();
  Chain({AddLot("07"), AddTitle("07", "01"), AddPricedPosition("07", "01", 2, 50), Add(QLatin1Char('B')), Closing()});
  const QString S = QStringLiteral("TitelLosSummary");
  EXPECT_EQ(Run(), (QStringList{"Los", "Titel", "Position", S, S, "Text"}));
  ASSERT_EQ(Lines.size(), 2u);
  EXPECT_EQ(Lines[0].Caption["TextZwischensumme"], QStringLiteral("Summe Titel-Nr.: 01"));
  EXPECT_EQ(Lines[0].Caption["Zwischensumme"], Fmt(100));
  EXPECT_EQ(Lines[1].Caption["TextZwischensumme"], QStringLiteral("Summe Los-Nr.: 07"));
  EXPECT_EQ(Lines[1].Caption["Zwischensumme"], Fmt(100));
}

TEST_F(DocBandSummariesTest, LeavingAThirdLevelTitlePrintsItsParentsSummaryToo) {
  Ctx.Set(QStringLiteral("TitelSumme"), true);
  // Depth 3 with two digits for the third level makes 010101 a title below 0101, which the chain
  // below relies on.
  Ctx.Bind.GaebDepth = 3;
  Ctx.Bind.GaebLevel3Digits = 2;
  SummaryBand();
  Chain({AddLot("01"), AddTitle("01", "0101"), AddPricedPosition("01", "0101", 1, 10), AddTitle("01", "010101"),
         AddPricedPosition("01", "010101", 2, 100), AddTitle("01", "0102"), AddPricedPosition("01", "0102", 1, 10)});
  const QString S = QStringLiteral("TitelLosSummary");
  // Going from 0101 down to 010101 prints nothing. Moving on to 0102 closes both levels, the inner
  // one first.
  EXPECT_EQ(Run(), (QStringList{"Los", "Titel", "Position", "Titel", "Position", S, S, "Titel", "Position", S}));
  ASSERT_EQ(Lines.size(), 3u);
  EXPECT_EQ(Lines[0].Caption["TextZwischensumme"], QStringLiteral("Summe Titel-Nr.: 010101"));
  EXPECT_EQ(Lines[0].Caption["Zwischensumme"], Fmt(200));
  EXPECT_EQ(Lines[1].Caption["TextZwischensumme"], QStringLiteral("Summe Titel-Nr.: 0101"));
  // The parent's sum includes its child: 1 x 10 of its own plus 2 x 100 from 010101 gives 210.
  EXPECT_EQ(Lines[1].Caption["Zwischensumme"], Fmt(210));
  EXPECT_EQ(Lines[2].Caption["TextZwischensumme"], QStringLiteral("Summe Titel-Nr.: 0102"));
}

// The page-feed decision of a text band, asked directly with the text in DBPOS.
TEST_F(DocBandSummariesTest, TextBandFormFeedDefersTheFeedToTheSummary) {
  struct TCase {
    char Next;     // kind of the element after the text; 'e' none, '0' an element without kind
    char Current;  // 'X' text, 'A' closing text
    QStringList Ticked;
    bool Feed, Pending, FeedDone;
  };
  // Feed is whether the text band may feed at once, Pending whether a feed is left for a summary.
  // They aren't opposites: a closing text before a title with only TitelVorschub ticked gives
  // both, and two closing texts in a row give neither. FeedDone is expected only at the end of the
  // chain with TitelSumme ticked.
  const TCase cases[] = {
      {'L', 'A', {"LosSumme"}, false, true, false},
      {'L', 'X', {"LosSumme"}, true, false, false},
      {'L', 'X', {"TitelSumme"}, false, true, false},
      {'L', 'A', {"LosSumme", "LosVorschub"}, false, true, false},
      {'T', 'A', {"TitelVorschub"}, true, true, false},
      {'T', 'X', {"TitelSumme"}, false, true, false},
      {'T', 'X', {"TitelSumme", "TitelVorschub"}, true, false, false},
      {'T', 'X', {}, true, false, false},
      {'A', 'X', {}, true, false, false},
      {'A', 'A', {}, false, false, false},
      {'0', 'A', {}, false, true, false},
      {'e', 'A', {"TitelSumme"}, true, false, true},
      {'e', 'X', {"TitelSumme"}, false, false, true},
      {'e', 'A', {}, true, false, false},
  };
  for (const TCase& c : cases) {
    // All four options are written for every row, since the context keeps what the row before has
    // set.
    for (const char* key : {"LosSumme", "TitelSumme", "LosVorschub", "TitelVorschub"})
      Ctx.Set(QLatin1String(key), c.Ticked.contains(QLatin1String(key)));
    const int32_t text = AddText(QLatin1Char(c.Current), "01", "01");
    std::vector<int32_t> chain{text};
    if (c.Next == '0')
      chain.push_back(Add(QLatin1Char(' ')));
    else if (c.Next != 'e')
      chain.push_back(Add(QLatin1Char(c.Next), {{"LOSNR", "02"}, {"TITELNR", "01"}}));
    Chain(chain);
    // The element is stored with a blank kind and linked first; only then is its kind field
    // emptied.
    if (c.Next == '0') SetField(chain[1], "KZ", QString());
    MakeEngine();
    // The pending feed is kept on the report and not on the engine, so it is cleared separately to
    // start each row from none.
    Ctx.Designed->PageFeedPending = 0;
    ASSERT_EQ(Engine->ReadAt(*Ctx.T.DBPOS, text), 0);
    // The feed comes in as granted, and the handler can withdraw it. No band is passed, so the
    // decision rests on the record in DBPOS, the element after it and the options.
    bool feed = true;
    Engine->TextBandFormFeed(nullptr, feed);
    const QString row = QStringLiteral("%1 after %2 %3").arg(QChar(c.Next), QChar(c.Current), c.Ticked.join(u','));
    EXPECT_EQ(feed, c.Feed) << row.toStdString();
    EXPECT_EQ(Ctx.Designed->PageFeedPending != 0, c.Pending) << row.toStdString();
    EXPECT_EQ(Engine->TextFeedDone, c.FeedDone) << row.toStdString();
    // The decision depends on the next element, but DBPOS must end up on the text again, as that
    // is the element in print.
    EXPECT_EQ(Ctx.T.DBPOS->Position(), text) << row.toStdString();
  }
}

// The summary band's AfterPrint, inside a running report: whether the deferred feed starts a
// new page.
TEST_F(DocBandSummariesTest, SummaryAfterPrintCarriesOutTheDeferredFeed) {
  struct TCase {
    const char* Rule;
    bool Lot;  // the lot summary's handler, else the title's
    char LastKind, Next;
    bool Pending, FeedDone;
    QStringList Ticked;
    bool TitleLotListed;
    bool NewPage;
  };
  // The rows come in pairs that differ in one input. In both rows of rule 5 a feed is pending, yet
  // the page starts only while lot 07 is not in LotList; rule 6 does the same with the text's
  // FeedDone mark in place of a pending feed.
  const TCase cases[] = {
      {"lot", true, 'L', 'T', true, false, {"LosSumme"}, false, true},
      {"lot with Vorschub", true, 'L', 'T', true, false, {"LosSumme", "LosVorschub"}, false, false},
      {"nothing pending", false, 'T', 'T', false, false, {"TitelSumme"}, false, false},
      {"1", false, 'T', 'L', true, false, {"LosSumme", "TitelSumme"}, false, false},
      {"2", false, 'T', 'T', true, false, {"LosSumme", "TitelSumme"}, false, true},
      {"3", false, '\0', 'A', true, false, {"TitelSumme"}, true, true},
      {"4", false, '\0', 'e', true, false, {"TitelSumme", "TitelVorschub"}, true, true},
      {"5 not listed", false, '\0', 'A', true, false, {"LosSumme", "TitelSumme"}, false, true},
      {"5 listed", false, '\0', 'A', true, false, {"LosSumme", "TitelSumme"}, true, false},
      {"6 not listed", false, 'T', 'e', false, true, {"LosSumme", "TitelSumme"}, false, true},
      {"6 listed", false, 'T', 'e', false, true, {"LosSumme", "TitelSumme"}, true, false},
  };
  const int32_t title = AddTitle("07", "01");
  for (const TCase& c : cases) {
    for (const char* key : {"LosSumme", "TitelSumme", "LosVorschub", "TitelVorschub"})
      Ctx.Set(QLatin1String(key), c.Ticked.contains(QLatin1String(key)));
    MakeEngine();
    // The same record is read through both tables, so both buffers hold lot 07, the number that
    // TitleLotListed puts into LotList.
    ASSERT_EQ(Engine->ReadAt(*Ctx.T.DBTITEL, title), 0);
    ASSERT_EQ(Engine->ReadAt(*Ctx.T.DBPOS, title), 0);
    if (c.TitleLotListed) Engine->LotList << QStringLiteral("07");
    // A single detail band gives the run one AfterPrint call, from which the handler can start a
    // page while the report is really being prepared.
    auto* probe = new report::TQRBand(FHost.get());
    probe->SetBandType(report::rbDetail);
    Ctx.Designed->AddBand(probe);
    probe->SetGeometryUnits(0, 0, 1900, 50);
    // The state is set here, right before the handler, and not before Prepare(), so nothing that
    // happens at the start of the run can change it.
    probe->AfterPrint = [&](report::TQRCustomBand* b, bool printed) {
      Engine->LastSummaryKind = c.LastKind ? QChar(c.LastKind) : QChar();
      Engine->NextKind = QChar(c.Next);
      Engine->TextFeedDone = c.FeedDone;
      Ctx.Designed->PageFeedPending = c.Pending;
      if (c.Lot)
        Engine->LotSummaryAfterPrint(b, printed);
      else
        Engine->TitleSummaryAfterPrint(b, printed);
    };
    ASSERT_TRUE(Ctx.Designed->Prepare());
    // The probe band fits on one page, so a second page can only come from the handler's feed.
    EXPECT_EQ(Ctx.Designed->PageStore().PageCount(), c.NewPage ? 2 : 1) << c.Rule;
    // A feed that was carried out must be used up: if the pending mark or the last kind stayed, a
    // later summary could feed again.
    if (c.NewPage) {
      EXPECT_EQ(Ctx.Designed->PageFeedPending, 0) << c.Rule;
      EXPECT_TRUE(Engine->LastSummaryKind.isNull()) << c.Rule;
    }
    // Both rows of rule 6 must clear the mark, including the one that starts no page.
    if (QByteArray(c.Rule).startsWith("6")) {
      EXPECT_FALSE(Engine->TextFeedDone) << c.Rule;
    }
    // Rule 1 starts no page and so skips the check above, yet the last kind has to be cleared
    // there too.
    if (QByteArray(c.Rule) == "1") {
      EXPECT_TRUE(Engine->LastSummaryKind.isNull());
    }
    // A probe left in the report would print again in the next case and call the handler a second
    // time.
    DropBand(probe);
  }
}

// A text with the page-feed mark before the next title: the feed waits for the title's summary,
// the text prints whole on its page, and the new page starts after the summary.
TEST_F(DocBandSummariesTest, PageFeedMarkInATextWaitsForTheSummary) {
  Ctx.Set(QStringLiteral("TitelSumme"), true);
  Ctx.Set(QStringLiteral("TextPos"), true);
  SummaryBand();
  report::TQRCustomBand* textBand = Ctx.Store->FindBand(QStringLiteral("Text"));
  auto* rich = new TZRRichText(FHost.get());
  textBand->InsertChild(rich);
  rich->SetGeometryUnits(0, 0, 1800, 50);
  rich->SetRichBytes("Vorher^FFNachher");
  // Engine is looked up when the band prints, not when the handler is set, so it may be assigned
  // before MakeEngine() below.
  textBand->BeforePrintFF = [this](report::TQRCustomBand* b, bool& feed) { Engine->TextBandFormFeed(b, feed); };
  Chain({AddLot("01"), AddTitle("01", "01"), AddPricedPosition("01", "01", 1, 10),
         AddText(QLatin1Char('X'), "01", "01"), AddTitle("01", "02"), AddPricedPosition("01", "02", 1, 10)});
  MakeEngine();
  // The recorder is used directly because this test needs its Log, which also notes the page
  // changes between the bands.
  TBandRecorder rec(*Engine, *Ctx.Designed, {"Titel", "Text", "TitelLosSummary"});
  ASSERT_TRUE(rec.Run());
  EXPECT_EQ(rec.Log, (QStringList{"Titel", "Text", "TitelLosSummary", "NEWPAGE", "Titel", "TitelLosSummary"}));
  QStringList firstPage;
  for (const report::TPageItem& item : Ctx.Designed->PageStore().Page(0).Items)
    if (item.Kind == report::TPageItemKind::RichText) firstPage << item.Text.trimmed();
  // The mark splits the text into two printed parts and isn't printed itself; both parts must be
  // on the first page, as the feed comes only after the summary.
  EXPECT_EQ(firstPage, (QStringList{"Vorher", "Nachher"}));
  EXPECT_EQ(Ctx.Designed->PageStore().PageCount(), 2);
}

}  // namespace
