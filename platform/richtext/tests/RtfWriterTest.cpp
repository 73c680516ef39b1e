/*
 * Checks that documents written as RTF read back unchanged and that particular control words
 * appear in the output. The usual path is that a document comes from a fixture, cursor edits, HTML
 * or an RTF literal, TRtfWriter turns it into bytes, and TRtfReader fills another document from
 * them. The results are then compared through Describe, their text or their picture data. Checks
 * on the bytes themselves catch mistakes that writer and reader share, which a round trip alone
 * would hide.
 */
#include "RtfReader.h"
#include "RtfWriter.h"
#include "TestSupport.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QTextList>

#include <gtest/gtest.h>

using namespace richtext;
using namespace richtext::test;

namespace {

// Braces balance when escaped ones are left out, and every byte is 7-bit, as readers expect.
void ExpectWellFormed(const QByteArray& rtf) {
  int depth = 0;
  bool closedEarly = false;
  for (qsizetype i = 0; i < rtf.size(); ++i) {
    const char c = rtf.at(i);
    ASSERT_LT(static_cast<unsigned char>(c), 0x80) << "at " << i;
    if (c == '\\') {
      ++i;
      continue;
    }
    if (c == '{') ++depth;
    // In "{a}{b}" the depth is back to 0 at index 2 with bytes still to come, which the final
    // count of 0 alone would not show.
    if (c == '}' && --depth == 0 && i + 1 < rtf.size()) closedEarly = true;
  }
  EXPECT_EQ(depth, 0);
  EXPECT_FALSE(closedEarly);
  EXPECT_TRUE(rtf.startsWith("{\\rtf1\\ansi\\ansicpg1252\\deff0"));
  EXPECT_TRUE(rtf.contains("{\\fonttbl{\\f0"));
  EXPECT_TRUE(rtf.contains("{\\colortbl ;"));
}

// The returned bytes are the ones second was read from, so a caller can check the output and both
// documents against the same write.
QByteArray RoundTrip(const QByteArray& rtf, QTextDocument& first, QTextDocument& second) {
  TRtfReader::Read(rtf, &first);
  const QByteArray written = TRtfWriter::Write(&first);
  TRtfReader::Read(written, &second);
  return written;
}

}  // namespace

TEST(RtfWriter, FixturesSurviveReadWriteRead) {
  for (const char* name : {"wordpad.rtf", "word.rtf", "pictures.rtf", "merge.rtf"}) {
    SCOPED_TRACE(name);
    const QByteArray source = LoadFixture(name);
    // LoadFixture gives an empty array when a file can't be opened; stopping here keeps two empty
    // documents from passing as equal.
    ASSERT_FALSE(source.isEmpty());
    QTextDocument first, second;
    const QByteArray written = RoundTrip(source, first, second);
    ExpectWellFormed(written);
    EXPECT_EQ(Describe(second).toStdString(), Describe(first).toStdString());
    // Writing the re-read text gives the same bytes: nothing drifts on repeated saves.
    EXPECT_EQ(TRtfWriter::Write(&second), written);
  }
}

TEST(RtfWriter, PicturesKeepTheirDataAndKind) {
  QTextDocument first, second;
  const QByteArray written = RoundTrip(LoadFixture("pictures.rtf"), first, second);
  EXPECT_EQ(written.count("\\pngblip"), 2);
  EXPECT_EQ(written.count("\\jpegblip"), 1);
  EXPECT_EQ(written.count("\\wmetafile8"), 1);  // the metafile goes back out as it came
  // \bin would put raw bytes into the stream, so picture data has to go out as hex digits to stay
  // 7-bit.
  EXPECT_FALSE(written.contains("\\bin"));
  QStringList firstData, secondData;
  for (QTextDocument* doc : {&first, &second}) {
    QStringList& list = doc == &first ? firstData : secondData;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
      for (QTextBlock::iterator it = b.begin(); !it.atEnd(); ++it)
        if (it.fragment().charFormat().isImageFormat()) {
          const QUrl url(it.fragment().charFormat().toImageFormat().name());
          QVariant v = doc->resource(QTextDocument::ImageResource, url);
          // Raw bytes are compared as hex. A resource of another type is compared through the
          // string stored under kPictureSourceResource instead.
          list << (v.userType() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                                                         : doc->resource(kPictureSourceResource, PictureSourceName(url)).toString());
        }
  }
  // Two PNGs, one JPEG and one metafile make four; without this count, two empty lists would
  // compare equal.
  ASSERT_EQ(firstData.size(), 4);
  EXPECT_EQ(firstData, secondData);
}

TEST(RtfWriter, WritesCharactersForCodePage1252) {
  QTextDocument doc;
  QTextCursor cursor(&doc);
  cursor.insertText(QString::fromUtf8("Grüße € – Ω 😀 \\ {x}\tEnde\u00a0!"));
  cursor.insertText(QString(QChar(0x2028)) + "neu");
  const QByteArray rtf = TRtfWriter::Write(&doc);
  ExpectWellFormed(rtf);
  for (const char* part : {"Gr\\'fc\\'dfe \\'80 \\'96 \\u937? \\u-10179?\\u-8704? \\\\ \\{x\\}\\tab Ende\\~!\\line neu"})
    EXPECT_TRUE(rtf.contains(part)) << rtf.constData();
  QTextDocument back;
  TRtfReader::Read(rtf, &back);
  // toPlainText would turn the no-break space into a blank and U+2028 into a newline; the raw text
  // keeps both distinct.
  EXPECT_EQ(back.toRawText(), doc.toRawText());
}

TEST(RtfWriter, WritesFormattingAsToggles) {
  QTextDocument doc;
  doc.setDefaultFont(QFont("Arial", 10));
  QTextCursor cursor(&doc);
  QTextCharFormat plain;
  QTextCharFormat bold;
  bold.setFontWeight(QFont::Bold);
  bold.setFontPointSize(14);
  QTextCharFormat colored;
  colored.setFontFamilies({"Courier New"});
  colored.setForeground(QColor(200, 0, 0));
  colored.setBackground(QColor(255, 255, 0));
  colored.setFontUnderline(true);
  QTextBlockFormat centered;
  centered.setAlignment(Qt::AlignHCenter);
  // Pixels become twips at 15 each: 48 gives \li720, -16 gives \fi-240 and 10 gives \sa150.
  centered.setLeftMargin(48);
  centered.setTextIndent(-16);
  centered.setBottomMargin(10);
  cursor.setBlockFormat(centered);
  cursor.insertText("normal ", plain);
  cursor.insertText("fett", bold);
  cursor.insertText(" bunt", colored);
  // The explicit empty format matters: insertBlock() without one would carry the centring and
  // margins over.
  cursor.insertBlock(QTextBlockFormat());
  cursor.insertText("zweite Zeile", plain);

  const QByteArray rtf = TRtfWriter::Write(&doc);
  ExpectWellFormed(rtf);
  // Font sizes are in half points, so 14 pt is \fs28. Colour numbers start at 1 because entry 0 is
  // the empty automatic one. In "\highlight2  bunt" the first blank ends the control word and the
  // second is text. \pard resets paragraph formatting only, so the second paragraph switches font,
  // underline and colours back itself, while the unchanged \fs20 is not repeated.
  for (const char* part : {"{\\f0\\fnil\\fcharset0 Arial;}", "{\\f1\\fnil\\fcharset0 Courier New;}",
                           "\\red200\\green0\\blue0;", "\\pard\\qc\\fi-240\\li720\\sa150", "\\fs20 normal \\fs28\\b fett",
                           "\\f1\\fs20\\b0\\ul\\cf1\\highlight2  bunt\\par", "\\pard\\f0\\ulnone\\cf0\\highlight0 zweite Zeile\\par"})
    EXPECT_TRUE(rtf.contains(part)) << part << "\n" << rtf.constData();

  QTextDocument back;
  TRtfReader::Read(rtf, &back);
  EXPECT_EQ(Describe(back).toStdString(), Describe(doc).toStdString());
}

TEST(RtfWriter, ListsAreWrittenAsClassicBulletsAndNumbers) {
  QTextDocument doc;
  QTextCursor cursor(&doc);
  cursor.insertText("Liste:");
  cursor.insertBlock();
  QTextListFormat bullets;
  bullets.setStyle(QTextListFormat::ListDisc);
  cursor.createList(bullets);
  cursor.insertText("eins");
  cursor.insertBlock();
  cursor.insertText("zwei");
  // A fresh block format belongs to no list; a plain insertBlock() would make this paragraph a
  // third bullet.
  cursor.insertBlock(QTextBlockFormat());
  QTextListFormat numbers;
  numbers.setStyle(QTextListFormat::ListDecimal);
  cursor.createList(numbers);
  cursor.insertText("erstens");
  cursor.insertBlock();
  cursor.insertText("zweitens");

  const QByteArray rtf = TRtfWriter::Write(&doc);
  EXPECT_EQ(rtf.count("\\pnlvlblt"), 2);
  EXPECT_EQ(rtf.count("\\pndec"), 2);
  EXPECT_TRUE(rtf.contains("{\\pntext\\f0 2.\\tab}"));
  EXPECT_TRUE(rtf.contains("Symbol;}"));

  QTextDocument back;
  TRtfReader::Read(rtf, &back);
  EXPECT_EQ(Describe(back).toStdString(), Describe(doc).toStdString());
  // Describe shows just a list's style and indent, so whether neighbouring items share one list
  // object has to be checked here.
  EXPECT_EQ(back.findBlockByNumber(1).textList(), back.findBlockByNumber(2).textList());
  EXPECT_EQ(back.findBlockByNumber(3).textList()->count(), 2);
}

TEST(RtfWriter, DocumentsMadeFromHtmlKeepTextAndFormatting) {
  QTextDocument doc;
  // Qt's HTML import gives paragraphs margins of its own, so spacing has to survive although most
  // of this markup names none.
  doc.setHtml(QString::fromUtf8(
      "<p>Ein <b>fetter</b> und <i>kursiver</i> Text mit <u>Strich</u> und <s>weg</s>.</p>"
      "<p align=\"right\"><span style=\"color:#0000ff; font-size:16pt\">blau groß</span></p>"
      "<p style=\"margin-left:30px\">eingerückt <span style=\"background-color:#ffff00\">markiert</span></p>"
      "<ul><li>Punkt</li><li>Noch einer</li></ul>"));
  QTextDocument back;
  TRtfReader::Read(TRtfWriter::Write(&doc), &back);
  EXPECT_EQ(Describe(back).toStdString(), Describe(doc).toStdString());
}

TEST(RtfWriter, SelectionOnlyWritesTheSelectedPart) {
  QTextDocument doc;
  TRtfReader::Read("{\\rtf1{\\fonttbl{\\f0 Arial;}}Anfang {\\b fetter Teil} Ende\\par}", &doc);
  QTextCursor cursor(&doc);
  // "Anfang " takes positions 0 to 6, and the 11 characters of "fetter Teil" end at 18.
  cursor.setPosition(7);
  cursor.setPosition(18, QTextCursor::KeepAnchor);  // "fetter Teil"
  QTextDocument part;
  TRtfReader::Read(TRtfWriter::WriteSelection(cursor), &part);
  EXPECT_EQ(part.toPlainText(), "fetter Teil");
  EXPECT_EQ(part.begin().begin().fragment().charFormat().fontWeight(), QFont::Bold);

  // With nothing selected, WriteSelection is expected to write the whole document.
  cursor.clearSelection();
  QTextDocument all;
  TRtfReader::Read(TRtfWriter::WriteSelection(cursor), &all);
  EXPECT_EQ(all.toPlainText(), "Anfang fetter Teil Ende");
}

TEST(RtfWriter, EmptyDocumentGivesAReadableText) {
  QTextDocument doc;
  const QByteArray rtf = TRtfWriter::Write(&doc);
  ExpectWellFormed(rtf);
  QTextDocument back;
  EXPECT_TRUE(TRtfReader::Read(rtf, &back));
  // A QTextDocument holds one block even when empty, so a paragraph end in the output must not add
  // a second.
  EXPECT_EQ(back.blockCount(), 1);
  EXPECT_TRUE(back.toPlainText().isEmpty());
}
