// The band controls as a user meets them: typing the two short lines of a position, the keys of
// the rich edit, the context menu's entries, font scaling, measuring, and the texts saved and
// loaded through the control in both files.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>

#include <memory>

#include "BTRVIParams.h"
#include "DictionarySetup.h"
#include "DocumentRecords.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "PosBandForm.h"
#include "RichEditMeasurer.h"
#include "ZRBandEdits.h"

using namespace servalo::dictionary;

namespace {

// Separators are left out, so a test can compare the entries with a plain list in menu order.
QStringList ActionTexts(QMenu* menu) {
  QStringList out;
  for (QAction* a : menu->actions())
    if (!a->isSeparator()) out << a->text();
  return out;
}

// A shown short-text control of a position: two lines of 40 characters.
class ShortText : public ::testing::Test {
 protected:
  void SetUp() override {
    Edit.SetMaxLength(82);
    Edit.Linesmax = 2;
    Edit.resize(400, 60);
    Edit.show();
    // Key events need a shown window. If this fails, googletest does not run the test body.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Edit));
    Edit.setFocus();
  }
  void CaretTo(int line, bool end) {
    QTextCursor c(Edit.document());
    const QTextBlock b = Edit.document()->findBlockByNumber(line);
    // A block's length counts its closing separator, hence the minus one. "Erste Zeile" has 11
    // characters and length 12, so its end is position 11; the second line then starts at 12.
    c.setPosition(end ? b.position() + b.length() - 1 : b.position());
    Edit.setTextCursor(c);
  }
  TZRRichEdit Edit;
};

// The first line is full with 40 characters and must not break yet. The "t" makes 41, so the whole
// word moves down: 33 characters stay above, 7 go below, and the blank between them disappears.
TEST_F(ShortText, TheFortyFirstCharacterMovesTheLastWordDown) {
  const QString first = QStringLiteral("Heizkessel Brennwert mit Regelung Kompak");  // 40 characters
  ASSERT_EQ(first.size(), 40);
  QTest::keyClicks(&Edit, first);
  EXPECT_EQ(Edit.document()->blockCount(), 1);
  QTest::keyClicks(&Edit, QStringLiteral("t"));
  ASSERT_EQ(Edit.document()->blockCount(), 2);
  EXPECT_EQ(Edit.document()->findBlockByNumber(0).text(), QStringLiteral("Heizkessel Brennwert mit Regelung"));
  EXPECT_EQ(Edit.document()->findBlockByNumber(1).text(), QStringLiteral("Kompakt"));
  EXPECT_TRUE(Edit.TextChanged);
}

// Return at the end of line two would open a third line, so the text must stay as it is. The
// Leaveing flag is set when Up is pressed on the first line or Down on the last one, and a move
// inside the text clears it. Each case places the caret again, so no step depends on where the
// previous key left it.
TEST_F(ShortText, ReturnIsSwallowedWithTwoLinesAndUpDownSetLeaving) {
  Edit.setPlainText(QStringLiteral("Erste Zeile\nZweite Zeile"));
  CaretTo(1, true);
  QTest::keyClick(&Edit, Qt::Key_Return);
  EXPECT_EQ(Edit.toPlainText(), QStringLiteral("Erste Zeile\nZweite Zeile"));
  QTest::keyClick(&Edit, Qt::Key_Down);
  EXPECT_TRUE(Edit.Leaveing);
  CaretTo(0, false);
  QTest::keyClick(&Edit, Qt::Key_Down);
  EXPECT_FALSE(Edit.Leaveing);
  CaretTo(0, false);
  QTest::keyClick(&Edit, Qt::Key_Up);
  EXPECT_TRUE(Edit.Leaveing);
  CaretTo(1, false);
  QTest::keyClick(&Edit, Qt::Key_Up);
  EXPECT_FALSE(Edit.Leaveing);
}

TEST_F(ShortText, AFullTextTakesNoMoreCharacters) {
  const QString line = QString(39, QLatin1Char('a')) + QLatin1Char(' ');
  // Trimming drops the blank, so the first line has 39 characters and the second has 40 without
  // any blank. The "c" would be the 41st there, with no third line to take it.
  Edit.setPlainText(line.trimmed() + QLatin1Char('\n') + QString(40, QLatin1Char('b')));
  CaretTo(1, true);
  QTest::keyClicks(&Edit, QStringLiteral("c"));
  EXPECT_EQ(Edit.document()->findBlockByNumber(1).text(), QString(40, QLatin1Char('b')));
  // A third line is refused with its hint.
  Edit.setPlainText(QStringLiteral("a\nb\nc"));
  // setPlainText lets three lines in although Linesmax is 2. The limit takes effect with the next
  // key: two lines are left, and the hint names the allowed number.
  CaretTo(2, true);
  QTest::keyClick(&Edit, Qt::Key_D);
  EXPECT_EQ(Edit.document()->blockCount(), 2);
  EXPECT_EQ(Edit.Hint(), QStringLiteral("Eingabelänge überschritten - nur 2 Zeilen möglich!"));
}

// Indent stops lie at multiples of 4. From column 6 the first Tab adds two blanks up to 8 and the
// second adds four up to 12; Backspace then goes back to 8 in one step.
TEST(TZRRichEditKeys, TabAndBackspaceFollowTheIndent) {
  TZRRichEdit edit;
  edit.SetIndentSpace(4);
  edit.SetIndentSpace(-1);  // ignored
  EXPECT_EQ(edit.IndentSpace(), 4);
  // Backspace goes back a whole stop in this test because of this setting.
  edit.BackSpaceUnIndent = true;
  edit.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
  edit.setPlainText(QStringLiteral("abcdef"));
  QTextCursor c(edit.document());
  c.setPosition(6);
  edit.setTextCursor(c);
  QTest::keyClick(&edit, Qt::Key_Tab);
  EXPECT_EQ(edit.toPlainText(), QStringLiteral("abcdef  "));
  QTest::keyClick(&edit, Qt::Key_Tab);
  EXPECT_EQ(edit.toPlainText(), QStringLiteral("abcdef      "));
  // Back over blanks: to the previous indent stop.
  QTest::keyClick(&edit, Qt::Key_Backspace);
  EXPECT_EQ(edit.toPlainText(), QStringLiteral("abcdef  "));
  // Insert toggles overwriting and says so.
  QSignalSpy mode(&edit, &TREdit::OnModeChange);
  QTest::keyClick(&edit, Qt::Key_Insert);
  ASSERT_EQ(mode.count(), 1);
  // The signal's first argument is the new state: true means that typing now overwrites.
  EXPECT_TRUE(mode.at(0).at(0).toBool());
  EXPECT_TRUE(edit.Overwrite());
}

TEST(TZRRichEditKeys, AutoIndentTakesTheLeadingBlanksOfTheLineAbove) {
  TZRRichEdit edit;
  edit.AutoIndent = true;
  edit.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
  edit.setPlainText(QStringLiteral("   eingerückt"));
  // The caret has to stand at the end of the line, since setPlainText leaves it at the start and
  // Return would break the line there.
  edit.moveCursor(QTextCursor::End);
  QTest::keyClick(&edit, Qt::Key_Return);
  QTest::keyClicks(&edit, QStringLiteral("x"));
  // The three leading blanks are repeated, so the typed character lands in column 3.
  EXPECT_EQ(edit.toPlainText(), QStringLiteral("   eingerückt\n   x"));
}

TEST(TZRRichEditText, ScaleFontSizesRewritesWholeSizes) {
  TZRRichEdit edit;
  edit.SetRTFText("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Text\\par}");
  edit.ScaleFontSizes(500, 250, 2);
  // RTF gives font sizes in half points, so the 20 in the source is a 10 point font. Only the size
  // number may change in the text.
  EXPECT_TRUE(edit.GetRTFText().contains("\\fs42")) << edit.GetRTFText().toStdString();
  // Sizes that do not fit two digits are written whole.
  const struct {
    int Zoom;
    const char* Size;
  } wide[] = {{100, "\\fs9"}, {1250, "\\fs110"}};
  for (const auto& w : wide) {
    // Set afresh in each round, because the call before has rewritten the size and the next one
    // would scale the result again.
    edit.SetRTFText("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 Text\\par}");
    edit.ScaleFontSizes(w.Zoom, 250, 0);
    const QString rtf = QString::fromLatin1(edit.GetRTFText());
    // The pattern forbids a digit after the size: without that, \fs9 would also be found in \fs90.
    // One case ends with one digit and the other with three, so a replacement of fixed width would
    // fail.
    EXPECT_TRUE(rtf.contains(QRegularExpression(QRegularExpression::escape(QString::fromLatin1(w.Size)) + QStringLiteral("(?![0-9])"))))
        << w.Zoom << " " << rtf.toStdString();
  }
  BTRVI::LTnoZoom = true;
  edit.SetRTFText("{\\rtf1\\ansi\\fs20 Text\\par}");
  edit.ScaleFontSizes(500, 250, 2);
  // The flag is global to the process and has to be put back, or later tests would run without
  // scaling.
  BTRVI::LTnoZoom = false;
  EXPECT_TRUE(edit.GetRTFText().contains("\\fs20"));
}

TEST(TZRRichEditText, ResizeRequestFollowsTheContentAndTrimText) {
  TZRRichEdit edit;
  edit.resize(300, 40);
  edit.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&edit));
  // Watched only from here on, so signals sent while the control was first shown do not count.
  QSignalSpy resized(&edit, &TZRRichEdit::OnPageResize);
  edit.setPlainText(QStringLiteral("eine Zeile"));
  const int one = edit.RequestedHeight();
  edit.setPlainText(QStringLiteral("eine\nzwei\ndrei"));
  const int three = edit.RequestedHeight();
  EXPECT_GT(three, one);
  ASSERT_GE(resized.count(), 1);
  // The signal's second argument is the height asked for, and the last one sent has to match the
  // current text.
  EXPECT_EQ(resized.last().at(1).toInt(), three);
  // Only a loose lower bound of 9, because the real height depends on the fonts of the machine.
  EXPECT_GT(edit.GetTextHeight(), 3 * 3);
  edit.setPlainText(QStringLiteral("Text  \n\n  "));
  // Blanks at the end and the empty lines after the text go; the word itself stays.
  edit.TrimText();
  EXPECT_EQ(edit.toPlainText(), QStringLiteral("Text"));
  // LineIndex counts the line breaks before the caret.
  edit.setPlainText(QStringLiteral("a\nb\nc"));
  // Index 2 is the third line, so the caret stands before "c", at column 0. A negative index ends
  // up at the start of the text.
  edit.SetLineIndex(2);
  EXPECT_EQ(edit.LineIndex(), 2);
  EXPECT_EQ(edit.textCursor().positionInBlock(), 0);
  edit.SetLineIndex(-3);
  EXPECT_EQ(edit.textCursor().position(), 0);
}

TEST(TZRRichEditText, WrapSplitsLinesAt72AtWordBoundaries) {
  TZRRichEdit edit;
  // Fifteen words of 11 letters with a blank each make 180 characters, 179 after trimming. Six
  // words take 71 columns and a seventh would need 83, so the paragraph breaks into 6, 6 and 3
  // words; with "kurz" that is four lines.
  const QString paragraph = QString(QStringLiteral("Rohrleitung ")).repeated(15).trimmed();
  edit.setPlainText(QStringLiteral("kurz\n") + paragraph);
  const QStringList wrapped = edit.OutputLines(true);
  ASSERT_GT(wrapped.size(), 3);
  EXPECT_EQ(wrapped.first(), QStringLiteral("kurz"));
  for (const QString& l : wrapped) EXPECT_LE(l.size(), 72);
  // Joining with a single blank gives the paragraph back, which shows that a break replaces just
  // the blank between two words and loses nothing.
  EXPECT_EQ(wrapped.mid(1).join(QLatin1Char(' ')), paragraph);
  EXPECT_EQ(edit.OutputLines(false), (QStringList{QStringLiteral("kurz"), paragraph}));
}

TEST(TZREditLimits, AValueSetByCodeStaysWholeTypingIsLimited) {
  QWidget form;
  auto* a = new TZREdit(&form);
  auto* b = new TZREdit(&form);
  // Moved below the first edit so the two do not cover each other.
  b->move(0, 30);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  a->SetMaxLength(5);
  // Seven characters against a limit of 5: the limit must not cut a value set by code, or loading
  // a long stored value would damage it.
  a->SetAsString(QStringLiteral("1234567"));
  EXPECT_EQ(a->AsString(), QStringLiteral("1234567"));
  a->setFocus();
  // Lets the focus change be delivered before the highlight colour is checked.
  QApplication::processEvents();
  EXPECT_EQ(a->palette().color(QPalette::Base), kBandHighlight);
  // Puts the caret at the end without a selection; with the text selected, the "8" would replace
  // it instead of being refused.
  a->end(false);
  QTest::keyClicks(a, QStringLiteral("8"));
  EXPECT_EQ(a->AsString(), QStringLiteral("1234567"));
  // Deleting has to work even though the text is still over the limit, with 6 characters left
  // after it.
  QTest::keyClick(a, Qt::Key_Backspace);
  EXPECT_EQ(a->AsString(), QStringLiteral("123456"));
  QSignalSpy exit(a, &TZREdit::OnExit);
  QTest::keyClick(a, Qt::Key_Return);
  QApplication::processEvents();
  // Return acts like Tab here: the next edit gets the focus, OnExit comes once and the highlight
  // is taken back.
  EXPECT_TRUE(b->hasFocus());
  EXPECT_EQ(exit.count(), 1);
  EXPECT_EQ(a->palette().color(QPalette::Base), QColor(Qt::white));
}

// ---- with the text files ----

class BandTexts : public ::testing::Test {
 protected:
  // Each test gets a folder of its own with fresh dictionary files, so the tables start empty and
  // no test sees the records of another.
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    std::string error;
    std::vector<const TTableDef*> tables(DocumentTextTables().begin(), DocumentTextTables().end());
    // Open finds a table's fields through the dictionary, so the long text table has to be
    // described there as well.
    tables.push_back(FindTableDefinition("DTX_Table"));
    ASSERT_TRUE(WriteDictionaryFiles(FDir.path().toStdString(), tables, &error)) << error;
    Ptx = Open("PTX_Table", "KZ_PTX_1.DAT");
    Pxn = Open("PTX_Neu_Table", "KZ_PXN_1.DAT");
    Dtx = Open("DTX_Table", "KZ_DTX_1.DAT");
  }
  std::unique_ptr<TVAccess> Open(const char* table, const char* file) {
    auto a = std::make_unique<TVAccess>();
    a->SetRefreshLocations(false);
    a->SetDdfPath(FDir.path() + QLatin1Char('/'));
    a->SetTableName(QString::fromLatin1(table));
    a->SetLocation(FDir.path() + QLatin1Char('/') + QString::fromLatin1(file));
    // The first open fails in a new folder, since the file does not exist yet. It is then created,
    // with the page size set beforehand, and opened again.
    if (a->Open() != 0) {
      a->SetPageSize(4096);
      // EXPECT and not ASSERT, because googletest's fatal checks return without a value and so
      // cannot be used in a function that returns a pointer.
      EXPECT_EQ(a->Create(0), 0);
      EXPECT_EQ(a->Open(), 0);
    }
    return a;
  }
  // Declared before the tables on purpose: members are destroyed in reverse order, so the files
  // are closed before the folder is deleted.
  QTemporaryDir FDir;
  std::unique_ptr<TVAccess> Ptx, Pxn, Dtx;
};

// Follows one text through both stores: the rich text table has to keep the bold word, the line
// table only the plain lines. After that the two are written and moved separately, which shows
// that they do not depend on each other.
TEST_F(BandTexts, SavedTextsLoadBackInBothForms) {
  TZRRichEdit edit;
  edit.setHtml(QStringLiteral("<b>Fett</b> und normal<br>zweite Zeile"));
  edit.setPlainText(QStringLiteral("Fett und normal\nzweite Zeile"));
  QTextCursor c(edit.document());
  // Selects the first word, "Fett", from the start of the text; only this word is made bold.
  c.movePosition(QTextCursor::EndOfWord, QTextCursor::KeepAnchor);
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  c.mergeCharFormat(bold);
  ASSERT_TRUE(edit.SaveToTables(Pxn.get(), Ptx.get(), true, 'T', QStringLiteral("1001"), QStringLiteral("1000007"),
                                QString(), QString()))
      << edit.LastError().toStdString();
  TZRRichEdit back;
  ASSERT_TRUE(back.LoadFromRTFTable(Pxn.get(), 'T', QStringLiteral("1001"), QStringLiteral("1000007"), QString(),
                                    QString()));
  EXPECT_EQ(back.toPlainText(), edit.toPlainText());
  QTextCursor b(back.document());
  // A cursor reports the format of the character before it, so position 1 asks for the "F".
  b.setPosition(1);
  EXPECT_EQ(b.charFormat().fontWeight(), QFont::Bold);
  TZRRichEdit lines;
  ASSERT_TRUE(lines.LoadFromLineTable(Ptx.get(), 'T', QStringLiteral("1001"), QStringLiteral("1000007"), QString(),
                                      QString()));
  EXPECT_EQ(lines.toPlainText(), QStringLiteral("Fett und normal\nzweite Zeile"));
  // Another kind under the same numbers is another text.
  EXPECT_FALSE(lines.LoadFromLineTable(Ptx.get(), 'X', QStringLiteral("1001"), QStringLiteral("1000007"), QString(),
                                       QString()));
  // A failed load also has to empty the control, or the text loaded before would pass for the one
  // asked for.
  EXPECT_TRUE(lines.toPlainText().isEmpty());
  // Each form alone, and moving to another number.
  ASSERT_TRUE(edit.SaveToRTFTable(Pxn.get(), 'P', QStringLiteral("1001"), QStringLiteral("5"), QStringLiteral("1"),
                                  QStringLiteral("1")));
  ASSERT_TRUE(edit.SaveToLineTable(false, Ptx.get(), QStringLiteral("1001"), QStringLiteral("5"), QStringLiteral("1"),
                                   QStringLiteral("1"), 'P'));
  // The new number comes before the old one: the text goes from 5 to 6. Only the rich text table
  // is passed, so the old number must be gone there while the line table still has its text under
  // 5.
  ASSERT_TRUE(edit.MoveText(Pxn.get(), 'P', QStringLiteral("1001"), QStringLiteral("6"), QStringLiteral("5"),
                            QStringLiteral("1"), QStringLiteral("1")));
  EXPECT_TRUE(back.LoadFromRTFTable(Pxn.get(), 'P', QStringLiteral("1001"), QStringLiteral("6"), QStringLiteral("1"),
                                    QStringLiteral("1")));
  EXPECT_FALSE(back.LoadFromRTFTable(Pxn.get(), 'P', QStringLiteral("1001"), QStringLiteral("5"), QStringLiteral("1"),
                                     QStringLiteral("1")));
  EXPECT_TRUE(lines.LoadFromLineTable(Ptx.get(), 'P', QStringLiteral("1001"), QStringLiteral("5"), QStringLiteral("1"),
                                      QStringLiteral("1")));
  // An empty text is no text: nothing written, the old records gone.
  TZRRichEdit empty;
  // Saving an empty text answers false and yet changes the file: the text moved to number 6 before
  // is removed, as the load after it shows.
  EXPECT_FALSE(empty.SaveToRTFTable(Pxn.get(), 'P', QStringLiteral("1001"), QStringLiteral("6"), QStringLiteral("1"),
                                    QStringLiteral("1")));
  EXPECT_FALSE(back.LoadFromRTFTable(Pxn.get(), 'P', QStringLiteral("1001"), QStringLiteral("6"), QStringLiteral("1"),
                                     QStringLiteral("1")));
}

// The first text exists only as rich text and the second only as lines, so LoadElementText has to
// look in both tables.
TEST_F(BandTexts, ElementTextsAreMeasuredFromTheFirstFormThatHasThem) {
  TZRRichEdit writer;
  writer.setPlainText(QStringLiteral("Vortext\nzweite Zeile\ndritte Zeile"));
  // A pre-text under its record position, a position text only in the lines form.
  ASSERT_TRUE(writer.SaveToRTFTable(Pxn.get(), 'V', QStringLiteral("1001"), QStringLiteral("1000042"), QString(),
                                    QString()));
  writer.setPlainText(QStringLiteral("Positionstext"));
  ASSERT_TRUE(writer.SaveToLineTable(false, Ptx.get(), QStringLiteral("1001"), QStringLiteral("7"), QStringLiteral("1"),
                                     QStringLiteral("01"), 'M'));
  TZRRichEdit measure;
  measure.resize(400, 30);
  ASSERT_TRUE(measure.LoadElementText(Pxn.get(), Ptx.get(), 'V', QStringLiteral("1001"), 1000042, QString(), QString(),
                                      QString()));
  // Kept as a measure for the next text: one line in the same control has to ask for less height
  // than these three.
  const int three = measure.RequestedHeight();
  // The number comes padded to ten places, as a record key holds it, although the text was saved
  // under a plain "7". Both have to lead to the same text.
  ASSERT_TRUE(measure.LoadElementText(Pxn.get(), Ptx.get(), 'M', QStringLiteral("1001"), 1000043,
                                      QStringLiteral("         7"), QStringLiteral("1"), QStringLiteral("01")));
  EXPECT_EQ(measure.toPlainText(), QStringLiteral("Positionstext"));
  EXPECT_LT(measure.RequestedHeight(), three);
  // Number 8 was never stored, so the load fails and the control must not keep the text of number
  // 7.
  EXPECT_FALSE(measure.LoadElementText(Pxn.get(), Ptx.get(), 'M', QStringLiteral("1001"), 1000044, QStringLiteral("8"),
                                       QStringLiteral("1"), QStringLiteral("01")));
  EXPECT_TRUE(measure.toPlainText().isEmpty());
}

TEST_F(BandTexts, ThePaginationMeasuresATextAsTheEditorShowsIt) {
  TZRRichEdit writer;
  writer.setPlainText(QStringLiteral("Vortext\nzweite Zeile\ndritte Zeile"));
  ASSERT_TRUE(writer.SaveToRTFTable(Pxn.get(), 'V', QStringLiteral("1001"), QStringLiteral("1000042"), QString(),
                                    QString()));
  TZRRichEdit shown;
  // The same width as the measurer below. Wrapping depends on it, so the heights can only be
  // compared at equal width.
  shown.resize(400, 30);
  ASSERT_TRUE(shown.LoadElementText(Pxn.get(), Ptx.get(), 'V', QStringLiteral("1001"), 1000042, QString(), QString(),
                                    QString()));

  TRichEditMeasurer measurer(400);
  TElementTextMeasurer& m = measurer;
  EXPECT_EQ(m.EditWidth(), 400);
  // The 0 after the record position keeps the measurer's own width of 400; the next check passes
  // 60 instead.
  EXPECT_EQ(m.MeasureText('V', QStringLiteral("1001"), QString(), QString(), QString(), 1000042, 0, Pxn.get(), Ptx.get()),
            shown.RequestedHeight());
  // A narrower edit wraps the same text onto more lines.
  EXPECT_GE(m.MeasureText('V', QStringLiteral("1001"), QString(), QString(), QString(), 1000042, 60, Pxn.get(),
                          Ptx.get()),
            shown.RequestedHeight());
  // Nothing stored, or no text files open: the band's own height counts.
  EXPECT_EQ(m.MeasureText('P', QStringLiteral("1001"), QStringLiteral("9"), QStringLiteral("1"), QStringLiteral("01"),
                          1000099, 0, Pxn.get(), Ptx.get()),
            0);
  // The text does exist, but without tables it cannot be read. The answer has to be 0 and not the
  // height of the text measured before.
  EXPECT_EQ(m.MeasureText('V', QStringLiteral("1001"), QString(), QString(), QString(), 1000042, 0, nullptr, nullptr), 0);

  // A plain text (the lines form, as the demo's texts are stored) measures in the font of the
  // band's text, the company's fixed text size among it, not in the edit's own font.
  TZRRichEdit plain;
  plain.setPlainText(QStringLiteral("Sehr geehrter Herr Mustermann,\nfür die Jahreswartung berechnen wir:"));
  ASSERT_TRUE(plain.SaveToLineTable(false, Ptx.get(), QStringLiteral("1001"), QStringLiteral("1000045"), QString(),
                                    QString(), 'V'));
  // Measures the same stored text each time, so only the font of the measurer passed in can change
  // the result.
  auto measure = [&](TElementTextMeasurer& with) {
    return with.MeasureText('V', QStringLiteral("1001"), QStringLiteral("1000045"), QString(), QString(), 1000045, 0,
                            Pxn.get(), Ptx.get());
  };
  // Both settings are global, so they are saved here and put back as soon as the font is built.
  // The checks between do not return early, and the finished font keeps its size afterwards.
  const bool savedNoZoom = BTRVI::LTnoZoom;
  const int savedSize = BTRVI::LTInitSize;
  BTRVI::LTnoZoom = true;
  BTRVI::LTInitSize = 20;
  PosBandForm::TFieldPlace place;
  // The field's own size of 15 pixels must lose against the fixed text size of 20 points.
  place.Font.setPixelSize(15);
  const QFont font = PosBandForm::TextFont(place);
  BTRVI::LTnoZoom = savedNoZoom;
  BTRVI::LTInitSize = savedSize;
  EXPECT_EQ(font.pointSize(), 20);
  TZRRichEdit large;
  large.setFont(font);
  large.resize(400, 30);
  ASSERT_TRUE(large.LoadElementText(Pxn.get(), Ptx.get(), 'V', QStringLiteral("1001"), 1000045,
                                    QStringLiteral("1000045"), QString(), QString()));
  TRichEditMeasurer ownFont(400);
  const int own = measure(ownFont);
  ASSERT_GT(own, 0);
  // The font has to make a visible difference to begin with; if both heights were equal, the loop
  // below would pass without proving anything.
  ASSERT_GT(large.RequestedHeight(), own);
  // The font may arrive before or after the first measurement. The second order catches a measurer
  // that keeps using the font of its first text.
  for (bool before : {true, false}) {
    SCOPED_TRACE(before ? "font set before the first text" : "font set after a text");
    TRichEditMeasurer inFont(400);
    if (before) inFont.SetFont(font);
    else measure(inFont);
    if (!before) inFont.SetFont(font);
    EXPECT_EQ(measure(inFont), large.RequestedHeight());
  }
}

TEST_F(BandTexts, ContextMenuEntriesFollowTheControlsSettings) {
  QTemporaryDir texts;
  ASSERT_TRUE(texts.isValid());
  // The folder for text files is global; it is pointed at a temporary one for this test and put
  // back at the end.
  const QString saved5 = BTRVI::Pfad[5];
  BTRVI::Pfad[5] = texts.path() + QLatin1Char('/');
  ASSERT_TRUE(QDir(texts.path()).mkdir(QStringLiteral("sub")));
  TOpenDocument::SetDocAnsprechpartner(QString());

  TZRRichEdit edit;
  edit.Short = true;
  std::unique_ptr<QMenu> menu(edit.CreateContextMenu(nullptr));
  // Compares the complete list, so an extra entry in the short menu fails the test just like a
  // missing one.
  EXPECT_EQ(ActionTexts(menu.get()),
            (QStringList{QStringLiteral("Ausschneiden"), QStringLiteral("Kopieren"), QStringLiteral("Einfügen"),
                         QStringLiteral("Datum einfügen")}));

  // The entries are decided when the menu is created, so a changed setting shows only in a newly
  // created one.
  edit.Short = false;
  menu.reset(edit.CreateContextMenu(nullptr));
  EXPECT_TRUE(ActionTexts(menu.get()).contains(QStringLiteral("Holen Textdatei")));
  EXPECT_TRUE(ActionTexts(menu.get()).contains(QStringLiteral("Mische Textdatei")));
  EXPECT_TRUE(ActionTexts(menu.get()).contains(QStringLiteral("Speichern Textdatei")));
  // This entry needs a long text table, which is set on the next line.
  EXPECT_FALSE(ActionTexts(menu.get()).contains(QStringLiteral("Auflösen")));
  edit.SetLongTextTable(Dtx.get());
  TOpenDocument::SetDocAnsprechpartner(QStringLiteral("Frau Berger"));
  QFile dos(texts.path() + QStringLiteral("/4711.TX2"));
  ASSERT_TRUE(dos.open(QIODevice::WriteOnly));
  dos.write("Schlusstext K\x94ln\r\n");  // OEM ö
  dos.close();
  edit.KommNr = QStringLiteral("4711");
  // The text kind decides the file extension: "A" looks for .TX2 and "V" for .TX1. Together with
  // the project number this gives 4711.TX2.
  edit.TextTyp = QLatin1Char('A');
  menu.reset(edit.CreateContextMenu(nullptr));
  const QStringList entries = ActionTexts(menu.get());
  EXPECT_TRUE(entries.contains(QStringLiteral("Auflösen")));
  EXPECT_TRUE(entries.contains(QStringLiteral("Ansprechp. \"Frau Berger\" einfügen")));
  ASSERT_TRUE(entries.contains(QStringLiteral("4711.TX2")));
  for (QAction* a : menu->actions())
    if (a->text() == QStringLiteral("4711.TX2")) {
      EXPECT_EQ(a->statusTip(), QStringLiteral("Lade DOS-Abschlusstext: 4711.TX2"));
      a->trigger();
    }
  // The OEM byte has become an "ö" again, and the line end at the close of the file leaves no
  // empty last line.
  EXPECT_EQ(edit.toPlainText(), QStringLiteral("Schlusstext Köln"));
  // The pre-text kind looks for .TX1, which is not there.
  edit.TextTyp = QLatin1Char('V');
  EXPECT_TRUE(edit.DosTextFile().isEmpty());
  // A project number that climbs out of the folder stays in it.
  edit.TextTyp = QLatin1Char('A');
  edit.KommNr = QStringLiteral("../x");
  QFile outside(QFileInfo(texts.path()).dir().filePath(QStringLiteral("x.TX2")));
  // The file outside is created only if none of that name exists, and only then removed again, so
  // a file that was already there is not touched.
  const bool madeOutside = !outside.exists() && outside.open(QIODevice::WriteOnly);
  if (madeOutside) outside.close();
  // No file with the adapted name exists in the folder yet, so the answer has to be empty even
  // though x.TX2 lies one level up.
  EXPECT_TRUE(edit.DosTextFile().isEmpty());
  // The slash of "../x" becomes an underscore, so the name looked for is .._x.TX2 within the
  // folder.
  QFile inside(texts.path() + QStringLiteral("/.._x.TX2"));
  ASSERT_TRUE(inside.open(QIODevice::WriteOnly));
  inside.close();
  EXPECT_TRUE(edit.DosTextFile().startsWith(texts.path() + QLatin1Char('/'))) << edit.DosTextFile().toStdString();
  if (madeOutside) outside.remove();
  TOpenDocument::SetDocAnsprechpartner(QString());
  BTRVI::Pfad[5] = saved5;
}

TEST_F(BandTexts, PlainFilesAreWrittenInOemWithoutChangingTheText) {
  TZRRichEdit edit;
  edit.setPlainText(QStringLiteral("Größe € 5"));
  const QString file = FDir.path() + QStringLiteral("/text.TXT");
  ASSERT_TRUE(edit.SaveFile(file));
  // Writing converts a copy; the control still has to show its own characters afterwards, the euro
  // sign among them.
  EXPECT_EQ(edit.toPlainText(), QStringLiteral("Größe € 5"));
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // Five bytes cover "Größe", one byte per character in OEM. The literal is split before the "e",
  // because it is a hex digit and would otherwise be read as part of \xe1.
  EXPECT_EQ(f.readAll().left(5), QByteArray("Gr\x94\xe1" "e"));
  TZRRichEdit back;
  ASSERT_TRUE(back.LoadFile(file));
  // Compares only the beginning, so the test says nothing about how the euro sign comes back.
  EXPECT_TRUE(back.toPlainText().startsWith(QStringLiteral("Größe")));
  // Without an extension the file is a rich text.
  ASSERT_TRUE(edit.SaveFile(FDir.path() + QStringLiteral("/brief")));
  EXPECT_TRUE(QFile::exists(FDir.path() + QStringLiteral("/brief.RTF")));
}

// A line "#number" stands for the long text of that article. 4711 has a record and is replaced by
// its first line, whereas 0815 has none and must stay as typed, so the user can see which
// reference was not found.
TEST_F(BandTexts, ResolveLongTextsReplacesArticleReferences) {
  Dtx->ClearBuffer();
  Dtx->SetFieldValue(QStringLiteral("kennung"), QStringLiteral("D"));
  Dtx->SetFieldValue(QStringLiteral("Pos_konto"), QStringLiteral("4711"));
  Dtx->SetFieldValue(QStringLiteral("Naechst"), QStringLiteral("1"));
  Dtx->SetFieldValue(QStringLiteral("Line1"), QStringLiteral("Heizkessel"));
  ASSERT_EQ(Dtx->Insert(), 0);
  TZRRichEdit edit;
  edit.SetLongTextTable(Dtx.get());
  edit.setPlainText(QStringLiteral("#4711\n#0815"));
  edit.ResolveLongTexts();
  EXPECT_EQ(edit.toPlainText(), QStringLiteral("Heizkessel\n#0815"));
  // Replacing references counts as an edit, so the new text is not lost when the band asks whether
  // anything changed.
  EXPECT_TRUE(edit.TextChanged);
}

}  // namespace
