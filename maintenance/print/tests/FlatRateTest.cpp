// The flat-rate invoices on a data root of their own: which plan entries are invoiced, the
// contract's next due date, the journal entry's values, and the booking of a print run - one
// number per invoice, nothing lost when a step fails, nothing twice when two workstations
// invoice one range.

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QToolBar>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "BTRVIParams.h"
#include "DefaultCompanyFile.h"
#include "DeviceRoot.h"
#include "FlatRateRun.h"
#include "GetFirPara.h"
#include "JournalLayout.h"
#include "LockHolderProcess.h"
#include "VAccessCompanyStore.h"
#include "FormText.h"
#include "QuickRep.h"
#include "SearchWindows.h"
#include "TFakePrinterBackend.h"
#include "TPrinters.h"
#include "WartPrintFrame.h"
#include "WartRecDrk.h"
#include "ZRControlsLogic.h"
#include "ZRDateEdit.h"
#include "ZRLabel.h"

namespace {

// One plan entry together with its contract. The defaults make an entry the run invoices: plan
// status 3, contract status 0, a date inside the fixture's December range, and six months from
// 01.12.2026 to a next due date of 01.06.2027. A test changes just the values it is about.
struct TEntry {
  QString Proj = QStringLiteral("1"), St = QStringLiteral("1"), Anl = QStringLiteral("1"), Ver = QStringLiteral("1");
  // The plan entry's own date, which the run's date range is compared with. The contract's due
  // date, the one an invoice advances, is VerTermin further down.
  QString Termin = QStringLiteral("01.12.2026");
  QString Monteur = QStringLiteral("1");
  int WartStatus = 3;
  QString Status = QStringLiteral("0");
  QString Preis = QStringLiteral("100");
  QString VerTermin = QStringLiteral("01.12.2026");
  // Art is the unit of Intervall: 0 counts months, 1 counts weeks.
  int Intervall = 6, Art = 0;
};

// Fixture with a company record, one project and a TFlatRateRun on five open tables. Tests add
// entries with Add, drive the run through PrintRun or by hand, and then read counter, contracts,
// plan and journal back from the files instead of trusting the run's own buffers.
class FlatRateTest : public TDeviceRoot {
 protected:
  // The order matters: SetCounter asserts that company record 1 exists, so the default records
  // come first, and the run gets its table pointers only after FWin has been filled.
  void SetUp() override {
    TDeviceRoot::SetUp();
    {
      TVAccess fir;
      ASSERT_TRUE(FC->OpenTable(0, &fir));
      fir.ClearBuffer();
      fir.SetFieldValue(QStringLiteral("FirNr"), QStringLiteral("1"));
      // The default records are inserted only where company 1 is not there yet; the status goes
      // into the failure text.
      if (fir.GetEqual(0) != 0) {
        int status = 0;
        ASSERT_TRUE(servalo::dictionary::InsertDefaultCompanyRecords(fir, QDate(2026, 1, 2), &status)) << status;
      }
    }
    // The counter holds the last number used, so the first invoice of a test is 2100001.
    SetCounter(QStringLiteral("2100000"));
    FPara = std::make_unique<TGetFir_Para>(std::make_shared<TVAccessCompanyStore>(*FC));
    FPara->FormCreate();
    FPara->SetLockRetry(3, 1);
    // The global only borrows the object. FPara owns it, and TearDown clears the global before
    // destroying it.
    GetFir_Para = FPara.get();
    Journal();  // the journal file in the current layout
    // The default entries belong to project 1, whose billing recipient is 10000. That account, not
    // the project number, ends up in the journal.
    AddProject(QStringLiteral("1"), QStringLiteral("10000"));
    // The order of the table numbers fixes the indexes used below: 80 is the plan at FWin[0], then
    // project, site, device and contract. Changing one without the other hands the run the wrong
    // table.
    for (int n : {80, 75, 76, 77, 78}) {
      FWin.push_back(std::make_unique<TVAccess>());
      ASSERT_TRUE(FC->OpenTable(n, FWin.back().get()));
    }
    FRun.Plan = FWin[0].get();
    FRun.Project = FWin[1].get();
    FRun.Site = FWin[2].get();
    FRun.Device = FWin[3].get();
    FRun.Contract = FWin[4].get();
    // Both ends belong to the range: an entry of 31.12.2026 is invoiced, one of 01.01.2027 is not.
    FRun.Selection.From = QDate(2026, 12, 1);
    FRun.Selection.To = QDate(2026, 12, 31);
    FRun.Options.BookingDate = QStringLiteral("14.12.2026");
    FRun.Options.VatRate = 19;
    FRun.Options.User = QStringLiteral("AB");
    FRun.Options.Erloeskonto = QStringLiteral("8400");
    FRun.Options.Kostenstelle = QStringLiteral("12");
    FRun.RetryMs = 50;
    // Messages raised during the setup must not satisfy a test that looks for a message of its
    // own.
    FMessages.clear();
  }
  // The run keeps plain pointers into FWin, so it is started afresh while the tables still exist,
  // and only then are they destroyed. The base class cleans up last, after the tables and the
  // company parameters are gone.
  void TearDown() override {
    FRun.Start();
    FWin.clear();
    GetFir_Para = nullptr;
    FPara.reset();
    TDeviceRoot::TearDown();
  }

  // SetUp calls this for its effect alone. Callers share the returned table, so they set index and
  // position themselves before reading.
  TVAccess& Journal() { return File("JOU_TableNeu", "KZ_JOU_1.DAT"); }
  // Reads company 1 first and changes one field of what was read, so the update leaves the
  // record's other values alone. A failing ASSERT leaves only this helper; the calling test runs
  // on.
  void SetCounter(const QString& value) {
    TVAccess fir;
    ASSERT_TRUE(FC->OpenTable(0, &fir));
    fir.SetFieldValue(QStringLiteral("FirNr"), QStringLiteral("1"));
    ASSERT_EQ(fir.GetEqual(0), 0);
    fir.SetFieldValue(QStringLiteral("RechnNr"), value);
    ASSERT_EQ(fir.Update(), 0);
  }
  // Opens a handle of its own, so the value comes from the file. EXPECT is used because ASSERT
  // needs a function returning void.
  QString Counter() {
    TVAccess fir;
    EXPECT_TRUE(FC->OpenTable(0, &fir));
    fir.SetFieldValue(QStringLiteral("FirNr"), QStringLiteral("1"));
    EXPECT_EQ(fir.GetEqual(0), 0);
    return fir.FieldValue(QStringLiteral("RechnNr")).trimmed();
  }
  // RechName2 and RechName3 are the texts TheBookedEntryHoldsTheInvoice finds again as the
  // journal's DebName and DebBranche.
  void AddProject(const QString& konto, const QString& rechKonto) {
    ASSERT_EQ(Insert(Projects(), {{"Konto", konto},
                                  {"RechKonto", rechKonto},
                                  {"RechName2", QStringLiteral("Wohnbau Nord")},
                                  {"RechName3", QStringLiteral("Verwaltung")},
                                  {"BetreiberName1", QStringLiteral("Wohnbau Nord")}}),
              0);
  }
  // Writes the records an invoice needs. Site and device are inserted once and shared by later
  // entries, while contract and plan entry are new on each call, so two calls in one test must
  // differ in at least one part of the contract's key.
  void Add(const TEntry& e) {
    const QString key = e.Proj + e.St + e.Anl + e.Ver;
    // The dot keeps keys apart that would otherwise run together: project 1 with site 11 and
    // project 11 with site 1 would both read 111.
    if (!FSites.contains(e.Proj + "." + e.St)) {
      FSites.insert(e.Proj + "." + e.St);
      ASSERT_EQ(Insert(Sites(), {{"Konto", e.Proj}, {"StOrtNr", e.St}, {"Bez1", QStringLiteral("Heizzentrale")}}), 0);
    }
    if (!FDevices.contains(e.Proj + "." + e.St + "." + e.Anl)) {
      FDevices.insert(e.Proj + "." + e.St + "." + e.Anl);
      ASSERT_EQ(Insert(Devices(), {{"Konto", e.Proj}, {"StOrtNr", e.St}, {"AnlNr", e.Anl}, {"Bez1", QStringLiteral("Kessel")}}), 0);
    }
    // Uebernommen starts as True so that a booking, which sets it to False, leaves a visible
    // trace.
    ASSERT_EQ(Insert(Contracts(), {{"Konto", e.Proj},
                                   {"StOrtNr", e.St},
                                   {"AnlNr", e.Anl},
                                   {"VertragNr", e.Ver},
                                   {"Bezeichn", QStringLiteral("Wartung ") + key},
                                   {"Preis", e.Preis},
                                   {"Termin", e.VerTermin},
                                   {"Intervall", QString::number(e.Intervall)},
                                   {"IntervallArt", QString::number(e.Art)},
                                   {"Status", e.Status},
                                   {"Uebernommen", QStringLiteral("True")}}),
              0);
    ASSERT_EQ(Insert(Plan(), {{"Termin", e.Termin},
                              {"Kunde", QStringLiteral("10000")},
                              {"ProjNr", e.Proj},
                              {"StOrtNr", e.St},
                              {"AnlNr", e.Anl},
                              {"VertragNR", e.Ver},
                              {"MonteurNr", e.Monteur},
                              {"WartStatus", QString::number(e.WartStatus)}}),
              0);
  }
  // The contract's field, as the file holds it.
  QString ContractField(const QString& ver, const char* field, const QString& anl = QStringLiteral("1")) {
    TVAccess& c = Contracts();
    // The table is shared between calls, so the buffer is emptied before the four key parts are
    // set and nothing of an earlier record stays in it.
    c.ClearBuffer();
    c.SetIndexNumber(0);
    c.SetFieldValue(QStringLiteral("Konto"), QStringLiteral("1"));
    c.SetFieldValue(QStringLiteral("StOrtNr"), QStringLiteral("1"));
    c.SetFieldValue(QStringLiteral("AnlNr"), anl);
    c.SetFieldValue(QStringLiteral("VertragNr"), ver);
    // A contract that is not found must not look like one whose field is empty: a test expects an
    // empty Durchgef for a contract that was not booked.
    if (c.GetEqual() != 0) return QStringLiteral("<none>");
    return c.FieldValue(QLatin1String(field)).trimmed();
  }
  // Booking removes the plan entry, so this is the number of entries still to be invoiced.
  int PlanCount() { return int(Plan().RecordCount()); }
  // The journal's entries (number -> record), read through the current layout.
  std::vector<TJournalRecord> JournalEntries() {
    // Walks index 0 from the first record until a read returns a status other than 0, copying each
    // record out, so the result stays valid when the table moves on.
    std::vector<TJournalRecord> out;
    TVAccess& j = Journal();
    j.SetIndexNumber(0);
    for (int s = j.GetFirst(); s == 0; s = j.GetNext()) out.push_back(ReadJournalRecord(j));
    return out;
  }
  // A print run as the window makes it: every entry prepared, "output", committed.
  struct TRunResult {
    // Counted when the invoice is ready for output, before Commit, so an invoice whose booking
    // fails is included here and in Numbers while Stopped is set.
    int Printed = 0;
    bool Stopped = false;
    QStringList Numbers;
  };
  // Leads the run through its cycle: Start, then for each plan entry PrepareInvoice followed by
  // either Commit or Abandon. failOutputAt counts ready invoices from 0, so 0 makes the first
  // output fail; the default of -1 never matches.
  TRunResult PrintRun(int failOutputAt = -1) {
    TRunResult r;
    FRun.Start();
    int i = 0;
    while (FRun.NextPlanEntry()) {
      const TFlatRateRun::TStep step = FRun.PrepareInvoice(false);
      // Stop ends the whole run, so later entries are not even looked at.
      if (step == TFlatRateRun::TStep::Stop) {
        r.Stopped = true;
        break;
      }
      // An outcome that is neither Stop nor Ready passes over this entry only, and it does not
      // count towards failOutputAt.
      if (step != TFlatRateRun::TStep::Ready) continue;
      if (i++ == failOutputAt) {
        // Abandon takes the place of Commit when the output fails; it is the step that returns the
        // drawn number.
        FRun.Abandon();
        r.Stopped = true;
        break;
      }
      ++r.Printed;
      // The number is noted while the invoice is still the current one, before it is booked.
      r.Numbers << FRun.Number();
      if (!FRun.Commit()) {
        r.Stopped = true;
        break;
      }
    }
    return r;
  }

  std::unique_ptr<TGetFir_Para> FPara;
  // Owns the five tables the run points to; it must not be resized or cleared while the run is in
  // use.
  std::vector<std::unique_ptr<TVAccess>> FWin;
  TFlatRateRun FRun;
  // Keys of the sites and devices already inserted, so that Add does not insert them a second
  // time.
  QSet<QString> FSites, FDevices;
};

// ---- selection ------------------------------------------------------------------------------

TEST_F(FlatRateTest, SelectsFlatRateEntriesToInvoiceInRangeByTextOrder) {
  // Technician range "1" - "2" in text order: "10" inside, "3" outside; plan status 2 and
  // contracts billed otherwise (1, 2) are not invoiced; dates outside the range neither.
  struct {
    const char* Ver;
    const char* Monteur;
    int WartStatus;
    const char* Status;
    // The dates include both sides of the range's edges: 01.12. and 31.12.2026 are in, 30.11.2026
    // and 01.01.2027 are out.
    const char* Termin;
    bool In;
  } cases[] = {
      {"1", "10", 3, "0", "01.12.2026", true},  {"2", "3", 3, "0", "02.12.2026", false},
      {"3", "1", 2, "0", "03.12.2026", false},  {"4", "1", 3, "1", "04.12.2026", false},
      {"5", "1", 3, "2", "05.12.2026", false},
      {"7", "2", 3, "0", "31.12.2026", true},   {"8", "1", 3, "0", "30.11.2026", false},
      {"9", "1", 3, "0", "01.01.2027", false},
  };
  for (const auto& c : cases) {
    TEntry e;
    e.Ver = QString::fromLatin1(c.Ver);
    e.Monteur = QString::fromLatin1(c.Monteur);
    e.WartStatus = c.WartStatus;
    e.Status = QString::fromLatin1(c.Status);
    e.Termin = QString::fromLatin1(c.Termin);
    Add(e);
  }
  FRun.Selection.MonteurVon = QStringLiteral("1");
  FRun.Selection.MonteurBis = QStringLiteral("2");
  // The entries are only walked, not prepared or booked, so the second Start below finds the same
  // plan again.
  FRun.Start();
  QStringList found;
  while (FRun.NextPlanEntry()) found << FRun.Contract->FieldValue(QStringLiteral("VertragNr")).trimmed();
  EXPECT_EQ(found, (QStringList{QStringLiteral("1"), QStringLiteral("7")}));

  // The billing recipient's range: the project's RechKonto.
  FRun.Selection.MonteurVon.clear();
  // With the technician range empty, entries 1, 2 and 7 would qualify again, so only the recipient
  // range can be the reason for an empty result.
  FRun.Selection.MonteurBis.clear();
  // Text order again: the recipient 10000 sorts before "2" although it is the larger number, so
  // nothing is left to invoice.
  FRun.Selection.KundeVon = QStringLiteral("2");
  FRun.Start();
  EXPECT_FALSE(FRun.NextPlanEntry());
}

// ---- the due date and the contract ------------------------------------------------------------

TEST_F(FlatRateTest, BookedInvoicesAdvanceEachContractByItsInterval) {
  struct {
    const char* Termin;
    // Examples of the two units: 15.10.2024 plus 5 months crosses the year to 15.03.2025, and
    // 25.12.2024 plus 2 weeks is 08.01.2025. An interval of 0 leaves the date where it is, and the
    // contract is still booked.
    int Intervall, Art;
    const char* Next;
  } cases[] = {
      {"28.02.2024", 12, 0, "28.02.2025"}, {"15.10.2024", 5, 0, "15.03.2025"}, {"15.10.2024", 24, 0, "15.10.2026"},
      {"25.12.2024", 2, 1, "08.01.2025"},  {"15.10.2024", 0, 0, "15.10.2024"},
  };
  int v = 0;
  for (const auto& c : cases) {
    TEntry e;
    e.Ver = QString::number(++v);
    // Plan dates from 01.12. to 05.12.2026 make the run meet the cases in table order, which the
    // expected numbers rely on. The pattern has room for one digit, so it holds up to nine cases.
    e.Termin = QStringLiteral("0%1.12.2026").arg(v);
    e.VerTermin = QString::fromLatin1(c.Termin);
    e.Intervall = c.Intervall;
    e.Art = c.Art;
    Add(e);
  }
  const TRunResult r = PrintRun();
  EXPECT_FALSE(r.Stopped);
  EXPECT_EQ(r.Numbers, (QStringList{"2100001", "2100002", "2100003", "2100004", "2100005"}));
  v = 0;
  for (const auto& c : cases) {
    const QString ver = QString::number(++v);
    SCOPED_TRACE(ver.toStdString());
    EXPECT_EQ(ContractField(ver, "Termin"), QString::fromLatin1(c.Next));
    // Two different dates are recorded: Durchgef takes the plan entry's date, letzteRechnung the
    // booking date from the options.
    EXPECT_EQ(ContractField(ver, "Durchgef"), QStringLiteral("0%1.12.2026").arg(v));
    EXPECT_EQ(ContractField(ver, "letzteRechnung"), QStringLiteral("14.12.2026"));
    // True for the interval of 0 as well, although that contract's date did not move.
    EXPECT_EQ(ContractField(ver, "Terminerhoeht"), QStringLiteral("True"));
    EXPECT_EQ(ContractField(ver, "Uebernommen"), QStringLiteral("False"));
  }
  EXPECT_EQ(PlanCount(), 0);
  EXPECT_EQ(Counter(), QStringLiteral("2100005"));
  const auto journal = JournalEntries();
  ASSERT_EQ(journal.size(), 5u);
  // The set drops duplicates, so five numbers from five records means that no number was given
  // twice.
  QSet<QString> numbers;
  for (const auto& j : journal) numbers.insert(j.NrKey);
  EXPECT_EQ(numbers.size(), 5);
}

// Three entries in date order, the middle one without a valid next date. The run books the first,
// stops at the second and never reaches the third, and the second must not cost a number.
TEST_F(FlatRateTest, AMissingDueDateStopsBeforeANumberIsUsed) {
  TEntry first;
  first.Termin = QStringLiteral("01.12.2026");
  Add(first);
  TEntry bad;
  bad.Ver = QStringLiteral("2");
  bad.Termin = QStringLiteral("02.12.2026");
  // Twelve months after 29.02.2024 would be 29.02.2025, a day that does not exist. The date is not
  // moved to the 28th; it counts as missing.
  bad.VerTermin = QStringLiteral("29.02.2024");
  bad.Intervall = 12;
  Add(bad);
  TEntry after;
  after.Ver = QStringLiteral("3");
  after.Termin = QStringLiteral("03.12.2026");
  Add(after);
  const TRunResult r = PrintRun();
  EXPECT_TRUE(r.Stopped);
  EXPECT_EQ(r.Numbers, QStringList{QStringLiteral("2100001")});
  // The entry before is complete; the failing one and the one after are as they were.
  EXPECT_EQ(Counter(), QStringLiteral("2100001"));
  EXPECT_EQ(ContractField("1", "Termin"), QStringLiteral("01.06.2027"));
  EXPECT_EQ(ContractField("2", "Termin"), QStringLiteral("29.02.2024"));
  // Still empty, so the failing contract was not written even in part.
  EXPECT_EQ(ContractField("2", "Durchgef"), QString());
  EXPECT_EQ(ContractField("3", "Termin"), QStringLiteral("01.12.2026"));
  EXPECT_EQ(PlanCount(), 2);
  EXPECT_EQ(JournalEntries().size(), 1u);
  // The message names the entry as project, site, device and contract joined by dots, with the due
  // date and interval that led nowhere.
  EXPECT_TRUE(FMessages.contains(TFlatRateRun::NoDateText(QStringLiteral("1.1.1.2"), QStringLiteral("29.02.2024"), 12)));
}

// The output fails after the number has been drawn. Counter, contract, plan and journal must then
// be as before, and a second run must be able to invoice the same entry.
TEST_F(FlatRateTest, AFailedOutputGivesTheNumberBackAndWritesNothing) {
  Add(TEntry());
  // The whole record is kept as bytes, so a change in a field that no test names would show up
  // too.
  const QByteArray before = [&] {
    TVAccess& c = Contracts();
    c.SetIndexNumber(0);
    c.GetFirst();
    return TBookingPlan::RecordOf(c);
  }();
  const TRunResult r = PrintRun(0);
  EXPECT_TRUE(r.Stopped);
  EXPECT_EQ(Counter(), QStringLiteral("2100000"));
  TVAccess& c = Contracts();
  c.SetIndexNumber(0);
  // The record is read again from the file; comparing the old buffer with itself would prove
  // nothing.
  ASSERT_EQ(c.GetFirst(), 0);
  EXPECT_EQ(TBookingPlan::RecordOf(c), before);
  EXPECT_EQ(PlanCount(), 1);
  EXPECT_TRUE(JournalEntries().empty());
  // The entry is free again: the next run books it under the same number.
  EXPECT_EQ(PrintRun().Numbers, QStringList{QStringLiteral("2100001")});
}

// The first counter has no digits that could be counted up, the second leads to a number that is
// too long. Neither may print or book, so one plan entry serves both passes.
TEST_F(FlatRateTest, AnUnusableCounterStopsTheRun) {
  Add(TEntry());
  for (const QString& counter : {QStringLiteral("R-"), QStringLiteral("R123456789")}) {
    SCOPED_TRACE(counter.toStdString());
    SetCounter(counter);
    // Cleared in each pass, so that the second counter has to raise the message itself.
    FMessages.clear();
    const TRunResult r = PrintRun();
    EXPECT_TRUE(r.Stopped);
    EXPECT_EQ(r.Printed, 0);
    EXPECT_TRUE(FMessages.contains(TFlatRateRun::NoNumberText()));
    EXPECT_EQ(Counter(), counter);  // unchanged, or the too long draw given back
    EXPECT_EQ(PlanCount(), 1);
    EXPECT_EQ(ContractField("1", "Termin"), QStringLiteral("01.12.2026"));
    EXPECT_TRUE(JournalEntries().empty());
  }
}

// ---- the journal ----------------------------------------------------------------------------

TEST_F(FlatRateTest, JournalValuesFollowPriceRateDateAndLayout) {
  // Looks a field up by name. The marker for a field not in the list keeps "not written" apart
  // from "written as empty or 0", a difference several checks below depend on.
  auto value = [](const std::vector<std::pair<QString, QString>>& v, const char* name) -> QString {
    for (const auto& [f, t] : v)
      if (f == QLatin1String(name)) return t;
    return QStringLiteral("<absent>");
  };
  TFlatRateRun::TJournalInput in;
  // The trailing blank is deliberate input: the current layout drops it from DebKonto, the old one
  // keeps it.
  in.RechKonto = QStringLiteral("10000 ");
  in.Number = QStringLiteral("2100001");
  in.BookingDate = QStringLiteral("14.12.2026");
  in.VatRate = 19;
  struct {
    const char* Preis;
    const char* Vat;
    const char* Gross;
    const char* Rate;
  } cases[] = {{"0", "0", "0", "<absent>"}, {"100", "19", "119", "19"}, {"33,33", "6,33", "39,66", "19"}};
  for (const auto& c : cases) {
    in.Preis = QString::fromLatin1(c.Preis);
    // The second argument chooses the layout: false for the current one, true for the old one.
    // Prices go in and out as text with a decimal comma. For 33,33 the tax is 6,3327, rounded to
    // 6,33, and the gross is 39,66. A price of 0 leaves the rate out entirely.
    const auto v = TFlatRateRun::JournalValues(in, false);
    EXPECT_EQ(value(v, "MwstWert1"), QString::fromLatin1(c.Vat)) << c.Preis;
    EXPECT_EQ(value(v, "Gesamtpreis"), QString::fromLatin1(c.Gross)) << c.Preis;
    EXPECT_EQ(value(v, "MwStProzent1"), QString::fromLatin1(c.Rate)) << c.Preis;
  }
  const auto current = TFlatRateRun::JournalValues(in, false);
  // The current layout stores a date as one number, year * 65536 + month * 256 + day. For
  // 14.12.2026 that is 132775936 + 3072 + 14 = 132779022.
  EXPECT_EQ(value(current, "DruckDatum"), QStringLiteral("132779022"));
  EXPECT_EQ(value(current, "DatumKey"), QStringLiteral("132779022"));
  EXPECT_EQ(value(current, "AuftragsDat"), QStringLiteral("132779022"));
  EXPECT_EQ(value(current, "Drucknummer"), QStringLiteral("2100001"));
  EXPECT_EQ(value(current, "DebKonto"), QStringLiteral("10000"));
  const auto old = TFlatRateRun::JournalValues(in, true);
  // The old layout holds dates as text with a two-digit year, and the fields Drucknummer and
  // DB_Waehrung are not written for it.
  EXPECT_EQ(value(old, "DruckDatum"), QStringLiteral("14.12.26"));
  EXPECT_EQ(value(old, "AuftragsDat"), QStringLiteral("14.12.26"));
  EXPECT_EQ(value(old, "Drucknummer"), QStringLiteral("<absent>"));
  EXPECT_EQ(value(old, "DB_Waehrung"), QStringLiteral("<absent>"));
  EXPECT_EQ(value(old, "DebKonto"), QStringLiteral("10000 "));
  // Without a booking date the two date fields part ways: AuftragsDat is left out, DruckDatum is
  // written as 0.
  in.BookingDate.clear();
  const auto undated = TFlatRateRun::JournalValues(in, false);
  EXPECT_EQ(value(undated, "AuftragsDat"), QStringLiteral("<absent>"));
  EXPECT_EQ(value(undated, "DruckDatum"), QStringLiteral("0"));
}

// Follows one default entry through a whole run into the journal file: recipient and names come
// from the project, the amounts from the price of 100 at 19 %, user, revenue account and cost
// centre from the run's options.
TEST_F(FlatRateTest, TheBookedEntryHoldsTheInvoice) {
  Add(TEntry());
  ASSERT_EQ(PrintRun().Printed, 1);
  const auto journal = JournalEntries();
  ASSERT_EQ(journal.size(), 1u);
  const TJournalRecord& j = journal[0];
  EXPECT_EQ(j.DebKonto, QStringLiteral("10000"));
  EXPECT_EQ(j.DebName, QStringLiteral("Wohnbau Nord"));
  EXPECT_EQ(j.DebBranche, QStringLiteral("Verwaltung"));
  EXPECT_EQ(j.NrKey, QStringLiteral("2100001"));
  EXPECT_EQ(j.Drucknummer, QStringLiteral("2100001"));
  EXPECT_EQ(j.DruckDatum, 132779022);
  EXPECT_DOUBLE_EQ(j.Warenwert, 100);
  EXPECT_DOUBLE_EQ(j.MwstWert[0], 19);
  EXPECT_DOUBLE_EQ(j.Gesamtpreis, 119);
  EXPECT_EQ(j.U_Zchn, QStringLiteral("AB"));
  // The options hold these two as text; the journal record returns them as numbers.
  EXPECT_EQ(j.Erloeskonto, 8400);
  EXPECT_EQ(j.Kostenstelle, 12);
}

TEST_F(FlatRateTest, AnEntryOfTheNumberIsOverwrittenOnlyAfterYes) {
  // Another customer's entry of the number comes first in the key; this recipient's is found
  // behind it all the same.
  TVAccess& j = Journal();
  // Two entries share the number and differ in the account, 00001 sorting ahead of 10000. A search
  // that stopped at the first entry with the number would miss the one in conflict.
  for (const char* konto : {"00001", "10000"}) {
    j.ClearBuffer();
    j.SetFieldValue(QStringLiteral("DebKonto"), QLatin1String(konto));
    j.SetFieldValue(QStringLiteral("NrKey"), QStringLiteral("2100001"));
    j.SetFieldValue(QStringLiteral("Drucknummer"), QStringLiteral("2100001"));
    // A value other than 0, so that the later check can tell a replaced entry from an untouched
    // one.
    j.SetFieldValue(QStringLiteral("FMerk"), QStringLiteral("255"));
    ASSERT_EQ(j.Insert(), 0);
  }
  TEntry e;
  Add(e);
  e.Ver = QStringLiteral("2");
  e.Termin = QStringLiteral("02.12.2026");
  Add(e);

  // No: the first entry is neither printed nor booked (its number stays used); the next one is.
  FAnswer = mrNo;
  FRun.Options.OPSyska = false;
  TRunResult r = PrintRun();
  // The refused entry had already drawn 2100001, so the second entry is booked under 2100002.
  EXPECT_EQ(r.Numbers, QStringList{QStringLiteral("2100002")});
  EXPECT_TRUE(FMessages.contains(QStringLiteral("Beleg im Journal schon vorhanden!\rWollen Sie überschreiben?")));
  EXPECT_EQ(ContractField("1", "Termin"), QStringLiteral("01.12.2026"));
  EXPECT_EQ(PlanCount(), 1);
  // The two entries inserted above plus the one just booked as 2100002.
  EXPECT_EQ(JournalEntries().size(), 3u);

  // Yes: the entry is replaced, its booking flags start again, the open items are to be checked.
  SetCounter(QStringLiteral("2100000"));
  // With the counter set back, the entry left over draws 2100001 once more and meets the same
  // journal entry, this time with Yes as the answer.
  FAnswer = mrYes;
  FMessages.clear();
  r = PrintRun();
  EXPECT_EQ(r.Numbers, QStringList{QStringLiteral("2100001")});
  EXPECT_TRUE(FMessages.contains(QStringLiteral("Überprüfen Sie die Offenen Posten!")));
  const auto journal = JournalEntries();
  // Still three: the entry was replaced in place and none was added.
  ASSERT_EQ(journal.size(), 3u);
  for (const auto& entry : journal) {
    // The entry booked under 2100002 in the first run is not part of this check.
    if (entry.NrKey != QLatin1String("2100001")) continue;
    if (entry.DebKonto == QLatin1String("10000")) {
      EXPECT_EQ(entry.FMerk, 0);
      EXPECT_DOUBLE_EQ(entry.Gesamtpreis, 119);
    } else {
      EXPECT_EQ(entry.FMerk, 255);  // the other customer's entry stays
    }
  }
  EXPECT_EQ(PlanCount(), 0);
}

// ---- locks and two workstations ---------------------------------------------------------------

TEST_F(FlatRateTest, AnEntryHeldElsewhereIsSkippedAndNamed) {
  Add(TEntry());
  TEntry second;
  second.Ver = QStringLiteral("2");
  second.Termin = QStringLiteral("02.12.2026");
  Add(second);
  // Finds the plan entry with the earlier date and uses its position to lock exactly that record;
  // the second entry stays free.
  TVAccess& p = Plan();
  p.SetIndexNumber(0);
  ASSERT_EQ(p.GetFirst(), 0);
  TLockHolderProcess holder;
  // Another process takes the lock, as another workstation would.
  ASSERT_TRUE(holder.Start(TLockHolderProcess::RecordLock(FData, QStringLiteral("WN_WPL"), FData + "KZ_WPL_1.DAT",
                                                          p.Position())));
  const TRunResult r = PrintRun();
  // The held entry used up no number, so the second entry gets the first one.
  EXPECT_EQ(r.Numbers, QStringList{QStringLiteral("2100001")});
  // The run goes on past a held entry and collects its key here for the message at the end.
  EXPECT_EQ(FRun.Held(), QStringList{QStringLiteral("1.1.1.1")});
  EXPECT_EQ(ContractField("1", "Termin"), QStringLiteral("01.12.2026"));
  EXPECT_EQ(ContractField("2", "Termin"), QStringLiteral("01.06.2027"));
  EXPECT_TRUE(TFlatRateRun::HeldText(FRun.Held()).startsWith(
      QStringLiteral("Diese Einträge werden an einem anderen Arbeitsplatz bearbeitet und wurden nicht berechnet:")));
}

// Two child processes invoice the same range at once and report number and key of each invoice
// through a pipe. The parent then checks that the thirty entries were shared out without loss or
// repetition.
TEST_F(FlatRateTest, TwoWorkstationsInvoiceEachEntryOnceUnderDistinctNumbers) {
  constexpr int kEntries = 30;
  for (int i = 1; i <= kEntries; ++i) {
    TEntry e;
    // Nine contracts to a device: entry 9 is contract 9 of device 1, entry 10 is contract 1 of
    // device 2, and entry 30 is contract 3 of device 4.
    e.Anl = QString::number((i - 1) / 9 + 1);
    e.Ver = QString::number((i - 1) % 9 + 1);
    // The days run from 01 to 28 and then repeat, so they stay within December; entries 1 and 29
    // both fall on 02.12.
    e.Termin = QStringLiteral("%1.12.2026").arg(i % 28 + 1, 2, 10, QLatin1Char('0'));
    Add(e);
  }
  int pipes[2][2];
  pid_t pids[2];
  for (int p = 0; p < 2; ++p) {
    ASSERT_EQ(pipe(pipes[p]), 0);
    pids[p] = fork();
    ASSERT_GE(pids[p], 0);
    if (pids[p] == 0) {
      close(pipes[p][0]);
      // A hook inherited from the parent would act only on the child's copy of memory. Messages
      // therefore go to stderr, and questions are answered with Yes.
      Messages::SetHook([](const TMessageRecord& m) {
        fprintf(stderr, "child: %s\n", m.Text.toUtf8().constData());
        return int(mrYes);
      });
      // The child opens its tables and company parameters anew after the fork, since handles taken
      // over from the parent would share their file positions with it.
      TForm_Controll fc;
      FormControll = &fc;
      TGetFir_Para para(std::make_shared<TVAccessCompanyStore>(fc));
      para.FormCreate();
      para.SetLockRetry(2000, 1);
      GetFir_Para = &para;
      std::vector<std::unique_ptr<TVAccess>> win;
      // Same order as in SetUp, for the same assignment of indexes below.
      for (int n : {80, 75, 76, 77, 78}) {
        win.push_back(std::make_unique<TVAccess>());
        // _exit leaves at once, without destructors, exit handlers or the rest of the test, which
        // belong to the parent. The code tells the parent what failed: 2 for a table that did not
        // open, 3 for a booking.
        if (!fc.OpenTable(n, win.back().get())) _exit(2);
      }
      TFlatRateRun run;
      run.Plan = win[0].get();
      run.Project = win[1].get();
      run.Site = win[2].get();
      run.Device = win[3].get();
      run.Contract = win[4].get();
      run.Selection = FRun.Selection;
      run.Options = FRun.Options;
      // Longer than the fixture's 50, because here the two processes really do wait for each
      // other.
      run.RetryMs = 2000;
      QByteArray out;
      // Several passes: an entry the other held is taken up again while it is still there.
      for (int pass = 0; pass < 3; ++pass) {
        run.Start();
        while (run.NextPlanEntry()) {
          // Whatever is not Ready is passed over, Stop included; a later pass may take the entry
          // up again.
          if (run.PrepareInvoice(false) != TFlatRateRun::TStep::Ready) continue;
          // Taken before Commit, which removes the plan entry the key describes.
          const QString key = run.CurrentKey();
          if (!run.Commit()) _exit(3);
          out += (run.Number() + QLatin1Char(' ') + key).toLatin1() + '\n';
        }
      }
      (void)!write(pipes[p][1], out.constData(), size_t(out.size()));
      close(pipes[p][1]);
      _exit(0);
    }
    // Closed before the next fork, so the second child does not inherit it. While any process
    // still held this end open, the read loop below would not see the end of the data.
    close(pipes[p][1]);
  }
  QList<QByteArray> lines;
  for (int p = 0; p < 2; ++p) {
    QByteArray out;
    char buf[4096];
    ssize_t r;
    while ((r = read(pipes[p][0], buf, sizeof buf)) > 0) out.append(buf, r);
    close(pipes[p][0]);
    int status = 0;
    // Waited for only after the pipe has been read to its end; a child blocked on a full pipe
    // would otherwise never exit.
    waitpid(pids[p], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // The text ends with a line break, so the split yields an empty last part, which is dropped.
    for (const QByteArray& l : out.split('\n'))
      if (!l.isEmpty()) lines << l;
  }
  // The three counts belong together: thirty lines mean thirty invoices, thirty keys that no entry
  // was invoiced twice, thirty numbers that no number was shared.
  QSet<QByteArray> numbers, keys;
  for (const QByteArray& l : lines) {
    numbers.insert(l.split(' ').value(0));
    keys.insert(l.split(' ').value(1));
  }
  EXPECT_EQ(lines.size(), kEntries);
  EXPECT_EQ(numbers.size(), kEntries);
  EXPECT_EQ(keys.size(), kEntries);
  EXPECT_EQ(PlanCount(), 0);
  const auto journal = JournalEntries();
  EXPECT_EQ(int(journal.size()), kEntries);
  QSet<QString> booked;
  for (const auto& j : journal) booked.insert(j.NrKey);
  EXPECT_EQ(booked.size(), kEntries);
  // Every contract moved on exactly once.
  for (int i = 1; i <= kEntries; ++i)
    EXPECT_EQ(ContractField(QString::number((i - 1) % 9 + 1), "Termin", QString::number((i - 1) / 9 + 1)),
              QStringLiteral("01.06.2027"));
}

// ---- preview ----------------------------------------------------------------------------------

TEST_F(FlatRateTest, APreviewShowsAdvancedDatesAndWritesNothing) {
  Add(TEntry());
  TEntry bad;
  bad.Ver = QStringLiteral("2");
  bad.Termin = QStringLiteral("02.12.2026");
  // One month after 31.01.2027 would be 31.02.2027, which does not exist. A print run stops at
  // such a contract; a preview shows it with its old date and lists it in Missing.
  bad.VerTermin = QStringLiteral("31.01.2027");
  bad.Intervall = 1;
  Add(bad);
  FRun.Start();
  QStringList shown;
  while (FRun.NextPlanEntry()) {
    ASSERT_EQ(FRun.PrepareInvoice(true), TFlatRateRun::TStep::Ready);
    // Read from the run's own tables, whose buffers carry the preview text and the advanced date.
    // The checks after the loop read the files, where neither has arrived.
    shown << FRun.Plan->FieldValue(QStringLiteral("Rechnungnr")).trimmed() + " " +
                 FRun.Contract->FieldValue(QStringLiteral("Termin")).trimmed();
  }
  EXPECT_EQ(shown, (QStringList{QStringLiteral("(Vorschau) 01.06.2027"), QStringLiteral("(Vorschau) 31.01.2027")}));
  EXPECT_EQ(FRun.Missing(), QStringList{QStringLiteral("1.1.1.2")});
  EXPECT_EQ(TFlatRateRun::MissingText(FRun.Missing()),
            QStringLiteral("Bei diesen Verträgen existiert der nächste Termin nicht: 1.1.1.2"));
  EXPECT_EQ(Counter(), QStringLiteral("2100000"));
  EXPECT_EQ(ContractField("1", "Termin"), QStringLiteral("01.12.2026"));
  EXPECT_EQ(PlanCount(), 2);
  EXPECT_TRUE(JournalEntries().empty());
}

}  // namespace

// ---- the window ---------------------------------------------------------------------------------

namespace {

// Adds what the print window needs to the fixture above: a fake printer, a small report form on
// disk, and a preview that collects pages instead of opening a window.
class FlatRateWindowTest : public FlatRateTest {
 protected:
  void SetUp() override {
    FlatRateTest::SetUp();
    btrv::DM_Btrieve = &FModule;
    RegisterPrintFormClasses();
    Printers = TFakePrinterBackend::Install();
    Printers->AddStandardPrinters();
    Printers->SetDefault(QStringLiteral("Laser"));
    TPrinters::RefreshPrinters();
    // Stands in for the preview window. The pages have to be generated before the page store is
    // copied to Pages. The function captures the fixture, so TearDown must remove it.
    report::TQuickRep::SetPreviewFactory([this](report::TQuickRep* r, report::TQRPrinter* p, const report::TPreviewOptions&) {
      ++Previews;
      p->GeneratePages();
      Pages = r->PageStore();
    });
    // The header band prints the plan's Rechnungnr and the detail band the contract's Termin, the
    // two values a preview changes in its buffers. That makes them visible to Texts.
    const QString bands =
        QStringLiteral("  object H: TQRBand\n   Height = 40\n   BandType = rbPageHeader\n   Hint = 'PageHeader'\n"
                       "   object N: TZRDBLabel\n    Left = 10\n    Top = 2\n    Width = 200\n    Height = 17\n"
                       "    VAFieldName = 'Rechnungnr'\n    BaseName = 'Wartungsplanung'\n    VarName = 'Rechnungnr'\n   end\n  end\n"
                       "  object P: TQRBand\n   Height = 30\n   BandType = rbDetail\n   Hint = 'Position'\n"
                       "   object T: TZRDBLabel\n    Left = 10\n    Top = 2\n    Width = 200\n    Height = 17\n"
                       "    VAFieldName = 'Termin'\n    BaseName = 'Verträge'\n    VarName = 'Termin'\n   end\n  end\n");
    const QString text =
        QStringLiteral("object F: TZRHostForm\n object R: TZRQuickRep\n  Options = [FirstPageHeader]\n%1 end\nend\n").arg(bands);
    QByteArray bytes;
    QString error;
    // Turns the readable form into the bytes of a form file, which is then written to the forms
    // folder.
    ASSERT_TRUE(report::TFormText::FromText(text, &bytes, &error)) << error.toStdString();
    QFile f(FForms + QStringLiteral("WR_P_Test.WRL"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // Undoes the global settings in which the fixture is registered before the base class takes down
  // what they refer to.
  void TearDown() override {
    report::TQuickRep::SetPreviewFactory({});
    TPrinters::SetBackend(nullptr);
    btrv::DM_Btrieve = nullptr;
    FlatRateTest::TearDown();
  }
  // Clicks the button that belongs to the action in the tool bar, so the test takes the user's way
  // instead of triggering the action directly.
  static void Click(TWartPrintFrame* f, QAction* a) { QTest::mouseClick(f->ToolBar()->widgetForAction(a), Qt::LeftButton); }
  // The texts of the collected pages in page order, trimmed and without blanks. They stem from the
  // latest preview, since only the preview function fills Pages.
  QStringList Texts() const {
    QStringList out;
    for (int i = 0; i < Pages.PageCount(); ++i)
      for (const report::TPageItem& item : Pages.Page(i).Items)
        if (!item.Text.trimmed().isEmpty()) out << item.Text.trimmed();
    return out;
  }

  TFakePrinterBackend* Printers = nullptr;
  int Previews = 0;
  report::TPageStore Pages;
};

TEST_F(FlatRateWindowTest, TheWindowPreviewsWithoutWritingAndPrintsBookingEachInvoice) {
  // The window proposes the first of the current month up to today. An entry dated the first lies
  // in that range on any day the test runs.
  const QDate today = QDate::currentDate();
  TEntry e;
  e.Termin = ZRDate::Format(QDate(today.year(), today.month(), 1));
  e.VerTermin = e.Termin;
  Add(e);
  TWartRecDruck w;
  w.SetPrintKind(QLatin1Char('P'));
  w.show();
  // Visibility checks and mouse clicks need a window that is really on the screen.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  TWartPrintFrame* f = w.Frame();
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Wartungsdruck"));
  EXPECT_EQ(f->TextButton()->text(), QStringLiteral("Vortext"));
  EXPECT_EQ(f->TextButton()->toolTip(), QStringLiteral("Vortext suchen"));
  EXPECT_TRUE(f->Anschreiben()->text().isEmpty());
  EXPECT_FALSE(w.VCBStatus()->isEnabled());
  EXPECT_EQ(w.VCBStatus()->currentText(), QStringLiteral("0 = Pauschal"));
  EXPECT_EQ(w.DE_vonWart()->GetEditText(), ZRDate::Format(QDate(today.year(), today.month(), 1)));
  EXPECT_EQ(w.DE_bisWart()->GetEditText(), ZRDate::Format(today));
  // "löschen" is there exactly while "verbuchen" is ticked.
  EXPECT_TRUE(w.CBloesch()->isVisible());
  // The click is aimed at the box at the left edge, because a wide check box need not react to a
  // click in its middle.
  QTest::mouseClick(w.VerbuchBox(), Qt::LeftButton, {}, QPoint(6, w.VerbuchBox()->height() / 2));
  EXPECT_FALSE(w.VerbuchBox()->isChecked());
  EXPECT_FALSE(w.CBloesch()->isVisible());
  QTest::mouseClick(w.VerbuchBox(), Qt::LeftButton, {}, QPoint(6, w.VerbuchBox()->height() / 2));
  EXPECT_TRUE(w.CBloesch()->isVisible());

  // Preview first, print second, on the same entry: the print can only book it if the preview left
  // it untouched.
  Click(f, f->PreviewAction());
  ASSERT_EQ(Previews, 1);
  EXPECT_TRUE(Texts().contains(QStringLiteral("(Vorschau)"))) << Texts().join('|').toStdString();
  // The default interval of six months. The first of a month exists in every month, so the
  // expected date is always valid.
  EXPECT_TRUE(Texts().contains(ZRDate::Format(QDate(today.year(), today.month(), 1).addMonths(6))));
  EXPECT_EQ(Counter(), QStringLiteral("2100000"));
  EXPECT_EQ(PlanCount(), 1);

  Click(f, f->PrintAction());
  EXPECT_EQ(Counter(), QStringLiteral("2100001"));
  EXPECT_EQ(PlanCount(), 0);
  ASSERT_EQ(JournalEntries().size(), 1u);
  EXPECT_EQ(JournalEntries()[0].NrKey, QStringLiteral("2100001"));
  EXPECT_EQ(ContractField("1", "Termin"), ZRDate::Format(QDate(today.year(), today.month(), 1).addMonths(6)));
}

// The ranges' double-click: the technician fields search the staff, the recipient fields the
// customers; a picked account number goes into the field clicked, nothing picked leaves it.
TEST_F(FlatRateWindowTest, ARangeFieldsDoubleClickSearchesStaffOrCustomers) {
  TWartRecDruck w;
  w.SetPrintKind(QLatin1Char('P'));
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  QString kinds;
  QString pick = QStringLiteral("10042");
  // Answers in place of the search dialog and notes which kind of search each field asks for. It
  // refers to local variables, so it is taken out again at the end of the test.
  SetSearchDialogHook([&](QWidget*, TSearchDialogCall& call) {
    kinds += call.SuchKZ;
    call.ResultNumber = pick;
    call.ResultKey = pick.isEmpty() ? QString() : QStringLiteral("KEY");
    return call.Taken();
  });
  // The order of the fields gives the expected "PPDD": two staff searches, then two customer
  // searches.
  for (QLineEdit* e : {w.MonteurVon(), w.MonteurBis(), w.KundeVon(), w.KundeBis()}) {
    ASSERT_TRUE(e->isVisible() && e->isEnabled()) << e->objectName().toStdString();
    QTest::mouseDClick(e, Qt::LeftButton);
    EXPECT_EQ(e->text(), QStringLiteral("10042")) << e->objectName().toStdString();
  }
  EXPECT_EQ(kinds, QStringLiteral("PPDD"));
  // The hook holds a reference to this variable, so clearing it changes the answer of the hook
  // already installed.
  pick.clear();
  QTest::mouseDClick(w.KundeBis(), Qt::LeftButton);
  EXPECT_EQ(w.KundeBis()->text(), QStringLiteral("10042")) << "nothing picked: the field stays";
  SetSearchDialogHook({});
}

// The invoice's amounts on the "Position" band are the journal's: net, the company's first
// rate, VAT to the cent and gross; a flat rate of 0 shows no rate. A label the form binds to
// a field keeps the field's value.
TEST_F(FlatRateWindowTest, ThePositionShowsTheAmountsTheJournalBooks) {
  const QDate today = QDate::currentDate();
  const QString first = ZRDate::Format(QDate(today.year(), today.month(), 1));
  TEntry e;
  e.Termin = e.VerTermin = first;
  e.Preis = QStringLiteral("123,45");
  Add(e);
  TEntry free = e;
  free.Ver = QStringLiteral("2");
  // Same date and device as the first entry but free of charge, to show the line without a rate.
  free.Preis = QStringLiteral("0");
  Add(free);
  // Builds the form text of one label. The first two arg calls fill %1 and %2; the last fills %3,
  // %4 and %5 with variable, table and field, whatever their order in the text. Without a field
  // name the variable's name serves as the field.
  auto label = [](const char* name, const char* var, int left, const char* base, const char* field = nullptr) {
    return QStringLiteral("   object %1: TZRDBLabel\n    Left = %2\n    Top = 2\n    Width = 60\n    Height = 17\n"
                          "    VarName = '%3'\n    VAFieldName = '%5'\n    BaseName = '%4'\n   end\n")
        .arg(QLatin1String(name)).arg(left).arg(QLatin1String(var), QString::fromUtf8(base), QLatin1String(field ? field : var));
  };
  // Label E has the variable name Gesamtpreis but is bound to the contract's Preis, so it must
  // print 123,45 and not the gross amount of 146,91.
  const QString text = QStringLiteral("object F: TZRHostForm\n object R: TZRQuickRep\n"
                                      "  object P: TQRBand\n   Height = 30\n   BandType = rbDetail\n   Hint = 'Position'\n") +
                       label("A", "Warenwert", 0, "") + label("B", "MwStProzent1", 70, "") + label("C", "MwstWert1", 140, "") +
                       label("D", "Gesamtpreis", 210, "") + label("E", "Gesamtpreis", 280, "Verträge", "Preis") +
                       label("G", "Termin", 350, "Verträge") + QStringLiteral("  end\n end\nend\n");
  QByteArray bytes;
  QString error;
  ASSERT_TRUE(report::TFormText::FromText(text, &bytes, &error)) << error.toStdString();
  QFile f(FForms + QStringLiteral("WR_P_Test.WRL"));
  // Replaces the form written by SetUp under the same name.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
  // The file object lives until the end of the test, so it is closed here to have the form on disk
  // before the window reads it.
  f.close();
  // The rate is global; it is set back to 0 after the preview so that no later test calculates
  // with it.
  BTRVI::MwStSaetze[1] = 19;
  TWartRecDruck w;
  w.SetPrintKind(QLatin1Char('P'));
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  Click(w.Frame(), w.Frame()->PreviewAction());
  ASSERT_EQ(Previews, 1);
  BTRVI::MwStSaetze[1] = 0;
  QStringList lines;
  // One text per page, its items joined by bars. Blank items are kept, unlike in Texts, because a
  // missing rate has to show as an empty place.
  for (int i = 0; i < Pages.PageCount(); ++i) {
    QStringList row;
    for (const report::TPageItem& item : Pages.Page(i).Items) row << item.Text.trimmed();
    lines << row.join(QLatin1Char('|'));
  }
  // 19 % of 123,45 is 23,4555: 23,46, gross 146,91; the label bound to the contract's price
  // prints the price.
  const QString moved = ZRDate::Format(QDate(today.year(), today.month(), 1).addMonths(6));
  ASSERT_EQ(lines.size(), 1);
  EXPECT_TRUE(lines[0].contains(QStringLiteral("123,45|19 %|23,46|146,91|123,45|")) && lines[0].contains(moved)) << lines[0].toStdString();
  // The calculated amounts appear as 0,00 with nothing between the bars where the rate would be,
  // while the bound label prints the price field as it stands, a plain 0.
  EXPECT_TRUE(lines[0].contains(QStringLiteral("0,00||0,00|0,00|0|"))) << lines[0].toStdString();
}

}  // namespace
