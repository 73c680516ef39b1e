// The fault-service planning's work on its orders without the window: the agreed time and the
// customer rule, the customer preset and the new order it takes, the choice of project, site and
// device, the detail notes, the planning status and deleting against orders held or removed at
// another workstation, and the edit session under the order's lock.

#include <gtest/gtest.h>

#include "BTRVTables.h"
#include "FaultRoot.h"
#include "LockHolderProcess.h"
#include "StoerPlanLogic.h"
#include "BTRVIParams.h"
#include "KostenstellenDatei.h"

#include <QFile>

// Calls TStoerPlanLogic directly: first two static rules, then its work on fault orders in a test
// data directory. The fixture opens the logic on first use, and tests read the records back
// through the base fixture's own file access, FAccess. TLockHolderProcess plays the other
// workstation; it locks one record by position, so the position is read before FAccess is cleared.
// Resetting FLogic drops the logic's state, and the next call to Logic() opens a new one.
TEST(StoerPlanRules, NextFullHourIgnoresSecondsAndWrapsTheHour) {
  // The minute decides: 09:00:30 stays at 09:00:00, while 09:15 goes on to 10:00:00. The result is
  // a time without a date, so 23:10 becomes 00:00:00.
  const struct {
    QTime Now;
    const char* Expected;
  } cases[] = {{QTime(9, 0, 0), "09:00:00"},  {QTime(9, 0, 30), "09:00:00"}, {QTime(9, 15), "10:00:00"},
               {QTime(23, 10), "00:00:00"},   {QTime(10, 0, 40), "10:00:00"}, {QTime(0, 1), "01:00:00"},
               {QTime(23, 0), "23:00:00"}};
  for (const auto& c : cases)
    EXPECT_EQ(TStoerPlanLogic::NextFullHour(c.Now), QString::fromLatin1(c.Expected)) << c.Now.toString().toStdString();
}

TEST(StoerPlanRules, ACustomerNotAboveZeroIsEmptyOrAWholeNumberUpToZero) {
  // Blanks around the number do not matter, and "000" counts as zero. Text that is no whole
  // number, such as K7001, counts as a customer.
  for (const char* missing : {"", "   ", "0", " 0 ", "-12", "000"}) EXPECT_TRUE(TStoerPlanLogic::CustomerMissing(QString::fromLatin1(missing))) << missing;
  for (const char* present : {"10001", "1", "K7001", "ABC", " 42 "}) EXPECT_FALSE(TStoerPlanLogic::CustomerMissing(QString::fromLatin1(present))) << present;
}

class StoerPlanLogicTest : public TFaultRoot {
 protected:
  // Opens the logic at the first call and after each FLogic.reset(). FAccess is cleared first so
  // that the test's own file access does not stay open beside it. A new object has neither the
  // customer preset nor the choice of the one before.
  TStoerPlanLogic& Logic() {
    if (!FLogic) {
      FAccess.clear();
      FLogic = std::make_unique<TStoerPlanLogic>(FModule);
      FLogic->Open();
    }
    return *FLogic;
  }
  // The logic works on FModule of the base fixture, so it has to go before the base is torn down.
  void TearDown() override {
    FLogic.reset();
    TFaultRoot::TearDown();
  }
  // Uses today's date with the given time, so a test can fix the agreed time while the appointment
  // date follows the day of the run.
  QString NewOrderAt(const QTime& time, QString* error = nullptr) {
    return Logic().NewOrder(QDateTime(QDate::currentDate(), time), error);
  }
  std::unique_ptr<TStoerPlanLogic> FLogic;
};

TEST_F(StoerPlanLogicTest, ThePresetDecidesTheCustomerAndSearchTermOfANewOrder) {
  // An empty key is no preset: the call returns false and CustomerPreset stays off.
  EXPECT_FALSE(Logic().SetCustomerKey(QString()));
  EXPECT_FALSE(Logic().CustomerPreset);

  // The first character is the kind and the rest is the account with its blanks removed, so
  // "D10001 " gives 10001.
  ASSERT_TRUE(Logic().SetCustomerKey(QStringLiteral("D10001 ")));
  EXPECT_EQ(Logic().CustomerAccount, QStringLiteral("10001"));
  EXPECT_TRUE(Logic().FindCustomer(Logic().CustomerAccount).Found);
  const QString first = NewOrderAt(QTime(14, 10));
  ASSERT_FALSE(first.isEmpty());
  EXPECT_EQ(OrderValue(first, "Kunde"), QStringLiteral("10001"));
  EXPECT_EQ(OrderValue(first, "Suchbegriff"), QString());
  // The order was taken at 14:10, which NextFullHour rounds up to 15:00.
  EXPECT_EQ(OrderValue(first, "vereinbarteZeit"), QStringLiteral("15:00:00"));
  EXPECT_EQ(OrderValue(first, "Termin"), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
  EXPECT_EQ(OrderValue(first, "Status"), QStringLiteral("0"));
  EXPECT_EQ(OrderValue(first, "Berechnungsart"), QStringLiteral("0"));
  EXPECT_EQ(OrderValue(first, "MonteurNr"), QString());
  EXPECT_DOUBLE_EQ(OrderValue(first, "VorgabeZeit").replace(QLatin1Char(','), QLatin1Char('.')).toDouble(), 60.0);

  // A tab separates the account from the search term; without one, as in the first order, the
  // search term stays empty.
  ASSERT_TRUE(Logic().SetCustomerKey(QStringLiteral("D10001\tMUSTERMANN")));
  const QString second = NewOrderAt(QTime(9, 0));
  EXPECT_EQ(OrderValue(second, "Suchbegriff"), QStringLiteral("MUSTERMANN"));
  EXPECT_EQ(Logic().Rows().size(), 2);

  // An account without customer record is still the order's customer; no customer of kind D
  // appends nothing.
  ASSERT_TRUE(Logic().SetCustomerKey(QStringLiteral("D99999")));
  // The missing customer record does not stop SetCustomerKey, which accepted the account just
  // before.
  EXPECT_FALSE(Logic().FindCustomer(QStringLiteral("99999")).Found);
  for (const char* key : {"K70001", "D0", "D  "}) {
    // SetCustomerKey takes these keys too; the refusal comes later, from NewOrder, as an empty
    // counter together with the customer check text.
    ASSERT_TRUE(Logic().SetCustomerKey(QString::fromLatin1(key)));
    QString error;
    EXPECT_TRUE(NewOrderAt(QTime(9, 0), &error).isEmpty()) << key;
    EXPECT_EQ(error, TStoerPlanLogic::CustomerCheckText()) << key;
  }
  EXPECT_EQ(Logic().Count(), 2);
  FAccess.clear();
  // Counted once more through the test's own file access, so the refused orders are shown to be
  // missing from the file and not just from the logic's list.
  EXPECT_EQ(OrderCount(), 2);
}

TEST_F(StoerPlanLogicTest, ANewOrderTakesTheChosenSitesTechnicianAndTheContractsTime) {
  Logic().SetCustomerKey(QStringLiteral("D10001"));
  // The whole chain 1.001.001.001: technician 1001 of the site, the contract's standard time 0.
  ASSERT_EQ(Logic().ApplySearchSelection(QLatin1Char('A'), QStringLiteral("1"), QStringLiteral("001"), QStringLiteral("001"), {}),
            TStoerPlanLogic::TChoiceResult::Taken);
  const QString withContract = NewOrderAt(QTime(8, 30));
  EXPECT_EQ(OrderValue(withContract, "ProjNr"), QStringLiteral("1"));
  EXPECT_EQ(OrderValue(withContract, "AnlNr"), QStringLiteral("001"));
  EXPECT_EQ(OrderValue(withContract, "VertragNR"), QStringLiteral("001"));
  EXPECT_EQ(OrderValue(withContract, "MonteurNr"), QStringLiteral("1001"));
  EXPECT_EQ(OrderValue(withContract, "MonteurName"), QStringLiteral("Keller"));
  // The contract's standard time of 0 does not replace the preset of 60.
  EXPECT_EQ(OrderValue(withContract, "VorgabeZeit"), QStringLiteral("60"));
  // The value 3 comes with the contract; the orders without a contract below keep 0.
  EXPECT_EQ(OrderValue(withContract, "Berechnungsart"), QStringLiteral("3"));

  // Site 2.001 has no technician, site 2.002 one who is none; neither has a contract.
  Logic().SetCustomerKey(QStringLiteral("D10002"));
  // The letter names the level that was chosen. With S just project and site are handed in. The
  // last argument is the counter of an existing order that should take the choice at once; it is
  // empty here, so the choice waits for the next new order.
  Logic().ApplySearchSelection(QLatin1Char('S'), QStringLiteral("2"), QStringLiteral("001"), {}, {});
  const QString noTechnician = NewOrderAt(QTime(8, 30));
  EXPECT_EQ(OrderValue(noTechnician, "MonteurNr"), QString());
  EXPECT_EQ(OrderValue(noTechnician, "MonteurName"), QString());
  EXPECT_EQ(OrderValue(noTechnician, "Berechnungsart"), QStringLiteral("0"));
  EXPECT_EQ(OrderValue(noTechnician, "VertragNR"), QString());
  Logic().ApplySearchSelection(QLatin1Char('S'), QStringLiteral("2"), QStringLiteral("002"), {}, {});
  const QString unknown = NewOrderAt(QTime(8, 30));
  // The site's number is kept although no technician belongs to it, and the name shows the
  // question marks in its place.
  EXPECT_EQ(OrderValue(unknown, "MonteurNr"), QStringLiteral("7777"));
  EXPECT_EQ(OrderValue(unknown, "MonteurName"), QStringLiteral("???"));
}

TEST_F(StoerPlanLogicTest, TheChoiceTakesOnlyRecordsOfTheChosenProject) {
  Logic().SetCustomerKey(QStringLiteral("D10002"));
  // Project 2 has two sites: the first is taken; it has no device, and the device and contract of
  // project 4 that follow in key order are not.
  ASSERT_EQ(Logic().ApplySearchSelection(QLatin1Char('P'), QStringLiteral("2"), {}, {}, {}), TStoerPlanLogic::TChoiceResult::Taken);
  EXPECT_EQ(Logic().Chosen.Project, QStringLiteral("2"));
  // Only the project was handed in; the site was filled in by the logic as the first one of
  // project 2.
  EXPECT_EQ(Logic().Chosen.Site, QStringLiteral("001"));
  EXPECT_EQ(Logic().Chosen.Device, QString());
  EXPECT_EQ(Logic().Chosen.Contract, QString());
  // Without a contract the time stays at the preset of 60.
  EXPECT_DOUBLE_EQ(Logic().Chosen.VorgabeZeit, 60.0);
  ASSERT_EQ(Logic().ApplySearchSelection(QLatin1Char('P'), QStringLiteral("3"), {}, {}, {}), TStoerPlanLogic::TChoiceResult::Taken);
  EXPECT_EQ(Logic().Chosen.Site, QStringLiteral("001"));
  EXPECT_EQ(Logic().Chosen.Device, QString());
  // A project that does not exist, or no level chosen, clears the choice.
  EXPECT_EQ(Logic().ApplySearchSelection(QLatin1Char('P'), QStringLiteral("9"), {}, {}, {}), TStoerPlanLogic::TChoiceResult::Cleared);
  EXPECT_TRUE(Logic().Chosen.Empty());
  // Project 1 exists, so it is the missing level letter alone that clears the choice here.
  EXPECT_EQ(Logic().ApplySearchSelection(QChar(), QStringLiteral("1"), {}, {}, {}), TStoerPlanLogic::TChoiceResult::Cleared);

  // The current order of this customer takes exactly the choice.
  const QString counter = Order({{"Kunde", "10002"}, {"ProjNr", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"VertragNR", "001"}});
  ASSERT_EQ(Logic().ApplySearchSelection(QLatin1Char('S'), QStringLiteral("2"), QStringLiteral("002"), {}, counter),
            TStoerPlanLogic::TChoiceResult::Taken);
  FAccess.clear();
  EXPECT_EQ(OrderValue(counter, "ProjNr"), QStringLiteral("2"));
  EXPECT_EQ(OrderValue(counter, "StOrtNr"), QStringLiteral("002"));
  EXPECT_EQ(OrderValue(counter, "AnlNr"), QString());
  EXPECT_EQ(OrderValue(counter, "VertragNR"), QString());

  // A project held at another workstation is refused and the choice stays.
  FAccess.clear();
  // The logic is closed before the other process takes its lock, so that none of its own open
  // files is involved.
  FLogic.reset();
  TVAccess& projects = Projects();
  projects.SetIndexNumber(0);
  projects.SetFieldValue(QStringLiteral("Konto"), QStringLiteral("1"));
  ASSERT_EQ(projects.GetEqual(), 0);
  // The position belongs to the record GetEqual just found and must be read before FAccess is
  // cleared.
  const int32_t position = projects.Position();
  FAccess.clear();
  TLockHolderProcess other;
  ASSERT_TRUE(other.Start(TLockHolderProcess::RecordLock(FData, QStringLiteral("WN_PROJ"), FData + QStringLiteral("KZ_WPJ_1.DAT"), position)));
  // The logic is new after the reset and has no choice. Project 2 is chosen first so that there is
  // something the refusal of project 1 must leave alone.
  Logic().ApplySearchSelection(QLatin1Char('P'), QStringLiteral("2"), {}, {}, {});
  QString error;
  EXPECT_EQ(Logic().ApplySearchSelection(QLatin1Char('P'), QStringLiteral("1"), {}, {}, {}, &error),
            TStoerPlanLogic::TChoiceResult::ProjectLocked);
  EXPECT_EQ(error, QStringLiteral("Das  Projekt kann nicht übernommen werden!\rProjekt ist in Bearbeitung!"));
  EXPECT_EQ(Logic().Chosen.Project, QStringLiteral("2"));
}

TEST_F(StoerPlanLogicTest, TheDetailNotesOfAnOrder) {
  // Order fills in customer 10001, project 1 and site 001 unless told otherwise, so device and
  // contract complete the chain here. The next three orders each break it at another point.
  const QString full = Order({{"AnlNr", "001"}, {"VertragNR", "001"}});
  const QString noSite = Order({{"StOrtNr", ""}});
  const QString zeroProject = Order({{"ProjNr", "0"}, {"StOrtNr", "001"}});
  const QString missingProject = Order({{"ProjNr", "8"}, {"StOrtNr", "001"}});
  TFaultDetails d = Logic().LoadDetails(full);
  EXPECT_TRUE(d.SiteFound && d.DeviceFound && d.ContractFound);
  EXPECT_EQ(d.Values.value(QStringLiteral("WPJ.Bez1")), QStringLiteral("Haus Muster"));
  EXPECT_EQ(d.Values.value(QStringLiteral("WAN.GFormular")), QStringLiteral("GAS"));
  EXPECT_EQ(d.Values.value(QStringLiteral("WVE.Preis")), QStringLiteral("180,00"));
  // An empty Note1 means the project data were found and can be shown; a text in it replaces them.
  EXPECT_TRUE(d.Note1.isEmpty());
  d = Logic().LoadDetails(noSite);
  EXPECT_EQ(d.Note1, QStringLiteral("Es sind keine Projektdaten"));
  EXPECT_EQ(d.Note2, QStringLiteral("für diesen Eintrag vorhanden."));
  d = Logic().LoadDetails(zeroProject);
  // Project 0 together with a site has its own note, different from the one for an order without a
  // site.
  EXPECT_EQ(d.Note1, QStringLiteral("Kein Wartungprojekt zugeordnet."));
  EXPECT_FALSE(d.SiteFound);
  d = Logic().LoadDetails(missingProject);
  // A project number without a record gives the note that speaks of data in use, not the one for
  // an order without project.
  EXPECT_EQ(d.Note1, QStringLiteral("Daten des zugehörigen Projekts sind im Zugriff"));

  // Project 1 held by another workstation.
  FLogic.reset();
  TVAccess& projects = Projects();
  projects.SetIndexNumber(0);
  projects.SetFieldValue(QStringLiteral("Konto"), QStringLiteral("1"));
  ASSERT_EQ(projects.GetEqual(), 0);
  const int32_t position = projects.Position();
  FAccess.clear();
  TLockHolderProcess other;
  ASSERT_TRUE(other.Start(TLockHolderProcess::RecordLock(FData, QStringLiteral("WN_PROJ"), FData + QStringLiteral("KZ_WPJ_1.DAT"), position)));
  d = Logic().LoadDetails(full);
  EXPECT_EQ(d.Note1, QStringLiteral("Projekt ist in Bearbeitung!"));
  EXPECT_EQ(d.Note2, QString());
  EXPECT_FALSE(d.SiteFound);
}

TEST_F(StoerPlanLogicTest, StatusOfTheSelectedOrders) {
  QStringList counters;
  // Two of the five already have status 2, so setting status 2 changes the other three. A repeated
  // call finds nothing left to change.
  for (const char* status : {"0", "2", "1", "2", "3"}) counters << Order({{"Status", status}});
  TStoerPlanLogic::TStatusResult r = Logic().SetStatus(counters, 2);
  EXPECT_EQ(r.Changed, 3);
  EXPECT_FALSE(r.Refused);
  EXPECT_EQ(Logic().SetStatus(counters, 2).Changed, 0);
  // 7 is not taken as a status: nothing is written, and no refusal is needed to see it.
  EXPECT_EQ(Logic().SetStatus(counters, 7).Changed, 0);
  EXPECT_EQ(TStoerPlanLogic::StatusReport(3), QStringLiteral("Der Status wurde geändert.\r\nGeänderte Einträge: 3"));

  // One order held at another workstation: nothing changes, and no lock of the test is left.
  FLogic.reset();
  // The held order is the third of five. Two orders come before it in the list, so a routine that
  // wrote as it went would leave them changed.
  const int32_t position = OrderPosition(counters[2]);
  FAccess.clear();
  TLockHolderProcess other;
  ASSERT_TRUE(other.Start(TLockHolderProcess::RecordLock(FData, QStringLiteral("WN_WST"), FData + QStringLiteral("KZ_WST_1.DAT"), position)));
  r = Logic().SetStatus(counters, 0);
  EXPECT_TRUE(r.Refused);
  EXPECT_EQ(r.Changed, 0);
  other.Release();
  // Read after the release: the orders still have the status 2 of the first call and not the 0
  // that was refused.
  for (const QString& c : counters) EXPECT_EQ(OrderValue(c, "Status"), QStringLiteral("2"));
  FAccess.clear();
  // The same order could be changed in the refused call but for the lock on its neighbour, so the
  // refusal leaves it writable.
  EXPECT_EQ(Logic().SetStatus({counters[0]}, 1).Changed, 1);
  // The lock test left no lock behind: another view writes the last tested order.
  EXPECT_EQ(Logic().BeginEdit(counters[4]), TStoerPlanLogic::TResult::Done);
  Logic().EndEdit();
  TVAccess& orders = Orders();
  // Index 8 finds an order by its record counter. The key field must be filled before GetEqual,
  // and Update then writes the record that was found.
  orders.SetIndexNumber(8);
  orders.SetFieldValue(QStringLiteral("SatzZaehler"), counters[4]);
  ASSERT_EQ(orders.GetEqual(), 0);
  orders.SetFieldValue(QStringLiteral("Anrufer"), QStringLiteral("Frau Berg"));
  EXPECT_EQ(orders.Update(), 0);
}

TEST_F(StoerPlanLogicTest, DeletingCountsOrdersRemovedElsewhere) {
  const QStringList counters{Order({}), Order({}), Order({})};
  // The logic is opened and has counted three orders before one of them disappears behind its
  // back.
  EXPECT_EQ(Logic().Count(), 3);
  // Another workstation removes the second meanwhile.
  TVAccess& orders = Orders();
  orders.SetIndexNumber(8);
  orders.SetFieldValue(QStringLiteral("SatzZaehler"), counters[1]);
  ASSERT_EQ(orders.GetEqual(), 0);
  ASSERT_EQ(orders.Delete(), 0);
  const TStoerPlanLogic::TDeleteResult r = Logic().DeleteOrders(counters);
  // The order that is already gone counts as a failure, and the walk goes on to the third: two
  // deleted, one failed.
  EXPECT_EQ(r.Deleted, 2);
  EXPECT_EQ(r.Failures, 1);
  EXPECT_EQ(TStoerPlanLogic::DeleteReport(r.Failures),
            QStringLiteral("Löschvorgang beendet, 1 Einträge konnten nicht gelöscht werden."));
  // Without failures there is no report, so a caller has nothing to show.
  EXPECT_EQ(TStoerPlanLogic::DeleteReport(0), QString());
  EXPECT_EQ(Logic().Count(), 0);
}

TEST_F(StoerPlanLogicTest, TheEditSessionHoldsTheOrderAndDiscardsWhatWasNotSaved) {
  const QString counter = Order({{"MonteurNr", "1001"}, {"MonteurName", "Keller"}});
  ASSERT_EQ(Logic().BeginEdit(counter), TStoerPlanLogic::TResult::Done);
  EXPECT_EQ(Logic().EditValues().value(QStringLiteral("MonteurNr")), QStringLiteral("1001"));
  // Another view cannot write the held order.
  {
    TVAccess& orders = Orders();
    orders.SetIndexNumber(8);
    orders.SetFieldValue(QStringLiteral("SatzZaehler"), counter);
    // The lock stops writing but not reading: the order is found with status 0, and it is the
    // Update that returns 84.
    ASSERT_EQ(orders.GetEqual(), 0);
    orders.SetFieldValue(QStringLiteral("Anrufer"), QStringLiteral("fremd"));
    EXPECT_EQ(orders.Update(), 84);
    FAccess.clear();
  }
  // A bad date is refused with its text, the customer check too; the lock stays.
  QString error;
  // 31 February has the right form but is no date, so the check has to go beyond the pattern.
  EXPECT_EQ(Logic().SaveEdit({{QStringLiteral("Termin"), QStringLiteral("31.02.2025")}}, &error), TStoerPlanLogic::TResult::Refused);
  EXPECT_FALSE(error.isEmpty());
  EXPECT_EQ(Logic().SaveEdit({{QStringLiteral("Kunde"), QStringLiteral("0")}}, &error), TStoerPlanLogic::TResult::Refused);
  EXPECT_EQ(error, TStoerPlanLogic::CustomerCheckText());
  // This save succeeds after two refused ones without a new BeginEdit, which shows that the
  // session survived them.
  ASSERT_EQ(Logic().SaveEdit({{QStringLiteral("Anrufer"), QStringLiteral("Herr Muster")}, {QStringLiteral("MonteurNr"), QString()}}, &error),
            TStoerPlanLogic::TResult::Done)
      << error.toStdString();
  EXPECT_EQ(OrderValue(counter, "Anrufer"), QStringLiteral("Herr Muster"));
  EXPECT_EQ(OrderValue(counter, "MonteurName"), QString());  // no number, no name
  FAccess.clear();
  // Leaving writes the technician at entry back while the lock is held, then lets it go.
  EXPECT_EQ(Logic().EndEdit(QStringLiteral("1001"), QStringLiteral("Keller")), TStoerPlanLogic::TResult::Done);
  EXPECT_FALSE(Logic().Editing());
  EXPECT_EQ(OrderValue(counter, "MonteurNr"), QStringLiteral("1001"));
  EXPECT_EQ(OrderValue(counter, "MonteurName"), QStringLiteral("Keller"));
  FAccess.clear();

  // Held at another workstation: the session does not start.
  FLogic.reset();
  const int32_t position = OrderPosition(counter);
  FAccess.clear();
  TLockHolderProcess other;
  ASSERT_TRUE(other.Start(TLockHolderProcess::RecordLock(FData, QStringLiteral("WN_WST"), FData + QStringLiteral("KZ_WST_1.DAT"), position)));
  EXPECT_EQ(Logic().BeginEdit(counter), TStoerPlanLogic::TResult::Locked);
  EXPECT_FALSE(Logic().Editing());
  // WriteOrder needs no edit session but meets the same lock, and it returns the text to show
  // along with Locked.
  EXPECT_EQ(Logic().WriteOrder(counter, {{QStringLiteral("Kostenstelle"), QStringLiteral("100")}}, &error),
            TStoerPlanLogic::TResult::Locked);
  EXPECT_EQ(error, TStoerPlanLogic::LockedEditText());
  EXPECT_EQ(TStoerPlanLogic::SaveFailedText(84), QStringLiteral("Der Störauftrag konnte nicht gespeichert werden (Status: 84)."));
}

TEST_F(StoerPlanLogicTest, ASaveTheEngineRefusesIsReportedAndChangesNothing) {
  const QString first = Order({{"Anrufer", "eins"}}), second = Order({{"Anrufer", "zwei"}});
  // The record counter of another order: the engine refuses the duplicate (status 5).
  QString error;
  // The counter key allows no duplicates. The new caller name goes in the same write, so the check
  // at the end that it is still "zwei" shows the write was refused as a whole.
  EXPECT_EQ(Logic().WriteOrder(second, {{QStringLiteral("SatzZaehler"), first}, {QStringLiteral("Anrufer"), QStringLiteral("drei")}},
                               &error),
            TStoerPlanLogic::TResult::Failed);
  EXPECT_EQ(error, QStringLiteral("Der Störauftrag konnte nicht gespeichert werden (Status: 5)."));
  ASSERT_EQ(Logic().BeginEdit(second), TStoerPlanLogic::TResult::Done);
  // The same refusal inside a session comes back as Failed, not as Refused, which is kept for the
  // logic's own checks.
  EXPECT_EQ(Logic().SaveEdit({{QStringLiteral("SatzZaehler"), first}}, &error), TStoerPlanLogic::TResult::Failed);
  EXPECT_EQ(error, QStringLiteral("Der Störauftrag konnte nicht gespeichert werden (Status: 5)."));
  // A failed save does not end the session, so the test ends it itself before reading back.
  Logic().EndEdit();
  FAccess.clear();
  EXPECT_EQ(OrderValue(second, "Anrufer"), QStringLiteral("zwei"));
  EXPECT_EQ(OrderCount(), 2);
}

TEST_F(StoerPlanLogicTest, TheListsOfTechniciansAndCostCentres) {
  EXPECT_EQ(Logic().TechnicianList(), QStringList{QStringLiteral("1001, Keller")});
  // Starts as true so that the test notices if TechnicianName leaves the flag untouched.
  bool found = true;
  EXPECT_EQ(Logic().TechnicianName(QStringLiteral("1002"), &found), QString());
  EXPECT_FALSE(found);
  // A missing cost-centre file is created empty.
  BTRVI::DataDir = FData;
  BTRVI::Pfad[1] = FData;
  const QString file = TKostenstellenDatei::Location();
  QFile::remove(file);
  QString error;
  EXPECT_TRUE(TStoerPlanLogic::CostCentres(&error).isEmpty());
  EXPECT_TRUE(error.isEmpty()) << error.toStdString();
  EXPECT_TRUE(QFile::exists(file)) << file.toStdString();
}
