// New documents: a new register entry, its file named by typing, through the file dialog or by
// a drop on the window, its address taken from the account or the project, and "Programm
// starten", which writes a new letter (or takes the desktop's template of the type) and opens
// the file in its application.
#include "Dokumentenverwaltung.h"

#include "BTRVIParams.h"
#include "DateTimeUtil.h"
#include "ExplorerDrop.h"
#include "LibraryEntry.h"
#include "Messages.h"
#include "WordFilling.h"
#include "ZRFunctionsLib.h"

#include <QApplication>
#include <QComboBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTreeView>

#include <algorithm>

namespace archivon {

namespace {

const QString kTooLong = QStringLiteral("Der Dateiname ist zu lang. Es sind 64 Zeichen zul\u00e4ssig!");
// The limit holds for the name as stored, after StripDocumentDir has shortened it. The figure also
// stands in the text of kTooLong, so the two must change together.
constexpr int kMaxName = 64;
// This limit is for the full path of a dropped file. It is tested before the path is shortened and
// held against kMaxName.
constexpr int kMaxDropName = 253;

// Counts days from 30.12.1899, so 01.01.1900 is day 2 and 01.01.2000 is day 36526. The date fields
// of the entry are filled with this number.
int NewEntryDay() { return int(QDate(1899, 12, 30).daysTo(QDate::currentDate())); }

// The tables belong to the data module; the pointer is only lent. A null result also serves
// callers as the test that a kind has no address table, as with the blank kind.
btrv::TBTRVTable* AddressTable(libcommon::TDM_Global& dm, QChar kind) {
  if (kind == QLatin1Char('D')) return &dm.DEB;
  if (kind == QLatin1Char('K')) return &dm.KRE;
  if (kind == QLatin1Char('P')) return &dm.PER;
  return nullptr;
}

// The Qt form of a filter entry "description (masks)|masks": patterns apart by blanks.
QString QtFilter(const QString& entry) {
  // The description may hold brackets of its own, so the cut is made at the last " (". "Text
  // (*.doc;*.rtf)|*.doc;*.rtf" becomes "Text (*.doc *.rtf)".
  const QString shown = entry.section(QLatin1Char('|'), 0, 0);
  const QString masks = entry.section(QLatin1Char('|'), 1);
  const qsizetype open = shown.lastIndexOf(QLatin1String(" ("));
  return (open < 0 ? shown : shown.left(open)) + QStringLiteral(" (") + QString(masks).replace(QLatin1Char(';'), QLatin1Char(' ')) +
         QLatin1Char(')');
}

}  // namespace

// The number range decides the kind: 0 to 9999 gives P, 10000 to 69999 gives D, from 70000 on K.
// So 70012 is K and "abc" is P. A blank account gives a blank kind, and a negative number keeps
// the current one.
QChar TDokumentenverwaltung::KindOfAccountNumber(const QString& account, QChar current) {
  const QString text = account.trimmed();
  if (text.isEmpty()) return QLatin1Char(' ');
  bool ok = false;
  const qlonglong number = text.toLongLong(&ok);
  const qlonglong value = ok ? number : 0;  // a text that is no number counts as 0
  if (value < 0) return current;
  if (value >= 70000) return QLatin1Char('K');
  if (value >= 10000) return QLatin1Char('D');
  return QLatin1Char('P');
}

// Builds the dialog's entries from the registered file types. Neighbouring types with the same
// description share one entry: .doc and .rtf, both "Text", give "Text (*.doc;*.rtf)|*.doc;*.rtf".
// The preselected position is counted from 1 with "Alle Dateien" in first place, so the first
// entry returned has number 2.
QStringList TDokumentenverwaltung::NewFileFilters(const QStringList& fileTypes, int* preselected) {
  // Each extension stands between bars and is looked up with its bars, so ".doc" cannot match
  // inside ".docx". The list is in lower case, which is why the extension is lowered before the
  // search.
  static const QString permitted = QStringLiteral(
      "|.arj|.bmp|.doc|.docx|.dwg|.dxf|.gif|.htm|.html|.jpg|.pcx|.pdf|.ppt|.rar|.rtf|.tga|.tif|.txt|.xls|.xlsx|.zip|"
      ".odt|.odm|.html|.ods|.odg|.odp|.odf|.odb|.sxw|.sxg|.sxc|.sxi|.sxd|.sxm|");
  QStringList entries;
  QString description, masks;
  // Closes the group collected so far under the old description. It must therefore run before
  // description takes the new value, and once more after the loop for the last group.
  const auto flush = [&] {
    if (!masks.isEmpty()) entries << description + QStringLiteral(" (") + masks + QStringLiteral(")|") + masks;
    masks.clear();
  };
  for (const QString& entry : fileTypes) {
    const QString ext = ZRFunctionsLib::FileTypeField(entry, ZRFunctionsLib::ftExtension).toLower();
    const QString desc = ZRFunctionsLib::FileTypeField(entry, ZRFunctionsLib::ftDescription);
    if (!permitted.contains(QLatin1Char('|') + ext + QLatin1Char('|')) || desc.trimmed().isEmpty()) continue;
    if (desc != description) flush();
    description = desc;
    masks += (masks.isEmpty() ? QString() : QStringLiteral(";")) + QLatin1Char('*') + ext;
  }
  flush();
  std::sort(entries.begin(), entries.end());
  QStringList shown;
  // 1 stands for "Alle Dateien" and doubles as the mark that no entry with "*.doc" has been found
  // yet; the first hit ends the search.
  int chosen = 1;
  for (const QString& e : entries) {
    // The test looks at the whole entry, so other masks grouped with *.docx or *.xlsx go with it.
    // Skipped entries are not counted in the preselected position.
    if (e.contains(QLatin1String("*.docx")) || e.contains(QLatin1String("*.xlsx"))) continue;
    shown << e;
    if (chosen == 1) {
      // "*.doc" as a whole mask, not the front of "*.docx" or "*.dot".
      const QStringList list = e.section(QLatin1Char('|'), 1).split(QLatin1Char(';'));
      if (list.contains(QLatin1String("*.doc"))) chosen = int(shown.size()) + 1;
    }
  }
  if (preselected) *preselected = chosen;
  return shown;
}

// With index 3 the second entry is used, and "*.doc;*.rtf" yields "*.doc". "Alle Dateien" and an
// index past the end yield an empty string, which means no default extension.
QString TDokumentenverwaltung::SetDefaultExtFromFilter(const QStringList& filters, int index) {
  // Index counts "Alle Dateien" as 1; the default extension is the entry's first mask.
  if (index < 2 || index - 2 >= filters.size()) return QString();
  const QString masks = filters.at(index - 2).section(QLatin1Char('|'), 1);
  return masks.section(QLatin1Char(';'), 0, 0);
}

// Appends the entry, shows it, and only then fills in the account's address and asks for a file.
// While an entry is being edited the call does nothing, so a second record is never appended on
// top of a pending one.
void TDokumentenverwaltung::NewDocument() {
  if (FEditing) return;
  FStatus[0]->setText(QStringLiteral("Neues Dokument anlegen"));
  FStatus[1]->clear();
  btrv::TBTRVTable& doc = FDMGlobal->DOC;
  try {
    doc.Append();
    doc.FieldByName(QStringLiteral("Textname")).SetAsString(QString());
    doc.FieldByName(QStringLiteral("datum")).SetAsInteger(NewEntryDay());
    doc.FieldByName(QStringLiteral("letzteAenderung")).SetAsInteger(NewEntryDay());
    doc.FieldByName(QStringLiteral("kopfzeile")).SetAsString(FKopfForm);
    doc.FieldByName(QStringLiteral("fusszeile")).SetAsString(FFussForm);
  } catch (...) {
    // The half-made entry is dropped. An error from Cancel is swallowed here, and once this inner
    // handler has ended the current exception is again the first one, which is the one reported
    // below.
    try {
      doc.Cancel();
    } catch (...) {
    }
    Messages::MessageDlg(libcommon::CurrentExceptionText(), TMsgDlgType::mtError, mbOK);
    return;
  }
  FPreview->Clear();
  FLastNode = QPersistentModelIndex();
  // The fields must show the new entry before FillFromAccount runs, because that method writes the
  // window's fields into the entry. The texts of the entry shown before would otherwise get into
  // the new one.
  ShowRecord();
  ResetModified();
  FNewRecord = true;
  SetInfoFieldsEnabled(true);
  SetButtonMode(2);
  // ChooseNewFile returns at once unless this is set, so it has to be set before the question
  // about the dialog.
  FNewDocument = true;
  FFileWasNew = false;
  StartAcceptingDrops();
  FCBKat->setEditText(QString());
  // Only a window opened for an account of kind D, K or P brings an address along; otherwise the
  // address fields stay as appended.
  if (AddressTable(*FDMGlobal, FAccountKind)) FillFromAccount(FAccountKind, FAccountKey, false);
  FTree->setEnabled(false);
  QLineEdit* name = FFields.value(QStringLiteral("Textname"));
  name->setReadOnly(false);
  FSave->setEnabled(false);
  FSendInfo->clear();
  FSendInfo->setVisible(false);
  FErstellt->setText(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
  FGeaendert->setText(FErstellt->text());
  ShowFileInfo(QString());
  FPages->setCurrentIndex(0);
  // Set after the entry is complete: from here on ProjectTaken accepts a project and another call
  // of NewDocument is refused.
  FEditing = true;
  if (Messages::MessageDlg(QStringLiteral("Wollen Sie f\u00fcr die Wahl der\r\nDatei einen Dialog aufrufen?"),
                           TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes)
    ChooseNewFile();
  else
    ShowFileInfo(QString());
  name->setFocus();
}

// Puts the chosen name into the field and creates no file; that is left to StartProgram. A
// cancelled dialog or a name that is too long leaves the field as it was.
void TDokumentenverwaltung::ChooseNewFile() {
  if (!FNewDocument) return;
  QLineEdit* name = FFields.value(QStringLiteral("Textname"));
  int preselected = 1;
  const QStringList entries = NewFileFilters(FFileTypes, &preselected);
  QStringList filters{QStringLiteral("Alle Dateien (*)")};
  for (const QString& e : entries) filters << QtFilter(e);
  QFileDialog dialog(this, QStringLiteral("Dateiname f\u00fcr neues Dokument bestimmen"));
  dialog.setObjectName(QStringLiteral("NeuesDokumentDialog"));
  // The document directory when one is set; else the program's root, the current folder.
  const QString folder = BTRVI::Pfad[5].trimmed();
  // A relative folder is taken from the root path, while an absolute one is used as it stands.
  dialog.setDirectory(QDir(BTRVI::RootPath).absoluteFilePath(folder));
  // The name may be a new file or one that is there already: "Programm starten" asks then.
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
  dialog.setNameFilters(filters);
  // The position counts from 1 and "Alle Dateien" is already in the list, so 2 picks
  // filters.at(1), the first entry from NewFileFilters.
  if (preselected >= 1 && preselected <= filters.size()) dialog.selectNameFilter(filters.at(preselected - 1));
  const QString mask = SetDefaultExtFromFilter(entries, preselected);
  // Cuts "*." off the mask, so "*.doc" gives the suffix "doc", which the dialog adds to a name
  // typed without one.
  if (mask.startsWith(QLatin1String("*."))) dialog.setDefaultSuffix(mask.mid(2));
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()) {
    // The document directory is taken off before the length is tested, so a long directory does
    // not count against the limit.
    const QString chosen = ZRFunctionsLib::StripDocumentDir(QDir::toNativeSeparators(dialog.selectedFiles().first()));
    if (chosen.size() <= kMaxName) {
      name->setText(chosen);
      // setText resets the modified flag of a line edit, so it is set again to make the new name
      // count as a change by the user.
      name->setModified(true);
      ShowFileInfo(chosen);
    } else {
      Messages::MessageDlg(kTooLong, TMsgDlgType::mtError, mbOK);
    }
  }
  name->setFocus();
}

// The drop target is made at the first call and kept; later calls only switch it on again. The
// window is its parent and deletes it. It stays disabled until this point is reached, so no drop
// arrives before the handler is set.
void TDokumentenverwaltung::StartAcceptingDrops() {
  if (!FDrop) {
    FDrop = new TExplorerDrop(this);
    FDrop->SetEnabled(false);
    FDrop->SetDestinationControl(this);
    FDrop->OnDropped = [this](QObject*, const QStringList& files, int, int, int) { FilesDropped(files); };
  }
  FDrop->SetEnabled(true);
  FLastDropped.clear();
}

void TDokumentenverwaltung::StopAcceptingDrops() {
  if (FDrop) FDrop->SetEnabled(false);
}

// Takes the first dropped item that is an existing file with a path of at most 253 characters.
// Folders and the remaining files are passed over, and a drop without a usable file changes
// nothing.
void TDokumentenverwaltung::FilesDropped(const QStringList& files) {
  if (!FDrop || !FDrop->Enabled()) return;
  FLastDropped.clear();
  for (const QString& f : files) {
    const QFileInfo info(f);
    if (f.size() <= kMaxDropName && info.isFile()) {
      FLastDropped = QDir::toNativeSeparators(info.absoluteFilePath());
      break;
    }
  }
  if (FLastDropped.isEmpty()) return;
  const QString name = ZRFunctionsLib::StripDocumentDir(FLastDropped);
  if (name.size() > kMaxName) {
    Messages::MessageDlg(kTooLong, TMsgDlgType::mtError, mbOK);
    return;
  }
  QLineEdit* field = FFields.value(QStringLiteral("Textname"));
  field->setText(name);
  field->setModified(true);
  ShowFileInfo(name);
}

// Looks up the account in the table of its kind and copies its address into the entry. With
// keyOnly just the key is taken and the address in the entry stays. An unknown kind, a closed
// table or an account without a record ends the method without a change to the entry.
void TDokumentenverwaltung::FillFromAccount(QChar kind, const QString& account, bool keyOnly) {
  btrv::TBTRVTable* table = AddressTable(*FDMGlobal, kind);
  if (!table) return;
  btrv::TBTRVTable& doc = FDMGlobal->DOC;
  try {
    if (!table->Active()) return;
    // The filter is switched off while its text is replaced. For kind D and account 10000 it reads
    // KZ = 'D' AND Konto = '10000'. It is still on when the method returns.
    table->SetFiltered(false);
    table->SetFilter(QStringLiteral("KZ = '") + kind + QStringLiteral("' AND Konto = '") + FilterValue(account.trimmed()) +
                     QStringLiteral("' "));
    table->SetFiltered(true);
    table->First();
    if (table->Eof()) return;  // no address: the entry keeps its fields
    // What was typed so far goes into the entry first, so that the fields shown again keep it.
    WriteFieldsToRecord();
    auto copy = [&](const char* to, const char* from) {
      doc.FieldByName(QLatin1String(to)).SetAsString(table->FieldByName(QLatin1String(from)).AsString().trimmed());
    };
    // Copied in both modes, as the project's address comes without this key.
    copy("key", "key");
    if (!keyOnly) {
      doc.FieldByName(QStringLiteral("KZ")).SetAsString(QString(kind));
      copy("konto", "Konto");
      copy("Name1", "Anrede");
      copy("Name2", "Bezeichn");
      copy("Name3", "Branche");
      copy("Name4", "Postfach");
      copy("Strasse", "Strasse");
      copy("Ort", "Ort");
    }
  } catch (...) {
    Messages::MessageDlg(libcommon::CurrentExceptionText(), TMsgDlgType::mtError, mbOK);
    return;
  }
  ShowRecord();
}

// Copies the address from the project head into the entry, then takes the key from the account
// named there. A blank or unknown project number leaves the entry untouched, since nothing is
// written before the head has been found.
void TDokumentenverwaltung::AssignProjectAddress(const QString& project) {
  const QString number = project.trimmed();
  if (number.isEmpty()) return;
  btrv::TBTRVTable& fkt = FDMGlobal->FKT;
  btrv::TBTRVTable& doc = FDMGlobal->DOC;
  QChar kind;
  QString konto;
  try {
    if (!fkt.Active()) FDMGlobal->OpenTableByNumber(17, fkt);
    fkt.SetIndexName(QStringLiteral("6"));
    if (!fkt.GetEqual({number})) return;
    WriteFieldsToRecord();
    auto field = [&](const char* name) { return fkt.FieldByName(QLatin1String(name)).AsString().trimmed(); };
    konto = field("KONTO");
    // The first character of an empty string must not be read, so an empty KZ counts as a blank.
    // The old kind matters only for a negative account number, where KindOfAccountNumber returns
    // it unchanged.
    const QChar old = doc.FieldByName(QStringLiteral("KZ")).AsString().isEmpty()
                          ? QLatin1Char(' ')
                          : doc.FieldByName(QStringLiteral("KZ")).AsString().at(0);
    kind = KindOfAccountNumber(konto, old);
    doc.FieldByName(QStringLiteral("KZ")).SetAsString(QString(kind));
    doc.FieldByName(QStringLiteral("konto")).SetAsString(konto);
    doc.FieldByName(QStringLiteral("Name1")).SetAsString(field("ANREDE"));
    doc.FieldByName(QStringLiteral("Name2")).SetAsString(field("BEZEICHN"));
    doc.FieldByName(QStringLiteral("Name3")).SetAsString(field("BRANCHE"));
    doc.FieldByName(QStringLiteral("Name4")).SetAsString(field("POSTFACH"));
    doc.FieldByName(QStringLiteral("Strasse")).SetAsString(field("STRASSE"));
    doc.FieldByName(QStringLiteral("Ort")).SetAsString(field("ORT"));
  } catch (...) {
    Messages::MessageDlg(libcommon::CurrentExceptionText(), TMsgDlgType::mtError, mbOK);
    return;
  }
  // Must come before FillFromAccount, which first writes the window's fields into the entry: they
  // have to show the project's address by then, or the old one would be written back over it.
  ShowRecord();
  // The key alone is taken, so the project's address stays even if the account has another one.
  // Without an account the kind is blank, no table fits and the key is left as it is.
  FillFromAccount(kind, konto, true);
}

// If the window already has an account, its address is replaced only for a doc file and after a
// question. Without an account the project's address is taken at once.
void TDokumentenverwaltung::ProjectTaken(const QString& project) {
  if (!FEditing) return;
  if (AddressTable(*FDMGlobal, FAccountKind) && !FAccountKey.trimmed().isEmpty()) {
    if (QFileInfo(CurrentFile()).suffix().toLower() != QLatin1String("doc")) return;
    if (Messages::MessageDlg(QStringLiteral("Sollen die Adressangaben aus dem Projekt verwendet werden?"),
                             TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
      return;
  }
  AssignProjectAddress(project);
}

// Compares the extension with the registered types regardless of case, so "Brief.DOC" is looked up
// as ".doc"; the first match wins. An empty argument means the name in the field. An empty result
// means no registered type, and StartProgram then refuses the file.
QString TDokumentenverwaltung::FindProgramId(const QString& file) const {
  const QString name = file.isEmpty() ? FFields.value(QStringLiteral("Textname"))->text() : file;
  const QString ext = QFileInfo(ZRFunctionsLib::AddDocExtension(name.trimmed())).suffix().toLower();
  if (ext.isEmpty()) return QString();
  for (const QString& entry : FFileTypes)
    if (ZRFunctionsLib::FileTypeField(entry, ZRFunctionsLib::ftExtension).compare(QLatin1Char('.') + ext,
                                                                                   Qt::CaseInsensitive) == 0)
      return ZRFunctionsLib::FileTypeField(entry, ZRFunctionsLib::ftIdentifier);
  return QString();
}

// StartProgram calls this only where the file is not there yet, so an existing document is not
// replaced by a template.
bool TDokumentenverwaltung::CreateFromTypeTemplate(const QString& file) {
  return ZRFunctionsLib::CreateFromShellNewTemplate(file, FindProgramId(file));
}

// Checks name, key, file type and mode first, and asks about an existing file before anything is
// written. After that the name is fixed and the file is created, filled or taken as it is, and
// opened. Each refusal before that point leaves the entry open for correction.
void TDokumentenverwaltung::StartProgram() {
  QLineEdit* name = FFields.value(QStringLiteral("Textname"));
  const QString kept = name->text();
  if (kept.trimmed().isEmpty()) {
    Messages::MessageDlg(QStringLiteral("Der Dateiname darf nicht leer sein!"), TMsgDlgType::mtError, mbOK);
    name->setFocus();
    return;
  }
  QLineEdit* key = FFields.value(QStringLiteral("key"));
  // Moving the focus away makes the key field finish its editing, so that the check below sees the
  // final text.
  if (key->hasFocus()) FFields.value(QStringLiteral("betr1"))->setFocus();
  if (key->text().trimmed().isEmpty()) {
    Messages::MessageDlg(QStringLiteral("Feld \"Key\" muss gef\u00fcllt werden!"), TMsgDlgType::mtError, mbOK);
    key->setFocus();
    return;
  }
  const QString file = ZRFunctionsLib::DocumentFile(kept);
  FCurrentFile = file;
  const QString ext = QFileInfo(file).suffix().toLower();
  if (FindProgramId(kept).isEmpty()) {
    Messages::MessageDlg(QStringLiteral("Es wurde keine verkn\u00fcpfte Windows-Applikation\r\nf\u00fcr die Datei gefunden. "
                                        "Die Datei kann\r\nnicht in der Dokumentenverwaltung genutzt werden."),
                         TMsgDlgType::mtError, mbOK);
    return;
  }
  if (!FWindowsMode && !IsOleType(file)) {
    if (Messages::MessageDlg(
            QStringLiteral("Im OLE-Container sind nur Excel- und Word-Dateien (doc, xls, rtf)\r\nerlaubt. Bitte "
                           "benutzen Sie den Windows-Modus, um\r\ndie Datei zu bearbeiten.\r\n\r\nSoll jetzt in den "
                           "Windows-Modus umgeschaltet werden?"),
            TMsgDlgType::mtConfirmation, mbYes | mbNo) != mrYes)
      return;
    SetWindowsMode(true);
  }
  // The register is shared and may name any file: programs are never started from it.
  if (ZRFunctionsLib::IsProgramFile(file)) {
    Messages::MessageDlg(ZRFunctionsLib::ProgramRefusalText(file), TMsgDlgType::mtError, mbOK);
    return;
  }
  // Assumes a new file until the disk shows otherwise. The flag decides below whether a backup is
  // needed before the letter is written.
  FFileWasNew = true;
  bool fresh = true;
  if (QFileInfo(file).isFile()) {
    FFileWasNew = false;
    const int answer = Messages::MessageDlg(
        QStringLiteral("Die Datei existiert bereits.\r\nSoll Sie \u00fcberschrieben werden (=JA)\r\noder verwendet "
                       "werden (=NEIN) ?"),
        TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel);
    // Cancel and a closed message box both end here, before the name is locked. Yes makes the file
    // fresh; No uses it with its content.
    if (answer != mrYes && answer != mrNo) {
      name->setFocus();
      return;
    }
    fresh = answer == mrYes;
  } else if (FWindowsMode) {
    CreateFromTypeTemplate(file);
  }
  // From here on the file name is settled: drops are off and the field is read-only, so the entry
  // cannot come to name another file than the one being worked on.
  StopAcceptingDrops();
  SetButtonMode(3);
  FSave->setEnabled(true);
  name->setReadOnly(true);

  // In this mode the letter is not filled in. With No the file stays closed and only the entry is
  // edited.
  if (FWindowsMode) {
    if (Messages::MessageDlg(
            QStringLiteral("Wollen Sie die neue Datei mit der in Windows\r\nregistrierten Standardanwendung starten? "
                           "Wenn Sie nur\r\ndie Dokumenteninformationen bearbeiten m\u00f6chten,\r\ndann klicken Sie auf "
                           "\"nein\"."),
            TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrYes)
      RunInWindowsMode(file);
    return;
  }

  bool writeBack = true;
  const bool letter = ext == QLatin1String("doc") || ext == QLatin1String("docx") || ext == QLatin1String("rtf");
  // Only a new letter is filled. A file the user chose to keep has fresh == false and goes
  // straight to the opening below.
  if (fresh && FNewDocument && letter) {
    if (FDMGlobal->WordVersion() == 0) {
      Messages::MessageDlg(QStringLiteral("Word / Office nicht gefunden!\rAufruf nicht m\u00f6glich!"), TMsgDlgType::mtError,
                           mbOK);
    } else {
      // A file replaced here comes back when the new document is discarded.
      if (!FFileWasNew) {
        // The copy has to be made before Fill changes the file. QFile::copy does not overwrite, so
        // an older backup is removed first. "Brief.doc" is kept as "Brief.doc.vorher"; an empty
        // backup name means that no copy could be made.
        FReplacedFile = file;
        FReplacedBackup = file + QStringLiteral(".vorher");
        QFile::remove(FReplacedBackup);
        if (!QFile::copy(file, FReplacedBackup)) FReplacedBackup.clear();
      }
      // A missing docx is first created from the type's template, so that Fill finds a file; doc
      // and rtf go to Fill without this step.
      if (ext == QLatin1String("docx") && !QFileInfo(file).isFile()) CreateFromTypeTemplate(file);
      FErstellt->setText(QDate::currentDate().toString(QStringLiteral("dd.MM.yyyy")));
      TWordFillData data;
      // The texts come from the window and not from the table, so changes that are not yet saved
      // get into the letter too.
      auto text = [this](const char* field) { return FFields.value(QLatin1String(field))->text(); };
      data.Kopfzeile = text("kopfzeile");
      data.Fusszeile = text("fusszeile");
      data.Name1 = text("Name1");
      data.Name2 = text("Name2");
      data.Name3 = text("Name3");
      data.Name4 = text("Name4");
      data.Strasse = text("Strasse");
      data.Ort = text("Ort");
      data.Betr1 = text("betr1");
      data.Betr2 = text("betr2");
      data.Anrede = FAnrede->currentText();
      data.Standardtext = text("standardtext");
      QStringList skipped;
      const TWordFilling::TResult result = TWordFilling::Fill(file, data, FDMGlobal->WordVersion(), &skipped);
      for (const QString& s : skipped) Messages::MessageDlg(TWordFilling::SkippedText(s), TMsgDlgType::mtWarning, mbOK);
      // Both failures keep the name from being written into the entry below; the skipped parts
      // reported above are warnings only.
      if (result == TWordFilling::wfCannotFill) {
        Messages::MessageDlg(QStringLiteral("Die Daten k\u00f6nnen nicht automatisch in dasDokument eingef\u00fcgt werden."),
                             TMsgDlgType::mtError, mbOK);
        writeBack = false;
      } else if (result == TWordFilling::wfWriteFailed) {
        Messages::MessageDlg(QStringLiteral("Die Datei ") + file + QStringLiteral(" konnte nicht geschrieben werden."),
                             TMsgDlgType::mtError, mbOK);
        writeBack = false;
      }
    }
  } else if (fresh && !QFileInfo(file).isFile()) {
    CreateFromTypeTemplate(file);
  }
  // All branches meet here. The file may still be missing, for example when no template was found,
  // and then nothing is started.
  if (QFileInfo(file).isFile()) RunInWindowsMode(file);
  FTree->setEnabled(false);
  // Waiting events are handled before the name is written back, so field and entry end up with the
  // name as it was typed at the start.
  QApplication::processEvents();
  if (writeBack) {
    name->setText(kept);
    FDMGlobal->DOC.FieldByName(QStringLiteral("Textname")).SetAsString(kept);
  }
}

}  // namespace archivon
