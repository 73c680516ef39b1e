/*
 * Writes a throwaway table dictionary and points the global BTRVI settings at its directory, so
 * tests work on their own small files. SetUp has to run before Open, which reads the dictionary
 * from that directory, and AddAddress then fills a table that Open returned. TearDown puts the
 * former root path back.
 */
#include "SearchFixture.h"

#include <QFile>

#include "BTRVIParams.h"
#include "DictionarySetup.h"

using namespace servalo::dictionary;

namespace {

// Each row holds name, type, offset and length without gaps: Ort at 241 with length 40 puts
// Telefon at 281, and 281 + 20 gives the record length 301 in kAdr. Changing one length shifts
// every later offset.
constexpr TFieldDef kAdrFields[] = {
    {"KZ", dtString, 0, 1},         {"Konto", dtString, 1, 10},     {"Key", dtString, 11, 30},
    {"Anrede", dtString, 41, 40},   {"Bezeichn", dtString, 81, 40}, {"Branche", dtString, 121, 40},
    {"Postfach", dtString, 161, 40}, {"Strasse", dtString, 201, 40}, {"Ort", dtString, 241, 40},
    {"Telefon", dtString, 281, 20},
};
constexpr TSegmentDef kAdrKey0[] = {{"KZ", kfCaseInsensitive}, {"Konto", kfCaseInsensitive}};
constexpr TIndexDef kAdrIndexes[] = {{0, "", kAdrKey0}};
constexpr TTableDef kAdr{"ADR_Test", "KZ_ADR_1.DAT", 301, kAdrFields, kAdrIndexes};

constexpr TFieldDef kMatFields[] = {
    {"M_Konto", dtString, 0, 15}, {"Key", dtString, 15, 20}, {"Bezeichn", dtString, 35, 40}, {"Bez2", dtString, 75, 40}};
constexpr TSegmentDef kMatKey0[] = {{"M_Konto", 0}};
constexpr TIndexDef kMatIndexes[] = {{0, "", kMatKey0}};
constexpr TTableDef kMat{"MAT_Test", "KZ_MAT_1.DAT", 115, kMatFields, kMatIndexes};

}  // namespace

void SearchFixture::SetUp() {
  ASSERT_TRUE(FDir.isValid());
  std::vector<const TTableDef*> tables{&kAdr, &kMat};
  for (const TTableDef* t : SearchTables()) tables.push_back(t);
  std::string error;
  ASSERT_TRUE(WriteDictionaryFiles(FDir.path().toStdString(), tables, &error)) << error;
  FOldRoot = BTRVI::RootPath;
  BTRVI::RootPath = Dir();
  BTRVI::MultiMandant = false;
  BTRVI::Firma = QStringLiteral("1");
}

void SearchFixture::TearDown() { BTRVI::RootPath = FOldRoot; }

std::unique_ptr<TVAccess> SearchFixture::Open(const QString& table, const QString& file) {
  auto a = std::make_unique<TVAccess>();
  a->SetRefreshLocations(false);
  a->SetRequireOpen(true);
  a->SetDdfPath(Dir());
  a->SetTableName(table);
  a->SetLocation(Dir() + file);
  // The first Open of a file creates it; later ones find its records still there. The checks use
  // EXPECT because ASSERT cannot be used in a function that returns a value.
  if (!QFile::exists(Dir() + file)) {
    a->SetPageSize(4096);
    EXPECT_EQ(a->Create(0), 0) << a->ErrorText().toStdString();
  }
  EXPECT_EQ(a->Open(), 0) << a->ErrorText().toStdString();
  return a;
}

int32_t SearchFixture::AddAddress(TVAccess& adr, const QString& kz, const QString& konto, const QString& key,
                                  const QString& name, const QString& strasse, const QString& ort) {
  // Anrede, Branche, Postfach and Telefon are not set below, so values from an earlier record must
  // not linger.
  adr.ClearBuffer();
  adr.SetFieldValue(QStringLiteral("KZ"), kz);
  adr.SetFieldValue(QStringLiteral("Konto"), konto);
  adr.SetFieldValue(QStringLiteral("Key"), key);
  adr.SetFieldValue(QStringLiteral("Bezeichn"), name);
  adr.SetFieldValue(QStringLiteral("Strasse"), strasse);
  adr.SetFieldValue(QStringLiteral("Ort"), ort);
  EXPECT_EQ(adr.Insert(), 0);
  EXPECT_EQ(adr.GetEqual(), 0);
  return adr.Position();
}
