#pragma once
// A temporary data root for the search tests: the dictionary holds the device, outside-service
// and wage-type layouts and two test tables shaped like the address and material files:
//   ADR_Test (KZ_ADR_1.DAT): KZ, Konto, Key, Anrede, Bezeichn, Branche, Postfach, Strasse, Ort,
//     Telefon; key 0 KZ + Konto.
//   MAT_Test (KZ_MAT_1.DAT): M_Konto, Key, Bezeichn, Bez2; key 0 M_Konto.
// RootPath points at the root, MultiMandant is off, the company is 1.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <functional>
#include <memory>

#include "TVAccess.h"

class SearchFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  QString Dir() const { return FDir.path() + QLatin1Char('/'); }
  std::unique_ptr<TVAccess> Open(const QString& table, const QString& file);
  // Inserts an address; returns its position.
  int32_t AddAddress(TVAccess& adr, const QString& kz, const QString& konto, const QString& key,
                     const QString& name, const QString& strasse = {}, const QString& ort = {});

  QTemporaryDir FDir;
  QString FOldRoot;
};

// Pumps events until Done or the time is up.
inline bool WaitFor(const std::function<bool()>& done, int ms = 20000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}
