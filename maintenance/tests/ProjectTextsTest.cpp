// The files the maintenance records name (documents directory, notes names, the site's notes
// name taken back from the notes window, contract documents kept inside the directory) and the
// project number walk with its report lines.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "BTRVIParams.h"
#include "BTRVTables.h"
#include "DocumentLinkRules.h"
#include "MaintenanceRoot.h"
#include "TestPrint.h"
#include "MaintenanceTexts.h"
#include "ProjectNumberCheck.h"
#include "WartTables.h"

namespace {

using namespace MaintenanceTexts;

// Runs the name and path functions against a temporary directory tree, then the gap search over
// project numbers, first on plain lists and then on a project table. The tests are largely tables
// of cases in one loop that print the failing input. SetUp creates DATA/DOC below the temporary
// root; FDocs ends in a slash because file names are appended to it directly. The last test takes
// its data files from TMaintenanceRoot instead.
class ProjectTextFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FRoot.isValid());
    FDocs = FRoot.path() + "/DATA/DOC/";
    ASSERT_TRUE(QDir().mkpath(FDocs));
  }
  // Missing parent directories are made first, because opening a file for writing does not create
  // them. WriteOnly truncates, so touching an existing file replaces its content. A failed ASSERT
  // here leaves just this helper, and the calling test goes on.
  void Touch(const QString& path, const QByteArray& bytes = "x") {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  QTemporaryDir FRoot;
  QString FDocs;
};

TEST_F(ProjectTextFiles, DocumentsDirectoryFollowsTheCompanyPath) {
  const QString root = FRoot.path() + "/";
  QDir().mkpath(root + "DOKU");
  // A relative entry is taken below the root and the result ends in one forward slash: "DOKU\" and
  // "DOKU" both give root + "DOKU/". An empty entry falls back to DATA/DOC/.
  struct {
    QString Pfad5, Expected;
  } cases[] = {
      {"", root + "DATA/DOC/"},
      {"DOKU\\", root + "DOKU/"},
      {"DOKU", root + "DOKU/"},
      {FRoot.path() + "/DATA/DOC", root + "DATA/DOC/"},
      // A drive letter or a network name cannot be used here: no directory, never a guess.
      {"D:\\DOCS\\", ""},
      {"\\\\server\\docs\\", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(DocumentsDir(c.Pfad5, root), c.Expected) << c.Pfad5.toStdString();
}

TEST_F(ProjectTextFiles, NotesNames) {
  // Project and site take four characters and the device three, padded with blanks or cut: 12345,
  // 00012 and 0001 become 1234, 0001 and 000, hence 12340001000.TXW.
  struct {
    QString Project, Site, Device, Expected;
  } cases[] = {
      {"12", "001", "001", "12  001 001.TXW"},
      {"1", "001", "001", "1   001 001.TXW"},
      {"12345", "00012", "0001", "12340001000.TXW"},
  };
  for (const auto& c : cases) EXPECT_EQ(DeviceNotesName(c.Project, c.Site, c.Device), c.Expected);
  EXPECT_EQ(SiteNotesName(" LINDEN "), "LINDEN.TXW");
  // A blank name gives no file name at all, not a bare ".TXW".
  EXPECT_EQ(SiteNotesName("  "), "");
}

TEST_F(ProjectTextFiles, SiteNotesNameTakenBackOnlyFromTheDocumentsDirectory) {
  QDir().mkpath(FDocs + "SUB");
  struct {
    QString Edited;
    bool Ok;
    QString Info;
  } cases[] = {
      {"HAUS2.TXW", true, "HAUS2"},           // not saved elsewhere: the name handed in
      {FDocs + "HAUS2.TXW", true, "HAUS2"},   // saved under another name
      {FDocs + "haus3.txw", true, "haus3"},
      {FDocs + "A.B.TXW", true, "A.B"},       // only the last ".TXW" goes
      {FDocs + "NOTIZ", true, "NOTIZ"},
      {FDocs + "LANGERNAME.TXW", false, ""},  // longer than the field
      {FDocs + "SUB/HAUS.TXW", false, ""},    // another directory loses the link
      {FRoot.path() + "/HAUS.TXW", false, ""},
  };
  for (const auto& c : cases) {
    const TInfoResult r = InfoFromEditedName(c.Edited, FDocs);
    EXPECT_EQ(r.Ok, c.Ok) << c.Edited.toStdString();
    EXPECT_EQ(r.Info, c.Info) << c.Edited.toStdString();
    // Each refusal carries the same text, and a name that is taken back leaves the message empty.
    EXPECT_EQ(r.Message, c.Ok ? QString() : NotesOutsideText()) << c.Edited.toStdString();
  }
}

TEST_F(ProjectTextFiles, ContractDocumentsStayInsideTheDocumentsDirectory) {
  Touch(FDocs + "WartBer.RTF");
  Touch(FDocs + "SUB/Brief.doc");
  Touch(FDocs + "SUB/run.sh");
  // The file exists, so its refusal comes from where it lies and not from its absence.
  Touch(FRoot.path() + "/outside.RTF");
  struct {
    QString Name, Path, Message;
  } cases[] = {
      {"", "", ""},
      {"NEU", FDocs + "NEU.RTF", ""},
      {"WARTBER", FDocs + "WartBer.RTF", ""},  // the existing file, whatever its letter case
      {"SUB\\Brief.doc", FDocs + "SUB/Brief.doc", ""},  // a directory part: as it is, no ".RTF"
      {FDocs + "SUB/Brief.doc", FDocs + "SUB/Brief.doc", ""},
      {"..\\outside.RTF", "", OutsideText("..\\outside.RTF")},
      {FRoot.path() + "/outside.RTF", "", OutsideText(FRoot.path() + "/outside.RTF")},
      {"C:\\WINDOWS\\x.RTF", "", OutsideText("C:\\WINDOWS\\x.RTF")},
      {"SUB/run.sh", "", DocumentLinkRules::ProgramRefusedText(QDir::toNativeSeparators(FDocs + "SUB/run.sh"))},
  };
  for (const auto& c : cases) {
    const TDocumentPath p = ContractDocumentPath(c.Name, FDocs);
    EXPECT_EQ(p.Path, c.Path) << c.Name.toStdString();
    EXPECT_EQ(p.Message, c.Message) << c.Name.toStdString();
  }
  // F2 keeps the name one file of the directory.
  EXPECT_EQ(NewContractDocumentPath("NEU", FDocs).Path, FDocs + "NEU.RTF");
  EXPECT_EQ(NewContractDocumentPath("wartber", FDocs).Path, FDocs + "WartBer.RTF");
  // The backslash turns into an underscore, so "..\x" becomes one odd file name inside the
  // directory instead of a step to its parent.
  EXPECT_EQ(NewContractDocumentPath("..\\x", FDocs).Path, FDocs + ".._x.RTF");
  // With no documents directory, which is what DocumentsDir gives for a drive letter, there is no
  // path either.
  EXPECT_TRUE(ContractDocumentPath("NEU", "").Path.isEmpty());
}

TEST_F(ProjectTextFiles, ANewContractDocumentIsWrittenOnceAndNeverOverwritten) {
  const QString path = FDocs + "NEU.RTF";
  ASSERT_TRUE(CreateContractDocument(path));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("{\\rtf1\\ansi\\ansicpg1252\\uc1}\r\n"));
  f.close();
  Touch(path, "{\\rtf1 kept}");
  // The second call still returns true: a document that is already there counts as success and
  // keeps its bytes.
  ASSERT_TRUE(CreateContractDocument(path));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), QByteArray("{\\rtf1 kept}"));
}

// ---- the project number walk ----------------------------------------------------------------

TEST(ProjectNumberGaps, ReportLines) {
  // The walk starts at the first number given, so {5, 8} does not report 1 to 4. Without a gap the
  // report is empty, heading included. Zero and negative numbers are refused by Add.
  struct {
    std::vector<int64_t> Numbers;
    bool Valid;
    QStringList Report;
  } cases[] = {
      {{1, 2, 3}, true, {}},
      {{}, true, {}},
      {{1, 2, 4}, true, {"Prüfung der Projektnummern...", "Fehlendes Projekt: 3", "Letzte Projektnr: 4"}},
      {{5, 8}, true, {"Prüfung der Projektnummern...", "Fehlendes Projekt: 6", "Fehlendes Projekt: 7", "Letzte Projektnr: 8"}},
      {{1, 3, 5}, true,
       {"Prüfung der Projektnummern...", "Fehlendes Projekt: 2", "Fehlendes Projekt: 4", "Letzte Projektnr: 5"}},
      // A gap of millions is one line, not a line per number.
      {{1, 5000000}, true, {"Prüfung der Projektnummern...", "Fehlende Projekte: 2 - 4999999", "Letzte Projektnr: 5000000"}},
      {{0}, false, {}},
      {{1, 2, -1}, false, {}},
  };
  for (const auto& c : cases) {
    TProjectNumberGaps gaps;
    bool valid = true;
    // The && stops feeding the list after the first refused number.
    for (int64_t n : c.Numbers) valid = valid && gaps.Add(n);
    EXPECT_EQ(valid, c.Valid);
    if (c.Valid) {
      EXPECT_EQ(gaps.Report(), c.Report);
    }
  }
  // Up to 1,000 missing numbers are listed one by one.
  TProjectNumberGaps thousand;
  thousand.Add(1);
  // Between 1 and 1002 lie the 1,000 numbers 2 to 1001, the largest gap still listed singly; 1003
  // below makes it 1,001 and one line.
  thousand.Add(1002);
  EXPECT_EQ(thousand.GapLines().size(), 1000);
  EXPECT_EQ(thousand.GapLines().back(), "Fehlendes Projekt: 1001");
  TProjectNumberGaps more;
  more.Add(1);
  more.Add(1003);
  EXPECT_EQ(more.GapLines(), QStringList({"Fehlende Projekte: 2 - 1002"}));
}

class ProjectNumberFile : public TMaintenanceRoot {};

TEST_F(ProjectNumberFile, WalksTheProjectFileInNumberOrder) {
  // Inserted out of order, so a walk in order of insertion would not arrive at the single gap 3.
  for (const char* n : {"4", "1", "2"}) ASSERT_EQ(Insert(Projects(), {{"Konto", n}}), 0);
  btrv::TBTRVTable table;
  OpenWartTable(FModule, 75, table);
  int total = -1, last = 0;
  // The progress callback is first called with 0 done, which is where the total is picked up; the
  // last call reports all three records.
  const TProjectNumberResult r = CheckProjectNumbers(table, [&](int done, int all) {
    if (done == 0) total = all;
    last = done;
  });
  EXPECT_EQ(r.State, TProjectNumberResult::Gaps);
  EXPECT_EQ(r.Report, QStringList({"Prüfung der Projektnummern...", "Fehlendes Projekt: 3", "Letzte Projektnr: 4"}));
  EXPECT_EQ(total, 3);
  EXPECT_EQ(last, 3);
  table.Close();
  btrv::TBTRVTable closed;
  EXPECT_EQ(CheckProjectNumbers(closed).State, TProjectNumberResult::NotOpen);
}

}  // namespace
