// A rebuild with the data files on the database server: the copy is made, checked and renamed
// there, the records keep their positions over a gap, and nothing is left beside the file.

#include "ReorgRoot.h"

#include "TestServer.h"

#include <QFileInfo>

namespace {

class ReorgServerTest : public TReorgRoot {
 protected:
  void SetUp() override {
    const enginetest::TTestServer& server = enginetest::TTestServer::Get();
    if (server.Connection().empty()) GTEST_SKIP() << server.Reason();
    // names on the server are relative to the root: a database of the test's own
    const std::string database = server.FreshDatabase("reorg_servertest");
    ASSERT_FALSE(database.empty());
    char message[512];
    uint16_t length = sizeof message;
    ASSERT_EQ(BTRSTORAGE(database.c_str(), QFile::encodeName(FDir.path()).constData(), message, &length), 0)
        << std::string(message, length);
    TReorgRoot::SetUp();
  }
  void TearDown() override {
    TReorgRoot::TearDown();
    uint16_t length = 0;
    BTRSTORAGE(nullptr, nullptr, nullptr, &length);
  }
};

TEST_F(ReorgServerTest, MaterialIsRebuiltOnTheServerKeepingPositions) {
  TVAccess& m = File("MAT_Table", "KZ_MAT_1.DAT");
  for (const char* number : {"M1", "   ", "M3", "M4"}) ASSERT_EQ(Insert(m, {{"M_Konto", QString::fromLatin1(number)}}), 0);
  m.ClearBuffer();
  m.SetFieldValue(QStringLiteral("M_Konto"), QStringLiteral("M3"));
  ASSERT_EQ(m.GetEqual(), 0);
  ASSERT_EQ(m.Delete(), 0);
  const auto before = Records("MAT_Table", "KZ_MAT_1.DAT", "M_Konto");
  ASSERT_EQ(before.size(), 3u);
  EXPECT_FALSE(QFileInfo::exists(Path("KZ_MAT_1.DAT")));  // the file lives on the server

  CloseAll();
  TVAccess source, copy;
  FSteps.RebuildFile(6, source, copy);
  EXPECT_EQ(LogCount(QStringLiteral("Material: ") + Path("KZ_MAT_1.DAT") + QStringLiteral(" erfolgreich reorganisiert!")), 1)
      << Log().toStdString();
  const auto after = Records("MAT_Table", "KZ_MAT_1.DAT", "M_Konto");
  EXPECT_EQ(after, (std::vector<std::pair<int32_t, QString>>{before[0], before[2]}));
  EXPECT_FALSE(ReorgFiles::Exists(Path("$Z_MAT_1.DAT")));
  EXPECT_TRUE(ReorgFiles::List(FData, QStringLiteral("*xxx")).isEmpty());
  TVAccess& again = File("MAT_Table", "KZ_MAT_1.DAT");
  again.ClearBuffer();
  again.SetFieldValue(QStringLiteral("M_Konto"), QStringLiteral("M4"));
  EXPECT_EQ(again.GetEqual(), 0);
}

}  // namespace
