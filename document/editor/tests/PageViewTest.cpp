// The page view and the commands that bring content in, on the demo root's maintenance invoice
// R-1100 (project 1100) as a user works them: refresh, page jump, wheel, the jump to a record
// position, the position search, the import seam, the master-data search and the read-only
// window.
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

#include "BTRVIParams.h"
#include "DemoRoot.h"
#include "DocChoiceCalls.h"
#include "ProjectHeadCalls.h"
#include "DocumentRecords.h"
#include "EditorCalls.h"
#include "FormControll.h"
#include "Messages.h"
#include "PageEdit.h"
#include "PosImportCall.h"
#include "SearchWindows.h"
#include "TVAccess.h"
#include "ZRCustomBand.h"
#include "ZRPages.h"
#include "ZRPosBand.h"
#include "ZRPositionController.h"
#include "ZRTitelBand.h"

namespace {

class PageViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(WriteDemoRootTwice(FDir, &FRoot));
    BTRVI::UserDataDir = BTRVI::RootPath;
    QDir::setCurrent(FRoot);
    FC = std::make_unique<TForm_Controll>();
    FormControll = FC.get();
    Messages::SetHook([this](const TMessageRecord& m) {
      Shown << m.Text;
      if (m.Buttons & mbYes) return Answers.isEmpty() ? int(mrNo) : Answers.takeFirst();
      return int(mrOk);
    });
    SetSearchFktHook([](QWidget*, TSearchFktCall& call) {
      call.KommNr = QStringLiteral("1100");
      return true;
    });
    SetDocExplorerHook([](QWidget*, TDocExplorerCall&) {});
    TPageEditor::RegisterPageViewCommands();
    Editor = new TPageEditor;
    Editor->setAttribute(Qt::WA_DeleteOnClose);
    Editor->SetWartungMode(true);
    Editor->resize(1000, 760);
    Editor->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(Editor));
    QTest::mouseClick(Editor->TButtonBearbeiten, Qt::LeftButton);
    ASSERT_TRUE(Editor->DocumentOpen()) << Shown.join(QStringLiteral(" | ")).toStdString();
    for (int i = 0; i < 400 && !Editor->TButtonLastPage->isEnabled(); ++i) QTest::qWait(25);
    ASSERT_TRUE(Editor->TButtonLastPage->isEnabled());
    ASSERT_GE(Editor->LastPage(), 3);
  }
  void TearDown() override {
    delete Editor.data();
    SetSearchFktHook({});
    SetDocExplorerHook({});
    SetPageSearcherHook({});
    SetPosImportHook({});
    SetPosSearchHook({});
    Messages::SetHook({});
    FormControll = nullptr;
    FC.reset();
    BTRVI::ResetToInitialValues();
  }
  void Click(QToolButton* button) {
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << button->objectName().toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
  }
  // The first laid-out position on a page: its record position.
  int32_t PositionOnPage(int page) {
    for (const QString& line : Editor->LayoutThread()->NavigationLines())
      if (line.startsWith(QLatin1Char('P')) && line.mid(13, 4).trimmed().toInt() == page)
        return line.mid(1, 12).trimmed().toInt();
    return 0;
  }
  TZRCustomBand* ActiveBand() { return Editor->GetActiveBand(false); }
  void Wheel(int delta) {
    QWidget* viewport = Editor->ScrollBox()->viewport();
    const QPointF at(viewport->width() / 2.0, viewport->height() / 2.0);
    QWheelEvent e(at, viewport->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewport, &e);
  }

  QTemporaryDir FDir;
  QString FRoot;
  std::unique_ptr<TForm_Controll> FC;
  QPointer<TPageEditor> Editor;
  QStringList Shown;
  QList<int> Answers;
};

TEST_F(PageViewTest, RefreshPageJumpWheelAndGoingToARecordPosition) {
  // "Seite aktualisieren (F5)" rebuilds the shown page at the work size.
  Click(Editor->ZoomWorkSize);
  ASSERT_NE(Editor->CurrentPage(), nullptr);
  EXPECT_FALSE(Editor->ZoomedView);
  EXPECT_EQ(Editor->WorkPage()->Zoom(), 250);
  EXPECT_EQ(Editor->CurrentPage()->PageNumber, 1);

  // "Seite:" jumps to a typed page; the shown page, one past the end, 0 or less reset the field.
  Editor->ActPageCount->setValue(3);
  Click(Editor->TButtonPage);
  ASSERT_EQ(Editor->CurrentPage()->PageNumber, 3);
  for (int typed : {3, Editor->LastPage() + 1}) {
    QPointer<TZRCustomPage> shown = Editor->CurrentPage();
    Editor->ActPageCount->setValue(typed);
    Editor->ActPageCount->setFocus();
    QTest::keyClick(Editor->ActPageCount, Qt::Key_Return);
    EXPECT_EQ(Editor->CurrentPage(), shown.data()) << typed;
    EXPECT_EQ(Editor->ActPageCount->value(), 3) << typed;
  }
  Editor->ActPageCount->setValue(2);
  QTest::keyClick(Editor->ActPageCount, Qt::Key_Return);
  EXPECT_EQ(Editor->CurrentPage()->PageNumber, 2);

  // Three notches within 70 ms make one step; with Shift as the last key state one page.
  QList<int> keys;
  Editor->WheelKeyHook = [&](int key) { keys << key; };
  Wheel(-120);
  Wheel(-120);
  Wheel(-120);
  QTest::qWait(200);
  EXPECT_EQ(keys, QList<int>({int(Qt::Key_Down)}));
  keys.clear();
  Editor->LastShiftState = Qt::ShiftModifier;
  Wheel(-120);
  QTest::qWait(200);
  EXPECT_EQ(keys, QList<int>({int(Qt::Key_PageDown)}));
  Editor->LastShiftState = Qt::NoModifier;
  keys.clear();
  Wheel(120);
  QTest::qWait(200);
  EXPECT_EQ(keys, QList<int>({int(Qt::Key_Up)}));

  // The jump to a record position shows its page with its band active; 0 and unknown ones
  // change nothing.
  const int32_t onThree = PositionOnPage(3);
  ASSERT_NE(onThree, 0);
  EXPECT_FALSE(TPageEditor::Slots().GoToRecord(*Editor, 0));
  EXPECT_FALSE(TPageEditor::Slots().GoToRecord(*Editor, 999999));
  EXPECT_EQ(Editor->CurrentPage()->PageNumber, 2);
  ASSERT_TRUE(TPageEditor::Slots().GoToRecord(*Editor, onThree));
  EXPECT_EQ(Editor->CurrentPage()->PageNumber, 3);
  QTest::qWait(20);
  ASSERT_NE(ActiveBand(), nullptr);
  EXPECT_EQ(ActiveBand()->RecordPosition(), onThree);

  // The position search (right button on "Position") goes to the found record; none found: nothing.
  Click(Editor->TButtonFirstPage);
  int32_t answer = onThree;
  TPosSearchCall seen;
  SetPosSearchHook([&](TPosSearchCall& call) {
    seen = call;
    call.ResultPosition = answer;
  });
  QTest::mouseClick(Editor->TButtonPosition, Qt::RightButton);
  EXPECT_EQ(seen.SearchKey, QStringLiteral("1100").leftJustified(10));
  EXPECT_NE(seen.StartPosition, 0);
  EXPECT_EQ(Editor->CurrentPage()->PageNumber, 3);
  answer = 0;
  Click(Editor->TButtonFirstPage);
  QTest::mouseClick(Editor->TButtonPosition, Qt::RightButton);
  EXPECT_EQ(Editor->CurrentPage()->PageNumber, 1);
}

TEST_F(PageViewTest, TheImportSeamSaysItIsNotThereAndChangesNothing) {
  const int pages = Editor->LastPage();
  Shown.clear();
  Click(Editor->butPosImport);
  EXPECT_EQ(Shown, QStringList({QStringLiteral("Der Positionsimport ist noch nicht verfügbar.")}));
  EXPECT_EQ(Editor->LastPage(), pages);
  EXPECT_TRUE(Editor->TButtonLastPage->isEnabled());  // no new layout pass was started
}

TEST_F(PageViewTest, SearchOnATitleInsertsEachTransferredArticleAfterItAndShowsTheLast) {
  // A title band active on page 1.
  TZRCustomBand* title = nullptr;
  for (TZRCustomBand* b : Editor->CurrentPage()->Bands)
    if (qobject_cast<TZRTitelBand*>(b)) title = b;
  ASSERT_NE(title, nullptr);
  title->setFocus();
  QTest::qWait(20);
  ASSERT_EQ(ActiveBand(), title);
  const int32_t titleRecord = title->RecordPosition();
  int calls = 0;
  SetPageSearcherHook([&](QWidget*, TPageSearcherCall& call) {
    ++calls;
    EXPECT_FALSE(call.PickMode);
    for (const char* nr : {"1000", "1010", "1000"}) {
      call.OnTakeItem(nullptr, QLatin1Char('M'), QLatin1String(nr), QString(), QString(), QString(), 2, 0, 0, 0, false,
                      false);
      ++call.TakenCount;
    }
    return true;
  });
  Click(Editor->TButtonSearch);
  EXPECT_EQ(calls, 1);
  for (int i = 0; i < 400 && !Editor->TButtonLastPage->isEnabled(); ++i) QTest::qWait(25);
  ASSERT_NE(Editor->LastInsertedPosition, 0);
  // The chain holds three new positions with the material's texts; the last one is active.
  TVAccess pos;
  ASSERT_TRUE(FC->OpenTable(20, &pos));
  pos.SetPosition(Editor->LastInsertedPosition);
  ASSERT_EQ(pos.GetDirect(), 0);
  EXPECT_EQ(pos.FieldValue(QStringLiteral("POSBEZ1")).trimmed(), QStringLiteral("Kupferrohr 15 x 1 mm"));
  EXPECT_EQ(pos.FieldValue(QStringLiteral("KENNUNG")).trimmed(), QStringLiteral("M"));
  EXPECT_EQ(pos.FieldValue(QStringLiteral("MENGE01")).trimmed(), QStringLiteral("2"));
  // They follow the title in the chain, in the order transferred.
  int32_t at = titleRecord;
  QStringList texts;
  for (int i = 0; i < 3; ++i) {
    pos.SetPosition(at);
    ASSERT_EQ(pos.GetDirect(), 0);
    at = pos.FieldValue(QStringLiteral("NAECHST")).trimmed().toInt();
    pos.SetPosition(at);
    ASSERT_EQ(pos.GetDirect(), 0);
    texts << pos.FieldValue(QStringLiteral("POS_KONTO")).trimmed();
  }
  EXPECT_EQ(texts, QStringList({"1000", "1010", "1000"}));
  EXPECT_EQ(at, Editor->LastInsertedPosition);
  ASSERT_NE(ActiveBand(), nullptr);
  EXPECT_EQ(ActiveBand()->RecordPosition(), Editor->LastInsertedPosition);
  EXPECT_EQ(Shown, QStringList());
}

TEST_F(PageViewTest, AReadOnlyUserGetsTheOutputCaptionAndNoWritingCommand) {
  BTRVI::ReadOnlyRights[5] = true;
  Editor->FormActivate();
  EXPECT_EQ(Editor->TButtonBearbeiten->text(), QStringLiteral("&Ausgabe"));
  for (QToolButton* b : {Editor->TButtonNeuanlegen, Editor->TButtonSpeichern, Editor->TButtonNichtSpeichern,
                         Editor->TButtonSearch, Editor->butPosImport, Editor->TButtonCopy})
    EXPECT_FALSE(b->isEnabled()) << b->objectName().toStdString();
  int calls = 0;
  SetPageSearcherHook([&](QWidget*, TPageSearcherCall&) { return ++calls > 0; });
  TPageEditor::Slots().Search(*Editor);
  TPageEditor::Slots().PosImport(*Editor);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(Shown, QStringList());
}

}  // namespace
