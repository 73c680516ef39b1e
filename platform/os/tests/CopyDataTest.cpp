#include "TCopyData.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTemporaryDir>

#include <unistd.h>

#include <future>
#include <memory>

namespace {

struct TReceived {
  quint32 Identifier;
  QByteArray Data;
};

class OsCopyData : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FRuntime.isValid());
    QFile::setPermissions(FRuntime.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(FRuntime.path()));
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "os_CopyDataTest";
      static char* argv[] = {name, nullptr};
      FApp = std::make_unique<QCoreApplication>(argc, argv);
    }
  }
  void TearDown() override { FApp.reset(); }

  void Watch(TCopyDataServer& server) {
    QObject::connect(&server, &TCopyDataServer::CopyDataReceived, &server,
                     [this](quint32 id, const QByteArray& data) { FReceived.push_back({id, data}); });
  }
  // Runs the event loop until Count messages arrived or the time is up.
  bool WaitFor(size_t count, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (FReceived.size() < count && !deadline.hasExpired())
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return FReceived.size() >= count;
  }

  QTemporaryDir FRuntime;
  std::unique_ptr<QCoreApplication> FApp;
  std::vector<TReceived> FReceived;
};

TEST_F(OsCopyData, MessageReachesTheMainWindowOfTheRunningInstance) {
  TCopyDataServer main;
  ASSERT_TRUE(main.Listen(TCopyDataServer::MainWindowName()));
  EXPECT_TRUE(main.IsListening());
  EXPECT_TRUE(TCopyDataServer::SocketPath(main.Name()).startsWith(FRuntime.path() + QLatin1Char('/')));
  Watch(main);

  ASSERT_TRUE(TCopyDataServer::Send(TCopyDataServer::MainWindowName(), TCopyDataServer::cdRefreshPlanning, "refresh"));
  ASSERT_TRUE(TCopyDataServer::Send(TCopyDataServer::MainWindowName(), TCopyDataServer::cdDirectoryData,
                                    QStringLiteral("Name=Müller\r\nOrt=Köln").toUtf8()));
  ASSERT_TRUE(TCopyDataServer::Send(TCopyDataServer::MainWindowName(), 1, QByteArray()));
  ASSERT_TRUE(WaitFor(3));
  std::sort(FReceived.begin(), FReceived.end(), [](const TReceived& a, const TReceived& b) { return a.Identifier < b.Identifier; });
  EXPECT_EQ(FReceived[0].Identifier, 1u);
  EXPECT_TRUE(FReceived[0].Data.isEmpty());
  EXPECT_EQ(FReceived[1].Identifier, 325u);
  EXPECT_EQ(QString::fromUtf8(FReceived[1].Data), QStringLiteral("Name=Müller\r\nOrt=Köln"));
  EXPECT_EQ(FReceived[2].Identifier, 777u);
  EXPECT_EQ(FReceived[2].Data, QByteArray("refresh"));
}

TEST_F(OsCopyData, AnotherUsersMessageIsRefused) {
  TCopyDataServer main;
  ASSERT_TRUE(main.Listen(TCopyDataServer::MainWindowName()));
  Watch(main);
  struct TPeer {
    const char* What;
    bool Known;
    uint Uid;
    bool Taken;
  } peers[] = {
      {"same user", true, uint(getuid()), true},
      {"another user", true, uint(getuid()) + 1, false},
      {"root", true, 0, getuid() == 0},
      {"credentials not readable", false, uint(getuid()), false},
  };
  for (const TPeer& p : peers) {
    SCOPED_TRACE(p.What);
    FReceived.clear();
    std::vector<qintptr> asked;
    TCopyDataServer::SetPeerUserSource([&](qintptr fd, uint& uid) {
      asked.push_back(fd);
      uid = p.Uid;
      return p.Known;
    });
    TCopyDataServer::Send(TCopyDataServer::MainWindowName(), TCopyDataServer::cdRefreshPlanning, p.What);
    EXPECT_EQ(WaitFor(1, p.Taken ? 5000 : 500), p.Taken);
    EXPECT_FALSE(asked.empty());
  }
  TCopyDataServer::SetPeerUserSource({});
}

TEST_F(OsCopyData, OneReceiverPerNameAndNoneAfterClose) {
  TCopyDataServer first, second;
  ASSERT_TRUE(first.Listen(QStringLiteral("Main")));
  EXPECT_TRUE(TCopyDataServer::IsRunning(QStringLiteral("Main")));
  EXPECT_FALSE(second.Listen(QStringLiteral("Main")));  // an instance already runs
  EXPECT_TRUE(first.IsListening());
  EXPECT_TRUE(second.Listen(QStringLiteral("Address-4711")));  // other names are free
  first.Close();
  EXPECT_FALSE(TCopyDataServer::IsRunning(QStringLiteral("Main")));
  EXPECT_FALSE(TCopyDataServer::Send(QStringLiteral("Main"), 777, "x", 500));
  EXPECT_TRUE(first.Listen(QStringLiteral("Main")));
}

TEST_F(OsCopyData, BrokenFramesAreDroppedAndLargeDataArrivesWhole) {
  TCopyDataServer main;
  ASSERT_TRUE(main.Listen(QStringLiteral("Main")));
  Watch(main);
  {
    QLocalSocket raw;
    raw.connectToServer(TCopyDataServer::SocketPath(QStringLiteral("Main")));
    ASSERT_TRUE(raw.waitForConnected(1000));
    raw.write("JUNKJUNKJUNKJUNK");
    ASSERT_TRUE(raw.waitForBytesWritten(1000));
    QLocalSocket huge;  // announces more than a message may carry
    huge.connectToServer(TCopyDataServer::SocketPath(QStringLiteral("Main")));
    ASSERT_TRUE(huge.waitForConnected(1000));
    huge.write(QByteArray("SVCD\x09\x03\x00\x00\xff\xff\xff\x7f", 12));
    ASSERT_TRUE(huge.waitForBytesWritten(1000));
    EXPECT_FALSE(WaitFor(1, 300));
  }
  // A payload larger than the socket buffer, from another thread while this one receives.
  QByteArray big(600 * 1024, '\0');
  for (int i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i % 251);
  auto sent = std::async(std::launch::async, [&big] { return TCopyDataServer::Send(QStringLiteral("Main"), 42, big, 5000); });
  ASSERT_TRUE(WaitFor(1, 10000));
  EXPECT_TRUE(sent.get());
  EXPECT_EQ(FReceived[0].Identifier, 42u);
  EXPECT_EQ(FReceived[0].Data, big);
}

}  // namespace
