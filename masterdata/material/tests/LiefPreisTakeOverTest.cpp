// The supplier-price window as a user fills a new row and takes it over: "Neue Zuweisung"
// with a supplier, prices typed into the cells where they are drawn, then "&Übernehmen",
// once after the row was left and saved and once with the last value still in its editor.
// The price handed back must be the one stored.

#include <gtest/gtest.h>

#include <QtTest/QTest>

#include <QAbstractButton>
#include <QApplication>
#include <QTableView>

#include <ostream>

#include "LiefPreis.h"
#include "MasterDataFiles.h"
#include "SearchWindows.h"

#include "../../../core/tests/TestPrint.h"

namespace {

// Works the supplier-price window through real mouse and key events, so that focus, editors and
// the save question act as they do for a user. Buttons are found by their text among those visible
// and enabled, with null when there is none. The fixture supplies the article and answers the
// supplier search; the tests then type prices, take the row over and compare the window's Result
// with the record read back from the file.
QAbstractButton* Command(QWidget* window, const QString& text) {
  for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
    if (b->text() == text && b->isVisible() && b->isEnabled()) return b;
  return nullptr;
}

void Press(QWidget* window, const QString& text) {
  QAbstractButton* b = Command(window, text);
  ASSERT_NE(b, nullptr) << text.toStdString();
  QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
  QApplication::processEvents();
}

// Double-clicks the cell where it is drawn, which opens its editor, and types the text.
void TypeIntoCell(QTableView* grid, int row, int column, const QString& text) {
  const QRect r = grid->visualRect(grid->model()->index(row, column));
  // A cell scrolled out of view has its rectangle outside the viewport, and the clicks would miss
  // it.
  ASSERT_TRUE(grid->viewport()->rect().contains(r.center()));
  QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, r.center());
  QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, r.center());
  QApplication::processEvents();
  QWidget* editor = QApplication::focusWidget();
  // If the grid itself still has the focus, no editor opened. Ctrl+A then selects the old value so
  // that the text replaces it. The editor stays open; the caller decides what commits it.
  ASSERT_NE(editor, grid);
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, text);
}

class SupplierPriceTakeOver : public TMasterDataFiles {
 protected:
  void SetUp() override {
    TMasterDataFiles::SetUp();
    // A fatal failure in the base class ends just its own SetUp, so it is checked before the files
    // are used.
    if (HasFatalFailure()) return;
    BTRVI::UserDataDir = FDir.path() + QLatin1Char('/');
    AddRow(6, {{"M_Konto", "1000"}, {"Key", "KUPFERROHR"}, {"Bezeichn", "Kupferrohr"}, {"Verkauf", "5"},
               {"KalkFaktor", "1"}});
    // Answers the supplier search with 70001 in place of the dialog. The hook would outlast this
    // test, so TearDown takes it out again.
    SetSearchDialogHook([](QWidget*, TSearchDialogCall& call) {
      call.ResultNumber = QStringLiteral("70001");
      call.ResultKey = QStringLiteral("HEIZTECHNIK");
      call.ResultText[1] = QStringLiteral("Heiztechnik");
      return true;
    });
  }
  void TearDown() override {
    SetSearchDialogHook({});
    TMasterDataFiles::TearDown();
  }
  // The stored supplier price of article 1000 at supplier 70001: VK, Rab1, EK; empty when none.
  QStringList Stored() {
    TVAccess lip;
    EXPECT_TRUE(FFc->OpenTable(7, &lip));
    lip.SetFieldValue(QStringLiteral("P_Konto"), QStringLiteral("1000"));
    lip.SetFieldValue(QStringLiteral("LifNr"), QStringLiteral("70001"));
    if (lip.GetEqual() != 0) return {};
    QStringList v;
    for (const char* f : {"VK", "Rab1", "EK"}) v << lip.FieldValue(QString::fromLatin1(f)).trimmed();
    return v;
  }
};

TEST_F(SupplierPriceTakeOver, ANewRowIsSavedAndTakenOverWithThePricesTyped) {
  for (const bool leaveRowFirst : {true, false}) {
    SCOPED_TRACE(leaveRowFirst ? "row left and saved, then taken over" : "taken over with the editor open");
    {
      TVAccess lip;
      ASSERT_TRUE(FFc->OpenTable(7, &lip));
      // Each delete makes the next record the first one, so GetFirst runs until the file is empty.
      // The second pass must not find the row stored by the first.
      for (int s = lip.GetFirst(); s == 0; s = lip.GetFirst()) ASSERT_EQ(lip.Delete(), 0);
    }
    FMessages.clear();
    TLief_Preis w;
    int result = 0;
    w.Prepare(nullptr, result, QStringLiteral("1"), QStringLiteral("Kupferrohr"), QString(), QStringLiteral("1000"), 1,
              false, 0);
    w.resize(900, 300);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));

    Press(&w, QStringLiteral("Neue Zuweisung"));
    ASSERT_EQ(w.Page().Row(0).LiefNr, QStringLiteral("70001"));
    TypeIntoCell(w.Grid(), 0, lpVerkauf, QStringLiteral("9,80"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    TypeIntoCell(w.Grid(), 0, lpRabatt1, QStringLiteral("30"));
    if (leaveRowFirst) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QTest::keyClick(w.Grid(), Qt::Key_Down);  // leaving the row asks, Yes stores it
      EXPECT_EQ(FMessages, QStringList{QStringLiteral("Neuen Datensatz speichern!?")});
      // Down moved the cursor to the next row. The click brings it back, because the take-over
      // hands out the row under the cursor.
      const QRect r = w.Grid()->visualRect(w.Grid()->model()->index(0, lpNummer));
      QTest::mouseClick(w.Grid()->viewport(), Qt::LeftButton, {}, r.center());
    }
    Press(&w, QStringLiteral("&Übernehmen"));

    // One question in both passes: in the first it came when the row was left and the take-over
    // must not ask again, in the second the take-over itself has to commit the open editor and
    // ask.
    EXPECT_EQ(FMessages, QStringList{QStringLiteral("Neuen Datensatz speichern!?")});
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.Result.LiefNr, QStringLiteral("70001"));
    EXPECT_NEAR(w.Result.Verkauf, 9.80, 1e-9);
    EXPECT_NEAR(w.Result.Rabatt1, 30, 1e-9);
    // 9.80 less 30 percent is 6.86. With the 30 lost in the editor, the purchase price would be
    // 9.80.
    EXPECT_NEAR(w.Result.Einkauf, 6.86, 1e-9);
    EXPECT_EQ(Stored(), (QStringList{QStringLiteral("9,8"), QStringLiteral("30"), QStringLiteral("6,86")}));
  }
}

TEST_F(SupplierPriceTakeOver, ARowTheUserDoesNotSaveIsNotTakenOver) {
  TLief_Preis w;
  int result = 0;
  w.Prepare(nullptr, result, QStringLiteral("1"), QStringLiteral("Kupferrohr"), QString(), QStringLiteral("1000"), 1,
            false, 0);
  w.resize(900, 300);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  Press(&w, QStringLiteral("Neue Zuweisung"));
  TypeIntoCell(w.Grid(), 0, lpVerkauf, QStringLiteral("9,80"));
  // With No the take-over stops: the window stays open, Result stays empty and nothing is written,
  // so no price is handed out that the file does not hold.
  FAnswer = mrNo;
  Press(&w, QStringLiteral("&Übernehmen"));
  EXPECT_EQ(FMessages, QStringList{QStringLiteral("Neuen Datensatz speichern!?")});
  EXPECT_TRUE(w.isVisible());
  EXPECT_TRUE(w.Result.LiefNr.isEmpty());
  EXPECT_TRUE(Stored().isEmpty());
}

}  // namespace
