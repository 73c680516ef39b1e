// The dictionary files written from the definitions, read back by the record-access control,
// and the default company file.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "DefaultCompanyFile.h"
#include "DictionarySetup.h"
#include "TVAccess.h"

using namespace servalo::dictionary;

// Exercises the written dictionary through TVAccess, the control that reads it. For each test
// SetUp writes the dictionary files for all definitions into a new temporary directory, and
// Control then builds an access object pointed at that directory, one table name and one data
// file. Control does not open anything, so a test can still set a page size and create the file
// before calling Open. One test compares what the control reports with the definitions; the others
// write the default company file and read it back through its table views.
class DictionaryFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    std::string error;
    ASSERT_TRUE(WriteDictionaryFiles(Dir.path().toStdString(), AllTableDefinitions(), &error)) << error;
  }
  QString Path() const { return Dir.path() + QLatin1Char('/'); }
  std::unique_ptr<TVAccess> Control(const char* table, const QString& file) {
    auto a = std::make_unique<TVAccess>();
    a->SetRefreshLocations(false);
    a->SetDdfPath(Path());
    a->SetTableName(QString::fromLatin1(table));
    a->SetLocation(Path() + file);
    return a;
  }
  QTemporaryDir Dir;
};

TEST_F(DictionaryFiles, TheControlSeesEveryFieldOfEveryDefinition) {
  // Every table gets a data file of its own, named after it, because several definitions share one
  // Location and would otherwise collide, as PMA_Table and PMA_Table526 do.
  for (const TTableDef* t : AllTableDefinitions()) {
    const QString file = QStringLiteral("T_%1.DAT").arg(QString::fromLatin1(t->Name.data(), int(t->Name.size())));
    auto a = Control(t->Name.data(), file);
    // Has to precede Create, since the page size is fixed when a Btrieve file is created.
    a->SetPageSize(4096);
    ASSERT_EQ(a->Create(0), 0) << t->Name << " " << a->ErrorText().toStdString();
    ASSERT_EQ(a->Open(), 0) << t->Name;
    // A file of variable-length records keeps a fixed part up to the note and its first two bytes.
    int fixedLength = t->RecordLength;
    // A note at offset 200, for example, would leave a fixed part of 202 bytes. Without such a
    // field the full record length stands.
    for (const TFieldDef& f : t->Fields)
      if (f.DataType == dtNote || f.DataType == dtLVar) fixedLength = f.Offset + 2;
    EXPECT_EQ(a->RecordLength(), fixedLength) << t->Name;
    // Fatal on a mismatch, because the loop below reads both lists by the same index.
    ASSERT_EQ(a->FieldCount(), int(t->Fields.size())) << t->Name;
    for (size_t i = 0; i < t->Fields.size(); ++i) {
      const TVAField* f = a->FieldAt(int(i));
      EXPECT_EQ(f->Name.toStdString(), std::string(t->Fields[i].Name));
      EXPECT_EQ(f->Offset, t->Fields[i].Offset) << f->Name.toStdString();
      EXPECT_EQ(f->Size, t->Fields[i].Size) << f->Name.toStdString();
      EXPECT_EQ(f->DdfType, t->Fields[i].DataType) << f->Name.toStdString();  // real6 through FIELDEXT
    }
    EXPECT_EQ(a->Keys().size(), t->Indexes.size()) << t->Name;
  }
}

TEST_F(DictionaryFiles, DefaultCompanyFileReadsBackWithItsDefaults) {
  // The file number goes into the name, while the records inside are told apart by FirNr.
  const QString file = Path() + CompanyFileName(3);
  EXPECT_EQ(CompanyFileName(3), QStringLiteral("KZ_FIR_3.DAT"));
  QString error;
  // The date is passed in so that the Datum field can be checked against a fixed text below.
  ASSERT_TRUE(WriteDefaultCompanyFile(Path(), file, QDate(2026, 12, 14), &error)) << error.toStdString();

  auto fir = Control("FIR_Table", CompanyFileName(3));
  ASSERT_EQ(fir->Open(), 0);
  // One record for each of the three views: FirNr 1 is read through FIR_Table, 2 through
  // FIR_LW_Table and 3 through FIR_TX_Table.
  EXPECT_EQ(fir->RecordCount(), 3);
  fir->SetIndexNumber(0);
  // The key value is placed in a cleared record buffer, and GetEqual then fills that buffer with
  // the record found.
  fir->ClearBuffer();
  fir->SetFieldValue(QStringLiteral("FirNr"), QStringLiteral("1"));
  ASSERT_EQ(fir->GetEqual(0), 0);
  // Reads from the record currently in the buffer, so it is usable after a successful GetEqual.
  // Trimming removes the blank padding.
  auto value = [&](const char* field) { return fir->FieldValue(QString::fromLatin1(field)).trimmed(); };
  EXPECT_EQ(value("Name1"), QStringLiteral("Orvilan Software"));
  EXPECT_EQ(fir->FieldValue(QStringLiteral("Name1")).size(), 30);  // blank-padded
  EXPECT_EQ(value("EUROKurs"), QStringLiteral("1,95583"));
  // Same field in other capitals: field lookup by name ignores case.
  EXPECT_EQ(value("EUROKURS"), QStringLiteral("1,95583"));
  for (const char* counter : {"ProjNr", "AngebNr", "LiefNr", "AuftrNr", "RechnNr", "BestellNr", "W_VertragNr"})
    EXPECT_EQ(value(counter), QStringLiteral("2100000")) << counter;
  // Unlike the counters above, this number carries a letter in front and so has to be a text.
  EXPECT_EQ(value("GutschrNr"), QStringLiteral("G2100000"));
  EXPECT_EQ(value("Datum"), QStringLiteral("14.12.26"));
  EXPECT_EQ(value("NL_Nr"), QStringLiteral("1"));
  EXPECT_EQ(value("MwStS1"), QStringLiteral("19"));
  EXPECT_EQ(value("MwStS2"), QStringLiteral("7"));
  EXPECT_EQ(value("MwStS3"), QStringLiteral("0"));
  EXPECT_EQ(value("Mittellohn"), QStringLiteral("20"));
  EXPECT_EQ(value("NK_P_Direkt"), QStringLiteral("100"));
  EXPECT_EQ(value("NK_DM_Allgem"), QStringLiteral("10"));
  const char* units[] = {"m", "m²", "cbm", "Stück", "Std", "kg", "to", "ltr", "Rolle", "%"};
  // Units are numbered from 1, so index 3, "Stück", is expected in EM4.
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(value(QStringLiteral("EM%1").arg(i + 1).toLatin1().constData()), QString::fromUtf8(units[i]));
  for (const char* on : {"Suchbaum", "Geraet_Min", "EUROKonv", "MwStPauschal", "StlPreis_In_Pos", "notMasOverwrite", "stkMenge"})
    EXPECT_EQ(value(on), QStringLiteral("True")) << on;
  for (const char* off : {"OhneLip", "TR_Mengen", "Euro", "mitCU"})
    EXPECT_EQ(value(off), QStringLiteral("False")) << off;
  EXPECT_EQ(value("Anschrift_1_2"), QStringLiteral("2"));
  EXPECT_EQ(value("Zeilenabst"), QStringLiteral("1"));
  EXPECT_EQ(value("Strasse"), QString());
  // Texts are stored in the OEM code page.
  const TVAField* em4 = fir->FindField(QStringLiteral("EM4"));
  // The text follows a length byte: S is at offset 1, t at 2 and ü at 3.
  EXPECT_EQ(fir->Buffer()[em4->Offset + 3], 0x81);  // ü of "Stück"
  fir->Close();

  // The remaining two records lie in the same file and are read through their own table names.
  for (auto [table, number] : {std::pair{"FIR_LW_Table", "2"}, std::pair{"FIR_TX_Table", "3"}}) {
    auto view = Control(table, CompanyFileName(3));
    ASSERT_EQ(view->Open(), 0);
    view->ClearBuffer();
    view->SetFieldValue(QStringLiteral("FirNr"), QString::fromLatin1(number));
    ASSERT_EQ(view->GetEqual(0), 0) << table;
    // Only FirNr is set: every other byte of the record is zero.
    for (int i = 2; i < view->RecordLength(); ++i) ASSERT_EQ(view->Buffer()[i], 0) << table << " byte " << i;
    // Field 1 is the one after FirNr; its zero bytes must read as an empty text.
    EXPECT_EQ(view->FieldValue(1).trimmed(), QString());
  }
}

TEST_F(DictionaryFiles, DefaultCompanyFileIsNotWrittenOverAnExistingFile) {
  const QString file = Path() + CompanyFileName(1);
  ASSERT_TRUE(WriteDefaultCompanyFile(Path(), file));
  QString error;
  EXPECT_FALSE(WriteDefaultCompanyFile(Path(), file, QDate::currentDate(), &error));
  // 59 is the Btrieve status for a file that already exists, and the message has to carry it.
  EXPECT_TRUE(error.contains(QStringLiteral("59")));
  auto fir = Control("FIR_Table", CompanyFileName(1));
  ASSERT_EQ(fir->Open(), 0);
  // The refused call must leave the first file's three records as they were.
  EXPECT_EQ(fir->RecordCount(), 3);
}
