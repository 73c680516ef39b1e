/*
 * Maps between the text cursor's block and a line number.
 */
#include "ZRMemo.h"

#include <QTextBlock>

int TZRMemo::GetItemIndex() const { return textCursor().blockNumber(); }

void TZRMemo::SetItemIndex(int value) {
  QTextCursor c = textCursor();
  if (value <= 0) {
    c.movePosition(QTextCursor::Start);
  } else {
    // A caret already in the wanted line stays where it is, column included.
    if (value == GetItemIndex()) return;
    const QTextBlock block = document()->findBlockByNumber(value);
    if (block.isValid()) c.setPosition(block.position());
    else c.movePosition(QTextCursor::End);
  }
  setTextCursor(c);
}
