// The demo root's assignments of project 1002: the boiler's bill-of-material lines and the
// circulation pipe's take-off, read and printed by the band engine's line steps.
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "DemoRoot.h"
#include "BTRVIParams.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "Messages.h"
#include "PositionBandFixture.h"

namespace {

// Builds a demo root in a temporary folder, opens five of its files and lets the band engine read
// them through one context. The engine shares the test's table objects, so each half first makes
// its position the current record of pos, then steps through its lines or builds its take-off
// text.
TEST(DocBandBomDemo, Project1002HasLinesAndATakeOffByParts) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = dir.path() + QStringLiteral("/root");
  ASSERT_TRUE(MakeDemoRoot(root));
  Messages::SetHook([](const TMessageRecord&) { return int(mrOk); });
  {
    // Declared first in this block, so it is destroyed last, after the engine, the context and the
    // tables it opened; all are gone before the reset at the end.
    TForm_Controll fc;
    FormControll = &fc;
    TVAccess head, pos, mat, stk, mas;
    for (auto [a, n] : {std::pair{&head, 17}, std::pair{&pos, 20}, std::pair{&mat, 6}, std::pair{&stk, 22},
                        std::pair{&mas, 26}})
      ASSERT_TRUE(fc.OpenTable(n, a)) << n;
    TPositionBandContext ctx;
    ctx.T.DBFKT = &head;
    ctx.T.DBPOS = &pos;
    ctx.T.DBMAT = &mat;
    ctx.T.DBSTK = &stk;
    ctx.T.DBMAS = &mas;
    TDocBandEngine engine(ctx);
    // Clearing the buffer keeps fields of the previously found position out of the search; a
    // status of 0 means found.
    auto find = [&](const char* lot, const char* title, const char* number) {
      pos.SetIndexNumber(0);
      pos.ClearBuffer();
      SetChainKey(pos, QStringLiteral("1002"), QLatin1String(lot), QLatin1String(title), QLatin1String(number));
      pos.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
      pos.SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
      return pos.GetEqual() == 0;
    };
    ASSERT_TRUE(find("01", "1", "1"));
    QStringList lines;
    // F asks for the first line, N for each later one; stk holds the line while the body runs.
    for (QChar step = QLatin1Char('F'); engine.NextBOMLine(step); step = QLatin1Char('N'))
      lines << stk.FieldValue(QStringLiteral("Art1")).trimmed() + QLatin1Char(' ') + stk.FieldValue(QStringLiteral("Konto")).trimmed();
    EXPECT_EQ(lines, (QStringList{"M 2400", "L 1"}));

    ASSERT_TRUE(find("02", "1", "2"));
    ASSERT_TRUE(engine.HasMeasurementLines());
    ctx.Run.DocType = QStringLiteral("TeilRechnung");
    ctx.Run.PartNumber = 2;
    engine.BuildMeasurementText();
    const QString part2 = ctx.Measure.toPlainText();
    EXPECT_TRUE(part2.contains(QStringLiteral("2*5"))) << part2.toStdString();
    EXPECT_FALSE(part2.contains(QStringLiteral("4+6"))) << part2.toStdString();
    // Only the part number changes, the position stays current.
    ctx.Run.PartNumber = 0;
    engine.BuildMeasurementText();
    EXPECT_TRUE(ctx.Measure.toPlainText().trimmed().startsWith(QStringLiteral("32"))) << "the offer: before the first marker";
    // The global points to the local fc, so it is cleared before fc goes.
    FormControll = nullptr;
  }
  Messages::SetHook({});
  BTRVI::ResetToInitialValues();
}

}  // namespace
