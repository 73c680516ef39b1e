#pragma once
// The entry controls of the bands: a one-line text (TZREdit), a formatted number (TZRNumEdit),
// a rich edit with editor keys (TREdit) and the text control of every text-bearing band
// (TZRRichEdit), which also measures its text for the pagination and loads and saves texts in
// the two text files through TDocumentTexts.
//
// Guarantees: a maximum length limits typing only; a value set by code stays whole. Saving both
// forms (SaveToTables) is one transaction; a failing save keeps the old text and reports the
// engine status. File names built from data (the DOS texts of a project) stay inside the
// company's text folder. Saving a plain file converts a copy of the text, never the shown text.
// Caveats: the controls open no data file; the tables handed in must be open.

#include <QColor>
#include <QLineEdit>
#include <QRect>
#include <QTextEdit>

#include "ZRBoundControls.h"

class QMenu;
class TVAccess;

// The colour of the active entry control.
inline const QColor kBandHighlight(255, 255, 185);

class TZREdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit TZREdit(QWidget* parent = nullptr);

  QString AsString() const { return GetAsString(); }
  QString GetAsString() const { return text(); }
  void SetAsString(const QString& value) { setText(value); }
  // 0: no limit. Only typing is limited.
  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int length) { FMaxLength = length < 0 ? 0 : length; }

 signals:
  void OnEnter();
  void OnExit();

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;

 private:
  int FMaxLength = 0;
};

class TZRNumEdit : public TZRNumericEdit {
  Q_OBJECT
 public:
  explicit TZRNumEdit(QWidget* parent = nullptr);
  TZRNumEdit(QWidget* parent, const QFont& font);

 signals:
  void OnEnter();
  void OnExit();

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;

 private:
  void SetUpBandLook();
};

class TREdit : public QTextEdit {
  Q_OBJECT
 public:
  explicit TREdit(QWidget* parent = nullptr);

  // The whole content as RTF, and loading it from RTF.
  QByteArray RTFText() const { return GetRTFText(); }
  QByteArray GetRTFText() const;
  void SetRTFText(const QByteArray& rtf);

  int IndentSpace() const { return FIndentSpace; }
  void SetIndentSpace(int n) {
    if (n >= 0) FIndentSpace = n;
  }
  bool BackSpaceUnIndent = false;
  bool AutoIndent = false;
  bool Overwrite() const { return overwriteMode(); }

  // Caret line (from 0, paragraphs) and column (from 0).
  int CaretLine() const;
  int CaretColumn() const;

 signals:
  void OnPosChange(int line, int column);
  void OnModeChange(bool isOverwrite);
  void OnScrollV();
  void OnScrollH();
  void OnWheelScroll(QObject* sender, int key, Qt::KeyboardModifiers shift);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  // The caret hidden while keys the control sends itself are handled.
  void ScrollLines(int lines);
  bool FKeyHandling = true;
  Qt::KeyboardModifiers FLastShift;

 private:
  int FIndentSpace = 0;
};

class TZRRichEdit : public TREdit {
  Q_OBJECT
 public:
  static constexpr int kMaxLength = 262144;

  explicit TZRRichEdit(QWidget* parent = nullptr);

  QString KommNr;
  QChar TextTyp = QChar(0);
  int Linesmax = 0;
  bool Leaveing = false;
  bool Short = false;
  bool ScrollMode = false;
  bool NoKey = false;
  bool ColorChangeOnEnterExit = false;
  bool TextChanged = false;

  int MaxLength() const { return FMaxLength; }
  void SetMaxLength(int length) { FMaxLength = length < 0 ? 0 : length; }
  // The line breaks before the caret; setting puts the caret at the start of that line.
  int LineIndex() const;
  void SetLineIndex(int line);

  // The height the content asked for at the control's width, frame included; the pagination's
  // text height.
  int RequestedHeight() const { return FResizeRequest.bottom() + 1; }
  QRect ResizeRequest() const { return FResizeRequest; }
  // Asks again now (after a change of width or content outside of events).
  void RequestResize();

  int GetTextHeight() const;
  void TrimText();
  void ScaleFontSizes(int zoom, int base, int offset);
  void SetLongTextTable(TVAccess* table) { FLongTextTable = table; }
  TVAccess* LongTextTable() const { return FLongTextTable; }
  void ResolveLongTexts();

  // Texts in the two files. For the master files the position number carries the account.
  bool LoadFromLineTable(TVAccess* table, QChar kind, const QString& projectNumber, const QString& posNr,
                         const QString& titleNr, const QString& lotNr);
  bool LoadFromRTFTable(TVAccess* table, QChar kind, const QString& projectNumber, const QString& posNr,
                        const QString& titleNr, const QString& lotNr);
  bool SaveToRTFTable(TVAccess* table, QChar kind, const QString& projectNumber, const QString& posNr,
                      const QString& titleNr, const QString& lotNr);
  bool SaveToLineTable(bool wrap, TVAccess* table, const QString& projectNumber, const QString& posNr,
                       const QString& titleNr, const QString& lotNr, QChar kind);
  bool MoveText(TVAccess* table, QChar kind, const QString& projectNumber, const QString& newPosNr,
                const QString& oldPosNr, const QString& titleNr, const QString& lotNr);
  // The text of a document element as the pagination measures it, the first load that finds
  // it: the formatted form under the element's record position (lot and title blank), then
  // under its numbers, then the lines form under its numbers as stored and trimmed. The
  // measured height is RequestedHeight() afterwards (0 when nothing was found).
  bool LoadElementText(TVAccess* rtfTable, TVAccess* lineTable, QChar kind, const QString& projectNumber,
                       int32_t recordPosition, const QString& posNr, const QString& titleNr, const QString& lotNr);
  // Both forms in one transaction (joining the caller's): the band's save.
  bool SaveToTables(TVAccess* rtfTable, TVAccess* lineTable, bool wrap, QChar kind, const QString& projectNumber,
                    const QString& posNr, const QString& titleNr, const QString& lotNr);
  // The engine status of the last failed load or save (0 after success) and its message.
  int LastStatus() const { return FLastStatus; }
  QString LastError() const { return FLastError; }

  // The plain lines as the line table receives them (wrapped at 72 with Wrap).
  QStringList OutputLines(bool wrap) const;

  // The context menu's commands.
  QMenu* CreateContextMenu(QWidget* parent);
  bool LoadFile(const QString& fileName);
  bool MergeFile(const QString& fileName);
  bool SaveFile(const QString& fileName);
  // The project's DOS text of the text kind ("A": .TX2, "V": .TX1) in the company's text folder;
  // empty when there is none.
  QString DosTextFile() const;
  // The last hint shown (status line text of a key).
  QString Hint() const { return FHint; }

 signals:
  void OnEnter();
  void OnExit();
  void OnPageResize(QObject* sender, int height);

 protected:
  void focusInEvent(QFocusEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;

 private:
  bool ShortTextKeyDown(QKeyEvent* e);   // true: swallowed
  bool ShortTextKeyPress(QKeyEvent* e);  // true: swallowed
  void SetHint(const QString& hint);
  void Beep();
  void ReadError();

  int FMaxLength = kMaxLength;
  QRect FResizeRequest;
  TVAccess* FLongTextTable = nullptr;
  int FLastStatus = 0;
  QString FLastError;
  QString FHint;
  QString FLastLot, FLastTitle, FLastPos;
};
