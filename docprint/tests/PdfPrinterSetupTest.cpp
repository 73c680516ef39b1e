// The PDF printer as the program sets it up: the user's folder, the program's file-name rule
// and the message box.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "BTRVIParams.h"
#include "Messages.h"
#include "PdfPrinterSetup.h"
#include "TPdfPrinter.h"

TEST(PdfPrinterSetupTest, FilesIntoTheUserFolderByTheProgramsRule) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString savedUser = BTRVI::UserDataDir;
  BTRVI::UserDataDir = dir.path() + QStringLiteral("/user/");
  std::vector<TMessageRecord> messages;
  Messages::SetHook([&](const TMessageRecord& m) {
    messages.push_back(m);
    return int(mrOk);
  });
  RegisterPdfPrinter();

  QString path, error;
  const auto writes = [](const QString& p, QString*) {
    QFile f(p);
    return f.open(QIODevice::WriteOnly) && f.write("%PDF-") == 5;
  };
  ASSERT_TRUE(TPdfPrinter::SaveJob(QStringLiteral("Angebot P.12/3"), writes, &path, &error)) << error.toStdString();
  EXPECT_EQ(path, BTRVI::UserDataDir + QStringLiteral("PDF/Angebot P_12_3.pdf"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].Type, TMsgDlgType::mtInformation);
  EXPECT_EQ(messages[0].Text, QStringLiteral("Das Dokument wurde gespeichert:\r") + QDir::toNativeSeparators(path));

  // Another user's folder after a new login is followed at the next job.
  BTRVI::UserDataDir = dir.path() + QStringLiteral("/other/");
  ASSERT_TRUE(TPdfPrinter::SaveJob(QStringLiteral("Angebot"), writes, &path));
  EXPECT_EQ(path, BTRVI::UserDataDir + QStringLiteral("PDF/Angebot.pdf"));

  Messages::SetHook(nullptr);
  TPdfPrinter::SetEnvironment({});
  BTRVI::UserDataDir = savedUser;
}
