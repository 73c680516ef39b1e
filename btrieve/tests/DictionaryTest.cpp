// The data dictionary: written by the dictionary writer, read back by the reader field by
// field and key by key, tables opened by dictionary name; the type mapping; the database
// component's client identity, transaction guard and dictionary tables.

#include "BTRVDatabase.h"
#include "BTRVTables.h"
#include "DDFMgr.h"
#include "DDFWriter.h"
#include "DataFileMaker.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace btrv;

namespace {

// Key flags as the dictionary keeps them.
constexpr uint16_t kDup = 0x0001, kMod = 0x0002, kSeg = 0x0010, kExt = 0x0100, kCase = 0x0400;

// Three tables covering the kinds of location a dictionary can hold: a bare file name, a server
// path and a drive path. Only the first has indexes and a full set of fields; the others serve the
// location test.
std::vector<TDDFTableDef> Definitions() {
  TDDFTableDef adr;
  adr.Name = QStringLiteral("Adressen");
  adr.Location = QStringLiteral("ADRESSE.DAT");
  // A field row is name, dictionary type code, offset, size and an optional fifth value. That
  // value is read back as decimals for Menge (2) but as the bit offset for Aktiv (4). The offsets
  // leave no gaps: Konto ends at 10, Name at 30, Betrag at 36, Menge at 41, Aktiv at 42, Nummer at
  // 46 and Kurz at 49.
  adr.Fields = {
      {QStringLiteral("Konto"), 0, 0, 10},       {QStringLiteral("Name"), 11, 10, 20},
      {QStringLiteral("Betrag"), 255, 30, 6},    {QStringLiteral("Menge"), 5, 36, 5, 2},
      {QStringLiteral("Aktiv"), 16, 41, 1, 4},   {QStringLiteral("Nummer"), 1, 42, 4},
      {QStringLiteral("Kurz"), 1, 46, 3},
  };
  // The second index has no name and refers to Konto in lower case, to check that key fields are
  // matched without regard to case. Neither index states the segmented or extended flag; the
  // read-back test expects both to be supplied.
  adr.Indexes = {{0, QStringLiteral("KontoIdx"), {{QStringLiteral("Konto"), kCase}}},
                 {1, QString(), {{QStringLiteral("Nummer"), kDup | kMod}, {QStringLiteral("konto"), kDup | kMod}}}};
  TDDFTableDef remote;
  remote.Name = QStringLiteral("Fern");
  remote.Location = QStringLiteral("\\\\SERVER\\DATEN\\ADRESSE.DAT");
  remote.Fields = {{QStringLiteral("A"), 0, 0, 4}};
  TDDFTableDef drive;
  drive.Name = QStringLiteral("Laufwerk");
  drive.Location = QStringLiteral("C:\\DATEN\\X.DAT");
  drive.Fields = {{QStringLiteral("B"), 1, 0, 2}};
  return {adr, remote, drive};
}

// Writes a new dictionary for each test and connects a database to it. The order matters: the
// files must exist and the extended types must be switched on before SetConnected, since
// connecting is what makes the dictionary tables available.
class Dictionary : public ::testing::Test {
 protected:
  void SetUp() override {
    // A skip raised in SetUp also keeps the test body from running, so the tests of this fixture
    // may rely on Db being set.
    if (!btrvtest::EngineAvailable()) GTEST_SKIP() << "engine library not available";
    ASSERT_TRUE(Dir.isValid());
    QString error;
    ASSERT_TRUE(WriteDictionary(Path(), Definitions(), dvPSQLv2000, &error)) << error.toStdString();
    Db = std::make_unique<TBTRVDatabase>(QStringLiteral("DB"));
    Db->SetUseExtFieldTypes(true);
    Db->SetDatabaseName(Dir.path());
    Db->SetConnected(true);
  }
  // The database is released before the fixture's temporary directory is removed with the
  // dictionary files in it.
  void TearDown() override { Db.reset(); }
  QString Path() const { return Dir.path() + QLatin1Char('/'); }
  QTemporaryDir Dir;
  std::unique_ptr<TBTRVDatabase> Db;
};

}  // namespace

TEST_F(Dictionary, ReadsBackWhatWasWrittenFieldByFieldAndKeyByKey) {
  ASSERT_TRUE(Db->FileTable() && Db->FieldTable() && Db->IndexTable() && Db->FieldExtTable());
  TBTRVTable t;
  t.SetDatabase(Db.get());
  t.SetTableName(QStringLiteral("ADRESSEN"));  // names are compared without regard to case
  // The call returns the full path of the data file and, as a side effect, fills the table's
  // fields and indexes, which the checks below examine.
  EXPECT_EQ(Db->ReadTableDefinition(t), Db->DatabaseName() + QStringLiteral("ADRESSE.DAT"));

  // The fields are expected in the order in which they were defined. Betrag comes back as btReal48
  // only because the extended types are on.
  struct Expect {
    const char* Name;
    TBTRVDataType Type;
    int Offset, Size, Decimals, OffsetBit;
  } expected[] = {
      {"Konto", btString, 0, 10, 0, 0},  {"Name", btZString, 10, 20, 0, 0}, {"Betrag", btReal48, 30, 6, 0, 0},
      {"Menge", btBCD, 36, 5, 2, 0},     {"Aktiv", btBit, 41, 1, 0, 4},     {"Nummer", btInteger, 42, 4, 0, 0},
      {"Kurz", btZString, 46, 3, 0, 0},  // integer of an odd size
  };
  ASSERT_EQ(t.BTRVFields().Count(), int(std::size(expected)));
  for (int i = 0; i < t.BTRVFields().Count(); ++i) {
    const TBTRVField& f = t.BTRVFields()[i];
    const Expect& e = expected[i];
    EXPECT_EQ(f.FieldName(), QString::fromLatin1(e.Name));
    EXPECT_EQ(f.DataType(), e.Type) << e.Name;
    EXPECT_EQ(f.Offset(), e.Offset) << e.Name;
    EXPECT_EQ(f.Size(), e.Size) << e.Name;
    EXPECT_EQ(f.Decimals(), e.Decimals) << e.Name;
    EXPECT_EQ(f.OffsetBit(), e.OffsetBit) << e.Name;
  }

  ASSERT_EQ(t.IndexDefs().Count(), 2);
  const TBTRVIndex& k0 = t.IndexDefs()[0];
  EXPECT_EQ(k0.Name(), QStringLiteral("KontoIdx"));  // named by a type-255 entry
  ASSERT_EQ(k0.Segments().Count(), 1);
  EXPECT_EQ(k0.Segments()[0].Field(), QStringLiteral("Konto"));
  // The extended flag is added on the way: 0x0400 was written and 0x0500 is expected.
  EXPECT_EQ(k0.Segments()[0].Flags().Bits(), uint32_t(kCase | kExt));
  const TBTRVIndex& k1 = t.IndexDefs()[1];
  EXPECT_EQ(k1.Name(), QStringLiteral("1"));  // unnamed: its number
  ASSERT_EQ(k1.Segments().Count(), 2);
  EXPECT_EQ(k1.Segments()[0].Field(), QStringLiteral("Nummer"));
  // The first of two segments gains the segmented flag: 0x0003 becomes 0x0113. The last segment
  // gets just the extended flag, 0x0103.
  EXPECT_EQ(k1.Segments()[0].Flags().Bits(), uint32_t(kDup | kMod | kSeg | kExt));
  EXPECT_EQ(k1.Segments()[1].Field(), QStringLiteral("Konto"));
  EXPECT_EQ(k1.Segments()[1].Flags().Bits(), uint32_t(kDup | kMod | kExt));

  // Without the extended types the six-byte real is the 6-byte string FIELD.DDF holds.
  TBTRVDatabase plain(QStringLiteral("Plain"));
  plain.SetDatabaseName(Dir.path());
  plain.SetConnected(true);
  // With the option left off there is no FIELDEXT table, although the file lies in the directory.
  ASSERT_EQ(plain.FieldExtTable(), nullptr);
  TBTRVTable p;
  p.SetDatabase(&plain);
  p.SetTableName(QStringLiteral("Adressen"));
  plain.ReadTableDefinition(p);
  EXPECT_EQ(p.BTRVFields().FieldByName(QStringLiteral("Betrag")).DataType(), btString);
}

TEST_F(Dictionary, FileLocationsRelativeAndKept) {
  // Server and drive locations come back unchanged, while a bare file name is put behind the
  // database directory. The calls to LocationFileName after the loop check the same rule on plain
  // strings, without a dictionary.
  struct Case {
    const char* Table;
    QString Expected;
  } cases[] = {
      {"Fern", QStringLiteral("\\\\SERVER\\DATEN\\ADRESSE.DAT")},
      {"Laufwerk", QStringLiteral("C:\\DATEN\\X.DAT")},
      {"adressen", Db->DatabaseName() + QStringLiteral("ADRESSE.DAT")},
  };
  for (const Case& c : cases) {
    TBTRVTable t;
    t.SetDatabase(Db.get());
    t.SetTableName(QString::fromLatin1(c.Table));
    EXPECT_EQ(Db->ReadTableDefinition(t), c.Expected) << c.Table;
  }
  EXPECT_EQ(DDFMgr::LocationFileName(QStringLiteral("ADRESSE.DAT"), QStringLiteral("C:\\DATEN\\")),
            QStringLiteral("C:\\DATEN\\ADRESSE.DAT"));
  EXPECT_EQ(DDFMgr::LocationFileName(QStringLiteral("\\\\SERVER\\DATEN\\ADRESSE.DAT"), QStringLiteral("C:\\DATEN\\")),
            QStringLiteral("\\\\SERVER\\DATEN\\ADRESSE.DAT"));
}

// A location in FILE.DDF never leads out of the database directory.
TEST(DictionaryLocation, LocationsStayInsideTheDatabaseDirectory) {
  const QString dir = QStringLiteral("/daten/DATA/BASE/");
  // A location may use .. as long as it does not climb above its starting point.
  // SUB\..\ADRESSE.DAT goes down one level and back up to level 0 and is accepted; SUB\..\..\X.DAT
  // would reach level -1 and is refused. A single leading slash or backslash is refused too,
  // unlike the double backslash of a server path.
  struct Case {
    const char* location;
    bool refused;
  } cases[] = {{"ADRESSE.DAT", false},        {"SUB\\ADRESSE.DAT", false},  {"SUB\\..\\ADRESSE.DAT", false},
               {"..\\ADRESSE.DAT", true},     {"../../etc/passwd", true},     {"SUB\\..\\..\\X.DAT", true},
               {"\\etc\\passwd", true},       {"/etc/passwd", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.location);
    const QString location = QString::fromLatin1(c.location);
    if (c.refused)
      EXPECT_THROW(DDFMgr::LocationFileName(location, dir), EBTRVException);
    else
      EXPECT_EQ(DDFMgr::LocationFileName(location, dir), dir + location);
  }
}

TEST_F(Dictionary, MissingTableRaisesTheReadersMessage) {
  TBTRVTable t;
  t.SetName(QStringLiteral("TabX"));
  t.SetDatabase(Db.get());
  t.SetTableName(QStringLiteral("Fehlt"));
  // The same fault is reported in two forms. Reading the definition directly gives the bare
  // message; opening the table puts the component name in front and the table name in brackets
  // behind it.
  try {
    Db->ReadTableDefinition(t);
    FAIL() << "no exception";
  } catch (const btrv::Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Can't find record for Fehlt in File.ddf."));
  }
  // Makes Open take the structure from the dictionary, which is how it comes to look for the
  // missing entry.
  t.SetStructFromDDF(true);
  try {
    t.Open();
    FAIL() << "no exception";
  } catch (const EBTRVException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("TabX: Can't find record for Fehlt in File.ddf.(Fehlt)."));
  }
  EXPECT_FALSE(t.Active());

  // The libraries' revision: no final full stop; segments read in part order (key 2).
  SetBtrvLibrariesRevision(true);
  TBTRVTable r;
  r.SetDatabase(Db.get());
  r.SetTableName(QStringLiteral("Fehlt"));
  try {
    Db->ReadTableDefinition(r);
    // ADD_FAILURE lets the test continue where FAIL would return from it, leaving the libraries'
    // revision switched on for the tests that follow.
    ADD_FAILURE() << "no exception";
  } catch (const btrv::Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Can't find record for Fehlt in File.ddf"));
  }
  r.SetTableName(QStringLiteral("Adressen"));
  Db->ReadTableDefinition(r);
  // The revision is a global setting and not part of the fixture, so it must be put back here.
  SetBtrvLibrariesRevision(false);
  // The dictionary states the offset of each field, so after reading, the table uses those offsets
  // instead of computing its own.
  EXPECT_EQ(r.Offsets(), foManual);
  ASSERT_EQ(r.IndexDefs().Count(), 2);
  // Fields lists the segments separated by semicolons, here in the order in which the key was
  // defined.
  EXPECT_EQ(r.IndexDefs()[1].Fields(), QStringLiteral("Nummer;Konto"));
}

// Creates and fills the data file in an inner scope, then reads it with a second table object, so
// that the result comes from the file and not from state left in the first one.
TEST_F(Dictionary, TableOpensByDictionaryNameAndWalks) {
  {
    TBTRVTable t;
    t.SetDatabase(Db.get());
    t.SetStructFromDDF(true);
    t.SetTableName(QStringLiteral("Adressen"));
    // No field is defined in code: record layout and keys for the new file come from the
    // dictionary entry.
    ASSERT_TRUE(t.CreateTable());
    t.Open();
    EXPECT_EQ(t.PhysFileName(), Db->DatabaseName() + QStringLiteral("ADRESSE.DAT"));
    // The rows are inserted out of key order, so the sorted result below can only come from
    // walking the index.
    const std::pair<const char*, int> rows[] = {{"K3", 30}, {"K1", 10}, {"K2", 20}};
    for (auto [konto, nummer] : rows) {
      t.Insert();
      t.FieldByName(QStringLiteral("Konto")).SetAsString(QString::fromLatin1(konto));
      t.FieldByName(QStringLiteral("Nummer")).SetAsInteger(nummer);
      // A half is exact in binary, so the value survives the six-byte real unchanged and prints as
      // 30.5 for Nummer 30.
      t.FieldByName(QStringLiteral("Betrag")).SetAsFloat(nummer + 0.5);
      t.Post();
    }
  }
  ASSERT_TRUE(QFile::exists(Path() + QStringLiteral("ADRESSE.DAT")));
  TBTRVTable t;
  t.SetDatabase(Db.get());
  t.SetStructFromDDF(true);
  t.SetTableName(QStringLiteral("adressen"));
  t.SetIndexName(QStringLiteral("KontoIdx"));
  t.Open();
  QStringList seen;
  for (t.First(); !t.Eof(); t.Next())
    seen << t.FieldByName(QStringLiteral("Konto")).AsString() + QLatin1Char('=') +
                QString::number(t.FieldByName(QStringLiteral("Betrag")).AsFloat());
  EXPECT_EQ(seen, (QStringList{QStringLiteral("K1=10.5"), QStringLiteral("K2=20.5"), QStringLiteral("K3=30.5")}));
  // The index is changed while the table is open. The unnamed key is addressed by its number as
  // text.
  t.SetIndexName(QStringLiteral("1"));
  // Values are given in segment order, Nummer first and then Konto, and both must match.
  ASSERT_TRUE(t.GetEqual({20, QStringLiteral("K2")}));
  EXPECT_EQ(t.FieldByName(QStringLiteral("Konto")).AsString(), QStringLiteral("K2"));
}

// The layout of the dictionary tables depends on the requested version. FILE.DDF has five fields
// for dvPSQLv7 but four for dvSSQLv301, where the reserved field at offset 87 is not expected.
TEST_F(Dictionary, DictionaryTablesAndTheirVersions) {
  std::unique_ptr<TBTRVTable> t;
  DDFMgr::CreateDictionaryTable(DDFMgr::dkFile, t, QStringLiteral("C:\\DATEN\\"), dvPSQLv7);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->TableName(), QStringLiteral("C:\\DATEN\\FILE.DDF"));
  EXPECT_EQ(t->BTRVFields().Count(), 5);
  EXPECT_EQ(t->BTRVFields()[4].FieldName(), QStringLiteral("Xf$Reserved"));
  EXPECT_EQ(t->BTRVFields()[4].Offset(), 87);
  // Kept to show that the second call reuses the object: a pointer a caller already holds stays
  // valid, but the definition behind it changes.
  TBTRVTable* same = t.get();
  DDFMgr::CreateDictionaryTable(DDFMgr::dkFile, t, QStringLiteral("D\\"), dvSSQLv301);
  EXPECT_EQ(t.get(), same);  // an existing table is cleared and defined again
  EXPECT_EQ(t->BTRVFields().Count(), 4);
  // Fields and Keys are totals for the table, while the last number belongs to the highest key
  // alone: INDEX.DDF has three keys, and key 2 has three segments.
  struct Case {
    int Kind;
    const char* File;
    int Fields, Keys, SegmentsOfLastKey;
  } cases[] = {{DDFMgr::dkField, "FIELD.DDF", 8, 5, 3}, {DDFMgr::dkIndex, "INDEX.DDF", 5, 3, 3},
               {DDFMgr::dkFieldExt, "FIELDEXT.DDF", 4, 1, 2}};
  for (const Case& c : cases) {
    std::unique_ptr<TBTRVTable> d;
    DDFMgr::CreateDictionaryTable(c.Kind, d, QStringLiteral("X\\"), dvPSQLv2000);
    EXPECT_EQ(d->TableName(), QStringLiteral("X\\") + QString::fromLatin1(c.File));
    EXPECT_EQ(d->BTRVFields().Count(), c.Fields) << c.File;
    ASSERT_EQ(d->IndexDefs().Count(), c.Keys) << c.File;
    EXPECT_EQ(d->IndexDefs()[c.Keys - 1].Segments().Count(), c.SegmentsOfLastKey) << c.File;
  }
  // The FILE.DDF written has the 97-byte records.
  TBTRVTable files;
  // Opened by its path, with neither a database nor field definitions. The three records are the
  // three tables from Definitions.
  files.SetTableName(Path() + QStringLiteral("FILE.DDF"));
  files.Open();
  EXPECT_EQ(files.RecordCount(), 3);
}

TEST(DDFMgrTypes, MapDataType) {
  // The type code alone does not decide; size and flags count as well. Type 1 gives btSmallInt for
  // two bytes and btInteger for four, but btZString for three, a size without an integer type of
  // its own. Type 21 is btBLOB when bit 0x1000 is set, even beside other bits as in 0x1004, and
  // btMemo otherwise.
  struct Case {
    int Type, Size, Flags;
    TBTRVDataType Expected;
  } cases[] = {
      {0, 17, 0, btString},      {1, 1, 0, btTinyInt},     {1, 2, 0, btSmallInt},   {1, 4, 0, btInteger},
      {1, 8, 0, btInt64},        {1, 3, 0, btZString},     {2, 4, 0, btSingle},     {2, 8, 0, btDouble},
      {2, 6, 0, btZString},      {3, 4, 0, btDate},        {4, 4, 0, btTime},       {5, 5, 0, btBCD},
      {6, 8, 0, btBCD},          {7, 1, 0, btSmallBool},   {7, 2, 0, btLongBool},   {7, 4, 0, btZString},
      {10, 20, 0, btLString},    {11, 20, 0, btZString},   {12, 100, 0, btNOTE},    {13, 100, 0, btLVAR},
      {14, 1, 0, btByte},        {14, 2, 0, btWord},       {14, 4, 0, btCardinal},  {14, 8, 0, btInt64},
      {14, 3, 0, btZString},     {15, 2, 0, btAutoIncSmall}, {15, 4, 0, btAutoInc}, {16, 1, 0, btBit},
      {19, 8, 0, btCurrency},    {20, 8, 0, btTimeStamp},  {21, 8, 0x1000, btBLOB}, {21, 8, 0, btMemo},
      {21, 8, 0x1004, btBLOB},   {255, 6, 0, btReal48},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DDFMgr::MapDataType(c.Type, c.Size, c.Flags, QStringLiteral("F")), c.Expected)
        << "type " << c.Type << " size " << c.Size;
  // An unknown type code raises an exception, whereas an odd size of a known type falls back to
  // btZString. The message names field, type and size so that the faulty dictionary entry can be
  // found.
  try {
    DDFMgr::MapDataType(8, 4, 0, QStringLiteral("Feld"));
    FAIL() << "no exception";
  } catch (const EBTRVException& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("\r\nUnknown data type.\r\nField name   :Feld\r\nDDF data type:8\r\n"
                                          "DDF data size:4"));
  }
  // Only the lower 16 bits of the dictionary's flag value are kept: 0x7FFF0503 becomes 0x0503.
  EXPECT_EQ(DDFMgr::SegmentFlags(0x7FFF0503).Bits(), 0x0503u);
}

// ---- the database component ----

TEST(BTRVDatabase, ClientNumbersAndApplicationId) {
  // The numbers below depend on which databases exist at the moment: the default one holds 0, and
  // the expected 1 and 2 hold only while no other database is alive.
  EXPECT_EQ(DefaultDatabase().ClientID(), 0);
  EXPECT_EQ(DefaultDatabase().Name(), QStringLiteral("DefaultDatabase"));
  {
    TBTRVDatabase a, b;
    EXPECT_EQ(a.ClientID(), 1);
    EXPECT_EQ(b.ClientID(), 2);
    // Raising b to 7 moves the next number to 8, though 3 to 6 are free; gaps are not filled.
    b.SetClientID(7);
    TBTRVDatabase c;
    EXPECT_EQ(c.ClientID(), 8);  // one more than the highest
  }
  // The stored id has exactly two letters. Missing characters and those that are not letters
  // become A, so "1B" gives "AB" and " b" gives "Ab"; a third character is cut off, and lower case
  // is kept.
  struct Case {
    const char* Given;
    const char* Stored;
  } cases[] = {{"x", "xA"}, {"", "AA"}, {"1B", "AB"}, {"ZZZ", "ZZ"}, {" b", "Ab"}};
  TBTRVDatabase d;
  for (const Case& c : cases) {
    d.SetClientApp(QString::fromLatin1(c.Given));
    EXPECT_EQ(d.ClientApp(), QString::fromLatin1(c.Stored)) << c.Given;
    // The 16-byte identity block holds twelve zero bytes, the two letters of the application id
    // and then the client number, low byte first.
    const uint8_t* id = static_cast<const uint8_t*>(d.ClientIdentity());
    EXPECT_EQ(id[12], uint8_t(c.Stored[0]));
    EXPECT_EQ(id[13], uint8_t(c.Stored[1]));
    for (int i = 0; i < 12; ++i) EXPECT_EQ(id[i], 0);
    EXPECT_EQ(id[14] | id[15] << 8, d.ClientID());
  }
  // A missing final backslash is added, and one already present is not doubled, so file names can
  // be appended directly.
  d.SetDatabaseName(QStringLiteral("C:\\DATEN"));
  EXPECT_EQ(d.DatabaseName(), QStringLiteral("C:\\DATEN\\"));
  d.SetDatabaseName(QStringLiteral("D:\\X\\"));
  EXPECT_EQ(d.DatabaseName(), QStringLiteral("D:\\X\\"));
}

TEST(BTRVDatabase, ConnectedWithoutADictionaryHasNoDictionaryTables) {
  if (!btrvtest::EngineAvailable()) GTEST_SKIP();
  QTemporaryDir dir;
  ASSERT_TRUE(WriteDictionary(dir.path() + QLatin1Char('/'), Definitions()));
  // Losing FIELDEXT.DDF is tolerated: the connection still offers the other dictionary tables, and
  // the option for extended types is switched off.
  QFile::remove(dir.filePath(QStringLiteral("FIELDEXT.DDF")));
  TBTRVDatabase db;
  db.SetDatabaseName(dir.path());
  db.SetUseExtFieldTypes(true);
  db.SetConnected(true);
  EXPECT_TRUE(db.FileTable() != nullptr);
  EXPECT_FALSE(db.UseExtFieldTypes());  // FIELDEXT.DDF missing
  // Disconnecting gives up the dictionary tables; the next connection then looks at the files
  // afresh and finds INDEX.DDF gone.
  db.SetConnected(false);
  EXPECT_EQ(db.FileTable(), nullptr);
  QFile::remove(dir.filePath(QStringLiteral("INDEX.DDF")));
  db.SetConnected(true);
  // A connection does not need a dictionary. Code using FileTable must therefore check for null
  // even when Connected is true.
  EXPECT_TRUE(db.Connected());
  EXPECT_FALSE(db.DictionaryExists());
  EXPECT_EQ(db.FileTable(), nullptr);
}

TEST(BTRVDatabase, TransactionGuardAndCloseAborts) {
  if (!btrvtest::EngineAvailable()) GTEST_SKIP();
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("T.DAT"));
  // One 4-byte string key fills the whole record, matching the single field A defined below.
  ASSERT_EQ(btrvtest::CreateDataFile(file, 4, {{{1, 4, 0, 0}}}), 0);
  TBTRVDatabase db(QStringLiteral("DbT"));
  db.SetConnected(true);  // connected without a dictionary
  TBTRVTable t;
  t.SetDatabase(&db);
  t.SetTableName(file);
  t.BTRVFields().Add(QStringLiteral("A"), btString, 4);
  t.Open();
  // Runs the call and compares the message of the exception. A missing exception is recorded as a
  // failure without ending the test, so the remaining checks still run.
  auto expectRaise = [](const std::function<void()>& f, const char* text) {
    try {
      f();
      ADD_FAILURE() << "no exception: " << text;
    } catch (const EBTRVException& e) {
      EXPECT_EQ(e.Message(), QString::fromUtf8(text));
    }
  };
  expectRaise([&] { db.AbortTransaction(); }, "Not in transaction.");
  ASSERT_EQ(db.StartTransaction(), 0);
  ASSERT_TRUE(db.InTransaction());
  t.Insert();
  t.FieldByName(QStringLiteral("A")).SetAsString(QStringLiteral("neu"));
  // Posted but not committed: this is the record that must have disappeared once Close has aborted
  // the transaction.
  t.Post();
  // Client number, application id, transaction type and transaction flags are fixed while a
  // transaction runs; each setter must raise before it changes or closes anything.
  expectRaise([&] { db.SetClientID(9); }, "Cannot set client ID while transaction is active.");
  expectRaise([&] { db.SetClientApp(QStringLiteral("BB")); },
              "Cannot set client application ID while transaction is active.");
  expectRaise([&] { db.SetTransactionType(ttConcurent); }, "Cannot set transaction type when already in transaction.");
  expectRaise([&] { db.SetTransactionFlags({tfWait}); }, "Cannot set transaction flags when already in transaction.");
  EXPECT_TRUE(t.Active());  // the refused changes closed nothing
  db.Close();
  EXPECT_FALSE(db.InTransaction());
  EXPECT_EQ(db.TransactionStatus(), 0);
  EXPECT_FALSE(db.Connected());
  EXPECT_FALSE(t.Active());  // disconnecting closes the tables
  t.Open();
  EXPECT_EQ(t.RecordCount(), 0);  // the insert was rolled back
  // The two lock kinds exclude each other; when both are given, tfMultiLock wins and tfSingleLock
  // is dropped.
  db.SetTransactionFlags({tfSingleLock, tfMultiLock});
  EXPECT_EQ(db.TransactionFlags(), TLockFlags{tfMultiLock});

  SetBtrvLibrariesRevision(true);
  db.SetDatabaseName(dir.path());
  // In this revision the message also carries the component name and, in brackets, the database
  // name, which ends in the backslash that SetDatabaseName adds.
  expectRaise([&] { db.AbortTransaction(); },
              ("DbT: Not in transaction(" + dir.path().toStdString() + "\\).").c_str());
  SetBtrvLibrariesRevision(false);
}
