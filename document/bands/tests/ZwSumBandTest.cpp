// The subtotal band on a page, offscreen: its sum on the shipped form, GESAMT written only
// into its own record, the record it makes, and a form without sum field.
#include "DocumentFixture.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTest>

#include <memory>

#include "GermanFormat.h"
#include "ZRBandEdits.h"
#include "ZRPages.h"
#include "ZRSumFormsFixture.h"
#include "ZRZwischenSumBand.h"

namespace {

// The tests run in a fixed order: MakePage first, since bands are built on Page with Setup.Size,
// then Sample for the records, Read to put a record into the buffer of Pos, and Band followed by
// LoadRecord. The band works on the same Pos object as the test, so the record read last decides
// what it sees and changes.
class ZwSumBand_ : public TDocumentFixture {
 protected:
  // The setup is moved into the member before anything is built, because the page and each later
  // band take their size from it. The scroll area takes ownership of the page through setWidget,
  // so Page is a plain pointer that is valid as long as Box lives.
  void MakePage(TFormSetup setup) {
    Setup = std::move(setup);
    Box = std::make_unique<QScrollArea>();
    Box->resize(800, 900);
    Page = new TZRCustomPage(Box.get(), 1, Setup.Size);
    Box->setWidget(Page);
    Page->SetPageSize(1003, 760);
  }
  // Amounts go in as German text ("19,99"), just as the record keeps them. The returned record
  // position is what Before and Own are set from.
  int32_t P(const char* number, const char* gesamt, int statDr = 0, bool nachtrag = false) {
    return Append('P', QStringLiteral("01"), QStringLiteral("1"), QString::fromLatin1(number),
                  {{"GESAMT", QString::fromLatin1(gesamt)},
                   {"STATDR", QString::number(statDr)},
                   {"NACHTRAG", nachtrag ? QStringLiteral("True") : QStringLiteral("False")}});
  }
  // The sample chain: 100,00, 250,50 (status 1), 80,00 (supplement), 19,99, then the subtotal.
  void Sample() {
    InsertHead();
    P("10", "100,00");
    P("20", "250,50", 1);
    P("30", "80,00", 0, true);
    Before = P("40", "19,99");
    // The subtotal's own record starts with GESAMT 0, so a sum written into it can be told from
    // its initial state.
    Own = Append('P', QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("50"),
                 {{"KENNUNG", QStringLiteral("Z")}, {"GESAMT", QStringLiteral("0")}});
    // Head has to stand on the head of project 1001, because the tests hand it to LoadRecord.
    Head->SetIndexNumber(6);
    Head->ClearBuffer();
    Head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1001")));
    ASSERT_EQ(Head->GetEqual(), 0);
  }
  // Stops with a failure if the record can't be read; otherwise it is the current record of Pos,
  // with any unsaved field values there replaced.
  void Read(int32_t position) {
    Pos->SetPosition(position);
    ASSERT_EQ(Pos->GetDirect(), 0);
  }
  // Reads through a view of its own, so it sees what is in the file and not an unsaved value in
  // the buffer of Pos, and it doesn't move Pos either.
  double StoredGesamt(int32_t position) {
    auto view = Open("POS_Table", "KZ_LTP_1.DAT");
    view->SetPosition(position);
    EXPECT_EQ(view->GetDirect(), 0);
    return GermanFormat::StrToFloat(view->FieldValue(QStringLiteral("GESAMT")));
  }
  TZRZwischenSumBand* Band() {
    auto* band = new TZRZwischenSumBand(Page, Setup.Size);
    band->show();
    return band;
  }

  TFormSetup Setup;
  std::unique_ptr<QScrollArea> Box;
  TZRCustomPage* Page = nullptr;
  int32_t Before = 0, Own = 0;
};

TEST_F(ZwSumBand_, ShowsTheSumOnTheShippedFormAndStoresIt) {
  MakePage(MakeSetup(ShippedFormBytes(QStringLiteral("Rechnung.FDC")), QStringLiteral("Rechnung.FDC")));
  Sample();
  Read(Own);
  TZRZwischenSumBand* band = Band();
  EXPECT_EQ(band->Kind, QLatin1Char('Z'));
  EXPECT_FALSE(band->Renumbering);
  EXPECT_EQ(band->RequestedTop(), 2000);
  EXPECT_EQ(band->height(), 24);
  ASSERT_NE(band->SumField(), nullptr);
  EXPECT_FALSE(band->SumField()->isEnabled());
  EXPECT_EQ(band->FocusEdit()->statusTip(), QStringLiteral("Rechte Mousetaste: Auswahl von - bis"));
  ASSERT_EQ(band->Texts.size(), 1u);
  EXPECT_EQ(band->Texts[0]->text(), QStringLiteral("Zwischensumme"));
  EXPECT_EQ(band->Shapes.size(), 1u);

  band->LoadRecord(Pos.get(), Own, Head.get(), QStringLiteral("1001"), Before);
  // 100,00 + 19,99 = 119,99: the 250,50 drops out through its status 1 and the 80,00 as a
  // supplement.
  EXPECT_EQ(band->SumField()->text(), QStringLiteral("119,99"));
  EXPECT_EQ(Page->Bands.size(), 1);
  // Into the band's own record in the buffer; stored by the save.
  EXPECT_DOUBLE_EQ(GermanFormat::StrToFloat(Pos->FieldValue(QStringLiteral("GESAMT"))), 119.99);
  // The file still has the 0 from Sample here, which shows that loading alone stores nothing.
  EXPECT_EQ(StoredGesamt(Own), 0.0);
  EXPECT_EQ(band->Save(), 0);
  EXPECT_DOUBLE_EQ(StoredGesamt(Own), 119.99);

  // A later change is summed again; the walk leaves the editor's table where it was.
  SetField(Before, "GESAMT", QStringLiteral("20,00"));
  // The buffer now holds a record other than the band's own, so a walk that failed to restore
  // position, fields or index would show up in the checks below. The new sum is 100,00 + 20,00.
  Read(Before);
  EXPECT_DOUBLE_EQ(band->CalcSubtotal(), 120.00);
  EXPECT_EQ(Pos->Position(), Before);
  EXPECT_EQ(Pos->FieldValue(QStringLiteral("POSNR")).trimmed(), QStringLiteral("40"));
  EXPECT_EQ(Pos->IndexNumber(), 0);
}

// A new subtotal starts from the record the editor read last: it takes that record's range,
// but the record's GESAMT stays as it is.
TEST_F(ZwSumBand_, ANewSubtotalLeavesTheRecordInTheBufferAlone) {
  MakePage(SummaryForm(true, true));
  Sample();
  // The VP_ fields are the start of the range and the BP_ fields its end. Title and position
  // numbers are put in through JustifyKey with width 10, while the lot is plain text.
  SetField(Before, "VP_LOSNR", QStringLiteral("01"));
  SetField(Before, "VP_TITELNR", TForm_Controll::JustifyKey(QStringLiteral("1"), 10));
  SetField(Before, "VP_POSNR", TForm_Controll::JustifyKey(QStringLiteral("10"), 10));
  SetField(Before, "BP_LOSNR", QStringLiteral("01"));
  SetField(Before, "BP_TITELNR", TForm_Controll::JustifyKey(QStringLiteral("1"), 10));
  SetField(Before, "BP_POSNR", TForm_Controll::JustifyKey(QStringLiteral("20"), 10));
  Read(Before);
  TZRZwischenSumBand* fresh = Band();
  // Position 0 asks for a new subtotal, so the buffer still belongs to the record at Before.
  fresh->LoadRecord(Pos.get(), 0, Head.get(), QStringLiteral("1001"), Before);
  EXPECT_EQ(fresh->RangeFrom.PosNr.trimmed(), QStringLiteral("10"));
  EXPECT_EQ(fresh->RangeTo.PosNr.trimmed(), QStringLiteral("20"));
  // Range 01/1/10 .. 01/1/20: 100,00 (250,50 of status 1 does not count).
  EXPECT_EQ(fresh->SumField()->text(), QStringLiteral("100,00"));
  // File and buffer differ on purpose: the old record keeps its 19,99 in the file, while the
  // amount in the buffer is 0 and not the new sum of 100,00.
  EXPECT_DOUBLE_EQ(StoredGesamt(Before), 19.99);
  EXPECT_EQ(GermanFormat::StrToFloat(Pos->FieldValue(QStringLiteral("GESAMT"))), 0.0);

  // The record it makes: a subtotal position with its range and its sum.
  ASSERT_EQ(fresh->InitRecord(Pos.get()), 0);
  EXPECT_EQ(Pos->FieldValue(QStringLiteral("KZ")), QStringLiteral("P"));
  EXPECT_EQ(Pos->FieldValue(QStringLiteral("KENNUNG")), QStringLiteral("Z"));
  EXPECT_EQ(Pos->FieldValue(QStringLiteral("ART")).trimmed(), QStringLiteral("0"));
  EXPECT_EQ(Pos->FieldValue(QStringLiteral("TDATUM")), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
  EXPECT_EQ(Pos->FieldValue(QStringLiteral("VP_POSNR")).trimmed(), QStringLiteral("10"));
  EXPECT_EQ(Pos->FieldValue(QStringLiteral("BP_POSNR")).trimmed(), QStringLiteral("20"));
  EXPECT_DOUBLE_EQ(GermanFormat::StrToFloat(Pos->FieldValue(QStringLiteral("GESAMT"))), 100.00);
}

TEST_F(ZwSumBand_, AFormWithoutSumFieldComputesNothing) {
  MakePage(SummaryForm(true, false));
  Sample();
  Read(Own);
  TZRZwischenSumBand* band = Band();
  EXPECT_EQ(band->SumField(), nullptr);
  band->LoadRecord(Pos.get(), Own, Head.get(), QStringLiteral("1001"), Before);
  EXPECT_EQ(band->CalcSubtotal(), 0.0);
  // A non-zero amount is stored and read back first, so the 0 expected after Save can only come
  // from the save itself and not from Sample.
  SetField(Own, "GESAMT", QStringLiteral("55"));
  Read(Own);
  EXPECT_EQ(band->Save(), 0);
  EXPECT_EQ(StoredGesamt(Own), 0.0);
}

TEST_F(ZwSumBand_, AClickFocusesTheBandAndShowsItsSum) {
  MakePage(SummaryForm(true, true));
  Sample();
  Read(Own);
  TZRZwischenSumBand* band = Band();
  band->LoadRecord(Pos.get(), Own, Head.get(), QStringLiteral("1001"), Before);
  Page->Realign();
  Box->show();
  // The focus check below needs an active, exposed window; without one hasFocus stays false even
  // if the band asked for the focus.
  QApplication::setActiveWindow(Box.get());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(Box.get()));
  // Changed after LoadRecord, so the 129,99 (100,00 + 29,99) can only come from a new calculation
  // at the click. Own is then read again to have the band's record in the buffer.
  SetField(Before, "GESAMT", QStringLiteral("29,99"));
  Read(Own);
  QTest::mouseClick(band, Qt::RightButton, {}, QPoint(5, 5));
  EXPECT_TRUE(band->FocusEdit()->hasFocus());
  EXPECT_FALSE(band->Left());
  EXPECT_EQ(band->SumField()->text(), QStringLiteral("129,99"));
  EXPECT_EQ(band->statusTip(), QStringLiteral("Rechte Mousetaste: Auswahl von - bis"));
}

}  // namespace
