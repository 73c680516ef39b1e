// The supplier-assignment file: its record is gap-free at 100 bytes and both keys allow the same
// supplier twice on one position.

#include <gtest/gtest.h>

#include <string>

#include "TableDefinitions.h"

using namespace servalo::dictionary;

// Fetches the table by name, checks its head data and runs the validator, then compares the fields
// and both keys with expected lists held in the test. The seven expected sizes add up to the
// record length, the last field ending at 75 + 25 = 100.
TEST(PositionSupplierTables, AssignmentLayoutAndKeys) {
  const TTableDef* t = FindTableDefinition("paf_table");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Location, "KZ_PAF_1.DAT");
  EXPECT_EQ(t->RecordLength, 100);
  EXPECT_EQ(t->CodePage, TTextCodePage::Oem);
  const std::vector<std::string> problems = ValidateTableDef(*t);
  EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems.front());
  struct Expected { const char* name; int offset; int size; };
  const Expected fields[] = {{"ProjektNr", 0, 15},   {"LosNr", 15, 2},     {"TitelNr", 17, 10}, {"PositionsNr", 27, 10},
                             {"LieferantNr", 37, 8}, {"LiefName", 45, 30}, {"Dummy", 75, 25}};
  // A differing count ends the test here, because the loop below indexes the table's fields by the
  // expected list.
  ASSERT_EQ(t->Fields.size(), std::size(fields));
  for (size_t i = 0; i < std::size(fields); ++i) {
    EXPECT_EQ(t->Fields[i].Name, fields[i].name);
    EXPECT_EQ(t->Fields[i].DataType, dtString) << fields[i].name;
    EXPECT_EQ(t->Fields[i].Offset, fields[i].offset) << fields[i].name;
    EXPECT_EQ(t->Fields[i].Size, fields[i].size) << fields[i].name;
  }
  ASSERT_EQ(t->Indexes.size(), 2u);
  const char* key0[] = {"ProjektNr", "PositionsNr", "LieferantNr"};
  const char* key1[] = {"ProjektNr", "LieferantNr", "PositionsNr"};
  // Key 0 puts the position before the supplier and key 1 the supplier before the position, both
  // within a project.
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(t->Indexes[0].Segments[i].Field, key0[i]);
    EXPECT_EQ(t->Indexes[1].Segments[i].Field, key1[i]);
    EXPECT_TRUE(t->Indexes[0].Segments[i].Flags & kfDuplicates);
    EXPECT_TRUE(t->Indexes[1].Segments[i].Flags & kfDuplicates);
  }
}
