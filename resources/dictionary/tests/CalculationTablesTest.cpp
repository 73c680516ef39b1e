// The bills of materials of document positions: the layout written (521 bytes, the service
// lines' layout byte for byte) and the older one with W_Art (526 bytes), their keys, and the
// field ordinal by which the copper sums address a line's quantity column.

#include <gtest/gtest.h>

#include <string>

#include "TableDefinitions.h"

using namespace servalo::dictionary;

namespace {

// Checks the table definitions of the PMA, LMA and BEL files without opening a data file. The
// tests fetch definitions by name through FindTableDefinition and compare lengths, offsets, sizes,
// types and key segments with numbers written out here or with a sister table. They share no
// state, so their order is free. Ordinal turns a field name into its place in the Fields list by
// comparing addresses with the pointer FindField returns; it therefore follows the same name
// matching, and gives -1 for an absent field.
int Ordinal(const TTableDef& t, std::string_view name) {
  for (size_t i = 0; i < t.Fields.size(); ++i)
    if (FindField(t, name) == &t.Fields[i]) return int(i);
  return -1;
}

}  // namespace

TEST(CalculationTables, BothLayoutsAreSoundAndGapFree) {
  // The length serves twice: as the declared record length and as the byte at which the last field
  // has to end.
  for (auto [name, length] : {std::pair{"PMA_Table", 521}, std::pair{"PMA_Table526", 526}}) {
    const TTableDef* t = FindTableDefinition(name);
    ASSERT_NE(t, nullptr) << name;
    EXPECT_EQ(t->Location, "KZ_PMA_1.DAT");
    EXPECT_EQ(t->RecordLength, length);
    const std::vector<std::string> problems = ValidateTableDef(*t);
    EXPECT_TRUE(problems.empty()) << name << ": " << (problems.empty() ? "" : problems.front());
    // End of the previous field. Because the next offset must equal it, a hole, an overlap and a
    // field listed out of offset order all fail.
    int end = 0;
    for (const TFieldDef& f : t->Fields) {
      EXPECT_EQ(f.Offset, end) << name << "." << f.Name;
      end = f.Offset + f.Size;
    }
    EXPECT_EQ(end, length) << name;
    // Menge<column> is the field at ordinal 48 + column in both layouts.
    for (int c = 1; c <= 3; ++c) EXPECT_EQ(Ordinal(*t, "Menge" + std::to_string(c)), 48 + c) << name;
  }
  // Both spellings must yield the same pointer, so the lookup ignores case and both names lead to
  // one definition object.
  EXPECT_EQ(FindTableDefinition("Pma_Table"), FindTableDefinition("PMA_Table"));
}

// Offsets agree up to Festmenge at 392. The older layout then has the one-byte W_Art at 393, which
// moves the following fields by 1 (LagerKey 470 against 469). Its Filler1 is 5 bytes instead of 1,
// which adds 4 more (Filler2 522 against 517). Together that is the difference between 526 and
// 521.
TEST(CalculationTables, FieldsStandAtTheirOffsets) {
  const TTableDef& old = *FindTableDefinition("PMA_Table526");
  const TTableDef& now = *FindTableDefinition("PMA_Table");
  struct Spot {
    std::string Field;
    uint8_t Type;
    int Size, Old, Now;  // offsets in the 526- and the 521-byte layout
  };
  std::vector<Spot> spots = {
      {"Naechst", dtInteger, 4, 8, 8},        {"KommNr", dtLString, 11, 12, 12},
      {"Losnr", dtLString, 3, 23, 23},        {"Titel", dtLString, 11, 26, 26},
      {"PosNR", dtLString, 11, 37, 37},       {"kennung", dtString, 1, 48, 48},
      {"Art", dtInteger, 1, 49, 49},          {"Tdatum", dtInteger, 4, 77, 77},
      {"Konto", dtLString, 16, 87, 87},       {"Art1", dtString, 1, 103, 103},
      {"Einheit", dtLString, 6, 202, 202},    {"Mwst", dtInteger, 1, 208, 208},
      {"Frachtm_3", dtInteger, 2, 303, 303},  {"Zeit1", dtReal6, 6, 305, 305},
      {"Lief3", dtLString, 11, 345, 345},     {"Menge1", dtReal6, 6, 356, 356},
      {"Fakt3", dtReal6, 6, 386, 386},        {"Festmenge", dtLogical, 1, 392, 392},
      {"LagerKey", dtLString, 26, 470, 469},  {"Gebucht", dtLogical, 1, 496, 495},
      {"MatLagerNr", dtLString, 11, 497, 496}, {"Akkord_T_Art", dtInteger, 1, 508, 507},
      {"Preisart", dtString, 1, 509, 508},    {"Ohne_Kalk", dtLogical, 1, 510, 509},
      {"Akkordpreis", dtReal6, 6, 511, 510},  {"Filler2", dtString, 1, 522, 517},
      {"Filler5", dtString, 1, 525, 520},
  };
  for (int t = 1; t <= 5; ++t)
    for (int l = 1; l <= 3; ++l) {
      // Three 6-byte reals per row: Preis1_1 is at 209, Preis2_1 at 209 + 6 * 3 = 227, Preis5_3 at
      // 209 + 6 * 14 = 293. The block ends at 299, ahead of W_Art, so one offset holds for both
      // layouts.
      const int at = 209 + 6 * (3 * (t - 1) + l - 1);
      spots.push_back({"Preis" + std::to_string(t) + "_" + std::to_string(l), dtReal6, 6, at, at});
    }
  for (int n = 1; n <= 4; ++n) {
    // A group takes 1 + 6 + 6 + 6 = 19 bytes. The fourth starts at 451 and ends at 470, where
    // LagerKey begins in the older layout; the newer offsets are one less throughout.
    const int at = 394 + 19 * (n - 1);
    const std::string d = std::to_string(n);
    spots.push_back({"Ws_Art_" + d, dtString, 1, at, at - 1});
    spots.push_back({"Ws_Basis_" + d, dtReal6, 6, at + 1, at});
    spots.push_back({"Ws_Pr_einh_" + d, dtReal6, 6, at + 7, at + 6});
    spots.push_back({"Ws_Gewicht_" + d, dtReal6, 6, at + 13, at + 12});
  }
  for (const Spot& s : spots) {
    // Each table is paired with its own expected offset, while size and type must be the same in
    // both.
    for (auto [table, offset] : {std::pair{&old, s.Old}, std::pair{&now, s.Now}}) {
      const TFieldDef* f = FindField(*table, s.Field);
      ASSERT_NE(f, nullptr) << table->Name << "." << s.Field;
      EXPECT_EQ(f->Offset, offset) << table->Name << "." << s.Field;
      EXPECT_EQ(f->Size, s.Size) << table->Name << "." << s.Field;
      EXPECT_EQ(f->DataType, s.Type) << table->Name << "." << s.Field;
    }
  }
  const TFieldDef* wArt = FindField(old, "W_Art");
  ASSERT_NE(wArt, nullptr);
  EXPECT_EQ(wArt->Offset, 393);
  EXPECT_EQ(FindField(now, "W_Art"), nullptr);
  EXPECT_EQ(FindField(old, "Filler1")->Size, 5);
  EXPECT_EQ(FindField(now, "Filler1")->Size, 1);
}

// Fields are compared by their place in the list, not by name, so differing names or data types do
// not fail here; moved or resized fields do.
TEST(CalculationTables, CurrentLayoutIsTheServiceLinesByteForByte) {
  const TTableDef& pma = *FindTableDefinition("PMA_Table");
  const TTableDef& lma = *FindTableDefinition("LMA_Table");
  ASSERT_EQ(pma.RecordLength, lma.RecordLength);
  // One counter indexes both lists below, so unequal counts have to end the test first.
  ASSERT_EQ(pma.Fields.size(), lma.Fields.size());
  for (size_t i = 0; i < pma.Fields.size(); ++i) {
    EXPECT_EQ(pma.Fields[i].Offset, lma.Fields[i].Offset) << pma.Fields[i].Name;
    EXPECT_EQ(pma.Fields[i].Size, lma.Fields[i].Size) << pma.Fields[i].Name;
  }
}

// Both keys end in Naechst. Key 0 is unique and runs down to the single position; key 1 admits
// duplicates and leads with project, Art1 and Konto, leaving the position out.
TEST(CalculationTables, KeysWalkAPositionsLinesAndAnArticlesUses) {
  for (const char* name : {"PMA_Table", "PMA_Table526"}) {
    const TTableDef& t = *FindTableDefinition(name);
    ASSERT_EQ(t.Indexes.size(), 2u) << name;
    const std::vector<std::string> key0 = {"KommNr", "Losnr", "Titel", "PosNR", "Naechst"};
    const std::vector<std::string> key1 = {"KommNr", "Art1", "Konto", "Naechst"};
    for (const auto& [index, fields, duplicates] :
         {std::tuple{&t.Indexes[0], key0, false}, std::tuple{&t.Indexes[1], key1, true}}) {
      ASSERT_EQ(index->Segments.size(), fields.size()) << name;
      for (size_t s = 0; s < fields.size(); ++s) {
        EXPECT_EQ(index->Segments[s].Field, fields[s]) << name;
        EXPECT_TRUE(index->Segments[s].Flags & kfModifiable) << name;
        // Asked of each segment rather than the first alone, so a key whose segments disagree
        // about duplicates fails.
        EXPECT_EQ(bool(index->Segments[s].Flags & kfDuplicates), duplicates) << name;
      }
    }
  }
}

// The old layouts the record-layout check reads: the services' lines shifted as the positions'
// lines are, and the old booking layout with the current fields up to KEAS_Filler.
TEST(CalculationTables, OldLayoutsOfTheServiceLinesAndTheBookings) {
  const TTableDef& pma = *FindTableDefinition("PMA_Table526");
  const TTableDef* lma = FindTableDefinition("LMA_Table526");
  ASSERT_NE(lma, nullptr);
  EXPECT_EQ(lma->Location, "KZ_LMA_1.DAT");
  EXPECT_EQ(lma->RecordLength, 526);
  EXPECT_TRUE(ValidateTableDef(*lma).empty());
  ASSERT_EQ(lma->Fields.size(), pma.Fields.size());
  for (size_t i = 0; i < pma.Fields.size(); ++i) {
    EXPECT_EQ(lma->Fields[i].Offset, pma.Fields[i].Offset) << lma->Fields[i].Name;
    EXPECT_EQ(lma->Fields[i].Size, pma.Fields[i].Size) << lma->Fields[i].Name;
  }
  // Follows the positions' arithmetic: the second group starts at 394 + 19 = 413, and the basis
  // stands one byte after it.
  EXPECT_EQ(FindField(*lma, "WS_Basis_2")->Offset, 414);
  EXPECT_EQ(FindField(*lma, "AkkordPreis")->Offset, 511);
  ASSERT_EQ(lma->Indexes.size(), FindTableDefinition("LMA_Table")->Indexes.size());

  const TTableDef& bel = *FindTableDefinition("BEL_Table");
  const TTableDef* old = FindTableDefinition("BelALT_Table");
  ASSERT_NE(old, nullptr);
  EXPECT_EQ(old->Location, "KZ_BEL_1.DAT");
  EXPECT_EQ(old->RecordLength, 964);
  EXPECT_TRUE(ValidateTableDef(*old).empty());
  int end = 0;
  for (const TFieldDef& f : old->Fields) {
    EXPECT_EQ(f.Offset, end) << f.Name;
    end = f.Offset + f.Size;
    // Fields starting beyond 470 are held to the gap-free rule but not compared with the current
    // layout. The skip comes after end is advanced; placed earlier, it would break the running
    // check for the next field.
    if (f.Offset > 470) continue;
    const TFieldDef* now = FindField(bel, f.Name);
    ASSERT_NE(now, nullptr) << f.Name;
    EXPECT_EQ(now->Offset, f.Offset) << f.Name;
    EXPECT_EQ(now->Size, f.Size) << f.Name;
    EXPECT_EQ(now->DataType, f.DataType) << f.Name;
  }
  EXPECT_EQ(end, 964);
  // These names must not resolve in the old layout, so code reading it cannot expect them there.
  for (const char* missing : {"MwStPro", "SkontoPro", "SkontoTg", "NMerk", "Zeitgebucht", "SatzZaehler", "Fibugebucht"})
    EXPECT_EQ(FindField(*old, missing), nullptr) << missing;
}
