// The page editor's saving and closing: "&Schließen" stores the head and returns to the document
// choice, the close query holds the window while the page preparation runs, the four last
// documents, the planning windows' entry points and the guard against exceptions that would
// otherwise cross the event loop.
#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QMainWindow>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QProgressBar>
#include <QSpinBox>
#include <QStatusBar>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>

#include "BTRVIParams.h"
#include "LastDocuments.h"
#include "Messages.h"
#include "PageEdit.h"
#include "PositionTreeModel.h"
#include "ProgramApplication.h"
#include "TVAccess.h"
#include "ZRCustomBand.h"
#include "ZRPages.h"
#include "ZRPositionController.h"

namespace {

// The right button released on "&Schließen" saves as the left click does.
class TSpeichernRightButton : public QObject {
 public:
  explicit TSpeichernRightButton(TPageEditor* editor) : QObject(editor), FEditor(editor) {}
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
      if (auto* button = qobject_cast<QWidget*>(watched); button && button->isEnabled()) {
        FEditor->TButtonSpeichernMouseUp();
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  TPageEditor* FEditor;
};

// Nothing is shown in a box (a stray exception must not stop the user's work), but nothing is
// lost either: the text goes to the user's log and the main window's status bar says so.
void LogStrayException(const QString& text) {
  QFile log(BTRVI::UserDataDir + QStringLiteral("_Orvilan.log"));
  if (log.open(QIODevice::Append | QIODevice::Text)) {
    QTextStream out(&log);
    out << QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) << QStringLiteral("  ")
        << QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '))
        << QLatin1Char('\n');
  }
  for (QWidget* top : QApplication::topLevelWidgets())
    if (auto* main = qobject_cast<QMainWindow*>(top))
      main->statusBar()->showMessage(QStringLiteral("Ein Fehler wurde protokolliert: ") + text, 15000);
}

void CloseSavedEditorWindow(TPageEditor* editor) {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(editor->parentWidget()))
    sub->close();
  else
    editor->close();
}

TPageEditor* PlanningEditorOf(QWidget* widget) {
  if (auto* sub = qobject_cast<QMdiSubWindow*>(widget)) widget = sub->widget();
  return qobject_cast<TPageEditor*>(widget);
}

}  // namespace

void TPageEditor::InstallSaveCommands() {
  Slots().Speichern = [](TPageEditor& e) { e.TButtonSpeichernClick(); };
  Slots().CloseDocument = [](TPageEditor& e) { e.SaveAndClose(); };
  Slots().LastDoc = [](TPageEditor& e) {
    e.PopupLastDoc->popup(e.TButtonLastDoc->mapToGlobal(QPoint(0, e.TButtonLastDoc->height())));
  };
  Slots().Explorer = [](TPageEditor& e) { e.TButtonExplorerClick(); };
  Slots().ExplorerWert = [](TPageEditor& e) { e.TButtonExplorerWertClick(); };
}

void TPageEditor::InstallSaveHandlers() {
  const QList<QAction*> items = PopupLastDoc->actions();
  for (int i = 0; i < 4 && i < items.size(); ++i) {
    LDN[i] = items[i];
    LDN[i]->setObjectName(QStringLiteral("LDN") + QString::number(i + 1));
    connect(LDN[i], &QAction::triggered, this, [this, i] { GetDirectDoc(LDN[i]); });
  }
  TButtonSpeichern->installEventFilter(new TSpeichernRightButton(this));
  // A close that waited for the page preparation goes on at its end.
  connect(this, &TPageEditor::LayoutProgressed, this, [this] {
    if (FClosePending && TButtonLastPage->isEnabled())
      QTimer::singleShot(0, this, [this] {
        if (FClosePending) CloseSavedEditorWindow(this);
      });
  });
  // From the first editor on, for the rest of the program's run.
  if (!TProgramApplication::HasStrayExceptionHandler())
    TProgramApplication::SetStrayExceptionHandler(&LogStrayException);
}

// ---- saving and closing ----

bool TPageEditor::SaveAndClose() {
  if (!FDocumentOpen) {
    if (!FProgress->isVisible() && !Closing && !WindowClosing) CloseSavedEditorWindow(this);
    return true;
  }
  if (FBusy > 0) return false;
  TVAccess& head = *FKT_Erf;
  if (FLayoutThread) FLayoutThread->SetFinished();
  QApplication::processEvents();
  LeaveBand(GetActiveBand(false));
  if (FPage && FPage->PageNumber > 1) {
    WantedPage = 1;
    if (!PageOK()) return false;
    MakePage(1, false);
  }
  FWorkDock->setFocus();
  EnableLeftToolbar(false);
  if (ExplorerShown) {
    RememberedTreeTop = 0;
    CloseTreeTables();
  }
  if (auto* first = qobject_cast<TZRFirstPage*>(FPage.data())) first->StoreHead(&head);
  // Writes Key, ausgeschrieben and NrManuell, inserts or updates the head and shows a failure.
  if (StoreHead() != 0) {
    // Stored positions without their head would be lost to the document choice (a new
    // project's head is not in the file): the document stays open to be saved again.
    EnableLeftToolbar(true);
    if (DocType == dtAbschlagsrechnung)
      ReduceLeftToolbar();
    else
      EnlageLeftToolbar();
    Relayout();
    if (ExplorerShown) LoadPositionTree();
    return false;
  }
  NewDocument = false;
  AddLastDocument();
  const QString key = head.FieldValue(QStringLiteral("KEY")).trimmed();
  DropDocument();  // frees the page, releases the head's lock, start toolbar
  if (FTreeModel) FTreeModel->Clear();
  SelectedKey = ProjectKey = key;
  if (FWartungMode && FromPlanning && !Closing && !WindowClosing) {
    CloseSavedEditorWindow(this);
    return true;
  }
  if (BTRVI::LetzteKommNr.trimmed() != key) BTRVI::LetzteKommNr = key;
  changeToolbar(1);
  QApplication::processEvents();
  return true;
}

void TPageEditor::TButtonSpeichernClick() {
  if (FBusy > 0) return;
  FClosePending = false;  // the user chose to save instead
  BTRVI::OpenDocumentKonto.clear();
  SaveAndClose();
}

void TPageEditor::TButtonSpeichernMouseUp() {
  if (FBusy > 0) return;
  SaveAndClose();
}

void TPageEditor::TButtonBeendenClick() { CloseSavedEditorWindow(this); }

bool TPageEditor::FormCloseQuery() {
  if (FCloseAllowed) {
    BTRVI::OpenDocumentKonto.clear();
    return true;
  }
  if (!FWartungMode && FToolbarKind == 2 && !TButtonLastPage->isEnabled() && isVisible() && !FClosePending) {
    // The page preparation ends first: the window closes then (the event loop runs meanwhile,
    // so that a second request can reach the question below).
    FClosePending = true;
    return false;
  }
  const bool saveShown = TButtonSpeichern->isVisibleTo(this);
  bool canClose = !FDocumentOpen || (TButtonLastPage->isEnabled() && saveShown) ||
                  (FProgress->isVisibleTo(this) && saveShown);
  // A hidden window (its close was deferred behind a wait) has nobody to ask.
  if (FWartungMode || !isVisible()) canClose = true;
  if (!canClose) {
    QApplication::processEvents();
    if (!TButtonLastPage->isEnabled() && TButtonSpeichern->isVisibleTo(this) &&
        Messages::MessageDlg(
            QStringLiteral("Für dieses Projekt wird momentan der Seitenneuaufbau\r\nvorbereitet. Möchten Sie "
                           "trotzdem das Projekt schließen?\r\n\r\nAchtung: Es kann zu Datenverlust führen, wenn Sie "
                           "den\r\nSeitenneuaufbau abbrechen. Führen Sie diese Funktion wirklich\r\nnur dann aus, "
                           "wenn das Projekt hängt und Orvilan® nicht mehr reagiert."),
            TMsgDlgType::mtConfirmation, mbYes | mbCancel) == mrYes)
      canClose = true;
  }
  FClosePending = false;
  if (canClose) FCloseAllowed = true;
  BTRVI::OpenDocumentKonto.clear();
  return canClose;
}

// ---- last documents ----

void TPageEditor::LoadLastDocuments() {
  const QStringList entries = TLastDocuments(FWartungMode).Load();
  for (int i = 0; i < 4; ++i) {
    if (!LDN[i]) continue;
    LDN[i]->setText(TLastDocuments::MenuCaption(entries.value(i)));
    LDN[i]->setData(entries.value(i));
  }
}

void TPageEditor::AddLastDocument() {
  TVAccess& head = *FKT_Erf;
  QStringList entries;
  TLastDocuments(FWartungMode)
      .Add(head.FieldValue(QStringLiteral("KEY")), head.FieldValue(QStringLiteral("Bezeichn")).trimmed(), &entries);
  for (int i = 0; i < 4; ++i) {
    if (!LDN[i]) continue;
    LDN[i]->setText(TLastDocuments::MenuCaption(entries.value(i)));
    LDN[i]->setData(entries.value(i));
  }
}

void TPageEditor::GetDirectDoc(QAction* item) {
  if (FBusy > 0 || FDocumentOpen || !item) return;
  const QString key = TLastDocuments::KeyOfEntry(item->data().toString());
  if (key.isEmpty()) return;
  ZoomWorkSize->setChecked(true);
  SpinEdit1->setValue(250);
  ZRWorkPage1->SetZoom(250);
  ZRWorkPage1->resize(568, 830);
  SelectedKey = key;
  SelectedHeadPosition = 0;
  SelectedPosition = 0;
  OpenProject();
}

// ---- entry points ----

void TPageEditor::OpenDocumentByKey(const QString& key) {
  QApplication::processEvents();
  if (FBusy > 0 || FDocumentOpen) return;
  if (key.trimmed().isEmpty()) {
    TButtonNeuanlegenClick();
    return;
  }
  SelectedKey = key.trimmed();
  SelectedHeadPosition = 0;
  SelectedPosition = 0;
  ZoomWorkSize->setChecked(true);
  SpinEdit1->setValue(250);
  ZRWorkPage1->SetZoom(250);
  ZRWorkPage1->resize(568, 830);
  OpenProject();
}

void OpenDocumentByKey(QWidget* editor, const QString& key) {
  if (TPageEditor* e = PlanningEditorOf(editor)) e->OpenDocumentByKey(key);
}

QString GetProjectKey(QWidget* editor) {
  const TPageEditor* e = PlanningEditorOf(editor);
  return e ? e->GetProjectKey() : QString();
}

void SetWartungMode(QWidget* editor, bool on) {
  if (TPageEditor* e = PlanningEditorOf(editor)) e->SetWartungMode(on);
}

TMaintenanceInvoiceData* MaintenanceInvoiceData(QWidget* editor) {
  TPageEditor* e = PlanningEditorOf(editor);
  return e ? &e->Plan : nullptr;
}

void SetFromPlanning(QWidget* editor, bool on) {
  if (TPageEditor* e = PlanningEditorOf(editor)) e->FromPlanning = on;
}

bool EditorBookedFlag(QWidget* editor) {
  const TPageEditor* e = PlanningEditorOf(editor);
  return e && e->EditorBooked;
}

void SetEditorClosedCallback(QWidget* editor, TEditorClosedCallback callback) {
  if (TPageEditor* e = PlanningEditorOf(editor)) e->ClosedCallback = std::move(callback);
}

void TPageEditor::RunClosedCallback() {
  if (!ClosedCallback) return;
  // Taken out first: the call runs once, also when it closes windows itself.
  const TEditorClosedCallback callback = std::move(ClosedCallback);
  ClosedCallback = nullptr;
  try {
    callback(GetProjectKey().trimmed(), EditorBooked);
  } catch (const std::exception& e) {
    Messages::ShowError(QString::fromUtf8(e.what()));
  }
}
