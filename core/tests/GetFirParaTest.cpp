/*
 * Tests TGetFir_Para against a company file in memory: drawing and returning document numbers
 * under record locks, and turning company records into the global BTRVI parameters. Objects with
 * different client numbers share one TMemoryCompanyFile, which lets a single process play several
 * workstations. The tests change stored fields directly, call the object, and then check the
 * result, the stored field, the number of updates and the captured messages. Make already runs
 * FormCreate, so a record that is to be missing or an open status has to be set before it.
 */
#include "BTRVIParams.h"
#include "GetFirPara.h"
#include "MemoryCompanyStore.h"
#include "Messages.h"
#include "TestPrint.h"

#include <QSet>
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

namespace {

// Changed is false when the counter could not be advanced; Next is then a placeholder that must
// not be stored.
struct TCounterCase {
  const char* Value;
  const char* Next;
  bool Changed;
};

class CounterTest : public ::testing::TestWithParam<TCounterCase> {};

TEST_P(CounterTest, AdvancesLikeTheCompanyCounters) {
  const TCounterCase& c = GetParam();
  // Starts with the opposite of the expected flag, so a call that leaves it untouched fails.
  bool changed = !c.Changed;
  EXPECT_EQ(TGetFir_Para::AdvanceCounter(QString::fromUtf8(c.Value), &changed), QString::fromUtf8(c.Next));
  EXPECT_EQ(changed, c.Changed);
}

// The digits at the end are advanced and keep their leading zeros: "R2024-0099" becomes
// "R2024-0100". When they run out the text grows, "99" to "100". Text without digits at its end,
// such as "R2024-", gives "00/0000" and no change, while an empty or blank counter starts at
// "00001". Blanks around the counter are dropped.
INSTANTIATE_TEST_SUITE_P(Cases, CounterTest,
                         ::testing::Values(TCounterCase{"R2024-0099", "R2024-0100", true},
                                           TCounterCase{"00099", "00100", true},
                                           TCounterCase{"99", "100", true},
                                           TCounterCase{"A", "00/0000", false},
                                           TCounterCase{"R2024-", "00/0000", false},
                                           TCounterCase{"", "00001", true},
                                           TCounterCase{"   ", "00001", true},
                                           TCounterCase{" G2100000 ", "G2100001", true},
                                           TCounterCase{"R-99", "R-100", true},
                                           TCounterCase{"0999", "1000", true},
                                           // Longer than any machine integer: still counted.
                                           TCounterCase{"99999999999999999999", "100000000000000000000", true}));

// Record 1 holds the counters and parameters, record 2 the paths and record 3 the texts, as the
// tests below use them. The file is built anew in SetUp, which ParameterRules also calls by itself
// between its cases.
class GetFirParaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    BTRVI::ResetToInitialValues();
    TGetFir_Para::SetMainWindowCreated(true);
    Messages::SetHook([this](const TMessageRecord& m) {
      // Two threads may report messages at once in the workstation test, so the list is guarded by
      // a mutex.
      QMutexLocker l(&FMessagesMutex);
      FMessages.append(m);
      return FAnswer;
    });
    FFile = std::make_shared<TMemoryCompanyFile>();
    TMemoryFieldBuffer r1;
    r1.SetFieldText("FirNr", "1");
    r1.SetFieldText("RechnNr", "2100000");
    r1.SetFieldText("GutschrNr", "G2100000");
    r1.SetFieldText("W_VertragNr", "2100000");
    r1.SetFieldText("EuroKurs", "1,95583");
    r1.SetFieldText("Mittellohn", "20");
    r1.SetFieldText("NK_P_Direkt", "100");
    r1.SetFieldText("NK_DM_Allgem", "10");
    r1.SetFieldText("LTInitSize", "12");
    FFile->Records[1] = r1;
    TMemoryFieldBuffer r2;
    r2.SetFieldText("FirNr", "2");
    FFile->Records[2] = r2;
    TMemoryFieldBuffer r3;
    r3.SetFieldText("FirNr", "3");
    FFile->Records[3] = r3;
  }
  void TearDown() override {
    // Both the hook and the main window flag are process-wide; the hook also points to this
    // fixture and must not outlive it.
    Messages::SetHook(nullptr);
    TGetFir_Para::SetMainWindowCreated(false);
    BTRVI::ResetToInitialValues();
  }

  // Each call creates another object on the shared file, with the client number telling the
  // workstations apart. The low retry limit keeps tests with a held lock short; tests that need to
  // wait longer raise it afterwards.
  std::unique_ptr<TGetFir_Para> Make(int client = 1) {
    auto p = std::make_unique<TGetFir_Para>(std::make_shared<TMemoryCompanyStore>(FFile, client));
    p->SetLockRetry(10, 1);
    p->OnTerminateApplication = [this] { FTerminated = true; };
    p->FormCreate();
    return p;
  }
  // Writes past the store, so it neither takes a lock nor counts as an update.
  void SetField(const char* name, const char* value) { FFile->Records[1].SetFieldText(name, QString::fromUtf8(value)); }
  // Returns a copy made under the mutex, so callers can go through it while messages are still
  // coming in. It shares its name with the namespace, but Messages:: still means the namespace
  // because a lookup before :: skips functions.
  QList<TMessageRecord> Messages() {
    QMutexLocker l(&FMessagesMutex);
    return FMessages;
  }

  std::shared_ptr<TMemoryCompanyFile> FFile;
  QMutex FMessagesMutex;
  QList<TMessageRecord> FMessages;
  // The answer given to every captured message; a test that needs another one sets it before the
  // call.
  int FAnswer = mrNo;
  bool FTerminated = false;
};

TEST_F(GetFirParaTest, NextNumberWritesTheAdvancedCounter) {
  auto p = Make();
  // The result is the advanced counter and not the stored one: 2100000 in the file gives 2100001,
  // and the file then holds the number last handed out. Three draws make three updates.
  EXPECT_EQ(p->NextNumber(true, "RechnNr"), "2100001");
  EXPECT_EQ(p->NextNumber(true, "RechnNr"), "2100002");
  EXPECT_EQ(p->NextNumber(true, "GutschrNr"), "G2100001");
  EXPECT_EQ(FFile->Field(1, "RechnNr"), "2100002");
  EXPECT_EQ(FFile->Updates(), 3);
  EXPECT_TRUE(Messages().isEmpty());
}

// With false the call is a preview: the number is worked out but not reserved, so a later draw can
// deliver the same one.
TEST_F(GetFirParaTest, NextNumberWithoutPostLeavesTheFileAlone) {
  auto p = Make();
  EXPECT_EQ(p->NextNumber(false, "RechnNr"), "2100001");
  EXPECT_EQ(FFile->Field(1, "RechnNr"), "2100000");
  EXPECT_EQ(FFile->Updates(), 0);
}

// A drawn number goes back only while the counter still holds it, and never past a lock.
TEST_F(GetFirParaTest, ReturnNumberResetsOnlyTheCounterThatStillHoldsTheDraw) {
  auto a = Make();
  auto b = Make(2);
  const QString first = a->NextNumber(true, "RechnNr");
  // The value before the draw is remembered by the object that drew, and it is what ReturnNumber
  // needs to put back.
  EXPECT_EQ(a->CounterBeforeDraw(), "2100000");
  EXPECT_EQ(b->NextNumber(true, "RechnNr"), "2100002");
  // The counter already stands at 2100002, so going back to 2100000 would hand out the second
  // workstation's number again.
  EXPECT_FALSE(a->ReturnNumber("RechnNr", first, "2100000"));
  EXPECT_EQ(FFile->Field(1, "RechnNr"), "2100002");
  // Blanks around the number do not matter in the comparison.
  EXPECT_TRUE(b->ReturnNumber("RechnNr", " 2100002 ", b->CounterBeforeDraw()));
  EXPECT_EQ(FFile->Field(1, "RechnNr"), "2100001");
  FFile->LockByOther(1);
  // The counter does hold the first number again, so the lock alone is the reason for the refusal;
  // the same call succeeds once the lock is gone.
  EXPECT_FALSE(a->ReturnNumber("RechnNr", first, "2100000"));
  FFile->ReleaseOther(1);
  EXPECT_EQ(FFile->Field(1, "RechnNr"), "2100001");
  EXPECT_FALSE(a->ReturnNumber("RechnNr", "", "2100000"));
  EXPECT_TRUE(a->ReturnNumber("RechnNr", first, "2100000"));
  EXPECT_EQ(FFile->Field(1, "RechnNr"), "2100000");
  EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(GetFirParaTest, NextNumberEdgeCases) {
  auto p = Make();
  EXPECT_EQ(p->NextNumber(true, ""), "");
  SetField("AuftrNr", "A");
  EXPECT_EQ(p->NextNumber(true, "AuftrNr"), "00/0000");
  // The placeholder is returned but not stored, so the counter keeps its text. The update count of
  // 1 below comes from the AngebNr draw.
  EXPECT_EQ(FFile->Field(1, "AuftrNr"), "A");
  SetField("AngebNr", "");
  EXPECT_EQ(p->NextNumber(true, "AngebNr"), "00001");
  EXPECT_EQ(FFile->Field(1, "AngebNr"), "00001");
  EXPECT_EQ(FFile->Updates(), 1);
  // The lock of the unchanged counter is released: another workstation can draw.
  auto other = Make(2);
  EXPECT_EQ(other->NextNumber(true, "RechnNr"), "2100001");
}

TEST_F(GetFirParaTest, NextNumberWithoutCompanyRecordGivesEmpty) {
  // Taken out before Make, so the object does not meet the record at any time.
  FFile->Records.erase(1);
  auto p = Make();
  EXPECT_EQ(p->NextNumber(true, "RechnNr"), "");
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_TRUE(Messages()[0].Text.endsWith("Status: 4 (FIR_Read)"));
}

TEST_F(GetFirParaTest, NextNumberWaitsForAnotherWorkstationsLock) {
  auto p = Make();
  // The other lock is held for about 30 ms, so the limit must be high enough to outlast it.
  p->SetLockRetry(200, 1);
  FFile->LockByOther(1);
  std::thread releaser([&] {
    QThread::msleep(30);
    FFile->ReleaseOther(1);
  });
  EXPECT_EQ(p->NextNumber(true, "RechnNr"), "2100001");
  // Joined before the checks, because the thread uses the file of the fixture.
  releaser.join();
  EXPECT_EQ(FFile->Field(1, "RechnNr"), "2100001");
  EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(GetFirParaTest, NextNumberGivesUpAfterBoundedRetriesAndReports) {
  auto p = Make();
  p->SetLockRetry(5, 1);
  FFile->LockByOther(1);
  EXPECT_EQ(p->NextNumber(true, "RechnNr"), "");
  EXPECT_EQ(FFile->Field(1, "RechnNr"), "2100000");
  // The caller sees an empty text and the user one message, however many tries were made.
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_EQ(Messages()[0].Type, TMsgDlgType::mtError);
  EXPECT_TRUE(Messages()[0].Text.contains("anderen Arbeitsplatz"));
}

TEST_F(GetFirParaTest, FailedWriteHandsOutNoNumber) {
  auto p = Make();
  // A conflict is tried again and the number then lands.
  FFile->FailNextUpdates(1, CompanyStatus::Conflict);
  EXPECT_EQ(p->NextNumber(true, "RechnNr"), "2100001");
  EXPECT_EQ(FFile->Field(1, "RechnNr"), "2100001");
  // Any other failure is reported and no number is handed out.
  FFile->FailNextUpdates(1, 18);  // disk full
  EXPECT_EQ(p->NextNumber(true, "RechnNr"), "");
  EXPECT_EQ(FFile->Field(1, "RechnNr"), "2100001");
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_TRUE(Messages()[0].Text.endsWith("Status: 18 (FIR_Write)"));
  // The failed attempt left no lock behind.
  EXPECT_EQ(Make(2)->NextNumber(true, "RechnNr"), "2100002");
}

// The number a user is offered for a new document: the counter advanced and stored, or the
// default when the counter cannot be counted on.
struct TOfferedCase {
  const char* Counter;
  const char* Default;
  const char* Result;
  const char* Stored;
};

TEST_F(GetFirParaTest, NextCounterNumberOffersAndStoresTheNextNumber) {
  // The default plays two parts. For a counter without digits at its end, such as "2020/", it is
  // offered as it is and the file stays unchanged. For an empty counter it is the starting value
  // and is itself advanced, "99/0000" to "99/0001", and stored; NextNumber would begin with
  // "00001" there.
  const TOfferedCase cases[] = {
      {"R2020-0099", "99/0000", "R2020-0100", "R2020-0100"},
      {"00999", "99/0000", "01000", "01000"},
      {"0999", "99/0000", "1000", "1000"},
      {"99", "99/0000", "100", "100"},
      {"2020/", "99/0000", "99/0000", "2020/"},
      {"", "99/0000", "99/0001", "99/0001"},
      {"", "00/0000", "00/0001", "00/0001"},
  };
  for (const TOfferedCase& c : cases) {
    SCOPED_TRACE(c.Counter);
    SetField("AngebNr", c.Counter);
    auto p = Make();
    EXPECT_EQ(p->NextCounterNumber("AngebNr", QString::fromLatin1(c.Default)), QString::fromLatin1(c.Result));
    EXPECT_EQ(FFile->Field(1, "AngebNr"), QString::fromLatin1(c.Stored));
    // Whatever the counter gave, the record is free again for the next workstation.
    EXPECT_EQ(Make(2)->NextNumber(true, "RechnNr").isEmpty(), false);
  }
  EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(GetFirParaTest, NextCounterNumberTellsTheUserWhileTheCompanyRecordIsHeld) {
  auto p = Make();
  p->SetLockRetry(3, 1);
  SetField("AuftrNr", "4711");
  FFile->LockByOther(1);
  EXPECT_EQ(p->NextCounterNumber("AuftrNr", "99/0000"), "");
  EXPECT_EQ(FFile->Field(1, "AuftrNr"), "4711");
  ASSERT_EQ(Messages().size(), 1);
  // A held record is reported as information and not as an error, unlike NextNumber, since the
  // user can wait or enter a number by hand.
  EXPECT_EQ(Messages()[0].Type, TMsgDlgType::mtInformation);
  EXPECT_EQ(Messages()[0].Text, "Firmenstammdaten werden bearbeitet!\rAuf Freigabe warten oder Nummer manuell vergeben!");
}

TEST_F(GetFirParaTest, NextCounterNumberRefusesANumberThatOutgrowsItsField) {
  // The field name is given in lower case here. 9999 would become 10000, five characters for a
  // field of four, and a cut number would repeat an earlier one, so nothing is stored.
  FFile->FieldSizes.insert(QString("angebnr"), 4);
  SetField("AngebNr", "9999");
  auto p = Make();
  EXPECT_EQ(p->NextCounterNumber("AngebNr", "99/0000"), "");
  EXPECT_EQ(FFile->Field(1, "AngebNr"), "9999");
  ASSERT_EQ(Messages().size(), 1);
  EXPECT_TRUE(Messages()[0].Text.contains("erschöpft"));
}

TEST_F(GetFirParaTest, CounterThatOutgrowsItsFieldIsNotCut) {
  // The same rule for NextNumber: 99999999 would need nine characters where eight fit.
  FFile->FieldSizes.insert(QString("w_vertragnr"), 8);
  SetField("W_VertragNr", "99999999");
  auto p = Make();
  EXPECT_EQ(p->NextNumber(true, "W_VertragNr"), "");
  EXPECT_EQ(FFile->Field(1, "W_VertragNr"), "99999999");
  EXPECT_EQ(Messages().size(), 1);
}

// The store's writes never report a conflict, so only the record lock keeps the two
// workstations apart; the pause after each read makes a missing lock show within a few draws.
TEST_F(GetFirParaTest, TwoWorkstationsDrawDistinctNumbers) {
  constexpr int PerThread = 200;
  SetField("RechnNr", "R2024-00000");
  FFile->ReadPauseMicroseconds = 200;
  QStringList drawn[2];
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&, t] {
      // Each thread builds its own object and fills its own list, so the company file and the
      // message list are what they share.
      auto p = Make(t + 1);
      // The limit is high because one thread may find the record locked many times while the other
      // draws; a single draw given up would show as an empty number.
      p->SetLockRetry(1000, 1);
      for (int i = 0; i < PerThread; ++i) drawn[t] << p->NextNumber(true, "RechnNr");
    });
  for (auto& th : threads) th.join();
  QSet<QString> all;
  for (const auto& list : drawn)
    for (const QString& n : list) {
      EXPECT_FALSE(n.isEmpty());
      all.insert(n);
    }
  // A number drawn twice would make the set smaller than 400. The stored R2024-00400 also proves
  // that no draw was lost or counted double.
  EXPECT_EQ(all.size(), 2 * PerThread);
  EXPECT_EQ(FFile->Field(1, "RechnNr"), "R2024-00400");
  EXPECT_TRUE(Messages().isEmpty());
}

TEST_F(GetFirParaTest, ReadingTheParametersWritesNothing) {
  auto p = Make();
  EXPECT_TRUE(p->ReadCompanyParameters());
  EXPECT_TRUE(p->ReadFirRecord(1, true));
  EXPECT_TRUE(p->GetMwStPauschal() == false);
  EXPECT_EQ(FFile->Updates(), 0);
  EXPECT_TRUE(Messages().isEmpty());
}

// Holds is evaluated after the reading, since it looks at the global parameters and not at a value
// kept in the case.
struct TParamCase {
  const char* Field;
  const char* Value;
  std::function<bool()> Holds;
};

TEST_F(GetFirParaTest, ParameterRules) {
  // Values out of range fall back to a default: a size of 4 or 21 gives 10, a TimeSwitch of 7
  // gives 0 and a rate of 0 gives 1.95583. A rate is rounded to five places, 2,123456 to 2.12346.
  // OhneLip and DragShowMassEdit are stored the other way round, so "True" switches them off. Unit
  // names are cut to six characters.
  const std::vector<TParamCase> cases = {
      {"LTInitSize", "4", [] { return BTRVI::LTInitSize == 10; }},
      {"LTInitSize", "21", [] { return BTRVI::LTInitSize == 10; }},
      {"LTInitSize", "12", [] { return BTRVI::LTInitSize == 12; }},
      {"TimeSwitch", "7", [] { return BTRVI::TimeSwitch == 0; }},
      {"TimeSwitch", "3", [] { return BTRVI::TimeSwitch == 3; }},
      {"EuroKurs", "0", [] { return BTRVI::EuroKurs == 1.95583; }},
      {"EuroKurs", "2,123456", [] { return BTRVI::EuroKurs == 2.12346; }},
      {"OhneLip", "True", [] { return !BTRVI::OhneLip; }},
      {"OhneLip", "False", [] { return BTRVI::OhneLip; }},
      {"QuickKalk", "1", [] { return BTRVI::QuickKalk; }},
      {"Std_Pro_Tag", "", [] { return BTRVI::StdProTag == 8; }},
      {"Std_Pro_Tag", " 7,5 ", [] { return BTRVI::StdProTag == 7.5; }},
      {"EM4", "Stückzahl", [] { return BTRVI::Mengeneinheiten[4] == QString("Stückz"); }},
      {"DragShowMassEdit", "True", [] { return !BTRVI::DragShowMassEdit; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Field) + "=" + c.Value);
    // Rebuilds the file and resets the parameters, so that a field set by one case does not decide
    // the next.
    SetUp();
    SetField(c.Field, c.Value);
    auto p = Make();
    ASSERT_TRUE(p->ReadCompanyParameters());
    EXPECT_TRUE(c.Holds());
  }
}

TEST_F(GetFirParaTest, EuroConversionTurnsOffEuroMode) {
  // Both fields are set, and the conversion flag wins. Once it is off, the Euro field takes effect
  // again.
  SetField("Euro", "True");
  SetField("EuroKonv", "True");
  auto p = Make();
  ASSERT_TRUE(p->ReadCompanyParameters());
  EXPECT_FALSE(BTRVI::EuroMode);
  SetField("EuroKonv", "False");
  ASSERT_TRUE(p->ReadFirRecord(1, true));
  ASSERT_TRUE(p->ReadCompanyParameters());
  EXPECT_TRUE(BTRVI::EuroMode);
}

TEST_F(GetFirParaTest, BadEuroRateOffersRepairAndEnds) {
  SetField("EuroKurs", "1,9x");
  SetField("MwStS1", "19");
  auto p = Make();
  // The repair offer is declined, and the program still has to end.
  FAnswer = mrNo;
  EXPECT_FALSE(p->ReadCompanyParameters());
  EXPECT_TRUE(FTerminated);
  const auto msgs = Messages();
  // The order is fixed: the offer, the notice that the program ends, and the general reading
  // error. The size is asserted first because the indexes below would otherwise run past the list.
  ASSERT_EQ(msgs.size(), 3);
  EXPECT_EQ(msgs[0].Type, TMsgDlgType::mtConfirmation);
  EXPECT_TRUE(msgs[0].Text.contains("msvcrt40.dll"));
  EXPECT_EQ(msgs[1].Text, "Das Programm wird nun beendet. Starten Sie die Anwendung neu.");
  EXPECT_TRUE(msgs[2].Text.startsWith("Fehler beim Lesen der Programmparameter."));
  // The reading stopped at the rate: the VAT rates that follow it were not taken.
  EXPECT_EQ(BTRVI::MwStSaetze[1], 0);
}

// An unreadable number in a field other than the rate is reported as well and makes the reading
// fail, but it does not end the program.
TEST_F(GetFirParaTest, OtherConversionErrorShowsTheInitialisationError) {
  SetField("Zeilenabst", "x");
  auto p = Make();
  EXPECT_FALSE(p->ReadCompanyParameters());
  const auto msgs = Messages();
  ASSERT_EQ(msgs.size(), 2);
  EXPECT_TRUE(msgs[0].Text.startsWith("Fehler bei der Programminitialisierung.\r\nMeldung: "));
  EXPECT_TRUE(msgs[0].Text.endsWith("\r\nStatus: 0"));
  EXPECT_FALSE(FTerminated);
}

TEST_F(GetFirParaTest, ReorganisationAndMissingRecord) {
  // Set before Make so that the object finds the file held exclusively. It then reads no
  // parameters and hands out no number.
  FFile->OpenStatus = CompanyStatus::Exclusive;
  auto p = Make();
  EXPECT_TRUE(p->Reorganising());
  EXPECT_FALSE(p->ReadCompanyParameters());
  EXPECT_EQ(p->NextNumber(true, "RechnNr"), "");

  FFile->OpenStatus = 0;
  FFile->Records.erase(1);
  // A new object is built because the first one has already met the exclusive status. The missing
  // company record now goes through the stop callback.
  auto q = Make();
  bool stopped = false;
  q->OnStopProgram = [&] { stopped = true; };
  EXPECT_FALSE(q->ReadCompanyParameters());
  EXPECT_TRUE(stopped);
}

TEST_F(GetFirParaTest, FactorsLohnAndTexts) {
  SetField("Fakt23", "0");
  SetField("Fakt21", "1,25");
  auto p = Make();
  const auto f = p->GetFaktoren();
  // The field name carries row and column counted from 1, the array counts from 0: Fakt23 is
  // f[1][2]. A factor of 0 is read as 1, so it does not cancel what it multiplies.
  EXPECT_EQ(f[1][2], 1.0);
  EXPECT_EQ(f[1][0], 1.25);
  EXPECT_DOUBLE_EQ(p->CalcBMLohn(), 50.0);  // 20 + 20 × 100 % + 10
  // The wage is put into the buffer in memory, but nothing is written to the file, as the update
  // count shows.
  EXPECT_EQ(p->FirBuffer().FieldText("BM_Lohn"), "50");
  EXPECT_EQ(FFile->Updates(), 0);

  FFile->Records[3].SetFieldText("F_Text1", "14 Tage netto");
  FFile->Records[3].SetFieldText("F_Text3", "sofort");
  FFile->Records[3].SetFieldText("F_Text2", "  ");
  // A blank text is left out and the others keep the order of their numbers, so a position in the
  // list is not the number of the field.
  EXPECT_EQ(p->GetFTexte(), QStringList({"14 Tage netto", "sofort"}));
}

TEST_F(GetFirParaTest, PathsGetTheirSeparator) {
  FFile->Records[2].SetFieldText("Pfad1", "DATA\\ADR");
  FFile->Records[2].SetFieldText("Pfad5", "DATA\\DOC\\");
  FFile->Records[2].SetFieldText("Pfad23", "EXPORT");
  FFile->Records[2].SetFieldText("Pfad22", "SOUND");
  // A path of 64 characters comes back without a separator, unlike the shorter ones.
  FFile->Records[2].SetFieldText("Pfad9", QString(64, 'x'));
  auto p = Make();
  ASSERT_TRUE(p->ReadPaths());
  EXPECT_EQ(BTRVI::Pfad[1], "DATA\\ADR\\");
  EXPECT_EQ(BTRVI::Pfad[5], "DATA\\DOC\\");
  // An empty path stays empty; a separator alone would point to the root of a drive.
  EXPECT_EQ(BTRVI::Pfad[2], "");
  EXPECT_EQ(BTRVI::Pfad[9], QString(64, 'x'));
  // The last two fields do not land at their own numbers: Pfad23 goes to index 10 and Pfad22 to
  // index 11.
  EXPECT_EQ(BTRVI::Pfad[10], "EXPORT\\");
  EXPECT_EQ(BTRVI::Pfad[11], "SOUND\\");
}

}  // namespace
