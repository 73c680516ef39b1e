// The page view's and the master-data positions' rules without a window: page jump, wheel key,
// position list rows, the invoice text's room, band toolbar states, free positions, service
// numbers, a service line's wage price, imported numbers and bill-of-materials sums.
#include <gtest/gtest.h>

#include <map>

#include "EditorViewLogic.h"
#include "MasterPositionRules.h"

namespace {

// Reduces a list of writes to the final value of each field; a later write to the same field wins.
// Looking up a field that was never written with at() throws, which fails the test.
std::map<QString, QString> Written(const TFieldWrites& writes) {
  std::map<QString, QString> last;
  for (const auto& [f, v] : writes) last[f] = v;
  return last;
}

}  // namespace

TEST(PageViewRules, PageJumpTakesOnlyAnotherPageWithinTheDocument) {
  // Target 0 means no jump: for 0, -1 and 6 of 5 pages, and for page 2 while page 2 is shown. The
  // last page itself is allowed.
  struct TCase {
    int Typed, Shown, Last, Target;
  } cases[] = {{3, 1, 5, 3}, {5, 1, 5, 5}, {0, 2, 5, 0}, {6, 2, 5, 0}, {2, 2, 5, 0}, {-1, 1, 5, 0}, {1, 2, 5, 1}};
  for (const TCase& c : cases) EXPECT_EQ(PageJumpTarget(c.Typed, c.Shown, c.Last), c.Target) << c.Typed;
}

TEST(PageViewRules, WheelGoesByLineOrWithOnlyShiftByPage) {
  EXPECT_EQ(WheelKey(-120, false), int(Qt::Key_Down));
  EXPECT_EQ(WheelKey(-120, true), int(Qt::Key_PageDown));
  EXPECT_EQ(WheelKey(120, false), int(Qt::Key_Up));
  // A delta of 0 counts as upward; only a negative one goes down.
  EXPECT_EQ(WheelKey(0, false), int(Qt::Key_Up));
  // A double step of 240 still gives a single key.
  EXPECT_EQ(WheelKey(240, true), int(Qt::Key_PageUp));
}

TEST(PageViewRules, NavigationRowsGiveRecordPositionAndPage) {
  // A row is a kind letter, the record position in 12 columns, the page in 4 columns, then the
  // text. The last row has no text and must still be read.
  const QStringList lines = {
      QStringLiteral("L") + QStringLiteral("17").leftJustified(12) + QStringLiteral("1").leftJustified(4) + "01 Los",
      QString(),
      QStringLiteral("P") + QStringLiteral("4711").leftJustified(12) + QStringLiteral("3").leftJustified(4) +
          "0020 Kabel",
      QStringLiteral("P") + QStringLiteral("4712").leftJustified(12) + QStringLiteral("12").leftJustified(4),
  };
  int page = 0;
  // The result is the row's index in the list, with the page handed back through the pointer. The
  // empty row at index 1 is passed over, unlike the unreadable one further down.
  EXPECT_EQ(FindNavigationLine(lines, 4711, &page), 2);
  EXPECT_EQ(page, 3);
  EXPECT_EQ(FindNavigationLine(lines, 4712, &page), 3);
  EXPECT_EQ(page, 12);
  // Neither an unknown record nor position 0 matches a row.
  EXPECT_EQ(FindNavigationLine(lines, 99, &page), -1);
  EXPECT_EQ(FindNavigationLine(lines, 0, &page), -1);
  // A row that cannot be read ends the walk.
  QStringList broken = {QStringLiteral("Pkaputt"), lines[2]};
  EXPECT_EQ(FindNavigationLine(broken, 4711, &page), -1);
}

TEST(PageViewRules, AnInvoiceTextNeedsTwentyUnitsLeft) {
  // 1000 - 800 - 180 leaves exactly 20, which is enough; one unit more leaves 19 and moves the
  // text to the next page.
  EXPECT_FALSE(InvoiceTextNeedsNextPage(1000, 800, 180));
  EXPECT_TRUE(InvoiceTextNeedsNextPage(1000, 800, 181));
}

TEST(PageViewRules, BandStatesFollowTheTable) {
  // Finds a change anywhere in the list, not the state that finally holds. Where a control may be
  // listed twice, the order has to be checked separately, as for TButtonDel below.
  auto has = [](const std::vector<TBandStateChange>& c, const char* name, bool on) {
    for (const auto& [n, v] : c)
      if (n == QLatin1String(name) && v == on) return true;
    return false;
  };
  // The third argument decides whether entering a position changes anything: with true the fonts
  // go off, with false the list is empty.
  EXPECT_TRUE(has(BandStateChanges(TBandStateKind::Position, true, true), "FontButtons", false));
  EXPECT_TRUE(BandStateChanges(TBandStateKind::Position, true, false).empty());
  EXPECT_TRUE(has(BandStateChanges(TBandStateKind::Position, false), "FontButtons", true));
  const auto lotOn = BandStateChanges(TBandStateKind::Lot, true);
  EXPECT_TRUE(has(lotOn, "TButtonLos", false) && has(lotOn, "TButtonDel", true) && has(lotOn, "FontButtons", false));
  EXPECT_TRUE(has(BandStateChanges(TBandStateKind::Title, false), "TButtonTitel", true));
  EXPECT_TRUE(has(BandStateChanges(TBandStateKind::PositionText, true), "miZwischentext", false));
  // A closing text turns the delete button on again last; the grand total turns the fonts off.
  const auto closing = BandStateChanges(TBandStateKind::ClosingText, true);
  ASSERT_FALSE(closing.empty());
  EXPECT_EQ(closing.back(), TBandStateChange(QStringLiteral("TButtonDel"), true));
  EXPECT_TRUE(has(closing, "TButtonText", false));
  EXPECT_TRUE(has(BandStateChanges(TBandStateKind::GrandTotal, true), "FontButtons", false));
  // Unlike the closing text, the grand total leaves the text button alone.
  EXPECT_FALSE(has(BandStateChanges(TBandStateKind::GrandTotal, true), "TButtonText", false));
  // The grand total and the closing text turn the insert commands off, and leaving them on again.
  for (TBandStateKind kind : {TBandStateKind::GrandTotal, TBandStateKind::ClosingText})
    for (const char* n : {"TButtonPosition", "TButtonTitel", "TButtonLos", "TButtonPicture", "TButtonZWSumme"}) {
      EXPECT_TRUE(has(BandStateChanges(kind, true), n, false)) << n;
      EXPECT_TRUE(has(BandStateChanges(kind, false), n, true)) << n;
    }
  // Leaving a long-text continuation turns calculation, take-off and copy on again.
  const auto back = BandStateChanges(TBandStateKind::LongText, false);
  for (const char* n : {"TButtonKalk", "TButtonAufmass", "TButtonCopy", "TButtonStkl", "TButtonRenumber"})
    EXPECT_TRUE(has(back, n, true)) << n;
  // The loop checks only five names; the size pins the whole list, so adding or dropping a control
  // there must be matched here.
  EXPECT_EQ(back.size(), 16u);
  EXPECT_TRUE(BandStateChanges(TBandStateKind::None, true).empty());
}

TEST(MasterPositionRules, FreePositionFields) {
  TFreePositionHead head;
  head.DrStat = QStringLiteral("0");
  head.AngebLohn[1] = 50;
  // The price is fixed for the unit "%" and for a sales price without a net price. "%Z" does not
  // count as "%", and a net price of 8 beside the sales price of 12.5 leaves it open.
  struct TCase {
    const char* Unit;
    double Net, Sales;
    bool Fixed;
  } cases[] = {{"%", 0, 0, true}, {"%Z", 0, 0, false}, {"St", 0, 12.5, true}, {"St", 8, 12.5, false},
               {"", 0, 0, false}};
  for (const TCase& c : cases) {
    TFreePositionInput in;
    in.Kind = QLatin1Char(' ');
    in.EM = QLatin1String(c.Unit);
    in.NetPrice = c.Net;
    in.SalesPrice = c.Sales;
    const auto w = Written(FreePositionFields(in, head));
    // The three levels share one decision.
    for (int l = 1; l <= 3; ++l)
      EXPECT_EQ(w.at(QStringLiteral("FestOn%1").arg(l)), c.Fixed ? "True" : "False") << c.Unit << " " << c.Sales;
    if (c.Sales != 0) {
      EXPECT_EQ(w.at(QStringLiteral("PREIS1")), QStringLiteral("12,5"));
    }
    // The rate comes from AngebLohn[1] of the head.
    EXPECT_EQ(w.at(QStringLiteral("StdLohn1")), QStringLiteral("50"));
    EXPECT_EQ(w.at(QStringLiteral("KZ")), QStringLiteral("X"));
    EXPECT_EQ(w.at(QStringLiteral("Menge01")), QStringLiteral("1"));
  }
  TFreePositionInput in;
  in.Kind = QLatin1Char(' ');
  // For kind ' ' the first text is split at the carriage return and both halves are trimmed; Text2
  // is then not used for PosBez2.
  in.Text1 = QStringLiteral(" Kabel \rNYM 3x1,5 ");
  in.Text2 = QStringLiteral("ignoriert");
  auto w = Written(FreePositionFields(in, head));
  EXPECT_EQ(w.at(QStringLiteral("PosBez1")), QStringLiteral("Kabel"));
  EXPECT_EQ(w.at(QStringLiteral("PosBez2")), QStringLiteral("NYM 3x1,5"));
  in.Kind = QLatin1Char('I');
  // For kind 'I' the text keeps its outer blanks.
  in.Text1 = QStringLiteral(" Dach ");
  in.Text2 = QStringLiteral(" Ziegel");
  in.Time = 15;
  in.Konto = QStringLiteral("D-1");
  w = Written(FreePositionFields(in, head));
  EXPECT_EQ(w.at(QStringLiteral("PosBez1")), QStringLiteral(" Dach "));
  EXPECT_EQ(w.at(QStringLiteral("KENNUNG")), QStringLiteral("S"));
  EXPECT_EQ(w.at(QStringLiteral("ZEIT13")), QStringLiteral("15"));
  EXPECT_EQ(w.at(QStringLiteral("FestOn2")), QStringLiteral("False"));
}

TEST(MasterPositionRules, ServiceNumberAsPositionNumber) {
  // A short number is taken whole, a long one shrinks to what follows its dot, and a long one
  // without a dot gives nothing. With the flag off even a short number gives nothing. QString()
  // compares equal to any empty string.
  EXPECT_EQ(ServiceNumberText(QStringLiteral("12345678"), true), QStringLiteral("12345678"));
  EXPECT_EQ(ServiceNumberText(QStringLiteral("1234567890.12"), true), QStringLiteral("12"));
  EXPECT_EQ(ServiceNumberText(QStringLiteral("123456789012"), true), QString());
  EXPECT_EQ(ServiceNumberText(QStringLiteral("12345678"), false), QString());
  // A quantity of 0 becomes 1; others, such as 2.5, stay.
  EXPECT_EQ(FoundQuantity(0), 1);
  EXPECT_EQ(FoundQuantity(2.5), 2.5);
}

TEST(MasterPositionRules, ServiceLineWagePrice) {
  double price = 0;
  // The rate of 50 plus 10 % is 55, plus the fixed 5 is 60 an hour, so 30 minutes cost 30.
  ASSERT_TRUE(BomLineWagePrice(30, 50, 10, 5, &price));
  EXPECT_DOUBLE_EQ(price, 30.0);
  // Without a rate and a fixed surcharge there is no price.
  EXPECT_FALSE(BomLineWagePrice(30, 0, 10, 0, &price));
}

TEST(MasterPositionRules, ImportedNumbers) {
  // The flag keeps the dots; without it they are removed.
  EXPECT_EQ(ImportLineNumber(QStringLiteral("01.0010"), false), QStringLiteral("010010"));
  EXPECT_EQ(ImportLineNumber(QStringLiteral("01.0010"), true), QStringLiteral("01.0010"));
  QString search;
  // Dots are dropped from the front only until ten characters remain: 13 characters lose three
  // dots. Eleven digits without a dot cannot be shortened, so that call below returns false.
  EXPECT_TRUE(ImportSearchNumber(QStringLiteral("1.2.3.4.5.6.7"), &search));
  EXPECT_EQ(search, QStringLiteral("1234.5.6.7"));
  EXPECT_TRUE(ImportSearchNumber(QStringLiteral("0020"), &search));
  EXPECT_EQ(search, QStringLiteral("0020"));
  EXPECT_FALSE(ImportSearchNumber(QStringLiteral("12345678901"), &search));
  // The quantity is divided, 8 / 4 = 2; a divisor of 0 leaves it as it is.
  EXPECT_DOUBLE_EQ(ImportLineQuantity(8, 4), 2);
  EXPECT_DOUBLE_EQ(ImportLineQuantity(8, 0), 8);
  EXPECT_DOUBLE_EQ(ImportLineQuantity(0, 4), 0);
}

TEST(MasterPositionRules, BillOfMaterialsSums) {
  TBomHead head;
  head.AngebLohn = 42;
  TBomLevel level;
  level.Netto[1] = 100;
  TBomSums sums;
  sums.Sum[1] = 60;
  // The sign says whether the sums are taken out or added: 100 - 60 = 40 here, then 40 + 90 = 130
  // on the same level.
  ApplyBomSumsToLevel(level, sums, head, QLatin1Char('-'));
  EXPECT_DOUBLE_EQ(level.Netto[1], 40);
  sums.Sum[1] = 90;
  sums.Sum[2] = 7;
  ApplyBomSumsToLevel(level, sums, head, QLatin1Char('+'));
  EXPECT_DOUBLE_EQ(level.Netto[1], 130);
  EXPECT_DOUBLE_EQ(level.Netto[2], 7);
  // No time and no rate: the head's wage.
  EXPECT_DOUBLE_EQ(level.StdLohn, 42);
  // Removing leaves cost types at 0 alone.
  TBomLevel zero;
  // The sums still hold 7 for type 2, so a plain subtraction would give -7.
  ApplyBomSumsToLevel(zero, sums, head, QLatin1Char('-'));
  EXPECT_DOUBLE_EQ(zero.Netto[2], 0);

  double rate = 0;
  // Reverses BomLineWagePrice: 60 for 60 minutes, less the fixed 5, is 55, and 55 / 1.10 = 50. The
  // fixed amount comes before the percentage here, the other way round than there.
  ASSERT_TRUE(DerivedWageRate(60, 60, 5, 10, &rate));
  EXPECT_DOUBLE_EQ(rate, 50.0);
  // At -100 % the divisor would be 0, so no rate is derived.
  EXPECT_FALSE(DerivedWageRate(60, 60, 5, -100, &rate));
  EXPECT_FALSE(DerivedWageRate(0, 60, 5, 10, &rate));
  // With StlPreisInPos set and a time in the sums, the level's 33 gives way to the derived rate of
  // 50, by the same numbers as above.
  head.StlPreisInPos = true;
  head.GemKosten = 10;
  head.GemKostenDM = 5;
  TBomLevel timed;
  timed.StdLohn = 33;
  TBomSums withTime;
  withTime.Sum[1] = 60;
  withTime.Time = 60;
  ApplyBomSumsToLevel(timed, withTime, head, QLatin1Char('+'));
  EXPECT_DOUBLE_EQ(timed.Zeit, 60);
  EXPECT_DOUBLE_EQ(timed.StdLohn, 50);
  // An overhead of -100 % keeps the wage.
  head.GemKosten = -100;
  TBomLevel kept;
  kept.StdLohn = 33;
  // No rate can be derived, so 33 stays; the head's 42 does not step in either.
  ApplyBomSumsToLevel(kept, withTime, head, QLatin1Char('+'));
  EXPECT_DOUBLE_EQ(kept.StdLohn, 33);
  // The decimal sign is a comma, and thousands are not grouped.
  EXPECT_EQ(GermanNumber(12.5), QStringLiteral("12,5"));
  EXPECT_EQ(GermanNumber(1234567), QStringLiteral("1234567"));
}
