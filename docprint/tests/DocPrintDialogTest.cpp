// The dialog "Dokumente drucken" as the page editor opens it through its seam, on the invoice
// R-1100 of project 1100, with every slot fed by a recorder.
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include "DocPrint.h"
#include "DocPrintCall.h"
#include "DocPrintFixture.h"
#include "IniFile.h"
#include "PaymentTermTexts.h"
#include <QPlainTextEdit>
#include "PdfPrinterSetup.h"
#include "TPdfPrinter.h"
#include "ZRGetReport.h"

namespace {

// Each test opens the dialog through ShowDocPrint, works it with clicks from inside its modal loop
// and checks what is left afterwards: printer jobs, preview counts, ini files, shown messages and
// the returned call. SetUp hooks the dialog in and lays a second printer backend over the one from
// the base fixture; TearDown takes the hooks out before the base clears the rest.
class DocPrintDialogTest : public TDocPrintFixture {
 public:
  void SetUp() override {
    TDocPrintFixture::SetUp();
    // The export name is the pattern behind job titles and PDF names: with document type Rechnung,
    // project 1100 and number R-1100 it gives "Rechnung_1100_R-1100".
    WriteKzAdd(QStringLiteral("%PrjArt_%PrjNr_%Nummer"));
    HeadPos = InsertHead({{"RECHNNR", QStringLiteral("R-1100")}, {"REC_KOPIE", QStringLiteral("1")}});
    // The handlers point into Recorder, a member of this fixture, so TearDown has to replace them
    // before the fixture goes.
    DefaultDocPrintHandlers() = Recorder.Handlers();
    RegisterDocPrint();
    // The system's printers with the program's PDF printer beside them.
    auto system = std::make_unique<TFakePrinterBackend>();
    system->AddStandardPrinters();
    system->SetDefault(QStringLiteral("Laser"));
    // The raw pointer is taken before the move below, which leaves `system` empty. It replaces the
    // base fixture's pointer, so Printers->Jobs shows what reaches the system behind the PDF
    // printer.
    Printers = system.get();
    TPrinters::SetBackend(std::make_unique<TPdfPrinter>(std::move(system)));
    RegisterPdfPrinter();
    // Stands in for the preview window: it generates the pages itself and keeps the page count and
    // the two permissions for the test to check. The base TearDown removes the factory, which
    // captures `this`.
    report::TQuickRep::SetPreviewFactory([this](report::TQuickRep*, report::TQRPrinter* printer, const report::TPreviewOptions& o) {
      printer->GeneratePages();
      Previews << printer->PageCount();
      PreviewPrintAllowed = o.PrintAllowed;
      PreviewExportAllowed = o.ExportAllowed;
    });
  }
  void TearDown() override {
    SetDocPrintHook(nullptr);
    DefaultDocPrintHandlers() = TDocPrintHandlers();
    TPdfPrinter::SetEnvironment({});
    TDocPrintFixture::TearDown();
  }

  // Opens the dialog through the seam and runs `act` on it once it is on screen.
  TDocPrintCall Open(int startPage, const std::function<void(TDocPrint&)>& act) {
    TDocPrintCall call;
    call.HeadPosition = HeadPos;
    call.DocType = QStringLiteral("Rechnung");
    call.StartPage = startPage;
    call.Copies = 2;
    call.ProjectKey = QStringLiteral("1100");
    call.HeadInvoiceNo = QStringLiteral("R-1100");
    bool acted = false;
    // ShowDocPrint blocks until the dialog closes, so the work is queued first and runs in the
    // dialog's own event loop. `acted` shows afterwards that the dialog was really found.
    QTimer::singleShot(0, [&] {
      auto* dialog = qobject_cast<TDocPrint*>(QApplication::activeModalWidget());
      if (!dialog) {
        // If the active modal widget is not the dialog, for example because a different window is
        // in front, a visible one is looked for among the top-level widgets.
        for (QWidget* w : QApplication::topLevelWidgets())
          if (auto* d = qobject_cast<TDocPrint*>(w); d && d->isVisible()) dialog = d;
      }
      if (!dialog) return;
      acted = true;
      act(*dialog);
      // Closes the dialog so that ShowDocPrint can return, also when a failed ASSERT ended `act`
      // early, since that leaves only the inner function. A dialog that `act` has already closed
      // is left alone.
      if (dialog->isVisible()) dialog->reject();
    });
    EXPECT_TRUE(ShowDocPrint(nullptr, call));
    EXPECT_TRUE(acted);
    return call;
  }
  // A mouse click on a hidden or disabled button would do nothing, so both states are asserted
  // first. A failed ASSERT returns from Click only; the calling test carries on.
  void Click(QPushButton* button) {
    ASSERT_TRUE(button->isVisible());
    ASSERT_TRUE(button->isEnabled()) << button->text().toStdString();
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
  }

  // Record position of the invoice head stored in SetUp; Open hands it to the dialog.
  int32_t HeadPos = 0;
  // One page count for each preview, in the order they were opened.
  QList<int> Previews;
  // Both permissions start as true, so a test that expects false passes only if a preview has
  // really set them.
  bool PreviewPrintAllowed = true;
  bool PreviewExportAllowed = true;
};

TEST_F(DocPrintDialogTest, OpensOnThePageAskedForWithTheInvoiceForm) {
  Open(1, [](TDocPrint& d) {
    // The caption names the printer the run goes to.
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Dokumente drucken (Drucker: Laser)"));
    EXPECT_EQ(d.Pages()->tabText(d.Pages()->currentIndex()), QStringLiteral("Drucker"));
  });
  Open(0, [](TDocPrint& d) {
    EXPECT_EQ(d.Pages()->tabText(d.Pages()->currentIndex()), QStringLiteral("Formular"));
    QListWidget* list = d.Finder()->FileList();
    ASSERT_NE(list->currentItem(), nullptr);
    EXPECT_EQ(list->currentItem()->text(), QStringLiteral("Rechnung.FDC"));
    EXPECT_EQ(d.NumberEdit()->text(), QStringLiteral("R-1100"));
    // Invoices: booking boxes, no deductions; buttons in place.
    EXPECT_TRUE(d.Box(QStringLiteral("Verbuch"))->isVisible());
    EXPECT_FALSE(d.Box(QStringLiteral("Abzuege"))->isVisible());
    EXPECT_LT(d.PrintButton()->x(), d.PreviewButton()->x());
    EXPECT_LT(d.PreviewButton()->x(), d.EscButton()->x());
    EXPECT_EQ(d.CopiesSpin()->value(), 2);
  });
}

TEST_F(DocPrintDialogTest, DoubleClickOnTheOptionsPanelSavesTheSet) {
  Open(0, [](TDocPrint& d) {
    QCheckBox* box = d.Box(QStringLiteral("ArtikelNr"));
    // A check box reacts only on its indicator and text. Eight pixels from the left edge hits it
    // however wide the layout makes the box.
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
    EXPECT_TRUE(box->isChecked());
    QTest::mouseDClick(d.OptionsPanel(), Qt::LeftButton, {}, d.OptionsPanel()->rect().center());
  });
  const TIniFile ini(BTRVI::UserDataDir + QStringLiteral("_KZDruck.ini"));
  // The section joins user name and document type, here Meier and Rechnung. The defaults false and
  // 0 differ from the expected values, so a missing entry fails the test; the 2 copies come from
  // the call made in Open.
  EXPECT_TRUE(ini.ReadBool(QStringLiteral("Meier\\Rechnung"), QStringLiteral("ArtikelNr"), false));
  EXPECT_EQ(ini.ReadInteger(QStringLiteral("Meier\\Rechnung"), QStringLiteral("Kopien"), 0), 2);
}

TEST_F(DocPrintDialogTest, PreviewAndPrintRunTheReportWithTheSlots) {
  Open(0, [this](TDocPrint& d) {
    Click(d.PreviewButton());
    ASSERT_EQ(Previews.size(), 1);
    EXPECT_GT(Previews.front(), 0);
    EXPECT_FALSE(PreviewPrintAllowed);
    EXPECT_FALSE(PreviewExportAllowed);  // only "__CSV" and "__EXL" forms export
    EXPECT_GT(Recorder.Count(QStringLiteral("HandleBandPrint")), 0);
    // The preview run must hand the buttons back, otherwise the print that follows could not be
    // clicked.
    EXPECT_TRUE(d.PrintButton()->isEnabled());
    Click(d.PrintButton());
    ASSERT_EQ(Printers->Jobs.size(), 1);
    EXPECT_EQ(Printers->Jobs.front().Printer, QStringLiteral("Laser"));
    EXPECT_EQ(Printers->Jobs.front().Title, QStringLiteral("Rechnung_1100_R-1100"));
    // On "PDF-Datei" the print is a file named by its title.
    QComboBox* printer = d.findChild<QComboBox*>(QStringLiteral("PrinterList"));
    ASSERT_NE(printer, nullptr);
    // findText gives -1 when the entry is missing, so the index is checked before it is set.
    const int pdf = printer->findText(QStringLiteral("PDF-Datei"));
    ASSERT_GE(pdf, 0);
    printer->setCurrentIndex(pdf);
    Click(d.PrintButton());
    const QString file = BTRVI::UserDataDir + QStringLiteral("PDF/Rechnung_1100_R-1100.pdf");
    EXPECT_TRUE(QFileInfo::exists(file));
    // The one job is still the earlier print on "Laser".
    EXPECT_EQ(Printers->Jobs.size(), 1);  // no job for the system
    EXPECT_TRUE(WasShown(QStringLiteral("Das Dokument wurde gespeichert:\r") + file));
    EXPECT_TRUE(d.EscButton()->isEnabled());
    EXPECT_TRUE(d.Pages()->isEnabled());
  });
}

TEST_F(DocPrintDialogTest, TheEngineRunWithEverythingOff) {
  // While the report runs, neither button, "Be&enden" nor the pages can be used.
  std::vector<bool> seen;
  Recorder.Rounds = 1;
  Open(0, [&](TDocPrint& d) {
    // Replaces the slot in this dialog's run only, after it was opened; the default handlers stay
    // as they are. The states have to be read here, because they are on again once Click returns.
    d.Run().Handlers.HandleBandPrint = [&](TDocPrintRun&, report::TQuickRep*, bool& more) {
      seen = {d.PrintButton()->isEnabled(), d.PreviewButton()->isEnabled(), d.EscButton()->isEnabled(),
              d.Pages()->isEnabled()};
      // Ends the details at once, so the report finishes without data rows.
      more = false;
    };
    Click(d.PreviewButton());
  });
  // `seen` starts empty, so the comparison also fails if the slot was never called.
  EXPECT_EQ(seen, (std::vector<bool>{false, false, false, false}));
}

TEST_F(DocPrintDialogTest, EndingLeavesNothingBooked) {
  // Open returns the call as the dialog left it, which is how the booking result gets out.
  const TDocPrintCall call = Open(0, [this](TDocPrint& d) { Click(d.EscButton()); });
  EXPECT_FALSE(call.Booked);
  EXPECT_TRUE(Printers->Jobs.isEmpty());
}

TEST_F(DocPrintDialogTest, AnUnreadableHeadLeavesOnlyEnding) {
  // Moves the position far past the single stored head, so the dialog's read of it fails.
  HeadPos += 100000;
  Open(0, [this](TDocPrint& d) {
    EXPECT_FALSE(d.PrintButton()->isEnabled());
    EXPECT_FALSE(d.PreviewButton()->isEnabled());
    EXPECT_TRUE(d.EscButton()->isEnabled());
    QStringList texts;
    for (const TMessageRecord& m : Shown) texts << m.Text;
    // filter matches part of a text, so the status number after the bracket may be any value, but
    // the message must come exactly once.
    EXPECT_EQ(texts.filter(QStringLiteral("Der Dokumentkopf konnte nicht gelesen werden (Status ")).size(), 1)
        << texts.join(QLatin1Char('|')).toStdString();
  });
}

TEST_F(DocPrintDialogTest, ThePlacementIsKeptUnderDocPrint) {
  Open(0, [](TDocPrint& d) { d.EscButton()->click(); });
  const TIniFile ini(BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini"));
  EXPECT_TRUE(ini.SectionExists(QStringLiteral("DocPrint")));
}

// The payment-term lines and their selection come from the editor and go back to it after a run.
TEST_F(DocPrintDialogTest, ThePaymentTermTextsGoBackToTheEditor) {
  // Built by hand instead of through Open, because the texts and the selection must be set before
  // the dialog opens.
  TDocPrintCall call;
  call.HeadPosition = HeadPos;
  call.DocType = QStringLiteral("Rechnung");
  call.SkontoTexts = {QStringLiteral("netto"), QStringLiteral("2 % Skonto"), QStringLiteral("3 % Skonto")};
  // The selection is a 16-bit mask read from the top: bit 15 is the first line, bit 14 the second,
  // bit 13 the third. 8192 is bit 13, so "3 % Skonto" is selected.
  call.SkontoSelection = 8192;
  bool acted = false;
  QTimer::singleShot(0, [&] {
    auto* dialog = qobject_cast<TDocPrint*>(QApplication::activeModalWidget());
    if (!dialog) return;
    acted = true;
    QListWidget* list = dialog->SkontoPanel()->List();
    ASSERT_EQ(list->count(), 3);
    EXPECT_EQ(list->selectedItems().size(), 1);
    EXPECT_TRUE(list->item(2)->isSelected());
    // Clicking the first line adds it to the selection and makes it the one the memo edits next;
    // the third line stays selected.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(0)).center());
    dialog->SkontoPanel()->SkontotexteaendernClick();
    dialog->SkontoPanel()->Memo()->setPlainText(QStringLiteral("sofort netto"));
    dialog->SkontoPanel()->TButtonSkontoClick();
    // The preview is the run after which the texts go back; the dialog can then be rejected
    // without losing them.
    Click(dialog->PreviewButton());
    dialog->reject();
  });
  EXPECT_TRUE(ShowDocPrint(nullptr, call));
  EXPECT_TRUE(acted);
  EXPECT_EQ(call.SkontoTexts, (QStringList{QStringLiteral("sofort netto"), QStringLiteral("2 % Skonto"),
                                           QStringLiteral("3 % Skonto")}));
  // Bits 15 and 13, 32768 + 8192 = 40960: the first line from the click and the third from the
  // call.
  EXPECT_EQ(call.SkontoSelection, 0b1010000000000000);
}

TEST_F(DocPrintDialogTest, WithoutTheDialogTheSeamSaysSo) {
  // SetUp has registered the dialog, so the hook is taken out again to get the state without one.
  SetDocPrintHook(nullptr);
  TDocPrintCall call;
  EXPECT_FALSE(ShowDocPrint(nullptr, call));
  EXPECT_TRUE(WasShown(QStringLiteral("Der Dokumentendruck ist noch nicht verfügbar.")));
}

}  // namespace
