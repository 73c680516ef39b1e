// The editor control as a user meets it: its parts where they belong, the caret's place in the
// status row, the style buttons against the text's format, and the modified state around
// entering and leaving.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include "EditorControl.h"

namespace {

// Puts the editor and a plain line edit into one window, so that a test can move the focus out of
// the editor and back. The layout hands both widgets to Window, which deletes them, so the
// pointers must not be deleted here.
class EditorControl : public ::testing::Test {
 protected:
  void SetUp() override {
    auto* layout = new QVBoxLayout(&Window);
    Editor = new TEditorControl;
    Other = new QLineEdit;
    layout->addWidget(Editor);
    layout->addWidget(Other);
    Window.resize(360, 380);
    Window.show();
    // Focus and key events need a window that is really up, so a test does not start before this
    // holds.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
  }
  // Gives the focus to the text field inside the control, not to the control itself, and runs the
  // event loop so that what follows from the focus change is done before the caller checks it.
  void Enter() {
    Editor->Langtext->setFocus();
    QApplication::processEvents();
  }
  void Click(QToolButton* b) { QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center()); }

  QWidget Window;
  TEditorControl* Editor = nullptr;
  QLineEdit* Other = nullptr;
};

TEST_F(EditorControl, PartsStandWhereTheyBelong) {
  // A control outside the layout keeps its own size, while Editor has been stretched by the
  // window.
  TEditorControl fresh;
  EXPECT_EQ(fresh.size(), QSize(205, 310));
  EXPECT_EQ(Editor->LeftPanel->width(), 29);
  EXPECT_EQ(Editor->BottonPanel->height(), 28);
  for (QToolButton* b : {Editor->UnDoButton, Editor->CutButton, Editor->CopyButton, Editor->PasteButton,
                         Editor->BoldButton, Editor->ItalicButton, Editor->UnderlineButton, Editor->EndeButton}) {
    EXPECT_TRUE(b->isVisible()) << b->objectName().toStdString();
    EXPECT_EQ(b->x(), 2);
  }
  EXPECT_EQ(Editor->BoldButton->y(), 100);
  EXPECT_EQ(Editor->UnderlineButton->y(), 150);
  EXPECT_EQ(Editor->FontSize->value(), 8);
  Enter();
  EXPECT_GT(Editor->FontName->count(), 0);
}

TEST_F(EditorControl, CaretPlaceIsShownRightAligned) {
  Editor->SetValue({QStringLiteral("erste"), QStringLiteral("zweite"), QStringLiteral("dritte")});
  Enter();
  QTextCursor c(Editor->Langtext->document());
  // Blocks count from 0, so block 2 is the third line, "dritte". Its start is column 0, and the
  // status row counts both from 1: "Z:   3" and "S:   1".
  c.setPosition(Editor->Langtext->document()->findBlockByNumber(2).position());
  Editor->Langtext->setTextCursor(c);
  EXPECT_EQ(Editor->CoZeile->text(), QStringLiteral("Z:   3"));
  EXPECT_EQ(Editor->CoSpalte->text(), QStringLiteral("S:   1"));
  QTest::keyClick(Editor->Langtext, Qt::Key_Right);
  EXPECT_EQ(Editor->CoSpalte->text(), QStringLiteral("S:   2"));
}

TEST_F(EditorControl, StyleButtonsAreIndependentToggles) {
  Editor->SetValue({QStringLiteral("Heizung")});
  Enter();
  // Bold without a selection: what is typed next is bold, the text there is not.
  Editor->Langtext->moveCursor(QTextCursor::End);
  Click(Editor->BoldButton);
  QTest::keyClicks(Editor->Langtext, QStringLiteral("X"));
  QTextCursor c(Editor->Langtext->document());
  // A cursor reports the format of the character before it: position 1 reads the "H" of "Heizung",
  // the end reads the typed "X".
  c.setPosition(1);
  EXPECT_NE(c.charFormat().fontWeight(), QFont::Bold);
  c.movePosition(QTextCursor::End);
  EXPECT_EQ(c.charFormat().fontWeight(), QFont::Bold);
  // A selection that is bold and italic shows both buttons down.
  QTextCursor all(Editor->Langtext->document());
  all.select(QTextCursor::Document);
  QTextCharFormat f;
  f.setFontWeight(QFont::Bold);
  f.setFontItalic(true);
  all.mergeCharFormat(f);
  all.setPosition(0);
  // Selects the first three characters by keeping the anchor at 0.
  all.setPosition(3, QTextCursor::KeepAnchor);
  Editor->Langtext->setTextCursor(all);
  EXPECT_TRUE(Editor->BoldButton->isChecked());
  EXPECT_TRUE(Editor->ItalicButton->isChecked());
  EXPECT_FALSE(Editor->UnderlineButton->isChecked());
  // Raising italic on the selection leaves it bold.
  Click(Editor->ItalicButton);
  QTextCursor check(Editor->Langtext->document());
  // Position 2 reads the second character, which lies inside the selection of 0 to 3.
  check.setPosition(2);
  EXPECT_FALSE(check.charFormat().fontItalic());
  EXPECT_EQ(check.charFormat().fontWeight(), QFont::Bold);
}

TEST_F(EditorControl, ModifiedAfterTypingAndLeavingResetOnEntering) {
  int exits = 0;
  QObject::connect(Editor, &TEditorControl::OnExit, [&] { ++exits; });
  int changes = 0;
  QObject::connect(Editor, &TEditorControl::OnChange, [&] { ++changes; });
  Enter();
  EXPECT_FALSE(Editor->Modified());
  QTest::keyClicks(Editor->Langtext, QStringLiteral("neu"));
  EXPECT_GT(changes, 0);
  // The line edit takes the focus, which the editor must report as one exit.
  Other->setFocus();
  QApplication::processEvents();
  EXPECT_TRUE(Editor->Modified());
  EXPECT_EQ(exits, 1);
  Enter();
  EXPECT_FALSE(Editor->Modified());
  EXPECT_TRUE(Editor->Langtext->hasFocus());
  // The close button reports without closing anything.
  QTest::keyClicks(Editor->Langtext, QStringLiteral("x"));
  Click(Editor->EndeButton);
  EXPECT_TRUE(Editor->Modified());
  // The second exit comes from the button, after the first one from the focus change.
  EXPECT_EQ(exits, 2);
  EXPECT_TRUE(Editor->isVisible());
}

}  // namespace
