// The contract billing window as a user works it: opened by its kind, the hint over the empty
// grid, a search of a period filling the banded grid with its counters and price sum, and a
// period without due contracts.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QGroupBox>
#include <QLabel>
#include <QMdiArea>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include "ContractBillingLogic.h"
#include "ContractBillingRun.h"
#include "DefaultCompanyFile.h"
#include "GetFirPara.h"
#include "VAccessCompanyStore.h"
#include "DeviceRoot.h"
#include "MaintenanceWindows.h"
#include "PageStore.h"
#include "Vertragsabrechnung.h"
#include "WindowOpener.h"
#include "ZRGrid.h"

// Drives the billing window through its own buttons over a small set of billing data and reads the
// result back from the widgets, the collected messages and the tables. SetUp stores one project
// with two contracts and puts the fixture's data module in place of the global one. A test then
// calls Open, after that Search, and only then creates projects or prints, because both need the
// rows a search has found. The window is reached through FWindow, which the helpers use as well,
// so Open has to come first.
class VertragsabrechnungTest : public TDeviceRoot {
 protected:
  void SetUp() override {
    TDeviceRoot::SetUp();
    // The global module is remembered before it is replaced, so that TearDown can put it back for
    // whatever runs next in the same process.
    FOldModule = btrv::DM_Btrieve;
    btrv::DM_Btrieve = &FModule;
    // The project has account 1 but sends its invoices to account 500. Keeping the two numbers
    // different lets the creation test tell which of them ends up in the new record.
    ASSERT_EQ(
        Insert(Projects(),
               {{"Konto", "1"}, {"BetreiberNr", "100"}, {"RechKonto", "500"}, {"RechName1", "Wohnbau Schäfer GmbH"}}),
        0);
    ASSERT_EQ(Insert(Sites(), {{"Konto", "1"}, {"StOrtNr", "1"}, {"Bez1", "Haus A"}}), 0);
    ASSERT_EQ(Insert(Devices(), {{"Konto", "1"}, {"StOrtNr", "1"}, {"AnlNr", "1"}, {"Bez1", "Gaskessel"}}), 0);
    // Both contracts belong to the same device and fall due on 15.03.2025, at 95,00 and 240,00. An
    // interval of 1 with kind 0 moves the due date on by one month.
    for (const auto& [nr, price] : {std::pair<const char*, const char*>{"1", "95,00"}, {"2", "240,00"}})
      ASSERT_EQ(Insert(Contracts(), {{"Konto", "1"},
                                     {"StOrtNr", "1"},
                                     {"AnlNr", "1"},
                                     {"VertragNr", nr},
                                     {"Bezeichn", "Wartung"},
                                     {"Status", "3"},
                                     {"Intervall", "1"},
                                     {"IntervallArt", "0"},
                                     {"Termin", "15.03.2025"},
                                     {"Preis", price}}),
                0);
    // Drops the table accesses used for the inserts before a window works on the same files.
    FAccess.clear();
  }
  void TearDown() override {
    // The window goes first, while the module it was given is still the global one and the
    // fixture's data still exists. A test that opened no window leaves a null pointer here, which
    // delete accepts.
    delete FWindow.data();
    btrv::DM_Btrieve = FOldModule;
    TDeviceRoot::TearDown();
  }
  // Waits until the window is exposed, because isVisible() is false for the children of a window
  // that has not been shown.
  TVertragsabrechnung* Open() {
    FWindow = new TVertragsabrechnung(nullptr, &FModule);
    FWindow->resize(1000, 600);
    FWindow->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(FWindow));
    return FWindow;
  }
  // Compares the full caption, including the mnemonic "&" and any dots, and takes the first match.
  // A missing caption records a failure and yields nullptr, so Search checks the pointer before it
  // uses it.
  QPushButton* Button(const QString& text) {
    for (QPushButton* b : FWindow->findChildren<QPushButton*>())
      if (b->text() == text) return b;
    ADD_FAILURE() << text.toStdString();
    return nullptr;
  }
  // The ASSERT macros only leave this method, not the calling test. Callers therefore wrap it in
  // ASSERT_NO_FATAL_FAILURE, otherwise they would go on with an empty grid.
  void Search(const QDate& from, const QDate& to) {
    FWindow->DateFrom->setDate(from);
    FWindow->DateTo->setDate(to);
    QPushButton* b = Button(QStringLiteral("Projekte ermitteln"));
    ASSERT_NE(b, nullptr);
    // A click on a disabled button does nothing, and the failure would only surface later as a
    // wrong row count.
    ASSERT_TRUE(b->isVisible() && b->isEnabled());
    // Callers look at the grid straight after this call without running the event loop, so the
    // search has to finish within the click.
    QTest::mouseClick(b, Qt::LeftButton);
  }
  btrv::TDM_Btrieve* FOldModule = nullptr;
  QPointer<TVertragsabrechnung> FWindow;
};

TEST_F(VertragsabrechnungTest, OpensByKindWithItsHintAndOnlyTheSearchEnabled) {
  QMdiArea area;
  TWindowOpener opener(&area);
  RegisterMaintenanceWindows(&opener);
  // Kind 26 is the number under which the registration makes the window available to the opener.
  ASSERT_TRUE(opener.IsAvailable(26));
  QWidget* w = opener.OpenChildWindow(26, QStringLiteral("Vertragsrechnung"));
  ASSERT_NE(w, nullptr);
  // The caption handed to the opener was "Vertragsrechnung". The window has to show its own title
  // instead.
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Vertragsabrechnung"));
  area.close();

  TVertragsabrechnung* v = Open();
  EXPECT_EQ(v->minimumSize(), QSize(600, 450));
  EXPECT_TRUE(v->HintPanel->isVisible());
  EXPECT_EQ(v->HintPanel->text(), QStringLiteral("<---- Bitte wählen Sie zunächst einen Abrechnungszeitraum aus."));
  EXPECT_EQ(v->DateFrom->date(), QDate::currentDate());
  EXPECT_EQ(v->DateTo->date(), QDate::currentDate());
  EXPECT_TRUE(v->CBWBeginEnde->isChecked());
  EXPECT_TRUE(v->CBTerminerhoehen->isChecked());
  EXPECT_FALSE(v->cbxPruefeProjekte->isChecked());
  EXPECT_TRUE(Button(QStringLiteral("Projekte ermitteln"))->isEnabled());
  // Creating projects needs rows from a search, so this button starts disabled while the search
  // button is already usable.
  EXPECT_FALSE(Button(QStringLiteral("Projekte erstellen"))->isEnabled());
  EXPECT_TRUE(Button(QStringLiteral("Be&enden"))->isVisible());
  EXPECT_TRUE(Button(QStringLiteral("Drucken..."))->isVisible());
}

TEST_F(VertragsabrechnungTest, ASearchFillsTheGridWithCountersAndPriceSum) {
  TVertragsabrechnung* v = Open();
  ASSERT_NO_FATAL_FAILURE(Search(QDate(2025, 3, 1), QDate(2025, 3, 31)));
  // Checked before the rows, since a search that finds nothing reports through a message, and its
  // text then appears in the failure output.
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join("|").toStdString();
  ASSERT_EQ(v->Grid->RowCount(), 2);
  EXPECT_FALSE(v->HintPanel->isVisible());
  EXPECT_TRUE(Button(QStringLiteral("Projekte erstellen"))->isEnabled());
  EXPECT_EQ(v->PositionsLabel->text(), QStringLiteral("2"));
  // Two positions make one invoice, because both contracts belong to the project with invoice
  // account 500.
  EXPECT_EQ(v->InvoicesLabel->text(), QStringLiteral("1"));
  // The column is looked up by field name, so the check does not depend on the column order. The
  // sum is 95,00 + 240,00 = 335,00, written with a decimal comma.
  EXPECT_EQ(v->Grid->FooterText(v->Grid->ColumnOf(QStringLiteral("Ver_Preis"))), QStringLiteral("335,00"));
  EXPECT_TRUE(v->Grid->Footer()->isVisible());
  QStringList bands;
  for (const TZRGrid::TBand& b : v->Grid->Bands()) bands << b.Caption;
  // Compares the order of the bands as well as their captions.
  EXPECT_EQ(bands, (QStringList{"Rechnungsempfänger", "Betreiber", "Anlage", "Vertrag", "Standort"}));
  // Once the search is over the progress bar must be gone and the options usable, or the user
  // could not start another one.
  EXPECT_FALSE(v->Progress->isVisible());
  EXPECT_TRUE(v->OptionsPanel->isEnabled());
}

TEST_F(VertragsabrechnungTest, APeriodWithoutDueContractsSaysSoAndKeepsTheHint) {
  TVertragsabrechnung* v = Open();
  // The contracts are due on 15.03.2025, before this period starts on 01.04.2025. A due date that
  // has already passed is not picked up by a later period.
  ASSERT_NO_FATAL_FAILURE(Search(QDate(2025, 4, 1), QDate(2025, 4, 30)));
  // Exactly one message is expected. The text comes from the logic class, so rewording it there
  // does not break this check.
  EXPECT_EQ(FMessages, QStringList{TContractBillingLogic::NoDataText()});
  EXPECT_EQ(v->Grid->RowCount(), 0);
  EXPECT_TRUE(v->HintPanel->isVisible());
  EXPECT_FALSE(Button(QStringLiteral("Projekte erstellen"))->isEnabled());
}

TEST_F(VertragsabrechnungTest, CreatingTheProjectsBillsTheListAndAsksForANewSearch) {
  {
    // The inner block ends this access to the company table before the window opens.
    TVAccess fir;
    ASSERT_TRUE(FC->OpenTable(0, &fir));
    fir.ClearBuffer();
    fir.SetFieldValue(QStringLiteral("FirNr"), QStringLiteral("1"));
    // Status 0 means the record was found. The default records are only inserted when company 1 is
    // missing, and it is then read again so that the update below has a current record to write
    // to.
    if (fir.GetEqual(0) != 0) {
      int status = 0;
      ASSERT_TRUE(servalo::dictionary::InsertDefaultCompanyRecords(fir, QDate(2025, 1, 2), &status)) << status;
      fir.ClearBuffer();
      fir.SetFieldValue(QStringLiteral("FirNr"), QStringLiteral("1"));
      ASSERT_EQ(fir.GetEqual(0), 0);
    }
    // The last used project number. The run has to continue with 25/0042.
    fir.SetFieldValue(QStringLiteral("ProjNr"), QStringLiteral("25/0041"));
    ASSERT_EQ(fir.Update(), 0);
  }
  // Built after the number has been stored, so that it works on the prepared company record.
  TGetFir_Para para(std::make_shared<TVAccessCompanyStore>(*FC));
  para.FormCreate();
  // The global points at a local object, so it must be set before the run starts and is set back
  // to null right after the click.
  GetFir_Para = &para;
  TVertragsabrechnung* v = Open();
  ASSERT_NO_FATAL_FAILURE(Search(QDate(2025, 3, 1), QDate(2025, 3, 31)));
  // The document date is the one the closing message has to quote.
  v->dtpDOCEditDate->setDate(QDate(2025, 3, 20));
  // Leaves only what the run itself reports for the comparison below.
  FMessages.clear();
  QPushButton* create = Button(QStringLiteral("Projekte erstellen"));
  ASSERT_TRUE(create->isVisible() && create->isEnabled());
  QTest::mouseClick(create, Qt::LeftButton);
  GetFir_Para = nullptr;
  // One invoice from two positions, the same counts the counters show after the search.
  EXPECT_EQ(FMessages, QStringList{TContractBillingRun::ClosingText(1, 2, QStringLiteral("20.03.2025"))});
  // The list stays with the new due dates; a new search is needed before the next run.
  ASSERT_EQ(v->Grid->RowCount(), 2);
  const int termin = v->Grid->ColumnOf(QStringLiteral("Ver_Termin"));
  // Rows are addressed by key and field. The first row was due on 15.03.2025, and its interval of
  // one month gives 15.04.2025.
  EXPECT_EQ(v->Grid->Value(v->Grid->KeyAt(0), v->Grid->Columns()[termin].Field), QStringLiteral("15.04.2025"));
  // The list still has two rows, so the row count alone must not enable the button. A second click
  // would bill the same list again.
  EXPECT_FALSE(create->isEnabled());
  EXPECT_TRUE(Button(QStringLiteral("Projekte ermitteln"))->isEnabled());
  EXPECT_FALSE(v->ResultPanel->isVisible());
  EXPECT_FALSE(v->Progress->isVisible());
  EXPECT_TRUE(v->Grid->isEnabled());
  EXPECT_TRUE(v->OptionsPanel->isEnabled());
  TVAccess head;
  ASSERT_TRUE(FC->OpenTable(17, &head));
  // Index 6 finds the record by its KEY field, and GetEqual() without an argument uses the index
  // set here.
  head.SetIndexNumber(6);
  head.SetFieldValue(QStringLiteral("KEY"), QStringLiteral("25/0042"));
  EXPECT_EQ(head.GetEqual(), 0);
  // The new record carries the invoice account 500 and not the project's own account 1.
  EXPECT_EQ(head.FieldValue(QStringLiteral("KONTO")).trimmed(), QStringLiteral("500"));
}

TEST_F(VertragsabrechnungTest, ThePrintTakesTheShownOrSelectedRowsWithTheirFooter) {
  TVertragsabrechnung* v = Open();
  QMenu* menu = Button(QStringLiteral("Drucken..."))->menu();
  ASSERT_NE(menu, nullptr);
  QStringList captions;
  for (QAction* a : menu->actions()) captions << a->text();
  EXPECT_EQ(captions, (QStringList{"Vorschau", "Drucken", "Seite einrichten", "Druckdesigner"}));
  // Nothing to print before a search.
  emit menu->aboutToShow();
  for (QAction* a : menu->actions()) EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();

  ASSERT_NO_FATAL_FAILURE(Search(QDate(2025, 3, 1), QDate(2025, 3, 31)));
  emit menu->aboutToShow();
  for (QAction* a : menu->actions()) EXPECT_TRUE(a->isEnabled()) << a->text().toStdString();
  QList<QStringList> pages;
  bool printed = false;
  // Takes the place of the real output. The texts are copied page by page, because the store is
  // only passed by reference, and each call replaces the pages of the one before.
  v->OnPrintPages = [&](const report::TPageStore& store, bool toPrinter) {
    printed = toPrinter;
    pages.clear();
    for (int p = 0; p < store.PageCount(); ++p) pages << store.Texts(p);
  };
  // Entry 0 is the preview, which must reach the hook with toPrinter false. Entry 1 prints, and
  // entry 3 opens the designer.
  menu->actions().at(0)->trigger();
  ASSERT_EQ(pages.size(), 1);
  EXPECT_FALSE(printed);
  // contains() on a string list compares whole entries, so "2" below must be a text of its own on
  // the page and is not satisfied by a date or price containing that digit.
  EXPECT_TRUE(pages[0].contains(QStringLiteral("Vertragsabrechnung")));
  EXPECT_TRUE(pages[0].contains(QStringLiteral("Wohnbau Schäfer GmbH")));
  EXPECT_TRUE(pages[0].contains(QStringLiteral("335,00")));  // the price sum
  EXPECT_TRUE(pages[0].contains(QStringLiteral("2")));       // the row count

  // "Nur Selektion drucken": the selected row alone, its sum and count.
  v->cbxDruckSelected->setChecked(true);
  // The second row is the contract at 240,00, so both the row and the sum read 240,00 and the
  // count is 1.
  v->Grid->SelectKeys({v->Grid->KeyAt(1)});
  menu->actions().at(1)->trigger();
  ASSERT_EQ(pages.size(), 1);
  EXPECT_TRUE(printed);
  EXPECT_TRUE(pages[0].contains(QStringLiteral("240,00")));
  EXPECT_FALSE(pages[0].contains(QStringLiteral("335,00")));
  // The row that is not selected must be missing altogether, not just left out of the sum.
  EXPECT_FALSE(pages[0].contains(QStringLiteral("95,00")));
  EXPECT_TRUE(pages[0].contains(QStringLiteral("1")));

  // The print designer's lines go into the print and are kept.
  v->OnDialog = [](QDialog* d) {
    const QList<QLineEdit*> edits = d->findChildren<QLineEdit*>();
    // The fields are addressed by their order in the dialog, so adding or moving one there has to
    // be followed here. Field 0 is the title.
    ASSERT_EQ(edits.size(), 4);
    edits[0]->setText(QStringLiteral("Abrechnung März"));
    edits[3]->setText(QStringLiteral("Büro Nord"));
    // Accepting is put off until the dialog's event loop runs, because this hook is called before
    // the dialog waits for input.
    QTimer::singleShot(0, d, &QDialog::accept);
  };
  menu->actions().at(3)->trigger();
  EXPECT_EQ(v->PrintSetup().Title, QStringLiteral("Abrechnung März"));
  menu->actions().at(0)->trigger();
  ASSERT_EQ(pages.size(), 1);
  EXPECT_TRUE(pages[0].contains(QStringLiteral("Abrechnung März")));
  EXPECT_TRUE(pages[0].contains(QStringLiteral("Büro Nord")));
}
