// The journal run on a data root: the booking file with the revenue split, the selection, the
// flags, the customer turnover, the transfer step, the report's totals, and other workstations.

#include <QFile>
#include <QSet>
#include <QTextStream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "BookingExport.h"
#include "GermanFormat.h"
#include "JournalRoot.h"
#include "JournalRun.h"
#include "JournalTransferStep.h"
#include "LockHolderProcess.h"
#include "QuickRep.h"
#include "RecJourList1.h"

namespace {

// The values of one journal entry in plain types, which Add turns into table fields. The defaults
// describe an entry that is not booked yet. An empty Discount or a Claim of 0 leaves its field
// unwritten, whereas a Discount of "0" is written.
struct TEntry {
  QString Number, Customer;
  int32_t Date = 0;
  double Net = 0, Vat = 0, Gross = 0;
  int Due = 0, Days = 0;
  QString Discount;
  int Account = 0, CostCentre = 0, CostUnit = 0;
  double Claim = 0;
  QString Project;
  int FMerk = 0, DMerk = 0;
};

// Tests put entries into the data root with Add, let RunList take a whole run over them, and then
// check what is left on disk: the flags, the customers' turnover and the booking file. Messages
// are collected in Shown by the base class.
class JournalRunTest : public TJournalRoot {
 protected:
  void SetUp() override {
    TJournalRoot::SetUp();
    Company.ErLoesKonto = 8400;
    // Ekto1 has the same number as ErLoesKonto, so an 8400 in a booking line does not tell which
    // of the two it came from.
    Company.Ekto1 = 8400;
    Company.Ekto2 = 8401;
    Company.KtoMwstNach = 1776;
    // Index 1 belongs to the VAT key "1" that Add and the split test's articles write, so their
    // rate is 19 percent.
    Company.MwStSaetze[1] = 19;
    Company.EuroKonv = true;
    // The turnover tests date their entries relative to this year, and RunList hands the same
    // value to the run.
    Year = QDate::currentDate().year();
    Book = DataDir() + QStringLiteral("BUBE.TXT");
    // The hook reads Book when it is called, so a test may change the path between runs. It also
    // keeps the path the run proposed.
    TJournalRun::SetSaveDialogHook([this](QWidget*, const QString& proposed) {
      Proposed = proposed;
      return Book;
    });
    // Open needs the TForm_Controll made by the base SetUp, so this cannot come earlier.
    Journal = Open(37);
    for (const char* k : {"10001", "10002", "10003"}) AddCustomer(QString::fromLatin1(k));
  }
  // The hook holds this, and a test's factory may hold a local of that test, so both go first. The
  // journal is closed while the TForm_Controll that opened it still exists; the base class
  // destroys that last.
  void TearDown() override {
    TJournalRun::SetSaveDialogHook({});
    SetJournalTransferFactory({});
    Journal.reset();
    TJournalRoot::TearDown();
  }
  // KZ "D" and Konto together are what Customer later looks the record up by, so both must be
  // written the same way there.
  void AddCustomer(const QString& konto) {
    auto deb = Open(3);
    deb->ClearBuffer();
    Put(*deb, "KZ", QStringLiteral("D"));
    Put(*deb, "Konto", konto);
    Put(*deb, "Key", QStringLiteral("KUNDE") + konto);
    ASSERT_EQ(deb->Insert(), 0);
  }
  // Opens a control of its own for each call, so the figure comes from the file as the run left it
  // and not from a buffer filled earlier.
  double Customer(const QString& konto, const char* field) {
    auto deb = Open(3);
    deb->ClearBuffer();
    Put(*deb, "KZ", QStringLiteral("D"));
    Put(*deb, "Konto", konto);
    EXPECT_EQ(deb->GetEqual(), 0);
    return Number(*deb, field);
  }
  // Returns the record's position, which Flag and the lock test use to find the same entry again.
  // Number and date each go into two fields, the printed one and its key, and these must agree.
  int32_t Add(const TEntry& e) {
    TVAccess& j = *Journal;
    j.ClearBuffer();
    Put(j, "DebKonto", e.Customer);
    Put(j, "DebName", QStringLiteral("Name ") + e.Customer);
    // Padded to 10 characters in the same way as KEY in AddHead; otherwise the run would not find
    // the document head of the entry.
    Put(j, "AuftragsNr", e.Project.isEmpty() ? QString() : TForm_Controll::LeftJustify(e.Project, 10));
    Put(j, "Drucknummer", e.Number);
    Put(j, "NrKey", e.Number);
    Put(j, "DruckNr", e.Number.left(8));
    Put(j, "DruckDatum", QString::number(e.Date));
    Put(j, "DatumKey", QString::number(e.Date));
    Put(j, "Warenwert", e.Net);
    Put(j, "MwStProzent1", 19.0);
    Put(j, "MwstSchl1", QStringLiteral("1"));
    Put(j, "MwstWert1", e.Vat);
    Put(j, "Gesamtpreis", e.Gross);
    Put(j, "Faellig_Tage", QString::number(e.Due));
    Put(j, "SkontoTage", QString::number(e.Days));
    if (!e.Discount.isEmpty()) Put(j, "Skonto", e.Discount);
    Put(j, "Erloeskonto", QString::number(e.Account));
    Put(j, "Kostenstelle", QString::number(e.CostCentre));
    Put(j, "Kostentraeger", QString::number(e.CostUnit));
    if (e.Claim != 0) Put(j, "MwstNachf", e.Claim);
    Put(j, "FMerk", QString::number(e.FMerk));
    Put(j, "DMerk", QString::number(e.DMerk));
    Put(j, "DB_Waehrung", QStringLiteral("1"));
    // A fatal assertion needs a function that returns void, so a failed insert is only recorded
    // here and the position is still returned.
    EXPECT_EQ(j.Insert(), 0);
    return j.Position();
  }
  TEntry Invoice(const char* number, int32_t date, const char* customer, double net, double vat, double gross) {
    TEntry e;
    e.Number = QString::fromLatin1(number);
    e.Date = date;
    e.Customer = QString::fromLatin1(customer);
    e.Net = net;
    e.Vat = vat;
    e.Gross = gross;
    return e;
  }
  // BETR1 is the text that shows up in the booking lines. A firstPosition other than 0 is the
  // record position at which the chain of the document's positions begins.
  void AddHead(const QString& project, const QString& betr1, int32_t firstPosition = 0) {
    auto head = Open(17);
    head->ClearBuffer();
    Put(*head, "KENNZ", QStringLiteral("P"));
    Put(*head, "KEY", TForm_Controll::LeftJustify(project, 10));
    Put(*head, "BETR1", betr1);
    Put(*head, "AUFEBENE", QStringLiteral("1"));
    Put(*head, "MULTIPL21", 1.0);
    Put(*head, "ERSTEPOS", QString::number(firstPosition));
    ASSERT_EQ(head->Insert(), 0);
  }
  // Reads by record position through a separate control, which leaves the current record of
  // Journal where it is.
  int Flag(int32_t position, const char* field) {
    auto j = Open(37);
    j->SetPosition(position);
    EXPECT_EQ(j->GetDirect(), 0);
    return int(Number(*j, field));
  }
  // Each line ends with CR LF, so the split leaves an empty last part that is dropped:
  // "earlier\r\n" gives one line. A missing file and an empty one both give an empty list.
  QStringList FileLines() {
    QFile f(Book);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QString text = QString::fromLatin1(f.readAll());
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    return lines;
  }
  // One whole run: the numbers listed.
  QStringList RunList(const TJournalOptions& options, const TJournalSelection& selection = {}) {
    // A new run object for each call, so whatever one run passes on to the next has to be in the
    // files.
    TJournalRun run(Journal.get());
    run.SetCompany(Company);
    run.SetYear(Year);
    QStringList listed;
    // When Begin refuses, End is not called and LastTotals keeps the figures of the run before.
    if (!run.Begin(selection, options)) return listed;
    while (run.Next()) listed << run.Current().Drucknummer;
    run.End();
    LastTotals = run.Totals();
    return listed;
  }
  static TJournalOptions FileOnly() {
    TJournalOptions o;
    o.ToFile = true;
    return o;
  }

  // Handed to the run when RunList builds it, so a change made by a test counts from the next run
  // on.
  TBookingCompany Company;
  int Year = 0;
  QString Book, Proposed;
  std::unique_ptr<TVAccess> Journal;
  TJournalAmounts LastTotals;
};

// The line already in the file must survive, as the run appends. The dates fall while the numbers
// rise, so a list sorted by date would come out the other way round.
TEST_F(JournalRunTest, TheBookingFileGetsEachEntryOnceAndIsAppendedTo) {
  {
    QFile f(Book);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("earlier\r\n");
  }
  TEntry a = Invoice("2100001", Packed(2026, 12, 14), "10001", 1000, 190, 1190);
  a.Due = 30, a.Days = 10, a.Discount = QStringLiteral("2"), a.Project = QStringLiteral("P1");
  TEntry b = Invoice("2100005", Packed(2026, 3, 5), "10002", -100, -19, -119);
  // The entry's own account 8410 takes the place of the company's 8400. It has no project and a
  // negative amount, which gives the text "Gutschrift", and its cost centre stands where the other
  // lines have the net amount.
  b.Account = 8410, b.CostCentre = 4711, b.Discount = QStringLiteral("0");
  TEntry c = Invoice("2100006", Packed(2026, 1, 20), "10001", 1000, 190, 1190);
  // The claim of 50 is taken out of the first line, 1190 - 50 = 1140 gross and 190 - 50 = 140 VAT,
  // and gets a line of its own on 1776. No head exists for "GONE", so the text falls back to
  // "Ausgangsrechnung".
  c.Claim = 50, c.Due = 30, c.Days = 10, c.Discount = QStringLiteral("2"), c.Project = QStringLiteral("GONE");
  const int32_t pa = Add(a), pb = Add(b), pc = Add(c);
  AddHead(QStringLiteral("P1"), QStringLiteral("Sanierung Heizzentrale"));
  TJournalSelection bySort;
  bySort.SortOrder = 3;
  EXPECT_EQ(RunList(FileOnly(), bySort), (QStringList{"2100001", "2100005", "2100006"}));
  EXPECT_EQ(Proposed, DataDir() + QStringLiteral("BUBE.TXT"));
  EXPECT_EQ(FileLines(),
            (QStringList{
                "earlier",
                "L\t14.12.2026\t2100001\t10001\t8400\tSanierung Heizzentrale\t1190,00\t19,00\t190,00\t1000,00\tEUR\t1000,00\t301020\t\t",
                "L\t05.03.2026\t2100005\t10002\t8410\tGutschrift\t-119,00\t19,00\t-19,00\t4711\tF\t-100,00\t\t\t\t\t",
                "L\t20.01.2026\t2100006\t10001\t8400\tAusgangsrechnung\t1140,00\t19,00\t140,00\t1000,00\tEUR\t1000,00\t301020\t\t",
                "L\t20.01.2026\t2100006\t10001\t1776\tMwSt-Nachforderung\t50,00\t\t\t\tEUR\t\t\t\t"}));
  for (int32_t p : {pa, pb, pc}) EXPECT_EQ(Flag(p, "FMerk"), kJournalBooked);
  // Writing the file sets FMerk only; DMerk belongs to the turnover, which was not asked for.
  for (int32_t p : {pa, pb, pc}) EXPECT_EQ(Flag(p, "DMerk"), 0);
  // A second run lists nothing and appends nothing; with "Verbuchte ausgeben" it lists them, still
  // without booking.
  EXPECT_TRUE(RunList(FileOnly()).isEmpty());
  TJournalOptions all = FileOnly();
  all.PrintTransferred = true;
  EXPECT_EQ(RunList(all).size(), 3);
  // Still the earlier line, three entries and the line for the claim.
  EXPECT_EQ(FileLines().size(), 5);
}

// Articles without an account go to 8401: 3 * 10 + 1 * 20 = 50. Article 1002 brings its own 8420
// with 50. What the articles leave of the net amount, 110 - 50 - 50 = 10 for the wage position, is
// booked to 8400. With 19 percent on each, the three gross amounts 59.50, 59.50 and 11.90 add up
// to the invoice's 130.90.
TEST_F(JournalRunTest, TheRevenueSplitBooksAccountsArticlesAndTheRemainder) {
  Company.Split = true;
  auto mat = Open(6);
  const struct {
    const char* number;
    int account;
  } articles[] = {{"1000", 0}, {"1001", 0}, {"1002", 8420}};
  for (const auto& a : articles) {
    mat->ClearBuffer();
    Put(*mat, "M_Konto", QString::fromLatin1(a.number));
    Put(*mat, "ErloesKto", QString::number(a.account));
    Put(*mat, "Mwst", QStringLiteral("1"));
    ASSERT_EQ(mat->Insert(), 0);
  }
  // The positions: three articles and a wage position, chained.
  auto pos = Open(20);
  const struct {
    const char* kind;
    const char* number;
    double quantity, net;
  } positions[] = {{"M", "1000", 3, 10}, {"M", "1001", 1, 20}, {"M", "1002", 1, 50}, {"L", "LOHN", 1, 10}};
  std::vector<int32_t> at;
  int n = 0;
  for (const auto& p : positions) {
    pos->ClearBuffer();
    Put(*pos, "KZ", QStringLiteral("P"));
    Put(*pos, "KOMMNR", QStringLiteral("P7"));
    Put(*pos, "POSNR", QString::number(++n));
    Put(*pos, "KENNUNG", QString::fromLatin1(p.kind));
    Put(*pos, "POS_KONTO", QString::fromLatin1(p.number));
    Put(*pos, "MENGE01", p.quantity);
    Put(*pos, "MENGE02", 1.0);  // part invoice 1
    Put(*pos, "NETTO21", p.net);
    Put(*pos, "FAKTOR21", 1.0);
    Put(*pos, "GESAMT", p.net * p.quantity);
    ASSERT_EQ(pos->Insert(), 0);
    at.push_back(pos->Position());
  }
  // A position can only point to the next one once that one has been inserted and has a record
  // position, so the chain is closed in a second pass. The last position keeps its cleared NAECHST
  // and ends the chain.
  for (size_t i = 0; i + 1 < at.size(); ++i) {
    pos->SetPosition(at[i]);
    ASSERT_EQ(pos->GetDirect(), 0);
    Put(*pos, "NAECHST", QString::number(at[i + 1]));
    ASSERT_EQ(pos->Update(), 0);
  }
  AddHead(QStringLiteral("P7"), QStringLiteral("Wartung Heizung"), at[0]);
  TEntry e = Invoice("2100007", Packed(2026, 6, 15), "10003", 110, 20.9, 130.9);
  e.Due = 14, e.Discount = QStringLiteral("0"), e.Project = QStringLiteral("P7");
  Add(e);
  RunList(FileOnly());
  EXPECT_EQ(FileLines(),
            (QStringList{
                "L\t15.06.2026\t2100007\t10003\t8401\tWartung Heizung\t59,50\t19,00\t9,50\t50,00\tEUR\t59,50\t140000\t\t",
                "L\t15.06.2026\t2100007\t*\t8420\tWartung Heizung\t59,50\t19,00\t9,50\t50,00\tEUR\t59,50\t140000\t\t",
                "L\t15.06.2026\t2100007\t*\t8400\tWartung Heizung\t11,90\t19,00\t1,90\t10,00\tEUR\t11,90\t140000\t\t"}));
  // Part invoice 1 of the same document takes the part's quantities: one of each article.
  QFile::remove(Book);
  // The net amount of 80 is just what the part's quantities give, 10 + 20 on 8401 and 50 on 8420.
  // Nothing remains, so there is no third line.
  TEntry part = Invoice("2100008", Packed(2026, 6, 16), "10003", 80, 15.2, 95.2);
  part.Project = QStringLiteral("P7");
  const int32_t at8 = Add(part);
  {
    // Add does not write TRechNr, so the entry is read again and updated before the run sees it.
    TVAccess& j = *Journal;
    j.SetPosition(at8);
    ASSERT_EQ(j.GetDirect(), 0);
    Put(j, "TRechNr", QStringLiteral("1"));
    ASSERT_EQ(j.Update(), 0);
  }
  RunList(FileOnly());
  const QStringList lines = FileLines();
  ASSERT_EQ(lines.size(), 2);
  // Counted from 0, section 4 is the account and section 9 the net amount.
  EXPECT_EQ(lines[0].section(QLatin1Char('\t'), 4, 4), QStringLiteral("8401"));
  EXPECT_EQ(lines[0].section(QLatin1Char('\t'), 9, 9), QStringLiteral("30,00"));
  EXPECT_EQ(lines[1].section(QLatin1Char('\t'), 4, 4), QStringLiteral("8420"));
  EXPECT_EQ(lines[1].section(QLatin1Char('\t'), 9, 9), QStringLiteral("50,00"));
}

TEST_F(JournalRunTest, TheSelectionTakesRangesAndCostCentresAsValues) {
  const struct {
    const char* number;
    const char* customer;
    int centre;
    int32_t date;
  } rows[] = {{"2100010", "10001", 10, Packed(2026, 1, 5)},
              {"2100011", "10002", 20, Packed(2026, 2, 5)},
              {"2100012", "10003", 0, Packed(2026, 3, 5)},
              {"2100013", "10001", 30, Packed(2026, 4, 5)},
              {"2100014", "10002", 210, Packed(2026, 5, 5)}};
  for (const auto& r : rows) {
    TEntry e = Invoice(r.number, r.date, r.customer, 100, 19, 119);
    e.CostCentre = r.centre;
    Add(e);
  }
  // Default options set no flags, so the same five entries can be listed again by each selection
  // below.
  TJournalOptions list;  // no booking
  TJournalSelection s;
  s.SortOrder = 2;
  // The centres are compared as whole numbers: 210 contains "10" but must not be listed, and
  // neither must the entry with centre 0.
  s.SetCostCentreFilter(QStringLiteral("10;20"));
  EXPECT_EQ(RunList(list, s), (QStringList{"2100010", "2100011"}));
  s.SetCostCentreFilter(QString());
  s.CustomerFrom = QStringLiteral("10002");
  s.CustomerTo = QStringLiteral("10002");
  s.SortOrder = 0;
  EXPECT_EQ(RunList(list, s), (QStringList{"2100011", "2100014"}));
  s = {};
  s.SortOrder = 2;
  // Date bounds are packed values written as decimal text. Both ends belong to the range, as the
  // entries of 5 February and 5 April are listed.
  s.DateFrom = QString::number(Packed(2026, 2, 5));
  s.DateTo = QString::number(Packed(2026, 4, 5));
  EXPECT_EQ(RunList(list, s), (QStringList{"2100011", "2100012", "2100013"}));
  // A DateTo of "0" means no upper limit: 2100014 of 5 May is now listed, although DateFrom still
  // applies.
  s.DateTo = QStringLiteral("0");
  s.NumberFrom = QStringLiteral("2100013");
  s.SortOrder = 3;
  EXPECT_EQ(RunList(list, s), (QStringList{"2100013", "2100014"}));
  // A bound that looks like a filter is only a value.
  s = {};
  // Read as part of a filter expression this would let all five entries through; the empty list
  // shows that it is compared as a customer number.
  s.CustomerTo = QStringLiteral("' OR '1'='1");
  EXPECT_TRUE(RunList(list, s).isEmpty());
}

// Net amounts are booked. This year's 100 and 50 make 150 in Umsatz and also go to months 12 and
// 3; last year's 30 goes to the two previous-year fields. The entry from two years back changes
// none of the checked figures, but is still flagged as done.
TEST_F(JournalRunTest, TheTurnoverBooksTheMonthOfItsYearOnce) {
  const int32_t a = Add(Invoice("2100020", Packed(Year, 12, 14), "10001", 100, 19, 119));
  const int32_t b = Add(Invoice("2100021", Packed(Year, 3, 5), "10001", 50, 9.5, 59.5));
  const int32_t c = Add(Invoice("2100022", Packed(Year - 1, 12, 1), "10001", 30, 5.7, 35.7));
  const int32_t d = Add(Invoice("2100023", Packed(Year - 2, 6, 1), "10001", 20, 3.8, 23.8));
  const int32_t e = Add(Invoice("2100024", Packed(Year, 6, 1), "99999", 10, 1.9, 11.9));
  TEntry noAccount = Invoice("2100025", Packed(Year, 6, 1), "", 10, 1.9, 11.9);
  const int32_t f = Add(noAccount);
  const int32_t g = Add(Invoice("2100026", Packed(Year, 6, 2), "", 10, 1.9, 11.9));
  TJournalOptions o;
  o.Turnover = true;
  // The base class gives this answer to messages that offer Ignore. It silences the message for
  // the rest of the run, so the two entries without a customer number raise it once.
  Answer = mrIgnore;
  EXPECT_EQ(RunList(o).size(), 7);
  EXPECT_DOUBLE_EQ(Customer(QStringLiteral("10001"), "Umsatz"), 150);
  EXPECT_DOUBLE_EQ(Customer(QStringLiteral("10001"), "Umsatzmo12"), 100);
  EXPECT_DOUBLE_EQ(Customer(QStringLiteral("10001"), "Umsatzmo3"), 50);
  EXPECT_DOUBLE_EQ(Customer(QStringLiteral("10001"), "UmsatzVJ"), 30);
  EXPECT_DOUBLE_EQ(Customer(QStringLiteral("10001"), "UmsatzVjMo12"), 30);
  for (int32_t p : {a, b, c, d}) EXPECT_EQ(Flag(p, "DMerk"), kJournalBooked);
  for (int32_t p : {a, b, c, d}) EXPECT_EQ(Flag(p, "FMerk"), 0);
  for (int32_t p : {e, f, g}) EXPECT_EQ(Flag(p, "DMerk"), 0);
  EXPECT_EQ(Shown.count(QStringLiteral("Kundenadresse: \"99999\" nicht gefunden!\rIgnorieren = Meldung nicht mehr "
                                       "anzeigen!")),
            1);
  EXPECT_EQ(Shown.filter(QStringLiteral("keine Kundennummer existiert")).size(), 1);
  // Once: the next run books nothing again.
  RunList(o);
  EXPECT_DOUBLE_EQ(Customer(QStringLiteral("10001"), "Umsatz"), 150);
  // The entries without a customer kept DMerk at 0 and are met again. Ignore lasted only for the
  // first run, so the message appears a second time.
  EXPECT_EQ(Shown.filter(QStringLiteral("keine Kundennummer existiert")).size(), 2);
}

// Stands in for a real transfer: it records the calls, accepts everything but 2100031 and keeps
// the reason for Refused.
class TRecordingStep : public TJournalTransferStep {
 public:
  explicit TRecordingStep(QStringList* log) : FLog(log) {}
  bool Prepare(int client, QWidget*) override {
    *FLog << QStringLiteral("prepare %1").arg(client);
    return true;
  }
  // An entry without a document head arrives with head unset, which the log shows as "(kein
  // Kopf)".
  bool TransferEntry(const TJournalRecord& e, const std::optional<QString>& head) override {
    *FLog << e.Drucknummer + QLatin1Char(' ') + (head ? *head : QStringLiteral("(kein Kopf)"));
    if (e.Drucknummer == QLatin1String("2100031")) {
      FRefused << e.Drucknummer + QStringLiteral(": Unzulässiger Bruttobetrag");
      return false;
    }
    return true;
  }
  QStringList Refused() const override { return FRefused; }

 private:
  // Not owned. The step is handed over in a unique_ptr, so the log lives in the test and can still
  // be read after the step is gone.
  QStringList* FLog;
  QStringList FRefused;
};

TEST_F(JournalRunTest, TheTransferStepGetsEachEntryAndTheRunMarksWhatItTook) {
  QStringList log;
  SetJournalTransferFactory([&log] { return std::make_unique<TRecordingStep>(&log); });
  TEntry a = Invoice("2100030", Packed(2026, 3, 5), "10001", 1000, 190, 1190);
  a.Project = QStringLiteral("P1");
  const int32_t pa = Add(a);
  const int32_t pb = Add(Invoice("2100031", Packed(2026, 3, 6), "10002", 100, 19, 119));
  AddHead(QStringLiteral("P1"), QStringLiteral("Sanierung Heizzentrale"));
  TJournalOptions o;
  o.Transfer = true;
  o.Client = 3;
  TJournalSelection s;
  s.SortOrder = 3;
  RunList(o, s);
  EXPECT_EQ(log, (QStringList{"prepare 3", "2100030 Sanierung Heizzentrale", "2100031 (kein Kopf)"}));
  // Only the entry for which TransferEntry returned true is marked; the refused one stays at 0 and
  // appears in the closing message with the text from Refused.
  EXPECT_EQ(Flag(pa, "FMerk"), kJournalBooked);
  EXPECT_EQ(Flag(pb, "FMerk"), 0);
  ASSERT_FALSE(Shown.isEmpty());
  EXPECT_EQ(Shown.back(), QStringLiteral("Diese Rechnungen wurden nicht verbucht:\r2100031: Unzulässiger Bruttobetrag"));
}

TEST_F(JournalRunTest, TheListShowsSlotOneWithFlatRateVatEuroAmountsAndTotalsOfItsEntries) {
  TEntry a = Invoice("2100040", Packed(2026, 3, 5), "10001", 1000, 190, 1190);
  Add(a);
  {
    TVAccess& j = *Journal;
    // The first entry is still the only one, so GetFirst is sure to find it. It gets 7.00 in the
    // second VAT slot.
    ASSERT_EQ(j.GetFirst(), 0);
    Put(j, "MwstWert2", 7.0);
    ASSERT_EQ(j.Update(), 0);
  }
  TEntry b = Invoice("2100041", Packed(2026, 3, 6), "10002", 100, 19, 119);
  b.FMerk = kJournalBooked;
  Add(b);
  // Enough entries to push the list onto a second page, which the check of the last footer needs.
  for (int i = 0; i < 80; ++i) Add(Invoice(QByteArray::number(2100100 + i).constData(), Packed(2026, 4, 1), "10003", 10, 1.9, 11.9));
  Company.MwStPauschal = true;
  TJournalOptions o;
  o.PrintTransferred = true;
  RunList(o);
  // With flat-rate VAT only the first slot counts: 190 + 19 + 152 = 361. Without it the 7.00 from
  // the second slot comes in and the total is 368.
  EXPECT_NEAR(LastTotals.Vat, 190 + 19 + 80 * 1.9, 1e-6);
  Company.MwStPauschal = false;
  RunList(o);
  EXPECT_NEAR(LastTotals.Vat, 197 + 19 + 80 * 1.9, 1e-6);

  // Euro output of a company not converted yet.
  Company.EuroKonv = false;
  TRecJourList1 list;
  list.SetCompany(Company);
  list.SetSortOrder(3);
  list.SetPrintColumns(false, false, false);
  list.SetOptions(1, Journal.get(), true, false, false, true, false);
  ASSERT_TRUE(list.Rechnungsjournal()->Prepare());
  const report::TPageStore& pages = list.Rechnungsjournal()->PageStore();
  ASSERT_GE(pages.PageCount(), 2);
  const QStringList first = pages.Texts(0);
  EXPECT_TRUE(first.contains(QStringLiteral("Rechnungsjournal")));
  EXPECT_TRUE(first.contains(QStringLiteral("EURO")));
  // 1190 / 1.95583 = 608.437, printed as 608,44.
  EXPECT_TRUE(first.contains(QStringLiteral("608,44")));
  EXPECT_TRUE(first.contains(QStringLiteral("verbucht")));
  EXPECT_FALSE(first.contains(QStringLiteral("Kostenst.")));
  // The last footer's totals are those of all entries.
  QStringList last;
  for (const QString& t : pages.Texts(pages.PageCount() - 1)) last << t.trimmed();
  // The sum is converted and then rounded: 2261 / 1.95583 = 1156.03. Adding up entries already
  // rounded, 608.44 + 60.84 + 80 * 6.08, would give 1155.68.
  const double gross = (1190 + 119 + 80 * 11.9) / 1.95583;
  EXPECT_TRUE(last.contains(GermanFormat::FormatFixed(gross, 2, true))) << last.join(QLatin1Char('|')).toStdString();
}

TEST_F(JournalRunTest, AnEarlierLayoutIsListedOnlyWithTheWarning) {
  // Table 36 is the earlier view of the same journal file, so the text date written here lands
  // where the run expects a packed one.
  auto old = Open(36);
  old->ClearBuffer();
  Put(*old, "DebKonto", QStringLiteral("10001"));
  Put(*old, "NrKey", QStringLiteral("9001"));
  Put(*old, "DruckDatum", QStringLiteral("14.12.98"));
  Put(*old, "DatumKey", QStringLiteral("14.12.98"));
  ASSERT_EQ(old->Insert(), 0);
  TJournalOptions o = FileOnly();
  o.Turnover = true;
  EXPECT_EQ(RunList(o).size(), 1);
  EXPECT_TRUE(Shown.filter(QStringLiteral("falsches (altes) Datumformat")).size() == 1);
  // File and turnover were both asked for, yet neither is touched; the entry is only listed.
  EXPECT_FALSE(QFile::exists(Book));
  EXPECT_DOUBLE_EQ(Customer(QStringLiteral("10001"), "Umsatz"), 0);
}

TEST_F(JournalRunTest, AFailedWriteLeavesTheFileAsItWasAndTheFlagsAtZero) {
  {
    QFile f(Book);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("earlier\r\n");
  }
  const int32_t p = Add(Invoice("2100050", Packed(2026, 3, 5), "10001", 1000, 190, 1190));
  Add(Invoice("2100051", Packed(2026, 3, 6), "10001", 1000, 190, 1190));
  Open(17);  // the run's files exist: none is made while the limit holds
  // The file may not grow past a few bytes more than it has.
  struct rlimit before {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  // By default this signal ends the process. Ignored, it lets the write fail with an error that
  // the run can handle.
  auto* previous = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = before;
  // 9 bytes are taken by "earlier" and its line end, which leaves 31. The first booking line is
  // longer, so the write breaks off inside it and the run has to take the fragment back.
  small.rlim_cur = 40;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  RunList(FileOnly());
  // The limit holds for the whole process, so it is lifted before anything else is written.
  setrlimit(RLIMIT_FSIZE, &before);
  std::signal(SIGXFSZ, previous);
  EXPECT_EQ(FileLines(), QStringList{"earlier"});
  EXPECT_EQ(Flag(p, "FMerk"), 0);
  EXPECT_EQ(Shown.filter(QStringLiteral("konnte nicht geschrieben werden.")).size(), 1);
}

TEST_F(JournalRunTest, AnEntryOrCustomerHeldElsewhereIsSkippedAndNamed) {
  const int32_t a = Add(Invoice("2100060", Packed(Year, 3, 5), "10001", 100, 19, 119));
  const int32_t b = Add(Invoice("2100061", Packed(Year, 3, 6), "10002", 100, 19, 119));
  int32_t customer = 0;
  {
    auto deb = Open(3);
    deb->ClearBuffer();
    Put(*deb, "KZ", QStringLiteral("D"));
    Put(*deb, "Konto", QStringLiteral("10002"));
    ASSERT_EQ(deb->GetEqual(), 0);
    customer = deb->Position();
  }
  // Two further processes hold the locks, one on the first entry and one on the customer of the
  // second, as other workstations would.
  TLockHolderProcess entryHolder, customerHolder;
  ASSERT_TRUE(entryHolder.Start(TLockHolderProcess::RecordLock(DataDir(), QStringLiteral("JOU_TableNeu"),
                                                               DataDir() + QStringLiteral("KZ_JOU_1.DAT"), a)));
  ASSERT_TRUE(customerHolder.Start(TLockHolderProcess::RecordLock(DataDir(), QStringLiteral("DEB_Table"),
                                                                  DataDir() + QStringLiteral("KZ_ADR_1.DAT"), customer)));
  TJournalOptions o = FileOnly();
  o.Turnover = true;
  TJournalSelection s;
  s.SortOrder = 3;
  EXPECT_EQ(RunList(o, s).size(), 2);
  entryHolder.Release();
  customerHolder.Release();
  EXPECT_EQ(Flag(a, "FMerk"), 0);
  EXPECT_EQ(Flag(a, "DMerk"), 0);
  // The second entry itself was free, but with its customer held it is not booked to the file
  // either, so both flags stay at 0 together.
  EXPECT_EQ(Flag(b, "FMerk"), 0);
  EXPECT_EQ(Flag(b, "DMerk"), 0);
  EXPECT_DOUBLE_EQ(Customer(QStringLiteral("10002"), "Umsatz"), 0);
  ASSERT_FALSE(Shown.isEmpty());
  EXPECT_EQ(Shown.back(), QStringLiteral("Diese Rechnungen wurden nicht verbucht:\r"
                                         "2100060: wird an einem anderen Arbeitsplatz verbucht\r"
                                         "2100061: Kunde 10002 wird an einem anderen Arbeitsplatz bearbeitet"));
  // Released, the next run books them.
  RunList(o, s);
  EXPECT_EQ(Flag(a, "FMerk"), kJournalBooked);
  EXPECT_EQ(Flag(a, "DMerk"), kJournalBooked);
  EXPECT_EQ(Flag(b, "DMerk"), kJournalBooked);
  EXPECT_DOUBLE_EQ(Customer(QStringLiteral("10002"), "Umsatz"), 100);
}

TEST_F(JournalRunTest, TwoWorkstationsRunningAtOnceWriteEachEntryIntoOneFile) {
  // 200 entries of 10 net, all in May and shared evenly by two customers: 2000 of turnover in
  // month 5, however the runs divide them.
  for (int i = 0; i < 200; ++i)
    Add(Invoice(QByteArray::number(2200000 + i).constData(), Packed(Year, 5, 1 + i % 28), i % 2 ? "10001" : "10002",
                10, 1.9, 11.9));
  Open(17);  // every file of the run exists before the two start
  // Closed before the fork, so that neither child inherits an open control; each opens its own.
  Journal.reset();
  auto runIn = [this](const QString& file) -> pid_t {
    // The parent returns here with the child's id, or with -1 when the fork failed. Only the child
    // goes on below.
    const pid_t child = fork();
    if (child != 0) return child;
    Messages::SetHook([](const TMessageRecord&) { return int(mrOk); });
    TJournalRun::SetSaveDialogHook([file](QWidget*, const QString&) { return file; });
    TVAccess journal;
    int code = 1;
    if (FormControll->OpenTable(37, &journal) && journal.IsOpen()) {
      TJournalRun run(&journal);
      run.SetCompany(Company);
      run.SetYear(Year);
      TJournalOptions o = FileOnly();
      o.Turnover = true;
      if (run.Begin({}, o)) {
        while (run.Next()) {
        }
        run.End();
        code = 0;
      }
    }
    // Leaves without unwinding the test. A normal return would run the fixture's clean-up in the
    // child and remove the data root the others still use. The code is 0 only after End.
    _exit(code);
  };
  const QString one = DataDir() + QStringLiteral("ONE.TXT"), two = DataDir() + QStringLiteral("TWO.TXT");
  const pid_t p1 = runIn(one), p2 = runIn(two);
  ASSERT_GT(p1, 0);
  ASSERT_GT(p2, 0);
  int s1 = 0, s2 = 0;
  waitpid(p1, &s1, 0);
  waitpid(p2, &s2, 0);
  EXPECT_EQ(WEXITSTATUS(s1), 0);
  EXPECT_EQ(WEXITSTATUS(s2), 0);
  QStringList numbers;
  for (const QString& f : {one, two}) {
    // FileLines reads whatever Book names, so it is pointed at each result in turn and set back
    // afterwards.
    Book = f;
    for (const QString& l : FileLines()) numbers << l.section(QLatin1Char('\t'), 2, 2);
  }
  Book = DataDir() + QStringLiteral("BUBE.TXT");
  // Entries held by the other run are left for the next one, with their turnover: how many
  // that are depends on how the two runs met, so the sum below holds only when the next run
  // books turnover as well.
  Journal = Open(37);
  QFile::remove(Book);
  TJournalOptions rest = FileOnly();
  rest.Turnover = true;
  RunList(rest);
  for (const QString& l : FileLines()) numbers << l.section(QLatin1Char('\t'), 2, 2);
  // 200 lines show that no entry was lost, and 200 different numbers that none was written twice.
  EXPECT_EQ(numbers.size(), 200);
  EXPECT_EQ(QSet<QString>(numbers.begin(), numbers.end()).size(), 200);
  EXPECT_DOUBLE_EQ(Customer(QStringLiteral("10001"), "Umsatzmo5") + Customer(QStringLiteral("10002"), "Umsatzmo5"),
                   2000);
}

}  // namespace
