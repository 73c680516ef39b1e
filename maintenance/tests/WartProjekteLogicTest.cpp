// The projects window's logic without a display: project numbers and their ranges, the next
// number of a level and the existence test, the project lock, the save as one transaction
// (other workstations numbering at once, a contract advanced elsewhere), deleting by level
// (with a record held elsewhere), the totals lines and the caption line.

#include <gtest/gtest.h>

#include "LockHolderProcess.h"
#include "MaintenanceRoot.h"
#include "WartProjekteLogic.h"

// Runs TWartProjekteLogic against data files without a window. Two sets of handles meet on the
// same files: the logic works through the views in FViews, while tests seed and count records
// through the base class's tables, so a check sees what reached the file and not what sits in a
// view's buffer. A typical test builds records with Tree, locks and reads one path with LoadAll,
// edits view buffers, calls SaveAll or DeleteLevel, then counts. TLockHolderProcess plays the
// other workstation. The views must be open before the logic is built and must outlive it.
class WartProjekteLogicTest : public TMaintenanceRoot {
 protected:
  void SetUp() override {
    TMaintenanceRoot::SetUp();
    // Called for their side effect alone, before any view opens the same five files; the returned
    // tables are dropped here.
    Projects(), Sites(), Devices(), Contracts(), DeviceData();
    FViews.Proj = View("WN_PROJ", "KZ_WPJ_1.DAT");
    FViews.Sto = View("WN_STO", "KZ_WSO_1.DAT");
    FViews.Anl = View("WN_ANL", "KZ_WAN_1.DAT");
    FViews.Ver = View("WN_VER", "KZ_WVE_1.DAT");
    // Second handles on files already opened above: separate objects, each with its own buffer, so
    // reading through one leaves the record loaded in the other alone.
    FViews.Sto2 = View("WN_STO", "KZ_WSO_1.DAT");
    FViews.Anl2 = View("WN_ANL", "KZ_WAN_1.DAT");
    FViews.Ver2 = View("WN_VER", "KZ_WVE_1.DAT");
    FViews.Ger = View("WN_GER", "KZ_WGE_1.DAT");
    FLogic = std::make_unique<TWartProjekteLogic>(FViews);
  }
  void TearDown() override {
    // The order matters: the logic goes first because it works on raw pointers into FOwn, then the
    // views close, and the base class cleans up after no view is left.
    FLogic.reset();
    FOwn.clear();
    TMaintenanceRoot::TearDown();
  }
  TVAccess& DeviceData() { return File("WN_GER", "KZ_WGE_1.DAT"); }
  // Opens one more handle and keeps it in FOwn; callers get a plain pointer they must not delete.
  // It stays valid as FOwn grows, because the vector moves the unique_ptr and not the object.
  // EXPECT_EQ is used since ASSERT_EQ can't return from a function with a result.
  TVAccess* View(const char* table, const char* file) {
    auto v = std::make_unique<TVAccess>();
    v->SetRefreshLocations(false);
    v->SetDdfPath(FData);
    v->SetTableName(QString::fromLatin1(table));
    v->SetLocation(FData + QString::fromLatin1(file));
    v->SetDataCodePage(437);
    EXPECT_EQ(v->Open(), 0) << file;
    FOwn.push_back(std::move(v));
    return FOwn.back().get();
  }
  // In this and the following helpers a failed ASSERT_EQ leaves just the helper; the calling test
  // runs on, though it is marked as failed.
  void Project(const QString& konto) { ASSERT_EQ(Insert(Projects(), {{"Konto", konto}, {"Key", "P" + konto}}), 0); }
  void Site(const QString& konto, const QString& nr) {
    ASSERT_EQ(Insert(Sites(), {{"Konto", konto}, {"StOrtNr", nr}, {"Key", "S" + nr}}), 0);
  }
  void Device(const QString& konto, const QString& site, const QString& nr) {
    ASSERT_EQ(Insert(Devices(), {{"Konto", konto}, {"StOrtNr", site}, {"AnlNr", nr}}), 0);
  }
  // The date is the same as the one in Input(), so a freshly loaded contract and the save input
  // agree unless a test changes one of them.
  void Contract(const QString& konto, const QString& site, const QString& dev, const QString& nr) {
    ASSERT_EQ(Insert(Contracts(), {{"Konto", konto}, {"StOrtNr", site}, {"AnlNr", dev}, {"VertragNr", nr},
                                   {"Termin", "15.01.2025"}, {"Uebernommen", "True"}}),
              0);
  }
  // Counts the records of a file whose key begins with the parts.
  int Count(TVAccess& v, const QStringList& names, const QStringList& values) {
    // Scans the whole file and pairs names with values by index, so both lists need the same
    // length. Each named field must equal its value after trimming; it need not belong to the key
    // (Bez1 is counted too), and "" matches a blank field. The scan moves the table's current
    // record.
    int n = 0;
    for (int st = v.GetFirst(); st == 0; st = v.GetNext()) {
      bool match = true;
      for (int i = 0; i < names.size(); ++i)
        if (v.FieldValue(names[i]).trimmed() != values[i]) match = false;
      n += match;
    }
    return n;
  }
  // Loads the records 1.001.001.001 into the logic's views as the window does.
  void LoadAll() {
    // Clearing first keeps leftovers of an earlier record out of the key. The status of the read
    // is returned, 0 meaning found.
    auto read = [](TVAccess* v, std::initializer_list<std::pair<const char*, const char*>> key) {
      v->ClearBuffer();
      for (const auto& [f, val] : key) v->SetFieldValue(QString::fromLatin1(f), QString::fromLatin1(val));
      v->SetIndexNumber(0);
      return v->GetEqual();
    };
    // False means the lock was obtained; true would mean that another workstation has the project.
    ASSERT_FALSE(FLogic->LockProject(1));
    ASSERT_EQ(read(FViews.Sto, {{"Konto", "1"}, {"StOrtNr", "001"}}), 0);
    ASSERT_EQ(read(FViews.Anl, {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}}), 0);
    ASSERT_EQ(read(FViews.Ver, {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"VertragNr", "001"}}), 0);
    // Must follow the reads, since it records the state just loaded. SaveAll later refuses a
    // contract that has changed in the file since then. The loop relies on the level constants
    // being consecutive from site to contract.
    for (int l = wlSite; l <= wlContract; ++l) FLogic->RememberLoaded(l);
  }
  // Project 1 with two sites, three devices and four contracts. Site 001 has two devices with two
  // and one contracts, site 002 one device with one contract. The counts in the deletion tests
  // depend on these numbers.
  void Tree() {
    Project("1");
    Site("1", "001");
    Site("1", "002");
    Device("1", "001", "001");
    Device("1", "001", "002");
    Device("1", "002", "001");
    Contract("1", "001", "001", "001");
    Contract("1", "001", "001", "002");
    Contract("1", "001", "002", "001");
    Contract("1", "002", "001", "001");
  }
  TWartSaveInput Input() const {
    TWartSaveInput in;
    in.Termin = QStringLiteral("15.01.2025");
    in.Status = 1;
    return in;
  }

  // Owns the views that FViews points to. Declared before FLogic, so it is also destroyed after it
  // if TearDown does not run.
  std::vector<std::unique_ptr<TVAccess>> FOwn;
  TWartViews FViews;
  std::unique_ptr<TWartProjekteLogic> FLogic;
};

// The highest number plus one, padded to the width of that number. With "010" and "9" the
// comparison is numeric: 10 wins although "9" sorts later as text, and 11 in three places gives
// "011". Text that is no number is skipped, and an empty list or a lone "0" starts at "001".
TEST(WartProjekteNumbers, NextNumberText) {
  struct TCase {
    QStringList Numbers;
    const char* Next;
  } cases[] = {
      {{"001", "002"}, "003"}, {{"7"}, "8"},           {{"0099"}, "0100"}, {{}, "001"},
      {{"001", "009"}, "010"}, {{"999"}, "1000"},      {{"abc", "002 "}, "003"},
      {{"0"}, "001"},          {{"010", "9"}, "011"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(TWartProjekteLogic::NextNumberText(c.Numbers), QString::fromLatin1(c.Next)) << c.Numbers.join(',').toStdString();
}

TEST(WartProjekteNumbers, CaptionAndTotals) {
  EXPECT_EQ(TWartProjekteLogic::CaptionText(true, {"1", "001", "001", "001"}), "Wartungsprojekt: 1.001.001.001");
  // The caption stops at the first blank level, without trailing dots.
  EXPECT_EQ(TWartProjekteLogic::CaptionText(true, {"1", "001", "", ""}), "Wartungsprojekt: 1.001");
  EXPECT_EQ(TWartProjekteLogic::CaptionText(false, {"1", "001", "", ""}), "Bitte wählen Sie ein Wartungsprojekt (F5).");

  // Each pair is a kind and an amount. Kind 3 appears in no line and not in the sum: 180.00 +
  // 150.50 + 75.00 = 405.50 from four contracts, not five.
  const QStringList lines =
      TWartProjekteLogic::TotalsLines({{0, 180.0}, {1, 100.0}, {1, 50.5}, {2, 75.0}, {3, 999.0}});
  ASSERT_EQ(lines.size(), 8);
  EXPECT_EQ(lines[0], "Gesamtwerte          Anzahl Verträge            Wert");
  EXPECT_EQ(lines[1], QString(52, '-'));
  EXPECT_EQ(lines[2], "");
  // The columns are 21 for the label, 10 for the count, 11 blanks and 10 for the amount, together
  // the 52 characters of the rules above and below.
  EXPECT_EQ(lines[3], "Pauschal             " + QString(9, ' ') + "1" + QString(11, ' ') + "    180,00");
  EXPECT_EQ(lines[4], "Pauschal + Aufwand   " + QString("         2") + QString(11, ' ') + "    150,50");
  EXPECT_EQ(lines[5], "Aufwand              " + QString(9, ' ') + "1" + QString(11, ' ') + "     75,00");
  EXPECT_EQ(lines[6], QString(52, '='));
  EXPECT_EQ(lines[7], "GESAMT               " + QString(9, ' ') + "4" + QString(11, ' ') + "    405,50");
}

TEST_F(WartProjekteLogicTest, ProjectNumbers) {
  EXPECT_EQ(FLogic->NextProjectNumber(), 1);
  Project("5");
  Project("2045");
  Project("3001");
  Project("5100");
  EXPECT_EQ(FLogic->NextProjectNumber(), 5101);

  // A typed full thousand asks for the next number within that thousand: 2000 finds 2045 and
  // proposes 2046, 3000 finds 3001 and proposes 3002. Other numbers are kept as typed, and one
  // already in use comes back with an error.
  struct TCase {
    const char* Typed;
    int Number;
    const char* Error;
  } cases[] = {
      {"2000", 2046, ""},
      {"5", 5, "Nummer schon angelegt!\rAndere Nummer vergeben!"},
      {"7", 7, ""},
      {"", 5101, ""},  // an empty field: the last project + 1
      {"3000", 3002, ""},
  };
  for (const auto& c : cases) {
    const auto p = FLogic->ProposeProjectNumber(QString::fromLatin1(c.Typed));
    EXPECT_EQ(p.Number, c.Number) << c.Typed;
    EXPECT_EQ(p.Error, QString::fromLatin1(c.Error)) << c.Typed;
  }
  // An empty result means the number may be used; zero and negative numbers are refused before it
  // matters whether they exist.
  EXPECT_EQ(FLogic->CheckNewProjectNumber(0), "Projektnummer nicht erlaubt!");
  EXPECT_EQ(FLogic->CheckNewProjectNumber(-3), "Projektnummer nicht erlaubt!");
  EXPECT_EQ(FLogic->CheckNewProjectNumber(2045), "Nummer schon angelegt!\r\nAndere Nummer vergeben!");
  EXPECT_EQ(FLogic->CheckNewProjectNumber(2046), "");
}

TEST_F(WartProjekteLogicTest, LevelNumbersAndExistence) {
  Tree();
  // Fills the ends of the ranges: a site number takes four digits, a device number three, so 9999
  // and 999 leave no successor.
  Site("1", "9999");
  Device("1", "002", "999");
  Contract("1", "001", "002", "009");
  const TWartKey p{"1", "", "", ""};
  EXPECT_EQ(FLogic->Numbers(wlSite, p), QStringList({"001", "002", "9999"}));
  EXPECT_EQ(FLogic->NextNumber(wlSite, p), "");  // "10000" does not fit
  EXPECT_EQ(FLogic->NextNumber(wlDevice, {"1", "001", "", ""}), "003");
  EXPECT_EQ(FLogic->NextNumber(wlDevice, {"1", "002", "", ""}), "");  // after "999"
  // Site 003 does not exist; the parent is not checked, and a level without records starts at
  // "001".
  EXPECT_EQ(FLogic->NextNumber(wlDevice, {"1", "003", "", ""}), "001");
  // Gaps are not filled: after 001 and 009 comes 010, although 002 is free.
  EXPECT_EQ(FLogic->NextNumber(wlContract, {"1", "001", "002", ""}), "010");
  EXPECT_EQ(FLogic->NextNumber(wlContract, {"2", "001", "001", ""}), "001");

  EXPECT_TRUE(FLogic->Exists(wlSite, p, "002"));
  EXPECT_TRUE(FLogic->Exists(wlSite, p, "9999"));
  EXPECT_FALSE(FLogic->Exists(wlSite, p, "003"));
  // Five digits do not fit the site field, so this must not be taken for the existing 9999.
  EXPECT_FALSE(FLogic->Exists(wlSite, p, "99999"));
  EXPECT_TRUE(FLogic->Exists(wlContract, {"1", "001", "001", ""}, "002"));
  // A number longer than the field would be cut onto an existing one when written.
  EXPECT_FALSE(FLogic->Exists(wlContract, {"1", "001", "001", ""}, "0010"));
  EXPECT_FALSE(FLogic->Exists(wlDevice, {"2", "001", "", ""}, "001"));

  EXPECT_EQ(TWartProjekteLogic::NoRoomText(wlSite),
            "Standortnummer konnte nicht erstellt werden.\r\nEs ist keine freie Nummer mehr vorhanden!");
  EXPECT_EQ(TWartProjekteLogic::NoRoomText(wlContract),
            "Vertragsnummer konnte nicht erstellt werden.\r\nEs ist keine freie Nummer mehr vorhanden!");
}

TEST_F(WartProjekteLogicTest, LockHeldElsewhere) {
  Project("1");
  Project("2");
  TVAccess& p = Projects();
  p.ClearBuffer();
  p.SetFieldValue("Konto", "1");
  p.SetIndexNumber(0);
  // The record has to be read first, because Position() below names the current record to the
  // other process.
  ASSERT_EQ(p.GetEqual(), 0);
  TLockHolderProcess holder;
  ASSERT_TRUE(holder.Start(TLockHolderProcess::RecordLock(FData, "WN_PROJ", FData + "KZ_WPJ_1.DAT", p.Position())));
  EXPECT_TRUE(FLogic->LockProject(1));
  // The lock belongs to one project record, so project 2 can be locked while project 1 is held.
  EXPECT_FALSE(FLogic->LockProject(2));
  FLogic->UnlockProject();
  holder.Release();
  // A refusal leaves nothing behind: once the holder lets go, the same call succeeds.
  EXPECT_FALSE(FLogic->LockProject(1));
}

TEST_F(WartProjekteLogicTest, SaveNewProjectAndLevels) {
  FViews.Proj->ClearBuffer();
  FViews.Proj->SetFieldValue("Konto", QString::number(FLogic->NextProjectNumber()));
  FViews.Proj->SetFieldValue("Key", "NEU");
  FViews.Proj->SetFieldValue("BetreiberNr", "10001");
  // The flag marks the level's buffer as a record still to be created; a successful SaveAll clears
  // it.
  FLogic->New[wlProject] = true;
  TWartSaveResult r = FLogic->SaveAll(Input());
  ASSERT_EQ(r.Status, 0) << r.Message.toStdString();
  EXPECT_EQ(r.ProjectNumber, 1);
  EXPECT_FALSE(FLogic->New[wlProject]);

  // A site and a device made by F2 below it.
  const TWartKey parent{"1", "", "", ""};
  const QString site = FLogic->NextNumber(wlSite, parent);
  EXPECT_EQ(site, "001");
  // Konto is left out on purpose of the check below: SaveAll has to fill in the parent numbers,
  // and the site's DebKonto from the project's BetreiberNr, 10001.
  FViews.Sto->ClearBuffer();
  FViews.Sto->SetFieldValue("StOrtNr", site);
  FViews.Sto->SetFieldValue("Key", "HAUS");
  FLogic->New[wlSite] = true;
  FViews.Anl->ClearBuffer();
  FViews.Anl->SetFieldValue("AnlNr", "001");
  FLogic->New[wlDevice] = true;
  TWartSaveInput in = Input();
  // These two values reach the device record from the input, not from the view's buffer.
  in.Baujahr = "01.03.2010";
  in.Vertragsschluessel = "Gas";
  r = FLogic->SaveAll(in);
  ASSERT_EQ(r.Status, 0) << r.Message.toStdString();
  EXPECT_EQ(Count(Sites(), {"Konto", "StOrtNr", "DebKonto"}, {"1", "001", "10001"}), 1);
  EXPECT_EQ(Count(Devices(), {"Konto", "StOrtNr", "AnlNr", "Vertragsschluessel", "Baujahr"},
                  {"1", "001", "001", "Gas", "01.03.2010"}),
            1);
  // The site held by another workstation refuses the whole save: the project keeps its old
  // text and the window its flags.
  TVAccess& sites = Sites();
  sites.ClearBuffer();
  sites.SetFieldValue("Konto", "1");
  sites.SetFieldValue("StOrtNr", "001");
  sites.SetIndexNumber(0);
  ASSERT_EQ(sites.GetEqual(), 0);
  TLockHolderProcess holder;
  ASSERT_TRUE(holder.Start(TLockHolderProcess::RecordLock(FData, "WN_STO", FData + "KZ_WSO_1.DAT", sites.Position())));
  // Both edits exist just in the view buffers. The counts below read the files through other
  // handles and must still find the old project text.
  FViews.Proj->SetFieldValue("Key", "NEU2");
  FViews.Sto->SetFieldValue("Bez1", "ZWEI");
  FLogic->New[wlDevice] = true;  // as left by a creation that is still to be written
  r = FLogic->SaveAll(Input());
  EXPECT_EQ(r.Status, 84);
  EXPECT_EQ(r.Message, "Die Daten werden an einem anderen Arbeitsplatz bearbeitet.");
  EXPECT_TRUE(FLogic->New[wlDevice]);
  EXPECT_EQ(Count(Projects(), {"Konto", "Key"}, {"1", "NEU"}), 1);
  EXPECT_EQ(Count(Sites(), {"Bez1"}, {"ZWEI"}), 0);
  holder.Release();
}

TEST_F(WartProjekteLogicTest, TwoStationsNumberAtOnce) {
  Project("1");
  const int mine = FLogic->NextProjectNumber();
  ASSERT_EQ(mine, 2);
  // The other workstation takes the same number first.
  const QString data = FData;
  TLockHolderProcess other;
  ASSERT_TRUE(other.Start([data]() -> std::shared_ptr<void> {
    auto v = std::make_shared<TVAccess>();
    v->SetRefreshLocations(false);
    v->SetDdfPath(data);
    v->SetTableName("WN_PROJ");
    v->SetLocation(data + "KZ_WPJ_1.DAT");
    if (v->Open() != 0) return nullptr;
    v->ClearBuffer();
    v->SetFieldValue("Konto", "2");
    v->SetFieldValue("Key", "ANDERER");
    if (v->Insert() != 0) return nullptr;
    return v;
  }));
  // The inserted record stays after the release, so number 2 is taken by a record and not by a
  // lock.
  other.Release();
  FViews.Proj->ClearBuffer();
  FViews.Proj->SetFieldValue("Konto", QString::number(mine));
  FViews.Proj->SetFieldValue("Key", "MEINER");
  FLogic->New[wlProject] = true;
  const TWartSaveResult r = FLogic->SaveAll(Input());
  ASSERT_EQ(r.Status, 0);
  EXPECT_EQ(r.ProjectNumber, 3);
  // The message comes with status 0: it reports the new number and is not an error, so success
  // must be judged by Status.
  EXPECT_EQ(r.Message, "Die Projektnummer 2 ist inzwischen vergeben; das Projekt erhält die Nummer 3.");
  EXPECT_EQ(Count(Projects(), {"Konto", "Key"}, {"2", "ANDERER"}), 1);
  EXPECT_EQ(Count(Projects(), {"Konto", "Key"}, {"3", "MEINER"}), 1);
}

TEST_F(WartProjekteLogicTest, ContractAdvancedElsewhereRefusesTheSave) {
  Tree();
  LoadAll();
  FViews.Sto->SetFieldValue("Bez1", "GEAENDERT");
  FViews.Ver->SetFieldValue("Bezeichn", "MEINE LEISTUNG");
  // Planning moves the contract on meanwhile.
  TVAccess& c = Contracts();
  c.ClearBuffer();
  c.SetFieldValue("Konto", "1");
  c.SetFieldValue("StOrtNr", "001");
  c.SetFieldValue("AnlNr", "001");
  c.SetFieldValue("VertragNr", "001");
  c.SetIndexNumber(0);
  ASSERT_EQ(c.GetEqual(), 0);
  c.SetFieldValue("Termin", "15.01.2026");
  ASSERT_EQ(c.Update(), 0);

  TWartSaveInput in = Input();
  const TWartSaveResult r = FLogic->SaveAll(in);
  EXPECT_NE(r.Status, 0);
  EXPECT_TRUE(r.Reload);
  EXPECT_EQ(r.Message,
            "Der Vertrag 1.001.001.001 wurde inzwischen an einem anderen Arbeitsplatz geändert und wird neu geladen.");
  EXPECT_EQ(Count(Contracts(), {"VertragNr", "Termin", "Bezeichn"}, {"001", "15.01.2026", ""}), 1);
  // The site written before the contract is rolled back with it.
  EXPECT_EQ(Count(Sites(), {"Bez1"}, {"GEAENDERT"}), 0);

  // Loaded again, the same edit is saved.
  FLogic->UnlockProject();
  LoadAll();
  FViews.Ver->SetFieldValue("Bezeichn", "MEINE LEISTUNG");
  in.Termin = "15.01.2026";
  EXPECT_EQ(FLogic->SaveAll(in).Status, 0);
  EXPECT_EQ(Count(Contracts(), {"VertragNr", "Termin", "Bezeichn", "Status"}, {"001", "15.01.2026", "MEINE LEISTUNG", "1"}),
            1);
}

TEST_F(WartProjekteLogicTest, ReplacedMaskDataGoWithTheSave) {
  Tree();
  ASSERT_EQ(Insert(DeviceData(), {{"KZ", "G"}, {"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}}), 0);
  ASSERT_EQ(Insert(DeviceData(), {{"KZ", "M"}, {"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}}), 0);
  LoadAll();
  // Lists the KZ values whose records for the loaded device are removed by the next save. The "M"
  // record of the same device stays, and the list is emptied afterwards so that a later save does
  // not repeat the removal.
  FLogic->DropDeviceData = QStringList{"G"};
  ASSERT_EQ(FLogic->SaveAll(Input()).Status, 0);
  EXPECT_EQ(Count(DeviceData(), {"KZ"}, {"G"}), 0);
  EXPECT_EQ(Count(DeviceData(), {"KZ"}, {"M"}), 1);
  EXPECT_TRUE(FLogic->DropDeviceData.isEmpty());
}

TEST_F(WartProjekteLogicTest, DeleteByLevel) {
  Tree();
  // A second project shows that deleting project 1 stops at its own number.
  Project("2");
  Site("2", "001");
  ASSERT_EQ(Insert(DeviceData(), {{"KZ", "G"}, {"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}}), 0);
  LoadAll();

  EXPECT_EQ(FLogic->DeleteLevel(wlContract, {"1", "001", "001", "002"}), "");
  EXPECT_EQ(Count(Contracts(), {"Konto"}, {"1"}), 3);
  EXPECT_EQ(FLogic->DeleteLevel(wlDevice, {"1", "001", "002", ""}), "");
  EXPECT_EQ(Count(Devices(), {"Konto", "StOrtNr"}, {"1", "001"}), 1);
  EXPECT_EQ(Count(Contracts(), {"Konto", "StOrtNr"}, {"1", "001"}), 1);

  EXPECT_EQ(FLogic->DeleteLevel(wlSite, {"1", "001", "", ""}), "");
  EXPECT_EQ(Count(Sites(), {"Konto"}, {"1"}), 1);
  EXPECT_EQ(Count(Devices(), {"Konto", "StOrtNr"}, {"1", "001"}), 0);
  EXPECT_EQ(Count(Contracts(), {"Konto", "StOrtNr"}, {"1", "001"}), 0);
  EXPECT_EQ(Count(Contracts(), {"Konto", "StOrtNr"}, {"1", "002"}), 1);
  EXPECT_EQ(Count(DeviceData(), {"KZ"}, {"G"}), 1);  // device data stay

  // Blank parts below the level mean everything under it, here the remaining site 002 with its
  // device and contract.
  EXPECT_EQ(FLogic->DeleteLevel(wlProject, {"1", "", "", ""}), "");
  EXPECT_EQ(Count(Projects(), {"Konto"}, {"1"}), 0);
  EXPECT_EQ(Count(Sites(), {"Konto"}, {"1"}), 0);
  EXPECT_EQ(Count(Contracts(), {"Konto"}, {"1"}), 0);
  EXPECT_EQ(Count(Sites(), {"Konto"}, {"2"}), 1);
  EXPECT_EQ(Count(Projects(), {"Konto"}, {"2"}), 1);
}

TEST_F(WartProjekteLogicTest, DeleteRefusedWhileAContractIsHeld) {
  Tree();
  LoadAll();
  TVAccess& c = Contracts();
  c.ClearBuffer();
  c.SetFieldValue("Konto", "1");
  c.SetFieldValue("StOrtNr", "001");
  // The held contract lies under the second device, while the site is what gets deleted. The
  // refusal must name the held record, and the full counts of 3 and 2 show that nothing before it
  // was removed.
  c.SetFieldValue("AnlNr", "002");
  c.SetFieldValue("VertragNr", "001");
  c.SetIndexNumber(0);
  ASSERT_EQ(c.GetEqual(), 0);
  TLockHolderProcess holder;
  ASSERT_TRUE(holder.Start(TLockHolderProcess::RecordLock(FData, "WN_VER", FData + "KZ_WVE_1.DAT", c.Position())));
  EXPECT_EQ(FLogic->DeleteLevel(wlSite, {"1", "001", "", ""}),
            "Der Datensatz 1.001.002.001 wird an einem anderen Arbeitsplatz bearbeitet.\r\nEs wurde nichts gelöscht.");
  EXPECT_EQ(Count(Contracts(), {"Konto", "StOrtNr"}, {"1", "001"}), 3);
  EXPECT_EQ(Count(Devices(), {"Konto", "StOrtNr"}, {"1", "001"}), 2);
  // A held record outside the range does not stop the deletion.
  EXPECT_EQ(FLogic->DeleteLevel(wlSite, {"1", "002", "", ""}), "");
  EXPECT_EQ(Count(Sites(), {"Konto"}, {"1"}), 1);
  holder.Release();
}
