// The page editor's opening of a document: the project selection, reading and locking the
// head, the document choice, the print form of the type, the layout thread's preparation and
// page 1; the head store and the guarded change of the invoice number.
#include <QApplication>
#include <QDate>
#include <QDateTime>
#include <QEventLoop>
#include <QTimer>
#include <QToolButton>

#include <cmath>

#include "BTRVIParams.h"
#include "DateTimeUtil.h"
#include "DocChoiceCalls.h"
#include "EditorLogic.h"
#include "FormControll.h"
#include "GermanFormat.h"
#include "Messages.h"
#include "PageEdit.h"
#include "PosBandForm.h"
#include "ProjectHeadCalls.h"
#include "RichEditMeasurer.h"
#include "SearchWindows.h"
#include "TVAccess.h"
#include "ZRAdressBand.h"
#include "ZRBandEdits.h"
#include "ZRFunctions.h"
#include "ZRLabel.h"
#include "ZRPages.h"
#include "ZRPositionController.h"
#include "ZRStream.h"

namespace {

QString HeadField(const TVAccess* head, const char* name) { return head->FieldValue(QLatin1String(name)); }

}  // namespace

// ---- selection ----

void TPageEditor::TButtonBearbeitenClick() {
  if (FBusy > 0) return;
  ZoomWorkSize->setChecked(true);
  TSearchFktCall call;
  call.WartungsModus = FWartungMode;
  ShowSearchFkt(this, call);
  SelectedKey = call.KommNr;
  SelectedHeadPosition = call.FKTPos;
  SelectedPosition = call.SprungPos;
  OpenProject();
  // OpenProject clears SelectedPosition when the key is blank or the head is locked or unreadable,
  // and GetAuswahl when the choice is cancelled, so no jump follows then.
  if (SelectedPosition == 0 || WindowClosing) return;
  // The jump has to wait until the last-page button is enabled; until then the page is disabled
  // and Wait is given that condition with a 250 ms timer.
  if (!TButtonLastPage->isEnabled()) {
    setWindowTitle(QStringLiteral("... bitte warten Position wird angewählt!"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    ZRWorkPage1->setEnabled(false);
    QTimer tick;
    tick.setInterval(250);
    const bool ok = Wait(&tick, [this] { return TButtonLastPage->isEnabled(); });
    QApplication::restoreOverrideCursor();
    if (!ok) return;
    ZRWorkPage1->setEnabled(true);
  }
  if (Slots().GoToRecord) Slots().GoToRecord(*this, SelectedPosition);
  SelectedPosition = 0;
  setWindowTitle(QStringLiteral("Dokumenten-Editor"));
}

// ---- opening ----

void TPageEditor::OpenProject() {
  if (FormControll) FormControll->CopyList.clear();
  if (SelectedKey.trimmed().isEmpty()) {
    SelectedPosition = 0;
    return;
  }
  TVAccess& head = *FKT_Erf;
  head.ClearBuffer();
  NewDocument = false;
  // The :: calls the free function; the member ProjectKey would hide it.
  head.SetFieldValue(QStringLiteral("KEY"), ::ProjectKey(SelectedKey));
  head.SetIndexNumber(6);
  // LockBias locks the head as it is read, so a second editor gets status 84, handled below.
  const int status = head.GetEqual(LockBias);
  // A project number that reads back as another key: the head chosen in the selection, read
  // by its position when that is known.
  if (HeadField(&head, "KEY").trimmed() != SelectedKey.trimmed() && SelectedHeadPosition != 0) {
    head.SetPosition(SelectedHeadPosition);
    if (head.GetDirect() == 0) SelectedKey = HeadField(&head, "KEY").trimmed();
  }
  const QString key = SelectedKey.trimmed();
  if (status == 84) {
    const QString text = QStringLiteral("Das Projekt \"") + key + QStringLiteral("\" kann nicht geöffnet werden,") +
                         QStringLiteral("\r\n") +
                         QStringLiteral("weil es von einem anderen Benutzer/Arbeitsplatz bearbeitet wird.") +
                         QStringLiteral("\r\n") + QStringLiteral("\r\n") +
                         QStringLiteral("Sie haben die Möglichkeit die Projekteigenschaften aufzurufen.") +
                         QStringLiteral("\r\n") + QStringLiteral("Möchten Sie dies jetzt tun?");
    if (Messages::MessageDlg(text, TMsgDlgType::mtConfirmation, mbYesNo) == mrYes) {
      // Read again without LockBias, because the locked head can still be read to get its
      // position; the explorer then opens it read-only.
      head.ClearBuffer();
      head.SetFieldValue(QStringLiteral("KEY"), ::ProjectKey(key));
      head.SetIndexNumber(6);
      head.GetEqual();
      TDocExplorerCall call;
      call.HeadPosition = head.Position();
      call.ReadOnly = true;
      call.DocType = DocType;
      ShowDocExplorer(this, call);
    }
    changeToolbar(1);
    SelectedPosition = 0;
    // The commands use FKT_Erf without opening it, so the table is opened again at once after the
    // close.
    head.Close();
    if (FormControll) FormControll->OpenTable(17, FKT_Erf);
    return;
  }
  if (status != 0) {
    SelectedPosition = 0;
    Messages::ShowError(QStringLiteral("Projekt kann nicht geöffnet werden.\r\n\r\nProjekt: ") + key +
                        QStringLiteral("\r\n") + QStringLiteral("Status: ") + QString::number(status));
    return;
  }
  int step = HeadField(&head, "PosAbStand").trimmed().toInt();
  TOpenDocument::SetHeadAusgeschrieben(HeadField(&head, "ausgeschrieben").trimmed().toInt());
  TOpenDocument::SetHeadKonto(HeadField(&head, "KONTO").trimmed());
  BTRVI::OpenDocumentKonto = HeadField(&head, "KONTO").trimmed();
  TButtonRenumber->setCheckable(true);
  // A checked button stands for manual numbers; PrepareHeadForStore writes the same state back to
  // NrManuell.
  TButtonRenumber->setChecked(HeadField(&head, "NrManuell").trimmed() == QLatin1String("True"));
  if (Slots().Renumber) Slots().Renumber(*this);
  if (step <= 0) {
    step = 1;
    head.SetFieldValue(QStringLiteral("PosAbStand"), QStringLiteral("1"));
  }
  TOpenDocument::SetPosAbStand(step);
  GetAuswahl();
}

// Fills the head's invoice number and date from the payment record with KZ "Z", the project's key
// and the part number. Only the head's buffer changes. Without such a record the number stays and
// the date becomes the present moment.
void TPageEditor::TakePartPaymentData() {
  TVAccess& z = *Zahl_Erf;
  TVAccess& head = *FKT_Erf;
  z.ClearBuffer();
  z.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("Z"));
  z.SetFieldValue(QStringLiteral("KOMMNR"), HeadField(&head, "KEY"));
  z.SetFieldValue(QStringLiteral("LOSNR"), TForm_Controll::JustifyKey(QString::number(PartNumber), 2));
  z.SetIndexNumber(0);
  const int status = z.GetGreaterOrEqual();
  // GetGreaterOrEqual also succeeds on the next higher key, so each key part is compared before
  // the record is used. The fields are trimmed, since LOSNR was justified to width 2 for the
  // search.
  if (status == 0 && z.FieldValue(QStringLiteral("KZ")).trimmed() == QLatin1String("Z") &&
      z.FieldValue(QStringLiteral("KOMMNR")).trimmed() == HeadField(&head, "KEY").trimmed() &&
      z.FieldValue(QStringLiteral("LOSNR")).trimmed() == QString::number(PartNumber)) {
    head.SetFieldValue(QStringLiteral("RECHNNR"), z.FieldValue(QStringLiteral("RECHNNR")));
    const QString text = z.FieldValue(QStringLiteral("REDATUM")).trimmed();
    QDate date = QDate::fromString(text, QStringLiteral("dd.MM.yyyy"));
    if (!date.isValid()) {
      date = QDate::fromString(text, QStringLiteral("dd.MM.yy"));
      // Qt reads a two-digit year as 19yy: "24" gives 1924 and becomes 2024, "75" stays 1975.
      if (date.isValid() && date.year() < 1950) date = date.addYears(100);
    }
    // The head holds the date as days since 30 December 1899, so 1 January 2000 is stored as
    // 36526. An unreadable date leaves RechDate alone, though the number has been taken over.
    if (date.isValid())
      head.SetFieldValue(QStringLiteral("RechDate"), QString::number(QDate(1899, 12, 30).daysTo(date)));
    return;
  }
  head.SetFieldValue(QStringLiteral("RechDate"),
                     GermanFormat::FormatFixed(DateTimeUtil::FromQDateTime(QDateTime::currentDateTime()), 6));
}

// Runs with the head already read and locked by OpenProject: lets the user choose document type
// and part, loads the matching form, prepares the layout thread and builds page 1. Until the form
// is loaded, each way out goes through dropHead, since a head left locked would keep others from
// opening the project.
void TPageEditor::GetAuswahl() {
  TVAccess& head = *FKT_Erf;
  ProjectKey = HeadField(&head, "KEY");
  DocType = dtAngebot;
  // The print dialog's payment-term texts belong to the document chosen before.
  SkontoSelection = 0;
  SkontoTexts.clear();
  bool cancelled = false;
  // An invoiced maintenance document has nothing to choose: it opens as the invoice with part 0,
  // without the dialog.
  if (FWartungMode && !HeadField(&head, "RECHNNR").trimmed().isEmpty()) {
    DocType = dtRechnung;
    PartNumber = 0;
  } else {
    TDocAuswahlCall call;
    call.Position = POS_Erf;
    call.Title = POSTITEL;
    call.Lot = POSLOS_Erf;
    call.Head = FKT_Erf;
    call.WartungMode = FWartungMode;
    ShowDocAuswahl(this, call);
    DocType = call.DocType;
    PartNumber = call.TeilRecNr;
    cancelled = call.Cancelled;
  }
  // Whatever ends the opening here leaves the head as it found it: unlocked, start toolbar.
  auto dropHead = [this, &head] {
    head.Unlock(0);
    changeToolbar(1);
  };
  if (cancelled) {
    SelectedPosition = 0;
    dropHead();
    return;
  }
  // Part 40 is still opened, 41 is refused without a message.
  if (PartNumber > 40) {
    SelectedPosition = 0;
    dropHead();
    return;
  }
  // Qt stacks override cursors, so each return from here on needs its own restoreOverrideCursor.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  const int formKind = DocTypeFormKind(DocType);
  bool loaded = false;
  if (formKind >= 0) LoadFormFor(formKind, loaded);
  if (!loaded) {
    dropHead();
    QApplication::restoreOverrideCursor();
    return;
  }
  changeToolbar(2);
  // Done before Prepare is given the head, so number and date are in it when the layout starts.
  if (DocType == dtAbschlagsrechnung || DocType == dtTeilRechnung || DocType == dtSchlussrechnung)
    TakePartPaymentData();
  if (Slots().Renumber) Slots().Renumber(*this);
  TButtonShortLong->setCheckable(true);
  if (!TButtonShortLong->isChecked()) TButtonShortLong->setChecked(true);

  FLayoutThread->Prepare(FLayoutStream.get(), FForm, ThreadPIC, ThreadRTF, ThreadPTX, ThreadPOS, ThreadTTL,
                         ThreadLOS, FKT_Erf);
  FLayoutThread->PartIndex = PartNumber;
  SetupMeasureEdit();
  int level = HeadField(&head, "AufEbene").trimmed().toInt();
  if (level < 1 || level > 3) level = 1;
  TOpenDocument::SetCurrentAufEbene(level);
  FLayoutThread->ChainLetter = DocType == dtAbschlagsrechnung ? QLatin1Char('R') : QLatin1Char('N');
  SetDocumentOpen(true);
  TreeReloadPending = true;  // a shown project tree follows the first pass

  WantedPage = 1;
  FocusDirection = 1;
  Relayout();
  EnableLeftToolbar(true);
  if (DocType == dtAbschlagsrechnung)
    ReduceLeftToolbar();
  else
    EnlageLeftToolbar();
  if (!PageOK()) {
    QApplication::restoreOverrideCursor();
    return;
  }
  MakePage(1, true);
  if (DocType == dtAbschlagsrechnung && FPage) FPage->setFocus();
  if (Slots().ShowHeadMarks) Slots().ShowHeadMarks(*this);
  CheckProjectAddress();
  CheckInvoiceRecipient();
  QApplication::restoreOverrideCursor();
  if (DocType == dtAbschlagsrechnung && Slots().Rechnungstext) Slots().Rechnungstext(*this);
}

// FFormHolder is the parent of the form and the page size controller, so deleting it removes the
// old pair together. The old form is gone even when the new one fails; the pointers are then null,
// and FitWorkPageToForm and SetupMeasureEdit check FForm for that.
void TPageEditor::LoadFormFor(int formKind, bool& loaded) {
  delete FFormHolder;
  FFormHolder = new QObject(this);
  FForm = new TZRFormController(FFormHolder);
  loaded = FForm->LoadDocumentForm(formKind);
  if (!loaded) {
    delete FFormHolder;
    FFormHolder = nullptr;
    FForm = nullptr;
    FPageSize = nullptr;
    return;
  }
  FPageSize = new TZRPageSizeController(FFormHolder, FForm);
  FPageSize->ZoomBase = 250;
  FitWorkPageToForm();
}

void TPageEditor::FitWorkPageToForm() {
  // The bands lie at the form's own coordinates (one form pixel per screen pixel at zoom 250),
  // so the page must be as wide as the form's printable width or the right-hand fields are cut
  // off; the height stays the layout pass's page height, scaled like the width.
  const report::TQuickRep* form = FForm ? FForm->Report() : nullptr;
  if (!form) return;
  constexpr double kUnitsPerFormPixel = 254.0 / 96.0;  // 0.1 mm per pixel at 96 dpi
  const double printable = form->PaperWidth() - form->LeftMargin() - form->RightMargin();
  // Example: a paper width of 2100 with margins of 100 each leaves 1900; at form zoom 100 that is
  // 1900 / 2.6458 = 718 pixels.
  const double formPixels = printable * form->Zoom() / (100.0 * kUnitsPerFormPixel);
  if (formPixels <= 0) return;
  // The scale is 1 at kNormalZoom; at twice that, 718 pixels become 1436, and the frame is added
  // unscaled.
  const double scale = double(ZRWorkPage1->Zoom()) / kNormalZoom;
  ZRWorkPage1->resize(int(std::lround(formPixels * scale)) + kWorkPageFrame,
                      int(std::lround(kPageHeight * scale)));
}

// Builds the measurer for the layout thread from the same field and font as the position band. If
// the two differed, pages would break at other places than the bands show. It needs the form from
// LoadFormFor.
void TPageEditor::SetupMeasureEdit() {
  int width = 0;
  if (FForm)
    if (FieldRecord* field = FForm->FindField(QStringLiteral("Position"), QStringLiteral("PosBezeichnung")))
      width = int(field->Width + 0.5);
  FMeasurer = std::make_unique<TRichEditMeasurer>(width);
  // The text's font as the position band shows it, the company's fixed text size included.
  if (PosBandForm::TFieldPlace place; PosBandForm::Field(FPageSize, QStringLiteral("PosBezeichnung"), place)) {
    FMeasurer->SetFont(PosBandForm::TextFont(place));
    // And the position band's own height, so that a page ends where its last band ends.
    PosBandForm::TFieldPlace account;
    const bool hasAccount = PosBandForm::Field(FPageSize, QStringLiteral("PosKonto"), account);
    FMeasurer->SetPositionBand(PosBandForm::TextFont(place), place.Rect.width(), place.FontPixels,
                               hasAccount ? &account.Rect : nullptr);
  }
  // The thread gets a plain pointer while FMeasurer keeps ownership, so each new measurer has to
  // be handed over here. A set MeasurerOverride goes first.
  FLayoutThread->SetMeasurer(MeasurerOverride ? MeasurerOverride : FMeasurer.get());
}

void TPageEditor::SetDocumentOpen(bool open) {
  FDocumentOpen = open;
  if (!open) {
    TOpenDocument::Clear();
    BTRVI::OpenDocumentKonto.clear();
  }
}

// Closes without storing anything. The layout thread is finished before the page is deleted, and
// the head's lock is given back before the document counts as closed.
void TPageEditor::DropDocument() {
  if (!FDocumentOpen) return;
  if (FLayoutThread) {
    FLayoutThread->SetFinished();
    PageOKTerminate();
  }
  delete FPage.data();
  if (FKT_Erf && FKT_Erf->IsOpen()) FKT_Erf->Unlock(0);
  SetDocumentOpen(false);
  EnableLeftToolbar(false);
  changeToolbar(1);
}

// ---- head ----

QString TPageEditor::PrepareHeadForStore() {
  TVAccess& head = *FKT_Erf;
  head.SetFieldValue(QStringLiteral("ausgeschrieben"), QString::number(TOpenDocument::HeadAusgeschrieben()));
  // LeftJustify brings the key to width 10 for the table; StoreHead searches with this same
  // returned form.
  const QString key = TForm_Controll::LeftJustify(HeadField(&head, "KEY").trimmed(), 10);
  head.SetFieldValue(QStringLiteral("KEY"), key);
  head.SetFieldValue(QStringLiteral("NrManuell"),
                     TButtonRenumber->isChecked() ? QStringLiteral("True") : QStringLiteral("False"));
  return key;
}

// First half of storing a new document: puts the first page's entries into the head and inserts
// it. NewDocument stays true, so a failed insert can be repeated; on success the caller has to go
// on with HeadStoredWithFirstElement. For a document already stored it returns 0 and does nothing.
int TPageEditor::InsertHeadWithFirstElement() {
  if (!NewDocument || !FKT_Erf) return 0;
  if (auto* first = qobject_cast<TZRFirstPage*>(FPage.data())) first->StoreHead(FKT_Erf);
  PrepareHeadForStore();
  return FKT_Erf->Insert();
}

// Second half: ends the new state, removes the lock file and gives the reserved number back. A
// second call returns at once because NewDocument is false by then.
void TPageEditor::HeadStoredWithFirstElement() {
  if (!NewDocument || !FKT_Erf) return;
  NewDocument = false;
  const QString key = HeadField(FKT_Erf, "KEY").trimmed();
  ZRFunctions::ReleaseLockFile(key);
  SelectedKey = key;
  ReleaseNewHeadNumber();
  changeToolbar(2);
}

// Inserts or updates the head, then reads it back with a lock, so that the record is current and
// held for the next update. The result is the status of the failed write or of that read; 0 means
// both worked.
int TPageEditor::StoreHead() {
  TVAccess& head = *FKT_Erf;
  const QString key = PrepareHeadForStore();
  const bool inserting = NewDocument;
  const int status = inserting ? head.Insert() : head.Update();
  if (status != 0) {
    // The new head and its number's marker file stay, so that a second try can insert it.
    Messages::ShowError((inserting ? QStringLiteral("Das neue Projekt konnte nicht gespeichert werden.\r\n\r\nStatus: ")
                                   : QStringLiteral("Das Projekt konnte nicht gespeichert werden.\r\n\r\nStatus: ")) +
                        QString::number(status));
    return status;
  }
  if (inserting) {
    NewDocument = false;
    ZRFunctions::ReleaseLockFile(key.trimmed());
  }
  head.ClearBuffer();
  head.SetFieldValue(QStringLiteral("KEY"), key);
  head.SetIndexNumber(6);
  return head.GetEqual(LockBias);
}

// ---- invoice number ----

void TPageEditor::HookInvoiceNumber() {
  auto* first = qobject_cast<TZRFirstPage*>(FPage.data());
  if (!first || !first->AddressBand || !first->AddressBand->RechnungsNr) return;
  TZREdit* edit = first->AddressBand->RechnungsNr;
  edit->installEventFilter(this);
  connect(edit, &QLineEdit::editingFinished, this, [this] { InvoiceNumberExit(); });
  FRememberedInvoiceNumber = edit->text().trimmed();
}

void TPageEditor::InvoiceNumberEnter() {
  auto* first = qobject_cast<TZRFirstPage*>(FPage.data());
  if (first && first->AddressBand && first->AddressBand->RechnungsNr)
    FRememberedInvoiceNumber = first->AddressBand->RechnungsNr->text().trimmed();
}

// Changes only the edit and FRememberedInvoiceNumber; the head's table is not written here. A new
// number needs the user's consent and a lookup that finds it in no project, otherwise the
// remembered number comes back.
void TPageEditor::InvoiceNumberExit() {
  auto* first = qobject_cast<TZRFirstPage*>(FPage.data());
  if (!first || !first->AddressBand || !first->AddressBand->RechnungsNr) return;
  TZREdit* edit = first->AddressBand->RechnungsNr;
  if (!edit->isModified() || edit->text() == FRememberedInvoiceNumber) return;
  const QString number = edit->text().trimmed();
  // QLineEdit's setText also clears the modified mark, so an editingFinished raised while the
  // question takes the focus returns at the check above.
  edit->setText(number);
  if (number == FRememberedInvoiceNumber) {
    edit->setModified(false);
    return;
  }
  bool accepted = false;
  if (Messages::MessageDlg(
          QStringLiteral("Achtung: Möchten Sie die Rechnungsnummer wirklich ändern?\r\n\r\nAlte Rechnungsnr.: ") +
              FRememberedInvoiceNumber + QStringLiteral("\r\n") + QStringLiteral("Neue Rechnungsnr.: ") + number,
          TMsgDlgType::mtConfirmation, mbYes | mbCancel) == mrYes) {
    // TMP_ERF is used so the search does not move FKT_Erf away from the open, locked head.
    TVAccess& check = *TMP_ERF;
    if (FormControll && FormControll->OpenTable(17, &check)) {
      check.ClearBuffer();
      check.SetFieldValue(QStringLiteral("RECHNNR"), number);
      check.SetIndexNumber(3);
      if (check.GetEqual() == 0 && check.FieldValue(QStringLiteral("RECHNNR")).trimmed() == number) {
        Messages::ShowError(QStringLiteral("Die Rechnungsnummer ist bereits im Projekt \"") +
                            check.FieldValue(QStringLiteral("KEY")).trimmed() + QStringLiteral("\" vergeben!"));
      } else {
        accepted = true;
      }
      check.Close();
    }
  }
  if (accepted) {
    edit->setModified(false);
    FRememberedInvoiceNumber = number;
    Messages::ShowInformation(QStringLiteral("Die Rechnungsnummer wurde geändert."));
  } else {
    edit->setText(FRememberedInvoiceNumber);
    edit->setModified(false);
    Messages::ShowInformation(QStringLiteral("Die Rechnungsnummer wurde NICHT geändert."));
  }
}
