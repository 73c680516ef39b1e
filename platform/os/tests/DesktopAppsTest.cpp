/*
 * Looks up desktop applications by MIME type and splits their Exec lines into arguments, all
 * against a temporary folder tree. The fixture writes entries, a cache and a system list there and
 * points the static search folders of TDesktopApps at them. The tests then query through Find,
 * DefaultApplication and Applications, and start a program through Open with a starter that only
 * records. Folders and starter are static state, so TearDown resets both before the next test.
 */
#include "TDesktopApps.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// A desktop of its own: user and system config and data folders with entries, lists and cache.
class DesktopApps : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    for (const char* d : {"config", "etc", "home/applications", "usr/applications/kde"})
      ASSERT_TRUE(QDir().mkpath(Path(d)));
    TDesktopApps::SetSearchFolders({Path("config"), Path("etc")}, {Path("home"), Path("usr")});
    Write("usr/applications/viewer.desktop",
          "[Desktop Entry]\nType=Application\nName=Viewer\nName[de]=Betrachter\nExec=viewer --page 1 %U\n"
          "MimeType=application/pdf;image/png;\n");
    Write("usr/applications/writer.desktop",
          "[Desktop Entry]\nType=Application\nName=Writer\nExec=\"/opt/my writer/bin/writer\" -o %f --title=%c\n"
          "MimeType=application/rtf;text/plain;\n");
    // The id of an entry in a subfolder joins the folder name with a hyphen: kde/okular.desktop is
    // known as kde-okular.desktop.
    Write("usr/applications/kde/okular.desktop",
          "[Desktop Entry]\nType=Application\nName=Okular\nExec=okular %i %u\nMimeType=application/pdf;\n");
    Write("usr/applications/hidden.desktop",
          "[Desktop Entry]\nType=Application\nName=Hidden\nHidden=true\nExec=hidden %f\nMimeType=application/pdf;\n");
    Write("usr/applications/link.desktop",
          "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.de\nMimeType=application/pdf;\n");
    // gone.desktop stands first but has no file, so a lookup must step over it to reach
    // kde-okular.desktop.
    Write("usr/applications/mimeinfo.cache",
          "[MIME Cache]\napplication/pdf=gone.desktop;kde-okular.desktop;viewer.desktop;\ntext/plain=writer.desktop;\n");
    Write("etc/mimeapps.list", "[Default Applications]\nimage/png=viewer.desktop\n");
  }
  void TearDown() override {
    TDesktopApps::SetSearchFolders({}, {});
    TDesktopApps::SetStarter({});
  }
  QString Path(const char* name) const { return FDir.filePath(QLatin1String(name)); }
  // The file closes when the helper returns, so the text is on disk before the next query. A
  // failing ASSERT leaves only this helper, not the calling test.
  void Write(const char* name, const QByteArray& text) {
    QFile f(Path(name));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
  }
  QTemporaryDir FDir;
};

TEST_F(DesktopApps, DefaultFromTheListsThenTheCacheAndAllOfAType) {
  // No list names the PDF type: the cache's first installed entry (one in a subfolder).
  EXPECT_EQ(TDesktopApps::DefaultApplication(QStringLiteral("application/pdf")).Id, QStringLiteral("kde-okular.desktop"));
  EXPECT_EQ(TDesktopApps::DefaultApplication(QStringLiteral("image/png")).Id, QStringLiteral("viewer.desktop"));
  // The user's list outranks the system's, and an entry the user removed is not offered.
  Write("config/mimeapps.list", "[Default Applications]\napplication/pdf=missing.desktop;viewer.desktop\n"
                                "[Removed Associations]\napplication/pdf=kde-okular.desktop\n"
                                "[Added Associations]\napplication/pdf=writer.desktop\n");
  // missing.desktop has no file, so the second name in the user's line wins.
  const TDesktopApp viewer = TDesktopApps::DefaultApplication(QStringLiteral("application/pdf"));
  EXPECT_EQ(viewer.Id, QStringLiteral("viewer.desktop"));
  EXPECT_EQ(viewer.Exec, QStringLiteral("viewer --page 1 %U"));
  QStringList ids;
  for (const TDesktopApp& a : TDesktopApps::Applications(QStringLiteral("application/pdf"))) ids << a.Id;
  // The default comes first, then the added writer, whose own entry does not claim PDF. Okular is
  // removed, and the hidden entry and the link do not count although both claim PDF.
  EXPECT_EQ(ids, (QStringList{QStringLiteral("viewer.desktop"), QStringLiteral("writer.desktop")}));
  // A type nobody handles, an unknown id and an entry that is no application.
  EXPECT_TRUE(TDesktopApps::DefaultApplication(QStringLiteral("application/x-unknown")).Id.isEmpty());
  EXPECT_TRUE(TDesktopApps::Applications(QStringLiteral("application/x-unknown")).isEmpty());
  EXPECT_TRUE(TDesktopApps::Find(QStringLiteral("gone.desktop")).Id.isEmpty());
  EXPECT_TRUE(TDesktopApps::Find(QStringLiteral("link.desktop")).Id.isEmpty());
  EXPECT_TRUE(TDesktopApps::Find(QStringLiteral("../usr/applications/viewer.desktop")).Id.isEmpty());
}

TEST_F(DesktopApps, ExecSplitIntoArgumentsWithTheFileAsOne) {
  // Blanks, quotes, a semicolon, a dollar sign and backticks: substituting this name before
  // splitting the line would break it into several arguments.
  const QString file = QStringLiteral("/daten/Brief \"a\"; rm -rf $HOME `x`.rtf");
  struct TCase {
    const char* Exec;
    QStringList Expected;
  };
  // A line without a file code gets the file appended, and %F followed by %f still passes it once.
  // Here %i and %c yield no text, so --title=%c shrinks to --title=, while 100%% becomes 100%.
  // Within quotes a backslash protects the next character. An unclosed quote gives an empty list,
  // as does an empty line.
  const TCase cases[] = {
      {"viewer --page 1 %U", {"viewer", "--page", "1", file}},
      {"\"/opt/my writer/bin/writer\" -o %f --title=%c", {"/opt/my writer/bin/writer", "-o", file, "--title="}},
      {"okular %i %u", {"okular", file}},
      {"editor", {"editor", file}},
      {"sh -c \"echo \\\"\\$1\\\"\" 100%% %F %f", {"sh", "-c", "echo \"$1\"", "100%", file}},
      {"broken \"open", {}},
      {"", {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Exec);
    EXPECT_EQ(TDesktopApps::CommandLine(QString::fromUtf8(c.Exec), file), c.Expected);
  }
  // Starting hands the program its arguments; nothing goes through a shell.
  QString program;
  QStringList arguments;
  TDesktopApps::SetStarter([&](const QString& p, const QStringList& a) { return program = p, arguments = a, true; });
  ASSERT_TRUE(TDesktopApps::Open(TDesktopApps::Find(QStringLiteral("writer.desktop")), file));
  EXPECT_EQ(program, QStringLiteral("/opt/my writer/bin/writer"));
  EXPECT_EQ(arguments, (QStringList{QStringLiteral("-o"), file, QStringLiteral("--title=")}));
  // Find answers an unknown id with an empty application, so Open has to refuse one.
  EXPECT_FALSE(TDesktopApps::Open(TDesktopApp{}, file));
}

}  // namespace
