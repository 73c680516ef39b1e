// The measurement-line file: its record is gap-free, and the editor's field numbers reach the
// line fields it means.

#include <gtest/gtest.h>

#include <string>

#include "TableDefinitions.h"

using namespace servalo::dictionary;

// Checks file, length and validator, then walks the fields for gaps and finally tests field
// numbers and keys. Fields are reached by number here, so the count of 57 is asserted before any
// is read.
TEST(TakeoffTables, MeasurementLinesLayout) {
  const TTableDef* t = FindTableDefinition("mas_table");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->Location, "KZ_MAS_1.DAT");
  EXPECT_EQ(t->RecordLength, 498);
  EXPECT_EQ(t->CodePage, TTextCodePage::Oem);
  const std::vector<std::string> problems = ValidateTableDef(*t);
  EXPECT_TRUE(problems.empty()) << (problems.empty() ? "" : problems.front());
  int end = 0;
  for (const TFieldDef& f : t->Fields) {
    EXPECT_EQ(f.Offset, end) << f.Name;
    end = f.Offset + f.Size;
  }
  EXPECT_EQ(end, 498);
  ASSERT_EQ(t->Fields.size(), 57u);
  for (int n = 1; n <= 6; ++n) {
    // A group takes seven fields and 72 bytes. For n = 1 the text is field 10 at offset 61 and the
    // result field 11 at 122; for n = 6 they are fields 45 and 46 at 421 and 482.
    const int b = 61 + 72 * (n - 1);
    const TFieldDef& text = t->Fields[size_t(7 * n + 3)];
    const TFieldDef& result = t->Fields[size_t(7 * n + 4)];
    EXPECT_EQ(text.Name, "POSBER_" + std::to_string(n));
    EXPECT_EQ(text.DataType, dtLString);
    EXPECT_EQ(text.Offset, b);
    EXPECT_EQ(text.Size, 61);
    EXPECT_EQ(result.Name, "POSERG_" + std::to_string(n));
    EXPECT_EQ(result.DataType, dtReal6);
    EXPECT_EQ(result.Offset, b + 61);
  }
  EXPECT_EQ(t->Fields[8].Name, "LFDNR");
  EXPECT_EQ(t->Fields[52].Name, "FILLER1");
  EXPECT_EQ(t->Fields[56].Offset, 497);

  ASSERT_EQ(t->Indexes.size(), 4u);
  const TIndexDef& key0 = t->Indexes[0];
  ASSERT_EQ(key0.Segments.size(), 5u);
  const char* names[] = {"KOMMNR", "LOSNR", "TITELNR", "POSNR", "LFDNR"};
  for (size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(key0.Segments[i].Field, names[i]);
    // Key 0 has to be unique and case-sensitive; the mask leaves other flags open.
    EXPECT_EQ(key0.Segments[i].Flags & (kfDuplicates | kfCaseInsensitive), 0) << names[i];
  }
  for (size_t k = 1; k < 4; ++k)
    for (const TSegmentDef& s : t->Indexes[k].Segments) EXPECT_TRUE(s.Flags & kfDuplicates) << k;
}
