// The maintenance grid: grouping and sorting give the grid order that selection and exports
// follow, the layout survives in its INI section, the preview line, the column editors under
// the window's say, a header dropped on the group panel; and the common exports.
#include "GridExport.h"
#include "PageStore.h"
#include "ZRGrid.h"
#include "ZRGridFooter.h"

#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMimeData>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

QVector<TZRGridColumn> Columns() {
  TZRGridColumn status = TZRGridColumn::Of(QStringLiteral("WartStatus"), QStringLiteral("Status"));
  status.Editor = TZRGridColumn::ImageCombo;
  status.Items = QStringList{"Termin", "Warten", "Erfassen", "Berechnen"};
  return {TZRGridColumn::Of(QStringLiteral("Termin"), QStringLiteral("Termin")), status,
          TZRGridColumn::Of(QStringLiteral("MonteurNr"), QStringLiteral("M.-Nr")),
          TZRGridColumn::Of(QStringLiteral("Satzzaehler"), QStringLiteral("Satzzaehler"), false),
          TZRGridColumn::Of(QStringLiteral("FKTProjektNr"), QStringLiteral("Kom"))};
}

// Termin, status, technician, counter, job number.
const QVector<QStringList> kRows = {{"15.03.2025", "0", "2", "1", "P-1234567890123456"},
                                    {"01.02.2025", "1", "1", "2", ""},
                                    {"20.01.2026", "2", "2", "3", ""},
                                    {"10.05.2024", "3", "1", "4", ""}};

struct GridTest : ::testing::Test {
  void SetUp() override {
    Grid.SetColumns(Columns(), QStringLiteral("Satzzaehler"));
    Grid.SetRows(kRows);
    Grid.resize(600, 300);
  }
  QStringList Order() const {
    QStringList out;
    for (const auto& [key, selected] : Grid.RowsInOrder()) out << key + (selected ? "*" : "");
    return out;
  }
  TZRGrid Grid;
};

}  // namespace

TEST_F(GridTest, GroupingAndSortingMakeTheOrderOfSelectionAndExport) {
  EXPECT_EQ(Order(), (QStringList{"1", "2", "3", "4"}));
  Grid.SortBy(0, Qt::AscendingOrder);  // by date, not by text
  EXPECT_EQ(Order(), (QStringList{"4", "2", "1", "3"}));
  Grid.GroupBy(2);
  EXPECT_EQ(Order(), (QStringList{"4", "2", "1", "3"}));
  Grid.SortBy(0, Qt::DescendingOrder);
  EXPECT_EQ(Order(), (QStringList{"2", "4", "3", "1"}));
  Grid.SelectKeys({"1", "4"});
  EXPECT_EQ(Order(), (QStringList{"2", "4*", "3", "1*"}));
  EXPECT_EQ(Grid.SelectedKeys(), (QStringList{"4", "1"}));
  QStringList captions;
  const QVector<QStringList> rows = Grid.ExportRows(false, captions);
  EXPECT_EQ(captions, (QStringList{"Termin", "Status", "M.-Nr", "Kom"}));
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0], (QStringList{"10.05.2024", "Berechnen", "1", ""}));
  EXPECT_EQ(Grid.ExportRows(true, captions).size(), 4);
  // Rows read again keep selection and current row on their keys.
  Grid.SetCurrentKey(QStringLiteral("3"), false);
  Grid.SetRows(kRows);
  EXPECT_EQ(Grid.SelectedKeys(), (QStringList{"4", "1"}));
  EXPECT_EQ(Grid.CurrentKey(), QStringLiteral("3"));
  // A header dropped on the group panel groups by it; a double click ends the grouping.
  Grid.GroupBy(-1);
  QMimeData mime;
  mime.setData(QStringLiteral("application/x-zrgrid-column"), "1");
  Grid.show();
  QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Grid.GroupPanel(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(5, 5), Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(Grid.GroupPanel(), &drop);
  EXPECT_EQ(Grid.GroupColumn(), 1);
  EXPECT_TRUE(Grid.GroupPanel()->text().contains(QStringLiteral("Status")));
  QTest::mouseDClick(Grid.GroupPanel(), Qt::LeftButton);
  EXPECT_EQ(Grid.GroupColumn(), -1);
}

// A grid refilled again and again (a small grid following the focused row of another) keeps
// one selection model for its view and one for its header, and its current-row and selection
// signals still come once per change.
TEST_F(GridTest, RefillingKeepsOneSelectionModelAndItsSignals) {
  int current = 0, selection = 0;
  Grid.OnCurrentChanged = [&] { ++current; };
  Grid.OnSelectionChanged = [&] { ++selection; };
  for (int i = 0; i < 50; ++i) Grid.SetRows(kRows);
  EXPECT_LE(Grid.View()->findChildren<QItemSelectionModel*>().size(), 2);
  Grid.SetCurrentKey(QStringLiteral("2"), true);
  EXPECT_EQ(current, 1);
  EXPECT_EQ(selection, 1);
  EXPECT_EQ(Grid.CurrentKey(), QStringLiteral("2"));
  Grid.SetRows(kRows);
  EXPECT_EQ(Grid.CurrentKey(), QStringLiteral("2"));
  EXPECT_EQ(Grid.SelectedKeys(), QStringList{QStringLiteral("2")});
}

// Rows of one line share one height, so the view places a row by its number; a text of two
// lines (a value, a column's displayed text, a cell changed later) keeps each row's own
// height so the second line is not cut, as do group rows beside entries with a preview line.
// Order and key lookups follow the rows as shown, also through a filter.
TEST_F(GridTest, OneLineRowsShareOneHeightAndTwoLinesKeepTheirs) {
  Grid.show();
  auto height = [this](const char* key) { return Grid.View()->visualRect(Grid.IndexOf(QString::fromLatin1(key))).height(); };
  EXPECT_TRUE(Grid.View()->uniformRowHeights());
  EXPECT_EQ(height("4"), height("1"));

  struct TCase {
    const char* Name;
    std::function<void(TZRGrid&)> Make;
    const char *Tall, *Short;  // a row of two lines and one of one line; none beside groups
  };
  const TCase cases[] = {
      {"value", [](TZRGrid& g) {
         QVector<QStringList> rows = kRows;
         rows[2][4] = "P-1\nHinterhaus";
         g.SetRows(rows);
       },
       "3", "2"},
      {"shown text", [](TZRGrid& g) {
         QVector<TZRGridColumn> columns = Columns();
         columns[4].Display = [](const QString& v) { return v.isEmpty() ? QStringLiteral("ohne\r\nKommission") : v; };
         g.SetColumns(columns, QStringLiteral("Satzzaehler"));
         g.SetRows(kRows);
       },
       "3", "1"},
      {"changed cell", [](TZRGrid& g) { g.SetValue("3", "FKTProjektNr", "P-1\nHinterhaus"); }, "3", "2"},
      {"preview beside groups", [](TZRGrid& g) {
         g.SetPreviewField("FKTProjektNr");
         g.SetPreviewShown(true);
         g.GroupBy(2);
       },
       nullptr, nullptr},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TZRGrid grid;
    grid.SetColumns(Columns(), QStringLiteral("Satzzaehler"));
    grid.SetRows(kRows);
    grid.resize(600, 300);
    grid.show();
    ASSERT_TRUE(grid.View()->uniformRowHeights());
    c.Make(grid);
    QApplication::processEvents();
    EXPECT_FALSE(grid.View()->uniformRowHeights());
    if (c.Tall) {
      EXPECT_GT(grid.View()->visualRect(grid.IndexOf(c.Tall)).height(), grid.View()->visualRect(grid.IndexOf(c.Short)).height());
    }
  }

  Grid.SetFilterText(QStringLiteral("2025"));
  EXPECT_EQ(Grid.RowCount(), 4);
  EXPECT_EQ(Grid.KeyAt(0), "1");
  EXPECT_EQ(Grid.KeyAt(1), "2");
  EXPECT_EQ(Grid.KeyAt(2), "");
  EXPECT_EQ(Grid.OrderOf("2"), 1);
  EXPECT_EQ(Grid.OrderOf("3"), -1);  // filtered out
  EXPECT_EQ(Grid.OrderOf("fehlt"), -1);
}

// Rows made current one after another on a shown grid move the viewport once, to the last of
// them, when control is back in the event loop; a row's place asked through IndexOf (as a
// click on it needs) is its place in view at once, and the arrow keys move from the row as
// shown. A hidden column stays hidden through refills, after the window hid one and after a
// sort; key lookups follow the rows' order after a sort.
TEST(GridScrollTest, RowsMadeCurrentInARowScrollOnceAndAskedRowsAreInView) {
  TZRGrid grid;
  grid.SetColumns({TZRGridColumn::Of("Nr", "Nr"), TZRGridColumn::Of("Text", "Text"), TZRGridColumn::Of("Geheim", "Geheim", false),
                   TZRGridColumn::Of("#", "#", false)},
                  "#");
  QVector<QStringList> rows;
  for (int i = 0; i < 300; ++i) rows << QStringList{QString::number(i), QStringLiteral("Zeile %1").arg(i), "x", QString::number(i)};
  grid.SetRows(rows);
  grid.resize(400, 200);
  grid.show();
  QApplication::processEvents();
  QScrollBar* bar = grid.View()->verticalScrollBar();
  int moves = 0;
  QObject::connect(bar, &QScrollBar::valueChanged, [&] { ++moves; });
  for (int i = 50; i < 120; ++i) grid.SetCurrentKey(QString::number(i), true);
  EXPECT_EQ(moves, 0);
  QApplication::processEvents();
  EXPECT_EQ(moves, 1);
  const QRect viewport = grid.View()->viewport()->rect();
  EXPECT_TRUE(viewport.contains(grid.View()->visualRect(grid.IndexOf("119"))));
  EXPECT_EQ(grid.CurrentKey(), "119");
  EXPECT_EQ(grid.SelectedKeys(), QStringList{"119"});

  // Asked before the event loop ran: in view at once, and a click there takes that row.
  grid.SetCurrentKey("250", true);
  const QRect r = grid.View()->visualRect(grid.IndexOf("250"));
  ASSERT_TRUE(viewport.contains(r));
  grid.SetCurrentKey("10", true);
  QTest::keyClick(grid.View(), Qt::Key_Down);
  EXPECT_EQ(grid.CurrentKey(), "11");
  EXPECT_TRUE(viewport.contains(grid.View()->visualRect(grid.IndexOf("11"))));
  QTest::mouseClick(grid.View()->viewport(), Qt::LeftButton, {}, grid.View()->visualRect(grid.IndexOf("12")).center());
  EXPECT_EQ(grid.CurrentKey(), "12");

  // A hidden grid takes its current row as before.
  grid.hide();
  grid.SetCurrentKey("200", true);
  EXPECT_EQ(grid.CurrentKey(), "200");

  EXPECT_TRUE(grid.View()->isColumnHidden(2));
  grid.SetColumnVisible(1, false);
  for (int k = 0; k < 3; ++k) grid.SetRows(rows);
  EXPECT_TRUE(grid.View()->isColumnHidden(1));
  EXPECT_TRUE(grid.View()->isColumnHidden(2));
  EXPECT_FALSE(grid.View()->isColumnHidden(0));
  grid.SetColumnVisible(1, true);
  grid.SortBy(0, Qt::DescendingOrder);
  EXPECT_FALSE(grid.View()->isColumnHidden(1));
  EXPECT_TRUE(grid.View()->isColumnHidden(2));
  EXPECT_EQ(grid.KeyAt(0), "299");
  EXPECT_EQ(grid.OrderOf("299"), 0);
  EXPECT_EQ(grid.Value("298", "Text"), "Zeile 298");
  EXPECT_EQ(grid.IndexOf("0").row(), 299);
}

// A line break is found wherever it stands in a text (the texts are scanned four characters
// at a time), and tabs, other control characters and characters far above ASCII are no breaks.
TEST(GridLineBreakTest, ABreakAnywhereGivesRowsTheirOwnHeights) {
  const struct {
    QString Text;
    bool Break;
  } cases[] = {
      {"abc\n", true},           {"abcd\n", true},        {"abcdefg\r", true},
      {"\nabcdefgh", true},      {"ab\ncd", true},        {QString(401, QChar(u'x')) + "\r", true},
      {"a\tb\x01c\x1f", false}, {"Straße 12", false},    {QString::fromUtf16(u"\u6f22\u5b57\uffff\u8000\u2028x"), false},
      {"", false},               {"abcdefgh", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text.toStdString());
    TZRGrid grid;
    grid.SetColumns({TZRGridColumn::Of("Text", "Text"), TZRGridColumn::Of("#", "#", false)}, "#");
    grid.SetRows({{"eins", "1"}, {c.Text, "2"}});
    EXPECT_EQ(grid.View()->uniformRowHeights(), !c.Break);
  }
}

// Values of every kind in one column sort dates by day, then whole numbers by value, then the
// rest as text without regard to case; a date padded with blanks is still a date, a short one
// is text.
TEST(GridSortTest, DatesNumbersAndTextsSortEachByTheirKind) {
  TZRGrid grid;
  grid.SetColumns({TZRGridColumn::Of(QStringLiteral("Wert"), QStringLiteral("Wert")),
                   TZRGridColumn::Of(QStringLiteral("Nr"), QStringLiteral("Nr"))},
                  QStringLiteral("Nr"));
  grid.SetRows({{"01.02.2025", "a"}, {"ABD", "b"}, {"10", "c"}, {" 15.01.2025 ", "d"}, {"1.2.2025", "e"},
                {"abc", "f"}, {"9", "g"}, {"31.12.2024", "h"}});
  grid.SortBy(0, Qt::AscendingOrder);
  QStringList order;
  for (const auto& [key, selected] : grid.RowsInOrder()) order << key;
  EXPECT_EQ(order, (QStringList{"h", "d", "a", "g", "c", "e", "f", "b"}));
  grid.SortBy(0, Qt::DescendingOrder);
  order.clear();
  for (const auto& [key, selected] : grid.RowsInOrder()) order << key;
  EXPECT_EQ(order, (QStringList{"b", "f", "e", "c", "g", "a", "d", "h"}));

  // Signed numbers by value; a number too long for 64 bits sorts as text.
  grid.SetRows({{"-1", "a"}, {"+3", "b"}, {"-5", "c"}, {"0", "d"}, {"-0", "e"}, {"9223372036854775807", "f"},
                {"99999999999999999999", "g"}, {"-9223372036854775808", "h"}});
  grid.SortBy(0, Qt::AscendingOrder);
  order.clear();
  for (const auto& [key, selected] : grid.RowsInOrder()) order << key;
  EXPECT_EQ(order, (QStringList{"h", "c", "a", "d", "e", "b", "f", "g"}));
}

TEST(GridSortTest, SelectionOfGroupedRowsOutlastsARefill) {
  TZRGrid grid;
  grid.SetColumns({TZRGridColumn::Of(QStringLiteral("Gruppe"), QStringLiteral("Gruppe")),
                   TZRGridColumn::Of(QStringLiteral("Nr"), QStringLiteral("Nr"))},
                  QStringLiteral("Nr"));
  const QVector<QStringList> rows{{"2", "a"}, {"1", "b"}, {"2", "c"}, {"1", "d"}, {"3", "e"}};
  grid.SetRows(rows);
  grid.GroupBy(0);
  EXPECT_TRUE(grid.SelectedKeys().isEmpty());
  grid.SelectKeys({QStringLiteral("e"), QStringLiteral("b"), QStringLiteral("c")});
  // In grid order: group 1 (b, d), group 2 (a, c), group 3 (e).
  EXPECT_EQ(grid.SelectedKeys(), (QStringList{"b", "c", "e"}));
  grid.SetRows(rows);
  EXPECT_EQ(grid.SelectedKeys(), (QStringList{"b", "c", "e"}));
  QStringList selected;
  for (const auto& [key, on] : grid.RowsInOrder())
    if (on) selected << key;
  EXPECT_EQ(selected, (QStringList{"b", "c", "e"}));
  // A group row selected with its entries counts only the entries the selection holds.
  grid.View()->selectionModel()->select(grid.View()->model()->index(0, 0),
                                        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  EXPECT_TRUE(grid.SelectedKeys().isEmpty());
  grid.SelectKeys({});
  EXPECT_TRUE(grid.SelectedKeys().isEmpty());
}

TEST_F(GridTest, LayoutPreviewAndEditors) {
  QTemporaryDir dir;
  const QString ini = dir.filePath(QStringLiteral("KZGRIDSet.INI"));
  Grid.GroupBy(2);
  Grid.SortBy(0, Qt::DescendingOrder);
  Grid.View()->header()->moveSection(2, 0);
  Grid.View()->setColumnWidth(0, 123);
  Grid.SaveLayout(ini, QStringLiteral("Wartplan"));
  TZRGrid again;
  again.SetColumns(Columns(), QStringLiteral("Satzzaehler"));
  again.SetRows(kRows);
  again.LoadLayout(ini, QStringLiteral("Wartplan"));
  EXPECT_EQ(again.GroupColumn(), 2);
  EXPECT_EQ(again.SortColumn(), 0);
  EXPECT_EQ(again.View()->columnWidth(0), 123);
  QStringList captions;
  again.ExportRows(true, captions);
  EXPECT_EQ(captions, (QStringList{"M.-Nr", "Termin", "Status", "Kom"}));

  Grid.SetPreviewField(QStringLiteral("FKTProjektNr"), 15);
  EXPECT_TRUE(Grid.PreviewText(Grid.IndexOf(QStringLiteral("1"))).isEmpty());
  Grid.SetPreviewShown(true);
  EXPECT_EQ(Grid.PreviewText(Grid.IndexOf(QStringLiteral("1"))), QStringLiteral("P-1234567890123"));

  // The window refuses one change and takes the next.
  QStringList asked;
  bool accept = false;
  Grid.OnCellEdited = [&](const QString& key, const QString& field, const QString& value) {
    asked << key + "." + field + "=" + value;
    if (accept) Grid.SetValue(key, field, value);
    return accept;
  };
  Grid.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&Grid));
  auto edit = [&](const QString& key) {
    const QModelIndex at = Grid.IndexOf(key).siblingAtColumn(1);
    Grid.View()->setCurrentIndex(at);
    Grid.View()->edit(at);
    auto* editor = Grid.View()->findChild<QComboBox*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(editor, Qt::Key_Down);
    QTest::keyClick(editor, Qt::Key_Return);
    // The view commits and closes the editor after the key, through its event queue.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  };
  edit(QStringLiteral("1"));
  EXPECT_EQ(Grid.Value(QStringLiteral("1"), QStringLiteral("WartStatus")), QStringLiteral("0"));
  accept = true;
  edit(QStringLiteral("1"));
  EXPECT_EQ(asked, (QStringList{"1.WartStatus=1", "1.WartStatus=1"}));
  EXPECT_EQ(Grid.Value(QStringLiteral("1"), QStringLiteral("WartStatus")), QStringLiteral("1"));
  EXPECT_EQ(Grid.IndexOf(QStringLiteral("1")).siblingAtColumn(1).data().toString(), QStringLiteral("Warten"));
  // Read-only: no editor opens.
  Grid.SetReadOnly(true);
  const QModelIndex at = Grid.IndexOf(QStringLiteral("2")).siblingAtColumn(1);
  Grid.View()->edit(at);
  EXPECT_EQ(Grid.View()->findChild<QComboBox*>(), nullptr);
}

TEST(GridExportTest, HtmlTextXmlAndWorkbook) {
  const QVector<QStringList> rows = {{"<a>&b", "x\ty"}};
  const QString html = GridExport::HtmlTable(QStringLiteral("WartPlan"), {"Termin", "M.-Nr"}, rows);
  EXPECT_TRUE(html.contains(QStringLiteral("<title>WartPlan</title>")));
  EXPECT_TRUE(html.contains(QStringLiteral("<td>&lt;a&gt;&amp;b</td>")));
  EXPECT_EQ(GridExport::TextTable({"A", "B"}, rows), QStringLiteral("A\tB\r\n<a>&b\tx y\r\n"));
  const QString xml = GridExport::XmlTable({"Termin", "M.-Nr", "1x"}, {{"15.01.2025", "7", "z"}});
  EXPECT_TRUE(xml.contains(QStringLiteral("<Termin>15.01.2025</Termin>"))) << xml.toStdString();
  EXPECT_TRUE(xml.contains(QStringLiteral("<M.-Nr>7</M.-Nr>"))) << xml.toStdString();
  EXPECT_TRUE(xml.contains(QStringLiteral("<_1x>z</_1x>"))) << xml.toStdString();
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("WartPlan.xlsx"));
  ASSERT_TRUE(GridExport::WriteXlsx(path, {"Termin"}, {{"15.01.2025"}}));
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_TRUE(f.read(2) == "PK");
  EXPECT_FALSE(GridExport::WriteXlsx(dir.filePath(QStringLiteral("fehlt/x.xlsx")), {"A"}, {}));
}

// The footer's sum and count, on screen over every row and in the print over the printed ones,
// the selected rows alone with "selected only", a group line only with a selected row in it.
TEST(GridFooterTest, SumsAndCountsOnScreenAndInThePrint) {
  EXPECT_EQ(ZRGridFooter::Text(TZRFooterKind::Count, {"a", "b", ""}, {}), "3");
  EXPECT_EQ(ZRGridFooter::Text(TZRFooterKind::Sum, {"95.5", "240,00", "x", ""}, {}), "335,50");
  EXPECT_EQ(ZRGridFooter::Text(TZRFooterKind::None, {"1"}, {}), "");

  TZRGridColumn konto = TZRGridColumn::Of(QStringLiteral("Konto"), QStringLiteral("Konto"));
  konto.FooterCount = true;
  TZRGridColumn preis = TZRGridColumn::Of(QStringLiteral("Preis"), QStringLiteral("Preis"));
  preis.FooterSum = true;
  preis.Display = [](const QString& v) { return QString::number(v.toDouble(), 'f', 2).replace('.', ','); };
  TZRGrid grid;
  grid.SetColumns({konto, preis, TZRGridColumn::Of(QStringLiteral("Nr"), QStringLiteral("Nr"), false)},
                  QStringLiteral("Nr"));
  grid.SetRows({{"500", "95", "1"}, {"500", "240", "2"}, {"600", "10", "3"}});
  grid.resize(600, 300);
  EXPECT_EQ(grid.FooterText(0), "3");
  EXPECT_EQ(grid.FooterText(1), "345,00");

  auto print = [&grid](bool selectedOnly) {
    report::TPageStore store;
    TZRGridPrintSetup setup;
    setup.SelectedOnly = selectedOnly;
    EXPECT_EQ(grid.PrintPages(store, setup), 1);
    return store.Texts(0);
  };
  EXPECT_TRUE(print(false).contains("345,00"));
  grid.GroupBy(0);
  grid.SelectKeys({"2"});
  const QStringList selected = print(true);
  EXPECT_TRUE(selected.contains("240,00"));
  EXPECT_TRUE(selected.contains("1"));
  EXPECT_FALSE(selected.contains("345,00"));
  EXPECT_FALSE(selected.contains("10,00"));
  EXPECT_FALSE(std::any_of(selected.begin(), selected.end(), [](const QString& t) { return t.contains("600"); }));
}
