// The libraries' data module without a display: directories per file number, naming, the
// database directory file with tenants, the company record cache, parameters and paths.
#include "AppCoreFixture.h"
#include "BTRVTypes.h"
#include "ConvertError.h"
#include "DMGlobal.h"

#include <QMessageBox>
#include <QTimer>

using libcommon::TDM_Global;
using libcommon::TLibraryVariant;

namespace {

// Runs the module with the fixture's root as current directory and collects the table layer's
// messages in a list, so a test can compare them without a box coming up.
class DMGlobalTest : public AppCoreFixture {
 protected:
  void SetUp() override {
    AppCoreFixture::SetUp();
    // The current directory belongs to the whole process, so it is kept here and put back in
    // TearDown. FRoot is there only after the base SetUp.
    FOldDir = QDir::currentPath();
    QDir::setCurrent(FRoot);
    btrv::SetBtrvMessageHandler([this](const QString&, const QString& text) { FLayerMessages << text; });
    // Only the constructor matters: it puts company "1" and the current naming in force, so no
    // test inherits what an earlier one left in BTRVI.
    libcommon::TDataModule1 defaults;
  }
  void TearDown() override {
    // The handler holds this fixture's address and must be gone before the fixture is.
    btrv::SetBtrvMessageHandler({});
    QDir::setCurrent(FOldDir);
    AppCoreFixture::TearDown();
  }
  QString FOldDir;
  QStringList FLayerMessages;
};

// The file number decides the directory and the table decides the file name. The two are checked
// together for both variants, along with the warning that an undefined number raises.
TEST_F(DMGlobalTest, DirectoriesPerFileNumberDifferOnlyIn58) {
  BTRVI::DataDir = FRoot + QStringLiteral("DATA/BASE/");
  struct TCase {
    unsigned Number;
    const char* Table;  // the table opened on it
    const char* Documents;
    const char* Scheduling;
  };
  const QString data = BTRVI::DataDir;
  // Number 3 leads to Pfad[1], 17 to Pfad[4], 39 and 84 to Pfad[6]. Number 58 leads to Pfad[6] for
  // documents but is undefined for scheduling; 48 is undefined for both. A nullptr marks a table
  // the scheduling variant does not have, and that pair is skipped.
  const TCase cases[] = {
      {0, "FIR", "DATA/BASE/KZ_FIR_1.DAT", "DATA/BASE/KZ_FIR_1.DAT"},
      {3, "DEB", "/adr/KZ_ADR_1.DAT", "/adr/KZ_ADR_1.DAT"},
      {17, "FKT", "/auf/KZ_FKT_1.DAT", nullptr},
      {39, "DOC", "/sonst/KZ_DOC_1.DAT", nullptr},
      {58, "FIR", "/sonst/KZ_FIR_1.DAT", "DATA/BASE/KZ_FIR_1.DAT"},
      {48, "FIR", "DATA/BASE/KZ_FIR_1.DAT", "DATA/BASE/KZ_FIR_1.DAT"},
      {84, "FIR", "/sonst/KZ_FIR_1.DAT", "/sonst/KZ_FIR_1.DAT"},
  };
  auto expected = [&](const char* t) {
    const QString s = QString::fromLatin1(t);
    // A leading slash marks a path below one of the company directories, taken as it stands; the
    // others lie below the fixture's root.
    return s.startsWith(QLatin1Char('/')) ? s : FRoot + s;
  };
  for (TLibraryVariant variant : {TLibraryVariant::Documents, TLibraryVariant::Scheduling}) {
    TDM_Global dm(variant);
    // Set after the module is made, because its constructor clears the company directories.
    BTRVI::Pfad[1] = QStringLiteral("/adr/");
    BTRVI::Pfad[4] = QStringLiteral("/auf/");
    BTRVI::Pfad[6] = QStringLiteral("/sonst/");
    for (const TCase& c : cases) {
      const char* want = variant == TLibraryVariant::Documents ? c.Documents : c.Scheduling;
      if (!want) continue;
      FLayerMessages.clear();
      // Numbers without a table in both variants borrow FIR_GET: 58 with it gives
      // /sonst/KZ_FIR_1.DAT for documents.
      btrv::TBTRVTable& table = QLatin1String(c.Table) == QLatin1String("DEB")   ? dm.DEB
                                : QLatin1String(c.Table) == QLatin1String("FKT") ? dm.FKT
                                : QLatin1String(c.Table) == QLatin1String("DOC") ? dm.DOC
                                                                                 : dm.FIR_GET;
      EXPECT_EQ(dm.FilePathForNumber(c.Number, table), expected(want)) << c.Number;
      // An undefined number is no error: the path falls back to the data directory and the layer
      // reports it once. The messages are cleared before each case, so the comparison sees this
      // case's alone.
      const bool undefined = c.Number == 48 || (c.Number == 58 && variant == TLibraryVariant::Scheduling);
      EXPECT_EQ(FLayerMessages, undefined ? QStringList{QStringLiteral("ACHTUNG!\rDateinummer: %1 nicht definiert!")
                                                             .arg(c.Number)}
                                          : QStringList())
          << c.Number;
    }
  }
}

TEST_F(DMGlobalTest, EmptyCompanyDirectoryMeansTheDataDirectory) {
  TDM_Global dm(TLibraryVariant::Documents);
  dm.ReadDatabaseDirectory(QString());
  // A directory of blanks counts as empty, so the file number's own directory gives way to
  // DataDir.
  BTRVI::Pfad[6] = QStringLiteral("   ");
  EXPECT_EQ(dm.FilePathForNumber(39, dm.DOC), BTRVI::DataDir + QStringLiteral("KZ_DOC_1.DAT"));
}

TEST_F(DMGlobalTest, CompanyThreeMakesItsRegisterInItsDirectoryAndOldNamesUseJvq) {
  const QString other = FRoot + QStringLiteral("ANDERE/");
  ASSERT_TRUE(QDir().mkpath(other));
  {
    TDM_Global dm(TLibraryVariant::Documents);
    dm.ReadDatabaseDirectory(QString());
    BTRVI::Firma = QStringLiteral("3");
    BTRVI::Pfad[6] = other;
    // The file does not exist yet; opening creates it first, in the company's directory and with
    // the company's digit.
    dm.OpenTableByNumber(39, dm.DOC);
    EXPECT_TRUE(dm.DOC.Active());
    EXPECT_TRUE(QFileInfo::exists(other + QStringLiteral("KZ_DOC_3.DAT")));
    // Opened again for company 1, the register is named from its designed name again.
    BTRVI::Firma = QStringLiteral("1");
    // The table still carries company 3's name at this point. The new name starts from the
    // designed one, so the digit becomes 1 while the directory, unchanged in Pfad[6], stays the
    // same.
    dm.OpenTableByNumber(39, dm.DOC);
    EXPECT_TRUE(QFileInfo::exists(other + QStringLiteral("KZ_DOC_1.DAT")));
  }
  // The naming marker is read without regard to letter case.
  for (const char* marker : {"QOLT", "qolt"}) {
    WriteFile(QStringLiteral("SYSTEM/DDF_DIR"), QStringLiteral("DATA\\BASE\\\r\n%1\r\n").arg(QLatin1String(marker)));
    TDM_Global dm(TLibraryVariant::Documents);
    // Puts the current naming back in force, so the false checked below comes from reading the
    // file and not from the earlier pass of the loop.
    libcommon::TDataModule1 defaults;
    dm.ReadDatabaseDirectory(QString());
    EXPECT_FALSE(BTRVI::NewFileNames);
    BTRVI::Firma = QStringLiteral("3");
    BTRVI::Pfad[6] = QString();
    EXPECT_EQ(dm.FilePathForNumber(39, dm.DOC), BTRVI::DataDir + QStringLiteral("JVQDOC3.DAT"));
  }
}

TEST_F(DMGlobalTest, DatabaseDirectoryFileOfTheTenants) {
  QDir().mkpath(FRoot + QStringLiteral("NORD"));
  // The first line is the data directory, the second the naming, and flags follow: MM sets
  // MultiMandant and PERVASIVE sets the module's own flag.
  WriteFile(QStringLiteral("SYSTEM/DDF_DIR"), QStringLiteral("DATA\\BASE\\\r\nORVILAN\r\nMM\r\nPERVASIVE\r\n"));
  WriteFile(QStringLiteral("SYSTEM/DDF_DIR_Nord"), QStringLiteral("NORD\\\r\nORVILAN\r\n"));
  TDM_Global dm(TLibraryVariant::Scheduling);
  dm.ReadDatabaseDirectory(QString());
  EXPECT_TRUE(BTRVI::MultiMandant);
  EXPECT_TRUE(dm.Pervasive());
  dm.ReadDatabaseDirectory(QStringLiteral("Nord"));
  EXPECT_EQ(BTRVI::DataDir, FRoot + QStringLiteral("NORD\\"));
  EXPECT_TRUE(BTRVI::MultiMandant);  // a tenant file without flags leaves the default's in force
  // Unlike MultiMandant, this flag follows the file read last: the tenant's file does not name it,
  // so it drops to false.
  EXPECT_FALSE(dm.Pervasive());

  // A missing tenant file is not made; names that are no plain name are refused.
  for (const char* tenant : {"Sued", "../x", "a\\b", "x..y", "a\tb", "standard"}) {
    // "Sued" has no file; "../x", "a\b", "x..y" and the name with a tab are no plain names;
    // lower-case "standard" is not taken for the default tenant.
    EXPECT_THROW(dm.ReadDatabaseDirectory(QString::fromLatin1(tenant)), libcommon::ELibraryDataError) << tenant;
    // A refused tenant also empties DataDir, so the directory of the tenant read before cannot
    // stay in use by mistake.
    EXPECT_TRUE(BTRVI::DataDir.isEmpty()) << tenant;
  }
  EXPECT_FALSE(QFileInfo::exists(FRoot + QStringLiteral("SYSTEM/DDF_DIR_Sued")));
  EXPECT_FALSE(QFileInfo::exists(FRoot + QStringLiteral("x")));

  // A one-line file sets the data directory and leaves the naming.
  BTRVI::NewFileNames = false;
  WriteFile(QStringLiteral("SYSTEM/DDF_DIR"), QStringLiteral("EINZEILIG\\\r\n"));
  dm.ReadDatabaseDirectory(QString());
  EXPECT_EQ(BTRVI::DataDir, FRoot + QStringLiteral("EINZEILIG\\"));
  // The flag was set to false before the read; a read that fell back to the default naming would
  // show true here.
  EXPECT_FALSE(BTRVI::NewFileNames);

  // The missing default file is made with the default lines.
  QFile::remove(FRoot + QStringLiteral("SYSTEM/DDF_DIR"));
  dm.ReadDatabaseDirectory(QString());
  // The file just made is read in the same call, so DataDir is set without a second one.
  EXPECT_EQ(BTRVI::DataDir, FRoot + QStringLiteral("DATA\\BASE\\"));
  EXPECT_TRUE(ReadFile(QStringLiteral("SYSTEM/DDF_DIR")).startsWith(QStringLiteral("DATA\\BASE\\\r\nORVILAN")));
}

TEST_F(DMGlobalTest, CompanyRecordsAreCachedAndPathsKeptWhenRecordTwoIsMissing) {
  TDM_Global dm(TLibraryVariant::Documents);
  dm.ReadDatabaseDirectory(QString());
  EXPECT_EQ(dm.LastCompanyRecord(), -1);
  // The fixture's data root has no company file: it is made empty, no record is found.
  EXPECT_FALSE(dm.OpenCompanyFiles(2, false));
  // The record number is remembered even though the search found nothing.
  EXPECT_EQ(dm.LastCompanyRecord(), 2);
  EXPECT_TRUE(dm.OpenCompanyFiles(2, false));  // the cache answers without reading
  // The cache compares the record number only, so the true above does not say that the record
  // exists. Forcing repeats the search and gives the real answer.
  EXPECT_FALSE(dm.OpenCompanyFiles(2, true));
  BTRVI::Pfad[6] = QStringLiteral("VORHER\\");
  BTRVI::KopfForm = QStringLiteral("Kopf");
  dm.ReadPaths();
  EXPECT_EQ(BTRVI::Pfad[6], QStringLiteral("VORHER\\"));
  EXPECT_EQ(BTRVI::KopfForm, QStringLiteral("Kopf"));
  // No view belongs to 7, so there is nothing to search and the answer is true.
  EXPECT_TRUE(dm.OpenCompanyFiles(7, false));
}

TEST_F(DMGlobalTest, SettingsFollowTheirRules) {
  // The second half brings up a real message box, which needs a QApplication.
  if (!qobject_cast<QApplication*>(QCoreApplication::instance())) GTEST_SKIP() << "needs the GUI application";
  TDM_Global dm(TLibraryVariant::Documents);
  // Values picked to hit one rule each; fields left out, such as those behind Zeilenabst and
  // FibuMandant, come back from source as a null QString and must give the defaults.
  QMap<QString, QString> record{{"OhneLip", "False"},      {"notMASOverWrite", "True"}, {"EuroKurs", "0"},
                                {"LTInitSize", "3"},       {"TimeSwitch", "5"},         {"Anschrift_1_2", "254"},
                                {"Std_Pro_Tag", ""},       {"Euro", "True"},            {"EuroKonv", "True"},
                                {"MwStS1", "19,00"},       {"Steuernummer", "12/345"},  {"EM3", "Stueck-lang"},
                                {"UserLogin", "true"}};
  auto source = [&](const char* name) {
    const auto it = record.constFind(QString::fromLatin1(name));
    return it == record.constEnd() ? QString() : *it;
  };
  dm.ApplySettings(source);
  const libcommon::TLibrarySettings& s = dm.Settings();
  // This flag and the next come out inverted: "False" in the record gives true, "True" gives
  // false.
  EXPECT_TRUE(s.OhneLip);
  EXPECT_FALSE(s.NotMASOverWrite);
  // A rate of 0 is replaced by the default rate.
  EXPECT_DOUBLE_EQ(s.EuroKurs, 1.95583);
  // Values outside what a field accepts are replaced too: 3 gives 10 here, a TimeSwitch of 5 gives
  // 0 and an Anschrift_1_2 of 254 gives 2.
  EXPECT_EQ(s.LTInitSize, 10);
  EXPECT_EQ(s.TimeSwitch, 0);
  EXPECT_EQ(s.Anschrift12, 2);
  EXPECT_DOUBLE_EQ(s.StdProTag, 8);
  EXPECT_EQ(s.Zeilenabst, 1);
  EXPECT_EQ(s.FibuMandant, 1);
  EXPECT_TRUE(s.EuroKonv);
  // Both euro fields are "True" in the record, yet with EuroKonv on, Euro ends up false.
  EXPECT_FALSE(s.Euro);
  // The record's text has a decimal comma: "19,00" is read as 19.
  EXPECT_DOUBLE_EQ(s.MwStS[1], 19.0);
  EXPECT_EQ(s.Steuernummer, QStringLiteral("12/345"));
  // Units of measure keep six characters, so "Stueck-lang" becomes "Stueck".
  EXPECT_EQ(s.EM[3], QStringLiteral("Stueck"));
  EXPECT_FALSE(s.UserLogin);  // only "True" as written

  // A rate that is no number: the warning, then the default rate.
  record["EuroKurs"] = QStringLiteral("x");
  record["Anschrift_1_2"] = QStringLiteral("1");
  QString shown;
  // ApplySettings does not return while the warning is open, so the click has to be queued
  // beforehand; the box's own event loop then runs it.
  QTimer::singleShot(0, [&] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (auto* box = qobject_cast<QMessageBox*>(w)) {
        shown = box->text();
        for (QAbstractButton* b : box->buttons())
          if (b->text() == QLatin1String("OK")) b->click();
      }
  });
  // An empty hook lets the warning appear as a real QMessageBox, which the queued function looks
  // for among the top-level widgets.
  Messages::SetHook({});
  dm.ApplySettings(source);
  EXPECT_TRUE(shown.startsWith(QStringLiteral("Es ist ein Fehler aufgetreten!"))) << shown.toStdString();
  EXPECT_TRUE(shown.endsWith(QStringLiteral("\"MSVCRT40.DLL"))) << shown.toStdString();
  EXPECT_DOUBLE_EQ(dm.Settings().EuroKurs, 1.95583);
  // 1 is an accepted value and is kept, where 254 was replaced before.
  EXPECT_EQ(dm.Settings().Anschrift12, 1);
  // A value the parameters' conversion cannot read reaches the caller.
  record["DEL1"] = QStringLiteral("abc");
  // EuroKurs is hidden from this pass because its text is still "x": the warning would open again
  // with no click queued, and the test would hang.
  EXPECT_THROW(dm.ApplySettings([&](const char* name) { return QLatin1String(name) == QLatin1String("EuroKurs")
                                                                   ? QString() : source(name); }),
               EConvertError);
}

}  // namespace

namespace {

// The scheduling entries' layout, as the scheduling library writes it.
TEST(SchedulingTables, TheEntriesLayout) {
  using namespace servalo::dictionary;
  // Checks the definition that fixes how scheduling entries lie in the data file. A shifted offset
  // or a changed size would make existing files read wrongly, so both are pinned by number.
  const TTableDef* wpn = FindTableDefinition("WN_WPN");
  ASSERT_NE(wpn, nullptr);
  EXPECT_TRUE(ValidateTableDef(*wpn).empty());
  EXPECT_EQ(wpn->RecordLength, 157);
  EXPECT_EQ(std::string(wpn->Location), "KZ_WPN_1.DAT");
  EXPECT_EQ(wpn->CodePage, TTextCodePage::Oem);
  // Each pair is offset and size in bytes. For Anmerkung they add up to 117 + 40 = 157, the record
  // length checked above.
  const std::pair<const char*, std::pair<uint16_t, uint16_t>> fields[] = {
      {"Satzzaehler", {1, 4}}, {"MonteurNr", {9, 10}}, {"vonDateTime", {59, 8}},
      {"VorgabeZeit", {75, 8}}, {"PlanQuaY", {88, 5}}, {"Anmerkung", {117, 40}}};
  for (const auto& [name, where] : fields) {
    const TFieldDef* f = FindField(*wpn, name);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(f->Offset, where.first) << name;
    EXPECT_EQ(f->Size, where.second) << name;
  }
  EXPECT_EQ(FindField(*wpn, "bisDateTime")->DataType, dtFloat);
  ASSERT_EQ(wpn->Indexes.size(), 3u);
  // The order counts twice: the position in the list is the index's position in the definition,
  // and the order within a row is the order in which its segments sort.
  const std::vector<std::vector<std::string>> keys = {
      {"KZ", "Satzzaehler"}, {"MonteurNr", "vonDateTime", "bisDateTime"}, {"MonteurNr", "PlanQuaX", "PlanQuaY"}};
  for (size_t i = 0; i < keys.size(); ++i) {
    ASSERT_EQ(wpn->Indexes[i].Segments.size(), keys[i].size());
    for (size_t s = 0; s < keys[i].size(); ++s) {
      EXPECT_EQ(std::string(wpn->Indexes[i].Segments[s].Field), keys[i][s]);
      // The flag is expected on every segment of a key, not only on the first.
      EXPECT_EQ(wpn->Indexes[i].Segments[s].Flags, kDupMod);
    }
  }
}

}  // namespace
