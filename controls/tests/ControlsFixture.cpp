/*
 * Builds a small database for each test: SetUp writes the dictionary of four tables into a
 * temporary directory, and Open hands out a control on one of them, creating the data file if it
 * isn't there yet. FillMaterial inserts material records and passes their positions to
 * AddTreeWord, which files them under a search word. The word itself is stored in SBK, and each
 * SBN row joins the position of that word record to the position of one material record. SetUp has
 * to run before Open, because the controls take their dictionary path from the same directory.
 */
#include "ControlsFixture.h"

#include <QFile>

#include "DictionarySetup.h"

using namespace servalo::dictionary;

namespace {

constexpr TFieldDef kZrtFields[] = {
    {"Nr", dtInteger, 0, 4},         {"Name", dtString, 4, 20},  {"Datum10", dtString, 24, 10},
    {"Datum8", dtString, 34, 8},     {"Betrag", dtReal6, 42, 6}, {"Aktiv", dtLogical, 48, 1},
    {"Menge", dtInteger, 49, 4},
};
constexpr TSegmentDef kZrtKey0[] = {{"Nr", 0}};
constexpr TIndexDef kZrtIndexes[] = {{0, "", kZrtKey0}};
constexpr TTableDef kZrt{"ZRT_Table", "ZRT.DAT", 56, kZrtFields, kZrtIndexes};

constexpr TFieldDef kMatFields[] = {
    {"M_Konto", dtString, 0, 15},   {"Key", dtString, 15, 20},        {"Bezeichn", dtString, 35, 40},
    {"Bez2", dtString, 75, 40},     {"Lagerplatz", dtString, 115, 10}, {"EAN", dtString, 125, 13},
};
constexpr TSegmentDef kMatKey0[] = {{"M_Konto", 0}};
// FillMaterial sets Key to the first 20 characters of the description in capitals, so records with
// similar descriptions collide here; the duplicates flag lets them in.
constexpr TSegmentDef kMatKey1[] = {{"Key", kfDuplicates | kfModifiable | kfCaseInsensitive}};
constexpr TIndexDef kMatIndexes[] = {{0, "", kMatKey0}, {1, "", kMatKey1}};
constexpr TTableDef kMat{"MAT_Table", "MAT.DAT", 138, kMatFields, kMatIndexes};

constexpr TFieldDef kSbkFields[] = {
    {"S_M", dtString, 0, 1}, {"Status", dtInteger, 1, 1}, {"SuchBaumKey", dtString, 2, 20}};
// No segment allows duplicates, so a word can be added only once per data directory. All positions
// for a word therefore go into a single AddTreeWord call.
constexpr TSegmentDef kSbkKey0[] = {{"S_M", kfModifiable}, {"Status", kfModifiable}, {"SuchBaumKey", kfModifiable}};
constexpr TIndexDef kSbkIndexes[] = {{0, "", kSbkKey0}};
constexpr TTableDef kSbk{"SBK_Table", "SBK.DAT", 22, kSbkFields, kSbkIndexes};

constexpr TFieldDef kSbnFields[] = {{"S_M", dtString, 0, 1},
                                    {"Status", dtInteger, 1, 1},
                                    {"K_Satz_Nr", dtInteger, 2, 4},
                                    {"H_Satz_Nr", dtInteger, 6, 4}};
constexpr TSegmentDef kSbnKey0[] = {
    {"S_M", kfModifiable}, {"Status", kfModifiable}, {"K_Satz_Nr", kfModifiable}, {"H_Satz_Nr", kfModifiable}};
constexpr TIndexDef kSbnIndexes[] = {{0, "", kSbnKey0}};
constexpr TTableDef kSbn{"SBN_Table", "SBN.DAT", 10, kSbnFields, kSbnIndexes};

constexpr const TTableDef* kTables[] = {&kZrt, &kMat, &kSbk, &kSbn};

}  // namespace

void ControlsFixture::SetUp() {
  ASSERT_TRUE(FDir.isValid());
  std::string error;
  ASSERT_TRUE(WriteDictionaryFiles(FDir.path().toStdString(), kTables, &error)) << error;
}

std::unique_ptr<TVAccess> ControlsFixture::Open(const QString& table, const QString& file, const QString& name) {
  auto a = std::make_unique<TVAccess>();
  a->setObjectName(name);
  a->SetRefreshLocations(false);
  a->SetRequireOpen(true);
  a->SetDdfPath(Dir());
  a->SetTableName(table);
  a->SetLocation(Dir() + file);
  // Only the first control on a file creates it; a second Open of the same file works on the
  // records already there.
  if (!QFile::exists(Dir() + file)) {
    a->SetPageSize(4096);
    EXPECT_EQ(a->Create(0), 0) << a->ErrorText().toStdString();
  }
  EXPECT_EQ(a->Open(), 0) << a->ErrorText().toStdString();
  return a;
}

void ControlsFixture::AddTreeWord(TVAccess& sbk, TVAccess& sbn, const QString& word,
                                  const QVector<int32_t>& positions) {
  sbk.ClearBuffer();
  sbk.SetFieldValue(QStringLiteral("S_M"), QStringLiteral("M"));
  sbk.SetFieldValue(QStringLiteral("Status"), QStringLiteral("1"));
  sbk.SetFieldValue(QStringLiteral("SuchBaumKey"), word);
  ASSERT_EQ(sbk.Insert(), 0);
  // The record is read back by its key before Position is taken, so that k is the stored word's
  // position; every SBN row below refers to it through K_Satz_Nr.
  ASSERT_EQ(sbk.GetEqual(), 0);
  const int32_t k = sbk.Position();
  for (int32_t p : positions) {
    sbn.ClearBuffer();
    sbn.SetFieldValue(QStringLiteral("S_M"), QStringLiteral("M"));
    sbn.SetFieldValue(QStringLiteral("Status"), QStringLiteral("2"));
    sbn.SetFieldValue(QStringLiteral("K_Satz_Nr"), QString::number(k));
    sbn.SetFieldValue(QStringLiteral("H_Satz_Nr"), QString::number(p));
    ASSERT_EQ(sbn.Insert(), 0);
  }
}

void ControlsFixture::FillMaterial(TVAccess& mat, TVAccess& sbk, TVAccess& sbn, int count,
                                   const std::function<void(int, QString&, QString&)>& describe,
                                   const QString& word) {
  QVector<int32_t> positions;
  for (int i = 1; i <= count; ++i) {
    QString bez, bez2;
    describe(i, bez, bez2);
    mat.ClearBuffer();
    // The number is padded to five digits, so i = 7 gives M00007 and key 0 keeps the records in
    // insertion order up to 99999.
    mat.SetFieldValue(QStringLiteral("M_Konto"), QStringLiteral("M%1").arg(i, 5, 10, QLatin1Char('0')));
    mat.SetFieldValue(QStringLiteral("Key"), bez.left(20).toUpper());
    mat.SetFieldValue(QStringLiteral("Bezeichn"), bez);
    mat.SetFieldValue(QStringLiteral("Bez2"), bez2);
    ASSERT_EQ(mat.Insert(), 0);
    ASSERT_EQ(mat.GetEqual(), 0);
    positions.append(mat.Position());
  }
  AddTreeWord(sbk, sbn, word, positions);
}
