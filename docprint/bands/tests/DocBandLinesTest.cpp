// The bill-of-material line price and the printed measurement text, as pure functions.
#include <gtest/gtest.h>

#include <QStringList>

#include "DocBandBom.h"
#include "DocBandMeasure.h"

using namespace docband;

namespace {

// ---- bill-of-material line price ----

TBomLinePriceInput WageLine() {
  // Index 0 of the arrays is a filler; the wage price sits at index 1 and the material price at
  // index 2. Overhead is a percentage and OverheadAmount a flat addition: 10 % of 40 is 4, plus 2
  // gives 46 before the division by 60.
  TBomLinePriceInput in;
  in.Art1 = QStringLiteral("L");
  in.LineQuantity = 30;
  in.Fakt1 = 1;
  in.Price[1] = 40;
  in.Factor = {0, 1, 1, 1, 1, 1};
  in.Multiplier = {0, 1, 1, 1, 1, 1};
  in.Overhead = 10;
  in.OverheadAmount = 2;
  in.PositionQuantity = 2;
  return in;
}

// With a price of 5, a factor of 1.2 and a quantity of 3 the line comes to 5 × 1.2 × 3 = 18.00.
// Taking the zero multiplier literally would make it 0.
TBomLinePriceInput MaterialLine() {
  TBomLinePriceInput in;
  in.Art1 = QStringLiteral("M");
  in.LineQuantity = 3;
  in.Fakt1 = 1;
  in.Price[2] = 5;
  in.Factor = {0, 1, 1.2, 1, 1, 1};
  in.Multiplier = {0, 1, 0, 1, 1, 1};  // MULTIPL21 0 counts as 1
  in.PositionQuantity = 1;
  return in;
}

TEST(DocBandBomPrice, WageLineTakesOverheadAndIsPricedPerMinute) {
  const TBomLinePrice p = CalcBomLinePrice(WageLine());
  EXPECT_DOUBLE_EQ(p.UnitPrice, 23.00);  // (40 + 4 + 2) / 60 × 30
  // The total is the unit price times the position quantity: 23.00 × 2.
  EXPECT_DOUBLE_EQ(p.Total, 46.00);
  EXPECT_FALSE(p.Zero);
}

TEST(DocBandBomPrice, WageLineWithoutOverheadIsStillPerMinute) {
  TBomLinePriceInput in = WageLine();
  in.WithoutOverhead = true;
  // Both the percentage and the flat amount drop out, which leaves 40 / 60 × 30.
  EXPECT_DOUBLE_EQ(CalcBomLinePrice(in).UnitPrice, 20.00);
}

TEST(DocBandBomPrice, MaterialLineHeadMultiplierZeroCountsAsOne) {
  EXPECT_DOUBLE_EQ(CalcBomLinePrice(MaterialLine()).UnitPrice, 18.00);
}

TEST(DocBandBomPrice, CopperInPriceAddsToMaterialOnly) {
  TBomLinePriceInput in = MaterialLine();
  in.CopperPerLineUnit = 0.50;
  EXPECT_DOUBLE_EQ(CalcBomLinePrice(in).UnitPrice, 18.00) << "without CU im Preis the copper stays out";
  in.CopperInPrice = true;
  // Copper is given per line unit, so the quantity of 3 adds 0.50 × 3 = 1.50 to the 18.00.
  EXPECT_DOUBLE_EQ(CalcBomLinePrice(in).UnitPrice, 19.50);
  TBomLinePriceInput wage = WageLine();
  wage.CopperInPrice = true;
  wage.CopperPerLineUnit = 0.50;
  EXPECT_DOUBLE_EQ(CalcBomLinePrice(wage).UnitPrice, 23.00 + 0.50 * 30) << "the copper goes with the material type";
}

TEST(DocBandBomPrice, EuroConvertsTheRoundedUnitPrice) {
  TBomLinePriceInput in = MaterialLine();
  in.Euro = true;
  in.EuroRate = 1.95583;
  // The quotient is about 9.2032, so the result is rounded to two places again after the
  // conversion.
  EXPECT_DOUBLE_EQ(CalcBomLinePrice(in).UnitPrice, 9.20);  // 18,00 / 1,95583
}

// Either quantity being zero sets the Zero flag. With a zero line quantity the unit price must be
// 0 as well.
TEST(DocBandBomPrice, ZeroQuantityOfLineOrPosition) {
  TBomLinePriceInput in = MaterialLine();
  in.PositionQuantity = 0;
  EXPECT_TRUE(CalcBomLinePrice(in).Zero);
  in = MaterialLine();
  in.LineQuantity = 0;
  const TBomLinePrice p = CalcBomLinePrice(in);
  EXPECT_TRUE(p.Zero);
  EXPECT_DOUBLE_EQ(p.UnitPrice, 0);
}

// ---- measurement text ----

TEST(DocBandMeasureTokens, StoredCodesAreExpanded) {
  // The same stored byte can arrive as two different characters, depending on how the file was
  // decoded: 0xB9 is U+00B9 in Latin-1 and U+2563 in OEM code page 437. Both forms have to expand
  // to the same text, and a formula without codes passes unchanged.
  struct Case {
    QString Stored, Printed;
  };
  const Case cases[] = {
      {QString(QChar(0x00B9)) + QStringLiteral("(4)"), QStringLiteral("SQRT(4)")},
      {QString(QChar(0x2563)) + QStringLiteral("(4)"), QStringLiteral("SQRT(4)")},  // as the OEM file reads it
      {QStringLiteral("2*") + QChar(0x00D2), QStringLiteral("2*Pi")},
      {QString(QChar(0x00D3)) + QStringLiteral("*") + QChar(0x00D5), QStringLiteral("D*W")},
      {QString(QChar(0x2559)) + QChar(0x2552) + QChar(0x2565), QStringLiteral("DWPi")},
      {QStringLiteral("3*2"), QStringLiteral("3*2")},
      {QStringLiteral("!1"), QStringLiteral("___Teilaufmaß: 1___")},
  };
  for (const Case& c : cases) EXPECT_EQ(ConvertFormulaTokens(c.Stored), c.Printed) << c.Stored.toStdString();
}

TEST(DocBandMeasureTokens, ExclamationInQuotesIsText) {
  EXPECT_EQ(ConvertFormulaTokens(QStringLiteral("\"Achtung!\" 3*2")), QStringLiteral("\"Achtung!\" 3*2"));
  int part = 0;
  bool marker = true;
  // The flag starts as true to prove that the parser itself clears it for a line that is no
  // marker. The part passed in comes back unchanged, and the empty callback is enough because
  // nothing is warned about here.
  part = ParsePartMarker(ConvertFormulaTokens(QStringLiteral("\"!2\" 3*2")), part, marker, {});
  EXPECT_FALSE(marker);
  EXPECT_EQ(part, 0);
  // A token before the quotes is still expanded; the quoted one ends the expansion.
  EXPECT_EQ(ReplaceFormulaToken(QStringLiteral("a!b\"c!\"d!"), u'!', QStringLiteral("X")), QStringLiteral("aXb\"c!\"d!"));
}

// The second argument is the current part, which is returned when the line is no marker or names
// no number. Part 40 is the last one accepted silently; 41 is still returned as the part, but with
// one warning.
TEST(DocBandMeasureTokens, PartMarkers) {
  bool marker = false;
  std::vector<QString> warnings;
  auto warn = [&](const QString& m) { warnings.push_back(m); };
  EXPECT_EQ(ParsePartMarker(ConvertFormulaTokens(QStringLiteral("!12")), 3, marker, warn), 12);
  EXPECT_TRUE(marker);
  EXPECT_EQ(ParsePartMarker(ConvertFormulaTokens(QStringLiteral("!")), 3, marker, warn), 3) << "no digits: current part";
  EXPECT_TRUE(marker);
  EXPECT_EQ(ParsePartMarker(ConvertFormulaTokens(QStringLiteral("!40")), 3, marker, warn), 40);
  EXPECT_TRUE(warnings.empty());
  EXPECT_EQ(ParsePartMarker(ConvertFormulaTokens(QStringLiteral("!41")), 3, marker, warn), 41);
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], QStringLiteral("Max. 40 Teilrechnungen sind möglich!!!"));
  EXPECT_EQ(ParsePartMarker(QStringLiteral("L=2,5"), 3, marker, warn), 3);
  EXPECT_FALSE(marker);
}

struct TMeasureCase {
  const char* Name;
  int Part;
  bool Cumulative;
  QStringList Printed;  // non-empty lines in order
};

// Runs the stored lines through the builder and returns the non-empty printed ones. Lines beyond
// the end of the results count as result 0, and warnings are dropped when no list is passed. Blank
// output lines are filtered out, so these tests say nothing about them.
QStringList BuildLines(const TMeasureTextBuilder::TOptions& options, const QStringList& stored,
                       const std::vector<double>& results, std::vector<QString>* warnings = nullptr) {
  TMeasureTextBuilder b(options, [warnings](const QString& m) {
    if (warnings) warnings->push_back(m);
  });
  for (int i = 0; i < stored.size(); ++i) b.AddLine(stored[i], i < int(results.size()) ? results[size_t(i)] : 0);
  QStringList out;
  for (const QString& line : b.Text().split(QStringLiteral("\r\n")))
    if (!line.isEmpty()) out << line;
  return out;
}

// A marker assigns the lines after it to its part; lines before the first marker belong to part 0,
// the offer. A single part prints its own lines without the marker. A cumulative run prints parts
// 1 up to the chosen one, each under its marker heading, and leaves the offer's lines out. For
// part 0 the cumulative switch changes nothing.
TEST(DocBandMeasureText, LinesByPartInvoice) {
  const QStringList stored = {"L=2,5", "!1", "3*2", "!2", "4*2", ""};
  const TMeasureCase cases[] = {
      {"offer", 0, false, {"L=2,5"}},
      {"part 1", 1, false, {"3*2"}},
      {"part 2", 2, false, {"4*2"}},
      {"part 3", 3, false, {}},
      {"part 2 cumulative", 2, true, {"___Teilaufmaß: 1___", "3*2", "___Teilaufmaß: 2___", "4*2"}},
      {"part 1 cumulative", 1, true, {"___Teilaufmaß: 1___", "3*2"}},
      {"offer cumulative", 0, true, {"L=2,5"}},
  };
  for (const TMeasureCase& c : cases) {
    TMeasureTextBuilder::TOptions o;
    o.PartNumber = c.Part;
    o.Cumulative = c.Cumulative;
    o.Unit = QStringLiteral("m");
    EXPECT_EQ(BuildLines(o, stored, {}), c.Printed) << c.Name;
  }
}

// The lines after "!41" belong to part 41, so they stay out of the invoice for part 40 instead of
// being added to the last valid part. The marker is reported once.
TEST(DocBandMeasureText, PartAboveFortyPrintsInNoPartInvoice) {
  TMeasureTextBuilder::TOptions o;
  o.PartNumber = 40;
  std::vector<QString> warnings;
  EXPECT_EQ(BuildLines(o, {"!40", "1*1", "!41", "2*2"}, {}, &warnings), QStringList{"1*1"});
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], QStringLiteral("Max. 40 Teilrechnungen sind möglich!!!"));
}

TEST(DocBandMeasureText, LineSumsByUnit) {
  struct Case {
    const char* Unit;
    const char* Sum;
  };
  // The unit decides the decimals of the sum: m, St and % print two, while T, kg and an empty unit
  // print three.
  const Case cases[] = {{"m", "6,00"}, {"T", "6,000"}, {"", "6,000"}, {"kg", "6,000"}, {"St", "6,00"}, {"%", "6,00"}};
  for (const Case& c : cases) {
    TMeasureTextBuilder::TOptions o;
    o.LineSums = true;
    o.Unit = QString::fromUtf8(c.Unit);
    const QStringList lines = BuildLines(o, {"3*2", "Breite"}, {6, 0});
    ASSERT_EQ(lines.size(), 2) << c.Unit;
    // A line with a sum is padded to 60 characters, followed by a blank and the sum right-aligned
    // in 10, 71 characters in all. The second line has result 0 and gets neither padding nor a
    // sum.
    const QString expected = QStringLiteral("3*2").leftJustified(60) + QLatin1Char(' ') +
                             QString::fromUtf8(c.Sum).rightJustified(10);
    EXPECT_EQ(lines[0], expected) << c.Unit;
    EXPECT_EQ(lines[1], QStringLiteral("Breite")) << "a line without a result keeps its text";
  }
}

}  // namespace
