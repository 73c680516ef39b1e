// The demo root's journal through the list: previewed, and exported into the booking file. With
// JOURNAL_LOOK_PDF set, the list is also written there as a PDF for a look at it.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

#include "BTRVIParams.h"
#include "FormControll.h"
#include "JournalRun.h"
#include "Messages.h"
#include "QuickRep.h"
#include "RecJourList1.h"
#include "TVAccess.h"

namespace {

// Builds a demo data root with the external program, points the program-wide paths at it and runs
// the list over its journal. A single Prepare has to give both results: the pages, which are read
// from the page store, and the booking file, which is read from disk.
TEST(DemoJournal, TheDemoJournalPreviewsAndExports) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = dir.path();
  QProcess p;
  p.start(QStringLiteral(MKDATAROOT_PROGRAM), {root});
  ASSERT_TRUE(p.waitForFinished(120000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  BTRVI::ResetToInitialValues();
  BTRVI::RootPath = root + QLatin1Char('/');
  BTRVI::DataDir = root + QStringLiteral("/DATA/BASE/");
  BTRVI::UserDataDir = BTRVI::RootPath;
  QStringList shown;
  Messages::SetHook([&shown](const TMessageRecord& m) {
    shown << m.Text;
    return int(mrOk);
  });
  const QString book = root + QStringLiteral("/BUBE.TXT");
  // The hook answers in place of a save dialog, so the run writes to this path without a user.
  TJournalRun::SetSaveDialogHook([book](QWidget*, const QString&) { return book; });
  {
    TForm_Controll fc;
    FormControll = &fc;
    TVAccess journal;
    ASSERT_TRUE(fc.OpenTable(37, &journal));
    const int32_t entries = journal.RecordCount();
    ASSERT_GT(entries, 0);
    TRecJourList1 list;
    list.SetSortOrder(2);
    list.SetPrintColumns(true, true, true);
    // With this set of options Prepare writes the booking file too, so the file can be read right
    // after it.
    list.SetOptions(1, &journal, false, true, false, false, true);
    ASSERT_TRUE(list.Rechnungsjournal()->Prepare());
    const QStringList page = list.Rechnungsjournal()->PageStore().Texts(0);
    EXPECT_TRUE(page.contains(QStringLiteral("Rechnungsjournal")));
    EXPECT_TRUE(page.contains(QStringLiteral("2100001")));
    QFile f(book);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Splitting leaves one part after the last line feed, so a file with one finished line gives 2
    // parts and 2 - 1 = 1.
    const QList<QByteArray> lines = f.readAll().split('\n');
    EXPECT_GE(lines.size() - 1, 1);
    EXPECT_TRUE(lines[0].startsWith("L\t")) << lines[0].toStdString();
    if (qEnvironmentVariableIsSet("JOURNAL_LOOK_PDF")) {
      list.SetOptions(1, &journal, false, false, false, true, false);
      QString error;
      EXPECT_TRUE(list.Rechnungsjournal()->ExportToPdf(qEnvironmentVariable("JOURNAL_LOOK_PDF"), &error))
          << error.toStdString();
    }
    // The global points at the local fc and must be cleared before this block destroys it.
    FormControll = nullptr;
  }
  TJournalRun::SetSaveDialogHook({});
  Messages::SetHook({});
  BTRVI::ResetToInitialValues();
}

}  // namespace
