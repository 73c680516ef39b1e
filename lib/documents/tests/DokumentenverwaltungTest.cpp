// The document window as a user sees it: opened for an account or without one, the views,
// a click on a document node with its pages and preview, the mode table, Windows mode and its
// setting, the popup of the tree.
#include "AppCoreFixture.h"
#include "BTRVIParams.h"
#include "Dokumentenverwaltung.h"
#include "PreviewPane.h"
#include "Waiting.h"
#include "TRegistry.h"
#include "TShell.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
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

class DokumentenverwaltungTest : public AppCoreFixture {
 protected:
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
      QPainter painter(&pdf);
      painter.drawText(QPointF(200, 400), QStringLiteral("Preisliste"));
      pdf.newPage();
      painter.drawRect(QRect(100, 100, 2000, 1000));
    }
    Write(QStringLiteral("kaputt.pdf"), "%PDF-1.4\n%%EOF\n");
    Write(QStringLiteral("vertrag.rtf"), "{\\rtf1\\ansi Wartungsvertrag\\par}");
    Write(QStringLiteral("setup.exe"), "MZ");
  }
  void TearDown() override {
    FWindow.reset();
    QDir::setCurrent(FOldDir);
    AppCoreFixture::TearDown();
  }
  void Write(const QString& name, const QByteArray& bytes) {
    QFile f(FRoot + QStringLiteral("DATA/DOC/") + name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  }
  // The window as the entry point makes it, with its register holding three entries.
  TDokumentenverwaltung& Open(QChar kind, const QString& key) {
    FWindow = std::make_unique<TDokumentenverwaltung>();
    libcommon::TDM_Global& dm = FWindow->DM_Global();
    dm.OpenTableByNumber(39, dm.DOC);
    struct R {
      const char *KZ, *Konto, *Kategorie, *Textname;
    };
    for (const R& r : {R{"K", "70001", "Preisliste", "preisliste.pdf"}, R{"D", "10002", "Vertrag", "vertrag.rtf"},
                       R{"D", "10003", "Angebot", "angebot"}, R{"D", "10004", "Programm", "setup.exe"}}) {
      dm.DOC.Append();
      dm.DOC.FieldByName(QStringLiteral("KZ")).SetAsString(QLatin1String(r.KZ));
      dm.DOC.FieldByName(QStringLiteral("konto")).SetAsString(QLatin1String(r.Konto));
      dm.DOC.FieldByName(QStringLiteral("key")).SetAsString(QStringLiteral("K") + QLatin1String(r.Konto));
      dm.DOC.FieldByName(QStringLiteral("Kategorie")).SetAsString(QLatin1String(r.Kategorie));
      dm.DOC.FieldByName(QStringLiteral("datum")).SetAsString(QStringLiteral("45658"));
      dm.DOC.FieldByName(QStringLiteral("Textname")).SetAsString(QLatin1String(r.Textname));
      dm.DOC.Post();
    }
    if (!key.isEmpty()) FWindow->SetAccountFilter(kind, key);
    FWindow->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(FWindow.get()));
    QTest::qWait(50);
    return *FWindow;
  }
  // A command by its text: the tool bars' button first, then the menu's entry.
  QAction* Command(const QString& text) const {
    for (QToolBar* bar : FWindow->findChildren<QToolBar*>())
      for (QAction* a : bar->actions())
        if (a->text() == text) return a;
    for (QAction* a : FWindow->findChildren<QAction*>())
      if (a->text() == text) return a;
    return nullptr;
  }
  QComboBox* Combo(const char* name) const { return FWindow->findChild<QComboBox*>(QLatin1String(name)); }
  QToolButton* AccountButton() const { return FWindow->findChild<QToolButton*>(QStringLiteral("dxbbNurKonto")); }
  bool AccountButtonShown() const { return AccountButton()->isVisible(); }
  // Clicks the tree line whose text is Text (its group opened first).
  bool ClickNode(const QString& text) {
    QTreeView* tree = FWindow->Tree();
    tree->expandAll();
    const QModelIndexList hits =
        FWindow->TreeModel()->match(FWindow->TreeModel()->index(0, 0), Qt::DisplayRole, text, 1,
                                    Qt::MatchRecursive | Qt::MatchExactly);
    if (hits.isEmpty()) return false;
    tree->scrollTo(hits.first());
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualRect(hits.first()).center());
    return true;
  }
  QString FOldDir;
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
  EXPECT_EQ(w.StatusDetails(), QStringLiteral("4 Datens\u00e4tze wurden geladen"));
  EXPECT_EQ(w.TreeModel()->item(0)->text(), QStringLiteral("Lieferanten"));
  EXPECT_EQ(w.TreeModel()->item(0)->rowCount(), 1);
  EXPECT_TRUE(w.Tree()->isExpanded(w.TreeModel()->index(0, 0)));  // groups shown, documents hidden

  // A PDF: page 2 hidden, page 1 with the type, the status names the file and its folder.
  ASSERT_TRUE(ClickNode(QStringLiteral("01.01.2025 | preisliste.pdf")));
  auto* pages = w.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
  EXPECT_FALSE(pages->isTabVisible(1));
  EXPECT_TRUE(w.findChild<QWidget*>(QStringLiteral("panDokInfo"))->isVisible());
  EXPECT_FALSE(w.findChild<QLabel*>(QStringLiteral("labDateiTyp"))->text().isEmpty());
  EXPECT_TRUE(w.StatusDetails().startsWith(QStringLiteral("preisliste.pdf  in  "))) << w.StatusDetails().toStdString();
  // The PDF shows in the preview, both pages, fitted as "Darstellung" says.
  EXPECT_EQ(w.StatusState(), QStringLiteral("Datei geladen"));
  ASSERT_EQ(w.Preview()->Kind(), 4);
  EXPECT_TRUE(w.Preview()->PdfView()->isVisible());
  EXPECT_EQ(w.Preview()->PdfDocument()->pageCount(), 2);
  struct TZoom {
    const char* Mode;
    QPdfView::ZoomMode Zoom;
  };
  for (const TZoom& z : {TZoom{"Skaliert", QPdfView::ZoomMode::FitInView}, TZoom{"Automatisch", QPdfView::ZoomMode::FitToWidth},
                         TZoom{"Original", QPdfView::ZoomMode::Custom}}) {
    Combo("CBSizeMode")->setCurrentText(QLatin1String(z.Mode));
    EXPECT_EQ(w.Preview()->PdfView()->zoomMode(), z.Zoom) << z.Mode;
  }
  EXPECT_EQ(w.Preview()->PdfView()->zoomFactor(), 1.0);

  // The button up: every supplier document (one here), then the view "Kategorie" lists all.
  AccountButton()->click();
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
  ASSERT_TRUE(ClickNode(QStringLiteral("01.01.2025 | 10002 | K10002 | (ohne Projekt) | vertrag.rtf")));
  EXPECT_EQ(w.StatusState(), QStringLiteral("Datei geladen"));
  EXPECT_EQ(w.Preview()->Kind(), 2);
  EXPECT_TRUE(w.Preview()->TextView()->toPlainText().contains(QStringLiteral("Wartungsvertrag")));
  EXPECT_TRUE(w.findChild<QTabWidget*>(QStringLiteral("PageControl1"))->isTabVisible(1));
  // "Öffnen mit Std." hands the document to the desktop.
  QStringList opened;
  TShell::SetLauncher([&](const QUrl& url) { return opened << url.toLocalFile(), true; });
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
  ASSERT_TRUE(ClickNode(QStringLiteral("01.01.2025 | 10003 | K10003 | (ohne Projekt) | angebot")));
  EXPECT_EQ(w.StatusState(), QStringLiteral("Datei nicht gefunden!"));
  ASSERT_EQ(FMessages.size(), 1) << FMessages.join(u'|').toStdString();
  EXPECT_TRUE(FMessages.first().endsWith(QStringLiteral("angebot.doc nicht gefunden!"))) << FMessages.first().toStdString();

  // A program the register names is refused.
  ASSERT_TRUE(ClickNode(QStringLiteral("01.01.2025 | 10004 | K10004 | (ohne Projekt) | setup.exe")));
  FMessages.clear();
  openButton()->click();
  TShell::SetLauncher({});
  EXPECT_EQ(opened.size(), 1);
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("Die Datei setup.exe ist ein Programm und wird nicht ge\u00f6ffnet.")});
}

TEST_F(DokumentenverwaltungTest, ModeTableWindowsModeAndItsSetting) {
  TDokumentenverwaltung& w = Open(QChar(), QString());
  struct TCase {
    int Mode;
    bool New, Save, NoSave, Word, Delete, Email, Quit, FileButtons;
  };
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
        EXPECT_EQ(!b->isHidden(), c.FileButtons);
      }
  }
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
  w.close();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKey(QStringLiteral("Software\\Tessavon\\Orvilan\\"), false));
  EXPECT_TRUE(reg.ReadBool(QStringLiteral("HistoryWindowsMode")));
  // The next window starts in Windows mode.
  TDokumentenverwaltung& again = Open(QChar(), QString());
  EXPECT_TRUE(again.WindowsMode());
  EXPECT_FALSE(again.Preview()->isVisible());
  EXPECT_GE(again.minimumWidth(), 660);
  EXPECT_GE(again.minimumHeight(), 485);
  // At the minimum size every command of the tool bars is on screen (no overflow).
  again.resize(again.minimumSize());
  QTest::qWait(50);
  for (QToolBar* bar : again.findChildren<QToolBar*>())
    for (QAction* a : bar->actions())
      if (a->isVisible() && !a->isSeparator())
        if (QWidget* button = bar->widgetForAction(a)) {
          EXPECT_TRUE(button->isVisible()) << a->text().toStdString();
          EXPECT_LE(button->geometry().right(), bar->width()) << a->text().toStdString();
        }
}

TEST_F(DokumentenverwaltungTest, PreviewOfAPdfThatCannotBeReadShowsItsInfo) {
  archivon::TPreviewPane pane;
  EXPECT_TRUE(pane.LoadFile(FRoot + QStringLiteral("DATA/DOC/preisliste.pdf")));
  EXPECT_EQ(pane.Kind(), 4);
  EXPECT_FALSE(pane.LoadFile(FRoot + QStringLiteral("DATA/DOC/kaputt.pdf")));
  EXPECT_EQ(pane.Kind(), 3);
  EXPECT_TRUE(pane.InfoView()->text().startsWith(QStringLiteral("Datei nicht per OLE darstellbar\n")));
  EXPECT_EQ(pane.PdfDocument()->pageCount(), 0);
}

}  // namespace

namespace {

TEST(ArchivonWaitForm, CancelSetsTheFlagUntilTheButtonIsShownAgain) {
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
  wait.ShowCancelButton();
  EXPECT_FALSE(wait.Cancelled());
}

}  // namespace
