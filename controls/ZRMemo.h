#pragma once
// TZRMemo: a memo that publishes the line of its caret as ItemIndex (0-based). Writing it puts
// the caret at the start of that line, or at the end of the text when the text has fewer lines.

#include <QPlainTextEdit>

class TZRMemo : public QPlainTextEdit {
 public:
  explicit TZRMemo(QWidget* parent = nullptr) : QPlainTextEdit(parent) {}
  int GetItemIndex() const;
  void SetItemIndex(int value);
};
