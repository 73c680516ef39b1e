// The position's clipboard line both ways, its drag text, and the record side of a paste: a
// source that still reads gives the whole position with its texts, parts list and measurement
// lines; one that is gone or reused gives the line's values only.

#include <gtest/gtest.h>

#include "ConvertError.h"
#include "DocumentRecords.h"
#include "LongTextStore.h"
#include "PosClipboard.h"
#include "PositionDataRoot.h"
#include "ZRPositionContr.h"

namespace {

TEST(PosClipboardLine, BuildWritesOneFieldPerValueAndShortTextLine) {
  struct {
    QStringList Lines;
    const char* Expected;
  } cases[] = {
      {{"Zeile 1   ", "Zeile 2"}, "KZP;4711;12;2,5;10;m;Zeile 1;Zeile 2;"},
      {{"Zeile 1"}, "KZP;4711;12;2,5;10;m;Zeile 1;"},
      {{}, "KZP;4711;12;2,5;10;m;"},
  };
  // The six leading fields each close with a semicolon, and each short-text line adds one more:
  // two lines give 6 + 2 = 8. Trailing blanks of a line are dropped, and numbers carry a decimal
  // comma, so 2.5 becomes "2,5".
  for (const auto& c : cases) {
    const QString line = TPosClipboardLine::Build(4711, "12", 2.5, 10, "m", c.Lines);
    EXPECT_EQ(line, QString::fromUtf8(c.Expected));
    EXPECT_EQ(line.count(QLatin1Char(';')), 6 + c.Lines.size());
  }
  // 1234567.125 is exact in binary, so all three decimals must appear, without grouping marks.
  EXPECT_EQ(TPosClipboardLine::NumberText(1234567.125), "1234567,125");
  // In a double this sum is 0.30000000000000004; the text must not show that tail.
  EXPECT_EQ(TPosClipboardLine::NumberText(0.1 + 0.2), "0,3");
}

TEST(PosClipboardLine, ParseFillsMissingFieldsEmptyAndRefusesBadNumbers) {
  TPosClipboardLine p;
  ASSERT_TRUE(TPosClipboardLine::Parse("KZP;4711;12;2,5;10;m;Zeile 1;Zeile 2;", p));
  EXPECT_EQ(p.Kind, QLatin1Char('P'));
  EXPECT_EQ(p.RecordPosition, 4711);
  EXPECT_EQ(p.PosNr, "12");
  EXPECT_DOUBLE_EQ(p.Menge, 2.5);
  EXPECT_DOUBLE_EQ(p.EPreis, 10);
  EXPECT_EQ(p.Einheit, "m");
  EXPECT_EQ(p.Line1, "Zeile 1");
  EXPECT_EQ(p.Line2, "Zeile 2");

  // The same p is parsed into again, so the empty lines also prove that "Zeile 1" and "Zeile 2"
  // from the first parse do not survive.
  ASSERT_TRUE(TPosClipboardLine::Parse("KZP;7;3;1;2;Stk;", p));
  EXPECT_EQ(p.Einheit, "Stk");
  EXPECT_EQ(p.Line1, "");
  EXPECT_EQ(p.Line2, "");
  // A line may stop after the record position. The "3" and 1 left by the parse before must give
  // way to an empty number and a zero quantity.
  ASSERT_TRUE(TPosClipboardLine::Parse("KZP;7", p));
  EXPECT_EQ(p.PosNr, "");
  EXPECT_EQ(p.Menge, 0);

  // Without "KZ" nothing happens; a bad number raises before the result changes.
  TPosClipboardLine kept;
  kept.PosNr = "alt";
  EXPECT_FALSE(TPosClipboardLine::Parse("P;4711;12;2,5;10;m;", kept));
  EXPECT_EQ(kept.PosNr, "alt");
  // The bad quantity comes after the number "12", so a parser that wrote straight into its result
  // would already have replaced "alt".
  EXPECT_THROW(TPosClipboardLine::Parse("KZP;4711;12;zwei;10;m;", kept), EConvertError);
  EXPECT_THROW(TPosClipboardLine::Parse("KZP;47x1;12;2;10;m;", kept), EConvertError);
  EXPECT_EQ(kept.PosNr, "alt");

  // Only 255 characters count: a field beyond them is gone.
  const QString longLine = "KZP;1;2;3;4;m;" + QString(241, QLatin1Char('a')) + ";zweite;";
  // The fields up to "m;" take 14 characters and 14 + 241 = 255, so the cut falls right after the
  // last "a". The first text line stays whole without its closing semicolon, and "zweite" is lost.
  ASSERT_TRUE(TPosClipboardLine::Parse(longLine, p));
  EXPECT_EQ(p.Line1.size(), 241);
  EXPECT_EQ(p.Line2, "");
}

TEST(PosClipboardLine, DragTextOfATwoLineBand) {
  // Quantity and prices arrive as finished text. The prices stand behind the first text line only,
  // further lines are indented by three tabs, and an empty line ends the block.
  EXPECT_EQ(PosDragText("12", "2,50", "m", {"Kupferrohr", "DN 20"}, "10,00", "25,00"),
            "12 2,50 m\tKupferrohr 10,00 25,00\r\n\t\t\tDN 20\r\n\r\n");
  // Without text lines the tab and the prices still appear, with an empty text between them.
  EXPECT_EQ(PosDragText("1", "1,00", "Stk", {}, "0,00", "0,00"), "1 1,00 Stk\t 0,00 0,00\r\n\r\n");
}

class PosPaste : public TPositionDataRoot {
 protected:
  void SetUp() override {
    TPositionDataRoot::SetUp();
    Positions = Open(20);
    // A second access to the same file as Positions, so the paste can read the source while
    // Positions holds the new record being filled.
    Source = Open(20);
    Ptx = Open(23);
    Pxn = Open(24);
    Pma = Open(22);
    Mas = Open(26);
    // The controller gets plain pointers; the fixture keeps ownership of the accesses.
    Contr.SetLangtextBase(Ptx.get());
    Contr.SetRTFBase(Pxn.get());
    Contr.SetPartsBase(Pma.get());
    Contr.SetMassenBase(Mas.get());
    Contr.SetMessageHandler([this](const QString& t, bool) { Shown << t; });

    // The source: position 12 of project 1001, with a ";" in its first short-text line.
    TVAccess& p = *Positions;
    p.ClearBuffer();
    SetChainKey(p, "1001", "01", "1", "12");
    p.SetFieldValue("KZ", "P");
    p.SetFieldValue("KENNUNG", " ");
    p.SetFieldValue("POSBEZ1", "Kupferrohr; hart");
    p.SetFieldValue("POSBEZ2", "DN 20");
    p.SetFieldValue("MENGE01", "2,5");
    p.SetFieldValue("EPREIS", "10");
    p.SetFieldValue("EM", "m");
    // This value is not part of the clipboard line, so finding it in the target proves that the
    // record itself was read.
    p.SetFieldValue("NETTO11", "7,25");
    ASSERT_EQ(p.Insert(), 0);
    SourcePosition = p.Position();
    ASSERT_GT(SourcePosition, 0);

    TLongTextStore store(Ptx.get(), Pxn.get());
    ASSERT_EQ(store.Save(TLongTextKey::Element(' ', "1001", "01", "1", "12"), "{\\rtf1 Langtext}",
                         {"Langtext Zeile"}),
              0);
    // The two parts share the position's key and differ in the running number and Konto, so a full
    // copy must count 2.
    for (int n = 1; n <= 2; ++n) {
      Pma->ClearBuffer();
      Pma->SetFieldValue("KommNr", ProjectKey("1001"));
      Pma->SetFieldValue("Losnr", TForm_Controll::LeftJustify("01", 2));
      Pma->SetFieldValue("Titel", TForm_Controll::JustifyKey("1", 10));
      Pma->SetFieldValue("PosNR", TForm_Controll::JustifyKey("12", 10));
      Pma->SetFieldValue("Naechst", QString::number(n));
      Pma->SetFieldValue("Konto", QStringLiteral("M%1").arg(n));
      ASSERT_EQ(Pma->Insert(), 0);
    }
    Mas->ClearBuffer();
    Mas->SetFieldValue("KOMMNR", ProjectKey("1001"));
    Mas->SetFieldValue("LOSNR", TForm_Controll::LeftJustify("01", 2));
    Mas->SetFieldValue("TITELNR", TForm_Controll::JustifyKey("1", 10));
    Mas->SetFieldValue("POSNR", TForm_Controll::JustifyKey("12", 10));
    Mas->SetFieldValue("LFDNR", "1");
    Mas->SetFieldValue("POSBER_1", "2*1,25");
    ASSERT_EQ(Mas->Insert(), 0);
  }
  void TearDown() override {
    // The accesses are released before the base class tears down, the reverse of SetUp.
    Positions.reset();
    Source.reset();
    Ptx.reset();
    Pxn.reset();
    Pma.reset();
    Mas.reset();
    TPositionDataRoot::TearDown();
  }
  // What the band does around the paste: a new position 13 of project 2002 takes the line and is
  // stored, then gets the source's sub-records.
  int PasteAsNew(const QString& line, TPosClipboardPaste& paste) {
    TPosClipboardLine parsed;
    // EXPECT is used here because the ASSERT macros need a function returning void.
    EXPECT_TRUE(TPosClipboardLine::Parse(line, parsed));
    // The order matters: the source is read before FillTarget chooses between record and line
    // values, and the target is inserted before its sub-records are copied under its key.
    paste.ReadSource(parsed);
    TVAccess& t = *Positions;
    t.ClearBuffer();
    SetChainKey(t, "2002", "01", "1", "13");
    t.SetFieldValue("KZ", "P");
    paste.FillTarget(parsed, t);
    EXPECT_EQ(t.Insert(), 0);
    return paste.CopySubRecords(t, Contr);
  }
  // Scans the whole file and counts records of the project at position 13, the number PasteAsNew
  // assigns. Keys are stored padded, hence the trimming, and the project field is spelled
  // differently in the two files. The scan moves the access's current record.
  int Count(TVAccess& a, const char* project, const char* posField) {
    int n = 0;
    for (int s = a.GetFirst(); s == 0; s = a.GetNext())
      if (a.FieldValue(a.FindField("KommNr") ? "KommNr" : "KOMMNR").trimmed() == project &&
          a.FieldValue(posField).trimmed() == "13")
        ++n;
    return n;
  }

  std::unique_ptr<TVAccess> Positions, Source, Ptx, Pxn, Pma, Mas;
  TZRPositionContr Contr;
  int32_t SourcePosition = 0;
};

TEST_F(PosPaste, AReadableSourceGivesTheWholePositionUnderItsNewNumber) {
  const QString line =
      TPosClipboardLine::Build(SourcePosition, "12", 2.5, 10, "m", {"Kupferrohr; hart", "DN 20"});
  TPosClipboardPaste paste(*Source);
  ASSERT_EQ(PasteAsNew(line, paste), 0);
  ASSERT_TRUE(paste.SourceReadable());
  TVAccess& t = *Positions;
  EXPECT_EQ(t.FieldValue("POSNR").trimmed(), "13");
  EXPECT_EQ(t.FieldValue("KOMMNR").trimmed(), "2002");
  EXPECT_EQ(t.FieldValue("POSBEZ1").trimmed(), "Kupferrohr; hart");  // the line alone would cut it
  EXPECT_EQ(t.FieldValue("POSBEZ2").trimmed(), "DN 20");
  EXPECT_EQ(t.FieldValue("NETTO11"), "7,25");
  // The new record must not carry the source's position in SELBST.
  EXPECT_NE(t.FieldValue("SELBST").toInt(), SourcePosition);

  TLongTextStore store(Ptx.get(), Pxn.get());
  QStringList lines;
  ASSERT_TRUE(store.LoadLines(TLongTextKey::Element(' ', "2002", "01", "1", "13"), lines));
  EXPECT_EQ(lines, QStringList{"Langtext Zeile"});
  QByteArray rich;
  ASSERT_TRUE(store.LoadRich(TLongTextKey::Element(' ', "2002", "01", "1", "13"), rich));
  EXPECT_EQ(rich, "{\\rtf1 Langtext}");
  EXPECT_EQ(Count(*Pma, "2002", "PosNR"), 2);
  EXPECT_EQ(Count(*Mas, "2002", "POSNR"), 1);
}

TEST_F(PosPaste, AGoneOrReusedSourceGivesTheLineValuesOnly) {
  const QString line =
      TPosClipboardLine::Build(SourcePosition, "12", 3, 4.5, "Stk", {"Kupferrohr; hart", "DN 20"});
  // The record still reads, but carries another number: another element took the place.
  TPosClipboardPaste reused(*Source);
  // The record at SourcePosition has number 12 while the line says 99; this mismatch alone makes
  // the source count as not readable.
  ASSERT_EQ(PasteAsNew(TPosClipboardLine::Build(SourcePosition, "99", 3, 4.5, "Stk", {"Rohr"}), reused), 0);
  EXPECT_FALSE(reused.SourceReadable());
  EXPECT_EQ(Positions->FieldValue("POSBEZ1").trimmed(), "Rohr");
  EXPECT_EQ(Count(*Pma, "2002", "PosNR"), 0);
  // Removes the pasted position so that the second paste can insert number 13 again.
  ASSERT_EQ(Positions->Delete(), 0);

  // Only the position record is deleted. Its long text, parts and measurement line stay under the
  // old key, so the empty results below show that the paste did not copy them.
  Source->SetPosition(SourcePosition);
  ASSERT_EQ(Source->GetDirect(), 0);
  ASSERT_EQ(Source->Delete(), 0);
  TPosClipboardPaste gone(*Source);
  ASSERT_EQ(PasteAsNew(line, gone), 0);
  EXPECT_FALSE(gone.SourceReadable());
  TVAccess& t = *Positions;
  // Quantity, price and unit differ from the source's 2,5, 10 and m, so these values can only come
  // from the line.
  EXPECT_EQ(t.FieldValue("MENGE01"), "3");
  EXPECT_EQ(t.FieldValue("EPREIS"), "4,5");
  EXPECT_EQ(t.FieldValue("EM").trimmed(), "Stk");
  // The semicolon inside the first text splits it into "Kupferrohr" and " hart", which pushes "DN
  // 20" out of the two text fields.
  EXPECT_EQ(t.FieldValue("POSBEZ1").trimmed(), "Kupferrohr");
  EXPECT_EQ(t.FieldValue("POSBEZ2").trimmed(), "hart");
  EXPECT_EQ(t.FieldValue("NETTO11"), "0");
  TLongTextStore store(Ptx.get(), Pxn.get());
  QStringList lines;
  EXPECT_FALSE(store.LoadLines(TLongTextKey::Element(' ', "2002", "01", "1", "13"), lines));
  EXPECT_EQ(Count(*Pma, "2002", "PosNR"), 0);
  EXPECT_EQ(Count(*Mas, "2002", "POSNR"), 0);
}

}  // namespace
