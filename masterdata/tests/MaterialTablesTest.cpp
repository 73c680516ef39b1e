// The material files' layouts: sound definitions at their offsets, and the stock key that
// keeps one row per article and store.

#include <gtest/gtest.h>

#include "TableDefinitions.h"

using namespace servalo::dictionary;

namespace {

// Each table's fields are walked in stored order with a running end, so the list itself must be
// sorted by offset. Together with the record length, this proves that every byte belongs to
// exactly one field.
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
    // ASSERT leaves the whole test here, because the lines below dereference the pointer; tables
    // later in the list then go unchecked.
    ASSERT_NE(t, nullptr) << c.Table;
    EXPECT_EQ(t->Name, c.Table);
    const auto problems = ValidateTableDef(*t);
    EXPECT_TRUE(problems.empty()) << c.Table << ": " << (problems.empty() ? "" : problems.front());
    EXPECT_EQ(t->RecordLength, c.Length) << c.Table;
    EXPECT_EQ(int(t->Indexes.size()), c.Keys) << c.Table;
    int end = 0;
    for (const TFieldDef& f : t->Fields) {
      // Equality catches a gap as well as an overlap, and the first field must start at 0. The end
      // is taken from the field's own offset, so one shifted field does not make all later ones
      // fail.
      EXPECT_EQ(f.Offset, end) << c.Table << "." << f.Name;
      end = f.Offset + f.Size;
    }
    // Closes the tail: in MAT_Table, Filer starts at 1445 with 61 bytes and ends at 1506, the
    // record length.
    EXPECT_EQ(end, c.Length) << c.Table;
  }
}

// Fixed spots catch what the walk above cannot: two swapped neighbours of equal size still leave
// no gap.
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
    const TFieldDef* f = FindField(*FindTableDefinition(s.Table), s.Field);
    ASSERT_NE(f, nullptr) << s.Table << "." << s.Field;
    EXPECT_EQ(f->DataType, s.Type) << s.Field;
    EXPECT_EQ(f->Offset, s.Offset) << s.Field;
    EXPECT_EQ(f->Size, s.Size) << s.Field;
  }
  // The lines are addressed by field number.
  const TTableDef* ltx = FindTableDefinition("LTX_Table");
  // Indexes count from 0, so a field inserted before Line1 would shift every line.
  EXPECT_EQ(ltx->Fields[18].Name, "Line1");
  EXPECT_EQ(ltx->Fields[28].Name, "Line11");
}

}  // namespace
