// The project explorer as a user works it: its tree, its tabs, saving, read-only mode, the
// customer change, the invoice address, the payment-terms grid and the positions tree.
#include "ZRDocExplorer.h"

#include "ProjectHeadCalls.h"
#include "SearchWindows.h"
#include "TShell.h"
#include "TVABoundControls.h"

#include "EditorFixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QFontMetrics>
#include <QTest>
#include <QToolButton>
#include <QTreeWidgetItemIterator>
#include <QTreeWidget>

namespace {

// Adds customers, extended addresses and payment terms to the editor fixture and steers the
// customer search. The tests change records through these handles or the fixture's Head, drive the
// window by mouse and keyboard, and check the outcome in the window's buffer and in the stored
// files separately.
class ZRDocExplorerTest : public TEditorFixture {
 protected:
  void SetUp() override {
    TEditorFixture::SetUp();
    Adr = OpenFile(3);
    Adl = OpenFile(92);
    Zbd = OpenFile(59);
    // Two customers that differ in the account number alone. The head starts with 10001, and the
    // search hook below finds 10002, so a change of customer shows in KONTO.
    for (const char* k : {"10001", "10002"}) {
      Adr->ClearBuffer();
      for (auto [f, v] : {std::pair{"KZ", "D"}, {"Konto", k}, {"Extension", "0"}, {"Key", "NEU"}, {"Anrede", "Neue Firma"},
                          {"Bezeichn", "Neu GmbH"}, {"Ort", "11111 Neustadt"}, {"PrGruppe", "4"}, {"Rec_Kopie", "3"}})
        ASSERT_TRUE(Adr->SetFieldValue(QString::fromLatin1(f), QString::fromLatin1(v)));
      ASSERT_EQ(Adr->Insert(), 0);
    }
    // Stands in for the search window and picks customer 10002 through the caller's own access.
    // The caller finds the record in that buffer, so the hook must leave it positioned there; a
    // failed read counts as a cancelled search.
    SetDebSearchHook([this](QWidget*, TDebSearchCall& call) {
      call.Access->ClearBuffer();
      call.Access->SetIndexNumber(0);
      call.Access->SetFieldValue("KZ", "D");
      call.Access->SetFieldValue("Konto", "10002");
      call.Access->SetFieldValue("Extension", "0");
      call.Cancelled = call.Access->GetEqual() != 0;
      return !call.Cancelled;
    });
    // The two surcharge flags are opposites, so swapped columns would be noticed. Both VAT rates
    // are non-zero, so that setting them to zero can be seen, and AUFEBENE 2 differs from the
    // default level 1.
    InsertHead({{"BWV1_Bez", "Umlage"}, {"BWV1_ProzJN", "True"}, {"BWV1_VomBrutto", "False"}, {"MWST", "19"}, {"MwSt7", "7"},
                {"BEZEICHN", "Alt GmbH"}, {"RecAnsch", "0"}, {"AUFEBENE", "2"}});
  }
  void TearDown() override {
    // The hook captures this fixture, so it has to go before the fixture does.
    SetDebSearchHook({});
    Adr.reset();
    Adl.reset();
    Zbd.reset();
    TEditorFixture::TearDown();
  }
  // Opens the window on the record Head stands on. A writable window shares Head with the test, so
  // its edits appear in Head's buffer too; a read-only one gets no head and has just the position
  // to read by. EXPECT is used because ASSERT cannot leave a function that returns a value.
  std::unique_ptr<TDocExplorer> Show(bool readOnly = false) {
    auto w = std::make_unique<TDocExplorer>(nullptr, readOnly ? nullptr : Head.get());
    // Mode and document type are set before LoadProject, so that loading already sees them.
    w->SetReadOnly(readOnly);
    w->DocType = dtRechnung;
    EXPECT_TRUE(w->LoadProject(Head->Position()));
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    QApplication::processEvents();
    return w;
  }
  // At the middle of a button; at the indicator of a radio button or check box (only the
  // indicator and its caption take clicks there).
  void Click(QWidget* w) {
    // A failed ASSERT leaves Click, not the calling test. The visibility check also means that a
    // test has to bring the right tab to the front first.
    ASSERT_TRUE(w);
    ASSERT_TRUE(w->isVisible());
    const bool indicator = qobject_cast<QRadioButton*>(w) || qobject_cast<QCheckBox*>(w);
    QTest::mouseClick(w, Qt::LeftButton, {}, indicator ? QPoint(8, w->height() / 2) : w->rect().center());
    QApplication::processEvents();
  }
  // Kind "P" with index FibuMandant is the address of a project and Konto is then the project
  // number. Kind "A" with index 0 is that of a customer and Konto is then the account.
  void InsertAddress(const char* konto, const char* kz, int index, const char* name1) {
    Adl->ClearBuffer();
    Adl->SetFieldValue("Konto", konto);
    Adl->SetFieldValue("KZ", kz);
    Adl->SetFieldValue("Index", QString::number(index));
    Adl->SetFieldValue("Name1", name1);
    ASSERT_EQ(Adl->Insert(), 0);
  }
  QString ProjectAddress() {
    auto a = OpenFile(92);
    a->ClearBuffer();
    a->SetIndexNumber(0);
    a->SetFieldValue("Konto", "1001");
    a->SetFieldValue("KZ", "P");
    a->SetFieldValue("Index", QString::number(BTRVI::FibuMandant));
    return a->GetEqual() == 0 ? a->FieldValue("Name1").trimmed() : QStringLiteral("<none>");
  }
  // The row gets its key and nothing else: the project and its number within the project.
  void InsertTerms(const char* project, int nr) {
    Zbd->ClearBuffer();
    Zbd->SetFieldValue("KommNr", project);
    Zbd->SetFieldValue("TRNummer", QString::number(nr));
    ASSERT_EQ(Zbd->Insert(), 0);
  }
  std::unique_ptr<TVAccess> Adr, Adl, Zbd;
};

// Checks the window as loaded from the head of SetUp, then changes one setting and follows it
// through the buffer into the stored head.
TEST_F(ZRDocExplorerTest, TreeTabsOptionsAndSaving) {
  auto w = Show();
  EXPECT_EQ(w->windowTitle(), "Projekt-Explorer");
  QStringList tabs;
  for (int i = 0; i < w->Pages->count(); ++i) tabs << w->Pages->tabText(i);
  EXPECT_EQ(tabs, (QStringList{"Adresse", "Vorgaben", "Kalkulation", "Baustelle", "Positionen"}));
  QStringList sub;
  for (int i = 0; i < w->DefaultPages->count(); ++i) sub << w->DefaultPages->tabText(i);
  EXPECT_EQ(sub, (QStringList{"Zu-/Abzugsart", "Skonto / Fälligkeit", "Wiedervorlage"}));
  ASSERT_EQ(w->ProjectTree->topLevelItemCount(), 1);
  QTreeWidgetItem* root = w->ProjectTree->topLevelItem(0);
  // The runs of blanks belong to the node text, so the columns line up and the comparison is
  // exact.
  EXPECT_EQ(root->text(0), "Projekt      1001 01.03.2024");
  EXPECT_EQ(root->child(0)->text(0), "Kommission   01.03.2024");  // no offer number
  EXPECT_TRUE(root->isExpanded());
  EXPECT_TRUE(w->SpeichernButton->isVisible());
  EXPECT_EQ(w->LevelLabel->text(), "Sie arbeiten in der 2. Kalkulationsebene.");
  EXPECT_EQ(w->InvoiceCaption->text(), "Abweichende Rechnungsanschrift:");
  EXPECT_EQ(w->InvoiceText->text(), "Es wurde keine abweichende Rechnungsanschrift angegeben.");
  // RecAnsch is 0, so there is no invoice address to take away.
  EXPECT_FALSE(w->KeineRechnung->isEnabled());

  // Surcharge row 1: "Prozent" reads "True" (state 0), "Zu-/Ab von" reads "False" (state 1).
  EXPECT_EQ(w->Surcharges->item(0, 0)->text(), "Umlage");
  // The boxes show the inverse of the stored value: column 3 is BWV1_ProzJN, stored "True" and
  // unchecked, and column 1 is BWV1_VomBrutto, stored "False" and checked.
  EXPECT_EQ(w->Surcharges->item(0, 3)->checkState(), Qt::Unchecked);
  EXPECT_EQ(w->Surcharges->item(0, 1)->checkState(), Qt::Checked);

  // "Netto" zeroes both VAT rates at once.
  w->Pages->setCurrentIndex(1);
  // Lets the newly shown tab become visible, which Click insists on.
  QApplication::processEvents();
  Click(w->Abrechnungsart[1]);
  EXPECT_EQ(w->Edit("MWST")->text().trimmed(), "0");
  // The reduced rate is checked in the head's buffer, the full one above in its edit field.
  EXPECT_EQ(w->HeadView().FieldValue("MwSt7").trimmed(), "0");
  Click(w->SpeichernButton);
  EXPECT_TRUE(w->Saved());
  EXPECT_FALSE(w->isVisible());
  // StoredHead looks past the window at the saved record, so these lines prove the write and not
  // just the edit.
  EXPECT_EQ(StoredHead("MWST"), "0");
  EXPECT_EQ(StoredHead("Netto_vor0104"), "1");
  // The flags come back as they were inserted, so the inversion in the check boxes is undone on
  // saving.
  EXPECT_EQ(StoredHead("BWV1_ProzJN"), "True");
  EXPECT_EQ(StoredHead("BWV1_VomBrutto"), "False");
}

TEST_F(ZRDocExplorerTest, TheProjectTreeShowsEveryNodeWhole) {
  // The invoice node (date and number) is wider than the tree's first width.
  Head->SetFieldValue(QStringLiteral("RECHNNR"), QStringLiteral("R-20260099"));
  // Written before Show, because the window builds its tree while loading.
  ASSERT_EQ(Head->Update(), 0);
  auto w = Show();
  QTreeWidget* tree = w->ProjectTree;
  // The tree's own font is measured, so the widths match what is drawn.
  const QFontMetrics metrics(tree->font());
  int checked = 0;
  // Visits the items at every depth. An item's left edge already contains its indentation, so left
  // edge plus text width is the space the node needs in the viewport.
  for (QTreeWidgetItemIterator it(tree); *it; ++it) {
    const QRect r = tree->visualItemRect(*it);
    EXPECT_LE(r.left() + metrics.horizontalAdvance((*it)->text(0)), tree->viewport()->width()) << (*it)->text(0).toStdString();
    ++checked;
  }
  // Without this the loop would also pass on a tree with hardly any nodes.
  EXPECT_GT(checked, 5);
  const QList<QTreeWidgetItem*> invoice = tree->findItems(QStringLiteral("R-20260099"), Qt::MatchContains | Qt::MatchRecursive);
  // Proves that the long invoice node was among those measured.
  EXPECT_FALSE(invoice.isEmpty());
  // Opened again with the width it kept, the window does not grow further.
  const int width = w->width();
  // The first window is closed and destroyed before the second opens, so two separate windows are
  // compared.
  w->close();
  w.reset();
  auto again = Show();
  EXPECT_EQ(again->width(), width);
}

TEST_F(ZRDocExplorerTest, BeendenDropsHeadEditsAndTheDateFillsTheBuildingStart) {
  auto w = Show();
  // With the old date selected, the typed text replaces it instead of being added to it.
  w->Edit("DATUM")->selectAll();
  QTest::keyClicks(w->Edit("DATUM"), "10.04.2024");
  // The building start follows the typed date by 14 days: 10.04. becomes 24.04. The view shows it
  // with a two-digit year.
  EXPECT_EQ(w->HeadView().FieldValue("BAUBEGIN").trimmed(), "24.04.24");
  Click(w->BeendenButton);
  // Window and test share Head, so leaving has to put its buffer back as well. The last check
  // shows that nothing reached the file either.
  EXPECT_EQ(Head->FieldValue("DATUM").trimmed(), "01.03.2024");
  EXPECT_EQ(Head->FieldValue("BAUBEGIN").trimmed(), "");
  EXPECT_EQ(StoredHead("BAUBEGIN"), "");
}

TEST_F(ZRDocExplorerTest, UnreadableHeadAndFailedRewrite) {
  {
    // Built by hand, because Show expects loading to succeed.
    TDocExplorer w(nullptr, Head.get());
    EXPECT_FALSE(w.LoadProject(987654));
    ASSERT_FALSE(Messages().empty());
    // Only the start is compared, so the test does not depend on the status number.
    EXPECT_TRUE(Messages().back().Text.startsWith("Projekt kann nicht gelesen werden (Status "));
  }
  // Keeps the load message out of the way, so the check of the last message below cannot be met by
  // the earlier one.
  ClearMessages();
  auto w = Show();
  // Another position block holds the record: the rewrite is refused and the window stays.
  auto holder = OpenFile(17);
  holder->SetPosition(Head->Position());
  // This read takes the lock that Unlock gives back at the end. It needs a second handle, since
  // the window works through Head itself and would not be refused its own record.
  ASSERT_EQ(holder->GetDirect(200), 0);
  Click(w->SpeichernButton);
  ASSERT_FALSE(Messages().empty());
  EXPECT_EQ(Messages().back().Text, "Die Projekteinstellungen konnten nicht gespeichert werden (Status 84).");
  EXPECT_TRUE(w->isVisible());
  // A refused save must not be reported to the caller as saved.
  EXPECT_FALSE(w->Saved());
  holder->Unlock();
}

TEST_F(ZRDocExplorerTest, PaymentTermsGrid) {
  auto w = Show();
  w->Pages->setCurrentIndex(1);
  w->DefaultPages->setCurrentIndex(1);
  QApplication::processEvents();
  EXPECT_EQ(w->Terms->rowCount(), 0);
  Click(w->TermsInsert);
  ASSERT_EQ(w->Terms->rowCount(), 1);
  // Numbering starts at 1, as 0 is kept for the project's own terms, which are inserted by hand
  // below.
  EXPECT_EQ(w->Terms->TRNummer(0), 1);  // a project without rows
  InsertTerms("1001", 0);
  InsertTerms("1001", 2);
  // If this row counted, the next number would be 8 instead of 3.
  InsertTerms("1002", 7);  // another project's rows do not count
  Click(w->TermsInsert);
  // The grid now shows 0, 1, 2 and the new 3. The two rows inserted behind its back appear too, so
  // inserting reads the rows again.
  ASSERT_EQ(w->Terms->rowCount(), 4);
  EXPECT_EQ(w->Terms->TRNummer(3), 3);
  // The project's own terms are drawn apart.
  EXPECT_EQ(w->Terms->data(w->Terms->index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor(0xFF, 0xEC, 0xEC));
  // Row 1 carries number 1 and gets no colour of its own.
  EXPECT_FALSE(w->Terms->data(w->Terms->index(1, 0), Qt::BackgroundRole).isValid());
  // An edit is written at once.
  ASSERT_TRUE(w->Terms->setData(w->Terms->index(1, 1), "2,5", Qt::EditRole));
  // A separate handle reads the file, so a value kept in the grid alone would not pass.
  auto z = OpenFile(59);
  z->ClearBuffer();
  z->SetFieldValue("KommNr", "1001");
  z->SetFieldValue("TRNummer", "1");
  ASSERT_EQ(z->GetEqual(), 0);
  EXPECT_EQ(z->FieldValue("SkontoProz").trimmed(), "2,5");

  // The navigator moves the current row and edits the current cell; cancel puts it back.
  for (QToolButton* b : {w->TermsFirst, w->TermsPrior, w->TermsNext, w->TermsLast, w->TermsEdit, w->TermsPost, w->TermsCancel})
    EXPECT_TRUE(b->isVisible() && b->isEnabled()) << b->toolTip().toStdString();
  Click(w->TermsLast);
  EXPECT_EQ(w->TermsGrid->currentIndex().row(), 3);
  Click(w->TermsFirst);
  EXPECT_EQ(w->TermsGrid->currentIndex().row(), 0);
  // From row 0 the moves go to 1, to 2 and back to 1.
  Click(w->TermsNext);
  Click(w->TermsNext);
  Click(w->TermsPrior);
  EXPECT_EQ(w->TermsGrid->currentIndex().row(), 1);
  w->TermsGrid->setCurrentIndex(w->Terms->index(1, 1));
  // Starts editing with the button, replaces the text and ends with the given button. The cell's
  // editor is found through indexWidget, which gives null again once editing is over; the last
  // check relies on that.
  const auto editAndEnd = [&](const char* typed, QToolButton* end) {
    Click(w->TermsEdit);
    auto* editor = qobject_cast<QLineEdit*>(w->TermsGrid->indexWidget(w->TermsGrid->currentIndex()));
    ASSERT_NE(editor, nullptr);
    editor->setText(QString::fromLatin1(typed));
    Click(end);
    EXPECT_EQ(w->TermsGrid->indexWidget(w->TermsGrid->currentIndex()), nullptr);
  };
  // An ASSERT inside the lambda leaves just the lambda, so the wrapper is needed to stop the test
  // as well.
  ASSERT_NO_FATAL_FAILURE(editAndEnd("4,5", w->TermsCancel));
  // The buffer of z still holds the key of row 1, so repeating GetEqual fetches the record as it
  // is now. Cancelling must leave 2,5 there.
  ASSERT_EQ(z->GetEqual(), 0);
  EXPECT_EQ(z->FieldValue("SkontoProz").trimmed(), "2,5");
  // The same path ended by the post button has to write the new value.
  ASSERT_NO_FATAL_FAILURE(editAndEnd("3,5", w->TermsPost));
  ASSERT_EQ(z->GetEqual(), 0);
  EXPECT_EQ(z->FieldValue("SkontoProz").trimmed(), "3,5");
}

TEST_F(ZRDocExplorerTest, ReadOnlyWritesNothing) {
  // Both addresses exist, so a customer change that did write would replace the first with the
  // second.
  InsertAddress("1001", "P", BTRVI::FibuMandant, "Alte Projektadresse");
  InsertAddress("10002", "A", 0, "Neue Adresse");
  auto w = Show(true);
  EXPECT_FALSE(w->SpeichernButton->isVisible());
  EXPECT_TRUE(w->BeendenButton->isVisible());
  EXPECT_FALSE(w->TermsEdit->isEnabled());
  // Moving through the rows stays possible; editing them does not.
  EXPECT_TRUE(w->TermsNext->isEnabled());
  EXPECT_FALSE(w->Terms->flags(w->Terms->index(0, 0)) & Qt::ItemIsEditable);
  // Calls the handler directly, so the refusal is tested in the handler and not merely at its
  // button.
  w->TermsInsertClick();
  EXPECT_EQ(w->Terms->rowCount(), 0);
  // The customer search fills the fields only.
  Answer({mrYes});
  Click(w->KundeSuchen);
  // The shown account changes while the stored head and the project address keep their old state.
  EXPECT_EQ(w->Edit("KONTO")->text().trimmed(), "10002");
  EXPECT_EQ(ProjectAddress(), "Alte Projektadresse");
  EXPECT_EQ(StoredHead("KONTO"), "10001");
}

TEST_F(ZRDocExplorerTest, CustomerChangeReplacesOrRemovesTheProjectAddress) {
  InsertAddress("1001", "P", BTRVI::FibuMandant, "Alte Projektadresse");
  InsertAddress("10002", "A", 0, "Neue Adresse");
  auto w = Show();
  EXPECT_TRUE(w->ExtendedAddressExists());
  // Cancelling the question changes nothing.
  Answer({mrCancel});
  Click(w->KundeSuchen);
  EXPECT_EQ(w->Edit("KONTO")->text().trimmed(), "10001");
  Answer({mrYes});
  // F2 reaches the same customer search as the button, this time with the question answered by
  // yes.
  QTest::keyClick(w.get(), Qt::Key_F2);
  QApplication::processEvents();
  EXPECT_EQ(w->Edit("KONTO")->text().trimmed(), "10002");
  EXPECT_EQ(w->Edit("BEZEICHN")->text().trimmed(), "Neu GmbH");
  // The values come from the customer inserted in SetUp: FESTGR1 from PrGruppe and KUNDENKEY from
  // Key.
  EXPECT_EQ(w->HeadView().FieldValue("FESTGR1").trimmed(), "4");
  EXPECT_EQ(w->HeadView().FieldValue("KUNDENKEY").trimmed(), "NEU");
  // The customer's address was copied into the project's record, whose key stays that of project
  // 1001.
  EXPECT_EQ(ProjectAddress(), "Neue Adresse");
  EXPECT_TRUE(w->ExtendedAddressExists());

  // A customer without an extended address leaves the project without one.
  auto a = OpenFile(92);
  a->ClearBuffer();
  a->SetFieldValue("Konto", "10002");
  a->SetFieldValue("KZ", "A");
  a->SetFieldValue("Index", "0");
  // Delete works on the record last read, so the address has to be fetched first.
  ASSERT_EQ(a->GetEqual(), 0);
  ASSERT_EQ(a->Delete(), 0);
  Answer({mrYes});
  Click(w->KundeSuchen);
  // Choosing 10002 once more finds no address to copy, and the one copied before must not stay
  // behind.
  EXPECT_EQ(ProjectAddress(), "<none>");
  EXPECT_FALSE(w->ExtendedAddressExists());
}

TEST_F(ZRDocExplorerTest, InvoiceAddressOfTheHead) {
  Head->SetFieldValue("RecAnsch", "3");
  // The number 3 matches no address record, which differs from 0 for none given: the text says not
  // found and the button can clear the number.
  ASSERT_EQ(Head->Update(), 0);
  auto w = Show();
  EXPECT_EQ(w->InvoiceText->text(), "Die abweichende Rechnungsanschrift wurde nicht gefunden.");
  EXPECT_TRUE(w->KeineRechnung->isEnabled());
  Click(w->KeineRechnung);
  // The button sets the number to 0 in the window's buffer, and text and button follow without a
  // save.
  EXPECT_EQ(w->HeadView().FieldValue("RecAnsch").trimmed(), "0");
  EXPECT_EQ(w->InvoiceText->text(), "Es wurde keine abweichende Rechnungsanschrift angegeben.");
  EXPECT_FALSE(w->KeineRechnung->isEnabled());
}

TEST_F(ZRDocExplorerTest, PositionsTreeKeepsATitleCurrentAcrossTheNextLot) {
  // Adds an element at the end of the chain. The kind picks the view, VOR takes the previous
  // element's position, and that element's NAECHST, or the head's ERSTEPOS for the first one, is
  // then pointed at the new record.
  auto append = [&](const char* kz, const char* lot, const char* title, const char* pos, const char* field, const char* text) {
    TVAccess& view = QString::fromLatin1(kz) == "L" ? *Lot : QString::fromLatin1(kz) == "T" ? *Title : *Pos;
    view.ClearBuffer();
    SetChainKey(view, "1001", lot, title, pos);
    view.SetFieldValue("KZ", kz);
    view.SetFieldValue("VOR", QString::number(FLast));
    view.SetFieldValue(field, text);
    ASSERT_EQ(view.Insert(), 0);
    // A record has a position once it is inserted, so the link to it has to be written in a second
    // step.
    const int32_t self = view.Position();
    if (FLast) {
      // The previous element is read through Pos whatever its kind, as just its NAECHST is
      // changed.
      Pos->SetPosition(FLast);
      ASSERT_EQ(Pos->GetDirect(), 0);
      Pos->SetFieldValue("NAECHST", QString::number(self));
      ASSERT_EQ(Pos->Update(), 0);
    } else {
      // The head is read afresh, so that the update changes nothing but ERSTEPOS.
      ReadHead();
      Head->SetFieldValue("ERSTEPOS", QString::number(self));
      ASSERT_EQ(Head->Update(), 0);
    }
    FLast = self;
  };
  append("L", "01", "", "", "L_BEZ1", "Los eins");
  append("T", "01", "1", "", "T_BEZ1", "Titel eins");
  append("P", "01", "1", "1", "POSBEZ1", "Rohr");
  append("L", "02", "", "", "L_BEZ1", "Los zwei");
  // Kept as the wrong chain start for the second half of the test.
  const int32_t secondLot = FLast;
  // Lies in lot 02 and names no title, which is the case that decides where the tree hangs it.
  append("P", "02", "", "2", "POSBEZ1", "Kessel");
  ReadHead();
  auto w = Show();
  EXPECT_EQ(w->PositionTree->topLevelItemCount(), 0);  // built when the tab is first shown
  w->Pages->setCurrentIndex(4);
  QApplication::processEvents();
  ASSERT_EQ(w->PositionTree->topLevelItemCount(), 1);
  QTreeWidgetItem* root = w->PositionTree->topLevelItem(0);
  EXPECT_EQ(root->text(0), "1001 Alt GmbH");
  ASSERT_EQ(root->childCount(), 2);
  EXPECT_EQ(root->child(0)->text(0), "01 Los eins");
  EXPECT_EQ(root->child(0)->child(0)->text(0), "1 Titel eins");
  // The text goes on after the backslash; number and name are all that is compared.
  EXPECT_TRUE(root->child(0)->child(0)->child(0)->text(0).startsWith("1 Rohr\\"));
  EXPECT_EQ(root->child(1)->text(0), "02 Los zwei");
  // The position of lot 02 hangs under the title of lot 01, so the second lot stays without
  // children.
  EXPECT_EQ(root->child(1)->childCount(), 0);
  ASSERT_EQ(root->child(0)->child(0)->childCount(), 2);
  QTreeWidgetItem* kessel = root->child(0)->child(0)->child(1);
  EXPECT_TRUE(kessel->text(0).startsWith("2 Kessel\\"));  // the title stays current across the next lot
  // A click on the position shows its text and status.
  w->PositionTree->scrollToItem(kessel);
  // The rectangle is in viewport coordinates, so the click goes to the viewport, after scrolling
  // has brought the item into it.
  const QRect r = w->PositionTree->visualItemRect(kessel);
  QTest::mouseClick(w->PositionTree->viewport(), Qt::LeftButton, {}, r.center());
  QApplication::processEvents();
  EXPECT_EQ(w->PositionText->text(), "Kessel");
  EXPECT_EQ(w->PositionStatus->text(), "Normalposition");

  // A head whose first element a front insert left stale: the tree starts at the true first.
  w->close();
  w.reset();
  ReadHead();
  // From the second lot VOR leads over the pipe and the title to lot 01, so the true first element
  // can still be reached.
  Head->SetFieldValue("ERSTEPOS", QString::number(secondLot));
  ASSERT_EQ(Head->Update(), 0);
  ReadHead();
  auto stale = Show();
  stale->Pages->setCurrentIndex(4);
  QApplication::processEvents();
  ASSERT_EQ(stale->PositionTree->topLevelItemCount(), 1);
  ASSERT_EQ(stale->PositionTree->topLevelItem(0)->childCount(), 2);
  EXPECT_EQ(stale->PositionTree->topLevelItem(0)->child(0)->text(0), "01 Los eins");
}

TEST_F(ZRDocExplorerTest, DoubleClickOpensALinkedDocument) {
  // Cuts the five characters "BASE/" off the data path, which makes the document folder a
  // neighbour of the data folder.
  const QString docDir = DataDir().chopped(QStringLiteral("BASE/").size()) + "DOC";
  ASSERT_TRUE(QDir().mkpath(docDir));
  QFile present(docDir + "/brief.doc");
  // An empty file is enough, as the document needs to exist and is not read here.
  ASSERT_TRUE(present.open(QIODevice::WriteOnly));
  present.close();
  auto doc = OpenFile(39);
  // Neither record carries a path. The name "Brief" leads to brief.doc, while "Fehlt" has no file.
  for (const char* name : {"Brief", "Fehlt"}) {
    doc->ClearBuffer();
    doc->SetFieldValue("KZ", "D");
    doc->SetFieldValue("Kommnr", "1001");
    doc->SetFieldValue("Textname", name);
    doc->SetFieldValue("Kategorie", "Brief");
    ASSERT_EQ(doc->Insert(), 0);
  }
  QStringList opened;
  // Notes the path instead of starting a program. The lambda refers to a local list, so the
  // launcher is taken out again at the end of the test.
  TShell::SetLauncher([&](const QUrl& u) {
    opened << u.toLocalFile();
    return true;
  });
  auto w = Show();
  // value(0) gives null when nothing is found, which the next line catches.
  QTreeWidgetItem* korrespondenz = w->ProjectTree->findItems("Korrespondenz", Qt::MatchExactly | Qt::MatchRecursive).value(0);
  ASSERT_TRUE(korrespondenz);
  ASSERT_EQ(korrespondenz->childCount(), 2);
  auto doubleClick = [&](QTreeWidgetItem* item) {
    w->ProjectTree->scrollToItem(item);
    const QRect r = w->ProjectTree->visualItemRect(item);
    // A double click as the window system delivers it: a click, then the second press.
    QTest::mouseClick(w->ProjectTree->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(w->ProjectTree->viewport(), Qt::LeftButton, {}, r.center());
    QApplication::processEvents();
  };
  EXPECT_TRUE(korrespondenz->child(0)->text(0).startsWith("Dokument: "));
  doubleClick(korrespondenz->child(0));
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(opened[0].endsWith("brief.doc"));
  // The marker in front of the text shows in the tree that the file is missing, before anyone
  // opens it.
  EXPECT_TRUE(korrespondenz->child(1)->text(0).startsWith("!!! Dokument: "));
  ClearMessages();
  doubleClick(korrespondenz->child(1));
  // Still one: the missing file is reported and not handed to the launcher.
  EXPECT_EQ(opened.size(), 1);
  ASSERT_FALSE(Messages().empty());
  // The path between the two checked ends depends on the test's data folder.
  EXPECT_TRUE(Messages().back().Text.startsWith("Datei \""));
  EXPECT_TRUE(Messages().back().Text.endsWith("\" existiert nicht!"));
  TShell::SetLauncher({});
}

TEST_F(ZRDocExplorerTest, AFailedProjectAddressInsertKeepsTheOldOne) {
  InsertAddress("1001", "P", BTRVI::FibuMandant, "Alte Projektadresse");
  InsertAddress("10002", "A", 0, "Neue Adresse");
  auto w = Show();
  // Another workstation holds the old project address.
  auto holder = OpenFile(92);
  holder->ClearBuffer();
  holder->SetIndexNumber(0);
  holder->SetFieldValue("Konto", "1001");
  holder->SetFieldValue("KZ", "P");
  holder->SetFieldValue("Index", QString::number(BTRVI::FibuMandant));
  // While this lock is held, the project address cannot be replaced by that of customer 10002.
  ASSERT_EQ(holder->GetEqual(200), 0);
  Answer({mrYes});
  Click(w->KundeSuchen);
  ASSERT_FALSE(Messages().empty());
  EXPECT_EQ(Messages().back().Text, "Erweiterte Projektadresse konnte nicht gespeichert werden.");
  holder->Unlock();
  // The failed replacement must not have removed the old record on the way.
  EXPECT_EQ(ProjectAddress(), "Alte Projektadresse");
  EXPECT_TRUE(w->ExtendedAddressExists());
}

TEST_F(ZRDocExplorerTest, TheCallHeaderShowsTheWindowOverTheEditorsHead) {
  TDocExplorerCall call;
  call.Head = Head.get();
  call.HeadPosition = Head->Position();
  call.DocType = dtAngebot;
  // ShowDocExplorer does not return until its modal window closes, so the steps inside are queued
  // beforehand and run in that window's event loop.
  QTimer::singleShot(0, [] {
    auto* w = qobject_cast<TDocExplorer*>(QApplication::activeModalWidget());
    ASSERT_TRUE(w);
    // With an offer the caption gets an addition that the invoice type used by Show does not have.
    EXPECT_EQ(w->InvoiceCaption->text(), "Abweichende Rechnungsanschrift (nur Rechnung/Gutschrift):");
    // Saving closes the window, which lets ShowDocExplorer return and report the result in the
    // call.
    w->SpeichernButton->click();
  });
  ShowDocExplorer(nullptr, call);
  EXPECT_TRUE(call.Saved);
}

}  // namespace
