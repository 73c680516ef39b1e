// The data-file catalogue and the opening of data files on record-access controls, against
// real data roots in temporary folders.

#include "BTRVIParams.h"
#include "BTRVTables.h"
#include "DataFileCatalogue.h"
#include "DatenModulBtrieve.h"
#include "DictionarySetup.h"
#include "FormControll.h"
#include "GetFirPara.h"
#include "JournalLayout.h"
#include "Messages.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "VAccessCompanyStore.h"
#include "VAccessFieldBuffer.h"
#include "btrapi.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

using namespace servalo::dictionary;

// Layouts that stand in for tables whose own definitions come later: enough to create, open
// and count records.
constexpr TFieldDef kStandInFields[] = {{"Nr", dtInteger, 0, 4}, {"Text", dtString, 4, 40}};
constexpr TSegmentDef kStandInKey0[] = {{"Nr", 0}};
constexpr TIndexDef kStandInIndexes[] = {{0, "", kStandInKey0}};
constexpr TTableDef kStandIns[] = {
    {"LTX_Neu_Table", "KZ_LXN_1.DAT", 44, kStandInFields, kStandInIndexes},
    {"PTX_Neu_Table", "KZ_PXN_1.DAT", 44, kStandInFields, kStandInIndexes},
    {"BXN_Table", "KZ_BXN_1.DAT", 44, kStandInFields, kStandInIndexes},
    {"MAT_Table", "KZ_MAT_1.DAT", 44, kStandInFields, kStandInIndexes},
    {"WN_WPL", "KZ_WPL_1.DAT", 44, kStandInFields, kStandInIndexes},
};

struct TFileStat {
  int Status = -1;
  int PageSize = 0;
  int Flags = 0;
  int Records = 0;
  int Keys = 0;
};

// The engine's own statistics of a file (operation 15).
TFileStat StatFile(const QString& path) {
  TFileStat s;
  uint8_t pos[BTR_POS_BLOCK_SIZE] = {};
  uint8_t key[256] = {};
  const QByteArray p = QFile::encodeName(path);
  std::memcpy(key, p.constData(), size_t(p.size()));
  char owner[1] = {0};
  uint16_t len = 1;
  s.Status = BTRCALL(B_OPEN, pos, owner, &len, key, 255, 0);
  if (s.Status != 0) return s;
  std::vector<uint8_t> stat(4096, 0);
  len = uint16_t(stat.size());
  s.Status = BTRCALL(B_STAT, pos, stat.data(), &len, key, 255, 0);
  s.PageSize = stat[2] | stat[3] << 8;
  s.Keys = stat[4] | stat[5] << 8;
  s.Flags = stat[10] | stat[11] << 8;
  s.Records = int(stat[6] | stat[7] << 8 | stat[8] << 16 | uint32_t(stat[9]) << 24);
  uint16_t none = 0;
  BTRCALL(B_CLOSE, pos, owner, &none, key, 255, 0);
  return s;
}

class CatalogueFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    BTRVI::ResetToInitialValues();
    BTRVI::RootPath = Root();
    BTRVI::DataDir = Root() + QStringLiteral("DATA\\BASE\\");
    ASSERT_TRUE(QDir().mkpath(DataDir()));
    WriteDictionary(DataDir(), true);
    Messages::SetHook([this](const TMessageRecord& m) {
      QMutexLocker l(&FMutex);
      FMessages.push_back(m);
      if (m.Buttons & mbYes) {
        if (FAnswers.empty()) return int(mrNo);
        const int a = FAnswers.front();
        FAnswers.pop_front();
        return a;
      }
      return int(mrOk);
    });
    TForm_Controll::SetHaltHook([this](int) { ++FHalts; });
  }
  void TearDown() override {
    Messages::SetHook(nullptr);
    TForm_Controll::SetHaltHook(nullptr);
    BTRVI::ResetToInitialValues();
  }

  QString Root() const { return FDir.path() + QLatin1Char('/'); }
  QString DataDir() const { return Root() + QStringLiteral("DATA/BASE/"); }

  // The dictionary of every defined table, with the stand-ins for those not yet defined.
  static void WriteDictionary(const QString& dir, bool withStandIns) {
    std::vector<const TTableDef*> tables(AllTableDefinitions().begin(), AllTableDefinitions().end());
    if (withStandIns)
      for (const TTableDef& t : kStandIns)
        if (!FindTableDefinition(t.Name)) tables.push_back(&t);
    std::string error;
    ASSERT_TRUE(WriteDictionaryFiles(dir.toStdString(), tables, &error)) << error;
  }

  std::vector<TMessageRecord> Messages() {
    QMutexLocker l(&FMutex);
    return FMessages;
  }
  void ClearMessages() {
    QMutexLocker l(&FMutex);
    FMessages.clear();
  }
  void Answer(int answer) {
    QMutexLocker l(&FMutex);
    FAnswers.push_back(answer);
  }
  bool Shown(const QString& part) {
    for (const TMessageRecord& m : Messages())
      if (m.Text.contains(part)) return true;
    return false;
  }

  // Inserts records numbered 1..count into an open control: Nr of a stand-in, L_Konto of a
  // service.
  static void Fill(TVAccess& c, int count) {
    for (int i = 1; i <= count; ++i) {
      c.ClearBuffer();
      c.SetFieldValue(QStringLiteral("Nr"), QString::number(i));
      c.SetFieldValue(QStringLiteral("L_Konto"), QString::number(i));
      ASSERT_EQ(c.Insert(), 0);
    }
  }

  QTemporaryDir FDir;
  TForm_Controll FC;
  QMutex FMutex;
  std::vector<TMessageRecord> FMessages;
  std::deque<int> FAnswers;
  int FHalts = 0;
};

// ---- the catalogue itself ----

TEST(DataFileCatalogueTest, DefinedAndUndefinedNumbers) {
  EXPECT_EQ(DataFileCatalogue::Entries().size(), 89u);
  for (int n : {52, 65, 66, 67, 68, 69, 74, 83, 97, 255, -1, 300}) EXPECT_EQ(DataFileCatalogue::Find(n), nullptr) << n;
  for (const TDataFileEntry& e : DataFileCatalogue::Entries()) {
    EXPECT_EQ(DataFileCatalogue::Find(e.FileNumber), &e);
    EXPECT_TRUE(e.PageSizeNew % 512 == 0 && e.PageSizeOld % 512 == 0) << int(e.FileNumber);
    EXPECT_EQ(e.VariableLength, e.FileNumber == 11 || e.FileNumber == 24 || e.FileNumber == 48) << int(e.FileNumber);
  }
  const TDataFileEntry* lei = DataFileCatalogue::Find(9);
  ASSERT_NE(lei, nullptr);
  EXPECT_STREQ(lei->TableDefinition, "LEI_Table");
  EXPECT_EQ(lei->PageSizeNew, 1024);
  EXPECT_EQ(lei->PageSizeOld, 512);
}

TEST(DataFileCatalogueTest, NamesOfTheCopyAndItsBackup) {
  EXPECT_EQ(DataFileCatalogue::FileName("ADR", true, "1"), "KZ_ADR_1.DAT");
  EXPECT_EQ(DataFileCatalogue::FileName("OP", true, "4"), "KZ_OP_4.DAT");
  EXPECT_EQ(DataFileCatalogue::FileName("ADR", false, "2"), "JVQADR2.DAT");
  EXPECT_EQ(DataFileCatalogue::ReorgName("KZ_ADR_1.DAT"), "$Z_ADR_1.DAT");
  EXPECT_EQ(DataFileCatalogue::BackupName("DATA\\$Z_ADR_1.DAT"), "DATA\\$Z_ADR_1.BAK");
  EXPECT_TRUE(DataFileCatalogue::IsOldFormName("JVQLEI1.DAT"));
  EXPECT_FALSE(DataFileCatalogue::IsOldFormName("KZ_LEI_1.DAT"));
}

struct TNameCase {
  const char* Firma;
  bool NewNames;
  int Number;
  const char* FileName;
  int OpenPfad;  // 0 = data root
  int NamePfad;
};

class CatalogueNames : public CatalogueFixture, public ::testing::WithParamInterface<TNameCase> {};

TEST_P(CatalogueNames, FileAndDirectoriesOfTheCurrentCompany) {
  const TNameCase& c = GetParam();
  BTRVI::Firma = QString::fromLatin1(c.Firma);
  BTRVI::NewFileNames = c.NewNames;
  for (int i : {1, 2, 3, 4, 6, 8}) BTRVI::Pfad[size_t(i)] = QStringLiteral("P%1\\").arg(i);
  const TDataFileEntry* e = DataFileCatalogue::Find(c.Number);
  ASSERT_NE(e, nullptr);
  const QString name = DataFileCatalogue::FileName(QString::fromLatin1(e->Code));
  EXPECT_EQ(name, QString::fromLatin1(c.FileName));
  auto dirOf = [&](int pfad) {
    return pfad == 0 ? BTRVI::DataDir : BTRVI::Pfad[size_t(pfad)];
  };
  EXPECT_EQ(DataFileCatalogue::GroupDirectoryOrDataRoot(DataFileCatalogue::OpenGroup(c.Number)), dirOf(c.OpenPfad));
  const QString expectedName = c.NamePfad == 0 ? DataDir() + name : Root() + QStringLiteral("P%1/").arg(c.NamePfad) + name;
  EXPECT_EQ(FC.DataFileName(c.Number, QString::fromLatin1(e->Code)), expectedName);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CatalogueNames,
    ::testing::Values(TNameCase{"3", true, 80, "KZ_WPL_3.DAT", 6, 0}, TNameCase{"2", false, 3, "JVQADR2.DAT", 1, 1},
                      TNameCase{"1", true, 4, "KZ_ADR_1.DAT", 1, 1}, TNameCase{"1", true, 5, "KZ_ADR_1.DAT", 1, 1},
                      TNameCase{"2", true, 6, "KZ_MAT_2.DAT", 2, 2}, TNameCase{"1", false, 9, "JVQLEI1.DAT", 3, 3},
                      TNameCase{"1", true, 18, "KZ_LTP_1.DAT", 4, 4}, TNameCase{"1", true, 25, "KZ_LTP_1.DAT", 4, 4},
                      TNameCase{"1", true, 35, "KZ_BLB_1.DAT", 8, 8}, TNameCase{"1", true, 40, "KZ_BEN_1.DAT", 0, 0},
                      TNameCase{"1", true, 41, "KZ_OP_1.DAT", 4, 4}, TNameCase{"1", true, 61, "KZ_ZAD_1.DAT", 4, 0},
                      TNameCase{"1", true, 82, "KZ_WSA_1.DAT", 6, 0}, TNameCase{"1", true, 85, "KZ_WAL_1.DAT", 6, 0},
                      TNameCase{"1", true, 86, "KZ_FVK_1.DAT", 4, 0}, TNameCase{"1", true, 89, "KZ_FVA_1.DAT", 4, 0},
                      TNameCase{"1", true, 94, "KZ_LBH_1.DAT", 0, 0}, TNameCase{"3", true, 95, "KZ_LBP_3.DAT", 0, 0},
                      TNameCase{"2", true, 0, "KZ_FIR_2.DAT", 0, 0}),
    [](const ::testing::TestParamInfo<TNameCase>& i) { return "No" + std::to_string(i.param.Number); });

TEST_F(CatalogueFixture, OpenAndNameTablesDifferOnlyAt61And80To89) {
  std::vector<int> differing;
  for (const TDataFileEntry& e : DataFileCatalogue::Entries())
    if (e.OpenedIn != e.NamedIn) differing.push_back(e.FileNumber);
  EXPECT_EQ(differing, (std::vector<int>{61, 80, 81, 82, 84, 85, 86, 87, 88, 89}));
}

TEST_F(CatalogueFixture, EmptyCompanyDirectoryFallsBackToTheDataRoot) {
  BTRVI::Firma = QStringLiteral("2");
  EXPECT_EQ(FC.DataFileName(6, QStringLiteral("MAT")), DataDir() + QStringLiteral("KZ_MAT_2.DAT"));
  BTRVI::Pfad[2] = QStringLiteral("MATERIAL");  // stored without its separator
  EXPECT_EQ(FC.DataFileName(6, QStringLiteral("MAT")), Root() + QStringLiteral("MATERIAL/KZ_MAT_2.DAT"));
}

TEST_F(CatalogueFixture, UndefinedNumberShowsNoDefinition) {
  for (int n : {52, 65, 69, 74, 83, 97, 255}) {
    ClearMessages();
    TVAccess c;
    EXPECT_FALSE(FC.OpenTable(n, &c)) << n;
    ASSERT_EQ(Messages().size(), 1u);
    EXPECT_EQ(Messages()[0].Text, QStringLiteral("Keine Dateidefinition!!!"));
    EXPECT_EQ(Messages()[0].Type, TMsgDlgType::mtError);
    EXPECT_FALSE(c.IsOpen());
  }
}

// ---- creating missing files ----

struct TCreateCase {
  int Number;
  const char* Firma;
  bool NewNames;
  const char* FileName;
  int PageSize;
  bool VariableLength;
  bool Compressed;
};

class CatalogueCreate : public CatalogueFixture, public ::testing::WithParamInterface<TCreateCase> {};

TEST_P(CatalogueCreate, MissingFileIsCreatedWithTheCataloguesPageSizeAndFlags) {
  const TCreateCase& c = GetParam();
  BTRVI::Firma = QString::fromLatin1(c.Firma);
  BTRVI::NewFileNames = c.NewNames;
  TVAccess access;
  ASSERT_TRUE(FC.OpenTable(c.Number, &access));
  EXPECT_TRUE(access.IsOpen());
  EXPECT_EQ(FHalts, 0);
  const QString path = DataDir() + QString::fromLatin1(c.FileName);
  EXPECT_EQ(access.Location(), path);
  const TFileStat s = StatFile(path);
  ASSERT_EQ(s.Status, 0);
  EXPECT_EQ(s.PageSize, c.PageSize);
  EXPECT_EQ(bool(s.Flags & cfVariableLength), c.VariableLength);
  EXPECT_EQ(bool(s.Flags & cfDataCompression), c.Compressed);
  EXPECT_FALSE(s.Flags & (cfBlankTruncation | cfKeyOnly | cfPreAllocation));
  EXPECT_EQ(s.Records, 0);
  EXPECT_FALSE(Shown(QStringLiteral("Fehler")));
}

INSTANTIATE_TEST_SUITE_P(Cases, CatalogueCreate,
                         ::testing::Values(TCreateCase{9, "1", true, "KZ_LEI_1.DAT", 1024, false, true},
                                           TCreateCase{9, "1", false, "JVQLEI1.DAT", 512, false, true},
                                           TCreateCase{11, "1", true, "KZ_LXN_1.DAT", 4096, true, true},
                                           TCreateCase{24, "1", true, "KZ_PXN_1.DAT", 4096, true, true},
                                           TCreateCase{48, "1", true, "KZ_BXN_1.DAT", 4096, true, true},
                                           TCreateCase{6, "2", true, "KZ_MAT_2.DAT", 2048, false, true},
                                           TCreateCase{6, "2", false, "JVQMAT2.DAT", 1536, false, true},
                                           TCreateCase{40, "1", true, "KZ_BEN_1.DAT", 512, false, false}),
                         [](const ::testing::TestParamInfo<TCreateCase>& i) {
                           return "No" + std::to_string(i.param.Number) + (i.param.NewNames ? "New" : "Old");
                         });

// Whichever of the three address views opens the missing file first, it gets the customer
// view's seven keys, on both roads.
TEST_F(CatalogueFixture, AddressFileIsCreatedWithEveryKeyWhicheverViewOpensIt) {
  const QString path = DataDir() + QStringLiteral("KZ_ADR_1.DAT");
  {
    TVAccess kre;
    ASSERT_TRUE(FC.OpenTable(4, &kre));
    EXPECT_EQ(kre.TableName(), QStringLiteral("KRE_Table"));
    EXPECT_EQ(kre.Keys().size(), 7u);
  }
  EXPECT_EQ(StatFile(path).Keys, 7);
  ASSERT_TRUE(QFile::remove(path));

  btrv::TDM_Btrieve module;
  module.SetSettingsSource([this] {
    btrv::TDMBtrieveSettings s;
    s.DataDir = DataDir();
    s.Pfad[1] = DataDir();
    return s;
  });
  btrv::TBTRVTable per;
  per.SetName(QStringLiteral("PER"));
  per.SetTableName(QStringLiteral("KZ_ADR_1.DAT"));
  per.BTRVFields().Add(QStringLiteral("Konto"), btrv::btLString, 11);
  per.IndexDefs().AddSegment(QStringLiteral("Konto"), 0, {}, QStringLiteral("Konto"), 0, 0);
  module.OpenTableByNumber(5, per);
  EXPECT_TRUE(per.Active());
  per.Close();
  EXPECT_EQ(StatFile(path).Keys, 7);
}

TEST_F(CatalogueFixture, GroupDirectoryGivesFileAndDictionary) {
  // Company 2's material lies in Pfad2, and so does the dictionary it is read with.
  BTRVI::Firma = QStringLiteral("2");
  BTRVI::Pfad[2] = QStringLiteral("material\\");
  ASSERT_TRUE(QDir().mkpath(Root() + QStringLiteral("Material")));
  WriteDictionary(Root() + QStringLiteral("Material"), true);
  TVAccess c;
  ASSERT_TRUE(FC.OpenTable(6, &c));
  EXPECT_TRUE(c.IsOpen());
  EXPECT_EQ(c.Location(), Root() + QStringLiteral("Material/KZ_MAT_2.DAT"));
  EXPECT_EQ(c.DdfPath(), Root() + QStringLiteral("Material/"));
  EXPECT_FALSE(QFileInfo::exists(DataDir() + QStringLiteral("KZ_MAT_2.DAT")));
}

TEST_F(CatalogueFixture, MissingDirectoryIsCreatedAfterTheInformation) {
  const QString dir = Root() + QStringLiteral("ALT\\DATEN\\");
  TVAccess c;
  ASSERT_TRUE(FC.OpenTableInDirectory(40, dir, &c));
  EXPECT_TRUE(c.IsOpen());
  ASSERT_FALSE(Messages().empty());
  const TMessageRecord m = Messages()[0];
  EXPECT_EQ(m.Type, TMsgDlgType::mtInformation);
  // Shown in the one native form, whatever separators the directory was built with.
  EXPECT_EQ(m.Text, QStringLiteral("Das Datenbank-Verzeichnis \"") + Root() + QStringLiteral("ALT/DATEN/") +
                        QStringLiteral("\" ist nicht vorhanden.\r\nEs wird nun automatisch angelegt. "
                                       "Bitte überprüfen Sie die Programmeinstellungen!"));
  EXPECT_TRUE(QFileInfo(Root() + QStringLiteral("ALT/DATEN/KZ_BEN_1.DAT")).isFile());
  // Opened again, the directory is there and nothing is said.
  ClearMessages();
  TVAccess again;
  EXPECT_TRUE(FC.OpenTableInDirectory(40, dir, &again));
  EXPECT_TRUE(Messages().empty());
}

TEST_F(CatalogueFixture, UnusableDirectoryGivesTheErrorBoxAndFalse) {
  BTRVI::Pfad[1] = QStringLiteral("D:\\Adressen\\");
  TVAccess c;
  EXPECT_FALSE(FC.OpenTable(3, &c));
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].Type, TMsgDlgType::mtError);
  EXPECT_EQ(Messages()[0].Text,
            QStringLiteral("Verzeichnis- bzw. Datei-Fehler!\r\rFehler beim Anlegen bzw. Öffnen der Datei!\r"
                           "Prüfen Sie bitte die Laufwerkseinstellungen im Firmenstamm!\r\r"
                           "Verzeichnis: d:\\adressen\\\rDateiname: kz_adr_1.dat\rStatus: 11"));
  EXPECT_EQ(FHalts, 0);
}

TEST_F(CatalogueFixture, FileThatCannotBeCreatedStopsTheProgram) {
  QFile blocker(Root() + QStringLiteral("BLOCK"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  TVAccess c;
  EXPECT_FALSE(FC.OpenTableInDirectory(40, Root() + QStringLiteral("BLOCK\\UNTER\\"), &c));
  EXPECT_EQ(FHalts, 1);
  EXPECT_TRUE(Shown(QStringLiteral("Die Anwendung wird nun angehalten!")));
  // The directory in the one native form, not the native root with a Windows-style rest.
  EXPECT_TRUE(Shown(QStringLiteral("\rVerzeichnis: ") + Root() + QStringLiteral("BLOCK/UNTER/\rDateiname: ")));
  EXPECT_FALSE(c.IsOpen());
}

TEST_F(CatalogueFixture, DefinitionsNotYetInTheDictionaryFailCleanly) {
  // A data root with only the dictionary's own tables.
  QTemporaryDir plain;
  BTRVI::DataDir = plain.path() + QLatin1Char('/');
  WriteDictionary(BTRVI::DataDir, false);
  int checked = 0;
  for (const TDataFileEntry& e : DataFileCatalogue::Entries()) {
    if (FindTableDefinition(e.TableDefinition)) continue;
    ClearMessages();
    TVAccess c;
    EXPECT_FALSE(FC.OpenTable(e.FileNumber, &c)) << int(e.FileNumber);
    EXPECT_FALSE(c.IsOpen());
    ASSERT_EQ(Messages().size(), 1u) << int(e.FileNumber);
    EXPECT_TRUE(Messages()[0].Text.endsWith(QStringLiteral("Status: 35"))) << Messages()[0].Text.toStdString();
    EXPECT_FALSE(QFileInfo::exists(BTRVI::DataDir + DataFileCatalogue::FileName(e.Code))) << int(e.FileNumber);
    ++checked;
  }
  EXPECT_GT(checked, 5);  // fewer as the layouts are defined
  EXPECT_EQ(FHalts, 0);
}

// ---- the company file ----

TEST_F(CatalogueFixture, MissingCompanyFileIsWrittenWithItsDefaultRecords) {
  TVAccess fir;
  ASSERT_TRUE(FC.OpenTable(0, &fir));
  ASSERT_TRUE(fir.IsOpen());
  EXPECT_TRUE(Shown(QStringLiteral("Es wurde kein Firmenstamm gefunden. Daher hat das Programm\r\n"
                                   "einen Firmenstamm mit Standardwerten erzeugt.")));
  const TFileStat s = StatFile(DataDir() + QStringLiteral("KZ_FIR_1.DAT"));
  EXPECT_EQ(s.PageSize, 2048);
  EXPECT_FALSE(s.Flags & cfDataCompression);
  EXPECT_EQ(s.Records, 3);
  fir.SetIndexNumber(0);
  fir.SetFieldValue(QStringLiteral("FirNr"), QStringLiteral("1"));
  ASSERT_EQ(fir.GetEqual(0), 0);
  EXPECT_EQ(fir.FieldValue(QStringLiteral("Name1")).trimmed(), QStringLiteral("Orvilan Software"));
  EXPECT_EQ(fir.FieldValue(QStringLiteral("GutschrNr")).trimmed(), QStringLiteral("G2100000"));

  // The other views open the same file without writing anything.
  ClearMessages();
  TVAccess tx, lw;
  EXPECT_TRUE(FC.OpenTable(1, &tx));
  EXPECT_TRUE(FC.OpenTable(2, &lw));
  EXPECT_TRUE(Messages().empty());
  EXPECT_EQ(StatFile(DataDir() + QStringLiteral("KZ_FIR_1.DAT")).Records, 3);
}

TEST_F(CatalogueFixture, CompanyFileThroughAnotherViewAndOldNaming) {
  BTRVI::NewFileNames = false;
  BTRVI::Firma = QStringLiteral("4");
  TVAccess tx;
  ASSERT_TRUE(FC.OpenTable(1, &tx));
  EXPECT_TRUE(tx.IsOpen());
  EXPECT_EQ(tx.Location(), DataDir() + QStringLiteral("JVQFIR4.DAT"));
  EXPECT_EQ(StatFile(tx.Location()).Records, 3);
}

TEST_F(CatalogueFixture, FileHeldExclusivelyGivesTrueWithStatus88) {
  TVAccess first;
  ASSERT_TRUE(FC.OpenTable(40, &first));
  first.Close();
  TVAccess holder;
  holder.SetRefreshLocations(false);
  holder.SetDdfPath(DataDir());
  holder.SetTableName(QStringLiteral("BEN_Table"));
  holder.SetLocation(DataDir() + QStringLiteral("KZ_BEN_1.DAT"));
  holder.SetOpenMode(omExclusive);
  ASSERT_EQ(holder.Open(), 0);
  ClearMessages();
  TVAccess c;
  EXPECT_TRUE(FC.OpenTable(40, &c));
  EXPECT_FALSE(c.IsOpen());
  EXPECT_EQ(c.Status(), B_INCOMPATIBLE_MODE);
  EXPECT_TRUE(Messages().empty());
}

// ---- the reorganisation copy ----

class CatalogueReorg : public CatalogueFixture {
 protected:
  QString CopyPath() const { return DataDir() + QStringLiteral("$Z_LEI_1.DAT"); }
  QString BackupPath() const { return DataDir() + QStringLiteral("$Z_LEI_1.BAK"); }
  // A stand-in file with Count records at Path.
  void MakeFile(const QString& path, int count) {
    TVAccess c;
    c.SetRefreshLocations(false);
    c.SetDdfPath(DataDir());
    c.SetTableName(QStringLiteral("LEI_Table"));
    c.SetLocation(path);
    ASSERT_EQ(c.Create(0), 0);
    ASSERT_EQ(c.Open(), 0);
    Fill(c, count);
    c.Close();
  }
};

TEST_F(CatalogueReorg, MissingCopyIsCreatedEmpty) {
  MakeFile(DataDir() + QStringLiteral("KZ_LEI_1.DAT"), 4);
  TVAccess c;
  ASSERT_TRUE(FC.OpenReorgTable(9, &c));
  EXPECT_TRUE(c.IsOpen());
  EXPECT_EQ(c.Location(), CopyPath());
  EXPECT_EQ(c.RecordCount(), 0);
  EXPECT_EQ(StatFile(CopyPath()).PageSize, 1024);
}

TEST_F(CatalogueReorg, StaleCopyWithoutBackupIsOpenedUnchanged) {
  MakeFile(CopyPath(), 3);
  TVAccess c;
  ASSERT_TRUE(FC.OpenReorgTable(9, &c));
  EXPECT_EQ(c.RecordCount(), 3);
  EXPECT_TRUE(Messages().empty());
}

TEST_F(CatalogueReorg, StaleCopyAndBackupRefusedGivesFalse) {
  MakeFile(CopyPath(), 3);
  MakeFile(BackupPath(), 1);
  Answer(mrNo);
  TVAccess c;
  EXPECT_FALSE(FC.OpenReorgTable(9, &c));
  EXPECT_FALSE(c.IsOpen());
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0].Buttons, mbYesNo);
  EXPECT_EQ(Messages()[0].Text, QStringLiteral("Datei: ") + DataDir() + QStringLiteral("$Z_LEI_1.BAK besteht schon!\r"
                                "Eine frühere Reorganisation wurde nicht ordnungsgemäß beendet!\rDatei löschen?"));
  EXPECT_EQ(StatFile(CopyPath()).Records, 3);
  EXPECT_EQ(StatFile(BackupPath()).Records, 1);
}

TEST_F(CatalogueReorg, StaleCopyAndBackupAcceptedMovesTheCopyToTheBackup) {
  MakeFile(CopyPath(), 3);
  MakeFile(BackupPath(), 1);
  Answer(mrYes);
  TVAccess c;
  ASSERT_TRUE(FC.OpenReorgTable(9, &c));
  EXPECT_TRUE(c.IsOpen());
  EXPECT_EQ(c.RecordCount(), 0);                     // a fresh copy
  EXPECT_EQ(StatFile(BackupPath()).Records, 3);      // the former copy
}

TEST_F(CatalogueReorg, BackupInUseIsNotDeleted) {
  MakeFile(CopyPath(), 3);
  MakeFile(BackupPath(), 1);
  TVAccess holder;
  holder.SetRefreshLocations(false);
  holder.SetDdfPath(DataDir());
  holder.SetTableName(QStringLiteral("LEI_Table"));
  holder.SetLocation(BackupPath());
  ASSERT_EQ(holder.Open(), 0);
  Answer(mrYes);
  TVAccess c;
  EXPECT_FALSE(FC.OpenReorgTable(9, &c));
  EXPECT_TRUE(Shown(QStringLiteral(" kann nicht gelöscht werden!\revtl. noch von einem anderen Arbeitsplatz in Nutzung!")));
  holder.Close();
  EXPECT_EQ(StatFile(BackupPath()).Records, 1);
  EXPECT_EQ(StatFile(CopyPath()).Records, 3);
}

TEST_F(CatalogueReorg, CopyOfTheCompanyFileGetsNoDefaultRecords) {
  TVAccess c;
  ASSERT_TRUE(FC.OpenReorgTable(0, &c));
  EXPECT_TRUE(c.IsOpen());
  EXPECT_EQ(c.RecordCount(), 0);
  EXPECT_FALSE(QFileInfo::exists(DataDir() + QStringLiteral("KZ_FIR_1.DAT")));
}

TEST_F(CatalogueFixture, DeleteFileChecked) {
  EXPECT_FALSE(FC.DeleteFileChecked(DataDir() + QStringLiteral("NICHTDA.DAT")));
  EXPECT_TRUE(Messages().empty());
  QFile f(DataDir() + QStringLiteral("weg.txt"));
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  EXPECT_TRUE(FC.DeleteFileChecked(BTRVI::DataDir + QStringLiteral("WEG.TXT")));
  EXPECT_FALSE(f.exists());
  EXPECT_TRUE(Messages().empty());
}

// ---- the company store over the real file ----

TEST_F(CatalogueFixture, CompanyParametersLoadFromARealDataRoot) {
  auto store = std::make_shared<TVAccessCompanyStore>(FC);
  EXPECT_EQ(store->OpenStatus(), 0);
  TGetFir_Para para(store);
  para.FormCreate();
  ASSERT_FALSE(para.Reorganising());
  ASSERT_TRUE(para.ReadCompanyParameters());
  EXPECT_EQ(BTRVI::MwStSaetze[1], 19);
  EXPECT_EQ(BTRVI::MwStSaetze[2], 7);
  EXPECT_DOUBLE_EQ(BTRVI::EuroKurs, 1.95583);
  EXPECT_TRUE(BTRVI::EuroKonv);
  EXPECT_FALSE(BTRVI::EuroMode);
  EXPECT_EQ(BTRVI::Mengeneinheiten[4].trimmed(), QStringLiteral("Stück"));
  EXPECT_EQ(BTRVI::Zeilenabstand, 1);

  EXPECT_EQ(para.NextNumber(true, QStringLiteral("RechnNr")), QStringLiteral("2100001"));
  EXPECT_EQ(para.NextNumber(true, QStringLiteral("GutschrNr")), QStringLiteral("G2100001"));
  // Written to the file, and nothing else in the record changed.
  TVAccess check;
  ASSERT_TRUE(FC.OpenTable(0, &check));
  check.SetFieldValue(QStringLiteral("FirNr"), QStringLiteral("1"));
  ASSERT_EQ(check.GetEqual(0), 0);
  EXPECT_EQ(check.FieldValue(QStringLiteral("RechnNr")).trimmed(), QStringLiteral("2100001"));
  EXPECT_EQ(check.FieldValue(QStringLiteral("AngebNr")).trimmed(), QStringLiteral("2100000"));
  EXPECT_EQ(check.FieldValue(QStringLiteral("Name1")).trimmed(), QStringLiteral("Orvilan Software"));
}

TEST_F(CatalogueFixture, ServicesReachTheControlsBufferThroughTheFieldBuffer) {
  TVAccess fir;
  ASSERT_TRUE(FC.OpenTable(0, &fir));
  fir.SetFieldValue(QStringLiteral("FirNr"), QStringLiteral("1"));
  ASSERT_EQ(fir.GetEqual(0), 0);
  TVAccessFieldBuffer buffer(fir);
  EXPECT_EQ(buffer.FieldText(QStringLiteral("mwsts1")), QStringLiteral("19"));
  // Field arithmetic writes its result into the buffer, not into the file.
  TForm_Controll::CalcFields(&buffer, QStringLiteral("MwStS3"), QStringLiteral("MwStS1"), 0,
                             QStringLiteral("MwStS2"), 0, 2, QLatin1Char('+'));
  EXPECT_EQ(fir.FieldValue(QStringLiteral("MwStS3")), QStringLiteral("26"));
  ASSERT_EQ(fir.GetEqual(0), 0);
  EXPECT_EQ(fir.FieldValue(QStringLiteral("MwStS3")), QStringLiteral("0"));
}

TEST_F(CatalogueFixture, CompanyFileUnderReorganisationIsNotRead) {
  TVAccess create;
  ASSERT_TRUE(FC.OpenTable(0, &create));
  create.Close();
  TVAccess holder;
  holder.SetRefreshLocations(false);
  holder.SetDdfPath(DataDir());
  holder.SetTableName(QStringLiteral("FIR_Table"));
  holder.SetLocation(DataDir() + QStringLiteral("KZ_FIR_1.DAT"));
  holder.SetOpenMode(omExclusive);
  ASSERT_EQ(holder.Open(), 0);
  auto store = std::make_shared<TVAccessCompanyStore>(FC);
  EXPECT_EQ(store->OpenStatus(), B_INCOMPATIBLE_MODE);
  TGetFir_Para para(store);
  para.FormCreate();
  EXPECT_TRUE(para.Reorganising());
  EXPECT_FALSE(para.ReadFirRecord(1, true));
}

TEST_F(CatalogueFixture, TwoProcessesDrawDistinctNumbers) {
  {
    TVAccess create;
    ASSERT_TRUE(FC.OpenTable(0, &create));
  }
  constexpr int kPerProcess = 200;
  int pipes[2][2];
  pid_t pids[2];
  for (int p = 0; p < 2; ++p) {
    ASSERT_EQ(pipe(pipes[p]), 0);
    pids[p] = fork();
    ASSERT_GE(pids[p], 0);
    if (pids[p] == 0) {
      close(pipes[p][0]);
      Messages::SetHook([](const TMessageRecord&) { return int(mrOk); });
      TForm_Controll fc;
      auto store = std::make_shared<TVAccessCompanyStore>(fc);
      TGetFir_Para para(store);
      para.FormCreate();
      para.SetLockRetry(2000, 1);
      QByteArray out;
      for (int i = 0; i < kPerProcess; ++i) out += para.NextNumber(true, QStringLiteral("RechnNr")).toLatin1() + '\n';
      const char* d = out.constData();
      qsizetype left = out.size();
      while (left > 0) {
        const ssize_t w = write(pipes[p][1], d, size_t(left));
        if (w <= 0) break;
        d += w;
        left -= w;
      }
      close(pipes[p][1]);
      _exit(0);
    }
    close(pipes[p][1]);
  }
  QSet<QByteArray> numbers;
  int total = 0;
  for (int p = 0; p < 2; ++p) {
    QByteArray all;
    char buf[4096];
    ssize_t r;
    while ((r = read(pipes[p][0], buf, sizeof buf)) > 0) all.append(buf, r);
    close(pipes[p][0]);
    int status = 0;
    waitpid(pids[p], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const QByteArray& n : all.split('\n')) {
      if (n.isEmpty()) continue;
      ++total;
      numbers.insert(n);
    }
  }
  EXPECT_EQ(total, 2 * kPerProcess);
  EXPECT_EQ(numbers.size(), 2 * kPerProcess);
  EXPECT_TRUE(numbers.contains("2100001"));
  EXPECT_TRUE(numbers.contains("2100400"));
}

// Two workstations drawing the numbers users give their documents never get the same one; a
// third that holds the company record (as a user editing it does) leaves the drawer with the
// message and no number.
TEST_F(CatalogueFixture, OfferedNumbersStayDistinctAcrossProcessesAndWaitForAHeldRecord) {
  {
    TVAccess create;
    ASSERT_TRUE(FC.OpenTable(0, &create));
  }
  constexpr int kPerProcess = 100;
  int pipes[2][2];
  pid_t pids[2];
  for (int p = 0; p < 2; ++p) {
    ASSERT_EQ(pipe(pipes[p]), 0);
    pids[p] = fork();
    ASSERT_GE(pids[p], 0);
    if (pids[p] == 0) {
      close(pipes[p][0]);
      Messages::SetHook([](const TMessageRecord&) { return int(mrOk); });
      TForm_Controll fc;
      TGetFir_Para para(std::make_shared<TVAccessCompanyStore>(fc));
      para.FormCreate();
      para.SetLockRetry(2000, 1);
      QByteArray out;
      for (int i = 0; i < kPerProcess; ++i)
        out += para.NextCounterNumber(QStringLiteral("AuftrNr"), QStringLiteral("99/0000")).toLatin1() + '\n';
      const char* d = out.constData();
      qsizetype left = out.size();
      while (left > 0) {
        const ssize_t w = write(pipes[p][1], d, size_t(left));
        if (w <= 0) break;
        d += w;
        left -= w;
      }
      close(pipes[p][1]);
      _exit(0);
    }
    close(pipes[p][1]);
  }
  QSet<QByteArray> numbers;
  int total = 0;
  for (int p = 0; p < 2; ++p) {
    QByteArray all;
    char buf[4096];
    ssize_t r;
    while ((r = read(pipes[p][0], buf, sizeof buf)) > 0) all.append(buf, r);
    close(pipes[p][0]);
    int status = 0;
    waitpid(pids[p], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const QByteArray& n : all.split('\n')) {
      if (n.isEmpty()) continue;
      ++total;
      numbers.insert(n);
    }
  }
  EXPECT_EQ(total, 2 * kPerProcess);
  EXPECT_EQ(numbers.size(), 2 * kPerProcess);

  // The third workstation reads record 1 with the single-record lock and keeps it.
  int up[2], down[2];
  ASSERT_EQ(pipe(up), 0);
  ASSERT_EQ(pipe(down), 0);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    TForm_Controll fc;
    TVAccess fir;
    char ok = 'n';
    if (fc.OpenTable(0, &fir)) {
      fir.SetFieldValue(QStringLiteral("FirNr"), QStringLiteral("1"));
      if (fir.GetEqual(200) == 0) ok = 'y';
    }
    (void)!write(up[1], &ok, 1);
    char c;
    (void)!read(down[0], &c, 1);
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(up[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  {
    TGetFir_Para para(std::make_shared<TVAccessCompanyStore>(FC));
    para.FormCreate();
    para.SetLockRetry(3, 1);
    const size_t before = Messages().size();
    EXPECT_EQ(para.NextCounterNumber(QStringLiteral("AuftrNr"), QStringLiteral("99/0000")), QString());
    ASSERT_EQ(Messages().size(), before + 1);
    EXPECT_EQ(Messages().back().Text,
              QStringLiteral("Firmenstammdaten werden bearbeitet!\rAuf Freigabe warten oder Nummer manuell vergeben!"));
  }
  (void)!write(down[1], "x", 1);
  waitpid(holder, nullptr, 0);
  for (int fd : {up[0], up[1], down[0], down[1]}) close(fd);
}

// What a journal file holds decides through which view it is read and written.
TEST_F(CatalogueFixture, JournalLayoutIsToldByTheKeysAndTheFirstPrintDate) {
  auto make = [this](const char* table, const char* name, TVAccess& j) {
    j.SetRefreshLocations(false);
    j.SetDdfPath(DataDir());
    j.SetTableName(QString::fromLatin1(table));
    j.SetLocation(DataDir() + QString::fromLatin1(name));
    j.SetPageSize(1024);
    ASSERT_EQ(j.Create(0), 0);
    ASSERT_EQ(j.Open(), 0);
  };
  auto add = [](TVAccess& j, int packed) {
    j.ClearBuffer();
    j.SetFieldValue(QStringLiteral("DebKonto"), QStringLiteral("10001"));
    j.SetFieldValue(QStringLiteral("NrKey"), QStringLiteral("2100001"));
    j.SetFieldValue(QStringLiteral("DruckDatum"), QString::number(packed));
    j.SetFieldValue(QStringLiteral("DatumKey"), QString::number(packed));
    ASSERT_EQ(j.Insert(), 0);
  };
  {
    // An empty file of the earlier structure has no key "3": earlier, also while empty.
    TVAccess old;
    make("JOU_Table", "OLD.DAT", old);
    EXPECT_TRUE(JournalHasOldLayout(old));
    old.ClearBuffer();
    old.SetFieldValue(QStringLiteral("DebKonto"), QStringLiteral("10001"));
    old.SetFieldValue(QStringLiteral("DruckDatum"), QStringLiteral("01.02.90"));
    old.SetFieldValue(QStringLiteral("DatumKey"), QStringLiteral("01.02.90"));
    ASSERT_EQ(old.Insert(), 0);
    old.SetIndexNumber(1);
    EXPECT_TRUE(JournalHasOldLayout(old));
    EXPECT_EQ(old.IndexNumber(), 1);
  }
  {
    TVAccess current;
    make("JOU_TableNeu", "NEU.DAT", current);
    EXPECT_FALSE(JournalHasOldLayout(current));
    add(current, 2024 * 65536 + 3 * 256 + 2);
    EXPECT_FALSE(JournalHasOldLayout(current));
  }
  {
    // An earlier file that was given all four keys: the first print date's year part tells.
    TVAccess mixed;
    make("JOU_TableNeu", "MIXED.DAT", mixed);
    add(mixed, 2301 * 65536 + 1 * 256 + 1);
    EXPECT_TRUE(JournalHasOldLayout(mixed));
  }
}

}  // namespace
