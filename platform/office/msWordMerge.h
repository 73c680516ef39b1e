#pragma once
// The mail-merge component: writes a data set as a merge data file and merges it into a
// word-processing document of the user (RTF, DOCX, ODT; old .doc/.dot through LibreOffice when
// it is installed), then opens or prints the result with the desktop's applications.
// There is no word processor to drive: CloseWord and PromptSave are kept for the callers and
// change nothing, QuitWord has nothing to quit.
//
// Guarantees:
// - Every refusal of Execute and RunMerge is an error box; Execute then returns false and the
//   caller's action simply ends.
// - The data file is written byte for byte as the merge readers expect: Windows-1252, no byte
//   order mark, every line (the last too) ended by CR LF, every value in double quotes; a
//   double quote inside a value is doubled, so that no value shifts the columns after it.
//   Memo and blob columns are left out.
// - With ODBCTextOff the registry value "Driver" of the text driver is empty while the merge
//   runs and has its old value again afterwards, also when the merge fails.
// - A document is never changed: a merge writes a new file into the documents folder and
//   replaces nothing there ("<Name> Serienbrief.<ext>", "<Name> Serienbrief 2.<ext>", ...;
//   from a template "<Vorlage> 1.<ext>", "<Vorlage> 2.<ext>", ...).

#include "MemDataSet.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

enum TzrsMergeOptions { zrsNoMerge, zrsPreview, zrsPrint, zrsNew };
enum tzrsDelimiters { zrsComma, zrsTab };

class TmsWordMerge {
 public:
  explicit TmsWordMerge(QWidget* owner = nullptr);
  virtual ~TmsWordMerge();
  TmsWordMerge(const TmsWordMerge&) = delete;
  TmsWordMerge& operator=(const TmsWordMerge&) = delete;

  TMemDataSource* DataSource = nullptr;
  QString WordMergeDocument;  // the main document or, for zrsNew, the template
  QString OutputFile;         // the merge data file; documents folder + "GerData.txt" at first
  TzrsMergeOptions MergeOption = zrsPreview;
  bool CloseWord = false;
  bool PromptSave = false;
  bool ODBCTextOff = true;
  tzrsDelimiters Delimiter = zrsComma;

  // Writes the data file and, with a document, merges. False after a refusal (shown).
  bool Execute();

  // One action of the owners' buttons: 0 connect an existing document, 1 merge and open the
  // copy, 2 merge and print, 3 a new document from a template, 4 the data file only. The
  // action's dialog first (cancelled: false, nothing else happens), then Execute.
  bool RunAction(int action);

  // The three file dialogs; true when a file was chosen (it becomes WordMergeDocument or
  // OutputFile).
  bool SelectDocument();
  bool SelectTemplate();
  bool SelectDataFile();

  // The documents folder (the home folder when the desktop has none) and the templates
  // folder of the user.
  static QString GetDocumentsPath();
  static QString GetTemplatesPath();

  void QuitWord() {}

  // The merge of Execute's last step. Virtual so that tests can watch the moment of the merge.
  virtual bool RunMerge(const QString& document, const QString& dataFile, TzrsMergeOptions option);

  // The data file's bytes; raises EMemDataSetError when the data set is closed.
  QByteArray DataFileBytes() const;
  // Writes DataFileBytes to OutputFile; raises EMemDataSetError or std::runtime_error.
  void WriteDataFile();

  // Replaces every C in Text by Replacement (removes it when Replacement is empty).
  static QString ReplaceAll(const QString& text, QChar c, const QString& replacement);

  // The file of the last merge (the merged copy or the new document); empty before.
  QString LastResult() const { return FLastResult; }

  // Test seams. A file dialog: what the user chose, empty when cancelled.
  struct TFileDialogRequest {
    bool Save = false;
    QString Title, Folder, FileName, Filter, DefaultSuffix;
  };
  using TFileDialog = std::function<QString(const TFileDialogRequest&)>;
  static void SetFileDialog(TFileDialog dialog);  // empty: the QFileDialog
  // The LibreOffice program; by default "soffice" when it is on PATH. An empty text: none.
  static void SetOfficeProgram(std::optional<QString> program);
  static QString OfficeProgram();

 private:
  QString ChooseFile(const TFileDialogRequest& request);
  bool Fail(const QString& text);
  bool PrintDocument(const QString& path);

  QWidget* FOwner;
  QString FLastResult;
};
