// The demo root's projects, written by mkdataroot, as the document choice lists them.
#include "BTRVIParams.h"
#include "DocAuswahlLogic.h"
#include "FormControll.h"
#include "Messages.h"
#include "TVAccess.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(DemoProjects, TheDocumentChoiceListsTheDemoProjects) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = dir.path() + QStringLiteral("/root");
  for (int run = 0; run < 2; ++run) {  // the second run keeps the projects as they are
    QProcess p;
    p.start(QStringLiteral(MKDATAROOT_PROGRAM), {root});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }
  BTRVI::ResetToInitialValues();
  BTRVI::RootPath = root + QLatin1Char('/');
  BTRVI::DataDir = root + QStringLiteral("/DATA/BASE/");
  Messages::SetHook([](const TMessageRecord&) { return int(mrNo); });
  {
    TForm_Controll fc;
    FormControll = &fc;
    TVAccess head, pos, title, lot;
    for (auto [n, c] : {std::pair{17, &head}, {20, &pos}, {19, &title}, {18, &lot}}) ASSERT_TRUE(fc.OpenTable(n, c));
    auto texts = [&](const char* project) {
      head.SetIndexNumber(6);
      head.ClearBuffer();
      head.SetFieldValue(QStringLiteral("KEY"), ProjectKey(QString::fromLatin1(project)));
      EXPECT_EQ(head.GetEqual(), 0);
      TDocAuswahlLogic l(pos, title, lot, head);
      l.BuildTree();
      QStringList t;
      for (const auto& n : l.Nodes()) t << n.Text.section(QLatin1Char(' '), 0, 0);
      return t;
    };
    EXPECT_EQ(texts("1001"), QStringList({"Projekt", "Angebot"}));
    EXPECT_EQ(texts("1002"), QStringList({"Projekt", "Kommission"}));
    EXPECT_EQ(texts("1003"), QStringList({"Projekt", "Angebot", "Auftrag", "1.", "2."}));
    TDocAuswahlLogic l(pos, title, lot, head);
    l.BuildTree();
    EXPECT_TRUE(l.Nodes()[3].Text.startsWith(QStringLiteral("1. Teilrechn.: ")));
    EXPECT_TRUE(l.Nodes()[4].Text.startsWith(QStringLiteral("2. Abschlagsrech.: ")));
    EXPECT_TRUE(l.Nodes()[4].Text.endsWith(QStringLiteral(" 2100012 952,00 EUR")));
    EXPECT_EQ(l.PositionTree().size(), 5);
    TVAccess check;
    ASSERT_TRUE(fc.OpenTable(21, &check));
    EXPECT_EQ(CheckChain(head, check, QStringLiteral("1003")), QStringList());
    FormControll = nullptr;
  }
  Messages::SetHook(nullptr);
  BTRVI::ResetToInitialValues();
}

}  // namespace
