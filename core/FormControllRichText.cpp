// Rich-text helpers on the RTF layer.
#include "FormControll.h"

#include "RichTextTools.h"

#include <QCoreApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

void TForm_Controll::CopyRichText(QTextEdit* source, QTextEdit* dest) {
  if (!source || !dest) return;
  if (source->document()->isEmpty()) return;
  QTextCursor from = source->textCursor();
  // Without a selection the whole document is taken, and the selection is also set in the source
  // editor, where it stays after the copy.
  if (!from.hasSelection()) {
    from.select(QTextCursor::Document);
    source->setTextCursor(from);
  }
  QTextCursor to = dest->textCursor();
  richtext::CopyRichText(from, to);
  // textCursor() hands out a copy, so the editor's own cursor moves only when it is set back.
  dest->setTextCursor(to);
}

QString TForm_Controll::RtfToPlainText(const QByteArray& rtf) { return richtext::RtfToPlainText(rtf); }

bool TForm_Controll::ReplaceInRichText(const QString& search, const QString& replace, QTextEdit* holder) {
  QCoreApplication::processEvents();
  if (!holder) return false;
  // The number of replacements is reduced to whether there was at least one.
  return richtext::ReplaceInDocument(holder->document(), search, replace) > 0;
}
