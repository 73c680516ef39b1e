// The demo root's maintenance report: mkdataroot writes the letter named in project 1's
// contract, and the merge for the contract's plan entry (as the invoice captured from it
// does) leaves no field open.

#include <gtest/gtest.h>

#include <algorithm>

#include <QAction>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolBar>

#include "BTRVIParams.h"
#include "BTRVTables.h"
#include "DatenModulBtrieve.h"
#include "DatenModulRich.h"
#include "FormControll.h"
#include "GetFirPara.h"
#include "JournalLayout.h"
#include "Messages.h"
#include "msWordMerge.h"
#include "OfficeArchive.h"
#include "OfficeMerge.h"
#include "TFakePrinterBackend.h"
#include "TPrinters.h"
#include "TVAccess.h"
#include "VAccessCompanyStore.h"
#include "WartDocDrk.h"
#include "WartKDSDrk.h"
#include "WartPrintFrame.h"
#include "WartRecDrk.h"
#include "WartTables.h"
#include "WartVerDrk.h"
#include "Wartungsdruck.h"
#include "WordMergeData.h"
#include "ZRGetReport.h"
#include "ZRControlsLogic.h"
#include "ZRLabel.h"

// Merges through TDataModuleRich directly, without a window or a printer: look up the letter's
// name and a plan entry, load the letter, merge it, then search its plain text.
TEST(DemoMaintenancePrint, TheContractsReportLetterOpensFilled) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = dir.path() + QStringLiteral("/root");
  QProcess p;
  // The program's path is compiled in through the macro. It gets up to two minutes, and its exit
  // code is checked first because everything below reads the files it writes.
  p.start(QStringLiteral(MKDATAROOT_PROGRAM), {root});
  ASSERT_TRUE(p.waitForFinished(120000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();

  // These settings are global to the process, so they are reset before being pointed at the new
  // root and reset again at the end.
  BTRVI::ResetToInitialValues();
  BTRVI::RootPath = root + QLatin1Char('/');
  BTRVI::DataDir = root + QStringLiteral("/DATA/BASE/");
  // The loop starts at 1 and leaves entry 5 empty, while the module's own settings below get the
  // data folder in every entry from 1 on.
  for (size_t i = 1; i < BTRVI::Pfad.size(); ++i) BTRVI::Pfad[i] = i == 5 ? QString() : BTRVI::DataDir;
  btrv::TDMBtrieveSettings settings;
  settings.DataDir = BTRVI::DataDir;
  for (size_t i = 1; i < settings.Pfad.size(); ++i) settings.Pfad[i] = settings.DataDir;
  btrv::TDM_Btrieve module;
  // The lambda holds a copy of the settings, so a change made to the local variable after this
  // line would not reach the module.
  module.SetSettingsSource([settings] { return settings; });
  TForm_Controll fc;
  // Code under test reaches the controller through this global pointer. It points at a local
  // object and is therefore cleared at the end of the test.
  FormControll = &fc;

  QString report;
  int entry = -1;
  {
    // The scope closes both tables before the merge opens what it needs itself; only the letter's
    // name and the entry's number are carried out of it.
    btrv::TBTRVTable contracts, plan;
    OpenWartTable(module, 78, contracts);
    contracts.SetIndexName(contracts.IndexDefs().IndexNameByNumber(0));
    // The key runs from project through site and device to contract, the contract 1.001.001.001.
    ASSERT_TRUE(contracts.GetEqual({1, QStringLiteral("001"), QStringLiteral("001"), QStringLiteral("001")}));
    report = contracts.FieldByName(QStringLiteral("Wartbericht")).AsString().trimmed();
    OpenWartTable(module, 80, plan);
    // Any entry will do here as long as it is the first one by index 8; its "Satzzaehler" is what
    // MergeRecord takes to find it again.
    plan.SetIndexName(plan.IndexDefs().IndexNameByNumber(8));
    plan.First();
    ASSERT_FALSE(plan.Eof());
    entry = plan.FieldByName(QStringLiteral("Satzzaehler")).AsInteger();
    plan.Close();
    contracts.Close();
  }
  // The contract stores the name without an extension, which is why ".RTF" is added for loading.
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
  // 0xAB is the character «, which opens a merge field in the letters. If none is left in the
  // text, every field was replaced.
  EXPECT_FALSE(text.contains(QChar(0xAB))) << text.toStdString();
  // The expected texts cover project, address, device, contract and fitter, so a merge that misses
  // one of these sources is noticed although no field stays open.
  for (const char* part : {"Wartungsbericht Wartung Einfamilienhaus Mustermann", "Lindenstraße 12, 70173 Stuttgart",
                           "Gas-Brennwertkessel 24 kW", "Jahreswartung Gasheizung", "Monteur Keller."})
    EXPECT_TRUE(text.contains(QString::fromUtf8(part))) << part << "\n" << text.toStdString();
  // The pointer must not outlive fc, which is destroyed when the test returns.
  FormControll = nullptr;
  BTRVI::ResetToInitialValues();
}

// The demo root's contract and notices, as the projects window's and the planning window's
// "&Ausgabe" print them: contract 1.001.001.001 with its letter, operator and two articles,
// and one notice per plan entry. The PDFs go to SERVALO_DEMO_PDF_DIR when it is set.
TEST(DemoMaintenancePrint, ContractAndNoticesPrintFromTheDemo) {
  // Two windows share one setup here: the contract print and the notice print. The preview is
  // replaced by a callback that collects the printed texts, so the checks read pages and not the
  // screen.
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
  BTRVI::UserDataDir = root + QStringLiteral("/");
  // Documents and forms in their default folders, as the demo company leaves them.
  for (size_t i = 1; i < BTRVI::Pfad.size(); ++i) BTRVI::Pfad[i] = i == 5 || i == 9 ? QString() : BTRVI::DataDir;
  btrv::TDMBtrieveSettings settings;
  settings.DataDir = BTRVI::DataDir;
  for (size_t i = 1; i < settings.Pfad.size(); ++i) settings.Pfad[i] = settings.DataDir;
  btrv::TDM_Btrieve module;
  module.SetSettingsSource([settings] { return settings; });
  // The windows below are not handed a module, so the program-wide pointer is set in addition to
  // the local object.
  btrv::DM_Btrieve = &module;
  TForm_Controll fc;
  FormControll = &fc;
  // Called before any window in the tests that print on ".WRL" forms.
  RegisterPrintFormClasses();
  // Stands in for the system's printers, so the result does not depend on the machine. The list is
  // refreshed after the printers were added, since it would otherwise not be read again.
  TFakePrinterBackend* printers = TFakePrinterBackend::Install();
  printers->AddStandardPrinters();
  TPrinters::RefreshPrinters();
  QStringList messages;
  // Answers Yes where that button is offered and Ok otherwise, so no dialog waits for a user. The
  // texts are kept because the test compares the complete list at the end.
  Messages::SetHook([&messages](const TMessageRecord& m) {
    messages << m.Text;
    return int(m.Buttons & mbYes ? mrYes : mrOk);
  });
  // Without the variable the PDFs go to the temporary folder and disappear with it.
  const QString pdfDir = qEnvironmentVariable("SERVALO_DEMO_PDF_DIR", dir.path());
  QStringList texts;
  // Takes the place of the preview window. The pages must be generated before PageStore is read,
  // and texts is cleared first, so it holds the last preview alone.
  report::TQuickRep::SetPreviewFactory([&](report::TQuickRep* r, report::TQRPrinter* printer, const report::TPreviewOptions&) {
    printer->GeneratePages();
    texts.clear();
    // The shipped forms fit their paper: nothing runs into the right margin (a left margin of
    // 20 mm once pushed the 190 mm wide bands up to the paper's edge).
    const double rightEdge = r->PaperWidth() - r->RightMargin();
    for (int i = 0; i < r->PageStore().PageCount(); ++i)
      for (const report::TPageItem& item : r->PageStore().Page(i).Items) {
        // An item carries either a rich text document or a plain text; both are reduced to plain
        // text so that the checks need not tell them apart.
        texts << (item.Document ? item.Document->toPlainText() : item.Text).trimmed();
        // The half unit of tolerance absorbs rounding in the item's position.
        EXPECT_LE(item.Rect.right(), rightEdge + 0.5)
            << r->ReportTitle().toStdString() << ": " << (item.Document ? item.Document->toPlainText() : item.Text).toStdString();
      }
    // The file is named after the report's title, so a second preview under the same title
    // replaces the first one's PDF.
    QString error;
    EXPECT_TRUE(printer->ExportToPdf(pdfDir + QLatin1Char('/') + r->ReportTitle() + QStringLiteral(".pdf"), &error))
        << error.toStdString();
  });
  // Searches item by item: a phrase spread over two printed fields is not found, so the expected
  // parts are kept to the text of one field.
  auto has = [&texts](const char* part) {
    for (const QString& t : texts)
      if (t.contains(QString::fromUtf8(part))) return true;
    return false;
  };
  {
    TVAccess projects, sites, devices, contracts;
    // Only the first pair is written out; it fixes the element type for the short braces after it.
    for (auto [number, view] : {std::pair{75, &projects}, {76, &sites}, {77, &devices}, {78, &contracts}})
      ASSERT_TRUE(fc.OpenTable(number, view) && view->IsOpen()) << number;
    const QStringList keys = {QStringLiteral("1"), QStringLiteral("001"), QStringLiteral("001"), QStringLiteral("001")};
    const char* fields[] = {"Konto", "StOrtNr", "AnlNr", "VertragNr"};
    TVAccess* views[] = {&projects, &sites, &devices, &contracts};
    // Each level needs one more key field than the one above: sites are found by Konto and
    // StOrtNr, devices by these two and AnlNr. A result of 0 means the record was found, and the
    // view stays on it for the window.
    for (int level = 0; level < 4; ++level) {
      views[level]->SetIndexNumber(0);
      for (int k = 0; k <= level; ++k) views[level]->SetFieldValue(QString::fromLatin1(fields[k]), keys[k]);
      ASSERT_EQ(views[level]->GetEqual(), 0) << level;
    }
    // Declared after the views, so it is destroyed before them; the window works on the pointers
    // it is given here.
    TWartVERDruck w;
    w.SetPrintKind(QLatin1Char('V'));
    w.ProjectView = &projects;
    w.SiteView = &sites;
    w.DeviceView = &devices;
    w.ContractView = &contracts;
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // The form is picked by its full name, ignoring case. Exactly one hit is required, because
    // front() below needs an item and two hits would leave the choice open.
    const auto items = w.Frame()->Finder()->FileList()->findItems(QStringLiteral("WL_Vertrag.WRL"), Qt::MatchFixedString);
    ASSERT_EQ(items.size(), 1);
    w.Frame()->Finder()->FileList()->setCurrentItem(items.front());
    w.Frame()->PreviewAction()->trigger();
    // The last amount is the sum of the two before it: 3150.00 + 15.60 = 3165.60. It is expected
    // without a thousands separator, unlike 3.150,00.
    for (const char* part : {"Herrn", "Max Mustermann", "Lindenstraße 12", "Wartungsvertrag Jahreswartung Gasheizung",
                             "Gas-Brennwertkessel 24 kW", "Pressfitting Bogen 90°", "3.150,00", "15,60", "3165,60"})
      EXPECT_TRUE(has(part)) << part << "\n" << texts.join(QLatin1Char('|')).toStdString();
    // Looks for the opening mark of a merge field in every printed item, not just in the letter.
    EXPECT_FALSE(has("«")) << "a merge field left open";
  }
  {
    TVAccess plan;
    ASSERT_TRUE(fc.OpenTable(80, &plan));
    QStringList entries;
    // Walks the whole plan by index 8; the loop ends at the first status other than 0, which
    // includes the end of the file.
    plan.SetIndexNumber(8);
    for (int s = plan.GetFirst(); s == 0; s = plan.GetNext())
      entries << QStringLiteral("-%1").arg(plan.FieldValue(QStringLiteral("Satzzaehler")).trimmed().toInt(), 5, 10, QLatin1Char('0'));
    // The planning demo's entry, the scheduling demo's two of today, the lists' visit today
    // of the flue-gas check and the flat-rate demo's entry in "Berechnen".
    ASSERT_EQ(entries.size(), 5);
    TWartKDSDruck w;
    // The selection takes each entry as a minus sign and five digits: entry 7 becomes "-00007".
    w.Selection() = entries;
    w.SetPrintKind(QLatin1Char('K'));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    w.Frame()->PreviewAction()->trigger();
    // Waits for the window to enable its close action again, since the run over five entries need
    // not be finished when trigger returns.
    EXPECT_TRUE(QTest::qWaitFor([&w] { return w.Frame()->CloseAction()->isEnabled(); }, 3000));
    // One salutation per notice. Because texts is cleared with every preview, the count of five
    // also shows that all notices came in a single preview.
    EXPECT_EQ(texts.filter(QRegularExpression(QStringLiteral("^Sehr geehrte Damen und Herren,"))).size(), 5);
    EXPECT_TRUE(has("Daten des Heizkessels"));
    EXPECT_TRUE(has("Ayse Öztürk")) << "the operator of project 2";
    EXPECT_FALSE(has("«"));
  }
  // Comparing the whole list proves two things: the question named the right number, and neither
  // window showed any other message.
  EXPECT_EQ(messages, QStringList{QStringLiteral("Wollen Sie wirklich die Vorschau für 5 Einträge starten?")});
  // The callbacks hold references to local variables such as texts and messages, so they are
  // removed before those go out of scope.
  report::TQuickRep::SetPreviewFactory({});
  Messages::SetHook({});
  TPrinters::SetBackend(nullptr);
  btrv::DM_Btrieve = nullptr;
  FormControll = nullptr;
  BTRVI::ResetToInitialValues();
}

// The notification letters of the planning window's Word button: the demo plan entry's record
// fills every field of both demo letters.
TEST(DemoMaintenancePrint, TheNotificationLettersOpenFilled) {
  // Follows the path of the Word button without its window: build the record, write the merge
  // file, read it back and fill both letters from it.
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
  // The printing tests leave entry 9 empty for the default folder; here it names the form folder
  // outright.
  BTRVI::Pfad[9] = root + QStringLiteral("/SYSTEM/FORM/");
  btrv::TDMBtrieveSettings settings;
  settings.DataDir = BTRVI::DataDir;
  for (size_t i = 1; i < settings.Pfad.size(); ++i) settings.Pfad[i] = settings.DataDir;
  btrv::TDM_Btrieve module;
  module.SetSettingsSource([settings] { return settings; });
  TForm_Controll fc;
  FormControll = &fc;
  {
    // The scope ends before module does, because the object keeps tables open on that module.
    TWordMergeData data(&module);
    // Finds a record by key, or the first one by the index when the key is empty, and returns its
    // physical position. That position stays usable after this table is closed and is what
    // TWordMergeData looks up in its own tables. The check is an EXPECT because ASSERT cannot be
    // used in a function that returns a value.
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
    // The keys grow by one part per level, and the plan entry is the first by index 8. Monteur and
    // Stoerung stay at -1, so the fault order's columns are built but remain empty.
    data.Projekt = position(75, {1}, 0);
    data.Standort = position(76, {1, QStringLiteral("001")}, 0);
    data.Anlage = position(77, {1, QStringLiteral("001"), QStringLiteral("001")}, 0);
    data.Vertrag = position(78, {1, QStringLiteral("001"), QStringLiteral("001"), QStringLiteral("001")}, 0);
    data.Plan = position(80, {}, 8);
    // Given without extensions; the build adds ".MSK" to the first and ".MES" to the second.
    data.GFormular = QStringLiteral("KESSEL");
    data.MFormular = QStringLiteral("ABGAS");
    ASSERT_TRUE(data.Build()) << data.ErrorText().toStdString();
    TmsWordMerge merge;
    merge.DataSource = &data.Source();
    merge.OutputFile = dir.path() + QStringLiteral("/WartPlan.txt");
    // The record goes through the text file and back, so separators and quoting are covered too,
    // not just the data set's content.
    merge.WriteDataFile();
    office::TMergeData records;
    ASSERT_TRUE(office::ReadMergeDataFile(merge.OutputFile, records));
    // The same record fills both document formats, so a difference between the results lies in the
    // merge of that format.
    for (const char* name : {"Benachrichtigung.docx", "Benachrichtigung.odt"}) {
      const QString target = dir.path() + QLatin1Char('/') + QLatin1String(name);
      office::TMergeRequest request{root + QStringLiteral("/DATA/DOC/") + QLatin1String(name), target};
      ASSERT_EQ(office::MergeDocument(request, records), office::TMergeStatus::Ok) << name;
      office::TOfficeArchive archive;
      ASSERT_TRUE(archive.Read(target));
      // The body text sits in "word/document.xml" in a docx and in "content.xml" in an odt. A
      // field left open would still show its « there.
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

// The flat-rate invoice of project 2's contract 2.001.001.001, as a new user prints it from the
// demo: the entry in "Berechnen" of the 1st of this month is found in the window's default
// range, printed on "WR_P_Pauschal" with the pre-text "Pauschalvortext.RTF" under the next
// "RechnNr", booked into the journal (net, VAT at the company's first rate, gross), the
// contract moved by its six months and the entry gone.
TEST(DemoMaintenancePrint, TheFlatRateInvoicePrintsBookedFromTheDemo) {
  // Checks the invoice from both ends: the state of contract, plan and journal is taken before
  // printing and compared with what is read from the files afterwards.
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
  BTRVI::UserDataDir = root + QStringLiteral("/");
  // Read back at the end as the user's mark in the journal record.
  BTRVI::UserKurzzeichen = QStringLiteral("DM");
  for (size_t i = 1; i < BTRVI::Pfad.size(); ++i) BTRVI::Pfad[i] = i == 5 || i == 9 ? QString() : BTRVI::DataDir;
  btrv::TDMBtrieveSettings settings;
  settings.DataDir = BTRVI::DataDir;
  for (size_t i = 1; i < settings.Pfad.size(); ++i) settings.Pfad[i] = settings.DataDir;
  btrv::TDM_Btrieve module;
  module.SetSettingsSource([settings] { return settings; });
  btrv::DM_Btrieve = &module;
  TForm_Controll fc;
  FormControll = &fc;
  // The company parameters are read through the controller's tables and published in GetFir_Para
  // before the window opens. They are also asked for the next invoice number after the print.
  TGetFir_Para para(std::make_shared<TVAccessCompanyStore>(fc));
  para.FormCreate();
  ASSERT_TRUE(para.ReadCompanyParameters());
  GetFir_Para = &para;
  // The VAT expected below is worked out with 19 %, so a changed rate in the demo data is reported
  // here and not as a wrong amount.
  ASSERT_EQ(BTRVI::MwStSaetze[1], 19);
  RegisterPrintFormClasses();
  TFakePrinterBackend* printers = TFakePrinterBackend::Install();
  printers->AddStandardPrinters();
  TPrinters::RefreshPrinters();
  QStringList messages;
  Messages::SetHook([&messages](const TMessageRecord& m) {
    messages << m.Text;
    return int(m.Buttons & mbYes ? mrYes : mrOk);
  });
  // The printed invoice is kept where SERVALO_DEMO_PDF_DIR says, to be looked at.
  const QString pdfDir = qEnvironmentVariable("SERVALO_DEMO_PDF_DIR", dir.path());
  int printed = 0;
  // Receives the finished PDF in place of a printer. Each call is counted, so a double print would
  // show.
  report::TQRPrinter::SetPrintPdfHandler([&](const QString& pdf, const report::TQRPrintJob&, bool*, QString*) {
    ++printed;
    const QString target = pdfDir + QStringLiteral("/Pauschalrechnung.pdf");
    // QFile::copy does not overwrite an existing file, so a PDF left from an earlier run has to go
    // first.
    QFile::remove(target);
    return QFile::copy(pdf, target);
  });

  const QDate today = QDate::currentDate();
  const QDate first(today.year(), today.month(), 1);
  TVAccess contracts, plan, journal;
  ASSERT_TRUE(fc.OpenTable(78, &contracts) && fc.OpenTable(80, &plan) && fc.OpenTable(37, &journal));
  // Clears the buffer, fills the four key fields and reads the contract afresh, so that a second
  // call sees what the window wrote. It gives an empty text when the contract is missing, and
  // otherwise leaves the view on the record.
  auto contractTermin = [&contracts] {
    contracts.ClearBuffer();
    contracts.SetIndexNumber(0);
    for (const auto& [field, value] : {std::pair{"Konto", "2"}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"VertragNr", "001"}})
      contracts.SetFieldValue(QString::fromLatin1(field), QString::fromLatin1(value));
    return contracts.GetEqual() == 0 ? contracts.FieldValue(QStringLiteral("Termin")).trimmed() : QString();
  };
  // Lists the plan entries with status 3 as project, site and contract followed by the date, such
  // as "2.001.001" and the 1st of the month. The device number is not part of the text.
  auto toInvoice = [&plan] {
    QStringList out;
    for (int s = plan.GetFirst(); s == 0; s = plan.GetNext())
      if (plan.FieldValue(QStringLiteral("WartStatus")).trimmed() == QLatin1String("3"))
        out << plan.FieldValue(QStringLiteral("ProjNr")).trimmed() + QLatin1Char('.') +
                   plan.FieldValue(QStringLiteral("StOrtNr")).trimmed() + QLatin1Char('.') +
                   plan.FieldValue(QStringLiteral("VertragNR")).trimmed() + QLatin1Char(' ') +
                   plan.FieldValue(QStringLiteral("Termin")).trimmed();
    return out;
  };
  const QString before = contractTermin();
  QDate due;
  ASSERT_TRUE(ZRDate::ParseText(before, due)) << "[" << before.toStdString() << "] " << contracts.GetEqual();
  // The starting point: exactly one entry waits for its invoice, so an empty list at the end means
  // that this one was removed or moved on.
  ASSERT_EQ(toInvoice(), QStringList{QStringLiteral("2.001.001 ") + ZRDate::Format(first)});
  const int journalBefore = int(journal.RecordCount());
  QStringList texts;
  {
    TWartRecDruck w;
    w.SetPrintKind(QLatin1Char('P'));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    const auto items = w.Frame()->Finder()->FileList()->findItems(QStringLiteral("WR_P_Pauschal.WRL"), Qt::MatchFixedString);
    ASSERT_EQ(items.size(), 1);
    w.Frame()->Finder()->FileList()->setCurrentItem(items.front());
    w.Frame()->Anschreiben()->setText(QStringLiteral("Pauschalvortext.RTF"));
    // Clicks the tool bar's button and does not trigger the action directly, so the button has to
    // be present and enabled as for a user.
    QTest::mouseClick(w.Frame()->ToolBar()->widgetForAction(w.Frame()->PrintAction()), Qt::LeftButton);
    ASSERT_EQ(printed, 1) << messages.join('|').toStdString();
    // The pages belong to the window's report, so their texts are copied out before the scope
    // destroys the window.
    const report::TPageStore& pages = w.Frame()->Preparation().Report()->PageStore();
    for (int i = 0; i < pages.PageCount(); ++i)
      for (const report::TPageItem& item : pages.Page(i).Items)
        texts << (item.Document ? item.Document->toPlainText() : item.Text).trimmed();
  }
  // Nothing may have been asked or reported on the way, neither a question nor an error.
  EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
  // Unit price x quantity = total, VAT 19 % of 240,00 = 45,60, gross 285,60.
  for (const char* part : {"2100101", "Frau", "Ayse Öztürk", "Gartenweg 7", "70565 Stuttgart", "10002",
                           "Wohnbau Schäfer GmbH", "Halbjährliche Wartung Ölheizung", "Öl-Brennwertkessel 35 kW", "240,00", "19 %", "45,60",
                           "285,60", "Zahlbar innerhalb von 14 Tagen"})
    EXPECT_TRUE(std::any_of(texts.begin(), texts.end(), [&](const QString& t) { return t.contains(QString::fromUtf8(part)); }))
        << part << "\n" << texts.join('|').toStdString();
  // Counts items that equal "240,00" exactly; an amount inside a longer text would not be counted.
  EXPECT_EQ(texts.count(QStringLiteral("240,00")), 3) << "unit price, total and net";
  EXPECT_FALSE(texts.join(' ').contains(QChar(0xAB))) << "a merge field left open";
  // Joined with blanks, so the phrase is found whether it stands in one printed item or runs over
  // two.
  EXPECT_TRUE(texts.join(' ').contains(QStringLiteral("Leistung Halbjährliche Wartung Ölheizung")));

  // The invoice took number 2100101, so the next one on offer must be one higher.
  EXPECT_EQ(para.NextNumber(false, QStringLiteral("RechnNr")).trimmed(), QStringLiteral("2100102"));
  ASSERT_EQ(int(journal.RecordCount()), journalBefore + 1);
  journal.ClearBuffer();
  journal.SetIndexNumber(1);
  // The search accepts the next higher number as well, so its success alone proves little; the
  // comparison of NrKey below shows that it is the right record.
  journal.SetFieldValue(QStringLiteral("NrKey"), QStringLiteral("2100101"));
  ASSERT_EQ(journal.GetGreaterOrEqual(), 0);
  const TJournalRecord booked = ReadJournalRecord(journal);
  EXPECT_EQ(booked.NrKey, QStringLiteral("2100101"));
  EXPECT_EQ(booked.DebKonto.trimmed(), QStringLiteral("10002"));
  EXPECT_EQ(booked.DebName.trimmed(), QStringLiteral("Wohnbau Schäfer GmbH"));
  EXPECT_EQ(booked.U_Zchn.trimmed(), QStringLiteral("DM"));
  // Net and rate are whole numbers and compared as stored. 240 × 0.19 = 45.6 and the gross of
  // 285.6 have no exact binary form and therefore get a tolerance.
  EXPECT_DOUBLE_EQ(booked.Warenwert, 240.0);
  EXPECT_DOUBLE_EQ(booked.MwStProzent[0], 19.0);
  EXPECT_NEAR(booked.MwstWert[0], 45.6, 1e-6);
  EXPECT_NEAR(booked.Gesamtpreis, 285.6, 1e-6);
  // Six months are added to the date read before printing. addMonths shortens the day where the
  // month is too short, so 31 August would lead to the last day of February.
  EXPECT_EQ(contractTermin(), ZRDate::Format(due.addMonths(6)));
  // Relies on the line above: contractTermin has just read the contract again and left the view on
  // it.
  EXPECT_EQ(contracts.FieldValue(QStringLiteral("Durchgef")).trimmed(), ZRDate::Format(first));
  EXPECT_TRUE(toInvoice().isEmpty());

  // The handler refers to the local counter and folder, so it is removed before they disappear.
  report::TQRPrinter::SetPrintPdfHandler({});
  Messages::SetHook({});
  TPrinters::SetBackend(nullptr);
  GetFir_Para = nullptr;
  btrv::DM_Btrieve = nullptr;
  FormControll = nullptr;
  BTRVI::ResetToInitialValues();
}

// The maintenance lists and the notification letters from the side bar's windows on the
// shipped forms: the demo's due contract, its visit today, the tour of today with the fault
// order of a customer without project, and the letter of that visit.
TEST(DemoMaintenancePrint, ListsAndNotificationLettersPrintFromTheDemo) {
  // Runs the four lists through one window and the letter through another. All are checked on the
  // same rows of text, which the preview callback rebuilds for each run.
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
  BTRVI::UserDataDir = root + QStringLiteral("/");
  for (size_t i = 1; i < BTRVI::Pfad.size(); ++i) BTRVI::Pfad[i] = i == 5 || i == 9 ? QString() : BTRVI::DataDir;
  btrv::TDMBtrieveSettings settings;
  settings.DataDir = BTRVI::DataDir;
  for (size_t i = 1; i < settings.Pfad.size(); ++i) settings.Pfad[i] = settings.DataDir;
  btrv::TDM_Btrieve module;
  module.SetSettingsSource([settings] { return settings; });
  btrv::DM_Btrieve = &module;
  TForm_Controll fc;
  FormControll = &fc;
  RegisterPrintFormClasses();
  TFakePrinterBackend* printers = TFakePrinterBackend::Install();
  printers->AddStandardPrinters();
  TPrinters::RefreshPrinters();
  QStringList messages;
  // Any message counts as a failure here, so the answer is a plain Ok and the list has to be empty
  // at the end.
  Messages::SetHook([&messages](const TMessageRecord& m) {
    messages << m.Text;
    return int(mrOk);
  });
  const QString pdfDir = qEnvironmentVariable("SERVALO_DEMO_PDF_DIR", dir.path());
  QStringList rows;  // per band printed: its texts, joined
  int pages = 0;
  // Turns the printed items back into rows. It relies on the items of one band following one
  // another on the page, and each row starts with the band's name and a colon.
  report::TQuickRep::SetPreviewFactory([&](report::TQuickRep* r, report::TQRPrinter* printer, const report::TPreviewOptions&) {
    printer->GeneratePages();
    rows.clear();
    pages = r->PageStore().PageCount();
    for (int i = 0; i < pages; ++i) {
      QString band, row;
      double top = 0;
      for (const report::TPageItem& item : r->PageStore().Page(i).Items) {
        const QString text = (item.Document ? item.Document->toPlainText() : item.Text).trimmed();
        // A new band, or the same band printed again below (its rows are 40 pixels high).
        const bool next = item.Band != band || item.Rect.top() >= top + 100;
        if (next && !row.isEmpty()) rows << row;
        if (next) {
          // The row's top is taken from its first item and kept until the next row begins. An item
          // at 399 still belongs to a row begun at 300, one at 400 in the same band starts a new
          // one.
          row = item.Band + QLatin1Char(':');
          top = item.Rect.top();
        }
        band = item.Band;
        if (!text.isEmpty()) row += QLatin1Char(' ') + text;
      }
      // The last row of a page has no successor that would push it, so it is added here. Row and
      // band start empty on every page, so nothing is joined across a page break.
      if (!row.isEmpty()) rows << row;
    }
    QString error;
    EXPECT_TRUE(printer->ExportToPdf(pdfDir + QLatin1Char('/') + r->ReportTitle() + QStringLiteral(".pdf"), &error))
        << error.toStdString();
  });
  const QDate today = QDate::currentDate();
  const QString heute = today.toString(QStringLiteral("dd.MM.yyyy"));
  // The demo contract is due on the last day of the current month, so the expected date is worked
  // out and not written down.
  const QString monthEnd = QDate(today.year(), today.month(), today.daysInMonth()).toString(QStringLiteral("dd.MM.yyyy"));
  auto preview = [](TWartPrintFrame* f, const char* form) {
    const auto items = f->Finder()->FileList()->findItems(QString::fromLatin1(form), Qt::MatchFixedString);
    EXPECT_EQ(items.size(), 1) << form;
    // Leaves before front() would be called on an empty list; the EXPECT above has already
    // recorded the failure.
    if (items.size() != 1) return;
    f->Finder()->FileList()->setCurrentItem(items.front());
    f->PreviewAction()->trigger();
    EXPECT_TRUE(QTest::qWaitFor([f] { return f->CloseAction()->isEnabled(); }, 5000));
  };
  // Both conditions must hold for the same row, so a text printed in another band does not count.
  // The colon keeps a band whose name merely begins alike from matching.
  auto row = [&rows](const QString& band, const QString& part) {
    for (const QString& r : rows)
      if (r.startsWith(band + QLatin1Char(':')) && r.contains(part)) return true;
    return false;
  };
  {
    TWartDruck w;
    w.SetPrintKind(QLatin1Char('f'));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    preview(w.Frame(), "WL_F_Faellig.WRL");
    EXPECT_TRUE(row(QStringLiteral("Projekt"), QStringLiteral("Wartung Einfamilienhaus Mustermann"))) << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(row(QStringLiteral("Projekt"), monthEnd));

    // The same window is switched from list to list without being closed, so leftovers of the
    // previous kind would show in the next preview.
    w.SetPrintKind(QLatin1Char('l'));
    preview(w.Frame(), "WL_TER_Termine.WRL");
    // Date, time and fitter are separate items; the callback joined them with single blanks, which
    // makes this phrase possible.
    EXPECT_TRUE(row(QStringLiteral("Projekt"), heute + QStringLiteral(" 09:30:00 Keller"))) << rows.join(QLatin1Char('\n')).toStdString();

    w.SetPrintKind(QLatin1Char('p'));
    preview(w.Frame(), "WL_P_Planung.WRL");
    // The flat-rate flue-gas check with its visit today.
    EXPECT_TRUE(row(QStringLiteral("Projekt"), QStringLiteral("Gas-Brennwertkessel 24 kW ") + monthEnd +
                                                   QStringLiteral(" Keller Lindenstraße 12 70173 Stuttgart")))
        << rows.join(QLatin1Char('\n')).toStdString();

    w.SetPrintKind(QLatin1Char('t'));
    preview(w.Frame(), "WL_TOU_Tourenplan.WRL");
    EXPECT_EQ(w.Walk().WalkKey, 4);
    // Keeps the rows of both detail bands, visits and fault orders, in the order they were
    // printed, so the positions below test the sorting as well. At least four rows are required
    // before tour[3] is read.
    const QStringList tour = rows.filter(QRegularExpression(QStringLiteral("^Detail")));
    ASSERT_GE(tour.size(), 4) << rows.join(QLatin1Char('\n')).toStdString();
    // By time: Keller's visit at 8:00, the call without project at 8:30 with the customer's
    // address, the repair at 10:00, Braun's visit at 10:30.
    EXPECT_TRUE(tour[0].startsWith(QStringLiteral("DetailWartung: ") + heute + QStringLiteral(" 08:00:00 Wartung Herrn")))
        << tour.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(tour[1].startsWith(QStringLiteral("DetailStoerung: ") + heute + QStringLiteral(" 08:30:00 Störung Frau Gartenweg 7 70565 Stuttgart")))
        << tour.join(QLatin1Char('\n')).toStdString();
    // Checked apart from the start of the row, because the name is not printed between the
    // salutation and the street.
    EXPECT_TRUE(tour[1].contains(QStringLiteral("Ayse Öztürk")));
    EXPECT_TRUE(tour[2].startsWith(QStringLiteral("DetailStoerung: ") + heute + QStringLiteral(" 10:00:00 Störung Herrn Lindenstraße 12")))
        << tour.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(tour[3].startsWith(QStringLiteral("DetailWartung: ") + heute + QStringLiteral(" 10:30:00 Wartung")));
  }
  {
    TWartDOCDruck w;
    w.SetPrintKind(QLatin1Char('N'));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    preview(w.Frame(), "WP_N_Wartungsplan.WRL");
    // The letter has to fit on one page; a second page would mean that the text or the form has
    // grown.
    EXPECT_EQ(pages, 1);
    // The operator block on the letter's first page, the letter filled for the visit.
    EXPECT_TRUE(row(QStringLiteral("PageHeader"), QStringLiteral("Herrn Max Mustermann"))) << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(row(QStringLiteral("PageHeader"), QStringLiteral("Lindenstraße 12 70173 Stuttgart")));
    EXPECT_TRUE(row(QStringLiteral("PageHeader"), QStringLiteral("Seite: 1")));
    // The same visit has to appear in the subject, the address lines and the body, each with
    // today's date or the site's address filled in.
    for (const QString& part : {QStringLiteral("Ihr Wartungstermin am ") + heute + QStringLiteral(" um 09:30 Uhr"),
                                QStringLiteral("Betreiber: Herrn Max Mustermann"),
                                QStringLiteral("Anschrift: Lindenstraße 12, 70173 Stuttgart"),
                                QStringLiteral("Anlage: Gas-Brennwertkessel 24 kW, Standort Lindenstraße 12, 70173 Stuttgart"),
                                QStringLiteral("Unser Monteur Keller kommt am ") + heute + QStringLiteral(" um 09:30 Uhr")})
      EXPECT_TRUE(row(QStringLiteral("Text"), part)) << part.toStdString() << "\n" << rows.join(QLatin1Char('\n')).toStdString();
    EXPECT_FALSE(row(QStringLiteral("Text"), QStringLiteral("«"))) << "a merge field left open";
  }
  // Covers both windows, since the list was never cleared in between.
  EXPECT_TRUE(messages.isEmpty()) << messages.join(QLatin1Char('|')).toStdString();
  report::TQuickRep::SetPreviewFactory({});
  Messages::SetHook({});
  TPrinters::SetBackend(nullptr);
  btrv::DM_Btrieve = nullptr;
  FormControll = nullptr;
  BTRVI::ResetToInitialValues();
}

