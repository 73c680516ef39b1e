/*
 * Reads the caret's format and place from a text edit into the tool controls, and puts changed
 * styles back into the text. Tools left null are skipped, so an editor may have only some of them.
 */
#include "ZRRichTools.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QSpinBox>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

namespace ZRRichTools {

void CaretPosition(const QTextEdit* edit, int* line, int* column) {
  QTextCursor c = edit->textCursor();
  // Moves only this copy of the cursor; the edit keeps its caret and selection.
  c.setPosition(c.selectionStart());
  if (line) *line = c.blockNumber();
  if (column) *column = c.positionInBlock();
}

QString LineText(int line) { return QString::asprintf("Z: %3d", line); }
QString ColumnText(int column) { return QString::asprintf("S: %3d", column); }

void SyncTools(const QTextEdit* edit, const TFormatTools& tools) {
  const QTextCursor c = edit->textCursor();
  const QTextCharFormat f = c.charFormat();
  if (tools.Bold) tools.Bold->setChecked(f.fontWeight() >= QFont::Bold);
  if (tools.Italic) tools.Italic->setChecked(f.fontItalic());
  if (tools.Underline) tools.Underline->setChecked(f.fontUnderline());
  // A format without a point size yields 0; the box then keeps its value.
  if (tools.FontSize && f.fontPointSize() > 0) tools.FontSize->setValue(int(f.fontPointSize()));
  const QString family = f.fontFamilies().toStringList().value(0);
  if (tools.FontName && !family.isEmpty()) tools.FontName->setCurrentText(family);
  int line = 0, column = 0;
  CaretPosition(edit, &line, &column);
  if (tools.Line) tools.Line->setText(LineText(line + 1));
  if (tools.Column) tools.Column->setText(ColumnText(column + 1));
}

void ApplyFormat(QTextEdit* edit, const std::function<void(QTextCharFormat&)>& change) {
  // Starts empty, so the merge touches just the properties that change sets.
  QTextCharFormat f;
  change(f);
  QTextCursor c = edit->textCursor();
  if (c.hasSelection())
    c.mergeCharFormat(f);
  else
    edit->mergeCurrentCharFormat(f);
}

}  // namespace ZRRichTools
