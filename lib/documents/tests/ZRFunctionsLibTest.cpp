// The document library's file utilities, with a desktop of their own: the file rules, the
// file-type table and its lookups, new files from the templates folder, program files and the
// special folders.
#include "AppCoreFixture.h"
#include "BTRVIParams.h"
#include "TDesktopApps.h"
#include "ZRFunctions.h"
#include "ZRFunctionsLib.h"

#include <QDir>
#include <QFile>

namespace zr = archivon::ZRFunctionsLib;

namespace {

// The fixture lays out two desktop entries under FRoot and makes them the source for application
// lookups, so the results don't depend on what is installed on the machine running the tests.
class ZRFunctionsLibTest : public AppCoreFixture {
 protected:
  void SetUp() override {
    AppCoreFixture::SetUp();
    QDir().mkpath(FRoot + QStringLiteral("xdg/config"));
    QDir().mkpath(FRoot + QStringLiteral("xdg/data/applications"));
    // The field codes differ on purpose, %f here and %U with an extra option below: the command
    // column is expected to carry the Exec line through unexpanded.
    WriteFile(QStringLiteral("xdg/data/applications/pdfviewer.desktop"),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=PDF-Betrachter\nExec=pdfviewer %f\n"
                             "MimeType=application/pdf;\n"));
    WriteFile(QStringLiteral("xdg/data/applications/editor.desktop"),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=Editor\nExec=editor --neu %U\n"
                             "MimeType=text/plain;\n"));
    TDesktopApps::SetSearchFolders({FRoot + QStringLiteral("xdg/config")}, {FRoot + QStringLiteral("xdg/data")});
  }
  void TearDown() override {
    // The search folders are set through a static call and would outlast this test. They are given
    // back before the base class takes down the folders they point into.
    TDesktopApps::SetSearchFolders({}, {});
    AppCoreFixture::TearDown();
  }
};

TEST_F(ZRFunctionsLibTest, TokensExtensionsAndDocumentPaths) {
  // Tokens count from 1: number 2 of "a?b?c" is "b", and number 4, past the last of three, is an
  // empty string.
  EXPECT_EQ(zr::GetToken(QStringLiteral("a?b?c"), QStringLiteral("?"), 2), QStringLiteral("b"));
  EXPECT_EQ(zr::GetToken(QStringLiteral("a?b?c"), QStringLiteral("?"), 4), QString());
  struct TCase {
    const char *Name, *Expected;
  };
  // A short ending counts as an extension and is kept, even the four letters of ".xlsx". The seven
  // letters of ".langtyp" do not, so ".doc" is added. In "a.b\c" the dot belongs to the folder, so
  // the name also gets ".doc".
  for (const TCase& c : {TCase{"brief", "brief.doc"}, TCase{"angebot.langtyp", "angebot.langtyp.doc"},
                         TCase{"notiz.txt", "notiz.txt"}, TCase{"plan.xlsx", "plan.xlsx"}, TCase{"a.b\\c", "a.b\\c.doc"}})
    EXPECT_EQ(zr::AddDocExtension(QLatin1String(c.Name)), QLatin1String(c.Expected)) << c.Name;
  // With this entry empty, a bare name is expected under DATA\DOC of the root. A name that starts
  // with a drive or a server keeps its place and is only turned to lower case.
  BTRVI::Pfad[5] = QString();
  EXPECT_EQ(zr::DocumentPath(QStringLiteral("Brief.DOC")), (FRoot + QStringLiteral("DATA\\DOC\\brief.doc")).toLower());
  EXPECT_EQ(zr::DocumentPath(QStringLiteral("C:\\Texte\\Brief.doc")), QStringLiteral("c:\\texte\\brief.doc"));
  EXPECT_EQ(zr::DocumentPath(QStringLiteral("\\\\Server\\Texte\\Brief.doc")), QStringLiteral("\\\\server\\texte\\brief.doc"));
  BTRVI::Pfad[5] = QStringLiteral("Daten\\Dok\\");
  // The folder prefix is matched without regard to case ("DATEN\DOK\" against "Daten\Dok\"), and
  // the remaining name comes back in lower case.
  EXPECT_EQ(zr::StripDocumentDir(QStringLiteral("DATEN\\DOK\\Brief.doc")), QStringLiteral("brief.doc"));
}

TEST_F(ZRFunctionsLibTest, FileTypeTableOfTheTypesWithAnApplication) {
  // The old entry shows that the table is rebuilt: were it kept, the size below would be 3 instead
  // of 2.
  QStringList table{QStringLiteral("alt")};
  zr::BuildFileTypeTable(table, QStringLiteral("|.pdf|.txt|.xyzq|.png|"), QStringLiteral("|.exe|"));
  ASSERT_EQ(table.size(), 2) << table.join(u'\n').toStdString();  // no application for PNG, no type for .xyzq
  EXPECT_EQ(zr::FileTypeField(table[0], zr::ftExtension), QStringLiteral(".pdf"));
  EXPECT_EQ(zr::FileTypeField(table[0], zr::ftIdentifier), QStringLiteral("application/pdf"));
  EXPECT_FALSE(zr::FileTypeField(table[0], zr::ftDescription).isEmpty());
  EXPECT_EQ(zr::FileTypeField(table[0], zr::ftCommand), QStringLiteral("pdfviewer %f"));
  EXPECT_EQ(zr::FileTypeField(table[1], zr::ftCommand), QStringLiteral("editor --neu %U"));

  // The column is appended to what the list already holds, so a caller who wants only the column
  // has to clear the list first.
  QStringList extensions{QStringLiteral("vorher")};
  zr::GetFileTypeColumn(table, extensions, zr::ftExtension);
  EXPECT_EQ(extensions, (QStringList{QStringLiteral("vorher"), QStringLiteral(".pdf"), QStringLiteral(".txt")}));
  QString result = QStringLiteral("unber\u00fchrt");
  // A null table leaves the result as it was, while a table without the key, as for .dwg below,
  // overwrites it with the "unbekannt" text.
  zr::LookupFileType(nullptr, zr::ftExtension, zr::ftDescription, result, QStringLiteral(".pdf"));
  EXPECT_EQ(result, QStringLiteral("unber\u00fchrt"));
  // The key is found regardless of case: ".PDF" matches the row stored as ".pdf".
  zr::LookupFileType(&table, zr::ftExtension, zr::ftIdentifier, result, QStringLiteral(".PDF"));
  EXPECT_EQ(result, QStringLiteral("application/pdf"));
  zr::LookupFileType(&table, zr::ftExtension, zr::ftDescription, result, QStringLiteral(".dwg"));
  EXPECT_EQ(result, QStringLiteral("(Zugeh\u00f6rige Applikation unbekannt)"));
  // Without a list of types: every known type with an application, less the excluded ones.
  zr::BuildFileTypeTable(table, QString(), QStringLiteral("|.txt|"));
  // Without this the ".txt" from the first table would still be in the list, since the column is
  // appended, and the check for its absence would fail.
  extensions.clear();
  zr::GetFileTypeColumn(table, extensions, zr::ftExtension);
  EXPECT_TRUE(extensions.contains(QStringLiteral(".pdf")));
  EXPECT_FALSE(extensions.contains(QStringLiteral(".txt")));
}

TEST_F(ZRFunctionsLibTest, NewFileFromTheTemplatesFolderNeverOverwrites) {
  QString templates;
  zr::GetSpecialFolder(15, templates);
  ASSERT_FALSE(templates.isEmpty());
  ASSERT_TRUE(QDir().mkpath(templates));
  {
    // The template shares only its type with the new file: neither its name nor the case of its
    // extension matches "notiz.txt", yet its content is expected there.
    QFile t(templates + QStringLiteral("Vorlage Notiz.TXT"));
    ASSERT_TRUE(t.open(QIODevice::WriteOnly));
    t.write("Vorlagentext");
  }
  BTRVI::Pfad[5] = QString();
  QDir().mkpath(FRoot + QStringLiteral("DATA/DOC"));
  const QString note = FRoot + QStringLiteral("DATA/DOC/notiz.txt");
  // The blanks around the path are dropped and the file name goes to lower case, so "Notiz.TXT "
  // is read back as "notiz.txt".
  ASSERT_TRUE(zr::CreateFromShellNewTemplate(QStringLiteral("  ") + FRoot + QStringLiteral("DATA/DOC/Notiz.TXT ")));
  EXPECT_EQ(ReadFile(QStringLiteral("DATA/DOC/notiz.txt")), QStringLiteral("Vorlagentext"));
  // No template of the type: an empty file.
  ASSERT_TRUE(zr::CreateFromShellNewTemplate(FRoot + QStringLiteral("DATA/DOC/plan.odg")));
  EXPECT_TRUE(QFileInfo(FRoot + QStringLiteral("DATA/DOC/plan.odg")).isFile());
  EXPECT_EQ(QFileInfo(FRoot + QStringLiteral("DATA/DOC/plan.odg")).size(), 0);
  EXPECT_TRUE(FMessages.isEmpty());
  // A file of the name stays as it is, with and without a template.
  WriteFile(QStringLiteral("DATA/DOC/notiz.txt"), QStringLiteral("Inhalt"));
  // Both files get content of their own, so that an overwrite by the template or by an empty file
  // would show in the reads below.
  WriteFile(QStringLiteral("DATA/DOC/plan.odg"), QStringLiteral("Zeichnung"));
  EXPECT_FALSE(zr::CreateFromShellNewTemplate(note));
  EXPECT_FALSE(zr::CreateFromShellNewTemplate(FRoot + QStringLiteral("DATA/DOC/plan.odg")));
  EXPECT_EQ(ReadFile(QStringLiteral("DATA/DOC/notiz.txt")), QStringLiteral("Inhalt"));
  EXPECT_EQ(ReadFile(QStringLiteral("DATA/DOC/plan.odg")), QStringLiteral("Zeichnung"));
  ASSERT_EQ(FMessages.size(), 2);
  // Each refusal gives one message, and it names the whole path in lower case.
  EXPECT_EQ(FMessages[0], QStringLiteral("Datei konnte nicht angelegt werden!\r\nDateiname: ") + note.toLower());
  // A name of blanks alone also fails but adds no message, so the count stays at 2.
  EXPECT_FALSE(zr::CreateFromShellNewTemplate(QStringLiteral("   ")));
  EXPECT_EQ(FMessages.size(), 2);
}

TEST_F(ZRFunctionsLibTest, ProgramFilesIconsAndSpecialFolders) {
  QDir().mkpath(FRoot + QStringLiteral("DATA/DOC"));
  WriteFile(QStringLiteral("DATA/DOC/start.sh"), QStringLiteral("#!/bin/sh\n"));
  QFile(FRoot + QStringLiteral("DATA/DOC/start.sh")).setPermissions(QFileDevice::ReadOwner | QFileDevice::ExeOwner);
  WriteFile(QStringLiteral("DATA/DOC/brief.txt"), QStringLiteral("Text"));
  struct TCase {
    const char* Name;
    bool Program;
  };
  // Only start.sh and brief.txt exist on disk. The other three have to be recognised by their
  // extension alone, in either case.
  for (const TCase& c : {TCase{"start.sh", true}, TCase{"setup.EXE", true}, TCase{"app.desktop", true},
                         TCase{"makro.vbs", true}, TCase{"brief.txt", false}})
    EXPECT_EQ(zr::IsProgramFile(FRoot + QStringLiteral("DATA/DOC/") + QLatin1String(c.Name)), c.Program) << c.Name;
  EXPECT_EQ(zr::ProgramRefusalText(QStringLiteral("/x/setup.exe")),
            QStringLiteral("Die Datei setup.exe ist ein Programm und wird nicht ge\u00f6ffnet."));
  EXPECT_FALSE(zr::GetFileIcon(FRoot + QStringLiteral("DATA/DOC/brief.txt")).isNull());
  EXPECT_TRUE(zr::GetFileIcon(FRoot + QStringLiteral("DATA/DOC/fehlt.txt")).isNull());

  QString path = QStringLiteral("unver\u00e4ndert");
  // An index outside the known folders must not touch the caller's string.
  zr::GetSpecialFolder(27, path);
  EXPECT_EQ(path, QStringLiteral("unver\u00e4ndert"));
  zr::GetSpecialFolder(4, path);
  EXPECT_TRUE(path.endsWith(QLatin1Char('/'))) << path.toStdString();
  // Each index is its kind of folder; the drive (20) has none on this desktop and stays empty.
  for (int index : {0, 4, 5, 6, 15, 16, 17, 19, 20, 25}) {
    // A fresh string for each index, so that the drive, which has no folder, is compared as empty
    // and not as the path of the index before it.
    QString p;
    zr::GetSpecialFolder(index, p);
    // The two numberings part after 5, where the other one has an extra entry: index 5 stays 5,
    // index 6 becomes 7 and index 25 becomes 26.
    const QString kind = ZRFunctions::GetSpecialFolder(uint8_t(index <= 5 ? index : index + 1));
    EXPECT_EQ(p, kind) << index;
  }
}

}  // namespace
