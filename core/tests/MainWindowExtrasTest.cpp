// The main window's run-time libraries with the diagnostic mode, the copy-data refresh of the
// planning windows, the Btrieve data module of the start-up, the settings window, and the
// notes window on a new client's database directory file.
#include "AppCoreFixture.h"
#include "BTRVTables.h"
#include "DMGlo.h"
#include "DatenModulBtrieve.h"
#include "IniFile.h"
#include "MainForm.h"
#include "Notiz.h"
#include "PlanningStandIn.h"
#include "Startup.h"
#include "Voreinstell.h"

#include "TCopyData.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>

#include <dlfcn.h>

class MainWindowExtrasTest : public AppCoreFixture {
 protected:
  void SetUp() override {
    AppCoreFixture::SetUp();
    FOldDir = QDir::currentPath();
    QDir::setCurrent(FRoot);
    // A copy-data socket of its own, apart from any other instance of the tests.
    FOldRuntime = qgetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(FRuntime.isValid());
    qputenv("XDG_RUNTIME_DIR", FRuntime.path().toLocal8Bit());
  }
  void TearDown() override {
    qputenv("XDG_RUNTIME_DIR", FOldRuntime);
    QDir::setCurrent(FOldDir);
    AppCoreFixture::TearDown();
  }
  QString FOldDir;
  QByteArray FOldRuntime;
  QTemporaryDir FRuntime;
};

TEST_F(MainWindowExtrasTest, LibrariesLoadByNameWithDiagnosticSteps) {
  struct TCase {
    const char* Name;
    bool Kalendor;       // the stand-in library is in the root as libKalendor93.so
    bool BrokenArchivon;  // a file libArchivon93.so that is no library
    bool ExpectLoaded;
    const char* ExpectDiagnostic;
  };
  const TCase cases[] = {
      {"present", true, true, true, "DLL Name: libKalendor93.so"},
      {"missing", false, false, false, "DLL: libKalendor93.so nicht gefunden!"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    FMessages.clear();
    QFile::remove(FRoot + QStringLiteral("libKalendor93.so"));
    QFile::remove(FRoot + QStringLiteral("libArchivon93.so"));
    if (c.Kalendor) {
      ASSERT_TRUE(QFile::copy(QStringLiteral(TEST_KALENDOR_LIB), FRoot + QStringLiteral("libKalendor93.so")));
    }
    if (c.BrokenArchivon) WriteFile(QStringLiteral("libArchivon93.so"), QStringLiteral("keine Bibliothek"));
    {
      THauptform hf({QStringLiteral("D")});
      EXPECT_TRUE(hf.DiagnosticMode);
      EXPECT_TRUE(FMessages.contains(QStringLiteral("Rootpfad: ") + FRoot));
      EXPECT_TRUE(FMessages.contains(QString::fromUtf8(c.ExpectDiagnostic))) << FMessages.join(QLatin1Char('|')).toStdString();
      EXPECT_EQ(hf.KalendorLib.Loaded(), c.ExpectLoaded);
      EXPECT_EQ(hf.Opener()->SchedulingAvailable, c.ExpectLoaded);
      // A file that is no library leaves its functions unavailable, without a message.
      EXPECT_FALSE(hf.ArchivonLib.Loaded());
      EXPECT_FALSE(hf.ShowDocumentHistory(QLatin1Char('D'), QStringLiteral("10000")));
      if (c.ExpectLoaded) {
        auto calls = reinterpret_cast<const char* (*)()>(dlsym(RTLD_DEFAULT, "TestCalls"));
        void* self = dlopen((FRoot + QStringLiteral("libKalendor93.so")).toLocal8Bit().constData(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(self, nullptr);
        calls = reinterpret_cast<const char* (*)()>(dlsym(self, "TestCalls"));
        ASSERT_NE(calls, nullptr);
        BTRVI::Firma = QStringLiteral("2");
        BTRVI::Mandant = QStringLiteral("Nord");
        hf.OpenScheduling();
        EXPECT_STREQ(calls(), "create:2,,Nord,,Q77;");
        hf.close();  // the shut-down ends the library's window and unloads it
        EXPECT_FALSE(hf.KalendorLib.Loaded());
        EXPECT_TRUE(hf.ShutdownLog.contains(QStringLiteral("Zeitplanung entladen")));
        EXPECT_STREQ(calls(), "create:2,,Nord,,Q77;destroy;");
        dlclose(self);
      } else {
        hf.OpenScheduling();  // nothing to call, nothing happens
      }
    }
  }
  // Without the diagnostic switch ("d" is not it) no step is shown.
  FMessages.clear();
  THauptform quiet({QStringLiteral("d")});
  EXPECT_FALSE(quiet.DiagnosticMode);
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join(QLatin1Char('|')).toStdString();
}

TEST_F(MainWindowExtrasTest, LibraryWithoutAnEntryPointIsFreedAgain) {
  ASSERT_TRUE(QFile::copy(QStringLiteral(TEST_KALENDOR_LIB), FRoot + QStringLiteral("libArchivon93.so")));
  TRuntimeLibrary lib(QStringLiteral("libArchivon93.so"));
  QStringList steps;
  EXPECT_FALSE(lib.Load(FRoot, {QStringLiteral("DisplayModalForm"), QStringLiteral("DisplayModalFormDKP")},
                        [&](const QString& t) { steps << t; }));
  EXPECT_FALSE(lib.Loaded());
  ASSERT_EQ(steps.size(), 1);
  EXPECT_TRUE(steps[0].startsWith(QStringLiteral("Fehler bei LoadLibrary")));
  EXPECT_EQ(lib.Symbol(QStringLiteral("DisplayModalForm")), nullptr);
}

TEST_F(MainWindowExtrasTest, CopyData777RefreshesTheOpenPlanningWindows) {
  THauptform hf({});
  TPlanningStandIn* fault = nullptr;
  TPlanningStandIn* plan = nullptr;
  hf.Opener()->RegisterKind(21, [&](const TOpenRequest&) { return fault = new TPlanningStandIn; });
  hf.Opener()->RegisterKind(7, [&](const TOpenRequest&) { return plan = new TPlanningStandIn; });
  ASSERT_TRUE(TCopyDataServer::IsRunning(TCopyDataServer::MainWindowName()));

  // Neither window open: nothing happens.
  ASSERT_TRUE(TCopyDataServer::Send(TCopyDataServer::MainWindowName(), 777, QByteArray("x")));
  QTest::qWait(50);

  hf.OpenChildWindow(21, QStringLiteral("Störungsplanung"));
  ASSERT_NE(fault, nullptr);
  // Another identifier is ignored.
  ASSERT_TRUE(TCopyDataServer::Send(TCopyDataServer::MainWindowName(), 325, QByteArray("x")));
  ASSERT_TRUE(TCopyDataServer::Send(TCopyDataServer::MainWindowName(), 777, QByteArray("x")));
  ASSERT_TRUE(QTest::qWaitFor([&] { return fault->Refreshes == 1; }, 3000));

  hf.OpenChildWindow(7, QStringLiteral("Wartungsplanung"));
  ASSERT_NE(plan, nullptr);
  ASSERT_TRUE(TCopyDataServer::Send(TCopyDataServer::MainWindowName(), 777, QByteArray()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return fault->Refreshes == 2 && plan->Refreshes == 1; }, 3000));
  QTest::qWait(50);
  EXPECT_EQ(fault->Refreshes, 2);
  hf.close();
}

TEST_F(MainWindowExtrasTest, BtrieveDataModuleFollowsTheProgramsParameters) {
  auto module = Startup::CreateBtrieveDataModule();
  ASSERT_EQ(btrv::DM_Btrieve, module.get());
  BTRVI::DataDir = FRoot + QStringLiteral("DATA\\BASE\\");
  BTRVI::Pfad[6] = FRoot + QStringLiteral("F3\\");
  BTRVI::Firma = QStringLiteral("3");
  // The module reads the parameters at every call: company 3 in the new naming, Pfad6.
  EXPECT_EQ(module->DataPathForFileNumber(71), FRoot + QStringLiteral("F3\\"));
  BTRVI::Pfad[6].clear();
  EXPECT_EQ(module->DataPathForFileNumber(71), BTRVI::DataDir);
  // An undefined number reaches the program's message boxes.
  EXPECT_EQ(module->DataPathForFileNumber(57), QString());
  EXPECT_TRUE(FMessages.contains(QStringLiteral("ACHTUNG!\rDateinummer: 57 nicht definiert!")));
  // The stale reorganisation copy is asked about through the program's Yes/No box; No keeps it.
  QDir().mkpath(FRoot + QStringLiteral("DATA/BASE"));
  WriteFile(QStringLiteral("DATA/BASE/KZ_ADE_3.DAT"), QStringLiteral("x"));
  WriteFile(QStringLiteral("DATA/BASE/KZ_ADE_3.BAK"), QStringLiteral("alt"));
  btrv::TBTRVTable table;
  table.SetTableName(QStringLiteral("KZ_ADE_1.DAT"));
  FAnswer = mrNo;
  FMessages.clear();
  EXPECT_FALSE(module->OpenReorgCopy(92, table));
  ASSERT_EQ(FMessages.size(), 1);
  EXPECT_TRUE(FMessages[0].startsWith(QStringLiteral("Datei: ")));
  EXPECT_EQ(ReadFile(QStringLiteral("DATA/BASE/KZ_ADE_3.BAK")), QStringLiteral("alt"));
  Startup::FreeBtrieveDataModule(module);
  EXPECT_EQ(btrv::DM_Btrieve, nullptr);
  btrv::SetBtrvMessageHandler({});
}

TEST_F(MainWindowExtrasTest, SettingsWindowStoresPresetsAndTreeColumns) {
  THauptform hf({});  // finds the per-user folder first, as at start-up
  TDM_glo glo;
  DM_glo = &glo;
  BTRVI::UserName = QStringLiteral("Anna");
  hf.ExecSettings = [](TVorEinForm* form) {
    form->show();
    form->MenueRadio[2]->setChecked(true);
    form->CBMinMax->setChecked(true);  // hidden; the save stores false
    form->EdEigeneMSN->setText(QStringLiteral("12345678901234567890"));
    form->MemoMSN->setPlainText(QStringLiteral("111\n\n333"));
    form->ToggleViewTab();
    form->CB1->setCurrentIndex(1);
    form->CB2->setCurrentIndex(4);  // "Monteur"
    form->MemoColumns->setPlainText(QStringLiteral("Name\nOrt\nPLZ"));
    form->SpeedButton1Click();
    form->close();
    return 0;
  };
  glo.MSN[2] = QStringLiteral("alt");
  hf.EinstellungenClick();
  EXPECT_EQ(glo.Menue, 2);
  EXPECT_EQ(hf.MenuStyle(), 2);
  TIniFile ini(glo.IniFileName);
  const QString s = QStringLiteral("Anna");
  EXPECT_EQ(ini.ReadString(s, QStringLiteral("EigeneMSN"), QString()), QStringLiteral("123456789012345"));
  EXPECT_FALSE(ini.ReadBool(s, QStringLiteral("MinMax"), true));
  EXPECT_EQ(ini.ReadString(s, QStringLiteral("MSN01"), QString()), QStringLiteral("111"));
  EXPECT_FALSE(ini.ValueExists(s, QStringLiteral("MSN02")));
  EXPECT_EQ(ini.ReadString(s, QStringLiteral("MSN03"), QString()), QStringLiteral("333"));
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Anna Tree"), QStringLiteral("Anzahl 14"), -9), 2);
  EXPECT_EQ(ini.ReadString(QStringLiteral("Anna Tree"), QStringLiteral("142"), QString()), QStringLiteral("PLZ"));
  EXPECT_EQ(VoreinstellLogic::LoadTreeColumns(glo.IniFileName, s, 1, 4),
            (QStringList{QStringLiteral("Name"), QStringLiteral("Ort"), QStringLiteral("PLZ")}));
  // A login whose own number is empty reads no presets: the menu style falls back.
  BTRVI::UserName = QStringLiteral("Bert");
  glo.Menue = 0;
  EXPECT_FALSE(glo.LoadPresets());
  DM_glo = nullptr;
}

TEST_F(MainWindowExtrasTest, NewClientDirectoryFileIsEditedInTheNotesWindow) {
  THauptform hf({});
  WriteFile(QStringLiteral("SYSTEM/DDF_DIR_Nord"), FRoot + QStringLiteral("DATA\\NORD\\\r\nORVILAN\r\n"));
  QString seenExtension;
  hf.ExecNotes = [&](TNotizForm* notes) {
    notes->FormShow();
    EXPECT_TRUE(notes->PlainText());
    EXPECT_EQ(notes->RichEdit1->toPlainText().toStdString(), (FRoot + QStringLiteral("DATA\\NORD\\\nORVILAN")).toStdString());
    notes->AskSaveName = [&](const QString&, const QString& ext) {
      seenExtension = ext;
      return QString();  // cancelled
    };
    notes->RichEdit1->append(QStringLiteral("MM"));
    EXPECT_TRUE(notes->FileSave());
    notes->FileNew();
    notes->RichEdit1->insertPlainText(QStringLiteral("neu"));
    EXPECT_FALSE(notes->FileSave());  // a new text goes to save-as; cancelled leaves it modified
    EXPECT_TRUE(notes->Modified());
    notes->RichEdit1->document()->setModified(false);
    return 0;
  };
  hf.EditDatabaseDirectory(FRoot + QStringLiteral("SYSTEM/DDF_DIR_Nord"));
  EXPECT_EQ(seenExtension, QStringLiteral("*."));
  EXPECT_EQ(ReadFile(QStringLiteral("SYSTEM/DDF_DIR_Nord")).toStdString(), (FRoot + QStringLiteral("DATA\\NORD\\\r\nORVILAN\r\nMM\r\n")).toStdString());
  // The file as written is read back with its flag.
  ASSERT_TRUE(hf.ReadDatabaseDirectory(QStringLiteral("Nord")));
  EXPECT_TRUE(BTRVI::MultiMandant);
}

TEST(NotizLogicTest, ConversionsAndTexts) {
  EXPECT_EQ(NotizLogic::StatusText(3, 12), QStringLiteral("Zeile:   3  Spalte:  12"));
  EXPECT_EQ(NotizLogic::DefaultExtension(QStringLiteral("|Kundeninfo(*.TXD)|*.TXD")), QStringLiteral("TXD"));
  // "\x84" is "ä" in the DOS code page and "„" in the Windows one.
  const QString dosAsWindows = QString(QChar(0x201E));
  const QString windows = NotizLogic::ConvertDosWin(dosAsWindows, false);
  EXPECT_EQ(windows, QStringLiteral("ä"));
  EXPECT_EQ(NotizLogic::ConvertDosWin(windows, true), dosAsWindows);
  EXPECT_EQ(NotizLogic::QtFilter(QStringLiteral("Text Dateien (*.TXT)|*.TXT|Alle Dateien|*.*")),
            QStringLiteral("Text Dateien (*.TXT);;Alle Dateien (*.*)"));
}
