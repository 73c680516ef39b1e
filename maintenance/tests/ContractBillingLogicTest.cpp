// The contract billing's search without the window: which contracts of a period
// are listed, what a row takes from its device, site and project, the counters
// as the run groups them, rows that cannot be billed, and the project counter's
// arithmetic.

#include <gtest/gtest.h>

#include "ContractBillingLogic.h"
#include "MaintenanceRoot.h"

namespace {

// Checks the billing search against table files written for each test, and the counter arithmetic
// by itself. The number test feeds a static method from a table of cases. The fixture's tests
// write projects, sites, devices and contracts, run a search on a logic object and read the rows
// back as string lists through ContractKey and Cell. SetUp has already written project 1, so most
// tests only add contracts to it. Searches go through the fixture's Search helper, which lets go
// of the accesses used for writing before the logic reads.
struct TCounterCase {
  const char *Counter;
  const char *Next;
  bool Changed;
};

// The digits at the end count up with their leading zeros kept, so 0099 becomes 0100, and they
// gain a place when they are full: 24/9999 gives 24/10000. What stands before them is left as it
// is. An empty or blank counter starts at 00/0001.
TEST(ContractBillingNumberTest, TheCounterMovesOnAtItsWidth) {
  const TCounterCase cases[] = {{"24/0117", "24/0118", true},
                                {"24/9999", "24/10000", true},
                                {"0099", "0100", true},
                                {"99", "100", true},
                                {"", "00/0001", true},
                                {"  ", "00/0001", true},
                                {"P-7", "P-8", true},
                                // Ends in a non-digit: cannot be counted on.
                                {"24/A", "00/0000", false}};
  for (const TCounterCase &c : cases) {
    // Starts as the opposite of the expected value, so a call that does not write the flag fails
    // the check.
    bool changed = !c.Changed;
    EXPECT_EQ(TContractBillingLogic::NextProjectNumber(QString::fromLatin1(c.Counter), &changed),
              QString::fromLatin1(c.Next))
        << c.Counter;
    EXPECT_EQ(changed, c.Changed) << c.Counter;
  }
}

}  // namespace

class ContractBillingLogicTest : public TMaintenanceRoot {
 protected:
  void SetUp() override {
    TMaintenanceRoot::SetUp();
    // An ASSERT inside Project leaves only Project. This macro makes SetUp stop as well, so that
    // the setup does not carry on with half a project.
    ASSERT_NO_FATAL_FAILURE(Project("1", "100", "500"));
  }
  // Writes a project with one site and one device, both numbered 1. The names are built from the
  // account numbers (operator 100 becomes "Betreiber 100"), so a row shows whose data it took.
  void Project(const char *konto, const char *operatorNr, const char *recipient) {
    ASSERT_EQ(Insert(Projects(), {{"Konto", konto},
                                  {"BetreiberNr", operatorNr},
                                  {"BetreiberName1", QStringLiteral("Betreiber ") + operatorNr},
                                  {"BetreiberORT", "70565 Stuttgart"},
                                  {"RechKonto", recipient},
                                  {"RechName1", QStringLiteral("Empfänger ") + recipient},
                                  {"RechORT", "71032 Böblingen"}}),
              0);
    ASSERT_EQ(Insert(Sites(), {{"Konto", konto}, {"StOrtNr", "1"}, {"Bez1", "Haus A"}, {"Ort", "71032 Böblingen"}}), 0);
    ASSERT_EQ(
        Insert(Devices(),
               {{"Konto", konto}, {"StOrtNr", "1"}, {"AnlNr", "1"}, {"Bez1", "Gaskessel"}, {"AnlagenType", "GK 24"}}),
        0);
  }
  // Site and device default to the ones Project writes. Other numbers give a contract whose site
  // or device has no record, and the insert accepts that. An empty wartEnde means no end date and
  // does not keep the contract out of a search that watches the end.
  void Contract(const char *konto, const char *nr, const char *status, const char *termin, const char *wartEnde = "",
                const char *site = "1", const char *device = "1") {
    ASSERT_EQ(Insert(Contracts(), {{"Konto", konto},
                                   {"StOrtNr", site},
                                   {"AnlNr", device},
                                   {"VertragNr", nr},
                                   {"Bezeichn", "Wartung Heizung"},
                                   {"Status", status},
                                   {"Intervall", "1"},
                                   {"IntervallArt", "0"},
                                   {"Termin", termin},
                                   {"WartEnde", wartEnde},
                                   {"Preis", "95,00"}}),
              0);
  }
  // Reduces a result to project.site.device.contract in row order, so one comparison checks both
  // the selection and the sequence.
  QStringList Keys(const TContractBillingLogic &logic) {
    QStringList out;
    for (const QStringList &row : logic.Rows()) out << TContractBillingLogic::ContractKey(row);
    return out;
  }
  TContractBillingLogic::TSearchResult Search(TContractBillingLogic &logic, const char *from, const char *to,
                                              bool watch = true) {
    FAccess.clear();
    return logic.Search({QString::fromLatin1(from), QString::fromLatin1(to), watch});
  }
};

TEST_F(ContractBillingLogicTest, OnlyContractsBilledByContractAndDueInThePeriodAreListed) {
  Contract("1", "1", "3", "01.03.2025");               // first day of the period
  Contract("1", "2", "0", "10.03.2025");               // flat rate
  Contract("1", "3", "1", "10.03.2025");               // fixed amount and expense
  Contract("1", "4", "2", "10.03.2025");               // expense
  Contract("1", "5", "3", "31.03.2025");               // last day
  Contract("1", "6", "3", "01.04.2025");               // after the period
  Contract("1", "7", "3", "28.02.2025");               // before it
  Contract("1", "8", "3", "15.03.2025", "", "", "1");  // no site
  Contract("1", "9", "3", "15.03.2025", "", "1", "");  // no device
  TContractBillingLogic logic(FModule);
  ASSERT_EQ(Search(logic, "01.03.2025", "31.03.2025"), TContractBillingLogic::TSearchResult::Found);
  // Both limits belong to the period. Of the nine contracts, 2 to 4 drop out by their status, 6
  // and 7 by their date, 8 and 9 for want of a site or device number, which leaves 1 and 5.
  EXPECT_EQ(Keys(logic), (QStringList{"1.1.1.1", "1.1.1.5"}));
  const QStringList &row = logic.Rows()[0];
  EXPECT_EQ(TContractBillingLogic::Cell(row, "idx"), "1");
  EXPECT_EQ(TContractBillingLogic::Cell(row, "Ver_Termin"), "01.03.2025");
  EXPECT_EQ(TContractBillingLogic::Cell(row, "Ver_Bezeichnung"), "Wartung Heizung");
  EXPECT_EQ(TContractBillingLogic::Cell(row, "Anl_Bez1"), "Gaskessel");
  EXPECT_EQ(TContractBillingLogic::Cell(row, "Anl_Type"), "GK 24");
  EXPECT_EQ(TContractBillingLogic::Cell(row, "Sto_Bez1"), "Haus A");
  // The postcode is part of the site's Ort here and is not split off, so this cell stays empty.
  EXPECT_EQ(TContractBillingLogic::Cell(row, "Sto_PLZ"), "");
  EXPECT_EQ(TContractBillingLogic::Cell(row, "BetreiberNr"), "100");
  EXPECT_EQ(TContractBillingLogic::Cell(row, "BetreiberOrt"), "70565 Stuttgart");
  EXPECT_EQ(TContractBillingLogic::Cell(row, "RechKonto"), "500");
  EXPECT_EQ(TContractBillingLogic::Cell(row, "RechName1"), "Empfänger 500");
  EXPECT_EQ(TContractBillingLogic::Cell(row, "RechOrt"), "71032 Böblingen");
  // Both rows have operator 100 and recipient 500, which makes two positions on one invoice.
  EXPECT_EQ(logic.Positions(), 2);
  EXPECT_EQ(logic.Invoices(), 1);
  EXPECT_TRUE(logic.Messages().isEmpty());
}

// Rows of one device, site or project follow each other and share their reads; a row whose
// device or site is missing takes nothing from the row before it.
TEST_F(ContractBillingLogicTest, EachRowCarriesItsOwnDeviceSiteAndProject) {
  Contract("1", "1", "3", "10.03.2025");
  Contract("1", "2", "3", "11.03.2025");
  Contract("1", "3", "3", "12.03.2025", "", "1", "2");  // no such device
  Contract("1", "4", "3", "13.03.2025", "", "2", "1");  // no such site
  // A site number beyond ASCII, whose key the files' own conversion lays out.
  ASSERT_EQ(Insert(Sites(), {{"Konto", "1"}, {"StOrtNr", "Ä3"}, {"Bez1", "Haus Ä"}}), 0);
  ASSERT_EQ(Insert(Devices(), {{"Konto", "1"}, {"StOrtNr", "Ä3"}, {"AnlNr", "1"}, {"Bez1", "Ölkessel"}}), 0);
  Contract("1", "5", "3", "14.03.2025", "", "Ä3", "1");
  TContractBillingLogic logic(FModule);
  ASSERT_EQ(Search(logic, "01.03.2025", "31.03.2025"), TContractBillingLogic::TSearchResult::Found);
  ASSERT_EQ(Keys(logic), (QStringList{"1.1.1.1", "1.1.1.2", "1.1.2.3", "1.2.1.4", "1.Ä3.1.5"}));
  // The site is looked up apart from the device: the third row has no device but keeps "Haus A".
  // The fourth has neither, because device 1 exists under site 1 and not under site 2.
  const struct {
    const char *Device, *Site;
  } expected[] = {{"Gaskessel", "Haus A"}, {"Gaskessel", "Haus A"}, {"", "Haus A"}, {"", ""}, {"Ölkessel", "Haus Ä"}};
  for (int i = 0; i < 5; ++i) {
    const QStringList &row = logic.Rows()[i];
    EXPECT_EQ(TContractBillingLogic::Cell(row, "Anl_Bez1"), expected[i].Device) << i;
    EXPECT_EQ(TContractBillingLogic::Cell(row, "Sto_Bez1"), expected[i].Site) << i;
    EXPECT_EQ(TContractBillingLogic::Cell(row, "BetreiberNr"), "100") << i;
  }
}

TEST_F(ContractBillingLogicTest, TheMaintenanceEndCountsOnlyWhileItsBoxIsTicked) {
  Contract("1", "1", "3", "15.03.2025", "15.03.2025");  // due on its end date
  Contract("1", "2", "3", "15.03.2025", "16.03.2025");  // due the day before
  Contract("1", "3", "3", "15.03.2025", "01.03.2025");  // ended before
  TContractBillingLogic logic(FModule);
  // With the box ticked the due date must lie before the end date: due on 15.03. passes against an
  // end on 16.03., but not against one on 15.03. itself.
  ASSERT_EQ(Search(logic, "01.03.2025", "31.03.2025", true), TContractBillingLogic::TSearchResult::Found);
  EXPECT_EQ(Keys(logic), (QStringList{"1.1.1.2"}));
  // A second search on the same object replaces the rows of the first instead of adding to them.
  ASSERT_EQ(Search(logic, "01.03.2025", "31.03.2025", false), TContractBillingLogic::TSearchResult::Found);
  EXPECT_EQ(Keys(logic), (QStringList{"1.1.1.1", "1.1.1.2", "1.1.1.3"}));
}

TEST_F(ContractBillingLogicTest, AnEmptyOrInvalidPeriodFindsNothing) {
  Contract("1", "1", "3", "15.03.2025");
  TContractBillingLogic logic(FModule);
  // A period that ends before it begins counts as one without data, not as a bad period.
  ASSERT_EQ(Search(logic, "31.03.2025", "01.03.2025"), TContractBillingLogic::TSearchResult::NoData);
  EXPECT_TRUE(logic.Rows().isEmpty());
  EXPECT_EQ(logic.Messages(), QStringList{TContractBillingLogic::NoDataText()});
  ASSERT_EQ(Search(logic, "01.04.2025", "30.04.2025"), TContractBillingLogic::TSearchResult::NoData);
  EXPECT_EQ(logic.Messages(), QStringList{TContractBillingLogic::NoDataText()});
  // 31.02. is no calendar date, which is told apart from a period that merely holds nothing. The
  // message list holds this text alone, so earlier searches leave nothing in it.
  ASSERT_EQ(Search(logic, "31.02.2025", "30.04.2025"), TContractBillingLogic::TSearchResult::BadPeriod);
  EXPECT_EQ(logic.Messages(), QStringList{TContractBillingLogic::BadPeriodText()});
}

TEST_F(ContractBillingLogicTest, InvoicesAreCountedPerRunOfOneOperatorAndRecipient) {
  ASSERT_NO_FATAL_FAILURE(Project("2", "100", "500"));  // same pair as project 1
  ASSERT_NO_FATAL_FAILURE(Project("3", "101", "500"));  // another operator
  ASSERT_NO_FATAL_FAILURE(Project("4", "100", "500"));  // the first pair again, not adjacent
  ASSERT_NO_FATAL_FAILURE(Project("5", "", "500"));     // no operator: cannot be billed
  for (const char *konto : {"1", "2", "3", "4", "5"}) Contract(konto, "1", "3", "15.03.2025");
  TContractBillingLogic logic(FModule);
  ASSERT_EQ(Search(logic, "01.03.2025", "31.03.2025"), TContractBillingLogic::TSearchResult::Found);
  // Project 5 has no operator. It stays visible as a row but counts neither as a position nor as
  // an invoice, hence five rows and four positions.
  EXPECT_EQ(logic.Rows().size(), 5);
  EXPECT_EQ(logic.Positions(), 4);
  // An invoice begins where the pair differs from the one before it. Project 4 repeats 100/500 but
  // follows project 3, so it gets an invoice of its own.
  EXPECT_EQ(logic.Invoices(), 3);  // 1+2, 3, 4
  EXPECT_EQ(logic.Skipped(), QStringList{TContractBillingLogic::SkippedText("5.1.1.1")});
  // Spelled out here because the comparison above takes its text from the same method and would
  // follow a change of wording unnoticed.
  EXPECT_EQ(logic.Skipped().value(0), QStringLiteral("Nicht abgerechnet (kein Betreiber oder "
                                                     "Rechnungsempfänger): 5.1.1.1"));
}

TEST_F(ContractBillingLogicTest, TheRowsFollowKeyZeroWhateverTheirDueDatesAndWritingOrder) {
  ASSERT_NO_FATAL_FAILURE(Project("2", "200", "600"));
  ASSERT_NO_FATAL_FAILURE(Project("10", "300", "700"));
  // Written against key order, due dates falling.
  Contract("10", "1", "3", "05.03.2025");
  Contract("2", "2", "3", "10.03.2025");
  Contract("1", "9", "3", "20.03.2025");
  Contract("2", "1", "3", "25.03.2025");
  Contract("1", "10", "3", "28.03.2025");
  TContractBillingLogic logic(FModule);
  ASSERT_EQ(Search(logic, "01.03.2025", "31.03.2025"), TContractBillingLogic::TSearchResult::Found);
  // Numbers compare as the key does: the project as a number, the others as stored text.
  EXPECT_EQ(Keys(logic), (QStringList{"1.1.1.10", "1.1.1.9", "2.1.1.1", "2.1.1.2", "10.1.1.1"}));
  // The key order brings the contracts of a project together, so the pairs 100/500, 200/600 and
  // 300/700 make one invoice each.
  EXPECT_EQ(logic.Invoices(), 3);

  // Two contracts under one key keep the order key 0 has for them.
  Contract("2", "1", "3", "02.03.2025");
  ASSERT_EQ(Search(logic, "01.03.2025", "31.03.2025"), TContractBillingLogic::TSearchResult::Found);
  QStringList dates;
  for (const QStringList &row : logic.Rows()) dates << TContractBillingLogic::Cell(row, "Ver_Termin");
  EXPECT_EQ(dates, (QStringList{"28.03.2025", "20.03.2025", "25.03.2025", "02.03.2025", "10.03.2025", "05.03.2025"}));
}
