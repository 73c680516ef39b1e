// The position band's marks, menus and key rules: what each print status shows, the status
// menu and the alternative-title event, the supplement mark, the number colours, the
// quantity's decimals by unit, units typed as digits and the number and quantity menus.

#include <gtest/gtest.h>

#include <QMimeData>

#include "PosBandMarks.h"
#include "PosClipboard.h"

using namespace PosBandMarks;

namespace {

// Calls the position band's rule functions with plain values and compares the results, with no
// page, band or table involved. Tables of cases cover the mappings, and single calls cover the
// limits and the precedence between conditions. The tests share no state and can run in any order.
// Inside the loops the streamed value names the failing case.
TEST(PosBandMarks, PrintStatusLooks) {
  struct {
    int Status;
    const char* Marker;
    TShow Total;
    TEpLabel Ep;
    bool Height32;
  } cases[] = {
      {0, "", TShow::Shown, TEpLabel::Freed, false},
      {2, "Menge/Einheit", TShow::Hidden, TEpLabel::Created, true},
      {3, "alternativ", TShow::Hidden, TEpLabel::EP, true},
      {4, "Lohn/Mat. getrennt", TShow::Unchanged, TEpLabel::Created, true},
      {5, "pauschal", TShow::Shown, TEpLabel::Freed, true},
      {7, "eventual", TShow::Hidden, TEpLabel::EP, true},
  };
  // Status 4 is the one that leaves the total as it was, so its look depends on what was shown
  // before; the others set it explicitly. Only status 0 goes without the 32 height.
  for (const auto& c : cases) {
    const TStatusLook l = StatusLook(c.Status);
    EXPECT_TRUE(l.Known) << c.Status;
    EXPECT_EQ(l.Marker, QString::fromUtf8(c.Marker)) << c.Status;
    EXPECT_EQ(l.Total, c.Total) << c.Status;
    EXPECT_EQ(l.EpLabel, c.Ep) << c.Status;
    EXPECT_EQ(l.Height32, c.Height32) << c.Status;
  }
  EXPECT_TRUE(StatusLook(0).UnitPriceShown);
  // The gaps in the numbering and the values above 7 must be reported as unknown instead of
  // borrowing another status's look.
  for (int other : {1, 6, 8, 9, 10}) EXPECT_FALSE(StatusLook(other).Known) << other;
}

TEST(PosBandMarks, StatusMenuAndTheAlternativeEvent) {
  // In menu order, not numeric order; reordering the captions means reordering this list.
  const int expected[] = {2, 4, 3, 7, 5, 0};
  const QStringList captions = StatusCaptions();
  ASSERT_EQ(captions.size(), 6);
  for (int i = 0; i < 6; ++i) EXPECT_EQ(StatusFromCaption(captions[i]), expected[i]) << captions[i].toStdString();
  // The menu may insert & as a keyboard mnemonic, so it is ignored in the comparison. An unknown
  // caption gives 0, the same as the last menu entry.
  EXPECT_EQ(StatusFromCaption("&pauschal"), 5);
  EXPECT_EQ(StatusFromCaption("irgendwas"), 0);
  // Arguments are the old and the new status: the event belongs to going from 3 to something else,
  // not to entering 3 or staying there.
  EXPECT_TRUE(LeavesAlternative(3, 5));
  EXPECT_TRUE(LeavesAlternative(3, 0));
  EXPECT_FALSE(LeavesAlternative(5, 3));
  EXPECT_FALSE(LeavesAlternative(3, 3));
}

TEST(PosBandMarks, SupplementMarkAndNumberColours) {
  TSupplement s = MarkSupplement("12");
  EXPECT_TRUE(s.Changed);
  EXPECT_EQ(s.Number, "N12");
  EXPECT_EQ(s.Warning, "");
  EXPECT_EQ(MarkSupplement("N12").Number, "N12");
  EXPECT_FALSE(MarkSupplement("").Changed);
  // The marked number may have 10 characters. Nine digits become N123456789, while ten would need
  // eleven, so the number stays as it is and a warning is returned. Changed is true even then.
  s = MarkSupplement("1234567890");
  EXPECT_TRUE(s.Changed);
  EXPECT_EQ(s.Number, "1234567890");
  EXPECT_EQ(s.Warning, "Die Positionsnummer ist zu lang.\r\nEs wird kein \"N\" vorangestellt.");
  EXPECT_EQ(MarkSupplement("123456789").Number, "N123456789");

  // A leading N or either flag is enough, but an empty number can't be unmarked even with both
  // flags set.
  EXPECT_TRUE(CanUnmarkSupplement("N12", false, false));
  EXPECT_TRUE(CanUnmarkSupplement("1234567890", true, false));
  EXPECT_TRUE(CanUnmarkSupplement("12", false, true));
  EXPECT_FALSE(CanUnmarkSupplement("12", false, false));
  EXPECT_FALSE(CanUnmarkSupplement("", true, true));

  const TNumberColours silver = NumberColours(false, false, true, 0);
  EXPECT_EQ(silver.Background, QColor(0xC0, 0xC0, 0xC0));
  EXPECT_EQ(NumberColours(false, false, false, 0).Background, QColor(Qt::white));
  const TNumberColours written = NumberColours(true, false, false, 0);
  EXPECT_EQ(written.Text, QColor(Qt::blue));
  EXPECT_FALSE(written.Bold);
  EXPECT_TRUE(NumberColours(true, true, false, 0).Bold);
  // The last argument outranks the silver condition: the same flags with 0 gave silver above.
  EXPECT_EQ(NumberColours(false, false, true, 1).Background, QColor(Qt::cyan));
}

TEST(PosBandMarks, QuantityDecimalsAndUnitsTypedAsDigits) {
  // The comparison is exact: " m" with its leading space gets three decimals, "m" gets two.
  const std::pair<const char*, int> units[] = {{"", 3},    {" m", 3},  {"%", 3},   {"cm", 3}, {"g", 3}, {"kg", 3},
                                               {"t", 3},   {"m", 2},   {"Stk", 2}, {"h", 2},  {"lfm", 2}};
  for (const auto& [unit, decimals] : units)
    EXPECT_EQ(QuantityMask(QString::fromUtf8(unit)), decimals == 3 ? "#,###,###.###" : "#,###,###.##") << unit;
  EXPECT_EQ(UnitNumberFromKey('3', 0), 3);
  // The key 0 stands for the tenth unit. Digits count only while the second argument is 0; with 1
  // the same '3' gives no unit.
  EXPECT_EQ(UnitNumberFromKey('0', 0), 10);
  EXPECT_EQ(UnitNumberFromKey('3', 1), std::nullopt);
  EXPECT_EQ(UnitNumberFromKey('x', 0), std::nullopt);
}

TEST(PosBandMarks, NumberAndQuantityMenus) {
  const std::pair<const char*, const char*> articles[] = {{"F", "Frm.-Nr: 7"}, {"G", "Ger.-Nr: 7"}, {"L", "Lohn.-Nr: 7"},
                                                          {"M", "Mat.-Nr: 7"}, {"S", "Lei.-Nr: 7"}, {" ", "manuell"}};
  // The trailing blank of "7 " is dropped, and a blank kind gives "manuell" whatever the number.
  for (const auto& [kind, caption] : articles) EXPECT_EQ(ArticleCaption(kind, "7 "), caption) << kind;
  // Copying takes the part after the colon; a caption without one is copied whole.
  EXPECT_EQ(CopyMenuValue("Mat.-Nr: 4711"), "4711");
  EXPECT_EQ(CopyMenuValue("manuell"), "manuell");

  const QStringList material = QuantityMenuItems("M", "4711", "m");
  EXPECT_EQ(material, QStringList({"Teilmengen", "Manuelle Kalkulation", "Lieferantenpreise", "Kalk.-Gruppe"}));
  // Four entries at 23 each; a changed item height or entry count shows up here.
  EXPECT_EQ(kQuantityItemHeight * material.size(), 92);
  // Without an article number, or for kind S, one of the four entries is missing; the unit %
  // suppresses the whole menu.
  EXPECT_EQ(QuantityMenuItems("M", "", "m").size(), 3);
  EXPECT_EQ(QuantityMenuItems("S", "100", "m").size(), 3);
  EXPECT_TRUE(QuantityMenuItems("M", "4711", "%").isEmpty());
}

TEST(PosBandMarks, StoreAsWindowsTakeTheRememberedNumbersWhenTheReReadFails) {
  // The two keys differ in their first four fields, so each result shows which one it came from.
  const TStoreAsKey record{"9999", "09", "9", "99", QLatin1Char('M')};
  const TStoreAsKey remembered{"1001", "01", "1", "12", QLatin1Char('M')};
  EXPECT_EQ(StoreAsKey(true, 4711, record, remembered).KommNr, "9999");
  const TStoreAsKey failed = StoreAsKey(false, 4711, record, remembered);
  EXPECT_EQ(failed.KommNr, "1001");
  EXPECT_EQ(failed.PosNr, "12");
  // A failed read with position 0 has nothing to fall back on, so the number becomes 99999999
  // instead of the remembered 12.
  EXPECT_EQ(StoreAsKey(false, 0, record, remembered).PosNr, "99999999");
  // A null character in Kennung is turned into a blank.
  EXPECT_EQ(StoreAsKey(true, 1, {"1", "", "", "2", QChar()}, remembered).Kennung, QLatin1Char(' '));
  EXPECT_EQ(StoreAsNetFields(true), QStringList({"NETTO11", "NETTO21"}));
  EXPECT_EQ(StoreAsNetFields(false).size(), 5);
  EXPECT_EQ(StoreAsNetFields(false).last(), "NETTO51");
}

TEST(PosBandMarks, DragDataIsThePlainDragText) {
  const QString text = PosDragText("12", "2,50", "m", {"Zeile 1", "Zeile 2"}, "10,00", "25,00");
  // The caller owns the returned object, hence the unique_ptr.
  std::unique_ptr<QMimeData> data(PosDragMimeData(text));
  EXPECT_TRUE(data->hasText());
  // Both prices go on the first text line; further lines are indented by three tabs, and an empty
  // line ends the block.
  EXPECT_EQ(data->text(), "12 2,50 m\tZeile 1 10,00 25,00\r\n\t\t\tZeile 2\r\n\r\n");
  // Exactly one format, so a drop target can't pick a richer one.
  EXPECT_EQ(data->formats(), QStringList{"text/plain"});
}

}  // namespace
