// The quantity take-off window and the partial-quantity window on a real position, acting as a
// user does.

#include "PosMassen.h"
#include "TMengenForm.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>

#include "LockHolderProcess.h"
#include "MeasureFixture.h"
#include "ZRBoundControls.h"
#include "ZRMasEdit.h"

namespace {

// Drives the quantity take-off window and the partial-quantity window against real position and
// line files. SetUp gives one position the quantities 5, 1 and 7 in MENGE01, MENGE02 and MENGE05
// and remembers where the record lies. Window() opens a take-off window through accesses of its
// own on the same files and gathers what it reports on storing in Reported. Tests act by keys,
// clicks or direct calls, then Menge() reads the record again, so that the checks see what was
// stored and not what a window displays.
class TakeoffWindow : public TMeasureFixture {
 public:
  void SetUp() override {
    TMeasureFixture::SetUp();
    // A failed ASSERT in the base SetUp only leaves that function, so this stops the test before
    // Pos is used.
    if (HasFatalFailure()) return;
    Pos->SetFieldValue("MENGE01", "5");
    Pos->SetFieldValue("MENGE02", "1");
    Pos->SetFieldValue("MENGE05", "7");
    Pos->SetFieldValue("POSBEZ1", "Heizkörper");
    ASSERT_EQ(Pos->Update(), 0);
    RecordPosition = Pos->Position();
    ASSERT_NE(RecordPosition, 0);
  }

  // A window on the test's files, as the program's catalogue would bind it.
  std::unique_ptr<TPosMassen> Window(int partIndex, int recordPosition = -1) {
    auto w = std::make_unique<TPosMassen>();
    Bind(w->MAS_Ber, "MAS_Table", "KZ_MAS_1.DAT");
    Bind(w->POSMAS_Ber, "POS_Table", "KZ_LTP_1.DAT");
    // The default of -1 stands for the fixture's own record; any position from 0 up is passed on
    // as given.
    w->OpenPosition(recordPosition < 0 ? RecordPosition : recordPosition, 0, "1001", partIndex);
    w->SetOnQuantityStored([this](QObject*, const QString& tag, double value, TVAccess* access) {
      Reported << QString("%1 %2 %3").arg(tag).arg(value).arg(access ? "control" : "none");
    });
    return w;
  }
  // Returns void because ASSERT_EQ can only be used in a function without a result.
  void Bind(TVAccess* a, const char* table, const char* file) {
    a->SetRefreshLocations(false);
    a->SetRequireOpen(true);
    a->SetDdfPath(Dir.path() + QLatin1Char('/'));
    a->SetTableName(QString::fromLatin1(table));
    a->SetLocation(Dir.path() + QLatin1Char('/') + QString::fromLatin1(file));
    ASSERT_EQ(a->Open(), 0);
  }
  // Reads the record afresh by its position. Index 1 is the offer quantity MENGE01, and partial
  // quantity n is at index n + 1.
  double Menge(int i) {
    Pos->SetPosition(RecordPosition);
    EXPECT_EQ(Pos->GetDirect(), 0);
    return TPosMassenLogic::ReadQuantities(*Pos)[i];
  }
  // Compares the whole caption including the ampersand of its shortcut; null if no button carries
  // it.
  static QToolButton* Button(QWidget* w, const QString& text) {
    for (auto* b : w->findChildren<QToolButton*>())
      if (b->text() == text) return b;
    return nullptr;
  }
  // Types the lines into the editor as a user does.
  static void Type(TPosMassen& w, const QString& text) {
    // Focus and its pending events are handled before the first key arrives, and the effects of
    // the keys before the test looks at the window.
    w.ZRMasEdit1->MemoMas->setFocus();
    QApplication::processEvents();
    QTest::keyClicks(w.ZRMasEdit1->MemoMas, text);
    QApplication::processEvents();
  }

  int RecordPosition = 0;
  QStringList Reported;
};

// Index 4 is MENGE04, shown as "Teilmenge 3". The 1 stands ahead of the marker "!3" and so does
// not count for it; 2*3 does and gives 6. Saving leaves MENGE01 at 5, sets MENGE04 to 6 and turns
// the 1 in MENGE02 and the 7 in MENGE05 to 0.
TEST_F(TakeoffWindow, PartInvoiceThreeKeepsTheOfferAndReportsItsSum) {
  auto w = Window(4);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  EXPECT_EQ(w->StaticTRechNr->text(), "Teilmenge 3");
  EXPECT_EQ(w->StaticPosMenge->text(), "0,00");  // Menge04; unit "m": two decimals
  EXPECT_EQ(w->StaticPosBez1->text(), "Heizkörper");
  EXPECT_EQ(w->width(), 650);
  Type(*w, "1");
  QTest::keyClick(w->ZRMasEdit1->MemoMas, Qt::Key_Return);
  Type(*w, "!3");
  QTest::keyClick(w->ZRMasEdit1->MemoMas, Qt::Key_Return);
  Type(*w, "2*3");
  ASSERT_TRUE(w->ZRMasEdit1->Modified);
  QTest::mouseClick(Button(w.get(), "&Speichern"), Qt::LeftButton);
  EXPECT_FALSE(w->isVisible());
  EXPECT_EQ(Reported, QStringList{"MAS 6 none"});
  EXPECT_EQ(Menge(1), 5);  // the offer quantity is not this window's
  EXPECT_EQ(Menge(4), 6);
  EXPECT_EQ(Menge(2), 0);  // partial quantities without lines become 0
  EXPECT_EQ(Menge(5), 0);
  // The marker "!3" is stored as a line of its own, next to the two calculation lines.
  EXPECT_EQ(LoadLines().size(), 3);
}

// Opened for the offer, the window writes MENGE01 too: 4 replaces 5, the 3 below "!2" goes to
// MENGE03, and MENGE02 and MENGE05 drop to 0. The report carries the offer sum 4.
TEST_F(TakeoffWindow, OfferRewritesEveryQuantity) {
  auto w = Window(1);
  EXPECT_EQ(w->StaticTRechNr->text(), "     Angebot");
  EXPECT_EQ(w->StaticPosMenge->text(), "5,00");
  w->SetText("4\n!2\n3");
  w->SetModified(true);
  ASSERT_TRUE(w->SaveAndStore());
  EXPECT_EQ(Menge(1), 4);
  EXPECT_EQ(Menge(3), 3);
  EXPECT_EQ(Menge(2), 0);
  EXPECT_EQ(Menge(5), 0);
  EXPECT_EQ(Reported, QStringList{"MAS 4 none"});
}

// The unit changes the decimals of the header only; the line editor keeps its two.
TEST_F(TakeoffWindow, ThreeDecimalUnitInTheHeader) {
  Pos->SetFieldValue("EM", "Gr");
  ASSERT_EQ(Pos->Update(), 0);
  auto w = Window(1);
  EXPECT_EQ(w->StaticPosMenge->text(), "5,000");
  EXPECT_EQ(w->ZRMasEdit1->Lines().Decimals(), 2);
}

TEST_F(TakeoffWindow, TextBlockOnlyTellsTheUser) {
  Pos->SetFieldValue("KZ", "T");
  ASSERT_EQ(Pos->Update(), 0);
  auto w = Window(1);
  EXPECT_EQ(Shown, QStringList{"Massenberechnung nur bei Positionen möglich!"});
  EXPECT_TRUE(w->ZRMasEdit1->MemoMas->isReadOnly());
  // A read-only editor stops typing but not text set by code, so SaveAndStore has to refuse by
  // itself.
  w->SetText("9");
  w->SetModified(true);
  EXPECT_FALSE(w->SaveAndStore());
  EXPECT_TRUE(Reported.isEmpty());
  EXPECT_EQ(Menge(1), 5);
  EXPECT_TRUE(LoadLines().isEmpty());
}

// No record is expected 1000 beyond the fixture's own, so the window opens without a position and
// must refuse to save even when marked as modified.
TEST_F(TakeoffWindow, UnreadablePositionWritesNothing) {
  auto w = Window(1, RecordPosition + 1000);
  EXPECT_EQ(w->StaticPosBez1->text(), "Keine Position ausgewählt!");
  w->SetModified(true);
  EXPECT_FALSE(w->SaveAndStore());
  EXPECT_TRUE(Reported.isEmpty());
}

TEST_F(TakeoffWindow, EndWithoutChangesAsksNothing) {
  auto w = Window(1);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  QTest::mouseClick(Button(w.get(), "Be&enden"), Qt::LeftButton);
  EXPECT_FALSE(w->isVisible());
  EXPECT_TRUE(Shown.isEmpty());
  EXPECT_TRUE(Reported.isEmpty());
}

// While another holder keeps the position, saving must fail as a whole: the stored line "1" is not
// replaced by "9", and MENGE01 stays 5. The fixture's accesses are closed before the holder starts
// and opened again afterwards.
TEST_F(TakeoffWindow, LockedPositionKeepsTheOldLinesAndQuantities) {
  ASSERT_TRUE(StoreLines({"1"}));
  Mas.reset();
  Pos.reset();
  const int position = RecordPosition;
  TLockHolderProcess holder;
  ASSERT_TRUE(holder.Start([this, position]() -> std::shared_ptr<void> {
    auto pos = Open("POS_Table", "KZ_LTP_1.DAT");
    pos->SetPosition(position);
    if (pos->GetDirect(100) != 0) return nullptr;
    // The returned pointer owns the access and keeps it open until the holder lets go; null
    // reports that the record could not be read.
    return std::shared_ptr<void>(std::move(pos));
  }));
  Mas = Open("MAS_Table", "KZ_MAS_1.DAT");
  Pos = Open("POS_Table", "KZ_LTP_1.DAT");
  auto w = Window(1);
  w->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.get()));
  w->SetText("9");
  w->SetModified(true);
  QTest::mouseClick(Button(w.get(), "&Speichern"), Qt::LeftButton);
  EXPECT_TRUE(w->isVisible());  // stays open after the failure
  ASSERT_FALSE(Shown.isEmpty());
  // Only the first digit of the status is fixed, which covers the Btrieve lock codes 84 and 85.
  EXPECT_TRUE(Shown.back().startsWith("Die Mengen konnten nicht in die Position geschrieben werden.\r\nStatus: 8"))
      << Shown.back().toStdString();
  EXPECT_TRUE(Reported.isEmpty());
  // The holder lets go before the record is read again for the checks below.
  holder.Release();
  EXPECT_EQ(LoadLines(), QStringList{"1"});
  EXPECT_EQ(Menge(1), 5);
}

TEST_F(TakeoffWindow, PartialQuantitiesReadOnlyOrEditable) {
  {
    TTeilmengen t;
    // Offer 10 and a single partial quantity of 4 give the sum 4 and the difference 10 - 4 = 6.
    for (int i = 1; i <= 41; ++i) t.Values()[i] = i == 1 ? 10 : (i == 3 ? 4 : 0);
    t.LoadPartialQuantities(2);
    t.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&t));
    EXPECT_EQ(t.windowTitle(), "Teilmengen der Massenberechnung");
    EXPECT_FALSE(t.ONF[2]->isEnabled());
    EXPECT_FALSE(Button(&t, "&Übernehmen")->isVisible());
    EXPECT_TRUE(Button(&t, "&Beenden")->isVisible());
    EXPECT_DOUBLE_EQ(t.ONV_TeilM->AsFloat(), 4);
    EXPECT_DOUBLE_EQ(t.ONV_Dif->AsFloat(), 6);
    EXPECT_EQ(t.ONF[2]->palette().color(QPalette::Disabled, QPalette::Base), QColor(0, 255, 255));
  }
  // Editable on the position: only the field the user changed is written.
  Pos->SetPosition(RecordPosition);
  // The record must be in Pos before the window loads its values through that access.
  ASSERT_EQ(Pos->GetDirect(), 0);
  TTeilmengen t;
  t.Access = Pos.get();
  t.LoadPartialQuantities(0);
  t.Editable = true;
  t.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&t));
  EXPECT_EQ(t.windowTitle(), "Teilmengen");
  ASSERT_TRUE(Button(&t, "&Übernehmen")->isVisible());
  // Field n shows quantity n + 1, so ONF[4] holds the 7 from MENGE05.
  EXPECT_DOUBLE_EQ(t.ONF[4]->AsFloat(), 7);
  // Another program changes partial quantity 1 meanwhile; the window must not write it back.
  auto other = Open("POS_Table", "KZ_LTP_1.DAT");
  other->SetPosition(RecordPosition);
  ASSERT_EQ(other->GetDirect(), 0);
  // The second access only reads; it sees the stored 1 in MENGE02 while the window is open.
  EXPECT_EQ(TPosMassenLogic::ReadQuantities(*other)[2], 1);
  t.ONF[2]->setFocus();
  // Selecting the old content makes the typed 3 replace it instead of being added to it.
  t.ONF[2]->selectAll();
  QTest::keyClicks(t.ONF[2], "3");
  QTest::mouseClick(Button(&t, "&Übernehmen"), Qt::LeftButton);
  EXPECT_FALSE(t.isVisible());
  EXPECT_EQ(Menge(3), 3);
  EXPECT_EQ(Menge(2), 1);
  EXPECT_EQ(Menge(5), 7);
  EXPECT_EQ(Menge(1), 5);
}

}  // namespace
