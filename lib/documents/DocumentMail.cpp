// Mailing the register's documents: the selected document to the address of its account, or
// the collected documents together; a single mailed document is marked in the register.
#include "DocumentMail.h"

#include "BTRVIParams.h"
#include "DateTimeUtil.h"
#include "DocumentWaiting.h"
#include "Dokumentenverwaltung.h"
#include "LibraryEntry.h"
#include "Messages.h"
#include "ZRFunctionsLib.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTreeView>

namespace archivon {

namespace {

const QString kNoCollector = QStringLiteral("Keine Dateien im Sammler.");

}  // namespace

// Doubles single quotes so that a value stays inside its quoted literal in a filter: 12'3 becomes
// 12''3. FindMailAddress puts the account through it before building the filter.
QString TDokumentenverwaltung::FilterValue(const QString& value) {
  QString out = value;
  out.replace(QLatin1Char('\''), QStringLiteral("''"));
  return out;
}

// The year has two digits and the hours run from 00 to 23: five past two in the afternoon appears
// as 14:05:00.
QString TDocumentMail::Subject(const QDateTime& when) {
  return QStringLiteral("Orvilan - Dokumentenverwaltung - ") + when.toString(QStringLiteral("dd.MM.yy hh:mm:ss"));
}

QString TDocumentMail::Body() {
  return QStringLiteral(
      "Diese Mail wurde direkt durch Orvilan im Modul\r\nDokumentenverwaltung versendet.\r\n\r\nTessavon Software "
      "GmbH\r\n");
}

// A blank address leaves the recipient list empty, and the message becomes a draft. The files are
// attached unchecked, so the caller has to pass only existing ones.
TMailMessage TDocumentMail::Message(const QStringList& files, const QString& recipient, const QDateTime& when) {
  TMailMessage message;
  message.Subject = Subject(when);
  message.Body = Body();
  const QString to = recipient.trimmed();
  if (!to.isEmpty()) message.Recipients << TMailRecipient{QString(), to, rkTo};
  // Without an address the user addresses the message in the mail program.
  message.DraftWithoutRecipient = true;
  for (const QString& f : files) message.Attachments << TMailAttachment{f, QString()};
  return message;
}

// The limits are tested from the top down, so their order matters: 70000 gives 'K', 69999 and
// 10000 give 'D', 9999 and 0 give 'P'. A negative number gives the null character, which
// FindMailAddress treats as no valid account.
QChar TDocumentMail::KindOfAccount(qlonglong account) {
  if (account < 0) return QChar();
  if (account >= 70000) return QLatin1Char('K');
  if (account >= 10000) return QLatin1Char('D');
  return QLatin1Char('P');
}

bool TDokumentenverwaltung::LoadMailLibrary() {
  // Our mail layer is always there; its settings are read for each mailing.
  FMailSettings = TMapiMail::LoadSettings();
  FMailLoaded = true;
  return true;
}

// Clears the flag only. FMailSettings keeps its values, and SendDocumentMail still reads them
// after this call when it judges the result.
void TDokumentenverwaltung::UnloadMailLibrary() { FMailLoaded = false; }

// Returns the stored address or an empty string, with which the mail goes out as a draft without
// recipient. Blank or invalid accounts and table errors are reported here; a missing record or an
// empty EMail field returns empty without a message.
QString TDokumentenverwaltung::FindMailAddress(const QString& account) {
  const QString text = account.trimmed();
  if (text.isEmpty()) {
    Messages::MessageDlg(
        QStringLiteral("Die Emailadresse des Kunden konnte nicht ermittelt werden!\r\nBitte geben Sie eine Email-Adresse "
                       "im Mailprogramm ein.\r\n\r\nTIPP: Hinterlegen Sie f\u00fcr ein Dokument eine\r\nKundennummer, "
                       "damit die Email-Adresse automatisch\r\nzugewiesen werden kann."),
        TMsgDlgType::mtWarning, mbOK);
    return QString();
  }
  bool ok = false;
  qlonglong number = text.toLongLong(&ok);
  // Text that is not a number becomes -1, for which KindOfAccount returns the null character, so
  // it ends in the error message below.
  if (!ok) number = -1;
  const QChar kind = TDocumentMail::KindOfAccount(number);
  if (kind.isNull()) {
    Messages::MessageDlg(QStringLiteral("Die Emailadresse konnte nicht ermittelt werden."), TMsgDlgType::mtError, mbOK);
    return QString();
  }
  // The kind chooses the table and is also part of the filter. This is a reference to the shared
  // table, which keeps the filter after the call.
  btrv::TBTRVTable& table = kind == QLatin1Char('K')   ? FDMGlobal->KRE
                            : kind == QLatin1Char('D') ? FDMGlobal->DEB
                                                       : FDMGlobal->PER;
  try {
    table.SetFiltered(false);
    // Account 70015 gives KZ = 'K' AND Konto = '70015'. The trimmed text is compared, not the
    // number: "070015" is also classed as 'K' but looked up with its leading zero.
    table.SetFilter(QStringLiteral("KZ = '") + kind + QStringLiteral("' AND Konto = '") + FilterValue(text) +
                    QStringLiteral("' "));
    table.SetFiltered(true);
    table.First();
    // The first match wins; Eof directly after First means that no record has this account.
    if (!table.Eof()) return table.FieldByName(QStringLiteral("EMail")).AsString().trimmed();
  } catch (...) {
    Messages::MessageDlg(
        QStringLiteral("Die Emailadresse des Kunden konnte nicht ermittelt werden!\r\nBitte geben Sie eine Email-Adresse "
                       "im Mailprogramm ein.\r\n\r\nTIPP: Hinterlegen Sie f\u00fcr einen Kunden eine\r\nEmail-Adresse, "
                       "damit diese automatisch verwendet werden kann."),
        TMsgDlgType::mtWarning, mbOK);
  }
  return QString();
}

// Waits behind a form while the mail is handed over, then marks the entry if a single document was
// sent. A line break in files is the sign of a collector mailing: its attachments then come from
// FCollector, and the text itself is not taken apart.
void TDokumentenverwaltung::SendDocumentMail(const QString& files, const QString& recipient) {
  QStringList attachments;
  bool single = false;
  if (files.contains(QLatin1Char('\n'))) {
    // The collector's documents; a missing one would fail the whole mail, so only those
    // there go (the collector's command said which are missing).
    for (const QString& f : FCollector)
      if (QFileInfo(f).isFile()) attachments << f;
  } else {
    // Returns without a message; MailDocument has checked the file and told the user before it
    // calls.
    if (!QFileInfo(files).isFile()) return;
    attachments << files;
    single = true;
  }
  auto* wait = new TWaitForm(nullptr);
  wait->setWindowFlag(Qt::WindowStaysOnTopHint, false);
  wait->ShowCommonAvi(2);
  wait->setLabelText(QStringLiteral("Schlie\u00dfen Sie bitte zuerst die Emailaktion ab."));
  wait->setWindowTitle(QStringLiteral("Email-Anwendung aktiv"));
  wait->show();
  FWaitForm = wait;
  QApplication::processEvents();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (!FMailLoaded) LoadMailLibrary();
  // Emptied first, so that a failed mailing does not leave the file of the one before it here.
  FLastMailFile.clear();
  // The message filed in the outbox opens in the desktop's mail program, as the mail
  // interface's own dialog would show it.
  const int result =
      TMapiMail::SendMail(TDocumentMail::Message(attachments, recipient), FMailSettings, &FLastMailFile, true);
  // The cursor is restored and the wait form removed before the result is judged, so that an error
  // message is not shown behind them.
  QApplication::restoreOverrideCursor();
  FWaitForm = nullptr;
  wait->close();
  delete wait;
  UnloadMailLibrary();

  if (result != mrSuccess) {
    // A failed hand-over is said, the register stays as it was. Our layer has no dialog the
    // user could cancel: a "user abort" is a sendmail program that could not be started.
    const bool userAbort = result == mrUserAbort && FMailSettings.Program.isEmpty();
    if (!userAbort && TMapiMail::ResultIsError(result))
      Messages::MessageDlg(TMapiMail::ResultText(result), TMsgDlgType::mtError, mbOK);
    return;
  }
  if (!single) return;  // a collector mailing marks no entry
  btrv::TBTRVTable& doc = FDMGlobal->DOC;
  try {
    // Marks the record the table stands on, so the caller must have left the table on the mailed
    // document. The address lookup works on DEB, KRE or PER and does not move DOC.
    doc.Edit();
    doc.FieldByName(QStringLiteral("SendeDatum")).SetAsFloat(DateTimeUtil::Now());
    doc.FieldByName(QStringLiteral("SendeStatus")).SetAsInteger(1);
    doc.Post();
  } catch (...) {
    try {
      // The mail has already been handed over at this point. Only the mark is dropped, and the
      // error that prevented it is reported below.
      doc.Cancel();
    } catch (...) {
    }
    Messages::MessageDlg(libcommon::CurrentExceptionText(), TMsgDlgType::mtError, mbOK);
  }
  ShowDocumentDates();
}

// Mails the selected document. The address is looked up only when a document node is selected and
// its konto field is filled; otherwise the recipient stays empty and the user enters it in the
// mail program.
void TDokumentenverwaltung::MailDocument() {
  if (!LoadMailLibrary()) return;
  QDir::setCurrent(BTRVI::RootPath);
  QString recipient;
  QStandardItem* item = FModel->itemFromIndex(FTree->currentIndex());
  if (item && item->data(DocBookmarkRole).isValid()) {
    const QString account = FFields.value(QStringLiteral("konto"))->text();
    if (!account.trimmed().isEmpty()) recipient = FindMailAddress(account);
  }
  const QString file = CurrentFile();
  FCurrentFile = file;
  if (!file.isEmpty() && QFileInfo(file).isFile())
    SendDocumentMail(file, recipient);
  else
    Messages::MessageDlg(QStringLiteral("Email-Versand nicht m\u00f6glich!\r\nDatei: ") + file +
                             QStringLiteral(" nicht gefunden!"),
                         TMsgDlgType::mtConfirmation, mbOK);
  QDir::setCurrent(BTRVI::RootPath);
}

// Only the path is remembered, so the file is mailed as it is at the time of sending. Duplicates
// are found by comparing the paths exactly, including upper and lower case.
void TDokumentenverwaltung::AddToCollector() {
  const QString file = CurrentFile();
  if (file.isEmpty()) return;
  if (FCollector.contains(file)) {
    Messages::MessageDlg(QStringLiteral("Dokument schon im Sammler."), TMsgDlgType::mtError, mbOK);
    return;
  }
  FCollector << file;
  Messages::MessageDlg(QStringLiteral("Dokument zum Sammler hinzugef\u00fcgt."), TMsgDlgType::mtInformation, mbOK);
}

void TDokumentenverwaltung::ShowCollector() {
  if (FCollector.isEmpty()) {
    Messages::MessageDlg(kNoCollector, TMsgDlgType::mtInformation, mbOK);
    return;
  }
  Messages::MessageDlg(QStringLiteral("Inhalt vom Email-Sammler (") + QString::number(FCollector.size()) +
                           QStringLiteral(" Dokumente)\r\n\r\n") + FCollector.join(QStringLiteral("\r\n")),
                       TMsgDlgType::mtInformation, mbOK);
}

void TDokumentenverwaltung::ClearCollector() {
  if (FCollector.isEmpty()) {
    Messages::MessageDlg(kNoCollector, TMsgDlgType::mtInformation, mbOK);
    return;
  }
  if (Messages::MessageDlg(QStringLiteral("Email-Sammler l\u00f6schen?"), TMsgDlgType::mtConfirmation, mbYes | mbNo) == mrNo)
    return;
  // Empties the list of paths only; the files and their entries are not touched.
  FCollector.clear();
}

// Mails everything collected in one message. The collector is not emptied afterwards, so the same
// set can be sent again until ClearCollector is called.
void TDokumentenverwaltung::SendCollector() {
  if (FCollector.isEmpty()) {
    Messages::MessageDlg(kNoCollector, TMsgDlgType::mtInformation, mbOK);
    return;
  }
  if (!LoadMailLibrary()) return;
  QString recipient;
  // The address belongs to the account of the current entry, not to the collected documents.
  // Without an open table there is no account, and the message becomes a draft.
  const QString account = FDMGlobal->DOC.Active() ? FDMGlobal->DOC.FieldByName(QStringLiteral("konto")).AsString() : QString();
  if (!account.trimmed().isEmpty()) recipient = FindMailAddress(account);
  QStringList missing;
  for (const QString& f : FCollector) {
    // After the loop FCurrentFile names the last collected document, whether or not it exists.
    FCurrentFile = f;
    if (!QFileInfo(f).isFile()) missing << f;
  }
  // With three documents collected, three missing ones end the mailing here; one missing one gives
  // a warning, and the other two are sent.
  if (missing.size() == FCollector.size()) {
    Messages::MessageDlg(QStringLiteral("Die Dateien wurden nicht gefunden!"), TMsgDlgType::mtError, mbOK);
    return;
  }
  if (!missing.isEmpty())
    Messages::MessageDlg(QStringLiteral("Folgende Dateien wurden nicht gefunden und werden nicht angeh\u00e4ngt:\r\n") +
                             missing.join(QStringLiteral("\r\n")),
                         TMsgDlgType::mtWarning, mbOK);
  // Always as a collector mailing (also for a single entry): the current entry need not be
  // the collected document, so no entry is marked.
  SendDocumentMail(FCollector.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"), recipient);
}

}  // namespace archivon
