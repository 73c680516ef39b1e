// The four last documents in the registry: kept per mode, the newest last, a listed project
// left where it is.
#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "LastDocuments.h"
#include "TRegistry.h"

namespace {

// Drives the list of last documents against a registry kept in a temporary folder. Each test adds
// projects through TLastDocuments, then checks both the list handed back and the one loaded again,
// so a change that is not stored shows up. The fixture sends the registry to the folder before a
// list is used, and mostly the keys of the entries are compared, not their names.
class LastDocumentsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    ASSERT_TRUE(QDir().mkpath(FDir.path() + QStringLiteral("/user")));
    TRegistry::SetStoreFolders(FDir.path() + QStringLiteral("/user/"), FDir.path() + QStringLiteral("/root/"));
  }
  static QStringList Keys(const QStringList& entries) {
    QStringList keys;
    for (const QString& e : entries) keys << TLastDocuments::KeyOfEntry(e);
    return keys;
  }
  QTemporaryDir FDir;
};

TEST_F(LastDocumentsTest, ANewProjectGoesLastAndTheOldestDrops) {
  const TLastDocuments list(false);
  // Nothing stored still loads as four empty slots, not as an empty list.
  EXPECT_EQ(list.Load(), QStringList(4));
  QStringList entries;
  ASSERT_TRUE(list.Add(QStringLiteral("A"), QStringLiteral("Anlage A"), &entries));
  EXPECT_EQ(Keys(entries), (QStringList{"", "", "", "A"}));
  for (const char* key : {"B", "C", "D"}) ASSERT_TRUE(list.Add(QString::fromLatin1(key), QStringLiteral("x")));
  EXPECT_EQ(Keys(list.Load()), (QStringList{"A", "B", "C", "D"}));

  struct TCase {
    const char* Key;
    QStringList After;
  };
  // The rows build on each other: "E" pushes "A" out, so "A" in the last row is new again and
  // pushes out "B".
  const TCase cases[] = {
      {"A", {"A", "B", "C", "D"}},           // listed: unchanged, order kept
      {"  C   ", {"A", "B", "C", "D"}},      // compared trimmed
      {"E", {"B", "C", "D", "E"}},           // the oldest drops
      {"A", {"C", "D", "E", "A"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Key);
    ASSERT_TRUE(list.Add(QString::fromLatin1(c.Key), QStringLiteral("neu"), &entries));
    EXPECT_EQ(Keys(entries), c.After);
    EXPECT_EQ(Keys(list.Load()), c.After);
  }
}

TEST_F(LastDocumentsTest, EntriesKeepTheKeyInTenCharactersAndModesApart) {
  const TLastDocuments plain(false), maintenance(true);
  EXPECT_EQ(TLastDocuments::RegistryKey(false), QStringLiteral("KZDOC"));
  EXPECT_EQ(TLastDocuments::RegistryKey(true), QStringLiteral("KZWDOC"));
  ASSERT_TRUE(maintenance.Add(QStringLiteral("1100"), QStringLiteral("Wartung & Service")));
  // The key is padded to ten characters and one space follows: "1100" plus seven spaces.
  EXPECT_EQ(maintenance.Load().last(), QStringLiteral("1100       Wartung & Service"));
  EXPECT_EQ(plain.Load(), QStringList(4));
  // Stored where the registry keeps HKEY_CURRENT_USER\KZWDOC\Documents.
  TRegistryIniFile ini(QStringLiteral("KZWDOC"));
  EXPECT_EQ(ini.ReadString(QStringLiteral("Documents"), QStringLiteral("D4"), QString()),
            QStringLiteral("1100       Wartung & Service"));
  EXPECT_TRUE(ini.ValueExists(QStringLiteral("Documents"), QStringLiteral("D1")));

  // Ten characters of key, a space and 300 of name make 311; the entry is cut to 255.
  EXPECT_EQ(TLastDocuments::Entry(QStringLiteral("1"), QString(300, QLatin1Char('x'))).size(), 255);
  // A single "&" in a menu caption would mark a shortcut letter, so it is doubled.
  EXPECT_EQ(TLastDocuments::MenuCaption(QStringLiteral("1100       Wartung & Service")),
            QStringLiteral("1100       Wartung && Service"));
  EXPECT_EQ(TLastDocuments::KeyOfEntry(QString()), QString());
  // The key ends after ten characters, not at the first space.
  EXPECT_EQ(TLastDocuments::KeyOfEntry(QStringLiteral("12345678901 Name")), QStringLiteral("1234567890"));
}

}  // namespace
