// The calculation window as a user works it, offscreen: both modes, the level tabs, a net
// typed and the window left with Escape, a multiplier typed on the final-price page and the
// page changed; what the files hold afterwards is read back.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWindow>

#include <map>
#include <memory>

#include "BTRVIParams.h"
#include "DictionarySetup.h"
#include "DocumentRecords.h"
#include "FormControll.h"
#include "KalkStklGrid.h"
#include "Kalkulation.h"
#include "Messages.h"
#include "SearchWindows.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "VAccessFieldBuffer.h"
#include "ZRBoundControls.h"

namespace {

const QString kWindowProject = QStringLiteral("4711");

class KalkulationWindow : public ::testing::Test {
 public:
  void SetUp() override {
    BTRVI::ResetToInitialValues();
    ASSERT_TRUE(Dir.isValid());
    BTRVI::UserDataDir = Dir.path() + QLatin1Char('/');
    std::string error;
    using namespace servalo::dictionary;
    std::vector<const TTableDef*> tables;
    for (auto part : {DocumentTables(), CalculationTables(), MaterialTables(), SearchTables(), ServiceTables()})
      tables.insert(tables.end(), part.begin(), part.end());
    ASSERT_TRUE(WriteDictionaryFiles(Dir.path().toStdString(), tables, &error)) << error;
    Head = Open("FKT_Table", "KZ_FKT_1.DAT");
    Pos = Open("POS_Table", "KZ_LTP_1.DAT");
    Open("PMA_Table", "KZ_PMA_1.DAT");
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      return int(mrNo);
    });
    Head->ClearBuffer();
    Head->SetFieldValue(QStringLiteral("KENNZ"), QStringLiteral("A"));
    Head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(kWindowProject));
    Head->SetFieldValue(QStringLiteral("AUFEBENE"), QStringLiteral("1"));
    ASSERT_EQ(Head->Insert(), 0);
    Pos->ClearBuffer();
    SetChainKey(*Pos, kWindowProject, QString(), QString(), QStringLiteral("10"));
    for (auto [f, v] : {std::pair{"KZ", "P"}, {"NACHTRAG", "False"}, {"MENGE01", "2"}, {"EM", "Stk"},
                        {"POSBEZ1", "Heizkessel warten"}, {"NETTO21", "100"}, {"FAKTOR21", "1,2"}, {"STATDR", "0"}})
      Pos->SetFieldValue(QString::fromLatin1(f), QString::fromUtf8(v));
    ASSERT_EQ(Pos->Insert(), 0);
    Position = Pos->Position();
    ReadHead();
    Head->SetFieldValue(QStringLiteral("ERSTEPOS"), QString::number(Position));
    ASSERT_EQ(Head->Update(), 0);
  }
  void TearDown() override {
    Window.reset();
    Messages::SetHook({});
    BTRVI::ResetToInitialValues();
  }
  std::unique_ptr<TVAccess> Open(const char* table, const char* file) {
    auto a = std::make_unique<TVAccess>();
    a->SetRefreshLocations(false);
    a->SetRequireOpen(true);
    a->SetDdfPath(Dir.path() + QLatin1Char('/'));
    a->SetTableName(QString::fromLatin1(table));
    a->SetLocation(Dir.path() + QLatin1Char('/') + QString::fromLatin1(file));
    if (a->Open() == 12) {
      a->SetFirstRecordId(servalo::dictionary::FindTableDefinition(table)->FirstRecordId);
      EXPECT_EQ(a->Create(0), 0);
      EXPECT_EQ(a->Open(), 0);
    }
    return a;
  }
  void ReadHead() {
    Head->SetIndexNumber(6);
    Head->ClearBuffer();
    Head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(kWindowProject));
    ASSERT_EQ(Head->GetEqual(), 0);
  }
  double Stored(TVAccess& a, const char* field) { return TVAccessFieldBuffer(a).FieldDouble(QString::fromLatin1(field)); }

  // The window on the position, shown, the summary done.
  void Show(int modus) {
    ReadHead();
    Window = std::make_unique<TKalkulation>(nullptr, [this](int number, TVAccess* c) {
      // The window's files by their numbers; the catalogues are opened by the grid.
      const std::map<int, std::pair<const char*, const char*>> files{
          {20, {"POS_Table", "KZ_LTP_1.DAT"}}, {22, {"PMA_Table", "KZ_PMA_1.DAT"}}, {6, {"MAT_Table", "KZ_MAT_1.DAT"}},
          {9, {"LEI_Table", "KZ_LEI_1.DAT"}},  {12, {"LMA_Table", "KZ_LMA_1.DAT"}}, {13, {"GER_Table", "KZ_GER_1.DAT"}},
          {14, {"LHA_Table", "KZ_LHA_1.DAT"}}, {15, {"FRM_Table", "KZ_FRM_1.DAT"}}};
      const auto it = files.find(number);
      if (it == files.end()) return false;
      Opened << number;
      const auto [table, file] = it->second;
      c->SetRefreshLocations(false);
      c->SetRequireOpen(true);
      c->SetDdfPath(Dir.path() + QLatin1Char('/'));
      c->SetTableName(QString::fromLatin1(table));
      c->SetLocation(Dir.path() + QLatin1Char('/') + QString::fromLatin1(file));
      return c->Open() == 0;
    });
    Window->OpenCalculation(Head.get(), Position, Position, kWindowProject, modus, false);
    Window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Window.get()));
    Window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(Window.get()));
    // The close button waits for the project totals.
    for (int i = 0; i < 1000 && !Window->ButtonESC->isEnabled(); ++i) QTest::qWait(10);
    ASSERT_TRUE(Window->ButtonESC->isEnabled());
  }
  void ClickTab(QTabBar* bar, int index) {
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(index).center());
    QApplication::processEvents();
  }
  void ClickPage(const QString& text) {
    QTabBar* bar = Window->PageControl1->tabBar();
    for (int i = 0; i < bar->count(); ++i)
      if (bar->tabText(i) == text) return ClickTab(bar, i);
    ADD_FAILURE() << "no page " << text.toStdString();
  }
  void TypeInto(QLineEdit* e, const QString& text) {
    QTest::mouseClick(e, Qt::LeftButton, {}, e->rect().center());
    QApplication::processEvents();
    ASSERT_TRUE(e->hasFocus());
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Backspace);
    QTest::keyClicks(e, text);
  }

  QTemporaryDir Dir;
  std::unique_ptr<TVAccess> Head, Pos;
  std::unique_ptr<TKalkulation> Window;
  int32_t Position = 0;
  QStringList Shown;
  QList<int> Opened;
};

TEST(KalkulationDiff, RedOnlyWhenTheShownDifferenceIsNegative) {
  struct TCase {
    double Value;
    bool Red;
  };
  for (const TCase& c : {TCase{-0.001, false}, TCase{0, false}, TCase{-0.004, false}, TCase{-0.01, true}, TCase{3.5, false}}) {
    SCOPED_TRACE(c.Value);
    TZRNumericEdit e;
    TKalkulation::ColourDiff(&e, c.Value);
    EXPECT_EQ(e.palette().color(QPalette::Disabled, QPalette::Text), c.Red ? QColor(Qt::red) : QColor(Qt::black));
  }
}

TEST_F(KalkulationWindow, BothModesShowThePositionAndTheirPages) {
  for (int modus : {1, 0}) {
    SCOPED_TRACE(modus);
    Show(modus);
    EXPECT_EQ(Window->windowTitle(), QStringLiteral("Kalkulation      "));
    EXPECT_GE(Window->width(), 557);
    EXPECT_GE(Window->height(), 257);
    EXPECT_EQ(Window->windowFlags().testFlag(Qt::Tool), modus == 1);
    EXPECT_EQ(Window->GridArea->isVisible(), modus == 0);
    QTabBar* pages = Window->PageControl1->tabBar();
    EXPECT_TRUE(Window->PageControl1->isTabVisible(0));
    EXPECT_FALSE(Window->PageControl1->isTabVisible(1));
    EXPECT_FALSE(Window->PageControl1->isTabVisible(2));
    EXPECT_TRUE(Window->PageControl1->isTabVisible(3));
    EXPECT_EQ(pages->tabText(3), QStringLiteral("Endpreis"));
    EXPECT_EQ(Window->StaticPosNr->text(), QStringLiteral("10"));
    EXPECT_EQ(Window->StaticPosMenge->text(), QStringLiteral("2,000"));
    EXPECT_EQ(Window->StaticPosBez1->text(), QStringLiteral("Heizkessel warten"));
    EXPECT_TRUE(Window->KLKNetto[2]->isVisible());
    EXPECT_TRUE(Window->KLKNetto[2]->isEnabled());
    EXPECT_FALSE(Window->KLKBrutto[2]->isEnabled());
    EXPECT_DOUBLE_EQ(Window->KLKNetto[2]->AsFloat(), 100);
    EXPECT_DOUBLE_EQ(Window->KLKBrutto[2]->AsFloat(), 120);
    // The project column: this position is the whole document.
    EXPECT_DOUBLE_EQ(Window->GGes[2]->AsFloat(), 240);
    EXPECT_TRUE(Window->ButtonESC->isVisible());
    EXPECT_EQ(Window->ButtonESC->text(), QStringLiteral("Be&enden"));
    Window.reset();
  }
}

TEST_F(KalkulationWindow, LevelTabsStayInStep) {
  Show(1);
  EXPECT_EQ(Window->TabSet1->currentIndex(), 0);
  ClickTab(Window->TabSet1, 1);
  EXPECT_EQ(Window->Logic().FEbene, 2);
  EXPECT_EQ(Window->Label13->text(), QStringLiteral("Brutto"));
  ClickPage(QStringLiteral("Endpreis"));
  EXPECT_EQ(Window->TabSet2->currentIndex(), 1);
  ClickTab(Window->TabSet2, 2);
  ClickPage(QStringLiteral("Position"));
  EXPECT_EQ(Window->TabSet1->currentIndex(), 2);
  EXPECT_EQ(Window->TabSet1->tabText(2), QStringLiteral("Ebene 3"));
}

TEST_F(KalkulationWindow, ANetTypedAndEscapeStoresThePosition) {
  Show(1);
  TypeInto(Window->KLKNetto[2], QStringLiteral("80"));
  QTest::keyClick(Window->KLKNetto[2], Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(Window->isVisible());
  EXPECT_EQ(Window->result(), int(QDialog::Accepted));
  Pos->SetPosition(Position);
  ASSERT_EQ(Pos->GetDirect(), 0);
  EXPECT_NEAR(Stored(*Pos, "NETTO21"), 80, 1e-9);
}

TEST_F(KalkulationWindow, AMultiplierTypedReachesTheHeadOnThePageChange) {
  Show(0);
  ClickPage(QStringLiteral("Endpreis"));
  ASSERT_TRUE(Window->EPKMult[1]->isVisible());
  TypeInto(Window->EPKMult[1], QStringLiteral("1,2"));
  ClickPage(QStringLiteral("Position"));
  EXPECT_TRUE(Window->Logic().FKopfGeschrieben);
  ReadHead();
  EXPECT_NEAR(Stored(*Head, "MULTIPL11"), 1.2, 1e-9);
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();
}

// The keyboard as the user walks the fields: Return and the arrows follow the tab order, the
// last net goes on to the time, the five multipliers run round.
TEST_F(KalkulationWindow, ReturnAndArrowsWalkTheFieldsAndTheMultipliersRunRound) {
  Show(1);
  auto focused = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
  auto press = [](int key) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QApplication::processEvents();
  };
  QTest::mouseClick(Window->KLKZeit1, Qt::LeftButton, {}, Window->KLKZeit1->rect().center());
  ASSERT_EQ(focused(), QStringLiteral("KLKZeit1"));
  QStringList walked;
  for (int i = 0; i < 12; ++i) {
    press(Qt::Key_Return);
    walked << focused();
  }
  EXPECT_EQ(walked.join(QLatin1Char(' ')),
            QStringLiteral("KLKMittellohn KLKFaktor1 KLKFaktor2 KLKFaktor3 KLKFaktor4 KLKFaktor5 "
                           "KLKNetto1 KLKNetto2 KLKNetto3 KLKNetto4 KLKNetto5 KLKZeit1"));
  press(Qt::Key_Down);
  EXPECT_EQ(focused(), QStringLiteral("KLKMittellohn"));
  press(Qt::Key_Up);
  EXPECT_EQ(focused(), QStringLiteral("KLKZeit1"));
  // Down on the last net, and Tab out of it in this mode, lead back to the time.
  Window->KLKNetto[5]->setFocus(Qt::MouseFocusReason);
  press(Qt::Key_Down);
  EXPECT_EQ(focused(), QStringLiteral("KLKZeit1"));
  Window->KLKNetto[5]->setFocus(Qt::MouseFocusReason);
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), QStringLiteral("KLKZeit1"));
  // Walking the fields changes no total: every field put back what it took out.
  EXPECT_DOUBLE_EQ(Window->GGes[2]->AsFloat(), 240);

  ClickPage(QStringLiteral("Endpreis"));
  QTest::mouseClick(Window->EPKMult[1], Qt::LeftButton, {}, Window->EPKMult[1]->rect().center());
  ASSERT_EQ(focused(), QStringLiteral("EPKMult1"));
  press(Qt::Key_Up);
  EXPECT_EQ(focused(), QStringLiteral("EPKMult5"));
  press(Qt::Key_Down);
  EXPECT_EQ(focused(), QStringLiteral("EPKMult1"));
  walked.clear();
  for (int i = 0; i < 5; ++i) {
    press(Qt::Key_Return);
    walked << focused();
  }
  EXPECT_EQ(walked.join(QLatin1Char(' ')), QStringLiteral("EPKMult2 EPKMult3 EPKMult4 EPKMult5 EPKMult1"));
  // Tab out of the last multiplier leads back to the first.
  Window->EPKMult[5]->setFocus(Qt::MouseFocusReason);
  press(Qt::Key_Tab);
  EXPECT_EQ(focused(), QStringLiteral("EPKMult1"));
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();
}

// The final-price page is the short window; the position page gives back the height the user
// had given it, in mode 0 at least 406.
TEST_F(KalkulationWindow, PageChangesSetTheWindowHeights) {
  Show(1);
  EXPECT_EQ(Window->height(), 258);
  ClickPage(QStringLiteral("Endpreis"));
  EXPECT_EQ(Window->height(), 257);
  EXPECT_FALSE(Window->Panel1->isVisible());
  ClickPage(QStringLiteral("Position"));
  EXPECT_EQ(Window->height(), 257);
  EXPECT_TRUE(Window->Panel1->isVisible());
  Window.reset();

  Show(0);
  for (int userHeight : {480, 300}) {
    SCOPED_TRACE(userHeight);
    Window->resize(Window->width(), userHeight);
    QApplication::processEvents();
    ClickPage(QStringLiteral("Endpreis"));
    EXPECT_EQ(Window->height(), 265);
    ClickPage(QStringLiteral("Position"));
    EXPECT_EQ(Window->height(), std::max(406, userHeight));
  }
}

// At its smallest width the window still shows every column of the position page, its captions
// wrapped instead of cut off.
TEST_F(KalkulationWindow, TheSmallestWindowShowsEveryColumnWhole) {
  Show(1);
  Window->resize(Window->minimumSize());
  QApplication::processEvents();
  EXPECT_LE(Window->layout()->minimumSize().width(), 557);
  ASSERT_EQ(Window->size(), QSize(557, 257));
  const QList<QLabel*> labels = Window->TabSheet1->findChildren<QLabel*>();
  for (const char* caption : {"Netto", "Faktor", "EP.-Multi", "Brutto", "Differenz", "Projekt gesamt", "Rohgewinn"}) {
    SCOPED_TRACE(caption);
    QLabel* found = nullptr;
    for (QLabel* l : labels)
      if (l->text() == QString::fromUtf8(caption) && l->isVisible()) found = l;
    ASSERT_TRUE(found);
    // Every word of the caption fits its width.
    for (const QString& word : found->text().split(QLatin1Char(' ')))
      EXPECT_GE(found->width(), found->fontMetrics().horizontalAdvance(word));
    EXPECT_LE(found->mapTo(Window.get(), QPoint(found->width(), 0)).x(), Window->width());
  }
  for (TZRNumericEdit* e : {Window->GGes[1], Window->GGesDif[1], Window->GGesT, Window->GGesDifT}) {
    SCOPED_TRACE(e->objectName().toStdString());
    EXPECT_LE(e->mapTo(Window.get(), QPoint(e->width(), e->height())).x(), Window->width());
    EXPECT_LE(e->mapTo(Window.get(), QPoint(e->width(), e->height())).y(), Window->height());
    EXPECT_GE(e->width(), e->fontMetrics().horizontalAdvance(QStringLiteral("1.234,56")));
  }
}

// The time switches on the position page: the time typed in hours is stored in minutes, the
// total shows in hours and, once, the position's own time in red; the difference caption
// switches to the difference times the quantity.
TEST_F(KalkulationWindow, TimeUnitsAndDisplaySwitches) {
  BTRVI::TimeSwitch = 0;
  Show(1);
  EXPECT_EQ(Window->LabelZeit->text(), QStringLiteral("Zeit / Min."));
  EXPECT_EQ(Window->KLKZeit1->toolTip().left(6), QStringLiteral("Zeit: "));
  QMenu* input = Window->TimeSwitches()->InputMenu();
  ASSERT_EQ(input->actions().size(), 5);
  EXPECT_EQ(input->actions()[1]->text(), QStringLiteral("Stundeneingabe"));
  // The right mouse button on the time field offers the units; the user takes hours.
  QTest::mouseClick(Window->KLKZeit1, Qt::RightButton, {}, Window->KLKZeit1->rect().center());
  QApplication::processEvents();
  EXPECT_TRUE(input->isVisible());
  input->actions()[1]->trigger();
  input->hide();
  EXPECT_EQ(BTRVI::TimeSwitch, 1);
  EXPECT_EQ(Window->LabelZeit->text(), QStringLiteral("Zeit / Std."));
  Window->Logic().POSKLK->SetFieldValue(QStringLiteral("STDLOHN1"), QStringLiteral("60"));
  TypeInto(Window->KLKZeit1, QStringLiteral("1,5"));
  QTest::keyClick(Window->KLKZeit1, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_NEAR(TVAccessFieldBuffer(*Window->Logic().POSKLK).FieldDouble(QStringLiteral("ZEIT11")), 90, 1e-9);
  EXPECT_DOUBLE_EQ(Window->KLKZeit1->AsFloat(), 1.5);
  // Quantity 2: the project holds 180 minutes, shown as hours:minutes.
  EXPECT_EQ(Window->GesamtZeit->text(), QStringLiteral("3:00 S"));
  Window->TimeSwitches()->TotalTimeMenuClick(0);
  EXPECT_EQ(Window->GesamtZeit->text(), QStringLiteral("180,00 M"));
  Window->TimeSwitches()->TotalTimeMenuClick(6);
  EXPECT_EQ(Window->GesamtZeit->text(), QStringLiteral("180,00 M"));
  EXPECT_TRUE(Window->GesamtZeit->styleSheet().contains(QStringLiteral("red")));
  Window->TimeSwitches()->ShowTotalTime();
  EXPECT_TRUE(Window->GesamtZeit->styleSheet().contains(QStringLiteral("navy")));

  // Net 100, factor 1.2: the difference per unit 20, times the quantity 40.
  EXPECT_DOUBLE_EQ(Window->KLKDiff[2]->AsFloat(), 20);
  QTest::mouseClick(Window->Label14, Qt::LeftButton, {}, Window->Label14->rect().center());
  EXPECT_EQ(Window->Label14->text(), QStringLiteral("Diff.*Menge"));
  EXPECT_EQ(Window->Label14->toolTip(), QStringLiteral("Differenz pro Einheit = Klick!"));
  EXPECT_DOUBLE_EQ(Window->KLKDiff[2]->AsFloat(), 40);
  QTest::mouseClick(Window->Label14, Qt::LeftButton, {}, Window->Label14->rect().center());
  EXPECT_EQ(Window->Label14->text(), QStringLiteral("Differenz  "));
  EXPECT_DOUBLE_EQ(Window->KLKDiff[2]->AsFloat(), 20);
  BTRVI::TimeSwitch = 0;
}

// The bill of materials in mode 0 as the user works it: entering the grid shows its buttons
// and the net split, F2 assigns the picked material, a quantity is typed, Del twice removes the
// line (red in between), F5 makes a manual line on the kind cell, Escape goes to the factors.
// The position's material net follows every change.
class KalkulationGrid : public KalkulationWindow {
 public:
  void SetUp() override {
    KalkulationWindow::SetUp();
    auto art = Open("MAT_Table", "KZ_MAT_1.DAT");
    art->ClearBuffer();
    // Einkauf 8 with 25 % overhead: 10.00 of material per unit.
    for (auto [f, v] : {std::pair{"M_Konto", "4711"}, {"Bezeichn", "Kugelhahn"}, {"Einheit", "Stk"}, {"Einkauf", "8"},
                        {"M_GemKosten", "25"}})
      ASSERT_TRUE(art->SetFieldValue(QString::fromLatin1(f), QString::fromUtf8(v)));
    ASSERT_EQ(art->Insert(), 0);
    Material = art->Position();
  }
  void TearDown() override {
    SetPageSearcherHook({});
    KalkulationWindow::TearDown();
  }
  QToolButton* Button(const QString& text) {
    for (QToolButton* b : Window->StkToolBar->findChildren<QToolButton*>())
      if (b->text() == text) return b;
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
  }
  bool Visible(const QString& text) {
    QToolButton* b = Button(text);
    return b && Window->ButtonAction(b)->isVisible() && b->isVisible();
  }
  void ClickCell(int row, int column, Qt::KeyboardModifiers mods = {}) {
    TKalkStklGrid* g = Window->OvcTable1;
    const QModelIndex i = g->model()->index(row - 1, column);
    g->scrollTo(i);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, mods, g->visualRect(i).center());
    QApplication::processEvents();
  }
  void Key(int key) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key(key));
    QApplication::processEvents();
  }
  int32_t Material = 0;
};

TEST_F(KalkulationGrid, EnterAssignEditDeleteManualLineAndEscape) {
  Show(0);
  TKalkStklGrid* g = Window->OvcTable1;
  const QStringList buttons{QStringLiteral("&Suchen "), QStringLiteral("Mehrfach"), QStringLiteral("&Löschen"),
                            QStringLiteral("Einfüge&n"), QStringLiteral("&DiGiS"), QStringLiteral("&Kopieren")};
  for (const QString& b : buttons) EXPECT_FALSE(Visible(b)) << b.toStdString();
  EXPECT_FALSE(Window->PanelNetto->isVisible());
  EXPECT_EQ(Button(QStringLiteral("&DiGiS"))->toolTip(), QStringLiteral("DIGIS - Daten übernehmen!"));

  ClickCell(1, TKalkStklFill::cMenge);
  ASSERT_TRUE(g->hasFocus());
  for (const QString& b : buttons) EXPECT_TRUE(Visible(b)) << b.toStdString();
  EXPECT_FALSE(Visible(QStringLiteral("&Auflösen")));
  EXPECT_TRUE(Window->PanelNetto->isVisible());
  // The catalogues are opened on the first entry.
  for (int n : {14, 6, 9, 13, 15}) EXPECT_TRUE(Opened.contains(n)) << n;
  EXPECT_TRUE(g->toolTip().startsWith(QStringLiteral("ESC = Ende Eingabe")));

  // F2: the picker in single-pick mode for the calculation, the material taken.
  bool pickMode = false, calculation = false;
  SetPageSearcherHook([&](QWidget*, TPageSearcherCall& call) {
    pickMode = call.PickMode;
    calculation = call.Calculation;
    call.PickedKZ = u'M';
    call.PickedPosition = Material;
    return true;
  });
  Key(Qt::Key_F2);
  EXPECT_TRUE(pickMode);
  EXPECT_TRUE(calculation);
  const TStkZeile& z = Window->Logic().FStk.Zeile(1);
  EXPECT_EQ(z.Konto, QStringLiteral("4711"));
  EXPECT_DOUBLE_EQ(z.EP, 10);
  EXPECT_EQ(g->model()->index(0, TKalkStklFill::cBezeichnung).data().toString(), QStringLiteral("Kugelhahn"));
  EXPECT_DOUBLE_EQ(Window->KLKNetto[2]->AsFloat(), 110);

  // A quantity typed into "Menge".
  ClickCell(1, TKalkStklFill::cMenge);
  ASSERT_TRUE(g->hasFocus());
  QTest::keyClicks(g, QStringLiteral("3"));
  QApplication::processEvents();
  Key(Qt::Key_Return);
  // Enter took the value and moved on like the arrow key.
  EXPECT_EQ(g->ActiveRow(), 2);
  EXPECT_DOUBLE_EQ(Window->Logic().FStk.Zeile(1).Menge[1], 3);
  EXPECT_DOUBLE_EQ(Window->Logic().FStk.Zeile(1).GesPreis, 30);
  EXPECT_DOUBLE_EQ(Window->KLKNetto[2]->AsFloat(), 130);
  EXPECT_TRUE(Shown.isEmpty()) << Shown.join(QLatin1Char('|')).toStdString();

  // Del twice: red, then gone, and the share with it.
  ClickCell(1, TKalkStklFill::cBezeichnung);
  Key(Qt::Key_Delete);
  EXPECT_EQ(g->model()->index(0, 0).data(Qt::BackgroundRole).value<QBrush>().color(), QColor(Qt::red));
  EXPECT_TRUE(Window->Logic().FStk.Zeile(1).InUse());
  Key(Qt::Key_Delete);
  EXPECT_FALSE(Window->Logic().FStk.Zeile(1).InUse());
  EXPECT_FALSE(g->model()->index(0, 0).data(Qt::BackgroundRole).isValid());
  EXPECT_DOUBLE_EQ(Window->KLKNetto[2]->AsFloat(), 100);

  // F5 outside the kind cell does nothing; on it, the manual line.
  Key(Qt::Key_F5);
  EXPECT_FALSE(Window->Logic().FStk.Zeile(1).InUse());
  ClickCell(1, TKalkStklFill::cKZ);
  Key(Qt::Key_F5);
  EXPECT_TRUE(Window->Logic().FStk.Zeile(1).Konto.startsWith(QStringLiteral("M_")));
  EXPECT_EQ(Window->Logic().FStk.Zeile(1).Text, QStringLiteral("(Manuelle Materialposition)"));
  EXPECT_TRUE(Window->Logic().FStk.FStkGeaendert);

  // A cell being edited, then a click into a factor: the grid is left, its buttons and the net
  // split go and uncover the factors.
  ClickCell(2, TKalkStklFill::cMenge);
  QTest::keyClicks(g, QStringLiteral("2"));
  QApplication::processEvents();
  ASSERT_NE(QApplication::focusWidget(), g);
  ASSERT_TRUE(g->isAncestorOf(QApplication::focusWidget()));
  QTest::mouseClick(Window->KLKFaktor[1], Qt::LeftButton, {}, Window->KLKFaktor[1]->rect().center());
  QApplication::processEvents();
  EXPECT_EQ(QApplication::focusWidget(), Window->KLKFaktor[1]);
  EXPECT_FALSE(Window->PanelNetto->isVisible());
  for (const QString& b : buttons) EXPECT_FALSE(Visible(b)) << b.toStdString();

  // Escape: to the factors; the grid's buttons and the net split go.
  ClickCell(1, TKalkStklFill::cKZ);
  ASSERT_TRUE(g->hasFocus());
  EXPECT_TRUE(Window->PanelNetto->isVisible());
  Key(Qt::Key_Escape);
  EXPECT_EQ(QApplication::focusWidget(), Window->KLKFaktor[1]);
  for (const QString& b : buttons) EXPECT_FALSE(Visible(b)) << b.toStdString();
  EXPECT_FALSE(Window->PanelNetto->isVisible());
}

// Copying another position's lines through the project selection: into an empty list nothing is
// asked; then "Ihre Wahl": Yes appends behind the last line in use, No replaces, Cancel leaves
// the list. The material net follows.
// As in the program: the user's own clicks (they reach the window, not a widget) into a grid
// cell and then out of the grid leave it: the grid's buttons and the net split go, but for a
// net, whose split shows while it has the focus.
TEST_F(KalkulationGrid, AClickOutOfTheGridHidesTheNetSplitAndTheButtons) {
  Show(0);
  TKalkStklGrid* g = Window->OvcTable1;
  QWindow* window = Window->window()->windowHandle();
  ASSERT_NE(window, nullptr);
  auto userClick = [&](QWidget* w, QPoint at) {
    QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, w->mapTo(Window->window(), at));
    QApplication::processEvents();
  };
  const QModelIndex cell = g->model()->index(0, TKalkStklFill::cKZ);
  struct TCase {
    const char* Name;
    TZRNumericEdit* Target;
    bool SplitShown;
  };
  for (const TCase& c : {TCase{"Zeit", Window->KLKZeit1, false}, TCase{"Netto", Window->KLKNetto[2], true}}) {
    SCOPED_TRACE(c.Name);
    userClick(g->viewport(), g->visualRect(cell).center());
    ASSERT_TRUE(g->hasFocus() || g->isAncestorOf(QApplication::focusWidget()));
    ASSERT_TRUE(Window->PanelNetto->isVisible());
    EXPECT_TRUE(Visible(QStringLiteral("Mehrfach")));
    userClick(c.Target, c.Target->rect().center());
    EXPECT_EQ(QApplication::focusWidget(), c.Target);
    EXPECT_EQ(Window->PanelNetto->isVisible(), c.SplitShown);
    EXPECT_FALSE(Visible(QStringLiteral("Mehrfach")));
  }
}

TEST_F(KalkulationGrid, CopiedLinesAppendOrReplaceByTheAnswer) {
  TKalkStueckliste source;
  auto pstk = Open("PMA_Table", "KZ_PMA_1.DAT");
  source.SetTable(pstk.get());
  source.KommNr = kWindowProject;
  source.PosNr = QStringLiteral("20");
  TStkZeile z;
  z.Art1 = QStringLiteral("M");
  z.Konto = QStringLiteral("QUELLE");
  z.Selbst = 1;
  for (int l = 1; l <= 3; ++l) {
    z.Menge[l] = 1;
    z.Fakt[l] = 1;
    z.Preis[2][l] = 5;
  }
  source.Zeile(1) = z;
  ASSERT_EQ(source.SaveBillOfMaterials(), 0) << source.LastError().toStdString();
  Pos->ClearBuffer();
  SetChainKey(*Pos, kWindowProject, QString(), QString(), QStringLiteral("20"));
  Pos->SetFieldValue(QStringLiteral("KZ"), QStringLiteral("P"));
  ASSERT_EQ(Pos->Insert(), 0);
  const int32_t sourcePos = Pos->Position();
  SetSearchFktHook([&](QWidget*, TSearchFktCall& call) {
    EXPECT_TRUE(call.PositionsKopie);
    EXPECT_TRUE(call.StuecklistenKopie);
    call.Markiert = QStringList{QStringLiteral("P;%1").arg(sourcePos)};
    return false;
  });
  int answer = mrNo;
  QStringList asked;
  Messages::SetHook([&](const TMessageRecord& m) {
    asked << m.Caption + QLatin1Char(':') + m.Text;
    return answer;
  });
  Show(0);
  ClickCell(1, TKalkStklFill::cMenge);
  auto konten = [this] {
    QStringList k;
    for (int r = 1; r <= 3; ++r) k << Window->Logic().FStk.Zeile(r).Konto;
    return k.join(QLatin1Char(' '));
  };
  Window->SBKopieClick();
  EXPECT_TRUE(asked.isEmpty()) << asked.join(QLatin1Char('|')).toStdString();
  EXPECT_EQ(konten(), QStringLiteral("QUELLE  "));
  EXPECT_DOUBLE_EQ(Window->KLKNetto[2]->AsFloat(), 105);

  answer = mrYes;
  Window->SBKopieClick();
  ASSERT_EQ(asked.size(), 1);
  EXPECT_EQ(asked[0], QStringLiteral("Ihre Wahl:") + TKalkStklFill::CopyQuestionText());
  EXPECT_EQ(konten(), QStringLiteral("QUELLE QUELLE "));
  EXPECT_DOUBLE_EQ(Window->KLKNetto[2]->AsFloat(), 110);

  answer = mrCancel;
  Window->SBKopieClick();
  EXPECT_EQ(konten(), QStringLiteral("QUELLE QUELLE "));

  answer = mrNo;
  Window->SBKopieClick();
  EXPECT_EQ(konten(), QStringLiteral("QUELLE  "));
  EXPECT_DOUBLE_EQ(Window->KLKNetto[2]->AsFloat(), 105);
  Window.reset();
  Messages::SetHook({});
  SetSearchFktHook({});
}

// Calculation-only mode: no grid, and its keys and cells do nothing.
TEST_F(KalkulationGrid, ModeOneLeavesTheGridInactive) {
  Show(1);
  TKalkStklGrid* g = Window->OvcTable1;
  EXPECT_FALSE(g->isVisible());
  EXPECT_FALSE(g->model()->flags(g->model()->index(0, TKalkStklFill::cMenge)).testFlag(Qt::ItemIsEditable));
  bool asked = false;
  SetPageSearcherHook([&](QWidget*, TPageSearcherCall&) { return asked = true; });
  Window->TButtonSearchClick();
  g->SetActiveRow(1, TKalkStklFill::cKZ);
  QTest::keyClick(g, Qt::Key_F5);
  EXPECT_FALSE(asked);
  EXPECT_FALSE(Window->Logic().FStk.Zeile(1).InUse());
  EXPECT_FALSE(Window->Logic().FStk.FStkGeaendert);
}

}  // namespace

namespace {

// The demo root as mkdataroot writes it: the sample offer's first position with its lines.
TEST(KalkulationDemo, BothModesOpenOnTheSampleOffersServicePosition) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString root = dir.path() + QStringLiteral("/root");
  QProcess p;
  p.start(QStringLiteral(MKDATAROOT_PROGRAM), {root});
  ASSERT_TRUE(p.waitForFinished(120000));
  ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
  BTRVI::ResetToInitialValues();
  BTRVI::RootPath = root + QLatin1Char('/');
  BTRVI::DataDir = root + QStringLiteral("/DATA/BASE/");
  BTRVI::UserDataDir = dir.path() + QLatin1Char('/');
  Messages::SetHook([](const TMessageRecord&) { return int(mrNo); });
  {
    TForm_Controll fc;
    FormControll = &fc;
    TVAccess head, pos;
    ASSERT_TRUE(fc.OpenTable(17, &head));
    ASSERT_TRUE(fc.OpenTable(20, &pos));
    head.SetIndexNumber(6);
    head.ClearBuffer();
    head.SetFieldValue(QStringLiteral("KEY"), ProjectKey(QStringLiteral("1001")));
    ASSERT_EQ(head.GetEqual(), 0);
    const int32_t first = int32_t(TVAccessFieldBuffer(head).FieldDouble(QStringLiteral("ERSTEPOS")));
    // The first position after the lot and title elements.
    int32_t service = 0;
    for (int32_t at = first; at != 0 && !service;) {
      pos.SetPosition(at);
      ASSERT_EQ(pos.GetDirect(), 0);
      if (pos.FieldValue(QStringLiteral("KZ")).startsWith(QLatin1Char('P'))) service = at;
      at = int32_t(TVAccessFieldBuffer(pos).FieldDouble(QStringLiteral("NAECHST")));
    }
    ASSERT_NE(service, 0);
    for (int modus : {0, 1}) {
      SCOPED_TRACE(modus);
      TKalkulation w;
      w.OpenCalculation(&head, service, first, ProjectKey(QStringLiteral("1001")), modus, false);
      w.show();
      ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
      for (int i = 0; i < 1000 && !w.ButtonESC->isEnabled(); ++i) QTest::qWait(10);
      EXPECT_TRUE(w.ButtonESC->isEnabled());
      EXPECT_EQ(w.StaticPosNr->text(), QStringLiteral("1"));
      EXPECT_EQ(w.Logic().FStk.FStkAnzahl, 4);
      QString kinds;
      for (int n = 1; n <= 4; ++n) kinds += w.Logic().FStk.Zeile(n).Art1;
      EXPECT_EQ(kinds, QStringLiteral("LMGS"));
      EXPECT_GT(w.KLKNettoG->AsFloat(), 0);
      EXPECT_GT(w.GGesT->AsFloat(), 0);
      EXPECT_EQ(w.GridArea->isVisible(), modus == 0);
    }
    FormControll = nullptr;
  }
  Messages::SetHook({});
  BTRVI::ResetToInitialValues();
}

}  // namespace
