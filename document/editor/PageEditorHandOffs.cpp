// The page editor's hand-offs to other windows: printing the document through "Dokumente
// drucken" (reached through DocPrintCall.h, so the editor links no print code), the active
// position to the calculation, its bill of materials, its suppliers and its quantity take-off
// (also fed with a dropped text), and the price alignment of the whole document.
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDropEvent>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QComboBox>
#include <QProgressBar>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <functional>
#include <memory>

#include "BTRVIParams.h"
#include "CalcCalls.h"
#include "DocPrintCall.h"
#include "Kalk.h"
#include "Messages.h"
#include "PageEdit.h"
#include "PriceAlignment.h"
#include "TVAccess.h"
#include "ZRAdressBand.h"
#include "ZRBandEdits.h"
#include "ZRCustomBand.h"
#include "ZRInfo.h"
#include "ZRLiefListe.h"
#include "ZRPages.h"
#include "ZRPosBand.h"
#include "ZRStream.h"

void TPageEditor::TButtonDruckenClick() {
  if (FBusy > 0 || !FDocumentOpen || !FKT_Erf) return;
  TVAccess& head = *FKT_Erf;
  // A changed invoice number is confirmed (or put back) before the head is written.
  InvoiceNumberExit();
  // The press on "Aus&gabe" may already have left the band (the sub-window took the focus): the
  // band the click left is the one to give back its focus and toolbar after the print.
  QPointer<TZRCustomBand> band = EditedBand();
  LeaveBand(band);
  auto* first = qobject_cast<TZRFirstPage*>(FPage.data());
  if (first) first->StoreHead(&head);
  // StoreHead justifies the key and shows its own message; printing a head that could not be
  // saved would print what the file does not hold.
  if (StoreHead() != 0) return;
  const int32_t headPosition = head.Position();
  NewDocument = false;

  TDocPrintCall call;
  call.HeadPosition = headPosition;
  call.DocType = DocTypeText(DocType);
  call.PartNo = DocTypeHasPartNumber(DocType) ? PartNumber : 0;
  call.StartPage = 0;
  call.Copies = head.FieldValue(QStringLiteral("REC_KOPIE")).trimmed().toInt() + 1;
  call.Maintenance = FWartungMode;
  call.HeadInvoiceNo = head.FieldValue(QStringLiteral("RECHNNR")).trimmed();
  call.ProjectKey = head.FieldValue(QStringLiteral("KEY")).trimmed();
  call.SkontoSelection = SkontoSelection;
  call.SkontoTexts = SkontoTexts;
  // A direct invoice has no print form: the dialog is not prepared for it. The print run writes
  // numbers, dates and its marks into the head through a view of its own, which the editor's
  // lock would refuse as if another workstation held the head; the lock is taken again below.
  if (DocType != dtDirektrechnung) {
    head.Unlock();
    ShowDocPrint(this, call);
  }
  SkontoSelection = call.SkontoSelection;
  SkontoTexts = call.SkontoTexts;
  // Once booked, the document stays booked for the planning window: a later preview books
  // nothing, and clearing the flag then would leave the booked invoice's contract unadvanced.
  if (call.Booked) EditorBooked = true;
  if (!FKT_Erf) return;

  // Printing may have assigned numbers and dates: the head is read again, locked as before.
  head.SetPosition(headPosition);
  if (const int status = head.GetDirect(LockBias); status != 0)
    Messages::ShowError(status == 84 || status == 85
                            ? QStringLiteral("Der Dokumentkopf wird an einem anderen Arbeitsplatz bearbeitet.")
                            : QStringLiteral("Der Dokumentkopf konnte nicht wieder gelesen werden (Status %1).").arg(status));
  first = qobject_cast<TZRFirstPage*>(FPage.data());
  const bool numbered = DocType == dtAbschlagsrechnung || DocType == dtTeilRechnung ||
                        DocType == dtSchlussrechnung || (DocType == dtRechnung && FWartungMode);
  if (numbered && first && first->AddressBand) {
    first->AddressBand->LoadHead(&head);
    InvoiceNumberEnter();
  }
  if (band) {
    // Activating gives the band its toolbar state (long text, closing text, ...) again.
    band->setFocus();
    if (band->Left()) band->Activate(band);
  } else if (HeadErstePos() == 0 && first && first->AddressBand) {
    first->AddressBand->setFocus();
  }
}

// ---- hand-offs of the active position ----

namespace {

// Runs its step when the scope ends, also when a window or the engine throws.
class THandOffFinally {
 public:
  explicit THandOffFinally(std::function<void()> step) : FStep(std::move(step)) {}
  ~THandOffFinally() {
    if (FStep) FStep();
  }
  THandOffFinally(const THandOffFinally&) = delete;
  THandOffFinally& operator=(const THandOffFinally&) = delete;

 private:
  std::function<void()> FStep;
};

// The text drop target of the active position band: the band and its edits take a dropped
// text/plain (the edits would otherwise insert it) and hand it to the editor once the drop
// has returned to the source.
class TDropTextTarget : public QObject {
 public:
  explicit TDropTextTarget(TPageEditor* editor) : QObject(editor), FEditor(editor) {}

  void Attach(QWidget* band) {
    Detach();
    FBand = band;
    if (!band) return;
    FAccepted = band->acceptDrops();
    band->setAcceptDrops(true);
    band->installEventFilter(this);
    for (QWidget* child : band->findChildren<QWidget*>())
      if (child->acceptDrops()) child->installEventFilter(this);
  }
  void Detach() {
    if (!FBand) return;
    FBand->removeEventFilter(this);
    for (QWidget* child : FBand->findChildren<QWidget*>()) child->removeEventFilter(this);
    FBand->setAcceptDrops(FAccepted);
    FBand = nullptr;
  }
  QWidget* Band() const { return FBand; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::DragEnter:
      case QEvent::DragMove: {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (!drag->mimeData() || !drag->mimeData()->hasText()) return false;
        drag->acceptProposedAction();
        return true;
      }
      case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        if (!drop->mimeData() || !drop->mimeData()->hasText()) return false;
        const QString text = drop->mimeData()->text();
        const bool ctrl = drop->modifiers().testFlag(Qt::ControlModifier);
        QPoint at = QCursor::pos();
        if (auto* w = qobject_cast<QWidget*>(watched)) at = w->mapToGlobal(drop->position().toPoint());
        drop->acceptProposedAction();
        QPointer<TPageEditor> editor(FEditor);
        QTimer::singleShot(0, FEditor, [editor, text, ctrl, at] {
          if (editor) editor->DropTextTarget1Drop(text, ctrl, at);
        });
        return true;
      }
      default:
        return false;
    }
  }

 private:
  TPageEditor* FEditor;
  QPointer<QWidget> FBand;
  bool FAccepted = false;
};

QString HandOffHeadKey(const TVAccess* head) {
  return head ? head->FieldValue(QStringLiteral("KEY")).trimmed() : QString();
}

}  // namespace

void TPageEditor::InstallHandOffCommands() {
  Commands& c = Slots();
  c.Drucken = [](TPageEditor& e) { e.TButtonDruckenClick(); };
  c.Kalk = [](TPageEditor& e) { e.TButtonKalkClick(); };
  c.Stkl = [](TPageEditor& e) { e.TButtonStklClick(); };
  c.Aufmass = [](TPageEditor& e) { e.TButtonAufmassClick(); };
  c.KalkAbgleich = [](TPageEditor& e) { e.TButtonKalkAbgleichClick(); };
  // The project windows (PageEditorProject.cpp).
  InstallProjectCommands();
}

void TPageEditor::AttachDropTarget(TZRCustomBand* band) {
  DroppedText.clear();
  if (!FDropTarget) FDropTarget = new TDropTextTarget(this);
  static_cast<TDropTextTarget*>(FDropTarget)->Attach(qobject_cast<TZRPosBand*>(band));
  FDropBand = qobject_cast<TZRPosBand*>(band);
}

void TPageEditor::DetachDropTarget(TZRCustomBand* band) {
  if (!FDropTarget || (band && FDropBand != band)) return;
  static_cast<TDropTextTarget*>(FDropTarget)->Detach();
  FDropBand = nullptr;
}

// What the change callback marked survives the band's activation (which starts it unchanged),
// so that leaving the band stores it.
constexpr const char* kChangedByHandOff = "ChangedByHandOff";

void TPageEditor::ReturnToBand(TZRCustomBand* band, bool focus) {
  if (!band || !FPage || !FPage->Bands.contains(band)) return;
  if (focus) band->setFocus();
  if (band->Left()) band->Activate(band);
  if (band->property(kChangedByHandOff).toBool()) {
    band->setProperty(kChangedByHandOff, QVariant());
    band->SetModified();
  }
  AttachDropTarget(band);
}

int TPageEditor::StoreNewHead() {
  int status = 0;
  if (NewDocument && FKT_Erf) {
    if (auto* first = qobject_cast<TZRFirstPage*>(FPage.data())) first->StoreHead(FKT_Erf);
    // StoreHead inserts a new head (NewDocument), justifies its key, reads it again with the
    // lock and releases the key's marker; a failure is shown there and the head stays new.
    status = StoreHead();
    if (status != 0) return status;
    SelectedKey = ProjectKey = HandOffHeadKey(FKT_Erf);
    ReleaseNewHeadNumber();
  }
  NewDocument = false;
  changeToolbar(2);
  return status;
}

void TPageEditor::PositionChanged(QObject*, const QString& tag, double value, TVAccess* positionTable) {
  QApplication::processEvents();
  auto* band = qobject_cast<TZRPosBand*>(TargetBand.data());
  if (!band) return;
  if (tag == QLatin1String("MAS")) {
    if (TZRNumEdit* quantity = band->QuantityEdit()) quantity->SetAsFloat(value);
    band->CalcPrice();
  } else if (positionTable) {
    band->RefreshFromRecord(positionTable);
  }
  band->SetModified();
  band->setProperty(kChangedByHandOff, true);
}

TKalkulationCall TPageEditor::KalkulationCall(TZRCustomBand* band, int mode) {
  TKalkulationCall call;
  call.Kopf = FKT_Erf;
  call.PositionRecord = band->RecordPosition();
  call.ErstePos = HeadErstePos();
  call.ProjektKey = HandOffHeadKey(FKT_Erf);
  call.Modus = mode;
  call.OhneEndpreis = false;
  call.OnPositionChanged = [this](QWidget* sender, const QString& tag, TVAccess* table, double value) {
    PositionChanged(sender, tag, value, table);
  };
  return call;
}

void TPageEditor::TButtonKalkClick() {
  QApplication::processEvents();
  if (FBusy > 0 || !FPage || !FBandDock->isEnabled()) return;
  TargetBand = nullptr;
  auto* pos = qobject_cast<TZRPosBand*>(EditedBand());
  if (!pos) {
    QApplication::processEvents();
    return;
  }
  TargetBand = pos;
  if (pos->UnitEdit()->text().trimmed() == QLatin1String("%")) return;
  LeaveBand(pos);
  if (StoreNewHead() != 0) return ReturnToBand(TargetBand, true);
  TKalkulationCall call = KalkulationCall(pos, 1);
  {
    THandOffFinally after([this, &call] {
      if (call.FKopfGeschrieben) CalcBands();
      if (call.FPositionenNeu) Relayout();
      ReturnToBand(TargetBand, true);
      QApplication::processEvents();
    });
    ShowKalkulation(this, call);
  }
}

void TPageEditor::TButtonStklClick() { OpenBillOfMaterials(); }

void TPageEditor::OpenBillOfMaterials() {
  if (FBusy > 0 || !FPage || !FBandDock->isEnabled()) return;
  TargetBand = nullptr;
  auto* pos = qobject_cast<TZRPosBand*>(EditedBand());
  if (!pos) return;
  if (pos->UnitEdit()->text().trimmed() == QLatin1String("%")) return;
  const QChar kind = pos->Values().Kennung;
  if (kind != QLatin1Char('S') && kind != QLatin1Char('X')) return;
  TargetBand = pos;
  // Leaving the band stores it; the window reads the position from the file.
  LeaveBand(pos);
  QApplication::processEvents();
  if (StoreNewHead() != 0 || !TargetBand) return ReturnToBand(TargetBand, true);
  if (StoreHead() != 0) return ReturnToBand(TargetBand, true);
  TKalkulationCall call = KalkulationCall(pos, 0);
  {
    THandOffFinally after([this, &call] {
      if (call.FKopfGeschrieben) CalcBands();
      // The bill of materials may have changed any price of the position: laid out always.
      RelayoutSuppressed = false;
      Relayout();
      QApplication::processEvents();
      ReturnToBand(TargetBand, true);
    });
    ShowKalkulation(this, call);
  }
}

void TPageEditor::TButtonKreClick() {
  if (FBusy > 0 || !FPage) return;
  auto* pos = qobject_cast<TZRPosBand*>(EditedBand());
  if (!pos) return;
  const QString key = FKT_Erf ? FKT_Erf->FieldValue(QStringLiteral("KEY")) : QString();
  if (SupplierAssignmentHook)
    SupplierAssignmentHook(key, pos->LotNr(), pos->TitleNr(), pos->PosNr());
  else
    ShowSupplierAssignment(this, key, pos->LotNr(), pos->TitleNr(), pos->PosNr());
}

void TPageEditor::TButtonAufmassClick() {
  if (FBusy > 0 || !FPage || !FBandDock->isEnabled()) return;
  TargetBand = nullptr;
  auto* pos = qobject_cast<TZRPosBand*>(EditedBand());
  if (!pos) return;
  const int partIndex = PartNumber + 1;
  TargetBand = pos;
  LeaveBand(pos);
  // Declared first, so that it runs once the window is freed.
  THandOffFinally after([this] {
    MeasurementWindow = nullptr;
    ReturnToBand(TargetBand, true);
  });
  std::unique_ptr<TTakeoffWindow> window = CreateTakeoffWindow(this);
  if (!window) return;
  MeasurementWindow = window.get();
  window->OpenPosition(pos->RecordPosition(), HeadErstePos(), HandOffHeadKey(FKT_Erf), partIndex);
  window->SetOnQuantityStored([this](QObject* sender, const QString& tag, double value, TVAccess* table) {
    PositionChanged(sender, tag, value, table);
  });
  window->ShowModal();
}

void TPageEditor::DropTextTarget1Drop(const QString& text, bool ctrl, const QPoint& globalPos) {
  DroppedText = text.trimmed();
  if (!ctrl) return MeasureDroppedText(QLatin1Char('A'));
  QMenu menu(this);
  menu.setObjectName(QStringLiteral("PopupDrop"));
  QAction* append = menu.addAction(QStringLiteral("Anhängen"));
  QAction* replace = menu.addAction(QStringLiteral("Überschreiben"));
  QAction* chosen = menu.exec(globalPos);
  if (chosen == append)
    MeasureDroppedText(QLatin1Char('A'));
  else if (chosen == replace)
    MeasureDroppedText(QLatin1Char('I'));
}

void TPageEditor::MeasureDroppedText(QChar mode) {
  if (FBusy > 0 || !FPage || !FBandDock->isEnabled()) return;
  TargetBand = nullptr;
  auto* pos = qobject_cast<TZRPosBand*>(EditedBand());
  if (!pos) return;
  const QString dropped = DroppedText;
  TargetBand = pos;
  LeaveBand(pos);
  THandOffFinally after([this] {
    MeasurementWindow = nullptr;
    Relayout();
    if (auto* band = qobject_cast<TZRPosBand*>(TargetBand.data()); band && FPage && FPage->Bands.contains(band)) {
      ReturnToBand(band, true);
      if (TZRNumEdit* quantity = band->QuantityEdit(); quantity && quantity->isVisible()) quantity->setFocus();
    }
    QApplication::processEvents();
  });
  std::unique_ptr<TTakeoffWindow> window = CreateTakeoffWindow(this);
  if (!window) return;
  MeasurementWindow = window.get();
  window->OpenPosition(pos->RecordPosition(), HeadErstePos(), HandOffHeadKey(FKT_Erf), PartNumber + 1);
  const bool show = BTRVI::DragShowMassEdit;
  if (!show) window->SetOnCalcError([this](int errorNumber) { MeasurementError(errorNumber); });
  if (!(show && mode == QLatin1Char('I'))) {
    window->LoadMeasurement();
    window->SetLoadOnShow(false);
  }
  window->SetOnQuantityStored([this](QObject* sender, const QString& tag, double value, TVAccess* table) {
    PositionChanged(sender, tag, value, table);
  });
  if (mode == QLatin1Char('I')) {
    window->SetText(dropped);
  } else {
    // Appended below the stored lines; without any the dropped text is the first line.
    const QString old = window->Text().trimmed();
    window->SetText(old.isEmpty() ? dropped : old + QStringLiteral("\r\n") + dropped);
  }
  window->SetModified(true);
  window->SaveAndStore();
  if (show) {
    window->SetModified(false);
    window->ShowModal();
  }
}

void TPageEditor::MeasurementError(int errorNumber) {
  // One evaluation asks at most once.
  if (MeasurementWindow) MeasurementWindow->SetOnCalcError(nullptr);
  QString text;
  switch (errorNumber) {
    case 1:
    case 2: text = QStringLiteral("Eingabe noch nicht vollständig."); break;
    case 3: text = QStringLiteral("Nicht abgeschlossener Therm."); break;
    case 4: text = QStringLiteral("Falscher Rechenbefehl."); break;
    case 5:
    case 6: text = QStringLiteral("Offene Klammer."); break;
    case 7: text = QStringLiteral("Kein Zahlenwert."); break;
    default: return;
  }
  const int answer = Messages::MessageDlg(QStringLiteral("In der Massenberechnung ist ein Fehler aufgetreten!\r") + text +
                                              QStringLiteral("\r\rMassenberechnung korrigieren?"),
                                          TMsgDlgType::mtConfirmation, mbYesNo);
  if (answer == mrYes && MeasurementWindow) MeasurementWindow->ShowModal();
}

// ---- price alignment ----

void TPageEditor::EnableEditorControls(bool on) {
  // Only what this switched off is switched on again: a button without its command, or hidden
  // for the document, stays as it was.
  QList<QWidget*> controls{ZRWorkPage1, FBandDock, TButtonBeenden, TButtonSpeichern, TButtonDrucken,
                           SpinEdit1, PaperSize};
  for (QToolButton* b : FWorkDock->findChildren<QToolButton*>())
    if (!controls.contains(b)) controls << b;
  const char* mark = "EditorControlsOff";
  for (QWidget* w : controls) {
    if (!on && w->isEnabled()) {
      w->setProperty(mark, true);
      w->setEnabled(false);
    } else if (on && w->property(mark).toBool()) {
      w->setProperty(mark, QVariant());
      w->setEnabled(true);
    }
  }
  if (on) {
    UpdateSlotButtons();
    if (ReadOnlyUser()) ApplyReadOnlyState();
  }
}

void TPageEditor::TButtonKalkAbgleichClick() {
  if (FBusy > 0 || !FDocumentOpen || !FKT_Erf || !POS_Erf) return;
  if (HeadErstePos() == 0) return;
  if (Messages::MessageDlg(QStringLiteral("Achtung: \r\rHierdurch werden alle Preise des Projektes mit aktuellen "
                                          "Preisen der Stammdaten aktualisiert!\r\rWollen Sie diese Änderung "
                                          "durchführen?"),
                           TMsgDlgType::mtConfirmation, mbYes | mbCancel) != mrYes)
    return;
  QPointer<TZRCustomBand> band = GetActiveBand(false);
  LeaveBand(band);
  if (!GetBand(1))
    if (auto* first = qobject_cast<TZRFirstPage*>(FPage.data()); first && first->AddressBand)
      first->AddressBand->setFocus();
  QApplication::processEvents();

  AlignmentNotes.clear();
  ProgressBarAbgleich->setValue(0);
  ProgressBarAbgleich->show();
  EnableEditorControls(false);
  TPriceAlignmentTables tables;
  tables.Head = FKT_Erf;
  tables.Position = POS_Erf;
  tables.Material = MasterTable(6);
  tables.Service = MasterTable(9);
  tables.Device = MasterTable(13);
  tables.ExternalWork = MasterTable(15);
  tables.WageType = MasterTable(14);
  tables.BillOfMaterials = PMA_Erf;
  TPos_Kalk engine;
  TPriceAlignment alignment(engine, tables, LockBias);
  {
    THandOffFinally after([this, &alignment] {
      AlignmentNotes = alignment.Notes;
      ProgressBarAbgleich->hide();
      ProgressBarAbgleich->setValue(0);
      EnableEditorControls(true);
      Relayout();
      TButtonFirstPageClick();
    });
    // The step runs inside the open group of positions: pending events wait for its commit.
    alignment.OnStep = [this] { ProgressBarAbgleich->setValue((ProgressBarAbgleich->value() + 1) % 101); };
    alignment.OnPause = [] { QApplication::processEvents(); };
    alignment.OnAligned = [this](TVAccess& position) {
      if (FLayoutStream) FLayoutStream->UpdateEntry(position, 1, PartNumber);
    };
    alignment.Run();
  }
  // Positions another workstation holds, missing master records and a broken chain: the user
  // sees which prices were not aligned.
  if (!AlignmentNotes.isEmpty()) {
    TInfo info(this);
    info.setObjectName(QStringLiteral("AlignmentInfo"));
    info.setWindowTitle(QStringLiteral("Abgleich"));
    info.resize(std::max(info.width(), 640), std::max(info.height(), 300));
    info.InfoBox->clear();
    for (const QString& line : AlignmentNotes) info.AddLine(line);
    info.ShowModal();
  }
}
