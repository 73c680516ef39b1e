// The page editor's insert commands: pre-text, position text and closing text, lot, title,
// position, picture, subtotal and grand total. Each makes a band right below the band at which
// it inserts, binds it to a new record and lets the band store itself: the band's save links
// the record into the chain after the page's CurrentPos and numbers it.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QRegularExpression>
#include <QScrollArea>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <unordered_set>

#include "BTRVIParams.h"
#include "btrapi.h"
#include "EditorLogic.h"
#include "Messages.h"
#include "PageEdit.h"
#include "TVAccess.h"
#include "ZRAdressBand.h"
#include "ZRBandEdits.h"
#include "ZRFrameBands.h"
#include "ZRGSumBand.h"
#include "ZRLabel.h"
#include "ZRLosBand.h"
#include "ZRPages.h"
#include "ZRPictureBand.h"
#include "ZRPosBand.h"
#include "ZRPositionController.h"
#include "ZRTextBands.h"
#include "ZRTitelBand.h"
#include "ZRZwischenSumBand.h"

namespace {

QString InsField(const TVAccess* t, const char* name) { return t->FieldValue(QLatin1String(name)).trimmed(); }

int InsReadAt(TVAccess* t, int32_t position) {
  if (position <= 0) return B_INVALID_POSITIONING;
  t->SetPosition(position);
  return t->GetDirect();
}

// The record letter a band stands for (a text band's own kind: pre-text, text or closing text).
QChar InsBandLetter(const TZRCustomBand* band) {
  if (!band) return QChar();
  if (auto* text = qobject_cast<const TZRTextBand*>(band)) return text->TextKind();
  return band->Kind;
}

bool InsIsTextBand(const TZRCustomBand* band) {
  return qobject_cast<const TZRTextBand*>(band) || qobject_cast<const TZRFreeTextBand*>(band);
}

}  // namespace

TZRCustomBand* TPageEditor::LastInsertedBand() const { return FLastInserted.data(); }

// ---- shared steps ----

void TPageEditor::AddPosHeadBand(int bandNo) {
  if (!FPage) return;
  for (TZRCustomBand* b : FPage->Bands)
    if (qobject_cast<TZRPosHeadBand*>(b)) return;
  auto* band = new TZRPosHeadBand(FPage, FPageSize);
  band->ApplyZoom();
  if (FPageSize && FPageSize->PosHeadHeight > 0) band->SetBandHeight(FPageSize->PosHeadHeight);
  band->AddToPage();
  // The header stands above every content band of the page.
  FPage->Bands.removeOne(band);
  FPage->Bands.insert(0, band);
  band->SetBandNumber(bandNo);
  band->SetBandTop(FPage->BandAreaTop + FPage->BandAreaHeight);
  band->show();
}

// Places a new band where the page's band list has it: every content band gets a top in list
// order below the page's frame (which stands at 2000 and before), so the band SetRecord put
// after the insertion band is shown there.
void TPageEditor::PlaceNewBand(TZRCustomBand* band, int top) {
  Q_UNUSED(top);
  if (!FPage) return;
  int at = 2001;
  for (TZRCustomBand* b : FPage->Bands)
    if (b->Align() == TBandAlign::Top) b->SetBandTop(at++);
  band->show();
  FPage->NumberBands();
  FPage->Realign();
}

// The active band is left as the user leaves it: the focus goes to the work toolbar, so that the
// band stores itself and cannot take the focus back while the new band is made.
void TPageEditor::LeaveBand(TZRCustomBand* band) {
  if (!band) return;
  if (band->isAncestorOf(QApplication::focusWidget()) || QApplication::focusWidget() == band) {
    FWorkDock->setFocus();
    QApplication::processEvents();
  }
  if (!band->Left()) band->Deactivate(band);
}

bool TPageEditor::InsertPreamble() {
  if (FBusy > 0 || !FPage || !FPageSize || !FBandDock->isEnabled()) return false;
  FLastInserted = nullptr;
  FBandDock->setEnabled(false);
  TButtonPosition->setEnabled(false);
  Timer_PosButton->start();
  QApplication::setOverrideCursor(Qt::WaitCursor);
  return true;
}

void TPageEditor::InsertEpilogue() {
  if (WindowClosing) {
    QApplication::restoreOverrideCursor();
    return;
  }
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  FBandDock->setEnabled(true);
  RelayoutPending = true;
  QApplication::restoreOverrideCursor();
}

void TPageEditor::NewBandSaved() {
  if (!FKT_Erf) return;
  if (!NewDocument) {
    // A new first element moves the head's first element: the head is written with it.
    if (TZRCustomBand* made = LastInsertedBand(); made && made->RecordPosition() != 0 &&
                                                   made->RecordPosition() == HeadErstePos())
      StoreHead();
    return;
  }
  // The first stored element of a new document stores its head.
  if (auto* first = qobject_cast<TZRFirstPage*>(FPage.data())) first->StoreHead(FKT_Erf);
  if (StoreHead() != 0) return;
  SelectedKey = FKT_Erf->FieldValue(QStringLiteral("KEY")).trimmed();
  ReleaseNewHeadNumber();
  changeToolbar(2);
}

void TPageEditor::FocusNewPosition(int32_t recordPosition) {
  if (!FPage) return;
  for (TZRCustomBand* b : FPage->Bands)
    if (b->RecordPosition() == recordPosition)
      if (auto* pos = qobject_cast<TZRPosBand*>(b)) {
        // The band passes the focus on to the column of the page's edit state: the quantity.
        FPage->EditorState = 1;
        pos->SetFocus();
        QApplication::processEvents();
        if (pos->Left()) pos->Activate(pos);
        if (TZRNumEdit* quantity = pos->QuantityEdit(); quantity && quantity->isVisible() && quantity->isEnabled()) {
          // Selected, so that the typed quantity replaces the new position's zero.
          quantity->setFocus();
          quantity->selectAll();
          // The band's own focus handling may pick its last column after this: the quantity wins.
          QTimer::singleShot(0, quantity, [quantity] {
            if (quantity->isVisible() && quantity->isEnabled() && !quantity->hasFocus()) {
              quantity->setFocus();
              quantity->selectAll();
            }
          });
        }
        return;
      }
  SetActiveBandOfs(recordPosition);
}

// The band did not fit: the document is relaid and the page after the insertion (or the last
// one) is shown with the new record's band.
void TPageEditor::MoveOnAfterInsert(bool lastPage, int32_t recordPosition) {
  RelayoutPending = true;
  if (!PageOK()) return;
  if (!PageOKTerminate()) return;
  WantedPage = lastPage ? LastPage() : WantedPage + 1;
  if (!PageOK()) return;
  MakePage(WantedPage, false);
  FBandDock->setEnabled(true);
  SetActiveBandOfs(recordPosition);
}

// ---- lot, title, position ----

void TPageEditor::InsertElement(TInsertKind kind) {
  if (!InsertPreamble()) return;
  const QChar letter = kind == TInsertKind::Lot     ? QLatin1Char('L')
                       : kind == TInsertKind::Title ? QLatin1Char('T')
                                                    : QLatin1Char('P');
  auto* first = qobject_cast<TZRFirstPage*>(FPage.data());
  const bool addressCase = FPage->PageNumber == 1 && first && first->AddressBand && GetAdressBand();
  QPointer<TZRCustomBand> band = addressCase ? nullptr : GetActiveBand(true);
  // Leaving the edit being typed in posts its value; leaving the band stores it.
  FWorkDock->setFocus();
  QApplication::processEvents();
  if (!FPage) return InsertEpilogue();
  int header = 0;
  const int headHeight = FPageSize->PosHeadHeight;

  if (addressCase) {
    if (HeadErstePos() != 0) {
      TZRCustomBand* one = GetBand(1);
      if (!one || InsBandLetter(one).isNull()) {
        if (Slots().ZoomWorkSize) Slots().ZoomWorkSize(*this);
        one = GetBand(1);
      }
      if (one && InsBandLetter(one) == QLatin1Char('V')) {
        // Below the pre-text, as though it had been active.
        SetActiveBand(1);
        QApplication::processEvents();
        InsertEpilogue();
        return InsertElement(kind);
      }
    }
    first->AddressBand->setFocus();
    QApplication::processEvents();
    FPage->CurrentPos = 0;
    FPage->CurrentBandIndex = 0;
    FPage->BandAreaTop = first->AddressBand->y();
    FPage->BandAreaHeight = first->AddressBand->height();
  } else if (band) {
    LeaveBand(band);
    if (band->RecordPosition() == 0 && band->Kind != QLatin1Char('G')) {
      // The band could not be stored (already reported).
      return InsertEpilogue();
    }
    const QChar at = InsBandLetter(band);
    if (kind == TInsertKind::Position) {
      if (auto* pos = qobject_cast<TZRPosBand*>(band.data());
          pos && pos->NumberEdit() && pos->NumberEdit()->text().contains(QLatin1Char('?'))) {
        Messages::ShowError(QStringLiteral(
            "Bitte ändern Sie zuerst die Position(en), die ein\r\nFragezeichen in der Nummer enthalten, da die "
            "Anlage\r\neiner neuen Position sonst nicht möglich ist."));
        return InsertEpilogue();
      }
      if (at == QLatin1Char('G')) {
        // Nothing goes after the grand total.
        Timer_PosButton->stop();
        TButtonPosition->setEnabled(false);
        return InsertEpilogue();
      }
    }
    if (band->RecordPosition() != 0) InsReadAt(POS_Erf, band->RecordPosition());
    const int32_t successor = InsField(POS_Erf, "NAECHST").toInt();
    if (kind == TInsertKind::Lot && successor != 0) {
      int32_t found = 0;
      if (!FindLotInsertPoint(QLatin1Char('L'), false, found)) {
        Messages::ShowError(QStringLiteral("An dieser Stelle kann kein Los eingefügt werden."));
        return InsertEpilogue();
      }
      if (found != 0 && InsReadAt(POS_Erf, found) != 0) {
        Messages::ShowError(QStringLiteral("Es ist ein Problem beim Einfügen von einem Los aufgetreten."));
        return InsertEpilogue();
      }
      const int answer = Messages::MessageDlg(
          QStringLiteral("Neues Los erstellen\r\n\r\nAlle nachfolgenden Titel und Positionen werden dem neuen "
                         "Los zugeordnet.\r\nMöchten Sie den Vorgang fortsetzen?"),
          TMsgDlgType::mtConfirmation, mbYes | mbCancel);
      if (answer != mrYes) {
        if (band) band->setFocus();
        return InsertEpilogue();
      }
    }
    if (kind == TInsertKind::Title && successor != 0 && InsReadAt(POS_Erf, successor) == 0 &&
        InsField(POS_Erf, "KZ") == QLatin1String("P")) {
      const int answer = Messages::MessageDlg(
          QStringLiteral("Neuen Titel erstellen\r\n\r\nAlle nachfolgenden Positionen werden dem neuen Titel "
                         "zugeordnet.\r\nMöchten Sie den Vorgang fortsetzen?"),
          TMsgDlgType::mtConfirmation, mbYes | mbCancel);
      if (answer != mrYes) {
        if (band) band->setFocus();
        return InsertEpilogue();
      }
    }
    if (!band) return InsertEpilogue();
    band->UpdatePagePosition();
    FPage->CurrentPos = band->RecordPosition();
    FPage->CurrentBandIndex = int16_t(FPage->Bands.indexOf(band.data()) + 1);
    if (at == QLatin1Char('V')) {
      AddPosHeadBand(2);
      header = headHeight;
    }
  } else {
    // A page without bands: the position header comes first.
    TZRCustomBand* one = GetBand(1);
    if (!one) {
      AddPosHeadBand(1);
      header = headHeight;
    } else if (InsIsTextBand(one) && kind != TInsertKind::Lot) {
      const bool title = kind == TInsertKind::Title;
      const int answer =
          title ? Messages::MessageDlg(
                      QStringLiteral("Neuen Titel erstellen\r\n\r\nSoll der neue Titel nach dem Text eingefügt werden?"),
                      TMsgDlgType::mtConfirmation, mbYes | mbCancel)
                : Messages::MessageDlg(QStringLiteral("Position nach dem Text einfügen?"), TMsgDlgType::mtConfirmation,
                                       mbYesNo);
      if (answer == mrYes) {
        AddPosHeadBand(1);
        SetActiveBand(1);
        QApplication::processEvents();
        band = GetBand(1);
        LeaveBand(band);
        if (band) {
          band->UpdatePagePosition();
          FPage->CurrentPos = band->RecordPosition();
          FPage->CurrentBandIndex = int16_t(FPage->Bands.indexOf(band.data()) + 1);
        }
        header = headHeight;
      }
    } else {
      header = headHeight;
    }
  }

  if (!addressCase && band) band->UpdatePagePosition();
  const int areaBottom = FPage->BandAreaTop + FPage->BandAreaHeight;
  const bool fits = BandFits(letter, PageSize::BodyHeight(FPageSize), areaBottom);
  const int32_t anchorSuccessor =
      band && band->RecordPosition() != 0 && InsReadAt(POS_Erf, band->RecordPosition()) == 0
          ? InsField(POS_Erf, "NAECHST").toInt()
          : 0;
  RelayoutPending = true;

  TZRCustomBand* made = nullptr;
  const int top = areaBottom + header;
  switch (kind) {
    case TInsertKind::Lot: {
      auto* lot = new TZRLosBand(FPage, FPositionContr.get(), FPageSize);
      lot->ApplyZoom();
      lot->SetRecord(POSLOS_Erf, 0, ProjectKey);
      made = lot;
      break;
    }
    case TInsertKind::Title: {
      auto* title = new TZRTitelBand(FPage, FPositionContr.get(), FPageSize);
      title->ApplyZoom();
      title->SetRecord(POSTITEL, 0, ProjectKey);
      made = title;
      break;
    }
    case TInsertKind::Position: {
      auto* pos = new TZRPosBand(FPage, FPositionContr.get(), FPageSize);
      pos->SetTeilRecNr(PartNumber);
      pos->ApplyZoom();
      const QChar at = InsBandLetter(band);
      if (band && (at == QLatin1Char('P') || at == QLatin1Char('T')) && InAlternativeTitle(band->RecordPosition()))
        pos->SetMakeAlternative(true);
      pos->LoadPosition(POS_Erf, 0, ProjectKey, FKT_Erf, PTX_ERF, POSTXTRTF, DTX_MPos, KRE_Erf,
                        TButtonShortLong->isChecked());
      pos->OnPreisBerechnung = [this](int32_t ofs) { PositionPriced(ofs); };
      pos->OnPosGehoertZuAlternativTitel = [this](int32_t ofs) { return ResetAlternativeTitle(ofs); };
      if (!fits) pos->SetEditsEnabled(false);
      made = pos;
      break;
    }
  }
  QPointer<TZRCustomBand> fresh = made;
  FLastInserted = made;
  made->OnSaved = [this](QObject*) { NewBandSaved(); };
  // Keys, copy events and the kind's toolbar states, as the page's own bands have them.
  WireBand(made);
  PlaceNewBand(made, top);
  if (made->isVisible()) made->setFocus();
  QApplication::processEvents();

  if (fits) {
    if (kind == TInsertKind::Position && fresh) {
      ++BandCount;
      // Stored at once: the record is inserted and numbered, then the band is active again.
      if (fresh->Left()) fresh->Activate(fresh);
      fresh->Deactivate(fresh);
      const int32_t stored = fresh ? fresh->RecordPosition() : 0;
      if (addressCase && stored != 0 && Slots().ZoomWorkSize) {
        Slots().ZoomWorkSize(*this);
        SetActiveBand(2);
      }
      if (stored != 0) FocusNewPosition(stored);
    } else if (fresh && fresh->Left()) {
      fresh->setFocus();
    }
  } else if (fresh) {
    TButtonBeenden->setEnabled(false);
    TButtonSpeichern->setEnabled(false);
    TButtonDrucken->setEnabled(false);
    if (fresh->Left()) fresh->Activate(fresh);
    fresh->Deactivate(fresh);
    const int32_t stored = fresh ? fresh->RecordPosition() : 0;
    if (stored != 0) {
      const bool toLast = kind == TInsertKind::Lot ? anchorSuccessor == 0 : NewDocument;
      if (kind == TInsertKind::Lot) Relayout();
      MoveOnAfterInsert(toLast, stored);
      if (kind == TInsertKind::Position) FocusNewPosition(stored);
    }
    if (!WindowClosing) {
      TButtonBeenden->setEnabled(true);
      TButtonSpeichern->setEnabled(true);
      TButtonDrucken->setEnabled(bool(Slots().Drucken));
    }
  }
  InsertEpilogue();
}

void TPageEditor::TButtonLosClick() { InsertElement(TInsertKind::Lot); }
void TPageEditor::TButtonTitelClick() { InsertElement(TInsertKind::Title); }
void TPageEditor::TButtonPositionClick() { InsertElement(TInsertKind::Position); }

// ---- lookups of the chain ----

bool TPageEditor::FindLotInsertPoint(QChar letter, bool atStart, int32_t& position) {
  if (atStart) {
    position = 0;
    return true;
  }
  TVAccess& t = *POS_Erf;
  int32_t from = InsField(&t, "SELBST").toInt();
  if (from == 0) from = t.Position();
  const int32_t next = InsField(&t, "NAECHST").toInt();
  if (next == 0) {
    position = from;
    return true;
  }
  // The walk starts at the successor; a cycle or an unreadable link ends it as a failed read.
  TChainWalker walk(t, next);
  while (walk.Next()) {
    const QString kz = InsField(&t, "KZ");
    if (kz == QString(letter) || kz == QLatin1String("A")) {
      position = InsField(&t, "VOR").toInt();
      return true;
    }
    if (InsField(&t, "NAECHST").toInt() == 0) {
      position = walk.Position();
      return true;
    }
  }
  if (walk.End() == TChainWalker::ceLastElement) {
    position = walk.Position();
    return true;
  }
  Messages::ShowError(QStringLiteral("Bei der Suche nach der Einfügestelle ist ein Fehler aufgetreten."));
  return false;
}

bool TPageEditor::InAlternativeTitle(int32_t position) {
  if (position == 0) return false;
  try {
    TVAccess& t = *Ttl_Erf;
    t.SetIndexNumber(0);
    std::unordered_set<int32_t> met;
    for (int32_t at = position; at != 0 && !met.count(at); at = InsField(&t, "VOR").toInt()) {
      met.insert(at);
      if (InsReadAt(&t, at) != 0) return false;
      if (InsField(&t, "KZ") == QLatin1String("T")) return InsField(&t, "t_status") == QLatin1String("1");
    }
    return false;
  } catch (const std::exception&) {
    Messages::ShowError(QStringLiteral("Prüfung der Position konnte nicht durchgeführt werden."));
    return false;
  }
}

bool TPageEditor::ResetAlternativeTitle(int32_t position) {
  if (position == 0) return false;
  TVAccess& t = *Ttl_Erf;
  if (InsReadAt(&t, position) != 0) return false;
  const QString title = InsField(&t, "TITELNR");
  std::unordered_set<int32_t> met{position};
  for (;;) {
    if (InsField(&t, "TITELNR") != title) return false;
    if (InsField(&t, "KZ") == QLatin1String("T")) {
      if (InsField(&t, "t_status") != QLatin1String("1")) return false;
      t.SetFieldValue(QStringLiteral("t_status"), QStringLiteral("0"));
      if (t.Update() != 0) {
        Messages::ShowError(QStringLiteral("Der Alternativtitel konnte nicht zurückgesetzt werden."));
        return false;
      }
      if (Slots().ZoomWorkSize) Slots().ZoomWorkSize(*this);
      return true;
    }
    const int32_t vor = InsField(&t, "VOR").toInt();
    if (vor == 0 || met.count(vor) || InsReadAt(&t, vor) != 0) return false;
    met.insert(vor);
  }
}

void TPageEditor::PositionPriced(int32_t position) {
  QApplication::processEvents();
  QThread::msleep(50);
  QApplication::processEvents();
  if (position != 0 && FLayoutThread) FLayoutThread->AddPositionEntry(position);
  if (FPage) FPage->NumberBands();
}

// ---- texts ----

void TPageEditor::TButtonTextClick(QChar letter, bool fromClipboard) {
  if (FBusy > 0 || !FPage || !FPageSize) return;
  FLastInserted = nullptr;
  QStringList clipLines;
  if (fromClipboard) {
    // The clipboard is checked first: a refusal leaves the document as it was.
    try {
      const QMimeData* data = QApplication::clipboard()->mimeData();
      if (!data || !data->hasText()) {
        Messages::ShowError(QStringLiteral("Kein entsprechendes Clipboard - Format(Daten) gefunden"));
        return;
      }
      clipLines = data->text().split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
      if (clipLines.isEmpty() || clipLines.first().trimmed() != QLatin1String("ABSCHLUSSTEXT")) {
        Messages::ShowError(QStringLiteral("Falsches Clipboard - Format(Daten) oder keine Daten gefunden!"));
        return;
      }
      clipLines.removeFirst();
    } catch (const std::exception&) {
      Messages::ShowError(QStringLiteral("Ein Fehler ist durch ein falsches Clipboard - Format(Daten) aufgetreten"));
      return;
    }
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  auto done = [this] {
    RelayoutPending = true;
    if (FBandDock) FBandDock->setEnabled(true);
    QApplication::restoreOverrideCursor();
  };
  if (NewDocument) {
    NewBandSaved();
    if (NewDocument) return done();
  } else if (auto* first = qobject_cast<TZRFirstPage*>(FPage.data())) {
    first->StoreHead(FKT_Erf);
    if (StoreHead() != 0) return done();
  }
  QPointer<TZRCustomBand> band = GetActiveBand(false);
  if (band) {
    LeaveBand(band);
  } else {
    band = GetBand(1);
    if (!band && HeadErstePos() != 0) {
      if (Slots().ZoomWorkSize) Slots().ZoomWorkSize(*this);
      band = GetBand(1);
    }
  }
  QApplication::processEvents();
  if (!FPage) return done();
  Relayout();
  int header = 0;
  const int headHeight = FPageSize->PosHeadHeight;
  auto takeBand = [this](TZRCustomBand* b) {
    b->UpdatePagePosition();
    FPage->CurrentPos = b->RecordPosition();
    FPage->CurrentBandIndex = int16_t(FPage->Bands.indexOf(b) + 1);
  };
  auto takeAddress = [this] {
    auto* first = qobject_cast<TZRFirstPage*>(FPage.data());
    if (!first || !first->AddressBand) return;
    first->AddressBand->setFocus();
    QApplication::processEvents();
    FPage->CurrentPos = 0;
    FPage->CurrentBandIndex = 0;
    FPage->BandAreaTop = first->AddressBand->y();
    FPage->BandAreaHeight = first->AddressBand->height();
  };
  if (!band) takeAddress();

  if (letter == QLatin1Char('X')) {
    if (band) {
      takeBand(band);
      if (InsBandLetter(band) == QLatin1Char('V')) {
        AddPosHeadBand(2);
        header = headHeight;
      }
    } else if (!GetBand(1)) {
      AddPosHeadBand(1);
      header = headHeight;
    }
  } else if (letter == QLatin1Char('A') && band) {
    if (!PageOK() || !PageOKTerminate()) return done();
    // One closing text per document: the existing one is shown instead.
    TVAccess& t = *POS_Erf;
    if (InsReadAt(&t, HeadErstePos()) == 0) {
      const QString project = InsField(&t, "KOMMNR");
      t.SetIndexNumber(0);
      t.ClearBuffer();
      t.SetFieldValue(QStringLiteral("KOMMNR"), ::ProjectKey(project));
      t.SetFieldValue(QStringLiteral("KZ"), QStringLiteral("A"));
      t.SetFieldValue(QStringLiteral("LOSNR"), QStringLiteral("  "));
      t.SetFieldValue(QStringLiteral("TITELNR"), QString(10, QLatin1Char(' ')));
      if (t.GetGreaterOrEqual() == 0 && InsField(&t, "KZ") == QLatin1String("A") &&
          InsField(&t, "KENNUNG") == QLatin1String("T") && InsField(&t, "KOMMNR") == project) {
        const int32_t existing = t.Position();
        const int last = LastPage();
        if (FPage->PageNumber != last) {
          WantedPage = last;
          if (!PageOK()) return done();
          MakePage(WantedPage, false);
        }
        SetActiveBandOfs(existing);
        return done();
      }
    }
    if (InsBandLetter(band) != QLatin1Char('G')) {
      const int last = LastPage();
      if (FPage->PageNumber != last) {
        WantedPage = last;
        if (!PageOK()) return done();
        MakePage(WantedPage, false);
      }
      WantedPage = FPage->PageNumber;
      // After the grand total of the last page when it shows one.
      TZRCustomBand* total = nullptr;
      for (TZRCustomBand* b : FPage->Bands)
        if (qobject_cast<TZRGSumBand*>(b)) {
          total = b;
          break;
        }
      if (total) {
        total->setFocus();
        QApplication::processEvents();
        band = total;
      } else if (!band) {
        band = GetActiveBand(true);
        LeaveBand(band);
      }
    }
    if (band) {
      const int32_t current = InsBandLetter(band) == QLatin1Char('G') ? -99 : band->RecordPosition();
      takeBand(band);
      FPage->CurrentPos = current;
    }
  } else if (letter == QLatin1Char('V') && band) {
    if (!PageOK()) return done();
    TVAccess& t = *POS_Erf;
    const int32_t firstPos = HeadErstePos();
    if (InsReadAt(&t, firstPos) == 0 && InsField(&t, "KZ") == QLatin1String("V")) {
      if (FPage->PageNumber != 1) {
        WantedPage = 1;
        if (!PageOK()) return done();
        MakePage(1, false);
      }
      SetActiveBandOfs(firstPos);
      return done();
    }
    LeaveBand(band);
    if (FPage->PageNumber != 1) {
      WantedPage = 1;
      if (!PageOK()) return done();
      MakePage(1, false);
    }
    band = nullptr;
    takeAddress();
  } else if (band) {
    takeBand(band);
  }

  const int areaBottom = FPage->BandAreaTop + FPage->BandAreaHeight;
  const bool fits = BandFits(letter, PageSize::BodyHeight(FPageSize), areaBottom);
  RelayoutPending = true;
  auto* text = new TZRTextBand(FPage, FPageSize);
  text->ApplyZoom();
  if (POSTXTRTF) POSTXTRTF->ClearBuffer();
  text->Abschlusstext = letter == QLatin1Char('A');
  text->LoadText(POSTXT_Erf, letter, POSTXTRTF, PTX_ERF, POS_Erf, FKT_Erf, ProjectKey, 0);
  if (letter == QLatin1Char('A')) EnableFontButtons(true);
  if (fromClipboard && text->Edit()) text->Edit()->setPlainText(clipLines.join(QLatin1Char('\n')));
  QPointer<TZRCustomBand> fresh = text;
  FLastInserted = text;
  PlaceNewBand(text, areaBottom + header);
  text->OnSaved = [this](QObject*) { NewBandSaved(); };
  text->OnBandChanged = [this](QObject*, int) { Relayout(); };
  if (text->isVisible()) text->setFocus();
  QApplication::processEvents();
  if (fresh) {
    if (fresh->Left()) fresh->Activate(fresh);
    fresh->Deactivate(fresh);
  }
  const int32_t stored = fresh ? fresh->RecordPosition() : 0;
  if (stored != 0) {
    if (!fits) {
      MoveOnAfterInsert(NewDocument, stored);
    } else {
      SetActiveBandOfs(stored);
      QApplication::processEvents();
      if (fresh && fresh->Left() && fresh->isAncestorOf(QApplication::focusWidget())) fresh->Activate(fresh);
    }
  }
  done();
}

// ---- picture, subtotal, grand total ----

void TPageEditor::TButtonPictureClick() {
  if (FBusy > 0 || !FPage || !FPageSize) return;
  FLastInserted = nullptr;
  TZRCustomBand* band = GetActiveBand(true);
  if (!band) return;
  LeaveBand(band);
  band->UpdatePagePosition();
  FPage->CurrentPos = band->RecordPosition();
  FPage->CurrentBandIndex = int16_t(FPage->Bands.indexOf(band) + 1);
  auto* picture = new TZRPictureBand(FPage, FPageSize);
  picture->ApplyZoom();
  picture->SetRecord(POSTXT_Erf, 0, ProjectKey);
  FLastInserted = picture;
  PlaceNewBand(picture, FPage->BandAreaTop + FPage->BandAreaHeight);
  picture->OnBandChanged = [this](QObject*, int) { Relayout(); };
  picture->setFocus();
}

void TPageEditor::TButtonZWSummeClick() {
  if (FBusy > 0 || !FPage || !FPageSize) return;
  FLastInserted = nullptr;
  TZRCustomBand* band = GetActiveBand(true);
  if (band && band->RecordPosition() == 0) LeaveBand(band);
  if (!band || band->RecordPosition() == 0) {
    Messages::ShowError(QStringLiteral("Die Zwischensumme kann nicht eingefügt werden."));
    return;
  }
  if (band->Kind == QLatin1Char('Z')) {
    Messages::ShowError(QStringLiteral("An dieser Stelle gibt es bereits eine Zwischensumme."));
    return;
  }
  TVAccess& t = *POS_Erf;
  if (InsReadAt(&t, band->RecordPosition()) == 0) {
    const int32_t next = InsField(&t, "NAECHST").toInt();
    if (next != 0 && InsReadAt(&t, next) == 0 && InsField(&t, "KZ") == QLatin1String("P") &&
        InsField(&t, "KENNUNG") == QLatin1String("Z")) {
      Messages::ShowError(QStringLiteral("An dieser Stelle befindet sich bereits eine Zwischensumme."));
      return;
    }
  }
  LeaveBand(band);
  band->UpdatePagePosition();
  FPage->CurrentPos = band->RecordPosition();
  FPage->CurrentBandIndex = int16_t(FPage->Bands.indexOf(band) + 1);
  auto* sub = new TZRZwischenSumBand(FPage, FPageSize);
  sub->ApplyZoom();
  sub->LoadRecord(POS_Erf, 0, FKT_Erf, ProjectKey, band->RecordPosition());
  FLastInserted = sub;
  PlaceNewBand(sub, FPage->BandAreaTop + FPage->BandAreaHeight);
  sub->OnBandChanged = [this](QObject*, int) { Relayout(); };
  sub->setFocus();
}

void TPageEditor::TButtonSummeClick(bool fromButton) {
  if (!FPage || !FPageSize) return;
  FLastInserted = nullptr;
  if (fromButton) {
    bool invoiceText = false, total = false;
    for (TZRCustomBand* b : FPage->Bands) {
      invoiceText = invoiceText || qobject_cast<TZRFreeTextBand*>(b);
      total = total || qobject_cast<TZRGSumBand*>(b);
    }
    if (!invoiceText) {
      Messages::ShowError(QStringLiteral("Bitte erstellen Sie zuerst einen Rechnungstext."));
      return;
    }
    if (total) return;
  }
  auto* sum = new TZRGSumBand(FPage, FPageSize);
  sum->ApplyZoom();
  sum->TeilRecNr = PartNumber;
  sum->DocType = DocType;
  sum->LoadTotals(ThreadPOS, POSTXT_Erf, HeadErstePos(), FKT_Erf);
  sum->CalcTotals();
  sum->SetBandHeight(110);
  FPage->AddBand(sum);
  FLastInserted = sum;
  // The grand total has no record: it stands below every band of the page.
  PlaceNewBand(sum, 0);
  if (fromButton) sum->setFocus();
}

// ---- the slots ----

void TPageEditor::InstallEditCommands() {
  Commands& c = Slots();
  c.Position = [](TPageEditor& e) { e.TButtonPositionClick(); };
  c.Titel = [](TPageEditor& e) { e.TButtonTitelClick(); };
  c.Los = [](TPageEditor& e) { e.TButtonLosClick(); };
  c.Picture = [](TPageEditor& e) { e.TButtonPictureClick(); };
  c.ZWSumme = [](TPageEditor& e) { e.TButtonZWSummeClick(); };
  c.Summe = [](TPageEditor& e) { e.TButtonSummeClick(true); };
  c.AbTextZw = [](TPageEditor& e) { e.TButtonTextClick(QLatin1Char('A'), true); };
  c.Vortext = [](TPageEditor& e) { e.TButtonTextClick(QLatin1Char('V')); };
  c.Zwischentext = [](TPageEditor& e) { e.TButtonTextClick(QLatin1Char('X')); };
  // In the reduced toolbar of an invoice (its "Rechnungstext" item shown) "Abschlußtext" is the
  // invoice text's closing part; elsewhere it inserts the document's closing text.
  c.Abschlusstext = [](TPageEditor& e) {
    if (e.miRechnungstext && e.miRechnungstext->isVisible()) e.miRechnungstextClick(true);
    else e.TButtonTextClick(QLatin1Char('A'));
  };
  c.DelOK = [](TPageEditor& e) { e.TButtonDelOKClick(); };
  c.Neuanlegen = [](TPageEditor& e) { e.TButtonNeuanlegenClick(); };
}
