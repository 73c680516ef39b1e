/*
 * Gives each test a throwaway data root in a temporary directory and points the program's globals
 * at it. SetUp goes from paths to dictionary files and forms, then to hooks and printers, and last
 * opens the head table, which needs the files before it. Tests store heads through InsertHead and
 * pass the returned position on to a print call. Several globals hold pointers into the fixture,
 * so TearDown clears them while the members still exist; a derived class runs the base SetUp first
 * and the base TearDown last.
 */
#pragma once
// A data root with every defined table and the shipped forms, the program's service component
// over it, fake printers ("Laser" the default), messages answered from a queue and recorded,
// and slot recorders that fill every slot of the print run: the report gets one round of
// details, so a run has pages.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "BTRVIParams.h"
#include "DefaultForms.h"
#include "DictionarySetup.h"
#include "DocPrintRun.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "Messages.h"
#include "QuickRep.h"
#include "TFakePrinterBackend.h"
#include "TVAccess.h"
#include "TableDefinitions.h"

using TDocPrintFields = std::vector<std::pair<const char*, QString>>;

// Records which slots the run called.
struct TSlotRecorder {
  // Slot names in the order of the calls, with repeats; Count compares them exactly.
  std::vector<QString> Calls;
  int Rounds = 1;  // answers of HandleBandPrint with more data
  int Count(const QString& name) const { return int(std::count(Calls.begin(), Calls.end(), name)); }
  // The handlers capture this recorder, so it must stay in place and outlive them. Apart from
  // `more` in HandleBandPrint they leave their reference arguments as they came.
  TDocPrintHandlers Handlers() {
    TDocPrintHandlers h;
    h.ResetRunValues = [this](TDocPrintRun&) { Calls.push_back(QStringLiteral("ResetRunValues")); };
    h.ClearSumTables = [this](TDocPrintRun&) { Calls.push_back(QStringLiteral("ClearSumTables")); };
    h.ReportBeforePrint = [this](TDocPrintRun&, report::TQuickRep*, bool&) {
      Calls.push_back(QStringLiteral("ReportBeforePrint"));
      // Refilled at the start of each report, so a print after a preview gets its details again.
      FLeft = Rounds;
    };
    h.HandleBandPrint = [this](TDocPrintRun&, report::TQuickRep*, bool& more) {
      Calls.push_back(QStringLiteral("HandleBandPrint"));
      // Tests first, then counts down. With Rounds = 1 the first call answers true and leaves 0,
      // the second answers false and leaves -1, and later calls stay false.
      more = FLeft-- > 0;
    };
    h.ReportStartPage = [this](TDocPrintRun&, report::TQuickRep*) { Calls.push_back(QStringLiteral("ReportStartPage")); };
    h.ReportEndPage = [this](TDocPrintRun&, report::TQuickRep*) { Calls.push_back(QStringLiteral("ReportEndPage")); };
    h.DetailNewPageForced = [this](TDocPrintRun&, report::TQRCustomBand*) { Calls.push_back(QStringLiteral("DetailNewPageForced")); };
    h.PageBandBeforePrint = [this](TDocPrintRun&, report::TQRCustomBand*, bool&) {
      Calls.push_back(QStringLiteral("PageBandBeforePrint"));
    };
    h.TextBandFormFeed = [this](TDocPrintRun&, report::TQRCustomBand*, bool&) { Calls.push_back(QStringLiteral("TextBandFormFeed")); };
    h.ContactPlaceholder = [this](TDocPrintRun&, TZRRichText*, QString&) { Calls.push_back(QStringLiteral("ContactPlaceholder")); };
    h.ComputeDocumentTotals = [this](TDocPrintRun&, report::TQRCustomBand*, bool&) {
      Calls.push_back(QStringLiteral("ComputeDocumentTotals"));
    };
    return h;
  }

 private:
  // Details still to be announced; 0 until a report starts.
  int FLeft = 0;
};

class TDocPrintFixture : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    // Clears what an earlier test may have left in these globals, so it has to come before the
    // assignments.
    BTRVI::ResetToInitialValues();
    BTRVI::RootPath = FDir.path() + QLatin1Char('/');
    // The data directory is spelled with backslashes here, while the folder is created and filled
    // below through forward slashes; both must lead to the same place.
    BTRVI::DataDir = BTRVI::RootPath + QStringLiteral("DATA\\BASE\\");
    BTRVI::UserDataDir = BTRVI::RootPath + QStringLiteral("user/");
    BTRVI::UserName = QStringLiteral("Meier");
    ASSERT_TRUE(QDir().mkpath(FDir.path() + QStringLiteral("/DATA/BASE")));
    ASSERT_TRUE(QDir().mkpath(FDir.path() + QStringLiteral("/user")));
    std::vector<const servalo::dictionary::TTableDef*> tables(servalo::dictionary::AllTableDefinitions().begin(),
                                                              servalo::dictionary::AllTableDefinitions().end());
    std::string error;
    ASSERT_TRUE(servalo::dictionary::WriteDictionaryFiles((FDir.path() + QStringLiteral("/DATA/BASE/")).toStdString(),
                                                          tables, &error))
        << error;
    QString why;
    ASSERT_TRUE(InstallDefaultForms(FDir.path() + QStringLiteral("/system/form"), nullptr, &why)) << why.toStdString();
    // The global points at a member, so TearDown sets it back to null.
    FormControll = &FC;
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown.push_back(m);
      // Only messages with a Yes button count as questions. They use up the queued answers from
      // the front, and get mrNo once the queue is empty: with one answer queued, a second question
      // is declined. Other messages return mrOk and leave the queue alone.
      if (m.Buttons & mbYes) {
        if (Answers.empty()) return int(mrNo);
        const int a = Answers.front();
        Answers.pop_front();
        return a;
      }
      return int(mrOk);
    });
    Printers = TFakePrinterBackend::Install();
    Printers->AddStandardPrinters();
    Printers->SetDefault(QStringLiteral("Laser"));
    Head = std::make_unique<TVAccess>();
    ASSERT_TRUE(FC.OpenTable(17, Head.get()));
  }
  void TearDown() override {
    // The table is closed first, while FC and the paths it was opened with are still in force.
    Head.reset();
    Messages::SetHook(nullptr);
    report::TQuickRep::SetPreviewFactory(nullptr);
    report::TQRPrinter::SetPrintPdfHandler(nullptr);
    TPrinters::SetBackend(nullptr);
    FormControll = nullptr;
    BTRVI::ResetToInitialValues();
  }

  // A stored head of the project; returns its record position.
  int32_t InsertHead(const TDocPrintFields& fields, const QString& project = QStringLiteral("1100")) {
    TVAccess& h = *Head;
    h.ClearBuffer();
    h.SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
    h.SetFieldValue(QStringLiteral("KENNZ"), QStringLiteral("A"));
    h.SetFieldValue(QStringLiteral("KONTO"), QStringLiteral("10001"));
    h.SetFieldValue(QStringLiteral("VOB_RECHN"), QStringLiteral("False"));
    h.SetFieldValue(QStringLiteral("Statistik"), QStringLiteral("False"));
    h.SetFieldValue(QStringLiteral("AUFEBENE"), QStringLiteral("1"));
    // Applied after the defaults above, so a test can override any of them. A field that cannot be
    // set fails with its name.
    for (const auto& [name, value] : fields) EXPECT_TRUE(h.SetFieldValue(QString::fromLatin1(name), value)) << name;
    EXPECT_EQ(h.Insert(), 0);
    // The record is read back to learn its position. Clearing the buffer first keeps values from
    // the insert out of the search, which goes by the project key on index 6.
    h.ClearBuffer();
    h.SetIndexNumber(6);
    h.SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
    EXPECT_EQ(h.GetEqual(), 0);
    return h.Position();
  }
  // The stored head's field, read afresh.
  QString StoredHead(int32_t position, const char* field) {
    // A separate access to the table, so the buffer and position of Head stay untouched.
    TVAccess h;
    EXPECT_TRUE(FC.OpenTable(17, &h));
    h.SetPosition(position);
    EXPECT_EQ(h.GetDirect(), 0);
    return h.FieldValue(QString::fromLatin1(field)).trimmed();
  }
  void WriteKzAdd(const QString& exportName) {
    QFile f(BTRVI::RootPath + QStringLiteral("KZADD.INI"));
    // WriteOnly empties an existing file, so a second call replaces the name. As arg runs only
    // once, percent signs inside the name are kept as they are.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("[PDF]\r\nExportName=%1\r\n").arg(exportName).toUtf8());
  }
  bool WasShown(const QString& text) const {
    // The whole text must match, including line breaks such as "\r".
    return std::any_of(Shown.begin(), Shown.end(), [&](const TMessageRecord& m) { return m.Text == text; });
  }
  int Questions() const {
    // Uses the same Yes-button test as the message hook, so it counts the messages that could take
    // an answer.
    return int(std::count_if(Shown.begin(), Shown.end(), [](const TMessageRecord& m) { return (m.Buttons & mbYes) != 0; }));
  }

  // Members are destroyed in reverse order: declared first, the directory outlives the tables and
  // FC that work on its files.
  QTemporaryDir FDir;
  TForm_Controll FC;
  // Not owned; the installed printer backend is, and the pointer is of no use once TearDown has
  // removed that.
  TFakePrinterBackend* Printers = nullptr;
  std::unique_ptr<TVAccess> Head;
  std::vector<TMessageRecord> Shown;
  std::deque<int> Answers;
  TSlotRecorder Recorder;
};
