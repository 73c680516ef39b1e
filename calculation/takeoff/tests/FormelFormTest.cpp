// The formula library window as a user drives it: a new formula saved, found again, picked and
// taken over.

#include "Formel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "BTRVIParams.h"
#include "BTR_ListBox.h"
#include "DictionarySetup.h"
#include "Messages.h"
#include "TVAccess.h"
#include "TableDefinitions.h"
#include "ZRMemo.h"
#include "btrapi.h"

namespace {

// Gives each test a temporary directory holding the dictionary files of the take-off tables, and a
// message hook that collects the texts in Shown and answers yes. The hook captures the fixture, so
// TearDown removes it before the fixture goes away.
class FormelWindow : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(Dir.isValid());
    std::string error;
    std::vector<const servalo::dictionary::TTableDef*> tables;
    for (auto* t : servalo::dictionary::TakeoffTables()) tables.push_back(t);
    ASSERT_TRUE(servalo::dictionary::WriteDictionaryFiles(Dir.path().toStdString(), tables, &error)) << error;
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      return int(mrYes);
    });
  }
  void TearDown() override { Messages::SetHook({}); }
  // Points an access at the one formula file in Dir and creates the file on first use. Both
  // accesses of a window, and a later window of the same test, therefore work on the same records.
  void Bind(TVAccess* a) {
    a->SetRefreshLocations(false);
    a->SetDdfPath(Dir.path() + QLatin1Char('/'));
    a->SetTableName(QStringLiteral("FOR_Table"));
    a->SetLocation(Dir.path() + QStringLiteral("/KZ_WRS_1.DAT"));
    if (a->Open() == B_FILE_NOT_FOUND) {
      ASSERT_EQ(a->Create(0), 0);
      ASSERT_EQ(a->Open(), 0);
    }
  }
  // The accesses are bound and PickMode is set before show(), so the window already has its file
  // and its mode when it first appears.
  std::unique_ptr<TFormelForm> Window(bool pick) {
    auto w = std::make_unique<TFormelForm>();
    Bind(w->FORMELAccess);
    Bind(w->UFOR);
    w->PickMode = pick;
    w->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
    return w;
  }
  static QToolButton* Button(QWidget* w, const QString& text) {
    for (auto* b : w->findChildren<QToolButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }
  // isVisible() is false under a hidden parent as well, so the list holds what the user can see,
  // in the order of the child widgets.
  static QStringList Visible(QWidget* w) {
    QStringList out;
    for (auto* b : w->findChildren<QToolButton*>())
      if (b->isVisible()) out << b->text();
    return out;
  }
  // Double-clicks list line Row where it is on screen.
  static void DClick(TBTR_ListBox* list, int row) {
    // Pending events are handled first so that visualRect reflects the present list, and again
    // after the double click so that queued reactions have run before the test looks at the
    // window.
    QApplication::processEvents();
    ASSERT_GT(list->LinesShown().size(), row);
    QListView* inner = list->InnerList();
    const QPoint at = inner->visualRect(inner->model()->index(row, 0)).center();
    QTest::mouseClick(inner->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(inner->viewport(), Qt::LeftButton, {}, at);
    QApplication::processEvents();
  }
  // A formula written as the window saves it.
  void Store(TVAccess& a, const QString& kind, const QString& number, const QString& key, const QString& formula) {
    TFormelLogic::TEdits e;
    e.Kind = kind;
    e.Number = number;
    e.Key = key;
    e.Description = "Formel " + number;
    e.Formula = formula;
    QString message;
    // Saved as a new formula, so a number that is already taken fails the test here.
    ASSERT_TRUE(TFormelLogic::Save(a, e, true, {}, &message)) << message.toStdString();
  }
  static void Type(QLineEdit* e, const QString& text) {
    e->setFocus();
    // The old content is selected so that the first key replaces it. An empty text sends no key
    // and leaves the content standing.
    e->selectAll();
    QTest::keyClicks(e, text);
  }

  QTemporaryDir Dir;
  QStringList Shown;
};

// Three windows work on one file in turn: the first writes formulas 1 and 2 and binds letter A of
// formula 1 to formula 2, the second picks formula 1 and takes it over, the third deletes formula
// 2.
TEST_F(FormelWindow, NewSaveSearchPickAndDelete) {
  {
    auto w = Window(false);
    EXPECT_EQ(Visible(w.get()), (QStringList{"&Neuanlegen", "&Suchen", "B&eenden"}));
    QTest::mouseClick(Button(w.get(), "&Neuanlegen"), Qt::LeftButton);
    EXPECT_EQ(Visible(w.get()), (QStringList{"&Speichern", "B&eenden"}));
    // The file is still empty, so the numbering starts at 1.
    EXPECT_EQ(w->SuchNrEdit->text(), "1");
    Type(w->SuchKeyEdit, "FLAECHE");
    w->Edit_Bez->setText("Fläche");  // key clicks carry ASCII only
    Type(w->Edit_Formel, "A*2");
    QTest::mouseClick(Button(w.get(), "&Speichern"), Qt::LeftButton);
    // Saving leads back to mode 1, the state without a formula at work. Further on, mode 2 goes
    // with an opened formula, 3 with the list in pick mode and 6 with a picked formula.
    EXPECT_EQ(w->Mode, 1);
    // A second formula, the sub-formula of the first.
    QTest::mouseClick(Button(w.get(), "&Neuanlegen"), Qt::LeftButton);
    EXPECT_EQ(w->SuchNrEdit->text(), "2");
    Type(w->Edit_Formel, "3+4");
    QTest::mouseClick(Button(w.get(), "&Speichern"), Qt::LeftButton);
    // Back to the first: bind A to formula 2, as text.
    QTest::mouseClick(Button(w.get(), "&Suchen"), Qt::LeftButton);
    EXPECT_EQ(Visible(w.get()), QStringList{"B&eenden"});
    ASSERT_EQ(w->FORListe->LinesShown().size(), 2);
    Type(w->SuchKeyEdit, "FL");
    ASSERT_GE(w->FORListe->LinesShown().size(), 1);
    DClick(w->FORListe, 0);
    EXPECT_EQ(w->Mode, 2);
    EXPECT_EQ(w->Edit_Formel->text(), "A*2");
    // Its own number, then a sub-formula without its letter.
    Type(w->Edit_F[0], "1");
    QTest::keyClick(w->Edit_F[0], Qt::Key_Tab);
    Type(w->Edit_F[0], "2");
    QTest::keyClick(w->Edit_F[0], Qt::Key_Tab);
    EXPECT_EQ(Shown, (QStringList{"Hauptformel kann nicht zugewiesen werden!!!", "Variable eintragen!!!"}));
    EXPECT_EQ(w->Edit_UF[0]->text(), "3+4");
    Shown.clear();
    Type(w->Edit_V[0], "A");
    // Checked, the sub-formula goes in as text without brackets. The pick below depends on it: A*2
    // becomes 3+4*2, which is 11, while the value 7 in place of A would give 14.
    w->B_OK->setChecked(true);
    QTest::mouseClick(Button(w.get(), "&Speichern"), Qt::LeftButton);
    EXPECT_TRUE(Shown.isEmpty()) << Shown.join('|').toStdString();
  }
  {
    auto w = Window(true);
    EXPECT_EQ(w->Mode, 3);
    EXPECT_TRUE(w->FORListe->isVisible());
    DClick(w->FORListe, 0);
    EXPECT_EQ(w->Mode, 6);
    EXPECT_EQ(Visible(w.get()), (QStringList{"&Übernehmen", "B&eenden"}));
    EXPECT_EQ(w->Memo1->toPlainText(), "3+4*2");
    QTest::mouseClick(Button(w.get(), "&Übernehmen"), Qt::LeftButton);
    EXPECT_EQ(w->TakeOverText, "3+4*2");
    EXPECT_DOUBLE_EQ(w->TakeOverValue, 11);
  }
  {
    auto w = Window(false);
    QTest::mouseClick(Button(w.get(), "&Suchen"), Qt::LeftButton);
    DClick(w->FORListe, 1);
    EXPECT_EQ(w->SuchNrEdit->text(), "2");
    // The hook answers yes, so formula 2 is deleted although formula 1 still names it as its
    // sub-formula; formula 1 itself stays.
    QTest::mouseClick(Button(w.get(), "&Löschen"), Qt::LeftButton);
    EXPECT_EQ(Shown, QStringList{"Formel löschen!?"});
    EXPECT_FALSE(TFormelLogic::NumberTaken(*w->FORMELAccess, "F", "2"));
    EXPECT_TRUE(TFormelLogic::NumberTaken(*w->FORMELAccess, "F", "1"));
  }
}

// The number and search-word edits steer the list from the keyboard; the description pages
// through the formulas.
TEST_F(FormelWindow, KeysOfTheSearchEditsAndTheDescription) {
  auto w = Window(false);
  // The numbers have a gap, so paging has to go by the records and not by counting. The formula of
  // kind "H" shares the file and must not turn up in the search or while paging.
  for (const char* n : {"1", "2", "7"}) Store(*w->FORMELAccess, "F", n, QString("KEY") + n, QString("A*") + n);
  Store(*w->FORMELAccess, "H", "R1", "RADIATOR", "L*H");
  QTest::mouseClick(Button(w.get(), "&Suchen"), Qt::LeftButton);
  // Only the formulas of kind "F", in the list layout of that kind.
  EXPECT_EQ(w->FORListe->ListKind, QLatin1Char('O'));
  EXPECT_EQ(w->FORListe->LinesShown().size(), 3);
  QTest::keyClicks(w->SuchNrEdit, "2");
  ASSERT_FALSE(w->FORListe->LinesShown().isEmpty());
  // Numbers of this kind are listed right-justified to five places, so 2 follows four blanks.
  EXPECT_TRUE(w->FORListe->LinesShown().first().startsWith("    2\tFormel 2")) << w->FORListe->LinesShown().first().toStdString();
  // Up leads from the number to the search word, Down leads back, and F3 goes into the list.
  QTest::keyClick(w->SuchNrEdit, Qt::Key_Up);
  EXPECT_TRUE(w->SuchKeyEdit->hasFocus());
  QTest::keyClicks(w->SuchKeyEdit, "KEY7");
  QTest::keyClick(w->SuchKeyEdit, Qt::Key_Down);
  EXPECT_TRUE(w->SuchNrEdit->hasFocus());
  QTest::keyClick(w->SuchNrEdit, Qt::Key_F3);
  EXPECT_TRUE(w->FORListe->HasFocus());
  // Enter in the search word takes the list's current formula.
  w->SuchKeyEdit->setFocus();
  QTest::keyClicks(w->SuchKeyEdit, "KEY7");
  QTest::keyClick(w->SuchKeyEdit, Qt::Key_Return);
  EXPECT_EQ(w->Mode, 2);
  EXPECT_EQ(w->SuchNrEdit->text(), "7");
  EXPECT_EQ(w->Edit_Formel->text(), "A*7");
  // Paging in the description stays inside the kind.
  w->Edit_Bez->setFocus();
  // Formula 7 is the last of its kind, so the page key stays on it instead of running on to R1.
  QTest::keyClick(w->Edit_Bez, Qt::Key_PageDown);
  EXPECT_EQ(w->SuchNrEdit->text(), "7");
  QTest::keyClick(w->Edit_Bez, Qt::Key_PageUp);
  EXPECT_EQ(w->SuchNrEdit->text(), "2");
  QTest::keyClick(w->Edit_Bez, Qt::Key_Home);
  EXPECT_EQ(w->SuchNrEdit->text(), "1");
  EXPECT_EQ(w->Edit_Formel->text(), "A*1");
  // The same holds at the front: before formula 1 there is nothing to go to.
  QTest::keyClick(w->Edit_Bez, Qt::Key_PageUp);
  EXPECT_EQ(w->SuchNrEdit->text(), "1");
  QTest::keyClick(w->Edit_Bez, Qt::Key_End);
  EXPECT_EQ(w->SuchNrEdit->text(), "7");
  // Esc in a search edit ends the search; in pick mode it closes the window.
  QTest::mouseClick(Button(w.get(), "&Suchen"), Qt::LeftButton);
  QTest::keyClick(w->SuchNrEdit, Qt::Key_Escape);
  EXPECT_EQ(w->Mode, 1);
  EXPECT_TRUE(w->isVisible());
  auto pick = Window(true);
  QTest::keyClick(pick->SuchNrEdit, Qt::Key_Escape);
  EXPECT_FALSE(pick->isVisible());
  EXPECT_EQ(pick->result(), QDialog::Rejected);
  EXPECT_TRUE(pick->TakeOverText.isEmpty());
}

// Leaving the number of a new formula checks it at once.
TEST_F(FormelWindow, NewNumberIsCheckedOnLeaving) {
  auto w = Window(false);
  // Number 1 has to be in the file before the new formula is started, so that 2 is proposed and
  // typing 1 collides.
  Store(*w->FORMELAccess, "F", "1", "EINS", "2*3");
  QTest::mouseClick(Button(w.get(), "&Neuanlegen"), Qt::LeftButton);
  EXPECT_EQ(w->SuchNrEdit->text(), "2");
  Type(w->SuchNrEdit, "1");
  // The click takes the focus off the number and so sets off the check. Events are processed
  // before the focus is tested, because a refused number gets it back.
  QTest::mouseClick(w->Edit_Formel, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(Shown, QStringList{"Nummer schon angelegt!\r\nandere Nummer vergeben!"});
  EXPECT_FALSE(w->SpeicherButton->isEnabled());
  EXPECT_TRUE(w->SuchNrEdit->hasFocus());
  Shown.clear();
  Type(w->SuchNrEdit, "");
  // Type sends no key for an empty text, so the edit is cleared directly.
  w->SuchNrEdit->clear();
  QTest::mouseClick(w->Edit_Formel, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(Shown, QStringList{"Nummer darf nicht leer sein!"});
  Shown.clear();
  // A free number need not be the next one: 5 is accepted after 1, saving is possible again and
  // the focus stays where the user clicked.
  Type(w->SuchNrEdit, "5");
  QTest::mouseClick(w->Edit_Formel, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_TRUE(Shown.isEmpty());
  EXPECT_TRUE(w->SpeicherButton->isEnabled());
  EXPECT_TRUE(w->Edit_Formel->hasFocus());
}

// The radiator kind has no sub-formulas and a lower window; the height the window was shown
// with is what its placement keeps.
TEST_F(FormelWindow, KindSwitchAndPlacement) {
  // UserDataDir is shared by the whole process. It points into the temporary directory while the
  // windows here save and read their placement, and gets its old value back at the end.
  const QString userDir = BTRVI::UserDataDir;
  BTRVI::UserDataDir = Dir.path() + "/";
  int shownHeight = 0;
  QRect saved;
  {
    auto w = Window(true);
    Store(*w->FORMELAccess, "F", "1", "EINS", "2*3");
    Store(*w->FORMELAccess, "H", "R1", "RADIATOR", "L*H");
    EXPECT_EQ(w->property("HelpContext").toInt(), 6400);
    shownHeight = w->height();
    EXPECT_EQ(w->ShownHeight(), shownHeight);
    QTest::mouseClick(w->CB_HeizK, Qt::LeftButton);
    QApplication::processEvents();
    // Without the sub-formula panel the window is 120 pixels lower, and the number edit takes 10
    // characters instead of 5. The list stays open and changes over to the other kind.
    EXPECT_EQ(w->height(), shownHeight - 120);
    EXPECT_FALSE(w->SubFormPanel->isVisible());
    EXPECT_FALSE(w->B_OK->isVisible());
    EXPECT_EQ(w->SuchNrEdit->maxLength(), 10);
    EXPECT_EQ(w->Mode, 3);
    EXPECT_TRUE(w->FORListe->isVisible());
    EXPECT_EQ(w->FORListe->ListKind, QLatin1Char('H'));
    ASSERT_EQ(w->FORListe->LinesShown().size(), 1);
    // Numbers of the radiator kind are listed from the left, without leading blanks.
    EXPECT_TRUE(w->FORListe->LinesShown().first().startsWith("R1\t")) << w->FORListe->LinesShown().first().toStdString();
    QTest::mouseClick(w->CB_HeizK, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(w->height(), shownHeight);
    EXPECT_TRUE(w->SubFormPanel->isVisible());
    EXPECT_EQ(w->SuchNrEdit->maxLength(), 5);
    // Back in the first kind the single line is formula 1, as each kind lists only its own
    // records.
    EXPECT_EQ(w->FORListe->LinesShown().size(), 1);
    // Closed while showing the radiator kind: the full height is kept.
    QTest::mouseClick(w->CB_HeizK, Qt::LeftButton);
    w->move(40, 50);
    QApplication::processEvents();
    // At this moment the window is 120 pixels lower than shownHeight, so the expected size takes
    // the height from before the switch and not the current one.
    saved = QRect(w->pos(), QSize(w->width(), shownHeight));
    QTest::mouseClick(Button(w.get(), "B&eenden"), Qt::LeftButton);
    w->reject();
  }
  {
    // This window opens without pick mode and still comes up at the saved place, so both modes
    // share one placement.
    auto w = Window(false);
    EXPECT_EQ(w->height(), saved.height());
    EXPECT_EQ(w->pos(), saved.topLeft());
  }
  BTRVI::UserDataDir = userDir;
}

// The delete question is asked over light red edits; they turn back whatever the answer.
TEST_F(FormelWindow, DeleteColour) {
  auto w = Window(false);
  Store(*w->FORMELAccess, "F", "1", "EINS", "2*3");
  QColor during;
  bool answer = false;
  // Replaces the fixture's hook. The red can be seen only while the question is open, so the
  // colour is read inside the hook; the answer follows the flag, which lets one test go through
  // both outcomes.
  Messages::SetHook([&](const TMessageRecord& m) {
    Shown << m.Text;
    during = w->Edit_Bez->palette().color(QPalette::Base);
    return int(answer ? mrYes : mrNo);
  });
  QTest::mouseClick(Button(w.get(), "&Suchen"), Qt::LeftButton);
  DClick(w->FORListe, 0);
  ASSERT_EQ(w->Mode, 2);
  const QColor normal = w->Edit_Bez->palette().color(QPalette::Base);
  // Answered with no: the colour is back, the formula stays open in mode 2 and its record is still
  // there.
  QTest::mouseClick(Button(w.get(), "&Löschen"), Qt::LeftButton);
  EXPECT_EQ(during, QColor(255, 136, 136));
  EXPECT_EQ(w->Edit_Bez->palette().color(QPalette::Base), normal);
  EXPECT_EQ(w->Mode, 2);
  EXPECT_TRUE(TFormelLogic::NumberTaken(*w->FORMELAccess, "F", "1"));
  answer = true;
  // Answered with yes: the record is gone and the window returns to mode 1. The colour is now
  // checked on the number edit, against the normal colour read from the description.
  QTest::mouseClick(Button(w.get(), "&Löschen"), Qt::LeftButton);
  EXPECT_EQ(during, QColor(255, 136, 136));
  EXPECT_EQ(w->SuchNrEdit->palette().color(QPalette::Base), normal);
  EXPECT_EQ(w->Mode, 1);
  EXPECT_FALSE(TFormelLogic::NumberTaken(*w->FORMELAccess, "F", "1"));
}

// The name the evaluator could not resolve is painted as marked while the caret stays where
// the user types; the mark follows line breaks and comments.
TEST_F(FormelWindow, ErrorMarkInTheMemo) {
  auto w = Window(true);
  Store(*w->FORMELAccess, "F", "1", "EINS", "2*3");
  // The formula was stored after the window had opened with its list, so the search is set again
  // to bring the new line in.
  w->FORListe->SetSearch(QLatin1Char('F'), {}, 0);
  DClick(w->FORListe, 0);
  ASSERT_EQ(w->Mode, 6);
  EXPECT_TRUE(w->Memo1->extraSelections().isEmpty());
  EXPECT_EQ(w->StatusBar1->currentMessage(), "Berechnung OK!  Ergebnis: 6");
  // Each text leaves one name unresolved, and each puts something else before it: plain factors, a
  // line break with a quoted comment, a decimal comma. The last one also has text after the name,
  // so the mark must end with the name and not with the line.
  struct TCase {
    const char* Typed;
    const char* Marked;
  } cases[] = {{"2*3*LAENGE", "LAENGE"}, {"2*3\n\"Flur\" +B", "B"}, {"2,5*X*3", "X"}};
  for (const auto& c : cases) {
    w->Memo1->selectAll();
    const QStringList lines = QString::fromUtf8(c.Typed).split('\n');
    for (int i = 0; i < lines.size(); ++i) {
      // keyClicks types the characters of one line; the break between two lines is sent as a
      // Return key.
      if (i > 0) QTest::keyClick(w->Memo1, Qt::Key_Return);
      QTest::keyClicks(w->Memo1, lines[i]);
    }
    ASSERT_EQ(w->Memo1->toPlainText(), QString::fromUtf8(c.Typed));
    const auto marks = w->Memo1->extraSelections();
    ASSERT_EQ(marks.size(), 1) << c.Typed;
    EXPECT_EQ(marks[0].cursor.selectedText(), QString::fromUtf8(c.Marked)) << c.Typed;
    // The mark is an extra selection of the memo and not the selection of its cursor. A real
    // selection would be overwritten by the next key, and the user could not go on typing.
    EXPECT_FALSE(w->Memo1->textCursor().hasSelection());
    EXPECT_EQ(w->Memo1->textCursor().position(), int(w->Memo1->toPlainText().size()));
  }
}

}  // namespace
