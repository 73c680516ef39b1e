// "Lieferantenzuordnung" offscreen over a data root of its own: adding by double click in the
// supplier list, deleting, Esc keeping what was done, the assignments of one position number
// across lots, names in the file's code page, project numbers that are no filter text, the
// account that does not fit, and two processes adding at once.

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QAbstractItemModel>
#include <QTableView>
#include <QToolButton>
#include <QTimer>
#include <QtTest/QTest>

#include <sys/wait.h>
#include <unistd.h>

#include "BTR_ListBox.h"
#include "PositionDataRoot.h"
#include "ZRLiefListe.h"

namespace {

// Each test starts with its own data root from the base class plus two suppliers, 70001 and 70002.
// Base set-up has to come first, because inserting the suppliers already opens a table in that
// root. The helpers drive the real window, so the tests check what the file and the widgets hold
// together.
class SupplierAssignment : public TPositionDataRoot {
 protected:
  void SetUp() override {
    TPositionDataRoot::SetUp();
    AddSupplier("70001", "HEIZTECHNIK", "Heiztechnik Großhandel KG");
    AddSupplier("70002", "MUELLER", "Müller Sanitär");
  }
  // The ASSERT leaves only this helper, so after a failed insert SetUp still goes on; the failure
  // is recorded all the same. The literals are UTF-8 bytes, hence fromUtf8 for key and name.
  void AddSupplier(const char* konto, const char* key, const char* name) {
    auto kre = Open(4);
    kre->ClearBuffer();
    kre->SetFieldValue("KZ", "K");
    kre->SetFieldValue("Konto", konto);
    kre->SetFieldValue("Extension", "0");
    kre->SetFieldValue("Key", QString::fromUtf8(key));
    kre->SetFieldValue("Bezeichn", QString::fromUtf8(name));
    ASSERT_EQ(kre->Insert(), 0);
  }
  // The key fields are filled before show(), and pending events run before the caller looks at the
  // window. The title is fixed at "1". The check is an EXPECT because gtest's ASSERT macros cannot
  // be used in a function that returns a value.
  std::unique_ptr<TZRLiefListe> Window(const QString& project, const QString& lot, const QString& pos) {
    auto w = std::make_unique<TZRLiefListe>();
    w->ProjectKey = project;
    w->LosNr = lot;
    w->TitelNr = "1";
    w->PositionsNr = pos;
    w->show();
    QApplication::processEvents();
    EXPECT_TRUE(w->LLPAF() != nullptr);
    return w;
  }
  // Joins both columns of a row as "account/name", so that one list comparison covers row order,
  // accounts and names.
  static QStringList Grid(TZRLiefListe& w) {
    QStringList out;
    for (int r = 0; r < w.GridModel->rowCount(); ++r)
      out << w.GridModel->index(r, 0).data().toString() + "/" + w.GridModel->index(r, 1).data().toString();
    return out;
  }
  // Double click on the supplier list's line that shows the account.
  static void DoubleClickSupplier(TZRLiefListe& w, const QString& konto) {
    // The line index found in LinesShown() is used as a row of the view's model, so both must keep
    // the same order.
    QListView* list = w.AdrListe->InnerList();
    const QStringList lines = w.AdrListe->LinesShown();
    int row = -1;
    // The match is by substring and the loop does not stop at a hit: if several lines contain the
    // account, the last one is clicked.
    for (int i = 0; i < lines.size(); ++i)
      if (lines[i].contains(konto)) row = i;
    // Stops before a row of -1 could give an invalid index and a click in the wrong place.
    ASSERT_GE(row, 0) << konto.toStdString() << " not in " << lines.join("|").toStdString();
    const QRect r = list->visualRect(list->model()->index(row, 0));
    // Item views take mouse input on their viewport, and visualRect() is in viewport coordinates,
    // so the clicks are sent there and not to the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, r.center());
    QApplication::processEvents();
  }
};

TEST_F(SupplierAssignment, AddTwiceDeleteOnceAndEscKeepsIt) {
  auto w = Window("1001", "01", "12");
  ASSERT_TRUE(w->isVisible());
  EXPECT_TRUE(w->TButtonWeiter->isVisible());
  EXPECT_EQ(w->TButtonWeiter->text(), "&Übernehmen");
  EXPECT_TRUE(w->DeleteButton->isVisible());
  EXPECT_EQ(w->DeleteButton->toolTip(), "Löschen");
  EXPECT_TRUE(w->SAdrKonto->hasFocus());
  EXPECT_EQ(w->Shown().size(), 0);
  EXPECT_EQ(w->GridModel->headerData(0, Qt::Horizontal).toString(), "LieferantNr");
  EXPECT_EQ(w->GridModel->headerData(1, Qt::Horizontal).toString(), "LiefName");

  // The same supplier may be assigned twice; each double click adds a row of its own and nothing
  // is merged.
  DoubleClickSupplier(*w, "70001");
  DoubleClickSupplier(*w, "70001");
  EXPECT_EQ(Grid(*w), QStringList({"70001/Heiztechnik Großhandel KG", "70001/Heiztechnik Großhandel KG"}));
  DoubleClickSupplier(*w, "70002");
  ASSERT_EQ(w->Shown().size(), 3);

  // The click picks row 0 as the one to delete. Of 70001, 70001, 70002 exactly one 70001 must go,
  // which shows that deleting hits a single record and not all with that account.
  const QRect first = w->DBGrid1->visualRect(w->GridModel->index(0, 0));
  QTest::mouseClick(w->DBGrid1->viewport(), Qt::LeftButton, {}, first.center());
  QTest::mouseClick(w->DeleteButton, Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(Grid(*w), QStringList({"70001/Heiztechnik Großhandel KG", "70002/Müller Sanitär"}));

  // Esc is sent to the search field because there it closes the window; in the supplier list it
  // only leads back to the search.
  w->SAdrKonto->setFocus();
  QTest::keyClick(w->SAdrKonto, Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_FALSE(w->isVisible());
  // The first window is gone before the next opens, so the rows seen there must have been stored.
  w.reset();

  // The same position number in another lot and title lists the same assignments.
  auto again = Window("1001", "02", "12");
  EXPECT_EQ(Grid(*again), QStringList({"70001/Heiztechnik Großhandel KG", "70002/Müller Sanitär"}));
  // Only the position number differs from the first window here, and that alone gives an empty
  // list.
  auto other = Window("1001", "01", "13");
  EXPECT_EQ(other->Shown().size(), 0);
}

TEST_F(SupplierAssignment, TheEditorsCallShowsTheWindowModallyForTheBandsPosition) {
  auto paf = Open(57);
  TLiefListLogic logic(*paf);
  // Stored under lot "01" and title "1", but shown below for lot "02" and title "2": the row must
  // appear because project and position number agree.
  logic.SetPosition("1001", "01", "1", "12");
  ASSERT_TRUE(logic.Add("70002", "Müller Sanitär"));
  QStringList seen;
  bool modal = false;
  // The call below blocks in the modal window's event loop. The timer has to be queued beforehand;
  // it fires inside that loop, notes what it sees and ends the window with Esc so that the call
  // returns.
  QTimer::singleShot(0, [&] {
    auto* w = qobject_cast<TZRLiefListe*>(QApplication::activeModalWidget());
    if (!w) return;
    modal = w->isModal() && w->isVisible();
    seen = Grid(*w);
    QTest::keyClick(w->SAdrKonto, Qt::Key_Escape);
  });
  ShowSupplierAssignment(nullptr, "1001", "02", "2", "12");
  EXPECT_TRUE(modal);
  EXPECT_EQ(seen, QStringList{"70002/Müller Sanitär"});
}

TEST_F(SupplierAssignment, ReturnInTheSearchGoesToTheListAndReturnThereCloses) {
  auto w = Window("1001", "01", "12");
  QTest::keyClicks(w->SAdrKonto, "70002");
  QTest::keyClick(w->SAdrKonto, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_TRUE(w->AdrListe->HasFocus());
  // Esc in the list is one step back to the search, not a close, so the window must still be
  // visible.
  QTest::keyClick(w->AdrListe->InnerList(), Qt::Key_Escape);
  EXPECT_TRUE(w->SAdrKonto->hasFocus());
  EXPECT_TRUE(w->isVisible());
  QTest::keyClick(w->SAdrKonto, Qt::Key_Return);
  QTest::keyClick(w->AdrListe->InnerList(), Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_FALSE(w->isVisible());
}

TEST_F(SupplierAssignment, ValuesAreStoredInTheFilesCodePageAndComparedAsValues) {
  auto paf = Open(57);
  TLiefListLogic logic(*paf);
  // The apostrophe would end a quoted string if the project number were pasted into a filter
  // expression; the row must still be found.
  logic.SetPosition("A'1", "01", "1", "5");
  ASSERT_TRUE(logic.Add("70002", "Müller"));
  // "ü" is byte 0x81 in code page 437; the name starts at byte 45.
  EXPECT_EQ(uint8_t(paf->Buffer()[45]), uint8_t('M'));
  // The cast matters: where char is signed, byte 0x81 would read as -127 and never equal 129.
  EXPECT_EQ(uint8_t(paf->Buffer()[46]), 0x81);
  // Both logic objects work on the same open table but keep their own position, so each must find
  // only its own row, even though "A" is the beginning of "A'1".
  TLiefListLogic plain(*paf);
  plain.SetPosition("A", "01", "1", "5");
  ASSERT_TRUE(plain.Add("70001", "Heiztechnik"));
  QVector<TSupplierAssignment> rows;
  ASSERT_TRUE(logic.Assignments(rows));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].ProjektNr, "A'1");
  EXPECT_EQ(rows[0].LiefName, "Müller");
  // The vector still holds the row of the previous call; a size of 1 shows that Assignments
  // replaces the contents and does not append.
  ASSERT_TRUE(plain.Assignments(rows));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].LieferantNr, "70001");

  // An account the file cannot hold is refused, nothing is written.
  EXPECT_FALSE(logic.Add("1234567890", "Zu lang"));
  EXPECT_EQ(logic.Error(), "Die Lieferantennummer ist länger als 8 Stellen und kann nicht zugeordnet werden.");
  ASSERT_TRUE(logic.Assignments(rows));
  EXPECT_EQ(rows.size(), 1);
}

TEST_F(SupplierAssignment, TwoProcessesAddingAtOnceKeepEveryRow) {
  constexpr int kEach = 25;
  Open(57).reset();  // the file exists before either process opens it, and nothing is open at the fork
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = fork();
    ASSERT_GE(children[c], 0);
    // The child opens the table itself and leaves only through _exit, so it never returns into the
    // test runner or tears down the fixture shared with the parent. Exit code 2 means the table
    // did not open, 3 that an Add failed.
    if (children[c] == 0) {
      TVAccess paf;
      if (!FFc->OpenTable(57, &paf) || !paf.IsOpen()) _exit(2);
      TLiefListLogic logic(paf);
      logic.SetPosition("1001", "01", "1", "12");
      for (int i = 0; i < kEach; ++i)
        if (!logic.Add(QStringLiteral("7000%1").arg(c + 1), QStringLiteral("Prozess %1").arg(c))) {
          fprintf(stderr, "%s\n", qPrintable(logic.Error()));
          _exit(3);
        }
      _exit(0);
    }
  }
  // Both children must have ended before the rows are counted. The exit code is only meaningful
  // after WIFEXITED, so a child killed by a signal fails here too.
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  }
  auto paf = Open(57);
  TLiefListLogic logic(*paf);
  logic.SetPosition("1001", "01", "1", "12");
  QVector<TSupplierAssignment> rows;
  ASSERT_TRUE(logic.Assignments(rows));
  // Two processes with 25 rows each make 50; a row lost or overwritten by the other process would
  // lower the count.
  EXPECT_EQ(rows.size(), 2 * kEach);
}

}  // namespace
