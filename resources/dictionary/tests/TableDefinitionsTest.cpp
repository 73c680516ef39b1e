// The table definitions: sound layouts, the company records byte for byte, look-up by name.

#include <gtest/gtest.h>

#include "TableDefinitions.h"

using namespace servalo::dictionary;

// Runs the validator over all listed definitions and over four more that have their own access
// functions; each must come back without a problem. The other tests show that the validator does
// report faults, that look-up ignores case, and that the company, user and old maintenance records
// keep their fixed offsets and keys. Tables are reached by name, and most checks need the pointer
// asserted first.
TEST(TableDefinitions, EveryDefinitionIsSound) {
  for (const TTableDef* t : AllTableDefinitions()) {
    const auto problems = ValidateTableDef(*t);
    EXPECT_TRUE(problems.empty()) << t->Name << ": " << (problems.empty() ? "" : problems.front());
  }
  for (const TTableDef* t : {&FileDdfTable(), &FieldDdfTable(), &IndexDdfTable(), &FieldExtDdfTable()})
    EXPECT_TRUE(ValidateTableDef(*t).empty()) << t->Name;
}

// Builds one small definition that breaks several rules at once and expects a separate problem
// text for each, which shows that validation goes on after the first fault.
TEST(TableDefinitions, ValidationFindsFaults) {
  // The record has 8 bytes. A covers 0 to 3 and a covers 2 to 5, so they overlap and also share a
  // name when case is ignored. C starts at 6 with 3 bytes and would end at 9.
  static constexpr TFieldDef fields[] = {{"A", dtInteger, 0, 4}, {"a", dtString, 2, 4}, {"C", dtInteger, 6, 3}};
  static constexpr TSegmentDef seg[] = {{"D", 0}};
  // The single key carries number 1 instead of 0, and its segment names a field D that does not
  // exist.
  static constexpr TIndexDef keys[] = {{1, "", seg}};
  static constexpr TTableDef bad{"Bad", "BAD.DAT", 8, fields, keys};
  const auto problems = ValidateTableDef(bad);
  // Looks for a fragment in any of the texts, so their order and the words around the fragment do
  // not matter.
  auto has = [&](const std::string& part) {
    for (const auto& p : problems)
      if (p.find(part) != std::string::npos) return true;
    return false;
  };
  EXPECT_TRUE(has("given twice"));
  EXPECT_TRUE(has("overlaps"));
  EXPECT_TRUE(has("outside the record"));
  EXPECT_TRUE(has("unknown field D"));
  EXPECT_TRUE(has("key numbers"));
}

TEST(TableDefinitions, FoundByNameWithoutCase) {
  ASSERT_NE(FindTableDefinition("fir_table"), nullptr);
  EXPECT_EQ(FindTableDefinition("fir_table")->Name, "FIR_Table");
  EXPECT_NE(FindTableDefinition("BEN_TABLE"), nullptr);
  // An unknown name gives null, which callers have to check.
  EXPECT_EQ(FindTableDefinition("XYZ_Table"), nullptr);
}

TEST(TableDefinitions, CompanyRecordsAre2029BytesWithKeyFirNr) {
  // Three definitions describe the same file, so length, location and key must agree in all of
  // them, whatever fields each one shows.
  for (const char* name : {"FIR_Table", "FIR_TX_Table", "FIR_LW_Table"}) {
    const TTableDef* t = FindTableDefinition(name);
    ASSERT_NE(t, nullptr) << name;
    EXPECT_EQ(t->RecordLength, 2029);
    EXPECT_EQ(t->Location, "KZ_FIR_1.DAT");
    // Gap-free: every byte belongs to exactly one field.
    int end = 0;
    for (const TFieldDef& f : t->Fields) {
      EXPECT_EQ(f.Offset, end) << name << "." << f.Name;
      end = f.Offset + f.Size;
    }
    EXPECT_EQ(end, 2029) << name;
    ASSERT_EQ(t->Indexes.size(), 1u);
    EXPECT_EQ(t->Indexes[0].Segments.size(), 1u);
    EXPECT_EQ(t->Indexes[0].Segments[0].Field, "FirNr");
    EXPECT_EQ(t->Indexes[0].Segments[0].Flags & kfDuplicates, 0);
    // The lower-case spelling also checks that field look-up ignores case.
    const TFieldDef* nr = FindField(*t, "firnr");
    ASSERT_NE(nr, nullptr);
    EXPECT_EQ(nr->Offset, 0);
    EXPECT_EQ(nr->Size, 2);
  }
  // Samples spread over the three views. The field ddd closes the record of FIR_Table: 2027 + 2 =
  // 2029.
  struct {
    const char* Table;
    const char* Field;
    uint8_t Type;
    int Offset, Size;
  } spots[] = {
      {"FIR_Table", "Name1", dtLString, 55, 31},     {"FIR_Table", "KassenNr", dtString, 860, 9},
      {"FIR_Table", "EUROKurs", dtReal6, 1489, 6},   {"FIR_Table", "Zeilenabst", dtInteger, 1051, 1},
      {"FIR_Table", "NL_Nr", dtLString, 1243, 3},    {"FIR_Table", "MwStS1", dtReal6, 1398, 6},
      {"FIR_Table", "stkMenge", dtLogical, 1572, 1}, {"FIR_Table", "IBAN2", dtString, 1660, 34},
      {"FIR_Table", "Ekto7", dtInteger, 848, 4},     {"FIR_Table", "ddd", dtString, 2027, 2},
      {"FIR_LW_Table", "Pfad8", dtLString, 457, 65}, {"FIR_LW_Table", "FussForm", dtLString, 1594, 65},
      {"FIR_TX_Table", "F_Text10", dtLString, 713, 79}, {"FIR_TX_Table", "WartRechText", dtString, 1262, 40},
  };
  for (const auto& s : spots) {
    const TFieldDef* f = FindField(*FindTableDefinition(s.Table), s.Field);
    ASSERT_NE(f, nullptr) << s.Field;
    EXPECT_EQ(f->DataType, s.Type) << s.Field;
    EXPECT_EQ(f->Offset, s.Offset) << s.Field;
    EXPECT_EQ(f->Size, s.Size) << s.Field;
  }
}

TEST(TableDefinitions, UsersFile) {
  const TTableDef* t = FindTableDefinition("BEN_Table");
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->RecordLength, 462);
  EXPECT_EQ(t->Location, "KZ_BEN_1.DAT");
  EXPECT_EQ(FindField(*t, "Zk")->Offset, 107);
  EXPECT_EQ(FindField(*t, "Zk")->Size, 255);
  // Dummy1 has to reach exactly to the end of the record.
  EXPECT_EQ(FindField(*t, "Dummy1")->Offset + FindField(*t, "Dummy1")->Size, 462);
  ASSERT_EQ(t->Indexes[0].Segments.size(), 3u);
  EXPECT_EQ(t->Indexes[0].Segments[0].Field, "KZ");
  EXPECT_EQ(t->Indexes[0].Segments[1].Field, "Firma");
  EXPECT_EQ(t->Indexes[0].Segments[2].Field, "Name");
}

// The four views of the old maintenance file share its head and its keys; each kind's fields
// lie between the head and the end of the record, where the device-data block also fits.
TEST(TableDefinitions, OldMaintenanceViewsShareHeadAndKeys) {
  // Each view is paired with one field that has to exist in it and end inside the record.
  const struct {
    const char* name;
    const char* field;  // one of the kind's own fields
  } views[] = {{"W_STANDORT", "Rec_Nr"}, {"W_ANLAGEN", "MessJahr"}, {"W_VERTRAG", "Terminerhoeht"}, {"W_GERAET", "KZ"}};
  for (const auto& v : views) {
    // Adds the view's name to every failure message in this pass, so the single checks need not
    // repeat it.
    SCOPED_TRACE(v.name);
    const TTableDef* t = FindTableDefinition(v.name);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Location, "JVQSAV1.DAT");
    // A head of 157 bytes and 1470 bytes behind it give 1627; KZ at offset 156 is the last byte of
    // that head.
    EXPECT_EQ(t->RecordLength, 157 + 1470);
    ASSERT_NE(FindField(*t, "KZ"), nullptr);
    EXPECT_EQ(FindField(*t, "KZ")->Offset, 156);
    EXPECT_EQ(FindField(*t, "DebKonto")->Offset, 135);
    EXPECT_EQ(FindField(*t, "StOrtNr")->Size, 5);  // four characters behind the length byte
    const TFieldDef* own = FindField(*t, v.field);
    ASSERT_NE(own, nullptr);
    EXPECT_LE(own->Offset + own->Size, t->RecordLength);
    ASSERT_EQ(t->Indexes.size(), 6u);
    const auto& key5 = t->Indexes[5].Segments;
    // Asserted because the checks below read up to the fourth segment.
    ASSERT_EQ(key5.size(), 4u);
    EXPECT_EQ(key5[0].Field, "KZ");
    EXPECT_EQ(key5[3].Field, "AnlNr");
    EXPECT_EQ(t->Indexes[0].Segments[2].Field, "Konto");
  }
}
