// The demo root's fault orders, written by mkdataroot, as the fault planning lists them: the
// three calls with their customers, projects, times and states, and the details of the first.

#include <gtest/gtest.h>

#include <QDate>
#include <QProcess>
#include <QTemporaryDir>

#include "BTRVIParams.h"
#include "DatenModulBtrieve.h"
#include "StoerPlanLogic.h"

TEST(DemoFaultService, MkDataRootWritesThreeCallsForTheFaultPlanning) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = dir.path() + QStringLiteral("/root");
  QProcess p;
  p.start(QStringLiteral(MKDATAROOT_PROGRAM), {root});
  ASSERT_TRUE(p.waitForFinished(120000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

  BTRVI::ResetToInitialValues();
  BTRVI::RootPath = root + QLatin1Char('/');
  BTRVI::DataDir = root + QStringLiteral("/DATA/BASE/");
  btrv::TDMBtrieveSettings settings;
  settings.DataDir = BTRVI::DataDir;
  for (size_t i = 1; i < settings.Pfad.size(); ++i) settings.Pfad[i] = settings.DataDir;
  btrv::TDM_Btrieve module;
  module.SetSettingsSource([settings] { return settings; });
  {
    TStoerPlanLogic logic(module);
    logic.Open();
    const QVector<QStringList> rows = logic.Rows();
    // The fault-service demo's three calls come first; the scheduling demo adds its own orders
    // after them.
    ASSERT_GE(rows.size(), 3);
    const QStringList& f = TStoerPlanLogic::GridFields();
    auto v = [&](int row, const char* field) { return rows[row].value(f.indexOf(QString::fromLatin1(field))); };
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(v(0, "Kunde"), QStringLiteral("10001"));
    EXPECT_EQ(v(0, "Suchbegriff"), QStringLiteral("MUSTERMANN"));
    EXPECT_EQ(v(0, "MonteurNr"), QStringLiteral("1001"));
    EXPECT_EQ(v(0, "Termin"), today);
    EXPECT_EQ(v(0, "vereinbarteZeit"), QStringLiteral("10:00:00"));
    EXPECT_EQ(v(0, "Status"), QStringLiteral("1"));
    EXPECT_EQ(logic.ReadOrder(v(0, "SatzZaehler")).value(QStringLiteral("Arbeiten")), QStringLiteral("Brenner geht auf Störung"));
    const TFaultDetails d = logic.LoadDetails(v(0, "SatzZaehler"));
    EXPECT_TRUE(d.SiteFound && d.DeviceFound && d.ContractFound);
    EXPECT_EQ(v(1, "Suchbegriff"), QStringLiteral("ÖZTÜRK"));
    EXPECT_EQ(v(1, "Termin"), QDate::currentDate().addDays(1).toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(v(1, "vereinbarteZeit"), QStringLiteral("14:30:00"));
    EXPECT_EQ(v(1, "VorgabeZeit"), QStringLiteral("45"));
    EXPECT_EQ(logic.LoadDetails(v(1, "SatzZaehler")).Note1, QStringLiteral("Es sind keine Projektdaten"));
    EXPECT_EQ(v(2, "Suchbegriff"), QStringLiteral("WOHNBAU"));
    EXPECT_EQ(v(2, "ProjNr"), QStringLiteral("2"));
    EXPECT_EQ(logic.ReadOrder(v(2, "SatzZaehler")).value(QStringLiteral("StOrtNr")), QStringLiteral("002"));
    EXPECT_EQ(v(2, "Status"), QStringLiteral("2"));
    EXPECT_TRUE(logic.LoadDetails(v(2, "SatzZaehler")).SiteFound);
    EXPECT_EQ(logic.TechnicianList().value(0), QStringLiteral("1001, Keller"));
  }
  BTRVI::ResetToInitialValues();
}
