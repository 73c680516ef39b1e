// The document window as a user sees it: opened for an account or without one, the views,
// a click on a document node with its pages and preview, the mode table, Windows mode and its
// setting, the popup of the tree.
#include "AppCoreFixture.h"
#include "BTRVIParams.h"
#include "Dokumentenverwaltung.h"
#include "ExplorerDrop.h"
#include "FKTSearch.h"
#include "LockHolderProcess.h"
#include "HelpHook.h"
#include "TDesktopApps.h"
#include "PreviewPane.h"
#include "DocumentWaiting.h"
#include "TRegistry.h"
#include "TShell.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QFile>
#include <QFileDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QTableView>
#include <QMessageBox>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPdfWriter>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>

using archivon::TDokumentenverwaltung;

namespace {

// Drives the document window through real mouse and key events and compares what it shows, what
// its register stores and what lies in the document folder. The base fixture builds a throwaway
// root with sample files, desktop entries and a register of four entries; two derived fixtures add
// a viewer script and then address files with mail settings. Tests open the window through a
// helper and find commands, fields and tree lines by caption or object name. FAnswer holds the
// reply for message boxes and FMessages collects their texts, so both are set up just before the
// step under test. Steps that block in a dialog or wait window need their timer started
// beforehand.
class DokumentenverwaltungTest : public AppCoreFixture {
 protected:
  // The base set-up comes first because the paths below are built from FRoot. The working
  // directory is moved there as well and put back in TearDown. With BTRVI::Pfad[5] empty the
  // window looks for its files in DATA/DOC below the root, which is where the samples are written.
  void SetUp() override {
    AppCoreFixture::SetUp();
    FOldDir = QDir::currentPath();
    QDir::setCurrent(FRoot);
    BTRVI::DataDir = FRoot + QStringLiteral("DATA/BASE/");
    BTRVI::Pfad[6] = BTRVI::DataDir;
    BTRVI::Pfad[5] = QString();
    QDir().mkpath(FRoot + QStringLiteral("DATA/DOC"));
    {
      // A real two-page PDF.
      QPdfWriter pdf(FRoot + QStringLiteral("DATA/DOC/preisliste.pdf"));
      // The painter is declared after the writer and therefore destroyed before it. That order
      // ends the painting first and lets the writer complete the file when the block closes,
      // before a test loads it.
      QPainter painter(&pdf);
      painter.drawText(QPointF(200, 400), QStringLiteral("Preisliste"));
      pdf.newPage();
      painter.drawRect(QRect(100, 100, 2000, 1000));
    }
    // The three files differ in what they can trigger. The broken PDF has a header and an end mark
    // but no objects, so it has the right extension and still cannot be loaded. The RTF holds one
    // word the preview test looks for. The program matters by its name, its content is just two
    // letters.
    Write(QStringLiteral("kaputt.pdf"), "%PDF-1.4\n%%EOF\n");
    Write(QStringLiteral("vertrag.rtf"), "{\\rtf1\\ansi Wartungsvertrag\\par}");
    Write(QStringLiteral("setup.exe"), "MZ");
    // The desktop's applications: a word processor for RTF.
    QDir().mkpath(FRoot + QStringLiteral("xdg/data/applications"));
    // The Exec line is split by the code under test: "writer" becomes the program, "--datei" the
    // first argument and %f the path of the document as the second. The MimeType list ties the
    // entry to RTF, so it must not turn up for a PDF.
    WriteFile(QStringLiteral("xdg/data/applications/textverarbeitung.desktop"),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=Textverarbeitung\nExec=writer --datei %f\n"
                             "MimeType=text/rtf;application/rtf;\n"));
    WriteFile(QStringLiteral("xdg/data/applications/pdf.desktop"),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=PDF-Anzeige\nExec=pdfanzeige %u\n"
                             "MimeType=application/pdf;\n"));
    // Replaces the search folders of the desktop by those of the test. Without this the programs
    // installed on the machine would show up in the list of offered applications, and the exact
    // comparison there would depend on the computer.
    TDesktopApps::SetSearchFolders({FRoot + QStringLiteral("xdg/config")}, {FRoot + QStringLiteral("xdg/data")});
  }
  // The window goes first, while the hooks and the working directory it ran with are still in
  // place. The starter, help handler and search folders are static and would otherwise carry over
  // into the next test, holding references to locals that no longer exist.
  void TearDown() override {
    FWindow.reset();
    TDesktopApps::SetSearchFolders({}, {});
    TDesktopApps::SetStarter({});
    HelpHook::SetHandler({});
    QDir::setCurrent(FOldDir);
    AppCoreFixture::TearDown();
  }
  // The ASSERT in here leaves just this helper, not the calling test; it also requires the helper
  // to return void.
  void Write(const QString& name, const QByteArray& bytes) {
    QFile f(FRoot + QStringLiteral("DATA/DOC/") + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // The window as the entry point makes it, with its register holding three entries.
  TDokumentenverwaltung& Open(QChar kind, const QString& key) {
    // Assigning a new window destroys the one before, so a reference from an earlier call is
    // invalid after the next one. The new window is constructed before the old one is deleted.
    FWindow = std::make_unique<TDokumentenverwaltung>();
    libcommon::TDM_Global& dm = FWindow->DM_Global();
    dm.OpenTableByNumber(39, dm.DOC);
    struct R {
      const char *KZ, *Konto, *Kategorie, *Textname;
    };
    // Each entry serves one case: a supplier's PDF, a customer's RTF, a name without extension
    // whose file does not exist, and a program. The window completes "angebot" to "angebot.doc",
    // which is the name the messages show.
    for (const R& r : {R{"K", "70001", "Preisliste", "preisliste.pdf"}, R{"D", "10002", "Vertrag", "vertrag.rtf"},
                       R{"D", "10003", "Angebot", "angebot"}, R{"D", "10004", "Programm", "setup.exe"}}) {
      dm.DOC.Append();
      dm.DOC.FieldByName(QStringLiteral("KZ")).SetAsString(QLatin1String(r.KZ));
      dm.DOC.FieldByName(QStringLiteral("konto")).SetAsString(QLatin1String(r.Konto));
      dm.DOC.FieldByName(QStringLiteral("key")).SetAsString(QStringLiteral("K") + QLatin1String(r.Konto));
      dm.DOC.FieldByName(QStringLiteral("Kategorie")).SetAsString(QLatin1String(r.Kategorie));
      // The date is stored as a count of days since 30.12.1899. 45658 is 01.01.2025, the date at
      // the start of the tree lines the tests click.
      dm.DOC.FieldByName(QStringLiteral("datum")).SetAsString(QStringLiteral("45658"));
      dm.DOC.FieldByName(QStringLiteral("Textname")).SetAsString(QLatin1String(r.Textname));
      dm.DOC.Post();
    }
    // The filter is set before the window is shown, so the first display already has the account's
    // view. With an empty key the kind is ignored and the window opens without an account.
    if (!key.isEmpty()) FWindow->SetAccountFilter(kind, key);
    FWindow->show();
    // An ASSERT cannot be used in a function that returns a value, so a window that does not
    // appear is recorded as a failure and the test goes on. The short wait afterwards runs the
    // event loop so that pending layout and paint events are handled before the first click.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(FWindow.get()));
    QTest::qWait(50);
    return *FWindow;
  }
  // A command by its text: the tool bars' button first, then the menu's entry.
  QAction* Command(const QString& text) const {
    // Captions are compared exactly, including leading blanks as in "   Per Email versenden" and "
    // Beenden". Callers use the result without a check for null, so a changed caption has to be
    // changed in the tests too.
    for (QToolBar* bar : FWindow->findChildren<QToolBar*>())
      for (QAction* a : bar->actions())
        if (a->text() == text) return a;
    for (QAction* a : FWindow->findChildren<QAction*>())
      if (a->text() == text) return a;
    return nullptr;
  }
  // Looks the widget up by its object name at any depth below the window. The object names are
  // therefore part of what the tests rely on, and renaming one yields a null pointer here.
  QComboBox* Combo(const char* name) const { return FWindow->findChild<QComboBox*>(QLatin1String(name)); }
  QToolButton* AccountButton() const { return FWindow->findChild<QToolButton*>(QStringLiteral("dxbbNurKonto")); }
  bool AccountButtonShown() const { return AccountButton()->isVisible(); }
  // Clicks the tree line whose text is Text (its group opened first).
  bool ClickNode(const QString& text) {
    QTreeView* tree = FWindow->Tree();
    // A line inside a closed group has no rectangle to click, so the groups are opened before the
    // position is asked for.
    tree->expandAll();
    // Starts at the first top-level row and descends into the children, stopping at the first
    // exact match. Two documents with the same line text could not be told apart, which is why the
    // sample entries differ in account and file name.
    const QModelIndexList hits =
        FWindow->TreeModel()->match(FWindow->TreeModel()->index(0, 0), Qt::DisplayRole, text, 1,
                                    Qt::MatchRecursive | Qt::MatchExactly);
    if (hits.isEmpty()) return false;
    // A line outside the visible part would give a point beyond the viewport, so it is scrolled in
    // before its rectangle is read. The click goes to the viewport because that is the widget of
    // an item view that receives mouse events.
    tree->scrollTo(hits.first());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(hits.first()).center());
    return true;
  }
  QPushButton* Button(const QString& text) const {
    for (QPushButton* b : FWindow->findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }
  QLineEdit* Field(const char* name) const { return FWindow->findChild<QLineEdit*>(QLatin1String(name)); }
  // The register's field of the entry whose file name is Textname.
  QString Stored(const char* textname, const char* field) {
    btrv::TBTRVTable& doc = FWindow->DM_Global().DOC;
    // The register's cursor belongs to the window as well. The bookmark puts it back after the
    // search, otherwise reading a value here would change the entry the window works on.
    const QByteArray keep = doc.GetBookmark();
    QString value;
    // Runs through to the end, so the last entry with this file name wins. If none matches the
    // result is an empty string, the same as for an empty field: the delete tests therefore ask
    // for "konto", which is filled in each sample entry, to tell that the entry is gone.
    for (doc.First(); !doc.Eof(); doc.Next())
      if (doc.FieldByName(QStringLiteral("Textname")).AsString().trimmed() == QLatin1String(textname))
        value = doc.FieldByName(QLatin1String(field)).AsString().trimmed();
    doc.GotoBookmark(keep);
    return value;
  }
  // Three project heads: one plain, one invoiced in parts with a site and a subject.
  void AddProjects(libcommon::TDM_Global& dm) {
    // The table is opened just for writing the heads and closed at the end. The picker test
    // depends on that, since it expects the picker to open the table itself and to leave it
    // closed.
    dm.OpenTableByNumber(17, dm.FKT);
    struct H {
      const char *Key, *Konto, *RechnNr, *RechDate;
      int TRechNr;
      const char *Baustelle, *Betr1, *Betr2;
    };
    // The heads cover the optional lines of the picker's info text. 1001 has no invoice number,
    // date 0 and part number 1, so none of the three invoice lines appears. 1002 fills them: date
    // 45658 reads 01.01.2025 and part number 3 reads 2. Its two subject parts join to
    // "Kesseltausch".
    for (const H& h : {H{"1001", "10001", "", "0", 1, "", "Wartung", ""},
                       H{"1002", "10002", "R-2002", "45658", 3, "Halle 2", "Kessel", "tausch"},
                       H{"1003", "10003", "", "0", 0, "", "", ""}}) {
      dm.FKT.Append();
      auto set = [&](const char* f, const QString& v) { dm.FKT.FieldByName(QLatin1String(f)).SetAsString(v); };
      set("KEY", QLatin1String(h.Key));
      set("KONTO", QLatin1String(h.Konto));
      set("DATUM", QStringLiteral("02.01.2025"));
      set("BEZEICHN", QStringLiteral("Wohnbau Nord"));
      set("STRASSE", QStringLiteral("Hafenstr. 3"));
      set("ORT", QStringLiteral("22111 Hamburg"));
      // Empty values are not written, so these fields keep the state a freshly appended record
      // has.
      if (*h.RechnNr) set("RECHNNR", QLatin1String(h.RechnNr));
      set("RechDate", QLatin1String(h.RechDate));
      dm.FKT.FieldByName(QStringLiteral("TRECHNR")).SetAsInteger(h.TRechNr);
      if (*h.Baustelle) set("BAUSTELLE", QLatin1String(h.Baustelle));
      if (*h.Betr1) set("BETR1", QLatin1String(h.Betr1));
      if (*h.Betr2) set("BETR2", QLatin1String(h.Betr2));
      dm.FKT.Post();
    }
    dm.FKT.Close();
  }
  // Runs Act on the modal window that opens when Trigger runs.
  template <class TWidget>
  static void OnModal(const std::function<void()>& trigger, const std::function<void(TWidget*)>& act) {
    // The trigger usually blocks in the event loop of the dialog it opens, so the code that
    // operates the dialog has to run from a timer started before it. The timer looks every 10 ms
    // for a modal window of the wanted type. Another type makes the cast null and the polling goes
    // on.
    bool seen = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      auto* w = qobject_cast<TWidget*>(QApplication::activeModalWidget());
      if (!w) return;
      // Stopped before the action runs, because the clicks in it can process events again and a
      // second timer tick would start the action a second time on the same window.
      poll.stop();
      seen = true;
      act(w);
      // Closing a window the action left open ends its event loop, so the trigger can return and
      // the test does not hang.
      if (w->isVisible()) w->close();  // never left open
    });
    poll.start();
    trigger();
    // Needed when no matching window came up: the timer is then still running, and the expectation
    // below reports the dialog that did not appear.
    poll.stop();
    EXPECT_TRUE(seen);
  }
  QString FOldDir;
  // Owns the window. Open hands out a reference into it, and TearDown destroys it before the hooks
  // are reset.
  std::unique_ptr<TDokumentenverwaltung> FWindow;
};

TEST_F(DokumentenverwaltungTest, OpenedForSupplierStartsInItsViewWithTheButtonDown) {
  TDokumentenverwaltung& w = Open(QLatin1Char('K'), QStringLiteral("70001"));
  EXPECT_EQ(w.windowTitle(), QStringLiteral("Dokumentenverwaltung"));
  EXPECT_EQ(Combo("CBKategorie")->currentText(), QStringLiteral("Lieferanten"));
  ASSERT_TRUE(AccountButtonShown());
  EXPECT_TRUE(AccountButton()->isChecked());
  EXPECT_EQ(AccountButton()->text(), QStringLiteral("Nur Kreditor 70001"));
  EXPECT_EQ(AccountButton()->toolTip(), QStringLiteral("Schaltet die Filterung nach Kreditor 70001 ein/aus."));
  // The status counts the records that were loaded, not those shown: four entries are read
  // although the account filter leaves a single line in the tree.
  EXPECT_EQ(w.StatusDetails(), QStringLiteral("4 Datens\u00e4tze wurden geladen"));
  EXPECT_EQ(w.TreeModel()->item(0)->text(), QStringLiteral("Lieferanten"));
  EXPECT_EQ(w.TreeModel()->item(0)->rowCount(), 1);
  EXPECT_TRUE(w.Tree()->isExpanded(w.TreeModel()->index(0, 0)));  // groups shown, documents hidden

  // A PDF: page 2 hidden, page 1 with the type, the status names the file and its folder.
  ASSERT_TRUE(ClickNode(QStringLiteral("01.01.2025 | preisliste.pdf")));
  // Tab indexes count from zero, so index 1 is the second page. In this view the line text has
  // just the date and the file name; the category view puts account, key and project in between.
  auto* pages = w.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
  EXPECT_FALSE(pages->isTabVisible(1));
  EXPECT_TRUE(w.findChild<QWidget*>(QStringLiteral("panDokInfo"))->isVisible());
  // The expected text is asked from the same function with another file name of the same
  // extension. That keeps the test independent of the wording while checking that the extension
  // decides the type.
  EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("labDateiTyp"))->text(), TShell::FileTypeName(QStringLiteral("x.pdf")));
  EXPECT_TRUE(w.StatusDetails().startsWith(QStringLiteral("preisliste.pdf  in  "))) << w.StatusDetails().toStdString();
  // The PDF shows in the preview, both pages, fitted as "Darstellung" says.
  EXPECT_EQ(w.StatusState(), QStringLiteral("Datei geladen"));
  // Kind tells which view of the preview is in use: 4 is the PDF view, 2 the text view and 3 the
  // info label, as the expectations in this and later tests show. The ASSERT stops here because
  // the lines below read the PDF view.
  ASSERT_EQ(w.Preview()->Kind(), 4);
  EXPECT_TRUE(w.Preview()->PdfView()->isVisible());
  EXPECT_EQ(w.Preview()->PdfDocument()->pageCount(), 2);
  struct TZoom {
    const char* Mode;
    QPdfView::ZoomMode Zoom;
  };
  // Each caption of the size box is paired with the zoom mode it has to set. "Original" comes last
  // on purpose for the check after the loop, which reads the factor that this mode leaves behind.
  for (const TZoom& z : {TZoom{"Skaliert", QPdfView::ZoomMode::FitInView}, TZoom{"Automatisch", QPdfView::ZoomMode::FitToWidth},
                         TZoom{"Original", QPdfView::ZoomMode::Custom}}) {
    Combo("CBSizeMode")->setCurrentText(QLatin1String(z.Mode));
    EXPECT_EQ(w.Preview()->PdfView()->zoomMode(), z.Zoom) << z.Mode;
  }
  EXPECT_EQ(w.Preview()->PdfView()->zoomFactor(), 1.0);

  // The button up: every supplier document (one here), then the view "Kategorie" lists all.
  AccountButton()->click();
  // There is one supplier entry in the register, so the count is 1 with the button down and up.
  // The switch of the view below is what brings the other three entries in.
  EXPECT_EQ(w.TreeModel()->item(0)->rowCount(), 1);
  Combo("CBKategorie")->setCurrentIndex(archivon::dvKategorie);
  EXPECT_EQ(w.TreeModel()->item(0)->text(), QStringLiteral("Kategorie"));
  EXPECT_EQ(w.TreeModel()->item(0)->rowCount(), 4);
  // The rebuild leaves no document shown.
  EXPECT_FALSE(w.findChild<QWidget*>(QStringLiteral("panDokInfo"))->isVisible());
  EXPECT_EQ(w.StatusState(), QStringLiteral("W\u00e4hlen Sie ein Dokument"));
}

TEST_F(DokumentenverwaltungTest, WithoutAccountCategoryViewRtfPreviewAndMissingFile) {
  TDokumentenverwaltung& w = Open(QChar(), QString());
  EXPECT_EQ(Combo("CBKategorie")->currentText(), QStringLiteral("Kategorie"));
  EXPECT_FALSE(AccountButton()->isVisible());
  EXPECT_TRUE(w.findChild<QLabel*>(QStringLiteral("labSendeInfo")) != nullptr);
  // In the category view the line is made of date, account, key, project and file name. The key is
  // "K" plus the account here, and an entry without a project shows "(ohne Projekt)".
  ASSERT_TRUE(ClickNode(QStringLiteral("01.01.2025 | 10002 | K10002 | (ohne Projekt) | vertrag.rtf")));
  EXPECT_EQ(w.StatusState(), QStringLiteral("Datei geladen"));
  EXPECT_EQ(w.Preview()->Kind(), 2);
  EXPECT_TRUE(w.Preview()->TextView()->toPlainText().contains(QStringLiteral("Wartungsvertrag")));
  EXPECT_TRUE(w.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->isTabVisible(1));
  // "Öffnen mit Std." hands the document to the desktop.
  QStringList opened;
  // Replaces the call to the desktop by one that notes the path and reports success. It refers to
  // a local list, so it is taken out again before the test ends.
  TShell::SetLauncher([&](const QUrl& url) { return opened << url.toLocalFile(), true; });
  // The button is searched again on each call. The cast in the last return is needed because both
  // returns of the lambda must have the same type, and a plain nullptr has its own.
  auto openButton = [&] {
    for (QPushButton* b : w.findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("\u00d6ffnen mit Std.")) return b;
    return static_cast<QPushButton*>(nullptr);
  };
  ASSERT_TRUE(openButton()->isEnabled());
  openButton()->click();
  ASSERT_EQ(opened.size(), 1);
  EXPECT_TRUE(opened.first().endsWith(QStringLiteral("vertrag.rtf")));

  // A document without its file: the box and "Datei nicht gefunden!".
  FMessages.clear();
  // The stored name has no extension, so the window looks for "angebot.doc". The click alone
  // reports the absent file; no command has to be given.
  ASSERT_TRUE(ClickNode(QStringLiteral("01.01.2025 | 10003 | K10003 | (ohne Projekt) | angebot")));
  EXPECT_EQ(w.StatusState(), QStringLiteral("Datei nicht gefunden!"));
  ASSERT_EQ(FMessages.size(), 1) << FMessages.join(u'|').toStdString();
  EXPECT_TRUE(FMessages.first().endsWith(QStringLiteral("angebot.doc nicht gefunden!"))) << FMessages.first().toStdString();

  // A program the register names is refused.
  ASSERT_TRUE(ClickNode(QStringLiteral("01.01.2025 | 10004 | K10004 | (ohne Projekt) | setup.exe")));
  // Cleared after the click so that the comparison below covers just the message from the button.
  FMessages.clear();
  openButton()->click();
  TShell::SetLauncher({});
  // The count is still the one from the RTF, which shows that the refusal came before the launcher
  // was called and not after it.
  EXPECT_EQ(opened.size(), 1);
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("Die Datei setup.exe ist ein Programm und wird nicht ge\u00f6ffnet.")});
}

TEST_F(DokumentenverwaltungTest, ModeTableWindowsModeAndItsSetting) {
  TDokumentenverwaltung& w = Open(QChar(), QString());
  struct TCase {
    int Mode;
    bool New, Save, NoSave, Word, Delete, Email, Quit, FileButtons;
  };
  // Mode 0 is browsing, mode 2 naming a new document, mode 3 editing. "Programm starten" is
  // enabled in mode 2 alone, and quitting, deleting and mailing in mode 0 alone. Saving and
  // discarding go together in modes 2 and 3.
  const TCase cases[] = {{0, true, false, false, false, true, true, true, true},
                         {2, false, true, true, true, false, false, false, false},
                         {3, false, true, true, false, false, false, false, false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Mode);
    w.SetButtonMode(c.Mode);
    EXPECT_EQ(Command(QStringLiteral("Neues Dokument"))->isEnabled(), c.New);
    EXPECT_EQ(Command(QStringLiteral("Speichern"))->isEnabled(), c.Save);
    EXPECT_EQ(Command(QStringLiteral("Nicht speichern"))->isEnabled(), c.NoSave);
    EXPECT_EQ(Command(QStringLiteral("Programm starten"))->isEnabled(), c.Word);
    EXPECT_EQ(Command(QStringLiteral("L\u00f6schen"))->isEnabled(), c.Delete);
    EXPECT_EQ(Command(QStringLiteral("   Per Email versenden"))->isEnabled(), c.Email);
    EXPECT_EQ(Command(QStringLiteral("  Beenden"))->isEnabled(), c.Quit);
    for (QPushButton* b : w.findChildren<QPushButton*>())
      if (b->text() == QStringLiteral("Eigenschaften")) {
        // isHidden asks for the widget's own flag. isVisible would also be false when the page
        // holding the button is not the current one, and would then say nothing about the mode.
        EXPECT_EQ(!b->isHidden(), c.FileButtons);
      }
  }
  // Back to browsing, since the table ends in mode 3 and the steps below are those of a window at
  // rest.
  w.SetButtonMode(0);
  for (const char* disabled : {"Speichern unter ...", "Seite einrichten", "Drucken"})
    EXPECT_FALSE(Command(QLatin1String(disabled))->isEnabled()) << disabled;

  // No stored value: the preview shows; Windows mode hides it and disables "Nur OLE zeigen".
  EXPECT_FALSE(w.WindowsMode());
  EXPECT_TRUE(w.Preview()->isVisible());
  Command(QStringLiteral("Windows Modus"))->trigger();
  EXPECT_TRUE(w.WindowsMode());
  EXPECT_FALSE(w.Preview()->isVisible());
  EXPECT_FALSE(Command(QStringLiteral("Nur OLE zeigen"))->isEnabled());
  // Closing is what stores the setting, so the value is read afterwards. The object itself lives
  // on until the next Open.
  w.close();
  TRegistry reg;
  // The second argument forbids creating the key. The ASSERT thus fails if closing the window did
  // not write there at all, instead of opening a new empty key.
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Tessavon\\Orvilan\\"), false));
  EXPECT_TRUE(reg.ReadBool(QStringLiteral("HistoryWindowsMode")));
  // The next window starts in Windows mode.
  TDokumentenverwaltung& again = Open(QChar(), QString());
  // The reference w is no longer valid from here on, because Open replaced the window it pointed
  // to. The new window has read the stored value by itself; nobody pressed the button.
  EXPECT_TRUE(again.WindowsMode());
  EXPECT_FALSE(again.Preview()->isVisible());
  EXPECT_GE(again.minimumWidth(), 660);
  EXPECT_GE(again.minimumHeight(), 485);
  // At the minimum size every command of the tool bars is on screen (no overflow).
  again.resize(again.minimumSize());
  // The tool bars get their new layout through events, so the loop has to run before the positions
  // are read.
  QTest::qWait(50);
  // A tool bar that is too narrow hides the buttons that do not fit behind an extension. The check
  // therefore asks both that the button is visible and that its right edge lies within the bar.
  // Separators and hidden actions are skipped, as are actions without a widget.
  for (QToolBar* bar : again.findChildren<QToolBar*>())
    for (QAction* a : bar->actions())
      if (a->isVisible() && !a->isSeparator())
        if (QWidget* button = bar->widgetForAction(a)) {
          EXPECT_TRUE(button->isVisible()) << a->text().toStdString();
          EXPECT_LE(button->geometry().right(), bar->width()) << a->text().toStdString();
        }
}

TEST_F(DokumentenverwaltungTest, PreviewOfAPdfThatCannotBeReadShowsItsInfo) {
  // The pane is used alone, without the window. A good file is loaded first and the broken one
  // into the same pane, so the test also shows that the second load clears the first: the page
  // count drops from 2 to 0 and the kind from 4 to 3.
  archivon::TPreviewPane pane;
  EXPECT_TRUE(pane.LoadFile(FRoot + QStringLiteral("DATA/DOC/preisliste.pdf")));
  EXPECT_EQ(pane.Kind(), 4);
  EXPECT_FALSE(pane.LoadFile(FRoot + QStringLiteral("DATA/DOC/kaputt.pdf")));
  EXPECT_EQ(pane.Kind(), 3);
  EXPECT_TRUE(pane.InfoView()->text().startsWith(QStringLiteral("Datei nicht per OLE darstellbar\n")));
  EXPECT_EQ(pane.PdfDocument()->pageCount(), 0);
}

TEST_F(DokumentenverwaltungTest, FileCommandsPropertiesOpenWithAndPrograms) {
  TDokumentenverwaltung& w = Open(QChar(), QString());
  ASSERT_TRUE(ClickNode(QStringLiteral("01.01.2025 | 10002 | K10002 | (ohne Projekt) | vertrag.rtf")));
  // The type from the file-type table: RTF has an application here.
  const QString type = w.findChild<QLabel*>(QStringLiteral("labDateiTyp"))->text();
  EXPECT_FALSE(type.isEmpty());
  EXPECT_NE(type, QStringLiteral("(Zugeh\u00f6rige Applikation unbekannt)"));
  FMessages.clear();
  Button(QStringLiteral("Eigenschaften"))->click();
  ASSERT_EQ(FMessages.size(), 1);
  EXPECT_TRUE(FMessages[0].startsWith(QStringLiteral("Name: vertrag.rtf\r\nOrdner: "))) << FMessages[0].toStdString();
  EXPECT_TRUE(FMessages[0].contains(QStringLiteral("\r\nGe\u00e4ndert: ")));

  // "Öffnen mit...": the applications of the type; the chosen one gets the file as one argument.
  QString program;
  QStringList arguments;
  // Takes the place of starting a process and keeps the program and its arguments for the checks
  // below. TearDown removes it.
  TDesktopApps::SetStarter([&](const QString& p, const QStringList& a) { return program = p, arguments = a, true; });
  QPushButton* openWith = Button(QStringLiteral("\u00d6ffnen mit..."));
  ASSERT_TRUE(openWith->isEnabled());
  QStringList offered;
  // The list is read before the button is pressed, because the dialog ends with it. No line is
  // clicked: the dialog has to open with an entry already chosen, otherwise the starter would not
  // get a program.
  OnModal<QDialog>([&] { openWith->click(); },
                   [&](QDialog* d) {
                     auto* list = d->findChild<QListWidget*>(QStringLiteral("lbPrograms"));
                     for (int i = 0; i < list->count(); ++i) offered << list->item(i)->text();
                     for (QPushButton* b : d->findChildren<QPushButton*>())
                       if (b->text() == QStringLiteral("\u00d6ffnen")) b->click();
                   });
  // One name is expected although two desktop entries exist. The PDF viewer does not list an RTF
  // type and so must not be offered.
  EXPECT_EQ(offered, QStringList{QStringLiteral("Textverarbeitung")});
  EXPECT_EQ(program, QStringLiteral("writer"));
  // "writer --datei %f" gives two arguments. The path arrives whole as one of them and not cut up
  // at blanks or joined to the option.
  ASSERT_EQ(arguments.size(), 2);
  EXPECT_EQ(arguments[0], QStringLiteral("--datei"));
  EXPECT_TRUE(arguments[1].endsWith(QStringLiteral("/DATA/DOC/vertrag.rtf"))) << arguments[1].toStdString();

  // A program the register names is refused before any choice.
  ASSERT_TRUE(ClickNode(QStringLiteral("01.01.2025 | 10004 | K10004 | (ohne Projekt) | setup.exe")));
  program.clear();
  FMessages.clear();
  openWith->click();
  // The program name was cleared before the click, so an empty value proves that the starter was
  // not called for this file.
  EXPECT_TRUE(program.isEmpty());
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("Die Datei setup.exe ist ein Programm und wird nicht ge\u00f6ffnet.")});
  // Return in the tree runs no file command, Escape does not close the window.
  FMessages.clear();
  QTest::keyClick(w.Tree(), Qt::Key_Return);
  QTest::keyClick(w.Tree(), Qt::Key_Escape);
  // The list was emptied before the two key presses, so a file command started by Return would
  // have left its message or a refusal here.
  EXPECT_TRUE(FMessages.isEmpty());
  EXPECT_TRUE(w.isVisible());
  // The help key asks for the window's help.
  QList<int> contexts;
  // The handler receives the help number the window asks for and returns true for handled. A
  // single entry in the list also shows that one key press asks once.
  HelpHook::SetHandler([&](int context) { return contexts << context, true; });
  QTest::keyClick(w.Tree(), Qt::Key_F1);
  EXPECT_EQ(contexts, QList<int>{2003});
}

TEST_F(DokumentenverwaltungTest, PendingChangesSavedOnYesDroppedOnNoAndAUsedListRebuilds) {
  TDokumentenverwaltung& w = Open(QChar(), QString());
  const QString rtf = QStringLiteral("01.01.2025 | 10002 | K10002 | (ohne Projekt) | vertrag.rtf");
  const QString pdf = QStringLiteral("01.01.2025 | 70001 | K70001 | (ohne Projekt) | preisliste.pdf");
  ASSERT_TRUE(ClickNode(rtf));
  // Makes the fields editable directly, without the double-click that opens an application. That
  // leaves a changed entry in a window whose tree can still be clicked, which is the situation the
  // question is about.
  w.SetInfoFieldsEnabled(true);
  QTest::keyClicks(Field("betr1"), QStringLiteral("Neu"));
  FMessages.clear();
  FAnswer = mrYes;
  ASSERT_TRUE(ClickNode(pdf));
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("\u00c4nderungen speichern?")});
  // The typing went to the entry that was left, not to the one clicked, while the fields already
  // show the new one.
  EXPECT_EQ(Stored("vertrag.rtf", "betr1"), QStringLiteral("Neu"));
  EXPECT_TRUE(Field("Textname")->text() == QStringLiteral("preisliste.pdf"));

  // "Nein" drops the change.
  w.SetInfoFieldsEnabled(true);
  // The change is made on the PDF's entry, which became the current one by the click above.
  QTest::keyClicks(Field("betr2"), QStringLiteral("Verworfen"));
  FMessages.clear();
  FAnswer = mrNo;
  ASSERT_TRUE(ClickNode(rtf));
  EXPECT_EQ(FMessages.size(), 1);
  EXPECT_EQ(Stored("preisliste.pdf", "betr2"), QString());
  // Nothing changed: no question.
  FMessages.clear();
  ASSERT_TRUE(ClickNode(pdf));
  EXPECT_TRUE(FMessages.isEmpty());
  // A new record is not asked about once.
  w.SetInfoFieldsEnabled(true);
  QTest::keyClicks(Field("betr1"), QStringLiteral("x"));
  // The mark for a new record suppresses the question for one change of the entry. It is not reset
  // here, and the next change further down is asked about again, which shows that leaving the
  // entry used it up.
  w.SetNewRecord(true);
  ASSERT_TRUE(ClickNode(rtf));
  EXPECT_TRUE(FMessages.isEmpty());

  // A category chosen from the list: asked, and the tree is built again with nothing shown.
  w.SetInfoFieldsEnabled(true);
  // The arrow key moves the closed list to the next category, which counts as an edit like typing
  // does.
  QTest::keyClick(Combo("CBKat"), Qt::Key_Down);
  FAnswer = mrYes;
  ASSERT_TRUE(ClickNode(pdf));
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("\u00c4nderungen speichern?")});
  // Saving a changed category moves the document to another group, so the tree is rebuilt. The
  // click that caused the saving loses its selection with that, and no document is shown although
  // one was clicked.
  EXPECT_EQ(w.StatusState(), QStringLiteral("W\u00e4hlen Sie ein Dokument"));
  EXPECT_EQ(w.StatusDetails(), QStringLiteral("4 Datens\u00e4tze wurden geladen"));
  EXPECT_FALSE(w.findChild<QWidget*>(QStringLiteral("panDokInfo"))->isVisible());
  // The test compares against the old category only, as it does not depend on which entry follows
  // in the list.
  EXPECT_NE(Stored("vertrag.rtf", "Kategorie"), QStringLiteral("Vertrag"));
}

TEST_F(DokumentenverwaltungTest, ProjectPickerInfoPaneTypingAndItsKey) {
  TDokumentenverwaltung& w = Open(QChar(), QString());
  libcommon::TDM_Global& dm = w.DM_Global();
  AddProjects(dm);
  {
    // The picker lives in its own block because its end is part of the test: the table has to be
    // closed once it is destroyed.
    archivon::TFKTSearch_Form picker(dm);
    picker.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
    EXPECT_EQ(picker.windowTitle(), QStringLiteral("Projekt w\u00e4hlen..."));
    EXPECT_EQ(picker.minimumSize(), QSize(497, 382));
    EXPECT_FALSE(picker.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(dm.FKT.Active());
    QAbstractItemModel* model = picker.FKTGrid->model();
    ASSERT_EQ(model->rowCount(), 3);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Projekt"));
    EXPECT_EQ(model->headerData(20, Qt::Horizontal).toString(), QStringLiteral("Anrede"));
    // Two neighbouring rows are enough to see the alternating background.
    EXPECT_EQ(model->data(model->index(0, 0), Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 238));
    EXPECT_EQ(model->data(model->index(1, 0), Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 204));
    // The first head: no invoice, no part invoice.
    const QString first = picker.Info->toPlainText();
    // The first column is 13 characters wide: "Projekt-Nr" and three blanks in the heading, "1001"
    // and nine blanks below it.
    EXPECT_TRUE(first.startsWith(QStringLiteral("Projekt-Nr   Kunden-Nr:\n1001         10001\nDatum: 02.01.2025\n")))
        << first.toStdString();
    EXPECT_FALSE(first.contains(QStringLiteral("Rechnungsnr")));
    EXPECT_FALSE(first.contains(QStringLiteral("Rechn.Datum")));
    EXPECT_FALSE(first.contains(QStringLiteral("Teilrech.Nr.")));
    // A click on the invoiced head.
    QTest::mouseClick(picker.FKTGrid->viewport(), Qt::LeftButton, {},
                      picker.FKTGrid->visualRect(model->index(1, 0)).center());
    // The text is split so that whole lines are compared. "Teilrech.Nr.: 2" comes from the stored
    // number 3, and the labels for address and subject stand on lines of their own with trailing
    // blanks that belong to the expected text.
    const QStringList lines = picker.Info->toPlainText().split(QLatin1Char('\n'));
    for (const char* line : {"Rechnungsnr: R-2002", "Rechn.Datum: 01.01.2025", "Teilrech.Nr.: 2", "Adresse:     ",
                             "Wohnbau Nord", "Baustelle: Halle 2", "Betreff  :   ", "Kesseltausch"})
      EXPECT_TRUE(lines.contains(QLatin1String(line))) << line << "\n" << lines.join(u'|').toStdString();
    // Typing jumps to the project number.
    QTest::keyClicks(picker.FKTGrid, QStringLiteral("1003"));
    // Typing the number selected the third head without a click, and the info text followed it.
    EXPECT_TRUE(picker.Info->toPlainText().contains(QStringLiteral("1003         10003")));
    // "Abbruch": no key.
    picker.Abbruch->click();
    // Filled beforehand so that the test sees the call emptying the string after a cancel, not
    // just leaving it untouched.
    QString key = QStringLiteral("alt");
    picker.GetSelectedKey(key);
    EXPECT_TRUE(key.isEmpty());
  }
  EXPECT_FALSE(dm.FKT.Active());  // closed with the picker

  // The project field asks the picker; a double-click on a head takes its key over.
  w.SetInfoFieldsEnabled(true);
  // The spy counts the signal, so a key handed over twice would be noticed as well as one that
  // does not arrive.
  QSignalSpy chosen(&w, &TDokumentenverwaltung::ProjectChosen);
  OnModal<archivon::TFKTSearch_Form>(
      [&] { QTest::mouseDClick(Field("Kommnr"), Qt::LeftButton); },
      [&](archivon::TFKTSearch_Form* picker) {
        // Row 1 is project 1002. The click lands in the third column, so the key has to come from
        // the row and not from the cell that was hit.
        const QRect row = picker->FKTGrid->visualRect(picker->FKTGrid->model()->index(1, 2));
        QTest::mouseClick(picker->FKTGrid->viewport(), Qt::LeftButton, {}, row.center());
        QTest::mouseDClick(picker->FKTGrid->viewport(), Qt::LeftButton, {}, row.center());
      });
  EXPECT_EQ(Field("Kommnr")->text(), QStringLiteral("1002"));
  ASSERT_EQ(chosen.size(), 1);
  EXPECT_EQ(chosen[0][0].toString(), QStringLiteral("1002"));
  EXPECT_TRUE(dm.FKT.Active());  // open again for the new document's address
  // Read-only (browsing): F2 does nothing.
  w.SetInfoFieldsEnabled(false);
  // On a read-only field the key must not open the picker. The unchanged count of the spy shows
  // that no project was chosen.
  QTest::keyClick(Field("Kommnr"), Qt::Key_F2);
  EXPECT_EQ(chosen.size(), 1);
}

}  // namespace

namespace {

TEST(ArchivonWaitForm, CancelSetsTheFlagUntilTheButtonIsShownAgain) {
  // A freshly made form is small and has no visible button. Asking for the button widens it from
  // 330 to 420 while the height stays at 110.
  archivon::TWaitForm wait;
  EXPECT_EQ(wait.size(), QSize(330, 110));
  EXPECT_TRUE(wait.windowFlags() & Qt::WindowStaysOnTopHint);
  wait.show();
  EXPECT_FALSE(wait.Button1->isVisible());
  wait.ShowCancelButton();
  EXPECT_EQ(wait.size(), QSize(420, 110));
  ASSERT_TRUE(wait.Button1->isVisible());
  EXPECT_EQ(wait.Button1->text(), QStringLiteral("&Abbruch"));
  EXPECT_FALSE(wait.Cancelled());
  QTest::mouseClick(wait.Button1, Qt::LeftButton);
  EXPECT_TRUE(wait.Cancelled());
  // Showing the button again clears the flag, so one form can be used for a second wait without
  // the old cancel ending it at once.
  wait.ShowCancelButton();
  EXPECT_FALSE(wait.Cancelled());
}

}  // namespace

// Editing in the desktop's application: a small viewer script is the default application of
// RTF and PDF files; it notes its arguments and ends once its stop file exists.
class DocumentEditingTest : public DokumentenverwaltungTest {
 protected:
  void SetUp() override {
    DokumentenverwaltungTest::SetUp();
    const QString script = FRoot + QStringLiteral("betrachter.sh");
    // The script writes its arguments to a log and then checks every 0.05 seconds for the stop
    // file. Running and ending are thus both under the test's control. The placeholder %1 occurs
    // twice and both are replaced by the root, which is why the log and the stop file lie there.
    WriteFile(QStringLiteral("betrachter.sh"), QStringLiteral("#!/bin/sh\necho \"$@\" >> '%1betrachter.log'\n"
                                                              "while [ ! -e '%1betrachter.stop' ]; do sleep 0.05; done\n")
                                                   .arg(FRoot));
    // A file just written is not executable, and the Exec line names the script directly, so the
    // owner's right to run it has to be added.
    QFile::setPermissions(script, QFile::permissions(script) | QFileDevice::ExeOwner);
    // arg replaces %1 with the script's path and leaves %f as it is, since that is not a numbered
    // placeholder. It stays in the entry for the document's path.
    WriteFile(QStringLiteral("xdg/data/applications/betrachter.desktop"),
              QStringLiteral("[Desktop Entry]\nType=Application\nName=Betrachter\nExec=%1 %f\n"
                             "MimeType=text/rtf;application/rtf;application/pdf;\n")
                  .arg(script));
    QDir().mkpath(FRoot + QStringLiteral("xdg/config"));
    // The entries from the base fixture claim RTF and PDF as well. This list names the viewer as
    // the default for both types, so which program is started does not depend on the order in
    // which the entries are found.
    WriteFile(QStringLiteral("xdg/config/mimeapps.list"),
              QStringLiteral("[Default Applications]\ntext/rtf=betrachter.desktop\napplication/rtf=betrachter.desktop\n"
                             "application/pdf=betrachter.desktop\n"));
  }
  void TearDown() override {
    // Has to happen while the root still exists, because the viewer looks for the stop file there.
    // The remover is static and is put back to the normal one.
    Stop();  // no viewer outlives its test
    TDokumentenverwaltung::SetFileRemover({});
    DokumentenverwaltungTest::TearDown();
  }
  // The stop file stays in place once written. A viewer started later ends at once until the file
  // is removed again.
  void Stop() { WriteFile(QStringLiteral("betrachter.stop"), QString()); }
  // An absent log gives an empty text, which the tests read as "the viewer was not started".
  QString ViewerLog() { return QFile::exists(FRoot + QStringLiteral("betrachter.log")) ? ReadFile(QStringLiteral("betrachter.log")) : QString(); }
  bool DoubleClickNode(const QString& text) {
    // The single click makes the line current, and the double-click then goes to the current
    // line's position as it is after that click. If the double-click starts the viewer, the call
    // returns only after the waiting has ended, so a timer that stops the viewer has to be set
    // before it.
    if (!ClickNode(text)) return false;
    QTreeView* tree = FWindow->Tree();
    QTest::mouseDClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(tree->currentIndex()).center());
    return true;
  }
  // The same day count the register uses, where 01.01.2025 is 45658. Both sides are taken from the
  // current date, so no test depends on a particular day.
  static QString Today() { return QString::number(QDate(1899, 12, 30).daysTo(QDate::currentDate())); }
  // These lines are those of the category view. They fit as long as account, key and project of
  // the entry keep their sample values; after saving another key the line reads differently.
  const QString FRtf = QStringLiteral("01.01.2025 | 10002 | K10002 | (ohne Projekt) | vertrag.rtf");
  const QString FPdf = QStringLiteral("01.01.2025 | 70001 | K70001 | (ohne Projekt) | preisliste.pdf");
  const QString FMissing = QStringLiteral("01.01.2025 | 10003 | K10003 | (ohne Projekt) | angebot");
};

TEST_F(DocumentEditingTest, AWordFileOpensInItsApplicationWaitsAndIsSavedInTheRegister) {
  TDokumentenverwaltung& w = Open(QChar(), QString());
  // While the viewer runs: the wait window, the document window disabled.
  bool sawWait = false;
  // Ended later than a program that hands its file on would end.
  QTimer::singleShot(2300, [&] {
    // Runs inside the event loop of the waiting window, while the double-click below has not
    // returned. The ASSERT leaves this lambda alone, and the viewer is then not stopped by it.
    QWidget* wait = w.ActiveWaitForm();
    ASSERT_NE(wait, nullptr);
    // Kept in a variable and checked after the double-click, which also proves that the timer
    // really fired during the wait.
    sawWait = wait->isVisible() && !w.isEnabled();
    EXPECT_EQ(wait->windowTitle(), QStringLiteral("Externe Dokumentenbearbeitung (Windows Modus)"));
    EXPECT_EQ(wait->size(), QSize(420, 110));
    auto* label = static_cast<::TWaitForm*>(wait)->Label1;
    EXPECT_EQ(label->text(), QStringLiteral("Beenden Sie das externe Programm um fortzufahren."));
    EXPECT_TRUE(ViewerLog().contains(QStringLiteral("vertrag.rtf")));
    // Lets the viewer end; the window notices that and the double-click returns.
    Stop();
  });
  FMessages.clear();
  ASSERT_TRUE(DoubleClickNode(FRtf));  // outside Windows mode a Word file opens without a question
  EXPECT_TRUE(sawWait);
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(w.ActiveWaitForm(), nullptr);
  EXPECT_TRUE(w.isEnabled());
  // Editing: save and discard on, the tree and the other commands off, fields editable.
  ASSERT_TRUE(w.Editing());
  EXPECT_TRUE(Command(QStringLiteral("Speichern"))->isEnabled());
  EXPECT_TRUE(Command(QStringLiteral("Nicht speichern"))->isEnabled());
  EXPECT_FALSE(Command(QStringLiteral("L\u00f6schen"))->isEnabled());
  EXPECT_FALSE(w.Tree()->isEnabled());
  EXPECT_FALSE(Field("betr1")->isReadOnly());

  // An empty key is refused, the entry stays in edit state with the key focused.
  QTest::keyClicks(Field("betr1"), QStringLiteral("Kesseltausch"));
  Field("key")->clear();
  FMessages.clear();
  Command(QStringLiteral("Speichern"))->trigger();
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("Feld \"Key\" muss gef\u00fcllt werden.")});
  EXPECT_TRUE(w.Editing());
  EXPECT_EQ(w.focusWidget(), Field("key"));

  // The refusal put the focus on the key. With a value in it the same command now succeeds, and
  // the subject typed before the refusal is saved along with it.
  QTest::keyClicks(Field("key"), QStringLiteral("V-2"));
  FMessages.clear();
  Command(QStringLiteral("Speichern"))->trigger();
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join(QLatin1Char('|')).toStdString();
  EXPECT_FALSE(w.Editing());
  EXPECT_TRUE(w.Tree()->isEnabled());
  EXPECT_TRUE(Command(QStringLiteral("Neues Dokument"))->isEnabled());
  EXPECT_FALSE(Command(QStringLiteral("Speichern"))->isEnabled());
  EXPECT_EQ(Stored("vertrag.rtf", "betr1"), QStringLiteral("Kesseltausch"));
  EXPECT_EQ(Stored("vertrag.rtf", "key"), QStringLiteral("V-2"));
  // Two dates are kept: the one of the last change moves to today, the one of creation stays at
  // its sample value.
  EXPECT_EQ(Stored("vertrag.rtf", "letzteAenderung"), Today());
  EXPECT_EQ(Stored("vertrag.rtf", "datum"), QStringLiteral("45658"));  // created stays
  EXPECT_EQ(w.LastRecordCount(), 4);  // the tree was built again, no entry added
}

TEST_F(DocumentEditingTest, WindowsModeQuestionDiscardAndTheCloseQuery) {
  TDokumentenverwaltung& w = Open(QChar(), QString());
  // Switches Windows mode on. In this mode a double-click asks before it starts an application,
  // which the test needs to reach the edit state without one.
  Command(QStringLiteral("Windows Modus"))->trigger();
  // "Nein": the register fields only, nothing started.
  FAnswer = mrNo;
  FMessages.clear();
  ASSERT_TRUE(DoubleClickNode(FRtf));
  ASSERT_EQ(FMessages.size(), 1);
  EXPECT_TRUE(FMessages.first().startsWith(QStringLiteral("Soll das Dokument mit der in Windows registrierten\r\n")));
  // Without a log the script has not run, although the entry went into edit state.
  EXPECT_TRUE(ViewerLog().isEmpty());
  ASSERT_TRUE(w.Editing());
  // The mode switch springs back while editing.
  Command(QStringLiteral("Windows Modus"))->trigger();
  EXPECT_TRUE(w.WindowsMode());

  QTest::keyClicks(Field("betr1"), QStringLiteral("Verworfen"));
  Command(QStringLiteral("Nicht speichern"))->trigger();
  EXPECT_FALSE(w.Editing());
  EXPECT_TRUE(w.Tree()->isEnabled());
  EXPECT_EQ(Stored("vertrag.rtf", "betr1"), QString());
  EXPECT_EQ(Field("betr1")->text(), QString());  // the dropped typing is not shown
  EXPECT_TRUE(Field("betr1")->isReadOnly());
  EXPECT_TRUE(QFile::exists(FRoot + QStringLiteral("DATA/DOC/vertrag.rtf")));  // a file of before stays

  // "Abbrechen" at the question: nothing happens.
  FAnswer = mrCancel;
  // Cancel differs from "Nein": with "Nein" the fields are opened for editing without a program,
  // with cancel the entry is not edited at all.
  ASSERT_TRUE(DoubleClickNode(FRtf));
  EXPECT_FALSE(w.Editing());

  // The close query while editing: "Nein" keeps the window, "Ja" drops the changes and closes.
  FAnswer = mrNo;
  ASSERT_TRUE(DoubleClickNode(FRtf));
  ASSERT_TRUE(w.Editing());
  QTest::keyClicks(Field("betr2"), QStringLiteral("weg"));
  FMessages.clear();
  // The first attempt is answered with "Nein", so the close event has to be refused. The window
  // stays in edit state with the typing, and the second attempt can ask the same question again.
  w.close();
  EXPECT_EQ(FMessages, QStringList{QStringLiteral(
                           "Dokumentenbearbeitung aktiv. Trotzdem beenden?\r\nAchtung: \u00c4nderungen gehen verloren!")});
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.Editing());
  FAnswer = mrYes;
  w.close();
  EXPECT_FALSE(w.isVisible());
  // The window is closed but its object still exists, so its register can be read for the dropped
  // change.
  EXPECT_EQ(Stored("vertrag.rtf", "betr2"), QString());
}

TEST_F(DocumentEditingTest, MissingFilesAndTypesTheContainerModeCannotOpen) {
  TDokumentenverwaltung& w = Open(QChar(), QString());
  FAnswer = mrOk;
  ASSERT_TRUE(DoubleClickNode(FMissing));
  // The list is not cleared before the double-click, and the single click in it already reports
  // the absent file. The text from opening is therefore looked for at the end of the list.
  ASSERT_FALSE(FMessages.isEmpty());
  EXPECT_EQ(FMessages.last(), QStringLiteral("Die Datei '") + FRoot + QStringLiteral("DATA/DOC/angebot.doc") +
                                  QStringLiteral("' konnte nicht gefunden werden!"));
  EXPECT_FALSE(w.Editing());
  // A PDF outside Windows mode: offered the switch; "Nein" leaves everything as it was.
  FAnswer = mrNo;
  FMessages.clear();
  ASSERT_TRUE(DoubleClickNode(FPdf));
  ASSERT_EQ(FMessages.size(), 1);
  EXPECT_TRUE(FMessages.first().startsWith(QStringLiteral("Im OLE-Container sind nur Excel- und Word-Dateien")));
  EXPECT_FALSE(w.WindowsMode());
  EXPECT_FALSE(w.Editing());
  // "Ja" switches as the button would, then asks the Windows-mode question.
  FAnswer = mrYes;
  FMessages.clear();
  // Set before the double-click, which blocks while the viewer runs.
  QTimer::singleShot(2300, [this] { Stop(); });
  ASSERT_TRUE(DoubleClickNode(FPdf));
  // One message offers the change to Windows mode and the second asks whether to start the
  // application. The same "Ja" answers both.
  EXPECT_EQ(FMessages.size(), 2);
  EXPECT_TRUE(w.WindowsMode());
  EXPECT_TRUE(Command(QStringLiteral("Windows Modus"))->isChecked());
  EXPECT_TRUE(ViewerLog().contains(QStringLiteral("preisliste.pdf")));
  EXPECT_TRUE(w.Editing());
  Command(QStringLiteral("Nicht speichern"))->trigger();
  // A register entry naming a program never starts it.
  Combo("CBKategorie")->setCurrentIndex(archivon::dvKategorie);
  FMessages.clear();
  ASSERT_TRUE(DoubleClickNode(QStringLiteral("01.01.2025 | 10004 | K10004 | (ohne Projekt) | setup.exe")));
  EXPECT_FALSE(ViewerLog().contains(QStringLiteral("setup.exe")));
  EXPECT_FALSE(w.Editing());
}

TEST_F(DocumentEditingTest, AProgramHandingTheFileOnWaitsForAbbruchThenInforms) {
  TDokumentenverwaltung& w = Open(QChar(), QString());
  // With the stop file in place the script leaves its loop at the first check. To the window this
  // looks like a program that has passed the document on and ended, although the document may
  // still be open elsewhere.
  Stop();  // the viewer ends at once, as one that passes the file to a running instance
  bool stillWaiting = false;
  // By this time the viewer has long ended, so a window that took the early end for the end of
  // editing would already be enabled again and the flag would stay false.
  QTimer::singleShot(2500, [&] {
    QWidget* wait = w.ActiveWaitForm();
    ASSERT_NE(wait, nullptr);
    stillWaiting = wait->isVisible() && !w.isEnabled();
    auto* cancel = static_cast<archivon::TWaitForm*>(wait)->Button1;
    ASSERT_TRUE(cancel->isVisible());
    EXPECT_EQ(cancel->text(), QStringLiteral("&Abbruch"));
    QTest::mouseClick(cancel, Qt::LeftButton, {}, cancel->rect().center());
  });
  FMessages.clear();
  ASSERT_TRUE(DoubleClickNode(FRtf));
  EXPECT_TRUE(stillWaiting);
  EXPECT_EQ(FMessages, QStringList{QStringLiteral(
                           "Die externe Dokumentenverwaltung wurde\r\ndurch den Benutzer abgebrochen.")});
  EXPECT_TRUE(w.isEnabled());
  // Cancelling ends the waiting and nothing else. The entry remains in edit state, and the user
  // can still save or discard it.
  EXPECT_TRUE(w.Editing());
  // No application for the type: said so, nothing waits.
  Command(QStringLiteral("Nicht speichern"))->trigger();
  // RTF is claimed by the default list, the viewer and the word processor, so all three have to
  // go. The PDF entry may stay, since it does not name the type.
  QFile::remove(FRoot + QStringLiteral("xdg/config/mimeapps.list"));
  QFile::remove(FRoot + QStringLiteral("xdg/data/applications/betrachter.desktop"));
  QFile::remove(FRoot + QStringLiteral("xdg/data/applications/textverarbeitung.desktop"));
  FMessages.clear();
  EXPECT_FALSE(w.RunInWindowsMode(FRoot + QStringLiteral("DATA/DOC/vertrag.rtf")));
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("F\u00fcr die Datei vertrag.rtf ist keine Anwendung eingerichtet.")});
  EXPECT_TRUE(w.isEnabled());
}

TEST_F(DocumentEditingTest, DeleteAsksForAnExistingFileAndKeepsTheEntryWhenItStays) {
  TDokumentenverwaltung& w = Open(QChar(), QString());
  const QString rtfFile = FRoot + QStringLiteral("DATA/DOC/vertrag.rtf");
  // A missing file: the entry goes without a question.
  ASSERT_TRUE(ClickNode(FMissing));
  // The click on a line without a file reports that by itself. It is cleared so that an empty list
  // means the delete command asked nothing.
  FMessages.clear();
  Command(QStringLiteral("L\u00f6schen"))->trigger();
  EXPECT_TRUE(FMessages.isEmpty());
  EXPECT_EQ(w.LastRecordCount(), 3);
  // "Nein": nothing changes.
  ASSERT_TRUE(ClickNode(FRtf));
  FAnswer = mrNo;
  FMessages.clear();
  Command(QStringLiteral("L\u00f6schen"))->trigger();
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("Wollen Sie die Datei wirklich l\u00f6schen?\r\n") + rtfFile});
  EXPECT_TRUE(QFile::exists(rtfFile));
  // Both parts are checked after "Nein": the file on the disk and the entry, read through a field
  // that is known to be filled.
  EXPECT_EQ(Stored("vertrag.rtf", "konto"), QStringLiteral("10002"));
  // A removal that fails: said so, file and entry stay.
  TDokumentenverwaltung::SetFileRemover([](const QString&) { return false; });
  // The remover now reports a failure without touching the file. The first message is the
  // question, the second the failure, and the entry must not be removed when the file could not
  // be.
  FAnswer = mrYes;
  FMessages.clear();
  Command(QStringLiteral("L\u00f6schen"))->trigger();
  ASSERT_EQ(FMessages.size(), 2);
  EXPECT_EQ(FMessages.last(), QStringLiteral("Datei konnte nicht gel\u00f6scht werden!"));
  EXPECT_TRUE(QFile::exists(rtfFile));
  EXPECT_EQ(Stored("vertrag.rtf", "konto"), QStringLiteral("10002"));
  // Removed: file and entry go, the tree is built again.
  TDokumentenverwaltung::SetFileRemover({});
  ASSERT_TRUE(ClickNode(FRtf));
  Command(QStringLiteral("L\u00f6schen"))->trigger();
  EXPECT_FALSE(QFile::exists(rtfFile));
  // An empty account means that the entry itself is gone. The count drops to 2: one for the absent
  // file earlier and one for this document.
  EXPECT_EQ(Stored("vertrag.rtf", "konto"), QString());
  EXPECT_EQ(w.LastRecordCount(), 2);
  EXPECT_EQ(w.StatusState(), QStringLiteral("W\u00e4hlen Sie ein Dokument"));
}

// New documents, mailing and entries another workstation holds: the viewer stands in for the
// word processor of RTF and PDF files; the customers and the supplier have mail addresses.
class NewDocumentTest : public DocumentEditingTest {
 protected:
  // The outbox path is set before the mail settings, which write it to the registry. The launcher
  // notes the files that would be handed to the desktop and starts nothing; it refers to the
  // fixture and is removed in TearDown before the base is taken down.
  void SetUp() override {
    DocumentEditingTest::SetUp();
    FOutbox = FRoot + QStringLiteral("Postausgang/");
    SetMail(QString());
    TShell::SetLauncher([this](const QUrl& url) {
      FOpened << url.toLocalFile();
      return true;
    });
  }
  void TearDown() override {
    TShell::SetLauncher({});
    DocumentEditingTest::TearDown();
  }
  // The mail settings: the outbox of the test, and a sendmail program when one is given.
  void SetMail(const QString& program) {
    // Creates the key if needed and writes both values each time, so an empty program name undoes
    // an earlier one. A test can switch between leaving mails in the outbox and sending through a
    // program while the window is open.
    TRegistry reg(HKEY_CURRENT_USER);
    ASSERT_TRUE(reg.OpenKey(QLatin1String(TMapiMail::SettingsKey), true));
    reg.WriteString(QStringLiteral("Outbox"), FOutbox);
    reg.WriteString(QStringLiteral("Program"), program);
  }
  // The window with the address files: customers 10001 and 10002, supplier 70001.
  TDokumentenverwaltung& OpenWithAddresses(QChar kind, const QString& key) {
    // The addresses are added after the window is open because the tables belong to its data
    // module. The person table is opened without entries. The keys begin with "KD" and those of
    // the register with "K", so a test can tell from the key which of the two a field was filled
    // from.
    TDokumentenverwaltung& w = Open(kind, key);
    libcommon::TDM_Global& dm = w.DM_Global();
    dm.FindWordVersion();  // no Word here: the library writes the current format
    dm.OpenTableByNumber(3, dm.DEB);
    dm.OpenTableByNumber(4, dm.KRE);
    dm.OpenTableByNumber(5, dm.PER);
    struct A {
      btrv::TBTRVTable* Table;
      const char *KZ, *Konto, *Anrede, *Bezeichn, *Strasse, *Ort, *EMail;
    };
    for (const A& a : {A{&dm.DEB, "D", "10001", "Herrn", "Max Mustermann", "Hauptstr. 1", "12345 Musterstadt",
                         "max@mustermann.example"},
                       A{&dm.DEB, "D", "10002", "Firma", "Wohnbau Nord", "Hafenstr. 3", "22111 Hamburg",
                         "info@wohnbau.example"},
                       A{&dm.KRE, "K", "70001", "Firma", "Kessel AG", "Ring 9", "50667 K\u00f6ln",
                         "einkauf@kessel.example"}}) {
      a.Table->Append();
      // Values are read as UTF-8 because of the umlaut in the supplier's town. The joined key is a
      // temporary string that lives until the call is over, long enough to be converted.
      auto set = [&](const char* f, const char* v) { a.Table->FieldByName(QLatin1String(f)).SetAsString(QString::fromUtf8(v)); };
      set("KZ", a.KZ);
      set("Konto", a.Konto);
      set("key", (std::string("KD") + a.Konto).c_str());
      set("Anrede", a.Anrede);
      set("Bezeichn", a.Bezeichn);
      set("Strasse", a.Strasse);
      set("Ort", a.Ort);
      set("EMail", a.EMail);
      a.Table->Post();
    }
    return w;
  }
  // Sorted by name, not by time. With one mail in the folder the first is the right one; once
  // there are two, the tests ask the window for its last mail file.
  QStringList Outbox() const { return QDir(FOutbox).entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name); }
  // A mail that cannot be opened gives empty bytes, and the checks for its contents then fail.
  QByteArray Mail(const QString& name) const {
    QFile f(FOutbox + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // The viewer started next runs until it is stopped a little later than a program that hands
  // its file on would end.
  void StopViewerLater() {
    // A stop file from an earlier step would end the next viewer at once and leave the window
    // waiting for a cancel, so it is removed first. The timer is started here because the command
    // that follows blocks.
    QFile::remove(FRoot + QStringLiteral("betrachter.stop"));
    QTimer::singleShot(2300, [this] { Stop(); });
  }
  QString DocFile(const QString& name) const { return FRoot + QStringLiteral("DATA/DOC/") + name; }
  QByteArray Bytes(const QString& path) const {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QString FOutbox;
  QStringList FOpened;
};

TEST_F(NewDocumentTest, ANewLetterForTheCustomerIsWrittenWithItsAddressOpenedAndSaved) {
  TDokumentenverwaltung& w = OpenWithAddresses(QLatin1Char('D'), QStringLiteral("10001"));
  // The same answer goes to the question whether to use a file dialog, so the name is typed into
  // the field instead.
  FAnswer = mrNo;  // no file dialog
  FMessages.clear();
  Command(QStringLiteral("Neues Dokument"))->trigger();
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("Wollen Sie f\u00fcr die Wahl der\r\nDatei einen Dialog aufrufen?")});
  EXPECT_EQ(w.StatusState(), QStringLiteral("Neues Dokument anlegen"));
  // Mode 2: the new entry is being named; saving waits for "Programm starten".
  EXPECT_TRUE(Command(QStringLiteral("Programm starten"))->isEnabled());
  // Saving is still off although the mode table of the window has it on for naming a document. The
  // command is released when the file has been created and shown.
  EXPECT_FALSE(Command(QStringLiteral("Speichern"))->isEnabled());
  EXPECT_TRUE(Command(QStringLiteral("Nicht speichern"))->isEnabled());
  EXPECT_FALSE(Command(QStringLiteral("Neues Dokument"))->isEnabled());
  EXPECT_FALSE(Command(QStringLiteral("   Per Email versenden"))->isEnabled());
  EXPECT_FALSE(w.Tree()->isEnabled());
  EXPECT_FALSE(Field("Textname")->isReadOnly());
  EXPECT_EQ(w.focusWidget(), Field("Textname"));
  // The customer's address came in.
  EXPECT_EQ(Field("konto")->text(), QStringLiteral("10001"));
  // The fields are filled from the address file: the key is the customer's "KD10001", Name1 takes
  // the form of address and Name2 the name itself.
  EXPECT_EQ(Field("key")->text(), QStringLiteral("KD10001"));
  EXPECT_EQ(Field("Name1")->text(), QStringLiteral("Herrn"));
  EXPECT_EQ(Field("Name2")->text(), QStringLiteral("Max Mustermann"));
  EXPECT_EQ(Field("Ort")->text(), QStringLiteral("12345 Musterstadt"));

  QTest::keyClicks(Field("Textname"), QStringLiteral("brief_mustermann.rtf"));
  QTest::keyClicks(Field("betr1"), QStringLiteral("Ihre Heizungswartung"));
  bool opened = false;
  QTimer::singleShot(2300, [&] {
    // Both conditions together show that the window was waiting and that the viewer got the new
    // file. The flag is checked after the command has returned, so a timer that did not fire fails
    // the test.
    opened = w.ActiveWaitForm() && ViewerLog().contains(QStringLiteral("brief_mustermann.rtf"));
    // The letter is there while the word processor shows it.
    const QString text = QString::fromLatin1(Bytes(DocFile(QStringLiteral("brief_mustermann.rtf"))));
    EXPECT_TRUE(text.contains(QStringLiteral("Max Mustermann")));
    EXPECT_TRUE(text.contains(QStringLiteral("Ihre Heizungswartung")));
    Stop();
  });
  FMessages.clear();
  Command(QStringLiteral("Programm starten"))->trigger();
  EXPECT_TRUE(opened);
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join(QLatin1Char('|')).toStdString();
  // Mode 3: the name is fixed, saving is possible, mailing waits.
  EXPECT_TRUE(Field("Textname")->isReadOnly());
  EXPECT_FALSE(Command(QStringLiteral("   Per Email versenden"))->isEnabled());
  EXPECT_TRUE(Command(QStringLiteral("Speichern"))->isEnabled());
  EXPECT_FALSE(Command(QStringLiteral("Programm starten"))->isEnabled());
  Command(QStringLiteral("Speichern"))->trigger();
  EXPECT_FALSE(w.Editing());
  EXPECT_EQ(Stored("brief_mustermann.rtf", "konto"), QStringLiteral("10001"));
  EXPECT_EQ(Stored("brief_mustermann.rtf", "KZ"), QStringLiteral("D"));
  EXPECT_EQ(Stored("brief_mustermann.rtf", "betr1"), QStringLiteral("Ihre Heizungswartung"));
  // A new entry gets today's date as its creation date, unlike the sample entries with their
  // stored one.
  EXPECT_EQ(Stored("brief_mustermann.rtf", "datum"), Today());
  EXPECT_TRUE(QFile::exists(DocFile(QStringLiteral("brief_mustermann.rtf"))));
}

TEST_F(NewDocumentTest, ProgrammStartenRefusesWhatItCannotUseAndKeepsAnExistingFile) {
  TDokumentenverwaltung& w = OpenWithAddresses(QChar(), QString());
  FAnswer = mrNo;
  Command(QStringLiteral("Neues Dokument"))->trigger();
  struct TCase {
    const char *Name, *Key, *Text;
    const char* Focus;
  };
  // The checks run in the order name, key, application, and each case fails at one of them.
  // Without a focus name the field is not checked. The program file exists in the folder, yet it
  // is answered like an unknown type.
  for (const TCase& c : {TCase{"", "K1", "Der Dateiname darf nicht leer sein!", "Textname"},
                         TCase{"notiz.rtf", "", "Feld \"Key\" muss gef\u00fcllt werden!", "key"},
                         TCase{"notiz.xyz", "K1",
                               "Es wurde keine verkn\u00fcpfte Windows-Applikation\r\nf\u00fcr die Datei gefunden. Die "
                               "Datei kann\r\nnicht in der Dokumentenverwaltung genutzt werden.",
                               nullptr},
                         TCase{"setup.exe", "K1",
                               "Es wurde keine verkn\u00fcpfte Windows-Applikation\r\nf\u00fcr die Datei gefunden. Die "
                               "Datei kann\r\nnicht in der Dokumentenverwaltung genutzt werden.",
                               nullptr}}) {
    SCOPED_TRACE(c.Name);
    // setText replaces the content, so each case starts from its own values in the same unsaved
    // entry.
    Field("Textname")->setText(QString::fromUtf8(c.Name));
    Field("key")->setText(QString::fromUtf8(c.Key));
    FMessages.clear();
    Command(QStringLiteral("Programm starten"))->trigger();
    EXPECT_EQ(FMessages, QStringList{QString::fromUtf8(c.Text)});
    if (c.Focus) {
      EXPECT_EQ(w.focusWidget(), Field(c.Focus));
    }
    EXPECT_TRUE(Command(QStringLiteral("Programm starten"))->isEnabled());  // still naming the file
  }
  // The refusal for the unknown type has to come before the file is created.
  EXPECT_FALSE(QFile::exists(DocFile(QStringLiteral("notiz.xyz"))));

  // An existing file: "Abbrechen" goes back to the name, "Nein" opens it as it is.
  const QByteArray before = Bytes(DocFile(QStringLiteral("vertrag.rtf")));
  Field("Textname")->setText(QStringLiteral("vertrag.rtf"));
  // The key is still "K1" from the last case, so the name and key checks pass and the question
  // about the existing file is reached. The name typed here must not get into the old file.
  Field("Name1")->setText(QStringLiteral("Niemand"));
  FAnswer = mrCancel;
  FMessages.clear();
  Command(QStringLiteral("Programm starten"))->trigger();
  ASSERT_EQ(FMessages.size(), 1);
  EXPECT_TRUE(FMessages.first().startsWith(QStringLiteral("Die Datei existiert bereits.")));
  EXPECT_EQ(w.focusWidget(), Field("Textname"));
  EXPECT_TRUE(Command(QStringLiteral("Programm starten"))->isEnabled());
  FAnswer = mrNo;
  StopViewerLater();
  Command(QStringLiteral("Programm starten"))->trigger();
  EXPECT_TRUE(ViewerLog().contains(QStringLiteral("vertrag.rtf")));
  // The whole content is compared, so a rewrite that left the file valid but different would be
  // found too.
  EXPECT_EQ(Bytes(DocFile(QStringLiteral("vertrag.rtf"))), before);  // nothing typed into it
  // Discarding the new entry never removes a file that was there before.
  Command(QStringLiteral("Nicht speichern"))->trigger();
  EXPECT_EQ(Bytes(DocFile(QStringLiteral("vertrag.rtf"))), before);
  // The new entry was dropped, and the one that was there has no such name: the typed value
  // reached neither.
  EXPECT_EQ(Stored("vertrag.rtf", "Name1"), QString());

  // "Ja" writes a new letter over it; discarding brings the old file back.
  FAnswer = mrNo;
  // "Nein" answers the question about the file dialog. The answer is changed to "Ja" afterwards,
  // because the next question is whether to write over the file.
  Command(QStringLiteral("Neues Dokument"))->trigger();
  Field("Textname")->setText(QStringLiteral("vertrag.rtf"));
  Field("key")->setText(QStringLiteral("K2"));
  Field("Name1")->setText(QStringLiteral("Neuer Empf\u00e4nger"));
  FAnswer = mrYes;
  StopViewerLater();
  Command(QStringLiteral("Programm starten"))->trigger();
  // The searched text ends before the umlaut, so the check does not depend on how the letter is
  // written in RTF.
  EXPECT_TRUE(QString::fromLatin1(Bytes(DocFile(QStringLiteral("vertrag.rtf")))).contains(QStringLiteral("Neuer Empf")));
  Command(QStringLiteral("Nicht speichern"))->trigger();
  // The old content has to be kept from the moment the letter is written over it until the entry
  // is saved or dropped.
  EXPECT_EQ(Bytes(DocFile(QStringLiteral("vertrag.rtf"))), before);

  // A new file discarded goes with its entry.
  FAnswer = mrNo;
  Command(QStringLiteral("Neues Dokument"))->trigger();
  Field("Textname")->setText(QStringLiteral("neu.rtf"));
  Field("key")->setText(QStringLiteral("K3"));
  StopViewerLater();
  Command(QStringLiteral("Programm starten"))->trigger();
  EXPECT_TRUE(QFile::exists(DocFile(QStringLiteral("neu.rtf"))));
  Command(QStringLiteral("Nicht speichern"))->trigger();
  // The same command that restored an existing file above removes this one, because it did not
  // exist before the entry was started.
  EXPECT_FALSE(QFile::exists(DocFile(QStringLiteral("neu.rtf"))));
  EXPECT_EQ(Stored("neu.rtf", "key"), QString());
  EXPECT_EQ(w.LastRecordCount(), 4);

  // Windows mode: the file comes from the desktop's template of its type; "Nein" starts nothing.
  Command(QStringLiteral("Windows Modus"))->trigger();
  // The answer is still "Nein". It turns down the file dialog and later the start of the
  // application, but not the creation of the file.
  Command(QStringLiteral("Neues Dokument"))->trigger();
  Field("Textname")->setText(QStringLiteral("plan.pdf"));
  Field("key")->setText(QStringLiteral("K4"));
  FMessages.clear();
  Command(QStringLiteral("Programm starten"))->trigger();
  ASSERT_EQ(FMessages.size(), 1);
  EXPECT_TRUE(FMessages.first().startsWith(QStringLiteral("Wollen Sie die neue Datei mit der in Windows")));
  EXPECT_TRUE(QFile::exists(DocFile(QStringLiteral("plan.pdf"))));
  EXPECT_FALSE(ViewerLog().contains(QStringLiteral("plan.pdf")));
  // Saving is possible without a program having run: in this mode the file on the disk is what
  // counts.
  EXPECT_TRUE(Command(QStringLiteral("Speichern"))->isEnabled());
  Command(QStringLiteral("Speichern"))->trigger();
  EXPECT_EQ(Stored("plan.pdf", "key"), QStringLiteral("K4"));
}

TEST_F(NewDocumentTest, TheFileDialogAndDropsNameTheNewDocument) {
  TDokumentenverwaltung& w = OpenWithAddresses(QChar(), QString());
  // The dialog: its title, the types of the table, "*.doc" chosen as the default type.
  FAnswer = mrYes;
  OnModal<QFileDialog>([&] { Command(QStringLiteral("Neues Dokument"))->trigger(); },
                       [&](QFileDialog* d) {
                         EXPECT_EQ(d->windowTitle(), QStringLiteral("Dateiname f\u00fcr neues Dokument bestimmen"));
                         EXPECT_EQ(d->nameFilters().first(), QStringLiteral("Alle Dateien (*)"));
                         d->selectFile(DocFile(QStringLiteral("Angebot_Neu.RTF")));
                         // accept is protected in QFileDialog, so it is called through the
                         // meta-object by name. That ends the dialog as its button would.
                         QMetaObject::invokeMethod(d, "accept");
                       });
  // The name is turned to lower case as a whole, folders included. With the document folder
  // setting empty the full path stays, as in the last of the drop cases below.
  EXPECT_EQ(Field("Textname")->text(), (DocFile(QStringLiteral("angebot_neu.rtf"))).toLower());
  Command(QStringLiteral("Nicht speichern"))->trigger();

  // The filter entries: one per description, sorted, without the ".docx" and ".xlsx" entries.
  const QStringList table{QStringLiteral(".doc?application/msword?Word-Dokument?w %f"),
                          QStringLiteral(".docx?x?Word-2007-Dokument?w %f"),
                          QStringLiteral(".pdf?application/pdf?PDF-Dokument?p %f"),
                          QStringLiteral(".htm?text/html?HTML-Dokument?b %f"),
                          QStringLiteral(".html?text/html?HTML-Dokument?b %f"),
                          QStringLiteral(".exe?x?Programm?x %f")};
  int preselected = 0;
  // The table lines hold extension, type, description and command, separated by question marks.
  // ".htm" and ".html" share a description and become one filter. The entries for ".docx" and
  // ".exe" do not come out.
  const QStringList filters = TDokumentenverwaltung::NewFileFilters(table, &preselected);
  EXPECT_EQ(filters, (QStringList{QStringLiteral("HTML-Dokument (*.htm;*.html)|*.htm;*.html"),
                                  QStringLiteral("PDF-Dokument (*.pdf)|*.pdf"),
                                  QStringLiteral("Word-Dokument (*.doc)|*.doc")}));
  // The position counts from one with "Alle Dateien" in front, which is not part of the list: HTML
  // is 2, PDF 3 and Word 4. The same number passed back gives "*.doc".
  EXPECT_EQ(preselected, 4);
  EXPECT_EQ(TDokumentenverwaltung::SetDefaultExtFromFilter(filters, preselected), QStringLiteral("*.doc"));

  // Drops: the first existing file counts; inside an absolute document folder relative, else
  // the full name; all in lower case; over 64 characters refused.
  QDir().mkpath(FRoot + QStringLiteral("Ablage"));
  const QString outside = FRoot + QStringLiteral("Ablage/Skizze.PDF");
  WriteFile(QStringLiteral("Ablage/Skizze.PDF"), QStringLiteral("%PDF-1.4"));
  const QString inside = DocFile(QStringLiteral("Preisliste.PDF"));
  WriteFile(QStringLiteral("DATA/DOC/Preisliste.PDF"), QStringLiteral("%PDF-1.4"));
  struct TCase {
    QString Pfad5, Dropped, Expected;
  };
  const QString docDir = FRoot + QStringLiteral("DATA/DOC/");
  // The name is shortened to "preisliste.pdf" only in the first case, where the folder setting is
  // absolute and the file lies inside it. A file elsewhere, a relative setting and an empty one
  // give the full path.
  for (const TCase& c : {TCase{docDir, inside, QStringLiteral("preisliste.pdf")},
                         TCase{docDir, outside, outside.toLower()},
                         TCase{QStringLiteral("DATA/DOC/"), inside, inside.toLower()},
                         TCase{QString(), inside, inside.toLower()}}) {
    SCOPED_TRACE(c.Dropped.toStdString() + " " + c.Pfad5.toStdString());
    BTRVI::Pfad[5] = c.Pfad5;
    FAnswer = mrNo;
    Command(QStringLiteral("Neues Dokument"))->trigger();
    // Dropping is possible while a new document is being named and is off again after it has been
    // discarded, as the end of the loop checks.
    ASSERT_TRUE(w.DropTarget() && w.DropTarget()->Enabled());
    // The first item is a folder and has to be passed over, so the file behind it is the one
    // taken.
    w.DropTarget()->Drop({FRoot + QStringLiteral("Ablage"), c.Dropped}, QPoint(10, 10));
    EXPECT_EQ(Field("Textname")->text(), c.Expected);
    Command(QStringLiteral("Nicht speichern"))->trigger();
    EXPECT_FALSE(w.DropTarget()->Enabled());
  }
  BTRVI::Pfad[5] = QString();
  // The name alone has 74 characters with its extension and is above the limit of 64 whatever the
  // root's length is. The file has to exist, otherwise the drop would be passed over instead of
  // refused.
  const QString longName = FRoot + QStringLiteral("Ablage/") + QString(70, QLatin1Char('x')) + QStringLiteral(".pdf");
  // WriteFile puts the root in front by itself, so it is cut off here.
  WriteFile(longName.mid(FRoot.size()), QStringLiteral("%PDF"));
  FAnswer = mrNo;
  Command(QStringLiteral("Neues Dokument"))->trigger();
  Field("Textname")->setText(QStringLiteral("bleibt.pdf"));
  FMessages.clear();
  w.DropTarget()->Drop({FRoot + QStringLiteral("Ablage")}, QPoint(10, 10));  // only a folder: nothing
  w.DropTarget()->Drop({longName}, QPoint(10, 10));
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("Der Dateiname ist zu lang. Es sind 64 Zeichen zul\u00e4ssig!")});
  // Neither the folder nor the refused name may touch what the user had typed.
  EXPECT_EQ(Field("Textname")->text(), QStringLiteral("bleibt.pdf"));
  Command(QStringLiteral("Nicht speichern"))->trigger();
}

TEST_F(NewDocumentTest, TheProjectsAccountSetsTheKindByItsRangeAndItsAddress) {
  struct TCase {
    const char* Account;
    char Expected;
  };
  // The ranges are tested at their edges: from 70000 on a supplier, 10000 to 69999 a customer,
  // below that 'P'. Text that is no number counts like 0 and gives 'P' as well. An empty account
  // gives a blank, and a negative one the default passed in, here 'X'.
  for (const TCase& c : {TCase{"70000", 'K'}, TCase{"69999", 'D'}, TCase{"10000", 'D'}, TCase{"9999", 'P'},
                         TCase{"0", 'P'}, TCase{"abc", 'P'}, TCase{"", ' '}, TCase{"-5", 'X'}})
    EXPECT_EQ(TDokumentenverwaltung::KindOfAccountNumber(QLatin1String(c.Account), QLatin1Char('X')),
              QLatin1Char(c.Expected))
        << c.Account;

  TDokumentenverwaltung& w = OpenWithAddresses(QChar(), QString());
  AddProjects(w.DM_Global());
  FAnswer = mrNo;
  Command(QStringLiteral("Neues Dokument"))->trigger();
  QTest::keyClicks(Field("betr1"), QStringLiteral("bleibt"));
  // The blanks around the number have to be ignored when the project is looked up. Project 1002
  // has account 10002, whose range makes it a customer, and the address is then read from the
  // customer file.
  w.AssignProjectAddress(QStringLiteral(" 1002 "));
  EXPECT_EQ(Field("konto")->text(), QStringLiteral("10002"));
  EXPECT_EQ(Field("key")->text(), QStringLiteral("KD10002"));  // the customer's key
  EXPECT_EQ(Field("Name2")->text(), QStringLiteral("Wohnbau Nord"));
  EXPECT_EQ(Field("Strasse")->text(), QStringLiteral("Hafenstr. 3"));
  EXPECT_EQ(Field("betr1")->text(), QStringLiteral("bleibt"));  // typing is kept
  // A project or an account that is not there changes nothing; quotes in an account stay text.
  w.AssignProjectAddress(QStringLiteral("4711"));
  // If the account were put into a filter unquoted, this text would match the other customers. The
  // fields still showing 10002 prove that it matched none.
  w.FillFromAccount(QLatin1Char('D'), QStringLiteral("10001' OR Konto <> '"), false);
  EXPECT_EQ(Field("konto")->text(), QStringLiteral("10002"));
  // With the last argument true just the key is taken from the address, so key and account belong
  // to different customers afterwards.
  w.FillFromAccount(QLatin1Char('D'), QStringLiteral("10001"), true);
  EXPECT_EQ(Field("key")->text(), QStringLiteral("KD10001"));
  EXPECT_EQ(Field("konto")->text(), QStringLiteral("10002"));  // key only
  // A window without account takes a chosen project's address without asking.
  FMessages.clear();
  w.ProjectTaken(QStringLiteral("1001"));
  EXPECT_TRUE(FMessages.isEmpty());
  EXPECT_EQ(Field("konto")->text(), QStringLiteral("10001"));
  Command(QStringLiteral("Nicht speichern"))->trigger();
}

TEST_F(NewDocumentTest, AWindowOfAnAccountAsksBeforeAProjectsAddressReplacesItsOwn) {
  TDokumentenverwaltung& w = OpenWithAddresses(QLatin1Char('D'), QStringLiteral("10001"));
  AddProjects(w.DM_Global());
  FAnswer = mrNo;
  Command(QStringLiteral("Neues Dokument"))->trigger();
  // Only a Word letter (".doc") is asked about; another type keeps the account's address.
  Field("Textname")->setText(QStringLiteral("notiz.rtf"));
  FMessages.clear();
  // The answer is "Nein", so the empty message list is what shows that no question was asked for
  // an RTF.
  w.ProjectTaken(QStringLiteral("1002"));
  EXPECT_TRUE(FMessages.isEmpty());
  EXPECT_EQ(Field("konto")->text(), QStringLiteral("10001"));
  Field("Textname")->setText(QStringLiteral("brief.doc"));
  w.ProjectTaken(QStringLiteral("1002"));  // "Nein"
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("Sollen die Adressangaben aus dem Projekt verwendet werden?")});
  EXPECT_EQ(Field("konto")->text(), QStringLiteral("10001"));
  FAnswer = mrYes;
  // The same call as before with the other answer. The account changes from the window's own 10001
  // to the project's 10002.
  w.ProjectTaken(QStringLiteral("1002"));
  EXPECT_EQ(Field("konto")->text(), QStringLiteral("10002"));
  EXPECT_EQ(Field("Name2")->text(), QStringLiteral("Wohnbau Nord"));
  Command(QStringLiteral("Nicht speichern"))->trigger();
}

TEST_F(NewDocumentTest, ADocumentIsMailedToItsAccountsAddressAndMarked) {
  TDokumentenverwaltung& w = OpenWithAddresses(QChar(), QString());
  ASSERT_TRUE(ClickNode(FPdf));
  EXPECT_FALSE(w.findChild<QLabel*>(QStringLiteral("labSendeInfo"))->isVisible());
  FMessages.clear();
  Command(QStringLiteral("   Per Email versenden"))->trigger();
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join(QLatin1Char('|')).toStdString();
  ASSERT_EQ(Outbox().size(), 1);
  const QByteArray mail = Mail(Outbox().first());
  // The entry's account is 70001, so the address comes from the supplier file and not from one of
  // the customers.
  EXPECT_TRUE(mail.contains("To: einkauf@kessel.example\r\n"));
  EXPECT_TRUE(mail.contains("Subject: Orvilan - Dokumentenverwaltung - " +
                            QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yy")).toLatin1()));
  EXPECT_TRUE(mail.contains("filename=\"preisliste.pdf\""));
  EXPECT_FALSE(mail.contains("X-Unsent"));
  EXPECT_EQ(FOpened, QStringList{FOutbox + Outbox().first()});  // shown in the mail program
  // The entry is marked after the mail has been made. The label is hidden before and reads its
  // text from the mark, with the date in front.
  EXPECT_EQ(Stored("preisliste.pdf", "SendeStatus"), QStringLiteral("1"));
  QLabel* note = w.findChild<QLabel*>(QStringLiteral("labSendeInfo"));
  EXPECT_TRUE(note->isVisible());
  EXPECT_TRUE(note->text().startsWith(QStringLiteral("Dokument am ") +
                                      QDate::currentDate().toString(QStringLiteral("dd.MM.yy "))));
  EXPECT_TRUE(note->text().endsWith(QStringLiteral(" per Email versendet.")));

  // An account that is no number: said so, and the message is a draft the user addresses.
  FMessages.clear();
  EXPECT_EQ(w.FindMailAddress(QStringLiteral("abc")), QString());
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("Die Emailadresse konnte nicht ermittelt werden.")});
  FOpened.clear();
  // Without an address the mail is still written and opened, but as a draft without a receiver.
  // The path is taken from the window because the outbox now holds two mails.
  w.SendDocumentMail(DocFile(QStringLiteral("vertrag.rtf")), QString());
  ASSERT_EQ(Outbox().size(), 2);
  EXPECT_EQ(FOpened, QStringList{w.LastMailFile()});
  EXPECT_TRUE(Bytes(w.LastMailFile()).contains("X-Unsent: 1\r\n"));
  // Looked for at the start of a line, so that another header ending in "To:" would not count as a
  // receiver.
  EXPECT_FALSE(Bytes(w.LastMailFile()).contains("\r\nTo:"));
  // A sendmail program that fails: its text, the entry unchanged.
  SetMail(QStringLiteral("false"));
  // The settings were changed after the window was opened, so they have to be read when the mail
  // is sent. The program "false" ends with a failure, and the entry must keep the status 0.
  ASSERT_TRUE(ClickNode(FRtf));
  FMessages.clear();
  Command(QStringLiteral("   Per Email versenden"))->trigger();
  EXPECT_EQ(FMessages, QStringList{TMapiMail::ResultText(mrFailure)});
  EXPECT_EQ(Stored("vertrag.rtf", "SendeStatus"), QStringLiteral("0"));
  EXPECT_FALSE(w.findChild<QLabel*>(QStringLiteral("labSendeInfo"))->isVisible());
  // A missing file cannot be mailed.
  SetMail(QString());
  ASSERT_TRUE(ClickNode(FMissing));
  FMessages.clear();
  Command(QStringLiteral("   Per Email versenden"))->trigger();
  // The click has already reported the absent file, so the message of the command is the last one.
  // The outbox still has its two mails afterwards.
  EXPECT_EQ(FMessages.last(), QStringLiteral("Email-Versand nicht m\u00f6glich!\r\nDatei: ") +
                                  DocFile(QStringLiteral("angebot.doc")) + QStringLiteral(" nicht gefunden!"));
  EXPECT_EQ(Outbox().size(), 2);
}

TEST_F(NewDocumentTest, TheCollectorGathersDocumentsAndMailsThoseThatAreThere) {
  TDokumentenverwaltung& w = OpenWithAddresses(QChar(), QString());
  FMessages.clear();
  Command(QStringLiteral("Sammler anzeigen"))->trigger();
  Command(QStringLiteral("Sammler senden"))->trigger();
  // Showing and sending an empty collector give the same text, one message for each command.
  EXPECT_EQ(FMessages, QStringList(2, QStringLiteral("Keine Dateien im Sammler.")));
  ASSERT_TRUE(ClickNode(FRtf));
  FMessages.clear();
  Command(QStringLiteral("Zum Sammler hinzuf\u00fcgen"))->trigger();
  Command(QStringLiteral("Zum Sammler hinzuf\u00fcgen"))->trigger();
  EXPECT_EQ(FMessages, (QStringList{QStringLiteral("Dokument zum Sammler hinzugef\u00fcgt."),
                                    QStringLiteral("Dokument schon im Sammler.")}));
  ASSERT_TRUE(ClickNode(FPdf));
  Command(QStringLiteral("Zum Sammler hinzuf\u00fcgen"))->trigger();
  FMessages.clear();
  Command(QStringLiteral("Sammler anzeigen"))->trigger();
  // The files are listed in the order they were added, and the second attempt with the RTF did not
  // add it twice.
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("Inhalt vom Email-Sammler (2 Dokumente)\r\n\r\n") +
                                   DocFile(QStringLiteral("vertrag.rtf")) + QStringLiteral("\r\n") +
                                   DocFile(QStringLiteral("preisliste.pdf"))});
  // One file gone: said so, the other goes; no entry is marked.
  QFile::remove(DocFile(QStringLiteral("preisliste.pdf")));
  // The file is removed from the disk while its path is still in the collector, so its absence has
  // to be noticed at the moment of sending.
  FMessages.clear();
  Command(QStringLiteral("Sammler senden"))->trigger();
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("Folgende Dateien wurden nicht gefunden und werden nicht "
                                                  "angeh\u00e4ngt:\r\n") +
                                   DocFile(QStringLiteral("preisliste.pdf"))});
  ASSERT_EQ(Outbox().size(), 1);
  const QByteArray mail = Mail(Outbox().first());
  EXPECT_TRUE(mail.contains("filename=\"vertrag.rtf\""));
  EXPECT_FALSE(mail.contains("preisliste"));
  EXPECT_TRUE(mail.contains("To: einkauf@kessel.example\r\n"));  // the current entry's account
  // Sending from the collector leaves the status of the entries alone, unlike mailing a single
  // document, which sets it to 1.
  EXPECT_EQ(Stored("vertrag.rtf", "SendeStatus"), QStringLiteral("0"));
  EXPECT_EQ(Stored("preisliste.pdf", "SendeStatus"), QStringLiteral("0"));
  EXPECT_EQ(w.Collector().size(), 2);  // the collector stays filled
  // Clearing asks; "Nein" keeps it.
  FAnswer = mrNo;
  Command(QStringLiteral("Sammler l\u00f6schen"))->trigger();
  EXPECT_EQ(w.Collector().size(), 2);
  FAnswer = mrYes;
  Command(QStringLiteral("Sammler l\u00f6schen"))->trigger();
  EXPECT_TRUE(w.Collector().isEmpty());
}

// Another workstation holds the entry: saving and deleting say so, the typing and the file stay.
TEST_F(NewDocumentTest, AnEntryHeldByAnotherWorkstationIsNeitherSavedNorDeleted) {
  TDokumentenverwaltung& w = OpenWithAddresses(QChar(), QString());
  btrv::TBTRVTable& doc = w.DM_Global().DOC;
  // A register file made afresh is read with record locks; one that is there (as at every
  // workstation) is not.
  doc.UnlockRecords(false);
  doc.SetLockFlags({});
  // Position -1 stands for "not found". The physical position is needed because the second process
  // locks the record by its place in the file.
  int32_t position = -1;
  for (doc.First(); !doc.Eof(); doc.Next())
    if (doc.FieldByName(QStringLiteral("Textname")).AsString().trimmed() == QLatin1String("vertrag.rtf"))
      position = int32_t(doc.GetPosition());
  ASSERT_GE(position, 0);
  const QString location = w.DM_Global().FilePathForNumber(39, doc);
  // In Windows mode the answer "Nein" opens the fields without starting the viewer, so the test
  // can type without a timer.
  Command(QStringLiteral("Windows Modus"))->trigger();
  FAnswer = mrNo;  // the register fields only
  ASSERT_TRUE(DoubleClickNode(FRtf));
  ASSERT_TRUE(w.Editing());
  QTest::keyClicks(Field("betr1"), QStringLiteral("Wichtige \u00c4nderung"));
  {
    // The other process holds the lock for the length of this block; the end of the block releases
    // it.
    TLockHolderProcess other;
    ASSERT_TRUE(other.Start(TLockHolderProcess::RecordLock(BTRVI::DataDir, QStringLiteral("DOC_Table"), location, position)));
    FMessages.clear();
    Command(QStringLiteral("Speichern"))->trigger();
    ASSERT_EQ(FMessages.size(), 1);
    EXPECT_TRUE(FMessages.first().startsWith(QStringLiteral("Der Eintrag wird gerade an einem anderen Arbeitsplatz")));
    // The refusal must leave the entry in edit state with the text still in the field, otherwise
    // the second attempt below would have nothing to save.
    EXPECT_TRUE(w.Editing());
    EXPECT_EQ(Field("betr1")->text(), QStringLiteral("Wichtige \u00c4nderung"));
  }
  // Released: the same typing is saved.
  FMessages.clear();
  Command(QStringLiteral("Speichern"))->trigger();
  EXPECT_TRUE(FMessages.isEmpty()) << FMessages.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(Stored("vertrag.rtf", "betr1"), QStringLiteral("Wichtige \u00c4nderung"));

  // This second holder lives until the end of the test, so the checks after the delete command run
  // with the lock still in place.
  TLockHolderProcess other;
  ASSERT_TRUE(other.Start(TLockHolderProcess::RecordLock(BTRVI::DataDir, QStringLiteral("DOC_Table"), location, position)));
  ASSERT_TRUE(ClickNode(FRtf));
  FAnswer = mrYes;
  FMessages.clear();
  Command(QStringLiteral("L\u00f6schen"))->trigger();
  ASSERT_FALSE(FMessages.isEmpty());
  EXPECT_TRUE(FMessages.last().startsWith(QStringLiteral("Der Eintrag wird gerade an einem anderen Arbeitsplatz")));
  // The user has agreed to the deletion, yet the file stays. The lock on the entry therefore has
  // to be found before the file is touched, or the entry would be left pointing to nothing.
  EXPECT_TRUE(QFile::exists(DocFile(QStringLiteral("vertrag.rtf"))));
  EXPECT_EQ(Stored("vertrag.rtf", "konto"), QStringLiteral("10002"));
}
