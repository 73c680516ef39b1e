// The sales statistics of a print run: what is collected per article, which kinds are written,
// the date and head values of the records, the write after the output in one transaction, and
// the limit of 1000 articles.
#include <QDate>

#include <functional>
#include <map>
#include <vector>

#include "DateTimeUtil.h"
#include "DocPrintRoot.h"
#include "LongTextStore.h"
#include "SalesStatistics.h"
#include "../../masterdata/tests/LockHolderProcess.h"

namespace {

// Runs TDocStatistics against real tables. A test starts a run with Reset, feeds positions through
// CollectStatistics, and has WriteNow, or the write queued by WriteStatistics, store them for the
// head that SetUp put into table 17. Records() then reads table 54 back, HeadStatistik() reads the
// head's mark, and Shown holds the messages raised on the way. The BTRVI switches are global, so a
// test that needs another kind written sets its switch before the write. Two tests let a second
// process hold table 54 and therefore close this process's files before they start it.
struct TStaRecord {
  QString Konto, DebKonto, Datum, KommNr, Art, Bez1;
  int TRNummer = 0;
  double Menge = 0, EP = 0;
};

class TSalesStatisticsTest : public TDocPrintRoot {
 protected:
  // Turns on the material switch and gives the head an invoice date. The date goes in as the
  // number from EncodeDate and is expected back in the records as 14.03.2026.
  void SetUp() override {
    TDocPrintRoot::SetUp();
    BTRVI::StatMAT = true;
    Head = Open(17);
    HeadPos = InsertHead(*Head, QStringLiteral("4711"), QStringLiteral("10001"));
    Put(*Head, "RechDate", QString::number(DateTimeUtil::EncodeDate(2026, 3, 14)));
    ASSERT_EQ(Head->Update(), 0);
  }
  void TearDown() override {
    // Head is a member and would otherwise stay open until the fixture's destructor, after the
    // base teardown has run.
    Head.reset();
    TDocPrintRoot::TearDown();
  }
  // The text is built from the account, so account 1000 gives "Rohr 1000". The price goes into
  // Preis1 and comes back as EP of the written record, 2.5 unless a test passes another.
  static TStatPosition Position(const char* kennung, const char* konto, double price = 2.5) {
    TStatPosition p;
    p.Kennung = QLatin1String(kennung);
    p.PosKonto = QLatin1String(konto);
    p.PosBez1 = QStringLiteral("Rohr ") + p.PosKonto;
    p.Preis1 = price;
    return p;
  }
  // A line source over fixed lines.
  static TPrintBOMLineSource Lines(std::vector<TPrintBOMLine> lines) {
    return [lines, at = size_t(0)](bool first, TPrintBOMLine& line) mutable {
      if (first) at = 0;
      if (at >= lines.size()) return false;
      line = lines[at++];
      return true;
    };
  }
  // Reads the record at HeadPos again before taking its values, so they come from the stored
  // record and not from the last buffer. A freshly reopened Head also needs this, as it stands on
  // no record yet.
  TStatHead HeadValues(const QString& docType = QStringLiteral("Rechnung")) {
    Head->SetPosition(HeadPos);
    EXPECT_EQ(Head->GetDirect(), 0);
    return TStatHead::FromRecord(*Head, docType);
  }
  // Walks the table through a handle of its own until a status other than 0, so an empty table
  // gives an empty vector. The braces fill TStaRecord by position: its members and this list have
  // to keep the same order.
  std::vector<TStaRecord> Records() {
    auto sta = Open(54);
    std::vector<TStaRecord> result;
    for (int s = sta->GetFirst(); s == 0; s = sta->GetNext())
      result.push_back({Text(*sta, "Konto"), Text(*sta, "DebKonto"), Text(*sta, "Datum"), Text(*sta, "KommNr"),
                        Text(*sta, "Art"), Text(*sta, "Bez1"), Text(*sta, "TRNummer").toInt(), Number(*sta, "Menge"),
                        Number(*sta, "EP")});
    return result;
  }
  // A separate handle makes this the stored mark, independent of what the buffer of Head holds.
  // The mark is compared as text, "True" or "False".
  QString HeadStatistik() {
    auto h = Open(17);
    h->SetPosition(HeadPos);
    EXPECT_EQ(h->GetDirect(), 0);
    return Text(*h, "Statistik");
  }

  std::unique_ptr<TVAccess> Head;
  // Record position from the insert; it finds the head through any handle on table 17, as
  // HeadStatistik() does.
  int32_t HeadPos = 0;
};

TEST_F(TSalesStatisticsTest, CollectsPerKindAndArticleAndWritesTheSwitchedKinds) {
  struct TCase {
    const char* name;
    // Value for BTRVI::StatLEI in this case; the material switch stays on from SetUp.
    bool statLei;
    std::function<void(TDocStatistics&)> collect;
    std::map<QString, double> expected;  // kind + account -> Menge of the record
  };
  const TCase cases[] = {
      {"same article twice sums", false,
       [](TDocStatistics& s) {
         s.CollectStatistics(Position("M", "1000"), 3);
         s.CollectStatistics(Position("M", "1000"), 2);
       },
       {{"M1000", 5}}},
      {"service off, its material lines on", false,
       [](TDocStatistics& s) {
         // A line's quantity is per unit of its position: 2 for each of 3 gives the 6 expected for
         // M2000. The second line has no account and is dropped, and S500 itself is not written
         // while its switch is off.
         TPrintBOMLine m{QStringLiteral("M"), QStringLiteral("2000"), QStringLiteral("Muffe"), {}, 2, 0, 1.25};
         TPrintBOMLine noAccount{QStringLiteral("M"), QString(), {}, {}, 4, 0, 0};
         s.CollectStatistics(Position("S", "500"), 3, Lines({m, noAccount}));
       },
       {{"M2000", 6}}},
      {"service on writes both", true,
       [](TDocStatistics& s) {
         TPrintBOMLine m{QStringLiteral("M"), QStringLiteral("2000"), QStringLiteral("Muffe"), {}, 2, 0, 1.25};
         s.CollectStatistics(Position("S", "500"), 3, Lines({m}));
       },
       {{"S500", 3}, {"M2000", 6}}},
      {"text positions and empty accounts are skipped", true,
       [](TDocStatistics& s) {
         s.CollectStatistics(Position("T", "1000"), 3);
         s.CollectStatistics(Position("M", ""), 3);
         s.CollectStatistics(Position("L", "77"), 1);  // wage switch off: collected, not written
       },
       {}},
      {"material lines only for S and X", true,
       [](TDocStatistics& s) {
         // The lines of the M position are ignored. Were they counted, M2000 would be 2 * 1 + 2 *
         // 2 = 6 instead of the 4 that come from the X position alone. X9 gives no record of its
         // own.
         TPrintBOMLine m{QStringLiteral("M"), QStringLiteral("2000"), {}, {}, 2, 0, 0};
         s.CollectStatistics(Position("M", "1000"), 1, Lines({m}));
         s.CollectStatistics(Position("X", "9"), 2, Lines({m}));
       },
       {{"M1000", 1}, {"M2000", 4}}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto sta = Open(54);
    // The cases share one table, so it is emptied first. GetFirst is asked again after each delete
    // because the record the handle stood on is gone.
    for (int s = sta->GetFirst(); s == 0; s = sta->GetFirst()) ASSERT_EQ(sta->Delete(), 0);
    BTRVI::StatLEI = c.statLei;
    TDocStatistics stats;
    // The second argument comes back as TRNummer of each record.
    stats.Reset(true, 2);
    c.collect(stats);
    // Starts at -1 so that the case without records proves the count was set to 0 and not just
    // left alone.
    int written = -1;
    EXPECT_EQ(stats.WriteNow(HeadValues(), &written), 0);
    std::map<QString, double> got;
    for (const TStaRecord& r : Records()) {
      // Two records of one article would fall on the same key here; comparing written with the
      // expected size still shows the extra one.
      got[r.Art + r.Konto] = r.Menge;
      EXPECT_EQ(r.DebKonto, QStringLiteral("10001"));
      EXPECT_EQ(r.KommNr, QStringLiteral("4711"));
      EXPECT_EQ(r.Datum, QStringLiteral("14.03.2026"));
      EXPECT_EQ(r.TRNummer, 2);
    }
    EXPECT_EQ(got, c.expected);
    EXPECT_EQ(written, int(c.expected.size()));
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();
  }
}

TEST_F(TSalesStatisticsTest, EntryCarriesTextsAndPricesAndTheMaterialEntriesAreListed) {
  TDocStatistics stats;
  stats.Reset(true, 0);
  TStatPosition p = Position("M", "1000", 12.5);
  p.PosBez2 = QStringLiteral("DN 20");
  p.Netto21 = 37.5;
  stats.CollectStatistics(p, 3);
  // The trailing blank of the kind has to be trimmed for Entries('M') to find the line. Its
  // quantity is multiplied, 2 * 2 = 4, while net 4.5 and price 1.75 are taken over unchanged.
  TPrintBOMLine line{QStringLiteral("M "), QStringLiteral("2000"), QStringLiteral("Muffe"), QStringLiteral("1/2"), 2, 4.5, 1.75};
  stats.CollectStatistics(Position("S", "500"), 2, Lines({line}));
  // M1000, S500 and M2000: Count covers the kinds together, Entries picks one of them in the order
  // of collection.
  ASSERT_EQ(stats.Count(), 3);
  const StatEntry& e = stats.Entry(0);
  EXPECT_EQ(e.Text2, QStringLiteral("DN 20"));
  EXPECT_DOUBLE_EQ(e.Price, 12.5);
  EXPECT_DOUBLE_EQ(e.Net, 37.5);
  const auto material = stats.Entries(QLatin1Char('M'));
  ASSERT_EQ(material.size(), 2u);
  EXPECT_EQ(material[1]->Account, QStringLiteral("2000"));
  EXPECT_EQ(material[1]->Kind, QLatin1Char('M'));  // Art1 trimmed
  EXPECT_DOUBLE_EQ(material[1]->Quantity, 4);
  EXPECT_DOUBLE_EQ(material[1]->Price, 1.75);
  EXPECT_DOUBLE_EQ(material[1]->Net, 4.5);
  EXPECT_EQ(material[1]->Text2, QStringLiteral("1/2"));

  // A new run starts empty; an inactive one (a preview) collects nothing.
  stats.Reset(false, 0);
  stats.CollectStatistics(Position("M", "1000"), 3);
  EXPECT_EQ(stats.Count(), 0);
  EXPECT_TRUE(stats.Entries(QLatin1Char('M')).empty());
}

TEST_F(TSalesStatisticsTest, DocumentTypesAndTheirDates) {
  struct TCase {
    const char* type;
    bool books;
  } cases[] = {{"Rechnung", true}, {"Gutschrift", true}, {"SchlussRech", true}, {"TeilRechnung", true},
               {"AbschlRech", false}, {"Angebot", false}, {"Lieferschein", false}};
  // StatMAT is on from SetUp, so here the document type alone decides. The check after the loop
  // keeps a booking type and takes the switch away.
  for (const auto& c : cases) EXPECT_EQ(TDocStatistics::BooksStatistics(QLatin1String(c.type)), c.books) << c.type;
  BTRVI::StatMAT = false;
  EXPECT_FALSE(TDocStatistics::BooksStatistics(QStringLiteral("Rechnung")));  // no switch on

  // A credit note has no invoice date: its own date goes into the records.
  BTRVI::StatMAT = true;
  Put(*Head, "RechDate", QString());
  Put(*Head, "GutschrDate", QString::number(DateTimeUtil::EncodeDate(2026, 5, 2)));
  // Has to be stored before HeadValues, which reads the record again and would otherwise bring
  // back the old dates.
  ASSERT_EQ(Head->Update(), 0);
  TDocStatistics stats;
  stats.Reset(true, 0);
  stats.CollectStatistics(Position("M", "1000"), 1);
  ASSERT_EQ(stats.WriteNow(HeadValues(QStringLiteral("Gutschrift"))), 0);
  auto records = Records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Datum, QStringLiteral("02.05.2026"));
  EXPECT_DOUBLE_EQ(records[0].EP, 2.5);
  EXPECT_EQ(records[0].Bez1, QStringLiteral("Rohr 1000"));
}

TEST_F(TSalesStatisticsTest, WritesOnlyAfterTheOutputAndMarksTheHeadOnCommit) {
  TDocStatistics stats;
  stats.Reset(true, 0);
  stats.CollectStatistics(Position("M", "1000"), 3);
  std::vector<std::function<void()>> queued;
  // WriteStatistics hands its write to the callback instead of running it. The head values passed
  // here are a temporary that is gone after this statement, so the queued write must hold its own
  // copy.
  stats.WriteStatistics(HeadValues(), [&](std::function<void()> write) { queued.push_back(std::move(write)); });
  ASSERT_EQ(queued.size(), 1u);
  // Output refused: the queued write never runs.
  EXPECT_TRUE(Records().empty());
  EXPECT_EQ(HeadStatistik(), QStringLiteral("False"));
  // Output done.
  queued[0]();
  EXPECT_EQ(Records().size(), 1u);
  EXPECT_EQ(HeadStatistik(), QStringLiteral("True"));
  EXPECT_TRUE(Shown.isEmpty());
}

TEST_F(TSalesStatisticsTest, AFailedWriteRollsBackAndSaysSo) {
  // Another workstation is inside a transaction on the statistics file.
  QString location, ddf, table;
  {
    auto sta = Open(54);
    location = sta->Location();
    ddf = sta->DdfPath();
    table = sta->TableName();
  }
  // Closes this process's files before the holder starts. Assigning a new TForm_Controll destroys
  // the old one, so the plain pointer FormControll has to be set again right after it.
  Head.reset();
  FFc = std::make_unique<TForm_Controll>();
  FormControll = FFc.get();
  TLockHolderProcess holder;
  ASSERT_TRUE(holder.Start([&]() -> std::shared_ptr<void> {
    auto a = std::make_shared<TVAccess>();
    a->SetTableName(table);
    a->SetDdfPath(ddf);
    a->SetLocation(location);
    if (a->Open() != 0 || TLongTextStore::BeginTransaction() != 0) return nullptr;
    a->ClearBuffer();
    a->SetFieldValue(QStringLiteral("Konto"), QStringLiteral("1"));
    // The insert stays uncommitted, which keeps the file locked for the write under test. The
    // returned handle is what the holder keeps open; nullptr reports that the setup failed.
    return a->Insert() == 0 ? a : nullptr;
  }));
  Head = Open(17);
  TDocStatistics stats;
  stats.Reset(true, 0);
  stats.CollectStatistics(Position("M", "1000"), 3);
  // Two articles, yet one message and a count of 0 are expected: the failure is reported for the
  // whole run, not per article.
  stats.CollectStatistics(Position("M", "1001"), 3);
  int written = -1;
  const int status = stats.WriteNow(HeadValues(), &written);
  EXPECT_NE(status, 0);
  EXPECT_EQ(written, 0);
  ASSERT_EQ(Shown.size(), 1);
  EXPECT_TRUE(Shown[0].startsWith(QStringLiteral("Die Umsatzstatistik konnte nicht verbucht werden (Status %1).").arg(status)))
      << Shown[0].toStdString();
  EXPECT_EQ(HeadStatistik(), QStringLiteral("False"));
  holder.Release();  // its transaction ends with it, unfinished
  EXPECT_TRUE(Records().empty());
  // The failed write must have closed its own transaction; one left open would enclose whatever
  // this process writes next.
  EXPECT_EQ(TLongTextStore::TransactionDepth(), 0);
}

TEST_F(TSalesStatisticsTest, AHeadThatCannotBeMarkedIsSaidApartFromTheBookedRecords) {
  TDocStatistics stats;
  stats.Reset(true, 0);
  stats.CollectStatistics(Position("M", "1000"), 3);
  TStatHead head = HeadValues();
  // The other head values stay valid, so the records can be written and only the mark fails. A
  // status other than 0 therefore does not mean that nothing was booked; the message tells the two
  // outcomes apart.
  head.HeadPosition = HeadPos + 999;  // the head is gone
  const int status = stats.WriteNow(head);
  EXPECT_NE(status, 0);
  EXPECT_EQ(Records().size(), 1u);
  ASSERT_EQ(Shown.size(), 1);
  EXPECT_TRUE(Shown[0].startsWith(
      QStringLiteral("Die Umsatzstatistik wurde verbucht, konnte aber im Dokument nicht vermerkt werden (Status %1).").arg(status)))
      << Shown[0].toStdString();
  EXPECT_EQ(HeadStatistik(), QStringLiteral("False"));
}

TEST_F(TSalesStatisticsTest, AFileHeldExclusivelyElsewhereBooksNothing) {
  // The file exists, and no file of this process is open while the holder forks.
  QString location, ddf, table;
  {
    auto sta = Open(54);
    location = sta->Location();
    ddf = sta->DdfPath();
    table = sta->TableName();
  }
  Head.reset();
  FFc = std::make_unique<TForm_Controll>();
  FormControll = FFc.get();
  TLockHolderProcess holder;
  ASSERT_TRUE(holder.Start([&]() -> std::shared_ptr<void> {
    auto a = std::make_shared<TVAccess>();
    a->SetTableName(table);
    a->SetDdfPath(ddf);
    a->SetLocation(location);
    a->SetOpenMode(omExclusive);
    return a->Open() == 0 ? a : nullptr;
  }));
  TDocStatistics stats;
  stats.Reset(true, 0);
  stats.CollectStatistics(Position("M", "1000"), 3);
  Head = Open(17);
  // 88 is the status of an open refused because another process holds the file exclusively.
  EXPECT_EQ(stats.WriteNow(HeadValues()), 88);
  ASSERT_EQ(Shown.size(), 1);
  EXPECT_TRUE(Shown[0].startsWith(QStringLiteral("Die Umsatzstatistik konnte nicht verbucht werden (Status 88).")));
  EXPECT_EQ(HeadStatistik(), QStringLiteral("False"));
  // The holder has to let go first, or Records() could not open the table either.
  holder.Release();
  EXPECT_TRUE(Records().empty());
}

TEST_F(TSalesStatisticsTest, TheThousandAndFirstArticleIsLeftOutWithOneWarning) {
  TDocStatistics stats;
  stats.Reset(true, 0);
  // Accounts 10000 to 11000 make 1001 articles, and 11000 is the one without room. Entry 0 is
  // 10000, which the extra call below raises from 1 to 2 although the list is full.
  for (int i = 0; i < 1001; ++i) stats.CollectStatistics(Position("M", QByteArray::number(10000 + i).constData()), 1);
  stats.CollectStatistics(Position("M", "10000"), 1);  // a known article still adds up
  EXPECT_EQ(stats.Count(), 1000);
  EXPECT_TRUE(stats.Overflowed());
  EXPECT_DOUBLE_EQ(stats.Entry(0).Quantity, 2);
  EXPECT_TRUE(stats.Entries(QLatin1Char('M')).size() == 1000u);
  int written = 0;
  // The overflow does not fail the write. The exact comparison of Shown below proves that the
  // warning appears once, however many steps noticed the limit.
  ASSERT_EQ(stats.WriteNow(HeadValues(), &written), 0);
  stats.ReportOverflow();
  EXPECT_EQ(written, 1000);
  EXPECT_EQ(Records().size(), 1000u);
  EXPECT_EQ(Shown, QStringList{QStringLiteral("Mehr als 1000 verschiedene Artikel: weitere fehlen in Statistik und Materialbuchung.")});
  // The next run starts with room again.
  stats.Reset(true, 0);
  stats.CollectStatistics(Position("M", "1"), 1);
  EXPECT_FALSE(stats.Overflowed());
  EXPECT_EQ(stats.Count(), 1);
}

}  // namespace
