// The rebuild of the maintenance hierarchy top down and of the planning files.

#include "ReorgRoot.h"

namespace {

// Seeds the maintenance and planning files with valid and invalid records, runs one reorganisation
// step over them, and checks both the log and what the rebuilt files hold. The accessors all go
// through File, which creates a missing file and reopens a closed one, so they serve before and
// after the rebuild. Both tests need the same order: insert, CloseAll so that the rebuild finds
// the files free, run the step on FSteps, then read back through Keys in key order or Records in
// physical order.
class ReorgMaintenanceTest : public TReorgRoot {
 protected:
  TVAccess& Projects() { return File("WN_PROJ", "KZ_WPJ_1.DAT"); }
  TVAccess& Sites() { return File("WN_STO", "KZ_WSO_1.DAT"); }
  TVAccess& Installations() { return File("WN_ANL", "KZ_WAN_1.DAT"); }
  TVAccess& Contracts() { return File("WN_VER", "KZ_WVE_1.DAT"); }
  TVAccess& Plan() { return File("WN_WPL", "KZ_WPL_1.DAT"); }
  TVAccess& Faults() { return File("WN_WST", "KZ_WST_1.DAT"); }
  TVAccess& Schedule() { return File("WN_WPN", "KZ_WPN_1.DAT"); }

  // "Konto|StOrtNr|AnlNr|VertragNr|DebKonto" of every record of a file, in key 0 order.
  QStringList Keys(TVAccess& a, std::initializer_list<const char*> fields) {
    QStringList out;
    // Key 0 fixes the order that the expected lists depend on. Any nonzero status ends the walk,
    // so an empty file gives an empty list.
    a.SetIndexNumber(0);
    for (int s = a.GetFirst(); s == 0; s = a.GetNext()) {
      QStringList values;
      for (const char* f : fields) values << a.FieldValue(QString::fromLatin1(f)).trimmed();
      out << values.join(QLatin1Char('|'));
    }
    return out;
  }
};

TEST_F(ReorgMaintenanceTest, TheHierarchyIsRebuiltTopDownUnderTheProjectsOperator) {
  // D100 is the value expected later in DebKonto of each surviving site, installation and
  // contract.
  ASSERT_EQ(Insert(Projects(), {{"Konto", QStringLiteral("1")}, {"BetreiberNr", QStringLiteral("D100")}}), 0);
  ASSERT_EQ(Insert(Projects(), {{"Konto", QStringLiteral("0")}, {"BetreiberNr", QStringLiteral("D999")}}), 0);
  // project 1: site 001 twice, a blank site; project 2 has no record; project 0 is none
  for (const char* site : {"001", "001", "    ", "002"})
    ASSERT_EQ(Insert(Sites(), {{"Konto", QStringLiteral("1")}, {"StOrtNr", QString::fromLatin1(site)},
                               {"DebKonto", QStringLiteral("ALT")}}),
              0);
  ASSERT_EQ(Insert(Sites(), {{"Konto", QStringLiteral("2")}, {"StOrtNr", QStringLiteral("001")}}), 0);
  ASSERT_EQ(Insert(Sites(), {{"Konto", QStringLiteral("0")}, {"StOrtNr", QStringLiteral("001")}}), 0);
  // The amount has three decimals on purpose: 12,346 is expected back as 12,35.
  ASSERT_EQ(Insert(Installations(), {{"Konto", QStringLiteral("1")}, {"StOrtNr", QStringLiteral("001")},
                                     {"AnlNr", QStringLiteral("01")}, {"VertragWert", QStringLiteral("12,346")}}),
            0);
  // Its site 2|001 was inserted above but belongs to no project, so this record must go along with
  // that site.
  ASSERT_EQ(Insert(Installations(), {{"Konto", QStringLiteral("2")}, {"StOrtNr", QStringLiteral("001")},
                                     {"AnlNr", QStringLiteral("01")}}),
            0);
  // The repeated 01 must collapse into one contract, leaving 01 and 02.
  for (const char* contract : {"01", "01", "02"})
    ASSERT_EQ(Insert(Contracts(), {{"Konto", QStringLiteral("1")}, {"StOrtNr", QStringLiteral("001")},
                                   {"AnlNr", QStringLiteral("01")}, {"VertragNr", QString::fromLatin1(contract)}}),
              0);
  ASSERT_EQ(Insert(Contracts(), {{"Konto", QStringLiteral("1")}, {"StOrtNr", QStringLiteral("009")},
                                 {"AnlNr", QStringLiteral("01")}, {"VertragNr", QStringLiteral("01")}}),
            0);  // its site does not exist
  CloseAll();
  FSteps.ReorgMaintenance();
  for (const char* label : {"Wartungsprojekte: ", "Standorte: ", "Anlagen: ", "Verträge: "})
    EXPECT_EQ(LogCount(QString::fromUtf8(label)), 1) << label << "\n" << Log().toStdString();
  // One success line for each of the four files labelled above.
  EXPECT_EQ(LogCount(QStringLiteral("erfolgreich reorganisiert!")), 4);
  EXPECT_EQ(Keys(Projects(), {"Konto"}), QStringList{QStringLiteral("1")});
  // Of the six sites two remain: the second 001, the blank one and those of projects 2 and 0 are
  // gone, and D100 has replaced the old ALT.
  EXPECT_EQ(Keys(Sites(), {"Konto", "StOrtNr", "DebKonto"}),
            (QStringList{QStringLiteral("1|001|D100"), QStringLiteral("1|002|D100")}));
  EXPECT_EQ(Keys(Installations(), {"Konto", "StOrtNr", "AnlNr", "DebKonto", "VertragWert"}),
            QStringList{QStringLiteral("1|001|01|D100|12,35")});
  EXPECT_EQ(Keys(Contracts(), {"Konto", "StOrtNr", "AnlNr", "VertragNr", "DebKonto"}),
            (QStringList{QStringLiteral("1|001|01|01|D100"), QStringLiteral("1|001|01|02|D100")}));
}

TEST_F(ReorgMaintenanceTest, PlanningKeepsWhatHasARecordCounterAndEmptiesTheSchedule) {
  // Of 7, -5 and 9 only the positive counters are expected to survive.
  for (const char* counter : {"7", "-5", "9"}) ASSERT_EQ(Insert(Plan(), {{"Satzzaehler", QString::fromLatin1(counter)}}), 0);
  for (const char* counter : {"3", "-1"}) ASSERT_EQ(Insert(Faults(), {{"SatzZaehler", QString::fromLatin1(counter)}}), 0);
  // The counter 7 matches a plan record that is kept, yet the schedule must still end up empty.
  ASSERT_EQ(Insert(Schedule(), {{"KZ", QStringLiteral("W")}, {"Satzzaehler", QStringLiteral("7")}}), 0);
  CloseAll();
  FSteps.ReorgPlanning();
  for (const char* label : {"Zeitplanung: ", "Wartungsplanung: ", "Störplanung: "})
    EXPECT_EQ(LogCount(QString::fromUtf8(label)), 1) << label << "\n" << Log().toStdString();
  std::vector<QString> plan, faults;
  // Records returns position and value; only the value is compared, so the test doesn't depend on
  // where a record lies, just on the physical order.
  for (const auto& r : Records("WN_WPL", "KZ_WPL_1.DAT", "Satzzaehler")) plan.push_back(r.second);
  for (const auto& r : Records("WN_WST", "KZ_WST_1.DAT", "SatzZaehler")) faults.push_back(r.second);
  EXPECT_EQ(plan, (std::vector<QString>{QStringLiteral("7"), QStringLiteral("9")}));
  EXPECT_EQ(faults, std::vector<QString>{QStringLiteral("3")});
  EXPECT_TRUE(Records("WN_WPN", "KZ_WPN_1.DAT", "KZ").empty());
  EXPECT_EQ(FContext.FileMaximum(), 5);
}

}  // namespace
