// The grand-total band on a page, offscreen: its figures from the layout stream's sums, the
// head fields it writes, the down-payment net typed or taken as a share of the order value,
// the discount lines on every shipped form, and leaving the band.
#include "DocumentFixture.h"

#include <QApplication>
#include <QDir>
#include <QThread>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

#include "BTRVIParams.h"
#include "BandFormsFixture.h"
#include "GermanFormat.h"
#include "LockHolderProcess.h"
#include "Messages.h"
#include "TVAFieldCodec.h"
#include "ZRBandEdits.h"
#include "ZRGSumBand.h"
#include "ZRPages.h"
#include "ZRPositionController.h"
#include "ZRStream.h"
#include "ZRSumFormsFixture.h"
#include "ZRZwischenSumBand.h"

namespace {

// Collects messages instead of showing them, answering each with mrOk so that the code under test
// runs on. The hook holds this object's address and the destructor clears it, so the log must stay
// in place and two logs must not overlap.
struct TGSumMessages {
  QStringList Texts;
  std::vector<TMsgDlgType> Types;
  TGSumMessages() {
    Messages::SetHook([this](const TMessageRecord& r) {
      Texts.append(r.Text);
      Types.push_back(r.Type);
      return int(mrOk);
    });
  }
  ~TGSumMessages() { Messages::SetHook({}); }
};

// Builds a band in steps: MakePage first, then Sums for the layout figures and Head_ for the
// document head, then Band, which loads and calculates. A down-payment net comes from InvoiceText,
// which has to be stored before Band if the band is to find it.
class GSumBand_ : public TDocumentFixture {
 protected:
  void SetUp() override {
    TDocumentFixture::SetUp();
    Text = Open("POS_TXT_Table", "KZ_LTP_1.DAT");
    TOpenDocument::SetCurrentAufEbene(1);
    SavedEuro = BTRVI::EuroKurs;
    // EuroKurs is global, so the old value is kept for TearDown. A rate of 2 makes the euro total
    // half of the gross total.
    BTRVI::EuroKurs = 2;
  }
  void TearDown() override {
    BTRVI::EuroKurs = SavedEuro;
    TOpenDocument::Clear();
  }

  // A page of the form with the layout stream's sums of one level.
  void MakePage(TFormSetup setup) {
    // The setup is kept as a member because Band takes its Size again later.
    Setup = std::move(setup);
    Box = std::make_unique<QScrollArea>();
    Box->resize(800, 900);
    Page = new TZRCustomPage(Box.get(), 1, Setup.Size);
    // The scroll area owns the page from here on. A later MakePage replaces Box and so deletes the
    // old page; Page must not be deleted by hand.
    Box->setWidget(Page);
    Page->SetPageSize(1003, 760);
    Page->StreamController = &Stream;
  }
  void Sums(double net, double net7) {
    // Starts a new stream, so a second call replaces the earlier figures instead of adding to
    // them. The band sees them at its next CalcTotals.
    Stream.NewMemoryStream();
    TLayoutEntry e;
    e.BandKind = BandKind::Position;
    e.Page = 1;
    e.Sum[0] = net;
    e.Sum7[0] = net7;
    Stream.AppendEntry(e);
  }
  // The head of the document with its rates, read into the head control's buffer.
  void Head_(const TFieldValues& fields) {
    // The rates of 19 and 7 percent stand in each head, so a test names just the fields it is
    // about.
    TFieldValues all = {{"MWST", QStringLiteral("19")}, {"MwSt7", QStringLiteral("7")}};
    for (const auto& f : fields) all.push_back(f);
    InsertHead(QStringLiteral("1001"), all);
  }
  // DocType and TeilRecNr are set before LoadTotals, and CalcTotals comes last, when records and
  // layout are in place. The 0 stands where the chain's first position could be passed; these
  // figures come from the stream or the invoice text instead.
  TZRGSumBand* Band(TDocType type) {
    auto* band = new TZRGSumBand(Page, Setup.Size);
    band->DocType = type;
    band->TeilRecNr = 1;
    band->LoadTotals(Pos.get(), Text.get(), 0, Head.get());
    band->show();
    Page->Realign();
    band->CalcTotals();
    return band;
  }
  // The invoice text of part 1 with its stored down-payment net.
  int32_t InvoiceText(const QString& wert) {
    // Clearing the buffer keeps values of an earlier record out of the new one. The returned
    // position lets Stored find this very record again.
    Text->ClearBuffer();
    SetChainKey(*Text, QStringLiteral("1001"), QStringLiteral("1"), QStringLiteral("00000"), QStringLiteral("1"));
    Text->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("R"));
    Text->SetFieldValue(QStringLiteral("Wert"), wert);
    EXPECT_EQ(Text->Insert(), 0);
    return Text->Position();
  }
  double Stored(int32_t position) {
    // Reads through a second handle, so the result is what the file holds and not what is still in
    // the buffer of Text.
    auto view = Open("POS_TXT_Table", "KZ_LTP_1.DAT");
    view->SetPosition(position);
    EXPECT_EQ(view->GetDirect(), 0);
    return GermanFormat::StrToFloat(view->FieldValue(QStringLiteral("Wert")));
  }
  double HeadNumber(const char* name) {
    return GermanFormat::StrToFloat(Head->FieldValue(QString::fromLatin1(name)));
  }
  static QString Shown(TZRGSumBand* band, const char* name) {
    QLabel* l = band->ResultText(QString::fromLatin1(name));
    return l ? l->text() : QStringLiteral("<none>");
  }
  void ShowWindow() {
    Box->show();
    QApplication::setActiveWindow(Box.get());
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Box.get()));
  }

  std::unique_ptr<TVAccess> Text;
  // Declared before Box and therefore destroyed after it: the page keeps a pointer to this stream.
  TZRStreamController Stream;
  TFormSetup Setup;
  std::unique_ptr<QScrollArea> Box;
  TZRCustomPage* Page = nullptr;
  double SavedEuro = 0;
};

// One row of input and the texts the band must show. FormDiscount says whether the form has
// discount lines at all, DiscountShown whether they are visible with these figures.
struct TGSumCase {
  const char* Name;
  bool FormDiscount;
  double Net, Net7, Percent;
  bool DiscountShown;
  const char *NetEdit, *Discount, *Subtotal, *Vat, *Gross, *Net7Shown, *Total;
};

// With 3 % on 1.000,00 the discount is 30,00, the subtotal 970,00, the tax at 19 % 184,30 and the
// gross 1.154,30. For 999,99 the discount of 29,9997 is rounded to 30,00 before it is subtracted,
// which gives 969,99. With both rates, 200,00 becomes 194,00, plus 13,58 tax is 207,58, and the
// total is 1.361,88. A form without discount lines ignores the percentage.
const TGSumCase kGSumTotalsCases[] = {
    {"discount", true, 1000.00, 0, 3, true, "1.000,00", "30,00", "970,00", "184,30", "1.154,30", "0,00", "1.154,30"},
    {"form without discount lines", false, 1000.00, 0, 3, false, "1.000,00", "", "", "190,00",
     "1.190,00", "0,00", "1.190,00"},
    {"discount in cents", true, 999.99, 0, 3, true, "999,99", "30,00", "969,99", "184,30", "1.154,29", "0,00",
     "1.154,29"},
    {"no discount", true, 1000.00, 0, 0, false, "1.000,00", "0,00", "1.000,00", "190,00", "1.190,00", "0,00",
     "1.190,00"},
    // Both rates lose the discount, as on paper.
    {"both rates", true, 1000.00, 200.00, 3, true, "1.000,00", "30,00", "970,00", "184,30", "1.154,30", "194,00",
     "1.361,88"},
};

TEST_F(GSumBand_, TotalsFromTheLayoutSums) {
  for (const TGSumCase& c : kGSumTotalsCases) {
    SCOPED_TRACE(c.Name);
    Reset();
    // Text is opened again after Reset, before the new band is given its pointer.
    Text = Open("POS_TXT_Table", "KZ_LTP_1.DAT");
    MakePage(SummaryForm(c.FormDiscount, true));
    Sums(c.Net, c.Net7);
    // The order number matters here: without one the band leaves the order values in the head
    // alone, as OrderValuesByDocumentType shows.
    Head_({{"GRRABATT1", QString::number(c.Percent)}, {"AUFTRAGSNR", QStringLiteral("A-1")}});
    TZRGSumBand* band = Band(dtAngebot);
    EXPECT_EQ(band->HasDiscount(), c.FormDiscount);
    EXPECT_EQ(band->NetEdit()->text(), QString::fromLatin1(c.NetEdit));
    EXPECT_EQ(Shown(band, "NachlassWert"), QString::fromLatin1(c.Discount));
    EXPECT_EQ(Shown(band, "SumZwischen1"), QString::fromLatin1(c.Subtotal));
    EXPECT_EQ(Shown(band, "SumMwSt"), QString::fromLatin1(c.Vat));
    EXPECT_EQ(Shown(band, "SumBruttoSum"), QString::fromLatin1(c.Gross));
    EXPECT_EQ(Shown(band, "SumNettoPreis7"), QString::fromLatin1(c.Net7Shown));
    EXPECT_EQ(Shown(band, "SumBruttoPreis"), QString::fromLatin1(c.Total));
    EXPECT_EQ(Shown(band, "SumMwStProz"), QStringLiteral("19,00"));
    if (c.FormDiscount) {
      EXPECT_EQ(band->DiscountShown(), c.DiscountShown);
      // The window is never shown in this test, so visibility is asked relative to the band;
      // isVisible would be false for every label.
      EXPECT_EQ(band->ResultText(QStringLiteral("NachlassWert"))->isVisibleTo(band), c.DiscountShown);
    }
    // The order value of an offer is its net after the discount, of both rates.
    const GSumTotals::TFigures& f = band->Figures();
    EXPECT_DOUBLE_EQ(HeadNumber("AUFWNETTO"), f.NetAfterDiscount);
    EXPECT_DOUBLE_EQ(HeadNumber("AufWNetto7"), f.Net7AfterDiscount);
    EXPECT_DOUBLE_EQ(HeadNumber("AufWBrutto7"), f.Gross7);
    EXPECT_DOUBLE_EQ(HeadNumber("AUFWBRUTTO"), f.Gross);
    // Where no discount applies, the head's amount ends up as 0, even if the percentage is 3 and
    // the form merely lacks the lines.
    EXPECT_DOUBLE_EQ(HeadNumber("GRRABATTDM"), c.DiscountShown ? f.DiscountAmount : 0.0);
    // The divisor is the EuroKurs of 2 from SetUp: 1.154,30 gives 577,15.
    EXPECT_EQ(Shown(band, "SumBruttoPreisEUR"), ZRLabel_FormatAmount(f.TotalGross / 2));
    delete band;
  }
}

TEST_F(GSumBand_, NoNetLeavesTheDiscountUnwrittenAndTheLinesHidden) {
  MakePage(SummaryForm(true, true));
  Sums(0, 0);
  // The stored amount of 12,34 fits no calculation here, so finding it unchanged proves that
  // nothing was written. The rate of 3 % alone must not bring up the discount lines.
  Head_({{"GRRABATT1", QStringLiteral("3")}, {"GRRABATTDM", QStringLiteral("12,34")}});
  TZRGSumBand* band = Band(dtRechnung);
  EXPECT_FALSE(band->DiscountShown());
  EXPECT_DOUBLE_EQ(HeadNumber("GRRABATTDM"), 12.34);
  // Shown again once there is a net, hidden again without: the moves cancel out.
  const int vatTop = band->ResultText(QStringLiteral("SumMwSt"))->y();
  // The same band is calculated again with new sums, so the labels move from where the last
  // calculation left them.
  Sums(100, 0);
  band->CalcTotals();
  EXPECT_TRUE(band->DiscountShown());
  EXPECT_EQ(band->ResultText(QStringLiteral("SumMwSt"))->y(), vatTop + band->DiscountShift());
  // Showing lines that are already shown must not add the shift a second time.
  band->ShowDiscount(true);
  EXPECT_EQ(band->ResultText(QStringLiteral("SumMwSt"))->y(), vatTop + band->DiscountShift());
  Sums(0, 0);
  band->CalcTotals();
  EXPECT_EQ(band->ResultText(QStringLiteral("SumMwSt"))->y(), vatTop);
}

TEST_F(GSumBand_, OrderValuesByDocumentType) {
  // Net and Gross say whether the band writes that order value into the head. An invoice writes
  // the gross but keeps the net, an order writes both, and a document without an order number
  // writes neither.
  struct {
    const char* Name;
    TDocType Type;
    const char* OrderNumber;
    bool Net, Gross;
  } rows[] = {{"invoice", dtRechnung, "A-1", false, true},
              {"order", dtAuftrag, "A-1", true, true},
              {"no order number", dtAngebot, "", false, false}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.Name);
    Reset();
    Text = Open("POS_TXT_Table", "KZ_LTP_1.DAT");
    MakePage(SummaryForm(true, true));
    Sums(1000, 200);
    // The stored 1 marks a field the band has not touched, since none of the calculated figures is
    // 1.
    Head_({{"AUFTRAGSNR", QString::fromLatin1(r.OrderNumber)}, {"AUFWNETTO", QStringLiteral("1")},
           {"AUFWBRUTTO", QStringLiteral("1")}, {"AufWNetto7", QStringLiteral("1")}});
    TZRGSumBand* band = Band(r.Type);
    EXPECT_DOUBLE_EQ(HeadNumber("AUFWNETTO"), r.Net ? 1000.00 : 1.0);
    EXPECT_DOUBLE_EQ(HeadNumber("AUFWBRUTTO"), r.Gross ? 1190.00 : 1.0);
    // The reduced-rate order value is the reduced-rate net, as printing reads it.
    EXPECT_DOUBLE_EQ(HeadNumber("AufWNetto7"), r.Gross ? 200.00 : 1.0);
    // The reduced-rate fields follow the gross flag, so an invoice writes them as well: 200 at 7 %
    // is 14 tax and 214 gross. The tax and gross fields were not preset, so untouched they read 0.
    EXPECT_DOUBLE_EQ(HeadNumber("AufWMwSt7"), r.Gross ? 14.00 : 0.0);
    EXPECT_DOUBLE_EQ(HeadNumber("AufWBrutto7"), r.Gross ? 214.00 : 0.0);
    delete band;
  }
}

TEST_F(GSumBand_, EuroRateZeroLeavesTheEuroTotalEmpty) {
  // The euro total is the gross divided by this rate, so 0 must lead to an empty label and not to
  // a division. TearDown puts the real rate back.
  BTRVI::EuroKurs = 0;
  MakePage(SummaryForm(true, true));
  Sums(1000, 0);
  Head_({});
  TZRGSumBand* band = Band(dtRechnung);
  EXPECT_EQ(Shown(band, "SumBruttoPreis"), QStringLiteral("1.190,00"));
  EXPECT_EQ(Shown(band, "SumBruttoPreisEUR"), QString());
  EXPECT_FALSE(band->Figures().HasEuro);
}

TEST_F(GSumBand_, DownPaymentNetTypedIsStoredWithTheInvoiceText) {
  MakePage(SummaryForm(true, true));
  // The 5.000 from the layout must not appear: a down-payment invoice takes its net from the
  // invoice text, here 500,00 with 95,00 tax.
  Sums(5000, 0);
  Head_({});
  const int32_t text = InvoiceText(QStringLiteral("500,00"));
  TZRGSumBand* band = Band(dtAbschlagsrechnung);
  EXPECT_TRUE(band->NetEdit()->isEnabled());
  EXPECT_DOUBLE_EQ(band->GetDownPaymentNet(), 500.00);
  EXPECT_EQ(band->NetEdit()->text(), QStringLiteral("500,00"));
  EXPECT_EQ(Shown(band, "SumMwSt"), QStringLiteral("95,00"));
  ShowWindow();
  TGSumMessages log;
  band->NetEdit()->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(band->NetEdit()->hasFocus());
  // Selecting the old amount makes the typed 600 replace it.
  band->NetEdit()->selectAll();
  QTest::keyClicks(band->NetEdit(), QStringLiteral("600"));
  // Leaving the field is what stores the amount and recalculates: 600 at 19 % is 114 tax and 714
  // gross.
  QTest::keyClick(band->NetEdit(), Qt::Key_Tab);
  QApplication::processEvents();
  EXPECT_TRUE(log.Texts.isEmpty()) << log.Texts.join(QLatin1Char('\n')).toStdString();
  EXPECT_DOUBLE_EQ(Stored(text), 600.00);
  EXPECT_EQ(Shown(band, "SumMwSt"), QStringLiteral("114,00"));
  EXPECT_EQ(Shown(band, "SumBruttoPreis"), QStringLiteral("714,00"));
}

TEST_F(GSumBand_, DownPaymentWithoutInvoiceTextIsNotTakenSilently) {
  MakePage(SummaryForm(true, true));
  Head_({});
  TZRGSumBand* band = Band(dtAbschlagsrechnung);
  // Without an invoice text there is no stored amount, and the net reads as 0.
  EXPECT_EQ(band->GetDownPaymentNet(), 0.0);
  TGSumMessages log;
  // Passing through without typing says nothing.
  band->NetEditExit();
  EXPECT_TRUE(log.Texts.isEmpty());
  band->NetEdit()->SetAsFloat(600);
  // The handler is called directly, so no window or focus is needed. The amount cannot be kept, so
  // the band says so and falls back to 0,00, leaving no figure on the page that the file does not
  // have.
  band->NetEditExit();
  EXPECT_EQ(log.Texts, QStringList(QStringLiteral(
                           "Der Betrag kann nicht gespeichert werden: Zu diesem Beleg gibt es keinen Rechnungstext.")));
  EXPECT_EQ(band->NetEdit()->text(), QStringLiteral("0,00"));
  EXPECT_EQ(Shown(band, "SumBruttoPreis"), QStringLiteral("0,00"));
}

TEST_F(GSumBand_, DownPaymentHeldByAnotherWorkstationIsReported) {
  Head_({});
  const int32_t text = InvoiceText(QStringLiteral("500,00"));
  // The handles of this process are closed before the other process starts and opened again once
  // it holds the record.
  Head.reset();
  Pos.reset();
  Text.reset();
  TLockHolderProcess holder;
  ASSERT_TRUE(holder.Start([this, text]() -> std::shared_ptr<void> {
    auto view = Open("POS_TXT_Table", "KZ_LTP_1.DAT");
    view->SetPosition(text);
    if (view->GetDirect(200) != 0) return nullptr;
    // The holder gets the open view itself, and with it the locked record. The shared_ptr to void
    // still closes it in the right way when it is dropped. A view that could not read the record
    // returns null instead.
    return std::shared_ptr<void>(std::move(view));
  }));
  Head = Open("FKT_Table", "KZ_FKT_1.DAT");
  Pos = Open("POS_Table", "KZ_LTP_1.DAT");
  Text = Open("POS_TXT_Table", "KZ_LTP_1.DAT");
  // The freshly opened head has no current record, so it is looked up again by its project key
  // before the band loads from it.
  Head->SetIndexNumber(6);
  Head->ClearBuffer();
  Head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1001")));
  ASSERT_EQ(Head->GetEqual(), 0);
  MakePage(SummaryForm(true, true));
  TZRGSumBand* band = Band(dtAbschlagsrechnung);
  TGSumMessages log;
  band->NetEdit()->SetAsFloat(600);
  band->NetEditExit();
  // The failed write is reported once and as an error.
  EXPECT_EQ(log.Texts, QStringList(QStringLiteral("Speicherfehler")));
  ASSERT_EQ(log.Types.size(), 1u);
  EXPECT_EQ(log.Types[0], TMsgDlgType::mtError);
  holder.Release();
  // Read after the lock is released: the stored 500 is still there, so the typed 600 never reached
  // the file.
  EXPECT_DOUBLE_EQ(Stored(text), 500.00);
}

// The dialog: 30 % of an order value of 10.000 is 3.000, taken over into the net.
TEST_F(GSumBand_, RightMouseOpensTheShareOfTheOrderValue) {
  MakePage(SummaryForm(true, true));
  Head_({{"AUFWNETTO", QStringLiteral("10000")}});
  const int32_t text = InvoiceText(QStringLiteral("0"));
  TZRGSumBand* band = Band(dtAbschlagsrechnung);
  ShowWindow();
  band->NetEdit()->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(band->NetEdit()->toolTip(), QStringLiteral("rechte Maustaste = berechnung Prozentwert!"));
  bool seen = false;
  // Queued before the click because the right click does not return while the dialog is open. The
  // dialog's own event loop runs this function, which has to close the dialog or the test would
  // hang.
  QTimer::singleShot(0, [&] {
    TFormAuftragProz* d = band->OpenDialog();
    // A failed assertion here leaves just this function, so the flag set after it tells the test
    // that the dialog really was there.
    ASSERT_NE(d, nullptr);
    seen = true;
    EXPECT_EQ(d->windowTitle(), QStringLiteral("Abschlag auf Auftragswert"));
    EXPECT_EQ(d->GESAMTANG->AsFloat(), 10000.0);
    EXPECT_TRUE(d->GESAMTANG->isReadOnly());
    EXPECT_LT(d->SpeedButton2->x(), d->SpeedButton1->x());
    QTest::keyClicks(d->AbschlagProz, QStringLiteral("30"));
    // The share follows the typing at once: 10.000 * 30 / 100 = 3.000.
    EXPECT_DOUBLE_EQ(d->GESAMTAB->AsFloat(), 3000.00);
    QTest::mouseClick(d->SpeedButton2, Qt::LeftButton);
  });
  QTest::mouseClick(band->NetEdit(), Qt::RightButton);
  EXPECT_TRUE(seen);
  // Once closed, the dialog is no longer reachable through the band.
  EXPECT_EQ(band->OpenDialog(), nullptr);
  EXPECT_EQ(band->NetEdit()->text(), QStringLiteral("3.000,00"));
  // Taking the share over also stores it, without the field being left first. The gross is 3.000
  // plus 570 tax.
  EXPECT_DOUBLE_EQ(Stored(text), 3000.00);
  EXPECT_EQ(Shown(band, "SumBruttoPreis"), QStringLiteral("3.570,00"));
}

// Without a stored order value the dialog sums the chain; with an order value of 0 a typed
// percentage changes nothing.
TEST_F(GSumBand_, TheDialogTakesTheChainsOrderValueWhenTheHeadHasNone) {
  MakePage(SummaryForm(true, true));
  Head_({});
  Append('P', QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("10"), {{"GESAMT", QStringLiteral("400")}});
  // This position carries STATDR 3 and stays out of the order value, so the sum is 400 and not
  // 499.
  Append('P', QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("20"),
         {{"GESAMT", QStringLiteral("99")}, {"STATDR", QStringLiteral("3")}});
  // The head is read again after the positions were added, because LoadTotals below starts from
  // the ERSTEPOS in its buffer.
  Head->SetIndexNumber(6);
  Head->ClearBuffer();
  Head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1001")));
  ASSERT_EQ(Head->GetEqual(), 0);
  // Built by hand instead of through Band, which passes 0 as the first position and would give no
  // chain to sum.
  auto* band = new TZRGSumBand(Page, Setup.Size);
  band->DocType = dtAbschlagsrechnung;
  band->LoadTotals(Pos.get(), Text.get(), Head->FieldValue(QStringLiteral("ERSTEPOS")).toInt(), Head.get());
  EXPECT_DOUBLE_EQ(band->SumOrderValue(), 400.00);

  TFormAuftragProz dialog;
  dialog.GESAMTANG->SetAsFloat(0);
  // The 12 is a marker: with an order value of 0 the typed 30 % must leave it as it is.
  dialog.GESAMTAB->SetAsFloat(12);
  QTest::keyClicks(dialog.AbschlagProz, QStringLiteral("30"));
  EXPECT_DOUBLE_EQ(dialog.GESAMTAB->AsFloat(), 12.0);
  EXPECT_EQ(dialog.size(), QSize(230, 125));
  EXPECT_EQ(dialog.SpeedButton2->text(), QStringLiteral("&Übernehmen"));
  EXPECT_EQ(dialog.SpeedButton1->text(), QStringLiteral("&Beenden"));
  EXPECT_TRUE(dialog.windowFlags() & Qt::FramelessWindowHint);
  delete band;
}

TEST(GSumTotals, TheDialogStaysOnTheScreen) {
  const QRect screen(0, 0, 1024, 768);
  const QSize d(230, 125);
  // The dialog's right edge lines up with the field's: 600 + 68 - 230 = 438, at the field's top.
  // In the second case the left edge would be -62 and becomes 1, and the top of 10 becomes 40. In
  // the third the dialog would reach down to 825 on a screen of 768, so it moves up to 613.
  EXPECT_EQ(GSumTotals::DialogPlace(QRect(600, 300, 68, 19), d, screen), QPoint(438, 300));
  EXPECT_EQ(GSumTotals::DialogPlace(QRect(100, 10, 68, 19), d, screen), QPoint(1, 40));
  EXPECT_EQ(GSumTotals::DialogPlace(QRect(600, 700, 68, 19), d, screen), QPoint(438, 768 - 125 - 30));
}

TEST_F(GSumBand_, RightMouseOnANormalInvoiceDoesNothing) {
  MakePage(SummaryForm(true, true));
  Sums(100, 0);
  Head_({});
  TZRGSumBand* band = Band(dtRechnung);
  ShowWindow();
  EXPECT_FALSE(band->NetEdit()->isEnabled());
  QTest::mouseClick(band, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(band->Left());
  // The net field is disabled on a normal invoice, so the band's FocusEdit takes the focus when
  // the band is entered.
  EXPECT_TRUE(band->FocusEdit()->hasFocus());
  EXPECT_EQ(band->NetEdit()->statusTip(), QStringLiteral("Bitte den Nettopreis eingeben"));
  bool opened = false;
  // If a dialog did open, this closes it again, so the test fails instead of hanging in the
  // dialog.
  QTimer::singleShot(0, [&] {
    if (band->OpenDialog()) {
      opened = true;
      band->OpenDialog()->reject();
    }
  });
  QTest::mouseClick(band->NetEdit(), Qt::RightButton);
  // With no dialog there is no inner event loop, so the queued check runs here, before the flag is
  // read.
  QApplication::processEvents();
  EXPECT_FALSE(opened);
}

// Leaving the band saves nothing and marks the page with -99.
TEST_F(GSumBand_, LeavingMarksThePageAndSavesNothing) {
  MakePage(SummaryForm(true, true));
  Sums(100, 0);
  Head_({});
  auto* other = new QLineEdit(Page);
  other->setGeometry(0, 700, 100, 20);
  TZRGSumBand* band = Band(dtRechnung);
  ShowWindow();
  int saved = 0, left = 0;
  band->OnSaved = [&](QObject*) { ++saved; };
  band->OnDeActive = [&](QObject*) { ++left; };
  QTest::mouseClick(band, Qt::LeftButton, {}, QPoint(5, 5));
  EXPECT_FALSE(band->Left());
  // Any value other than -99 will do; it shows that leaving the band is what sets the mark.
  Page->CurrentPos = 7;
  QTest::mouseClick(other, Qt::LeftButton);
  EXPECT_TRUE(band->Left());
  EXPECT_EQ(Page->CurrentPos, -99);
  // OnSaved stays silent while OnDeActive comes exactly once.
  EXPECT_EQ(saved, 0);
  EXPECT_EQ(left, 1);
}

// Every shipped document form: with and without discount, the shown texts never overlap.
TEST_F(GSumBand_, ShippedFormsCloseUpTheDiscountLinesWithoutOverlap) {
  for (const QString& name : ShippedDocumentForms()) {
    for (bool discount : {true, false}) {
      SCOPED_TRACE((name + (discount ? " with discount" : " without discount")).toStdString());
      Reset();
      Text = Open("POS_TXT_Table", "KZ_LTP_1.DAT");
      MakePage(MakeSetup(ShippedFormBytes(name), name));
      Sums(1000, 200);
      Head_({{"GRRABATT1", discount ? QStringLiteral("3") : QStringLiteral("0")}});
      TZRGSumBand* band = Band(dtRechnung);
      // The rest of the loop relies on the discount labels being there, so a form without them
      // stops the test.
      ASSERT_TRUE(band->HasDiscount());
      EXPECT_EQ(band->DiscountShown(), discount);
      std::vector<QWidget*> shown;
      for (QWidget* w : band->findChildren<QWidget*>()) {
        // Just what a reader sees is collected: visible labels with text and visible edits. Empty
        // labels may lie over others without harm, and FocusEdit is no part of the printed text.
        if (!w->isVisibleTo(band) || w == band->FocusEdit()) continue;
        auto* label = qobject_cast<QLabel*>(w);
        auto* edit = qobject_cast<QLineEdit*>(w);
        if ((label && label->text().trimmed().isEmpty()) || (!label && !edit)) continue;
        shown.push_back(w);
      }
      // The lower bound keeps the overlap check from passing merely because hardly anything was
      // found. Fewer texts remain when the discount lines are hidden.
      EXPECT_GE(shown.size(), discount ? 24u : 18u);
      for (size_t i = 0; i < shown.size(); ++i)
        for (size_t j = i + 1; j < shown.size(); ++j)
          EXPECT_FALSE(shown[i]->geometry().intersects(shown[j]->geometry()))
              << WidgetText(shown[i]) << " / " << WidgetText(shown[j]);
      if (const QString dir = qEnvironmentVariable("SERVALO_LOOK_DIR"); !dir.isEmpty())
        band->grab().save(QDir(dir).filePath(name + (discount ? QStringLiteral("-nachlass.png") : QStringLiteral(".png"))));
      // A rate ends where the amounts of its column end.
      const std::pair<const char*, const char*> columns[] = {
          {"SumMwStProz", "SumMwSt"}, {"SumMwStProz7", "SumNettoPreis7"}, {"NachlassProz", "NachlassWert"}};
      for (const auto& [rate, amount] : columns) {
        QLabel* r = band->ResultText(QString::fromLatin1(rate));
        QLabel* a = band->ResultText(QString::fromLatin1(amount));
        // A hidden pair is passed over, as the discount rate and amount are in the run without
        // discount.
        if (!r->isVisibleTo(band) || !a->isVisibleTo(band)) continue;
        EXPECT_EQ(r->geometry().right(), a->geometry().right()) << rate;
      }
      // Every caption that closes up stays on the row of its value.
      for (QLabel* caption : band->Texts) {
        const QString n = caption->objectName();
        // The tax caption is the one compared: it has to move by the same distance as its amount.
        if (n == QLatin1String("x_MwSt")) {
          EXPECT_EQ(caption->y(), band->ResultText(QStringLiteral("SumMwSt"))->y());
        }
      }
      delete band;
    }
  }
}

// The editor's use, stood in for: a sample document paginated by the layout thread, its two
// subtotals and its grand total on the shipped invoice form.
TEST_F(GSumBand_, ASampleDocumentsSubtotalsAndGrandTotal) {
  Head_({{"AUFTRAGSNR", QStringLiteral("A-7")}});
  // Appends one position to the chain and returns its record position. GESAMT is quantity times
  // price, so "2" at "50" is stored as 100, and reduced puts the position under the 7 % rate.
  auto position = [&](const char* number, const char* quantity, const char* price, int statDr = 0,
                      bool nachtrag = false, bool reduced = false) {
    return Append('P', QStringLiteral("01"), QStringLiteral("1"), QString::fromLatin1(number),
                  {{"EM", QStringLiteral("Stk")}, {"MENGE01", QString::fromLatin1(quantity)},
                   {"PREIS1", QString::fromLatin1(price)},
                   {"GESAMT", TVAFieldCodec::FormatNumber(GermanFormat::StrToFloat(QString::fromLatin1(quantity)) *
                                                              GermanFormat::StrToFloat(QString::fromLatin1(price)),
                                                          15)},
                   {"STATDR", QString::number(statDr)},
                   {"NACHTRAG", nachtrag ? QStringLiteral("True") : QStringLiteral("False")},
                   {"MWST", reduced ? QStringLiteral("3") : QStringLiteral("0")},
                   {"POSBEZ1", QStringLiteral("Position ") + QString::fromLatin1(number)}});
  };
  // Appends a subtotal record. Without a range it sums what stands before it; VP and BP fields
  // name the first and last position it covers.
  auto subtotal = [&](const char* number, const TFieldValues& range) {
    TFieldValues fields = {{"KENNUNG", QStringLiteral("Z")}};
    for (const auto& f : range) fields.push_back(f);
    return Append('P', QStringLiteral("01"), QStringLiteral("1"), QString::fromLatin1(number), fields);
  };
  // The full-rate net is 100 + 19,99 = 119,99. Position 20 with STATDR 1 and position 30 marked
  // NACHTRAG do not count. The first subtotal shows the same 119,99; the second covers 40 to 50
  // across both rates, 19,99 + 300 = 319,99.
  position("10", "2", "50");
  position("20", "1", "250,50", 1);
  position("30", "1", "80", 0, true);
  const int32_t p40 = position("40", "1", "19,99");
  const int32_t z1 = subtotal("45", {});
  const int32_t p50 = position("50", "3", "100", 0, false, true);
  const int32_t z2 = subtotal("60", {{"VP_LOSNR", QStringLiteral("01")}, {"VP_TITELNR", QStringLiteral("1")},
                                     {"VP_POSNR", TForm_Controll::JustifyKey(QStringLiteral("40"), 10)},
                                     {"BP_LOSNR", QStringLiteral("01")}, {"BP_TITELNR", QStringLiteral("1")},
                                     {"BP_POSNR", TForm_Controll::JustifyKey(QStringLiteral("50"), 10)}});
  Head->SetIndexNumber(6);
  Head->ClearBuffer();
  Head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1001")));
  ASSERT_EQ(Head->GetEqual(), 0);

  MakePage(MakeSetup(ShippedFormBytes(QStringLiteral("Rechnung.FDC")), QStringLiteral("Rechnung.FDC")));
  TZRPositionController layout;
  layout.SetGeometry(FormGeometry(Setup));
  layout.Prepare(&Stream, nullptr, nullptr, nullptr, nullptr, Pos.get(), nullptr, nullptr, Head.get());
  layout.PartIndex = 0;
  layout.Restart(true, true);
  // The layout runs beside this loop, which keeps handling events while it waits. The limit of
  // 2000 rounds makes a stuck layout fail at the check below instead of blocking the run.
  for (int i = 0; i < 2000 && !(layout.Finished() && layout.Sleeping()); ++i) {
    QApplication::processEvents();
    QThread::msleep(2);
  }
  ASSERT_TRUE(layout.Finished());
  EXPECT_DOUBLE_EQ(Stream.SumNetto(1), 119.99);
  EXPECT_DOUBLE_EQ(Stream.SumNetto7(1), 300.00);

  std::vector<TZRZwischenSumBand*> subtotals;
  // Each subtotal is paired with the position just before it in the chain, which LoadRecord takes
  // as its last argument.
  for (auto [own, before] : {std::pair{z1, p40}, std::pair{z2, p50}}) {
    Pos->SetPosition(own);
    ASSERT_EQ(Pos->GetDirect(), 0);
    auto* band = new TZRZwischenSumBand(Page, Setup.Size);
    band->LoadRecord(Pos.get(), own, Head.get(), QStringLiteral("1001"), before);
    band->show();
    subtotals.push_back(band);
  }
  // An offer with an order number writes its order values, so both nets are found in the head
  // below. The total is 119,99 + 22,80 + 300 + 21 = 463,79.
  TZRGSumBand* total = Band(dtAngebot);
  ShowWindow();
  EXPECT_EQ(subtotals[0]->SumField()->text(), QStringLiteral("119,99"));
  EXPECT_EQ(subtotals[1]->SumField()->text(), QStringLiteral("319,99"));
  EXPECT_EQ(total->NetEdit()->text(), QStringLiteral("119,99"));
  EXPECT_EQ(Shown(total, "SumMwSt"), QStringLiteral("22,80"));
  EXPECT_EQ(Shown(total, "SumNettoPreis7"), QStringLiteral("300,00"));
  EXPECT_EQ(Shown(total, "SumMwSt7"), QStringLiteral("21,00"));
  EXPECT_EQ(Shown(total, "SumBruttoPreis"), QStringLiteral("463,79"));
  EXPECT_DOUBLE_EQ(HeadNumber("AUFWNETTO"), 119.99);
  EXPECT_DOUBLE_EQ(HeadNumber("AufWNetto7"), 300.00);
  // The layout is stopped while the stream and the tables it was given still exist.
  layout.Shutdown();
  // A look at the page for whoever asks for one.
  if (const QString dir = qEnvironmentVariable("SERVALO_LOOK_DIR"); !dir.isEmpty())
    Page->grab().save(QDir(dir).filePath(QStringLiteral("totals-page.png")));
}

}  // namespace
