// A demo root written by mkdataroot into a temporary folder, twice (the second run must leave what
// the first wrote as it is), with the program-wide paths set on it and every question answered
// "Nein".
#pragma once

#include "BTRVIParams.h"
#include "Messages.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Call with ASSERT_NO_FATAL_FAILURE; root is the demo root's folder inside dir.
inline void WriteDemoRootTwice(const QTemporaryDir& dir, QString* root) {
  ASSERT_TRUE(dir.isValid());
  *root = dir.path() + QStringLiteral("/root");
  for (int run = 0; run < 2; ++run) {
    QProcess p;
    p.start(QStringLiteral(MKDATAROOT_PROGRAM), {*root});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }
  BTRVI::ResetToInitialValues();
  BTRVI::RootPath = *root + QLatin1Char('/');
  BTRVI::DataDir = *root + QStringLiteral("/DATA/BASE/");
  Messages::SetHook([](const TMessageRecord&) { return int(mrNo); });
}
