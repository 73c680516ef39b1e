// The text, invoice-text and continuation bands on a page, offscreen, and the chain walks they
// rely on: typed text stored when the band is left, the supplement mark, the chain ends.
#include <gtest/gtest.h>

#include <QLabel>
#include <QMenu>
#include <QTextBlock>
#include <QTextDocument>

#include <cmath>
#include <cstring>

#include "TextBandsFixture.h"
#include "ZRBandEdits.h"
#include "ZRTextBands.h"

namespace {

// Bands under test are built on the fixture's page and bound to its tables; a test then works them
// by focus, keys and leaving, and reads the records back. LineHeights() hands out a reference to
// one hook shared by the whole program, so a test that replaces it must have it put back.
class TextBandsTest : public TTextBandsFixture {
 public:
  void TearDown() override {
    // Without this a fixed height from one test would still be in force for the continuation bands
    // of the next.
    TZRLangtextBand::LineHeights() = SavedHeights;
    TTextBandsFixture::TearDown();
  }

  // Position 0 makes a band for a text that has no record yet. With a position, the view is put on
  // that record first, so LoadText finds it as the current one. The page's CurrentPos is set
  // before the band is created; it decides where a new record is linked in.
  TZRTextBand* MakeText(QChar kind, int32_t position, int32_t current = 0) {
    Page->CurrentPos = current;
    auto* band = new TZRTextBand(Page, Size);
    if (position != 0) {
      TextView->SetPosition(position);
      EXPECT_EQ(TextView->GetDirect(), 0);
    }
    band->LoadText(TextView.get(), kind, Pxn.get(), Ptx.get(), Pos.get(), Head.get(), QStringLiteral("1001"), position);
    band->show();
    // Layout and pending events are finished here, so that a test may ask for heights, visibility
    // and focus at once.
    Page->Realign();
    QApplication::processEvents();
    return band;
  }
  // The factory CreateEndText gives the closing kind, the constructor the ordinary one. The part
  // number is set after loading and must be there before the band is left, because it is stored as
  // the record's LOSNR (part 1 gives "1").
  TZRFreeTextBand* MakeInvoiceText(bool endText, int part) {
    TZRFreeTextBand* band =
        endText ? TZRFreeTextBand::CreateEndText(Page, Size) : new TZRFreeTextBand(Page, Size);
    band->LoadText(TextView.get(), 0, Pxn.get(), Ptx.get(), Pos.get(), Head.get(), QStringLiteral("1001"));
    band->TeilRecNr = part;
    band->show();
    Page->Realign();
    QApplication::processEvents();
    return band;
  }
  // Storing happens on leaving, so the band's record position and the tables may only be checked
  // after this call. The ASSERT ends just this helper; the calling test runs on and fails at its
  // own checks.
  void TypeInto(TZRRichEdit* edit, const QString& text) {
    ASSERT_TRUE(Focus(edit));
    QTest::keyClicks(edit, text);
    Leave();
  }
  // The plain lines under the band's text key.
  QString StoredLines(const TZRTextBand* band) {
    TZRRichEdit probe;
    if (!probe.LoadFromLineTable(Ptx.get(), QLatin1Char('T'), QStringLiteral("1001"), band->KeyPos(), band->KeyTitle(),
                                 band->KeyLot()))
      return QStringLiteral("<none>");
    return probe.toPlainText();
  }
  // Finds the project's head record over its key and returns the first record of the document's
  // chain. The buffer is cleared first so that no field of an earlier read gets into the search.
  int32_t HeadFirst() {
    Head->SetIndexNumber(6);
    Head->ClearBuffer();
    Head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1001")));
    EXPECT_EQ(Head->GetEqual(), 0);
    return Head->FieldValue(QStringLiteral("ERSTEPOS")).trimmed().toInt();
  }

  // Copied when the fixture is constructed, before a test body can replace the hook.
  TZRLangtextBand::TLineHeights SavedHeights = TZRLangtextBand::LineHeights();
};

}  // namespace

TEST_F(TextBandsTest, ChainEndStopsAtZeroSelfLinkAndARecordSeenTwice) {
  InsertHead();
  const int32_t a = Append('P', QStringLiteral("01"), QString(), QStringLiteral("01.0010"));
  const int32_t b = Append('P', QStringLiteral("01"), QString(), QStringLiteral("01.0020"));
  const int32_t c = Append('P', QStringLiteral("01"), QString(), QStringLiteral("01.0030"));
  int status = -1;
  // The links run a, b, c, 0, so c is the end and the status is 0.
  EXPECT_EQ(TextBandChain::ChainEnd(*Pos, a, &status), c);
  EXPECT_EQ(status, 0);
  // An empty chain has no end: a start of 0 comes back as 0.
  EXPECT_EQ(TextBandChain::ChainEnd(*Pos, 0, &status), 0);
  SetField(c, "NAECHST", QString::number(c));  // a self link
  EXPECT_EQ(TextBandChain::ChainEnd(*Pos, a, &status), c);
  // The walk meets a, b, c and then b again. The last record not seen before is the end, and a
  // loop is no error of the engine: the status stays 0.
  SetField(c, "NAECHST", QString::number(b));  // a loop back
  EXPECT_EQ(TextBandChain::ChainEnd(*Pos, a, &status), c);
  EXPECT_EQ(status, 0);
  // No record has this position. The end is still c, the last one that could be read, but the
  // status is no longer 0, so a caller can tell a broken chain from a finished one.
  SetField(c, "NAECHST", QStringLiteral("777777"));  // a link to nowhere
  EXPECT_EQ(TextBandChain::ChainEnd(*Pos, a, &status), c);
  EXPECT_NE(status, 0);
}

TEST_F(TextBandsTest, ContinuationStartsBelowTheHeightAlreadyShown) {
  const std::vector<int> lines(6, 23);
  struct Case {
    int shown, firstLine;
  };
  // The lines end at 23, 46, 69 and so on. 50 covers two of them. 38 cuts the second by 8, so it
  // is shown again. 20 misses the first by only 3 and it counts as shown, while 16 misses it by 7
  // and it does not. 500 is past the end and gives the number of lines, 6.
  for (const Case c : {Case{50, 2}, Case{38, 1}, Case{20, 1}, Case{16, 0}, Case{500, 6}}) {
    SCOPED_TRACE(c.shown);
    EXPECT_EQ(TextBandChain::ContinuationFirstLine(lines, c.shown), c.firstLine);
  }
}

TEST_F(TextBandsTest, TextPastThePageBodyGetsTheMarkerAndScrolls) {
  InsertHead();
  TZRTextBand* band = MakeText(QLatin1Char('X'), 0);
  ASSERT_TRUE(Focus(band->Edit()));
  EXPECT_EQ(band->ContinuationMarker(), nullptr);
  // The height is handed over directly instead of typing a page full of text. The marker is
  // created by the first overflow; until then the pointer is null.
  band->TextResized(5000);
  ASSERT_NE(band->ContinuationMarker(), nullptr);
  EXPECT_TRUE(band->ContinuationMarker()->isVisible());
  EXPECT_EQ(band->ContinuationMarker()->text(), QStringLiteral(">>"));
  EXPECT_EQ(band->ContinuationMarker()->toolTip(), QStringLiteral("Textfortsetzung auf der nächsten Seite."));
  EXPECT_TRUE(band->Edit()->ScrollMode);
  // The band ends at the lower edge of the page body: its height is what is left below its own
  // top.
  EXPECT_EQ(band->height(), BodyHeight(Size) - band->y());
  // Once the text fits again the marker is hidden but kept, and the band follows its edit with 5
  // pixels more.
  band->TextResized(30);
  EXPECT_FALSE(band->ContinuationMarker()->isVisible());
  EXPECT_FALSE(band->Edit()->ScrollMode);
  EXPECT_EQ(band->height(), band->Edit()->height() + 5);
}

// With -99 as the page's current position the new text is linked behind the last record of the
// chain.
TEST_F(TextBandsTest, ClosingTextAfterTheGrandTotalGoesToTheChainEnd) {
  InsertHead();
  Append('L', QStringLiteral("01"), QString(), QString());
  Append('P', QStringLiteral("01"), QString(), QStringLiteral("01.0010"));
  const int32_t last = Append('P', QStringLiteral("01"), QString(), QStringLiteral("01.0020"));
  TZRTextBand* band = MakeText(QLatin1Char('A'), 0, -99);
  EXPECT_EQ(band->toolTip(), QStringLiteral("|Nachtrag kennzeichnen = rechte Maustaste"));
  TypeInto(band->Edit(), QStringLiteral("Mit freundlichen Gruessen"));
  // Stays 0 until the record is stored, so a refused save is caught here and the collected
  // messages are printed with it.
  const int32_t at = band->RecordPosition();
  ASSERT_NE(at, 0) << Shown.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(Field(*TextView, at, "KZ"), "A");
  EXPECT_EQ(Field(*TextView, at, "KENNUNG"), "T");
  // Both directions are checked; a record linked on one side only would be found walking forward
  // but not backward, or the other way round.
  EXPECT_EQ(Field(*TextView, at, "VOR").toInt(), last);
  EXPECT_EQ(Field(*TextView, last, "NAECHST").toInt(), at);
  // The text key: the record's lot and its own position.
  EXPECT_EQ(band->KeyLot(), QStringLiteral("01"));
  EXPECT_EQ(band->KeyPos(), QString::number(at));
  EXPECT_EQ(StoredLines(band), QStringLiteral("Mit freundlichen Gruessen"));
  EXPECT_TRUE(Check().isEmpty()) << Check().join(QLatin1Char('\n')).toStdString();
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();
}

TEST_F(TextBandsTest, SupplementMarkIsWrittenOnlyAfterTheMenu) {
  InsertHead();
  const int32_t text = Append('X', QString(), QString(), QString(), {{"KENNUNG", "T"}});
  TextView->SetPosition(text);
  ASSERT_EQ(TextView->GetDirect(), 0);
  // The mark is put into the table before the band is made, so the band starts with a supplement
  // it did not set itself.
  ASSERT_TRUE(TextView->SetFieldValue(QStringLiteral("TXP_NACHTRAG"), QStringLiteral("True")));
  ASSERT_EQ(TextView->Update(), 0);
  TZRTextBand* band = MakeText(QLatin1Char('X'), text);
  EXPECT_TRUE(band->SupplementLabel()->isVisible());
  // Typing without the menu: the stored mark stays as it is.
  TypeInto(band->Edit(), QStringLiteral("Zusatz"));
  EXPECT_EQ(Field(*TextView, text, "TXP_NACHTRAG"), "True");
  EXPECT_EQ(StoredLines(band), QStringLiteral("Zusatz"));
  // The menu's reset, then leaving: written.
  ASSERT_TRUE(Focus(band->Edit()));
  const QList<QAction*> items = band->SupplementMenu()->actions();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0]->text(), QStringLiteral("Nachtrag"));
  EXPECT_EQ(items[1]->text(), QStringLiteral("Nachtrag rücksetzen"));
  // The menu changes the label at once, but the table only when the band is left.
  items[1]->trigger();
  EXPECT_FALSE(band->SupplementLabel()->isVisible());
  Leave();
  EXPECT_EQ(Field(*TextView, text, "TXP_NACHTRAG"), "False");
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();
}

TEST_F(TextBandsTest, FailedTextWriteIsReportedWithItsStatus) {
  InsertHead();
  const int32_t text = Append('X', QString(), QString(), QString(), {{"KENNUNG", "T"}});
  TZRTextBand* band = MakeText(QLatin1Char('X'), text);
  // Closed after the band has loaded, so that it is the write on leaving that fails.
  Ptx->Close();
  TypeInto(band->Edit(), QStringLiteral("verloren?"));
  ASSERT_EQ(Shown.size(), 1) << Shown.join(QLatin1Char('|')).toStdString();
  // Only the start is compared, because the number after it is whatever status the engine gives.
  EXPECT_TRUE(Shown[0].startsWith(QStringLiteral("Der Text konnte nicht gespeichert werden (Status ")));
  EXPECT_NE(band->LastStatus(), 0);
}

TEST_F(TextBandsTest, FirstInvoiceTextStartsItsOwnChainAndTheNextIsLinkedBehind) {
  InsertHead();
  const int32_t pos = Append('P', QStringLiteral("01"), QString(), QStringLiteral("01.0010"));
  // The document has a position but no invoice text, and the search must not take the one for the
  // other.
  EXPECT_FALSE(TextBandChain::FindLastInvoiceText(*TextView, QStringLiteral("1001"), 1).Found);

  TZRFreeTextBand* first = MakeInvoiceText(false, 1);
  EXPECT_FALSE(first->IsEndtext());
  TypeInto(first->Edit(), QStringLiteral("1. Abschlag"));
  const int32_t a = first->RecordPosition();
  ASSERT_NE(a, 0) << Shown.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(Field(*TextView, a, "KZ"), "R");
  // For an invoice text LOSNR holds the part number. TITELNR tells the kinds apart: "00000" here,
  // "A" for the closing text below.
  EXPECT_EQ(Field(*TextView, a, "LOSNR"), "1");
  EXPECT_EQ(Field(*TextView, a, "TITELNR"), "00000");
  EXPECT_EQ(Field(*TextView, a, "POSNR").toInt(), a);
  EXPECT_EQ(Field(*TextView, a, "SELBST").toInt(), a);
  // Both links are 0 although the document already has a position: the invoice texts form a chain
  // apart from it.
  EXPECT_EQ(Field(*TextView, a, "VOR").toInt(), 0);
  EXPECT_EQ(Field(*TextView, a, "NAECHST").toInt(), 0);
  {
    TZRRichEdit probe;
    // The lines are keyed by the record's own position with lot and title empty, unlike the
    // closing text of a document, whose key has the lot.
    ASSERT_TRUE(probe.LoadFromLineTable(Ptx.get(), QLatin1Char('T'), QStringLiteral("1001"), QString::number(a),
                                        QString(), QString()));
    EXPECT_EQ(probe.toPlainText(), QStringLiteral("1. Abschlag"));
  }

  TZRFreeTextBand* closing = MakeInvoiceText(true, 1);
  EXPECT_TRUE(closing->IsEndtext());
  TypeInto(closing->Edit(), QStringLiteral("Zahlbar sofort"));
  const int32_t b = closing->RecordPosition();
  ASSERT_NE(b, 0) << Shown.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(Field(*TextView, b, "TITELNR"), "A");
  EXPECT_EQ(Field(*TextView, b, "VOR").toInt(), a);
  EXPECT_EQ(Field(*TextView, a, "NAECHST").toInt(), b);
  const TextBandChain::TInvoiceTextEnd end = TextBandChain::FindLastInvoiceText(*TextView, QStringLiteral("1001"), 1);
  EXPECT_TRUE(end.Found);
  EXPECT_EQ(end.Last, b);
  // Another part invoice has none; the document's own chain is untouched.
  EXPECT_FALSE(TextBandChain::FindLastInvoiceText(*TextView, QStringLiteral("1001"), 2).Found);
  // The head still points at the position, and that position has no successor.
  EXPECT_EQ(HeadFirst(), pos);
  EXPECT_EQ(Field(*TextView, pos, "NAECHST").toInt(), 0);
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();
}

TEST_F(TextBandsTest, ContinuationShowsTheRestAndStoresItBackInPlace) {
  InsertHead();
  const int32_t text = Append('X', QString(), QString(), QString(), {{"KENNUNG", "T"}});
  {
    TZRRichEdit writer;
    writer.setPlainText(QStringLiteral("Zeile 1\nZeile 2\nZeile 3\nZeile 4"));
    ASSERT_TRUE(writer.SaveToRTFTable(Pxn.get(), QLatin1Char('T'), QStringLiteral("1001"), QString::number(text),
                                      QString(), QString()));
  }
  // A fixed 23 per line makes the split independent of the fonts on the machine. It must be set
  // before LoadContinuation, which measures the lines.
  TZRLangtextBand::LineHeights() = [](TZRRichEdit* edit) {
    return std::vector<int>(size_t(edit->document()->blockCount()), 23);
  };
  // An entry is 100 bytes long: the text's record position is at byte 4 and the height already
  // shown at byte 96, so the last value just fits.
  QByteArray entry(100, '\0');
  // Two lines of 23 end at 46 and are covered by 50; the band starts with the third.
  const int32_t shown = 50;
  std::memcpy(entry.data() + 4, &text, 4);
  std::memcpy(entry.data() + 96, &shown, 4);
  auto* band = new TZRLangtextBand(Page, 1, Size);
  band->LoadContinuation(TextView.get(), entry, Ptx.get(), Pxn.get(), QStringLiteral("1001"));
  band->show();
  Page->Realign();
  QApplication::processEvents();
  EXPECT_EQ(band->Edit()->toPlainText(), QStringLiteral("Zeile 3\nZeile 4"));
  // Filling in the rest is no change by the user, otherwise merely passing through the band would
  // write the text.
  EXPECT_FALSE(band->Changed());

  ASSERT_TRUE(Focus(band->Edit()));
  band->Edit()->moveCursor(QTextCursor::End);
  QTest::keyClicks(band->Edit(), QStringLiteral(" neu"));
  Leave();
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();
  TZRRichEdit probe;
  // Read from the table as a whole: the two lines that the band never showed must still stand
  // before the edited ones.
  ASSERT_TRUE(probe.LoadFromRTFTable(Pxn.get(), QLatin1Char('T'), QStringLiteral("1001"), QString::number(text),
                                     QString(), QString()));
  EXPECT_EQ(probe.toPlainText(), QStringLiteral("Zeile 1\nZeile 2\nZeile 3\nZeile 4 neu"));
}

TEST_F(TextBandsTest, ContinuationWithoutItsTextStoresNothing) {
  InsertHead();
  const int32_t text = Append('X', QString(), QString(), QString(), {{"KENNUNG", "T"}});
  {
    TZRRichEdit writer;
    writer.setPlainText(QStringLiteral("Zeile 1\nZeile 2"));
    ASSERT_TRUE(writer.SaveToRTFTable(Pxn.get(), QLatin1Char('T'), QStringLiteral("1001"), QString::number(text),
                                      QString(), QString()));
  }
  QByteArray entry(100, '\0');
  // The first line is 23 high and lacks only 3, so it counts as shown and the band begins with
  // "Zeile 2".
  const int32_t shown = 20;
  std::memcpy(entry.data() + 4, &text, 4);
  std::memcpy(entry.data() + 96, &shown, 4);
  TZRLangtextBand::LineHeights() = [](TZRRichEdit* edit) {
    return std::vector<int>(size_t(edit->document()->blockCount()), 23);
  };
  auto* band = new TZRLangtextBand(Page, 1, Size);
  band->LoadContinuation(TextView.get(), entry, Ptx.get(), Pxn.get(), QStringLiteral("1001"));
  band->show();
  QApplication::processEvents();
  EXPECT_EQ(band->Edit()->toPlainText(), QStringLiteral("Zeile 2"));
  // The whole text is gone meanwhile: the tail alone is never stored.
  Pxn->Close();
  ASSERT_TRUE(Focus(band->Edit()));
  QTest::keyClicks(band->Edit(), QStringLiteral("x"));
  Leave();
  // One message and no write: storing "Zeile 2" by itself would have lost the first line.
  ASSERT_EQ(Shown.size(), 1);
  EXPECT_EQ(Shown[0], QStringLiteral("Die Textfortsetzung konnte nicht übernommen werden. Der Text bleibt unverändert."));
}

TEST_F(TextBandsTest, ALoadedTextOfSeveralLinesIsShownWhole) {
  InsertHead();
  const int32_t text = Append('X', QString(), QString(), QString(), {{"KENNUNG", "T"}});
  {
    TZRRichEdit writer;
    writer.setPlainText(QStringLiteral("Zeile 1\nZeile 2\nZeile 3\nZeile 4"));
    ASSERT_TRUE(writer.SaveToRTFTable(Pxn.get(), QLatin1Char('T'), QStringLiteral("1001"), QString::number(text),
                                      QString(), QString()));
  }
  TZRTextBand* band = MakeText(QLatin1Char('X'), text);
  ASSERT_EQ(band->Edit()->toPlainText(), QStringLiteral("Zeile 1\nZeile 2\nZeile 3\nZeile 4"));
  // Rounded up, since the document's height may be a fraction and cutting it off would let an edit
  // one pixel too low pass.
  const int needed = int(std::ceil(band->Edit()->document()->size().height()));
  EXPECT_GE(band->Edit()->height(), needed);
  EXPECT_EQ(band->height(), band->Edit()->height() + 5);
  EXPECT_FALSE(band->Edit()->ScrollMode);
}
