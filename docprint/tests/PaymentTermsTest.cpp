// The payment terms of a document (project terms per part, else part 0, else the customer's)
// and the placeholders of its payment-term texts, with the terms the journal takes from them.
#include "DocPrintFixture.h"
#include "PaymentTerms.h"
#include "ZRLabel.h"

namespace {

using docprint::CustomerTerms;
using docprint::ExpandPlaceholders;
using docprint::LookUpPaymentTerms;
using docprint::TermsFromText;
using docprint::TermsFromTexts;
using docprint::TPaymentTerms;
using docprint::TPaymentTextInput;

// Works out payment terms and the texts printed from them, starting from one sample invoice that
// the expansion tests share and vary. Expanding a text returns both the finished text and the
// terms it ended up with, since digits behind a placeholder can override the days. The journal
// functions derive terms from the same texts and are held to the same results. The lookup tests at
// the end store project terms in table 59 and check the fallback from the part to part 0 and on to
// the customer's own terms.
TPaymentTextInput MarchInvoice() {
  TPaymentTextInput in;
  // With 1000 due, 3 % gives a discount of 30 and leaves 970. Counted from 1 March 2025, 14 days
  // lead to 15 March and 30 days to 31 March.
  in.Terms.Percent = 3;
  in.Terms.Days = 14;
  in.Terms.DueDays = QStringLiteral("30");
  in.AmountDue = 1000;
  in.BaseDate = QDate(2025, 3, 1);
  return in;
}

// One text with its expected output and the terms that must hold afterwards. A case with a Mask
// has its amount formatted from Value, so Expected stays empty there.
struct TExpandCase {
  const char* Text;
  const char* Expected;  // empty: compared against Mask/Value below
  double Days;           // discount days the text printed
  const char* Due;
  const char* Mask = nullptr;
  double Value = 0;
};

// GoogleTest finds this function by argument lookup and prints the text of a failing case instead
// of the raw bytes of the struct.
void PrintTo(const TExpandCase& c, std::ostream* os) { *os << c.Text; }

class ExpandTest : public ::testing::TestWithParam<TExpandCase> {};

TEST_P(ExpandTest, ReplacesAsTheTermsSay) {
  const TExpandCase& c = GetParam();
  const auto r = ExpandPlaceholders(QString::fromUtf8(c.Text), MarchInvoice());
  // Masked amounts are compared with the output of the same formatter, so the padding and
  // separators of the mask need not be spelled out here.
  const QString expected = c.Mask ? ZRLabel::FormatNumber(QLatin1String(c.Mask), c.Value) : QString::fromUtf8(c.Expected);
  EXPECT_EQ(r.Text, expected);
  EXPECT_EQ(r.Terms.Days, c.Days);
  EXPECT_EQ(r.Terms.DueDays, QLatin1String(c.Due));
  EXPECT_EQ(r.Terms.Percent, 3);
  // The journal reads the same terms from the text.
  const TPaymentTerms j = TermsFromText(QString::fromUtf8(c.Text), MarchInvoice().Terms);
  // Printed text and journal must not differ: a text that changes the days, such as "#610", has to
  // change them in both.
  EXPECT_EQ(j.Days, r.Terms.Days);
  EXPECT_EQ(j.DueDays, r.Terms.DueDays);
}

// The first "#6" followed by digits fixes the discount days for the whole text. In "#65, dann
// #610" it sets 5 days, so both dates are 6 March and the later "10" stays as plain text. "#745"
// sets 45 due days, and 1 March plus 45 days is 15 April. A letter, as in "#6a", leaves the 14
// days alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, ExpandTest,
    ::testing::Values(TExpandCase{"fällig am #7", "fällig am 31.03.2025", 14, "30"},
                      TExpandCase{"bis #6 mit #2 %", "bis 15.03.2025 mit 3 %", 14, "30"},
                      TExpandCase{"#1 Tage", "14 Tage", 14, "30"},
                      TExpandCase{"#3", "", 14, "30", "###,###.##", 30},
                      TExpandCase{"#4", "", 14, "30", "##,###,###.##", 970},
                      TExpandCase{"am #5", "am 01.03.2025", 14, "30"},
                      // Two digits give the days of this and every later "#6".
                      TExpandCase{"#610 oder #6", "11.03.2025 oder 11.03.2025", 10, "30"},
                      TExpandCase{"#6a", "15.03.2025a", 14, "30"},
                      TExpandCase{"#65, dann #610", "06.03.2025, dann 06.03.202510", 5, "30"},
                      // Digits after "#7" give the due days.
                      TExpandCase{"netto bis #745", "netto bis 15.04.2025", 14, "45"},
                      TExpandCase{"   ", "   ", 14, "30"}));

TEST(PaymentTermsTest, CostTypePlaceholdersIgnoreLetterCase) {
  TPaymentTextInput in = MarchInvoice();
  // Each entry holds net, tax and gross. The first letter of a placeholder picks the cost type and
  // the second the amount: "#lm" reads 19 from entry 0, "#Mb" reads 1469.06 from entry 1, and
  // "#SN" prints the zero of entry 4 as 0,00.
  in.CostTypeTotals[0] = {100, 19, 119};
  in.CostTypeTotals[1] = {1234.5, 234.56, 1469.06};
  in.CostTypeTotals[4] = {0, 0, 0};
  const auto r = ExpandPlaceholders(QStringLiteral("Lohn #LN, MwSt #lm, Material #Mb, Sonst. #SN"), in);
  EXPECT_EQ(r.Text, QStringLiteral("Lohn 100,00, MwSt 19,00, Material 1469,06, Sonst. 0,00"));
  EXPECT_TRUE(r.CostPlaceholder);
  // Date and discount placeholders do not count as cost placeholders, so the flag stays false.
  EXPECT_FALSE(ExpandPlaceholders(QStringLiteral("#7 #3"), in).CostPlaceholder);
}

TEST(PaymentTermsTest, NoDiscountGivesAZeroAmountAndTheWholeAmountDue) {
  TPaymentTextInput in = MarchInvoice();
  // Empty customer fields give 0 percent and 0 days. The discount is then 0 and the full 1000
  // remains due, and each placeholder still prints a value.
  in.Terms = CustomerTerms(QString(), QString());
  const auto r = ExpandPlaceholders(QStringLiteral("#3|#4|#2|#1"), in);
  EXPECT_EQ(r.Text, ZRLabel::FormatNumber(QStringLiteral("###,###.##"), 0) + QLatin1Char('|') +
                        ZRLabel::FormatNumber(QStringLiteral("##,###,###.##"), 1000) + QStringLiteral("|0|0"));
}

TEST(PaymentTermsTest, CustomerTextsGivePercentDaysAndDue) {
  struct TCase {
    const char* Zahlung;
    double Percent, Days;
  };
  // Characters 1 and 2 are the percentage, 3 and 4 the days: "0214" is 2 % and 14 days. Each pair
  // is read on its own, so "xx14" keeps its days and "03ab" its percentage. The single character
  // "2" is too short for a pair and gives 0.
  for (const TCase& c : {TCase{"0214", 2, 14}, TCase{"2", 0, 0}, TCase{"03", 3, 0}, TCase{"xx14", 0, 14},
                         TCase{"03ab", 3, 0}, TCase{"", 0, 0}}) {
    const TPaymentTerms t = CustomerTerms(QLatin1String(c.Zahlung), QStringLiteral("21"));
    EXPECT_EQ(t.Percent, c.Percent) << c.Zahlung;
    EXPECT_EQ(t.Days, c.Days) << c.Zahlung;
    EXPECT_EQ(t.DueDays, QStringLiteral("21"));
    EXPECT_FALSE(t.FromProject);
  }
}

TEST(PaymentTermsTest, TheJournalTakesTheLastNonEmptyText) {
  TPaymentTerms looked;
  looked.Percent = 2;
  looked.Days = 14;
  looked.DueDays = QStringLiteral("30");
  // The last text holds just a blank and is skipped, so "#708" decides and gives 8 due days
  // without the leading zero. The 10 days of the first text must not leak in.
  const TPaymentTerms t = TermsFromTexts({QStringLiteral("#610"), QStringLiteral("#708"), QStringLiteral(" ")}, looked);
  EXPECT_EQ(t.Days, 14);  // the second text's "#6" is not there: the looked-up days
  EXPECT_EQ(t.DueDays, QStringLiteral("8"));
  // Without any text the looked-up terms are returned.
  EXPECT_EQ(TermsFromTexts({}, looked).Days, 14);
}

TEST(PaymentTermsTest, TheBaseDateIsTheInvoiceDateOfInvoices) {
  const QDate today(2026, 1, 5);
  // Dates are stored as day numbers counted from 30 December 1899, which makes 1 March 2025 day
  // 45717. The value 0 stands for no date and falls back to today, even for an invoice.
  const double march1 = double(QDate(1899, 12, 30).daysTo(QDate(2025, 3, 1)));
  EXPECT_EQ(docprint::PaymentBaseDate(QStringLiteral("Rechnung"), march1, today), QDate(2025, 3, 1));
  EXPECT_EQ(docprint::PaymentBaseDate(QStringLiteral("AbschlRech"), march1, today), QDate(2025, 3, 1));
  EXPECT_EQ(docprint::PaymentBaseDate(QStringLiteral("Angebot"), march1, today), today);
  EXPECT_EQ(docprint::PaymentBaseDate(QStringLiteral("Rechnung"), 0, today), today);
}

TEST(PaymentTermsTest, TheWarningNamesWhatFalsifiesTheFigures) {
  // The first flag stands for percentage positions, the second for title surcharges and discounts.
  // The expected text includes the fixed CR/LF line breaks, so a changed wrap fails as well.
  EXPECT_TRUE(docprint::PlaceholderWarningText(true, false).contains(QStringLiteral("Verwendung\r\nvon Prozentpositionen verfälscht werden.\r\n\r\nDer Zu-")));
  EXPECT_TRUE(docprint::PlaceholderWarningText(false, true).contains(QStringLiteral("von Titelzu-/abschlägen verfälscht")));
  EXPECT_TRUE(docprint::PlaceholderWarningText(true, true).contains(QStringLiteral("von Prozentpositionen und Titelzu-/abschlägen verfälscht")));
}

class TermsLookUpTest : public TDocPrintFixture {
 public:
  void SetUp() override {
    TDocPrintFixture::SetUp();
    Zbd = std::make_unique<TVAccess>();
    ASSERT_TRUE(FC.OpenTable(59, Zbd.get()));
  }
  void TearDown() override {
    Zbd.reset();
    TDocPrintFixture::TearDown();
  }
  // The values are passed as text with a decimal comma, the form in which the table's fields take
  // them.
  void AddTerms(const QString& project, int part, const QString& percent, const QString& days, const QString& due) {
    Zbd->ClearBuffer();
    Zbd->SetFieldValue(QStringLiteral("KommNr"), project);
    Zbd->SetFieldValue(QStringLiteral("TRNummer"), QString::number(part));
    Zbd->SetFieldValue(QStringLiteral("SkontoProz"), percent);
    Zbd->SetFieldValue(QStringLiteral("SkontoTage"), days);
    Zbd->SetFieldValue(QStringLiteral("FaelligTage"), due);
    ASSERT_EQ(Zbd->Insert(), 0) << part;
  }
  std::unique_ptr<TVAccess> Zbd;
};

TEST_F(TermsLookUpTest, ThePartsOwnTermsThenPartZeroThenTheCustomer) {
  AddTerms(QStringLiteral("1002"), 0, QStringLiteral("3"), QStringLiteral("14"), QStringLiteral("30"));
  AddTerms(QStringLiteral("1002"), 1, QStringLiteral("2,5"), QStringLiteral("7"), QStringLiteral("20"));
  AddTerms(QStringLiteral("1003"), 2, QStringLiteral("4"), QStringLiteral("5"), QStringLiteral("10"));
  // The trailing blank of the project number must not hide the record. Part 1 has its own terms,
  // so neither part 0 nor the customer's "0214" is used.
  TPaymentTerms t = LookUpPaymentTerms(Zbd.get(), QStringLiteral("1002 "), 1, QStringLiteral("0214"), QStringLiteral("8"));
  EXPECT_EQ(t.Percent, 2.5);
  EXPECT_EQ(t.Days, 7);
  EXPECT_EQ(t.DueDays, QStringLiteral("20"));
  EXPECT_TRUE(t.FromProject);
  // Project 1002 has no part 2 and falls back to its part 0. The part 2 stored for project 1003
  // must not be picked up.
  t = LookUpPaymentTerms(Zbd.get(), QStringLiteral("1002"), 2, QStringLiteral("0214"), QStringLiteral("8"));
  EXPECT_EQ(t.Percent, 3);
  EXPECT_EQ(t.Days, 14);
  EXPECT_EQ(t.DueDays, QStringLiteral("30"));
  // Another project's part 2 is not this project's.
  t = LookUpPaymentTerms(Zbd.get(), QStringLiteral("1004"), 2, QStringLiteral("0214"), QStringLiteral("8"));
  EXPECT_EQ(t.Percent, 2);
  EXPECT_EQ(t.Days, 14);
  EXPECT_EQ(t.DueDays, QStringLiteral("8"));
  EXPECT_FALSE(t.FromProject);
  // A closed table counts as having no project terms, although part 0 of 1002 is stored. The
  // customer's "2" is too short to give a percentage, so both values are 0.
  Zbd->Close();
  t = LookUpPaymentTerms(Zbd.get(), QStringLiteral("1002"), 0, QStringLiteral("2"), QString());
  EXPECT_EQ(t.Percent, 0);
  EXPECT_EQ(t.Days, 0);
  // A null table pointer is accepted too and leads straight to the customer's terms, here 3 % from
  // "0310".
  EXPECT_EQ(LookUpPaymentTerms(nullptr, QStringLiteral("1002"), 0, QStringLiteral("0310"), QString()).Percent, 3);
}

}  // namespace
