// The address layouts: byte for byte against the record layouts, the three views of one file,
// and their keys through the engine (null-any-segment ILN, the extension rows' unique key, the
// collating order of search terms).

#include <gtest/gtest.h>

#include <QStringList>
#include <QTemporaryDir>

#include <memory>

#include "DictionarySetup.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "btrapi.h"

using namespace servalo::dictionary;

namespace {

// The first three names are views of one file, so their layouts describe the same bytes in
// different ways.
const char* const kAddressNames[] = {"DEB_Table", "KRE_Table", "PER_Table", "ADR_Table", "ADD_Table", "DAZ_Table"};

}  // namespace

// Stricter than ValidateTableDef, which accepts unclaimed bytes: here the fields must be listed in
// offset order and fill the record completely.
TEST(AddressTables, LayoutsCoverTheirRecordsWithoutGaps) {
  for (const char* name : kAddressNames) {
    const TTableDef* t = FindTableDefinition(name);
    // An ASSERT leaves the test at once, so the dereferences below are not reached with a null
    // pointer.
    ASSERT_NE(t, nullptr) << name;
    EXPECT_TRUE(ValidateTableDef(*t).empty()) << name;
    EXPECT_EQ(t->CodePage, TTextCodePage::Oem) << name;
    int end = 0;
    for (const TFieldDef& f : t->Fields) {
      // Each field must start where the one before it ended: KZ of DEB_Table at 741 with size 1
      // requires the next field at 742.
      EXPECT_EQ(f.Offset, end) << name << "." << f.Name;
      end = f.Offset + f.Size;
    }
    EXPECT_EQ(end, t->RecordLength) << name;
  }
  // The check above would not notice two neighbours swapped or a wrong type of the right size, so
  // single fields are pinned here. Several rows show the views differing at one place: byte 696 is
  // an integer in DEB_Table and text in KRE_Table.
  struct {
    const char* Table;
    const char* Field;
    uint8_t Type;
    int Offset, Size;
  } spots[] = {
      {"DEB_Table", "KZ", dtString, 741, 1},        {"DEB_Table", "Umsatz", dtReal6, 746, 6},
      {"DEB_Table", "IBAN", dtString, 1406, 34},    {"KRE_Table", "IBAN", dtString, 1134, 34},
      {"PER_Table", "IBAN", dtString, 1044, 34},    {"KRE_Table", "UnsKuNr", dtLString, 752, 16},
      {"PER_Table", "E-Mail", dtString, 973, 50},   {"ADR_Table", "Index", dtInteger, 926, 4},
      {"ADD_Table", "Passwort", dtString, 831, 20}, {"DAZ_Table", "Passwort", dtString, 831, 20},
      {"DEB_Table", "Konto", dtLString, 0, 11},     {"DEB_Table", "BIC", dtString, 713, 11},
      {"KRE_Table", "FilerT1", dtString, 713, 28},  {"PER_Table", "FilerT1", dtString, 713, 28},
      {"KRE_Table", "Pers_anrede", dtString, 696, 1}, {"DEB_Table", "Pers_Anrede", dtInteger, 696, 1},
      {"PER_Table", "Delmerk3", dtLogical, 443, 1}, {"KRE_Table", "Apperat2", dtLString, 664, 5},
      {"KRE_Table", "KerumsvJM7", dtReal6, 1024, 6}, {"DEB_Table", "UmSatzVjMo12", dtReal6, 896, 6},
      {"DEB_Table", "Interner_Hinweis", dtLString, 1161, 31}, {"PER_Table", "StdLohn", dtReal6, 944, 6},
  };
  for (const auto& s : spots) {
    const TFieldDef* f = FindField(*FindTableDefinition(s.Table), s.Field);
    ASSERT_NE(f, nullptr) << s.Table << "." << s.Field;
    EXPECT_EQ(f->DataType, s.Type) << s.Field;
    EXPECT_EQ(f->Offset, s.Offset) << s.Field;
    EXPECT_EQ(f->Size, s.Size) << s.Field;
  }
  // At 713, where DEB_Table has its BIC, KRE_Table has the filler FilerT1.
  EXPECT_EQ(FindField(*FindTableDefinition("KRE_Table"), "BIC")->Offset, 1123);  // its own, in the supplier part
  EXPECT_EQ(FindTableDefinition("DEB_Table")->Indexes.size(), 7u);
  EXPECT_EQ(FindTableDefinition("KRE_Table")->Indexes.size(), 5u);
  EXPECT_EQ(FindTableDefinition("PER_Table")->Indexes.size(), 5u);
  EXPECT_EQ(FindTableDefinition("KRE_Table")->Location, "KZ_ADR_1.DAT");
  EXPECT_EQ(FindTableDefinition("ADR_Table")->Location, "KZ_ADL_1.DAT");
  EXPECT_EQ(FindTableDefinition("DAZ_Table")->Location, "KZ_ADD_1.DAT");
}

// Each test gets a fixture of its own and with it an empty directory, so no records carry over
// from one test to the next.
class AddressKeys : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    std::string error;
    // A fatal failure in SetUp keeps the test body from running, so the bodies can use the
    // accessors without checking them.
    ASSERT_TRUE(WriteDictionaryFiles(Dir.path().toStdString(), AddressTables(), &error)) << error;
    // The order matters: the first view opened creates the shared file, and the ILN test expects
    // the seven keys of DEB_Table. Kre then opens the file that is already there.
    Deb = Open("DEB_Table", "KZ_ADR_1.DAT");
    Kre = Open("KRE_Table", "KZ_ADR_1.DAT");
    Adl = Open("ADR_Table", "KZ_ADL_1.DAT");
  }
  std::unique_ptr<TVAccess> Open(const char* table, const char* file) {
    auto a = std::make_unique<TVAccess>();
    a->SetRefreshLocations(false);
    a->SetRequireOpen(true);
    a->SetDdfPath(Dir.path() + QLatin1Char('/'));
    a->SetTableName(QString::fromLatin1(table));
    a->SetLocation(Dir.path() + QLatin1Char('/') + QString::fromLatin1(file));
    if (a->Open() == B_FILE_NOT_FOUND) {
      // The page must hold a whole record. IBAN of DEB_Table alone ends at 1406 + 34 = 1440, too
      // much for a page of 1024 bytes.
      a->SetPageSize(1536);
      // EXPECT and not ASSERT, because ASSERT returns without a value and works only in void
      // functions.
      EXPECT_EQ(a->Create(0), 0) << a->ErrorText().toStdString();
      EXPECT_EQ(a->Open(), 0);
    }
    return a;
  }
  // Returns the engine's status, so that a test can expect a refusal as well as success. The
  // keyField parameter is there because the tests address the search term as "Key" in DEB_Table
  // and as "key" in KRE_Table.
  static int Insert(TVAccess& a, const char* kind, const QString& konto, const QString& key,
                    const QString& iln = QString(), const char* keyField = "Key") {
    // Without this, values of the record handled before, such as its ILN, would go into the new
    // one.
    a.ClearBuffer();
    a.SetFieldValue(QStringLiteral("KZ"), QString::fromLatin1(kind));
    a.SetFieldValue(QStringLiteral("Konto"), konto);
    a.SetFieldValue(QString::fromLatin1(keyField), key);
    a.SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
    if (!iln.isEmpty()) a.SetFieldValue(QStringLiteral("ILN_Nr"), iln);
    return a.Insert();
  }

  // Declared before the accessors, so it is destroyed after them and the directory is removed
  // last.
  QTemporaryDir Dir;
  std::unique_ptr<TVAccess> Deb, Kre, Adl;
};

TEST_F(AddressKeys, IlnIsUniqueOnlyWhereItIsGiven) {
  EXPECT_EQ(Deb->Keys().size(), 7u);
  EXPECT_EQ(Insert(*Deb, "D", QStringLiteral("10001"), QStringLiteral("A")), 0);
  EXPECT_EQ(Insert(*Deb, "D", QStringLiteral("10002"), QStringLiteral("B")), 0);  // both without ILN
  EXPECT_EQ(Insert(*Deb, "D", QStringLiteral("10003"), QStringLiteral("C"), QStringLiteral("4012345000009")), 0);
  // The same ILN under the same kind is refused, though account and search term are new.
  EXPECT_EQ(Insert(*Deb, "D", QStringLiteral("10004"), QStringLiteral("D"), QStringLiteral("4012345000009")),
            B_DUPLICATE_KEY_VALUE);
  EXPECT_EQ(Insert(*Kre, "K", QStringLiteral("70001"), QStringLiteral("E"), QStringLiteral("4012345000009"), "key"),
            0);  // the kind leads the key
  EXPECT_EQ(Insert(*Deb, "D", QStringLiteral("10001"), QStringLiteral("F")), B_DUPLICATE_KEY_VALUE);  // key 0
  // Account 10001 is taken under kind D but free under K, so the kind is part of key 0 as well.
  EXPECT_EQ(Insert(*Kre, "K", QStringLiteral("10001"), QStringLiteral("G"), QString(), "key"), 0);
}

TEST_F(AddressKeys, SearchTermsFollowTheCollatingSequence) {
  const QStringList names = {QStringLiteral("Zander"), QStringLiteral("Äpfel"), QStringLiteral("meyer"),
                             QStringLiteral("Müller"), QStringLiteral("Muhr")};
  // Accounts are numbered by position in the list: "Müller" at index 3 becomes 10004, which the
  // lookup below relies on.
  for (int i = 0; i < names.size(); ++i) ASSERT_EQ(Insert(*Deb, "D", QString::number(10001 + i), names[i]), 0);
  // This row lies in the same file and would come first by search term alone; it must not turn up
  // among the D rows.
  ASSERT_EQ(Insert(*Kre, "K", QStringLiteral("70001"), QStringLiteral("Aal"), QString(), "key"), 0);
  Deb->SetIndexNumber(1);
  QStringList order;
  // The kind leads this key, so the D rows stand together and the walk ends at the first row of
  // another kind.
  for (int s = Deb->GetFirst(0); s == 0 && Deb->FieldValue(QStringLiteral("KZ")) == QStringLiteral("D");
       s = Deb->GetNext(0))
    order << Deb->FieldValue(QStringLiteral("Key")).trimmed();
  // "meyer" stands before "Muhr" because case does not count, and "Äpfel" comes last because Ä is
  // ranked behind Z and not with A.
  EXPECT_EQ(order, (QStringList{QStringLiteral("meyer"), QStringLiteral("Muhr"), QStringLiteral("Müller"),
                                QStringLiteral("Zander"), QStringLiteral("Äpfel")}));
  // One key value whatever the case, umlauts included.
  Deb->ClearBuffer();
  Deb->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
  Deb->SetFieldValue(QStringLiteral("Key"), QStringLiteral("MÜLLER"));
  ASSERT_EQ(Deb->GetEqual(0), 0);
  EXPECT_EQ(Deb->FieldValue(QStringLiteral("Konto")).trimmed(), QStringLiteral("10004"));
  // GetEqual has filled the buffer with the record it found, so the search values are set afresh.
  Deb->ClearBuffer();
  Deb->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
  Deb->SetFieldValue(QStringLiteral("Key"), QStringLiteral("müller"));
  EXPECT_EQ(Deb->GetEqual(0), 0);
}

// The inserts differ only in kind and index, which shows what the unique key tells apart: a
// repeated pair is refused, while another kind, or another index under the same kind, is accepted.
TEST_F(AddressKeys, OneExtendedAddressPerAccount) {
  auto row = [&](const char* kind, int index) {
    Adl->ClearBuffer();
    Adl->SetFieldValue(QStringLiteral("Konto"), QStringLiteral("10001"));
    Adl->SetFieldValue(QStringLiteral("KZ"), QString::fromLatin1(kind));
    Adl->SetFieldValue(QStringLiteral("Index"), QString::number(index));
    return Adl->Insert();
  };
  EXPECT_EQ(row("A", 0), 0);
  EXPECT_EQ(row("A", 0), B_DUPLICATE_KEY_VALUE);
  EXPECT_EQ(row("e", 0), 0);
  EXPECT_EQ(row("R", 1), 0);
  EXPECT_EQ(row("R", 2), 0);
}
