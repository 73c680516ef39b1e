// The document library through the program's main window and its exports.
#include "LibraryFixture.h"
#include "LockHolderProcess.h"

namespace {

// Adds a direct way to the library's export. Call looks the symbol up in the loaded library and
// passes company, tenant, kind, key and version as the test wants them, which ShowDocumentHistory
// leaves no room for; the result holds the windows and message boxes seen meanwhile.
class ArchivonTest : public LibraryFixture {
 protected:
  // DisplayModalFormDKP as the program's call, with the values given.
  TSeen Call(THauptform& hf, const QString& firma, const QString& mandant, char kind, const QString& key,
             const QString& version, const QString& kopf = QString()) {
    auto show = reinterpret_cast<RuntimeLibraries::TDisplayModalFormDKP>(
        hf.ArchivonLib.Symbol(QStringLiteral("DisplayModalFormDKP")));
    EXPECT_NE(show, nullptr);
    // EXPECT_NE lets the function run on, so a symbol that was not found has to be caught here
    // before it is called. The empty result then fails the caller's window count.
    if (!show) return {};
    return Watch([&] {
      show(reinterpret_cast<void*>(hf.winId()), P(S(firma)), P(S(mandant)), kind, P(S(key)), P(S(kopf)),
           P(S(QStringLiteral("Fuss"))), P(S(QString())), P(S(version)));
    });
  }
  // The last path part, thus the bare file name. An index beyond the list gives an empty name
  // instead of a crash, because value() is used.
  static QString FileOf(const TDocumentWindowSeen& w, int i) { return Path(w.OpenFiles.value(i)).section(QLatin1Char('/'), -1); }
};

// Spelled out a second time, so a change to the library's own text makes the version test fail.
const QString kArchivonVersionError = QStringLiteral(
    "Diese Version der Dokumentenverwaltung ist nicht\r\nmit der von Ihnen eingesetzten Version kompatibel.");

TEST_F(ArchivonTest, TheAddressWindowsCallOpensTheWindowForTheAccount) {
  THauptform hf({});
  ASSERT_TRUE(hf.ArchivonLib.Loaded());
  // 70 characters go in and 64 are expected in the window below: a form name is cut to 64 on its
  // way through the call.
  BTRVI::KopfForm = QString(70, QLatin1Char('k'));
  TSeen seen = Watch([&] { EXPECT_TRUE(hf.ShowDocumentHistory(QLatin1Char('K'), QStringLiteral("70001"))); });
  EXPECT_TRUE(seen.Boxes.isEmpty()) << seen.Boxes.join(QLatin1Char('|')).toStdString();
  ASSERT_EQ(seen.Windows.size(), 1);
  const TDocumentWindowSeen& w = seen.Windows[0];
  EXPECT_EQ(w.Caption, QStringLiteral("Dokumentenverwaltung"));
  EXPECT_EQ(w.Kind, QLatin1Char('K'));
  EXPECT_EQ(w.Key, QStringLiteral("70001"));
  EXPECT_EQ(w.KopfForm, QString(64, QLatin1Char('k')));
  EXPECT_TRUE(w.Modal);
  EXPECT_EQ(w.Parent, &hf);  // the caller's window is adopted
  // One entry for each table of the documents variant (DOC, FKT, DEB, KRE, PER), with the register
  // at index 0.
  ASSERT_EQ(w.OpenFiles.size(), 5);
  for (const QString& f : w.OpenFiles) EXPECT_FALSE(f.isEmpty());
  EXPECT_EQ(FileOf(w, 0), QStringLiteral("KZ_DOC_1.DAT"));
  EXPECT_TRUE(QFileInfo::exists(FRoot + QStringLiteral("DATA/BASE/KZ_DOC_1.DAT")));
  // Every call makes a window of its own; none is left afterwards.
  seen = Watch([&] { hf.ShowDocumentHistory(QLatin1Char('D'), QStringLiteral("10000")); });
  ASSERT_EQ(seen.Windows.size(), 1);
  // The loop's w hides the reference declared above. That one pointed into the earlier result and
  // may not be used once seen has been assigned again.
  for (QWidget* w : QApplication::topLevelWidgets()) EXPECT_NE(w->objectName(), QStringLiteral("Dokumentenverwaltung"));

  // The export without an account (looked up by the program, not called) opens the same window.
  auto plain = reinterpret_cast<RuntimeLibraries::TDisplayModalForm>(hf.ArchivonLib.Symbol(QStringLiteral("DisplayModalForm")));
  ASSERT_NE(plain, nullptr);
  seen = Watch([&] {
    plain(reinterpret_cast<void*>(hf.winId()), P(S(QStringLiteral("1"))), P(S(QString())), P(S(QStringLiteral("Vorgabe"))),
          P(S(QStringLiteral("Kopf"))), P(S(QStringLiteral("Fuss"))), P(S(QStringLiteral("Q93"))));
  });
  ASSERT_EQ(seen.Windows.size(), 1);
  // This export has no parameter for an account, so the window reports the null character as its
  // kind.
  EXPECT_EQ(seen.Windows[0].Kind, QChar(0));
  EXPECT_EQ(seen.Windows[0].KopfForm, QStringLiteral("Kopf"));
  EXPECT_EQ(seen.Windows[0].Preset, QStringLiteral("Vorgabe"));
  EXPECT_TRUE(seen.Windows[0].Modal);
}

TEST_F(ArchivonTest, VersionCodesAndAccounts) {
  THauptform hf({});
  struct TCase {
    const char* Version;
    char Kind;
    const char* Key;
    bool Opens;
    char KeptKind;  // 0: none
  };
  // The first five rows are about the version: a listed code opens the window, while an empty, an
  // unlisted and a lower-case one are refused. The last two carry a good code but no usable
  // account: 'D' comes without a key and 'X' is no known kind, so the window opens with neither
  // kind nor key.
  const TCase cases[] = {
      {"Q93", 'K', "70001", true, 'K'}, {"Q77", 'P', "1001", true, 'P'}, {"", 'K', "70001", false, 0},
      {"Q12", 'K', "70001", false, 0},  {"q93", 'K', "70001", false, 0}, {"Q93", 'D', "", true, 0},
      {"Q93", 'X', "7", true, 0},
  };
  for (const TCase& c : cases) {
    const TSeen seen = Call(hf, QStringLiteral("1"), QString(), c.Kind, QLatin1String(c.Key), QLatin1String(c.Version));
    EXPECT_EQ(seen.Windows.size(), c.Opens ? 1 : 0) << c.Version;
    // A refusal shows exactly one box with the version text and no window; a call that opens shows
    // no box at all.
    EXPECT_EQ(seen.Boxes, c.Opens ? QStringList() : QStringList{Shown(kArchivonVersionError)}) << c.Version;
    // The window count above is only an EXPECT, so the loop must skip the rest itself before it
    // indexes the list.
    if (seen.Windows.size() != 1) continue;
    EXPECT_EQ(seen.Windows[0].Kind, QChar(uchar(c.KeptKind))) << c.Version << c.Kind;
    EXPECT_EQ(seen.Windows[0].Key, c.KeptKind ? QLatin1String(c.Key) : QString()) << c.Kind;
  }
}

TEST_F(ArchivonTest, CompaniesAndNaming) {
  THauptform hf({});
  // Company "12" is company 1.
  TSeen seen = Call(hf, QStringLiteral("12"), QString(), 'D', QString(), QStringLiteral("Q93"));
  ASSERT_EQ(seen.Windows.size(), 1);
  EXPECT_EQ(FileOf(seen.Windows[0], 0), QStringLiteral("KZ_DOC_1.DAT"));

  // Company 3 with its own directory for other data (Pfad6 of its record 2).
  const QString other = FRoot + QStringLiteral("FIRMA3/");
  ASSERT_TRUE(QDir().mkpath(other));
  QString error;
  // Company 3 needs a company file with its records in place, because the block below edits record
  // 2 and does not insert one.
  ASSERT_TRUE(servalo::dictionary::WriteDefaultCompanyFile(FRoot + QStringLiteral("DATA/BASE/"),
                                                           FRoot + QStringLiteral("DATA/BASE/KZ_FIR_3.DAT"),
                                                           QDate::currentDate(), &error));
  {
    // These values belong to the test's own copy of the core; the library gets the company through
    // the call. The block also ends the module's life before that call, so its views of the
    // company file are closed when the library opens the same file.
    BTRVI::Firma = QStringLiteral("3");
    BTRVI::DataDir = FRoot + QStringLiteral("DATA/BASE/");
    libcommon::TDM_Global dm(libcommon::TLibraryVariant::Documents);
    ASSERT_TRUE(dm.OpenCompanyFiles(2, true));
    // FIR_LW is the view on record 2, which the forced OpenCompanyFiles(2) has just placed on its
    // record; Edit needs that position.
    dm.FIR_LW.Edit();
    dm.FIR_LW.FieldByName(QStringLiteral("Pfad6")).SetAsString(other);
    dm.FIR_LW.Post();
  }
  seen = Call(hf, QStringLiteral("3"), QString(), 'D', QString(), QStringLiteral("Q93"));
  ASSERT_EQ(seen.Windows.size(), 1);
  // The register is file number 39, whose directory is Pfad[6]. Company 3 therefore gets its own
  // folder as well as its own digit in the name: FIRMA3/KZ_DOC_3.DAT.
  EXPECT_EQ(Path(seen.Windows[0].OpenFiles.value(0)), Path(other + QStringLiteral("KZ_DOC_3.DAT")));
  EXPECT_TRUE(QFileInfo::exists(other + QStringLiteral("KZ_DOC_3.DAT")));
  // The next call for company 1, whose record 2 leaves the path empty, keeps nothing of it.
  seen = Call(hf, QStringLiteral("1"), QString(), 'D', QString(), QStringLiteral("Q93"));
  ASSERT_EQ(seen.Windows.size(), 1);
  EXPECT_EQ(Path(seen.Windows[0].OpenFiles.value(0)), Path(FRoot + QStringLiteral("DATA/BASE/KZ_DOC_1.DAT")));

  // The old naming of a root whose directory file says "QOLT".
  WriteFile(QStringLiteral("SYSTEM/DDF_DIR"), QStringLiteral("DATA\\BASE\\\r\nQOLT\r\n"));
  seen = Call(hf, QStringLiteral("3"), QString(), 'D', QString(), QStringLiteral("Q93"));
  ASSERT_EQ(seen.Windows.size(), 1);
  // Only the name is compared here. The company digit stays the last character before the
  // extension: KZ_DOC_3.DAT turns into JVQDOC3.DAT.
  EXPECT_EQ(FileOf(seen.Windows[0], 0), QStringLiteral("JVQDOC3.DAT"));
}

TEST_F(ArchivonTest, TenantsChooseTheirDatabaseDirectoryFile) {
  THauptform hf({});
  // Nord is the beginning of Nordwest, so a tenant name cut too short would lead to the wrong
  // folder and show up in the comparison.
  for (const char* dir : {"NORD", "NORDWEST"}) QDir().mkpath(FRoot + QLatin1String(dir));
  WriteFile(QStringLiteral("SYSTEM/DDF_DIR_Nord"), QStringLiteral("NORD\\\r\nORVILAN\r\n"));
  WriteFile(QStringLiteral("SYSTEM/DDF_DIR_Nordwest"), QStringLiteral("NORDWEST\\\r\nORVILAN\r\n"));
  struct TCase {
    const char* Tenant;
    const char* Folder;  // of the document register; nullptr: refused
  };
  // An empty tenant and "Standard" both mean the default file. "Nordwest1234" reaches
  // DDF_DIR_Nordwest, the file named by its first eight characters. "Sued" has no file and "../x"
  // is no plain name, so both are refused.
  const TCase cases[] = {{"", "DATA/BASE"},         {"Standard", "DATA/BASE"},  {"Nord", "NORD"},
                         {"Nordwest1234", "NORDWEST"}, {"Sued", nullptr},          {"../x", nullptr}};
  for (const TCase& c : cases) {
    const TSeen seen = Call(hf, QStringLiteral("1"), QLatin1String(c.Tenant), 'D', QString(), QStringLiteral("Q93"));
    // A refused tenant ends the call before a window is made: one error box and nothing else, and
    // no fallback to the default data.
    if (!c.Folder) {
      EXPECT_TRUE(seen.Windows.isEmpty()) << c.Tenant;
      ASSERT_EQ(seen.Boxes.size(), 1) << c.Tenant;
      EXPECT_TRUE(seen.Boxes[0].startsWith(QStringLiteral("Fehler beim Aufruf der Dokumentenverwaltung!\n"))) << c.Tenant;
      continue;
    }
    ASSERT_EQ(seen.Windows.size(), 1) << c.Tenant;
    EXPECT_TRUE(seen.Boxes.isEmpty()) << c.Tenant;
    // Sections 0 to -2 drop the file name and keep the folder, NORD/KZ_DOC_1.DAT giving NORD.
    EXPECT_EQ(Path(seen.Windows[0].OpenFiles.value(0)).section(QLatin1Char('/'), 0, -2),
              Path(FRoot + QLatin1String(c.Folder)))
        << c.Tenant;
  }
  // The refused call must not leave a tenant file behind, or the next call with that name would
  // succeed.
  EXPECT_FALSE(QFileInfo::exists(FRoot + QStringLiteral("SYSTEM/DDF_DIR_Sued")));
  EXPECT_FALSE(QFileInfo::exists(FRoot + QStringLiteral("DATA/BASE/KZ_DOC_1.DAT")) &&
               QFileInfo::exists(FRoot + QStringLiteral("x")));
}

TEST_F(ArchivonTest, AFileThatCannotBeOpenedIsShownOnceAndTheWindowOpens) {
  THauptform hf({});
  // The project heads are no data file: the register opens, the files after it stay closed.
  WriteFile(QStringLiteral("DATA/BASE/KZ_FKT_1.DAT"), QStringLiteral("keine Datendatei"));
  TSeen seen = Call(hf, QStringLiteral("1"), QString(), 'D', QString(), QStringLiteral("Q93"));
  // One box although four files stay closed: opening ends at the first error, and the window is
  // shown all the same.
  ASSERT_EQ(seen.Boxes.size(), 1);
  EXPECT_TRUE(seen.Boxes[0].startsWith(QStringLiteral("Fehler beim Aufruf der Dokumentenverwaltung!\n")));
  ASSERT_EQ(seen.Windows.size(), 1);
  const QStringList open = seen.Windows[0].OpenFiles;
  // The list keeps its five places with an empty string for each closed table, so the indexes
  // below hold.
  ASSERT_EQ(open.size(), 5);
  EXPECT_FALSE(open[0].isEmpty());
  for (int i = 1; i < 5; ++i) EXPECT_TRUE(open[i].isEmpty()) << i;
  // With the unreadable file gone, the next call can create a proper one in its place.
  QFile::remove(FRoot + QStringLiteral("DATA/BASE/KZ_FKT_1.DAT"));

  // Another workstation holds the register exclusively: status 88, the window still opens.
  Call(hf, QStringLiteral("1"), QString(), 'D', QString(), QStringLiteral("Q93"));  // makes the files
  const QString ddf = FRoot + QStringLiteral("DATA/BASE/");
  TLockHolderProcess holder;
  // The returned pointer owns the open table, so the exclusive open lasts as long as the holder
  // keeps it. The path is captured by value; nullptr reports that the open failed.
  ASSERT_TRUE(holder.Start([ddf]() -> std::shared_ptr<void> {
    auto v = std::make_shared<TVAccess>();
    v->SetRefreshLocations(false);
    v->SetDdfPath(ddf);
    v->SetTableName(QStringLiteral("DOC_Table"));
    v->SetLocation(ddf + QStringLiteral("KZ_DOC_1.DAT"));
    v->SetOpenMode(omExclusive);
    if (v->Open() != 0) return nullptr;
    return v;
  }));
  seen = Call(hf, QStringLiteral("1"), QString(), 'D', QString(), QStringLiteral("Q93"));
  // Released before the checks, since a failing ASSERT leaves the test at once.
  holder.Release();
  ASSERT_EQ(seen.Boxes.size(), 1);
  // Btrieve status 88 is the incompatible mode error: the library's open meets the exclusive one.
  // The number has to reach the user in the box text.
  EXPECT_TRUE(seen.Boxes[0].contains(QStringLiteral("88"))) << seen.Boxes[0].toStdString();
  EXPECT_EQ(seen.Windows.size(), 1);
}

}  // namespace
