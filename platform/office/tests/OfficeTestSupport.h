/*
 * Points the home folder, the registry stores and the message and launcher hooks at a temporary
 * directory and at lists in the fixture before a test body runs, and takes the hooks away
 * afterwards. Code under test then leaves its traces in Errors, Infos and Opened, which tests
 * compare with expected lists. The static helpers write input files and read results back, as raw
 * bytes or through TOfficeArchive. A derived SetUp has to call this one before it uses any of
 * that.
 */
#pragma once
// What the office tests share: a private home and documents folder, the message and shell
// hooks, no LibreOffice, and small documents written as the word processors write them.

#include "Messages.h"
#include "OfficeArchive.h"
#include "TRegistry.h"
#include "TShell.h"
#include "msWordMerge.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

class OfficeTestBase : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    FOldHome = qgetenv("HOME");
    FOldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", FDir.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (FDir.path() + QStringLiteral("/.config")).toLocal8Bit());
    QDir(FDir.path()).mkpath(QStringLiteral("Documents"));
    TRegistry::SetStoreFolders(FDir.filePath(QStringLiteral("user")), FDir.filePath(QStringLiteral("root")));
    // Answers mrOk at once, so a message never waits for a click; whatever is not mtError lands in
    // Infos.
    Messages::SetHook([this](const TMessageRecord& m) {
      (m.Type == TMsgDlgType::mtError ? Errors : Infos) << m.Text;
      return int(mrOk);
    });
    TShell::SetLauncher([this](const QUrl& url) {
      Opened << url.toLocalFile();
      return true;
    });
    TmsWordMerge::SetOfficeProgram(QString());
  }
  void TearDown() override {
    TmsWordMerge::SetOfficeProgram(std::nullopt);
    // These hooks capture the fixture or locals of the test body, so they must not outlive the
    // test.
    TmsWordMerge::SetFileDialog({});
    TShell::SetLauncher({});
    Messages::SetHook({});
    qputenv("HOME", FOldHome);
    // qgetenv returns an empty array for an unset variable too, so empty counts as unset here.
    if (FOldConfig.isEmpty()) qunsetenv("XDG_CONFIG_HOME");
    else qputenv("XDG_CONFIG_HOME", FOldConfig);
  }

  QString Documents() const { return FDir.filePath(QStringLiteral("Documents")); }
  QString Path(const QString& name) const { return FDir.filePath(name); }

  static QByteArray ReadAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  static void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }

  // An archive of these parts (in this order).
  static void WriteArchive(const QString& path, const QVector<QPair<QString, QByteArray>>& parts) {
    office::TOfficeArchive archive;
    for (const auto& p : parts)
      archive.Entries().push_back({p.first, p.second, p.first == QLatin1String("mimetype")});
    ASSERT_TRUE(archive.Write(path));
  }
  // An unreadable archive, a missing part and an empty part give the same empty result.
  static QByteArray Part(const QString& archivePath, const QString& name) {
    office::TOfficeArchive archive;
    if (!archive.Read(archivePath)) return QByteArray();
    office::TArchiveEntry* e = archive.Find(name);
    return e ? e->Data : QByteArray();
  }
  // The text of each paragraph element (ParagraphName) of an XML part, its text nodes joined.
  static QStringList Paragraphs(const QByteArray& xml, const QString& paragraphName) {
    QStringList out;
    QXmlStreamReader r(xml);
    // Only the outermost element ends a paragraph: with p as the name, <p>a<p>b</p>c</p> gives the
    // one string "abc".
    int depth = 0;
    QString current;
    while (!r.atEnd()) {
      r.readNext();
      if (r.isStartElement() && r.qualifiedName() == paragraphName) {
        if (depth++ == 0) current.clear();
      } else if (r.isEndElement() && r.qualifiedName() == paragraphName) {
        if (--depth == 0) out << current;
      } else if (r.isCharacters() && depth > 0 && !r.isWhitespace()) {
        current += r.text().toString();
      } else if (r.isCharacters() && depth > 0) {
        current += r.text().toString();
      }
    }
    // atEnd() is also true after a parse error, so malformed XML ends the loop and is reported
    // here.
    EXPECT_FALSE(r.hasError()) << r.errorString().toStdString();
    return out;
  }

  QTemporaryDir FDir;
  QByteArray FOldHome, FOldConfig;
  QStringList Errors, Infos, Opened;
};
