// The projects window's customers, technicians, synchronisation, notes, texts and hand-overs as
// a user meets them, and the start-up check of the project numbers.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "AbgleichDialog.h"
#include "BTRVIParams.h"
#include "BTRVTables.h"
#include "DocAnlZuOrd.h"
#include "FormControll.h"
#include "MaintenanceCalls.h"
#include "MaintenanceRoot.h"
#include "MaintenanceTexts.h"
#include "MonteurPLZ.h"
#include "Notiz.h"
#include "SearchWindows.h"
#include "TestPrint.h"
#include "TShell.h"
#include "WArtList.h"
#include "WartPrjCheck.h"
#include "WartProjekte.h"
#include "ZRBoundControls.h"
#include "ZRInfo.h"

namespace {

// Works the projects window through its buttons, fields and tabs, and runs the project number
// check on its own in the last two tests. The fixture lays out a temporary root with data, user
// and document directories, answers messages from the FAnswers queue and records in FOpened what
// would go to the desktop. Tree stores one project with a site, device and contract, Open shows
// it, and Click, Key and Field act on the window that FWindow holds. Other windows are replaced by
// hooks or met through OnModal, which must be armed before the click that opens them. Hooks and
// globals are cleared after each test.
class WartProjekteCustomersTest : public TMaintenanceRoot {
 protected:
  void SetUp() override {
    TMaintenanceRoot::SetUp();
    // The reset comes before the paths are set, as it would otherwise undo them.
    BTRVI::ResetToInitialValues();
    BTRVI::RootPath = FDir.path() + "/";
    BTRVI::DataDir = FData;
    BTRVI::UserDataDir = FDir.path() + "/user/";
    QDir().mkpath(BTRVI::UserDataDir);
    for (size_t i = 1; i < BTRVI::Pfad.size(); ++i) BTRVI::Pfad[i] = FData;
    // Has to follow the loop, which has just filled this entry along with the others.
    BTRVI::Pfad[5] = QString();  // the documents in DATA/DOC/ below the root
    FDocs = FDir.path() + "/DATA/DOC/";
    QDir().mkpath(FDocs);
    FC = std::make_unique<TForm_Controll>();
    // The global merely points to the object; FC owns it.
    FormControll = FC.get();
    btrv::DM_Btrieve = &FModule;
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages << m.Text;
      // A question that offers Yes takes the next queued answer, or Yes when the queue is empty.
      // Any other message is answered with OK and uses up no answer.
      if (m.Buttons & mbYes) return FAnswers.isEmpty() ? int(mrYes) : FAnswers.takeFirst();
      return int(mrOk);
    });
    TShell::SetLauncher([this](const QUrl& url) {
      // The path is recorded even when FShellWorks makes the launch fail.
      FOpened << url.toLocalFile();
      return FShellWorks;
    });
    // The accessors are called for their effect alone; the references they return are dropped.
    Projects(), Sites(), Devices(), Contracts(), Customers(), Extended();
  }
  // The window is destroyed while hooks, module and FormControll still exist. The global
  // FormControll is cleared before its object is freed, so it never points to a dead one.
  void TearDown() override {
    delete FWindow.data();
    QApplication::processEvents();
    SetSearchDialogHook({});
    SetWFormGERWindow({});
    SetWartVERDruckWindow({});
    TShell::SetLauncher({});
    btrv::DM_Btrieve = nullptr;
    FAccess.clear();
    FormControll = nullptr;
    FC.reset();
    BTRVI::ResetToInitialValues();
    TMaintenanceRoot::TearDown();
  }
  TVAccess& Customers() { return File("DEB_Table", "KZ_ADR_1.DAT"); }
  TVAccess& Extended() { return File("ADR_Table", "KZ_ADL_1.DAT"); }
  // Town and technician of the site are the parts that vary. The operator is account 10001 and the
  // billing recipient 10003, so a test can tell which tab a value came from; the site's "LINDEN"
  // later names its notes file.
  void Tree(const QString& ort = "70173 Stuttgart", const QString& monteur = "1001") {
    ASSERT_EQ(Insert(Projects(), {{"Konto", "1"}, {"Key", "MUSTERMANN"}, {"BetreiberNr", "10001"}, {"BetreiberKEY", "MUSTERMANN"},
                                  {"BetreiberName1", "Herrn"}, {"BetreiberName2", "Max Mustermann"},
                                  {"BetreiberStrasse", "Lindenstraße 12"}, {"BetreiberORT", "70173 Stuttgart"},
                                  {"RechKonto", "10003"}}),
              0);
    ASSERT_EQ(Insert(Sites(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"Key", "HAUS"}, {"Ort", ort}, {"Monteur", monteur},
                               {"Info", "LINDEN"}}),
              0);
    ASSERT_EQ(Insert(Devices(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"Key", "KESSEL"}, {"GFormular", "KESSEL"}}),
              0);
    ASSERT_EQ(Insert(Contracts(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"VertragNr", "001"},
                                   {"Bezeichn", "WARTUNG"}}),
              0);
  }
  // Fills the postcode table through the logic class, which returns an empty text when an area was
  // accepted. The table is closed again before a window is opened.
  void Areas(std::initializer_list<std::pair<const char*, const char*>> areas) {
    btrv::TBTRVTable plm;
    TMonteurPLZLogic::DesignPostcodeTable(plm);
    FModule.OpenTableByNumber(93, plm);
    for (const auto& [konto, area] : areas) ASSERT_EQ(TMonteurPLZLogic::AddArea(plm, konto, area), "");
    plm.Close();
  }
  // The key names project, site and device. With an empty key the window opens with no project
  // loaded. The returned reference is good until TearDown deletes the window.
  TWartProjekte& Open(const QString& key = "1.001.001") {
    FWindow = new TWartProjekte;
    FWindow->resize(1100, 720);
    FWindow->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(FWindow));
    if (!key.isEmpty()) {
      EXPECT_TRUE(FWindow->OpenByKey(key));
    }
    QApplication::processEvents();
    return *FWindow;
  }
  // Looks the control up by object name and type, and gives null if either does not match.
  template <class T = TZRStringEdit>
  T* Field(const char* name) {
    return FWindow->findChild<T*>(QString::fromLatin1(name));
  }
  // Pending events run first so that visibility is up to date. A hidden button with the same text
  // is passed over, and the text must match with its ampersand and colon.
  QToolButton* Button(const QString& text) {
    QApplication::processEvents();
    for (auto* b : FWindow->findChildren<QToolButton*>())
      if (b->text() == text && b->isVisible()) return b;
    return nullptr;
  }
  void Click(const QString& text) {
    QToolButton* b = Button(text);
    ASSERT_TRUE(b) << text.toStdString();
    // A click on a disabled button would be swallowed without a trace, so this is checked
    // beforehand.
    ASSERT_TRUE(b->isEnabled()) << text.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
  }
  // The events between focus and key press let the focus change take effect before the key
  // arrives.
  void Key(QWidget* w, Qt::Key key) {
    w->setFocus();
    QApplication::processEvents();
    QTest::keyClick(w, key);
    QApplication::processEvents();
  }
  // Runs Act on the modal window that opens next (a timer, since the window blocks).
  template <class T>
  void OnModal(std::function<void(T*)> act) {
    // Call this before the click that opens the window. The timer then runs in the window's own
    // event loop and looks every 10 ms for an active modal window of type T.
    QTimer::singleShot(0, [act] {
      QTimer* poll = new QTimer;
      QObject::connect(poll, &QTimer::timeout, [poll, act] {
        if (auto* w = dynamic_cast<T*>(QApplication::activeModalWidget())) {
          // Stopped before act runs, since act may spin the event loop and would otherwise be
          // called a second time.
          poll->stop();
          poll->deleteLater();
          act(w);
        }
      });
      poll->start(10);
    });
  }

  std::unique_ptr<TForm_Controll> FC;
  QPointer<TWartProjekte> FWindow;
  QString FDocs;
  // Used up from the front, one answer per question that offers Yes.
  QList<int> FAnswers;
  QStringList FOpened;
  // What the launcher reports back; false plays a desktop that refuses to open the document.
  bool FShellWorks = true;
};

// ---- customers -------------------------------------------------------------------------------

TEST_F(WartProjekteCustomersTest, CustomerLookupFillsTheActiveTab) {
  Tree();
  // Account 10002 alone gets an extended address, so 10005 has to fall back on the lines the
  // search returned.
  ASSERT_EQ(Insert(Extended(), {{"KZ", "A"}, {"Konto", "10002"}, {"Index", "1"}, {"Name1", "Wohnbau"}, {"Name2", "Schäfer GmbH"},
                                {"Strasse", "Am Bahnhof 3"}, {"Ort", "71032 Böblingen"}}),
            0);
  struct {
    const char* Konto;
    const char *Name1, *Name2, *Name4, *Strasse, *Ort;
  } cases[] = {
      {"10002", "Wohnbau", "Schäfer GmbH", "", "Am Bahnhof 3", "71032 Böblingen"},  // the extended address "A"
      {"10005", "Firma", "Meier", "Postfach 7", "Weg 5", "70000 Stuttgart"},        // the customer's own lines
  };
  TWartProjekte& w = Open();
  for (const auto& c : cases) {
    SetSearchDialogHook([&](QWidget*, TSearchDialogCall& call) {
      EXPECT_EQ(call.SuchKZ, QLatin1Char('D'));
      EXPECT_EQ(call.ExternAccess, nullptr);
      call.ResultNumber = QString::fromLatin1(c.Konto);
      call.ResultKey = "SUCH" + call.ResultNumber;
      call.ResultText[1] = "Firma";
      call.ResultText[2] = "Meier";
      call.ResultText[4] = "Weg 5";
      call.ResultText[5] = "70000 Stuttgart";
      call.ResultText[11] = "Postfach 7";
      return true;
    });
    // The billing recipient's tab, by a double click into its account field.
    w.pTabs->tabBar()->setCurrentIndex(1);
    QApplication::processEvents();
    QTest::mouseDClick(w.pR_Konto, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(w.pR_Konto->text(), c.Konto);
    EXPECT_EQ(Field("pR_Key")->text(), QString("SUCH") + c.Konto);
    EXPECT_EQ(Field("pR_N1")->text(), QString::fromUtf8(c.Name1));
    EXPECT_EQ(Field("pR_N2")->text(), QString::fromUtf8(c.Name2));
    EXPECT_EQ(Field("pR_N4")->text(), QString::fromUtf8(c.Name4));
    EXPECT_EQ(Field("pR_Strasse")->text(), QString::fromUtf8(c.Strasse));
    EXPECT_EQ(Field("pR_Ort")->text(), QString::fromUtf8(c.Ort));
    EXPECT_EQ(Field("pB_Konto")->text(), "10001");  // the other tab is left alone
  }
  EXPECT_TRUE(w.Pending());
  // Saved with the project.
  Click("&Speichern");
  TVAccess& p = Projects();
  p.ClearBuffer();
  p.SetFieldValue("Konto", "1");
  p.SetIndexNumber(0);
  ASSERT_EQ(p.GetEqual(), 0);
  // The second lookup replaced the first before saving, so the record holds 10005 and its fourth
  // name line.
  EXPECT_EQ(p.FieldValue("RechKonto").trimmed(), "10005");
  EXPECT_EQ(p.FieldValue("RechName4").trimmed(), "Postfach 7");
  // Nothing taken: nothing changes.
  ASSERT_TRUE(w.OpenByKey("1.001.001"));
  SetSearchDialogHook([](QWidget*, TSearchDialogCall&) { return false; });
  Key(w.pB_Konto, Qt::Key_F2);
  EXPECT_EQ(w.pB_Konto->text(), "10001");
  EXPECT_FALSE(w.Pending());
}

TEST_F(WartProjekteCustomersTest, AccountMenuAndTheAddressWindow) {
  Tree();
  TWartProjekte& w = Open();
  QTest::mouseClick(w.pB_Konto, Qt::RightButton);
  QApplication::processEvents();
  ASSERT_TRUE(w.AccountMenu->isVisible());
  QStringList texts;
  for (QAction* a : w.AccountMenu->actions()) texts << a->text();
  EXPECT_EQ(texts, QStringList({"Kunden suchen", "Kundenverwaltung"}));
  // No address window open: one is made for the operator's account.
  QString keyHandedOver;
  // The key is read at the moment the window is made, because WindowKey is already empty again
  // when the menu action returns.
  w.CreateAddressWindow = [&] { keyHandedOver = BTRVI::WindowKey; };
  w.AccountMenu->actions()[1]->trigger();
  w.AccountMenu->hide();
  EXPECT_EQ(keyHandedOver, "D10001");
  EXPECT_EQ(BTRVI::WindowKey, "");

  // One open: the question, and Yes brings it back.
  QWidget addresses;
  // The object name is how the open address window is recognised, so a plain widget can stand for
  // it.
  addresses.setObjectName("AdressNotebook");
  addresses.show();
  addresses.showMinimized();
  QApplication::processEvents();
  keyHandedOver.clear();
  FMessages.clear();
  FAnswers = {mrNo};
  w.OpenAddressWindow();
  EXPECT_EQ(FMessages, QStringList({"Adressenverwaltung schon aktiv!\rVerwaltung mit diesem Personenkonto starten?"}));
  // No leaves the window minimised. Yes restores it without making a second one, and no key is
  // handed over.
  EXPECT_TRUE(addresses.isMinimized());
  FAnswers = {mrYes};
  w.OpenAddressWindow();
  EXPECT_FALSE(addresses.isMinimized());
  EXPECT_TRUE(keyHandedOver.isEmpty());
  // The billing recipient's tab takes its own account; an empty account does nothing.
  addresses.close();
  w.pTabs->tabBar()->setCurrentIndex(1);
  QTest::mouseClick(w.pR_Konto, Qt::LeftButton);
  w.OpenAddressWindow();
  EXPECT_EQ(keyHandedOver, "D10003");
  Projects();  // an empty account
  w.pR_Konto->setText("");
  keyHandedOver.clear();
  w.OpenAddressWindow();
  EXPECT_TRUE(keyHandedOver.isEmpty());
}

TEST_F(WartProjekteCustomersTest, OperatorAsSiteAddress) {
  Tree();
  // The project record holds the operator's address; contact and telephone come from this customer
  // record.
  ASSERT_EQ(Insert(Customers(), {{"KZ", "D"}, {"Konto", "10001"}, {"Extension", "0"}, {"Key", "MUSTERMANN"},
                                 {"Ansprech", "Frau Mustermann"}, {"Telefon", "0711 123456"}}),
            0);
  TWartProjekte& w = Open();
  Field("sEdit6")->setText("Hausmeister");
  Click("Betreiber &als Standort");
  EXPECT_EQ(Field("sEdit2")->text(), "Herrn");
  EXPECT_EQ(Field("sEdit3")->text(), "Max Mustermann");
  EXPECT_EQ(Field("sEdit4")->text(), "Lindenstraße 12");
  EXPECT_EQ(Field("sEdit5")->text(), "70173 Stuttgart");
  EXPECT_EQ(Field("sEdit6")->text(), "Frau Mustermann");
  EXPECT_EQ(Field("sEdit7")->text(), "0711 123456");
  // Without a customer record the contact stays.
  w.pB_Konto->setText("10009");
  Field("sEdit6")->setText("Hausmeister");
  Click("Betreiber &als Standort");
  EXPECT_EQ(Field("sEdit6")->text(), "Hausmeister");
  EXPECT_EQ(Field("sEdit4")->text(), "Lindenstraße 12");
}

// ---- technicians -----------------------------------------------------------------------------

TEST_F(WartProjekteCustomersTest, TechnicianByPostcode) {
  Tree("", "");
  // 70173 is covered by "70*" alone, which gives 1002. 20095 is covered by T1's single postcode
  // and by T2's range, so a choice between two is needed.
  Areas({{"1001", "70771"}, {"1002", "70*"}, {"T1", "20095"}, {"T2", "20000-20999"}});
  // The cases run through one match, two matches, none, a postcode with four digits that is not
  // looked up at all, and a site that already has a technician. In the last one the question is
  // answered Yes, since FAnswers is empty.
  struct {
    const char *Ort, *Before, *After;
    QStringList Messages;
    bool Chosen;
  } cases[] = {
      {"70173 Stuttgart", "", "1002", {}, false},
      {"20095 Hamburg", "", "T2", {}, true},
      {"99999 Nirgends", "", "", {"Es wurde kein Monteur für die eingetragene PLZ gefunden."}, false},
      {"0815 Ort", "", "", {}, false},
      {"70173 Stuttgart", "1001", "1002",
       {"Es ist bereits ein Monteur für diesen Standort eingetragen.\r\nMöchten Sie den zuständen Monteur für die "
        "eingegebene PLZ suchen?"},
       false},
  };
  TWartProjekte& w = Open();
  QString caption;
  // Takes the second line of the list, hence T2 for 20095. The caption stays empty in the cases
  // where no choice is offered.
  w.ChooseTechnician = [&](const QStringList& lines, const QString& c) {
    caption = c;
    return lines.value(1);
  };
  for (const auto& c : cases) {
    caption.clear();
    FMessages.clear();
    w.sEdit8->setText(QString::fromLatin1(c.Before));
    w.sEdit5->setText(QString::fromUtf8(c.Ort));
    Click("Monteur:");
    EXPECT_EQ(w.sEdit8->text(), QString::fromLatin1(c.After)) << c.Ort;
    EXPECT_EQ(FMessages, c.Messages) << c.Ort;
    EXPECT_EQ(caption, c.Chosen ? "Monteurliste (2) für PLZ 20095" : "") << c.Ort;
  }
  // Leaving the town field with a new postcode looks it up; the same postcode does not.
  w.sEdit8->setText("");
  w.sEdit5->setFocus();
  QApplication::processEvents();
  // Selecting all makes the typed town replace the old one; moving the focus away then starts the
  // lookup.
  w.sEdit5->selectAll();
  QTest::keyClicks(w.sEdit5, "20095 Hamburg");
  w.sEdit1->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(w.sEdit8->text(), "T2");
  w.sEdit8->setText("");
  w.sEdit5->setFocus();
  QApplication::processEvents();
  // Adding to the town's name leaves 20095 as it was, so leaving the field keeps the cleared
  // technician empty.
  QTest::keyClicks(w.sEdit5, "-Mitte");
  w.sEdit1->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(w.sEdit8->text(), "");
}

TEST_F(WartProjekteCustomersTest, TechnicianByHand) {
  Tree("70173 Stuttgart", "1001");
  TWartProjekte& w = Open();
  SetSearchDialogHook([](QWidget*, TSearchDialogCall& call) {
    EXPECT_EQ(call.SuchKZ, QLatin1Char('P'));
    EXPECT_TRUE(call.NurMonteure);
    call.ResultNumber = "1005";
    call.ResultKey = "MONTEUR";
    return true;
  });
  // No keeps 1001. For the double click the queue is empty again, the answer is Yes, and 1005 is
  // taken from the search.
  FAnswers = {mrNo};
  Key(w.sEdit8, Qt::Key_F2);
  EXPECT_EQ(FMessages, QStringList({"Wenn Sie den Monteur manuell ändern, wird möglicherweise\r\nder für diese PLZ hinterlegte "
                                    "Monteur ausgetragen. Fortsetzen?"}));
  EXPECT_EQ(w.sEdit8->text(), "1001");
  QTest::mouseDClick(w.sEdit8, Qt::LeftButton);
  EXPECT_EQ(w.sEdit8->text(), "1005");
}

// ---- the synchronisation ---------------------------------------------------------------------

TEST_F(WartProjekteCustomersTest, SynchronisationFromTheToolbar) {
  Tree("70173 Stuttgart", "1001");
  // Neither area of 1001 covers 70173, so the site should move from 1001 to 1002 through "70*".
  Areas({{"1001", "70771"}, {"1001", "70700-70799"}, {"1002", "70*"}});
  TWartProjekte& w = Open(QString());
  ASSERT_TRUE(Button("&Datenabgleich"));
  // Cancelled in the real options dialog: nothing starts.
  OnModal<TAbgleichDialog>([](TAbgleichDialog* d) { QTest::mouseClick(d->btnAbbrechen, Qt::LeftButton); });
  Click("&Datenabgleich");
  EXPECT_TRUE(FMessages.isEmpty());

  // Replaces running the dialog. With all three options switched off OK is disabled; one option is
  // enough to enable it again.
  w.ExecAbgleich = [](TAbgleichDialog* d) {
    EXPECT_EQ(d->windowTitle(), "Adressdaten-Abgleich Dialog");
    for (QCheckBox* b : {d->cbxRechdaten, d->cbxBetreiberdaten, d->cbxPLZMonteur}) {
      EXPECT_TRUE(b->isChecked());
      QTest::mouseClick(b, Qt::LeftButton);
    }
    EXPECT_FALSE(d->btnOk->isEnabled());
    QTest::mouseClick(d->cbxPLZMonteur, Qt::LeftButton);
    EXPECT_TRUE(d->btnOk->isEnabled());
    EXPECT_TRUE(d->rbutPrompt->isChecked());
    return int(mrYes);
  };
  // The first Yes starts the run. The second approves the change for the one site, as the dialog
  // was left on asking each time.
  FAnswers = {mrYes, mrYes};
  Click("&Datenabgleich");
  ASSERT_EQ(FMessages.size(), 2);
  EXPECT_TRUE(FMessages[0].startsWith("Abgleich der Daten starten?"));
  EXPECT_TRUE(FMessages[1].endsWith("Prj/Sto: 1.001, PLZ: 70173"));
  // The log in the notice window, which does not block.
  ASSERT_TRUE(w.Notice()->isVisible());
  EXPECT_FALSE(w.Notice()->isModal());
  EXPECT_EQ(w.Notice()->InfoBox->toPlainText(),
            "Abgleich der Standort-PLZ\n- Daten aktualisiert: Prj/Sto: 1.001, PLZ: 70173 -> Monteur: 1002");
  // Toolbar and tabs can be used again, and the progress panel is gone, although the notice is
  // still open.
  EXPECT_TRUE(w.ToolBar->isEnabled());
  EXPECT_TRUE(w.pTabs->parentWidget()->isEnabled());
  EXPECT_FALSE(w.panInfo->isVisible());
  TVAccess& s = Sites();
  // The change is checked in the file itself; there is just one site, so the first record is the
  // right one.
  ASSERT_EQ(s.GetFirst(), 0);
  EXPECT_EQ(s.FieldValue("Monteur").trimmed(), "1002");
  w.Notice()->close();
}

// ---- notes and texts -------------------------------------------------------------------------

TEST_F(WartProjekteCustomersTest, SiteAndDeviceNotes) {
  Tree();
  TWartProjekte& w = Open();
  QStringList seen;
  QString saveAs;
  // Records what the notes window is given. Changing FileName plays a user who saves under another
  // name.
  w.ExecNotes = [&](TNotizForm* n) {
    seen << n->InitialDir << n->FileName << n->ExtraFilter;
    if (!saveAs.isEmpty()) n->FileName = saveAs;
    return 0;
  };
  Key(w.sEdit1, Qt::Key_F4);
  // The file name is the site's notes name "LINDEN" with the extension added.
  EXPECT_EQ(seen, QStringList({FDocs, "LINDEN.TXW", "|Wartungsinfo(*.TXW)|*.TXW"}));
  // Saved under another name in the documents directory: the site takes it.
  saveAs = FDocs + "HAUS2.TXW";
  QTest::mouseDClick(w.sEdit11, Qt::LeftButton);
  EXPECT_EQ(w.sEdit11->text(), "HAUS2");
  // Saved elsewhere: the name stays and the user is told why.
  saveAs = FDir.path() + "/HAUS3.TXW";
  FMessages.clear();
  QTest::mouseDClick(w.sEdit11, Qt::LeftButton);
  EXPECT_EQ(w.sEdit11->text(), "HAUS2");
  EXPECT_EQ(FMessages, QStringList({MaintenanceTexts::NotesOutsideText()}));
  // No notes name: F4 opens nothing.
  seen.clear();
  w.sEdit11->setText("");
  Key(w.sEdit1, Qt::Key_F4);
  EXPECT_TRUE(seen.isEmpty());

  // The device's notes, and "Notiz" red once the file exists.
  saveAs.clear();
  auto* notiz = w.findChild<QToolButton*>("aBtnNotiz");
  EXPECT_NE(notiz->palette().color(QPalette::ButtonText), QColor(Qt::red));
  Click("Notiz");
  // The device's file is named by its numbers: project and site each filled with blanks to four
  // characters, then the device, so 1, 001 and 001 give "1   001 001".
  EXPECT_EQ(seen, QStringList({FDocs, "1   001 001.TXW", "|Anlageninfo(*.TXW)|*.TXW"}));
  QFile f(FDocs + "1   001 001.TXW");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  // Opening the record again makes the window look for the file and colour the button.
  ASSERT_TRUE(w.OpenByKey("1.001.001"));
  EXPECT_EQ(notiz->palette().color(QPalette::ButtonText), QColor(Qt::red));
}

TEST_F(WartProjekteCustomersTest, TwoLineHintOfAtMostThirtyCharacters) {
  Tree();
  TWartProjekte& w = Open();
  auto* hint = w.findChild<QToolButton*>("sBtnHinweis");
  EXPECT_EQ(hint->palette().color(QPalette::ButtonText), QColor(0, 0, 0x80));
  QSize size;
  // Set before the click, because the hint's notice holds up the test until this timer has typed
  // the text and closed it.
  QTimer::singleShot(50, [&] {
    TInfo* n = w.Notice();
    size = n->size();
    QTest::keyClicks(n->InfoBox, "Schluessel beim");
    QTest::keyClick(n->InfoBox, Qt::Key_Return);
    QTest::keyClicks(n->InfoBox, "Nachbarn abholen bitte sofort");
    n->close();
  });
  Click("Hinweis");
  EXPECT_EQ(size, QSize(300, 100));
  Click("&Speichern");
  TVAccess& s = Sites();
  ASSERT_EQ(s.GetFirst(), 0);
  const QString stored = s.FieldValue("Hinweis").trimmed();
  // The line break counts as two characters: 15 for "Schluessel beim", 2 for the break and 13 for
  // "Nachbarn abho" make exactly 30, and the rest is cut.
  EXPECT_EQ(stored, "Schluessel beim\r\nNachbarn abho");
  EXPECT_LE(stored.size(), 30);
  ASSERT_TRUE(w.OpenByKey("1.001.001"));
  EXPECT_EQ(hint->palette().color(QPalette::ButtonText), QColor(Qt::red));
  // Disabled (no record shown), the button is the style's grey, not the last record's mark.
  EXPECT_EQ(hint->palette().color(QPalette::Disabled, QPalette::ButtonText),
            QApplication::palette(hint).color(QPalette::Disabled, QPalette::ButtonText));
}

TEST_F(WartProjekteCustomersTest, ContractDocuments) {
  Tree();
  Open();
  auto* report = Field("vEdit8");
  // F2 with an empty name does nothing.
  Key(report, Qt::Key_F2);
  EXPECT_TRUE(FOpened.isEmpty());
  report->setText("BERICHT");
  Key(report, Qt::Key_F2);
  // A name without an extension gets ".RTF" and is placed in the documents directory.
  EXPECT_EQ(FOpened, QStringList({FDocs + "BERICHT.RTF"}));
  QFile f(FDocs + "BERICHT.RTF");
  // Opened for reading and writing: after readAll the position is at the end, so "kept" is added
  // behind the new document's text.
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  EXPECT_EQ(f.readAll(), QByteArray("{\\rtf1\\ansi\\ansicpg1252\\uc1}\r\n"));
  f.write("kept");
  f.close();
  Key(report, Qt::Key_F2);  // an existing document is kept
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.readAll().endsWith("kept"));
  f.close();
  // A double click opens it; a name with a directory as it is; the desktop's refusal is told.
  FOpened.clear();
  QTest::mouseDClick(report, Qt::LeftButton);
  auto* letter = Field("vEdit10");
  // The backslash becomes a directory below the documents, and a name with its own extension keeps
  // it instead of getting ".RTF".
  letter->setText("S\\B.DOC");  // the field holds 8 characters
  QDir().mkpath(FDocs + "S");
  // The temporary object closes the file at once and leaves an empty one behind.
  QFile(FDocs + "S/B.DOC").open(QIODevice::WriteOnly);
  QTest::mouseDClick(letter, Qt::LeftButton);
  EXPECT_EQ(FOpened, QStringList({FDocs + "BERICHT.RTF", FDocs + "S/B.DOC"}));
  FShellWorks = false;
  FMessages.clear();
  QTest::mouseDClick(report, Qt::LeftButton);
  EXPECT_EQ(FMessages, QStringList({MaintenanceTexts::OpenFailedText(FDocs + "BERICHT.RTF")}));
  // A name leading out of the directory is never handed to the desktop.
  FMessages.clear();
  FOpened.clear();
  letter->setText("..\\..\\x");
  QTest::mouseDClick(letter, Qt::LeftButton);
  EXPECT_TRUE(FOpened.isEmpty());
  EXPECT_EQ(FMessages, QStringList({MaintenanceTexts::OutsideText("..\\..\\x")}));
}

// ---- hand-overs ------------------------------------------------------------------------------

TEST_F(WartProjekteCustomersTest, DeviceButtonsHandOverTheRecordsShown) {
  Tree();
  Open();
  QList<TWFormGERCall> forms;
  // Each call is copied into the list, as it is looked at after the click has returned.
  SetWFormGERWindow([&](QWidget*, TWFormGERCall& c) {
    forms << c;
    return true;
  });
  Click("Messmaske: ");  // no measurement mask: nothing opens
  Click("Gerätemaske:");
  // Exactly one call after two clicks confirms that the button without a mask opened nothing.
  ASSERT_EQ(forms.size(), 1);
  EXPECT_EQ(forms[0].KZ, "G");
  EXPECT_EQ(forms[0].Konto, "1");
  EXPECT_EQ(forms[0].StOrtNr, "001");
  EXPECT_EQ(forms[0].AnlNr, "001");
  EXPECT_EQ(forms[0].FormFile, "KESSEL.MSK");

  QStringList articles;
  // The values are read before reject, which ends the modal window and lets the click return.
  OnModal<TWArtList>([&](TWArtList* l) {
    articles << QString::number(l->ProjectNumber) << l->SiteNumber << l->DeviceNumber;
    l->reject();
  });
  Click("Anlagenartikel");
  EXPECT_EQ(articles, QStringList({"1", "001", "001"}));
  QStringList documents;
  OnModal<TDocAnlZuOrd>([&](TDocAnlZuOrd* d) {
    documents << QString::number(d->ProjectNumber) << d->ProjectKey << d->OperatorAccount << d->OperatorKey << d->SiteNumber
              << d->SiteKey << d->DeviceNumber << d->DeviceKey;
    d->reject();
  });
  Click("Dokumente");
  EXPECT_EQ(documents, QStringList({"1", "MUSTERMANN", "10001", "MUSTERMANN", "001", "HAUS", "001", "KESSEL"}));

  // The contract print: not yet there, then on the records shown.
  FMessages.clear();
  Click("&Ausgabe");
  // With no print window registered, the user gets a message instead.
  EXPECT_EQ(FMessages, QStringList({"Das Fenster \"Vertragsdruck\" ist noch nicht verfügbar."}));
  QStringList views;
  // The views are pointers into the caller's records, so their values are read while the call is
  // running.
  SetWartVERDruckWindow([&](QWidget*, TWartVERDruckCall& c) {
    views << QString(c.PrintKind) << c.ProjectView->FieldValue("Konto").trimmed() << c.SiteView->FieldValue("StOrtNr").trimmed()
          << c.DeviceView->FieldValue("AnlNr").trimmed() << c.ContractView->FieldValue("VertragNr").trimmed()
          << (c.ArticleView ? "Artikel" : "-");
    return true;
  });
  Click("&Ausgabe");
  EXPECT_EQ(views, QStringList({"V", "1", "001", "001", "001", "Artikel"}));
}

// ---- the project number check ----------------------------------------------------------------

TEST_F(WartProjekteCustomersTest, ProjectNumberCheckAtStart) {
  // Gaps are counted from the lowest number present: 5 and 8 report 6 and 7 as missing, but not 1
  // to 4. With no gap, or no project at all, the window closes by itself.
  struct {
    std::vector<int> Numbers;
    bool ClosesItself;
    QString Report;
  } cases[] = {
      {{1, 2, 3}, true, ""},
      {{}, true, ""},
      {{1, 2, 4}, false, "Prüfung der Projektnummern...\nFehlendes Projekt: 3\nLetzte Projektnr: 4"},
      {{5, 8}, false, "Prüfung der Projektnummern...\nFehlendes Projekt: 6\nFehlendes Projekt: 7\nLetzte Projektnr: 8"},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty file; the loop ends when no first record is found any more.
    TVAccess& p = Projects();
    while (p.GetFirst() == 0) p.Delete();
    for (int n : c.Numbers) ASSERT_EQ(Insert(p, {{"Konto", QString::number(n)}}), 0);
    TWartPrjCheck check;
    EXPECT_EQ(check.windowTitle(), "Wartungsprojekte prüfen...");
    check.show();
    QApplication::processEvents();
    EXPECT_EQ(check.Label->text(), "Initialisierung...");
    EXPECT_EQ(check.Button->text(), "Abbrechen");
    // "Abbrechen" only disables itself; the check runs on.
    QTest::mouseClick(check.Button, Qt::LeftButton);
    EXPECT_FALSE(check.Button->isEnabled());
    EXPECT_TRUE(check.isVisible());
    // Has to be longer than the start delay and the check together, otherwise the window would
    // still be at work in the next line.
    QTest::qWait(700);
    EXPECT_EQ(check.isVisible(), !c.ClosesItself);
    if (c.ClosesItself) {
      EXPECT_FALSE(check.Report);
      continue;
    }
    ASSERT_TRUE(check.Report);
    EXPECT_TRUE(check.Report->isVisible());
    EXPECT_EQ(check.Report->InfoBox->toPlainText(), c.Report);
    EXPECT_EQ(check.Button->text(), "Schließen");
    EXPECT_FALSE(check.ProgressBar->isVisible());
    // Disabled by the early click, it closes the window now.
    EXPECT_TRUE(check.Button->isEnabled());
    QTest::mouseClick(check.Button, Qt::LeftButton);
    EXPECT_FALSE(check.isVisible());
  }
}

TEST_F(WartProjekteCustomersTest, ProjectNumberCheckFailures) {
  // Project number 0 is the value the check cannot deal with; number 1 beside it is an ordinary
  // one.
  ASSERT_EQ(Insert(Projects(), {{"Konto", "0"}}), 0);
  ASSERT_EQ(Insert(Projects(), {{"Konto", "1"}}), 0);
  {
    // The block destroys this window before the project file is overwritten below.
    TWartPrjCheck check;
    check.show();
    FMessages.clear();
    QTest::qWait(700);
    EXPECT_EQ(FMessages, QStringList({"Problem bei der Analyse der Projektnummern!"}));
    EXPECT_TRUE(check.isVisible());
    EXPECT_EQ(check.Label->text(), "Prüfung kann nicht durchgeführt werden!");
    EXPECT_EQ(check.Label->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_EQ(check.Button->text(), "Schließen");
  }
  // A file that cannot be opened: no check at all.
  FAccess.clear();
  QFile f(FData + "KZ_WPJ_1.DAT");
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(QByteArray(5000, 'x'));
  f.close();
  TWartPrjCheck check;
  // The text is already there before show, so the constructor is where the failed opening is
  // noticed.
  EXPECT_EQ(check.Label->text(), "Prüfung kann nicht durchgeführt werden!");
  EXPECT_EQ(check.Button->text(), "Schließen");
  check.show();
  FMessages.clear();
  QTest::qWait(700);
  // Unlike the analysis problem above, this failure is told by the label alone, without a message.
  EXPECT_TRUE(FMessages.isEmpty());
  EXPECT_TRUE(check.isVisible());
  QTest::mouseClick(check.Button, Qt::LeftButton);
  EXPECT_FALSE(check.isVisible());
}

}  // namespace
