#pragma once
// The demo root for tests that print its documents: tools/mkdataroot writes it into a folder,
// and the program's paths point at it. The including test target defines MKDATAROOT_PROGRAM.

#include <QDir>
#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include "BTRVIParams.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "TVAccess.h"

inline ::testing::AssertionResult MakeDemoRoot(const QString& root) {
  QProcess p;
  p.start(QStringLiteral(MKDATAROOT_PROGRAM), {root});
  if (!p.waitForFinished(120000)) return ::testing::AssertionFailure() << "mkdataroot did not finish";
  if (p.exitCode() != 0) return ::testing::AssertionFailure() << p.readAllStandardError().toStdString();
  BTRVI::ResetToInitialValues();
  BTRVI::RootPath = root + QLatin1Char('/');
  BTRVI::DataDir = root + QStringLiteral("/DATA/BASE/");
  return ::testing::AssertionSuccess();
}

// The demo root with the user's folder inside it, where a print run files its printer records.
inline ::testing::AssertionResult MakeDemoRootWithUserFolder(const QString& root) {
  if (::testing::AssertionResult made = MakeDemoRoot(root); !made) return made;
  BTRVI::UserDataDir = root + QStringLiteral("/user/");
  if (!QDir().mkpath(BTRVI::UserDataDir)) return ::testing::AssertionFailure() << "no user folder in the demo root";
  return ::testing::AssertionSuccess();
}

// The head of a demo project, read by its key into head (opened on the head file through fc).
inline ::testing::AssertionResult ReadDemoHead(TForm_Controll& fc, TVAccess& head, const QString& project) {
  if (!fc.OpenTable(17, &head)) return ::testing::AssertionFailure() << "the head file does not open";
  head.SetIndexNumber(6);
  head.ClearBuffer();
  head.SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
  if (const int status = head.GetEqual(); status != 0)
    return ::testing::AssertionFailure() << "head of " << project.toStdString() << ": status " << status;
  return ::testing::AssertionSuccess();
}
