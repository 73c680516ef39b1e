// The layouts of the payments file and the sales statistics: gap-free at their lengths, the
// fields where other programs read them, and the keys (unique for the payment of an invoice,
// duplicates for the statistics).
#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

#include "DataFileCatalogue.h"
#include "TableDefinitions.h"

using namespace servalo::dictionary;

// Compares four table definitions with expected values written out here, because the data files
// are shared with programs that read fields at fixed offsets. The first test walks through all
// fields of each table and checks that they fill the record without gaps and that the file
// catalogue leads back to the definition. The second checks selected fields and keys one by one. A
// changed offset, size or key flag therefore fails here.
TEST(DocPrintTables, LayoutsAreSoundAndGapFree) {
  for (auto [name, location, length, number] : {std::tuple{"ZAD_Table", "KZ_ZAD_1.DAT", 523, 61},
                                                std::tuple{"STA_Table", "KZ_STA_1.DAT", 200, 54},
                                                std::tuple{"BEL_Table", "KZ_BEL_1.DAT", 980, 43},
                                                std::tuple{"DBL_Table", "KZ_DBL_1.DAT", 64, 96}}) {
    const TTableDef* t = FindTableDefinition(name);
    ASSERT_NE(t, nullptr) << name;
    EXPECT_EQ(t->Location, location);
    EXPECT_EQ(t->RecordLength, length);
    EXPECT_EQ(t->CodePage, TTextCodePage::Oem);
    const std::vector<std::string> problems = ValidateTableDef(*t);
    EXPECT_TRUE(problems.empty()) << name << ": " << (problems.empty() ? "" : problems.front());
    // The end of the previous field, where the next one must begin. In ZAD_Table RefNr covers
    // bytes 0 to 3, so KommNr must start at 4 and, being 10 long, RechnNr at 14.
    int end = 0;
    for (const TFieldDef& f : t->Fields) {
      EXPECT_EQ(f.Offset, end) << name << "." << f.Name;
      end = f.Offset + f.Size;
    }
    // The last field must end exactly at the record length; the loop alone would not notice a
    // missing tail.
    EXPECT_EQ(end, length) << name;
    const TDataFileEntry* e = DataFileCatalogue::Find(number);
    ASSERT_NE(e, nullptr);
    // Compares the text, not the pointers, as the name is a C string.
    EXPECT_STREQ(e->TableDefinition, name);
  }
}

TEST(DocPrintTables, FieldsAndKeys) {
  struct Spot {
    const char* Table;
    const char* Field;
    uint8_t Type;
    // Offset and size in bytes. A dtLString includes its length byte, so KommNr takes 11 bytes in
    // DBL_Table and 10 as a dtString in ZAD_Table.
    int Offset, Size;
  } spots[] = {
      {"ZAD_Table", "RefNr", dtInteger, 0, 4},     {"ZAD_Table", "KommNr", dtString, 4, 10},
      {"ZAD_Table", "RechnNr", dtString, 14, 10},  {"ZAD_Table", "Datum", dtString, 24, 12},
      {"ZAD_Table", "Gezahlt", dtFloat, 36, 8},    {"ZAD_Table", "Brutto", dtFloat, 60, 8},
      {"STA_Table", "DebKonto", dtString, 15, 10}, {"STA_Table", "Datum", dtDate, 25, 4},
      {"STA_Table", "TRNummer", dtInteger, 39, 2}, {"STA_Table", "Art", dtString, 41, 1},
      {"STA_Table", "Menge", dtFloat, 122, 8},     {"STA_Table", "EP", dtFloat, 130, 8},
      {"BEL_Table", "Monat", dtString, 65, 2},     {"BEL_Table", "Datum", dtDate, 67, 4},
      {"BEL_Table", "PosBez", dtString, 310, 80},  {"BEL_Table", "Menge", dtFloat, 398, 8},
      {"BEL_Table", "GesamtPreis", dtFloat, 422, 8}, {"BEL_Table", "BuchDatum", dtDate, 462, 4},
      {"BEL_Table", "Zeitgebucht", dtInteger, 483, 1}, {"BEL_Table", "SatzZaehler", dtAutoInc, 484, 4},
      {"BEL_Table", "Filler2", dtString, 725, 255}, {"DBL_Table", "KommNr", dtLString, 0, 11},
      {"DBL_Table", "BelegNr", dtLString, 11, 11}, {"DBL_Table", "TRNummer", dtInteger, 22, 2},
      {"DBL_Table", "Art", dtString, 24, 1},       {"DBL_Table", "BuchDatum", dtInteger, 25, 4},
      {"DBL_Table", "Benutzer", dtLString, 29, 16},
  };
  for (const Spot& s : spots) {
    const TFieldDef* f = FindField(*FindTableDefinition(s.Table), s.Field);
    ASSERT_NE(f, nullptr) << s.Table << "." << s.Field;
    EXPECT_EQ(f->DataType, s.Type) << s.Field;
    EXPECT_EQ(f->Offset, s.Offset) << s.Field;
    EXPECT_EQ(f->Size, s.Size) << s.Field;
  }
  struct KeyCase {
    const char* Table;
    int Number;
    // The order counts: the same fields in another order would make a different key.
    std::vector<std::string> Segments;
    bool Duplicates;
  } keys[] = {
      {"ZAD_Table", 0, {"KommNr", "RechnNr", "RefNr"}, false},
      {"ZAD_Table", 1, {"RefNr"}, true},
      {"STA_Table", 0, {"Konto", "Datum"}, true},
      {"STA_Table", 1, {"DebKonto", "Datum"}, true},
      {"STA_Table", 2, {"KommNr", "TRNummer"}, true},
      {"BEL_Table", 0, {"Monat"}, true},
      {"BEL_Table", 3, {"Datum"}, true},
      {"BEL_Table", 4, {"ProjektNr"}, true},
      {"BEL_Table", 8, {"KontoNr"}, true},
      {"BEL_Table", 11, {"FibuKonto"}, true},
      {"DBL_Table", 0, {"KommNr", "BelegNr", "TRNummer", "Art"}, false},
  };
  for (const KeyCase& k : keys) {
    const TTableDef* t = FindTableDefinition(k.Table);
    // Ends the test before the access below could go past the list.
    ASSERT_LT(size_t(k.Number), t->Indexes.size());
    const TIndexDef& index = t->Indexes[size_t(k.Number)];
    // The key number is also the position in the list, so the indexes must stand in order of their
    // numbers, counted from 0.
    ASSERT_EQ(index.Number, k.Number);
    // Equal counts are needed before the loop, which uses the expected count to index the real
    // segments.
    ASSERT_EQ(index.Segments.size(), k.Segments.size()) << k.Table << " " << k.Number;
    for (size_t i = 0; i < k.Segments.size(); ++i) {
      EXPECT_EQ(std::string(index.Segments[i].Field), k.Segments[i]);
      // The flag is checked on each segment, not just the first, so the parts of one key have to
      // agree.
      EXPECT_EQ(bool(index.Segments[i].Flags & kfDuplicates), k.Duplicates) << k.Table << " " << k.Number;
    }
  }
}
