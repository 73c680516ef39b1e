/*
 * Tests the order overview window and the helpers that normalise numbers and build the head text.
 * Row and OrderHead write records into the two order tables, the window gets its project, lot,
 * title and position before it is shown, and the tests then compare the rows in the grid's model
 * and the text beside it. The filter buttons are worked by mouse and by keyboard on the open
 * window.
 */
#include "EditorFixture.h"

#include "BestellUebersicht.h"
#include "DocChoiceCalls.h"

#include <QHeaderView>
#include <QStandardItemModel>
#include <QTest>
#include <QToolButton>
#include <QTreeView>

namespace {

class OrderOverview : public TEditorFixture {
 public:
  void SetUp() override {
    TEditorFixture::SetUp();
    Bpo = OpenFile(47);
    Bko = OpenFile(46);
  }
  void TearDown() override {
    // Both tables are released before the base fixture is torn down, the reverse of the order in
    // SetUp.
    Bpo.reset();
    Bko.reset();
    TEditorFixture::TearDown();
  }
  // Inserts one order row. The defaults for buchArt and se are the values the window lists; a test
  // passes others to get a row that must stay out. Title and position numbers are stored exactly
  // as given, so callers pad them themselves.
  void Row(const QString& kommNr, const QString& losNr, const QString& titelNr, const QString& posNr,
           const QString& bestellNr, int counter, const QString& buchArt = "1", const QString& se = "E") {
    // Cleared first, so that no field keeps a value from the row inserted before.
    Bpo->ClearBuffer();
    const std::pair<const char*, QString> values[] = {
        {"SE", se},         {"KommNr", kommNr},       {"LosNr", losNr},   {"TitelNr", titelNr},
        {"PosNr", posNr},   {"BestellNr", bestellNr}, {"Counter", QString::number(counter)},
        {"BuchArt", buchArt}, {"Bez", "Kupferrohr 15 mm"}, {"BMenge", "12"}, {"LieferantNr", "70001"}};
    // A failed ASSERT leaves only this helper; the calling test goes on.
    for (const auto& [f, v] : values) ASSERT_TRUE(Bpo->SetFieldValue(QString::fromLatin1(f), v)) << f;
    ASSERT_EQ(Bpo->Insert(), 0);
  }
  void OrderHead(const QString& bestellNr, const TFieldValues& fields) {
    Bko->ClearBuffer();
    Bko->SetFieldValue("BestellNr", bestellNr);
    for (const auto& [f, v] : fields) ASSERT_TRUE(Bko->SetFieldValue(QString::fromLatin1(f), v)) << f;
    ASSERT_EQ(Bko->Insert(), 0);
  }
  // The order numbers and counters of the window's rows, as shown.
  static QStringList Shown(TBesUeb_Form& w) {
    // The columns are found by their header texts, so neither their order nor their being hidden
    // matters; Counter is read although the window does not show it. Rows come in model order, so
    // a comparison also checks the sorting. Only top-level rows are read, which suits the
    // ungrouped list.
    auto* model = static_cast<QStandardItemModel*>(w.Grid()->model());
    QStringList out;
    int nr = -1, counter = -1;
    for (int c = 0; c < model->columnCount(); ++c) {
      const QString h = model->headerData(c, Qt::Horizontal).toString();
      if (h == "BestellNr") nr = c;
      if (h == "Counter") counter = c;
    }
    for (int r = 0; r < model->rowCount(); ++r)
      out << model->index(r, nr).data().toString() + "/" + model->index(r, counter).data().toString();
    return out;
  }
  // The text must include the ampersand of the shortcut, as in "&Titel". The result is null when
  // no button has that text.
  static QToolButton* Button(QWidget& w, const QString& text) {
    for (QToolButton* b : w.findChildren<QToolButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }
  std::unique_ptr<TVAccess> Bpo, Bko;
};

TEST(OrderOverviewNumbers, TitleAndPositionNumbersAreNormalised) {
  // A number with a dot is only trimmed; one without is right-aligned to ten characters, so "0010"
  // gets six blanks in front. Blanks already there do not add to the width: "  7" also ends up
  // with ten characters.
  EXPECT_EQ(TBesUebLogic::NormaliseNumber(" 1.2 "), "1.2");
  EXPECT_EQ(TBesUebLogic::NormaliseNumber("0010"), "      0010");
  EXPECT_EQ(TBesUebLogic::NormaliseNumber("  7"), "         7");
}

TEST_F(OrderOverview, ListsTheProjectsBookedRowsOfThePositionInOrderNumberOrder) {
  const QString project = "10'01";  // a quote in the number still lists
  // The rows go in out of order, B-2 before B-1 and counter 7 before 3, so the expected lists
  // prove sorting by order number and then by counter.
  Row(project, "01", "         1", "      0010", "B-2", 1);
  Row(project, "01", "         1", "      0010", "B-1", 7);
  Row(project, "01", "         1", "      0010", "B-1", 3);
  Row(project, "01", "         1", "      0010", "B-1", 4, "2");  // another booking kind
  Row(project, "01", "         1", "      0020", "B-1", 5);       // another position
  Row(project, "01", "         2", "      0010", "B-3", 6);       // another title
  Row(project, "02", "         1", "1.2", "B-4", 8);              // a dotted number, another lot
  Row("1002", "01", "         1", "      0010", "B-9", 9);        // another project
  Row(project, "01", "         1", "      0010", "B-8", 2, "1", "F");  // another entry kind
  TBesUeb_Form w(nullptr);
  // Title and position are given without padding, while the stored rows have it; rows are found
  // only if the window normalises both.
  w.KommNr = project;
  w.LosNr = "01";
  w.TitelNr = "1";
  w.PosNr = "0010";
  w.show();
  QCoreApplication::processEvents();
  // The position filter asks for the project's position number, whatever the title.
  EXPECT_EQ(Shown(w), QStringList({"B-1/3", "B-1/7", "B-2/1", "B-3/6"}));
  // The position button is down; clicking it releases it and still filters by the position.
  QToolButton* position = Button(w, "&Position");
  // Button may return null, and the next lines dereference the result.
  ASSERT_NE(position, nullptr);
  EXPECT_TRUE(position->isChecked());
  QTest::mouseClick(position, Qt::LeftButton);
  EXPECT_FALSE(position->isChecked());
  EXPECT_EQ(Shown(w), QStringList({"B-1/3", "B-1/7", "B-2/1", "B-3/6"}));
  // The title filter goes across lots: B-4/8 lies in lot 02 but has title 1 and is listed, while
  // B-3/6 with title 2 drops out.
  QTest::mouseClick(Button(w, "&Titel"), Qt::LeftButton);
  EXPECT_EQ(Shown(w), QStringList({"B-1/3", "B-1/5", "B-1/7", "B-2/1", "B-4/8"}));
  // Lot 01 brings back B-3/6, whatever its title, and drops B-4/8, which belongs to lot 02.
  QTest::keyClick(w.Grid(), Qt::Key_L, Qt::AltModifier);
  QTest::qWait(300);  // the button's click animation
  EXPECT_TRUE(Button(w, "&Los")->isChecked());
  EXPECT_EQ(Shown(w), QStringList({"B-1/3", "B-1/5", "B-1/7", "B-2/1", "B-3/6"}));
  // A dotted position number is used trimmed.
  w.LosNr = "02";
  w.PosNr = " 1.2 ";
  QTest::keyClick(w.Grid(), Qt::Key_P, Qt::AltModifier);
  QTest::qWait(300);
  EXPECT_TRUE(Button(w, "&Position")->isChecked());
  EXPECT_EQ(Shown(w), QStringList({"B-4/8"}));
  // The start columns are shown, the others hidden.
  const QHeaderView* header = w.Grid()->header();
  auto* model = w.Grid()->model();
  QStringList visible;
  // Walks the sections in the order seen on screen and maps each to its model column, so the check
  // covers the arrangement as well as the hiding.
  for (int v = 0; v < header->count(); ++v) {
    const int logical = header->logicalIndex(v);
    if (!header->isSectionHidden(logical)) visible << model->headerData(logical, Qt::Horizontal).toString();
  }
  EXPECT_EQ(visible, QStringList({"LosNr", "TitelNr", "PosNr", "BestellNr", "LieferantNr", "B-Menge", "L-Menge", "R-Menge",
                                  "Bez", "ArtikelNr"}));
}

TEST_F(OrderOverview, HeadBesideTheGridAndGroupRowsWithout) {
  Row("1001", "01", "         1", "         1", "B-1", 1);
  OrderHead("B-1", {{"Name1", "Sanitär Großhandel"}, {"Ort", "70173 Stuttgart"}, {"BStatus", "0"}});
  TBesUeb_Form w(nullptr);
  w.KommNr = "1001";
  w.LosNr = "01";
  w.TitelNr = "1";
  w.PosNr = "1";
  w.show();
  QCoreApplication::processEvents();
  // Without date and person in charge: five lines before the supplier's address.
  EXPECT_EQ(w.HeadInfo(), "BestellNr : B-1\nbestellt : NEIN\n\n----------------\nLieferant:\nSanitär Großhandel\n"
                          "70173 Stuttgart\n");
  // The column is looked up by its header and is -1 if there is none, as GroupBy takes a column
  // number.
  const int column = [&] {
    for (int c = 0; c < w.Grid()->model()->columnCount(); ++c)
      if (w.Grid()->model()->headerData(c, Qt::Horizontal).toString() == "BestellNr") return c;
    return -1;
  }();
  w.GroupBy(column);
  // Fetched after grouping. The single top-level row is now the group, and the order row is its
  // child.
  auto* model = w.Grid()->model();
  ASSERT_EQ(model->rowCount(), 1);
  EXPECT_EQ(model->index(0, 0).data().toString(), "BestellNr: B-1");
  // A group row stands for no single order, so it shows no head; moving on to its child brings the
  // head text back.
  w.Grid()->setCurrentIndex(model->index(0, 0));
  EXPECT_EQ(w.HeadInfo(), "Keine Infos");
  w.Grid()->setCurrentIndex(model->index(0, 0, model->index(0, 0)));
  EXPECT_TRUE(w.HeadInfo().startsWith("BestellNr : B-1\n"));
}

TEST_F(OrderOverview, HeadWithDateAndPersonInCharge) {
  // Status 1 gives "JA" where the 0 of the test before gives "NEIN". With date and person filled,
  // seven lines instead of five come before the address, which is empty here because the head has
  // no name or town.
  OrderHead("B-7", {{"BStatus", "1"}, {"Termin", "45366"}, {"BTermin", "15.03.2024"}, {"Zustaendig", "MM"}});
  // The order number is passed with blanks around it and must still find the head. HeadText
  // separates lines with CR LF, whereas the window's HeadInfo shows plain line feeds.
  EXPECT_EQ(TBesUebLogic::HeadText(*Bko, " B-7 "),
            "BestellNr : B-7\r\nbestellt : JA\r\nTermin : 15.03.2024\r\nUZ : MM\r\n\r\n----------------\r\nLieferant:\r\n");
  // An unknown number and an empty one give the same text, so a caller cannot tell them apart by
  // it.
  EXPECT_EQ(TBesUebLogic::HeadText(*Bko, "B-8"), "Keine Infos");
  EXPECT_EQ(TBesUebLogic::HeadText(*Bko, ""), "Keine Infos");
}

}  // namespace
