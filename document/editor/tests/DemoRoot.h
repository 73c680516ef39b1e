// A demo root written by mkdataroot into a temporary folder, twice (the second run must leave what
// the first wrote as it is), with the program-wide paths set on it and every question answered
// "Nein".
#pragma once

#include "BTRVIParams.h"
#include "Messages.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Runs mkdataroot runs times into dir's folder "root" and points the program-wide paths at it.
// Call with ASSERT_NO_FATAL_FAILURE.
inline void RunMkDataRoot(const QTemporaryDir& dir, QString* root, int runs) {
  ASSERT_TRUE(dir.isValid());
  *root = dir.path() + QStringLiteral("/root");
  for (int run = 0; run < runs; ++run) {
    QProcess p;
    p.start(QStringLiteral(MKDATAROOT_PROGRAM), {*root});
    ASSERT_TRUE(p.waitForFinished(120000));
    ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  }
  BTRVI::ResetToInitialValues();
  BTRVI::RootPath = *root + QLatin1Char('/');
  BTRVI::DataDir = *root + QStringLiteral("/DATA/BASE/");
}

// Call with ASSERT_NO_FATAL_FAILURE; root is the demo root's folder inside dir.
inline void WriteDemoRootTwice(const QTemporaryDir& dir, QString* root) {
  RunMkDataRoot(dir, root, 2);
  Messages::SetHook([](const TMessageRecord&) { return int(mrNo); });
}

// The demo root written once, the user's folder its root and the working directory in it, as the
// program runs on it (the page editor tests). Call with ASSERT_NO_FATAL_FAILURE.
inline void WriteDemoRoot(const QTemporaryDir& dir, QString* root) {
  RunMkDataRoot(dir, root, 1);
  BTRVI::UserDataDir = BTRVI::RootPath;
  QDir::setCurrent(*root);
}
