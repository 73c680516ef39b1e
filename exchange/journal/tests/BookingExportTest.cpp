// The booking lines of BUBE.TXT from journal entries as values: single lines, credit notes, the
// cost block, the VAT-claim line, the terms code, the amounts, the euro output and the split.

#include <gtest/gtest.h>

#include "BookingExport.h"

namespace {

// The rates are percentages, indexed by VAT key. EuroKonv is on, so amounts stay as they are and
// lines carry EUR; the euro test switches it off to get DEM and the division.
TBookingCompany Company() {
  TBookingCompany c;
  c.ErLoesKonto = 8400;
  c.Ekto1 = 8400;
  c.Ekto2 = 8401;
  c.KtoMwstNach = 1776;
  c.MwStSaetze[1] = 19;
  c.MwStSaetze[3] = 7;
  c.EuroKonv = true;
  return c;
}

// Packs the date as year, month and day in one number: 14.12.2026 is 2026 * 65536 + 12 * 256 + 14
// = 132779022. The VAT claim is set to 0, which yields no second line until a test changes it.
TJournalRecord Entry(const char* number, int y, int m, int d, const char* customer, double net, double vat,
                     double gross) {
  TJournalRecord e;
  e.Drucknummer = QString::fromLatin1(number);
  e.NrKey = e.Drucknummer;
  e.DruckDatum = e.DatumKey = y * 65536 + m * 256 + d;
  e.DebKonto = QString::fromLatin1(customer);
  e.Warenwert = net;
  e.MwStProzent[0] = 19;
  e.MwstWert[0] = vat;
  e.Gesamtpreis = gross;
  e.MwstNachf = 0.0;
  return e;
}

// The discount stays a text and may have a decimal comma, as "2,5" in the terms cases.
void Terms(TJournalRecord& e, int due, int days, const char* discount) {
  e.Faellig_Tage = due;
  e.SkontoTage = days;
  e.Skonto = QString::fromLatin1(discount);
}

TEST(BookingExport, SingleLinesCreditNotesAndVatClaims) {
  const TBookingCompany c = Company();
  {
    TJournalRecord e = Entry("2100001", 2026, 12, 14, "10001", 1000, 190, 1190);
    Terms(e, 30, 10, "2");
    // The document's text is used because this is an ordinary invoice, and the account is the
    // company's 8400 because the entry names none.
    EXPECT_EQ(BookingExport::Lines(e, c, false, {}, QStringLiteral("Sanierung Heizzentrale")),
              QStringList{QStringLiteral("L\t14.12.2026\t2100001\t10001\t8400\tSanierung Heizzentrale\t1190,00\t19,00\t"
                                         "190,00\t1000,00\tEUR\t1000,00\t301020\t\t")});
  }
  {
    TJournalRecord e = Entry("2100005", 2026, 3, 5, "10002", -100, -19, -119);
    e.Erloeskonto = 8410;
    e.Kostenstelle = 4711;
    Terms(e, 0, 0, "0");
    // The negative amount makes it a credit note: "Gutschrift" replaces the text "Wartung". The
    // entry's own account 8410 goes before the company's 8400, the cost centre adds its block with
    // "F", and terms of zero leave the code empty.
    EXPECT_EQ(BookingExport::Lines(e, c, false, {}, QStringLiteral("Wartung")),
              QStringList{QStringLiteral(
                  "L\t05.03.2026\t2100005\t10002\t8410\tGutschrift\t-119,00\t19,00\t-19,00\t4711\tF\t-100,00\t\t\t\t\t")});
    // A cost unit stands beside the cost centre, cut to its last seven characters.
    e.Kostentraeger = 123456789;
    EXPECT_EQ(BookingExport::Lines(e, c, false, {}, std::nullopt)[0],
              QStringLiteral("L\t05.03.2026\t2100005\t10002\t8410\tGutschrift\t-119,00\t19,00\t-19,00\t4711\t3456789\tF\t"
                             "-100,00\t\t\t\t\t"));
  }
  {
    TJournalRecord e = Entry("2100006", 2026, 1, 20, "10001", 1000, 190, 1190);
    e.MwstNachf = 50.0;
    Terms(e, 30, 10, "2");
    // The claim of 50 is taken out of the first line, gross 1190 - 50 = 1140 and VAT 190 - 50 =
    // 140, while net stays 1000. The second line books the 50 on account 1776.
    EXPECT_EQ(BookingExport::Lines(e, c, false, {}, std::nullopt),
              (QStringList{QStringLiteral("L\t20.01.2026\t2100006\t10001\t8400\tAusgangsrechnung\t1140,00\t19,00\t140,00\t"
                                          "1000,00\tEUR\t1000,00\t301020\t\t"),
                           QStringLiteral("L\t20.01.2026\t2100006\t10001\t1776\tMwSt-Nachforderung\t50,00\t\t\t\tEUR\t\t\t\t")}));
    // A refund: before 2021 "MwSt-Rückerstattung", since "(G) MwSt-Nachforderung".
    e.MwstNachf = -50.0;
    EXPECT_EQ(BookingExport::Lines(e, c, false, {}, std::nullopt)[1].section(QLatin1Char('\t'), 5, 5),
              QStringLiteral("(G) MwSt-Nachforderung"));
    // Only DruckDatum changes and DatumKey keeps 2026, so the wording has to follow the print
    // date.
    e.DruckDatum = 2020 * 65536 + 1 * 256 + 20;
    EXPECT_EQ(BookingExport::Lines(e, c, false, {}, std::nullopt)[1].section(QLatin1Char('\t'), 5, 5),
              QStringLiteral("MwSt-Rückerstattung"));
  }
}

TEST(BookingExport, TermsCodesAndAmounts) {
  // The code is three pairs of digits: days due, discount days, and the rate in tenths. So 30, 10
  // and "2" give 30 10 20, and "2,5" ends in 25. With nothing set the code is empty, but 14 days
  // without discount still fill all six places.
  const struct {
    int due, days;
    const char* discount;
    const char* code;
  } cases[] = {{30, 10, "2", "301020"}, {7, 0, "2,5", "070025"}, {120, 14, "3", "121430"},
               {0, 0, "0", ""},         {0, 0, "", ""},         {14, 0, "0", "140000"}};
  for (const auto& t : cases)
    EXPECT_EQ(BookingExport::TermsCode(t.due, t.days, QString::fromLatin1(t.discount)), QLatin1String(t.code))
        << t.due << "/" << t.days << "/" << t.discount;
  // A tiny negative amount must not come out as "-0,00".
  EXPECT_EQ(BookingExport::Amount(-0.001), QStringLiteral("0,00"));
  // 0.125 is exact in binary, so this checks a true half: it rounds up to 13, and no thousands
  // separators appear.
  EXPECT_EQ(BookingExport::Amount(1234567.125), QStringLiteral("1234567,13"));
}

TEST(BookingExport, EuroOutputDividesAndTheCurrencyFollowsTheCompany) {
  TBookingCompany c = Company();
  c.EuroKonv = false;
  TJournalRecord e = Entry("2100001", 2026, 12, 14, "10001", 1000, 190, 1190);
  Terms(e, 30, 10, "2");
  const QStringList dm = BookingExport::Lines(e, c, false, {}, std::nullopt);
  EXPECT_EQ(dm[0].section(QLatin1Char('\t'), 6, 6), QStringLiteral("1190,00"));
  EXPECT_EQ(dm[0].section(QLatin1Char('\t'), 10, 10), QStringLiteral("DEM"));
  const QStringList euro = BookingExport::Lines(e, c, true, {}, std::nullopt);
  // 1190 divided by the euro rate 1.95583 is 608.437, written as 608,44.
  EXPECT_EQ(euro[0].section(QLatin1Char('\t'), 6, 6), QStringLiteral("608,44"));
  EXPECT_EQ(euro[0].section(QLatin1Char('\t'), 10, 10), QStringLiteral("EUR"));
  // Converted companies write euro as they are.
  c.EuroKonv = true;
  EXPECT_EQ(BookingExport::Lines(e, c, true, {}, std::nullopt)[0].section(QLatin1Char('\t'), 6, 6),
            QStringLiteral("1190,00"));
}

TEST(BookingExport, SplitLinesOfACreditNoteAreNegativeAndATextCannotShiftTheFields) {
  TBookingCompany c = Company();
  c.Split = true;
  TJournalRecord e = Entry("2100008", 2026, 6, 15, "10003", -50, -9.5, -59.5);
  e.Kostenstelle = 20;
  Terms(e, 14, 0, "0");
  TSplitLine s;
  s.VatKey = 1;
  s.Account = 8420;
  s.Article = QStringLiteral("1002");
  s.Net = 50;
  s.Vat = 9.5;
  // The split line holds positive values, 50 + 9.5 = 59.5, and takes its sign from the credit
  // note; the VAT rate turns negative as well. The account comes from the split line, 8420.
  EXPECT_EQ(BookingExport::Lines(e, c, false, {s}, QStringLiteral("Wartung")),
            QStringList{QStringLiteral("L\t15.06.2026\t2100008\t10003\t8420\tGutschrift\t-59,50\t-19,00\t-9,50\t20\t"
                                       "-50,00\tEUR\t-59,50\t140000\t\t")});
  c.Split = false;
  TJournalRecord i = Entry("2100009", 2026, 6, 15, "10003", 50, 9.5, 59.5);
  // A tab in the text would add a field and a line break a record, so the number of tabs must be
  // the same as with the plain text.
  EXPECT_EQ(BookingExport::Lines(i, c, false, {}, QStringLiteral("Wartung\tHeizung\r\n"))[0].count(QLatin1Char('\t')),
            BookingExport::Lines(i, c, false, {}, QStringLiteral("Wartung"))[0].count(QLatin1Char('\t')));
  // The file is written with one byte per character, "Ä" as C4, and CR LF ends the line.
  EXPECT_EQ(BookingExport::Encode({QStringLiteral("L\tÄ")}), QByteArray("L\t\xC4\r\n"));
}

TEST(BookingExport, TheSplitTableKeepsItsOrderAndAHundredLines) {
  TRevenueSplitTable t;
  for (int i = 0; i < 100; ++i) {
    TSplitLine s;
    s.Account = 8000 + i;
    s.Net = 1;
    EXPECT_TRUE(t.Add(s));
  }
  TSplitLine more;
  more.Account = 9999;
  // A hundred different keys fill the table, so a new account is refused.
  EXPECT_FALSE(t.Add(more));
  TSplitLine again;
  again.Account = 8000;
  again.Net = 2;
  // An existing key needs no new line, so it is still accepted in the full table and summed in
  // place: 1 + 2 = 3.
  EXPECT_TRUE(t.Add(again));
  ASSERT_EQ(t.Lines().size(), 100u);
  EXPECT_EQ(t.Lines()[0].Net, 3);
  // The key has fixed widths: the account in five places, the article in fifteen, blank here, then
  // VAT key and part invoice as "100".
  EXPECT_EQ(TRevenueSplitTable::Key(again), QStringLiteral(" 8000               100"));
}

}  // namespace
