// Editing the register's documents: opening one in the desktop's application and waiting for
// it, saving and discarding the register entry, deleting an entry with its file, and the close
// query while an entry is edited.
#include "Dokumentenverwaltung.h"

#include "BTRVIParams.h"
#include "DocumentWaiting.h"
#include "LibraryEntry.h"
#include "Messages.h"
#include "PreviewPane.h"
#include "TDesktopApps.h"
#include "ZRFunctionsLib.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeDatabase>
#include <QPointer>
#include <QProcess>
#include <QThread>
#include <QStandardItemModel>
#include <QTreeView>

namespace archivon {

namespace {

// A program that ends without error this soon gave the file to an instance already running.
constexpr qint64 kHandOverMs = 2000;

// One remover for the whole process, shared by all windows and created at the first call. It is
// returned by reference so that SetFileRemover can replace it; until then it is empty.
TDokumentenverwaltung::TFileRemover& FileRemover() {
  static TDokumentenverwaltung::TFileRemover remover;
  return remover;
}

// A remover that has been set decides alone, and its result is passed on; without one the file is
// deleted directly. DeleteDocument keeps the entry when this returns false.
bool RemoveFile(const QString& file) {
  if (FileRemover()) return FileRemover()(file);
  return QFile::remove(file);
}

// Days are counted from 30 December 1899, the form in which datum and letzteAenderung are stored:
// 1 January 1900 gives 2, 1 January 2000 gives 36526.
int TodayDayCount() { return int(QDate(1899, 12, 30).daysTo(QDate::currentDate())); }

// Another workstation holds the entry (the engine's record or file in use).
bool HeldElsewhere(const btrv::TBTRVTable& table) {
  const int status = table.LastStatus();
  return status == 84 || status == 85;
}

const QString kHeldOnSave = QStringLiteral(
    "Der Eintrag wird gerade an einem anderen Arbeitsplatz bearbeitet und kann jetzt nicht gespeichert "
    "werden.\r\nIhre Eingaben bleiben erhalten. Bitte versuchen Sie es sp\u00e4ter noch einmal.");
const QString kHeldOnDelete = QStringLiteral(
    "Der Eintrag wird gerade an einem anderen Arbeitsplatz bearbeitet und kann jetzt nicht gel\u00f6scht "
    "werden.\r\nDatei und Eintrag bleiben erhalten.");

}  // namespace

// The types the register's own container mode opens at once; the others need Windows mode.
bool TDokumentenverwaltung::IsOleType(const QString& file) {
  // Only the part after the last dot is compared, in lower case: "Brief.DOCX" matches,
  // "Brief.docx.pdf" does not. The content of the file is not looked at.
  static const QStringList types = {QStringLiteral("doc"), QStringLiteral("xls"), QStringLiteral("rtf"),
                                    QStringLiteral("docx"), QStringLiteral("xlsx")};
  return types.contains(QFileInfo(file).suffix().toLower());
}

// Applies to every window at once; an empty remover brings back plain deletion.
void TDokumentenverwaltung::SetFileRemover(TFileRemover remover) { FileRemover() = std::move(remover); }

// Null except while RunInWindowsMode or SendDocumentMail is waiting. Both reset the pointer before
// they delete the form, so callers must not keep it beyond the wait.
QWidget* TDokumentenverwaltung::ActiveWaitForm() const { return FWaitForm; }

// Called after saving and after discarding, so that the next entry starts without changes carried
// over. A combo box that is not editable has no line edit, hence the check.
void TDokumentenverwaltung::ResetModified() {
  for (QLineEdit* e : FFields) e->setModified(false);
  for (QComboBox* c : {FCBKat, FAnrede})
    if (c->lineEdit()) c->lineEdit()->setModified(false);
  FCategoryChanged = false;
}

// The keys of FFields are the column names of the table, so a line edit added to the map is stored
// without further code here. The two combo boxes are not in the map and are written by name. The
// record must already be in edit or insert state, and nothing is stored until Post.
void TDokumentenverwaltung::WriteFieldsToRecord() {
  btrv::TBTRVTable& doc = FDMGlobal->DOC;
  for (auto it = FFields.begin(); it != FFields.end(); ++it) doc.FieldByName(it.key()).SetAsString(it.value()->text());
  doc.FieldByName(QStringLiteral("Kategorie")).SetAsString(FCBKat->currentText());
  doc.FieldByName(QStringLiteral("anrede")).SetAsString(FAnrede->currentText());
}

void TDokumentenverwaltung::OpenForEditing(const QModelIndex& index) {
  QStandardItem* item = FModel->itemFromIndex(index);
  // Only a child node with a bookmark stands for a document; group nodes are ignored. While an
  // entry is being edited no second one can be opened.
  if (!item || !index.parent().isValid() || !item->data(DocBookmarkRole).isValid() || FEditing) return;
  // The name comes from the input field, while the record is found through the node's bookmark
  // further down. Both mean the same document only as long as the fields show the node passed in.
  const QString textname = FFields.value(QStringLiteral("Textname"))->text();
  QString file = ZRFunctionsLib::DocumentFile(textname);
  // Nothing was found under the name, so a path is built from it; if that is no file either, the
  // message below can at least name it.
  if (file.isEmpty()) file = ZRFunctionsLib::DocumentPath(ZRFunctionsLib::AddDocExtension(textname));
  if (!QFileInfo(file).isFile()) {
    Messages::MessageDlg(QStringLiteral("Die Datei '") + file + QStringLiteral("' konnte nicht gefunden werden!"),
                         TMsgDlgType::mtError, mbOK);
    return;
  }
  bool run = false;
  // run starts the application, ask puts the question first. In container mode "a.xlsx" starts at
  // once; "a.pdf" first offers the switch to Windows mode and then asks as well. In Windows mode
  // the question comes for every type.
  bool ask = FWindowsMode;
  if (!FWindowsMode) {
    if (IsOleType(file)) {
      run = true;
    } else {
      if (Messages::MessageDlg(
              QStringLiteral("Im OLE-Container sind nur Excel- und Word-Dateien (doc, xls, rtf)\r\nerlaubt. Bitte "
                             "benutzen Sie den Windows-Modus, um\r\ndie Datei zu bearbeiten.\r\n\r\nSoll jetzt in den "
                             "Windows-Modus umgeschaltet werden?"),
              TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
        return;
      SetWindowsMode(true);  // as the button would
      ask = true;
    }
  }
  if (ask) {
    const int answer = Messages::MessageDlg(
        QStringLiteral("Soll das Dokument mit der in Windows registrierten\r\nStandardanwendung gestartet werden? Wenn "
                       "Sie nur\r\ndie Dokumenteninformationen \u00e4ndern m\u00f6chten,\r\ndann klicken Sie auf "
                       "\"nein\"."),
        TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel);
    // Cancel leaves entry and window untouched. No goes on with run false: the entry is opened for
    // editing, but no application starts.
    if (answer != mrYes && answer != mrNo) return;
    run = answer == mrYes;
  }
  if (run) {
    // The register is shared and may name any file: programs are never started from it.
    if (ZRFunctionsLib::IsProgramFile(file)) {
      // Returns before the entry goes into edit state. Whoever answers No above does not get here
      // and can still edit the information of such an entry.
      Messages::MessageDlg(ZRFunctionsLib::ProgramRefusalText(file), TMsgDlgType::mtError, mbOK);
      return;
    }
    // Returns when the external program has ended, could not be started, or the user stopped
    // waiting. The entry goes into edit state in each of these cases.
    RunInWindowsMode(file);
  }

  btrv::TBTRVTable& doc = FDMGlobal->DOC;
  try {
    // Positioned only now, because events were processed during the wait and the table need not
    // stand where it stood before.
    doc.GotoBookmark(item->data(DocBookmarkRole).toByteArray());
    doc.Edit();
    bool ok = false;
    const int created = doc.FieldByName(QStringLiteral("datum")).AsString().trimmed().toInt(&ok);
    // The creation date is set only when the stored one is empty, not a number or 0; an existing
    // value such as 36526 stays. The date of the last change is set every time.
    if (!ok || created == 0) doc.FieldByName(QStringLiteral("datum")).SetAsInteger(TodayDayCount());
    doc.FieldByName(QStringLiteral("letzteAenderung")).SetAsInteger(TodayDayCount());
  } catch (...) {
    try {
      // A failure of Cancel is swallowed. Once the inner handler ends, the first exception is the
      // current one again, and its text is the one reported.
      doc.Cancel();
    } catch (...) {
    }
    Messages::MessageDlg(libcommon::CurrentExceptionText(), TMsgDlgType::mtError, mbOK);
    return;
  }
  ShowDocumentDates();
  SetButtonMode(3);
  SetInfoFieldsEnabled(true);
  // The controls change only after the record is in edit state. The tree is locked so that the
  // selection cannot leave the record before SaveDocument or DiscardDocument unlocks it.
  FTree->setEnabled(false);
  FEditing = true;
}

// Shows a wait form, starts the default application with parameters after its own arguments, and
// keeps the window disabled until the program ends or the user cancels. The result says only
// whether the program started: it is true after a cancelled wait too.
bool TDokumentenverwaltung::RunInWindowsMode(const QString& file, const QStringList& parameters) {
  // Owned by the application, so that it stays usable while the window is disabled.
  auto* wait = new TWaitForm(nullptr);
  // The form must survive its closing, because it is queried and deleted by hand at the end.
  wait->setAttribute(Qt::WA_DeleteOnClose, false);
  wait->setWindowFlag(Qt::WindowStaysOnTopHint, false);
  wait->ShowCommonAvi(2);
  wait->setLabelText(QStringLiteral("Beenden Sie das externe Programm um fortzufahren."));
  wait->setWindowTitle(QStringLiteral("Externe Dokumentenbearbeitung (Windows Modus)"));
  wait->show();
  wait->ShowCancelButton();
  FWaitForm = wait;
  QApplication::processEvents();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  // Events keep running during the wait; the disabled window keeps the user from starting a second
  // action in it.
  setEnabled(false);

  // Has to run exactly once on each path, as override cursors are stacked. It runs before the
  // error messages, so that they appear with the normal cursor and an enabled window.
  auto finish = [&] {
    QApplication::restoreOverrideCursor();
    setEnabled(true);
  };
  bool started = false;
  // The type is taken from the file name alone, so the file need not be opened to choose the
  // application.
  const TDesktopApp app =
      TDesktopApps::DefaultApplication(QMimeDatabase().mimeTypeForFile(file, QMimeDatabase::MatchExtension).name());
  const QStringList command = app.Id.isEmpty() ? QStringList() : TDesktopApps::CommandLine(app.Exec, file);
  if (command.isEmpty()) {
    finish();
    Messages::MessageDlg(QStringLiteral("F\u00fcr die Datei ") + QFileInfo(file).fileName() +
                             QStringLiteral(" ist keine Anwendung eingerichtet."),
                         TMsgDlgType::mtError, mbOK);
  } else {
    // The process outlives a cancelled wait: the user's program is never ended from here.
    auto* process = new QProcess(qApp);
    // The process object deletes itself when the program ends, even long after this method has
    // returned.
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->setProgram(command.first());
    process->setArguments(command.mid(1) + parameters);
    QElapsedTimer clock;
    clock.start();
    process->start();
    if (!process->waitForStarted(5000)) {
      const QString error = process->errorString();
      // A program that failed to start never emits finished, so the object is released by hand.
      // The error text is copied before that.
      process->deleteLater();
      finish();
      Messages::MessageDlg(error, TMsgDlgType::mtError, mbOK);
    } else {
      started = true;
      // Becomes null when the process object deletes itself during event processing; a plain
      // pointer would then dangle.
      QPointer<QProcess> watched(process);
      while (!wait->Cancelled()) {
        // waitForFinished pauses up to 50 ms per round, so the loop neither spins nor keeps the
        // Cancel button waiting long.
        if (!watched || watched->state() == QProcess::NotRunning || watched->waitForFinished(50)) {
          // Exit code 0 after 300 ms counts as handed over, and the wait goes on until the user
          // ends it. Exit code 0 after ten minutes, or code 1 after 300 ms, ends the wait at once.
          // If the object is already gone, the wait ends too.
          const bool handedOver = watched && watched->exitStatus() == QProcess::NormalExit &&
                                  watched->exitCode() == 0 && clock.elapsed() < kHandOverMs;
          if (!handedOver) break;
          // No process left to wait on: the user ends the wait.
          watched = nullptr;
          while (!wait->Cancelled()) {
            QApplication::processEvents(QEventLoop::AllEvents, 50);
            QThread::msleep(20);
          }
          break;
        }
        QApplication::processEvents();
      }
      finish();
    }
  }
  activateWindow();
  raise();
  // Read while the form still exists; the message follows only after it is gone.
  const bool cancelled = wait->Cancelled();
  FWaitForm = nullptr;
  wait->close();
  delete wait;
  if (cancelled)
    Messages::MessageDlg(
        QStringLiteral("Die externe Dokumentenverwaltung wurde\r\ndurch den Benutzer abgebrochen."),
        TMsgDlgType::mtInformation, mbOK);
  return started;
}

// Checks the two required fields, writes the record, and only after a successful Post gives up the
// backup and leaves edit mode. An early return changes nothing in the editing state.
void TDokumentenverwaltung::SaveDocument() {
  QLineEdit* key = FFields.value(QStringLiteral("key"));
  // A line edit signals the end of editing when it loses the focus, so anything attached to that
  // signal runs before the key is checked.
  if (key->hasFocus()) FFields.value(QStringLiteral("betr1"))->setFocus();
  if (key->text().trimmed().isEmpty()) {
    Messages::MessageDlg(QStringLiteral("Feld \"Key\" muss gef\u00fcllt werden."), TMsgDlgType::mtError, mbOK);
    key->setFocus();
    return;
  }
  if (FFields.value(QStringLiteral("Textname"))->text().trimmed().isEmpty()) {
    Messages::MessageDlg(QStringLiteral("Dokumentenname darf nicht leer sein!"), TMsgDlgType::mtInformation, mbOK);
    return;
  }
  btrv::TBTRVTable& doc = FDMGlobal->DOC;
  try {
    WriteFieldsToRecord();
    // If this fails, FReplacedBackup and FReplacedFile are still set, so a later DiscardDocument
    // can bring the old file back.
    doc.Post();
  } catch (...) {
    // The entry stays in edit state: the user may try again or discard.
    Messages::MessageDlg(HeldElsewhere(doc) ? kHeldOnSave : libcommon::CurrentExceptionText(), TMsgDlgType::mtError,
                         mbOK);
    return;
  }
  // The file a new document replaced is gone for good now.
  if (!FReplacedBackup.isEmpty()) QFile::remove(FReplacedBackup);
  FReplacedBackup.clear();
  FReplacedFile.clear();
  ResetModified();
  QApplication::processEvents();
  FTree->setEnabled(true);
  SetInfoFieldsEnabled(false);
  // Cleared before the tree is rebuilt: OpenForEditing and DeleteDocument refuse to work while
  // FEditing is set.
  FNewDocument = FEditing = FFileWasNew = false;
  SelectViewIndex();
  BuildDocumentTree();
  SetButtonMode(0);
}

// Undoes an edit in three steps: first the files, then the record, then the display. The files
// come first because FCurrentFile and the backup names are cleared right afterwards.
void TDokumentenverwaltung::DiscardDocument() {
  StopAcceptingDrops();
  SetInfoFieldsEnabled(false);
  // Only a file created together with this new entry is removed. With FFileWasNew false the file
  // existed before and stays on disk.
  if (FNewDocument && FFileWasNew) {
    const QString file = FCurrentFile.isEmpty() ? CurrentFile() : FCurrentFile;
    if (!file.isEmpty() && QFileInfo(file).isFile()) RemoveFile(file);
  }
  // A file that a new letter replaced comes back as it was.
  if (!FReplacedBackup.isEmpty() && QFileInfo(FReplacedBackup).isFile()) {
    // QFile::rename does not overwrite an existing file, so the new one has to go first.
    QFile::remove(FReplacedFile);
    QFile::rename(FReplacedBackup, FReplacedFile);
  }
  FReplacedBackup.clear();
  FReplacedFile.clear();
  FCurrentFile.clear();
  FEditing = false;
  SetButtonMode(0);
  btrv::TBTRVTable& doc = FDMGlobal->DOC;
  // Read before Cancel, which ends the insert state; afterwards a new entry could not be told from
  // an existing one.
  const bool appended = doc.State() == btrv::dsInsert;
  try {
    doc.Cancel();
  } catch (...) {
    Messages::MessageDlg(libcommon::CurrentExceptionText(), TMsgDlgType::mtError, mbOK);
  }
  ResetModified();
  FNewDocument = FFileWasNew = false;
  FTree->setEnabled(true);
  // The fields show the stored entry again, not the dropped typing.
  if (appended) {
    // A cancelled new entry has no stored record to return to, so the fields are emptied and the
    // last node forgotten. For an existing entry the stored values are shown again.
    ClearInfo();
    FLastNode = QPersistentModelIndex();
  } else if (FLastNode.isValid()) {
    ShowRecord();
    ShowDocumentDates();
  }
  NodeClicked(FTree->currentIndex());
}

// Works in the order lock, question, file, entry. Where the lock, the user or the file system says
// no, the entry stays in the register.
void TDokumentenverwaltung::DeleteDocument() {
  QStandardItem* item = FModel->itemFromIndex(FTree->currentIndex());
  if (!item || !item->data(DocBookmarkRole).isValid() || FEditing) return;
  btrv::TBTRVTable& doc = FDMGlobal->DOC;
  QDir::setCurrent(BTRVI::RootPath);
  // The single lock is meant for one read only. The old flags are put back after success, after a
  // refused lock and in the outer handler, or later reads would lock records as well.
  const btrv::TLockFlags flags = doc.LockFlags();
  bool locked = false;
  try {
    // The entry is locked before its file goes, so that an entry another workstation holds
    // keeps its file.
    doc.SetLockFlags(btrv::TLockFlags{btrv::tfSingleLock});
    try {
      doc.GotoBookmark(item->data(DocBookmarkRole).toByteArray());
    } catch (...) {
      doc.SetLockFlags(flags);
      // Any error other than a held record or file goes on to the outer handler, which shows its
      // text.
      if (!HeldElsewhere(doc)) throw;
      Messages::MessageDlg(kHeldOnDelete, TMsgDlgType::mtError, mbOK);
      QDir::setCurrent(BTRVI::RootPath);
      return;
    }
    doc.SetLockFlags(flags);
    locked = true;
    const QString textname = doc.FieldByName(QStringLiteral("Textname")).AsString().trimmed();
    const QString file = ZRFunctionsLib::DocumentFile(textname);
    // The question concerns the file. If there is none on disk, the entry is deleted without
    // asking.
    if (!file.isEmpty() && QFileInfo(file).isFile()) {
      if (Messages::MessageDlg(QStringLiteral("Wollen Sie die Datei wirklich l\u00f6schen?\r\n") + file,
                               TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes) {
        // The lock outlives the read that took it, so each early exit from here on has to release
        // it.
        doc.UnlockRecords(true);
        return;
      }
      // The file goes before the entry: if it cannot be removed, the entry stays and still leads
      // to it.
      if (!RemoveFile(file)) {
        doc.UnlockRecords(true);
        Messages::MessageDlg(QStringLiteral("Datei konnte nicht gel\u00f6scht werden!"), TMsgDlgType::mtError, mbOK);
        return;
      }
    }
    doc.Delete();
  } catch (...) {
    doc.SetLockFlags(flags);
    // Read before UnlockRecords, because another table operation could replace the last status.
    const bool held = HeldElsewhere(doc);
    // Set only after the locked read succeeded, so nothing is unlocked that was never locked. A
    // failure to unlock must not hide the first error.
    if (locked) {
      try {
        doc.UnlockRecords(true);
      } catch (...) {
      }
    }
    Messages::MessageDlg(held ? kHeldOnDelete : libcommon::CurrentExceptionText(), TMsgDlgType::mtError, mbOK);
  }
  QDir::setCurrent(BTRVI::RootPath);
  BuildDocumentTree();
}

}  // namespace archivon
