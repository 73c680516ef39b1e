// The bookings of a printed invoice: the part-payment entries, the journal entry and its field
// mapping, the material and stock movements, and the commit: one transaction, checked look-ups,
// retries against another workstation, and a process killed during the commit.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDate>

#include <cstdio>

#include <functional>

#include "BookingFixture.h"
#include "JournalEntry.h"
#include "LockHolderProcess.h"
#include "PartPayments.h"
#include "StockBooking.h"
#include "btrapi.h"

namespace {

// The suites share the fixture and differ in what the request books. The part-payment, journal and
// commit tests start from a plain invoice that writes a journal entry, and add a part number or
// material where they need it. The stock tests turn the journal off and book material alone. Most
// checks go through the files after Book; the mapping tests call PartPayments and JournalEntry
// directly and need no booking.
class TPartPaymentTest : public TBookingFixture {};
class TJournalTest : public TBookingFixture {};
// With the journal off, the questions and messages seen here come from the stock booking alone.
// The default entry is 3 units of material 1000 at 9.80 each.
class TStockTest : public TBookingFixture {
 protected:
  void SetUp() override {
    TBookingFixture::SetUp();
    Request.Journal = false;
    Request.Material = true;
    Request.Company.DirectMatNKalk = true;
    Request.Entries = {Material(QStringLiteral("1000"), 3, 9.80)};
  }
};
class TBookingCommitTest : public TBookingFixture {};

QString Value(const std::vector<std::pair<QString, QString>>& values, const char* field) {
  for (const auto& [f, v] : values)
    if (f == QLatin1String(field)) return v;
  return QStringLiteral("<none>");
}

// ---- part-payment entries ----------------------------------------------------------------

TEST_F(TPartPaymentTest, OnlyInvoiceTypesWithAPartWriteAnEntry) {
  // In these cases an entry needs both an invoice type and a part number above 0: "Auftrag" with
  // part 2 writes nothing, and neither does "Rechnung" with part 0.
  struct Case {
    const char* DocType;
    int Part;
    bool Writes;
  } cases[] = {{"Gutschrift", 1, false}, {"Angebot", 1, false}, {"Auftrag", 2, false},
               {"Rechnung", 0, false},   {"TeilRechnung", 1, true}, {"AbschlRech", 2, true}};
  int expected = 0;
  int n = 0;
  for (const Case& c : cases) {
    Request.DocType = QLatin1String(c.DocType);
    Request.PartNumber = c.Part;
    // A new number for each case, N1 to N6, keeps the journal from asking about an existing entry.
    // Both number fields are set because a credit note takes its number from GutschrNr.
    Request.Head.RechnNr = Request.Head.GutschrNr = QStringLiteral("N%1").arg(++n);
    EXPECT_EQ(PartPayments::WritesEntries(Request.DocType, c.Part), c.Writes) << c.DocType;
    ASSERT_TRUE(Book()) << c.DocType;
    // Nothing is deleted between the cases, so the expected count runs on: 0 for the first four,
    // then 1, then 2.
    expected += c.Writes ? 1 : 0;
    EXPECT_EQ(int(Entries().size()), expected) << c.DocType;
  }
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(Text(*entries[0], "R_ART"), QStringLiteral("T"));
  EXPECT_EQ(Text(*entries[1], "R_ART"), QStringLiteral("A"));
  EXPECT_EQ(Text(*entries[1], "LOSNR"), QStringLiteral("2"));
  // The entry carries the booking date, not the invoice date of 28.02.
  EXPECT_EQ(Text(*entries[1], "REDATUM"), QStringLiteral("15.03.25"));
  EXPECT_EQ(Text(*entries[1], "RECHNNR"), QStringLiteral("N6"));
  EXPECT_EQ(Number(*entries[1], "VOR") + Number(*entries[1], "SELBST") + Number(*entries[1], "NAECHST"), 0);
}

// A remainder after payments of 0 means none, and Summe09 is the base; otherwise the remainder is,
// rounded to cents. Mode 0 takes the VAT from Summe06 and keeps 190 even when the base is 595.
// Mode 1 writes no VAT. Mode 2 works it out of the gross amount: 1000 * 19 / 119 = 159.66, and a
// rate of 7 gives 0.
TEST_F(TPartPaymentTest, AmountsByBaseAndMode) {
  struct Case {
    int Mode;
    double MwSt, GrossAfterPayments;
    double TeilBetrag, MwstBetrag;
    const char* Rate;
  } cases[] = {
      {0, 19, 0, 1190, 190, "19"},           // Summe09
      {0, 19, 595.004, 595, 190, "19"},      // "abzgl. Zahlung": the remainder, rounded
      {1, 19, 0, 1190, 0, "0"},
      {2, 7, 0, 1190, 0, "0"},               // only 16 and 19 carry VAT in mode 2
      {2, 19, 1000, 1000, 159.66386554621849, "19"},
  };
  for (const Case& c : cases) {
    Request.NetBefore0104 = c.Mode;
    Request.Head.MwSt = c.MwSt;
    Request.Totals.GrossAfterPayments = c.GrossAfterPayments;
    const TPartPaymentAmounts a = PartPayments::Amounts(Request);
    EXPECT_TRUE(a.Written);
    EXPECT_DOUBLE_EQ(a.TeilBetrag, c.TeilBetrag) << c.Mode;
    EXPECT_NEAR(a.MwstBetrag, c.MwstBetrag, 1e-9) << c.Mode;
    EXPECT_EQ(a.MwStPro, QLatin1String(c.Rate)) << c.Mode;
  }
  // A mode outside the handled ones yields no entry at all.
  Request.NetBefore0104 = 5;
  EXPECT_FALSE(PartPayments::Amounts(Request).Written);
}

// Both projects book part 3, so an entry has to be matched by project and part together. If the
// part alone counted, the second booking would ask whether to overwrite the first. The entries are
// read in key order, which puts 4711 first although it was booked last.
TEST_F(TPartPaymentTest, AnotherProjectsPartIsNotOurs) {
  Request.PartNumber = 3;
  Request.DocType = QStringLiteral("TeilRechnung");
  TBookingRequest other = Request;
  other.Head.Key = QStringLiteral("4712");
  other.Head.RechnNr = QStringLiteral("R-7");
  ASSERT_TRUE(Bookings->Book(other));
  Shown.clear();
  ASSERT_TRUE(Book());
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QStringLiteral(" | ")).toStdString();
  const auto entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(Text(*entries[0], "KOMMNR"), QStringLiteral("4711"));
  EXPECT_EQ(Text(*entries[0], "RECHNNR"), QStringLiteral("R-100"));
  EXPECT_EQ(Text(*entries[1], "KOMMNR"), QStringLiteral("4712"));
}

TEST_F(TPartPaymentTest, AReprintAsksAndOnlyYesYesOverwrites) {
  Request.PartNumber = 1;
  Request.DocType = QStringLiteral("TeilRechnung");
  Request.Head.RechnNr = QStringLiteral("R-99");
  Request.Head.Summe09 = 50;
  ASSERT_TRUE(Book());
  Request.Head.RechnNr = QStringLiteral("R-100");
  Request.Head.Summe09 = 1190;
  // The first pass says yes to the entry and no to the changed number, which must keep R-99 with
  // 50. The second says yes twice and replaces both number and amount. The third answer serves the
  // journal, which can ask only once it holds R-100; hence the check for at least two messages.
  for (bool second : {false, true}) {
    Shown.clear();
    Answers = {true, second, false};  // entry, changed number, journal (a new number: not asked)
    ASSERT_TRUE(Book());
    ASSERT_GE(Shown.size(), 2);
    EXPECT_EQ(Shown[0], QStringLiteral("Rechnung \"R-99\" in Zahlungsübersicht schon vorhanden!\r"
                                       "Wollen Sie diese überschreiben?"));
    EXPECT_EQ(Shown[1], QStringLiteral("Sie haben die Rechnungsnummer geändert!\r"
                                       "Wollen Sie die Zahlung trotzdem überschreiben?"));
    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(Text(*entries[0], "RECHNNR"), second ? QStringLiteral("R-100") : QStringLiteral("R-99"));
    EXPECT_DOUBLE_EQ(Number(*entries[0], "TEILBETRAG"), second ? 1190 : 50);
  }
}

// A VAT refund is written as a second entry beside the one of the part. Later bookings of the same
// part leave it alone: the refund of 20 never replaces the 12.5, whether the part itself is kept
// or overwritten.
TEST_F(TPartPaymentTest, ANoKeepsTheVatEntryAndAnExistingRefundEntryStaysOnAReprint) {
  Request.PartNumber = 1;
  Request.DocType = QStringLiteral("TeilRechnung");
  Request.Totals.VatRefund = 12.5;
  ASSERT_TRUE(Book());
  auto entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(Text(*entries[1], "POSNR"), QStringLiteral("1"));
  EXPECT_EQ(Text(*entries[1], "R_ART"), QStringLiteral("N"));
  EXPECT_EQ(Text(*entries[1], "MWSTPRO"), QStringLiteral("3"));
  EXPECT_DOUBLE_EQ(Number(*entries[1], "TEILBETRAG"), 12.5);

  Request.Totals.VatRefund = 20;
  // Only one answer is queued. The journal's question finds the queue empty and gets No.
  Answers = {false};  // keep the part; the journal's question follows
  ASSERT_TRUE(Book());
  entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_DOUBLE_EQ(Number(*entries[1], "TEILBETRAG"), 12.5);

  // Overwriting the part's entry leaves the refund entry as it was.
  Answers = {true, true};
  // The number has not changed, so no question about it comes: the first yes is for the part's
  // entry, the second for the journal.
  ASSERT_TRUE(Book());
  entries = Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_DOUBLE_EQ(Number(*entries[1], "TEILBETRAG"), 12.5);
  EXPECT_DOUBLE_EQ(Number(*entries[1], "MWSTBETRAG"), 12.5);
  EXPECT_DOUBLE_EQ(Number(*entries[0], "TEILBETRAG"), 1190);
}

// ---- journal entry -----------------------------------------------------------------------

TEST_F(TJournalTest, PackDateCountsYearsBefore1940AHundredLater) {
  // The packed form is year * 65536 + month * 256 + day: 2025 * 65536 = 132710400, plus 768 for
  // March, plus 1. Because the year leads, packed values compare in date order. 1925 is taken as
  // 2025, 1940 is the first year left as it is, and an invalid date gives 0.
  EXPECT_EQ(JournalEntry::PackDate(QDate(2025, 3, 1)), 132711169);
  EXPECT_EQ(JournalEntry::PackDate(QDate(1925, 3, 1)), 132711169);
  EXPECT_EQ(JournalEntry::PackDate(QDate(1940, 1, 2)), 1940 * 65536 + 256 + 2);
  EXPECT_EQ(JournalEntry::PackDate(QDate()), 0);
  EXPECT_LT(JournalEntry::PackDate(QDate(2025, 2, 28)), JournalEntry::PackDate(QDate(2025, 3, 1)));
}

// Checks the mapping without writing a record. The net value is derived as Summe09 - Summe06 =
// 1000. A credit note turns the sign of the net, VAT, gross and cash discount values but not of
// RabattWert, and takes its number from GutschrNr.
TEST_F(TJournalTest, FieldsOfAnInvoiceAndOfACreditNote) {
  Request.Head.Summe02 = 25;
  Request.Head.TRechNr = 2;
  Request.Head.Kostenstelle = 12;
  Request.Head.U_Zchn = QStringLiteral("AB");
  JournalEntry::TContext c;
  c.DebKey = QStringLiteral("MUELLER");
  auto v = JournalEntry::FieldValues(Request, c, 0, 19, false);
  EXPECT_EQ(v.front().first, QStringLiteral("DB_Waehrung"));
  EXPECT_EQ(Value(v, "EURO_JN"), QStringLiteral("False"));
  EXPECT_EQ(Value(v, "Warenwert"), QStringLiteral("1000"));
  EXPECT_EQ(Value(v, "MwstWert1"), QStringLiteral("190"));
  EXPECT_EQ(Value(v, "MwstWert2"), QStringLiteral("0"));
  EXPECT_EQ(Value(v, "Gesamtpreis"), QStringLiteral("1190"));
  EXPECT_EQ(Value(v, "RabattWert"), QStringLiteral("25"));
  EXPECT_EQ(Value(v, "MwStProzent1"), QStringLiteral("19"));
  EXPECT_EQ(Value(v, "MwstSchl1"), QStringLiteral("1"));
  EXPECT_EQ(Value(v, "MwStProzent2"), QStringLiteral("7"));
  EXPECT_EQ(Value(v, "MwstSchl2"), QStringLiteral("3"));
  EXPECT_EQ(Value(v, "MwstNachf"), QStringLiteral("<none>"));
  // The print date comes from the booking date, the order date from the day number in
  // RechDateText.
  EXPECT_EQ(Value(v, "DruckDatum"), QString::number(JournalEntry::PackDate(QDate(2025, 3, 15))));
  EXPECT_EQ(Value(v, "AuftragsDat"), QString::number(JournalEntry::PackDate(QDate(2025, 2, 28))));
  EXPECT_EQ(Value(v, "Drucknummer"), QStringLiteral("R-100"));
  EXPECT_EQ(Value(v, "DebName"), QStringLiteral("Müller GmbH"));
  EXPECT_EQ(Value(v, "DebBranche"), QStringLiteral("Heizungsbau"));
  EXPECT_EQ(Value(v, "DebKey"), QStringLiteral("MUELLER"));
  EXPECT_EQ(Value(v, "Herkunft"), QStringLiteral("P"));
  EXPECT_EQ(Value(v, "TRechNr"), QStringLiteral("2"));

  Request.DocType = QStringLiteral("Gutschrift");
  Request.Head.GutschrNr = QStringLiteral("G-5");
  // "0214" means 2 percent within 14 days: 2 percent of 1190 is 23.80, written with a decimal
  // comma and, for the credit note, negative.
  c.Terms = docprint::CustomerTerms(QStringLiteral("0214"), QString());
  v = JournalEntry::FieldValues(Request, c, 0, 19, false);
  EXPECT_EQ(Value(v, "Drucknummer"), QStringLiteral("G-5"));
  EXPECT_EQ(Value(v, "Warenwert"), QStringLiteral("-1000"));
  EXPECT_EQ(Value(v, "MwstWert1"), QStringLiteral("-190"));
  EXPECT_EQ(Value(v, "Gesamtpreis"), QStringLiteral("-1190"));
  EXPECT_EQ(Value(v, "SkontoWert"), QStringLiteral("-23,8"));
  EXPECT_EQ(Value(v, "RabattWert"), QStringLiteral("25"));

  // With this setting the name lines move down by one: the salutation becomes the name, and the
  // name takes the place of the trade.
  Request.Company.Anschrift12 = 1;
  Request.Head.Anrede = QStringLiteral("Firma");
  v = JournalEntry::FieldValues(Request, c, 0, 19, false);
  EXPECT_EQ(Value(v, "DebName"), QStringLiteral("Firma"));
  EXPECT_EQ(Value(v, "DebBranche"), QStringLiteral("Müller GmbH"));
}

// The first two digits of the terms are the discount percent and the next two its days. "0214"
// gives 23.80 of 1190 within 14 days, "03" gives 35.70 with 0 days, and a single digit or an empty
// text gives no discount. The due days come from the second argument in each case.
TEST_F(TJournalTest, TermsOfTheCustomerAndOfThePrintedText) {
  struct Case {
    const char* Zahlung;
    const char* Skonto;
    double SkontoWert;
    int SkontoTage;
  } cases[] = {{"2", "0", 0, 0}, {"0214", "2", 23.8, 14}, {"03", "3", 35.7, 0}, {"", "0", 0, 0}};
  for (const Case& k : cases) {
    const JournalEntry::TTermsValues t =
        JournalEntry::Terms(docprint::CustomerTerms(QLatin1String(k.Zahlung), QStringLiteral("30")), 1190);
    EXPECT_EQ(t.Skonto, QLatin1String(k.Skonto)) << k.Zahlung;
    EXPECT_NEAR(t.SkontoWert, k.SkontoWert, 1e-9) << k.Zahlung;
    EXPECT_EQ(t.SkontoTage, k.SkontoTage) << k.Zahlung;
    EXPECT_EQ(t.FaelligTage, 30);
  }
  // The customer's "0214" as printed by a text that states 10 discount and 21 due days.
  {
    auto deb = Open(3);
    deb->ClearBuffer();
    Put(*deb, "KZ", QStringLiteral("D"));
    Put(*deb, "Konto", QStringLiteral("10001"));
    // Lands on the first record at or after the key values, which is the fixture's customer. The
    // terms are put after the read, so that the other fields keep their stored values in the
    // update.
    ASSERT_EQ(deb->GetGreaterOrEqual(), 0);
    Put(*deb, "Zahlung", QStringLiteral("0214"));
    ASSERT_EQ(deb->Update(), 0);
  }
  // The days in the printed text win over the customer's: 10 instead of 14 for the discount, 21
  // instead of 30 for the due date. The percentage is still 2.
  Request.PaymentTexts = {QStringLiteral("Zahlbar bis #610 mit #2 % Skonto, bis #721 netto.")};
  ASSERT_TRUE(Book());
  std::unique_ptr<TVAccess> jou;
  ASSERT_TRUE(JournalEntryOf(QStringLiteral("R-100"), jou));
  EXPECT_EQ(Text(*jou, "Skonto"), QStringLiteral("2"));
  EXPECT_EQ(Text(*jou, "SkontoTage"), QStringLiteral("10"));
  EXPECT_EQ(Text(*jou, "Faellig_Tage"), QStringLiteral("21"));
  EXPECT_NEAR(Number(*jou, "SkontoWert"), 23.8, 1e-6);
}

// The request is for part 2, but the file only has terms for part 0, so these are used: 20 due
// days and 2 percent of 1190 within 8 days. The customer key is found in the customer file, as the
// request does not carry it.
TEST_F(TJournalTest, ProjectTermsOfThePartThenOfPartZeroFromTheFile) {
  {
    auto zbd = Open(59);
    zbd->ClearBuffer();
    Put(*zbd, "KommNr", QStringLiteral("4711"));
    Put(*zbd, "TRNummer", QStringLiteral("0"));
    Put(*zbd, "SkontoProz", QStringLiteral("2"));
    Put(*zbd, "SkontoTage", QStringLiteral("8"));
    Put(*zbd, "FaelligTage", QStringLiteral("20"));
    ASSERT_EQ(zbd->Insert(), 0);
  }
  Request.DocType = QStringLiteral("TeilRechnung");
  Request.PartNumber = 2;
  ASSERT_TRUE(Book());
  std::unique_ptr<TVAccess> jou;
  ASSERT_TRUE(JournalEntryOf(QStringLiteral("R-100"), jou));
  EXPECT_EQ(Text(*jou, "Faellig_Tage"), QStringLiteral("20"));
  EXPECT_EQ(Text(*jou, "SkontoTage"), QStringLiteral("8"));
  EXPECT_NEAR(Number(*jou, "SkontoWert"), 23.8, 1e-6);
  EXPECT_EQ(Text(*jou, "DebKey"), QStringLiteral("MUELLER"));
  EXPECT_EQ(Text(*jou, "AuftragsNr"), QStringLiteral("4711"));
}

TEST_F(TJournalTest, DatesEuroAndRevenueAccounts) {
  JournalEntry::TContext c;
  // A day number of 0 counts as no date, and the field is left out. Text that is no number is
  // reported through the last argument instead, so that the caller can react.
  Request.Head.RechDateText = QStringLiteral("0");
  auto v = JournalEntry::FieldValues(Request, c, 0, 19, false);
  EXPECT_EQ(Value(v, "AuftragsDat"), QStringLiteral("<none>"));
  bool noDate = false;
  Request.Head.RechDateText = QStringLiteral("kein Datum");
  JournalEntry::FieldValues(Request, c, 0, 19, false, &noDate);
  EXPECT_TRUE(noDate);

  Request.Euro = true;
  // The rate of 2 doubles the amounts: the gross total is 2380 and the 7 percent part 2 * 107 =
  // 214. VAT at 19 is worked out of the rest, 2166 * 19 / 119 = 345.83, and the net value is 2380
  // - 345.83 = 2034.17. With MwStS3 at 0 the second VAT value is 0.
  Request.Company.EuroKurs = 2;
  Request.Company.MwStS1 = 19;
  Request.Company.MwStS3 = 0;
  Request.Head.AufWBrutto7 = 107;
  v = JournalEntry::FieldValues(Request, c, 0, 19, false);
  EXPECT_EQ(Value(v, "Gesamtpreis"), QStringLiteral("2380"));
  EXPECT_EQ(Value(v, "MwstWert2"), QStringLiteral("0"));
  EXPECT_EQ(Value(v, "MwstWert1"), QStringLiteral("345,83"));  // (2380 - 214) of which 19 %
  EXPECT_EQ(Value(v, "Warenwert"), QStringLiteral("2034,17"));
  EXPECT_EQ(Value(v, "MwStProzent1"), QStringLiteral("<none>"));

  // The head's own account comes first, unless it is empty or "0". Next comes Ekto7, for a part
  // invoice and again only when it is not "0"; a plain invoice ignores it. What remains is the
  // company's account 8400.
  struct Case {
    const char* DocType;
    const char* Ekto7;
    const char* Head;
    const char* Account;
  } cases[] = {{"Rechnung", "8410", "", "8400"},     {"TeilRechnung", "8410", "", "8410"},
               {"AbschlRech", "0", "", "8400"},       {"TeilRechnung", "8410", "8300", "8300"},
               {"Rechnung", "", "0", "8400"}};
  for (const Case& k : cases) {
    Request.DocType = QLatin1String(k.DocType);
    Request.Company.Ekto7 = QLatin1String(k.Ekto7);
    Request.Head.ErloesKto = QLatin1String(k.Head);
    EXPECT_EQ(JournalEntry::RevenueAccount(Request), QLatin1String(k.Account)) << k.DocType << " " << k.Head;
  }
}

TEST_F(TJournalTest, AReprintAsksAndYesZeroesTheBookingFlags) {
  bool booked = false;
  ASSERT_TRUE(Book(&booked));
  EXPECT_TRUE(booked);
  {
    std::unique_ptr<TVAccess> jou;
    ASSERT_TRUE(JournalEntryOf(QStringLiteral("R-100"), jou));
    // The flags are set as if the entry had been processed further. Non-zero values are needed to
    // see whether a reprint keeps or resets them.
    Put(*jou, "FMerk", QStringLiteral("255"));
    Put(*jou, "DMerk", QStringLiteral("255"));
    Put(*jou, "OPUebernahme", QStringLiteral("1"));
    ASSERT_EQ(jou->Update(), 0);
  }
  Shown.clear();
  Answers = {false};
  ASSERT_TRUE(Book(&booked));
  // A No still reports the document as booked, because its entry is in the journal.
  EXPECT_TRUE(booked);  // kept
  ASSERT_EQ(Shown.size(), 1);
  EXPECT_EQ(Shown[0], QStringLiteral("Beleg \"R-100\" im Journal schon vorhanden!\rWollen Sie überschreiben?"));
  std::unique_ptr<TVAccess> jou;
  ASSERT_TRUE(JournalEntryOf(QStringLiteral("R-100"), jou));
  EXPECT_EQ(Text(*jou, "FMerk"), QStringLiteral("255"));

  Shown.clear();
  Answers = {true};
  // A new total shows that the yes rewrites the values of the entry, while the count of 1 shows
  // that it does so in place.
  Request.Head.Summe09 = 2380;
  ASSERT_TRUE(Book(&booked));
  ASSERT_EQ(Shown.size(), 2);
  EXPECT_EQ(Shown[1], QStringLiteral("Überprüfen Sie die Offenen Posten!"));
  ASSERT_TRUE(JournalEntryOf(QStringLiteral("R-100"), jou));
  EXPECT_EQ(Text(*jou, "FMerk"), QStringLiteral("0"));
  EXPECT_EQ(Text(*jou, "DMerk"), QStringLiteral("0"));
  EXPECT_EQ(Text(*jou, "OPUebernahme"), QStringLiteral("0"));
  EXPECT_DOUBLE_EQ(Number(*jou, "Gesamtpreis"), 2380);
  EXPECT_EQ(Count(37), 1);
}

// An entry is found by its document number alone, whichever project wrote it. If the project were
// compared as well, the same number could enter the journal twice.
TEST_F(TJournalTest, AnotherProjectsOrStationsEntryOfTheNumberAsksAndNoKeepsIt) {
  // Written elsewhere, by another project (a credit note) or by a station without a project.
  struct TCase {
    const char* DocType;
    const char* Number;
    const char* Project;
  };
  for (const TCase& c : {TCase{"Gutschrift", "G-5", "4700"}, TCase{"Rechnung", "R-100", ""}}) {
    SCOPED_TRACE(c.Number);
    // The second case runs on top of what the first one left, so the count is compared with its
    // value before the case.
    const int before = Count(37);
    {
      auto jou = Open(37);
      jou->ClearBuffer();
      Put(*jou, "Drucknummer", QString::fromLatin1(c.Number));
      Put(*jou, "NrKey", QString::fromLatin1(c.Number));
      Put(*jou, "AuftragsNr", QString::fromLatin1(c.Project));
      Put(*jou, "Gesamtpreis", QStringLiteral("500"));
      ASSERT_EQ(jou->Insert(), 0);
    }
    Request.DocType = QString::fromLatin1(c.DocType);
    if (Request.DocType == QLatin1String("Gutschrift")) Request.Head.GutschrNr = QString::fromLatin1(c.Number);
    else Request.Head.RechnNr = QString::fromLatin1(c.Number);
    Shown.clear();
    Answers = {false};
    ASSERT_TRUE(Book());
    ASSERT_FALSE(Shown.isEmpty());
    // The last message is checked, since others may come before it.
    EXPECT_EQ(Shown.back(), QStringLiteral("Beleg \"%1\" im Journal schon vorhanden!\rWollen Sie überschreiben?")
                                .arg(QString::fromLatin1(c.Number)));
    EXPECT_EQ(Count(37), before + 1);  // never a second entry of the number
    auto jou = Open(37);
    jou->ClearBuffer();
    Put(*jou, "Drucknummer", QString::fromLatin1(c.Number));
    jou->SetIndexNumber(3);
    ASSERT_EQ(jou->GetEqual(), 0);
    EXPECT_EQ(Text(*jou, "AuftragsNr"), QString::fromLatin1(c.Project));
    EXPECT_DOUBLE_EQ(Number(*jou, "Gesamtpreis"), 500);
  }
}

// Once file 36 holds an entry with text dates, the booking must be found there too, with dates
// such as 15.03.25 instead of packed numbers. It is looked up by NrKey through index 1, unlike in
// the current layout. The VAT supplement is added to the VAT: 190 + 4.5 = 194.5.
TEST_F(TJournalTest, AFileOfTheEarlierLayoutGetsTextDates) {
  {
    auto old = Open(36);
    old->ClearBuffer();
    Put(*old, "DruckDatum", QStringLiteral("01.03.25"));
    Put(*old, "DatumKey", QStringLiteral("01.03.25"));
    Put(*old, "NrKey", QStringLiteral("R-1"));
    ASSERT_EQ(old->Insert(), 0);
  }
  Request.Totals.VatSupplement = 4.5;
  ASSERT_TRUE(Book());
  auto old = Open(36);
  old->ClearBuffer();
  Put(*old, "NrKey", QStringLiteral("R-100"));
  old->SetIndexNumber(1);
  ASSERT_EQ(old->GetEqual(), 0);
  EXPECT_EQ(Text(*old, "DruckDatum"), QStringLiteral("15.03.25"));
  EXPECT_EQ(Text(*old, "DatumKey"), QStringLiteral("15.03.25"));
  EXPECT_EQ(Text(*old, "AuftragsDat"), QStringLiteral("28.02.25"));
  EXPECT_DOUBLE_EQ(Number(*old, "MwstWert1"), 194.5);
}

// "2025-00001" has ten characters, one more than the journal's number takes. A part payment and
// material are requested as well, to show that the refusal stops them too. With nine characters
// the booking goes through; DruckNr holds only the first eight, while NrKey holds all nine.
TEST_F(TJournalTest, ANumberTooLongForTheJournalBooksNothing) {
  Request.DocType = QStringLiteral("TeilRechnung");
  Request.PartNumber = 1;
  Request.Material = true;
  Request.Entries = {Material(QStringLiteral("1000"), 3, 9.8)};
  Request.Head.RechnNr = QStringLiteral("2025-00001");
  bool booked = true;
  EXPECT_FALSE(Book(&booked));
  EXPECT_FALSE(booked);
  ASSERT_EQ(Shown.size(), 1);
  EXPECT_EQ(Shown[0], QStringLiteral("Die Belegnummer \"2025-00001\" ist für das Journal zu lang (höchstens 9 Zeichen).\r"
                                     "Es wurde nichts verbucht."));
  EXPECT_EQ(Count(37), 0);
  EXPECT_TRUE(Entries().empty());
  EXPECT_DOUBLE_EQ(MatNumber(QStringLiteral("1000"), "Lagermenge"), 100);
  Request.Head.RechnNr = QStringLiteral("2025-0001");
  EXPECT_TRUE(Book());
  std::unique_ptr<TVAccess> jou;
  ASSERT_TRUE(JournalEntryOf(QStringLiteral("2025-0001"), jou));
  EXPECT_EQ(Text(*jou, "DruckNr"), QStringLiteral("2025-000"));
  EXPECT_EQ(Text(*jou, "NrKey"), QStringLiteral("2025-0001"));
}

// A total the journal's six-byte reals cannot hold to the cent is refused as a value that does
// not fit: nothing is booked, the part-payment entries and the stock included.
TEST_F(TJournalTest, ATotalBeyondWhatTheJournalHoldsBooksNothing) {
  Request.DocType = QStringLiteral("TeilRechnung");
  Request.PartNumber = 1;
  Request.Material = true;
  Request.Entries = {Material(QStringLiteral("1000"), 3, 9.8)};
  // The first amount is 2 to the power of 33. A six-byte real has 40 significant bits, so from
  // there on its steps are 1/64, wider than a cent; just below they are 1/128. Size counts, not
  // sign, so the negative amount is refused as well.
  for (double gross : {8589934592.0, 1e15, -1e15}) {
    SCOPED_TRACE(gross);
    Shown.clear();
    Request.Head.Summe09 = gross;
    // Without VAT the gross total is the amount that cannot be held.
    Request.Head.Summe06 = 0;
    bool booked = true;
    EXPECT_FALSE(Book(&booked));
    EXPECT_FALSE(booked);
    ASSERT_EQ(Shown.size(), 1);
    EXPECT_TRUE(Shown[0].startsWith(QStringLiteral("Die Buchung wurde nicht ausgeführt (")) &&
                Shown[0].contains(QStringLiteral(".DAT, Feld ")))
        << Shown[0].toStdString();
    EXPECT_TRUE(Shown[0].endsWith(QStringLiteral(").\rEs wurde nichts verbucht.")));
    EXPECT_EQ(Count(37), 0);
    EXPECT_EQ(Count(25), 0);
    EXPECT_TRUE(Entries().empty());
    EXPECT_DOUBLE_EQ(MatNumber(QStringLiteral("1000"), "Lagermenge"), 100);
  }
  // The largest amount itself is booked as it was.
  Shown.clear();
  Request.Head.Summe09 = 8589934591.99;
  ASSERT_TRUE(Book()) << (Shown.isEmpty() ? std::string() : Shown[0].toStdString());
  std::unique_ptr<TVAccess> jou;
  ASSERT_TRUE(JournalEntryOf(QStringLiteral("R-100"), jou));
  // The stored value may differ from the amount by less than half a cent, so both are compared in
  // whole cents.
  EXPECT_EQ(std::llround(Number(*jou, "Gesamtpreis") * 100), 858993459199LL);
}

// ---- material and stock ------------------------------------------------------------------

TEST_F(TStockTest, AnInvoiceTakesItsMaterialOutOfStockAndWritesAMovement) {
  // One issue of 3 changes both levels: the material's stock and the store row fall to 97, and the
  // row's issues rise to 3. The turnover of 3 * 9.80 = 29.40 goes into UmsatzJ3 only. The walk
  // through file 43 proves that exactly one movement was written.
  ASSERT_TRUE(Book());
  EXPECT_DOUBLE_EQ(MatNumber(QStringLiteral("1000"), "Lagermenge"), 97);
  EXPECT_DOUBLE_EQ(MatNumber(QStringLiteral("1000"), "Umsatzmenge"), 3);
  EXPECT_NEAR(MatNumber(QStringLiteral("1000"), "UmsatzJ3"), 29.4, 1e-6);
  EXPECT_DOUBLE_EQ(MatNumber(QStringLiteral("1000"), "UmsatzJ2"), 0);
  EXPECT_DOUBLE_EQ(StockNumber(QStringLiteral("1000"), QStringLiteral("01"), "ABGANG"), 3);
  EXPECT_DOUBLE_EQ(StockNumber(QStringLiteral("1000"), QStringLiteral("01"), "VERBESTAND"), 97);
  EXPECT_DOUBLE_EQ(StockNumber(QStringLiteral("1000"), QStringLiteral("01"), "LAGERMENGE"), 97);
  auto bel = Open(43);
  ASSERT_EQ(bel->GetFirst(), 0);
  // The month of the movement is that of the invoice date, 28.02., not that of the booking in
  // March.
  EXPECT_EQ(Text(*bel, "Monat"), QStringLiteral("02"));
  EXPECT_EQ(Text(*bel, "KontoNr"), QStringLiteral("1000"));
  EXPECT_EQ(Text(*bel, "KtoBez1"), QStringLiteral("Kupferrohr 1000"));
  EXPECT_EQ(Text(*bel, "PosBez"), QStringLiteral("Rohr verzinkt"));
  EXPECT_EQ(Text(*bel, "BelegNr"), QStringLiteral("R-100"));
  EXPECT_EQ(Text(*bel, "Zeitgebucht"), QStringLiteral("1"));
  EXPECT_NEAR(Number(*bel, "GesamtPreis"), 29.4, 1e-9);
  EXPECT_DOUBLE_EQ(Number(*bel, "Menge"), 3);
  EXPECT_EQ(bel->GetNext(), B_END_OF_FILE);
  auto dbl = Open(96);
  // This record notes that the document's material has been booked. Its date is the one a reprint
  // names in its question.
  ASSERT_EQ(dbl->GetFirst(), 0);
  EXPECT_EQ(Text(*dbl, "BelegNr"), QStringLiteral("R-100"));
  EXPECT_EQ(Text(*dbl, "Benutzer"), QStringLiteral("Anna"));
  EXPECT_EQ(Text(*dbl, "BuchDatum"), QString::number(JournalEntry::PackDate(QDate(2025, 3, 15))));
}

// All four types lower the stock by 3 each, the credit note included, so after n bookings 100 - 3
// * n is left. None of them writes a movement to file 43.
TEST_F(TStockTest, OtherTypesBookStockWithoutMovement) {
  int n = 0;
  for (const char* type : {"Gutschrift", "TeilRechnung", "SchlussRech", "AbschlRech"}) {
    Request.DocType = QLatin1String(type);
    Request.Head.RechnNr = Request.Head.GutschrNr = QStringLiteral("N%1").arg(++n);
    ASSERT_TRUE(Book()) << type;
    EXPECT_DOUBLE_EQ(MatNumber(QStringLiteral("1000"), "Lagermenge"), 100 - 3 * n) << type;
  }
  EXPECT_EQ(Count(43), 0);
}

// The store number stands at the start of StoreText, before the name. Store 07 has no row for this
// material, so the issue goes to the material's own store 01, from 100 to 97. The material's total
// falls in both bookings: 100 - 3 - 3 = 94.
TEST_F(TStockTest, AChosenStoreWithoutARowFallsBackToTheMaterialsOwn) {
  AddStockRow(QStringLiteral("1000"), QStringLiteral("02"), 50, 50);
  Request.StandardStore = false;
  Request.StoreText = QStringLiteral("02         Halle");
  ASSERT_TRUE(Book());
  EXPECT_DOUBLE_EQ(StockNumber(QStringLiteral("1000"), QStringLiteral("02"), "LAGERMENGE"), 47);
  EXPECT_DOUBLE_EQ(StockNumber(QStringLiteral("1000"), QStringLiteral("01"), "LAGERMENGE"), 100);
  Request.Head.RechnNr = QStringLiteral("R-101");
  Request.StoreText = QStringLiteral("07         Unbekannt");
  ASSERT_TRUE(Book());
  EXPECT_DOUBLE_EQ(StockNumber(QStringLiteral("1000"), QStringLiteral("01"), "LAGERMENGE"), 97);
  EXPECT_DOUBLE_EQ(MatNumber(QStringLiteral("1000"), "Lagermenge"), 94);
}

TEST_F(TStockTest, EveryStoreRowIsReducedByTheIssueWhateverItsStock) {
  // Stock in store, stock on the books: an empty store goes negative, it is not refilled.
  struct TCase {
    const char* Store;
    double Lagermenge, Verbestand, After;
  };
  // The two figures of a row are lowered independently, with no floor at 0: store 03 goes from 0
  // to -3 while its book stock goes from 100 to 97, and store 05 from 10 to 7 while its book stock
  // goes from 0 to -3.
  const TCase cases[] = {{"03", 0, 100, -3}, {"04", 2, 2, -1}, {"05", 10, 0, 7}};
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Store);
    AddStockRow(QStringLiteral("1000"), QString::fromLatin1(c.Store), c.Lagermenge, c.Verbestand);
    Request.StandardStore = false;
    Request.StoreText = QStringLiteral("%1         Lager").arg(QString::fromLatin1(c.Store));
    // A new number each time, or the second booking would ask about material that was already
    // booked.
    Request.Head.RechnNr = QStringLiteral("R-2%1").arg(++n);
    ASSERT_TRUE(Book());
    EXPECT_DOUBLE_EQ(StockNumber(QStringLiteral("1000"), QString::fromLatin1(c.Store), "LAGERMENGE"), c.After);
    EXPECT_DOUBLE_EQ(StockNumber(QStringLiteral("1000"), QString::fromLatin1(c.Store), "VERBESTAND"), c.Verbestand - 3);
  }
}

// Missing materials do not stop the booking: they are gathered in entry order and named in one
// message at the end. The entry of kind L has no material record either, but it is passed over and
// not reported.
TEST_F(TStockTest, MissingMaterialIsNamedAndOtherKindsAreSkipped) {
  StatEntry labour = Material(QStringLiteral("L1"), 5, 40);
  labour.Kind = QLatin1Char('L');
  Request.Entries = {Material(QStringLiteral("1000"), 1, 2), Material(QStringLiteral("9999"), 1, 2), labour,
                     Material(QStringLiteral("9998"), 1, 2)};
  ASSERT_TRUE(Book());
  EXPECT_DOUBLE_EQ(MatNumber(QStringLiteral("1000"), "Lagermenge"), 99);
  ASSERT_EQ(Shown.size(), 1);
  EXPECT_EQ(Shown[0], QStringLiteral("Nicht gefundenes Material wurde nicht vom Lager gebucht: 9999, 9998"));
  EXPECT_EQ(Count(43), 1);
}

// A No leaves the stock alone and still lets the booking succeed. A Yes takes the 3 units out
// again, 97 to 94, and file 96 keeps one record for the document instead of gaining a second.
TEST_F(TStockTest, AReprintAsksBeforeTheStockGoesDownAgain) {
  ASSERT_TRUE(Book());
  Shown.clear();
  Answers = {false};
  ASSERT_TRUE(Book());
  ASSERT_EQ(Shown.size(), 1);
  EXPECT_EQ(Shown[0], QStringLiteral("Das Material von Beleg \"R-100\" wurde schon am 15.03.2025 vom Lager gebucht.\r"
                                     "Nochmal buchen?"));
  EXPECT_DOUBLE_EQ(MatNumber(QStringLiteral("1000"), "Lagermenge"), 97);
  Answers = {true};
  ASSERT_TRUE(Book());
  EXPECT_DOUBLE_EQ(MatNumber(QStringLiteral("1000"), "Lagermenge"), 94);
  EXPECT_EQ(Count(96), 1);
  // Another part of the same number is another document.
  Request.PartNumber = 2;
  Shown.clear();
  ASSERT_TRUE(Book());
  EXPECT_TRUE(Shown.isEmpty());
  EXPECT_EQ(Count(96), 2);
}

// The request has five entries more than kMaxEntries, and those five are not booked. M0999 is the
// last one inside the limit and falls from 10 to 9; M1000 is the first one beyond it and stays at
// 10.
TEST_F(TStockTest, AThousandLinesAreAllBooked) {
  Request.Entries.clear();
  for (int i = 0; i < StockBooking::kMaxEntries + 5; ++i) {
    const QString konto = QStringLiteral("M%1").arg(i, 4, 10, QLatin1Char('0'));
    if (i < StockBooking::kMaxEntries + 5) AddMaterial(konto, 10, QStringLiteral("01"));
    Request.Entries.push_back(Material(konto, 1, 1));
  }
  ASSERT_TRUE(Book());
  EXPECT_EQ(Count(43), StockBooking::kMaxEntries);
  EXPECT_DOUBLE_EQ(MatNumber(QStringLiteral("M0999"), "Lagermenge"), 9);
  EXPECT_DOUBLE_EQ(MatNumber(QStringLiteral("M1000"), "Lagermenge"), 10);
}

// ---- the commit ----------------------------------------------------------------------------

TEST_F(TBookingCommitTest, AFailingJournalInsertChangesNothing) {
  Request.DocType = QStringLiteral("TeilRechnung");
  Request.PartNumber = 1;
  Request.Material = true;
  Request.Entries = {Material(QStringLiteral("1000"), 3, 9.8)};
  // This is the access that the booking itself uses. Reopened read-only, it makes the journal
  // insert fail while the other files can still be written, so the part entry, stock and file 96
  // show whether their writes were undone. The mode is set while the file is closed and takes
  // effect with Open.
  TVAccess* jou = Bookings->Files().Journal();
  ASSERT_NE(jou, nullptr);
  jou->Close();
  jou->SetOpenMode(omReadOnly);
  ASSERT_EQ(jou->Open(), 0);
  bool booked = true;
  EXPECT_FALSE(Book(&booked));
  EXPECT_FALSE(booked);
  ASSERT_EQ(Shown.size(), 1);
  EXPECT_TRUE(Shown[0].startsWith(QStringLiteral("Die Buchung wurde nicht ausgeführt (KZ_JOU_1.DAT, Status ")))
      << Shown[0].toStdString();
  EXPECT_TRUE(Shown[0].endsWith(QStringLiteral(").\rEs wurde nichts verbucht.")));
  EXPECT_TRUE(Entries().empty());
  EXPECT_EQ(Count(37), 0);
  EXPECT_EQ(Count(96), 0);
  EXPECT_DOUBLE_EQ(MatNumber(QStringLiteral("1000"), "Lagermenge"), 100);
  // The failed booking must also have ended its transaction, or later work would run inside it.
  EXPECT_EQ(TLongTextStore::TransactionDepth(), 0);
}

TEST_F(TBookingCommitTest, ALookUpThatChangedPlansAgainWithItsQuestion) {
  TBookingPlan plan;
  // The plan is made while the journal has no entry R-100. The record inserted next makes it out
  // of date.
  ASSERT_TRUE(Bookings->Plan(Request, plan));
  {
    auto jou = Open(37);
    jou->ClearBuffer();
    Put(*jou, "Drucknummer", QStringLiteral("R-100"));
    Put(*jou, "NrKey", QStringLiteral("R-100"));
    Put(*jou, "AuftragsNr", QStringLiteral("4711"));
    ASSERT_EQ(jou->Insert(), 0);  // another workstation booked the number meanwhile
  }
  Answers = {true};
  bool booked = false;
  // Book is given the outdated plan. It has to notice the changed look-up, plan again and ask;
  // inserting as first planned would leave two entries of the number.
  ASSERT_TRUE(Bookings->Book(Request, {}, &booked, &plan));
  EXPECT_TRUE(booked);
  EXPECT_TRUE(Shown.contains(QStringLiteral("Beleg \"R-100\" im Journal schon vorhanden!\rWollen Sie überschreiben?")));
  EXPECT_EQ(Count(37), 1);
}

TEST_F(TBookingCommitTest, TheJoinedWorkRunsInsideAndItsFailureUndoesAll) {
  Request.Material = true;
  Request.Entries = {Material(QStringLiteral("1000"), 3, 9.8)};
  int depth = 0;
  // The callback stands for work that joins the booking, such as the statistics. It runs inside
  // the open transaction, which the depth of 1 shows, and a status other than 0 undoes the
  // booking's own writes. The same Bookings object can book again afterwards.
  EXPECT_FALSE(Bookings->Book(Request, [&depth] {
    depth = TLongTextStore::TransactionDepth();
    return int(B_DISK_FULL);
  }));
  EXPECT_EQ(depth, 1);
  EXPECT_EQ(Count(37), 0);
  EXPECT_DOUBLE_EQ(MatNumber(QStringLiteral("1000"), "Lagermenge"), 100);
  EXPECT_TRUE(Bookings->Book(Request, [] { return 0; }));
  EXPECT_EQ(Count(37), 1);
}

// Forked workstations: no file of this process is open while they fork.
class TBookingProcessTest : public TBookingFixture {
 protected:
  void SetUp() override {
    TBookingFixture::SetUp();
    // The order matters: the old bookings go before the controller behind their files is replaced,
    // and the new ones are created only when FormControll points to the new controller.
    Bookings.reset();
    FFc = std::make_unique<TForm_Controll>();
    FormControll = FFc.get();
    Bookings = std::make_unique<TDocBookings>();
    // Every file exists before the stations start.
    for (int file : {17, 25, 37, 36, 59, 3, 6, 8, 43, 96}) Count(file);
  }
  // A child that runs work with its own files and exits with its result.
  pid_t Child(const std::function<bool()>& work) {
    const pid_t pid = fork();
    if (pid == 0) {
      // The child needs its own controller and files, because what it inherits from the fork
      // belongs to the parent. Its hook says yes to questions and prints other messages, as the
      // parent cannot see the child's copy of Shown.
      FFc = std::make_unique<TForm_Controll>();
      FormControll = FFc.get();
      Messages::SetHook([](const TMessageRecord& m) {
        if (!(m.Buttons & mbYes)) fprintf(stderr, "station: %s\n", qPrintable(m.Text));
        return int(mrYes);
      });
      // Ends the child at once, without the exit handlers and destructors copied from the parent,
      // so it neither goes on with the tests nor cleans up the parent's data.
      _exit(work() ? 0 : 1);
    }
    return pid;
  }
  // Returns the raw wait status. It is 0 only for a normal exit with code 0; a child that failed
  // or was killed gives another value.
  static int Wait(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return status;
  }
};

// Two stations book 20 invoices of one unit each, so 40 units leave the stock and 60 remain. If
// one station overwrote the other's update, more than 60 would be left and the turnover would be
// below 40.
TEST_F(TBookingProcessTest, TwoWorkstationsBookingTheSameMaterialBothCount) {
  Request.Journal = false;
  Request.Material = true;
  Request.Entries = {Material(QStringLiteral("1000"), 1, 9.8)};
  // The inner function runs in the child, so its TDocBookings is created after the fork. Numbers
  // such as S1-0 and S2-0 differ between the stations, so no booking counts as a reprint.
  auto station = [this](int n) {
    return [this, n] {
      TDocBookings bookings;
      for (int i = 0; i < 20; ++i) {
        TBookingRequest r = Request;
        r.Head.RechnNr = QStringLiteral("S%1-%2").arg(n).arg(i);
        if (!bookings.Book(r)) return false;
      }
      return true;
    };
  };
  const pid_t a = Child(station(1));
  const pid_t b = Child(station(2));
  EXPECT_EQ(Wait(a), 0);
  EXPECT_EQ(Wait(b), 0);
  EXPECT_DOUBLE_EQ(MatNumber(QStringLiteral("1000"), "Lagermenge"), 60);
  EXPECT_DOUBLE_EQ(MatNumber(QStringLiteral("1000"), "Umsatzmenge"), 40);
  EXPECT_DOUBLE_EQ(StockNumber(QStringLiteral("1000"), QStringLiteral("01"), "ABGANG"), 40);
  EXPECT_DOUBLE_EQ(StockNumber(QStringLiteral("1000"), QStringLiteral("01"), "LAGERMENGE"), 60);
  EXPECT_EQ(Count(96), 40);
}

TEST_F(TBookingProcessTest, ALockedMaterialIsTriedAgainThenTheUserIsAsked) {
  Request.Material = true;
  Request.Entries = {Material(QStringLiteral("1000"), 3, 9.8)};
  TLockHolderProcess holder;
  // The other process locks material 1000 and hands its access back as the held object; the lock
  // stays as long as that object does. A null pointer means that the lock was not obtained, and
  // Start then fails.
  ASSERT_TRUE(holder.Start([]() -> std::shared_ptr<void> {
    TForm_Controll fc;
    auto mat = std::make_shared<TVAccess>();
    if (!fc.OpenTable(6, mat.get())) return nullptr;
    mat->ClearBuffer();
    mat->SetFieldValue(QStringLiteral("M_Konto"), QStringLiteral("1000"));
    return mat->GetEqual(B_SINGLE_NOWAIT_LOCK) == 0 ? mat : nullptr;
  }));
  // Set again because SetUp of this suite replaced the Bookings object that the base had
  // configured.
  Bookings->RetryMs = 300;
  // The No ends the attempts. The journal entry and the record in file 96 must be absent too, not
  // just the change to the locked material.
  Answers = {false};
  bool booked = true;
  EXPECT_FALSE(Book(&booked));
  EXPECT_FALSE(booked);
  EXPECT_EQ(Shown.last(), BookingBusyText());
  holder.Release();
  EXPECT_EQ(Count(37), 0);
  EXPECT_EQ(Count(96), 0);
  EXPECT_DOUBLE_EQ(MatNumber(QStringLiteral("1000"), "Lagermenge"), 100);
  // With the lock gone no question should come. If one did, the empty queue would answer No and
  // the booking would fail.
  Answers.clear();
  EXPECT_TRUE(Book());
  EXPECT_DOUBLE_EQ(MatNumber(QStringLiteral("1000"), "Lagermenge"), 97);
}

// Uses several materials with store rows, because a lock left on an earlier record would not show
// if only the last were tried. The locks are requested without waiting, so one still held by this
// process fails at once. Bookings stays open meanwhile, so it is the end of the transaction that
// must have freed the records.
TEST_F(TBookingProcessTest, AfterABookingEveryRecordIsFreeForAnotherStation) {
  Request.Material = true;
  Request.Entries.clear();
  for (const char* konto : {"1001", "1002", "1003", "1004"}) {
    AddMaterial(QLatin1String(konto), 10, QStringLiteral("01"));
    AddStockRow(QLatin1String(konto), QStringLiteral("01"), 10, 10);
    Request.Entries.push_back(Material(QLatin1String(konto), 1, 1));
  }
  ASSERT_TRUE(Book());
  TLockHolderProcess holder;
  EXPECT_TRUE(holder.Start([]() -> std::shared_ptr<void> {
    TForm_Controll fc;
    TVAccess mat, lag;
    if (!fc.OpenTable(6, &mat) || !fc.OpenTable(8, &lag)) return nullptr;
    for (const char* konto : {"1001", "1002", "1003", "1004"}) {
      mat.ClearBuffer();
      mat.SetFieldValue(QStringLiteral("M_Konto"), QLatin1String(konto));
      lag.ClearBuffer();
      lag.SetFieldValue(QStringLiteral("L_KONTO"), QLatin1String(konto));
      lag.SetFieldValue(QStringLiteral("LAGERNR"), QStringLiteral("01"));
      lag.SetIndexNumber(3);
      if (mat.GetEqual(B_SINGLE_NOWAIT_LOCK) != 0 || lag.GetEqual(B_SINGLE_NOWAIT_LOCK) != 0) return nullptr;
    }
    // Any pointer that is not null reports success; the locks themselves need not be kept.
    return std::make_shared<int>(1);
  }));
}

TEST_F(TBookingProcessTest, AStationKilledDuringTheCommitBooksNothing) {
  Request.Material = true;
  Request.Entries.clear();
  for (int i = 0; i < 50; ++i) {
    const QString konto = QStringLiteral("K%1").arg(i);
    AddMaterial(konto, 10, QStringLiteral("01"));
    Request.Entries.push_back(Material(konto, 1, 1));
  }
  int up[2];
  ASSERT_EQ(pipe(up), 0);
  // The child reports through the pipe from inside the joined work and then waits for ever, so its
  // transaction stays open. The parent's read blocks until that byte arrives, so the kill falls
  // after the writes and before the commit.
  const pid_t pid = Child([this, &up] {
    TDocBookings bookings;
    // Every write is done when the joined work runs: the station dies before the end.
    return bookings.Book(Request, [&up] {
      const char c = 'w';
      (void)!write(up[1], &c, 1);
      for (;;) pause();
      return 0;
    });
  });
  char c = 0;
  ASSERT_EQ(read(up[0], &c, 1), 1);
  // SIGKILL cannot be caught, so the child gets no chance to roll back or to close its files.
  kill(pid, SIGKILL);
  Wait(pid);
  close(up[0]);
  close(up[1]);
  EXPECT_EQ(Count(37), 0);
  EXPECT_EQ(Count(96), 0);
  for (int i = 0; i < 50; ++i) EXPECT_DOUBLE_EQ(MatNumber(QStringLiteral("K%1").arg(i), "Lagermenge"), 10);
  // The files must be usable after the crash as well: the same request now books normally, and K49
  // falls from 10 to 9.
  EXPECT_TRUE(Book());
  EXPECT_DOUBLE_EQ(MatNumber(QStringLiteral("K49"), "Lagermenge"), 9);
}

}  // namespace
