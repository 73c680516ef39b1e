// The files around a project: each record is gap-free and as long as its file, and the keys the
// explorer and the new-project window search on are there with the right uniqueness.

#include <gtest/gtest.h>

#include <string>

#include "TableDefinitions.h"

using namespace servalo::dictionary;

// Two tests look at the same three tables from different sides. The first runs every case through
// one set of checks: file, length, code page, validator, then the fields in order. The second
// picks out single keys and fields whose order, type or uniqueness matters. Both stop at a table
// that is not found, since what follows dereferences it.
TEST(ProjectTables, LayoutsAreGapFree) {
  struct Case {
    const char* name;
    const char* file;
    int length;
    size_t fields, keys;
  };
  const Case cases[] = {{"zbd_table", "KZ_ZBD_1.DAT", 117, 7, 2},
                        {"FVK_TABLE", "KZ_FVK_1.DAT", 991, 37, 9},
                        {"DOC_Table", "KZ_DOC_1.DAT", 739, 25, 6}};
  for (const Case& c : cases) {
    const TTableDef* t = FindTableDefinition(c.name);
    ASSERT_NE(t, nullptr) << c.name;
    EXPECT_EQ(t->Location, c.file);
    EXPECT_EQ(t->RecordLength, c.length);
    EXPECT_EQ(t->CodePage, TTextCodePage::Oem);
    const std::vector<std::string> problems = ValidateTableDef(*t);
    EXPECT_TRUE(problems.empty()) << c.name << ": " << (problems.empty() ? "" : problems.front());
    // Running end of the fields seen so far. A hole or an overlap shows at the first field that
    // does not start there; for zbd_table the seventh field has to bring it to 117.
    int end = 0;
    for (const TFieldDef& f : t->Fields) {
      EXPECT_EQ(f.Offset, end) << c.name << " " << f.Name;
      end = f.Offset + f.Size;
    }
    EXPECT_EQ(end, c.length) << c.name;
    EXPECT_EQ(t->Fields.size(), c.fields) << c.name;
    EXPECT_EQ(t->Indexes.size(), c.keys) << c.name;
  }
}

TEST(ProjectTables, KeysTheWindowsSearchOn) {
  const TTableDef* zbd = FindTableDefinition("ZBD_Table");
  ASSERT_NE(zbd, nullptr);
  // One row per project and part invoice.
  const TIndexDef& zbd0 = zbd->Indexes[0];
  // The exact count matters: a third segment would loosen the uniqueness to more than project and
  // part invoice.
  ASSERT_EQ(zbd0.Segments.size(), 2u);
  EXPECT_EQ(zbd0.Segments[0].Field, "KommNr");
  EXPECT_EQ(zbd0.Segments[1].Field, "TRNummer");
  // No segment may allow duplicates, yet each has to stay modifiable, so a row can be given
  // another number later.
  for (const TSegmentDef& s : zbd0.Segments) {
    EXPECT_EQ(s.Flags & kfDuplicates, 0);
    EXPECT_NE(s.Flags & kfModifiable, 0);
  }
  EXPECT_NE(zbd->Indexes[1].Segments[0].Flags & kfDuplicates, 0);
  EXPECT_EQ(FindField(*zbd, "TRNummer")->DataType, dtInteger);
  EXPECT_EQ(FindField(*zbd, "SkontoProz")->DataType, dtFloat);

  const TTableDef* fvk = FindTableDefinition("FVK_Table");
  ASSERT_NE(fvk, nullptr);
  EXPECT_EQ(FindField(*fvk, "AusNrID")->DataType, dtAutoInc);
  EXPECT_EQ(FindField(*fvk, "AusNrID")->Offset, 40);
  EXPECT_EQ(FindField(*fvk, "Datum")->DataType, dtDate);
  EXPECT_EQ(FindField(*fvk, "Datum")->Offset, 52);
  EXPECT_EQ(fvk->Indexes[0].Segments[0].Field, "KommNr");
  EXPECT_EQ(fvk->Indexes[2].Segments[0].Flags & kfDuplicates, 0);  // tender numbers are unique
  EXPECT_EQ(fvk->Indexes[8].Segments[0].Field, "AusNrID");

  const TTableDef* doc = FindTableDefinition("DOC_Table");
  ASSERT_NE(doc, nullptr);
  // Taken by its place in the list; the name check confirms that the key called 4 really stands
  // there.
  const TIndexDef& doc4 = doc->Indexes[4];
  EXPECT_EQ(doc4.Name, "4");
  ASSERT_EQ(doc4.Segments.size(), 2u);
  EXPECT_EQ(doc4.Segments[0].Field, "Kommnr");
  EXPECT_EQ(doc4.Segments[1].Field, "Kategorie");
  // Unlike the first key of ZBD_Table, no key of this table is unique, so several documents can
  // share the same values.
  for (const TIndexDef& k : doc->Indexes)
    for (const TSegmentDef& s : k.Segments) EXPECT_NE(s.Flags & kfDuplicates, 0) << k.Name;
}
