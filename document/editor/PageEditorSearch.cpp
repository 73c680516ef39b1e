// The page editor's commands that bring content in or move the view to a position: the
// master-data search and the position import, the copy from another document, the service
// lookup, the position search, the jump to a record position and the invoice texts.
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include "EditorCalls.h"
#include "EditorViewLogic.h"
#include "FormControll.h"
#include "Messages.h"
#include "PageEdit.h"
#include "PosImportCall.h"
#include "SearchWindows.h"
#include "TVAccess.h"
#include "ZRGSumBand.h"
#include "ZRLabel.h"
#include "ZRLosBand.h"
#include "ZRPages.h"
#include "ZRPosBand.h"
#include "ZRAdressBand.h"
#include "ZRBandEdits.h"
#include "ZRPositionController.h"
#include "ZRTextBands.h"
#include "ZRTitelBand.h"

// The hook is a function-local static, so every editor shares the one object. It is returned by
// reference, which lets a caller assign it. Until then it is empty, so TButtonCopyClick tests it
// before calling.
std::function<void(TPageEditor& editor, TZRCustomBand* place)>& TPageEditor::CopyPositionsHook() {
  static std::function<void(TPageEditor&, TZRCustomBand*)> hook;
  return hook;
}

// ---- search and import ----

void TPageEditor::SearchOrImportPositions(QChar mode) {
  // Both modes share this frame: save the active band, run the window, then lay the page out again
  // if something was taken. Any mode other than 'D' or 'P' returns without opening a window.
  if (ReadOnlyUser() || !FDocumentOpen || !FBandDock->isEnabled() || FBusy > 0) return;
  // Zero stands for "nothing inserted" and "no band" in the choice of the jump target at the end,
  // so values from an earlier call must not survive.
  LastInsertedPosition = 0;
  ActiveBandNumber = 0;
  bool emptyPosition = false;
  bool rebuildAll = false;
  if (TZRCustomBand* active = GetActiveBand(false)) {
    ActiveBandNumber = active->BandNumber();
    if (auto* pos = qobject_cast<TZRPosBand*>(active)) {
      // A position counts as empty only if quantity and price are both 0. With quantity 0 and
      // price 5 it is not empty, and the search then inserts instead of picking.
      emptyPosition = pos->Values().EditQuantity == 0 && pos->Values().EditPrice == 0;
    }
    // Leaving the band saves it; it is the active one again for the callbacks.
    active->Deactivate(this);
    active->Activate(this);
  }
  int noted = 0;
  if (mode == QLatin1Char('D')) {
    // The call object lives on this stack frame and carries the results back: the picked record,
    // or the count of items taken through the callback.
    TPageSearcherCall call;
    call.PickMode = emptyPosition;
    call.OnTakeItem = [this](QObject* sender, QChar kind, const QString& number, const QString& text1,
                             const QString&, const QString&, double quantity, double, double, int position,
                             bool leiNrInPosNr, bool) {
      SearcherTransfer(sender, kind, number, QString(), text1, quantity, position, leiNrInPosNr);
    };
    // An exception ends the window but not the command: whatever the call object has counted up to
    // then is still evaluated below.
    try {
      ShowPageSearcher(this, call);
    } catch (const std::exception&) {
    }
    QApplication::processEvents();
    if (emptyPosition && call.PickedPosition != 0) {
      FillActivePosition(call.PickedKZ, call.PickedPosition, call.LeiNrInPosNr);
      noted = 1;
    } else {
      noted = call.TakenCount;
    }
  } else if (mode == QLatin1Char('P')) {
    TPosImpCall call;
    call.OnFoundArticle = [this](QObject* sender, int callType, const QString& posNumber, QChar kind,
                                 const QString& number, const QString& unit, const QString& text1,
                                 const QString& text2, const QString& storagePlace, const QString& longText,
                                 double quantity, double purchasePrice, double salesPrice, double time, int recPos,
                                 bool takeServiceNumber, bool keepTexts) {
      InsertFoundArticle(sender, callType, posNumber, kind, number, unit, text1, text2, storagePlace, longText,
                         quantity, purchasePrice, salesPrice, time, recPos, takeServiceNumber, keepTexts);
    };
    call.OnLtzLine = [this](QObject*, int, const QString& kindText, const QString& number, const QString& text,
                            double quantity, double time) { ImportElement(kindText, number, text, quantity, time); };
    call.StopImport = false;
    // PosImport points at a local object. The catch below keeps a std::exception from skipping the
    // reset to nullptr, which must happen before the call object goes out of scope.
    PosImport = &call;
    try {
      ShowPosImport(this, call);
    } catch (const std::exception&) {
    }
    PosImport = nullptr;
    QApplication::processEvents();
    noted = call.InsertedCount;
    rebuildAll = call.PartsListChanged;
  } else {
    return;
  }
  // The page is tested again because the windows and processEvents ran since the first check and
  // may have changed it.
  if (noted == 0 || !FPage) return;
  if (rebuildAll) {
    Relayout();
    if (PageOK()) {
      MakePage(WantedPage, false);
      SetActiveBand(ActiveBandNumber);
    }
    return;
  }
  if (emptyPosition) return;
  // The head fields of a first page are stored before Relayout, so that the new pass works with
  // what the user typed there.
  if (auto* first = qobject_cast<TZRFirstPage*>(FPage.data())) first->StoreHead(FKT_Erf);
  // Inserting may have made another band active, so the number noted at the start is replaced
  // here.
  if (TZRCustomBand* active = GetActiveBand(false)) {
    ActiveBandNumber = active->BandNumber();
    active->Deactivate(this);
  }
  Relayout();
  // The work page takes no input while the pass lays the new elements out; a disabled page
  // could not give the band the focus, so it is enabled before the band is activated.
  ZRWorkPage1->setEnabled(false);
  const bool ready = PageOK();
  ZRWorkPage1->setEnabled(true);
  if (!ready || !FPage) return;
  // A newly inserted position takes precedence over the band that was active before. The band
  // number serves only when no insertion was noted.
  if (LastInsertedPosition != 0) {
    // The pass may not have reached the new position yet: then it is looked for at its end.
    if (!GotoPosition(LastInsertedPosition) && PageOKTerminate()) GotoPosition(LastInsertedPosition);
  } else if (ActiveBandNumber != 0) {
    SetActiveBand(ActiveBandNumber);
  }
}

// ---- copy from another document ----

void TPageEditor::TButtonCopyClick() {
  if (ReadOnlyUser() || !FDocumentOpen || !FPage || FBusy > 0) return;
  TreeReloadPending = true;
  auto* first = qobject_cast<TZRFirstPage*>(FPage.data());
  if (first) first->StoreHead(FKT_Erf);
  // A status other than 0 means the head was not stored, and nothing is copied then.
  if (StoreHead() != 0) return;
  TZRCustomBand* place = GetActiveBand(false);
  if (place) {
    place->Deactivate(this);
    place->Activate(this);
  }
  // Without an active band the place comes from the start of the document: band 1 if it is a text
  // and the user agrees, otherwise the address band. An answer other than yes ends the command.
  if (!place) {
    if (!first || !GetAdressBand()) return;
    TZRCustomBand* one = GetBand(1);
    if (one && (qobject_cast<TZRTextBand*>(one) || qobject_cast<TZRFreeTextBand*>(one))) {
      if (Messages::MessageDlg(QStringLiteral("Position nach dem Text einfügen?"), TMsgDlgType::mtConfirmation,
                               mbYesNo) != mrYes)
        return;
      SetActiveBand(1);
      place = one;
    } else {
      place = first->AddressBand;
    }
  } else if (auto* pos = qobject_cast<TZRPosBand*>(place)) {
    // The text still in the number edit counts before the stored number, so a '?' typed a moment
    // ago, as in "1.?", already refuses the copy.
    if ((pos->NumberEdit() ? pos->NumberEdit()->text() : pos->PosNr()).contains(QLatin1Char('?'))) {
      Messages::MessageDlg(QStringLiteral("Kopiervorgang nicht möglich, bitte die Eingabe prüfen."),
                           TMsgDlgType::mtError, mbOK);
      return;
    }
  } else if (!qobject_cast<TZRLosBand*>(place) && !qobject_cast<TZRTitelBand*>(place) &&
             !qobject_cast<TZRTextBand*>(place) && !qobject_cast<TZRFreeTextBand*>(place)) {
    // Copying can start behind a position, lot, title, text or free text band; with any other
    // active band the command does nothing.
    return;
  }
  place->ShowProjectSearch(this);
  if (CopyPositionsHook()) CopyPositionsHook()(*this, place);
  StoreHead();
}

// ---- service lookup and position search ----

void TPageEditor::ServiceSearch(const QString& account) {
  // Looks the account up by an exact match. Only status 0 fills the active position; an unknown
  // account leaves it as it is.
  if (ReadOnlyUser()) return;
  TVAccess* service = MasterTable(9);
  if (!service) return;
  // Clearing first keeps values of the previous record out of the search key.
  service->ClearBuffer();
  service->SetFieldValue(QStringLiteral("L_Konto"), account);
  service->SetIndexNumber(0);
  if (service->GetEqual() == 0) FillActivePosition(QLatin1Char('S'), service->Position(), false);
}

void TPageEditor::TButtonPositionMouseDown() {
  if (!FDocumentOpen || FBusy > 0) return;
  // The active band is saved before the search window opens, so the search sees its current
  // content.
  if (TZRCustomBand* active = GetActiveBand(false)) active->Deactivate(this);
  QApplication::processEvents();
  TPosSearchCall call;
  call.SearchKey = TForm_Controll::LeftJustify(FKT_Erf->FieldValue(QStringLiteral("KEY")), 10);
  call.StartPosition = HeadErstePos();
  // Stays 0 if the window throws, and 0 counts as "nothing chosen".
  int32_t found = 0;
  try {
    ShowPosSearch(this, call);
    found = call.ResultPosition;
  } catch (const std::exception&) {
  }
  // The editor may have been closed while the search window was open. A GoToRecord slot, if set,
  // takes the jump over from GotoPosition.
  if (found != 0 && !WindowClosing) {
    if (Slots().GoToRecord) Slots().GoToRecord(*this, found);
    else GotoPosition(found);
  }
  QApplication::processEvents();
}

// ---- go to a position ----

bool TPageEditor::GotoPosition(int32_t recordPosition) {
  // Finds the page through the layout's navigation lines. False means the record is not among them
  // yet, which SearchOrImportPositions uses to wait for the pass and try again. True means only
  // that the line was found: the page may still not be shown if it is out of range or PageOK
  // fails.
  if (recordPosition == 0 || !FLayoutThread) return false;
  int page = 0;
  if (FindNavigationLine(FLayoutThread->NavigationLines(), recordPosition, &page) < 0) return false;
  TimerKTLT->stop();
  if (FPage && page >= 1 && page <= LastPage()) {
    if (auto* first = qobject_cast<TZRFirstPage*>(FPage.data())) first->StoreHead(FKT_Erf);
    WantedPage = page;
    if (PageOK()) {
      MakePage(page, false);
      SetActiveBandOfs(recordPosition);
    }
  }
  return true;
}

// ---- invoice texts ----

bool TPageEditor::FocusFreeTextBand(bool closingPart) {
  // Returns true as soon as a matching band exists on the current page, even if it is hidden or
  // disabled and so gets no focus. The caller then creates no second one.
  if (!FPage || FPage->Bands.isEmpty()) return false;
  for (TZRCustomBand* band : FPage->Bands) {
    auto* free = qobject_cast<TZRFreeTextBand*>(band);
    if (!free || band->Kind != QLatin1Char('X') || free->IsEndtext() != closingPart) continue;
    if (band->isVisible() && band->isEnabled()) band->setFocus();
    return true;
  }
  return false;
}

void TPageEditor::miRechnungstextClick(bool closingPart) {
  if (ReadOnlyUser() || !FDocumentOpen || !FPage || FBusy > 0) return;
  TZRCustomBand* taken = GetActiveBand(true);
  if (!closingPart) {
    if (FocusFreeTextBand(false)) return;
  } else {
    if (FocusFreeTextBand(true)) return;
    // The closing text goes on the last page, so that page is built first unless a sum band is
    // already active.
    if (!qobject_cast<TZRGSumBand*>(taken) && FPage->PageNumber != LastPage()) {
      WantedPage = LastPage();
      MakePage(WantedPage, false);
    }
    // MakePage may have replaced the bands, so the old pointer is dropped and the sum band is
    // looked up on the page now shown.
    taken = nullptr;
    for (TZRCustomBand* band : FPage->Bands)
      if (qobject_cast<TZRGSumBand*>(band)) {
        band->setFocus();
        taken = band;
        break;
      }
  }
  if (taken) taken->UpdatePagePosition();
  // These measures are taken before the new band joins the page; the next-page test further down
  // needs them unchanged.
  const int bodyHeight = FPageSize ? FPageSize->GetBodyHeight() : 0;
  const int areaTop = FPage->BandAreaTop;
  const int areaHeight = FPage->BandAreaHeight;
  TZRFreeTextBand* band = closingPart ? TZRFreeTextBand::CreateEndText(FPage, FPageSize)
                                      : new TZRFreeTextBand(FPage, FPageSize);
  // The band starts where the existing ones end: with area top 200 and height 500 it is placed at
  // 700.
  band->SetBandTop(areaTop + areaHeight);
  // The band may already be on the page after its creation, and it must not be listed twice.
  if (!FPage->Bands.contains(band)) FPage->AddBand(band);
  band->ApplyZoom();
  band->show();
  band->setFocus();
  band->LoadText(POSTXT_Erf, 0, POSTXTRTF, PTX_ERF, POS_Erf, FKT_Erf, ProjectKey);
  band->TeilRecNr = PartNumber;
  band->OnBandChanged = [this](QObject*, int) { Relayout(); };
  AttachBandStates(band);
  band->Deactivate(this);
  // Read after Deactivate, which saves the band. The record position is kept instead of the
  // pointer because the page change and new layout below may replace the band.
  const int32_t stored = band->RecordPosition();
  if (InvoiceTextNeedsNextPage(bodyHeight, areaTop, areaHeight)) {
    QApplication::processEvents();
    TButtonNextClick();
  }
  RelayoutPending = true;
  ZoomWorkSizeClick();
  SetActiveBandOfs(stored);
}
