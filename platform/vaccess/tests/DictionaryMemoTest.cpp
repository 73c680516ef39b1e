// A table definition read from the dictionary is remembered only while the dictionary's files
// stay as they were: a dictionary written again, or changed within the file clock's tick, is
// read anew.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>

#include "DictionarySetup.h"
#include "TVADictionary.h"

using namespace servalo::dictionary;

namespace {

constexpr TFieldDef kFieldsA[] = {{"Nr", dtInteger, 0, 4}, {"Name", dtString, 4, 20}};
constexpr TFieldDef kFieldsB[] = {{"Nr", dtInteger, 0, 4}, {"Ort_", dtString, 4, 20}};
constexpr TSegmentDef kMemoKey0[] = {{"Nr", 0}};
constexpr TIndexDef kMemoIndexes[] = {{0, "", kMemoKey0}};
constexpr TTableDef kTableA{"TST_Table", "TEST.DAT", 24, kFieldsA, kMemoIndexes};
constexpr TTableDef kTableB{"TST_Table", "TEST.DAT", 24, kFieldsB, kMemoIndexes};
constexpr const TTableDef* kTablesA[] = {&kTableA};
constexpr const TTableDef* kTablesB[] = {&kTableB};

const char* const kMemoDdfFiles[] = {"FILE.DDF", "FIELD.DDF", "INDEX.DDF", "FIELDEXT.DDF"};

// The files' modification times set back by Age seconds (those that exist).
void MemoAge(const QString& dir, int seconds) {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  for (const char* name : kMemoDdfFiles) {
    const QByteArray path = QFile::encodeName(dir + QLatin1Char('/') + QLatin1String(name));
    timespec times[2] = {{now.tv_sec - seconds, 0}, {now.tv_sec - seconds, 0}};
    utimensat(AT_FDCWD, path.constData(), times, 0);
  }
}

timespec MemoMTime(const QString& path) {
  struct stat st{};
  stat(QFile::encodeName(path).constData(), &st);
  return st.st_mtim;
}

QString MemoSecondField(const QString& dir, bool withSegments = true) {
  TVADictionaryTable table;
  QString error;
  EXPECT_EQ(TVADictionary::ReadTable(dir + QLatin1Char('/'), QStringLiteral("TST_Table"), withSegments, table, error), 0)
      << error.toStdString();
  return table.Fields.size() == 2 ? table.Fields[1].Name : QString();
}

TEST(DictionaryMemo, ADictionaryWrittenAgainIsReadAgain) {
  struct Case {
    const char* Name;
    bool SettledBefore;  // the first files had not changed for a while when read
    bool SettledAfter;   // the same for the second ones
  } cases[] = {{"settled, written again just now", true, false},
               {"settled, written again long ago", true, true},
               {"fresh, written again just now", false, false}};
  // with and without the key segments (the read that leaves INDEX.DDF alone)
  for (const bool segments : {true, false}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.Name) + (segments ? ", with segments" : ", without segments"));
      QTemporaryDir dir;
      std::string error;
      ASSERT_TRUE(WriteDictionaryFiles(dir.path().toStdString(), kTablesA, &error)) << error;
      if (c.SettledBefore) MemoAge(dir.path(), 3600);
      EXPECT_EQ(MemoSecondField(dir.path(), segments), "Name");
      EXPECT_EQ(MemoSecondField(dir.path(), segments), "Name");
      ASSERT_TRUE(WriteDictionaryFiles(dir.path().toStdString(), kTablesB, &error)) << error;
      if (c.SettledAfter) MemoAge(dir.path(), 7200);
      EXPECT_EQ(MemoSecondField(dir.path(), segments), "Ort_");
    }
  }
}

// A file changed in place within the tick of the file system's clock keeps its inode, size and
// time: a dictionary read while it is that young is never remembered.
TEST(DictionaryMemo, AFreshFileChangedInPlaceWithItsTimeKeptIsReadAgain) {
  QTemporaryDir dir, other;
  std::string error;
  ASSERT_TRUE(WriteDictionaryFiles(dir.path().toStdString(), kTablesA, &error)) << error;
  ASSERT_TRUE(WriteDictionaryFiles(other.path().toStdString(), kTablesB, &error)) << error;
  const QString field = dir.path() + QStringLiteral("/FIELD.DDF");
  QFile replacement(other.path() + QStringLiteral("/FIELD.DDF"));
  ASSERT_TRUE(replacement.open(QIODevice::ReadOnly));
  const QByteArray bytes = replacement.readAll();
  ASSERT_EQ(bytes.size(), QFileInfo(field).size()) << "the change must keep the size";

  EXPECT_EQ(MemoSecondField(dir.path()), "Name");
  const timespec before = MemoMTime(field);
  {
    QFile f(field);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_EQ(f.write(bytes), bytes.size());
  }
  const timespec times[2] = {before, before};
  ASSERT_EQ(utimensat(AT_FDCWD, QFile::encodeName(field).constData(), times, 0), 0);
  EXPECT_EQ(MemoSecondField(dir.path()), "Ort_");
}

}  // namespace
