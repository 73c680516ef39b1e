#pragma once
// A temporary data directory with the dictionary files of a small test table, and controls
// bound to its data file.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

#include "TVAccess.h"

// Test table "TST_Table" (file TEST.DAT, 64 bytes):
//   Nr int32 @0, Name string[20] @4, Stadt lstring[16] @24, Betrag real6 @40,
//   Aktiv logical @46, Flag bit 0x02 @47, Datum date @48, Menge BCD(4, 2) @52,
//   Kurz zstring[8] @56.
// Key 0: Nr (unique); key 1: Name case-insensitive, duplicates, modifiable.
// Table "TS2_Table" (file TEST2.DAT, 32 bytes): Kurz zstring[8] @0, Name string[20] @8,
//   Nr int32 @28; key 0: Nr (unique).
class TVAccessFixture : public ::testing::Test {
 protected:
  void SetUp() override;

  QString Dir() const { return FDir.path() + QLatin1Char('/'); }
  QString DataFile() const { return Dir() + QStringLiteral("TEST.DAT"); }
  // A control bound to the test table, not yet opened.
  std::unique_ptr<TVAccess> NewControl(const QString& name = QString());
  // A control on a created and opened test file.
  std::unique_ptr<TVAccess> OpenControl(const QString& name = QString());
  // Inserts a record with number and name; returns the status.
  int InsertRecord(TVAccess& access, int nr, const QString& name);

  QTemporaryDir FDir;
};
