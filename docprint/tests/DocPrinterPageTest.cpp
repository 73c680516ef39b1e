// The page "Drucker": printer, paper and bins from the printer or the form's automatic
// printer record, copies, collation and the page range, on the fake printers.
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPrinter>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include "DocPrint.h"
#include "DocPrintFixture.h"
#include "DocPrintPrinter.h"
#include "GetFormularPrinter.h"
#include "TPaperTable.h"
#include "TPrinters.h"

namespace {

// Checks the printer page at three levels: TDocPrinterLogic alone, TDocPrinterPage with real
// controls, and the whole dialog up to the recorded job. Each test starts from a run on a stored
// invoice head and a set of fake printers. Opening the logic or the page chooses a printer, from
// the form's automatic record if one fits and otherwise the current one, and fills PrinterSetup of
// the run. Later changes to the controls are written to PrinterSetup at once, and printing works
// from it.
class DocPrinterPageTest : public TDocPrintFixture {
 public:
  void SetUp() override {
    // The base comes first, since it provides the fake printers and the tables used below.
    TDocPrintFixture::SetUp();
    TPrinterDescription odd;
    odd.Known = true;
    odd.DeviceName = QStringLiteral("Ungerade");
    odd.MakeAndModel = QStringLiteral("Fake Odd");
    odd.DeviceUri = QStringLiteral("lpd://odd/queue");
    // A4 (9), A5 (11) and a size the paper table lacks.
    odd.Media = {QStringLiteral("iso_a4_210x297mm"), QStringLiteral("iso_a5_148x210mm"),
                 QStringLiteral("custom_x_123x45mm")};
    odd.DefaultMedia = QStringLiteral("iso_a5_148x210mm");
    Printers->AddPrinter(odd);
    // The printer list has to be read again after AddPrinter before the new name can be found or
    // made current.
    TPrinters::RefreshPrinters();
    HeadPos = InsertHead({{"RECHNNR", QStringLiteral("R-1100")}});
    Run = std::make_unique<TDocPrintRun>(nullptr);
    Run->FormCreate();
    Run->PrepareDocument(HeadPos, QStringLiteral("Rechnung"), 1, 0);
    // Differs from 1, so that a test can tell the run's copies from a default.
    Run->Copies = 2;
  }
  void TearDown() override {
    // The run is released before the base fixture takes down what it was built on.
    Run.reset();
    TDocPrintFixture::TearDown();
  }
  // An automatic printer record for the form, as the company parameters window stores it.
  void StoreRecord(const QString& form, const QString& printer, int paper, int tray1, int tray2, int copies) {
    TGetFormularPrinter records;
    records.AddFormular(form, printer, TPrinters::IndexOf(printer), paper, tray1, tray2, copies);
    ASSERT_TRUE(records.Save());
    // A new object in place of the one the run already had, so that the next Open works from the
    // records just saved.
    Run->FormPrinters = std::make_unique<TGetFormularPrinter>();
  }

  int32_t HeadPos = 0;
  std::unique_ptr<TDocPrintRun> Run;
};

TEST_F(DocPrinterPageTest, PaperCodesWithoutAnEntryEndInAutomatic) {
  TPrinters::SetCurrentPrinter(QStringLiteral("Ungerade"));
  TDocPrinterLogic logic(*Run);
  logic.Open();
  EXPECT_TRUE(Run->PrinterKnown);
  EXPECT_EQ(logic.PaperNames, (QStringList{TPaperTable::DisplayName(9), TPaperTable::DisplayName(11),
                                           QStringLiteral("automatisch")}));
  // The default size A5 stands at index 1, yet the box shows "automatisch" at index 2, because one
  // of the printer's sizes has no entry in the paper table. The setup then gets paper code 0.
  EXPECT_EQ(logic.PaperBoxIndex, 2);
  EXPECT_EQ(Run->PrinterSetup.PaperIndex, 0);
  EXPECT_EQ(logic.Caption, QStringLiteral("Dokumente drucken (Drucker: Ungerade)"));
  EXPECT_EQ(logic.Type, QStringLiteral("Fake Odd"));
  EXPECT_EQ(logic.Location, QStringLiteral("lpd://odd/queue"));
  // Without bins both bins are none and both boxes stay empty.
  EXPECT_TRUE(logic.BinNames.isEmpty());
  EXPECT_EQ(Run->PrinterSetup.FirstBinIndex, -1);
  EXPECT_EQ(Run->PrinterSetup.OtherBinIndex, -1);
  EXPECT_TRUE(logic.WarningText.isEmpty());
  // -1 means that no automatic record is in use.
  EXPECT_EQ(Run->AutoPrinterIndex, -1);
  EXPECT_EQ(Run->PrinterSetup.Copies, 2);
}

TEST_F(DocPrinterPageTest, TheDriverDefaultsWithoutARecord) {
  TDocPrinterLogic logic(*Run);
  logic.Open();
  EXPECT_EQ(logic.PrinterNames[logic.PrinterIndex], QStringLiteral("Laser"));
  EXPECT_EQ(logic.BinNames, (QStringList{QStringLiteral("Automatisch"), QStringLiteral("Fach 1"),
                                         QStringLiteral("Manuelle Zufuhr")}));
  // The default source "auto" is bin code 7 in both boxes.
  EXPECT_EQ(logic.FirstBinBoxIndex, 0);
  EXPECT_EQ(logic.OtherBinBoxIndex, 0);
  // The boxes hold positions while the setup holds the driver's bin codes: position 0 stands for
  // code 7 here.
  EXPECT_EQ(Run->PrinterSetup.FirstBinIndex, 7);
  EXPECT_EQ(Run->PrinterSetup.OtherBinIndex, 7);
}

TEST_F(DocPrinterPageTest, AnAutomaticRecordChoosesPrinterPaperBinsAndCopiesUntilAnotherPrinter) {
  StoreRecord(QStringLiteral("Rechnung"), QStringLiteral("Laser"), 11, 4, 257, 3);
  // The current printer differs from the one in the record, so Laser can come only from the
  // record.
  TPrinters::SetCurrentPrinter(QStringLiteral("Etiketten"));
  TDocPrinterLogic logic(*Run);
  logic.Open();
  const int laser = TPrinters::IndexOf(QStringLiteral("Laser"));
  EXPECT_EQ(logic.PrinterIndex, laser);
  EXPECT_EQ(Run->PrinterSetup.PrinterIndex, laser);
  EXPECT_EQ(Run->AutoPrinterIndex, laser);
  EXPECT_EQ(Run->PrinterSetup.PaperIndex, 0);  // Laser has a size without entry: "automatisch"
  EXPECT_EQ(logic.BinNames[logic.FirstBinBoxIndex], QStringLiteral("Manuelle Zufuhr"));
  EXPECT_EQ(logic.BinNames[logic.OtherBinBoxIndex], QStringLiteral("Fach 1"));
  // Codes from the record, matched to box entries by code: 4 is shown as "Manuelle Zufuhr" and 257
  // as "Fach 1".
  EXPECT_EQ(Run->PrinterSetup.FirstBinIndex, 4);
  EXPECT_EQ(Run->PrinterSetup.OtherBinIndex, 257);
  // The record's 3 copies take precedence over the 2 set in the run.
  EXPECT_EQ(logic.CopiesSpin, 3);
  EXPECT_EQ(Run->PrinterSetup.Copies, 3);
  EXPECT_EQ(logic.WarningText, QStringLiteral(" ACHTUNG: automatische Druckersteuerung eingeschaltet!"));
  EXPECT_EQ(logic.WarningColour, 8421631);

  logic.PrintersBoxChange(TPrinters::IndexOf(QStringLiteral("Etiketten")));
  EXPECT_TRUE(logic.WarningText.isEmpty());
  EXPECT_EQ(logic.WarningColour, TDocPrinterLogic::kSilver);
  // Leaving the record's printer gives 1 copy, neither the record's 3 nor the run's 2. Choosing
  // Laser again below brings back all values of the record.
  EXPECT_EQ(Run->PrinterSetup.Copies, 1);
  EXPECT_EQ(Run->PrinterSetup.FirstBinIndex, -1);

  logic.PrintersBoxChange(laser);
  EXPECT_EQ(logic.WarningColour, 8421631);
  EXPECT_EQ(Run->PrinterSetup.FirstBinIndex, 4);
  EXPECT_EQ(Run->PrinterSetup.OtherBinIndex, 257);
  EXPECT_EQ(Run->PrinterSetup.Copies, 3);
}

TEST_F(DocPrinterPageTest, ARecordOfAnotherFormOrAnAbsentPrinterIsNotUsed) {
  StoreRecord(QStringLiteral("Lieferschein"), QStringLiteral("Etiketten"), 9, 0, 0, 4);
  TDocPrinterLogic logic(*Run);
  logic.Open();
  EXPECT_EQ(logic.PrinterNames[logic.PrinterIndex], QStringLiteral("Laser"));
  EXPECT_TRUE(logic.WarningText.isEmpty());
  // This time the form matches, but no printer of that name is installed; the current printer is
  // used and no warning is shown.
  StoreRecord(QStringLiteral("Rechnung"), QStringLiteral("Weg"), 9, 0, 0, 4);
  logic.Open();
  EXPECT_EQ(logic.PrinterNames[logic.PrinterIndex], QStringLiteral("Laser"));
  EXPECT_TRUE(logic.WarningText.isEmpty());
  EXPECT_EQ(Run->AutoPrinterIndex, -1);
}

TEST_F(DocPrinterPageTest, RangeAndCollation) {
  TDocPrinterLogic logic(*Run);
  logic.Open();
  EXPECT_EQ(Run->PrinterSetup.FirstPage, 1);
  EXPECT_EQ(Run->PrinterSetup.LastPage, 9999);
  // The spins count only after this click; before it the range covers everything, as 1 to 9999.
  logic.fromtoCheckedClick();
  logic.fromPageSpinChange(3);
  logic.toPageSpinChange(5);
  EXPECT_EQ(Run->PrinterSetup.FirstPage, 3);
  EXPECT_EQ(Run->PrinterSetup.LastPage, 5);
  logic.allPageCheckedClick();
  EXPECT_EQ(Run->PrinterSetup.FirstPage, 1);
  EXPECT_EQ(Run->PrinterSetup.LastPage, 9999);
  // The spins change nothing while "Alle" is on.
  logic.fromPageSpinChange(7);
  EXPECT_EQ(Run->PrinterSetup.FirstPage, 1);
  logic.SortBoxClick(false);
  EXPECT_FALSE(Run->PrinterSetup.Collate);
  logic.ExSpinEditChange(250);
  // Copies are limited to 100, so 250 is cut down.
  EXPECT_EQ(Run->PrinterSetup.Copies, 100);
}

TEST_F(DocPrinterPageTest, AnUnreadablePrinterShowsTheErrorPanelAndAsksTheSystemDialog) {
  // Known is not set, unlike for the printer added in SetUp, so the page cannot read any
  // properties and leaves the paper box empty.
  TPrinterDescription dead;
  dead.DeviceName = QStringLiteral("Kaputt");
  Printers->AddPrinter(dead);
  TPrinters::RefreshPrinters();
  TPrinters::SetCurrentPrinter(QStringLiteral("Kaputt"));
  TDocPrinterPage page(*Run);
  // Shown before the check, because a child widget counts as visible only while its parent is
  // shown.
  page.show();
  page.Open();
  EXPECT_FALSE(Run->PrinterKnown);
  EXPECT_TRUE(page.ErrorPanel()->isVisible());
  EXPECT_EQ(page.PaperBox()->count(), 0);
  int asked = 0;
  QString shownPrinter;
  int shownCopies = 0;
  // The hook is shared by all pages, so the original is kept and put back after the call. The
  // replacement returns false, as a cancelled dialog does, and notes what it was given.
  auto saved = TDocPrinterPage::SystemPrintDialog();
  TDocPrinterPage::SystemPrintDialog() = [&](QPrinter& printer, QWidget*) {
    ++asked;
    shownPrinter = printer.printerName();
    shownCopies = printer.copyCount();
    return false;
  };
  EXPECT_FALSE(page.AskSystemPrintDialog());
  TDocPrinterPage::SystemPrintDialog() = saved;
  EXPECT_EQ(asked, 1);
  // The run's 2 copies are already entered in the QPrinter that the dialog receives.
  EXPECT_EQ(shownCopies, 2);
}

// The page as a user sees it: display-only boxes, spins and "Sortierung" reach PrinterSetup.
TEST_F(DocPrinterPageTest, ThePageShowsAndTakesItsControls) {
  TDocPrinterPage page(*Run);
  page.resize(700, 400);
  page.show();
  page.Open();
  // The mouse clicks below need a window that is really on display.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
  EXPECT_EQ(page.PrinterBox()->currentText(), QStringLiteral("Laser"));
  EXPECT_FALSE(page.PrinterBox()->isEnabled());
  EXPECT_FALSE(page.PaperBox()->isEnabled());
  EXPECT_FALSE(page.FirstBinBox()->isEnabled());
  EXPECT_FALSE(page.OtherBinBox()->isEnabled());
  EXPECT_EQ(page.PaperBox()->currentText(), QStringLiteral("automatisch"));
  EXPECT_EQ(page.FirstBinBox()->currentText(), QStringLiteral("Automatisch"));
  EXPECT_FALSE(page.ErrorPanel()->isVisible());
  EXPECT_FALSE(page.FromSpin()->isEnabled());
  EXPECT_EQ(page.CopiesSpin()->value(), 2);

  // Clicks near the left edge, on the indicator: a radio button or check box stretched by the
  // layout does not react to clicks in the empty space beside its text.
  QTest::mouseClick(page.PagesButton(), Qt::LeftButton, {}, QPoint(8, page.PagesButton()->height() / 2));
  EXPECT_TRUE(page.FromSpin()->isEnabled());
  page.FromSpin()->setValue(3);
  page.ToSpin()->setValue(5);
  EXPECT_EQ(Run->PrinterSetup.FirstPage, 3);
  EXPECT_EQ(Run->PrinterSetup.LastPage, 5);
  page.CopiesSpin()->setValue(4);
  EXPECT_EQ(Run->PrinterSetup.Copies, 4);
  // Sets a known state first, so that the following click is certain to remove the tick.
  page.SortBox()->setChecked(true);
  QTest::mouseClick(page.SortBox(), Qt::LeftButton, {}, QPoint(8, page.SortBox()->height() / 2));
  EXPECT_FALSE(Run->PrinterSetup.Collate);
  QTest::mouseClick(page.AllButton(), Qt::LeftButton, {}, QPoint(8, page.AllButton()->height() / 2));
  EXPECT_FALSE(page.FromSpin()->isEnabled());
  EXPECT_EQ(Run->PrinterSetup.LastPage, 9999);
}

}  // namespace

namespace {

// The dialog prints on what its page "Drucker" shows.
TEST_F(DocPrinterPageTest, TheDialogPrintsTheRangeAndCollationOfThePage) {
  // The defaults have to be filled before the dialog is created, as the test does not pass it any
  // handlers itself. They are global and are emptied again at the end.
  DefaultDocPrintHandlers() = Recorder.Handlers();
  TDocPrint dialog;
  dialog.PrepareDocument(HeadPos, QStringLiteral("Rechnung"), 0, 0);
  dialog.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
  dialog.Pages()->setCurrentIndex(1);
  TDocPrinterPage* page = dialog.PrinterPage();
  ASSERT_TRUE(page->isVisible());
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Dokumente drucken (Drucker: Laser)"));
  EXPECT_EQ(page->PrinterBox()->currentText(), QStringLiteral("Laser"));
  EXPECT_FALSE(page->PaperBox()->currentText().isEmpty());
  QTest::mouseClick(page->PagesButton(), Qt::LeftButton, {}, QPoint(8, page->PagesButton()->height() / 2));
  page->FromSpin()->setValue(3);
  page->ToSpin()->setValue(5);
  if (page->SortBox()->isChecked())
    QTest::mouseClick(page->SortBox(), Qt::LeftButton, {}, QPoint(8, page->SortBox()->height() / 2));
  QTest::mouseClick(dialog.PrintButton(), Qt::LeftButton, {}, dialog.PrintButton()->rect().center());
  // The function runs only on failure and then lists the messages shown, which usually tell why no
  // job was made.
  ASSERT_EQ(Printers->Jobs.size(), 1) << [&] {
    QStringList t;
    for (const auto& m : Shown) t << m.Text;
    return t.join(QLatin1Char('|')).toStdString();
  }();
  EXPECT_EQ(Printers->Jobs[0].PageRanges, QStringLiteral("3-5"));
  EXPECT_FALSE(Printers->Jobs[0].Collate);
  // The same dialog prints again: "Alle" must replace the earlier 3-5 with the full range, and the
  // second click on the check box restores collation.
  QTest::mouseClick(page->AllButton(), Qt::LeftButton, {}, QPoint(8, page->AllButton()->height() / 2));
  QTest::mouseClick(page->SortBox(), Qt::LeftButton, {}, QPoint(8, page->SortBox()->height() / 2));
  QTest::mouseClick(dialog.PrintButton(), Qt::LeftButton, {}, dialog.PrintButton()->rect().center());
  ASSERT_EQ(Printers->Jobs.size(), 2);
  EXPECT_EQ(Printers->Jobs[1].PageRanges, QStringLiteral("1-9999"));
  EXPECT_TRUE(Printers->Jobs[1].Collate);
  dialog.reject();
  DefaultDocPrintHandlers() = TDocPrintHandlers();
}

}  // namespace
