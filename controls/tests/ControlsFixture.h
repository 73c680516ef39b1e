#pragma once
// A temporary data root with test-only tables for the bound controls and the browse list:
//   ZRT_Table (ZRT.DAT): Nr int32, Name string[20], Datum10 string[10], Datum8 string[8],
//     Betrag real6, Aktiv logical, Menge int32; key 0 Nr.
//   MAT_Table (MAT.DAT): material-like records M_Konto, Key, Bezeichn, Bez2, Lagerplatz, EAN;
//     key 0 M_Konto, key 1 Key (duplicates).
//   SBK_Table / SBN_Table (SBK.DAT, SBN.DAT): the search tree's key and number files.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <memory>

#include "TVAccess.h"

class ControlsFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  QString Dir() const { return FDir.path() + QLatin1Char('/'); }
  // A control on the table, its file created when missing, opened.
  std::unique_ptr<TVAccess> Open(const QString& table, const QString& file, const QString& name = {});
  // Material records 1..Count ("M00001" ...), every one indexed under the tree word Word, and
  // the texts chosen by Describe(i, bezeichn, bez2).
  void FillMaterial(TVAccess& mat, TVAccess& sbk, TVAccess& sbn, int count,
                    const std::function<void(int, QString&, QString&)>& describe,
                    const QString& word = QStringLiteral("ROHR"));
  // One more tree word for the given material positions.
  void AddTreeWord(TVAccess& sbk, TVAccess& sbn, const QString& word, const QVector<int32_t>& positions);

  QTemporaryDir FDir;
};
