// The variable dialog and the line memo as the user meets them.

#include "VarEin.h"
#include "ZRMemo.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {

// Shows the dialog modally and lets Keys run into its edit once it is up.
void RunWith(TFormelEin& d, const std::function<void()>& keys) {
  // The zero timer fires only once exec() runs its event loop, so the keys meet a dialog that is
  // already up. They must also close it, or exec() does not return.
  QTimer::singleShot(0, &d, keys);
  d.exec();
}

// Start 2 and length 6 cover LAENGE in "2*LAENGE", so the typed 3.5 yields "2*3.5".
TEST(FormelEin, TypedValueReplacesTheSelectedName) {
  TFormelEin d;
  d.Edit1->setText("2*LAENGE");
  d.SelStart = 2;
  d.SelLength = 6;
  RunWith(d, [&] {
    EXPECT_TRUE(d.Edit1->isVisible());
    EXPECT_FALSE(d.Memo1->isVisible());
    QTest::keyClicks(d.Edit1, "3.5");
    QTest::keyClick(d.Edit1, Qt::Key_Return);
  });
  EXPECT_EQ(d.Value, "3.5");
  EXPECT_EQ(d.Edit1->text(), "2*3.5");
  EXPECT_FALSE(d.Cancelled);
  EXPECT_EQ(d.size(), QSize(372, 85));
}

// Enter on an empty edit closes without cancelling and leaves an empty value; Escape cancels. Mode
// M shows the memo in place of the edit.
TEST(FormelEin, EnterOnEmptyAndEscape) {
  TFormelEin d;
  RunWith(d, [&] { QTest::keyClick(d.Edit1, Qt::Key_Return); });
  EXPECT_FALSE(d.isVisible());
  EXPECT_FALSE(d.Cancelled);
  EXPECT_EQ(d.Value, "");
  TFormelEin m;
  m.Mode = u'M';
  m.Memo1->setPlainText("A*B");
  m.SelStart = 2;
  m.SelLength = 1;
  RunWith(m, [&] {
    EXPECT_TRUE(m.Memo1->isVisible());
    EXPECT_EQ(m.Memo1->textCursor().selectedText(), "B");
    QTest::keyClick(m.Memo1, Qt::Key_Escape);
  });
  EXPECT_TRUE(m.Cancelled);
}

// The second line starts at offset 4, after three characters and the break. An index past the last
// line puts the caret at the end, 7.
TEST(ZRMemo, ItemIndexIsTheCaretLine) {
  TZRMemo memo;
  memo.setPlainText("2*3\n4*5");
  memo.moveCursor(QTextCursor::End);
  EXPECT_EQ(memo.GetItemIndex(), 1);
  memo.SetItemIndex(0);
  EXPECT_EQ(memo.textCursor().position(), 0);
  memo.SetItemIndex(1);
  EXPECT_EQ(memo.textCursor().position(), 4);
  memo.SetItemIndex(5);
  EXPECT_EQ(memo.textCursor().position(), 7);
}

}  // namespace
