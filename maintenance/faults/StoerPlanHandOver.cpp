// The fault-service planning's hand-over part: the invoice of a fault order in the page editor
// and what comes back when the editor goes, the customer-service print, the customer's open
// items and the projects window.

#include "StoerPlan.h"

#include "BTRVIParams.h"
#include "DatenModulBtrieve.h"
#include "EditorCalls.h"
#include "FormControll.h"
#include "MainForm.h"
#include "MaintenanceCalls.h"
#include "Messages.h"
#include "OpenItemsCall.h"
#include "PlanCapture.h"
#include "WindowOpener.h"
#include "GridExport.h"
#include "ZRFunctions.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QCheckBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QStackedWidget>

namespace {

// Suspends the grid's painting while a hand-over walks it.
class THoGridUpdates {
 public:
  // Holds painting off for the guard's lifetime: the destructor turns it back on at every exit,
  // including an exception thrown while the rows are walked. It switches updates on regardless of
  // their earlier state, so use one guard per grid at a time. Copying is deleted because a copy's
  // end would resume painting early.
  explicit THoGridUpdates(QWidget* grid) : FGrid(grid) { FGrid->setUpdatesEnabled(false); }
  ~THoGridUpdates() { FGrid->setUpdatesEnabled(true); }
  THoGridUpdates(const THoGridUpdates&) = delete;
  THoGridUpdates& operator=(const THoGridUpdates&) = delete;

 private:
  // Not owned; the grid must outlive the guard.
  QWidget* FGrid;
};

}  // namespace

// ---- "Erfa&ssen" ------------------------------------------------------------------------------

void TStoerPlan::FillFaultPresets(const TCaptureSource& source, int32_t counter, bool lockShown, const QString& customer,
                                  bool betrInRec, TMaintenanceInvoiceData& data) {
  data.Clear();
  data.FromFaultService = true;
  data.InvoiceAccount.clear();
  data.OperatorAccount.clear();
  data.MaintProject = 0;
  data.MaintSite.clear();
  data.MaintDevice.clear();
  // While the lock note covers the project tabs, no account, project, site or device is taken from
  // the records, so the invoice carries nothing the user can't see. Each number otherwise depends
  // on its own record having been found: a missing device still leaves project and site preset.
  if (!lockShown) {
    TPlanCapture::FillAccounts(source, data);
    if (source.ProjectFound) data.MaintProject = source.Konto;
    if (source.SiteFound) data.MaintSite = source.SiteStOrtNr;
    if (source.DeviceFound) data.MaintDevice = source.DeviceAnlNr;
  }
  // Covers the locked case as well as records that yield no invoice account: the head's customer
  // is then the one billed.
  if (data.InvoiceAccount.trimmed().isEmpty()) data.InvoiceAccount = customer;
  if (!source.FKTProjektNr.trimmed().isEmpty()) return;  // an existing document keeps its own head
  data.FlatPrice = 0;
  // All three levels must be found and have a number. With project 1001 and site 02 but no device,
  // this is false: project and site stay preset from above, while contract, report template and
  // address are left out.
  const bool complete = !lockShown && source.ProjectFound && source.Konto != 0 && source.SiteFound &&
                        !source.SiteStOrtNr.isEmpty() && source.DeviceFound && !source.DeviceAnlNr.isEmpty();
  if (complete) {
    if (source.ContractFound) {
      data.MaintContract = source.VertragNr;
      data.ReportTemplate = source.Wartbericht;
    }
    data.PlanEntryCounter = -1;
  }
  // Set for an incomplete order too, since the link to the fault order doesn't depend on its
  // project data.
  data.FaultOrderCounter = counter;
  data.NewAddressKind.clear();
  data.NewAddress = TPlanAddress();
  data.PlanBetr = QStringList(5);
  if (complete && !source.BetreiberNr.isEmpty()) TPlanCapture::FillAddress(source, betrInRec, data);
}

void TStoerPlan::T_Button_ErfassenClick() {
  if (!FStarted || Grid->SelectedCount() != 1) return;
  // Pending input in the grid goes into the order first.
  if (QWidget* focus = QApplication::focusWidget(); focus && Grid->View()->isAncestorOf(focus)) Grid->View()->setFocus();
  const QMap<QString, QString> order = FLogic->ReadOrder(Grid->CurrentKey());
  // An order that can't be read any more, or one with status 0 or 1, opens no editor. A status
  // that isn't a number converts to 0 and is stopped here as well.
  if (order.isEmpty() || order.value(QStringLiteral("Status")).trimmed().toInt() <= 1) return;
  if (FindOpenWindow(QStringLiteral("PageEditor"))) return;
  bool ok = false;
  int32_t counter = order.value(QStringLiteral("SatzZaehler")).trimmed().toInt(&ok);
  // With -1 the editor still opens, but PageEditorClosed returns at once for a negative counter,
  // so no order is changed at the end.
  if (!ok) counter = -1;

  TCaptureSource source;
  source.Satzzaehler = counter;
  source.ProjNr = order.value(QStringLiteral("ProjNr")).trimmed();
  source.StOrtNr = order.value(QStringLiteral("StOrtNr")).trimmed();
  source.AnlNr = order.value(QStringLiteral("AnlNr")).trimmed();
  source.VertragNR = order.value(QStringLiteral("VertragNR")).trimmed();
  source.FKTProjektNr = order.value(QStringLiteral("FKTProjektNr")).trimmed();
  // Read before the editor is opened, so a failing read ends with a message and leaves no
  // half-prepared editor behind.
  try {
    TPlanCapture capture(*FModule);
    capture.ReadRecords(source);
  } catch (const std::exception& e) {
    Messages::ShowError(QString::fromUtf8(e.what()));
    return;
  }

  QWidget* editor = nullptr;
  if (OpenEditor)
    editor = OpenEditor();
  else if (Hauptform && Hauptform->Opener())
    editor = Hauptform->Opener()->OpenChildWindow(9, QStringLiteral("Wartungsrechnungen"));
  TMaintenanceInvoiceData* data = editor ? MaintenanceInvoiceData(editor) : nullptr;
  if (!data) {
    Messages::ShowError(QStringLiteral("Der Dokumenten-Editor konnte nicht geöffnet werden."));
    return;
  }
  SetWartungMode(editor, true);
  SetFromPlanning(editor, true);
  // Presets, titles and closing callback are all in place before OpenDocumentByKey starts the
  // document at the end.
  FillFaultPresets(source, counter, FDetailStack->currentWidget() == LockPanel, Field(QStringLiteral("ADR.Konto"))->text(),
                   BTRVI::BetrInRec, *data);
  editor->setWindowTitle(QStringLiteral("Wartungsrechnungen"));
  if (auto* sub = qobject_cast<QMdiSubWindow*>(editor->parentWidget())) sub->setWindowTitle(editor->windowTitle());
  // The editor's end acts on this order, by its counter, also when this window has gone.
  QPointer<TStoerPlan> self(this);
  btrv::TDM_Btrieve* module = FModule;
  // The lambda shares ownership of the flag and reads it only when the editor closes. A change
  // made while the editor is open therefore counts, and the value stays readable after this window
  // is destroyed. The module is held as a plain pointer and must outlive the editor.
  std::shared_ptr<bool> deleteEntry = FDeleteEntry;
  SetEditorClosedCallback(editor, [self, module, counter, deleteEntry](const QString& key, bool booked) {
    TStoerPlan::PageEditorClosed(self, module, counter, key, booked, *deleteEntry);
  });
  // An empty key asks for a new document; an existing one is passed padded to ten characters.
  OpenDocumentByKey(editor, source.FKTProjektNr.isEmpty() ? QString() : TForm_Controll::LeftJustify(source.FKTProjektNr, 10));
}

void TStoerPlan::PageEditorClosed(QPointer<TStoerPlan> window, btrv::TDM_Btrieve* module, int32_t counter,
                                  const QString& key, bool booked, bool deleteEntry) {
  const QString trimmed = key.trimmed();
  if (trimmed.isEmpty() || counter < 0 || !module) return;
  const QString orderKey = QString::number(counter);
  QString error;
  bool changed = false;
  try {
    // The window's own tables while it is there; otherwise tables of this call.
    std::unique_ptr<TStoerPlanLogic> own;
    // The window may exist without open tables, so IsOpen is checked too. The temporary logic is
    // held by own, declared outside the branch so that it lives until the work below is finished.
    TStoerPlanLogic* logic = window && window->FLogic && window->FLogic->IsOpen() ? window->FLogic.get() : nullptr;
    if (!logic) {
      own = std::make_unique<TStoerPlanLogic>(*module);
      own->Open();
      logic = own.get();
    }
    // Read afresh, because the order may have been changed or deleted while the editor was open.
    const QMap<QString, QString> order = logic->ReadOrder(orderKey);
    if (order.isEmpty()) return;  // gone meanwhile
    if (booked && deleteEntry) {
      const TStoerPlanLogic::TDeleteResult r = logic->DeleteOrders({orderKey});
      changed = r.Deleted > 0;
      // Nothing deleted is an error only if the order is still there; if someone else removed it
      // in the meantime, the wanted result is reached and no message appears.
      if (!changed && !logic->ReadOrder(orderKey).isEmpty()) error = TStoerPlanLogic::LockedEditText();
    } else if (order.value(QStringLiteral("FKTProjektNr")).trimmed().isEmpty()) {
      const TStoerPlanLogic::TResult r =
          logic->WriteOrder(orderKey, {{QStringLiteral("FKTProjektNr"), trimmed.left(10)}}, &error);
      changed = r == TStoerPlanLogic::TResult::Done;
    }
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  if (window && changed) window->RefreshKeepingPosition();
  if (!error.isEmpty()) Messages::ShowError(error);
}

// ---- "&Ausgabe" -------------------------------------------------------------------------------

void TStoerPlan::T_Button_AusgabeClick() {
  if (!FStarted) return;
  try {
    if (FLogic->Count() == 0) return;
    THoGridUpdates suspended(Grid);
    TWartKDSDruckCall call;
    call.PrintKind = QLatin1Char('S');
    int total = 0, selected = 0;
    for (const auto& [key, isSelected] : Grid->RowsInOrder()) {
      // Every row goes along in grid order, flagged by its selection: key 42 becomes "S00042" when
      // selected and "-00042" when not.
      call.Selection << (isSelected ? QStringLiteral("S") : QStringLiteral("-")) +
                            QStringLiteral("%1").arg(key.trimmed().toInt(), 5, 10, QLatin1Char('0'));
      ++total;
      if (isSelected) ++selected;
    }
    call.NurSelektierte = call.NurSelektierteEnabled = selected > 0;
    call.Info = QStringLiteral("Selektierte Einträge: %1, Einträge gesamt: %2").arg(selected).arg(total);
    ShowWartKDSDruck(this, call);
  } catch (const std::exception&) {
    Messages::ShowError(QStringLiteral("Fehler in der Funktion \"Ausgabe\" aufgetreten!"));
  }
}

// ---- open items -------------------------------------------------------------------------------

void TStoerPlan::SBOPClick() {
  const QString account = Field(QStringLiteral("ADR.Konto"))->text().trimmed();
  if (account.isEmpty()) return;
  ShowOpenItems(this, QLatin1Char('D'), BTRVI::FibuMandant, account);
}

// ---- "&Wartungsprojekt" -----------------------------------------------------------------------

QString TStoerPlan::ProjectsKey() const {
  QString key = Field(QStringLiteral("WPJ.Konto"))->text();
  // Stops at the first empty level so that the positions keep their meaning: project 1001, site
  // 02, no device and contract 5 give "1001.02", not "1001.02.5".
  for (const char* part : {"WSO.StOrtNr", "WAN.AnlNr", "WVE.VertragNr"}) {
    const QString v = Field(QString::fromLatin1(part))->text();
    if (v.isEmpty()) break;
    key += QLatin1Char('.') + v;
  }
  return key;
}

void TStoerPlan::T_Button_WProjektClick() {
  if (!FStarted || FProjectsOpen) return;
  if (FindOpenWindow(QStringLiteral("WartProjekte"))) {
    // FindOpenWindow has just brought the projects window to the top, so this window is raised
    // again for the message.
    raise();
    Messages::ShowError(QStringLiteral("Diese Funktion steht nur zur Verfügung, wenn das\r\nFenster \"Wartungsprojekte\" geschlossen ist."));
    return;
  }
  if (Field(QStringLiteral("WPJ.Konto"))->text().trimmed().isEmpty() || FDetailStack->currentWidget() == LockPanel) {
    Messages::ShowError(QStringLiteral("Zu diesem Kunden existiert kein Projekt. Bitte legen Sie ein\r\nneues Projekt über "
                                       "\"Daten verwalten, Wartungsprojekte\" an."));
    return;
  }
  // Taken before the lock note is shown and the project lock released.
  const QString key = ProjectsKey();
  ShowLockNote(QStringLiteral("Projekt ist zur Bearbeitung"), QStringLiteral("im Modul \"Wartungsprojekte\" geöffnet!"));
  setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FLogic->ReleaseProjectLock();
  // Set before the call, because ProjectsWindowClosed does nothing without it. It also makes the
  // clean-up run once per opening, which keeps the override cursor's set and restore paired.
  FProjectsOpen = true;
  TWartProjekteCall call;
  call.Key = key;
  call.Caller = this;
  QPointer<TStoerPlan> self(this);
  call.OnCallerClose = [self](QWidget*) {
    if (self) self->ProjectsWindowClosed();
  };
  // A failed opening is undone through the same path as a normal close.
  if (!ShowWartProjekte(this, call)) ProjectsWindowClosed();
}

void TStoerPlan::ProjectsWindowClosed() {
  if (!FProjectsOpen) return;
  FProjectsOpen = false;
  HideLockPanel();
  setEnabled(true);
  QApplication::restoreOverrideCursor();
  // The project may have been edited in the other window, so the details are read again.
  LoadDetails();
  SelectionChange();
}

// ---- the grid's exports ------------------------------------------------------------------------

void TStoerPlan::ExportGrid(const QString& format, bool all) {
  const bool html = format == QLatin1String("html");
  const QString name = html ? QStringLiteral("WartPlan.htm") : QStringLiteral("WartPlan.txt");
  const QString title = html ? QString() : QStringLiteral("Sichert selektierte Daten als Textdatei");
  const QString filter = html ? QStringLiteral("HTML File (*.htm *.html)") : QStringLiteral("Textdatei (*.txt)");
  QString path;
  if (html && Messages::MessageDlg(QStringLiteral("Datei: ") + name + QStringLiteral(" auf dem Desktop ablegen?"),
                                   TMsgDlgType::mtInformation, mbYesNo) == mrYes) {
    // Without a desktop folder the save dialog asks instead of nothing happening.
    const QString desktop = ZRFunctions::GetSpecialFolder(0);
    // Joined without a separator, so the folder has to end with one.
    if (!desktop.isEmpty()) path = desktop + name;
  }
  if (path.isEmpty()) {
    if (SaveTarget)
      path = SaveTarget(title, name, filter);
    else
      path = QFileDialog::getSaveFileName(this, title, name, filter);
    if (path.isEmpty()) return;
    // "liste" becomes "liste.htm", while "liste.html" stays as typed.
    if (html && QFileInfo(path).suffix().isEmpty()) path += QStringLiteral(".htm");
  }
  QStringList captions;
  // The text export saves the selected rows, as its title says; all of them without a selection.
  const QVector<QStringList> rows = Grid->ExportRows(html ? all : Grid->SelectedCount() == 0, captions);
  const QString text = html ? GridExport::HtmlTable(QStringLiteral("Störungsplanung"), captions, rows)
                            : GridExport::TextTable(captions, rows);
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
  // export leaves an existing file as it was.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit())
    Messages::ShowError(QStringLiteral("Die Datei \"%1\" konnte nicht geschrieben werden.").arg(QDir::toNativeSeparators(path)));
}
