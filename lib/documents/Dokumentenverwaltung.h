#pragma once
// The document-management window of the document library: a modal dialog that owns the
// library's two data modules for its lifetime, holds the caller's account, form names and
// preset, and closes the five data files of the session when it closes after a modal call.
// Its content (the register, the tree, the commands) is built on this frame.

#include "DMGlobal.h"
#include "DocumentTree.h"

#include <QChar>
#include <QDateTime>
#include <QDialog>
#include <QMap>
#include <QPersistentModelIndex>
#include <QString>

#include <functional>
#include <memory>

#include "TMapiMail.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QSplitter;
class QStackedWidget;
class QStandardItemModel;
class QTabWidget;
class QToolBar;
class QToolButton;
class QTreeView;
class QWidget;
class TExplorerDrop;

namespace archivon {

class TPreviewPane;

class TDokumentenverwaltung : public QDialog {
  Q_OBJECT
  // What the call handed over, for the window's content (and for tests).
  Q_PROPERTY(QChar AccountKind READ AccountKind)
  Q_PROPERTY(QString AccountKey READ AccountKey)
  Q_PROPERTY(QString KopfForm READ KopfForm)
  Q_PROPERTY(QString FussForm READ FussForm)
  Q_PROPERTY(QString Preset READ Preset)
  Q_PROPERTY(bool ModalCall READ ModalCall)
  // The file names of the five session files that are open (empty: closed).
  Q_PROPERTY(QStringList OpenFiles READ OpenFiles)

 public:
  // Creates the data modules (TDM_Global, then TDataModule1), owned by the window.
  explicit TDokumentenverwaltung(QWidget* parent = nullptr);
  ~TDokumentenverwaltung() override;

  libcommon::TDM_Global& DM_Global() { return *FDMGlobal; }

  // Company and tenant of the caller: the database directory file, Word version, company
  // parameters and paths, then the data files 39, 17, 3, 4, 5. An error while a file opens
  // is shown ("Fehler beim Aufruf der Dokumentenverwaltung!") and leaves the files after it
  // closed; an error before (a refused or missing database directory file) reaches the caller.
  void InitDocumentSession(const QString& firma, const QString& mandant);
  // Header and footer form names, each cut to 64 characters.
  void SetDefaultForms(const QString& kopfForm, const QString& fussForm);
  // Account kind 'D', 'K' or 'P' and account key; always true.
  bool SetAccountFilter(QChar kind, const QString& key);
  void SetPreset(const QString& preset) { FPreset = preset; }
  void SetModalCall(bool on) { FModalCall = on; }

  QChar AccountKind() const { return FAccountKind; }
  QString AccountKey() const { return FAccountKey; }
  QString KopfForm() const { return FKopfForm; }
  QString FussForm() const { return FFussForm; }
  QString Preset() const { return FPreset; }
  bool ModalCall() const { return FModalCall; }
  QStringList OpenFiles() const;

  void done(int result) override;

  // The tree (Part of the window's content; headless rules in TDocTreeBuilder).
  void BuildDocumentTree();
  void ExpandTree();
  void CollapseTree();
  void SelectViewIndex();
  // 0 browse, 2 new document, 3 editing.
  void SetButtonMode(int mode);
  void SetInfoFieldsEnabled(bool on);
  void ShowFileInfo(const QString& name = QString());
  void ShowDocumentDates();
  void ArrangeLayout();
  void SetWindowsMode(bool on);
  // Before another node is previewed: a changed record is saved on "Ja", its changes dropped on
  // "Nein"; a used category or salutation list rebuilds the tree. True when it rebuilt.
  bool CheckPendingChanges();
  // The project picker for the project field; a chosen project's key goes into it.
  void ChooseProject();

  // Editing (the tree's double-click): the document opens in the desktop's application, the
  // register entry goes into edit state; saving posts it, discarding drops it.
  void OpenForEditing(const QModelIndex& index);
  // Starts the file's default application and waits, behind the wait window, until it ends or
  // "&Abbruch" is pressed. False when nothing could be started.
  bool RunInWindowsMode(const QString& file, const QStringList& parameters = {});
  void SaveDocument();
  void DiscardDocument();
  void DeleteDocument();
  bool Editing() const { return FEditing; }
  // Removes a document's file; tests put one in place that fails. Empty restores the default.
  using TFileRemover = std::function<bool(const QString& file)>;
  static void SetFileRemover(TFileRemover remover);
  // The types the register opens at once outside Windows mode (its own container's types).
  static bool IsOleType(const QString& file);

  // New documents: a new register entry ("Neues Dokument"), its file named by typing, the file
  // dialog or a drop, filled from the account or the project, then "Programm starten".
  void NewDocument();
  void ChooseNewFile();
  void StartAcceptingDrops();
  void StopAcceptingDrops();
  // The files of a drop on the window while it accepts them (first existing file counts).
  void FilesDropped(const QStringList& files);
  TExplorerDrop* DropTarget() const { return FDrop; }
  // The address of the account of Kind ('D', 'K', 'P') into the entry; KeyOnly: its key only.
  void FillFromAccount(QChar kind, const QString& account, bool keyOnly);
  void AssignProjectAddress(const QString& project);
  void StartProgram();
  // A project taken into the project field: its address, asked for a window of an account.
  void ProjectTaken(const QString& project);
  QString FindProgramId(const QString& file = QString()) const;
  bool CreateFromTypeTemplate(const QString& file);
  // The kind of an account by its number range ('K' from 70000, 'D' from 10000, 'P' below);
  // an empty account: blank; a negative number: Current.
  static QChar KindOfAccountNumber(const QString& account, QChar current);
  // The file dialog's type entries ("description (masks)|masks"), sorted, without the
  // ".docx" and ".xlsx" entries; Preselected: the ".doc" entry, "Alle Dateien" counting as 1.
  static QStringList NewFileFilters(const QStringList& fileTypes, int* preselected);
  static QString SetDefaultExtFromFilter(const QStringList& filters, int index);
  // A value for a filter's quotes: the table layer reads a doubled quote as one, so no
  // account text can end the constant and change the filter.
  static QString FilterValue(const QString& value);

  // Mailing: the selected document or the collector, through the mail layer.
  bool LoadMailLibrary();
  void UnloadMailLibrary();
  QString FindMailAddress(const QString& account);
  // Files: one file, or the collector's entries joined by line breaks.
  void SendDocumentMail(const QString& files, const QString& recipient);
  void MailDocument();
  void AddToCollector();
  void ShowCollector();
  void ClearCollector();
  void SendCollector();
  const QStringList& Collector() const { return FCollector; }
  // The message file of the last mailing filed in the outbox, else empty.
  QString LastMailFile() const { return FLastMailFile; }

  // The wait window while RunInWindowsMode waits, else null.
  QWidget* ActiveWaitForm() const;
  // The file-type table of the permitted document types, built when the window is shown.
  const QStringList& FileTypes() const { return FFileTypes; }
  void SetNewRecord(bool on) { FNewRecord = on; }
  void SetNewDocument(bool on) { FNewDocument = on; }
  bool WindowsMode() const { return FWindowsMode; }
  int LastRecordCount() const { return FLastCount; }
  QStandardItemModel* TreeModel() const { return FModel; }
  QTreeView* Tree() const { return FTree; }
  TPreviewPane* Preview() const { return FPreview; }
  // The status bar's first and second field.
  QString StatusState() const;
  QString StatusDetails() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 signals:
  // A project was taken over into the project field (its address is the new document's).
  void ProjectChosen(const QString& key);

 private:
  void CloseSessionFiles();
  void BuildWindow();
  void NodeClicked(const QModelIndex& index);
  void ShowRecord();
  void ClearInfo();
  QString CurrentFile() const;
  void StoreSettings();
  void ResetModified();
  void WriteFieldsToRecord();

  std::unique_ptr<libcommon::TDM_Global> FDMGlobal;
  std::unique_ptr<libcommon::TDataModule1> FDataModule1;
  QChar FAccountKind = QChar(0);
  QString FAccountKey;  // at most 255
  QString FKopfForm, FFussForm;  // at most 64 each
  QString FPreset;
  bool FModalCall = false;

  bool FNewRecord = false, FCategoryChanged = false, FNewDocument = false, FFileWasNew = false;
  QStringList FFileTypes;
  bool FFirstActivation = true, FClosing = false, FEditing = false, FWindowsMode = false, FBuilding = false;
  int FMode = 0, FLastCount = 0;
  QDateTime FBuildStart, FBuildEnd;
  QStandardItemModel* FModel = nullptr;
  QTreeView* FTree = nullptr;
  QWidget *FWaitPanel = nullptr, *FLeftPane = nullptr, *FPage1Panel = nullptr, *FPage2Panel = nullptr;
  QLabel *FPage1Empty = nullptr, *FPage2Empty = nullptr, *FFileType = nullptr, *FFileIcon = nullptr, *FSendInfo = nullptr;
  QLabel *FErstellt = nullptr, *FGeaendert = nullptr, *FOleCaption = nullptr;
  QProgressBar* FProgress = nullptr;
  QSplitter *FMainSplit = nullptr, *FLeftSplit = nullptr;
  QTabWidget* FPages = nullptr;
  QComboBox *FViewCombo = nullptr, *FSizeMode = nullptr, *FCBKat = nullptr, *FAnrede = nullptr;
  QToolButton* FAccountButton = nullptr;
  QAction *FAccountAction = nullptr, *FHorizontal = nullptr, *FVertical = nullptr, *FWindowsModeAction = nullptr,
          *FHideDocs = nullptr;
  QAction *FNew = nullptr, *FSave = nullptr, *FNoSave = nullptr, *FWord = nullptr, *FDelete = nullptr,
          *FEmail = nullptr, *FQuit = nullptr;
  QAction *FSaveAs = nullptr, *FPageSetup = nullptr, *FPrint = nullptr;
  QList<QPushButton*> FFileButtons;
  QMap<QString, QLineEdit*> FFields;  // the bound edits by field name
  QLabel* FStatus[3] = {nullptr, nullptr, nullptr};
  TPreviewPane* FPreview = nullptr;
  QStackedWidget* FRightStack = nullptr;
  QPersistentModelIndex FLastNode;  // the node previewed last
  QWidget* FWaitForm = nullptr;
  QString FCurrentFile;
  TExplorerDrop* FDrop = nullptr;
  QString FLastDropped;
  // The file a "Programm starten" on an existing file replaced, kept until save or discard.
  QString FReplacedBackup, FReplacedFile;
  QStringList FCollector;
  bool FMailLoaded = false;
  TMailSettings FMailSettings;
  QString FLastMailFile;
  std::unique_ptr<QMenu> FCollectorMenu;
  QAction *FCollectAdd = nullptr, *FCollectShow = nullptr, *FCollectClear = nullptr, *FCollectSend = nullptr;
};

}  // namespace archivon
