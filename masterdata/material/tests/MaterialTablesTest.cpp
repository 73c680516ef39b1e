// The material files' layouts: sound definitions at their offsets, and the stock key that
// keeps one row per article and store.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

#include "DictionarySetup.h"
#include "TVAccess.h"

#include "TableDefinitions.h"

using namespace servalo::dictionary;

namespace {

// Compares the table definitions with fixed numbers for record length, key count, field offsets
// and key flags, then proves the stock key on a real file. The first three tests read the
// definitions in memory. The StockFile fixture writes dictionary files from the same definitions,
// creates an empty stock file beside them and inserts rows through TVAccess, where a returned
// status of 0 means success.
TEST(MaterialTables, LayoutsAreSoundAndGapFree) {
  struct {
    const char* Table;
    int Length;
    int Keys;
  } tables[] = {{"MAT_Table", 1506, 4},   {"LAG_Table", 466, 6},    {"LLI_Table", 100, 2},
                {"GRP_Table", 112, 1},    {"SUBKey_Table", 22, 1},  {"SUBNr_Table", 10, 1},
                {"LTX_Table", 1012, 1},   {"DTX_Table", 1012, 1},   {"LTX_Neu_Table", 4044, 1},
                {"LIP_Table", 483, 5}};
  for (const auto& c : tables) {
    const TTableDef* t = FindTableDefinition(c.Table);
    ASSERT_NE(t, nullptr) << c.Table;
    EXPECT_EQ(t->Name, c.Table);
    const auto problems = ValidateTableDef(*t);
    EXPECT_TRUE(problems.empty()) << c.Table << ": " << (problems.empty() ? "" : problems.front());
    EXPECT_EQ(t->RecordLength, c.Length) << c.Table;
    EXPECT_EQ(int(t->Indexes.size()), c.Keys) << c.Table;
    // Running end of the previous field. A field must start exactly there, so gaps and overlaps
    // both fail, and the last end must equal the record length: LEER001 of LAG_Table at 291 with
    // 175 bytes ends at 466.
    int end = 0;
    for (const servalo::dictionary::TFieldDef& f : t->Fields) {
      EXPECT_EQ(f.Offset, end) << c.Table << "." << f.Name;
      end = f.Offset + f.Size;
    }
    EXPECT_EQ(end, c.Length) << c.Table;
  }
}

TEST(MaterialTables, FieldsStandAtTheirOffsets) {
  struct {
    const char* Table;
    const char* Field;
    uint8_t Type;
    int Offset, Size;
  } spots[] = {
      {"MAT_Table", "M_Konto", dtLString, 1, 16},        {"MAT_Table", "Festpr10", dtReal6, 448, 6},
      {"MAT_Table", "Festfakt1", dtReal6, 454, 6},       {"MAT_Table", "Zus_Fbez4", dtLString, 682, 16},
      {"MAT_Table", "Werks_Art2", dtInteger, 736, 1},    {"MAT_Table", "Werks_Flaeche4", dtReal6, 844, 6},
      {"MAT_Table", "UmsatzVJ12", dtReal6, 1257, 6},     {"MAT_Table", "M_Gemkosten", dtReal6, 1431, 6},
      {"MAT_Table", "Filer", dtString, 1445, 61},        {"LAG_Table", "LAGERKEY", dtLString, 27, 26},
      {"LAG_Table", "ZugDate", dtDate, 271, 4},          {"LAG_Table", "LEER001", dtString, 291, 175},
      {"LTX_Table", "Naechst", dtUnsigned, 8, 4},        {"LTX_Table", "Art", dtInteger, 49, 1},
      {"LTX_Table", "Line11", dtLString, 897, 81},       {"LTX_Table", "GueltigeAnz", dtInteger, 978, 1},
      {"DTX_Table", "Dummy6", dtString, 86, 1},          {"LTX_Neu_Table", "T_Len", dtInteger, 142, 2},
      {"LTX_Neu_Table", "Text", dtNote, 144, 3900},      {"LIP_Table", "Aenderung", dtString, 449, 10},
      {"LIP_Table", "Staffel10", dtReal6, 332, 6},
  };
  for (const auto& s : spots) {
    const servalo::dictionary::TFieldDef* f = FindField(*FindTableDefinition(s.Table), s.Field);
    ASSERT_NE(f, nullptr) << s.Table << "." << s.Field;
    EXPECT_EQ(f->DataType, s.Type) << s.Field;
    EXPECT_EQ(f->Offset, s.Offset) << s.Field;
    EXPECT_EQ(f->Size, s.Size) << s.Field;
  }
  // The lines are addressed by field number.
  const TTableDef* ltx = FindTableDefinition("LTX_Table");
  // A field inserted ahead of Line1 would shift these numbers, and access by number would then hit
  // the wrong field.
  EXPECT_EQ(ltx->Fields[18].Name, "Line1");
  EXPECT_EQ(ltx->Fields[28].Name, "Line11");
}

TEST(MaterialTables, AlternateSequenceOnArticleAndSearchKeys) {
  const TTableDef* mat = FindTableDefinition("MAT_Table");
  for (int k = 0; k < 3; ++k) EXPECT_TRUE(mat->Indexes[k].Segments[0].Flags & kfAlternate) << k;
  EXPECT_FALSE(mat->Indexes[3].Segments[0].Flags & kfAlternate);
  // Index 0 carries the article number. Without these two flags the engine refuses a second row
  // with the same number and an update that changes it.
  EXPECT_FALSE(mat->Indexes[0].Segments[0].Flags & (kfDuplicates | kfModifiable));
  const TTableDef* lag = FindTableDefinition("LAG_Table");
  EXPECT_TRUE(lag->Indexes[1].Segments[0].Flags & kfAlternate);
  EXPECT_TRUE(lag->Indexes[2].Segments[0].Flags & kfAlternate);
  EXPECT_FALSE(lag->Indexes[2].Segments[0].Flags & kfDuplicates);
}

class StockFile : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    std::string error;
    // The dictionary has to be on disk before the access object is pointed at it; Create then
    // makes the data file that Open needs.
    ASSERT_TRUE(WriteDictionaryFiles(FDir.path().toStdString(), MaterialTables(), &error)) << error;
    FLag = std::make_unique<TVAccess>();
    FLag->SetRefreshLocations(false);
    FLag->SetRequireOpen(true);
    FLag->SetDdfPath(FDir.path() + QLatin1Char('/'));
    FLag->SetTableName(QStringLiteral("LAG_Table"));
    FLag->SetLocation(FDir.path() + QStringLiteral("/KZ_LAG_1.DAT"));
    ASSERT_EQ(FLag->Create(0), 0) << FLag->ErrorText().toStdString();
    ASSERT_EQ(FLag->Open(), 0) << FLag->ErrorText().toStdString();
  }
  // Returns the engine's status instead of asserting, so that a test can also expect a refusal.
  int InsertRow(const QString& store, const QString& article) {
    FLag->ClearBuffer();
    FLag->SetFieldValue(QStringLiteral("LAGERNR"), store);
    FLag->SetFieldValue(QStringLiteral("L_KONTO"), article);
    // Store padded to 10 and article to 15 characters, 25 in all; the field's 26 bytes include the
    // length byte. The fixed widths keep store 1 with article 23 apart from store 12 with article
    // 3.
    FLag->SetFieldValue(QStringLiteral("LAGERKEY"), store.leftJustified(10, QLatin1Char(' ')) +
                                                        article.leftJustified(15, QLatin1Char(' ')));
    return FLag->Insert();
  }
  // Declared before FLag and therefore destroyed after it: the file is let go before its directory
  // is removed.
  QTemporaryDir FDir;
  std::unique_ptr<TVAccess> FLag;
};

TEST_F(StockFile, FullWidthNumbersFillTheStockKeyAndOneRowPerStore) {
  const QString article = QStringLiteral("ABCDEFGHIJ12345");  // 15 characters
  const QString store = QStringLiteral("LAGER00001");         // 10 characters
  ASSERT_EQ(InsertRow(store, article), 0);
  FLag->SetIndexNumber(2);
  ASSERT_EQ(FLag->GetFirst(), 0);
  const QString key = FLag->FieldValue(QStringLiteral("LAGERKEY"));
  EXPECT_EQ(key.size(), 25);
  EXPECT_EQ(key.left(10), store);
  EXPECT_EQ(key.right(15), article);
  EXPECT_EQ(FLag->FieldValue(QStringLiteral("L_KONTO")), article);
  // Status 5 is the engine's duplicate key error. The same article under another store gives
  // another key and is accepted.
  EXPECT_EQ(InsertRow(store, article), 5);
  EXPECT_EQ(InsertRow(QStringLiteral("2"), article), 0);
}

}  // namespace
