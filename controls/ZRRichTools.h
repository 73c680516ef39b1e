#pragma once
// The tool controls of the rich-text editors (the master long-text editor and the document
// editor control) brought in line with the text, and style changes applied to the text: one
// implementation for both.
//
// The style buttons are independent toggles: a selection that is bold and italic shows both
// buttons down. A change applies to the selection when characters are selected, else to the
// format the next typed characters take.

#include <QString>
#include <QTextCharFormat>

#include <functional>

class QAbstractButton;
class QComboBox;
class QLabel;
class QSpinBox;
class QTextEdit;

namespace ZRRichTools {

struct TFormatTools {
  QAbstractButton* Bold = nullptr;
  QAbstractButton* Italic = nullptr;
  QAbstractButton* Underline = nullptr;
  QComboBox* FontName = nullptr;
  QSpinBox* FontSize = nullptr;
  QLabel* Line = nullptr;
  QLabel* Column = nullptr;
};

// Buttons, font boxes and caret texts from the format and place of the caret. The caller keeps
// its own updating flag set meanwhile, so that the tools' change signals do not write back.
void SyncTools(const QTextEdit* edit, const TFormatTools& tools);
// The change on the selection, or on the format typing continues with.
void ApplyFormat(QTextEdit* edit, const std::function<void(QTextCharFormat&)>& change);
// "Z: %3d" with the caret's line (1-based), "S: %3d" with its column (1-based).
QString LineText(int line);
QString ColumnText(int column);
// The caret's line (paragraph, from 0) and column (from 0) at the selection start.
void CaretPosition(const QTextEdit* edit, int* line, int* column);

}  // namespace ZRRichTools
