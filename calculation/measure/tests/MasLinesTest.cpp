// Measurement lines without a window: evaluation into offer and partial quantities, the stored
// form as file bytes, and the records of a position, including failed stores.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>

#include "LockHolderProcess.h"
#include "LongTextStore.h"
#include "MeasureFixture.h"

namespace {

// An empty text gives no lines at all, where QString::split would give one empty line; the "" row
// below relies on that. Empty parts elsewhere are kept, so "!41;" is two lines.
QStringList Split(const char* text) {
  const QString t = QString::fromUtf8(text);
  if (t.isEmpty()) return {};
  return t.split(QLatin1Char(';'));
}

}  // namespace

// Lines are separated by ";" in the table.
TEST(MasLinesEvaluation, WorkedExamples) {
  struct Case {
    const char* Text;
    std::map<int, double> Quantities;  // every other index must be 0
    const char* Warning;               // the one warning expected, or nullptr
    bool Faulty;
  };
  // A marker "!n" sends the lines after it to index n + 1. In "5;!2;3;4;!0;1" the 5 goes to index
  // 1, 3 + 4 = 7 to index 3, and "!0" leads back to index 1, which ends as 5 + 1 = 6. Text behind
  // a marker on its own line is not calculated, as "!2 3*4" shows. Markers above 40 are cut to 40,
  // so both 41 and 999 fill index 41. A marker inside quotes is a comment and leaves the index
  // alone.
  const Case cases[] = {
      {"1,5*2", {{1, 3}}, nullptr, false},
      {"2,5*3 \"Decke oben\"", {{1, 7.5}}, nullptr, false},
      {"2*(3+;4)", {{1, 14}}, nullptr, false},
      {"5;!1;3;4", {{1, 5}, {2, 7}}, nullptr, false},
      {"5;!2;3;4;!0;1", {{1, 6}, {3, 7}}, nullptr, false},
      {"!2 3*4", {}, nullptr, false},
      {"!41;2", {{41, 2}}, "Max. 40 Teilrechnungen sind möglich!!!", false},
      {"!999;2", {{41, 2}}, "Max. 40 Teilrechnungen sind möglich!!!", false},
      {"\"!2\";3", {{1, 3}}, nullptr, false},
      {"!a", {}, nullptr, true},
      {"", {}, nullptr, false},
      {"2*PI", {{1, 6.283}}, nullptr, false},
      {"+2++3-+1", {{1, 4}}, nullptr, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    TMasLines lines;
    QStringList warnings;
    lines.OnWarning = [&](const QString& w) { warnings << w; };
    lines.PreparePosition(QString(), 1);
    lines.Calculate(Split(c.Text));
    // Checking every index, not just the listed ones, also catches an amount that was added to a
    // wrong index. Index 0 is left out because marker 0 already stands for index 1.
    for (int q = 1; q <= TMasLines::kQuantityCount; ++q) {
      const auto it = c.Quantities.find(q);
      EXPECT_NEAR(lines.Quantities[size_t(q)], it == c.Quantities.end() ? 0 : it->second, 1e-9) << "index " << q;
    }
    EXPECT_EQ(lines.Faulty(), c.Faulty);
    // The count is compared first and the text is read only if a warning came, so a missing
    // warning fails the test without reading from an empty list.
    EXPECT_EQ(warnings.size(), c.Warning ? 1 : 0);
    if (c.Warning && !warnings.isEmpty()) {
      EXPECT_EQ(warnings[0].toStdString(), c.Warning);
    }
    // Marker, comment and faulty lines get a result text too, which keeps results and lines
    // matched by index.
    EXPECT_EQ(lines.Results().size(), Split(c.Text).size());
  }
}

TEST(MasLinesEvaluation, JoinedLineResultBelongsToTheLastLine) {
  TMasLines lines;
  lines.PreparePosition(QString(), 1);
  lines.Calculate({QStringLiteral("2*(3+"), QStringLiteral("4)")});
  // The bracket left open in the first line is closed in the second, so both form one calculation:
  // 2 * (3 + 4) = 14. The first line still gets a text, "0.00" with a point, while the real result
  // uses the comma and the three places of a position without unit.
  EXPECT_EQ(lines.Results(), (QStringList{QStringLiteral("0.00"), QStringLiteral("14,000")}));
  ASSERT_EQ(lines.Lines().size(), 2u);
  EXPECT_FALSE(lines.Lines()[0].HasResult);
  EXPECT_TRUE(lines.Lines()[1].HasResult);
  EXPECT_FALSE(lines.Faulty());
  EXPECT_EQ(lines.Message(), QStringLiteral("Ihre Eingabe bitte...."));
}

TEST(MasLinesEvaluation, MarkerWarningsComeOncePerMarkerText) {
  TMasLines lines;
  int warnings = 0;
  lines.OnWarning = [&](const QString&) { ++warnings; };
  // The position is prepared once for the whole test, since what has already been warned about
  // must survive from one Calculate to the next.
  lines.PreparePosition(QString(), 1);
  // As a user types: every keystroke evaluates the whole text again.
  for (const char* text : {"!4", "!41", "!41;", "!41;2", "!41;2;!4"}) lines.Calculate(Split(text));
  // "!4" is within the limit, "!41" warns, and the following texts contain the same marker again
  // and stay silent. "!42" is a new marker text and warns once more, which makes 2.
  EXPECT_EQ(warnings, 1);
  lines.Calculate(Split("!42;2"));
  EXPECT_EQ(warnings, 2);
}

TEST(MasLinesEvaluation, UnitsDecimalsAndTotal) {
  struct Case {
    const char* Unit;
    const char* Line;
    double Quantity;
    const char* Result;
  };
  // The unit decides the places: two for "Stk", three for "kg" and for no unit. The quantity
  // itself must be rounded, not just its text: 1,2346 has to become 1.235, and the unrounded value
  // would miss the tolerance of 1e-9 by far.
  const Case cases[] = {
      {"Stk", "1,5*2", 3, "3,00"},
      {"", "1,5*2", 3, "3,000"},
      {"kg", "1,2346", 1.235, "1,235"},
      // "%" rounds to 3 places and shows 2
      {"%", "1,2466", 1.247, "1,25"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Unit);
    TMasLines lines;
    lines.PreparePosition(QString::fromLatin1(c.Unit), 1);
    lines.Calculate({QString::fromLatin1(c.Line)});
    EXPECT_NEAR(lines.Quantities[1], c.Quantity, 1e-9);
    ASSERT_EQ(lines.Results().size(), 1);
    EXPECT_EQ(lines.Results()[0].toStdString(), c.Result);
  }
  TMasLines lines;
  lines.PreparePosition(QStringLiteral("m"), 1);
  lines.Calculate({QStringLiteral("12,5")});
  EXPECT_EQ(lines.Total(), QStringLiteral("Gesamt: 12,50"));
  EXPECT_EQ(lines.Message(), QStringLiteral("Berechnung OK."));
  // The object still holds the 12,50 of the call before, so this also proves that an amount beyond
  // the limit clears the old total instead of leaving it on display.
  lines.Calculate({QStringLiteral("1E13")});
  EXPECT_EQ(lines.Total(), QString());
  EXPECT_EQ(lines.Message(), QStringLiteral("Ergebnis zu groß."));
  EXPECT_EQ(lines.Quantities[1], 0.0);  // refused, not kept to be stored wrong
  // At the largest amount the position's field holds the result stands; a cent past it is refused.
  struct Limit {
    const char* Line;
    // The limit is the same on both sides of zero: 8589934591,99 stays and 8589934592, one cent
    // more, is refused. The product 1000000*1000000 shows that the calculated amount is tested,
    // not just a number typed into the line.
    bool Kept;
  } limits[] = {{"8589934591,99", true}, {"-8589934591,99", true}, {"8589934592", false},
                {"-8589934592", false}, {"1000000*1000000", false}, {"1E15", false}};
  for (const Limit& l : limits) {
    SCOPED_TRACE(l.Line);
    lines.Calculate({QString::fromLatin1(l.Line)});
    // Comparing the two truth values tests both directions: a refused amount must give the message
    // and a kept one must not.
    EXPECT_EQ(lines.Message() == QStringLiteral("Ergebnis zu groß."), !l.Kept);
    EXPECT_EQ(lines.Total().isEmpty(), !l.Kept);
    // Doubles of this size lie about 1e-6 apart, so the 1e-9 used elsewhere would be too strict. A
    // tolerance of 1e-3 still tells one cent from the next.
    if (l.Kept) EXPECT_NEAR(std::fabs(lines.Quantities[1]), 8589934591.99, 1e-3);
    else EXPECT_EQ(lines.Quantities[1], 0.0);
  }
  // The total shows the displayed quantity.
  lines.PreparePosition(QStringLiteral("m"), 2);
  // The second argument of PreparePosition picks the index whose amount Total shows, here 2. The
  // 1E13 falls on index 1, and "!1" sends the 2 to index 2, so the total is 2,00 although the
  // other index is beyond the limit.
  lines.Calculate(Split("1E13;!1;2"));
  EXPECT_EQ(lines.Total(), QStringLiteral("Gesamt: 2,00"));
}

TEST(MasLinesEvaluation, ErrorsNameTheFirstFaultyLine) {
  struct Case {
    const char* Text;
    int FirstFaulty;
    int Error;
    const char* Message;
  };
  const Case cases[] = {
      {"1;2;3;4*", 3, 3, "Nicht abgeschlossener Therm."},
      {"4)", 0, 4, "Falscher Rechenbefehl."},
      {"1;(2", 1, 6, "Offene Klammer."},
      // Arithmetic failures have no error number: the label names the line and the kind.
      {"1;2;3;1/0", 3, 0, "Rechenfehler in Zeile 4: Division durch 0."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    TMasLines lines;
    std::vector<int> errors;
    lines.OnCalcError = [&](int e) { errors.push_back(e); };
    lines.PreparePosition(QString(), 1);
    lines.Calculate(Split(c.Text));
    EXPECT_TRUE(lines.Faulty());
    EXPECT_EQ(lines.FirstFaultyLine(), c.FirstFaulty);
    EXPECT_EQ(lines.Message().toStdString(), c.Message);
    if (c.Error) {
      // Comparing the whole list demands exactly one call with this number; a second report of the
      // same error would fail too.
      EXPECT_EQ(errors, std::vector<int>{c.Error});
    } else {
      EXPECT_TRUE(errors.empty());
    }
  }
}

TEST(MasLinesForms, StoredFormRoundTrips) {
  struct Case {
    const char* Display;
    const char* Stored;  // in the Windows character set
  };
  // Function names and the first letter of a comment become single bytes, and a marker line
  // shrinks to "!3". The literals are split after \xD3 and \xD5 because a hex escape takes in
  // every hex digit that follows, and the "ec" of "ecke" or the "a" of "and" would become part of
  // it.
  const Case cases[] = {
      {"SQRT(16)", "\xB9(16)"},
      {"2*Pi \"Decke\"", "2*\xD2 \"\xD3" "ecke\""},
      {"3 \"Wand\"", "3 \"\xD5" "and\""},
      {"___Teilaufmaß: 3___", "!3"},
      {"1 \"!2\"", "1 \"!2\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Display);
    const QString display = QString::fromUtf8(c.Display);
    const QString stored = TMasLines::ToStored(display, 1252);
    // fromLatin1 turns each byte into the character of the same number. Windows-1252 agrees with
    // Latin-1 from 0xA0 upwards, so the special bytes used here can be compared this way.
    EXPECT_EQ(stored, QString::fromLatin1(c.Stored));
    EXPECT_EQ(TMasLines::ToDisplay(stored), display);
    // In code page 437 the same bytes read as other characters, which read back alike.
    EXPECT_EQ(TMasLines::ToDisplay(TMasLines::ToStored(display, 437)), display);
  }
  // Everything behind the "!" moves into the marker text, so the "3*4" remains visible though it
  // is not calculated.
  EXPECT_EQ(TMasLines::ToDisplay(QStringLiteral("!2 3*4")), QStringLiteral("___Teilaufmaß: 2 3*4___"));
  // A "!" inside a comment stops the marker step for the rest of the line.
  EXPECT_EQ(TMasLines::ToDisplay(QStringLiteral("\"a!\" !1")), QStringLiteral("\"a!\" !1"));
}

TEST_F(TMeasureFixture, LinesAreStoredAsFileBytes) {
  const QStringList lines = {QStringLiteral("SQRT(16)"), QStringLiteral("2 \"Decke\""),
                             QStringLiteral("___Teilaufmaß: 3___"), QStringLiteral("1,5")};
  ASSERT_TRUE(StoreLines(lines));
  // The buffer is cleared before the key goes in, so that no field of the record stored last
  // remains in the search key. The position key and record number 1 together find the first
  // record.
  Mas->ClearBuffer();
  Key.SetInto(*Mas);
  Mas->SetFieldValue(TMasLines::kLfdNrField, QStringLiteral("1"));
  ASSERT_EQ(Mas->GetEqual(), 0);
  auto text = [&](int line) {
    const uint8_t* p = Mas->Buffer() + 61 + 72 * (line - 1);
    return QByteArray(reinterpret_cast<const char*>(p + 1), p[0]);
  };
  EXPECT_EQ(text(1), QByteArray("\xB9(16)"));
  EXPECT_EQ(text(2), QByteArray("2 \"\xD3" "ecke\""));
  EXPECT_EQ(text(3), QByteArray("!3"));
  EXPECT_EQ(Mas->FieldText(TMasLines::ResultField(1)), QStringLiteral("4"));
  EXPECT_EQ(Mas->FieldText(TMasLines::ResultField(4)), QStringLiteral("1,5"));
  // A marker line has no amount, and its result field holds 0.
  EXPECT_EQ(Mas->FieldText(TMasLines::ResultField(3)), QStringLiteral("0"));
  EXPECT_EQ(Mas->FieldValue(QStringLiteral("K_KENNUNG")), QStringLiteral("M"));
  // Reading back gives the display form again. The record has room for six lines, and LoadLines
  // drops the two empty ones at the end.
  EXPECT_EQ(LoadLines(), lines);
}

TEST_F(TMeasureFixture, RecordsOfSixLinesNumberedFromOne) {
  QStringList lines;
  // Thirteen lines fill two records of six and put one line into a third.
  for (int i = 1; i <= 13; ++i) lines << QString::number(i);
  ASSERT_TRUE(StoreLines(lines));
  EXPECT_EQ(RecordNumbers(), (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(LoadLines(), lines);
  // Fewer lines: the records past them go.
  ASSERT_TRUE(StoreLines(lines.mid(0, 7)));
  // Seven lines need 6 + 1, so record 3 of the longer text must be gone; otherwise its line would
  // come back on the next load.
  EXPECT_EQ(RecordNumbers(), (std::vector<int>{1, 2}));
  // The empty text deletes every record and writes none.
  ASSERT_TRUE(StoreLines({}));
  EXPECT_TRUE(RecordNumbers().empty());
}

TEST_F(TMeasureFixture, RecordsAcrossAGapLoadAndStoreRenumbers) {
  QStringList lines;
  for (int i = 1; i <= 18; ++i) lines << QString::number(i);
  ASSERT_TRUE(StoreLines(lines));
  // Record 2 lost: 1 and 3 are left.
  Mas->ClearBuffer();
  Key.SetInto(*Mas);
  Mas->SetFieldValue(TMasLines::kLfdNrField, QStringLiteral("2"));
  // Delete acts on the record read last, so the read has to succeed first.
  ASSERT_EQ(Mas->GetEqual(), 0);
  ASSERT_EQ(Mas->Delete(), 0);
  QStringList loaded = LoadLines();
  // Loading follows the records that exist instead of stopping at the missing number: 1 to 6 are
  // followed by 13 to 18.
  EXPECT_EQ(loaded, lines.mid(0, 6) + lines.mid(12, 6));
  Lines.PreparePosition(QString(), 1);
  ASSERT_TRUE(StoreLines(loaded));
  // The twelve lines left are written as records 1 and 2, and the old number 3 does not survive as
  // a leftover.
  EXPECT_EQ(RecordNumbers(), (std::vector<int>{1, 2}));
  EXPECT_EQ(LoadLines(), loaded);
}

TEST_F(TMeasureFixture, TooLongLineIsFaultyAndNotStored) {
  ASSERT_TRUE(StoreLines({QStringLiteral("1"), QStringLiteral("2")}));
  // One digit, a blank and a quote make 3 characters, with 56 letters and the closing quote 60,
  // the longest line that can be stored.
  const QString sixty = QStringLiteral("1 \"") + QString(56, QLatin1Char('x')) + QLatin1Char('"');
  ASSERT_EQ(sixty.size(), 60);
  ASSERT_TRUE(StoreLines({sixty}));
  EXPECT_FALSE(Lines.Faulty());
  // A blank at the end counts towards the length, although it changes neither the calculation nor
  // the comment.
  const QString sixtyOne = sixty + QLatin1Char(' ');
  QString error;
  // One line that is too long refuses the whole text: the valid "3" is not stored either, and the
  // sixty-character line stays in the file. The index 1 below and the "Zeile 2" of the message
  // mean the same line.
  EXPECT_FALSE(StoreLines({QStringLiteral("3"), sixtyOne}, &error));
  EXPECT_TRUE(Lines.Faulty());
  EXPECT_EQ(Lines.FirstFaultyLine(), 1);
  EXPECT_EQ(Lines.Message(), QStringLiteral("Zeile zu lang (max. 60 Zeichen)."));
  EXPECT_EQ(error, QStringLiteral("Die Zeile 2 ist länger als 60 Zeichen und kann nicht gespeichert werden."));
  EXPECT_EQ(LoadLines(), QStringList{sixty});
}

TEST_F(TMeasureFixture, LineLockedElsewhereKeepsTheOldLines) {
  QStringList old;
  for (int i = 1; i <= 8; ++i) old << QString::number(i);
  ASSERT_TRUE(StoreLines(old));
  // Both controls are closed before the holder starts. Mas is opened again below, but Pos stays
  // null for the rest of this test.
  Mas.reset();
  Pos.reset();
  TLockHolderProcess holder;
  // The returned pointer keeps the control open, and with it the record lock, until Release.
  // Returning nullptr reports that the lock was not obtained.
  ASSERT_TRUE(holder.Start([this]() -> std::shared_ptr<void> {
    auto mas = Open("MAS_Table", "KZ_MAS_1.DAT");
    mas->ClearBuffer();
    Key.SetInto(*mas);
    mas->SetFieldValue(TMasLines::kLfdNrField, QStringLiteral("2"));
    // The 100 added to the read asks for a lock on the record found, here number 2.
    if (mas->GetEqual(100) != 0) return nullptr;
    return std::shared_ptr<void>(std::move(mas));
  }));
  Mas = Open("MAS_Table", "KZ_MAS_1.DAT");
  QString error;
  // The new text needs one record, so record 2 has to be deleted, and that is the locked one.
  // Whatever was done to record 1 must be undone as well, which the comparison with the old lines
  // proves below.
  EXPECT_FALSE(StoreLines({QStringLiteral("9")}, &error));
  EXPECT_EQ(error, QStringLiteral("Die Massenberechnung konnte nicht gespeichert werden.\r\nStatus: 84"));
  // A failed store must also end its transaction; one left open would take in everything written
  // later.
  EXPECT_EQ(TLongTextStore::TransactionDepth(), 0);
  holder.Release();
  EXPECT_EQ(LoadLines(), old);
  EXPECT_EQ(RecordNumbers(), (std::vector<int>{1, 2}));
}

TEST_F(TMeasureFixture, StoreJoinsTheCallersTransaction) {
  ASSERT_TRUE(StoreLines({QStringLiteral("1")}));
  // The caller's transaction is open before Store runs. Store may neither end it nor leave another
  // level behind, so the depth is still 1 afterwards, and the abort brings back the line stored
  // before it.
  ASSERT_EQ(TLongTextStore::BeginTransaction(), 0);
  ASSERT_TRUE(StoreLines({QStringLiteral("2"), QStringLiteral("3")}));
  EXPECT_EQ(TLongTextStore::TransactionDepth(), 1);
  ASSERT_EQ(TLongTextStore::AbortTransaction(), 0);
  EXPECT_EQ(LoadLines(), QStringList{QStringLiteral("1")});
}

TEST(MasLinesSubtotal, LineLayout) {
  TMasLines lines;
  lines.PreparePosition(QStringLiteral("m"), 1);
  const QString line = lines.SubtotalLine(QStringLiteral("Zwischensumme: "), 12.5);
  // The parts are a quote, 29 blanks, the 15 characters of the label, 8 blanks, the 5 of "12,50"
  // and a quote: 59 in all, one less than a line may have.
  EXPECT_EQ(line, QLatin1Char('"') + QString(29, QLatin1Char(' ')) + QStringLiteral("Zwischensumme: ") +
                      QString(8, QLatin1Char(' ')) + QStringLiteral("12,50\""));
  EXPECT_EQ(line.size(), 59);
  // "von Zeile: 2 bis: 5" is 19 characters, filled to 26.
  EXPECT_EQ(TMasLines::FromToLabel(2, 5), QStringLiteral("Zwischensumme von Zeile: 2 bis: 5") + QString(7, QLatin1Char(' ')));
  // Being a comment, the line changes no sum.
  lines.Calculate({QStringLiteral("12,5"), line});
  EXPECT_NEAR(lines.Quantities[1], 12.5, 1e-9);
  // A range whose end lies before its start sums to 0.
  EXPECT_DOUBLE_EQ(lines.SumRange({QStringLiteral("1"), QStringLiteral("2")}, 1, 0), 0);
  // A text that is not a number counts as 0, and an end past the last line is cut to it: 1 + 0 +
  // 2,5 = 3,5.
  EXPECT_DOUBLE_EQ(lines.SumRange({QStringLiteral("1"), QStringLiteral("x"), QStringLiteral("2,5")}, 0, 9), 3.5);
}

// Every line whose arithmetic fails adds 0 and is named with its kind; the sound lines count.
TEST(MasLinesEvaluation, ArithmeticFailuresNameEveryFaultyLine) {
  struct Case {
    const char* Text;
    std::vector<int> Faulty;
    const char* Message;
    double Quantity;
  };
  // Faulty lists indexes from 0, the message counts from 1. In "2;1/0;3" the division is index 1
  // and "Zeile 2", and the other lines still give 2 + 3 = 5. With several failures the message
  // names each line in order, separated by semicolons.
  const Case cases[] = {
      {"2;1/0;3", {1}, "Rechenfehler in Zeile 2: Division durch 0.", 5},
      {"5:0", {0}, "Rechenfehler in Zeile 1: Division durch 0.", 0},
      {"7 MOD 0;1", {0}, "Rechenfehler in Zeile 1: Division durch 0.", 1},
      {"1;SQRT(-1);LN(0)", {1, 2},
       "Rechenfehler in Zeile 2: Funktion für diesen Wert nicht definiert; Zeile 3: Funktion für diesen Wert nicht "
       "definiert.",
       1},
      {"2^99999;1e4000*1e4000;4", {0, 1},
       "Rechenfehler in Zeile 1: Zahlenbereich überschritten; Zeile 2: Zahlenbereich überschritten.", 4},
      // A syntax error keeps its own message; the arithmetic line is still counted as faulty.
      {"1/0;4)", {0, 1}, "Falscher Rechenbefehl.", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Text);
    TMasLines lines;
    lines.PreparePosition(QString(), 1);
    lines.Calculate(Split(c.Text));
    EXPECT_TRUE(lines.Faulty());
    EXPECT_EQ(lines.FaultyLines(), c.Faulty);
    // The first faulty line must agree with the head of the list, also when a later line supplies
    // the message, as in "1/0;4)".
    EXPECT_EQ(lines.FirstFaultyLine(), c.Faulty.front());
    EXPECT_EQ(lines.Message(), QString::fromUtf8(c.Message));
    EXPECT_DOUBLE_EQ(lines.Quantities[1], c.Quantity);
  }
}
