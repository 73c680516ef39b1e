#pragma once
// A self-contained editor for a formatted long text: the rich-text box with a narrow tool
// column on the left (undo, cut, copy, paste, bold, italic, underline), a status row at the
// bottom (close button, font name, font size, caret line and column) and the text's modified
// state. Windows place it like any control and read and write the text through Langtext.
//
// Entering the control fills the font list, clears Modified, brings the tools in line and
// focuses the text; leaving it (or the close button) takes the box's modified state into
// Modified and fires OnExit. The style buttons are independent toggles.

#include <QStringList>
#include <QWidget>

class QComboBox;
class QFrame;
class QLabel;
class QSpinBox;
class QTextEdit;
class QToolButton;

class TEditorControl : public QWidget {
  Q_OBJECT
 public:
  explicit TEditorControl(QWidget* parent = nullptr);
  ~TEditorControl() override;

  QFrame* LeftPanel = nullptr;
  QFrame* BottonPanel = nullptr;
  QTextEdit* Langtext = nullptr;
  QToolButton *UnDoButton = nullptr, *CutButton = nullptr, *CopyButton = nullptr, *PasteButton = nullptr,
              *BoldButton = nullptr, *ItalicButton = nullptr, *UnderlineButton = nullptr, *EndeButton = nullptr;
  QComboBox* FontName = nullptr;
  QSpinBox* FontSize = nullptr;
  QLabel *CoZeile = nullptr, *CoSpalte = nullptr;

  // The text's lines (paragraphs).
  QStringList Value() const;
  void SetValue(const QStringList& lines);
  bool Modified() const { return FModified; }
  void SetModified(bool on) { FModified = on; }

  // What entering the control does (also called when the focus comes in from outside).
  void EnterControl();
  void ExitControl();

 signals:
  void OnChange();
  void OnExit();

 private:
  void SyncTools();
  void FocusChanged(QWidget* old, QWidget* now);

  bool FModified = false;
  bool FUpdating = false;
};
