// The maintenance files: the layouts as the dictionary holds them (lengths, the fields at their
// edges, the keys), records written through the record-access control, and the tables the
// maintenance windows open by number.

#include <gtest/gtest.h>

#include <QByteArray>

#include "BTRVTables.h"
#include "MaintenanceRoot.h"
#include "TableDefinitions.h"
#include "WartTables.h"

using namespace servalo::dictionary;

namespace {

// Looks an index up by its key number, not by its place in the list, so the checks hold whatever
// order the dictionary stores them in. The result points into the table definition and is null
// when no index has that number; the caller asserts on that before using it.
const TIndexDef* Key(const TTableDef& t, int number) {
  for (const TIndexDef& i : t.Indexes)
    if (i.Number == number) return &i;
  return nullptr;
}

}  // namespace

// Works in three passes over constant tables: whole records first, then single fields, then keys.
// The first pass also covers the later two, since it asserts that each table they name exists, and
// a failed assertion leaves the test before they dereference a lookup.
TEST(MaintenanceTables, LayoutsAndKeys) {
  struct {
    const char* Table;
    const char* Location;
    int Length;
    int Keys;
  } tables[] = {{"WN_PROJ", "KZ_WPJ_1.DAT", 1007, 7}, {"WN_STO", "KZ_WSO_1.DAT", 466, 9},
                {"WN_ANL", "KZ_WAN_1.DAT", 241, 5},   {"WN_VER", "KZ_WVE_1.DAT", 202, 4},
                {"WN_GER", "KZ_WGE_1.DAT", 1494, 2},  {"WN_WPL", "KZ_WPL_1.DAT", 305, 9},
                {"WN_WST", "KZ_WST_1.DAT", 557, 9},   {"WN_WSA", "KZ_WSA_1.DAT", 357, 9},
                {"WN_DZU", "KZ_DZU_1.DAT", 612, 1},   {"WN_ALI", "KZ_WAL_1.DAT", 208, 2}};
  for (const auto& c : tables) {
    const TTableDef* t = FindTableDefinition(c.Table);
    ASSERT_NE(t, nullptr) << c.Table;
    EXPECT_EQ(t->Location, c.Location);
    EXPECT_EQ(t->RecordLength, c.Length) << c.Table;
    EXPECT_EQ(int(t->Indexes.size()), c.Keys) << c.Table;
    // The validator returns a list of problem texts, and each becomes a failure of its own, so one
    // run shows everything it finds in a definition.
    for (const std::string& p : ValidateTableDef(*t)) ADD_FAILURE() << p;
    // Gap-free: every byte belongs to one field, in order.
    int end = 0;
    // The end of one field must be the offset of the next. In WN_PROJ, Anlage starts at 744 with 8
    // bytes, so filler has to start at 752; its 255 bytes then end at 1007, the record length.
    // After a mismatch the sum restarts from the actual offset, so one gap is reported once.
    for (const TFieldDef& f : t->Fields) {
      EXPECT_EQ(f.Offset, end) << c.Table << "." << f.Name;
      end = f.Offset + f.Size;
    }
    // Without this check, bytes left over behind the last field would go unnoticed, because the
    // loop compares just the starts of fields.
    EXPECT_EQ(end, c.Length) << c.Table;
    // The string_view makes this a comparison of characters; two plain char pointers would be
    // compared by address. WN_ALI is left out of the code page check.
    if (std::string_view(c.Table) != "WN_ALI") {
      EXPECT_EQ(t->CodePage, TTextCodePage::Oem) << c.Table;
    }
  }

  // Samples of type, offset and size. Some sit at the end of a record: in WN_GER the two bytes of
  // TLen at 22 lead to Daten at 24, and 24 + 1470 gives the length 1494. Others pin where two
  // similar layouts part: Arbeiten starts at 233 in both WN_WST and WN_WSA but has 250 bytes in
  // one and 80 in the other.
  struct {
    const char* Table;
    const char* Field;
    uint8_t Type;
    int Offset, Size;
  } spots[] = {
      {"WN_PROJ", "Konto", dtInteger, 0, 4},          {"WN_PROJ", "RechORT", dtString, 704, 40},
      {"WN_PROJ", "Anlage", dtFloat, 744, 8},         {"WN_PROJ", "filler", dtString, 752, 255},
      {"WN_STO", "Rec_Nr", dtInteger, 415, 1},        {"WN_STO", "WohnungsNr", dtString, 416, 8},
      {"WN_STO", "Etage", dtString, 424, 6},          {"WN_STO", "Monteur", dtString, 324, 10},
      {"WN_ANL", "Baujahr", dtDate, 161, 4},          {"WN_ANL", "BerArt", dtInteger, 165, 1},
      {"WN_ANL", "Leistung", dtString, 231, 10},      {"WN_VER", "Termin", dtDate, 114, 4},
      {"WN_VER", "Intervall", dtInteger, 118, 2},     {"WN_VER", "IntervallArt", dtInteger, 120, 1},
      {"WN_VER", "Status", dtInteger, 135, 1},        {"WN_VER", "Uebernommen", dtLogical, 180, 1},
      {"WN_VER", "Terminerhoeht", dtLogical, 181, 1}, {"WN_VER", "filler", dtString, 194, 8},
      {"WN_GER", "TLen", dtInteger, 22, 2},           {"WN_GER", "Daten", dtNote, 24, 1470},
      {"WN_WPL", "vereinbarteZeit", dtTime, 70, 4},   {"WN_WPL", "Satzzaehler", dtAutoInc, 201, 4},
      {"WN_WPL", "VorgabeZeit", dtFloat, 215, 8},     {"WN_WPL", "Sto_PLZ", dtString, 293, 5},
      {"WN_WPL", "Filler1", dtString, 298, 7},        {"WN_WST", "TerminAuftrag", dtDate, 82, 4},
      {"WN_WST", "Arbeiten", dtString, 233, 250},     {"WN_WST", "SatzZaehler", dtAutoInc, 523, 4},
      {"WN_WST", "Suchbegriff", dtString, 527, 30},   {"WN_WSA", "AnnahmeUZ", dtString, 223, 10},
      {"WN_WSA", "Arbeiten", dtString, 233, 80},      {"WN_WSA", "SatzZaehler", dtAutoInc, 353, 4},
      {"WN_DZU", "lfdNr", dtInteger, 11, 2},          {"WN_DZU", "istVerzeichnis", dtInteger, 611, 1},
  };
  for (const auto& s : spots) {
    const TFieldDef* f = FindField(*FindTableDefinition(s.Table), s.Field);
    ASSERT_NE(f, nullptr) << s.Table << "." << s.Field;
    EXPECT_EQ(f->DataType, s.Type) << s.Table << "." << s.Field;
    EXPECT_EQ(f->Offset, s.Offset) << s.Table << "." << s.Field;
    EXPECT_EQ(f->Size, s.Size) << s.Table << "." << s.Field;
  }
  // WN_WSA stops with SatzZaehler at 353 + 4 = 357, whereas WN_WST goes on with Suchbegriff at
  // 527. The lookup must report a field the layout lacks as null.
  EXPECT_EQ(FindField(*FindTableDefinition("WN_WSA"), "Suchbegriff"), nullptr);

  // A unique key is one without the duplicates flag; there is no separate flag for it. Rows that
  // also carry kfNull add it to one of these two values.
  constexpr uint16_t dup = kfDuplicates | kfModifiable;
  constexpr uint16_t unique = kfModifiable;
  struct {
    const char* Table;
    int Key;
    std::vector<std::string_view> Segments;
    uint16_t Flags;
  } keys[] = {
      {"WN_PROJ", 0, {"Konto"}, unique},
      {"WN_PROJ", 1, {"Key"}, dup | kfNull},
      {"WN_PROJ", 4, {"RechKonto"}, dup | kfNull},
      {"WN_PROJ", 6, {"Ansprech"}, dup | kfNull},
      {"WN_STO", 0, {"Konto", "StOrtNr"}, dup},
      {"WN_STO", 5, {"Monteur"}, dup},
      {"WN_STO", 6, {"PlanQuaX", "PlanQuaY"}, dup},
      {"WN_STO", 7, {"WohnungsNr"}, dup},
      {"WN_STO", 8, {"Etage"}, dup},
      {"WN_ANL", 0, {"Konto", "StOrtNr", "AnlNr"}, dup},
      {"WN_ANL", 4, {"AnlNr"}, dup},
      {"WN_VER", 0, {"Konto", "StOrtNr", "AnlNr", "VertragNr"}, dup},
      {"WN_VER", 2, {"letzteWart"}, dup},
      {"WN_VER", 3, {"Termin"}, dup},
      {"WN_GER", 0, {"KZ", "Konto", "StOrtNr", "AnlNr"}, unique},
      {"WN_GER", 1, {"DebKonto"}, dup},
      {"WN_WPL", 0, {"Termin", "Kunde", "ProjNr", "StOrtNr", "AnlNr", "VertragNR"}, dup},
      {"WN_WPL", 4, {"Termin", "vereinbarteZeit"}, dup},
      {"WN_WPL", 6, {"PlanQuaX", "PlanQuaY"}, dup | kfNull},
      {"WN_WPL", 7, {"PlanQuaY", "PlanQuaX"}, dup | kfNull},
      {"WN_WPL", 8, {"Satzzaehler"}, unique | kfNull},
      {"WN_WST", 2, {"ProjNr", "StOrtNr", "AnlNr", "VertragNR"}, dup},
      {"WN_WST", 4, {"TerminAuftrag", "Termin", "vereinbarteZeit"}, dup},
      {"WN_WST", 8, {"SatzZaehler"}, unique},
      {"WN_WSA", 8, {"SatzZaehler"}, unique},
      {"WN_WSA", 7, {"PlanQuaY", "PlanQuaX"}, dup},
      {"WN_DZU", 0, {"Konto", "StOrtNr", "AnlNr", "lfdNr"}, dup},
  };
  // A key is compared segment by segment in order, because the order decides how the file sorts:
  // keys 6 and 7 of WN_WPL hold the same two fields, swapped.
  for (const auto& k : keys) {
    const TIndexDef* index = Key(*FindTableDefinition(k.Table), k.Key);
    ASSERT_NE(index, nullptr) << k.Table << " key " << k.Key;
    // This has to be an assertion, as the loop below indexes the stored segments by the expected
    // count and would run past the end of a shorter list.
    ASSERT_EQ(index->Segments.size(), k.Segments.size()) << k.Table << " key " << k.Key;
    for (size_t n = 0; n < k.Segments.size(); ++n) {
      EXPECT_EQ(index->Segments[n].Field, k.Segments[n]) << k.Table << " key " << k.Key;
      // The flags are compared as a whole value on every segment, so an extra flag fails just as a
      // missing one does.
      EXPECT_EQ(index->Segments[n].Flags, k.Flags) << k.Table << " key " << k.Key << "." << k.Segments[n];
    }
  }
}

// The lookup gives a name even where opening by number is refused, as for 82 in the last test of
// this file. A number without a table, here 74, gives an empty name and no error.
TEST(MaintenanceTables, FileNumbersNameTheirLayouts) {
  const std::pair<unsigned, const char*> numbers[] = {{75, "WN_PROJ"}, {76, "WN_STO"}, {77, "WN_ANL"}, {78, "WN_VER"},
                                                      {79, "WN_GER"},  {80, "WN_WPL"}, {81, "WN_WST"}, {82, "WN_WSA"},
                                                      {83, "WN_DZU"},  {85, "WN_ALI"}, {84, "WN_WPN"}, {74, ""}};
  for (const auto& [number, name] : numbers) EXPECT_EQ(WartTableDefinition(number), QString::fromLatin1(name)) << number;
}

using MaintenanceFiles = TMaintenanceRoot;

TEST_F(MaintenanceFiles, RecordsAsWritten) {
  // A project is written with its whole 1007 bytes.
  TVAccess& projects = Projects();
  ASSERT_EQ(Insert(projects, {{"Konto", "1"}, {"Key", "MUSTERMANN"}, {"BetreiberNr", "10001"}}), 0);
  // The buffer still holds the record just inserted. Clearing it and setting the key field alone
  // makes sure that the values checked below come from the file.
  projects.ClearBuffer();
  projects.SetFieldValue(QStringLiteral("Konto"), QStringLiteral("1"));
  projects.SetIndexNumber(0);
  ASSERT_EQ(projects.GetEqual(), 0);
  EXPECT_EQ(projects.RecordLength(), 1007);
  EXPECT_EQ(projects.FieldValue(QStringLiteral("Key")).trimmed(), QStringLiteral("MUSTERMANN"));
  // Key 0 is unique.
  EXPECT_EQ(Insert(projects, {{"Konto", "1"}}), 5);

  // Two sites 1.001: the file allows them.
  TVAccess& sites = Sites();
  EXPECT_EQ(Insert(sites, {{"Konto", "1"}, {"StOrtNr", "001"}, {"Bez1", "erster"}}), 0);
  // Both records have the same Konto and StOrtNr, the two segments of key 0, and differ in Bez1.
  // Status 0 for the second shows that the duplicates flag of that key reaches the file.
  EXPECT_EQ(Insert(sites, {{"Konto", "1"}, {"StOrtNr", "001"}, {"Bez1", "zweiter"}}), 0);

  // Plan entries inserted with Satzzaehler 0 are numbered by the file.
  TVAccess& plan = Plan();
  // Key 8 on Satzzaehler is unique, so two records stored with a literal 0 would collide. The
  // second insert succeeds because the autoincrement field turns each 0 into the next number.
  for (int i = 0; i < 2; ++i)
    ASSERT_EQ(Insert(plan, {{"Termin", "15.01.2025"}, {"ProjNr", "1"}, {"Satzzaehler", "0"}}), 0);
  // Key 8 orders the entries by their number, so first and next must return 1 and then 2. Termin,
  // the leading segment of key 0, is equal in both and would not tell them apart.
  plan.SetIndexNumber(8);
  plan.ClearBuffer();
  ASSERT_EQ(plan.GetFirst(), 0);
  EXPECT_EQ(plan.FieldValue(QStringLiteral("Satzzaehler")).trimmed(), QStringLiteral("1"));
  ASSERT_EQ(plan.GetNext(), 0);
  EXPECT_EQ(plan.FieldValue(QStringLiteral("Satzzaehler")).trimmed(), QStringLiteral("2"));

  // One device-data record "G" per device: the second gives 5. The block goes in whole.
  TVAccess& data = File("WN_GER", "KZ_WGE_1.DAT");
  // The block has exactly the 1470 bytes of Daten. Bytes of 0xFF would show a text conversion or a
  // cut on the way, and the different first byte would show a shift.
  QByteArray block(1470, char(0xFF));
  block[0] = 'x';
  // Both passes write the same four segments of the unique key 0, so the first insert gives 0 and
  // the second gives 5, the status for a duplicate key.
  for (int i = 0; i < 2; ++i) {
    data.ClearBuffer();
    data.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("G"));
    data.SetFieldValue(QStringLiteral("Konto"), QStringLiteral("1"));
    data.SetFieldValue(QStringLiteral("StOrtNr"), QStringLiteral("001"));
    data.SetFieldValue(QStringLiteral("AnlNr"), QStringLiteral("001"));
    data.SetFieldValue(QStringLiteral("TLen"), QStringLiteral("1470"));
    // The raw copy goes to offset 24, where Daten starts behind TLen. It has to follow
    // ClearBuffer, which would otherwise wipe it.
    ASSERT_TRUE(data.CopyToBuffer(block.constData(), int(block.size()), 24));
    EXPECT_EQ(data.Insert(), i == 0 ? 0 : 5) << i;
  }
  data.ClearBuffer();
  data.SetIndexNumber(0);
  data.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("G"));
  data.SetFieldValue(QStringLiteral("Konto"), QStringLiteral("1"));
  data.SetFieldValue(QStringLiteral("StOrtNr"), QStringLiteral("001"));
  data.SetFieldValue(QStringLiteral("AnlNr"), QStringLiteral("001"));
  ASSERT_EQ(data.GetEqual(), 0);
  // Prefilled with zeros, so a copy that moved too few bytes cannot compare equal to the block.
  QByteArray read(1470, '\0');
  ASSERT_TRUE(data.CopyFromBuffer(read.data(), int(read.size()), 24));
  EXPECT_EQ(read, block);
}

TEST_F(MaintenanceFiles, WindowsOpenTheFilesByNumber) {
  // Written through the record-access control, which also creates the file, and read back through
  // a table opened by number: both ways must agree on path and layout.
  ASSERT_EQ(Insert(Sites(), {{"Konto", "7"}, {"StOrtNr", "002"}, {"Ort", "70173 Stuttgart"}}), 0);
  btrv::TBTRVTable sites;
  OpenWartTable(FModule, 76, sites);
  EXPECT_TRUE(sites.Active());
  sites.SetIndexName(sites.IndexDefs().IndexNameByNumber(0));
  // The values are given in segment order of key 0, Konto and then StOrtNr, which is why the index
  // is selected first.
  ASSERT_TRUE(sites.GetEqual({7, QStringLiteral("002")}));
  EXPECT_EQ(sites.FieldByName(QStringLiteral("Ort")).AsString().trimmed(), QStringLiteral("70173 Stuttgart"));
  EXPECT_EQ(sites.FieldByName(QStringLiteral("Etage")).Size(), 6);

  // Files that do not exist yet are made, the device data with their variable part; the
  // record-access control then writes whole device-data records into it.
  for (unsigned number : {75u, 77u, 78u, 79u, 80u, 81u, 83u, 85u}) {
    btrv::TBTRVTable t;
    EXPECT_NO_THROW(OpenWartTable(FModule, number, t)) << number;
    EXPECT_TRUE(t.Active()) << number;
  }
  // The loop has already made this file, so File() finds it, skips its own Create and opens it as
  // it is. That way the variable length seen here comes from OpenWartTable.
  TVAccess& data = File("WN_GER", "KZ_WGE_1.DAT");
  EXPECT_TRUE(data.VariableLength());
  data.ClearBuffer();
  data.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("M"));
  data.SetFieldValue(QStringLiteral("Konto"), QStringLiteral("7"));
  data.SetFieldValue(QStringLiteral("TLen"), QStringLiteral("1470"));
  const QByteArray block(1470, 'z');
  ASSERT_TRUE(data.CopyToBuffer(block.constData(), int(block.size()), 24));
  ASSERT_EQ(data.Insert(), 0);
  btrv::TBTRVTable device;
  OpenWartTable(FModule, 79, device);
  // Reads the record back through a second table object. A false Eof after First means that the
  // insert made by the other control is visible here.
  device.First();
  ASSERT_FALSE(device.Eof());
  EXPECT_EQ(device.FieldByName(QStringLiteral("KZ")).AsString(), QStringLiteral("M"));
  EXPECT_EQ(device.FieldByName(QStringLiteral("Konto")).AsInteger(), 7);

  // The scheduling entries (84) have their layout with the scheduling library.
  for (unsigned number : {82u}) {
    btrv::TBTRVTable none;
    // Number 82 has a name and a checked layout, yet opening it must throw and not hand back an
    // inactive table.
    EXPECT_THROW(OpenWartTable(FModule, number, none), std::runtime_error) << number;
  }
  // The hook collects every message, so this proves that creating and opening the files, and the
  // refused one too, showed the user nothing.
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join(QLatin1Char('\n')).toStdString();
}
