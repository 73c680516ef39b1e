// The record-access control over the engine and a dictionary: creating from the table
// definition, fields by name and number, keyed and direct reads, writes, locks between
// controls and processes, exclusive opens and the named buffer functions.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <sys/wait.h>
#include <unistd.h>

#include "DictionarySetup.h"
#include "VAccessFixture.h"
#include "btrapi.h"

namespace {

const QString kNr = QStringLiteral("Nr");
const QString kName = QStringLiteral("Name");

}  // namespace

using VAccessCreate = TVAccessFixture;

TEST_F(VAccessCreate, BuildsTheFileFromTheTableDefinition) {
  auto a = OpenControl();
  EXPECT_EQ(a->RecordLength(), 64);
  ASSERT_EQ(a->Keys().size(), 2u);
  ASSERT_EQ(a->Keys()[0].size(), 1u);
  // Key positions count from 1 while the table's offsets count from 0: Nr at offset 0 gives 1,
  // Name at offset 4 gives 5.
  EXPECT_EQ(a->Keys()[0][0].Position, 1);
  EXPECT_EQ(a->Keys()[0][0].Length, 4);
  EXPECT_EQ(a->Keys()[0][0].Type, 1);  // integer
  EXPECT_EQ(a->Keys()[1][0].Position, 5);
  EXPECT_EQ(a->Keys()[1][0].Length, 20);
  // Comparing with the whole mask demands all three bits (0x0400 + 0x0002 + 0x0001); a plain truth
  // test would pass with one of them. Other flag bits are left out of the comparison.
  EXPECT_EQ(a->Keys()[1][0].Flags & 0x0403, 0x0403);  // duplicates, modifiable, case-insensitive
  EXPECT_EQ(a->RecordCount(), 0);
}

TEST_F(VAccessCreate, NeverReplacesAnExistingFile) {
  auto a = OpenControl();
  ASSERT_EQ(InsertRecord(*a, 1, QStringLiteral("Bleibt")), 0);
  a->Close();
  // The second control is made with NewControl because OpenControl would skip Create on an
  // existing file. The count of 1 at the end shows that the refused Create left the record in
  // place.
  auto b = NewControl();
  EXPECT_EQ(b->Create(0), B_FILE_ALREADY_EXISTS);
  ASSERT_EQ(b->Open(), 0);
  EXPECT_EQ(b->RecordCount(), 1);
}

TEST_F(VAccessCreate, DictionaryProblemsAreNotMistakenForAMissingFile) {
  auto a = NewControl();
  a->SetTableName(QStringLiteral("NIX_Table"));
  // An unknown table and, further down, a missing dictionary directory both give 35, and the error
  // text names the table. Callers can thus tell these cases from B_FILE_NOT_FOUND, where creating
  // the file would help.
  EXPECT_EQ(a->Create(0), 35);
  EXPECT_EQ(a->Open(), 35);
  EXPECT_TRUE(a->ErrorText().contains(QStringLiteral("NIX_Table")));
  a->SetTableName(QStringLiteral("tst_table"));  // names are found without regard to case
  a->SetDdfPath(Dir() + QStringLiteral("nowhere/"));
  EXPECT_EQ(a->Open(), 35);
  // The failed calls, Create included, must leave no data file behind; otherwise the last Open
  // would not report it missing.
  EXPECT_FALSE(QFile::exists(DataFile()));
  a->SetDdfPath(Dir());
  EXPECT_EQ(a->Open(), B_FILE_NOT_FOUND);  // the dictionary is fine, the data file is missing
}

// A key marked "alternate" gets the program's collating sequence written into the new file:
// letters fold to capitals, umlauts sort above "Z".
TEST(VAccessCreateAlternate, KeysCompareThroughTheProgramSequence) {
  using namespace servalo::dictionary;
  // The definitions refer to one another by address, and a constexpr object can hold only
  // addresses of static storage, hence static inside the function. The record is 4 + 31 = 35 bytes
  // long.
  static constexpr TFieldDef fields[] = {{"Nr", dtInteger, 0, 4}, {"Name", dtLString, 4, 31}};
  static constexpr TSegmentDef key0[] = {{"Nr", 0}};
  static constexpr TSegmentDef key1[] = {{"Name", kfDuplicates | kfModifiable | kfAlternate | kfCaseInsensitive}};
  static constexpr TIndexDef indexes[] = {{0, "", key0}, {1, "", key1}};
  static constexpr TTableDef table{"ALT_Table", "ALT.DAT", 35, fields, indexes};
  static constexpr const TTableDef* tables[] = {&table};
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string error;
  ASSERT_TRUE(WriteDictionaryFiles(dir.path().toStdString(), tables, &error)) << error;
  TVAccess a;
  a.SetRefreshLocations(false);
  a.SetRequireOpen(true);
  a.SetDdfPath(dir.path() + QLatin1Char('/'));
  a.SetTableName(QStringLiteral("ALT_Table"));
  a.SetLocation(dir.path() + QStringLiteral("/ALT.DAT"));
  ASSERT_EQ(a.Create(0), 0) << a.ErrorText().toStdString();
  ASSERT_EQ(a.Open(), 0);
  ASSERT_EQ(a.Keys().size(), 2u);
  EXPECT_TRUE(a.Keys()[1][0].Flags & 0x0020);
  const QStringList names = {QStringLiteral("Zander"), QStringLiteral("Äpfel"), QStringLiteral("meyer"),
                             QStringLiteral("Müller"), QStringLiteral("Muhr")};
  // Numbers follow the order of the list, so Zander gets 1 and Müller 4; the lookup at the end
  // relies on this.
  for (int i = 0; i < names.size(); ++i) {
    a.ClearBuffer();
    a.SetFieldValue(kNr, QString::number(i + 1));
    a.SetFieldValue(kName, names[i]);
    ASSERT_EQ(a.Insert(), 0);
  }
  a.SetIndexNumber(1);
  QStringList order;
  // The loop ends on any status other than 0. A read error halfway would therefore show up as a
  // list that is too short.
  for (int s = a.GetFirst(0); s == 0; s = a.GetNext(0)) order << a.FieldValue(kName).trimmed();
  // Folded to capitals, E sorts before U, so meyer leads; by plain byte values the small m would
  // put it behind Zander. Muhr comes before Müller because U sorts below Ü, and Äpfel follows
  // Zander because Ä sorts above Z.
  EXPECT_EQ(order, (QStringList{QStringLiteral("meyer"), QStringLiteral("Muhr"), QStringLiteral("Müller"),
                                QStringLiteral("Zander"), QStringLiteral("Äpfel")}));
  a.ClearBuffer();
  // The search value is folded like the stored keys, so the capitals find Müller, the fourth
  // record.
  a.SetFieldValue(kName, QStringLiteral("MÜLLER"));
  EXPECT_EQ(a.GetEqual(0), 0);
  EXPECT_EQ(a.FieldValue(kNr), QStringLiteral("4"));
}

using VAccessFields = TVAccessFixture;

TEST_F(VAccessFields, ByNameWithoutCaseAndByNumber) {
  auto a = OpenControl();
  EXPECT_EQ(a->FieldCount(), 9);
  EXPECT_TRUE(a->SetFieldValue(QStringLiteral("nAME"), QStringLiteral("Müller")));
  // The fixed-length string reads back padded to its 20 characters: 6 letters and 14 blanks. That
  // is why other tests trim the name before comparing.
  EXPECT_EQ(a->FieldValue(kName), QStringLiteral("Müller") + QString(14, QLatin1Char(' ')));
  EXPECT_EQ(a->FieldValue(1), a->FieldValue(kName));
  // Field numbers count from 0, so 3 is Betrag, which the next line reads back by name.
  EXPECT_TRUE(a->SetFieldValue(3, QStringLiteral("12,5")));
  EXPECT_EQ(a->FieldValue(QStringLiteral("Betrag")), QStringLiteral("12,5"));
  // Name starts at offset 4, so byte 5 holds its second letter.
  EXPECT_EQ(a->Buffer()[5], 0x81);  // ü in the OEM code page
  // An unknown name is refused on writing and gives empty text on reading, as does a number past
  // the last field; neither is a fatal error.
  EXPECT_FALSE(a->SetFieldValue(QStringLiteral("Gibtsnicht"), QStringLiteral("1")));
  EXPECT_EQ(a->FieldValue(QStringLiteral("Gibtsnicht")), QString());
  EXPECT_EQ(a->FieldValue(99), QString());

  // Selecting by name sets the index, and the name then reads back in the dictionary's spelling,
  // not in the one asked for.
  a->SelectField(QStringLiteral("stadt"));
  EXPECT_EQ(a->FieldIndex(), 2);
  EXPECT_EQ(a->FieldName(), QStringLiteral("Stadt"));
  EXPECT_EQ(a->FieldSize(), 16);
  a->SetDdfFieldIndex(8);
  EXPECT_EQ(a->DdfFieldName(), QStringLiteral("Kurz"));
  EXPECT_EQ(a->DdfFieldCount(), 9);
}

// Looking a field up by name finds what a search of the names in turn finds: the first field
// whose name equals without regard to case, with blanks around the name ignored. Layouts with
// many fields (names sharing hash slots) and with a name outside ASCII.
TEST(VAccessFieldLookup, FindsTheFirstFieldOfTheNameAsASearchInTurnWould) {
  using namespace servalo::dictionary;
  // The 21 names are close to one another on purpose of the test: Konto begins KontoAlt, the
  // Telefon and Umsatz names differ in their last character, and two names are a single letter.
  // The last field ends at 138 + 2 = 140, the record length of the table.
  static constexpr TFieldDef many[] = {
      {"Nr", dtInteger, 0, 4},      {"Konto", dtString, 4, 10},  {"KontoAlt", dtString, 14, 10},
      {"Key", dtString, 24, 10},    {"Bezeichn", dtString, 34, 10}, {"Bez2", dtString, 44, 10},
      {"Strasse", dtString, 54, 10}, {"Ort", dtString, 64, 10},   {"PLZ", dtString, 74, 6},
      {"Telefon1", dtString, 80, 6}, {"Telefon2", dtString, 86, 6}, {"Telefon3", dtString, 92, 6},
      {"Fax", dtString, 98, 6},     {"Email", dtString, 104, 6},  {"Homepage", dtString, 110, 6},
      {"Umsatz1", dtString, 116, 6}, {"Umsatz2", dtString, 122, 6}, {"Umsatz3", dtString, 128, 6},
      {"a", dtString, 134, 2},      {"b", dtString, 136, 2},      {"A_B", dtString, 138, 2}};
  static constexpr TFieldDef wide[] = {{"Nr", dtInteger, 0, 4}, {"Größe", dtString, 4, 10}, {"Kunde", dtString, 14, 10}};
  static constexpr TSegmentDef key0[] = {{"Nr", 0}};
  static constexpr TIndexDef indexes[] = {{0, "", key0}};
  static constexpr TTableDef manyTable{"MANY_Table", "MANY.DAT", 140, many, indexes};
  static constexpr TTableDef wideTable{"WIDE_Table", "WIDE.DAT", 24, wide, indexes};
  static constexpr const TTableDef* tables[] = {&manyTable, &wideTable};
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  std::string error;
  ASSERT_TRUE(WriteDictionaryFiles(dir.path().toStdString(), tables, &error)) << error;
  for (const char* table : {"MANY_Table", "WIDE_Table"}) {
    SCOPED_TRACE(table);
    TVAccess a;
    a.SetRefreshLocations(false);
    a.SetRequireOpen(true);
    a.SetDdfPath(dir.path() + QLatin1Char('/'));
    a.SetTableName(QString::fromLatin1(table));
    // The first four letters of the table name give the data file, for example MANY_Table and
    // MANY.DAT, matching the definitions above.
    a.SetLocation(dir.path() + QLatin1Char('/') + QString::fromLatin1(table).left(4) + QStringLiteral(".DAT"));
    ASSERT_EQ(a.Create(0), 0) << a.ErrorText().toStdString();
    ASSERT_EQ(a.Open(), 0);
    // The plain search that serves as the yardstick: it trims the name asked for, returns the
    // first match, and gives -1 when there is none.
    auto inTurn = [&a](const QString& name) {
      for (int i = 0; i < a.FieldCount(); ++i)
        if (a.FieldAt(i)->Name.compare(name.trimmed(), Qt::CaseInsensitive) == 0) return i;
      return -1;
    };
    // Empty and blank names must match no field. Konto2 and AB are near misses of Konto and A_B,
    // which a lookup that trusted a hash or a prefix without comparing the full name could take
    // for a hit.
    QStringList names = {QString(), QStringLiteral(" "), QStringLiteral("Gibtsnicht"), QStringLiteral("Konto2"),
                         QStringLiteral("AB"), QStringLiteral("\u212Aunde"), QStringLiteral("GRÖSSE"),
                         QStringLiteral("größe")};
    for (int i = 0; i < a.FieldCount(); ++i) {
      const QString n = a.FieldAt(i)->Name;
      // The names of the layout are asked as they stand, in capitals, in small letters, and with
      // blanks in front and a tab behind, which trimmed() also removes.
      names << n << n.toUpper() << n.toLower() << QStringLiteral("  ") + n + QStringLiteral("\t");
    }
    for (const QString& n : names) {
      EXPECT_EQ(a.FieldNumber(n), inTurn(n)) << n.toStdString();
      // A name given as Latin-1 bytes (the literals the print steps ask) finds the same field.
      const QByteArray latin1 = n.toLatin1();
      // Characters outside Latin-1 are lost in toLatin1, so a name with the Kelvin sign does not
      // survive the round trip and cannot be asked through the Latin-1 overload.
      if (QString::fromLatin1(latin1) != n) continue;
      EXPECT_EQ(a.FieldNumber(QLatin1String(latin1)), inTurn(n)) << n.toStdString();
      EXPECT_EQ(a.FindField(QLatin1String(latin1)), a.FindField(n)) << n.toStdString();
    }
    if (QLatin1String(table) == QLatin1String("MANY_Table")) {
      EXPECT_EQ(a.FieldNumber(QStringLiteral("KONTOALT")), 2);
      EXPECT_EQ(a.FieldNumber(QStringLiteral("a_b")), 20);
    } else {
      EXPECT_EQ(a.FieldNumber(a.FieldAt(1)->Name.toUpper()), 1);
      EXPECT_EQ(a.FieldNumber(QStringLiteral("\u212Aunde")), 2);  // the Kelvin sign folds to k
    }
  }
  // One control asked by the same names again and again while it takes one layout after the
  // other: every answer is the current layout's own.
  TVAccess a;
  a.SetRefreshLocations(false);
  a.SetDdfPath(dir.path() + QLatin1Char('/'));
  // The answers differ between the layouts: Kunde is -1 in MANY_Table and 2 in WIDE_Table, KONTO
  // is 1 and then -1. An answer kept from the previous layout would be noticed.
  const QStringList asked = {QStringLiteral("Kunde"), QStringLiteral("KONTO"), QStringLiteral("Nr"),
                             QStringLiteral(" Ort"), QStringLiteral("Größe"), QStringLiteral("b")};
  for (const char* table : {"MANY_Table", "WIDE_Table", "MANY_Table"}) {
    SCOPED_TRACE(table);
    // The control is closed before it takes another table. The data files were created in the loop
    // above, so Open alone is enough here.
    if (a.IsOpen()) a.Close();
    a.SetTableName(QString::fromLatin1(table));
    a.SetLocation(dir.path() + QLatin1Char('/') + QString::fromLatin1(table).left(4) + QStringLiteral(".DAT"));
    ASSERT_EQ(a.Open(), 0);
    // The second pass asks with the same string objects again, so an answer remembered from the
    // first pass is checked as well.
    for (int pass = 0; pass < 2; ++pass)
      for (const QString& n : asked) {
        int expected = -1;
        for (int i = 0; i < a.FieldCount() && expected < 0; ++i)
          if (a.FieldAt(i)->Name.compare(n.trimmed(), Qt::CaseInsensitive) == 0) expected = i;
        EXPECT_EQ(a.FieldNumber(n), expected) << n.toStdString() << " pass " << pass;
        // The copy is another QString object that shares the same characters; the answer must not
        // depend on which object asks.
        EXPECT_EQ(a.FieldNumber(QString(n)), expected) << n.toStdString() << " (a copy) pass " << pass;
      }
  }
}

TEST_F(VAccessFields, PutOnlyChangesTheBufferAndEmptyTextClears) {
  auto a = OpenControl();
  ASSERT_EQ(InsertRecord(*a, 1, QStringLiteral("Alt")), 0);
  // This value goes into the buffer without an Update, so the read by number below has to bring
  // back the stored "Alt".
  a->SetFieldValue(kName, QStringLiteral("Neu"));
  a->SetFieldValue(kNr, QStringLiteral("1"));
  ASSERT_EQ(a->GetEqual(0), 0);
  EXPECT_EQ(a->FieldValue(kName).trimmed(), QStringLiteral("Alt"));
  a->SetFieldValue(kName, QString());
  // The field is set to True first, so that the False at the end can come only from clearing it.
  // Cleared text becomes 20 blanks.
  a->SetFieldValue(QStringLiteral("Aktiv"), QStringLiteral("True"));
  a->SetFieldValue(QStringLiteral("Aktiv"), QString());
  EXPECT_EQ(a->FieldValue(kName), QString(20, QLatin1Char(' ')));
  EXPECT_EQ(a->FieldValue(QStringLiteral("Aktiv")), QStringLiteral("False"));
}

TEST_F(VAccessFields, FormattedValues) {
  auto a = OpenControl();
  a->SetFieldValue(QStringLiteral("Betrag"), QStringLiteral("1,95583"));
  a->SetFieldValue(QStringLiteral("Menge"), QStringLiteral("3,5"));
  // The format is written with a point for the decimals, while the result carries a comma: 1,95583
  // under "0.000" is rounded to 1,956.
  EXPECT_EQ(a->FormattedValue(QStringLiteral("betrag"), QStringLiteral("0.000")), QStringLiteral("1,956"));
  EXPECT_EQ(a->FormattedValue(QStringLiteral("Menge"), QStringLiteral("#,##0.00")), QStringLiteral("3,50"));
  // Nr was not set in this test; its zero is still written out with the three decimals of the
  // format, unlike an empty text field.
  EXPECT_EQ(a->FormattedValue(QStringLiteral("Nr"), QStringLiteral("0.000")), QStringLiteral("0,000"));
  // A text field gives its text, or the format as the default when it is empty.
  EXPECT_EQ(a->FormattedValue(kName, QStringLiteral("-")), QStringLiteral("-"));
  a->SetFieldValue(kName, QStringLiteral("X"));
  EXPECT_EQ(a->FormattedValue(kName, QStringLiteral("-")), QStringLiteral("X"));
}

// Gives its tests three records whose order depends on the key: by number Meier, Adam, Zander, by
// name Adam, Meier, Zander. A read that runs on the wrong key therefore returns a different
// record.
class VAccessRecords : public TVAccessFixture {
 protected:
  void SetUp() override {
    TVAccessFixture::SetUp();
    A = OpenControl();
    ASSERT_EQ(InsertRecord(*A, 10, QStringLiteral("Meier")), 0);
    ASSERT_EQ(InsertRecord(*A, 20, QStringLiteral("Adam")), 0);
    ASSERT_EQ(InsertRecord(*A, 30, QStringLiteral("Zander")), 0);
  }
  QString Name() const { return A->FieldValue(kName).trimmed(); }
  // A member of the derived class is destroyed before those of the base, so the control is gone
  // before FDir removes the directory.
  std::unique_ptr<TVAccess> A;
};

TEST_F(VAccessRecords, KeyedGetsOnTheCurrentKey) {
  A->ClearBuffer();
  // The keyed reads take their search value from the record buffer, so the key field is filled
  // before the call.
  A->SetFieldValue(kNr, QStringLiteral("20"));
  ASSERT_EQ(A->GetEqual(0), 0);
  EXPECT_EQ(Name(), QStringLiteral("Adam"));
  EXPECT_EQ(A->GetNext(0), 0);
  EXPECT_EQ(Name(), QStringLiteral("Zander"));
  EXPECT_EQ(A->GetNext(0), B_END_OF_FILE);
  EXPECT_EQ(Name(), QStringLiteral("Zander"));  // a failed read leaves the buffer
  EXPECT_EQ(A->Status(), B_END_OF_FILE);

  // No record has 15 or 25: the first search moves up to 20, the second one down to 20.
  A->SetFieldValue(kNr, QStringLiteral("15"));
  EXPECT_EQ(A->GetGreaterOrEqual(0), 0);
  EXPECT_EQ(A->FieldValue(kNr), QStringLiteral("20"));
  A->SetFieldValue(kNr, QStringLiteral("25"));
  EXPECT_EQ(A->GetLessOrEqual(0), 0);
  EXPECT_EQ(A->FieldValue(kNr), QStringLiteral("20"));
  A->SetFieldValue(kNr, QStringLiteral("99"));
  EXPECT_EQ(A->GetEqual(0), B_KEY_VALUE_NOT_FOUND);
  // The number asked for is still in the buffer, as the failed read did not overwrite it.
  EXPECT_EQ(A->FieldValue(kNr), QStringLiteral("99"));

  A->SetIndexNumber(1);
  EXPECT_EQ(A->GetFirst(0), 0);
  EXPECT_EQ(Name(), QStringLiteral("Adam"));
  EXPECT_EQ(A->GetLast(0), 0);
  EXPECT_EQ(Name(), QStringLiteral("Zander"));
  // On key 0 the record before Zander would be Adam (20); Meier shows that the step follows key 1.
  EXPECT_EQ(A->GetPrevious(0), 0);
  EXPECT_EQ(Name(), QStringLiteral("Meier"));
  A->ClearBuffer();
  A->SetFieldValue(kName, QStringLiteral("MEIER"));  // the key ignores case
  EXPECT_EQ(A->GetEqual(0), 0);
  EXPECT_EQ(A->FieldValue(kNr), QStringLiteral("10"));
}

TEST_F(VAccessRecords, PagesReadOnAsSingleReadsWould) {
  // On key 1 (the name): Adam, Meier, Zander.
  A->SetIndexNumber(1);
  ASSERT_EQ(A->GetFirst(0), 0);
  std::vector<TVAccess::TPageRecord> page;
  // Reading starts behind the current record: from Adam, a page of one holds Meier.
  EXPECT_EQ(A->ReadPage(true, 1, page), 0);
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(Name(), QStringLiteral("Meier"));  // the control stands on the last record read
  const int32_t meier = A->Position();
  EXPECT_EQ(page[0].Position, meier);
  // Past the end: what there is, and 9.
  EXPECT_EQ(A->ReadPage(true, 5, page), B_END_OF_FILE);
  // The page holds the records of the latest call alone. If Meier from the first call had stayed
  // in it, the size would be 2.
  ASSERT_EQ(page.size(), 1u);
  EXPECT_EQ(Name(), QStringLiteral("Zander"));
  EXPECT_EQ(A->GetNext(0), B_END_OF_FILE);
  // Backward from the end; a record of the page shows without moving the file.
  EXPECT_EQ(A->ReadPage(false, 5, page), B_END_OF_FILE);
  // Going back from Zander gives Meier and then Adam, in the order read. Five were asked for and
  // two found, hence the end-of-file status together with a filled page.
  ASSERT_EQ(page.size(), 2u);
  EXPECT_EQ(page[0].Position, meier);
  A->ShowPageRecord(page[0]);
  EXPECT_EQ(Name(), QStringLiteral("Meier"));
  // Had ShowPageRecord moved the file to Meier, this step would give Zander.
  EXPECT_EQ(A->GetNext(0), 0);  // the file stands on Adam, the last one read
  EXPECT_EQ(Name(), QStringLiteral("Meier"));
}

TEST_F(VAccessRecords, OperationCodesRunThroughOneEntry) {
  EXPECT_EQ(A->BtrOperation(B_GET_FIRST), 0);
  EXPECT_EQ(A->FieldValue(kNr), QStringLiteral("10"));
  EXPECT_EQ(A->BtrOperation(B_GET_LAST), 0);
  EXPECT_EQ(A->FieldValue(kNr), QStringLiteral("30"));
  EXPECT_EQ(A->BtrOperation(B_GET_PREVIOUS), 0);
  EXPECT_EQ(A->FieldValue(kNr), QStringLiteral("20"));
  // The update applies to record 20, on which the previous read left the control. No record has
  // 11, so the search for greater or equal then finds 20 again under its new name.
  A->SetFieldValue(kName, QStringLiteral("Adam II"));
  EXPECT_EQ(A->BtrOperation(B_UPDATE), 0);
  A->SetFieldValue(kNr, QStringLiteral("11"));
  EXPECT_EQ(A->BtrOperation(B_GET_GE), 0);
  EXPECT_EQ(Name(), QStringLiteral("Adam II"));
  // Delete also works on the record last read, leaving 10 and 30.
  EXPECT_EQ(A->BtrOperation(B_DELETE), 0);
  EXPECT_EQ(A->RecordCount(), 2);
  EXPECT_EQ(A->BtrOperation(99), B_INVALID_OPERATION);
}

TEST_F(VAccessRecords, PositionsAndDirectReads) {
  A->SetFieldValue(kNr, QStringLiteral("20"));
  ASSERT_EQ(A->GetEqual(0), 0);
  const int32_t adam = A->Position();
  EXPECT_NE(adam, 0);
  ASSERT_EQ(A->GetFirst(0), 0);
  EXPECT_NE(A->Position(), adam);
  A->ClearBuffer();
  // Position 0 stands for no current record, which is why a real record's position is checked to
  // be other than 0 above.
  EXPECT_EQ(A->Position(), 0);
  // SetPosition only names the record; the read happens in GetDirect.
  A->SetPosition(adam);
  ASSERT_EQ(A->GetDirect(0), 0);
  EXPECT_EQ(Name(), QStringLiteral("Adam"));
  EXPECT_EQ(A->GetNext(0), 0);  // the direct read set the position in the current key
  EXPECT_EQ(A->FieldValue(kNr), QStringLiteral("30"));
  A->SetPosition(123456);
  // The test asks for a failure of any kind and does not fix the status for a position that holds
  // no record.
  EXPECT_NE(A->GetDirect(0), 0);

  EXPECT_EQ(A->RecordCount(), 3);
  ASSERT_EQ(A->GetFirst(0), 0);
  EXPECT_EQ(A->PercentPosition(), 0);
  ASSERT_EQ(A->GetLast(0), 0);
  // The scale runs from 0 on the first record to 10000 on the last, so 5000 lands on the middle
  // one of the three, number 20.
  EXPECT_EQ(A->PercentPosition(), 10000);
  ASSERT_EQ(A->SetPercentPosition(5000), 0);
  EXPECT_EQ(A->FieldValue(kNr), QStringLiteral("20"));
}

TEST_F(VAccessRecords, InsertUpdateDeleteStatuses) {
  // Key 0 on Nr allows no duplicates and 20 is already there, so the insert is refused.
  EXPECT_EQ(InsertRecord(*A, 20, QStringLiteral("Doppelt")), B_DUPLICATE_KEY_VALUE);
  EXPECT_EQ(A->Status(), B_DUPLICATE_KEY_VALUE);
  ASSERT_EQ(InsertRecord(*A, 40, QStringLiteral("Neu")), 0);
  EXPECT_NE(A->Position(), 0);  // the new record is the current one
  A->SetFieldValue(QStringLiteral("Datum"), QStringLiteral("24.12.2024"));
  // No read is needed between Insert and Update, because the insert made the new record the
  // current one.
  ASSERT_EQ(A->Update(), 0);
  // Without clearing, the date compared below could be the one left in the buffer instead of the
  // one read from the file.
  A->ClearBuffer();
  A->SetFieldValue(kNr, QStringLiteral("40"));
  ASSERT_EQ(A->GetEqual(0), 0);
  EXPECT_EQ(A->FieldValue(QStringLiteral("Datum")), QStringLiteral("24.12.2024"));
  ASSERT_EQ(A->Delete(), 0);
  EXPECT_EQ(A->GetEqual(0), B_KEY_VALUE_NOT_FOUND);
}

TEST_F(VAccessRecords, RepositionIsSignalledForReadsAndClears) {
  int count = 0;
  QObject::connect(A.get(), &TVAccess::OnReposition, [&] { ++count; });
  A->GetFirst(0);
  A->GetNext(0);
  A->ClearBuffer();
  A->SetFieldValue(kNr, QStringLiteral("77"));
  A->GetEqual(0);  // not found: no change of record
  // The three signals come from GetFirst, GetNext and ClearBuffer; setting a field value adds
  // none.
  EXPECT_EQ(count, 3);
}

TEST_F(VAccessRecords, NoWaitLockGives84ToASecondControl) {
  // The file already exists from SetUp, so OpenControl just opens it a second time.
  auto b = OpenControl();
  A->SetFieldValue(kNr, QStringLiteral("20"));
  // The 200 asks for a record lock without waiting, so a conflict comes back as a status at once;
  // 0 reads without a lock.
  ASSERT_EQ(A->GetEqual(200), 0);
  b->SetFieldValue(kNr, QStringLiteral("20"));
  EXPECT_EQ(b->GetEqual(200), B_RECORD_IN_USE);
  EXPECT_EQ(b->Status(), B_RECORD_IN_USE);
  EXPECT_EQ(b->GetEqual(0), 0);  // reading without a lock still works
  b->SetFieldValue(kName, QStringLiteral("Fremd"));
  // b read the record without a lock, yet its write is refused as long as A holds one.
  EXPECT_EQ(b->Update(), B_RECORD_IN_USE);
  ASSERT_EQ(A->Unlock(0), 0);
  // With A's lock released, the same request that failed before now succeeds.
  EXPECT_EQ(b->GetEqual(200), 0);
}

TEST_F(VAccessRecords, NoWaitLockGives84ToASecondProcess) {
  A->SetFieldValue(kNr, QStringLiteral("20"));
  ASSERT_EQ(A->GetEqual(200), 0);
  int toParent[2];
  ASSERT_EQ(pipe(toParent), 0);
  // The path is fetched before the fork, so the child needs nothing from the fixture and builds
  // its own control.
  const QString dir = Dir();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The child opens the file itself, asks for the same record with and without lock.
    TVAccess c;
    c.SetRefreshLocations(false);
    c.SetDdfPath(dir);
    c.SetTableName(QStringLiteral("TST_Table"));
    c.SetLocation(dir + QStringLiteral("TEST.DAT"));
    // The first slot carries the open status if Open fails, and the second then stays -1, so the
    // parent sees a failure in either case.
    int result[2] = {c.Open(), -1};
    if (result[0] == 0) {
      c.SetFieldValue(QStringLiteral("Nr"), QStringLiteral("20"));
      result[0] = c.GetEqual(200);
      result[1] = c.GetEqual(0);
    }
    (void)!write(toParent[1], result, sizeof result);
    // _exit leaves without unwinding into the test framework. Otherwise the child would tear down
    // its copy of the fixture and remove the directory the parent is still using.
    _exit(0);
  }
  // The parent must close its own writing end, or the read below would block forever if the child
  // ended without writing.
  close(toParent[1]);
  int result[2] = {-1, -1};
  ASSERT_EQ(read(toParent[0], result, sizeof result), ssize_t(sizeof result));
  close(toParent[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  EXPECT_EQ(result[0], B_RECORD_IN_USE);
  EXPECT_EQ(result[1], 0);
}

TEST_F(TVAccessFixture, ExclusiveOpenGives88BothWays) {
  auto a = OpenControl();
  // NewControl is used because OpenControl expects Open to succeed, and here the refusal is what
  // is tested.
  auto b = NewControl();
  b->SetOpenMode(omExclusive);
  EXPECT_EQ(b->Open(), B_INCOMPATIBLE_MODE);
  EXPECT_EQ(b->Status(), B_INCOMPATIBLE_MODE);
  EXPECT_FALSE(b->IsOpen());
  a->Close();
  ASSERT_EQ(b->Open(), 0);
  auto c = NewControl();
  // The other direction: b now holds the file exclusively, so an ordinary open is refused until b
  // closes.
  EXPECT_EQ(c->Open(), B_INCOMPATIBLE_MODE);
  b->Close();
  EXPECT_EQ(c->Open(), 0);
}

TEST_F(TVAccessFixture, NamedBufferFunctions) {
  auto a = OpenControl(QStringLiteral("FKT_Erf"));
  // Copies 5 bytes to offset 4, the start of Name. The control is found by its object name without
  // regard to case.
  EXPECT_TRUE(VariableToBuffer(QStringLiteral("fkt_erf"), "Hallo", 5, 4));
  EXPECT_EQ(a->FieldValue(kName).trimmed(), QStringLiteral("Hallo"));
  a->SetFieldValue(kNr, QStringLiteral("258"));
  uint8_t nr[4] = {};
  ASSERT_TRUE(BufferToVariable(QStringLiteral("FKT_ERF"), nr, 4, 0));
  // 258 is 1 * 256 + 2 and the integer is stored with its low byte first, so the bytes are 2 and
  // 1.
  EXPECT_EQ(nr[0], 2);
  EXPECT_EQ(nr[1], 1);

  char mem[8];
  // 60 + 8 = 68 exceeds the 64 bytes of the record. The following calls are refused for a negative
  // offset and for an unknown control name.
  EXPECT_FALSE(BufferToVariable(QStringLiteral("FKT_Erf"), mem, 8, 60));  // past the record
  EXPECT_FALSE(VariableToBuffer(QStringLiteral("FKT_Erf"), mem, 4, -1));
  EXPECT_FALSE(BufferToVariable(QStringLiteral("Unbekannt"), mem, 4, 0));
  // A control of this name is open, yet a name of 51 characters is refused.
  auto longName = OpenControl(QString(51, QLatin1Char('X')));
  EXPECT_FALSE(BufferToVariable(QString(51, QLatin1Char('X')), mem, 4, 0));

  {
    auto newer = OpenControl(QStringLiteral("FKT_Erf"));  // the most recent control of a name
    newer->SetFieldValue(kNr, QStringLiteral("7"));
    ASSERT_TRUE(BufferToVariable(QStringLiteral("FKT_Erf"), nr, 4, 0));
    EXPECT_EQ(nr[0], 7);
  }
  ASSERT_TRUE(BufferToVariable(QStringLiteral("FKT_Erf"), nr, 4, 0));  // the older again
  // When the newer control is destroyed the name leads back to the older one, whose buffer still
  // holds 258 with its low byte 2.
  EXPECT_EQ(nr[0], 2);
}

TEST_F(VAccessRecords, AControlOfItsOwnClientKeepsApartFromTheDefaultClientsTransaction) {
  // The id is 12 + 2 + 2 = 16 bytes. The last part is given with its length because a zero byte
  // would otherwise end the string.
  const QByteArray id = QByteArray(12, '\0') + QByteArray("TS") + QByteArray("\x07\x00", 2);
  auto b = NewControl();
  // The id is set before Open, so that the file is opened under this client.
  b->SetClientId(id);
  ASSERT_EQ(b->Open(), 0);
  EXPECT_EQ(b->ClientId(), id);
  EXPECT_TRUE(A->ClientId().isEmpty());
  // Transactions belong to a client and not to an open file, so these calls use a block of their
  // own instead of a control's.
  uint8_t pb[BTR_POS_BLOCK_SIZE] = {};
  uint8_t key[256] = {};
  uint16_t len = 0;
  auto idBytes = [&] { return const_cast<char*>(id.constData()); };

  // The default client writes inside its transaction.
  ASSERT_EQ(BTRCALL(B_BEGIN_TRAN, pb, nullptr, &len, key, 255, 0), 0);
  A->SetFieldValue(kNr, QStringLiteral("10"));
  ASSERT_EQ(A->GetEqual(), 0);
  A->SetFieldValue(kName, QStringLiteral("Neu"));
  ASSERT_EQ(A->Update(), 0);

  // The own client begins a transaction of its own (not "already active") and its write is
  // refused at once instead of joining or waiting for the other one.
  ASSERT_EQ(BTRCALLID(B_BEGIN_TRAN, pb, nullptr, &len, key, 255, 0, idBytes()), 0);
  b->SetFieldValue(kNr, QStringLiteral("20"));
  ASSERT_EQ(b->GetEqual(), 0);
  b->SetFieldValue(kName, QStringLiteral("Fremd"));
  // b writes record 20 while A changed record 10, so the conflict is over the file and not over a
  // single record.
  EXPECT_EQ(b->Update(), B_FILE_IN_USE);
  EXPECT_EQ(BTRCALLID(B_ABORT_TRAN, pb, nullptr, &len, key, 255, 0, idBytes()), 0);

  // Aborting the default client's transaction takes back its write only.
  ASSERT_EQ(BTRCALL(B_ABORT_TRAN, pb, nullptr, &len, key, 255, 0), 0);
  A->SetFieldValue(kNr, QStringLiteral("10"));
  ASSERT_EQ(A->GetEqual(), 0);
  EXPECT_EQ(A->FieldValue(kName).trimmed(), QStringLiteral("Meier"));
  // b's buffer still holds number 20. Reading again brings back the stored record, and with both
  // transactions ended the write refused before goes through.
  ASSERT_EQ(b->GetEqual(), 0);
  b->SetFieldValue(kName, QStringLiteral("Fremd"));
  EXPECT_EQ(b->Update(), 0);
}
