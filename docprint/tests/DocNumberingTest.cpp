// The number panel: drawing from the company counters, giving unused draws back, and the
// check of an invoice number against earlier part invoices, other projects and the journal.
#include <QSet>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <sys/wait.h>
#include <unistd.h>

#include "DefaultCompanyFile.h"
#include "DocNumbering.h"
#include "DocPrint.h"
#include "DocPrintFixture.h"
#include "GetFirPara.h"
#include "LockHolderProcess.h"
#include "VAccessCompanyStore.h"

namespace {

class DocNumberingTest : public TDocPrintFixture {
 public:
  void SetUp() override {
    TDocPrintFixture::SetUp();
    {
      // The data root comes with the default company records; a root without them gets them.
      TVAccess fir;
      ASSERT_TRUE(FC.OpenTable(0, &fir));
      fir.ClearBuffer();
      fir.SetFieldValue(QStringLiteral("FirNr"), QStringLiteral("1"));
      if (fir.GetEqual(0) != 0) {
        int status = 0;
        ASSERT_TRUE(servalo::dictionary::InsertDefaultCompanyRecords(fir, QDate(2026, 1, 2), &status)) << status;
      }
      ASSERT_EQ(fir.FieldValue(QStringLiteral("RechnNr")).trimmed(), QStringLiteral("2100000"));
      ASSERT_EQ(fir.FieldValue(QStringLiteral("AuftrNr")).trimmed(), QStringLiteral("2100000"));
    }
    Para = MakePara(FC);
    GetFir_Para = Para.get();
    Chain = std::make_unique<TVAccess>();
    ASSERT_TRUE(FC.OpenTable(25, Chain.get()));
    Shown.clear();  // the note on the company file made with default values
  }
  void TearDown() override {
    Run.reset();
    GetFir_Para = nullptr;
    Para.reset();
    Chain.reset();
    TDocPrintFixture::TearDown();
  }
  static std::unique_ptr<TGetFir_Para> MakePara(TForm_Controll& fc) {
    auto para = std::make_unique<TGetFir_Para>(std::make_shared<TVAccessCompanyStore>(fc));
    para->FormCreate();
    para->SetLockRetry(3, 1);
    return para;
  }
  QString Counter(const char* field = "RechnNr") {
    TVAccess fir;
    EXPECT_TRUE(FC.OpenTable(0, &fir));
    fir.SetFieldValue(QStringLiteral("FirNr"), QStringLiteral("1"));
    EXPECT_EQ(fir.GetEqual(0), 0);
    return fir.FieldValue(QString::fromLatin1(field)).trimmed();
  }
  // A run on a head of the project, as the dialog has it once shown.
  TDocPrintRun& OpenRun(const QString& docType, const TDocPrintFields& fields, const QString& project = "1100",
                        int part = 0) {
    const int32_t position = InsertHead(fields, project);
    Run = std::make_unique<TDocPrintRun>(nullptr);
    Run->FormCreate();
    Run->PrepareDocument(position, docType, 0, part);
    Run->SetupForDocType();
    Numbering = std::make_unique<TDocNumbering>(*Run);
    return *Run;
  }
  void AddPart(const QString& project, int part, const QString& number) {
    TVAccess& z = *Chain;
    z.ClearBuffer();
    SetChainKey(z, project, QString::number(part), QString(), QString());
    z.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("Z"));
    z.SetFieldValue(QStringLiteral("RECHNNR"), number);
    ASSERT_EQ(z.Insert(), 0);
  }
  // Types a number into the field as a user does: enter, type, leave.
  bool Type(const QString& number) {
    Numbering->NrEinEnter();
    Run->NumberText = number;
    return Numbering->NrEinExit();
  }

  std::unique_ptr<TGetFir_Para> Para;
  std::unique_ptr<TVAccess> Chain;
  std::unique_ptr<TDocPrintRun> Run;
  std::unique_ptr<TDocNumbering> Numbering;
};

TEST_F(DocNumberingTest, TheOwnNumberAgainIsAcceptedWithoutAnySearch) {
  // An earlier part invoice carries the number too: a search would refuse it.
  AddPart(QStringLiteral("1100"), 2, QStringLiteral("T-2"));
  OpenRun(QStringLiteral("TeilRechnung"), {{"RECHNNR", QStringLiteral("T-2")}}, QStringLiteral("1100"), 3);
  EXPECT_EQ(Run->NumberText, QStringLiteral("T-2"));
  Numbering->NrEinEnter();
  Run->NumberText = QStringLiteral("  T-2 ");
  EXPECT_TRUE(Numbering->NrEinExit());
  EXPECT_EQ(Run->NumberText, QStringLiteral("T-2"));
  EXPECT_TRUE(Shown.empty()) << Shown.front().Text.toStdString();
}

TEST_F(DocNumberingTest, ATypedDuplicateFailsOnTheHeadsUniqueKeyAtTheWrite) {
  InsertHead({{"RECHNNR", QStringLiteral("R-9")}}, QStringLiteral("1200"));
  OpenRun(QStringLiteral("Rechnung"), {{"RECHNNR", QStringLiteral("R-1")}});
  // Between the check and the print another workstation gave the number away.
  Run->NumberText = QStringLiteral("R-9");
  Run->NumberEdited = true;
  Run->Handlers = Recorder.Handlers();
  EXPECT_FALSE(Run->SaveHeadBeforePrint());
  EXPECT_TRUE(WasShown(QStringLiteral("Die Nummer \"R-9\" ist bereits vergeben.")));
  EXPECT_EQ(StoredHead(Run->HeadPosition, "RECHNNR"), QStringLiteral("R-1"));
}

TEST_F(DocNumberingTest, OnlyLowerPartInvoicesOfTheSameProjectCount) {
  AddPart(QStringLiteral("1100"), 2, QStringLiteral("T-2"));
  AddPart(QStringLiteral("1100"), 4, QStringLiteral("T-4"));
  AddPart(QStringLiteral("1100"), 10, QStringLiteral("T-10"));
  // The next project's entries are not the project's own.
  AddPart(QStringLiteral("1101"), 1, QStringLiteral("T-X"));
  OpenRun(QStringLiteral("TeilRechnung"), {}, QStringLiteral("1100"), 3);
  EXPECT_FALSE(Type(QStringLiteral("T-2")));
  EXPECT_TRUE(WasShown(QStringLiteral("Die Rechnungsnummer \"T-2\" ist in einer früheren Rechnung schon vergeben!\r"
                                      "Vergeben Sie eine neue Nummer!")));
  EXPECT_EQ(Run->NumberText, QStringLiteral("T-2"));  // kept for the user to mend
  Shown.clear();
  EXPECT_TRUE(Type(QStringLiteral("T-4")));
  EXPECT_TRUE(Type(QStringLiteral("T-10")));
  EXPECT_TRUE(Type(QStringLiteral("T-X")));
  EXPECT_TRUE(Shown.empty());
  // A refused number left in the field is checked again when the field is entered once more.
  EXPECT_FALSE(Type(QStringLiteral("T-2")));
  Numbering->NrEinEnter();
  EXPECT_FALSE(Numbering->NrEinExit());
  EXPECT_FALSE(Numbering->CheckDocumentNumber());
  // Part 11 sees part 10, stored after part 1 and before part 2.
  Run->PartNumber = 11;
  EXPECT_FALSE(Type(QStringLiteral("T-10")));
}

TEST_F(DocNumberingTest, AnotherProjectsNumberOrAJournalEntryIsRefused) {
  InsertHead({{"RECHNNR", QStringLiteral("R-9")}}, QStringLiteral("1200"));
  TVAccess journal;
  ASSERT_TRUE(FC.OpenTable(37, &journal));
  journal.ClearBuffer();
  journal.SetFieldValue(QStringLiteral("NrKey"), QStringLiteral("J-1"));
  ASSERT_EQ(journal.Insert(), 0);
  OpenRun(QStringLiteral("Rechnung"), {{"RECHNNR", QStringLiteral("R-1")}});
  EXPECT_EQ(Run->NumberText, QStringLiteral("R-1"));
  EXPECT_FALSE(Type(QStringLiteral("R-9")));
  EXPECT_TRUE(WasShown(QStringLiteral("Die Rechnungsnummer ist bereits im Projekt \"1200\" vergeben!")));
  EXPECT_TRUE(WasShown(QStringLiteral("Die Rechnungsnummer wurde NICHT geändert.")));
  EXPECT_EQ(Run->NumberText, QStringLiteral("R-1"));
  Shown.clear();
  EXPECT_FALSE(Type(QStringLiteral("J-1")));
  EXPECT_TRUE(WasShown(QStringLiteral("Die Rechnungsnummer ist bereits im Journal vorhanden!")));
  EXPECT_EQ(Run->NumberText, QStringLiteral("R-1"));
  // The project's own head number and a free one pass; other types are not checked.
  EXPECT_TRUE(Type(QStringLiteral("R-1")));
  EXPECT_TRUE(Type(QStringLiteral("R-NEU")));
  Run->NumberLabel = QStringLiteral("Angebotsnummer:");
  EXPECT_TRUE(Type(QStringLiteral("R-9")));
}

TEST_F(DocNumberingTest, DrawingAsksForAnInvoiceThatHasANumber) {
  OpenRun(QStringLiteral("Rechnung"), {{"RECHNNR", QStringLiteral("R-1")}});
  Answers = {int(mrNo)};
  EXPECT_FALSE(Numbering->SBNaechstNrClick());
  EXPECT_EQ(Questions(), 1);
  EXPECT_EQ(Counter(), QStringLiteral("2100000"));
  EXPECT_EQ(Run->NumberText, QStringLiteral("R-1"));
  Answers = {int(mrYes)};
  EXPECT_TRUE(Numbering->SBNaechstNrClick());
  EXPECT_EQ(Run->NumberText, QStringLiteral("2100001"));
  EXPECT_TRUE(Run->NumberEdited);
  EXPECT_EQ(Counter(), QStringLiteral("2100001"));
  // Resting: no second draw until the timer gave the button back.
  EXPECT_FALSE(Numbering->SBNaechstNrClick());
  Numbering->RestEnded();
  Answers = {int(mrYes)};
  EXPECT_TRUE(Numbering->SBNaechstNrClick());
  EXPECT_EQ(Counter(), QStringLiteral("2100002"));
}

TEST_F(DocNumberingTest, EachTypeDrawsFromItsCounter) {
  EXPECT_EQ(TDocNumbering::CounterField(QStringLiteral("TeilRechnung")), QStringLiteral("RechnNr"));
  EXPECT_EQ(TDocNumbering::CounterField(QStringLiteral("Auftrag")), QStringLiteral("AuftrNr"));
  EXPECT_EQ(TDocNumbering::CounterField(QStringLiteral("Angebot")), QStringLiteral("AngebNr"));
  EXPECT_EQ(TDocNumbering::CounterField(QStringLiteral("Gutschrift")), QStringLiteral("GutschrNr"));
  EXPECT_TRUE(TDocNumbering::CounterField(QStringLiteral("Projekt")).isEmpty());
  OpenRun(QStringLiteral("Gutschrift"), {});
  EXPECT_TRUE(Numbering->SBNaechstNrClick());
  EXPECT_EQ(Run->NumberText, QStringLiteral("G2100001"));
  EXPECT_EQ(Questions(), 0);
}

TEST_F(DocNumberingTest, UnusedDrawsGoBackLastFirstWhileTheCounterHoldsThem) {
  OpenRun(QStringLiteral("Auftrag"), {});
  const QString start = Counter("AuftrNr");
  EXPECT_TRUE(Numbering->SBNaechstNrClick());
  Numbering->RestEnded();
  EXPECT_TRUE(Numbering->SBNaechstNrClick());
  EXPECT_NE(Counter("AuftrNr"), start);
  Numbering->ReturnDrawnNumbers();
  EXPECT_EQ(Counter("AuftrNr"), start);
}

TEST_F(DocNumberingTest, ADrawElsewhereKeepsTheGapAndAStoredNumberStays) {
  OpenRun(QStringLiteral("Rechnung"), {});
  EXPECT_TRUE(Numbering->SBNaechstNrClick());  // A: 2100001
  TForm_Controll other;
  auto b = MakePara(other);
  EXPECT_EQ(b->NextNumber(true, QStringLiteral("RechnNr")), QStringLiteral("2100002"));
  Numbering->ReturnDrawnNumbers();
  EXPECT_EQ(Counter(), QStringLiteral("2100002"));

  // A number the run wrote into the head is kept.
  auto numbering = std::make_unique<TDocNumbering>(*Run);
  EXPECT_TRUE(numbering->SBNaechstNrClick());
  EXPECT_EQ(Run->NumberText, QStringLiteral("2100003"));
  Run->Handlers = Recorder.Handlers();
  Run->Printing = true;
  ASSERT_TRUE(Run->SaveHeadBeforePrint());
  numbering->ReturnDrawnNumbers();
  EXPECT_EQ(Counter(), QStringLiteral("2100003"));
}

TEST_F(DocNumberingTest, AHeldCompanyRecordLeavesTheFieldAsItWas) {
  OpenRun(QStringLiteral("Auftrag"), {{"AUFTRAGSNR", QStringLiteral("A-1")}});
  const QString dir = BTRVI::DataDir;
  TLockHolderProcess holder;
  ASSERT_TRUE(holder.Start([] {
    auto fc = std::make_shared<TForm_Controll>();
    auto fir = std::make_shared<TVAccess>();
    if (!fc->OpenTable(0, fir.get())) return std::shared_ptr<void>();
    fir->SetFieldValue(QStringLiteral("FirNr"), QStringLiteral("1"));
    if (fir->GetEqual(200) != 0) return std::shared_ptr<void>();
    return std::shared_ptr<void>(new std::pair(fc, fir));
  }));
  EXPECT_TRUE(Numbering->SBNaechstNrClick());
  EXPECT_EQ(Run->NumberText, QStringLiteral("A-1"));
  EXPECT_TRUE(WasShown(QStringLiteral("Firmenstammdaten werden bearbeitet!\rAuf Freigabe warten oder Nummer manuell vergeben!")));
  holder.Release();
  Numbering->ReturnDrawnNumbers();
  EXPECT_EQ(Counter("AuftrNr"), QStringLiteral("2100000"));
}

// Two workstations drawing and giving back at once: every number one keeps is its own.
TEST_F(DocNumberingTest, TwoProcessesDrawingAndReturningKeepDistinctNumbers) {
  constexpr int kDraws = 100;
  int pipes[2][2];
  pid_t pids[2];
  for (int p = 0; p < 2; ++p) {
    ASSERT_EQ(pipe(pipes[p]), 0);
    pids[p] = fork();
    ASSERT_GE(pids[p], 0);
    if (pids[p] == 0) {
      close(pipes[p][0]);
      Messages::SetHook([](const TMessageRecord&) { return int(mrOk); });
      TForm_Controll fc;
      TGetFir_Para para(std::make_shared<TVAccessCompanyStore>(fc));
      para.FormCreate();
      para.SetLockRetry(2000, 1);
      QByteArray kept;
      for (int i = 0; i < kDraws; ++i) {
        const QString n = para.NextNumber(true, QStringLiteral("RechnNr"));
        // Every third draw is given back; it is kept when the other drew meanwhile.
        if (i % 3 == 0 && para.ReturnNumber(QStringLiteral("RechnNr"), n, para.CounterBeforeDraw())) continue;
        kept += n.toLatin1() + '\n';
      }
      (void)!write(pipes[p][1], kept.constData(), size_t(kept.size()));
      close(pipes[p][1]);
      _exit(0);
    }
    close(pipes[p][1]);
  }
  QList<QByteArray> all;
  for (int p = 0; p < 2; ++p) {
    QByteArray out;
    char buf[4096];
    ssize_t r;
    while ((r = read(pipes[p][0], buf, sizeof buf)) > 0) out.append(buf, r);
    close(pipes[p][0]);
    int status = 0;
    waitpid(pids[p], &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const QByteArray& n : out.split('\n'))
      if (!n.isEmpty()) all << n;
  }
  const QSet<QByteArray> distinct(all.begin(), all.end());
  EXPECT_EQ(distinct.size(), all.size());
  EXPECT_GE(all.size(), 2 * (kDraws - (kDraws + 2) / 3));  // what was given back at most
  EXPECT_FALSE(distinct.contains(""));
  // The counter stands at the highest number kept or above.
  QByteArray highest;
  for (const QByteArray& n : all) highest = std::max(highest, n);
  EXPECT_GE(Counter().toLatin1(), highest);
}

// The dialog's button and F7: one draw, then the button rests until its timer fires.
TEST_F(DocNumberingTest, TheButtonAndF7RestForThreeSeconds) {
  const int32_t position = InsertHead({}, QStringLiteral("1300"));
  DefaultDocPrintHandlers() = Recorder.Handlers();
  TDocPrint dialog;
  dialog.PrepareDocument(position, QStringLiteral("Auftrag"), 0, 0);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  QToolButton* button = dialog.NextNumberButton();
  ASSERT_TRUE(button->isVisible());
  EXPECT_EQ(button->toolTip(), QStringLiteral("Klick = Nummer erhöhen!"));
  EXPECT_EQ(dialog.NumberTimer()->interval(), 3000);
  dialog.NumberTimer()->setInterval(50);  // the test does not wait the three seconds
  QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  EXPECT_EQ(dialog.NumberEdit()->text(), QStringLiteral("2100001"));
  EXPECT_FALSE(button->isEnabled());
  dialog.NumberEdit()->setFocus();
  QTest::keyClick(dialog.NumberEdit(), Qt::Key_F7);
  EXPECT_EQ(Counter("AuftrNr"), QStringLiteral("2100001"));
  EXPECT_EQ(dialog.NumberEdit()->text(), QStringLiteral("2100001"));
  QTRY_VERIFY(button->isEnabled());
  QTest::keyClick(dialog.NumberEdit(), Qt::Key_F7);
  EXPECT_EQ(dialog.NumberEdit()->text(), QStringLiteral("2100002"));
  // Closing gives both back: nothing was printed with them.
  dialog.reject();
  EXPECT_EQ(Counter("AuftrNr"), QStringLiteral("2100000"));
  DefaultDocPrintHandlers() = TDocPrintHandlers();
}

}  // namespace
