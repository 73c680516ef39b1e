#pragma once
// The demo root for tests that print its documents: tools/mkdataroot writes it into a folder,
// and the program's paths point at it. The including test target defines MKDATAROOT_PROGRAM.

#include <QProcess>
#include <QString>

#include <gtest/gtest.h>

#include "BTRVIParams.h"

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
