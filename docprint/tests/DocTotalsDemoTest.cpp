// The demo root's final invoice of project 1002 (part 3 after parts 1 and 2) through the print
// run's own totals: its earlier parts come off the gross, the amount due is what is left.
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

#include "BTRVIParams.h"
#include "DemoRoot.h"
#include "DocPrintRun.h"
#include "DocTotals.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "GermanFormat.h"
#include "Messages.h"
#include "TVAccess.h"

namespace {

double DemoHeadAmount(const TVAccess& head, const char* field) {
  double v = 0;
  GermanFormat::TryStrToFloat(head.FieldValue(QString::fromLatin1(field)), v);
  return std::round(v * 1e6) / 1e6;
}

TEST(DocTotalsDemo, FinalInvoiceOfProject1002TakesOffItsTwoParts) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = dir.path() + QStringLiteral("/root");
  ASSERT_TRUE(MakeDemoRootWithUserFolder(root));

  const TDocPrintHandlers before = DefaultDocPrintHandlers();
  RegisterDocBandEngine();
  RegisterDocTotals();
  QStringList shown;
  Messages::SetHook([&](const TMessageRecord& m) {
    shown << m.Text;
    return int(mrOk);
  });
  {
    TForm_Controll fc;
    FormControll = &fc;
    TVAccess head;
    ASSERT_TRUE(ReadDemoHead(fc, head, QStringLiteral("1002")));

    TDocPrintRun run(nullptr);
    run.FormCreate();
    run.PrepareDocument(head.Position(), QStringLiteral("SchlussRech"), 0, 3);
    run.ShowSteps();
    ASSERT_TRUE(run.Cumulative);
    run.Handlers.ResetRunValues(run);
    bool print = true;
    run.Handlers.ComputeDocumentTotals(run, nullptr, print);
    const TDocTotals& t = DocTotalsOf(RunBandEngine(run));
    ASSERT_TRUE(t.TotalsComputed);
    EXPECT_FALSE(t.TotalsIncomplete);
    // Cumulative over parts 1 to 3 (the band engine has not run: no title surcharge, no
    // percentage base): 4200 + 950 + 11800 + 1650 + 32 × 28,50.
    EXPECT_DOUBLE_EQ(DemoHeadAmount(run.DBFKT, "Summe01"), 19512);
    EXPECT_DOUBLE_EQ(DemoHeadAmount(run.DBFKT, "Summe07"), 23219.28);
    EXPECT_DOUBLE_EQ(DemoHeadAmount(run.DBFKT, "Summe08"), 2380);
    EXPECT_DOUBLE_EQ(DemoHeadAmount(run.DBFKT, "Summe09"), 20839.28);
    EXPECT_DOUBLE_EQ(DemoHeadAmount(run.DBFKT, "Summe10"), 380);
    EXPECT_DOUBLE_EQ(DemoHeadAmount(run.DBFKT, "Summe15"), 3327.28);
    EXPECT_DOUBLE_EQ(t.AmountDue, 20839.28);
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char('|')).toStdString();
    FormControll = nullptr;
  }
  Messages::SetHook(nullptr);
  DefaultDocPrintHandlers() = before;
  BTRVI::ResetToInitialValues();
}

}  // namespace
