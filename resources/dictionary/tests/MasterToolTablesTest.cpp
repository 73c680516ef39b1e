// The postcode areas, document links and installation article lists: lengths, offsets and keys.

#include <gtest/gtest.h>

#include "TableDefinitions.h"

using namespace servalo::dictionary;

namespace {

// Gap-free: every byte of the record belongs to exactly one field.
void ExpectGapFree(const TTableDef& t) {
  // Starts at 0, so the first field must open the record. From then on a hole or an overlap shows
  // as an offset different from the previous field's end.
  int end = 0;
  for (const TFieldDef& f : t.Fields) {
    EXPECT_EQ(f.Offset, end) << t.Name << "." << f.Name;
    end = f.Offset + f.Size;
  }
  // Catches bytes left over after the last field, which the loop cannot see.
  EXPECT_EQ(end, t.RecordLength) << t.Name;
}

}  // namespace

// Three tables of expectations are worked through in turn: whole records, single fields, then
// keys. The first pass also proves that the table names exist, which the later lookups rely on.
TEST(MasterToolTables, LayoutsAndKeys) {
  struct {
    const char* Table;
    const char* Location;
    int Length;
    TTextCodePage CodePage;
  } tables[] = {{"PLM_Table", "KZ_PLM_1.DAT", 26, TTextCodePage::Oem},
                {"BAZ_Table", "KZ_BAZ_1.DAT", 652, TTextCodePage::Oem},
                {"WN_ALI", "KZ_WAL_1.DAT", 208, TTextCodePage::Unconverted}};
  for (const auto& c : tables) {
    const TTableDef* t = FindTableDefinition(c.Table);
    ASSERT_NE(t, nullptr) << c.Table;
    EXPECT_EQ(t->Location, c.Location);
    EXPECT_EQ(t->RecordLength, c.Length);
    // WN_ALI is marked Unconverted, while the other two hold OEM text.
    EXPECT_EQ(t->CodePage, c.CodePage) << c.Table;
    EXPECT_TRUE(ValidateTableDef(*t).empty()) << c.Table;
    ExpectGapFree(*t);
  }

  // Some rows pin a record's end: PLZData ends at 15 + 11 = 26 and istVerzeichnis at 651 + 1 =
  // 652, the full lengths of their tables.
  struct {
    const char* Table;
    const char* Field;
    uint8_t Type;
    int Offset, Size;
  } spots[] = {
      {"PLM_Table", "PLZData", dtString, 15, 11},     {"BAZ_Table", "lfdNr", dtInteger, 51, 2},
      {"BAZ_Table", "Anlage", dtDate, 53, 4},         {"BAZ_Table", "Dokument", dtString, 61, 255},
      {"BAZ_Table", "istVerzeichnis", dtInteger, 651, 1}, {"WN_ALI", "idx", dtFloat, 0, 8},
      {"WN_ALI", "lfdNr", dtAutoInc, 102, 4},         {"WN_ALI", "Konto", dtString, 107, 15},
      {"WN_ALI", "GES", dtFloat, 160, 8},
  };
  for (const auto& s : spots) {
    const TFieldDef* f = FindField(*FindTableDefinition(s.Table), s.Field);
    ASSERT_NE(f, nullptr) << s.Field;
    EXPECT_EQ(f->DataType, s.Type) << s.Field;
    EXPECT_EQ(f->Offset, s.Offset) << s.Field;
    EXPECT_EQ(f->Size, s.Size) << s.Field;
  }

  struct {
    const char* Table;
    int Key;
    std::vector<std::string_view> Segments;
    // One value for the whole key; each of its segments must carry exactly these flags. Leaving
    // out kfDuplicates states that the key is unique, as for lfdNr in WN_ALI.
    uint16_t Flags;
  } keys[] = {
      {"PLM_Table", 0, {"Konto", "PLZData"}, kfModifiable | kfCaseInsensitive},
      {"BAZ_Table", 0, {"KZ", "Konto", "lfdNr"}, kfDuplicates | kfModifiable},
      {"WN_ALI", 0, {"ProjNr", "StOrtNr", "AnlNr", "idx"}, kfDuplicates | kfModifiable},
      {"WN_ALI", 1, {"lfdNr"}, kfModifiable},
  };
  for (const auto& k : keys) {
    const TTableDef* t = FindTableDefinition(k.Table);
    const TIndexDef* index = nullptr;
    // Picks the key by its Number instead of its place in the list, so the order of definition
    // does not matter. The pointer stays null if no key has that number.
    for (const TIndexDef& i : t->Indexes)
      if (i.Number == k.Key) index = &i;
    ASSERT_NE(index, nullptr) << k.Table << " key " << k.Key;
    ASSERT_EQ(index->Segments.size(), k.Segments.size()) << k.Table;
    for (size_t n = 0; n < k.Segments.size(); ++n) {
      EXPECT_EQ(index->Segments[n].Field, k.Segments[n]) << k.Table;
      // Compared for equality rather than by mask, so a surplus flag fails just as a missing one
      // does.
      EXPECT_EQ(index->Segments[n].Flags, k.Flags) << k.Table << "." << k.Segments[n];
    }
  }
}
