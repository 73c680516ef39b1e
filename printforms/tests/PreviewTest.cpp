// The preview window offscreen: the modal preview call that fills it page by page, closing
// while pages are made, the button switches and caption, paging by buttons, keys and wheel,
// the zoom choice kept in the INI file, export, page files and print.
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QScrollBar>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include "BTRVIParams.h"
#include "FormPosition.h"
#include "Messages.h"
#include "QRExport.h"
#include "QRPrev.h"
#include "QuickRep.h"
#include "ZRLabel.h"

using namespace report;

namespace {

// A coded report: a detail line per record, 60 lines make about two pages.
class TPreviewFixture : public ::testing::Test {
 protected:
  // Builds the report in code rather than from a form file. The callbacks capture this and share
  // Record, so the order within a run matters: BeforePrint rewinds, OnNeedData advances, then the
  // labels print the current record.
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    // The preview keeps its INI file under this directory, so each test starts without a stored
    // zoom choice and leaves nothing behind.
    BTRVI::UserDataDir = Dir.path() + QLatin1Char('/');
    RegisterPrintFormClasses();  // the engine's messages as boxes
    RegisterEngineClasses();
    RegisterEngineExportFilters();
    Rep = Make<TQuickRep>("TQuickRep", nullptr);
    Rep->SetFloatListProp("Page.Values", {100, 2970, 100, 2100, 100, 100, 0});
    auto* band = Make<TQRBand>("TQRBand", Rep);
    band->SetStringProp("Hint", QStringLiteral("DetailBand"));
    band->SetBandType(rbDetail);
    band->SetGeometryUnits(0, 0, 1900, 100);
    auto* konto = Make<TQRLabel>("TQRLabel", band);
    konto->SetGeometryUnits(0, 0, 400, 45);
    auto* name = Make<TQRLabel>("TQRLabel", band);
    name->SetGeometryUnits(500, 0, 800, 45);
    // Runs after OnNeedData has already counted up, so the first line prints 10001 and "Kunde 1",
    // not 10000 and "Kunde 0".
    konto->OnPrint = [this](TQRPrintable*, QString& t) { t = QString::number(10000 + Record); };
    name->OnPrint = [this](TQRPrintable*, QString& t) { t = QStringLiteral("Kunde %1").arg(Record); };
    // Answers false once Record has reached Records, so with Records = 0 the first call already
    // ends the run without a detail line. Reads counts the same steps but is not rewound between
    // runs, which lets a test tell whether an action ran the report again.
    Rep->OnNeedData = [this](TQuickRep*, bool& more) {
      more = Record < Records;
      if (!more) return;
      ++Record;
      ++Reads;
      if (Delay) QThread::msleep(Delay);
    };
    // Without this rewind a second run, such as an export or a print, would find Record still at
    // Records and end at once.
    Rep->BeforePrint = [this](TQuickRep*, bool&) { Record = 0; };
    // Collects the texts and answers at once with Answer, so no box waits for a user. Tests change
    // Answer before the step whose question they want answered.
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      return Answer;
    });
    TQRPrinter::SetPrintPdfHandler([this](const QString&, const TQRPrintJob&, bool*, QString*) {
      ++Printed;
      return true;
    });
  }
  // These handlers are static and outlive the fixture, while the lambdas in them capture this or
  // locals of a test. They must be cleared here, or the next test could call into destroyed
  // objects.
  void TearDown() override {
    Messages::SetHook({});
    TQRPrinter::SetPrintPdfHandler({});
    TQuickRep::SetPreviewFactory({});
    TQRStandardPreview::OnShown() = nullptr;
    BTRVI::ResetToInitialValues();
  }
  template <class T>
  T* Make(const char* cls, TStreamComponent* parent) {
    // The class must already be registered and be a T, as the result is used unchecked. Qt
    // ownership always goes to Host, which deletes the component, while InsertChild puts it under
    // its parent in the report tree, so a label sits in its band but is freed with Host.
    auto* c = qobject_cast<T*>(TFormClassRegistry::Create(cls));
    c->setParent(&Host);
    (parent ? parent : static_cast<TStreamComponent*>(&Host))->InsertChild(c);
    return c;
  }
  // A window over the report's printer with finished pages, shown (not modal).
  std::unique_ptr<TQRStandardPreview> Open(bool exportAllowed = true, bool loadAllowed = true,
                                           bool printAllowed = true, bool hint = false) {
    // Runs the whole report before the window exists, so Records, Delay and the title must be set
    // before calling Open.
    Rep->Prepare();
    auto w = std::make_unique<TQRStandardPreview>(nullptr, &Rep->QRPrinter(), exportAllowed, loadAllowed, true, false,
                                                  printAllowed, hint);
    w->show();
    // Runs the event loop until the timer is done; otherwise its late press could override a zoom
    // the test has picked. It is an EXPECT because an ASSERT cannot be used in a function that
    // returns a value.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !w->Timer1->isActive(); }));  // Timer1 presses the zoom button
    return w;
  }
  QString File(const char* name) const { return Dir.path() + QLatin1Char('/') + QLatin1String(name); }

  // Members are destroyed in reverse order, so Host frees the report while the temporary directory
  // still exists.
  QTemporaryDir Dir;
  TStreamComponent Host;
  TQuickRep* Rep = nullptr;
  int Record = 0, Records = 60, Reads = 0, Printed = 0;
  // Milliseconds that each record takes; 0 means no wait.
  unsigned long Delay = 0;
  int Answer = mrOk;
  QStringList Shown;
};

}  // namespace

// The preview call blocks until the window closes, so everything that looks at or closes the
// window has to be set up beforehand in OnShown and run from timers inside the call.
TEST_F(TPreviewFixture, ModalCallFillsTheWindowPageByPage) {
  TQRStandardPreview::Install();
  Records = 150;
  // 150 records at 2 ms take at least 300 ms, long enough for the 5 ms probe to fire many times
  // during the run.
  Delay = 2;  // the run takes a while: the window sees it grow
  QList<std::pair<int, bool>> seen;  // pages the view had, and whether the run still went on
  QString caption;
  bool modal = false;
  TQRStandardPreview::OnShown() = [&](TQRStandardPreview* w) {
    caption = w->windowTitle();
    modal = w->isModal() && w->windowModality() == Qt::ApplicationModal;
    auto* probe = new QTimer(w);
    // The locals are captured by reference, which holds because the window and its timer are done
    // before this test leaves its scope. The probe also checks that saving is enabled exactly when
    // no run is going on.
    QObject::connect(probe, &QTimer::timeout, w, [&seen, w] {
      seen << std::pair{w->QRPreview->PageCount(), w->PagePrinter()->Generating()};
      EXPECT_EQ(w->Save->isEnabled(), !w->PagePrinter()->Generating());
    });
    probe->start(5);
    // The 20 ms leave the probe time to sample the finished state as well. The click on Exit is
    // what lets the modal call return.
    QObject::connect(w, &TQRStandardPreview::GenerationFinished, w, [w] { QTimer::singleShot(20, w, [w] { w->Exit->click(); }); });
  };
  int after = 0;
  Rep->AfterPreview = [&](TQuickRep*) { ++after; };
  Rep->PreviewWithOptions(TPreviewOptions{});
  EXPECT_EQ(caption, QStringLiteral("Report"));
  EXPECT_TRUE(modal);
  EXPECT_EQ(after, 1);
  EXPECT_EQ(Reads, 150);
  const int pages = Rep->PageStore().PageCount();
  ASSERT_GE(pages, 4);
  // While the run went on the view showed only complete pages, some but not yet all.
  bool partial = false;
  // A sample taken during the run must stay below the final count. At least one of them must be
  // above 0, or the window would have been filled only at the end.
  for (const auto& [count, generating] : seen) {
    if (generating) { EXPECT_LT(count, pages); }
    if (generating && count > 0) partial = true;
  }
  EXPECT_TRUE(partial);
  EXPECT_FALSE(Rep->QRPrinter().ShowingPreview);
  EXPECT_TRUE(Shown.isEmpty());

  // Closing while pages are still made ends the run there; no message follows.
  Reads = 0;
  TQRStandardPreview::OnShown() = [](TQRStandardPreview* w) {
    auto* probe = new QTimer(w);
    QObject::connect(probe, &QTimer::timeout, w, [w] {
      // Waiting for a ready page makes sure the close falls in the middle of the run: some records
      // have been read, but not all 150.
      if (w->PagePrinter()->Generating() && w->PagePrinter()->ReadyPages > 0) w->Exit->click();
    });
    probe->start(1);
  };
  Rep->PreviewWithOptions(TPreviewOptions{});
  EXPECT_LT(Reads, 150);
  EXPECT_GT(Reads, 0);
  EXPECT_TRUE(Shown.isEmpty());
  EXPECT_FALSE(Rep->QRPrinter().ShowingPreview);

  // A run without pages says so while the (empty) window is open.
  Records = 0;
  Delay = 0;
  // With no records this setting leaves the run without any page, which is the case that brings
  // the message.
  Rep->SetBoolProp("PrintIfEmpty", false);
  bool openWhenTold = false;
  // Replaces the fixture's hook, because whether a modal window is open can only be checked at the
  // moment the message arrives.
  Messages::SetHook([&](const TMessageRecord& m) {
    Shown << m.Text;
    openWhenTold = QApplication::activeModalWidget() != nullptr;
    return int(mrOk);
  });
  TQRStandardPreview::OnShown() = [](TQRStandardPreview* w) {
    // The zero timer puts the close off to the next pass of the event loop, so the window is not
    // closed from inside its own signal.
    QObject::connect(w, &TQRStandardPreview::GenerationFinished, w, [w] { QTimer::singleShot(0, w, [w] { w->close(); }); });
  };
  Rep->PreviewWithOptions(TPreviewOptions{});
  EXPECT_EQ(Shown, QStringList{"Die Reporterstellung ist beendet.\r\nEs wurden keine Daten zur Anzeige gefunden."});
  EXPECT_TRUE(openWhenTold);
}

TEST_F(TPreviewFixture, SwitchesDecideTheButtons) {
  // A title that is empty or only blanks gives the caption "Report", and the hint switch appends
  // the view-only suffix. The second row has both.
  const struct {
    const char* Title;
    bool Export, Load, Print, Hint;
    const char* Caption;
  } cases[] = {
      {"", true, true, true, false, "Report"},
      {"  ", true, false, false, true, "Report -- nur zur Ansicht"},
      {"Kundenliste", false, true, true, false, "Kundenliste"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Caption);
    Rep->SetStringProp("ReportTitle", QString::fromUtf8(c.Title));
    Printed = 0;
    auto w = Open(c.Export, c.Load, c.Print, c.Hint);
    EXPECT_EQ(w->windowTitle(), QString::fromUtf8(c.Caption));
    // A switch that is off leaves the button pointer null rather than the button disabled, so code
    // using these members has to test them first. The hint label, by contrast, exists in every
    // case and is only hidden.
    EXPECT_EQ(w->Save != nullptr, c.Export);
    EXPECT_EQ(w->Load != nullptr, c.Load);
    EXPECT_EQ(w->Print != nullptr, c.Print);
    EXPECT_EQ(w->labWichtigerHinweis->isVisible(), c.Hint);
    EXPECT_TRUE(w->labPrintername->text().startsWith(QStringLiteral("Aktiver Drucker:  ")));
    EXPECT_EQ(w->Status->text(), QStringLiteral("Seite 1 von %1").arg(Rep->PageStore().PageCount()));
    // Alt+D prints only where the print button exists.
    w->activateWindow();
    // Keyboard accelerators work only in the active window, so the key press below would prove
    // nothing without this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    QTest::keyClick(w.get(), Qt::Key_D, Qt::AltModifier);
    QTest::qWait(250);  // an accelerator clicks the button after its press animation
    EXPECT_EQ(Printed, c.Print ? 1 : 0);
    // Called directly, past the missing button: the method itself must refuse when printing is
    // off. Where it is allowed, the shortcut and this call add up to 2.
    w->PrintClick();
    EXPECT_EQ(Printed, c.Print ? 2 : 0);
    if (c.Hint) {
      QTest::mouseClick(w->labWichtigerHinweis, Qt::LeftButton);
      // Shown is not cleared between cases; the count of 1 holds because only one case has the
      // hint and the others raise no message.
      ASSERT_EQ(Shown.size(), 1);
      EXPECT_TRUE(Shown[0].startsWith(QStringLiteral("Fehler beim Initialisieren des Druckers.\r\n")));
    }
  }
}

TEST_F(TPreviewFixture, PagingByButtonsKeysAndWheel) {
  // At least four pages are needed so that pages 2 and 3 are both away from the ends and a single
  // step differs from a jump.
  Records = 140;
  auto w = Open();
  const int pages = Rep->PageStore().PageCount();
  ASSERT_GE(pages, 4);
  auto page = [&] { return w->QRPreview->PageNumber(); };
  w->NextPage->click();
  w->NextPage->click();
  EXPECT_EQ(page(), 3);
  w->PrevPage->click();
  EXPECT_EQ(page(), 2);
  EXPECT_EQ(w->Status->text(), QStringLiteral("Seite 2 von %1").arg(pages));
  w->LastPage->click();
  EXPECT_EQ(page(), pages);
  w->NextPage->click();
  EXPECT_EQ(page(), pages);  // no page behind the last
  w->FirstPage->click();
  w->PrevPage->click();
  EXPECT_EQ(page(), 1);

  // The start pages keep a step and a jump apart: Ctrl+PageDown from 2 must reach the last page,
  // where a plain step would stop at 3, and Ctrl+PageUp from 3 must reach 1, not 2.
  const struct {
    Qt::Key Key;
    Qt::KeyboardModifiers Mods;
    int From, To;
  } keys[] = {
      {Qt::Key_PageDown, Qt::NoModifier, 1, 2},  {Qt::Key_PageDown, Qt::ControlModifier, 2, pages},
      {Qt::Key_PageUp, Qt::NoModifier, 3, 2},    {Qt::Key_PageUp, Qt::ControlModifier, 3, 1},
      {Qt::Key_End, Qt::NoModifier, 1, pages},   {Qt::Key_Home, Qt::NoModifier, 3, 1},
  };
  for (const auto& k : keys) {
    w->QRPreview->SetPageNumber(k.From);
    QTest::keyClick(w.get(), k.Key, k.Mods);
    EXPECT_EQ(page(), k.To) << k.Key;
  }

  // The wheel goes by the modifiers of the last key event.
  auto wheel = [&](int dy) {
    // The event itself carries no modifier, so the page change can only come from the remembered
    // key state. A delta of 120 is one notch of the wheel, negative for downwards.
    QWheelEvent e(QPointF(50, 50), QPointF(50, 50), QPoint(), QPoint(0, dy), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(w->QRPreview->viewport(), &e);
    EXPECT_TRUE(e.isAccepted());
  };
  w->QRPreview->SetPageNumber(2);
  // The key stays pressed over both wheel turns. With Ctrl a notch jumps to the last or first
  // page, with Shift it moves by one page.
  QTest::keyPress(w.get(), Qt::Key_Control, Qt::ControlModifier);
  wheel(-120);
  EXPECT_EQ(page(), pages);
  wheel(120);
  EXPECT_EQ(page(), 1);
  QTest::keyRelease(w.get(), Qt::Key_Control, Qt::ControlModifier);
  QTest::keyPress(w.get(), Qt::Key_Shift, Qt::ShiftModifier);
  wheel(-120);
  EXPECT_EQ(page(), 2);
  wheel(120);
  EXPECT_EQ(page(), 1);
  QTest::keyRelease(w.get(), Qt::Key_Shift, Qt::ShiftModifier);
  // No modifier: the view scrolls, the page stays.
  w->ZoomTo100->click();
  wheel(-120);
  EXPECT_EQ(page(), 1);
  // One notch down brings the bar to 100, so the page at this zoom must be at least that much
  // taller than the view.
  EXPECT_EQ(w->QRPreview->verticalScrollBar()->value(), 100);
}

TEST_F(TPreviewFixture, ZoomChoiceIsKept) {
  {
    // Every window here is a new one, so a choice reaches the next only through the stored
    // setting.
    auto w = Open();
    EXPECT_TRUE(w->ZoomToWidth->isChecked());  // the default
    EXPECT_EQ(w->QRPreview->ZoomMode(), TQRPreviewControl::zmPageWidth);
    // At 96 dots per inch the page width checked below is 210 / 25.4 * 96, about 794 pixels; the
    // tolerance of 2 takes up rounding.
    w->ZoomTo100->click();
    EXPECT_EQ(w->QRPreview->Zoom(), 17);
    EXPECT_FALSE(w->ZoomToWidth->isChecked());
    // 17 is the physical size: 210 mm of paper at the screen's resolution.
    EXPECT_NEAR(w->QRPreview->widget()->width(), 210 / 25.4 * w->logicalDpiX(), 2);
    w->ZoomToFit->click();
    EXPECT_LE(w->QRPreview->widget()->height(), w->QRPreview->viewport()->height());
    // The last choice before closing differs from the default, so the next window can show that it
    // was really stored.
    w->ZoomTo100->click();
    w->close();
  }
  {
    auto w = Open();
    EXPECT_TRUE(w->ZoomTo100->isChecked());
    w->close();
  }
  TFormPosition ini(nullptr);
  ini.IniFileName = BTRVI::UserDataDir + QStringLiteral("_Orvilan.ini");
  // 5 belongs to none of the three zoom buttons, so the next window must open with all of them
  // unchecked.
  ini.WriteInteger(QStringLiteral("QRPreview"), QStringLiteral("View"), 5);
  auto w = Open();
  for (QToolButton* z : {w->ZoomToFit, w->ZoomTo100, w->ZoomToWidth}) EXPECT_FALSE(z->isChecked());
}

TEST_F(TPreviewFixture, ExportPageFilesAndPrint) {
  // The save dialog starts in this directory, and a name given without a path is written there.
  BTRVI::Pfad[10] = Dir.path() + QLatin1Char('/');
  Rep->SetStringProp("ReportTitle", QStringLiteral("Kundenliste"));
  auto w = Open();
  // The index given back by the save dialog counts these entries from 0: 0 is KZR, 1 HTML, 2 CSV
  // and 3 XLSX.
  EXPECT_EQ(TQRStandardPreview::SaveFilter(),
            QStringLiteral("Report(*.KZR)|*.KZR|HTML-Datei (*.HTML)|*.HTML|CSV-Datenformat (*.CSV)|*.CSV|"
                           "Excel-Arbeitsmappe (*.XLSX)|*.XLSX"));
  QString askedIn;
  int filter = 0;
  QString target;
  // Stands in for the file dialog. It reads filter and target by reference, so setting those two
  // variables before SaveClick decides what gets written and where.
  w->AskSaveName = [&](const QString& dir, const QString&, int* index) {
    askedIn = dir;
    *index = filter;
    return target;
  };
  // The page file, named without extension, in the data-exchange directory.
  target = QStringLiteral("liste");
  w->SaveClick();
  EXPECT_EQ(QDir::cleanPath(askedIn), QDir::cleanPath(Dir.path()));
  ASSERT_TRUE(QFile::exists(File("liste.KZR")));
  // CSV: the report runs once more into the filter.
  Reads = 0;
  filter = 2;
  target = File("liste.csv");
  w->SaveClick();
  EXPECT_EQ(Reads, 60);
  QFile csv(target);
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  const QByteArray written = csv.readAll();
  csv.close();
  EXPECT_TRUE(written.startsWith("10001;Kunde 1\r\n10002;Kunde 2\r\n")) << written.left(40).toStdString();
  // An existing file answered No stays as it was; Yes overwrites it.
  QFile::remove(target);
  ASSERT_TRUE(csv.open(QIODevice::WriteOnly));
  csv.write("alt");
  csv.close();
  Answer = mrNo;
  Shown.clear();
  w->SaveClick();
  EXPECT_EQ(Shown, QStringList{QStringLiteral("Datei existiert bereits! Überschreiben?\n\r") + target});
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  EXPECT_EQ(csv.readAll(), QByteArray("alt"));
  csv.close();
  Answer = mrYes;
  w->SaveClick();
  ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
  // Comparing the whole content shows that the old file was replaced, not appended to, and that a
  // repeated run gives the same bytes.
  EXPECT_EQ(csv.readAll(), written);
  csv.close();

  // Opening: a missing file, a damaged one (the pages stay), then the saved page file.
  const int pages = Rep->PageStore().PageCount();
  QString open;
  w->AskOpenName = [&](const QString& f) {
    EXPECT_EQ(f, QStringLiteral("Orvilan-Report file (*.KZR)|*.KZR"));
    return open;
  };
  Answer = mrOk;
  Shown.clear();
  open = File("fehlt.KZR");
  w->LoadClick();
  QFile bad(File("kaputt.KZR"));
  ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
  // The length is passed because the data holds zero bytes, at which a plain C string would end: 8
  // bytes up to \x01 plus 7 for "garbage" make 15.
  bad.write("KZR\x1A\0\0\0\x01garbage", 15);
  bad.close();
  open = bad.fileName();
  w->LoadClick();
  EXPECT_EQ(Shown, (QStringList{"File does not exist", "Die Datei ist keine gültige Reportdatei."}));
  // Neither failed load may touch what is on view: the page count and the link to the report stay
  // as they were.
  EXPECT_EQ(Rep->PageStore().PageCount(), pages);
  EXPECT_EQ(w->Report(), Rep);

  // A printer of its own gives the second window no report to fall back on. It is declared before
  // the window, which keeps a pointer to it, and so is destroyed after it.
  auto other = std::make_unique<TQRPrinter>();
  TQRStandardPreview loaded(nullptr, other.get(), true, true, true, false, true, false);
  loaded.AskOpenName = [&](const QString&) { return File("liste.KZR"); };
  // The copied function still refers to the same target and filter variables, so they steer this
  // window too.
  loaded.AskSaveName = w->AskSaveName;
  loaded.show();
  loaded.LoadClick();
  // The caption keeps the file extension, while the printer's title drops it.
  EXPECT_EQ(loaded.windowTitle(), QStringLiteral("liste.KZR"));
  EXPECT_EQ(other->Title, QStringLiteral("liste"));
  EXPECT_EQ(other->PageCount(), pages);
  EXPECT_EQ(loaded.Status->text(), QStringLiteral("Seite 1 von %1").arg(pages));
  EXPECT_EQ(loaded.Report(), nullptr);
  // With no report behind it, export and print use the stored pages.
  Reads = 0;
  target = File("geladen.csv");
  filter = 2;
  loaded.SaveClick();
  EXPECT_EQ(Reads, 0);
  QFile again(target);
  ASSERT_TRUE(again.open(QIODevice::ReadOnly));
  // The export from stored pages must match, byte for byte, the one made by running the report.
  EXPECT_EQ(again.readAll(), written);
  Printed = 0;
  loaded.PrintClick();
  EXPECT_EQ(Printed, 1);
  EXPECT_EQ(Reads, 0);
  // A report's print runs the report again.
  w->PrintClick();
  // Printed carries on from the other window's job, so this second job makes 2. Reads was still 0,
  // so the 60 below are one full run caused by this print.
  EXPECT_EQ(Printed, 2);
  EXPECT_EQ(Reads, 60);
}
