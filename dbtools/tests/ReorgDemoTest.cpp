// The reorganisation on the demo root with its reorganisation samples: the data check names
// the broken chain before, the rebuild of the documents and of the material mends it (the
// chain's end, the text of no position, the material without number), and the check then
// finds the files sound.

#include "ReorgRoot.h"

#include "CheckRec.h"

#include <QLabel>
#include <QProcess>

namespace {

struct TRun {
  int Code = -1;
  QString Output;
};

TRun RunProgram(const QString& program, const QStringList& arguments) {
  QProcess p;
  p.start(program, arguments);
  TRun r;
  if (!p.waitForFinished(180000)) return r;
  r.Code = p.exitCode();
  r.Output = QString::fromLocal8Bit(p.readAllStandardOutput()) + QString::fromLocal8Bit(p.readAllStandardError());
  return r;
}

class ReorgDemoTest : public TReorgRoot {
 protected:
  void SetUp() override {
    TReorgRoot::SetUp();
    const TRun made = RunProgram(QStringLiteral(MKDATAROOT_PROGRAM), {QStringLiteral("--reorg-samples"), FDir.path()});
    ASSERT_EQ(made.Code, 0) << made.Output.toStdString();
  }
  TRun Check() {
    CloseAll();
    BTRCALL(B_STOP, nullptr, nullptr, nullptr, nullptr, 0, 0);
    return RunProgram(QStringLiteral(BTRVCHECK_PROGRAM), {FData});
  }
  std::vector<QString> Values(const char* table, const char* file, const char* field) {
    std::vector<QString> out;
    for (const auto& r : Records(table, file, field)) out.push_back(r.second);
    return out;
  }
  static bool Has(const std::vector<QString>& values, const QString& value) {
    return std::find(values.begin(), values.end(), value) != values.end();
  }
};

TEST_F(ReorgDemoTest, TheSamplesAreMendedAndTheCheckFindsTheFilesSound) {
  const TRun before = Check();
  EXPECT_NE(before.Code, 0) << before.Output.toStdString();  // the broken chain of project 1900
  ASSERT_TRUE(Has(Values("PTX_Table", "KZ_PTX_1.DAT", "Line1"), QStringLiteral("Verwaister Langtext")));
  ASSERT_TRUE(Has(Values("MAT_Table", "KZ_MAT_1.DAT", "M_Konto"), QString()));

  FSteps.RunItem(9);  // "Rechnungen"
  FSteps.RunItem(7);  // "Material"
  EXPECT_FALSE(FContext.FAbort) << Log().toStdString();
  EXPECT_EQ(LogCount(QStringLiteral("Material: ") + Path("KZ_MAT_1.DAT") + QStringLiteral(" erfolgreich reorganisiert!")), 1)
      << Log().toStdString();
  EXPECT_EQ(LogCount(QStringLiteral("nicht reorganisiert")), 0) << Log().toStdString();

  const auto texts = Values("PTX_Table", "KZ_PTX_1.DAT", "Line1");
  EXPECT_FALSE(Has(texts, QStringLiteral("Verwaister Langtext")));
  EXPECT_TRUE(Has(texts, QStringLiteral("Langtext der ersten Position")));
  EXPECT_FALSE(Has(Values("MAT_Table", "KZ_MAT_1.DAT", "M_Konto"), QString()));
  EXPECT_TRUE(Has(Values("FKT_Table", "KZ_FKT_1.DAT", "BEZEICHN"), QStringLiteral("REORG-BEISPIEL")));

  const TRun after = Check();
  EXPECT_EQ(after.Code, 0) << after.Output.toStdString() << "\n" << Log().toStdString();
}

}  // namespace

namespace {

// The demo's bookings of project 1900 still have the old layout: the record-layout check finds
// them and converts them.
TEST_F(ReorgDemoTest, TheRecordCheckConvertsTheOldBookings) {
  const auto before = Values("BelALT_Table", "KZ_BEL_1.DAT", "BelegNr");
  ASSERT_EQ(before.size(), 3u);
  CloseAll();
  TRecordCheck check;
  ASSERT_TRUE(check.NeedsConversion());
  EXPECT_TRUE(check.BelNeedsConversion());
  check.RunConversions();
  EXPECT_EQ(check.Label3->text(), TRecordCheck::SuccessText());
  EXPECT_EQ(Values("BEL_Table", "KZ_BEL_1.DAT", "BelegNr"), before);
  TRecordCheck again;
  EXPECT_FALSE(again.NeedsConversion());
}

}  // namespace
