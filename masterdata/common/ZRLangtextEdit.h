#pragma once
// The long-text editor of a master record: a rich-text editor with its tool buttons, font
// boxes and caret position, loading and saving the owner's text in both forms through
// TLongTextStore (the formatted chunks and the plain lines), deleting it, and resolving
// DATANORM mixed texts. The host binds the record-access controls of the three text files;
// the editor opens no file itself.

#include <QStringList>
#include <QWidget>

#include <QTextCharFormat>

#include <functional>
#include <memory>

class QComboBox;
class QFrame;
class QLabel;
class QSpinBox;
class QTextEdit;
class QToolButton;
class TLongTextStore;
class TVAccess;

class TLTX_Edit : public QWidget {
  Q_OBJECT

 public:
  explicit TLTX_Edit(QWidget* parent = nullptr);
  ~TLTX_Edit() override;

  // Sub-controls.
  QFrame* LeftPanel = nullptr;
  QFrame* BottonPanel = nullptr;
  QTextEdit* Langtext = nullptr;
  QToolButton *UnDoButton = nullptr, *CutButton = nullptr, *CopyButton = nullptr, *PasteButton = nullptr,
              *BoldButton = nullptr, *ItalicButton = nullptr, *UnderlineButton = nullptr, *SpeichernButton = nullptr,
              *AufloesenButton = nullptr;
  QComboBox* FontName = nullptr;
  QSpinBox* FontSize = nullptr;
  QLabel *CoZeile = nullptr, *CoSpalte = nullptr;

  bool AutoSpeichern = true;
  TVAccess* LTXNeuAccess() const { return FNeu; }
  TVAccess* LTXAltAccess() const { return FAlt; }
  TVAccess* DTXAccess() const { return FDtx; }
  void SetLTXNeuAccess(TVAccess* a);
  void SetLTXAltAccess(TVAccess* a);
  void SetDTXAccess(TVAccess* a);

  // The text's lines (paragraphs).
  QStringList Value() const;
  void SetValue(const QStringList& lines);

  // True when a text of the owner was found. Given controls replace the bound ones, and the
  // save button then stays hidden while editing.
  bool LoadText(TVAccess* alt, TVAccess* neu, const QString& key, QChar kind);
  // Writes the text into both files; 0 or the failing status (reported in a message).
  int SaveText(TVAccess* alt, TVAccess* neu, const QString& key, QChar kind);
  bool DeleteText(TVAccess* access, const QString& key, QChar kind);
  bool LoadLineText(QChar kind, const QString& key);
  static void ClearLineFields(TVAccess* access);
  void BeginEdit();
  void EndEdit();
  void ShowTools(bool on);
  void ResolveDatanormText();
  bool Editing() const { return FEditing; }
  bool Typed() const { return FTyped; }
  QString Key() const { return FKey; }

  // "Holen Textdatei" and "Speichern Textdatei" with a file name (the dialogs hand theirs).
  bool LoadFile(const QString& fileName);
  bool SaveFile(const QString& fileName);

 signals:
  void OnChange();

 protected:
  void contextMenuEvent(QContextMenuEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  TLongTextStore& Store(TVAccess* alt, TVAccess* neu);
  void SyncTools();
  void ApplyFormat(const std::function<void(QTextCharFormat&)>& change);

  TVAccess* FAlt = nullptr;
  TVAccess* FNeu = nullptr;
  TVAccess* FDtx = nullptr;
  std::unique_ptr<TLongTextStore> FStore;
  QString FKey;
  QChar FKind = QLatin1Char('M');
  bool FTyped = false;
  bool FEditing = false;
  bool FNoSaveButton = false;
  bool FSyncing = false;
  bool FFontsFilled = false;
};
