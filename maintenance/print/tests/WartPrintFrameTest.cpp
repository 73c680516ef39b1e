// The frame of the maintenance print windows in a test window on fake printers: the printer
// tab, the page range, the button lock of a preview, the letter check and the letter field,
// the named bands and page headers of a prepared form, the operator block, and the record
// reads of the windows.

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "BTRVIParams.h"
#include "FormControll.h"
#include "FormText.h"
#include "MaintenanceRoot.h"
#include "Messages.h"
#include "TFakePrinterBackend.h"
#include "TPrinters.h"
#include "TShell.h"
#include "TVAccess.h"
#include "WartPrintFrame.h"
#include "ZRGetReport.h"
#include "ZRLabel.h"

using report::TQRCustomBand;

namespace {

// Returns the form text of one label. The chained arg() calls fill %1, %2 and %3 in turn, and
// props goes in last so that a percent sign inside it isn't taken for a later placeholder. Each
// property line in props has to end with a newline, or the closing "end" would land on the same
// line.
QString Label(const QString& name, int top, const QString& props) {
  return QStringLiteral("   object %1: TZRDBLabel\n    Left = 10\n    Top = %2\n    Width = 200\n    Height = 17\n%3   end\n")
      .arg(name)
      .arg(top)
      .arg(props);
}
// Wraps ready label text in a band. The five-argument arg() replaces all markers in one pass, so
// percent signs in elements stay as they are. %5 stands before %4 in the text: extra holds further
// properties of the band itself, and these have to come before the nested objects. An extra Height
// line, as in the operator test, therefore follows the fixed 40.
QString Band(const QString& name, const QString& hint, const char* type, const QString& elements,
             const QString& extra = QString()) {
  return QStringLiteral("  object %1: TQRBand\n   Height = 40\n   BandType = %3\n   Hint = '%2'\n%5%4  end\n")
      .arg(name, hint, QLatin1String(type), elements, extra);
}
// The caption is put between single quotes unescaped, so it must not contain a quote itself.
QString Caption(const QString& name, const char* caption) {
  return Label(name, 2, QStringLiteral("    Caption = '%1'\n").arg(QLatin1String(caption)));
}

// Gives each test a fresh fake printer set and its own form directory. A test writes its form with
// WriteForm, then calls Show, and works on the frame through mouse clicks and the hooks of its
// Preparation().
class WartPrintFrameTest : public TMaintenanceRoot {
 protected:
  void SetUp() override {
    // The base class goes first, because the next line already builds on RootPath.
    TMaintenanceRoot::SetUp();
    BTRVI::UserDataDir = BTRVI::RootPath + QStringLiteral("user/");
    ASSERT_TRUE(QDir().mkpath(FDir.path() + QStringLiteral("/user")));
    ASSERT_TRUE(QDir().mkpath(FDir.path() + QStringLiteral("/SYSTEM/FORM")));
    RegisterPrintFormClasses();
    Printers = TFakePrinterBackend::Install();
    Printers->AddStandardPrinters();
    Printers->SetDefault(QStringLiteral("Laser"));
    // The list is refreshed once the fake printers and the default are complete; a printer added
    // later needs another refresh, as the "Kaputt" case does.
    TPrinters::RefreshPrinters();
    // Both handlers are set on the classes, not on an object, so they would outlive a test. Empty
    // functions put them back to a known start.
    report::TQuickRep::SetPreviewFactory({});
    report::TQRPrinter::SetPrintPdfHandler({});
  }
  void TearDown() override {
    // The handlers and the launcher installed by the tests capture local variables by reference.
    // Those are gone by now, so the functions are removed before the window is destroyed.
    report::TQuickRep::SetPreviewFactory({});
    report::TQRPrinter::SetPrintPdfHandler({});
    TShell::SetLauncher({});
    // The window goes while the fake backend is still installed, so nothing in the frame's
    // destruction meets a missing one.
    Window.reset();
    TPrinters::SetBackend(nullptr);
    TMaintenanceRoot::TearDown();
  }
  // Turns form text into the binary form and stores it under SYSTEM/FORM. The tests call it before
  // Show, so the file is there when the frame looks for forms. A failing ASSERT in here leaves
  // this helper only; the test itself runs on.
  void WriteForm(const QString& file, const QString& bands, const QString& options = QStringLiteral("[FirstPageHeader]")) {
    const QString text =
        QStringLiteral("object F: TZRHostForm\n object R: TZRQuickRep\n  Options = %1\n%2 end\nend\n").arg(options, bands);
    QByteArray bytes;
    QString error;
    ASSERT_TRUE(report::TFormText::FromText(text, &bytes, &error)) << error.toStdString();
    // The file is closed by the destructor at the end of the function, which also flushes the
    // bytes before a frame reads them.
    QFile f(FDir.path() + QStringLiteral("/SYSTEM/FORM/") + file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // Sets the three settings the tests vary; the remaining ones keep their defaults.
  static TWartPrintFrame::TSettings Settings(const QString& section, bool lock, bool letter) {
    TWartPrintFrame::TSettings s;
    s.Section = section;
    s.ButtonLock = lock;
    s.LetterSelection = letter;
    return s;
  }
  // The test window: a dialog holding the frame, shown.
  TWartPrintFrame& Show(TWartPrintFrame::TSettings settings, QChar kind) {
    Window = std::make_unique<QDialog>();
    auto* layout = new QVBoxLayout(Window.get());
    // The dialog is the Qt parent and deletes the frame, so Frame is a plain pointer that is valid
    // as long as Window lives.
    Frame = new TWartPrintFrame(settings, Window.get());
    layout->addWidget(Frame);
    Frame->SetPrintKind(kind);
    Window->resize(640, 480);
    Window->show();
    // The mouse clicks of the tests need a window that is really on screen, hence the wait before
    // the frame is handed out.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    return *Frame;
  }

  TFakePrinterBackend* Printers = nullptr;
  std::unique_ptr<QDialog> Window;
  TWartPrintFrame* Frame = nullptr;
};

TEST_F(WartPrintFrameTest, PrinterTabAsTheDocumentPrintsButWithAllPagesAndTheWindowsTexts) {
  TWartPrintFrame& f = Show(Settings(QStringLiteral("WartDruck"), true, false), QLatin1Char('f'));
  TDocPrinterPage* page = f.PrinterPage();
  // The page is brought to the front so that its button can be clicked further down.
  f.PageControl()->setCurrentWidget(page);
  // "Laser" lists a size the paper table lacks: the box ends with "automatisch", the print
  // takes the automatic size.
  EXPECT_EQ(page->PrinterBox()->currentText(), QStringLiteral("Laser"));
  EXPECT_EQ(page->PaperBox()->currentText(), QStringLiteral("automatisch"));
  // Index 0 is the automatic size, although the box shows it as its last entry: box position and
  // PaperIndex are different numbers.
  EXPECT_EQ(f.Setup().PaperIndex, 0);
  EXPECT_GT(page->FirstBinBox()->count(), 0);
  // Paper and trays are chosen here and go into the print's setup.
  for (QWidget* box : {static_cast<QWidget*>(page->PrinterBox()), static_cast<QWidget*>(page->PaperBox()),
                       static_cast<QWidget*>(page->FirstBinBox()), static_cast<QWidget*>(page->OtherBinBox())})
    EXPECT_TRUE(box->isEnabled());
  // isHidden() asks for the widget's own hide state, so the result doesn't depend on which tab is
  // in front.
  EXPECT_TRUE(page->WarningStrip()->isHidden()) << "the warning line is DruckerWarnung above the tabs";
  page->PaperBox()->setCurrentIndex(0);
  EXPECT_EQ(f.Setup().PaperIndex, page->Logic().PaperBoxCodes[0]);
  // Without this the comparison above would also pass if the first box entry carried 0, the
  // automatic size.
  EXPECT_GT(f.Setup().PaperIndex, 0);
  const int lastBin = page->OtherBinBox()->count() - 1;
  page->OtherBinBox()->setCurrentIndex(lastBin);
  EXPECT_EQ(page->Logic().OtherBinBoxIndex, lastBin);
  // The setup keeps an index of its own for the tray, not the box position. Both are translated to
  // the bin code before they are compared.
  EXPECT_EQ(DocPrintBinding::BinCodeForIndex(f.Setup().OtherBinIndex), page->Logic().BinBoxCodes[lastBin]);
  // "Alle" ticked, the range 1 … 99 waiting, everything printed.
  EXPECT_TRUE(page->AllButton()->isChecked());
  // The upper limit is disabled but keeps its 99. The setup below still gets kLastPage, so the
  // waiting range has no effect while "Alle" is ticked.
  EXPECT_FALSE(page->ToSpin()->isEnabled());
  EXPECT_EQ(page->FromSpin()->maximum(), 1000);
  EXPECT_EQ(page->ToSpin()->maximum(), 9999);
  EXPECT_EQ(page->ToSpin()->value(), 99);
  EXPECT_EQ(f.Setup().FirstPage, 1);
  EXPECT_EQ(f.Setup().LastPage, TDocPrinterLogic::kLastPage);
  // No per-form record under the empty form name: no warning.
  EXPECT_TRUE(f.DruckerWarnung()->text().isEmpty());
  // A printer without trays: both boxes empty, the trays left to the printer.
  page->PrinterBox()->setCurrentIndex(TPrinters::IndexOf(QStringLiteral("Etiketten")));
  EXPECT_EQ(page->FirstBinBox()->count(), 0);
  EXPECT_EQ(page->OtherBinBox()->count(), 0);
  // -1 is the setup's value for no tray chosen; it differs from 0, which is a possible index.
  EXPECT_EQ(f.Setup().FirstBinIndex, -1);
  EXPECT_TRUE(f.Choice().PrinterKnown);
  EXPECT_TRUE(page->ErrorPanel()->isHidden());
  // The error lines as these windows have them, and the properties button's failure.
  const QList<QLabel*> lines = page->ErrorPanel()->findChildren<QLabel*>();
  // Has to be an ASSERT, since lines[2] is read next.
  ASSERT_EQ(lines.size(), 3);
  EXPECT_EQ(lines[2]->text(), QStringLiteral("bzw. der Herstellerdialog. Nehmen Sie hier die Einstellungen vor."));
  ASSERT_NE(page->PropertiesButton(), nullptr);
  EXPECT_EQ(page->PropertiesButton()->text(), QStringLiteral("Eigenschaften"));
  // Emptied so that the single message counted below can only come from the click.
  FMessages.clear();
  QTest::mouseClick(page->PropertiesButton(), Qt::LeftButton);
  ASSERT_EQ(FMessages.size(), 1);
  EXPECT_EQ(FMessages[0], QStringLiteral("Druckereigenschaften konnten nicht ermittelt werden.\r\nDrucker: Etiketten"));
}

TEST_F(WartPrintFrameTest, AllPrintsEveryPageAndAPreviewLocksTheButtonsUntilTimer1) {
  // With ForceNewPage on the detail band each record starts a new page, so the number of records
  // is also the number of pages.
  WriteForm(QStringLiteral("WL_F1.WRL"),
            Band(QStringLiteral("D"), QStringLiteral("Zeile"), "rbDetail", Caption(QStringLiteral("Z"), "Zeile"),
                 QStringLiteral("   ForceNewPage = True\n")));
  TWartPrintFrame& f = Show(Settings(QStringLiteral("WartDruck"), true, false), QLatin1Char('f'));
  ASSERT_EQ(f.Finder()->FileList()->count(), 1);
  int left = 0;
  // The counter is set in BeforePrint and not once at the start, because the form is run several
  // times here. After a run it stands at -1, and the next run would otherwise have no records.
  f.Preparation().Events.BeforePrint = [&left](report::TQuickRep*, bool&) { left = 120; };
  // The comparison uses the value before the decrement: 120 down to 1 give a record, 0 ends the
  // run. That makes 120 pages, more than the 99 waiting in the page range, so a print cut off at
  // the range would be noticed.
  f.Preparation().Events.NeedData = [&left](report::TQuickRep*, bool& more) { more = left-- > 0; };
  report::TQRPrintJob job;
  // The job is copied because it is checked after the click has returned.
  report::TQRPrinter::SetPrintPdfHandler([&job](const QString&, const report::TQRPrintJob& j, bool*, QString*) {
    job = j;
    return true;
  });
  QTest::mouseClick(f.ToolBar()->widgetForAction(f.PrintAction()), Qt::LeftButton);
  ASSERT_NE(f.Preparation().Report(), nullptr);
  EXPECT_EQ(f.Preparation().Report()->PageStore().PageCount(), 120);
  // Both 0 and 1 are accepted as a start at the first page.
  EXPECT_LE(job.FirstPage, 1);
  EXPECT_GE(job.LastPage, 120) << "the whole run goes to the printer";
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join(QLatin1Char('|')).toStdString();

  // The engine's error is shown; a printer that cannot be asked goes through the system
  // dialog first, and cancelling it prints nothing.
  report::TQRPrinter::SetPrintPdfHandler([](const QString&, const report::TQRPrintJob&, bool*, QString* error) {
    *error = QStringLiteral("Der Drucker ist ausgeschaltet.");
    // Returning false marks the print as failed; the text put into error is what the user is
    // expected to see.
    return false;
  });
  QTest::mouseClick(f.ToolBar()->widgetForAction(f.PrintAction()), Qt::LeftButton);
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("Der Drucker ist ausgeschaltet.")});
  FMessages.clear();
  // This printer has a name and nothing else, which is enough for the box to list it but not for
  // its settings to be read.
  TPrinterDescription broken;
  broken.DeviceName = QStringLiteral("Kaputt");
  Printers->AddPrinter(broken);
  TPrinters::RefreshPrinters();
  // The page is opened again after the refresh so that the box can show the new printer before it
  // is selected by its index in the refreshed list.
  f.PrinterPage()->Open();
  f.PrinterPage()->PrinterBox()->setCurrentIndex(TPrinters::IndexOf(QStringLiteral("Kaputt")));
  EXPECT_FALSE(f.Choice().PrinterKnown);
  EXPECT_FALSE(f.PrinterPage()->ErrorPanel()->isHidden());
  int asked = 0, printed = 0;
  // A copy of the stored function, taken before it is replaced and put back after the click, since
  // it is shared by all pages.
  const auto systemDialog = TDocPrinterPage::SystemPrintDialog();
  TDocPrinterPage::SystemPrintDialog() = [&asked](QPrinter&, QWidget*) {
    ++asked;
    return false;
  };
  report::TQRPrinter::SetPrintPdfHandler([&printed](const QString&, const report::TQRPrintJob&, bool*, QString*) {
    ++printed;
    return true;
  });
  QTest::mouseClick(f.ToolBar()->widgetForAction(f.PrintAction()), Qt::LeftButton);
  // The two counters together show the order: the dialog was asked once, and its refusal stopped
  // the job before it reached the print handler.
  EXPECT_EQ(asked, 1);
  EXPECT_EQ(printed, 0);
  TDocPrinterPage::SystemPrintDialog() = systemDialog;

  // The preview: while it is open the three commands are off and the window stays.
  bool checked = false;
  // The factory is called while the preview click is still being handled, so the checks inside see
  // the frame in its locked state. The flag proves that they ran at all; otherwise a preview that
  // never opened would pass unnoticed.
  report::TQuickRep::SetPreviewFactory([&](report::TQuickRep*, report::TQRPrinter*, const report::TPreviewOptions&) {
    checked = true;
    for (QAction* a : {f.PrintAction(), f.PreviewAction(), f.CloseAction()}) EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
    Window->close();
    EXPECT_TRUE(Window->isVisible()) << "closing is refused while the buttons are locked";
  });
  // Shortened before the click, so that the unlocking doesn't hold up the test.
  f.Timer1()->setInterval(20);
  QTest::mouseClick(f.ToolBar()->widgetForAction(f.PreviewAction()), Qt::LeftButton);
  EXPECT_TRUE(checked);
  // The preview is over when the click returns, yet the buttons are still locked. It is the timer
  // that unlocks them, and for that the event loop has to run, which qWaitFor does for up to two
  // seconds.
  EXPECT_TRUE(f.Timer1()->isActive());
  EXPECT_FALSE(f.CloseAction()->isEnabled());
  EXPECT_TRUE(QTest::qWaitFor([&] { return f.CloseAction()->isEnabled(); }, 2000));
  EXPECT_TRUE(f.PrintAction()->isEnabled());
  EXPECT_TRUE(f.PreviewAction()->isEnabled());
  EXPECT_FALSE(f.Timer1()->isActive());
  // The same close() that was refused during the preview now goes through.
  Window->close();
  EXPECT_FALSE(Window->isVisible());
}

TEST_F(WartPrintFrameTest, KindNNeedsALetterAndTheLetterFieldOpensDocumentsOnly) {
  WriteForm(QStringLiteral("WP_N1.WRL"), Band(QStringLiteral("D"), QStringLiteral("Text"), "rbDetail", Caption(QStringLiteral("Z"), "x")));
  TWartPrintFrame& f = Show(Settings(QStringLiteral("WartDocDruck"), true, true), QLatin1Char('N'));
  // The letter check is connected from outside: the frame asks these hooks before a preview or
  // print, and false stops the action.
  f.CheckBeforePreview = f.CheckBeforePrint = [&f] { return f.CheckLetter(); };
  bool previewed = false;
  report::TQuickRep::SetPreviewFactory([&](report::TQuickRep*, report::TQRPrinter*, const report::TPreviewOptions&) { previewed = true; });
  // Starts on the tab with index 1, so that the change to the form page after the refused preview
  // can be seen.
  f.PageControl()->setCurrentIndex(1);
  QTest::mouseClick(f.ToolBar()->widgetForAction(f.PreviewAction()), Qt::LeftButton);
  EXPECT_FALSE(previewed);
  ASSERT_EQ(FMessages.size(), 1);
  EXPECT_EQ(FMessages[0], QStringLiteral("Anschreiben auswählen!"));
  EXPECT_EQ(f.PageControl()->currentWidget(), f.FormPage());
  // A preview stopped by the check must not leave the button lock behind, as no preview follows
  // that could release it.
  EXPECT_TRUE(f.CloseAction()->isEnabled());

  // The letter field: the open dialog's choice goes in; a program is never started; a
  // document goes to the desktop.
  ASSERT_TRUE(QDir().mkpath(FDir.path() + QStringLiteral("/DATA/DOC")));
  QFile letter(FDir.path() + QStringLiteral("/DATA/DOC/Brief.RTF"));
  ASSERT_TRUE(letter.open(QIODevice::WriteOnly));
  letter.write("{\\rtf1 x}");
  letter.close();
  // The file really exists, so the refusal below is due to its kind and not to a missing file.
  QFile program(FDir.path() + QStringLiteral("/DATA/DOC/start.desktop"));
  ASSERT_TRUE(program.open(QIODevice::WriteOnly));
  program.write("[Desktop Entry]\nExec=rm -rf /\n");
  program.close();
  BTRVI::Pfad[5].clear();
  const auto openDialog = TWartPrintFrame::OpenDialog();
  // Stands in for the file dialog and returns a bare name, which the field takes over unchanged.
  // The check for documents comes later, at the double click.
  TWartPrintFrame::OpenDialog() = [](QWidget*, const QString&, const QString&) { return QStringLiteral("start.desktop"); };
  QTest::mouseClick(f.TextButton(), Qt::LeftButton);
  EXPECT_EQ(f.Anschreiben()->text(), QStringLiteral("start.desktop"));
  QStringList opened;
  // Records the path and reports success without starting anything. TearDown removes it, because
  // it refers to the local list.
  TShell::SetLauncher([&opened](const QUrl& url) {
    opened << url.toLocalFile();
    return true;
  });
  FMessages.clear();
  QTest::mouseDClick(f.Anschreiben(), Qt::LeftButton);
  EXPECT_TRUE(opened.isEmpty());
  ASSERT_EQ(FMessages.size(), 1);
  EXPECT_EQ(FMessages[0], QStringLiteral("Die Datei \"start.desktop\" ist kein Dokument und wird nicht geöffnet."));
  // Typed in lower case while the file on disk is Brief.RTF. The launcher is expected to get the
  // spelling on disk, which matters on file systems that distinguish case.
  f.Anschreiben()->setText(QStringLiteral("brief.rtf"));
  FMessages.clear();
  QTest::mouseDClick(f.Anschreiben(), Qt::LeftButton);
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(opened[0].endsWith(QStringLiteral("/DATA/DOC/Brief.RTF"))) << opened[0].toStdString();
  EXPECT_TRUE(FMessages.isEmpty());
  f.Anschreiben()->setText(QStringLiteral("Fehlt.RTF"));
  QTest::mouseDClick(f.Anschreiben(), Qt::LeftButton);
  ASSERT_EQ(FMessages.size(), 1);
  // Only the beginning and the end of the message are compared; how the file is named in between
  // is left open.
  EXPECT_TRUE(FMessages[0].startsWith(QStringLiteral("Die Datei \""))) << FMessages[0].toStdString();
  EXPECT_TRUE(FMessages[0].endsWith(QStringLiteral("\" konnte nicht geöffnet werden.")));
  TWartPrintFrame::OpenDialog() = openDialog;
}

TEST_F(WartPrintFrameTest, NamedBandsAreHeldAndTheHeadersSwitchAfterPageOne) {
  WriteForm(QStringLiteral("WP_K1.WRL"),
            Band(QStringLiteral("H1"), QStringLiteral("PageHeader"), "rbPageHeader", Caption(QStringLiteral("A"), "Kopf1")) +
                Band(QStringLiteral("H2"), QStringLiteral("2.PageHeader"), "rbPageHeader", Caption(QStringLiteral("B"), "Kopf2")) +
                Band(QStringLiteral("T"), QStringLiteral("Text"), "rbDetail", Caption(QStringLiteral("C"), "Brief"),
                     QStringLiteral("   ForceNewPage = True\n")) +
                Band(QStringLiteral("P"), QStringLiteral("Position"), "rbDetail", Caption(QStringLiteral("D"), "Pos")));
  TWartPrintFrame& f = Show(Settings(QStringLiteral("WartKDSDruck"), true, false), QLatin1Char('K'));
  TPrintPreparation& p = f.Preparation();
  // The names are matched against the Hint of the bands, not their object names H1, H2 and T.
  // "Position" is left out, so it stays in the report as an ordinary detail band.
  p.NamedBands = {QStringLiteral("Text"), QStringLiteral("PageHeader"), QStringLiteral("2.PageHeader")};
  int requests = 0;
  QStringList parked;
  // Counter and header state are both put back at the start of a run, so that a repeated run
  // begins with the first page's header again.
  p.Events.BeforePrint = [&](report::TQuickRep*, bool&) {
    requests = 0;
    f.Headers().Reset();
  };
  p.Events.NeedData = [&](report::TQuickRep*, bool& more) {
    // True for 0, 1 and 2, false at the fourth request. Since the letter band forces a new page,
    // this gives three pages.
    more = requests++ < 3;
    // The counter has already been raised here, so requests == 1 below means the first request.
    // PlaceBand stands on the left of the && and therefore runs at each request, while TakeBand
    // runs once. An empty string is noted if the band can't be taken, which makes the later
    // comparison fail.
    if (!more) return;
    // Every request: the first detail band parked, the letter band taken and printed.
    if (p.PlaceBand(QStringLiteral("Text")) && requests == 1)
      parked << (p.TakeBand(QStringLiteral("Position"), false) ? QStringLiteral("Position") : QString());
  };
  p.Events.StartPage = [&](report::TQuickRep*) { f.Headers().StartPage(); };
  p.Events.EndPage = [&](report::TQuickRep*) { f.Headers().EndPage(); };
  // Loads the form and moves the named bands to the holder; the pages are made by Prepare()
  // further down.
  ASSERT_TRUE(p.PrepareReport(f.Setup()));
  QStringList held;
  for (TQRCustomBand* b : p.Holder()->Bands()) held << b->Hint();
  // The holder has the bands in the order of the form, not in the order of NamedBands, where
  // "Text" comes first.
  EXPECT_EQ(held, (QStringList{QStringLiteral("PageHeader"), QStringLiteral("2.PageHeader"), QStringLiteral("Text")}));
  ASSERT_TRUE(p.Report()->Prepare());
  EXPECT_EQ(parked, QStringList{QStringLiteral("Position")}) << "the first request parks the detail band";
  const report::TPageStore& pages = p.Report()->PageStore();
  ASSERT_EQ(pages.PageCount(), 3);
  QStringList heads;
  for (int i = 0; i < pages.PageCount(); ++i) {
    QString head;
    // Both header names contain "PageHeader", so one search finds either, and the full name tells
    // which header the page got.
    for (const report::TPageItem& item : pages.Page(i).Items)
      if (item.Band.contains(QStringLiteral("PageHeader"))) head = item.Band;
    heads << head;
  }
  EXPECT_EQ(heads, (QStringList{QStringLiteral("PageHeader"), QStringLiteral("2.PageHeader"), QStringLiteral("2.PageHeader")}));
}

TEST_F(WartPrintFrameTest, OperatorBlockClosesUpAndStartsFromTheDesignEachTime) {
  QString lines;
  const char* names[] = {"BetreiberName1", "BetreiberName2", "BetreiberName3", "BetreiberName4", "BetreiberStrasse",
                         "BetreiberOrt"};
  // The labels stand at 10, 30, 50, 70, 90 and 110, each 17 high. The last one ends at 127, which
  // is why the band gets a height of 200 instead of 40.
  for (int i = 0; i < 6; ++i)
    lines += Label(QStringLiteral("L%1").arg(i), 10 + 20 * i,
                   QStringLiteral("    VarName = '%1'\n    BaseName = 'Projekte'\n").arg(QLatin1String(names[i])));
  WriteForm(QStringLiteral("WL_V1.WRL"), Band(QStringLiteral("H1"), QStringLiteral("PageHeader"), "rbPageHeader", lines,
                                               QStringLiteral("   Height = 200\n")));
  TWartPrintFrame& f = Show(Settings(QStringLiteral("WartVERDruck"), false, true), QLatin1Char('V'));
  ASSERT_TRUE(f.Preparation().PrepareReport(f.Setup()));
  TQRCustomBand* band = f.Preparation().Report()->FindBand(QStringLiteral("PageHeader"));
  ASSERT_NE(band, nullptr);
  std::vector<report::TQRPrintable*> labels = band->Printables();
  ASSERT_EQ(labels.size(), 6u);
  // The designed positions are noted before the first Arrange, as the later calls are all measured
  // against them.
  std::vector<double> designed;
  for (auto* l : labels) designed.push_back(l->TopUnits());
  // The block closes up by the heights of the dropped labels, not by the distance between lines.
  // In the form's measure that is 17 + 17 = 34, so the fourth name moves from 70 to 36.
  const double h = labels[1]->HeightUnits() + labels[2]->HeightUnits();
  TOperatorBlock block;
  block.Arrange(band, {QStringLiteral("Herrn"), QString(), QString(), QStringLiteral("Max Muster"),
                       QStringLiteral("Weg 1"), QStringLiteral("Ort")});
  EXPECT_TRUE(labels[0]->PrintsAtAll());
  EXPECT_FALSE(labels[1]->PrintsAtAll());
  EXPECT_FALSE(labels[2]->PrintsAtAll());
  EXPECT_DOUBLE_EQ(labels[3]->TopUnits(), designed[3] - h);
  EXPECT_DOUBLE_EQ(labels[4]->TopUnits(), designed[4] - h);
  EXPECT_DOUBLE_EQ(labels[5]->TopUnits(), designed[5] - h);
  // The next letter has all four names: everything as designed.
  block.Arrange(band, {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("d"),
                       QStringLiteral("e"), QStringLiteral("f")});
  // The shift of the first letter must not remain or add up, so each label has to be visible again
  // and back at its designed place.
  for (size_t i = 0; i < labels.size(); ++i) {
    EXPECT_TRUE(labels[i]->PrintsAtAll()) << i;
    EXPECT_DOUBLE_EQ(labels[i]->TopUnits(), designed[i]) << i;
  }
  // Form letters: the following pages keep page 1's spacing from the band's top.
  block.ArrangeLetterPage(band, {QStringLiteral("a"), QString(), QStringLiteral("c"), QString(), QStringLiteral("e"),
                                 QStringLiteral("f")},
                          true);
  const double first = labels[0]->TopUnits();
  // With the second name empty, the third moves from 50 to 33 in the form's measure. The first
  // stays at 10, so they are 23 apart.
  EXPECT_DOUBLE_EQ(labels[2]->TopUnits(), designed[2] - labels[1]->HeightUnits());
  block.ArrangeLetterPage(band, {QStringLiteral("a"), QString(), QStringLiteral("c"), QString(), QStringLiteral("e"),
                                 QStringLiteral("f")},
                          false);
  // On a following page the block starts at the band's top: the first label goes from 10 to 0 and
  // the third from 33 to 23, which leaves the distance of 23 unchanged.
  EXPECT_DOUBLE_EQ(labels[0]->TopUnits(), 0);
  EXPECT_DOUBLE_EQ(labels[2]->TopUnits(), designed[2] - labels[1]->HeightUnits() - first);
  EXPECT_FALSE(labels[1]->PrintsAtAll());
}

TEST_F(WartPrintFrameTest, ReadsWithoutASiteTakeTheProjectsOwnFirstSiteOnly) {
  ASSERT_EQ(Insert(Projects(), {{"Konto", "1"}}), 0);
  ASSERT_EQ(Insert(Projects(), {{"Konto", "2"}}), 0);
  ASSERT_EQ(Insert(Projects(), {{"Konto", "3"}}), 0);
  ASSERT_EQ(Insert(Sites(), {{"Konto", "1"}, {"StOrtNr", "002"}, {"Bez1", "Haus 1-2"}}), 0);
  // Inserted after site 002 on purpose: the first site is the one with the lowest number, not the
  // one stored first.
  ASSERT_EQ(Insert(Sites(), {{"Konto", "1"}, {"StOrtNr", "001"}, {"Bez1", "Haus 1-1"}}), 0);
  // Gives project 2 a neighbour with a site, so that a search running past the project's own
  // records would find something wrong.
  ASSERT_EQ(Insert(Sites(), {{"Konto", "3"}, {"StOrtNr", "001"}, {"Bez1", "Haus 3-1"}}), 0);
  // Both variants have to give the same results for these reads.
  for (auto variant : {TWartPrintReads::TVariant::List, TWartPrintReads::TVariant::Letter}) {
    TWartPrintReads reads;
    reads.Variant = variant;
    reads.Project = &Projects();
    reads.Site = &Sites();
    EXPECT_TRUE(reads.ReadSite(QStringLiteral("1"), QString()));
    EXPECT_EQ(Sites().FieldValue(QStringLiteral("Bez1")).trimmed(), QStringLiteral("Haus 1-1"));
    // Project 2 has no site: the next project's site is not taken.
    EXPECT_FALSE(reads.ReadSite(QStringLiteral("2"), QString()));
    // A failed read also empties the record. Otherwise "Haus 1-1" from the read before would still
    // be there and could be printed for project 2.
    EXPECT_TRUE(Sites().FieldValue(QStringLiteral("Bez1")).trimmed().isEmpty());
    EXPECT_TRUE(reads.ReadSite(QStringLiteral("1"), QStringLiteral("002")));
    EXPECT_EQ(Sites().FieldValue(QStringLiteral("Bez1")).trimmed(), QStringLiteral("Haus 1-2"));
    EXPECT_TRUE(reads.ReadProject(QStringLiteral("3")));
    EXPECT_FALSE(reads.ReadProject(QStringLiteral("4")));
  }
  // Site is not set here, as reading a project doesn't need it. Neither a zero nor a text that
  // isn't a number may count as a project.
  TWartPrintReads list;
  list.Variant = TWartPrintReads::TVariant::List;
  list.Project = &Projects();
  EXPECT_FALSE(list.ReadProject(QStringLiteral("0")));
  EXPECT_FALSE(list.ReadProject(QStringLiteral("x")));
}

}  // namespace
