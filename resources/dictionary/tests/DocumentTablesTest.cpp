// The document head and the five views of the element chain: byte for byte against the record
// layouts, the field numbers that callers address families by, one common head under every
// view, and the keys through the engine.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

#include "DictionarySetup.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "btrapi.h"

using namespace servalo::dictionary;

namespace {

// Checks the definitions of the document head file and of the chain file, whose records are read
// through the five table names listed here. The plain tests compare definitions with fixed numbers
// and touch no file. The DocumentKeys tests go further: their fixture writes the dictionary into a
// temporary directory, creates both data files and inserts records, so that the engine itself
// decides which keys clash. Pos and Txt are two views opened on the same chain file, which lets a
// record written through one be fetched through the other by its position.
const char* const kChainViews[] = {"LOS_Table", "Titel_Table", "POS_Table", "POS_TXT_Table", "ZAHL_Table"};

// Returns the place in the Fields list, found by matching the address FindField gives back, or -1
// if the name is unknown.
int FieldIndex(const TTableDef& t, std::string_view name) {
  for (size_t i = 0; i < t.Fields.size(); ++i)
    if (FindField(t, name) == &t.Fields[i]) return int(i);
  return -1;
}

}  // namespace

TEST(DocumentTables, LayoutsAreSoundAndGapFree) {
  std::vector<const char*> names(std::begin(kChainViews), std::end(kChainViews));
  // The head joins a copy of the list, so kChainViews stays limited to the chain for the
  // comparison further down.
  names.push_back("FKT_Table");
  for (const char* name : names) {
    const TTableDef* t = FindTableDefinition(name);
    ASSERT_NE(t, nullptr) << name;
    // Compared as a string_view because == on two char pointers would compare addresses, not text.
    const bool head = std::string_view(name) == "FKT_Table";
    EXPECT_EQ(t->Location, head ? "KZ_FKT_1.DAT" : "KZ_LTP_1.DAT") << name;
    EXPECT_EQ(t->RecordLength, head ? 2018 : 1498) << name;
    // The starting record number belongs to the definition; the fixture below hands it to the
    // control before creating a file.
    EXPECT_EQ(t->FirstRecordId, head ? 1u : 1000000u) << name;
    EXPECT_EQ(t->Indexes.size(), head ? 8u : 7u) << name;
    const std::vector<std::string> problems = ValidateTableDef(*t);
    EXPECT_TRUE(problems.empty()) << name << ": " << (problems.empty() ? "" : problems.front());
    // Each field must begin where the one before it ended, which rules out holes and overlaps
    // alike.
    int end = 0;
    for (const TFieldDef& f : t->Fields) {
      EXPECT_EQ(f.Offset, end) << name << "." << f.Name;
      end = f.Offset + f.Size;
    }
    EXPECT_EQ(end, t->RecordLength) << name;
  }
  // The five views agree field for field on the common head.
  const TTableDef& pos = *FindTableDefinition("POS_Table");
  for (const char* name : kChainViews) {
    const TTableDef& t = *FindTableDefinition(name);
    // Fields 0 to 19 form the common head. Names and types are compared here; that field 20 starts
    // at 115 in each view fixes the head's total length at 115 bytes.
    for (int i = 0; i < 20; ++i) {
      EXPECT_EQ(t.Fields[size_t(i)].Name, pos.Fields[size_t(i)].Name) << name;
      EXPECT_EQ(t.Fields[size_t(i)].DataType, pos.Fields[size_t(i)].DataType) << name;
    }
    EXPECT_EQ(t.Fields[20].Offset, 115) << name;
  }
  EXPECT_EQ(FindTableDefinition("zahl_table"), FindTableDefinition("ZAHL_Table"));
}

TEST(DocumentTables, FieldsStandWhereCallersLookForThem) {
  const TTableDef& pos = *FindTableDefinition("POS_Table");
  // Inserting or removing a field would shift these numbers and break callers that count from the
  // first member of a family. The NETTO block runs in threes: from NETTO11 at 66, NETTO103 is 66 +
  // 3 * 9 + 2 = 95, and ZEIT11 follows at 96.
  const std::pair<const char*, int> numbers[] = {
      {"KZ", 0},       {"MENGE01", 20},  {"MENGE41", 60},  {"EM", 63},      {"GESAMT", 65},
      {"NETTO11", 66}, {"NETTO103", 95}, {"ZEIT11", 96},   {"FAKTOR11", 111}, {"FESTON1", 129},
      {"PREIS1", 138}, {"STDLOHN1", 141}};
  for (auto [name, number] : numbers) EXPECT_EQ(FieldIndex(pos, name), number) << name;
  // Rows give type, offset, then size. The offsets confirm the field numbers: with NETTO21 at 479,
  // NETTO11 is at 461, thirty 6-byte reals later ZEIT11 is at 641, and ZEIT53 is 14 reals on, at
  // 725.
  struct Spot {
    const char* Table;
    const char* Field;
    uint8_t Type;
    int Offset, Size;
  } spots[] = {
      {"POS_Table", "POSNR", dtLString, 38, 11},      {"POS_Table", "ART", dtUnsigned, 50, 1},
      {"POS_Table", "TDATUM", dtDate, 78, 4},         {"POS_Table", "NETTO21", dtReal6, 479, 6},
      {"POS_Table", "ZEIT53", dtReal6, 725, 6},       {"POS_Table", "STATDR", dtInteger, 975, 1},
      {"POS_Table", "NACHTRAG", dtLogical, 979, 1},   {"POS_Table", "Filler", dtString, 1492, 6},
      {"POS_TXT_Table", "Pic_Hight", dtInteger, 1013, 2}, {"POS_TXT_Table", "LINE10", dtLString, 844, 81},
      {"Titel_Table", "T_MULTIPL103", dtReal6, 427, 6}, {"Titel_Table", "dd5", dtString, 1241, 200},
      {"LOS_Table", "L_BEZ1", dtLString, 315, 41},    {"LOS_Table", "L_MULTIPL11", dtReal6, 133, 6},
      {"ZAHL_Table", "R_ART", dtString, 282, 1},      {"ZAHL_Table", "zd05", dtString, 1204, 200},
      {"FKT_Table", "ERSTEPOS", dtInteger, 1490, 4},  {"FKT_Table", "KENNZ", dtString, 1494, 1},
      {"FKT_Table", "PosAbstand", dtInteger, 1974, 1}, {"FKT_Table", "MULTIPL73", dtReal6, 756, 6},
      {"FKT_Table", "BWV4_VomBrutto", dtLogical, 1835, 1}, {"FKT_Table", "KLIMAWERT11", dtInteger, 1548, 2},
      {"FKT_Table", "AngDate", dtFloat, 1938, 8},
  };
  for (const Spot& s : spots) {
    const TFieldDef* f = FindField(*FindTableDefinition(s.Table), s.Field);
    // Ends the test at a missing field, since the checks below dereference the pointer.
    ASSERT_NE(f, nullptr) << s.Table << "." << s.Field;
    EXPECT_EQ(f->DataType, s.Type) << s.Field;
    EXPECT_EQ(f->Offset, s.Offset) << s.Field;
    EXPECT_EQ(f->Size, s.Size) << s.Field;
  }
}

// The two files in a fresh directory, each opened through the views a test needs.
class DocumentKeys : public ::testing::Test {
 protected:
  // Pos comes before Txt on purpose of effect: opening Pos creates the chain file from POS_Table,
  // and Txt then finds it present and merely opens it.
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    std::string error;
    ASSERT_TRUE(WriteDictionaryFiles(Dir.path().toStdString(), DocumentTables(), &error)) << error;
    Head = Open("FKT_Table", "KZ_FKT_1.DAT");
    Pos = Open("POS_Table", "KZ_LTP_1.DAT");
    Txt = Open("POS_TXT_Table", "KZ_LTP_1.DAT");
  }
  std::unique_ptr<TVAccess> Open(const char* table, const char* file) {
    auto a = std::make_unique<TVAccess>();
    a->SetRefreshLocations(false);
    a->SetRequireOpen(true);
    a->SetDdfPath(Dir.path() + QLatin1Char('/'));
    a->SetTableName(QString::fromLatin1(table));
    a->SetLocation(Dir.path() + QLatin1Char('/') + QString::fromLatin1(file));
    // In a fresh directory the first Open reports a missing file, which is the cue to create it
    // and open it again. A second view on the same file skips this branch.
    if (a->Open() == B_FILE_NOT_FOUND) {
      // Must come before Create, so that record numbering in the new chain file starts at 1000000
      // instead of the head's 1.
      a->SetFirstRecordId(FindTableDefinition(table)->FirstRecordId);
      EXPECT_EQ(a->Create(0), 0) << a->ErrorText().toStdString();
      EXPECT_EQ(a->Open(), 0);
    }
    return a;
  }
  // Returns the engine's status, so a test can expect a duplicate as well as success. An empty
  // offer leaves ANGEBOTSNR as ClearBuffer left it, which is how a head without an offer number is
  // made.
  int InsertHead(const QString& key, const QString& offer) {
    Head->ClearBuffer();
    Head->SetFieldValue(QStringLiteral("KENNZ"), QStringLiteral("A"));
    Head->SetFieldValue(QStringLiteral("KEY"), key);
    if (!offer.isEmpty()) Head->SetFieldValue(QStringLiteral("ANGEBOTSNR"), offer);
    return Head->Insert();
  }
  // Inserts one element under project 1001 and returns the status. With the project fixed, a clash
  // between two calls comes from the arguments alone.
  int InsertElement(const char* kz, const QString& lot, const QString& title, const QString& posnr, int art,
                    int selbst = 0) {
    Pos->ClearBuffer();
    Pos->SetFieldValue(QStringLiteral("KZ"), QString::fromLatin1(kz));
    Pos->SetFieldValue(QStringLiteral("KOMMNR"), QStringLiteral("1001"));
    Pos->SetFieldValue(QStringLiteral("LOSNR"), lot);
    Pos->SetFieldValue(QStringLiteral("TITELNR"), title);
    Pos->SetFieldValue(QStringLiteral("POSNR"), posnr);
    Pos->SetFieldValue(QStringLiteral("ART"), QString::number(art));
    Pos->SetFieldValue(QStringLiteral("SELBST"), QString::number(selbst));
    return Pos->Insert();
  }

  QTemporaryDir Dir;
  // Declared after Dir and therefore destroyed before it, so the controls are gone when the
  // temporary directory is removed.
  std::unique_ptr<TVAccess> Head, Pos, Txt;
};

TEST_F(DocumentKeys, HeadNumbersAreUniqueWhereTheyAreGiven) {
  EXPECT_EQ(Head->Keys().size(), 8u);
  EXPECT_EQ(InsertHead(QStringLiteral("1001"), QString()), 0);
  EXPECT_EQ(InsertHead(QStringLiteral("1002"), QString()), 0);  // neither has an offer number
  EXPECT_EQ(InsertHead(QStringLiteral("1003"), QStringLiteral("A-1003")), 0);
  // KEY 1004 is new, so the clash can come from the repeated offer number alone.
  EXPECT_EQ(InsertHead(QStringLiteral("1004"), QStringLiteral("A-1003")), B_DUPLICATE_KEY_VALUE);
  // Here the offer number is blank and KEY repeats, which shows that KEY is unique in its own
  // right.
  EXPECT_EQ(InsertHead(QStringLiteral("1001"), QString()), B_DUPLICATE_KEY_VALUE);
  Head->ClearBuffer();
  Head->SetFieldValue(QStringLiteral("KENNZ"), QStringLiteral("R"));  // another kind, the same project
  Head->SetFieldValue(QStringLiteral("KEY"), QStringLiteral("1001"));
  EXPECT_EQ(Head->Insert(), B_DUPLICATE_KEY_VALUE);
}

TEST_F(DocumentKeys, ElementKeysAndPositions) {
  EXPECT_EQ(Pos->Keys().size(), 7u);
  // Elements being inserted (SELBST 0) stay out of the unique key of their own position.
  ASSERT_EQ(InsertElement("V", QString(), QString(), QStringLiteral("A"), 0), 0);
  EXPECT_GE(uint32_t(Pos->Position()), 1000000u);  // the first position of a new chain file
  // SELBST is 0 here too. If zeros entered that unique key, this second insert would be refused.
  ASSERT_EQ(InsertElement("V", QString(), QString(), QStringLiteral("B"), 0), 0);
  EXPECT_EQ(InsertElement("X", QString(), QString(), QStringLiteral("C"), 0, 77), 0);
  // POSNR differs from the element before, so the refusal must come from the repeated SELBST 77.
  EXPECT_EQ(InsertElement("X", QString(), QString(), QStringLiteral("D"), 0, 77), B_DUPLICATE_KEY_VALUE);
  // One position number once per kind and ART; raised by 99 it is set aside.
  EXPECT_EQ(InsertElement("P", QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("5"), 0), 0);
  // Identical down to ART 0, hence refused. The next two inserts differ from it in ART alone and
  // are accepted.
  EXPECT_EQ(InsertElement("P", QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("5"), 0), B_DUPLICATE_KEY_VALUE);
  EXPECT_EQ(InsertElement("P", QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("5"), 99), 0);
  EXPECT_EQ(InsertElement("P", QStringLiteral("01"), QStringLiteral("1"), QStringLiteral("5"), 227), 0);  // 99 + 128
  // Three elements share lot, title and number 5 and differ in ART, so ART has to be part of the
  // lookup. The value 227 also shows that the byte is unsigned; read as signed it would be -29.
  Pos->SetIndexNumber(0);
  Pos->ClearBuffer();
  Pos->SetFieldValue(QStringLiteral("KOMMNR"), QStringLiteral("1001"));
  Pos->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
  Pos->SetFieldValue(QStringLiteral("LOSNR"), QStringLiteral("01"));
  Pos->SetFieldValue(QStringLiteral("TITELNR"), QStringLiteral("1"));
  Pos->SetFieldValue(QStringLiteral("POSNR"), QStringLiteral("5"));
  Pos->SetFieldValue(QStringLiteral("ART"), QStringLiteral("227"));
  ASSERT_EQ(Pos->GetEqual(), 0);
  EXPECT_EQ(Pos->FieldValue(QStringLiteral("ART")), QStringLiteral("227"));
}

TEST_F(DocumentKeys, TheCommonHeadReadsTheSameThroughEveryView) {
  Pos->ClearBuffer();
  Pos->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("X"));
  Pos->SetFieldValue(QStringLiteral("KOMMNR"), QStringLiteral("1001"));
  Pos->SetFieldValue(QStringLiteral("POSNR"), QStringLiteral("1000001"));
  Pos->SetFieldValue(QStringLiteral("KENNUNG"), QStringLiteral("T"));
  Pos->SetFieldValue(QStringLiteral("NAECHST"), QStringLiteral("1000007"));
  EXPECT_TRUE(Pos->SetFieldValue(QStringLiteral("TDATUM"), QStringLiteral("16.12.2024")));
  ASSERT_EQ(Pos->Insert(), 0);
  // A record position belongs to the file, not to the view, so the one Pos reports after its
  // insert can be used by Txt for a direct read without any key.
  Txt->SetPosition(Pos->Position());
  ASSERT_EQ(Txt->GetDirect(), 0);
  for (const char* field : {"KZ", "KOMMNR", "POSNR", "KENNUNG", "NAECHST", "TDATUM", "ART"})
    EXPECT_EQ(Txt->FieldValue(QString::fromLatin1(field)), Pos->FieldValue(QString::fromLatin1(field))) << field;
  // Fixed texts are checked as well, because two views that agree could still both be wrong.
  EXPECT_EQ(Txt->FieldValue(QStringLiteral("TDATUM")), QStringLiteral("16.12.2024"));
  EXPECT_EQ(Txt->FieldValue(QStringLiteral("NAECHST")), QStringLiteral("1000007"));
}
