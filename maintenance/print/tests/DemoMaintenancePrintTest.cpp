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
#include "OfficeArchive.h"
#include "OfficeMerge.h"
#include "WartTables.h"
#include "WordMergeData.h"
#include "msWordMerge.h"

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

// The notification letters of the planning window's Word button: the demo plan entry's record
// fills every field of both demo letters.
TEST(DemoMaintenancePrint, TheNotificationLettersOpenFilled) {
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
  BTRVI::Pfad[9] = root + QStringLiteral("/SYSTEM/FORM/");
  btrv::TDMBtrieveSettings settings;
  settings.DataDir = BTRVI::DataDir;
  for (size_t i = 1; i < settings.Pfad.size(); ++i) settings.Pfad[i] = settings.DataDir;
  btrv::TDM_Btrieve module;
  module.SetSettingsSource([settings] { return settings; });
  TForm_Controll fc;
  FormControll = &fc;
  {
    TWordMergeData data(&module);
    auto position = [&module](unsigned number, const QVariantList& key, int index) {
      btrv::TBTRVTable t;
      OpenWartTable(module, number, t);
      t.SetIndexName(t.IndexDefs().IndexNameByNumber(index));
      if (key.isEmpty()) t.First();
      else EXPECT_TRUE(t.GetEqual(key)) << number;
      const int32_t at = int32_t(t.GetPosition());
      t.Close();
      return at;
    };
    data.Projekt = position(75, {1}, 0);
    data.Standort = position(76, {1, QStringLiteral("001")}, 0);
    data.Anlage = position(77, {1, QStringLiteral("001"), QStringLiteral("001")}, 0);
    data.Vertrag = position(78, {1, QStringLiteral("001"), QStringLiteral("001"), QStringLiteral("001")}, 0);
    data.Plan = position(80, {}, 8);
    data.GFormular = QStringLiteral("KESSEL");
    data.MFormular = QStringLiteral("ABGAS");
    ASSERT_TRUE(data.Build()) << data.ErrorText().toStdString();
    TmsWordMerge merge;
    merge.DataSource = &data.Source();
    merge.OutputFile = dir.path() + QStringLiteral("/WartPlan.txt");
    merge.WriteDataFile();
    office::TMergeData records;
    ASSERT_TRUE(office::ReadMergeDataFile(merge.OutputFile, records));
    for (const char* name : {"Benachrichtigung.docx", "Benachrichtigung.odt"}) {
      const QString target = dir.path() + QLatin1Char('/') + QLatin1String(name);
      office::TMergeRequest request{root + QStringLiteral("/DATA/DOC/") + QLatin1String(name), target};
      ASSERT_EQ(office::MergeDocument(request, records), office::TMergeStatus::Ok) << name;
      office::TOfficeArchive archive;
      ASSERT_TRUE(archive.Read(target));
      const QString xml = QString::fromUtf8(
          archive.Find(QLatin1String(name).endsWith(QLatin1String("docx")) ? QStringLiteral("word/document.xml")
                                                                             : QStringLiteral("content.xml"))
              ->Data);
      EXPECT_FALSE(xml.contains(QChar(0xAB))) << name << "\n" << xml.toStdString();
      for (const char* part : {"Gas-Brennwert", "kommt unser Monteur Keller"})
        EXPECT_TRUE(xml.contains(QString::fromUtf8(part))) << name << ": " << part;
    }
  }
  FormControll = nullptr;
  BTRVI::ResetToInitialValues();
}
