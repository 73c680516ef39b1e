// The project tree's model: images, texts and values by kind, the tree from ID and Parent, the
// font by width, and the load from a real chain (renumbered, a chain pointing back ends).
#include <QFont>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "BTRVTables.h"
#include "EditorFixture.h"
#include "PositionTreeModel.h"
#include "TableDesign.h"

namespace {

// Fills number, title and text fields whatever the kind, so a text taken from the wrong field
// shows up at once. The numbers and the text carry padding blanks that the expected texts no
// longer have. Selbst is 1000 + id, so ID 2 has 1002 and the two cannot be confused.
TPositionTreeNode Node(int id, int parent, const char* kz, const char* kennung = "", int statDr = 0) {
  TPositionTreeNode n;
  n.ID = id;
  n.Parent = parent;
  n.KZ = QString::fromLatin1(kz);
  n.Kennung = QString::fromLatin1(kennung);
  n.StatDr = statDr;
  n.LosNr = QStringLiteral(" 1");
  n.TitelNr = QStringLiteral("1.2       ");
  n.PosNr = QStringLiteral("0010      ");
  n.PosBez1 = QStringLiteral("Kessel warten   ");
  n.Selbst = 1000 + id;
  n.KommNr = QStringLiteral("1001");
  return n;
}

TEST(PositionTreeModelTest, ImagesAndTextsFollowTheKind) {
  struct TCase {
    const char* KZ;
    const char* Kennung;
    int StatDr;
    int Image;
    const char* Text;  // with the description "Heizung" for lots and titles
  };
  // For a "P" the image hangs on more than the kind: "M" with status 3 gives 6, with 0 or 2 it
  // gives 2, and "Z" gives -1 even with status 3. Joined texts end in one blank, the fixed ones do
  // not, and the unknown kind "R" gives an empty text.
  const TCase cases[] = {
      {"L", "", 0, 0, "1 Heizung "},
      {"T", "", 0, 1, "1.2 Heizung "},
      {"P", "M", 3, 6, "0010 Kessel warten "},
      {"P", "S", 5, 5, "0010 Kessel warten "},
      {"P", "L", 7, 4, "0010 Kessel warten "},
      {"P", "M", 0, 2, "0010 Kessel warten "},
      {"P", "M", 2, 2, "0010 Kessel warten "},
      {"P", "Z", 3, -1, "Zwischensumme"},
      {"X", "", 0, -1, "Positionstext"},
      {"A", "", 0, -1, "Abschlußtext"},
      {"V", "", 0, -1, "Vortext"},
      {"B", "", 0, -1, "Bild/Grafik"},
      {"R", "", 0, -1, ""},
  };
  for (const TCase& c : cases) {
    // Names the failing row by its key, for example "PM3" for the third one.
    SCOPED_TRACE(std::string(c.KZ) + c.Kennung + std::to_string(c.StatDr));
    const TPositionTreeNode n = Node(1, 0, c.KZ, c.Kennung, c.StatDr);
    EXPECT_EQ(PositionTreeImage(n), c.Image);
    // Only lots and titles are given a description; the other rows pass a null string, so their
    // expected text must come from the node or its kind.
    const QString description = QString::fromLatin1(c.KZ) == QLatin1String("L") || QString::fromLatin1(c.KZ) == QLatin1String("T")
                                    ? QStringLiteral("Heizung")
                                    : QString();
    // The table's texts are read as UTF-8 because of the "ß"; read as Latin-1 it would become two
    // characters and the row would fail.
    EXPECT_EQ(TPositionTreeModel::TreeText(n, description), QString::fromUtf8(c.Text));
  }
  // A lot without a description has just its number.
  EXPECT_EQ(TPositionTreeModel::TreeText(Node(1, 0, "L"), QStringLiteral("  ")), QStringLiteral("1 "));
}

TEST(PositionTreeModelTest, ValuesShowForPositionsOnly) {
  TPositionTreeNode p = Node(1, 0, "P", "M");
  struct TCase {
    QVariant Value;
    const char* Text;
  };
  // Two decimals, rounded, with German separators: 1234567.456 becomes "1.234.567,46". Zero counts
  // as a value and is shown, while a missing value, a text that is no number and NaN all give "?".
  const TCase cases[] = {
      {QVariant(12.5), "12,50"},
      {QVariant(1234567.456), "1.234.567,46"},
      {QVariant(-3.0), "-3,00"},
      {QVariant(0.0), "0,00"},
      {QVariant(), "?"},
      {QVariant(QStringLiteral("abc")), "?"},
      {QVariant(std::numeric_limits<double>::quiet_NaN()), "?"},
  };
  for (const TCase& c : cases) EXPECT_EQ(TPositionTreeModel::ValueText(p, c.Value), QString::fromLatin1(c.Text));
  for (const char* kz : {"L", "T", "A", "V", "B", "X"})
    EXPECT_EQ(TPositionTreeModel::ValueText(Node(1, 0, kz), QVariant(5.0)), QString()) << kz;
  // A subtotal has the kind "P" as well, so the kind alone does not decide: the "Z" must suppress
  // the value.
  EXPECT_EQ(TPositionTreeModel::ValueText(Node(1, 0, "P", "Z"), QVariant(5.0)), QString());
}

TEST(PositionTreeModelTest, FontsByWidth) {
  struct TCase {
    int Width;
    bool Small;
    int Size;
  };
  // The widths sit on both sides of each limit: 230 still takes size 6 and 231 already 8, 400
  // still 8 and 401 already 10.
  const TCase cases[] = {{100, true, 6}, {230, true, 6}, {231, false, 8}, {400, false, 8}, {401, false, 10}, {900, false, 10}};
  for (const TCase& c : cases) {
    const TTreeFontChoice f = TreeFontForWidth(c.Width);
    EXPECT_EQ(f.Family.isEmpty(), c.Small) << c.Width;
    EXPECT_EQ(f.PointSize, c.Size) << c.Width;
  }
}

TEST(PositionTreeModelTest, TheTreeFollowsIdAndParent) {
  TPositionTreeModel model;
  int lookups = 0;
  // Answers for lots only and builds the name from the record position, so lot ID 2 must read "Los
  // 1002". Titles get a null string and show just their number.
  model.DescriptionLookup = [&](QChar kz, const QString& kommNr, int32_t selbst) {
    ++lookups;
    EXPECT_EQ(kommNr, QStringLiteral("1001"));
    return kz == QLatin1Char('L') ? QStringLiteral("Los %1").arg(selbst) : QString();
  };
  // Pre-text, lot 2 with title 3 (position 4, text 5), lot 6 with position 7, closing text; an
  // element whose parent comes after it and one whose parent is missing stand at the top.
  model.SetNodes({Node(1, 0, "V"), Node(2, 0, "L"), Node(3, 2, "T"), Node(4, 3, "P", "M", 3), Node(5, 3, "X"),
                  Node(6, 0, "L"), Node(7, 6, "P", "M"), Node(8, 9, "P", "M"), Node(9, 0, "A"), Node(10, 77, "P")});
  ASSERT_EQ(model.rowCount(), 6);
  EXPECT_EQ(model.columnCount(), 3);
  auto id = [](const QModelIndex& i) { return i.data(TPositionTreeModel::IdRole).toInt(); };
  QList<int> roots;
  for (int r = 0; r < model.rowCount(); ++r) roots << id(model.index(r, 0));
  // Element 8 names 9, which comes later in the list, and 10 names 77, which is not in it; both
  // become roots, in list order.
  EXPECT_EQ(roots, (QList<int>{1, 2, 6, 8, 9, 10}));
  const QModelIndex lot = model.index(1, 0);
  ASSERT_EQ(model.rowCount(lot), 1);
  const QModelIndex title = model.index(0, 0, lot);
  EXPECT_EQ(id(title), 3);
  ASSERT_EQ(model.rowCount(title), 2);
  const QModelIndex position = model.index(0, 0, title);
  EXPECT_EQ(id(position), 4);
  // Index equality covers row, column, internal pointer and model, so parent() must rebuild
  // exactly the index that index() gave out.
  EXPECT_EQ(model.parent(position), title);
  EXPECT_EQ(model.parent(title), lot);
  EXPECT_FALSE(model.parent(lot).isValid());
  EXPECT_EQ(model.IndexOfId(4), position);
  EXPECT_FALSE(model.IndexOfId(99).isValid());

  EXPECT_EQ(lot.data().toString(), QStringLiteral("1 Los 1002 "));
  // Filling the model and reading IDs has asked for no description; the first lookup comes with
  // the lot's display text.
  EXPECT_EQ(lookups, 1);
  EXPECT_EQ(position.data().toString(), QStringLiteral("0010 Kessel warten "));
  EXPECT_EQ(position.data(TPositionTreeModel::ImageIndexRole).toInt(), 6);
  EXPECT_EQ(position.data(TPositionTreeModel::SelbstRole).toInt(), 1004);
  EXPECT_TRUE(lot.data(Qt::FontRole).value<QFont>().bold());
  EXPECT_FALSE(position.data(Qt::FontRole).value<QFont>().bold());
  EXPECT_FALSE(position.data(Qt::FontRole).value<QFont>().italic());
  // Row 1 under the title is element 5, the "X" text.
  EXPECT_TRUE(model.index(1, 0, title).data(Qt::FontRole).value<QFont>().italic());
  EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Projektbaum"));
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Menge"));
  EXPECT_EQ(model.headerData(2, Qt::Horizontal).toString(), QStringLiteral("G.-Preis"));
  model.Clear();
  EXPECT_EQ(model.rowCount(), 0);
}

class PositionChainLoadTest : public TEditorFixture {
 protected:
  // Appends one element with its kind first and the further fields after it, and returns its
  // record position, which the tests use as the chain's start or to read the record back.
  int32_t Add(const char* kz, const char* number, const TFieldValues& more = {}) {
    TFieldValues fields{{"KZ", QString::fromLatin1(kz)}};
    fields.insert(fields.end(), more.begin(), more.end());
    return AppendPosition(QString::fromLatin1(number), fields);
  }
  // Opens a second table object on the file the fixture's Pos works on, following the chain. A
  // failed ASSERT leaves only this function, so callers wrap it in ASSERT_NO_FATAL_FAILURE.
  void OpenChain(btrv::TBTRVTable& t) {
    ASSERT_TRUE(MasterDataTables::DesignFromDefinition(t, "POS_Table"));
    t.SetTableName(Pos->Location());
    t.SetKettung(true);
    t.Open();
  }
};

TEST_F(PositionChainLoadTest, TheChainIsRenumberedAndReadOnce) {
  ASSERT_NO_FATAL_FAILURE(InsertHead({}));
  const int32_t first = Add("V", "1");
  Add("L", "2");
  Add("T", "3");
  const int32_t position = Add("P", "0010", {{"POSBEZ1", QStringLiteral("Kessel")}, {"MENGE01", QStringLiteral("12,5")},
                                             {"GESAMT", QStringLiteral("250")}, {"STATDR", QStringLiteral("3")},
                                             {"KENNUNG", QStringLiteral("M")}});
  Add("P", "0020", {{"KENNUNG", QStringLiteral("Z")}});
  Add("A", "9");
  btrv::TBTRVTable t;
  ASSERT_NO_FATAL_FAILURE(OpenChain(t));
  std::vector<TPositionTreeNode> nodes;
  EXPECT_EQ(LoadPositionChain(t, uint32_t(first), nodes), 0);
  ASSERT_EQ(nodes.size(), 6u);
  QList<int> ids, parents;
  for (const TPositionTreeNode& n : nodes) {
    ids << n.ID;
    parents << n.Parent;
  }
  EXPECT_EQ(ids, (QList<int>{1, 2, 3, 4, 5, 6}));
  // Title 3 hangs under lot 2, position and subtotal both under title 3. The closing text returns
  // to the top although it follows the positions.
  EXPECT_EQ(parents, (QList<int>{0, 0, 2, 3, 3, 0}));
  // Written into the records, as the tree of the next reader finds them.
  EXPECT_EQ(PositionField(position, "ID"), QStringLiteral("4"));
  EXPECT_EQ(PositionField(position, "Parent"), QStringLiteral("3"));
  const TPositionTreeNode& p = nodes[3];
  EXPECT_EQ(p.Selbst, position);
  EXPECT_EQ(p.PosBez1.trimmed(), QStringLiteral("Kessel"));
  EXPECT_EQ(p.StatDr, 3);
  // The record was written with the decimal comma, "12,5", and must arrive as the number 12.5.
  EXPECT_DOUBLE_EQ(p.Menge.toDouble(), 12.5);
  EXPECT_DOUBLE_EQ(p.Gesamt.toDouble(), 250.0);

  TPositionTreeModel model;
  model.SetNodes(nodes);
  // The roots are the pre-text, the lot and the closing text.
  EXPECT_EQ(model.rowCount(), 3);
  EXPECT_EQ(model.rowCount(model.index(0, 0, model.index(1, 0))), 2);  // the title's position and subtotal
  // An empty document loads nothing.
  EXPECT_EQ(LoadPositionChain(t, 0, nodes), 0);
  // The vector still held the six nodes of the first load, so this also shows that a load empties
  // it.
  EXPECT_TRUE(nodes.empty());
}

TEST_F(PositionChainLoadTest, AChainPointingBackEnds) {
  ASSERT_NO_FATAL_FAILURE(InsertHead({}));
  const int32_t a = Add("L", "1");
  Add("P", "0010");
  const int32_t c = Add("P", "0020");
  // c points back to a: a -> b -> c -> a.
  Pos->SetPosition(c);
  // The record has to be read before the update, so that only its link changes and the other
  // fields keep their contents.
  ASSERT_EQ(Pos->GetDirect(), 0);
  Pos->SetFieldValue(QStringLiteral("NAECHST"), QString::number(a));
  ASSERT_EQ(Pos->Update(), 0);
  btrv::TBTRVTable t;
  ASSERT_NO_FATAL_FAILURE(OpenChain(t));
  std::vector<TPositionTreeNode> nodes;
  LoadPositionChain(t, uint32_t(a), nodes);
  // Each of the three records is taken once; the return code is left open here, as only the end of
  // the walk matters.
  EXPECT_EQ(nodes.size(), 3u);
}

}  // namespace
