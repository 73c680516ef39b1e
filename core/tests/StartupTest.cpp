// The database directory file, the command line and the engine's version answer.
#include "AppCoreFixture.h"
#include "Startup.h"

#include "TRegionalSettings.h"
#include "ZRFunctions.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QLabel>
#include <QPushButton>

using StartupTest = AppCoreFixture;

TEST_F(StartupTest, ReadsDirectoryFileAndFlags) {
  WriteFile(QStringLiteral("SYSTEM/DDF_DIR"),
            QStringLiteral("/data/base\r\nqolt\r\nMM\r\nmf\r\npervasive\r\n6.15\r\n"));
  bool pervasive = false;
  ASSERT_TRUE(DatabaseDirectory::ReadDatabaseDirectory(QString(), QStringLiteral("/elsewhere/"), &pervasive));
  EXPECT_EQ(BTRVI::DataDir, QStringLiteral("/data/base\\"));  // the missing trailing separator is added
  EXPECT_FALSE(BTRVI::NewFileNames);                          // "QOLT" in any case
  EXPECT_TRUE(BTRVI::MultiMandant);
  EXPECT_FALSE(BTRVI::MultiFirma);  // flag lines are case-sensitive
  EXPECT_TRUE(BTRVI::Engine615);
  EXPECT_TRUE(pervasive);
}

TEST_F(StartupTest, MissingFileIsCreatedOnlyInTheProgramsOwnFolder) {
  QFile::remove(FRoot + QStringLiteral("SYSTEM/DDF_DIR"));
  QDir(FRoot + QStringLiteral("SYSTEM")).removeRecursively();
  // Started from another folder: fatal, nothing written.
  EXPECT_FALSE(DatabaseDirectory::ReadDatabaseDirectory(QString(), QStringLiteral("/usr/bin/")));
  EXPECT_FALSE(QFileInfo::exists(FRoot + QStringLiteral("SYSTEM")));
  EXPECT_TRUE(FMessages.isEmpty());
  // Started from its own folder: the SYSTEM folder is announced and created, then the file.
  ASSERT_TRUE(DatabaseDirectory::ReadDatabaseDirectory(QString(), FRoot.toUpper() == FRoot ? FRoot : FRoot));
  ASSERT_EQ(FMessages.size(), 1);
  EXPECT_TRUE(FMessages[0].startsWith(QStringLiteral("Das Verzeichnis \"") + FRoot + QStringLiteral("SYSTEM/\"")));
  // Written relative to the root, so that a copy of the root keeps to its own files.
  EXPECT_EQ(ReadFile(QStringLiteral("SYSTEM/DDF_DIR")), QStringLiteral("DATA\\BASE\\\r\nORVILAN\r\n"));
  EXPECT_EQ(BTRVI::DataDir, FRoot + QStringLiteral("DATA\\BASE\\"));
}

// Line 1 relative to the root or absolute, and whether the folder it names lies in the root.
TEST_F(StartupTest, DataDirectoryRelativeToTheRoot) {
  const QString outside = QDir::cleanPath(FRoot + QStringLiteral("../elsewhere"));
  const struct {
    QString Line, DataDir;
    bool Inside;
  } cases[] = {
      {QStringLiteral("DATA\\BASE\\"), FRoot + QStringLiteral("DATA\\BASE\\"), true},
      {QStringLiteral("data/base"), FRoot + QStringLiteral("data/base\\"), true},
      {FRoot + QStringLiteral("DATA\\BASE\\"), FRoot + QStringLiteral("DATA\\BASE\\"), true},  // an older file
      {FRoot.chopped(1), FRoot.chopped(1) + QStringLiteral("\\"), true},                        // the root itself
      {outside + QStringLiteral("/DATA/BASE/"), outside + QStringLiteral("/DATA/BASE/"), false},
      {QStringLiteral("..\\elsewhere\\"), FRoot + QStringLiteral("..\\elsewhere\\"), false},  // climbs out
      {FRoot + QStringLiteral("DATA/../../elsewhere/"), FRoot + QStringLiteral("DATA/../../elsewhere/"), false},
      {QStringLiteral("C:\\DATEN\\"), QStringLiteral("C:\\DATEN\\"), false},
      {QStringLiteral("\\DATEN"), QStringLiteral("\\DATEN\\"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Line.toStdString());
    WriteFile(QStringLiteral("SYSTEM/DDF_DIR"), c.Line + QStringLiteral("\r\nORVILAN\r\n"));
    ASSERT_TRUE(DatabaseDirectory::ReadDatabaseDirectory(QString(), QStringLiteral("/elsewhere/")));
    EXPECT_EQ(BTRVI::DataDir, c.DataDir);
    EXPECT_EQ(DatabaseDirectory::LiesInside(BTRVI::DataDir, FRoot), c.Inside);
  }
}

TEST_F(StartupTest, ClientNamesCannotLeaveTheSystemFolder) {
  // With a folder SYSTEM/DDF_DIR_ present, a name that climbs would reach FRoot/x: a decoy
  // there would be read, and a missing one written (the program runs from its own folder).
  ASSERT_TRUE(QDir().mkpath(FRoot + QStringLiteral("SYSTEM/DDF_DIR_")));
  const QString decoy = FRoot + QStringLiteral("x");
  const QString cases[] = {
      QStringLiteral("../x"),
      QStringLiteral("/../../x"),
      QStringLiteral("..\\..\\x"),
      QStringLiteral("/../../y"),  // nothing there: would be created
      FRoot + QStringLiteral("x"),  // absolute
      QStringLiteral("C:\\x"),
      QString::fromUtf16(u"Nord\0/../../x", 13),  // a NUL inside
      QString::fromUtf16(u"Nord\0", 5),
  };
  for (const QString& client : cases) {
    SCOPED_TRACE(client.toStdString());
    {
      QFile f(decoy);
      ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
      f.write("/decoy/data\r\nORVILAN\r\n");
    }
    EXPECT_FALSE(DatabaseDirectory::ReadDatabaseDirectory(client, FRoot));
    EXPECT_TRUE(BTRVI::DataDir.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(FRoot + QStringLiteral("y")));
    EXPECT_TRUE(QDir(FRoot + QStringLiteral("SYSTEM/DDF_DIR_")).isEmpty());
  }
}

TEST(StartupCommandLine, ParametersByNameAndValue) {
  const QStringList params{QStringLiteral("d"), QStringLiteral("HGBILD=/tmp/a.bmp"), QStringLiteral("forcejvq")};
  EXPECT_EQ(DatabaseDirectory::GetCommandLineParam(params, QStringLiteral("hgbild")), QStringLiteral("/tmp/a.bmp"));
  EXPECT_EQ(DatabaseDirectory::GetCommandLineParam(params, QStringLiteral("FORCEJVQ")), QStringLiteral("forcejvq"));
  EXPECT_EQ(DatabaseDirectory::GetCommandLineParam(params, QStringLiteral("none")), QString());
}

TEST(StartupEngineVersion, BestEntryNeedsBothVersionAndRevision) {
  const uint8_t data[15] = {6, 0, 15, 0, 'N', 7, 0, 0, 0, 'W', 5, 0, 20, 0, 'X'};
  const QString text = Startup::EngineVersionText(data, 15);
  EXPECT_EQ(text, QStringLiteral("6.15 N"));
  EXPECT_EQ(Startup::EngineMajorVersion(text), 6);
  EXPECT_EQ(Startup::EngineMajorVersion(QStringLiteral("Fehler: 20")), 10);
}

TEST_F(StartupTest, RegionalCheckAsksAndEndsWhenValuesDiffer) {
  // A regional key with an English decimal point: the check is due and asks; declining ends.
  ASSERT_TRUE(TRegionalSettings::WriteValue(QStringLiteral("sDecimal"), QStringLiteral(".")));
  EXPECT_TRUE(Startup::RegionalCheckNeeded());
  FAnswer = mrNo;
  bool written = true;
  EXPECT_TRUE(ZRFunctions::CheckGermanRegionalSettings(written));
  EXPECT_FALSE(written);
  EXPECT_TRUE(FMessages.contains(QStringLiteral("Orvilan wird jetzt beendet!")));
  // Accepted: the German values are written and the next check finds nothing to change.
  FAnswer = mrYes;
  EXPECT_TRUE(ZRFunctions::CheckGermanRegionalSettings(written));
  EXPECT_TRUE(written);
  EXPECT_EQ(TRegionalSettings::ReadValue(QStringLiteral("sDecimal")), QStringLiteral(","));
  EXPECT_FALSE(ZRFunctions::CheckGermanRegionalSettings(written));
}

// Qt's own buttons and dialogs, as a user sees them once the start-up has loaded Qt's German
// translations.
TEST(StartupQtTranslations, StandardButtonsAndDialogsSpeakGerman) {
  ASSERT_TRUE(Startup::InstallQtTranslations());
  EXPECT_TRUE(Startup::InstallQtTranslations());  // once is enough

  const struct {
    QDialogButtonBox::StandardButton Button;
    const char* Text;
  } buttons[] = {
      {QDialogButtonBox::Cancel, "Abbrechen"}, {QDialogButtonBox::Yes, "&Ja"},
      {QDialogButtonBox::No, "&Nein"},         {QDialogButtonBox::Save, "Speichern"},
      {QDialogButtonBox::Close, "Schließen"},  {QDialogButtonBox::Apply, "Anwenden"},
  };
  QDialogButtonBox box;
  for (const auto& b : buttons) box.addButton(b.Button);
  box.show();
  QCoreApplication::processEvents();
  for (const auto& b : buttons) {
    ASSERT_NE(box.button(b.Button), nullptr);
    EXPECT_TRUE(box.button(b.Button)->isVisible());
    EXPECT_EQ(box.button(b.Button)->text(), QString::fromUtf8(b.Text));
  }

  // The dialogs Qt draws itself: their titles and labels.
  QColorDialog colour;
  colour.setOption(QColorDialog::DontUseNativeDialog);
  QFontDialog font;
  font.setOption(QFontDialog::DontUseNativeDialog);
  QFileDialog file;
  file.setOption(QFileDialog::DontUseNativeDialog);
  file.setAcceptMode(QFileDialog::AcceptSave);
  QStringList labels;
  for (QDialog* d : std::initializer_list<QDialog*>{&colour, &font, &file}) {
    d->show();
    QCoreApplication::processEvents();
    labels << d->windowTitle();
    for (const QLabel* l : d->findChildren<QLabel*>())
      if (l->isVisible()) labels << l->text();
    d->hide();
  }
  for (const char* text : {"Farbauswahl", "Grundfar&ben", "Schriftart auswählen", "&Schriftart", "Speichern unter",
                           "Datei&name:"}) {
    EXPECT_TRUE(labels.contains(QString::fromUtf8(text))) << text << "\n" << labels.join('|').toStdString();
  }
}
