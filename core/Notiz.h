#pragma once
// The notes window: a rich-text and plain-text editor that other windows open modally on one
// notes file (FileName relative to InitialDir, ExtraFilter appended to the file filters). A
// file name without extension is edited as plain text in the Windows code page.

#include <QDialog>
#include <QString>

#include <functional>

class QAction;
class QComboBox;
class QFontComboBox;
class QLabel;
class QTextEdit;
class QToolButton;

namespace NotizLogic {
inline const char* const StandardFilter = "Rich Text Dateien (*.RTF)|*.RTF|Text Dateien (*.TXT)|*.TXT|Alle Dateien|*.*";
// The default extension of the save dialog: the last three characters of ExtraFilter.
QString DefaultExtension(const QString& extraFilter);
// "Zeile: %3d  Spalte: %3d" (both from 1).
QString StatusText(int line, int column);
// One DOS/Windows conversion: with State false the text is taken as OEM characters shown as
// Windows ones and becomes Windows text; with State true the other way round.
QString ConvertDosWin(const QString& text, bool state);
// A filter in the dialog form "Name|*.x|..." as Qt's "Name (*.x);;...".
QString QtFilter(const QString& filter);
bool IsPlainTextName(const QString& fileName);
}  // namespace NotizLogic

class TNotizForm : public QDialog {
  Q_OBJECT

 public:
  explicit TNotizForm(QWidget* parent = nullptr);

  QString FileName;
  QString InitialDir;
  QString ExtraFilter;

  QTextEdit* RichEdit1 = nullptr;
  QLabel* StatusLine = nullptr;
  QLabel* StatusModified = nullptr;
  QFontComboBox* FontName = nullptr;
  QComboBox* FontSize = nullptr;
  QToolButton *BoldButton = nullptr, *ItalicButton = nullptr, *UnderlineButton = nullptr;

  QString CurrentFileName() const { return FCurrent; }
  bool PlainText() const { return FPlain; }
  bool DosWinState() const { return FDosWin; }
  bool Modified() const;

  void FormShow();
  void FileNew();
  void FileOpen();
  bool FileSave();
  bool FileSaveAs();
  void FilePrint();
  void Win_DosClick();
  // Opens a file (a name without extension as plain text); false when it cannot be read.
  bool OpenFile(const QString& path);
  // Asks to save changes; false when the user cancelled.
  bool CheckFileSave();
  void UpdateStatus();

  // Dialogs, replaceable by tests: the name to save under (empty: cancelled) and to open.
  std::function<QString(const QString& filter, const QString& defaultExtension)> AskSaveName;
  std::function<QString(const QString& filter)> AskOpenName;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  bool SaveTo(const QString& path);
  void SetCaption();
  QString FCurrent = QStringLiteral("Unbekannt");
  bool FPlain = false;
  bool FDosWin = false;
};

extern TNotizForm* NotizForm;
