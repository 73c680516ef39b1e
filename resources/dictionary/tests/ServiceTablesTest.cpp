// The services and their bill-of-materials lines: lengths, offsets of the fields other parts of
// the program read by position, and the keys the lines are walked by.

#include <gtest/gtest.h>

#include "TableDefinitions.h"

using namespace servalo::dictionary;

namespace {

// Checks two linked tables at three levels: the whole record, chosen fields at fixed offsets, and
// the keys segment by segment. Key finds an index by its Number rather than by its place in the
// list and gives null when there is none, so the key test asserts the result before it reads
// segments. The offset test adds the numbered fields to its list by formula and then checks all
// entries in one loop.
const TIndexDef* Key(const TTableDef& t, int number) {
  for (const TIndexDef& i : t.Indexes)
    if (i.Number == number) return &i;
  return nullptr;
}

}  // namespace

TEST(ServiceTables, LayoutsAreSoundAndGapFree) {
  for (auto [name, location, length] : {std::tuple{"LEI_Table", "KZ_LEI_1.DAT", 498},
                                        std::tuple{"LMA_Table", "KZ_LMA_1.DAT", 521}}) {
    const TTableDef* t = FindTableDefinition(name);
    ASSERT_NE(t, nullptr) << name;
    EXPECT_EQ(t->Location, location);
    EXPECT_EQ(t->RecordLength, length);
    EXPECT_EQ(t->CodePage, TTextCodePage::Oem);
    const std::vector<std::string> problems = ValidateTableDef(*t);
    EXPECT_TRUE(problems.empty()) << name << ": " << (problems.empty() ? "" : problems.front());
    // Each field has to start where the one before it ended, and the last has to end at the record
    // length; 498 and 521 are thus reached without a hole.
    int end = 0;
    for (const TFieldDef& f : t->Fields) {
      EXPECT_EQ(f.Offset, end) << name << "." << f.Name;
      end = f.Offset + f.Size;
    }
    EXPECT_EQ(end, length) << name;
  }
  // The catalogue's spelling and the layouts' spelling differ in case only.
  EXPECT_EQ(FindTableDefinition("Lei_Table"), FindTableDefinition("LEI_Table"));
  // Equal pointers show that both spellings lead to the same definition object, not to two alike.
  EXPECT_EQ(FindTableDefinition("Lma_Table"), FindTableDefinition("LMA_Table"));
}

// Compares type, offset and size of chosen fields with literal numbers, so a shifted field fails
// here even if the layout remains gap-free as a whole.
TEST(ServiceTables, FieldsStandAtTheirOffsets) {
  struct Spot {
    const char* Table;
    // Owns its text, because the names of the numbered fields are put together at run time; Table
    // can stay a pointer to a literal.
    std::string Field;
    uint8_t Type;
    int Offset, Size;
  };
  std::vector<Spot> spots = {
      {"LEI_Table", "L_Konto", dtLString, 1, 16},    {"LEI_Table", "Key", dtLString, 17, 31},
      {"LEI_Table", "Einheit", dtLString, 141, 6},   {"LEI_Table", "Zeit1", dtReal6, 147, 6},
      {"LEI_Table", "MwSt", dtInteger, 165, 1},      {"LEI_Table", "Netto1", dtReal6, 166, 6},
      {"LEI_Table", "Netto5", dtReal6, 190, 6},      {"LEI_Table", "Netto9", dtReal6, 214, 6},
      {"LEI_Table", "Netto10", dtReal6, 220, 6},     {"LEI_Table", "Festpr1", dtReal6, 253, 6},
      {"LEI_Table", "Festpr10", dtReal6, 307, 6},    {"LEI_Table", "Festfakt10", dtReal6, 367, 6},
      {"LEI_Table", "StatDr", dtInteger, 373, 2},    {"LEI_Table", "Tab_Art", dtString, 417, 1},
      {"LEI_Table", "EP", dtReal6, 432, 6},          {"LEI_Table", "VK", dtReal6, 438, 6},
      {"LMA_Table", "Naechst", dtInteger, 8, 4},     {"LMA_Table", "Kennung", dtString, 48, 1},
      {"LMA_Table", "Pos_konto", dtLString, 50, 16}, {"LMA_Table", "Konto", dtLString, 87, 16},
      {"LMA_Table", "ST_Art", dtString, 103, 1},     {"LMA_Table", "Mwst", dtInteger, 208, 1},
      {"LMA_Table", "Zeit1", dtReal6, 305, 6},       {"LMA_Table", "Lief1", dtLString, 323, 11},
      {"LMA_Table", "Menge1", dtReal6, 356, 6},      {"LMA_Table", "Fakt1", dtReal6, 374, 6},
      {"LMA_Table", "Festmenge", dtLogical, 392, 1}, {"LMA_Table", "LagerKey", dtLString, 469, 26},
      {"LMA_Table", "Akkord_T_Art", dtInteger, 507, 1}, {"LMA_Table", "Ohne_Kalk", dtLogical, 509, 1},
      {"LMA_Table", "AkkordPreis", dtReal6, 510, 6},
  };
  // The fifteen prices follow each other, three per cost type; the four metal-surcharge groups
  // are 19 bytes apart.
  for (int i = 0; i < 15; ++i)
    spots.push_back({"LMA_Table", "Preis" + std::to_string(i / 3 + 1) + "_" + std::to_string(i % 3 + 1),
                     dtReal6, 209 + 6 * i, 6});
  for (int k = 1; k <= 4; ++k) {
    // A group is 1 + 6 + 6 + 6 = 19 bytes. Group 1 starts at 393, right behind Festmenge, and
    // group 4 at 450; its last field ends at 463 + 6 = 469, where LagerKey begins.
    const int base = 393 + 19 * (k - 1);
    const std::string n = std::to_string(k);
    spots.push_back({"LMA_Table", "WS_Art_" + n, dtString, base, 1});
    spots.push_back({"LMA_Table", "WS_Basis_" + n, dtReal6, base + 1, 6});
    spots.push_back({"LMA_Table", "WS_Pr_einh_" + n, dtReal6, base + 7, 6});
    spots.push_back({"LMA_Table", "WS_Gewicht_" + n, dtReal6, base + 13, 6});
  }
  for (const Spot& s : spots) {
    // A name without a field gives null, which ends the test with table and field named.
    const TFieldDef* f = FindField(*FindTableDefinition(s.Table), s.Field);
    ASSERT_NE(f, nullptr) << s.Table << "." << s.Field;
    EXPECT_EQ(f->DataType, s.Type) << s.Field;
    EXPECT_EQ(f->Offset, s.Offset) << s.Field;
    EXPECT_EQ(f->Size, s.Size) << s.Field;
  }
}

TEST(ServiceTables, Keys) {
  const TTableDef& lei = *FindTableDefinition("LEI_Table");
  ASSERT_EQ(lei.Indexes.size(), 2u);
  const TIndexDef* number = Key(lei, 0);
  ASSERT_NE(number, nullptr);
  ASSERT_EQ(number->Segments.size(), 1u);
  EXPECT_EQ(number->Segments[0].Field, "L_Konto");
  // Compared as a whole and not by mask, so a further flag would fail too.
  EXPECT_EQ(number->Segments[0].Flags, kfCaseInsensitive);  // unique, fixed
  const TIndexDef* term = Key(lei, 1);
  ASSERT_NE(term, nullptr);
  ASSERT_EQ(term->Segments.size(), 1u);
  EXPECT_EQ(term->Segments[0].Field, "Key");
  EXPECT_EQ(term->Segments[0].Flags, kfDuplicates | kfModifiable | kfCaseInsensitive);

  const TTableDef& lma = *FindTableDefinition("LMA_Table");
  ASSERT_EQ(lma.Indexes.size(), 1u);
  const TIndexDef* lines = Key(lma, 0);
  ASSERT_NE(lines, nullptr);
  ASSERT_EQ(lines->Segments.size(), 3u);
  // The segment order decides the walk: lines with the same Kennung and Pos_konto lie together,
  // sorted by Naechst.
  const char* order[] = {"Kennung", "Pos_konto", "Naechst"};
  for (size_t n = 0; n < 3; ++n) {
    EXPECT_EQ(lines->Segments[n].Field, order[n]);
    // Exactly this one flag: the segments are neither modifiable nor case-insensitive.
    EXPECT_EQ(lines->Segments[n].Flags, kfDuplicates) << order[n];
  }
}
