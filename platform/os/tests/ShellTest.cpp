/*
 * Checks the link to the desktop: opening files and addresses, the trash, special folders,
 * regional settings and system data. The fixture first points the environment variables and the
 * registry store at a temporary home, so the code under test finds its folders there. It also
 * replaces the launcher with a function that records each URL, so the tests compare what would be
 * opened and no program starts. The folder and regional tests then look at the values that were
 * filled into the registry and check that existing ones are kept.
 */
#include "TRegionalSettings.h"
#include "TRegistry.h"
#include "TShell.h"
#include "TSpecialFolders.h"
#include "TSystemInfo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>

namespace {

// Every test gets its own home, XDG folders and registry store.
class OsShell : public ::testing::Test {
 protected:
  // The variables must be set before the tested code asks for its folders; otherwise it would work
  // on the real home of whoever runs the tests.
  void SetUp() override {
    ASSERT_TRUE(FHome.isValid());
    const QString home = FHome.path();
    qputenv("HOME", QFile::encodeName(home));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home + QStringLiteral("/.local/share")));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + QStringLiteral("/.config")));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(home + QStringLiteral("/.cache")));
    // One test writes user-dirs.dirs into this folder, and opening a file for writing does not
    // create its folder.
    ASSERT_TRUE(QDir().mkpath(home + QStringLiteral("/.config")));
    TRegistry::SetStoreFolders(home + QStringLiteral("/.local/share/Orvilan"), home + QStringLiteral("/root"));
    // The function captures the fixture's address and stays installed in static state, so TearDown
    // has to remove it before the fixture is destroyed. Returning true reports a successful start.
    TShell::SetLauncher([this](const QUrl& url) {
      FLaunched << url;
      return true;
    });
  }
  void TearDown() override { TShell::SetLauncher({}); }

  QTemporaryDir FHome;
  QList<QUrl> FLaunched;
};

TEST_F(OsShell, OpensFilesFoldersAndAddressesAsOneArgument) {
  // The name is full of characters that a shell would interpret. It has to come back unchanged
  // from the URL, as one path.
  const QString file = FHome.path() + QStringLiteral("/Brief ä;&$(x).doc");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  EXPECT_TRUE(TShell::OpenFile(file));
  EXPECT_TRUE(TShell::OpenFolder(FHome.path()));
  // A missing file and a file passed as a folder are both refused before the launcher is called,
  // so two entries remain in the list.
  EXPECT_FALSE(TShell::OpenFile(FHome.path() + QStringLiteral("/fehlt.doc")));
  EXPECT_FALSE(TShell::OpenFolder(file));
  ASSERT_EQ(FLaunched.size(), 2);
  EXPECT_EQ(FLaunched[0].toLocalFile(), file);
  EXPECT_EQ(FLaunched[1].toLocalFile(), FHome.path());

  struct TWebCase {
    const char* Text;
    const char* Url;  // nullptr: refused
  };
  const TWebCase web[] = {
      {"www.example.de", "http://www.example.de"},
      {" https://example.de/a?b=c ", "https://example.de/a?b=c"},
      {"HTTP://Example.de", "http://example.de"},
      {"file:///etc/passwd", nullptr},
      {"javascript:alert(1)", nullptr},
      {"/usr/bin/xterm", nullptr},
      {"smb://server/share", nullptr},
      {"www.example.de\n--help", nullptr},
      {"", nullptr},
  };
  for (const TWebCase& c : web) {
    SCOPED_TRACE(c.Text);
    const QUrl url = TShell::WebAddressUrl(QString::fromLatin1(c.Text));
    if (c.Url)
      EXPECT_EQ(url.toString(), QString::fromLatin1(c.Url));
    else
      EXPECT_FALSE(url.isValid());
  }
  // A mail address stays one recipient: "?" and "&" cannot add fields or attachments.
  EXPECT_EQ(TShell::MailAddressUrl(QStringLiteral("info@example.de")).toString(), QStringLiteral("mailto:info@example.de"));
  const QUrl sneaky = TShell::MailAddressUrl(QStringLiteral("a@example.de?attach=/etc/passwd&cc=b@x.de"));
  // The "?" belongs to the recipient, so the URL has no query part and the whole text is found in
  // its path.
  EXPECT_TRUE(sneaky.query().isEmpty());
  EXPECT_EQ(sneaky.path(), QStringLiteral("a@example.de?attach=/etc/passwd&cc=b@x.de"));
  EXPECT_FALSE(TShell::MailAddressUrl(QString()).isValid());
  EXPECT_TRUE(TShell::OpenMailAddress(QStringLiteral("info@example.de")));
  EXPECT_FALSE(TShell::OpenWebAddress(QStringLiteral("file:///etc")));
  // Two earlier openings and the mail address make three. The refused web address adds none.
  EXPECT_EQ(FLaunched.size(), 3);
}

TEST_F(OsShell, FileTypeNamesInTheProgramsLanguage) {
  // The default locale applies to the whole process and decides the language of the names, so it
  // is set before the first question.
  QLocale::setDefault(TRegionalSettings::GermanLocale());
  // The files do not exist; the name alone is enough to find the type.
  EXPECT_EQ(TShell::FileTypeName(QStringLiteral("/x/Angebot.pdf")), QStringLiteral("PDF-Dokument"));
  EXPECT_FALSE(TShell::FileTypeName(QStringLiteral("brief.txt")).isEmpty());
  // An unknown ending is put in upper case before "-Datei". A name without an ending gives plain
  // "Datei", an empty name gives an empty text.
  EXPECT_EQ(TShell::FileTypeName(QStringLiteral("daten.qqz")), QStringLiteral("QQZ-Datei"));
  EXPECT_EQ(TShell::FileTypeName(QStringLiteral("KZDATEN")), QStringLiteral("Datei"));
  EXPECT_TRUE(TShell::FileTypeName(QString()).isEmpty());
}

TEST_F(OsShell, DeletedFilesGoToTheTrashWithTheirOrigin) {
  const QString file = FHome.path() + QStringLiteral("/alt.txt");
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("alt");
  f.close();
  QString inTrash;
  // The second argument receives the file's new path in the trash, which the checks below need to
  // find the content and its info file.
  ASSERT_TRUE(TShell::MoveToTrash(file, &inTrash));
  SCOPED_TRACE(inTrash.toStdString());
  EXPECT_FALSE(QFile::exists(file));
  const QString trash = FHome.path() + QStringLiteral("/.local/share/Trash");
  EXPECT_TRUE(inTrash.startsWith(trash + QStringLiteral("/files/")));
  QFile moved(inTrash);
  ASSERT_TRUE(moved.open(QIODevice::ReadOnly));
  EXPECT_EQ(moved.readAll(), QByteArray("alt"));
  // The info file is named after the file as it is called in the trash, not after the original,
  // because the two names can differ.
  QFile info(trash + QStringLiteral("/info/") + QFileInfo(inTrash).fileName() + QStringLiteral(".trashinfo"));
  ASSERT_TRUE(info.open(QIODevice::ReadOnly));
  const QByteArray text = info.readAll();
  EXPECT_TRUE(text.startsWith("[Trash Info]"));
  EXPECT_TRUE(text.contains("Path=" + QFile::encodeName(file)));
  EXPECT_TRUE(text.contains("DeletionDate="));
  // The path of the trashed file may be left out. A second attempt fails because the file has
  // already been moved.
  EXPECT_FALSE(TShell::MoveToTrash(file));  // gone already
}

TEST_F(OsShell, SpecialFoldersFromXdgAndInTheRegistry) {
  QFile dirs(FHome.path() + QStringLiteral("/.config/user-dirs.dirs"));
  ASSERT_TRUE(dirs.open(QIODevice::WriteOnly));
  // The entries contain $HOME, which has to be replaced by the home folder when a path is asked
  // for.
  dirs.write("XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"\nXDG_TEMPLATES_DIR=\"$HOME/Vorlagen\"\nXDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  dirs.close();
  const QString home = FHome.path();
  EXPECT_EQ(TSpecialFolders::Path(sfTemplates), home + QStringLiteral("/Vorlagen"));
  EXPECT_EQ(TSpecialFolders::Path(sfAppData), home + QStringLiteral("/.local/share"));
  EXPECT_EQ(TSpecialFolders::Path(sfLocalAppData2), home + QStringLiteral("/.local/share"));
  EXPECT_EQ(TSpecialFolders::Path(sfCache), home + QStringLiteral("/.cache"));
  EXPECT_FALSE(TSpecialFolders::Path(sfTempPath).isEmpty());
  // A code that has no folder here and the unknown code 99 both give an empty path.
  EXPECT_TRUE(TSpecialFolders::Path(sfCookies).isEmpty());
  EXPECT_TRUE(TSpecialFolders::Path(99).isEmpty());
  EXPECT_EQ(TSpecialFolders::ValueName(sfPersonal), QStringLiteral("Personal"));
  EXPECT_EQ(TSpecialFolders::ValueName(17), QStringLiteral("Local AppData"));
  EXPECT_EQ(TSpecialFolders::ValueName(27), QStringLiteral("WallPaperDir"));
  EXPECT_TRUE(TSpecialFolders::ValueName(20).isEmpty());

  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(QLatin1String(TSpecialFolders::ShellFoldersKey), true));
    reg.WriteString(QStringLiteral("Personal"), QStringLiteral("/srv/eigene"));  // the user's own choice
  }
  // Fills in the missing values alone: "Personal" was written before and keeps its own path,
  // although user-dirs.dirs names another documents folder.
  ASSERT_TRUE(TSpecialFolders::EnsureShellFolderValues());
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders")));
  EXPECT_EQ(reg.ReadString(QStringLiteral("AppData")), home + QStringLiteral("/.local/share"));
  EXPECT_EQ(reg.ReadString(QStringLiteral("Templates")), home + QStringLiteral("/Vorlagen"));
  EXPECT_EQ(reg.ReadString(QStringLiteral("Personal")), QStringLiteral("/srv/eigene"));
  // A folder without a path gets no value, rather than an empty one.
  EXPECT_FALSE(reg.ValueExists(QStringLiteral("Cookies")));
}

// The required values of a German profile as the program's regional check compares them.
TEST_F(OsShell, RegionalSettingsSeededFromTheLocale) {
  // The order counts, because the seeded list is compared position by position.
  const std::pair<const char*, const char*> german[] = {
      {"iCountry", "49"}, {"iCurrDigits", "2"}, {"iCurrency", "3"}, {"iDate", "1"}, {"iDigits", "2"},
      {"iLZero", "1"}, {"iMeasure", "0"}, {"iNegCurr", "8"}, {"iTime", "1"}, {"iTLZero", "1"},
      {"Locale", "00000407"}, {"LocaleName", "de-DE"}, {"s1159", ""}, {"s2359", ""},
      {"sCountry", "Deutschland"}, {"sCurrency", "€"}, {"sDate", "."}, {"sDecimal", ","},
      {"sLanguage", "DEU"}, {"sList", ";"}, {"sLongDate", "dddd, d. MMMM yyyy"},
      {"sShortDate", "dd.MM.yyyy"}, {"sThousand", "."}, {"sTime", ":"}, {"sTimeFormat", "HH:mm:ss"},
      {"iTimePrefix", "0"}, {"sMonDecimalSep", ","}, {"sMonThousandSep", "."}, {"iNegNumber", "1"},
      {"sNativeDigits", "0123456789"}, {"NumShape", "1"}, {"iCalendarType", "1"},
      {"iFirstDayOfWeek", "0"}, {"iFirstWeekOfYear", "2"}, {"sGrouping", "3;0"},
      {"sMonGrouping", "3;0"}, {"sPositiveSign", ""}, {"sNegativeSign", "-"},
  };
  const auto seeded = TRegionalSettings::SeedValues(QLocale(QLocale::German, QLocale::Germany));
  // Must stop the test on a wrong size, since the loop reads up to index 37.
  ASSERT_EQ(seeded.size(), 38);
  for (int i = 0; i < 38; ++i) {
    EXPECT_EQ(seeded[i].first, QLatin1String(german[i].first));
    EXPECT_EQ(seeded[i].second, QString::fromUtf8(german[i].second)) << german[i].first;
  }
  const auto us = TRegionalSettings::SeedValues(QLocale(QLocale::English, QLocale::UnitedStates));
  // Turned into a map so that the differing values can be looked up by name instead of by
  // position.
  QMap<QString, QString> usValues;
  for (const auto& [name, value] : us) usValues.insert(name, value);
  EXPECT_EQ(usValues.value(QStringLiteral("sDecimal")), QStringLiteral("."));
  EXPECT_EQ(usValues.value(QStringLiteral("iDate")), QStringLiteral("0"));
  EXPECT_EQ(usValues.value(QStringLiteral("iTime")), QStringLiteral("0"));
  EXPECT_EQ(usValues.value(QStringLiteral("sList")), QStringLiteral(","));
  EXPECT_EQ(usValues.value(QStringLiteral("Locale")), QStringLiteral("00000409"));
  // The region plays no part: German for Austria gives 7, the low part of 0407 in the German
  // profile. The C locale gives 9, the low part of the US value 0409.
  EXPECT_EQ(TRegionalSettings::PrimaryLanguageId(QLocale(QLocale::German, QLocale::Austria)), 7);
  EXPECT_EQ(TRegionalSettings::PrimaryLanguageId(QLocale::c()), 9);

  // Seeding writes the key once; the program's corrections then stay.
  TRegistry reg;
  // The key has to be missing at first, or the seeding below would have nothing to do.
  EXPECT_FALSE(reg.KeyExists(QLatin1String(TRegionalSettings::InternationalKey)));
  ASSERT_TRUE(TRegionalSettings::EnsureSeeded());
  ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("Control Panel\\International")));
  EXPECT_EQ(reg.GetValueNames().size(), 38);
  // Index 17 is sDecimal, as in the list above. The expected value is taken from the system
  // locale, which differs between machines.
  EXPECT_EQ(TRegionalSettings::ReadValue(QStringLiteral("sdecimal")),
            TRegionalSettings::SeedValues(QLocale::system()).at(17).second);
  ASSERT_TRUE(TRegionalSettings::WriteValue(QStringLiteral("sDecimal"), QStringLiteral(",")));
  // The key exists by now, so this second call must leave the corrected value alone.
  ASSERT_TRUE(TRegionalSettings::EnsureSeeded());
  EXPECT_EQ(TRegionalSettings::ReadValue(QStringLiteral("sDecimal")), QStringLiteral(","));
  // The program's formats stay German whatever the profile says.
  EXPECT_EQ(TRegionalSettings::GermanLocale().toString(1234.5, 'f', 2), QStringLiteral("1.234,50"));
}

TEST_F(OsShell, SystemData) {
  EXPECT_FALSE(TSystemInfo::OSName().isEmpty());
  EXPECT_FALSE(TSystemInfo::ComputerName().isEmpty());
  EXPECT_FALSE(TSystemInfo::UserName().isEmpty());
  const uint64_t total = TSystemInfo::TotalPhysicalMemory();
  const uint64_t available = TSystemInfo::AvailablePhysicalMemory();
  EXPECT_GT(total, 0u);
  EXPECT_GT(available, 0u);
  EXPECT_LE(available, total);
  EXPECT_TRUE(TSystemInfo::HasFreeMemory(1));
  // Four times the built-in memory cannot be free, whatever the machine.
  EXPECT_FALSE(TSystemInfo::HasFreeMemory(total * 4));
  int beeps = 0;
  TSystemInfo::Beep();  // no sound installed: nothing happens
  // The handler refers to a local variable and is therefore removed again before the test ends.
  // The call before it was installed is not counted, so the result is 1.
  TSystemInfo::SetBeepHandler([&beeps] { ++beeps; });
  TSystemInfo::Beep();
  TSystemInfo::SetBeepHandler({});
  EXPECT_EQ(beeps, 1);
}

}  // namespace
