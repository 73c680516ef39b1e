#pragma once
// A registry of its own for every test, the simulated peer forgotten, and the binding back at
// state 1 ("not loaded"), which is where the program starts.

#include "CapiSimControl.h"
#include "CpDLL.h"
#include "TRegistry.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

class CapiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FDir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(FDir->isValid());
    TRegistry::SetStoreFolders(FDir->path() + QStringLiteral("/user"), FDir->path());
    capisim_reset();
    // A state left by an earlier case in this process: bind once and let go.
    UseLibrary(QStringLiteral(CAPISIM_LIBRARY));
    LoadCapiDll();
    UnloadCapiDll();
    ASSERT_EQ(GetCapiDllState(), CapiDllNotLoaded);
  }
  void TearDown() override { UnloadCapiDll(); }

  // The installation setting naming the library; empty removes it.
  static void UseLibrary(const QString& path) {
    TRegistry reg(HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey(QStringLiteral("\\SOFTWARE\\Tessavon\\Orvilan"), true));
    if (path.isEmpty())
      reg.DeleteValue(QString::fromLatin1(CapiLibrarySetting));
    else
      reg.WriteString(QString::fromLatin1(CapiLibrarySetting), path);
  }

  std::unique_ptr<QTemporaryDir> FDir;
};
