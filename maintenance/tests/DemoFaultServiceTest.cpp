// The demo root's fault orders, written by mkdataroot, as the fault planning lists them: the
// fault-service demo's three calls with their customers, projects, times and states, and the
// details of the first, beside the three orders the scheduling demo adds for its chart.

#include <gtest/gtest.h>

#include <QDate>
#include <QProcess>
#include <QTemporaryDir>

#include "BTRVIParams.h"
#include "DatenModulBtrieve.h"
#include "FaultFileCheck.h"
#include "FormControll.h"
#include "Messages.h"
#include "StoerPlanLogic.h"

// Runs mkdataroot as a separate program on an empty folder, points the data layer at the result
// and reads it through the fault planning. The second test does the same with orders in the old
// layout and lets the conversion work on them before reading. Both change the process-wide BTRVI
// values and put them back at the end, so that later tests start from the initial state. Grid rows
// give the list values, and the order's SatzZaehler leads from a row to its full record and
// details.
TEST(DemoFaultService, MkDataRootWritesThreeCallsForTheFaultPlanningBesideTheSchedulingOrders) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = dir.path() + QStringLiteral("/root");
  QProcess p;
  p.start(QStringLiteral(MKDATAROOT_PROGRAM), {root});
  // Waits up to two minutes for the program; a timeout ends the test here, before the exit code is
  // read.
  ASSERT_TRUE(p.waitForFinished(120000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

  BTRVI::ResetToInitialValues();
  BTRVI::RootPath = root + QLatin1Char('/');
  BTRVI::DataDir = root + QStringLiteral("/DATA/BASE/");
  btrv::TDMBtrieveSettings settings;
  settings.DataDir = BTRVI::DataDir;
  // The paths from index 1 on all lead to the one data folder of the demo; entry 0 keeps its
  // default.
  for (size_t i = 1; i < settings.Pfad.size(); ++i) settings.Pfad[i] = settings.DataDir;
  btrv::TDM_Btrieve module;
  module.SetSettingsSource([settings] { return settings; });
  {
    // The enclosing block ends the logic before the BTRVI values are reset.
    TStoerPlanLogic logic(module);
    logic.Open();
    const QVector<QStringList> rows = logic.Rows();
    ASSERT_EQ(rows.size(), 6);
    const QStringList& f = TStoerPlanLogic::GridFields();
    // Reads a cell by field name through the grid's field order, so the test does not depend on
    // column positions.
    auto v = [&](int row, const char* field) { return rows[row].value(f.indexOf(QString::fromLatin1(field))); };
    // Each call is found by what tells it from the scheduling demo's orders of the same customer.
    auto rowOf = [&](const char* field, const QString& value, const char* field2, const QString& value2) {
      // -1 stands for not found. The search goes on after a hit to notice a second match, which
      // would make the chosen row ambiguous.
      int found = -1;
      for (int r = 0; r < rows.size(); ++r)
        if (v(r, field) == value && v(r, field2) == value2) {
          EXPECT_EQ(found, -1) << field << " " << value.toStdString() << " twice";
          found = r;
        }
      return found;
    };
    const int first = rowOf("Suchbegriff", QStringLiteral("MUSTERMANN"), "vereinbarteZeit", QStringLiteral("10:00:00"));
    const int second = rowOf("Suchbegriff", QStringLiteral("ÖZTÜRK"), "vereinbarteZeit", QStringLiteral("14:30:00"));
    // The third call is told apart by its status, the other two by the agreed time.
    const int third = rowOf("Suchbegriff", QStringLiteral("WOHNBAU"), "Status", QStringLiteral("2"));
    // Fatal on purpose: v would index the rows with -1 if a call were missing.
    ASSERT_GE(first, 0);
    ASSERT_GE(second, 0);
    ASSERT_GE(third, 0);
    // The demo's appointments are relative to the day on which it is written, so the expected
    // dates are calculated as well.
    const QString today = QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy"));
    EXPECT_EQ(v(first, "Kunde"), QStringLiteral("10001"));
    EXPECT_EQ(v(first, "MonteurNr"), QStringLiteral("1001"));
    EXPECT_EQ(v(first, "Termin"), today);
    EXPECT_EQ(v(first, "vereinbarteZeit"), QStringLiteral("10:00:00"));
    EXPECT_EQ(v(first, "Status"), QStringLiteral("1"));
    // Arbeiten is taken from the complete order, read by the SatzZaehler of the grid row.
    EXPECT_EQ(logic.ReadOrder(v(first, "SatzZaehler")).value(QStringLiteral("Arbeiten")), QStringLiteral("Brenner geht auf Störung"));
    const TFaultDetails d = logic.LoadDetails(v(first, "SatzZaehler"));
    EXPECT_TRUE(d.SiteFound && d.DeviceFound && d.ContractFound);
    EXPECT_EQ(v(second, "Termin"), QDate::currentDate().addDays(1).toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(v(second, "VorgabeZeit"), QStringLiteral("45"));
    // This call has no project behind it, and the first note line says so instead of leaving the
    // details blank.
    EXPECT_EQ(logic.LoadDetails(v(second, "SatzZaehler")).Note1, QStringLiteral("Es sind keine Projektdaten"));
    EXPECT_EQ(v(third, "ProjNr"), QStringLiteral("2"));
    // The site number keeps its leading zeros as text; a comparison with "2" would fail.
    EXPECT_EQ(logic.ReadOrder(v(third, "SatzZaehler")).value(QStringLiteral("StOrtNr")), QStringLiteral("002"));
    EXPECT_TRUE(logic.LoadDetails(v(third, "SatzZaehler")).SiteFound);
    EXPECT_EQ(logic.TechnicianList().value(0), QStringLiteral("1001, Keller"));
  }
  BTRVI::ResetToInitialValues();
}

// "--old-fault-orders": the same orders in the previous layout, which the start-up check
// converts into what the fault planning lists.
TEST(DemoFaultService, OldFaultOrdersAreConvertedAtTheNextStart) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = dir.path() + QStringLiteral("/root");
  QProcess p;
  p.start(QStringLiteral(MKDATAROOT_PROGRAM), {QStringLiteral("--old-fault-orders"), root});
  ASSERT_TRUE(p.waitForFinished(120000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

  BTRVI::ResetToInitialValues();
  BTRVI::RootPath = root + QLatin1Char('/');
  BTRVI::DataDir = root + QStringLiteral("/DATA/BASE/");
  TForm_Controll controll;
  // The global points to a local object, so it must be set back to null before the test ends.
  FormControll = &controll;
  QStringList questions;
  // Answers in place of a user: Yes where that button is offered, otherwise OK. The texts are
  // collected to check what was asked.
  Messages::SetHook([&](const TMessageRecord& m) {
    questions << m.Text;
    return int(m.Buttons & mbYes ? mrYes : mrOk);
  });
  TFaultFileConversion conversion;
  EXPECT_TRUE(conversion.CheckFaultOrders());
  // Exactly one question for the whole file, not one for each of the six orders.
  EXPECT_EQ(questions, QStringList{TFaultFileConversion::QuestionText()});
  EXPECT_EQ(conversion.Converted(), 6);
  // The hook refers to the local list of questions, so it has to go before that list does.
  Messages::SetHook({});
  FormControll = nullptr;

  btrv::TDMBtrieveSettings settings;
  settings.DataDir = BTRVI::DataDir;
  for (size_t i = 1; i < settings.Pfad.size(); ++i) settings.Pfad[i] = settings.DataDir;
  // Opened after the conversion, so it reads the files in their new layout.
  btrv::TDM_Btrieve module;
  module.SetSettingsSource([settings] { return settings; });
  {
    TStoerPlanLogic logic(module);
    logic.Open();
    const QVector<QStringList> rows = logic.Rows();
    ASSERT_EQ(rows.size(), 6);
    const QStringList& f = TStoerPlanLogic::GridFields();
    auto v = [&](int row, const char* field) { return rows[row].value(f.indexOf(QString::fromLatin1(field))); };
    int first = -1;
    // The customer number alone is not enough, as the scheduling orders may share it; the agreed
    // time decides.
    for (int r = 0; r < rows.size(); ++r)
      if (v(r, "Kunde") == QLatin1String("10001") && v(r, "vereinbarteZeit") == QLatin1String("10:00:00")) first = r;
    ASSERT_GE(first, 0);
    EXPECT_EQ(v(first, "Termin"), QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
    EXPECT_EQ(v(first, "MonteurNr"), QStringLiteral("1001"));
    const QMap<QString, QString> order = logic.ReadOrder(v(first, "SatzZaehler"));
    EXPECT_EQ(order.value(QStringLiteral("Arbeiten")), QStringLiteral("Brenner geht auf Störung"));
    // Compares hours and minutes and ignores whatever follows them.
    EXPECT_EQ(order.value(QStringLiteral("AnnahmeZeit")).left(5), QStringLiteral("08:12"));
  }
  BTRVI::ResetToInitialValues();
}
