#include "IniFile.h"

#include <QFile>
#include <QLockFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

namespace {

class IniFileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(FDir.isValid()); }
  QString Path(const char* name) const { return FDir.path() + QLatin1Char('/') + QLatin1String(name); }
  static void Put(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  static QByteArray Bytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QTemporaryDir FDir;
};

// A file as a user leaves it: a comment before the first section, names in other letter case,
// a blank line closing a section.
const QByteArray kStart =
    "; Arbeitsplatz 3\r\n[Maria Tree]\r\nAnzahl 10=2\r\n100=Konto\r\n\r\n[Maria COL]\r\n100=36\r\n101=117\r\n";

TEST_F(IniFileTest, ABatchLeavesTheFileAsTheSingleCallsInTheirOrder) {
  struct TStep {
    const char *Section, *Ident, *Value;  // Value null: delete
  };
  const TStep steps[] = {
      {"maria tree", "ANZAHL 10", "3"},        // an entry there, named in other letter case
      {"Maria Tree", "101", "Bez2"},           // a new one, before the blank line
      {"Maria Tree", "102", "Betreiber\r\nNr"},  // a line break becomes a blank
      {"Maria COL", "101", nullptr},           // deleted
      {"Maria COL", "102", "70"},
      {"Maria PSASuche", "Splitter1Position", "380"},  // a new section at the end
      {"Maria COL", "102", "71"},              // a later step on one entry wins
      {"Maria COL", "103", "5"},
      {"Maria COL", "103", nullptr},           // written and deleted again
      {"Maria COL", "fehlt", nullptr},         // deleting what is not there
  };
  Put(Path("single.ini"), kStart);
  Put(Path("batch.ini"), kStart);
  TIniFile single(Path("single.ini")), batched(Path("batch.ini"));
  TIniBatch batch;
  for (const TStep& s : steps) {
    if (s.Value) {
      EXPECT_TRUE(single.WriteString(s.Section, s.Ident, s.Value));
      batch.WriteString(s.Section, s.Ident, s.Value);
    } else {
      single.DeleteKey(s.Section, s.Ident);
      batch.DeleteKey(s.Section, s.Ident);
    }
  }
  EXPECT_EQ(batch.Count(), int(std::size(steps)));
  EXPECT_TRUE(batched.Write(batch));
  EXPECT_EQ(Bytes(Path("batch.ini")), Bytes(Path("single.ini")));
  EXPECT_EQ(QString::fromUtf8(Bytes(Path("batch.ini"))),
            "; Arbeitsplatz 3\r\n[Maria Tree]\r\nAnzahl 10=3\r\n100=Konto\r\n101=Bez2\r\n102=Betreiber  Nr\r\n\r\n"
            "[Maria COL]\r\n100=36\r\n102=71\r\n[Maria PSASuche]\r\nSplitter1Position=380\r\n");

  // The typed writes give the texts of the single calls.
  TIniBatch typed;
  typed.WriteInteger("Zahlen", "I", -42);
  typed.WriteBool("Zahlen", "B", true);
  typed.WriteFloat("Zahlen", "F", 2.5);
  EXPECT_TRUE(batched.Write(typed));
  EXPECT_EQ(batched.ReadInteger("Zahlen", "I", 0), -42);
  EXPECT_EQ(batched.ReadString("Zahlen", "B", ""), "1");
  EXPECT_EQ(batched.ReadString("Zahlen", "F", ""), "2,5");
}

TEST_F(IniFileTest, ABatchThatChangesNothingOrNamesNoEntryLeavesTheFileAlone) {
  // A file in the Windows code page: rewritten, it would become UTF-8.
  const QByteArray ansi = "[Adresse]\r\nName=M\xfcller\r\n";
  Put(Path("a.ini"), ansi);
  TIniFile ini(Path("a.ini"));
  ASSERT_EQ(ini.ReadString("Adresse", "Name", ""), QString::fromUtf8("Müller"));

  TIniBatch same;
  same.WriteString("adresse", "NAME", QString::fromUtf8("Müller"));
  same.DeleteKey("Adresse", "Fehlt");
  EXPECT_TRUE(ini.Write(same));
  EXPECT_EQ(Bytes(Path("a.ini")), ansi);

  // One step without a section or entry name refuses the whole batch.
  for (const auto& [section, ident] : {std::pair{"", "Name"}, std::pair{"Adresse", "  "}}) {
    TIniBatch bad;
    bad.WriteString("Adresse", "Ort", "Stuttgart");
    bad.WriteString(section, ident, "x");
    EXPECT_FALSE(ini.Write(bad)) << section << "/" << ident;
    EXPECT_EQ(Bytes(Path("a.ini")), ansi);
  }
  TIniBatch empty;
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_TRUE(ini.Write(empty));
  TIniFile missing(Path("none.ini"));
  EXPECT_TRUE(missing.Write(empty));
  EXPECT_FALSE(QFile::exists(Path("none.ini")));
}

TEST_F(IniFileTest, ABatchWaitsForAnotherWriterAndKeepsWhatItWrote) {
  // Another station holds the file's lock while it writes an entry of its own; the batch
  // waits, then reads the file anew, so that entry stays.
  const QString path = Path("shared.ini");
  Put(path, "[Maria PSASuche]\r\nSplitter1Position=380\r\n");
  std::promise<void> locked;
  std::thread other([&] {
    QLockFile lock(path + QStringLiteral(".lck"));
    ASSERT_TRUE(lock.tryLock(1000));
    locked.set_value();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    Put(path, "[Maria PSASuche]\r\nSplitter1Position=380\r\n[Hans PSASuche]\r\nSplitter1Position=410\r\n");
    lock.unlock();
  });
  locked.get_future().wait();
  TIniFile ini(path);
  TIniBatch batch;
  batch.WriteInteger("Maria PSASuche", "Splitter1Position", 400);
  batch.WriteInteger("Maria PSASuche", "Splitter2Position", 200);
  EXPECT_TRUE(ini.Write(batch));
  other.join();
  EXPECT_EQ(QString::fromUtf8(Bytes(path)),
            "[Maria PSASuche]\r\nSplitter1Position=400\r\nSplitter2Position=200\r\n[Hans PSASuche]\r\nSplitter1Position=410\r\n");
  EXPECT_FALSE(QFile::exists(path + QStringLiteral(".lck")));
}

}  // namespace
