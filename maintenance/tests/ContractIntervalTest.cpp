// The contract due-date rule: the interval arithmetic under the three month-end policies, the
// advance of a contract record, and the planning's checked advance with its results.

#include <gtest/gtest.h>

#include "BTRVTables.h"
#include "ContractInterval.h"
#include "ConvertError.h"
#include "LockHolderProcess.h"
#include "MaintenanceRoot.h"
#include "WartTables.h"

using namespace ContractInterval;

namespace {

// Folds the three outcomes of NextDueDate into one string, so a table row can name any of them:
// the date itself, "failed" for an empty optional, "error" for a thrown EConvertError. An empty
// due date comes back as an empty string, which stays distinct from "failed".
std::string Next(const char* termin, int n, int art, TMonthEndPolicy p) {
  try {
    const std::optional<QString> next = NextDueDate(QString::fromLatin1(termin), n, art, p);
    return next ? next->toStdString() : std::string("failed");
  } catch (const EConvertError&) {
    return "error";
  }
}

}  // namespace

// The policies differ only when the target month lacks the day. 31.01.2025 plus one month asks for
// 31.02.2025: Retry takes the month's last day, 28.02.2025, Strict throws, and Overflow gives the
// first of the following month, 01.03.2025. Overflow does not carry the surplus days over, which
// would give 03.03.2025. Where the day exists, all three columns agree.
TEST(ContractIntervalRule, WorkedResultsUnderEveryPolicy) {
  struct {
    const char* Termin;
    // Art 0 counts months and 1 counts weeks: 10.01.2024 with 2 and 1 gives 24.01.2024. With Art 2
    // the date comes back unchanged.
    int Intervall, Art;
    const char *Retry, *Strict, *Overflow;
  } cases[] = {
      {"15.11.2024", 3, 0, "15.02.2025", "15.02.2025", "15.02.2025"},
      {"31.01.2024", 1, 0, "29.02.2024", "error", "01.03.2024"},
      {"31.01.2025", 1, 0, "28.02.2025", "error", "01.03.2025"},
      {"31.03.2024", 1, 0, "30.04.2024", "error", "01.05.2024"},
      {"29.02.2024", 12, 0, "28.02.2025", "error", "01.03.2025"},
      {"31.12.2024", 2, 0, "28.02.2025", "error", "01.03.2025"},
      {"10.01.2024", 2, 1, "24.01.2024", "24.01.2024", "24.01.2024"},
      {"10.01.2024", 0, 0, "10.01.2024", "10.01.2024", "10.01.2024"},
      // Beyond the table: 13 months, a week over the year's end, a year's end by months, 24
      // months, other units and negative intervals, century years, the year 2300.
      {"31.01.2024", 13, 0, "28.02.2025", "error", "01.03.2025"},
      {"28.12.2024", 1, 1, "04.01.2025", "04.01.2025", "04.01.2025"},
      {"30.11.2024", 1, 0, "30.12.2024", "30.12.2024", "30.12.2024"},
      {"31.12.2024", 24, 0, "31.12.2026", "31.12.2026", "31.12.2026"},
      {"31.12.2024", 11, 0, "30.11.2025", "error", "01.12.2025"},
      {"15.05.2024", 3, 2, "15.05.2024", "15.05.2024", "15.05.2024"},
      {"15.05.2024", -2, 0, "15.05.2024", "15.05.2024", "15.05.2024"},
      {"29.02.2000", 12, 0, "28.02.2001", "error", "01.03.2001"},
      {"31.01.2100", 1, 0, "28.02.2100", "error", "01.03.2100"},
      {"15.12.2299", 1, 0, "failed", "failed", "failed"},
      {"28.12.2299", 1, 1, "failed", "failed", "failed"},
      {"", 3, 0, "", "", ""},
      {"kein Datum", 3, 0, "failed", "failed", "failed"},
  };
  // All rows share the same three assertions, so the streamed date and interval tell which row
  // failed.
  for (const auto& c : cases) {
    EXPECT_EQ(Next(c.Termin, c.Intervall, c.Art, TMonthEndPolicy::Retry), c.Retry) << c.Termin << " + " << c.Intervall;
    EXPECT_EQ(Next(c.Termin, c.Intervall, c.Art, TMonthEndPolicy::Strict), c.Strict) << c.Termin << " + " << c.Intervall;
    EXPECT_EQ(Next(c.Termin, c.Intervall, c.Art, TMonthEndPolicy::Overflow), c.Overflow)
        << c.Termin << " + " << c.Intervall;
  }
}

// The contracts written here share account, site and installation, so VertragNr alone tells them
// apart.
class ContractAdvance : public TMaintenanceRoot {
 protected:
  // A test that lists only the first three fields gets Status "1" and a set Uebernommen mark. The
  // mark has to start as "True", or its change to "False" by an advance could not be seen.
  struct TContract {
    QString Termin, Intervall, Art, Status = QStringLiteral("1"), Uebernommen = QStringLiteral("True");
  };
  void Write(const QString& nr, const TContract& c) {
    // A fatal assertion needs a void function and leaves only Write, so the calling test carries
    // on after a failed insert.
    ASSERT_EQ(Insert(Contracts(), {{"Konto", "1"},
                                   {"StOrtNr", "001"},
                                   {"AnlNr", "001"},
                                   {"VertragNr", nr},
                                   {"Termin", c.Termin},
                                   {"Intervall", c.Intervall},
                                   {"IntervallArt", c.Art},
                                   {"Status", c.Status},
                                   {"Uebernommen", c.Uebernommen},
                                   {"Bezeichn", QStringLiteral("Wartung ") + nr}}),
              0);
  }
  // The contract's fields as the file holds them: Termin, Durchgef, Uebernommen.
  QStringList Read(const QString& nr) {
    // Reads through the fixture's own access, not through the table a test advances, so the result
    // shows what was stored and not what that table holds in its buffer.
    TVAccess& v = Contracts();
    v.ClearBuffer();
    v.SetIndexNumber(0);
    v.SetFieldValue(QStringLiteral("Konto"), QStringLiteral("1"));
    v.SetFieldValue(QStringLiteral("StOrtNr"), QStringLiteral("001"));
    v.SetFieldValue(QStringLiteral("AnlNr"), QStringLiteral("001"));
    v.SetFieldValue(QStringLiteral("VertragNr"), nr);
    // A contract that is not found yields a single element, which can't equal an expected list of
    // three. Callers that index the result rely on the contract being there.
    if (v.GetEqual() != 0) return {QStringLiteral("fehlt")};
    return {v.FieldValue(QStringLiteral("Termin")).trimmed(), v.FieldValue(QStringLiteral("Durchgef")).trimmed(),
            v.FieldValue(QStringLiteral("Uebernommen")).trimmed()};
  }
  // Puts the table on the contract by its full four-part key. AdvanceContract is given no key and
  // works on the current record, so this has to succeed first.
  bool Locate(btrv::TBTRVTable& t, const QString& nr) {
    t.SetIndexName(t.IndexDefs().IndexNameByNumber(0));
    return t.GetEqual({1, QStringLiteral("001"), QStringLiteral("001"), nr});
  }
};

TEST_F(ContractAdvance, AdvancesWritesDurchgefAndClearsTheMark) {
  Write(QStringLiteral("001"), {QStringLiteral("15.11.2024"), QStringLiteral("3"), QStringLiteral("0")});
  Write(QStringLiteral("002"), {QStringLiteral("10.01.2024"), QStringLiteral("0"), QStringLiteral("0")});
  Write(QStringLiteral("003"), {QStringLiteral("10.01.2024"), QStringLiteral("4"), QStringLiteral("2")});
  Write(QStringLiteral("004"), {QString(), QStringLiteral("3"), QStringLiteral("0")});
  // The stored form of an empty date is read back rather than assumed, and serves as the expected
  // value below.
  const QStringList before4 = Read(QStringLiteral("004"));
  btrv::TBTRVTable t;
  OpenWartTable(FModule, 78, t);
  const struct {
    const char* Nr;
    // Same order as the list from Read: Termin, Durchgef, Uebernommen.
    QStringList After;
  } cases[] = {
      {"001", {"15.02.2025", "20.11.2024", "False"}},
      // Intervall 0 and an unknown unit: only Durchgef and Uebernommen are written.
      {"002", {"10.01.2024", "20.11.2024", "False"}},
      {"003", {"10.01.2024", "20.11.2024", "False"}},
      // An empty due date stays empty.
      {"004", {before4[0], "20.11.2024", "False"}},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Locate(t, QString::fromLatin1(c.Nr))) << c.Nr;
    // The date passed in goes to Durchgef, while the new Termin is counted from the old one:
    // 15.11.2024 plus three months is 15.02.2025, not 20.02.2025.
    EXPECT_TRUE(AdvanceContract(t, QStringLiteral("20.11.2024"), TMonthEndPolicy::Strict)) << c.Nr;
    EXPECT_EQ(Read(QString::fromLatin1(c.Nr)), c.After) << c.Nr;
  }
}

TEST_F(ContractAdvance, AFailedStrictStepLeavesTheContractAsItWas) {
  Write(QStringLiteral("001"), {QStringLiteral("31.01.2025"), QStringLiteral("1"), QStringLiteral("0")});
  const QStringList before = Read(QStringLiteral("001"));
  btrv::TBTRVTable t;
  OpenWartTable(FModule, 78, t);
  ASSERT_TRUE(Locate(t, QStringLiteral("001")));
  // Caught by hand because the message is checked as well as the type.
  try {
    AdvanceContract(t, QStringLiteral("31.01.2025"), TMonthEndPolicy::Strict);
    ADD_FAILURE() << "no error";
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Ungültiges Argument zum Codieren des Datums"));
  }
  // The failed step must not leave the table in an edit state. The second advance below uses the
  // same table without locating the contract again.
  EXPECT_EQ(t.State(), btrv::dsBrowse);
  EXPECT_EQ(Read(QStringLiteral("001")), before);
  // Shows that the mark was set beforehand, so the equality above really proves it was not
  // cleared.
  EXPECT_EQ(before[2], QStringLiteral("True"));
  // Overflow on the same contract: 01.03.2025.
  EXPECT_TRUE(AdvanceContract(t, QStringLiteral("31.01.2025"), TMonthEndPolicy::Overflow));
  EXPECT_EQ(Read(QStringLiteral("001"))[0], QStringLiteral("01.03.2025"));
}

TEST_F(ContractAdvance, CheckedAdvanceOfThePlanning) {
  Write(QStringLiteral("001"), {QStringLiteral("31.01.2025"), QStringLiteral("1"), QStringLiteral("0")});
  // The due date could be advanced without trouble, so the refusal below comes from Status "3"
  // alone.
  ContractAdvance::TContract billed{QStringLiteral("15.03.2025"), QStringLiteral("3"), QStringLiteral("0")};
  billed.Status = QStringLiteral("3");
  Write(QStringLiteral("002"), billed);
  // One month on falls in January 2300, which the interval rule answers with no date.
  Write(QStringLiteral("003"), {QStringLiteral("15.12.2299"), QStringLiteral("1"), QStringLiteral("0")});
  const QStringList billedBefore = Read(QStringLiteral("002"));
  const QStringList lateBefore = Read(QStringLiteral("003"));
  btrv::TBTRVTable t;
  OpenWartTable(FModule, 78, t);
  // Unlike AdvanceContract, the checked advance takes the key itself, so no Locate is needed.
  // Table and execution date stay fixed, and the cases differ only in the key.
  const auto advance = [&](const char* projNr, const char* stOrt, const char* anl, const char* vertrag) {
    return AdvanceDueDateChecked(t, QString::fromLatin1(projNr), QString::fromLatin1(stOrt), QString::fromLatin1(anl),
                                 QString::fromLatin1(vertrag), QStringLiteral("31.01.2025"));
  };
  EXPECT_EQ(advance("1", "001", "001", "001"), TAdvanceResult::Advanced);
  // The planning settles a missing month end as Retry does: 31.01.2025 plus one month becomes
  // 28.02.2025.
  EXPECT_EQ(Read(QStringLiteral("001")), (QStringList{"28.02.2025", "31.01.2025", "False"}));
  EXPECT_EQ(advance("1", "001", "001", "002"), TAdvanceResult::ContractBilling);
  EXPECT_EQ(Read(QStringLiteral("002")), billedBefore);
  EXPECT_EQ(advance("1", "001", "001", "003"), TAdvanceResult::Failed);
  EXPECT_EQ(Read(QStringLiteral("003")), lateBefore);
  // A number with no contract and an empty key part give the same result, and neither counts as a
  // failure.
  EXPECT_EQ(advance("1", "001", "001", "009"), TAdvanceResult::NothingToDo);
  EXPECT_EQ(advance("1", "", "001", "001"), TAdvanceResult::NothingToDo);
  EXPECT_EQ(advance("", "001", "001", "001"), TAdvanceResult::NothingToDo);

  // Held by another workstation: "locked", and nothing changes.
  const QStringList held = Read(QStringLiteral("001"));
  TVAccess& v = Contracts();
  // Read has just put this access on contract 001, so the position is that of the record to lock.
  // It must be taken before the accesses are cleared.
  const int32_t position = v.Position();
  TLockHolderProcess other;
  FAccess.clear();  // no open file may cross fork()
  t.Close();
  ASSERT_TRUE(other.Start(
      TLockHolderProcess::RecordLock(FData, QStringLiteral("WN_VER"), FData + QStringLiteral("KZ_WVE_1.DAT"), position)));
  // The lambda holds the table by reference and therefore works on the reopened one.
  OpenWartTable(FModule, 78, t);
  EXPECT_EQ(advance("1", "001", "001", "001"), TAdvanceResult::Locked);
  EXPECT_EQ(Read(QStringLiteral("001")), held);
  other.Release();
  EXPECT_EQ(advance("1", "001", "001", "001"), TAdvanceResult::Advanced);
  // Counted from the stored 28.02.2025, so the day stays 28; the original 31 is not restored.
  EXPECT_EQ(Read(QStringLiteral("001"))[0], QStringLiteral("28.03.2025"));
}
