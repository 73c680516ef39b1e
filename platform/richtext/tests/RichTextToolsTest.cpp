/*
 * Checks the tools built on the RTF reader and writer: plain text, search and replace, merge
 * fields, font-size scaling, height measurement and copying between documents. A typical test
 * reads a short RTF string or a fixture into a QTextDocument, calls one tool and compares text,
 * counts or formats. Scaling works on the RTF bytes themselves, so its table compares byte
 * strings, and only its last step reads a scaled letter back. Tests share no state and may run in
 * any order.
 */
#include "RichTextTools.h"
#include "RtfReader.h"
#include "RtfWriter.h"
#include "TestSupport.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <gtest/gtest.h>

using namespace richtext;
using namespace richtext::test;

namespace {

QTextCharFormat FormatAt(const QTextDocument& doc, const QString& needle) {
  const QTextCursor hit = doc.find(needle, 0, QTextDocument::FindCaseSensitively);
  if (hit.isNull()) return QTextCharFormat();
  QTextCursor c(const_cast<QTextDocument*>(&doc));
  // A cursor's charFormat() describes the character before it, so the position must lie one behind
  // the start of the hit; at the start itself it would usually report the preceding run.
  c.setPosition(hit.selectionStart() + 1);
  return c.charFormat();
}

}  // namespace

TEST(RichTextTools, PlainTextOfRtf) {
  // The picture leaves nothing in the text. Of the two closing \par marks the last only ends the
  // text, while the one before it leaves an empty paragraph, hence the single trailing newline.
  EXPECT_EQ(RtfToPlainText("{\\rtf1 a\\line b\\par c{\\pict\\pngblip 00}\\par\\par}"), "a\nb\nc\n");
  EXPECT_EQ(RtfToPlainText("{\\rtf1 Tabelle\\cell Zelle\\cell\\row}"), "Tabelle\nZelle");
  EXPECT_EQ(RtfToPlainText("kein RTF"), "kein RTF");
  EXPECT_EQ(RtfToPlainText(LoadFixture("wordpad.rtf")),
            QString::fromUtf8("Wartungsvertrag\nSehr geehrte Damen und Herren,\n"
                              "wir bestätigen Ihnen die Wartung Ihrer Heizungsanlage zum Preis von 120,00 €.\n"
                              "Rot und Blau, markiert, gestrichen, m2 und H2O.\nKessel prüfen\nBrenner reinigen\n"
                              "Erster Schritt\nZweiter Schritt\nMit freundlichen Grüßen\nIhr Kundendienst\n"
                              "Position\tMenge\t12,50\nEin Blocksatz mit {geschweiften} Klammern und einem \\ Rückstrich."));
}

TEST(RichTextTools, ReplaceKeepsTheFormattingOfTheReplacedText) {
  struct Case {
    const char* rtf;
    const char* search;
    const char* replacement;
    int count;
    const char* expectedUtf8;
  };
  const Case cases[] = {
      {"{\\rtf1 Hallo \\b Welt\\b0 !}", "welt", "Erde", 1, "Hallo Erde!"},
      {"{\\rtf1 x{\\b\\cf1 \\'abPro}{\\i Konto\\'bb} y}", "\\u00abprokonto\\u00bb", "4711", 1, "x4711 y"},
      {"{\\rtf1 aXa}", "a", "aa", 2, "aaXaa"},  // the inserted text is not searched again
      {"{\\rtf1 \\'abX\\'bb und \\'abx\\'bb}", "\\u00abx\\u00bb", "", 2, " und "},
      {"{\\rtf1 nichts da}", "fehlt", "x", 0, "nichts da"},
      {"{\\rtf1 leer}", "", "x", 0, "leer"},
      {"{\\rtf1 ab\\par cd}", "bc", "x", 0, "ab\ncd"},  // no hit across a paragraph mark
  };
  for (const Case& c : cases) {
    const QString search = QString::fromUtf8(c.search).replace("\\u00ab", QString(QChar(0xAB))).replace("\\u00bb", QString(QChar(0xBB)));
    QTextDocument doc;
    TRtfReader::Read(c.rtf, &doc);
    EXPECT_EQ(ReplaceInDocument(&doc, search, QString::fromUtf8(c.replacement)), c.count) << c.rtf;
    EXPECT_EQ(doc.toPlainText(), QString::fromUtf8(c.expectedUtf8)) << c.rtf;
  }

  // The replacement of a field that spans runs takes the format of its first character.
  QTextDocument doc;
  TRtfReader::Read("{\\rtf1{\\colortbl;\\red255\\green0\\blue0;} x{\\b\\cf1 \\'abPro}{\\i Konto\\'bb} y}", &doc);
  ReplaceInDocument(&doc, QString::fromUtf8("«ProKonto»"), "4711");
  const QTextCharFormat f = FormatAt(doc, "4711");
  EXPECT_EQ(f.fontWeight(), QFont::Bold);
  EXPECT_EQ(f.foreground().color(), QColor(255, 0, 0));
  EXPECT_FALSE(f.fontItalic());
  QTextCursor end(&doc);
  // The cursor stands right behind the last digit: in "x4711 y" the hit is at 1, so position 5
  // reports the format of the final "1".
  end.setPosition(doc.toPlainText().indexOf("4711") + 4);
  EXPECT_EQ(end.charFormat().fontWeight(), QFont::Bold);  // all of it, not just the first letter
  EXPECT_EQ(FormatAt(doc, " y").fontWeight(), QFont::Normal);
}

TEST(RichTextTools, ReplaceInRtfWritesTheTextBack) {
  // No outcome gives -1, so the check below also proves that the count was written.
  int count = -1;
  const QByteArray out = ReplaceInRtf(LoadFixture("merge.rtf"), QString::fromUtf8("«betreibername1»"), "Stadtwerke", &count);
  EXPECT_EQ(count, 1);
  QTextDocument doc;
  ASSERT_TRUE(TRtfReader::Read(out, &doc));
  EXPECT_TRUE(doc.toPlainText().startsWith("Betreiber: Stadtwerke\n"));
  EXPECT_EQ(FamilyOf(FormatAt(doc, "Stadtwerke"), doc), "Arial");
  EXPECT_EQ(FormatAt(doc, "Stadtwerke").fontPointSize(), 10);

  // Reset for the same reason: a search without a hit must still store 0.
  count = -1;
  ReplaceInRtf("{\\rtf1 x}", "y", "z", &count);
  EXPECT_EQ(count, 0);
}

TEST(RichTextTools, MergeFieldsInText) {
  struct Case {
    const char* textUtf8;
    QList<TMergeField> fields;
  };
  // Position and length include both guillemets: in "«A» und «Bb»" the second field starts at 8
  // and is 4 long. A second opening mark restarts the field, an empty name is no field, and
  // neither a newline nor U+2028 may lie inside one.
  const Case cases[] = {
      {"«A» und «Bb»", {{"A", 0, 3}, {"Bb", 8, 4}}},
      {"««A»", {{"A", 1, 3}}},
      {"«» «B", {}},
      {"«A\nB» «C\u2028D»", {}},
      {"«A»»", {{"A", 0, 3}}},
      {"x«Pro Konto»", {{"Pro Konto", 1, 11}}},
  };
  for (const Case& c : cases) EXPECT_EQ(ScanMergeFields(QString::fromUtf8(c.textUtf8)), c.fields) << c.textUtf8;
}

TEST(RichTextTools, MergeFieldsOfAnRtfLetter) {
  // Guillemets as \'ab/\'bb and as \u171/\u187, names split over formatting runs.
  QStringList names;
  for (const TMergeField& f : ScanRtfMergeFields(LoadFixture("merge.rtf"))) names << f.Name;
  EXPECT_EQ(names, QStringList({"Betreibername1", "StoOrt", "Termin", "vereinbarteZeit", "AnlAnlagenType", "ProKonto"}));

  QTextDocument doc;
  TRtfReader::Read(LoadFixture("word.rtf"), &doc);
  const QList<TMergeField> fields = ScanMergeFields(&doc);
  ASSERT_EQ(fields.size(), 2);
  QTextCursor c(&doc);
  // Field positions are document positions, so they can go straight into a cursor, and the
  // selection then covers the guillemets too.
  c.setPosition(fields.at(1).Position);
  c.setPosition(fields.at(1).Position + fields.at(1).Length, QTextCursor::KeepAnchor);
  EXPECT_EQ(c.selectedText(), QString::fromUtf8("«StoOrt»"));
}

TEST(RichTextTools, ScalesEveryFontSize) {
  struct Case {
    const char* rtf;
    int zoom, base, offset;
    const char* expected;
  };
  // The expected values follow (size + 2) × zoom / base − offset; the 2 is added even when the
  // offset is 0, so \fs100 at double zoom gives 102 × 2 = 204. Results stay within 1 and 3276.
  // Escaped backslashes, negative or missing numbers, longer control words and the raw bytes after
  // \bin are left as they are.
  const Case cases[] = {
      {"\\fs20 x", 250, 250, 2, "\\fs20 x"},        // the position band at its base zoom
      {"\\fs20 x", 375, 250, 2, "\\fs31 x"},        // 22 × 1.5 − 2
      {"\\fs21\\fs23", 375, 250, 0, "\\fs34\\fs38"},  // 34.5 and 37.5: halves to the even neighbour
      {"\\fs100", 500, 250, 0, "\\fs204"},          // the whole number, not two digits
      {"\\fs8", 125, 250, 2, "\\fs3"},
      {"\\fs20", 500, 0, 2, "\\fs42"},              // base 0 counts as 250
      {"\\fs16", 12, 9, 0, "\\fs24"},               // the form designer's base
      {"\\fs3000", 2500, 250, 0, "\\fs3276"},
      {"\\fs10", 0, 250, 0, "\\fs1"},
      {"\\\\fs20 \\fsx \\fs-4 \\pnfs20 \\'fs", 500, 250, 0, "\\\\fs20 \\fsx \\fs-4 \\pnfs20 \\'fs"},
      {"\\bin3 \\fs2\\fs20", 500, 250, 0, "\\bin3 \\fs2\\fs44"},
      {"{\\rtf1\\fs24 a{\\fs32 b}}", 500, 250, 0, "{\\rtf1\\fs52 a{\\fs68 b}}"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ScaleRtfFontSizes(c.rtf, c.zoom, c.base, c.offset), QByteArray(c.expected)) << c.rtf;

  QTextDocument doc;
  TRtfReader::Read(ScaleRtfFontSizes(LoadFixture("wordpad.rtf"), 500, 250, 2), &doc);
  // \fs counts half points, so 58 is 29 pt.
  EXPECT_EQ(FormatAt(doc, "Wartungsvertrag").fontPointSize(), 29);  // (28 + 2) × 2 − 2 = 58
  EXPECT_EQ(FormatAt(doc, "Sehr").fontPointSize(), 21);  // (20 + 2) × 2 − 2 = 42
}

TEST(RichTextTools, TextHeightCountsEveryLine) {
  // 10 pt is 13 pixels, 20 pt 27, 12 pt 16; each line adds 3, the text 5.
  EXPECT_EQ(RtfTextHeight("{\\rtf1\\fs20 a\\par b\\par}", 0), 2 * 16 + 5);
  // The tallest run sets the height of its line: 27 + 3 for the first, 13 + 3 for the second.
  EXPECT_EQ(RtfTextHeight("{\\rtf1\\fs20 a {\\fs40 B}\\par c}", 0), 30 + 16 + 5);
  EXPECT_EQ(RtfTextHeight("{\\rtf1\\fs20 a\\par\\fs40\\par b}", 0), 16 + 30 + 30 + 5);
  EXPECT_EQ(RtfTextHeight("{\\rtf1\\fs20 a\\line b}", 0), 2 * 16 + 5);
  EXPECT_EQ(RtfTextHeight("{\\rtf1}", 0), 19 + 5);

  QByteArray words = "{\\rtf1\\fs20 ";
  for (int i = 0; i < 40; ++i) words += "Wort ";
  words += "}";
  // Width 0 means no wrapping, so forty words still make one line.
  EXPECT_EQ(RtfTextHeight(words, 0), 16 + 5);
  const int wrapped = RtfTextHeight(words, 100);
  EXPECT_GT(wrapped, 3 * 16 + 5);
  // Without the fixed 5, the height must be a whole number of 16-pixel lines, whatever the font's
  // widths make the wrapping.
  EXPECT_EQ((wrapped - 5) % 16, 0);
  EXPECT_LT(RtfTextHeight(words, 400), wrapped);
}

TEST(RichTextTools, CopyRichTextInsertsIntoTheTargetSelection) {
  QTextDocument source;
  TRtfReader::Read("{\\rtf1 Hallo {\\b Welt}}", &source);
  QTextDocument target;
  target.setPlainText("Ziel: X!");

  QTextCursor from(&source);
  // Positions 6 to 10 cover "Welt" in the source; 6 to 7 cover the "X" in the target, which the
  // copy replaces.
  from.setPosition(6);
  from.setPosition(10, QTextCursor::KeepAnchor);
  QTextCursor to(&target);
  to.setPosition(6);
  to.setPosition(7, QTextCursor::KeepAnchor);
  CopyRichText(from, to);
  EXPECT_EQ(target.toPlainText(), "Ziel: Welt!");
  EXPECT_EQ(FormatAt(target, "Welt").fontWeight(), QFont::Bold);

  // Without a selection the whole source is copied.
  QTextCursor all(&source);
  QTextCursor end(&target);
  end.movePosition(QTextCursor::End);
  CopyRichText(all, end);
  EXPECT_EQ(target.toPlainText(), "Ziel: Welt!Hallo Welt");

  // An empty source changes nothing.
  QTextDocument empty;
  CopyRichText(QTextCursor(&empty), end);
  EXPECT_EQ(target.toPlainText(), "Ziel: Welt!Hallo Welt");
}
