// Short sounds: a missing file is skipped without a word; a file that cannot be played falls
// back to the caller's failure action (the beep), and the player goes away afterwards.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "TSound.h"

TEST(OsSound, MissingFileIsSilentUnplayableFileFallsBack) {
  std::unique_ptr<QCoreApplication> app;
  if (!QCoreApplication::instance()) {
    static int argc = 1;
    static char name[] = "os_SoundTest";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QCoreApplication>(argc, argv);
  }
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  int failures = 0;
  EXPECT_FALSE(TSound::PlayAsync(dir.filePath(QStringLiteral("mas_error.wav")), [&] { ++failures; }));
  EXPECT_FALSE(TSound::PlayAsync(QString(), [&] { ++failures; }));

  QFile bad(dir.filePath(QStringLiteral("kaputt.wav")));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  bad.write("kein RIFF, nur Text");
  bad.close();
  EXPECT_TRUE(TSound::PlayAsync(bad.fileName(), [&] { ++failures; }));
  QDeadlineTimer deadline(10000);
  while (failures == 0 && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(failures, 1);
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  int players = 0;
  for (QObject* o : QCoreApplication::instance()->children())
    if (QByteArray(o->metaObject()->className()) == "QSoundEffect") ++players;
  EXPECT_EQ(players, 0);
}
