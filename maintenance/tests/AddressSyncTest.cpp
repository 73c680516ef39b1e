// The data synchronisation without a window: the billing-recipient and operator copies of the
// projects against the address file (extended address "A" first for the names), the site
// technicians against the postcode look-up, in the three modes, with cancel, and with a project
// held by another workstation.

#include <gtest/gtest.h>

#include <map>

#include "AddressSync.h"
#include "LockHolderProcess.h"
#include "MaintenanceRoot.h"
#include "TestPrint.h"

namespace {

// Runs TAddressSync on data files in the test root and compares its log and the stored records
// with what is expected. Customer, Project and Insert write the starting records, Run opens the
// four files on separate views and starts the passes, and ProjectField and SiteTechnician read the
// result back through the fixture's own views. Run's callbacks stand in for the user and the
// technician look-up: they record into FPrompts, FInfo and FLookups and answer from the given list
// and FTechnicians. The recordings add up over several runs in one test, so a test clears them
// where it compares a later run alone.
class AddressSyncTest : public TMaintenanceRoot {
 protected:
  // Each table is fetched through File once before a test starts, since Run opens the same four
  // files by path.
  void SetUp() override {
    TMaintenanceRoot::SetUp();
    Projects(), Sites(), Customers(), Extended();
  }
  TVAccess& Customers() { return File("DEB_Table", "KZ_ADR_1.DAT"); }
  TVAccess& Extended() { return File("ADR_Table", "KZ_ADL_1.DAT"); }

  // A failed ASSERT in a helper leaves only the helper, not the test that called it.
  void Customer(const QString& konto, const QString& key, const QString& name2, const QString& street, const QString& town) {
    ASSERT_EQ(Insert(Customers(), {{"KZ", "D"}, {"Konto", konto}, {"Extension", "0"}, {"Key", key}, {"Anrede", "Firma"},
                                   {"Bezeichn", name2}, {"Strasse", street}, {"Ort", town}}),
              0);
  }
  // A project whose billing-recipient (and operator) copy is as given.
  void Project(int number, const QString& konto, const QString& key, const QString& name2, const QString& street,
               const QString& town, const QString& operatorKonto = QString()) {
    // The copy's RechName1 equals the Anrede that Customer writes, so only the fields given as
    // arguments can make a project outdated.
    ASSERT_EQ(Insert(Projects(), {{"Konto", QString::number(number)}, {"RechKonto", konto}, {"RechKEY", key},
                                  {"RechName1", "Firma"}, {"RechName2", name2}, {"RechStrasse", street}, {"RechORT", town},
                                  {"BetreiberNr", operatorKonto}}),
              0);
  }
  // Reads the record again by its key, so the value comes from the file and not from a buffer
  // filled before the run.
  QString ProjectField(int number, const char* field) {
    TVAccess& p = Projects();
    p.ClearBuffer();
    p.SetIndexNumber(0);
    p.SetFieldValue("Konto", QString::number(number));
    EXPECT_EQ(p.GetEqual(), 0);
    return p.FieldValue(field).trimmed();
  }
  // The site key has two parts, so project and site number are both set before the read.
  QString SiteTechnician(int project, const QString& site) {
    TVAccess& s = Sites();
    s.ClearBuffer();
    s.SetIndexNumber(0);
    s.SetFieldValue("Konto", QString::number(project));
    s.SetFieldValue("StOrtNr", site);
    EXPECT_EQ(s.GetEqual(), 0);
    return s.FieldValue("Monteur").trimmed();
  }
  // Runs the passes on views of their own with the answers given in turn.
  QStringList Run(TAddressSyncOptions o, QList<int> answers = {}) {
    TVAccess* views[4];
    // The views are held by pointer, so the addresses in the array above stay valid while this
    // vector grows.
    std::vector<std::unique_ptr<TVAccess>> own;
    // The order must be projects, sites, customers, extended addresses, as the four views are
    // handed to TAddressSync by position.
    const std::pair<const char*, const char*> files[] = {
        {"WN_PROJ", "KZ_WPJ_1.DAT"}, {"WN_STO", "KZ_WSO_1.DAT"}, {"DEB_Table", "KZ_ADR_1.DAT"}, {"ADR_Table", "KZ_ADL_1.DAT"}};
    for (int i = 0; i < 4; ++i) {
      own.push_back(std::make_unique<TVAccess>());
      TVAccess& v = *own.back();
      v.SetRefreshLocations(false);
      v.SetDdfPath(FData);
      v.SetTableName(files[i].first);
      v.SetLocation(FData + files[i].second);
      v.SetDataCodePage(437);
      EXPECT_EQ(v.Open(), 0);
      views[i] = &v;
    }
    TAddressSync sync({views[0], views[1], views[2], views[3]});
    sync.Ask = [&](const QString& prompt) {
      FPrompts << prompt;
      // A question beyond the given answers gets a no, so a test that lists too few sees a refusal
      // instead of an unplanned write.
      return answers.isEmpty() ? int(mrNo) : answers.takeFirst();
    };
    sync.OnInfo = [&](const QString& text) { FInfo << text; };
    sync.FindMonteur = [&](const QString& pc, bool choose, QString& account, int& count) {
      // The plus sign marks a look-up that may choose: "20095" only counts, "20095+" also picks.
      FLookups << pc + (choose ? "+" : "");
      const QStringList found = FTechnicians.value(pc);
      count = int(found.size());
      // One technician is returned in both cases. With several, such as T1 and T2, a look-up that
      // may choose returns the last, T2, and one that may not returns an empty account with the
      // count 2.
      account = found.size() == 1 ? found[0] : choose && !found.isEmpty() ? found.last() : QString();
    };
    // False here means that the run was cancelled; the log is returned in either case.
    FCompleted = sync.Run(o);
    return sync.Log;
  }
  // Switches the three passes one by one, so a test's log holds only the headings of the passes it
  // asks for.
  static TAddressSyncOptions Only(bool rech, bool betr, bool plz, TAddressSyncOptions::TMode mode) {
    TAddressSyncOptions o;
    o.Rechdaten = rech;
    o.Betreiberdaten = betr;
    o.PLZMonteur = plz;
    o.Mode = mode;
    return o;
  }
  QStringList FPrompts, FInfo, FLookups;
  QMap<QString, QStringList> FTechnicians;
  bool FCompleted = false;
};

// The figure in brackets matches the number of fields that differ: project 1 has only the name in
// another letter case (1), project 2 has street and town (2). Project 3 equals the address and
// gets no line. The second run shows that the recipient's header appears even when nothing has to
// be changed.
TEST_F(AddressSyncTest, OneHeaderPerRecipientAndALinePerChangedProject) {
  Customer("10001", "MUSTERMANN", "Max Mustermann", "Lindenstraße 12", "70173 Stuttgart");
  Project(1, "10001", "MUSTERMANN", "max mustermann", "Lindenstraße 12", "70173 Stuttgart");  // letter case only
  Project(2, "10001", "MUSTERMANN", "Max Mustermann", "Alte Straße 1", "70000 Stuttgart");
  Project(3, "10001", "MUSTERMANN", "Max Mustermann", "Lindenstraße 12", "70173 Stuttgart");  // up to date
  const QStringList log = Run(Only(true, false, false, TAddressSyncOptions::Automatic));
  EXPECT_TRUE(FCompleted);
  EXPECT_EQ(log, QStringList({"Abgleich der Rechnungsempfänger-Adressen", "Rechnungsempfänger: 10001",
                              "- Daten aktualisiert (1): 1", "- Daten aktualisiert (2): 2"}));
  EXPECT_EQ(FInfo, QStringList({"Bitte warten, Abgleich der Rechnungsempfänger-Daten..."}));
  EXPECT_EQ(ProjectField(1, "RechName2"), "Max Mustermann");
  EXPECT_EQ(ProjectField(2, "RechStrasse"), "Lindenstraße 12");
  EXPECT_EQ(ProjectField(2, "RechORT"), "70173 Stuttgart");
  // A second run finds nothing to change.
  EXPECT_EQ(Run(Only(true, false, false, TAddressSyncOptions::Automatic)),
            QStringList({"Abgleich der Rechnungsempfänger-Adressen", "Rechnungsempfänger: 10001"}));
}

// The extended address supplies name and street, the search term still comes from the customer
// record. Project 1 already matches this mix and gets no line. In project 2 the search term, name
// and street differ while the town is the same, hence (3).
TEST_F(AddressSyncTest, TheExtendedAddressNamesTheCustomerTheSearchTermComesFromTheRecord) {
  Customer("10002", "SCHAEFER", "Schäfer", "Hauptstraße 1", "71032 Böblingen");
  ASSERT_EQ(Insert(Extended(), {{"KZ", "A"}, {"Konto", "10002"}, {"Index", "1"}, {"Name1", "Firma"},
                                {"Name2", "Wohnbau Schäfer GmbH"}, {"Strasse", "Am Bahnhof 3"}, {"Ort", "71032 Böblingen"}}),
            0);
  Project(1, "10002", "SCHAEFER", "Wohnbau Schäfer GmbH", "Am Bahnhof 3", "71032 Böblingen");  // as the extended address
  Project(2, "10002", "ALT", "Schäfer", "Hauptstraße 1", "71032 Böblingen");  // as the record, old search term
  const QStringList log = Run(Only(true, false, false, TAddressSyncOptions::Automatic));
  EXPECT_EQ(log, QStringList({"Abgleich der Rechnungsempfänger-Adressen", "Rechnungsempfänger: 10002",
                              "- Daten aktualisiert (3): 2"}));
  EXPECT_EQ(ProjectField(2, "RechKEY"), "SCHAEFER");
  EXPECT_EQ(ProjectField(2, "RechName2"), "Wohnbau Schäfer GmbH");
  EXPECT_EQ(ProjectField(2, "RechStrasse"), "Am Bahnhof 3");
}

TEST_F(AddressSyncTest, NoChangesLogsOnlyHeadingsHeadersAndMissingCustomers) {
  Customer("10001", "MUSTERMANN", "Max Mustermann", "Lindenstraße 12", "70173 Stuttgart");
  // The name, street and town differ from the customer's, so a run that writes would change this
  // record. The operator account is given too, so that the second pass has something to visit.
  Project(1, "10001", "MUSTERMANN", "Max", "Weg 1", "Ort", "10001");
  Project(2, "99999", "NIEMAND", "Niemand", "Weg 2", "Ort", "99999");
  FTechnicians["70173"] = {"1002"};
  ASSERT_EQ(Insert(Sites(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"Ort", "70173 Stuttgart"}, {"Monteur", "1001"}}), 0);
  // Simulation neither asks nor writes. The outdated project and the site whose postcode belongs
  // to 1002 get no line of their own; the log shows only that customer 99999 is missing, once in
  // each of the two address passes.
  const QStringList log = Run(Only(true, true, true, TAddressSyncOptions::Simulation));
  EXPECT_EQ(log, QStringList({"Abgleich der Rechnungsempfänger-Adressen", "Rechnungsempfänger: 10001",
                              "Rechnungsempfänger: 99999", "- Debitordaten nicht vorhanden!", "---------------",
                              "Abgleich der Betreiber-Adressen", "Betreiber: 10001", "Betreiber: 99999",
                              "- Debitordaten nicht vorhanden!", "Abgleich der Standort-PLZ"}));
  EXPECT_TRUE(FPrompts.isEmpty());
  // Read back from the files to show that the outdated copy and the old technician are still
  // there.
  EXPECT_EQ(ProjectField(1, "RechName2"), "Max");
  EXPECT_EQ(SiteTechnician(1, "001"), "1001");
}

TEST_F(AddressSyncTest, QuestionsAndCancelEndingEveryPass) {
  Customer("10001", "MUSTERMANN", "Max Mustermann", "Lindenstraße 12", "70173 Stuttgart");
  Project(1, "10001", "MUSTERMANN", "Max", "Lindenstraße 12", "70173 Stuttgart");
  Project(2, "10001", "MUSTERMANN", "Max", "Lindenstraße 12", "70173 Stuttgart");
  // The answers are used in the order of the questions: yes for project 1, no for project 2.
  QStringList log = Run(Only(true, true, true, TAddressSyncOptions::Prompt), {mrYes, mrNo});
  // Only the first four lines are compared, because the operator and postcode passes also run and
  // add theirs.
  EXPECT_EQ(log.mid(0, 4), QStringList({"Abgleich der Rechnungsempfänger-Adressen", "Rechnungsempfänger: 10001",
                                        "- Daten geändert (1): 1", "- Daten nicht geändert: 2"}));
  ASSERT_FALSE(FPrompts.isEmpty());
  EXPECT_EQ(FPrompts[0], "Die Rechnungsempfänger-Daten für den Debitor 10001 sind\r\nnicht mehr aktuell. Wollen Sie diese ändern?");
  EXPECT_EQ(ProjectField(1, "RechName2"), "Max Mustermann");
  EXPECT_EQ(ProjectField(2, "RechName2"), "Max");

  // Cancel in the first question ends all passes; nothing after it runs.
  FPrompts.clear();
  // The first run's recordings are dropped, otherwise the single question expected below could not
  // be counted.
  FInfo.clear();
  ASSERT_EQ(Insert(Sites(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"Ort", "70173 Stuttgart"}, {"Monteur", "1001"}}), 0);
  FTechnicians["70173"] = {"1002"};
  // Project 1 was brought up to date by the first run, so the cancelled question is the one about
  // project 2.
  log = Run(Only(true, true, true, TAddressSyncOptions::Prompt), {mrCancel});
  EXPECT_FALSE(FCompleted);
  EXPECT_EQ(log, QStringList({"Abgleich der Rechnungsempfänger-Adressen", "Rechnungsempfänger: 10001",
                              "Vorgang durch Benutzer abgebrochen."}));
  EXPECT_EQ(FPrompts.size(), 1);
  // The site inserted above would have caused a look-up for 70173; an empty list proves that the
  // postcode pass never got that far.
  EXPECT_TRUE(FLookups.isEmpty());
  EXPECT_EQ(ProjectField(2, "RechName2"), "Max");
}

TEST_F(AddressSyncTest, TechniciansByPostcode) {
  struct {
    const char *Site, *Ort, *Monteur;
  } sites[] = {
      {"001", "70173 Stuttgart", "1001"},  // one technician, another one entered
      {"002", "12345 Ort", "1003"},        // its own technician: no line
      {"003", "0815 Ort", "1001"},         // four digits and a blank: no postcode
      {"004", "20095 Hamburg", "1001"},    // two technicians, neither entered
      {"005", "99999 Nirgends", "1001"},   // none
      {"006", "00000 Null", "1001"},       // not above 0
  };
  for (const auto& s : sites)
    ASSERT_EQ(Insert(Sites(), {{"Konto", "1"}, {"StOrtNr", s.Site}, {"Ort", QString::fromUtf8(s.Ort)}, {"Monteur", s.Monteur}}),
              0);
  FTechnicians["70173"] = {"1002"};
  FTechnicians["12345"] = {"1003"};
  FTechnicians["20095"] = {"T1", "T2"};
  const QStringList log = Run(Only(false, false, true, TAddressSyncOptions::Automatic));
  // Sites 002 and 005 leave no trace in the log: one already has the right technician, the other
  // has no candidate. With two candidates for 20095 the automatic mode changes nothing and reports
  // the count.
  EXPECT_EQ(log, QStringList({"Abgleich der Standort-PLZ",
                              "- Daten aktualisiert: Prj/Sto: 1.001, PLZ: 70173 -> Monteur: 1002",
                              "- Daten nicht aktualisiert: Prj/Sto: 1.004, PLZ: 20095 -> 2 passende Monteure gefunden"}));
  // The look-ups follow the order of the sites. Sites 003 and 006 are absent because they yield no
  // postcode.
  EXPECT_EQ(FLookups, QStringList({"70173", "12345", "20095", "99999"}));
  EXPECT_EQ(SiteTechnician(1, "001"), "1002");
  EXPECT_EQ(SiteTechnician(1, "004"), "1001");

  // With questions: several technicians are chosen from, the question names the site.
  FLookups.clear();
  // Site 001 received 1002 in the first run and is now silent, so the one answer belongs to site
  // 004.
  const QStringList asked = Run(Only(false, false, true, TAddressSyncOptions::Prompt), {mrYes});
  EXPECT_EQ(FPrompts, QStringList({"Der eingetragene Monteur ist nicht der aus der PLZ-Zuordnung.\r\nMöchten Sie den für die "
                                   "PLZ vorgesehenen Monteur eintragen?\r\n\r\nPrj/Sto: 1.004, PLZ: 20095"}));
  EXPECT_EQ(FLookups, QStringList({"70173", "12345", "20095", "20095+", "99999"}));
  EXPECT_EQ(asked.last(), "- Daten aktualisiert: Prj/Sto: 1.004, PLZ: 20095 -> Monteur: T2");
  EXPECT_EQ(SiteTechnician(1, "004"), "T2");
}

TEST_F(AddressSyncTest, AProjectHeldElsewhereIsLoggedAndLeftAsItIs) {
  Customer("10001", "MUSTERMANN", "Max Mustermann", "Lindenstraße 12", "70173 Stuttgart");
  Project(1, "10001", "MUSTERMANN", "Max", "Lindenstraße 12", "70173 Stuttgart");
  Project(2, "10001", "MUSTERMANN", "Max", "Lindenstraße 12", "70173 Stuttgart");
  ASSERT_EQ(Insert(Sites(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"Ort", "70173 Stuttgart"}, {"Monteur", "1001"}}), 0);
  FTechnicians["70173"] = {"1002"};
  // The record is read only to learn its position in the file, which the lock below needs.
  TVAccess& p = Projects();
  p.ClearBuffer();
  p.SetIndexNumber(0);
  p.SetFieldValue("Konto", "1");
  ASSERT_EQ(p.GetEqual(), 0);
  TVAccess& s = Sites();
  ASSERT_EQ(s.GetFirst(), 0);
  // The locks are held by separate processes, which play the other workstation; the two records
  // are locked independently.
  TLockHolderProcess project, site;
  ASSERT_TRUE(project.Start(TLockHolderProcess::RecordLock(FData, "WN_PROJ", FData + "KZ_WPJ_1.DAT", p.Position())));
  ASSERT_TRUE(site.Start(TLockHolderProcess::RecordLock(FData, "WN_STO", FData + "KZ_WSO_1.DAT", s.Position())));
  // The lock stops neither pass. The project held elsewhere gets a line and is skipped, and
  // project 2 after it is still updated.
  const QStringList log = Run(Only(true, false, true, TAddressSyncOptions::Automatic));
  EXPECT_EQ(log, QStringList({"Abgleich der Rechnungsempfänger-Adressen", "Rechnungsempfänger: 10001",
                              "- Prj/Sto 1 wird an einem anderen Arbeitsplatz bearbeitet, nicht geändert.",
                              "- Daten aktualisiert (1): 2", "Abgleich der Standort-PLZ",
                              "- Prj/Sto 1.001 wird an einem anderen Arbeitsplatz bearbeitet, nicht geändert."}));
  // Both locks are given back before the records are read to check their contents.
  project.Release();
  site.Release();
  EXPECT_EQ(ProjectField(1, "RechName2"), "Max");
  EXPECT_EQ(ProjectField(2, "RechName2"), "Max Mustermann");
  EXPECT_EQ(SiteTechnician(1, "001"), "1001");
}

// The passes read many records per engine call; a write in the middle of such a block moves
// the file onto the written record. Every project and site is still seen exactly once, in the
// order of its key: a record seen twice would be asked about twice. Changes are taken and
// refused in turn, so that blocks end on written and on unwritten records.
TEST_F(AddressSyncTest, LongWalksSeeEveryRecordOnceAcrossWrites) {
  Customer("10001", "MUSTERMANN", "Max Mustermann", "Lindenstraße 12", "70173 Stuttgart");
  Customer("10002", "SCHAEFER", "Schäfer", "Hauptstraße 1", "71032 Böblingen");
  constexpr int kRecords = 1300;
  // Marks the multiples of 7 and four more numbers as outdated, 189 of the 1300. The pair 500 and
  // 501 gives two questions in a row, 1000 and 1002 two with one current record between them.
  auto stale = [](int n) { return n % 7 == 0 || n == 500 || n == 501 || n == 1000 || n == 1002; };
  for (int n = 1; n <= kRecords; ++n) {
    // The recipient changes after project 650, so the walk also crosses from one customer to the
    // next.
    const bool second = n > 650;
    ASSERT_EQ(Insert(Projects(), {{"Konto", QString::number(n)}, {"RechKonto", second ? "10002" : "10001"},
                                  {"RechKEY", second ? "SCHAEFER" : "MUSTERMANN"}, {"RechName1", "Firma"},
                                  {"RechName2", stale(n) ? "Alt" : second ? "Schäfer" : "Max Mustermann"},
                                  {"RechStrasse", second ? "Hauptstraße 1" : "Lindenstraße 12"},
                                  {"RechORT", second ? "71032 Böblingen" : "70173 Stuttgart"}}),
              0);
    // Sites are outdated at the same numbers as projects, which lets both passes share one list of
    // answers.
    ASSERT_EQ(Insert(Sites(), {{"Konto", QString::number(n)}, {"StOrtNr", "001"}, {"Ort", "70173 Stuttgart"},
                               {"Monteur", stale(n) ? "1001" : "1002"}}),
              0);
  }
  FTechnicians["70173"] = {"1002"};
  QList<int> answers;
  QStringList projectsLog{"Abgleich der Rechnungsempfänger-Adressen", "Rechnungsempfänger: 10001"},
      sitesLog{"Abgleich der Standort-PLZ"};
  for (int n = 1; n <= kRecords; ++n) {
    // Added before the check for outdated records, because 651 = 7 * 93 is itself outdated and its
    // line must come after the new header.
    if (n == 651) projectsLog << "Rechnungsempfänger: 10002";
    if (!stale(n)) continue;
    // The number of answers so far decides: 7 is the first and taken, 14 the second and refused,
    // 21 taken again.
    const bool take = answers.size() % 2 == 0;
    answers << (take ? mrYes : mrNo);
    const QString where = QStringLiteral("Prj/Sto: %1.001, PLZ: 70173").arg(n);
    projectsLog << (take ? QStringLiteral("- Daten geändert (1): %1").arg(n) : QStringLiteral("- Daten nicht geändert: %1").arg(n));
    sitesLog << (take ? "- Daten aktualisiert: " + where + " -> Monteur: 1002" : "- Daten nicht geändert: " + where);
  }
  // The list is passed by value, so the run uses up its own copy and the second pass gets the full
  // set.
  EXPECT_EQ(Run(Only(true, false, false, TAddressSyncOptions::Prompt), answers), projectsLog);
  // One question per outdated record. A record visited twice or left out would change this number
  // even if the final contents looked right.
  EXPECT_EQ(FPrompts.size(), answers.size());
  FPrompts.clear();
  // The same comparison for the sites, where a refused change is logged with site and postcode
  // instead of the project number.
  EXPECT_EQ(Run(Only(false, false, true, TAddressSyncOptions::Prompt), answers), sitesLog);
  EXPECT_EQ(FPrompts.size(), answers.size());
  EXPECT_TRUE(FCompleted);
  // 7 and 14 stand for one accepted and one refused change, and both files must show the same
  // pattern.
  EXPECT_EQ(ProjectField(7, "RechName2"), "Max Mustermann");
  EXPECT_EQ(ProjectField(14, "RechName2"), "Alt");
  EXPECT_EQ(SiteTechnician(7, "001"), "1002");
  EXPECT_EQ(SiteTechnician(14, "001"), "1001");
}

// The text must begin with five digits once leading blanks are skipped. "0815 Ort" fails because
// its fifth character is a blank, "D-70173" because it starts with a letter, "00000" because its
// value is 0. "01067 Dresden" keeps its leading zero, so the result is a text and not a number.
TEST(AddressSyncPostcode, FiveDigitsAboveZero) {
  struct {
    const char *Ort, *Postcode;
  } cases[] = {{"70173 Stuttgart", "70173"}, {"  70173", "70173"}, {"0815 Ort", ""}, {"00000", ""},
               {"7017", ""},                 {"D-70173", ""},      {"01067 Dresden", "01067"}};
  // The streamed text names the failing row, as the rows share one EXPECT.
  for (const auto& c : cases) EXPECT_EQ(TAddressSync::SitePostcode(c.Ort), c.Postcode) << c.Ort;
}

}  // namespace

namespace {

// The areas read once answer as the postcode window's look-up: each technician once.
TEST(AddressSyncPostcode, AreasReadOnceForAPass) {
  // The areas come in three forms: a single postcode, a range with both ends, and a prefix with an
  // asterisk. Account 1001 is added twice on purpose, with 70771 and with a range that contains
  // it.
  TPostcodeAreas areas;
  for (const auto& [konto, area] : std::initializer_list<std::pair<const char*, const char*>>{
           {"1001", "70771"}, {"1001", "70700-70799"}, {"1002", "70*"}, {"T1", "20095"}, {"T2", "20000-20999"}})
    areas.Add(konto, area);
  // 70771 matches both areas of 1001 and the prefix of 1002, which makes two technicians and not
  // three. 70173 lies below 70700 and matches only "70*". 20095 belongs to T1 and lies in T2's
  // range, 20500 lies only in the range. The account is given only when exactly one technician
  // fits.
  struct {
    const char* Postcode;
    const char* Account;
    int Count;
  } cases[] = {{"70173", "1002", 1}, {"70771", "", 2}, {"20095", "", 2}, {"20500", "T2", 1}, {"99999", "", 0}};
  for (const auto& c : cases) {
    // Starting values that cannot be a result show that Find sets both outputs, also when nothing
    // matches.
    QString account = "x";
    int count = -1;
    areas.Find(c.Postcode, account, count);
    EXPECT_EQ(account, c.Account) << c.Postcode;
    EXPECT_EQ(count, c.Count) << c.Postcode;
  }
}

}  // namespace
