/*
 * Checks what the RTF reader makes of its input: blocks, character and paragraph formats, lists,
 * pictures and decoded characters. Whole letters come from fixtures, while single rules are
 * covered by tables of short RTF strings. The helpers below look up a piece of text in the
 * finished document and return its format or block, so a test names the words it means instead of
 * counting positions. The last tests feed broken and random input, where the reader has to come
 * back with a usable document.
 */
#include "RtfReader.h"
#include "TestSupport.h"

#include <QImage>
#include <QRandomGenerator>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextList>

#include <gtest/gtest.h>

using namespace richtext;
using namespace richtext::test;

namespace {

// One string per paragraph. A \line break does not start a new block, so it shows up inside a
// string as U+2028.
QStringList BlockTexts(const QTextDocument& doc) {
  QStringList texts;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) texts << b.text();
  return texts;
}

// The character format of the first occurrence of Needle.
QTextCharFormat FormatOf(const QTextDocument& doc, const QString& needle) {
  const QTextCursor hit = doc.find(needle, 0, QTextDocument::FindCaseSensitively);
  if (hit.isNull()) return QTextCharFormat();
  QTextCursor c(const_cast<QTextDocument*>(&doc));
  // One behind the start, because charFormat() reports the character before the cursor. Only the
  // first character of the needle is therefore examined.
  c.setPosition(hit.selectionStart() + 1);
  return c.charFormat();
}

// When the needle is not found, the null cursor yields an invalid block, which has no list and
// only default formats.
QTextBlock BlockWith(const QTextDocument& doc, const QString& needle) {
  return doc.find(needle, 0, QTextDocument::FindCaseSensitively).block();
}

QString Text(const QByteArray& rtf) {
  QTextDocument doc;
  TRtfReader::Read(rtf, &doc);
  // toRawText() keeps U+2028 and non-breaking spaces, which toPlainText() would turn into newlines
  // and ordinary spaces. Only the paragraph separators are replaced, so the tests can tell \line
  // from \par.
  return doc.toRawText().replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
}

// 1440 twips make an inch and 96 pixels do as well, which gives 15 twips per pixel.
double Px(int twips) { return twips / 15.0; }

}  // namespace

TEST(RtfReader, ReadsWordPadLetter) {
  const QByteArray rtf = LoadFixture("wordpad.rtf");
  ASSERT_FALSE(rtf.isEmpty());
  QTextDocument doc;
  EXPECT_TRUE(TRtfReader::Read(rtf, &doc));

  const QStringList expected = {
      "Wartungsvertrag",
      "Sehr geehrte Damen und Herren,",
      QString::fromUtf8("wir bestätigen Ihnen die Wartung Ihrer Heizungsanlage zum Preis von 120,00 €."),
      "Rot und Blau, markiert, gestrichen, m2 und H2O.",
      QString::fromUtf8("Kessel prüfen"),
      "Brenner reinigen",
      "Erster Schritt",
      "Zweiter Schritt",
      QString::fromUtf8("Mit freundlichen Grüßen\u2028Ihr Kundendienst"),
      "Position\tMenge\t12,50",
      "Ein Blocksatz mit {geschweiften} Klammern und einem \\ R\u00fcckstrich.",
  };
  EXPECT_EQ(BlockTexts(doc), expected);

  const QTextCharFormat title = FormatOf(doc, "Wartungsvertrag");
  EXPECT_EQ(title.fontWeight(), QFont::Bold);
  EXPECT_EQ(title.fontPointSize(), 14);
  EXPECT_EQ(FamilyOf(title, doc), "Arial");
  // The mask drops the vertical alignment bits, so that only the horizontal part is compared.
  EXPECT_EQ(BlockWith(doc, "Wartungsvertrag").blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
  EXPECT_DOUBLE_EQ(BlockWith(doc, "Wartungsvertrag").blockFormat().bottomMargin(), 200 / 15.0);

  EXPECT_EQ(FormatOf(doc, "Sehr").fontWeight(), QFont::Normal);
  EXPECT_EQ(FormatOf(doc, "Sehr").fontPointSize(), 10);
  EXPECT_TRUE(FormatOf(doc, "Wartung ").fontItalic());
  EXPECT_FALSE(FormatOf(doc, " Ihrer").fontItalic());
  EXPECT_TRUE(FormatOf(doc, "Heizungsanlage").fontUnderline());
  EXPECT_FALSE(FormatOf(doc, " zum").fontUnderline());
  EXPECT_EQ(FormatOf(doc, "Rot").foreground().color(), QColor(255, 0, 0));
  EXPECT_EQ(FormatOf(doc, "Blau").foreground().color(), QColor(0, 0, 255));
  // No brush means that no colour was set at all, which differs from text explicitly set to black.
  EXPECT_EQ(FormatOf(doc, " und").foreground().style(), Qt::NoBrush);
  EXPECT_EQ(FormatOf(doc, "markiert").background().color(), QColor(255, 255, 0));
  EXPECT_TRUE(FormatOf(doc, "gestrichen").fontStrikeOut());
  // The needle starts at the raised 2 of "m2", since its first character is the one that counts;
  // "2O" picks the lowered digit of "H2O" in the same way.
  EXPECT_EQ(FormatOf(doc, "2 und").verticalAlignment(), QTextCharFormat::AlignSuperScript);
  EXPECT_EQ(FormatOf(doc, "2O").verticalAlignment(), QTextCharFormat::AlignSubScript);

  // Bullets and numbers as a rich edit writes them: one list each, the marker not in the text.
  QTextList* bullets = BlockWith(doc, "Kessel").textList();
  ASSERT_NE(bullets, nullptr);
  EXPECT_EQ(bullets->format().style(), QTextListFormat::ListDisc);
  // The same list object, not merely an equal style: both paragraphs must be items of one list, or
  // numbered paragraphs would each start again at the first number.
  EXPECT_EQ(BlockWith(doc, "Brenner").textList(), bullets);
  QTextList* numbers = BlockWith(doc, "Erster").textList();
  ASSERT_NE(numbers, nullptr);
  EXPECT_NE(numbers, bullets);
  EXPECT_EQ(numbers->format().style(), QTextListFormat::ListDecimal);
  EXPECT_EQ(numbers->count(), 2);
  EXPECT_EQ(BlockWith(doc, "Mit freundlichen").textList(), nullptr);

  const QTextBlock closing = BlockWith(doc, "Mit freundlichen");
  EXPECT_EQ(closing.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
  EXPECT_EQ(FamilyOf(FormatOf(doc, "Mit freundlichen"), doc), "Times New Roman");
  EXPECT_EQ(FormatOf(doc, "Mit freundlichen").fontPointSize(), 12);

  const QTextBlockFormat tabs = BlockWith(doc, "Position").blockFormat();
  EXPECT_DOUBLE_EQ(tabs.leftMargin(), 567 / 15.0);
  EXPECT_DOUBLE_EQ(tabs.rightMargin(), 283 / 15.0);
  // A negative indent makes a hanging first line: it starts at 567 − 283 = 284 twips, while the
  // following lines start at 567.
  EXPECT_DOUBLE_EQ(tabs.textIndent(), -283 / 15.0);
  EXPECT_DOUBLE_EQ(tabs.topMargin(), 120 / 15.0);
  ASSERT_EQ(tabs.tabPositions().size(), 2);
  EXPECT_DOUBLE_EQ(tabs.tabPositions().at(0).position, 1134 / 15.0);
  EXPECT_EQ(tabs.tabPositions().at(0).type, QTextOption::LeftTab);
  EXPECT_DOUBLE_EQ(tabs.tabPositions().at(1).position, 8505 / 15.0);
  EXPECT_EQ(tabs.tabPositions().at(1).type, QTextOption::RightTab);
  EXPECT_EQ(BlockWith(doc, "Blocksatz").blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignJustify);
}

TEST(RtfReader, ReadsWordDocumentAndSkipsItsTables) {
  const QByteArray rtf = LoadFixture("word.rtf");
  ASSERT_FALSE(rtf.isEmpty());
  QTextDocument doc;
  ASSERT_TRUE(TRtfReader::Read(rtf, &doc));

  // Each table cell becomes a paragraph of its own, from "Artikel" to the price, and the picture
  // is a paragraph holding only the object character U+FFFC.
  const QStringList expected = {
      "Angebot Nr. 4711",
      QString::fromUtf8("Sehr geehrter Herr Müller,"),
      QString::fromUtf8("für Ihre Anlage «AnlBez1» am Standort «StoOrt» bieten wir an:"),
      "Wartung",
      "Ersatzteile",
      "Verweis",
      "Artikel",
      "Preis",
      "Kessel",
      QString::fromUtf8("1.234,50 €"),
      QString(QChar(0xFFFC)),
      QString::fromUtf8("Cena: źąć"),
      QString::fromUtf8("Mit freundlichen Grüßen"),
  };
  EXPECT_EQ(BlockTexts(doc), expected);
  // Style sheet, list table, document info, header, field instruction and the fallback
  // picture leave nothing in the text.
  const QString all = doc.toPlainText();
  for (const char* absent : {"Normal", "Default Paragraph", "Kundendienst", "Kopfzeile", "HYPERLINK", "panose"})
    EXPECT_FALSE(all.contains(QLatin1String(absent))) << absent;

  EXPECT_EQ(FormatOf(doc, "Angebot").fontWeight(), QFont::Bold);
  EXPECT_EQ(FormatOf(doc, "Angebot").fontPointSize(), 16);
  EXPECT_EQ(FamilyOf(FormatOf(doc, "Angebot"), doc), "Arial");
  EXPECT_EQ(FormatOf(doc, "AnlBez1").fontWeight(), QFont::Bold);
  EXPECT_EQ(FormatOf(doc, "am Standort").fontWeight(), QFont::Normal);
  EXPECT_TRUE(FormatOf(doc, "Verweis").fontUnderline());
  EXPECT_EQ(FormatOf(doc, "Verweis").foreground().color(), QColor(0, 0, 255));
  // The family is expected just as the font table names it, with the "CE" suffix still there.
  EXPECT_EQ(FamilyOf(FormatOf(doc, "Cena"), doc), "Arial CE");

  QTextList* list = BlockWith(doc, "Wartung").textList();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->format().style(), QTextListFormat::ListDisc);
  EXPECT_EQ(BlockWith(doc, "Ersatzteile").textList(), list);
  EXPECT_EQ(BlockWith(doc, "Verweis").textList(), nullptr);

  // The PNG of \shppict is taken, not the metafile of \nonshppict.
  const QTextBlock picture = BlockWith(doc, QString(QChar(0xFFFC)));
  // The picture stands alone in its block, so the first fragment is the image.
  const QTextCharFormat pf = picture.begin().fragment().charFormat();
  ASSERT_TRUE(pf.isImageFormat());
  EXPECT_DOUBLE_EQ(pf.toImageFormat().width(), 4);
  EXPECT_DOUBLE_EQ(pf.toImageFormat().height(), 3);
  const QVariant data = doc.resource(QTextDocument::ImageResource, QUrl(pf.toImageFormat().name()));
  // The resource holds the encoded file, not decoded pixels, so it begins with the PNG signature.
  EXPECT_TRUE(data.toByteArray().startsWith("\x89PNG"));
}

TEST(RtfReader, DecodesCodePagesAndUnicode) {
  struct Case {
    const char* rtf;
    const char* expectedUtf8;
  };
  const Case cases[] = {
      {"{\\rtf1\\ansi\\ansicpg1252 \\'e4\\'f6\\'fc\\'df\\'80\\'84\\'93\\'ab\\'bb}", "äöüß€„“«»"},
      {"{\\rtf1 \\'e4}", "ä"},  // no code page named: 1252
      {"{\\rtf1\\pc \\'84\\'94\\'81\\'e1\\'8e\\'9b}", "äöüßÄ¢"},
      {"{\\rtf1\\ansi\\ansicpg437 \\'84\\'94\\'81\\'e1\\'8e\\'9b}", "äöüßÄ¢"},
      {"{\\rtf1\\pca \\'84\\'94\\'81\\'e1\\'8e\\'9b}", "äöüßÄø"},
      {"{\\rtf1\\ansi\\ansicpg850 \\'84\\'94\\'81\\'e1\\'8e\\'9b}", "äöüßÄø"},
      {"{\\rtf1\\ansi\\ansicpg437 Gr\x81\xe1""e}", "Grüße"},  // raw 8-bit bytes in the text
      {"{\\rtf1\\ansi\\ansicpg1250 \\'9f\\'b9}", "źą"},
      {"{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset204 Arial Cyr;}}\\f1\\'c0\\'e1\\f0\\'c0}", "АбÀ"},
      {"{\\rtf1\\ansi\\u8364?\\u-3913?}", "€\xef\x82\xb7"},
      {"{\\rtf1\\ansi\\u8364\\'80 A}", "€ A"},
      {"{\\rtf1\\ansi\\uc2\\u8364\\'80\\'80x}", "€x"},
      {"{\\rtf1\\ansi\\uc0\\u8364 x}", "€x"},
      {"{\\rtf1\\ansi{\\uc2\\u937??}\\u937?x}", "ΩΩx"},  // \uc is local to its group
      {"{\\rtf1\\ansi\\u-10179?\\u-8704?}", "\xf0\x9f\x98\x80"},
      {"{\\rtf1 a\\~b\\_c\\-d\\emdash\\endash\\bullet\\lquote\\rquote\\ldblquote\\rdblquote}",
       "a\xc2\xa0" "b\xe2\x80\x91" "c\xc2\xad" "d—–•‘’“”"},
      {"{\\rtf1 x\\'0dy\\u13?z\\tab}", "xyz\t"},  // control characters are no text
      {"{\\rtf1\\ansi\\ansicpg875\\u97?\\'25\\u98?}", "ab"},  // EBCDIC: byte 0x25 is a line feed there
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.rtf), QString::fromUtf8(c.expectedUtf8)) << c.rtf;
}

TEST(RtfReader, FontTablesInTheirVariousForms) {
  struct Case {
    const char* rtf;
    const char* first;
    const char* second;
  };
  // Entries may have their own groups or follow each other in one group, and the semicolon may be
  // missing. Nested \panose and \falt groups must not leak into the name, and \'xx bytes in a name
  // are decoded. In the last row "a" comes before any \f, so it takes the font named by \deff.
  const Case cases[] = {
      {"{\\rtf1{\\fonttbl{\\f0\\fswiss\\fcharset0 Arial;}{\\f1\\froman Times New Roman;}}\\f0 a\\f1 b}", "Arial", "Times New Roman"},
      {"{\\rtf1{\\fonttbl{\\f0 Arial}{\\f1 Times}}\\f0 a\\f1 b}", "Arial", "Times"},  // no semicolons
      {"{\\rtf1{\\fonttbl\\f0\\fswiss Arial;\\f1 Courier New;}\\f0 a\\f1 b}", "Arial", "Courier New"},
      {"{\\rtf1{\\fonttbl{\\f0{\\*\\panose 0102}Arial{\\*\\falt Helvetica};}{\\f1 Gr\\'f6\\'dfe;}}\\f0 a\\f1 b}", "Arial", "Gr\u00f6\u00dfe"},
      {"{\\rtf1\\deff1{\\fonttbl{\\f0 Arial;}{\\f1 Verdana;}}a\\plain\\f0 b}", "Verdana", "Arial"},  // \\deff
  };
  for (const Case& c : cases) {
    QTextDocument doc;
    TRtfReader::Read(c.rtf, &doc);
    EXPECT_EQ(FamilyOf(FormatOf(doc, "a"), doc), QString::fromUtf8(c.first)) << c.rtf;
    EXPECT_EQ(FamilyOf(FormatOf(doc, "b"), doc), QString::fromUtf8(c.second)) << c.rtf;
  }
}

TEST(RtfReader, SkipsDestinationsThatAreNoText) {
  EXPECT_EQ(Text("{\\rtf1{\\*\\unknown geheim}{\\stylesheet{Normal;}}{\\info{\\title T}}Text"
                 "{\\*\\bkmkstart b}{\\field{\\*\\fldinst PAGE}{\\fldrslt 3}}{\\field{\\fldinst DATE}{\\fldrslt !}}"
                 "{\\footnote F}{\\header H}{\\upr{A}{\\*\\ud{U}}}\\par}"),
            "Text3!A");
  // An unknown destination without \* is read as text, as the format asks.
  EXPECT_EQ(Text("{\\rtf1{\\mydest sichtbar} ok}"), "sichtbar ok");
  // Hidden text stays hidden.
  EXPECT_EQ(Text("{\\rtf1 a{\\v versteckt}b}"), "ab");
}

TEST(RtfReader, ParagraphMarksAndTheLastParagraph) {
  // A final paragraph mark ends the text; paragraphs in between are kept, also empty ones.
  EXPECT_EQ(Text("{\\rtf1 a\\par}"), "a");
  // Only the last mark is swallowed. The first one ends "a", and the second ends an empty
  // paragraph that has to stay.
  EXPECT_EQ(Text("{\\rtf1 a\\par\\par}"), "a\n");
  EXPECT_EQ(Text("{\\rtf1 a\\par\\par b}"), "a\n\nb");
  // Raw line ends in the source are no text, but a backslash directly before one counts as \par,
  // so "c" and "d" are separate paragraphs.
  EXPECT_EQ(Text("{\\rtf1 a\\line b\\par\r\nc\\\r\nd}"), QString::fromUtf8("a\u2028b\nc\nd"));
  // An empty paragraph keeps the size in force at its mark, so that it has its height.
  QTextDocument doc;
  TRtfReader::Read("{\\rtf1\\fs20 a\\par\\fs40\\par b}", &doc);
  ASSERT_EQ(doc.blockCount(), 3);
  // \fs40 is set before the second mark, so the empty middle block carries 40 half points, that is
  // 20 pt.
  EXPECT_EQ(doc.findBlockByNumber(1).charFormat().fontPointSize(), 20);
}

TEST(RtfReader, PicturesBecomeDocumentImages) {
  const QByteArray rtf = LoadFixture("pictures.rtf");
  ASSERT_FALSE(rtf.isEmpty());
  QTextDocument doc;
  ASSERT_TRUE(TRtfReader::Read(rtf, &doc));
  ASSERT_EQ(doc.blockCount(), 4);

  struct Expect {
    const char* prefix;
    double width, height;
    const char* kind;  // "png", "jpeg", or "" for a placeholder
  };
  // Expected sizes in pixels: 1200 by 900 twips give 80 by 60. The JPEG is a 16-pixel square
  // scaled by 50 and 200 percent to 8 by 32, which would show swapped axes.
  const Expect expects[] = {
      {"PNG: ", Px(1200), Px(900), "png"},
      {"JPEG: ", Px(240) * 0.5, Px(240) * 2.0, "jpeg"},
      {"WMF: ", Px(1440), Px(720), ""},
      {"BIN: ", 4, 3, "png"},
  };
  for (int i = 0; i < 4; ++i) {
    const QTextBlock block = doc.findBlockByNumber(i);
    const Expect& e = expects[i];
    EXPECT_EQ(block.text(), QString::fromLatin1(e.prefix) + QChar(0xFFFC));
    QTextCharFormat image;
    // The text prefix comes first in the block, so the image has to be looked for among the
    // fragments.
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it)
      if (it.fragment().charFormat().isImageFormat()) image = it.fragment().charFormat();
    ASSERT_TRUE(image.isImageFormat()) << e.prefix;
    EXPECT_DOUBLE_EQ(image.toImageFormat().width(), e.width) << e.prefix;
    EXPECT_DOUBLE_EQ(image.toImageFormat().height(), e.height) << e.prefix;
    const QUrl url(image.toImageFormat().name());
    const QVariant value = doc.resource(QTextDocument::ImageResource, url);
    if (*e.kind) {
      // A decodable picture is stored as its encoded bytes.
      ASSERT_EQ(value.userType(), QMetaType::QByteArray) << e.prefix;
      const QImage decoded = QImage::fromData(value.toByteArray(), e.kind);
      EXPECT_FALSE(decoded.isNull()) << e.prefix;
    } else {
      // A placeholder is a drawn QImage. The original \pict group is kept under a second resource
      // type with a name derived from the image's, which lets the writer put the picture out in
      // its own form.
      EXPECT_EQ(value.userType(), QMetaType::QImage);
      EXPECT_TRUE(doc.resource(kPictureSourceResource, PictureSourceName(url)).toByteArray().startsWith("{\\pict\\wmetafile8"));
    }
  }
  // A picture whose data cannot be decoded is shown as a placeholder, not dropped.
  QTextDocument broken;
  TRtfReader::Read("{\\rtf1 x{\\pict\\pngblip\\picwgoal300\\pichgoal300 0011223344}y}", &broken);
  EXPECT_EQ(broken.toRawText(), QString("x") + QChar(0xFFFC) + "y");
}

TEST(RtfReader, InsertReplacesTheSelection) {
  QTextDocument doc;
  doc.setPlainText("Anfang MITTE Ende");
  QTextCursor cursor(&doc);
  cursor.setPosition(7);
  cursor.setPosition(12, QTextCursor::KeepAnchor);
  // Positions 7 to 12 cover "MITTE". The closing \par of the inserted text must not add a
  // paragraph, or "Ende" would move to a new line.
  EXPECT_TRUE(TRtfReader::Insert("{\\rtf1 {\\b fett}\\par}", cursor));
  EXPECT_EQ(doc.toPlainText(), "Anfang fett Ende");
  EXPECT_EQ(FormatOf(doc, "fett").fontWeight(), QFont::Bold);
}

TEST(RtfReader, TextThatIsNoRtfIsReadAsPlainText) {
  QTextDocument doc;
  // False only reports that the input is no RTF; the document is filled all the same. CR LF counts
  // as one break and the byte E4 becomes "ä".
  EXPECT_FALSE(TRtfReader::Read("Hallo\r\nWelt \xe4", &doc));
  EXPECT_EQ(doc.toPlainText(), QString::fromUtf8("Hallo\nWelt ä"));
}

TEST(RtfReader, MalformedInputGivesTheTextReadSoFar) {
  struct Case {
    QByteArray rtf;
    QString expected;  // null: any text will do
  };
  // The groups in this one are never closed, while the next input closes them all, so it can also
  // show that the state after the groups is restored.
  const QByteArray deep = "{\\rtf1 " + QByteArray(100000, '{') + "x";
  const QByteArray nested = "{\\rtf1 " + QByteArray(1000, '{') + "\\b x" + QByteArray(1000, '}') + " y}";
  const Case cases[] = {
      {"", ""},
      {"{", "{"},  // no RTF: taken as plain text
      {"{\\rtf1", ""},
      {"{\\rtf1 abc", "abc"},
      {"{\\rtf1 abc}}} def", "abc"},
      {"{\\rtf1 a\\", "a"},
      {"{\\rtf1 a\\'", "a"},
      {"{\\rtf1 a\\'4", "a"},
      {"{\\rtf1 a\\'zzb}", "azzb"},
      {deep, "x"},
      {nested, "x y"},
      {"{\\rtf1\\fs99999999999999999999 x\\fs-7 y}", "xy"},
      {"{\\rtf1 a\\bin999999999 abc}", "a"},
      {"{\\rtf1 a\\bin-5 b}", "ab"},
      {"{\\rtf1\\u99999999999 ?x\\u-99999 ?y}", "xy"},
      {"{\\rtf1\\uc99999\\u65 abcdefghijklmno}", "Aklmno"},
      {"{\\rtf1{\\colortbl;\\red999\\green-5\\blue300;}\\cf1 x\\cf99999 y\\highlight-3 z}", "xyz"},
      {"{\\rtf1{\\fonttbl{\\f-5 A;}{\\f99999999999 B;}{\\f1 ohne Ende}\\f-5 x}", QString()},
      {"{\\rtf1\\" + QByteArray(1000, 'a') + "5 x}", "x"},
      {"{\\rtf1\\*\\*\\* x}", QString()},
      {"{\\rtf1\\li99999999\\ri-99999999\\tx-5\\tx99999999\\sb-9 x\\par}", "x"},
      {"{\\rtf1{\\pict\\pngblip\\picwgoal999999999\\picscalex-4 89504e47", ""},
      {"{\\rtf1{\\pntext}{\\*\\pn\\pnlvl99999}{\\listtext\\pard}\\ls-1 x\\par y}", "x\ny"},
      {"{\\rtf1\\trowd\\cell\\row\\row\\cell x\\nestcell\\nestrow}", QString()},
      {QByteArray("{\\rtf1 a\0b}", 11), "ab"},
  };
  for (const Case& c : cases) {
    QTextDocument doc;
    TRtfReader::Read(c.rtf, &doc);
    const QString text = doc.toRawText().replace(QChar(QChar::ParagraphSeparator), QLatin1Char('\n'));
    // Null and empty differ here: "" demands an empty text, whereas QString() only asks that the
    // reader returns.
    if (!c.expected.isNull()) {
      // The message is cut to 80 bytes, as one input is over 100000 long.
      EXPECT_EQ(text, c.expected) << c.rtf.left(80).constData();
    }
  }
  // Deep nesting: formatting set beyond the followed depth ends with its groups all the same.
  QTextDocument doc;
  TRtfReader::Read(nested, &doc);
  EXPECT_EQ(FormatOf(doc, "x").fontWeight(), QFont::Bold);
  // Bold was set a thousand groups deep, so it has to be gone once those groups are closed.
  EXPECT_EQ(FormatOf(doc, "y").fontWeight(), QFont::Normal);
}

TEST(RtfReader, RandomGarbageNeverBreaksTheReader) {
  // A quick deterministic shake-up; the fuzz target does the thorough work.
  static const char* const pieces[] = {"{", "}", "\\", "\\par ", "\\b", "\\fs", "-", "9999999999", "\\'",
                                       "ab", "\\u", "\\uc", "\\*", "\\pict", "\\bin", "\\fonttbl", "\\f",
                                       ";", "\\colortbl", "\\red", "\\pntext", "\\pn", "\\pnlvlblt", " ",
                                       "\\tx", "\\line", "\xff", "0", "\\ls", "\\cell", "\\row"};
  // The fixed seed makes every run use the same inputs, so a failure can be repeated.
  QRandomGenerator random(4711);
  for (int round = 0; round < 300; ++round) {
    // The valid start sends the input through the RTF parser; without it, it would be read as
    // plain text. The group stays open unless a random piece closes it.
    QByteArray rtf = "{\\rtf1 ";
    const int count = random.bounded(200);
    for (int i = 0; i < count; ++i) rtf += pieces[random.bounded(int(std::size(pieces)))];
    QTextDocument doc;
    TRtfReader::Read(rtf, &doc);
    // The resulting text is left open. A round passes when Read comes back and the document has at
    // least one block.
    EXPECT_GE(doc.blockCount(), 1);
  }
}
