/*
 * Checks a registry kept in text files, one per root key, against temporary folders. Tests write
 * through one TRegistry object and read through the same one, a second one, a copied file or, in
 * one case, values written by two helper processes, so the in-memory state and the file are both
 * covered. The store folders are static state of TRegistry and have to be set before a key is
 * opened. The INI-style class is tested on top of the same store, and the last test uses the key
 * tree's writer and parser directly, without a file.
 */
#include "TRegistry.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>

#include <sys/stat.h>

namespace {

// Gives each test an empty store of its own. The first folder holds the user store, the second is
// the root below which the machine store lies; both are deleted with the fixture.
class OsRegistry : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp keeps the test body from running, so no test works on a store whose
    // temporary folder could not be made.
    ASSERT_TRUE(FUser.isValid());
    ASSERT_TRUE(FRoot.isValid());
    TRegistry::SetStoreFolders(FUser.path(), FRoot.path());
  }
  QString UserFile() const { return TRegistry::StoreFileName(HKEY_CURRENT_USER); }

  QTemporaryDir FUser;
  QTemporaryDir FRoot;
};

// Looks for the helper program beside the running test binary. The link /proc/self/exe gives that
// place on Linux without a Qt application object, so the helper has to be put in the same folder.
QString WriterProgram() {
  return QFileInfo(QFile::symLinkTarget(QStringLiteral("/proc/self/exe"))).absolutePath() +
         QStringLiteral("/os_registry_writer");
}

TEST_F(OsRegistry, StoresLiveInTheUserFolderAndBelowSystem) {
  EXPECT_EQ(UserFile(), FUser.path() + QStringLiteral("/HKEY_CURRENT_USER.ini"));
  EXPECT_EQ(TRegistry::StoreFileName(HKEY_LOCAL_MACHINE), FRoot.path() + QStringLiteral("/SYSTEM/HKEY_LOCAL_MACHINE.ini"));
  // An existing system folder in another letter case is the one used.
  ASSERT_TRUE(QDir(FRoot.path()).mkdir(QStringLiteral("System")));
  EXPECT_EQ(TRegistry::StoreFileName(HKEY_LOCAL_MACHINE), FRoot.path() + QStringLiteral("/System/HKEY_LOCAL_MACHINE.ini"));
  // This root key has no store file: its file name is empty, and opening a key below it fails even
  // when creation is asked for.
  EXPECT_TRUE(TRegistry::StoreFileName(HKEY_CLASSES_ROOT).isEmpty());
  TRegistry reg(HKEY_CLASSES_ROOT);
  EXPECT_FALSE(reg.OpenKey(QStringLiteral(".doc"), true));
}

// Every type written by one object is read back by a fresh one, and by one that works on a
// store that was re-read from disk.
TEST_F(OsRegistry, RoundTripPerType) {
  // The length is given explicitly because the data begins with a zero byte, at which a plain C
  // string would end. The other bytes include a line break and a quote, which mean something in a
  // text file.
  const QByteArray binary("\x00\x01\xff\x7f\n\r\"", 7);
  // Holds characters that could be taken for syntax in the file, such as quotes, backslash, line
  // break, brackets, equals sign and semicolon, along with non-ASCII letters.
  const QString text = QStringLiteral("Grüße \"quoted\" \\ back\nslash\t€ =[x]; ;");
  {
    // The writing object lives in its own block, so it is gone before anything is read back.
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Tessavon\\Orvilan\\Wartung"), true));
    reg.WriteString(QStringLiteral("Text"), text);
    // An empty text is still a value: ValueExists must report it later, although ReadString
    // returns the same for a missing one.
    reg.WriteString(QStringLiteral("Empty"), QString());
    reg.WriteExpandString(QStringLiteral("Expand"), QStringLiteral("%HOME%\\x"));
    reg.WriteInteger(QStringLiteral("Negative"), -5);
    reg.WriteInteger(QStringLiteral("Max"), 2147483647);
    reg.WriteBool(QStringLiteral("konvertiert"), true);
    reg.WriteBool(QStringLiteral("lesephonelist"), false);
    reg.WriteBinaryData(QStringLiteral("Blob"), binary);
    reg.WriteBinaryData(QStringLiteral("NoBytes"), QByteArray());
    // The empty name addresses the key's default value, which counts in GetValueNames like the
    // others.
    reg.WriteString(QString(), QStringLiteral("default value"));
    // The leading backslash starts at the root, so the key is not created below the one that is
    // open. It gets no values and must survive in the file all the same.
    EXPECT_TRUE(reg.CreateKey(QStringLiteral("\\Software\\Empty")));
  }
  // The first pass reads the store just written, the second a copy of its file. A value that was
  // right in memory but written wrongly would show in the second pass.
  for (int pass = 0; pass < 2; ++pass) {
    if (pass == 1) {
      // A copy of the file is a different file: it is read from disk, not from the cache.
      const QString copyDir = FUser.path() + QStringLiteral("/copy");
      ASSERT_TRUE(QDir().mkpath(copyDir));
      ASSERT_TRUE(QFile::copy(UserFile(), copyDir + QStringLiteral("/HKEY_CURRENT_USER.ini")));
      TRegistry::SetStoreFolders(copyDir, FRoot.path());
    }
    TRegistry reg;
    // Key and value names are asked for in another letter case than they were written, because
    // lookups ignore case.
    ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\SOFTWARE\\TESSAVON\\Orvilan\\Wartung")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("text")), text);
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Text")), TRegDataType::rdString);
    EXPECT_TRUE(reg.ValueExists(QStringLiteral("Empty")));
    EXPECT_EQ(reg.ReadString(QStringLiteral("Empty")), QString());
    EXPECT_EQ(reg.ReadString(QStringLiteral("Expand")), QStringLiteral("%HOME%\\x"));
    EXPECT_EQ(reg.GetDataType(QStringLiteral("Expand")), TRegDataType::rdExpandString);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Negative")), -5);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("Max")), 2147483647);
    EXPECT_TRUE(reg.ReadBool(QStringLiteral("Konvertiert")));
    EXPECT_FALSE(reg.ReadBool(QStringLiteral("lesephonelist")));
    // A truth value has no type of its own; it is stored as an integer.
    EXPECT_EQ(reg.GetDataType(QStringLiteral("konvertiert")), TRegDataType::rdInteger);
    EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("Blob")), binary);
    EXPECT_EQ(reg.GetDataSize(QStringLiteral("Blob")), 7);
    EXPECT_TRUE(reg.ValueExists(QStringLiteral("NoBytes")));
    EXPECT_EQ(reg.ReadBinaryData(QStringLiteral("NoBytes")), QByteArray());
    EXPECT_EQ(reg.ReadString(QString()), QStringLiteral("default value"));
    // Nine named values and the default value make ten.
    EXPECT_EQ(reg.GetValueNames().size(), 10);
    TRegistry other;
    EXPECT_TRUE(other.KeyExists(QStringLiteral("software\\tessavon\\orvilan")));  // implied by the key below
    EXPECT_TRUE(other.KeyExists(QStringLiteral("Software\\Empty")));             // a key without values
    // The spelling of the first write is kept.
    EXPECT_EQ(reg.CurrentPath(), QStringLiteral("Software\\Tessavon\\Orvilan\\Wartung"));
  }
}

TEST_F(OsRegistry, ReadsOfMissingOrOtherTypedValues) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Test"), true));
  reg.WriteString(QStringLiteral("S"), QStringLiteral("12"));
  reg.WriteInteger(QStringLiteral("I"), 12);
  // A missing text reads as empty, while a missing number or truth value throws. Callers of the
  // latter two must check first or catch.
  EXPECT_EQ(reg.ReadString(QStringLiteral("missing")), QString());
  EXPECT_THROW(reg.ReadInteger(QStringLiteral("missing")), ERegistryException);
  EXPECT_THROW(reg.ReadBool(QStringLiteral("missing")), ERegistryException);
  // The typed reads do not convert: the text "12" is not accepted as a number, nor the number 12
  // as text.
  EXPECT_THROW(reg.ReadInteger(QStringLiteral("S")), ERegistryException);
  EXPECT_THROW(reg.ReadString(QStringLiteral("I")), ERegistryException);
  EXPECT_THROW(reg.ReadBinaryData(QStringLiteral("S")), ERegistryException);
  // Questions about a missing value do not throw; they answer with -1 and rdUnknown.
  EXPECT_EQ(reg.GetDataSize(QStringLiteral("missing")), -1);
  EXPECT_EQ(reg.GetDataType(QStringLiteral("missing")), TRegDataType::rdUnknown);

  // A read-only key and no key at all refuse writes.
  TRegistry readOnly;
  ASSERT_TRUE(readOnly.OpenKeyReadOnly(QStringLiteral("Software\\Test")));
  EXPECT_THROW(readOnly.WriteString(QStringLiteral("S"), QStringLiteral("x")), ERegistryException);
  // On a read-only key a write throws, whereas a delete reports false.
  EXPECT_FALSE(readOnly.DeleteValue(QStringLiteral("S")));
  TRegistry closed;
  EXPECT_THROW(closed.WriteInteger(QStringLiteral("I"), 1), ERegistryException);
  EXPECT_FALSE(closed.ValueExists(QStringLiteral("I")));
  // Another type replaces the value.
  reg.WriteInteger(QStringLiteral("S"), 3);
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("S")), 3);
}

// One row opens two paths in turn on the same object, so the second is resolved while the first is
// open.
struct TPathCase {
  const char* Open;     // opened first (with creation), relative to nothing
  const char* Then;     // opened afterwards
  const char* Expected; // CurrentPath afterwards; nullptr: the open fails
};

TEST_F(OsRegistry, KeyPathsAbsoluteRelativeAndSeparators) {
  const TPathCase cases[] = {
      {"SOFTWARE", "Tessavon\\Orvilan", "SOFTWARE\\Tessavon\\Orvilan"},    // relative to the open key
      {"SOFTWARE", "\\Control Panel\\International", "Control Panel\\International"},  // from the root
      {"SOFTWARE\\", "KZWDOC\\", "SOFTWARE\\KZWDOC"},                        // trailing separators
      {"\\\\SOFTWARE\\\\X", "", "SOFTWARE\\X"},                               // doubled separators
      {"SOFTWARE", "Bad\x01Name", nullptr},                                   // control character
  };
  // Each row uses a new object, so no open key carries over. The keys it creates stay in the
  // store, and the checks after the loop depend on them.
  for (const TPathCase& c : cases) {
    SCOPED_TRACE(c.Then);
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QString::fromLatin1(c.Open), true));
    // A path without a leading backslash continues from the open key, one with it starts at the
    // root. An empty path stays where it is, which is why the fourth row ends at "SOFTWARE\X".
    const bool opened = reg.OpenKey(QString::fromLatin1(c.Then), true);
    if (!c.Expected) {
      EXPECT_FALSE(opened);
      continue;
    }
    ASSERT_TRUE(opened);
    EXPECT_EQ(reg.CurrentPath(), QString::fromLatin1(c.Expected));
  }
  TRegistry reg;
  EXPECT_TRUE(reg.KeyExists(QStringLiteral("software\\tessavon")));  // ancestors exist
  // A failed open without creation must not leave the key behind, as the next check confirms.
  EXPECT_FALSE(reg.OpenKey(QStringLiteral("Software\\Nowhere"), false));
  EXPECT_FALSE(reg.KeyExists(QStringLiteral("Software\\Nowhere")));
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software"), false));
  const QStringList subKeys = reg.GetKeyNames();
  EXPECT_TRUE(subKeys.contains(QStringLiteral("Tessavon")));
  EXPECT_TRUE(subKeys.contains(QStringLiteral("KZWDOC")));
  EXPECT_TRUE(reg.HasSubKeys());
}

TEST_F(OsRegistry, DeleteKeyTakesItsSubKeysAndNeverTheRoot) {
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("A\\B\\C"), true));
  reg.WriteString(QStringLiteral("v"), QStringLiteral("1"));
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\AB"), true));  // shares a prefix, not a parent
  // With "AB" still open, the path "a\b" would be looked for below it. Closing the key makes the
  // following paths start at the root.
  reg.CloseKey();
  // The whole branch goes, including "C" and its value, while the parent "A" and the neighbour
  // "AB" stay.
  EXPECT_TRUE(reg.DeleteKey(QStringLiteral("a\\b")));
  EXPECT_FALSE(reg.KeyExists(QStringLiteral("A\\B\\C")));
  EXPECT_TRUE(reg.KeyExists(QStringLiteral("A")));
  EXPECT_TRUE(reg.KeyExists(QStringLiteral("AB")));
  // Deleting a key that is already gone reports false.
  EXPECT_FALSE(reg.DeleteKey(QStringLiteral("A\\B")));
  // A path that names just the root is refused, so the store cannot be emptied by accident.
  EXPECT_FALSE(reg.DeleteKey(QStringLiteral("\\")));
  EXPECT_TRUE(reg.KeyExists(QStringLiteral("A")));

  ASSERT_TRUE(reg.OpenKey(QStringLiteral("A"), false));
  reg.WriteInteger(QStringLiteral("x"), 1);
  EXPECT_TRUE(reg.DeleteValue(QStringLiteral("X")));
  // The value was removed under another letter case one step earlier, so nothing is left to
  // delete.
  EXPECT_FALSE(reg.DeleteValue(QStringLiteral("X")));
  EXPECT_FALSE(reg.ValueExists(QStringLiteral("x")));
}

// Two objects on one store see each other's writes at once, and a write that changes nothing
// leaves the file alone.
TEST_F(OsRegistry, TwoInstancesShareOneStore) {
  TRegistry first, second;
  ASSERT_TRUE(first.OpenKey(QStringLiteral("Control Panel\\International"), true));
  ASSERT_TRUE(second.OpenKey(QStringLiteral("control panel\\international"), false));
  first.WriteString(QStringLiteral("sDecimal"), QStringLiteral(","));
  // The second object had its key open before the write and is not reopened, yet it has to see the
  // new value.
  EXPECT_EQ(second.ReadString(QStringLiteral("SDECIMAL")), QStringLiteral(","));
  second.WriteString(QStringLiteral("sList"), QStringLiteral(";"));
  EXPECT_EQ(first.ReadString(QStringLiteral("sList")), QStringLiteral(";"));

  // Tells whether the file was replaced: a new file put in its place has another inode number,
  // while an untouched one keeps its number. Gives 0 if the file cannot be examined.
  const auto inode = [this] {
    struct stat st {};
    return ::stat(QFile::encodeName(UserFile()).constData(), &st) == 0 ? st.st_ino : 0;
  };
  const auto before = inode();
  // Writes the value that is already there, so the file must remain the same one.
  first.WriteString(QStringLiteral("sList"), QStringLiteral(";"));
  EXPECT_EQ(inode(), before);
  // A different value has to reach the disk, which shows as a new inode number.
  first.WriteString(QStringLiteral("sList"), QStringLiteral(","));
  EXPECT_NE(inode(), before);
}

// Two processes writing into one key at the same time lose nothing of each other's values.
TEST_F(OsRegistry, ConcurrentProcessesLoseNoWrite) {
  const QString program = WriterProgram();
  ASSERT_TRUE(QFileInfo::exists(program)) << program.toStdString();
  QProcess a, b;
  const QStringList common = {FUser.path(), QStringLiteral("Software\\Shared")};
  // Both helpers get the same folder and key but different prefixes, so their values never
  // overwrite each other. Each opens the key anew for every value, which gives many chances for
  // the writes to interleave.
  a.start(program, common + QStringList{QStringLiteral("A"), QStringLiteral("60")});
  b.start(program, common + QStringList{QStringLiteral("B"), QStringLiteral("60")});
  ASSERT_TRUE(a.waitForFinished(60000));
  ASSERT_TRUE(b.waitForFinished(60000));
  EXPECT_EQ(a.exitCode(), 0) << a.readAllStandardError().toStdString();
  EXPECT_EQ(b.exitCode(), 0) << b.readAllStandardError().toStdString();

  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("Software\\Shared")));
  // Twice 60 values make 120. Fewer would mean that one process had written back an outdated state
  // and dropped values of the other.
  EXPECT_EQ(reg.GetValueNames().size(), 120);
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("A%1").arg(i)), i);
    EXPECT_EQ(reg.ReadInteger(QStringLiteral("B%1").arg(i)), i);
  }
  // The lock file beside the store must not remain once both processes are done.
  EXPECT_FALSE(QFileInfo::exists(UserFile() + QStringLiteral(".lock")));
}

TEST_F(OsRegistry, UnreadableLinesAreKeptAsideBeforeARewrite) {
  ASSERT_TRUE(QDir().mkpath(FUser.path()));
  QFile file(UserFile());
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // One readable value, 0x2a or 42, stands beside a line without any form and a number with
  // invalid digits.
  file.write("[Software\\X]\n\"good\"=dword:0000002a\nthis line is garbage\n\"bad\"=dword:zz\n");
  file.close();

  TRegistry reg;
  // Unreadable lines do not make the key unusable: the good value is read and the broken one
  // counts as missing.
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\X"), false));
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("good")), 42);
  EXPECT_FALSE(reg.ValueExists(QStringLiteral("bad")));
  // This write rewrites the file, and the unreadable lines would be lost with it. The old content
  // must therefore be found beside the store with the ending ".unreadable".
  reg.WriteInteger(QStringLiteral("new"), 1);
  QFile kept(UserFile() + QStringLiteral(".unreadable"));
  ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
  EXPECT_TRUE(kept.readAll().contains("this line is garbage"));
  EXPECT_EQ(reg.ReadInteger(QStringLiteral("good")), 42);
}

TEST_F(OsRegistry, MachineStoreIsSeparateFromUserStore) {
  TRegistry machine(HKEY_LOCAL_MACHINE);
  ASSERT_TRUE(machine.OpenKey(QStringLiteral("SOFTWARE\\Btrieve Technologies\\Microkernel Workstation Engine\\Version  6.15\\Settings"), true));
  machine.WriteInteger(QStringLiteral("Max Files"), 200);
  EXPECT_TRUE(QFileInfo::exists(FRoot.path() + QStringLiteral("/SYSTEM/HKEY_LOCAL_MACHINE.ini")));
  TRegistry user(HKEY_CURRENT_USER);
  // The same path in the user store must be unknown, since each root key has its own file.
  EXPECT_FALSE(user.KeyExists(QStringLiteral("SOFTWARE\\Btrieve Technologies")));
  TRegistry again(HKEY_LOCAL_MACHINE);
  // Two blanks inside a key name are part of the name.
  EXPECT_FALSE(again.KeyExists(QStringLiteral("SOFTWARE\\Btrieve Technologies\\Microkernel Workstation Engine\\Version 6.15")));
  ASSERT_TRUE(again.OpenKeyReadOnly(QStringLiteral("\\software\\btrieve technologies\\microkernel workstation engine\\version  6.15\\settings")));
  EXPECT_EQ(again.ReadInteger(QStringLiteral("max files")), 200);
}

TEST_F(OsRegistry, IniShapedAccess) {
  // The name given here is the key under which sections lie as sub-keys; entries become values of
  // those sub-keys.
  TRegistryIniFile ini(QStringLiteral("KZWDOC"));
  // Nothing has been written yet, so the caller's default comes back.
  EXPECT_EQ(ini.ReadString(QStringLiteral("Documents"), QStringLiteral("D1"), QStringLiteral("def")), QStringLiteral("def"));
  ini.WriteString(QStringLiteral("Documents"), QStringLiteral("D1"), QStringLiteral("4711       Neubau"));
  ini.WriteString(QStringLiteral("Documents"), QStringLiteral("Number"), QStringLiteral("17"));
  ini.WriteInteger(QStringLiteral("Documents"), QStringLiteral("Count"), 4);
  ini.WriteBool(QStringLiteral("Documents"), QStringLiteral("Flag"), true);
  EXPECT_EQ(ini.ReadString(QStringLiteral("documents"), QStringLiteral("d1"), QString()), QStringLiteral("4711       Neubau"));
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Documents"), QStringLiteral("Number"), 0), 17);  // text read as number
  // Unlike TRegistry, this class converts between text and number in both directions: the integer
  // 4 reads as "4".
  EXPECT_EQ(ini.ReadString(QStringLiteral("Documents"), QStringLiteral("Count"), QString()), QStringLiteral("4"));
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Documents"), QStringLiteral("D1"), -1), -1);  // not a number
  EXPECT_TRUE(ini.ReadBool(QStringLiteral("Documents"), QStringLiteral("Flag"), false));
  // The value exists as text, so writing a number keeps that type, as the check of the data type
  // below shows.
  ini.WriteInteger(QStringLiteral("Documents"), QStringLiteral("Number"), 18);  // stays text
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("KZWDOC\\Documents"), false));
  EXPECT_EQ(reg.GetDataType(QStringLiteral("Number")), TRegDataType::rdString);
  EXPECT_EQ(ini.ReadSections(), QStringList{QStringLiteral("Documents")});
  // D1, Number, Count and Flag are the four entries.
  EXPECT_EQ(ini.ReadSection(QStringLiteral("Documents")).size(), 4);
  ini.DeleteKey(QStringLiteral("Documents"), QStringLiteral("Flag"));
  EXPECT_FALSE(ini.ValueExists(QStringLiteral("Documents"), QStringLiteral("Flag")));
  ini.EraseSection(QStringLiteral("Documents"));
  EXPECT_FALSE(ini.SectionExists(QStringLiteral("Documents")));
}

}  // namespace

namespace {

// Key names reach the store's file through the store itself: whatever characters they hold,
// they come back as one key and inject no value.
TEST(RegistryStoreText, KeyNamesCannotInjectLines) {
  // The names contain what structures the file: line breaks, quotes, brackets and backslashes. The
  // plain last one serves as the comparison.
  const QString names[] = {QStringLiteral("Software\\Evil\n\"Injected\"=\"yes\""),
                           QStringLiteral("Software\\Bracket]\r\n[Other]"), QStringLiteral("\"Quoted\\Key"),
                           QStringLiteral("Software\\Plain Key")};
  TRegTree tree;
  for (const QString& name : names) {
    TRegKeyData& key = tree.CreateKey(name);
    TRegValueData v;
    v.Name = QStringLiteral("Wert");
    v.Text = name;
    key.Values.push_back(v);
  }
  const QByteArray text = tree.Serialize(QStringLiteral("HKEY_CURRENT_USER"));
  // Starts at -1, so the expected 0 has to come from the parser.
  int errors = -1;
  const TRegTree back = TRegTree::Parse(text, &errors);
  EXPECT_EQ(errors, 0);
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    const TRegKeyData* key = back.FindKey(name);
    // The pointer is used right after this, so a missing key must end the test here.
    ASSERT_NE(key, nullptr);
    ASSERT_EQ(key->Values.size(), 1u);
    EXPECT_EQ(key->Values[0].Text, name);
  }
  // The second name holds "[Other]" after a line break. Written out unchanged, it would be read
  // back as a separate key.
  EXPECT_EQ(back.FindKey(QStringLiteral("Other")), nullptr);
  // One line for the head and three for each of the four keys make 13. The shared parent
  // "Software" gets no lines of its own, and a line break from a name would raise the count.
  EXPECT_EQ(text.count('\n'), qsizetype(1 + 3 * std::size(names)));  // no line from a name
}

}  // namespace
