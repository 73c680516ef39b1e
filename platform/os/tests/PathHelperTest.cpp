/*
 * Turns Windows-style paths into native ones, gives paths the form shown to users, and keeps names
 * taken from data inside their folder. The fixture builds a small tree with mixed letter case and
 * a link, docs/away, that leads out of docs. Each test calls the static functions of TPathHelper
 * on this tree and compares with paths below FBase, which lies in a new temporary folder for each
 * test.
 */
#include "TPathHelper.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

class OsPathHelper : public ::testing::Test {
 protected:
  // Data/Base is in mixed case and the files in capitals, so neither lowering nor raising a whole
  // path would find them; the names must be compared with those on disk.
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FBase = FDir.path();
    ASSERT_TRUE(QDir(FBase).mkpath(QStringLiteral("Data/Base")));
    ASSERT_TRUE(QDir(FBase).mkpath(QStringLiteral("SYSTEM")));
    Touch(QStringLiteral("Data/Base/KZ_ADR_1.DAT"));
    Touch(QStringLiteral("SYSTEM/DDF_DIR"));
    ASSERT_TRUE(QDir(FBase).mkpath(QStringLiteral("outside")));
    ASSERT_TRUE(QDir(FBase).mkpath(QStringLiteral("docs")));
    ASSERT_TRUE(QFile::link(FBase + QStringLiteral("/outside"), FBase + QStringLiteral("/docs/away")));
  }
  // Opening for writing is enough to create the file; it stays empty.
  void Touch(const QString& relative) {
    QFile f(FBase + QLatin1Char('/') + relative);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }

  QTemporaryDir FDir;
  QString FBase;
};

struct TNativeCase {
  const char* Windows;
  const char* Expected;  // relative to the base; nullptr: refused
  servalo::TWinPathStatus Status;
};

TEST_F(OsPathHelper, WindowsPathsBecomeNativePaths) {
  using S = servalo::TWinPathStatus;
  // Steps are matched one by one. For DATA\NEU\X.DAT the first finds the existing Data, while NEU
  // and X.DAT have no match and stay as written. A trailing separator is dropped. A leading
  // backslash is refused like a drive, because it depends on the current drive under Windows.
  const TNativeCase cases[] = {
      {"SYSTEM\\DDF_DIR", "SYSTEM/DDF_DIR", S::Ok},
      {"system\\ddf_dir", "SYSTEM/DDF_DIR", S::Ok},                 // any letter case
      {"DATA\\BASE\\kz_adr_1.dat", "Data/Base/KZ_ADR_1.DAT", S::Ok},
      {"DATA\\BASE\\", "Data/Base", S::Ok},
      {"DATA\\BASE\\KZ_NEU_1.DAT", "Data/Base/KZ_NEU_1.DAT", S::Ok},  // a file yet to be made
      {"DATA\\NEU\\X.DAT", "Data/NEU/X.DAT", S::Ok},
      {"C:\\ORVILAN\\DATA", nullptr, S::DriveOrUnc},
      {"\\\\server\\share\\x", nullptr, S::DriveOrUnc},
      {"\\DATA\\BASE", nullptr, S::DriveOrUnc},
      {"DATA\\A*B", nullptr, S::BadName},
      {"   ", nullptr, S::Empty},
  };
  for (const TNativeCase& c : cases) {
    SCOPED_TRACE(c.Windows);
    // Starting with Ok means a refused path passes only if NativePath really writes the status.
    servalo::TWinPathStatus status = S::Ok;
    const QString native = TPathHelper::NativePath(QString::fromLatin1(c.Windows), FBase, &status);
    EXPECT_EQ(status, c.Status);
    if (c.Expected)
      EXPECT_EQ(native, FBase + QLatin1Char('/') + QString::fromLatin1(c.Expected));
    else
      EXPECT_TRUE(native.isEmpty());
  }
  // A native absolute path is taken as it is.
  EXPECT_EQ(TPathHelper::NativePath(FBase + QStringLiteral("/system/ddf_dir")), FBase + QStringLiteral("/SYSTEM/DDF_DIR"));
  // Without a base the program's root directory is the base.
  EXPECT_TRUE(TPathHelper::RootDir().endsWith(QLatin1Char('/')));
  // The names are joined directly because RootDir ends with a slash.
  EXPECT_EQ(TPathHelper::NativePath(QStringLiteral("x\\y")), TPathHelper::RootDir() + QStringLiteral("x/y"));
}

TEST_F(OsPathHelper, PathsShownToUsersHaveOneForm) {
  const QString base = FBase + QLatin1Char('/');
  // In contrast to NativePath, a trailing separator is kept, and drive and network paths are
  // returned unchanged where NativePath refuses them.
  struct TCase {
    QString Given, Shown;
  } cases[] = {
      // The data directory as the program builds it: native root, Windows-style rest.
      {base + QStringLiteral("data\\base\\"), base + QStringLiteral("Data/Base/")},
      {base + QStringLiteral("Data\\Base\\KZ_ADR_1.DAT"), base + QStringLiteral("Data/Base/KZ_ADR_1.DAT")},
      {QStringLiteral("SYSTEM\\"), base + QStringLiteral("SYSTEM/")},  // relative: below the base
      {base + QStringLiteral("NEU\\ORDNER"), base + QStringLiteral("NEU/ORDNER")},  // not there yet
      {QStringLiteral("d:\\adressen\\"), QStringLiteral("d:\\adressen\\")},  // as written
      {QStringLiteral("\\\\server\\share\\x"), QStringLiteral("\\\\server\\share\\x")},
      {QString(), QString()},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Given.toStdString());
    EXPECT_EQ(TPathHelper::DisplayPath(c.Given, FBase), c.Shown);
  }
}

struct TCleanCase {
  const char* Data;
  const char* Clean;
};

TEST_F(OsPathHelper, NamesFromDataAreCleaned) {
  // Each separator, reserved or control character becomes one underscore, so ..\..\etc\passwd
  // turns into .._.._etc_passwd, where the dots no longer lead anywhere. A name that is only . or
  // .. becomes a single underscore. Outer blanks and trailing dots go, and an empty name stays
  // empty.
  const TCleanCase cases[] = {
      {"Angebot 4711.doc", "Angebot 4711.doc"},
      {"..\\..\\etc\\passwd", ".._.._etc_passwd"},
      {"../../etc/passwd", ".._.._etc_passwd"},
      {"..", "_"},
      {".", "_"},
      {"a:b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h"},
      {"  name. . ", "name"},
      {"line\nbreak\x01", "line_break_"},
      {"", ""},
  };
  for (const TCleanCase& c : cases) {
    SCOPED_TRACE(c.Data);
    EXPECT_EQ(TPathHelper::CleanName(QString::fromUtf8(c.Data)), QString::fromUtf8(c.Clean));
  }
  EXPECT_EQ(TPathHelper::CleanName(QStringLiteral("Müller & Söhne")), QStringLiteral("Müller & Söhne"));
  // 300 characters make 600 bytes, but common file systems allow 255 bytes per name. The length is
  // therefore measured on the encoded name; at most 127 of these characters fit.
  const QString longName = QString(300, QChar(0x00FC));  // two bytes each
  EXPECT_LE(QFile::encodeName(TPathHelper::CleanName(longName)).size(), 255);
}

TEST_F(OsPathHelper, NamesFromDataStayInTheirFolder) {
  const QString docs = FBase + QStringLiteral("/docs");
  EXPECT_EQ(TPathHelper::FileInFolder(docs, QStringLiteral("../secret.txt")), docs + QStringLiteral("/.._secret.txt"));
  EXPECT_EQ(TPathHelper::FileInFolder(docs, QStringLiteral("..")), docs + QStringLiteral("/_"));
  EXPECT_EQ(TPathHelper::FileInFolder(docs, QStringLiteral("brief.doc")), docs + QStringLiteral("/brief.doc"));
  // There is no file to name, so the result is empty and not the folder itself.
  EXPECT_TRUE(TPathHelper::FileInFolder(docs, QString()).isEmpty());
  // A link inside the folder that leads out of it is not a place inside it.
  EXPECT_TRUE(TPathHelper::FileInFolder(docs, QStringLiteral("away")).isEmpty());

  struct TInsideCase {
    const char* Relative;
    bool Allowed;
  };
  // ResolveInside refuses where FileInFolder cleans. SUB\..\brief.doc would end up inside docs
  // again and is still rejected for its parent step. The folder sub does not exist, which is no
  // obstacle.
  const TInsideCase inside[] = {
      {"sub\\brief.doc", true},
      {"SUB\\..\\brief.doc", false},
      {"..\\outside\\x", false},
      {"away\\x", false},            // through the link
      {"C:\\x", false},
      {"\\\\srv\\x", false},
      {"/etc/passwd", false},        // absolute
  };
  for (const TInsideCase& c : inside) {
    SCOPED_TRACE(c.Relative);
    const QString resolved = TPathHelper::ResolveInside(docs, QString::fromLatin1(c.Relative));
    EXPECT_EQ(!resolved.isEmpty(), c.Allowed) << resolved.toStdString();
  }
  EXPECT_TRUE(TPathHelper::IsInside(docs, docs));
  // docsX begins with the same letters as docs, so comparing prefixes without the separator would
  // wrongly accept it.
  EXPECT_FALSE(TPathHelper::IsInside(docs, FBase + QStringLiteral("/docsX/file")));
}

}  // namespace
