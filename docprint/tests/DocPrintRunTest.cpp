// The print run without its window: state from the head, the buttons' questions, the head
// writes and their undo, the report title and the option sets.
#include <QFileInfo>
#include <QListWidget>

#include "DocPrintFixture.h"
#include "IniFile.h"
#include "ZRGetReport.h"
#include "btrapi.h"

namespace {

// Drives TDocPrintRun without a window and checks what a print or preview leaves behind in the
// stored head, in the fake printers' job list and among the recorded messages. A test inserts a
// head, opens a run on its position, sets fields and options as a user would, calls PrintClick or
// PreviewClick and then reads the head back with StoredHead. Shown, Answers and Printers belong to
// the fixture and carry over within a test, so tests that count messages or jobs for several runs
// clear them in between.
class DocPrintRunTest : public TDocPrintFixture {
 public:
  // A run over the head as the dialog opens it.
  std::unique_ptr<TDocPrintRun> Open(int32_t position, const QString& docType) {
    auto run = std::make_unique<TDocPrintRun>(&Finder);
    // Fills the run's handler slots. With ComputeDocumentTotals empty, both PrintClick and
    // PreviewClick return false before any write.
    run->Handlers = Recorder.Handlers();
    run->FormCreate();
    // The run takes its state from the stored head, so the head and the global BTRVI switches must
    // be in place before Open. A position without a record still gives a run, but one whose
    // HeadReadable() is false.
    run->PrepareDocument(position, docType, 0, 0);
    run->ShowSteps();
    return run;
  }
  // The form list stays shared with the run after Open: a test that clears it makes the next
  // PrintClick fail, and one that refills it makes printing work again. As a fixture member it
  // outlives the runs, which are locals of the test bodies.
  TZRGetReport Finder;
};

TEST_F(DocPrintRunTest, CumulativeSettlementAndPriceLevelFollowTheHead) {
  struct Case {
    const char* DocType;
    const char* Vob;
    bool TrMengen;
    const char* Level;
    bool Cumulative;
    int PrintLevel;
  };
  // In these rows SchlussRech without VOB is cumulative unless TRMengen is on, and AbschlRech is
  // cumulative in the row with VOB and TRMengen both on. TeilRechnung stays non-cumulative even
  // with both on. Levels 1 to 3 are taken as stored, while "0" and "4" both fall back to 1.
  const Case cases[] = {
      {"SchlussRech", "False", false, "2", true, 2},  {"SchlussRech", "False", true, "2", false, 2},
      {"AbschlRech", "True", true, "3", true, 3},     {"AbschlRech", "False", false, "1", false, 1},
      {"TeilRechnung", "True", true, "1", false, 1},  {"Rechnung", "False", false, "0", false, 1},
      {"Rechnung", "False", false, "4", false, 1},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.DocType) + " " + c.Vob + " " + std::to_string(c.TrMengen) + " " + c.Level);
    // A global switch, not a field of the head, so each row sets it before Open works out
    // Cumulative.
    BTRVI::TRMengen = c.TrMengen;
    const int32_t pos = InsertHead({{"VOB_RECHN", QString::fromLatin1(c.Vob)}, {"AUFEBENE", QString::fromLatin1(c.Level)}},
                                   QStringLiteral("C%1").arg(++n));
    auto run = Open(pos, QString::fromLatin1(c.DocType));
    EXPECT_EQ(run->Cumulative, c.Cumulative);
    EXPECT_EQ(run->VobInvoice, QString::fromLatin1(c.Vob) == QLatin1String("True"));
    EXPECT_EQ(run->PrintLevel, c.PrintLevel);
    // The level read from the head is expected in its corrected form too: a stored "4" gives 1
    // here as well. The two levels agree because no ChosenLevel is set.
    EXPECT_EQ(run->HeadLevel, c.PrintLevel);
  }
}

TEST_F(DocPrintRunTest, AChosenLevelReachesTheBufferNotTheStoredHead) {
  const int32_t pos = InsertHead({{"AUFEBENE", QStringLiteral("1")}});
  auto run = Open(pos, QStringLiteral("Angebot"));
  // The choice takes effect at the click: PrintLevel is 1 from the head after Open and 3 once
  // PreviewClick has run.
  run->ChosenLevel = 3;
  ASSERT_TRUE(run->PreviewClick());
  EXPECT_EQ(run->PrintLevel, 3);
  EXPECT_EQ(StoredHead(pos, "AUFEBENE"), QStringLiteral("1"));
}

TEST_F(DocPrintRunTest, NumberQuestionsOfTheButtons) {
  struct Case {
    const char* DocType;
    bool NumberRequired;
    bool Verbuch;
    bool Preview;
    int Questions;
    // The refusal: a message instead of a question, the focus on the number field and no output.
    bool Error;
    bool Output;
  };
  const Case cases[] = {
      // A part invoice without number: asked, No prints.
      {"TeilRechnung", false, false, false, 1, false, true},
      // With "verbuchen" it never prints without a number.
      {"TeilRechnung", false, true, false, 0, true, false},
      {"SchlussRech", false, false, false, 1, false, true},
      // "Rechnung" asks only when the number is required.
      {"Rechnung", false, false, false, 0, false, true},
      {"Rechnung", true, false, false, 1, false, true},
      // The preview never asks.
      {"TeilRechnung", false, true, true, 0, false, true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.DocType) + (c.NumberRequired ? " required" : "") + (c.Verbuch ? " verbuchen" : "") +
                 (c.Preview ? " preview" : ""));
    // Both lists would otherwise still hold the messages and jobs of the previous row, and the
    // counts below are per row.
    Shown.clear();
    Printers->Jobs.clear();
    const int32_t pos = InsertHead({}, QStringLiteral("N%1").arg(++n));
    auto run = Open(pos, QString::fromLatin1(c.DocType));
    run->NumberRequired = c.NumberRequired;
    run->Option(QStringLiteral("Verbuch")).Checked = c.Verbuch;
    bool focused = false;
    run->FocusNumberField = [&focused] { focused = true; };
    const bool output = c.Preview ? run->PreviewClick() : run->PrintClick();
    // Answers stays empty in this test. Rows with a question still expect output, so a question
    // without a queued answer lets the print go on as No does.
    EXPECT_EQ(Questions(), c.Questions);
    EXPECT_EQ(WasShown(QStringLiteral("Bitte vergeben Sie eine Rechnungsnummer.")), c.Error);
    EXPECT_EQ(focused, c.Error);
    EXPECT_EQ(output, c.Output);
    // PreviewClick also returns true for output but sends nothing to a printer, so a job is
    // expected just for a print that succeeded.
    EXPECT_EQ(Printers->Jobs.size(), (c.Output && !c.Preview) ? 1 : 0);
  }
}

TEST_F(DocPrintRunTest, YesToTheNumberQuestionGoesToTheNumberAndWritesNothing) {
  const int32_t pos = InsertHead({{"RechDate", QStringLiteral("0")}});
  auto run = Open(pos, QStringLiteral("TeilRechnung"));
  bool focused = false;
  run->FocusNumberField = [&focused] { focused = true; };
  // Yes means that the user wants to enter a number first. PrintClick then gives up before the
  // date is stored, so RechDate keeps its "0".
  Answers = {mrYes};
  EXPECT_FALSE(run->PrintClick());
  EXPECT_TRUE(focused);
  EXPECT_EQ(StoredHead(pos, "RechDate"), QStringLiteral("0"));
  EXPECT_TRUE(Printers->Jobs.isEmpty());
}

TEST_F(DocPrintRunTest, StatisticsAreMarkedOnlyOnceWritten) {
  BTRVI::StatLEI = true;
  // Already booked, No: this print books none, the head stays marked.
  const int32_t booked = InsertHead({{"Statistik", QStringLiteral("True")}, {"RECHNNR", QStringLiteral("R-1")}}, "S1");
  auto run = Open(booked, QStringLiteral("Rechnung"));
  // A head that is already booked does not switch booking off by itself; it leads to the question
  // in PrintClick, and No switches it off.
  ASSERT_TRUE(run->BookStatistics);
  Answers = {mrNo};
  ASSERT_TRUE(run->PrintClick());
  EXPECT_TRUE(WasShown(QStringLiteral("ACHTUNG!\rStatistik schon verbucht!\rBei nochmaliger Verbuchung\rStatistik vorher "
                                      "löschen!\r\rnochmal verbuchen?")));
  // No refuses the second booking, not the print: PrintClick has returned true, and only this
  // run's flag is cleared.
  EXPECT_FALSE(run->BookStatistics);
  EXPECT_EQ(StoredHead(booked, "Statistik"), QStringLiteral("True"));

  // Not booked yet: the print alone does not mark it; the statistics' write does.
  const int32_t fresh = InsertHead({{"RECHNNR", QStringLiteral("R-2")}}, "S2");
  auto second = Open(fresh, QStringLiteral("Rechnung"));
  ASSERT_TRUE(second->PrintClick());
  EXPECT_TRUE(second->BookStatistics);
  EXPECT_EQ(StoredHead(fresh, "Statistik"), QStringLiteral("False"));
  // The mark is a separate step after the booking. If the print set it, a booking that failed
  // afterwards would leave a head that claims to be booked, and the next print would warn about
  // statistics that do not exist.
  EXPECT_TRUE(second->MarkStatisticsBooked());
  EXPECT_EQ(StoredHead(fresh, "Statistik"), QStringLiteral("True"));

  // A preview never asks.
  Shown.clear();
  auto preview = Open(booked, QStringLiteral("Rechnung"));
  ASSERT_TRUE(preview->PreviewClick());
  EXPECT_EQ(Questions(), 0);
  EXPECT_TRUE(preview->BookStatistics);
}

TEST_F(DocPrintRunTest, PrintWritesNumberAndDateIntoTheHead) {
  const int32_t pos = InsertHead({{"AuftrDate", QStringLiteral("0")}});
  auto run = Open(pos, QStringLiteral("Rechnung"));
  run->NumberText = QStringLiteral("R-77");
  // The tests that expect a new number in the head set this flag together with NumberText, as for
  // a number typed by the user.
  run->NumberEdited = true;
  run->BookingDate = QStringLiteral("02.01.1900");
  run->Option(QStringLiteral("Verbuch")).Checked = true;
  ASSERT_TRUE(run->PrintClick());
  EXPECT_EQ(StoredHead(pos, "RECHNNR"), QStringLiteral("R-77"));
  // Dates are stored as a count of days in which 30.12.1899 is 0. So 01.01.1900 is 2 and the
  // booking date 02.01.1900 is 3.
  EXPECT_EQ(StoredHead(pos, "RechDate").toDouble(), 3.0);
  // The invoice print also fills AuftrDate, which was "0", with the same booking date.
  EXPECT_EQ(StoredHead(pos, "AuftrDate").toDouble(), 3.0);
  // The next dialog takes the booking date from the head.
  auto again = Open(pos, QStringLiteral("Rechnung"));
  EXPECT_EQ(again->BookingDate, QStringLiteral("02.01.1900"));
  EXPECT_EQ(again->NumberText, QStringLiteral("R-77"));
}

TEST_F(DocPrintRunTest, ThePreviewExportsOnlyListFormsAndNeverPrints) {
  // The copy must exist before the form list is read, as findItems below expects one entry of that
  // name. Both forms have the same content, so the different ExportAllowed can come only from the
  // file name.
  ASSERT_TRUE(QFile::copy(BTRVI::RootPath + QStringLiteral("system/form/Rechnung.FDC"),
                          BTRVI::RootPath + QStringLiteral("system/form/Rec__CSV.FDC")));
  std::vector<std::pair<bool, bool>> seen;  // export, print
  // Replaces the preview window, which would wait for a user: the pages are generated at once and
  // the two permissions are noted in the order of the previews.
  report::TQuickRep::SetPreviewFactory([&seen](report::TQuickRep*, report::TQRPrinter* printer,
                                               const report::TPreviewOptions& o) {
    printer->GeneratePages();
    seen.emplace_back(o.ExportAllowed, o.PrintAllowed);
  });
  BTRVI::MailRecipient = QStringLiteral("kunde@example.com");
  const int32_t pos = InsertHead({});
  auto run = Open(pos, QStringLiteral("Rechnung"));
  for (const char* form : {"Rec__CSV.FDC", "Rechnung.FDC"}) {
    const auto items = Finder.FileList()->findItems(QString::fromLatin1(form), Qt::MatchExactly);
    ASSERT_EQ(items.size(), 1) << form;
    Finder.FileList()->setCurrentItem(items.front());
    EXPECT_TRUE(run->PreviewClick()) << form;
  }
  EXPECT_EQ(seen, (std::vector<std::pair<bool, bool>>{{true, false}, {false, false}}));
  // The recipient is global. A preview uses it up, so it cannot carry over into a later output.
  EXPECT_TRUE(BTRVI::MailRecipient.isEmpty());
}

TEST_F(DocPrintRunTest, ReportTitles) {
  struct Case {
    // A missing file and an empty entry differ. Without the file the title is the document type
    // plus the number, or plus the project number when the number is empty. An empty or blank
    // entry gives an empty title.
    const char* KzAdd;  // nullptr: no file
    const char* Number;
    const char* Title;
  };
  // The placeholders are replaced regardless of case and as often as they occur: with type
  // Angebot, project P12 and number A17, "%prjart-%PRJNR-%nummer/%PrjArt" becomes
  // "Angebot-P12-A17/Angebot".
  const Case cases[] = {
      {"%PrjArt_%PrjNr_%Nummer", "A17", "Angebot_P12_A17"},
      {"%prjart-%PRJNR-%nummer/%PrjArt", "A17", "Angebot-P12-A17/Angebot"},
      {"", "A17", ""},
      {"   ", "A17", ""},
      {nullptr, "A17", "Angebot A17"},
      {nullptr, "", "Angebot P12"},
  };
  const int32_t pos = InsertHead({}, QStringLiteral("P12"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.KzAdd ? c.KzAdd : "(no file)");
    // Removes the previous row's file; otherwise the nullptr rows would read the blank entry
    // written just before them.
    QFile::remove(BTRVI::RootPath + QStringLiteral("KZADD.INI"));
    if (c.KzAdd) WriteKzAdd(QString::fromLatin1(c.KzAdd));
    auto run = Open(pos, QStringLiteral("Angebot"));
    run->NumberText = QString::fromLatin1(c.Number);
    EXPECT_EQ(run->BuildExportName(), QString::fromLatin1(c.Title));
  }
}

TEST_F(DocPrintRunTest, OptionSetsPerUserAndType) {
  const int32_t pos = InsertHead({});
  const QStringList textKeys = {"VorText", "EndText", "EndTextnachZus", "TextPos"};
  // Never saved: a part invoice starts without its texts; an offer keeps the defaults.
  auto part = Open(pos, QStringLiteral("TeilRechnung"));
  for (const QString& key : textKeys) EXPECT_FALSE(part->Checked(key)) << key.toStdString();
  EXPECT_TRUE(Open(pos, QStringLiteral("Angebot"))->Checked(QStringLiteral("VorText")));

  // Saved with the texts ticked: they stay ticked.
  for (const QString& key : textKeys) part->Option(key).Checked = true;
  // The argument is the number of copies. It is stored as "Kopien" in the section made of user and
  // document type, next to the ticked options.
  ASSERT_TRUE(part->SaveOptionSet(3));
  auto reopened = Open(pos, QStringLiteral("TeilRechnung"));
  for (const QString& key : textKeys) EXPECT_TRUE(reopened->Checked(key)) << key.toStdString();
  const TIniFile ini(BTRVI::UserDataDir + QStringLiteral("_KZDruck.ini"));
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Meier\\TeilRechnung"), QStringLiteral("Kopien"), 0), 3);

  // Saving for "Angebot" leaves "Auftrag" as it was.
  auto offer = Open(pos, QStringLiteral("Angebot"));
  offer->Option(QStringLiteral("ArtikelNr")).Checked = true;
  ASSERT_TRUE(offer->SaveOptionSet(1));
  EXPECT_TRUE(Open(pos, QStringLiteral("Angebot"))->Checked(QStringLiteral("ArtikelNr")));
  EXPECT_FALSE(Open(pos, QStringLiteral("Auftrag"))->Checked(QStringLiteral("ArtikelNr")));
  // Opening must not write a set either: "Auftrag" was opened just above and still has no section.
  EXPECT_FALSE(ini.SectionExists(QStringLiteral("Meier\\Auftrag")));

  // Langtext off with ZuweisungText on: "mit Langtext" unticked and disabled.
  TIniFile writable(BTRVI::UserDataDir + QStringLiteral("_KZDruck.ini"));
  writable.WriteBool(QStringLiteral("Meier\\Auftrag"), QStringLiteral("Langtext"), false);
  writable.WriteBool(QStringLiteral("Meier\\Auftrag"), QStringLiteral("ZuweisungText"), true);
  auto order = Open(pos, QStringLiteral("Auftrag"));
  EXPECT_FALSE(order->Checked(QStringLiteral("ZuweisungText")));
  EXPECT_FALSE(order->Option(QStringLiteral("ZuweisungText")).Enabled);
}

TEST_F(DocPrintRunTest, BoxDependencies) {
  const int32_t pos = InsertHead({{"VOB_RECHN", QStringLiteral("False")}});
  auto run = Open(pos, QStringLiteral("SchlussRech"));
  run->SetOption(QStringLiteral("Langtext"), true);
  run->SetOption(QStringLiteral("ZuweisungText"), true);
  // Both boxes were ticked first, so that switching Langtext off has a tick to remove from the
  // dependent box as well as disabling it.
  run->SetOption(QStringLiteral("Langtext"), false);
  EXPECT_FALSE(run->Checked(QStringLiteral("ZuweisungText")));
  EXPECT_FALSE(run->Option(QStringLiteral("ZuweisungText")).Enabled);
  run->SetOption(QStringLiteral("EndText"), false);
  EXPECT_FALSE(run->Checked(QStringLiteral("EndTextnachZus")));
  EXPECT_FALSE(run->Option(QStringLiteral("EndTextnachZus")).Enabled);
  run->SetOption(QStringLiteral("TitelVorschub"), true);
  EXPECT_TRUE(run->Checked(QStringLiteral("LosVorschub")));
  // The message is only a warning: the box stays ticked.
  run->SetOption(QStringLiteral("Abrechn"), true);
  EXPECT_TRUE(WasShown(QStringLiteral("VOB-Abrechnung nur bei kummulierter Abrechnung sinnvoll!\r\rKummulierte "
                                      "Abrechnung unter Projektvoreinstellungen ändern!")));
  EXPECT_TRUE(run->Checked(QStringLiteral("Abrechn")));
  // ReZahl and Abrechn exclude each other, and the one ticked last wins. In the same way ohneLohn
  // takes the tick from ZuweisungPreis below.
  run->SetOption(QStringLiteral("ReZahl"), true);
  EXPECT_FALSE(run->Checked(QStringLiteral("Abrechn")));
  run->SetOption(QStringLiteral("ZuweisungPreis"), true);
  run->SetOption(QStringLiteral("ohneLohn"), true);
  EXPECT_FALSE(run->Checked(QStringLiteral("ZuweisungPreis")));
  EXPECT_TRUE(run->Option(QStringLiteral("Verbuch")).Visible);
  EXPECT_FALSE(run->Option(QStringLiteral("Abzuege")).Visible);
  run->SetOption(QStringLiteral("Material"), true);
  EXPECT_TRUE(run->StoreBoxVisible);
  run->StoreBoxEntered();
  // Entering the box a second time must not add the entry again; one "Standardlager" is expected.
  run->StoreBoxEntered();
  EXPECT_EQ(run->StoreEntries, QStringList{QStringLiteral("Standardlager")});
  // An offer has no booking boxes.
  auto offer = Open(pos, QStringLiteral("Angebot"));
  EXPECT_FALSE(offer->Option(QStringLiteral("Verbuch")).Visible);
  EXPECT_TRUE(offer->Option(QStringLiteral("Abzuege")).Visible);
  EXPECT_EQ(offer->NumberLabel, QStringLiteral("Angebotsnummer:"));
}

TEST_F(DocPrintRunTest, ACancelledPrintDialogLeavesTheHead) {
  const int32_t pos = InsertHead({{"RECHNNR", QStringLiteral("R-5")}, {"RechDate", QStringLiteral("0")}});
  auto run = Open(pos, QStringLiteral("Rechnung"));
  // With an unknown printer PrintClick asks the system print dialog. The slot below returns false,
  // which stands for Cancel, and neither the new number nor a date may remain in the head.
  run->PrinterKnown = false;
  int asked = 0;
  run->ShowSystemPrintDialog = [&asked] {
    ++asked;
    return false;
  };
  run->NumberText = QStringLiteral("R-6");
  run->NumberEdited = true;
  EXPECT_FALSE(run->PrintClick());
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(StoredHead(pos, "RECHNNR"), QStringLiteral("R-5"));
  EXPECT_EQ(StoredHead(pos, "RechDate"), QStringLiteral("0"));
  EXPECT_TRUE(Printers->Jobs.isEmpty());
}

TEST_F(DocPrintRunTest, ARunWithoutOutputPutsTheHeadBack) {
  const int32_t pos = InsertHead({{"RECHNNR", QStringLiteral("R-5")}, {"RechDate", QStringLiteral("0")}});
  auto run = Open(pos, QStringLiteral("Rechnung"));
  run->NumberText = QStringLiteral("R-6");
  run->NumberEdited = true;
  int booked = 0;
  // The printer refuses the job: number and date go back, the bookings never run.
  Printers->RefuseJobs = true;
  // Bookings are queued in AfterOutput while the report starts and run only after the output has
  // succeeded.
  run->Handlers.ReportBeforePrint = [&](TDocPrintRun& r, report::TQuickRep*, bool&) {
    r.AfterOutput.push_back([&booked] { ++booked; });
  };
  EXPECT_FALSE(run->PrintClick());
  EXPECT_EQ(StoredHead(pos, "RECHNNR"), QStringLiteral("R-5"));
  EXPECT_EQ(StoredHead(pos, "RechDate"), QStringLiteral("0"));
  EXPECT_EQ(booked, 0);
  // The queue must be emptied after a failure too, or the next successful print of this run would
  // also carry out the old bookings.
  EXPECT_TRUE(run->AfterOutput.empty());
  // The report stops itself: no pages, the same.
  Printers->RefuseJobs = false;
  run->Handlers.ReportBeforePrint = [&](TDocPrintRun& r, report::TQuickRep*, bool& go) {
    r.AfterOutput.push_back([&booked] { ++booked; });
    // The handler's last parameter is a reference; setting it to false stops the report before it
    // has pages.
    go = false;
  };
  EXPECT_FALSE(run->PrintClick());
  EXPECT_EQ(StoredHead(pos, "RECHNNR"), QStringLiteral("R-5"));
  EXPECT_EQ(booked, 0);
  // No form in the list: the same.
  Finder.FileList()->clear();
  EXPECT_FALSE(run->PrintClick());
  EXPECT_EQ(StoredHead(pos, "RECHNNR"), QStringLiteral("R-5"));
  // With output the writes stay and the bookings run once.
  Finder.SetDirectory();
  Finder.SelectFirstForm();
  run->Handlers.ReportBeforePrint = [&](TDocPrintRun& r, report::TQuickRep*, bool&) {
    r.AfterOutput.push_back([&booked] { ++booked; });
  };
  EXPECT_TRUE(run->PrintClick());
  EXPECT_EQ(StoredHead(pos, "RECHNNR"), QStringLiteral("R-6"));
  EXPECT_TRUE(run->AfterOutput.empty());
  // Bookings left over from the refused and the stopped run would add to this count.
  EXPECT_EQ(booked, 1);
}

TEST_F(DocPrintRunTest, EachWriteReadsTheStoredHeadFirst) {
  const int32_t pos = InsertHead({{"BETR1", QStringLiteral("alt")}});
  auto run = Open(pos, QStringLiteral("Angebot"));
  ASSERT_TRUE(run->PrintClick());
  // The run's buffer carries amounts of its own; another workstation changes the head.
  run->DBFKT.SetFieldValue(QStringLiteral("BETR2"), QStringLiteral("aus dem Lauf"));
  {
    // A second access to the head table with its own buffer plays the other workstation. GetDirect
    // has to fetch the record before Update, which writes back the current record; 0 is the
    // success status.
    TVAccess other;
    ASSERT_TRUE(FC.OpenTable(17, &other));
    other.SetPosition(pos);
    ASSERT_EQ(other.GetDirect(), 0);
    other.SetFieldValue(QStringLiteral("BETR1"), QStringLiteral("neu"));
    ASSERT_EQ(other.Update(), 0);
  }
  ASSERT_TRUE(run->PrintClick());
  // Had the second print written the run's buffer as it was, BETR1 would be "alt" again and BETR2
  // would hold "aus dem Lauf". Reading first limits the write to the fields the print is meant to
  // change.
  EXPECT_EQ(StoredHead(pos, "BETR1"), QStringLiteral("neu"));
  EXPECT_EQ(StoredHead(pos, "BETR2"), QString());
}

TEST_F(DocPrintRunTest, AHeadHeldElsewhereStopsTheRun) {
  const int32_t pos = InsertHead({{"RECHNNR", QStringLiteral("R-5")}});
  auto run = Open(pos, QStringLiteral("Rechnung"));
  // Stays open until the end of the test, unlike the access in the test above, because the lock
  // has to last through PrintClick.
  TVAccess other;
  ASSERT_TRUE(FC.OpenTable(17, &other));
  other.SetPosition(pos);
  // Locks this one record; without waiting, the call returns at once if it cannot get the lock.
  ASSERT_EQ(other.GetDirect(B_SINGLE_NOWAIT_LOCK), 0);
  run->NumberText = QStringLiteral("R-6");
  run->NumberEdited = true;
  EXPECT_FALSE(run->PrintClick());
  EXPECT_TRUE(WasShown(QStringLiteral("Der Dokumentkopf wird an einem anderen Arbeitsplatz bearbeitet.")));
  EXPECT_TRUE(Printers->Jobs.isEmpty());
  other.Unlock();
  EXPECT_EQ(StoredHead(pos, "RECHNNR"), QStringLiteral("R-5"));
}

TEST_F(DocPrintRunTest, ATakenNumberStopsTheRun) {
  // Another head already holds R-9, so the run on T2 must not take it.
  InsertHead({{"RECHNNR", QStringLiteral("R-9")}}, QStringLiteral("T1"));
  const int32_t pos = InsertHead({{"RECHNNR", QStringLiteral("R-1")}, {"RechDate", QStringLiteral("0")}}, QStringLiteral("T2"));
  auto run = Open(pos, QStringLiteral("Rechnung"));
  run->NumberText = QStringLiteral("R-9");
  run->NumberEdited = true;
  EXPECT_FALSE(run->PrintClick());
  EXPECT_TRUE(WasShown(QStringLiteral("Die Nummer \"R-9\" ist bereits vergeben.")));
  EXPECT_TRUE(Printers->Jobs.isEmpty());
  EXPECT_EQ(StoredHead(pos, "RECHNNR"), QStringLiteral("R-1"));
  EXPECT_EQ(StoredHead(pos, "RechDate"), QStringLiteral("0"));
  // The head is free again: another number prints.
  run->NumberText = QStringLiteral("R-10");
  EXPECT_TRUE(run->PrintClick());
  EXPECT_EQ(StoredHead(pos, "RECHNNR"), QStringLiteral("R-10"));
}

TEST_F(DocPrintRunTest, EmptySlotsAndAnUnreadableHeadStopBeforeAnyWrite) {
  const int32_t pos = InsertHead({{"RechDate", QStringLiteral("0")}});
  auto run = Open(pos, QStringLiteral("Rechnung"));
  run->Handlers.ComputeDocumentTotals = nullptr;
  EXPECT_FALSE(run->PreviewClick());
  EXPECT_FALSE(run->PrintClick());
  EXPECT_TRUE(WasShown(QStringLiteral("Der Dokumentendruck ist noch nicht vollständig verfügbar.")));
  EXPECT_EQ(StoredHead(pos, "RechDate"), QStringLiteral("0"));
  EXPECT_TRUE(Printers->Jobs.isEmpty());

  // Drops the messages of the first run, so that Shown.front() is the one raised while opening the
  // lost head.
  Shown.clear();
  auto lost = Open(pos + 100000, QStringLiteral("Rechnung"));
  EXPECT_FALSE(lost->HeadReadable());
  ASSERT_FALSE(Shown.empty());
  // Compares the beginning only, since the status number that follows depends on the failed read.
  EXPECT_TRUE(Shown.front().Text.startsWith(QStringLiteral("Der Dokumentkopf konnte nicht gelesen werden (Status ")))
      << Shown.front().Text.toStdString();
  // The run object exists, but both buttons refuse as long as its head could not be read.
  EXPECT_FALSE(lost->PrintClick());
  EXPECT_FALSE(lost->PreviewClick());
}

}  // namespace
