// The page editor's page stages: relayout, the waits for the layout thread, building a page
// and its bands from the layout entries, paging and the access to the shown page's bands.
#include <QApplication>
#include <QEventLoop>
#include <QProgressBar>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include "EditorLogic.h"
#include "PageEdit.h"
#include "TSystemInfo.h"
#include "TVAccess.h"
#include "ZRAdressBand.h"
#include "ZRFrameBands.h"
#include "ZRGSumBand.h"
#include "ZRLosBand.h"
#include "ZRPages.h"
#include "ZRPictureBand.h"
#include "ZRPosBand.h"
#include "ZRPositionController.h"
#include "ZRStream.h"
#include "ZRTextBands.h"
#include "ZRTitelBand.h"
#include "ZRZwischenSumBand.h"

// ---- relayout and waits ----

void TPageEditor::Relayout() {
  // A call refused here leaves RelayoutPending as it is, so a request noted earlier is not lost;
  // PageOK makes up for it before it waits.
  if (Closing || !FLayoutThread || RelayoutSuppressed) return;
  PageReady = false;
  FLayoutThread->SetFinished();
  RelayoutPending = false;
  // The restart serves events while it waits for the stopped pass: the timer or that pass's end
  // may see the finished flag then and enable "let&zte Seite" for the old pass. The button is
  // taken back only once the new pass runs, so it never names a page count of a pass that is
  // still running.
  FLayoutThread->Restart(TButtonShortLong->isChecked(), FGrandTotalFlag);
  TButtonLastPage->setToolTip(QStringLiteral("...gehe zur letzten Seite"));
  TButtonLastPage->setStatusTip(QStringLiteral("...gehe zur letzten Seite"));
  TButtonLastPage->setProperty("Hint", QStringLiteral("...gehe zur letzten Seite"));
  TButtonLastPage->setEnabled(false);
  // From here each tick of the timer asks whether the new pass has finished; LastPageTimerTimer
  // then stops the timer and gives the button back with the page total.
  LastPageTimer->start();
}

// Waits in a local event loop, so the window goes on painting and the layout signals arrive. The
// result is false only when the window is closing; ready() alone ends the wait with true.
bool TPageEditor::Wait(QTimer* tick, const std::function<bool()>& ready) {
  if (WindowClosing) return false;
  // Counts the waits that are open inside each other. Paging, saving and opening test FBusy and
  // refuse while it is above 0, since the nested loop still delivers their clicks.
  ++FBusy;
  {
    QEventLoop loop;
    auto check = [&] {
      if (OnWaitTick) OnWaitTick();
      if (WindowClosing || ready()) loop.quit();
    };
    const auto tickConnection = connect(tick, &QTimer::timeout, &loop, check);
    // Queued, so the check runs from the event loop and not in the middle of the code that emits
    // the signal.
    const auto passConnection = connect(this, &TPageEditor::LayoutProgressed, &loop, check, Qt::QueuedConnection);
    tick->start();
    // Asked once before the loop starts: a condition that already holds would otherwise wait for
    // the next tick, and a quit() before exec() has no effect.
    if (!WindowClosing && !ready()) loop.exec();
    disconnect(tickConnection);
    disconnect(passConnection);
    // Only the outermost wait stops the timer. An inner wait sees FBusy at 2 or more and leaves it
    // running, because the outer one may be waiting on the same timer.
    if (FBusy == 1) tick->stop();
  }
  --FBusy;
  // Taken before the deferred close is worked off, so the result tells how the wait itself ended.
  const bool ok = !WindowClosing;
  FinishDeferredClose();
  return ok;
}

void TPageEditor::ClampToLaidOut() {
  WantedPage = ::ClampWantedPage(WantedPage, FLayoutThread->PageCounter());
}

// Waits for the one page in WantedPage, not for the whole pass. WantedPage goes through the clamp
// afterwards and may change, so a caller has to read it again instead of keeping the number it
// asked for.
bool TPageEditor::PageOK() {
  // A relayout still owed is started first; otherwise the wait could be satisfied by the page
  // count of the outdated pass.
  if (RelayoutPending) Relayout();
  PageReady = false;
  const bool ok = Wait(Timer_PageOK, [this] {
    PageReady = PageIsReady(WantedPage, FLayoutThread->PageCounter(), FLayoutThread->Finished());
    return PageReady;
  });
  ClampToLaidOut();
  return ok;
}

// Unlike PageOK this waits for the end of the whole pass. The finish handler is taken out
// meanwhile, so LayoutFinished work hung on it does not run during the wait, and it is put back at
// the end.
bool TPageEditor::PageOKTerminate() {
  auto finished = std::move(FLayoutThread->OnLayoutFinished);
  FLayoutThread->OnLayoutFinished = nullptr;
  PageReady = false;
  const bool ok = Wait(TimerLoopTerminate, [this] { return PageReady = FLayoutThread->Finished(); });
  ClampToLaidOut();
  if (FLayoutThread) FLayoutThread->OnLayoutFinished = std::move(finished);
  return ok;
}

// Takes the page number of the last layout entry as the page total. While a pass is still writing
// entries this is only the page reached so far.
int TPageEditor::LastPage() {
  TLayoutEntry entry;
  FLayoutStream->ReadLastEntry(entry);
  return entry.Page;
}

void TPageEditor::LayoutFinished() {
  if (FPage) {
    for (TZRCustomBand* band : FPage->Bands)
      if (auto* total = qobject_cast<TZRGSumBand*>(band)) {
        // A total that cannot be calculated must not keep the steps below from running: the
        // command hook, the last page button and the signal that waiting loops listen for.
        try {
          total->CalcTotals();
        } catch (const std::exception&) {
        }
        break;
      }
  }
  if (Slots().LayoutFinished) Slots().LayoutFinished(*this);
  // The end of the pass is known now: "let&zte Seite" need not wait for the timer's next tick.
  if (LastPageTimer->isActive()) LastPageTimerTimer();
  // LastPageTimerTimer may have emitted this signal a moment ago, so a listener has to cope with
  // getting it twice for one pass.
  emit LayoutProgressed();
}

void TPageEditor::LastPageTimerTimer() {
  // Called by the timer and directly by LayoutFinished. Until the pass has finished it changes
  // nothing and the timer keeps running.
  if (!FLayoutThread || !FLayoutThread->Finished()) return;
  LastPageTimer->stop();
  RecalcSubtotals();
  const QString hint = QStringLiteral("Seiten gesamt: ") + QString::number(LastPage());
  TButtonLastPage->setToolTip(hint);
  TButtonLastPage->setStatusTip(hint);
  TButtonLastPage->setProperty("Hint", hint);
  TButtonShortLong->setEnabled(bool(Slots().ShortLong));
  ExplorerShown = TButtonExplorer->isChecked();
  if (ExplorerShown && TreeReloadPending) LoadPositionTree();
  // BuildTag is 1 while MakePage builds. The pass can end in the events served there, and the
  // bands must then stay locked until MakePage unlocks them itself.
  if (FBandDock->property("BuildTag").toInt() == 0) FBandDock->setEnabled(true);
  if (!isEnabled()) setEnabled(true);
  TButtonBeenden->setEnabled(true);
  TButtonSpeichern->setEnabled(true);
  TButtonDrucken->setEnabled(bool(Slots().Drucken));
  ZRWorkPage1->setEnabled(true);
  TButtonLastPage->setEnabled(true);
  QApplication::restoreOverrideCursor();
  // Emitted after the last page button is enabled: the handler that carries on a postponed close
  // looks at that button and would otherwise do nothing.
  emit LayoutProgressed();
}

// ---- building a page ----

void TPageEditor::MakePage(int32_t pageNo, bool restart) {
  // The tag has to be set before events are served below, because LastPageTimerTimer may run in
  // them and reads it before it enables the dock.
  FBandDock->setProperty("BuildTag", 1);
  FBandDock->setEnabled(false);
  QApplication::processEvents();
  // With restart the running pass is ended first, the page is built from the entries there are,
  // and Relayout at the end begins a new pass.
  if (restart) FLayoutThread->SetFinished();
  StartPageProgress();
  // A guarded pointer, as events are served while the new page is built: if the old page is
  // destroyed meanwhile, it turns null and the delete further down does nothing. Without an old
  // page the number asked for is ignored and page 1 is built.
  QPointer<TZRCustomPage> old = FPage;
  int oldState = 1;
  if (old)
    oldState = old->EditorState;
  else
    pageNo = 1;
  try {
    TZRCustomPage* page = nullptr;
    if (pageNo == 1) {
      auto* first = new TZRFirstPage(ZRWorkPage1, PartNumber, FPageSize);
      page = first;
      StepPageProgress(10);
      first->SetPageSize(ZRWorkPage1->height(), ZRWorkPage1->width());
      if (first->AddressBand) first->AddressBand->ApplyZoom();
      if (first->FooterBand) first->FooterBand->ApplyZoom();
      if (first->AddressBand) {
        QPalette pal = first->palette();
        pal.setColor(QPalette::Window, first->AddressBand->palette().color(QPalette::Window));
        first->setPalette(pal);
      }
      // Only a warning, the page is built all the same. Both sides are trimmed, so padding blanks
      // do not count as a difference.
      if (ProjectKey.trimmed() != FKT_Erf->FieldValue(QStringLiteral("KEY")).trimmed())
        Messages::ShowWarning(QStringLiteral("Abweichende Komm-Nr"));
      // Set before the bands are built, since BuiltPosition puts them on FPage. The page before it
      // is reachable only through old from here on.
      FPage = first;
      first->Connect(FKT_Erf, FLayoutStream.get(), POS_Erf);
      first->HeadLockBias = LockBias;
      if (NewDocument) {
        first->InsertNewHead = [this] { return InsertHeadWithFirstElement(); };
        first->NewHeadStored = [this] { HeadStoredWithFirstElement(); };
      }
      StepPageProgress(10);
      // Holds back the grand total on page 1 until a band with real content is built: free text,
      // lot, title, position or picture. With only a position header and a grand total entry, the
      // header gets number 1, the total is dropped and BandCount is 1.
      FirstPageGuard = true;
    } else {
      auto* next = new TZRNextPage(ZRWorkPage1, PartNumber, FPageSize);
      page = next;
      StepPageProgress(10);
      next->SetPageSize(ZRWorkPage1->height(), ZRWorkPage1->width());
      for (TZRCustomBand* b : std::initializer_list<TZRCustomBand*>{next->HeadBand, next->PosHeadBand, next->FooterBand})
        if (b) b->ApplyZoom();
      if (next->PosHeadBand) {
        QPalette pal = next->palette();
        pal.setColor(QPalette::Window, next->PosHeadBand->palette().color(QPalette::Window));
        next->setPalette(pal);
      }
      FPage = next;
      next->LoadPage(FKT_Erf, FLayoutStream.get(), POS_Erf, pageNo);
      next->HeadLockBias = LockBias;
      StepPageProgress(10);
      // On later pages the guard is off, so a grand total may stand there alone.
      FirstPageGuard = false;
    }
    BuiltPositions(pageNo);
    page->show();
    page->Realign();
    // Deleted only after the new page is shown and aligned, so the work area is not left empty in
    // between.
    delete old.data();
    FProgress->hide();
    page->PageNumber = pageNo;
    page->EditorState = oldState;
    ActPageCount->setValue(pageNo);
    // Has its own try block: if the focus cannot be set, the invoice number hook and the relayout
    // below are still reached.
    try {
      // Direction 1 enters the page from the top, any other value at its last band. On page 1 the
      // top is band 1 if it is a text of kind X, the address band while the head has no first
      // position, and otherwise band 2.
      if (FocusDirection == 1) {
        if (pageNo >= 2) {
          SetActiveBand(1);
        } else {
          TZRCustomBand* first = GetBand(1);
          auto* firstPage = qobject_cast<TZRFirstPage*>(page);
          if (first && first->Kind == QLatin1Char('X') && (qobject_cast<TZRTextBand*>(first) ||
                                                           qobject_cast<TZRFreeTextBand*>(first)))
            SetActiveBand(1);
          else if (HeadErstePos() == 0 && firstPage && firstPage->AddressBand)
            firstPage->AddressBand->setFocus();
          else
            SetActiveBand(2);
        }
        FScrollBox->verticalScrollBar()->setValue(0);
      } else {
        SetActiveBand(BandCount);
      }
    } catch (const std::exception&) {
    }
    if (pageNo == 1) HookInvoiceNumber();
    // The new pass starts only now, after the page has read its entries from the stream. Relayout
    // resets PageReady, but this page is already built, so the flag is set again.
    if (restart) {
      Relayout();
      PageReady = true;
    }
  } catch (const std::exception& e) {
    // The page stays as far as it was built; the toolbars come back below.
    qWarning("Dokumenten-Editor: Seite %d nicht aufgebaut: %s", int(pageNo), e.what());
  }
  // Reached after a caught exception too, so a page that failed halfway does not leave the bands
  // locked.
  FBandDock->setProperty("BuildTag", 0);
  FBandDock->setEnabled(true);
  FProgress->hide();
  QApplication::processEvents();
}

void TPageEditor::BuiltPositions(int32_t pageNo) {
  // An ordinal of 0 or less means the page has no entry; entry.Page is then set to 0, the loop
  // does not run and BandCount becomes 0.
  int ordinal = FLayoutStream->FirstEntryOfPage(pageNo);
  TLayoutEntry entry;
  if (ordinal > 0)
    FLayoutStream->ReadEntry(ordinal, entry);
  else
    entry.Page = 0;
  int bandNo = 1;
  // Relies on the entries of a page lying one after the other: the first entry with another page
  // number, or with 0, ends the page.
  while (entry.Page != 0 && entry.Page == pageNo) {
    StepPageProgress(5);
    BuiltPosition(entry, bandNo);
    QApplication::processEvents();
    FLayoutStream->ReadEntry(++ordinal, entry);
    // Goes up for every entry; BuiltPosition takes one off beforehand when it built no band. Of
    // four entries with the third skipped, the bands get 1, 2 and 3, bandNo ends at 4 and
    // BandCount is 3.
    ++bandNo;
  }
  BandCount = int16_t(bandNo - 1);
}

void TPageEditor::StartPageProgress() {
  FPageProgress = 0;
  FProgress->setValue(0);
  FProgress->show();
  FPageProgressShown.start();
}

void TPageEditor::StepPageProgress(int step) {
  // The sum grows even when the bar is not redrawn, so no step is lost. A page starts with two
  // steps of 10, then 5 for each entry: 16 entries reach 100 and further ones stay there.
  FPageProgress = std::min(100, FPageProgress + step);
  // Redraws at most once per interval, so a page with many bands does not spend its time on the
  // progress bar.
  if (FPageProgressShown.elapsed() < kPageProgressInterval) return;
  FProgress->setValue(FPageProgress);
  FPageProgressShown.restart();
}

int TPageEditor::GetDirectPos(TVAccess* control, int32_t position) {
  control->SetPosition(position);
  return control->GetDirect();
}

// Builds the band for one layout entry. Most kinds first read their record into the shared table,
// then create the band, load it and hand it to common(). A kind that builds nothing must lower
// bandNo, or the numbering gets a gap.
void TPageEditor::BuiltPosition(const TLayoutEntry& entry, int& bandNo) {
  // Events are served between two entries, so the page may be gone by now.
  TZRCustomPage* page = FPage;
  if (!page) return;
  const int height = entry.Height;
  auto common = [&](TZRCustomBand* band, bool withNumber = true) {
    if (withNumber) band->SetBandNumber(bandNo);
    WireBand(band);
    // A band may have joined the page on its own; the test keeps it from being listed twice.
    if (!band->Page() || !page->Bands.contains(band)) page->AddBand(band);
    band->show();
  };
  switch (entry.BandKind) {
    // Does not go through common(): the header only gets its keys, so a change in it starts no
    // relayout.
    case BandKind::PosHeader: {
      auto* band = new TZRPosHeadBand(page, FPageSize);
      band->ApplyZoom();
      band->AddToPage();
      band->SetBandNumber(bandNo);
      AttachBandKeys(band);
      band->show();
      break;
    }
    case BandKind::PreText:
    case BandKind::Text:
    case BandKind::ClosingText: {
      GetDirectPos(POSTXT_Erf, entry.RecordPos);
      auto* band = new TZRTextBand(page, FPageSize);
      band->ApplyZoom();
      const QChar letter = entry.BandKind == BandKind::PreText ? QLatin1Char('V')
                           : entry.BandKind == BandKind::Text  ? QLatin1Char('X')
                                                               : QLatin1Char('A');
      band->LoadText(POSTXT_Erf, letter, POSTXTRTF, PTX_ERF, POS_Erf, FKT_Erf, ProjectKey, entry.RecordPos);
      // FirstPageGuard is left alone here: a first page with nothing but such texts still shows no
      // grand total.
      common(band);
      break;
    }
    case BandKind::InvoiceText: {
      GetDirectPos(POSTXT_Erf, entry.RecordPos);
      // The title number "A" marks an end text, which has its own factory function; any other
      // value gives the ordinary free text band.
      TZRFreeTextBand* band = entry.TitelNr.Get() == QLatin1String("A") ? TZRFreeTextBand::CreateEndText(page, FPageSize)
                                                                         : new TZRFreeTextBand(page, FPageSize);
      band->ApplyZoom();
      band->SetBandHeight(height);
      band->LoadText(POSTXT_Erf, entry.RecordPos, POSTXTRTF, PTX_ERF, POS_Erf, FKT_Erf, ProjectKey);
      band->TeilRecNr = PartNumber;
      common(band);
      FirstPageGuard = false;
      break;
    }
    case BandKind::Lot: {
      GetDirectPos(POSLOS_Erf, entry.RecordPos);
      auto* band = new TZRLosBand(page, FPositionContr.get(), FPageSize);
      band->ApplyZoom();
      band->SetBandHeight(height);
      band->SetRecord(POSLOS_Erf, entry.RecordPos, ProjectKey);
      common(band);
      FirstPageGuard = false;
      break;
    }
    case BandKind::Title: {
      GetDirectPos(POSTITEL, entry.RecordPos);
      auto* band = new TZRTitelBand(page, FPositionContr.get(), FPageSize);
      band->ApplyZoom();
      band->SetBandHeight(height);
      band->SetRecord(POSTITEL, entry.RecordPos, ProjectKey);
      common(band);
      FirstPageGuard = false;
      break;
    }
    case BandKind::Position: {
      // The band reads its own record by position as it loads it.
      if (entry.RecordPos == 0) GetDirectPos(POS_Erf, entry.RecordPos);
      auto* band = new TZRPosBand(page, FPositionContr.get(), FPageSize);
      band->SetBandHeight(height);
      band->SetTeilRecNr(PartNumber);
      band->ApplyZoom();
      // The short or long form comes from the same button that Relayout passes to the layout
      // thread, so the band matches the form the heights were worked out for.
      band->LoadPosition(POS_Erf, entry.RecordPos, ProjectKey, FKT_Erf, PTX_ERF, POSTXTRTF, DTX_MPos, KRE_Erf,
                         TButtonShortLong->isChecked());
      common(band);
      FirstPageGuard = false;
      break;
    }
    case BandKind::PositionContinued:
    case BandKind::TextContinued: {
      // A remainder of height 10 or less gets no band, one of 11 does.
      if (height <= 10) {
        --bandNo;  // no band: the number goes back
        break;
      }
      const bool text = entry.BandKind == BandKind::TextContinued;
      TVAccess* table = text ? POSTXT_Erf : POS_Erf;
      GetDirectPos(table, entry.RecordPos);
      auto* band = new TZRLangtextBand(page, text ? 1 : 0, FPageSize);
      band->ApplyZoom();
      band->SetBandHeight(height);
      // The byte array makes its own copy of the entry, which matters because BuiltPositions reads
      // the next entry into the same variable.
      band->LoadContinuation(table, QByteArray(reinterpret_cast<const char*>(&entry), sizeof entry), PTX_ERF,
                             POSTXTRTF, ProjectKey);
      common(band);
      break;
    }
    case BandKind::Subtotal: {
      // Must come before LoadRecord: the VOR value passed there is taken from the record just
      // read, and text that is no number gives 0.
      GetDirectPos(POS_Erf, entry.RecordPos);
      auto* band = new TZRZwischenSumBand(page, FPageSize);
      band->ApplyZoom();
      band->LoadRecord(POS_Erf, entry.RecordPos, FKT_Erf, ProjectKey,
                       POS_Erf->FieldValue(QStringLiteral("VOR")).trimmed().toInt());
      band->SetBandHeight(height);
      common(band);
      break;
    }
    case BandKind::GrandTotal: {
      if (FirstPageGuard) {
        --bandNo;
        break;
      }
      auto* band = new TZRGSumBand(page, FPageSize);
      band->ApplyZoom();
      band->TeilRecNr = PartNumber;
      band->DocType = DocType;
      band->LoadTotals(ThreadPOS, POSTXT_Erf, HeadErstePos(), FKT_Erf);
      band->CalcTotals();
      common(band);
      // Has to follow common(), which sets this handler. Without the reset, a change in the total
      // band would start a relayout.
      band->OnBandChanged = nullptr;
      break;
    }
    case BandKind::Picture: {
      GetDirectPos(POSTXT_Erf, entry.RecordPos);
      auto* band = new TZRPictureBand(page, FPageSize);
      band->ApplyZoom();
      band->SetRecord(POSTXT_Erf, entry.RecordPos, ProjectKey);
      band->SetBandHeight(height);
      common(band);
      FirstPageGuard = false;
      break;
    }
    default:
      --bandNo;  // other kinds build nothing and use no number
      break;
  }
}

int32_t TPageEditor::HeadErstePos() const {
  // A missing head, an empty field and text that is no number all give 0, which the callers take
  // as a document without a first position.
  return FKT_Erf ? FKT_Erf->FieldValue(QStringLiteral("ERSTEPOS")).trimmed().toInt() : 0;
}

// ---- paging ----

bool TPageEditor::PagingAllowed() {
  if (FBusy > 0 || !FPage || !FBandDock->isEnabled()) return false;
  // Without a first position there is nothing to page through, so the user hears a beep; the
  // refusals above are silent.
  if (HeadErstePos() == 0) {
    TSystemInfo::Beep();
    return false;
  }
  return true;
}

// Locks the buttons and bands, and saves what the current page holds, because MakePage deletes
// that page. Each call needs an EndPaging, which the paging commands also reach when PageOK fails.
void TPageEditor::BeginPaging() {
  TButtonBeenden->setEnabled(false);
  TButtonSpeichern->setEnabled(false);
  TButtonDrucken->setEnabled(false);
  FBandDock->setEnabled(false);
  QApplication::setOverrideCursor(Qt::WaitCursor);
  if (auto* first = qobject_cast<TZRFirstPage*>(FPage.data())) first->StoreHead(FKT_Erf);
  // Leaving the active band saves it.
  if (GetActiveBand(false)) FScrollBox->setFocus();
}

void TPageEditor::EndPaging() {
  if (WindowClosing) return;
  TButtonBeenden->setEnabled(true);
  TButtonSpeichern->setEnabled(true);
  TButtonDrucken->setEnabled(bool(Slots().Drucken));
  FBandDock->setEnabled(true);
  QApplication::restoreOverrideCursor();
}

void TPageEditor::TButtonFirstPageClick() {
  if (!PagingAllowed()) return;
  BeginPaging();
  WantedPage = 1;
  if (PageOK()) MakePage(1, false);
  EndPaging();
}

void TPageEditor::TButtonNextClick() {
  if (!PagingAllowed()) return;
  BeginPaging();
  // May go past the last page; PageOK clamps it before MakePage reads it.
  ++WantedPage;
  if (PageOK()) {
    MakePage(WantedPage, false);
    SetActiveBand(1);
  }
  EndPaging();
}

void TPageEditor::TButtonPrevClick() {
  if (!PagingAllowed()) return;
  BeginPaging();
  if (WantedPage > 1) --WantedPage;
  if (PageOK()) MakePage(WantedPage, false);
  EndPaging();
}

void TPageEditor::TButtonLastPageClick() {
  if (!PagingAllowed()) return;
  BeginPaging();
  // Keys typed ahead would land on the new page.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  const int last = LastPage();
  // With 7 pages, a click on page 3 asks for 7. On page 7 it asks for 8 and leaves it to PageOK
  // which page comes of it.
  WantedPage = (FPage && FPage->PageNumber == last) ? last + 1 : last;
  if (PageOK()) {
    MakePage(WantedPage, false);
    SetActiveBand(1);
  }
  EndPaging();
}

// ---- band access ----

TZRCustomBand* TPageEditor::GetBand(int n) const {
  if (!FPage) return nullptr;
  for (TZRCustomBand* band : FPage->Bands)
    if (band->BandNumber() == n) return band;
  return nullptr;
}

int TPageEditor::GetActiveBandNr() const {
  if (!FPage) return 0;
  for (TZRCustomBand* band : FPage->Bands)
    if (!band->Left()) return band->BandNumber();
  return 0;
}

// Returns the band that has not been left. With force and no such band it picks one, gives it the
// focus and returns it; without force it only looks, so callers have to expect null.
TZRCustomBand* TPageEditor::GetActiveBand(bool force) {
  if (!FPage || FPage->Bands.isEmpty()) return nullptr;
  for (TZRCustomBand* band : FPage->Bands)
    if (!band->Left()) return band;
  if (!force) return nullptr;
  const QString letters = QStringLiteral("LPTVX");
  TZRCustomBand* chosen = FPage->Bands.first();
  // Searched from the end, so the last band of a listed kind wins: for the kinds P, P and an
  // unlisted one it is the second P. If none fits, the first band stays chosen.
  for (int i = int(FPage->Bands.size()) - 1; i >= 0; --i)
    if (letters.contains(FPage->Bands[i]->Kind)) {
      chosen = FPage->Bands[i];
      break;
    }
  SetActiveBand(chosen->BandNumber());
  return chosen;
}

// A hidden or disabled band is passed over, and if no band fits, the focus stays where it is.
void TPageEditor::SetActiveBand(int n) {
  if (!FPage) return;
  for (TZRCustomBand* band : FPage->Bands)
    if (band->BandNumber() == n && band->isVisible() && band->isEnabled()) {
      band->setFocus();
      return;
    }
}

void TPageEditor::SetActiveBandOfs(int32_t recordPosition) {
  if (!FPage) return;
  for (TZRCustomBand* band : FPage->Bands)
    if (band->RecordPosition() == recordPosition && band->isVisible() && band->isEnabled()) {
      band->setFocus();
      return;
    }
}

void TPageEditor::CalcBands() {
  if (!FPage) return;
  for (TZRCustomBand* band : FPage->Bands)
    if (auto* pos = qobject_cast<TZRPosBand*>(band)) {
      pos->CalcPrice();
      pos->SetModified();
      pos->Save();
    }
  // A loop of its own, so the total is calculated only after all positions on the page are priced
  // and saved.
  for (TZRCustomBand* band : FPage->Bands)
    if (auto* total = qobject_cast<TZRGSumBand*>(band)) {
      total->CalcTotals();
      break;
    }
}

void TPageEditor::RecalcSubtotals() {
  if (!FPage) return;
  for (TZRCustomBand* band : FPage->Bands)
    if (auto* sub = qobject_cast<TZRZwischenSumBand*>(band)) sub->CalcSubtotal();
}

bool TPageEditor::GetAdressBand() const {
  auto* first = qobject_cast<TZRFirstPage*>(FPage.data());
  return first && first->AddressBand && !first->AddressBand->Left();
}

bool TPageEditor::CheckBand() const { return FPage && !FPage->children().isEmpty(); }

TZRCustomPage* TPageEditor::CurrentPage() const { return FPage.data(); }

void TPageEditor::WireBand(TZRCustomBand* band) {
  // Each change reported by a band ends the running layout pass and starts a new one, unless
  // Relayout is suppressed.
  band->OnBandChanged = [this](QObject*, int) { Relayout(); };
  band->OnGPreisChanged = [this](QObject*) { TotalPriceChanged(); };
  AttachBandKeys(band);
  RouteCopyEvents(band);  // copy, paste and the title marks
  // The toolbar states of the band's kind.
  AttachBandStates(band);
}
