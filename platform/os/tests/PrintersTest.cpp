// The printer layer on the fake backend: paper table, the mapping of CUPS media and sources
// to Windows codes, the printer list and current printer, caching, and the jobs a run becomes.

#include "TCupsPrinterBackend.h"
#include "TFakePrinterBackend.h"
#include "TPaperTable.h"
#include "TPrinters.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QPrinter>
#include <QSet>

namespace {

// Each test begins with a freshly installed fake backend holding the standard printers. The tests
// below rely on two of them, "Laser", which is the default, and "Etiketten".
class PrintersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The fixture keeps the pointer to reach the fake behind TPrinters: to add or remove printers,
    // read the call counters and look at the jobs it received. Nothing here deletes it.
    Fake = TFakePrinterBackend::Install();
    Fake->AddStandardPrinters();
  }
  TFakePrinterBackend* Fake = nullptr;
};

// Walks the whole table first, then samples single entries, including both ends and the codes just
// outside.
TEST(PaperTableTest, CodesNamesAndSizes) {
  QSet<QString> names;
  for (int code = 0; code < TPaperTable::Count; ++code) {
    const QString name = TPaperTable::DisplayName(code);
    EXPECT_FALSE(name.isEmpty()) << code;
    EXPECT_FALSE(names.contains(name)) << "duplicate name " << name.toStdString();
    names.insert(name);
    // A name has to lead back to its code, which works only while no two entries share a name.
    // That is why duplicates are checked as well.
    EXPECT_EQ(TPaperTable::CodeForDisplayName(name), code);
  }
  EXPECT_EQ(TPaperTable::DisplayName(0), "automatisch");
  EXPECT_EQ(TPaperTable::DisplayName(9), "A4 210 x 297 mm");
  EXPECT_EQ(TPaperTable::DisplayName(1), "Letter 8 1/2 x 11 in");
  EXPECT_EQ(TPaperTable::DisplayName(10), "A4 Klein 210 x 297 mm");
  EXPECT_EQ(TPaperTable::DisplayName(27), "Briefumschlag DL 110 x 220 mm");
  EXPECT_TRUE(TPaperTable::DisplayName(121).isEmpty());

  // Table codes and Windows codes agree in the samples up to 118 and part after that: 119 also
  // yields 118, and 120 yields 256. Codes outside the table, 121 and -1, yield -1.
  const struct {
    int Code, Windows;
  } windows[] = {{0, 0}, {1, 1}, {9, 9}, {118, 118}, {119, 118}, {120, 256}, {121, -1}, {-1, -1}};
  for (const auto& c : windows) EXPECT_EQ(TPaperTable::WindowsCode(c.Code), c.Windows) << c.Code;
  // Entries 118 and 119 both have Windows code 118, so the way back has to settle on one of them,
  // the lower. A Windows code that no entry has, such as 300, gives -1.
  EXPECT_EQ(TPaperTable::CodeForWindows(118), 118);
  EXPECT_EQ(TPaperTable::CodeForWindows(256), 120);
  EXPECT_EQ(TPaperTable::CodeForWindows(300), -1);

  EXPECT_EQ(TPaperTable::PageSizeId(9), QPageSize::A4);
  // Entries 0 and 120 have no Qt page size of their own and report Custom.
  EXPECT_EQ(TPaperTable::PageSizeId(0), QPageSize::Custom);
  EXPECT_EQ(TPaperTable::PageSizeId(120), QPageSize::Custom);
  EXPECT_EQ(TPaperTable::CupsName(9), "iso_a4_210x297mm");
  EXPECT_EQ(TPaperTable::CupsName(1), "na_letter_8.5x11in");
  EXPECT_TRUE(TPaperTable::CupsName(0).isEmpty());
}

TEST(PaperTableTest, MediaAndSourcesMapToWindowsCodes) {
  const struct {
    const char* Media;
    // The A4 sheet named in landscape, 297x210, gets the same code 9 as the portrait one. A size
    // outside the table and an empty name both give -1.
    int Code;
  } media[] = {{"iso_a4_210x297mm", 9}, {"iso_a5_148x210mm", 11}, {"na_letter_8.5x11in", 1},
               {"iso_dl_110x220mm", 27}, {"iso_a4_297x210mm", 9}, {"custom_x_100x100mm", -1}, {"", -1}};
  for (const auto& c : media) EXPECT_EQ(TPaperTable::WindowsCodeForMedia(QString::fromLatin1(c.Media)), c.Code) << c.Media;

  const struct {
    const char* Keyword;
    int Code;
  } sources[] = {{"top", 1},  {"bottom", 2}, {"middle", 3},   {"manual", 4},   {"envelope", 5},
                 {"auto", 7}, {"large-capacity", 11}, {"tray-1", 257}, {"tray-10", 266}};
  for (const auto& c : sources) {
    // The counter for keywords without a fixed code is passed by reference. Known keywords must
    // leave it at 300. Numbered trays are computed as 256 plus the tray number: tray-1 gives 257,
    // tray-10 gives 266.
    int other = 300;
    EXPECT_EQ(TPrinters::BinCodeForSource(QString::fromLatin1(c.Keyword), other), c.Code) << c.Keyword;
    EXPECT_EQ(other, 300);
  }
  int other = 300;
  // An unknown keyword takes the counter's value and lowers it, so "side" gets 300 and "rear" 299.
  // Carrying one counter through a printer's sources keeps their codes apart.
  EXPECT_EQ(TPrinters::BinCodeForSource("side", other), 300);
  EXPECT_EQ(TPrinters::BinCodeForSource("rear", other), 299);
}

TEST_F(PrintersTest, CapabilitiesInWindowsTerms) {
  // The lookup ignores letter case, and the result carries the printer's own spelling.
  const TPrinterCaps laser = TPrinters::Capabilities("laser");
  ASSERT_TRUE(laser.Known);
  EXPECT_EQ(laser.DeviceName, "Laser");
  EXPECT_EQ(laser.Driver, "Fake Laser 9000");
  EXPECT_EQ(laser.Port, "ipp://laser.local:631/ipp/print");  // no user, no password
  // Code 257 stands for this printer's own 100 x 100 mm size, which the table lacks. MediaForPaper
  // must turn it back into the CUPS name, otherwise a job could not ask for that paper.
  EXPECT_EQ(laser.PaperCodes, (QVector<int>{9, 11, 1, 257}));
  EXPECT_EQ(laser.MediaForPaper(257), "custom_x_100x100mm");
  EXPECT_EQ(laser.DefaultPaper, 9);
  // Codes and names are parallel lists: code 257 at index 1 belongs to "Fach 1" at index 1.
  EXPECT_EQ(laser.BinCodes, (QVector<int>{7, 257, 4}));
  EXPECT_EQ(laser.BinNames, (QStringList{"Automatisch", "Fach 1", "Manuelle Zufuhr"}));
  EXPECT_EQ(laser.DefaultBin, 7);

  // A printer without sources has an empty bin list and default bin 0. Its default paper may be
  // one of its own sizes.
  const TPrinterCaps labels = TPrinters::Capabilities("Etiketten");
  ASSERT_TRUE(labels.Known);
  EXPECT_TRUE(labels.BinCodes.isEmpty());
  EXPECT_EQ(labels.DefaultBin, 0);
  EXPECT_EQ(labels.PaperCodes, (QVector<int>{9, 257}));
  EXPECT_EQ(labels.DefaultPaper, 257);

  EXPECT_FALSE(TPrinters::Capabilities("Gibt es nicht").Known);

  // A printer that exists but cannot be asked.
  TPrinterDescription dead;
  dead.DeviceName = "Offline";
  Fake->AddPrinter(dead);
  // The printer list is cached, so a printer added to the fake becomes visible through the
  // refresh.
  TPrinters::RefreshPrinters();
  EXPECT_FALSE(TPrinters::Capabilities("Offline").Known);

  // Limits: driver 63 characters, bin names 24, at most 65 bins.
  TPrinterDescription big;
  big.Known = true;
  big.DeviceName = "Gross";
  big.MakeAndModel = QString(80, 'M');
  // Seventy sources exceed the limit of 65, and none of the keywords has a fixed code. A localised
  // name, 30 characters long, is given for the first one alone.
  for (int i = 0; i < 70; ++i) big.Sources.append(QStringLiteral("x-fach-%1").arg(i));
  big.SourceNames.append(QString(30, 'N'));
  Fake->AddPrinter(big);
  TPrinters::RefreshPrinters();
  const TPrinterCaps gross = TPrinters::Capabilities("Gross");
  EXPECT_EQ(gross.Driver.size(), 63);
  EXPECT_EQ(gross.BinCodes.size(), 65);
  EXPECT_EQ(gross.BinNames[0].size(), 24);
  EXPECT_EQ(gross.BinNames[1], "x-fach-1");  // no localised name: the keyword
  // Codes for unknown keywords count down from 300, so the second source gets 299.
  EXPECT_EQ(gross.BinCodes[1], 299);
}

// The loop repeats what a caller does with the codes; the table supplies just the lookups. 9 and
// 11 give a name each, 300 gives -1 and is dropped, and two names for three codes lead to the
// extra "automatisch".
TEST_F(PrintersTest, FewerPaperNamesThanCodes) {
  // A driver reporting 9, 11 and a size outside the table: two names, the caller then adds
  // "automatisch".
  const QVector<int> codes = {9, 11, 300};
  QStringList names;
  for (int code : codes) {
    const int entry = TPaperTable::CodeForWindows(code);
    // The comparison excludes entry 0 as well as -1, so "automatisch" can come from the step after
    // the loop alone.
    if (entry > 0) names.append(TPaperTable::DisplayName(entry));
  }
  if (names.size() < codes.size()) names.append(TPaperTable::DisplayName(0));
  EXPECT_EQ(names, (QStringList{"A4 210 x 297 mm", "A5 148 x 210 mm", "automatisch"}));
}

TEST_F(PrintersTest, ListSortedAndCurrentPrinter) {
  TPrinterDescription p;
  p.Known = true;
  p.DeviceName = "beta";
  Fake->AddPrinter(p);
  p.DeviceName = "Alpha";
  Fake->AddPrinter(p);
  TPrinters::RefreshPrinters();
  // Sorting ignores letter case: in plain character order "beta" would come after "Laser".
  EXPECT_EQ(TPrinters::Printers(), (QStringList{"Alpha", "beta", "Etiketten", "Laser"}));
  // IndexOf ignores case but wants the whole name; the beginning "Las" finds nothing.
  EXPECT_EQ(TPrinters::IndexOf("LASER"), 3);
  EXPECT_EQ(TPrinters::IndexOf("Las"), -1);

  EXPECT_EQ(TPrinters::CurrentPrinter(), "Laser");
  EXPECT_TRUE(TPrinters::SetCurrentPrinter("etiketten"));
  EXPECT_EQ(TPrinters::CurrentPrinter(), "Etiketten");
  EXPECT_EQ(TPrinters::CurrentIndex(), 2);
  EXPECT_EQ(Fake->DefaultPrinter(), "Laser");  // the user's default is untouched
  // A refused choice returns false and leaves the current printer as it was. Index 4 is one past
  // the end of the four printers.
  EXPECT_FALSE(TPrinters::SetCurrentPrinter("Nirgends"));
  EXPECT_FALSE(TPrinters::SetCurrentIndex(4));
  EXPECT_EQ(TPrinters::CurrentPrinter(), "Etiketten");

  // The current printer survives a refresh while it exists, else returns to the default.
  TPrinters::RefreshPrinters();
  EXPECT_EQ(TPrinters::CurrentPrinter(), "Etiketten");
  Fake->RemovePrinter("Etiketten");
  TPrinters::RefreshPrinters();
  EXPECT_EQ(TPrinters::CurrentPrinter(), "Laser");
}

TEST_F(PrintersTest, AnswersAreCachedUntilRefresh) {
  // Twenty-five questions about one printer may cost the backend a single description.
  for (int row = 0; row < 25; ++row) EXPECT_TRUE(TPrinters::Capabilities("Laser").Known);
  EXPECT_EQ(Fake->DescribeCalls, 1);
  // The count so far serves as the baseline, since the checks concern just the calls added after
  // it.
  const int lists = Fake->ListCalls;
  TPrinters::Printers();
  EXPECT_EQ(Fake->ListCalls, lists);
  // A refresh drops the descriptions along with the list, so the next question reaches the backend
  // again.
  TPrinters::RefreshPrinters();
  TPrinters::Capabilities("Laser");
  EXPECT_EQ(Fake->DescribeCalls, 2);
  EXPECT_EQ(Fake->ListCalls, lists + 1);
}

// With different bins for the first and the following pages, one copy needs two jobs, page "1" and
// pages "2-". Two copies therefore make four jobs in the order 1, 2-, 1, 2-, each with a copy
// count of 1; a count of 2 on each job would separate the first pages from the rest.
TEST_F(PrintersTest, JobsOfARun) {
  TPrintSettings s;
  s.PaperCode = 9;
  s.FirstBin = 7;
  s.NextBin = 257;
  s.Copies = 2;
  ASSERT_TRUE(TPrinters::PrintPdf("laser", "/tmp/x.pdf", "Rechnung", s));
  ASSERT_EQ(Fake->Jobs.size(), 4);
  const char* ranges[] = {"1", "2-", "1", "2-"};
  const char* sources[] = {"auto", "tray-1", "auto", "tray-1"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(Fake->Jobs[i].Printer, "Laser");
    EXPECT_EQ(Fake->Jobs[i].PageRanges, ranges[i]);
    EXPECT_EQ(Fake->Jobs[i].MediaSource, sources[i]);
    EXPECT_EQ(Fake->Jobs[i].Media, "iso_a4_210x297mm");
    EXPECT_EQ(Fake->Jobs[i].Copies, 1);
  }

  // One bin for all pages: one job carrying copies, collation and the range.
  Fake->Jobs.clear();
  // Starting again from default settings removes the second bin, which would otherwise split the
  // run again.
  s = TPrintSettings();
  s.PaperCode = 257;
  s.FirstBin = 4;
  s.Copies = 3;
  s.Collate = false;
  s.FromPage = 3;
  s.ToPage = 5;
  ASSERT_TRUE(TPrinters::PrintPdf("Laser", "/tmp/x.pdf", "Angebot", s));
  ASSERT_EQ(Fake->Jobs.size(), 1);
  EXPECT_EQ(Fake->Jobs[0].Media, "custom_x_100x100mm");
  EXPECT_EQ(Fake->Jobs[0].MediaSource, "manual");
  EXPECT_EQ(Fake->Jobs[0].Copies, 3);
  EXPECT_FALSE(Fake->Jobs[0].Collate);
  EXPECT_EQ(Fake->Jobs[0].PageRanges, "3-5");

  // Two bins with a range starting later: its first page from the first bin.
  s = TPrintSettings();
  s.FirstBin = 7;
  s.NextBin = 4;
  s.FromPage = 2;
  s.ToPage = 4;
  const QVector<TPrintJob> jobs = TPrinters::JobsFor("Laser", "/tmp/x.pdf", "", s);
  ASSERT_EQ(jobs.size(), 2);
  EXPECT_EQ(jobs[0].PageRanges, "2");
  EXPECT_EQ(jobs[1].PageRanges, "3-4");
  // No paper code was set, so the job names no medium.
  EXPECT_TRUE(jobs[0].Media.isEmpty());

  // A bin the printer lacks goes to the printer's default.
  s = TPrintSettings();
  s.FirstBin = 2;
  // "Etiketten" has no sources, so bin code 2 matches none and the job leaves the source empty.
  EXPECT_TRUE(TPrinters::JobsFor("Etiketten", "/tmp/x.pdf", "", s).value(0).MediaSource.isEmpty());

  QString error;
  EXPECT_FALSE(TPrinters::PrintPdf("Nirgends", "/tmp/x.pdf", "", s, &error));
  EXPECT_EQ(error, "Der Drucker \"Nirgends\" ist nicht installiert.");
  // The printer exists this time and the fake declines the job. The same error variable is passed
  // again, so its earlier text has to be replaced.
  Fake->RefuseJobs = true;
  EXPECT_FALSE(TPrinters::PrintPdf("Laser", "/tmp/x.pdf", "", s, &error));
  EXPECT_TRUE(error.startsWith("Der Druckauftrag wurde nicht angenommen"));
}

TEST_F(PrintersTest, QPrinterSetUpAlike) {
  int argc = 1;
  char name[] = "PrintersTest";
  char* argv[] = {name, nullptr};
  // QPrinter needs a running application object. It is declared before the printer and so is
  // destroyed after it; argc and argv must outlive it as well, because Qt keeps references to
  // them.
  QGuiApplication app(argc, argv);
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  TPrintSettings s;
  s.PaperCode = 11;
  s.Copies = 2;
  s.Collate = false;
  s.FromPage = 2;
  s.ToPage = 3;
  // The printer name is unknown, yet paper, copies, collation and page range must still arrive.
  // Paper code 11 becomes A5.
  TPrinters::SetupQPrinter(printer, "Nirgends", s);
  EXPECT_EQ(printer.pageLayout().pageSize().id(), QPageSize::A5);
  EXPECT_EQ(printer.copyCount(), 2);
  EXPECT_FALSE(printer.collateCopies());
  EXPECT_EQ(printer.fromPage(), 2);
  EXPECT_EQ(printer.toPage(), 3);
}

// Runs only where a CUPS scheduler answers: every queue it lists can be described.
TEST(CupsPrinterBackendTest, DescribesTheSchedulersQueues) {
  TCupsPrinterBackend cups;
  const QStringList names = cups.PrinterNames();
  if (names.isEmpty()) GTEST_SKIP() << "no CUPS scheduler with queues answers here";
  for (const QString& name : names) {
    // The description comes straight from this backend object and goes through the same mapping,
    // so the limits tested with the fake are checked on real queues.
    const TPrinterCaps caps = TPrinters::MapDescription(cups.Describe(name));
    EXPECT_EQ(caps.DeviceName, name);
    // A listed queue may still fail to answer; then its name is all that can be checked.
    if (!caps.Known) continue;
    EXPECT_LE(caps.Driver.size(), 63);
    // An "@" would mean that a user name or password from the device address had been left in.
    EXPECT_FALSE(caps.Port.contains('@'));
    EXPECT_LE(caps.BinCodes.size(), 65);
  }
}

}  // namespace
