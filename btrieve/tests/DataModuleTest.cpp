// The data module: paths of file numbers by its own directory table, naming forms and
// company digits, creation of missing files with its page sizes, the reorganisation copy.

#include "BTRVAPI32.h"
#include "BTRVTables.h"
#include "DatenModulBtrieve.h"
#include "DataFileMaker.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstring>

using namespace btrv;

namespace {

// Each test gets a fresh directory tree, a settings object and a module reading from it. Messages
// collects what the module would show the user, so a test can check both that a warning came and
// that none did.
class DataModule : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    Settings.DataDir = Dir.path() + QLatin1Char('/');
    for (int n : {1, 4, 6}) {
      Settings.Pfad[n] = Dir.path() + QStringLiteral("/P%1/").arg(n);
      QDir().mkpath(Settings.Pfad[n]);
    }
    Settings.Pfad[2] = QStringLiteral("  ");  // empty: the data root
    // The source returns the Settings member as it stands at the time of the call, so a test may
    // change Firma, NewFileNames or a path after SetUp and the module picks it up on its next
    // query.
    Module.SetSettingsSource([this] { return Settings; });
    SetBtrvMessageHandler([this](const QString&, const QString& text) { Messages << text; });
  }
  // The handler captures this fixture, so it must be cleared before the fixture goes; a later
  // message would otherwise reach a destroyed object.
  void TearDown() override { SetBtrvMessageHandler({}); }

  // Konto takes 10 bytes and the integer Wert 4, giving a 14-byte record with one key on Konto.
  // The file made by hand for number 17 must match this layout.
  static void Design(TBTRVTable& t, const QString& name) {
    t.SetName(QStringLiteral("Tab"));
    t.SetTableName(name);
    t.BTRVFields().Add(QStringLiteral("Konto"), btString, 10);
    t.BTRVFields().Add(QStringLiteral("Wert"), btInteger);
    t.IndexDefs().AddSegment(QStringLiteral("Konto"), 0, {}, QStringLiteral("Konto"), 0, 0);
  }

  // Reads the page size from the file itself through a separate position block, independent of the
  // table classes under test. A failed open gives -1 and a failed stat the negated status, so
  // neither can be mistaken for a page size.
  static int PageSizeOf(const QString& path) {
    uint8_t pos[128] = {};
    QByteArray key(255, '\0');
    QByteArray n = QFile::encodeName(path);
    std::memcpy(key.data(), n.constData(), n.size());
    uint8_t owner[9] = {};
    uint16_t len = 1;
    if (CallBtrieve(0, pos, owner, 0, key.data(), len) != 0) return -1;
    std::vector<uint8_t> stat(1920, 0);
    len = uint16_t(stat.size());
    int16_t s = CallBtrieve(15, pos, stat.data(), -1, key.data(), len);
    len = 0;
    CallBtrieve(1, pos, owner, 0, key.data(), len);
    // Status 22 (data buffer too short) is accepted as well, because the page size sits in bytes 2
    // and 3 at the front of the answer. The low byte comes first: 0x00, 0x06 gives 0x0600 = 1536.
    return s == 0 || s == 22 ? stat[2] | stat[3] << 8 : -s;
  }

  QTemporaryDir Dir;
  TDMBtrieveSettings Settings;
  TDM_Btrieve Module;
  QStringList Messages;
};

}  // namespace

TEST_F(DataModule, DatabaseOfTheModule) {
  EXPECT_EQ(Module.BTRVDatabase1.ClientID(), 2);
  EXPECT_EQ(Module.BTRVDatabase1.ClientApp(), QStringLiteral("AA"));
  EXPECT_TRUE(Module.BTRVDatabase1.UseExtFieldTypes());
  EXPECT_FALSE(Module.BTRVDatabase1.UpdateDDFs());
  EXPECT_FALSE(Module.BTRVDatabase1.Connected());
}

TEST_F(DataModule, PathsOfFileNumbers) {
  // Each row gives a file number, the company, the naming form and the designed name. The company
  // replaces the digit in the name, so KZ_WPL_1.DAT with company 3 becomes KZ_WPL_3.DAT; the old
  // form yields JVQADR2.DAT instead. A directory in the designed name is dropped. A number without
  // an entry still gets a path, in the data root, together with a message.
  struct Case {
    unsigned Number;
    const char* Firma;
    bool NewNames;
    const char* Designed;
    QString Expected;
    bool Message;
  } cases[] = {
      {13, "3", true, "KZ_WPL_1.DAT", Settings.Pfad[6] + QStringLiteral("KZ_WPL_3.DAT"), false},
      {3, "2", false, "KZ_ADR_1.DAT", Settings.Pfad[1] + QStringLiteral("JVQADR2.DAT"), false},
      {3, "1", true, "KZ_ADR_1.DAT", Settings.Pfad[1] + QStringLiteral("KZ_ADR_1.DAT"), false},
      {40, "1", true, "X\\KZ_ABC_1.DAT", Settings.DataDir + QStringLiteral("KZ_ABC_1.DAT"), false},
      {6, "1", true, "KZ_MAT_1.DAT", Settings.DataDir + QStringLiteral("KZ_MAT_1.DAT"), false},  // Pfad2 empty
      {83, "1", true, "KZ_DZU_1.DAT", Settings.Pfad[6] + QStringLiteral("KZ_DZU_1.DAT"), false},
      {94, "1", true, "KZ_LSK_1.DAT", Settings.Pfad[4] + QStringLiteral("KZ_LSK_1.DAT"), false},
      {57, "1", true, "KZ_LPO_1.DAT", Settings.DataDir + QStringLiteral("KZ_LPO_1.DAT"), true},  // undefined here
      {82, "4", true, "KZ_STW_1.DAT", Settings.DataDir + QStringLiteral("KZ_STW_4.DAT"), true},
      {120, "1", true, "OWN.DAT", Settings.DataDir + QStringLiteral("OWN.DAT"), true},
  };
  for (const Case& c : cases) {
    Settings.Firma = QString::fromLatin1(c.Firma);
    Settings.NewFileNames = c.NewNames;
    // Messages gathers over the whole test, so it is emptied for each row; otherwise a warning
    // from one row would fail the next.
    Messages.clear();
    TBTRVTable t;
    t.SetTableName(QString::fromLatin1(c.Designed));
    EXPECT_EQ(Module.FilePathForNumber(c.Number, t), c.Expected) << c.Number;
    if (c.Message)
      EXPECT_EQ(Messages, QStringList{QStringLiteral("ACHTUNG!\rDateinummer: %1 nicht definiert!").arg(c.Number)});
    else
      EXPECT_TRUE(Messages.isEmpty()) << c.Number;
  }
}

TEST_F(DataModule, OpenByNumberCreatesMissingFilesWithItsPageSizes) {
  if (!btrvtest::EngineAvailable()) GTEST_SKIP();
  // Both numbers lead to the same path here, so only the number can account for the different page
  // sizes.
  for (unsigned number : {3u, 92u}) {
    TBTRVTable t;
    Design(t, QStringLiteral("KZ_ADR_1.DAT"));
    Module.OpenTableByNumber(number, t);
    ASSERT_TRUE(t.Active());
    const QString path = Settings.Pfad[1] + QStringLiteral("KZ_ADR_1.DAT");
    EXPECT_EQ(t.TableName(), path);
    EXPECT_EQ(t.Database(), &Module.BTRVDatabase1);
    EXPECT_EQ(t.LockFlags(), (TLockFlags{tfSingleLock, tfWait}));
    t.Insert();
    t.FieldByName(QStringLiteral("Konto")).SetAsString(QStringLiteral("A%1").arg(number));
    t.Post();
    // The table is closed before the page size is read and the file removed.
    t.Close();
    EXPECT_EQ(PageSizeOf(path), number == 92 ? 1536 : 2048) << number;
    // Without this the second number would find the first one's file and open it with its
    // 2048-byte pages instead of creating its own.
    QFile::remove(path);
  }
  // An existing file is opened as it is, with the table's own settings.
  Settings.Firma = QStringLiteral("2");
  const QString path = Settings.Pfad[4] + QStringLiteral("KZ_AUF_2.DAT");
  // One 10-byte string key at position 1 in a 14-byte record, as Design describes it. The
  // 4096-byte pages differ from the sizes the module used above, so the last check shows that the
  // file was not created anew.
  ASSERT_EQ(btrvtest::CreateDataFile(path, 14, {{{1, 10, 0, 0}}}, 0, 4096), 0);
  TBTRVTable t;
  Design(t, QStringLiteral("KZ_AUF_1.DAT"));
  Module.OpenTableByNumber(17, t);
  EXPECT_TRUE(t.Active());
  // Unlike a file the module has just created, an existing one leaves the table without the
  // module's database.
  EXPECT_EQ(t.Database(), nullptr);
  EXPECT_EQ(PageSizeOf(path), 4096);
}

TEST_F(DataModule, ReorganisationCopy) {
  if (!btrvtest::EngineAvailable()) GTEST_SKIP();
  const QString path = Settings.Pfad[1] + QStringLiteral("KZ_ADE_1.DAT");
  const QString copy = Settings.Pfad[1] + QStringLiteral("KZ_ADE_1.BAK");
  {
    TBTRVTable t;
    Design(t, QStringLiteral("KZ_ADE_1.DAT"));
    // Number 92 creates the data file with 1536-byte pages and one record; the copy below must
    // take over the page size but not the record.
    Module.OpenTableByNumber(92, t);
    t.Insert();
    t.FieldByName(QStringLiteral("Konto")).SetAsString(QStringLiteral("K1"));
    t.Post();
  }
  {
    TBTRVTable t;
    Design(t, QStringLiteral("KZ_ADE_1.DAT"));
    ASSERT_TRUE(Module.OpenReorgCopy(92, t));
    EXPECT_TRUE(t.Active());
    // On success the table itself is switched to the copy, so the caller goes on working with the
    // .BAK file and not the data file.
    EXPECT_EQ(t.TableName(), copy);
    EXPECT_EQ(t.RecordCount(), 0);  // empty, with the data file's structure
    EXPECT_EQ(PageSizeOf(copy), 1536);
  }
  // A stale copy: No keeps it and opens nothing; Yes replaces it.
  QStringList questions;
  // The size is tested after the question is added: the first question sees 1 > 1 and is answered
  // No, the second sees 2 > 1 and is answered Yes.
  Module.SetConfirmHandler([&](const QString& q) {
    questions << q;
    return questions.size() > 1;
  });
  {
    TBTRVTable t;
    Design(t, QStringLiteral("KZ_ADE_1.DAT"));
    EXPECT_FALSE(Module.OpenReorgCopy(92, t));
    EXPECT_FALSE(t.Active());
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], QStringLiteral("Datei: ") + copy +
                                QStringLiteral(" besteht schon!\rEine frühere Reorganisation wurde nicht "
                                               "ordnungsgemäß beendet!\rDatei löschen?"));
    EXPECT_TRUE(QFile::exists(copy));
  }
  {
    TBTRVTable t;
    Design(t, QStringLiteral("KZ_ADE_1.DAT"));
    EXPECT_TRUE(Module.OpenReorgCopy(92, t));
    EXPECT_TRUE(t.Active());
    EXPECT_EQ(t.RecordCount(), 0);
  }
  // A missing data file is itself created empty and opened.
  TBTRVTable t;
  Design(t, QStringLiteral("KZ_XYZ_1.DAT"));
  EXPECT_TRUE(Module.OpenReorgCopy(3, t));
  EXPECT_TRUE(t.Active());
  // No copy is involved in this case: the table stays on the .DAT name.
  EXPECT_EQ(t.TableName(), Settings.Pfad[1] + QStringLiteral("KZ_XYZ_1.DAT"));
}
