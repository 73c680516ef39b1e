// The document types, the key and field helpers, and the chain: walked along its links, its
// first element found however ERSTEPOS stands, and every broken invariant named.

#include "DocumentFixture.h"

#include <functional>
#include <random>

#include "FormControll.h"

// A type without a form gives an empty text and kind -1, and so does 9, a value outside the listed
// types. Only the part payment, the part invoice and the closing invoice carry a part number.
TEST(DocumentTypes, TextsAndFormKinds) {
  struct {
    TDocType Type;
    const char* Text;
    int Kind;
    bool Part;
  } rows[] = {{dtProjekt, "Projekt", 0, false},         {dtAngebot, "Angebot", 1, false},
              {dtAuftrag, "Auftrag", 2, false},         {dtAbschlagsrechnung, "AbschlRech", 6, true},
              {dtTeilRechnung, "TeilRechnung", 4, true}, {dtRechnung, "Rechnung", 3, false},
              {dtSchlussrechnung, "SchlussRech", 7, true}, {dtDirektrechnung, "", -1, false},
              {dtGutschrift, "Gutschrift", 8, false},     {TDocType(9), "", -1, false}};
  for (const auto& r : rows) {
    EXPECT_EQ(DocTypeText(r.Type), QString::fromLatin1(r.Text)) << int(r.Type);
    EXPECT_EQ(DocTypeFormKind(r.Type), r.Kind) << int(r.Type);
    EXPECT_EQ(DocTypeHasPartNumber(r.Type), r.Part) << int(r.Type);
  }
}

// The index counts from 0 and the column from 1, so index 40 is MENGE41. An index outside the
// columns gives an empty name instead of one that does not exist in the table.
TEST(DocumentFields, QuantityColumnsUnitsAndStatuses) {
  EXPECT_EQ(QuantityField(0), QStringLiteral("MENGE01"));
  EXPECT_EQ(QuantityField(1), QStringLiteral("MENGE02"));
  EXPECT_EQ(QuantityField(9), QStringLiteral("MENGE10"));
  EXPECT_EQ(QuantityField(40), QStringLiteral("MENGE41"));
  EXPECT_EQ(QuantityField(41), QString());
  EXPECT_EQ(QuantityField(-1), QString());
  // The percent sign has to come first: "%L" and "% " count, "Z%" does not. "%Z" is the exception
  // among those that begin with it.
  for (auto [unit, percent] : {std::pair{"%", true}, {"%L", true}, {"% ", true}, {"%Z", false},
                               {"Stk", false}, {"", false}, {"Z%", false}})
    EXPECT_EQ(IsPercentUnit(QString::fromLatin1(unit)), percent) << unit;
  // Runs over 0 to 10, so the statuses that must not count as priced are tested along with the
  // five that do.
  for (int s = 0; s <= 10; ++s)
    EXPECT_EQ(IsPricedStatus(s), s == 0 || s == 2 || s == 4 || s == 5 || s == 6) << s;
  EXPECT_EQ(ChainViewName(QLatin1Char('P')), QStringLiteral("POS_Table"));
  EXPECT_EQ(ChainViewName(QLatin1Char('B')), QStringLiteral("POS_TXT_Table"));
  EXPECT_EQ(ChainViewName(QLatin1Char('Z')), QStringLiteral("ZAHL_Table"));
  // An unknown kind gives an empty view name, which a caller can tell from a real one.
  EXPECT_EQ(ChainViewName(QLatin1Char('Q')), QString());
}

// The fast rounding of the sums against the text rounding it stands for, on random figures and
// on figures at and beside half steps.
TEST(DocumentFields, RoundFigureIsTheTextRounding) {
  std::mt19937_64 random(38);
  std::uniform_real_distribution<double> any(-100000, 100000);
  std::uniform_int_distribution<int> places(0, 8);
  // Every third figure is left as drawn; the others are moved to places where a rounding is easily
  // off by one step. The ASSERT stops at the first difference instead of reporting thousands.
  for (int i = 0; i < 200000; ++i) {
    const int d = places(random);
    double v = any(random);
    if (i % 3 == 1) v = std::round(v * std::pow(10.0, d + 1)) / std::pow(10.0, d + 1);  // ends in a 5 or 0
    if (i % 3 == 2) v = std::nextafter(std::round(v * std::pow(10.0, d) + 0.5) / std::pow(10.0, d) - 0.5 / std::pow(10.0, d), 0.0);
    ASSERT_EQ(RoundFigure(d, v), TForm_Controll::RoundReal(d, v)) << d << " " << v;
  }
  // What counts is that both roundings agree, not a fixed result. 2.675 is stored as a binary
  // fraction slightly below its decimal value, and at 1e16 a double no longer has any decimals, so
  // these are figures where two methods could part.
  for (double v : {2.675, 2.67499999, 0.125, -0.125, 1.005, 0.0, 1e16, -7.5})
    for (int d = 0; d <= 6; ++d) EXPECT_EQ(RoundFigure(d, v), TForm_Controll::RoundReal(d, v)) << d << " " << v;
}

TEST(OpenDocument, ValuesKeepTheirBounds) {
  TOpenDocument::SetCurrentAufEbene(3);
  TOpenDocument::SetPosAbStand(10);
  TOpenDocument::SetHeadKonto(QStringLiteral("10001"));
  EXPECT_EQ(TOpenDocument::CurrentAufEbene(), 3);
  EXPECT_EQ(TOpenDocument::PosAbStand(), 10);
  // A value outside the range is neither ignored nor cut to the nearest bound: 4 after 3 gives 1,
  // not 3. A step of 0 becomes 1 as well, so a renumbering does not stand still.
  TOpenDocument::SetCurrentAufEbene(4);
  TOpenDocument::SetPosAbStand(0);
  EXPECT_EQ(TOpenDocument::CurrentAufEbene(), 1);
  EXPECT_EQ(TOpenDocument::PosAbStand(), 1);
  TOpenDocument::Clear();
  EXPECT_EQ(TOpenDocument::HeadKonto(), QString());
}

// Keeps the record positions in the order in which the elements were linked, so a walk can be
// compared with the vector as a whole.
class ChainTest : public TDocumentFixture {
 public:
  // A document whose chain order differs from every key order: pre-text, lot 02, title 1,
  // positions 20 and 10, then lot 01.
  void BuildDocument() {
    InsertHead();
    Chain.push_back(Append('V', QString(), QString(), QString()));
    Chain.push_back(Append('L', QStringLiteral("02"), QString(), QString()));
    Chain.push_back(Append('T', QStringLiteral("02"), QStringLiteral("1"), QString()));
    Chain.push_back(Append('P', QStringLiteral("02"), QStringLiteral("1"), QStringLiteral("20")));
    Chain.push_back(Append('P', QStringLiteral("02"), QStringLiteral("1"), QStringLiteral("10")));
    Chain.push_back(Append('L', QStringLiteral("01"), QString(), QString()));
  }
  // Collects the positions of a walk and checks at each step that Pos stands on the element the
  // walker reports, because callers read the fields through Pos. The reason for the end is handed
  // out only if asked for.
  std::vector<int32_t> Walk(int32_t start, TChainWalker::TEnd* end = nullptr) {
    std::vector<int32_t> seen;
    TChainWalker w(*Pos, start);
    while (w.Next()) {
      EXPECT_EQ(Pos->Position(), w.Position());
      seen.push_back(w.Position());
    }
    if (end) *end = w.End();
    return seen;
  }
  std::vector<int32_t> Chain;
};

TEST_F(ChainTest, TheWalkFollowsTheLinksNotTheKeys) {
  BuildDocument();
  TChainWalker::TEnd end;
  EXPECT_EQ(Walk(Chain.front(), &end), Chain);
  EXPECT_EQ(end, TChainWalker::ceLastElement);
  // A start of 0 is an empty chain and not an error: no element, and the same end as after a
  // complete walk.
  EXPECT_EQ(Walk(0, &end), std::vector<int32_t>{});
  EXPECT_EQ(end, TChainWalker::ceLastElement);
  // A broken link ends the walk at the failed read; a cycle ends it at the repeated position.
  SetField(Chain[2], "NAECHST", QStringLiteral("12345"));
  // The elements before the broken link are still delivered. The link of the third is damaged, so
  // the walk returns three and then fails on reading position 12345.
  EXPECT_EQ(Walk(Chain.front(), &end), std::vector<int32_t>(Chain.begin(), Chain.begin() + 3));
  EXPECT_EQ(end, TChainWalker::ceReadFailed);
  // The third element now points back to the second. That one has been visited already, so it is
  // not delivered again.
  SetField(Chain[2], "NAECHST", QString::number(Chain[1]));
  EXPECT_EQ(Walk(Chain.front(), &end), std::vector<int32_t>(Chain.begin(), Chain.begin() + 3));
  EXPECT_EQ(end, TChainWalker::ceCycle);
}

// A link damaged into a record position of another project ends the walk there: the other
// project's elements are not read as this document's, whether the project is given or taken
// from the start element.
TEST_F(ChainTest, AWalkEndsAtAnElementOfAnotherProject) {
  InsertHead();
  InsertHead(QStringLiteral("2002"));
  const int32_t a = Append('P', QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("1"));
  const int32_t b = Append('P', QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("2"));
  // Starts a separate chain for the second project; without it the next element would be linked
  // behind b.
  Last = 0;
  const int32_t x = Append('P', QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("1"), {}, QStringLiteral("2002"));
  Append('P', QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("2"), {}, QStringLiteral("2002"));
  SetField(b, "NAECHST", QString::number(x));
  TChainWalker::TEnd end;
  EXPECT_EQ(Walk(a, &end), (std::vector<int32_t>{a, b}));
  EXPECT_EQ(end, TChainWalker::ceForeign);
  // The project is given with blanks around it and must match all the same.
  TChainWalker given(*Pos, a, QStringLiteral(" 1001 "));
  while (given.Next()) {
  }
  EXPECT_EQ(given.End(), TChainWalker::ceForeign);
  // The foreign element was read to find out its project, but it is not counted. BrokenAt() names
  // that element, not the one whose link led there.
  EXPECT_EQ(given.Count(), 2);
  EXPECT_TRUE(given.Broken());
  EXPECT_EQ(given.BrokenAt(), x);
  EXPECT_EQ(given.BrokenText(), QStringLiteral("Die Elementkette des Dokuments ist fehlerhaft: Element %1 gehört zu "
                                               "einem anderen Projekt.")
                                    .arg(x));
  // Started in the wrong project, the walk given its project reads nothing.
  TChainWalker wrong(*Pos, x, QStringLiteral("1001"));
  EXPECT_FALSE(wrong.Next());
  EXPECT_EQ(wrong.End(), TChainWalker::ceForeign);
  // The other project's own walk is whole.
  EXPECT_EQ(Walk(x, &end).size(), 2u);
  EXPECT_EQ(end, TChainWalker::ceLastElement);
}

// The smallest ring that passes through the start element itself. The walk must recognise the
// start as visited, and Check must report the ring too.
TEST_F(ChainTest, ATwoElementCycleStops) {
  InsertHead();
  const int32_t a = Append('P', QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("1"));
  const int32_t b = Append('P', QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("2"));
  SetField(b, "NAECHST", QString::number(a));
  TChainWalker::TEnd end;
  EXPECT_EQ(Walk(a, &end), (std::vector<int32_t>{a, b}));
  EXPECT_EQ(end, TChainWalker::ceCycle);
  EXPECT_FALSE(Check().filter(QStringLiteral("im Kreis")).isEmpty());
}

TEST_F(ChainTest, TheFirstElementIsFoundHoweverErsteposStands) {
  BuildDocument();
  // Another project's element, by key before this one's, and an unreadable position.
  const int32_t foreign = Append('V', QString(), QString(), QString(), {}, QStringLiteral("0999"));
  struct {
    const char* What;
    int32_t ErstePos;
  } cases[] = {
      {"sound", Chain.front()},
      {"empty", 0},
      {"mid-chain", Chain[3]},
      {"last element", Chain.back()},
      {"deleted or never written", 4711},
      {"another project's", foreign},
  };
  for (const auto& c : cases) {
    // Sets the field anew for each case, since the previous search has put the right value there.
    // Both the result and the field itself must end up at the first element.
    Head->SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(c.ErstePos));
    EXPECT_EQ(FindFirstElement(*Head, *Pos, QStringLiteral("1001")), Chain.front()) << c.What;
    EXPECT_EQ(Head->FieldValue(QStringLiteral("ERSTEPOS")).toInt(), Chain.front()) << c.What;
  }
  // Found by kind: without the pre-text the first lot by key is lot 01, the last element.
  SetField(Chain[1], "VOR", QStringLiteral("0"));
  // Moves the pre-text out of the project, so the second element is now the first. The search by
  // key finds lot 01 at the far end and must go back from there along VOR to reach it.
  SetField(Chain[0], "KOMMNR", QStringLiteral("0998"));
  Head->SetFieldValue(QStringLiteral("ERSTEPOS"), QStringLiteral("0"));
  EXPECT_EQ(FindFirstElement(*Head, *Pos, QStringLiteral("1001")), Chain[1]);
}

// Neither a lot nor a title nor a position exists here, so the search has to try the remaining
// kinds as well, and still return the picture, which comes first in the chain.
TEST_F(ChainTest, OnlyClosingTextsOrPicturesAreFoundToo) {
  InsertHead();
  const int32_t picture = Append('B', QString(), QString(), QString());
  Append('A', QString(), QString(), QString());
  Head->SetFieldValue(QStringLiteral("ERSTEPOS"), QStringLiteral("0"));
  EXPECT_EQ(FindFirstElement(*Head, *Pos, QStringLiteral("1001")), picture);
}

TEST_F(ChainTest, AnEmptyDocumentIsClean) {
  InsertHead();
  Head->SetFieldValue(QStringLiteral("ERSTEPOS"), QStringLiteral("0"));
  EXPECT_EQ(FindFirstElement(*Head, *Pos, QStringLiteral("1001")), 0);
  EXPECT_EQ(Check(), QStringList());
  // A missing head is a fault, unlike a head without elements, which the check passes without a
  // word.
  EXPECT_FALSE(Check(QStringLiteral("2002")).filter(QStringLiteral("keinen Kopfsatz")).isEmpty());
}

TEST_F(ChainTest, TheCheckNamesEveryPlantedFault) {
  // Each case damages one thing in a sound document. Expected is a part of the message that must
  // appear; nullptr stands for the sound document, where the check must find nothing.
  struct {
    const char* What;
    std::function<void(ChainTest&)> Plant;
    const char* Expected;
  } cases[] = {
      {"sound", [](ChainTest&) {}, nullptr},
      {"ERSTEPOS 0", [](ChainTest& t) { t.SetHeadField("ERSTEPOS", QStringLiteral("0")); }, "ERSTEPOS ist 0"},
      {"ERSTEPOS on a part payment",
       [](ChainTest& t) {
         const int32_t z = t.Append('Z', QStringLiteral("01"), QString(), QStringLiteral("1"));
         // Last still stood on the end of the chain when the part payment was appended, so the
         // link to it is taken back. ERSTEPOS then points to a record outside the chain.
         t.SetField(t.Chain.back(), "NAECHST", QStringLiteral("0"));
         t.SetHeadField("ERSTEPOS", QString::number(z));
       },
       "Element der Art Z"},
      {"SELBST", [](ChainTest& t) { t.SetField(t.Chain[2], "SELBST", QStringLiteral("5")); }, "trägt SELBST 5"},
      {"VOR", [](ChainTest& t) { t.SetField(t.Chain[3], "VOR", QString::number(t.Chain[1])); }, "trägt VOR"},
      {"first VOR", [](ChainTest& t) { t.SetField(t.Chain[0], "VOR", QString::number(t.Chain[4])); }, "statt 0"},
      {"end", [](ChainTest& t) { t.SetField(t.Chain.back(), "NAECHST", QStringLiteral("4711")); },
       "keinen lesbaren Satz"},
      {"ART", [](ChainTest& t) { t.SetField(t.Chain[4], "ART", QStringLiteral("99")); }, "ART 99"},
      {"off the chain",
       [](ChainTest& t) {
         // Links the neighbours of position 20 to each other in both directions. What remains is a
         // consistent chain, so the fault lies in the left-out record alone.
         t.SetField(t.Chain[2], "NAECHST", QString::number(t.Chain[4]));
         t.SetField(t.Chain[4], "VOR", QString::number(t.Chain[2]));
       },
       "(P 02/1/20) steht in keiner Kette"},
      {"cycle", [](ChainTest& t) { t.SetField(t.Chain.back(), "NAECHST", QString::number(t.Chain[1])); }, "im Kreis"},
      {"an invoice-text chain with two starts",
       [](ChainTest& t) {
         t.SetField(t.Chain.back(), "NAECHST", QStringLiteral("0"));
         t.Last = 0;
         t.Append('R', QStringLiteral("1"), QStringLiteral("00000"), QString());
         t.Last = 0;
         t.Append('R', QStringLiteral("1"), QStringLiteral("00000"), QString());
         // Points the head at the document's own chain again, so that the two starts of the
         // invoice text are what the check has to find.
         t.SetHeadField("ERSTEPOS", QString::number(t.Chain.front()));
       },
       "Rechnungstext 1: 2 Elemente mit VOR 0"},
  };
  for (const auto& c : cases) {
    Reset();
    // The vector belongs to the test and not to the files, so Reset does not empty it;
    // BuildDocument would append behind old positions.
    Chain.clear();
    BuildDocument();
    c.Plant(*this);
    const QStringList problems = Check();
    if (!c.Expected) {
      EXPECT_EQ(problems, QStringList()) << c.What;
      continue;
    }
    // One fault can cause several messages, such as a wrong link that also leaves elements off the
    // chain. It is enough that one of them contains the expected text.
    EXPECT_FALSE(problems.filter(QString::fromUtf8(c.Expected)).isEmpty())
        << c.What << ": " << problems.join(QLatin1Char('\n')).toStdString();
  }
}

// Two invoice texts and a part payment lie beside the document's chain, each beginning with Last
// at 0. The check must accept these separate starts, as they belong to different chains.
TEST_F(ChainTest, InvoiceTextChainsAndPartPaymentsStandApart) {
  BuildDocument();
  SetField(Chain.back(), "NAECHST", QStringLiteral("0"));
  Last = 0;
  Append('R', QStringLiteral("1"), QStringLiteral("00000"), QString());
  Append('R', QStringLiteral("1"), QStringLiteral("00000"), QString());
  Last = 0;
  Append('R', QStringLiteral("2"), QStringLiteral("00000"), QString());
  Last = 0;
  Append('Z', QStringLiteral("1"), QString(), QStringLiteral("1"));
  SetHeadField("ERSTEPOS", QString::number(Chain.front()));
  EXPECT_EQ(Check(), QStringList());
  // The starts of the invoice texts have no predecessor either. The search must still return the
  // first element of the document's own chain.
  Head->SetFieldValue(QStringLiteral("ERSTEPOS"), QStringLiteral("0"));
  EXPECT_EQ(FindFirstElement(*Head, *Pos, QStringLiteral("1001")), Chain.front());
}
