// The copy tool as a program: a fixture data root to the database server and back, compared
// with what it held before (file specifications, every record's bytes in physical order,
// every key's values in key order), and the errors the tool must report in German.

#include "BtrvCopy.h"
#include "DocumentRecords.h"
#include "EngineCallFixture.h"
#include "TRegistry.h"
#include "TVAccess.h"
#include "TestServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>

namespace {

using namespace enginetest;

struct TRun {
  int code = -1;
  QString out, err;
};

TRun RunTool(const QStringList& args) {
  QProcess p;
  p.start(QStringLiteral(BTRVCOPY_PROGRAM), args);
  p.waitForFinished(120000);
  return {p.exitCode(), QString::fromUtf8(p.readAllStandardOutput()), QString::fromUtf8(p.readAllStandardError())};
}

// What a data file holds, as the engine reports it.
struct TSnapshot {
  Bytes stat;
  std::vector<Bytes> physical;
  std::vector<uint32_t> positions;
  std::vector<std::vector<Bytes>> keys;
  bool operator==(const TSnapshot&) const = default;
};

int Call(uint16_t op, uint8_t* pos, Bytes& data, uint16_t capacity, Bytes& key, int keyNum) {
  data.resize(std::max<size_t>(capacity, 1));
  key.resize(255);
  uint16_t len = capacity;
  const int status = BTRCALL(op, pos, data.data(), &len, key.data(), 255, int8_t(keyNum));
  data.resize(len);
  return status;
}

TSnapshot Snap(const std::string& path) {
  TSnapshot s;
  uint8_t pos[BTR_POS_BLOCK_SIZE] = {};
  Bytes data, key = path;
  key.resize(255, '\0');
  EXPECT_EQ(Call(B_OPEN, pos, data, 1, key, 0), 0) << path;
  EXPECT_EQ(Call(B_STAT, pos, s.stat, 60000, key, 0), 0);
  for (int st = Call(B_STEP_FIRST, pos, data, 60000, key, 0); st == 0; st = Call(B_STEP_NEXT, pos, data, 60000, key, 0)) {
    s.physical.push_back(data);
    uint32_t p = 0;
    std::memcpy(&p, pos + BTR_POS_OFFSET, 4);
    s.positions.push_back(p);
  }
  const int keys = uint8_t(s.stat[4]);
  s.keys.resize(size_t(keys));
  key.assign(255, '\0');
  for (int k = 0; k < keys; ++k)
    for (int st = Call(B_GET_FIRST, pos, data, 60000, key, k); st == 0; st = Call(B_GET_NEXT, pos, data, 60000, key, k))
      s.keys[size_t(k)].push_back(key);
  Call(B_CLOSE, pos, data, 1, key, 0);
  return s;
}

class CopyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (TTestServer::Get().Connection().empty()) GTEST_SKIP() << TTestServer::Get().Reason();
    // File names on the server are relative to the root: a database of its own for each case.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    server_ = TTestServer::Get().FreshDatabase(std::string("copytest_") + std::to_string(info->line()));
    ASSERT_FALSE(server_.empty());
    ASSERT_TRUE(dir_.isValid());
    root_ = QDir(dir_.path()).canonicalPath().toStdString() + "/Wurzel";
    QDir().mkpath(QString::fromStdString(root_ + "/DATA/BASE"));
    QDir().mkpath(QString::fromStdString(root_ + "/SYSTEM"));
  }

  std::string File(const std::string& rel) const { return root_ + "/" + rel; }

  // A file with two keys (the second with duplicates), records deleted and changed, so that
  // the ids have gaps and a changed record sits at the end of its duplicates.
  void MakeFixedFile(const std::string& rel, int records) {
    MakeFile(rel, CreateBuffer(40, {{{1, 4, 0, btrv::etInteger}}, {{5, 10, 0x0003}}}), [&](uint8_t* pos) {
      for (int i = 1; i <= records; ++i) {
        Bytes rec = I32(i) + Str("NAME" + std::to_string(i % 7), 10) + Bytes(26, char('a' + i % 26));
        Insert(pos, rec);
      }
      Bytes data, key = I32(3);
      ASSERT_EQ(Call(B_GET_EQUAL, pos, data, 40, key, 0), 0);
      ASSERT_EQ(Call(B_DELETE, pos, data, 40, key, 0), 0);
      key = I32(5);
      ASSERT_EQ(Call(B_GET_EQUAL, pos, data, 40, key, 0), 0);
      data.replace(4, 10, Str("NAME1", 10));
      ASSERT_EQ(Call(B_UPDATE, pos, data, 40, key, 0), 0);
    });
  }
  // Variable-length records with a case-insensitive key: a dictionary file's kind.
  void MakeVariableFile(const std::string& rel) {
    MakeFile(rel, CreateBuffer(20, {{{1, 10, 0x0400}}}, 0x0001), [&](uint8_t* pos) {
      for (int i = 0; i < 30; ++i) Insert(pos, Str("Feld" + std::to_string(i), 20) + Bytes(size_t(i * 37), char(i)));
    });
  }

  template <class F>
  void MakeFile(const std::string& rel, const Bytes& spec, F fill) {
    uint8_t pos[BTR_POS_BLOCK_SIZE] = {};
    Bytes data = spec, key = File(rel);
    ASSERT_EQ(Call(B_CREATE, pos, data, uint16_t(spec.size()), key, 0), 0) << rel;
    key = File(rel);
    ASSERT_EQ(Call(B_OPEN, pos, data, 1, key, 0), 0);
    fill(pos);
    Call(B_CLOSE, pos, data, 1, key, 0);
  }
  static void Insert(uint8_t* pos, const Bytes& rec) {
    Bytes data = rec, key;
    ASSERT_EQ(Call(B_INSERT, pos, data, uint16_t(rec.size()), key, 0), 0);
  }

  void WriteSetting(const QString& value) {
    TRegistry::SetStoreFolders(QString(), QString::fromStdString(root_) + QLatin1Char('/'));
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\SOFTWARE\\Tessavon\\Orvilan"), true));
    reg.WriteString(QStringLiteral("Datenbankserver"), value);
    reg.CloseKey();
  }

  QTemporaryDir dir_;
  std::string server_, root_;
};

TEST_F(CopyTest, DataRootGoesToTheServerAndBackUnchanged) {
  const std::vector<std::string> files = {"DATA/BASE/KZ_ADR_1.DAT", "DATA/BASE/LEER.BTR", "SYSTEM/FILE.DDF"};
  MakeFixedFile(files[0], 250);
  MakeFile(files[1], CreateBuffer(8, {{{1, 8, 0}}}), [](uint8_t*) {});
  MakeVariableFile(files[2]);
  std::map<std::string, TSnapshot> before;
  for (const auto& f : files) before[f] = Snap(File(f));
  ASSERT_EQ(before[files[0]].physical.size(), 249u);

  WriteSetting(QString::fromStdString(server_));  // the tool finds the server through the setting
  TRun run = RunTool({QStringLiteral("--zum-server"), QString::fromStdString(root_)});
  ASSERT_EQ(run.code, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("[1/3] DATA/BASE/KZ_ADR_1.DAT: 249 Sätze kopiert und geprüft"))) << run.out.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("3 Dateien mit 279 Sätzen zum Datenbankserver kopiert.")));

  // The local files go; the way back makes them again from the server alone.
  for (const auto& f : files) {
    for (const char* tail : {"", "-wal", "-shm", "-lock"}) QFile::remove(QString::fromStdString(File(f) + tail));
  }
  run = RunTool({QStringLiteral("--vom-server"), QString::fromStdString(root_)});
  ASSERT_EQ(run.code, 0) << run.err.toStdString();
  EXPECT_TRUE(run.out.contains(QStringLiteral("3 Dateien mit 279 Sätzen vom Datenbankserver kopiert.")));
  for (const auto& f : files) {
    const TSnapshot after = Snap(File(f));
    EXPECT_EQ(after.stat, before[f].stat) << f;
    EXPECT_EQ(after.physical, before[f].physical) << f;
    EXPECT_EQ(after.positions, before[f].positions) << f;  // the gap of the deleted record too
    EXPECT_EQ(after.keys, before[f].keys) << f;
  }
}

TEST_F(CopyTest, ErrorsAreReportedInGermanWithoutThePassword) {
  MakeFixedFile("DATA/BASE/KZ_ADR_1.DAT", 6);
  const QString root = QString::fromStdString(root_);
  struct TCase {
    const char* what;
    QStringList args;
    QString expected;
  } cases[] = {
      {"no server set", {QStringLiteral("--zum-server"), root}, QStringLiteral("kein Datenbankserver eingestellt")},
      {"server not reachable",
       {QStringLiteral("--zum-server"), QStringLiteral("--server"), QStringLiteral("host=/nonexistent/sock port=5999 connect_timeout=2"), root},
       QStringLiteral("\u201E/nonexistent/sock:5999\u201C ist nicht erreichbar")},
      {"password in the setting",
       {QStringLiteral("--zum-server"), QStringLiteral("--server"),
        QString::fromStdString(server_) + QStringLiteral(" password=Geheim42"), root},
       QStringLiteral("Kennwort im Klartext")},
      {"no direction", {root}, QStringLiteral("Aufruf: btrvcopy")},
      {"missing root", {QStringLiteral("--zum-server"), root + QStringLiteral("/fehlt")}, QStringLiteral("gibt es nicht")},
  };
  for (const TCase& c : cases) {
    const TRun run = RunTool(c.args);
    EXPECT_EQ(run.code, 1) << c.what;
    EXPECT_TRUE(run.err.contains(c.expected)) << c.what << ": " << run.err.toStdString();
    EXPECT_FALSE(run.err.contains(QStringLiteral("Geheim42"))) << c.what;
  }
}

// The demo root's offer is a chain of record positions: it must come back from the server
// with every link intact.
TEST_F(CopyTest, TheDemoOfferKeepsItsChainOnTheWayThereAndBack) {
  const QString root = QString::fromStdString(root_);
  QProcess make;
  make.start(QStringLiteral(MKDATAROOT_PROGRAM), {root});
  ASSERT_TRUE(make.waitForFinished(120000));
  ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();
  WriteSetting(QString::fromStdString(server_));
  TRun run = RunTool({QStringLiteral("--zum-server"), root});
  ASSERT_EQ(run.code, 0) << run.err.toStdString();
  const QStringList documentFiles = {QStringLiteral("KZ_LTP_1.DAT"), QStringLiteral("KZ_FKT_1.DAT")};
  for (const QString& f : documentFiles)
    for (const char* tail : {"", "-wal", "-shm", "-lock"})
      QFile::remove(root + QStringLiteral("/DATA/BASE/") + f + QString::fromLatin1(tail));
  run = RunTool({QStringLiteral("--vom-server"), root});
  ASSERT_EQ(run.code, 0) << run.err.toStdString();

  const QString data = root + QStringLiteral("/DATA/BASE/");
  auto open = [&](const char* table, const QString& file) {
    auto a = std::make_unique<TVAccess>();
    a->SetRefreshLocations(false);
    a->SetDdfPath(data);
    a->SetTableName(QString::fromLatin1(table));
    a->SetLocation(data + file);
    EXPECT_EQ(a->Open(), 0) << table;
    return a;
  };
  auto head = open("FKT_Table", documentFiles[1]);
  auto chain = open("POS_Table", documentFiles[0]);
  EXPECT_EQ(CheckChain(*head, *chain, QStringLiteral("1001")), QStringList());
  const int32_t first = FindFirstElement(*head, *chain, QStringLiteral("1001"));
  EXPECT_GE(first, 1000000);
  TChainWalker walk(*chain, first);
  while (walk.Next()) {
  }
  // A pre-text, five elements, the wage, fixed-price and percentage positions, two more titles, a
  // picture and a closing text.
  EXPECT_EQ(walk.Count(), 13);
  EXPECT_EQ(walk.End(), TChainWalker::ceLastElement);
}

}  // namespace

// The fragment index and the phone list are text files named ".DAT" beside a ".DNT" file: the
// copy leaves them, as it leaves any other file of the root that is no data file.
TEST(CopyFiles, TheTextIndexesBesideTheirPartnersAreNoDataFiles) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QDir(dir.path()).mkpath(QStringLiteral("DATA/BASE"));
  for (const char* name : {"DATA/BASE/KZ_ADR_1.DAT", "DATA/BASE/FILE.DDF", "Telefon_1.DAT", "Telefon_1.DNT",
                           "DATA/BASE/FragADR1.dat", "DATA/BASE/FRAGADR1.DNT", "DATA/BASE/KZ_MAT_1.DAT", "Notiz.TXT"}) {
    QFile f(dir.path() + QLatin1Char('/') + QString::fromLatin1(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << name;
  }
  EXPECT_EQ(btrvcopy::LocalDataFiles(dir.path()),
            QStringList({QStringLiteral("DATA/BASE/FILE.DDF"), QStringLiteral("DATA/BASE/KZ_ADR_1.DAT"),
                         QStringLiteral("DATA/BASE/KZ_MAT_1.DAT")}));
}
