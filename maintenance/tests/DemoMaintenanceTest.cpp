// The demo root's maintenance records, written by mkdataroot: the two projects as the windows
// open them, and a transfer over next month that takes the due contracts and lists the others.

#include <gtest/gtest.h>

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <tuple>

#include "BTRVIParams.h"
#include "BTRVTables.h"
#include "ContractBillingLogic.h"
#include "ContractBillingRun.h"
#include "FormControll.h"
#include "GetFirPara.h"
#include "Messages.h"
#include "VAccessCompanyStore.h"
#include "DatenModulBtrieve.h"
#include "DMGeraet.h"
#include "DueTransfer.h"
#include "GERFormLogic.h"
#include "TVAccess.h"
#include "WartTables.h"

// Has mkdataroot build a complete data root and runs the maintenance logic on it. The first test
// reads the records table by table, then transfers next month's due contracts and looks at the
// device forms. The second searches the contracts to be billed, hands the rows found to the
// billing run and follows a created project to its first position. Expected dates are derived from
// the current month, as the demo's are. The BTRVI values and the global form pointers are shared
// by the process and are set back before a test ends.
TEST(DemoMaintenance, MkDataRootWritesTwoProjectsReadyForPlanning) {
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

  // Starts from the first of the month before adding one, so that a long month followed by a short
  // one cannot shift the day. On 31 January this gives 1 February.
  const QDate next = QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1).addMonths(1);
  {
    btrv::TBTRVTable projects, contracts, plan, lines;
    OpenWartTable(module, 75, projects);
    // The index is chosen by number and set by its name; GetEqual below then takes the key parts
    // of this index.
    projects.SetIndexName(projects.IndexDefs().IndexNameByNumber(0));
    ASSERT_TRUE(projects.GetEqual({1}));
    EXPECT_EQ(projects.FieldByName(QStringLiteral("Key")).AsString().trimmed(), QStringLiteral("MUSTERMANN"));
    ASSERT_TRUE(projects.GetEqual({2}));
    EXPECT_EQ(projects.FieldByName(QStringLiteral("BetreiberNr")).AsString().trimmed(), QStringLiteral("10003"));
    EXPECT_EQ(projects.FieldByName(QStringLiteral("RechKonto")).AsString().trimmed(), QStringLiteral("10002"));

    OpenWartTable(module, 78, contracts);
    contracts.SetIndexName(contracts.IndexDefs().IndexNameByNumber(0));
    // The key consists of project, site, device and contract. The last three are texts with
    // leading zeros, so "001" and not 1.
    ASSERT_TRUE(contracts.GetEqual({1, QStringLiteral("001"), QStringLiteral("001"), QStringLiteral("001")}));
    EXPECT_EQ(contracts.FieldByName(QStringLiteral("Bezeichn")).AsString().trimmed(), QStringLiteral("Jahreswartung Gasheizung"));
    // Fourteen days after the first is the 15th, which lies inside the range of the transfer
    // below.
    EXPECT_EQ(contracts.FieldByName(QStringLiteral("Termin")).AsString(), next.addDays(14).toString(QStringLiteral("dd.MM.yyyy")));
    // Already marked as transferred, so the run below must not take this contract again.
    EXPECT_TRUE(contracts.FieldByName(QStringLiteral("Uebernommen")).AsBoolean());
    EXPECT_DOUBLE_EQ(contracts.FieldByName(QStringLiteral("Preis")).AsFloat(), 180.0);

    OpenWartTable(module, 80, plan);
    // The table is positioned on its first record; the check for Eof guards the field reads that
    // follow.
    plan.First();
    ASSERT_FALSE(plan.Eof());
    EXPECT_EQ(plan.FieldByName(QStringLiteral("MonteurName")).AsString().trimmed(), QStringLiteral("Keller"));
    EXPECT_EQ(plan.FieldByName(QStringLiteral("WartStatus")).AsInteger(), 2);
    EXPECT_EQ(plan.FieldByName(QStringLiteral("FKTProjektNr")).AsString().trimmed(), QStringLiteral("1100"));

    // The article list sample belongs to the gas boiler 1.001.001.
    OpenWartTable(module, 85, lines);
    lines.First();
    ASSERT_FALSE(lines.Eof());
    EXPECT_EQ(lines.FieldByName(QStringLiteral("StOrtNr")).AsString().trimmed(), QStringLiteral("001"));
    EXPECT_EQ(lines.FieldByName(QStringLiteral("AnlNr")).AsString().trimmed(), QStringLiteral("001"));
  }

  TDueTransfer transfer(module);
  TDueTransferRange range;
  range.From = next.toString(QStringLiteral("dd.MM.yyyy"));
  // The last day of the month, found as the day before the first of the following one. This works
  // for any month length.
  range.To = next.addMonths(1).addDays(-1).toString(QStringLiteral("dd.MM.yyyy"));
  const TDueTransferResult result = transfer.Run(range);
  EXPECT_TRUE(result.Error.isEmpty()) << result.Error.toStdString();
  // Project 2's flat-rate and contract-billed contracts, and the contract billing's two.
  EXPECT_EQ(result.Count, 4);
  // The lines name the contracts in the range that were not taken, beginning with the reason. Four
  // taken and two listed make six due contracts.
  ASSERT_EQ(result.Lines.size(), 2) << result.Lines.join(QLatin1Char('|')).toStdString();
  EXPECT_TRUE(result.Lines[0].startsWith(QStringLiteral(" Status bereits übernommen "))) << result.Lines[0].toStdString();
  EXPECT_TRUE(result.Lines[1].startsWith(QStringLiteral(" Status nicht übernommen "))) << result.Lines[1].toStdString();

  // The device forms: the device list of "KESSEL.MSK" holds both boilers with their values.
  {
    // The form loader looks here, so the path must be set before the first LoadDeviceForm.
    BTRVI::Pfad[9] = root + QStringLiteral("/SYSTEM/FORM/");
    TVAccess devices, data;
    // Both tables are opened by explicit dictionary folder and file path, so they read the demo's
    // files.
    for (auto [v, table, file] : {std::tuple{&devices, "WN_ANL", "KZ_WAN_1.DAT"}, std::tuple{&data, "WN_GER", "KZ_WGE_1.DAT"}}) {
      v->SetRefreshLocations(false);
      v->SetDdfPath(BTRVI::DataDir);
      v->SetTableName(QString::fromLatin1(table));
      v->SetLocation(BTRVI::DataDir + QString::fromLatin1(file));
      ASSERT_EQ(v->Open(), 0) << file;
    }
    TDMGeraet dm;
    // The measurement form is checked first, because the next load replaces it. KESSEL.MSK must be
    // the loaded form when the columns are built and the values are read.
    ASSERT_TRUE(dm.LoadDeviceForm(false, QStringLiteral("ABGAS.MES")));
    EXPECT_EQ(dm.DataFieldCount(), 4);
    ASSERT_TRUE(dm.LoadDeviceForm(false, QStringLiteral("KESSEL.MSK")));
    // The module's own file is the current company's; the list here reads through the demo's.
    TGERFormLogic list(dm, &devices, nullptr);
    list.BuildColumns(false);
    // Two fixed columns come first, then one for each data field of the loaded form.
    EXPECT_EQ(list.ColumnNames(), QStringList({"RecId", "Nr", "Kesseltyp", "Baujahr", "LeistungkW"}));
    data.SetIndexNumber(0);
    QStringList sheets;
    // Walks the records in the order of index 0 until a status other than 0 ends the loop. The
    // kind sorts before the project, so both device sheets come ahead of the measurement sheet.
    for (int st = data.GetFirst(); st == 0; st = data.GetNext())
      sheets << data.FieldText(data.FieldNumber(QStringLiteral("KZ"))) + data.FieldText(data.FieldNumber(QStringLiteral("Konto")));
    EXPECT_EQ(sheets, QStringList({"G1", "G2", "M1"}));
    // Sized in advance, because 1470 bytes are copied straight into its memory below.
    QByteArray stored(1470, '\0');
    // All four key fields are set before GetEqual, which looks for the complete key.
    data.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("G"));
    data.SetFieldValue(QStringLiteral("Konto"), QStringLiteral("2"));
    data.SetFieldValue(QStringLiteral("StOrtNr"), QStringLiteral("001"));
    data.SetFieldValue(QStringLiteral("AnlNr"), QStringLiteral("001"));
    ASSERT_EQ(data.GetEqual(), 0);
    data.CopyFromBuffer(stored.data(), 1470, 24);
    // Turns the bytes of the file, where 0 and 255 are exchanged, into the block of dm. The form
    // loaded above then decides how they are read.
    TDMGeraet::FromStoredBytes(stored, dm.Block());
    // The numbers are form entries, not slots: the entries 0 and 1 hold no value, so the first
    // data field is entry 2.
    EXPECT_EQ(dm.ValueText(2), QStringLiteral("Öl-Brennwert"));
    EXPECT_EQ(dm.ValueText(3), QStringLiteral("2019"));
    EXPECT_EQ(dm.ValueText(4), QStringLiteral("35"));
    devices.SetIndexNumber(0);
    QStringList masks;
    for (int st = devices.GetFirst(); st == 0; st = devices.GetNext())
      masks << devices.FieldText(devices.FieldNumber(QStringLiteral("GFormular"))) + QLatin1Char('/') +
                   devices.FieldText(devices.FieldNumber(QStringLiteral("MFormular")));
    // The three devices cover the possible cases: both forms, a device form alone, and none. The
    // names are stored without extension.
    EXPECT_EQ(masks, QStringList({"KESSEL/ABGAS", "KESSEL/", "/"}));
  }
  BTRVI::ResetToInitialValues();
}

TEST(DemoMaintenance, NextMonthsContractBillingListsThreeContractsForTwoProjects) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = dir.path() + QStringLiteral("/root");
  QProcess p;
  p.start(QStringLiteral(MKDATAROOT_PROGRAM), {root});
  ASSERT_TRUE(p.waitForFinished(120000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  // The contract text named by one of the contracts must exist as a file in the document folder.
  EXPECT_TRUE(QFile::exists(root + QStringLiteral("/DATA/DOC/VERTRAG.RTF")));

  btrv::TDMBtrieveSettings settings;
  settings.DataDir = root + QStringLiteral("/DATA/BASE/");
  for (size_t i = 1; i < settings.Pfad.size(); ++i) settings.Pfad[i] = settings.DataDir;
  btrv::TDM_Btrieve module;
  // The search gets its paths from this module's settings; the BTRVI values follow later, before
  // the billing run.
  module.SetSettingsSource([settings] { return settings; });
  const QDate next = QDate(QDate::currentDate().year(), QDate::currentDate().month(), 1).addMonths(1);
  TContractBillingLogic logic(module);
  // Covers the whole of next month. The messages of the search are printed if it finds nothing,
  // since they give the reason.
  ASSERT_EQ(logic.Search({next.toString(QStringLiteral("dd.MM.yyyy")),
                          next.addMonths(1).addDays(-1).toString(QStringLiteral("dd.MM.yyyy")), true}),
            TContractBillingLogic::TSearchResult::Found)
      << logic.Messages().join(QLatin1Char('|')).toStdString();
  QStringList listed;
  // Joins contract key and designation, so one comparison checks selection, order and text.
  for (const QStringList& row : logic.Rows())
    listed << TContractBillingLogic::ContractKey(row) + QLatin1Char(' ') +
                  TContractBillingLogic::Cell(row, "Ver_Bezeichnung");
  EXPECT_EQ(listed, (QStringList{"1.001.001.002 Wartungsvertrag Solaranlage",
                                 "2.002.001.001 Vierteljährliche Wartung Lüftung",
                                 "2.002.001.005 Quartalswartung Lüftungsanlage"}))
      << listed.join(QLatin1Char('|')).toStdString();
  // One invoice per project: the two contracts of project 2 share an invoice, which gives two
  // invoices with three positions.
  EXPECT_EQ(logic.Invoices(), 2);
  EXPECT_EQ(logic.Positions(), 3);
  // The text belongs to the second contract of its group. The run below shows that it is not used,
  // because the group's first contract decides.
  EXPECT_EQ(TContractBillingLogic::Cell(logic.Rows()[2], "VFormular"), QStringLiteral("VERTRAG"));

  // The run makes the two projects; the second takes its pre-text from its group's first
  // contract, 2.002.001.001, which names no contract text.
  BTRVI::ResetToInitialValues();
  BTRVI::RootPath = root + QStringLiteral("/");
  BTRVI::DataDir = settings.DataDir;
  // Sets the paths to the data folder first; the document path after it must come later, or the
  // loop would overwrite it.
  for (size_t i = 1; i < BTRVI::Pfad.size(); ++i) BTRVI::Pfad[i] = settings.DataDir;
  BTRVI::Pfad[5] = root + QStringLiteral("/DATA/DOC/");
  QStringList shown;
  // Answers each message with OK and keeps its text, so a failed run can be explained in the test
  // output.
  Messages::SetHook([&shown](const TMessageRecord& m) {
    shown << m.Text;
    return int(mrOk);
  });
  {
    TForm_Controll fc;
    // Set before the company parameters are created and used, as their store works on this object.
    FormControll = &fc;
    TGetFir_Para para(std::make_shared<TVAccessCompanyStore>(fc));
    para.FormCreate();
    GetFir_Para = &para;
    // The run gets a copy, so the rows held by the search stay as they were.
    QVector<QStringList> rows = logic.Rows();
    TContractBillingRun run;
    run.Options.ProjectDate = next.toString(QStringLiteral("dd.MM.yyyy"));
    EXPECT_TRUE(run.Run(rows)) << shown.join(QLatin1Char('|')).toStdString();
    // The counts must agree with those announced by the search.
    EXPECT_EQ(run.Invoices(), 2);
    EXPECT_EQ(run.Positions(), 3);
    ASSERT_EQ(run.Projects().size(), 2);
    TVAccess head, chain;
    ASSERT_TRUE(fc.OpenTable(17, &head));
    ASSERT_TRUE(fc.OpenTable(20, &chain));
    // Index 6 is used to find the project head by its KEY.
    head.SetIndexNumber(6);
    head.SetFieldValue(QStringLiteral("KEY"), run.Projects()[1]);
    ASSERT_EQ(head.GetEqual(), 0);
    // The head stores the position of its first chain record, which is then read directly without
    // a key.
    chain.SetPosition(head.FieldValue(QStringLiteral("ERSTEPOS")).toInt());
    ASSERT_EQ(chain.GetDirect(), 0);
    // The chain starts with a position, not with a text: no pre-text was put in front, although
    // the second contract of the group names one.
    EXPECT_EQ(chain.FieldValue(QStringLiteral("KZ")).trimmed(), QStringLiteral("P"));
    EXPECT_EQ(chain.FieldValue(QStringLiteral("POSBEZ1")).trimmed(), QStringLiteral("Vierteljährliche Wartung Lüftung"));
    // Both globals point to objects of this block and must be cleared before these are destroyed.
    GetFir_Para = nullptr;
    FormControll = nullptr;
  }
  // Removed before the list of texts it refers to goes out of scope.
  Messages::SetHook({});
  BTRVI::ResetToInitialValues();
}
