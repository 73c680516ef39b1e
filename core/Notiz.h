#pragma once
// The notes window: a rich-text and plain-text editor that other windows open modally on one
// notes file (FileName relative to InitialDir, ExtraFilter appended to the file filters). A
// file name without extension is edited as plain text in the Windows code page.

#include <QDialog>
#include <QWidget>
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

// The ruler: marker positions are the markers' middles in ruler pixels; the indents are points
// (first-line indent from the margin, left indent from the first-line indent, right indent).
inline constexpr double PointsPerPixel = 0.75;
struct TRulerIndents {
  double First = 0, Left = 0, Right = 0;
};
struct TRulerMarkers {
  int First = 0, Left = 0, Right = 0;
};
TRulerIndents IndentsFromMarkers(const TRulerMarkers& markers, int rulerWidth);
TRulerMarkers MarkersFromIndents(const TRulerIndents& indents, int rulerWidth);
}  // namespace NotizLogic

// The ruler above the notes editor: three markers that follow the mouse and a line of 100
// tab-and-bar marks. OnIndentsChanged reports the indents when a marker is released.
class TNotizRuler : public QWidget {
  Q_OBJECT

 public:
  enum TMarker { rmNone = -1, rmFirst = 0, rmLeft = 1, rmRight = 2 };
  explicit TNotizRuler(QWidget* parent = nullptr);
  NotizLogic::TRulerMarkers Markers() const { return FMarkers; }
  // Places the markers from a paragraph's indents.
  void SetIndents(const NotizLogic::TRulerIndents& indents);
  std::function<void(const NotizLogic::TRulerIndents&)> OnIndentsChanged;
  TMarker MarkerAt(const QPoint& at) const;
  int TabWidth = 80;  // pixels between the tab-and-bar marks

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  NotizLogic::TRulerIndents FIndents;
  NotizLogic::TRulerMarkers FMarkers;
  TMarker FDragging = rmNone;
};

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
  TNotizRuler* Ruler = nullptr;
  QAction *EditUndoAction = nullptr, *EditCutAction = nullptr, *EditCopyAction = nullptr, *EditPasteAction = nullptr;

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
  // Undo and paste availability (paste follows the clipboard while the window lives).
  void UpdateEditCommands();
  // The paragraph indents of the caret's paragraph, and setting them from the ruler.
  NotizLogic::TRulerIndents ParagraphIndents() const;
  void SetParagraphIndents(const NotizLogic::TRulerIndents& indents);
  // Help: the help program's start page (the notes window has no context of its own).
  void HelpContents();
  void HelpSearch();
  void HelpHowToUse();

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
