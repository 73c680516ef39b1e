// The project selection: its rules headless (words, information lines, tree parents, marking,
// copy options), its tree worker over real files, and the window offscreen as a user works it.

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QListView>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTableView>
#include <QTest>
#include <QTextEdit>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include "BTRVIParams.h"
#include "BTR_ListBox.h"
#include "DocumentRecords.h"
#include "DocumentTexts.h"
#include "FormControll.h"
#include "FragSearchDM.h"
#include "GermanFormat.h"
#include "IniFile.h"
#include "LockHolderProcess.h"
#include "Messages.h"
#include "ProjectSearchLogic.h"
#include "ProjectTreeWorker.h"
#include "RichTextTools.h"
#include "SearchWindows.h"
#include "TVAccess.h"
#include "TestDataRoot.h"
#include "ZRSearch.h"

using namespace ProjectSearch;

namespace {

// ---- words and match ----

TEST(ProjectSearchWords, SplitAndMatch) {
  // A bracketed group stays one word, blank included, and comes before the loose words. The flag
  // folds everything to upper case.
  EXPECT_EQ(SplitWords(QStringLiteral("kessel [rohr 15]"), true), (QStringList{"ROHR 15", "KESSEL"}));
  EXPECT_EQ(SplitWords(QStringLiteral("a  b"), true), (QStringList{"A", "B"}));
  // A bracket that is never closed counts as an ordinary character of its word.
  EXPECT_EQ(SplitWords(QStringLiteral("[x"), true), QStringList{"[X"});
  EXPECT_EQ(SplitWords(QStringLiteral("Kessel"), false), QStringList{"Kessel"});
  // Nothing to look for: no word at all, not a word that every text contains.
  EXPECT_TRUE(SplitWords(QString(), true).isEmpty());
  EXPECT_TRUE(SplitWords(QStringLiteral("   "), true).isEmpty());
  EXPECT_TRUE(SplitWords(QStringLiteral("[ ]"), true).isEmpty());
  EXPECT_TRUE(SplitWords(QStringLiteral("[] []"), true).isEmpty());

  const QStringList words = SplitWords(QStringLiteral("kessel [rohr 15]"), true);
  // Each word has to occur somewhere in the joined text, also inside a longer word. "Kesselrohr"
  // and "15" join to "Kesselrohr 15", which holds both KESSEL and ROHR 15. "Kessel Rohr 12" lacks
  // ROHR 15, and "Rohr 15 Bogen" lacks KESSEL.
  struct Case {
    const char* Bez1;
    const char* Bez2;
    bool Hit;
  } cases[] = {
      {"Heizkessel Anschluss", "Rohr 15 mm", true},
      {"Heizkessel Anschluss Rohr 15 mm", "", true},
      {"Kessel Rohr 12", "", false},
      {"Rohr 15 Bogen", "", false},
      {"KESSEL", "rohr 15", true},
      {"Kesselrohr", "15", true},   // the two lines are joined with a blank
      {"Kessel Rohr", "", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MatchesWords(words, QString::fromUtf8(c.Bez1), QString::fromUtf8(c.Bez2), true), c.Hit)
        << c.Bez1 << " / " << c.Bez2;
  // Case kept without the case box.
  EXPECT_FALSE(MatchesWords(SplitWords(QStringLiteral("kessel"), false), QStringLiteral("Kessel"), QString(), false));
  // An empty word list matches nothing; otherwise an empty search would return every position in
  // the file.
  EXPECT_FALSE(MatchesWords({}, QStringLiteral("anything"), QString(), true));
  EXPECT_EQ(PriceText(1234.5), QStringLiteral("1.234,50"));
  EXPECT_EQ(PriceText(-12), QStringLiteral("-12,00"));
}

// ---- information lines ----

TEST(ProjectSearchInfo, HeadLinesAndPositionBlock) {
  QHash<QString, QString> head{{"KEY", "21"}, {"KONTO", "10001"}, {"DATUM", "01.02.2026"}, {"RECHNNR", "R-7"},
                               {"RechDate", "0"}, {"TRECHNR", "3"}, {"KUNDENKEY", "MEYER"}, {"BEZEICHN", "Meyer GmbH"},
                               {"STRASSE", "Hauptstr. 1"}, {"ORT", "Berlin"}, {"BAUSTELLE", "Halle"},
                               {"BETR1", "Heizung "}, {"BETR2", "neu"}};
  // A field missing from the hash reads as empty, which is also how the test shows that lines
  // without a value are left out, such as the one for the offer number.
  auto get = [&](const QString& f) { return head.value(f); };
  QStringList lines = ProjectInfoLines(get);
  EXPECT_EQ(lines.value(0), QStringLiteral("Projekt-Nr   Kunden-Nr:"));
  EXPECT_EQ(lines.value(1), QStringLiteral("21         10001"));
  EXPECT_EQ(lines.value(2), QStringLiteral("Datum: 01.02.2026"));
  EXPECT_EQ(lines.value(3), QStringLiteral("Rechnungsnr: R-7"));
  // The number shown is one less than the stored TRECHNR: 3 gives 2. With a stored 1, further
  // down, the line disappears.
  EXPECT_EQ(lines.value(4), QStringLiteral("Teilrech.Nr.: 2"));
  EXPECT_EQ(lines.value(5), QStringLiteral("Suchbegriff: MEYER"));
  EXPECT_EQ(lines.value(6), QString(23, QLatin1Char('_')));
  EXPECT_EQ(lines.value(7), QStringLiteral("Adresse:     "));
  EXPECT_EQ(lines.value(11), QString(23, QChar(0x00AF)));
  EXPECT_EQ(lines.value(12), QStringLiteral("Baustelle: Halle"));
  EXPECT_EQ(lines.value(13), QStringLiteral("Betreff  :   "));
  EXPECT_EQ(lines.value(14), QStringLiteral("Heizung neu"));
  EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("Rechn.Datum")));
  EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("Angebotsnr.")));

  // The date is stored as a count of days, and 0 means that there is none. Once the partial
  // invoice line is gone, the date line moves up to the same index 4.
  head["RechDate"] = "46023";  // 01.01.2026
  head["TRECHNR"] = "1";
  lines = ProjectInfoLines(get);
  EXPECT_EQ(lines.value(4), QStringLiteral("Rechn.Datum: 01.01.2026"));
  EXPECT_FALSE(lines.join('\n').contains(QStringLiteral("Teilrech.Nr.")));

  // The values arrive with a decimal point and leave in German form, 1234.5 as 1.234,50. In both
  // layouts the first price share stands at index 8. The row layout puts the heading for the
  // shares before it, the tree layout the net price, and the two pad the label differently.
  QHash<QString, QString> pos{{"POS_KONTO", "4711"}, {"LIEFERNR", "70001"}, {"EM", "Stk"}, {"ZEIT11", "1.5"},
                              {"NETTO11", "1234.5"}, {"GESAMT", "99"}};
  auto pget = [&](const QString& f) { return pos.value(f); };
  const QStringList row = PositionBlockLines(pget, pbRow);
  EXPECT_EQ(row.mid(1, 7), (QStringList{"Position", QString(23, QChar(0x00AF)), "Nummer: 4711", "Lieferant: 70001",
                                        "Einheit: Stk", "Zeit: 1,50", "Preisanteile: "}));
  EXPECT_EQ(row.value(8), QStringLiteral("Lohn        : 1.234,50"));
  const QStringList tree = PositionBlockLines(pget, pbTree);
  EXPECT_EQ(tree.value(7), QStringLiteral("Preis(netto):99,00"));
  EXPECT_EQ(tree.value(8), QStringLiteral("Lohn      : 1.234,50"));
}

// ---- tree ----

TTreeElement El(char kind, int32_t pos, const char* nr = "", const char* bez = "") {
  TTreeElement e;
  e.Kind = QLatin1Char(kind);
  e.Position = pos;
  // Number and name go into the fields that belong to the kind. Only a position gets a price, and
  // the fixed 10 is the "10,00" in the expected texts. Other kinds keep just their position.
  switch (kind) {
    case 'L': e.LosNr = QString::fromLatin1(nr); e.LBez1 = QString::fromUtf8(bez); break;
    case 'T': e.TitelNr = QString::fromLatin1(nr); e.TBez1 = QString::fromUtf8(bez); break;
    case 'P': e.PosNr = QString::fromLatin1(nr); e.PosBez1 = QString::fromUtf8(bez); e.Preis1 = 10; break;
    default: break;
  }
  return e;
}

std::vector<TTreeNode> BuildTree(const std::vector<TTreeElement>& elements) {
  TTreeBuilder b;
  // The root is added first and so becomes node 0; the elements that follow can refer to it as
  // their parent.
  b.AddRoot(RootText(QStringLiteral("21"), QStringLiteral("Meyer")));
  for (const TTreeElement& e : elements) b.Add(e);
  return b.TakeNodes();
}

TEST(ProjectSearchTree, ParentsAndTexts) {
  // lot, title, pos, pos, title, pos, lot, pos
  const auto nodes = BuildTree({El('L', 10, "1", "Keller"), El('T', 11, "1.1", "Heizung"), El('P', 12, "1"),
                                El('P', 13, "2"), El('T', 14, "1.2", "Sanitär"), El('P', 15, "3"),
                                El('L', 16, "2", "EG"), El('P', 17, "4")});
  ASSERT_EQ(nodes.size(), 9u);
  // A title hangs under the current lot, not under the title before it: node 5 has parent 1. A new
  // lot also ends the current title, so the last position hangs directly under lot 7.
  const std::vector<int> parents{-1, 0, 1, 2, 2, 1, 5, 0, 7};
  for (size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(nodes[i].Parent, parents[i]) << i;
  EXPECT_EQ(nodes[0].Text, QStringLiteral("21 Meyer"));
  EXPECT_EQ(nodes[1].Text, QStringLiteral("1 Keller "));
  // The number is padded to twelve characters. The trailing blank comes from joining the first
  // name line with an empty second one.
  EXPECT_EQ(nodes[2].Text, QStringLiteral("1.1         Heizung "));
  EXPECT_EQ(nodes[3].Text, QStringLiteral("1             | 10,00"));

  // A number starting with "!" hides the position, even behind a leading blank. Together with the
  // text element that has no text, two of the five elements give no node, which leaves three
  // besides the root.
  TTreeElement bang = El('P', 20, " !1", "weg");
  TTreeElement sub = El('P', 21, "5");
  sub.Kennung = QStringLiteral("Z");
  TTreeElement noText = El('X', 22);
  TTreeElement text = El('X', 23);
  text.TextFound = true;
  // Only the first two lines of a text are shown, trimmed and joined with a blank; the third is
  // dropped.
  text.Text = QStringLiteral("  Erste Zeile\nZweite Zeile\nDritte\n");
  TTreeElement supplement = El('P', 24, "6", "Nachtrag");
  supplement.Supplement = true;
  const auto more = BuildTree({bang, sub, noText, text, supplement});
  ASSERT_EQ(more.size(), 4u);
  EXPECT_EQ(more[1].Text, QStringLiteral("Zwischensumme"));
  EXPECT_EQ(TMarkTree::Entry(more[1]), QStringLiteral("P;21"));
  EXPECT_EQ(more[2].Text, QStringLiteral("Text: Erste Zeile Zweite Zeile"));
  EXPECT_EQ(TMarkTree::Entry(more[2]), QStringLiteral("X;23"));
  // A supplement has a node kind of its own, but its entry still carries the letter of the
  // element, so whoever reads the list finds an ordinary position.
  EXPECT_EQ(more[3].Kind, nkSupplement);
  EXPECT_EQ(TMarkTree::Entry(more[3]), QStringLiteral("P;24"));
}

// lot 1 (title A: p, p; title B: p), lot 2 (p)
std::vector<TTreeNode> MarkingTree() {
  // MarkClick takes node numbers while the entries hold record positions. Here nodes 1 to 8 are
  // lot 10, title 11, positions 12 and 13, title 14, position 15, lot 16 and position 17.
  return BuildTree({El('L', 10, "1"), El('T', 11, "1.1"), El('P', 12, "1"), El('P', 13, "2"), El('T', 14, "1.2"),
                    El('P', 15, "3"), El('L', 16, "2"), El('P', 17, "4")});
}

TEST(ProjectSearchMarking, CopyModes) {
  TMarkTree t;
  t.Mode = smPositionCopy;
  t.SetNodes(MarkingTree());
  EXPECT_TRUE(t.MarkClick(1).Message.isEmpty());  // lot 1 and everything up to lot 2
  EXPECT_EQ(t.Markiert, (QStringList{"L;10", "T;11", "P;12", "P;13", "T;14", "P;15"}));
  // A second lot is refused as a whole: nothing below it is marked, and the first lot keeps its
  // marks.
  const auto second = t.MarkClick(7);
  EXPECT_EQ(second.Message, QStringLiteral("Pro Kopiervorgang kann nur ein Los kopiert werden!"));
  EXPECT_FALSE(t.Node(7).Marked);
  EXPECT_TRUE(t.Node(1).Marked);
  EXPECT_EQ(t.MarkedLots, 1);

  // A title toggles up to the next title: a marked position becomes unmarked.
  TMarkTree u;
  u.SetNodes(MarkingTree());
  u.MarkClick(3);  // position 12
  u.MarkClick(2);  // title 11: itself on, 12 off, 13 on; title 14 untouched
  EXPECT_EQ(u.Markiert, (QStringList{"T;11", "P;13"}));
  EXPECT_FALSE(u.Node(5).Marked);

  // Bill of material: only an unmarked position, and it hands over at once.
  TMarkTree b;
  b.Mode = smBomCopy;
  b.SetNodes(MarkingTree());
  // A lot is ignored without a message, and nothing gets marked.
  EXPECT_TRUE(b.MarkClick(1).Ignored);
  EXPECT_TRUE(b.Markiert.isEmpty());
  EXPECT_TRUE(b.MarkClick(6).HandOver);
  EXPECT_EQ(b.Markiert, QStringList{"P;15"});
  // The position was marked by the click before, so the same click is ignored now and doesn't hand
  // over twice.
  EXPECT_TRUE(b.MarkClick(6).Ignored);
  // BomEntry only builds the text from the given prefix and the record position, and marks
  // nothing. For a marked node or a title it gives an empty text.
  EXPECT_EQ(b.BomEntry(3, "s;"), QStringLiteral("s;12"));
  EXPECT_TRUE(b.BomEntry(6, "p;").isEmpty());  // marked
  EXPECT_TRUE(b.BomEntry(2, "p;").isEmpty());  // a title
}

TEST(ProjectSearchMarking, PrintSelection) {
  TMarkTree t;
  t.Mode = smPrintSelection;
  t.SetNodes(MarkingTree());
  t.MarkClick(6);  // position 15 marks title 14 and lot 10 first
  EXPECT_TRUE(t.Node(1).Marked);
  EXPECT_TRUE(t.Node(5).Marked);
  EXPECT_TRUE(t.Node(6).Marked);
  // Parents enter the list before the clicked position, the nearest one first: title 14, then lot
  // 10, then position 15.
  EXPECT_EQ(t.Markiert, (QStringList{"T;14", "L;10", "P;15"}));
  t.MarkClick(5);  // unmarking the title unmarks below it
  EXPECT_FALSE(t.Node(5).Marked);
  EXPECT_FALSE(t.Node(6).Marked);
  // Unmarking works downwards only. The lot above stays marked although nothing below it is.
  EXPECT_EQ(t.Markiert, QStringList{"L;10"});
  t.MarkClick(7);  // a second lot is fine for printing
  EXPECT_TRUE(t.Node(7).Marked);
  t.SetAll(true, true);
  // Eight entries are all nodes except the root, which can't be marked. The loops start at 1 for
  // the same reason.
  EXPECT_EQ(t.Markiert.size(), 8);
  for (int i = 1; i < t.Count(); ++i) EXPECT_TRUE(t.Node(i).Marked) << i;
  t.SetAll(false, true);
  EXPECT_TRUE(t.Markiert.isEmpty());
  for (int i = 1; i < t.Count(); ++i) EXPECT_FALSE(t.Node(i).Marked) << i;
}

TEST(ProjectSearchOptions, WrittenAndReadBack) {
  QTemporaryDir dir;
  const QString ini = dir.path() + QStringLiteral("/_Orvilan.ini");
  TCopyOptions missing;
  // Set to a value other than the one saved below, to show that a failed Load leaves the options
  // untouched.
  missing.KopiePosFakt = 1;
  EXPECT_FALSE(missing.Load(ini));
  EXPECT_EQ(missing.KopiePosFakt, 1);
  TCopyOptions o;
  o.KopiePosFakt = 2;
  o.KopieMitAufmass = true;
  ASSERT_TRUE(o.Save(ini));
  EXPECT_EQ(TIniFile(ini).ReadString("PositionsKopie", "KopiePosFakt", ""), QStringLiteral("2"));
  TCopyOptions back;
  ASSERT_TRUE(back.Load(ini));
  EXPECT_EQ(back.KopiePosFakt, 2);
  EXPECT_TRUE(back.KopieMitAufmass);
  EXPECT_FALSE(back.StdLohnAusZielProjekt);
  // Loading alone changes only the object; MakeCurrent copies the options into the global
  // settings. These would reach other tests, hence the reset at the end.
  back.MakeCurrent();
  EXPECT_EQ(BTRVI::KopiePosFakt, 2);
  EXPECT_TRUE(BTRVI::MitAufmass);
  BTRVI::ResetToInitialValues();
}

}  // namespace

namespace {

// ---- over a data root ----

// A data root with document heads and chains written the way the chain's writers write them.
class ProjectRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(FDir.isValid());
    // An empty text means that the data root was made; anything else is the error and ends the
    // set-up.
    ASSERT_EQ(MakeTestDataRoot(FDir.path()), "");
    BTRVI::UserDataDir = FDir.path() + QStringLiteral("/user/");
    QDir().mkpath(BTRVI::UserDataDir);
    BTRVI::MultiUser = true;
    // The global pointer is set to the fixture's own object and taken back in TearDown, because
    // that object dies with the fixture.
    FormControll = &FC;
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      // The answer is read when a box appears, so a test can change Answer between two boxes.
      return Answer;
    });
    OpenFiles();
  }
  void TearDown() override {
    CloseFiles();
    Messages::SetHook({});
    FormControll = nullptr;
    BTRVI::ResetToInitialValues();
  }
  void OpenFiles() {
    // Fresh handles replace the old ones, so a test can call this again after CloseFiles. Tables
    // 18, 19 and 20 are the lot, title and position views of one file: a position obtained through
    // one can be read through the others.
    Head = std::make_unique<TVAccess>();
    Pos = std::make_unique<TVAccess>();
    Rich = std::make_unique<TVAccess>();
    Lines = std::make_unique<TVAccess>();
    Lot = std::make_unique<TVAccess>();
    Title = std::make_unique<TVAccess>();
    ASSERT_TRUE(FC.OpenTable(18, Lot.get()));
    ASSERT_TRUE(FC.OpenTable(19, Title.get()));
    ASSERT_TRUE(FC.OpenTable(17, Head.get()));
    ASSERT_TRUE(FC.OpenTable(20, Pos.get()));
    ASSERT_TRUE(FC.OpenTable(24, Rich.get()));
    ASSERT_TRUE(FC.OpenTable(23, Lines.get()));
  }
  void CloseFiles() {
    Head.reset();
    Pos.reset();
    Rich.reset();
    Lines.reset();
    Lot.reset();
    Title.reset();
  }
  int32_t AddHead(const QString& key, const QString& kennz = QStringLiteral("A"), const QString& name = QStringLiteral("Meyer GmbH")) {
    Head->ClearBuffer();
    Head->SetFieldValue(QStringLiteral("KENNZ"), kennz);
    Head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(key));
    Head->SetFieldValue(QStringLiteral("KONTO"), QStringLiteral("10001"));
    Head->SetFieldValue(QStringLiteral("KUNDENKEY"), QStringLiteral("MEYER"));
    Head->SetFieldValue(QStringLiteral("BEZEICHN"), name);
    Head->SetFieldValue(QStringLiteral("BAUSTELLE"), QStringLiteral("Halle ") + key);
    // 0 means that the chain has no element yet. Last and Project are set along with it, so the
    // following Append calls build the chain of the head added last.
    Head->SetFieldValue(QStringLiteral("ERSTEPOS"), QStringLiteral("0"));
    EXPECT_EQ(Head->Insert(), 0);
    Last = 0;
    Project = key;
    return Head->Position();
  }
  void SetHead(const char* field, const QString& value) {
    // The head is looked up again by the key of the current project, because the handle may stand
    // on another record by now. Update then writes the record just read with a single field
    // changed.
    Head->SetIndexNumber(6);
    Head->ClearBuffer();
    Head->SetFieldValue(QStringLiteral("KEY"), ProjectKey(Project));
    ASSERT_EQ(Head->GetEqual(), 0);
    Head->SetFieldValue(QString::fromLatin1(field), value);
    ASSERT_EQ(Head->Update(), 0);
  }
  // Appends an element to the current project's chain.
  int32_t Append(char kind, const QString& lot, const QString& title, const QString& number,
                 std::initializer_list<std::pair<const char*, QString>> fields = {}) {
    Pos->ClearBuffer();
    // The record is inserted with its link to the predecessor. Its own position is known only
    // after that, so SELBST, and the number if none was given, follow in an update.
    SetChainKey(*Pos, Project, lot, title, number);
    Pos->SetFieldValue(QStringLiteral("KZ"), QString(QLatin1Char(kind)));
    Pos->SetFieldValue(QStringLiteral("ART"), QStringLiteral("0"));
    Pos->SetFieldValue(QStringLiteral("VOR"), QString::number(Last));
    Pos->SetFieldValue(QStringLiteral("NACHTRAG"), QStringLiteral("False"));
    for (const auto& [name, value] : fields)
      if (Pos->FieldNumber(QString::fromLatin1(name)) >= 0) {
        EXPECT_TRUE(Pos->SetFieldValue(QString::fromLatin1(name), value)) << name;
      }
    EXPECT_EQ(Pos->Insert(), 0);
    const int32_t p = Pos->Position();
    Pos->SetFieldValue(QStringLiteral("SELBST"), QString::number(p));
    // An element without a number gets its own position, justified to ten characters. Sample uses
    // the same value to attach a text to its element.
    if (number.isEmpty()) Pos->SetFieldValue(QStringLiteral("POSNR"), TForm_Controll::JustifyKey(QString::number(p), 10));
    EXPECT_EQ(Pos->Update(), 0);
    // The chain is linked both ways: the predecessor learns its successor here, while the new
    // record already holds VOR. The first element has no predecessor and is entered in the head
    // instead.
    if (Last) {
      Pos->SetPosition(Last);
      EXPECT_EQ(Pos->GetDirect(), 0);
      Pos->SetFieldValue(QStringLiteral("NAECHST"), QString::number(p));
      EXPECT_EQ(Pos->Update(), 0);
    } else {
      SetHead("ERSTEPOS", QString::number(p));
    }
    Last = p;
    // Lot and title names live in their own views of the file.
    TVAccess* own = kind == 'L' ? Lot.get() : kind == 'T' ? Title.get() : nullptr;
    if (own) {
      own->SetPosition(p);
      EXPECT_EQ(own->GetDirect(), 0);
      // All given fields must exist in this view. A field that only the position view has, such as
      // NACHTRAG for a lot, would fail here and has to be set through Pos afterwards.
      for (const auto& [name, value] : fields) EXPECT_TRUE(own->SetFieldValue(QString::fromLatin1(name), value)) << name;
      EXPECT_EQ(own->Update(), 0);
    }
    return p;
  }
  // The sample project 21: lot, title, pos, pos, title, pos, lot, pos, a text in both forms,
  // a text without a stored text, a position numbered "!".
  void Sample() {
    H21 = AddHead(QStringLiteral("21"));
    L1 = Append('L', "1", "", "", {{"L_BEZ1", "Keller"}});
    Append('T', "1", "1", "", {{"T_BEZ1", "Heizung"}});
    P1 = Append('P', "1", "1", "1", {{"POSBEZ1", "Heizkessel Anschluss"}, {"POSBEZ2", "Rohr 15 mm"}, {"PREIS1", "100"}});
    Append('P', "1", "1", "2", {{"POSBEZ1", "Kessel Rohr 12"}});
    Append('T', "1", "2", "", {{"T_BEZ1", "Sanitär"}});
    Append('P', "1", "2", "3", {{"POSBEZ1", "Rohr 15 Bogen"}});
    L2 = Append('L', "2", "", "", {{"L_BEZ1", "EG"}});
    P4 = Append('P', "2", "", "4", {{"POSBEZ1", "KESSEL neu"}, {"POSBEZ2", "mit rohr 15"}});
    // This element gets a stored text under the number derived from its position. The next X
    // element stays without one, so that the tree can be seen to leave it out.
    const int32_t x = Append('X', "2", "", "");
    TDocumentTexts texts(Lines.get(), Rich.get());
    const QString xNr = TForm_Controll::JustifyKey(QString::number(x), 10);
    ASSERT_EQ(texts.SaveRich('T', ProjectKey("21"), xNr, QString(), QString(),
                             QByteArray("{\\rtf1\\ansi Erste Zeile\\par Zweite Zeile\\par Dritte}")), 0);
    Append('X', "2", "", "");
    Append('P', "2", "", "!5", {{"POSBEZ1", "verborgen"}});
  }
  // The worker's nodes of a project's chain, read to its end (by Worker when one is given).
  std::vector<TTreeNode> WalkTree(int32_t headPosition, TProjectTreeWorker* worker = nullptr) {
    TProjectTreeWorker own;
    if (!worker) worker = &own;
    std::vector<TTreeNode> nodes;
    bool finished = false;
    // The nodes may come in several batches, so each one is appended to those already received.
    const QMetaObject::Connection ready = QObject::connect(
        worker, &TProjectTreeWorker::NodesReady,
        [&](const std::vector<TTreeNode>& n) { nodes.insert(nodes.end(), n.begin(), n.end()); });
    const QMetaObject::Connection done = QObject::connect(worker, &TProjectTreeWorker::Finished, [&] { finished = true; });
    const TProjectTreeSource source{TBTRAccessConfig::Of(Pos.get()), TBTRAccessConfig::Of(Lot.get()),
                                    TBTRAccessConfig::Of(Title.get()), TBTRAccessConfig::Of(Rich.get()),
                                    TBTRAccessConfig::Of(Lines.get())};
    Head->SetPosition(headPosition);
    EXPECT_EQ(Head->GetDirect(), 0);
    // Key, name and first element come from the head just read, so the walk begins wherever
    // ERSTEPOS points.
    worker->Start(source, Head->FieldText(Head->FieldNumber("KEY")), Head->FieldText(Head->FieldNumber("BEZEICHN")),
                  Head->FieldText(Head->FieldNumber("ERSTEPOS")).toInt());
    QElapsedTimer t;
    // The worker's signals arrive through the event loop, so the loop must keep turning. After 20
    // seconds the wait gives up and the test fails instead of hanging.
    t.start();
    while (!finished && t.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(finished);
    // The lambdas refer to local variables. A worker passed in by the caller lives on after this
    // call and would otherwise write into them on its next run.
    QObject::disconnect(ready);
    QObject::disconnect(done);
    return nodes;
  }
  // Shows the window (not modally) and lets it settle.
  std::unique_ptr<TSearchFkt> Window(std::function<void(TSearchFkt&)> setUp = {}) {
    CloseFiles();  // the window works on its own views
    auto w = std::make_unique<TSearchFkt>();
    // The mode flags are set before show(), because the window chooses its title and its first
    // page from them.
    if (setUp) setUp(*w);
    w->show();
    QApplication::processEvents();
    return w;
  }
  bool WaitTree(TSearchFkt& w) {
    QElapsedTimer t;
    t.start();
    while (!w.TreeReady() && t.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 10);
    // False after 20 seconds without a tree, so callers wrap this in ASSERT_TRUE instead of
    // clicking into an empty tree.
    return w.TreeReady();
  }
  QTreeWidgetItem* Item(TSearchFkt& w, const QString& startsWith) {
    // Returns the first match in tree order, or null. A short prefix can hit a lot before the
    // position that was meant, so the callers spell out the padding where it matters.
    for (QTreeWidgetItemIterator it(w.Tree); *it; ++it)
      if ((*it)->text(0).startsWith(startsWith)) return *it;
    return nullptr;
  }
  void ShiftClick(TSearchFkt& w, QTreeWidgetItem* item) {
    ASSERT_TRUE(item);
    // Scrolled into view first; the rectangle of an item outside the viewport would put the click
    // beside it.
    w.Tree->scrollToItem(item);
    const QRect r = w.Tree->visualItemRect(item);
    QTest::mouseClick(w.Tree->viewport(), Qt::LeftButton, Qt::ShiftModifier, r.center());
    QApplication::processEvents();
  }
  static QPushButton* Button(QWidget& w, const QString& text) {
    // Compares the full text including the "&" of the shortcut, and finds hidden buttons as well.
    // That lets tests check that a button is there but not shown.
    for (QPushButton* b : w.findChildren<QPushButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }
  static void Click(QPushButton* b) {
    ASSERT_TRUE(b);
    ASSERT_TRUE(b->isVisible()) << b->text().toStdString();
    QTest::mouseClick(b, Qt::LeftButton);
    QApplication::processEvents();
  }

  QTemporaryDir FDir;
  TForm_Controll FC;
  std::unique_ptr<TVAccess> Head, Pos, Rich, Lines, Lot, Title;
  QString Project;
  int32_t Last = 0, H21 = 0, L1 = 0, L2 = 0, P1 = 0, P4 = 0;
  QStringList Shown;
  int Answer = mrOk;
};

TEST_F(ProjectRoot, WorkerReadsTheChainInOrder) {
  Sample();
  TProjectTreeWorker worker;
  std::vector<TTreeNode> nodes = WalkTree(H21, &worker);
  QStringList texts;
  std::vector<int> parents;
  for (const TTreeNode& n : nodes) {
    texts << n.Text;
    parents.push_back(n.Parent);
  }
  // Twelve elements were appended, but only nine appear below the root... the hidden number "!5"
  // and the text element without a stored text give none.
  EXPECT_EQ(texts, (QStringList{"21 Meyer GmbH", "1 Keller ", "1           Heizung ",
                                "1           Heizkessel Anschluss Rohr 15 mm | 100,00", "2           Kessel Rohr 12  | 0,00",
                                "2           Sanitär ", "3           Rohr 15 Bogen  | 0,00", "2 EG ",
                                "4           KESSEL neu mit rohr 15 | 0,00", "Text: Erste Zeile Zweite Zeile"}));
  EXPECT_EQ(parents, (std::vector<int>{-1, 0, 1, 2, 2, 1, 5, 0, 7, 7}));

  // An empty chain: no tree at all.
  OpenFiles();
  // The same worker is started a second time, so nothing of the first project may be left over.
  // For a head with ERSTEPOS 0 not even the root is delivered.
  const int32_t empty = AddHead(QStringLiteral("22"));
  EXPECT_TRUE(WalkTree(empty, &worker).empty());
}

// The worker takes kinds, flags, links and prices from the record bytes; its nodes are those the
// fields' texts give, for prices that round in every way a price can.
TEST_F(ProjectRoot, WorkerNodesAreThoseOfTheFieldTexts) {
  const int32_t head = AddHead(QStringLiteral("40"), QStringLiteral("A"), QStringLiteral("Schulz KG"));
  const int32_t lot = Append('L', "1", "", "", {{"L_BEZ1", "Anbau"}});
  Pos->SetPosition(lot);  // a lot added later (the lot's own view has no such field)
  ASSERT_EQ(Pos->GetDirect(), 0);
  ASSERT_TRUE(Pos->SetFieldValue(QStringLiteral("NACHTRAG"), QStringLiteral("True")));
  ASSERT_EQ(Pos->Update(), 0);
  Append('T', "1", "1", "", {{"T_BEZ1", "Heizung"}});
  // The prices cover exact halves such as 0,125, values that binary fractions can't hold exactly
  // such as 2,675, a negative that rounds towards zero, and large amounts. Each is also written
  // into the second name line, so a mismatch shows which input caused it.
  const char* const prices[] = {"12,5",     "19,99",   "0,125",          "2,675",         "1234,565",
                                "-7,5",     "-0,004",  "1,00048828125",  "99999,995",     "12345678901,5",
                                "0,00001",  "0",       "999999999,99",   "920786203,125", "8048444919,25"};
  int n = 0;
  for (const char* price : prices)
    Append('P', "1", "1", QString::number(++n), {{"POSBEZ1", "Rohr"}, {"POSBEZ2", price}, {"PREIS1", price}});
  Append('P', "1", "1", QString::number(++n), {{"KENNUNG", "Z"}});
  Append('P', "1", "1", QString::number(++n), {{"POSBEZ1", "Nachtrag"}, {"NACHTRAG", "True"}, {"PREIS1", "3,3"}});
  Append('P', "1", "1", "!9", {{"POSBEZ1", "verborgen"}});

  // What the texts of the fields give, element by element.
  TTreeBuilder expected;
  expected.AddRoot(QStringLiteral("40 Schulz KG"));
  // Runs parallel to the expected nodes and starts with the root's kind, because AddRoot has
  // already created that node.
  std::vector<TNodeKind> kinds{nkRoot};
  Head->SetPosition(head);
  ASSERT_EQ(Head->GetDirect(), 0);
  auto text = [](TVAccess& v, const char* field) { return v.FieldText(v.FieldNumber(QString::fromLatin1(field))); };
  // Follows NAECHST until it is 0. Pos still stands on the current element when the loop steps on,
  // because lots and titles are read through their own handles.
  for (int32_t p = text(*Head, "ERSTEPOS").toInt(); p != 0; p = text(*Pos, "NAECHST").toInt()) {
    Pos->SetPosition(p);
    ASSERT_EQ(Pos->GetDirect(), 0);
    TTreeElement e;
    e.Position = p;
    e.Kind = text(*Pos, "KZ").at(0);
    e.Supplement = text(*Pos, "NACHTRAG") == QLatin1String("True");
    if (e.Kind == QLatin1Char('L')) {
      Lot->SetPosition(p);
      ASSERT_EQ(Lot->GetDirect(), 0);
      e.LosNr = text(*Lot, "LOSNR");
      e.LBez1 = text(*Lot, "L_BEZ1");
      e.LBez2 = text(*Lot, "L_BEZ2");
    } else if (e.Kind == QLatin1Char('T')) {
      Title->SetPosition(p);
      ASSERT_EQ(Title->GetDirect(), 0);
      e.TitelNr = text(*Title, "TITELNR");
      e.TBez1 = text(*Title, "T_BEZ1");
      e.TBez2 = text(*Title, "T_BEZ2");
    } else {
      e.PosNr = text(*Pos, "POSNR");
      e.Kennung = text(*Pos, "KENNUNG");
      e.PosBez1 = text(*Pos, "POSBEZ1");
      e.PosBez2 = text(*Pos, "POSBEZ2");
      ASSERT_TRUE(GermanFormat::TryStrToFloat(text(*Pos, "PREIS1"), e.Preis1));
    }
    // Add gives a negative number for an element without a node. Only real nodes add a kind, which
    // keeps both lists the same length. A supplement counts as such whatever its element kind, so
    // the first lot is one too.
    if (expected.Add(e) >= 0) kinds.push_back(e.Supplement ? nkSupplement : expected.Nodes().back().Kind);
  }

  const std::vector<TTreeNode> nodes = WalkTree(head);
  ASSERT_EQ(nodes.size(), expected.Nodes().size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(nodes[i].Text.toStdString(), expected.Nodes()[i].Text.toStdString()) << i;
    EXPECT_EQ(nodes[i].Kind, kinds[i]) << i;
    EXPECT_EQ(nodes[i].Parent, expected.Nodes()[i].Parent) << i;
    EXPECT_EQ(nodes[i].Position, expected.Nodes()[i].Position) << i;
  }
  // Some of them as the user reads them.
  ASSERT_EQ(nodes.size(), size_t(20));  // the root, lot, title, 17 positions; not the one numbered "!"
  // The position numbered n is node n + 2, after root, lot and title: the second price is in node
  // 4, the eighth in node 10.
  EXPECT_EQ(nodes[4].Text, QStringLiteral("2           Rohr 19,99 | 19,99"));
  EXPECT_EQ(nodes[10].Text, QStringLiteral("8           Rohr 1,00048828125 | 1,00"));
  EXPECT_EQ(nodes[18].Text, QStringLiteral("Zwischensumme"));
  EXPECT_EQ(nodes[1].Kind, nkSupplement);
  EXPECT_EQ(nodes[19].Kind, nkSupplement);
}

TEST_F(ProjectRoot, PlainModeTakesAProjectFromTheList) {
  Sample();
  AddHead(QStringLiteral("30"));
  auto w = Window();
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Projekte suchen..."));
  EXPECT_TRUE(w->EditKommNr->hasFocus() || QApplication::focusWidget() == nullptr);
  EXPECT_TRUE(w->List->isVisible());
  EXPECT_FALSE(w->PosGrid->isVisible());
  EXPECT_FALSE(Button(*w, "&Kopieren")->isVisible());
  EXPECT_FALSE(Button(*w, "Übernahme")->isEnabled());
  w->EditKommNr->setFocus();
  QTest::keyClicks(w->EditKommNr, QStringLiteral("21"));
  QTest::keyClick(w->EditKommNr, Qt::Key_Return);
  QApplication::processEvents();
  ASSERT_FALSE(w->List->LinesShown().isEmpty());
  EXPECT_TRUE(w->List->LinesShown().first().startsWith(QStringLiteral("21")));
  QTest::keyClick(static_cast<QWidget*>(w->List->InnerList()), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(w->GetKommNr().trimmed(), QStringLiteral("21"));
  EXPECT_EQ(w->FKTPos, H21);
  // A project was chosen, not a position in it, so there is no position to jump to.
  EXPECT_EQ(w->SprungPos, 0);
  EXPECT_EQ(BTRVI::LetzteKommNr, QStringLiteral("21"));
  // The number taken last is kept in BTRVI, and a new window starts with it in its field.
  auto again = Window();
  EXPECT_EQ(again->EditKommNr->text(), QStringLiteral("21"));
}

TEST_F(ProjectRoot, PositionFragmentSearch) {
  Sample();
  auto w = Window();
  Click(Button(*w, "P&os-Fragmentsuche"));
  EXPECT_TRUE(w->PosGrid->isVisible());
  EXPECT_FALSE(w->List->isVisible());
  EXPECT_TRUE(w->StatusCount->text().startsWith(QStringLiteral("Dateieinträge: ")));
  // Nothing to look for: no rows, not the whole file.
  QTest::keyClicks(w->SearchEdit, QStringLiteral("[ ]"));
  QTest::keyClick(w->SearchEdit, Qt::Key_Return);
  EXPECT_EQ(w->PosModel->rowCount(), 0);
  w->SearchEdit->clear();
  QTest::keyClicks(w->SearchEdit, QStringLiteral("kessel [rohr 15]"));
  QTest::keyClick(w->SearchEdit, Qt::Key_Return);
  QApplication::processEvents();
  // Only two of the sample's positions hold both words: "Heizkessel Anschluss" with "Rohr 15 mm",
  // and "KESSEL neu" with "mit rohr 15". Column 2 of the model carries the record position.
  ASSERT_EQ(w->PosModel->rowCount(), 2);
  EXPECT_EQ(w->StatusText->text(), QStringLiteral("beendet: 2"));
  // Walked backwards on key 4: the later position first.
  EXPECT_EQ(w->PosModel->item(0, 2)->text().toInt(), P4);
  EXPECT_EQ(w->PosModel->item(1, 2)->text().toInt(), P1);
  EXPECT_TRUE(w->Info->toPlainText().contains(QStringLiteral("Preisanteile: ")));
  EXPECT_TRUE(Button(*w, "Übernahme")->isEnabled());
  const QRect r = w->PosGrid->visualRect(w->PosModel->index(1, 3));
  // An item view takes a double-click only after the press of the same click.
  QTest::mouseClick(w->PosGrid->viewport(), Qt::LeftButton, {}, r.center());
  QTest::mouseDClick(w->PosGrid->viewport(), Qt::LeftButton, {}, r.center());
  QApplication::processEvents();
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(w->GetKommNr().trimmed(), QStringLiteral("21"));
  EXPECT_EQ(w->FKTPos, H21);
  // A position was taken this time, so the project's head comes back in FKTPos and the chosen
  // position in SprungPos.
  EXPECT_EQ(w->SprungPos, P1);
}

TEST_F(ProjectRoot, EscapeStopsTheWalkAndKeepsTheRows) {
  Sample();
  AddHead(QStringLiteral("40"));
  // Together with the two hits of the sample project a full search would give 42 rows. Fewer than
  // that at the end proves that the walk stopped early.
  for (int i = 0; i < 40; ++i) Append('P', "", "", QString::number(i), {{"POSBEZ1", "Kessel"}, {"POSBEZ2", "Rohr 15"}});
  auto w = Window();
  Click(Button(*w, "P&os-Fragmentsuche"));
  // With an interval of 0 the walk doesn't wait between looks at the event queue, so the timer
  // below gets its turn while rows are still being added. The setting is static and is put back to
  // 50 afterwards.
  TSearchFkt::PumpMs = 0;
  int seen = 0;
  QTest::keyClicks(w->SearchEdit, QStringLiteral("kessel [rohr 15]"));
  // Armed before Return is pressed, because the key press comes back only when the search is over.
  // Rows already found at Escape must still be there at the end.
  QTimer::singleShot(0, w.get(), [&] {
    seen = w->PosModel->rowCount();
    QTest::keyClick(w->SearchEdit, Qt::Key_Escape);
  });
  QTest::keyClick(w->SearchEdit, Qt::Key_Return);
  TSearchFkt::PumpMs = 50;
  EXPECT_EQ(w->StatusText->text(), QStringLiteral("abgebrochen!"));
  EXPECT_TRUE(w->isVisible());
  EXPECT_GE(w->PosModel->rowCount(), seen);
  EXPECT_GT(w->PosModel->rowCount(), 0);
  EXPECT_LT(w->PosModel->rowCount(), 42);
}

TEST_F(ProjectRoot, MaintenanceModeWalksOnlyMaintenanceDocuments) {
  Sample();
  AddHead(QStringLiteral("50"), QStringLiteral("w"), QStringLiteral("Wartung"));
  const int32_t w1 = Append('P', "", "", "1", {{"POSBEZ1", "Kessel Wartung"}, {"POSBEZ2", "rohr 15"}});
  auto w = Window([](TSearchFkt& s) { s.WartungsModus = true; });
  for (const QString& line : w->List->LinesShown()) EXPECT_TRUE(line.startsWith(QStringLiteral("50"))) << line.toStdString();
  // The loop above would also pass on an empty list, so the count is checked too.
  EXPECT_EQ(w->List->LinesShown().size(), 1);
  Click(Button(*w, "P&os-Fragmentsuche"));
  QTest::keyClicks(w->SearchEdit, QStringLiteral("kessel [rohr 15]"));
  QTest::keyClick(w->SearchEdit, Qt::Key_Return);
  ASSERT_EQ(w->PosModel->rowCount(), 1);
  // The sample project holds two positions with the same words, yet only the one from the
  // maintenance document may turn up.
  EXPECT_EQ(w->PosModel->item(0, 2)->text().toInt(), w1);
}

TEST_F(ProjectRoot, MissingFragmentFileAndBeenden) {
  Sample();
  auto w = Window();
  Click(Button(*w, "&Proj.-Fragmentsuche"));
  EXPECT_TRUE(Shown.contains(QStringLiteral("Fragmentdatei für Projekte nicht angelegt! Bitte erstellen...")));
  EXPECT_TRUE(w->FragList->isVisible());
  EXPECT_TRUE(Button(*w, "&Fragmentdatei aktualisieren")->isVisible());
  Click(Button(*w, "P&os-Fragmentsuche"));
  QTest::keyClicks(w->SearchEdit, QStringLiteral("kessel"));
  QTest::keyClick(w->SearchEdit, Qt::Key_Return);
  ASSERT_GT(w->PosModel->rowCount(), 0);
  Click(Button(*w, "Be&enden"));
  // The search left rows in the grid, but closing this way hands back neither a project number nor
  // a position.
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(w->GetKommNr().isEmpty());
  EXPECT_EQ(w->SprungPos, 0);
}

TEST_F(ProjectRoot, PositionCopyMarksAndHandsOver) {
  Sample();
  auto w = Window([](TSearchFkt& s) { s.PositionsKopie = true; });
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Projekt/Positionskopie"));
  w->OpenProject(H21);
  ASSERT_TRUE(WaitTree(*w));
  EXPECT_TRUE(w->Tree->isVisible());
  EXPECT_FALSE(w->List->isVisible());
  EXPECT_TRUE(w->CopyOptions->isVisible());
  EXPECT_TRUE(Button(*w, "< Projektauswahl")->isVisible());
  EXPECT_FALSE(Button(*w, "&Keysuche")->isVisible());
  EXPECT_EQ(w->HintLine->text(), QStringLiteral("Shift+Links oder Enter = Einträge markieren.       "));
  QPushButton* kopieren = Button(*w, "&Kopieren");
  ASSERT_TRUE(kopieren);
  EXPECT_TRUE(kopieren->isVisible());
  EXPECT_FALSE(kopieren->isEnabled());
  EXPECT_FALSE(Item(*w, "5 ") || Item(*w, "!5"));
  ShiftClick(*w, Item(*w, "1 Keller"));
  EXPECT_TRUE(kopieren->isEnabled());
  ShiftClick(*w, Item(*w, "2 EG"));
  EXPECT_TRUE(Shown.contains(QStringLiteral("Pro Kopiervorgang kann nur ein Los kopiert werden!")));
  EXPECT_TRUE(w->Markiert.contains("L;" + QString::number(L1)));
  EXPECT_FALSE(w->Markiert.contains("L;" + QString::number(L2)));
  // A copy, to compare with after leaving the tree and coming back, and again with what is handed
  // over.
  const QStringList marked = w->Markiert;
  // Back to the list and into the same project: the marks stay.
  Click(Button(*w, "< Projektauswahl"));
  EXPECT_TRUE(w->List->isVisible());
  EXPECT_FALSE(w->Tree->isVisible());
  EXPECT_EQ(w->Markiert, marked);
  w->OpenProject(H21);
  ASSERT_TRUE(WaitTree(*w));
  // The chosen factor must reach the ini file when the copy is made; the last check reads it back
  // as 2.
  w->FaktorRadios[2]->click();
  Click(kopieren);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(FC.CopyList, marked);
  EXPECT_EQ(BTRVI::LetzteKopieKommNr, QStringLiteral("21"));
  EXPECT_EQ(TIniFile(OrvilanIni()).ReadInteger("PositionsKopie", "KopiePosFakt", -1), 2);
}

// A head whose first element a front insert left stale: the tree starts at the chain's true
// first element, the first lot included.
TEST_F(ProjectRoot, TheTreeStartsAtTheTrueFirstElement) {
  Sample();
  // The head now points into the middle of the chain. The VOR links still lead from the second lot
  // back to the first, which is how its true beginning can be found.
  SetHead("ERSTEPOS", QString::number(L2));
  auto w = Window([](TSearchFkt& s) { s.PositionsKopie = true; });
  w->OpenProject(H21);
  ASSERT_TRUE(WaitTree(*w));
  EXPECT_NE(Item(*w, "1 Keller"), nullptr);
  EXPECT_NE(Item(*w, "2 EG"), nullptr);
}

TEST_F(ProjectRoot, BillOfMaterialCopyClosesOnAPosition) {
  Sample();
  auto w = Window([](TSearchFkt& s) {
    s.PositionsKopie = true;
    s.StuecklistenKopie = true;
  });
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Projekt/Stücklistenkopie"));
  w->OpenProject(H21);
  ASSERT_TRUE(WaitTree(*w));
  EXPECT_TRUE(w->BomBox->isVisible());
  ShiftClick(*w, Item(*w, "1 Keller"));  // no position: ignored
  EXPECT_TRUE(w->isVisible());
  // The padding is part of the prefix: "1 " alone would find the lot "1 Keller", which comes
  // earlier in the tree.
  ShiftClick(*w, Item(*w, "1           Heizkessel"));
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(w->Markiert, QStringList{"P;" + QString::number(P1)});
  EXPECT_EQ(FC.CopyList, w->Markiert);
}

TEST_F(ProjectRoot, PrintSelectionStartsInTheTree) {
  Sample();
  auto w = Window([this](TSearchFkt& s) {
    s.Auswahl = QLatin1Char('P');
    s.GanzerBaum = true;
    // The head is given before the window opens, so the tree is read without a call to
    // OpenProject.
    s.StartFKTPos = H21;
  });
  EXPECT_EQ(w->windowTitle(), QStringLiteral("Selektion für Positionsauswahl"));
  ASSERT_TRUE(WaitTree(*w));
  // This position hangs directly under the second lot without a title, so marking it brings in
  // just that lot.
  ShiftClick(*w, Item(*w, "4 "));
  EXPECT_TRUE(w->Markiert.contains("L;" + QString::number(L2)));
  EXPECT_TRUE(w->Markiert.contains("P;" + QString::number(P4)));
  QPushButton* take = Button(*w, "Über&nahme");
  ASSERT_TRUE(take);
  Click(take);
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(FC.CopyList.isEmpty());  // the printer reads Markiert
}

TEST_F(ProjectRoot, CloseWhileBuildingAsksAndStaysOpen) {
  Sample();
  auto w = Window([](TSearchFkt& s) { s.PositionsKopie = true; });
  // With No the tree is read to its end; with Yes the reading stops. The window stays open in both
  // cases, and only a further close with nothing being built shuts it.
  for (int answer : {int(mrNo), int(mrYes)}) {
    Answer = answer;
    Shown.clear();
    w->OpenProject(H21);  // the tree is read; its end has not reached the window yet
    ASSERT_TRUE(w->Busy());
    w->close();
    EXPECT_EQ(Shown, QStringList{QStringLiteral("Baumerstellung abbrechen!?")});
    EXPECT_TRUE(w->isVisible());
    if (answer == mrNo) EXPECT_TRUE(WaitTree(*w));
    else EXPECT_FALSE(w->Busy());
  }
  w->close();
  EXPECT_FALSE(w->isVisible());
}

TEST_F(ProjectRoot, AnotherUsersLockStaysIntact) {
  Sample();
  // The fixture's handles are closed before the second process starts, so that the process works
  // only with the one it opens itself.
  CloseFiles();
  const QString root = FDir.path();
  TLockHolderProcess other;
  ASSERT_TRUE(other.Start([&]() -> std::shared_ptr<void> {
    TForm_Controll fc;
    auto head = std::make_shared<TVAccess>();
    if (!fc.OpenTable(17, head.get())) return nullptr;
    head->SetPosition(H21);
    // The bias 200 asks for a single-record lock without waiting. The returned object keeps the
    // lock alive until Release.
    if (head->GetDirect(200) != 0) return nullptr;
    return head;
  }));
  auto w = Window([](TSearchFkt& s) { s.PositionsKopie = true; });
  w->OpenProject(H21);
  ASSERT_TRUE(WaitTree(*w));
  EXPECT_TRUE(Item(*w, "1 Keller"));
  EXPECT_FALSE(Shown.contains(QStringLiteral("Datensatz wird bearbeitet!!\rnur lesen möglich!")));
  // The other user still holds the head.
  TVAccess probe;
  ASSERT_TRUE(FC.OpenTable(17, &probe));
  probe.SetPosition(H21);
  // Status 84 says that the record is locked by someone else. Getting it after the window has read
  // the tree shows that the window neither took nor released the other user's lock.
  EXPECT_EQ(probe.GetDirect(200), 84);
  other.Release();
}

}  // namespace
