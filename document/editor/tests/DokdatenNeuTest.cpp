// The new-project window as a user works it: shown, typed into, buttons clicked where they are.
#include "DokdatenNeu.h"
#include "ProjectHeadCalls.h"
#include "ProjectHeadStore.h"
#include "SearchWindows.h"
#include "TVABoundControls.h"

#include "EditorFixture.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <QClipboard>
#include <QElapsedTimer>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "AdressNotebookLogic.h"

namespace {

// Drives the new-project window with real key presses and clicks and then checks what it left
// behind: the fields of the editor's head, the payment term rows, the customer records and the
// marker files that reserve project numbers. The customer search is replaced by a hook that
// answers from the customer file, so no second window opens. EditorHead is the link between window
// and editor: it is loaded before the window is shown and filled when "Weiter" succeeds. Other
// workstations are played by forked child processes, which open files of their own and report
// through their exit code.
class DokdatenNeuTest : public TEditorFixture {
 protected:
  // The program's global settings are set again for each test, so a test may change Anschrift12
  // without putting it back. Customer 10002 carries the values later tests trace: payment code
  // 0314, 30 days, VAT code 2 and price group 5.
  void SetUp() override {
    TEditorFixture::SetUp();
    BTRVI::MultiUser = true;
    BTRVI::Anschrift12 = 1;
    Adr = OpenFile(3);
    Zbd = OpenFile(59);
    Adl = OpenFile(92);
    AddCustomer("10002", "0314", "30", "2", "5");
    // The search window answers with the customer it is told to pick.
    SetDebSearchHook([this](QWidget*, TDebSearchCall& call) {
      call.Access->ClearBuffer();
      call.Access->SetIndexNumber(0);
      call.Access->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("D"));
      call.Access->SetFieldValue(QStringLiteral("Konto"), Pick);
      call.Access->SetFieldValue(QStringLiteral("Extension"), QStringLiteral("0"));
      call.Cancelled = call.Access->GetEqual() != 0;
      ++Searches;
      return !call.Cancelled;
    });
    EditorHead = OpenFile(17);
    EditorHead->ClearBuffer();
  }
  // The hook holds a pointer to this fixture and must be gone before the object is. Numbers are
  // released here because a test may end with its marker still in place, as happens after a
  // successful "Weiter".
  void TearDown() override {
    SetDebSearchHook({});
    for (const char* n : {"P-100", "P-200"}) TProjectHeadStore::ReleaseProjectNumber(QString::fromLatin1(n));
    Adr.reset();
    Zbd.reset();
    Adl.reset();
    EditorHead.reset();
    TEditorFixture::TearDown();
  }
  void AddCustomer(const char* konto, const char* zahlung, const char* faellig, const char* mwst, const char* gruppe) {
    Adr->ClearBuffer();
    for (auto [f, v] : {std::pair{"KZ", "D"}, {"Konto", konto}, {"Extension", "0"}, {"Key", "MUSTER"}, {"Anrede", "Firma"},
                        {"Bezeichn", "Muster GmbH"}, {"Strasse", "Weg 1"}, {"Ort", "12345 Musterstadt"}, {"Zahlung", zahlung},
                        {"Faellig", faellig}, {"Mwst", mwst}, {"PrGruppe", gruppe}, {"Rec_Kopie", "2"}})
      ASSERT_TRUE(Adr->SetFieldValue(QString::fromLatin1(f), QString::fromUtf8(v))) << f;
    ASSERT_EQ(Adr->Insert(), 0);
  }
  // Reads the stored terms through a handle of its own, so the position of other open handles is
  // not moved. The reading starts at the first row of the project and stops at the first row of
  // another one. A row reads number:discount/discount days/due days, for example 0:3/14/30.
  QStringList TermRows(const QString& project) {
    auto z = OpenFile(59);
    z->ClearBuffer();
    z->SetIndexNumber(0);
    z->SetFieldValue(QStringLiteral("KommNr"), project);
    QStringList rows;
    for (int s = z->GetGreaterOrEqual(); s == 0 && z->FieldValue(QStringLiteral("KommNr")).trimmed() == project; s = z->GetNext())
      rows << z->FieldValue(QStringLiteral("TRNummer")).trimmed() + QLatin1Char(':') + z->FieldValue(QStringLiteral("SkontoProz")).trimmed() +
                  QLatin1Char('/') + z->FieldValue(QStringLiteral("SkontoTage")).trimmed() + QLatin1Char('/') +
                  z->FieldValue(QStringLiteral("FaelligTage")).trimmed();
    return rows;
  }
  // The text has to include the & of the keyboard shortcut, as in "Be&enden". The result is null
  // when no button matches.
  QPushButton* ButtonByText(QWidget& w, const QString& text) {
    for (auto* b : w.findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }
  // A hidden widget fails here instead of being clicked, since a user could not reach it either.
  // Tests therefore have to open the right tab first.
  void Click(QWidget* w) {
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->isVisible());
    QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    QApplication::processEvents();
  }
  // The window shown non-modally, as a user sees it before typing.
  std::unique_ptr<TDocumentDaten> Show() {
    auto w = std::make_unique<TDocumentDaten>();
    w->LoadFromHead(EditorHead.get());
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    QApplication::processEvents();
    return w;
  }
  // Types the project number and leaves the field as the user does (tab).
  void TypeProject(TDocumentDaten& w, const QString& number) {
    // The Tab key matters: the number is checked and reserved as the field is left, and without it
    // no marker file would be there to test.
    w.Edit("KEY")->setFocus();
    QApplication::processEvents();
    QTest::keyClicks(w.Edit("KEY"), number);
    QTest::keyClick(w.Edit("KEY"), Qt::Key_Tab);
    QApplication::processEvents();
  }
  // A reserved number is a file in the data folder, P-100 being P-100.TMP. Numbers with a slash
  // cannot be looked up this way, because a slash cannot be part of a file name.
  bool Marker(const char* number) { return QFile::exists(DataDir() + QString::fromLatin1(number) + ".TMP"); }

  // Another workstation (a child process with its own files) tries to reserve the number.
  bool OtherWorkstationReserves(const QString& number) {
    // The child opens its own head file instead of using the inherited handles. It leaves with
    // _exit, so that neither the fixture's destructors nor the rest of the test run a second time
    // in the child. The marker it made stays on the disk after it has ended.
    const pid_t child = fork();
    if (child == 0) {
      TVAccess heads;
      const bool ok = FC.OpenTable(17, &heads) && TProjectHeadStore::ReserveProjectNumber(heads, number);
      _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // False covers more than a refused number: a child that could not open the head file or was
    // ended by a signal gives it too.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }

  // Adr, Zbd and Adl are the test's own handles on files 3, 59 and 92; EditorHead stands for the
  // record buffer of the editor that opens the window.
  std::unique_ptr<TVAccess> Adr, Zbd, Adl, EditorHead;
  QString Pick = QStringLiteral("10002");
  int Searches = 0;
};

TEST_F(DokdatenNeuTest, ShowsTheCompanyDefaultsOnItsFourTabs) {
  auto w = Show();
  EXPECT_EQ(w->windowTitle(), "Dokumentendaten");
  QStringList tabs;
  for (int i = 0; i < w->Pages->count(); ++i) tabs << w->Pages->tabText(i);
  EXPECT_EQ(tabs, (QStringList{"Adresse", "Vorgaben", "Kalkulation", "Projekt"}));
  EXPECT_FALSE(ButtonByText(*w, "&Weiter")->isEnabled());
  EXPECT_TRUE(ButtonByText(*w, "Be&enden")->isEnabled());
  EXPECT_FALSE(w->SB_ZW->isVisible());  // clipboard address only in customer-number mode
  EXPECT_FALSE(w->NumberPanel->isVisible());
  EXPECT_EQ(w->FKT.FieldValue("ANGEBLOHN1").trimmed(), "20");
  EXPECT_EQ(w->FKT.FieldValue("ANGEBLOHN3").trimmed(), "20");
  EXPECT_EQ(w->FKT.FieldValue("MwSt").trimmed(), "19");
  EXPECT_EQ(w->FKT.FieldValue("MwSt7").trimmed(), "7");
  // The calculation tab is brought to the front first, so that the wage fields and the level
  // buttons are used while visible.
  w->Pages->setCurrentIndex(2);
  QApplication::processEvents();
  EXPECT_EQ(w->GrossWage[0]->text(), "50,00");  // 20 + 20 x 100 / 100 + 10
  // The calculation level's sections answer Alt+1 .. Alt+3 and write the head's level.
  QTest::keyClick(w.get(), Qt::Key_3, Qt::AltModifier);
  // The control counts from 0 and the head from 1, so the third section is index 2 and level "3".
  EXPECT_EQ(w->Ebene->currentIndex(), 2);
  EXPECT_EQ(w->FKT.FieldValue("AufEbene").trimmed(), "3");
  // A net wage typed on level 2 changes that level's gross wage only.
  w->Edit("ANGEBLOHN2")->selectAll();
  QTest::keyClicks(w->Edit("ANGEBLOHN2"), "30");
  // The same sum as for level 1, with the new wage: 30 + 30 x 100 / 100 + 10 = 70.
  EXPECT_EQ(w->GrossWage[1]->text(), "70,00");
  EXPECT_EQ(w->GrossWage[0]->text(), "50,00");
}

TEST_F(DokdatenNeuTest, F2FillsTheCustomerAndWeiterHandsTheHeadOver) {
  auto w = Show();
  TypeProject(*w, "P-100");
  EXPECT_TRUE(Marker("P-100"));
  // F2 in the project number searches the customer.
  w->Edit("KEY")->setFocus();
  QTest::keyClick(w->Edit("KEY"), Qt::Key_F2);
  QApplication::processEvents();
  EXPECT_EQ(Searches, 1);
  EXPECT_EQ(w->Edit("KONTO")->text(), "10002");
  EXPECT_EQ(w->Edit("BEZEICHN")->text(), "Muster GmbH");
  // The payment code 0314 is taken apart into 3 percent and 14 days.
  EXPECT_EQ(w->Payment().SkontoProz, 3);
  EXPECT_EQ(w->Payment().SkontoTage, 14);
  // The company defaults were 19 and 7. For this customer the reduced rate takes the place of the
  // full one, and the second rate is emptied to 0.
  EXPECT_EQ(w->FKT.FieldValue("MWST").trimmed(), "7");   // VAT code 2
  EXPECT_EQ(w->FKT.FieldValue("MwSt7").trimmed(), "0");
  EXPECT_EQ(w->FKT.FieldValue("FESTGR2").trimmed(), "5");
  QPushButton* weiter = ButtonByText(*w, "&Weiter");
  ASSERT_TRUE(weiter->isEnabled());
  Click(weiter);
  EXPECT_FALSE(w->isVisible());
  EXPECT_FALSE(w->Cancelled);
  // Kind 0 means that no document type button was pressed: only the project is made.
  EXPECT_EQ(w->DocKind, 0);
  EXPECT_EQ(EditorHead->FieldValue("KEY").trimmed(), "P-100");
  EXPECT_EQ(EditorHead->FieldValue("KENNZ").trimmed(), "K");
  EXPECT_EQ(EditorHead->FieldValue("KONTO").trimmed(), "10002");
  EXPECT_EQ(EditorHead->FieldValue("ANGEBLOHN1").trimmed(), "20");
  // Row 0 joins the customer's 3 percent, 14 days and 30 due days, and it is the only row written.
  EXPECT_EQ(TermRows("P-100"), QStringList{"0:3/14/30"});
  // The number stays reserved until the editor has stored the head.
  EXPECT_EQ(w->ReservedKey(), "P-100");
  EXPECT_TRUE(Marker("P-100"));
  // A second reservation must fail while the first one is held, even from another process.
  EXPECT_FALSE(OtherWorkstationReserves("P-100"));
  // Destroying the window after a successful "Weiter" must not release the number; only a
  // cancelled window gives it back.
  w.reset();
  EXPECT_TRUE(Marker("P-100"));
}

TEST_F(DokdatenNeuTest, AnotherWorkstationsNumberIsRefused) {
  // The child has already ended at this point, so it is the marker file alone that makes the
  // number taken.
  ASSERT_TRUE(OtherWorkstationReserves("P-100"));
  auto w = Show();
  TypeProject(*w, "P-100");
  // back() on an empty list would be undefined, hence the ASSERT before it.
  ASSERT_FALSE(Messages().empty());
  EXPECT_EQ(Messages().back().Text, TProjectHeadLogic::ProjectTakenMessage("P-100"));
  EXPECT_TRUE(Messages().back().Text.startsWith("Ein Projekt mit der Nr. \"P-100\" existiert bereits."));
  EXPECT_EQ(w->Edit("KEY")->text(), "");
  // Closing does not take the other workstation's marker away.
  w->close();
  EXPECT_TRUE(Marker("P-100"));
}

TEST_F(DokdatenNeuTest, RefusedWeiterWritesNothingAndClosingCancels) {
  // With setting 2 the required name is "Name2", which the expected message below names.
  BTRVI::Anschrift12 = 2;
  auto w = Show();
  TypeProject(*w, "P-200");
  // The customer is filled in through the search hook, so that the emptied name is the only thing
  // missing.
  w->TButtonAdressClick();
  // The name line of Anschrift12 2 is emptied by the user.
  w->Edit("BEZEICHN")->selectAll();
  QTest::keyClick(w->Edit("BEZEICHN"), Qt::Key_Delete);
  // Earlier messages are dropped, so the count of one below belongs to this click alone.
  ClearMessages();
  Click(ButtonByText(*w, "&Weiter"));
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_TRUE(Messages()[0].Text.endsWith(
      "Erforderlich sind die Felder \"Projektnummer\", \"Kunden-Nr.\", \"Name2\" und \"PLZ/Ort\"."));
  EXPECT_TRUE(TermRows("P-200").isEmpty());
  EXPECT_TRUE(w->Cancelled);

  // A position step outside 1..50 is refused and reset to 1.
  w->Edit("BEZEICHN")->setText("Muster GmbH");
  // setText does not emit textEdited, so the record's field is set as well and does not depend on
  // the edit passing its text on.
  w->FKT.SetFieldValue("BEZEICHN", "Muster GmbH");
  // 0 and 51 are the nearest values outside the permitted range on either side.
  for (const char* step : {"0", "51"}) {
    w->Edit("PosAbstand")->setText(QString::fromLatin1(step));
    ClearMessages();
    Click(ButtonByText(*w, "&Weiter"));
    ASSERT_FALSE(Messages().empty()) << step;
    EXPECT_EQ(Messages()[0].Text, "Schrittabstand der Positionen muss zwischen 1 und 50 liegen!");
    EXPECT_EQ(w->Edit("PosAbstand")->text(), "1");
    // The refusal also opens the tab "Vorgaben", so that the user sees the field in question.
    EXPECT_EQ(w->Pages->currentIndex(), 1);
  }
  EXPECT_TRUE(TermRows("P-200").isEmpty());

  // A taken offer number: nothing written, the window stays.
  InsertHead({{"ANGEBOTSNR", "A-1"}}, "1001");
  // The refused step left the second tab open, and Click needs the type button of the first tab to
  // be visible.
  w->Pages->setCurrentIndex(0);
  QApplication::processEvents();
  Click(w->TypeButtons[0]);
  EXPECT_TRUE(w->NumberPanel->isVisible());
  EXPECT_EQ(w->DocKind, 1);
  w->DocNumber->setText("A-1");
  ClearMessages();
  Click(ButtonByText(*w, "&Weiter"));
  ASSERT_FALSE(Messages().empty());
  EXPECT_TRUE(Messages()[0].Text.startsWith("Ein Angebot mit der Nr. \"A-1\" existiert bereits."));
  EXPECT_TRUE(TermRows("P-200").isEmpty());
  EXPECT_TRUE(w->isVisible());
  // A refused "Weiter" keeps the reservation, since the user may still correct the entry;
  // "Be&enden" is what ends it.
  EXPECT_TRUE(Marker("P-200"));
  Click(ButtonByText(*w, "Be&enden"));
  EXPECT_TRUE(w->Cancelled);
  EXPECT_EQ(w->ReservedKey(), "");
  EXPECT_FALSE(Marker("P-200"));  // a project never made gives its number back
}

TEST_F(DokdatenNeuTest, FaultServiceInvoiceWithoutNumber) {
  // Show() is not used here, because the mode flags and the preset customer have to be set before
  // LoadFromHead.
  auto w = std::make_unique<TDocumentDaten>();
  w->WartungMode = true;
  w->FromFaultService = true;
  w->PresetCustomer = "10002";
  w->LoadFromHead(EditorHead.get());
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  EXPECT_FALSE(w->TypeButtons[0]->isVisible());
  EXPECT_TRUE(w->NumberPanel->isVisible());
  EXPECT_EQ(w->Edit("KONTO")->text(), "10002");  // the preset customer
  TypeProject(*w, "P-200");
  // No document number is typed although the number panel is shown. This kind of invoice goes
  // through without one, as kind 4 with the mark "w" instead of "K".
  Click(ButtonByText(*w, "&Weiter"));
  EXPECT_FALSE(w->Cancelled);
  EXPECT_EQ(w->DocKind, 4);
  EXPECT_EQ(EditorHead->FieldValue("KENNZ").trimmed(), "w");
}

TEST_F(DokdatenNeuTest, DrawnProjectNumbersAndTheCallHeader) {
  // Emptying the counter makes the first drawn number predictable.
  SetCompany("ProjNr", "");
  TDocumentDatenCall call;
  call.Head = EditorHead.get();
  // The window through its call: the first draw of an empty counter is 00/0001, the second
  // another number; Weiter hands both the head and the reservation over.
  QTimer::singleShot(0, [&] {
    auto* w = qobject_cast<TDocumentDaten*>(QApplication::activeModalWidget());
    ASSERT_TRUE(w);
    w->DOCButtonProjAutoClick();
    EXPECT_EQ(w->Edit("KEY")->text(), "00/0001");
    // The button is enabled by hand, so the second draw does not depend on the state the first one
    // left it in.
    w->DOCButtonProjAuto->setEnabled(true);
    w->DOCButtonProjAutoClick();
    EXPECT_EQ(w->Edit("KEY")->text(), "00/0002");
    w->TButtonAdressClick();
    w->TButtonWeiter->click();
  });
  EXPECT_TRUE(ShowDocumentDaten(nullptr, call));
  EXPECT_FALSE(call.Cancelled);
  EXPECT_EQ(call.TeilRecNr, 0);
  EXPECT_EQ(call.ReservedKey, "00/0002");
  // The search uses a pattern because the slash of 00/0002 cannot appear in the marker's name.
  EXPECT_EQ(QDir(DataDir()).entryList({"*0002*.TMP"}).size(), 1);
  EXPECT_TRUE(QDir(DataDir()).entryList({"*0001*.TMP"}).isEmpty());  // the first draw was given back
  // After "Weiter" the reservation belongs to the caller, who has to release it through the same
  // call record.
  ReleaseReservedProject(call);
  EXPECT_TRUE(QDir(DataDir()).entryList({"*.TMP"}).isEmpty());
}

TEST_F(DokdatenNeuTest, AltKStartsANewCustomerWithTheFreeNumber) {
  // Together with 10002 from SetUp, 10000 to 10003 are used, and 69999 blocks counting on from the
  // highest number. The first free one is therefore 10004.
  for (const char* n : {"10000", "10001", "10003", "69999"}) AddCustomer(n, "", "", "1", "");
  auto w = Show();
  TypeProject(*w, "P-200");
  w->Edit("ANREDE")->setFocus();
  QTest::keyClick(w->Edit("ANREDE"), Qt::Key_K, Qt::AltModifier);
  QApplication::processEvents();
  EXPECT_TRUE(w->NewCustomerMode());
  EXPECT_EQ(w->Edit("KONTO")->text(), "10004");  // the first gap below a used-up top
  EXPECT_FALSE(w->TButtonAdress->isVisible());
  // A new customer has to be saved before the project can go on; the save button appears only once
  // address lines are typed.
  EXPECT_FALSE(w->TButtonWeiter->isEnabled());
  QTest::keyClicks(w->Edit("ANREDE"), "Neukunde");
  QTest::keyClicks(w->Edit("ORT"), "54321 Neustadt");
  ASSERT_TRUE(w->TButtonAdress->isVisible());
  EXPECT_EQ(w->TButtonAdress->text(), "Adresse speichern");
  Click(w->TButtonAdress);
  EXPECT_FALSE(w->NewCustomerMode());
  EXPECT_TRUE(w->TButtonWeiter->isEnabled());
  // The record is read back from the file through the test's own handle, which shows that it was
  // stored and not merely displayed.
  Adr->ClearBuffer();
  Adr->SetIndexNumber(0);
  Adr->SetFieldValue("KZ", "D");
  Adr->SetFieldValue("Konto", "10004");
  Adr->SetFieldValue("Extension", "0");
  ASSERT_EQ(Adr->GetEqual(), 0);
  EXPECT_EQ(Adr->FieldValue("Anrede").trimmed(), "Neukunde");
  // No search term was typed, so the first address line serves as the key.
  EXPECT_EQ(Adr->FieldValue("Key").trimmed(), "Neukunde");
}

TEST_F(DokdatenNeuTest, ANumberTakenByAnotherWorkstationMovesOnWhenSaved) {
  // 10000 to 10004 are used this time, which makes 10005 the number on offer.
  for (const char* n : {"10000", "10001", "10003", "10004", "69999"}) AddCustomer(n, "", "", "1", "");
  auto w = Show();
  TypeProject(*w, "P-200");
  w->Edit("ANREDE")->setFocus();
  QTest::keyClick(w->Edit("ANREDE"), Qt::Key_K, Qt::AltModifier);
  ASSERT_EQ(w->Edit("KONTO")->text(), "10005");
  // Meanwhile the other workstation stores 10005.
  const pid_t child = fork();
  // InsertNewCustomer may change the number passed to it, so the child reports success only if it
  // really stored 10005. Exit code 2 means the customer file could not be opened.
  if (child == 0) {
    TVAccess customers;
    if (!FC.OpenTable(3, &customers)) _exit(2);
    QString number = QStringLiteral("10005");
    const TProjectHeadStore::TNewCustomer fields{"ANDERS", "Anders", "", "", "", "", "1 Ort"};
    _exit(TProjectHeadStore::InsertNewCustomer(customers, number, fields, 10000, 69999) == 0 && number == "10005" ? 0 : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  QTest::keyClicks(w->Edit("ANREDE"), "Zweiter");
  QTest::keyClicks(w->Edit("ORT"), "2 Ort");
  // The window still shows 10005 from before. Saving has to notice that it is taken, move on to
  // 10006 and keep the address already typed.
  Click(w->TButtonAdress);
  EXPECT_EQ(w->Edit("KONTO")->text(), "10006");
  EXPECT_EQ(w->Edit("ANREDE")->text(), "Zweiter");
}

TEST_F(DokdatenNeuTest, CustomerNumberModeWaitsABoundedTimeForTheCounterAndReadsTheClipboard) {
  // Both settings must stand before the window is made, as the clipboard button is expected as
  // soon as it is shown.
  BTRVI::FenuroMode = true;
  BTRVI::DebitorenBis = QStringLiteral("999999");
  auto w = Show();
  EXPECT_TRUE(w->SB_ZW->isVisible());
  const QString counter = TAdressNotebookLogic::CounterFileName();
  ASSERT_TRUE(QFile::exists(counter));
  // Another workstation holds the counter file for 6 seconds.
  int up[2];
  // The pipe keeps the two processes in step: the read below waits until the child has tried for
  // the lock, so the window cannot get to the counter first.
  ASSERT_EQ(pipe(up), 0);
  const pid_t child = fork();
  if (child == 0) {
    // The lock belongs to this open file, which the child opens itself, and it goes when the child
    // ends. Start and length are 0 from the initialisation, which covers the whole file.
    // F_OFD_SETLK does not wait, so a failed attempt is reported as "n".
    const int fd = ::open(QFile::encodeName(counter).constData(), O_RDWR);
    struct flock fl {};
    fl.l_type = F_WRLCK;
    fl.l_whence = SEEK_SET;
    const char ok = fd >= 0 && fcntl(fd, F_OFD_SETLK, &fl) == 0 ? 'y' : 'n';
    (void)!write(up[1], &ok, 1);
    sleep(6);
    _exit(0);
  }
  char ok = 0;
  ASSERT_EQ(read(up[0], &ok, 1), 1);
  ASSERT_EQ(ok, 'y');
  QStringList captions;
  // The caption about the lock shows only for a while and is back to normal at the end, so each
  // change is recorded as it happens.
  QObject::connect(w.get(), &QWidget::windowTitleChanged, [&](const QString& t) { captions << t; });
  TypeProject(*w, "P-200");
  ClearMessages();
  QElapsedTimer waited;
  waited.start();
  w->SwitchNewCustomer();
  // The child keeps the lock for 6 seconds, so a shorter wait shows that the window gave up by
  // itself.
  EXPECT_LT(waited.elapsed(), 6000);  // bounded, not until the other one lets go
  EXPECT_TRUE(captions.contains("Nummernvergabe gelockt!"));
  ASSERT_FALSE(Messages().empty());
  EXPECT_EQ(Messages().back().Text, "Nummernvergabe gelockt!");
  EXPECT_FALSE(w->NewCustomerMode());
  EXPECT_EQ(w->windowTitle(), "Dokumentendaten");
  // Waiting for the child to end makes sure that the lock is gone before the second attempt.
  waitpid(child, nullptr, 0);
  close(up[0]);
  close(up[1]);

  // Free again: the clipboard's lines make a new customer with the counter's number.
  QApplication::clipboard()->setText("Firma Klein\nKlein KG\n\n\nBahnhofstr. 3\n98765 Kleinstadt\n");
  Click(w->SB_ZW);
  EXPECT_TRUE(w->NewCustomerMode());
  EXPECT_TRUE(w->AddressWaiting());
  // The lines go to the address fields by position and empty ones count: the two blanks put
  // "Bahnhofstr. 3" on the fifth line, which is the street.
  EXPECT_EQ(w->Edit("ANREDE")->text(), "Firma Klein");
  EXPECT_EQ(w->Edit("STRASSE")->text(), "Bahnhofstr. 3");
  EXPECT_EQ(w->SearchTerm->text(), "Firma Klein");
  EXPECT_FALSE(w->TButtonWeiter->isEnabled());
  const QString number = w->Edit("KONTO")->text();
  // A number above 100000 cannot come from the range 10000 to 69999 that is searched for gaps; it
  // has to be the counter's.
  EXPECT_GT(number.toLongLong(), 100000);
  Click(w->TButtonAdress);  // "Adresse speichern"
  EXPECT_FALSE(w->AddressWaiting());
  EXPECT_TRUE(w->TButtonWeiter->isEnabled());
  EXPECT_EQ(w->Edit("KONTO")->text(), number);
  // SetUp does not reset this global, so it is switched off here for the tests that follow.
  BTRVI::FenuroMode = false;
}

}  // namespace

// The maintenance head moves "Unser Zchn.:" and "Ihr Zeichen:" beside the customer number and
// the date; the project head keeps them in the address column.
TEST_F(DokdatenNeuTest, MaintenanceHeadPutsTheSignsBesideTheCustomerNumber) {
  for (bool wartung : {false, true}) {
    // Adds the current mode to each failure message, since both passes run through the same lines.
    SCOPED_TRACE(wartung);
    auto w = std::make_unique<TDocumentDaten>();
    w->WartungMode = wartung;
    w->LoadFromHead(EditorHead.get());
    w->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    QLabel* ours = w->ZchnLabels[0];
    QLabel* theirs = w->ZchnLabels[1];
    ASSERT_TRUE(ours && theirs);
    EXPECT_EQ(ours->text(), QStringLiteral("Unser Zchn.:"));
    EXPECT_EQ(theirs->text(), QStringLiteral("Ihr Zeichen:"));
    QWidget* konto = w->Edit("KONTO");
    QWidget* datum = w->Edit("DATUM");
    if (wartung) {
      EXPECT_GT(ours->x(), konto->x() + konto->width());
      // The vertical centres are compared, with 6 pixels of play, because a label and an edit on
      // the same row need not have the same height or top edge.
      EXPECT_NEAR(ours->geometry().center().y(), konto->geometry().center().y(), 6);
      EXPECT_NEAR(theirs->geometry().center().y(), datum->geometry().center().y(), 6);
      EXPECT_GT(w->Edit("U_ZCHN")->x(), ours->x());
      EXPECT_GT(w->Edit("I_ZCHN")->x(), theirs->x());
    } else {
      // In the project head the label lines up with the left edge of the customer number's label
      // and stands below the date.
      EXPECT_EQ(ours->x(), w->KontoLabel->x());
      EXPECT_GT(ours->y(), datum->y());
    }
  }
}
