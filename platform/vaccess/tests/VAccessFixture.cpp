/*
 * Describes two test tables as compile-time constants, writes them as dictionary files into the
 * fixture's temporary directory before a test runs, and hands out controls bound to the first
 * table. SetUp makes no data file: OpenControl creates it on first use, so later controls of the
 * same test share it.
 */
#include "VAccessFixture.h"

#include "DictionarySetup.h"

using namespace servalo::dictionary;

namespace {

// An entry gives name, type, offset and size, then the bit mask for Flag or the decimals for
// Menge. The offsets run without gaps to 56 + 8 = 64, the record length in kTable.
constexpr TFieldDef kFields[] = {
    {"Nr", dtInteger, 0, 4},      {"Name", dtString, 4, 20},   {"Stadt", dtLString, 24, 16},
    {"Betrag", dtReal6, 40, 6},   {"Aktiv", dtLogical, 46, 1}, {"Flag", dtBit, 47, 1, 0x02},
    {"Datum", dtDate, 48, 4},     {"Menge", dtDecimal, 52, 4, 2}, {"Kurz", dtZString, 56, 8},
};
constexpr TSegmentDef kKey0[] = {{"Nr", 0}};
constexpr TSegmentDef kKey1[] = {{"Name", kfDuplicates | kfModifiable | kfCaseInsensitive}};
constexpr TIndexDef kIndexes[] = {{0, "", kKey0}, {1, "Namen", kKey1}};
constexpr TTableDef kTable{"TST_Table", "TEST.DAT", 64, kFields, kIndexes};
// The same names in another order, for a control that takes another layout.
constexpr TFieldDef kFields2[] = {{"Kurz", dtZString, 0, 8}, {"Name", dtString, 8, 20}, {"Nr", dtInteger, 28, 4}};
constexpr TSegmentDef kKey20[] = {{"Nr", 0}};
constexpr TIndexDef kIndexes2[] = {{0, "", kKey20}};
constexpr TTableDef kTable2{"TS2_Table", "TEST2.DAT", 32, kFields2, kIndexes2};
constexpr const TTableDef* kTables[] = {&kTable, &kTable2};

}  // namespace

void TVAccessFixture::SetUp() {
  ASSERT_TRUE(FDir.isValid());
  std::string error;
  ASSERT_TRUE(WriteDictionaryFiles(FDir.path().toStdString(), kTables, &error)) << error;
}

std::unique_ptr<TVAccess> TVAccessFixture::NewControl(const QString& name) {
  auto a = std::make_unique<TVAccess>();
  a->setObjectName(name);
  a->SetRefreshLocations(false);
  a->SetRequireOpen(true);
  a->SetDdfPath(Dir());
  a->SetTableName(QStringLiteral("TST_Table"));
  a->SetLocation(DataFile());
  return a;
}

std::unique_ptr<TVAccess> TVAccessFixture::OpenControl(const QString& name) {
  auto a = NewControl(name);
  // Create reports an error on an existing file, so a second control of the same test must go
  // straight to Open.
  if (!QFile::exists(DataFile())) {
    a->SetPageSize(1024);
    EXPECT_EQ(a->Create(0), 0) << a->ErrorText().toStdString();
  }
  EXPECT_EQ(a->Open(), 0) << a->ErrorText().toStdString();
  return a;
}

int TVAccessFixture::InsertRecord(TVAccess& access, int nr, const QString& name) {
  // Clearing first keeps field values of the previous record out of the new one.
  access.ClearBuffer();
  access.SetFieldValue(QStringLiteral("Nr"), QString::number(nr));
  access.SetFieldValue(QStringLiteral("Name"), name);
  return access.Insert();
}
