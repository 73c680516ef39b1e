// The article list of a device ("Anlagenartikel") as a user sees it: a line put in before the
// focused one and the renumbering after the pick, a line after the last, an article replacing a
// line, deleting, prices from the catalogue, cell edits recalculating the line and the footer,
// and a catalogue number that is not there.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QTest>

#include "ArticleListLogic.h"
#include "BTRVIParams.h"
#include "MaintenanceRoot.h"
#include "SearchWindows.h"
#include "WArtList.h"
#include "ZRGrid.h"

class ArticleListTest : public TMaintenanceRoot {
 protected:
  void SetUp() override {
    TMaintenanceRoot::SetUp();
    BTRVI::ResetToInitialValues();
    BTRVI::RootPath = FDir.path() + "/";
    BTRVI::UserDataDir = FDir.path() + "/user/";
    QDir().mkpath(BTRVI::UserDataDir);
    BTRVI::Mengeneinheiten[1] = "Stck";
    BTRVI::Mengeneinheiten[2] = "Std";
    Messages::SetHook([this](const TMessageRecord& m) {
      FMessages << m.Text;
      if (m.Buttons & mbYes) return FAnswer;
      return int(mrOk);
    });
    SetPageSearcherHook([this](QWidget*, TPageSearcherCall& call) {
      FAreas << call.AreaKZ;
      EXPECT_TRUE(call.PickMode);
      call.PickedNumber = FPick;
      return !FPick.isEmpty();
    });
    TVAccess& mat = File("MAT_Table", "KZ_MAT_1.DAT");
    ASSERT_EQ(Insert(mat, {{"M_Konto", "M100"}, {"Bezeichn", "Ventil"}, {"Bez2", "DN 15"}, {"Einheit", "Stck"},
                           {"Einkauf", "10"}, {"Verkauf", "15"}}),
              0);
    ASSERT_EQ(Insert(mat, {{"M_Konto", "M000"}, {"Bezeichn", "Muster"}, {"Einheit", "Stck"}, {"Einkauf", "0"}, {"Verkauf", "12"}}), 0);
    ASSERT_EQ(Insert(mat, {{"M_Konto", "M200"}, {"Bezeichn", "Pumpe"}, {"Einkauf", "100"}, {"Verkauf", "150"}}), 0);
    TVAccess& lei = File("LEI_Table", "KZ_LEI_1.DAT");
    ASSERT_EQ(Insert(lei, {{"L_Konto", "L1"}, {"Bezeichn", "Wartung"}, {"Einheit", "Std"}, {"EP", "40"}, {"VK", "60"}}), 0);
    for (int i = 1; i <= 5; ++i)
      ASSERT_EQ(Insert(Lines(), {{"idx", QString::number(i)}, {"ProjNr", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"},
                                 {"KZ", "M"}, {"Konto", "A" + QString::number(i)}, {"Menge", "1"}, {"EK", "1"},
                                 {"Faktor", "1"}, {"EP", "1"}, {"GES", "1"}}),
                0);
    // Another device's line and a hidden one (-1).
    ASSERT_EQ(Insert(Lines(), {{"idx", "1"}, {"ProjNr", "1"}, {"StOrtNr", "001"}, {"AnlNr", "002"}, {"Konto", "X"}}), 0);
    ASSERT_EQ(Insert(Lines(), {{"idx", "-1"}, {"ProjNr", "1"}, {"StOrtNr", "001"}, {"AnlNr", "001"}, {"Konto", "ALT"}}), 0);
  }
  void TearDown() override {
    delete FWindow.data();
    QApplication::processEvents();
    SetPageSearcherHook({});
    FAccess.clear();
    BTRVI::ResetToInitialValues();
    TMaintenanceRoot::TearDown();
  }
  TVAccess& Lines() { return File("WN_ALI", "KZ_WAL_1.DAT"); }
  TWArtList& Open() {
    FWindow = new TWArtList(nullptr, &FModule);
    FWindow->ProjectNumber = 1;
    FWindow->SiteNumber = "001";
    FWindow->DeviceNumber = "001";
    FWindow->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(FWindow));
    QApplication::processEvents();
    return *FWindow;
  }
  // "idx:Konto" of every shown line, in grid order.
  QStringList Shown() {
    QApplication::processEvents();
    QStringList out;
    TZRGrid* g = FWindow->dxDBGrid1;
    for (const auto& [key, selected] : g->RowsInOrder())
      out << QString::number(g->Value(key, "idx").toDouble()) + ":" + g->Value(key, "Konto");
    return out;
  }
  void ClickRow(int order) {
    TZRGrid* g = FWindow->dxDBGrid1;
    const QModelIndex at = g->IndexOf(g->KeyAt(order));
    ASSERT_TRUE(at.isValid());
    QTest::mouseClick(g->View()->viewport(), Qt::LeftButton, {}, g->View()->visualRect(at).center());
    QApplication::processEvents();
  }
  void Key(Qt::Key key) {
    QTest::keyClick(FWindow->dxDBGrid1->View(), key);
    QApplication::processEvents();
  }

  QPointer<TWArtList> FWindow;
  QString FPick;
  QList<QChar> FAreas;
  int FAnswer = mrYes;
};

TEST_F(ArticleListTest, InsertBeforeTheFocusedLineAndAfterTheLast) {
  TWArtList& w = Open();
  EXPECT_EQ(w.windowTitle(), "Anlagenartikel");
  EXPECT_EQ(w.minimumSize(), QSize(700, 400));
  EXPECT_EQ(Shown(), QStringList({"1:A1", "2:A2", "3:A3", "4:A4", "5:A5"}));
  ClickRow(2);
  Key(Qt::Key_Insert);
  EXPECT_DOUBLE_EQ(w.NextPosition(), 2.5);
  EXPECT_EQ(Shown(), QStringList({"1:A1", "2:A2", "2.5:", "3:A3", "4:A4", "5:A5"}));
  FPick = "M100";
  Key(Qt::Key_F2);
  EXPECT_EQ(FAreas, QList<QChar>({QLatin1Char('M')}));
  EXPECT_EQ(Shown(), QStringList({"1:A1", "2:A2", "3:M100", "4:A3", "5:A4", "6:A5"}));
  EXPECT_EQ(w.dxDBGrid1->Value(w.dxDBGrid1->CurrentKey(), "Konto"), "M100");

  ClickRow(5);
  Key(Qt::Key_Insert);
  EXPECT_DOUBLE_EQ(w.NextPosition(), 7);
  FPick = "L1";
  Key(Qt::Key_F3);
  EXPECT_EQ(Shown().last(), "7:L1");
  const TArticleLine service = w.Lines().last();
  EXPECT_EQ(service.KZ, QLatin1Char('S'));
  EXPECT_EQ(service.Einheit, "Std");
  EXPECT_DOUBLE_EQ(service.EK, 40);
  EXPECT_DOUBLE_EQ(service.Faktor, 1.5);
  EXPECT_DOUBLE_EQ(service.EP, 60);
}

TEST_F(ArticleListTest, AnArticleReplacesTheFocusedLine) {
  TWArtList& w = Open();
  ClickRow(1);
  FPick = "M000";
  Key(Qt::Key_F2);
  EXPECT_EQ(Shown(), QStringList({"1:A1", "2:M000", "3:A3", "4:A4", "5:A5"}));
  const TArticleLine line = w.Lines()[1];
  EXPECT_EQ(line.Bez1, "Muster");
  EXPECT_DOUBLE_EQ(line.Menge, 1);
  EXPECT_DOUBLE_EQ(line.EK, 0);
  EXPECT_DOUBLE_EQ(line.Faktor, 1);
  EXPECT_DOUBLE_EQ(line.EP, 0);  // EK x Faktor, not the selling price

  // A number the catalogue does not hold exactly: nothing written.
  FPick = "M150";
  Key(Qt::Key_F2);
  EXPECT_EQ(FMessages.last(), "Der Artikel \"M150\" wurde nicht gefunden.");
  EXPECT_EQ(Shown(), QStringList({"1:A1", "2:M000", "3:A3", "4:A4", "5:A5"}));
  FPick.clear();
  Key(Qt::Key_F2);
  EXPECT_EQ(Shown().size(), 5);
}

TEST_F(ArticleListTest, DeletingRenumbers) {
  TWArtList& w = Open();
  ClickRow(1);
  FAnswer = mrNo;
  Key(Qt::Key_Delete);
  EXPECT_EQ(FMessages.last(), "ACHTUNG!\rselektierten Datensatz löschen?");
  EXPECT_EQ(Shown().size(), 5);
  FAnswer = mrYes;
  Key(Qt::Key_Delete);
  EXPECT_EQ(Shown(), QStringList({"1:A1", "2:A3", "3:A4", "4:A5"}));
  EXPECT_EQ(w.dxDBGrid1->Value(w.dxDBGrid1->CurrentKey(), "Konto"), "A3");
  w.dxDBGrid1->SelectKeys({w.dxDBGrid1->KeyAt(0), w.dxDBGrid1->KeyAt(2)});
  Key(Qt::Key_Delete);
  EXPECT_EQ(FMessages.last(), "ACHTUNG!\r2 selektierte Datensätze löschen?");
  EXPECT_EQ(Shown(), QStringList({"1:A3", "2:A5"}));
  // The other device's line and the hidden one are untouched.
  int kept = 0;
  for (int st = Lines().GetFirst(); st == 0; st = Lines().GetNext()) kept++;
  EXPECT_EQ(kept, 4);
}

TEST_F(ArticleListTest, CellEditsRecalculateTheLineAndTheFooter) {
  TWArtList& w = Open();
  TZRGrid* g = w.dxDBGrid1;
  const QString key = g->KeyAt(0);
  struct TEdit {
    const char* Field;
    const char* Value;
  } edits[] = {{"EK", "10,00"}, {"Faktor", "1,5"}, {"Menge", "3"}, {"EP", "99"}};
  for (const TEdit& e : edits) {
    const QModelIndex at = g->IndexOf(g->KeyAt(0)).siblingAtColumn(g->ColumnOf(e.Field));
    g->View()->setCurrentIndex(at);
    g->View()->edit(at);
    auto* editor = g->View()->findChild<QLineEdit*>();
    ASSERT_TRUE(editor) << e.Field;
    editor->setText(QString::fromUtf8(e.Value));
    QTest::keyClick(editor, Qt::Key_Return);
    QApplication::processEvents();
    QApplication::processEvents();
  }
  const TArticleLine line = w.Lines()[0];
  EXPECT_DOUBLE_EQ(line.EP, 15);
  EXPECT_DOUBLE_EQ(line.GES, 45);
  EXPECT_EQ(g->View()->model()->index(0, g->ColumnOf("EP")).data().toString(), "15,00");
  EXPECT_EQ(g->View()->model()->index(0, g->ColumnOf("GES")).data().toString(), "45,00");
  EXPECT_EQ(g->FooterText(g->ColumnOf("GES")), "49,00");
  EXPECT_TRUE(g->Footer()->isVisible());
}

TEST(ArticleListLogic, InsertPositions) {
  QVector<TArticleLine> lines(5);
  for (int i = 0; i < 5; ++i) lines[i].idx = i + 1;
  struct TCase {
    int Focused;
    double Position;
    bool Following;
  } cases[] = {{0, 0.5, true}, {2, 2.5, true}, {4, 6, false}};
  for (const TCase& c : cases) {
    bool following = !c.Following;
    EXPECT_DOUBLE_EQ(TArticleListLogic::InsertPosition(lines, c.Focused, 1, &following), c.Position);
    EXPECT_EQ(following, c.Following);
  }
  EXPECT_DOUBLE_EQ(TArticleListLogic::InsertPosition(lines, -1, 3, nullptr), 3);
  EXPECT_DOUBLE_EQ(TArticleListLogic::FactorOf(0, 12), 1);
  EXPECT_DOUBLE_EQ(TArticleListLogic::FactorOf(10, 15), 1.5);
}

// Each renumbered line takes the number of its place whether its number falls (lines deleted
// before it), rises (lines put in before it) or stays; lines before the renumbering's start keep
// theirs even when higher, two lines of one number each get one of their own, and the other
// device's lines are untouched.
TEST_F(ArticleListTest, RenumberingGivesEachLineThePlaceItHad) {
  struct TCase {
    std::vector<double> Numbers;  // the lines A, B, C, ... in this order of numbers
    double From;
    const char* Expected;  // "Konto:idx" in the order of the numbers afterwards
  } cases[] = {
      {{3, 5, 9}, -1, "A:1 B:2 C:3"},
      {{1, 2, 2.5, 3, 4}, 2.5, "A:1 B:2 C:3 D:4 E:5"},
      {{0.25, 0.5, 7, 8}, -1, "A:1 B:2 C:3 D:4"},
      {{0.5, 2, 3, 10, 11, 12}, -1, "A:1 B:2 C:3 D:4 E:5 F:6"},
      {{5, 6, 9}, 6, "B:2 C:3 A:5"},
      {{2, 2, 5}, -1, "A:1 B:2 C:3"},  // two lines of one number
  };
  // Lines of the neighbouring keys (a later device, the next site, the next project) keep
  // their numbers: each walk ends where its device's lines end.
  const char* const kNeighbours[][3] = {{"1", "001", "099"}, {"1", "002", "003"}, {"2", "001", "003"}};
  for (const auto& n : kNeighbours)
    for (const char* idx : {"7", "8"})
      ASSERT_EQ(Insert(Lines(), {{"idx", idx}, {"ProjNr", n[0]}, {"StOrtNr", n[1]}, {"AnlNr", n[2]}, {"KZ", "M"}, {"Konto", "N"}}), 0);
  int device = 3;
  for (const TCase& c : cases) {
    const QString anl = QStringLiteral("%1").arg(device++, 3, 10, QLatin1Char('0'));
    SCOPED_TRACE(anl.toStdString());
    for (size_t i = 0; i < c.Numbers.size(); ++i)
      ASSERT_EQ(Insert(Lines(), {{"idx", QString::number(c.Numbers[i])}, {"ProjNr", "1"}, {"StOrtNr", "001"}, {"AnlNr", anl},
                                 {"KZ", "M"}, {"Konto", QString(QChar(u'A' + int(i)))}}),
                0);
    TArticleListLogic logic(FModule);
    logic.SetDevice(1, "001", anl);
    ASSERT_TRUE(logic.RenumberFrom(c.From));
    QStringList shown;
    for (const TArticleLine& l : logic.Lines()) shown << l.Konto + ":" + QString::number(l.idx);
    EXPECT_EQ(shown.join(' '), QString::fromLatin1(c.Expected));
  }
  TArticleListLogic first(FModule);
  first.SetDevice(1, "001", "002");
  ASSERT_EQ(first.Lines().size(), 1);
  EXPECT_EQ(first.Lines()[0].idx, 1);
  for (const auto& n : kNeighbours) {
    SCOPED_TRACE(std::string(n[0]) + "." + n[1] + "." + n[2]);
    TArticleListLogic neighbour(FModule);
    neighbour.SetDevice(QString::fromLatin1(n[0]).toInt(), QString::fromLatin1(n[1]), QString::fromLatin1(n[2]));
    QStringList numbers;
    for (const TArticleLine& l : neighbour.Lines()) numbers << QString::number(l.idx);
    EXPECT_EQ(numbers.join(' '), QStringLiteral("7 8"));
  }
}
