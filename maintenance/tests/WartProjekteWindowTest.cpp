// The projects window as a user sees it: the buttons of each mode, a new project with a site
// made by F2, editing a project shown by key, switching devices with pending changes, deleting
// a site, the messages of the creation keys, another workstation holding the project, and the
// window opened from the menu by its kind.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QMdiArea>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "BTRVIParams.h"
#include "FormControll.h"
#include "MaintenanceCalls.h"
#include "LockHolderProcess.h"
#include "MaintenanceRoot.h"
#include "MaintenanceWindows.h"
#include "WartProjekte.h"
#include "WindowOpener.h"
#include "ZRBoundControls.h"
#include "ZRDateEdit.h"
#include "ZRInfo.h"
#include "SearchWindows.h"

// Drives the real projects window with mouse and keys against record files in the test directory,
// and checks each result in the widgets and again in the stored records. A test inserts its
// records first, usually with Tree, then calls Open and works through OpenByKey, Click and Key,
// while Count reads back what was saved. Message boxes never block, because a hook records their
// text in FMessages and answers them at once. The global paths, the form controller and the
// message hook are shared state, so SetUp installs them before a window exists and TearDown
// deletes the window before it takes the controller away.
class WartProjekteWindowTest : public TMaintenanceRoot {
 protected:
  // The base class runs first because the paths below are built from its FDir and FData. The loop
  // starts at 1, so entry 0 of Pfad keeps its reset value.
  void SetUp() override {
    TMaintenanceRoot::SetUp();
    BTRVI::ResetToInitialValues();
    BTRVI::RootPath = FDir.path() + "/";
    BTRVI::DataDir = FData;
    BTRVI::UserDataDir = FDir.path() + "/user/";
    QDir().mkpath(BTRVI::UserDataDir);
    for (size_t i = 1; i < BTRVI::Pfad.size(); ++i) BTRVI::Pfad[i] = FData;
    FC = std::make_unique<TForm_Controll>();
    FormControll = FC.get();
    // A box that offers Yes gets FAnswer and any other box gets mrOk. The text is stored before
    // the answer, so a test finds the latest message with FMessages.last().
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages << m.Text;
      if (m.Buttons & mbYes) return FAnswer;
      return int(mrOk);
    });
    // The returned accessors are dropped here; the calls are made for what they do to the four
    // files before a window opens.
    Projects(), Sites(), Devices(), Contracts();
  }
  // The order matters: the window goes first, while the controller and the accessors still exist.
  // If a test has already deleted the window, the QPointer is null and the delete does nothing.
  // The global FormControll is cleared before its owner FC, so it never points to a destroyed
  // object.
  void TearDown() override {
    delete FWindow.data();
    QApplication::processEvents();
    FAccess.clear();
    FormControll = nullptr;
    FC.reset();
    BTRVI::ResetToInitialValues();
    TMaintenanceRoot::TearDown();
  }
  // Project 1 has site 001 with devices 001 and 002, but only device 001 has a contract. That
  // contract is marked as taken into the planning, which PlannedTerminQuestion depends on.
  void Tree() {
    ASSERT_EQ(Insert(Projects(), {{"Konto", "1"}, {"Key", "MUSTERMANN"}, {"BetreiberNr", "10001"}}), 0);
    ASSERT_EQ(Insert(Sites(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"Key", "HAUS"}}), 0);
    ASSERT_EQ(Insert(Devices(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"Key", "KESSEL"}}), 0);
    ASSERT_EQ(Insert(Devices(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "002"}, {"Key", "SPEICHER"}}), 0);
    ASSERT_EQ(Insert(Contracts(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"VertragNr", "001"},
                                   {"Bezeichn", "WARTUNG"}, {"Termin", "15.01.2025"}, {"Uebernommen", "True"}, {"Status", "1"}}),
              0);
  }
  // Waits until the window is exposed, because Button and Shown look at isVisible, which is false
  // for every child of a window that is not shown. The caller gets a reference, while FWindow
  // keeps track of the object's lifetime.
  TWartProjekte& Open() {
    FWindow = new TWartProjekte;
    FWindow->resize(1100, 720);
    FWindow->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(FWindow));
    QApplication::processEvents();
    return *FWindow;
  }
  // The tool-bar button of that text that the user sees (two buttons read "&Löschen").
  QToolButton* Button(const QString& text) {
    QApplication::processEvents();
    for (auto* b : FWindow->ToolBar->findChildren<QToolButton*>())
      if (b->text() == text && b->isVisible()) return b;
    return nullptr;
  }
  // Sorted, so the expected lists don't depend on the order in the tool bar. The ampersand sorts
  // before letters, which puts "&Suchen" ahead of "Be&enden". Disabled buttons are listed too,
  // since only visibility is tested.
  QStringList Shown() {
    QApplication::processEvents();
    QStringList s;
    for (auto* b : FWindow->ToolBar->findChildren<QToolButton*>())
      if (b->isVisible()) s << b->text();
    s.sort();
    return s;
  }
  // Checks that the button is enabled first, because a mouse click on a disabled button has no
  // effect and the test would fail later in a less obvious place.
  void Click(const QString& text) {
    QToolButton* b = Button(text);
    ASSERT_TRUE(b) << text.toStdString();
    ASSERT_TRUE(b->isEnabled()) << text.toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
  }
  // Moving the focus is part of the check: the control that had it is left before the key arrives,
  // so its exit handling runs first.
  void Key(QWidget* w, Qt::Key key) {
    w->setFocus();
    QApplication::processEvents();
    QTest::keyClick(w, key);
    QApplication::processEvents();
  }
  // Reads the whole file from the first record until a status other than 0, which also ends the
  // loop at once on an empty file. Values are trimmed before comparing, so padding doesn't matter
  // and an empty value counts the blank fields. The accessor's current record is moved by this.
  int Count(TVAccess& v, const char* field, const QString& value) {
    int n = 0;
    for (int st = v.GetFirst(); st == 0; st = v.GetNext()) n += v.FieldValue(field).trimmed() == value;
    return n;
  }

  std::unique_ptr<TForm_Controll> FC;
  QPointer<TWartProjekte> FWindow;
  // Answer to every box with a Yes button; a test must change it before the step that raises the
  // question.
  int FAnswer = mrYes;
};

TEST_F(WartProjekteWindowTest, ModesShowTheirButtons) {
  Tree();
  TWartProjekte& w = Open();
  EXPECT_EQ(w.windowTitle(), "Wartungsprojekte");
  EXPECT_EQ(w.minimumSize(), QSize(660, 500));
  EXPECT_EQ(Shown(), QStringList({"&Bearbeiten", "&Datenabgleich", "&Neu anlegen", "&Suchen", "Be&enden"}));
  EXPECT_EQ(w.panDaten->text(), "Bitte wählen Sie ein Wartungsprojekt (F5).");
  EXPECT_FALSE(w.pEdit1->isEnabled());

  // The key names project, site and device only. The caption below ends in a fourth part, 001, so
  // the window picks the contract itself.
  ASSERT_TRUE(w.OpenByKey("1.001.001"));
  EXPECT_EQ(w.State(), 13);
  EXPECT_EQ(Shown(), QStringList({"&Ausgabe", "&Löschen", "&Nicht speichern", "&Speichern", "Be&enden",
                                  "Betreiber &als Standort"}));
  EXPECT_EQ(w.panDaten->text(), "Wartungsprojekt: 1.001.001.001");
  EXPECT_TRUE(w.pEdit1->isEnabled());
  EXPECT_FALSE(w.pNEdit1->isEnabled());
  EXPECT_TRUE(w.sEdit1->isEnabled());
  EXPECT_EQ(w.sEdit1->text(), "HAUS");
  EXPECT_EQ(w.aEdit1->text(), "KESSEL");
  EXPECT_EQ(w.vEdit1->text(), "WARTUNG");
  EXPECT_EQ(DateText(w.vDateTermin), "15.01.2025");
  EXPECT_EQ(w.vCBStatus->currentText(), "1 = Festbetr. + Aufwand");
  EXPECT_EQ(w.aCB_AnlNr->count(), 2);

  // Delete confirmation at device level, cancelled.
  w.aEdit1->setFocus();
  QApplication::processEvents();
  Click("&Löschen");
  EXPECT_EQ(w.State(), 15);
  EXPECT_EQ(Shown(), QStringList({"&Löschen", "&Nicht löschen", "Be&enden"}));
  // The confirmation marks the level about to be deleted: the device field had the focus, so it
  // turns red while the site field stays white.
  EXPECT_EQ(w.aEdit1->palette().color(QPalette::Base), QColor(255, 136, 136));
  EXPECT_EQ(w.sEdit1->palette().color(QPalette::Base), QColor(Qt::white));
  Click("&Nicht löschen");
  EXPECT_EQ(w.State(), 11);
  EXPECT_EQ(Shown(), QStringList({"&Bearbeiten", "&Datenabgleich", "&Neu anlegen", "&Suchen", "Be&enden"}));
  // Both devices from Tree are still there, so cancelling has deleted nothing.
  EXPECT_EQ(Count(Devices(), "Konto", "1"), 2);
}

// Follows a new project from the proposed number to the saved site, then tries two project numbers
// that must be refused.
TEST_F(WartProjekteWindowTest, NewProjectWithASiteByF2) {
  TWartProjekte& w = Open();
  Click("&Neu anlegen");
  EXPECT_EQ(w.State(), 12);
  EXPECT_EQ(w.pNEdit1->text(), "1");  // an empty file
  EXPECT_TRUE(w.pNEdit1->isEnabled());
  QTest::keyClicks(w.pEdit1, "NEUKUNDE");
  w.pEdit1->setModified(true);
  Key(w.sCB_StOrtNr, Qt::Key_F2);  // leaving the search term inserts the project first
  EXPECT_EQ(Count(Projects(), "Key", "NEUKUNDE"), 1);
  EXPECT_EQ(Count(Sites(), "StOrtNr", "001"), 1);
  EXPECT_EQ(w.sCB_StOrtNr->currentText(), "001");
  EXPECT_EQ(w.labInfo->text(), "Ein neuer Standort wurde erstellt und gespeichert.");
  EXPECT_TRUE(w.panInfo->isVisible());
  // Site 001 exists by now, so the second F2 yields 002 and the caption becomes 1.002. The name
  // typed next belongs to this second site.
  Key(w.sCB_StOrtNr, Qt::Key_F2);
  EXPECT_EQ(w.sCB_StOrtNr->currentText(), "002");
  EXPECT_EQ(w.panDaten->text(), "Wartungsprojekt: 1.002");
  QTest::keyClicks(w.sEdit1, "GARTENHAUS");
  Click("&Speichern");
  EXPECT_EQ(w.State(), 11);
  EXPECT_EQ(Count(Sites(), "Key", "GARTENHAUS"), 1);
  // Both sites, the one made by the first F2 and the one saved by the button, have a blank
  // DebKonto.
  EXPECT_EQ(Count(Sites(), "DebKonto", ""), 2);

  // A typed project number that exists, and 0.
  Click("&Neu anlegen");
  // Number 1 is taken by the project saved above, so 2 is proposed.
  EXPECT_EQ(w.pNEdit1->text(), "2");
  w.pNEdit1->setFocus();
  w.pNEdit1->setText("1");
  // The exit check is called directly and returns false when the number is refused. 1 already
  // exists, and 0 is not a permitted number.
  EXPECT_FALSE(w.pNEdit1Exit());
  EXPECT_EQ(FMessages.last(), "Nummer schon angelegt!\r\nAndere Nummer vergeben!");
  w.pNEdit1->setText("0");
  EXPECT_FALSE(w.pNEdit1Exit());
  EXPECT_EQ(FMessages.last(), "Projektnummer nicht erlaubt!");
}

// Each case must end in its message without creating a record number.
TEST_F(WartProjekteWindowTest, CreationKeysRefuse) {
  Tree();
  TWartProjekte& w = Open();
  ASSERT_TRUE(w.OpenByKey("1.001.001"));
  // Replaces the input dialog, which would otherwise wait for a user. Setting ok to true stands
  // for confirming it, and the returned text is the number entered. "1234" has four digits where
  // the device numbers here have three.
  w.InputBox = [](const QString& title, const QString& prompt, bool& ok) {
    EXPECT_EQ(title, "Neue Anlagennummer");
    EXPECT_EQ(prompt, "Geben Sie die Anlagennummer ein!");
    ok = true;
    return QStringLiteral("1234");
  };
  Key(w.aCB_AnlNr, Qt::Key_F3);
  EXPECT_EQ(FMessages.last(), "Ungültige Anlagennummer!");
  // "002" has the right form but belongs to the second device from Tree, so this time the refusal
  // comes from the duplicate.
  w.InputBox = [](const QString&, const QString&, bool& ok) {
    ok = true;
    return QStringLiteral("002");
  };
  Key(w.aCB_AnlNr, Qt::Key_F3);
  EXPECT_EQ(FMessages.last(), "Anlagennummer konnte nicht erstellt werden.\r\nNummer bereits vergeben!");

  // With no device number there is nothing a contract could belong to, so F2 only gives the
  // message and the contract list stays empty.
  w.aCB_AnlNr->clear();
  Key(w.vCB_VerNr, Qt::Key_F2);
  EXPECT_EQ(FMessages.last(), "Sie müssen zunächst eine Anlagennummer eingeben.");
  EXPECT_EQ(w.vCB_VerNr->count(), 0);
}

TEST_F(WartProjekteWindowTest, DeviceSwitchSavesPendingChanges) {
  Tree();
  TWartProjekte& w = Open();
  ASSERT_TRUE(w.OpenByKey("1.001.001"));
  w.aEdit1->setFocus();
  QTest::keyClicks(w.aEdit1, "X");
  EXPECT_TRUE(w.Pending());
  // Setting the index from code does not emit activated, which Qt sends only for a choice by the
  // user, so the test emits it itself.
  w.aCB_AnlNr->setCurrentIndex(1);
  emit w.aCB_AnlNr->activated(1);
  QApplication::processEvents();
  EXPECT_EQ(w.labInfo->text(), "Änderungen wurden gespeichert.") << FMessages.join('|').toStdString();
  // The X typed at the end of KESSEL was stored under device 001 before the fields were filled
  // from device 002, which now shows SPEICHER.
  EXPECT_EQ(Count(Devices(), "Key", "KESSELX"), 1);
  EXPECT_EQ(w.aEdit1->text(), "SPEICHER");
  EXPECT_EQ(w.panDaten->text(), "Wartungsprojekt: 1.001.002");
  EXPECT_FALSE(w.Pending());
}

// Runs the same change once with Yes and once with No, each time on new files, so the second pass
// doesn't see the date or flag saved by the first.
TEST_F(WartProjekteWindowTest, PlannedTerminQuestion) {
  for (int answer : {int(mrYes), int(mrNo)}) {
    // The accessors are released before their files are removed; Tree then asks for them again and
    // fills them anew.
    FAccess.clear();
    QFile::remove(FData + "KZ_WPJ_1.DAT");
    QFile::remove(FData + "KZ_WSO_1.DAT");
    QFile::remove(FData + "KZ_WAN_1.DAT");
    QFile::remove(FData + "KZ_WVE_1.DAT");
    Tree();
    TWartProjekte& w = Open();
    ASSERT_TRUE(w.OpenByKey("1.001.001"));
    FAnswer = answer;
    SetDateText(w.vDateTermin, "01.02.2025");
    w.vEditExit();
    EXPECT_TRUE(FMessages.last().startsWith("Soll das Kennzeichen \"in die Planung übernommen\" zurückgesetzt werden,"));
    Click("&Speichern");
    // Yes sets the flag back to False and No leaves it True. The new date is saved in both cases,
    // as the next line checks.
    EXPECT_EQ(Count(Contracts(), "Uebernommen", answer == mrYes ? "False" : "True"), 1) << answer;
    EXPECT_EQ(Count(Contracts(), "Termin", "01.02.2025"), 1);
    // The window must be gone before the next pass removes the files it works on.
    delete FWindow.data();
  }
}

TEST_F(WartProjekteWindowTest, DeleteSiteKeepsDeviceData) {
  Tree();
  // Device data for 1/001/001, the very device that goes with the site. This record must survive
  // the deletion.
  ASSERT_EQ(Insert(File("WN_GER", "KZ_WGE_1.DAT"), {{"KZ", "G"}, {"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}}), 0);
  TWartProjekte& w = Open();
  ASSERT_TRUE(w.OpenByKey("1.001.001"));
  // The focused field decides what is deleted: in the site field the level is 1, so the site goes
  // with everything below it while the project stays.
  w.sEdit1->setFocus();
  QApplication::processEvents();
  EXPECT_EQ(w.CurrentLevel(), 1);
  // The first click only asks. The second hits the other button of the same caption, which is the
  // visible one in the confirmation.
  Click("&Löschen");
  Click("&Löschen");
  EXPECT_EQ(w.State(), 11);
  EXPECT_EQ(Count(Sites(), "Konto", "1"), 0);
  EXPECT_EQ(Count(Devices(), "Konto", "1"), 0);
  EXPECT_EQ(Count(Contracts(), "Konto", "1"), 0);
  EXPECT_EQ(Count(Projects(), "Konto", "1"), 1);
  EXPECT_EQ(Count(File("WN_GER", "KZ_WGE_1.DAT"), "KZ", "G"), 1);
  EXPECT_EQ(w.panDaten->text(), "Bitte wählen Sie ein Wartungsprojekt (F5).");
}

TEST_F(WartProjekteWindowTest, ProjectHeldElsewhereIsReadOnly) {
  Tree();
  TVAccess& p = Projects();
  p.ClearBuffer();
  p.SetFieldValue("Konto", "1");
  p.SetIndexNumber(0);
  // Makes the project the current record, so that Position gives the place in the file which the
  // other process is to lock.
  ASSERT_EQ(p.GetEqual(), 0);
  TLockHolderProcess holder;
  // The lock has to be in place before OpenByKey, because the window finds out on opening that the
  // project is held.
  ASSERT_TRUE(holder.Start(TLockHolderProcess::RecordLock(FData, "WN_PROJ", FData + "KZ_WPJ_1.DAT", p.Position())));
  TWartProjekte& w = Open();
  w.OpenByKey("1.001.001");
  EXPECT_TRUE(w.ReadOnlyByLock());
  EXPECT_EQ(w.windowTitle().trimmed(), "Wartungsprojekt wird schon bearbeitet!");
  // The message is shorter than the 100 characters of the caption; blanks fill the rest, which is
  // why the text is trimmed above.
  EXPECT_EQ(w.windowTitle().size(), 100);
  EXPECT_EQ(w.State(), 11);
  EXPECT_EQ(Shown(), QStringList({"&Bearbeiten", "&Datenabgleich", "&Neu anlegen", "&Suchen", "Be&enden"}));
  // The button remains visible in this state, so Shown lists it, but it can't be used while the
  // lock holds.
  EXPECT_FALSE(Button("&Bearbeiten")->isEnabled());
  EXPECT_EQ(w.labInfo->text(), "Datensatz wird bearbeitet!! nur lesen möglich!");
  const QString before = w.windowTitle();
  QTest::qWait(250);
  EXPECT_NE(w.windowTitle(), before);  // the caption moves
  holder.Release();
}

TEST_F(WartProjekteWindowTest, OpenedByItsKindOnce) {
  QMdiArea area;
  area.resize(1200, 800);
  area.show();
  TWindowOpener opener(&area);
  // Kind 5 is unknown to the opener until the registration below.
  EXPECT_FALSE(opener.IsAvailable(5));
  RegisterMaintenanceWindows(&opener);
  EXPECT_TRUE(opener.IsAvailable(5));
  QWidget* first = opener.OpenChildWindow(5, "Wartungsprojekte");
  ASSERT_TRUE(first);
  EXPECT_EQ(first->objectName(), "WartProjekte");
  // A second choice brings the one window to the front.
  opener.OpenChildWindow(5, "Wartungsprojekte");
  EXPECT_EQ(area.subWindowList().size(), 1);
  area.closeAllSubWindows();
  QApplication::processEvents();
}

TEST_F(WartProjekteWindowTest, ContractTotalsInTheNoticeWindow) {
  Tree();
  ASSERT_EQ(Insert(Contracts(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "002"}, {"VertragNr", "001"},
                                 {"Status", "0"}, {"Preis", "180"}}),
            0);
  TWartProjekte& w = Open();
  ASSERT_TRUE(w.OpenByKey("1.001.001"));
  ASSERT_TRUE(w.SBGesamtSumme->isEnabled());
  QString text;
  QSize size;
  // The timer has to be set before the click, because the notice window keeps the click from
  // returning until it is closed. Its text and size are copied first, as the window may not
  // outlive the close.
  QTimer::singleShot(50, [&] {
    for (auto* info : QApplication::topLevelWidgets())
      if (auto* i = qobject_cast<TInfo*>(info); i && i->isVisible()) {
        text = i->InfoBox->toPlainText();
        size = i->size();
        i->close();
      }
  });
  QTest::mouseClick(w.SBGesamtSumme, Qt::LeftButton);
  EXPECT_EQ(size, QSize(380, 190));
  // The count is right-aligned in ten places, nine blanks and the digit. The flat-rate line has
  // the one contract with status 0 at 180,00, and the total counts 2 because the contract from
  // Tree is included.
  EXPECT_TRUE(text.contains("Pauschal             " + QString(9, ' ') + "1" + QString(11, ' ') + "    180,00")) << text.toStdString();
  EXPECT_TRUE(text.contains("GESAMT               " + QString(9, ' ') + "2" + QString(11, ' '))) << text.toStdString();
}

TEST_F(WartProjekteWindowTest, ReplacedMaskDropsItsDataOnlyWithTheSave) {
  Tree();
  TVAccess& d = Devices();
  d.ClearBuffer();
  d.SetFieldValue("Konto", "1");
  d.SetFieldValue("StOrtNr", "001");
  d.SetFieldValue("AnlNr", "001");
  d.SetIndexNumber(0);
  // Update changes the record read last, so the device must be fetched before its mask name can be
  // set.
  ASSERT_EQ(d.GetEqual(), 0);
  d.SetFieldValue("GFormular", "KESSEL");
  ASSERT_EQ(d.Update(), 0);
  TVAccess& data = File("WN_GER", "KZ_WGE_1.DAT");
  ASSERT_EQ(Insert(data, {{"KZ", "G"}, {"Konto", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}}), 0);
  TWartProjekte& w = Open();
  ASSERT_TRUE(w.OpenByKey("1.001.001"));
  ASSERT_EQ(w.aEdit6->text(), "KESSEL");

  // Choosing the mask already in use must raise no question, so the number of messages is compared
  // before and after.
  const int asked = FMessages.size();
  w.MaskChosen('G', "/masken/kessel.MSK");  // the same mask in other letter case
  EXPECT_EQ(FMessages.size(), asked);
  EXPECT_EQ(w.aEdit6->text(), "KESSEL");

  FAnswer = mrYes;
  // The mask name is taken from the file name without folder and ending, so THERME.MSK becomes
  // THERME.
  w.MaskChosen('G', "/masken/THERME.MSK");
  EXPECT_TRUE(FMessages.last().startsWith("Es sind Gerätedaten hinterlegt."));
  EXPECT_EQ(w.aEdit6->text(), "THERME");
  // Although the question was answered with Yes, the device data is still there after leaving
  // without saving, and the record still names KESSEL.
  Click("&Nicht speichern");
  EXPECT_EQ(Count(data, "KZ", "G"), 1);  // the old mask keeps its data
  EXPECT_EQ(Count(Devices(), "GFormular", "KESSEL"), 1);

  // The same choice again, this time saved: now the data record is gone and the new name is
  // stored.
  ASSERT_TRUE(w.OpenByKey("1.001.001"));
  w.MaskChosen('G', "/masken/THERME.MSK");
  Click("&Speichern");
  EXPECT_EQ(Count(data, "KZ", "G"), 0);
  EXPECT_EQ(Count(Devices(), "GFormular", "THERME"), 1);
}

TEST_F(WartProjekteWindowTest, NumberRangeByF2InTheNumberField) {
  ASSERT_EQ(Insert(Projects(), {{"Konto", "2045"}, {"Key", "A"}}), 0);
  ASSERT_EQ(Insert(Projects(), {{"Konto", "3001"}, {"Key", "B"}}), 0);
  TWartProjekte& w = Open();
  Click("&Neu anlegen");
  w.pNEdit1->setText("2000");
  // F2 looks for the next number in the range of the one entered: from 2000 the highest in use is
  // 2045, which gives 2046. Project 3001 lies outside and doesn't count.
  Key(w.pNEdit1, Qt::Key_F2);
  EXPECT_EQ(w.pNEdit1->text(), "2046");
  EXPECT_EQ(w.State(), 12);
  ASSERT_EQ(Insert(Projects(), {{"Konto", "5"}, {"Key", "C"}}), 0);
  ASSERT_EQ(Insert(Projects(), {{"Konto", "5100"}, {"Key", "D"}}), 0);
  w.pNEdit1->setText("5");
  Key(w.pNEdit1, Qt::Key_F2);
  // This message separates its lines with a single \r, while the one from leaving the field has
  // \r\n. The number entered stays in the field.
  EXPECT_EQ(FMessages.last(), "Nummer schon angelegt!\rAndere Nummer vergeben!");
  EXPECT_EQ(w.pNEdit1->text(), "5");
}

TEST_F(WartProjekteWindowTest, DeviceTakenFromTheMaterialFile) {
  Tree();
  ASSERT_EQ(Insert(File("MAT_Table", "KZ_MAT_1.DAT"), {{"M_Konto", "4711"}, {"Key", "BRENNER"}, {"Bezeichn", "Ölbrenner"},
                                                       {"Bez2", "Typ B"}}),
            0);
  QChar area;
  // Stands in for the search window: it notes which area was asked for and hands back material
  // 4711 as the user's pick.
  SetPageSearcherHook([&](QWidget*, TPageSearcherCall& call) {
    area = call.AreaKZ;
    EXPECT_TRUE(call.PickMode);
    call.PickedNumber = QStringLiteral("4711");
    call.PickedPosition = 1;
    return true;
  });
  TWartProjekte& w = Open();
  ASSERT_TRUE(w.OpenByKey("1.001.001"));
  QLabel* label = w.findChild<QLabel*>("LabelSuchbegriff");
  ASSERT_TRUE(label);
  QTest::mouseClick(label, Qt::LeftButton);
  // Removed right after use, because the hook holds a reference to the local variable area.
  SetPageSearcherHook({});
  EXPECT_EQ(area, QChar('M'));
  EXPECT_EQ(w.aEdit1->text(), "BRENNER");
  Click("&Speichern");
  // The material's Bezeichn ends up in the device's Bez1, and its Key in the search term checked
  // above.
  EXPECT_EQ(Count(Devices(), "Bez1", "Ölbrenner"), 1);
}

TEST_F(WartProjekteWindowTest, AusgabePrintsTheContractShown) {
  Tree();
  TWartProjekte& w = Open();
  ASSERT_TRUE(w.OpenByKey("1.001.001"));
  QStringList seen;
  SetWartVERDruckWindow([&seen](QWidget*, TWartVERDruckCall& call) {
    // Pairs each view with its key field. A view that isn't passed gives "-", so the comparison
    // fails with a readable list instead of reading through a null pointer.
    for (auto [view, field] : {std::pair{call.ProjectView, "Konto"}, {call.SiteView, "StOrtNr"},
                               {call.DeviceView, "AnlNr"}, {call.ContractView, "VertragNr"}})
      seen << (view ? view->FieldValue(QString::fromLatin1(field)).trimmed() : QStringLiteral("-"));
    return true;
  });
  Click("&Ausgabe");
  SetWartVERDruckWindow({});
  EXPECT_EQ(seen, QStringList({"1", "001", "001", "001"}));
  EXPECT_EQ(w.State(), 13) << "the projects window stays as it was";
}
