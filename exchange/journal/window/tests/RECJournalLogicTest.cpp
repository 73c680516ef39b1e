// The journal window's half without a window: which entries the delete selection lists, what
// the deletions remove, which flags the resets clear, and how a correction is written.
#include <gtest/gtest.h>

#include "../tests/JournalRoot.h"
#include "JournalLayout.h"
#include "LockHolderProcess.h"
#include "RECJournalLogic.h"

namespace {

// Year, month and day sit in separate bytes with the year on top, so comparing the numbers
// compares the dates: 15 January 2026 is 2026 * 65536 + 1 * 256 + 15 = 132776207.
constexpr int32_t PackedDate(int y, int m, int d) { return y * 65536 + m * 256 + d; }
constexpr int32_t kJan = PackedDate(2026, 1, 15), kFeb = PackedDate(2026, 2, 10), kMar = PackedDate(2026, 3, 2);

// One journal entry to insert. The seeds are written as positional lists, so the order of the
// members matters: after the date come cost centre, FMerk, DMerk and OPUebernahme. What a seed
// leaves out stays 0, and the net amount stays 100.
struct TSeed {
  const char* konto;
  const char* nummer;
  int32_t date;
  int kostenstelle = 0;
  int fmerk = 0, dmerk = 0, op = 0;
  double netto = 100;
};

// Gives each test one open journal control and a fresh logic object. The helpers below use the
// same control as the logic, so they move its key and position; this does no harm to row actions,
// because those set the record position again before they read.
class RECJournalLogic : public TJournalRoot {
 protected:
  void SetUp() override {
    TJournalRoot::SetUp();
    Journal = Open(37);
  }
  // The control is released before the base class tears down the root its file lies in.
  void TearDown() override {
    Journal.reset();
    TJournalRoot::TearDown();
  }
  // Inserts the entries through the shared control. The document number and the date are each
  // written twice, into the printed field and into its key field, and DruckNr takes the first
  // eight characters only.
  void Seed(std::initializer_list<TSeed> seeds) {
    for (const TSeed& s : seeds) {
      // Without clearing, fields not set here would carry over from the entry before.
      Journal->ClearBuffer();
      const QString n = QString::fromLatin1(s.nummer);
      Put(*Journal, "DebKonto", QString::fromLatin1(s.konto));
      Put(*Journal, "DebName", QStringLiteral("Kunde ") + QString::fromLatin1(s.konto));
      Put(*Journal, "Drucknummer", n);
      Put(*Journal, "NrKey", n);
      Put(*Journal, "DruckNr", n.left(8));
      Put(*Journal, "DruckDatum", QString::number(s.date));
      Put(*Journal, "DatumKey", QString::number(s.date));
      Put(*Journal, "Kostenstelle", QString::number(s.kostenstelle));
      Put(*Journal, "FMerk", QString::number(s.fmerk));
      Put(*Journal, "DMerk", QString::number(s.dmerk));
      Put(*Journal, "OPUebernahme", QString::number(s.op));
      Put(*Journal, "Warenwert", s.netto);
      // The default net of 100 gives a gross of 119.
      Put(*Journal, "Gesamtpreis", s.netto * 1.19);
      // ASSERT leaves only this helper, not the calling test, so a failed insert shows up here by
      // its number and usually again in the caller's expectations.
      ASSERT_EQ(Journal->Insert(), 0) << s.nummer;
    }
  }
  QStringList Numbers() const {
    QStringList r;
    for (const TJournalRow& row : Logic.Rows) r << row.Nummer;
    return r;
  }
  // The document numbers left in the file, in number order.
  QStringList FileNumbers() {
    QStringList r;
    Journal->ClearBuffer();
    Journal->SetIndexNumber(3);
    for (int s = Journal->GetFirst(); s == 0; s = Journal->GetNext()) r << Text(*Journal, "Drucknummer");
    return r;
  }
  // Looks the entry up by document number and returns it as stored, independent of Rows. A failed
  // lookup is recorded but doesn't stop the test, so the returned record means nothing once that
  // failure is reported.
  TJournalRecord Entry(const QString& number) {
    Journal->ClearBuffer();
    Journal->SetIndexNumber(3);
    Journal->SetFieldValue(QStringLiteral("Drucknummer"), number);
    EXPECT_EQ(Journal->GetEqual(), 0) << number.toStdString();
    return ReadJournalRecord(*Journal);
  }
  int RowOf(const QString& number) const {
    for (int i = 0; i < Logic.Rows.size(); ++i)
      if (Logic.Rows[i].Nummer == number) return i;
    return -1;
  }

  std::unique_ptr<TVAccess> Journal;
  TRECJournalLogic Logic;
};


// The choice and the key number differ: choice 1 (number) is key 3, choice 2 (date) is key 2. The
// date text gives "0" for a missing date, which the selection tests below use for an open bound.
TEST(RECJournalLogicSort, ChoiceGivesKey) {
  EXPECT_EQ(TRECJournalLogic::SortKeyOf(0), 0);
  EXPECT_EQ(TRECJournalLogic::SortKeyOf(1), 3);
  EXPECT_EQ(TRECJournalLogic::SortKeyOf(2), 2);
  EXPECT_EQ(TRECJournalLogic::PackedDateText(0), "0");
  EXPECT_EQ(TRECJournalLogic::PackedDateText(kJan), QString::number(kJan));
}

// Each case sets only the bounds it is about; empty texts and zero dates stand for bounds not
// given. Customer 10001 has two entries and March has two as well, so the expected order shows
// which key was walked.
TEST_F(RECJournalLogic, SelectionListsWhatItsRangesAndFilterTake) {
  Seed({{"10001", "2100001", kJan, 10, 255},
        {"10002", "2100002", kFeb, 20},
        {"10003", "2100003", kMar, 0},
        {"10001", "2100004", kMar, 30}});
  struct Case {
    const char* what;
    int sort;
    const char *custFrom, *custTo, *numFrom, *numTo;
    int32_t dateFrom, dateTo;
    const char* filter;
    QStringList expected;
  };
  // With sort 0 the entry 2100004 comes directly after 2100001, since both belong to customer
  // 10001; with sort 1 the same four come in number order. In the last case the February start
  // alone would take three entries, and the filter "30" leaves one of them.
  const Case cases[] = {
      {"nothing given: all in key order", 0, "", "", "", "", 0, 0, "",
       {"2100001", "2100004", "2100002", "2100003"}},
      {"by number", 1, "", "", "", "", 0, 0, "", {"2100001", "2100002", "2100003", "2100004"}},
      {"filter 10;20", 1, "", "", "", "", 0, 0, "10;20", {"2100001", "2100002"}},
      {"customer range", 0, "10002", "10003", "", "", 0, 0, "", {"2100002", "2100003"}},
      {"number range", 1, "", "", "2100002", "2100003", 0, 0, "", {"2100002", "2100003"}},
      {"date range", 2, "", "", "", "", kFeb, kMar, "", {"2100002", "2100003", "2100004"}},
      {"date and filter", 2, "", "", "", "", kFeb, 0, "30", {"2100004"}},
  };
  for (const Case& c : cases) {
    // Starts every case from an empty selection, so no bound or filter of the previous case stays
    // in force.
    Logic.Selection = {};
    Logic.Selection.SortOrder = TRECJournalLogic::SortKeyOf(c.sort);
    Logic.Selection.CustomerFrom = QString::fromLatin1(c.custFrom);
    Logic.Selection.CustomerTo = QString::fromLatin1(c.custTo);
    Logic.Selection.NumberFrom = QString::fromLatin1(c.numFrom);
    Logic.Selection.NumberTo = QString::fromLatin1(c.numTo);
    Logic.Selection.DateFrom = TRECJournalLogic::PackedDateText(c.dateFrom);
    Logic.Selection.DateTo = TRECJournalLogic::PackedDateText(c.dateTo);
    Logic.Selection.SetCostCentreFilter(QString::fromLatin1(c.filter));
    Logic.LoadDeleteSelection(*Journal);
    EXPECT_EQ(Numbers(), c.expected) << c.what;
    EXPECT_FALSE(Logic.Truncated) << c.what;
  }
  // The second half looks at the content of a row, not at which rows appear. Only the first seed
  // has an FMerk above 0, so only its row counts as transferred.
  Logic.Selection = {};
  Logic.Selection.SortOrder = 3;
  Logic.LoadDeleteSelection(*Journal);
  ASSERT_EQ(Logic.Rows.size(), 4);
  const TJournalRow& r = Logic.Rows[0];
  EXPECT_EQ(r.DebKonto, "10001");
  EXPECT_EQ(r.DebName, "Kunde 10001");
  EXPECT_EQ(r.Datum, "15.01.2026");
  EXPECT_DOUBLE_EQ(r.Netto, 100);
  EXPECT_NEAR(r.Brutto, 119, 1e-9);
  EXPECT_TRUE(r.Transferred);
  EXPECT_FALSE(Logic.Rows[1].Transferred);
  // Every seed has a document number, so loading must not bring up the processing message.
  EXPECT_TRUE(Shown.isEmpty());
}

// The filter is the only restriction here. It has to count as a selection, otherwise the caller
// would take the case for a deletion of the whole journal; the other two entries must still be in
// the file.
TEST_F(RECJournalLogic, FilterAloneIsASelectionAndOnlyListedRowsGo) {
  Seed({{"10001", "2100001", kJan, 10}, {"10002", "2100002", kFeb, 20}, {"10003", "2100003", kMar, 0}});
  Logic.Selection.SetCostCentreFilter(QStringLiteral("10"));
  EXPECT_TRUE(Logic.HasSelection());
  Logic.LoadDeleteSelection(*Journal);
  ASSERT_EQ(Numbers(), QStringList{"2100001"});
  EXPECT_TRUE(Logic.DeleteListed(*Journal));
  EXPECT_EQ(FileNumbers(), (QStringList{"2100002", "2100003"}));
  EXPECT_TRUE(Logic.Rows.isEmpty());
  Logic.Selection = {};
  EXPECT_FALSE(Logic.HasSelection());
}

// Changing the number in the row has the same effect as a changed entry: ReadRowEntry finds a
// mismatch. The row leaves the list, its entry stays in the file, and DeleteListed still returns
// true because no delete failed.
TEST_F(RECJournalLogic, ARowWhoseEntryChangedIsNotDeleted) {
  Seed({{"10001", "2100001", kJan}, {"10002", "2100002", kFeb}});
  Logic.Selection.SortOrder = 3;
  Logic.LoadDeleteSelection(*Journal);
  ASSERT_EQ(Logic.Rows.size(), 2);
  Logic.Rows[0].Nummer = QStringLiteral("2199999");  // another workstation replaced the entry
  EXPECT_TRUE(Logic.DeleteListed(*Journal));
  EXPECT_EQ(FileNumbers(), QStringList{"2100001"});
}

// Checks the control after the deletion as well as the empty file: it must be open, in normal mode
// and able to take a new entry, which the second Seed shows.
TEST_F(RECJournalLogic, WholeJournalDeletedUnderExclusiveOpen) {
  Seed({{"10001", "2100001", kJan}, {"10002", "2100002", kFeb}, {"10003", "2100003", kMar}});
  EXPECT_TRUE(Logic.DeleteAll(*Journal));
  EXPECT_TRUE(FileNumbers().isEmpty());
  EXPECT_TRUE(Journal->IsOpen());
  EXPECT_EQ(Journal->OpenMode(), int(omNormal));
  Seed({{"10004", "2100005", kMar}});
  EXPECT_EQ(FileNumbers(), QStringList{"2100005"});
}

// A second control in the same process is enough to make the exclusive open fail. DeleteAll must
// then keep the entry, name the cause and hand the control back open, and FileNumbers reads
// through that reopened control.
TEST_F(RECJournalLogic, WholeDeleteRefusedWhileAnotherControlHoldsTheFile) {
  Seed({{"10001", "2100001", kJan}});
  auto other = Open(37);
  other->ClearBuffer();
  other->SetIndexNumber(0);
  ASSERT_EQ(other->GetFirst(), 0);
  EXPECT_FALSE(Logic.DeleteAll(*Journal));
  EXPECT_EQ(FileNumbers(), QStringList{"2100001"});
  EXPECT_EQ(Shown, QStringList{QStringLiteral(
                       "Das Rechnungsjournal wird an einem anderen Arbeitsplatz benutzt und kann jetzt nicht gelöscht "
                       "werden.")});
  EXPECT_TRUE(Journal->IsOpen());
}

// Covers three outcomes in one sequence, each building on the rows left by the one before: a
// declined question changes nothing, an accepted one removes entry and row, and an empty row is
// removed alone.
TEST_F(RECJournalLogic, SecondDelDeletesTheRowsEntryOrAnEmptyRow) {
  Seed({{"10001", "2100001", kJan}, {"10002", "2100002", kFeb}, {"10003", "2100003", kMar}});
  Logic.Selection.SortOrder = 3;
  Logic.LoadDeleteSelection(*Journal);
  EXPECT_EQ(Logic.DeleteRow(*Journal, 1, [] { return false; }), TRECJournalLogic::rdNothing);
  EXPECT_EQ(Logic.Rows.size(), 3);
  EXPECT_EQ(Logic.DeleteRow(*Journal, 1, [] { return true; }), TRECJournalLogic::rdDeleted);
  EXPECT_EQ(Numbers(), (QStringList{"2100001", "2100003"}));
  EXPECT_EQ(FileNumbers(), (QStringList{"2100001", "2100003"}));
  Logic.Rows.push_back(TJournalRow{});  // an empty row goes without asking
  // The callback would refuse, so rdRowRemoved proves that it was not asked. After the deletion
  // two rows are left, which puts the added one at index 2.
  EXPECT_EQ(Logic.DeleteRow(*Journal, 2, [] { return false; }), TRECJournalLogic::rdRowRemoved);
  EXPECT_EQ(Logic.Rows.size(), 2);
}

// The second entry carries 1, 7 and 2, none of which is its flag's "set" value, so each ResetAll
// must pass over it while the others go to 0.
TEST_F(RECJournalLogic, ResetsClearOnlyTheirSetValue) {
  Seed({{"10001", "2100001", kJan, 0, 255, 255, 1},
        {"10002", "2100002", kFeb, 0, 1, 7, 2},
        {"10003", "2100003", kMar, 0, 255, 0, 1}});
  Logic.Selection.SortOrder = 3;
  Logic.LoadDeleteSelection(*Journal);
  EXPECT_TRUE(Logic.ResetAll(*Journal, TRECJournalLogic::fAccounting));
  EXPECT_EQ(Entry(QStringLiteral("2100001")).FMerk, 0);
  EXPECT_EQ(Entry(QStringLiteral("2100002")).FMerk, 1);
  EXPECT_EQ(Entry(QStringLiteral("2100003")).FMerk, 0);
  EXPECT_FALSE(Logic.Rows[0].Transferred);
  // The row stays transferred because FMerk is still 1: the display asks for a value above 0, the
  // reset for the exact "set" value.
  EXPECT_TRUE(Logic.Rows[1].Transferred);
  EXPECT_TRUE(Logic.ResetAll(*Journal, TRECJournalLogic::fTurnover));
  EXPECT_EQ(Entry(QStringLiteral("2100001")).DMerk, 0);
  EXPECT_EQ(Entry(QStringLiteral("2100002")).DMerk, 7);
  EXPECT_TRUE(Logic.ResetAll(*Journal, TRECJournalLogic::fOpenItems));
  EXPECT_EQ(Entry(QStringLiteral("2100001")).OPUebernahme, 0);
  EXPECT_EQ(Entry(QStringLiteral("2100002")).OPUebernahme, 2);
  EXPECT_EQ(Entry(QStringLiteral("2100003")).OPUebernahme, 0);
  // The current one: any value goes.
  EXPECT_TRUE(Logic.ResetCurrent(*Journal, 1, TRECJournalLogic::fOpenItems));
  EXPECT_EQ(Entry(QStringLiteral("2100002")).OPUebernahme, 0);
  EXPECT_TRUE(Logic.ResetCurrent(*Journal, 1, TRECJournalLogic::fAccounting));
  EXPECT_EQ(Entry(QStringLiteral("2100002")).FMerk, 0);
  EXPECT_FALSE(Logic.Rows[1].Transferred);
  EXPECT_TRUE(Shown.isEmpty());
}

// The cases run in order on the same entry, and later ones depend on earlier ones: the second
// types exactly what the first has stored and therefore reports no change.
TEST_F(RECJournalLogic, CorrectionIsTrimmedCutAndAWholeNumber) {
  Seed({{"10001", "2100001", kJan, 4711}});
  Logic.Selection.SortOrder = 3;
  Logic.LoadDeleteSelection(*Journal);
  QString value;
  ASSERT_TRUE(Logic.CurrentValue(*Journal, 0, TRECJournalLogic::efCostCentre, value));
  EXPECT_EQ(value, "4711");
  struct Case {
    TRECJournalLogic::TField field;
    const char* typed;
    TRECJournalLogic::TEditResult result;
    const char* readBack;
  };
  const Case cases[] = {
      {TRECJournalLogic::efCostCentre, " 123456789 ", TRECJournalLogic::erWritten, "12345678"},
      {TRECJournalLogic::efCostCentre, "12345678", TRECJournalLogic::erUnchanged, ""},
      {TRECJournalLogic::efCostUnit, "12", TRECJournalLogic::erWritten, "12"},
      {TRECJournalLogic::efRevenueAccount, "84x0", TRECJournalLogic::erRefused, ""},
      {TRECJournalLogic::efRevenueAccount, "8410", TRECJournalLogic::erWritten, "8410"},
      {TRECJournalLogic::efCostUnit, "", TRECJournalLogic::erWritten, "0"},
  };
  for (const Case& c : cases) {
    // A new string in each round keeps an earlier read-back value from hiding in a case that
    // should return none.
    QString back;
    EXPECT_EQ(Logic.WriteField(*Journal, 0, c.field, QString::fromLatin1(c.typed), back), c.result) << c.typed;
    EXPECT_EQ(back, QString::fromLatin1(c.readBack)) << c.typed;
  }
  const TJournalRecord e = Entry(QStringLiteral("2100001"));
  EXPECT_EQ(e.Kostenstelle, 12345678);
  // The cost unit was first set to 12 and then emptied, and an emptied field is stored as 0.
  EXPECT_EQ(e.Kostentraeger, 0);
  EXPECT_EQ(e.Erloeskonto, 8410);
  // Only "84x0" brings a message. The unchanged value is passed over in silence.
  EXPECT_EQ(Shown, QStringList{"Bitte geben Sie eine ganze Zahl ein."});
  EXPECT_EQ(TRECJournalLogic::FieldLabel(TRECJournalLogic::efCostUnit), "Kostenträger");
}

// Runs two conflicts with a separate process: first the whole file open there, then a single entry
// locked. In both, the journal's contents and the rows must come out unchanged.
TEST_F(RECJournalLogic, AnotherWorkstationKeepsTheJournalAndItsHeldEntry) {
  Seed({{"10001", "2100001", kJan, 0, 255}, {"10002", "2100002", kFeb, 0, 255}});
  Logic.Selection.SortOrder = 3;
  Logic.LoadDeleteSelection(*Journal);
  ASSERT_EQ(Logic.Rows.size(), 2);
  const QString file = DataDir() + QStringLiteral("KZ_JOU_1.DAT");
  {
    // The journal open at another workstation: the whole delete is refused, nothing goes.
    TLockHolderProcess other;
    const QString ddf = DataDir();
    ASSERT_TRUE(other.Start([ddf, file]() -> std::shared_ptr<void> {
      auto v = std::make_shared<TVAccess>();
      v->SetRefreshLocations(false);
      v->SetDdfPath(ddf);
      v->SetTableName(QStringLiteral("JOU_TableNeu"));
      v->SetLocation(file);
      // A null result tells the holder that its open failed; the ASSERT on Start then ends the
      // test before its expectations are tried without a conflict.
      return v->Open() == 0 ? v : nullptr;
    }));
    EXPECT_FALSE(Logic.DeleteAll(*Journal));
    EXPECT_EQ(Shown, QStringList{QStringLiteral("Das Rechnungsjournal wird an einem anderen Arbeitsplatz benutzt und "
                                                "kann jetzt nicht gelöscht werden.")});
    EXPECT_EQ(FileNumbers(), (QStringList{"2100001", "2100002"}));
    EXPECT_TRUE(Journal->IsOpen());
  }
  Shown.clear();
  {
    // An entry held there: its reset reports the engine's status and stops.
    TLockHolderProcess holder;
    // The lock is on the position remembered for row 0, the first record that both ResetAll and
    // DeleteListed touch. Both loops therefore fail on their first step.
    ASSERT_TRUE(holder.Start(TLockHolderProcess::RecordLock(DataDir(), QStringLiteral("JOU_TableNeu"), file,
                                                            Logic.Rows[0].Position)));
    EXPECT_FALSE(Logic.ResetCurrent(*Journal, 0, TRECJournalLogic::fAccounting));
    EXPECT_EQ(Shown, QStringList{"Der Journaleintrag 2100001 konnte nicht geändert werden (Status 84)."}) << Shown.join(QLatin1Char('|')).toStdString();
    EXPECT_FALSE(Logic.ResetAll(*Journal, TRECJournalLogic::fAccounting));
    // The second entry is not locked and still has its "set" value, so a loop that went on after
    // the failure would have cleared it.
    EXPECT_EQ(Entry(QStringLiteral("2100002")).FMerk, 255);  // the action stopped at the first failure
    Shown.clear();
    EXPECT_FALSE(Logic.DeleteListed(*Journal));
    EXPECT_EQ(Shown, QStringList{"Der Journaleintrag 2100001 konnte nicht gelöscht werden (Status 84)."});
    EXPECT_EQ(FileNumbers(), (QStringList{"2100001", "2100002"}));
    // The failing row is removed only after a successful delete, so both rows are still listed and
    // the action can be repeated.
    EXPECT_EQ(Logic.Rows.size(), 2);
  }
  EXPECT_EQ(Entry(QStringLiteral("2100001")).FMerk, 255);
  // The row's mark is changed only after the update has succeeded, so it still agrees with the
  // stored 255.
  EXPECT_TRUE(Logic.Rows[0].Transferred);
}

// The loop includes the limit itself and so inserts 10001 entries, numbered 3000000 to 3010000.
// The list ends at 3009999, and after its deletion only 3010000 is left.
TEST_F(RECJournalLogic, AllLoadedRowsShownUpToTheLimit) {
  // One entry more than the table holds: the first 10,000 are listed, and the window is told.
  for (int i = 0; i <= TRECJournalLogic::kRowLimit; ++i) {
    Journal->ClearBuffer();
    const QString n = QString::number(3000000 + i);
    Journal->SetFieldValue(QStringLiteral("DebKonto"), QStringLiteral("10001"));
    Journal->SetFieldValue(QStringLiteral("Drucknummer"), n);
    Journal->SetFieldValue(QStringLiteral("DatumKey"), QString::number(kJan));
    ASSERT_EQ(Journal->Insert(), 0);
  }
  Logic.Selection.SortOrder = 3;
  Logic.LoadDeleteSelection(*Journal);
  EXPECT_EQ(Logic.Rows.size(), TRECJournalLogic::kRowLimit);
  EXPECT_TRUE(Logic.Truncated);
  EXPECT_EQ(Logic.Rows.last().Nummer, QString::number(3000000 + TRECJournalLogic::kRowLimit - 1));
  // Deleting the loaded rows leaves the one beyond them.
  EXPECT_TRUE(Logic.DeleteListed(*Journal));
  EXPECT_EQ(FileNumbers(), QStringList{QString::number(3000000 + TRECJournalLogic::kRowLimit)});
}

}  // namespace
