// The display-free decisions of the entry controls, the date edit and the browse list.
#include <gtest/gtest.h>

#include <QMap>

#include "BTRListLogic.h"
#include "ZRControlsLogic.h"

// A two-digit year up to 30 belongs to 2000 and from 31 on to 1900, which the last two rows pin at
// the boundary. The width decides only how the year is written: 8 keeps or cuts it to two digits,
// 10 writes four, and 0 is treated like 10. The epoch is reported in all cases, so a field of
// width 8 still tells 1945 from 2045.
TEST(ZRDateLogic, CenturyByFieldWidth) {
  struct Case { const char* typed; int width; const char* written; int epoch; };
  const Case cases[] = {
      {"01.02.05  ", 10, "01.02.2005", 2000}, {"01.02.45  ", 10, "01.02.1945", 1900},
      {"01.02.05  ", 8, "01.02.05", 2000},    {"01.02.2005", 8, "01.02.05", 2000},
      {"01.02.1945", 8, "01.02.45", 1900},    {"01.02.2005", 10, "01.02.2005", 2000},
      {"01.02.30  ", 0, "01.02.2030", 2000},  {"01.02.31  ", 0, "01.02.1931", 1900},
  };
  for (const Case& c : cases) {
    // Starts at a value that no case expects, so a call that forgets to set the epoch fails the
    // check.
    int epoch = 0;
    EXPECT_EQ(ZRDate::AdjustCentury(QString::fromLatin1(c.typed), c.width, epoch), QString::fromLatin1(c.written))
        << c.typed << " / " << c.width;
    EXPECT_EQ(epoch, c.epoch) << c.typed;
  }
  EXPECT_EQ(ZRDate::ExpandCentury(QStringLiteral("01.02.05")), QStringLiteral("01.02.2005"));
  EXPECT_EQ(ZRDate::ExpandCentury(QStringLiteral("41.02.05")), QStringLiteral("41.02.05"));  // no date start
  EXPECT_TRUE(ZRDate::IsComplete(QStringLiteral("01.02.05  ")));
  EXPECT_FALSE(ZRDate::IsComplete(QStringLiteral("  .  .    ")));
  // A year with a single digit is still being typed, so the date doesn't count as complete.
  EXPECT_FALSE(ZRDate::IsComplete(QStringLiteral("01.02.2   ")));
}

TEST(ZRDateLogic, PackedDateAndShortText) {
  // The packed form is year * 65536 + month * 256 + day: 2026 * 65536 = 132775936, plus 12 * 256 +
  // 14 = 3086, gives 132779022.
  EXPECT_EQ(ZRDate::AsBtrieveDate(QStringLiteral("14.12.2026")), 132779022);
  EXPECT_EQ(ZRDate::AsBtrieveDate(QStringLiteral("14.12.1939")), 2039 * 65536 + 12 * 256 + 14);
  EXPECT_EQ(ZRDate::AsBtrieveDate(ZRDate::EmptyMask), 0);
  // A day the calendar doesn't have packs to 0, just as the empty mask does, so callers can't tell
  // the two apart by this value.
  EXPECT_EQ(ZRDate::AsBtrieveDate(QStringLiteral("31.02.2024")), 0);
  EXPECT_EQ(ZRDate::ShortDateText(QStringLiteral("14.12.2026")), QStringLiteral("14.12.26"));
}

// The position picks the part to step: 0 and 1 the day, 4 and 5 the month, 8 the year. Day and
// month steps carry over, so one day back from 01.03.2024 is 29.02.2024 in a leap year, and one
// month on from December enters the next year. Text that isn't a date comes back unchanged.
TEST(ZRDateLogic, KeypadStepping) {
  struct Case { const char* text; int pos; int delta; const char* result; };
  const Case cases[] = {
      {"01.03.2024", 0, -1, "29.02.2024"}, {"15.01.2024", 4, -1, "15.12.2023"},
      {"31.12.2024", 1, +1, "01.01.2025"}, {"28.02.2023", 0, +1, "01.03.2023"},
      {"15.12.2024", 5, +1, "15.01.2025"}, {"15.06.2024", 8, +1, "15.06.2025"},
      {"15.06.2024", 3, +1, "15.06.2024"},  // on the dot: nothing
      {"01.01.2024", 0, -1, "31.12.2023"}, {"ab.01.2024", 0, +1, "ab.01.2024"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ZRDate::StepAt(QString::fromLatin1(c.text), c.pos, c.delta), QString::fromLatin1(c.result))
        << c.text << " at " << c.pos;
}

TEST(ZRDateLogic, CalendarPlacementAndMonthButtons) {
  const QRect screen(0, 0, 800, 600);
  // The calendar opens 4 pixels below the given point. The next two cases show the room it needs:
  // x is held at 620, which leaves 180 pixels to the edge at 800, and the upward placement starts
  // 186 pixels above the point, 500 - 186 = 314.
  EXPECT_EQ(ZRDate::CalendarPlace(QPoint(100, 100), screen), QPoint(100, 104));
  EXPECT_EQ(ZRDate::CalendarPlace(QPoint(700, 100), screen), QPoint(620, 104));  // ends at the edge
  EXPECT_EQ(ZRDate::CalendarPlace(QPoint(100, 500), screen), QPoint(100, 314));  // opens above
  // A day missing from the target month becomes that month's last day: 31 January goes to 29
  // February in 2024, and 31 March goes back to 28 February in 2023.
  EXPECT_EQ(ZRDate::ShiftMonths(QDate(2024, 1, 31), 1), QDate(2024, 2, 29));
  EXPECT_EQ(ZRDate::ShiftMonths(QDate(2023, 3, 31), -1), QDate(2023, 2, 28));
  // Near the upper end of the allowed range the shift is refused and the date comes back as it
  // was.
  EXPECT_EQ(ZRDate::ShiftMonths(QDate(2300, 5, 1), 1), QDate(2300, 5, 1));
}

TEST(ZRNumericLogic, CurrencyDisplay) {
  TZRNumericLogic n;
  n.CurrencyBase = curDM;
  n.Currency = curDM;
  for (auto [field, shown] : {std::pair{"19,56", "10,00"}, std::pair{"-19,56", "-10,00"}, std::pair{"0", "0,00"}}) {
    ASSERT_TRUE(n.FieldRead(QString::fromLatin1(field)));
    // The factor is the number of base units in one shown unit, so the display divides by it:
    // 19,56 / 1.95583 = 10.0009, shown as 10,00. The base value stays untouched, which is why
    // switching back to curDM shows the field's own amount again.
    ASSERT_TRUE(n.CurrencyChange(1.95583, curDM, curEuro));
    EXPECT_EQ(n.DisplayText(n.Shown()), QString::fromLatin1(shown)) << field;
    n.CurrencyChange(1.95583, curDM, curDM);
    EXPECT_EQ(n.DisplayText(n.Shown()), n.DisplayText(n.BaseValue()));
  }
  // Typing in euros keeps the field in the base currency.
  n.CurrencyChange(1.95583, curDM, curEuro);
  // Marks the next value as entered by the user. Changed then converts from the shown currency
  // back to the base: 10 * 1.95583 = 19.5583, handed to the field as 19,56.
  n.NoteTyped();
  EXPECT_EQ(n.Changed(10.0), QStringLiteral("19,56"));
  // Without a base currency the switch is ignored.
  TZRNumericLogic plain;
  plain.CurrencyBase = curNone;
  plain.FieldRead(QStringLiteral("5"));
  EXPECT_FALSE(plain.CurrencyChange(2, curDM, curEuro));
  EXPECT_EQ(plain.Shown(), 5.0);
  // An empty field text leaves the display as it is.
  EXPECT_FALSE(n.FieldRead(QString()));
}

TEST(ZRNumericLogic, NumberTextsAndCurrencyMessage) {
  double v = 0;
  // With both signs present the dot separates thousands and the comma decimals; a dot alone, as in
  // 12.5 below, is taken as the decimal sign.
  EXPECT_TRUE(ZRNumber::ParseNumber(QStringLiteral("1.234,50"), v));
  EXPECT_DOUBLE_EQ(v, 1234.5);
  EXPECT_TRUE(ZRNumber::ParseNumber(QStringLiteral("12.5"), v));
  EXPECT_DOUBLE_EQ(v, 12.5);
  EXPECT_FALSE(ZRNumber::ParseNumber(QStringLiteral("12a"), v));
  EXPECT_EQ(ZRNumber::MaskDecimals(QStringLiteral("#,###,###.##")), 2);
  const TCurrencyChangeEvent e(1.95583, curDM, curEuro);
  // The event travels as raw message bytes, so a round trip must give back both currencies exactly
  // and the factor to within 1e-9.
  const TCurrencyChangeEvent back = TCurrencyChangeEvent::FromMessageBytes(e.ToMessageBytes());
  EXPECT_NEAR(back.Factor, 1.95583, 1e-9);
  EXPECT_EQ(back.Base, curDM);
  EXPECT_EQ(back.Show, curEuro);
}

TEST(ZRSpinLogic, RangeAndCharacters) {
  EXPECT_EQ(ZRSpin::Clamp(50, 0, 0), 50);  // equal bounds: any value
  EXPECT_EQ(ZRSpin::Clamp(50, 1, 10), 10);
  EXPECT_EQ(ZRSpin::Clamp(-5, 1, 10), 1);
  // Text that isn't a number yields the second argument as the fallback value.
  EXPECT_EQ(ZRSpin::ParseValue(QStringLiteral("x"), 3), 3);
  EXPECT_TRUE(ZRSpin::IsValidChar(QLatin1Char('7'), true));
  EXPECT_FALSE(ZRSpin::IsValidChar(QLatin1Char('a'), true));
  // The second argument switches entry on or off: with false even a digit is refused, while a
  // carriage return is refused even with true.
  EXPECT_FALSE(ZRSpin::IsValidChar(QLatin1Char('7'), false));
  EXPECT_FALSE(ZRSpin::IsValidChar(QLatin1Char('\r'), true));
}

namespace {
// Stands in for a table record. The map is captured by value, so the getter outlives the temporary
// it was built from, and a field that isn't in the map reads as an empty string.
TFieldGetter Record(QMap<QString, QString> values) {
  return [values](const QString& n) { return values.value(n); };
}
}  // namespace

TEST(BTRListLogic, LineLayoutsPerKind) {
  // M_Konto and Bezeichn carry trailing blanks as fixed-width record fields do; the expected lines
  // show that they are trimmed before the columns are joined with tabs.
  const auto mat = Record({{"M_Konto", "M1   "}, {"Key", "ROHR"}, {"Bezeichn", "Kupferrohr  "}, {"Bez2", "22 mm"},
                           {"Lagerplatz", "A1"}, {"EAN", "400"}});
  EXPECT_EQ(BTRList::BuildLine('M', 0, mat).Text, QStringLiteral("M1\tROHR\tKupferrohr\t22 mm"));
  EXPECT_EQ(BTRList::BuildLine('M', 1, mat).Text, QStringLiteral("ROHR\tM1\tKupferrohr\t22 mm"));
  EXPECT_EQ(BTRList::BuildLine('M', 3, mat).Text, QStringLiteral("400\tM1\tROHR\tKupferrohr"));
  EXPECT_EQ(BTRList::BuildLine('M', 99, mat).Text, QStringLiteral("M1\tKupferrohr 22 mm"));
  EXPECT_EQ(BTRList::BuildLine('M', 0, mat).Ident, QStringLiteral("M1"));
  // A key without a layout for this kind gives an empty line, not a default one.
  EXPECT_TRUE(BTRList::BuildLine('M', 4, mat).Text.isEmpty());

  const auto adr = Record({{"KZ", "D"}, {"Konto", "10001"}, {"Bezeichn", "Meier"}, {"Anrede", "Herrn"},
                           {"Strasse", "Hauptstr. 1"}, {"Ort", "Köln"}});
  EXPECT_EQ(BTRList::BuildLine('D', 0, adr).Text, QStringLiteral("10001\tMeier\tHauptstr. 1\tKöln"));
  // The optional last argument selects another name column: with 1 the salutation takes the place
  // of Bezeichn.
  EXPECT_EQ(BTRList::BuildLine('D', 0, adr, 1).Text, QStringLiteral("10001\tHerrn\tHauptstr. 1\tKöln"));
  EXPECT_EQ(BTRList::BuildLine('K', 3, adr).Text, QStringLiteral("Köln\t10001\tMeier\tHauptstr. 1"));

  const auto doc = Record({{"Key", "R123"}, {"Bezeichn", "Ein sehr langer Kundenname GmbH"}, {"Strasse", "Weg 2"},
                           {"RechnNr", "R123"}, {"KennZ", "r"}, {"Baustelle", "Halle"}});
  // For this key the number is padded to 11 characters and the name cut to 21, so "Ein sehr langer
  // Kundenname GmbH" ends after "Kunde". KennZ supplies the last column's text, here r for
  // Rep.-Rechn.
  EXPECT_EQ(BTRList::BuildLine('A', 6, doc).Text,
            QStringLiteral("R123       \tEin sehr langer Kunde\tWeg 2\tRep.-Rechn."));
  EXPECT_EQ(BTRList::BuildLine('A', 7, doc).Text, QStringLiteral("Halle\tR123\tEin sehr langer Kunde\tRep.-Rechn."));
  const auto wdoc = Record({{"Key", "1"}, {"KundenKey", "KK"}, {"KennZ", "w"}, {"Datum", "01.02.2024"}});
  // The record has no Strasse, yet its column stays as an empty piece between two tabs, so the
  // columns after it keep their tab stops.
  EXPECT_EQ(BTRList::BuildLine('w', 5, wdoc).Text, QStringLiteral("1          \tKK\t\tW.-01.02.2024"));

  const auto formula = Record({{"Konto", "F1"}, {"Bezeichnung", "Kreis"}, {"Formel", QString(QChar(210)) + "*R^2"}});
  EXPECT_EQ(BTRList::BuildLine('O', 0, formula).Text, QStringLiteral("F1\tKreis\tPi*R^2"));
  const auto wage = Record({{"Konto", "L1"}, {"Key", "MEISTER"}, {"Bezeichn", "Meister"}, {"Gesamt", "45,5"}});
  // The amount is written with two decimals and right-aligned to six characters, so 45,5 gets one
  // leading blank.
  EXPECT_EQ(BTRList::BuildLine('L', 0, wage).Text, QStringLiteral("L1\tMEISTER\tMeister\t 45,50"));
  const auto store = Record({{"LagerNr", "3"}, {"L_Konto", "M1"}, {"LagerName", "Haupt"}, {"LagerOrt", "Halle"}});
  EXPECT_EQ(BTRList::BuildLine('R', 2, store).Text, QStringLiteral("3\tM1\tHaupt"));
  EXPECT_EQ(BTRList::BuildLine('R', 4, store).Text, QStringLiteral("M1\tHaupt\tHalle"));
  EXPECT_EQ(BTRList::BuildLine('S', 0, Record({{"L_Konto", "S1"}, {"Key", "K"}, {"Bezeichn", "B"}, {"Bez2", "C"}})).Text,
            QStringLiteral("S1\tK\tB\tC"));
  // A line is limited to 127 characters; a 200-character account number alone would exceed that.
  EXPECT_LE(BTRList::BuildLine('M', 0, Record({{"M_Konto", QString(200, 'x')}})).Text.size(), 127);
}

TEST(BTRListLogic, TabStopsAndFilters) {
  EXPECT_EQ(BTRList::TabStops('D', 0, false), (QVector<int>{25, 130, 240}));
  EXPECT_EQ(BTRList::TabStops('D', 0, true), (QVector<int>{35, 130, 240}));
  EXPECT_EQ(BTRList::TabStops('M', 3, false), (QVector<int>{0, 50, 100, 180}));
  EXPECT_EQ(BTRList::TabStops('A', 7, false), (QVector<int>{75, 120, 242}));
  EXPECT_TRUE(BTRList::TabStops('R', 6, false).isEmpty());
  // Tab expands to the first stop right of the text before it.
  EXPECT_EQ(BTRList::TabPositions({30, 10, 10}, {0, 65, 190}, 1.0), (QVector<int>{0, 65, 190}));
  // The first text ends at 80, past the stop at 65, so the second piece moves on to 190.
  EXPECT_EQ(BTRList::TabPositions({80, 10}, {0, 65, 190}, 1.0), (QVector<int>{0, 190}));
  // A piece never touches the next: a stop closer than the least gap after the text is passed
  // over, to the next stop or (after the last) to the next multiple of the stops' mean spacing.
  const struct {
    QVector<int> widths, stops;
    double unit;
    QVector<int> positions;
  } gaps[] = {
      {{63, 10}, {0, 65, 190}, 1.0, {0, 65}},    // two pixels of room: enough
      {{64, 10}, {0, 65, 190}, 1.0, {0, 190}},   // one pixel: the search term would touch the street
      {{65, 10}, {0, 65, 190}, 1.0, {0, 190}},   // ends on the stop
      {{126, 10}, {0, 65}, 2.0, {0, 130}},       // four pixels at two per unit
      {{127, 10}, {0, 65}, 2.0, {0, 195}},       // three: beyond the last stop, on 65 units' spacing
      {{30, 160, 10}, {0, 65, 190}, 1.0, {0, 65, 252}},  // the third piece after the last stop
  };
  for (const auto& c : gaps) {
    const QVector<int> got = BTRList::TabPositions(c.widths, c.stops, c.unit);
    EXPECT_EQ(got, c.positions) << c.widths[0] << " px at " << c.unit;
    for (int i = 1; i < got.size(); ++i)
      EXPECT_GE(got[i] - (got[i - 1] + c.widths[i - 1]), 2) << "piece " << i;
  }

  using BTRList::Filter;
  EXPECT_EQ(Filter('A', 6, Record({{"KennZ", "T"}}), QChar(), {}, false), BTRList::frSkip);
  EXPECT_EQ(Filter('w', 5, Record({{"KennZ", "w"}}), 'w', {}, false), BTRList::frAccept);
  EXPECT_EQ(Filter('w', 5, Record({{"KennZ", "A"}}), 'w', {}, false), BTRList::frSkip);
  // A record with another KZ ends the listing, whereas a wrong KennZ above only passes over that
  // record and goes on.
  EXPECT_EQ(Filter('D', 0, Record({{"KZ", "K"}}), QChar(), {}, false), BTRList::frStop);
  EXPECT_EQ(Filter('P', 0, Record({{"KZ", "P"}, {"MArt", "m"}}), QChar(), {}, true), BTRList::frAccept);
  // With the last argument true, MArt decides as well: m is accepted, while B is skipped without
  // ending the listing.
  EXPECT_EQ(Filter('P', 0, Record({{"KZ", "P"}, {"MArt", "B"}}), QChar(), {}, true), BTRList::frSkip);
  EXPECT_EQ(Filter('O', 0, Record({{"KZ", "F"}}), 'F', {}, false), BTRList::frAccept);
  // The stored account has trailing blanks and still matches M1; the first record of another
  // account ends the list.
  EXPECT_EQ(Filter('R', 1, Record({{"L_Konto", "M1  "}}), QChar(), QStringLiteral("M1"), false), BTRList::frAccept);
  EXPECT_EQ(Filter('R', 1, Record({{"L_Konto", "M2"}}), QChar(), QStringLiteral("M1"), false), BTRList::frStop);
}

TEST(BTRListLogic, WordSearchParsingAndMatching) {
  auto s = BTRList::ParseSearch(QStringLiteral("rohr|kupfer|22"));
  // Run tells whether the text is ready to search. The first word becomes the key looked up in the
  // tree, in capitals; the others are matched against the record text, and all of them must occur
  // in it.
  EXPECT_TRUE(s.Run);
  EXPECT_EQ(s.TreeKey, QStringLiteral("ROHR"));
  EXPECT_EQ(s.Words, (QStringList{"KUPFER", "22"}));
  EXPECT_TRUE(BTRList::Matches(QStringLiteral("KUPFERROHR 22 MM"), s.Words));
  EXPECT_FALSE(BTRList::Matches(QStringLiteral("KUPFERROHR 18 MM"), s.Words));
  EXPECT_FALSE(BTRList::ParseSearch(QStringLiteral("ROHR|")).Run);  // still typing
  EXPECT_FALSE(BTRList::ParseSearch(QString()).Run);
  s = BTRList::ParseSearch(QStringLiteral("Rohr"));
  EXPECT_TRUE(s.Run);
  EXPECT_TRUE(s.Words.isEmpty());
  // Of the six words after the tree key only the first five are kept.
  EXPECT_EQ(BTRList::ParseSearch(QStringLiteral("a|1|2|3|4|5|6")).Words.size(), 5);
}

TEST(BTRListLogic, TabStopsOfEveryKindAreTakenAndBadOnesRefused) {
  // Every stop the list sets for a kind and key can be laid out.
  for (QChar kind : QStringLiteral("AwDKPFGSHOLMR"))
    for (int key : {-1, 0, 1, 2, 3, 4, 5, 6, 7, 99})
      for (bool fenuro : {false, true})
        EXPECT_TRUE(BTRList::TabStopsValid(BTRList::TabStops(kind, key, fenuro)))
            << kind.toLatin1() << " key " << key;
  EXPECT_TRUE(BTRList::TabStopsValid({}));
  // Stops must rise strictly and not be negative; equal, falling and negative stops are each
  // refused below, while an empty list is fine.
  EXPECT_FALSE(BTRList::TabStopsValid({0, 65, 65}));
  EXPECT_FALSE(BTRList::TabStopsValid({120, 100}));
  EXPECT_FALSE(BTRList::TabStopsValid({-1, 30}));
}

TEST(BTRListLogic, MarksFollowPositionsAndStopAtTwoHundred) {
  BTRList::TMarks marks;
  // Page 1..4, lines 1 and 3 selected; then the page scrolled to 3..6 with 3 unselected, 6 selected.
  EXPECT_FALSE(marks.Collect({1, 2, 3, 4}, {true, false, true, false}));
  // Collect decides only about the positions on the given page: 3 is dropped because it is visible
  // and unselected, 6 is added, and 1 isn't on this page, so it stays.
  EXPECT_FALSE(marks.Collect({3, 4, 5, 6}, {false, false, false, true}));
  EXPECT_EQ(marks.Positions(), (QVector<int32_t>{1, 6}));  // 1 survives being scrolled off
  EXPECT_EQ(marks.Count(), 2);
  EXPECT_EQ(marks.Array()[1], 6);

  // More than 200: the first 200 are kept and the caller is told.
  QVector<int32_t> page;
  for (int i = 1000; i < 1250; ++i) page.append(i);
  EXPECT_TRUE(marks.Collect(page, QVector<bool>(page.size(), true)));
  ASSERT_EQ(marks.Count(), BTRList::TMarks::MaxMarks);
  EXPECT_EQ(marks.Positions().first(), 1);
  // The two marks 1 and 6 leave room for 198 more, 1000 to 1197, so slot 199 holds 1197 and 1198
  // is the first one turned away.
  EXPECT_EQ(marks.Array()[199], 1197);
  EXPECT_FALSE(marks.Contains(1198));
  // Exactly 200 is no overflow.
  EXPECT_FALSE(marks.Collect({5000}, {false}));
  marks.Clear();
  EXPECT_EQ(marks.Count(), 0);
  // Clear also zeroes the array, so a reader that ignores Count finds no stale position in it.
  EXPECT_EQ(marks.Array()[0], 0);
}

TEST(BTRListLogic, PressModifiersAndDragScroll) {
  struct Case {
    bool left, mods, multi, dbl;
    int row;
    bool drag, forget, collectOnly, fires;
  };
  const Case cases[] = {
      {true, false, false, false, 0, true, false, false, true},   // first line starts dragging
      {true, false, false, false, 9, true, false, false, true},   // last line too
      {true, false, true, false, 4, false, true, false, true},    // middle: no drag; marks forgotten
      {true, false, false, true, 0, false, false, false, true},   // second press of a double-click
      {true, true, true, false, 0, false, false, true, false},    // Shift/Ctrl/Alt: only collects
      {false, false, true, false, 0, false, false, false, true},  // right button: nothing of it
  };
  for (const Case& c : cases) {
    // The last argument is the index of the last line, so rows 0 and 9 are the two ends that may
    // start a drag. A press with a modifier key is the one case here that doesn't fire the
    // mouse-down event.
    const auto a = BTRList::PressAction(c.left, c.mods, c.multi, c.dbl, c.row, 9);
    EXPECT_EQ(a.StartDrag, c.drag) << c.row;
    EXPECT_EQ(a.ForgetMarks, c.forget) << c.row;
    EXPECT_EQ(a.CollectOnly, c.collectOnly) << c.row;
    EXPECT_EQ(a.FireMouseDown, c.fires) << c.row;
  }
  BTRList::TDragScroll drag;
  // Start takes the pressed line, the last line and the mouse height. From the first line only a
  // move above 100 scrolls, from the last line only a move below it.
  drag.Start(0, 9, 100);
  EXPECT_EQ(drag.Move(99), BTRList::TDragScroll::dsUp);
  EXPECT_EQ(drag.Move(150), BTRList::TDragScroll::dsNone);  // below, but started on the first line
  drag.Start(9, 9, 100);
  EXPECT_EQ(drag.Move(101), BTRList::TDragScroll::dsDown);
  EXPECT_EQ(drag.Move(50), BTRList::TDragScroll::dsNone);
  drag.Stop();
  EXPECT_EQ(drag.Move(200), BTRList::TDragScroll::dsNone);
  drag.Start(4, 9, 100);  // a middle line does not drag
  EXPECT_FALSE(drag.Active());
}
