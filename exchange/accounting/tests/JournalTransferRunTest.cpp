// A journal run with "Übergabe Balvoren" into the fake driver: the entries booked, their FMerk
// set, a refused one named at the end and offered again by the next run, alone.
#include "FakeOfckControl.h"
#include "InstallationSettings.h"
#include "JournalRoot.h"
#include "JournalRun.h"
#include "JournalTransfer.h"
#include "TRegistry.h"

namespace {

// Drives a real TJournalRun over stored journal rows, with the registered transfer step on top of
// the fake driver, so that each test can check both what the driver was offered and what the run
// wrote back into FMerk.
class JournalTransferRun : public TJournalRoot {
 protected:
  void SetUp() override {
    TJournalRoot::SetUp();
    TRegistry::SetStoreFolders(FDir.path() + "/user/", FDir.path() + "/root/");
    ASSERT_TRUE(InstallationSettings::WriteAccountingDriverPath(QStringLiteral(FAKE_OFCK_PATH)));
    ASSERT_TRUE(FFake.Ready());
    FFake.Reset();
    TJournalTransfer::SetHintHook([](const QString&) {});
    TJournalTransfer::SetBeepHook([] {});
    RegisterAccountingTransfer();
    Company.ErLoesKonto = 8400;
    Company.MwStSaetze[1] = 19;
    Company.EuroKonv = true;
    Journal = Open(37);
    auto deb = Open(3);
    for (const char* k : {"10001", "10002"}) {
      deb->ClearBuffer();
      Put(*deb, "KZ", QStringLiteral("D"));
      Put(*deb, "Konto", QString::fromLatin1(k));
      ASSERT_EQ(deb->Insert(), 0);
    }
  }
  void TearDown() override {
    // The factory is global; emptying it keeps the transfer from being made for a later test's
    // run.
    SetJournalTransferFactory({});
    TJournalTransfer::SetHintHook({});
    TJournalTransfer::SetBeepHook({});
    Journal.reset();
    TJournalRoot::TearDown();
  }
  // Stores one journal entry and returns its position, by which FMerk() finds it again. The goods
  // value is the gross less the VAT: 1190 with 190 gives 1000.
  int32_t Add(const char* number, const char* customer, double gross, double vat) {
    TVAccess& j = *Journal;
    j.ClearBuffer();
    Put(j, "DebKonto", QString::fromLatin1(customer));
    Put(j, "Drucknummer", QString::fromLatin1(number));
    Put(j, "NrKey", QString::fromLatin1(number));
    Put(j, "DruckNr", QString::fromLatin1(number));
    Put(j, "DruckDatum", QString::number(Packed(2026, 3, 5)));
    Put(j, "DatumKey", QString::number(Packed(2026, 3, 5)));
    Put(j, "Warenwert", gross - vat);
    Put(j, "MwstWert1", vat);
    Put(j, "Gesamtpreis", gross);
    Put(j, "DB_Waehrung", QStringLiteral("1"));
    EXPECT_EQ(j.Insert(), 0);
    return j.Position();
  }
  // Reads through an access of its own, so that the stored value is seen and the current record of
  // Journal stays where it is.
  int FMerk(int32_t position) {
    auto j = Open(37);
    j->SetPosition(position);
    EXPECT_EQ(j->GetDirect(), 0);
    return int(Number(*j, "FMerk"));
  }
  // A failing ASSERT here ends only this helper, not the test that called it.
  void Run() {
    TJournalRun run(Journal.get());
    run.SetCompany(Company);
    TJournalOptions o;
    o.Transfer = true;
    o.Client = 1;
    TJournalSelection s;
    s.SortOrder = 3;
    ASSERT_TRUE(run.Begin(s, o));
    while (run.Next()) {
    }
    run.End();
  }
  QStringList Booked() const {
    QStringList numbers;
    // The log holds refused calls too, so this lists the entries offered, not just those taken.
    // The first argument is the record in hex; its bytes 47 to 53 are the number, which therefore
    // has to be seven characters long.
    for (const QString& line : FFake.Calls(QStringLiteral("OFCK_BuchungEinfuegen")))
      numbers << QString::fromLatin1(
          QByteArray::fromHex(line.section(QLatin1Char('('), 1).section(QLatin1Char(','), 0, 0).toLatin1()).mid(47, 7));
    return numbers;
  }

  TBookingCompany Company;
  std::unique_ptr<TVAccess> Journal;
  TFakeOfckControl FFake{QStringLiteral(FAKE_OFCK_PATH)};
};

TEST_F(JournalTransferRun, ARunBooksIntoTheProductAndARefusedEntryComesAgain) {
  // The "@2100002" limits the refusal to the booking with that number; the other entry is taken in
  // the same run.
  FFake.Configure(QStringLiteral("[Treiber]\nStapel=7\nKonto=8400\n[Ergebnisse]\nOFCK_BuchungEinfuegen@2100002=-12\n"));
  const int32_t a = Add("2100001", "10001", 1190, 190);
  const int32_t b = Add("2100002", "10002", 119, 19);
  Run();
  EXPECT_EQ(Booked(), (QStringList{"2100001", "2100002"}));
  EXPECT_EQ(FMerk(a), kJournalBooked);
  EXPECT_EQ(FMerk(b), 0);
  ASSERT_FALSE(Shown.isEmpty());
  EXPECT_TRUE(Shown.back().contains(QStringLiteral("2100002: Unzulässiger Bruttobetrag"))) << Shown.back().toStdString();

  // The next run offers only the refused entry; now the product takes it.
  FFake.Reset();
  // Booked() reads the whole log, so the first run's two calls must be gone before this run is
  // counted.
  FFake.Configure(QStringLiteral("[Treiber]\nStapel=7\nKonto=8400\n"));
  Run();
  EXPECT_EQ(Booked(), QStringList{QStringLiteral("2100002")});
  EXPECT_EQ(FMerk(b), kJournalBooked);
}

TEST_F(JournalTransferRun, WithoutABatchNothingIsOffered) {
  FFake.Configure(QStringLiteral("[Treiber]\nStapel=0\nKonto=8400\n"));
  const int32_t a = Add("2100001", "10001", 1190, 190);
  Run();
  // Run() asserts that Begin succeeds, so a missing batch does not stop the run itself. The entry
  // keeps FMerk 0 and thus stays open for a later run.
  EXPECT_TRUE(Booked().isEmpty());
  EXPECT_EQ(FMerk(a), 0);
  EXPECT_TRUE(Shown.contains(TJournalTransfer::NoBatchText()));
}

}  // namespace
