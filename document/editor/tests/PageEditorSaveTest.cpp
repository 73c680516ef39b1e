// The page editor on the demo root: "&Schließen" stores the head and returns to the document
// choice (or closes the window opened by a planning window), a head that cannot be stored keeps
// the document open, the close query during the page preparation, the last documents and their
// menu, the planning windows' entry points, the project tree and the stray-exception guard.
#include <QAction>
#include <QFile>
#include <QHeaderView>
#include <QMainWindow>
#include <QMenu>
#include <QPointer>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

#include "BTRVIParams.h"
#include "DemoRoot.h"
#include "DocChoiceCalls.h"
#include "DocumentRecords.h"
#include "EditorCalls.h"
#include "FormControll.h"
#include "LastDocuments.h"
#include "Messages.h"
#include "PageEdit.h"
#include "PositionTreeModel.h"
#include "ProgramApplication.h"
#include "SearchWindows.h"
#include "TRegistry.h"
#include "TSystemInfo.h"
#include "TVAccess.h"
#include "ZRCustomBand.h"
#include "ZRPages.h"

namespace {

// Takes the page editor through opening, saving and closing documents on a freshly written demo
// root, mostly by mouse clicks. Hooks stand in for the dialogs: the search answers with Project,
// the document choice with dtAngebot, and messages add their text to Shown. Open makes an editor,
// clicks TButtonBearbeiten and waits for the layout pass, whose end is seen by TButtonLastPage
// being enabled. The editor frees itself on closing, so the tests hold it in a QPointer and use
// EditorGone to see it vanish. TearDown deletes the editor before the hooks and the controller.
class PageEditorSaveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QString root;
    ASSERT_NO_FATAL_FAILURE(WriteDemoRoot(FDir, &root));
    // Set before the controller is built, so that the store lies in the temporary root and each
    // test starts with its own lists of last documents.
    TRegistry::SetStoreFolders(root + QLatin1Char('/'), root + QLatin1Char('/'));
    FC = std::make_unique<TForm_Controll>();
    FormControll = FC.get();
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      // Only a message that offers Yes is a question and gets the test's Answer; a plain notice is
      // confirmed with OK.
      if (m.Buttons & mbYes) return Answer;
      return int(mrOk);
    });
    TSystemInfo::SetBeepHandler([] {});
    SetSearchFktHook([this](QWidget*, TSearchFktCall& call) {
      call.KommNr = Project;
      // An empty Project stands for a search the user cancelled.
      return !Project.isEmpty();
    });
    SetDocAuswahlHook([](QWidget*, TDocAuswahlCall& call) {
      call.DocType = dtAngebot;
      call.TeilRecNr = 0;
      call.Cancelled = false;
      return true;
    });
    TPageEditor::InstallSaveCommands();
  }
  void TearDown() override {
    // The editor goes first, while the hooks, the global FormControll and the tables are still
    // there. Deleting a null pointer is harmless when a test has already closed the window.
    delete Editor.data();
    // The command table is shared by all editors and outlives the test, so each slot is cleared
    // through its member pointer.
    for (auto slot : {&TPageEditor::Commands::Speichern, &TPageEditor::Commands::CloseDocument,
                      &TPageEditor::Commands::LastDoc, &TPageEditor::Commands::Explorer,
                      &TPageEditor::Commands::ExplorerWert})
      TPageEditor::Slots().*slot = nullptr;
    SetSearchFktHook({});
    SetDocAuswahlHook({});
    TSystemInfo::SetBeepHandler({});
    Messages::SetHook({});
    // FC owns the controller and FormControll only points to it, so the global is cleared before
    // the object is freed.
    FormControll = nullptr;
    FC.reset();
    // The tests change global values such as LetzteKommNr, which would otherwise carry over into
    // the next test.
    BTRVI::ResetToInitialValues();
  }

  void MakeEditor(bool wartung, bool fromPlanning) {
    // Lets one test make several editors in turn; whatever is left of the last one is freed first.
    delete Editor.data();
    Editor = new TPageEditor;
    // Closing then frees the window, which is what EditorGone waits for.
    Editor->setAttribute(Qt::WA_DeleteOnClose);
    // The planning flag and the maintenance mode are set before the window is shown and before a
    // document is opened.
    Editor->FromPlanning = fromPlanning;
    if (wartung) Editor->SetWartungMode(true);
    Editor->resize(1100, 760);
    Editor->show();
    Editor->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Editor));
  }
  void WaitForPass() {
    // Waits up to 400 times 25 ms, about ten seconds, while qWait keeps the event loop running so
    // that the pass can advance. When no pass is running it returns at once.
    for (int i = 0; i < 400 && !Editor->TButtonLastPage->isEnabled(); ++i) QTest::qWait(25);
    ASSERT_TRUE(Editor->TButtonLastPage->isEnabled());
  }
  void Open(const QString& project, bool wartung, bool fromPlanning = false) {
    ASSERT_NO_FATAL_FAILURE(MakeEditor(wartung, fromPlanning));
    // Must be set before the click, because the search hook reads it while the click is being
    // handled.
    Project = project;
    QTest::mouseClick(Editor->TButtonBearbeiten, Qt::LeftButton);
    ASSERT_TRUE(Editor->DocumentOpen()) << Shown.join(QStringLiteral(" | ")).toStdString();
    ASSERT_NO_FATAL_FAILURE(WaitForPass());
  }
  void Click(QToolButton* button) {
    // A click on a hidden or disabled button would have no effect and the test would fail later in
    // a misleading place, so it stops here with the button's name.
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // Waits until the editor's window has gone (closing frees it).
  bool EditorGone() {
    for (int i = 0; i < 100 && Editor; ++i) {
      // Deferred deletions are sent explicitly, as plain event processing outside a running event
      // loop does not deliver them.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      QTest::qWait(10);
    }
    return Editor.isNull();
  }
  QString StoredHeadField(const QString& project, const char* field) {
    TVAccess h;
    EXPECT_TRUE(FC->OpenTable(17, &h));
    h.ClearBuffer();
    h.SetIndexNumber(6);
    h.SetFieldValue(QStringLiteral("KEY"), ProjectKey(project));
    EXPECT_EQ(h.GetEqual(), 0);
    return h.FieldValue(QString::fromLatin1(field)).trimmed();
  }
  // Clicks an item of a shown menu where it is drawn.
  void ClickMenuItem(QMenu* menu, QAction* item) {
    // The menu opens in response to an earlier click, so it gets up to half a second; the item's
    // place is only meaningful once the menu is laid out.
    for (int i = 0; i < 50 && !menu->isVisible(); ++i) QTest::qWait(10);
    ASSERT_TRUE(menu->isVisible());
    QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
  }

  // Being declared first, the directory is destroyed last, after the controller that has files in
  // it.
  QTemporaryDir FDir;
  std::unique_ptr<TForm_Controll> FC;
  QPointer<TPageEditor> Editor;
  QStringList Shown;
  QString Project;
  int Answer = mrCancel;
};

TEST_F(PageEditorSaveTest, CommandsShowTheirHints) {
  ASSERT_NO_FATAL_FAILURE(MakeEditor(true, false));
  EXPECT_TRUE(Editor->TButtonLastDoc->isVisible());
  EXPECT_TRUE(Editor->TButtonLastDoc->isEnabled());
  EXPECT_EQ(Editor->TButtonLastDoc->statusTip(), QStringLiteral("Zuletzt verwendete Projekte anzeigen"));
  EXPECT_TRUE(Editor->TButtonBeenden->isVisible());
  EXPECT_EQ(Editor->TButtonBeenden->text(), QStringLiteral("Be&enden"));
  // The steps of Open are done by hand here, because the buttons of the empty editor had to be
  // checked before a document was chosen in the same window.
  Project = QStringLiteral("1100");
  QTest::mouseClick(Editor->TButtonBearbeiten, Qt::LeftButton);
  ASSERT_NO_FATAL_FAILURE(WaitForPass());
  EXPECT_EQ(Editor->TButtonSpeichern->text(), QStringLiteral("&Schließen"));
  EXPECT_TRUE(Editor->TButtonSpeichern->isEnabled());
  EXPECT_EQ(Editor->TButtonSpeichern->toolTip(),
            QStringLiteral("Linksklick = Dokument speichern; Rechtsklick = Speichern und Dokumentenliste für akt. "
                           "Projekt zeigen"));
  EXPECT_EQ(Editor->TButtonExplorer->toolTip(), QStringLiteral("Dokumentenexplorer anzeigen!"));
  EXPECT_TRUE(Editor->TButtonExplorer->isEnabled());
  EXPECT_EQ(Editor->TButtonExplorerWert->toolTip(), QStringLiteral("Zeigt zusätzlich Einzelpreis + Menge im Explorer an!"));
  EXPECT_EQ(Editor->TButtonExplorerWert->text(), QStringLiteral("+Wert"));
  // Values only while the tree is shown.
  EXPECT_FALSE(Editor->TButtonExplorerWert->isEnabled());
}

// One sequence whose steps build on each other: save, check the released head and the list, open
// again from the list, save with the right button.
TEST_F(PageEditorSaveTest, SavingReturnsToTheChoiceAndListsTheDocument) {
  ASSERT_NO_FATAL_FAILURE(Open(QStringLiteral("1100"), true, false));
  ASSERT_NO_FATAL_FAILURE(Click(Editor->TButtonSpeichern));
  EXPECT_FALSE(Editor->DocumentOpen());
  EXPECT_TRUE(Editor->TButtonBearbeiten->isVisible());
  EXPECT_FALSE(Editor->TButtonSpeichern->isVisible());
  EXPECT_TRUE(Editor->isVisible());
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(GetProjectKey(Editor), QStringLiteral("1100"));
  EXPECT_EQ(BTRVI::LetzteKommNr, QStringLiteral("1100"));
  // The head is released: another workstation can lock it now.
  TVAccess other;
  QByteArray id(16, '\0');
  id[12] = 'T';
  id[13] = 'W';
  id[14] = 7;
  // The handle gets a client id of its own, so that its read counts as another workstation's.
  other.SetClientId(id);
  ASSERT_TRUE(FC->OpenTable(17, &other));
  other.SetIndexNumber(6);
  other.SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1100")));
  EXPECT_EQ(other.GetEqual(200), 0);
  // Released again, because the document is opened a second time below.
  other.Unlock(0);
  other.Close();

  // Listed under the maintenance documents, newest last, "&" shown as itself.
  const QStringList stored = TLastDocuments(true).Load();
  EXPECT_EQ(TLastDocuments::KeyOfEntry(stored.last()), QStringLiteral("1100"));
  // The list for documents outside maintenance is untouched: four empty entries. A list has four
  // places and fills from the end, so the first document saved sits in LDN[3] while LDN[0] is
  // still empty.
  EXPECT_EQ(TLastDocuments(false).Load(), QStringList(4));
  ASSERT_NE(Editor->LDN[3], nullptr);
  // Object names count from one, the array from zero.
  EXPECT_EQ(Editor->LDN[3]->objectName(), QStringLiteral("LDN4"));
  EXPECT_EQ(Editor->LDN[3]->text(), TLastDocuments::MenuCaption(stored.last()));
  EXPECT_TRUE(Editor->LDN[0]->text().isEmpty());

  // An empty item opens nothing; the listed one opens its document.
  Editor->LDN[0]->trigger();
  EXPECT_FALSE(Editor->DocumentOpen());
  ASSERT_NO_FATAL_FAILURE(Click(Editor->TButtonLastDoc));
  ASSERT_NO_FATAL_FAILURE(ClickMenuItem(Editor->PopupLastDoc, Editor->LDN[3]));
  ASSERT_TRUE(Editor->DocumentOpen()) << Shown.join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(Editor->FKT_Erf->FieldValue(QStringLiteral("KEY")).trimmed(), QStringLiteral("1100"));
  ASSERT_NO_FATAL_FAILURE(WaitForPass());

  // The right button saves as well; the list stays as it was.
  QTest::mouseClick(Editor->TButtonSpeichern, Qt::RightButton);
  EXPECT_FALSE(Editor->DocumentOpen());
  // Saving the same document a second time must not add a second entry or move anything.
  EXPECT_EQ(TLastDocuments(true).Load(), stored);
}

// FromPlanning makes the difference to the previous test: after the save the window closes instead
// of returning to the choice.
TEST_F(PageEditorSaveTest, OpenedByAPlanningWindowTheEditorClosesAfterSaving) {
  ASSERT_NO_FATAL_FAILURE(MakeEditor(false, true));
  // The planning windows' entry points.
  SetWartungMode(Editor, true);
  EXPECT_TRUE(Editor->WartungMode());
  // Project is still empty, so the search hook would refuse; the document can only have been
  // opened by the key given here.
  OpenDocumentByKey(Editor, QStringLiteral("1100"));
  ASSERT_TRUE(Editor->DocumentOpen()) << Shown.join(QStringLiteral(" | ")).toStdString();
  ASSERT_NO_FATAL_FAILURE(WaitForPass());
  ASSERT_NO_FATAL_FAILURE(Click(Editor->TButtonSpeichern));
  EXPECT_TRUE(EditorGone());
  // The entry lands in the maintenance list because the mode was switched on before the document
  // was opened.
  EXPECT_EQ(TLastDocuments::KeyOfEntry(TLastDocuments(true).Load().last()), QStringLiteral("1100"));
}

// Tries the failing save by the button and by closing the window; both must give the same message
// and leave the document usable. Then the flag is put back and the same close succeeds.
TEST_F(PageEditorSaveTest, AHeadThatCannotBeStoredKeepsTheDocumentOpen) {
  ASSERT_NO_FATAL_FAILURE(Open(QStringLiteral("1001"), false));
  // A new head whose key is taken: the insert answers 5.
  const bool positionBefore = Editor->TButtonPosition->isEnabled();
  const bool pagingBefore = Editor->TButtonFirstPage->isEnabled();
  // The document is already stored, so treating it as new makes the save insert a key that exists.
  Editor->NewDocument = true;
  ASSERT_NO_FATAL_FAILURE(Click(Editor->TButtonSpeichern));
  const QString failed = QStringLiteral("Das neue Projekt konnte nicht gespeichert werden.\r\n\r\nStatus: 5");
  EXPECT_EQ(Shown, QStringList{failed});
  EXPECT_TRUE(Editor->DocumentOpen());
  EXPECT_TRUE(Editor->TButtonSpeichern->isVisible());
  EXPECT_FALSE(Editor->TButtonBearbeiten->isVisible());
  // The comparison of the button states must wait until no pass is running, as a pass disables
  // buttons.
  ASSERT_NO_FATAL_FAILURE(WaitForPass());
  EXPECT_EQ(Editor->TButtonPosition->isEnabled(), positionBefore);
  EXPECT_EQ(Editor->TButtonFirstPage->isEnabled(), pagingBefore);
  // Without this, two disabled states would count as equal and the comparison would prove nothing.
  EXPECT_TRUE(pagingBefore);
  ASSERT_NE(Editor->CurrentPage(), nullptr);
  // A save that failed must not enter the document in the list.
  EXPECT_TRUE(TLastDocuments(false).Load().last().isEmpty());

  // Closing the window tries again and keeps the window.
  Shown.clear();
  // close() returns false when the window refuses the close event.
  EXPECT_FALSE(Editor->close());
  EXPECT_EQ(Shown, QStringList{failed});
  ASSERT_FALSE(Editor.isNull());
  EXPECT_TRUE(Editor->isVisible());
  EXPECT_TRUE(Editor->DocumentOpen());

  // Stored as the head it is, the window closes.
  Editor->NewDocument = false;
  Shown.clear();
  Editor->close();
  EXPECT_TRUE(EditorGone());
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QStringLiteral(" | ")).toStdString();
  EXPECT_EQ(TLastDocuments::KeyOfEntry(TLastDocuments(false).Load().last()), QStringLiteral("1001"));
}

// Three ways through the query, each with the pass held open by disabling the last-page button by
// hand: asked and cancelled, asked and confirmed, and left waiting until the pass ends. The first
// close never asks; it is remembered, and only a second one brings the question.
TEST_F(PageEditorSaveTest, TheCloseQueryWaitsForThePagesOrAsks) {
  const QString question = QStringLiteral(
      "Für dieses Projekt wird momentan der Seitenneuaufbau\r\nvorbereitet. Möchten Sie trotzdem das Projekt "
      "schließen?\r\n\r\nAchtung: Es kann zu Datenverlust führen, wenn Sie den\r\nSeitenneuaufbau abbrechen. Führen "
      "Sie diese Funktion wirklich\r\nnur dann aus, wenn das Projekt hängt und Orvilan® nicht mehr reagiert.");
  ASSERT_NO_FATAL_FAILURE(Open(QStringLiteral("1001"), false));
  // A preparation that does not end: the first close waits, a second one asks.
  Editor->TButtonLastPage->setEnabled(false);
  EXPECT_FALSE(Editor->close());
  EXPECT_TRUE(Shown.isEmpty());
  Answer = mrCancel;
  EXPECT_FALSE(Editor->close());
  EXPECT_EQ(Shown, QStringList{question});
  ASSERT_FALSE(Editor.isNull());
  EXPECT_TRUE(Editor->DocumentOpen());
  EXPECT_TRUE(Editor->isVisible());
  // Cancelled: the end of the pass does not close it.
  Editor->TButtonLastPage->setEnabled(true);
  // The end of the pass is announced by hand. The window must survive it, because Cancel also
  // dropped the close that was waiting.
  emit Editor->LayoutProgressed();
  QTest::qWait(20);
  ASSERT_FALSE(Editor.isNull());

  // Yes closes at once (and saves).
  Editor->TButtonLastPage->setEnabled(false);
  Shown.clear();
  // The earlier Cancel reset the query, so this close waits again without asking, and the next one
  // asks exactly once.
  EXPECT_FALSE(Editor->close());
  Answer = mrYes;
  Editor->close();
  EXPECT_EQ(Shown, QStringList{question});
  EXPECT_TRUE(EditorGone());
  // The list entry shows that the document went through the save on this way out too.
  EXPECT_EQ(TLastDocuments::KeyOfEntry(TLastDocuments(false).Load().last()), QStringLiteral("1001"));

  // A waiting close goes on at the end of the pass, without a question.
  ASSERT_NO_FATAL_FAILURE(Open(QStringLiteral("1001"), false));
  Editor->TButtonLastPage->setEnabled(false);
  Shown.clear();
  EXPECT_FALSE(Editor->close());
  Editor->TButtonLastPage->setEnabled(true);
  emit Editor->LayoutProgressed();
  EXPECT_TRUE(EditorGone());
  // Answer is still mrYes from above, so a question would have been confirmed unnoticed; only the
  // empty list shows that none was asked.
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(PageEditorSaveTest, TheCloseQueryDoesNotAskInMaintenanceOrWithoutDocument) {
  ASSERT_NO_FATAL_FAILURE(Open(QStringLiteral("1100"), true));
  // The same held pass as in the previous test, but in maintenance the first close goes through at
  // once.
  Editor->TButtonLastPage->setEnabled(false);
  Editor->close();
  EXPECT_TRUE(EditorGone());
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QStringLiteral(" | ")).toStdString();

  // An editor in which no document was ever opened has nothing to wait for.
  ASSERT_NO_FATAL_FAILURE(MakeEditor(false, false));
  Editor->close();
  EXPECT_TRUE(EditorGone());
  EXPECT_TRUE(Shown.isEmpty());
}

// A head whose first element a front insert left stale: the tree starts at the chain's true
// first element, the pre-text.
TEST_F(PageEditorSaveTest, TheTreeStartsAtTheTrueFirstElement) {
  ASSERT_NO_FATAL_FAILURE(Open(QStringLiteral("1100"), true));
  // A reference to the editor's own head, so the change below reaches the buffer the tree is
  // loaded from.
  TVAccess& head = *Editor->FKT_Erf;
  const int32_t first = head.FieldValue(QStringLiteral("ERSTEPOS")).trimmed().toInt();
  TVAccess pos;
  ASSERT_TRUE(FormControll->OpenTable(20, &pos));
  pos.SetPosition(first);
  ASSERT_EQ(pos.GetDirect(), 0);
  const int32_t second = pos.FieldValue(QStringLiteral("NAECHST")).trimmed().toInt();
  // Without a second element there would be nothing to make the head stale with.
  ASSERT_NE(second, 0);
  // Set in the buffer only, as no Update follows; the stored head keeps the right value.
  head.SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(second));
  ASSERT_NO_FATAL_FAILURE(Click(Editor->TButtonExplorer));
  TPositionTreeModel* model = Editor->TreeModel();
  ASSERT_EQ(model->rowCount(), 4);
  EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("Vortext"));
  // Loading the tree also puts the head's field right: it holds the pre-text's position again, not
  // the second element's.
  EXPECT_EQ(head.FieldValue(QStringLiteral("ERSTEPOS")).trimmed().toInt(), first);
}

// The steps depend on each other: the element double-clicked stays the current one through the
// reload, and its id and band are used again for the values and the changed total.
TEST_F(PageEditorSaveTest, TheTreeShowsTheDocumentAndGoesToAnElement) {
  ASSERT_NO_FATAL_FAILURE(Open(QStringLiteral("1100"), true));
  Editor->resize(1100, 500);  // the opened tree is longer than its view
  QTreeView* tree = Editor->PosTreeList();
  EXPECT_FALSE(tree->isVisible());
  ASSERT_NO_FATAL_FAILURE(Click(Editor->TButtonExplorer));
  EXPECT_TRUE(tree->isVisible());
  EXPECT_TRUE(Editor->TButtonExplorerWert->isEnabled());
  EXPECT_TRUE(tree->isColumnHidden(TPositionTreeModel::colMenge));
  TPositionTreeModel* model = Editor->TreeModel();
  ASSERT_EQ(model->rowCount(), 4);  // pre-text, the two lots and the closing text
  EXPECT_EQ(model->index(0, 0).data().toString(), QStringLiteral("Vortext"));
  EXPECT_EQ(model->index(3, 0).data().toString(), QStringLiteral("Abschlußtext"));
  // Row 2 is the second lot, as row 0 is the pre-text. From here the path goes down to its second
  // title and that title's tenth position.
  const QModelIndex lot = model->index(2, 0);
  EXPECT_EQ(lot.data().toString(), QStringLiteral("02 Sanitär "));
  ASSERT_EQ(model->rowCount(lot), 2);
  const QModelIndex title = model->index(1, 0, lot);
  EXPECT_EQ(title.data().toString(), QStringLiteral("2 Abwasser "));
  ASSERT_EQ(model->rowCount(title), 10);
  const QModelIndex last = model->index(9, 0, title);
  EXPECT_EQ(last.data().toString(), QStringLiteral("10 Anfahrt Kundendienst "));
  EXPECT_EQ(last.data(TPositionTreeModel::ImageIndexRole).toInt(), 2);
  EXPECT_EQ(tree->header()->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Projektbaum"));

  // The popup opens the whole tree.
  const QRect first = tree->visualRect(model->index(0, 0));
  QTest::mouseClick(tree->viewport(), Qt::RightButton, Qt::NoModifier, first.center());
  ASSERT_NO_FATAL_FAILURE(ClickMenuItem(Editor->PopupTree, Editor->PopupTree->actions().at(0)));
  EXPECT_EQ(Editor->PopupTree->actions().at(0)->text(), QStringLiteral("Baumansicht öffnen"));
  EXPECT_EQ(Editor->PopupTree->actions().at(1)->text(), QStringLiteral("Baumansicht schließen"));
  EXPECT_TRUE(tree->isExpanded(title));
  // The offscreen platform leaves the closed popup the active window.
  Editor->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(Editor));

  // A double click shows the element's band on its page.
  tree->scrollTo(last);
  const QPoint at = tree->visualRect(last).center();
  // The single click makes the row the current one, which the reload check below relies on.
  QTest::mouseClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(tree->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  // The band need not be active as soon as the double click returns, so this waits up to two
  // seconds.
  for (int i = 0; i < 100 && !Editor->GetActiveBand(false); ++i) QTest::qWait(20);
  TZRCustomBand* band = Editor->GetActiveBand(false);
  ASSERT_NE(band, nullptr);
  // The tree's SelbstRole and the band's record position name the same record, which ties the row
  // to the band.
  EXPECT_EQ(band->RecordPosition(), last.data(TPositionTreeModel::SelbstRole).toInt());
  EXPECT_GT(Editor->CurrentPage()->PageNumber, 1);

  // A reload keeps the focused element and the scroll position.
  tree->scrollTo(model->index(5, 0, title), QAbstractItemView::PositionAtTop);
  // Elements are compared by id, which names the element whatever row it has after the reload.
  const int top = tree->indexAt(QPoint(1, 1)).data(TPositionTreeModel::IdRole).toInt();
  const int scrolled = tree->verticalScrollBar()->value();
  // At 0 an unchanged scroll position would prove nothing; the low window height set at the start
  // makes scrolling possible.
  ASSERT_GT(scrolled, 0);
  const int id = tree->currentIndex().data(TPositionTreeModel::IdRole).toInt();
  Editor->LoadPositionTree();
  EXPECT_EQ(tree->currentIndex().data(TPositionTreeModel::IdRole).toInt(), id);
  EXPECT_EQ(tree->indexAt(QPoint(1, 1)).data(TPositionTreeModel::IdRole).toInt(), top);
  EXPECT_EQ(tree->verticalScrollBar()->value(), scrolled);
  EXPECT_TRUE(tree->isExpanded(title));

  // Values: quantity and total beside the tree.
  ASSERT_NO_FATAL_FAILURE(Click(Editor->TButtonExplorerWert));
  EXPECT_EQ(Editor->TButtonExplorerWert->text(), QStringLiteral("-Wert"));
  EXPECT_FALSE(tree->isColumnHidden(TPositionTreeModel::colMenge));
  EXPECT_FALSE(tree->isColumnHidden(TPositionTreeModel::colGesamt));
  // The row is looked up again by its id, since the tree has been loaded anew.
  const QModelIndex lastRow = model->IndexOfId(id);
  EXPECT_EQ(lastRow.siblingAtColumn(TPositionTreeModel::colMenge).data().toString(), QStringLiteral("1,00"));
  EXPECT_EQ(lastRow.siblingAtColumn(TPositionTreeModel::colGesamt).data().toString(), QStringLiteral("39,00"));
  // Any pass started by the switch has to end before the next step.
  ASSERT_NO_FATAL_FAILURE(WaitForPass());

  // A position's total changed: the tree is read again.
  {
    TVAccess pos;
    ASSERT_TRUE(FC->OpenTable(20, &pos));
    pos.SetPosition(band->RecordPosition());
    ASSERT_EQ(pos.GetDirect(), 0);
    // Written straight to the table, past band and tree, so 41,00 can only appear once the tree
    // reads the record again.
    pos.SetFieldValue(QStringLiteral("GESAMT"), QStringLiteral("41"));
    ASSERT_EQ(pos.Update(), 0);
  }
  ASSERT_TRUE(band->OnGPreisChanged);
  // The handler is called by hand in place of an edit in the band; the check before it makes sure
  // one is attached.
  band->OnGPreisChanged(band);
  EXPECT_EQ(model->IndexOfId(id).siblingAtColumn(TPositionTreeModel::colGesamt).data().toString(), QStringLiteral("41,00"));

  ASSERT_NO_FATAL_FAILURE(Click(Editor->TButtonExplorerWert));
  EXPECT_EQ(Editor->TButtonExplorerWert->text(), QStringLiteral("+Wert"));
  EXPECT_TRUE(tree->isColumnHidden(TPositionTreeModel::colMenge));
  ASSERT_NO_FATAL_FAILURE(WaitForPass());

  // A down-payment invoice shows no tree.
  Editor->DocType = dtAbschlagsrechnung;
  Editor->LoadPositionTree();
  EXPECT_EQ(model->rowCount(), 0);
  // Put back so that the last steps work on the invoice as it was opened.
  Editor->DocType = dtRechnung;

  // Hidden again: no values button.
  ASSERT_NO_FATAL_FAILURE(Click(Editor->TButtonExplorer));
  EXPECT_FALSE(tree->isVisible());
  EXPECT_FALSE(Editor->TButtonExplorerWert->isEnabled());
}

TEST_F(PageEditorSaveTest, TheTreeFontFollowsItsWidth) {
  ASSERT_NO_FATAL_FAILURE(Open(QStringLiteral("1100"), true));
  ASSERT_NO_FATAL_FAILURE(Click(Editor->TButtonExplorer));
  QTreeView* tree = Editor->PosTreeList();
  for (int width : {200, 300, 500}) {
    tree->setFixedWidth(width);
    // Gives the resize time to reach the editor, which then picks the font.
    QTest::qWait(20);
    // The expectation is taken from the width the tree really has, so the test checks that widget
    // and model follow TreeFontForWidth, not particular point sizes.
    const TTreeFontChoice wanted = TreeFontForWidth(tree->width());
    EXPECT_EQ(tree->font().pointSize(), wanted.PointSize) << width;
    EXPECT_EQ(Editor->TreeModel()->TreeFont.pointSize(), wanted.PointSize) << width;
  }
}

TEST_F(PageEditorSaveTest, StrayExceptionsAreLoggedAndNotedNotShown) {
  QMainWindow main;
  // The first call creates the status bar, which must exist before the exception is noted in it.
  main.statusBar();
  main.show();
  ASSERT_NO_FATAL_FAILURE(MakeEditor(false, false));
  ASSERT_TRUE(TProgramApplication::HasStrayExceptionHandler());
  // Guarded catches the exception and answers false; without an exception it hands back the
  // function's own result, as the last line of the test shows.
  const bool handled = TProgramApplication::Guarded([]() -> bool { throw std::runtime_error("Testfehler 42"); });
  EXPECT_FALSE(handled);
  EXPECT_TRUE(Shown.isEmpty());
  EXPECT_EQ(main.statusBar()->currentMessage(), QStringLiteral("Ein Fehler wurde protokolliert: Testfehler 42"));
  QFile log(BTRVI::UserDataDir + QStringLiteral("_Orvilan.log"));
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(QStringLiteral("Testfehler 42")));
  // The handler does not depend on the editor.
  delete Editor.data();
  EXPECT_TRUE(TProgramApplication::HasStrayExceptionHandler());
  EXPECT_TRUE(TProgramApplication::Guarded([] { return true; }));
}

}  // namespace
