// Creating data files from a table's definitions, the FileFlags rules, the page-size
// analysis on worked layouts and its report window.

#include "BTRVAnalysisWindow.h"
#include "BTRVTables.h"
#include "DataFileMaker.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>

#include <cstring>

using namespace btrv;
using namespace btrvtest;

namespace {

// Single-segment indexes on string fields of the given key lengths.
void DefineKeys(TBTRVTable& t, const std::vector<int>& lengths, int duplicatesAt = -1) {
  t.SetName(QStringLiteral("TabX"));
  // Field Fi and index Ii share the number i, so lengths {4, 8, 30} give three fields of 42 bytes
  // together and three indexes, each covering one whole field.
  for (size_t i = 0; i < lengths.size(); ++i) {
    QString name = QStringLiteral("F%1").arg(i);
    t.BTRVFields().Add(name, btString, lengths[i]);
    TBTIIndexFlags flags;
    // The default of -1 equals no index number, so without the argument no index gets Duplicates.
    if (int(i) == duplicatesAt) flags.Include(Duplicates);
    t.IndexDefs().AddSegment(QStringLiteral("I%1").arg(i), int(i), flags, name, 0, 0);
  }
  // The tables defined here are analysed without being created or opened, so the offsets are
  // worked out now, after the last field is added.
  ComputeOffsets(t.BTRVFields());
}

}  // namespace

// Works on definitions alone: no data file is made, so there is no check for the engine library as
// in the BTRVCreate tests.
TEST(BTRVPageSize, WorkedLayouts) {
  struct Case {
    const char* What;
    std::vector<int> Keys;
    int DuplicatesAt;
    // Minimum is the larger of two demands. Nine keys of 4 bytes need only (24 + 4) * 8 + 12 = 236
    // bytes by structure, yet nine segments ask for 1024, so 1024 stands in both columns. Physical
    // is the sum of the fields plus 2, and 8 more for the Duplicates index: 4 + 8 + 38 + 2 + 8 =
    // 60.
    int BySegments, Minimum, Physical;
  } cases[] = {
      // segments 3 -> 512; B = 30, D = 24: (24 + 30) * 8 + 12 = 444 -> 512.
      {"keys 4, 8, 30", {4, 8, 30}, -1, 512, 512, 42 + 2},
      // B = 38, D = 24: 508 -> 512; a Duplicates index makes D = 28: 540 -> 1024.
      {"keys 4, 8, 38", {4, 8, 38}, -1, 512, 512, 50 + 2},
      {"keys 4, 8, 38 with duplicates", {4, 8, 38}, 1, 512, 1024, 50 + 2 + 8},
      {"nine segments", {4, 4, 4, 4, 4, 4, 4, 4, 4}, -1, 1024, 1024, 36 + 2},
  };
  for (const Case& c : cases) {
    TBTRVTable t;
    DefineKeys(t, c.Keys, c.DuplicatesAt);
    TPageSizeAnalysis a = AnalyzePageSizeOf(t.BTRVFields(), t.IndexDefs(), {});
    EXPECT_EQ(a.MinimumBySegments, c.BySegments) << c.What;
    EXPECT_EQ(a.MinimumPageSize, c.Minimum) << c.What;
    EXPECT_EQ(a.PhysicalRecordLength, c.Physical) << c.What;
    // The size finally chosen also depends on the waste, so only its bounds are checked here: not
    // below the minimum and a multiple of 512.
    EXPECT_GE(a.PageSize, c.Minimum) << c.What;
    EXPECT_EQ(a.PageSize % 512, 0) << c.What;
    EXPECT_TRUE(a.Chosen.Usable()) << c.What;
    // value() yields an empty string when the list is too short, so a missing line fails the
    // comparison instead of stopping the program.
    EXPECT_EQ(a.Report.value(0), QStringLiteral("Minimum page size because of number of segments   : ") +
                                     QString::number(c.BySegments));
    EXPECT_EQ(a.Report.value(1), QStringLiteral("Minimum page size because of structure of indexes : ") +
                                     QString::number(c.Minimum));
  }
  // 60 segments: 4096 and nothing else.
  TBTRVTable t;
  t.SetName(QStringLiteral("TabX"));
  t.BTRVFields().Add(QStringLiteral("A"), btString, 1);
  // s / 10 gives six indexes of ten segments, all on the one-byte field A. Their keys are only 10
  // bytes long, so by structure (24 + 10) * 8 + 12 = 284 would fit a 512-byte page; the number of
  // segments alone forces 4096.
  for (int s = 0; s < 60; ++s)
    t.IndexDefs().AddSegment(QStringLiteral("I%1").arg(s / 10), s / 10, {}, QStringLiteral("A"), 0, 0);
  TPageSizeAnalysis a = AnalyzePageSizeOf(t.BTRVFields(), t.IndexDefs(), {});
  EXPECT_EQ(a.MinimumBySegments, 4096);
  EXPECT_EQ(a.PageSize, 4096);
}

TEST(BTRVPageSize, WasteAndReport) {
  TBTRVTable t;
  DefineKeys(t, {4, 8, 30});
  TPageSizeAnalysis a = AnalyzePageSizeOf(t.BTRVFields(), t.IndexDefs(), {});
  // R = 44 at 512: (506 div 44) = 11 records, 506 mod 44 = 22 bytes unused.
  EXPECT_GT(a.Chosen.RecordsPerPage, 0);
  EXPECT_LT(a.Chosen.OverallWaste, 100.0);
  // Fatal on a mismatch, because Indexes[0] and Indexes[2] are read below.
  ASSERT_EQ(a.Chosen.Indexes.size(), 3u);
  // The exact figures belong to a 512-byte page and would differ at another size.
  if (a.PageSize == 512) {
    EXPECT_EQ(a.Chosen.RecordsPerPage, 11);
    EXPECT_NEAR(a.Chosen.DataWaste, 22.0 / 512 * 100, 1e-9);
    // An index entry takes the key length plus 8 bytes: 4 + 8 = 12 for the first key, and 506 / 12
    // gives 42 whole entries.
    EXPECT_EQ(a.Chosen.Indexes[0].KeysPerPage, 506 / 12);
    // The third key takes 30 + 8 = 38 bytes an entry; 500 = 13 * 38 + 6, so 6 of 512 bytes are
    // left over, about 1.17 percent.
    EXPECT_NEAR(a.Chosen.Indexes[2].Waste, double(500 % 38) / 512 * 100, 1e-9);
  }
  QStringList r = a.Report;
  // contains() compares whole entries of the list, so a change of spacing or punctuation in a
  // report line fails here too.
  EXPECT_TRUE(r.contains(QStringLiteral("Record statistics :")));
  EXPECT_TRUE(r.contains(QStringLiteral("Original record size : 42")));
  EXPECT_TRUE(r.contains(QStringLiteral("Number of indexes    : 3")));
  EXPECT_TRUE(r.contains(QStringLiteral("Optimum page size           : ") + QString::number(a.PageSize)));
  EXPECT_TRUE(r.contains(QStringLiteral("Best fit with record size up to 10% smaller")));
  EXPECT_TRUE(r.contains(QStringLiteral("Best fit with record size up to 50% larger")));
  EXPECT_TRUE(r.contains(QStringLiteral("50% comparison")));
  EXPECT_TRUE(r.contains(QStringLiteral("Page size dRec   Total   Data     00     01     02")));
  // The waste figure follows the prefix on the same line, so this line is searched by its
  // beginning. Numbering starts at 00, which makes 02 the last of the three indexes.
  bool indexLine = false;
  for (const QString& l : r) indexLine = indexLine || l.startsWith(QStringLiteral("  Index 02 pages waste      : "));
  EXPECT_TRUE(indexLine);

  // Key-only notes.
  TBTRVTable one;
  // A single 10-byte field with one index on it: the record holds nothing but its key. Without the
  // flag the report recommends key-only; with FKeyOnly the analysis computes for such a file.
  DefineKeys(one, {10});
  EXPECT_TRUE(AnalyzePageSizeOf(one.BTRVFields(), one.IndexDefs(), {}).Report.contains(QStringLiteral("File should be key-only")));
  TPageSizeAnalysis k = AnalyzePageSizeOf(one.BTRVFields(), one.IndexDefs(), {FKeyOnly});
  EXPECT_TRUE(k.KeyOnly);
  // E = 18: from 8 * 18 + 523 = 667 -> 512 on, the least waste: 3060 = 170 * 18.
  EXPECT_EQ(k.PageSize, 3072);
  // The same flag on the table with three indexes is answered with a note in the report, not with
  // an exception.
  EXPECT_TRUE(AnalyzePageSizeOf(t.BTRVFields(), t.IndexDefs(), {FKeyOnly}).Report.contains(QStringLiteral("File cannot be key-only")));

  // The report goes to the window under the table's name.
  QString caption;
  QStringList lines;
  // The handler writes to locals of this test by reference, so it has to be taken out again before
  // they go out of scope.
  SetAnalysisReportHandler([&](const QString& c, const QStringList& l) {
    caption = c;
    lines = l;
  });
  // Both start with values other than the expected results, so an output that is never written
  // shows up below.
  int pageSize = 0;
  bool keyOnly = true;
  // The first argument asks for the report; the calls in the file tests pass false and get only
  // the two results.
  t.AnalyzePageSize(true, pageSize, keyOnly);
  SetAnalysisReportHandler(nullptr);
  EXPECT_EQ(caption, QStringLiteral("Analisys of table TabX"));
  EXPECT_EQ(lines, a.Report);
  EXPECT_EQ(pageSize, a.PageSize);
  EXPECT_FALSE(keyOnly);
}

TEST(BTRVPageSize, ReportWindow) {
  // QApplication keeps a reference to argc and uses argv for as long as it lives, and the object
  // made below outlives this test, so these must be static.
  static int argc = 1;
  static char name[] = "CreateTest";
  static char* argv[] = {name, nullptr};
  // The platform is read when QApplication is constructed, so it is set before that. offscreen
  // lets the test run without a display; a platform named in the environment wins.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt allows one application object per process, so an existing one is used again.
  if (!QApplication::instance()) new QApplication(argc, argv);
  std::unique_ptr<QDialog> w(CreateAnalysisReportWindow(QStringLiteral("Analisys of table TabX"), {"a", "b"}));
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Analisys of table TabX"));
  EXPECT_EQ(w->size(), QSize(600, 400));
  EXPECT_TRUE(w->isModal());
  auto* memo = w->findChild<QPlainTextEdit*>();
  ASSERT_NE(memo, nullptr);
  EXPECT_TRUE(memo->isReadOnly());
  EXPECT_EQ(memo->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  EXPECT_EQ(memo->font().family(), QStringLiteral("Courier New"));
  EXPECT_EQ(memo->toPlainText(), QStringLiteral("a\nb"));
}

namespace {

// Base for the tests that create real files. Each test gets its own fixture and so its own empty
// directory; GTEST_SKIP in SetUp keeps the test body from running when the engine is missing.
class BTRVCreate : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!EngineAvailable()) GTEST_SKIP() << "engine library not available";
    ASSERT_TRUE(dir.isValid());
  }
  QString Path(const char* n) { return dir.path() + QLatin1Char('/') + QString::fromLatin1(n); }
  // Removed with its contents when the fixture is destroyed, which is after the tables local to
  // the test body are gone.
  QTemporaryDir dir;
};

// Reads two bytes in the machine's byte order. memcpy is used because the offset need not be
// aligned for a uint16_t; the caller keeps offset + 2 within the buffer.
uint16_t StatU16(TBTRVTable& t, int offset) {
  uint16_t v;
  std::memcpy(&v, t.StatBuffer().constData() + offset, 2);
  return v;
}

}  // namespace

TEST_F(BTRVCreate, FileFromTheDefinitions) {
  TBTRVTable t;
  t.SetName(QStringLiteral("TabLei"));
  t.SetTableName(Path("KZ_LEI_1.DAT"));
  t.BTRVFields().Add(QStringLiteral("Nr"), btAutoInc);
  t.BTRVFields().Add(QStringLiteral("Kurz"), btString, 10);
  t.BTRVFields().Add(QStringLiteral("Menge"), btInteger);
  t.BTRVFields().Add(QStringLiteral("Text"), btNOTE, 200);
  t.IndexDefs().AddSegment(QStringLiteral("NrKurz"), 0, {}, QStringLiteral("Nr"), 0, 0);
  // Same name and index number as the line before, so this adds a second segment to that index:
  // four segments, but three indexes.
  t.IndexDefs().AddSegment(QStringLiteral("NrKurz"), 0, {}, QStringLiteral("Kurz"), 0, 0);
  t.IndexDefs().AddSegment(QStringLiteral("Nr"), 1, {}, QStringLiteral("Nr"), 0, 0);
  t.IndexDefs().AddSegment(QStringLiteral("Menge"), 2, {Duplicates}, QStringLiteral("Menge"), 0, 0);
  t.SetForcePageSize(true);
  t.SetPageSize(1536);
  ASSERT_TRUE(t.CreateTable());
  t.Open();
  // Auto-increment 4, string 10, integer 4 and the note's 2 make 20.
  EXPECT_EQ(StatU16(t, 0), 20);    // record length: the note counts 2
  EXPECT_EQ(StatU16(t, 2), 1536);  // the forced page size
  EXPECT_EQ(StatU16(t, 4), 3);
  EXPECT_TRUE(t.FileFlags().Contains(VarRecs));  // a note field makes variable records
  const auto* spec = reinterpret_cast<const uint8_t*>(t.StatBuffer().constData());
  // The key specifications start at byte 16 and take 16 bytes per segment, with the type at byte
  // 10 of each. NrKurz fills the first two, so the single-segment Nr key is the third, at 16 + 32.
  EXPECT_EQ(spec[16 + 10], 1);       // AutoInc in a two-segment key: integer
  EXPECT_EQ(spec[16 + 16 + 10], 0);  // the string segment
  EXPECT_EQ(spec[16 + 32 + 10], 15);  // a single-segment AutoInc key
  EXPECT_EQ(t.IndexDefs().Count(), 3);
  EXPECT_EQ(t.IndexDefs()[0].Fields(), QStringLiteral("Nr;Kurz"));
  // The engine fills the auto-increment value; the duplicates key takes equal values.
  for (int i = 0; i < 2; ++i) {
    // Nr is left unset, and Menge is 5 both times, which the second Post survives only because
    // that index has Duplicates.
    t.Append();
    t.FieldByName(QStringLiteral("Kurz")).SetAsString(QStringLiteral("K%1").arg(i));
    t.FieldByName(QStringLiteral("Menge")).SetAsInteger(5);
    t.Post();
  }
  EXPECT_EQ(t.RecordCount(), 2);
  t.SetIndexName(QStringLiteral("Nr"));
  t.Last();
  EXPECT_EQ(t.FieldByName(QStringLiteral("Nr")).AsInteger(), 2);
  // CreateTable refuses an open table, so the table is closed before it is created again.
  t.Close();

  // Created again: the analysed page size, the file replaced.
  t.SetForcePageSize(false);
  ASSERT_TRUE(t.CreateTable());
  t.Open();
  // The two records posted before are gone, which shows that the old file was not kept.
  EXPECT_EQ(t.RecordCount(), 0);
  int analysed = 0;
  bool keyOnly = false;
  t.AnalyzePageSize(false, analysed, keyOnly);
  EXPECT_EQ(StatU16(t, 2), analysed);
  EXPECT_THROW(t.CreateTable(), EDatabaseError);  // not on an open table
}

TEST_F(BTRVCreate, NameOfTheFullLengthIsCreatedOpenedAndWritten) {
  // 254 bytes: what the engine's key buffer carries with the terminator; umlauts count twice.
  QString folder = dir.path();
  while (QFile::encodeName(folder).size() < 200) folder += QStringLiteral("/Kundenaufträge");
  ASSERT_TRUE(QDir().mkpath(folder));
  QString path = folder + QLatin1Char('/');
  // Fills up to exactly 254 bytes, with 4 kept for the extension: a path of 210 bytes so far gets
  // 40 letters, and 210 + 40 + 4 = 254. The count is in encoded bytes, not characters, since each
  // umlaut in the folder name takes two in UTF-8.
  path += QString(254 - QFile::encodeName(path).size() - 4, QLatin1Char('k')) + QStringLiteral(".DAT");
  ASSERT_EQ(QFile::encodeName(path).size(), 254);
  TBTRVTable t;
  t.SetName(QStringLiteral("TabLang"));
  t.SetTableName(path);
  t.BTRVFields().Add(QStringLiteral("Nr"), btInteger);
  t.IndexDefs().AddSegment(QStringLiteral("Nr"), 0, {}, QStringLiteral("Nr"), 0, 0);
  ASSERT_TRUE(t.CreateTable());
  t.Open();
  t.Append();
  t.FieldByName(QStringLiteral("Nr")).SetAsInteger(7);
  t.Post();
  t.Close();
  // Opened a second time so that the value read comes from the file and not from the record buffer
  // of the Post.
  t.Open();
  t.First();
  EXPECT_EQ(t.FieldByName(QStringLiteral("Nr")).AsInteger(), 7);
}

// Alternate keys without a sequence file of their own get the program's sequence.
TEST_F(BTRVCreate, AlternateKeysCarryTheProgramSequence) {
  TBTRVTable t;
  t.SetName(QStringLiteral("TabAlt"));
  t.SetTableName(Path("ALT.DAT"));
  t.BTRVFields().Add(QStringLiteral("Nr"), btInteger);
  t.BTRVFields().Add(QStringLiteral("Name"), btString, 10);
  t.IndexDefs().AddSegment(QStringLiteral("Nr"), 0, {}, QStringLiteral("Nr"), 0, 0);
  t.IndexDefs().AddSegment(QStringLiteral("Name"), 1, {Duplicates, Modifiable, BAlternate}, QStringLiteral("Name"),
                           0, 0);
  t.SetForcePageSize(true);
  t.SetPageSize(1024);
  ASSERT_TRUE(t.CreateTable());
  t.Open();
  int nr = 0;
  for (const char* name : {"zander", "Meyer", "muhr", "adam"}) {
    t.Append();
    // The Nr index has no Duplicates, so every record needs a number of its own.
    t.FieldByName(QStringLiteral("Nr")).SetAsInteger(++nr);
    t.FieldByName(QStringLiteral("Name")).SetAsString(QString::fromLatin1(name));
    t.Post();
  }
  t.SetIndexName(QStringLiteral("Name"));
  QStringList order;
  // trimmed() makes the comparison independent of any padding to the field's 10 bytes.
  for (t.First(); !t.Eof(); t.Next()) order << t.FieldByName(QStringLiteral("Name")).AsString().trimmed();
  // Plain byte order would put the capitals first.
  EXPECT_EQ(order, (QStringList{QStringLiteral("adam"), QStringLiteral("Meyer"), QStringLiteral("muhr"),
                                QStringLiteral("zander")}));
  t.Close();
}

TEST_F(BTRVCreate, BadDefinitions) {
  struct Case {
    const char* What;
    // Runs after the sound common definitions below, so each case adds just one thing that
    // CreateTable must refuse.
    std::function<void(TBTRVTable&)> Setup;
    // %1 is replaced by the table name as it stands after Setup, because two of the cases change
    // it. Their name is a slash and 254 letters, 255 in all, one more than the longest name
    // accepted.
    QString Message;
  } cases[] = {
      {"unknown segment field",
       [](TBTRVTable& t) { t.IndexDefs().AddSegment(QStringLiteral("X"), 0, {}, QStringLiteral("Gibtsnicht"), 0, 0); },
       QStringLiteral("Field Gibtsnicht doesn't exists (TableName: %1)")},
      {"over-long file name",
       [](TBTRVTable& t) { t.SetTableName(QLatin1Char('/') + QString(254, QLatin1Char('n'))); },
       QStringLiteral("TabX: TableName can be up to 255 characters long including terminator.(%1).")},
      {"over-long file name, libraries' revision",
       [](TBTRVTable& t) {
         SetBtrvLibrariesRevision(true);
         t.SetTableName(QLatin1Char('/') + QString(254, QLatin1Char('n')));
       },
       QStringLiteral("TabX: Length of the TableName can't be more than 254 characters(%1).")},
      {"two variable fields",
       [](TBTRVTable& t) {
         t.BTRVFields().Add(QStringLiteral("N1"), btNOTE, 100);
         t.BTRVFields().Add(QStringLiteral("N2"), btNOTE, 100);
       },
       QStringLiteral("TabX: There can be only one btLVAR, btNote field per record.(%1).")},
  };
  for (const Case& c : cases) {
    TBTRVTable t;
    t.SetName(QStringLiteral("TabX"));
    t.SetTableName(Path("KZ_BAD_1.DAT"));
    t.BTRVFields().Add(QStringLiteral("Nr"), btInteger);
    t.SetForcePageSize(true);
    t.SetPageSize(1024);
    c.Setup(t);
    try {
      t.CreateTable();
      // Reached only when nothing was thrown. The failure is not fatal, so the remaining cases
      // still run.
      ADD_FAILURE() << c.What;
    } catch (const EBTRVException& e) {
      EXPECT_EQ(e.Message(), c.Message.arg(t.TableName())) << c.What;
    }
    // The revision is a setting shared by all tables. Left on, it would change the message wording
    // for the cases and tests that follow.
    SetBtrvLibrariesRevision(false);
  }
  // A record that fits no page size: the engine refuses the page size 0.
  TBTRVTable big;
  big.SetName(QStringLiteral("TabBig"));
  big.SetTableName(Path("KZ_BIG_1.DAT"));
  // 20 * 255 = 5100 bytes, more than a 4096-byte page can hold.
  for (int i = 0; i < 20; ++i) big.BTRVFields().Add(QStringLiteral("F%1").arg(i), btString, 255);
  big.IndexDefs().AddSegment(QStringLiteral("I"), 0, {}, QStringLiteral("F0"), 0, 0);
  // Starts at -1 so that the expected 0 must have been written by the analysis.
  int pageSize = -1;
  bool keyOnly = false;
  big.AnalyzePageSize(false, pageSize, keyOnly);
  EXPECT_EQ(pageSize, 0);
  // No page size is forced here, so CreateTable works with the analysed 0 and the engine's refusal
  // arrives as an exception.
  EXPECT_THROW(big.CreateTable(), EBTRVException);
}

TEST(BTRVFileFlags, RulesWhileDesigning) {
  TBTRVTable t;
  t.SetName(QStringLiteral("TabX"));
  t.SetTableName(QStringLiteral("KZ_X.DAT"));
  t.BTRVFields().Add(QStringLiteral("A"), btInteger);
  t.BTRVFields().Add(QStringLiteral("B"), btInteger);
  t.IndexDefs().AddSegment(QStringLiteral("A"), 0, {}, QStringLiteral("A"), 0, 0);
  t.IndexDefs().AddSegment(QStringLiteral("B"), 1, {}, QStringLiteral("B"), 0, 0);
  // The rules are enforced only while designing; two indexes are defined above so that FKeyOnly
  // breaks its rule.
  t.SetDesigning(true);
  struct Case {
    TBTIFileFlags Flags;
    const char* Message;
  } cases[] = {
      {{FKeyOnly}, "TabX: Cannot set KeyOnly flag if number of indexes is not 1.(KZ_X.DAT)."},
      {{VarRecs}, "TabX: Cannot set VarRecs flag maunally.(KZ_X.DAT)."},
  };
  for (const Case& c : cases) {
    try {
      t.SetFileFlags(c.Flags);
      ADD_FAILURE() << c.Message;
    } catch (const EBTRVException& e) {
      EXPECT_EQ(e.Message(), QString::fromLatin1(c.Message));
    }
    // A refused assignment leaves the flags as they were, here empty.
    EXPECT_TRUE(t.FileFlags().Empty());
  }
  t.SetFileFlags({DataCompression});
  EXPECT_TRUE(t.FileFlags().Contains(DataCompression));
  // The memo field is what makes the difference: VarRecs was refused above without one and is
  // accepted now.
  t.BTRVFields().Add(QStringLiteral("M"), btMemo);
  t.SetFileFlags({VarRecs});  // with a blob field
  EXPECT_TRUE(t.FileFlags().Contains(VarRecs));
  t.SetDesigning(false);
  // The table still has two indexes, so the same assignment that threw while designing passes
  // here.
  t.SetFileFlags({FKeyOnly});  // at run time only stored
  EXPECT_TRUE(t.FileFlags().Contains(FKeyOnly));
}
