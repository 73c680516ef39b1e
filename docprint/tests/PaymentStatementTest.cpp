// The payment statement of a project: the rows of its part-payment entries, the payments taken
// over into the payments file (once), their gross with discount, the order values and totals of
// the report, and the preview it reaches.
#include <QDate>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <vector>

#include "DocPrintRoot.h"
#include "DocumentRecords.h"
#include "PaymentStatement.h"
#include "QRPrev.h"
#include "QuickRep.h"
#include "ZRLabel.h"
#include "../../masterdata/tests/LockHolderProcess.h"

namespace {

// Runs the payment statement against record files filled by the test and checks the rows, the
// stored payments, the report's sums and the preview. Entries go into file 25, ShowStatement reads
// them for one project and writes their payments to file 61, and the report then reaches a preview
// factory that records its texts. Entries and payments therefore have to be in place before
// ShowStatement is called. The entry struct is filled by position, and what a test leaves out at
// the end means nothing paid, no discount and a fixed invoice date.
struct TEntry {
  const char* losNr;
  const char* rArt;
  const char* rechnNr;
  double teilBetrag, mwstBetrag, sicherheit;
  double zahlBetrag = 0, skontoProz = 0, skontoBtr = 0;
  const char* reDatum = "01.02.26";
};

// Supplies project 4711 and the helpers that fill and read the files. Previews collects one record
// for each report handed to the recording factory, in call order.
class TPaymentStatementTest : public TDocPrintRoot {
 protected:
  void SetUp() override {
    TDocPrintRoot::SetUp();
    auto head = Open(17);
    InsertHead(*head, QStringLiteral("4711"), QStringLiteral("10001"));
    // These head values lead to the order total used further down: 1000 less 10 % is 900, plus 19
    // % VAT (171) is 1071, and 5 % of that is 53.55 security.
    Put(*head, "AUFWNETTO", QStringLiteral("1000"));
    Put(*head, "GRRABATT1", QStringLiteral("10"));
    Put(*head, "MWST", QStringLiteral("19"));
    Put(*head, "SICHERHEIT", QStringLiteral("5"));
    Put(*head, "BETR1", QStringLiteral("Heizungsanlage Neubau"));
    ASSERT_EQ(head->Update(), 0);
    // The preview only makes its pages here; tests that want the window install it.
    report::TQuickRep::SetPreviewFactory([this](report::TQuickRep* rep, report::TQRPrinter* printer,
                                                const report::TPreviewOptions& options) {
      // The record is added before the pages are made, because the loop appends their texts to the
      // last entry.
      Previews.push_back({rep->ReportTitle(), options.ExportAllowed, options.PrintAllowed, {}});
      printer->GeneratePages();
      for (int p = 0; p < printer->Pages().PageCount(); ++p) Previews.back().Texts << printer->Pages().Texts(p);
    });
  }
  void TearDown() override {
    // The factory captures this fixture, and the shown handler may capture a test's locals, so
    // both are removed before those objects are gone.
    report::TQuickRep::SetPreviewFactory({});
    TQRStandardPreview::OnShown() = nullptr;
    TDocPrintRoot::TearDown();
  }
  // Amounts are written with a decimal comma, 29.75 as "29,75". QString::number keeps six
  // significant digits here, so 12345.67 would be stored as "12345,7"; test amounts have to stay
  // shorter than that.
  void AddEntries(const std::vector<TEntry>& entries, const QString& project = QStringLiteral("4711")) {
    auto z = Open(25);
    for (const TEntry& e : entries) {
      z->ClearBuffer();
      SetChainKey(*z, project, QLatin1String(e.losNr), QString(), QString());
      Put(*z, "KZ", QStringLiteral("Z"));
      Put(*z, "R_ART", QLatin1String(e.rArt));
      Put(*z, "RECHNNR", QLatin1String(e.rechnNr));
      Put(*z, "REDATUM", QLatin1String(e.reDatum));
      Put(*z, "TEILBETRAG", QString::number(e.teilBetrag).replace(QLatin1Char('.'), QLatin1Char(',')));
      Put(*z, "MWSTBETRAG", QString::number(e.mwstBetrag).replace(QLatin1Char('.'), QLatin1Char(',')));
      Put(*z, "MWSTPRO", QStringLiteral("19"));
      Put(*z, "SICHERHEIT", QString::number(e.sicherheit).replace(QLatin1Char('.'), QLatin1Char(',')));
      Put(*z, "ZAHLBETRAG", QString::number(e.zahlBetrag).replace(QLatin1Char('.'), QLatin1Char(',')));
      Put(*z, "SKONTOPROZ", QString::number(e.skontoProz).replace(QLatin1Char('.'), QLatin1Char(',')));
      Put(*z, "SKONTOBTR", QString::number(e.skontoBtr).replace(QLatin1Char('.'), QLatin1Char(',')));
      // Set on unpaid entries too, so the date alone does not make a payment; the paid amount
      // decides.
      Put(*z, "ZAHLDATUM", QStringLiteral("15.02.26"));
      ASSERT_EQ(z->Insert(), 0) << e.losNr;
    }
  }
  struct TPayment {
    int RefNr;
    QString KommNr, RechnNr, Datum;
    double Gezahlt, Skonto, SkontoProz, Brutto;
  };
  // Reads the whole file in the order of GetFirst and GetNext and stops at the first status other
  // than 0. An empty file gives an empty list.
  std::vector<TPayment> Payments() {
    auto z = Open(61);
    std::vector<TPayment> result;
    for (int s = z->GetFirst(); s == 0; s = z->GetNext())
      result.push_back({Text(*z, "RefNr").toInt(), Text(*z, "KommNr"), Text(*z, "RechnNr"), Text(*z, "Datum"),
                        Number(*z, "Gezahlt"), Number(*z, "Skonto"), Number(*z, "SkontoProz"), Number(*z, "Brutto")});
    return result;
  }
  // Stores a payment directly, as if it had been entered earlier, without discount or gross. The
  // amount is written without a decimal comma, so callers pass whole numbers.
  void AddPayment(const QString& rechnNr, int refNr, double paid) {
    auto z = Open(61);
    z->ClearBuffer();
    Put(*z, "RefNr", QString::number(refNr));
    Put(*z, "KommNr", QStringLiteral("4711"));
    Put(*z, "RechnNr", rechnNr);
    Put(*z, "Gezahlt", QString::number(paid));
    ASSERT_EQ(z->Insert(), 0);
  }

  struct TPreview {
    QString Title;
    bool ExportAllowed, PrintAllowed;
    QStringList Texts;
  };
  std::vector<TPreview> Previews;
};

// The first entry is paid with discount, the second without, and the third not at all, so three
// rows lead to two payments.
TEST_F(TPaymentStatementTest, RowsAndPaymentsTakenOverOnce) {
  AddEntries({{"1", "A", "R100", 595, 95, 29.75, 490, 2, 10},
              {"2", "A", "R101", 1190, 190, 59.5, 1000},
              {"3", "T", "R102", 238, 38, 11.9}});
  {
    TZahlForm form;
    ASSERT_TRUE(form.ShowStatement(QStringLiteral("4711")));
    ASSERT_EQ(form.ZParts().size(), 3u);
    EXPECT_EQ(form.ZParts()[0].RechnNr, QStringLiteral("R100"));
    // 595 gross less 95 VAT.
    EXPECT_DOUBLE_EQ(form.ZParts()[0].NettoBetrag, 500);
    EXPECT_EQ(form.ZParts()[2].LosNrI, 3);
  }
  auto payments = Payments();
  ASSERT_EQ(payments.size(), 2u);
  EXPECT_EQ(payments[0].RefNr, 1);
  EXPECT_EQ(payments[0].KommNr, QStringLiteral("4711"));
  EXPECT_EQ(payments[0].RechnNr, QStringLiteral("R100"));
  EXPECT_EQ(payments[0].Datum, QStringLiteral("15.02.2026"));
  EXPECT_DOUBLE_EQ(payments[0].Gezahlt, 490);
  EXPECT_DOUBLE_EQ(payments[0].Skonto, 10);
  EXPECT_DOUBLE_EQ(payments[0].SkontoProz, 2);
  // 490 paid plus the discount of 10.
  EXPECT_DOUBLE_EQ(payments[0].Brutto, 500);
  // Without a discount percentage no discount and no gross.
  EXPECT_EQ(payments[1].RechnNr, QStringLiteral("R101"));
  EXPECT_DOUBLE_EQ(payments[1].Gezahlt, 1000);
  EXPECT_DOUBLE_EQ(payments[1].Skonto, 0);
  EXPECT_DOUBLE_EQ(payments[1].Brutto, 0);
  // A second statement finds them and writes nothing.
  {
    TZahlForm form;
    ASSERT_TRUE(form.ShowStatement(QStringLiteral("4711")));
  }
  EXPECT_EQ(Payments().size(), 2u);
  // The statement is shown both times; just the writing of payments is skipped the second time.
  EXPECT_EQ(Previews.size(), 2u);
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();
}

// Each step is rounded to cents before the next one uses it. In the third case 3 % of 333.33 is
// 9.9999, so 10; 7 % of 323.33 is 22.6331, so 22.63; 10 % of 345.96 is 34.596, so 34.6. The narrow
// tolerance would show a missing rounding.
TEST_F(TPaymentStatementTest, OrderValues) {
  struct TCase {
    double net, discount, vat, security;
    bool flat;
    double expDiscount, expSubtotal, expVat, expTotal, expSecurity;
  } cases[] = {
      {1000, 10, 19, 5, false, 100, 900, 171, 1071, 53.55},
      {1000, 10, 19, 5, true, 100, 900, 171, 1071, 53.55},
      {333.33, 3, 7, 10, false, 10, 323.33, 22.63, 345.96, 34.6},
      {0, 10, 19, 5, false, 0, 0, 0, 0, 0},
  };
  for (const auto& c : cases) {
    const TOrderValues v = ComputeOrderValues(c.net, c.discount, c.vat, c.security, c.flat);
    EXPECT_NEAR(v.Discount, c.expDiscount, 1e-9) << c.net;
    EXPECT_NEAR(v.Subtotal, c.expSubtotal, 1e-9) << c.net;
    EXPECT_NEAR(v.Vat, c.expVat, 1e-9) << c.net;
    EXPECT_NEAR(v.Total, c.expTotal, 1e-9) << c.net;
    EXPECT_NEAR(v.Security, c.expSecurity, 1e-9) << c.net;
  }
}

TEST_F(TPaymentStatementTest, ReportTotalsAndRows) {
  AddEntries({{"1", "A", "R100", 595, 95, 30, 490, 2, 10, "00.00.00"},
              {"2", "N", "R101", 119, 19, 20},
              {"3", "S", "R102", 1190, 190, 100}});
  // Its number 2 leaves number 1 free, and the 490 from the entry is still taken over beside it.
  AddPayment(QStringLiteral("R100"), 2, 95);  // a second payment of the first invoice
  TZahlForm form;
  ASSERT_TRUE(form.ShowStatement(QStringLiteral("4711")));
  const auto& rows = form.ZParts();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].ReDatum, QDate::currentDate());   // "00.00.00" is no date
  EXPECT_EQ(rows[1].ReDatum, QDate(2026, 2, 1));
  EXPECT_DOUBLE_EQ(rows[1].NettoBetrag, 0);           // kind "N" has no net of its own
  const TZahljourList1& rep = *form.Report();
  EXPECT_DOUBLE_EQ(rep.SumGross, 595 + 119 + 1190);
  EXPECT_DOUBLE_EQ(rep.SumVat, 95 + 19 + 190);
  // The middle row adds 0 although 119 less 19 would be 100, because of its kind.
  EXPECT_DOUBLE_EQ(rep.SumNet, 500 + 0 + 1000);
  EXPECT_DOUBLE_EQ(rep.SumSecurity, 100);             // the final invoice's security replaces the rest
  EXPECT_DOUBLE_EQ(rep.SumPaid, 490 + 95);
  EXPECT_DOUBLE_EQ(rep.SumDiscount, 10);
  // The second payment of 95 has no stored gross and adds nothing here, although it counts in the
  // paid sum of 585.
  EXPECT_DOUBLE_EQ(rep.SumPaidGross, 500);
  EXPECT_DOUBLE_EQ(rep.Order.Total, 1071);

  ASSERT_EQ(Previews.size(), 1u);
  const TPreview& p = Previews[0];
  EXPECT_EQ(p.Title, QStringLiteral("Zahlungsaufstellung 4711"));
  EXPECT_FALSE(p.ExportAllowed);
  EXPECT_TRUE(p.PrintAllowed);
  // Each text must match a whole printed element, but may stand anywhere: "95,00" fits both the
  // VAT of R100 and its second payment.
  for (const char* t : {"Rechnungs- / Zahlungsaufstellung", "Summen:", "R100", "R101", "R102", "1.071,00", "53,55",
                        "1.904,00", "490,00", "95,00", "500,00", "Heizungsanlage Neubau", "MW%", "EURO"})
    EXPECT_TRUE(p.Texts.contains(QString::fromUtf8(t))) << t;
}

TEST_F(TPaymentStatementTest, WithoutFlatRateVatASplitVatRowPrintsNoPercentage) {
  AddEntries({{"1", "A", "R100", 595, 95, 0}, {"2", "A", "R101", 595, 95, 0}});
  {
    auto z = Open(25);
    z->ClearBuffer();
    SetChainKey(*z, QStringLiteral("4711"), QStringLiteral("2"), QString(), QString());
    Put(*z, "KZ", QStringLiteral("Z"));
    // This search may land on a later key when there is no exact match, so the invoice number is
    // checked before the record is changed.
    ASSERT_EQ(z->GetGreaterOrEqual(), 0);
    ASSERT_EQ(Text(*z, "RECHNNR"), QStringLiteral("R101"));
    Put(*z, "E_MWST_B2", QStringLiteral("40"));
    ASSERT_EQ(z->Update(), 0);
  }
  for (bool flat : {false, true}) {
    SCOPED_TRACE(flat);
    BTRVI::MwStPauschal = flat;
    // Emptied so that the first preview is the one of this pass.
    Previews.clear();
    TZahlForm form;
    ASSERT_TRUE(form.ShowStatement(QStringLiteral("4711")));
    EXPECT_DOUBLE_EQ(form.ZParts()[0].MwStPro, 19);
    // With a second VAT amount the row has no single rate and gets 0, unless the flat rate setting
    // is on.
    EXPECT_DOUBLE_EQ(form.ZParts()[1].MwStPro, flat ? 19 : 0);
    ASSERT_EQ(Previews.size(), 1u);
    EXPECT_EQ(Previews[0].Texts.contains(QStringLiteral("0.00")), !flat);
    EXPECT_EQ(Previews[0].Texts.count(QStringLiteral("19,00")), flat ? 3 : 1);  // rows and the head's label
  }
}

// One number is the beginning of the other and both contain a quote, so neither a prefix
// comparison nor a filter text broken by the quote would pass. The sum 50 + 20 + 11 = 81 shows
// that no payment is counted twice.
TEST_F(TPaymentStatementTest, InvoiceNumbersAreComparedAsValues) {
  AddEntries({{"1", "A", "R'7", 119, 19, 0}, {"2", "A", "R'70", 119, 19, 0}});
  AddPayment(QStringLiteral("R'7"), 1, 50);
  AddPayment(QStringLiteral("R'7"), 2, 20);
  AddPayment(QStringLiteral("R'70"), 1, 11);
  TZahlForm form;
  ASSERT_TRUE(form.ShowStatement(QStringLiteral("4711")));
  const auto first = form.PaymentsOf(form.ZParts()[0]);
  ASSERT_EQ(first.size(), 2u);
  EXPECT_DOUBLE_EQ(first[0].Gezahlt, 50);
  EXPECT_DOUBLE_EQ(first[1].Gezahlt, 20);
  EXPECT_EQ(form.PaymentsOf(form.ZParts()[1]).size(), 1u);
  EXPECT_DOUBLE_EQ(form.Report()->SumPaid, 81);
}

// The paid entry belongs to 4711, so the empty payments file shows that a refused call takes
// nothing over.
TEST_F(TPaymentStatementTest, UnknownProjectShowsNothing) {
  AddEntries({{"1", "A", "R100", 119, 19, 0, 50}});
  TZahlForm form;
  EXPECT_FALSE(form.ShowStatement(QStringLiteral("4712")));
  EXPECT_FALSE(form.ShowStatement(QString()));
  EXPECT_TRUE(Previews.empty());
  EXPECT_TRUE(Payments().empty());
}

TEST_F(TPaymentStatementTest, APaymentThatCannotBeStoredIsReportedAndTheStatementStillShows) {
  AddEntries({{"1", "A", "R100", 119, 19, 0, 50}});
  QString location, ddf, table;
  {
    // The names are read in a block of their own, so this handle is closed before the holder asks
    // for exclusive access.
    auto z = Open(61);
    location = z->Location();
    ddf = z->DdfPath();
    table = z->TableName();
  }
  FFc = std::make_unique<TForm_Controll>();
  FormControll = FFc.get();
  TLockHolderProcess holder;
  // The returned pointer keeps the table open, and with it the lock; a failed open returns null
  // instead.
  ASSERT_TRUE(holder.Start([&]() -> std::shared_ptr<void> {
    auto a = std::make_shared<TVAccess>();
    a->SetTableName(table);
    a->SetDdfPath(ddf);
    a->SetLocation(location);
    a->SetOpenMode(omExclusive);
    return a->Open() == 0 ? a : nullptr;
  }));
  {
    TZahlForm form;
    ASSERT_TRUE(form.ShowStatement(QStringLiteral("4711")));
    EXPECT_EQ(form.ZParts().size(), 1u);
  }
  EXPECT_EQ(Previews.size(), 1u);
  ASSERT_FALSE(Shown.isEmpty());
  EXPECT_TRUE(Shown.last().startsWith(QStringLiteral("Die Zahlung konnte nicht gespeichert werden (Status 88).")))
      << Shown.join(QLatin1Char('|')).toStdString();
  // The lock has to go first, because Payments opens the same table.
  holder.Release();
  EXPECT_TRUE(Payments().empty());
}

TEST_F(TPaymentStatementTest, TheStatementReachesThePreviewWindow) {
  AddEntries({{"1", "A", "R100", 595, 95, 30, 490, 2, 10}, {"2", "S", "R101", 1190, 190, 60}});
  RegisterPrintFormClasses();
  // Replaces the recording factory from SetUp, so this test reads its texts from the real window.
  TQRStandardPreview::Install();
  QString caption;
  QStringList texts;
  // Both start as the opposite of what is expected, so the test fails if the handler never runs.
  bool exportShown = true, printShown = false;
  TQRStandardPreview::OnShown() = [&](TQRStandardPreview* w) {
    caption = w->windowTitle();
    // The pages are read when generation has finished, since they need not be complete when the
    // window appears. The click on Exit then closes the window so that the call below can return.
    QObject::connect(w, &TQRStandardPreview::GenerationFinished, w, [&, w] {
      for (int p = 0; p < w->PagePrinter()->Pages().PageCount(); ++p) texts << w->PagePrinter()->Pages().Texts(p);
      exportShown = w->Save && w->Save->isVisible();
      printShown = w->Print && w->Print->isVisible() && w->Print->isEnabled();
      QTimer::singleShot(20, w, [w] { QTest::mouseClick(w->Exit, Qt::LeftButton); });
    });
  };
  ShowPaymentStatement(QStringLiteral("4711"));
  EXPECT_TRUE(caption.contains(QStringLiteral("Zahlungsaufstellung 4711"))) << caption.toStdString();
  EXPECT_TRUE(texts.contains(QStringLiteral("R100")));
  EXPECT_TRUE(texts.contains(QStringLiteral("R101")));
  EXPECT_TRUE(texts.contains(QStringLiteral("Summen:")));
  EXPECT_FALSE(exportShown);
  EXPECT_TRUE(printShown);
  // Just R100 has a paid amount.
  EXPECT_EQ(Payments().size(), 1u);
}

}  // namespace
