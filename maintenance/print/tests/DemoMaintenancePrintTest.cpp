// The demo root's maintenance report: mkdataroot writes the letter named in project 1's
// contract, and the merge for the contract's plan entry (as the invoice captured from it
// does) leaves no field open.

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QTextDocument>

#include "BTRVIParams.h"
#include "BTRVTables.h"
#include "DatenModulBtrieve.h"
#include "DatenModulRich.h"
#include "FormControll.h"
#include "WartTables.h"

TEST(DemoMaintenancePrint, TheContractsReportLetterOpensFilled) {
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
  for (size_t i = 1; i < BTRVI::Pfad.size(); ++i) BTRVI::Pfad[i] = i == 5 ? QString() : BTRVI::DataDir;
  btrv::TDMBtrieveSettings settings;
  settings.DataDir = BTRVI::DataDir;
  for (size_t i = 1; i < settings.Pfad.size(); ++i) settings.Pfad[i] = settings.DataDir;
  btrv::TDM_Btrieve module;
  module.SetSettingsSource([settings] { return settings; });
  TForm_Controll fc;
  FormControll = &fc;

  QString report;
  int entry = -1;
  {
    btrv::TBTRVTable contracts, plan;
    OpenWartTable(module, 78, contracts);
    contracts.SetIndexName(contracts.IndexDefs().IndexNameByNumber(0));
    ASSERT_TRUE(contracts.GetEqual({1, QStringLiteral("001"), QStringLiteral("001"), QStringLiteral("001")}));
    report = contracts.FieldByName(QStringLiteral("Wartbericht")).AsString().trimmed();
    OpenWartTable(module, 80, plan);
    plan.SetIndexName(plan.IndexDefs().IndexNameByNumber(8));
    plan.First();
    ASSERT_FALSE(plan.Eof());
    entry = plan.FieldByName(QStringLiteral("Satzzaehler")).AsInteger();
    plan.Close();
    contracts.Close();
  }
  ASSERT_EQ(report, QStringLiteral("WartBer"));
  QTextDocument letter;
  QString why;
  ASSERT_TRUE(TDataModuleRich::LoadLetter(report + QStringLiteral(".RTF"), &letter, &why)) << why.toStdString();
  {
    TDataModuleRich rich(&module);
    ASSERT_EQ(rich.MergeRecord(entry, -1, QStringLiteral("1"), QStringLiteral("001"), QStringLiteral("001"),
                               QStringLiteral("001"), &letter),
              TDataModuleRich::TMergeResult::Ok)
        << rich.ErrorText().toStdString();
  }
  const QString text = letter.toPlainText();
  EXPECT_FALSE(text.contains(QChar(0xAB))) << text.toStdString();
  for (const char* part : {"Wartungsbericht Wartung Einfamilienhaus Mustermann", "Lindenstraße 12, 70173 Stuttgart",
                           "Gas-Brennwertkessel 24 kW", "Jahreswartung Gasheizung", "Monteur Keller."})
    EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
  FormControll = nullptr;
  BTRVI::ResetToInitialValues();
}
